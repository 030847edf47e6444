// The sky, heat haze and underwater snow; the sun's screen points, brightness and dazzle, the
// manager's colours and the sun warp with its diagnostics. Values come from the rules of the
// objects (periods, curves and bounds worked out by hand), not from the code.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Map/Map.h"
#include "Map/sky/Sky.h"
#include "Map/sky/Sun.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/NameRefGen.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zmath/ZMath.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/state.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/map/sky_writer.h"
#include "tools/fixtures/map/sun_writer.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace {

KVR_TEST_ROOT_HEAP();

// A camera at `eye` looking at `target` with a perspective of `fovy` degrees whose far plane lies
// beyond the sun's distance.
TSkyEnv cameraEnv(Vec eye, Vec target, float fovy = 90.0f, float aspect = 1.0f) {
  TSkyEnv env;
  env.hasCamera = true;
  env.eye = eye;
  env.target = target;
  Vec up{0.0f, 1.0f, 0.0f};
  MTXMakeViewMatrix(env.view, &eye, &up, &target);
  MTXMakePerspectiveProjection(env.projection, fovy, aspect, 1.0f, 1000000.0f);
  env.fovy = fovy;
  env.aspect = aspect;
  env.nearZ = 1.0f;
  return env;
}

// ---- Sky ------------------------------------------------------------------------------------------

// On the title stage the sky turns 0.035 degrees a frame: a full turn every 360 / 0.035 = 10285.7
// frames, so successive passes through 0 lie 10285 or 10286 frames apart (a few more or less from
// single-precision steps). Elsewhere it never turns.
TEST(Sky, TitleStageTurnsOnceEvery10286Frames) {
  TSky sky("sky");
  TSkyEnv env = cameraEnv({0, 0, 0}, {0, 0, -1});
  env.area = 15;
  std::vector<int> wraps;
  float last = sky.mRotation;
  for (int frame = 0; frame < 4 * 10290 && wraps.size() < 4; ++frame) {
    sky.calc(env);
    if (sky.mRotation < last) wraps.push_back(frame);
    last = sky.mRotation;
    ASSERT_GE(sky.mRotation, 0.0f);
    ASSERT_LT(sky.mRotation, 360.0f);
  }
  ASSERT_EQ(wraps.size(), 4u);
  for (size_t i = 1; i < wraps.size(); ++i) EXPECT_NEAR(wraps[i] - wraps[i - 1], 10286, 3) << i;
  // The first frame turns the matrix by the starting -30 degrees.
  TSky fresh("sky");
  fresh.calc(env);
  EXPECT_NEAR(fresh.mBaseMatrix[0][2], std::sin(-30.0f * 3.14159265f / 180.0f), 1e-5f);

  TSkyEnv stage = env;
  stage.area = 2;
  TSky still("sky");
  for (int i = 0; i < 100; ++i) still.calc(stage);
  EXPECT_EQ(still.mRotation, -30.0f);
  EXPECT_EQ(still.mBaseMatrix[0][0], 1.0f);
  EXPECT_EQ(still.mBaseMatrix[0][2], 0.0f);
}

// The sky sits on the camera: its matrix is the translation to the camera's world position, found
// from the view matrix.
TEST(Sky, FollowsTheCameraPosition) {
  TSky sky("sky");
  const TSkyEnv env = cameraEnv({100, 200, 300}, {-50, 20, 7});
  sky.calc(env);
  EXPECT_NEAR(sky.mBaseMatrix[0][3], 100.0f, 0.01f);
  EXPECT_NEAR(sky.mBaseMatrix[1][3], 200.0f, 0.01f);
  EXPECT_NEAR(sky.mBaseMatrix[2][3], 300.0f, 0.01f);
}

class SkyRecipe : public gxtest::GxFixture {
protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushPendingState();
    GXFlushAndWait();
    gxtest::take_written();
  }
};

// The backdrop: 8 bands of 16 segments (strips of 34 vertices of position and normal, 24 bytes),
// scaled by 100000 about the eye, front faces culled, one unlit channel of colour (0, 18, 238,
// 128) passed through one stage, depth less-or-equal with writes before texturing, alpha test
// always, no blending.
TEST_F(SkyRecipe, BackdropDrawState) {
  TSky sky("sky");
  const TSkyEnv env = cameraEnv({5, -6, 7}, {5, -6, 0});
  sky.calc(env);
  gxtest::recorder().draws.clear();
  sky.drawBackdrop(env.view);
  GXFlushPendingState();
  run(gxtest::take_written());
  const nimbus::gx::DecodedGXState& s = nimbus::gx::decoded_state();
  EXPECT_EQ(s.cullMode, 1u);
  EXPECT_EQ(s.colorChannelCount, 1);
  EXPECT_EQ(s.channels[0].lightingEnabled, 0);
  EXPECT_EQ(s.channels[0].materialSource, 0u);
  const float colour[4] = {0, 18, 238, 128};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.channelColors[0].material[i] * 255.0f, colour[i], 0.01f) << i;
  EXPECT_EQ(s.tevStageCount, 1);
  EXPECT_EQ(s.texGenCount, 0);
  EXPECT_EQ(s.tevStages[0].colorD, 10u);  // rasterised colour
  EXPECT_EQ(s.tevStages[0].alphaD, 5u);   // rasterised alpha
  EXPECT_EQ(s.tevStages[0].channel, 4u);
  EXPECT_EQ(s.depthTestEnabled, 1);
  EXPECT_EQ(s.depthUpdateEnabled, 1);
  EXPECT_EQ(s.depthFunc, 3u);
  EXPECT_EQ(s.depthBeforeTex, 1);
  EXPECT_EQ(s.alphaComp0, 7u);
  EXPECT_EQ(s.alphaComp1, 7u);
  EXPECT_EQ(s.blendMode, 0u);
  // Seen through the view, the sphere's centre is the eye: scale 100000, no translation.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(s.matrices[0].pos[r][c], r == c ? 100000.0f : 0.0f, 0.05f) << r << c;
  }
  const auto& draws = gxtest::recorder().draws;
  ASSERT_EQ(draws.size(), 8u);
  for (const auto& d : draws) {
    EXPECT_EQ(d.vertexCount, 34u);
    EXPECT_EQ(d.vertexSize, 24u);
  }
}

