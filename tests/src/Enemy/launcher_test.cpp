// The launchers over recording managers: the five-state machine and its timer, the walker
// launcher's still and ballistic launches by tilt (on a flat floor), the water hits, the common
// launcher's hit points, breaking and regrowth, its launch on frame 62 and its waiting for a
// target that is missing, and the records and factory rows.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "Enemy/Launcher.h"
#include "Enemy/HamuKuri.h"
#include "StandIn/SceneObjects.h"
#include "Zmath/ZMath.h"
#include "port/game_rand.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Enemy/feeder_test_support.h"
#include "tests/src/Player/collision_map.h"
#include "tools/fixtures/game_disc/feeder_blocks.h"

namespace {

namespace fx = kvr::fixtures;
using namespace feeder_test;

// Drives launchers frame by frame without models and checks what they hand to recording enemies.
// TestLauncher replaces the question whether an animation has ended by a table of lengths, so the
// time spent in each state is known exactly. The simple launchers are mostly stepped through their
// states alone, while the common launcher goes through whole movement passes, because its regrowth
// runs outside the states. Messages and timers just ask for a state; the change happens in a
// following frame, so the tests step once before they look. Tests of a single state set the
// current and the next state together to begin right there.
KVR_TEST_ROOT_HEAP();
// Keeps a table that is already there and builds one otherwise; the tests that turn velocities
// assert it before they start.
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

constexpr std::uint32_t kDead = TLiveActor::LIVE_DEAD;
using HamuKuriManager = RecordingManagerOf<RecordingEnemyOf<HamuKuri>>;

// A launcher of the given class run without a model: each animation it waits for lasts the
// frames given (the launch, damage, break and wait animations), a missing one ends at once.
template <class TBase>
class TestLauncher : public TBase {
public:
  TestLauncher() : TBase("launcher") {}
  // An index outside 0 to 3 or a length of 0 counts as ended, so a state waiting for it is left at
  // once. Otherwise the last frame already counts as the end: with a length of 70 the answer turns
  // true at state frame 69, because 69 + 1 reaches 70.
  bool isStateAnmEnd() const override {
    const std::int32_t index = anmIndex();
    if (index < 0 || index >= 4 || lengths[index] <= 0) return true;
    return this->mStateFrames + 1 >= lengths[index];
  }
  // Only launchers built on CommonLauncher report an animation here. The others get -1, which
  // isStateAnmEnd takes as missing, so their launching state lasts a single frame.
  std::int32_t anmIndex() const {
    if constexpr (std::is_base_of_v<CommonLauncher, TBase>) return this->mCurAnm;
    return -1;
  }
  // Indexed by the animation constants of CommonLauncher; entries a test leaves at 0 end at once.
  std::int32_t lengths[4] = {0, 0, 0, 0};
};

// One frame: the states, as the movement pass runs them.
void frame(TLauncher& l) { l.executeState(); }

TEST(Launcher, TheStateMachineSettlesWaitsAndLaunchesEveryPeriodPlusOne) {
  Stage stage;
  HamuKuriManager walkers(kHamuKuriManagerName, {kDead, kDead, kDead});
  TLauncherManager launchers("launchers");
  launchers.mParams = new TLauncherParams();
  // The manager holds its parameters through a base pointer, so the cast is needed to reach the
  // launch period. It must be set before init, which draws the first timer from it.
  static_cast<TLauncherParams*>(launchers.mParams)->mSLLaunchPeriod.set(20);
  launchers.mCapacity = 1;
  launchers.mActors = new TLiveActor*[1]{};
  TestLauncher<HamukuriLauncher> l;
  // The same seed is set twice: the first draw tells the test what init will get, the second
  // seeding puts the generator back so that init really gets it.
  port::game_srand(99);
  const int draw = port::game_rand();
  port::game_srand(99);
  l.init(&launchers);
  // The draw is scaled to the period and cut to an integer: a draw of 16384 would give 0.5 x 20 =
  // 10, and the largest, 32767, gives 19, so the timer starts below the period.
  EXPECT_EQ(l.mLaunchTimer, static_cast<std::int32_t>(static_cast<float>(draw) / 32768.0f * 20.0f)) << "a random part of a period";
  EXPECT_EQ(l.mState, TLauncher::kWaiting);
  EXPECT_EQ(l.mActorKind, 0x10000014u);
  // Of the two masked bits the upper one must be set and the lowest clear; the lowest is the bit
  // that takes an actor off the hit grid.
  EXPECT_EQ(l.mHitFlags & 0x01000001u, 0x01000000u);
  EXPECT_EQ(l.mDamageRadius, 100.0f);
  EXPECT_EQ(l.mAttackRadius, 0.0f);
  // Replaces the random start, so that the frame numbers below are fixed.
  l.mLaunchTimer = 5;
  std::vector<std::pair<int, std::int32_t>> changes;
  std::vector<int> launches;
  for (int f = 1; f <= 45; ++f) {
    const std::int32_t before = l.mState;
    // Appearances are a running total of launches, not the number of living walkers, so a change
    // during this frame marks a launch even though the walkers are killed again after it.
    const std::size_t made = walkers.appearances();
    frame(l);
    if (l.mState != before) changes.push_back({f, l.mState});
    if (walkers.appearances() != made) launches.push_back(f);
    // Puts the walker just thrown back among the free ones; otherwise the pool would shrink with
    // every launch. It comes after the count has been compared.
    for (auto& e : walkers.enemies) e->mLiveFlag |= kDead;
  }
  // The first frame asks for no state: the start state (0) follows, 13 frames of it, then the
  // countdown's last 4, the launch, and a full period of 20 again.
  const std::vector<std::pair<int, std::int32_t>> expected = {{1, 0}, {15, 2}, {19, 3}, {20, 2}, {40, 3}, {41, 2}};
  EXPECT_EQ(changes, expected);
  // The launches are 21 frames apart for a period of 20: frames 21 to 40 count down, and frame 41
  // runs the launching state itself.
  EXPECT_EQ(launches, (std::vector<int>{20, 41}));
  // The launcher is destroyed before its manager, being declared later. The links are cut on both
  // sides so that neither destructor follows a pointer to the other.
  l.mManager = nullptr;
  launchers.mCount = 0;
}

// Floor at 0, launcher at 100, gravity 0.15: T = 90, vy = (0.15 x 8100 / 2 - 100) / 90 = 5.63889,
// vz = 200 / 90 = 2.22222, turned by the launcher's rotation.
TEST(HamukuriLauncher, TiltedByAnythingButWholeHalfTurnsItThrowsAnArc) {
  ASSERT_TRUE(kSineTable);
  // The x tilt decides by its integer part: 180.7 counts as 180, a whole half turn, and launches
  // still, while 179.9 counts as 179 and throws an arc. The y rotation has no say in the choice
  // but turns the velocity of an arc.
  struct Case {
    const char* what;
    float rx, ry;
    bool arc;
    Vec velocity;
  } cases[] = {
      {"upright", 0.0f, 0.0f, false, {0.0f, 0.0f, 0.0f}},
      {"half a turn", 180.0f, 0.0f, false, {0.0f, 0.0f, 0.0f}},
      {"half a turn back", -180.0f, 0.0f, false, {0.0f, 0.0f, 0.0f}},
      {"180.7: its integer part is 180", 180.7f, 0.0f, false, {0.0f, 0.0f, 0.0f}},
      {"upright, turned about y", 0.0f, 45.0f, false, {0.0f, 0.0f, 0.0f}},
      // (0, vy, vz) turned by x 90: (0, -vz, vy).
      {"90", 90.0f, 0.0f, true, {0.0f, -2.22222f, 5.63889f}},
      // x 179.9 is nearly half a turn: (0, -vy - vz sin, vy sin - vz), sin 179.9 = 0.00175.
      {"179.9: its integer part is 179", 179.9f, 0.0f, true, {0.0f, -5.64276f, -2.21238f}},
      // x 90 then y 90: (vy, -vz, 0).
      {"90 and y 90", 90.0f, 90.0f, true, {5.63889f, -2.22222f, 0.0f}},
  };
  // The floor reaches 5000 units to each side, so the launcher at (50, 100, -70) stands above it,
  // and its height over it is the 100 used in the arc.
  CollisionMap map([](fx::ColFile& f) { fx::col_add_floor(f, 0, -5000.0f, -5000.0f, 5000.0f, 5000.0f, 0.0f); }, "floor");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Stage stage({fx::rail_chain("route", {{{0, 0, 0}}, {{300, 0, 0}}}, false)});
    // The first walker is alive, so the launcher has to pass over it and take the second.
    HamuKuriManager walkers(kHamuKuriManagerName, {0, kDead});
    // The opposite of what is expected: a launch that left the field alone would fail in both
    // kinds of case.
    walkers.enemies[1]->mArcLaunch = k.arc ? 0 : 1;  // cleared or set by every launch
    // The scale belongs to the walker, not to the launcher. Finding 1.5 in the recorded pose shows
    // that the launcher hands the enemy's own scale back to it.
    walkers.enemies[1]->mScale = {1.5f, 1.5f, 1.5f};
    TestLauncher<HamukuriLauncher> l;
    l.init(nullptr);
    l.mTracer->setGraph(stage.conductor->getGraphByName("route"));
    l.mPosition = {50.0f, 100.0f, -70.0f};
    l.mRotation = {k.rx, k.ry, 0.0f};
    // With both states equal no change is pending, so the next frame runs the launching state from
    // its frame 0 without start or countdown.
    l.mState = l.mNextState = TLauncher::kLaunching;
    l.mStateFrames = 0;
    frame(l);
    ASSERT_EQ(walkers.enemies[1]->poses.size(), 1u);
    const Pose& p = walkers.enemies[1]->poses[0];
    expectVec(p.point, {50.0f, 100.0f, -70.0f}, 0.0f, "point");
    // The tilt shapes the velocity but is kept out of the pose, so a walker thrown by a tilted
    // launcher still stands upright.
    expectVec(p.rotation, {0.0f, k.ry, 0.0f}, 0.0f, "rotation: the launcher's yaw alone");
    expectVec(p.scale, {1.5f, 1.5f, 1.5f}, 0.0f, "scale");
    expectVec(p.velocity, k.velocity, 0.02f, "velocity");
    EXPECT_EQ(walkers.enemies[1]->mArcLaunch, k.arc ? 1 : 0);
    EXPECT_EQ(walkers.enemies[1]->mTracer->mGraph, stage.conductor->getGraphByName("route")) << "the launcher's rail";
    EXPECT_EQ(l.mState, TLauncher::kWaiting) << "no model: the launch animation is over at once";
  }
}

