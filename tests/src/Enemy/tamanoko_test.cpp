// The burrowers over a synthetic stage (firm floor west of x = 0, sand east of it) with a recording
// player: the sink time that shrinks with the living share of the manager, the hover, spin and
// slam of the leap, who may hurt it and when, the stir that wakes it, its flower's five coins paid
// once, the sunflower event the flower advances, and the factory rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/SunflowerEvent.h"
#include "Enemy/TamaNoko.h"
#include "StandIn/StandInRegistry.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "StandIn/SceneObjects.h"
#include "MapObj/MapObjNames.h"
#include "Zscene/ZSGViewObj.h"
#include "System/NameRefGen.h"
#include "Zcore/ZCOHeap.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/bombs_stage.h"

namespace {

namespace fx = kvr::fixtures;
using bombs_test::frame;
using bombs_test::frames;
using bombs_test::startNerve;
using family_test::alive;
using family_test::nerveOf;

using TamaPool = family_test::FamilyPool<TamaNokoManager, TamaNokoParams, TamaNoko>;

constexpr std::uint16_t kSand = 1793;
// A standing player, free to be interrupted.
constexpr std::uint32_t kStanding = 0x0C400201;

fx::ColFile sandTerrain() {
  fx::ColFile t;
  fx::col_add_floor(t, 0, -3000, -3000, 0, 3000, 0.0f);
  fx::col_add_floor(t, kSand, 0, -3000, 3000, 3000, 0.0f);
  return t;
}

// Animations 0..16 (the flower's bloom first); the attack 80 frames (the leap at 63), the
// others short.
const std::vector<std::int16_t> kTamaAnims = {10, 20, 80, 20, 10, 10, 10, 30, 10, 10, 10, 10, 10, 10, 10, 10, 10};

struct TamaStage {
  TamaStage() : s(2, 2, sandTerrain()), folder("tamatest", "tamanoko_model1.bmd", kTamaAnims) {
    gPlayerCurrent = gPlayer = &player;
    player.mPosition = {0.0f, 0.0f, 2500.0f};
    player.mGroundPoly = getNoGroundTriangle();
    refreshPlayerGlobals();
    port::game_srand(77);
  }
  ~TamaStage() {
    gPlayerCurrent = gPlayer = nullptr;
    refreshPlayerGlobals();
  }
  bool ok() const { return s.loaded && folder.ok(); }
  std::vector<MapObjBase*> coins() const { return s.living(ItemManager::kCoinKind); }

  minor_test::MinorStage s;
  family_test::CharacterFolder folder;
  RecordingPlayer player;
};

// `n` burrowers on the sand.
std::vector<TamaNoko*> makeListed(TamaPool& pool, int n) {
  std::vector<TamaNoko*> out;
  for (int i = 0; i < n; ++i) {
    // The enemy's init lists it in the manager.
    out.push_back(&pool.make({500.0f + 300.0f * static_cast<float>(i), 0.0f, 0.0f}));
  }
  return out;
}

// Frames until the return animation starts (-1 within `limit`).
int framesUntilReturn(TamaNoko& e, int limit) {
  for (int i = 1; i <= limit; ++i) {
    frame(e);
    if (e.mCurBckIndex == TamaNoko::kAnmReturn) return i;
  }
  return -1;
}

TEST(TamaNoko, ParamsDefaultsInitAndReset) {
  TamaStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  TamaPool pool(st.folder.character(), "/enemy/tamanokotest.prm");
  const TamaNokoParams& p = pool.params();
  EXPECT_EQ(p.mSLPickUpTime.get(), 60);
  EXPECT_EQ(p.mSLJumpAttackDist.get(), 200.0f);
  EXPECT_EQ(p.mSLJumpAttackSp.get(), 10.0f);
  EXPECT_EQ(p.mSLAttackGravityY.get(), 0.2f);
  EXPECT_EQ(p.mSLSinkTime.get(), 500);
  EXPECT_EQ(p.mSLWakeUpTimer.get(), 100);
  TamaNoko& e = pool.make({500.0f, 0.0f, 0.0f});
  EXPECT_EQ(e.mActorKind, TamaNoko::kActorKind);
  EXPECT_EQ(e.mBehaviourFlags, 0x11u);
  EXPECT_EQ(e.getSpine()->getDefaultNerve(), TamaNokoNerveDormant::get());
  EXPECT_EQ(nerveOf(e), TamaNokoNerveDormant::get());
  EXPECT_EQ(e.mShadowRadius, 280.0f);
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_GROUND_IGNORE_WATER, 0u) << "it walks the bottom under water";
  EXPECT_TRUE(e.isCarriedLoad(nullptr));
  EXPECT_FALSE(e.becomeBlock());
  EXPECT_STREQ(e.getAnmSoundTable()[TamaNoko::kAnmMudLand], "/scene/tamaNoko/bas/tamanoko_mudland1.bas");
  EXPECT_EQ(e.getAnmSoundTable()[TamaNoko::kAnmPrepare], nullptr);
}

