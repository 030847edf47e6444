// The player's collision steps: ground, roof and wall probes of walking, standing and flying, and
// gravity.
#include <cmath>

#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "Player/Tarbo.h"
#include "Strategic/MathHelpers.h"
#include "Zmath/ZMath.h"

namespace {

// Not walls, not roofs, not landed on in the air; the ground probe looks through them.
bool isPassThrough(std::uint16_t kind) {
  switch (kind) {
    case 256: case 257: case 258: case 259: case 513: case 515: case 1024: case 2048: case 2049: case 0x8400:
      return true;
    default:
      return false;
  }
}
// A null triangle counts as pass-through, so the air step can treat "no wall" and "a wall that
// does not stop the player" as one case.
bool isPassThrough(const TCollisionTriangle* t) { return t == nullptr || isPassThrough(t->mKind); }

// Kinds 256 to 259 are also pass-through, while 260, 261 and 0x4104 are not. In the air step this
// test therefore only decides the landing on 256 to 259.
bool isWaterSurface(std::uint16_t kind) { return (kind >= 256 && kind <= 261) || kind == 0x4104; }

bool isNoGround(const TCollisionTriangle* t) {
  return t == nullptr || (t->mFlags & TCollisionTriangle::kFlagNoGround) != 0;
}


// Without a current map the probe still fills both results, with the no-ground triangle and
// height, so callers need no map check of their own.
float plainGround(float x, float y, float z, const TCollisionTriangle** out) {
  const TMap* map = TMap::current();
  if (map == nullptr) {
    *out = getNoGroundTriangle();
    return TMapCollisionGrid::kNoGroundHeight;
  }
  return map->checkGround(x, y, z, out);
}

float roofAt(float x, float y, float z, const TCollisionTriangle** out) {
  const TMap* map = TMap::current();
  if (map == nullptr) {
    *out = nullptr;
    return TMapCollisionGrid::kNoRoofHeight;
  }
  return map->checkRoof(x, y, z, out);
}

}  // namespace

// A pass-through hit is looked through once: the second probe starts one unit below it, so a
// surface at 500 leads to a probe from 499. The second hit is taken whatever its kind. Height and
// triangle are written even when the result is false, and the triangle may then be null.
bool TRuvio::checkGroundAt(float x, float y, float z, float* height, const TCollisionTriangle** out) const {
  const TCollisionTriangle* t = nullptr;
  float h = plainGround(x, y, z, &t);
  if (t != nullptr && isPassThrough(t->mKind)) h = plainGround(x, h - 1.0f, z, &t);
  *height = h;
  *out = t;
  return !isNoGround(t);
}

// Pushes the point out of walls in x and z, leaves its y alone, and returns the wall whose plane
// lies nearest. A triangle owned by mRiddenActor is returned at once, whatever its distance. With
// a radius of 50 and planes 30 and 12 away, the second wins. Null means no wall plane nearer than
// the radius, not that the point stayed put.
const TCollisionTriangle* TRuvio::checkWallAt(Vec* point, float height, float radius) const {
  const TMap* map = TMap::current();
  if (map == nullptr) return nullptr;
  const TCollisionTriangle* results[4] = {};
  TWallCheck check;
  check.mX = point->x;
  check.mY = point->y + height;
  check.mZ = point->z;
  check.mRadius = radius;
  check.mMaxResults = 4;
  check.mResults = results;
  map->checkWalls(check);
  // The distances below are measured from the spot before the push, so it is copied before x and z
  // are overwritten.
  const Vec before{point->x, point->y + height, point->z};
  point->x = check.mX;
  point->z = check.mZ;
  const TCollisionTriangle* best = nullptr;
  float bound = radius;
  const std::int32_t count = check.mResultCount < 4 ? check.mResultCount : 4;
  for (std::int32_t i = 0; i < count; ++i) {
    const TCollisionTriangle* t = results[i];
    if (t == nullptr) continue;
    if (t->mOwner == static_cast<const void*>(mRiddenActor)) return t;
    const float d = std::fabs(t->mNormal.x * before.x + t->mNormal.y * before.y + t->mNormal.z * before.z + t->mD);
    if (d < bound) {
      bound = d;
      best = t;
    }
  }
  return best;
}

