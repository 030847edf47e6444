// The fish launch pads over recording fish managers: a fish thrown whenever the last one is gone
// (never while it lives), the launch fields the fish is given, retries without a manager or a
// free fish, a pad at rest, frozen and dead pads, the fire pad's own manager, the pad managers,
// the records and the factory rows.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/LaunchPad.h"
#include "Enemy/TobiPuku.h"
#include "StandIn/SceneObjects.h"
#include "Zmath/ZMath.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Enemy/feeder_test_support.h"
#include "tools/fixtures/game_disc/feeder_blocks.h"

namespace {

namespace fx = kvr::fixtures;
using namespace feeder_test;

// Loads launch pads from built scene blocks, runs them one pass at a time, and reads the outcome
// from the recording fish and the pads' own fields. A pad finds its fish through a manager known
// by name, so a test sets up the Stage and usually the manager before the first pass. The flags
// given to the pool decide which fish are free: a dead one can be thrown, a living or hidden one
// cannot. The manager test builds its pads by hand instead, and the last tests check default
// parameters and damaged records.
KVR_TEST_ROOT_HEAP();
// Runs during static initialisation and builds the sine table just if none exists yet, since the
// || stops at a table already present. A test that depends on angles asserts it first, so a failed
// table shows up as such and not as a wrong velocity.
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

constexpr std::uint32_t kDead = TLiveActor::LIVE_DEAD;
using FishManager = RecordingManagerOf<RecordingEnemyOf<TobiPuku>>;

// Fills a record with what the tests vary; empty braces for a vector mean zeros. The block built
// from it goes through the same loading as a scene's, so the fields are checked as read and not as
// set.
fx::LaunchPadSpec padSpec(const char* type, float speed, Vec rotation, Vec position) {
  fx::LaunchPadSpec spec;
  spec.enemy.type = type;
  spec.enemy.name = "pad";
  spec.enemy.position = {position.x, position.y, position.z};
  spec.enemy.rotation = {rotation.x, rotation.y, rotation.z};
  spec.launchSpeed = speed;
  return spec;
}

// The caller owns the pad. A block that yields no object gives a null pointer, which is why the
// tests assert the result before using it.
template <class TPad = TobiPukuLaunchPad>
std::unique_ptr<TPad> loadPad(const char* type, float speed, Vec rotation = {0.0f, 0.0f, 0.0f},
                              Vec position = {0.0f, -50.0f, 0.0f}) {
  return std::unique_ptr<TPad>(loadBlock<TPad>(fx::launch_pad_block(padSpec(type, speed, rotation, position))));
}

// The default 0x1 is the movement pass, the one in which a pad throws; other flags are passed to
// show that nothing happens in them.
void pass(TobiPukuLaunchPad& pad, std::uint32_t flags = 0x1) {
  TGfxContext context;
  pad.perform(flags, context);
}

TEST(LaunchPad, ThrowsAFishWithItsLaunchAndNoSecondWhileItLives) {
  ASSERT_TRUE(kSineTable);
  Stage stage;
  // Two free fish, though one is enough to throw: the second stays free throughout, so a pad that
  // overlooked its living fish would find another and the count would reach 2.
  FishManager fish(kTobiPukuManagerName, {kDead, kDead});
  std::unique_ptr<TobiPukuLaunchPad> pad = loadPad("TobiPukuLaunchPad", 10.0f, {30.0f, 90.0f, 0.0f}, {5.0f, -50.0f, 7.0f});
  ASSERT_NE(pad, nullptr);
  ASSERT_EQ(pad->mLiveFlag & kDead, 0u) << "a placed pad is in play";
  EXPECT_EQ(pad->mActorKind, 0x10000012u);
  EXPECT_EQ(pad->mLaunchSpeed, 10.0f);
  pass(*pad);
  ASSERT_EQ(fish.appearances(), 1u);
  auto& f = *fish.enemies[0];
  EXPECT_EQ(pad->mCurrentFish, &f);
  expectVec(f.at[0], {5.0f, -50.0f, 7.0f}, 0.0f, "appears at the pad");
  expectVec(f.mPosition, {5.0f, -50.0f, 7.0f}, 0.0f, "placed at the pad");
  expectVec(f.mRotation, {30.0f, 90.0f, 0.0f}, 0.0f, "with the pad's rotation");
  // Heading 90, elevation 30: 10 x (cos 30 sin 90, sin 30, cos 30 cos 90).
  expectVec(f.mLaunchVelocity, {8.66025f, 5.0f, 0.0f}, 0.01f, "launch velocity");
  // The height is the pad's y, stored on the fish apart from its position, which changes as it
  // swims.
  EXPECT_EQ(f.mLaunchHeight, -50.0f);
  EXPECT_EQ(f.mLauncher, pad.get());
  // Worked from the velocity: rise 5 over a horizontal 8.66 is an angle of 30 degrees, and upward
  // counts as negative, hence -30.
  EXPECT_NEAR(f.mPitch, -30.0f, 0.1f) << "the pitch of the velocity (upward is negative)";
  // Alive, wherever it swims: no second fish.
  for (Vec at : {Vec{5.0f, -50.0f, 7.0f}, Vec{9000.0f, 300.0f, -9000.0f}}) {
    // The second position is thousands of units away: distance does not release the pad, the dead
    // flag of its fish does.
    f.mPosition = at;
    for (int i = 0; i < 5; ++i) pass(*pad);
    EXPECT_EQ(fish.appearances(), 1u);
  }
  // Gone: the next movement pass throws the first free fish again.
  f.mLiveFlag |= kDead;
  pass(*pad);
  EXPECT_EQ(fish.appearances(), 2u);
  // Both appearances are on this same fish, although the other one was free as well: the search
  // begins at the front of the pool again.
  EXPECT_EQ(f.at.size(), 2u);
}

TEST(LaunchPad, RetriesEveryMovementPassUntilAFishIsThere) {
  struct Case {
    const char* what;
    bool manager;
    std::vector<std::uint32_t> flags;  // the pool before it becomes free
  } cases[] = {
      {"no fish manager", false, {}},
      {"a pool with nothing free", true, {0, TLiveActor::LIVE_HIDDEN}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Stage stage;
    std::unique_ptr<FishManager> fish;
    // In the first case the pointer stays null, so the pad is loaded and performed with no manager
    // of that name in existence.
    if (k.manager) fish = std::make_unique<FishManager>(kTobiPukuManagerName, k.flags);
    std::unique_ptr<TobiPukuLaunchPad> pad = loadPad("TobiPukuLaunchPad", 4.0f);
    ASSERT_NE(pad, nullptr);
    for (int i = 0; i < 10; ++i) pass(*pad);
    EXPECT_EQ(pad->mCurrentFish, nullptr);
    EXPECT_EQ(pad->mLiveFlag & kDead, 0u) << "no other effect";
    // The manager appears after ten fruitless passes, so the pad has to look it up again on a
    // later pass; a single look-up at loading would leave it without fish for good. The new fish
    // starts alive and is freed by the next step.
    if (!fish) fish = std::make_unique<FishManager>(kTobiPukuManagerName, std::vector<std::uint32_t>{0});
    // Plain assignment, not |=: it also wipes the hidden flag of the second case's last fish and
    // leaves it dead and nothing else, which is what makes it free.
    fish->enemies.back()->mLiveFlag = kDead;
    pass(*pad);
    EXPECT_EQ(fish->appearances(), 1u);
    EXPECT_EQ(pad->mCurrentFish, fish->enemies.back().get());
  }
}

TEST(LaunchPad, AtRestItDropsItsFishStraightAtItself) {
  Stage stage;
  FishManager fish(kTobiPukuManagerName, {kDead});
  // The tilt of 45 and heading of 120 must leave no trace: a speed of 0 times any direction is the
  // zero vector, and its pitch is expected to be exactly 0.
  std::unique_ptr<TobiPukuLaunchPad> pad = loadPad("TobiPukuLaunchPad", 0.0f, {45.0f, 120.0f, 0.0f}, {1.0f, 2.0f, 3.0f});
  ASSERT_NE(pad, nullptr);
  pass(*pad);
  ASSERT_EQ(fish.appearances(), 1u);
  const TobiPuku& f = *fish.enemies[0];
  expectVec(f.mLaunchVelocity, {0.0f, 0.0f, 0.0f}, 0.0f, "velocity");
  expectVec(f.mPosition, {1.0f, 2.0f, 3.0f}, 0.0f, "position");
  EXPECT_EQ(f.mPitch, 0.0f);
}

TEST(LaunchPad, FrozenOrDeadPadsAndOtherPassesLaunchNothing) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    std::uint32_t passFlags;
  } cases[] = {
      {"frozen (outside the active area)", TLiveActor::LIVE_FROZEN, 0x1},
      {"dead", kDead, 0x1},
      {"the calculation pass", 0, 0x2},
      {"the draw passes", 0, 0x4 | 0x200},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Stage stage;
    // A fish is free in every case, so a count of 0 can only come from the pad's own flags or from
    // the kind of pass.
    FishManager fish(kTobiPukuManagerName, {kDead});
    std::unique_ptr<TobiPukuLaunchPad> pad = loadPad("TobiPukuLaunchPad", 3.0f);
    ASSERT_NE(pad, nullptr);
    // Added to the flags the pad was loaded with, so the rest of its state stays as in play.
    pad->mLiveFlag |= k.flags;
    for (int i = 0; i < 5; ++i) pass(*pad, k.passFlags);
    EXPECT_EQ(fish.appearances(), 0u);
  }
}

