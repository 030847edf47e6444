// The camera against hostile input: bad parameter values, heroes at absurd places, kind numbers
// out of range, bad quakes and free-camera input. Whatever comes in, eye, target, up, angles and
// field of view stay finite, and the camera gets back on its feet once the input is sane again.
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Camera/CameraMath.h"
#include "Camera/FreeCamera.h"
#include "camera_env.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool Finite(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Everything that leaves the camera for the renderer and the game.
::testing::AssertionResult AllFinite(const CPolarSubCamera& cam) {
  // Names the first value found bad and stays null while the checks pass. The else-if chain stops
  // at the first hit and both matrix loops run only while it is null, so a later failure cannot
  // replace an earlier one.
  const char* bad = nullptr;
  // Finite is not enough for the lens: the field of view must lie strictly between 0 and 180, the
  // near plane above 0. A missing look point counts as bad and is tested before it is read.
  if (!Finite(cam.mFinalEye)) bad = "eye";
  else if (!Finite(cam.mFinalTarget)) bad = "target";
  else if (!Finite(cam.mUp)) bad = "up";
  else if (!Finite(cam.mViewDir)) bad = "view direction";
  else if (!std::isfinite(cam.mFovy) || !(cam.mFovy > 0.0f && cam.mFovy < 180.0f)) bad = "field of view";
  else if (!std::isfinite(cam.mNearZ) || !(cam.mNearZ > 0.0f)) bad = "near plane";
  else if (!std::isfinite(cam.mFinalRatio)) bad = "ratio";
  else if (gpCameraLookPoint == nullptr || !Finite(gpCameraLookPoint->mPoint)) bad = "look point";
  // The view matrix has three rows of four. Only the current view at index 0 is looked at; index 1
  // holds the copy kept for interpolation.
  for (int r = 0; bad == nullptr && r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!std::isfinite(cam.mViews[0][r][c])) bad = "view matrix";
    }
  }
  for (int r = 0; bad == nullptr && r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!std::isfinite(cam.mProjection[r][c])) bad = "projection";
    }
  }
  if (bad == nullptr) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "non-finite " << bad << " (eye " << cam.mFinalEye.x << ' '
                                       << cam.mFinalEye.y << ' ' << cam.mFinalEye.z << ", fovy " << cam.mFovy << ')';
}

