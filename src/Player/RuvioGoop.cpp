// The goop under the player's feet: burning, slipping, blocking, shocking, sinking; the dirty
// footprints after walking through goop, and the dirt on the body.
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "Player/Ruvio.h"
#include "Strategic/ParticleMgr.h"

namespace {

// Finds which kind of goop covers the ground around the player and applies its effect. checkGoop
// stores the kind and calls the handler for burning, slipping, blocking or shocking, then updates
// the on-goop flag; the handlers therefore still see the flag of the previous check.
// checkGoopSinking and updateDirtiness work from the stored kind and flag. The footprint counter
// is refilled by slipping and sinking, runs down in checkGoop and is cleared by washing. Slipping
// and shocking share mFogCounter.
constexpr float kGoopSpacing = 32.0f;

// Whether the goop lies everywhere the kind asks for: five points at the ground height, a 3 x 3
// grid at the player's height, or the position alone at the ground height.
bool isCovered(const TPollution& goop, std::int32_t kind, const Vec& p, float groundY) {
  switch (kind) {
    // These kinds ignore the player's own height, so a jump over the patch still counts as
    // covered. One clean point is enough to fail, which keeps the rim of a patch harmless.
    case 0: case 1: case 3: case 7: {
      const float points[5][2] = {{0, 0}, {kGoopSpacing, 0}, {-kGoopSpacing, 0}, {0, kGoopSpacing}, {0, -kGoopSpacing}};
      for (const auto& d : points) {
        if (!goop.isPolluted(p.x + d[0], groundY, p.z + d[1])) return false;
      }
      return true;
    }
    // The player's own height is passed here, and the corners are sampled too, from 32 units below
    // to 32 above the position on both x and z.
    case 2: case 5: case 6:
      for (std::int32_t i = -1; i <= 1; ++i) {
        for (std::int32_t j = -1; j <= 1; ++j) {
          const float dx = kGoopSpacing * static_cast<float>(i), dz = kGoopSpacing * static_cast<float>(j);
          if (!goop.isPolluted(p.x + dx, p.y, p.z + dz)) return false;
        }
      }
      return true;
    case 4:
      return goop.isPolluted(p.x, groundY, p.z);
    default:
      return false;
  }
}

}  // namespace

void TRuvio::checkGoop() {
  // Leaving here keeps the last goop kind, flag and footprint counter as they were.
  if (!isRealGround(mGroundPoly) || isRidingTarbo() || mCopyKind == 1 || mCopyKind == 2) return;
  const TPollution* goop = TPollution::current();
  mGoopKind = goop != nullptr ? goop->getSurfaceCodeAt(mPosition.x, mPosition.y, mPosition.z)
                             : static_cast<std::int32_t>(kGoopNone);
  if (goop != nullptr && isCovered(*goop, mGoopKind, mPosition, mGroundHeight)) {
    switch (mGoopKind) {
      case 1: case 7: burnInGoop(); break;
      case 2: slipInGoop(); break;
      // Only x and z go back, so the goop blocks walking while the player can still rise or fall.
      case 3: mPosition.x = mPrevPosition.x, mPosition.z = mPrevPosition.z; break;
      case 4: shockInGoop(); break;
      default: break;
    }
    // Set only after the handler has run: slipInGoop and shockInGoop read a clear flag as the
    // first frame on goop and restart their counter then.
    mFlags |= kFlagOnGoop;
    if (!isOnGround()) return;
    const Vec normal{mGroundPoly->mNormal.x, mGroundPoly->mNormal.y, mGroundPoly->mNormal.z};
    emitEffectPairEvery20Frames(&mPosition, &normal, false);
  } else {
    mFlags &= ~kFlagOnGoop;
    if (!isOnGround()) return;
  }
  if (mFootprintCounter > 0) {
    --mFootprintCounter;
    // Prints show only during the first half of the countdown. With a maximum of 600 they appear
    // while the counter is above 300 and stop at 300.
    if (mParams.mRuvio.mFootPrintTimerMax.get() / 2 < mFootprintCounter && isRealGround(mGroundPoly) && !isInWater())
      emitTarboFootSplash();
  }
}