// The wall overlay in play: nothing while the camera stays clear of walls; once pushed into one
// for 10 frames (alpha 30), a screen quad grown by 150 - 30 = 120 beyond each edge in (80, 80, 200,
// 30), blended by its alpha without depth test; after leaving the wall for 6 frames it is gone.
TEST_F(SkyRecipe, WallOverlayGrowsInWhileTheCameraIsInAWall) {
  static bool inWall = false;
  auto* const saved = TMapDrawWall::sWallPenetrated;
  TMapDrawWall::sWallPenetrated = [] { return inWall; };
  ::testing::internal::CaptureStdout();
  TMapDrawWall wall("wall");
  ::testing::internal::GetCapturedStdout();
  TGfxContext context;
  auto frames = [&](int n) {
    gxtest::recorder().draws.clear();
    for (int i = 0; i < n; ++i) wall.perform(kZSGPassDraw, context);
    GXFlushPendingState();
    run(gxtest::take_written());
    return gxtest::recorder().draws.size();
  };
  inWall = false;
  EXPECT_EQ(frames(3), 0u);
  inWall = true;
  EXPECT_EQ(frames(10), 10u);
  EXPECT_EQ(wall.mAlpha, 30);
  const nimbus::gx::DecodedGXState& s = nimbus::gx::decoded_state();
  const float colour[4] = {80, 80, 200, 30};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.channelColors[0].material[i] * 255.0f, colour[i], 0.01f) << i;
  EXPECT_EQ(s.blendMode, 1u);
  EXPECT_EQ(s.blendSrcFactor, 4u);
  EXPECT_EQ(s.blendDstFactor, 5u);
  EXPECT_EQ(s.depthTestEnabled, 0);
  EXPECT_EQ(s.depthUpdateEnabled, 0);
  EXPECT_EQ(s.cullMode, 0u);
  const auto& quad = gxtest::recorder().draws.back();
  ASSERT_EQ(quad.vertexCount, 4u);
  ASSERT_EQ(quad.vertexSize, 8u);  // s16 x, y and u16 s, t
  auto word = [&](int vertex, int k) {
    const std::uint8_t* v = quad.vertices.data() + vertex * 8 + k * 2;
    return static_cast<std::int16_t>(v[0] << 8 | v[1]);
  };
  const int w = getVirtualScreenWidth(), h = getVirtualScreenHeight();
  const int corners[4][4] = {{-120, -120, 0, 0}, {w + 120, -120, 1, 0}, {w + 120, h + 120, 1, 1}, {-120, h + 120, 0, 1}};
  for (int v = 0; v < 4; ++v)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(word(v, k), corners[v][k]) << "vertex " << v << " word " << k;
  inWall = false;
  EXPECT_EQ(frames(6), 5u) << "30 falls by 5 a frame: drawn 5 more frames";
  EXPECT_EQ(wall.mAlpha, 0);
  TMapDrawWall::sWallPenetrated = saved;
}

// ---- Heat haze and snow -----------------------------------------------------------------------

TEST(Shimmer, ForwardOffsetByHeroState) {
  struct Case {
    bool cap;
    std::uint32_t flags;
    std::uint32_t status;
    float offset;
  };
  const Case cases[] = {
      {false, 0, 0x0C400201, 9600.0f}, {true, 0, 0x0C400201, 0.0f},  {false, 0x4000, 0x0C400201, 0.0f},
      {false, 0x8000, 0x0C400201, 9600.0f}, {false, 0, 260, 0.0f}, {false, 0, 261, 0.0f},
      {false, 0, 262, 0.0f},           {false, 0, 263, 9600.0f},     {false, 0, 264, 0.0f},
      {false, 0, 265, 0.0f},           {false, 0, 266, 9600.0f},     {false, 0, 0x4104, 0.0f},
  };
  for (const Case& c : cases) {
    TSkyEnv env;
    env.heroCapOn = c.cap;
    env.heroStatusFlags = c.flags;
    env.heroStatus = c.status;
    EXPECT_EQ(Shimmer::forwardOffset(env), c.offset) << c.cap << " " << std::hex << c.flags << " " << c.status;
  }
}

TEST(Shimmer, EntersOnlyAboveTheSeaExceptInArea2) {
  struct Case {
    std::uint8_t area;
    float eyeY;
    bool enters;
  };
  for (const Case& c : {Case{1, 0.0f, true}, Case{1, -0.5f, false}, Case{2, -500.0f, true}, Case{3, -1.0f, false},
                        Case{3, 10.0f, true}}) {
    TSkyEnv env;
    env.area = c.area;
    env.eye = {0, c.eyeY, 0};
    EXPECT_EQ(Shimmer::entersPackets(env), c.enters) << int(c.area) << " " << c.eyeY;
  }
}

// The haze model sits `offset` along the camera's own +Z axis from the eye (behind it, for a camera
// looking down -Z), scaled by the actor's scale; with the cap on it sits at the eye.
TEST(Shimmer, BaseMatrixPlacesTheHazeOnTheCameraAxis) {
  for (const bool cap : {false, true}) {
    Shimmer haze("haze");
    haze.mScale = {2.0f, 3.0f, 4.0f};
    TSkyEnv env = cameraEnv({10, 20, 30}, {10, 20, 0});
    env.heroCapOn = cap;
    haze.viewCalc(env);
    const float z = cap ? 30.0f : 9630.0f;
    EXPECT_NEAR(haze.mBaseMatrix[0][3], 10.0f, 0.01f);
    EXPECT_NEAR(haze.mBaseMatrix[1][3], 20.0f, 0.01f);
    EXPECT_NEAR(haze.mBaseMatrix[2][3], z, 0.01f);
    EXPECT_NEAR(haze.mBaseMatrix[0][0], 2.0f, 1e-5f);
    EXPECT_NEAR(haze.mBaseMatrix[1][1], 3.0f, 1e-5f);
    EXPECT_NEAR(haze.mBaseMatrix[2][2], 4.0f, 1e-5f);
  }
}

TEST(MarineSnow, SitsAtTheCameraEye) {
  TMarineSnow snow("snow");
  TSkyEnv env = cameraEnv({-7, 8, 9}, {0, 0, 0});
  snow.calc(env);
  EXPECT_EQ(snow.mPosition.x, -7.0f);
  EXPECT_EQ(snow.mPosition.y, 8.0f);
  EXPECT_EQ(snow.mPosition.z, 9.0f);
}

// ---- Sun ------------------------------------------------------------------------------------------

TEST(SunModel, ScreenCoordinatesToVirtualPixels) {
  // x = (sx + 1) × 639 / 2, y = (1 - sy) × 447 / 2, halves rounded away from zero.
  struct Case {
    float s;
    std::int32_t x, y;
  };
  for (const Case& c : {Case{-1.0f, 0, 447}, Case{1.0f, 639, 0}, Case{0.0f, 320, 224}, Case{0.5f, 479, 112},
                        Case{-1.01f, -1, -1}, Case{1.0001f, -1, -1}, Case{10000.0f, -1, -1},
                        Case{std::nanf(""), -1, -1}, Case{-HUGE_VALF, -1, -1}}) {
    EXPECT_EQ(TSunModel::pixelX(c.s), c.x) << c.s;
    EXPECT_EQ(TSunModel::pixelY(c.s), c.y) << c.s;
  }
}