TEST(CameraHostile, NoNonFiniteValueEverLeavesTheCamera) {
  struct Case {
    const char* what;
    std::function<void(camtest::Stage&)> spoil;
  };
  auto heroAt = [](float x, float y, float z) {
    return [=](camtest::Stage& s) { s.hero.mPosition = {x, y, z}; };
  };
  // Writes the value into the same field of each kind's block, so the case does not hang on which
  // kind is in use. The forced change is needed because the camera is already in kCamFollow, and a
  // plain changeKind to the current kind does nothing.
  auto kindFile = [](auto member, float value) {
    return [=](camtest::Stage& s) {
      for (auto& block : s.camera->mKindParams) (block.*member).set(value);
      s.camera->changeKindForced(kCamFollow, 1);
    };
  };
  const Case cases[] = {
      {"hero at NaN", heroAt(kNaN, 0.0f, 0.0f)},
      {"hero at infinity", heroAt(0.0f, kInf, 0.0f)},
      {"hero at the float limit", heroAt(3.0e38f, 3.0e38f, -3.0e38f)},
      {"hero far under the ground", heroAt(0.0f, -1.0e30f, 0.0f)},
      {"hero inside a wall",
       [](camtest::Stage& s) { s.map.mBoxes.push_back({-100.0f, -100.0f, 100.0f, 100.0f, -1000.0f, 5000.0f}); }},
      {"no map", [](camtest::Stage&) { gpCameraMap = nullptr; }},
      {"ratio NaN", [](camtest::Stage& s) { s.camera->resetToRatioAndYaw(kNaN, 0); }},
      {"ratio infinite", [](camtest::Stage& s) { s.camera->resetToRatioAndYaw(-kInf, 0); }},
      {"eye reset onto NaN", [](camtest::Stage& s) { s.camera->resetToEyeAndTarget({kNaN, 0, 0}, {0, 0, 0}); }},
      {"eye reset onto its target", [](camtest::Stage& s) { s.camera->resetToEyeAndTarget({5, 5, 5}, {5, 5, 5}); }},
      {"file fovy NaN", kindFile(&TCameraKindBlock::mSLFovy, kNaN)},
      {"file fovy huge", kindFile(&TCameraKindBlock::mSLFovy, 1.0e30f)},
      {"file near clip 0", kindFile(&TCameraKindBlock::mSLNearClip, 0.0f)},
      {"file near clip NaN", kindFile(&TCameraKindBlock::mSLNearClip, kNaN)},
      {"file distance NaN", kindFile(&TCameraKindBlock::mSLDistMin, kNaN)},
      {"file distance infinite", kindFile(&TCameraKindBlock::mSLDistMax, kInf)},
      {"file distance 0", kindFile(&TCameraKindBlock::mSLDistMin, 0.0f)},
      {"file look height NaN", kindFile(&TCameraKindBlock::mSLAtOffsetY, kNaN)},
      {"file chase rate NaN", kindFile(&TCameraKindBlock::mSLPosChaseRateXZ, kNaN)},
      {"file follow speed huge", kindFile(&TCameraKindBlock::mSLFollowSpeedXmin, 1.0e38f)},
      {"file wall radius NaN", [](camtest::Stage& s) { s.camera->mNormalParams.mSLWallCheckRadius.set(kNaN); }},
      {"file ground height NaN", [](camtest::Stage& s) { s.camera->mNormalParams.mSLGroundHeightNormal.set(kNaN); }},
      {"quake strength NaN", [](camtest::Stage& s) { s.camera->mQuakes.start(0, kNaN); }},
      {"quake strength infinite", [](camtest::Stage& s) { s.camera->mQuakes.start(0, -kInf); }},
      {"quake file amplitude NaN",
       [](camtest::Stage& s) {
         // The amplitude goes in first, because start turns down a quake whose file amplitude is
         // not finite; set afterwards it would miss that check.
         s.camera->mQuakes.mBlocks[2].mShakeAmpZ.set(kNaN);
         s.camera->mQuakes.start(2, 1.0f);
       }},
      {"kind 1000", [](camtest::Stage& s) { s.camera->changeKind(1000, 5); }},
      {"kind -7", [](camtest::Stage& s) { s.camera->changeKind(-7, 5); }},
      {"multi-target kind with no list", [](camtest::Stage& s) { s.camera->changeKind(kCamMultiPlayer, 0); }},
  };
  for (const Case& c : cases) {
    // A new stage for each case puts the globals back, so a null map or a spoilt block does not
    // reach the next case.
    camtest::Stage stage;
    stage.frame();
    c.spoil(stage);
    for (int i = 0; i < 40; ++i) {
      // The hero walks 7 units a frame, 280 over the 40 frames, so the solve has movement to
      // follow.
      stage.hero.mPosition.z += 7.0f;
      stage.frame();
      ASSERT_TRUE(AllFinite(*stage.camera)) << c.what << ", frame " << i;
    }
  }
}

TEST(CameraHostile, ASaneHeroAfterANaNOneIsFollowedAgain) {
  camtest::Stage stage;
  stage.frame();
  stage.hero.mPosition = {kNaN, kNaN, kNaN};
  // frame() copies the hero's position into its previous one, so after this both are NaN. That is
  // why the return below sets the two together.
  for (int i = 0; i < 5; ++i) stage.frame();
  // Back at the origin's neighbourhood: within a few hundred frames the eye is behind and above
  // the hero again, within the kind's distance range.
  stage.hero.mPosition = stage.hero.mPrevPosition = {100.0f, 0.0f, 100.0f};
  for (int i = 0; i < 400; ++i) stage.frame();
  const CPolarSubCamera& cam = *stage.camera;
  ASSERT_TRUE(AllFinite(cam));
  const float dx = cam.mFinalEye.x - 100.0f, dz = cam.mFinalEye.z - 100.0f;
  const float h = std::sqrt(dx * dx + dz * dz);
  EXPECT_GT(h, 200.0f);
  EXPECT_LT(h, 2100.0f);
  EXPECT_GT(cam.mFinalEye.y, 0.0f);
}

// The list leaves out -1, which asks for a pop of the kind stack, and 73, the one number past the
// table that is not refused.
TEST(CameraHostile, KindNumbersOutOfRangeAreRefused) {
  // A kind a scene or a caller names must be a kind: 0..72, or the animation kind.
  for (const std::int32_t kind : {-7, -2, 74, 1000, 0x7FFFFFFF}) {
    camtest::Stage stage;
    const std::int32_t before = stage.camera->mKind;
    const std::int32_t depth = stage.camera->mKindStack.mCount;
    stage.camera->changeKind(kind, 5);
    // The forced call gets past the check for an unchanged kind, so it needs its own proof that
    // the range check still holds.
    stage.camera->changeKindForced(kind, 5);
    EXPECT_EQ(stage.camera->mKind, before) << kind;
    EXPECT_EQ(stage.camera->mKindStack.mCount, depth) << kind;
  }
}

