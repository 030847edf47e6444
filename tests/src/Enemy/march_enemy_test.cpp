// The walker base over synthetic maps and rails with the real player: its parameter block, the
// hook it installs, deadly ground, the water-edge jump, the zigzag by rail node value, the chase
// and when it gives up, the saved-target retries spread over 16 frames, touching the player while
// jumping, the detour round a wall met head-on, sighting and the script nerve ids.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/MarchEnemy.h"
#include "Enemy/TypicalEnemy.h"
#include "Enemy/WalkerHook.h"
#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/script/SpcActorNatives.h"
#include "System/RuvDirector.h"
#include "tests/src/Enemy/recording_player.h"
#include "tests/src/Enemy/walker_stage.h"
#include "tests/src/MapObj/mapobj_stage.h"

namespace {

namespace fx = kvr::fixtures;
using walker_test::railNode;
using walker_test::RailScope;
using walker_test::TestMarchManager;

// mRotation is kept in degrees while the maths library works in radians, so atan2 results are
// multiplied by this and yaws are divided by it before sin and cos.
constexpr float kRadToDeg = 57.2957795f;

// A floor at y -1 (feet at 0) over ±3000, the test's walls on it, and the real player.
struct MarchStage {
  // Unless a test says otherwise the player stands at z 5000, 2000 past the floor's edge: a walker
  // made at the origin has him as a distant target straight ahead on +z.
  explicit MarchStage(const std::function<void(fx::ColFile&)>& walls = {}, const Vec& playerAt = {0.0f, 0.0f, 5000.0f})
      : director(walker_test::stageDirector()), stage(terrain(walls), {}) {
    // The stage owns the player; the pointer is borrowed and good for as long as the stage lives.
    player = &stage.player(playerAt);
    // Standing free on plain ground.
    player->mFlags = 0;
    // Ground kind and state flags both decide whether he can be chased (see the chase cases), so
    // both start neutral here and tests change them on purpose.
    player->mGroundPoly = getNoGroundTriangle();
  }
  static fx::ColFile terrain(const std::function<void(fx::ColFile&)>& walls) {
    fx::ColFile f;
    fx::col_add_floor(f, 0, -3000.0f, -3000.0f, 3000.0f, 3000.0f, -1.0f);
    if (walls) walls(f);
    return f;
  }
  // First: making the director forgets the stage objects made before it.
  TRuvDirector& director;
  // Members are built in the order of these declarations, whatever order the initialiser list has.
  // Moved above the director, the stage would have its objects forgotten.
  mapobj_test::Stage stage;
  TRuvio* player = nullptr;
};

// Null when the nerve ended during the last frame and the next has not been taken from the stack
// yet; that happens in the following frame. The tests read null as "it ended".
const TNerveBase* currentNerve(const TMarchEnemy& e) { return e.getSpine()->getCurrentNerve(); }

// Frames of the movement pass with the director's step count advancing.
void frames(MarchStage& s, TMarchEnemy& e, int n) {
  // The count goes up after control(), so a value read before calling frames() is the one that
  // frame ran with. The detour test depends on this order.
  for (int i = 0; i < n; ++i) {
    e.control();
    ++s.director.mCalcSteps;
  }
}

TEST(MarchEnemy, ParamsInitAndReset) {
  TMarchEnemyParams late("/enemy/walkertest.prm", false);
  EXPECT_EQ(late.mMarchSpeedRange.mLow, 0.0f) << "{0, 1} before the load";
  EXPECT_EQ(late.mMarchSpeedRange.mHigh, 1.0f);
  late.load();
  late.refreshRanges();
  EXPECT_FLOAT_EQ(late.mMarchSpeedRange.mLow, 0.8f);
  EXPECT_FLOAT_EQ(late.mMarchSpeedRange.mHigh, 1.5f);
  EXPECT_FLOAT_EQ(late.mTurnSpeedRange.mHigh, 5.0f) << "the small-enemy ranges too";
  EXPECT_EQ(late.mSLZigzagCycle.get(), 1000.0f);
  EXPECT_EQ(late.mSLZigzagAngle.get(), 30.0f);

  MarchStage s;
  TestMarchManager m;
  m.params().mSLMarchSpeedLow.set(2.0f);
  m.params().mSLMarchSpeedHigh.set(3.0f);
  // Carries the two parameters just set into the range. It has to come before make(), because the
  // walker gets its move speed from the range while being set up, here from 2 up to but not
  // including 3.
  m.params().refreshRanges();
  TMarchEnemy& e = m.make({0.0f, 0.0f, 0.0f});
  const TWalkerGroundHook* hook = e.getWalkerHook();
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(e.mGroundCheckHook, hook);
  EXPECT_EQ(hook->mWaterEdgeHeight, 150.0f);
  EXPECT_EQ(hook->mProbeMode, TWalkerGroundHook::kProbeAlways);
  EXPECT_GE(e.mMoveSpeed, 2.0f);
  EXPECT_LT(e.mMoveSpeed, 3.0f);
  EXPECT_EQ(e.getSpine()->getDefaultNerve(), TMarchEnemyNerveWalkStart::get());
  EXPECT_EQ(currentNerve(e), TMarchEnemyNerveWalkStart::get());
  EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
  EXPECT_EQ(e.mWalkTargetActor, s.player) << "the reset targets the player";
  EXPECT_EQ(e.mPathNodeTargetActor, s.player);
  EXPECT_EQ(e.getWalkTargetPos().z, 5000.0f);

  // The reset: the current nerve becomes the previous one, the default runs from step 0.
  e.getSpine()->setNerve(TMarchEnemyNerveChaseRuvio::get());
  // Leftovers of a walk under way, a saved target and a chosen detour side. If either survived
  // reset(), the walker would start again with a plan from its former life.
  e.mWaypoints.push(nullptr, {1.0f, 2.0f, 3.0f});
  e.getWalkerHook()->mDetourSide = 2;
  e.reset();
  EXPECT_EQ(currentNerve(e), TMarchEnemyNerveWalkStart::get());
  // While a nerve runs, getLatestNerve() answers with that one and the mLatest field holds the one
  // before it. Once the current nerve is null, getLatestNerve() names the one that has just ended,
  // as the chase test checks.
  EXPECT_EQ(e.getSpine()->getLatestNerve(), TMarchEnemyNerveWalkStart::get());
  EXPECT_EQ(e.getSpine()->mLatest, TMarchEnemyNerveChaseRuvio::get());
  EXPECT_EQ(e.getSpine()->getStackCount(), 0);
  EXPECT_EQ(e.mWaypoints.mCount, 0);
  EXPECT_EQ(e.getWalkerHook()->mDetourSide, 0);
  EXPECT_EQ(e.mTracer->mCurrent, -1) << "no rail";
}

TEST(MarchEnemy, HeldThirtyFramesOnDeadlyGroundAndKilledOnTheThirtyFirst) {
  MarchStage s;
  // The whole floor is deadly, so walking cannot take the enemy off it during the count.
  walker_test::markDeadlySquare(-3000.0f, -3000.0f, 3000.0f, 3000.0f);
  TestMarchManager m;
  TMarchEnemy& e = m.make({0.0f, 0.0f, 0.0f});
  // Taken before the first frame and compared exactly: while held, the walker must neither fall
  // nor settle by even a fraction.
  const float y = e.mPosition.y;
  for (int f = 1; f <= 30; ++f) {
    frames(s, e, 1);
    ASSERT_EQ(e.mLiveFlag & TLiveActor::LIVE_KILLED, 0u) << "frame " << f;
    EXPECT_EQ(e.mPosition.y, y) << "held at its height, frame " << f;
  }
  frames(s, e, 1);
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_KILLED, 0u) << "the 31st";
  EXPECT_EQ(currentNerve(e), TMinorEnemyNerveDie::get());
}

