// The screen texture and the after effect: loading from a scene, the trigger's run-down, and the
// fan drawn over a synthetic scene on the software Vulkan device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "Strategic/screenfx/ScreenFX.h"
#include "System/SceneNames.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/src/Strategic/screenfx/screenfx_scene.h"

namespace {

using gxgpu::Image;
using kvr::fixtures::SceneBlock;

KVR_TEST_ROOT_HEAP();

// One unit per pixel from the top-left; z from -2 to 0 lies inside the depth range.
constexpr float kOrtho[4][4] = {
    {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, 0.25f, -0.5f}, {0, 0, 0, 1.0f}};
constexpr uint8_t kRed[4] = {255, 0, 0, 255};
constexpr uint8_t kBlue[4] = {0, 0, 255, 255};

// The screen texture under its scene name, and the after effect that finds it.
struct Stage : screenfx_test::Scene {
  ScreenTexture* screen = nullptr;
  TAfterEffect* effect = nullptr;
  Stage() : Scene({SceneBlock("ScreenTexture", kNameScreenTexture), SceneBlock("AfterEffect", "after")}) {
    screen = gpScreenTexture;
    effect = gpAfterEffect;
  }
};

TGfxContext screenContext(float nearZ) {
  TGfxContext context;
  context.viewportRect.set(0, 0, 640, 448);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) context.view[r][c] = r == c ? 1.0f : 0.0f;
  context.nearZ = nearZ;
  return context;
}

class AfterEffectTest : public gxgpu::GxGpuTest {};

TEST_F(AfterEffectTest, LoadMakesTheHalfScreenTextureAndFindsItByName) {
  Stage stage;
  ASSERT_NE(stage.root, nullptr);
  ASSERT_NE(stage.screen, nullptr);
  ASSERT_NE(stage.effect, nullptr);
  ASSERT_NE(stage.screen->mTexture, nullptr);
  EXPECT_EQ(stage.screen->mTexture->mWidth, 320);
  EXPECT_EQ(stage.screen->mTexture->mHeight, 224);
  EXPECT_EQ(stage.screen->mTexture->mFormat, 4u);
  EXPECT_EQ(stage.effect->mScreenTexture, stage.screen->mTexture);
  EXPECT_EQ(stage.effect->mFlags, TAfterEffect::kFlagEnabled);
  EXPECT_EQ(stage.effect->mState, TAfterEffect::kStateIdle);
  EXPECT_EQ(stage.effect->mAlpha[1], 0.0f);
  EXPECT_EQ(stage.effect->mWindow[2], 1.0f);
}

