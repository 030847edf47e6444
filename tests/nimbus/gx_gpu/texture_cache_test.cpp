// The GX texture cache, palette textures, binding slots and frame-buffer copy bookkeeping without a
// GPU: texture records carry their sizes and formats but no device objects.
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <xxhash.h>

#include "nimbus/config.h"
#include "nimbus/gx_gpu/gx_textures.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gx_gpu/texture_binding.h"
#include "nimbus/gx_gpu/texture_cache.h"
#include "nimbus/gx_gpu/texture_convert.h"
#include "nimbus/gx_gpu/efb_copy.h"
#include "nimbus/gx_gpu/tex_copy_conv.h"
#include "nimbus/gx/state.h"
#include "tools/fixtures/gx/gx_texels.h"

namespace {

using namespace nimbus::gfx;
namespace gx = nimbus::gx;

GXTextureObject texture_object(uint32_t id, const std::vector<uint8_t>& data, uint32_t width, uint32_t height,
                               uint32_t format) {
  GXTextureObject t = gx::empty_texture_binding();
  t.imageData = const_cast<uint8_t*>(data.data());
  t.width = width;
  t.height = height;
  t.format = format;
  t.id = id;
  t.dataGeneration = 1;
  t.mode0 = 0x10;
  return t;
}

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed);
  return v;
}

class TextureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nimbus::config().logLevel = 3;
    texture_replacement_hooks() = {};
    shutdown_texture_binding();
    gx::decoded_state() = gx::DecodedGXState{};
  }
  void TearDown() override {
    if (recording_state().currentPacket != nullptr) {
      finish();
      close_frame_packet();
    }
    texture_replacement_hooks() = {};
    shutdown_texture_binding();
  }
  const TextureCacheStats& stats() { return texture_cache_stats(); }
};

TEST_F(TextureCacheTest, IdTableThenContentCacheThenSharing) {
  const std::vector<uint8_t> data = pattern(32, 1);
  GXTextureObject a = texture_object(5, data, 4, 4, kGxRGB565);
  const TextureRefPtr first = get_static_texture(a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(stats()[kStatTexturesCreated], 1u);
  const uint64_t hashed = stats()[kStatBytesHashed];
  EXPECT_EQ(hashed, 32u);

  EXPECT_EQ(get_static_texture(a), first);
  EXPECT_EQ(stats()[kStatIdHits], 1u);
  EXPECT_EQ(stats()[kStatBytesHashed], hashed) << "an id hit hashes nothing";

  ++a.dataGeneration;  // the image set again, same bytes
  EXPECT_EQ(get_static_texture(a), first);
  EXPECT_EQ(stats()[kStatContentHits], 1u);
  EXPECT_EQ(stats()[kStatTexturesCreated], 1u);
  EXPECT_EQ(texture_id_table().at(5).dataGeneration, 2u);

  const std::vector<uint8_t> copy = data;  // identical data elsewhere, another object
  EXPECT_EQ(get_static_texture(texture_object(6, copy, 4, 4, kGxRGB565)), first);
  EXPECT_EQ(stats()[kStatTexturesCreated], 1u);
}

TEST_F(TextureCacheTest, BudgetEvictsTheLeastRecentlyUsed) {
  const std::vector<uint8_t> a = pattern(32, 1), b = pattern(32, 2);
  set_texture_cache_budget(64);  // one 4 x 4 RGBA8 texture
  get_static_texture(texture_object(1, a, 4, 4, kGxRGB565));
  get_static_texture(texture_object(2, b, 4, 4, kGxRGB565));
  EXPECT_EQ(content_cache_size(), 1u);
  EXPECT_EQ(stats()[kStatEvictions], 1u);
  EXPECT_EQ(stats()[kStatCacheBytes], 64u);

  // Too large for the budget: made and registered, never cached.
  const std::vector<uint8_t> big = pattern(64 * 64 * 2, 4);
  const TextureRefPtr t = get_static_texture(texture_object(3, big, 64, 64, kGxRGB565));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(content_cache_size(), 1u);
  EXPECT_TRUE(texture_id_table().contains(3));

  // Budgets smaller than any texture: nothing is cached, every texture is still made and found by id.
  for (const uint64_t budget : {uint64_t{0}, uint64_t{1}}) {
    set_texture_cache_budget(budget);
    EXPECT_EQ(content_cache_size(), 0u) << budget;
    EXPECT_EQ(stats()[kStatCacheBytes], 0u) << budget;
    const GXTextureObject o = texture_object(10 + static_cast<uint32_t>(budget), a, 4, 4, kGxRGB565);
    const TextureRefPtr made = get_static_texture(o);
    ASSERT_NE(made, nullptr) << budget;
    EXPECT_EQ(get_static_texture(o), made) << budget;
    EXPECT_EQ(content_cache_size(), 0u) << budget;
  }
}

// The memo that saves rehashing level 0 for replacement lookups is keyed by the hashed bytes and
// the size, format and level count that were hashed: the same bytes declared 8 x 4 and 4 x 8 give
// keys of their own sizes.
TEST_F(TextureCacheTest, RuntimeKeysFollowTheDeclaredSize) {
  static std::vector<RuntimeKey> seen;
  seen.clear();
  texture_replacement_hooks().has_replacements = [] { return true; };
  texture_replacement_hooks().find_for_palette_texture = [](const GXTextureObject&, const RuntimeKey& key) {
    seen.push_back(key);
    return std::optional<ReplacementLookup>{};
  };
  const std::vector<uint8_t> data = pattern(64, 9);
  get_static_texture(texture_object(1, data, 8, 4, kGxRGB565));
  get_static_texture(texture_object(2, data, 4, 8, kGxRGB565));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].width, 8u);
  EXPECT_EQ(seen[1].width, 4u);
  EXPECT_EQ(seen[1].height, 8u);
  EXPECT_EQ(runtime_key_memo_size(), 2u);

  // A C4 texture using indices 3 to 7 hashes palette entries 3..7 when the palette holds them.
  std::vector<uint16_t> indices(64, 3);
  indices[9] = 7;
  const std::vector<uint8_t> texels = fixtures::encode_gx_indices(kGxPal4, 8, 8, indices);
  const std::vector<uint8_t> palette = pattern(32, 5);
  gx::TlutBinding tlut{};
  tlut.data = const_cast<uint8_t*>(palette.data());
  tlut.entryCount = 16;
  const TextureKeys keys = compute_texture_keys(texture_object(3, texels, 8, 8, kGxPal4), &tlut, true);
  ASSERT_TRUE(keys.runtime.has_value());
  EXPECT_EQ(keys.runtime->tlutHash, XXH64(palette.data() + 6, 10, 0));
  tlut.entryCount = 7;
  EXPECT_EQ(compute_texture_keys(texture_object(3, texels, 8, 8, kGxPal4), &tlut, true).runtime->tlutHash, 0u);
}

