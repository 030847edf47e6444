/*
 * Works out where an enemy ends up after a frame. Both hooks start from nextPosition, probe the
 * ground to land, hold or kill the enemy, then push it out of walls and hand the result back as
 * mFrameMove, a displacement from mPosition, which they do not write. The walker hook turns a new
 * wall into a detour target, and in climb mode passes the whole frame to the climbing hook.
 * Countdowns, grip, detour side and the walls met carry over between frames, so each enemy needs a
 * hook of its own.
 */
#include "Enemy/WalkerHook.h"

#include <cmath>
#include <new>

#include "Enemy/GenericEnemy.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Strategic/MathHelpers.h"

namespace {

// Tangents this short have no direction.
constexpr float kMinSquaredLength = 1.0f / 262144.0f;  // 2^-18

std::uint16_t kindOf(const TCollisionTriangle* t) {
  // The mask drops the two top bits of a 16-bit kind: 16644 becomes 260.
  return t != nullptr ? static_cast<std::uint16_t>(t->mKind & 0x3FFF) : 0;
}

// Ground kinds the walker never stands on.
bool isFallThroughKind(const TCollisionTriangle* t) {
  const std::uint16_t k = kindOf(t);
  return k == 1026 || k == 2049;
}

bool isWaterWall(const TCollisionTriangle* t) {
  // Compares the whole kind, not the masked one, so 16644 (260 with bit 0x4000 set) has to be
  // listed by itself.
  return t != nullptr && (t->mKind == 260 || t->mKind == 261 || t->mKind == 16644);
}

// The clearing and setting of the launched bit follow the build's numbering.
std::uint32_t launchedFlag() { return TGenericEnemy::regionalLiveFlag(TGenericEnemy::kAppearedFlagEurope); }

// The ground under (x, z) probed from `fromY`, water surfaces skipped when the actor asks.
float probeGround(const TMap* map, const TLiveActor& actor, float x, float fromY, float z,
                  const TCollisionTriangle** out) {
  *out = getNoGroundTriangle();
  if (map == nullptr) return TMapCollisionGrid::kNoGroundHeight;
  return (actor.mLiveFlag & TLiveActor::LIVE_GROUND_IGNORE_WATER) != 0 ? map->checkGroundIgnoreWater(x, fromY, z, out)
                                                                       : map->checkGround(x, fromY, z, out);
}

// The next position of the frame: position + frame velocity, and while airborne the persistent
// velocity after gravity (no faster fall than the floor). A step to no finite place (a bad number
// in the velocity, the gravity, a speed or the place) is no step: `*lost` says so, and the enemy
// stays where it stands, over no ground, so the deadly-ground countdown ends it unless the next
// steps are sound again.
Vec nextPosition(TGenericEnemy& e, bool* lost) {
  Vec n = vec3Add(e.mPosition, e.mFrameMove);
  if ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0) {
    // Gravity goes in before the velocity is used, so it already counts in this frame's step.
    // Falling is negative, hence the maximum as the limit.
    e.mVelocity.y = std::fmax(TLiveActor::kMaxFallSpeed, e.mVelocity.y - e.getGravity());
    n = vec3Add(n, e.mVelocity);
  }
  *lost = !(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
  return *lost ? e.mPosition : n;
}

void land(TGenericEnemy& e, Vec* n, float g) {
  e.mVelocity = {0.0f, 0.0f, 0.0f};
  e.mLiveFlag &= ~(TLiveActor::LIVE_AIRBORNE | launchedFlag());
  n->y = g;
}

Vec horizontalNormalised(float x, float z) {
  const float sq = x * x + z * z;
  // The limit is a length of 2^-9, about 0.002. The negated test also sends a NaN to the zero
  // vector.
  if (!(sq > kMinSquaredLength)) return {0.0f, 0.0f, 0.0f};
  const float inv = 1.0f / std::sqrt(sq);
  return {x * inv, 0.0f, z * inv};
}

// Whether the map's wall resolver finds a wall round (x, z) at height y.
bool blocked(const TMap* map, float x, float y, float z, float radius) {
  // x and z are copies, so whatever the resolver writes to them is lost and the enemy is not moved
  // by this test.
  return map != nullptr && map->resolveWall(&x, y, &z, radius);
}

}  // namespace

