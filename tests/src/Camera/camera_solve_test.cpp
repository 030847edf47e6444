// The per-frame solve over a flat map: auto-follow, walls, ground, the freeze, the multi-target
// kind and the free camera.
#include <cmath>

#include <gtest/gtest.h>

#include "Camera/CameraMath.h"
#include "Camera/CoasterCamera.h"
#include "Camera/FreeCamera.h"
#include "camera_env.h"
#include "port/input_mouse.h"
#include "port/qol.h"
#include "port/settings.h"

namespace {

TEST(CameraSolve, AutoFollowTurnsTowardsTheBackByTheQuarterTurnRule) {
  // Cushions 0: no dragging, so the yaw itself follows. At ratio 0.2 the ground follow speed is
  // 3.5 + (1 - 3.5) × 0.2 = 3; a hero moving 5 units a frame gives w = 25; at a quarter turn
  // u = 1, so the yaw moves 75 units towards the hero's back.
  struct Case {
    const char* what;
    std::int16_t yaw;
    float speed;
    std::int32_t step;
  };
  const Case cases[] = {{"quarter turn", 0x4000, 5.0f, 75},
                        {"straight behind", -32768, 5.0f, 0},
                        {"straight ahead", 0, 5.0f, 0},
                        {"hero standing", 0x4000, 0.0f, 0}};
  for (const Case& c : cases) {
    camtest::Stage stage;
    CPolarSubCamera& cam = *stage.camera;
    cam.mKindParams[0].mSLCushionMin.set(0.0f);
    cam.mKindParams[0].mSLCushionMax.set(0.0f);
    cam.resetToRatioAndYaw(0.2f, c.yaw);
    stage.frame();  // still: measures the final yaw
    const std::int16_t before = cam.mSolver.mYaw;
    stage.hero.mPosition.z += c.speed;
    stage.frame();
    EXPECT_NEAR(static_cast<std::int16_t>(cam.mSolver.mYaw - before), c.step, 1) << c.what;
  }
}

TEST(CameraSolve, WallRadiusZeroDisablesTheWallCorrection) {
  // The eye's place without a wall; a wall facing -Z 44 units in front of where the eye starts.
  // With radius 80 the eye is pushed out to 80 from it; with radius 0 it is where it is without.
  struct Case {
    bool wall;
    float radius;
  };
  float free = 0.0f;
  for (const Case c : {Case{false, 80.0f}, Case{true, 0.0f}, Case{true, 80.0f}}) {
    camtest::Stage stage;
    CPolarSubCamera& cam = *stage.camera;
    cam.resetToRatioAndYaw(0.2f, -32768);  // behind the hero, towards -Z
    const float face = cam.mSolver.mDesiredEye.z + 44.0f;
    if (c.wall) stage.map.mBoxes.push_back({-1000.0f, face, 1000.0f, face + 56.0f, -1000.0f, 5000.0f});
    cam.mNormalParams.mSLWallCheckRadius.set(c.radius);
    stage.frame();
    const float z = cam.mSolver.mDesiredEye.z;
    if (!c.wall) {
      free = z;
      EXPECT_GT(face - z, 30.0f);
    } else if (c.radius == 0.0f) {
      EXPECT_EQ(z, free);
    } else {
      EXPECT_NEAR(face - z, 80.0f, 0.01f);
    }
  }
}

TEST(CameraSolve, TheSliderKindKeeps400AboveTheGround) {
  // At ratio 0 the eye stands 450 × sin(880 units, the table's step of 894) + 133.4 ≈ 171.3 above
  // the hero's ground.
  struct Case {
    std::int32_t kind;
    float least, most;
  };
  const Case cases[] = {{kCamSlider, 400.0f, 400.0f}, {kCamFollow, 171.0f, 173.0f}};
  for (const Case& c : cases) {
    camtest::Stage stage;
    CPolarSubCamera& cam = *stage.camera;
    cam.changeKind(c.kind, 1);
    cam.resetToRatioAndYaw(0.0f, -32768);
    stage.frame();
    EXPECT_GE(cam.mSolver.mDesiredEye.y, c.least - 0.01f) << c.kind;
    EXPECT_LE(cam.mSolver.mDesiredEye.y, c.most + 0.01f) << c.kind;
  }
}

TEST(CameraSolve, FreezeAfterSixteenFramesThenZoom) {
  for (const bool noZoom : {false, true}) {
    camtest::Stage stage;
    CPolarSubCamera& cam = *stage.camera;
    stage.hero.mStateFlags = 0x400;
    if (noZoom) cam.mFlags |= CPolarSubCamera::kFlagFrozenNoZoom;
    for (int i = 0; i < 16; ++i) stage.frame();
    EXPECT_EQ(cam.mFlags & CPolarSubCamera::kFlagFrozen, 0) << noZoom;
    stage.frame();  // the 16-frame delay ran out
    EXPECT_NE(cam.mFlags & CPolarSubCamera::kFlagFrozen, 0) << noZoom;
    EXPECT_EQ(cam.mDeathZoomFrames, noZoom ? 0 : 342) << noZoom;
    const float fovy = cam.mFovy;
    for (int i = 0; i < 400; ++i) stage.frame();
    EXPECT_EQ(cam.mDeathZoomFrames, 0);
    if (noZoom) {
      EXPECT_EQ(cam.mFovy, fovy);
    } else {
      // The zoom ends on 10500 / distance, clamped to 5..80.
      const Vec& e = cam.mPosition;
      const Vec& t = cam.mTarget;
      const float d = std::sqrt((e.x - t.x) * (e.x - t.x) + (e.y - t.y) * (e.y - t.y) + (e.z - t.z) * (e.z - t.z));
      EXPECT_NEAR(cam.mFovy, std::fmin(80.0f, std::fmax(5.0f, 10500.0f / d)), 0.5f);
      EXPECT_NE(cam.mFovy, fovy);
    }
  }
}

TEST(CameraSolve, CoincidingEyeAndTargetKeepThePreviousPair) {
  camtest::Stage stage;
  CPolarSubCamera& cam = *stage.camera;
  cam.mPrevFinalEye = {1, 2, 3};
  cam.mPrevFinalTarget = {4, 5, 6};
  cam.mFinalEye = cam.mFinalTarget = {7, 7, 7};
  cam.postProcess();
  EXPECT_EQ(cam.mFinalEye.x, 1.0f);
  EXPECT_EQ(cam.mFinalTarget.z, 6.0f);
}

TEST(CameraMultiTarget, ListOperations) {
  camtest::Stage stage(12, 0);
  CPolarSubCamera& cam = *stage.camera;
  EXPECT_EQ(cam.mKind, kCamMultiPlayer);
  Vec a{}, b{}, c{}, d{}, e{};
  for (Vec* p : {&a, &b, &a, &c}) EXPECT_TRUE(cam.addLookTarget(p, 60.0f, 150.0f));
  EXPECT_FALSE(cam.addLookTarget(&d, 60.0f, 150.0f));  // full
  EXPECT_FALSE(cam.removeLookTarget(&e));
  EXPECT_TRUE(cam.removeLookTarget(&a));  // the first of two
  const TCameraMultiTargets& list = cam.mMultiTargets;
  ASSERT_EQ(list.mCount, 3);
  EXPECT_EQ(list.mEntries[0].position, &b);
  EXPECT_EQ(list.mEntries[1].position, &a);
  EXPECT_EQ(list.mEntries[2].position, &c);
  camtest::Stage other(1, 1);
  EXPECT_FALSE(other.camera->addLookTarget(&a, 0, 0));  // no list outside area 12, scenario 0
}

TEST(CameraMultiTarget, OneTargetAndNone) {
  camtest::Stage stage(12, 0);
  CPolarSubCamera& cam = *stage.camera;
  stage.frame();
  const Vec eye = cam.mFinalEye, target = cam.mFinalTarget;
  stage.frame();  // no targets: aims for last frame's eye and target
  EXPECT_EQ(cam.mSolver.mBaseEye.x, eye.x);
  EXPECT_EQ(cam.mSolver.mDesiredTarget.z, target.z);
  // One target: 1.5 × 0 + 300 is raised to 450; pitch 894 at t = 0 (880 in the 4096-step sine
  // table); the eye on the +Z side.
  Vec p{100.0f, 0.0f, 200.0f};
  cam.addLookTarget(&p, 60.0f, 150.0f);
  stage.frame();
  EXPECT_NEAR(cam.mSolver.mDesiredTarget.y, 133.398f, 1e-3f);
  EXPECT_NEAR(cam.mSolver.mBaseEye.x, 100.0f, 1e-3f);
  EXPECT_NEAR(cam.mSolver.mBaseEye.y, 133.398f + 450.0f * std::sin(880.0f / 32768.0f * 3.1415927f), 0.2f);
  EXPECT_NEAR(cam.mSolver.mBaseEye.z, 200.0f + 450.0f * std::cos(880.0f / 32768.0f * 3.1415927f), 0.2f);
}

TEST(CameraMultiTarget, EqualDistancesGiveTheLeastPitch) {
  camtest::Stage stage(12, 0);
  CPolarSubCamera& cam = *stage.camera;
  cam.mKindParams[2].mSLDistMin.set(1000.0f);
  cam.mKindParams[2].mSLDistMax.set(1000.0f);
  Vec a{-1000.0f, 0.0f, 0.0f}, b{1000.0f, 0.0f, 0.0f};
  cam.addLookTarget(&a, 0, 0);
  cam.addLookTarget(&b, 0, 0);
  stage.frame();
  EXPECT_NEAR(cam.mSolver.mBaseEye.y - cam.mSolver.mDesiredTarget.y, 1000.0f * std::sin(880.0f / 32768.0f * 3.1415927f),
              0.2f);
}

TEST(CameraMultiTarget, LongTimelineSettlesOnTheWidestFraming) {
  // Two players walk apart 10 units a frame for 300 frames (spread 3000: distance 2000, pitch
  // 10000), then stand for 300 frames; the eye settles on the base eye.
  camtest::Stage stage(12, 0);
  CPolarSubCamera& cam = *stage.camera;
  Vec a{}, b{};
  cam.addLookTarget(&a, 60.0f, 150.0f);
  cam.addLookTarget(&b, 60.0f, 150.0f);
  float widest = 0.0f;
  for (int t = 1; t <= 600; ++t) {
    if (t <= 300) {
      a.x = -5.0f * t;
      b.x = 5.0f * t;
    }
    stage.frame();
    const float dz = cam.mFinalEye.z - cam.mFinalTarget.z;
    widest = std::fmax(widest, dz);
    if (t == 150) {
      // Spread 1500: 1.5 × 1500 + 300 = 2550, held at 2000.
      EXPECT_NEAR(cam.mSolver.mBaseEye.z, 2000.0f * 0.5742f, 1.0f);
    }
  }
  EXPECT_NEAR(cam.mFinalEye.x, 0.0f, 0.1f);
  EXPECT_NEAR(cam.mFinalEye.y, 133.398f + 2000.0f * 0.81873f, 1.0f);
  EXPECT_NEAR(cam.mFinalEye.z, 2000.0f * 0.57417f, 1.0f);
  EXPECT_NEAR(cam.mFinalTarget.y, 133.398f, 0.1f);
  EXPECT_LE(widest, 2000.0f * 0.57417f + 1.0f);  // never beyond the widest framing
}

class FreeCamera : public ::testing::Test {
protected:
  void SetUp() override { gFreeCameraSettings.enabled = true; }
  camtest::Stage stage;  // installs the flat map
  const Vec hero{0.0f, 0.0f, 0.0f};
  Vec eye{0.0f, 110.0f, -3000.0f}, target{0.0f, 110.0f, 0.0f};
  std::int16_t yaw = -32768;
  bool call(float sx, float sy, bool turn, bool reset, std::int16_t facing = 0) {
    return applyFreeCamera(&eye, &target, &yaw, 0, hero, facing, sx, sy, turn, reset);
  }
};

TEST_F(FreeCamera, StartDistanceZoomAndWallPullIn) {
  ASSERT_TRUE(call(0, 0, false, true));
  EXPECT_NEAR(eye.z, -1100.0f, 0.01f);  // 3000 is out of 600..2500: 1100
  EXPECT_NEAR(eye.y, 110.0f, 0.01f);
  EXPECT_EQ(target.y, 110.0f);
  gFreeCameraSettings.zoom = 1.5f;
  call(0, 0, false, false);
  EXPECT_NEAR(eye.z, -1650.0f, 0.01f);
  // A wall across the line at z = -500: the eye stops at 0.98 × 500, then 30 nearer.
  stage.map.mBoxes.push_back({-1000.0f, -600.0f, 1000.0f, -500.0f, -1000.0f, 5000.0f});
  call(0, 0, false, false);
  EXPECT_NEAR(eye.z, -460.0f, 0.01f);
  gFreeCameraSettings.enabled = false;
  EXPECT_FALSE(call(0, 0, false, false));
  EXPECT_FALSE(gFreeCamera.active);
}

TEST_F(FreeCamera, PitchClamps) {
  call(0, 0, false, true);
  for (int i = 0; i < 100; ++i) call(0, 1.0f, false, false);
  EXPECT_EQ(gFreeCamera.pitch, -1024.0f);
  for (int i = 0; i < 100; ++i) call(0, -1.0f, false, false);
  EXPECT_EQ(gFreeCamera.pitch, 9984.0f);
}

TEST_F(FreeCamera, TurnButtonSwingsBehindUntilTheStickIsTouched) {
  yaw = 0;  // in front of a hero facing +Z
  call(0, 0, true, true);
  EXPECT_NEAR(gFreeCamera.yaw, -0.35f * 32768.0f, 0.01f);
  EXPECT_TRUE(gFreeCamera.recentring);
  const float y1 = gFreeCamera.yaw;
  call(0, 0, false, false);  // no input: the swing goes on
  const std::int16_t h = static_cast<std::int16_t>(-32768 - static_cast<std::int32_t>(y1));
  EXPECT_NEAR(gFreeCamera.yaw, y1 + 0.35f * h, 0.01f);
  call(0.5f, 0, false, false);  // the stick stops it
  EXPECT_FALSE(gFreeCamera.recentring);
  for (int i = 0; i < 60; ++i) call(0, 0, true, false);
  EXPECT_FALSE(gFreeCamera.recentring);  // within 199 units of the back it ends
}

}  // namespace

