// CPU decoding of GX texel and palette data against hand-built tiles with known texels, the data
// sizes of GX textures, palette expansion and the mip analysis.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <webgpu/webgpu.h>

#include "nimbus/gx_gpu/texture_convert.h"
#include "tools/fixtures/gx/gx_texels.h"

namespace {

using namespace nimbus::gfx;
using Texel = std::array<uint8_t, 4>;

struct Probe {
  uint32_t x, y;
  Texel rgba;  // for index formats: the 16-bit index in the first two bytes, little-endian
};

struct DecodeCase {
  const char* name;
  uint32_t format;
  uint32_t width, height;
  std::vector<std::pair<size_t, uint8_t>> bytes;  // (offset, value) in a zeroed source
  size_t sourceSize;
  std::vector<Probe> probes;
};

std::vector<uint8_t> source_of(const DecodeCase& c) {
  std::vector<uint8_t> source(c.sourceSize, 0);
  for (const auto& [at, v] : c.bytes) source[at] = v;
  return source;
}

std::string texel_text(const uint8_t* p, uint32_t n) {
  std::string s;
  for (uint32_t i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(p[i]);
  return s;
}

// One row per format; the bytes are laid out by hand from the format's tile rules.
const std::vector<DecodeCase> kCases = {
    // 4 x 4 in an 8 x 8 tile: rows are 4 bytes apart, the high nibble comes first.
    {"I4", kGxI4, 4, 4, {{0, 0x1F}, {4, 0xA0}, {2, 0xEE}}, 32,
     {{0, 0, {17, 17, 17, 17}}, {1, 0, {255, 255, 255, 255}}, {0, 1, {170, 170, 170, 170}}, {3, 3, {0, 0, 0, 0}}}},
    {"I8", kGxI8, 8, 4, {{9, 0x80}, {31, 0x07}}, 32,
     {{1, 1, {128, 128, 128, 128}}, {7, 3, {7, 7, 7, 7}}, {0, 0, {0, 0, 0, 0}}}},
    {"IA4 alpha high", kGxIA4, 8, 4, {{0, 0x3C}}, 32, {{0, 0, {204, 204, 204, 51}}}},
    {"IA8 alpha first", kGxIA8, 4, 4, {{0, 0x40}, {1, 0x90}, {30, 0xFF}, {31, 0x01}},
     32, {{0, 0, {0x90, 0x90, 0x90, 0x40}}, {3, 3, {1, 1, 1, 255}}}},
    {"RGB565", kGxRGB565, 4, 4, {{0, 0xF8}, {2, 0x07}, {3, 0xE0}, {10, 0x00}, {11, 0x1F}, {12, 0x84}, {13, 0x10}},
     32,
     {{0, 0, {255, 0, 0, 255}}, {1, 0, {0, 255, 0, 255}}, {1, 1, {0, 0, 255, 255}}, {2, 1, {132, 130, 132, 255}}}},
    {"RGB5A3 both branches", kGxRGB5A3, 4, 4,
     {{0, 0x70}, {2, 0x80}, {4, 0x0F}, {5, 0xFF}, {6, 0xFC}, {8, 0x3A}, {9, 0x5F}}, 32,
     {{0, 0, {0, 0, 0, 255}},
      {1, 0, {0, 0, 0, 255}},
      {2, 0, {255, 255, 255, 0}},
      {3, 0, {255, 0, 0, 255}},
      {0, 1, {170, 85, 255, 109}}}},
    {"RGBA8 split halves", kGxRGBA8, 4, 4, {{0, 0x11}, {1, 0x22}, {32, 0x33}, {33, 0x44}, {30, 9}, {31, 8}, {62, 7}, {63, 6}},
     64, {{0, 0, {0x22, 0x33, 0x44, 0x11}}, {3, 3, {8, 7, 6, 9}}}},
    // Top-right sub-block: red and blue with c0 > c1 mix in eighths; row 0 indices 0, 1, 2, 3.
    {"CMPR four colours", kGxCMPR, 8, 8, {{8, 0xF8}, {9, 0x00}, {10, 0x00}, {11, 0x1F}, {12, 0x1B}}, 32,
     {{4, 0, {255, 0, 0, 255}}, {5, 0, {0, 0, 255, 255}}, {6, 0, {159, 0, 95, 255}}, {7, 0, {95, 0, 159, 255}}}},
    // Equal colours take the three-colour branch: index 3 is the average with alpha 0.
    {"CMPR three colours", kGxCMPR, 8, 8, {{0, 0x07}, {1, 0xE0}, {2, 0x07}, {3, 0xE0}, {4, 0xC0}}, 32,
     {{0, 0, {0, 255, 0, 0}}, {1, 0, {0, 255, 0, 255}}}},
    // The same block in a tile cut to 4 x 4.
    {"CMPR three colours, clipped tile", kGxCMPR, 4, 4, {{0, 0x07}, {1, 0xE0}, {2, 0x07}, {3, 0xE0}, {4, 0xC0}}, 32,
     {{0, 0, {0, 255, 0, 0}}, {1, 0, {0, 255, 0, 255}}}},
    {"C4 nibbles", kGxPal4, 8, 8, {{0, 0x5A}}, 32, {{0, 0, {5, 0, 0, 0}}, {1, 0, {10, 0, 0, 0}}}},
    {"C8", kGxPal8, 8, 4, {{8, 200}}, 32, {{0, 1, {200, 0, 0, 0}}}},
    {"C14X2 masks the top bits", kGxPal14X2, 4, 4, {{0, 0xFF}, {1, 0xFF}}, 32, {{0, 0, {0xFF, 0x3F, 0, 0}}}},
    {"Z8 as I8", kGxZ8, 8, 4, {{0, 0x42}}, 32, {{0, 0, {0x42, 0x42, 0x42, 0x42}}}},
    {"Z16 as IA8", kGxZ16, 4, 4, {{0, 0x12}, {1, 0x34}}, 32, {{0, 0, {0x34, 0x34, 0x34, 0x12}}}},
    {"Z24X8 as RGBA8", kGxZ24X8, 4, 4, {{0, 1}, {1, 2}, {32, 3}, {33, 4}}, 64, {{0, 0, {2, 3, 4, 1}}}},
    // BC1 little-endian: c0 (blue) < c1 (red): the three-colour case, where index 3 is transparent.
    {"BC1 on the CPU", kGxBC1Pc, 4, 4, {{0, 0x1F}, {1, 0x00}, {2, 0x00}, {3, 0xF8}, {4, 0x1B}}, 8,
     {{0, 0, {0, 0, 0, 0}}, {1, 0, {127, 0, 127, 255}}, {2, 0, {255, 0, 0, 255}}, {3, 0, {0, 0, 255, 255}}}},
    {"R8 host expanded", kGxR8Pc, 2, 1, {{1, 0x33}}, 2, {{1, 0, {0x33, 0x33, 0x33, 0x33}}}},
    {"RG8 host expanded", kGxRG8Pc, 1, 1, {{0, 0x10}, {1, 0x20}}, 2, {{0, 0, {0x10, 0x10, 0x10, 0x20}}}},
};

TEST(TextureConvert, DecodesHandBuiltTilesOfEveryFormat) {
  for (const DecodeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> source = source_of(c);
    const ConvertedTexture t = convert_texture(c.format, c.width, c.height, 1, source);
    const bool indexed = is_palette_format(c.format);
    const uint32_t bpp = indexed ? 2 : 4;
    EXPECT_EQ(t.format, indexed ? uint32_t{WGPUTextureFormat_R16Sint} : uint32_t{WGPUTextureFormat_RGBA8Unorm});
    ASSERT_EQ(t.data.size(), size_t{c.width} * c.height * bpp);
    for (const Probe& p : c.probes) {
      const uint8_t* got = &t.data[(size_t{p.y} * c.width + p.x) * bpp];
      EXPECT_EQ(texel_text(got, bpp), texel_text(p.rgba.data(), bpp)) << "texel (" << p.x << ", " << p.y << ")";
    }
  }
}

// The device takes BC1 blocks only for a texture of whole 4 x 4 blocks; any other size is decoded
// here, its partial blocks included.
TEST(TextureConvert, BlockCompressedHostTexturesAreUploadedOnlyInWholeBlocks) {
  set_texture_device_features(false, true);
  std::vector<uint8_t> source(32, 0);
  const uint8_t block0[5] = {0x1F, 0x00, 0x00, 0xF8, 0x1B};  // blue, red; indices 3 2 1 0
  const uint8_t block1[4] = {0x1F, 0x00, 0x00, 0xF8};        // indices all 0: blue
  std::copy(std::begin(block0), std::end(block0), source.begin());
  std::copy(std::begin(block1), std::end(block1), source.begin() + 8);
  struct Case {
    uint32_t width, height;
    bool native;
  };
  for (const Case c : {Case{8, 4, true}, Case{6, 6, false}, Case{8, 6, false}, Case{2, 4, false}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const ConvertedTexture t = convert_texture(kGxBC1Pc, c.width, c.height, 1, source);
    EXPECT_EQ(t.format, c.native ? uint32_t{WGPUTextureFormat_BC1RGBAUnorm} : uint32_t{WGPUTextureFormat_RGBA8Unorm});
    EXPECT_EQ(gpu_format_of(kGxBC1Pc, c.width, c.height), t.format);
    if (c.native) {
      EXPECT_TRUE(t.data.empty()) << "uploaded as it is";
      continue;
    }
    ASSERT_EQ(t.data.size(), size_t{c.width} * c.height * 4);
    EXPECT_EQ(texel_text(&t.data[4 * 1], 4), "127,0,127,255");
    EXPECT_EQ(texel_text(&t.data[4 * 3], 4), "0,0,255,255");
    if (c.width > 4) {
      EXPECT_EQ(texel_text(&t.data[4 * 5], 4), "0,0,255,255") << "the partial block to the right";
    }
  }
  set_texture_device_features(false, false);
  EXPECT_EQ(convert_texture(kGxBC1Pc, 8, 4, 1, source).format, uint32_t{WGPUTextureFormat_RGBA8Unorm})
      << "without the feature every size is decoded";
}

TEST(TextureConvert, RgbaHostFormatIsUploadedUnchanged) {
  const std::vector<uint8_t> source(16, 7);
  const ConvertedTexture t = convert_texture(kGxRGBA8Pc, 2, 2, 1, source);
  EXPECT_TRUE(t.data.empty());
  EXPECT_EQ(t.format, uint32_t{WGPUTextureFormat_RGBA8Unorm});
}

// Level 1 of an 8 x 8 RGBA8 texture starts after level 0's four tiles and is one whole tile.
TEST(TextureConvert, MipLevelsFollowInWholeTiles) {
  std::vector<uint8_t> source(256 + 64, 0);
  source[256 + 1] = 0xAB;  // level 1, texel 0, red
  const ConvertedTexture t = convert_texture(kGxRGBA8, 8, 8, 2, source);
  ASSERT_EQ(t.data.size(), size_t{64 + 16} * 4);
  EXPECT_EQ(t.data[64 * 4], 0xAB);
}

// A source shorter than its tiles: decoded as far as it goes, the rest reads as zero, nothing
// past the given bytes is read (the sanitizer tree sees an overread of this exact-size vector).
TEST(TextureConvert, ShortSourceIsNeverReadPast) {
  for (uint32_t format : {kGxI4, kGxI8, kGxRGBA8, kGxCMPR, kGxPal8, kGxBC1Pc, kGxRG8Pc}) {
    SCOPED_TRACE(format);
    const std::vector<uint8_t> source(5, 0xFF);
    std::vector<uint8_t> padded(gx_texture_data_size(format, 16, 16, 3), 0);
    std::copy(source.begin(), source.end(), padded.begin());
    const ConvertedTexture t = convert_texture(format, 16, 16, 3, source);
    EXPECT_FALSE(t.data.empty());
    EXPECT_EQ(t.data, convert_texture(format, 16, 16, 3, padded).data) << "the missing bytes read as zero";
  }
  const std::vector<uint8_t> palette(3, 0xFF);
  const ConvertedTexture tlut = convert_tlut(kGxRGB565, 4, palette);
  ASSERT_EQ(tlut.data.size(), 16u);
  EXPECT_EQ(tlut.data[4 * 3], 0) << "entry 3 lies past the given bytes";
}

TEST(TextureConvert, DataSizes) {
  struct {
    uint32_t format, width, height, levels;
    uint64_t size;
  } cases[] = {
      {kGxRGBA8, 64, 64, 7, 21952},  // 16384 + 4096 + 1024 + 256 + 64 + 64 + 64
      {kGxRGBA8, 4, 4, 5, 320},      // levels keep counting at 1 x 1
      {kGxI4, 4, 4, 1, 32},
      {kGxCMPR, 16, 8, 1, 64},
      {kGxIA4, 9, 4, 1, 64},
      {kGxZ8, 8, 4, 1, 32},  // the depth formats count like the colour formats of their texel size
      {kGxZ16, 4, 4, 1, 32},
      {kGxZ24X8, 4, 4, 1, 64},
      {kGxR8Pc, 3, 3, 1, 9},
      {kGxRG8Pc, 3, 3, 1, 18},
      {kGxRGBA8Pc, 3, 3, 1, 36},
      {kGxBC1Pc, 6, 6, 1, 32},
      {7, 4, 4, 1, 0},
      {kGxRGBA8, 0, 4, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gx_texture_data_size(c.format, c.width, c.height, c.levels), c.size)
        << "format " << c.format << " " << c.width << "x" << c.height << " levels " << c.levels;
  }
}

TEST(TextureConvert, PaletteEntriesAndExpansion) {
  const std::vector<uint8_t> ia8 = fixtures::encode_gx_palette({0x80FF, 0x0010});
  const ConvertedTexture a = convert_tlut(kGxIA8, 2, ia8);
  EXPECT_EQ(texel_text(a.data.data(), 8), "255,255,255,128,16,16,16,0");
  const ConvertedTexture b = convert_tlut(tlut_texture_format(kTlutRGB5A3), 1, fixtures::encode_gx_palette({0x0FFF}));
  EXPECT_EQ(texel_text(b.data.data(), 4), "255,255,255,0");
  EXPECT_EQ(tlut_texture_format(kTlutRGB565), kGxRGB565);

  // Sixteen entries: index 20 lies past the palette and reads transparent black.
  std::vector<uint16_t> entries(16);
  for (uint16_t i = 0; i < 16; ++i) entries[i] = static_cast<uint16_t>(0x8000 | i);
  std::vector<uint16_t> indices(64, 3);
  indices[1] = 20;
  const std::vector<uint8_t> texels = fixtures::encode_gx_indices(kGxPal8, 8, 8, indices);
  const ConvertedTexture t = convert_texture_with_palette(kGxPal8, 8, 8, 1, texels, kTlutRGB5A3, 16,
                                                          fixtures::encode_gx_palette(entries));
  EXPECT_EQ(t.format, uint32_t{WGPUTextureFormat_RGBA8Unorm});
  EXPECT_EQ(texel_text(&t.data[0], 4), "0,0,24,255");
  EXPECT_EQ(texel_text(&t.data[4], 4), "0,0,0,0");
}

// The fixture writer's layouts round-trip through the decoders (both sides of tile edges).
TEST(TextureConvert, FixtureTexelsRoundTrip) {
  const uint32_t w = 12, h = 10;
  std::vector<uint8_t> rgba(size_t{w} * h * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 37 + 11);
  for (uint32_t format : {kGxI8, kGxIA8, kGxRGBA8}) {
    const ConvertedTexture t = convert_texture(format, w, h, 1, fixtures::encode_gx_texels(format, w, h, rgba));
    for (uint32_t y : {0u, 3u, 4u, 7u, 8u, 9u}) {
      for (uint32_t x : {0u, 3u, 4u, 7u, 8u, 11u}) {
        const uint8_t* in = &rgba[(size_t{y} * w + x) * 4];
        const uint8_t* out = &t.data[(size_t{y} * w + x) * 4];
        const Texel want = format == kGxI8    ? Texel{in[0], in[0], in[0], in[0]}
                           : format == kGxIA8 ? Texel{in[0], in[0], in[0], in[3]}
                                              : Texel{in[0], in[1], in[2], in[3]};
        EXPECT_EQ(texel_text(out, 4), texel_text(want.data(), 4)) << "format " << format << " (" << x << ", " << y << ")";
      }
    }
  }
}

// A texel-at-a-time decoder, addressing each texel's tile and applying its format's rule on its
// own: the converter's tiled loops must give the same bytes for any data, edges and levels included.
struct TileShape {
  uint32_t w, h, bytes;
};
TileShape tile_shape(uint32_t format) {
  switch (format) {
    case kGxI4: case kGxPal4: case kGxCMPR: return {8, 8, 32};
    case kGxI8: case kGxIA4: case kGxPal8: case kGxZ8: return {8, 4, 32};
    case kGxRGBA8: case kGxZ24X8: return {4, 4, 64};
    default: return {4, 4, 32};
  }
}
uint8_t x4(uint32_t v) { return static_cast<uint8_t>(v << 4 | v); }
uint8_t x5(uint32_t v) { return static_cast<uint8_t>(v << 3 | v >> 2); }
uint8_t x6(uint32_t v) { return static_cast<uint8_t>(v << 2 | v >> 4); }
uint8_t x3(uint32_t v) { return static_cast<uint8_t>(v << 5 | v << 2 | v >> 1); }
Texel from565(uint32_t v) { return {x5(v >> 11), x6(v >> 5 & 63), x5(v & 31), 255}; }

std::vector<uint8_t> reference_level(uint32_t format, const uint8_t* src, uint32_t w, uint32_t h, size_t& used) {
  const TileShape t = tile_shape(format);
  const uint32_t tilesX = (w + t.w - 1) / t.w;
  const bool index = is_palette_format(format);
  std::vector<uint8_t> out(size_t{w} * h * (index ? 2 : 4));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* tile = src + (size_t{y / t.h} * tilesX + x / t.w) * t.bytes;
      const uint32_t i = (y % t.h) * t.w + x % t.w;
      const uint32_t nibble = (i & 1) != 0 ? tile[i / 2] & 15 : tile[i / 2] >> 4;
      // Only tiles of 16-bit texels hold two bytes per texel; the last tile of any other format ends sooner.
      const bool twoBytes = t.w * t.h * 2 == t.bytes;
      const uint32_t v16 = twoBytes ? uint32_t{tile[2 * i]} << 8 | tile[2 * i + 1] : 0;
      Texel c{};
      uint32_t idx = 0;
      switch (format) {
        case kGxI4: c.fill(x4(nibble)); break;
        case kGxI8: case kGxZ8: c.fill(tile[i]); break;
        case kGxIA4: c = {x4(tile[i] & 15), x4(tile[i] & 15), x4(tile[i] & 15), x4(tile[i] >> 4)}; break;
        case kGxIA8: case kGxZ16: c = {tile[2 * i + 1], tile[2 * i + 1], tile[2 * i + 1], tile[2 * i]}; break;
        case kGxRGB565: c = from565(v16); break;
        case kGxRGB5A3:
          c = (v16 & 0x8000) != 0 ? Texel{x5(v16 >> 10 & 31), x5(v16 >> 5 & 31), x5(v16 & 31), 255}
                                  : Texel{x4(v16 >> 8 & 15), x4(v16 >> 4 & 15), x4(v16 & 15), x3(v16 >> 12 & 7)};
          break;
        case kGxRGBA8: case kGxZ24X8: c = {tile[2 * i + 1], tile[32 + 2 * i], tile[33 + 2 * i], tile[2 * i]}; break;
        case kGxPal4: idx = nibble; break;
        case kGxPal8: idx = tile[i]; break;
        case kGxPal14X2: idx = v16 & 0x3FFF; break;
        case kGxCMPR: {
          const uint8_t* block = tile + ((y % 8) / 4 * 2 + (x % 8) / 4) * 8;
          const uint32_t c0 = uint32_t{block[0]} << 8 | block[1], c1 = uint32_t{block[2]} << 8 | block[3];
          const Texel a = from565(c0), b = from565(c1);
          const uint32_t sel = block[4 + y % 4] >> (6 - 2 * (x % 4)) & 3;
          c = sel == 0 ? a : b;
          for (int k = 0; k < 3 && sel >= 2; ++k) {
            c[k] = static_cast<uint8_t>(c0 > c1 ? (sel == 2 ? 5 * a[k] + 3 * b[k] : 3 * a[k] + 5 * b[k]) >> 3
                                                : (a[k] + b[k]) >> 1);
          }
          if (sel >= 2) c[3] = c0 <= c1 && sel == 3 ? 0 : 255;
          break;
        }
      }
      if (index) {
        out[(size_t{y} * w + x) * 2] = static_cast<uint8_t>(idx);
        out[(size_t{y} * w + x) * 2 + 1] = static_cast<uint8_t>(idx >> 8);
      } else {
        std::memcpy(&out[(size_t{y} * w + x) * 4], c.data(), 4);
      }
    }
  }
  used = size_t{tilesX} * ((h + t.h - 1) / t.h) * t.bytes;
  return out;
}

TEST(TextureConvert, TiledLoopsMatchATexelAtATimeDecoderOnRandomData) {
  uint32_t seed = 12345;
  const auto next = [&] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
  const struct { uint32_t w, h, levels; } sizes[] = {{64, 32, 1}, {24, 16, 3}, {13, 7, 4}, {1, 1, 1}, {9, 40, 2}};
  for (uint32_t format : {kGxI4, kGxI8, kGxIA4, kGxIA8, kGxRGB565, kGxRGB5A3, kGxRGBA8, kGxCMPR, kGxPal4, kGxPal8,
                          kGxPal14X2, kGxZ8, kGxZ16, kGxZ24X8}) {
    for (const auto& size : sizes) {
      std::vector<uint8_t> gx(gx_texture_data_size(format, size.w, size.h, size.levels));
      for (uint8_t& b : gx) b = next();
      std::vector<uint8_t> want;
      size_t offset = 0;
      for (uint32_t level = 0; level < size.levels; ++level) {
        size_t used = 0;
        const std::vector<uint8_t> l = reference_level(format, gx.data() + offset, std::max(1u, size.w >> level),
                                                       std::max(1u, size.h >> level), used);
        want.insert(want.end(), l.begin(), l.end());
        offset += used;
      }
      const ConvertedTexture t = convert_texture(format, size.w, size.h, size.levels, gx);
      EXPECT_TRUE(t.data == want) << "format " << format << ", " << size.w << " x " << size.h << ", " << size.levels
                                  << " levels";
    }
  }
}

TEST(TextureConvert, MipsDiffer) {
  // 4 x 4 level 0 of two colours in 2 x 2 blocks; level 1 its exact box reduction, level 2 the
  // reduction of that.
  std::vector<uint8_t> levels;
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const uint8_t v = ((x / 2 + y / 2) & 1) != 0 ? 200 : 40;
      levels.insert(levels.end(), {v, v, v, 255});
    }
  }
  for (uint8_t v : {40, 200, 200, 40}) levels.insert(levels.end(), {v, v, v, 255});
  levels.insert(levels.end(), {120, 120, 120, 255});
  EXPECT_FALSE(mips_differ(levels.data(), 4, 4, 3));
  EXPECT_FALSE(mips_differ(levels.data(), 4, 4, 1));

  // A level 1 of a solid different colour.
  std::vector<uint8_t> solid(levels.begin(), levels.begin() + 64);
  for (int i = 0; i < 4; ++i) solid.insert(solid.end(), {255, 0, 0, 255});
  EXPECT_TRUE(mips_differ(solid.data(), 4, 4, 2));

  // Through the decoder: an RGBA8 texture whose stored level 1 is not its reduction.
  std::vector<uint8_t> image(8 * 8 * 4, 0);
  for (size_t i = 3; i < image.size(); i += 4) image[i] = 255;
  std::vector<uint8_t> gx = fixtures::encode_gx_texels(kGxRGBA8, 8, 8, image);
  std::vector<uint8_t> level1(4 * 4 * 4, 255);
  const std::vector<uint8_t> gx1 = fixtures::encode_gx_texels(kGxRGBA8, 4, 4, level1);
  gx.insert(gx.end(), gx1.begin(), gx1.end());
  EXPECT_TRUE(convert_texture(kGxRGBA8, 8, 8, 2, gx).mipsDiffer);
}

}  // namespace