// ---- The wall-climb hook ----------------------------------------------------------------------

TWallClimbHook::~TWallClimbHook() = default;

void TWallClimbHook::check(TLiveActor* actor) {
  if (auto* enemy = dynamic_cast<TGenericEnemy*>(actor)) apply(*enemy);
}

void TWallClimbHook::apply(TGenericEnemy& e) {
  const TMap* map = TMap::current();
  bool lost = false;
  Vec n = nextPosition(e, &lost);
  const float raise = e.mBodyScale * e.mBodyHeight;

  const TCollisionTriangle* ground = getNoGroundTriangle();
  float g = TMapCollisionGrid::kNoGroundHeight + 1.0f;
  // Feet rest one unit above the surface: ground at 100 gives g = 101. The probe starts a body
  // height above the feet.
  if (!lost) g = probeGround(map, e, n.x, n.y + raise, n.z, &ground) + 1.0f;
  // A fast fall can carry the probe's start below a floor. Falling from 160 to 40 with a raise of
  // 50, the first probe starts at 90 and misses a floor at 100; the second starts at 210 and finds
  // it. The higher ground wins.
  if (!lost && n.y < e.mPosition.y) {
    const TCollisionTriangle* above;
    const float g2 = probeGround(map, e, n.x, e.mPosition.y + raise, n.z, &above) + 1.0f;
    if (g2 > g) {
      g = g2;
      ground = above;
    }
  }
  bool held = false;
  if (isDeadlyTriangle(ground)) {
    // The counter starts at zero, so the grace period exists only after a frame over ground that
    // is not deadly. From 30 the enemy is held for 30 frames and killed on the next.
    if (mDeadlyCountdown < 1) {
      e.kill();
    } else {
      --mDeadlyCountdown;
      held = true;
    }
  } else {
    mDeadlyCountdown = kDeadlyFrames;
  }
  if (held) {
    // Held at its height, counted as standing.
    land(e, &n, e.mPosition.y);
  } else if (n.y <= g) {
    land(e, &n, g);
  } else {
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
  }
  e.mGroundHeight = g;
  e.mGroundPoly = ground;

  float climb = 0.0f;
  const TCollisionTriangle* wall = nullptr;
  TWallCheck check;
  check.mX = n.x;
  check.mY = n.y + raise;
  check.mZ = n.z;
  check.mRadius = e.mWallRadius * e.mBodyScale;
  check.mMaxResults = 1;
  check.mResults = &wall;
  if (map != nullptr && map->checkWalls(check) && wall != nullptr) {
    n.x = check.mX;
    n.z = check.mZ;
    const Vec normal = {wall->mNormal.x, wall->mNormal.y, wall->mNormal.z};
    // Only a wall the enemy moves into takes hold; moving along it or away from it merely applies
    // the push-out above.
    if (vec3Dot(e.mFrameMove, normal) < 0.0f) {
      e.mLiveFlag &= ~(TLiveActor::LIVE_AIRBORNE | launchedFlag());
      e.mVelocity = {0.0f, 0.0f, 0.0f};
      mWall = wall;
      e.mAlignPolygon = wall;
      mWallHoldFrames = kWallHoldFrames;
      // Uses the grip from before this frame's increase, so first contact from grip 0 pulls by
      // nothing. With scale 1, radius 40 and grip 0.5 the pull is 20.
      const float pull = e.mBodyScale * e.mWallRadius * mGrip;
      mGrip = std::fmin(1.0f, mGrip + kGripStep);
      n = vec3Sub(n, {normal.x * pull, normal.y * pull, normal.z * pull});
      climb = e.mMoveSpeed;
    }
  } else {
    // After the wall is lost the enemy goes on climbing for up to 60 frames, which carries it over
    // gaps and the top edge, while the grip already fades.
    if (mWallHoldFrames > 0) {
      --mWallHoldFrames;
      e.mLiveFlag &= ~(TLiveActor::LIVE_AIRBORNE | launchedFlag());
      e.mVelocity = {0.0f, 0.0f, 0.0f};
      climb = e.mMoveSpeed;
    } else {
      mWall = nullptr;
      e.mAlignPolygon = nullptr;
    }
    mGrip = std::fmax(0.0f, mGrip - kGripStep);
  }
  e.mFrameMove = {n.x - e.mPosition.x, n.y + climb - e.mPosition.y, n.z - e.mPosition.z};
}

