// The swimming statuses: floating, paddle strokes, the turbo swim, diving down, the wall bump,
// climbing out onto a fence, jumping out and drowning.
#include <cmath>

#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/RuvioStateHelpers.h"
#include "Player/RuvioModel.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/MathHelpers.h"
#include "Zmath/ZMath.h"

namespace {

// Runs one step of a swimming player. runSwimGroup is the entry: it first tries the exits that
// come before any swim status (drowning, the jump out, the fence), then plays the current status's
// animation and lets that status add its push to mForwardSpeed and mVelocity.y. swimStep comes
// last and turns the pushes into movement: it brakes, steers, floats, moves and answers walls. A
// push made after swimStep would count only from the next step on. mStatus picks the behaviour,
// first through two tables and then through a switch for statuses with work of their own.
constexpr std::uint32_t kSwimEntering = 0x22D1, kSwimFloating = 0x22D2, kStrokeStart = 0x24D3, kSwimStroke = 0x24D4,
                        kSwimOn = 0x24D5, kStrokeEnd = 0x24D6, kStrokeEnd2 = 0x24D7, kSwimRising = 0x24D8,
                        kSwimDiveDown = 0x24D9, kSwimWallBump = 0x24DA;
constexpr std::uint32_t kSwimFall = TRuvio::kStatusFall;
// 60 degrees in 16-bit units.
constexpr std::int32_t kSixtyDegrees = 10922;
constexpr float kFloorClearance = 35.0f;
// The floor effect needs both limits: with the ground at 0 and the water at 500, a swimmer at 80
// stirs it up and one at 120 does not.
constexpr float kSeaFloorDepth = 400.0f;
constexpr float kSeaFloorNear = 100.0f;

// The statuses whose step plays one animation and, at its end, goes on to the next.
struct TSwimAnimRow {
  std::uint32_t status;
  std::int16_t animation;
  std::uint32_t next;
};
constexpr TSwimAnimRow kAnimRows[] = {
    {kSwimEntering, 277, kSwimFloating},
    {kStrokeStart, 279, kSwimStroke},
    {kSwimWallBump, 298, kSwimFloating},
};

// The drowned statuses: no way out but the airborne step that keeps landing in them.
struct TDrownRow {
  std::uint32_t status;
  std::int16_t animation;
};
constexpr TDrownRow kDrownRows[] = {{TRuvio::kStatusDrowned, 268}, {TRuvio::kStatusDrownedFloat, 299}};

// Null is an ordinary answer here: runSwimGroup takes it as the sign to try the next table and
// then the switch.
template <class Row, std::size_t N>
const Row* findSwimRow(const Row (&rows)[N], std::uint32_t status) {
  for (const Row& r : rows) {
    if (r.status == status) return &r;
  }
  return nullptr;
}


}  // namespace

bool TRuvio::playingAnimPasses(float frame) const {
  return mModelSet != nullptr && mModelSet->mFrameCtrls[0].passed(frame);
}

// Positive below the float line, negative above it: water at 1000, a float height of 80 and the
// player at 900 give 20.
float TRuvio::depthBelowFloatLine() const { return mWaterHeight - mParams.mSwim.mFloatHeight.get() - mPosition.y; }