namespace {

class CoasterCamera : public ::testing::Test {
protected:
  void SetUp() override { camtest::initSinTable(); }
};

TEST_F(CoasterCamera, SwingStaysWithinItsLimits) {
  TCoasterCameraState state;
  for (int i = 0; i < 1000; ++i) {
    state.stepSwing(1.0f, 1.0f);  // right and up, held
    ASSERT_GE(state.mLookPitch, -10000);
    ASSERT_LE(state.mLookYaw, 10000);
  }
  EXPECT_EQ(state.mPitchTarget, -10000);
  EXPECT_EQ(state.mYawTarget, 10000);
  // The chase stops once a step truncates to 0: within 24 units of the target.
  EXPECT_LE(state.mLookPitch, -10000 + 24);
  EXPECT_GE(state.mLookYaw, 10000 - 24);
}

TEST_F(CoasterCamera, RollOfTheCarsUpVector) {
  struct Case {
    Vec up;
    std::int16_t roll;
  };
  const Case cases[] = {{{0, 1, 0}, 0},        {{1, 1, 0}, -8192},     {{-1, 1, 0}, 8192},
                        {{1, 0, 0}, -16384},   {{-1, 0, 0}, 16384},    {{0, -1, 0}, -32768}};
  for (const Case& c : cases) EXPECT_EQ(coasterRollOf(c.up), c.roll) << c.up.x << "," << c.up.y;
}

TEST_F(CoasterCamera, RotateAboutAxesReadsTheSecondAxisAfterTheFirstTurn) {
  Vec point{0.0f, 100.0f, 0.0f}, vector{0.0f, 0.0f, 1.0f};
  // A quarter about +Y turns the vector to +X; a quarter about that turned vector takes +Y to +Z.
  rotateAboutAxes(0x4000, 0x4000, {0.0f, 1.0f, 0.0f}, &vector, {0.0f, 0.0f, 0.0f}, &point, &vector);
  EXPECT_NEAR(vector.x, 1.0f, 1e-4f);
  EXPECT_NEAR(point.x, 0.0f, 1e-3f);
  EXPECT_NEAR(point.y, 0.0f, 1e-3f);
  EXPECT_NEAR(point.z, 100.0f, 1e-3f);
  // A zero axis only scales the offset from the centre by the cosine.
  Vec p{10.0f, 10.0f, 110.0f}, v{0.0f, 1.0f, 0.0f};
  const Vec zero{0.0f, 0.0f, 0.0f};
  rotateAboutAxes(0x2000, 0, zero, &zero, {10.0f, 10.0f, 10.0f}, &p, &v);
  EXPECT_NEAR(p.z, 10.0f + 70.7107f, 1e-2f);
  EXPECT_EQ(v.y, 1.0f);
}

}  // namespace

