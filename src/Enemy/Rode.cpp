#include "Enemy/Rode.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/WaterGun.h"
#include "Strategic/MathHelpers.h"
#include "System/PlayerPad.h"
#include "port/region.h"

namespace {

constexpr char kRodeParamsPath[] = "/enemy/rode.prm";
constexpr std::uint32_t kRodeMsgGrip = 5;
constexpr std::uint32_t kRodeFlyJoinFrames = 5;

Rode* rodeOf(TSpineBase* spine) { return static_cast<Rode*>(spine->getOwner()); }

const TNerveBase* rodeNerve(const Rode& r) { return r.getSpine()->getCurrentNerve(); }

// The player's nozzle forward axis stands in as his facing (yaw) until the muzzle matrix is read.
Vec rodePlayerForward() {
  if (gPlayer == nullptr) return {0.0f, 0.0f, 1.0f};
  const float yaw = static_cast<float>(gPlayer->mFacing) * (3.14159265f / 32768.0f);
  return {std::sin(yaw), 0.0f, std::cos(yaw)};
}

}  // namespace

RodeParams::RodeParams(const char* path) : TMarchEnemyParams(path, false) {
  load();
  refreshRanges();
}

// ---- the Rode -----------------------------------------------------------------------------------

Rode::Rode(const char* name) : TMarchEnemy(name) { mTraceFamily = "enemy6"; }
Rode::~Rode() = default;

void Rode::load(ZSPInputStream& stream) {
  TMinorEnemy::load(stream);
  if (mRecordRefused) return;
  mHome = mPosition;
  mPlacedInScene = 1;
  reset();
}

void Rode::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = 0x11;
  RodeManager* own = getRodeManager();
  mParams = own != nullptr ? own->getRodeParams() : nullptr;
}

RodeManager* Rode::getRodeManager() const { return dynamic_cast<RodeManager*>(mManager); }

bool Rode::tokenFree() const {
  const RodeManager* m = getRodeManager();
  return m != nullptr && m->mToken != 0;
}

bool Rode::takeToken() {
  RodeManager* m = getRodeManager();
  if (m == nullptr || m->mToken == 0) return false;
  m->mToken = 0;
  return true;
}

void Rode::giveTokenBack() {
  RodeManager* m = getRodeManager();
  if (m != nullptr && mHoldsNozzle != 0) m->mToken = 1;
  mHoldsNozzle = 0;
}

void Rode::kill() {
  giveTokenBack();
  TMinorEnemy::kill();
}

float Rode::getGravity() const {
  const TNerveBase* n = mSpine->getCurrentNerve();
  if (mParams == nullptr) return mGravity;
  if (n == TMarchEnemyNerveGraphWander::get() || n == TMarchEnemyNerveGoToRail::get() ||
      n == TMarchEnemyNerveChaseRuvio::get())
    return mParams->mSLMoveGravity.get();
  if (n == RodeNerveApproach::get()) return mParams->mSLAttackGravity.get();
  if (n == RodeNerveFly::get()) return mParams->mSLFlyGravity.get();
  if (n == RodeNerveThrown::get()) return mParams->mSLThrownGravity.get();
  return mGravity;
}

void Rode::reset() {
  TMarchEnemy::reset();
  mFamilyFlag2 = 0;
  mHoldsNozzle = 0;
  mWaterScale = 1.0f;
  mSpinAngle = 0.0f;
  mPumping = 0;
  mSwellFrame = 0.0f;
  mShadowRadius = mBodyScale * mBodyRadius * 15.0f;
  mCurBodyScale = 0.2f;
  scaleHitSize();
  if (mPlacedInScene != 0) {
    mPosition = mHome;
    mLiveFlag |= LIVE_NO_GROUND_CHECK;
    mLiveFlag &= ~0x800u;
    mSpine->initNerve(RodeNerveHang::get());
  }
  mCoinsToDrop = 0;
}

void Rode::setThrown() {
  mSpine->initNerve(RodeNerveThrown::get());
}

