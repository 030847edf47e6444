// The airborne statuses that are not plain jumps: dive, ground pound, nozzle flight, the
// underwater dive, the throw in the air, knock-back and thrown flights, the surf jump.
#include <cmath>
#include <cstdlib>

#include "Camera/CameraQuake.h"
#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/PlayerPad.h"
#include "Zmath/ZMath.h"
#include "port/region.h"

namespace {

// Runs one frame of the airborne status in mStatus. runAirSpecial picks the handler, which sets
// speeds, attack size or nozzle tilt, calls moveInAir and acts on the step it reports, so anything
// meant to shape this frame's move has to be set before that call. A handler returns 1 once it has
// left the status and 0 while the status goes on; -1 from runAirSpecial means the status is not
// handled here. mStatusPhase and mStatusTimer carry progress from one frame to the next.
constexpr std::uint32_t kPadPoundButton = 0x2000;

// A knock-back flight: the status it lands in, its animation in the air and the speed it holds
// (none: the flight keeps the speed it was entered with, and starts no rumble).
struct KnockBackRow {
  std::uint32_t code;
  std::uint32_t landing;
  std::int16_t animation;
  bool fixedSpeed;
  float speed;
};
constexpr KnockBackRow kKnockBackRows[] = {
    {0x208B0, 0x20462, 2, true, -16.0f},   {0x208B1, 0x20463, 45, true, 16.0f},
    {0x208B2, 0x20461, 45, true, 16.0f},   {0x208B3, 0x20460, 2, true, -16.0f},
    {0x208B6, 0x4000471, 86, false, 0.0f}, {0x208BA, 0x4000471, 86, false, 0.0f},
};

// Null means the code is no knock-back status; runAirSpecial uses that as its membership test.
const KnockBackRow* knockBackRow(std::uint32_t code) {
  for (const KnockBackRow& row : kKnockBackRows)
    if (row.code == code) return &row;
  return nullptr;
}

std::int16_t turnFacingToward(std::int16_t from, std::int16_t to, std::int16_t most) {
  // The cast wraps the difference to 16 bits, so the turn takes the short way round. From 28672 to
  // -28672 the raw difference is -57344, which wraps to 8192; with most at 1024 the result is
  // 29696.
  const std::int16_t diff = static_cast<std::int16_t>(to - from);
  if (diff > most) return static_cast<std::int16_t>(from + most);
  if (diff < -most) return static_cast<std::int16_t>(from - most);
  return to;
}


// Counts the frames of a flight without ever wrapping back to its first frame.
void countFlightFrame(std::uint16_t& timer) {
  // A wrap to 0 would set off the first-frame effects again, such as the rumble in knockBackState.
  if (timer < 0xFFFF) ++timer;
}

}  // namespace

bool TRuvio::groundPoundPressed() const {
  return mPad != nullptr && (mPad->mActionsStarted & kPadPoundButton) != 0;
}

void TRuvio::steerHoverJets(float accel, std::int16_t rotSp) {
  const std::uint16_t d = static_cast<std::uint16_t>(mStickDirection - mFacing);
  const std::int16_t sd = static_cast<std::int16_t>(d);
  const float k = -mStickMagnitude / 32.0f;
  // A full turn is 65536, so 5461 is about 30 degrees. Within that of straight ahead or straight
  // back the stick tilts both jets alike and changes speed; at other angles it tilts them apart
  // and turns the player, leaving speed alone.
  const bool ahead = d < 5461 || d > 60075;
  if (ahead || (d > 27306 && d < 38230)) {
    const float tilt = static_cast<float>(ahead ? mWaterGun.currentNozzleParams().mSideAngleMaxFront.get()
                                                  : mWaterGun.currentNozzleParams().mSideAngleMaxBack.get());
    // k is negative, so a stick of 32 straight ahead gives minus the front limit, while straight
    // back the cosine is -1 as well and the tilt becomes plus the back limit.
    const auto t = static_cast<std::int16_t>(tilt * k * ZMathCosS16(sd));
    mWaterGun.mTiltTarget[0] = mWaterGun.mTiltTarget[1] = t;
    mForwardSpeed += mStickMagnitude * ZMathCosS16(sd) * accel;
  } else {
    const auto t = static_cast<std::int16_t>(static_cast<float>(mWaterGun.currentNozzleParams().mSideAngleMaxSide.get()) * k * ZMathSinS16(sd));
    mWaterGun.mTiltTarget[0] = static_cast<std::int16_t>(-t);
    mWaterGun.mTiltTarget[1] = t;
    mFacing = turnFacingToward(mFacing, mStickDirection, rotSp);
  }
}