// Rewrites the planar velocity from the facing, so the facing must be final before the call.
// Facing 0 moves along +z and 0x4000 along +x; a negative speed moves backwards. The vertical
// velocity is untouched.
void TRuvio::setForwardSpeed(float speed) {
  mForwardSpeed = speed;
  mVelocity.x = speed * ZMathSinS16(mFacing);
  mVelocity.z = speed * ZMathCosS16(mFacing);
}

namespace {

// Whether a wall's normal lies 60 to 120 degrees off the facing on either side: the player slides.
bool slidesAlong(const TCollisionTriangle* wall, std::int16_t facing) {
  // The cast wraps the difference into half a turn either way. With facing 0, a wall heading of
  // 0x4000 gives 16384 and slides; a head-on wall at 0x8000 gives -32768 and does not.
  const std::int16_t diff = static_cast<std::int16_t>(TRuvio::getWallHeading(*wall) - facing);
  return (diff >= 10922 && diff <= 21845) || (diff >= -21845 && diff <= -10922);
}

}  // namespace

// The walking and standing step to a target point.
static std::int32_t groundStepCore(TRuvio& p, Vec target) {
  // The low probe at half radius is only wanted for its push on the target. The second probe
  // starts from the pushed point, and its wall is the one kept.
  p.checkWallAt(&target, 30.0f, p.mWallRadius * 0.5f);
  const TCollisionTriangle* wall = p.checkWallAt(&target, 60.0f, p.mWallRadius);
  const TCollisionTriangle* ground = nullptr;
  float groundY;
  if ((p.mStatus & 0x10000) != 0) groundY = plainGround(target.x, target.y + 30.0f, target.z, &ground);
  else p.checkGroundAt(target.x, target.y + 30.0f, target.z, &groundY, &ground);
  const TCollisionTriangle* roof = nullptr;
  const float roofY = roofAt(target.x, p.mPosition.y + 80.0f, target.z, &roof);
  // Roof and wall are stored before the early returns, so a caller told "blocked" can still read
  // what was met; the slides and the surf ride use mWallPoly that way.
  p.mRoofHeight = roofY;
  p.mRoofPoly = roof;
  p.mWallPoly = wall;
  if (isNoGround(ground)) return TRuvio::kStepBlocked;
  if (roofY <= target.y + 160.0f) return TRuvio::kStepBlocked;
  // A drop of more than 100 leaves the ground: from height 500, ground at 399 keeps the player at
  // 500 and reports no ground, while ground at 400 snaps the player down to it.
  if (target.y - groundY > 100.0f) {
    p.mPosition = target;
    p.mGroundPoly = ground;
    p.mGroundHeight = groundY;
    return TRuvio::kStepNoGround;
  }
  if (std::fabs(p.mPosition.y - groundY) > 100000.0f) {
    p.mPosition = p.mPrevPosition;
  } else {
    p.mPosition = {target.x, groundY, target.z};
    p.mGroundPoly = ground;
    p.mGroundHeight = groundY;
  }
  // The position has already been updated here, so a block by a wall still moves the player to the
  // pushed-out point. The blocks above, for missing ground or a low roof, leave the position
  // alone.
  if (wall == nullptr || isPassThrough(wall->mKind)) return TRuvio::kStepMoved;
  return slidesAlong(wall, p.mFacing) ? TRuvio::kStepMoved : TRuvio::kStepBlocked;
}

std::int32_t TRuvio::moveOnGround() {
  if (isNoGround(mGroundPoly)) return kStepBlocked;
  const float ny = mGroundPoly->mNormal.y;
  // One call covers a quarter of the velocity, shortened on slopes by the normal's height: a
  // velocity of 40 on a normal of 0.8 moves 8 units.
  const Vec target{mPosition.x + mVelocity.x * 0.25f * ny, mPosition.y, mPosition.z + mVelocity.z * 0.25f * ny};
  const std::int32_t result = groundStepCore(*this, target);
  mModelYaw = mFacing;
  return result;
}