TEST(MarchEnemy, JumpsWaterWallsUpTo150HighOnly) {
  // The tops are world heights, and with the feet at 0 they are heights above the walker too. 150
  // equals the hook's mWaterEdgeHeight and is still jumped, 151 is just over it, and the plain
  // wall of kind 0 is not jumped even at 100.
  struct Case {
    std::uint16_t kind;
    float top;
    bool jumps;
  } cases[] = {{260, 150.0f, true}, {16644, 150.0f, true}, {260, 151.0f, false}, {0, 100.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " top " << c.top);
    // The player far beyond the wall: the walker marches at him and meets it.
    MarchStage s([&](fx::ColFile& f) { fx::col_add_wall_z(f, c.kind, -500.0f, 500.0f, 40.0f, -1.0f, c.top, false); },
                 {0.0f, 0.0f, 2500.0f});
    TestMarchManager m;
    TMarchEnemy& e = m.make({0.0f, 0.0f, 0.0f});
    bool jumped = false;
    // Stops at the first jump, so the checks inside run once. The wall is 40 away, which a walker
    // doing 0.8 a frame covers in 50 frames.
    for (int f = 0; f < 200 && !jumped; ++f) {
      // The height before the frame is needed because the lift of 5 happens in the same frame in
      // which the jump nerve shows up as current.
      const float y = e.mPosition.y;
      frames(s, e, 1);
      if (currentNerve(e) != TMinorEnemyNerveJump::get()) continue;
      jumped = true;
      EXPECT_NEAR(e.mPosition.y, y + 5.0f, 1e-3f) << "lifted 5";
      EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
      // Yaw 0 faces +z, so x takes the sine and z the cosine: at yaw 0 the velocity is (0, 1.5).
      // The speed is the top of the march range, not the walker's own mMoveSpeed.
      const float yaw = e.mRotation.y / kRadToDeg;
      EXPECT_NEAR(e.mVelocity.x, 1.5f * std::sin(yaw), 1e-3f) << "forward at the march speed's top";
      EXPECT_NEAR(e.mVelocity.z, 1.5f * std::cos(yaw), 1e-3f);
      // Interrupted: what it was doing resumes after the jump.
      EXPECT_EQ(e.getSpine()->mStack.mEntries[e.getSpine()->getStackCount() - 1], TMarchEnemyNerveGraphWander::get());
    }
    EXPECT_EQ(jumped, c.jumps);
    if (!c.jumps) {
      // Without a jump the walker must also not have slipped through, so it is still on the near
      // side of z 40.
      EXPECT_LT(e.mPosition.z, 40.0f) << "held at the wall";
    }
  }
}

