// Replacement textures on the software Vulkan device: labels of a texture and its view, raw GX data
// through the GX conversion, a texture above the device's limit, and a replacement drawn in place
// of the game's texture through the GX path once its load is uploaded.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <webgpu/webgpu.h>
#include <xxhash.h>

#include "nimbus/gfx/wgpu_helpers.h"
#include "nimbus/gpu.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx_gpu/texture_cache.h"
#include "nimbus/texture_replacement/gpu_cache.h"
#include "nimbus/texture_replacement/lookup.h"
#include "nimbus/texture_replacement/registry.h"
#include "nimbus/texture_replacement/upload.h"
#include "nimbus/texture_replacement/wiring.h"
#include "nimbus/texture_replacement/workers.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/nimbus/texture_replacement/texture_test_support.h"
#include "tools/fixtures/texture_pack/texture_pack.h"

namespace {

using texture_replacement_test::kHangGuardMs;

namespace tr = nimbus::texture_replacement;
namespace tp = fixtures::texture_pack;
using gxgpu::describe_textured;
using gxgpu::Image;


class ReplacementGpuTest : public gxgpu::GxGpuTest {
 protected:
  void SetUp() override {
    GxGpuTest::SetUp();
    tr::install_texture_replacement();
    tr::shutdown();
  }
  void TearDown() override {
    tr::shutdown();
    GxGpuTest::TearDown();
  }
};

// The first validation error of `bad` on the device.
template <typename F>
std::string validation_error(F bad) {
  wgpuDevicePushErrorScope(nimbus::gpu::device(), WGPUErrorFilter_Validation);
  bad();
  nimbus::gfx::ErrorScopeResult result;
  nimbus::gfx::pop_error_scope(result);
  return result.failed ? result.message : "(no error)";
}

nimbus::gfx::TextureImage rgba_image(uint32_t width, uint32_t height, const uint8_t rgba[4]) {
  nimbus::gfx::TextureImage image;
  image.format = WGPUTextureFormat_RGBA8Unorm;
  image.width = width;
  image.height = height;
  image.mipCount = 1;
  for (uint32_t i = 0; i < width * height; ++i) image.data.append(rgba, 4);
  return image;
}

TEST_F(ReplacementGpuTest, TextureAndViewAreLabelledByTheRegistrationId) {
  const uint8_t blue[4] = {0, 0, 255, 255};
  tr::LoadRequest request;
  request.registrationId = 42;
  const nimbus::gfx::TextureRefPtr t = tr::create_gpu_texture(request, rgba_image(2, 2, blue));
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->texture);
  ASSERT_TRUE(t->sampleView);
  EXPECT_TRUE(t->isReplacement);
  EXPECT_FALSE(t->attachmentView);
  // A view of a level the texture lacks names the texture.
  const std::string textureError = validation_error([&] {
    WGPUTextureViewDescriptor d{};
    d.format = WGPUTextureFormat_RGBA8Unorm;
    d.dimension = WGPUTextureViewDimension_2D;
    d.baseMipLevel = 3;
    d.mipLevelCount = 1;
    d.arrayLayerCount = 1;
    d.aspect = WGPUTextureAspect_All;
    WGPUTextureView v = wgpuTextureCreateView(t->texture.get(), &d);
    if (v != nullptr) wgpuTextureViewRelease(v);
  });
  EXPECT_NE(textureError.find("\"TextureReplacement 42\""), std::string::npos) << textureError;
  // The view bound where an array view is expected names the view.
  const std::string viewError = validation_error([&] {
    WGPUBindGroupLayoutEntry entry{};
    entry.binding = 0;
    entry.visibility = WGPUShaderStage_Fragment;
    entry.texture.sampleType = WGPUTextureSampleType_Float;
    entry.texture.viewDimension = WGPUTextureViewDimension_2DArray;
    WGPUBindGroupLayoutDescriptor layoutDescriptor{};
    layoutDescriptor.entryCount = 1;
    layoutDescriptor.entries = &entry;
    WGPUBindGroupLayout layout = wgpuDeviceCreateBindGroupLayout(nimbus::gpu::device(), &layoutDescriptor);
    WGPUBindGroupEntry binding{};
    binding.binding = 0;
    binding.textureView = t->sampleView.get();
    WGPUBindGroupDescriptor groupDescriptor{};
    groupDescriptor.layout = layout;
    groupDescriptor.entryCount = 1;
    groupDescriptor.entries = &binding;
    WGPUBindGroup group = wgpuDeviceCreateBindGroup(nimbus::gpu::device(), &groupDescriptor);
    if (group != nullptr) wgpuBindGroupRelease(group);
    wgpuBindGroupLayoutRelease(layout);
  });
  EXPECT_NE(viewError.find("\"TextureReplacement 42 view\""), std::string::npos) << viewError;
}

