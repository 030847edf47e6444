// Whole frames with four samples per pixel on lavapipe: the resolved scene keeps its colours on
// both sides of the triangle's edge and has blended pixels along it.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/gfx/core.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/texture.h"
#include "nimbus/gpu.h"
#include "nimbus/gx_gpu/tex_copy_conv.h"
#include "nimbus/services.h"
#include "tests/nimbus/gfx/frame_support.h"
#include "tests/nimbus/layer_device.h"

namespace {

using namespace nimbus::gfx;
using namespace nimbus::gfx::test;

std::vector<std::string>& g_lines = logged_problems();

void gx_clear(float color[4], uint32_t* depth) {
  const float clear[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  std::memcpy(color, clear, sizeof(clear));
  *depth = 0xFFFFFF;
}

class MsaaFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(nimbus::test::bring_up({.log = &capture_problems, .logLevel = 2, .msaa = 4}));
    nimbus::services().gx_copy_clear = &gx_clear;
    nimbus::services().tex_copy_conv_snapshot_color_sample0 = &tex_copy_conv::snapshot_colour_sample0;
    initialize();
  }
  void SetUp() override { g_lines.clear(); }
  static void TearDownTestSuite() {
    shutdown();
    tex_copy_conv::shutdown();
    nimbus::services().gx_copy_clear = nullptr;
    nimbus::services().tex_copy_conv_snapshot_color_sample0 = nullptr;
    nimbus::test::shut_down();
  }
};

TEST_F(MsaaFrameTest, ResolvedEdgeHasBlendedPixels) {
  ASSERT_EQ(nimbus::gpu::render_settings().sampleCount, 4u);
  TriangleDraw triangle;
  const uint64_t drawType = register_draw_type({"msaa triangle", &draw_triangle, &triangle});
  const nimbus::gpu::TextureHandle& resolved = nimbus::gpu::copy_source();
  ASSERT_EQ(resolved.texture, nimbus::gpu::scene_resolve().texture) << "frames are read from the resolve target";
  const uint32_t W = resolved.size.width;
  const uint32_t H = resolved.size.height;
  ASSERT_EQ(W, 640u);
  ASSERT_EQ(H, 528u);
  const bool bgra = resolved.format == WGPUTextureFormat_BGRA8Unorm;
  const uint32_t row = copy_row_pitch(W * 4);
  const Ref<WGPUBuffer> buffer = readback_buffer(uint64_t(row) * H);
  triangle_frame(drawType, [&](WGPUCommandEncoder encoder) {
    copy_to_buffer(encoder, nimbus::gpu::copy_source().texture, buffer.get(), W, H);
  });
  const std::vector<uint8_t> pixels = map_read(buffer.get(), uint64_t(row) * H);
  ASSERT_FALSE(pixels.empty());
  const std::string clear = "51,102,153,255";
  EXPECT_EQ(pixel(pixels, row, 320, 300, bgra), "0,255,0,255") << "inside";
  EXPECT_EQ(pixel(pixels, row, 100, 400, bgra), clear) << "outside";
  EXPECT_EQ(pixel(pixels, row, 230, 240, bgra), clear) << "just left of the edge";
  EXPECT_EQ(pixel(pixels, row, 250, 240, bgra), "0,255,0,255") << "just right of the edge";
  // A slanted edge crosses pixels part-way on most rows; four samples give each such pixel a mix.
  EXPECT_GT(blended_on_left_edge(pixels, row, bgra, clear), 100) << "single-sampled frames have none there";
  EXPECT_TRUE(g_lines.empty()) << g_lines.front();
}

// A colour snapshot asking for sample 0 of the multisampled pass takes that sample of every pixel:
// along the slanted edge each pixel is either the triangle's or the clear colour, where the resolve
// of the same pass blends them.
TEST_F(MsaaFrameTest, SampleZeroSnapshotTakesOneSampleNotTheirAverage) {
  TriangleDraw triangle;
  const uint64_t drawType = register_draw_type({"msaa snapshot triangle", &draw_triangle, &triangle});
  ResolvedPass resolved;
  bool ok = false;
  ASSERT_TRUE(begin_frame());
  const Range range = push_verts(kTriangle, sizeof(kTriangle), 8);
  push_custom_draw(drawType, &range.offset, 4);
  ok = resolve_pass({.color = true, .resolveMultisampled = true}, resolved);
  finish();
  end_frame([](WGPUCommandEncoder encoder, std::vector<std::function<void()>> callbacks) {
    nimbus::test::submit_frame(encoder, std::move(callbacks));
  });
  wait_for_render_worker();
  ASSERT_TRUE(ok);
  ASSERT_TRUE(resolved.colorTexture);
  ASSERT_EQ(resolved.width, 640u);
  const bool bgra = resolved.colorFormat == WGPUTextureFormat_BGRA8Unorm;
  const std::vector<uint8_t> pixels = read_texture(resolved.colorTexture.get(), resolved.width, resolved.height);
  ASSERT_FALSE(pixels.empty());
  const uint32_t row = resolved.width * 4;
  const std::string clear = "51,102,153,255";
  EXPECT_EQ(pixel(pixels, row, 320, 300, bgra), "0,255,0,255") << "inside";
  EXPECT_EQ(pixel(pixels, row, 100, 400, bgra), clear) << "outside";
  EXPECT_EQ(blended_on_left_edge(pixels, row, bgra, clear), 0);
  EXPECT_TRUE(g_lines.empty()) << g_lines.front();
}

}  // namespace