TEST(MarchEnemy, ZigzagFollowsTheRailNodeValue) {
  struct Case {
    // Scales the zigzag angle parameter of 30 degrees: 65535 gives the full 30, 32768 about half
    // of it, 15, and 0 no zigzag at all.
    std::uint16_t value;
    float swing;  // the largest turn from the bearing, each side
  } cases[] = {{0, 0.0f}, {65535, 30.0f}, {32768, 15.0f}};
  for (const Case& c : cases) {
    MarchStage s;
    RailScope rails({{"main", {railNode(0, 0, {}, c.value)}}});
    TestMarchManager m;
    TMarchEnemy& e = m.make({0.0f, 0.0f, 0.0f});
    e.mTracer->setGraph(rails.graph("main"));
    // The zigzag takes its strength from the node the tracer stands on, so the graph goes in first
    // and then its single node is chosen.
    e.mTracer->setTo(0);
    e.mMoveSpeed = 1.0f;
    e.mTurnSpeed = 3.0f;
    e.mPosition = {0.0f, 0.0f, 0.0f};
    e.setWalkTarget({0.0f, 0.0f, 5000.0f});
    float most = -180.0f, least = 180.0f;
    // Long enough for the swing to reach its peak on both sides, which the checks of most and
    // least need.
    for (int f = 0; f < 1500; ++f) {
      // walkByKind() leaves its step in mFrameMove and does not change the position. The loop
      // stands in for the movement pass: clear the step, walk, then add x and z by hand.
      e.mFrameMove = {0.0f, 0.0f, 0.0f};
      e.walkByKind(0, 1.0f);
      e.mPosition.x += e.mFrameMove.x;
      e.mPosition.z += e.mFrameMove.z;
      // Worked out anew each frame, since weaving carries the walker off the line. At x 100, z
      // 1000 the target bears atan2(-100, 4000), about -1.4 degrees, and the swing is measured
      // from there.
      const float bearing = std::atan2(-e.mPosition.x, 5000.0f - e.mPosition.z) * kRadToDeg;
      float off = e.mRotation.y - bearing;
      // Folds a heading from the upper half of the circle: 350 against a bearing of 0 is a turn of
      // -10, not 350.
      if (off > 180.0f) off -= 360.0f;
      most = std::fmax(most, off);
      least = std::fmin(least, off);
    }
    if (c.swing == 0.0f) {
      EXPECT_NEAR(most, 0.0f, 1e-3f) << "straight at the target";
      EXPECT_NEAR(least, 0.0f, 1e-3f);
    } else {
      EXPECT_NEAR(most, c.swing, 1.0f) << c.value;
      EXPECT_NEAR(least, -c.swing, 1.0f) << c.value;
    }
  }
}

