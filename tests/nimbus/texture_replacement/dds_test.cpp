// DDS reading and writing: the pixel formats and the GPU format each becomes, the header and mip
// refusals, the DX10 extension, limited loads, sizes that cannot be counted, and dumps.
#include <webgpu/webgpu.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/texture_replacement/dds.h"
#include "tests/nimbus/texture_replacement/texture_test_support.h"
#include "tests/platform/test_support.h"
#include "tools/fixtures/texture_pack/texture_pack.h"

namespace {

using namespace fixtures::texture_pack;
namespace dds = nimbus::dds;

using texture_replacement_test::bytes_of;

// One file to build and what reading it should give. dxgi matters for the Dx10 kind and is 0
// otherwise. The data starts at 128, the 4 bytes of magic and the 124-byte header, or at 148 when
// the 20-byte DX10 extension follows.
struct FormatCase {
  const char* name;
  DdsKind kind;
  uint32_t dxgi;
  uint32_t width, height, levels;
  uint32_t format;
  uint64_t dataOffset;
};

// Checks the header alone first and then the loaded image against the same row. Some rows hold
// fewer levels than the size allows, such as ATI2 12 x 4 with 3 of 4: a chain need not go down to
// 1 x 1.
TEST(DdsRead, PixelFormatsAndChains) {
  const FormatCase cases[] = {
      {"DXT1", DdsKind::Dxt1, 0, 16, 8, 1, WGPUTextureFormat_BC1RGBAUnorm, 128},
      {"DXT1 chain", DdsKind::Dxt1, 0, 16, 8, 5, WGPUTextureFormat_BC1RGBAUnorm, 128},
      {"DXT5", DdsKind::Dxt5, 0, 8, 8, 1, WGPUTextureFormat_BC3RGBAUnorm, 128},
      {"DXT5 chain", DdsKind::Dxt5, 0, 8, 8, 4, WGPUTextureFormat_BC3RGBAUnorm, 128},
      {"ATI2 chain", DdsKind::Ati2, 0, 12, 4, 3, WGPUTextureFormat_BC5RGUnorm, 128},
      {"RGBA masks", DdsKind::Rgba8, 0, 3, 5, 1, WGPUTextureFormat_RGBA8Unorm, 128},
      {"RGBA masks chain", DdsKind::Rgba8, 0, 3, 5, 3, WGPUTextureFormat_RGBA8Unorm, 128},
      {"BGRA masks", DdsKind::Bgra8, 0, 4, 4, 3, WGPUTextureFormat_BGRA8Unorm, 128},
      {"DX10 RGBA8", DdsKind::Dx10, 28, 2, 2, 1, WGPUTextureFormat_RGBA8Unorm, 148},
      {"DX10 BC1", DdsKind::Dx10, 71, 8, 8, 4, WGPUTextureFormat_BC1RGBAUnorm, 148},
      {"DX10 BC3", DdsKind::Dx10, 77, 8, 8, 1, WGPUTextureFormat_BC3RGBAUnorm, 148},
      {"DX10 BC5", DdsKind::Dx10, 83, 8, 8, 1, WGPUTextureFormat_BC5RGUnorm, 148},
      {"DX10 BGRA8", DdsKind::Dx10, 87, 2, 2, 2, WGPUTextureFormat_BGRA8Unorm, 148},
      {"DX10 BC7", DdsKind::Dx10, 98, 8, 8, 2, WGPUTextureFormat_BC7RGBAUnorm, 148},
      {"DX10 ASTC 4x4", DdsKind::Dx10, 134, 4, 4, 1, WGPUTextureFormat_ASTC4x4Unorm, 148},
      {"DX10 ASTC 4x4 sRGB", DdsKind::Dx10, 135, 4, 4, 1, WGPUTextureFormat_ASTC4x4UnormSrgb, 148},
  };
  for (const FormatCase& c : cases) {
    const std::vector<uint8_t> file = dds_file(c.kind, c.width, c.height, c.levels, 1, c.dxgi);
    const std::optional<dds::HeaderInfo> header = dds::parse_header(file);
    ASSERT_TRUE(header) << c.name;
    EXPECT_EQ(header->format, c.format) << c.name;
    EXPECT_EQ(header->dataOffset, c.dataOffset) << c.name;
    EXPECT_EQ(header->mipCount, c.levels) << c.name;
    const std::optional<nimbus::gfx::TextureImage> image = dds::load(file);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->format, c.format) << c.name;
    EXPECT_EQ(image->width, c.width) << c.name;
    EXPECT_EQ(image->height, c.height) << c.name;
    EXPECT_EQ(image->mipCount, c.levels) << c.name;
    // Levels stored in the file itself do not count as custom mips.
    EXPECT_FALSE(image->custom_mips) << c.name;
    // Block formats round each side up to whole 4 x 4 blocks, so small levels still take one
    // block. DXT1 16 x 8 with 5 levels is 64 + 16 + 8 + 8 + 8 = 104 bytes; RGBA8 3 x 5 with 3
    // levels is 60 + 8 + 4 = 72.
    const uint64_t size = dds_chain_size(dds_block(c.kind, c.dxgi), c.width, c.height, c.levels);
    EXPECT_EQ(image->data.size, size) << c.name;
    // The buffer is allocated at the exact size of the chain, with no slack.
    EXPECT_EQ(image->data.capacity, size) << c.name;
    EXPECT_TRUE(image->data.owned) << c.name;
    // The files built here end with their chain, so the image has to equal everything after the
    // header.
    EXPECT_EQ(bytes_of(image->data), std::vector<uint8_t>(file.begin() + static_cast<long>(c.dataOffset), file.end()))
        << c.name;
  }
}

