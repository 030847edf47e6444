// The burning chestnut over a synthetic stage and a recording player: what touching it does, which
// attacks it takes, the glow colours by level, water knocking it back and putting it out, and the
// recovery after walking.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Enemy/FireHamuKuri.h"
#include "tests/src/Enemy/hamukuri_stage.h"

namespace {

using hamukuri_test::ChestnutStage;
using hamukuri_test::frames;
using hamukuri_test::nerveOf;
using hamukuri_test::startNerve;
using FireManager = hamukuri_test::ChestnutManagerOf<FireHamuKuriManager, FireHamuKuri>;

// The player out of sight (far above), so that the chestnut keeps wandering.
constexpr Vec kPlayerAway = {0.0f, 5000.0f, 2500.0f};

bool dying(const HamuKuri& e) {
  return (e.mLiveFlag & TLiveActor::LIVE_DEAD) != 0 || nerveOf(e) == TMinorEnemyNerveDie::get();
}

TEST(FireHamuKuri, InitAndResetStartBurningOnTheFirstStep) {
  ChestnutStage s(1, 1, hamukuri_test::plainFloor(), kPlayerAway);
  FireManager m;
  FireHamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(e.mActorKind, FireHamuKuri::kActorKind);
  ASSERT_NE(e.getFireParams(), nullptr);
  EXPECT_EQ(e.getFireParams()->mSLRecoverTimer.get(), 500);
  EXPECT_EQ(e.mBehaviourFlags & 0x3u, FireHamuKuri::kBehaveBurning);
  EXPECT_EQ(e.mBurning, 0) << "it lights on its first walking step";
  startNerve(e, TMarchEnemyNerveGraphWander::get());
  frames(e, 1);
  EXPECT_EQ(e.mBurning, 1);
  EXPECT_EQ(e.mCurBckIndex, HamuKuri::kAnmWalk) << "its walk has no look-around";
}

TEST(FireHamuKuri, TouchingItBurnsThePlayerOnlyWhileItBurns) {
  struct Case {
    bool burning;
    std::uint32_t message;
  } cases[] = {{true, 10}, {false, 14}};
  for (const Case& c : cases) {
    ChestnutStage s(1, 1, hamukuri_test::plainFloor(), {-100.0f, 0.0f, 0.0f});
    FireManager m;
    FireHamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
    startNerve(e, TMarchEnemyNerveGraphWander::get());
    e.mBurning = c.burning ? 1 : 0;
    e.touchRuvio();
    EXPECT_EQ(s.player.mMessages, std::vector<std::uint32_t>{c.message}) << c.burning;
  }
}

TEST(FireHamuKuri, WhileBurningOnlyMessage11DefeatsItAndNeverHidesIt) {
  struct Case {
    bool burning;
    std::uint32_t message;
    bool killed;
  } cases[] = {{true, 0, false}, {true, 1, false}, {true, 11, true}, {false, 0, true}, {false, 11, true}};
  for (const Case& c : cases) {
    ChestnutStage s(1, 1, hamukuri_test::plainFloor(), kPlayerAway);
    FireManager m;
    FireHamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
    startNerve(e, TMarchEnemyNerveGraphWander::get());
    e.mBurning = c.burning ? 1 : 0;
    e.receiveMessage(&s.player, c.message);
    EXPECT_EQ(dying(e), c.killed) << "burning " << c.burning << " message " << c.message;
    if (c.burning) EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << c.message;
  }
}

TEST(FireHamuKuri, TheGlowColoursFollowTheGlowLevel) {
  struct Case {
    bool burning;
    std::int32_t from;
    int steps;
    std::int32_t level;
    GXColorS10 a, b;
  } cases[] = {
      {true, 30, 15, 15, {240, 55, -10, 255}, {290, -18, -60, 255}},
      {true, 30, 30, 0, {500, 200, 120, 255}, {500, -40, -70, 255}},
      {true, 30, 40, 0, {500, 200, 120, 255}, {500, -40, -70, 255}},
      {false, 0, 30, 30, {-20, -90, -140, 255}, {80, 5, -50, 255}},
      {false, 0, 15, 15, {240, 55, -10, 255}, {290, -18, -60, 255}},
  };
  for (const Case& c : cases) {
    ChestnutStage s(1, 1, hamukuri_test::plainFloor(), kPlayerAway);
    FireManager m;
    FireHamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
    // Still (waiting), so that no walking step lights or recovers it.
    startNerve(e, TMinorEnemyNerveWait::get());
    e.getSpine()->pushNerveAfter(TMinorEnemyNerveWait::get());
    e.mBurning = c.burning ? 1 : 0;
    e.mGlowLevel = c.from;
    for (int i = 0; i < c.steps; ++i) {
      if (e.getSpine()->getCurrentNerve() == nullptr || nerveOf(e) != TMinorEnemyNerveWait::get())
        startNerve(e, TMinorEnemyNerveWait::get());
      e.control();
    }
    EXPECT_EQ(e.mGlowLevel, c.level) << c.burning << " " << c.steps;
    EXPECT_EQ(e.mColourA.r, c.a.r) << c.level;
    EXPECT_EQ(e.mColourA.g, c.a.g) << c.level;
    EXPECT_EQ(e.mColourA.b, c.a.b) << c.level;
    EXPECT_EQ(e.mColourA.a, 255) << "the alphas stay";
    EXPECT_EQ(e.mColourB.r, c.b.r) << c.level;
    EXPECT_EQ(e.mColourB.g, c.b.g) << c.level;
    EXPECT_EQ(e.mColourB.b, c.b.b) << c.level;
    EXPECT_EQ(e.mColourB.a, 255);
  }
}

TEST(FireHamuKuri, WaterKnocksItBackAndPutsItOutWhenItsPointsAreSpent) {
  ChestnutStage s(1, 1, hamukuri_test::plainFloor(), {-100.0f, 5000.0f, 0.0f});
  FireManager m;
  m.params().mSLHitPointMax.set(2);
  FireHamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
  frames(e, 2);
  startNerve(e, TMarchEnemyNerveGraphWander::get());
  frames(e, 1);
  ASSERT_EQ(e.mBurning, 1);
  ASSERT_EQ(e.mHitPoints, 2);
  const float awayX = e.mPosition.x + 100.0f;
  const float awayZ = e.mPosition.z;
  const float away = std::sqrt(awayX * awayX + awayZ * awayZ);
  e.receiveMessage(minor_test::MinorStage::drop(), 15);
  EXPECT_EQ(e.mHitPoints, 1);
  EXPECT_NEAR(e.mVelocity.x, 8.0f * awayX / away, 1e-4f) << "straight away from the player, speed 8";
  EXPECT_NEAR(e.mVelocity.z, 8.0f * awayZ / away, 1e-4f);
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
  EXPECT_EQ(e.mBurning, 1) << "a point left: still burning";
  EXPECT_NE(nerveOf(e), HamuKuriNerveFlipped::get()) << "a burning chestnut is not flipped";
  // The next hit is taken 11 frames later.
  frames(e, 10);
  e.receiveMessage(minor_test::MinorStage::drop(), 15);
  EXPECT_EQ(e.mHitPoints, 1) << "10 frames: ignored";
  frames(e, 1);
  e.receiveMessage(minor_test::MinorStage::drop(), 15);
  EXPECT_EQ(e.mHitPoints, 0);
  EXPECT_EQ(e.mBurning, 0) << "put out";
  EXPECT_EQ(e.mBehaviourFlags & 0x3u, FireHamuKuri::kBehaveOut);
  EXPECT_EQ(e.mRecoverTimer, 1);
  EXPECT_EQ(e.mLost, 1) << "a chase ends";
}

TEST(FireHamuKuri, RelitAfterFiveHundredWalkingFrames) {
  ChestnutStage s(1, 1, hamukuri_test::plainFloor(), kPlayerAway);
  FireManager m;
  FireHamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
  startNerve(e, TMarchEnemyNerveGraphWander::get());
  frames(e, 1);
  ASSERT_EQ(e.mBurning, 1);
  e.mHitPoints = 0;
  e.putOut();
  int relit = -1;
  bool recovered = false;
  bool gotUp = false;
  for (int f = 1; f <= 700 && relit < 0; ++f) {
    e.control();
    if (nerveOf(e) == HamuKuriNerveRecover::get()) recovered = true;
    if (e.isPlaying(HamuKuri::kAnmReturn)) gotUp = true;
    if (e.mBurning != 0) relit = f;
  }
  EXPECT_TRUE(recovered);
  EXPECT_TRUE(gotUp) << "the getting-up animation";
  EXPECT_GE(relit, 500) << "not before 500 walking frames";
  EXPECT_LE(relit, 505);
  EXPECT_EQ(e.mHitPoints, 1) << "refilled";
  EXPECT_EQ(e.mBehaviourFlags & 0x3u, FireHamuKuri::kBehaveBurning);
  EXPECT_EQ(e.mRecoverTimer, 0);
}

TEST(FireHamuKuri, TheManagerResetsTheGlowColoursOfItsChestnuts) {
  ChestnutStage s(1, 1, hamukuri_test::plainFloor(), kPlayerAway);
  FireManager m;
  FireHamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
  e.mColourA = {1, 2, 3, 4};
  e.mColourB = {5, 6, 7, 8};
  e.mBodyColour.a = 128;
  m.bindGlowColours();
  EXPECT_EQ(e.mColourA.r, 500);
  EXPECT_EQ(e.mColourA.a, 255);
  EXPECT_EQ(e.mColourB.g, -40);
  EXPECT_EQ(e.mBodyColour.a, 0);
}

}  // namespace
