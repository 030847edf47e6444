// The generators over recording enemy managers: the timer's launch frames for its interval, the
// launch from the generator's place with its turned velocity and rail, the one-shot generator's
// single release on the player's water, and the records through the game's factory, cut short.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Enemy/Generator.h"
#include "Zmath/ZMath.h"
#include "port/game_rand.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Enemy/feeder_test_support.h"
#include "tools/fixtures/game_disc/feeder_blocks.h"

namespace {

namespace fx = kvr::fixtures;
using namespace feeder_test;

KVR_TEST_ROOT_HEAP();
// Runs at static initialisation and builds the table only if there is none yet. It is true if
// either way worked, and the velocity test asserts it because its turned vectors need the sines.
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

// A dead enemy is a free one: a generator launches by taking it from the manager, so these tests
// use the flag for "available".
constexpr std::uint32_t kDead = TLiveActor::LIVE_DEAD;

fx::RailSpec lineRail(const std::string& name) { return fx::rail_chain(name, {{{0, 0, 0}}, {{500, 0, 0}}}, false); }

// The expected frames follow one rule: step the countdown down, reload it with the interval when
// it falls below 0, launch when it is exactly 0. From 37 that gives frame 37, a reload to 100 in
// frame 38 and the next launch at 138. A negative interval reloads to a value that is never 0.
TEST(Generator, LaunchesOnItsCountdownThenEveryIntervalPlusOne) {
  struct Case {
    const char* what;
    std::int32_t interval;
    std::int32_t countdown;
    int frames;
    std::vector<int> expected;
  } cases[] = {
      {"interval 0 launches every frame", 0, 0, 5, {1, 2, 3, 4, 5}},
      {"interval 100, countdown 37: first at 37, then every 101", 100, 37, 300, {37, 138, 239}},
      {"interval 100, countdown 1", 100, 1, 210, {1, 102, 203}},
      {"interval 100, countdown 99", 100, 99, 301, {99, 200, 301}},
      {"interval 100, countdown 0: first after 101 frames", 100, 0, 210, {101, 202}},
      {"interval 1: every other frame", 1, 0, 6, {2, 4, 6}},
      {"a negative interval never launches", -5, 0, 50, {}},
      {"the lowest countdown steps down without wrapping", 3, INT32_MIN, 9, {4, 8}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Stage stage;
    RecordingManager manager("manager", {kDead, kDead, kDead, kDead, kDead});
    TGenerator generator;
    // Eight characters hold the seven letters and the closing zero; a longer name needs a larger
    // array.
    generator.mFeed.mManagerName = new char[8]{"manager"};
    generator.mInterval = k.interval;
    generator.mCountdown = k.countdown;
    // Enemies are freed again at once, so every launch finds one.
    std::vector<int> frames;
    TGfxContext context;
    for (int f = 1; f <= k.frames; ++f) {
      // The launch is seen from outside, as a rise in the manager's count during this one call.
      const std::size_t before = manager.appearances();
      generator.perform(0x1, context);
      if (manager.appearances() != before) frames.push_back(f);
      for (auto& e : manager.enemies) e->mLiveFlag |= kDead;
    }
    EXPECT_EQ(frames, k.expected);
  }
}

TEST(Generator, OnlyTheMovementPassCounts) {
  Stage stage;
  RecordingManager manager("manager", {kDead});
  TGenerator generator;
  generator.mFeed.mManagerName = new char[8]{"manager"};
  generator.mInterval = 0;
  TGfxContext context;
  // None of these values has bit 0x1, the movement pass. With interval 0 a single counted frame
  // would launch, so no appearance and a countdown still at 0 show that nothing was counted.
  for (std::uint32_t flags : {0x2u, 0x4u, 0x8u, 0x0u}) generator.perform(flags, context);
  EXPECT_EQ(manager.appearances(), 0u);
  EXPECT_EQ(generator.mCountdown, 0);
}

// The enemy appears at the generator with rotation 0, its own scale, (0, 4, 0) turned by the
// generator's rotation (Z·Y·X) and the generator's rail.
TEST(Generator, LaunchesFromItsPlaceAlongItsTurnedVelocityOnItsRail) {
  ASSERT_TRUE(kSineTable);
  // The fourth case fixes the order of the turns. X by 90 takes (0, 4, 0) to (0, 0, 4) and y by 90
  // takes that to (4, 0, 0); with y first the upright vector would not change and the result would
  // be (0, 0, 4).
  struct Case {
    const char* what;
    Vec rotation;
    Vec velocity;
  } cases[] = {
      {"upright", {0.0f, 0.0f, 0.0f}, {0.0f, 4.0f, 0.0f}},
      {"x 90 tips up into +z", {90.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 4.0f}},
      {"z 90 tips up into -x", {0.0f, 0.0f, 90.0f}, {-4.0f, 0.0f, 0.0f}},
      {"x 90 then y 90 (x first)", {90.0f, 90.0f, 0.0f}, {4.0f, 0.0f, 0.0f}},
      {"y alone turns nothing", {0.0f, 123.0f, 0.0f}, {0.0f, 4.0f, 0.0f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Stage stage({lineRail("route")});
    // The first enemy is alive and so not free; the generator has to pass over it and take the
    // second.
    RecordingManager manager("manager", {0, kDead});
    // Three different values, so that a scale replaced by 1 or by the generator's own would show.
    manager.enemies[1]->mScale = {2.0f, 3.0f, 4.0f};
    TGenerator generator;
    generator.mFeed.mManagerName = new char[8]{"manager"};
    generator.mFeed.mGraphName = new char[6]{"route"};
    generator.mPosition = {10.0f, 20.0f, 30.0f};
    generator.mRotation = k.rotation;
    generator.mInterval = 0;
    TGfxContext context;
    generator.perform(0x1, context);
    ASSERT_EQ(manager.enemies[1]->poses.size(), 1u);
    EXPECT_TRUE(manager.enemies[0]->poses.empty()) << "the dead one is taken";
    const Pose& p = manager.enemies[1]->poses[0];
    expectVec(p.point, {10.0f, 20.0f, 30.0f}, 0.0f, "point");
    expectVec(p.rotation, {0.0f, 0.0f, 0.0f}, 0.0f, "rotation");
    expectVec(p.scale, {2.0f, 3.0f, 4.0f}, 0.0f, "scale");
    // Needs a tolerance because the turn uses sines and cosines; the point, rotation and scale are
    // handed over unchanged and compared exactly.
    expectVec(p.velocity, k.velocity, 0.01f, "velocity");
    EXPECT_EQ(manager.enemies[1]->mTracer->mGraph, stage.conductor->getGraphByName("route"));
    EXPECT_EQ(generator.mFeed.mManager, &manager) << "kept once found";
  }
}

TEST(Generator, NothingWithoutManagerOrFreeEnemy) {
  Stage stage;
  // Neither enemy is free: one is alive, and the other is hidden but not dead, which is not
  // enough. The second name in the loop belongs to no manager at all.
  RecordingManager busy("busy", {0, TLiveActor::LIVE_HIDDEN});
  for (const char* name : {"busy", "nobody"}) {
    SCOPED_TRACE(name);
    TGenerator generator;
    generator.mFeed.mManagerName = new char[16];
    std::snprintf(generator.mFeed.mManagerName, 16, "%s", name);
    generator.mInterval = 0;
    TGfxContext context;
    // Several frames, so that a failed launch is also shown to leave the generator fit to run
    // again.
    for (int f = 0; f < 3; ++f) generator.perform(0x1, context);
    EXPECT_EQ(busy.appearances(), 0u);
  }
}

// The record through the factory: the skipped fields, the names and interval, the first
// countdown from one draw, and a place among the conductor's generators.
TEST(Generator, LoadsItsRecordAndStartsTheCountdownFromOneDraw) {
  for (std::uint32_t seed : {1u, 4242u, 987654u}) {
    SCOPED_TRACE(seed);
    Stage stage;
    fx::GeneratorSpec spec;
    spec.position = {1.0f, 2.0f, 3.0f};
    spec.rotation = {45.0f, 90.0f, 10.0f};
    // The scale, the character and the pairs are not checked themselves. They are filled in
    // because they take up room in the record, and the names and interval come out right only if
    // the loader steps over them by the correct length.
    spec.scale = {7.0f, 8.0f, 9.0f};
    spec.character = "someone";
    spec.pairs = {{5, "first"}, {6, "second"}};
    spec.graph = "route";
    spec.manager = "manager";
    spec.interval = 100;
    port::game_srand(seed);
    const int draw = port::game_rand();
    // Seeding again with the same value makes the loader's draw the one just taken. An additional
    // draw before the countdown's would change the expected number.
    port::game_srand(seed);
    TGenerator* g = loadBlock<TGenerator>(fx::generator_block(spec));
    ASSERT_NE(g, nullptr);
    expectVec(g->mPosition, {1.0f, 2.0f, 3.0f}, 0.0f, "position");
    expectVec(g->mRotation, {45.0f, 90.0f, 10.0f}, 0.0f, "rotation");
    ASSERT_NE(g->mFeed.mGraphName, nullptr);
    ASSERT_NE(g->mFeed.mManagerName, nullptr);
    EXPECT_STREQ(g->mFeed.mGraphName, "route");
    EXPECT_STREQ(g->mFeed.mManagerName, "manager");
    EXPECT_EQ(g->mInterval, 100);
    // The draw is scaled to a fraction of the interval and cut to a whole number: a draw of 16384
    // is 0.5 and gives 50. The fraction stays below 1, so the first countdown is at most 99 here.
    EXPECT_EQ(g->mCountdown, static_cast<std::int32_t>(static_cast<float>(draw) / 32768.0f * 100.0f));
    EXPECT_TRUE(stage.conductor->holds(Conductor::kGenerators, g));
    delete g;
    // Without this the conductor would keep a pointer to a deleted generator.
    EXPECT_FALSE(stage.conductor->holds(Conductor::kGenerators, g)) << "a generator that goes leaves the list";
  }
}

// Cut anywhere, or with a name too long, the record is refused: the generator joins no list and
// keeps no names.
TEST(Generator, RefusesARecordCutShortOrWithTooLongANameAndNeverLaunches) {
  fx::GeneratorSpec spec;
  spec.graph = "route";
  spec.manager = "manager";
  // With interval 0 a generator that kept its manager would launch in its first frame, so three
  // quiet frames are a real check.
  spec.interval = 0;
  const std::size_t bodySize = bodyOf(fx::generator_block(spec), "Generator").size();
  struct Case {
    std::string what;
    fx::SceneBlock block;
  };
  std::vector<Case> cases;
  // Tries each length from empty to one byte short, so the cut falls in each field, inside the
  // strings as well as between fields.
  for (std::size_t keep = 0; keep < bodySize; ++keep)
    cases.push_back({"cut to " + std::to_string(keep) + " bytes", cutBlock(fx::generator_block(spec), "Generator", keep)});
  fx::GeneratorSpec longName = spec;
  longName.manager = std::string(256, 'm');
  cases.push_back({"a manager name of 256 bytes", fx::generator_block(longName)});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Stage stage;
    RecordingManager manager("manager", {kDead});
    TGenerator* g = loadBlock<TGenerator>(k.block);
    // The object is still created and returned; refusing the record only leaves it without names
    // and out of the conductor's list.
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(stage.conductor->holds(Conductor::kGenerators, g));
    EXPECT_EQ(g->mFeed.mManagerName, nullptr);
    TGfxContext context;
    for (int f = 0; f < 3; ++f) g->perform(0x1, context);
    EXPECT_EQ(manager.appearances(), 0u);
    delete g;
  }
}

// ---- One-shot generator ----------------------------------------------------------------------

struct OneShot {
  // The stage and the manager are members declared before the generator, so they exist when
  // afterLoad() looks up the manager and rail by name, and they are destroyed only after the
  // generator.
  explicit OneShot(const std::vector<std::uint32_t>& flags) : stage({lineRail("route")}), manager("manager", flags) {
    fx::OneShotGeneratorSpec spec;
    spec.position = {5.0f, 6.0f, 7.0f};
    spec.rotation = {90.0f, 0.0f, 0.0f};
    spec.graph = "route";
    spec.manager = "manager";
    generator.reset(loadBlock<TOneShotGenerator>(fx::one_shot_generator_block(spec)));
    if (generator != nullptr) generator->afterLoad();
  }
  Stage stage;
  RecordingManager manager;
  std::unique_ptr<TOneShotGenerator> generator;
};

TEST(OneShotGenerator, SetsUpItsCylinderAndJoinsTheConductorOnce) {
  OneShot s({kDead});
  ASSERT_NE(s.generator, nullptr);
  TOneShotGenerator& g = *s.generator;
  EXPECT_EQ(g.mActorKind, 0x2000001u);
  EXPECT_EQ(g.mHitCapacity, 1);
  // Masks two bits at once: the top one must be set and the lowest one clear.
  EXPECT_EQ(g.mHitFlags & 0x80000001u, 0x80000000u) << "hit checks on";
  EXPECT_EQ(g.mAttackRadius, 80.0f);
  EXPECT_EQ(g.mAttackHeight, 120.0f);
  EXPECT_EQ(g.mDamageRadius, 80.0f);
  EXPECT_EQ(g.mDamageHeight, 120.0f);
  EXPECT_EQ(g.mFeed.mManager, &s.manager);
  EXPECT_EQ(g.mFeed.mGraph, s.stage.conductor->getGraphByName("route"));
  EXPECT_TRUE(s.stage.conductor->holds(Conductor::kOtherObjects, &g));
  // Repeating it must not enter the generator in the list a second time.
  g.afterLoad();
  EXPECT_EQ(s.stage.conductor->count(Conductor::kOtherObjects), 1) << "a second after-load does nothing";
}

TEST(OneShotGenerator, TheFirstWaterHitReleasesOneEnemyAndDisarms) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> flags;  // the manager's enemies when first sprayed
    std::size_t released;
  } cases[] = {
      {"a free enemy", {0, kDead}, 1},
      {"none free: used up all the same", {0, TLiveActor::LIVE_HIDDEN}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    OneShot s(k.flags);
    ASSERT_NE(s.generator, nullptr);
    TOneShotGenerator& g = *s.generator;
    // An actor of the player's kind that is not a water drop: being the player is not enough to
    // set the generator off.
    HitActor other("other");
    other.mActorKind = kActorKindPlayer;
    EXPECT_FALSE(g.receiveMessage(&other, 15)) << "only the player's water";
    EXPECT_FALSE(g.receiveMessage(nullptr, 15));
    // The refused messages must not use up the single release.
    EXPECT_EQ(g.mArmed, 1);
    WaterDrop drop;
    EXPECT_TRUE(g.receiveMessage(&drop, 15));
    // It disarms even when no enemy was free, so the chance is lost and not put off until one is.
    EXPECT_EQ(g.mArmed, 0);
    EXPECT_EQ(s.manager.appearances(), k.released);
    if (k.released == 1) {
      const Pose& p = s.manager.enemies[1]->poses[0];
      expectVec(p.point, {5.0f, 6.0f, 7.0f}, 0.0f, "point");
      // The record's rotation of 90 about x turns the upward speed of 4 into +z.
      expectVec(p.velocity, {0.0f, 0.0f, 4.0f}, 0.01f, "velocity turned by the generator's rotation");
      EXPECT_EQ(s.manager.enemies[1]->mTracer->mGraph, s.stage.conductor->getGraphByName("route"));
    }
    // Freed enemies change nothing now.
    for (auto& e : s.manager.enemies) e->mLiveFlag = kDead;
    // Message 0 is used here where 15 was used before: once disarmed the generator still answers
    // true to water, whichever of the two arrives.
    EXPECT_TRUE(g.receiveMessage(&drop, 0)) << "any later water hit is still taken";
    EXPECT_EQ(s.manager.appearances(), k.released);
  }
}

// Without the manager name's last byte.
TEST(OneShotGenerator, RefusesARecordCutShort) {
  fx::OneShotGeneratorSpec spec;
  spec.graph = "route";
  spec.manager = "manager";
  const fx::SceneBlock whole = fx::one_shot_generator_block(spec);
  const std::size_t bodySize = bodyOf(whole, "OneShotGenerator").size();
  Stage stage;
  RecordingManager manager("manager", {kDead});
  // The manager name closes the record, so one byte less leaves everything before it whole and
  // only that name incomplete.
  std::unique_ptr<TOneShotGenerator> g(loadBlock<TOneShotGenerator>(cutBlock(whole, "OneShotGenerator", bodySize - 1)));
  ASSERT_NE(g, nullptr);
  // Called although the record was refused, because loading goes on to this step anyway; it must
  // not arm the generator.
  g->afterLoad();
  EXPECT_EQ(g->mArmed, 0);
  WaterDrop drop;
  g->receiveMessage(&drop, 15);
  EXPECT_EQ(manager.appearances(), 0u);
}

}  // namespace
