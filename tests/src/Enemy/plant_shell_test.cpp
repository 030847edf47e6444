// The biting plants and the electric shell walker over the synthetic small-enemy stage (floor,
// wall across x = -1000, pooled coins) with a player that records what it is sent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/ElecNokonoko.h"
#include "Enemy/Pakkun.h"
#include "Player/RuvioAccess.h"
#include "Player/WaterGun.h"
#include "System/NameRefGen.h"
#include "Strategic/ActorKinds.h"
#include "Zscene/ZSGViewObj.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/minor_enemy_stage.h"
#include "tests/src/Enemy/recording_player.h"
#include "Strategic/AnmModel.h"
#include "System/SmallObjects.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"
#include "Zstream/ZSPStream.h"

namespace {

using minor_test::MinorStage;
namespace fx = kvr::fixtures;

// The recording player stands in for the stage's for the scope's life, at `at`.
struct PlantPlayerScope {
  // Both player globals point at the member player until the destructor puts the former gPlayer
  // back. In these tests the scope is declared after the stage, so it is destroyed first and the
  // stage's own player is still there to return to.
  explicit PlantPlayerScope(const Vec& at) {
    player.mPosition = at;
    previous = gPlayer;
    gPlayerCurrent = gPlayer = &player;
    // The refresh comes last, once the position and both pointers are in place, so that what it
    // takes from the player is already the recording one's.
    refreshPlayerGlobals();
  }
  ~PlantPlayerScope() {
    gPlayerCurrent = gPlayer = previous;
    refreshPlayerGlobals();
  }
  // The globals hold the address of the member player, and the destructor writes them back. A copy
  // would restore them a second time and leave them pointing at the other object's player
  // meanwhile, so copying is deleted.
  PlantPlayerScope(const PlantPlayerScope&) = delete;
  PlantPlayerScope& operator=(const PlantPlayerScope&) = delete;
  RecordingPlayer player;
  TRuvio* previous = nullptr;
};

// A manager of the family with room for its test enemies, its blocks from no file (the defaults).
template <class Manager>
struct PlantFamily {
  PlantFamily() {
    ::testing::internal::CaptureStderr();
    // The plants' manager loads several parameter blocks through loadBlocks, the walker's a single
    // one through loadBlock. The requires test picks the call that exists at compile time; the
    // other branch is discarded for that Manager, so it need not compile.
    if constexpr (requires(Manager& m) { m.loadBlocks(); }) {
      manager.loadBlocks();
    } else {
      manager.loadBlock();
    }
    ::testing::internal::GetCapturedStderr();
    // The capacity and the array length have to agree: both are 4, and the braces set every slot
    // to null. No test here makes more than two enemies in one family.
    manager.mCapacity = 4;
    manager.mActors = new TLiveActor*[4]{};
  }
  ~PlantFamily() {
    // The enemies are destroyed while the manager they were initialised with still exists. The
    // count goes to zero after that, so the manager no longer counts array slots whose actors are
    // gone.
    made.clear();
    manager.mCount = 0;
  }
  PlantFamily(const PlantFamily&) = delete;
  PlantFamily& operator=(const PlantFamily&) = delete;
  template <class Enemy>
  Enemy& make(const Vec& at) {
    // Builds an enemy the way a placed one starts: position first, then init with the manager,
    // then reset. The vector owns it; the returned reference stays valid when the vector grows,
    // because only the unique_ptr moves, not the enemy. Parameters a test changes must be set
    // before this call if init or reset is to see them.
    auto enemy = std::make_unique<Enemy>();
    Enemy& e = *enemy;
    made.push_back(std::move(enemy));
    e.mPosition = at;
    ::testing::internal::CaptureStderr();
    e.init(&manager);
    e.reset();
    ::testing::internal::GetCapturedStderr();
    // Set after init and reset so that neither replaces it: the enemy counts as having no ground
    // triangle, with the ground height at its own feet. An enemy made at y = 0 thus has height 0
    // under it, which the drop heights in the tests are measured from.
    e.mGroundPoly = getNoGroundTriangle();
    e.mGroundHeight = at.y;
    return e;
  }
  Manager manager;
  std::vector<std::unique_ptr<TLiveActor>> made;
};

// A family's files in a folder of their own: a one-joint model and `count` joint animations in
// index order, each 30 frames long unless `lengths` says otherwise.
struct PlantFiles {
  // Packs the model and the numbered animations into an archive and mounts it. An instance has to
  // outlive the family using it, since the manager keeps a pointer to the character member; the
  // tests therefore declare it first.
  PlantFiles(const char* model, int count, std::vector<std::pair<int, std::int16_t>> lengths) {
    fx::ArchiveBuilder builder("planttest");
    builder.addFile(0, model, fx::model::model_file(fx::model::material_row(1)));
    for (int i = 0; i < count; ++i) {
      char name[32];
      // Two digits keep name order equal to index order: with 18 files, anm_02 sorts before
      // anm_10, whereas anm_10 would come before anm_2 without the padding.
      std::snprintf(name, sizeof name, "anm_%02d.bck", i);
      std::int16_t frames = 30;
      // An index listed in lengths gets that length, the last entry winning if it is listed twice;
      // the others keep 30 frames.
      for (const auto& [index, length] : lengths)
        if (index == i) frames = length;
      builder.addFile(0, name, fx::model::anim_joints({fx::model::JointTracks{}}, frames));
    }
    files = std::make_unique<Mounted>(builder);
    // The folder has to be the archive's root name with a slash in front, otherwise the character
    // would not lead to the mounted files.
    std::snprintf(character.mFolder, TSmplChara::kFolderSize, "%s", "/planttest");
  }
  std::unique_ptr<Mounted> files;
  TSmplChara character;
};

// ---- plants -------------------------------------------------------------------------------------

TEST(Pakkun, OnlyDropsHigherThan50AboveTheGroundCostFourWhileMoreThanFiveRemain) {
  // The last three rows sit on both sides of the five-point limit: 6 is more than five and pays 4,
  // leaving 2, while 5 and 1 pay nothing. Recoil depends on the height alone, so those two still
  // recoil.
  struct Case {
    const char* what;
    float dropY;
    std::uint8_t hpBefore;
    std::uint8_t hpAfter;
    bool recoils;
  } cases[] = {
      {"on the ground", 0.0f, 10, 10, false},
      {"exactly 50 above", 50.0f, 10, 10, false},
      {"just above 50", 50.5f, 10, 6, true},
      {"high, 6 left", 200.0f, 6, 2, true},
      {"high, 5 left", 200.0f, 5, 5, true},
      {"high, 1 left", 200.0f, 1, 1, true},
  };
  for (const Case& c : cases) {
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    PlantFamily<PakkunManager> f;
    Pakkun& e = f.make<Pakkun>({0.0f, 0.0f, 0.0f});
    e.mHitPoints = c.hpBefore;
    s.water->mPos[0] = {0.0f, c.dropY, 0.0f};
    // The message is accepted in every row, even for a drop too low to do anything; the return
    // value says that it was taken, not that it hurt.
    EXPECT_TRUE(e.receiveMessage(MinorStage::drop(), 15)) << c.what;
    EXPECT_EQ(e.mHitPoints, c.hpAfter) << c.what;
    EXPECT_EQ(e.getSpine()->getCurrentNerve() == PakkunNerveWaterHit::get(), c.recoils) << c.what;
    EXPECT_EQ(e.mFamilyFlag2, c.recoils ? 1 : 0) << c.what << ": hit high";
    EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << c.what << ": water never defeats it";
  }
}

TEST(Pakkun, EveryHighDropCountsEvenInTheSameFrames) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  PlantFamily<PakkunManager> f;
  Pakkun& e = f.make<Pakkun>({0.0f, 0.0f, 0.0f});
  // Starting from 14, the points go 14, 10, 6, 2. The third drop still finds 6, which is more than
  // five, so each of the three is charged although the plant is already recoiling from the first.
  e.mHitPoints = 14;
  s.water->mPos[0] = {0.0f, 120.0f, 0.0f};
  for (int i = 0; i < 3; ++i) e.receiveMessage(MinorStage::drop(), 15);
  EXPECT_EQ(e.mHitPoints, 2) << "14 - 3 x 4";
}