TEST(DdsRead, EveryAstcBlockSizeAndItsSrgbTwin) {
  // DXGI 134 + 4k is the k-th ASTC block size in Unorm, 135 + 4k its sRGB form; 136 + 4k and
  // 137 + 4k (the float forms) are not taken.
  for (uint32_t k = 0; k < 14; ++k) {
    // WebGPU lists the ASTC formats in pairs, Unorm then sRGB, so one block size is 2 steps there
    // and 4 in DXGI. For k = 1, DXGI 138 is the second Unorm format, 5 x 4.
    EXPECT_EQ(dds::dxgi_to_texture_format(134 + 4 * k), WGPUTextureFormat_ASTC4x4Unorm + 2 * k) << 134 + 4 * k;
    EXPECT_EQ(dds::dxgi_to_texture_format(135 + 4 * k), WGPUTextureFormat_ASTC4x4UnormSrgb + 2 * k) << 135 + 4 * k;
    EXPECT_FALSE(dds::dxgi_to_texture_format(136 + 4 * k)) << 136 + 4 * k;
    EXPECT_FALSE(dds::dxgi_to_texture_format(137 + 4 * k)) << 137 + 4 * k;
  }
  // The last block size, k = 13, checked by name: 134 + 52 = 186. This ties the arithmetic of the
  // loop to the real end of the list; 188 and 133 lie just outside the accepted values.
  EXPECT_EQ(dds::dxgi_to_texture_format(186), WGPUTextureFormat_ASTC12x12Unorm);
  EXPECT_EQ(dds::dxgi_to_texture_format(187), WGPUTextureFormat_ASTC12x12UnormSrgb);
  EXPECT_FALSE(dds::dxgi_to_texture_format(188));
  EXPECT_FALSE(dds::dxgi_to_texture_format(133));
}

// A file that must not load. It is held as a function, so it is built when its case runs.
struct Refusal {
  const char* name;
  std::function<std::vector<uint8_t>()> file;
};

// Builds a file whose header is altered after the data has been sized. The data matches the
// original w, h and levels, so a refusal comes from the altered field and not from missing bytes.
// With levels 0 there is still data for one level.
std::vector<uint8_t> with_header(DdsKind kind, uint32_t w, uint32_t h, uint32_t levels,
                                 const std::function<void(DdsHeader&)>& change, uint32_t dxgi = 0) {
  DdsHeader header = dds_header(kind, w, h, levels, dxgi);
  change(header);
  return dds_bytes(header, pattern(static_cast<size_t>(dds_chain_size(dds_block(kind, dxgi), w, h, std::max(1u, levels))), 2));
}