TEST(MarchEnemy, WalkingKindsScaleWithTheSpeedFactor) {
  MarchStage s;
  TestMarchManager m;
  TMarchEnemy& e = m.make({0.0f, 0.0f, 0.0f});
  // Kinds 1 and 2 both move and turn, with mMoveSpeed 1 and mTurnSpeed 4 each multiplied by factor
  // and speed factor: 3 x 0.5 gives a step of 1.5 and a turn of 6 degrees. Kind 3 turns on the
  // spot, kind 4 goes straight on here, and an unknown kind does nothing.
  struct Case {
    std::int32_t kind;
    float factor, speedFactor;
    float step;  // frame velocity length
    float yaw;   // after one step toward a target at 90 degrees
  } cases[] = {
      {1, 2.0f, 1.0f, 2.0f, 8.0f}, {2, 3.0f, 0.5f, 1.5f, 6.0f}, {3, 1.0f, 1.0f, 0.0f, 4.0f},
      {4, 1.0f, 1.0f, 1.0f, 0.0f},  // limit 0: outside the turn circle it does not turn
      {5, 1.0f, 1.0f, 0.0f, 0.0f},  // no such kind
  };
  for (const Case& c : cases) {
    // Every value that walkByKind() reads or changes is set again for each row; otherwise the yaw
    // of one row would carry over into the next.
    e.mMoveSpeed = 1.0f;
    e.mTurnSpeed = 4.0f;
    e.mSpeedFactor = c.speedFactor;
    e.mRotation.y = 0.0f;
    e.mPosition = {0.0f, 0.0f, 0.0f};
    // So far out on +x that the bearing is 90 degrees, the largest turn of 8 is not cut short, and
    // the target lies outside the turn circle in every row.
    e.setWalkTarget({300000.0f, 0.0f, 0.0f});
    e.mFrameMove = {0.0f, 0.0f, 0.0f};
    e.walkByKind(c.kind, c.factor);
    EXPECT_NEAR(std::hypot(e.mFrameMove.x, e.mFrameMove.z), c.step, 1e-4f) << c.kind;
    EXPECT_NEAR(e.mRotation.y, c.yaw, 1e-3f) << c.kind;
  }
}

TEST(MarchEnemy, ChaseEndsWhenThePlayerIsOutOfReachEvenClose) {
  // The player keeps just a pointer to his ground, so the triangles are declared outside the loop
  // and outlive each stage that points at them.
  TCollisionTriangle water;
  water.mKind = 256;
  TCollisionTriangle sea;
  sea.mKind = 16644;
  TCollisionTriangle sand;
  sand.mKind = 1793;
  // Each row differs from the first in one thing, the ground, a state bit, the height or the
  // distance, so a failing row names the rule that broke. The limits are inclusive: 650 above and
  // 2000 away still count as within reach.
  struct Case {
    const char* what;
    Vec player;
    const TCollisionTriangle* ground;
    std::uint32_t flags;
    bool ends;
  } cases[] = {
      {"close on land: on", {0, 0, 100}, &sand, 0, false},
      {"close, in water", {0, 0, 100}, &water, 0, true},
      {"close, on the sea", {0, 0, 100}, &sea, 0, true},
      {"state bit 0x2", {0, 0, 100}, &sand, 0x2, true},
      {"state bit 0x10000", {0, 0, 100}, &sand, 0x10000, true},
      {"state bit 0x20000", {0, 0, 100}, &sand, 0x20000, true},
      {"650 above: on", {0, 650, 100}, &sand, 0, false},
      {"651 above", {0, 651, 100}, &sand, 0, true},
      {"2000 away: on", {0, 0, 2000}, &sand, 0, false},
      {"2100 away", {0, 0, 2100}, &sand, 0, true},
  };
  for (const Case& c : cases) {
    MarchStage s({}, {0.0f, 0.0f, 100.0f});
    TestMarchManager m;
    TMarchEnemy& e = m.make({0.0f, 0.0f, 0.0f});
    frames(s, e, 1);  // settle on the floor
    e.mPosition = {0.0f, 0.0f, 0.0f};
    e.getSpine()->setNerve(TMarchEnemyNerveChaseRuvio::get());
    e.targetRuvio();
    // A first frame with the player in reach shows that the chase does run, so the null nerve
    // after the change can be put down to the change alone.
    frames(s, e, 1);
    ASSERT_EQ(currentNerve(e), TMarchEnemyNerveChaseRuvio::get()) << c.what << ": chasing on land";
    s.player->mPosition = c.player;
    s.player->mGroundPoly = c.ground;
    s.player->mFlags = c.flags;
    // Put back because the chase frame moved the walker, and the rows at 650 and 651 leave no room
    // for a shifted origin.
    e.mPosition = {0.0f, 0.0f, 0.0f};
    frames(s, e, 1);
    EXPECT_EQ(currentNerve(e) == nullptr, c.ends) << c.what;
    if (c.ends) {
      EXPECT_EQ(e.getSpine()->getLatestNerve(), TMarchEnemyNerveChaseRuvio::get()) << c.what;
    }
  }
}

