/*
 * Answers touches and water with a spin, and water also with the launch of the hidden item. Both
 * handlers go through spin(), which picks the direction from the actor's bearing; hitByWater()
 * goes on to the launch even when the spin is locked.
 */
#include "MapObj/Billboard.h"

#include <cmath>
#include <new>

#include "MapObj/MapObjUtil.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DAnimation.h"

void Billboard::spin(const HitActor& actor) {
  const bool spinning = mAnimIndex == kAnimSpinLeft || mAnimIndex == kAnimSpinRight;
  const Z3DFramePlayer* frames = mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(0) : nullptr;
  if (spinning && frames != nullptr && frames->mFrame < kSpinLockFrames) return;
  const float toActor =
      angle16ToDeg(atan2S16(actor.mPosition.z - mPosition.z, actor.mPosition.x - mPosition.x));
  // The remainder is brought into 0 to 360 so one comparison splits the sides: bearing -90 with
  // yaw 0 becomes 270 and spins right, 90 spins left.
  float side = std::fmod(toActor + mRotation.y, 360.0f);
  if (side < 0.0f) side += 360.0f;
  const std::uint16_t anim = side > 180.0f ? kAnimSpinRight : kAnimSpinLeft;
  startAnim(anim);
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(kSpinSound)) startSoundAtPos(kSpinSound, &mPosition, 4, &mSpinSound, 0, 4);
}

void Billboard::touchActor(HitActor* actor) {
  if (actor != nullptr) spin(*actor);
}

bool Billboard::hitByWater(HitActor* sender) {
  if (sender != nullptr) spin(*sender);
  if (!mArmed) return true;
  // Without an item to release mArmed stays set, so a later hit tries again.
  MapObjBase* item = itemToRelease();
  if (item == nullptr) return true;
  const Vec from = {mPosition.x, mPosition.y + mYOffset, mPosition.z};
  const Vec side = {mRotation.x, mRotation.y - 90.0f, mRotation.z};
  launchSelfFrom(*item, from, side, mLaunchSpeed, mUpSpeed);
  adoptReleased(*item);
  emitReleaseEffect();
  mArmed = false;
  return true;
}

TNameRef* makeBillboard(const char* defaultName) { return new (std::nothrow) Billboard(defaultName); }
