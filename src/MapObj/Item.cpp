/*
 * Runs an item from appearance through collection or expiry. One timer, mTimer, serves two phases
 * in turn: while kHitOff is set it is the untouchable delay, and once stepTouchability clears that
 * bit it becomes the remaining life, marked by kFlagLimitedLife. The resting step reads that mark
 * to tell expiry from the end of the delay. Touches and break messages both end in collect, which
 * kills the item and may bring it back.
 */
#include "MapObj/Item.h"

#include <new>

#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/ActorKinds.h"
#include "Strategic/AnmModel.h"
#include "Z3D/Z3DModelInstance.h"

namespace {

// Run-time red and blue coins say that they go.
constexpr std::uint32_t kExpireSound = 18508;
// The rocket and back nozzle items pose themselves while held.
constexpr std::uint32_t kRocketNozzleKind = 0x20000022;
constexpr std::uint32_t kBackNozzleKind = 0x2000002A;
constexpr float kGrowInScale = 2.0f;
constexpr float kGrowInStep = 0.02f;

}  // namespace

Item::Item(const char* name) : MapObjGeneral(name) {}

// Only items read from a stream get the flag here, so one set up without load has a limited life
// by default.
void Item::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  mMapObjFlags |= kFlagNeverExpires;
}

void Item::stepTouchability() {
  // Once the item is touchable this returns at once; otherwise the life timer would be refilled on
  // each control pass.
  if ((mHitFlags & kHitOff) == 0 || mTimer > 0) return;
  mHitFlags &= ~kHitOff;
  if ((mMapObjFlags & kFlagNeverExpires) != 0) return;
  mMapObjFlags |= kFlagLimitedLife;
  mTimer = mLifeTime;
}

void Item::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  if ((passFlags & kZSGPassControl) != 0) stepTouchability();
  MapObjGeneral::perform(passFlags, context);
}

bool Item::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message == kMsgWaterHit) return false;
  if (message == kMsgBreak) {
    // A dead or breaking item refuses the message, so it cannot be collected twice. The touch
    // delay is not checked here, unlike in touchPlayer.
    if (!isCollectable()) return false;
    collect(sender);
    return true;
  }
  return MapObjGeneral::receiveMessage(sender, message);
}

void Item::setModelBaseMtx() {
  if ((mMapObjFlags & kFlagSharedMtx) != 0) return;
  MapObjGeneral::setModelBaseMtx();
}

void Item::appear() {
  MapObjGeneral::appear();
  mHitFlags |= kHitOff;
  mTimer = mAppearDelay;
  // A mark left from an earlier life would make stepResting take the end of the delay for expiry.
  mMapObjFlags &= ~kFlagLimitedLife;
}

void Item::initMapObj() {
  MapObjGeneral::initMapObj();
  mLifeTime = kLifeTime;
  mAppearDelay = kAppearDelay;
}

void Item::applySharedRotation() {
  const bool held = mState == kStateHeld;
  if ((mMapObjFlags & kFlagNoSpin) == 0 && !held && gpItemManager != nullptr && mAnmModel != nullptr &&
      mAnmModel->mModel != nullptr) {
    Z3DModelInstance* model = mAnmModel->mModel;
    // With the calculation skipped (frozen animation) the first joint is what is drawn.
    float(*target)[4] = model->mBaseMatrix;
    if ((mMapObjFlags & kFlagAnimFrozen) != 0 && model->mJointMatrices != nullptr) target = model->mJointMatrices[0];
    const float(*r)[4] = gpItemManager->sharedRotation();
    const float t[3] = {mPosition.x, mPosition.y, mPosition.z};
    // Only the 3×3 part is shared; the last column is the item's own position, and mScale is not
    // applied.
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) target[row][col] = r[row][col];
      target[row][3] = t[row];
    }
  }
  if (held && (mMapObjFlags & kFlagAnimFrozen) != 0) {
    if (mActorKind == kRocketNozzleKind || mActorKind == kBackNozzleKind) {
      setModelBaseMtx();
    } else {
      // The qualified call bypasses Item's override, so the matrix is set even with
      // kFlagSharedMtx.
      MapObjGeneral::setModelBaseMtx();
    }
  }
}

void Item::calcExtra() { applySharedRotation(); }

void Item::touchPlayer(HitActor* actor) {
  if (actor == nullptr) return;
  if ((actor->mActorKind == kPlayerKind || actor->mActorKind == kTongueKind) && isTouchable()) collect(actor);
}

void Item::stepAppearing() {
  if ((mMapObjFlags & kFlagGrowIn) == 0) {
    MapObjGeneral::stepAppearing();
    return;
  }
  // Only x is tested: from a scale of 1.0, growth takes about 50 steps of 0.02.
  if (mScale.x < kGrowInScale) {
    mScale.x += kGrowInStep;
    mScale.y += kGrowInStep;
    mScale.z += kGrowInStep;
    return;
  }
  makeObjAppeared();
  mHitFlags |= kHitOff;
  mMapObjFlags &= ~kFlagLimitedLife;
}

void Item::stepResting() {
  if ((mMapObjFlags & kFlagLimitedLife) != 0 && mTimer <= 0) {
    if (mOwner != nullptr) mOwner->receiveMessage(this, kMsgExpired);
    if (mActorKind == kActorKindRedCoin || mActorKind == kActorKindBlueCoin) {
      RSound* sound = RSound::instance();
      if (sound != nullptr && sound->passesGate(kExpireSound)) startSoundAtPos(kExpireSound, &mPosition, 4, nullptr, 0, 4);
    }
  }
  MapObjGeneral::stepResting();
}

void Item::setLifeTime(std::int32_t frames) {
  mLifeTime = frames;
  mTimer = mAppearDelay;
  mHitFlags |= kHitOff;
  // Clearing kFlagNeverExpires lets even a placed item expire.
  mMapObjFlags &= ~(static_cast<std::uint32_t>(kFlagNeverExpires) | kFlagLimitedLife);
}

void Item::collect(HitActor* collector) {
  // The collector is told before kill, while the item still has its live state.
  if (collector != nullptr) collector->receiveMessage(this, kMsgTouch);
  kill();
  if ((mMapObjFlags & kFlagRespawn) != 0) {
    resetToInitial();
    // Appearing again restarts the touch delay, so the collector cannot take the item again at
    // once by touch.
    appear();
  }
}

TNameRef* makeItem(const char* defaultName) { return new (std::nothrow) Item(defaultName); }