void TRuvio::burnInGoop() {
  if (cannotBeInterrupted() || (mFlags & kFlagDead) != 0) return;
  // isCovered tested the goop at ground height, so this is what spares a player high above the
  // fire.
  if (mPosition.y - mGroundHeight > mParams.mGraffito.mFireHeight.get()) return;
  if (mStatus == 0x08000239 || mStatus == 0x208B7) mFacing = static_cast<std::int16_t>(mFacing + 0x8000);
  // Both speeds are saved before the damage call and put back after it. The vertical one is
  // reversed, so a fall at -20 becomes a rise at 20 before startJump runs.
  const float forward = mForwardSpeed, vertical = mVelocity.y;
  damageWithParams(mParams.mDamage[ruvio::TPlayerParams::kDmgGraffitoFire]);
  mVelocity.y = -vertical;
  mForwardSpeed = forward;
  mDamageFlash = mParams.mGraffito.mFireInvincibleTime.get();
  releaseHeldActor();
  if ((mStatus & kStatusBusy) == 0 && mStatus != kStatusDying && mStatus != 0x208B7 && !isLockedArea()) {
    mPrevStatus = mStatus;
    mStatus = startJump(0x208B7, 1);
    mStatusPhase = mStatusTimer = 0;
    mStatusArg = 1;
  }
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(6, &mPosition, 0, this);
  startSound(0x1813);
}

void TRuvio::slipInGoop() {
  const ruvio::TDirtyParams& d = mParams.mDirty;
  const auto slipValues = [&] {
    mSlipBrake = d.mBrakeStartValSlip.get();
    mDirtTimer = d.mDirtyTimeSlip.get();
  };
  const auto runValues = [&] {
    mSlipBrake = d.mBrakeStartValRun.get();
    mDirtTimer = d.mDirtyTimeRun.get();
  };
  // Writes the status fields itself instead of calling changeStatus, so callers must do their own
  // tests first. The old status has to be saved before it is overwritten.
  const auto direct = [&](std::uint32_t code) {
    mPrevStatus = mStatus;
    mStatus = code;
    mStatusPhase = mStatusTimer = 0;
    mStatusArg = 0;
  };
  const bool refused = (mStatus & kStatusBusy) != 0 || isLockedArea();
  // In the air only the two slide statuses refresh their brake and dirt timer. Footprints and
  // poison wait for the ground.
  if (!isOnGround()) {
    if (mStatus == 0x84045D || mStatus == 0x4045E) {
      mSlipBrake = d.mBrakeSlipNoPollute.get();
      mDirtTimer = d.mDirtyTimeSlip.get();
    }
    return;
  }
  // Refilled on each grounded frame, so the countdown really starts when the player leaves the
  // goop.
  mFootprintCounter = mParams.mRuvio.mFootPrintTimerMax.get();
  if (mStatus == 0x4045E || mStatus == 0x84045D) slipValues();
  if (mStatus == 0x4045C || mStatus == 0x40561) runValues();
  // A smaller normal y means a steeper slope. With a limit of 0.9, ground at 0.8 starts the slide
  // and flat ground at 1.0 does not.
  if (d.mSlopeAngle.get() >= mGroundPoly->mNormal.y) {
    slipValues();
    if (!refused && mStatus != kStatusDying && mStatus != 0x4045E) direct(0x4045E);
    startVoice(0x78D3);
  } else if (mStatus == 0x386) {
  } else if (mStatus == 0x4045E || mStatus == 0x800456 || mStatus == 0x80088A || mStatus == 0x84045D) {
    slipValues();
    if (!refused && mStatus != 0x84045D) {
      direct(0x84045D);
      if (mPrevStatus != 0x84045D) startVoice(0x78D3);
    }
  } else {
    runValues();
    if (mStatus == 0x560) {
      if (!isLockedArea()) direct(0x40561);
    } else if (!refused && mStatus != kStatusDying && mStatus != 0x4045C) {
      direct(0x4045C);
    }
  }
  // The poison: one hurt per full round of the red and yellow times, red time before it restarts.
  const std::int16_t round = static_cast<std::int16_t>(d.mFogTimeRed.get() + d.mFogTimeYellow.get());
  // The first frame on goop starts a full round. With red 60 and yellow 40 the counter starts at
  // 100, the hurt comes on the 40th frame as it reaches 60, and the next one follows 100 frames
  // later.
  const std::int16_t c = (mFlags & kFlagOnGoop) != 0 ? mFogCounter : round;
  mFogCounter = static_cast<std::int16_t>(c - 1);
  if (c == 1) mFogCounter = round;
  if (c - 1 == d.mFogTimeRed.get())
    damageFromFront(1, 3, 0, static_cast<std::uint8_t>(mParams.mMotor.mMotorReturn.get()));
}