// Its walk turns from a scene yaw of any size (a damaged record) at once and ends within one
// turn; a yaw two turns past another turns as that one does.
TEST(TamaNoko, AWalkFromAHugeSceneYawEndsWithinOneTurn) {
  TamaStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  TamaPool pool(st.folder.character(), "/enemy/tamanokotest.prm");
  TamaNoko& e = pool.make({500.0f, 0.0f, 0.0f});
  e.mWalkTargetActor = nullptr;
  e.mWalkTargetPoint = {500.0f, 0.0f, 1000.0f};
  for (const float yaw : {4.25e23f, -4.46e29f, 3.0e38f, -3.0e38f}) {
    e.mRotation.y = yaw;
    e.walkByKind(3, 1.0f);
    EXPECT_GE(e.mRotation.y, 0.0f) << yaw;
    EXPECT_LT(e.mRotation.y, 360.0f) << yaw;
  }
  e.mRotation.y = 20.0f;
  e.walkByKind(3, 1.0f);
  const float once = e.mRotation.y;
  e.mRotation.y = 740.0f;
  e.walkByKind(3, 1.0f);
  EXPECT_FLOAT_EQ(e.mRotation.y, once);
}

// With a of n of the manager alive, a sunk one stays until step trunc(500 a / n) has passed,
// counted when its struggle animation ends; then it returns and wakes up.
TEST(TamaNoko, TheFewerAliveTheSoonerASunkOneResurfaces) {
  struct Case {
    int alive;
    int steps;  // trunc(500 x alive / 6)
  };
  const Case cases[] = {{6, 500}, {3, 250}, {1, 83}};
  for (const Case& c : cases) {
    TamaStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    TamaPool pool(st.folder.character(), "/enemy/tamanokotest.prm");
    std::vector<TamaNoko*> all = makeListed(pool, 6);
    for (int i = c.alive; i < 6; ++i) all[i]->mLiveFlag |= TLiveActor::LIVE_DEAD;
    TamaNoko& e = *all[0];
    EXPECT_EQ(e.sinkSteps(), c.steps) << c.alive << " of 6";
    startNerve(e, TamaNokoNerveSink::get());
    const int at = framesUntilReturn(e, 700);
    // The step past the limit is the frame's step (frames - 1); the struggle ends within 10.
    EXPECT_GE(at - 1, c.steps + 1) << c.alive << " of 6 alive";
    EXPECT_LE(at - 1, c.steps + 11) << c.alive << " of 6 alive";
    EXPECT_EQ(e.mSinking, 1);
    frames(e, 40);
    EXPECT_EQ(e.mSinking, 0) << "out of the sand after its return";
    EXPECT_EQ(nerveOf(e), TamaNokoNerveWakeUp::get());
  }
}