TEST_F(TextureCacheTest, IdEntriesAgeOutAfter600Frames) {
  const std::vector<uint8_t> data = pattern(32, 1);
  get_static_texture(texture_object(1, data, 4, 4, kGxRGB565));
  for (int i = 0; i < 600; ++i) texture_cache_end_frame();
  EXPECT_TRUE(texture_id_table().contains(1)) << "600 frames unused: kept";
  texture_cache_end_frame();
  EXPECT_FALSE(texture_id_table().contains(1)) << "601 frames unused: gone";
  EXPECT_EQ(content_cache_size(), 1u) << "the content cache does not age";
}

TEST_F(TextureCacheTest, ResetRequestedOnAnotherThreadTakesEffectAtTheNextBind) {
  const std::vector<uint8_t> data = pattern(32, 1);
  get_static_texture(texture_object(1, data, 4, 4, kGxRGB565));
  const uint64_t generation = texture_binding_generation();
  std::thread([] { request_texture_cache_reset(); }).join();
  EXPECT_TRUE(texture_id_table().contains(1));
  EXPECT_EQ(texture_binding_generation(), generation + 1);
  EXPECT_FALSE(texture_id_table().contains(1));
  EXPECT_EQ(content_cache_size(), 1u);
}

TEST_F(TextureCacheTest, BindingSlots) {
  gx::DecodedGXState& s = gx::decoded_state();
  const std::vector<uint8_t> data = pattern(32, 1);
  s.textureMaps[0] = texture_object(1, data, 4, 4, kGxRGB565);
  s.textureMaps[1] = texture_object(2, data, 4, 4, kGxRGB565);
  s.textureMaps[2] = texture_object(3, data, 4, 4, kGxRGB565);
  bind_gx_textures(0b101);
  EXPECT_NE(bound_texture(0).texture, nullptr);
  EXPECT_EQ(bound_texture(1).texture, nullptr) << "map 1 is not sampled";
  EXPECT_NE(bound_texture(2).texture, nullptr);

  // The same object loaded again with new sampling words: the data is unchanged, the slot keeps
  // its texture and takes the new words, so the draw's sampler follows.
  s.textureMaps[0].mode0 = 0x15;  // repeat on s, linear magnification
  bind_gx_textures(0b1);
  EXPECT_EQ(bound_texture(0).binding.mode0, 0x15u);
  EXPECT_EQ(make_sampler_descriptor({bound_texture(0).texture.get(), bound_texture(0).binding.mode0, 0}).addressModeU,
            WGPUAddressMode_Repeat);

  // A frame-buffer copy into map 0's address replaces it at the next bind; invalidating the address
  // brings the texture from memory back.
  const uint64_t address = reinterpret_cast<uintptr_t>(data.data());
  auto copy = std::make_shared<TextureRef>();
  copy_texture_table()[address] = {copy, 1};
  note_tlut_change();
  bind_gx_textures(0b1);
  EXPECT_EQ(bound_texture(0).texture, copy);
  invalidate_texture_address(address);
  EXPECT_TRUE(copy_texture_table().empty());
  bind_gx_textures(0b1);
  EXPECT_NE(bound_texture(0).texture, copy);
  EXPECT_NE(bound_texture(0).texture, nullptr);

  // Released: the slot keeps its texture; a later resolution converts but does not register.
  release_texture_object(1);
  EXPECT_NE(bound_texture(0).texture, nullptr);
  EXPECT_FALSE(texture_id_table().contains(1));
  note_tlut_change();
  bind_gx_textures(0b1);
  EXPECT_NE(bound_texture(0).texture, nullptr);
  EXPECT_FALSE(texture_id_table().contains(1));
}

