// The ground-moving statuses: running, stops, turns, landings, the roll and the knock-down slides.
#include <cmath>

#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "Player/RuvioModel.h"
#include "Player/RuvioStateHelpers.h"
#include "Strategic/MathHelpers.h"
#include "Zmath/ZMath.h"

namespace {

// Runs one frame of the player's grounded statuses, with runGroundMoveGroup picking the handler
// from mStatus or from the landing and knock-down tables. A handler typically tries its status
// changes in order of priority, adjusts the forward speed, moves with moveOnGround, then reacts to
// a wall or missing ground and chooses the animation. Handlers generally return 1 after a status
// change and 0 otherwise. Speed, facing, status timer and phase carry over between frames. The
// slope and speed code reads mGroundPoly without a test, so a ground triangle must be set.
constexpr std::uint32_t kStatusRun = 0x04000440;
constexpr std::uint32_t kStatusSkidStop = 0x04000445;
constexpr std::uint32_t kStatusSlowStop = 0x0400044A;
constexpr std::uint32_t kStatusFall = TRuvio::kStatusFall;
constexpr std::uint32_t kStatusJump = TRuvio::kStatusJump;
constexpr std::uint32_t kStatusSlide = TRuvio::kStatusSlipRequest;
constexpr std::uint32_t kStatusWaitFlat = 0x0C400201;
// The wait a turn-and-stop asked for by another state ends in (it has no step of its own).
constexpr std::uint32_t kStatusWaitTurned = 0x0C400209;
constexpr std::uint32_t kStatusKnockBack = 0x208B0;
constexpr std::uint32_t kStatusKnockForward = 0x208B1;
// Below this ground normal y a long run ends in the slow stop, not the skid.
constexpr float kSkidMinNormalY = 0.17364818f;
// The comparison is a strict one, so the timer has to reach 241 before a stop can become a skid.
constexpr std::uint16_t kSkidAfterFrames = 240;

// The landing states: frames of the recovery, where it leads, its jump and the fall for input 0x4.
struct TLandingRow {
  std::uint32_t status;
  std::int16_t animation;
  // The timer is raised before it is compared, so from 0 a value of 16 gives 15 frames that accept
  // input, and the 16th moves on to the next status.
  std::uint16_t frames;
  std::uint32_t next;
  // The codes 0x882 and 0x2000881 are used only above their own speed limits; below them
  // runLandingRow falls back to the plain jump.
  std::uint32_t jump;
  std::uint32_t high;
};
// runLandingRow uses the row it finds without a null test, so each status sent there needs an
// entry here.
constexpr TLandingRow kLandingRows[] = {
    {0x4000470, 78, 16, 0x0C000230, 0x2000881, kStatusFall}, {0x4000471, 87, 16, 0x0C000232, 0x2000881, kStatusFall},
    {0x4000472, 75, 16, 0x0C000231, 0x882, kStatusFall},     {0x4000473, 190, 16, 0x0C000233, kStatusJump, kStatusFall},
    {0x4000478, 192, 4, 0x0800023A, kStatusJump, kStatusFall}, {0x479, 152, 24, 0x0800023B, 0x888, kStatusFall},
};

// The knock-down slides: the animation and the frame past which the slide has spent its speed.
struct TKnockDownRow {
  std::uint32_t status;
  std::int16_t animation;
  std::int16_t frameLimit;
};
// knockDownSlide relies on finding its status in this table; runGroundMoveGroup looks it up first
// for that reason.
constexpr TKnockDownRow kKnockDownRows[] = {
    {0x20460, 1, 86},   {0x20461, 44, 42},   {0x20462, 123, 88}, {0x20463, 124, 80},
    {0x20464, 116, 200}, {0x20465, 117, 100}, {0x20466, 138, 128},
};

// Stops at zero instead of crossing it, so callers may compare with exactly 0. With a step of 4, a
// speed of 10 goes 6, 2, 0, and -3 goes straight to 0.
float towardZero(float s, float step) {
  if (s > 0.0f) return s > step ? s - step : 0.0f;
  return s < -step ? s + step : 0.0f;
}

// The speed of a dying slide: gone once its square is below 1.
float decay(float s, float factor) {
  // Multiplying alone would not bring the speed to rest. At a factor of 0.9, 1.1 becomes 0.99 and
  // is cut to 0; the square covers both signs.
  s *= factor;
  return s * s < 1.0f ? 0.0f : s;
}


// Within a quarter turn of the direction (facing downhill for the slope direction).
bool withinQuarter(std::int16_t direction, std::int16_t facing) {
  // Angles use 65536 steps per turn, and the 16-bit cast handles the wrap. A difference of 0x2000
  // gives 0x5FFF and passes; exactly 0x4000 gives 0x7FFF and fails, as does the opposite
  // direction.
  return static_cast<std::uint16_t>(direction - facing + 0x3FFF) <= 0x7FFE;
}

// The current nozzle's parameter block.
const ruvio::TWaterNozzleParams* nozzleParams(const TWaterGun& gun) { return &gun.currentNozzleParams(); }

}  // namespace

