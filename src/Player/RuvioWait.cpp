// The waiting statuses: standing and its idles, falling asleep and waking, the spray stance, and the
// short recoveries after landings, slides and throws. Also what other code asks of a standing
// player: the interrupted idle, the talk start and the put-down room test.
#include <cmath>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/RuvioStateHelpers.h"
#include "StandIn/PlayerStandIn.h"
#include "System/PlayerPad.h"
#include "Zmath/ZMath.h"
#include "port/later_subsystems.h"
#include "port/menu.h"

namespace {

// Runs one step of a player who stands still or is recovering. runWaitGroup does the work common
// to the whole group (bouncing ground, the safe position, throwing or putting down what is held)
// and then hands over to one handler by mStatus, directly or through three tables. A handler tests
// its exits first, in order of priority, and only then stands the player on the ground and plays
// an animation; it returns 1 once the status has changed. mStatusPhase and mStatusTimer carry a
// handler's progress between steps, and their meaning depends on the status.
constexpr std::uint32_t kStatusFallOff = TRuvio::kStatusFall;
constexpr std::uint32_t kStatusNozzleFlight = 0x88B;
constexpr std::uint32_t kStatusBackJump = 0x883;
constexpr std::uint32_t kStatusSlideRequest = TRuvio::kStatusSlipRequest;
constexpr std::uint32_t kStatusSlipForward = TRuvio::kStatusBellySlide;
constexpr std::uint32_t kStatusActionPress = TRuvio::kStatusPunch;
constexpr std::uint32_t kStatusSpraySpin = 0x441;
constexpr std::uint32_t kStatusHeldWait = 0x0C000227;
constexpr std::uint32_t kStatusThrow = 0x80000588;
constexpr std::uint32_t kStatusPutDown = 0x80000387;
constexpr std::uint32_t kStatusAfterSkid = 0x0C00023D;
constexpr std::uint32_t kStatusAfterSlide = 0x0C00023E;
constexpr std::uint32_t kInHold = 0x10;
constexpr std::uint32_t kInMoves = TRuvio::kInStick | TRuvio::kInHigh | TRuvio::kInSlip;
// Input flags that wake a sleeping player (besides the triggers).
constexpr std::uint32_t kInWakes = 0xA41F;
using ruvio::kDisplayBody;
// The pad's pressed action that turns a jump in the spray stance into the back jump, its held
// actions for the side-step and the turn.
constexpr std::uint32_t kPadBackJump = 0x4, kPadSideStep = 0x2000, kPadTurn = 0x400;
// Counted only on steps where the first sleep animation is at its end; the 41st such step moves
// on.
constexpr std::uint16_t kAsleepSettleFrames = 40;
// Compared after counting, so from a timer of 0 it is the tenth wrap of the idle that sends the
// player to sleep.
constexpr std::uint16_t kSleepAfterLoops = 9;
// A normal this upright allows a slope of about 8 degrees.
constexpr float kSleepFlatNormalY = 0.99f;
constexpr float kSleepWallRadius = 80.0f;
// The probes start above the feet, so that ground slightly higher than the player's own is still
// below the starting point.
constexpr float kProbeRaise = 30.0f;

// The recoveries after landings and from the hard landing and the burnt feet.
struct TRecoveryRow {
  std::uint32_t status;
  std::int16_t animation;
  std::uint32_t next;
  std::uint32_t clearedInput;  // input flags this status ignores
  bool holdWaits;              // input 0x10 goes straight to the wait
  bool runLeavesStance;        // a started run becomes the stance's end instead
  bool turnsModel;             // the model's pitch 0, its yaw half a turn from the facing
};
// The hard landing's rest is the one row that does not end in the wait: it goes to the stance's
// end, which has its own row in kStandUpRows and leads to the wait from there.
constexpr TRecoveryRow kRecoveryRows[] = {
    {0x0C000230, 78, TRuvio::kStatusWait, 0, true, false, false},
    {0x0C000231, 75, TRuvio::kStatusWait, 0, true, false, false},
    {0x0C000232, 87, TRuvio::kStatusWait, 0, true, false, false},
    {0x0C000233, 190, TRuvio::kStatusWait, 0, true, false, true},
    {0x0800023A, 87, TRuvio::kStatusWait, 0, true, false, false},
    {0x08000239, 40, TRuvio::kStatusWait, TRuvio::kInAction | kInHold, false, false, false},
    {TRuvio::kStatusHardLandingRest, 152, TRuvio::kStatusLeaveStance, TRuvio::kInAction, true, true, false},
};

// Statuses that only wait for their animation to end, and whether input ends them first.
struct TAnimationWaitRow {
  std::uint32_t status;
  std::int16_t animation;
  bool heldKeeps;  // input 0x10 keeps the input reaction from running
};
constexpr TAnimationWaitRow kAnimationWaitRows[] = {{kStatusAfterSkid, 16, true}, {kStatusAfterSlide, 143, false}};

// Leaving the stance, up after being thrown, back from holding: the animation before the wait.
struct TStandUpRow {
  std::uint32_t status;
  std::int16_t animation;
  bool jumpsAndRuns;
};
// The last row takes no jump or run; falling and slipping still end it early.
constexpr TStandUpRow kStandUpRows[] = {
    {TRuvio::kStatusLeaveStance, 150, true}, {0x0C000223, 289, true}, {0x0C00022F, 243, false}};

}  // namespace

