// The cannon over a synthetic stage (a floor at 0) with a recording player placed by each test and
// pools of walking bombs and bullets that the conductor hands out: the watch-and-throw cadence in
// the middle distance, the volley of three bullets and the follow-up throw only within about 2828,
// nothing fired in area 9, the broken prop of other areas, the gunner's hits, the last one's demo
// camera and flag, a missing gate effect in area 5, and the factory rows.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/Cannon.h"
#include "StandIn/StandInRegistry.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/NameRefGen.h"
#include "Zcore/ZCOHeap.h"
#include "port/game_rand.h"
#include "Enemy/Igaiga.h"
#include "Enemy/RailGraph.h"
#include "Enemy/RollingEnemy.h"
#include "tests/src/Enemy/bombs_stage.h"
#include "tests/src/Enemy/trace_order.h"
#include "tests/src/Enemy/walker_stage.h"

namespace {

using bombs_test::BombPool;
using bombs_test::KillerPool;
using family_test::alive;
using family_test::nerveOf;
using family_test::ranLast;

using CannonPool = family_test::FamilyPool<CannonManager, CannonParams, Cannon>;

// The cannon's joint animations 0..4 (hidden, -, -, normal, collapse).
const std::vector<std::int16_t> kCannonAnims = {20, 10, 10, 30, 100};

// The stage, the cannon's folder, the bombs and the bullets (both registered with the conductor,
// their spares dead), and a cannon of `area` at the origin; the player at (0, 0, playerZ).
struct CannonStage {
  CannonStage(std::uint8_t area, float playerZ)
      : bombs("bombtest", "nejibomb_model1.bmd", "downnejibomb_model1.bmd", bombs_test::kBombAnims, {0.0f, 0.0f, playerZ}),
        killerFolder("killertest", "killer_model1.bmd", bombs_test::kKillerAnims, {"downkiller_model1.bmd"}),
        cannonFolder("cannontest", "default.bmd", kCannonAnims),
        bombPool(bombs.folder.character(), "/enemy/bombtest.prm"),
        killerPool(killerFolder.character(), "/enemy/killertest.prm"),
        cannonPool(cannonFolder.character(), "/enemy/cannontest.prm", 2) {
    if (TFlagStore::instance() == nullptr) TFlagStore::create(ZCOHeap::rootHeap());
    TFlagStore::instance()->setBit(0, Cannon::kDestroyedFlag);
    for (int i = 0; i < 6; ++i) bombPool.make({0.0f, -5000.0f, 0.0f}, false).kill();
    for (int i = 0; i < 6; ++i) killerPool.make({0.0f, -5000.0f, 0.0f}, false).kill();
    gConductor->registerManager(&bombPool.manager);
    gConductor->registerManager(&killerPool.manager);
    // Every lifted enemy a bomb (the others' managers are not on this stage).
    cannonPool.params().mSLBombHeiGenerateRate.set(1.1f);
    gApplication.mCurArea = area;
    port::game_srand(99);
  }
  ~CannonStage() { gApplication.mCurArea = 1; }
  bool ok() const { return bombs.ok() && killerFolder.ok() && cannonFolder.ok(); }

  Cannon& cannon() { return cannonPool.make({0.0f, 0.0f, 0.0f}); }
  int livingKillers() const {
    int n = 0;
    for (const auto& k : killerPool.mMade) n += alive(*k) ? 1 : 0;
    return n;
  }