// An animation the body's files lack has no frames: like a missing body, it never ends.
bool TRuvio::playingAnimAtEnd() const {
  return mModelSet != nullptr && mModelSet->mFrameCtrls[0].mEnd > 0 && isAnimationAtEnd();
}

// Callers divide the depth by mSwimDepth, and staying below it keeps that ratio under 1.
bool TRuvio::isWading() const {
  return isInWater() && mWaterHeight - mPosition.y < mParams.mRun.mSwimDepth.get();
}

void TRuvio::updateRunSpeed() {
  const ruvio::TRunParams& run = mParams.mRun;
  const bool riding = isRidingTarbo();
  float target = mStickMagnitude < run.mMaxSpeed.get() ? mStickMagnitude : run.mMaxSpeed.get();
  if (riding) target *= mParams.mTarbo.mRunTarboMult.get();
  float s = mForwardSpeed;
  // A player sliding backwards, as after a skid turn, is brought back to positive speed first; the
  // stick's strength plays no part until then.
  if (s <= 0.0f) {
    s += run.mVelMinusBrake.get();
  } else if (target >= s) {
    // The gain shrinks as the speed grows. With a base of 1.1 and a divisor of 0.03, a speed of 10
    // gains 0.8 and a speed of 30 only 0.2.
    s += run.mAddBase.get() - run.mAddVelDiv.get() * s;
  } else if (mGroundPoly->mNormal.y >= run.mDecStartNrmY.get()) {
    // Braking down to the target needs ground that is flat enough; on steeper ground the extra
    // speed is kept.
    s -= run.mDecBrake.get() + mParams.mTarbo.mDecBrake.get();
  }
  if (s < 0.0f) s = 0.0f;

  const ruvio::TRuvioParams& p = mParams.mRuvio;
  const bool spraying = mSprayState >= 2;
  const float lo = spraying ? p.mRunningRotSpMin.get() : p.mPumpingRotSpMin.get();
  const float hi = spraying ? p.mRunningRotSpMax.get() : p.mPumpingRotSpMax.get();
  // The turn rate runs in a straight line from lo at rest to hi at speed 32. With 1000 and 400, a
  // speed of 16 turns by 700.
  float turn = lo + (hi - lo) * s / 32.0f;
  if (riding) turn *= mParams.mTarbo.mRotTarboMult.get();
  // The dash value replaces the whole result, the riding factor included, so it must come last.
  if ((mFlags & kFlagDashReady) != 0) turn = run.mDashRotSp.get();

  if (isWading()) {
    // At half the swim depth and a water brake of 0.4 the factor is 1 - 0.5 * 0.6 = 0.7. The
    // result is stored, so the brake acts again on the next frame's speed.
    s *= 1.0f - (mWaterHeight - mPosition.y) / run.mSwimDepth.get() * (1.0f - run.mInWaterBrake.get());
  }
  mForwardSpeed = s;
  // Turning comes before applySlope, which compares the new facing with the slope and copies it
  // into the move direction.
  mFacing = ruvio::turnToward(mFacing, mStickDirection, static_cast<std::int32_t>(turn));
  applySlope();
}