TEST(NamekuriLauncher, ThrowsUpAlongItsRotationWithoutTurningTheEnemy) {
  ASSERT_TRUE(kSineTable);
  Stage stage;
  RecordingManager blobs(kNameKuriManagerName, {kDead});
  TestLauncher<NamekuriLauncher> l;
  l.init(nullptr);
  l.mPosition = {1.0f, 2.0f, 3.0f};
  l.mRotation = {90.0f, 30.0f, 0.0f};
  l.mState = l.mNextState = TLauncher::kLaunching;
  frame(l);
  ASSERT_EQ(blobs.enemies[0]->poses.size(), 1u);
  const Pose& p = blobs.enemies[0]->poses[0];
  // (0, 4, 0) turned by x 90, y 30: 4 x (sin 30, 0, cos 30).
  expectVec(p.velocity, {2.0f, 0.0f, 3.46410f}, 0.02f, "velocity");
  // Unlike the walker launcher, this one does not even pass on its yaw: the launcher's y is 30 and
  // the enemy still gets zeros.
  expectVec(p.rotation, {0.0f, 0.0f, 0.0f}, 0.0f, "rotation");
}

// A launcher without an enemy to take still runs its launching state and waits a full period.
TEST(Launcher, WithoutAManagerOrAFreeEnemyItLaunchesNothingAndWaitsAgain) {
  for (bool withManager : {false, true}) {
    SCOPED_TRACE(withManager ? "no free enemy" : "no manager");
    Stage stage;
    std::unique_ptr<HamuKuriManager> walkers;
    // A living and a hidden walker: the manager is found, but neither of its enemies is free.
    if (withManager) walkers = std::make_unique<HamuKuriManager>(kHamuKuriManagerName, std::vector<std::uint32_t>{0, TLiveActor::LIVE_HIDDEN});
    TestLauncher<HamukuriLauncher> l;
    l.init(nullptr);
    l.mState = l.mNextState = TLauncher::kLaunching;
    frame(l);
    // The simple launcher enters its launching state without checking for an enemy first, so it
    // has to get out of it again with nothing thrown.
    EXPECT_EQ(l.mState, TLauncher::kWaiting);
    if (walkers) {
      EXPECT_EQ(walkers->appearances(), 0u);
    }
    // A missing manager and one with nothing free give the same null, so a caller needs one check
    // for both.
    EXPECT_EQ(l.takeEnemyFromManager(kHamuKuriManagerName), nullptr);
  }
}

