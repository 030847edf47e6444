#include "Enemy/EffectObj.h"

#include <new>

#include "Enemy/Conductor.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/NameRefGen.h"
#include "System/RuvDirector.h"

EffectObjManager* gpEffectObjManager = nullptr;

namespace {

constexpr std::uint32_t kPlayerKind = 0x80000001;

}  // namespace

// ---- Fountains ------------------------------------------------------------------------------------

TEffectFountain::~TEffectFountain() {
  if (gConductor != nullptr) gConductor->forget(this);
}

void TEffectFountain::afterLoad() {
  registerParticleOnDemand(mParticleFile, static_cast<std::uint32_t>(mParticle));
  if (gConductor != nullptr) gConductor->registerOtherObj(this);
}

void TEffectFountain::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & 0x2) == 0) return;
  makeRotTransMtx(mMatrix, mPosition.x, mPosition.y, mPosition.z, degToAngle16(mRotation.x),
                  degToAngle16(mRotation.y), degToAngle16(mRotation.z));
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToMtxPos(mParticle, mMatrix, 1, this);
  startMapObjSoundAt(kSound, mPosition);
}

// ---- Fires ----------------------------------------------------------------------------------------

EffectObjBase::~EffectObjBase() {
  if (gpEffectObjManager != nullptr) gpEffectObjManager->forget(this);
}

void EffectObjBase::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  setupHit();
  if (gpEffectObjManager != nullptr) {
    gpEffectObjManager->add(this);
    ++gpEffectObjManager->mAllFires;
  }
}

void EffectObjBase::setupHit() {
  HitActor::setupHit(kKind, 5, 0x80000000u, 30.0f, 150.0f, 30.0f, 150.0f);
  reset();
}

void EffectObjBase::reset() {
  mState = kLit;
  mTotal = mStrength = kStrength;
  mHitFlags &= ~kHitNoCheck;
  mFramesBurning = 0;
}

bool EffectObjBase::receiveMessage(HitActor*, std::uint32_t message) {
  if (message != kMsgWater) return false;
  douse();
  return true;
}

void EffectObjBase::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & 0x1) == 0) return;
  if (mState == kLit) {
    mFramesBurning = 0;
    mState = kBurning;
  }
  burn();
}

void EffectObjBase::burn() {
  if (mState == kBurning) {
    ++mFramesBurning;
    const float f = mStrength / mTotal;
    const Vec s = {mScale.x * f, mScale.y * f, mScale.z * f};
    emitWithScale(this, kFlameParticle, 3, mPosition, s);
    emitWithScale(this, kFlameParticleB, 1, mPosition, s);
    emitWithScale(this, kFlameParticleC, 1, mPosition, s);
    startMapObjSoundAt(kBurnSound, mPosition);
  }
  if (mState == kOut) mState = kIdle;
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    if (mHitList[i]->mActorKind == kPlayerKind) sendPlayerMessage(this, kMsgBurn);
  }
}

void EffectObjBase::douse() {
  if (mState != kBurning) return;
  if (mStrength > 0.0f) {
    mStrength -= 1.0f;
    return;
  }
  startMapObjSoundAt(kOutSound, mPosition);
  mState = kOut;
  mHitFlags |= kHitNoCheck;
  emitBoundWithScale(this, kOutParticle, 0, &mPosition, mScale);
}

EffectObjManager::EffectObjManager(const char* name) : TViewObj(name) {
  if (gConductor != nullptr) gConductor->registerOtherObj(this);
  gpEffectObjManager = this;
  for (EffectObjBase*& fire : mOwnFires) fire = new (std::nothrow) EffectObjBase("<EffectObjBase>");
}

EffectObjManager::~EffectObjManager() {
  for (Node* n = mFirst; n != nullptr;) {
    Node* next = n->next;
    delete n;
    n = next;
  }
  mFirst = mLast = nullptr;
  if (gpEffectObjManager == this) gpEffectObjManager = nullptr;
  // Its own fires are no one else's; they ask the current manager to forget them as they go.
  for (EffectObjBase*& fire : mOwnFires) {
    delete fire;
    fire = nullptr;
  }
  if (gConductor != nullptr) gConductor->forget(this);
}

bool EffectObjManager::add(EffectObjBase* fire) {
  Node* node = new (std::nothrow) Node{nullptr, fire};
  if (node == nullptr) return false;
  (mLast != nullptr ? mLast->next : mFirst) = node;
  mLast = node;
  ++mListed;
  return true;
}

void EffectObjManager::forget(const EffectObjBase* fire) {
  for (Node* n = mFirst; n != nullptr; n = n->next) {
    if (n->fire == fire) n->fire = nullptr;
  }
  for (EffectObjBase*& own : mOwnFires) {
    if (own == fire) own = nullptr;
  }
}

void EffectObjManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & 0x9) == 0) return;
  for (Node* n = mFirst; n != nullptr; n = n->next) {
    if (n->fire != nullptr) n->fire->perform(passFlags, context);
  }
  for (EffectObjBase* fire : mOwnFires) {
    if (fire != nullptr) fire->perform(passFlags, context);
  }
}

TNameRef* makeEffectRedazFunsui(const char* defaultName) { return new (std::nothrow) EffectRedazFunsui(defaultName); }
TNameRef* makeEffectRozereFunsui(const char* defaultName) { return new (std::nothrow) EffectRozereFunsui(defaultName); }