// Falling after the leap it hangs 40 frames (turning 18 degrees a frame for the first 20), then
// drops at 30 a frame; on sand the landing sinks it.
TEST(TamaNoko, HoversFortyFramesSpinsTwentyThenSlamsDownAtThirty) {
  TamaStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  TamaPool pool(st.folder.character(), "/enemy/tamanokotest.prm");
  TamaNoko& e = pool.make({500.0f, 0.0f, 0.0f});
  frames(e, 2);
  startNerve(e, TamaNokoNerveAttack::get());
  frame(e);
  e.mPosition.y = 1500.0f;
  e.mRotation.y = 0.0f;
  e.mSlamming = 1;
  e.mHoverCount = 0;
  e.mVelocity = {0.0f, -0.5f, 0.0f};
  e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
  std::vector<float> ys, yaws;
  for (int i = 0; i < 40; ++i) {
    frame(e);
    ys.push_back(e.mPosition.y);
    yaws.push_back(e.mRotation.y);
  }
  for (int i = 0; i < 40; ++i) {
    EXPECT_FLOAT_EQ(ys[i], 1500.0f) << "hovering, frame " << i + 1;
    const float wantYaw = static_cast<float>(std::fmod(18.0 * std::min(i + 1, 20), 360.0));
    EXPECT_NEAR(std::fmod(yaws[i], 360.0f), wantYaw, 1e-3f) << "frame " << i + 1;
  }
  EXPECT_EQ(e.mHoverCount, 40);
  float last = e.mPosition.y;
  for (int i = 0; i < 5; ++i) {
    frame(e);
    EXPECT_NEAR(last - e.mPosition.y, 30.0f, 0.5f) << "the slam's fall, frame " << 41 + i;
    last = e.mPosition.y;
  }
  bool sank = false;
  for (int i = 0; i < 60 && !sank; ++i) {
    frame(e);
    sank = nerveOf(e) == TamaNokoNerveSink::get();
  }
  EXPECT_TRUE(sank) << "landed on sand it sinks";
  EXPECT_EQ(e.mSlamming, 0);
}

// Run at from the rail: the player within the jump-attack distance on sand, it runs, gets ready,
// leaps at frame 63 of its attack (up at the attack speed, the horizontal part doubled), hovers,
// slams down near the player and sinks; a player out of reach (in the air status 0x10000 or in
// water) makes it give up and wander instead.
TEST(TamaNoko, LeapsAtThePlayerWithinReachAndSlamsDownBesideHim) {
  TamaStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  st.player.mPosition = {650.0f, 0.0f, 0.0f};
  st.player.mStatus = kStanding;
  TamaPool pool(st.folder.character(), "/enemy/tamanokotest.prm");
  TamaNoko& e = pool.make({500.0f, 0.0f, 0.0f});
  frames(e, 2);
  startNerve(e, TamaNokoNerveAttack::get());
  int leapt = -1;
  float leapVy = 0.0f;
  for (int i = 1; i <= 200 && leapt < 0; ++i) {
    frame(e);
    if (e.mSlamming != 0) {
      leapt = i;
      leapVy = e.mLeapVelocity.y;
    }
  }
  ASSERT_GT(leapt, 0) << "it leapt";
  EXPECT_EQ(e.mCurBckIndex, TamaNoko::kAnmAttack);
  EXPECT_GT(leapVy, 0.0f);
  // He steps aside from under it.
  st.player.mPosition = {1500.0f, 0.0f, 0.0f};
  bool sank = false;
  for (int i = 0; i < 400 && !sank; ++i) {
    frame(e);
    sank = nerveOf(e) == TamaNokoNerveSink::get();
  }
  ASSERT_TRUE(sank) << "the slam on sand sinks it";
  EXPECT_GE(e.mHoverCount, TamaNoko::kHoverFrames);
  EXPECT_LT(std::fabs(e.mPosition.x - 650.0f), 200.0f) << "down where the player stood";
}