std::int32_t TRuvio::standOnGround() {
  // The velocity goes with the speed, so the walking step below stays where it is.
  setForwardSpeed(0.0f);
  if (std::fabs(mPosition.y - mGroundHeight) > 100000.0f) {
    mPosition = mPrevPosition;
    changeStatus(0x88D, 0, false);
  } else {
    mPosition.y = mGroundHeight;
  }
  return moveOnGround();
}

std::int32_t TRuvio::moveInAir(std::uint32_t grabs) {
  const float cap = mParams.mJump.mJumpingMax.get();
  const float planar = std::sqrt(mVelocity.x * mVelocity.x + mVelocity.z * mVelocity.z);
  // Only the planar part is capped and its direction stays: with a cap of 30, a velocity of (30,
  // 40) becomes (18, 24).
  if (planar > cap && planar > 0.0f) {
    mVelocity.x *= cap / planar;
    mVelocity.z *= cap / planar;
  }
  const Vec start{mPosition.x + mVelocity.x * 0.25f, mPosition.y + mVelocity.y * 0.25f,
                  mPosition.z + mVelocity.z * 0.25f};
  Vec target = start;
  const TCollisionTriangle* upper = checkWallAt(&target, 150.0f, mWallRadius);
  const TCollisionTriangle* lower = checkWallAt(&target, 30.0f, mWallRadius);
  const TCollisionTriangle* ground = nullptr;
  float groundY;
  if ((mStatus & 0x10000) != 0) groundY = plainGround(target.x, target.y + 30.0f, target.z, &ground);
  else checkGroundAt(target.x, target.y + 30.0f, target.z, &groundY, &ground);
  mGroundHeight = groundY;
  mGroundPoly = ground != nullptr ? ground : getNoGroundTriangle();
  const TCollisionTriangle* roof = nullptr;
  // mPosition still holds the spot before this step, so the roof is sought from the old head
  // height, 160 above the feet.
  mRoofHeight = roofAt(target.x, mPosition.y + 160.0f, target.z, &roof);
  mRoofPoly = roof;
  mPosition = target;

  // -1 means undecided. A landing outranks a roof, and a roof outranks a wall, when the result is
  // chosen below.
  std::int32_t landing = -1, roofPart = -1;
  if (isNoGround(ground)) {
    mPosition = mPrevPosition;
    landing = kStepBlocked;
  } else {
    const std::uint16_t kind = ground->mKind;
    const bool mayLand = mStatus == 0x8008A9 ? !isPassThrough(kind) && kind != 263
                                             : !isPassThrough(kind) || ((mStatus & 0x10000) != 0 && isWaterSurface(kind));
    if (mayLand && target.y <= groundY) {
      mPosition.y = groundY;
      mLandingSpeed = mVelocity.y;
      landing = kStepMoved;
    }
  }
  if (landing < 0 && roof != nullptr && !isPassThrough(roof->mKind) && mRoofHeight < target.y + 160.0f) {
    // The head is set against the roof: a roof at 1150 puts the feet at 990. Upward speed is then
    // cancelled, but a fall goes on.
    mPosition.y = mRoofHeight - 160.0f;
    mForwardSpeed = 0.0f;
    if (mVelocity.y >= 0.0f) {
      mVelocity.y = 0.0f;
      if ((mFlags & 0x2) != 0) mFlags |= 0x200;
      if ((grabs & 2) != 0) roofPart = mHeldObj == nullptr && !isRidingTarbo() && roof->mKind == 266 ? kStepRoof : 0;
    }
  }
  std::int32_t wallPart = 0;
  mWallPoly = nullptr;
  const bool upperFree = isPassThrough(upper);
  if (isPassThrough(lower) && upperFree) {
    wallPart = 0;
  } else if (upperFree && (grabs & 1) != 0) {
    if (mHeldObj == nullptr && !isRidingTarbo()) {
      mWallPoly = lower;
      // Edge grab: only falling, and only when the push went against the motion.
      const float pushX = target.x - start.x, pushZ = target.z - start.z;
      if (mVelocity.y <= 0.0f && pushX * mVelocity.x + pushZ * mVelocity.z <= 0.0f) {
        // The ledge is probed 60 units behind the wall face, from 160 above the feet. It must lie
        // more than 100 above them and have 160 of room beneath the roof.
        const float px = target.x - 60.0f * lower->mNormal.x, pz = target.z - 60.0f * lower->mNormal.z;
        const TCollisionTriangle* top = nullptr;
        float topY;
        checkGroundAt(px, target.y + 160.0f, pz, &topY, &top);
        const bool high = topY - target.y > 100.0f;
        const bool room = mRoofHeight - topY >= 160.0f;
        // The two top bits are dropped before comparing. A missing triangle is given kind 1, which
        // the test below refuses.
        const std::uint16_t k = top != nullptr ? static_cast<std::uint16_t>(top->mKind & 0x3FFF) : 1;
        if (high && room && k != 1 && k != 6 && !isNoGround(top)) {
          mPosition = {px, topY, pz};
          mGroundPoly = top;
          mGroundHeight = topY;
          mSlopeDirection = atan2S16(top->mNormal.z, top->mNormal.x);
          mFacing = static_cast<std::int16_t>(getWallHeading(*lower) + 0x8000);
          wallPart = kStepEdge;
        }
      }
    }
  } else {
    const TCollisionTriangle* wall = upper != nullptr ? upper : lower;
    mWallPoly = wall;
    const std::int16_t clash = mParams.mJump.mClashAngle.get();
    // Zero means the player faces the wall squarely. With a clash angle of 8192, hits less than 45
    // degrees off square report a block.
    const std::int16_t d = static_cast<std::int16_t>(getWallHeading() - (mFacing + 0x8000));
    wallPart = d > -clash && d < clash ? kStepBlocked : 0;
  }
  const std::int32_t result = landing >= 0 ? landing : roofPart >= 0 ? roofPart : wallPart;
  // The height is refreshed while the player is not falling, so during a fall it keeps that of the
  // last such step. Gravity comes after this, and so acts on the next step's movement.
  if (mVelocity.y >= 0.0f) mJumpStartY = mPosition.y;
  applyGravity();
  mModelYaw = mFacing;
  return result;
}