TEST_F(ReplacementGpuTest, RawGxDataGoesThroughTheGxConversion) {
  std::vector<uint8_t> c8(8 * 4 * 2, 3);  // two 8 x 4 tiles of index 3
  GXTextureObject texture{};
  texture.imageData = c8.data();
  texture.format = 0xFFFFFFFF;
  texture.image0 = 7 | 7 << 10 | GX_TF_PAL8 << 20;
  const tr::RegistrationHandle h =
      tr::register_memory(tr::ReplacementKey{tr::static_texture_id(texture)},
                          tr::RawImage{c8.data(), c8.size(), 8, 8, 1, GX_TF_PAL8, ""}, 0);
  ASSERT_NE(h.id, 0u);
  const tr::LookupResult r = tr::find_for_static_texture(texture);
  ASSERT_TRUE(r.has_value());
  ASSERT_NE(r->texture, nullptr);
  EXPECT_EQ(r->texture->format, uint32_t{WGPUTextureFormat_R16Sint}) << "indices, for the palette at sampling";
  EXPECT_TRUE(r->texture->isReplacement);
  const std::string error = validation_error([&] {
    WGPUTextureViewDescriptor d{};
    d.format = WGPUTextureFormat_R16Sint;
    d.dimension = WGPUTextureViewDimension_2D;
    d.baseMipLevel = 5;
    d.mipLevelCount = 1;
    d.arrayLayerCount = 1;
    WGPUTextureView v = wgpuTextureCreateView(r->texture->texture.get(), &d);
    if (v != nullptr) wgpuTextureViewRelease(v);
  });
  EXPECT_NE(error.find(fmt::format("\"TextureReplacement {}\"", h.id)), std::string::npos) << error;

  // BC1 host data of a size that is no whole number of blocks: refused where the device samples
  // BC1 itself; decoded to RGBA8 where it does not.
  std::vector<uint8_t> bc1(8 * 8, 0);
  const tr::RawImage raw{bc1.data(), bc1.size(), 6, 8, 1, 78, "bc1 raw"};
  tr::Registration registration;
  registration.id = 99;
  registration.rawData = raw.data;
  registration.rawSize = raw.size;
  registration.width = 6;
  registration.height = 8;
  registration.format = 78;
  registration.label = "bc1 raw";
  const nimbus::gfx::TextureRefPtr bc = tr::upload_raw(registration);
  if (nimbus::gpu::has_bc_compression()) {
    EXPECT_EQ(bc, nullptr);
  } else {
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(bc->format, uint32_t{WGPUTextureFormat_RGBA8Unorm});
  }
}

TEST_F(ReplacementGpuTest, ImageAboveTheDeviceLimitIsAFailedLoadWithoutADeviceError) {
  WGPULimits limits{};
  ASSERT_EQ(wgpuDeviceGetLimits(nimbus::gpu::device(), &limits), WGPUStatus_Success);
  const uint32_t width = limits.maxTextureDimension2D + 4;
  const uint8_t grey[4] = {90, 90, 90, 255};
  tr::LoadRequest request;
  request.registrationId = 7;
  const std::string error = validation_error([&] { EXPECT_EQ(tr::create_gpu_texture(request, rgba_image(width, 1, grey)), nullptr); });
  EXPECT_EQ(error, "(no error)");

  // Through the upload: a virtual file of that size loads, but makes no texture.
  struct File {
    std::vector<uint8_t> bytes;
    // Only the base file: no separate level files.
    static bool read(void* user, const char* name, std::vector<uint8_t>& out) {
      if (std::string_view(name).find("_mip") != std::string_view::npos) return false;
      out = static_cast<File*>(user)->bytes;
      return true;
    }
  } file;
  std::vector<uint8_t> texels(size_t{width} * 4 * 4, 90);
  file.bytes = tp::dds_bytes(tp::dds_header(tp::DdsKind::Rgba8, width, 4, 1), texels);
  const tr::RegistrationHandle h =
      tr::register_file(fmt::format("tex1_{}x4_00000000000000c1_6.dds", width), {&File::read, &file}, 0);
  ASSERT_NE(h.id, 0u);
  {
    tr::ReplacementState& s = tr::replacement_state();
    std::lock_guard lock(s.registryMutex);
    ASSERT_TRUE(tr::get_replacement(h.key).has_value());
  }
  ASSERT_TRUE(tr::wait_for_completions(h.id, 2, kHangGuardMs));
  const tr::UploadStats stats = tr::upload_completed();
  EXPECT_EQ(stats.uploaded, 0u);
  EXPECT_EQ(stats.bytes, 0u);
  tr::ReplacementState& s = tr::replacement_state();
  std::lock_guard lock(s.registryMutex);
  EXPECT_TRUE(s.failedIds.contains(h.id));
  EXPECT_EQ(tr::find_loaded(h.key), nullptr);
}

// ---- Drawn through the GX path ------------------------------------------------------------------