void TRuvio::applySlope() {
  const TMapVec& n = mGroundPoly->mNormal;
  // For a unit normal this is the sine of the slope angle: 0 on flat ground, 0.5 at 30 degrees.
  const float steepness = std::sqrt(n.x * n.x + n.z * n.z);
  const ruvio::TSlipParams& slip = mParams.mSlip[mParams.slopeAccelBlock(slipGround())];
  // Facing away from the slope direction loses speed and facing along it gains. A steepness of 0.5
  // with a factor of 2 changes the speed by 1 per frame.
  if (!withinQuarter(mSlopeDirection, mFacing)) mForwardSpeed -= steepness * slip.mSlopeAcceleDown.get();
  else mForwardSpeed += steepness * slip.mSlopeAcceleUp.get();
  // Only the top is capped, so the negative speeds of bounces and knock-downs pass through
  // unchanged.
  if (mForwardSpeed > mParams.mRuvio.mRunningMax.get()) mForwardSpeed = mParams.mRuvio.mRunningMax.get();
  mMoveDirection = mFacing;
  setForwardSpeed(mForwardSpeed);
  mVelocity.y = 0.0f;
}

void TRuvio::selectRunAnimation() {
  const ruvio::TRunParams& run = mParams.mRun;
  const float s = mForwardSpeed;
  // Taking the larger of stick and speed lets the legs react at once when the player starts from
  // rest.
  float a = mStickMagnitude > s ? mStickMagnitude : s;
  if (a < 4.0f) a = 4.0f;
  const float dashFrom = mParams.mRuvio.mDashMax.get() - 1.0f;
  // The animation now playing serves as the state. The soft step starts below mWalk2Soft but ends
  // only above mSoft2Walk, and the dash animation has its own exit.
  const std::uint16_t current = playingAnimation();
  if (current == 146) {
    if (a > run.mSoft2Walk.get()) playAnimation(114, 1.0f);
    else playAnimation(146, (a > 0.1f ? a : 0.1f) * run.mSoftStepAnmMult.get());
    return;
  }
  if (current == 245) {
    if (s < dashFrom) playAnimation(114, 1.0f);
    else playAnimation(245, a * run.mRunAnmSpeedMult.get() + run.mRunAnmSpeedBase.get());
    return;
  }
  if (s >= dashFrom) {
    playAnimation(245, 1.0f);
    return;
  }
  if (a < run.mWalk2Soft.get()) {
    playAnimation(146, 1.0f);
    return;
  }
  float rate = a * run.mRunAnmSpeedMult.get() + run.mRunAnmSpeedBase.get();
  if (isWading()) {
    rate *= 1.0f - (mWaterHeight - mPosition.y) / run.mSwimDepth.get() * (1.0f - run.mInWaterAnmBrake.get());
  }
  playAnimation(114, rate);
  const float walk = run.mMotBlendWalkSp.get(), full = run.mMotBlendRunSp.get();
  // With walk 1 and full 3, a rate of 2 gives 0.5. When full is not above walk the division is
  // skipped and the blend jumps from 0 to 1.
  float t = full > walk ? (rate - walk) / (full - walk) : rate >= full ? 1.0f : 0.0f;
  t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  mWalkRunBlend = isRidingTarbo() ? 0.0f : 1.0f - t;
  if (mModelSet != nullptr) mModelSet->mAnimSet.mBlends[0].mWeight = mWalkRunBlend;
}

void TRuvio::bounceOffWall(bool reverse) {
  // Mirrors the facing about the wall's normal. With the normal at 0 and a facing of 0x7000 this
  // gives 0x9000. Both ways out then move along 0x1000: backwards with negative speed, or forwards
  // after a half turn.
  if (mWallPoly != nullptr) mFacing = static_cast<std::int16_t>(2 * getWallHeading() - mFacing);
  if (reverse) mForwardSpeed = -mForwardSpeed;
  else mFacing = static_cast<std::int16_t>(mFacing + 0x8000);
}