// The sun straight ahead lands on the screen centre; with Y scale 10 the outer ring has radius
// 0.14 and the inner one 0.07, point 1 straight above and going counter-clockwise.
TEST(SunModel, SeventeenPointsAroundTheSun) {
  TSunModel sun("sun", false);
  sun.mPosition = {0, 0, -1000};
  sun.mScale = {10, 10, 10};
  sun.movement(cameraEnv({0, 0, 0}, {0, 0, -1}));
  EXPECT_NEAR(sun.mWorldPosition.z, -250000.0f, 0.5f);
  const float expect[17][2] = {{0, 0},         {0, 0.14f},        {-0.09898f, 0.09898f}, {-0.14f, 0},
                               {-0.09898f, -0.09898f}, {0, -0.14f}, {0.09898f, -0.09898f}, {0.14f, 0},
                               {0.09898f, 0.09898f}, {0, 0.07f},    {-0.04949f, 0.04949f}, {-0.07f, 0},
                               {-0.04949f, -0.04949f}, {0, -0.07f}, {0.04949f, -0.04949f}, {0.07f, 0},
                               {0.04949f, 0.04949f}};
  for (int i = 0; i < 17; ++i) {
    EXPECT_NEAR(sun.mScreen[i][0], expect[i][0], 1e-4f) << i;
    EXPECT_NEAR(sun.mScreen[i][1], expect[i][1], 1e-4f) << i;
  }
  EXPECT_EQ(sun.mPixels[0][0], 320);
  EXPECT_EQ(sun.mPixels[0][1], 224);
  EXPECT_EQ(sun.mPixels[3][0], 275);  // (1 - 0.14) × 319.5 = 274.77
}