  bombs_test::Stage bombs;
  family_test::CharacterFolder killerFolder;
  family_test::CharacterFolder cannonFolder;
  BombPool bombPool;
  KillerPool killerPool;
  CannonPool cannonPool;
};

// One frame of the cannon (movement and calculation passes).
void step(Cannon& c) { bombs_test::frame(c); }

bool watching(const Cannon& c) { return ranLast(c) == CannonNerveWatch::get(); }

TEST(Cannon, ParamsDefaultsAndInit) {
  CannonStage st(5, 1500.0f);
  ASSERT_TRUE(st.ok()) << st.bombs.s.stage.mReport;
  const CannonParams& p = st.cannonPool.params();
  EXPECT_EQ(p.mSLHideDist.get(), 300.0f);
  EXPECT_EQ(p.mSLBombDist.get(), 2000.0f);
  EXPECT_EQ(p.mSLKillerDist.get(), 10000.0f);
  EXPECT_EQ(p.mSLBombInterval.get(), 100);
  EXPECT_EQ(p.mSLKillerInterval.get(), 50);
  EXPECT_EQ(p.mSLShootInterval.get(), 100);
  EXPECT_EQ(p.mSLKillerTransYOffset.get(), -50.0f);
  EXPECT_EQ(p.mSLThrowXZSpeed.get(), 12.0f);
  Cannon& c = st.cannon();
  EXPECT_EQ(c.mActorKind, Cannon::kActorKind);
  EXPECT_EQ(c.mBehaviourFlags, 0x11u);
  EXPECT_TRUE(c.isFull());
  ASSERT_NE(c.mGunner, nullptr);
  EXPECT_EQ(c.mGunner->mActorKind, CannonGunner::kActorKind);
  EXPECT_EQ(c.mActiveBarrel, 1);
  EXPECT_NE(c.mHitFlags & HitActor::kHitNoCheck, 0u) << "the body itself is never hit-checked";
  EXPECT_EQ(c.getSpine()->getDefaultNerve(), CannonNerveWatch::get());
  EXPECT_FALSE(c.receiveMessage(&st.bombs.player, 0)) << "stomps never hurt it";
  EXPECT_TRUE(c.receiveMessage(&st.bombs.player, 15)) << "water is taken and does nothing";
  EXPECT_EQ(c.mHitPoints, 1);
  // Only a cork map object may take it, and only while nobody holds it.
  TLiveActor other("other");
  other.mActorKind = 0x40000001;
  EXPECT_FALSE(c.receiveMessage(&other, 4));
  EXPECT_EQ(c.mHolder, nullptr);
  TLiveActor cork("cork");
  cork.mActorKind = Cannon::kCorkKind;
  EXPECT_TRUE(c.receiveMessage(&cork, 4));
  EXPECT_EQ(c.mHolder, &cork);
  other.mActorKind = Cannon::kCorkKind;
  EXPECT_FALSE(c.receiveMessage(&other, 4)) << "already held";
  c.mHolder = nullptr;
}

// Frames of watching between two throws, and the frames of each throw, over `frames` frames.
struct Cadence {
  std::vector<int> watchBetween;
  std::vector<int> throwFrames;
};
Cadence throwCadence(Cannon& c, int frames) {
  Cadence out;
  int watch = 0;
  int throws = c.mThrows;
  for (int f = 0; f < frames; ++f) {
    step(c);
    if (watching(c)) ++watch;
    if (c.mThrows != throws) {
      throws = c.mThrows;
      out.watchBetween.push_back(watch);
      out.throwFrames.push_back(f);
      watch = 0;
    }
  }
  return out;
}

TEST(Cannon, MiddleDistanceThrowsOneEnemyEveryHundredWatchingFrames) {
  CannonStage st(5, 1500.0f);
  ASSERT_TRUE(st.ok()) << st.bombs.s.stage.mReport;
  Cannon& c = st.cannon();
  const Cadence cad = throwCadence(c, 1000);
  ASSERT_GE(cad.watchBetween.size(), 3u);
  // Watching runs steps 0..100 aiming and ends on step 101; the lift (20) and the throw up to its
  // frame 38 follow: each throw comes 102 + 20 + 39 frames after the last one's end of throw.
  for (std::size_t i = 0; i < cad.watchBetween.size(); ++i) EXPECT_EQ(cad.watchBetween[i], 102) << "throw " << i;
  EXPECT_EQ(c.mShots, 0) << "no bullet in the middle distance";
  // The thrown bomb left toward the player, up and out at the throw speed.
  const BombHei* thrown = nullptr;
  for (const auto& b : st.bombPool.mMade)
    if (alive(*b) && b->mHolder == nullptr && b->mVelocity.z > 0.0f) thrown = b.get();
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(st.livingKillers(), 0);
}

struct VolleyCase {
  float playerZ;
  bool followUpThrow;
};

TEST(Cannon, FarVolleyOfThreeKillersThenAThrowOnlyWithinAbout2828) {
  const VolleyCase cases[] = {{3000.0f, false}, {2850.0f, false}, {2800.0f, true}, {2100.0f, true}};
  for (const VolleyCase& k : cases) {
    CannonStage st(5, k.playerZ);
    ASSERT_TRUE(st.ok()) << st.bombs.s.stage.mReport;
    Cannon& c = st.cannon();
    // 102 frames of watching, then three shots of 52 frames each (steps 0..51), then the follow-up.
    int f = 0;
    for (; f < 102 + 3 * 52; ++f) step(c);
    EXPECT_EQ(c.mShots, 3) << "at " << k.playerZ;
    EXPECT_EQ(st.livingKillers(), 3) << "at " << k.playerZ;
    EXPECT_EQ(c.mActiveBarrel, 1) << "the barrels took turns: 1, 2, 0, back to 1";
    for (; f < 102 + 3 * 52 + 90; ++f) step(c);
    EXPECT_EQ(c.mThrows, k.followUpThrow ? 1 : 0) << "at " << k.playerZ;
    EXPECT_EQ(c.mShots, 3) << "watching again after the volley, at " << k.playerZ;
  }
}

TEST(Cannon, NoKillerIsEverFiredInArea9AndOtherAreasHoldABrokenProp) {
  {
    CannonStage st(9, 3000.0f);
    ASSERT_TRUE(st.ok()) << st.bombs.s.stage.mReport;
    Cannon& c = st.cannon();
    EXPECT_EQ(c.mKillerMode, 0);
    for (int f = 0; f < 1200; ++f) step(c);
    EXPECT_EQ(c.mShots, 0);
    EXPECT_EQ(st.livingKillers(), 0);
  }
  {
    CannonStage st(2, 3000.0f);
    ASSERT_TRUE(st.ok()) << st.bombs.s.stage.mReport;
    Cannon& c = st.cannon();
    EXPECT_FALSE(c.isFull());
    EXPECT_EQ(c.mGunner, nullptr);
    for (int f = 0; f < 400; ++f) step(c);
    EXPECT_EQ(nerveOf(c), CannonNerveBroken::get());
    EXPECT_EQ(c.mShots + c.mThrows, 0);
    EXPECT_EQ(c.mCurBckIndex, Cannon::kAnmCollapse);
  }
}

using BallPool = family_test::FamilyPool<IgaigaManager, TRollingEnemyParams, Igaiga>;

TEST(Cannon, Area9ShootsSpikedBallsOntoTheFirstNodeOfTheirRail) {
  CannonStage st(9, 3000.0f);
  ASSERT_TRUE(st.ok()) << st.bombs.s.stage.mReport;
  // A rail of two nodes; its conductor takes the stage conductor's place for the test.
  walker_test::RailScope rails({{"igaiga", {walker_test::railNode(-800, -600, {1}), walker_test::railNode(800, -600, {0})}}});
  family_test::CharacterFolder ballFolder("igaigatest", "igaiga_model1.bmd", {20, 20, 20, 20, 20});
  ASSERT_TRUE(ballFolder.ok());
  BallPool balls(ballFolder.character(), "/enemy/igaigatest.prm");
  for (int i = 0; i < 4; ++i) {
    Igaiga& b = balls.make({0.0f, -5000.0f, 0.0f}, false);
    b.mTracer->setGraph(rails.graph("igaiga"));
    b.kill();
  }
  gConductor->registerManager(&balls.manager);
  gConductor->registerManager(&st.killerPool.manager);
  Cannon& c = st.cannon();
  for (int f = 0; f < 102 + 3 * 52; ++f) step(c);
  EXPECT_EQ(c.mShots, 3);
  EXPECT_EQ(st.livingKillers(), 0) << "no bullet in area 9";
  int shot = 0;
  for (const auto& b : balls.mMade) shot += alive(*b) ? 1 : 0;
  EXPECT_EQ(shot, 3);
  EXPECT_EQ(c.mRailAimPoint.x, -800.0f);
  EXPECT_EQ(c.mRailAimPoint.z, -600.0f);
}

TEST(Cannon, NearPlayerHidesTheGunnerAndItComesOutBeyondThreeTimesTheDistance) {
  CannonStage st(5, 200.0f);
  ASSERT_TRUE(st.ok()) << st.bombs.s.stage.mReport;
  Cannon& c = st.cannon();
  for (int f = 0; f < 60; ++f) step(c);
  EXPECT_EQ(nerveOf(c), CannonNerveHide::get());
  EXPECT_EQ(c.mGunner->mHidden, 1.0f);
  st.bombs.player.mPosition.z = 850.0f;  // within 3 x 300
  for (int f = 0; f < 30; ++f) step(c);
  EXPECT_EQ(nerveOf(c), CannonNerveHide::get());
  st.bombs.player.mPosition.z = 950.0f;
  for (int f = 0; f < 3; ++f) step(c);
  EXPECT_EQ(nerveOf(c), CannonNerveUnhide::get());
  EXPECT_EQ(c.mHitFlags & HitActor::kHitNoCheck, 0u);
  for (int f = 0; f < 60; ++f) step(c);
  EXPECT_EQ(c.mGunner->mHidden, 0.0f);
  EXPECT_EQ(c.mThrows + c.mShots, 0);
}

// A bomb of the pool in its thrown nerve, touching the gunner.
BombHei& thrownBombAtGunner(CannonStage& st, Cannon& c) {
  BombHei& b = *st.bombPool.mMade.front();
  b.reset();
  b.mPosition = c.mGunner->mPosition;
  bombs_test::startNerve(b, BombHeiNerveThrown::get());
  c.mGunner->mHitList[0] = &b;
  c.mGunner->mHitCount = 1;
  return b;
}

struct HitCase {
  std::uint8_t area;
  std::uint8_t hitPoints;
  bool destroyed;
  const char* camera;
};

TEST(Cannon, GunnerHitByAThrownBombCostsAPointAndTheLastOneDestroysIt) {
  const HitCase cases[] = {
      {5, 1, true, "tyorocam_redaz"},
      {9, 1, true, "tyorocam_mare"},
      {5, 2, false, nullptr},
  };
  for (const HitCase& k : cases) {
    CannonStage st(k.area, 1500.0f);
    ASSERT_TRUE(st.ok()) << st.bombs.s.stage.mReport;
    st.cannonPool.params().mSLHitPointMax.set(k.hitPoints);
    Cannon& c = st.cannon();
    ASSERT_EQ(c.mHitPoints, k.hitPoints);
    step(c);
    BombHei& b = thrownBombAtGunner(st, c);
    step(c);  // the contact interrupts with the hit, whose first step runs next frame
    c.mGunner->mHitCount = 0;
    step(c);
    EXPECT_EQ(ranLast(c), CannonNerveHit::get()) << "area " << int(k.area);
    EXPECT_TRUE(b.isExploding()) << "the bomb went off on the gunner";
    EXPECT_EQ(c.mHitPoints, k.destroyed ? 0 : k.hitPoints - 1);
    if (k.camera != nullptr) {
      ASSERT_NE(c.mDemoCamera, nullptr);
      EXPECT_STREQ(c.mDemoCamera, k.camera);
    } else {
      EXPECT_EQ(c.mDemoCamera, nullptr);
    }
    EXPECT_FALSE(TFlagStore::instance()->getBit(Cannon::kDestroyedFlag)) << "not before the collapse";
    for (int f = 0; f < 400; ++f) step(c);
    EXPECT_EQ(TFlagStore::instance()->getBit(Cannon::kDestroyedFlag), k.destroyed) << "area " << int(k.area);
    EXPECT_EQ(nerveOf(c) == CannonNerveBroken::get(), k.destroyed);
  }
}

TEST(Cannon, AnUntouchedOrWalkingBombDoesNoHarm) {
  CannonStage st(5, 1500.0f);
  ASSERT_TRUE(st.ok()) << st.bombs.s.stage.mReport;
  Cannon& c = st.cannon();
  step(c);
  BombHei& b = *st.bombPool.mMade.front();
  b.reset();
  bombs_test::startNerve(b, BombHeiNerveWalk::get());
  c.mGunner->mHitList[0] = &b;
  c.mGunner->mHitCount = 1;
  for (int f = 0; f < 5; ++f) step(c);
  EXPECT_EQ(c.mHitPoints, 1);
  EXPECT_EQ(c.mDemoCamera, nullptr);
}

TEST(Cannon, Area5WithoutTheGateEffectIsDestroyedAllTheSameAndSaysSo) {
  CannonStage st(5, 1500.0f);
  ASSERT_TRUE(st.ok()) << st.bombs.s.stage.mReport;
  Cannon& c = st.cannon();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  c.afterLoad();
  const std::string said = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("efMareGate"), std::string::npos) << said;
  EXPECT_EQ(c.mGateEffect, nullptr);
  step(c);
  thrownBombAtGunner(st, c);
  step(c);
  c.mGunner->mHitCount = 0;
  for (int f = 0; f < 600; ++f) step(c);
  EXPECT_EQ(nerveOf(c), CannonNerveBroken::get());
  EXPECT_TRUE(TFlagStore::instance()->getBit(Cannon::kDestroyedFlag));
}