// Returns 1 when the step ended in another status, so the caller stops there. A refused change in
// the first two checks returns 0 without moving the player.
std::int32_t TRuvio::swimStep() {
  const ruvio::TSwimParams& swim = mParams.mSwim;
  if ((mInputFlags & kInActionAir) != 0) return changeStatus(kSwimDiveDown, 0, false) ? 1 : 0;
  if (mWaterHeight < mGroundHeight + swim.mEndDepth.get()) return changeStatus(kStatusWait, 0, false) ? 1 : 0;
  const bool turbo = (mFlags & kFlagDashReady) != 0;
  // The brake acts on the old speed and the stick's share together, so with a brake below 1 the
  // speed levels off. Full tilt (32), a move speed of 2 and a brake of 0.9 take 10 to 10.8, and
  // settle at 18.
  float s = (mStickMagnitude * swim.mMoveSp.get() / 32.0f + mForwardSpeed) * swim.mMoveBrake.get();
  const bool spraying = mSprayState >= 2;
  const float lo = spraying ? swim.mSwimmingRotSpMin.get() : swim.mPumpingRotSpMin.get();
  const float hi = spraying ? swim.mSwimmingRotSpMax.get() : swim.mPumpingRotSpMax.get();
  // The turn limit slides from lo to hi with the new speed: 100 and 300 at speed 16 allow 200
  // units in this step.
  mFacing = ruvio::turnToward(mFacing, mStickDirection, static_cast<std::int32_t>(lo + (hi - lo) * s / 32.0f));
  mMoveDirection = mFacing;
  setForwardSpeed(s);

  const std::uint16_t row = playingAnimation();
  const bool waiting = row == 262 || row == 263 || mStatus == kSwimFloating;
  const float b = waiting ? swim.mWaitBouyancy.get() : swim.mMoveBouyancy.get();
  // The share of the float height that is under water, held to 0..1: 40 below the surface with a
  // float height of 80 gives half the buoyancy. Out of the water only gravity is left.
  float lift = (mWaterHeight - mPosition.y) / swim.mFloatHeight.get();
  lift = lift < 0.0f ? 0.0f : lift > 1.0f ? 1.0f : lift;
  mVelocity.y = (mVelocity.y - swim.mGravity.get() + b * lift) * swim.mUpDownBrake.get();

  std::int32_t result = 0;
  if (moveInAir(1) == kStepBlocked) {
    if (!turbo) {
      setForwardSpeed(0.0f);
      mVelocity.y = 0.0f;
    } else if (isUnderBreathDepth()) {
      setForwardSpeed(mForwardSpeed * -0.8f);
      changeStatus(kSwimWallBump, 0, true);
      result = 1;
    } else {
      // The bounce keeps the swim's speed, reversed, whatever the jump start made of it.
      const float hit = mForwardSpeed;
      // The result stays 1 for both bounces, which skips the clamp to the float line below; the
      // upward 50 would otherwise start from a position pulled back down.
      changeStatus(0x208B3, 0, true);
      setForwardSpeed(hit * -0.8f);
      mVelocity.y = 50.0f;
      result = 1;
    }
  }
  if (mWaterHeight > mGroundHeight + kSeaFloorDepth && mPosition.y - mGroundHeight < kSeaFloorNear &&
      mStatus != kSwimFloating) {
    const Vec floor{mPosition.x, mGroundHeight, mPosition.z};
    emitAt(286, floor);
  }
  // The float line holds after the move as well, so that no frame ends above it; the floor's
  // clearance wins where the water is too shallow for both.
  if (result == 0) {
    const float top = mWaterHeight - swim.mFloatHeight.get();
    if (mPosition.y > top) mPosition.y = top;
  }
  if (mPosition.y < mGroundHeight + kFloorClearance) mPosition.y = mGroundHeight + kFloorClearance;
  return result;
}

std::int32_t TRuvio::tryJumpOutOfWater() {
  if ((mInputFlags & kInJump) == 0) return 0;
  // Near the surface the turbo swim leaps out directly. The player is set just above the water
  // before the status changes.
  if ((mFlags & kFlagDashReady) != 0 && !isUnderBreathDepth()) {
    mPosition.y = mWaterHeight + 1.0f;
    startSound(2088);
    changeStatusUnlessMissJump(0x888, 0);
    return 1;
  }
  const bool tilted = (mInputFlags & kInStick) != 0;
  // Measured from the direction opposite mModelYaw, so a small value means the stick is pulled
  // back. With a yaw of 0, a stick at 0 gives -32768 and counts as onward; a stick at 0x8000 gives
  // 0 and does not.
  const std::int32_t fromBehind = static_cast<std::int16_t>(mStickDirection - (mModelYaw + 0x8000));
  const bool onward = tilted && (fromBehind > kSixtyDegrees || fromBehind < -kSixtyDegrees) && !isFacingWall();
  // Too deep to jump, or steering onward: the press becomes a stroke, or a rise when the stick is
  // at rest. If the change is refused, 0 lets the normal swim step go on.
  if (depthBelowFloatLine() > mParams.mSwim.mCanJumpDepth.get() || onward) {
    return changeStatus(tilted ? kSwimStroke : kSwimRising, 0, false) ? 1 : 0;
  }
  const Vec surface{mPosition.x, mWaterHeight, mPosition.z};
  standin::playerCall("emitWaterJump", 0, &surface);
  changeStatus(0x2000880, 0, false);
  return 1;
}

