// The jump start of every airborne status, and the small helpers the movement states enter
// statuses through: the common input exits, jumping or slipping off the ground, bouncing off springy
// ground, the speed, wall and slope queries. Also the players' side of actors going away.
#include <cmath>
#include <cstdio>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "Player/Ruvio.h"
#include "Player/Tarbo.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/MathHelpers.h"
#include "Zmath/ZMath.h"

namespace {

constexpr std::uint32_t kJumpFall = TRuvio::kStatusFall;
constexpr std::uint32_t kJumpPlain = TRuvio::kStatusJump;
constexpr std::uint32_t kJumpBounce = 0x884;
constexpr std::uint32_t kJumpMissed = 0x02000885;
constexpr std::uint32_t kJumpHang = 0x894;
constexpr std::uint32_t kVariableHeightMark = 0x100;

// ---- Players and gone actors ----
// A stage has the player, players 2 to 4 and a few copies; more is a build fault, reported.
constexpr std::int32_t kMaxWatched = 16;
// A null slot is free. The pointers are bare and the hook follows them, so a player has to be
// taken out before it is destroyed.
TRuvio* sWatched[kMaxWatched] = {};

// The gone actor's triangles lose their owner wherever a probe can still find them (a fixed body
// stays in the grid after its actor, a per-frame one until the frame's lists are emptied), so no
// ground, wall or roof read reaches the freed actor.
void forgetTriangleOwner(const void* actor) {
  const TMapCollisionGrid* grid = TMapCollisionGrid::current();
  if (grid == nullptr) return;
  for (std::int32_t row = 0; row < grid->rows(); ++row) {
    for (std::int32_t column = 0; column < grid->columns(); ++column) {
      for (std::int32_t list = 0; list < 3; ++list) {
        for (const bool perFrame : {false, true}) {
          for (const TMapCollisionNode* n = grid->cellList(column, row, list, perFrame); n != nullptr; n = n->mNext) {
            // Just the owner is cleared; the triangle stays in its list and still collides. One
            // listed in several cells no longer matches when met again.
            if (n->mTriangle != nullptr && n->mTriangle->mOwner == actor) n->mTriangle->mOwner = nullptr;
          }
        }
      }
    }
  }
}

// Compares addresses, which works because mOwner holds a TLiveActor pointer stored as void;
// groundOwner casts it back on the same terms.
bool ownedBy(const TCollisionTriangle* t, const TLiveActor* actor) {
  return t != nullptr && t->mOwner == static_cast<const void*>(actor);
}

// Runs for an actor that is going away. The grid is walked once, after the players, and not at all
// when no player is watched.
void playerActorGone(TLiveActor* actor) {
  bool watched = false;
  for (TRuvio* p : sWatched) {
    if (p == nullptr) continue;
    watched = true;
    // Worked out before the pointers are cleared, since afterwards nothing would match. Losing a
    // wall or roof does not count, as neither carries the player.
    const bool went = p->mHeldObj == actor || p->mHolder == actor || p->mRiddenActor == actor ||
                      ownedBy(p->mGroundPoly, actor);
    if (p->mHeldObj == actor) p->mHeldObj = nullptr;
    if (p->mHolder == actor) p->mHolder = nullptr;
    if (p->mRiddenActor == actor) p->mRiddenActor = nullptr;
    // The ground gets the no-ground triangle instead of null, because slipGround and the surfing
    // jump read mGroundPoly without a null check. Wall and roof may be null.
    if (ownedBy(p->mGroundPoly, actor)) p->mGroundPoly = getNoGroundTriangle();
    if (ownedBy(p->mWallPoly, actor)) p->mWallPoly = nullptr;
    if (ownedBy(p->mRoofPoly, actor)) p->mRoofPoly = nullptr;
    if (went) p->mActorWent = true;
  }
  if (watched) forgetTriangleOwner(actor);
}

// Whether a direct change may leave the status: not while not interruptible, dying, already in
// `refused` (the target) or in a locked area.
bool openForChange(const TRuvio& p, std::uint32_t refused) {
  return (p.mStatus & TRuvio::kStatusBusy) == 0 && p.mStatus != TRuvio::kStatusDying && p.mStatus != refused &&
         !p.isLockedArea();
}

float squared(float v) { return v * v; }

}  // namespace