// Burnt feet and thrown flights bounce off the ground twice while falling, then land for good.
bool TRuvio::bounceOrLand(std::uint32_t landing, std::uint32_t voice) {
  // mStatusPhase counts the bounces. Landing at -30 gives a rise of 12, and a forward speed of 20
  // drops to 10, then 5 on the second bounce. The third touch lands, as does any touch with a
  // landing speed that is not negative.
  if (mStatusPhase < 2 && mLandingSpeed < 0.0f) {
    mVelocity.y = mLandingSpeed * -0.4f;
    mForwardSpeed *= 0.5f;
    ++mStatusPhase;
    return false;
  }
  // A voice of 0 stands for a silent landing.
  if (voice != 0) startVoice(voice);
  return changeStatus(landing, 0, false);
}

std::int32_t TRuvio::diveState() {
  // If changeStatus refuses the ground pound, the dive simply carries on with this frame.
  if ((mInputFlags & kInActionAir) != 0 && groundPoundPressed() && changeStatus(0x8008A9, 0, false)) return 1;
  setAnimation(136, 1.0f);
  airControl();
  const std::int32_t step = moveInAir(0);
  if (step == kStepBlocked) {
    // Walls of kind 266 have a status of their own and skip the bounce; other walls, or a missing
    // wall polygon, lead to knock-back.
    if (mWallPoly != nullptr && mWallPoly->mKind == 266) return releaseAndChangeStatus(0x3000036C, 0) ? 1 : 0;
    bounceOffWall(true);
    // Upward speed is dropped so that the knock-back does not start with a climb.
    if (mVelocity.y > 0.0f) mVelocity.y = 0.0f;
    emitAtPlayer(12);
    return releaseAndChangeStatus(0x208B0, 0) ? 1 : 0;
  }
  if (step == kStepMoved) {
    // Both conditions are needed for this landing; with only one of them the dive ends in the
    // ordinary 0x800456.
    if (fallDamageApplies() && (mFlags & kFlagSpecialGround) != 0) {
      emitDive();
      return changeStatus(0x2033C, 1, false) ? 1 : 0;
    }
    return changeStatus(0x800456, 0, false) ? 1 : 0;
  }
  return 0;
}

void TRuvio::pullToPoundTargets() {
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    const HitActor* actor = mHitList[i];
    if (actor == nullptr || actor->mActorKind != 0x4000000B) continue;
    const float dx = actor->mPosition.x - mPosition.x, dz = actor->mPosition.z - mPosition.z;
    // Compares squared horizontal distances. An offset of 60 and 40 gives 5200, over 4900, so the
    // player snaps to the target's x and z; nearer targets leave the position alone, and height is
    // never touched.
    if (dx * dx + dz * dz > 70.0f * 70.0f) {
      mPosition.x = actor->mPosition.x;
      mPosition.z = actor->mPosition.z;
    }
  }
}