TEST(DdsRead, RefusedFiles) {
  // Apart from the rows that cut the data, each file differs from a readable one in its header.
  // More than one level needs the mip-count flag and both mip caps, and no more levels than the
  // size has: 4 x 4 has 3, so 4 are refused. The four colour masks must match the RGBA or the BGRA
  // layout as a set; mixing the two is refused. DXGI 29 is refused although the sRGB forms of ASTC
  // are read.
  const Refusal cases[] = {
      {"shorter than the header", [] { auto f = dds_file(DdsKind::Rgba8, 1, 1, 1, 1); f.resize(127); return f; }},
      {"empty", [] { return std::vector<uint8_t>{}; }},
      {"wrong magic", [] { auto f = dds_file(DdsKind::Rgba8, 1, 1, 1, 1); f[3] = 'X'; return f; }},
      {"header size 123", [] { return with_header(DdsKind::Rgba8, 2, 2, 1, [](DdsHeader& h) { h.headerSize = 123; }); }},
      {"pixel-format size 31", [] { return with_header(DdsKind::Rgba8, 2, 2, 1, [](DdsHeader& h) { h.pfSize = 31; }); }},
      {"width 0", [] { return with_header(DdsKind::Rgba8, 2, 2, 1, [](DdsHeader& h) { h.width = 0; }); }},
      {"height 0", [] { return with_header(DdsKind::Rgba8, 2, 2, 1, [](DdsHeader& h) { h.height = 0; }); }},
      {"cube map", [] { return with_header(DdsKind::Rgba8, 2, 2, 1, [](DdsHeader& h) { h.caps2 = 0x200; }); }},
      {"cube map DXT1", [] { return with_header(DdsKind::Dxt1, 4, 4, 1, [](DdsHeader& h) { h.caps2 = 0xFE00; }); }},
      {"volume", [] { return with_header(DdsKind::Rgba8, 2, 2, 1, [](DdsHeader& h) { h.caps2 = 0x200000; }); }},
      {"FourCC DXT3", [] { return with_header(DdsKind::Dxt1, 4, 4, 1, [](DdsHeader& h) { h.fourCC = fourcc("DXT3"); }); }},
      {"no FourCC and no RGB flag", [] { return with_header(DdsKind::Rgba8, 2, 2, 1, [](DdsHeader& h) { h.pfFlags = 0x1; }); }},
      {"luminance", [] { return with_header(DdsKind::Rgba8, 2, 2, 1, [](DdsHeader& h) { h.pfFlags = 0x20000; }); }},
      {"24-bit RGB", [] { return with_header(DdsKind::Rgba8, 2, 2, 1, [](DdsHeader& h) { h.bitCount = 24; }); }},
      {"alpha mask 0", [] { return with_header(DdsKind::Rgba8, 2, 2, 1, [](DdsHeader& h) { h.alphaMask = 0; }); }},
      {"green mask moved", [] { return with_header(DdsKind::Rgba8, 2, 2, 1, [](DdsHeader& h) { h.greenMask = 0xFF; }); }},
      {"blue mask of the other row", [] { return with_header(DdsKind::Rgba8, 2, 2, 1, [](DdsHeader& h) { h.blueMask = 0xFF; }); }},
      {"red mask in the green byte", [] { return with_header(DdsKind::Bgra8, 2, 2, 1, [](DdsHeader& h) { h.redMask = 0xFF00; }); }},
      {"5 levels without the mip-count flag",
       [] { return with_header(DdsKind::Rgba8, 16, 16, 5, [](DdsHeader& h) { h.flags &= ~0x20000u; }); }},
      {"5 levels without the complex cap",
       [] { return with_header(DdsKind::Rgba8, 16, 16, 5, [](DdsHeader& h) { h.caps &= ~0x8u; }); }},
      {"5 levels without the mip-map cap",
       [] { return with_header(DdsKind::Rgba8, 16, 16, 5, [](DdsHeader& h) { h.caps &= ~0x400000u; }); }},
      {"4x4 claiming 4 levels", [] { return with_header(DdsKind::Rgba8, 4, 4, 4, [](DdsHeader&) {}); }},
      {"1x1 claiming 2 levels", [] { return with_header(DdsKind::Rgba8, 1, 1, 2, [](DdsHeader&) {}); }},
      {"one byte short", [] { auto f = dds_file(DdsKind::Dxt1, 16, 8, 5, 1); f.pop_back(); return f; }},
      {"no data at all", [] { auto f = dds_file(DdsKind::Rgba8, 1, 1, 1, 1); f.resize(128); return f; }},
      {"DX10 of 147 bytes", [] { auto f = dds_file(DdsKind::Dx10, 1, 1, 1, 1, 28); f.resize(147); return f; }},
      {"DX10 array size 6", [] { return with_header(DdsKind::Dx10, 4, 4, 1, [](DdsHeader& h) { h.arraySize = 6; }, 28); }},
      {"DX10 array size 0", [] { return with_header(DdsKind::Dx10, 4, 4, 1, [](DdsHeader& h) { h.arraySize = 0; }, 28); }},
      {"DX10 resource dimension 4",
       [] { return with_header(DdsKind::Dx10, 4, 4, 1, [](DdsHeader& h) { h.resourceDimension = 4; }, 28); }},
      {"DX10 resource dimension 2",
       [] { return with_header(DdsKind::Dx10, 4, 4, 1, [](DdsHeader& h) { h.resourceDimension = 2; }, 28); }},
      {"DXGI 29 (sRGB RGBA8)", [] { return dds_file(DdsKind::Dx10, 4, 4, 1, 1, 29); }},
      {"DXGI 80 (BC4)", [] { return dds_file(DdsKind::Dx10, 4, 4, 1, 1, 80); }},
      {"DXGI 0", [] { return dds_file(DdsKind::Dx10, 4, 4, 1, 1, 0); }},
      {"DX10 cube map", [] { return with_header(DdsKind::Dx10, 4, 4, 1, [](DdsHeader& h) { h.caps2 = 0x200; }, 28); }},
  };
  for (const Refusal& c : cases) {
    const std::vector<uint8_t> file = c.file();
    EXPECT_FALSE(dds::load(file)) << c.name;
    // 64 is larger than any side in the table, so the limit itself is not the cause of a refusal.
    EXPECT_FALSE(dds::load_limited(file, 64)) << c.name;
  }
}