void TRuvio::watchGoneActors(bool on) {
  // The static local registers the hook once, on the first call, however many players follow.
  static const bool hooked = TLiveActor::addGoneHook(&playerActorGone);
  (void)hooked;
  for (TRuvio*& slot : sWatched) {
    // Switching on takes the first free slot, switching off frees the first one holding this
    // player. Switching on twice would fill two slots, so the calls have to be paired.
    if (on ? slot == nullptr : slot == this) {
      slot = on ? this : nullptr;
      return;
    }
  }
  if (on) std::fprintf(stderr, "[player] more than %d players: actors going are not followed for one\n", kMaxWatched);
}

// Empties the slots but leaves the hook registered, so players can be watched again afterwards.
void TRuvio::forgetWatchedPlayers() {
  for (TRuvio*& slot : sWatched) slot = nullptr;
}

// Null for the map's own ground and for an owner that is gone: destroyed (the gone hook cleared the
// triangle) or dead (dead actors stay in their managers but take no more messages).
TLiveActor* TRuvio::groundOwner() const {
  auto* owner = mGroundPoly != nullptr ? static_cast<TLiveActor*>(mGroundPoly->mOwner) : nullptr;
  return owner != nullptr && (owner->mLiveFlag & TLiveActor::LIVE_DEAD) == 0 ? owner : nullptr;
}

// The pending flag is cleared on each call, while the message is printed once per player.
void TRuvio::noteLostActor(const char* what) {
  mActorWent = false;
  if (mLostActorLogged) return;
  mLostActorLogged = true;
  std::fprintf(stderr, "[player] %s is gone: falling\n", what);
}

// A dying player keeps its status and the result is false, but the loss has been noted and its
// flag cleared by then.
bool TRuvio::fallForLostActor(const char* what) {
  noteLostActor(what);
  if (mStatus == kStatusDying) return false;
  setStatusDirect(startJump(kJumpFall, 0));
  return true;
}

// ---- The jump start ----