// Counts of `needle` in `text`.
int occurrences(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(Cannon, TraceLogsEachShotThrowHitAndTheCollapseInOrder) {
  CannonStage st(5, 2800.0f);
  ASSERT_TRUE(st.ok()) << st.bombs.s.stage.mReport;
  Cannon& c = st.cannon();
  ::setenv("KVR_PORT_TRACE", "enemy6", 1);
  ::testing::internal::CaptureStdout();
  for (int f = 0; f < 102 + 3 * 52 + 90; ++f) step(c);
  thrownBombAtGunner(st, c);
  step(c);
  c.mGunner->mHitCount = 0;
  for (int f = 0; f < 400; ++f) step(c);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  // 砲台 in hex.
  EXPECT_EQ(occurrences(out, "fire 964391e4 killer at "), 3) << out;
  EXPECT_EQ(occurrences(out, "throw 964391e4 bombhei at "), 1) << out;
  const char* const order[] = {"nerve 964391e4 watch", "fire 964391e4 killer", "nerve 964391e4 follow-up-throw",
                               "throw 964391e4 bombhei", "hit 964391e4 at", "lasthit 964391e4 at",
                               "nerve 964391e4 destroyed", "collapse 964391e4 at", "nerve 964391e4 broken"};
  enemy_trace::ExpectInOrder(out, order, enemy_trace::Next::kAtMatch);
}

TEST(Cannon, FactoryMakesTheRealClassesAndTheStandInsAreGone) {
  for (const char* key : {"CannonManager", "Cannon"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeLandedClass(key, "made"));
    ASSERT_NE(made, nullptr) << key;
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> m(makeLandedClass("CannonManager", "m"));
  EXPECT_NE(dynamic_cast<CannonManager*>(m.get()), nullptr);
  std::unique_ptr<TNameRef> c(makeLandedClass("Cannon", "c"));
  EXPECT_NE(dynamic_cast<Cannon*>(c.get()), nullptr);
}


}  // namespace
