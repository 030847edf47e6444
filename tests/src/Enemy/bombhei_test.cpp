// The walking bombs over a synthetic stage with a recording player: the fuse timer, water that
// knocks a bomb over, carrying and throwing, the coin a manager gives at most twenty times, blasts
// that set each other off, the clip test that only the Japanese behaviour runs, the blast's size
// with a zero attack radius, and the factory rows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "Camera/PolarSubCamera.h"
#include "Enemy/BombHei.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "Zscene/ZSGViewObj.h"
#include "port/region.h"
#include "tests/src/Enemy/bombs_stage.h"

namespace {

using bombs_test::BombPool;
using bombs_test::frame;
using bombs_test::frames;
using bombs_test::framesUntil;
using bombs_test::startNerve;
using bombs_test::touching;
using family_test::alive;
using family_test::nerveOf;
using minor_test::MinorStage;

constexpr std::uint32_t kPlayerKind = 0x80000001;

struct BombStage : bombs_test::Stage {
  BombStage() : bombs_test::Stage("bombtest", "nejibomb_model1.bmd", "downnejibomb_model1.bmd", bombs_test::kBombAnims) {}
};

// A holder: the player's kind or another (the cannon's).
TLiveActor& holder(TLiveActor& h, std::uint32_t kind) {
  h.mActorKind = kind;
  return h;
}

// A bomb brought to walking on the floor.
BombHei& walkingBomb(BombPool& pool, const Vec& at) {
  BombHei& e = pool.make(at);
  frames(e, 30);
  return e;
}

bool exploding(const BombHei& e) { return nerveOf(e) == BombHeiNerveExplode::get(); }

TEST(BombHei, ParamsDefaultsInitAndItsTwoModels) {
  BombStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  BombPool pool(st.folder.character(), "/enemy/bombheitest.prm");
  const BombHeiParams& p = pool.params();
  EXPECT_EQ(p.mSLBombTime.get(), 1000);
  EXPECT_EQ(p.mSLBombRange.get(), 300.0f);
  EXPECT_EQ(p.mSLThrownVY.get(), 50.0f);
  EXPECT_EQ(p.mSLThrownRateXZ.get(), 0.5f);
  EXPECT_EQ(p.mSLThrownGravityY.get(), 1.5f);
  EXPECT_EQ(p.mSLShootVelocity.get(), 12.0f);
  EXPECT_FLOAT_EQ(p.mMarchSpeedRange.mHigh, 1.5f) << "the walker's keys are read too";
  BombHei& e = pool.make({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(e.mActorKind, BombHei::kActorKind);
  EXPECT_EQ(e.mBehaviourFlags, 0x11u);
  EXPECT_EQ(e.getBombParams(), &pool.params());
  EXPECT_EQ(e.getSpine()->getDefaultNerve(), BombHeiNerveFall::get());
  EXPECT_EQ(e.mCarriable, 1);
  EXPECT_TRUE(e.isCarriedLoad(nullptr));
  ASSERT_NE(e.mModels[0], nullptr);
  ASSERT_NE(e.mModels[1], nullptr) << "the blown-up body beside the normal model";
  EXPECT_EQ(e.mAnmModel, e.mModels[0]);
  e.kill();
  frame(e);
  EXPECT_EQ(e.mAnmModel, e.mModels[1]) << "the blast shows the blown-up body";
  EXPECT_FALSE(e.isCarriedLoad(nullptr));
  e.reset();
  EXPECT_EQ(e.mAnmModel, e.mModels[0]) << "back to the normal one";
  const char* const* sounds = e.getAnmSoundTable();
  EXPECT_STREQ(sounds[BombHei::kAnmDown], "/scene/bombhei/bas/downnejibomb_down1.bas");
  EXPECT_STREQ(sounds[BombHei::kAnmLand], "/scene/bombhei/bas/nejibomb_land1.bas");
  EXPECT_STREQ(sounds[BombHei::kAnmStopDown], "/scene/bombhei/bas/nejibomb_stop_down1.bas");
  EXPECT_EQ(sounds[BombHei::kAnmWalk], nullptr);
}

// It lands, walks; the fuse lights one frame after the bomb time and the blast follows the fuse
// animation; the blast grows to range x body scale / attack radius and leaves the bomb dead.
TEST(BombHei, LandsWalksLightsItsFuseAfterTheBombTimeAndBlows) {
  BombStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  BombPool pool(st.folder.character(), "/enemy/bombheitest.prm");
  pool.params().mSLBombTime.set(100);
  BombHei& e = pool.make({0.0f, 0.0f, 0.0f});
  EXPECT_GE(framesUntil(e, 60, [&] { return nerveOf(e) == BombHeiNerveWalk::get(); }), 0) << "it lands and walks";
  EXPECT_EQ(e.mCurBckIndex, BombHei::kAnmWalk);
  const int lit = framesUntil(e, 200, [&] { return nerveOf(e) == BombHeiNerveFuse::get(); });
  ASSERT_GE(lit, 0);
  EXPECT_EQ(e.mBombTimer, 0) << "the timer starts again";
  EXPECT_NEAR(lit, 100, 1) << "101 frames counted, from the landing's last";
  frame(e);
  EXPECT_EQ(e.mCurBckIndex, BombHei::kAnmFuse);
  EXPECT_EQ(e.mFusePattern, BombHei::kFuseBurning);
  const int blown = framesUntil(e, 100, [&] { return exploding(e); });
  ASSERT_GE(blown, 13) << "the fuse animation (two of its frames a game frame) plays through first";
  const float target = e.mBlastTarget;
  EXPECT_NEAR(target, 300.0f * e.mBodyScale / (80.0f * e.mBodyScale), 1e-3f);
  EXPECT_EQ(e.mCarriable, 0);
  ASSERT_GE(framesUntil(e, 200, [&] { return !alive(e); }), 0);
  EXPECT_GE(e.mCurBodyScale, target) << "it grew to its full size first";
  EXPECT_LT(e.mCurBodyScale, target * 1.2f + 1e-3f);
  EXPECT_NE(e.mHitFlags & HitActor::kHitNoCheck, 0u);
  EXPECT_EQ(nerveOf(e), nullptr);
  EXPECT_EQ(e.getSpine()->getStackCount(), 1) << "the default nerve waits for the next appearance";
  EXPECT_TRUE(st.coins().empty()) << "a blast gives nothing";
}

// A zero or negative attack radius (from the file, or a body of no size) would divide the blast's
// size by zero: the radius counts as 1 and the blast still ends.
TEST(BombHei, AZeroAttackRadiusStillGivesAFiniteBlastThatEnds) {
  struct Case {
    float range, body, radius, target;
  } cases[] = {
      {300.0f, 1.0f, 80.0f, 3.75f}, {300.0f, 0.11f, 8.8f, 3.75f}, {300.0f, 1.0f, 0.0f, 300.0f},
      {300.0f, 2.0f, -4.0f, 600.0f}, {300.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(blastTargetScale(c.range, c.body, c.radius), c.target, 1e-3f) << c.radius;

  for (const std::int32_t radius : {0, -3}) {
    BombStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    BombPool pool(st.folder.character(), "/enemy/bombheitest.prm");
    pool.params().mSLAttackRadius.set(radius);
    BombHei& e = walkingBomb(pool, {0.0f, 0.0f, 0.0f});
    e.kill();
    frame(e);
    EXPECT_TRUE(std::isfinite(e.mBlastTarget)) << radius;
    EXPECT_GE(framesUntil(e, 400, [&] { return !alive(e); }), 0) << radius << ": the blast ends";
    EXPECT_TRUE(std::isfinite(e.mCurBodyScale)) << radius;
  }
}

// Water knocks over a landing or walking bomb only; lying there it still blows when the timer
// (counted from its reset) passes the bomb time, without being touched: once its fall animation
// has played out and at least 150 steps after it was knocked over.
TEST(BombHei, WaterKnocksOverAWalkingBombWhichStillBlowsOnTime) {
  struct Case {
    const char* what;
    const TNerveBase* nerve;
    int bombTime;
    bool knocked;
    int blowsAfterKnockMin, blowsAfterKnockMax;
  } cases[] = {
      {"walking, relit late", BombHeiNerveWalk::get(), 400, true, 300, 420},
      {"walking, relit early", BombHeiNerveWalk::get(), 60, true, 151, 153},
      {"burning", BombHeiNerveFuse::get(), 400, false, 0, 0},
  };
  for (const Case& c : cases) {
    BombStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    BombPool pool(st.folder.character(), "/enemy/bombheitest.prm");
    pool.params().mSLBombTime.set(c.bombTime);
    BombHei& e = walkingBomb(pool, {0.0f, 0.0f, 0.0f});
    startNerve(e, c.nerve);
    frames(e, 2);
    const int timerBefore = e.mBombTimer;
    ASSERT_TRUE(e.receiveMessage(MinorStage::drop(), 15)) << c.what;
    EXPECT_EQ(nerveOf(e) == BombHeiNerveStopped::get(), c.knocked) << c.what;
    if (!c.knocked) continue;
    EXPECT_EQ(e.mWaterHitTimer, 20) << "the next water hit 11 frames later";
    frame(e);
    EXPECT_TRUE(e.isStopped());
    const int relit = framesUntil(e, 500, [&] { return !e.isStopped(); });
    EXPECT_NEAR(relit, c.bombTime - timerBefore, 2) << c.what << ": the timer ran on while it lay there";
    EXPECT_EQ(nerveOf(e), BombHeiNerveStopped::get()) << c.what << ": it relights where it lies";
    const int blown = framesUntil(e, 500, [&] { return exploding(e); });
    ASSERT_GE(blown, 0) << c.what;
    const int afterKnock = 1 + relit + blown;
    EXPECT_GE(afterKnock, c.blowsAfterKnockMin) << c.what;
    EXPECT_LE(afterKnock, c.blowsAfterKnockMax) << c.what;
  }
}

// Carried by the player a walking bomb goes on walking; a burning or knocked-over one let go is
// thrown by his facing and speed and blows where it lands, with a coin toward him; one that the
// cannon carries and lets go while it falls lands and walks.
TEST(BombHei, ReleasedBombsAreThrownOnlyWhenBurningOrKnockedOver) {
  struct Case {
    const char* what;
    std::uint32_t holderKind;
    const TNerveBase* before;
    bool thrown;
    int coins;
  } cases[] = {
      {"walking, by the player", kPlayerKind, BombHeiNerveWalk::get(), false, 0},
      {"burning, by the player", kPlayerKind, BombHeiNerveFuse::get(), true, 1},
      {"knocked over, by the player", kPlayerKind, BombHeiNerveStopped::get(), true, 1},
      {"burning, by the cannon", 0x10000020, BombHeiNerveFuse::get(), true, 0},
      {"falling, by the cannon", 0x10000020, BombHeiNerveFall::get(), false, 0},
  };
  for (const Case& c : cases) {
    BombStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    st.player.mFacing = 0x4000;  // along +x
    st.player.mForwardSpeed = 20.0f;
    st.player.mPosition = {2000.0f, 0.0f, 0.0f};
    BombPool pool(st.folder.character(), "/enemy/bombheitest.prm");
    BombHei& e = walkingBomb(pool, {0.0f, 0.0f, 0.0f});
    startNerve(e, c.before);
    frames(e, 3);
    TLiveActor carrier("carrier");
    ASSERT_TRUE(e.receiveMessage(&holder(carrier, c.holderKind), 4)) << c.what;
    carrier.mHeldObj = &e;
    EXPECT_EQ(nerveOf(e), BombHeiNerveHeld::get()) << c.what;
    EXPECT_EQ(e.mTakenByRuvio, c.holderKind == kPlayerKind ? 1 : 0) << c.what;
    frames(e, 2);
    const bool stays = c.before == BombHeiNerveStopped::get();
    EXPECT_EQ(nerveOf(e) == BombHeiNerveHeld::get(), stays) << c.what << ": only a knocked-over one stays held";
    if (!stays) { EXPECT_EQ(nerveOf(e), c.before) << c.what << ": what it was doing goes on while carried"; }
    e.mPosition = {0.0f, 100.0f, 0.0f};
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    carrier.mHeldObj = nullptr;
    ASSERT_TRUE(e.receiveMessage(&carrier, 7)) << c.what;
    EXPECT_EQ(nerveOf(e) == BombHeiNerveThrown::get(), c.thrown) << c.what;
    frame(e);
    if (c.thrown) {
      EXPECT_NEAR(e.mVelocity.x, 10.0f, 1e-3f) << c.what << ": speed x rate along his facing";
      EXPECT_NEAR(e.mVelocity.z, 0.0f, 1e-3f) << c.what;
      EXPECT_EQ(e.getGravity(), 1.5f) << c.what;
      EXPECT_GE(framesUntil(e, 200, [&] { return exploding(e); }), 0) << c.what << ": it blows where it lands";
      const auto coins = st.coins();
      ASSERT_EQ(static_cast<int>(coins.size()), c.coins) << c.what;
      if (c.coins == 1) {
        EXPECT_GT(coins[0]->mVelocity.x, 19.0f) << "toward the player";
        EXPECT_EQ(coins[0]->mVelocity.y, 20.0f);
      }
    } else {
      const int landed = framesUntil(e, 200, [&] { return nerveOf(e) == BombHeiNerveWalk::get(); });
      EXPECT_GE(landed, 0) << c.what << ": it lands and walks";
      EXPECT_FALSE(exploding(e)) << c.what;
    }
  }
}

// Each manager's bombs give 20 coins in all: the 21st is never given, however many of its bombs
// the player throws; another manager has its own 20.
TEST(BombHeiManager, TheTwentyFirstCoinIsNeverGiven) {
  BombStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  BombPool pool(st.folder.character(), "/enemy/bombheitest.prm");
  BombPool other(st.folder.character(), "/enemy/bombheitest.prm");
  BombHei& a = pool.make({0.0f, 0.0f, 0.0f});
  BombHei& b = pool.make({200.0f, 0.0f, 0.0f});
  BombHei& c = other.make({400.0f, 0.0f, 0.0f});
  int given = 0;
  for (int i = 0; i < 25; ++i) {
    BombHei& e = i % 2 == 0 ? a : b;
    e.mTakenByRuvio = 1;
    e.dropCarriedItem();
    given += static_cast<int>(st.coins().size());
    st.takeCoins();
  }
  EXPECT_EQ(given, 20);
  EXPECT_EQ(pool.manager.mCoinCount, 20);
  c.mTakenByRuvio = 1;
  c.dropCarriedItem();
  EXPECT_EQ(st.coins().size(), 1u) << "the other manager still gives";
  st.takeCoins();
  a.mTakenByRuvio = 0;
  other.manager.mCoinCount = 0;
  c.mTakenByRuvio = 0;
  c.dropCarriedItem();
  EXPECT_TRUE(st.coins().empty()) << "a bomb the player never took gives none";
  EXPECT_EQ(other.manager.mCoinCount, 0);
}

// An exploding bomb sets off every bomb it touches (which sets off the next); live bombs touching
// each other do not; the ghost boss gets message 0 from a blast and sets off a thrown bomb.
TEST(BombHei, BlastsChainThroughTouchingBombs) {
  BombStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  BombPool pool(st.folder.character(), "/enemy/bombheitest.prm");
  BombHei& a = walkingBomb(pool, {0.0f, 0.0f, 0.0f});
  BombHei& b = walkingBomb(pool, {100.0f, 0.0f, 0.0f});
  BombHei& c = walkingBomb(pool, {200.0f, 0.0f, 0.0f});
  touching(b, &a);
  frame(b);
  EXPECT_FALSE(exploding(b)) << "a live bomb does not set another off";
  a.kill();
  frame(a);
  ASSERT_TRUE(exploding(a));
  touching(b, &a);
  frame(b);
  EXPECT_TRUE(exploding(b)) << "set off by the blast";
  touching(c, &b);
  frame(c);
  EXPECT_TRUE(exploding(c)) << "and the next";
  const int step = c.getSpine()->getStep();
  touching(c, &a);
  frame(c);
  EXPECT_EQ(c.getSpine()->getStep(), step + 1) << "an exploding bomb is not set off again";

  struct Ghost : TLiveActor {
    Ghost() : TLiveActor("ghost") { mActorKind = BombHei::kBossGhostKind; }
    bool receiveMessage(HitActor*, std::uint32_t message) override {
      messages.push_back(message);
      return true;
    }
    std::vector<std::uint32_t> messages;
  } ghost;
  touching(a, &ghost);
  frame(a);
  EXPECT_EQ(ghost.messages, std::vector<std::uint32_t>{0}) << "the blast hits the boss";
  BombHei& walker = walkingBomb(pool, {-300.0f, 0.0f, 0.0f});
  touching(walker, &ghost);
  frame(walker);
  EXPECT_FALSE(exploding(walker)) << "a walking bomb meets the boss harmlessly";
  BombHei& thrown = walkingBomb(pool, {-500.0f, 0.0f, 0.0f});
  startNerve(thrown, BombHeiNerveThrown::get());
  frame(thrown);
  touching(thrown, &ghost);
  frame(thrown);
  EXPECT_TRUE(exploding(thrown)) << "a thrown bomb blows on the boss";
}

// Only a blast hurts the player (message 10); a live bomb touching him does nothing; a bomb the
// player holds when it blows hits him as well (message 14).
TEST(BombHei, OnlyTheBlastHurtsThePlayer) {
  BombStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  BombPool pool(st.folder.character(), "/enemy/bombheitest.prm");
  BombHei& e = walkingBomb(pool, {0.0f, 0.0f, 0.0f});
  st.player.clearMessages();
  touching(e, &st.player);
  frame(e);
  EXPECT_TRUE(st.player.mMessages.empty());
  TLiveActor carrier("carrier");
  ASSERT_TRUE(e.receiveMessage(&holder(carrier, kPlayerKind), 4));
  carrier.mHeldObj = &e;
  e.mHitCount = 0;
  e.kill();
  frame(e);
  EXPECT_EQ(st.player.mMessages, std::vector<std::uint32_t>{14}) << "held by the player when it blows";
  st.player.clearMessages();
  touching(e, &st.player);
  frame(e);
  EXPECT_EQ(st.player.mMessages, std::vector<std::uint32_t>{10});
}

// Every way out ends in the blast: a kill, water under a walking bomb (without reward); message 11
// makes it vanish instead; attacks do nothing.
TEST(BombHei, KillsAndWaterEndInTheBlastMessage11MakesItVanish) {
  struct Case {
    const char* what;
    int how;  // 0 kill, 1 onto water, 2 message 11, 3 stomp (message 1)
    bool blast, dead, noReward;
  } cases[] = {
      {"kill", 0, true, false, false},
      {"water", 1, true, false, true},
      {"message 11", 2, false, true, false},
      {"stomp", 3, false, false, false},
  };
  for (const Case& c : cases) {
    BombStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    BombPool pool(st.folder.character(), "/enemy/bombheitest.prm");
    BombHei& e = walkingBomb(pool, {0.0f, 0.0f, 0.0f});
    switch (c.how) {
      case 0: e.kill(); break;
      case 1:
        e.mPosition = {1200.0f, minor_test::kLedge, 0.0f};
        frames(e, 2);
        break;
      case 2: EXPECT_TRUE(e.receiveMessage(&st.player, 11)); break;
      default: EXPECT_TRUE(e.receiveMessage(&st.player, 1)); break;
    }
    EXPECT_EQ(exploding(e), c.blast) << c.what;
    EXPECT_EQ(!alive(e), c.dead) << c.what;
    EXPECT_EQ((e.mLiveFlag & TGenericEnemy::regionalLiveFlag(0x40000)) != 0, c.noReward) << c.what;
  }
}

// Under the Japanese behaviour the manager clips bombs out of view like other enemies; under the
// other two none is ever clipped, so a live one is never taken for reuse.
TEST(BombHeiManager, ClipsOnlyUnderTheJapaneseBehaviour) {
  BombStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  TGfxContext context;
  CPolarSubCamera camera("camera");
  camera.mFovy = 60.0f;
  camera.mAspect = 4.0f / 3.0f;
  camera.mFinalEye = {0.0f, 100.0f, 0.0f};
  camera.mFinalTarget = {1.0f, 100.0f, 0.0f};
  camera.mUp = {0.0f, 1.0f, 0.0f};
  camera.buildMatrices();
  camera.perform(kZSGPassViewCalc, context);
  ASSERT_EQ(gpCamera, &camera);
  BombPool pool(st.folder.character(), "/enemy/bombheitest.prm", 2);
  BombHei& ahead = pool.make({1000.0f, 0.0f, 0.0f});
  BombHei& behind = pool.make({-1000.0f, 0.0f, 0.0f});
  pool.manager.mCount = 2;
  pool.manager.mActors[0] = &ahead;
  pool.manager.mActors[1] = &behind;
  for (BombHei* e : {&ahead, &behind}) e->mLiveFlag |= TLiveActor::LIVE_CLIP_TEST;
  pool.manager.clipEnemies(context);
  const bool japan = port::game_behaviour() == port::kBehaviourJapan;
  EXPECT_EQ(ahead.mLiveFlag & TLiveActor::LIVE_CLIPPED, 0u);
  EXPECT_EQ((behind.mLiveFlag & TLiveActor::LIVE_CLIPPED) != 0, japan);
  EXPECT_EQ(pool.manager.getReusableEnemy() == &behind, japan) << "a live bomb reused only when clipped";
  pool.manager.mCount = 0;
  gpCamera = nullptr;
}

TEST(BombHei, TheFactoryMakesTheRealClassesNoLongerStandIns) {
  for (const char* key : {"BombHeiManager", "BombHei"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeLandedClass(key, "made"));
    ASSERT_NE(made, nullptr) << key;
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> bomb(makeLandedClass("BombHei", "made"));
  EXPECT_NE(dynamic_cast<BombHei*>(bomb.get()), nullptr);
  std::unique_ptr<TNameRef> manager(makeLandedClass("BombHeiManager", "made"));
  EXPECT_NE(dynamic_cast<BombHeiManager*>(manager.get()), nullptr);
  EXPECT_STREQ(BombHei().mName, "\x83\x7B\x83\x80\x95\xBA");
}

}  // namespace