std::uint32_t TRuvio::startJump(std::uint32_t code, std::uint32_t argument) {
  // A hang from a held actor that went is a fall.
  if (code == kJumpHang && mHeldObj == nullptr) {
    noteLostActor("held actor");
    code = kJumpFall;
  }
  // From here the start speeds are set for the requested code. The code returned can differ from
  // it, so callers have to store the result, not what they asked for.
  mLastGroundY = mPosition.y;
  // The landing mark is pressed into the goop just when the footprint counter is past half its
  // maximum.
  if (mParams.mRuvio.mFootPrintTimerMax.get() / 2 < mFootprintCounter) {
    if (TPollution* goop = TPollution::current())
      goop->stamp(1, mPosition.x, mPosition.y, mPosition.z, mParams.mDirty.mPolSizeJump.get());
  }
  const ruvio::TJumpParams& j = mParams.mJump;
  const ruvio::TRuvioParams& r = mParams.mRuvio;
  // Keeps the speed from before the jump, so a case can overwrite mForwardSpeed and still derive
  // the height from the run-up.
  const float forward = mForwardSpeed;
  float& vertical = mVelocity.y;
  // The voice of a plain jump: a deep drop ahead with no ground under the player.
  const auto dropAheadVoice = [&] { startVoice(mDropAhead > r.mFeelDeep.get() ? 0x78A3 : 0x78AB); };
  switch (code) {
    case 0x882:
      vertical = j.mUltraJumpSpeedMult.get() * forward + j.mUltraJumpForce.get();
      mForwardSpeed = forward * j.mUltraJumpXZMult.get();
      startVoice(0x78B6);
      break;
    case 0x883:
      vertical = j.mBackJumpForceY.get();
      mForwardSpeed = j.mBackJumpForce.get();
      startVoice(0x78B6);
      break;
    case 0x884:
      vertical = getGroundValueSpeed();
      startVoice(0x78B1);
      break;
    case 0x887:
      vertical = j.mTurnJumpForce.get();
      mForwardSpeed = 8.0f;
      // Turns the player at once to the stick, so the fixed speed carries it the new way.
      mFacing = mStickDirection;
      startVoice(0x78B6);
      break;
    case 0x888:
      vertical = j.mBroadJumpForceY.get();
      mForwardSpeed = j.mBroadJumpForce.get();
      startVoice(0x78B1);
      break;
    case 0x88B:
      // Without the backpack both speeds stay as they are. The lift of 10 goes to any nozzle, the
      // water burst to nozzle 1 alone.
      if ((mFlags & kFlagBackpack) != 0) {
        vertical = 10.0f;
        if (mWaterGun.mNozzle == 1) {
          startVoice(0x78B9);
          emitWaterGunBurst();
        } else if (mWaterGun.mNozzle == 5) {
          startVoice(0x788F);
        } else if (mWaterGun.mNozzle == 4) {
          startVoice(0x78AB);
        }
      }
      break;
    case 0x892:
      // The run-up becomes height: a forward speed of 32 gives 50 upward, and the horizontal
      // movement is then removed.
      vertical = forward * 0.25f + 42.0f;
      mForwardSpeed = 0.0f;
      mVelocity.x = mVelocity.z = 0.0f;
      startVoice(0x78B6);
      break;
    case 0x893: {
      const float s = static_cast<float>(mRopeSwing) * mParams.mWire.mJumpRate.get();
      // The two angles are half a turn apart, so the argument flips both signs. With s at 40, a
      // non-zero argument gives about 28.3 up and 28.3 forward and zero gives -28.3 for both; a
      // swing of the opposite sign turns that round.
      const std::int16_t a = static_cast<std::int16_t>(argument != 0 ? 0x6000 : 0xE000);
      vertical = ZMathSinS16(a) * s;
      setForwardSpeed(-ZMathCosS16(a) * s);
      startVoice(0x78B9);
      break;
    }
    case kJumpHang:
      vertical = 42.0f;
      mForwardSpeed = 0.0f;
      mVelocity.x = mVelocity.z = 0.0f;
      startVoice(0x78AB);
      break;
    case 0x895:
    case 0x896:
      vertical = forward * 0.25f + j.mRotateJumpForceY.get();
      mForwardSpeed = forward * 0.8f;
      startVoice(0x78B6);
      break;
    case 0x89C:
    case kJumpPlain: {
      // A speed of 32 gives 50 upward and leaves 25.6 forward. The bouncy kinds below replace or
      // raise the height but keep the reduced forward speed.
      vertical = forward * 0.25f + 42.0f;
      mForwardSpeed = forward * 0.8f;
      const TCollisionTriangle* g = mGroundPoly;
      if (!isRealGround(g)) {
        dropAheadVoice();
      } else if (g->mKind == 8 || g->mKind == 0x108 || g->mKind == 0x8008) {
        // The ground's value alone sets the height here, so the run-up adds nothing: a value of
        // 5000 gives 50. Changing the code makes the caller enter the bounce status.
        vertical = g->getValue() * 0.01f;
        code = kJumpBounce;
      } else if ((g->mKind & 0x7FFF) == 9) {
        // This kind adds to the jump and gives back the landing speed: a value of 3000, a landing
        // speed of -20 and no run-up make 30 + 20 + 42 = 92.
        vertical = g->getValue() * 0.01f - mLandingSpeed + vertical;
        if (TLiveActor* owner = groundOwner()) owner->receiveMessage(this, 0);
        startVoice(0x78B9);
        code = kJumpBounce;
      } else {
        dropAheadVoice();
      }
      break;
    }
    case 0x208B4:
      vertical = 31.5f;
      mForwardSpeed = 8.0f;
      break;
    case 0x208B7:
      // The argument of the status being left tells how the player was burnt.
      if (mStatusArg != 2) vertical = j.mFireDownForce.get();
      // Argument 0 throws the player up and back, 2 leaves both speeds alone, and other values set
      // the height alone. The argument is that of the old status, so startJump has to run before
      // the status fields are replaced.
      if (mStatusArg == 0) mForwardSpeed = -j.mFireBackVelocity.get();
      break;
    case 0x80088A:
      // Adds 15 up to a limit of 48, so 40 becomes 48, and leaves the vertical speed as it is.
      setForwardSpeed(std::fmin(forward + 15.0f, 48.0f));
      startVoice(0x7884);
      break;
    case 0x02000881:
      vertical = j.mSecJumpSpeedMult.get() * forward + j.mSecJumpForce.get();
      mForwardSpeed = forward * j.mSecJumpXZMult.get();
      startVoice(0x78B1);
      break;
    case kJumpMissed:
      vertical = forward * 0.25f + 42.0f;
      startVoice(0x78AB);
      break;
    case 0x02000886:
      vertical = 62.0f;
      mForwardSpeed = 24.0f;
      startVoice(0x78B1);
      break;
    case 0x02000889:
      vertical = j.mRotBroadJumpForceY.get();
      mForwardSpeed = j.mRotBroadJumpForce.get();
      startVoice(0x78B1);
      break;
    case 0x02000890: {
      // The animation still playing picks the strength: row 210 takes the second step, 211 the
      // third and the rest the first.
      const std::uint16_t row = currentAnimRow();
      const float step = row == 210   ? r.mTramplePowStep2.get()
                         : row == 211 ? r.mTramplePowStep3.get()
                                      : r.mTramplePowStep1.get();
      vertical = 0.25f * forward + step;
      mForwardSpeed = forward * 0.8f;
      startVoice(row == 210 ? 0x78B1 : row == 211 ? 0x78B6 : 0x78AB);
      break;
    }
    case 0x0281089A: {
      // The red sets whatever the colour: water or ground under the feet picks one.
      const bool water = TCollisionTriangle::isWaterKind(mGroundPoly->mKind);
      // Set 0 is for water and set 1 for other ground; the forward speed is kept.
      const ruvio::TSurfingParams& s = mParams.mSurfing[water ? 0 : 1];
      vertical = forward * s.mJumpXZRatio.get() + s.mJumpPow.get();
      startVoice(0x78AB);
      break;
    }
    // A code without a case keeps both speeds, apart from the sink and mount scaling below.
    default:
      break;
  }
  if (mSinkAmount > 0.0f) {
    const ruvio::TGraffitoParams& g = mParams.mGraffito;
    const float sinkTime = static_cast<float>(g.mSinkTime.get());
    // Runs from 1 for hardly sunk to 0 at the full sink time. With a sink time of 100, an amount
    // of 50 and rates of 0.4 and 1.0, both speeds are scaled by 0.7. A recovery of 0.2 then takes
    // 100 * 0.2 * 0.5 = 10 off the sink, so a deeper player gains less from each jump.
    const float rest = 1.0f - mSinkAmount / sinkTime;
    const float factor = g.mSinkJumpRateMin.get() + (g.mSinkJumpRateMax.get() - g.mSinkJumpRateMin.get()) * rest;
    vertical *= factor;
    mForwardSpeed *= factor;
    mSinkAmount -= sinkTime * g.mSinkRecover.get() * rest;
    if (mSinkAmount < 0.0f) mSinkAmount = 0.0f;
  }
  if (isRidingTarbo()) {
    vertical *= mParams.mTarbo.mJumpTarboMult.get();
    // Each jump start while riding rearms the flutter with its full length. The pointer is tested
    // separately from the riding state.
    if (mTarbo != nullptr) {
      mTarbo->mFlutterState = TTarbo::kFlutterReady;
      mTarbo->mFlutterTimer = mTarbo->mFlutterLength;
    }
  }
  mJumpStartY = mPosition.y;
  // Bit 0x02000000 of the final code decides, after any replacement above: 0x02000881 sets the
  // mark, 0x884 clears it so that it does not linger from an earlier jump.
  if ((code & 0x02000000) != 0) mJumpFlags |= kVariableHeightMark;
  else mJumpFlags &= ~kVariableHeightMark;
  return code;
}