void Rode::onFindRuvio() {
  const bool riding = gPlayer != nullptr && gPlayer->isRidingTarbo();
  const bool otherNozzle = gPlayer != nullptr && gPlayer->mWaterGun.mNozzle != kNozzleSpray;
  if (!tokenFree() || otherNozzle || riding) {
    mSpine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
    return;
  }
  targetRuvio();
  mSpine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
  mSpine->pushNerveAfter(RodeNerveApproach::get());
}

void Rode::touchRuvio() {
  const TNerveBase* n = rodeNerve(*this);
  if (n == RodeNerveApproach::get() || n == RodeNerveHang::get()) {
    if (tokenFree()) mSpine->pushNerve(RodeNervePump::get());
  } else if (n == TMarchEnemyNerveGraphWander::get() || n == TMarchEnemyNerveGoToRail::get()) {
    attackRuvio();
  }
}

Rode::PumpResult Rode::pumpStep() {
  mPumping = 0;
  if (gPlayer == nullptr) return PumpResult::kHold;
  if (gPlayer->isRidingTarbo() || gPlayer->mWaterGun.mNozzle != kNozzleSpray) {
    kill();
    return PumpResult::kKilled;
  }
  sendPlayerMessage(this, kRodeMsgGrip);
  const TPlayerPad* pad = gPlayer->mPad;
  const float raw = pad != nullptr ? pad->mTriggers[1] : 0.0f;
  const std::int32_t level = static_cast<std::uint8_t>(static_cast<std::int32_t>(raw));
  const float scaleMax = mParams != nullptr ? mParams->mSLWaterScaleMax.get() : 2.0f;
  if (level > kPumpLevel) {
    mPumping = 1;
    startMapObjSoundAt(kSoundPump, mPosition);
    mWaterHitTimer = 0;
    mFamilyFlag2 = 1;
    mWaterScale = std::min(mWaterScale + static_cast<float>(level) * (mParams != nullptr ? mParams->mSLPumpRate.get() : 0.0001f),
                           scaleMax);
    mSwellFrame = mSwellEndFrame * mWaterScale / scaleMax;
  }
  const bool released = pad != nullptr && (pad->mActionsStarted & kReleaseAction) != 0;
  if (mWaterScale > 1.0f && mWaterScale < scaleMax - 0.1f)
    mWaterScale *= mParams != nullptr ? mParams->mSLScaleRate.get() : 0.99f;
  const float limit = mParams != nullptr ? mParams->mSLLevelLimit.get() : 1.2f;
  mShadowRadius = mBodyScale * mBodyRadius * (8.0f * mWaterScale + 8.0f);
  if (level < kPumpLevel && (released || mWaterScale > limit)) {
    startMapObjSoundAt(kSoundLaunch, mPosition);
    mHitFlags |= kHitNoCheck;
    trace("launch");
    return PumpResult::kLaunch;
  }
  return PumpResult::kHold;
}

// ---- nerves -------------------------------------------------------------------------------------

bool RodeNerveHang::execute(TSpineBase* spine) const {
  Rode* r = rodeOf(spine);
  if (spine->getStep() == 0) {
    r->traceNerve("hang");
    r->mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
    r->changeBck(Rode::kAnmWait);
    r->targetRuvio();
  }
  r->turnToTarget(r->mTurnSpeed);
  return false;
}