std::int32_t TRuvio::groundPoundState() {
  pullToPoundTargets();
  mModelYaw = mFacing;
  // Phases: 0 entry, 1 wind-up, 2 fall, 3 super fall. Entry plays the voice once and runs straight
  // on into the wind-up in the same frame.
  if (mStatusPhase == 0) {
    startVoice(30863);
    mStatusPhase = 1;
  }
  const ruvio::TRuvioParams& body = mParams.mRuvio;
  if (mStatusPhase == 1) {
    if (mGroundHeight > mPosition.y) {
      mPosition.y = mGroundHeight + 1.0f;
      return changeStatus(0x80023C, 0, false) ? 1 : 0;
    }
    // The rise shrinks each frame: 5 units at timer 0, 0.125 at timer 39, 102.5 in all if nothing
    // is in the way. A step that would leave 160 units or less below the roof is skipped, though
    // the timer still runs.
    if (mStatusTimer < 40) {
      const float y = mPosition.y + static_cast<float>(40 - mStatusTimer) * 0.125f;
      if (mRoofHeight - y > 160.0f) {
        mPosition.y = y;
        mJumpStartY = y;
      }
    }
    setForwardSpeed(0.0f);
    mAttackRadius = 0.0f;
    setAnimation(60, 1.0f);
    countFlightFrame(mStatusTimer);
    // The timer restarts because the fall counts its own frames toward the super pound. The rest
    // of this frame still belongs to the wind-up; the fall begins on the next call.
    if (mStatusTimer >= 60) {
      mStatusPhase = 2;
      mStatusTimer = 0;
    }
    // Cleared before every wind-up move, so no vertical speed builds up while the player hangs.
    mVelocity.y = 0.0f;
    const std::int32_t step = moveInAir(0);
    if (step == kStepBlocked) {
      mForwardSpeed = -16.0f;
      return changeStatus(0x208B0, 0, false) ? 1 : 0;
    }
    if (step == kStepMoved) return changeStatus(0x0C000230, 0, false) ? 1 : 0;
    return 0;
  }

  setAnimation(61, 1.0f);
  countFlightFrame(mStatusTimer);
  // The count must exceed the parameter, not just reach it. Phase 3 then holds until the status
  // ends.
  if (mStatusTimer > mParams.mJump.mSuperHipAttackCt.get()) mStatusPhase = 3;
  const bool super = mStatusPhase == 3;
  // Written anew each frame, so the fall speed comes from the parameter and does not accumulate.
  mVelocity.y = super ? mParams.mJump.mSuperHipAttackSpeedY.get() : mParams.mJump.mHipAttackSpeedY.get();
  standin::playerCall("hipDropTrail", mStatusPhase, &mPosition);
  mAttackRadius = body.mHipdropRadius.get();
  mAttackHeight = body.mAttackHeight.get();
  const std::int32_t step = moveInAir(0);
  if (step == kStepBlocked) {
    mForwardSpeed = -16.0f;
    if (mVelocity.y > 0.0f) mVelocity.y = 0.0f;
    const bool changed = changeStatus(0x208B0, 0, false);
    startPlayerRumble(this, 21, mParams.mMotor.mMotorWall.get());
    startSound(6158);
    return changed ? 1 : 0;
  }
  if (step != kStepMoved) return 0;

  if (isCurrentPlayer()) {
    startPlayerRumble(this, super ? 21 : 0, super ? 30 : 1);
    if (gpQuakeSet != nullptr) gpQuakeSet->start(super ? 39 : 0, 1.0f);
  }
  // The ground polygon may be missing or have no owner; then no messages are sent and only the
  // effects and the landing follow.
  if (auto* owner = static_cast<HitActor*>(mGroundPoly != nullptr ? mGroundPoly->mOwner : nullptr)) {
    // This kind swallows the player: he sinks 160 units and changes status here, so message 1 and
    // the landing effects below are skipped. While riding, the same actor gets the ordinary
    // messages.
    if (owner->mActorKind == 0x4000006A && !isRidingTarbo()) {
      emitAtPlayer(57);
      mPosition.y -= 160.0f;
      owner->receiveMessage(this, 3);
      startVoice(30931);
      return changeStatus(0x200346, 0, false) ? 1 : 0;
    }
    // A super pound sends message 3 first and then message 1; a plain one sends only 1.
    if (super) owner->receiveMessage(this, 3);
    owner->receiveMessage(this, 1);
  }
  if (super) {
    for (const std::int32_t id : {67, 68, 69, 70}) emitAtPlayer(id);
  } else {
    for (const std::int32_t id : {20, 19, 18}) emitAtPlayer(id);
  }
  return changeStatus(0x80023C, 0, false) ? 1 : 0;
}