TEST(Launcher, WaterHitsDamageOnceAndBreakTheSimpleOnesAtTheFirst) {
  Stage stage;
  TestLauncher<HamukuriLauncher> l;
  l.init(nullptr);
  l.mState = l.mNextState = TLauncher::kWaiting;
  // Long enough that no launch comes due during the test, which would take the launcher out of the
  // states being watched.
  l.mLaunchTimer = 1000;
  WaterDrop drop;
  HitActor player("player");
  player.mActorKind = kActorKindPlayer;
  // Each row breaks one condition: the accepted message from the wrong sender or from none, then
  // the right sender with a different message. A hit needs a water drop and message 15 together.
  struct Refused {
    const char* what;
    HitActor* sender;
    std::uint32_t message;
  } refused[] = {{"the player", &player, 15}, {"no sender", nullptr, 15}, {"water, another message", &drop, 0},
                 {"water, a stomp", &drop, 1}};
  for (const Refused& r : refused) EXPECT_FALSE(l.receiveMessage(r.sender, r.message)) << r.what;
  // A refused message must not leave a request behind, or the next frame would still go into the
  // damaged state.
  EXPECT_EQ(l.mNextState, TLauncher::kWaiting);
  // The message itself only asks for the damaged state. The first frame switches to it, and the
  // second, the state's own first, takes off the hit point.
  EXPECT_TRUE(l.receiveMessage(&drop, 15));
  frame(l);
  ASSERT_EQ(l.mState, TLauncher::kDamaged);
  frame(l);
  EXPECT_EQ(l.mHitPoints, 0) << "its one hit point";
  // A second hit while damaged is taken but asks for nothing: no restart, no further cost.
  EXPECT_TRUE(l.receiveMessage(&drop, 15));
  // A restart would set the state's frame count back, so one frame later the count has to be
  // exactly one higher.
  const std::int32_t counted = l.mStateFrames;
  frame(l);
  EXPECT_EQ(l.mState, TLauncher::kDamaged);
  EXPECT_EQ(l.mStateFrames, counted + 1);
  // Shared by the two loops below and not reset between them: 100 frames bound damage and breaking
  // together, so a state that never ends fails the test and does not hang it.
  int f = 0;
  while (l.mState == TLauncher::kDamaged && f < 100) frame(l), ++f;
  EXPECT_EQ(l.mState, TLauncher::kBreaking);
  EXPECT_FALSE(l.receiveMessage(&drop, 15)) << "a breaking launcher takes nothing";
  while (l.mState == TLauncher::kBreaking && f < 100) frame(l), ++f;
  EXPECT_NE(l.mLiveFlag & kDead, 0u) << "gone for good";
  EXPECT_FALSE(l.receiveMessage(&drop, 15)) << "a dead launcher takes nothing";
}