// The blend is 255 x hp / max cut to a whole number, and the swell is 1 + (255 - blend) x 2 / 255.
// With 5 of 10 points the blend is 127.5, cut to 127, and 128 are missing from 255. With 2 of 10
// it is 51, and the swell is 1 + 204 x 2 / 255 = 2.6.
TEST(StayPakkun, BlendAndSwellFollowTheHitPoints) {
  struct Case {
    std::uint8_t max;
    std::uint8_t hp;
    std::uint8_t alpha;
    float swell;
  } cases[] = {
      {10, 10, 255, 1.0f},
      {10, 5, 127, 1.0f + 128.0f * 2.0f / 255.0f},
      {10, 2, 51, 1.0f + 204.0f * 2.0f / 255.0f},
      // A block whose maximum is 0 counts as 1 (no division by zero).
      {0, 1, 255, 1.0f},
  };
  for (const Case& c : cases) {
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    PlantFamily<PakkunManager> f;
    // The maximum has to be in the block before the plant is made, because the reset inside make
    // copies it into the hit points.
    f.manager.mStayParams->mSLHitPointMax.set(c.max);
    StayPakkun& e = f.make<StayPakkun>({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(e.mKonstColour[3], 255) << "after reset";
    EXPECT_EQ(e.mHitPoints, c.max) << "reset to its own block's maximum, not the plain Pakkun's";
    e.mHitPoints = c.hp;
    e.updateBlend();
    EXPECT_EQ(e.mKonstColour[3], c.alpha) << "hp " << int(c.hp) << " of " << int(c.max);
    EXPECT_NEAR(e.mSwellScale, c.swell, 1e-5f) << "hp " << int(c.hp) << " of " << int(c.max);
  }
  EXPECT_NEAR(1.0f + 128.0f * 2.0f / 255.0f, 2.004f, 0.0005f);
}

TEST(StayPakkun, SwallowingCostsAPointAFrameAndBurstsBelowTwo) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  PlantFamily<PakkunManager> f;
  f.manager.mStayParams->mSLHitPointMax.set(10);
  StayPakkun& e = f.make<StayPakkun>({0.0f, 0.0f, 0.0f});
  e.mHitPoints = 4;
  // Choosing the swallow animation is what makes adjustMove take a point per call. No model is
  // loaded here, so the animation index alone decides it. From 4 the points go 3, 2, 1; at 2 the
  // plant is still submerged, and at 1 it bursts.
  e.changeBck(Pakkun::kAnmSwallow);
  e.adjustMove();
  EXPECT_EQ(e.mHitPoints, 3);
  e.adjustMove();
  EXPECT_EQ(e.getSpine()->getCurrentNerve(), PakkunNerveSubmerged::get()) << "not yet";
  e.adjustMove();
  EXPECT_EQ(e.mHitPoints, 1);
  EXPECT_EQ(e.getSpine()->getCurrentNerve(), TMinorEnemyNerveDie::get()) << "burst at 1";
}

TEST(StayPakkun, Message11VanishesOtherAttacksOnlySendItIntoHiding) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  PlantFamily<PakkunManager> f;
  StayPakkun& e = f.make<StayPakkun>({0.0f, 0.0f, 0.0f});
  // The plant is put into its waiting nerve first, so that the switch to the submerged one can be
  // seen as the effect of the attack and not as the state it was made in.
  e.getSpine()->setNerve(PakkunNerveWait::get());
  // The refusal has a side effect: isAttackable itself sends the plant into hiding and sets the
  // hide flag. Message 11 returns true and has already marked the plant dead by the time the call
  // returns.
  EXPECT_FALSE(e.isAttackable(1));
  EXPECT_EQ(e.getSpine()->getCurrentNerve(), PakkunNerveSubmerged::get());
  EXPECT_EQ(e.mDamageHide, 1);
  EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
  EXPECT_TRUE(e.isAttackable(11));
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
}

