// The sliding statuses of the ground-moving group: slips, slides, goop slips and the surf ride.
#include <cmath>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "Player/Ruvio.h"
#include "Player/RuvioStateHelpers.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/MathHelpers.h"
#include "Zmath/ZMath.h"

namespace {

constexpr std::uint32_t kSlideJump = TRuvio::kStatusJump;
constexpr std::uint32_t kSlideDiveStart = TRuvio::kStatusDiveStart;
constexpr std::uint32_t kStatusDiveSlide = 0x800456;
constexpr std::uint32_t kStatusBellySlide = TRuvio::kStatusBellySlide;
constexpr std::uint32_t kStatusBackSlide = 0x840453;
constexpr std::uint32_t kStatusGoopBelly = 0x84045D;
constexpr std::uint32_t kStatusGoopBack = 0x4045E;
constexpr std::uint32_t kSlideToFall = TRuvio::kStatusFall;
// A slide's speed above this is carried by a velocity of this length.
constexpr float kSlideSpeedCap = 100.0f;
// The slide frames before its own jump rules apply.
constexpr std::uint16_t kSlideJumpAfter = 20;
constexpr float kDiveSlideFrameLimit = 50.0f;


// The offset turns a two-sided range into one unsigned compare. Differences from -0x3FFF to 0x3FFF
// pass; an exact quarter turn on either side does not.
bool slideWithinQuarter(std::int16_t direction, std::int16_t facing) {
  return static_cast<std::uint16_t>(direction - facing + 0x3FFF) <= 0x7FFE;
}

bool isSliderKind(std::uint16_t kind) { return kind == 0x000C || kind == 0x800C || kind == 0xA00C; }

bool isWaterSurfaceKind(std::uint16_t kind) { return (kind >= 256 && kind <= 261) || kind == 0x4104; }

// The map's own ground under a point (water surfaces included, unlike the player's probe).
const TCollisionTriangle* groundTriangleAt(float x, float y, float z) {
  // A triangle is returned even without a map or a hit, because the surf code reads its kind
  // straight away.
  const TMap* map = TMap::current();
  if (map == nullptr) return getNoGroundTriangle();
  const TCollisionTriangle* t = nullptr;
  map->checkGround(x, y, z, &t);
  return t != nullptr ? t : getNoGroundTriangle();
}

// The facing's offset from the movement direction turned by r toward the nearer of straight ahead
// and straight behind; the quarter lines and the exact directions stay.
std::int32_t alignToMotion(std::int32_t c, std::int32_t r) {
  // For r = 0x300, an offset of 0x1000 shrinks to 0xD00, while 0x5000 grows to 0x5300 toward
  // straight behind. The limits at 0 and half a turn stop it from overshooting. An offset of
  // 0x4000 is turned ahead, whereas -0x4000 is returned unchanged.
  if (c > 0 && c <= 0x4000) return c - r > 0 ? c - r : 0;
  if (c >= -0x3FFF && c <= -1) return c + r < 0 ? c + r : 0;
  if (c >= -0x7FFF && c <= -0x4001) return c - r > -0x8000 ? c - r : -0x8000;
  if (c >= 0x4001 && c <= 0x7FFF) return c + r < 0x8000 ? c + r : 0x8000;
  return c;
}

}  // namespace

// Only ever lowers the frame, so called after the animation is played it freezes the pose at the
// limit.
void TRuvio::holdAnimFrameAtMost(float frame) {
  if (Z3DFramePlayer* ctrl = getAnimFrameCtrl(); ctrl != nullptr && ctrl->mFrame > frame) ctrl->mFrame = frame;
}