bool RodeNerveApproach::execute(TSpineBase* spine) const {
  Rode* r = rodeOf(spine);
  if (spine->getStep() == 0) {
    r->traceNerve("approach");
    r->targetRuvio();
  }
  if ((r->mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) {
    const float giveUp = r->mParams != nullptr ? r->mParams->mSLGiveUpHeight.get() : 650.0f;
    const Vec* p = currentPlayerPosition();
    const bool tooHigh = p != nullptr && std::fabs(p->y - r->mPosition.y) > giveUp;
    if (!r->tokenFree() || tooHigh || r->isChaseTargetFar()) return true;
    r->walkByKind(1, 1.0f);
  }
  return false;
}

bool RodeNervePump::execute(TSpineBase* spine) const {
  Rode* r = rodeOf(spine);
  if (spine->getStep() == 0) {
    if (!r->takeToken()) {
      spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
      return true;
    }
    r->traceNerve("pump");
    r->mLiveFlag &= ~TLiveActor::LIVE_NO_GROUND_CHECK;
    r->mHitFlags |= HitActor::kHitNoCheck;
    r->mSpinAngle = 90.0f;
    r->mHoldsNozzle = 1;
    r->mSwellFrame = 0.0f;
    startMapObjSoundAt(Rode::kSoundTake, r->mPosition);
  }
  const Rode::PumpResult result = r->pumpStep();
  if (result == Rode::PumpResult::kKilled) return true;
  if (result == Rode::PumpResult::kLaunch) {
    spine->pushNerveAfter(RodeNerveFly::get());
    return true;
  }
  return false;
}

bool RodeNerveFly::execute(TSpineBase* spine) const {
  Rode* r = rodeOf(spine);
  const RodeParams* p = r->mParams;
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    r->traceNerve("fly");
    const float scaleMax = p != nullptr ? p->mSLWaterScaleMax.get() : 2.0f;
    const float speed = r->mWaterScale / scaleMax * (p != nullptr ? p->mSLReleaseSpeed.get() : 10.0f);
    const Vec fwd = rodePlayerForward();
    r->mVelocity = {fwd.x * speed, fwd.y * speed, fwd.z * speed};
    r->mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    r->giveTokenBack();
  }
  if (step == static_cast<std::int32_t>(kRodeFlyJoinFrames)) r->mHitFlags &= ~HitActor::kHitNoCheck;
  r->mWaterScale *= 0.999f;
  if (step > (p != nullptr ? p->mSLFlyLimitTime.get() : 300) || (step > 0 && (r->mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0)) {
    spine->pushNerveAfter(RodeNerveBurst::get());
    return true;
  }
  return false;
}

bool RodeNerveBurst::execute(TSpineBase* spine) const {
  Rode* r = rodeOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    r->traceNerve("burst");
    r->mVelocity = {0.0f, 0.0f, 0.0f};
    r->giveTokenBack();
    r->mHitFlags |= HitActor::kHitNoCheck;
    r->mLiveFlag |= TLiveActor::LIVE_NO_SHADOW;
    // The burst sound belongs to the US and European behaviour only.
    if (port::game_behaviour() != 0) {
      startMapObjSoundAt(Rode::kSoundBurst, r->mPosition);
      ++r->mBurstSounds;
    }
  }
  if (r->mWaterScale > 1.0f) r->mWaterScale *= 0.9f;
  if (step < (r->mParams != nullptr ? r->mParams->mSLExplosionEmitTime.get() : 60)) return false;
  r->mLiveFlag |= TLiveActor::LIVE_DEAD | TLiveActor::LIVE_NO_SHADOW;
  r->mLiveFlag &= ~(TLiveActor::LIVE_HIDDEN | TGenericEnemy::regionalLiveFlag(0x20000));
  r->forgetHolder();
  if (r->mAnmSound != nullptr) r->stopAnmSound();
  spine->pushNerveAfter(TMinorEnemyNerveDie::get());
  return true;
}

bool RodeNerveThrown::execute(TSpineBase* spine) const {
  Rode* r = rodeOf(spine);
  if (spine->getStep() == 0) r->traceNerve("thrown");
  if (spine->getStep() < Rode::kThrownFrames || (r->mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0) return false;
  spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
  return true;
}

// ---- manager ------------------------------------------------------------------------------------

RodeManager::RodeManager(const char* name) : TMinorEnemyManager(name) {}

void RodeManager::load(ZSPInputStream& stream) {
  if (mParams == nullptr) mParams = new (std::nothrow) RodeParams(kRodeParamsPath);
  TMinorEnemyManager::load(stream);
}

void RodeManager::makeModelDataList() {
  static const ModelRow kModels[] = {{"rodeH.bmd", 0x10020000u, 0}, {"rodeL.bmd", 0x10020000u, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* RodeManager::createEnemy() { return new (std::nothrow) Rode(); }

RodeParams* RodeManager::getRodeParams() const { return static_cast<RodeParams*>(mParams); }

void RodeManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & 0x1u) != 0) {
    for (std::uint32_t i = 0; i < mCount; ++i) {
      auto* r = dynamic_cast<Rode*>(mActors[i]);
      if (r != nullptr && r->mPlacedInScene != 0 && (r->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) r->reset();
    }
  }
  TMinorEnemyManager::perform(passFlags, context);
}
