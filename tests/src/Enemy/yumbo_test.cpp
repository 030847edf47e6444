// The seed-spitting flower over the synthetic small-enemy stage with a recording player: the shot
// rhythm by seed life (also with the whole pool in flight), a seed's life and its one contact
// message, the shot's tilt above the aim, water while watching or busy, stomps only when stunned,
// the seeds' model joining the manager's list once, the trace of its nerves and the factory rows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/Yumbo.h"
#include "Strategic/HitCheckGrid.h"
#include "StandIn/StandInRegistry.h"
#include "Strategic/ModelKeeper.h"
#include "System/NameRefGen.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/bombs_stage.h"
#include "tests/src/Enemy/trace_order.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"

namespace {

using family_test::nerveOf;
using family_test::ranLast;

using YumboPool = family_test::FamilyPool<YumboManager, YumboParams, Yumbo>;

// Twelve animations as the flower's table numbers them; the opening one 40 frames long.
const std::vector<std::int16_t> kYumboAnims = {10, 20, 30, 20, 40, 10, 10, 10, 10, 10, 20, 30};

// The stage with a recording player (500 ahead of the flower, +z: in sight and in reach) and the
// flower's files: its two models, the seeds' model (which the manager's list lacks; stored in
// lower case, as the archive's look-up folds names) and the animations; the game's random numbers
// seeded.
struct YumboStage {
  explicit YumboStage(const Vec& playerAt = {0.0f, 0.0f, 500.0f})
      : folder("yumbotest", "yumbo.bmd", kYumboAnims, {"flower.bmd", "samboseed.bmd"}),
        pool(folder.character(), "/enemy/yumbotest.prm") {
    gPlayerCurrent = gPlayer = &player;
    player.mPosition = playerAt;
    player.mGroundPoly = getNoGroundTriangle();
    refreshPlayerGlobals();
    port::game_srand(1234);
    pool.manager.overwriteHitParams();
  }
  ~YumboStage() {
    gPlayerCurrent = gPlayer = nullptr;
    refreshPlayerGlobals();
  }
  YumboStage(const YumboStage&) = delete;
  YumboStage& operator=(const YumboStage&) = delete;
  bool ok() const { return s.loaded && folder.ok(); }
  // A flower in play at the origin, its pool of seeds made.
  Yumbo& flower() { return pool.make({0.0f, 0.0f, 0.0f}); }

  minor_test::MinorStage s;
  family_test::CharacterFolder folder;
  RecordingPlayer player;
  YumboPool pool;
};

// Frames (from 0) at which a shoot nerve ran its first step, over `n` frames.
std::vector<int> yumboShootStarts(Yumbo& y, int n) {
  std::vector<int> out;
  for (int f = 0; f < n; ++f) {
    bombs_test::frame(y);
    if (nerveOf(y) == YumboNerveShoot::get() && y.getSpine()->getStep() == 1) out.push_back(f);
  }
  return out;
}

// The player in the seed's hit list for its next movement pass.
void yumboTouch(YumboSeed& seed, HitActor* player) {
  seed.mHitList[0] = player;
  seed.mHitCount = 1;
}

// Frames until the flower shoots for the first time (its opening played).
int yumboUntilShooting(Yumbo& y) {
  return bombs_test::framesUntil(y, 400, [&] { return ranLast(y) == YumboNerveShoot::get(); });
}

TEST(Yumbo, ShotsFollowTheSeedLifeRhythm) {
  struct Case {
    std::int32_t seedLife;
    int interval;
  };
  // A sixteenth of the life (integer) plus two: the nerve's first step shoots, the one past the
  // pause ends it, and the next update shoots again.
  const Case cases[] = {{80, 7}, {32, 4}, {16, 3}, {15, 2}};
  for (const Case& k : cases) {
    YumboStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    st.pool.params().mSeedLife.set(k.seedLife);
    Yumbo& y = st.flower();
    ASSERT_GE(yumboUntilShooting(y), 0) << "life " << k.seedLife;
    const int before = y.seedsInFlight();
    const std::vector<int> starts = yumboShootStarts(y, 6 * k.interval);
    ASSERT_GE(starts.size(), 5u) << "life " << k.seedLife;
    for (std::size_t i = 1; i < starts.size(); ++i)
      EXPECT_EQ(starts[i] - starts[i - 1], k.interval) << "life " << k.seedLife << " shot " << i;
    if (k.seedLife >= 6 * k.interval) {
      EXPECT_EQ(y.seedsInFlight(), before + static_cast<int>(starts.size())) << "one seed a shot, life " << k.seedLife;
    }
  }
}

TEST(Yumbo, WithAllSixteenSeedsOutTheRhythmHoldsAndAFreedSeedGoesOnTheNextBeat) {
  YumboStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Yumbo& y = st.flower();
  ASSERT_GE(yumboUntilShooting(y), 0);
  for (YumboSeed* seed : y.mSeeds) {
    ASSERT_NE(seed, nullptr);
    seed->mState &= ~YumboSeed::kStateInactive;
    seed->mLife = 100000;
  }
  EXPECT_FALSE(y.shootSeed()) << "no seed free";
  const std::vector<int> starts = yumboShootStarts(y, 50);
  ASSERT_GE(starts.size(), 6u);
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 7) << "beat " << i;
  EXPECT_EQ(y.seedsInFlight(), 16);
  // Seed 5 lands; the next beat takes it, and only it.
  y.mSeeds[5]->deactivate("test");
  int f = 0;
  while (!(nerveOf(y) == YumboNerveShoot::get() && y.getSpine()->getStep() == 1) && f < 8) {
    bombs_test::frame(y);
    ++f;
  }
  ASSERT_LE(f, 7) << "the next beat comes within seven updates";
  EXPECT_TRUE(y.mSeeds[5]->isActive());
  EXPECT_EQ(y.mSeeds[5]->mLife, 79) << "launched this update, its first movement pass run";
}