std::int32_t TRuvio::runSwimGroup() {
  const ruvio::TSwimParams& swim = mParams.mSwim;
  if ((mFlags & kFlagDead) != 0) changeStatus(kStatusDrownedFloat, 0, false);
  const std::uint32_t before = mStatus;
  if (tryJumpOutOfWater() != 0) return 0;
  if ((mInputFlags & kInStick) != 0 && mWallPoly != nullptr && mWallPoly->mKind == 266) {
    // The wall's heading turned half round is the direction into the wall. The climb needs the
    // facing within 60 degrees of it, and facing and model are then lined up exactly.
    const std::int16_t toWall = static_cast<std::int16_t>(getWallHeading() + 0x8000);
    const std::int32_t off = static_cast<std::int16_t>(toWall - mFacing);
    if (off >= -kSixtyDegrees && off <= kSixtyDegrees && changeStatus(0x3000036B, 0, false)) {
      mFacing = mModelYaw = toWall;
      mPosition.y += 100.0f;
      return 1;
    }
  }
  const float top = mWaterHeight - swim.mFloatHeight.get();
  if (mPosition.y > top) mPosition.y = top;
  mSafePosition.y = mWaterHeight;
  const bool turbo = (mFlags & kFlagDashReady) != 0;
  // This stands before the tables, so while the flag is set an accepted change cuts short the
  // entry, the bump or the rise.
  if (turbo && mStatus != kSwimStroke && mStatus != kSwimOn && changeStatus(kSwimStroke, 0, false)) return 1;
  // A swim status has left the water (a pool drained, a ledge under the feet): it falls.
  if (!isInWater()) return changeStatus(kSwimFall, 0, false) ? 1 : 0;

  // A drowned player returns before swimStep, so neither the stick nor buoyancy acts on him.
  if (const TDrownRow* drown = findSwimRow(kDrownRows, mStatus)) {
    setForwardSpeed(0.0f);
    playAnimation(drown->animation, 1.0f);
    if (moveInAir(0) == kStepMoved) changeStatus(drown->status, 0, true);
    return 0;
  }
  if (const TSwimAnimRow* row = findSwimRow(kAnimRows, mStatus)) {
    if (mStatus == kSwimWallBump) setForwardSpeed(0.0f);
    playAnimation(row->animation, 1.0f);
    if (playingAnimAtEnd() && changeStatus(row->next, 0, false)) return 1;
  } else {
    switch (mStatus) {
      case kSwimFloating:
        playAnimation(278, 1.0f);
        if ((mInputFlags & kInStick) != 0 && changeStatus(kStrokeStart, 0, false)) return 1;
        startSound(6480);
        break;
      case kSwimStroke:
        playAnimation(280, 1.0f);
        // Added on each step of the stroke and braked in the same step by swimStep.
        mForwardSpeed += swim.mPaddleSpeedUp.get();
        mVelocity.y += swim.mPaddleJumpUp.get();
        if (playingAnimAtEnd() && changeStatus(kSwimOn, 0, false)) return 1;
        break;
      case kSwimOn:
        playAnimation(281, turbo ? 5.0f : 0.5f);
        if (turbo) {
          // Set anew on each step, since swimStep brakes it afterwards; without this the turbo
          // speed would drift away from its maximum.
          mForwardSpeed = mParams.mRuvio.mDashMax.get();
          startSound(25);
          startSound(4477);
          if (!isUnderBreathDepth()) emitWaterSlide();
        }
        if ((mInputFlags & kInStick) == 0 && changeStatus(kStrokeEnd, 0, false)) return 1;
        break;
      case kStrokeEnd:
      case kStrokeEnd2:
        // The stroke's end and its return to the float, one after the other.
        playAnimation(mStatusPhase == 0 ? 282 : 283, 1.0f);
        if (playingAnimAtEnd()) {
          if (mStatusPhase != 0 && changeStatus(kSwimFloating, 0, false)) return 1;
          mStatusPhase = 1;
        }
        break;
      case kSwimRising:
        playAnimation(284, 1.0f);
        mVelocity.y += swim.mFloatUp.get();
        if (playingAnimAtEnd() && changeStatus(kSwimFloating, 0, false)) {
          playAnimation(278, 1.0f);
          return 1;
        }
        break;
      case kSwimDiveDown:
        playAnimation(296, 1.0f);
        // Frame 16 starts the sinking. The timer is used in the same step, so a time of 10 pulls
        // down on ten steps, this one included, if the animation lasts that long.
        if (playingAnimPasses(16.0f)) mSwimSinkTimer = swim.mWaitSinkTime.get();
        if (mSwimSinkTimer > 0) {
          --mSwimSinkTimer;
          mVelocity.y -= swim.mWaitSinkSpeed.get();
        }
        if (playingAnimAtEnd() && changeStatus(kStrokeEnd, 0, false)) {
          playAnimation(278, 1.0f);
          return 1;
        }
        break;
      default: return 0;
    }
  }
  if (swimStep() != 0) return 1;
  // The wall bump's second airborne step: landing starts the bump again.
  if (mStatus == kSwimWallBump && moveInAir(0) == kStepMoved) changeStatus(kSwimWallBump, 0, true);
  return mStatus != before ? 1 : 0;
}