// The main seed is reached twice a frame, by its group and by its plant. Its own perform must
// therefore leave it where it is, or it would travel 10 instead of 5. The extra seeds are not
// driven by the plant, so for them the group's pass is the one that moves.
TEST(PakkunSeed, TheMainSeedMovesOnceAFrameThoughItsGroupPerformsItToo) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  PlantFamily<PakkunManager> f;
  Pakkun& e = f.make<Pakkun>({0.0f, 500.0f, 0.0f});
  ASSERT_NE(e.mSeed, nullptr);
  // Waiting while its seed flies.
  e.getSpine()->clearStack();
  e.getSpine()->setNerve(PakkunNerveWait::get());
  PakkunSeed& seed = *e.mSeed;
  seed.mState = PakkunSeed::kStraight;
  seed.mPosition = {0.0f, 500.0f, 0.0f};
  seed.mVelocity = {5.0f, 0.0f, 0.0f};
  TGfxContext context;
  // The group's pass, then the Pakkun's: one step of 5.
  seed.perform(0x1, context);
  EXPECT_EQ(seed.mPosition.x, 0.0f) << "the group does not move the main seed";
  e.perform(0x1, context);
  EXPECT_FLOAT_EQ(seed.mPosition.x, 5.0f);
  // An extra seed of a stay Pakkun is its group's to move.
  StayPakkun& stay = f.make<StayPakkun>({0.0f, 500.0f, 0.0f});
  PakkunSeed& extra = *stay.mExtraSeeds[0];
  extra.mState = PakkunSeed::kStraight;
  extra.mPosition = {0.0f, 500.0f, 0.0f};
  extra.mVelocity = {5.0f, 0.0f, 0.0f};
  extra.perform(0x1, context);
  EXPECT_FLOAT_EQ(extra.mPosition.x, 5.0f);
}

TEST(PakkunSeed, AWallBounceMakesTheNextAimedShotAnArc) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  PlantPlayerScope p({0.0f, 0.0f, 300.0f});
  PlantFamily<PakkunManager> f;
  Pakkun& e = f.make<Pakkun>({0.0f, 0.0f, 0.0f});
  e.mRotation.y = 0.0f;
  TCollisionTriangle wall;
  // Only the normal is filled in, because the wall reaction is called directly and no collision
  // search looks at the triangle. With v = (5, 0, 0) and this normal, n . v is -5.
  wall.mNormal = {-1.0f, 0.0f, 0.0f};
  e.mSeed->mState = PakkunSeed::kStraight;
  e.mSeed->mVelocity = {5.0f, 0.0f, 0.0f};
  e.mSeed->onWallHit(&wall);
  EXPECT_FLOAT_EQ(e.mSeed->mVelocity.x, -2.5f) << "5 - 1.5 x 5";
  EXPECT_FLOAT_EQ(e.mSeed->mVelocity.y, -5.0f) << "a straight shot drops";
  // The bounce is remembered on the plant, not on the seed. The plant's next choice of shot reads
  // it, picks the arc and clears it, so one bounce changes one shot.
  EXPECT_EQ(e.mBounced, 1);
  // An idle seed and an emptied nerve stack let a single executeState in the waiting nerve choose
  // the next shot. The player stands 300 in front, so the arc comes from the remembered bounce.
  e.mSeed->mState = TThrownObjBase::kIdle;
  e.getSpine()->clearStack();
  e.getSpine()->setNerve(PakkunNerveWait::get());
  e.executeState();
  EXPECT_EQ(e.mSeedMode, 1) << "arc";
  EXPECT_EQ(e.mBounced, 0);
}

TEST(PakkunFactory, TheKeysMakeThePlantsAndTheWalkerUnderTheirDefaultNames) {
  struct Case {
    const char* key;
    const char* name;
    bool (*is)(TNameRef*);
  } cases[] = {
      {"PakkunManager", PakkunManager::kDefaultName, [](TNameRef* o) { return dynamic_cast<PakkunManager*>(o) != nullptr; }},
      {"Pakkun", Pakkun::kDefaultName,
       [](TNameRef* o) { return dynamic_cast<Pakkun*>(o) != nullptr && dynamic_cast<StayPakkun*>(o) == nullptr; }},
      {"StayPakkun", StayPakkun::kDefaultName, [](TNameRef* o) { return dynamic_cast<StayPakkun*>(o) != nullptr; }},
      {"ElecNokonokoManager", ElecNokonokoManager::kDefaultName,
       [](TNameRef* o) { return dynamic_cast<ElecNokonokoManager*>(o) != nullptr; }},
      {"ElecNokonoko", ElecNokonoko::kDefaultName, [](TNameRef* o) { return dynamic_cast<ElecNokonoko*>(o) != nullptr; }},
  };
  for (const Case& c : cases) {
    TNameRef* made = makeEnemyObject(c.key);
    // If the factory returns null, the cast also gives null and the check fails cleanly; the name
    // comparison below falls back to an empty string, and deleting a null pointer does nothing.
    EXPECT_TRUE(c.is(made)) << c.key;
    EXPECT_STREQ(made != nullptr ? made->mName : "", c.name) << c.key;
    delete made;
  }
}

TEST(Pakkun, TheDormantSeedDropsWhenThePlayerComesNearAndThePlantGrowsWhereItRests) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  PlantPlayerScope p({0.0f, 0.0f, 1000.0f});
  PlantFamily<PakkunManager> f;
  Pakkun& e = f.make<Pakkun>({200.0f, 400.0f, 0.0f});
  ASSERT_EQ(e.getSpine()->getCurrentNerve(), PakkunNerveSeed::get());
  TGfxContext context;
  // The movement and calculation passes (the Pakkun moves its main seed).
  auto frame = [&] { e.perform(0x3, context); };
  // Twenty frames with the player about 1095 away show that the seed stays held for as long as
  // nobody is near.
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(e.mSeed->mState, TThrownObjBase::kHeld) << "the player is far";
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
  // The player is now 250 from the seed, level with it, which is close enough to let it drop.
  p.player.mPosition = {200.0f, 400.0f, 250.0f};
  bool dropped = false;
  // The loop ends when the plant leaves its seed nerve; 2000 frames is the limit for a seed that
  // does not settle. The dropped state is passed through on the way, so it is latched in a flag
  // instead of being read at the end.
  for (int i = 0; i < 2000 && e.getSpine()->getCurrentNerve() == PakkunNerveSeed::get(); ++i) {
    frame();
    dropped = dropped || e.mSeed->mState == PakkunSeed::kDropped;
  }
  EXPECT_TRUE(dropped);
  frame();
  const TNerveBase* now = e.getSpine()->getLatestNerve();
  EXPECT_TRUE(now == PakkunNerveAppear::get() || now == PakkunNerveWait::get()) << "grown";
  EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "visible through its settled seed";
  EXPECT_NEAR(e.mPosition.y, 1.0f, 1.5f) << "on the floor under the seed";
  EXPECT_FLOAT_EQ(e.mPosition.x, e.mSeed->mPosition.x);
}