bool TRuvio::grabEdgeWhenWalkingOff() {
  const float reach = mParams.mHanging.mDescentSp.get();
  // Edge grabbing needs empty hands and a slow walk; a faster player simply runs off.
  if (mHeldObj != nullptr || isRidingTarbo() || !(mForwardSpeed < reach)) return false;
  const TMap* map = TMap::current();
  if (map == nullptr) return false;
  const TCollisionTriangle* results[1] = {};
  TWallCheck check;
  check.mX = mPosition.x;
  // Searching 10 units below the feet finds the face of the ledge just left, not a wall standing
  // on the ground ahead.
  check.mY = mPosition.y - 10.0f;
  check.mZ = mPosition.z;
  check.mRadius = reach;
  check.mMaxResults = 1;
  check.mResults = results;
  if (!map->checkWalls(check) || results[0] == nullptr) return false;
  const TCollisionTriangle* wall = results[0];
  float groundY;
  const TCollisionTriangle* ground = nullptr;
  if (!checkGroundAt(check.mX, mPosition.y + 30.0f, check.mZ, &groundY, &ground)) return false;
  // A drop of 160 units or less is too low to hang from, so ordinary steps do not trigger the
  // grab.
  if (!(mPosition.y - groundY > 160.0f)) return false;
  const std::int16_t normal = getWallHeading(*wall);
  // Facing the same way as the wall's normal means the player is walking out over the edge.
  if (!withinQuarter(normal, mFacing)) return false;
  // The status changes before the position does, so a refusal leaves the player where he was.
  if (!changeStatus(0x3000054E, 0, false)) return false;
  // With a reach of 10 the player is moved 30 units against the wall's normal, then turned to face
  // the wall.
  const float back = reach + 20.0f;
  mPosition.x = check.mX - wall->mNormal.x * back;
  mPosition.z = check.mZ - wall->mNormal.z * back;
  mFacing = static_cast<std::int16_t>(normal + 0x8000);
  mWallPoly = wall;
  playAnimation(28, 1.0f);
  return true;
}

bool TRuvio::isSpraySpin() const {
  std::int32_t kind = 0;
  return mWaterGun.isEmitting() && checkSpin(&kind);
}

bool TRuvio::isTurnHeld(bool needSpeed) const {
  if (mSprayState < 2 || isRidingTarbo()) return false;
  // One unsigned test for a stick between about 100 and 260 degrees from the facing. Straight back
  // gives 32768 - 18205 = 14563 and passes; a quarter turn wraps to 63715 and fails.
  if (static_cast<std::uint16_t>(mStickDirection - mFacing - 18205) >= 29127) return false;
  return !needSpeed || mForwardSpeed >= mParams.mRun.mTurnNeedSp.get();
}

// A throw when the held actor flies or the player is fast; else a put-down where neither the spot
// ahead nor the player's own touches a wall.
bool TRuvio::tryThrowOrPutDown() {
  if (mHeldObj == nullptr || (mInputFlags & kInAction) == 0) return false;
  const std::uint32_t kind = mHeldObj->mActorKind;
  if (kind == 0x80000001 || (kind & 0x10000000) != 0 || mForwardSpeed > 16.0f) {
    return changeStatus(0x80000588, 0, false);
  }
  return hasRoomToPutDown() && changeStatus(0x80000387, 0, false);
}

std::int32_t TRuvio::stopDecision() {
  // Phase 1 marks a stop asked for by another state, with the heading to end in carried in
  // mStatusArg.
  if (mStatusPhase == 1) {
    mFacing = static_cast<std::int16_t>(mStatusArg);
    return changeStatus(kStatusWaitTurned, 0, false) ? 1 : 0;
  }
  const bool skid = mStatusTimer > kSkidAfterFrames && mForwardSpeed >= 16.0f && mGroundPoly->mNormal.y >= kSkidMinNormalY;
  return changeStatus(skid ? kStatusSkidStop : kStatusSlowStop, 0, false) ? 1 : 0;
}

void TRuvio::wallBump() {
  if (mForwardSpeed > 6.0f) mForwardSpeed = 6.0f;
  if (mWallPoly == nullptr) return;
  const std::int16_t d = getWallHeading();
  const std::int16_t diff = static_cast<std::int16_t>(d - mFacing);
  // The limits are about 160 degrees. A wall met head-on differs by nearly half a turn and plays
  // the bump; a smaller difference means the player is moving along the wall.
  if (diff > -29128 && diff < 29128) {
    const float dx = mPosition.x - mPrevPosition.x, dz = mPosition.z - mPrevPosition.z;
    // The pace follows the distance really covered, since the wall may have held the player back.
    // A move of 0.3 by 0.4 is 0.5 long and gives a rate of 1.
    playAnimation(diff >= 0 ? 127 : 128, 2.0f * std::sqrt(dx * dx + dz * dz));
    mModelYaw = static_cast<std::int16_t>(d - 0x8000);
    mAngleX = 0;
  } else {
    playAnimation(108, 1.0f);
    startVoice(28820);
  }
}