// Adds the slope's pull to the velocity, applies friction, then derives movement direction, facing
// and signed speed from the result. It reads mGroundPoly without a check, so a ground triangle
// must be set.
void TRuvio::slideStep(float push, float friction) {
  const ruvio::TSlipParams& slope = mParams.mSlip[mParams.slopeAccelBlock(slipGround())];
  const TMapVec& n = mGroundPoly->mNormal;
  // The horizontal length of the normal measures steepness: 0 on flat ground, 0.6 for a normal of
  // (0.6, 0.8, 0). With an acceleration of 5 and no push, that slope adds 3 along the slope
  // direction before friction.
  const float a = std::sqrt(n.x * n.x + n.z * n.z);
  const std::int16_t c = mSlopeDirection;
  const float u = slideWithinQuarter(c, mFacing) ? slope.mSlideAcceleUp.get() : slope.mSlideAcceleDown.get();
  mVelocity.x = (mVelocity.x + ZMathSinS16(c) * (a * u + push)) * friction;
  mVelocity.z = (mVelocity.z + ZMathCosS16(c) * (a * u + push)) * friction;
  mMoveDirection = atan2S16(mVelocity.z, mVelocity.x);
  bool backwards = false;
  // Below 0.1 on both axes the direction means little, so the facing stays and the speed counts as
  // forward.
  if (std::fabs(mVelocity.x) >= 0.1f || std::fabs(mVelocity.z) >= 0.1f) {
    // The turn rate goes by the slide's speed whichever way the body faces, so that a backward
    // slide settles backwards instead of swinging between the two.
    const float r = static_cast<float>(slope.mSlideAngleYSp.get()) * std::fabs(mForwardSpeed) / 32.0f;
    // The turn grows with speed: at 16 it is half of mSlideAngleYSp, at 32 all of it. The cast
    // keeps the offset within half a turn, as alignToMotion expects.
    const std::int32_t offset =
        alignToMotion(static_cast<std::int16_t>(mFacing - mMoveDirection), static_cast<std::int32_t>(r));
    mFacing = static_cast<std::int16_t>(mMoveDirection + offset);
    backwards = offset > 0x4000 || offset < -0x4000;
  }
  mVelocity.y = 0.0f;
  const float length = std::sqrt(mVelocity.x * mVelocity.x + mVelocity.z * mVelocity.z);
  if (length > kSlideSpeedCap) {
    mVelocity.x *= kSlideSpeedCap / length;
    mVelocity.z *= kSlideSpeedCap / length;
  }
  // The speed keeps the length from before the cap: a velocity of 150 is cut to 100 while the
  // forward speed reads 150. The minus sign marks a body facing more than a quarter turn away from
  // its motion.
  mForwardSpeed = backwards ? -length : length;
}

// One slide step under stick control. Returns 1 when the slide has died out, with speed zeroed and
// the slip flag cleared, so that the caller can change to its stop status; otherwise 0.
std::int32_t TRuvio::steeredSlideStep(float stopSpeed) {
  const ruvio::TSlipGround g = slipGround();
  const float stick = mStickMagnitude / 32.0f;
  const std::int16_t toStick = static_cast<std::int16_t>(mStickDirection - mMoveDirection);
  float d = ZMathCosS16(toStick);
  const float e = ZMathSinS16(toStick);
  // Pulling back against a forward slide brakes less at low speed: the factor is 0.6 at speed 20
  // and reaches 1 at speed 100.
  if (d < 0.0f && !(mForwardSpeed < 0.0f)) d *= mForwardSpeed * 0.005f + 0.5f;
  const float friction = mParams.slipFriction(g, mStatus, mStatusPhase, isRidingTarbo(), isInWater());
  const float mult = mParams.mSlip[mParams.stickSlideMultBlock(g)].mStickSlideMult.get();
  // The length is taken before and after steering and then restored, so the sideways stick bends
  // the path without adding or losing speed. The zero test avoids a division by zero.
  const float before = std::sqrt(mVelocity.x * mVelocity.x + mVelocity.z * mVelocity.z);
  mVelocity.x += stick * mVelocity.z * e * mult;
  mVelocity.z -= e * stick * mVelocity.x * mult;
  const float after = std::sqrt(mVelocity.x * mVelocity.x + mVelocity.z * mVelocity.z);
  if (after > 0.0f) {
    mVelocity.x *= before / after;
    mVelocity.z *= before / after;
  }
  // The stick along the motion shifts friction by up to 0.02 at magnitude 32: 0.95 becomes 0.97
  // when pushed straight ahead.
  slideStep(0.0f, friction + d * stick * 0.02f);
  // On these kinds the slide does not end here, however slow it gets.
  if ((g.kind & 0x3FFF) == 1 || isSliderKind(g.kind)) return 0;
  if (!(std::fabs(mForwardSpeed) < stopSpeed)) return 0;
  setForwardSpeed(0.0f);
  mInputFlags &= ~kInSlip;
  return 1;
}