TEST(Pakkun, AJourneyNearItsTargetLandsOnTheCircleInOneSectorOfDirections) {
  for (std::uint32_t seed : {1u, 2u, 99u, 4242u, 777777u, 31337u}) {
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    // Behind the plant (it faces +z): out of sight, within the journey's limit.
    PlantPlayerScope p({0.0f, 0.0f, -600.0f});
    PlantFamily<PakkunManager> f;
    // With no waiting time, the first executeState already decides on the journey. The value has
    // to be in place before the plant is made and run.
    static_cast<PakkunParams*>(f.manager.mParams)->mSLWaitTime.set(0);
    Pakkun& e = f.make<Pakkun>({0.0f, 0.0f, 0.0f});
    e.mRotation.y = 0.0f;
    e.mSeed->mState = TThrownObjBase::kIdle;
    e.getSpine()->clearStack();
    e.getSpine()->setNerve(PakkunNerveWait::get());
    // The generator is seeded directly before the decision, so that each seed gives its own
    // repeatable landing point and no earlier draw can shift it.
    port::game_srand(seed);
    e.executeState();
    // The offset is taken from the player at z = -600, hence the + 600. Its length is the radius
    // of the landing circle, 400, and its direction is checked next.
    const Vec d = {e.mWalkTargetPoint.x - 0.0f, 0.0f, e.mWalkTargetPoint.z + 600.0f};
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.z * d.z), 400.0f, 0.05f) << "seed " << seed;
    float a = std::atan2(d.z, d.x) * 180.0f / 3.14159265f;
    // atan2 gives -180 to 180 degrees, so a direction of 190 arrives as -170 and is turned back
    // into 190. The small margin keeps a rounding error just under zero from becoming almost 360.
    if (a < -0.01f) a += 360.0f;
    EXPECT_GE(a, -0.01f) << "seed " << seed;
    // The upper end of the sector is 36000 of the 65536 steps in a full turn, about 197.75
    // degrees, plus the rounding margin.
    EXPECT_LE(a, 36000.0f * 360.0f / 65536.0f + 0.01f) << "seed " << seed;
    EXPECT_EQ(e.mSeedMode, 1) << "an arc";
    // The test stops here if fewer than two nerves are stacked, because the lookups below would
    // then index before the start of the array. The stack runs from its top: the last entry is
    // taken first.
    ASSERT_GE(e.getSpine()->getStackCount(), 2);
    EXPECT_EQ(e.getSpine()->mStack.mEntries[e.getSpine()->getStackCount() - 1], PakkunNerveShoot::get()) << "shoot first";
    EXPECT_EQ(e.getSpine()->mStack.mEntries[e.getSpine()->getStackCount() - 2], PakkunNerveDive::get()) << "then dive";
  }
}

TEST(StayPakkun, ABurstGivesThreeCoinsWithAFullTankAndNoCoinsWithAnAlmostEmptyOne) {
  struct Case {
    const char* what;
    bool fullTank;
    std::size_t coins;
  } cases[] = {{"full tank", true, 3}, {"tank under a quarter", false, 0}};
  for (const Case& c : cases) {
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    PlantPlayerScope p({0.0f, 0.0f, 500.0f});
    TWaterGun* gun = getPlayerWaterGun();
    ASSERT_NE(gun, nullptr);
    gun->mWater = c.fullTank ? gun->tankSize() : 0;
    PlantFamily<PakkunManager> f;
    StayPakkun& e = f.make<StayPakkun>({0.0f, 0.0f, 0.0f});
    // The stage already holds pooled coins, so the reward is the difference between the living
    // coins before and after.
    const std::size_t before = s.living(ItemManager::kCoinKind).size();
    e.dropRewards();
    EXPECT_EQ(s.living(ItemManager::kCoinKind).size() - before, c.coins) << c.what;
    // The spout point lies 100 above the plant's root, and it is set whether or not coins are
    // given.
    EXPECT_FLOAT_EQ(e.mSpoutPos.y, 100.0f) << c.what;
  }
}

