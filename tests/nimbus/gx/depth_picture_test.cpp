// GX depth on the software Vulkan device: quads drawn with depth test and update on hide what lies
// behind them in either drawing order, and pass snapshots read a drawn depth.
#include <cstring>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "nimbus/gfx/recording.h"
#include "nimbus/gpu.h"
#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_gpu_support.h"

namespace {

using gxgpu::Image;

class DepthPictureTest : public gxgpu::GxGpuTest {};

constexpr uint8_t kRed[4] = {255, 0, 0, 255};
constexpr uint8_t kGreen[4] = {0, 255, 0, 255};

// A quad over columns x0..x1 of the 640 x 480 viewport at GX depth z (0 near .. 1 far).
void band(float x0, float x1, float z, const uint8_t rgba[4]) {
  GXBegin(GX_QUADS, 0, 4);
  for (const auto& c : {std::pair{x0, 0.0f}, {x1, 0.0f}, {x1, 480.0f}, {x0, 480.0f}}) {
    GXVtxPos3f32(c.first, c.second, -z);
    GXVtxClr4u8(rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  GXEnd();
}

// A green band (left half) in front of a red quad over the whole viewport, the nearer drawn first
// or second: with depth test and update on, the band shows in both orders.
TEST_F(DepthPictureTest, NearerQuadHidesTheFartherInEitherOrder) {
  struct Case {
    const char* name;
    uint32_t func;  // GX compare: 1 less, 3 less or equal
    bool nearFirst;
  } cases[] = {
      {"less, far drawn first", 1, false},
      {"less, near drawn first", 1, true},
      {"less or equal, far drawn first", 3, false},
      {"less or equal, near drawn first", 3, true},
  };
  for (const Case& c : cases) {
    const Image image = draw_frame([&] {
      gxgpu::describe_position_color();
      gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
      GXSetDepthTest(true, c.func, true);
      if (c.nearFirst) band(0, 320, 0.25f, kGreen);
      band(0, 640, 0.75f, kRed);
      if (!c.nearFirst) band(0, 320, 0.25f, kGreen);
    });
    ASSERT_EQ(image.width, 640u);
    for (const auto& [x, y, expected] : {std::tuple{0u, 0u, "0,255,0,255"}, {319u, 479u, "0,255,0,255"},
                                         {320u, 0u, "255,0,0,255"}, {639u, 479u, "255,0,0,255"}}) {
      EXPECT_EQ(image.pixel(x, y), expected) << c.name << " at (" << x << ", " << y << ")";
    }
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// A pass resolved with a depth snapshot after a band drawn with depth update: the snapshot holds
// the band's host depth (1 - GX depth) up to its edge and the cleared depth past it.
TEST_F(DepthPictureTest, DepthSnapshotHoldsTheDrawnDepth) {
  if (!nimbus::gpu::has_core_features()) GTEST_SKIP() << "depth snapshots need the core feature level";
  nimbus::gfx::ResolvedPass resolved;
  bool ok = false;
  draw_frame([&] {
    gxgpu::describe_position_color();
    gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
    GXSetDepthTest(true, 3, true);
    band(0, 320, 0.25f, kGreen);
    ok = nimbus::gfx::resolve_pass({.depth = true}, resolved);
  });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(resolved.depthTexture);
  const std::vector<uint8_t> depth = gxgpu::read_texture(resolved.depthTexture.get(), resolved.width, resolved.height);
  ASSERT_FALSE(depth.empty());
  const auto at = [&](uint32_t x, uint32_t y) {
    float d;
    std::memcpy(&d, &depth[(size_t{y} * resolved.width + x) * 4], 4);
    return d;
  };
  for (const auto& [x, y, expected] : {std::tuple{0u, 0u, 0.75f}, {319u, 479u, 0.75f}, {320u, 0u, 0.0f},
                                       {0u, 480u, 0.0f}}) {
    EXPECT_NEAR(at(x, y), expected, 1e-6f) << "at (" << x << ", " << y << ")";
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
