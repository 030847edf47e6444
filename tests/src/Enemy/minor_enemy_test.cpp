// The small-enemy base over a synthetic stage with the real player and item pool: its random body
// and turn speed, attacks by regional behaviour, the water-hit pause, the coin ring and the random
// drop, drowning and leaving the map, the die nerve's removal times, the jumps, the director modes
// with and without a multiplayer session, and the scene record (a placed enemy plays at once).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/MinorEnemy.h"
#include "Map/Pollution.h"
#include "Strategic/AnmModel.h"
#include "Strategic/HitActor.h"
#include "Z3D/Z3DAnimation.h"
#include "System/RuvDirector.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "port/game_rand.h"
#include "port/region.h"
#include "tests/src/Enemy/minor_enemy_stage.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"
#include "tools/fixtures/map/goop_writer.h"

namespace minor_enemy_test {

using namespace minor_test;

constexpr float kPi = 3.14159265f;

// The next n draws of the game's random numbers after seeding with `seed`, as r / 32768.
std::vector<float> drawsAfter(std::uint32_t seed, int n) {
  port::game_srand(seed);
  std::vector<float> out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<float>(port::game_rand()) / 32768.0f);
  port::game_srand(seed);
  return out;
}

// The behaviour named (as KVR_PORT_BEHAVIOUR names it) while it lives; then the one before.
struct Behaviour {
  explicit Behaviour(const char* name) {
    if (const char* before = std::getenv("KVR_PORT_BEHAVIOUR")) mBefore = before;
    setenv("KVR_PORT_BEHAVIOUR", name, 1);
    port::reset_region_for_test();
    ::testing::internal::CaptureStdout();
    (void)port::game_behaviour();
    ::testing::internal::GetCapturedStdout();
  }
  ~Behaviour() {
    if (mBefore.empty()) {
      unsetenv("KVR_PORT_BEHAVIOUR");
    } else {
      setenv("KVR_PORT_BEHAVIOUR", mBefore.c_str(), 1);
    }
    port::reset_region_for_test();
  }
  Behaviour(const Behaviour&) = delete;
  Behaviour& operator=(const Behaviour&) = delete;
  std::string mBefore;
};

std::uint32_t noReward() { return TGenericEnemy::regionalLiveFlag(0x40000); }

bool dieIsCurrent(const TMinorEnemy& e) { return e.getSpine()->getCurrentNerve() == TMinorEnemyNerveDie::get(); }

// Frames of the movement pass until the enemy is dead; the die nerve's step at removal, -1 when
// it is still alive after `limit` frames.
int framesUntilRemoved(TMinorEnemy& e, int limit) {
  for (int f = 0; f < limit; ++f) {
    const int step = e.getSpine()->getStep();
    const bool dying = dieIsCurrent(e);
    e.control();
    if (!MinorStage::alive(e)) return dying ? step : -2;
  }
  return -1;
}

TEST(MinorEnemyBody, TurnSpeedAndBodyScaleComeFromTwoDrawsInTheirRanges) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  TestMinorManager m;
  struct Case {
    float turnLow, turnHigh, scaleLow, scaleHigh;
  } cases[] = {{3.0f, 5.0f, 0.108f, 0.11f}, {1.0f, 1.0f, 2.0f, 4.0f}, {10.0f, 0.0f, 1.0f, 0.5f}};
  for (const Case& c : cases) {
    m.params().mSLTurnSpeedLow.set(c.turnLow);
    m.params().mSLTurnSpeedHigh.set(c.turnHigh);
    m.params().mSLBodyScaleLow.set(c.scaleLow);
    m.params().mSLBodyScaleHigh.set(c.scaleHigh);
    m.params().refreshRanges();
    const std::vector<float> r = drawsAfter(77, 4);
    TestMinor& e = m.make({0.0f, 0.0f, 0.0f}, false);
    EXPECT_FLOAT_EQ(e.mTurnSpeed, c.turnLow + r[0] * (c.turnHigh - c.turnLow));
    EXPECT_FLOAT_EQ(e.mBodyScale, c.scaleLow + r[1] * (c.scaleHigh - c.scaleLow));
    EXPECT_EQ(e.mBaseBodyScale, e.mBodyScale);
    // The hit cylinders scale with the body: 80 and 60 before scaling.
    EXPECT_FLOAT_EQ(e.mAttackRadius, 80.0f * e.mBodyScale);
    EXPECT_FLOAT_EQ(e.mDamageHeight, 60.0f * e.mBodyScale);
    EXPECT_FLOAT_EQ(e.mShadowRadius, e.mBodyScale * 30.0f * 15.0f);
    // The reset draws again, in the same order, and scales the actor.
    e.reset();
    EXPECT_FLOAT_EQ(e.mTurnSpeed, c.turnLow + r[2] * (c.turnHigh - c.turnLow));
    EXPECT_FLOAT_EQ(e.mBodyScale, c.scaleLow + r[3] * (c.scaleHigh - c.scaleLow));
    EXPECT_EQ(e.mScale.y, e.mBodyScale);
    EXPECT_EQ(e.mCurBodyScale, e.mBodyScale);
  }
  // A block made without loading keeps {0, 1} until its ranges are refreshed.
  TMinorEnemyParams late("/enemy/minortest.prm", false);
  EXPECT_EQ(late.mBodyScaleRange.mLow, 0.0f);
  EXPECT_EQ(late.mBodyScaleRange.mHigh, 1.0f);
  late.refreshRanges();
  EXPECT_FLOAT_EQ(late.mBodyScaleRange.mLow, 0.108f);
  EXPECT_FLOAT_EQ(late.mTurnSpeedRange.mHigh, 5.0f);
}