// A negative block means the ground has no rule of its own, and the jump is then allowed.
bool TRuvio::isSlideJumpEnabled() const {
  const std::int32_t block = mParams.jumpEnableBlock(slipGround());
  return block < 0 || mParams.mSlip[block].mJumpEnable.get() != 0;
}

// The shared second half of a slide: jump or dive out, otherwise move and react to the result.
// Returns 1 when the status has changed, which tells the caller this slide is over.
std::int32_t TRuvio::continueSlide(std::uint32_t stopStatus, std::uint32_t fallStatus, std::int32_t animation) {
  if ((mInputFlags & kInJump) != 0 && isSlideJumpEnabled() && changeStatus(kSlideJump, 0, false)) return 1;
  if ((mInputFlags & kInActionAir) != 0) {
    mVelocity.y = 20.0f;
    if (changeStatus(kSlideDiveStart, 1, false)) return 1;
  }
  // Several branches below change the status, directly or through a helper, so the outcome is read
  // by comparing with the status from before the move.
  const std::uint32_t before = mStatus;
  switch (moveOnGround()) {
    case kStepMoved:
      playAnimation(animation, 1.0f);
      emitSlide();
      break;
    case kStepNoGround: changeStatus(fallStatus, 0, false); break;
    case kStepBlocked:
      if (isRidingTarbo()) {
        mForwardSpeed = 0.0f;
        break;
      }
      if (std::fabs(mForwardSpeed) > mParams.mRuvio.mClashSpeed.get()) emitAtPlayer(12);
      if (mParams.isSlippery(slipGround())) {
        if (mWallPoly != nullptr) {
          // Glances off the wall, mirrored on its normal, losing a tenth of the speed.
          mMoveDirection = static_cast<std::int16_t>(2 * getWallHeading() - mMoveDirection + 0x8000);
          // Motion at 0 against a wall heading 0x8000 comes back as 0x8000, straight away from it.
          // A speed of 10 leaves at 9, but 3 leaves at 4, the least a glance keeps.
          const float v = std::sqrt(mVelocity.x * mVelocity.x + mVelocity.z * mVelocity.z) * 0.9f;
          const float length = v > 4.0f ? v : 4.0f;
          mVelocity.x = length * ZMathSinS16(mMoveDirection);
          mVelocity.z = length * ZMathCosS16(mMoveDirection);
          startSlideSound(mWallPoly);
        }
      } else if (mForwardSpeed > 16.0f) {
        bounceOffWall(true);
        releaseAndChangeStatus(0x20466, 0);
      } else {
        // The speed test above is signed, so a backward slide ends here however fast it is.
        mForwardSpeed = 0.0f;
        changeStatus(stopStatus, 0, false);
      }
      break;
    default: break;
  }
  mInputFlags |= kInSlip;
  return mStatus != before ? 1 : 0;
}

const ruvio::TSurfingParams& TRuvio::surfParams(bool water) const {
  // The sets lie in pairs, water first: colour 2 uses index 4 on water and 5 on land. A colour
  // above 2 falls back to the first pair.
  const std::int32_t colour = mSurfColor <= 2 ? mSurfColor : 0;
  return mParams.mSurfing[colour * 2 + (water ? 0 : 1)];
}

void TRuvio::updateSurfSpeed() {
  const bool underWater =
      isWaterSurfaceKind(groundTriangleAt(mPosition.x, mPosition.y - mVelocity.y, mPosition.z)->mKind);
  const ruvio::TSurfingParams& set = surfParams(underWater);
  // The two sets can differ. The first goes by a map probe at a height shifted by the vertical
  // velocity and gives limits and turning; this one goes by the stored ground and gives only the
  // acceleration.
  const ruvio::TSurfingParams& here = surfParams(isWaterSurfaceKind(mGroundPoly->mKind));
  const float lo = set.mPowMin.get(), hi = set.mPowMax.get();
  float r = 2.0f * mStickMagnitude;
  r = r < lo ? lo : r > hi ? hi : r;
  float s = mForwardSpeed;
  // The gain shrinks with speed: with an acceleration value of 40, speed 0 gains 1.1 and speed 20
  // gains 0.6. Above the speed the stick asks for, one unit is lost per call, but only on nearly
  // level ground.
  if (!(s > 0.0f)) s += 1.1f;
  else if (s <= r) s += 1.1f - s / here.mAccel.get();
  else if (mGroundPoly->mNormal.y >= 0.95f) s -= 1.0f;
  if (s > hi) s = hi;
  mForwardSpeed = s;
  const float span = hi - lo;
  // Places the wanted speed between the limits, 0 to 1, to blend the turn rate; halfway gives the
  // middle rate. Equal limits give 0 instead of a division by zero.
  const float t = span != 0.0f ? (r - lo) / span : 0.0f;
  const float turn = set.mRotMin.get() + (set.mRotMax.get() - set.mRotMin.get()) * t;
  mFacing = ruvio::turnToward(mFacing, mStickDirection, static_cast<std::int32_t>(turn));
  applySlope();
  if (underWater) emitWaterSlide();
}