// ---- Entering statuses from the ground ----

std::uint32_t TRuvio::slipStatusBySlope() const {
  // mSlopeDirection points downhill. Facing less than a quarter turn from it gives 0x840452; a
  // quarter turn exactly, or more, gives 0x840453.
  const std::uint16_t diff = static_cast<std::uint16_t>(mSlopeDirection - mFacing - 0x4000);
  return diff < 0x8001 ? 0x840453 : 0x840452;
}

// Starts the walk at the stick's magnitude, at most 8: a speed of 3 with the stick at 20 becomes
// 8, while 12 stays. Backward speeds are left alone.
void TRuvio::raiseWalkSpeed() {
  const float top = mStickMagnitude < 8.0f ? mStickMagnitude : 8.0f;
  if (mForwardSpeed >= 0.0f && mForwardSpeed < top) mForwardSpeed = top;
}

// The inputs are ranked jump, high, stick, slip, and the first one present decides: a refused jump
// returns false without trying the walk. True tells the caller to stop its own update, and it also
// comes back for a spin that trySpinJump swallowed.
bool TRuvio::checkCommonTransitions() {
  std::uint32_t target;
  if ((mInputFlags & kInJump) != 0) {
    if (trySpinJump()) return true;
    if ((mStatus & kStatusBusy) != 0 || mStatus == kStatusDying || mStatus == kJumpPlain) return false;
    target = kJumpPlain;
  } else if ((mInputFlags & kInHigh) != 0) {
    if ((mStatus & kStatusBusy) != 0 || mStatus == kJumpFall || mStatus == kStatusDying) return false;
    target = kJumpFall;
  } else if ((mInputFlags & kInStick) != 0) {
    if (!openForChange(*this, kStatusWalk)) return false;
    raiseWalkSpeed();
    setStatusDirect(kStatusWalk);
    return true;
  } else if ((mInputFlags & kInSlip) != 0) {
    if (!openForChange(*this, kStatusSlipRequest)) return false;
    startVoice(0x78CF);
    setStatusDirect(slipStatusBySlope());
    return true;
  } else {
    return false;
  }
  if (isLockedArea()) return false;
  setStatusDirect(startJump(target, 0));
  return true;
}