// The plants' and the walker's scene records through the enemy factory: a whole record places the
// enemy in play (the stay kind hidden in its goop), a record cut anywhere inside its item id is
// refused and leaves the enemy dead; neither needs a manager of its kind in the scene.
TEST(PlantShellRecord, WholeRecordsPlayCutOnesAreRefused) {
  // The item id ends the record, so a cut of 1 leaves it one byte short and a cut of 4 reaches
  // further into it. Each cut must be refused, for both plants and for the walker.
  struct Case {
    const char* key;
    std::size_t cut;
    bool refused;
  } cases[] = {
      {"Pakkun", 0, false},      {"Pakkun", 1, true},      {"Pakkun", 4, true},
      {"StayPakkun", 0, false},  {"StayPakkun", 3, true},  {"ElecNokonoko", 0, false},
      {"ElecNokonoko", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " cut " + std::to_string(c.cut));
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    fx::EnemyBlockSpec record;
    record.type = c.key;
    record.name = "placed plant";
    record.position = {10.0f, 0.0f, 20.0f};
    record.manager = "nobody";
    record.rail = "none";
    record.carriedItem = 101;
    std::vector<std::uint8_t> block = fx::enemy_block(record).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    // The block header is read as the scene loader would need it: the type name it returns is
    // released at once, as the test already knows the key, and sub is left standing on the block's
    // contents.
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
    // The stream is narrowed to what follows the header, less the bytes cut from its end. The
    // record thus runs out while it is being read, and does not run on into other data.
    sub.setMemory(sub.mBuffer + sub.mPosition, sub.mLength - sub.mPosition - static_cast<std::int32_t>(c.cut));
    std::unique_ptr<TNameRef> made(makeEnemyObject(c.key));
    auto* e = dynamic_cast<TMinorEnemy*>(made.get());
    ASSERT_NE(e, nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    e->load(sub);
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(e->mRecordRefused, c.refused);
    EXPECT_EQ(MinorStage::alive(*e), !c.refused);
    if (c.refused) continue;
    EXPECT_FLOAT_EQ(e->mPosition.x, 10.0f);
    if (auto* stay = dynamic_cast<StayPakkun*>(e)) {
      EXPECT_EQ(stay->mIsStay, 1);
      EXPECT_NE(stay->mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "hidden in its goop";
    }
    // A few frames without a manager of its kind change nothing for the worse.
    for (int i = 0; i < 5; ++i) e->control();
  }
}

TEST(Pakkun, WithItsAnimationsTheSeedIsTakenAtFrame60AndSpatAtFrame70) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  // The shoot animation is 90 frames long so that frames 60 and 70 lie inside it; at the usual 30
  // it would be over before the seed is taken.
  PlantFiles files("pakun.bmd", 10, {{Pakkun::kAnmShoot, 90}});
  ASSERT_TRUE(files.files->ok());
  // In front of the plant (it faces +z), near and seen.
  PlantPlayerScope p({0.0f, 0.0f, 400.0f});
  PlantFamily<PakkunManager> f;
  f.manager.mCharacter = &files.character;
  Pakkun& e = f.make<Pakkun>({0.0f, 0.0f, 0.0f});
  ASSERT_NE(e.mAnmModel, nullptr);
  e.mRotation.y = 0.0f;
  e.mSeed->mState = TThrownObjBase::kIdle;
  e.getSpine()->clearStack();
  e.getSpine()->setNerve(PakkunNerveWait::get());
  TGfxContext context;
  float heldAt = -1.0f, spatAt = -1.0f;
  for (int i = 0; i < 400 && spatAt < 0.0f; ++i) {
    // Frame, animation and seed state are read before the step and compared after it. A change is
    // thus put down to the frame the step started from, which is why each window begins one frame
    // early: 59 to 60 and 69 to 70.
    const float frame = e.getAnmFrameValue(kAnmBck);
    const std::int32_t anm = e.mCurBckIndex;
    const std::int32_t state = e.mSeed->mState;
    e.perform(0x3, context);
    if (anm != Pakkun::kAnmShoot) continue;
    if (state == TThrownObjBase::kIdle && e.mSeed->mState == TThrownObjBase::kHeld) heldAt = frame;
    if (state == TThrownObjBase::kHeld && e.mSeed->mState == PakkunSeed::kStraight) spatAt = frame;
  }
  EXPECT_GE(heldAt, 59.0f);
  EXPECT_LE(heldAt, 60.0f);
  EXPECT_GE(spatAt, 69.0f);
  EXPECT_LE(spatAt, 70.0f);
  EXPECT_EQ(e.mSeedMode, 0) << "straight at the player";
  EXPECT_GT(e.mSeed->mVelocity.z, 0.0f) << "toward him";
}

// Two things decide the plant's fate: the ground must be water the seed is lost in, and the plant
// must be travelling, which for the plain kind means hidden. A stay plant is hidden in its goop as
// well, so for it being hidden does not mean travelling, and it survives.
TEST(PakkunSeed, ASeedLostInWaterTakesItsTravellingPlantWithItAndNoRewards) {
  struct Case {
    const char* what;
    bool stay;
    bool hidden;
    std::uint16_t ground;
    bool seedGone;
    bool plantDies;
  } cases[] = {
      {"travelling, into water", false, true, 260, true, true},
      {"travelling, into deep water", false, true, 16644, true, true},
      {"rooted, into water", false, false, 261, true, false},
      {"stay kind hidden, into water", true, true, 260, true, false},
      {"travelling, onto the floor", false, true, 0, false, false},
      // Kind 256 is a water surface the seed bounces and settles on, not one it is lost in.
      {"travelling, onto shallow water", false, true, 256, false, false},
  };
  for (const Case& c : cases) {
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    PlantFamily<PakkunManager> f;
    Pakkun& e = c.stay ? static_cast<Pakkun&>(f.make<StayPakkun>({0.0f, 0.0f, 0.0f})) : f.make<Pakkun>({0.0f, 0.0f, 0.0f});
    if (c.hidden) {
      e.mLiveFlag |= TLiveActor::LIVE_HIDDEN;
    } else {
      e.mLiveFlag &= ~TLiveActor::LIVE_HIDDEN;
    }
    TCollisionTriangle ground = minor_test::groundOfKind(c.ground);
    PakkunSeed& seed = *e.mSeed;
    // State, dead flag and ground are set by hand to put the seed in mid-flight over the chosen
    // ground, and then the one check is called without any movement.
    seed.mState = PakkunSeed::kArc;
    seed.mLiveFlag &= ~TLiveActor::LIVE_DEAD;
    seed.mGroundPoly = &ground;
    seed.checkFallOut();
    EXPECT_EQ(seed.mState == TThrownObjBase::kIdle, c.seedGone) << c.what;
    EXPECT_EQ(e.getSpine()->getCurrentNerve() == TMinorEnemyNerveDie::get(), c.plantDies) << c.what;
    EXPECT_EQ((e.mLiveFlag & TGenericEnemy::regionalLiveFlag(0x40000)) != 0, c.plantDies) << c.what << ": no rewards";
    // The triangle is a local of this round and is gone before the family that owns the seed is,
    // so the seed must not keep pointing at it.
    seed.mGroundPoly = getNoGroundTriangle();
  }
}

// ---- shell walker -------------------------------------------------------------------------------

TEST(NokonokoShell, AWaterDropAdvancesTheGameRandomByExactly15Draws) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  PlantFamily<ElecNokonokoManager> f;
  ElecNokonoko& w = f.make<ElecNokonoko>({0.0f, 0.0f, 0.0f});
  NokonokoShell& shell = *w.mShell;
  HitActor* drop = MinorStage::drop();
  ASSERT_EQ(drop->mActorKind, kActorKindWaterDrop);
  HitActor* list[1] = {drop};
  shell.mHitList = list;
  shell.mHitCount = 1;
  for (std::uint32_t seed : {1u, 77u, 123456u}) {
    // The expected state comes from drawing 15 numbers by hand. The generator is then seeded again
    // with the same value and the touch is run, so one draw more or less leaves a different state.
    port::game_srand(seed);
    for (int i = 0; i < 15; ++i) port::game_rand();
    const std::uint32_t expected = port::game_rand_state();
    port::game_srand(seed);
    const Vec before = shell.mVelocity;
    shell.checkTouch();
    EXPECT_EQ(port::game_rand_state(), expected) << "seed " << seed;
    EXPECT_EQ(shell.mVelocity.x, before.x) << "no bounce off a drop";
    EXPECT_EQ(shell.mLastBounced, nullptr);
  }
  // The list is a local array that goes before the shell does, so the shell has to let go of it
  // here.
  shell.mHitList = nullptr;
  shell.mHitCount = 0;
}