// Attacks kill; message 11 also hides the enemy at once under US and European behaviour, so that
// a second attack finds it hidden and passes; under Japanese behaviour it stays visible.
TEST(MinorEnemyMessages, MessageElevenHidesOnlyUnderUsAndEuropeanBehaviour) {
  struct Case {
    const char* behaviour;
    std::uint32_t message;
    bool hidden;
  } cases[] = {
      {"jp", 11, false}, {"us", 11, true}, {"eu", 11, true},  {"jp", 0, false},
      {"us", 0, false},  {"eu", 1, false}, {"us", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.behaviour << " message " << c.message);
    Behaviour behaviour(c.behaviour);
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    TestMinorManager m;
    TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
    e.mQuickDeath = 1;
    EXPECT_TRUE(e.receiveMessage(nullptr, c.message));
    EXPECT_TRUE(dieIsCurrent(e));
    EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_KILLED, 0u);
    EXPECT_EQ(e.mQuickDeath, 0) << "an attack waits for the death animation";
    EXPECT_EQ((e.mLiveFlag & TLiveActor::LIVE_HIDDEN) != 0, c.hidden);
    EXPECT_EQ(e.isAttackable(c.message), !c.hidden) << "a hidden enemy ignores further attacks";
  }
  // Message 12 is an attack only on the ghost kind.
  MinorStage s;
  ASSERT_TRUE(s.loaded);
  TestMinorManager m;
  TestMinor& other = m.make({0.0f, 0.0f, 0.0f});
  EXPECT_FALSE(other.receiveMessage(nullptr, 12));
  EXPECT_FALSE(dieIsCurrent(other));
  TestMinor& ghost = m.make({0.0f, 0.0f, 0.0f});
  ghost.mActorKind = 0x10000021;
  EXPECT_TRUE(ghost.receiveMessage(nullptr, 12));
  EXPECT_TRUE(dieIsCurrent(ghost));
}

// A water hit sets the timer to 1; it counts 2 .. 30 over the next frames and is 0 (ready) on the
// 30th. Hits meanwhile are taken (true) but change nothing; the damage is the drop's power, at
// least 1, and the enemy freezes.
TEST(MinorEnemyWater, ASecondWaterHitWithinThirtyFramesIsIgnored) {
  struct Case {
    int frames;  // between the two hits
    std::int32_t timer;
    bool secondTaken;
  } cases[] = {{0, 1, false}, {1, 2, false}, {28, 29, false}, {29, 30, false}, {30, 0, true}, {45, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    TestMinorManager m;
    m.params().mSLHitPointMax.set(5);
    m.params().mSLFreezeWait.set(1000);
    TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
    ASSERT_EQ(e.mHitPoints, 5);
    EXPECT_TRUE(e.receiveMessage(MinorStage::drop(), 15));
    EXPECT_EQ(e.mHitPoints, 4);
    EXPECT_EQ(e.mWaterHitTimer, 1);
    EXPECT_EQ(e.getSpine()->getCurrentNerve(), TMinorEnemyNerveFreeze::get());
    frames(e, c.frames);
    EXPECT_EQ(e.mWaterHitTimer, c.timer);
    EXPECT_TRUE(e.receiveMessage(MinorStage::drop(), 15));
    EXPECT_EQ(e.mHitPoints, c.secondTaken ? 3 : 4);
    EXPECT_EQ(e.freezes, c.frames > 0 ? 1 : 0) << "the freeze nerve started once and is not interrupted by itself";
  }
  struct Power {
    std::int16_t power;
    std::uint8_t left;
  } powers[] = {{0, 4}, {1, 4}, {3, 2}, {5, 0}, {9, 0}};
  for (const Power& p : powers) {
    MinorStage s;
    ASSERT_TRUE(s.loaded);
    s.setDrop(p.power, 0);
    TestMinorManager m;
    m.params().mSLHitPointMax.set(5);
    TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
    e.receiveMessage(MinorStage::drop(), 15);
    EXPECT_EQ(e.mHitPoints, p.left) << "power " << p.power;
  }
}

// One coin lands 1 from the enemy at its yaw; more form a ring of radius 100 at equal steps from
// the yaw, each thrown out at 4 and up at 8 + 8r with r from the next draws; a coin the pool cannot
// give is skipped (and takes no draw).
TEST(MinorEnemyRewards, CoinsRingTheEnemyFromItsYaw) {
  struct Case {
    int coins;
    int busy;  // pooled coins already out
    float yaw;
    float radius;
    int dropped;
  } cases[] = {
      {1, 0, 30.0f, 1.0f, 1}, {3, 0, 30.0f, 100.0f, 3}, {3, 0, 200.0f, 100.0f, 3}, {4, 0, 0.0f, 100.0f, 4},
      {3, 18, 30.0f, 100.0f, 2}, {3, 20, 30.0f, 100.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.coins << " coins, " << c.busy << " out, yaw " << c.yaw);
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    std::vector<Coin*> pool = s.coins();
    ASSERT_EQ(pool.size(), 20u);
    ASSERT_TRUE(s.living(ItemManager::kCoinKind).empty());
    for (int i = 0; i < c.busy; ++i) pool[static_cast<std::size_t>(i)]->appear();
    TestMinorManager m;
    const Vec at = {200.0f, 0.0f, -100.0f};
    TestMinor& e = m.make(at);
    e.mRotation.y = c.yaw;
    e.mCoinsToDrop = c.coins;
    const std::vector<float> r = drawsAfter(4242, c.dropped + 1);
    e.dropCarriedItem();
    EXPECT_FLOAT_EQ(static_cast<float>(port::game_rand()) / 32768.0f, r[static_cast<std::size_t>(c.dropped)])
        << "one draw per coin that appeared";
    std::vector<Coin*> out;
    for (std::size_t i = static_cast<std::size_t>(c.busy); i < pool.size(); ++i)
      if (MinorStage::alive(*pool[i])) out.push_back(pool[i]);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(c.dropped));
    for (int i = 0; i < c.dropped; ++i) {
      const Coin& coin = *out[static_cast<std::size_t>(i)];
      const float a = (c.yaw + static_cast<float>(i) * 360.0f / static_cast<float>(c.coins)) * kPi / 180.0f;
      EXPECT_NEAR(coin.mPosition.x, at.x + c.radius * std::sin(a), 0.01f * c.radius + 0.01f) << i;
      EXPECT_NEAR(coin.mPosition.z, at.z + c.radius * std::cos(a), 0.01f * c.radius + 0.01f) << i;
      EXPECT_EQ(coin.mPosition.y, at.y) << "no ground snapping";
      EXPECT_NEAR(coin.mVelocity.x, 4.0f * std::sin(a), 0.01f) << i;
      EXPECT_NEAR(coin.mVelocity.z, 4.0f * std::cos(a), 0.01f) << i;
      EXPECT_FLOAT_EQ(coin.mVelocity.y, 8.0f + 8.0f * r[static_cast<std::size_t>(i)]) << i;
      EXPECT_EQ(coin.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u) << "let fall";
    }
  }
}