// The order of the tests is the priority of the actions, and each accepted change skips the ones
// below it. The movement further down runs only when none of them has ended the frame.
std::int32_t TRuvio::runState() {
  const ruvio::TRuvioParams& p = mParams.mRuvio;
  ++mStatusTimer;
  if (tryThrowOrPutDown()) return 1;
  // Slipping starts when the player is almost still or faces downhill; running uphill with speed
  // can continue.
  if ((mInputFlags & kInSlip) != 0 && (mForwardSpeed <= 0.1f || withinQuarter(mSlopeDirection, mFacing))) {
    if (changeStatus(kStatusSlide, 0, false)) return 1;
  }
  // Ends the frame even when the status change is refused, unlike the idle stop further down,
  // which then keeps running.
  if ((mInputFlags & 0x10) != 0) return stopDecision();
  if ((mInputFlags & kInJump) != 0) {
    const bool dashJump = (mFlags & kFlagDashReady) != 0 && mForwardSpeed > p.mDashMax.get() - 1.0f;
    if (dashJump ? changeStatusUnlessMissJump(0x888, 0) : jumpFromGround()) return 1;
  }
  if (!isRidingTarbo() && (mInputFlags & kInActionAir) != 0) {
    // A dive ends the frame here. The punch below it does not: the movement still runs, and the
    // last line reports the changed status.
    if (mForwardSpeed > mParams.mRun.mDoJumpCatchSp.get() && mStickMagnitude > 0.75f) {
      mVelocity.y = 20.0f;
      changeStatus(kStatusDiveStart, 1, false);
      return 1;
    }
    changeStatus(kStatusPunch, 0, false);
  }
  if ((mInputFlags & kInIdle) != 0 && stopDecision()) return 1;
  if (isTurnHeld(true)) {
    for (const std::int32_t n : {21, 23, 22}) emitAtPlayer(n);
    if (changeStatus(0x443, 0, false)) return 1;
  }
  if (isSprayHeld()) {
    mForwardSpeed = 0.0f;
    if (changeStatus(0x0C008220, 0, false)) return 1;
  }
  const ruvio::TWaterNozzleParams* nozzle = nozzleParams(mWaterGun);
  if ((mFlags & kFlagBackpack) != 0 && mWaterGun.isEmitting() && nozzle != nullptr && nozzle->mRocketType.get() == 1 &&
      mSprayState == 0 && mStatus != 0x88B && mStatus != 0x88D) {
    const float hover = mWaterGun.mParams.mGun.mHoverHeight.get();
    mHoverHeight = mPosition.y + hover;
    // The airborne handler takes over next frame, from the hover height over the ground.
    if (changeStatus(0x88B, 0, false)) {
      mHoverHeight = mGroundHeight + hover;
      return 0;
    }
  }

  // stopDecision has already had its chance to read the phase, so a turn-and-stop request lasts
  // only for the frame it came in with.
  mStatusPhase = 0;
  updateRunSpeed();
  setHoldHitVolume();
  switch (moveOnGround()) {
    case kStepBlocked:
      if (isRidingTarbo()) {
        mForwardSpeed = 0.0f;
      } else if ((mFlags & 0x2) == 0) {
        if (mForwardSpeed > p.mClashSpeed.get()) {
          emitAtPlayer(12);
          releaseAndChangeStatus(kStatusKnockBack, 0);
          return 1;
        }
        // A jump press still pending here was refused by the test above; with a wall within 50
        // units at jump height it becomes a wall jump.
        if ((mInputFlags & kInJump) != 0 &&
            ruvio::touchesWall(mPosition.x, mPosition.y + p.mJumpWallHeight.get(), mPosition.z, 50.0f)) {
          mVelocity.y = 52.0f;
          mFacing = static_cast<std::int16_t>(mFacing + 0x8000);
          mForwardSpeed = 50.0f;
          if (changeStatus(0x2000886, 0, false)) return 1;
        } else if (mWallPoly != nullptr && mWallPoly->mKind == 266) {
          mFacing = mModelYaw = static_cast<std::int16_t>(getWallHeading() - 0x8000);
          if (changeStatus(0x3000036B, 0, false)) return 1;
        } else {
          wallBump();
          mDashTimer = 0;
          mFlags &= ~kFlagDashReady;
        }
      }
      break;
    case kStepMoved: selectRunAnimation(); break;
    case kStepNoGround:
      changeStatus(kStatusFall, 0, false);
      playAnimation(86, 1.0f);
      break;
    default: break;
  }
  // Called after the move, when the position may already lie past the edge. Its result can be
  // dropped because the final line compares the status.
  grabEdgeWhenWalkingOff();
  if ((mFlags & kFlagDashReady) != 0) {
    // Pins the speed at the end of each dash frame, so the changes made by updateRunSpeed do not
    // build up.
    mForwardSpeed = p.mDashMax.get();
    startSound(25);
  }
  return mStatus != kStatusRun ? 1 : 0;
}