// With the shell in hand the stomp is turned against the player, who is sent message 9, and the
// walker reports it as not handled. With the shell out it is handled, the walker dies and the
// player is sent nothing.
TEST(ElecNokonoko, AStompShocksThePlayerWhileTheShellIsInHandAndDefeatsItOtherwise) {
  struct Case {
    const char* what;
    std::int32_t shellOut;
    bool handled;
    bool dies;
  } cases[] = {
      {"shell in hand", 0, false, false},
      {"shell out", 1, true, true},
  };
  for (const Case& c : cases) {
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    PlantPlayerScope p({0.0f, 100.0f, 0.0f});
    PlantFamily<ElecNokonokoManager> f;
    ElecNokonoko& w = f.make<ElecNokonoko>({0.0f, 0.0f, 0.0f});
    w.mShellOut = c.shellOut;
    const std::uint8_t hp = w.mHitPoints;
    EXPECT_EQ(w.receiveMessage(&p.player, 0), c.handled) << c.what;
    EXPECT_EQ(p.player.mMessages, c.dies ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{9}) << c.what;
    EXPECT_EQ(w.getSpine()->getCurrentNerve() == TMinorEnemyNerveDie::get(), c.dies) << c.what;
    if (!c.dies) {
      EXPECT_EQ(w.mHitPoints, hp) << c.what << ": unharmed";
    }
    // Touching it: a shock with the shell in hand, plain contact damage with it out.
    p.player.clearMessages();
    w.attackRuvio();
    EXPECT_EQ(p.player.mMessages, std::vector<std::uint32_t>{c.shellOut == 1 ? 14u : 9u}) << c.what;
  }
}

// Frames of the walker and its shell (the shell only while it is in play).
void shellWalkerFrames(ElecNokonoko& w, int n, const std::function<void(int)>& each = nullptr) {
  for (int i = 0; i < n; ++i) {
    // The walker runs before its shell, so a shell it throws in this frame already moves in the
    // same frame. The callback sees both after their step.
    w.control();
    if (w.mShell->mState != TThrownObjBase::kIdle) w.mShell->control();
    if (each) each(i);
  }
}

TEST(ElecNokonoko, TheShellSlidesBouncesOffTheWallReturnsAndIsCaught) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  // The player stands beyond the wall, so the throw goes straight at it. From x = -850 the wall is
  // 150 away, well inside the flight distance of 400, so the shell hits it before it would turn
  // round by itself.
  PlantPlayerScope p({-1300.0f, 0.0f, 0.0f});
  PlantFamily<ElecNokonokoManager> f;
  auto* params = static_cast<ElecNokonokoParams*>(f.manager.mParams);
  params->mSLCarapaceFlyDist.set(400.0f);
  // Heavier than the default, so that a bounce lands within a few frames.
  params->mSLCarapaceGravity.set(0.5f);
  ElecNokonoko& w = f.make<ElecNokonoko>({-850.0f, 0.0f, 0.0f});
  NokonokoShell& shell = *w.mShell;
  w.getSpine()->clearStack();
  w.getSpine()->setNerve(ElecNokonokoNerveThrow::get());
  bool thrown = false, bounced = false, returning = false, flewHome = false, caught = false;
  float nearestWall = 0.0f;
  shellWalkerFrames(w, 600, [&](int) {
    thrown = thrown || shell.mState == NokonokoShell::kThrown;
    bounced = bounced || shell.mWallGuard > 0;
    returning = returning || shell.mReturning != 0;
    flewHome = flewHome || shell.getSpine()->getCurrentNerve() == NokonokoShellNerveReturn::get();
    // Distance in front of the wall, negative once the shell is past it. The minimum starts at 0,
    // so it changes only on a crossing: a shell at x = -1030 gives -30, still within the 60
    // allowed.
    if (shell.mState != TThrownObjBase::kIdle) nearestWall = std::fmin(nearestWall, shell.mPosition.x + 1000.0f);
    // The shell also counts as in hand before the throw, so a catch is recorded only after one has
    // been seen.
    if (thrown && !caught && w.mShellOut == 0) caught = true;
  });
  EXPECT_TRUE(thrown);
  EXPECT_TRUE(bounced) << "the wall at x = -1000";
  EXPECT_GT(nearestWall, -60.0f) << "the shell stays on its side of the wall";
  EXPECT_TRUE(returning);
  EXPECT_TRUE(flewHome);
  EXPECT_TRUE(caught);
  EXPECT_EQ(shell.mState, TThrownObjBase::kIdle) << "back in the hands";
  // Growing a new shell would also leave the walker with one in hand; the absence of the supply
  // nerve tells a real catch from that.
  EXPECT_NE(w.getSpine()->getCurrentNerve(), ElecNokonokoNerveSupply::get()) << "no new shell needed";
  EXPECT_EQ(w.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
}

TEST(ElecNokonoko, WithItsAnimationsTheShellLeavesAtFrame62AndIsCaughtPastFrame32) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  // The throw is given 80 frames and the catch 40, so that frame 62 of the one and frame 32 of the
  // other are reached. The remaining animations last 30.
  PlantFiles files("dennoko_model1.bmd", 18, {{ElecNokonoko::kAnmThrow, 80}, {ElecNokonoko::kAnmCatch, 40}});
  ASSERT_TRUE(files.files->ok());
  PlantPlayerScope p({0.0f, 0.0f, 300.0f});
  PlantFamily<ElecNokonokoManager> f;
  f.manager.mCharacter = &files.character;
  // Heavy enough to stay on the floor.
  static_cast<ElecNokonokoParams*>(f.manager.mParams)->mSLCarapaceGravity.set(0.5f);
  ElecNokonoko& w = f.make<ElecNokonoko>({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w.mAnmModel, nullptr);
  NokonokoShell& shell = *w.mShell;
  w.getSpine()->clearStack();
  w.getSpine()->setNerve(ElecNokonokoNerveThrow::get());
  TGfxContext context;
  float launchedAt = -1.0f, caughtAt = -1.0f;
  bool sawCatchAnimation = false;
  for (int i = 0; i < 800 && caughtAt < 0.0f; ++i) {
    const float frame = w.getAnmFrameValue(kAnmBck);
    const std::int32_t anm = w.mCurBckIndex;
    const std::int32_t out = w.mShellOut;
    w.perform(0x3, context);
    shell.performByOwner(0x3, context);
    // The shell leaving the hand is the change of mShellOut from 0 to 1 within one step, and the
    // catch is the change back. Each counts only if its own animation was already running before
    // the step.
    if (anm == ElecNokonoko::kAnmThrow && out == 0 && w.mShellOut == 1) launchedAt = frame;
    sawCatchAnimation = sawCatchAnimation || w.mCurBckIndex == ElecNokonoko::kAnmCatch;
    if (anm == ElecNokonoko::kAnmCatch && out == 1 && w.mShellOut == 0) caughtAt = frame;
  }
  EXPECT_GE(launchedAt, 61.0f) << "the throw lets go as it passes frame 62";
  EXPECT_LE(launchedAt, 62.0f);
  EXPECT_TRUE(sawCatchAnimation);
  EXPECT_GT(caughtAt, 32.0f) << "in the hands past frame 32 of the catch";
  EXPECT_LE(caughtAt, 34.0f);
  EXPECT_EQ(shell.mState, TThrownObjBase::kIdle);
}

