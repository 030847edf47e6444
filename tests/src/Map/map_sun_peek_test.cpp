// The sun's visibility as the running game measures it: the scene drawn on lavapipe, the depth-ready
// token raised by the draw-state object, routed by the draw-sync manager to the sun manager, and
// the depth read through the PC layer's peek that the program hands to the game. Each peek is
// answered by the readback of its counterpart in the frame before.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Map/sky/Sky.h"
#include "Map/sky/Sun.h"
#include "StandIn/StandIns.h"
#include "System/DrawStateObj.h"
#include "System/FrameMeter.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gfx/core.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gpu.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "nimbus/services.h"
#include "nimbus/vi.h"
#include "port/efb_readback.h"
#include "tests/nimbus/gpu_readback.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "port/gfx_hooks.h"

namespace {

class SunPeekTest : public gxgpu::GxGpuTest {
protected:
  void SetUp() override {
    GxGpuTest::SetUp();
    // A readback another test left in flight would land after the reset and answer our first frame.
    settleReadbacks();
    port::efb::reset_for_tests();
    TDrawSyncManager* sync = TDrawSyncManager::create(5, 40, 15);
    ASSERT_NE(sync, nullptr);
    sync->mFlags |= TDrawSyncManager::kNoPosting | TDrawSyncManager::kNoRequests;
    sync->setHandler(1, TSunMgr::kToken, TSunMgr::kToken, &mSunMgr);
    mPreviousCallback = port::set_draw_sync_callback(&TDrawSyncManager::tokenCallback);
    installSunDepthPeek(&port::efb::peek_z);  // as the program's entry does
    mSunMgr.mHasSunModel = 1;
    mSun.mPosition = {0, 0, -1000};
    mSun.mScale = {10, 10, 10};
    mEnv.hasCamera = true;
    Vec eye{0, 0, 0}, up{0, 1, 0}, target{0, 0, -1};
    MTXMakeViewMatrix(mEnv.view, &eye, &up, &target);
    MTXMakePerspectiveProjection(mEnv.projection, 90.0f, 1.0f, 1.0f, 1000000.0f);
    mSun.movement(mEnv);
  }
  void TearDown() override {
    installSunDepthPeek(nullptr);
    settleReadbacks();
    port::set_draw_sync_callback(mPreviousCallback);
    if (TDrawSyncManager* sync = TDrawSyncManager::instance()) sync->setHandler(1, 0, 0, nullptr);
    port::efb::reset_for_tests();
    GxGpuTest::TearDown();
  }

  // One frame: an occluder over pixel columns [left, right) at half depth, then the draw pass of
  // the depth-ready marker; the sun's movement pass follows, as in the next frame's movement.
  void frame(float left, float right) {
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
      TGfxContext context{};
      mMarker.perform(kZSGPassDraw, context);
    });
    mSun.movement(mEnv);
  }
  // Runs the device until the readbacks already started have landed.
  static void settleReadbacks() { port::efb::drain_for_tests(4000); }
  // What the frame loop's later frames would see: the readbacks of the frame just drawn are back.
  static void readbackArrives() {
    settleReadbacks();
    ASSERT_EQ(port::efb::in_flight(), 0u) << "the frame's depth never came back";
  }

  TSunMgr mSunMgr{"sun manager"};
  TSunModel mSun{"sun", false};
  ZBufferCatch mMarker;
  TSkyEnv mEnv;
  port::DrawSyncCallback mPreviousCallback = nullptr;
};

// The sun straight ahead lands on pixel (320, 224) with rings of radius 0.14 and 0.07 (Y scale 10):
// the six left-hand points fall in columns 275-304, the three on the vertical line in 320, the
// right-hand ones in 335-365. An occluder over columns 0-309 hides the six left points (11 of 17
// see the sky); over 310-639 it hides the other eleven (6 remain).
TEST_F(SunPeekTest, TheDepthReadyTokenSamplesTheDepthOfTheFrameBefore) {
  ASSERT_TRUE(nimbus::gpu::has_core_features()) << "the depth peek needs the core feature level";
  ASSERT_EQ(mSun.mPixels[0][0], 320);
  ASSERT_EQ(mSun.mPixels[0][1], 224);
  // Nothing has come back yet: every point reads depth 0 and counts as hidden.
  frame(0, 310);
  EXPECT_EQ(mSun.mVisibleCount, 0);
  readbackArrives();
  struct Step {
    float left, right;
    std::int32_t visibleAfter;  // measured on the frame before
    const char* hidden;         // 1 for each hidden point, point 0 first
  };
  const Step steps[] = {
      {310, 640, 11, "00111000001110000"},  // sees the first frame's occluder
      {0, 0, 6, "11000111110001111"},
      {0, 640, 17, "00000000000000000"},
      {0, 0, 0, "11111111111111111"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.left) + ".." + std::to_string(s.right));
    frame(s.left, s.right);
    std::string hidden;
    for (const std::uint8_t v : mSun.mVisible) hidden += v != 0 ? '0' : '1';
    EXPECT_EQ(hidden, s.hidden);
    EXPECT_EQ(mSun.mVisibleCount, s.visibleAfter);
    EXPECT_FLOAT_EQ(mSun.mVisibleRatio, static_cast<float>(s.visibleAfter) / 17.0f);
    readbackArrives();
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// While the hero stands on shaded ground no point is sampled, whatever the depth says.
TEST_F(SunPeekTest, ShadedGroundHidesEveryPoint) {
  ASSERT_TRUE(nimbus::gpu::has_core_features());
  frame(0, 0);
  readbackArrives();
  mEnv.heroOnGroundKind261To265 = true;
  mSun.movement(mEnv);
  frame(0, 0);
  EXPECT_EQ(mSun.mVisibleCount, 0);
}

}  // namespace