// Sampler descriptions of game sampling words that WebGPU would refuse as they stand.
TEST(SamplerDescription, LodRangeIsNeverInverted) {
  struct Case {
    uint32_t mode1;  // min LOD in bits 0-7, max LOD in bits 8-15, in sixteenths
    float min, max;
  } cases[] = {{0xA000, 0.0f, 10.0f}, {0x1010, 1.0f, 1.0f}, {0x1030, 1.0f, 1.0f}, {0x00A0, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    const WGPUSamplerDescriptor d = make_sampler_descriptor({nullptr, 0xD0, c.mode1});  // linear, mip linear
    EXPECT_EQ(d.lodMinClamp, c.min) << std::hex << c.mode1;
    EXPECT_EQ(d.lodMaxClamp, c.max) << std::hex << c.mode1;
  }
}

// Filters, mipmap filters, anisotropy (configured maximum 16), the user's options, LOD clamps and
// wraps from the sampling words.
TEST(SamplerDescription, FromTheSamplingWords) {
  auto plain = std::make_shared<TextureRef>();
  auto differing = std::make_shared<TextureRef>();
  differing->mipsDiffer = true;
  auto replacement = std::make_shared<TextureRef>();
  replacement->isReplacement = true;
  struct Case {
    const char* name;
    const TextureRef* texture;
    uint32_t mode0, mode1;
    uint16_t anisotropyOption;
    bool trilinear;
    WGPUFilterMode mag, min;
    WGPUMipmapFilterMode mip;
    float lodMin, lodMax;
    uint16_t anisotropy;
  };
  constexpr auto N = WGPUFilterMode_Nearest;
  constexpr auto L = WGPUFilterMode_Linear;
  constexpr auto none = WGPUMipmapFilterMode_Undefined;
  constexpr auto mipN = WGPUMipmapFilterMode_Nearest;
  constexpr auto mipL = WGPUMipmapFilterMode_Linear;
  const uint32_t mag = 0x10;
  const Case cases[] = {
      {"code 5: linear, nearest mip", plain.get(), mag | 5 << 5, 0x8010, 0, false, L, L, mipN, 1, 8, 1},
      {"code 2: nearest, linear mip", plain.get(), 2 << 5, 0x8010, 0, false, N, N, mipL, 1, 8, 1},
      {"codes 3 and 7 read as nearest without mips", plain.get(), 7 << 5, 0x8010, 0, false, N, N, none, 0, 0, 1},
      {"code 4: linear without mips", plain.get(), mag | 4 << 5, 0, 0, false, L, L, none, 0, 0, 1},
      {"anisotropy 1: half the configured maximum, all filters linear", plain.get(), 1 << 19 | 1 << 5, 0x8000, 0,
       false, L, L, mipL, 0, 8, 8},
      {"anisotropy 2: the configured maximum", plain.get(), 2 << 19 | 6 << 5, 0x8000, 0, false, L, L, mipL, 0, 8,
       16},
      {"anisotropy 3 reads as 1", plain.get(), 3u << 19 | 6 << 5, 0x8000, 0, false, N, L, mipL, 0, 8, 1},
      {"no anisotropy without mips", plain.get(), 2 << 19 | 4 << 5, 0, 0, false, N, L, none, 0, 0, 1},
      {"no anisotropy for levels that differ", differing.get(), 2 << 19 | 6 << 5, 0x8000, 0, false, N, L, mipL, 0,
       8, 1},
      {"the user's anisotropy over a linear minification", plain.get(), 6 << 5, 0x8000, 4, false, L, L, mipL, 0, 8,
       4},
      {"not over a nearest one", plain.get(), 2 << 5, 0x8000, 4, false, N, N, mipL, 0, 8, 1},
      {"an option of 32 is kept as 16", plain.get(), 6 << 5, 0x8000, 32, false, L, L, mipL, 0, 8, 16},
      {"trilinear", plain.get(), 1 << 5, 0x8000, 0, true, N, N, mipL, 0, 8, 1},
      {"trilinear leaves differing levels alone", differing.get(), 1 << 5, 0x8000, 0, true, N, N, mipN, 0, 8, 1},
      {"a replacement has every level, nearest at least", replacement.get(), 0, 0x8010, 0, false, N, N, mipN, 0,
       1000, 1},
      {"no texture yet", nullptr, 5 << 5, 0x8000, 0, false, N, L, mipN, 0, 8, 1},
  };
  for (const Case& c : cases) {
    set_texture_filter_options(c.anisotropyOption, c.trilinear);
    const WGPUSamplerDescriptor d = make_sampler_descriptor({c.texture, c.mode0, c.mode1});
    EXPECT_EQ(d.magFilter, c.mag) << c.name;
    EXPECT_EQ(d.minFilter, c.min) << c.name;
    EXPECT_EQ(d.mipmapFilter, c.mip) << c.name;
    EXPECT_EQ(d.lodMinClamp, c.lodMin) << c.name;
    EXPECT_EQ(d.lodMaxClamp, c.lodMax) << c.name;
    EXPECT_EQ(d.maxAnisotropy, c.anisotropy) << c.name;
    EXPECT_EQ(d.compare, WGPUCompareFunction_Undefined) << c.name;
    EXPECT_EQ(d.addressModeW, WGPUAddressMode_Repeat) << c.name;
  }
  set_texture_filter_options(0, false);
  const WGPUSamplerDescriptor wraps = make_sampler_descriptor({nullptr, 1 | 2 << 2, 0});
  EXPECT_EQ(wraps.addressModeU, WGPUAddressMode_Repeat);
  EXPECT_EQ(wraps.addressModeV, WGPUAddressMode_MirrorRepeat);
  EXPECT_EQ(make_sampler_descriptor({nullptr, 0, 0}).addressModeU, WGPUAddressMode_ClampToEdge);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(make_sampler_descriptor({nullptr, 3 << 2, 0}), "invalid wrap mode 3");
}

TEST_F(TextureCacheTest, PalettedMaps) {
  gx::DecodedGXState& s = gx::decoded_state();
  std::vector<uint16_t> indices(32, 1);
  indices[0] = 40;  // past the palette
  const std::vector<uint8_t> texels = fixtures::encode_gx_indices(kGxPal8, 8, 4, indices);
  const std::vector<uint8_t> palette = fixtures::encode_gx_palette({0x8000, 0xFFFF});
  s.tluts[3] = gx::TlutBinding{0, 0, 2, const_cast<uint8_t*>(palette.data()), kTlutRGB5A3, 9, 1, 0};
  s.textureMaps[0] = texture_object(1, texels, 8, 4, kGxPal8);
  s.textureMaps[0].tlutName = 3;
  bind_gx_textures(1);
  ASSERT_NE(bound_texture(0).texture, nullptr);
  EXPECT_EQ(bound_texture(0).texture->gxFormat, kGxRGBA8Pc);
  EXPECT_EQ(texture_id_table().at(1).tlutId, 9u);

  // The palette loaded again with the same bytes: the id path misses, the content cache hits.
  const TextureRefPtr before = bound_texture(0).texture;
  s.tluts[3].dataGeneration = 2;
  note_tlut_change();
  bind_gx_textures(1);
  EXPECT_EQ(bound_texture(0).texture, before);
  EXPECT_EQ(stats()[kStatContentHits], 1u);

  // TLUT name 20, or a name without palette data: nothing bound.
  s.textureMaps[0].tlutName = 20;
  s.textureMaps[0].id = 50;
  bind_gx_textures(1);
  EXPECT_EQ(bound_texture(0).texture, nullptr);
}

// A paletted map over a frame-buffer copy: the lookup runs on the GPU as a conversion recorded into
// the current pass, once per copy serial and palette generation. Outside a recorded frame nothing
// can be recorded, so the texture is not marked converted and the next bind in a frame converts it.
TEST_F(TextureCacheTest, DynamicPaletteConversions) {
  gx::DecodedGXState& s = gx::decoded_state();
  std::vector<uint8_t> image(64);
  const std::vector<uint8_t> palette = fixtures::encode_gx_palette(std::vector<uint16_t>(16, 0x8000));
  s.tluts[0] = gx::TlutBinding{0, 0, 16, const_cast<uint8_t*>(palette.data()), kTlutRGB5A3, 4, 1, 0};
  s.textureMaps[0] = texture_object(1, image, 16, 16, kGxPal4);
  auto copy = std::make_shared<TextureRef>();
  copy->width = 32;
  copy->height = 24;
  copy_texture_table()[reinterpret_cast<uintptr_t>(image.data())] = {copy, 1};

  bind_gx_textures(1);
  ASSERT_NE(bound_texture(0).texture, nullptr);
  EXPECT_EQ(bound_texture(0).texture->width, 32u) << "the copy's size, not the map's";
  EXPECT_EQ(tlut_table().at(4).dynamicTextures.begin()->second.copySerial, 0u) << "not converted outside a frame";

  shared_resources().limits.minUniformBufferOffsetAlignment = 256;
  detail::FramePacket packet;
  reset_recording_state();
  start_recording(&packet, 0);
  note_tlut_change();
  bind_gx_textures(1);
  note_tlut_change();
  bind_gx_textures(1);  // same copy serial and palette: no second conversion
  ASSERT_EQ(packet.passes.back().paletteConversions.size(), 1u);
  EXPECT_EQ(packet.passes.back().paletteConversions[0].kind, 2) << "4-bit indices";
  copy_texture_table()[reinterpret_cast<uintptr_t>(image.data())].serial = 2;
  note_tlut_change();
  bind_gx_textures(1);
  EXPECT_EQ(packet.passes.back().paletteConversions.size(), 2u);
  finish();
  close_frame_packet();
}

// A host BC1 texture that is no whole number of blocks gets a texture the device can make: RGBA8,
// decoded on the CPU; one of whole blocks keeps its blocks.
TEST_F(TextureCacheTest, HostBlockTexturesOfUnalignedSizeAreDecoded) {
  set_texture_device_features(false, true);
  const std::vector<uint8_t> blocks(gx_texture_data_size(kGxBC1Pc, 8, 8, 1), 0);
  const TextureRefPtr odd = new_static_texture_2d(6, 6, 1, kGxBC1Pc, blocks, false, "odd");
  const TextureRefPtr even = new_static_texture_2d(8, 8, 1, kGxBC1Pc, blocks, false, "even");
  set_texture_device_features(false, false);
  ASSERT_NE(odd, nullptr);
  ASSERT_NE(even, nullptr);
  EXPECT_EQ(odd->format, uint32_t{WGPUTextureFormat_RGBA8Unorm});
  EXPECT_EQ(even->format, uint32_t{WGPUTextureFormat_BC1RGBAUnorm});
}

// Every log of the copy conversion names a GX format.
TEST(CopyConversionDeathTest, RequestsWithoutAPipelineNameTheirFormat) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CopyRequest colour{};
  colour.copyFormat = 6;
  colour.sampleCount = 1;
  EXPECT_DEATH(tex_copy_conv::convert(nullptr, colour), "No copy conversion pipeline for format GX_TF_RGBA8");
  CopyRequest depth{};
  depth.copyFormat = 0x11;
  depth.sampleCount = 4;
  EXPECT_DEATH(tex_copy_conv::convert(nullptr, depth), "No multisampled depth copy pipeline for format GX_TF_Z8");
  depth.sampleCount = 1;
  depth.copyFormat = 9;
  EXPECT_DEATH(tex_copy_conv::convert(nullptr, depth), "No copy conversion pipeline for format GX_TF_PAL8");
  depth.copyFormat = 7;
  EXPECT_DEATH(tex_copy_conv::convert(nullptr, depth), "No copy conversion pipeline for format GXTexFmt\\(7\\)");
}