TEST(CameraHostile, MultiTargetFramingWithBadTargets) {
  // The group's kind on a stage with a list: no target, a null one (refused), many at one point,
  // targets at NaN and past the float range.
  const Vec same{50.0f, 0.0f, 50.0f};
  const Vec nan{kNaN, 0.0f, 0.0f};
  const Vec far{3.0e38f, 0.0f, -3.0e38f};
  // Declared after the targets, so it is destroyed before them: the camera's list keeps pointers
  // to these vectors, not copies.
  camtest::Stage stage;
  CPolarSubCamera& cam = *stage.camera;
  cam.makeMultiTargets(4);
  cam.changeKind(kCamMultiPlayer, 0);
  EXPECT_FALSE(cam.addLookTarget(nullptr, 0.0f, 0.0f));
  EXPECT_EQ(cam.mMultiTargets.mCount, 0);
  const std::vector<std::vector<const Vec*>> lists = {{}, {&same, &same, &same, &same}, {&same, &nan}, {&far, &same}};
  // One camera runs through the lists in turn, so whatever the NaN pair leaves behind is carried
  // into the next list. Entries are removed by position until the count is 0, which empties the
  // list whether a call drops one or all of the four equal pointers.
  for (const auto& list : lists) {
    while (cam.mMultiTargets.mCount > 0) cam.removeLookTarget(cam.mMultiTargets.mEntries[0].position);
    for (const Vec* v : list) ASSERT_TRUE(cam.addLookTarget(v, 0.0f, 0.0f));
    for (int i = 0; i < 30; ++i) {
      stage.frame();
      ASSERT_TRUE(AllFinite(cam)) << list.size() << " targets, frame " << i;
    }
  }
}

TEST(CameraHostile, RatiosThatAreNoNumberTakeTheLowEnd) {
  // Kind 0 runs its ratio from 0 to 1; a NaN (from a scene record or a caller) takes the low end,
  // infinities their own ends.
  const struct {
    float given, kept;
  } cases[] = {{kNaN, 0.0f}, {-kInf, 0.0f}, {kInf, 1.0f}, {0.5f, 0.5f}};
  for (const auto& c : cases) {
    camtest::Stage stage;
    stage.camera->resetToRatioAndYaw(c.given, 0);
    // Measured back from the placed eye: the pitch's whole units leave a trace of rounding.
    EXPECT_NEAR(stage.camera->mSolver.mRatio, c.kept, 0.005f) << c.given;
  }
}

TEST(CameraHostile, StackPastItsDepthAndPopsOnEmpty) {
  camtest::Stage stage;
  CPolarSubCamera& cam = *stage.camera;
  // Ten pushes into a 4-deep stack, then ten pops: never out of its entries, and every pop lands
  // on a real kind.
  for (std::int32_t k = 1; k <= 10; ++k) cam.changeKind(20 + k, 0);
  // The kinds left were the start kind and then 21 to 29. A full stack drops its oldest entry, so
  // 26 to 29 remain, with 30 as the current kind.
  EXPECT_LE(cam.mKindStack.mCount, TCameraKindStack::kCapacity);
  for (int i = 0; i < 10; ++i) {
    // Kind -1 asks for a pop. On an empty stack it takes the first entry again and leaves the
    // count at 0.
    cam.changeKindForced(-1, 0);
    EXPECT_GE(cam.mKindStack.mCount, 0);
    EXPECT_GE(cam.mKind, 0);
    EXPECT_LT(cam.mKind, kCameraKindCount);
    stage.frame();
    ASSERT_TRUE(AllFinite(cam)) << i;
  }
  // A 0-frame blend every frame, alternating kinds.
  for (int i = 0; i < 30; ++i) {
    // A blend of 0 frames runs as one frame, so each change is finished by the frame that follows
    // it. Alternating matters, as an unforced change to the same kind would do nothing.
    cam.changeKind(i % 2 == 0 ? kCamFollow : kCamParallel, 0);
    stage.frame();
    ASSERT_TRUE(AllFinite(cam)) << i;
  }
}