void TRuvio::applyGravity() {
  float& vy = mVelocity.y;
  if (mStatus == kStatusDive) {
    vy -= mParams.mDiving.mGravity.get();
  } else if ((mJumpFlags & 0x100) != 0) {
    const bool held = (mInputFlags & kInJumpHeld) != 0;
    // Letting go of jump early cuts the rise in place of gravity: 40 becomes 30, 22.5, then
    // 16.875, and from there ordinary gravity takes over. Statuses with bit 0x1000 or 0x20000 skip
    // the cut.
    if ((mStatus & (0x1000 | 0x20000)) != 0) vy -= mParams.mJump.mGravity.get();
    else if (!held && vy > 20.0f) vy *= 0.75f;
    else if ((mStatus == 0x895 || mStatus == 0x896) && vy < 0.0f) vy -= mParams.mJump.mSpinJumpGravity.get();
    else vy -= mParams.mJump.mGravity.get();
  } else if ((mStatus == 0x895 || mStatus == 0x896) && vy < 0.0f) {
    vy -= mParams.mJump.mSpinJumpGravity.get();
  } else {
    vy -= mParams.mJump.mGravity.get();
  }
  // The creature's flutter lifts after gravity and before the fall limit.
  if (mStatus != kStatusDive && mTarbo != nullptr && isRidingTarbo()) mTarbo->flutter();
  // Since the air step moves by a quarter of the velocity, this limits a fall to 18.75 units a
  // call.
  if (vy < -75.0f) vy = -75.0f;
}
