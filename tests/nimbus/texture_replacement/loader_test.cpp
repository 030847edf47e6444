// Loading one replacement image: files and virtual files, "_mip" level files and where their
// search stops, the device's format checks and block alignment, the read gate, and previews.
#include <sys/stat.h>
#include <webgpu/webgpu.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cctype>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <SDL3/SDL_thread.h>
#include <gtest/gtest.h>

#include "nimbus/texture_replacement/loader.h"
#include "tests/nimbus/texture_replacement/texture_test_support.h"
#include "tests/platform/test_support.h"
#include "tools/fixtures/texture_pack/texture_pack.h"

namespace {

using namespace nimbus::texture_replacement;
using namespace fixtures::texture_pack;
using texture_replacement_test::LogCapture;
using texture_replacement_test::LogLine;

using texture_replacement_test::bytes_of;

// The RGBA8 pixels of a fixture PNG (pattern bytes as written).
std::vector<uint8_t> rgba_pixels(uint32_t w, uint32_t h, uint8_t seed) { return pattern(size_t{w} * h * 4, seed); }
// The texels of a fixture DDS without its header.
std::vector<uint8_t> dds_texels(const std::vector<uint8_t>& file, size_t offset = 128) {
  // The default offset skips the 4-byte magic and the 124-byte header that open a DDS file. A file
  // with the 20-byte DX10 extension header would need 148 instead.
  return {file.begin() + static_cast<long>(offset), file.end()};
}

// The loader's own lines (the readers' lines under their own tags are left out).
std::vector<std::string> texts(const std::vector<LogLine>& lines) {
  std::vector<std::string> out;
  for (const LogLine& l : lines) {
    if (l.module != "nimbus::texture") continue;
    // Each line of the loader that passes through here must be a warning, level 2, so a test that
    // compares texts also checks the severity.
    EXPECT_EQ(l.level, 2u) << l.text;
    EXPECT_EQ(l.module, "nimbus::texture") << l.text;
    out.push_back(l.text);
  }
  return out;
}

// The reader and its gate keep their defaults, because a File request is read by its path. The
// label takes only the file name, not the folder.
LoadRequest file_request(const std::filesystem::path& path) {
  LoadRequest r;
  r.kind = RegistrationKind::File;
  r.path = path;
  r.registrationId = 1;
  r.label = "TextureReplacement " + path.filename().string();
  return r;
}

// Virtual files served from a map; counts calls and notes any overlap of two calls.
struct VirtualStore {
  // Keyed by the exact name the loader asks for. A name that is absent makes serve() return false,
  // which is how a missing level file looks to the loader.
  std::map<std::string, std::vector<uint8_t>> files;
  // Names are recorded before anything can throw or fail, so the list also shows the requests that
  // found nothing, and with them where a level search stopped.
  std::vector<std::string> asked;
  bool throwNext = false;

  // The reader holds a plain function and a user pointer, so this is static and gets its store
  // back through user.
  static bool serve(void* user, const char* name, std::vector<uint8_t>& buffer) {
    auto* self = static_cast<VirtualStore*>(user);
    self->asked.push_back(name);
    // The loader must hand over an empty buffer for each file, the levels included. A leftover
    // from the previous read turns into a failed read, which upsets the results the tests expect.
    if (!buffer.empty()) throw std::logic_error("buffer not empty");
    if (self->throwNext) {
      // Cleared before the throw, since nothing after it runs. Only one call fails and the next is
      // served normally.
      self->throwNext = false;
      throw std::runtime_error("store offline");
    }
    const auto it = self->files.find(name);
    if (it == self->files.end()) return false;
    buffer = it->second;
    return true;
  }

  // The request keeps a raw pointer to this store, so the store must outlive every load made with
  // it. Each request gets a gate of its own; loads that should share one have to reuse the same
  // request.
  LoadRequest request(const std::string& name) {
    LoadRequest r;
    r.kind = RegistrationKind::VirtualFile;
    r.name = name;
    r.reader = {&VirtualStore::serve, this};
    r.readGate = std::make_shared<VirtualReadState>();
    return r;
  }
};

class LoaderTest : public ::testing::Test {
 protected:
  // Fixes the answer for BC and ASTC support, so the results do not depend on a real device. The
  // setting outlives a test, which is why TearDown clears it.
  void SetUp() override { set_compressed_format_support(true, true); }
  void TearDown() override { clear_compressed_format_support(); }
  // Writing a name a second time replaces the earlier contents. The check is an EXPECT because
  // ASSERT can't be used in a function that returns a value.
  std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = mDir / name;
    EXPECT_TRUE(write_bytes(path, bytes));
    return path;
  }
  platform::test::ScratchDir mDir;
  // Capturing starts when the fixture is built, before the test body, and the old handler and
  // threshold return when it is destroyed. A test may therefore change the threshold without
  // resetting it.
  LogCapture mLog;
};