// ---- The walker hook --------------------------------------------------------------------------

TWalkerGroundHook::~TWalkerGroundHook() { delete mClimbHook; }

void TWalkerGroundHook::check(TLiveActor* actor) {
  if (auto* enemy = dynamic_cast<TGenericEnemy*>(actor)) apply(*enemy);
}

void TWalkerGroundHook::reset() {
  mDetourSide = kSideUndecided;
  mWaterEdgeAhead = 0;
  mDeadlyCountdown = kDeadlyFrames;
  mKnownWallFrames = 0;
  mWallsMetCount = 0;
}

void TWalkerGroundHook::setMode(std::int16_t mode) {
  mMode = mode;
  // If the allocation fails the pointer stays null, and apply then treats the enemy as a walker.
  if (mode == kModeClimb && mClimbHook == nullptr) mClimbHook = new (std::nothrow) TWallClimbHook();
}

bool TWalkerGroundHook::hasMet(const TCollisionTriangle* wall) const {
  for (std::int32_t i = 0; i < mWallsMetCount; ++i) {
    if (mWallsMet[i] == wall) return true;
  }
  return false;
}

float TWalkerGroundHook::wallEndDistance(const TCollisionTriangle& wall, const Vec& point, const Vec& direction) {
  float farthest = 0.0f;
  for (const TMapVec& v : wall.mVertices) {
    const float dx = v.x - point.x;
    const float dz = v.z - point.z;
    if (!(dx * direction.x + dz * direction.z > 0.0f)) continue;
    // This is the full distance, not its part along the direction: from the origin with direction
    // (1, 0, 0), a vertex at x 30, z 40 counts as 50.
    farthest = std::fmax(farthest, std::sqrt(dx * dx + dz * dz));
  }
  return farthest;
}

