// The frame of play through the real solve: the slope pitch over a ramp, talk kinds through the
// director's talk modes, the multi-target kind's holds and height follow, the pole hand-over, the
// interpolation copies, sticks that are no number, walls at the check radius and the quake slots.
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "Camera/CameraMath.h"
#include "camera_env.h"
#include "Zscene/ZSGViewObj.h"

namespace {

// Ground rising `slope` units per unit of z (z = 0 at height 0), of the kind given.
class RampMap : public standin::TFlatBoxMap {
public:
  float mSlope = 0.0f;
  float checkGroundIgnoreWater(float, float y, float z, const TCameraTriangle** out) const override {
    const float h = mSlope * z;
    mTri = TCameraTriangle{};
    if (y < h) {
      mTri.flags = 0x10;
      *out = &mTri;
      return -32767.0f;
    }
    mTri.kind = mGroundKind;
    *out = &mTri;
    return h;
  }

private:
  mutable TCameraTriangle mTri;
};

// One wall, whatever the point asked about: the plane x = -gap, facing +x.
class OneWallMap : public standin::TFlatBoxMap {
public:
  float mGap = 0.0f;
  std::int32_t checkWalls(float, float, float, float, std::int32_t most, const TCameraTriangle** out) const override {
    if (most < 1) return 0;
    mWall = TCameraTriangle{};
    mWall.kind = 0x8000;
    mWall.normal = {1.0f, 0.0f, 0.0f};
    mWall.d = mGap;
    out[0] = &mWall;
    return 1;
  }

private:
  mutable TCameraTriangle mWall;
};

TEST(CameraSlopePitch, TheGroundAheadTiltsThePitchFiftyUnitsAFrame) {
  // The eye stands behind the hero (towards -Z); the ground is probed 50 ahead along +Z. A ramp
  // rising 0.4 a unit is 20 higher there: the wanted pitch is the table's atan of 20 over 50
  // (3972), reached 50 units a frame.
  struct Case {
    const char* what;
    std::int32_t kind;
    std::uint16_t groundKind;
    float slope;
    bool spraying;
    std::int16_t after4;
  };
  const Case cases[] = {
      {"follow on a 0x8000 ramp", kCamFollow, 0x8000, 0.4f, false, 200},
      {"follow on a 0x2000 ramp", kCamFollow, 0x2000, 0.4f, false, 200},
      {"indoor kind on a ramp", kCamIndoor, 0x8000, 0.4f, false, 200},
      {"ground kind without the bits", kCamFollow, 0x0001, 0.4f, false, 0},
      {"kind that does not follow slopes", kCamWallJump, 0x8000, 0.4f, false, 0},
      {"spraying", kCamFollow, 0x8000, 0.4f, true, 0},
      {"steeper than the largest pitch", kCamFollow, 0x8000, 1.5f, false, 0},
      {"falling ground", kCamFollow, 0x8000, -0.4f, false, 0},
  };
  for (const Case& c : cases) {
    camtest::Stage stage;
    RampMap ramp;
    ramp.mSlope = c.slope;
    ramp.mGroundKind = 0x8000;
    gpCameraMap = &ramp;
    CPolarSubCamera& cam = *stage.camera;
    cam.changeKind(c.kind, 1);
    cam.resetToRatioAndYaw(0.2f, -32768);
    stage.hero.mGroundKind = c.groundKind;
    stage.hero.mGroundHeight = 0.0f;
    if (c.spraying) {
      stage.hero.mStateFlags = 0x8000;
      stage.hero.mStatus = 0x8000;
    }
    std::int16_t seen[4];
    for (std::int16_t& s : seen) {
      stage.frame();
      s = cam.mSlopePitch;
    }
    EXPECT_EQ(seen[3], c.after4) << c.what;
    if (c.after4 == 0) continue;
    EXPECT_EQ(seen[0], 50) << c.what;
    EXPECT_EQ(seen[1], 100) << c.what;
    EXPECT_EQ(seen[2], 150) << c.what;
    // The base eye's elevation seen from the look target is the kind's pitch less the slope pitch.
    const Vec& t = cam.mSolver.mDesiredTarget;
    const Vec& e = cam.mSolver.mBaseEye;
    const double dy = e.y - t.y, h = std::hypot(e.x - t.x, e.z - t.z);
    const double pitch = std::atan2(dy, h) * 32768.0 / 3.14159265358979;
    EXPECT_NEAR(pitch, cam.getKindPitch() - 200, 12.0) << c.what;
    for (int i = 0; i < 100; ++i) stage.frame();
    EXPECT_EQ(cam.mSlopePitch, 3972) << c.what;
  }
}

TEST(CameraTalk, ATalkKindStaysThroughTheTalkModesAndReturnsWhenEndedOrOutlived) {
  // Frames of play between the talk's start and its end: the talk kind holds through modes 1 and
  // 2; the window's end returns to the kind before the talk, a talk that outlives the modes to the
  // stage's start kind.
  for (const bool endedByWindow : {true, false}) {
    camtest::Stage stage;
    CPolarSubCamera& cam = *stage.camera;
    gCameraStage.mPlaying = true;
    gCameraStage.mPlayMode = 1;
    cam.changeKind(kCamWallJump, 1);  // the kind before the talk, to tell it from the start kind
    cam.startTalkCamera(0x400001B, false);
    ASSERT_EQ(cam.mKind, kCamTalkC);
    for (const std::uint8_t mode : {1, 1, 2, 2, 1}) {
      gCameraStage.mPlayMode = mode;
      stage.frame();
      ASSERT_EQ(cam.mKind, kCamTalkC) << "mode " << int(mode);
    }
    if (endedByWindow) {
      cam.endTalkCamera();
      EXPECT_EQ(cam.mKind, kCamWallJump);
    } else {
      gCameraStage.mPlayMode = 0;
      stage.frame();
      EXPECT_EQ(cam.mKind, cam.mStartKind);
      EXPECT_EQ(cam.mStartKind, kCamFollow);
    }
  }
}

TEST(CameraMultiTarget, TheHoldsCountDownAndTheHeightFollowsInTheAir) {
  camtest::Stage stage(12, 0);
  CPolarSubCamera& cam = *stage.camera;
  ASSERT_EQ(cam.mKind, kCamMultiPlayer);
  Vec player{0.0f, 0.0f, 0.0f};
  ASSERT_TRUE(cam.addLookTarget(&player, 60.0f, 150.0f));
  for (int i = 0; i < 60; ++i) stage.frame();

  // A held eye stays for the frames held, then follows again.
  player.x = 500.0f;
  cam.mEyeHold = 3;
  const Vec held = cam.mPosition;
  for (const std::int32_t left : {2, 1, 0}) {
    stage.frame();
    EXPECT_EQ(cam.mEyeHold, left);
    if (left > 0) {
      EXPECT_EQ(cam.mPosition.x, held.x) << left;
    }
  }
  EXPECT_GT(cam.mPosition.x, held.x);

  // In the air the look point sinks 20 a frame towards -100, and the eye's height holds (the kind
  // file's height chase rate is 0) while the group rises.
  for (int i = 0; i < 60; ++i) stage.frame();
  const float groundY = cam.mSolver.mDesiredEye.y;
  stage.hero.mOnGround = false;
  player.y = 300.0f;
  stage.frame();
  EXPECT_EQ(cam.mJumpOffsetY, -20.0f);
  EXPECT_NE(cam.mFlags & CPolarSubCamera::kFlagHeightFollow, 0);
  EXPECT_EQ(cam.mSolver.mDesiredEye.y, groundY);
  EXPECT_GT(cam.mSolver.mBaseEye.y, groundY + 250.0f);
  stage.frame();
  EXPECT_EQ(cam.mJumpOffsetY, -40.0f);
}

TEST(CameraPole, CalvettaBHandsOverToCalvettaAfter120FramesOnThePole) {
  camtest::Stage stage(7);
  CPolarSubCamera& cam = *stage.camera;
  gCameraStage.mPlaying = true;
  stage.hero.mGroundKind = 261;  // area 7's own ground keeps Calvetta once chosen
  cam.changeKind(kCamCalvettaB, 1);
  stage.hero.mFacing = 0x1000;
  stage.hero.mStatus = 0x1320;
  stage.frame();  // the status starts: its counter is 0
  for (int lasted = 1; lasted < 120; ++lasted) {
    stage.frame();
    ASSERT_EQ(cam.mKind, kCamCalvettaB) << lasted;
  }
  EXPECT_EQ(stage.pad.mStickFade, 60);
  stage.frame();  // lasted exactly 120
  EXPECT_EQ(cam.mKind, kCamCalvetta);
  EXPECT_NEAR(static_cast<std::int16_t>(cam.mSolver.mYaw - (0x1000 + 2500)), 0, 2);
}

TEST(CameraInterpolation, TheCopiesAreTakenOnTheFirstStepOfADisplayFrameOnly) {
  camtest::Stage stage;
  CPolarSubCamera& cam = *stage.camera;
  stage.frame();
  // Four logic steps of one display frame: first, two middle ones, last.
  const std::uint16_t phases[] = {1, 0, 0, 2};
  const Vec eyeBefore = cam.mFinalEye;
  float viewBefore[3][4];
  std::memcpy(viewBefore, cam.mViews[0], sizeof viewBefore);
  for (const std::uint16_t phase : phases) {
    TGfxContext context;
    context.movementPhase = phase;
    stage.hero.mPosition.x += 40.0f;
    cam.perform(kZSGPassControl | kZSGPassCalc, context);
    stage.hero.mPrevPosition = stage.hero.mPosition;
  }
  ASSERT_NE(cam.mFinalEye.x, eyeBefore.x);
  EXPECT_EQ(cam.mInterpEye.x, eyeBefore.x);
  EXPECT_EQ(cam.mInterpEye.z, eyeBefore.z);
  EXPECT_EQ(std::memcmp(cam.mViews[1], viewBefore, sizeof viewBefore), 0);
}

TEST(CameraStick, AStickThatIsNoNumberCountsAsCentred) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::int32_t kind;
    float x, y;
  };
  const Case cases[] = {{"NaN", kCamFollow, kNaN, kNaN},       {"infinite", kCamFollow, kInf, -kInf},
                        {"LNormal NaN", kCamLNormal, kNaN, kNaN}, {"LNormal infinite", kCamLNormal, -kInf, kInf}};
  struct Seen {
    std::int16_t yaw;
    float ratio;
    std::int32_t eyeHold;
  };
  // Three frames with the eye held, the stick as given.
  auto run = [](std::int32_t kind, float x, float y, Seen out[3]) {
    camtest::Stage stage;
    CPolarSubCamera& cam = *stage.camera;
    cam.changeKind(kind, 1);
    cam.resetToRatioAndYaw(0.3f, 0x2000);
    cam.mEyeHold = 5;
    float* stick = kind == kCamLNormal ? stage.pad.mStick : stage.pad.mCStick;
    stick[0] = x;
    stick[1] = y;
    for (int f = 0; f < 3; ++f) {
      stage.frame();
      out[f] = {cam.mSolver.mYaw, cam.mSolver.mRatio, cam.mEyeHold};
    }
  };
  for (const Case& c : cases) {
    Seen centred[3], spoilt[3];
    run(c.kind, 0.0f, 0.0f, centred);
    run(c.kind, c.x, c.y, spoilt);
    for (int f = 0; f < 3; ++f) {
      EXPECT_EQ(spoilt[f].yaw, centred[f].yaw) << c.what << " frame " << f;
      EXPECT_EQ(spoilt[f].ratio, centred[f].ratio) << c.what << " frame " << f;
      EXPECT_EQ(spoilt[f].eyeHold, centred[f].eyeHold) << c.what << " frame " << f;
    }
  }
}