TEST_F(LoaderTest, PngBaseTakesItsLevelFilesUntilOneIsMissing) {
  // A 64x64 image has a full chain of 7 levels. Levels 1 and 2 are here and level 3 is not, so the
  // result is the base plus two. The level 4 file has the right size, so only the gap keeps it
  // out.
  const std::string base = file("tex1_64x64_00000000000000ee_6.png", png_rgba(64, 64, 1));
  file("tex1_64x64_00000000000000ee_6_mip1.png", png_rgba(32, 32, 2));
  file("tex1_64x64_00000000000000ee_6_mip2.png", png_rgba(16, 16, 3));
  file("tex1_64x64_00000000000000ee_6_mip4.png", png_rgba(4, 4, 4));  // past the gap: never read
  const std::optional<nimbus::gfx::TextureImage> image = load_texture(file_request(base));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->format, WGPUTextureFormat_RGBA8Unorm);
  EXPECT_EQ(image->width, 64u);
  EXPECT_EQ(image->height, 64u);
  EXPECT_EQ(image->mipCount, 3u);
  EXPECT_FALSE(image->custom_mips);
  std::vector<uint8_t> expected = rgba_pixels(64, 64, 1);
  // The levels lie one after another, largest first and without padding: 16384 + 4096 + 1024 =
  // 21504 bytes. The different seeds would show a swapped or repeated level.
  for (const auto& [side, seed] : {std::pair{32u, 2}, std::pair{16u, 3}}) {
    const std::vector<uint8_t> level = rgba_pixels(side, side, static_cast<uint8_t>(seed));
    expected.insert(expected.end(), level.begin(), level.end());
  }
  EXPECT_EQ(bytes_of(image->data), expected);
  EXPECT_EQ(image->data.capacity, expected.size());
  // Running out of level files is the normal end of a search and logs nothing.
  EXPECT_TRUE(mLog.take().empty());
}

TEST_F(LoaderTest, WrongUndecodableOrOtherFormatLevelsCutTheChainWithAWarning) {
  // Each row spoils one level file and expects the levels before it to survive. The second row has
  // a good level 2 behind the bad level 1, and it must still be left out. A level of the right
  // size but another format gets the size message too, hence "expected 4x4, got 4x4".
  const struct {
    const char* name;
    std::vector<uint8_t> base;
    const char* extension;
    std::vector<uint8_t> mip1;
    std::vector<uint8_t> mip2;
    uint32_t levels;
    const char* warning;  // with {} for the level file's path
  } cases[] = {
      {"level 2 of 15x16", png_rgba(64, 64, 1), ".png", png_rgba(32, 32, 2), png_rgba(15, 16, 3), 2,
       "texture_replacement: expected 16x16 for mip {}, got 15x16"},
      {"undecodable level 1", png_rgba(64, 64, 1), ".png", {'n', 'o'}, png_rgba(16, 16, 3), 1,
       "texture_replacement: could not load mip {}"},
      {"level 1 in another format", dds_file(DdsKind::Dxt1, 8, 8, 1, 1), ".dds", dds_file(DdsKind::Rgba8, 4, 4, 1, 2),
       {}, 1, "texture_replacement: expected 4x4 for mip {}, got 4x4"},
      {"level 1 twice the size", dds_file(DdsKind::Rgba8, 8, 8, 1, 1), ".dds", dds_file(DdsKind::Rgba8, 8, 8, 1, 2),
       {}, 1, "texture_replacement: expected 4x4 for mip {}, got 8x8"},
  };
  for (const auto& c : cases) {
    // The cases share one stem, so each needs a folder of its own. Otherwise a level file left by
    // an earlier case could join the next chain.
    const platform::test::ScratchDir dir;
    const std::string stem = dir / "tex1_8x8_01_6";
    const std::string base = stem + c.extension;
    ASSERT_TRUE(write_bytes(base, c.base));
    ASSERT_TRUE(write_bytes(stem + "_mip1" + c.extension, c.mip1));
    // An empty vector means that the case has no level 2 file at all, not an empty one.
    if (!c.mip2.empty()) {
      ASSERT_TRUE(write_bytes(stem + "_mip2" + c.extension, c.mip2));
    }
    const std::optional<nimbus::gfx::TextureImage> image = load_texture(file_request(base));
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->mipCount, c.levels) << c.name;
    // The warning names the first level that was refused. With 2 levels kept that is level 2, and
    // with only the base kept it is level 1.
    const std::string wrong = stem + (c.levels == 2 ? "_mip2" : "_mip1") + c.extension;
    std::string warning = c.warning;
    warning.replace(warning.find("{}"), 2, wrong);
    // Exactly one warning is expected, because the search ends at the first bad level. What the
    // image readers log under their own tags is dropped by texts().
    EXPECT_EQ(texts(mLog.take()), std::vector<std::string>{warning}) << c.name;
  }
}