// The left half of the viewport (x 0 to 320), the texture stretched over it.
void textured_left_half(GXTextureObject& obj, void* data, uint32_t size) {
  GXSetupTexObj(&obj, data, static_cast<uint16_t>(size), static_cast<uint16_t>(size), GX_TF_RGBA8, 0, 0, false);
  GXSetupTexObjLOD(&obj, 0, 0, 0.0f, 0.0f, 0.0f, false, false, 0);
  GXUploadTexObj(&obj, 0);
  GXBegin(GX_QUADS, 0, 4);
  const float corners[4][4] = {{0, 0, 0, 0}, {320, 0, 1, 0}, {320, 480, 1, 1}, {0, 480, 0, 1}};
  for (const auto& c : corners) {
    GXVtxPos3f32(c[0], c[1], -0.5f);
    GXVtxTex2f32(c[2], c[3]);
  }
  GXEnd();
}

// A GX RGBA8 texture of one colour: per 4 x 4 tile 16 A/R pairs, then 16 G/B pairs.
std::vector<uint8_t> gx_rgba8(uint32_t size, const uint8_t rgba[4]) {
  std::vector<uint8_t> out;
  for (uint32_t t = 0; t < (size / 4) * (size / 4); ++t) {
    for (int i = 0; i < 16; ++i) out.insert(out.end(), {rgba[3], rgba[0]});
    for (int i = 0; i < 16; ++i) out.insert(out.end(), {rgba[1], rgba[2]});
  }
  return out;
}

std::string rgba_text(const uint8_t p[4]) { return fmt::format("({}, {}, {}, {})", p[0], p[1], p[2], p[3]); }

// The game texture until its replacement's full load is uploaded at a frame end, the replacement
// from the next frame on; the right half stays the clear colour throughout.
TEST_F(ReplacementGpuTest, ReplacementIsDrawnFromTheFrameAfterItsUpload) {
  constexpr uint32_t kSize = 128;  // above the preview's 64: only a full load brings it
  const uint8_t red[4] = {255, 0, 0, 255};
  const uint8_t green[4] = {0, 255, 0, 255};
  std::vector<uint8_t> gx = gx_rgba8(kSize, red);
  const uint64_t hash = XXH64(gx.data(), gx.size(), 0);  // level 0 of an RGBA8 texture: all of it

  struct File {
    std::vector<uint8_t> bytes;
    // Only the base file: no separate level files.
    static bool read(void* user, const char* name, std::vector<uint8_t>& out) {
      if (std::string_view(name).find("_mip") != std::string_view::npos) return false;
      out = static_cast<File*>(user)->bytes;
      return true;
    }
  } file;
  std::vector<uint8_t> texels;
  for (uint32_t i = 0; i < kSize * kSize; ++i) texels.insert(texels.end(), green, green + 4);
  file.bytes = tp::dds_bytes(tp::dds_header(tp::DdsKind::Rgba8, kSize, kSize, 1), texels);
  const tr::RegistrationHandle h =
      tr::register_file(fmt::format("tex1_{}x{}_{:016x}_6.dds", kSize, kSize, hash), {&File::read, &file}, 0);
  ASSERT_NE(h.id, 0u);
  ASSERT_TRUE(tr::wait_for_completions(h.id, 1, kHangGuardMs));  // the preview, which finds no small level
  nimbus::gfx::texture_cache_end_frame();

  GXTextureObject obj;
  const auto draw = [&] {
    return draw_frame([&] {
      describe_textured();
      textured_left_half(obj, gx.data(), kSize);
    });
  };
  const Image before = draw();
  ASSERT_EQ(before.width, 640u);
  EXPECT_EQ(rgba_text(before.at(0, 0)), rgba_text(red)) << "the game's texture while the replacement loads";
  EXPECT_EQ(rgba_text(before.at(319, 479)), rgba_text(red));
  EXPECT_EQ(rgba_text(before.at(320, 0)), rgba_text(gxgpu::kClear));

  ASSERT_TRUE(tr::wait_for_completions(h.id, 1, kHangGuardMs));  // the full load
  nimbus::gfx::texture_cache_end_frame();
  EXPECT_EQ(nimbus::gfx::texture_cache_stats()[nimbus::gfx::kStatReplacementsCreated], 1u);

  const Image after = draw();
  for (const auto& [x, y] : {std::pair{0u, 0u}, {319u, 0u}, {0u, 479u}, {319u, 479u}, {160u, 240u}}) {
    EXPECT_EQ(rgba_text(after.at(x, y)), rgba_text(green)) << "at (" << x << ", " << y << ")";
  }
  for (const auto& [x, y] : {std::pair{320u, 0u}, {639u, 479u}}) {
    EXPECT_EQ(rgba_text(after.at(x, y)), rgba_text(gxgpu::kClear)) << "at (" << x << ", " << y << ")";
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