// The sun sits 250000 units from the eye along its offset, however huge or tiny the offset; an
// offset that is not finite has no direction and leaves it on the eye.
TEST(SunModel, FarPlaceKeepsTheDirectionOfExtremeOffsets) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Vec position;
    Vec expect;
  };
  const Case cases[] = {
      {{3e30f, 0.0f, -4e30f}, {150000.0f, 0.0f, -200000.0f}},
      {{0.0f, 3e-20f, 4e-20f}, {0.0f, 150000.0f, 200000.0f}},
      {{kInf, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      {{kNaN, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    TSunModel sun("sun", false);
    sun.mPosition = c.position;
    sun.movement(cameraEnv({0, 0, 0}, {0, 0, -1}));
    EXPECT_NEAR(sun.mWorldPosition.x, c.expect.x, 1.0f) << c.position.x;
    EXPECT_NEAR(sun.mWorldPosition.y, c.expect.y, 1.0f) << c.position.x;
    EXPECT_NEAR(sun.mWorldPosition.z, c.expect.z, 1.0f) << c.position.x;
  }
}

// Behind the eye the sun has no screen place: every point off screen, none sampled.
TEST(SunModel, SunBehindTheEyeIsOffScreen) {
  TSunModel sun("sun", false);
  sun.mPosition = {0, 0, 1000};
  sun.movement(cameraEnv({0, 0, 0}, {0, 0, -1}));
  EXPECT_GE(std::fabs(sun.mScreen[0][0]), 3.0f);
  for (const auto& p : sun.mPixels) EXPECT_EQ(p[0], -1);
  TSkyEnv env;
  EXPECT_FALSE(sun.visibleForDrawing(env));
}

bool farEverywhere(std::uint16_t, std::uint16_t, std::uint32_t* z) {
  *z = 0xFFFFFF;
  return true;
}
bool nearEverywhere(std::uint16_t, std::uint16_t, std::uint32_t* z) {
  *z = 0x7FFFFF;
  return true;
}

// Frames of movement and sampling with the same view.
void runFrames(TSunModel& sun, const TSkyEnv& env, TSunDepthPeek peek, int frames) {
  for (int i = 0; i < frames; ++i) {
    sun.movement(env);
    sun.sampleVisibility(env.heroOnGroundKind261To265, peek);
  }
}

// All 17 points visible: the second colour climbs to q(50, 1) = 255, the lens flare's target is
// q(0, 1) = 255; none visible with the sun on screen: colour q(50, 0) = 50, flare q(75, 0) = 75.
TEST(SunModel, BrightnessFollowsTheVisibleShare) {
  struct Case {
    TSunDepthPeek peek;
    bool shaded;
    std::int32_t count;
    float colour2;
    float flare;
  };
  for (const Case& c : {Case{&farEverywhere, false, 17, 255.0f, 255.0f}, Case{&nearEverywhere, false, 0, 50.0f, 75.0f},
                        Case{&farEverywhere, true, 0, 50.0f, 75.0f}}) {
    TSunModel sun("sun", false);
    sun.mPosition = {0, 0, -1000};
    TSkyEnv env = cameraEnv({0, 0, 0}, {0, 0, -1});
    env.heroOnGroundKind261To265 = c.shaded;
    runFrames(sun, env, c.peek, 400);
    EXPECT_EQ(sun.mVisibleCount, c.count);
    EXPECT_NEAR(sun.mVisibleRatio, c.count / 17.0f, 1e-6f);
    EXPECT_NEAR(sun.mColour2Target, c.colour2, 1e-3f);
    EXPECT_NEAR(sun.mColour2, c.colour2, 0.5f);
    EXPECT_EQ(sun.mColour1Target, 255.0f);
    EXPECT_NEAR(TSunLensFlare::brightnessTarget(sun), c.flare, 1e-3f);
  }
}

// A point whose pixel is off screen (-1) counts as hidden even where the depth says sky.
TEST(SunModel, OffScreenPointIsHidden) {
  TSunModel sun("sun", false);
  sun.mPosition = {0, 0, -1000};
  sun.mScale = {10, 10, 10};
  // The sun 0.9 to the left of centre (90° field, aspect 1): the outer left point lies at -1.04.
  const float yaw = std::atan(0.9f);
  TSkyEnv env = cameraEnv({0, 0, 0}, {-std::sin(yaw), 0, -std::cos(yaw)});
  env.view[0][0] = 1.0f, env.view[0][1] = 0.0f, env.view[0][2] = 0.0f, env.view[0][3] = 0.0f;
  env.view[1][0] = 0.0f, env.view[1][1] = 1.0f, env.view[1][2] = 0.0f, env.view[1][3] = 0.0f;
  env.view[2][0] = 0.0f, env.view[2][1] = 0.0f, env.view[2][2] = 1.0f, env.view[2][3] = 0.0f;
  sun.mPosition = {-900.0f, 0.0f, -1000.0f};
  runFrames(sun, env, &farEverywhere, 2);
  EXPECT_NEAR(sun.mScreen[0][0], -0.9f, 1e-4f);
  EXPECT_EQ(sun.mPixels[3][0], -1);  // -0.9 - 0.14 = -1.04
  EXPECT_EQ(sun.mVisible[3], 0);
  EXPECT_EQ(sun.mVisible[0], 1);
  EXPECT_EQ(sun.mVisibleCount, 16);
}

// The dazzle peaks at 100 (48 for the sunset) with the sun centred and fully visible, moving at
// most 3 a frame up and 2 down.
TEST(SunModel, DazzlePeakAndSteps) {
  for (const bool sunset : {false, true}) {
    TSunModel sun("sun", sunset);
    sun.mPosition = {0, 0, -1000};
    const TSkyEnv env = cameraEnv({0, 0, 0}, {0, 0, -1});
    runFrames(sun, env, &farEverywhere, 3);  // the ratio reaches 1 on the third movement
    const float before = sun.mDazzle;
    sun.movement(env);
    EXPECT_NEAR(sun.mDazzle - before, 3.0f, 1e-4f);
    runFrames(sun, env, &farEverywhere, 60);
    EXPECT_EQ(sun.mDazzle, sunset ? 48.0f : 100.0f);
    runFrames(sun, env, &nearEverywhere, 2);
    const float high = sun.mDazzle;
    sun.movement(env);
    EXPECT_NEAR(high - sun.mDazzle, 2.0f, 1e-4f);
  }
}

// Sky only at the sun's own pixel (320, 224).
bool farAtCentre(std::uint16_t x, std::uint16_t y, std::uint32_t* z) {
  *z = x == 320 && y == 224 ? 0xFFFFFF : 0;
  return true;
}
// Sky within 25 columns and 20 rows of the centre: with Y scale 10 that takes the sun and the
// inner ring (at most 22.4 columns and 15.6 rows off), not the outer ring's top and bottom (31.3
// rows off) nor its sides: 9 points.
bool farNearCentre(std::uint16_t x, std::uint16_t y, std::uint32_t* z) {
  *z = std::abs(x - 320) <= 25 && std::abs(y - 224) <= 20 ? 0xFFFFFF : 0;
  return true;
}

// Glow alpha target 255 × (2e - e²), e = (count - 2) / 15 above 2 visible points: 255 at 17,
// 255 × (14/15 - 49/225) = 182.47 at 9, 0 at 1 or none. Scale 0.02 + (b × 0.002 - 0.02) × r.
TEST(SunGlow, AlphaAndScaleFollowTheCount) {
  struct Case {
    TSunDepthPeek peek;
    std::uint8_t sunset;
    float alpha, scale;
  };
  for (const Case& c : {Case{&farEverywhere, 0, 255.0f, 0.02f}, Case{&farEverywhere, 1, 255.0f, 0.03f},
                        Case{&nearEverywhere, 0, 0.0f, 0.02f}, Case{&farAtCentre, 0, 0.0f, 0.02f},
                        Case{&farNearCentre, 1, 182.47f, 0.02f + 0.01f * 9.0f / 17.0f}}) {
    TSunModel sun("sun", c.sunset != 0);
    sun.mPosition = {0, 0, -1000};
    sun.mScale = {10, 10, 10};
    TSunGlow glow(c.sunset, "glow");
    const TSkyEnv env = cameraEnv({0, 0, 0}, {0, 0, -1});
    for (int i = 0; i < 300; ++i) {
      sun.movement(env);
      sun.sampleVisibility(false, c.peek);
      glow.movement(sun);
    }
    EXPECT_NEAR(glow.mAlpha, c.alpha, 0.01f);
    EXPECT_NEAR(glow.mScale, c.scale, 1e-5f);
  }
}

TEST(SunLensFlare, NoneForTheSunset) {
  TSunModel sun("sun", true);
  TSunLensFlare flare("flare");
  TSkyEnv env;
  EXPECT_FALSE(flare.visible(env, sun));
  TSunModel day("sun", false);
  EXPECT_TRUE(flare.visible(env, day));
}

// ---- Manager ------------------------------------------------------------------------------------

TEST(SunMgr, ColoursFromTheLowBytesOfEachWord) {
  const std::uint8_t a[4] = {0x12, 0x34, 0x56, 0x78}, b[4] = {0xFE, 0x01, 0x80, 0x00};
  const auto bytes = kvr::fixtures::sun_manager_stream(a, b, 2.5f, 0xA5);
  ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  TSunMgr mgr("mgr");
  mgr.readStream(stream);
  EXPECT_FALSE(stream.hasError());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mgr.mColourA[i], a[i]) << i;
    EXPECT_EQ(mgr.mColourB[i], b[i]) << i;
  }
  EXPECT_EQ(mgr.mValue, 2.5f);
  EXPECT_EQ(mgr.getDazzle(), 0) << "no sun model";
}

// ---- Sun warp -------------------------------------------------------------------------------------

std::vector<std::uint16_t>& requests() {
  static std::vector<std::uint16_t> list;
  return list;
}

struct WarpStage {
  TSunMgr mgr{"mgr"};
  TSunModel sun{"sun", false};
  WarpStage() {
    requests().clear();
    mgr.mRequestStage = [](std::uint16_t code) { requests().push_back(code); };
    mgr.mHasSunModel = 1;
    mgr.mSunFlags = TSunMgr::kWarpEnabled;
    mgr.mWarpPoint = {0, 0, 0};
  }
  // A camera of 90° and aspect 1 at the warp point's height 100, turned `yaw` degrees left of
  // the sun, which lies far along -Z (its screen x is then ±tan(yaw)).
  TSkyEnv look(float yawDeg, float pitchDeg, Vec hero) {
    const float yaw = yawDeg * 3.14159265f / 180.0f, pitch = pitchDeg * 3.14159265f / 180.0f;
    TSkyEnv env = cameraEnv({0, 100, 0}, {-std::sin(yaw), 100 - std::tan(pitch), -std::cos(yaw)});
    env.area = 1;
    env.kind = 7;
    env.hasHero = true;
    env.heroPosition = hero;
    sun.mPosition = {0, 100, -100000};
    sun.movement(env);
    return env;
  }
};

// The sun's screen x is tan(yaw) for a 90° square view: ±0.30 at yaw atan(0.30) = 16.70°.
TEST(SunWarp, FiresAtTheMarkedSpotLookingAtTheSun) {
  struct Case {
    float yaw, pitch;
    Vec hero;
    std::int32_t kind;
    bool blending, closed, enabled;
    bool fires;
  };
  const Case cases[] = {
      {0.0f, 0.0f, {399, 0, 0}, 7, false, false, true, true},
      {16.6f, 0.0f, {0, 0, 399}, 7, false, false, true, true},
      {-16.6f, 0.0f, {282, 0, 282}, 7, false, false, true, true},
      {0.0f, -16.6f, {-282, 0, 282}, 7, false, false, true, true},
      {16.8f, 0.0f, {0, 0, 0}, 7, false, false, true, false},
      {0.0f, 16.8f, {0, 0, 0}, 7, false, false, true, false},
      {0.0f, 0.0f, {400, 0, 0}, 7, false, false, true, false},
      {0.0f, 0.0f, {0, 5000, 0}, 7, false, false, true, true},  // height does not count
      {0.0f, 0.0f, {0, 0, 0}, 6, false, false, true, false},
      {0.0f, 0.0f, {0, 0, 0}, 7, true, false, true, false},
      {0.0f, 0.0f, {0, 0, 0}, 7, false, true, true, false},
      {0.0f, 0.0f, {0, 0, 0}, 7, false, false, false, false},
  };
  for (const Case& c : cases) {
    WarpStage stage;
    TSkyEnv env = stage.look(c.yaw, c.pitch, c.hero);
    env.area = 3;  // no diagnostics
    env.kind = c.kind;
    env.kindBlending = c.blending;
    env.plazaExitsClosed = c.closed;
    if (!c.enabled) stage.mgr.mSunFlags = 0;
    EXPECT_EQ(stage.mgr.warpCheck(env, true), c.fires) << c.yaw << " " << c.pitch << " " << c.hero.x;
    EXPECT_EQ(requests(), c.fires ? std::vector<std::uint16_t>{9} : std::vector<std::uint16_t>{});
    EXPECT_FALSE(stage.mgr.warpCheck(env, false)) << "only while the graphics bit is set";
  }
}

// The boundary itself: (0.30, -0.30) fires, (0.31, 0) does not.
TEST(SunWarp, ScreenBoundIsInclusive) {
  WarpStage stage;
  TSkyEnv env = stage.look(0, 0, {399, 0, 0});
  EXPECT_TRUE(stage.mgr.warpFires(env, 0.30f, -0.30f));
  EXPECT_TRUE(stage.mgr.warpFires(env, -0.30f, 0.30f));
  EXPECT_FALSE(stage.mgr.warpFires(env, 0.31f, 0.0f));
  EXPECT_FALSE(stage.mgr.warpFires(env, 0.0f, -0.3001f));
}

// Near (2090, -3000) in area 1 every 30th check prints the two "[sunwarp]" lines.
TEST(SunWarp, DiagnosticsEveryThirtiethCheckNearTheSpot) {
  WarpStage stage;
  // The printed distance is the one from (2090, -3000), not from the warp point.
  stage.mgr.mWarpPoint = {2000, 0, -3000};
  TSkyEnv env = stage.look(0, 0, {2090, 0, -2601});
  env.sunWarpOpen = true;
  env.shines = 25;
  env.fovy = 90.0f;
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 31; ++i) stage.mgr.warpCheck(env, true);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string first =
      "[sunwarp] enabled 1 (shellu_available 1, shines 25, sun model 1) dist 399 (need <400) gfx 1 Lcam 1 moving 0 "
      "sun 0.00,0.00 (need |x|,|y|<=0.30)\n";
  size_t count = 0;
  for (size_t at = out.find("[sunwarp] enabled"); at != std::string::npos; at = out.find("[sunwarp] enabled", at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << out;
  EXPECT_EQ(out.rfind(first, 0), 0u) << out;
  EXPECT_NE(out.find("[sunwarp] cam: "), std::string::npos);
  EXPECT_NE(out.find("fovy 90.0, aspect 1.000; sun elev 0.0 deg, sun pos 0 100 -250000"), std::string::npos) << out;

  TSkyEnv away = env;
  away.heroPosition = {2090 + 1200, 0, -3000};
  ::testing::internal::CaptureStdout();
  stage.mgr.mDiagnosticCalls = 0;
  stage.mgr.warpCheck(away, true);
  away.heroPosition = {2090, 0, -3000};
  away.area = 2;
  stage.mgr.warpCheck(away, true);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace

namespace {

// The map-scene factory makes the landed classes; the sunset row gives the sunset model.
TEST(SkyFactory, RowsMakeTheLandedClasses) {
  struct Case {
    const char* key;
    bool sun, sunset;
  };
  for (const Case& c : {Case{"SunModel", true, false}, Case{"SunsetModel", true, true}, Case{"Sky", false, false}}) {
    TNameRef* made = makeMapSceneObject(c.key);
    ASSERT_NE(made, nullptr) << c.key;
    auto* sun = dynamic_cast<TSunModel*>(made);
    EXPECT_EQ(sun != nullptr, c.sun) << c.key;
    if (sun != nullptr) {
      EXPECT_EQ(sun->mSunset, c.sunset) << c.key;
      EXPECT_EQ(sun->mDazzleMax, c.sunset ? 48.0f : 100.0f);
      EXPECT_STREQ(made->mName, "<TSunModel>");
    }
    if (!c.sun) {
      EXPECT_NE(dynamic_cast<TSky*>(made), nullptr);
    }
    delete made;
  }
}

}  // namespace

namespace {

// A manager block cut short keeps no half-read colour.
TEST(SunMgr, CutShortStreamLeavesNoHalfColours) {
  const std::uint8_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  const auto bytes = kvr::fixtures::sun_manager_stream(a, b, 1.0f, 0);
  for (std::int32_t length = 0; length < static_cast<std::int32_t>(bytes.size()); ++length) {
    ZSPMemoryInputStream stream(bytes.data(), length);
    TSunMgr mgr("mgr");
    ::testing::internal::CaptureStdout();
    mgr.readStream(stream);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("cut short"), std::string::npos) << length;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mgr.mColourA[i] | mgr.mColourB[i], 0) << length;
    EXPECT_EQ(mgr.mValue, 0.0f);
  }
}

TEST(Shimmer, ModelNamesStayInTheirFolder) {
  struct Case {
    const char* name;
    bool ok;
  };
  for (const Case& c : {Case{"shimmer_a", true}, Case{"", false}, Case{"../map/sky", false}, Case{"a/b", false},
                        Case{"..", false}, Case{".", false}, Case{"..x", true}, Case{"\x83\x5C", true}}) {
    EXPECT_EQ(Shimmer::validModelName(c.name), c.ok) << c.name;
  }
}

// The flare aims at the near plane point -30000 × the sun's screen offset from its centre: with the
// sun at screen x 0.1 (90° view, near 1, so the plane's half width is 1) the aim lies at x -3000 on
// the plane at z -1; the sun sits at 250000 × normalise(0.1, 0, -1) = (24875.6, 0, -248756.2), so
// the flare turns by atan2(-27875.6, 248755.2) = -6.394°, kept to the 16-bit angle step.
TEST(SunLensFlare, AimsThroughTheNearPlane) {
  ASSERT_TRUE(ZMathInitSinCosTable(14));
  TSunModel sun("sun", false);
  sun.mPosition = {100, 0, -1000};
  TSkyEnv env = cameraEnv({0, 0, 0}, {0, 0, -1});
  sun.movement(env);
  ASSERT_NEAR(sun.mScreen[0][0], 0.1f, 1e-5f);
  TSunLensFlare flare("flare");
  flare.calc(env, sun);
  EXPECT_NEAR(flare.mAim.x, -3000.0f, 1.0f);
  EXPECT_NEAR(flare.mAim.y, 0.0f, 1e-3f);
  EXPECT_NEAR(flare.mAim.z, -1.0f, 1e-3f);
  EXPECT_NEAR(flare.mAngles[0], 0.0f, 1e-4f);
  // Within the engine's table arctangent of the exact angle, and on the 16-bit step.
  EXPECT_NEAR(flare.mAngles[1], -6.394f, 0.02f);
  const float steps = flare.mAngles[1] * 65536.0f / 360.0f;
  EXPECT_NEAR(steps, std::round(steps), 1e-3f);
  EXPECT_NEAR(flare.mBaseMatrix[0][3], sun.mWorldPosition.x, 0.05f);
}

}  // namespace

namespace {

// The load line reports the sun model byte, the area, the warp flag and the shine count; without a
// sun model in the scene the warp stays off even where its flag is set.
TEST(SunMgr, LoadLineAndNoWarpWithoutASunModel) {
  if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
  TFlagStore& flags = *TFlagStore::instance();
  const bool oldBit = flags.getBit(0x50004);
  const std::int32_t oldShines = flags.getValue(TFlagStore::kShineCount);
  const std::uint8_t oldArea = gApplication.mCurArea;
  flags.setBit(1, 0x50004);
  flags.setValue(TFlagStore::kShineCount, 42);
  gApplication.mCurArea = 1;
  TSunMgr mgr("mgr");
  ::testing::internal::CaptureStdout();
  mgr.afterLoad();
  const std::string out = ::testing::internal::GetCapturedStdout();
  flags.setBit(oldBit ? 1 : 0, 0x50004);
  flags.setValue(TFlagStore::kShineCount, oldShines);
  gApplication.mCurArea = oldArea;
  EXPECT_EQ(out, "[sunwarp] load: sun model 0 map 1 shellu_available 1 shines 42\n");
  EXPECT_EQ(mgr.mSunFlags & TSunMgr::kWarpEnabled, 0);
}

}  // namespace

namespace {

TEST(MarineSnow, RegistersItsParticleOnce) {
  clearParticleRegistry();
  TMarineSnow snow("snow");
  snow.afterLoad();
  EXPECT_TRUE(isParticleRegistered(331));
  clearParticleRegistry();
}

}  // namespace

namespace {

// ---- Hostile input ---------------------------------------------------------------------------------

// Sky right of the centre column: with the sun centred and Y scale 10 that takes the three outer
// points on the right (x offsets 0.707R, R, 0.707R with R = 0.14) and the three inner ones (half
// those): 6 points whose mean x offset is R × (1 + 2 × 0.707) / 4 = 0.08449 and mean y offset 0.
bool farRightOfCentre(std::uint16_t x, std::uint16_t, std::uint32_t* z) {
  *z = x > 320 ? 0xFFFFFF : 0;
  return true;
}

// The glow's centre is the mean of the points the sun counted. A sampling token arriving between
// the sun's and the glow's movement must not swap the set under the count: with 6 points counted
// (r = 6/17) the offset target is 320 × 0.08449 × (1 - 2r) = 7.952 and the first chase step 0.7952.
TEST(SunGlow, CentreUsesThePointsTheCountWasTakenFrom) {
  TSunModel sun("sun", false);
  sun.mPosition = {0, 0, -1000};
  sun.mScale = {10, 10, 10};
  const TSkyEnv env = cameraEnv({0, 0, 0}, {0, 0, -1});
  sun.movement(env);
  sun.sampleVisibility(false, &farRightOfCentre);
  sun.movement(env);
  ASSERT_EQ(sun.mVisibleCount, 6);
  sun.sampleVisibility(false, &nearEverywhere);  // the next frame's token, early
  TSunGlow glow(0, "glow");
  glow.movement(sun);
  EXPECT_NEAR(glow.mOffset[0], 0.7952f, 0.002f);
  EXPECT_NEAR(glow.mOffset[1], 0.0f, 1e-5f);
}

// Scene positions and scales, and camera states, that have no sane screen place: every screen
// point stays finite (on screen, or the off-screen 10000), pixels stay on the virtual screen or -1,
// the glow, flare and dazzle stay finite and recover once the view is sane again. A sun far beyond
// float range of its square (or very near the eye) still lies in its direction.
TEST(SunModel, HostilePositionsScalesAndCamerasStayContained) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  enum Expect { kCentred, kOff, kAny };
  struct Case {
    const char* what;
    Vec position;
    Vec scale;
    Vec eye, target;
    Expect expect;
    float fovy = 90.0f;
  };
  const Case cases[] = {
      {"sun at the eye", {0, 0, 0}, {10, 10, 10}, {0, 0, 0}, {0, 0, -1}, kOff},
      {"sun 1e25 away", {0, 0, -1e25f}, {10, 10, 10}, {0, 0, 0}, {0, 0, -1}, kCentred},
      {"sun 1e-30 from the eye", {0, 0, -1e-30f}, {10, 10, 10}, {0, 0, 0}, {0, 0, -1}, kCentred},
      {"sun NaN", {kNaN, 0, -1000}, {10, 10, 10}, {0, 0, 0}, {0, 0, -1}, kOff},
      {"sun infinite", {0, 0, -kInf}, {10, 10, 10}, {0, 0, 0}, {0, 0, -1}, kOff},
      {"scale NaN", {0, 0, -1000}, {kNaN, kNaN, kNaN}, {0, 0, 0}, {0, 0, -1}, kCentred},
      {"scale infinite", {0, 0, -1000}, {kInf, kInf, kInf}, {0, 0, 0}, {0, 0, -1}, kCentred},
      {"camera straight up", {0, 1000, 0}, {10, 10, 10}, {0, 0, 0}, {0, 1, 0}, kAny},
      {"camera straight down", {0, -1000, 0}, {10, 10, 10}, {0, 0, 0}, {0, -1, 0}, kAny},
      {"eye on the target", {0, 0, -1000}, {10, 10, 10}, {0, 0, 0}, {0, 0, 0}, kAny},
      {"field of view 180", {0, 0, -1000}, {10, 10, 10}, {0, 0, 0}, {0, 0, -1}, kAny, 180.0f},
      {"field of view 0", {0, 0, -1000}, {10, 10, 10}, {0, 0, 0}, {0, 0, -1}, kAny, 0.0f},
      {"field of view NaN", {0, 0, -1000}, {10, 10, 10}, {0, 0, 0}, {0, 0, -1}, kAny, kNaN},
  };
  ASSERT_TRUE(ZMathInitSinCosTable(14));
  const auto finite = [](float v) { return std::isfinite(v); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSunMgr mgr("mgr");
    mgr.mHasSunModel = 1;
    TSunModel sun("sun", false);
    sun.mPosition = {0, 0, -1000};
    sun.mScale = {10, 10, 10};
    TSunGlow glow(0, "glow");
    TSunLensFlare flare("flare");
    const TSkyEnv good = cameraEnv({0, 0, 0}, {0, 0, -1});
    TSkyEnv bad = cameraEnv(c.eye, c.target, c.fovy);
    const auto frame = [&](const TSkyEnv& env) {
      sun.movement(env);
      sun.sampleVisibility(false, &farRightOfCentre);
      glow.movement(sun);
      glow.calc(1.0f);
      flare.movement(sun);
      if (flare.visible(env, sun)) flare.calc(env, sun);
    };
    for (int i = 0; i < 10; ++i) frame(good);
    sun.mPosition = c.position;
    sun.mScale = c.scale;
    for (int i = 0; i < 3; ++i) {
      frame(bad);
      for (int p = 0; p < TSunModel::kPoints; ++p) {
        EXPECT_TRUE(finite(sun.mScreen[p][0]) && finite(sun.mScreen[p][1])) << p;
        EXPECT_TRUE(sun.mPixels[p][0] == -1 || (sun.mPixels[p][0] >= 0 && sun.mPixels[p][0] <= 639)) << p;
        EXPECT_TRUE(sun.mPixels[p][1] == -1 || (sun.mPixels[p][1] >= 0 && sun.mPixels[p][1] <= 447)) << p;
      }
      EXPECT_TRUE(finite(glow.mOffset[0]) && finite(glow.mOffset[1]) && finite(glow.mAlpha) && finite(glow.mScale));
      EXPECT_TRUE(finite(flare.mBrightness));
      for (const auto& row : flare.mBaseMatrix) {
        for (float v : row) EXPECT_TRUE(finite(v));
      }
      EXPECT_GE(mgr.getDazzle(), 0);
      EXPECT_LE(mgr.getDazzle(), 100);
    }
    if (c.expect == kCentred) {
      EXPECT_NEAR(sun.mScreen[0][0], 0.0f, 1e-4f);
      EXPECT_NEAR(sun.mScreen[0][1], 0.0f, 1e-4f);
      EXPECT_NEAR(sun.mWorldPosition.z, -250000.0f, 1.0f);
      EXPECT_TRUE(sun.visibleForDrawing(bad));
    } else if (c.expect == kOff) {
      EXPECT_EQ(sun.mScreen[0][0], 10000.0f);
      EXPECT_FALSE(sun.visibleForDrawing(bad));
    }
    // Back to a sane stage: the glow settles on its offset target of 7.952 again.
    sun.mPosition = {0, 0, -1000};
    sun.mScale = {10, 10, 10};
    for (int i = 0; i < 400; ++i) frame(good);
    EXPECT_NEAR(glow.mOffset[0], 7.952f, 0.02f);
    EXPECT_NEAR(glow.mOffset[1], 0.0f, 0.01f);
  }
}

// The haze's name field read short (the block cut at any byte) or without a terminator is refused
// whole: no model is looked for under a name the file does not hold.
TEST(Shimmer, NameFieldCutShortOrUnterminatedIsRefused) {
  const auto full = kvr::fixtures::haze_object_stream("haze", kvr::fixtures::name_field32("haze_a"));
  for (std::size_t length = 0; length <= full.size(); ++length) {
    ZSPMemoryInputStream stream(full.data(), static_cast<std::int32_t>(length));
    Shimmer haze("haze");
    ::testing::internal::CaptureStdout();
    haze.load(stream);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (length == full.size()) {
      EXPECT_STREQ(haze.mModelName, "haze_a");
      EXPECT_NE(out.find("/scene/mapObj/haze_a.bmd"), std::string::npos) << out;
    } else {
      EXPECT_STREQ(haze.mModelName, "") << length;
      EXPECT_TRUE(haze.mResourcesMissing) << length;
      EXPECT_EQ(out.find("/scene/mapObj/"), std::string::npos) << length << ": " << out;
    }
  }
  struct Case {
    std::vector<std::uint8_t> field;
    const char* kept;
  };
  const std::vector<std::uint8_t> unterminated(32, 'a');
  std::vector<std::uint8_t> thirtyOne(32, 'b');
  thirtyOne[31] = 0;
  for (const Case& c : {Case{unterminated, ""}, Case{thirtyOne, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
                        Case{kvr::fixtures::name_field32("\x83\x5C\x83\x5C"), "\x83\x5C\x83\x5C"}}) {
    const auto bytes = kvr::fixtures::haze_object_stream("haze", c.field);
    ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    Shimmer haze("haze");
    ::testing::internal::CaptureStdout();
    haze.load(stream);
    ::testing::internal::GetCapturedStdout();
    EXPECT_STREQ(haze.mModelName, c.kept);
  }
}

// The diagnostics keep their every-30th cadence however long the hero stands near the spot.
TEST(SunWarp, DiagnosticsCadenceSurvivesTheCounterWrapping) {
  WarpStage stage;
  stage.mgr.mWarpPoint = {2000, 0, -3000};
  TSkyEnv env = stage.look(0, 0, {2090, 0, -2601});
  stage.mgr.mDiagnosticCalls = 0xFFFFFFFFu - 44;
  std::vector<int> printed;
  for (int call = 0; call < 120; ++call) {
    ::testing::internal::CaptureStdout();
    stage.mgr.warpCheck(env, true);
    if (!::testing::internal::GetCapturedStdout().empty()) printed.push_back(call);
  }
  ASSERT_GE(printed.size(), 3u);
  for (std::size_t i = 1; i < printed.size(); ++i) EXPECT_EQ(printed[i] - printed[i - 1], 30) << i;
}

// The draw-sync token arrives on its own thread while stages come and go: a stage's sun model is
// forgotten, then its memory is scribbled over and freed without its destructor (the stage heap's
// way). Once forgotten, no sampling may touch it. Run under the thread sanitizer.
TEST(SunToken, SamplingOnTheDrawSyncThreadRacesTheStageTeardown) {
  static_assert(alignof(TSunModel) <= alignof(std::max_align_t));
  TSunMgr mgr("mgr");
  mgr.mHasSunModel = 1;
  gSunDepthPeek = &farEverywhere;
  std::atomic<bool> stop{false};
  std::atomic<std::uint32_t> tokens{0};
  std::thread gpu([&] {
    while (!stop.load()) {
      mgr.onToken(TSunMgr::kToken);
      tokens.fetch_add(1);
    }
  });
  // Frames wait for a token after their movement, as the drawn frame would.
  const auto awaitToken = [&] {
    const std::uint32_t from = tokens.load();
    while (tokens.load() - from < 2) std::this_thread::yield();
  };
  const TSkyEnv env = cameraEnv({0, 0, 0}, {0, 0, -1});
  std::int32_t seen = 0;
  for (int stageIndex = 0; stageIndex < 200; ++stageIndex) {
    void* memory = std::malloc(sizeof(TSunModel));
    ASSERT_NE(memory, nullptr);
    auto* sun = new (memory) TSunModel("sun", false);
    sun->mPosition = {0, 0, -1000};
    TSunGlow glow(0, "glow");
    TSunLensFlare flare("flare");
    for (int frame = 0; frame < 5; ++frame) {
      sun->movement(env);
      awaitToken();
      glow.movement(*sun);
      flare.movement(*sun);
      seen = std::max(seen, sun->mVisibleCount);
      EXPECT_GE(mgr.getDazzle(), 0);
    }
    TSunModel::forgetCurrent();
    std::memset(memory, 0xA5, sizeof(TSunModel));
    std::free(memory);
  }
  stop.store(true);
  gpu.join();
  gSunDepthPeek = nullptr;
  EXPECT_GT(seen, 0);
}

}  // namespace

namespace {

// The stage's sun objects go with its director: its heap is emptied without their destructors, so
// neither the sampling token nor the 2D screens may reach them through the process-wide pointers.
TEST(SunMgr, PointersGoWithTheStageDirector) {
  auto* director = new TRuvDirector();
  director->mArea = 3;
  TSunMgr mgr("mgr");
  TSunModel sun("sun", false);
  ASSERT_EQ(TSunMgr::current(), &mgr);
  ASSERT_EQ(TSunModel::current(), &sun);
  delete director;
  EXPECT_EQ(TSunMgr::current(), nullptr);
  EXPECT_EQ(TSunModel::current(), nullptr);
}

}  // namespace

namespace {

// NaN never fires the warp nor prints: a hero, warp point or sun screen place of NaN fails the
// distance or the screen test, and a NaN hero is not near the spot.
TEST(SunWarp, NaNNeverFiresNorPrints) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    Vec hero, point;
    float sx, sy;
  };
  for (const Case& c : {Case{"hero", {nan, 0, 0}, {0, 0, 0}, 0, 0}, Case{"hero z", {0, 0, nan}, {0, 0, 0}, 0, 0},
                        Case{"warp point", {0, 0, 0}, {nan, 0, 0}, 0, 0}, Case{"sun x", {0, 0, 0}, {0, 0, 0}, nan, 0},
                        Case{"sun y", {0, 0, 0}, {0, 0, 0}, 0, nan}}) {
    WarpStage stage;
    TSkyEnv env = stage.look(0, 0, c.hero);
    stage.mgr.mWarpPoint = c.point;
    EXPECT_FALSE(stage.mgr.warpFires(env, c.sx, c.sy)) << c.what;
    EXPECT_TRUE(stage.mgr.warpFires(env, 0, 0) == (std::isfinite(c.hero.x + c.hero.z + c.point.x))) << c.what;
  }
  WarpStage stage;
  TSkyEnv env = stage.look(0, 0, {nan, 0, nan});
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 31; ++i) EXPECT_FALSE(stage.mgr.warpCheck(env, true));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(requests().empty());
}