TEST_F(LoaderTest, ADdsChainIgnoresLevelFilesAndALevelFileGivesOnlyItsFirstLevel) {
  // All 7 levels from 64x64 to 1x1 are in the file. In 8-byte blocks they take 2048 + 512 + 128 +
  // 32 + 8 + 8 + 8 = 2744 bytes.
  const std::vector<uint8_t> chain = dds_file(DdsKind::Dxt1, 64, 64, 7, 1);
  const std::string base = file("tex1_64x64_01_14.dds", chain);
  // Size and format would fit level 1, so this file is passed over only because the base brings
  // its own levels.
  file("tex1_64x64_01_14_mip1.dds", dds_file(DdsKind::Dxt1, 32, 32, 1, 2));
  std::optional<nimbus::gfx::TextureImage> image = load_texture(file_request(base));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->mipCount, 7u);
  EXPECT_EQ(bytes_of(image->data), dds_texels(chain));

  // An RGBA base of one level; its level 1 file holds a chain of 3, of which only level 0 counts.
  const std::vector<uint8_t> single = dds_file(DdsKind::Rgba8, 8, 8, 1, 3);
  const std::vector<uint8_t> mip1 = dds_file(DdsKind::Rgba8, 4, 4, 3, 4);
  const std::string rgba = file("tex1_8x8_02_6.dds", single);
  file("tex1_8x8_02_6_mip1.dds", mip1);
  image = load_texture(file_request(rgba));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->mipCount, 2u);
  std::vector<uint8_t> expected = dds_texels(single);
  // Level 0 of the level file is 4 x 4 x 4 = 64 bytes, right behind its 128-byte header. The 2x2
  // and 1x1 levels after it must not appear.
  expected.insert(expected.end(), mip1.begin() + 128, mip1.begin() + 128 + 64);
  EXPECT_EQ(bytes_of(image->data), expected);
  EXPECT_TRUE(mLog.take().empty());
}

TEST_F(LoaderTest, LevelSearchFollowsTheHalvingSizeAndStopsAtTheFullChain) {
  // 256 x 1: levels 128 x 1 down to 1 x 1 (9 levels in all); a tenth 1 x 1 file is not taken.
  const std::string base = file("tex1_256x1_03_6.png", png_rgba(256, 1, 1));
  std::vector<uint8_t> expected = rgba_pixels(256, 1, 1);
  // The size is halved and held at 1: 256 >> 8 is 1, and 256 >> 9 is 0, raised to 1. File 9
  // therefore has a believable size, and only the limit on the number of levels can refuse it.
  for (uint32_t l = 1; l <= 9; ++l) {
    const uint32_t w = std::max(1u, 256u >> l);
    file("tex1_256x1_03_6_mip" + std::to_string(l) + ".png", png_rgba(w, 1, static_cast<uint8_t>(10 + l)));
    // Nine levels are the base and files 1 to 8, so file 9 is written but not expected in the
    // data.
    if (l < 9) {
      const std::vector<uint8_t> level = rgba_pixels(w, 1, static_cast<uint8_t>(10 + l));
      expected.insert(expected.end(), level.begin(), level.end());
    }
  }
  std::optional<nimbus::gfx::TextureImage> image = load_texture(file_request(base));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->mipCount, 9u);
  EXPECT_EQ(bytes_of(image->data), expected);

  // A 1 x 1 base is its whole chain: 1 x 1 level files beside it are not taken.
  const std::string one = file("tex1_1x1_04_6.png", png_rgba(1, 1, 5));
  // Half of 1x1 is held at 1x1, so both files match the size a next level would have. A search
  // that checked sizes alone would accept them.
  file("tex1_1x1_04_6_mip1.png", png_rgba(1, 1, 6));
  file("tex1_1x1_04_6_mip2.png", png_rgba(1, 1, 7));
  image = load_texture(file_request(one));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->mipCount, 1u);
  EXPECT_EQ(bytes_of(image->data), rgba_pixels(1, 1, 5));
  EXPECT_TRUE(mLog.take().empty());
}