bool TRuvio::countDownGoop() {
  // The test uses the value before the decrement: 2 gives false and leaves 1, and the next call
  // gives true. At 0 it gives true again, and the reset below keeps the timer from running past
  // zero.
  if (mDirtTimer-- > 1) return false;
  mDirtTimer = 0;
  mSlipBrake = 0.0f;
  return true;
}

void TRuvio::stampGoop(float size) {
  if (TPollution* goop = TPollution::current()) goop->stamp(1, mPosition.x, mPosition.y, mPosition.z, size);
}

// ---- The sliding codes' steps ----

std::int32_t TRuvio::slipState(const TSlideRow& row) {
  // The slide step turns the facing toward the motion. Saving it here and restoring it at the end
  // lets the body keep its heading while it slips.
  const std::int16_t facing = mFacing;
  const float stop = mParams.mSlip[mParams.slideStopNormalBlock(slipGround())].mSlideStopNormal.get();
  std::int32_t result;
  if (steeredSlideStep(stop) != 0) result = changeStatus(row.stop, 0, false) ? 1 : 0;
  else result = continueSlide(row.stop, row.fall, row.animation);
  mFacing = facing;
  return result;
}

std::int32_t TRuvio::bellySlideState(const TSlideRow& row) {
  // The timer runs to 20 before jumpFromGround is used. A jump pressed sooner is still taken by
  // continueSlide, as a change to kSlideJump. On ground that forbids slide jumps the timer just
  // keeps counting.
  if (mStatusTimer < kSlideJumpAfter || !isSlideJumpEnabled()) ++mStatusTimer;
  else if ((mInputFlags & kInJump) != 0 && jumpFromGround()) return 1;
  const float stop = mParams.mSlip[mParams.slideStopNormalBlock(slipGround())].mSlideStopNormal.get();
  if (steeredSlideStep(stop) != 0) return changeStatus(row.stop, 0, false) ? 1 : 0;
  return continueSlide(row.stop, row.fall, row.animation);
}

std::int32_t TRuvio::backSlideState(const TSlideRow& row) {
  if (mStatusTimer < kSlideJumpAfter) {
    // Masking both flags and comparing with jump alone passes only when jump is set and slip is
    // clear.
    ++mStatusTimer;
  } else if ((mInputFlags & (kInJump | kInSlip)) == kInJump && isOnGround() && isSlideJumpEnabled() &&
             releaseAndChangeStatus(0x8A6, 0)) {
    return 1;
  }
  const float stop = mParams.mSlip[mParams.slideStopNormalBlock(slipGround())].mSlideStopNormal.get();
  if (steeredSlideStep(stop) != 0) return changeStatus(row.stop, 0, false) ? 1 : 0;
  return continueSlide(row.stop, row.fall, row.animation);
}

std::int32_t TRuvio::squatSlideState(const TSlideRow& row) {
  setHoldHitVolume();
  // Slip outranks the jump, and the jump outranks the bit 0x10 exit. With none taken, the belly
  // slide's step runs with this status's own row, so its stop status and animation apply.
  if ((mInputFlags & kInSlip) != 0 && changeStatus(kStatusBellySlide, 0, false)) return 1;
  if ((mInputFlags & kInJump) != 0 && jumpFromGround()) return 1;
  if ((mInputFlags & 0x10) != 0 && changeStatus(0x4000445, 0, false)) return 1;
  return bellySlideState(row);
}