TEST(CameraSolve, AWallCountsOnlyCloserThanTheCheckRadius) {
  // The eye stands straight behind the hero on +Z at x = 0, so the wall's distance is its gap. A wall
  // that counts re-measures the angles and takes back this frame's ratio step of the stick.
  struct Case {
    float gap;
    bool counts;
  };
  for (const Case c : {Case{80.0f, false}, Case{79.0f, true}, Case{90.0f, false}}) {
    camtest::Stage stage;
    OneWallMap wall;
    wall.mGap = c.gap;
    CPolarSubCamera& cam = *stage.camera;
    stage.hero.mFacing = -32768;
    cam.resetToRatioAndYaw(0.2f, 0);
    ASSERT_EQ(cam.mNormalParams.mSLWallCheckRadius.get(), 80.0f);
    stage.frame();
    ASSERT_EQ(cam.mSolver.mDesiredEye.x, 0.0f);
    const float ratio = cam.mSolver.mRatio;
    gpCameraMap = &wall;
    stage.pad.mCStick[1] = 0.5f;
    stage.frame();
    if (c.counts) {
      EXPECT_EQ(cam.mSolver.mRatio, ratio) << c.gap;
      EXPECT_EQ(cam.mSolver.mDesiredEye.x, 80.0f - c.gap) << c.gap;
    } else {
      EXPECT_NEAR(cam.mSolver.mRatio, ratio - 0.005f, 1e-6f) << c.gap;
      EXPECT_EQ(cam.mSolver.mDesiredEye.x, 0.0f) << c.gap;
    }
  }
}

TEST(CameraQuakeSlots, AFullSetReplacesTheFirstOfTheQuakesWithTheFewestFramesLeft) {
  camtest::initSinTable();
  struct Case {
    const char* what;
    int shortA, shortB;  // the slots given the short quake (-1: none)
    int replaced;
  };
  const Case cases[] = {{"two equal", 5, 9, 5}, {"one", 9, -1, 9}, {"all equal", -1, -1, 0}};
  for (const Case& c : cases) {
    TCameraQuakeSet set;
    set.mBlocks[1].mShakeTime.set(10);
    for (int i = 0; i < 32; ++i) set.start(i == c.shortA || i == c.shortB ? 1 : 0, 1.0f);
    set.mBlocks[2].mShakeTime.set(55);
    set.start(2, 1.0f);
    for (int i = 0; i < 32; ++i) {
      EXPECT_EQ(set.mSlots[i].number == 2, i == c.replaced) << c.what << " slot " << i;
    }
  }
}

}  // namespace