// The trigger writes for three frames, then once more with a short timer and stops; the state
// must run down and return to idle in the first step that finds the timer at or below 0.
TEST_F(AfterEffectTest, TriggerRunsTheWindowThenTheTimerRunsDown) {
  Stage stage;
  ASSERT_NE(stage.effect, nullptr);
  TAfterEffect& e = *stage.effect;
  TGfxContext context = screenContext(1.5f);
  std::vector<uint8_t> states;
  std::vector<float> timers, edge, windowS;
  draw_frame([&] {
    GXSetProjectionMatrix(kOrtho, 1);
    for (int frame = 0; frame < 7; ++frame) {
      if (frame < 3) e.trigger(200, 0.5f, 0.2f, 0.4f, 0.6f);
      if (frame == 3) e.trigger(200, 0.015f, 0.2f, 0.4f, 0.6f);
      e.perform(kZSGPassProjection, context);
      states.push_back(e.mState);
      timers.push_back(e.mTimer);
      edge.push_back(e.mAlpha[1]);
      windowS.push_back(e.mWindow[0]);
    }
    // Other passes do nothing.
    const float before = e.mAlpha[1];
    e.perform(kZSGPassDraw | kZSGPassCalc | kZSGPassControl, context);
    EXPECT_EQ(e.mAlpha[1], before);
  });
  // Frames 0-2: target (0.5 T dx, -0.5 T dy, 1 + dz T) with T = 0.5; the timer drops by 0.01.
  EXPECT_NEAR(timers[0], 0.49f, 1e-6f);
  // Edge alpha smoothed by 5 % of the distance to 200 per frame, from 0.
  float expectEdge = 0.0f, expectS = 0.0f;
  const float targetS[7] = {0.05f, 0.05f, 0.05f, 0.5f * 0.015f * 0.2f, 0.5f * 0.005f * 0.2f,
                            0.5f * 0.005f * 0.2f, 0.0f};
  const float targetEdge[7] = {200, 200, 200, 200, 200, 200, 0};
  for (int i = 0; i < 7; ++i) {
    expectEdge += (targetEdge[i] - expectEdge) * 0.05f;
    expectS += (targetS[i] - expectS) * 0.05f;
    EXPECT_NEAR(edge[i], expectEdge, 1e-3f) << "frame " << i;
    EXPECT_NEAR(windowS[i], expectS, 1e-5f) << "frame " << i;
  }
  // 0.015 -> 0.005 -> -0.005 (still running), then idle with the timer at 0; idle again.
  const uint8_t wantStates[7] = {2, 2, 2, 2, 2, 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(states[i], wantStates[i]) << "frame " << i;
  EXPECT_NEAR(timers[4], -0.005f, 1e-6f);
  EXPECT_EQ(timers[5], 0.0f);
  EXPECT_EQ(e.mFlags & TAfterEffect::kFlagRan, 0);
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// A trigger that writes values that are not finite once must not leave the effect running or
// its window unusable: the run ends, and the idle frames bring the window back to the whole
// picture (5 % of the distance per frame: 0.95^400 of it is left).
TEST_F(AfterEffectTest, NonFiniteTriggerValuesLeaveTheWindowRecoverable) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    const char* what;
    float timer, dx, dy, dz;
  } cases[] = {
      {"direction not a number", 0.5f, nan, 0.4f, 0.6f},
      {"infinite zoom", 0.5f, 0.2f, 0.4f, inf},
      {"infinite timer", inf, 0.2f, 0.4f, 0.6f},
      {"timer not a number", nan, 0.2f, 0.4f, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stage stage;
    ASSERT_NE(stage.effect, nullptr);
    TAfterEffect& e = *stage.effect;
    TGfxContext context = screenContext(1.5f);
    draw_frame([&] {
      GXSetProjectionMatrix(kOrtho, 1);
      e.trigger(200, c.timer, c.dx, c.dy, c.dz);
      for (int frame = 0; frame < 460; ++frame) e.perform(kZSGPassProjection, context);
    });
    EXPECT_EQ(e.mState, TAfterEffect::kStateIdle);
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(e.mWindow[i], whole[i], 1e-4f) << i;
    EXPECT_NEAR(e.mAlpha[1], 0.0f, 1e-3f);
  }
}

// Left half red, right half blue, copied into the screen texture; the effect then draws it back
// through a window shifted a quarter to the right, so the copy's edge lands at x 160. The alpha
// runs from the centre value at x 320 to the edge value at x 0 and 640.
struct Window {
  float os, centre, edgeAlpha;
  uint8_t color[3];
};

class AfterEffectPictureTest : public gxgpu::GxGpuTest {
protected:
  Image shifted(Stage& stage, const Window& w) {
  TAfterEffect& e = *stage.effect;
  e.mState = 1;  // a state the step leaves alone: the smoothed values stay where they are put
  e.mWindow[0] = e.mTarget[0] = w.os;
  e.mWindow[1] = e.mTarget[1] = 0.0f;
  e.mWindow[2] = e.mTarget[2] = e.mWindow[3] = e.mTarget[3] = 1.0f;
  e.mAlpha[0] = e.mTargetAlpha[0] = w.centre;
  e.mAlpha[1] = e.mTargetAlpha[1] = w.edgeAlpha;
  for (int i = 0; i < 3; ++i) e.mColor[i] = w.color[i];
  TGfxContext context = screenContext(1.5f);
  return draw_frame([&] {
    GXSetProjectionMatrix(kOrtho, 1);
    gxgpu::describe_position_color();
    gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
    gxgpu::full_quad(kRed, 0.5f);
    GXBegin(GX_QUADS, 0, 4);
    const float right[4][2] = {{320, 0}, {640, 0}, {640, 480}, {320, 480}};
    for (const auto& c : right) {
      GXVtxPos3f32(c[0], c[1], -0.5f);
      GXVtxClr4u8(kBlue[0], kBlue[1], kBlue[2], kBlue[3]);
    }
    GXEnd();
    GXSetTexCopySource(0, 0, 640, 448);
    GXSetTexCopyTarget(ScreenTexture::kWidth, ScreenTexture::kHeight, ScreenTexture::kFormat, 0);
    GXCopyTex(stage.screen->mTexture->mImage, 0);
    e.perform(kZSGPassProjection, context);
  });
  }
};

// src x alpha + dst x (1 - alpha) per channel, alpha in 0..255.
int blend(int src, double alpha, int dst) { return static_cast<int>(std::lround(src * alpha / 255.0 + dst * (1.0 - alpha / 255.0))); }

TEST_F(AfterEffectPictureTest, WindowShiftsThePictureAndAlphaRunsFromCentreToEdge) {
  Stage stage;
  ASSERT_NE(stage.effect, nullptr);
  ASSERT_NE(stage.screen->mTexture, nullptr);
  struct Case {
    const char* name;
    Window window;
  } cases[] = {
      {"opaque centre, clear edge", {0.25f, 255.0f, 0.0f, {255, 255, 255}}},
      {"half centre, opaque edge, blue tinted", {0.25f, 128.0f, 255.0f, {255, 255, 128}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image image = shifted(stage, c.window);
    ASSERT_EQ(image.width, 640u);
    const double ac = std::trunc(c.window.centre), ae = std::trunc(c.window.edgeAlpha);
    const int tintBlue = (255 * c.window.color[2] + 127) / 255;
    // Columns sampled by pixel centre; the copy's red-blue edge is at x 160 of the screen.
    for (const int x : {40, 120, 200, 280, 360, 440, 600}) {
      for (const int y : {20, 224, 430}) {
        const double alpha = ac + (ae - ac) * std::abs(x + 0.5 - 320.0) / 320.0;
        const bool srcBlue = x >= 160;
        const bool dstBlue = x >= 320;
        const int wantR = blend(srcBlue ? 0 : 255, alpha, dstBlue ? 0 : 255);
        const int wantB = blend(srcBlue ? tintBlue : 0, alpha, dstBlue ? 255 : 0);
        const uint8_t* p = image.at(x, y);
        EXPECT_NEAR(p[0], wantR, 3) << "red at " << image.pixel(x, y) << " (" << x << ", " << y << ")";
        EXPECT_NEAR(p[2], wantB, 3) << "blue at " << image.pixel(x, y) << " (" << x << ", " << y << ")";
      }
    }
    // Below the screen rectangle's bottom (448) the scene is untouched.
    EXPECT_EQ(image.pixel(200, 460), "255,0,0,255");
    EXPECT_EQ(image.pixel(500, 470), "0,0,255,255");
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// The fill writes the alpha byte everywhere and keeps the colours.
TEST_F(AfterEffectPictureTest, FillScreenAlphaWritesOnlyAlpha) {
  for (const uint8_t a : {0, 77, 255}) {
    const Image image = draw_frame([&] {
      static constexpr float kWide[4][4] = {
          {1.0f / 1000.0f, 0, 0, 0}, {0, 1.0f / 1000.0f, 0, 0}, {0, 0, 1.0f / 400.0f, -0.25f}, {0, 0, 0, 1.0f}};
      GXSetProjectionMatrix(kOrtho, 1);
      GXSetBlendState(0, 1, 0, 5);  // what the fill before left
      GXSetDepthTest(false, 7, false);
      gxgpu::describe_position_color();
      gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
      const uint8_t colour[4] = {10, 200, 30, 99};
      gxgpu::full_quad(colour, 0.5f);
      GXSetProjectionMatrix(kWide, 1);
      fillScreenAlpha(a);
    });
    ASSERT_EQ(image.width, 640u);
    for (const auto& [x, y] : {std::pair{0, 0}, {320, 240}, {639, 479}}) {
      const uint8_t* p = image.at(x, y);
      EXPECT_EQ(p[0], 10);
      EXPECT_EQ(p[1], 200);
      EXPECT_EQ(p[2], 30);
      EXPECT_EQ(p[3], a) << "alpha " << int(a) << " at " << x << ", " << y;
    }
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