TEST_F(LoaderTest, DeviceFormatsAndBlockAlignment) {
  // The alignment rows turn both format families on, so that the block size is the only possible
  // reason for the refusal. The support rows use 8x8 or 4x4 images, which are whole blocks, for
  // the opposite reason. Uncompressed images load at odd sizes and with both families off.
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    bool bc, astc;
    bool loads;
    // An empty text means that the load must succeed without a warning.
    std::string warning;  // {} is the path
  } cases[] = {
      {"BC1 30x32", dds_file(DdsKind::Dxt1, 30, 32, 1, 1), true, true, false,
       "texture_replacement: {} is 30x32, which is not a whole number of 4x4 blocks of format " +
           std::to_string(WGPUTextureFormat_BC1RGBAUnorm)},
      {"BC1 2x2", dds_file(DdsKind::Dxt1, 2, 2, 1, 1), true, true, false,
       "texture_replacement: {} is 2x2, which is not a whole number of 4x4 blocks of format " +
           std::to_string(WGPUTextureFormat_BC1RGBAUnorm)},
      {"ASTC 4x4 of 6x4", dds_file(DdsKind::Dx10, 6, 4, 1, 1, 134), true, true, false,
       "texture_replacement: {} is 6x4, which is not a whole number of 4x4 blocks of format " +
           std::to_string(WGPUTextureFormat_ASTC4x4Unorm)},
      {"RGBA8 3x5", dds_file(DdsKind::Rgba8, 3, 5, 1, 1), false, false, true, ""},
      {"BGRA8 1x7", dds_file(DdsKind::Bgra8, 1, 7, 1, 1), false, false, true, ""},
      {"BC1 8x4", dds_file(DdsKind::Dxt1, 8, 4, 1, 1), true, false, true, ""},
      {"BC7 without BC", dds_file(DdsKind::Dx10, 8, 8, 1, 1, 98), false, true, false,
       "texture_replacement: failed to load texture {} due to unsupported format: " +
           std::to_string(WGPUTextureFormat_BC7RGBAUnorm)},
      {"BC5 without BC", dds_file(DdsKind::Ati2, 8, 8, 1, 1), false, true, false,
       "texture_replacement: failed to load texture {} due to unsupported format: " +
           std::to_string(WGPUTextureFormat_BC5RGUnorm)},
      {"BC7 with BC only", dds_file(DdsKind::Dx10, 8, 8, 1, 1, 98), true, false, true, ""},
      {"ASTC sRGB without ASTC", dds_file(DdsKind::Dx10, 4, 4, 1, 1, 135), true, false, false,
       "texture_replacement: failed to load texture {} due to unsupported format: " +
           std::to_string(WGPUTextureFormat_ASTC4x4UnormSrgb)},
  };
  for (const auto& c : cases) {
    // Replaces what SetUp chose and has to come before the load, which consults it.
    set_compressed_format_support(c.bc, c.astc);
    // The same name is reused on purpose: each case overwrites the file of the one before.
    const std::string path = file("tex1_8x8_05_6.dds", c.file);
    EXPECT_EQ(load_texture(file_request(path)).has_value(), c.loads) << c.name;
    std::vector<std::string> expected;
    if (!c.warning.empty()) {
      std::string w = c.warning;
      w.replace(w.find("{}"), 2, path);
      expected.push_back(w);
    }
    EXPECT_EQ(texts(mLog.take()), expected) << c.name;
  }
  // Without a device and without the stand-in, no compressed format can be sampled.
  clear_compressed_format_support();
  // The two formats are the ends of the compressed range, and both belong to it. The values one
  // below and one above are checked next, to catch a comparison that is off by one.
  EXPECT_TRUE(format_unsupported(WGPUTextureFormat_BC1RGBAUnorm));
  EXPECT_TRUE(format_unsupported(WGPUTextureFormat_ASTC12x12UnormSrgb));
  EXPECT_FALSE(format_unsupported(WGPUTextureFormat_RGBA8Unorm));
  EXPECT_FALSE(format_unsupported(WGPUTextureFormat_BC1RGBAUnorm - 1));
  EXPECT_FALSE(format_unsupported(WGPUTextureFormat_ASTC12x12UnormSrgb + 1));
  // Zero is a multiple of any block size, so a plain remainder test would let it through. An empty
  // width or height must be refused separately, even for an uncompressed format.
  EXPECT_FALSE(check_block_alignment(WGPUTextureFormat_RGBA8Unorm, 0, 4, "zero"));
  EXPECT_FALSE(check_block_alignment(WGPUTextureFormat_RGBA8Unorm, 4, 0, "zero"));
  // Blocks of 12x10 show that width and height are measured separately: 24x20 is 2 by 2 blocks,
  // while 24x24 leaves 4 rows over.
  EXPECT_TRUE(check_block_alignment(WGPUTextureFormat_ASTC12x10Unorm, 24, 20, "astc"));
  EXPECT_FALSE(check_block_alignment(WGPUTextureFormat_ASTC12x10Unorm, 24, 24, "astc"));
  // One line for each refused alignment check: 0x4, 4x0 and 24x24.
  EXPECT_EQ(mLog.take().size(), 3u);
}