// ---- The common launcher ----------------------------------------------------------------------------

struct Common {
  // Name and period have to be set before init, which draws the first countdown from the period.
  // The wait animation keeps its length of 0 and is over at once. With no manager given to init
  // there is no parameter block either.
  explicit Common(const char* target = "targets", std::int32_t period = 100) {
    launcher.lengths[CommonLauncher::kAnmLaunch] = 70;
    launcher.lengths[CommonLauncher::kAnmDamage] = 10;
    launcher.lengths[CommonLauncher::kAnmBreak] = 10;
    launcher.mTargetManagerName = new char[std::strlen(target) + 1];
    std::strcpy(launcher.mTargetManagerName, target);
    launcher.mLaunchPeriod = period;
    launcher.init(nullptr);
  }
  // One movement pass (the states, then regrowth and contact).
  void pass() {
    TGfxContext context;
    launcher.perform(0x1, context);
  }
  // Passes until the launcher is waiting again (at most `most`).
  void settle(int most = 200) {
    // Returns at once if the launcher is already waiting, and silently gives up after the limit,
    // so callers check the state or the hit points afterwards.
    for (int i = 0; i < most && launcher.mState != TLauncher::kWaiting; ++i) pass();
  }
  void hit() {
    WaterDrop drop;
    EXPECT_TRUE(launcher.receiveMessage(&drop, 15));
    // Needed before settling: the launcher is still in its waiting state right after the message,
    // and settle would return without running the damage.
    pass();
    settle();
  }
  TestLauncher<CommonLauncher> launcher;
};

