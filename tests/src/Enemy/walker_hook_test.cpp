// The walker ground hook and the wall-climb hook over small synthetic maps: the deadly-ground
// countdown, landing and the kinds never stood on, the probe modes, water edges low enough to jump,
// the detour round a wall met head-on (side, point past the wall's end, saved target) and climbing.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Enemy/GenericEnemy.h"
#include "Enemy/WalkerHook.h"
#include "Map/MapCollision.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Enemy/walker_stage.h"
#include "tests/src/Player/collision_map.h"

namespace {

namespace fx = kvr::fixtures;
using walker_test::hookStep;

KVR_TEST_ROOT_HEAP();

// An enemy with a walker hook of its own: body scale 1, height 50, wall radius 50.
class HookedEnemy : public TGenericEnemy {
public:
  HookedEnemy() : TGenericEnemy("hooked") {
    mGroundCheckHook = &hook;
    mBodyScale = 1.0f;
    mBodyHeight = 50.0f;
    mWallRadius = 50.0f;
    mBodyRadius = 30.0f;
  }
  ~HookedEnemy() override { mGroundCheckHook = nullptr; }
  TWalkerGroundHook hook;
};

constexpr std::uint32_t kAirborne = TLiveActor::LIVE_AIRBORNE;

TEST(WalkerGroundHook, DeadlyGroundHoldsThirtyFramesAndKillsOnTheThirtyFirst) {
  // x < 0 deadly, x >= 0 plain; each frame the enemy is put on one side or the other.
  struct Case {
    const char* what;
    float startY;
    std::vector<bool> deadly;  // per frame
    int killedOnFrame;         // 1-based; 0: alive at the end
  } cases[] = {
      {"standing: 30 held, killed on the 31st", 0.0f, std::vector<bool>(31, true), 31},
      {"in the air it hangs at its height as long", 200.0f, std::vector<bool>(31, true), 31},
      {"30 frames are survived", 0.0f, std::vector<bool>(30, true), 0},
  };
  std::vector<bool> broken(20, true);
  broken.push_back(false);
  broken.insert(broken.end(), 31, true);
  for (const Case& c : cases) {
    CollisionMap map(
        [](fx::ColFile& f) {
          fx::col_add_floor(f, 0, -1000.0f, -1000.0f, 0.0f, 1000.0f, -1.0f);
          fx::col_add_floor(f, 0, 0.0f, -1000.0f, 1000.0f, 1000.0f, -1.0f);
        },
        "deadly");
    walker_test::markDeadlySquare(-1000.0f, -1000.0f, 0.0f, 1000.0f);
    HookedEnemy e;
    e.mPosition = {-500.0f, c.startY, 0.0f};
    int killed = 0;
    for (std::size_t f = 0; f < c.deadly.size() && killed == 0; ++f) {
      e.mPosition.x = c.deadly[f] ? -500.0f : 500.0f;
      const float before = e.mPosition.y;
      hookStep(e, {0.0f, 0.0f, 1.0f});
      if ((e.mLiveFlag & TLiveActor::LIVE_DEAD) != 0) {
        killed = static_cast<int>(f) + 1;
      } else if (c.deadly[f]) {
        EXPECT_EQ(e.mPosition.y, before) << c.what << " frame " << f + 1;
      }
    }
    EXPECT_EQ(killed, c.killedOnFrame) << c.what;
  }
  // A frame on plain ground winds the countdown back to 30.
  CollisionMap map(
      [](fx::ColFile& f) {
        fx::col_add_floor(f, 0, -1000.0f, -1000.0f, 0.0f, 1000.0f, -1.0f);
        fx::col_add_floor(f, 0, 0.0f, -1000.0f, 1000.0f, 1000.0f, -1.0f);
      },
      "deadly again");
  walker_test::markDeadlySquare(-1000.0f, -1000.0f, 0.0f, 1000.0f);
  HookedEnemy e;
  int killed = 0;
  for (std::size_t f = 0; f < broken.size() && killed == 0; ++f) {
    e.mPosition = {broken[f] ? -500.0f : 500.0f, e.mPosition.y, 0.0f};
    hookStep(e, {0.0f, 0.0f, 0.0f});
    if ((e.mLiveFlag & TLiveActor::LIVE_DEAD) != 0) killed = static_cast<int>(f) + 1;
  }
  EXPECT_EQ(killed, 52) << "20 deadly, 1 plain, then 30 held and killed on the 31st";
}

TEST(WalkerGroundHook, LandsOnGroundButNeverOnKinds1026And2049) {
  struct Case {
    std::uint16_t kind;
    std::uint8_t probeMode;
    bool lands;
  } cases[] = {
      {0, 1, true}, {257, 1, true}, {1026, 1, false}, {2049, 1, false}, {1026, 2, false}, {2049, 2, false},
      {0x4000 | 1026, 1, false},  // kinds are their low 14 bits
  };
  for (const Case& c : cases) {
    CollisionMap map([&](fx::ColFile& f) { fx::col_add_floor(f, c.kind, -1000.0f, -1000.0f, 1000.0f, 1000.0f, 0.0f); },
                     "kinds");
    HookedEnemy e;
    e.hook.mProbeMode = c.probeMode;
    e.mPosition = {0.0f, 0.5f, 0.0f};
    e.mLiveFlag |= kAirborne;
    e.mVelocity = {0.0f, -0.1f, 0.0f};
    hookStep(e, {});
    EXPECT_EQ((e.mLiveFlag & kAirborne) == 0, c.lands) << c.kind;
    EXPECT_EQ(e.mGroundPoly->mKind, c.kind) << c.kind;
    if (c.lands) {
      EXPECT_EQ(e.mPosition.y, 1.0f) << c.kind;
      EXPECT_EQ(e.mVelocity.y, 0.0f) << c.kind;
    } else {
      EXPECT_LT(e.mPosition.y, 0.5f) << c.kind << ": it keeps falling";
    }
  }
}

TEST(WalkerGroundHook, ProbeModes) {
  // A ledge at 100 over the floor at 0; the enemy falls at 40 a frame from 104 with its probe only
  // 10 above its feet, so only probe mode 2's second probe (from the old height) finds the ledge.
  struct Case {
    const char* what;
    std::uint8_t mode;
    float vy;
    float y;
    bool airborne;
    bool probed;
  } cases[] = {
      {"mode 0 rising: no probe", 0, 5.0f, 104.0f + 4.85f, true, false},
      {"mode 0 falling probes", 0, -40.0f, 64.0f, true, true},
      {"mode 1 falls past the ledge", 1, -40.0f, 64.0f, true, true},
      {"mode 2 lands on it", 2, -40.0f, 101.0f, false, true},
  };
  for (const Case& c : cases) {
    CollisionMap map(
        [](fx::ColFile& f) {
          fx::col_add_floor(f, 0, -1000.0f, -1000.0f, 1000.0f, 1000.0f, 0.0f);
          fx::col_add_floor(f, 7, -100.0f, -100.0f, 100.0f, 100.0f, 100.0f);
        },
        "ledge");
    HookedEnemy e;
    e.mBodyHeight = 10.0f;
    e.hook.mProbeMode = c.mode;
    e.mPosition = {0.0f, 104.0f, 0.0f};
    e.mLiveFlag |= kAirborne;
    e.mVelocity = {0.0f, c.vy, 0.0f};
    hookStep(e, {});
    EXPECT_NEAR(e.mPosition.y, c.y, 1e-3f) << c.what;
    EXPECT_EQ((e.mLiveFlag & kAirborne) != 0, c.airborne) << c.what;
    EXPECT_EQ(e.mGroundPoly != getNoGroundTriangle(), c.probed) << c.what;
  }
}

TEST(WalkerGroundHook, ReportsWaterEdgesLowEnoughToJump) {
  // The floor's top at -1 puts the feet at 0; the wall's top is then its height above the feet.
  struct Case {
    const char* what;
    std::uint16_t kind;
    float top;
    bool airborne;
    bool edge;
  } cases[] = {
      {"a water wall 150 high", 260, 150.0f, false, true},
      {"151 high", 260, 151.0f, false, false},
      {"kind 261", 261, 100.0f, false, true},
      {"kind 16644", 16644, 100.0f, false, true},
      {"a plain wall", 0, 100.0f, false, false},
      {"water ground kinds are no water walls", 256, 100.0f, false, false},
      {"not while airborne", 260, 150.0f, true, false},
  };
  for (const Case& c : cases) {
    CollisionMap map(
        [&](fx::ColFile& f) {
          fx::col_add_floor(f, 0, -1000.0f, -1000.0f, 1000.0f, 1000.0f, -1.0f);
          fx::col_add_wall_z(f, c.kind, -500.0f, 500.0f, 60.0f, -1.0f, c.top, false);
        },
        "water edge");
    HookedEnemy e;
    e.hook.mWaterEdgeHeight = 150.0f;
    e.mPosition = {0.0f, c.airborne ? 60.0f : 0.0f, 20.0f};
    if (c.airborne) e.mLiveFlag |= kAirborne;
    hookStep(e, {0.0f, 0.0f, 5.0f});
    EXPECT_EQ(e.hook.mWaterEdgeAhead, c.edge ? 1 : 0) << c.what;
    EXPECT_LE(e.mPosition.z, 60.0f - 50.0f + 1e-3f) << c.what << ": kept out of the wall";
    // The next frame clears it.
    e.mPosition = {0.0f, 0.0f, -500.0f};
    e.mLiveFlag &= ~kAirborne;
    hookStep(e, {});
    EXPECT_EQ(e.hook.mWaterEdgeAhead, 0) << c.what;
  }
}

// A wall in the plane z = 100 from x = -200 to 300, facing the enemy at (0, 0, 60): r = 50.
void headOnWall(fx::ColFile& f) {
  fx::col_add_floor(f, 0, -2000.0f, -2000.0f, 2000.0f, 2000.0f, -1.0f);
  fx::col_add_wall_z(f, 0, -200.0f, 300.0f, 100.0f, -1.0f, 500.0f, false);
}

TEST(WalkerGroundHook, HeadOnWallDetoursToTheSideItDriftedTo) {
  const float r = 50.0f;
  // 2r plus the horizontal distance to the far corner on that side (40 short of the plane).
  const float pastEnd = 2.0f * r + std::sqrt(300.0f * 300.0f + 40.0f * 40.0f);
  const float pastStart = 2.0f * r + std::sqrt(200.0f * 200.0f + 40.0f * 40.0f);
  struct Case {
    const char* what;
    float drift;
    bool blockEnd;  // a second wall right at the point past the end
    std::int32_t side;
    float targetX;
  } cases[] = {
      {"drifting +x: past the end at x 300", 1.0f, false, TWalkerGroundHook::kSideAlongTangent, pastEnd},
      {"drifting -x: past the end at x -200", -1.0f, false, TWalkerGroundHook::kSideAgainstTangent, -pastStart},
      {"the drifted side blocked: the other end this frame, the side kept", 1.0f, true,
       TWalkerGroundHook::kSideAlongTangent, -pastStart},
  };
  for (const Case& c : cases) {
    CollisionMap map(
        [&](fx::ColFile& f) {
          headOnWall(f);
          if (c.blockEnd) fx::col_add_wall_x(f, 0, -500.0f, 500.0f, pastEnd, -1.0f, 500.0f, false);
        },
        "head-on");
    HookedEnemy e;
    e.mPosition = {0.0f, 0.0f, 60.0f};
    e.setWalkTarget({0.0f, 0.0f, 900.0f});
    hookStep(e, {c.drift, 0.0f, 5.0f});
    EXPECT_EQ(e.hook.mDetourSide, c.side) << c.what;
    EXPECT_EQ(e.mWalkTargetActor, nullptr) << c.what;
    const Vec target = e.getWalkTargetPos();
    // The point was taken from the position before the move.
    EXPECT_NEAR(target.x, c.targetX, 0.01f) << c.what;
    EXPECT_NEAR(target.z, 60.0f + r, 0.01f) << c.what << ": a radius past the wall's plane";
    ASSERT_EQ(e.mWaypoints.mCount, 1) << c.what;
    EXPECT_EQ(e.mWaypoints.mEntries[0].mPoint.z, 900.0f) << c.what << ": the former target saved";
    EXPECT_EQ(e.hook.mWallsMetCount, 1) << c.what;
    EXPECT_NE(e.mAlignPolygon, nullptr) << c.what;
    EXPECT_EQ(e.mPathNodeTargetPoint.z, 900.0f) << c.what << ": the chase target stays";

    // Pressing on: the other triangle of the wall may still be new once; then only known walls,
    // and the saved target is not pushed again.
    for (int f = 0; f < 3 && e.hook.mKnownWallFrames == 0; ++f) hookStep(e, {0.0f, 0.0f, 5.0f});
    EXPECT_EQ(e.hook.mKnownWallFrames, 1) << c.what;
    EXPECT_LE(e.hook.mWallsMetCount, 2) << c.what;
    EXPECT_EQ(e.mWaypoints.mCount, 1) << c.what;
    if (!c.blockEnd) {
      EXPECT_GT(e.getWalkTargetPos().x * c.drift, 200.0f + r) << c.what << ": the same side";
    }
    // Clear of every wall: the obstacle is forgotten.
    e.mPosition = {0.0f, 0.0f, -1000.0f};
    hookStep(e, {});
    EXPECT_EQ(e.hook.mWallsMetCount, 0) << c.what;
    EXPECT_EQ(e.hook.mDetourSide, TWalkerGroundHook::kSideUndecided) << c.what;
    EXPECT_EQ(e.hook.mKnownWallFrames, 0) << c.what;
    EXPECT_EQ(e.mAlignPolygon, nullptr) << c.what;
  }
}

TEST(WalkerGroundHook, WallEndDistanceTakesTheFarthestVertexAhead) {
  TCollisionTriangle t;
  t.mVertices[0] = {100.0f, 0.0f, 0.0f};
  t.mVertices[1] = {0.0f, 50.0f, 100.0f};
  t.mVertices[2] = {-50.0f, 0.0f, -50.0f};
  struct Case {
    Vec point, direction;
    float distance;
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, 100.0f},                            // (0, 100) lies square to it
      {{0, 0, 0}, {0, 0, 1}, 100.0f},                            // height does not count
      {{0, 0, 0}, {0, 0, -1}, std::sqrt(5000.0f)},
      {{0, 0, 0}, {-1, 0, 1}, 100.0f},                           // (0, 100) only: (-50, -50) lies square
      {{200, 0, 0}, {1, 0, 0}, 0.0f},                            // nothing ahead
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(TWalkerGroundHook::wallEndDistance(t, c.point, c.direction), c.distance, 1e-3f)
        << c.direction.x << " " << c.direction.z;
  }
}