TEST(DdsRead, AcceptedOddities) {
  // Mip-map count 0 is one level; extra bytes after the chain are ignored.
  std::vector<uint8_t> zero = with_header(DdsKind::Rgba8, 2, 2, 0, [](DdsHeader&) {});
  // The header says 0 levels, the image says 1, and its 16 bytes are 2 x 2 pixels of 4 bytes.
  std::optional<nimbus::gfx::TextureImage> image = dds::load(zero);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->mipCount, 1u);
  EXPECT_EQ(image->data.size, 16u);
  std::vector<uint8_t> extra = dds_file(DdsKind::Dxt5, 8, 8, 4, 3);
  const size_t exact = extra.size();
  extra.resize(exact + 100, 0xEE);
  image = dds::load(extra);
  ASSERT_TRUE(image);
  // The image has the size of the chain, 64 + 16 + 16 + 16 = 112 bytes for this DXT5 file; the 100
  // bytes added behind it are not copied.
  EXPECT_EQ(image->data.size, exact - 128);
  // A count of 1 needs no mip flags; with the FourCC flag the masks are not looked at.
  std::vector<uint8_t> one = with_header(DdsKind::Dxt1, 4, 4, 1, [](DdsHeader& h) {
    h.mipMapCount = 1;
    h.redMask = 0x12345678;
    h.bitCount = 7;
    // 0x40 is the RGB flag. With it set next to the FourCC flag, the FourCC still decides, so the
    // meaningless mask and bit count do no harm.
    h.pfFlags |= 0x40;
  });
  image = dds::load(one);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->format, WGPUTextureFormat_BC1RGBAUnorm);
  // A full chain of a non-square size.
  image = dds::load(dds_file(DdsKind::Rgba8, 256, 1, 9, 4));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->mipCount, 9u);
  // The side that has reached 1 stays 1 while the other goes on halving: 511 pixels, 2044 bytes.
  EXPECT_EQ(image->data.size, (256u + 128 + 64 + 32 + 16 + 8 + 4 + 2 + 1) * 4);
}

// The larger side decides: it is halved, rounding down, until it is 1. 40 goes 40, 20, 10, 5, 2,
// 1, which is 6 levels, and 3 x 5 goes by the 5: 5, 2, 1. The last two rows use all 32 bits, where
// a loop that first doubles a 32-bit size would overflow.
TEST(DdsRead, FullMipCount) {
  const struct {
    uint32_t w, h, count;
  } cases[] = {{1, 1, 1}, {2, 1, 2}, {4, 4, 3}, {1024, 512, 11}, {40, 40, 6}, {256, 1, 9}, {3, 5, 3},
               {0xFFFFFFFF, 1, 32}, {0x80000000u, 0x80000000u, 32}};
  for (const auto& c : cases) EXPECT_EQ(dds::full_mip_count(c.w, c.h), c.count) << c.w << "x" << c.h;
}