TEST(CommonLauncher, SetsItselfUpWithFiveHitPointsAndATiltTurnedBy270) {
  Stage stage;
  Common c;
  const CommonLauncher& l = c.launcher;
  EXPECT_EQ(l.mHitPoints, 5);
  EXPECT_EQ(l.mActorKind, 0x10000014u);
  EXPECT_EQ(l.mHitFlags & 0x81000001u, 0x81000000u);
  EXPECT_EQ(l.mHitCapacity, 1);
  EXPECT_EQ(l.mAttackRadius, 150.0f);
  EXPECT_EQ(l.mDamageHeight, 100.0f);
  EXPECT_EQ(l.mLiveFlag & 0x18u, 0x18u);
  // The scene gives an x of 0 here and init adds 270. Code that needs the scene's own tilt has to
  // take the 270 off again, as the launch does.
  EXPECT_EQ(l.mRotation.x, 270.0f);
  EXPECT_GE(l.mLaunchTimer, 0);
  EXPECT_LT(l.mLaunchTimer, 100) << "a random part of its own period";
  const char* const* sounds = l.getAnmSoundTable();
  EXPECT_EQ(sounds[0], nullptr);
  EXPECT_STREQ(sounds[1], "/scene/clauncher/bas/generator_damage1.bas");
  EXPECT_STREQ(sounds[2], "/scene/clauncher/bas/generator_dead1.bas");
  EXPECT_EQ(sounds[3], nullptr);
}