std::int32_t TRuvio::skidStopState() {
  if ((mInputFlags & 0xF) != 0 && (mInputFlags & 0x10) == 0 && checkCommonTransitions()) return 1;
  // On flat ground a speed of 20 stops in five frames: 16, 12, 8, 4, 0. The slope adds nothing
  // there, so the test for exactly 0 holds.
  mForwardSpeed = towardZero(mForwardSpeed, 4.0f);
  applySlope();
  if (mForwardSpeed == 0.0f) return changeStatus(0x0C00023D, 0, false) ? 1 : 0;
  switch (moveOnGround()) {
    case kStepBlocked:
      if (mForwardSpeed > 16.0f) {
        bounceOffWall(true);
        if (releaseAndChangeStatus(0x20462, 0)) return 1;
      } else {
        mForwardSpeed = 0.0f;
        if (changeStatus(0x0C00023D, 0, false)) return 1;
      }
      break;
    case kStepNoGround:
      if (changeStatus(kStatusFall, 0, false)) return 1;
      break;
    default: break;
  }
  playAnimation(15, 1.0f);
  return 0;
}

std::int32_t TRuvio::slowStopState() {
  if ((mInputFlags & 0x10) == 0) {
    if ((mInputFlags & kInSlip) != 0 && (mForwardSpeed <= 0.1f || withinQuarter(mSlopeDirection, mFacing)) &&
        changeStatus(kStatusSlide, 0, false)) {
      return 1;
    }
    if ((mInputFlags & kInJump) != 0 && jumpFromGround()) return 1;
    if ((mInputFlags & kInStick) != 0 && changeStatus(kStatusRun, 0, false)) return 1;
    if ((mInputFlags & kInActionAir) != 0 && changeStatus(kStatusPunch, 0, false)) return 1;
  }
  if (isSpraySpin() && changeStatus(0x441, 0, false)) return 1;
  mForwardSpeed = towardZero(mForwardSpeed, 1.0f);
  // The slope is left out here, so nothing disturbs the zero that towardZero returns and the wait
  // can start.
  setForwardSpeed(mForwardSpeed);
  if (mForwardSpeed == 0.0f && changeStatus(kStatusWaitFlat, 0, false)) return 1;
  switch (moveOnGround()) {
    case kStepBlocked: mForwardSpeed = 0.0f; break;
    case kStepNoGround:
      if (changeStatus(kStatusFall, 0, false)) return 1;
      break;
    default: break;
  }
  const float rate = mForwardSpeed / 4.0f;
  // The floor of 0.1 keeps the animation moving in the last frames: a speed of 8 plays at rate 2,
  // a speed of 0.2 at 0.1.
  playAnimation(72, rate > 0.1f ? rate : 0.1f);
  return 0;
}

std::int32_t TRuvio::skidTurnState() {
  if (tryThrowOrPutDown()) return 1;
  if ((mInputFlags & kInSlip) != 0 && changeStatus(kStatusSlide, 0, false)) return 1;
  if ((mInputFlags & kInJump) != 0 && changeStatusUnlessMissJump(0x887, 0)) return 1;
  if (isSpraySpin() && changeStatus(0x441, 0, false)) return 1;
  if (mStatus == 0x443) {
    if ((mInputFlags & kInIdle) != 0 && changeStatus(kStatusSkidStop, 0, false)) return 1;
    // The speed falls below the turn's need while skidding; only the stick has to stay behind.
    if (!isTurnHeld(false) && changeStatus(kStatusRun, 0, false)) return 1;
    mForwardSpeed = towardZero(mForwardSpeed, 4.0f);
    applySlope();
    // The skid is spent, so the player faces the stick with a small speed of 8, and status 0x444
    // plays the rest of the turn.
    if (mForwardSpeed == 0.0f) {
      mFacing = mStickDirection;
      mForwardSpeed = 8.0f;
      if (changeStatus(0x444, 0, false)) return 1;
    }
    if (moveOnGround() == kStepNoGround && changeStatus(kStatusFall, 0, false)) return 1;
    if (mForwardSpeed >= 18.0f) {
      playAnimation(188, 1.0f);
    } else {
      playAnimation(189, 1.0f);
      if (playingAnimAtEnd()) {
        mFacing = mStickDirection;
        // The facing has just swung towards the stick, so a speed of 6 becomes -6 to keep the
        // slide going roughly the old way until updateRunSpeed turns it positive.
        mForwardSpeed = mForwardSpeed > 0.0f ? -mForwardSpeed : 8.0f;
        if (changeStatus(kStatusRun, 0, false)) return 1;
      }
    }
    return 0;
  }
  return turnEndState();
}

