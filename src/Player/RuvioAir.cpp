// The airborne statuses: air control, the common airborne step with its landings and wall
// reactions, fall damage, the jumps, falls and the wall slide. The special flights of the same
// group (dive, pound, nozzle flight, knock-backs, throws) are RuvioAirSpecial.cpp's.
#include <cstdint>

#include "Camera/CameraQuake.h"
#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/MathHelpers.h"
#include "System/PlayerPad.h"
#include "Zmath/ZMath.h"
#include "port/region.h"

namespace {

// Status codes of this group and the ones it hands over to.
enum : std::uint32_t {
  kJump = 0x02000880, kSecondJump = 0x02000881, kTripleJump = 0x882, kBackJump = 0x883, kBounceJump = 0x884,
  kMissedJump = 0x02000885, kWallKick = 0x02000886, kSideFlip = 0x887, kBroadJump = 0x888,
  kRotBroadJump = 0x02000889, kDive = 0x80088A, kNozzleFlight = 0x88B, kFall = 0x88C, kFallPlain = 0x88D,
  kSlideFall = 0x0200088E, kTrampleBounce = 0x02000890, kWireJump = 0x892, kRopeJump = 0x893, kHangHeld = 0x894,
  kSpinLeft = 0x895, kSpinRight = 0x896, kTarboJump = 0x89C, kDropJump = 0x8A6, kWallSlide = 0x8A7,
  kGroundPound = 0x8008A9, kThrowInAir = 0x820008AB,
  kKnockBack = 0x208B0, kWallBump = 0x208B6, kThrown = 0x208B8, kSandFill = 0x2033C, kHardLanding = 0x479,
  kFence = 0x3000036C, kEdgeHang = 0x3800034B, kRoofHang = 0x8200348, kHoldHang = 0x560,
  kRecoverDrop = 0x0C000232, kSlip = 0x840452, kSlipRequest = 0x50,
  kLandJump = 0x04000470, kLandFall = 0x04000471, kLandSecond = 0x04000472, kLandFlip = 0x04000473,
  kLandTriple = 0x04000478, kRun = 0x04000440, kRopeHold = 0x10000358,
};
// Animation rows.
enum : std::int32_t {
  kAnimHang = 51, kAnimJump2b = 76, kAnimJump = 77, kAnimJump2a = 80, kAnimLand = 86, kAnimRoll = 111,
  kAnimSlipLand = 144, kAnimSlip = 145, kAnimSideFlip = 191, kAnimWallKick = 203, kAnimWallSlide = 204,
  kAnimHoldToHang = 240, kAnimHoldHang = 241, kAnimHangToHold = 242, kAnimSpin = 244, kAnimBroadJump = 246,
  kAnimJumpRolling = 247, kAnimGiantRolling = 248, kAnimRollJump = 271, kAnimThrown = 288,
};
// Pad action bit of the ground-pound trigger.
constexpr std::uint32_t kFlagOnSandGround = 0x40000;
constexpr std::uint32_t kDisplayNoFallDamage = 0x100;
constexpr std::uint16_t kFenceKind = 266;
constexpr std::uint16_t kSlideWallKind = 5;
constexpr std::uint16_t kLongFallFrames = 240;
constexpr std::uint32_t kLongFallVoice = 30827;

// The sum is made in 32 bits and cut back to 16, so headings wrap: 0x4000 turned by 0x8000 becomes
// -0x4000. A half turn gives the same result with either sign.
std::int16_t turned(std::int16_t a, std::int32_t by) { return static_cast<std::int16_t>(a + by); }

// Whether the regional behaviour is one of the western releases'.
bool westernBehaviour() {
  const std::int32_t b = port::game_behaviour();
  return b == port::kBehaviourEurope || b == port::kBehaviourUS;
}

// The creature's hold-out steering applies while it is ridden.
bool creatureHoldsOut(const TRuvio& p) { return p.isRidingTarbo(); }


void wallRumble(const TRuvio& p) { startPlayerRumble(&p, 21, p.mParams.mMotor.mMotorWall.get()); }

// Step 1 of the air actions: the pound, else the dive. A refused change goes on.
bool airDive(TRuvio& p) {
  // The pound is tried before the riding test, so a player on the creature can still pound but
  // can't dive.
  if ((p.mInputFlags & TRuvio::kInActionAir) == 0) return false;
  if (p.groundPoundPressed()) return p.releaseAndChangeStatus(kGroundPound, 0);
  if (p.isRidingTarbo()) return false;
  p.mForwardSpeed = p.mParams.mJump.mJumpJumpCatchSp.get();
  return p.changeStatus(kDive, 0, false);
}

// Step 2: the rocket nozzle lifts the player into the nozzle flight.
bool airNozzleFlight(TRuvio& p) {
  if ((p.mFlags & TRuvio::kFlagBackpack) == 0 || !p.mWaterGun.isEmitting() || p.mWaterGun.rocketType() != 1 ||
      p.mSprayState != 0 || p.mStatus == kNozzleFlight || p.mStatus == kFallPlain) {
    return false;
  }
  // The height is stored as an absolute y, measured from where the flight begins, and must be set
  // while mPosition is still that starting point.
  p.mHoverHeight = p.mPosition.y + p.mWaterGun.mParams.mGun.mHoverHeight.get();
  return p.changeStatus(kNozzleFlight, 0, false);
}

// Step 3: a full turn of the stick becomes the spin jump by replacing the status word alone, so
// the flight keeps its velocity, counter and argument.
bool airSpin(TRuvio& p) {
  std::int32_t kind = 0;
  if (!p.checkSpin(&kind)) return false;
  p.mStatus = kind == 2 ? kSpinRight : kSpinLeft;
  return true;
}

bool airDiveOrFlight(TRuvio& p) { return airDive(p) || airNozzleFlight(p); }

// The landing dust: the big one after a flip or a spin.
void landingEffect(TRuvio& p) {
  // Reads the previous status, so it has to run after the change to the landing status, when the
  // flight just ended has become the previous one.
  const std::uint32_t prev = p.mPrevStatus;
  prev == kSideFlip || prev == kSpinLeft || prev == kSpinRight ? p.emitJumpDust() : p.emitSmallJumpDust();
}

// Handles the touchdown for airStep: it tells the ground's owner, then picks sand, hard or
// ordinary landing. The hard landing also needs the backpack and a nozzle other than 2; otherwise
// a damaging fall ends like an ordinary one.
void land(TRuvio& p, std::uint32_t landing) {
  if (TLiveActor* owner = p.groundOwner()) owner->receiveMessage(&p, 0);
  // Must be asked before mSafePosition.y is moved to the landing height below, because the fall is
  // measured as the difference between the two.
  const bool damage = p.fallDamageApplies();
  if (damage && (p.mFlags & kFlagOnSandGround) != 0) {
    p.emitDive();
    p.changeStatus(kSandFill, 0, false);
    return;
  }
  if (damage && (p.mFlags & TRuvio::kFlagBackpack) != 0 && p.mWaterGun.mNozzle != 2) {
    const ruvio::TJumpParams& j = p.mParams.mJump;
    p.mBodyJiggle.start(j.mTremblePower.get(), j.mTrembleAccele.get(), j.mTrembleBrake.get(), j.mTrembleTime.get());
    p.changeStatus(kHardLanding, 0, false);
    startPlayerRumble(&p, 21, p.mParams.mMotor.mMotorHipDrop.get());
    p.startVoice(30878);
    p.startSound(6462);
    p.emitJumpDust();
    p.damageFromFront(1, 3, 0, static_cast<std::uint8_t>(p.mParams.mMotor.mMotorReturn.get()));
    // The hard landing stays only as the previous status.
    p.mSafePosition.y = p.mPosition.y;
    p.changeStatus(landing, 0, false);
    landingEffect(p);
    return;
  }
  p.mSafePosition.y = p.mPosition.y;
  p.changeStatus(landing, 0, false);
  startPlayerRumble(&p, 20, p.mParams.mMotor.mMotorWall.get() / 2);
  p.stopVoice();
  landingEffect(p);
}

// Chooses the reaction to a wall or obstacle, in order: above the clash speed a knock-back, except
// in the rope jump; then the two special wall kinds; then by speed. Above 16 a wall triangle gives
// the wall slide, and without one the player is knocked back from 38 up or bumped below that. At
// 16 or less he just stops. The plain fall above 16 matches no branch and keeps its speed.
void blocked(TRuvio& p, std::int32_t animation) {
  float& s = p.mForwardSpeed;
  if (p.mStatus != kRopeJump && s > p.mParams.mRuvio.mClashSpeed.get()) {
    p.emitAtPlayer(12);
    p.releaseAndChangeStatus(kKnockBack, 0);
    return;
  }
  p.setAnimation(animation, 1.0f);
  // Zeroing the speed here sends a ridden creature to the last branch, so it gets neither slide
  // nor bump; the special wall kinds are still tested first.
  if (p.isRidingTarbo()) s = 0.0f;
  const TCollisionTriangle* wall = p.mWallPoly;
  if (wall != nullptr && (wall->mKind & 0x7FFF) == kSlideWallKind) {
    p.changeStatus(kFallPlain, 0, false);
    s = 0.0f;
  } else if (wall != nullptr && wall->mKind == kFenceKind) {
    const std::int16_t normal = p.getWallHeading();
    p.mFacing = turned(normal, -0x8000);
    // The side flip turns its model by a half turn itself.
    p.mModelYaw = p.mStatus == kSideFlip ? normal : turned(normal, 0x8000);
    wallRumble(p);
    p.changeStatus(kFence, 0, false);
  } else if (s > 16.0f && p.mStatus != kFallPlain) {
    if (wall != nullptr) {
      // Mirrors the facing about the wall's normal but leaves it pointing into the wall. With a
      // normal heading of 0 and a facing of 0x7000 it becomes 0x9000; the half turn made when the
      // slide ends then gives 0x1000, the direction of a true rebound.
      p.mFacing = static_cast<std::int16_t>(2 * p.getWallHeading() - p.mFacing);
      p.changeStatus(kWallSlide, 0, false);
      if (p.isCurrentPlayer()) {
        wallRumble(p);
        if (gpQuakeSet != nullptr) gpQuakeSet->start(1, 1.0f);
        p.startSlideSound(wall);
      }
    } else {
      if (p.mVelocity.y > 0.0f) p.mVelocity.y = 0.0f;
      if (s >= 38.0f) {
        p.changeStatus(kKnockBack, 0, false);
      } else {
        // The player moves backwards out of the bump, so the forward speed turns negative rather
        // than zero.
        if (s > 8.0f) s = -8.0f;
        p.changeStatus(kWallBump, 0, false);
      }
    }
  } else if (s <= 16.0f) {
    s = 0.0f;
  }
}

// The acceleration and side factors of steering in the air.
float accelFactor(const TRuvio& p, std::int16_t d) {
  if (creatureHoldsOut(p)) {
    // As an unsigned angle, the rear half is one range: a stick at -0x5000 from the facing reads
    // 0xB000 and takes the backward factor. Exactly a quarter turn to either side still counts as
    // forward.
    const std::uint16_t u = static_cast<std::uint16_t>(d);
    const ruvio::TTarboParams& t = p.mParams.mTarbo;
    return u > 0x4000 && u < 0xC000 ? t.mHoldOutAccCtrlB.get() : t.mHoldOutAccCtrlF.get();
  }
  return p.getAirAccelControl();
}

// A soft limit, not a clamp: speed above 32 is kept and worn down by 0.2 a frame, so 38 takes
// about 30 frames to come back if nothing else acts on it. Backward speed past -16 recovers twice
// as fast.
void limitAirSpeed(float& s) {
  if (s > 32.0f) s -= 0.2f;
  else if (s < -16.0f) s += 0.4f;
}

// One plain jump: air actions (none when `actions` is null), then the common step.
std::int32_t jumpStep(TRuvio& p, bool (*actions)(TRuvio&), std::uint32_t landing, std::int32_t animation,
                      std::uint32_t flags) {
  // An action that took hold ends the step before any movement under the old status. A landing
  // inside airStep still returns 0 here; runAirGroup notices the changed status and reports it.
  if (actions != nullptr && actions(p)) return 1;
  p.airStep(landing, animation, flags);
  return 0;
}

bool allActions(TRuvio& p) { return p.airActions(); }

std::int32_t fallState(TRuvio& p) {
  // Counts frames of actual falling, not of rising. From a counter of 0, the 241st falling frame
  // brings it to 241 and the next one starts the voice.
  if (p.mVelocity.y < 0.0f && (!westernBehaviour() || p.mStatusArg <= 2)) {
    // The counter holds at 240 while the voice repeats, so without the western releases' once-only
    // argument the sound comes back every second frame.
    if (p.mStatusTimer > kLongFallFrames) {
      p.mStatusTimer = kLongFallFrames;
      if (westernBehaviour()) p.startVoice(kLongFallVoice);
      else p.startSound(kLongFallVoice);
      p.mStatusArg = 3;
    } else {
      ++p.mStatusTimer;
    }
  }
  if (airDiveOrFlight(p)) return 1;
  // Argument 3 marks a long fall whose voice has started, and 1 is what slideFallState passes when
  // it gives up on the slide.
  const std::int32_t animation = p.mStatusArg == 3 ? kAnimThrown : p.mStatusArg == 1 ? kAnimSlipLand : kAnimLand;
  p.airStep(kLandFall, animation, 3);
  return 0;
}

std::int32_t spinJumpState(TRuvio& p) {
  if (airDiveOrFlight(p)) return 1;
  p.setAnimation(kAnimSpin, 1.0f);
  p.emitDirtDrops();
  // Read before airStep, which may land and replace mStatus; the yaw below still needs the
  // direction of the spin.
  const bool right = p.mStatus == kSpinRight;
  p.airStep(kLandSecond, p.currentAnimRow(), 0);
  // 4096 is a sixteenth of a turn, so the model spins once in 16 frames. At counter 15 the product
  // is 65536, which wraps to yaw 0.
  const std::int32_t yaw = (p.mStatusTimer + 1) * 4096;
  p.mModelYaw = static_cast<std::int16_t>(right ? yaw : -yaw);
  ++p.mStatusTimer;
  if ((p.directorFrame() & 63) == 0) startPlayerRumble(&p, 20, p.mParams.mMotor.mMotorWall.get() / 2);
  return 0;
}

std::int32_t ropeJumpState(TRuvio& p) {
  // The trample bounce keeps whatever row is already playing; the other two choose theirs from the
  // argument and the previous status.
  if (p.mStatus != kTrampleBounce) {
    const std::int32_t animation =
        p.mStatusArg != 0 ? kAnimRoll : p.mPrevStatus == kRopeHold ? kAnimGiantRolling : kAnimJump;
    p.setAnimation(animation, 1.0f);
  }
  return jumpStep(p, allActions, kLandSecond, p.currentAnimRow(), 3);
}

std::int32_t hangHeldState(TRuvio& p) {
  TLiveActor* held = p.mHeldObj;
  // The held actor carries this state, so its loss or death ends the hang before the pointer is
  // used further.
  if (held == nullptr || (held->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) return p.fallForLostActor("held actor") ? 1 : 0;
  // The transition row plays once to its end and then gives way to the hanging row. Any other row
  // starts the transition again.
  const std::uint16_t row = p.currentAnimRow();
  if (row == kAnimHoldToHang && p.isAnimationAtEnd()) p.setAnimation(kAnimHoldHang, 1.0f);
  else if (row != kAnimHoldToHang && row != kAnimHoldHang) p.setAnimation(kAnimHoldToHang, 1.0f);
  p.mForwardSpeed = 0.0f;
  p.mStickMagnitude = 0.0f;
  if (p.airStep(kHoldHang, p.currentAnimRow(), 3) == TRuvio::kStepMoved) p.setAnimation(kAnimHangToHold, 1.0f);
  // The held actor is asked to come to the player's new position, and if it accepts the player
  // takes the position it ended at, so the two stay together even where it stopped short.
  if (held->moveRequest(p.mPosition)) p.mPosition = held->mPosition;
  return 0;
}

std::int32_t dropJumpState(TRuvio& p) {
  // Phase 0 gives the upward push once, phase 1 plays the roll and phase 2 the fall. It calls
  // moveInAir itself instead of airStep, so landing here skips the fall damage and dust of land().
  if (p.mStatusPhase == 0) {
    p.mVelocity.y = 30.0f;
    p.mStatusPhase = 1;
  }
  p.airControl();
  const std::int32_t result = p.moveInAir(0);
  if (result == TRuvio::kStepBlocked) {
    p.mForwardSpeed = 0.0f;
  } else if (result == TRuvio::kStepMoved) {
    p.changeStatus(kRecoverDrop, 0, false);
    return 0;
  }
  // The row is checked as well as its end, because on the first frame the row from the previous
  // status may still be showing, and it may already be finished.
  if (p.mStatusPhase == 1 && p.currentAnimRow() == kAnimRoll && p.isAnimationAtEnd()) p.mStatusPhase = 2;
  p.setAnimation(p.mStatusPhase == 1 ? kAnimRoll : kAnimLand, 1.0f);
  return 0;
}

std::int32_t wallSlideState(TRuvio& p) {
  std::uint16_t& counter = p.mStatusTimer;
  // The counter rises here and once more in the sticking branch, so by two a frame below 20. From
  // 0 it reaches 20 on the tenth frame; the next frame reads 21 and slides at -10.5. It stops at
  // 60, which limits the slide to -30.
  if (counter < 60) ++counter;
  const TCollisionTriangle* wall = p.mWallPoly;
  if ((p.mInputFlags & TRuvio::kInJump) != 0) {
    // The kick's sparks face the wall; their turn is the effects' business.
    if (wall != nullptr) {
      p.emitAtPlayer(24);
      p.emitAtPlayer(25);
    }
    // Under a low roof the kick gets almost no lift: with the roof at 300 and the player at 100
    // the gap is 200, below 212, so he rises at 1 instead of 52.
    p.mVelocity.y = p.mRoofHeight - p.mPosition.y < 212.0f ? 1.0f : 52.0f;
    p.mFacing = turned(p.mFacing, 0x8000);
    return p.changeStatus(kWallKick, 0, false) ? 1 : 0;
  }
  if (airDive(p)) return 1;
  if (counter >= 20) {
    p.mVelocity.y = -static_cast<float>(counter) * 0.5f;
  } else {
    // Ten frames stuck to the wall.
    if (counter < 60) ++counter;
    p.mVelocity = {0.0f, 0.0f, 0.0f};
  }
  if (wall != nullptr) {
    // Moves the player against the wall's normal, into the wall, so that the move below meets it
    // again. Without this he would lose contact and the last branch would end the slide.
    p.mPosition = {p.mPosition.x - wall->mNormal.x, p.mPosition.y - wall->mNormal.y, p.mPosition.z - wall->mNormal.z};
  }
  const std::int32_t result = p.moveInAir(0);
  // The slide keeps the player facing the wall, so reaching the ground or losing the wall turns
  // him round before the fall begins.
  if (result == TRuvio::kStepMoved) {
    p.mFacing = turned(p.mFacing, 0x8000);
    p.changeStatus(kFall, 0, false);
  } else if (p.mWallPoly != nullptr) {
    p.setAnimation(kAnimWallSlide, 1.0f);
    if (p.mVelocity.y < -10.0f) {
      p.emitPoleSlide();
      p.startSound(4415);
    }
  } else {
    p.mFacing = turned(p.mFacing, 0x8000);
    p.mForwardSpeed = 0.0f;
    p.mVelocity.y = 0.0f;
    p.changeStatus(kFall, 0, false);
  }
  return 0;
}

// The same three steps as airActions, but the spin is tried before the nozzle flight.
bool wallKickActions(TRuvio& p) { return airDive(p) || airSpin(p) || airNozzleFlight(p); }

// There is no steering in this state: the forward speed only decays by 2% a frame, to about half
// in 34 frames. The dive is asked for directly, so the pound and the dive's own speed from airDive
// don't apply.
std::int32_t missedJumpState(TRuvio& p) {
  if ((p.mInputFlags & TRuvio::kInActionAir) != 0 && p.changeStatus(kDive, 0, false)) return 1;
  p.mForwardSpeed *= 0.98f;
  const std::int32_t result = p.moveInAir(0);
  if (result == TRuvio::kStepBlocked) p.mForwardSpeed = 0.0f;
  else if (result == TRuvio::kStepMoved) p.changeStatus(p.mForwardSpeed < 0.0f ? kSlipRequest : kLandJump, 0, false);
  p.setAnimation(kAnimJump, 1.0f);
  return 0;
}

std::int32_t slideFallState(TRuvio& p) {
  ++p.mStatusTimer;
  // A slide that has been in the air for more than 120 frames and is still over 500 units above
  // the ground becomes a normal fall, with argument 1 to keep a slip animation.
  if (p.mStatusTimer > 120 && p.mPosition.y - p.mGroundHeight > 500.0f && p.changeStatus(kFall, 1, false)) return 1;
  p.simpleAirControl();
  const std::int32_t result = p.moveInAir(0);
  if (result == TRuvio::kStepBlocked) {
    if (p.mVelocity.y > 0.0f) p.mVelocity.y = 0.0f;
    wallRumble(p);
    p.changeStatus(kKnockBack, 0, false);
  } else if (result == TRuvio::kStepMoved) {
    // The first landing on nearly level ground bounces once at half the speed: -40 comes back as
    // 20. The limit 0.9848 is the cosine of 10 degrees, so steeper ground goes straight to the
    // slip. Phase 1 makes the next landing end in the slip too.
    if (p.mStatusPhase == 0 && p.mLandingSpeed < 0.0f && p.mGroundPoly->mNormal.y >= 0.9848077f) {
      p.mVelocity.y = -0.5f * p.mLandingSpeed;
      p.mStatusPhase = 1;
    } else {
      p.changeStatus(kSlip, 0, false);
    }
  }
  p.setAnimation(kAnimSlip, 1.0f);
  return 0;
}

}  // namespace

// Steers without turning the player: the stick's angle from the facing is split into a forward
// part, which builds up in mForwardSpeed, and a sideways part that lasts only this frame. Both go
// into the horizontal velocity; the vertical one is left to the move. moveInAir needs this
// velocity, so airStep calls this first.
void TRuvio::airControl() {
  float& s = mForwardSpeed;
  s *= mParams.mJump.mJumpSpeedBrake.get();
  float side = 0.0f;
  if ((mInputFlags & kInStick) != 0) {
    // The cast wraps the difference to the shorter way round, so a stick at 0x7000 and a facing of
    // -0x7000 are 0x2000 apart, not 0xE000.
    const std::int16_t d = static_cast<std::int16_t>(mStickDirection - mFacing);
    float m = mStickMagnitude;
    if (mStatus == kNozzleFlight && (mFlags & kFlagBackpack) != 0 && mWaterGun.isEmitting()) m *= 2.5f;
    // Holding the stick back while rising from a wall kick does not steer.
    if (mStatus == kWallKick && mVelocity.y > 0.0f && static_cast<std::uint16_t>(d + 0x4000) > 0x8000) m = 0.0f;
    s += ZMathCosS16(d) * m * accelFactor(*this, d);
    side = ZMathSinS16(d) * m * getAirSlideControl();
  }
  limitAirSpeed(s);
  // A quarter turn from the facing is the axis of the sideways part, and the sign of the sine
  // picks the side.
  const std::int16_t across = turned(mFacing, 0x4000);
  mVelocity.x = s * ZMathSinS16(mFacing) + side * ZMathSinS16(across);
  mVelocity.z = s * ZMathCosS16(mFacing) + side * ZMathCosS16(across);
  const ruvio::TRuvioParams& r = mParams.mRuvio;
  // The attack size follows the vertical direction: stomping sizes while falling, push-up sizes
  // while rising or at exactly zero. The bound radius is recomputed only after both are set.
  const bool falling = mVelocity.y < 0.0f;
  mAttackRadius = falling ? r.mTrampleRadius.get() : r.mPushupRadius.get();
  mAttackHeight = falling ? r.mAttackHeight.get() : r.mPushupHeight.get();
  calcBoundRadius();
}

// Unlike airControl, the sideways part of the stick turns the facing instead of adding drift, so
// the player curves. The stick is scaled by 1/32 here, and the turn is cut to whole angle units.
void TRuvio::simpleAirControl() {
  float& s = mForwardSpeed;
  s *= mParams.mJump.mJumpSpeedBrake.get();
  if ((mInputFlags & kInStick) != 0) {
    const std::int16_t d = static_cast<std::int16_t>(mStickDirection - mFacing);
    const float k = mStickMagnitude / 32.0f;
    s += ZMathCosS16(d) * k * accelFactor(*this, d);
    mFacing = static_cast<std::int16_t>(mFacing + static_cast<std::int32_t>(ZMathSinS16(d) * k * getAirSlideControl()));
  }
  limitAirSpeed(s);
  setForwardSpeed(s);
}

// Stops at the first action that takes hold, so a dive or pound wins over the nozzle flight and
// both win over the spin.
bool TRuvio::airActions() { return airDive(*this) || airNozzleFlight(*this) || airSpin(*this); }

// Needs three things together: a drop from mSafePosition.y greater than the parameter, a ground
// kind not exempt, and a vertical velocity of -70 or faster downwards. A long but slow descent
// therefore does no harm. Western behaviour limits this to the current player. mGroundPoly is read
// without a test, so it must be set.
bool TRuvio::fallDamageApplies() const {
  if ((mDisplayFlags & kDisplayNoFallDamage) != 0 || isRidingTarbo()) return false;
  if (!(mSafePosition.y - mPosition.y > mParams.mRuvio.mDamageFallHeight.get())) return false;
  const std::uint16_t kind = mGroundPoly->mKind, low = static_cast<std::uint16_t>(kind & 0x7FFF);
  if (kind == 10 || kind == 0x108 || kind == 0x800A || low == 7 || low == 8 || low == 9) return false;
  if (!(mVelocity.y <= -70.0f)) return false;
  return !westernBehaviour() || isCurrentPlayer();
}

// Shared by most flight states: steer, move, then react to the result. Here kStepNoGround means
// still flying and kStepMoved means landed. The result is returned so callers can add their own
// handling, but by then mStatus may already be the new one.
std::int32_t TRuvio::airStep(std::uint32_t landing, std::int32_t animation, std::uint32_t flags) {
  airControl();
  const std::int32_t result = moveInAir(flags);
  switch (result) {
    case kStepNoGround:
      setAnimation(animation, 1.0f);
      break;
    case kStepMoved:
      land(*this, landing);
      break;
    case kStepBlocked:
      blocked(*this, animation);
      break;
    case kStepEdge:
      setAnimation(kAnimHang, 1.0f);
      releaseAndChangeStatus(kEdgeHang, 0);
      break;
    case kStepRoof:
      wallRumble(*this);
      changeStatus(kRoofHang, 0, false);
      break;
    default:
      break;
  }
  return result;
}

// Another pass whenever the status changed, as every group handler does: a landing runs its landing
// row in the same frame.
std::int32_t TRuvio::runAirGroup() {
  const std::uint32_t before = mStatus;
  const std::int32_t result = runAirStatus();
  return result != 0 || mStatus != before ? 1 : 0;
}

std::int32_t TRuvio::runAirStatus() {
  // Throwing a held object comes before every flight state; if the change is refused, the current
  // state runs as usual.
  if (mHeldObj != nullptr && (mInputFlags & kInAction) != 0 && changeStatus(kThrowInAir, 0, false)) return 1;
  switch (mStatus) {
    case kJump:
      return jumpStep(*this, allActions, kLandJump, kAnimJump, 3);
    case kTarboJump:
      return jumpStep(*this, allActions, kThrown, kAnimThrown, 0);
    case kBounceJump:
      return jumpStep(*this, allActions, kLandJump, mVelocity.y > 0.0f ? kAnimJump2a : kAnimJump2b, 3);
    case kSecondJump:
      // The phase makes the rumble fire once per jump, although this case runs each frame.
      if (mStatusPhase == 0) {
        mStatusPhase = 1;
        startPlayerRumble(this, 20, mParams.mMotor.mMotorWall.get());
      }
      return jumpStep(*this, allActions, kLandSecond, mVelocity.y > 0.0f ? kAnimJump2a : kAnimJump2b, 3);
    case kTripleJump:
      if (mStatusPhase == 0) {
        mStatusPhase = 1;
        wallRumble(*this);
      }
      return jumpStep(*this, airDiveOrFlight, kLandTriple, kAnimRoll, 0);
    // The rolling row has to be the one that ended before the phase moves on, so a finished row
    // left from the previous status doesn't skip the roll.
    case kBackJump:
      if (mStatusPhase == 0 && currentAnimRow() == kAnimJumpRolling && isAnimationAtEnd()) mStatusPhase = 1;
      return jumpStep(*this, airDiveOrFlight, kLandSecond, mStatusPhase == 0 ? kAnimJumpRolling : kAnimLand, 0);
    case kSideFlip: {
      if (airActions() || airDive(*this)) return 1;
      // The model is turned half round against the facing after the step. At an edge this is
      // skipped, so the edge hang keeps the yaw the step left it with.
      if (airStep(kLandFlip, kAnimSideFlip, 1) != kStepEdge) {
        mAngleX = 0;
        mModelYaw = turned(mModelYaw, 0x8000);
      }
      return 0;
    }
    case kBroadJump:
      mFlags |= kFlagDashReady;
      // With no actions passed, neither a dive, a pound, a spin nor a nozzle flight can interrupt
      // this jump, and it lands straight into the run.
      return jumpStep(*this, nullptr, kRun, kAnimBroadJump, 1);
    case kRotBroadJump:
      return jumpStep(*this, nullptr, kRun, kAnimRollJump, 1);
    case kFall:
    case kFallPlain:
      return fallState(*this);
    case kSpinLeft:
    case kSpinRight:
      return spinJumpState(*this);
    case kWireJump:
    case kRopeJump:
    case kTrampleBounce:
      return ropeJumpState(*this);
    case kHangHeld:
      return hangHeldState(*this);
    case kDropJump:
      return dropJumpState(*this);
    case kWallSlide:
      return wallSlideState(*this);
    case kWallKick:
      return jumpStep(*this, wallKickActions, kLandJump, kAnimWallKick, 3);
    case kMissedJump:
      return missedJumpState(*this);
    case kSlideFall:
      return slideFallState(*this);
    default: {
      // A negative result means the special flights didn't handle the status either; it is turned
      // into 0 so that runAirGroup sees only whether something changed.
      const std::int32_t special = runAirSpecial();
      return special >= 0 ? special : 0;
    }
  }
}