TEST(CameraHostile, QuakesWithBadStrengthOrFileValuesDoNotStart) {
  // No Stage is built here, so the sine table has to be set up directly.
  camtest::initSinTable();
  struct Case {
    const char* what;
    float strength;
    float amplitude;
  };
  const Case cases[] = {{"strength NaN", kNaN, 500.0f},
                        {"strength infinite", kInf, 500.0f},
                        {"amplitude NaN", 1.0f, kNaN},
                        {"amplitude infinite", 1.0f, -kInf}};
  for (const Case& c : cases) {
    TCameraQuakeSet set;
    set.mBlocks[0].mShakeAmpX.set(c.amplitude);
    set.start(0, c.strength);
    set.startOrKeep(0, c.strength);
    // Duration 0 marks a slot without a quake, so 0 throughout means that neither start nor
    // startOrKeep took one.
    for (const auto& s : set.mSlots) EXPECT_EQ(s.duration, 0) << c.what;
  }
}

TEST(CameraHostile, FreeCameraWithWildInputStaysFiniteAndReturns) {
  camtest::Stage stage;
  // Has to follow the stage, whose constructor puts the settings back to defaults; its destructor
  // does so again at the end.
  gFreeCameraSettings.enabled = true;
  struct Case {
    const char* what;
    float stickX, stickY, mouseX, mouseY;
    Vec hero;
  };
  const Case cases[] = {{"huge mouse", 0, 0, 1.0e30f, -1.0e30f, {0, 0, 0}},
                        {"infinite mouse", 0, 0, kInf, kInf, {0, 0, 0}},
                        {"NaN stick", kNaN, kNaN, 0, 0, {0, 0, 0}},
                        {"NaN hero", 0, 0, 0, 0, {kNaN, 0, 0}},
                        {"pressed into a corner", 1, 1, 0, 0, {0, 0, 0}}};
  // Input that is no number is no movement.
  {
    Vec eye{0, 110, -1000}, target{0, 110, 0};
    std::int16_t yaw = 0x2000;
    // With true as the last argument the free camera takes over the caller's angles: yaw 0x2000
    // becomes 8192, and pitch 1000. The second call passes false, so it goes on from these stored
    // angles with the bad mouse and stick.
    applyFreeCamera(&eye, &target, &yaw, 1000, {0, 0, 0}, 0, 0.0f, 0.0f, false, true);
    const float yaw0 = gFreeCamera.yaw, pitch0 = gFreeCamera.pitch;
    gFreeCameraSettings.mouseDX = kInf;
    gFreeCameraSettings.mouseDY = kNaN;
    applyFreeCamera(&eye, &target, &yaw, 1000, {0, 0, 0}, 0, kNaN, -kInf, false, false);
    EXPECT_EQ(gFreeCamera.yaw, yaw0);
    EXPECT_EQ(gFreeCamera.pitch, pitch0);
    // Shows that the first call did take the angles over; had both stayed at 0, the two
    // comparisons above would prove little.
    EXPECT_EQ(yaw0, 8192.0f);
    EXPECT_EQ(pitch0, 1000.0f);
  }
  for (const Case& c : cases) {
    // Two long boxes, 10 thick and 50 away from the origin on different axes, form a corner beside
    // the hero. The block above ran without them.
    stage.map.mBoxes = {{-1000.0f, 50.0f, 1000.0f, 60.0f, -1000.0f, 5000.0f},
                        {50.0f, -1000.0f, 60.0f, 1000.0f, -1000.0f, 5000.0f}};
    Vec eye{0, 110, -1000}, target{0, 110, 0};
    std::int16_t yaw = 0;
    for (int i = 0; i < 5; ++i) {
      gFreeCameraSettings.mouseDX = c.mouseX;
      gFreeCameraSettings.mouseDY = c.mouseY;
      // Only the first of the five calls takes the angles from the caller; the others build on the
      // stored ones, so an error would add up.
      applyFreeCamera(&eye, &target, &yaw, 0, c.hero, 0, c.stickX, c.stickY, false, i == 0);
      ASSERT_TRUE(Finite(eye) && Finite(target)) << c.what;
      ASSERT_TRUE(std::isfinite(gFreeCamera.yaw) && std::isfinite(gFreeCamera.pitch)) << c.what;
      // In units of 65536 a turn the pitch runs from about -5.6 to 54.8 degrees, and a mouse step
      // of 1e30 must still end inside.
      EXPECT_GE(gFreeCamera.pitch, -1024.0f) << c.what;
      EXPECT_LE(gFreeCamera.pitch, 9984.0f) << c.what;
    }
  }
}

}  // namespace