// The ground is asked first, so slippery ground turns a spin or a plain jump into a slip. Reads
// the ground through slipGround, so mGroundPoly must not be null. The result is 1 whether or not
// the status changed.
std::int32_t TRuvio::jumpFromGround() {
  if (mParams.mSlip[mParams.missJumpBlock(slipGround())].mMissJump.get() != 0) {
    slipOff();
  } else if (!trySpinJump() && openForChange(*this, kJumpPlain)) {
    setStatusDirect(startJump(kJumpPlain, 0));
  }
  return 1;
}

// The same order as jumpFromGround, but the caller's status goes through changeStatus instead of a
// direct jump start.
std::int32_t TRuvio::changeStatusUnlessMissJump(std::uint32_t code, std::uint32_t argument) {
  if (mParams.mSlip[mParams.missJumpBlock(slipGround())].mMissJump.get() != 0) slipOff();
  else if (!trySpinJump()) changeStatus(code, argument, false);
  return 1;
}

void TRuvio::slipOff() {
  mAngleX = 0;
  // Taken before mFacing is turned below, so the model keeps the heading the player had.
  mModelYaw = mFacing;
  const float f = mForwardSpeed;
  if (f > 0.0f) {
    // Splits the speed against the slope. The sine part, sideways to it, is kept, and the cosine
    // part, up or down it, is cut to three quarters. Moving at 40 straight up or down leaves 30 on
    // the same heading; moving sideways keeps 40; a slanted path bends toward the sideways
    // direction.
    const std::int16_t a = static_cast<std::int16_t>(mFacing - mSlopeDirection - 0x8000);
    const float along = ZMathSinS16(a) * f;
    const float across = ZMathCosS16(a) * f * 0.75f;
    setForwardSpeed(std::sqrt(squared(along) + squared(across)));
    mFacing = static_cast<std::int16_t>(mSlopeDirection + atan2S16(across, along) - 0x8000);
  }
  // The held actor is let go even when the status check below refuses the jump.
  releaseHeldActor();
  if (openForChange(*this, kJumpMissed)) setStatusDirect(startJump(kJumpMissed, 0));
}