TEST_F(LoaderTest, FailedBaseReadsWarnAndRawDataIsNotLoadedHere) {
  const std::string missing = mDir / "tex1_8x8_06_6.dds";
  EXPECT_FALSE(load_texture(file_request(missing)));
  EXPECT_EQ(texts(mLog.take()), std::vector<std::string>{"texture_replacement: failed to load texture " + missing});
  const std::string broken = file("tex1_8x8_07_6.png", truncated_in_image_data(png_rgba(8, 8, 1)));
  EXPECT_FALSE(load_texture(file_request(broken)));
  const std::vector<LogLine> lines = mLog.take();
  // The raw lines are compared here, not texts(), which would drop the PNG reader's line. The
  // reader reports first, then the loader names the file.
  ASSERT_EQ(lines.size(), 2u) << LogCapture::joined(lines);
  EXPECT_EQ(lines[0].text, "libpng encountered an error");
  EXPECT_EQ(lines[1].text, "texture_replacement: failed to load texture " + broken);
  // A request left at its defaults has neither a file nor a reader behind it. Both entry points
  // return nothing, and neither logs a warning.
  LoadRequest raw;
  EXPECT_FALSE(load_texture(raw));
  EXPECT_FALSE(load_preview(raw));
  EXPECT_TRUE(mLog.take().empty());
  // Warnings below the threshold are not written.
  nimbus::set_log_threshold(3);
  // The loader's warnings have level 2, so a threshold of 3 silences them. The load itself still
  // fails as before.
  EXPECT_FALSE(load_texture(file_request(missing)));
  EXPECT_TRUE(mLog.take().empty());
}

TEST_F(LoaderTest, VirtualFilesAndTheirLevels) {
  VirtualStore store;
  // The folder name contains a dot as well. The level suffix has to go before the extension of the
  // file name, not at the first dot of the whole path.
  store.files["pack/a.b/tex1_8x8_08_6.png"] = png_rgba(8, 8, 1);
  store.files["pack/a.b/tex1_8x8_08_6_mip1.png"] = png_rgba(4, 4, 2);
  // Level 2 of an 8x8 image is 2x2, so this 3x2 image is fetched, refused and named in the
  // warning.
  store.files["pack/a.b/tex1_8x8_08_6_mip2.png"] = png_rgba(3, 2, 3);
  const LoadRequest request = store.request("pack/a.b/tex1_8x8_08_6.png");
  const std::optional<nimbus::gfx::TextureImage> image = load_texture(request);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->mipCount, 2u);
  std::vector<uint8_t> expected = rgba_pixels(8, 8, 1);
  const std::vector<uint8_t> level = rgba_pixels(4, 4, 2);
  expected.insert(expected.end(), level.begin(), level.end());
  EXPECT_EQ(bytes_of(image->data), expected);
  // The base comes first, then one request per level, each made only after the level before it.
  // Level 3 would complete the chain but is not asked for once level 2 has been refused.
  EXPECT_EQ(store.asked, (std::vector<std::string>{"pack/a.b/tex1_8x8_08_6.png", "pack/a.b/tex1_8x8_08_6_mip1.png",
                                                   "pack/a.b/tex1_8x8_08_6_mip2.png"}));
  EXPECT_EQ(texts(mLog.take()),
            std::vector<std::string>{"texture_replacement: expected 2x2 for mip pack/a.b/tex1_8x8_08_6_mip2.png, got 3x2"});

  // A name without an extension is read as DDS, its levels named without one.
  store.files["v/tex1_4x4_09_6"] = dds_file(DdsKind::Rgba8, 4, 4, 1, 4);
  store.files["v/tex1_4x4_09_6_mip1"] = dds_file(DdsKind::Rgba8, 2, 2, 1, 5);
  // Leaves only the names of the second load to compare.
  store.asked.clear();
  const std::optional<nimbus::gfx::TextureImage> dds = load_texture(store.request("v/tex1_4x4_09_6"));
  ASSERT_TRUE(dds);
  EXPECT_EQ(dds->mipCount, 2u);
  // A full 4x4 chain has 3 levels, so level 2 is still asked for. The store does not have it, and
  // the search ends quietly.
  EXPECT_EQ(store.asked, (std::vector<std::string>{"v/tex1_4x4_09_6", "v/tex1_4x4_09_6_mip1", "v/tex1_4x4_09_6_mip2"}));
  EXPECT_TRUE(mLog.take().empty());
}