TEST(WalkerGroundHook, ResetKeepsModeProbeModeAndEdgeHeight) {
  TWalkerGroundHook hook;
  hook.mProbeMode = 2;
  hook.mWaterEdgeHeight = 150.0f;
  hook.setMode(TWalkerGroundHook::kModeClimb);
  ASSERT_NE(hook.mClimbHook, nullptr);
  hook.mDetourSide = 2;
  hook.mWaterEdgeAhead = 1;
  hook.mDeadlyCountdown = 3;
  hook.mKnownWallFrames = 9;
  hook.mWallsMetCount = 2;
  hook.reset();
  EXPECT_EQ(hook.mDetourSide, 0);
  EXPECT_EQ(hook.mWaterEdgeAhead, 0);
  EXPECT_EQ(hook.mDeadlyCountdown, 30);
  EXPECT_EQ(hook.mKnownWallFrames, 0);
  EXPECT_EQ(hook.mWallsMetCount, 0);
  EXPECT_EQ(hook.mProbeMode, 2);
  EXPECT_EQ(hook.mWaterEdgeHeight, 150.0f);
  EXPECT_EQ(hook.mMode, TWalkerGroundHook::kModeClimb);
  TWallClimbHook* climb = hook.mClimbHook;
  hook.setMode(TWalkerGroundHook::kModeClimb);
  EXPECT_EQ(hook.mClimbHook, climb) << "made once";
}