std::int32_t TRuvio::diveSlideState(const TSlideRow& row) {
  if ((mInputFlags & (kInJump | kInSlip)) == kInJump) {
    const bool broad = mForwardSpeed > mParams.mJump.mRotBroadEnableV.get();
    if (changeStatus(broad ? 0x2000889 : 0x8A6, 0, false)) return 1;
  }
  // The phase is one of the inputs to slipFriction, so it must be set before the steered step for
  // this frame's friction to see it.
  if ((mFlags & kFlagSprayedGround) != 0) mStatusPhase = 1;
  const float stop = mParams.mSlip[mParams.missJumpBlock(slipGround())].mSlideStopCatch.get();
  if (steeredSlideStep(stop) != 0) {
    mForwardSpeed = 0.0f;
    return changeStatus(row.stop, 0, false) ? 1 : 0;
  }
  // The result is held back because the frame limit must follow the playAnimation call inside
  // continueSlide.
  const std::int32_t result = continueSlide(row.stop, row.fall, row.animation);
  startSound(4105);
  holdAnimFrameAtMost(kDiveSlideFrameLimit);
  return result;
}

std::int32_t TRuvio::goopWalkSlipState(const TSlideRow& row) {
  const ruvio::TDirtyParams& d = mParams.mDirty;
  if ((mInputFlags & kInJump) != 0) {
    mForwardSpeed = 0.0f;
    if (jumpFromGround()) return 1;
  }
  if ((mInputFlags & kInActionAir) != 0) {
    mVelocity.y = 20.0f;
    if (changeStatus(kSlideDiveStart, 1, false)) return 1;
  }
  // Tested before the stick adds anything, so a slip that has lost its velocity ends even while
  // the stick is held.
  if (std::fabs(mVelocity.x) < 1.0f && std::fabs(mVelocity.z) < 1.0f) {
    mForwardSpeed = 0.0f;
    if (changeStatus(kStatusWait, 0, false)) return 1;
  }
  stampGoop(d.mPolSizeRun.get());
  mFacing = ruvio::turnToward(mFacing, mStickDirection, d.mSlipRotate.get());
  // The push follows the facing just turned toward the stick, not the stick itself, so the slip
  // swings round gradually.
  mVelocity.x += ZMathSinS16(mFacing) * mStickMagnitude * d.mSlipRunSp.get();
  mVelocity.z += ZMathCosS16(mFacing) * mStickMagnitude * d.mSlipRunSp.get();
  // Running out of goop only takes the brake away: the slip goes on until the velocity has gone.
  countDownGoop();
  // The brake multiplies: 1 would keep the velocity and 0 ends it. When the goop timer runs out,
  // the brake is already 0 here, and the next call's test for less than 1 leads to waiting.
  mVelocity.x *= mSlipBrake;
  mVelocity.z *= mSlipBrake;
  // The walk on goop carries its velocity from frame to frame; the forward speed plays no part.
  mForwardSpeed = 0.0f;
  mVelocity.y = 0.0f;
  if ((mInputFlags & kInStick) != 0) {
    playAnimation(row.animation, mStickMagnitude * 0.5f * d.mSlipAnmSpeed.get());
    if (!isVoicePlaying() && !isRidingTarbo()) startVoice(30931);
    startSound(4097);
  } else {
    playAnimation((mInputFlags & kInActionHeld) != 0 ? 152 : 195, 0.5f);
  }
  if (moveOnGround() == kStepNoGround && changeStatus(row.fall, 0, false)) return 1;
  return 0;
}

std::int32_t TRuvio::goopBellySlideState(const TSlideRow& row) {
  const ruvio::TDirtyParams& d = mParams.mDirty;
  if ((mInputFlags & kInJump) != 0) {
    mForwardSpeed = 0.0f;
    if (jumpFromGround()) return 1;
  }
  mFacing = ruvio::turnToward(mFacing, mStickDirection, d.mSlipCatchRotate.get());
  // Counted down before stamping, so the call that leaves for the dive slide adds no stamp.
  if (countDownGoop() && changeStatus(kStatusDiveSlide, 0, false)) return 1;
  stampGoop(d.mPolSizeSlip.get());
  startSound(4417);
  const float along = ZMathCosS16(static_cast<std::int16_t>(mFacing - mStickDirection));
  // A stick along the facing adds speed, one against it takes speed away, and one at right angles
  // does nothing. For example, stick 32, mSlipCatchSp 0.5, speed 20 and brake 0.9 give (16 + 20) *
  // 0.9 = 32.4.
  setForwardSpeed((mStickMagnitude * along * d.mSlipCatchSp.get() + mForwardSpeed) * mSlipBrake);
  if (std::fabs(mForwardSpeed) < 1.0f) {
    setForwardSpeed(0.0f);
    if (changeStatus(row.stop, 0, false)) return 1;
  }
  if (moveOnGround() == kStepNoGround && changeStatus(row.fall, 0, false)) return 1;
  // The slide keeps the animation it was entered with.
  holdAnimFrameAtMost(kDiveSlideFrameLimit);
  return 0;
}