bool TRuvio::isMenuOpen() const { return port::menu::is_open() || port::mp::ui_is_open(); }

// Only a bit is set here; waitState sees it on its next step and plays 276 ahead of the other
// idles. The status test matters because other statuses use mStatusPhase as a plain counter, which
// an extra bit would upset.
void TRuvio::interruptWait() {
  if (mStatus == kStatusWait) mStatusPhase |= kWaitInterrupted;
}

// Over ground flagged as no ground it returns 0 and leaves the player untouched. Otherwise the
// player is set 1 above the ground before the change.
std::int32_t TRuvio::startTalking() {
  if ((mGroundPoly->mFlags & TCollisionTriangle::kFlagNoGround) != 0) return 0;
  mPosition.y = mGroundHeight + 1.0f;
  changeStatus(kStatusTalk, 0, true);
  return 1;
}


// Tests two points 10 above the feet, one 100 ahead and one at the player, with the held object's
// radius. Both must be free of walls; without a map touchesWall reports none, so there is room.
bool TRuvio::hasRoomToPutDown() const {
  const float r = mHeldObj != nullptr ? mHeldObj->mAttackRadius : 0.0f;
  const float y = mPosition.y + 10.0f;
  return !ruvio::touchesWall(mPosition.x + 100.0f * ZMathSinS16(mFacing), y, mPosition.z + 100.0f * ZMathCosS16(mFacing), r) &&
         !ruvio::touchesWall(mPosition.x, y, mPosition.z, r);
}

// Needs a map and dry land, level ground at four points around the player and no wall close by.
// With the ground at 100 and a limit of 20, probe heights from 80 to 120 pass and 121 fails.
bool TRuvio::isGoodSleepSpot() const {
  const TMap* map = TMap::current();
  if (isInWater() || map == nullptr) return false;
  const float d = mParams.mRuvio.mSleepingCheckDist.get();
  const float limit = mParams.mRuvio.mSleepingCheckHeight.get();
  const float offsets[4][2] = {{d, 0.0f}, {-d, 0.0f}, {0.0f, d}, {0.0f, -d}};
  for (const auto& o : offsets) {
    const TCollisionTriangle* ground = nullptr;
    const float h = map->checkGround(mPosition.x + o[0], mPosition.y + kProbeRaise, mPosition.z + o[1], &ground);
    // Written as a negated comparison so that a height that is not a number also fails the spot.
    if (!(std::fabs(h - mGroundHeight) <= limit)) return false;
  }
  return !map->isTouchingWall(mPosition.x, mPosition.y + kProbeRaise, mPosition.z, kSleepWallRadius);
}

// The shared tail of the short statuses. While riding it reports no end, so the status holds until
// something else changes it. A refused change returns 0, and the next step tries again.
std::int32_t TRuvio::waitForAnimationEnd(std::int32_t animation, std::uint32_t next) {
  standOnGround();
  playAnimation(animation, 1.0f);
  // The ride creature's animation decides while riding.
  const bool ends = isRidingTarbo() ? false : playingAnimAtEnd();
  return ends && changeStatus(next, 0, false) ? 1 : 0;
}