namespace {

TEST(CameraHouse, ProbeFindsTheHouseFloorBelowTheNearPlane) {
  // Floor of kind 0x600: its attribute is the house code; 0xFFFF counts as no house. A found
  // house stays at least mInHouseMinFrame (24) frames.
  struct Case {
    std::uint16_t kind, attribute;
    std::int16_t code;
  };
  const Case cases[] = {{0x600, 5, 5}, {0x600, 0xFFFF, -1}, {0x8000, 5, -1}};
  for (const Case& c : cases) {
    camtest::Stage stage;
    stage.map.mGroundKind = c.kind;
    stage.map.mGroundAttribute = c.attribute;
    stage.camera->probeHouse(true);
    EXPECT_EQ(stage.camera->mProbedCode, c.code) << c.attribute;
    EXPECT_EQ(stage.camera->mInHouseCode, c.code) << c.attribute;
    EXPECT_EQ(stage.camera->mInHouseFrames, c.code != -1 ? 1 : 0) << c.attribute;  // no house: nothing counted
  }
  camtest::Stage stage;
  stage.map.mGroundKind = 0x600;
  stage.map.mGroundAttribute = 3;
  stage.camera->probeHouse(true);
  stage.map.mGroundKind = 0x8000;
  for (int i = 0; i < 22; ++i) stage.camera->probeHouse(true);
  EXPECT_EQ(stage.camera->mInHouseCode, 3);  // 1 + 22 frames counted
  stage.camera->probeHouse(true);
  EXPECT_EQ(stage.camera->mInHouseCode, 3);  // the 24th
  stage.camera->probeHouse(true);
  EXPECT_EQ(stage.camera->mInHouseCode, -1);
}

TEST(CameraMathGrid, NearPlanePoints) {
  camtest::initSinTable();
  Vec points[9];
  std::int16_t angles[3];
  // Looking along +Z from the origin: right is -X (the eye's left-hand rule for +Z), up is +Y.
  calcNearPlanePoints(points, angles, {0, 0, 0}, {0, 0, 100}, 0, 10.0f, 8.0f, 6.0f);
  EXPECT_NEAR(points[4].z, 10.0f, 1e-5f);
  EXPECT_NEAR(points[1].y, 3.0f, 1e-5f);   // top-centre
  EXPECT_NEAR(points[7].y, -3.0f, 1e-5f);  // bottom-centre
  EXPECT_NEAR(std::fabs(points[3].x), 4.0f, 1e-5f);
  EXPECT_NEAR(points[3].x, -points[5].x, 1e-5f);
  EXPECT_EQ(angles[1], 0);
  EXPECT_EQ(angles[2], 0);
  // A quarter-turn roll swaps the axes: the top-centre point now lies beside the centre.
  calcNearPlanePoints(points, nullptr, {0, 0, 0}, {0, 0, 100}, 0x4000, 10.0f, 8.0f, 6.0f);
  EXPECT_NEAR(points[1].y, 0.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(points[1].x), 3.0f, 1e-4f);
}

}  // namespace