TEST(EfbCopyGeometry, ScalesToTheTarget) {
  struct {
    const char* name;
    uint32_t source[4];
    uint32_t width, height, format;
    uint32_t expectWidth, expectHeight;
  } cases[] = {
      {"same size doubles", {0, 0, 320, 240}, 320, 240, 6, 640, 480},
      {"half size", {0, 0, 640, 480}, 320, 240, 6, 640, 480},
      {"R8 keeps its size", {0, 0, 640, 480}, 320, 240, 40, 320, 240},
  };
  for (const auto& c : cases) {
    const gx::CopyGeometry g = gx::copy_geometry(c.source, c.width, c.height, c.format, {640, 480}, {1280, 960}, 0);
    EXPECT_EQ(g.width, c.expectWidth) << c.name;
    EXPECT_EQ(g.height, c.expectHeight) << c.name;
    EXPECT_EQ(g.rect[2], static_cast<int32_t>(c.source[2] * 2)) << c.name;
    EXPECT_FLOAT_EQ(g.verticalRatio, 2.0f) << c.name;
  }
  const gx::CopyGeometry off = gx::copy_geometry(cases[0].source, 320, 240, 6, {640, 480}, {1280, 960}, 2);
  EXPECT_EQ(off.width, 320u) << "scaling mode 2 copies as the game sees it";
}