std::int32_t TRuvio::nozzleFlightState() {
  // Tested again every frame, so the flight ends as soon as the nozzle stops emitting or any other
  // condition fails.
  const bool flies = (mFlags & kFlagBackpack) != 0 && mWaterGun.isTriggerNozzle() && mSprayState == 0 &&
                     mWaterGun.isEmitting();
  if (!flies) return changeStatus(0x88D, 0, false) ? 1 : 0;
  const bool hover = mWaterGun.mNozzle == 4;
  if ((mInputFlags & kInStick) == 0) {
    mWaterGun.mTiltTarget[0] = mWaterGun.mTiltTarget[1] = 0;
  } else if (hover) {
    steerHoverJets(mParams.mDiving.mAccelControl.get(), mParams.mHHover.mRotSp.get());
  }
  setForwardSpeed(mForwardSpeed);
  if (hover) {
    // The climb speed is proportional to the height still missing: 50 units below mHoverHeight at
    // a rate of 0.1 gives 5 upward, and above that height the speed turns negative.
    mVelocity.y = (mHoverHeight - mPosition.y) * mParams.mHHover.mAccelRate.get();
    mForwardSpeed *= mParams.mHHover.mBrake.get();
  }
  // Only the roof ends the flight here; other step results are ignored.
  if (moveInAir(2) == kStepRoof) {
    startPlayerRumble(this, 21, mParams.mMotor.mMotorWall.get());
    return changeStatus(0x8200348, 0, false) ? 1 : 0;
  }
  if (mRoofHeight < mPosition.y + 160.0f) mPosition.y = mRoofHeight - 160.0f;
  setAnimation(86, 1.0f);
  return 0;
}

// Nothing here ends the dive; the water checks and the swim states take the player out of it.
std::int32_t TRuvio::underwaterDiveState() {
  // While held, the player copies the position column of the holder's take matrix, or the holder's
  // own position if there is none, and does not move by himself.
  if (mHolder != nullptr) {
    const float(*take)[4] = mHolder->getTakeMtx();
    if (take != nullptr) mPosition = {take[0][3], take[1][3], take[2][3]};
    else mPosition = mHolder->mPosition;
    mAngleX = mAngleZ = 0;
    setAnimation(288, 1.0f);
    return 0;
  }
  const bool gun = (mFlags & kFlagBackpack) != 0;
  if ((mInputFlags & kInStick) != 0) {
    if (gun) steerHoverJets(mParams.mDiving.mAccelControl.get(), mParams.mDiving.mRotSp.get());
    setAnimation(311, 1.0f);
  } else {
    if (isOnGround()) {
      mForwardSpeed = 0.0f;
      // The landing pose once, then the wait.
      const std::uint16_t row = currentAnimRow();
      // The current row is the only memory of the sequence: 312 stays until its end, 195 stays
      // once reached, and any other row starts 312.
      setAnimation(row == 195 || (row == 312 && isAnimationAtEnd()) ? 195 : 312, 1.0f);
    } else {
      setAnimation(311, 1.0f);
    }
    if (gun) mWaterGun.mTiltTarget[0] = mWaterGun.mTiltTarget[1] = 0;
  }
  startSound(4127);
  emitBodyBubbles();
  mForwardSpeed *= mParams.mDiving.mSeaBrake.get();
  setForwardSpeed(mForwardSpeed);
  mVelocity.y *= mParams.mDiving.mSeaBrakeY.get();
  moveInAir(0);
  return 0;
}