std::int32_t TRuvio::goopBackSlideState(const TSlideRow& row) {
  if (countDownGoop() && changeStatus(kStatusDiveSlide, 0, false)) return 1;
  stampGoop(mParams.mDirty.mPolSizeSlip.get());
  return backSlideState(row);
}

std::int32_t TRuvio::surfRideState(const TSlideRow& row) {
  playAnimation(row.animation, 1.0f);
  // While the timer runs, only the animation plays: no jump, steering or movement.
  if (mStatusTimer != 0) {
    --mStatusTimer;
    return 0;
  }
  if ((mInputFlags & kInJump) != 0) {
    mPosition.y += 1.0f;
    if (changeStatus(0x281089A, 0, false)) return 1;
  }
  updateSurfSpeed();
  switch (moveOnGround()) {
    case kStepBlocked:
      if (mWallPoly != nullptr) {
        const ruvio::TSurfingParams& here = surfParams(isWaterSurfaceKind(mGroundPoly->mKind));
        // A square hit gives a difference near half a turn, so here the larger value is the harder
        // hit. With a clash angle of 0x6000 and facing 0, a wall at 0x8000 clashes if the speed is
        // high enough, while one at 0x4000 merely stops the ride.
        const std::int32_t diff = static_cast<std::int16_t>(getWallHeading() - mFacing);
        const std::int32_t clash = here.mClashAngle.get();
        if ((diff < -clash || diff > clash) && mForwardSpeed > here.mClashSpeed.get()) {
          // A clash costs the full maximum health and throws the rider back: a speed of 50 becomes
          // -40, with 50 upward.
          loseHealth(mParams.mRuvio.mHPMax.get());
          changeStatus(0x208B3, 0, true);
          setForwardSpeed(mForwardSpeed * -0.8f);
          mVelocity.y = 50.0f;
          startSound(18467);
          return 1;
        }
        mForwardSpeed = 0.0f;
      } else {
        // A block without a wall comes from missing ground or a roof less than 160 overhead, and
        // it ends the ride for good.
        mForwardSpeed = 0.0f;
        kill();
        return 1;
      }
      break;
    case kStepNoGround: return changeStatus(row.fall, 0, false) ? 1 : 0;
    default: break;
  }
  return 0;
}

namespace {

// Each sliding code: its step, where it stops and falls, and its animation.
constexpr TRuvio::TSlideRow kSlideRows[] = {
    {0x44C, &TRuvio::slipState, 0x0C00023E, 0x200088E, 15},
    {kStatusBellySlide, &TRuvio::bellySlideState, 0x0C00023E, 0x200088E, 145},
    {kStatusBackSlide, &TRuvio::backSlideState, 0x386, kSlideToFall, 137},
    {0x4808459, &TRuvio::squatSlideState, 0x0C008220, kSlideToFall, 151},
    {kStatusDiveSlide, &TRuvio::diveSlideState, 0x386, kSlideToFall, 136},
    {0x4045C, &TRuvio::goopWalkSlipState, TRuvio::kStatusWait, kSlideToFall, 114},
    {kStatusGoopBelly, &TRuvio::goopBellySlideState, 0x386, kSlideToFall, -1},
    {kStatusGoopBack, &TRuvio::goopBackSlideState, 0x386, kSlideToFall, 137},
    {0x810446, &TRuvio::surfRideState, 0, 0x81089B, 109},
};

}  // namespace

// Finds the row of the current status and hands it to its step, so shared steps read their own
// stop, fall and animation values from it. Steps return 1 after a status change and 0 otherwise;
// -1 means the status is not in the table. The goop belly slide ignores its animation of -1, and
// the surf ride its stop status of 0.
std::int32_t TRuvio::runSlideStatus() {
  for (const TSlideRow& row : kSlideRows) {
    if (row.status == mStatus) return (this->*row.step)(row);
  }
  return -1;
}