TEST(CommonLauncher, FiveHitsBreakItAndASecondHitWhileDamagedCostsNothing) {
  Stage stage;
  // No manager has this name, so no launch can come between the hits and the state changes stem
  // from the damage alone.
  Common c("nobody");
  CommonLauncher& l = c.launcher;
  // The first frame asks for no state: the start state, which hands over to waiting at once.
  c.pass();
  ASSERT_EQ(l.mState, TLauncher::kStart);
  c.pass();
  ASSERT_EQ(l.mState, TLauncher::kWaiting);
  WaterDrop drop;
  EXPECT_TRUE(l.receiveMessage(&drop, 15));
  // Two passes: one to enter the damaged state, one to run its first frame, in which the hit point
  // goes.
  c.pass();
  c.pass();
  ASSERT_EQ(l.mState, TLauncher::kDamaged);
  EXPECT_EQ(l.mHitPoints, 4);
  EXPECT_TRUE(l.receiveMessage(&drop, 15)) << "shown, but not a new damage";
  c.settle();
  EXPECT_EQ(l.mHitPoints, 4);
  // Each hit waits for the launcher to settle, so each one finds it waiting and costs exactly one
  // point.
  for (std::uint8_t left : {3, 2, 1}) {
    c.hit();
    EXPECT_EQ(l.mHitPoints, left);
    EXPECT_EQ(l.mLiveFlag & kDead, 0u);
  }
  EXPECT_TRUE(l.receiveMessage(&drop, 15));
  // The damage and break animations take 10 frames each, so 40 passes leave room for both and the
  // changes between them.
  for (int i = 0; i < 40 && (l.mLiveFlag & kDead) == 0; ++i) c.pass();
  EXPECT_EQ(l.mHitPoints, 0);
  EXPECT_NE(l.mLiveFlag & kDead, 0u) << "broken after the fifth";
  EXPECT_EQ(l.mHitFlags & 0x1u, 0x1u) << "off the hit grid";
  // Breaking ends with the state set back to waiting, so the dead flag, not the state, tells that
  // the launcher is gone.
  EXPECT_EQ(l.mState, TLauncher::kWaiting);
  EXPECT_EQ(l.mLaunchTimer, 0) << "no parameter block: the stored period is 0";
}

// After four hits one hit point comes back per 1201 frames spent waiting; frames spent damaged or
// launching do not count.
TEST(CommonLauncher, RegrowsToFiveAfterFourTimes1201WaitingFrames) {
  for (bool launching : {false, true}) {
    SCOPED_TRACE(launching ? "launching now and then" : "no target");
    Stage stage;
    RecordingManager targets("targets", {kDead});
    // With a period of 300 several launches fall within each span of 1201 waiting frames, so time
    // spent launching would show up as a wrong count.
    Common c(launching ? "targets" : "nobody", 300);
    CommonLauncher& l = c.launcher;
    c.pass();
    c.settle();
    // Waiting frames as the launcher counts them: passes that end waiting with a hit point
    // missing (before the regrowth of that pass).
    std::int64_t waited = 0;
    std::vector<std::int64_t> regained;
    auto pass = [&] {
      // Taken before the pass, because the regrowth happens inside it and shows as a rise over
      // this value.
      const std::uint8_t before = l.mHitPoints;
      c.pass();
      // The second half of the condition matters for the last point: the launcher then already has
      // 5, and without it that pass would not count and the final entry would be 4803, not 4804.
      if (l.mState == TLauncher::kWaiting && (l.mHitPoints < 5 || l.mHitPoints > before)) ++waited;
      if (l.mHitPoints > before) regained.push_back(waited);
      // Frees the target again, so a single enemy serves every launch.
      for (auto& e : targets.enemies) e->mLiveFlag |= kDead;
    };
    for (int h = 0; h < 4; ++h) {
      WaterDrop drop;
      EXPECT_TRUE(l.receiveMessage(&drop, 15));
      // The hits run through the counting pass as well, since waiting frames between two hits
      // already count towards the first regrowth; the hit helper would miss them.
      pass();
      for (int i = 0; i < 100 && l.mState != TLauncher::kWaiting; ++i) pass();
    }
    ASSERT_EQ(l.mHitPoints, 1);
    // An upper limit only: 4804 waiting frames plus some 16 launches of about 70 frames stay well
    // below 8000.
    for (int i = 0; i < 8000 && l.mHitPoints < 5; ++i) pass();
    EXPECT_EQ(regained, (std::vector<std::int64_t>{1201, 2402, 3603, 4804}));
    if (launching) {
      EXPECT_GT(targets.appearances(), 5u) << "it did launch in between";
    }
    // More than two further spans of 1201 frames, so a count without an upper limit would have
    // gone past five.
    for (int i = 0; i < 3000; ++i) c.pass();
    EXPECT_EQ(l.mHitPoints, 5) << "never above five";
  }
}