TEST(DdsLimited, KeepsTheLevelsFromTheFirstThatFits) {
  // 1024 x 512 DXT1, 11 levels, limit 64: level 4 (64 x 32) is the first that fits. Skipped:
  // 262144 + 65536 + 16384 + 4096 bytes; kept: 1024 + 256 + 64 + 16 + 8 + 8 + 8.
  const std::vector<uint8_t> file = dds_file(DdsKind::Dxt1, 1024, 512, 11, 7);
  const std::optional<dds::HeaderInfo> header = dds::parse_header(file);
  ASSERT_TRUE(header);
  // Both sides have to be within the limit. Level 3 is 128 x 64, so its height fits but its width
  // does not.
  EXPECT_EQ(dds::first_level_within(*header, 64), 4u);
  const std::optional<dds::LevelSelection> s = dds::select_levels(*header, 4);
  ASSERT_TRUE(s);
  // Counted from the start of the file: 128 for the header plus the 348160 skipped bytes.
  EXPECT_EQ(s->dataStart, 348288u);
  EXPECT_EQ(s->size, 1384u);
  // Levels 4 to 10 of the 11.
  EXPECT_EQ(s->levels, 7u);

  const platform::test::ScratchDir dir;
  const std::string path = dir / "big.dds";
  ASSERT_TRUE(write_bytes(path, file));
  std::optional<dds::LimitedImage> fromMemory = dds::load_limited(file, 64);
  std::optional<dds::LimitedImage> fromFile = dds::load_file_limited(path, 64);
  // The memory and the file variant have to give the same image, so both go through the same
  // checks.
  for (const std::optional<dds::LimitedImage>* got : {&fromMemory, &fromFile}) {
    ASSERT_TRUE(*got);
    const dds::LimitedImage& l = **got;
    // Tells the caller that larger levels were left out; the width and height below are those of
    // the first kept level, not of the header.
    EXPECT_FALSE(l.full_size);
    EXPECT_EQ(l.image.format, WGPUTextureFormat_BC1RGBAUnorm);
    EXPECT_EQ(l.image.width, 64u);
    EXPECT_EQ(l.image.height, 32u);
    EXPECT_EQ(l.image.mipCount, 7u);
    EXPECT_EQ(l.image.data.size, 1384u);
    EXPECT_EQ(bytes_of(l.image.data), std::vector<uint8_t>(file.begin() + 348288, file.end()));
  }

  // 40 x 40 fits whole; limit 0 never fits; limit 1 keeps only 1 x 1.
  const std::vector<uint8_t> small = dds_file(DdsKind::Rgba8, 40, 40, 6, 8);
  const std::optional<dds::LimitedImage> whole = dds::load_limited(small, 64);
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->full_size);
  EXPECT_EQ(whole->image.mipCount, 6u);
  EXPECT_EQ(whole->image.width, 40u);
  // Even the 1 x 1 level is larger than a limit of 0, so there is nothing to keep and the load
  // fails instead of giving an empty image.
  EXPECT_FALSE(dds::load_limited(small, 0));
  const std::optional<dds::LimitedImage> tiny = dds::load_limited(small, 1);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->image.width, 1u);
  EXPECT_EQ(tiny->image.mipCount, 1u);
  // The 1 x 1 level is the last one in the file: 4 bytes of RGBA8.
  EXPECT_EQ(bytes_of(tiny->image.data), std::vector<uint8_t>(small.end() - 4, small.end()));
  // A single level larger than the limit has no level within it.
  EXPECT_FALSE(dds::load_limited(dds_file(DdsKind::Rgba8, 128, 4, 1, 9), 64));
  // The file variant checks the kept levels against the file's size.
  const std::string cut = dir / "cut.dds";
  // The missing byte belongs to the last level, which is among those kept.
  ASSERT_TRUE(write_bytes(cut, std::vector<uint8_t>(file.begin(), file.end() - 1)));
  EXPECT_FALSE(dds::load_file_limited(cut, 64));
  EXPECT_FALSE(dds::load_file_limited(dir / "missing.dds", 64));
  const std::string empty = dir / "empty.dds";
  ASSERT_TRUE(write_bytes(empty, {}));
  // The file exists and opens but is shorter than a header.
  EXPECT_FALSE(dds::load_file_limited(empty, 64));
}