// The order of the tests is the priority: jump, fall, slip, hold, walk, then the spray and action
// cases. A refused change falls through to the next test, so one step may try several.
std::int32_t TRuvio::checkWaitInput() {
  const std::uint32_t before = mStatus;
  const auto changed = [&] { return mStatus != before ? 1 : 0; };
  // A jump press settles the step even when no jump came of it; the tests below are then skipped
  // and the result is 0.
  if ((mInputFlags & kInJump) != 0) {
    if (!trySpinJump()) jumpFromGround();
    return changed();
  }
  if ((mInputFlags & kInHigh) != 0 && changeStatus(kStatusFallOff, 0, false)) return 1;
  if ((mInputFlags & kInSlip) != 0 && changeStatus(kStatusSlideRequest, 0, false)) return 1;
  if ((mInputFlags & kInHold) != 0 && changeStatus(kStatusHeldWait, 0, false)) return 1;
  if ((mInputFlags & kInStick) != 0) {
    // The turn comes before the walk level is tested, so a slight tilt pivots the player on the
    // spot without starting a walk.
    mFacing = ruvio::turnToward(mFacing, mStickDirection, mParams.mRuvio.mWaitingRotSp.get());
    if (mStickMagnitude > mParams.mController.mStartToWalkLevel.get()) {
      emitFootDust(mFacing);
      if (changeStatus(kStatusWalk, 0, false)) return 1;
    }
  }
  if ((mFlags & kFlagDashReady) != 0 && changeStatus(kStatusWalk, 0, false)) return 1;
  if (isSprayHeld()) {
    mForwardSpeed = 0.0f;
    if (changeStatus(kStatusSprayStance, 0, false)) return 1;
  }
  if ((mInputFlags & kInActionAir) != 0 && changeStatus(kStatusActionPress, 0, false)) return 1;
  if ((mFlags & kFlagBackpack) != 0 && mWaterGun.isEmitting() && mWaterGun.rocketType() == 1 && mSprayState == 0 &&
      mStatus != kStatusNozzleFlight && mStatus != kStatusFallPlain) {
    // The height is counted from the ground under the player at this moment: ground at 200 and a
    // parameter of 300 give 500.
    mHoverHeight = mGroundHeight + mWaterGun.mParams.mGun.mHoverHeight.get();
    if (changeStatus(kStatusNozzleFlight, 0, false)) return 1;
  }
  if (isSpraySpin() && changeStatus(kStatusSpraySpin, 0, false)) return 1;
  return changed();
}

std::int32_t TRuvio::waitState() {
  if (checkWaitInput()) return 1;
  // The timer rises only on steps where the idle 195 wraps and all the other conditions hold.
  // Nothing here resets it when one of them lapses, apart from an open menu, so the loops need not
  // follow one another.
  if (isCurrentPlayer() && mSprayState == 5 && isGoodSleepSpot() && playingAnimation() == 195 &&
      playingAnimWrapped() && mGroundPoly->mNormal.y > kSleepFlatNormalY) {
    // The port's menus hold the game without pausing it: nobody falls asleep in front of them.
    if (isMenuOpen()) {
      mStatusTimer = 0;
    } else if (++mStatusTimer > kSleepAfterLoops && changeStatus(kStatusFallAsleep, 0, false)) {
      return 1;
    }
  }
  if ((mStatusPhase & kWaitInterrupted) != 0) {
    playAnimation(276, 1.0f);
  } else if (eventMode() == 3) {
    playAnimation(217, 1.0f);
  } else if (mSinkAmount > 0.0f) {
    playAnimation(231, 1.0f);
  } else if (mSprayState == 5 && (mPrevStatus == kStatusAfterSkid || (mFlags & kFlagArea1) != 0) &&
             (mStatusPhase & kWaitIdlePlayed) == 0) {
    playAnimation(218, 1.0f);
    if (playingAnimPasses(138.0f) && (mFlags & (std::uint32_t{kFlagHelmet} | kFlagWaterAny)) == 0 && !isUnderBreathDepth()) {
      emitHeadDrip(mFacing);
    }
    if (playingAnimAtEnd()) mStatusPhase |= kWaitIdlePlayed;
  } else if (mHealth > 3) {
    // In this handler only this line plays 195, the animation the sleep count asks for. A slight
    // tilt plays 300 instead and so adds nothing toward sleep.
    playAnimation(mStickMagnitude != 0.0f ? 300 : 195, 1.0f);
  } else {
    // Hurt: the hurt stance starts once, then its loop plays for as long as the player waits.
    const std::uint16_t current = playingAnimation();
    const bool looping = current == 285 || (current == 295 && playingAnimAtEnd());
    playAnimation(looping ? 285 : 295, 1.0f);
  }
  standOnGround();
  return 0;
}