// A walker just hit by water while its thrown shell flies home, 150 in front of it.
ElecNokonoko& stunnedWithShellFlyingHome(PlantFamily<ElecNokonokoManager>& f) {
  ElecNokonoko& w = f.make<ElecNokonoko>({0.0f, 0.0f, 0.0f});
  NokonokoShell& shell = *w.mShell;
  // The shell is held and then launched directly, without the walker's throw, so the walker's own
  // mark that the shell is out has to be set by hand.
  shell.hold();
  shell.launch();
  w.mShellOut = 1;
  shell.mPosition = {0.0f, 0.0f, 150.0f};
  shell.getSpine()->clearStack();
  shell.getSpine()->setNerve(NokonokoShellNerveReturn::get());
  w.getSpine()->clearStack();
  w.getSpine()->setNerve(ElecNokonokoNerveWaterHit::get());
  return w;
}

TEST(ElecNokonoko, StunnedAndReachedByItsOwnShellItDropsFourCoins) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  PlantPlayerScope p({0.0f, 0.0f, 2500.0f});
  PlantFamily<ElecNokonokoManager> f;
  ElecNokonoko& w = stunnedWithShellFlyingHome(f);
  const std::size_t coinsBefore = s.living(ItemManager::kCoinKind).size();
  shellWalkerFrames(w, 2);
  EXPECT_EQ(w.getSpine()->getCurrentNerve(), TMinorEnemyNerveDie::get());
  // The animation tells this death from others that end in the same nerve.
  EXPECT_EQ(w.mCurBckIndex, ElecNokonoko::kAnmElecDown);
  shellWalkerFrames(w, TMinorEnemy::kLongestDeath + 2);
  EXPECT_NE(w.mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << "removed";
  EXPECT_EQ(s.living(ItemManager::kCoinKind).size() - coinsBefore, 4u) << "a ring of three and one from the shell";
}

TEST(ElecNokonoko, AWaterHitLateInTheThrowOrDuringTheCatchIsIgnored) {
  struct Case {
    const char* what;
    std::int32_t anm;
    std::int32_t shellOut;
    bool stunned;
  } cases[] = {
      // Without a model every animation counts as played through, so the throw is past frame 58.
      {"late in the throw", ElecNokonoko::kAnmThrow, 1, false},
      {"catching with the shell in hand", ElecNokonoko::kAnmCatch, 0, false},
      {"catching with the shell out", ElecNokonoko::kAnmCatch, 1, true},
      {"walking", ElecNokonoko::kAnmRun, 0, true},
  };
  for (const Case& c : cases) {
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    PlantFamily<ElecNokonokoManager> f;
    ElecNokonoko& w = f.make<ElecNokonoko>({0.0f, 0.0f, 0.0f});
    w.changeBck(c.anm);
    w.mShellOut = c.shellOut;
    w.hitByWater(MinorStage::drop());
    EXPECT_EQ(w.getSpine()->getCurrentNerve() == ElecNokonokoNerveWaterHit::get(), c.stunned) << c.what;
  }
}

TEST(NokonokoShell, WallsAreIgnoredFiveFramesAnActorOnlyBouncesItOnceAndThrowsWeaveInTurn) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  PlantPlayerScope p({0.0f, 0.0f, 400.0f});
  PlantFamily<ElecNokonokoManager> f;
  ElecNokonoko& w = f.make<ElecNokonoko>({0.0f, 0.0f, 0.0f});
  NokonokoShell& shell = *w.mShell;
  // Two throws in a row weave to opposite sides, whatever the first drew.
  shell.hold();
  shell.launch();
  const std::uint8_t firstPhase = shell.mWeavePhase;
  // The phase chooses one of two headings half a turn apart: 0 degrees when it is set, 180 when it
  // is not. The first throw may draw either, so the test reads it and expects the opposite from
  // the second.
  EXPECT_FLOAT_EQ(shell.getHeadingOffset(), firstPhase != 0 ? 0.0f : 180.0f);
  shell.kill();
  shell.hold();
  shell.launch();
  EXPECT_NE(shell.mWeavePhase, firstPhase);
  TGfxContext context;
  // Walls.
  TCollisionTriangle wall;
  wall.mNormal = {0.0f, 0.0f, -1.0f};
  // The bounce is worked out from the movement of the frame: n . v = -1 x 4 = -4, times -1.5 is 6,
  // and 6 along the normal (0, 0, -1) gives -6.
  shell.mFrameMove = {0.0f, 0.0f, 4.0f};
  shell.onWallHit(&wall);
  EXPECT_FLOAT_EQ(shell.mVelocity.z, -6.0f) << "-1.5 x (n . v) along n";
  EXPECT_FLOAT_EQ(shell.mVelocity.y, 3.0f);
  EXPECT_EQ(shell.mStraight, 1);
  EXPECT_EQ(shell.mWalkTargetPoint.z, w.mPosition.z) << "straight back at the owner";
  // Each round tries the wall first and then runs a movement pass, which takes one from the guard.
  // The velocity is set to zero beforehand, so a bounce that slipped through would show. After the
  // fifth pass the guard is 0 and the wall counts again.
  for (int frame = 1; frame <= 5; ++frame) {
    shell.mVelocity = {0.0f, 0.0f, 0.0f};
    shell.mFrameMove = {0.0f, 0.0f, 4.0f};
    shell.onWallHit(&wall);
    EXPECT_EQ(shell.mVelocity.z, 0.0f) << "guarded, frame " << frame;
    shell.performByOwner(0x1, context);
  }
  EXPECT_EQ(shell.mWallGuard, 0);
  shell.mFrameMove = {0.0f, 0.0f, 4.0f};
  shell.onWallHit(&wall);
  EXPECT_FLOAT_EQ(shell.mVelocity.z, -6.0f) << "walls count again";
  // Actors: the same one twice bounces once.
  HitActor other("other");
  other.mActorKind = 0x10000004;
  // The other actor is off to the positive side on both x and z, so bouncing away from it must
  // make both velocities negative.
  other.mPosition = {shell.mPosition.x + 30.0f, shell.mPosition.y, shell.mPosition.z + 10.0f};
  HitActor* list[1] = {&other};
  shell.mHitList = list;
  shell.mHitCount = 1;
  shell.mVelocity = {0.0f, 0.0f, 0.0f};
  shell.checkTouch();
  EXPECT_LT(shell.mVelocity.x, 0.0f) << "away from the actor on the x side";
  EXPECT_LT(shell.mVelocity.z, 0.0f);
  // The weave follows the new velocity: both negative (or both positive) is phase 1.
  EXPECT_EQ(shell.mWeavePhase, 1);
  EXPECT_FLOAT_EQ(shell.mVelocity.y, 2.0f);
  EXPECT_EQ(shell.mLastBounced, &other);
  shell.mVelocity = {0.0f, 0.0f, 0.0f};
  shell.checkTouch();
  EXPECT_EQ(shell.mVelocity.x, 0.0f) << "no second bounce off the same actor";
  shell.mHitList = nullptr;
  shell.mHitCount = 0;
}