namespace {

TEST(CoasterSolve, SwitchingViewsSnapsAtOnce) {
  camtest::Stage stage(58, 1);  // the ride, scenario 1
  CPolarSubCamera& cam = *stage.camera;
  ASSERT_EQ(cam.mKind, kCamJetCoaster);
  EXPECT_TRUE(cam.isJetCoasterFlag());  // the ride begins in the aim view
  stage.frame();
  // To the ride view: its animation's camera (eye (0, 0, 500), target the origin, hero at the
  // origin, no swing) is taken in that very frame.
  stage.pad.mActionsStarted = 0x4000;
  stage.frame();
  stage.pad.mActionsStarted = 0;
  EXPECT_FALSE(cam.isJetCoasterFlag());
  EXPECT_NEAR(cam.mPosition.z, 500.0f, 1e-3f);
  EXPECT_NEAR(cam.mPosition.y, 0.0f, 1e-3f);
  EXPECT_NEAR(cam.mTarget.z, 0.0f, 1e-3f);
  EXPECT_EQ(cam.mFovy, 60.0f);
  // Back to the aim view: the ratio from the offset angle (0 here: ratio 0, distance 450), the eye
  // behind along the car's Z axis.
  stage.pad.mActionsStarted = 0x4000;
  stage.frame();
  stage.pad.mActionsStarted = 0;
  EXPECT_TRUE(cam.isJetCoasterFlag());
  EXPECT_EQ(cam.mRoll, 0);
  // The look point raised again along the up vector, which the pitch (894, 880 in the table)
  // has tilted about the car's X axis.
  EXPECT_NEAR(cam.mTarget.y, 133.398f * (1.0f + std::cos(880.0f / 32768.0f * 3.1415927f)), 0.01f);
  EXPECT_LT(cam.mPosition.z, -400.0f);
}

TEST(CoasterSolve, HeldEyeKeepsPitchYawAndRatio) {
  camtest::Stage stage(58, 1);
  CPolarSubCamera& cam = *stage.camera;
  stage.frame();
  cam.mEyeHold = 100;
  const float ratio = cam.mSolver.mRatio;
  const std::int16_t pitch = cam.mSolver.mPitch;
  stage.hero.mRideYaw = 0x3000;
  stage.pad.mStick[1] = 1.0f;
  stage.frame();
  EXPECT_EQ(cam.mSolver.mRatio, ratio);
  EXPECT_EQ(cam.mSolver.mPitch, pitch);
  EXPECT_NE(cam.mSolver.mYaw, 0x3000);
  EXPECT_EQ(cam.mEyeHold, 100);  // the ride's solver never counts the holds down
}

}  // namespace

