// The player's health, air and dirt: the damage reaction with its knock-back, health loss and
// death, healing, and the damage the player takes without an attacker.
#include <cmath>
#include <cstdlib>

#include "Camera/CameraQuake.h"
#include "Player/Ruvio.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "Zmath/ZMath.h"

namespace {

// These fixed values are for damageFromFront, whose callers choose the damage but not the speed or
// the flash time.
constexpr float kFrontMinSpeed = 16.0f;
constexpr std::int16_t kFrontInvincibleTime = 60;
constexpr float kHitEffectDistance = 50.0f;
constexpr float kTinySquared = 3.8146973e-6f;  // 2^-18
constexpr std::uint32_t kWireKind = 0x40000098;

// Set at all, with any value; read once.
bool godMode() {
  // The static is set on the first call, so a later change to the environment has no effect.
  static const bool on = std::getenv("KVR_PORT_GODMODE") != nullptr;
  return on;
}

}  // namespace

void startPlayerRumble(const TRuvio* player, std::int32_t type, std::int32_t frames) {
  if (player == nullptr || !player->isCurrentPlayer() || gApplication.mRumble == nullptr) return;
  gApplication.mRumble->startLoop(type, frames, nullptr);
}

std::int16_t TRuvio::angleToActor(const HitActor& actor) const {
  return atan2S16(actor.mPosition.z - mPosition.z, actor.mPosition.x - mPosition.x);
}

// Rows: on the ground in front, airborne in front, on the ground behind, airborne behind.
std::uint32_t TRuvio::knockBackStatus(bool airborne, bool behind, std::uint8_t downType) {
  // The row is 2 for behind plus 1 for airborne: a hit from behind in the air uses row 3, and with
  // down type 2 gives 0x208B2. A down type above 2 has no column and gives 0.
  static constexpr std::uint32_t kTable[4][3] = {
      {0x20464, 0x20462, 0x20460},
      {0x208B0, 0x208B0, 0x208B3},
      {0x20465, 0x20463, 0x20461},
      {0x208B1, 0x208B1, 0x208B2},
  };
  if (downType > 2) return 0;
  return kTable[(behind ? 2 : 0) + (airborne ? 1 : 0)][downType];
}

void TRuvio::receiveDamage(HitActor* attacker, std::uint8_t damage, std::uint8_t downType, std::uint8_t waterEmit,
                           float minSpeed, std::uint8_t motor, float dirty, std::int16_t invincibleTime) {
  // The first damage starts the flash, and this test then drops further hits. Dead players are
  // refused as well.
  if (cannotBeInterrupted() || (mFlags & kFlagDead) != 0 || mHealth <= 0) return;
  // A hit while riding costs the ride instead of health: nothing below runs.
  if (isRidingTarbo()) {
    getOffTarbo(true);
    startSound(31000);
    return;
  }
  // Down type 3 keeps facing, speed and status; health, flash and dirt further down still apply.
  if (downType == 3) {
    if (mStatus == kStatusWalk || mStatus == 0x4045C) {
      // The upper body flinches on the second blend channel.
      standin::playerCall("playUpperBodyDgrun", 74);
      mSprayState = 4;
    }
  } else {
    const std::int16_t oldFacing = mFacing;
    mFacing = attacker != nullptr ? angleToActor(*attacker) : mFacing;
    if (mForwardSpeed < minSpeed) setForwardSpeed(minSpeed);
    // Behind means the attacker is more than a quarter turn from the old facing. Straight ahead
    // gives 0x4000, exactly a quarter turn gives 0x8000 or 0, all not behind; directly behind
    // gives 0xC000, which is.
    const bool behind = static_cast<std::uint16_t>(mFacing - oldFacing + 0x4000) > 0x8000;
    // Either way the player moves away from the attacker: hit from behind, they face away and keep
    // a forward speed; hit from the front, they face the attacker and the speed turns negative.
    if (behind) mFacing = static_cast<std::int16_t>(mFacing + 0x8000);
    else mForwardSpeed = -mForwardSpeed;
    if ((mStatus & kStatusInWater) == 0 && mStatus != kStatusDive && mStatus != 0x800447) {
      const bool wire = mHolder != nullptr && mHolder->mActorKind == kWireKind;
      const std::uint32_t code = wire ? 0x208BA : knockBackStatus((mStatus & kStatusAirborne) != 0, behind, downType);
      // The carried actor is let go before the knock-back status begins.
      releaseHeldActor();
      changeStatus(code, 0, false);
    }
  }
  mDamageFlash = invincibleTime;
  loseHealth(damage);
  if ((mFlags & kFlagBackpack) != 0) {
    for (std::uint32_t i = 0; i < waterEmit && mWaterGun.hasWater(); ++i)
      standin::playerCall("emitDamageDrop", i, &mPosition);
  }
  if (motor > 0) startPlayerRumble(this, 21, motor);
  if (downType != 3) {
    if (gpQuakeSet != nullptr) gpQuakeSet->start(2, 1.0f);
    mHitEffectPoint = mPosition;
    if (attacker != nullptr) {
      const Vec d = vec3Sub(attacker->mPosition, mPosition);
      const float squared = vec3Dot(d, d);
      if (squared >= kTinySquared) {
        const float scale = kHitEffectDistance / std::sqrt(squared);
        mHitEffectPoint = {mPosition.x + d.x * scale, mPosition.y + d.y * scale, mPosition.z + d.z * scale};
      }
    }
    if (gParticleManager != nullptr) {
      for (const std::int32_t id : {11, 12, 10}) gParticleManager->emit(id, &mHitEffectPoint, 0, this);
    }
  }
  if (mHealth > 0) startVoice(damage >= 2 ? 30768 : downType == 0 ? 30779 : 30771);
  mDirtiness += dirty;
  clampDirtiness();
}