TEST_F(LoaderTest, AThrowingCallbackFailsTheLoadAndLeavesTheGateOpen) {
  VirtualStore store;
  // All 4 levels from 8x8 to 1x1 are inside this file, so the later successful load needs no level
  // files.
  store.files["tex1_8x8_0a_6.dds"] = dds_file(DdsKind::Rgba8, 8, 8, 4, 1);
  const LoadRequest request = store.request("tex1_8x8_0a_6.dds");
  store.throwNext = true;
  EXPECT_FALSE(load_texture(request));
  // Two warnings in this order: the read reports the exception and fails, then the load reports
  // that it has no base image.
  EXPECT_EQ(texts(mLog.take()), (std::vector<std::string>{
                                    "texture_replacement: virtual read callback threw for tex1_8x8_0a_6.dds",
                                    "texture_replacement: failed to load texture tex1_8x8_0a_6.dds"}));
  // The gate must be given back even when the callback throws. The load below goes through the
  // same gate and depends on that.
  EXPECT_EQ(request.readGate->busy, 0u);
  const std::optional<nimbus::gfx::TextureImage> image = load_texture(request);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->mipCount, 4u);
  // Without a gate or a callback nothing is read.
  std::vector<uint8_t> buffer;
  // A missing gate and a reader without a callback are ordinary failures: false, with no log line.
  EXPECT_FALSE(read_virtual(nullptr, request.reader, "x", buffer));
  EXPECT_FALSE(read_virtual(request.readGate, VirtualReader{}, "x", buffer));
  EXPECT_TRUE(mLog.take().empty());
}

// Counts the callbacks running at once; each call yields a while to give another a chance to enter.
struct OverlapProbe {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> calls{0};
  static bool serve(void* user, const char*, std::vector<uint8_t>& buffer) {
    auto* self = static_cast<OverlapProbe*>(user);
    // The count includes this call, so it is 1 when nobody else is inside and 2 or more as soon as
    // two calls overlap.
    const int now = ++self->inside;
    int seen = self->most.load();
    // Raises the maximum only when this count is larger. A failed exchange reloads seen, so if now
    // is 2 and another thread has just stored 3, the loop ends and the 3 stays.
    while (now > seen && !self->most.compare_exchange_weak(seen, now)) {
    }
    // Stretches the time spent inside. If the gate let a second thread in, the two would be likely
    // to meet here.
    for (int i = 0; i < 50; ++i) std::this_thread::yield();
    ++self->calls;
    --self->inside;
    buffer.push_back(1);
    return true;
  }
};

TEST(LoaderReadGate, CallsIntoOneRegistrationNeverOverlap) {
  OverlapProbe probe;
  const VirtualReader reader{&OverlapProbe::serve, &probe};
  const auto gate = std::make_shared<VirtualReadState>();
  std::vector<std::thread> workers;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    // The lambda holds references to the gate, the reader and the counters, so the threads must be
    // joined before these go out of scope. Failures are counted in an atomic and checked after the
    // join.
    workers.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        std::vector<uint8_t> buffer;
        if (!read_virtual(gate, reader, "n", buffer)) ++failures;
      }
    });
  }
  for (std::thread& w : workers) w.join();
  // 4 threads with 100 reads each. The full count shows that waiting readers get their turn and
  // are not turned away.
  EXPECT_EQ(probe.calls.load(), 400);
  EXPECT_EQ(probe.most.load(), 1);
  EXPECT_EQ(failures.load(), 0);
}