// The release comes first and does not depend on what changeStatus answers.
bool TRuvio::releaseAndChangeStatus(std::uint32_t code, std::uint32_t argument) {
  releaseHeldActor();
  return changeStatus(code, argument, false);
}

void TRuvio::checkBounceGround() {
  const TCollisionTriangle* g = mGroundPoly;
  // The previous status has to be airborne, so walking onto such ground does not bounce the
  // player. The mask ignores the kind's top bit.
  if (!isRealGround(g) || (g->mKind & 0x7FFF) != 7 || !isOnGround() || (mPrevStatus & kStatusAirborne) == 0) return;
  const std::uint32_t surface = mGroundSoundCode & 0xFF;
  const std::int32_t value = g->mAttribute;
  if (surface == 21 || surface == 23 || surface == 29) startSound(0x180A);
  else startSound(value < 6000 ? 0x1810 : value < 12000 ? 0x1811 : 0x1812);
  startVoice(0x78B9);
  // The sounds, the rumble and the message to the owner happen even if this change is refused.
  if (openForChange(*this, kJumpBounce)) setStatusDirect(startJump(kJumpBounce, 0));
  startPlayerRumble(this, 21, mParams.mMotor.mMotorWall.get());
  if (TLiveActor* owner = groundOwner()) owner->receiveMessage(this, 0);
}

void TRuvio::releaseAtThrowFrame() {
  const Z3DFramePlayer* frame = getAnimFrameCtrl();
  if (frame == nullptr || !frame->passed(4.0f)) return;
  startVoice(0x788F);
  releaseHeldActor();
}

// ---- Small operations ----

void TRuvio::addForwardSpeed(float v) { mForwardSpeed = std::fmin(mForwardSpeed + v, 99.0f); }

void TRuvio::setVerticalFromForward(float a, float b) { mVelocity.y = a * mForwardSpeed + b; }

// The ground's value is in hundredths: 4500 gives a speed of 45.
float TRuvio::getGroundValueSpeed() const {
  return mGroundPoly != nullptr ? mGroundPoly->getValue() * 0.01f : 0.0f;
}

float TRuvio::getAirAccelControl() const {
  return mStatus == 0x892 ? mParams.mWire.mWireJumpAccelControl.get() : mParams.mJump.mJumpAccelControl.get();
}

float TRuvio::getAirSlideControl() const {
  // The wire jump is tested before the mount, so its own value wins even while riding with an
  // active flutter.
  if (mStatus == 0x892) return mParams.mWire.mWireJumpSlideControl.get();
  if (isRidingTarbo() && mTarbo != nullptr && mTarbo->mFlutterState == TTarbo::kFlutterActive) return mParams.mTarbo.mHoldOutSldCtrl.get();
  return mParams.mJump.mJumpSlideControl.get();
}

// kInSprayHeld comes from readController, so this answers for the input of the last read, not for
// the pad directly.
bool TRuvio::isSprayHeld() const {
  return (mFlags & kFlagBackpack) != 0 && mWaterGun.currentNozzleParams().mRocketType.get() != 1 &&
         mWaterGun.mNozzle != 5 && (mInputFlags & kInSprayHeld) != 0;
}