// Under water or with the helmet on, a hit costs air and health is left alone until the air falls
// below 1, which kills.
void TRuvio::loseHealth(std::int32_t n) {
  if (isUnderBreathDepth() || (mFlags & kFlagHelmet) != 0) {
    mAir -= static_cast<float>(n);
    for (std::int32_t i = 0; i < 10; ++i) emitAirBubble(i);
    if (mAir < 1.0f) {
      kill();
      changeStatus(kStatusDrowned, 0, true);
    }
    return;
  }
  // Reached after the air branch, so this setting spares health but not air.
  if (godMode()) return;
  mHealth -= n;
  if (mHealth <= 0) {
    mHealth = 0;
    kill();
  }
}

void TRuvio::kill() {
  // A player already in one of the death statuses is left there, so the sound and status do not
  // start again.
  if (mStatus == kStatusBurntDown || mStatus == kStatusDrowned || mStatus == kStatusDrownedFloat ||
      mStatus == kStatusDownOnLand) {
    return;
  }
  mFlags |= kFlagDead;
  mHealth = 0;
  startSoundUnplaced(18444);
  stopAnmSounds();
  std::uint32_t code;
  if ((mStatus & kStatusInWater) != 0) code = mAir < 1.0f ? kStatusDrowned : kStatusDrownedFloat;
  else code = mStatus == kStatusShock ? kStatusBurntDown : kStatusDownOnLand;
  changeStatus(code, 0, true);
}

void TRuvio::addHealth(std::int32_t n) {
  bool clamped;
  if (isUnderBreathDepth() || (mFlags & kFlagHelmet) != 0) {
    mAir += static_cast<float>(n);
    clamped = mAir > mAirMax;
    if (clamped) mAir = mAirMax;
  } else {
    const std::int32_t top = mParams.mRuvio.mHPMax.get();
    mHealth += n;
    clamped = mHealth > top;
    if (clamped) mHealth = top;
  }
  // The sound is left out when the gain is cut off. With a top of 8, 7 plus 1 reaches 8 and plays
  // it; 7 plus 2 is clamped and stays silent.
  if (!clamped) startSoundUnplaced(18433);
}

// Places a stand-by source one unit ahead along the facing, so receiveDamage works out a frontal
// hit and throws the player backwards without a real attacker.
void TRuvio::damageFromFront(std::uint8_t damage, std::uint8_t downType, std::uint8_t waterEmit, std::uint8_t motor) {
  if (cannotBeInterrupted()) return;
  mEnvDamageSource.mPosition.x = mPosition.x + ZMathSinS16(mFacing);
  mEnvDamageSource.mPosition.z = mPosition.z + ZMathCosS16(mFacing);
  receiveDamage(&mEnvDamageSource, damage, downType, waterEmit, kFrontMinSpeed, motor, 0.0f, kFrontInvincibleTime);
}

void TRuvio::damageWithParams(const ruvio::TDamageParams& file) {
  if (cannotBeInterrupted()) return;
  mEnvDamageSource.mPosition.x = mPosition.x + ZMathSinS16(mFacing);
  mEnvDamageSource.mPosition.z = mPosition.z + ZMathCosS16(mFacing);
  receiveDamage(&mEnvDamageSource, file.mDamage.get(), file.mDownType.get(), file.mWaterEmit.get(),
                file.mMinSpeed.get(), file.mMotor.get(), file.mDirty.get(), file.mInvincibleTime.get());
}

void TRuvio::removeNozzleItem() {
  // Without the backpack there is no nozzle to take back.
  if ((mFlags & kFlagBackpack) == 0) return;
  mWaterGun.changeNozzle(0, true);
  mNozzleItemTimer = -1;
  mNozzleItem = nullptr;
}