// A copy between frames waits with the state it was made with; the next frame begins with it: its
// first pass loads the targets and ends in the copy, and the frame's clears follow.
TEST_F(TextureCacheTest, EfbCopyOutsideAFrameWaitsForTheNextFrame) {
  gx::DecodedGXState& s = gx::decoded_state();
  s.copy.source[2] = s.copy.width = 64;
  s.copy.source[3] = s.copy.height = 64;
  s.copy.format = 6;
  gx::execute_efb_copy(0x80001000, true);
  s.copy.format = 40;  // later state does not reach the waiting copy
  EXPECT_TRUE(copy_texture_table().empty());
  EXPECT_EQ(gx::held_efb_copy_count(), 1u);

  shared_resources().limits.minUniformBufferOffsetAlignment = 256;
  detail::FramePacket packet;
  reset_recording_state();
  start_recording(&packet, 0);
  packet.passes[0].colors[0].width = 640;
  packet.passes[0].colors[0].height = 528;
  packet.passes[0].colors[0].clearColor[1] = 0.5f;
  packet.passes[0].depthClearValue = 0.25f;
  gx::run_held_efb_copies();
  EXPECT_EQ(gx::held_efb_copy_count(), 0u);
  ASSERT_TRUE(copy_texture_table().contains(0x80001000));
  EXPECT_EQ(copy_texture_table().at(0x80001000).serial, 1u);
  ASSERT_EQ(packet.passes.size(), 2u);
  const detail::RenderPass& first = packet.passes[0];
  EXPECT_TRUE(first.sealed);
  EXPECT_EQ(first.copyFormat, 6u);
  EXPECT_FALSE(first.colors[0].clear) << "loads what the last frame left";
  EXPECT_FALSE(first.depthClear);
  const detail::RenderPass& next = packet.passes[1];
  EXPECT_TRUE(next.colors[0].clear) << "the frame's clear follows the copy";
  EXPECT_EQ(next.colors[0].clearColor[1], 0.5f);
  EXPECT_TRUE(next.depthClear);
  EXPECT_EQ(next.depthClearValue, 0.25f);
  for (const auto& c : next.commands) EXPECT_NE(c.type, detail::CommandType::Draw) << "no clear draw of the copy's own";
  gx::run_held_efb_copies();
  EXPECT_EQ(packet.passes.size(), 2u) << "each waiting copy runs once";
  finish();
  close_frame_packet();

  for (int i = 0; i < 70; ++i) gx::execute_efb_copy(0x80002000 + i, false);
  EXPECT_EQ(gx::held_efb_copy_count(), 64u) << "at most 64 wait";
  gx::drop_held_efb_copies();
  EXPECT_EQ(gx::held_efb_copy_count(), 0u);
}

}  // namespace