// Holds the first call inside the callback until released.
struct HeldCallback {
  std::promise<void> entered;
  std::shared_future<void> release;
  std::atomic<int> calls{0};
  static bool serve(void* user, const char*, std::vector<uint8_t>&) {
    auto* self = static_cast<HeldCallback*>(user);
    // The old value is compared, so only the first call signals and waits. A second set_value() on
    // the same promise would throw.
    if (self->calls++ == 0) {
      self->entered.set_value();
      self->release.wait();
    }
    return true;
  }
};

TEST(LoaderReadGate, CancellingFailsTheRunningReadAndEveryWaiter) {
  std::promise<void> release;
  HeldCallback held;
  held.release = release.get_future().share();
  const VirtualReader reader{&HeldCallback::serve, &held};
  const auto gate = std::make_shared<VirtualReadState>();
  // std::launch::async is needed: a deferred task would not start before get(), and the wait for
  // held.entered below would never end.
  std::future<bool> first = std::async(std::launch::async, [&] {
    std::vector<uint8_t> b;
    return read_virtual(gate, reader, "n", b);
  });
  // From here on the first read is known to be inside the callback and to hold the gate.
  held.entered.get_future().wait();
  std::future<bool> second = std::async(std::launch::async, [&] {
    std::vector<uint8_t> b;
    return read_virtual(gate, reader, "n", b);
  });
  // Must return while the first call is still running. If it waited for that call, the test would
  // hang, because the release comes later.
  cancel_read_gate(*gate);
  // Checked before the release, so the second read must fail because of the cancel and not because
  // the first one finished. It has to be an EXPECT: leaving the test here would block in the
  // destructor of first, whose callback is still waiting.
  EXPECT_FALSE(second.get()) << "a waiter, or a read that starts after the cancel, fails";
  release.set_value();
  EXPECT_FALSE(first.get()) << "the call ran to its end, but the gate was cancelled meanwhile";
  // The second read never reached the callback.
  EXPECT_EQ(held.calls.load(), 1);
  EXPECT_EQ(gate->busy, 0u);
  std::vector<uint8_t> b;
  // Cancelling is final. A later read fails even though the gate is free, and again without
  // calling the callback.
  EXPECT_FALSE(read_virtual(gate, reader, "n", b));
  EXPECT_EQ(held.calls.load(), 1);
}

TEST_F(LoaderTest, PreviewsKeepTheSmallLevelsOfDdsReplacements) {
  const std::vector<uint8_t> big = dds_file(DdsKind::Dxt1, 256, 128, 9, 1);
  // The upper-case extension must be recognised as DDS too.
  const std::string path = file("tex1_256x128_0b_14.DDS", big);
  std::optional<nimbus::dds::LimitedImage> preview = load_preview(file_request(path));
  ASSERT_TRUE(preview);
  // Two of the 9 levels are dropped, so the preview starts at 64x32, has 7 levels and is not the
  // full size.
  EXPECT_FALSE(preview->full_size);
  EXPECT_EQ(preview->image.width, 64u);
  EXPECT_EQ(preview->image.height, 32u);
  EXPECT_EQ(preview->image.mipCount, 7u);
  // Skipped: 256x128 (16384 bytes) and 128x64 (4096).
  EXPECT_EQ(bytes_of(preview->image.data), std::vector<uint8_t>(big.begin() + 128 + 16384 + 4096, big.end()));

  VirtualStore store;
  // With 32x32 as its only level there is nothing to drop, so the image is kept whole and
  // full_size is true.
  store.files["tex1_32x32_0c_6.dds"] = dds_file(DdsKind::Rgba8, 32, 32, 1, 2);
  store.files["tex1_32x32_0c_6.png"] = png_rgba(32, 32, 3);
  preview = load_preview(store.request("tex1_32x32_0c_6.dds"));
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->full_size);
  EXPECT_EQ(preview->image.mipCount, 1u);
  // The file exists and is a valid PNG, yet it gives no preview, whether it is virtual or on disk.
  EXPECT_FALSE(load_preview(store.request("tex1_32x32_0c_6.png")));
  EXPECT_FALSE(load_preview(file_request(file("tex1_32x32_0c_6.png", png_rgba(32, 32, 3)))));
  EXPECT_FALSE(load_preview(file_request(mDir / "missing.dds")));
  EXPECT_FALSE(load_preview(store.request("missing.dds")));
  // Unlike load_texture, a preview that can't be made leaves no warning.
  EXPECT_TRUE(mLog.take().empty());
}

}  // namespace

