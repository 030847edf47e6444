// The silhouette: its fade over frames, and the hidden-part passes drawn on the software Vulkan
// device over an actor half behind a wall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "Map/sky/Sun.h"
#include "Strategic/screenfx/Silhouette.h"
#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/src/Strategic/screenfx/screenfx_scene.h"

namespace {

using gxgpu::Image;
using kvr::fixtures::SceneBlock;

// The sun manager and the player the silhouette reads; each test sets what it needs.
struct Sources {
  static inline bool covered = false;
  static inline float player[3] = {};
  TSunMgr sun{"sun"};
  Sources(const uint8_t (&sunColor)[4], const float (&position)[3]) {
    for (int i = 0; i < 4; ++i) sun.mColourA[i] = sunColor[i];
    for (int i = 0; i < 3; ++i) player[i] = position[i];
    covered = false;
    gSilhouetteSources.playerCovered = [] { return covered; };
    gSilhouetteSources.playerPosition = [] { return static_cast<const float*>(player); };
  }
  ~Sources() { gSilhouetteSources = {}; }
};

struct Stage : screenfx_test::Scene {
  TSilhouette* silhouette = nullptr;
  Stage() : Scene({SceneBlock("Silhouette", "<TSilhouette>")}) { silhouette = gSilhouette; }
};

TEST(Silhouette, LoadTakesTheSunColourWithoutAlphaAndItsConstants) {
  const uint8_t sun[4] = {200, 150, 90, 180};
  Sources sources(sun, {0, 0, 0});
  Stage stage;
  ASSERT_NE(stage.silhouette, nullptr);
  const TSilhouette& s = *stage.silhouette;
  EXPECT_EQ(s.mActive, 1);
  EXPECT_EQ(s.mColor[0], 200);
  EXPECT_EQ(s.mColor[1], 150);
  EXPECT_EQ(s.mColor[2], 90);
  EXPECT_EQ(s.mColor[3], 0);
  EXPECT_EQ(s.mFade, 0.0f);
  EXPECT_EQ(s.mFadeRate, 0.01f);
  EXPECT_EQ(s.mFadeTarget, 128.0f);
  EXPECT_FALSE(s.mHasGoopTexture) << "no goop on this stage";
}

TEST(Silhouette, WithoutASunTheLoadColourStays) {
  Stage stage;
  ASSERT_NE(stage.silhouette, nullptr);
  const uint8_t want[4] = {0, 39, 119, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(stage.silhouette->mColor[i], want[i]) << i;
}

// 1 % of the remaining distance per frame toward 128 while covered, back toward 0 after; the
// colour's alpha byte follows truncated.
TEST(Silhouette, FadeFollowsTheCoveredHeadMarker) {
  const uint8_t sun[4] = {10, 20, 30, 40};
  Sources sources(sun, {0, 0, 0});
  Stage stage;
  ASSERT_NE(stage.silhouette, nullptr);
  TSilhouette& s = *stage.silhouette;
  TGfxContext context;
  Sources::covered = true;
  s.perform(kZSGPassControl, context);
  EXPECT_NEAR(s.mFade, 1.28f, 1e-6f);
  EXPECT_EQ(s.mColor[3], 1);
  s.perform(kZSGPassControl, context);
  EXPECT_NEAR(s.mFade, 1.28f + 126.72f * 0.01f, 1e-5f);  // 2.5472
  EXPECT_EQ(s.mColor[3], 2);
  for (int i = 2; i < 300; ++i) s.perform(kZSGPassControl, context);
  // 128 (1 - 0.99^300) = 121.7
  EXPECT_NEAR(s.mFade, 128.0f * (1.0f - std::pow(0.99f, 300.0f)), 0.05f);
  EXPECT_EQ(s.mColor[3], static_cast<uint8_t>(s.mFade));
  const float top = s.mFade;
  Sources::covered = false;
  s.perform(kZSGPassControl, context);
  EXPECT_NEAR(s.mFade, top * 0.99f, 1e-4f);
  EXPECT_EQ(s.mColor[3], static_cast<uint8_t>(static_cast<int>(top * 0.99f)));
  // Other passes leave the fade.
  const float now = s.mFade;
  s.perform(kZSGPassCalc | kZSGPassViewCalc, context);
  EXPECT_EQ(s.mFade, now);
}

// In single precision the last step toward 128 is lost below the fade's last bit: however long the
// head marker stays covered, the fade stays under 128 and its byte at 127; uncovered, its byte
// falls back to 0.
TEST(Silhouette, TheFadeNeverReaches128AndFallsBelowOne) {
  const uint8_t sun[4] = {10, 20, 30, 40};
  Sources sources(sun, {0, 0, 0});
  Stage stage;
  ASSERT_NE(stage.silhouette, nullptr);
  TSilhouette& s = *stage.silhouette;
  TGfxContext context;
  Sources::covered = true;
  for (int i = 0; i < 5000; ++i) s.perform(kZSGPassControl, context);
  EXPECT_LT(s.mFade, 128.0f);
  EXPECT_GT(s.mFade, 127.99f);
  EXPECT_EQ(s.mColor[3], 127);
  Sources::covered = false;
  // 128 x 0.99^500 = 0.84.
  for (int i = 0; i < 500; ++i) s.perform(kZSGPassControl, context);
  EXPECT_LT(s.mFade, 1.0f);
  EXPECT_EQ(s.mColor[3], 0);
}

class SilhouettePictureTest : public gxgpu::GxGpuTest {};

constexpr uint8_t kWall[4] = {0, 255, 0, 255};
constexpr uint8_t kActor[4] = {255, 0, 0, 255};

// Depth 0 near .. 1 far, carried as -z (the common projection maps -z).
void quad(float x0, float y0, float x1, float y1, float depth, const uint8_t rgba[4]) {
  GXBegin(GX_QUADS, 0, 4);
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (const auto& c : corners) {
    GXVtxPos3f32(c[0], c[1], -depth);
    GXVtxClr4u8(rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  GXEnd();
}

int blend(int src, int alpha, int dst) { return static_cast<int>(std::lround((src * alpha + dst * (255 - alpha)) / 255.0)); }

// A wall over the left half, then the actor (x 200..440) behind it: drawn once in the hidden-part
// pass, once normally. Far from the light the lit colour clamps to the silhouette colour, so the
// hidden part shows it blended by the material alpha; the visible part keeps the actor's colour.
TEST_F(SilhouettePictureTest, HiddenPartTakesTheSilhouetteColourVisiblePartItsOwn) {
  const uint8_t sun[4] = {200, 150, 90, 180};
  // 200 units in front of the actor's centre: every vertex lies 200 to 241 units away, where the
  // distance attenuation exceeds 4 and the light saturates.
  Sources sources(sun, {320.0f, 240.0f, 200.0f});
  Stage stage;
  ASSERT_NE(stage.silhouette, nullptr);
  TSilhouette& s = *stage.silhouette;
  TGfxContext context;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) context.view[r][c] = r == c ? 1.0f : 0.0f;
  Sources::covered = true;
  for (int i = 0; i < 100; ++i) s.perform(kZSGPassControl, context);
  const int fade = static_cast<int>(s.mFade);
  float expectFade = 0.0f;
  for (int i = 0; i < 100; ++i) expectFade += (128.0f - expectFade) * 0.01f;
  ASSERT_EQ(fade, static_cast<int>(expectFade));  // 81

  struct Case {
    const char* name;
    uint32_t pass;
    float lightZ;
    int alpha;  // the material alpha the hidden part is blended with
  } cases[] = {
      {"pass 0x8: the fade", kZSGPassDraw, 200.0f, fade},
      {"pass 0x80: the sun's alpha", kZSGPassSetup, 200.0f, 180},
      // 3000 units away the attenuation is about 0.01: the light's alpha (the fade) times it and the
      // ambient alpha 0 leave almost nothing of the material alpha.
      {"far from the light", kZSGPassDraw, 3000.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sources::player[2] = c.lightZ;
    const Image image = draw_frame([&] {
      gxgpu::describe_position_color();
      gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
      GXSetColorChannelCount(1);
      GXConfigureColorChannel(4, false, 0, 1, 0, 0, 2);
      GXSetBlendState(0, 1, 0, 5);
      GXSetDepthTest(true, 3, true);
      quad(0, 0, 320, 480, 0.3f, kWall);
      s.perform(c.pass, context);
      quad(200, 180, 440, 300, 0.6f, kActor);
      // The actor's own draw.
      gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
      GXSetColorChannelCount(1);
      GXConfigureColorChannel(4, false, 0, 1, 0, 0, 2);
      GXConfigureColorChannel(5, false, 0, 1, 0, 0, 2);
      GXSetBlendState(0, 1, 0, 5);
      GXSetDepthTest(true, 3, true);
      quad(200, 180, 440, 300, 0.6f, kActor);
    });
    ASSERT_EQ(image.width, 640u);
    for (const auto& [x, y] : {std::pair{210, 190}, {250, 240}, {310, 290}}) {
      const uint8_t* p = image.at(x, y);
      EXPECT_NEAR(p[0], blend(200, c.alpha, 0), 2) << image.pixel(x, y) << " at " << x << ", " << y;
      EXPECT_NEAR(p[1], blend(150, c.alpha, 255), 2) << image.pixel(x, y) << " at " << x << ", " << y;
      EXPECT_NEAR(p[2], blend(90, c.alpha, 0), 2) << image.pixel(x, y) << " at " << x << ", " << y;
    }
    EXPECT_EQ(image.pixel(330, 240).substr(0, 7), "255,0,0") << "visible part";
    EXPECT_EQ(image.pixel(430, 290).substr(0, 7), "255,0,0") << "visible part";
    EXPECT_EQ(image.pixel(100, 240).substr(0, 7), "0,255,0") << "wall";
    EXPECT_EQ(image.pixel(250, 100).substr(0, 7), "0,255,0") << "wall above the actor";
    EXPECT_EQ(image.pixel(500, 240).substr(0, 9), "64,64,64,") << "clear";
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// Without any goop layer the spot pass sets no state; the hidden-part pass does.
TEST_F(SilhouettePictureTest, SpotPassWithoutGoopSetsNothing) {
  Stage stage;
  ASSERT_NE(stage.silhouette, nullptr);
  TGfxContext context;
  alignas(32) static std::uint8_t list[8192];
  auto recorded = [&](std::uint32_t pass) {
    GXOpenDisplayList(list, sizeof list);
    stage.silhouette->perform(pass, context);
    return GXCloseDisplayList();
  };
  EXPECT_EQ(recorded(kZSGPassProjection), 0u);
  EXPECT_GT(recorded(kZSGPassDraw), 0u);
}

}  // namespace