TEST(MarchEnemy, SixteenWalkersRetryTheirSavedTargetsOnDifferentFrames) {
  MarchStage s;
  // Room for 16, so the manager indices run from 0 to 15 and each value of the low four bits
  // belongs to exactly one walker.
  TestMarchManager m(16);
  std::vector<TMarchEnemy*> walkers;
  for (int i = 0; i < 16; ++i) {
    TMarchEnemy& e = m.make({-1500.0f + 200.0f * i, 0.0f, 0.0f});
    e.control();  // on the floor (no ground yet counts as deadly, which skips the retry)
    // A detour point ahead, the former target saved; nothing stands between.
    e.mWaypoints.push(nullptr, {e.mPosition.x, 0.0f, 1000.0f});
    // While an actor is set, the walk target is wherever that actor stands; with null the stored
    // point counts.
    e.mWalkTargetActor = nullptr;
    e.mWalkTargetPoint = {e.mPosition.x + 300.0f, 0.0f, 0.0f};
    walkers.push_back(&e);
  }
  s.director.mCalcSteps = 5;
  // -1 means not resumed yet. The count starts at 5, so walkers 0 to 4 have missed their turn and
  // wait for steps 16 to 20, while walker 5 goes at once.
  std::vector<int> resumedAt(16, -1);
  // 32 frames are two full rounds of 16, so each walker gets a turn even after missing its first.
  for (int f = 5; f < 5 + 32; ++f) {
    // Set by hand instead of through frames(), which raises the count after each walker's pass:
    // all sixteen must run in the same step.
    s.director.mCalcSteps = f;
    for (int i = 0; i < 16; ++i) {
      walkers[i]->control();
      if (resumedAt[i] < 0 && walkers[i]->mWaypoints.mCount == 0) resumedAt[i] = f;
    }
  }
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(walkers[i]->mManagerIndex, i);
    // The first frame from 5 on whose low four bits are the walker's index.
    EXPECT_EQ(resumedAt[i], i >= 5 ? i : i + 16) << "walker " << i;
    EXPECT_EQ(walkers[i]->getWalkTargetPos().z, 1000.0f) << "walker " << i;
  }
}


TEST(MarchEnemy, TouchingThePlayerHopsAndWaitsUnlessJumpingDyingOrStarting) {
  struct Case {
    const char* what;
    const TNerveBase* current;
    bool hops;
  } cases[] = {
      {"wandering", TMarchEnemyNerveGraphWander::get(), true},
      {"chasing", TMarchEnemyNerveChaseRuvio::get(), true},
      {"jumping", TMinorEnemyNerveJump::get(), false},
      {"dying", TMinorEnemyNerveDie::get(), false},
      {"starting", TMarchEnemyNerveWalkStart::get(), false},
  };
  for (const Case& c : cases) {
    MarchStage s;
    RecordingPlayer player;
    // Swapped in before the walker is made, so that both its targeting and touchRuvio() meet the
    // recording player. refreshPlayerGlobals() follows each change of these pointers.
    gPlayerCurrent = gPlayer = &player;
    refreshPlayerGlobals();
    TestMarchManager m;
    TMarchEnemy& e = m.make({0.0f, 0.0f, 0.0f});
    TSpineBase& spine = *e.getSpine();
    // From an empty stack the count of 2 below is exactly what the touch pushed: the interrupted
    // nerve and the wait above it.
    spine.clearStack();
    spine.setNerve(c.current);
    e.touchRuvio();
    EXPECT_EQ(player.mMessages, std::vector<std::uint32_t>{14}) << c.what << ": the attack in any case";
    if (c.hops) {
      EXPECT_EQ(spine.getCurrentNerve(), TMinorEnemyNerveJump::get()) << c.what;
      ASSERT_EQ(spine.getStackCount(), 2) << c.what;
      EXPECT_EQ(spine.mStack.mEntries[0], c.current) << c.what << ": resumed after the wait";
      // Nerves are taken from the top, so after the hop comes the wait and only then what the
      // walker was doing.
      EXPECT_EQ(spine.mStack.mEntries[1], TMarchEnemyNerveAttackWait::get()) << c.what;
      // The hop starts; touching again while jumping starts no second hop.
      frames(s, e, 1);
      EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u) << c.what;
      e.touchRuvio();
      EXPECT_EQ(spine.getCurrentNerve(), TMinorEnemyNerveJump::get()) << c.what;
      EXPECT_EQ(spine.getStackCount(), 2) << c.what;
      EXPECT_EQ(player.mMessages.size(), 2u) << c.what;
    } else {
      EXPECT_EQ(spine.getCurrentNerve(), c.current) << c.what;
      EXPECT_EQ(spine.getStackCount(), 0) << c.what;
    }
    EXPECT_EQ(e.mVelocity.x, 0.0f) << c.what << ": no bounce";
    // The recording player is destroyed at the end of this pass, before the stage is, so the
    // globals must let go of it first.
    gPlayerCurrent = gPlayer = nullptr;
    refreshPlayerGlobals();
  }
}

