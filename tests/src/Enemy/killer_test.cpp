// The cannon's bullets over a synthetic stage (a floor at 0, a wall across x = -1000) with a
// recording player: the straight flight through walls and ground for 200 frames, then landings
// and walls that blow it up; the chase of a player it sees; the golden one's eight coins; touches;
// water; the blast's size with a zero attack radius; and the factory rows.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Enemy/Killer.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DModelInstance.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/bombs_stage.h"

namespace {

using bombs_test::frame;
using bombs_test::frames;
using bombs_test::framesUntil;
using bombs_test::KillerPool;
using bombs_test::startNerve;
using bombs_test::touching;
using family_test::alive;
using family_test::nerveOf;
using minor_test::MinorStage;

struct KillerStage : bombs_test::Stage {
  explicit KillerStage(const Vec& playerAt = {0.0f, 0.0f, 2500.0f})
      : bombs_test::Stage("killertest", "killer_model1.bmd", "downkiller_model1.bmd", bombs_test::kKillerAnims, playerAt) {}
};

// A Killer launched at `at` with `velocity`, its drift 0 so that only the launch moves it.
Killer& launched(KillerPool& pool, const Vec& at, const Vec& velocity) {
  Killer& e = pool.make(at);
  e.mDrift = 0.0f;
  e.mVelocity = velocity;
  e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
  return e;
}

// A Killer that is golden (or not) after its reset: resets drawn from the seeded numbers until one is.
Killer& ofColour(KillerPool& pool, const Vec& at, bool golden) {
  Killer& e = pool.make(at);
  for (int i = 0; i < 1000 && (e.mGolden != 0) != golden; ++i) e.reset();
  return e;
}

bool exploding(const Killer& e) { return nerveOf(e) == KillerNerveExplode::get(); }

TEST(Killer, ParamsDefaultsInitAndItsTwoModels) {
  KillerStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  KillerPool pool(st.folder.character(), "/enemy/killertest.prm");
  const KillerParams& p = pool.params();
  EXPECT_FLOAT_EQ(p.mSLNormalFlyGravityY.get(), 0.2f);
  EXPECT_EQ(p.mSLNormalFlySpeed.get(), 10.0f);
  EXPECT_FLOAT_EQ(p.mSLChaseFlyGravityY.get(), 0.1f);
  EXPECT_EQ(p.mSLChaseDist.get(), 2000.0f);
  EXPECT_FLOAT_EQ(p.mSLForceGravityY.get(), 0.1f);
  EXPECT_EQ(p.mSLWaterAddGravityY.get(), 1.0f);
  EXPECT_EQ(p.mSLChaseTimer.get(), 1000);
  EXPECT_EQ(p.mSLBombRange.get(), 300.0f);
  Killer& e = pool.make({0.0f, 500.0f, 0.0f});
  EXPECT_EQ(e.mActorKind, Killer::kActorKind);
  EXPECT_EQ(e.mBehaviourFlags, 0x11u);
  EXPECT_NE(e.mLiveFlag & 0x400u, 0u);
  EXPECT_NE(e.mHitFlags & Killer::kHitFlagInit, 0u);
  EXPECT_EQ(e.mBlockLiftScale, 0.0f);
  ASSERT_NE(e.mAnmModel, nullptr);
  EXPECT_EQ(e.mAnmModel, e.mModels[0]) << "the normal model drawn";
  EXPECT_NE(e.mModels[1], nullptr) << "and the fallen one";
  EXPECT_NE(e.mAnmModel->mModel->mSkinDeformer, nullptr) << "a deformer given to the model that had none";
  EXPECT_EQ(e.getSpine()->getDefaultNerve(), KillerNerveFly::get());
  EXPECT_EQ(e.mChaseMode, Killer::kChaseTurn);
  EXPECT_FLOAT_EQ(e.mDrift, 0.2f);
  EXPECT_STREQ(e.getAnmSoundTable()[Killer::kAnmDown], "/scene/killer/bas/downkiller_down1.bas");
  EXPECT_STREQ(e.getAnmSoundTable()[Killer::kAnmSearch], "/scene/killer/bas/killer_search1.bas");
}

// For its first 200 frames a Killer flies straight through walls and the ground; after them a
// wall or the ground blows it up. The player's own movement carries it a twelfth of his speed.
TEST(Killer, PassesWallsAndGroundFor200FramesThenBlowsUpOnThem) {
  struct Case {
    const char* what;
    Vec at, velocity;
    int flown;  // flight frames before the test
    bool blows;
  } cases[] = {
      {"wall, fresh", {-800.0f, 500.0f, 0.0f}, {-5.0f, 0.0f, 0.0f}, 0, false},
      {"wall, after 200", {-800.0f, 500.0f, 0.0f}, {-5.0f, 0.0f, 0.0f}, 201, true},
      {"ground, fresh", {0.0f, 60.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 0, false},
      {"ground, after 200", {0.0f, 60.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 201, true},
  };
  for (const Case& c : cases) {
    KillerStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    KillerPool pool(st.folder.character(), "/enemy/killertest.prm");
    pool.params().mSLNormalFlyGravityY.set(0.0f);
    Killer& e = launched(pool, c.at, c.velocity);
    frame(e);
    e.mFlightFrames = c.flown;
    const int blown = framesUntil(e, 100, [&] { return exploding(e); });
    EXPECT_EQ(blown >= 0, c.blows) << c.what << " (frame " << blown << ")";
    if (c.blows) continue;
    EXPECT_TRUE(alive(e)) << c.what;
    if (c.velocity.x != 0.0f) {
      EXPECT_LT(e.mPosition.x, -1200.0f) << c.what << ": through the wall";
    } else {
      EXPECT_LT(e.mPosition.y, -20.0f) << c.what << ": through the floor";
    }
  }

  KillerStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  KillerPool pool(st.folder.character(), "/enemy/killertest.prm");
  Killer& e = launched(pool, {0.0f, 500.0f, 0.0f}, {2.0f, 0.0f, 0.0f});
  frame(e);
  st.player.mVelocity = {12.0f, 0.0f, -24.0f};
  const Vec before = e.mPosition;
  frame(e);
  EXPECT_NEAR(e.mPosition.x - before.x, 3.0f, 1e-3f);
  EXPECT_NEAR(e.mPosition.z - before.z, -2.0f, 1e-3f);
  EXPECT_NEAR(e.mPosition.y - before.y, 0.0f, 1e-3f) << "no gravity in the straight flight";
}

// A Killer that sees the player within the chase distance chases him, but only after 100 frames of
// flight; a golden one never does.
TEST(Killer, ChasesAPlayerItSeesAfter100FramesButAGoldenOneNever) {
  for (const bool golden : {false, true}) {
    KillerStage st({0.0f, 500.0f, 700.0f});
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    KillerPool pool(st.folder.character(), "/enemy/killertest.prm");
    Killer& e = ofColour(pool, {0.0f, 500.0f, 0.0f}, golden);
    ASSERT_EQ(e.mGolden != 0, golden);
    e.mDrift = 0.0f;
    e.mVelocity = {0.0f, 0.0f, 0.5f};
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    const int chase = framesUntil(e, 150, [&] { return nerveOf(e) == KillerNerveChase::get(); });
    if (golden) {
      EXPECT_EQ(chase, -1) << "a golden Killer never chases";
      continue;
    }
    EXPECT_GE(chase, 100) << "not before 100 frames of flight";
    EXPECT_LE(chase, 103);
    frame(e);
    EXPECT_EQ(e.mCurBckIndex, Killer::kAnmSearch) << "the search first";
    EXPECT_GE(framesUntil(e, 40, [&] { return e.mCurBckIndex == Killer::kAnmChase; }), 0);
    EXPECT_TRUE(e.isChaseHit()) << "the cannon counts it as a hit now";
  }
}

// The chase's set-up by the height of the player: a homing Killer re-aims at him (x and z
// stretched by 1.1) and dives unless its water timer runs; a plain one only sinks by 1; with the
// player 100 or more below it stops and takes the forced drift, or sinks by 3 when diving already.
TEST(Killer, TheChaseModeFollowsThePlayersHeight) {
  struct Case {
    const char* what;
    bool homing;
    float playerY;
    int modeBefore, waterTimer;
    int mode;
    float drift, dy;
    bool stopped;
  } cases[] = {
      {"homing, level", true, 500.0f, 1, 0, 2, 0.1f, 0.0f, false},
      {"homing, level, water timer", true, 500.0f, 1, 5, 1, 9.0f, 0.0f, false},
      {"plain, level", false, 500.0f, 1, 0, 1, 9.0f, -1.0f, false},
      {"plain, far below", false, 300.0f, 1, 0, 0, 0.1f, 0.0f, true},
      {"homing, far below, diving", true, 300.0f, 2, 0, 2, 0.2f, -3.0f, true},
  };
  for (const Case& c : cases) {
    KillerStage st({1000.0f, c.playerY, 0.0f});
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    KillerPool pool(st.folder.character(), "/enemy/killertest.prm");
    Killer& e = launched(pool, {0.0f, 500.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    e.mHoming = c.homing ? 1 : 0;
    e.mChaseMode = c.modeBefore;
    e.mWaterHitTimer = c.waterTimer;
    e.mDrift = 9.0f;
    e.mWalkTargetActor = nullptr;
    e.mWalkTargetPoint = {0.0f, 0.0f, -50.0f};
    e.setUpChaseMode();
    EXPECT_EQ(e.mChaseMode, c.mode) << c.what;
    EXPECT_FLOAT_EQ(e.mDrift, c.drift) << c.what;
    EXPECT_FLOAT_EQ(e.mPosition.y, 500.0f + c.dy) << c.what;
    EXPECT_EQ(e.mVelocity.x == 0.0f, c.stopped) << c.what;
    if (c.homing) EXPECT_FLOAT_EQ(e.getWalkTargetPos().x, 1100.0f) << c.what << ": re-aimed, stretched";
    else EXPECT_FLOAT_EQ(e.getWalkTargetPos().z, -50.0f) << c.what << ": the cannon's aim kept";
  }
}

// After the chase timer the drift falls by the water gravity every frame: the chaser sinks ever
// faster.
TEST(Killer, ALongChaseSinksEverFaster) {
  KillerStage st({0.0f, 5000.0f, 3000.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  KillerPool pool(st.folder.character(), "/enemy/killertest.prm");
  pool.params().mSLChaseTimer.set(20);
  Killer& e = launched(pool, {0.0f, 3000.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  frame(e);
  startNerve(e, KillerNerveChase::get());
  frames(e, 21);
  const float drift = e.mDrift;
  frames(e, 5);
  EXPECT_FLOAT_EQ(e.mDrift, drift - 5.0f);
  EXPECT_FLOAT_EQ(e.mTurnSpeed, pool.params().mSLTurnSpeedLow.get());
}

// A plain chaser's speed factor divides by its walk speed squared: a walk speed of 0 from the
// file leaves the launch's speed out instead of making the factor infinite.
TEST(Killer, AChaseWithNoWalkSpeedStaysFinite) {
  KillerStage st({0.0f, 500.0f, 600.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  KillerPool pool(st.folder.character(), "/enemy/killertest.prm");
  pool.params().mSLMarchSpeedLow.set(0.0f);
  pool.params().mSLMarchSpeedHigh.set(0.0f);
  pool.params().refreshRanges();
  Killer& e = launched(pool, {0.0f, 500.0f, 0.0f}, {0.0f, 0.0f, 3.0f});
  frame(e);
  ASSERT_EQ(e.mMoveSpeed, 0.0f);
  startNerve(e, KillerNerveChase::get());
  frames(e, 30);
  EXPECT_TRUE(std::isfinite(e.mPosition.x) && std::isfinite(e.mPosition.y) && std::isfinite(e.mPosition.z));
  EXPECT_TRUE(std::isfinite(e.mRotation.y));
}

// One Killer in twenty is golden; it drops 8 coins (others 2) in a ring of 30 when water or
// message 11 stops it, each thrown out at 3 and up at 20. A golden Killer loses the cannon's
// homing mark; a homing one is tinted.
TEST(Killer, AGoldenKillerDropsEightCoins) {
  {
    KillerStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    KillerPool pool(st.folder.character(), "/enemy/killertest.prm");
    Killer& e = pool.make({0.0f, 500.0f, 0.0f});
    int golden = 0;
    for (int i = 0; i < 2000; ++i) {
      e.reset();
      golden += e.mGolden;
    }
    EXPECT_GT(golden, 60);
    EXPECT_LT(golden, 140) << "about one in twenty";
  }
  struct Case {
    const char* what;
    bool golden;
    bool water;
    int coins;
  } cases[] = {
      {"golden, message 11", true, false, 8},
      {"golden, water", true, true, 8},
      {"plain, message 11", false, false, 2},
      {"plain, water", false, true, 2},
  };
  for (const Case& c : cases) {
    KillerStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    KillerPool pool(st.folder.character(), "/enemy/killertest.prm");
    Killer& e = ofColour(pool, {0.0f, 500.0f, 0.0f}, c.golden);
    ASSERT_EQ(e.mGolden != 0, c.golden) << c.what;
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    frame(e);
    ASSERT_EQ(nerveOf(e), KillerNerveFly::get());
    if (c.water) {
      ASSERT_TRUE(e.receiveMessage(MinorStage::drop(), 15)) << c.what;
      EXPECT_TRUE(exploding(e)) << c.what;
    } else {
      e.receiveMessage(&st.player, 11);
      EXPECT_FALSE(alive(e)) << c.what << ": it vanishes";
    }
    const auto coins = st.coins();
    ASSERT_EQ(static_cast<int>(coins.size()), c.coins) << c.what;
    for (const MapObjBase* coin : coins) {
      const float dx = coin->mPosition.x - e.mPosition.x;
      const float dz = coin->mPosition.z - e.mPosition.z;
      EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 30.0f, 0.5f) << c.what;
      EXPECT_EQ(coin->mVelocity.y, 20.0f) << c.what;
      EXPECT_NEAR(std::hypot(coin->mVelocity.x, coin->mVelocity.z), 3.0f, 1e-3f) << c.what;
    }
  }
  KillerStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  KillerPool pool(st.folder.character(), "/enemy/killertest.prm");
  Killer& gold = ofColour(pool, {0.0f, 500.0f, 0.0f}, true);
  gold.mHoming = 1;
  gold.applyLaunchColour();
  EXPECT_EQ(gold.mHoming, 0);
  Killer& homing = ofColour(pool, {100.0f, 500.0f, 0.0f}, false);
  homing.mHoming = 1;
  homing.applyLaunchColour();
  EXPECT_EQ(homing.mHoming, 1);
  EXPECT_EQ(homing.mBodyColour.r, 70);
  EXPECT_EQ(homing.mFallenBodyColour.g, 20);
}

// Above the player it blows and hits him; below him it does nothing; its blast hurts.
TEST(Killer, HurtsThePlayerOnlyFromAbove) {
  struct Case {
    const char* what;
    float height;
    bool blows;
  } cases[] = {{"above", 100.0f, true}, {"below", -100.0f, false}};
  for (const Case& c : cases) {
    KillerStage st({0.0f, 200.0f, 0.0f});
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    KillerPool pool(st.folder.character(), "/enemy/killertest.prm");
    Killer& e = launched(pool, {0.0f, 200.0f + c.height, 0.0f}, {0.0f, 0.0f, 0.0f});
    frame(e);
    st.player.clearMessages();
    touching(e, &st.player);
    frame(e);
    EXPECT_EQ(exploding(e), c.blows) << c.what;
    EXPECT_EQ(st.player.mMessages, c.blows ? std::vector<std::uint32_t>{14} : std::vector<std::uint32_t>{}) << c.what;
    if (!c.blows) continue;
    st.player.clearMessages();
    touching(e, &st.player);
    frame(e);
    EXPECT_EQ(st.player.mMessages, std::vector<std::uint32_t>{10}) << c.what << ": the blast";
  }
}

// A chasing Killer blows on touching anything; a flying one does not; map objects it meets die.
TEST(Killer, AChasingKillerBlowsOnAnyTouchAndKillsMapObjects) {
  struct Case {
    const char* what;
    bool chasing;
    std::uint32_t otherKind;
    bool blows, otherKilled;
  } cases[] = {
      {"flying, an actor", false, 0x10000002, false, false},
      {"chasing, an actor", true, 0x10000002, true, false},
      {"flying, a map object", false, Killer::kMapObjKind, false, true},
  };
  for (const Case& c : cases) {
    KillerStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    KillerPool pool(st.folder.character(), "/enemy/killertest.prm");
    Killer& e = launched(pool, {0.0f, 500.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    frame(e);
    if (c.chasing) {
      startNerve(e, KillerNerveChase::get());
      frame(e);
    }
    TLiveActor other("other");
    other.mActorKind = c.otherKind;
    other.mLiveFlag = 0;
    touching(e, &other);
    frame(e);
    EXPECT_EQ(exploding(e), c.blows) << c.what;
    EXPECT_EQ((other.mLiveFlag & TLiveActor::LIVE_DEAD) != 0, c.otherKilled) << c.what;
  }
}

// A zero or negative attack radius would divide the blast's size by zero: the blast still ends,
// leaving the Killer dead and 200 lower.
TEST(Killer, AZeroAttackRadiusStillGivesABlastThatEnds) {
  for (const std::int32_t radius : {80, 0, -1}) {
    KillerStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    KillerPool pool(st.folder.character(), "/enemy/killertest.prm");
    pool.params().mSLAttackRadius.set(radius);
    Killer& e = launched(pool, {0.0f, 500.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    frame(e);
    e.startExplode();
    frame(e);
    EXPECT_TRUE(std::isfinite(e.mBlastTarget)) << radius;
    const float y = e.mPosition.y;
    EXPECT_GE(framesUntil(e, 400, [&] { return !alive(e); }), 0) << radius << ": the blast ends";
    EXPECT_TRUE(std::isfinite(e.mCurBodyScale)) << radius;
    EXPECT_NEAR(e.mPosition.y, y - 200.0f, 1.0f) << radius;
  }
}

TEST(Killer, TheFactoryMakesTheRealClassesNoLongerStandIns) {
  for (const char* key : {"KillerManager", "Killer"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeLandedClass(key, "made"));
    ASSERT_NE(made, nullptr) << key;
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> killer(makeLandedClass("Killer", "made"));
  EXPECT_NE(dynamic_cast<Killer*>(killer.get()), nullptr);
  std::unique_ptr<TNameRef> manager(makeLandedClass("KillerManager", "made"));
  EXPECT_NE(dynamic_cast<KillerManager*>(manager.get()), nullptr);
  EXPECT_STREQ(Killer().mName, "\x83\x4C\x83\x89\x81\x5B");
}

}  // namespace