// mStatusPhase walks through the three animations: each end adds one, and at 3 the next step
// changes to being asleep. That test must stay ahead of the table lookup, as 3 would index past
// its end.
std::int32_t TRuvio::fallAsleepState() {
  if (checkWaitInput()) return 1;
  if (mInput.mLeftLevel > 0.0f || mInput.mRightLevel > 0.0f) return changeStatus(kStatusWait, 0, false) ? 1 : 0;
  if (mStatusPhase >= 3) return changeStatus(kStatusAsleep, 0, false) ? 1 : 0;
  standOnGround();
  constexpr std::int16_t kRows[3] = {303, 304, 305};
  playAnimation(kRows[mStatusPhase], 1.0f);
  if (playingAnimAtEnd()) ++mStatusPhase;
  return 0;
}

std::int32_t TRuvio::sleepState() {
  if ((mInputFlags & kInWakes) != 0 || mInput.mLeftLevel != 0.0f || mInput.mRightLevel != 0.0f) {
    startVoice(mStatusPhase != 0 ? 30874 : 30851);
    // The phase goes along as the argument of the change; wakeState chooses between its two
    // animations by mStatusArg.
    return changeStatus(kStatusWaking, mStatusPhase, false) ? 1 : 0;
  }
  standOnGround();
  if ((mDisplayFlags & kDisplayBody) != 0) emitSleepEffect();
  switch (mStatusPhase) {
    case 0:
      playAnimation(306, 1.0f);
      // The left side is tested first, so the timer does not move while the animation is still
      // running.
      if (playingAnimAtEnd() && ++mStatusTimer > kAsleepSettleFrames) mStatusPhase = 1;
      break;
    case 1:
      playAnimation(308, 1.0f);
      if (playingAnimAtEnd()) mStatusPhase = 2;
      break;
    default: playAnimation(309, 1.0f); break;
  }
  return 0;
}

// The sleep effect has to go on every way out of this status, but only once the change was
// accepted; a refused one leaves it in place.
std::int32_t TRuvio::wakeState() {
  const auto leave = [this](std::uint32_t code) {
    if (!changeStatus(code, 0, false)) return 0;
    clearSleepEffect();
    return 1;
  };
  // checkWaitInput tests these two as well, but after the jump. Tested here first, losing the
  // ground or slipping wins over a jump press.
  if ((mInputFlags & kInHigh) != 0 && leave(kStatusFallOff)) return 1;
  if ((mInputFlags & kInSlip) != 0 && leave(kStatusSlideRequest)) return 1;
  if (checkWaitInput()) {
    clearSleepEffect();
    return 1;
  }
  standOnGround();
  playAnimation(mStatusArg != 0 ? 310 : 307, 1.0f);
  return playingAnimAtEnd() && leave(kStatusWait) ? 1 : 0;
}