TEST(Yumbo, ASeedLivesEightyUpdatesOrEndsOnItsOneContactMessage) {
  struct Case {
    int touchAt;  // the update on which the player is in its hit list (0: never)
    int endsAt;
    int messages;
  };
  const Case cases[] = {{0, 80, 0}, {1, 1, 1}, {40, 40, 1}, {80, 80, 1}};
  for (const Case& k : cases) {
    YumboStage st({3000.0f, 0.0f, 0.0f});
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    Yumbo& y = st.flower();
    ASSERT_TRUE(y.shootSeed());
    YumboSeed* seed = y.mSeeds[0];
    ASSERT_TRUE(seed->isActive());
    EXPECT_EQ(seed->mHitFlags & HitActor::kHitNoCheck, 0u) << "in the hit check while it flies";
    TGfxContext context;
    int endedAt = -1;
    for (int u = 1; u <= 120 && endedAt < 0; ++u) {
      if (u == k.touchAt) yumboTouch(*seed, &st.player);
      seed->performByOwner(0x1, context);
      seed->mHitCount = 0;
      if (!seed->isActive()) endedAt = u;
    }
    EXPECT_EQ(endedAt, k.endsAt) << "touch at " << k.touchAt;
    int contacts = 0;
    for (std::size_t i = 0; i < st.player.mMessages.size(); ++i)
      contacts += st.player.mMessages[i] == 14 && st.player.mSenders[i] == seed ? 1 : 0;
    EXPECT_EQ(contacts, k.messages) << "touch at " << k.touchAt;
    EXPECT_NE(seed->mHitFlags & HitActor::kHitNoCheck, 0u) << "out of the hit check once down";
    // Down, it neither moves nor sends anything more.
    const Vec at = seed->mPosition;
    yumboTouch(*seed, &st.player);
    seed->performByOwner(0x1, context);
    EXPECT_EQ(seed->mPosition.y, at.y);
    EXPECT_EQ(static_cast<int>(st.player.mMessages.size()), k.messages);
  }
}

