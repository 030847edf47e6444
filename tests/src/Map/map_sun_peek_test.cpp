// The sun's visibility as the running game measures it: the scene drawn on lavapipe, the depth-ready
// token raised by the draw-state object, routed by the draw-sync manager to the sun manager, and
// the depth read through the PC layer's peek that the program hands to the game. The peek answers
// from the newest readback, so a frame sees the depth of an earlier one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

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
#include "nimbus/gx_gpu/depth_peek.h"
#include "nimbus/services.h"
#include "nimbus/vi.h"
#include "port/efb_readback.h"
#include "tests/nimbus/gpu_readback.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "port/gfx_hooks.h"

namespace {

std::uint64_t gPeekClock = 0;
// A second per reading, so the peek's rate limit never holds a request back.
std::uint64_t steppingPeekClock() { return gPeekClock += 1000000000ull; }

class SunPeekTest : public gxgpu::GxGpuTest {
protected:
  void SetUp() override {
    GxGpuTest::SetUp();
    // A readback another test left in flight would land after the reset and answer our first frame.
    settleReadbacks();
    nimbus::gfx::depth_peek::reset();
    nimbus::gfx::depth_peek::set_clock(&steppingPeekClock);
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
    nimbus::gfx::depth_peek::reset();
    nimbus::gfx::depth_peek::set_clock(nullptr);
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
  static void settleReadbacks() {
    for (int round = 0; round < 3; ++round) waitForQueue();
  }
  static void waitForQueue() {
    nimbus::gfx::depth_peek::start_readbacks();
    WGPUQueueWorkDoneCallbackInfo done{};
    done.mode = WGPUCallbackMode_WaitAnyOnly;
    done.callback = [](WGPUQueueWorkDoneStatus, WGPUStringView, void*, void*) {};
    WGPUFutureWaitInfo wait{};
    wait.future = wgpuQueueOnSubmittedWorkDone(nimbus::gpu::queue(), done);
    wgpuInstanceWaitAny(nimbus::gpu::instance(), 1, &wait, UINT64_MAX);
    wgpuInstanceProcessEvents(nimbus::gpu::instance());
  }
  // What the frame loop does after present: the readbacks mapped; here waited for until the image
  // of the frame just drawn (occluder over [left, right)) is the one the peek answers from.
  static void readbackArrives(float left, float right) {
    const auto covered = [&](float x) { return x >= left && x < right; };
    for (int round = 0; round < 200; ++round) {
      waitForQueue();
      std::uint32_t a = 0, b = 0;
      if (nimbus::gfx::depth_peek::read_z(100, 224, a) && nimbus::gfx::depth_peek::read_z(500, 224, b) &&
          (a != 0xFFFFFF) == covered(100) && (b != 0xFFFFFF) == covered(500)) {
        return;
      }
    }
    FAIL() << "the frame's depth never came back";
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
  // Nothing has come back yet: every point counts as hidden, and the peek asked for a readback.
  frame(0, 310);
  EXPECT_EQ(mSun.mVisibleCount, 0);
  readbackArrives(0, 310);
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
    readbackArrives(s.left, s.right);
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// While the hero stands on shaded ground no point is sampled, whatever the depth says.
TEST_F(SunPeekTest, ShadedGroundHidesEveryPoint) {
  ASSERT_TRUE(nimbus::gpu::has_core_features());
  frame(0, 0);
  readbackArrives(0, 0);
  mEnv.heroOnGroundKind261To265 = true;
  mSun.movement(mEnv);
  frame(0, 0);
  EXPECT_EQ(mSun.mVisibleCount, 0);
}

// Copies queued ahead of a frame keep the GPU busy, so the frame's readback cannot be mapped when
// the frame loop asks for it; the frame (the depth-ready marker over nothing) is submitted without
// waiting for the GPU. True when the readback is still mapping afterwards.
bool frameWithItsReadbackInFlight(ZBufferCatch& marker) {
  using namespace nimbus;
  constexpr std::uint64_t kBytes = 64ull << 20;
  WGPUBufferDescriptor d{};
  d.size = kBytes;
  d.usage = WGPUBufferUsage_CopySrc;
  WGPUBuffer from = wgpuDeviceCreateBuffer(gpu::device(), &d);
  d.usage = WGPUBufferUsage_CopyDst;
  WGPUBuffer to = wgpuDeviceCreateBuffer(gpu::device(), &d);
  WGPUCommandEncoder busy = wgpuDeviceCreateCommandEncoder(gpu::device(), nullptr);
  for (int i = 0; i < 24; ++i) wgpuCommandEncoderCopyBufferToBuffer(busy, from, 0, to, 0, kBytes);
  WGPUCommandBuffer work = wgpuCommandEncoderFinish(busy, nullptr);
  wgpuQueueSubmit(gpu::queue(), 1, &work);
  wgpuCommandBufferRelease(work);
  wgpuCommandEncoderRelease(busy);
  wgpuBufferRelease(from);
  wgpuBufferRelease(to);

  if (!gfx::begin_frame()) return false;
  call_hook(services().fifo_begin_frame);
  TGfxContext context{};
  marker.perform(kZSGPassDraw, context);
  GXFlushAndWait();
  gx::fifo::end_streaming();
  gfx::finish();
  gfx::end_frame(&test::submit_frame);
  gfx::wait_for_render_worker();
  gfx::depth_peek::start_readbacks();
  std::uint32_t z = 0;
  return !gfx::depth_peek::read_z(320, 224, z);
}

// The device going away (the program leaving, the renderer restarted) while the last frame's
// readback is still being mapped: the graphics layer lets go of the peek's buffers, which ends the
// mapping there and then. The teardown must return, and a new start must peek again.
TEST_F(SunPeekTest, ShutdownWithAReadbackInFlightReturnsAndTheNextStartPeeksAgain) {
  ASSERT_TRUE(nimbus::gpu::has_core_features());
  ASSERT_TRUE(frameWithItsReadbackInFlight(mMarker)) << "the readback came back at once: nothing was in flight";
  auto done = std::async(std::launch::async, [] { nimbus::gfx::depth_peek::shutdown(); });
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "the depth peek's shutdown never returned\n");
    std::abort();
  }
  nimbus::gfx::depth_peek::initialize();
  frame(0, 0);
  readbackArrives(0, 0);
  std::uint32_t far = 0;
  EXPECT_TRUE(port::efb::peek_z(320, 224, &far));
  EXPECT_EQ(far, 0xFFFFFFu);
}

// A reset while a readback maps: what lands afterwards is not taken as an answer, and its buffer
// is not handed to the next frame while it is still mapping (which the device would refuse).
TEST_F(SunPeekTest, AReadbackLandingAfterAResetAnswersNothing) {
  ASSERT_TRUE(nimbus::gpu::has_core_features());
  ASSERT_TRUE(frameWithItsReadbackInFlight(mMarker)) << "the readback came back at once: nothing was in flight";
  nimbus::gfx::depth_peek::reset();
  settleReadbacks();
  std::uint32_t z = 0;
  EXPECT_FALSE(nimbus::gfx::depth_peek::read_z(320, 224, z)) << "an answer from before the reset";
  for (int i = 0; i < 3; ++i) {
    frame(0, 640);
    readbackArrives(0, 640);
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// The render mode's size changes between readbacks (a region's mode, a new mode record): the
// readbacks after it have the new size, and a pixel beyond it is no longer answered.
TEST_F(SunPeekTest, ReadbacksFollowTheRenderModeSize) {
  ASSERT_TRUE(nimbus::gpu::has_core_features());
  struct Restore {
    ~Restore() { nimbus::vi::configure(nullptr); }
  } restore;
  frame(0, 640);
  readbackArrives(0, 640);
  GXRenderModeRecord mode{};
  mode.fbWidth = 320;
  mode.efbHeight = 224;
  nimbus::vi::configure(&mode);
  for (int i = 0; i < 3; ++i) frame(0, 0);
  std::uint32_t z = 0;
  for (int round = 0; round < 200 && nimbus::gfx::depth_peek::read_z(500, 224, z); ++round) {
    waitForQueue();
    frame(0, 0);
  }
  EXPECT_FALSE(nimbus::gfx::depth_peek::read_z(500, 224, z)) << "x 500 lies beyond a 320-pixel frame";
  EXPECT_FALSE(nimbus::gfx::depth_peek::read_z(100, 224, z)) << "y 224 lies below a 224-line frame";
  ASSERT_TRUE(nimbus::gfx::depth_peek::read_z(100, 100, z));
  EXPECT_EQ(z, 0xFFFFFFu);
  nimbus::vi::configure(nullptr);
  for (int round = 0; round < 200 && !nimbus::gfx::depth_peek::read_z(500, 224, z); ++round) {
    waitForQueue();
    frame(0, 0);
  }
  ASSERT_TRUE(nimbus::gfx::depth_peek::read_z(500, 224, z)) << "back to 640 x 480";
  EXPECT_EQ(z, 0xFFFFFFu);
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