std::int32_t TRuvio::sprayStanceState() {
  if ((mInputFlags & kInHigh) != 0 && changeStatus(kStatusFallOff, 0, false)) return 1;
  if ((mInputFlags & kInSlip) != 0 && changeStatus(kStatusSlideRequest, 0, false)) return 1;
  // The stance lasts while the spray or the action is held, the backpack is on and input 0x10 is
  // absent; losing any of these leads to the stance's end.
  const bool stance = (mInputFlags & (kInSprayHeld | kInActionHeld)) != 0 && (mInputFlags & kInHold) == 0 &&
                      (mFlags & kFlagBackpack) != 0;
  if (!stance) return changeStatus(kStatusLeaveStance, 0, false) ? 1 : 0;
  // Without a pad both masks are 0, so the turn branch below, which reads mPad directly, is not
  // entered.
  const std::uint32_t held = mPad != nullptr ? mPad->mActions : 0;
  const std::uint32_t pressed = mPad != nullptr ? mPad->mActionsStarted : 0;
  if ((mInputFlags & kInJump) != 0 && (pressed & kPadBackJump) != 0 && mWaterGun.mNozzle == 0) {
    startPlayerRumble(this, 21, mParams.mMotor.mMotorHipDrop.get());
    return changeStatus(kStatusBackJump, 0, false) ? 1 : 0;
  }
  if (mWaterGun.isTriggerNozzle() && mWaterGun.isEmitting()) {
    mHoverHeight = mGroundHeight + mWaterGun.mParams.mGun.mHoverHeight.get();
    return changeStatus(kStatusNozzleFlight, 0, false) ? 1 : 0;
  }
  const ruvio::TRuvioParams& p = mParams.mRuvio;
  const ruvio::TRunParams& r = mParams.mRun;
  if ((held & kPadSideStep) != 0) {
    const std::int16_t diff = static_cast<std::int16_t>(mStickDirection - mFacing);
    // Only the part of the tilt across the facing counts: straight ahead gives 0 and the resting
    // animation. With a facing of 0, a full tilt of 32 at 0x4000 and a factor of 0.1, the player
    // moves 3.2 along x.
    const float c = mStickMagnitude * ZMathSinS16(diff) * r.mPumpingSlideSp.get();
    if (c != 0.0f) {
      playAnimation(diff < 1 ? 128 : 127, std::fabs(c * r.mPumpingSlideAnmSp.get()));
      mPosition.x += ZMathCosS16(mFacing) * c;
      mPosition.z -= ZMathSinS16(mFacing) * c;
    } else {
      playAnimation(152, 1.0f);
    }
  }
  if ((held & kPadTurn) != 0) {
    const ruvio::TControllerParams& c = mParams.mController;
    const float v = std::isfinite(mPad->mStick[0]) ? mPad->mStick[0] : 0.0f;
    // Two straight segments meet at mid. With mid 0.5 and value 0.2, a tilt of 0.25 turns at 0.1
    // of the full rate, 0.75 at 0.6 and 1 at the full rate. A mid of 0 skips the first segment and
    // its division.
    const float a = std::fabs(v), mid = c.mSquatRotMidAnalog.get(), value = c.mSquatRotMidValue.get();
    // A file whose middle is at the stick's end leaves no outer segment: the end turns fully.
    float f = a < mid ? value * a / mid : mid < 1.0f ? value + (a - mid) / (1.0f - mid) * (1.0f - value) : 1.0f;
    if (v < 0.0f) f = -f;
    // The step through 32 bits lets the angle wrap: -32000 less 1000 is -33000, which becomes
    // 32536. Converting such a float straight to 16 bits would be undefined.
    mFacing = static_cast<std::int16_t>(static_cast<std::int32_t>(static_cast<float>(mFacing) -
                                                                  static_cast<float>(p.mWaitingRotSp.get()) * f));
    playAnimation(152, 1.0f);
  }
  standOnGround();
  return 0;
}

// The row is used without a null test, so this may run only for a status in kStandUpRows;
// runWaitGroup looks it up before calling.
std::int32_t TRuvio::leaveStanceState() {
  const TStandUpRow& row = *ruvio::findStatusRow(kStandUpRows, mStatus);
  if ((mInputFlags & kInHigh) != 0 && changeStatus(kStatusFallOff, 0, false)) return 1;
  if ((mInputFlags & kInSlip) != 0 && changeStatus(kStatusSlideRequest, 0, false)) return 1;
  if (row.jumpsAndRuns) {
    if ((mInputFlags & kInJump) != 0) return jumpFromGround();
    if ((mInputFlags & kInStick) != 0 && changeStatus(kStatusWalk, 0, false)) return 1;
  }
  return waitForAnimationEnd(row.animation, kStatusWait);
}