void TWalkerGroundHook::apply(TGenericEnemy& e) {
  if (mMode == kModeClimb && mClimbHook != nullptr) {
    mClimbHook->apply(e);
    return;
  }
  const TMap* map = TMap::current();
  bool lost = false;
  Vec n = nextPosition(e, &lost);
  mWaterEdgeAhead = 0;
  const float raise = e.mBodyScale * e.mBodyHeight;

  // In mode kProbeFalling a frame without downward velocity skips the ground step, so a launch is
  // not cancelled at once by the ground underfoot. Ground height, triangle and airborne bit then
  // stay as they were. A lost step comes in here in every mode.
  if (lost || mProbeMode != kProbeFalling || e.mVelocity.y < 0.0f) {
    const TCollisionTriangle* ground = getNoGroundTriangle();
    float g = TMapCollisionGrid::kNoGroundHeight + 1.0f;
    if (!lost) g = probeGround(map, e, n.x, n.y + raise, n.z, &ground) + 1.0f;
    if (!lost && mProbeMode == kProbeAlwaysFromAbove && n.y < e.mPosition.y && !isDeadlyTriangle(ground) &&
        !isFallThroughKind(ground)) {
      const TCollisionTriangle* above;
      const float g2 = probeGround(map, e, n.x, e.mPosition.y + raise, n.z, &above) + 1.0f;
      if (g2 > g) {
        g = g2;
        ground = above;
      }
    }
    if (isDeadlyTriangle(ground)) {
      if (mDeadlyCountdown < 1) {
        e.kill();
        return;
      }
      --mDeadlyCountdown;
      // Held where it stands until the countdown runs out.
      g = e.mPosition.y;
      n.y = g;
    } else {
      mDeadlyCountdown = kDeadlyFrames;
    }
    // The tolerance keeps a walker on the ground over tiny drops: with g = 101, a height of 101.04
    // snaps to 101, while 101.1 is airborne.
    if (g + 0.05f >= n.y && !isDeadlyTriangle(ground) && !isFallThroughKind(ground)) {
      land(e, &n, g);
    } else {
      e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    }
    e.mGroundHeight = g;
    e.mGroundPoly = ground;
  }

  const float r = e.mWallRadius * e.mBodyScale;
  const TCollisionTriangle* walls[kMaxWalls] = {};
  TWallCheck check;
  check.mX = n.x;
  check.mY = n.y + raise;
  check.mZ = n.z;
  check.mRadius = r;
  check.mMaxResults = kMaxWalls;
  check.mResults = walls;
  const bool hit = map != nullptr && map->checkWalls(check);
  if (hit) {
    n.x = check.mX;
    n.z = check.mZ;
  }
  const std::int32_t found = hit ? check.mResultCount : 0;
  // Touching no wall ends the obstacle, and the next wall chooses its side afresh.
  if (found <= 0) {
    mWallsMetCount = 0;
    mDetourSide = kSideUndecided;
    mKnownWallFrames = 0;
    e.mAlignPolygon = nullptr;
  } else {
    const TCollisionTriangle* w = nullptr;
    // One new wall at most is handled per frame; for walls already met the detour target is left
    // alone.
    for (std::int32_t i = 0; i < found && i < kMaxWalls; ++i) {
      if (walls[i] != nullptr && !hasMet(walls[i])) {
        w = walls[i];
        break;
      }
    }
    if (w == nullptr) {
      ++mKnownWallFrames;
    } else {
      e.mAlignPolygon = w;
      if ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0 && isWaterWall(w) && w->mMaxY - n.y <= mWaterEdgeHeight) {
        mWaterEdgeAhead = 1;
      }
      // With the list full a further wall is not remembered, so it can count as new again in later
      // frames.
      if (mWallsMetCount < kMaxWalls) mWallsMet[mWallsMetCount++] = w;
      // The normal turned by a quarter circle: (1, 0, 0) gives the tangent (0, 0, 1). A frame move
      // of (-2, 0, 1) then has dot product 1 and goes along the tangent. The side is kept for
      // later walls of the same obstacle, so the enemy does not turn back at a corner.
      Vec t = horizontalNormalised(-w->mNormal.z, w->mNormal.x);
      const Vec back = {-t.x, 0.0f, -t.z};
      if (mDetourSide == kSideAgainstTangent) {
        t = back;
      } else if (mDetourSide == kSideUndecided) {
        if (e.mFrameMove.x * t.x + e.mFrameMove.z * t.z > 0.0f) {
          mDetourSide = kSideAlongTangent;
        } else {
          mDetourSide = kSideAgainstTangent;
          t = {-t.x, 0.0f, -t.z};
        }
        // The chosen side blocked and the other free: the other side, for this frame only.
        const float y = e.mPosition.y + raise;
        const float ahead = 2.0f * r + wallEndDistance(*w, e.mPosition, t);
        const Vec minusT = {-t.x, 0.0f, -t.z};
        const float behind = 2.0f * r + wallEndDistance(*w, e.mPosition, minusT);
        if (blocked(map, e.mPosition.x + t.x * ahead, y, e.mPosition.z + t.z * ahead, r) &&
            !blocked(map, e.mPosition.x - t.x * behind, y, e.mPosition.z - t.z * behind, r)) {
          t = minusT;
        }
      }
      TEnemyWaypointStack& saved = e.mWaypoints;
      // Pushed only onto an empty stack, so the real target is saved and not the detour points
      // that follow it.
      if (saved.mCount == 0 && saved.mCount < saved.mCapacity) saved.push(e.mWalkTargetActor, e.mWalkTargetPoint);
      // The target lies two radii past the wall's far end: with r = 40 and a vertex 100 ahead, the
      // reach is 180. It is also shifted one radius against the normal, toward the wall's far
      // side.
      const float reach = 2.0f * r + wallEndDistance(*w, e.mPosition, t);
      e.mWalkTargetActor = nullptr;
      e.mWalkTargetPoint = {e.mPosition.x - w->mNormal.x * r + t.x * reach, e.mPosition.y - w->mNormal.y * r,
                            e.mPosition.z - w->mNormal.z * r + t.z * reach};
    }
  }
  e.mFrameMove = vec3Sub(n, e.mPosition);
}