TEST(Yumbo, ASeedHurtsTheRealPlayerItTouches) {
  YumboStage st({3000.0f, 0.0f, 0.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Yumbo& y = st.flower();
  TRuvio& hero = st.s.stage.player({3000.0f, 0.0f, 0.0f});
  hero.mStatus = TRuvio::kStatusWait;  // standing, free to be hurt
  const std::int32_t health = hero.mHealth;
  ASSERT_TRUE(y.shootSeed());
  YumboSeed* seed = y.mSeeds[0];
  TGfxContext context;
  yumboTouch(*seed, &hero);
  seed->performByOwner(0x1, context);
  EXPECT_EQ(hero.mHealth, health - 1) << "one point of the common enemies' damage";
  EXPECT_FALSE(seed->isActive());
}

// The stage's hit check: a seed in flight finds the player whose cylinder it reaches, one that is
// down is out of the check.
TEST(Yumbo, TheHitCheckBringsTheSeedAndThePlayerTogetherWhileItFlies) {
  struct Case {
    float playerX;  // the seed stays at the flower (x 0); its attack radius is 30, his damage radius 40
    bool meets;
  };
  const Case cases[] = {{0.0f, true}, {69.0f, true}, {71.0f, false}};
  for (const Case& k : cases) {
    YumboStage st({k.playerX, 0.0f, 0.0f});
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    Yumbo& y = st.flower();
    ASSERT_TRUE(y.shootSeed());
    YumboSeed* seed = y.mSeeds[0];
    THitCheckGrid grid;
    grid.clear();
    grid.enter(&st.player, false);
    grid.enter(seed, true);
    EXPECT_EQ(seed->mHitCount == 1 && seed->mHitList[0] == &st.player, k.meets) << "player at " << k.playerX;
    TGfxContext context;
    seed->performByOwner(0x1, context);
    EXPECT_EQ(st.player.mMessages.size(), k.meets ? 1u : 0u) << "player at " << k.playerX;
    seed->deactivate("test");
    grid.clear();
    grid.enter(&st.player, false);
    grid.enter(seed, true);
    EXPECT_EQ(seed->mHitCount, 0) << "down, out of the check";
  }
}

TEST(Yumbo, ShotsLeaveInRandomDirectionsTiltedThirtySixDegreesAboveTheAim) {
  YumboStage st({0.0f, 0.0f, 500.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Yumbo& y = st.flower();
  const float pi = 3.1415927f;
  std::vector<float> headings;
  for (int shot = 0; shot < 6; ++shot) {
    ASSERT_TRUE(y.shootSeed());
    const Vec v = y.mSeeds[shot]->mVelocity;
    const float horizontal = std::sqrt(v.x * v.x + v.z * v.z);
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 55.0f, 0.01f) << "shot " << shot;
    // The aim is 100 to 300 above the player 500 away; the shot climbs 36 degrees more.
    const float climb = std::atan2(v.y, horizontal) * 180.0f / pi;
    EXPECT_GE(climb, 36.0f + std::atan2(100.0f, 500.0f) * 180.0f / pi - 0.01f) << "shot " << shot;
    EXPECT_LE(climb, 36.0f + std::atan2(300.0f, 500.0f) * 180.0f / pi + 0.01f) << "shot " << shot;
    headings.push_back(std::atan2(v.x, v.z));
  }
  int distinct = 0;
  for (std::size_t i = 1; i < headings.size(); ++i) distinct += std::fabs(headings[i] - headings[0]) > 0.01f ? 1 : 0;
  EXPECT_EQ(distinct, 5) << "every shot has a direction of its own";
}

TEST(Yumbo, WaterStunsItOnlyWhileItWatchesOrClosesForSixHundredFrames) {
  struct Case {
    const TNerveBase* nerve;
    bool stuns;
  };
  const Case cases[] = {{YumboNerveWatch::get(), true},
                        {YumboNerveClose::get(), true},
                        {YumboNerveOpen::get(), false},
                        {YumboNerveShoot::get(), false}};
  for (const Case& k : cases) {
    YumboStage st({0.0f, 0.0f, 5000.0f});
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    Yumbo& y = st.flower();
    bombs_test::startNerve(y, k.nerve);
    bombs_test::frame(y);
    ASSERT_TRUE(y.receiveMessage(minor_test::MinorStage::drop(), 15));
    EXPECT_EQ(y.isStunned(), k.stuns);
    if (!k.stuns) {
      EXPECT_EQ(ranLast(y), k.nerve);
      continue;
    }
    // Stunned for steps 0 to 601 (602 updates: step 601 is the first past the recovery time and
    // ends the nerve); watching runs on the 603rd.
    const int recovered = bombs_test::framesUntil(y, 700, [&] { return ranLast(y) == YumboNerveWatch::get(); });
    EXPECT_EQ(recovered, 603);
  }
}

TEST(Yumbo, StompsDefeatItOnlyWhileStunned) {
  for (std::uint32_t message : {0u, 1u}) {
    for (bool stunned : {false, true}) {
      YumboStage st({0.0f, 0.0f, 5000.0f});
      ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
      Yumbo& y = st.flower();
      bombs_test::frame(y);
      if (stunned) y.hitByWater(nullptr);
      const TNerveBase* before = nerveOf(y);
      EXPECT_EQ(y.isCarriedLoad(nullptr), stunned) << "carried while stunned";
      EXPECT_EQ(y.receiveMessage(&st.player, message), stunned) << "message " << message;
      EXPECT_EQ(nerveOf(y), stunned ? TMinorEnemyNerveDie::get() : before) << "message " << message;
      EXPECT_EQ(y.isCarriedLoad(nullptr), false);
    }
  }
}

TEST(Yumbo, TheSeedsModelJoinsTheManagersListOnFirstUseOnly) {
  YumboStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  TModelDataList* list = st.pool.manager.getModelDataList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->countEntries(), 2);
  EXPECT_LT(list->indexOf("samboSeed.bmd"), 0);
  Yumbo& first = st.flower();
  EXPECT_EQ(list->countEntries(), 3);
  EXPECT_EQ(list->indexOf("samboSeed.bmd"), 2);
  for (const YumboSeed* seed : first.mSeeds) {
    ASSERT_NE(seed, nullptr);
    EXPECT_NE(seed->mModel, nullptr);
    EXPECT_FALSE(seed->isActive());
  }
  Yumbo& second = st.flower();
  EXPECT_EQ(list->countEntries(), 3) << "added once";
  EXPECT_NE(second.mSeeds[15]->mModel, nullptr);
}

TEST(Yumbo, HitSizesAreTheFlowersWhateverTheFile) {
  YumboStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Yumbo& y = st.flower();
  bombs_test::frame(y);
  EXPECT_EQ(y.mAttackRadius, 97.0f);
  EXPECT_EQ(y.mAttackHeight, 225.0f);
  EXPECT_EQ(y.mDamageRadius, 90.0f);
  EXPECT_EQ(y.mDamageHeight, 225.0f);
  EXPECT_EQ(y.mActorKind, Yumbo::kActorKind);
  EXPECT_EQ(y.mHitPoints, 1);
}

TEST(Yumbo, TraceLogsItsNervesAndShotsInOrder) {
  YumboStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Yumbo& y = st.flower();
  ::setenv("KVR_PORT_TRACE", "enemy8", 1);
  ::testing::internal::CaptureStdout();
  ASSERT_GE(yumboUntilShooting(y), 0);
  bombs_test::frames(y, 8);
  st.player.mPosition = {0.0f, 0.0f, 4000.0f};
  refreshPlayerGlobals();
  bombs_test::frames(y, 40);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  // ユンボ in hex.
  const char* const order[] = {"[enemy8]", "nerve 83868393837b watch", "nerve 83868393837b open",
                               "nerve 83868393837b shoot", "shoot 83868393837b at", "nerve 83868393837b shoot",
                               "shoot 83868393837b at", "nerve 83868393837b close", "nerve 83868393837b watch"};
  enemy_trace::ExpectInOrder(out, order);
}

TEST(Yumbo, FactoryMakesTheRealClassesNoLongerStandIns) {
  for (const char* key : {"YumboManager", "Yumbo"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeLandedClass(key, "made"));
    ASSERT_NE(made, nullptr) << key;
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> y(makeEnemyObject("Yumbo"));
  ASSERT_NE(dynamic_cast<Yumbo*>(y.get()), nullptr);
  EXPECT_STREQ(y->mName, "\x83\x86\x83\x93\x83\x7B");
  std::unique_ptr<TNameRef> m(makeEnemyObject("YumboManager"));
  EXPECT_NE(dynamic_cast<YumboManager*>(m.get()), nullptr);
}

// A manager and a placed flower from the stage's scene records, through the game's factory: in
// play at once, its seeds made with the model the manager's list lacked.
TEST(Yumbo, APlacedFlowerFromTheSceneIsInPlayWithItsSeeds) {
  namespace fx = kvr::fixtures;
  fx::EnemyManagerBlockSpec manager;
  manager.type = "YumboManager";
  manager.name = "flower manager";
  manager.character = minor_test::kCharacter;
  manager.capacity = 4;
  fx::EnemyBlockSpec placed;
  placed.type = "Yumbo";
  placed.name = "flower one";
  placed.position = {0.0f, 0.0f, -1500.0f};
  placed.manager = "flower manager";
  placed.carriedItem = fx::kCarriesNothing;
  const std::vector<std::uint8_t> model = fx::model::model_file(fx::model::material_row(1));
  minor_test::MinorStageScene scene;
  scene.blocks = {fx::enemy_manager_block(manager), fx::enemy_block(placed)};
  scene.files = {{"yumbo.bmd", model}, {"flower.bmd", model}, {"samboseed.bmd", model}};
  minor_test::MinorStage s(2, 2, minor_test::terrain(), {}, {}, scene);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  auto* y = s.stage.find<Yumbo>("flower one");
  auto* own = s.stage.find<YumboManager>("flower manager");
  ASSERT_NE(y, nullptr) << s.stage.mReport;
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(y->mManager, own);
  EXPECT_TRUE(family_test::alive(*y));
  EXPECT_NE(dynamic_cast<YumboParams*>(own->mParams), nullptr) << "the flower's block";
  EXPECT_EQ(own->getModelDataList()->indexOf("samboSeed.bmd"), 2);
  for (const YumboSeed* seed : y->mSeeds) {
    ASSERT_NE(seed, nullptr);
    EXPECT_NE(seed->mModel, nullptr);
  }
  bombs_test::frame(*y);
  EXPECT_EQ(ranLast(*y), YumboNerveWatch::get());
  EXPECT_EQ(y->mAttackRadius, 97.0f) << "the manager's sizes, whatever the file";
}

}  // namespace