void TRuvio::shockInGoop() {
  // Stepping onto the goop loads a grace time. With 30, thirty frames only count down and the
  // shock can come on the 31st; after that the counter stays at 0 while the player remains on the
  // goop.
  if ((mFlags & kFlagOnGoop) == 0) mFogCounter = mParams.mRuvio.mGraffitoNoDmgTime.get();
  if (mFogCounter != 0) {
    --mFogCounter;
    return;
  }
  // Feet still dirty from other goop hold the shock off until the footprint counter has run out.
  if (cannotBeInterrupted() || (mStatus & 0x180) != 0 || mFootprintCounter > 0) return;
  if (mStatus != kStatusShock && mStatus != kStatusDying && !isLockedArea()) {
    mPrevStatus = mStatus;
    mStatus = kStatusShock;
    mStatusPhase = mStatusTimer = 0;
    mStatusArg = 0;
  }
  startSound(0x1814);
  startSound(0x3806);
}

void TRuvio::checkGoopSinking() {
  if (cannotBeInterrupted() || !isRealGround(mGroundPoly)) return;
  const ruvio::TGraffitoParams& g = mParams.mGraffito;
  if (mPosition.y > mGroundHeight + 100.0f) mSinkAmount = 0.0f;
  const bool onGoop = (mFlags & kFlagOnGoop) != 0;
  if (mGoopKind == 5 && onGoop) {
    // The speed builds up like a fall: with a gravity of 1 it goes -1, -2, -3 and the depth -1,
    // -3, -6.
    mSinkSpeed -= mParams.mJump.mGravity.get();
    mSunkDepth += mSinkSpeed;
    mVelocity = {0.0f, 0.0f, 0.0f};
    mForwardSpeed = 0.0f;
    kill();
    if (mStatus != kStatusDying && (mStatus & kStatusBusy) == 0 && !isLockedArea()) {
      mPrevStatus = mStatus;
      mStatus = 0x10001123;
      mStatusPhase = mStatusTimer = 0;
      mStatusArg = 0;
    }
    return;
  }
  if (mGoopKind == 0 && onGoop) {
    mSinkAmount += 1.0f;
    mFootprintCounter = mParams.mRuvio.mFootPrintTimerMax.get();
    // With a sink time of 300 and a depth factor of 0.5 the player is held at 150 while health
    // remains. Once it is gone the amount climbs on, and passing 300 kills.
    const float deepest = static_cast<float>(g.mSinkTime.get()) * g.mSinkDmgDepth.get();
    if (mHealth > 0 && mSinkAmount > deepest) mSinkAmount = deepest;
    // The test for a positive time also prevents a division by zero. The hurt follows the
    // director's frame count, not the moment of stepping in.
    if (g.mSinkDmgTime.get() > 0 && directorFrame() % static_cast<std::uint32_t>(g.mSinkDmgTime.get()) == 0)
      damageFromFront(1, 3, 0, static_cast<std::uint8_t>(mParams.mMotor.mMotorReturn.get()));
    startSound(0x100B);
    if (mSinkAmount > static_cast<float>(g.mSinkTime.get())) {
      kill();
      changeStatus(0x10001123, 0, false);
      const Vec normal{mGroundPoly->mNormal.x, mGroundPoly->mNormal.y, mGroundPoly->mNormal.z};
      emitEffectPairEvery20Frames(&mPosition, &normal, true);
      startVoice(0x7865);
    }
    return;
  }
  // Any other kind, or clean ground, ends the sinking, so the next patch starts from zero.
  mSinkSpeed = mSunkDepth = mSinkAmount = 0.0f;
}

// Gains and losses can all apply in one frame and may overshoot, so the clamp has to come last.
// Each way of washing also ends the footprints.
void TRuvio::updateDirtiness() {
  const ruvio::TDirtyParams& d = mParams.mDirty;
  if ((mFlags & kFlagOnGoop) != 0) {
    if (mStatus == 0x4045C || mStatus == kStatusWalk) mDirtiness += d.mIncRunning.get();
    else if (mStatus == 0x4045E || mStatus == 0x800456 || mStatus == 0x84045D) mDirtiness += d.mIncCatching.get();
  }
  if (isInWater()) {
    if (mPosition.y > mWaterHeight - 200.0f) emitGoopDrip();
    mFootprintCounter = 0;
    mDirtiness -= d.mDecSwimming.get();
  }
  if (mStatus == 0x895 || mStatus == 0x896) {
    mDirtiness -= d.mDecRotJump.get();
    mFootprintCounter = 0;
  }
  if ((mFlags & kFlagSprayedGround) != 0) {
    mDirtiness -= d.mDecWaterHit.get();
    mFootprintCounter = 0;
  }
  clampDirtiness();
}

void TRuvio::clampDirtiness() {
  const float top = mParams.mDirty.mDirtyMax.get();
  if (mDirtiness < 0.0f) mDirtiness = 0.0f;
  else if (mDirtiness > top) mDirtiness = top;
}