TEST(ElecNokonoko, StrugglingPast400FramesUnreachedItGrowsANewShell) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  PlantPlayerScope p({0.0f, 0.0f, 2500.0f});
  PlantFamily<ElecNokonokoManager> f;
  ElecNokonoko& w = f.make<ElecNokonoko>({0.0f, 0.0f, 0.0f});
  w.mShellOut = 1;
  w.getSpine()->clearStack();
  w.getSpine()->setNerve(ElecNokonokoNerveWaterHit::get());
  int supplyFrame = -1;
  for (int i = 0; i < 450 && supplyFrame < 0; ++i) {
    // Only the walker is run, not the shell, so the shell cannot come home and end the struggle
    // early.
    w.control();
    if (w.getSpine()->getLatestNerve() == ElecNokonokoNerveSupply::get()) supplyFrame = i;
  }
  // The step count starts at 0 along with the loop: step 401, the first beyond 400, falls on i =
  // 401, and the new nerve is the latest one at i = 402.
  EXPECT_EQ(supplyFrame, 402) << "the step after 400, then the supply on the next frame";
  EXPECT_EQ(w.mShellOut, 0);
  EXPECT_NE(w.mShell->mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << "the old shell is gone";
}

TEST(NokonokoShell, ItMovesOnlyWhenItsManagerPerformsItThoughTheEnemyGroupDoesToo) {
  MinorStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  PlantPlayerScope p({0.0f, 0.0f, 2000.0f});
  PlantFamily<ElecNokonokoManager> f;
  ElecNokonoko& w = f.make<ElecNokonoko>({0.0f, 0.0f, 0.0f});
  NokonokoShell& shell = *w.mShell;
  shell.hold();
  shell.launch();
  // Launching may have placed the shell anywhere, so it is put at the origin, where the slightest
  // step along z shows.
  shell.mPosition = {0.0f, 0.0f, 0.0f};
  TGfxContext context;
  shell.perform(0x1, context);
  EXPECT_EQ(shell.mPosition.z, 0.0f) << "the group's pass moves nothing";
  shell.performByOwner(0x1, context);
  EXPECT_GT(shell.mPosition.z, 0.0f) << "the manager's pass slides it";
}

// The object name as the trace writes it (Shift-JIS bytes in hex).
std::string hexName(const char* name) {
  std::string out;
  char byte[3];
  for (const char* c = name; *c != '\0'; ++c) {
    // The cast to unsigned char keeps bytes from 0x80 up at two digits. A signed char holding 0x83
    // would widen to ffffff83 and no longer fit the three-byte buffer of two digits and the
    // terminator.
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(static_cast<unsigned char>(*c)));
    out += byte;
  }
  return out;
}

// With the family traced, the electrocution reads in order: the walker's stun, the shell's flight
// home, the shock and the walker's death; without it, no line.
TEST(ElecNokonoko, TheTraceTellsTheStunTheFlightHomeAndTheElectrocution) {
  // The traced run comes first, so the second run also shows that clearing the variable silences
  // the trace again.
  for (bool traced : {true, false}) {
    MinorStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    PlantPlayerScope p({0.0f, 0.0f, 2500.0f});
    PlantFamily<ElecNokonokoManager> f;
    ElecNokonoko& w = stunnedWithShellFlyingHome(f);
    if (traced) setenv("KVR_PORT_TRACE", "enemy5", 1);
    ::testing::internal::CaptureStdout();
    shellWalkerFrames(w, 3);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The variable is cleared before any check on the output, so a failed assertion cannot leave
    // tracing on for later tests.
    unsetenv("KVR_PORT_TRACE");
    if (!traced) {
      EXPECT_EQ(out.find("[enemy5]"), std::string::npos) << out;
      continue;
    }
    const std::string walker = hexName(ElecNokonoko::kDefaultName);
    const std::string shellName = hexName(NokonokoShell::kName);
    const std::vector<std::string> expected = {
        "nerve " + walker + " water-hit at 0.000 ",
        "nerve " + shellName + " fly-home at 0.000 ",
        "electrocute " + shellName + " at ",
        "death-electrocuted " + walker + " at ",
    };
    std::size_t at = 0;
    for (const std::string& e : expected) {
      // Each search starts where the previous line was found, so a line that appears only earlier
      // in the output counts as missing. Other trace lines may stand in between.
      const std::size_t found = out.find(e, at);
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << e << "\n" << out;
      at = found;
    }
  }
}

}  // namespace