TEST(WallClimbHook, ClimbsTheWallItWalksIntoAndHoldsSixtyFramesAfter) {
  CollisionMap map(
      [](fx::ColFile& f) {
        fx::col_add_floor(f, 0, -2000.0f, -2000.0f, 2000.0f, 2000.0f, -1.0f);
        fx::col_add_wall_z(f, 0, -500.0f, 500.0f, 100.0f, -1.0f, 2000.0f, false);
      },
      "climb");
  HookedEnemy e;
  e.mMoveSpeed = 2.0f;
  e.hook.setMode(TWalkerGroundHook::kModeClimb);
  TWallClimbHook& climb = *e.hook.mClimbHook;
  e.mPosition = {0.0f, 0.0f, 60.0f};
  float y = e.mPosition.y;
  for (int f = 1; f <= 6; ++f) {
    const float gripBefore = climb.mGrip;
    const float zBefore = e.mPosition.z;
    hookStep(e, {0.0f, 0.0f, 5.0f});
    EXPECT_NEAR(e.mPosition.y, y + 2.0f, 1e-3f) << "climbs the walk speed, frame " << f;
    y = e.mPosition.y;
    EXPECT_NEAR(climb.mGrip, f / 60.0f, 1e-5f) << f;
    // Out of the wall (radius 50 from z 100), then pulled in by 50 x the grip before.
    EXPECT_NEAR(e.mPosition.z, 50.0f + 50.0f * gripBefore, 1e-3f) << f << " from " << zBefore;
    EXPECT_EQ(climb.mWallHoldFrames, 60);
    EXPECT_EQ(e.mLiveFlag & kAirborne, 0u);
    EXPECT_EQ(e.mAlignPolygon, climb.mWall);
  }
  ASSERT_NE(climb.mWall, nullptr);
  // Off the wall: 60 more frames of climbing, then the wall is let go.
  e.mPosition.z = -500.0f;
  for (int f = 1; f <= 60; ++f) {
    hookStep(e, {});
    EXPECT_NEAR(e.mPosition.y, y + 2.0f, 1e-3f) << "held, frame " << f;
    y = e.mPosition.y;
  }
  EXPECT_EQ(climb.mWallHoldFrames, 0);
  hookStep(e, {});
  EXPECT_EQ(climb.mWall, nullptr);
  EXPECT_EQ(e.mAlignPolygon, nullptr);
  EXPECT_EQ(climb.mGrip, 0.0f);
  EXPECT_NE(e.mLiveFlag & kAirborne, 0u) << "up in the air it falls";
}

}  // namespace