namespace {

// The fixture writer's replacement tree says truly what each of its files is, and its level files
// load with their bases.
TEST(TextureFixtureTree, FilesAreWhatTheManifestSaysAndLoad) {
  const platform::test::ScratchDir dir;
  const std::vector<TreeFile> files = write_replacement_tree(dir.path());
  ASSERT_FALSE(files.empty());
  int dumps = 0;
  for (const TreeFile& f : files) {
    const std::filesystem::path full = std::filesystem::path(dir.path()) / f.relative;
    EXPECT_TRUE(std::filesystem::is_regular_file(full)) << f.relative;
    const std::string name = f.relative.filename().string();
    const std::string stem = f.relative.stem().string();
    // replacementName means a base image: the name must parse and must not be that of a level
    // file.
    EXPECT_EQ(parse_replacement_file_name(name).has_value() && !is_mip_file_stem(stem), f.replacementName) << name;
    EXPECT_EQ(is_mip_file_stem(stem), f.levelFile) << name;
    // The first part of the relative path, in lower case, so the dump folder is found however it
    // is spelled. tolower needs the unsigned char cast, since a negative char is undefined there.
    std::string first = f.relative.begin()->string();
    for (char& c : first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(first == "texture_dumps", f.insideDumps) << f.relative;
    dumps += f.insideDumps;
  }
  EXPECT_EQ(dumps, 2);
  const LogCapture log;
  // This test does not use the fixture, so it has to set the format support and clear it again
  // itself.
  set_compressed_format_support(true, true);
  const std::optional<nimbus::gfx::TextureImage> png =
      load_texture(file_request(std::filesystem::path(dir.path()) / "pack/tex1_64x64_00000000000000ee_6.png"));
  ASSERT_TRUE(png);
  // A PNG holds one level, so the other two must come from the level files beside it.
  EXPECT_EQ(png->mipCount, 3u);
  const std::optional<nimbus::gfx::TextureImage> chain =
      load_texture(file_request(std::filesystem::path(dir.path()) / "pack/tex1_32x32_00000000000000ff_6.dds"));
  ASSERT_TRUE(chain);
  // The full chain of a 32x32 image: 32, 16, 8, 4, 2 and 1.
  EXPECT_EQ(chain->mipCount, 6u);
  clear_compressed_format_support();
}

}  // namespace

namespace {

// What a registered file may have become by the time it is loaded (a user editing the pack while
// the game runs): a pipe, a folder, a device, a link to any of them. The load fails at once with
// its warning and never waits on a writer that will not come.
TEST_F(LoaderTest, AFileReplacedByWhatIsNotAFileFailsWithoutWaiting) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
  };
  // Each of these can trap a simple reader: opening a pipe for reading blocks until a writer opens
  // it, and /dev/zero has no end to read to. Links matter because a check of the link itself would
  // not show what it leads to.
  const Case cases[] = {
      {"a pipe", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
      {"a link to an endless device", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"a link to a pipe",
       [](const std::filesystem::path& p) {
         const std::filesystem::path pipe = p.string() + ".pipe";
         ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
         std::filesystem::create_symlink(pipe, p);
       }},
  };
  for (const char* extension : {".dds", ".png"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + extension);
      const std::filesystem::path path = mDir / (std::string("tex1_8x8_0000000000000001_6") + extension);
      std::error_code ignored;
      // All cases use the same path, so what the last one left must go first, or mkfifo and
      // create_symlink would find the name taken. Removing a link does not remove its target, so
      // the pipe is removed separately. The error code keeps a missing file from throwing.
      std::filesystem::remove(path.string() + ".pipe", ignored);
      std::filesystem::remove_all(path, ignored);
      c.make(path);
      // Runs on its own thread, so that a load that blocks shows up as a timeout here.
      auto done = std::async(std::launch::async, [&] {
        const auto loaded =
            std::make_pair(load_texture(file_request(path)).has_value(), load_preview(file_request(path)).has_value());
        SDL_CleanupTLS();  // the failed opens' error texts, kept per thread
        return loaded;
      });
      if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the load waits for ever";
        // Returning would not help, because the destructor of a future from std::async waits for
        // its thread. _Exit ends the process without running destructors.
        std::_Exit(1);  // the stuck thread cannot be joined
      }
      EXPECT_EQ(done.get(), std::make_pair(false, false));
      const std::vector<std::string> lines = texts(mLog.take());
      // One line for two attempts: load_texture warns and load_preview stays quiet.
      EXPECT_EQ(lines, std::vector<std::string>{"texture_replacement: failed to load texture " + path.string()});
    }
  }
}

}  // namespace