TEST(TamaNoko, GivesUpOnAPlayerOutOfReach) {
  TamaStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  st.player.mPosition = {650.0f, 0.0f, 0.0f};
  st.player.mStatus = kStanding | 0x10000;
  TamaPool pool(st.folder.character(), "/enemy/tamanokotest.prm");
  TamaNoko& e = pool.make({500.0f, 0.0f, 0.0f});
  frames(e, 2);
  startNerve(e, TamaNokoNerveAttack::get());
  // It gives up when ready to leap (and, seeing him again, runs at him again): never a leap.
  int gaveUp = 0;
  for (int i = 0; i < 300; ++i) {
    frame(e);
    EXPECT_EQ(e.mSlamming, 0) << "frame " << i + 1;
    if (nerveOf(e) != TamaNokoNerveAttack::get()) ++gaveUp;
  }
  EXPECT_GT(gaveUp, 0);
}

// Run at from beyond the search length it loses the player and goes back to wandering, never
// leaping; within the jump-attack distance it leaps.
TEST(TamaNoko, LosesAPlayerBeyondTheSearchLengthAndLeapsOnlyWithinReach) {
  struct Case {
    float playerAt;
    bool leaps;
  };
  const Case cases[] = {{900.0f, false}, {150.0f, true}};
  for (const Case& c : cases) {
    TamaStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    st.player.mPosition = {500.0f, 0.0f, c.playerAt};
    st.player.mStatus = kStanding;
    TamaPool pool(st.folder.character(), "/enemy/tamanokotest.prm");
    pool.params().mSLMarchSpeedLow.set(0.0f);
    TamaNoko& e = pool.make({500.0f, 0.0f, 0.0f});
    startNerve(e, TamaNokoNerveAttack::get());
    bool leapt = false, left = false;
    for (int i = 0; i < 200 && !leapt; ++i) {
      frame(e);
      leapt = e.mSlamming != 0;
      left = left || nerveOf(e) != TamaNokoNerveAttack::get();
    }
    EXPECT_EQ(leapt, c.leaps) << "player " << c.playerAt << " away";
    EXPECT_EQ(left, !c.leaps) << "player " << c.playerAt << " away";
  }
}

// Message 0 never hurts it, message 1 only while it is sunk; dormant it cannot be hurt at all.
TEST(TamaNoko, OnlyAStompFromAboveWhileSunkDefeatsIt) {
  struct Case {
    const TNerveBase* nerve;
    std::uint32_t message;
    bool dies;
  };
  const Case cases[] = {
      {TamaNokoNerveSink::get(), 1, true},     {TamaNokoNerveSink::get(), 0, false},
      {TamaNokoNerveDormant::get(), 1, false}, {TamaNokoNerveDormant::get(), 0, false},
      {TamaNokoNerveLand::get(), 1, false},    {TMarchEnemyNerveGraphWander::get(), 1, false},
  };
  for (const Case& c : cases) {
    TamaStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    TamaPool pool(st.folder.character(), "/enemy/tamanokotest.prm");
    TamaNoko& e = pool.make({500.0f, 0.0f, 0.0f});
    startNerve(e, c.nerve);
    frame(e);
    EXPECT_EQ(e.receiveMessage(&st.player, c.message), c.message <= 1) << "messages 0 and 1 are answered";
    EXPECT_EQ(nerveOf(e) == TMinorEnemyNerveDie::get(), c.dies) << "message " << c.message;
  }
}