namespace {

TEST(CameraTower, FacesTheCentreUntilTheStickTurnsIt) {
  // No centre object: the origin. Hero 1000 along +X: the eye should swing to the +X side (yaw
  // 0x4000); a quarter turn away, the step is 0.5 × 300 = 150 units a frame.
  camtest::Stage stage;
  CPolarSubCamera& cam = *stage.camera;
  stage.hero.mPosition = stage.hero.mPrevPosition = {1000.0f, 0.0f, 0.0f};
  cam.changeKind(39, 1);
  cam.resetToRatioAndYaw(0.2f, -32768);
  stage.frame();
  EXPECT_EQ(static_cast<std::int16_t>(cam.mSolver.mYaw - (-32768)), -150);
  stage.pad.mCStick[0] = 0.5f;  // the stick takes over: 0.5 × 250 a frame
  stage.frame();
  const std::int16_t turned = cam.mSolver.mYaw;
  EXPECT_NE(cam.mFlags & CPolarSubCamera::kFlagTowerStick, 0);
  stage.pad.mCStick[0] = 0.0f;
  stage.frame();  // the hero stands: the tower turn waits
  EXPECT_EQ(cam.mSolver.mYaw, turned);
}

}  // namespace

namespace {

// The polar camera after a settled stage and one more frame, with a mouse turn (yaw units,
// elevation ratio) gathered before it.
struct TurnResult {
  std::int16_t yaw;
  float ratio;
};
TurnResult FrameWithMouseTurn(float yaw, float ratio, std::uint32_t status, bool freeCamera) {
  camtest::Stage stage;
  stage.hero.mStatus = status;
  for (int i = 0; i < 5; ++i) stage.frame();
  stage.camera->mSolver.mRatio = 0.5f;
  gFreeCameraSettings.enabled = freeCamera;
  gFreeCameraSettings.mouseYaw = yaw;
  gFreeCameraSettings.mouseRatio = ratio;
  stage.frame();
  return {stage.camera->mSolver.mYaw, stage.camera->mSolver.mRatio};
}

TEST(MouseCamera, TurnsThePolarCameraUnlessHeldOrFree) {
  const TurnResult still = FrameWithMouseTurn(0, 0, 0, false);
  struct Case {
    float yaw, ratio;
    std::uint32_t status;
    bool freeCamera;
    std::int32_t yawChange;
    float ratioChange;
  } cases[] = {
      {1000.5f, 0.1f, 0, false, 1000, 0.1f},
      {-280.0f, 0.0f, 0, false, -280, 0.0f},
      {1000.0f, 0.1f, 0x1320, false, 0, 0.0f},  // hanging from a pole: the mouse is ignored
      {1000.0f, 0.1f, 0, true, 0, 0.0f},        // the free camera takes the mouse itself
      {NAN, INFINITY, 0, false, 0, 0.0f},
  };
  for (const Case& c : cases) {
    const TurnResult base = c.status == 0 ? still : FrameWithMouseTurn(0, 0, c.status, c.freeCamera);
    const TurnResult turned = FrameWithMouseTurn(c.yaw, c.ratio, c.status, c.freeCamera);
    const TurnResult ref = c.freeCamera ? FrameWithMouseTurn(0, 0, c.status, true) : base;
    EXPECT_EQ(static_cast<std::int16_t>(turned.yaw - ref.yaw), c.yawChange) << c.yaw << " " << c.status;
    EXPECT_NEAR(turned.ratio - ref.ratio, c.ratioChange, 1e-4f) << c.ratio << " " << c.status;
  }
}

// Mouse motion is a turn of the frame it was made in: motion the camera did not take (a demo or
// talk camera ran, the game was held) is gone by the next frame rather than swinging the camera
// at once when the ordinary camera comes back.
TEST(MouseCamera, MotionTheCameraDidNotTakeIsGoneByTheNextFrame) {
  for (const bool freeCamera : {false, true}) {
    port::settings_record = port::settings::defaults();
    port::settings_record.free_camera = freeCamera;
    port::qol::reset();
    port::input::mouse::reset();
    gFreeCameraSettings = TFreeCameraSettings{};
    port::input::mouse::capture_step({true, 0, 0, 0, 0});
    port::input::mouse::capture_step({true, 500, 40, 0, 0});
    readFreeCameraSettings();  // no camera takes this frame's motion
    port::input::mouse::capture_step({true, 10, -2, 0, 0});
    readFreeCameraSettings();
    if (freeCamera) {
      EXPECT_EQ(gFreeCameraSettings.mouseDX, 10.0f);
      EXPECT_EQ(gFreeCameraSettings.mouseDY, -2.0f);
    } else {
      float yaw = 0, ratio = 0;
      ASSERT_TRUE(takeMouseCameraTurn(&yaw, &ratio));
      // Sensitivity 40: 10 pixels are -10 x 40 x 0.7 yaw units, -2 pixels -2 x 40 x 0.00012 of ratio.
      EXPECT_NEAR(yaw, -280.0f, 1e-3f);
      EXPECT_NEAR(ratio, -0.0096f, 1e-6f);
    }
    port::settings_record = port::settings::defaults();
    port::qol::reset();
    port::input::mouse::reset();
    gFreeCameraSettings = TFreeCameraSettings{};
  }
}

}  // namespace