TEST(DdsRead, SizesThatDoNotFitSixtyFourBitsAreRefused) {
  // 0xFFFFFFFF x 0xFFFFFFFF RGBA8 needs about 2^66 bytes; DXT5 of that size exactly 2^64.
  const std::vector<uint8_t> rgba = dds_bytes(dds_header(DdsKind::Rgba8, 0xFFFFFFFF, 0xFFFFFFFF, 1), pattern(64, 1));
  // A side of 0xFFFFFFFF rounds up to 2^30 blocks, so the size is 2^60 blocks of 16 bytes, 2^64 in
  // all. In 64 bits that wraps to 0, which would seem to fit any file.
  const std::vector<uint8_t> dxt5 = dds_bytes(dds_header(DdsKind::Dxt5, 0xFFFFFFFF, 0xFFFFFFFF, 1), pattern(64, 1));
  for (const auto* f : {&rgba, &dxt5}) {
    // The header by itself is valid; the size is refused when the data is asked for.
    EXPECT_TRUE(dds::parse_header(*f));
    EXPECT_FALSE(dds::load(*f));
    // With this limit level 0 fits, so the refusal is due to the size and not to the limit.
    EXPECT_FALSE(dds::load_limited(*f, 0xFFFFFFFF));
  }
  // A limited load whose skipped levels cannot be counted: the full chain of the largest size,
  // keeping the levels from 64 x 64 down. Counted modulo 2^64 the skipped bytes would look small.
  const dds::HeaderInfo huge{WGPUTextureFormat_RGBA8Unorm, 128, 0xFFFFFFFF, 0xFFFFFFFF, 32};
  // 0xFFFFFFFF shifted right by 26 is 63, which fits; by 25 it is 127, which does not.
  EXPECT_EQ(dds::first_level_within(huge, 64), 26u);
  EXPECT_FALSE(dds::select_levels(huge, 26));
  const dds::HeaderInfo full{WGPUTextureFormat_BC3RGBAUnorm, 128, 0xFFFFFFFF, 0xFFFFFFFF, 32};
  EXPECT_FALSE(dds::select_levels(full, 1)) << "level 0 alone is 2^64 bytes";
  // Just below the limit the selection is counted exactly.
  const dds::HeaderInfo wide{WGPUTextureFormat_RGBA8Unorm, 128, 0x80000000u, 0x40000000u, 31};
  const std::optional<dds::LevelSelection> s = dds::select_levels(wide, 1);
  ASSERT_TRUE(s);
  // Level 0 is 2^31 x 2^30 pixels of 4 bytes, 2^63 bytes, and the header adds 128. With the kept
  // levels, about a third more, the total still fits 64 bits.
  EXPECT_EQ(s->dataStart, 128 + (uint64_t{1} << 63));
}

