// The generic enemy over hand-made rails, a small collision map and a stand-in manager: steering
// with its turn limits and turn circle, the progress counter, waypoints against walls, the model
// matrix modes, messages, appearances with the nerve chain, rail node choices and the scene record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Enemy/RailGraph.h"
#include "Map/MapCollision.h"
#include "Strategic/AnmModel.h"
#include "Strategic/script/SpineBase.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "port/region.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/collision_map.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"
#include "tools/fixtures/game_disc/rail_file.h"

namespace {

namespace fx = kvr::fixtures;

KVR_TEST_ROOT_HEAP();
// Reuses a sine table that is already set and builds one only when mSin is null. The first test
// asserts the flag, so a failed build shows up there and not as odd angles.
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

class TestEnemy : public TGenericEnemy {
public:
  explicit TestEnemy(const char* name = "enemy") : TGenericEnemy(name) {}
};

// A rail group over a written rail file, kept alive with its bytes.
struct Rails {
  // The byte vector is filled in the initialiser list because the group in the body is built over
  // its data pointer and size.
  explicit Rails(const std::vector<fx::RailSpec>& rails) : file(fx::rail_file(rails)) {
    group = std::make_unique<TRailGraphGroup>(file.data(), static_cast<std::uint32_t>(file.size()));
  }
  TRailGraph* graph(const char* name) const { return group->getGraph(name); }
  // Declared ahead of the group: members are destroyed in reverse order, so the graphs go before
  // the bytes they were built from.
  std::vector<std::uint8_t> file;
  std::unique_ptr<TRailGraphGroup> group;
};

fx::RailNodeSpec node(std::int16_t x, std::int16_t z, std::vector<std::uint16_t> links, std::uint32_t flags = 0) {
  fx::RailNodeSpec n;
  n.x = x;
  n.z = z;
  n.flags = flags;
  // A link names the index of another node in the same rail. It is written for one direction, so
  // the rails below also list the way back on the other node.
  for (std::uint16_t l : links) n.links.push_back({l, -1.0f});
  return n;
}


// The radius cases follow from a chord: a step v that turns by a spans a chord of a circle, so r =
// v / (2 sin(a/2)). For v 10 and a 30 that is 10 / 0.5176, about 19.32, the same value as the
// cosine form in the table.
TEST(GenericEnemyTurn, TurnCircleHelpersAtTheirEdges) {
  ASSERT_TRUE(kSineTable);
  struct Case {
    const char* what;
    float v, a, radius;
  } radii[] = {
      {"a turn of 90 walks no circle", 10.0f, 90.0f, 0.0f},
      {"above 90 too", 10.0f, 135.0f, 0.0f},
      {"no turn: the straight line", 10.0f, 0.0f, 100000.0f},
      {"30 degrees", 10.0f, 30.0f, 10.0f * std::cos(15.0f * 0.0174532925f) / 0.5f},
  };
  for (const Case& c : radii) EXPECT_NEAR(calcTurnRadius(c.v, c.a), c.radius, 0.05f) << c.what;

  // The inverse is acos(1 - v*v / (2*r*r)). With v 10 and r 5 the argument is 1 - 100/50 = -1, so
  // 180 degrees. With v 30 and r 10 it is -3.5, outside acos, and must be held at -1. The radius
  // is squared, so its sign drops out; 0 would divide by zero and has its own result of 0.
  struct AngleCase {
    const char* what;
    float v, r, angle;
  } angles[] = {
      {"no radius", 10.0f, 0.0f, 0.0f},
      {"standing still", 0.0f, 5.0f, 0.0f},
      {"argument exactly -1", 10.0f, 5.0f, 180.0f},
      {"argument below -1", 30.0f, 10.0f, 180.0f},
      {"a step as long as the radius", 10.0f, 10.0f, std::acos(0.5f) * 57.2957795f},
      {"a negative radius walks the same circle", 10.0f, -10.0f, std::acos(0.5f) * 57.2957795f},
  };
  for (const AngleCase& c : angles) EXPECT_NEAR(calcTurnAngleForRadius(c.v, c.r), c.angle, 0.001f) << c.what;
}

// Yaw 0 faces +z and yaw 90 faces +x, so the heading to a target is atan2(x, z) in degrees. In
// these cases v is the step length, b the largest turn in one call and offset an angle added to
// the heading. A target exactly 180 degrees away could be turned to either way, and the positive
// turn is expected.
TEST(GenericEnemyTurn, WalkToTargetTurnsWithinItsLimit) {
  struct Case {
    const char* what;
    float yaw;
    Vec target;
    float v, b, offset;
    // In the widened case the enemy is inside its turn circle, so half the distance serves as the
    // radius: step 10 on radius 10 gives the 60 degrees of the helper test. In the last case the
    // heading is 315, so from 5 the short way is -50, cut to -10; the resulting -5 is stored as
    // 355.
    float expectedYaw;
  } cases[] = {
      {"exactly behind turns +b", 0.0f, {0.0f, 0.0f, -1000.0f}, 5.0f, 10.0f, 0.0f, 10.0f},
      {"behind from a yaw of 90", 90.0f, {-1000.0f, 0.0f, 0.0f}, 5.0f, 10.0f, 0.0f, 100.0f},
      {"to the left is a negative turn", 90.0f, {0.0f, 0.0f, 1000.0f}, 5.0f, 10.0f, 0.0f, 80.0f},
      {"within the limit the heading is taken", 0.0f, {1000.0f, 0.0f, 1000.0f}, 5.0f, 50.0f, 0.0f, 45.0f},
      {"a limit of 90 or more applies away from the enemy", 0.0f, {1000.0f, 0.0f, 0.0f}, 5.0f, 120.0f, 0.0f, 90.0f},
      {"a limit of 90 or more with the target on the enemy turns none", 30.0f, {0.0f, 0.0f, 0.0f}, 5.0f, 120.0f, 0.0f, 30.0f},
      // v 10, b 5: the turn circle is about 229 across; 20 away the limit is acos(1 - 200/400) = 60.
      {"inside the turn circle the limit widens", 0.0f, {0.0f, 0.0f, -20.0f}, 10.0f, 5.0f, 0.0f, 60.0f},
      {"the heading offset is added", 0.0f, {0.0f, 0.0f, 1000.0f}, 5.0f, 90.0f, 30.0f, 30.0f},
      {"the yaw is kept in [0, 360)", 5.0f, {-1000.0f, 0.0f, 1000.0f}, 5.0f, 10.0f, 0.0f, 355.0f},
  };
  for (const Case& c : cases) {
    TestEnemy e;
    e.mRotation.y = c.yaw;
    e.setWalkTarget(c.target);
    e.walkToTarget(c.v, c.b, c.offset);
    EXPECT_NEAR(e.mRotation.y, c.expectedYaw, 0.01f) << c.what;
    // The frame's move is checked against the yaw after the turn, so the enemy must turn first and
    // then step v along its new heading. Computing the move from the old yaw would fail each case
    // that turns.
    const float rad = e.mRotation.y * 0.0174532925f;
    EXPECT_NEAR(e.mFrameMove.x, c.v * std::sin(rad), 0.01f) << c.what;
    EXPECT_NEAR(e.mFrameMove.z, c.v * std::cos(rad), 0.01f) << c.what;
  }
}

// The stored distance is a reference point and not the last frame's value. It changes only when
// the distance differs from it by 100 or more, in either direction. At 950 and 901 the reference
// stays 1000, so slow steps add up until 900 counts as progress, and moving away to 1100 also
// clears the counter.
TEST(GenericEnemyTurn, WalkToTargetCountsFramesWithoutProgress) {
  TestEnemy e;
  e.setWalkTarget({0.0f, 0.0f, 1000.0f});
  struct Step {
    float distance;
    std::int32_t frames;
    float last;
  } steps[] = {
      {1000.0f, 0, 1000.0f},  // 1000 from the 0 a new target starts with
      {1000.0f, 1, 1000.0f}, {950.0f, 2, 1000.0f}, {901.0f, 3, 1000.0f},
      {900.0f, 0, 900.0f},  // 100 nearer is progress
      {880.0f, 1, 900.0f},  {1100.0f, 0, 1100.0f},
  };
  for (const Step& s : steps) {
    // Puts the enemy on the z axis at the wanted distance before each call, so the steps depend on
    // the table alone and not on movement.
    e.mPosition = {0.0f, 0.0f, 1000.0f - s.distance};
    e.walkToTarget(1.0f, 10.0f, 0.0f);
    EXPECT_EQ(e.mFramesWithoutProgress, s.frames) << s.distance;
    EXPECT_EQ(e.mLastTargetDist, s.last) << s.distance;
  }
  // A new target clears both values. Without that, the frames counted against the old target would
  // carry over to the new one.
  e.setWalkTarget({5.0f, 0.0f, 5.0f});
  EXPECT_EQ(e.mFramesWithoutProgress, 0);
  EXPECT_EQ(e.mLastTargetDist, 0.0f);
}

// The return value judges the angle as it was before the turn, with a strict comparison. A limit
// of 90 against an angle of 90 lands on the heading but still returns false, while 91 returns
// true. From 350 the way to 0 is +10 across the wrap and not -350.
TEST(GenericEnemyTurn, TurnToTargetAndSway) {
  struct Case {
    float yaw, limit;
    Vec target;
    float expectedYaw;
    bool facing;
  } cases[] = {
      {0.0f, 10.0f, {0.0f, 0.0f, 100.0f}, 0.0f, true},
      {0.0f, 10.0f, {100.0f, 0.0f, 0.0f}, 10.0f, false},
      {0.0f, 90.0f, {100.0f, 0.0f, 0.0f}, 90.0f, false},  // exactly the limit is not within it
      {0.0f, 91.0f, {100.0f, 0.0f, 0.0f}, 90.0f, true},   {350.0f, 20.0f, {0.0f, 0.0f, 100.0f}, 0.0f, true},
      {0.0f, 10.0f, {0.0f, 0.0f, -100.0f}, 10.0f, false},
  };
  for (const Case& c : cases) {
    TestEnemy e;
    e.mRotation.y = c.yaw;
    e.setWalkTarget(c.target);
    EXPECT_EQ(e.turnToTarget(c.limit), c.facing) << c.yaw << " " << c.target.x;
    EXPECT_NEAR(e.mRotation.y, c.expectedYaw, 0.01f) << c.yaw << " " << c.target.x;
  }

  // With the rail's ratio 0 the sway is a plain walk; otherwise the sway bends the heading, and
  // inside the turn circle the turn is free.
  TestEnemy plain, swaying;
  for (TestEnemy* e : {&plain, &swaying}) e->setWalkTarget({0.0f, 0.0f, 1000.0f});
  plain.mTracer->mRatio = 0.0f;
  plain.walkToTargetSway(5.0f, 10.0f, 400.0f, 30.0f);
  EXPECT_NEAR(plain.mRotation.y, 0.0f, 0.01f);
  swaying.mTracer->mRatio = 1.0f;
  // d 1000 in periods of 400: s 200, sin(180) = 0; at d 900: s 100, sin(90) = 1, so +30 (limit 50).
  swaying.walkToTargetSway(5.0f, 50.0f, 400.0f, 30.0f);
  EXPECT_NEAR(swaying.mRotation.y, 0.0f, 0.05f);
  // Moving to z 100 leaves 900 to the target, a quarter of a period past two whole ones, where the
  // sway is at its peak. The yaw is set back so that only the sway shows in the result.
  swaying.mPosition.z = 100.0f;
  swaying.mRotation.y = 0.0f;
  swaying.walkToTargetSway(5.0f, 50.0f, 400.0f, 30.0f);
  EXPECT_NEAR(swaying.mRotation.y, 30.0f, 0.05f);
  // The target is 20 behind and the turn circle for v 10, b 5 is about 229 across. walkToTarget
  // would stop at 60 degrees here; the swaying walk turns the full 180 in one call. Period and
  // sway are both 0, leaving the bare heading.
  TestEnemy inside;
  inside.mTracer->mRatio = 1.0f;
  inside.setWalkTarget({0.0f, 0.0f, -20.0f});
  inside.walkToTargetSway(10.0f, 5.0f, 0.0f, 0.0f);
  EXPECT_NEAR(inside.mRotation.y, 180.0f, 0.01f);
}

// A point is seen when it is within range and within the angle of the facing direction, or when it
// is within the near radius whatever its direction. The point 50 behind is therefore seen with a
// near radius of 100 and the one 500 behind is not. The point at (500, 10) is well in range but
// almost 89 degrees off.
TEST(GenericEnemySight, SightAndPathNode) {
  TestEnemy e;
  e.mRotation.y = 0.0f;
  struct Case {
    Vec point;
    float range, angle, nearRadius;
    bool seen;
  } cases[] = {
      {{0.0f, 0.0f, 500.0f}, 1000.0f, 60.0f, 0.0f, true},  {{0.0f, 0.0f, 1500.0f}, 1000.0f, 60.0f, 0.0f, false},
      {{500.0f, 0.0f, 10.0f}, 1000.0f, 60.0f, 0.0f, false}, {{0.0f, 0.0f, -50.0f}, 1000.0f, 60.0f, 100.0f, true},
      {{0.0f, 0.0f, -500.0f}, 1000.0f, 60.0f, 100.0f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(e.isInSight(c.point, c.range, c.angle, c.nearRadius), c.seen) << c.point.z;

  // The near test is strict: 99 away is near and 100 is not.
  e.setWalkTarget({0.0f, 0.0f, 99.0f});
  EXPECT_TRUE(e.isNearCurPathNode());
  e.setWalkTarget({0.0f, 0.0f, 100.0f});
  EXPECT_FALSE(e.isNearCurPathNode());
  TestEnemy other("other");
  other.mPosition = {0.0f, 50.0f, 0.0f};
  // The walk target is still 100 away, which just failed, so the true result must come from the
  // actor. A set target actor takes precedence over the stored point.
  e.mPathNodeTargetActor = &other;
  EXPECT_TRUE(e.isNearCurPathNode());
}

// Entries are pushed at z 500, 600 and so on, and the last one pushed is taken first. With two
// entries the enemy gets 600 and one stays behind. Taking an entry makes it the walk target and
// lowers the count, which may reach 0.
TEST(GenericEnemyWaypoints, PoppedWhenReachedOrWhenNoWallIsAhead) {
  struct Case {
    const char* what;
    bool wall;
    float targetZ;  // the current walk target
    std::int32_t entries;
    std::int32_t expectedCount;
    float expectedTargetZ;
  } cases[] = {
      {"reached with one entry left: the entry, count 0", false, 10.0f, 1, 0, 500.0f},
      {"reached even with a wall", true, 10.0f, 1, 0, 500.0f},
      {"not reached, no wall ahead: the top entry", false, 400.0f, 2, 1, 600.0f},
      {"not reached, a wall ahead: nothing changes", true, 400.0f, 2, 2, 400.0f},
      {"no entries: nothing", false, 400.0f, 0, 0, 400.0f},
  };
  for (const Case& c : cases) {
    CollisionMap map(
        [&](fx::ColFile& f) {
          fx::col_add_floor(f, 0, -2000.0f, -2000.0f, 2000.0f, 2000.0f, 0.0f);
          // The wall at 30 lies beyond the near target at z 10 but before the far one at 400, so
          // it blocks only the walk that is not finished yet.
          if (c.wall) fx::col_add_wall_z(f, 0, -1000.0f, 1000.0f, 30.0f, -100.0f, 800.0f, false);
        },
        "waypoints");
    TestEnemy e;
    e.setWalkTarget({0.0f, 0.0f, c.targetZ});
    for (std::int32_t i = 0; i < c.entries; ++i) e.mWaypoints.push(nullptr, {0.0f, 0.0f, 500.0f + 100.0f * i});
    e.followWaypoints();
    EXPECT_EQ(e.mWaypoints.mCount, c.expectedCount) << c.what;
    EXPECT_EQ(e.getWalkTargetPos().z, c.expectedTargetZ) << c.what;
  }
  // The stack holds four entries. A fifth push returns false, so a caller has to check the result
  // to know whether its waypoint was stored.
  TestEnemy full;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(full.mWaypoints.push(nullptr, {}));
  EXPECT_FALSE(full.mWaypoints.push(nullptr, {}));
}

// The enemy's model for the matrix tests (its keeper is not the actor's: taken back before the end).
struct BoundModel {
  // Declare this after its enemy in a test: locals are destroyed in reverse, and the destructor
  // writes to the enemy through the reference.
  explicit BoundModel(TGenericEnemy& e) : enemy(e), anm(nullptr) {
    anm.mModel = &instance;
    enemy.mAnmModel = &anm;
  }
  ~BoundModel() { enemy.mAnmModel = nullptr; }
  TGenericEnemy& enemy;
  // Comes before the model that points at it, so it is still there when that model is destroyed.
  Z3DModelInstance instance;
  TAnmModel anm;
};

TEST(GenericEnemyModel, MatrixModes) {
  TCollisionTriangle flat;
  flat.mNormal = {0.0f, 1.0f, 0.0f};
  TCollisionTriangle noGround = flat;
  noGround.mFlags = TCollisionTriangle::kFlagNoGround;
  TCollisionTriangle slope;
  // Already of unit length, since 0.36 + 0.64 = 1, so its components can be compared directly with
  // the expected y axis.
  slope.mNormal = {0.6f, 0.8f, 0.0f};
  struct Case {
    const char* what;
    std::uint8_t mode;
    const TCollisionTriangle* ground;
    const TCollisionTriangle* align;
    bool airborne;
    // In mode 2 the yaw plays no part. The y axis is the normal n, x is n cross up made unit
    // length, and z is x cross y: for the slope (0, 0, 0.6) becomes (0, 0, 1), and z is (-0.8,
    // 0.6, 0). With a vertical normal the first cross product is zero, so x and z are zero
    // vectors.
    Vec x, y, z;  // the expected axes (columns)
  } cases[] = {
      {"mode 0: the angles (yaw 90)", 0, &flat, nullptr, false, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      {"mode 1: the ground normal and the yaw", 1, &flat, nullptr, false, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      {"mode 1 on no ground: the angles", 1, &noGround, nullptr, false, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      {"mode 2 with a vertical normal: zero x and z", 2, &flat, &flat, false, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}},
      {"mode 2 on a slope", 2, &flat, &slope, false, {0, 0, 1}, {0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}},
      {"mode 2 airborne: as mode 1", 2, &flat, &slope, true, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      {"mode 2 without a polygon: as mode 1", 2, &flat, nullptr, false, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    TestEnemy e;
    BoundModel bound(e);
    e.mRotation = {0.0f, 90.0f, 0.0f};
    e.mPosition = {1.0f, 2.0f, 3.0f};
    e.mScale = {2.0f, 3.0f, 4.0f};
    e.mModelMtxMode = c.mode;
    e.mGroundPoly = c.ground;
    e.mAlignPolygon = c.align;
    if (c.airborne) e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    e.setModelBaseMtx();
    const Mtx& m = bound.instance.mBaseMatrix;
    // The matrix has three rows and four columns: the first three columns are the axes and the
    // last is the position.
    const Vec axes[3] = {c.x, c.y, c.z};
    for (int col = 0; col < 3; ++col) {
      EXPECT_NEAR(m[0][col], axes[col].x, 1e-3f) << c.what << " column " << col;
      EXPECT_NEAR(m[1][col], axes[col].y, 1e-3f) << c.what << " column " << col;
      EXPECT_NEAR(m[2][col], axes[col].z, 1e-3f) << c.what << " column " << col;
    }
    EXPECT_EQ(m[0][3], 1.0f) << c.what;
    EXPECT_EQ(m[1][3], 2.0f) << c.what;
    EXPECT_EQ(m[2][3], 3.0f) << c.what;
    // The axes above were expected at unit length although the enemy is scaled by 2, 3 and 4. The
    // scale travels separately on the model instance and must not be multiplied into the matrix as
    // well.
    EXPECT_EQ(bound.instance.mScale.z, 4.0f) << c.what;
  }
}

// Being held takes both sides: message 4 records the holder on the enemy, and the holder must
// point back through mHeldObj. Only then does the enemy take over the holder's matrix, and its own
// position follows from the last column.
TEST(GenericEnemyModel, HeldEnemyFollowsItsHolder) {
  TestEnemy e, holder("holder");
  BoundModel own(e), held(holder);
  held.instance.mBaseMatrix[0][3] = 7.0f;
  held.instance.mBaseMatrix[1][3] = 8.0f;
  held.instance.mBaseMatrix[2][3] = 9.0f;
  ASSERT_TRUE(e.receiveMessage(&holder, 4));
  // Not mutual yet: the enemy keeps its own matrix.
  e.setModelBaseMtx();
  EXPECT_EQ(e.mPosition.x, 0.0f);
  holder.mHeldObj = &e;
  e.setModelBaseMtx();
  EXPECT_EQ(e.mPosition.x, 7.0f);
  EXPECT_EQ(e.mPosition.z, 9.0f);
  EXPECT_EQ(own.instance.mBaseMatrix[1][3], 8.0f);
}

// Message 4 takes the enemy only if nobody holds it, and a second taker is refused without
// replacing the first. Messages 0, 1 and 2 are accepted and kill; the other numbers tried are
// refused and change no kill flag.
TEST(GenericEnemyMessages, TakeOnceAndKillByTheFirstThree) {
  struct Case {
    std::uint32_t message;
    bool held;
    bool taken;
    bool killed;
  } cases[] = {
      {4, false, true, false}, {4, true, false, false}, {0, false, true, true}, {1, false, true, true},
      {2, false, true, true},  {3, false, false, false}, {6, false, false, false}, {15, false, false, false},
  };
  for (const Case& c : cases) {
    TestEnemy e, sender("sender"), first("first");
    if (c.held) e.mHolder = &first;
    EXPECT_EQ(e.receiveMessage(&sender, c.message), c.taken) << c.message;
    // Both bits must be set for a kill, hence the comparison with the whole mask instead of a test
    // for non-zero.
    EXPECT_EQ((e.mLiveFlag & 0x41u) == 0x41u, c.killed) << c.message;
    if (c.message == 4) {
      EXPECT_EQ(e.mHolder, c.held ? &first : &sender);
    }
  }
}

// Nerves that count their runs; the walk nerve finishes when told.
int gWalkRuns = 0;
int gDefaultRuns = 0;
bool gWalkDone = false;
struct WalkNerve : TNerveT<WalkNerve> {
  bool execute(TSpineBase*) const override {
    ++gWalkRuns;
    return gWalkDone;
  }
};
struct DefaultNerve : TNerveT<DefaultNerve> {
  bool execute(TSpineBase*) const override {
    ++gDefaultRuns;
    return false;
  }
};
struct OtherNerve : TNerveT<OtherNerve> {
  bool execute(TSpineBase*) const override { return false; }
};

// The counts are read straight after generateAt, so the call itself must run the spine once. If a
// nerve is current it gets that run and the default is stacked behind it; if none is, the default
// becomes current and runs.
TEST(GenericEnemyAppearance, GenerateAtKeepsTheRunningNerveAndQueuesTheDefault) {
  struct Case {
    const char* what;
    bool running;
    int walkRuns, defaultRuns;
    const TNerveBase* current;
    std::int32_t stacked;
  } cases[] = {
      {"a nerve still set keeps running; the default waits", true, 1, 0, WalkNerve::get(), 1},
      {"without one the default runs at once", false, 0, 1, DefaultNerve::get(), 0},
  };
  for (const Case& c : cases) {
    gWalkRuns = gDefaultRuns = 0;
    gWalkDone = false;
    TestEnemy e;
    e.mSpine->setDefaultNerve(DefaultNerve::get());
    // Leftovers from an earlier life. The expected stack counts of 1 and 0 leave no room for them,
    // so an appearance must drop them.
    e.mSpine->pushNerveAfter(OtherNerve::get());
    e.mSpine->pushNerveAfter(OtherNerve::get());
    if (c.running) e.mSpine->setNerve(WalkNerve::get());
    // Starts from the worst state, dead and clipped with no hit points, so each flag checked below
    // has to be cleared by the appearance.
    e.mLiveFlag = TLiveActor::LIVE_DEAD | TLiveActor::LIVE_KILLED | 0x8u | 0x10u | TLiveActor::LIVE_CLIPPED;
    e.mHitFlags = 0x3u;
    e.mHitPoints = 0;
    e.generateAt({10.0f, 20.0f, 30.0f});
    EXPECT_EQ(gWalkRuns, c.walkRuns) << c.what;
    EXPECT_EQ(gDefaultRuns, c.defaultRuns) << c.what;
    EXPECT_EQ(e.mSpine->getCurrentNerve(), c.current) << c.what;
    EXPECT_EQ(e.mSpine->getStackCount(), c.stacked) << c.what;
    EXPECT_EQ(e.mPosition.y, 20.0f);
    // The mask covers 0x1, 0x4, 0x8, 0x10 and 0x800. Comparing with 0x800 asks for that bit set
    // and the other four clear in one check.
    EXPECT_EQ(e.mLiveFlag & 0x81Du, 0x800u) << c.what;  // alive, in view, reusable
    EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
    EXPECT_NE(e.mLiveFlag & TGenericEnemy::regionalLiveFlag(TGenericEnemy::kAppearedFlagEurope), 0u);
    // Only the lowest hit flag is cleared; the second one survives the appearance.
    EXPECT_EQ(e.mHitFlags, 0x2u);
    EXPECT_EQ(e.mHitPoints, 1);  // without parameters
    EXPECT_EQ(e.mVelocity.y, 5.0f);
    if (c.running) {
      // When the running nerve is done the default comes off the stack the frame after.
      gWalkDone = true;
      // The first update runs the walk nerve, which now reports that it is done. The second takes
      // the default off the stack and runs it, which is why its count is exactly 1.
      e.mSpine->update();
      e.mSpine->update();
      EXPECT_EQ(e.mSpine->getCurrentNerve(), DefaultNerve::get());
      EXPECT_EQ(gDefaultRuns, 1);
    }
  }

  TestEnemy posed;
  // The arguments are position, rotation, scale and velocity. Here the velocity is the caller's,
  // where generateAt alone gave an upward 5.
  posed.generateAtWithPose({1.0f, 2.0f, 3.0f}, {0.0f, 45.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, {1.0f, 0.0f, -1.0f});
  EXPECT_EQ(posed.mRotation.y, 45.0f);
  EXPECT_EQ(posed.mScale.x, 2.0f);
  EXPECT_EQ(posed.mVelocity.z, -1.0f);
  EXPECT_EQ(posed.mLiveFlag & 0x801u, 0x800u);
}

// Flags up to 0x4000 are the same everywhere. From 0x8000 upward the European value sits one bit
// higher, so elsewhere it is shifted down: 0x10000 becomes 0x8000. Outside Europe 0x4000 and
// 0x8000 therefore both give 0x4000, and the manager's shared flag follows the same rule.
TEST(GenericEnemyAppearance, RegionalBitsAboveTheWholeFrameBit) {
  const bool europe = port::game_behaviour() == port::kBehaviourEurope;
  struct Case {
    std::uint32_t european, other;
  } cases[] = {{0x800u, 0x800u}, {0x4000u, 0x4000u}, {0x8000u, 0x4000u}, {0x10000u, 0x8000u}, {0x40000u, 0x20000u}};
  for (const Case& c : cases) EXPECT_EQ(TGenericEnemy::regionalLiveFlag(c.european), europe ? c.european : c.other);
  EXPECT_EQ(EnemyManager::sharedLiveFlag(), europe ? 0x8000u : 0x4000u);
}

// A rail: 0 at the origin linked to 1 (+x), 2 (+z) and 3 (-x); 2 is a junction to 4 (flag 0x2)
// and 5 (no branch flag).
std::vector<fx::RailSpec> starRails() {
  fx::RailSpec star{"star", {}};
  star.nodes.push_back(node(0, 0, {1, 2, 3}));
  star.nodes.push_back(node(500, 0, {0}));
  star.nodes.push_back(node(0, 500, {0, 4, 5}, kRailNodeJunction));
  star.nodes.push_back(node(-500, 0, {0}));
  star.nodes.push_back(node(0, 1000, {2}, kRailNodeBranchTarget));
  star.nodes.push_back(node(500, 500, {2}));
  return {star};
}

TEST(GenericEnemyRails, NodeChoicesWalkTheGraph) {
  Rails rails(starRails());
  TRailGraph* star = rails.graph("star");
  ASSERT_EQ(star->getNodeCount(), 6);

  // No graph: -1 and the target untouched.
  TestEnemy lost;
  lost.setWalkTarget({1.0f, 2.0f, 3.0f});
  // The calls that return a node report -1 without a graph, the others just return. In both kinds
  // the walk target must stay as it was.
  EXPECT_EQ(lost.goToNextGraphNode(), -1);
  lost.goToRandomNextGraphNode();
  lost.goToFreeRandomNextGraphNode();
  lost.goToGraphNodeAhead(30.0f);
  EXPECT_EQ(lost.goToBranchGraphNode(), -1);
  EXPECT_EQ(lost.getWalkTargetPos().x, 1.0f);

  // Onto the graph at the nearest node, then along it.
  TestEnemy e;
  e.mTracer->setGraph(star);
  e.mPosition = {-400.0f, 0.0f, 10.0f};
  // With no current node the call only joins the rail: node 3 at (-500, 0) is about 100 away and
  // the closest. The 0 returned is not a node number, as the current node is 3.
  EXPECT_EQ(e.goToNextGraphNode(), 0);
  EXPECT_EQ(e.mTracer->mCurrent, 3);
  EXPECT_EQ(e.getWalkTargetPos().x, -500.0f);
  EXPECT_EQ(e.mPathNodeTargetPoint.x, -500.0f);
  e.goToNextGraphNode();
  EXPECT_EQ(e.mTracer->mCurrent, 0);
  EXPECT_EQ(e.mTracer->mPrevious, 3);
  // Ahead from 0 facing +z (yaw 0) within 30 degrees: only node 2.
  e.mRotation.y = 0.0f;
  // These calls choose a target and do not move the enemy, so the test places it on node 0 by
  // hand. From there nodes 1 and 3 lie 90 degrees to either side.
  e.mPosition = {0.0f, 0.0f, 0.0f};
  e.goToGraphNodeAhead(30.0f);
  EXPECT_EQ(e.mTracer->mCurrent, 2);
  EXPECT_EQ(e.getWalkTargetPos().z, 500.0f);
  // The junction branches to its only 0x2 neighbour.
  e.mFramesWithoutProgress = 7;
  // Unlike goToNextGraphNode, this returns the number of the node it chose. Neighbours 0 and 5
  // lack the branch flag, which leaves only 4.
  EXPECT_EQ(e.goToBranchGraphNode(), 4);
  EXPECT_EQ(e.mTracer->mCurrent, 4);
  // Node 4 is no junction.
  EXPECT_EQ(e.goToBranchGraphNode(), -1);
  // setCurGraphNodeTarget keeps the progress counter and empties the waypoints.
  e.mFramesWithoutProgress = 7;
  e.mWaypoints.push(nullptr, {});
  // A new target sets the counter back to 0, so it is set to 7 again before the call under test.
  e.setWalkTarget({0.0f, 0.0f, 0.0f});
  e.mFramesWithoutProgress = 7;
  e.mWaypoints.push(nullptr, {});
  e.setCurGraphNodeTarget();
  EXPECT_EQ(e.mFramesWithoutProgress, 7);
  EXPECT_EQ(e.mWaypoints.mCount, 0);
  // This is node 4's position, so the refused branch above also left the tracer where it was.
  EXPECT_EQ(e.getWalkTargetPos().z, 1000.0f);
  // Toward -x from node 2's neighbourhood: from 0 (prev 2) toward -x gives 3.
  e.mTracer->setTo(0);
  e.goToGraphNodeToward({-1.0f, 0.0f, 0.0f});
  EXPECT_EQ(e.mTracer->mCurrent, 3);

  // Reset goes back onto the rail from where the enemy stands.
  e.mPosition = {480.0f, 0.0f, 480.0f};
  // Taken off the rail first, so reset has to search for a node. From (480, 480) the nearest is 5
  // at (500, 500), and the previous node is cleared because the enemy did not come from anywhere.
  e.mTracer->mCurrent = -1;
  e.reset();
  EXPECT_EQ(e.mTracer->mCurrent, 5);
  EXPECT_EQ(e.mTracer->mPrevious, -1);
}

// A manager whose actors are the test's enemies.
struct Manager {
  explicit Manager(std::uint32_t capacity) {
    manager.mCapacity = capacity;
    // The array must be as long as mCapacity says, and its slots start as null. It holds plain
    // pointers; the enemies themselves belong to the tests.
    manager.mActors = new TLiveActor*[capacity]{};
  }
  EnemyManager manager{"manager"};
};

// Each draw has one candidate left, so the random choice is predictable. With others on {1, 2}, 1
// does not match the drawn 2, then 2 does and the redraw gives 1. With {2, 1}, the first match
// redraws to 1, then the second enemy matches that and the redraw gives 2.
TEST(GenericEnemyRails, FreeRandomChoiceComparesInOnePass) {
  // Node 0 links to 1 and 2 and the enemy came from 1: the draw is 2. An enemy heading for 2
  // makes it redraw without 2 (so 1); an enemy heading for 1 that came before is not asked again.
  fx::RailSpec line{"line", {}};
  line.nodes.push_back(node(0, 0, {1, 2}));
  line.nodes.push_back(node(-500, 0, {0}));
  line.nodes.push_back(node(500, 0, {0}));
  Rails rails({line});
  struct Case {
    const char* what;
    std::vector<std::int32_t> others;  // the current nodes of the enemies before it, in order
    std::int32_t chosen;
  } cases[] = {
      {"nobody on the drawn node", {}, 2},
      {"the one on 1 came first: not compared again", {1, 2}, 1},
      {"the one on 1 comes after the redraw", {2, 1}, 2},
      {"enemies elsewhere", {0, 0}, 2},
  };
  for (const Case& c : cases) {
    Manager m(8);
    std::vector<std::unique_ptr<TestEnemy>> others;
    for (std::int32_t n : c.others) {
      others.push_back(std::make_unique<TestEnemy>("other"));
      // The enemies join the manager in table order, and that order decides the outcome. The enemy
      // under test joins last.
      others.back()->init(&m.manager);
      others.back()->mTracer->setGraph(rails.graph("line"));
      others.back()->mTracer->setTo(n);
    }
    TestEnemy e;
    e.init(&m.manager);
    e.mTracer->setGraph(rails.graph("line"));
    // Standing on 1 and then moving to 0 makes 1 the previous node, which keeps it out of the
    // first draw.
    e.mTracer->setTo(1);
    e.mTracer->moveTo(0);
    e.goToFreeRandomNextGraphNode();
    EXPECT_EQ(e.mTracer->mCurrent, c.chosen) << c.what;
    // The previous node is the one the enemy stood on, even after a redraw; rejected nodes must
    // not end up here.
    EXPECT_EQ(e.mTracer->mPrevious, 0) << c.what;
  }
}

// The scene's root for the record tests: a group holding the manager.
struct SceneRoot {
  SceneRoot() {
    previous = TNameRefFactory::instance();
    factory.mRoot = &root;
    TNameRefFactory::setInstance(&factory);
  }
  // Runs before the members are destroyed, so the global instance stops pointing at this factory
  // while it still exists.
  ~SceneRoot() { TNameRefFactory::setInstance(previous); }
  TNameRefFactory factory;
  TNameRefFactory* previous;
  TViewObjPtrListT root{"root"};
};

// A name that is not found and a record that cannot be read are handled differently. An unknown
// manager leaves the enemy free and an unknown rail gives the null rail, both with the record
// accepted. A name of 256 bytes or more, or a record that ends too early, refuses the whole
// record.
TEST(GenericEnemyRecord, LoadFindsItsManagerAndRailOrRefusesTheRecord) {
  auto conductor = std::make_unique<Conductor>();
  gConductor = conductor.get();
  const std::vector<std::uint8_t> ral = fx::rail_file(starRails());
  std::vector<std::uint8_t> ralCopy = ral;
  conductor->createRailGraphGroup(ralCopy.data(), static_cast<std::uint32_t>(ralCopy.size()));
  {
    SceneRoot scene;
    Manager m(4);
    // The manager is found by name from the scene's root, so it has to be in the group before any
    // record is loaded.
    scene.root.append(&m.manager);
    struct Case {
      const char* what;
      std::string manager, rail;
      std::size_t cut;  // bytes taken off the block's end
      bool refused;
    } cases[] = {
        {"a good record", "manager", "star", 0, false},
        {"an unknown rail: the null rail", "manager", "nowhere", 0, false},
        {"an unknown manager: free", "nobody", "star", 0, false},
        {"a manager name of 255 bytes is kept", std::string(255, 'm'), "star", 0, false},
        {"a manager name of 256 bytes is refused", std::string(256, 'm'), "star", 0, true},
        {"a rail name of 300 bytes is refused", "manager", std::string(300, 'r'), 0, true},
        {"cut inside the rail name", "manager", "star", 2, true},
        {"cut before the names", "manager", "star", 12, true},
    };
    for (const Case& c : cases) {
      fx::EnemyBlockSpec spec;
      spec.type = "TestEnemy";
      spec.name = "walker";
      spec.position = {10.0f, 0.0f, 20.0f};
      spec.manager = c.manager;
      spec.rail = c.rail;
      std::vector<std::uint8_t> block = fx::enemy_block(spec).build();
      ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
      ZSPMemoryInputStream sub;
      // Reads the type name and sets up the sub-stream over the block's content. The returned name
      // is not needed and is released at once.
      TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
      // The record cut short inside its block.
      sub.setMemory(sub.mBuffer + sub.mPosition, sub.mLength - sub.mPosition - static_cast<std::int32_t>(c.cut));
      TestEnemy e("unnamed");
      ::testing::internal::CaptureStdout();
      ::testing::internal::CaptureStderr();
      e.load(sub);
      // Collects both streams, since the message may go to either. It also ends the captures,
      // which must happen before the next round because only one capture per stream may be open.
      const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(e.mRecordRefused, c.refused) << c.what;
      if (c.refused) {
        EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << c.what;
        // The enemy was constructed as "unnamed", so finding "walker" shows that the message uses
        // the name read from the record.
        EXPECT_NE(out.find("walker"), std::string::npos) << c.what << ": " << out;
        // This also holds where the manager's name is valid and only the rail name is refused, so
        // the enemy must not be joined to a manager before the whole record has been read.
        EXPECT_EQ(e.mManager, nullptr) << c.what;
        continue;
      }
      EXPECT_EQ(e.mPosition.z, 20.0f) << c.what;
      EXPECT_EQ(e.mGroundPoly, getNoGroundTriangle()) << c.what;
      EXPECT_EQ(e.mManager, c.manager == "manager" ? &m.manager : nullptr) << c.what;
      ASSERT_NE(e.mTracer->mGraph, nullptr) << c.what;
      // An unknown rail still gives a graph object, one named "<nullrail>", so an accepted enemy's
      // tracer has a graph in either case.
      EXPECT_EQ(std::string(e.mTracer->mGraph->getName()), c.rail == "star" ? "star" : "<nullrail>") << c.what;
    }
  }
  // Done by hand because the conductor is declared before the rail bytes and would otherwise be
  // destroyed after them. The scene and manager are already gone at the end of the inner block.
  conductor.reset();
  gConductor = nullptr;
}

}  // namespace