// A wall 100 thick across z 400 to 500, x -300 to 300 (each face its own one-sided wall).
void thickWall(fx::ColFile& f) {
  // The last argument picks the side a face looks to: false for the low faces at z 400 and x -300,
  // true for the high ones, so all four look outward.
  fx::col_add_wall_z(f, 0, -300.0f, 300.0f, 400.0f, -1.0f, 500.0f, false);
  fx::col_add_wall_z(f, 0, -300.0f, 300.0f, 500.0f, -1.0f, 500.0f, true);
  fx::col_add_wall_x(f, 0, 400.0f, 500.0f, -300.0f, -1.0f, 500.0f, false);
  fx::col_add_wall_x(f, 0, 400.0f, 500.0f, 300.0f, -1.0f, 500.0f, true);
}

TEST(MarchEnemy, HeadOnWallIsPassedOnTheSideItDriftedToThenTheTargetResumed) {
  struct Case {
    // From x -30 toward a target at x 0 the walker drifts slightly to +x as it nears the wall, so
    // the detour goes round the end at x 300. Starting at 30 mirrors this.
    float startX;  // a little off the line to the target: the drift
    float side;    // +1: past x 300, -1: past x -300
  } cases[] = {{-30.0f, 1.0f}, {30.0f, -1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from x " << c.startX);
    MarchStage s(thickWall);
    TestMarchManager m;
    TMarchEnemy& e = m.make({c.startX, 0.0f, 0.0f});
    frames(s, e, 1);
    e.getSpine()->setNerve(TMarchEnemyNerveChaseRuvio::get());
    e.setWalkTarget({0.0f, 0.0f, 1600.0f});
    bool detoured = false, resumed = false, reached = false;
    for (int f = 0; f < 3000 && !reached; ++f) {
      // Read before the frame because frames() raises the count afterwards; the retry below is
      // judged by the value control() saw.
      const int step = s.director.mCalcSteps;
      frames(s, e, 1);
      // Strict comparisons: a walker exactly on a face still counts as outside.
      const bool inWall = e.mPosition.z > 400.0f && e.mPosition.z < 500.0f && std::fabs(e.mPosition.x) < 300.0f;
      ASSERT_FALSE(inWall) << "frame " << f << " at " << e.mPosition.x << " " << e.mPosition.z;
      if (!detoured && e.mWaypoints.mCount == 1) {
        detoured = true;
        // Multiplying by the side lets one check serve both ends: x -350 with side -1 gives 350,
        // which is past 300.
        EXPECT_GT(e.getWalkTargetPos().x * c.side, 300.0f) << "past the end on the drifted side";
        EXPECT_EQ(e.mWaypoints.mEntries[0].mPoint.z, 1600.0f) << "the former target saved";
      }
      // The saved target leaves the waypoint list when the walker takes it up again, so an empty
      // list after a detour marks the resumption.
      if (detoured && !resumed && e.mWaypoints.mCount == 0) {
        resumed = true;
        EXPECT_EQ(step & 15, 0) << "walker 0 retries on frames 0 mod 16";
        EXPECT_EQ(e.getWalkTargetPos().z, 1600.0f);
        EXPECT_GT(e.mPosition.x * c.side, 300.0f) << "only once past the end";
      }
      reached = std::hypot(e.mPosition.x, e.mPosition.z - 1600.0f) < 50.0f;
    }
    EXPECT_TRUE(detoured);
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(reached) << e.mPosition.x << " " << e.mPosition.z;
  }
}

TEST(MarchEnemy, SightingHopsThenChasesOrGoesBackToTheRail) {
  struct Case {
    std::uint32_t behaviour;
    std::vector<const TNerveBase*> stack;  // bottom first
    bool targetsPlayer;
  } cases[] = {
      {0, {TMarchEnemyNerveGraphWander::get(), TMarchEnemyNerveChaseRuvio::get(), TMinorEnemyNerveJump::get()}, true},
      {TMinorEnemy::kBehaveBackToRail,
       {TMarchEnemyNerveGraphWander::get(), TMarchEnemyNerveGoToRail::get(), TMinorEnemyNerveJump::get()}, false},
  };
  for (const Case& c : cases) {
    MarchStage s({}, {0.0f, 0.0f, 300.0f});
    TestMarchManager m;
    TMarchEnemy& e = m.make({0.0f, 0.0f, 0.0f});
    e.mBehaviourFlags = c.behaviour;
    frames(s, e, 1);  // walk start, first frame
    // reset() had already targeted the player. With another target set here, the later check shows
    // whether the sighting itself chose him.
    e.setWalkTarget({500.0f, 0.0f, 0.0f});
    // A saved target as a marker: the chase must drop it, while going back to the rail must keep
    // it.
    e.mWaypoints.push(nullptr, {});
    e.getSpine()->clearStack();
    e.getSpine()->setNerve(TMarchEnemyNerveGraphWander::get());
    frames(s, e, 1);
    ASSERT_EQ(currentNerve(e), nullptr) << "the wander ends on sighting (300 ahead)";
    // The wander puts itself at the bottom, then the chase or the way back to the rail, then the
    // hop. Taken from the top, the hop comes first and the wander resumes last.
    TSpineBase& spine = *e.getSpine();
    ASSERT_EQ(spine.getStackCount(), static_cast<std::int32_t>(c.stack.size())) << c.behaviour;
    for (std::size_t i = 0; i < c.stack.size(); ++i)
      EXPECT_EQ(spine.mStack.mEntries[i], c.stack[i]) << c.behaviour << " " << i;
    EXPECT_EQ(e.mWalkTargetActor == s.player, c.targetsPlayer) << c.behaviour;
    EXPECT_EQ(e.mWaypoints.mCount == 0, c.targetsPlayer) << c.behaviour;
    // Next frame the hop.
    frames(s, e, 1);
    EXPECT_EQ(currentNerve(e), TMinorEnemyNerveJump::get());
    EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
  }
}

TEST(MarchEnemy, GoToRailLeadsAwayUntilFarOrThePlayerTurnsAway) {
  // Node 0 at the walker, 1 toward the player (+z), 2 away from him (-z).
  struct Case {
    const char* what;
    float playerZ;
    std::uint32_t flags;  // set after the first frame
    bool ends;
    // -500 is the node leading away from the player, 777 the waypoint pushed between the two
    // frames, so the value tells whether the saved target was taken back.
    float targetZ;  // the walk target after the second frame
  } cases[] = {
      {"near: along the rail away from him", 300.0f, 0, false, -500.0f},
      {"past the give-up length: ends", 2100.0f, 0, true, -500.0f},
      {"state bit 0x2: the saved target back, ends", 300.0f, 0x2, true, 777.0f},
  };
  for (const Case& c : cases) {
    MarchStage s({}, {0.0f, 0.0f, 300.0f});
    RailScope rails({{"main", {railNode(0, 0, {1, 2}), railNode(0, 500, {0}), railNode(0, -500, {0})}}});
    TestMarchManager m;
    TMarchEnemy& e = m.make({0.0f, 0.0f, 0.0f});
    e.mTracer->setTo(0);
    e.getSpine()->setNerve(TMarchEnemyNerveGoToRail::get());
    frames(s, e, 1);
    ASSERT_EQ(currentNerve(e), TMarchEnemyNerveGoToRail::get()) << c.what;
    EXPECT_EQ(e.mTracer->mCurrent, 2) << c.what << ": the neighbour leading away";
    // Changed after the first frame, so that in every row node 2 is chosen against a player at z
    // 300 and just the second frame sees the new state.
    s.player->mPosition.z = c.playerZ;
    s.player->mFlags = c.flags;
    e.mWaypoints.push(nullptr, {0.0f, 0.0f, 777.0f});
    frames(s, e, 1);
    EXPECT_EQ(currentNerve(e) == nullptr, c.ends) << c.what;
    EXPECT_EQ(e.getWalkTargetPos().z, c.targetZ) << c.what;
  }
}

TEST(MarchEnemy, AttackWaitLastsItsParameterAndAppearChaseShowsOnStepTen) {
  for (const std::int32_t wait : {0, 5, 120}) {
    MarchStage s;
    TestMarchManager m;
    m.params().mSLAttackWait.set(wait);
    TMarchEnemy& e = m.make({0.0f, 0.0f, 0.0f});
    e.getSpine()->setNerve(TMarchEnemyNerveAttackWait::get());
    int n = 0;
    // Counts the frames the wait stays current: a wait of 0 still takes one. The cap of 500 ends
    // the loop if the nerve never does, and is well above the longest expected count, 121.
    while (currentNerve(e) == TMarchEnemyNerveAttackWait::get() && n < 500) {
      frames(s, e, 1);
      ++n;
    }
    EXPECT_EQ(n, wait + 1) << "steps 0 to " << wait;
  }
  {
    MarchStage s({}, {0.0f, 0.0f, 300.0f});
    TestMarchManager m;
    TMarchEnemy& e = m.make({0.0f, 0.0f, 0.0f});
    e.mLiveFlag |= TLiveActor::LIVE_HIDDEN;
    e.getSpine()->setNerve(TMarchEnemyNerveAppearChase::get());
    // Ten frames run steps 0 to 9, so the enemy becomes visible in the eleventh.
    frames(s, e, 10);
    EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "steps 0 to 9 hidden";
    EXPECT_EQ(e.mWalkTargetActor, s.player);
    frames(s, e, 1);
    EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "shown on step 10";
    EXPECT_EQ(currentNerve(e), TMarchEnemyNerveAppearChase::get());
  }
  {
    // Out of reach: a wait, then the same chase again.
    MarchStage s({}, {0.0f, 0.0f, 300.0f});
    // One of the bits that end a chase, set while the player is just 300 away, so distance cannot
    // be the cause.
    s.player->mFlags = 0x20000;
    TestMarchManager m;
    TMarchEnemy& e = m.make({0.0f, 0.0f, 0.0f});
    TSpineBase& spine = *e.getSpine();
    spine.clearStack();
    spine.setNerve(TMarchEnemyNerveAppearChase::get());
    frames(s, e, 1);
    EXPECT_EQ(currentNerve(e), nullptr);
    ASSERT_EQ(spine.getStackCount(), 2);
    // The nerve puts itself back below the wait, so the wait runs first and the chase is then
    // tried again.
    EXPECT_EQ(spine.mStack.mEntries[0], TMarchEnemyNerveAppearChase::get());
    EXPECT_EQ(spine.mStack.mEntries[1], TMinorEnemyNerveWait::get());
  }
}

TEST(MarchEnemy, AppearingFromAParentTakesItsRotationAndDiesQuickly) {
  MarchStage s;
  TestMarchManager m;
  TMarchEnemy& parent = m.make({0.0f, 0.0f, 0.0f});
  TMarchEnemy& e = m.make({0.0f, 0.0f, 0.0f});
  // Three different angles, one of them negative, so that a swapped, dropped or wrapped axis would
  // show.
  parent.mRotation = {10.0f, 200.0f, -30.0f};
  e.appearFromParent(&parent);
  EXPECT_EQ(e.mRotation.x, 10.0f);
  EXPECT_EQ(e.mRotation.y, 200.0f);
  EXPECT_EQ(e.mRotation.z, -30.0f);
  EXPECT_EQ(e.mQuickDeath, 1);
}

TEST(MarchEnemy, ChaseTargetNearAndFar) {
  MarchStage s;
  TestMarchManager m;
  TMarchEnemy& e = m.make({0.0f, 0.0f, 0.0f});
  // Near means less than 100 measured on the ground plane, far means more than 2000 measured in
  // space; 100 and 2000 themselves are neither. A target 2001 straight overhead is therefore both
  // at once.
  struct Case {
    Vec target;
    bool near, far;
  } cases[] = {
      {{99.0f, 0.0f, 0.0f}, true, false},       {{0.0f, 1500.0f, 99.0f}, true, false},  // height does not count
      {{100.0f, 0.0f, 0.0f}, false, false},     {{0.0f, 0.0f, 2000.0f}, false, false},
      {{0.0f, 2001.0f, 0.0f}, true, true},  // far is 3D
  };
  for (const Case& c : cases) {
    // The player set by reset() would otherwise take the place of the point, and every row would
    // measure the distance to him.
    e.mPathNodeTargetActor = nullptr;
    e.mPathNodeTargetPoint = c.target;
    EXPECT_EQ(e.isNearChaseTarget(), c.near) << c.target.x << " " << c.target.y << " " << c.target.z;
    EXPECT_EQ(e.isChaseTargetFar(), c.far) << c.target.x << " " << c.target.y << " " << c.target.z;
  }
}

TEST(MarchEnemy, ScriptNerveIds) {
  registerSmallEnemyNerves();
  registerSmallEnemyNerves();  // again: the same table
  // In id order: the position in this table is the id a script passes, so a nerve that changes
  // places changes what scripts start.
  const TNerveBase* expected[] = {
      TMinorEnemyNerveFreeze::get(),       TMinorEnemyNerveDie::get(),         TMinorEnemyNerveJump::get(),
      TMinorEnemyNerveSpinJump::get(),     TMarchEnemyNerveWalkStart::get(),   TMarchEnemyNerveGraphWander::get(),
      TMarchEnemyNerveGoToRail::get(),     TMarchEnemyNerveChaseRuvio::get(),  TMarchEnemyNerveAttackWait::get(),
      TMarchEnemyNerveAppearChase::get(),
  };
  for (int id = 0; id < 10; ++id) EXPECT_EQ(getNerveByScriptId(id), expected[id]) << id;
  EXPECT_EQ(getNerveByScriptId(89), TypicalEnemyNerveWalk::get());
  EXPECT_EQ(getNerveByScriptId(10), nullptr) << "the goop blobs' ids are theirs";
}

}  // namespace