TEST(LaunchPad, TheFirePadDrawsFromItsOwnManager) {
  Stage stage;
  // Both managers have a free fish; a pad that asked for the wrong name would still throw, and the
  // jumping count would give it away.
  FishManager jumping(kTobiPukuManagerName, {kDead});
  FishManager fire(kMoePukuManagerName, {kDead});
  std::unique_ptr<MoePukuLaunchPad> pad = loadPad<MoePukuLaunchPad>("MoePukuLaunchPad", 6.0f);
  ASSERT_NE(pad, nullptr);
  pass(*pad);
  EXPECT_EQ(jumping.appearances(), 0u);
  EXPECT_EQ(fire.appearances(), 1u);
  EXPECT_EQ(fire.enemies[0]->mLauncher, pad.get());
}

// The managers perform their first mSLActiveEnemyNum pads, clipped or not, and make pads of
// their kind; every factory key makes its real class.
TEST(LaunchPadManager, PerformsItsActivePadsAndMakesPadsOfItsKind) {
  Stage stage;
  FishManager fish(kTobiPukuManagerName, {kDead, kDead, kDead});
  TobiPukuLaunchPadManager manager;
  manager.mParams = new TobiPukuLaunchParams();
  manager.mParams->mSLActiveEnemyNum.set(2);
  manager.mCapacity = 3;
  // The slots start as null pointers and are filled as each pad's init is given the manager;
  // capacity and array must therefore be in place before the loop.
  manager.mActors = new TLiveActor*[3]{};
  std::vector<std::unique_ptr<TobiPukuLaunchPad>> pads;
  for (int i = 0; i < 3; ++i) {
    pads.push_back(std::make_unique<TobiPukuLaunchPad>());
    pads.back()->init(&manager);
    pads.back()->reset();
    // Every pad is clipped, the active ones too, so the two launches below show that clipping does
    // not keep the manager from performing them.
    pads.back()->mLiveFlag |= TLiveActor::LIVE_CLIPPED;
  }
  EXPECT_EQ(pads[0]->mParams, manager.mParams);
  TGfxContext context;
  manager.perform(0x1, context);
  EXPECT_EQ(fish.appearances(), 2u) << "two active pads, clipped or not";
  // The third pad lies beyond the active number of 2 and stays without a fish, even though a third
  // one is free.
  EXPECT_EQ(pads[2]->mCurrentFish, nullptr);
  // The vector owns the pads and, declared later, is destroyed before the manager. Cutting the
  // links on both sides first keeps either destructor from reaching into the other's objects.
  for (auto& p : pads) p->mManager = nullptr;
  manager.mCount = 0;

  struct Case {
    const char* key;
    bool (*is)(const TNameRef*);
  } cases[] = {
      {"TobiPukuLaunchPad", [](const TNameRef* o) { return dynamic_cast<const TobiPukuLaunchPad*>(o) != nullptr; }},
      {"MoePukuLaunchPad", [](const TNameRef* o) { return dynamic_cast<const MoePukuLaunchPad*>(o) != nullptr; }},
      {"TobiPukuLaunchPadManager",
       [](const TNameRef* o) { return dynamic_cast<const TobiPukuLaunchPadManager*>(o) != nullptr; }},
      {"MoePukuLaunchPadManager",
       [](const TNameRef* o) { return dynamic_cast<const MoePukuLaunchPadManager*>(o) != nullptr; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    std::unique_ptr<TNameRef> made(makeEnemyObject(k.key));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(k.is(made.get()));
    EXPECT_EQ(standInMarkOf(made.get()), nullptr);
  }
  MoePukuLaunchPadManager fireManager;
  std::unique_ptr<TGenericEnemy> made(fireManager.createEnemy());
  ASSERT_NE(dynamic_cast<MoePukuLaunchPad*>(made.get()), nullptr);
  EXPECT_STREQ(made->mName, "\x83\x82\x83\x47\x83\x76\x83\x4E\x94\xAD\x8E\xCB\x91\xE4");
}

TEST(LaunchPadParams, DefaultsOfTheFivePadEntries) {
  // Nothing here sets an entry, so the getters show what a fresh parameter block holds.
  TobiPukuLaunchParams params;
  EXPECT_EQ(params.mSLLaunchInterval.get(), 300);
  EXPECT_EQ(params.mSLLaunchVelocityY.get(), 12.0f);
  EXPECT_EQ(params.mSLFlyDist.get(), 1000.0f);
  EXPECT_EQ(params.mSLFlySpeed.get(), 30.0f);
  EXPECT_EQ(params.mSLLaunchAngle.get(), 45.0f);
  EXPECT_EQ(params.mTurnSpeedRange.mLow, params.mSLTurnSpeedLow.get()) << "the ranges follow the load";
}

TEST(LaunchPad, RefusesARecordWithoutASpeedAndStaysDead) {
  const fx::SceneBlock whole = fx::launch_pad_block(padSpec("TobiPukuLaunchPad", 5.0f, {}, {}));
  const std::size_t size = bodyOf(whole, "TobiPukuLaunchPad").size();
  std::vector<std::pair<std::string, fx::SceneBlock>> cases;
  // One missing byte is already enough to refuse the record, so each length from one to eight
  // bytes short is tried.
  for (std::size_t cut = 1; cut <= 8; ++cut)
    cases.push_back({"without the last " + std::to_string(cut), cutBlock(whole, "TobiPukuLaunchPad", size - cut)});
  // Here the record has its full length, so a check of the size alone would let it through; the
  // value itself has to be tested.
  cases.push_back({"a speed that is no number",
                   fx::launch_pad_block(padSpec("TobiPukuLaunchPad", std::numeric_limits<float>::quiet_NaN(), {}, {}))});
  for (const auto& [what, block] : cases) {
    SCOPED_TRACE(what);
    Stage stage;
    FishManager fish(kTobiPukuManagerName, {kDead});
    std::unique_ptr<TobiPukuLaunchPad> pad(loadBlock<TobiPukuLaunchPad>(block));
    // A refused record still yields an object. The refusal shows in its flag and in the pad being
    // dead, and a dead pad throws nothing although a fish is free.
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(pad->mRecordRefused);
    EXPECT_NE(pad->mLiveFlag & kDead, 0u);
    pass(*pad);
    EXPECT_EQ(fish.appearances(), 0u);
  }
}

}  // namespace
