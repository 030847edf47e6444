// Box volumes and camera quakes.
#include <cmath>

#include <gtest/gtest.h>

#include "Camera/CameraMath.h"
#include "Camera/CameraQuake.h"
#include "Camera/CubeVolume.h"
#include "StandIn/SceneObjects.h"
#include "camera_env.h"

namespace {

class CubeVolume : public ::testing::Test {
protected:
  void SetUp() override { camtest::initSinTable(); }
};

TEST_F(CubeVolume, BoxTestWithRotationsAndStrictFaces) {
  // Box at (10, 0, 20), 200 wide (x), 100 high, 50 deep (z).
  const Vec at{10.0f, 0.0f, 20.0f}, size{200.0f, 100.0f, 50.0f};
  struct Case {
    const char* what;
    Vec rotation, point;
    bool inside;
  };
  const Case cases[] = {
      {"centre", {0, 0, 0}, {10, 50, 20}, true},
      {"on the +x face", {0, 0, 0}, {110, 50, 20}, false},
      {"just inside the +x face", {0, 0, 0}, {109.9f, 50, 20}, true},
      {"on the base plane", {0, 0, 0}, {10, 0, 20}, false},
      {"on the top", {0, 0, 0}, {10, 100, 20}, false},
      {"on the -z face", {0, 0, 0}, {10, 50, -5}, false},
      // Turned a quarter about y the box is 50 wide in x and 200 deep in z.
      {"deep in z, unturned", {0, 0, 0}, {10, 50, 110}, false},
      {"deep in z, turned about y", {0, 90, 0}, {10, 50, 110}, true},
      {"wide in x, turned about y", {0, 90, 0}, {90, 50, 20}, false},
      // Undone about y, then about x: offset (50, 10, 30) becomes (-30, 50, -10), inside. Undone in
      // the other order it would be (10, 30, 50), outside.
      {"turned about x and y", {90, 90, 0}, {60, 10, 50}, true},
      // Turned a quarter about z the height runs along -x: offset (-50, 10, 0) has local y 50.
      {"turned about z", {0, 0, 90}, {-40, 10, 20}, true},
      {"turned about z, on the other side", {0, 0, 90}, {60, 10, 20}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isPointInCube(at, c.rotation, size, c.point), c.inside) << c.what;
}

TEST_F(CubeVolume, LocateAndTheSetsQueries) {
  float x = -1, y = -1, z = -1;
  locatePointInCube({0, 0, 0}, {0, 0, 0}, {200, 100, 50}, {50, 25, 0}, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 0.75f);
  EXPECT_FLOAT_EQ(y, 0.25f);
  EXPECT_FLOAT_EQ(z, 0.5f);
  locatePointInCube({0, 0, 0}, {0, 0, 0}, {200, 0, 50}, {50, 25, 0}, nullptr, &y, nullptr);
  EXPECT_EQ(y, 0.0f);  // a side of size 0

  // The sets answer with the first box in table order, rotation included.
  TCubeVolumeSet set("?", "table");
  set.mCount = 2;
  set.mCubes[0].mPosition = {1000, 0, 0};
  set.mCubes[1].mRotation = {0, 90, 0};
  set.mCubes[1].mSize = {400, 100, 100};
  EXPECT_EQ(set.findCube({0, 50, 150}), 1);
  EXPECT_EQ(set.findCube({150, 50, 0}), -1);
  EXPECT_FALSE(set.isInCube({0, 50, 0}, 2));
}

class CameraQuake : public ::testing::Test {
protected:
  void SetUp() override { camtest::initSinTable(); }
  TCameraQuakeSet set;
  std::int32_t running() const {
    std::int32_t n = 0;
    for (const auto& s : set.mSlots) n += s.duration != 0 ? 1 : 0;
    return n;
  }
};

TEST_F(CameraQuake, ZeroTimeNeverStartsAndThe33rdReplacesTheFewestLeft) {
  set.mBlocks[3].mShakeTime.set(0);
  set.start(3, 1.0f);
  set.startOrKeep(3, 1.0f);
  EXPECT_EQ(running(), 0);
  // 32 quakes of quake 0 (40 frames), one of them made short by its file: 10 frames.
  set.mBlocks[1].mShakeTime.set(10);
  for (int i = 0; i < 32; ++i) set.start(i == 7 ? 1 : 0, 1.0f);
  ASSERT_EQ(running(), 32);
  EXPECT_EQ(set.mSlots[7].duration, 10);
  set.mBlocks[2].mShakeTime.set(55);
  set.start(2, 1.0f);
  EXPECT_EQ(set.mSlots[7].number, 2);
  EXPECT_EQ(set.mSlots[7].duration, 55);
  for (int i = 0; i < 32; ++i) {
    if (i != 7) {
      EXPECT_EQ(set.mSlots[i].number, 0) << i;
    }
  }
}

TEST_F(CameraQuake, StrengthAndDirection) {
  set.start(0, -2.0f);
  const auto& s = set.mSlots[0];
  EXPECT_FLOAT_EQ(s.axes[0].amplitude, 1000.0f);
  EXPECT_FLOAT_EQ(s.axes[0].step, 25.0f);
  EXPECT_EQ(s.axes[0].velocity, -5000);
  EXPECT_EQ(s.keep, 0);
}

TEST_F(CameraQuake, ShakesThePitchAndFades) {
  // Eye looking along +Z, level. Frame 1: sin(0) = 0; frame 2: 487.5 × sin(4992 units, the
  // table's step of 5000) = 224.
  const Vec eye{0, 0, 0};
  Vec target{0, 0, 1000}, up{0, 1, 0};
  set.start(0, 1.0f);
  set.apply(eye, &target, &up);
  std::int16_t pitch;
  cartesianToPolar(eye, target, nullptr, &pitch, nullptr);
  EXPECT_NEAR(pitch, 0, 2);
  target = {0, 0, 1000};
  set.apply(eye, &target, &up);
  cartesianToPolar(eye, target, nullptr, &pitch, nullptr);
  EXPECT_NEAR(pitch, 224, 11);  // measured back through the arctangent table: one step is ~10
  EXPECT_FLOAT_EQ(up.y, 1.0f);  // no roll
  for (int i = 2; i < 39; ++i) set.apply(eye, &target, &up);
  EXPECT_EQ(running(), 1);
  set.apply(eye, &target, &up);  // the 40th frame ends it
  EXPECT_EQ(running(), 0);
  EXPECT_EQ(set.mSlots[0].number, 1);
}

TEST_F(CameraQuake, StartOrKeepHoldsStrengthThenFades) {
  const Vec eye{0, 0, 0};
  Vec target{0, 0, 1000}, up{0, 1, 0};
  for (int i = 0; i < 100; ++i) {
    set.startOrKeep(0, 1.0f);
    set.apply(eye, &target, &up);
  }
  ASSERT_EQ(running(), 1);
  EXPECT_FLOAT_EQ(set.mSlots[0].axes[0].amplitude, 500.0f);
  EXPECT_EQ(set.mSlots[0].duration, 140);
  for (int i = 0; i < 39; ++i) set.apply(eye, &target, &up);
  EXPECT_EQ(running(), 1);
  EXPECT_NEAR(set.mSlots[0].axes[0].amplitude, 12.5f, 1e-3f);
  set.apply(eye, &target, &up);
  EXPECT_EQ(running(), 0);
  // Once fading, a new call starts another quake of that number in another slot.
  set.start(0, 1.0f);
  set.apply(eye, &target, &up);
  set.startOrKeep(0, 1.0f);
  EXPECT_EQ(running(), 2);
}

TEST_F(CameraQuake, RollOnlyTurnsTheUpVector) {
  TCameraQuakeBlock& b = set.mBlocks[5];
  b.mShakeAmpX.set(0.0f);
  b.mShakeAmpZ.set(1000.0f);
  b.mShakeVelZ.set(0x4000);  // frame 2: sin(a quarter turn) = 1
  const Vec eye{0, 0, 0};
  Vec target{0, 0, 1000}, up{0, 1, 0};
  set.start(5, 1.0f);
  set.apply(eye, &target, &up);
  set.apply(eye, &target, &up);
  EXPECT_EQ(set.mRoll, 975);  // (1000 - 25) × 1
  EXPECT_NEAR(target.x, 0.0f, 1e-3f);
  EXPECT_NEAR(target.y, 0.0f, 1e-3f);
  const float turn = 975 * kS16ToDeg * 3.14159265f / 180.0f;
  EXPECT_NEAR(std::fabs(up.x), std::sin(turn), 1e-3f);
  EXPECT_NEAR(up.y, std::cos(turn), 1e-3f);
}

}  // namespace