TEST(CommonLauncher, AnUnknownTargetKeepsItWaitingForever) {
  // One name has no manager at all, the other has one without a free enemy. The common launcher
  // looks for its target before it launches and so never leaves waiting, where a simple launcher
  // would run its launching state empty.
  for (const char* target : {"nobody", "busy"}) {
    SCOPED_TRACE(target);
    Stage stage;
    RecordingManager busy("busy", {0, TLiveActor::LIVE_HIDDEN});
    Common c(target, 10);
    // With a period of 10 the countdown runs out many times within 500 passes, so the launcher
    // meets the missing target again and again.
    for (int i = 0; i < 500; ++i) {
      c.pass();
      // The first two passes belong to the start: one enters the start state, the next hands over
      // to waiting.
      if (i > 1) {
        ASSERT_EQ(c.launcher.mState, TLauncher::kWaiting) << "pass " << i;
      }
    }
    EXPECT_EQ(busy.appearances(), 0u);
  }
}

// The launch comes on frame 62 of the launching state, along R(x - 270, y, z) (0, 4, 0), with the
// launcher's rail; an enemy taken in the meantime launches nothing.
TEST(CommonLauncher, LaunchesOnFrame62AlongItsUntiltedRotation) {
  ASSERT_TRUE(kSineTable);
  struct Case {
    const char* what;
    Vec sceneRotation;
    Vec velocity;
  } cases[] = {
      {"upright", {0.0f, 0.0f, 0.0f}, {0.0f, 4.0f, 0.0f}},
      {"x 90", {90.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 4.0f}},
      {"z 90", {0.0f, 0.0f, 90.0f}, {-4.0f, 0.0f, 0.0f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Stage stage({fx::rail_chain("route", {{{0, 0, 0}}, {{300, 0, 0}}}, false)});
    RecordingManager targets("targets", {kDead});
    TestLauncher<CommonLauncher> l;
    // Longer than the 62 frames up to the launch; a shorter animation could end the state before
    // the enemy is thrown.
    l.lengths[CommonLauncher::kAnmLaunch] = 70;
    l.mTargetManagerName = new char[8]{"targets"};
    l.mLaunchPeriod = 5;
    l.mRotation = k.sceneRotation;
    l.mPosition = {7.0f, 8.0f, 9.0f};
    // The rotation has to be set before this call, since init turns it by 270. The timer is set
    // after it, since init would overwrite it with a random one.
    l.init(nullptr);
    l.mTracer->setGraph(stage.conductor->getGraphByName("route"));
    l.mLaunchTimer = 3;
    TGfxContext context;
    int launchedAt = -1, launchingFrom = -1;
    // Ends at the launch. The limit of 120 covers the start, the short countdown and the 62
    // frames, and a launch that never comes leaves launchedAt at -1, which fails the check below.
    for (int f = 1; f <= 120 && launchedAt < 0; ++f) {
      l.perform(0x1, context);
      if (l.mState == TLauncher::kLaunching && launchingFrom < 0) launchingFrom = f;
      if (targets.appearances() > 0) launchedAt = f;
    }
    ASSERT_GT(launchingFrom, 0);
    // The state's first frame (its frame 0) is the pass after the one that switched to it.
    EXPECT_EQ(launchedAt - (launchingFrom + 1), 62) << "frame 62 of the state";
    const Pose& p = targets.enemies[0]->poses.at(0);
    expectVec(p.velocity, k.velocity, 0.01f, "velocity");
    expectVec(p.point, {7.0f, 8.0f, 9.0f}, 0.0f, "point");
    // The launcher's rotation goes into the velocity alone; the enemy gets zeros even when thrown
    // sideways.
    expectVec(p.rotation, {0.0f, 0.0f, 0.0f}, 0.0f, "rotation");
    EXPECT_EQ(targets.enemies[0]->mTracer->mGraph, stage.conductor->getGraphByName("route"));
  }
}

// ---- Records and factory rows -------------------------------------------------------------------

TEST(CommonLauncher, ReadsItsTargetAndPeriodAfterTheEnemysRecordAndRefusesThemCut) {
  Stage stage;
  fx::LauncherSpec spec;
  spec.enemy.type = "CommonLauncher";
  spec.enemy.name = "machine";
  spec.enemy.position = {1.0f, 2.0f, 3.0f};
  spec.enemy.manager = "launcher manager";
  spec.enemy.rail = "route";
  spec.common = true;
  spec.target = "targets";
  spec.period = 333;
  std::unique_ptr<CommonLauncher> l(loadBlock<CommonLauncher>(fx::launcher_block(spec)));
  ASSERT_NE(l, nullptr);
  ASSERT_NE(l->mTargetManagerName, nullptr);
  EXPECT_STREQ(l->mTargetManagerName, "targets");
  EXPECT_EQ(l->mLaunchPeriod, 333);
  EXPECT_EQ(l->mHitPoints, 5);
  const fx::SceneBlock whole = fx::launcher_block(spec);
  const std::size_t size = bodyOf(whole, "CommonLauncher").size();
  std::vector<std::pair<std::string, fx::SceneBlock>> cases;
  // The tail is the period of 4 bytes after a name stored as 2 bytes of length and the 7 of
  // "targets". Cuts of 1 to 4 bytes hit the period, 5 to 11 the name, and 12 and 13 its length.
  for (std::size_t cut = 1; cut <= 4 + 2 + 7; ++cut)
    cases.push_back({"without the last " + std::to_string(cut), cutBlock(whole, "CommonLauncher", size - cut)});
  fx::LauncherSpec longName = spec;
  // Nothing is cut from this record; the name is refused for its length alone.
  longName.target = std::string(256, 't');
  cases.push_back({"a target name of 256 bytes", fx::launcher_block(longName)});
  for (const auto& [what, block] : cases) {
    SCOPED_TRACE(what);
    std::unique_ptr<CommonLauncher> cut(loadBlock<CommonLauncher>(block));
    ASSERT_NE(cut, nullptr);
    // Name and period stand or fall together: with 1 to 4 bytes missing the name was still
    // complete, and yet it must not be kept beside a default period.
    EXPECT_EQ(cut->mTargetManagerName, nullptr);
    EXPECT_EQ(cut->mLaunchPeriod, CommonLauncher::kDefaultPeriod);
  }
}

TEST(LauncherFactory, EveryKeyMakesItsRealClass) {
  // The names are written as byte escapes, so the comparison does not depend on the encoding of
  // the source.
  struct Case {
    const char* key;
    bool (*is)(const TNameRef*);
    const char* name;  // Shift-JIS
  } cases[] = {
      {"HamukuriLauncher", [](const TNameRef* o) { return dynamic_cast<const HamukuriLauncher*>(o) != nullptr; },
       "\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B"},
      {"NamekuriLauncher", [](const TNameRef* o) { return dynamic_cast<const NamekuriLauncher*>(o) != nullptr; },
       "\x83\x69\x83\x81\x83\x4E\x83\x8A\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B"},
      {"CommonLauncher", [](const TNameRef* o) { return dynamic_cast<const CommonLauncher*>(o) != nullptr; },
       "\x83\x52\x83\x82\x83\x93\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B"},
      {"HamukuriLauncherManager", [](const TNameRef* o) { return dynamic_cast<const TLauncherManager*>(o) != nullptr; },
       "\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B"},
      {"NamekuriLauncherManager", [](const TNameRef* o) { return dynamic_cast<const TLauncherManager*>(o) != nullptr; },
       "\x83\x69\x83\x81\x83\x4E\x83\x8A\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B"},
      {"CommonLauncherManager",
       [](const TNameRef* o) { return dynamic_cast<const CommonLauncherManager*>(o) != nullptr; },
       "\x83\x52\x83\x82\x83\x93\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    std::unique_ptr<TNameRef> made(makeEnemyObject(k.key));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(k.is(made.get()));
    EXPECT_EQ(standInMarkOf(made.get()), nullptr);
    // The walker and blob launcher managers are checked against the same class, TLauncherManager,
    // so for these two rows the name is what tells a mixed-up factory entry.
    EXPECT_STREQ(made->mName, k.name);
  }
}

}  // namespace