// Touching the player hurts him (message 14) except while it lies stuck, dormant, or sunk with
// him more than 10 above it; a dormant one knocks what it pushes (message 0).
TEST(TamaNoko, TouchHurtsThePlayerExceptWhileStuckDormantOrSunkBelowHim) {
  struct Case {
    const char* what;
    const TNerveBase* nerve;
    std::uint8_t stuck;
    std::uint8_t sinking;
    float playerAbove;
    bool hurts;
  };
  const Case cases[] = {
      {"wandering", TMarchEnemyNerveGraphWander::get(), 0, 0, 0.0f, true},
      {"dormant", TamaNokoNerveDormant::get(), 0, 0, 0.0f, false},
      {"stuck", TamaNokoNerveLand::get(), 1, 0, 0.0f, false},
      {"sunk, level", TamaNokoNerveSink::get(), 0, 1, 10.0f, true},
      {"sunk, above", TamaNokoNerveSink::get(), 0, 1, 10.5f, false},
  };
  for (const Case& c : cases) {
    TamaStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    TamaPool pool(st.folder.character(), "/enemy/tamanokotest.prm");
    TamaNoko& e = pool.make({500.0f, 0.0f, 0.0f});
    startNerve(e, c.nerve);
    e.mFamilyFlag1 = c.stuck;
    e.mSinking = c.sinking;
    st.player.mPosition = {500.0f, e.mPosition.y + c.playerAbove, 0.0f};
    st.player.clearMessages();
    e.touchRuvio();
    const bool hurt = std::find(st.player.mMessages.begin(), st.player.mMessages.end(), 14u) != st.player.mMessages.end();
    EXPECT_EQ(hurt, c.hurts) << c.what;
  }
  TamaStage st;
  ASSERT_TRUE(st.ok());
  TamaPool pool(st.folder.character(), "/enemy/tamanokotest.prm");
  TamaNoko& e = pool.make({500.0f, 0.0f, 0.0f});
  TamaNoko& other = pool.make({520.0f, 0.0f, 0.0f});
  EXPECT_TRUE(e.canBePushed(&other)) << "another burrower always";
  TLiveActor rock("rock");
  rock.mActorKind = 0x40000001;
  EXPECT_TRUE(e.canBePushed(&rock)) << "dormant, anything pushes it";
  startNerve(other, TMarchEnemyNerveGraphWander::get());
  EXPECT_FALSE(other.canBePushed(&rock)) << "awake, only another burrower";
}

// Wandering, it checks the player's distance on step 1 of every 200: beyond the give-up length it
// plays the sleep animation and goes dormant.
TEST(TamaNoko, WanderingFarFromThePlayerItGoesBackToSleep) {
  struct Case {
    float playerAt;
    bool sleeps;
  };
  const Case cases[] = {{2600.0f, true}, {1900.0f, false}};
  for (const Case& c : cases) {
    TamaStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    st.player.mPosition = {500.0f, 0.0f, c.playerAt};
    TamaPool pool(st.folder.character(), "/enemy/tamanokotest.prm");
    TamaNoko& e = pool.make({500.0f, 0.0f, 0.0f});
    startNerve(e, TMarchEnemyNerveGraphWander::get());
    frames(e, 3);
    EXPECT_EQ(nerveOf(e) == TamaNokoNerveDormant::get(), c.sleeps) << "player " << c.playerAt << " away";
    if (c.sleeps) { EXPECT_EQ(e.mCurBckIndex, TamaNoko::kAnmSleep); }
  }
}

// Water while dormant stirs it; a lone hit puts it back to sleep, a long spray past the wake-up
// time wakes it; once woken, one hit is enough the next time.
TEST(TamaNoko, WaterStirsItAndOnlyAStirLongerThanTheWakeUpTimeWakesItFirst) {
  TamaStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  TamaPool pool(st.folder.character(), "/enemy/tamanokotest.prm");
  TamaNoko& e = pool.make({500.0f, 0.0f, 0.0f});
  frames(e, 3);
  e.receiveMessage(&st.player, 15);
  EXPECT_EQ(nerveOf(e), TamaNokoNerveStir::get());
  bool slept = false;
  for (int i = 0; i < 150 && !slept; ++i) {
    frame(e);
    slept = nerveOf(e) == TamaNokoNerveDormant::get();
    EXPECT_NE(e.mCurBckIndex, TamaNoko::kAnmAppear) << "one hit does not wake it";
  }
  EXPECT_TRUE(slept);
  e.receiveMessage(&st.player, 15);
  int woke = -1;
  for (int i = 1; i <= 300 && woke < 0; ++i) {
    e.receiveMessage(&st.player, 15);
    frame(e);
    if (e.mCurBckIndex == TamaNoko::kAnmAppear) woke = i;
  }
  EXPECT_GT(woke, 100) << "more than the wake-up timer of stirring";
  for (int i = 0; i < 200 && nerveOf(e) != TMarchEnemyNerveGraphWander::get(); ++i) frame(e);
  EXPECT_EQ(nerveOf(e), TMarchEnemyNerveGraphWander::get()) << "awake it wanders";
  EXPECT_EQ(e.mFirstWake, 0);
  startNerve(e, TamaNokoNerveDormant::get());
  frame(e);
  e.receiveMessage(&st.player, 15);
  int again = -1;
  for (int i = 1; i <= 100 && again < 0; ++i) {
    frame(e);
    if (e.mCurBckIndex == TamaNoko::kAnmAppear) again = i;
  }
  EXPECT_GT(again, 0);
  EXPECT_LT(again, 40) << "woken once, the first stir loop's end wakes it";
}