std::int32_t TRuvio::airThrowState() {
  setAnimation(101, 1.0f);
  if (const Z3DFramePlayer* ctrl = getAnimFrameCtrl()) {
    // Tests for crossing frame 4 rather than equality, so fractional rates cannot miss it. At rate
    // 1.5, going from 3.0 to 4.5 passes, and the next frame fails because 6.0 - 1.5 is already
    // past 4, so the throw happens once per pass.
    if (ctrl->mFrame >= 4.0f && ctrl->mFrame - ctrl->mRate < 4.0f) {
      startVoice(30863);
      // The message has to go out before the release, while mHeldObj still names the thrown actor.
      if (mHeldObj != nullptr) mHeldObj->receiveMessage(this, 7);
      releaseHeldActor();
    }
  }
  airControl();
  const std::int32_t step = moveInAir(0);
  if (step == kStepBlocked) mForwardSpeed = 0.0f;
  if (step == kStepMoved) {
    setStatusDirect(0x80000A36);
    return 1;
  }
  return 0;
}

std::int32_t TRuvio::knockBackState() {
  // Dereferenced without a test, so this may only be called for a status in the table, which
  // runAirSpecial checks first.
  const KnockBackRow& row = *knockBackRow(mStatus);
  if (row.fixedSpeed) {
    if (mStatusTimer == 0) startPlayerRumble(this, 21, 20);
    mForwardSpeed = row.speed;
  }
  countFlightFrame(mStatusTimer);
  setForwardSpeed(mForwardSpeed);
  const std::int32_t step = moveInAir(0);
  if (step == kStepBlocked) {
    setAnimation(2, 1.0f);
    // Kept because bounceOffWall may alter the speed; the flight then goes on at the reversed
    // value. Rows with a fixed speed overwrite it on the next frame.
    const float held = mForwardSpeed;
    bounceOffWall(false);
    if (mVelocity.y > 0.0f) mVelocity.y = 0.0f;
    mForwardSpeed = -held;
    return 0;
  }
  if (step == kStepMoved) return changeStatus(row.landing, mStatusArg, false) ? 1 : 0;
  setAnimation(row.animation, 1.0f);
  return 0;
}

std::int32_t TRuvio::rollJumpState() {
  // Read before the timer is counted, so 1 is the frame after the timer stood at 0.
  if (mStatus == 0x208B4 && mStatusTimer == 1) startVoice(30793);
  countFlightFrame(mStatusTimer);
  setForwardSpeed(mForwardSpeed);
  if (moveInAir(0) == kStepMoved) return changeStatus(0x20449, 0, false) ? 1 : 0;
  setAnimation(mStatus == 0x208B5 ? 86 : mStatusArg != 0 ? 41 : 77, 1.0f);
  return 0;
}

std::int32_t TRuvio::burntFeetJumpState() {
  if (mStatusTimer == 1) startVoice(30793);
  countFlightFrame(mStatusTimer);
  if ((mInputFlags & kInStick) != 0) {
    const auto d = static_cast<std::int16_t>(mStickDirection - mFacing);
    const float m = mStickMagnitude / 32.0f * mParams.mJump.mFireDownControl.get();
    mForwardSpeed += ZMathCosS16(d) * m;
    // Only the sideways part of the stick turns the player: at a right angle, magnitude 32 and a
    // control value of 1, he turns 1024, under 6 degrees, with no gain in speed.
    mFacing = static_cast<std::int16_t>(mFacing + static_cast<std::int16_t>(ZMathSinS16(d) * m * 1024.0f));
  } else {
    mForwardSpeed = approachF32(mForwardSpeed, 0.0f, 0.35f, 0.35f);
  }
  // Backward speed becomes forward speed by a half turn, 0x8000, so the direction of travel stays
  // the same.
  if (mForwardSpeed < 0.0f) {
    mFacing = static_cast<std::int16_t>(mFacing + 0x8000);
    mForwardSpeed = -mForwardSpeed;
  }
  // A soft limit: above 32 the speed loses 2 a frame, so 33 becomes 31.
  if (mForwardSpeed > 32.0f) mForwardSpeed -= 2.0f;
  setForwardSpeed(mForwardSpeed);
  const std::int32_t step = moveInAir(0);
  if (step == kStepBlocked) bounceOffWall(false);
  // A bounce returns false, and the flight continues with its animation.
  if (step == kStepMoved && bounceOrLand(0x8000239, 30802)) return 1;
  setAnimation(41, 1.0f);
  return 0;
}