// The whole defeat: on the floor the coins and the random drop come; drowned (on water) or fallen
// out of the map, neither.
TEST(MinorEnemyRewards, ADrownedEnemyDropsNothing) {
  struct Case {
    const char* what;
    Vec at;
    bool kill;
    int coins, drops;
  } cases[] = {
      {"stomped on the floor", {0.0f, 0.0f, 0.0f}, true, 3, 1},
      {"walked into water", {1200.0f, kLedge, 0.0f}, false, 0, 0},
      {"stomped on water", {1200.0f, kLedge, 0.0f}, true, 0, 0},
      {"outside the map", {90000.0f, 0.0f, 0.0f}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    TestMinorManager m;
    m.params().mSLGenItemRate.set(100.0f);
    TestMinor& e = m.make(c.at);
    e.mCoinsToDrop = 3;
    if (c.kill) e.kill();
    EXPECT_GE(framesUntilRemoved(e, 400), 0);
    EXPECT_EQ(s.living(ItemManager::kCoinKind).size(), static_cast<std::size_t>(c.coins));
    EXPECT_EQ(s.living(kDropKind).size(), static_cast<std::size_t>(c.drops));
    EXPECT_EQ((e.mLiveFlag & noReward()) != 0, c.coins == 0);
    EXPECT_EQ(e.defeats, 1);
  }
}

// The random drop: r = draw x 100 below the two rates, and not over deadly ground, puts an item
// on the ground below the enemy; the draw is taken either way.
TEST(MinorEnemyRewards, TheRandomDropFollowsTheRatesAndAvoidsDeadlyGround) {
  struct Case {
    float itemRate, eggRate;
    bool deadly;
    bool dropped;
  } cases[] = {{100.0f, 0.0f, false, true}, {0.0f, 0.0f, false, false}, {0.0f, 100.0f, false, true},
               {100.0f, 0.0f, true, false}};
  for (const Case& c : cases) {
    MinorStage s;
    ASSERT_TRUE(s.loaded);
    TestMinorManager m;
    m.params().mSLGenItemRate.set(c.itemRate);
    m.params().mSLGenEggRate.set(c.eggRate);
    TestMinor& e = m.make({50.0f, 40.0f, 60.0f});
    e.mGroundHeight = 1.0f;
    TCollisionTriangle ground = groundOfKind(0, c.deadly ? TCollisionTriangle::kFlagNoGround : 0);
    e.mGroundPoly = &ground;
    const std::vector<float> r = drawsAfter(99, 2);
    e.dropRandomItem();
    EXPECT_FLOAT_EQ(static_cast<float>(port::game_rand()) / 32768.0f, r[1]);
    const std::vector<MapObjBase*> drops = s.living(kDropKind);
    ASSERT_EQ(drops.size(), c.dropped ? 1u : 0u) << c.itemRate << " " << c.eggRate << " " << c.deadly;
    if (c.dropped) {
      EXPECT_EQ(drops[0]->mPosition.x, 50.0f);
      EXPECT_NEAR(drops[0]->mPosition.y, 0.0f, 0.01f) << "snapped to the ground";
    }
  }
}

// Drowning needs water under an enemy on the ground; deadly ground inside the map spares it; the
// map's edge ends it anywhere.
TEST(MinorEnemyFallOut, WaterAndTheMapsEdgeEndAnEnemy) {
  struct Case {
    const char* what;
    std::uint16_t kind, flags;
    std::uint32_t liveFlags;
    float x;
    bool ends;
  } cases[] = {
      {"floor", 0, 0, 0, 0.0f, false},
      {"water, on the ground", 256, 0, 0, 0.0f, true},
      {"water kind 261", 261, 0, 0, 0.0f, true},
      {"water kind 16644", 16644, 0, 0, 0.0f, true},
      {"kind 2048", 2048, 0, 0, 0.0f, true},
      {"water, airborne", 256, 0, TLiveActor::LIVE_AIRBORNE, 0.0f, false},
      {"water, no ground check", 256, 0, TLiveActor::LIVE_NO_GROUND_CHECK, 0.0f, false},
      {"deadly ground inside", 0, TCollisionTriangle::kFlagNoGround, 0, 0.0f, false},
      {"deadly water inside", 256, TCollisionTriangle::kFlagNoGround, 0, 0.0f, false},
      {"deadly ground outside", 0, TCollisionTriangle::kFlagNoGround, 0, 90000.0f, true},
      {"floor outside", 0, 0, 0, 90000.0f, true},
      {"water, airborne, outside", 256, 0, TLiveActor::LIVE_AIRBORNE, 90000.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MinorStage s;
    ASSERT_TRUE(s.loaded);
    TestMinorManager m;
    TestMinor& e = m.make({c.x, 0.0f, 0.0f});
    TCollisionTriangle ground = groundOfKind(c.kind, c.flags);
    e.mGroundPoly = &ground;
    e.mLiveFlag |= c.liveFlags;
    e.mHitPoints = 3;
    e.checkFallOut();
    EXPECT_EQ(dieIsCurrent(e), c.ends);
    EXPECT_EQ((e.mLiveFlag & noReward()) != 0, c.ends);
    EXPECT_EQ(e.mHitPoints, c.ends ? 1 : 3);
    if (c.ends) {
      EXPECT_EQ(e.getSpine()->getStep(), 0);
      ASSERT_EQ(e.getSpine()->getStackCount(), 1);
      EXPECT_EQ(e.getSpine()->mStack.mEntries[0], TestIdleNerve::get()) << "the default nerve follows";
    }
  }
}

// Without a joint animation the death animation counts as ended at frame 0: removal comes 60
// steps after it on land, at once on water, and at the first step with quick death. Hit points
// left make the damage nerve end and the former nerve resume.
TEST(MinorEnemyDeath, RemovalWaitsTheLingerTimeExceptOnWater) {
  struct Case {
    const char* what;
    Vec at;
    bool quick;
    int removedAt;
  } cases[] = {
      {"land", {0.0f, 0.0f, 0.0f}, false, 61},
      {"water", {1200.0f, kLedge, 0.0f}, false, 1},
      {"quick death", {0.0f, 0.0f, 0.0f}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MinorStage s;
    ASSERT_TRUE(s.loaded);
    TestMinorManager m;
    TestMinor& e = m.make(c.at);
    frames(e, 2);
    if (c.quick) e.appearFromParent(nullptr);
    e.kill();
    EXPECT_EQ(framesUntilRemoved(e, 400), c.removedAt);
    EXPECT_NE(e.mLiveFlag & 0x8u, 0u) << "dying";
    EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
    EXPECT_NE(e.mHitFlags & HitActor::kHitNoCheck, 0u);
  }
  // Two hit points: a stomp takes both (kill sets 1, the nerve takes the last); a damage nerve
  // pushed over the idle one takes one and gives the idle nerve back.
  MinorStage s;
  ASSERT_TRUE(s.loaded);
  TestMinorManager m;
  m.params().mSLHitPointMax.set(2);
  TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
  e.getSpine()->pushNerve(TMinorEnemyNerveDie::get());
  frames(e, 1);
  EXPECT_EQ(e.mHitPoints, 1);
  EXPECT_EQ(e.defeats, 0);
  frames(e, 1);
  EXPECT_EQ(e.getSpine()->getCurrentNerve(), TestIdleNerve::get());
  // The message to remove: dead at once, without rewards.
  EXPECT_FALSE(e.receiveMessage(nullptr, 13));
  EXPECT_FALSE(MinorStage::alive(e));
  EXPECT_EQ(e.mHitPoints, 0);
}

// The jumps: refused while launched (or blocked), else upward at the jump force (scaled with the
// body for the plain one) until the enemy lands again; the spin jump turns as it goes.
TEST(MinorEnemyJump, JumpsLeaveTheGroundAndEndOnLanding) {
  const std::uint32_t launched = TGenericEnemy::regionalLiveFlag(0x10000);
  const std::uint32_t blocked = TGenericEnemy::regionalLiveFlag(0x80000);
  struct Case {
    const TNerveBase* nerve;
    std::uint32_t flags;
    bool refused;
  } cases[] = {{TMinorEnemyNerveJump::get(), 0, false},     {TMinorEnemyNerveSpinJump::get(), 0, false},
               {TMinorEnemyNerveJump::get(), launched, true}, {TMinorEnemyNerveSpinJump::get(), blocked, true},
               {TMinorEnemyNerveJump::get(), blocked, true}};
  for (const Case& c : cases) {
    const bool spin = c.nerve == TMinorEnemyNerveSpinJump::get();
    SCOPED_TRACE(testing::Message() << (spin ? "spin " : "plain ") << c.flags);
    MinorStage s;
    ASSERT_TRUE(s.loaded);
    TestMinorManager m;
    TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
    frames(e, 3);  // standing on the floor
    e.mLiveFlag = (e.mLiveFlag & ~(launched | blocked)) | c.flags;
    e.getSpine()->pushNerve(c.nerve);
    const float yaw = e.mRotation.y;
    frames(e, 1);
    if (c.refused) {
      EXPECT_EQ(e.getSpine()->getCurrentNerve(), nullptr) << "finished at once";
      EXPECT_EQ(e.jumps, 0);
      continue;
    }
    EXPECT_EQ(e.jumps, 1);
    EXPECT_GT(e.mPosition.y, 0.0f);
    EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
    if (spin) {
      EXPECT_GE(e.mRotation.y - yaw, 34.0f);
      EXPECT_LE(e.mRotation.y - yaw, 110.0f);
    }
    int landed = -1;
    for (int f = 0; f < 400 && landed < 0; ++f) {
      frames(e, 1);
      if (e.getSpine()->getCurrentNerve() != c.nerve) landed = f;
    }
    EXPECT_GT(landed, 5);
    EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
    EXPECT_EQ(e.spinEnds, spin ? 1 : 0);
  }
}

// In the director's talk modes (1 and 2) an enemy only draws, unless a multiplayer session runs;
// in the other modes it always moves.
TEST(MinorEnemyPerform, AMultiplayerSessionKeepsEnemiesMovingInTalks) {
  ::testing::internal::CaptureStdout();
  TRuvDirector director;
  ::testing::internal::GetCapturedStdout();
  struct Case {
    std::uint8_t mode;
    bool session;
    bool moves;
  } cases[] = {{0, false, true}, {1, false, false}, {2, false, false}, {3, false, true},
               {1, true, true},  {2, true, true},   {4, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << (c.session ? " with" : " without") << " a session");
    MinorStage s;
    ASSERT_TRUE(s.loaded);
    TestMinorManager m;
    TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
    director.mDemoState = c.mode;
    standin::setMpSessionActiveForTest(c.session);
    const std::int32_t before = e.getSpine()->getStep();
    TGfxContext context;
    e.perform(0x1, context);
    EXPECT_EQ(e.getSpine()->getStep() != before, c.moves);
  }
  director.mDemoState = 0;
}

// Touching the player attacks him (message 14) and bounces the enemy straight away from him.
TEST(MinorEnemyContact, TouchingThePlayerBouncesAway) {
  MinorStage s;
  ASSERT_TRUE(s.loaded);
  s.stage.player({0.0f, 0.0f, 0.0f});
  TestMinorManager m;
  TestMinor& e = m.make({30.0f, 0.0f, 40.0f});
  e.touchRuvio();
  EXPECT_NEAR(e.mVelocity.x, 0.6f, 1e-5f);
  EXPECT_NEAR(e.mVelocity.z, 0.8f, 1e-5f);
  const float push = e.mBodyScale * e.mBodyRadius;
  EXPECT_NEAR(e.mFrameMove.x, 0.6f * push, 1e-5f);
  EXPECT_NEAR(e.mFrameMove.z, 0.8f * push, 1e-5f);
  // Pushed away from another enemy at three times the walk speed; never while either is airborne,
  // nor by a carried-kind actor; on the same spot along x.
  TestMinor& other = m.make({30.0f, 0.0f, 0.0f});
  struct Case {
    Vec at;
    std::uint32_t otherKind, otherFlags;
    Vec move;
  } cases[] = {{{30.0f, 0.0f, 10.0f}, 0, 0, {0.0f, 0.0f, 3.0f}},
               {{30.0f, 0.0f, 0.0f}, 0, 0, {3.0f, 0.0f, 0.0f}},
               {{30.0f, 0.0f, 10.0f}, 0x40000001, 0, {0.0f, 0.0f, 0.0f}},
               {{30.0f, 0.0f, 10.0f}, 0, TLiveActor::LIVE_AIRBORNE, {0.0f, 0.0f, 0.0f}}};
  for (const Case& c : cases) {
    e.mPosition = c.at;
    e.mFrameMove = {0.0f, 0.0f, 0.0f};
    e.mMoveSpeed = 1.0f;
    other.mActorKind = c.otherKind;
    other.mLiveFlag = (other.mLiveFlag & ~TLiveActor::LIVE_AIRBORNE) | c.otherFlags;
    e.pushAwayFrom(&other);
    EXPECT_NEAR(e.mFrameMove.x, c.move.x, 1e-5f);
    EXPECT_NEAR(e.mFrameMove.z, c.move.z, 1e-5f);
  }
}

// A placed enemy (read from the scene, the load ending in the reset) is in play at once and
// reusable; an enemy the manager makes for later appearances waits dead until it is generated.
TEST(MinorEnemyRecord, PlacedEnemiesPlayAtOnceAndSparesWaitDead) {
  MinorStage s;
  ASSERT_TRUE(s.loaded);
  struct Case {
    const char* what;
    std::optional<std::int32_t> item;
    std::size_t cut;
    bool refused;
    std::int32_t coins;
  } cases[] = {
      {"carrying nothing", 101, 0, false, 0},
      {"carrying a coin", 100, 0, false, 1},
      {"carrying blue coin 7", 7, 0, false, 1},
      {"an unknown id still counts a coin", 55, 0, false, 1},
      {"no item id", std::nullopt, 0, true, 0},
      {"cut inside the item id", 101, 2, true, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    fx::EnemyBlockSpec spec;
    spec.type = "TestMinor";
    spec.name = "placed minor";
    spec.position = {10.0f, 0.0f, 20.0f};
    spec.manager = "nobody";
    spec.rail = "none";
    spec.carriedItem = c.item;
    std::vector<std::uint8_t> block = fx::enemy_block(spec).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
    sub.setMemory(sub.mBuffer + sub.mPosition, sub.mLength - sub.mPosition - static_cast<std::int32_t>(c.cut));
    TestMinor e("unnamed");
    ::testing::internal::CaptureStdout();
    e.load(sub);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.mRecordRefused, c.refused);
    EXPECT_EQ(MinorStage::alive(e), !c.refused);
    if (c.refused) {
      EXPECT_NE(out.find("placed minor"), std::string::npos) << out;
      continue;
    }
    EXPECT_EQ(e.mCarriedItemId, *c.item);
    EXPECT_EQ(e.mCoinsToDrop, c.coins);
    EXPECT_NE(e.mLiveFlag & 0x800u, 0u) << "reusable";
    EXPECT_EQ(e.mHitFlags & HitActor::kHitNoCheck, 0u);
  }
  TestMinorManager m;
  m.createEnemies(0);
  TestMinor& spare = m.make({0.0f, 0.0f, 0.0f}, false);
  EXPECT_FALSE(MinorStage::alive(spare));
  EXPECT_NE(spare.mHitFlags & HitActor::kHitNoCheck, 0u);
  spare.control();
  EXPECT_EQ(spare.getSpine()->getStep(), 0) << "a dead enemy does not move";
  EXPECT_EQ(m.getDeadEnemy(), &spare);
  spare.generateAt({100.0f, 0.0f, 0.0f});
  EXPECT_TRUE(MinorStage::alive(spare));
  EXPECT_EQ(spare.mPosition.x, 100.0f);
}

// A manager's spares are found by the clipped flag, never the asker itself.
TEST(MinorEnemyManagerTest, FindClippedEnemySkipsTheAsker) {
  MinorStage s;
  ASSERT_TRUE(s.loaded);
  TestMinorManager m;
  m.params().mSLActiveEnemyNum.set(3);
  for (int i = 0; i < 4; ++i) m.make({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(m.findClippedEnemy(-1), nullptr);
  m.mMade[1]->mLiveFlag |= TLiveActor::LIVE_CLIPPED;
  m.mMade[3]->mLiveFlag |= TLiveActor::LIVE_CLIPPED;  // beyond the active three
  EXPECT_EQ(m.findClippedEnemy(0), m.mMade[1].get());
  EXPECT_EQ(m.findClippedEnemy(1), nullptr);
  m.mMade[2]->mLiveFlag |= TLiveActor::LIVE_CLIPPED;
  EXPECT_EQ(m.findClippedEnemy(1), m.mMade[2].get());
  EXPECT_EQ(m.mLingerTime, 60);
}

}  // namespace minor_enemy_test

namespace minor_enemy_test {

// Sight: within the height band, near (400) in any direction, or far (800) inside the 90-degree
// fan ahead, the distances and the fan times the factor; findRuvio adds the conditions on the
// player's state, water under him, the enemy in the air and the camera demo modes.
TEST(MinorEnemySight, TheEnemySeesThePlayerInItsFanOrNearby) {
  ::testing::internal::CaptureStdout();
  TRuvDirector director;
  ::testing::internal::GetCapturedStdout();
  struct Case {
    const char* what;
    Vec player;
    float factor;
    std::uint32_t playerFlags;
    bool playerOnWater, airborne;
    std::uint8_t mode;
    bool sees, finds;
  } cases[] = {
      {"ahead within 800", {0.0f, 0.0f, 700.0f}, 1.0f, 0, false, false, 0, true, true},
      {"ahead beyond 800", {0.0f, 0.0f, 900.0f}, 1.0f, 0, false, false, 0, false, false},
      {"ahead beyond 800, factor 2", {0.0f, 0.0f, 1500.0f}, 2.0f, 0, false, false, 0, true, true},
      {"at the side beyond 400", {700.0f, 0.0f, 0.0f}, 1.0f, 0, false, false, 0, false, false},
      {"40 degrees off ahead", {450.0f, 0.0f, 536.0f}, 1.0f, 0, false, false, 0, true, true},
      {"50 degrees off ahead", {536.0f, 0.0f, 450.0f}, 1.0f, 0, false, false, 0, false, false},
      {"near at the side", {300.0f, 0.0f, 0.0f}, 1.0f, 0, false, false, 0, true, true},
      {"near behind", {0.0f, 0.0f, -300.0f}, 1.0f, 0, false, false, 0, true, true},
      {"600 above", {0.0f, 600.0f, 100.0f}, 1.0f, 0, false, false, 0, false, false},
      {"599 above", {0.0f, 599.0f, 100.0f}, 1.0f, 0, false, false, 0, true, true},
      {"player state 0x2", {0.0f, 0.0f, 300.0f}, 1.0f, 0x2, false, false, 0, true, false},
      {"player state 0x10000", {0.0f, 0.0f, 300.0f}, 1.0f, 0x10000, false, false, 0, true, false},
      {"player state 0x20000", {0.0f, 0.0f, 300.0f}, 1.0f, 0x20000, false, false, 0, true, false},
      {"player on water", {0.0f, 0.0f, 300.0f}, 1.0f, 0, true, false, 0, true, false},
      {"enemy airborne", {0.0f, 0.0f, 300.0f}, 1.0f, 0, false, true, 0, true, false},
      {"camera demo", {0.0f, 0.0f, 300.0f}, 1.0f, 0, false, false, 3, true, false},
      {"camera demo in a talk", {0.0f, 0.0f, 300.0f}, 1.0f, 0, false, false, 4, true, false},
      {"talk", {0.0f, 0.0f, 300.0f}, 1.0f, 0, false, false, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MinorStage s;
    ASSERT_TRUE(s.loaded);
    TRuvio& player = s.stage.player(c.player);
    (void)player;
    TCollisionTriangle water = groundOfKind(kWaterKind);
    TCollisionTriangle floor = groundOfKind(0);
    ASSERT_NE(gPlayerStateFlags, nullptr);
    ASSERT_NE(gPlayerGroundTriangle, nullptr);
    *gPlayerStateFlags = c.playerFlags;
    *gPlayerGroundTriangle = c.playerOnWater ? &water : &floor;
    TestMinorManager m;
    TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
    e.mRotation.y = 0.0f;
    if (c.airborne) e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    director.mDemoState = c.mode;
    EXPECT_EQ(e.canSeeRuvio(c.factor), c.sees);
    EXPECT_EQ(e.findRuvio(c.factor), c.finds);
    EXPECT_EQ(e.isRuvioOutOfReach(), c.playerFlags != 0 || c.playerOnWater);
    *gPlayerStateFlags = 0;
    *gPlayerGroundTriangle = &floor;
    director.mDemoState = 0;
    clearPlayerGlobals();
  }
}

// A placed enemy takes the player as its targets, his position copied.
TEST(MinorEnemyBody, InitTargetsThePlayer) {
  MinorStage s;
  ASSERT_TRUE(s.loaded);
  TRuvio& player = s.stage.player({123.0f, 0.0f, -45.0f});
  TestMinorManager m;
  TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(e.mWalkTargetActor, &player);
  EXPECT_EQ(e.mPathNodeTargetActor, &player);
  EXPECT_EQ(e.mWalkTargetPoint.x, 123.0f);
  EXPECT_EQ(e.mPathNodeTargetPoint.z, -45.0f);
  EXPECT_EQ(e.mWaypoints.mCount, 0);
  clearPlayerGlobals();
}

}  // namespace minor_enemy_test

namespace minor_enemy_test {

// With a death animation played once (at the frame length's rate, two frames a game frame): the
// removal comes when it has ended and its end frame plus the linger (60, none on water) lies
// behind the step; an animation that has not ended by then is cut at step 361.
TEST(MinorEnemyDeath, RemovalFollowsTheDeathAnimationsEnd) {
  struct Case {
    const char* animation;
    Vec at;
    int removedAt;
  } cases[] = {
      {"short", {0.0f, 0.0f, 0.0f}, 81},         // ended long before; 60 + 20 < 81
      {"short", {1200.0f, kLedge, 0.0f}, 21},    // on water: 0 + 20 < 21
      {"long", {0.0f, 0.0f, 0.0f}, 361},         // 1000 frames: not ended by step 360
      {"long", {1200.0f, kLedge, 0.0f}, 361},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.animation << " at x " << c.at.x);
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    TestMinorManager m;
    m.mCharacter = s.character();
    ASSERT_NE(m.mCharacter, nullptr);
    TestMinor& e = m.make(c.at);
    ASSERT_NE(e.mAnmModel, nullptr) << s.stage.mReport;
    TGfxContext context;
    for (int i = 0; i < 2; ++i) e.perform(0x3, context);
    e.kill();
    e.mAnmModel->setBck(c.animation);
    const Z3DFramePlayer* frames = e.mAnmModel->getAnmFrameCtrl(kAnmBck);
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(e.bckEndFrame(), c.animation[0] == 's' ? 20 : 1000);
    int removedAt = -1;
    for (int f = 0; f < 500 && removedAt < 0; ++f) {
      const int step = e.getSpine()->getStep();
      e.perform(0x3, context);
      if (!MinorStage::alive(e)) removedAt = step;
    }
    EXPECT_EQ(removedAt, c.removedAt);
  }
}

}  // namespace minor_enemy_test

namespace minor_enemy_test {

// The carried item: after loading, a plain coin (100) is the item manager's shared coin and drops
// as a pooled coin thrown straight up at the enemy, a blue coin (0..49) is its own coin and
// appears there; either way it stands for the one coin to drop, so no ring follows. 101 and
// unknown ids carry nothing.
TEST(MinorEnemyRewards, TheCarriedItemIsThrownUpInPlaceOfTheCoin) {
  struct Case {
    std::int32_t id;
    bool carries;
    std::uint32_t droppedKind;  // 0: nothing drops
  } cases[] = {{100, true, ItemManager::kCoinKind}, {7, true, 0x20000010}, {101, false, 0}, {300, false, ItemManager::kCoinKind}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    TestMinorManager m;
    const Vec at = {-200.0f, 0.0f, 300.0f};
    TestMinor& e = m.make(at);
    e.mCarriedItemId = c.id;
    e.mCoinsToDrop = c.id == 101 ? 0 : 1;
    ::testing::internal::CaptureStderr();
    e.afterLoad();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(e.mCarriedItem != nullptr, c.carries);
    if (c.id == 100) { EXPECT_EQ(e.mCarriedItem, gpItemManager->mEmptyCoin); }
    if (c.carries && c.id != 100) { EXPECT_FALSE(MinorStage::alive(*e.mCarriedItem)) << "out of play until the defeat"; }
    // The enemy lets go of a coin of its own once it has given it.
    MapObjBase* const carried = e.mCarriedItem;
    e.dropCarriedItem();
    // What came out: the pooled coins that live, and a coin of its own that the enemy carried.
    std::vector<MapObjBase*> out;
    for (Coin* coin : s.coins())
      if (MinorStage::alive(*coin)) out.push_back(coin);
    if (carried != nullptr && carried->mActorKind != ItemManager::kCoinKind && MinorStage::alive(*carried))
      out.push_back(carried);
    if (c.droppedKind == 0) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->mActorKind, c.droppedKind);
    EXPECT_NEAR(out[0]->mPosition.x, at.x, c.carries ? 0.0f : 1.01f);
    EXPECT_NEAR(out[0]->mPosition.z, at.z, c.carries ? 0.0f : 1.01f);
    if (c.carries) {
      EXPECT_EQ(out[0]->mVelocity.x, 0.0f);
      EXPECT_EQ(out[0]->mVelocity.y, 20.0f);
      EXPECT_EQ(e.mCoinsToDrop, 0);
    }
  }
}

}  // namespace minor_enemy_test

namespace minor_enemy_test {

// Sticking to a wall: within 25 x 1.1 body scales of it, unless moving away from it, the enemy
// is put at that distance, faces out along the wall's normal and stops its ground check.
TEST(MinorEnemyContact, StickToWallTakesANearWallUnlessMovingAway) {
  struct Case {
    const char* what;
    float x;
    float vx;
    bool sticks;
  } cases[] = {
      {"against the wall, still", -990.0f, 0.0f, true},
      {"against the wall, moving in", -990.0f, -2.0f, true},
      {"against the wall, moving off", -990.0f, 2.0f, false},
      {"out of reach", -960.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MinorStage s;
    ASSERT_TRUE(s.loaded);
    TestMinorManager m;
    TestMinor& e = m.make({c.x, 0.0f, 0.0f});
    e.mBodyScale = 1.0f;
    e.mVelocity = {c.vx, 0.0f, 0.0f};
    e.mRotation.y = 0.0f;
    e.mHitFlags &= ~HitActor::kHitNoCheck;
    EXPECT_EQ(e.stickToWall(), c.sticks);
    EXPECT_EQ(e.mWallRadius, 25.0f);
    EXPECT_EQ((e.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK) != 0, c.sticks);
    EXPECT_EQ((e.mHitFlags & HitActor::kHitNoCheck) != 0, c.sticks);
    if (c.sticks) {
      EXPECT_NEAR(e.mPosition.x, -1000.0f + 27.5f, 0.01f);
      EXPECT_NEAR(e.mRotation.y, 90.0f, 0.01f) << "facing out of the wall";
    } else {
      EXPECT_EQ(e.mPosition.x, c.x);
    }
  }
}

}  // namespace minor_enemy_test

namespace minor_enemy_test {

// The defeat stamp: the manager registers "/common/timg/down_osen.bti" with the goop layer after
// loading, as a goop kind with a queue slot per enemy, and an enemy that stamps on damage queues
// one stamp of that kind where it is hit. Without the texture the manager has no stamp (index 0),
// and then nothing is stamped: kind 0 is the cleaning stamp, which would wipe goop away instead.
TEST(MinorEnemyDeath, TheDefeatStampIsTheManagersNeverTheCleaningKind) {
  for (const bool texture : {true, false}) {
    SCOPED_TRACE(texture ? "with the stamp texture" : "without it");
    MinorStage s;
    ASSERT_TRUE(s.loaded);
    fx::ArchiveBuilder builder("common");
    if (texture) {
      // An 8 x 8 image of 8-bit intensity.
      std::vector<std::uint8_t> bti(96, 0);
      bti[0] = 1;
      bti[2] = 8, bti[4] = 8;
      bti[25] = 0x5A;
      const std::uint32_t offset = 32;
      std::memcpy(&bti[28], &offset, 4);
      const std::size_t folder = builder.addDirectory(0, "timg");
      builder.addFile(folder, "down_osen.bti", bti);
    } else {
      builder.addFile(0, "other.bin", std::vector<std::uint8_t>(4, 0));
    }
    Mounted common(builder);
    ASSERT_TRUE(common.ok());
    fx::GoopLayer floor;
    const std::vector<std::uint8_t> table = fx::goop_table({floor});
    std::vector<std::uint8_t> file = table;
    ::testing::internal::CaptureStdout();
    TPollution goop("goop");
    const bool loaded = goop.loadTable(file.data(), static_cast<std::uint32_t>(file.size()));
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(TPollution::current(), &goop);
    TestMinorManager m;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    m.afterLoad();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(m.mStampIndex, texture ? 2 : 0);
    if (texture) {
      const TPollutionStampKind& kind = goop.mRenderer.mKinds[m.mStampIndex];
      EXPECT_EQ(kind.mValue, 1);
      EXPECT_EQ(kind.mCapacity, 8) << "one slot per enemy of the manager";
    }
    m.params().mSLHitPointMax.set(2);
    TestMinor& e = m.make({16.0f, 0.0f, 16.0f});
    e.mBehaviourFlags |= TMinorEnemy::kBehaveStampOnDamage;
    for (std::uint16_t k = 0; k < goop.mRenderer.mKindCount; ++k) goop.mRenderer.mKinds[k].mCount = 0;
    e.getSpine()->pushNerve(TMinorEnemyNerveDie::get());
    frames(e, 1);
    EXPECT_EQ(e.mHitPoints, 1);
    EXPECT_EQ(goop.mRenderer.mKinds[0].mCount, 0) << "never the cleaning stamp";
    if (texture) { EXPECT_EQ(goop.mRenderer.mKinds[m.mStampIndex].mCount, 1); }
    TPollution::forgetCurrent();
  }
}

}  // namespace minor_enemy_test