// Defeated in the sand its flower blooms, pays five coins 350 around it and advances the
// sunflowers once; defeated again after a new appearance it pays nothing more.
TEST(TamaNokoFlower, PaysFiveCoinsOnceAndAdvancesTheSunflowersOnce) {
  TamaStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  if (TFlagStore::instance() == nullptr) TFlagStore::create(ZCOHeap::rootHeap());
  TFlagStore::instance()->setBit(1, kSunflowersAsleepFlag);
  resetSunflowerEvent();
  ASSERT_EQ(sunflowersAsleep(), 5);
  TamaPool pool(st.folder.character(), "/enemy/tamanokotest.prm");
  pool.params().mSLGenItemRate.set(0.0f);
  std::vector<TamaNoko*> all = makeListed(pool, 1);
  pool.manager.initEnemyGroup();
  TamaNoko& e = *all[0];
  ASSERT_NE(e.mFlower, nullptr);
  for (int round = 0; round < 2; ++round) {
    startNerve(e, TamaNokoNerveSink::get());
    frame(e);
    ASSERT_TRUE(e.receiveMessage(&st.player, 1));
    for (int i = 0; i < 500 && alive(e); ++i) frame(e);
    ASSERT_FALSE(alive(e));
    frames(e, 5);
    std::vector<MapObjBase*> coins = st.coins();
    if (round == 0) {
      ASSERT_EQ(coins.size(), 5u) << "five coins";
      for (MapObjBase* c : coins) {
        const float dx = c->mPosition.x - e.mPosition.x, dz = c->mPosition.z - e.mPosition.z;
        EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 350.0f, 30.0f);
        c->makeObjDead();
      }
    } else {
      EXPECT_TRUE(coins.empty()) << "the flower pays once";
    }
    EXPECT_EQ(sunflowersAsleep(), 4) << "one sunflower woken, round " << round;
    e.generateAt({500.0f, 0.0f, 0.0f});
    frame(e);
  }
  TFlagStore::instance()->setBit(0, kSunflowersAsleepFlag);
  resetSunflowerEvent();
}