std::int32_t TRuvio::turnEndState() {
  updateRunSpeed();
  playAnimation(189, 1.0f);
  if (moveOnGround() == kStepNoGround && changeStatus(kStatusFall, 0, false)) return 1;
  if (playingAnimAtEnd() && changeStatus(kStatusRun, 0, false)) return 1;
  mAngleX = 0;
  // Only the drawn model is turned half round; mFacing already holds the new running direction.
  mModelYaw = static_cast<std::int16_t>(mFacing + 0x8000);
  return 0;
}

std::int32_t TRuvio::spinState() {
  const bool left = mStatus == 0x441;
  if ((mInputFlags & kInJump) != 0 && changeStatus(left ? 0x896 : 0x895, 0, false)) return 1;
  playAnimation(244, 1.0f);
  emitSquishSplash();
  emitDirtDrops();
  ++mStatusTimer;
  if (mStatusTimer > 120) return changeStatus(kStatusWaitFlat, 0, false) ? 1 : 0;
  updateRunSpeed();
  if (moveOnGround() == kStepNoGround && changeStatus(kStatusFall, 0, false)) return 1;
  // 4096 is a sixteenth of a turn, so the model spins once every 16 frames. At timer 16 the
  // product is 65536, which the 16-bit cast wraps to 0.
  mModelYaw = static_cast<std::int16_t>(mStatusTimer * (left ? 4096 : -4096));
  return 0;
}

std::int32_t TRuvio::rollState() {
  if ((mInputFlags & kInJump) != 0 && changeStatus(0x208B4, 0, false)) return 1;
  // The old value is tested, so a roll begun at 0 ends on its 162nd frame, or at once in water.
  const std::uint16_t before = mStatusTimer++;
  if ((before > 160 || isInWater()) && changeStatus(kStatusRun, 0, false)) return 1;
  float s = mForwardSpeed < 8.0f ? 8.0f : mForwardSpeed > 48.0f ? 48.0f : mForwardSpeed;
  // The speed settles at 32 from both sides: 8 climbs by 4 a frame and 48 drops by 1.
  s = s < 32.0f ? (s + 4.0f < 32.0f ? s + 4.0f : 32.0f) : (s - 1.0f > 32.0f ? s - 1.0f : 32.0f);
  mForwardSpeed = s;
  if ((mInputFlags & kInStick) != 0) mFacing = ruvio::turnToward(mFacing, mStickDirection, 1536);
  applySlope();
  if (moveOnGround() == kStepNoGround && changeStatus(0x208B5, 0, false)) return 1;
  playAnimation(41, mForwardSpeed * 0.05f);
  return 0;
}

std::int32_t TRuvio::knockDownSlide() {
  const TKnockDownRow* row = ruvio::findStatusRow(kKnockDownRows, mStatus);
  if (mStatusTimer++ == 0) {
    emitAtPlayer(12);
    startPlayerRumble(this, 21, mParams.mMotor.mMotorWall.get());
  }
  playAnimation(row->animation, 1.0f);
  if (playingAnimFrame() < static_cast<float>(row->frameLimit)) {
    applySlope();
    mForwardSpeed = decay(mForwardSpeed, 0.96f);
  } else {
    // The slide is spent, but a trace of speed keeps its sign, which decides below whether a fall
    // goes forwards or backwards.
    mForwardSpeed = mForwardSpeed < 0.0f ? -0.1f : 0.1f;
  }
  if (moveOnGround() == kStepNoGround) {
    return changeStatus(mForwardSpeed >= 0.0f ? kStatusKnockForward : kStatusKnockBack, mStatusArg, false) ? 1 : 0;
  }
  if (playingAnimAtEnd() && changeStatus(kStatusWaitFlat, 0, false)) return 1;
  return 0;
}