std::int32_t TRuvio::recoveryState() {
  const TRecoveryRow& row = *ruvio::findStatusRow(kRecoveryRows, mStatus);
  // Cleared in mInputFlags itself, so the jump and the common transitions called below do not see
  // these flags in this step either.
  mInputFlags &= ~row.clearedInput;
  if (row.holdWaits && (mInputFlags & kInHold) != 0 && changeStatus(kStatusWait, 0, false)) return 1;
  if ((mInputFlags & kInJump) != 0) return jumpFromGround();
  if ((mInputFlags & kInMoves) != 0 && checkCommonTransitions()) {
    // A run out of the hard landing goes through the stance's end; the status word alone changes.
    if (row.runLeavesStance && mStatus == kStatusWalk) mStatus = kStatusLeaveStance;
    return 1;
  }
  const std::int32_t result = waitForAnimationEnd(row.animation, row.next);
  // Only while the status holds; after a change the model's angles are left as the change set
  // them. A facing of 0x1000 gives a model yaw of -28672, half a turn away.
  if (row.turnsModel && result == 0) {
    mAngleX = 0;
    mModelYaw = static_cast<std::int16_t>(mFacing + 0x8000);
  }
  return result;
}

std::int32_t TRuvio::groundPoundLandingState() {
  mStatusPhase = 1;
  if ((mInputFlags & kInHigh) != 0 && changeStatus(kStatusFallOff, 0, false)) return 1;
  // A slip here goes to the forward slide, where the other handlers ask for kStatusSlideRequest.
  if ((mInputFlags & kInSlip) != 0 && changeStatus(kStatusSlipForward, 0, false)) return 1;
  return waitForAnimationEnd(58, kStatusAfterSlide);
}

std::int32_t TRuvio::airThrowLandingState() {
  // Called before the end test, so the throw is still checked on the step that changes to the
  // wait.
  releaseAtThrowFrame();
  return waitForAnimationEnd(101, kStatusWait);
}

std::int32_t TRuvio::runWaitGroup() {
  const std::uint32_t entered = mStatus;
  checkBounceGround();
  rememberSafePosition();
  // checkBounceGround gives no result that is used here, so the status is compared with the one at
  // entry; after a change the handlers below would be the wrong ones.
  if (mStatus != entered) return 1;
  setHoldHitVolume();
  if (mHeldObj != nullptr && (mInputFlags & kInAction) != 0) {
    // An object of this kind is thrown, any other is put down if there is room. Without room the
    // status's own handler runs as usual.
    if (mHeldObj->mActorKind == 0x80000001) {
      if (changeStatus(kStatusThrow, 0, false)) return 1;
    } else if (hasRoomToPutDown() && changeStatus(kStatusPutDown, 0, false)) {
      return 1;
    }
  }
  switch (mStatus) {
    case kStatusWait: return waitState();
    case kStatusFallAsleep: return fallAsleepState();
    case kStatusAsleep: return sleepState();
    case kStatusWaking: return wakeState();
    case kStatusSprayStance: return sprayStanceState();
    case 0x80023C: return groundPoundLandingState();
    case 0x80000A36: return airThrowLandingState();
    default: break;
  }
  if (ruvio::findStatusRow(kStandUpRows, mStatus) != nullptr) return leaveStanceState();
  if (ruvio::findStatusRow(kRecoveryRows, mStatus) != nullptr) return recoveryState();
  if (const TAnimationWaitRow* row = ruvio::findStatusRow(kAnimationWaitRows, mStatus)) {
    // Input 0x11 shows the difference: the status after a skid ignores it and plays on, while the
    // one after a slide reacts.
    const bool reacts = (mInputFlags & 0xF) != 0 && !(row->heldKeeps && (mInputFlags & kInHold) != 0);
    if (reacts && checkCommonTransitions()) return 1;
    return waitForAnimationEnd(row->animation, kStatusWait);
  }
  // 0x0C000227, 0x0C400209 and any other waiting code: held until another part changes the status.
  return 0;
}
