// Ground-check hooks of the enemy framework: installed as a live actor's ground-check hook, they
// replace its ground step and alone decide the frame's final movement (they rewrite the frame
// velocity).
//
// The walker hook lands the enemy, kills it after half a second on deadly ground, gives it a detour
// target round each wall it runs into (the former target saved on its waypoint stack) and reports
// low water edges ahead so that the walker can jump them. In climbing mode it hands every frame to
// the wall-climb hook, which sticks the enemy to the wall it walks into and climbs it.
#pragma once

#include <cstdint>

#include "Strategic/HitActor.h"
#include "port/console/mtx/mtx.h"

class TCollisionTriangle;
class TGenericEnemy;
class TLiveActor;

class TWallClimbHook : public TGroundCheckHook {
public:
  static constexpr std::int32_t kDeadlyFrames = 30;
  static constexpr std::int32_t kWallHoldFrames = 60;
  static constexpr float kGripStep = 1.0f / 60.0f;

  ~TWallClimbHook() override;
  // The actor's ground step (an enemy's; other actors are left as they are).
  void check(TLiveActor* actor) override;
  void apply(TGenericEnemy& enemy);

  std::int32_t mDeadlyCountdown = 0;
  std::int32_t mWallHoldFrames = 0;
  const TCollisionTriangle* mWall = nullptr;
  // 0..1: how far the enemy is pulled into the wall.
  float mGrip = 0.0f;
};

class TWalkerGroundHook : public TGroundCheckHook {
public:
  static constexpr std::int32_t kMaxWalls = 4;
  static constexpr std::int32_t kDeadlyFrames = 30;
  // Side of the wall tangent a detour takes.
  enum : std::int32_t { kSideUndecided = 0, kSideAgainstTangent = 1, kSideAlongTangent = 2 };
  // Probe modes: only while falling, every frame, every frame and from the current height too
  // when moving down.
  enum : std::uint8_t { kProbeFalling = 0, kProbeAlways = 1, kProbeAlwaysFromAbove = 2 };
  enum : std::int16_t { kModeWalk = 0, kModeClimb = 1 };

  TWalkerGroundHook() = default;
  ~TWalkerGroundHook() override;
  TWalkerGroundHook(const TWalkerGroundHook&) = delete;
  TWalkerGroundHook& operator=(const TWalkerGroundHook&) = delete;

  // The actor's ground step (an enemy's; other actors are left as they are).
  void check(TLiveActor* actor) override;
  // One frame of the enemy's ground step.
  void apply(TGenericEnemy& enemy);
  // Forgets the obstacle and the countdowns; the mode, the probe mode and the water-edge height stay.
  void reset();
  // Mode 1 makes the climbing hook when there is none.
  void setMode(std::int16_t mode);

  // The farthest horizontal distance from `point` of the wall's vertices that lie ahead along
  // `direction` (positive dot product of their horizontal offset); 0 when none does.
  static float wallEndDistance(const TCollisionTriangle& wall, const Vec& point, const Vec& direction);

  // Walls of the current obstacle already handled.
  const TCollisionTriangle* mWallsMet[kMaxWalls] = {};
  std::int32_t mWallsMetCount = 0;
  std::int32_t mDetourSide = kSideUndecided;
  // A water wall whose top is at most this far above the feet can be jumped.
  float mWaterEdgeHeight = 1.0f;
  // Set during a frame that met such a wall (the walker's control reads it).
  std::int32_t mWaterEdgeAhead = 0;
  std::int32_t mDeadlyCountdown = kDeadlyFrames;
  // Frames that hit only walls already handled.
  std::int32_t mKnownWallFrames = 0;
  std::int16_t mMode = kModeWalk;
  TWallClimbHook* mClimbHook = nullptr;
  std::uint8_t mProbeMode = kProbeAlways;

private:
  bool hasMet(const TCollisionTriangle* wall) const;
};