std::int32_t TRuvio::fallenState() {
  applySlope();
  mForwardSpeed = decay(mForwardSpeed, 0.9f);
  playAnimation(275, 1.0f);
  // The phases run one way: first voice, wait until it ends, about a second's pause at 60 frames
  // per second, second voice, then rest in phase 4.
  switch (mStatusPhase) {
    case 0:
      startVoice(30813);
      mStatusPhase = 1;
      break;
    case 1:
      if (!isVoicePlaying()) {
        mStatusTimer = 0;
        mStatusPhase = 2;
      }
      break;
    case 2:
      if (mStatusTimer++ > 60) mStatusPhase = 3;
      break;
    case 3:
      startVoice(30817);
      mStatusPhase = 4;
      break;
    default: break;
  }
  return 0;
}

std::int32_t TRuvio::cartRideState() {
  // The sound's level and the particles' scales follow the distance moved since the last frame.
  playCartSound();
  emitCartWind();
  return 0;
}

std::int32_t TRuvio::runLandingRow() {
  const TLandingRow& row = *ruvio::findStatusRow(kLandingRows, mStatus);
  // Input 0x10 skips the recovery altogether: the timer stays untouched and the next status is
  // tried at once.
  if ((mInputFlags & 0x10) == 0 && ++mStatusTimer < row.frames) {
    if ((mInputFlags & kInJump) != 0) {
      std::uint32_t code = kStatusJump;
      if (row.jump == 0x882 && mForwardSpeed >= mParams.mJump.mTriJumpEnableSp.get()) code = 0x882;
      if (row.jump == 0x2000881 && mForwardSpeed >= mParams.mJump.mSecJumpEnableSp.get()) code = 0x2000881;
      if (code == kStatusJump ? jumpFromGround() : changeStatusUnlessMissJump(code, 0)) return 1;
    }
    if ((mInputFlags & kInActionAir) != 0) {
      mVelocity.y = 20.0f;
      if (changeStatus(kStatusDiveStart, 1, false)) return 1;
    }
    if ((mInputFlags & kInHigh) != 0 && changeStatus(row.high, 0, false)) return 1;
    return landingMove(row.animation);
  }
  return changeStatus(row.next, 0, false) ? 1 : landingMove(row.animation);
}

std::int32_t TRuvio::landingMove(std::int32_t animation) {
  // With the stick held the player glides on, losing 2 percent a frame. Without it, speeds from 16
  // up are braked by 4, and slower ones are left alone with only the vertical speed cleared.
  if ((mInputFlags & kInStick) != 0) {
    applySlope();
    mForwardSpeed = decay(mForwardSpeed, 0.98f);
  } else if (mForwardSpeed >= 16.0f) {
    mForwardSpeed = towardZero(mForwardSpeed, 4.0f);
    applySlope();
  } else {
    mVelocity.y = 0.0f;
  }
  const std::int32_t step = moveOnGround();
  if (step == kStepNoGround) return changeStatus(kStatusFall, 0, false) ? 1 : 0;
  playAnimation(step == kStepBlocked ? 108 : animation, 1.0f);
  if (mStatus == 0x4000473 && step != kStepBlocked) {
    mAngleX = 0;
    mModelYaw = static_cast<std::int16_t>(mFacing + 0x8000);
  }
  return 0;
}

std::int32_t TRuvio::runGroundMoveGroup() {
  // Both calls come before the status handlers, so they work from the position the frame started
  // with.
  checkBounceGround();
  rememberSafePosition();
  switch (mStatus) {
    case kStatusRun: return runState();
    case kStatusSkidStop: return skidStopState();
    case kStatusSlowStop: return slowStopState();
    case 0x443:
    case 0x444: return skidTurnState();
    case 0x441:
    case 0x442: return spinState();
    case 0x20449: return rollState();
    case kStatusDying: return fallenState();
    case 0x800447: return cartRideState();
    case 0x479:
      // A jump press alone does nothing here; only with the action button held.
      if ((mInputFlags & kInActionHeld) == 0) mInputFlags &= ~(kInJump | kInActionHeld);
      return runLandingRow();
    default: break;
  }
  if (ruvio::findStatusRow(kKnockDownRows, mStatus) != nullptr) return knockDownSlide();
  if (ruvio::findStatusRow(kLandingRows, mStatus) != nullptr) return runLandingRow();
  // A negative result means the status is not a slide; 0 and 1 are passed on as the frame's
  // result.
  if (const std::int32_t slide = runSlideStatus(); slide >= 0) return slide;
  return 0;
}
