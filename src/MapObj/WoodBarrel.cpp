/*
 * Drives a breakable object that is carried, thrown and respawned, with its various ends led into
 * kill: a message, contacts, landings, walls and the hold timer of the oil kind. kill lets the
 * base class break it, notes the splash and frees the holder; stepBreaking then waits for the
 * animation, restores the initial place, removes the object and starts the respawn wait if
 * flagged. placeAfterLoad settles that initial place on the ground.
 */
#include "MapObj/WoodBarrel.h"

#include <new>

#include "Enemy/EffectObj.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/ParticleMgr.h"

namespace {

constexpr std::int32_t kAppearEffect = 229;
constexpr std::uint32_t kAppearSound = 14461;
constexpr std::uint32_t kPressingStatus = 0x8008A9;
// Ground owned by an actor of this kind breaks a barrel put down on it.
constexpr std::uint32_t kBreaksPutDownKind = 0x4000007B;
// Above the ground by more than this, a barrel falls.
constexpr float kFallHeight = 50.0f;

}  // namespace

void WoodBarrel::placeAfterLoad() {
  MapObjBase::placeAfterLoad();
  // The ground beneath its own collision, which appearing entered at the scene's height; the body
  // then follows it down.
  removeCollision();
  probeGround();
  mPosition.y = mGroundHeight;
  // Stored after the drop to the ground, so a reset brings the barrel back to the ground and not
  // to the scene's height.
  mInitialPos = mPosition;
  if (!isDead()) updateCollisionMtx();
  registerOnManhole(*this);
  // On goop it hides from where it stands, not from where the scene put it.
  if ((mMapObjFlags & kFlagSinkInGoop) != 0 && isOnGoop(mPosition)) hideInGoop();
}

bool WoodBarrel::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message == kMsgKill) {
    kill();
    return true;
  }
  return MapObjGeneral::receiveMessage(sender, message);
}

void WoodBarrel::executeState() {
  MapObjGeneral::executeState();
  // takeObj sets the timer to kOilHoldPasses; other barrels can be held without limit.
  if (isOil() && mState == kStateHeld && mTimer <= 0) kill();
}

void WoodBarrel::kill() {
  MapObjGeneral::kill();
  mSplashPos = {mPosition.x, mPosition.y + 100.0f, mPosition.z};
  ++mSplashes;
  releaseHolder();
}

void WoodBarrel::appear() {
  makeObjAppeared();
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kAppearEffect, &mPosition, 0, this);
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(kAppearSound)) startSoundAtPos(kAppearSound, &mPosition, 4, nullptr, 0, 4);
}

void WoodBarrel::touchActor(HitActor* actor) {
  if (actor == nullptr) return;
  actor->receiveMessage(this, kMsgTouch);
  // Either bit is enough: kind 0x4000005C leaves 0x40000000 and breaks the barrel, while
  // 0x10000015 leaves 0 and goes on to the base class.
  if ((actor->mActorKind & 0x44000000u) != 0) {
    kill();
    return;
  }
  MapObjBase::touchActor(actor);
}

void WoodBarrel::touchPlayer(HitActor* actor) {
  MapObjGeneral::touchPlayer(actor);
  if (isPlayerStatus80088AOr800456()) kill();
}

void WoodBarrel::stepResting() {
  MapObjGeneral::stepResting();
  const MapObjHitInfo* hit = mObjData != nullptr ? mObjData->hit : nullptr;
  if (hit != nullptr && hit->count > 0) {
    // Rebuilt from the table in each pass, so the 90 does not add up: a table height of 100 gives
    // 190 during that player status and 100 again after it. The bound radius depends on the new
    // height and is recalculated next.
    mDamageHeight = hit->sizes[0].damageHeight + (getPlayerStatus() == kPressingStatus ? 90.0f : 0.0f);
    calcBoundRadius();
  }
  probeGround();
  if (mPosition.y - kFallHeight > mGroundHeight) mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
}

void WoodBarrel::stepBreaking() {
  if (!isAnimEnd()) return;
  resetToInitial();
  makeObjDead();
  if ((mMapObjFlags & kFlagRespawn) != 0) startRespawnWait(kRespawnWait);
}

void WoodBarrel::takeObj(HitActor* taker) {
  MapObjGeneral::takeObj(taker);
  // Set after the base call, so nothing the base does to the timer can replace the hold time.
  if (isOil()) mTimer = kOilHoldPasses;
}

void WoodBarrel::putDown() {
  MapObjGeneral::putDown();
  const auto* owner = static_cast<const HitActor*>(mGroundPoly->mOwner);
  if (owner != nullptr && owner->mActorKind == kBreaksPutDownKind) {
    kill();
    return;
  }
  mLiveFlag &= ~(LIVE_AIRBORNE | LIVE_NO_GROUND_CHECK);
  // Exactly one of the two flags is set again. With ground at 100, a barrel at 151 becomes
  // airborne and one at 150 rests.
  mLiveFlag |= mPosition.y - kFallHeight > mGroundHeight ? LIVE_AIRBORNE : LIVE_NO_GROUND_CHECK;
}

void WoodBarrel::landOn(Vec* point) {
  kill();
  if (mGroundPoly != nullptr && TCollisionTriangle::isWaterKind(mGroundPoly->mKind)) startWaterColumn(*this);
}

void WoodBarrel::hitWall(Vec* point, const TWallCheck& check) { kill(); }

TNameRef* makeWoodBarrel(const char* defaultName) { return new (std::nothrow) WoodBarrel(defaultName); }