// The event counts down five wakes and then clears the flag; a sixth step does nothing. Without
// the flag there is nothing to wake.
TEST(SunflowerEvent, FiveStepsEndTheEventASixthDoesNothing) {
  if (TFlagStore::instance() == nullptr) TFlagStore::create(ZCOHeap::rootHeap());
  TFlagStore& flags = *TFlagStore::instance();
  flags.setBit(0, kSunflowersAsleepFlag);
  resetSunflowerEvent();
  EXPECT_EQ(sunflowersAsleep(), 0);
  ::testing::internal::CaptureStderr();
  advanceSunflowers();
  EXPECT_EQ(sunflowersAsleep(), 0);
  flags.setBit(1, kSunflowersAsleepFlag);
  resetSunflowerEvent();
  const int left[] = {4, 3, 2, 1, 0, 0};
  for (int i = 0; i < 6; ++i) {
    advanceSunflowers();
    EXPECT_EQ(sunflowersAsleep(), left[i]) << "step " << i + 1;
    EXPECT_EQ(flags.getBit(kSunflowersAsleepFlag), i < 4) << "step " << i + 1;
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(flags.getBit(kSunflowersAsleepFlag)) << "the fifth ends the event";
}

// With the five sunflowers in the scene each step asks for the next one's camera (entry k of
// "ひまわりカメラ" at the sunflower), and the camera's end opens that sunflower once.
TEST(SunflowerEvent, EachStepWakesTheNextSunflowerWithItsCamera) {
  ::testing::internal::CaptureStdout();
  TRuvDirector director;
  ::testing::internal::GetCapturedStdout();
  TamaStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  const char* groupName = mapobj_names::kObjectGroup;
  auto* group = dynamic_cast<TViewObjPtrListT*>(TNameRefFactory::searchRoot(TNameRef::hashName(groupName), groupName));
  ASSERT_NE(group, nullptr);
  // ひまわり0 .. ひまわり4
  const char* names[] = {"\x82\xD0\x82\xDC\x82\xED\x82\xE8" "0", "\x82\xD0\x82\xDC\x82\xED\x82\xE8" "1",
                         "\x82\xD0\x82\xDC\x82\xED\x82\xE8" "2", "\x82\xD0\x82\xDC\x82\xED\x82\xE8" "3",
                         "\x82\xD0\x82\xDC\x82\xED\x82\xE8" "4"};
  std::vector<std::unique_ptr<TNpcBase>> sunflowers;
  for (int k = 0; k < 5; ++k) {
    sunflowers.push_back(std::make_unique<TNpcBase>(names[k], 0x400001a));
    sunflowers.back()->mPosition = {100.0f * static_cast<float>(k), 0.0f, 0.0f};
    group->append(sunflowers.back().get());
  }
  if (TFlagStore::instance() == nullptr) TFlagStore::create(ZCOHeap::rootHeap());
  TFlagStore::instance()->setBit(1, kSunflowersAsleepFlag);
  resetSunflowerEvent();
  for (int k = 0; k < 5; ++k) {
    const std::uint8_t slot = director.mRingWrite;
    advanceSunflowers();
    ASSERT_EQ(director.mRingWrite, (slot + 1) % TRuvDirector::kRingSize) << "a camera asked for, step " << k + 1;
    const TRuvDirector::DemoRecord& r = director.mRing[slot];
    // ひまわりカメラ + k
    const std::string camera = std::string("\x82\xD0\x82\xDC\x82\xED\x82\xE8\x83\x4A\x83\x81\x83\x89") +
                               static_cast<char>('0' + k);
    EXPECT_EQ(std::string(r.name), camera);
    EXPECT_EQ(r.target, &sunflowers[k]->mPosition.x);
    EXPECT_EQ(r.context, sunflowers[k].get());
    ASSERT_NE(r.callback, nullptr);
    EXPECT_FALSE(sunflowers[k]->mHappy);
    r.callback(r.context, 0);
    r.callback(r.context, 1);
    EXPECT_TRUE(sunflowers[k]->mHappy) << "opened at its camera's end";
    director.mRingRead = director.mRingWrite;
  }
  EXPECT_FALSE(TFlagStore::instance()->getBit(kSunflowersAsleepFlag));
  // The group lets go of the test's sunflowers before they go.
  for (auto it = group->mChildren.begin(); it != group->mChildren.end();) {
    bool ours = false;
    for (auto& f : sunflowers) ours = ours || it->mValue == static_cast<TNameRef*>(f.get());
    it = ours ? group->mChildren.erase(it) : it->mNext;
  }
}

TEST(TamaNoko, FactoryMakesTheRealClassesNotStandIns) {
  TNameRef* manager = makeEnemyObject("TamaNokoManager");
  TNameRef* enemy = makeEnemyObject("TamaNoko");
  EXPECT_NE(dynamic_cast<TamaNokoManager*>(manager), nullptr);
  EXPECT_NE(dynamic_cast<TamaNoko*>(enemy), nullptr);
  EXPECT_EQ(findStandIn("TamaNoko"), nullptr);
  EXPECT_EQ(findStandIn("TamaNokoManager"), nullptr);
  delete enemy;
  delete manager;
}

}  // namespace