TEST(DdsWrite, DumpHeaderAndRoundTrip) {
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const nimbus::RawBuffer file = dds::write(2, 2, pixels);
  // 128 bytes of header and 2 x 2 pixels of 4 bytes.
  ASSERT_EQ(file.size, 144u);
  EXPECT_EQ(file.capacity, 144u);
  EXPECT_TRUE(file.owned);
  // Puts the value together from single bytes, lowest first as DDS stores it, so the check does
  // not depend on the machine's byte order.
  const auto word = [&](size_t at) {
    return uint32_t{file.data[at]} | uint32_t{file.data[at + 1]} << 8 | uint32_t{file.data[at + 2]} << 16 |
           uint32_t{file.data[at + 3]} << 24;
  };
  EXPECT_EQ(std::memcmp(file.data, "DDS ", 4), 0);
  // Pairs of byte offset and expected value. Offset 20 is the row pitch, 2 pixels x 4 bytes = 8.
  // Offset 80 holds the RGB and alpha flags, 0x40 | 0x1, and the masks from 92 on put red in the
  // lowest byte, which is the layout the reader takes as RGBA8.
  const std::pair<size_t, uint32_t> fields[] = {
      {4, 124},         {8, 0x100F},      {12, 2},          {16, 2},          {20, 8},          {24, 0},
      {28, 1},          {76, 32},         {80, 0x41},       {84, 0},          {88, 32},         {92, 0xFF},
      {96, 0xFF00},     {100, 0xFF0000},  {104, 0xFF000000}, {108, 0x1000},   {112, 0},         {116, 0},
      {120, 0},         {124, 0},
  };
  for (const auto& [at, value] : fields) EXPECT_EQ(word(at), value) << "offset " << at;
  // The 11 reserved words between the mip count and the pixel format, at 32 to 75.
  for (size_t at = 32; at < 76; at += 4) EXPECT_EQ(word(at), 0u) << "reserved offset " << at;
  EXPECT_EQ(std::vector<uint8_t>(file.data + 128, file.data + 144), pixels);

  // The reader has to accept what the writer makes, without any flags the reader would miss.
  const std::optional<nimbus::gfx::TextureImage> back = dds::load(std::span<const uint8_t>(file.data, file.size));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->format, WGPUTextureFormat_RGBA8Unorm);
  EXPECT_EQ(back->width, 2u);
  EXPECT_EQ(back->height, 2u);
  EXPECT_EQ(back->mipCount, 1u);
  EXPECT_EQ(bytes_of(back->data), pixels);

  // write_file creates the folders on the way and replaces an existing file.
  const platform::test::ScratchDir dir;
  const std::string path = dir / "dumps/deeper/tex1_2x2_0000000000000001_5.dds";
  ASSERT_TRUE(dds::write_file(path, 2, 2, pixels));
  // Writes a smaller image to the same path; the load below must see this one and not the 2 x 2.
  ASSERT_TRUE(dds::write_file(path, 1, 1, std::vector<uint8_t>{9, 8, 7, 6}));
  const std::optional<nimbus::gfx::TextureImage> fromFile = dds::load_file(path);
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->width, 1u);
  EXPECT_EQ(bytes_of(fromFile->data), (std::vector<uint8_t>{9, 8, 7, 6}));
  EXPECT_FALSE(dds::load_file(dir / "missing.dds"));
  // A folder where the file should go: the write fails.
  EXPECT_FALSE(dds::write_file(dir.path(), 1, 1, std::vector<uint8_t>{1, 2, 3, 4}));
}

// A dump that cannot be written whole leaves no file behind, not a truncated one that a pack made
// from the dumps would then hold. The write is cut short by a file-size limit in a child process.
TEST(DdsWrite, AWriteCutShortLeavesNoFile) {
  struct Case {
    const char* name;
    bool existingDump;  // a complete dump of the key is there before the write
  };
  const Case cases[] = {{"a new dump", false}, {"over an existing dump", true}};
  // 16384 bytes of pixels and 128 of header, far over the limit of 4096 set below, so the write
  // starts and then fails partway.
  const std::vector<uint8_t> pixels(64 * 64 * 4, 0x5A);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::test::ScratchDir dir;
    const std::string path = dir / "tex1_64x64_0000000000000001_6.dds";
    // 132 bytes, written by the parent before any limit is set.
    if (c.existingDump) { ASSERT_TRUE(dds::write_file(path, 1, 1, std::vector<uint8_t>{1, 2, 3, 4})); }
    // The limit is set in a child because it lasts for the life of the process: lowering the hard
    // limit cannot be undone without privileges, and later tests write files too.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
      // the write return an error that write_file can handle.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{4096, 4096};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
      // The exit code carries the result: 0 when write_file reports the failure, 1 when it claims
      // success, 3 when the limit could not be set. _exit skips destructors and exit handlers, so
      // the child neither removes the parent's scratch folder nor flushes output inherited from
      // it.
      _exit(dds::write_file(path, 64, 64, pixels) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case the exit code would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reports its failure";
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    // A file may remain in the second case, as long as it is complete. A truncated 64 x 64 dump
    // would fail here, because load checks the data against the header.
    if (exists) {
      EXPECT_TRUE(dds::load_file(path)) << "a file that is left is a whole dump, " << std::filesystem::file_size(path, ec)
                                        << " bytes";
    }
    // For a new dump no file may exist. Over an existing one both outcomes are accepted: the
    // earlier dump kept, or no file at all.
    EXPECT_TRUE(!exists || c.existingDump);
  }
}

}  // namespace