namespace {

// Messages name the format the way the game's data does, never by a bare number.
TEST(TextureConvert, MessagesNameTheFormat) {
  EXPECT_EQ(texture_format_label(0), "I4");
  EXPECT_EQ(texture_format_label(5), "RGB5A3");
  EXPECT_EQ(texture_format_label(10), "PAL14X2");
  EXPECT_EQ(texture_format_label(78), "BC1_PC");
  EXPECT_EQ(texture_format_label(40), "unknown (0x28)");  // a copy format, not a texture format
  EXPECT_EQ(texture_format_label(7), "unknown (0x7)");
  EXPECT_EQ(tlut_format_label(2), "RGB5A3");
  EXPECT_EQ(tlut_format_label(3), "unknown (0x3)");

  testing::internal::CaptureStderr();
  convert_texture(kGxRGB5A3, 8, 8, 1, std::vector<uint8_t>(16, 0));
  convert_tlut(kGxIA8, 4, std::vector<uint8_t>(2, 0));
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_NE(warnings.find("convert_texture: RGB5A3 texture 8x8 with 1 levels needs 128 bytes, but 16 were given"),
            std::string::npos)
      << warnings;
  EXPECT_NE(warnings.find("convert_tlut: palette of IA8 entries 4x1 with 1 levels needs 8 bytes, but 2 were given"),
            std::string::npos)
      << warnings;

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(convert_texture(40, 4, 4, 1, {}), "convert_texture: texture format unknown \\(0x28\\) has no conversion");
  EXPECT_DEATH(tlut_texture_format(3), "tlut_texture_format: palette format unknown \\(0x3\\) has no conversion");
  EXPECT_DEATH(convert_tlut(kGxI8, 4, {}), "convert_tlut: palette entries of texture format I8 have no conversion");
}

}  // namespace