bool TRuvio::isFacingWall() const {
  if (mWallPoly == nullptr) return false;
  const std::int16_t heading = getWallHeading();
  // True when the player faces within about 20 degrees of straight against the wall's heading. A
  // difference of 0x8000 becomes 0xF1C7 and passes; a difference of 0, facing along the heading,
  // becomes 0x71C7 and fails.
  return static_cast<std::uint16_t>(heading - mFacing + 0x71C7) > 0xE38E;
}

// Forced slip is the one case that picks the all-slip set for the missed jump.
bool TRuvio::isForcedSlipGround() const {
  return mParams.missJumpBlock(slipGround()) == ruvio::TPlayerParams::kSlipAll;
}

bool TRuvio::isFacingDownhill(bool useMovement) const {
  std::int16_t facing = mFacing;
  // With a negative speed the player moves backward, so the movement direction is half a turn from
  // the facing.
  if (useMovement && mForwardSpeed < 0.0f) facing = static_cast<std::int16_t>(facing + 0x8000);
  // The offset folds both sides into one unsigned test: differences from -0x3FFF to 0x3FFF pass
  // and an exact quarter turn fails, matching the split in slipStatusBySlope.
  return static_cast<std::uint16_t>(mSlopeDirection - facing + 0x3FFF) < 0x7FFF;
}

bool TRuvio::isStatusOutside140And14B() const {
  // The low nine bits are compared with two ranges, 0x140 to 0x143 and 0x14B to 0x14F. Numbers
  // between them, such as 0x145, count as outside.
  const std::uint32_t n = mStatus & 0x1FF;
  return !(n >= 0x140 && n <= 0x143) && !(n >= 0x14B && n <= 0x14F);
}

void TRuvio::setHoldHitVolume() {
  mAttackRadius = mParams.mRuvio.mHoldRadius.get();
  calcBoundRadius();
  mAttackHeight = mParams.mRuvio.mAttackHeight.get();
  calcBoundRadius();
}

float TRuvio::getRoofHeight(const Vec& point, float y, const TCollisionTriangle** out) const {
  const TMap* map = TMap::current();
  const TCollisionTriangle* roof = nullptr;
  // The probe starts 80 above the given height. Without a map the height is the no-roof value and
  // the triangle handed back is null.
  const float h = map != nullptr ? map->checkRoof(point.x, y + 80.0f, point.z, &roof) : TMapCollisionGrid::kNoRoofHeight;
  if (out != nullptr) *out = roof;
  return h;
}

// The angle is relative to the facing, and the probe starts 100 above the player so that ground
// rising ahead is found too. Without a map the no-ground height comes back.
float TRuvio::getGroundHeightAhead(std::int16_t angle, float distance) const {
  const TMap* map = TMap::current();
  if (map == nullptr) return TMapCollisionGrid::kNoGroundHeight;
  const std::int16_t a = static_cast<std::int16_t>(mFacing + angle);
  const TCollisionTriangle* ground = nullptr;
  return map->checkGround(mPosition.x + ZMathSinS16(a) * distance, mPosition.y + 100.0f,
                          mPosition.z + ZMathCosS16(a) * distance, &ground);
}

// The actor's own take matrix is preferred; an actor without one gets a matrix built from its
// placement.
void TRuvio::actorRideMatrix(const TLiveActor& actor, Mtx out) {
  const float(*take)[4] = actor.getTakeMtx();
  if (take != nullptr) MTXCopyMatrix(take, out);
  else makeActorSRTMtx(actor, out);
}

void TRuvio::getRiddenActorMatrix(Mtx out) const {
  if (mRiddenActor != nullptr) actorRideMatrix(*mRiddenActor, out);
  else MTXMakeIdentity(out);
}

// Needs a non-null mGroundPoly. The no-ground triangle keeps that true in the air and after an
// owner has gone.
ruvio::TSlipGround TRuvio::slipGround() const {
  return {mGroundPoly->mKind, mGroundPoly->mNormal.y, mGoopKind, (mFlags & kFlagOnGoop) != 0};
}
