// The town's statue and bells through the game's factory over a synthetic scene, with the real
// player and drops of the stage's drop manager: the statue's thousand hits, its spin-out over two
// wraps and its settling; the bells' ring that waits for the swing to nearly stop, their fading and
// the emptied bell's water.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/TownBells.h"
#include "Player/ModelWater.h"
#include "StandIn/StandIns.h"
#include "System/FlagStore.h"
#include "tests/src/MapObj/object_passes.h"
#include "tests/src/MapObj/placed_stage.h"

namespace town_bells_test {

using namespace mapobj_test;

constexpr MapObjHitSize kSize[] = {{150.0f, 300.0f, 150.0f, 300.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr MapObjData record(const char* name, std::uint32_t kind) {
  return {.name = name, .actorKind = kind, .managerName = mapobj_names::kTerrainManager,
          .groupName = mapobj_names::kObjectGroup, .hit = &kHit};
}
constexpr MapObjData kMonument = record("MonumentShine", 0x400002D5);
constexpr MapObjData kBellTV = record("BellBrenzoTV", 0x400002D6);
constexpr MapObjData kBellPolice = record("BellBrenzoPolice", 0x400002D6);

// One drop of the stage's drop manager at a point, delivered as message 15.
struct Drops {
  Drops() {
    water->reset();
    water->makeCurrent();
  }
  ~Drops() {
    TModelWaterManager::sDeliveredDrop = 0;
    TModelWaterManager::forgetCurrent();
  }
  bool hit(HitActor& object, const Vec& at) {
    water->mCount = 1;
    water->mPos[0] = at;
    water->mVel[0] = {0.0f, 0.0f, 0.0f};
    water->mEmitter[0] = nullptr;
    TModelWaterManager::sDeliveredDrop = 0;
    return object.receiveMessage(TModelWaterManager::waterHitActor(), TModelWaterManager::kMessageWater);
  }
  std::unique_ptr<TModelWaterManager> water = std::make_unique<TModelWaterManager>();
};

struct Town {
  explicit Town(bool shinesTaken = false, float statueAngle = 30.0f) {
    TFlagStore::create(nullptr);
    TFlagStore::instance()->resetAll();
    for (std::uint32_t flag : {MonumentShine::kDoneFlag, 0x10060u, 0x10061u})
      TFlagStore::instance()->setBit(shinesTaken ? 1 : 0, flag);
    s = std::make_unique<PlacedStage>(
        1, std::vector<const MapObjData*>{&kMonument, &kBellTV, &kBellPolice}, Stage::FolderFiles{},
        std::vector<Placed>{{"MonumentShine", "statue", "MonumentShine", {0.0f, 0.0f, 0.0f, 0.0f, statueAngle, 0.0f}},
                            {"BellBrenzoTV", "tv bell", "BellBrenzoTV", {1000.0f, 500.0f, 0.0f}},
                            {"BellBrenzoPolice", "police bell", "BellBrenzoPolice", {-1000.0f, 500.0f, 0.0f}}});
    statue = s->find<MonumentShine>("statue");
    tv = s->find<BellBrenzo>("tv bell");
    police = s->find<BellBrenzo>("police bell");
  }
  ~Town() { TFlagStore::instance()->resetAll(); }
  std::unique_ptr<PlacedStage> s;
  MonumentShine* statue = nullptr;
  BellBrenzo* tv = nullptr;
  BellBrenzo* police = nullptr;
};

#define ASSERT_TOWN(t)                                                  \
  ASSERT_PLACED(*(t).s);                                                \
  ASSERT_NE((t).statue, nullptr) << (t).s->stage.mReport;               \
  ASSERT_NE((t).tv, nullptr) << (t).s->stage.mReport;                   \
  ASSERT_NE((t).police, nullptr) << (t).s->stage.mReport

// Degrees a − b brought into (−180, 180].
float angleDiff(float a, float b) {
  float d = std::fmod(a - b, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d <= -180.0f) d += 360.0f;
  return d;
}

// A shine already taken leaves the targets invisible with nothing to hit; else alpha 100 and 1000
// hits each; the bells by kind.
TEST(TownWaterTargets, TheDoneFlagEmptiesThem) {
  for (const bool taken : {false, true}) {
    Town t(taken);
    ASSERT_TOWN(t);
    for (TownWaterTarget* x : {static_cast<TownWaterTarget*>(t.statue), static_cast<TownWaterTarget*>(t.tv),
                               static_cast<TownWaterTarget*>(t.police)}) {
      EXPECT_EQ(x->mHitsLeft, taken ? 0 : 1000) << x->mName;
      EXPECT_EQ(x->mKonstColor.a, taken ? 0 : 100) << x->mName;
    }
    EXPECT_EQ(t.statue->mDone, taken ? 1 : 0);
    EXPECT_EQ(t.tv->mKind, BellBrenzo::kKindTV);
    EXPECT_TRUE(t.police->isPolice());
  }
}

// Each bell is set up with the multiplayer mode's stand-in and tells it of each ring, saying whether
// it is the police bell; a ring refused (swinging too fast) tells nothing.
TEST(BellBrenzo, SetUpAndRingsReachTheMultiplayerStandIn) {
  standin::clearMpHookCallsForTest();
  Town t;
  ASSERT_TOWN(t);
  const standin::TMpHookCalls& setUp = standin::mpHookCalls(standin::MpHook::kSetupBell);
  const standin::TMpHookCalls& rung = standin::mpHookCalls(standin::MpHook::kRingBell);
  EXPECT_EQ(setUp.count, 2u) << "the two bells, not the statue";
  for (const bool police : {false, true}) {
    BellBrenzo& b = police ? *t.police : *t.tv;
    const std::uint32_t before = rung.count;
    b.ring({b.mPosition.x + 100.0f, 500.0f, 0.0f});
    EXPECT_EQ(rung.count, before + 1) << police;
    EXPECT_EQ(rung.value, police ? 1 : 0);
    b.ring({b.mPosition.x + 100.0f, 500.0f, 0.0f});
    EXPECT_EQ(rung.count, before + 1) << "swinging at 0.5: refused";
  }
  EXPECT_NE(findStandIn("mpRingBell"), nullptr);
  standin::clearMpHookCallsForTest();
}

// Water from the hero's left pushes the statue one way, from the right the other; each hit fades
// it by a tenth of a percent. The 1000th hit empties it: it spins out, counts two wraps once slow,
// and settles on its initial angle for good.
TEST(MonumentShine, TheThousandthHitSpinsTwoWrapsAndSettles) {
  Town t;
  ASSERT_TOWN(t);
  MonumentShine& m = *t.statue;
  t.s->stage.player({0.0f, 0.0f, -500.0f});
  Drops drops;
  ASSERT_TRUE(drops.hit(m, {100.0f, 100.0f, 0.0f}));
  const float left = m.mSpin;
  ASSERT_TRUE(drops.hit(m, {-100.0f, 100.0f, 0.0f}));
  EXPECT_FLOAT_EQ(left, -MonumentShine::kPush) << "h = (0, −500), w = (100, 0): h.z·w.x − h.x·w.z < 0";
  EXPECT_FLOAT_EQ(m.mSpin, 0.0f);
  EXPECT_EQ(m.mHitsLeft, 998);
  EXPECT_EQ(m.mKonstColor.a, 99);
  EXPECT_FALSE(m.receiveMessage(&m, TModelWaterManager::kMessageWater)) << "not a drop";
  // A hit a frame, as a spray keeps hitting it.
  for (int i = 0; i < 998; ++i) {
    ASSERT_TRUE(drops.hit(m, {100.0f, 100.0f, 0.0f}));
    Stage::moves(m, 1);
  }
  EXPECT_EQ(m.mSpinDir, -1);
  EXPECT_EQ(m.mHitsLeft, 0);
  EXPECT_EQ(m.mKonstColor.a, 0);
  const float spin = m.mSpin;
  ASSERT_TRUE(drops.hit(m, {100.0f, 100.0f, 0.0f}));
  EXPECT_EQ(m.mSpin, spin) << "an emptied statue is not pushed";

  int frames = 0;
  while (m.mTurns < 3 && frames < 200000) {
    Stage::moves(m, 1);
    ++frames;
  }
  ASSERT_EQ(m.mTurns, 3) << "settled after " << frames;
  EXPECT_EQ(m.mSpinDir, -1) << "the way it turned while it was hit";
  EXPECT_NEAR(angleDiff(m.mRotation.y, 30.0f), 0.0f, 0.2f);
  const float settled = m.mRotation.y;
  Stage::moves(m, 600);
  EXPECT_EQ(m.mRotation.y, settled) << "it stays";
}

// A record's angle far outside [0, 360] with the statue emptied slowly (hits from both sides, so no
// fast spin wraps it first): the whole turns it is moved back by end its spin at once, as three do.
TEST(MonumentShine, AFarOutAngleEndsTheSpinOutAtOnce) {
  for (const float angle : {1.0e30f, -3.0e9f, 7200.0f}) {
    Town t(false, angle);
    ASSERT_TOWN(t);
    MonumentShine& m = *t.statue;
    t.s->stage.player({0.0f, 0.0f, -500.0f});
    Drops drops;
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(drops.hit(m, {i % 2 == 0 ? 100.0f : -100.0f, 100.0f, 0.0f}));
    ASSERT_EQ(m.mHitsLeft, 0);
    ASSERT_LT(std::fabs(m.mSpin), MonumentShine::kSettleSpeed);
    Stage::moves(m, 1);
    EXPECT_GT(m.mTurns, 2) << angle;
    const float stopped = m.mRotation.y;
    Stage::moves(m, 60);
    EXPECT_EQ(m.mRotation.y, stopped) << angle;
  }
}

// A bell swinging faster than 0.01 a frame cannot be rung; at 0.01 or slower it is: the swing
// speed drops by 0.5 about the axis across the line from the point, and the self-ring waits
// 21600 to 36000 frames.
TEST(BellBrenzo, ABellFasterThanAHundredthCannotRing) {
  const struct {
    float speed;
    bool rings;
  } cases[] = {{0.011f, false}, {-0.011f, false}, {0.5f, false}, {0.01f, true}, {-0.01f, true}, {0.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    Town t;
    ASSERT_TOWN(t);
    BellBrenzo& b = *t.tv;
    b.mSwingSpeed = c.speed;
    b.mSelfRingTimer = 7;
    b.ring({1100.0f, 500.0f, 0.0f});
    EXPECT_FLOAT_EQ(b.mSwingSpeed, c.rings ? c.speed - 0.5f : c.speed);
    if (!c.rings) {
      EXPECT_EQ(b.mSelfRingTimer, 7);
      continue;
    }
    EXPECT_GE(b.mSelfRingTimer, 21600);
    EXPECT_LT(b.mSelfRingTimer, 36000);
    EXPECT_FLOAT_EQ(b.mSwingAxis.x, 0.0f);
    EXPECT_FLOAT_EQ(b.mSwingAxis.z, 1.0f);
  }
}

// Rung by the hero's message (not taken) it swings out and back and cannot be rung again while it
// swings faster than a hundredth of a degree a frame; the first frame it is that slow, it can.
TEST(BellBrenzo, TheHeroRingsItAndItSwingsDown) {
  Town t;
  ASSERT_TOWN(t);
  BellBrenzo& b = *t.police;
  TRuvio& player = t.s->stage.player({-1000.0f, 500.0f, 200.0f});
  EXPECT_FALSE(b.receiveMessage(&player, MapObjBase::kMsgTouch));
  EXPECT_FLOAT_EQ(b.mSwingSpeed, -0.5f);
  EXPECT_FLOAT_EQ(b.mSwingAxis.x, -1.0f) << "(bell z − hero z, 0, hero x − bell x) normalised";
  float widest = 0.0f;
  int frames = 0;
  for (; frames < 100000; ++frames) {
    Stage::moves(b, 1);
    widest = std::fmax(widest, std::fabs(b.mSwingAngle));
    const float speed = b.mSwingSpeed;
    if (std::fabs(speed) <= BellBrenzo::kRingableBelow) break;
    b.ring({-1000.0f, 500.0f, 300.0f});
    ASSERT_EQ(b.mSwingSpeed, speed) << "rung while swinging at " << speed;
  }
  EXPECT_LT(frames, 100000);
  EXPECT_GT(widest, 1.0f);
  const float slow = b.mSwingSpeed;
  b.ring({-1000.0f, 500.0f, 300.0f});
  EXPECT_FLOAT_EQ(b.mSwingSpeed, slow - 0.5f) << "rung again once that slow";
}

// Water fades a bell by a tenth of a percent a hit and never swings it; an emptied bell only takes
// the water.
TEST(BellBrenzo, WaterFadesItAndOnAnEmptiedBellOnlySprays) {
  for (const bool taken : {false, true}) {
    Town t(taken);
    ASSERT_TOWN(t);
    BellBrenzo& b = *t.tv;
    Drops drops;
    EXPECT_TRUE(drops.hit(b, {1000.0f, 600.0f, 100.0f}));
    EXPECT_EQ(b.mHitsLeft, taken ? 0 : 999);
    EXPECT_EQ(b.mKonstColor.a, taken ? 0 : 99);
    EXPECT_EQ(b.mSwingSpeed, 0.0f);
  }
}

}  // namespace town_bells_test