// A manager whose scene has no object named as a sun model samples nothing, whatever sun model
// exists; one whose named sun model is not a sun model object samples nothing and has no dazzle.
TEST(SunMgr, MissingPartnersSampleNothing) {
  gSunDepthPeek = &farEverywhere;
  const TSkyEnv env = cameraEnv({0, 0, 0}, {0, 0, -1});
  {
    TSunMgr mgr("mgr");
    TSunModel sun("sun", false);
    sun.mPosition = {0, 0, -1000};
    sun.movement(env);
    mgr.onToken(TSunMgr::kToken);
    sun.movement(env);
    EXPECT_EQ(sun.mVisibleCount, 0);
    EXPECT_EQ(mgr.getDazzle(), 0);
  }
  {
    TSunMgr mgr("mgr");
    mgr.mHasSunModel = 1;
    TSunModel::forgetCurrent();
    mgr.onToken(TSunMgr::kToken);
    EXPECT_EQ(mgr.getDazzle(), 0);
    EXPECT_FALSE(mgr.warpCheck(cameraEnv({0, 0, 0}, {0, 0, -1}), true));
  }
  gSunDepthPeek = nullptr;
}

}  // namespace

namespace {

// Two sun models in one scene: the later one is the stage's and the one sampled; the earlier one
// going away leaves it so, and only its own end clears it.
TEST(SunModel, TwoInOneSceneTheLaterIsSampled) {
  gSunDepthPeek = &farEverywhere;
  const TSkyEnv env = cameraEnv({0, 0, 0}, {0, 0, -1});
  TSunMgr mgr("mgr");
  mgr.mHasSunModel = 1;
  auto* first = new TSunModel("first", false);
  TSunModel second("second", false);
  for (TSunModel* sun : {first, &second}) {
    sun->mPosition = {0, 0, -1000};
    sun->movement(env);
  }
  delete first;
  EXPECT_EQ(TSunModel::current(), &second);
  mgr.onToken(TSunMgr::kToken);
  second.movement(env);
  EXPECT_EQ(second.mVisibleCount, 17);
  gSunDepthPeek = nullptr;
}

}  // namespace
