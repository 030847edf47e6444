// The sun's 17-point visibility through the real depth peek on the software Vulkan device: an
// occluder drawn over a known share of the points, the depth read back after the frame, and the
// visible count worked out by hand from where the points fall.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Map/sky/Sky.h"
#include "Map/sky/Sun.h"
#include "Zcore/ZCOExpHeap.h"
#include "nimbus/gpu.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx_gpu/depth_peek.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace {

const auto* const kHeap = ::testing::AddGlobalTestEnvironment(new kvr_test::RootHeapEnvironment);

std::uint64_t gClock = 0;
// A second per reading, so the peek's rate limit never holds a request back.
std::uint64_t steppingClock() { return gClock += 1000000000ull; }

bool peekThroughGpu(std::uint16_t x, std::uint16_t y, std::uint32_t* z) { return gxgpu::peeked_z(x, y, *z); }

class SunGpuTest : public gxgpu::GxGpuTest {
protected:
  void SetUp() override {
    GxGpuTest::SetUp();
    nimbus::gfx::depth_peek::set_clock(&steppingClock);
  }
  void TearDown() override {
    nimbus::gfx::depth_peek::reset();
    nimbus::gfx::depth_peek::set_clock(nullptr);
    GxGpuTest::TearDown();
  }

  // A frame with an occluder over pixel columns [left, right) at half depth, then its depth peeked.
  void drawOccluder(float left, float right) {
    draw_frame([&] {
      if (right > left) {
        gxgpu::describe_position_color();
        gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
        GXSetDepthTest(true, 7, true);
        GXBegin(GX_QUADS, 0, 4);
        const float corners[4][2] = {{left, 0}, {right, 0}, {right, 480}, {left, 480}};
        for (const auto& c : corners) {
          GXVtxPos3f32(c[0], c[1], -0.5f);
          GXVtxClr4u8(255, 0, 0, 255);
        }
        GXEnd();
      }
      nimbus::gfx::depth_peek::request();
    });
  }
};

// The sun straight ahead (90° view, aspect 1) lands on pixel (320, 224); with Y scale 10 the rings
// have radius 0.14 and 0.07. Their columns, (sx + 1) × 319.5 rounded: the outer left point 275, the
// outer left diagonals 288, the inner left point 297, the inner left diagonals 304; the centre and
// the points straight above and below 320; the right-hand ones mirror them (335 to 365). An
// occluder over columns 0-309 hides the six left points: 11 of 17 see the sky. Over columns
// 310-639 it hides the other eleven: 6 remain.
TEST_F(SunGpuTest, VisibleShareThroughTheDepthPeek) {
  ASSERT_TRUE(nimbus::gpu::has_core_features()) << "the depth peek needs the core feature level";
  struct Case {
    float left, right;
    std::int32_t visible;
    const char* hidden;  // 1 for each hidden point, point 0 first (1 straight above, 2-4 the left side)
  };
  const Case cases[] = {
      {0, 0, 17, "00000000000000000"},
      {0, 310, 11, "00111000001110000"},
      {310, 640, 6, "11000111110001111"},
      {0, 640, 0, "11111111111111111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + ".." + std::to_string(c.right));
    TSunModel sun("sun", false);
    sun.mPosition = {0, 0, -1000};
    sun.mScale = {10, 10, 10};
    TSkyEnv env;
    env.hasCamera = true;
    Vec eye{0, 0, 0}, up{0, 1, 0}, target{0, 0, -1};
    MTXMakeViewMatrix(env.view, &eye, &up, &target);
    MTXMakePerspectiveProjection(env.projection, 90.0f, 1.0f, 1.0f, 1000000.0f);
    sun.movement(env);
    ASSERT_EQ(sun.mPixels[0][0], 320);
    ASSERT_EQ(sun.mPixels[0][1], 224);
    ASSERT_EQ(sun.mPixels[3][0], 275);
    ASSERT_EQ(sun.mPixels[10][0], 304);
    drawOccluder(c.left, c.right);
    sun.sampleVisibility(false, &peekThroughGpu);
    std::string hidden;
    for (const std::uint8_t v : sun.mVisible) hidden += v != 0 ? '0' : '1';
    EXPECT_EQ(hidden, c.hidden);
    sun.movement(env);
    EXPECT_EQ(sun.mVisibleCount, c.visible);
    EXPECT_FLOAT_EQ(sun.mVisibleRatio, static_cast<float>(c.visible) / 17.0f);
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// The sky's backdrop seen from inside: front faces culled, the far side of the sphere (radius
// 100000 about the eye) fills the view in the backdrop colour (0, 18, 238).
TEST_F(SunGpuTest, SkyBackdropFillsTheViewFromInside) {
  TSky sky("sky");
  TSkyEnv env;
  Vec eye{300, 50, -20}, up{0, 1, 0}, target{310, 60, -500};
  MTXMakeViewMatrix(env.view, &eye, &up, &target);
  sky.calc(env);
  const gxgpu::Image image = draw_frame([&] {
    Mtx44 projection;
    MTXMakePerspectiveProjection(projection, 60.0f, 4.0f / 3.0f, 10.0f, 300000.0f);
    GXSetProjectionMatrix(projection, 0);
    sky.drawBackdrop(env.view);
  });
  ASSERT_EQ(image.width, 640u);
  for (const auto& [x, y] : {std::pair{320u, 240u}, {2u, 2u}, {637u, 400u}}) {
    EXPECT_EQ(image.pixel(x, y), "0,18,238,128") << x << "," << y;
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