std::int32_t TRuvio::thrownState() {
  const ruvio::TJumpParams& jump = mParams.mJump;
  if ((mInputFlags & kInStick) != 0) {
    const auto d = static_cast<std::int16_t>(mStickDirection - mFacing);
    const float m = mStickMagnitude / 32.0f;
    mForwardSpeed += ZMathCosS16(d) * m * jump.mThrownAccel.get();
    mFacing = static_cast<std::int16_t>(mFacing + static_cast<std::int16_t>(ZMathSinS16(d) * m * jump.mThrownSlide.get()));
  }
  // Applies with or without the stick, after any stick acceleration.
  mForwardSpeed *= jump.mThrownBrake.get();
  setForwardSpeed(mForwardSpeed);
  const std::int32_t step = moveInAir(0);
  if (step == kStepBlocked) bounceOffWall(false);
  if (step == kStepMoved && bounceOrLand(0x0C000223, 0)) return 1;
  setAnimation(288, 1.0f);
  return 0;
}

std::int32_t TRuvio::surfJumpState() {
  setAnimation(109, 1.0f);
  const ruvio::TRuvioParams& body = mParams.mRuvio;
  // The attack size follows the vertical speed from before this frame's move: trample values when
  // falling, push-up values otherwise.
  if (mVelocity.y < 0.0f) {
    mAttackRadius = body.mTrampleRadius.get();
    mAttackHeight = body.mAttackHeight.get();
  } else {
    mAttackRadius = body.mPushupRadius.get();
    mAttackHeight = body.mPushupHeight.get();
  }
  const std::int32_t step = moveInAir(0);
  if (step == kStepBlocked) {
    const ruvio::TSurfingParams& surf = mParams.mSurfing[0];
    bool survives = false;
    if (mWallPoly != nullptr) {
      // The cast wraps the angle to the short way round before abs. Either a small enough angle or
      // a low enough speed survives; without a wall polygon the clash kills.
      const std::int32_t diff = static_cast<std::int16_t>(getWallHeading() - mFacing);
      survives = std::abs(diff) < surf.mClashAngle.get() || mForwardSpeed <= surf.mClashSpeed.get();
    }
    if (survives) {
      mForwardSpeed = 0.0f;
      return 0;
    }
    kill();
    const std::int32_t behaviour = port::game_behaviour();
    if (behaviour == 1 || behaviour == 2) startSound(18467);
    return 1;
  }
  // Touching ground without a downward landing speed does not end the jump.
  if (step == kStepMoved && mLandingSpeed < 0.0f) return changeStatus(0x810446, 0, false) ? 1 : 0;
  return 0;
}

std::int32_t TRuvio::runAirSpecial() {
  switch (mStatus) {
    case 0x80088A: return diveState();
    case 0x8008A9: return groundPoundState();
    case 0x88B: return nozzleFlightState();
    case kStatusDive: return underwaterDiveState();
    case 0x820008AB: return airThrowState();
    case 0x208B4: case 0x208B5: return rollJumpState();
    case 0x208B7: return burntFeetJumpState();
    case 0x208B8: return thrownState();
    // Only moves the player; its step result is ignored, so this status is not ended here.
    case 0x208B9: moveInAir(0); return 0;
    case 0x81089B: case 0x281089A: return surfJumpState();
    default: return knockBackRow(mStatus) != nullptr ? knockBackState() : -1;
  }
}
