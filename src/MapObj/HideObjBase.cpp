/*
 * Carries one hidden item from its scene record to its launch. Loading reads the parameters and
 * leaves the object dead if they are missing; once the scene is loaded, the item code is turned
 * into an object. A trigger then calls a release method, which needs both mArmed and mItem. A
 * release that goes through clears mArmed, and message 5 from a coin sets it again, so one arming
 * gives one release.
 */
#include "MapObj/HideObjBase.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "MapObj/Fruit.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjUtil.h"
#include "Strategic/ParticleMgr.h"
#include "System/RuvDirector.h"
#include "Zparticle/ZPAResource.h"
#include "port/console/os/os.h"

namespace {

constexpr char kReleaseEffectFile[] = "/scene/mapObj/ms_watcoin_hit.zpa";
// "シャイン（%s）カメラ": the demo camera of a hidden shine, by the hiding object's name.
constexpr char kShineCameraFormat[] = "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69" "%s" "\x81\x6A\x83\x4A\x83\x81\x83\x89";
constexpr std::uint32_t kLastBlueCoinCode = 49;

}  // namespace

HideObjBase::~HideObjBase() { delete[] mShineCamera; }

void HideObjBase::loadExtra(ZSPInputStream& stream) {
  HideObjParams params;
  // The failure is only noted here; load() acts on it once the base has finished with the record.
  mHideParamsMissing = !readHideObjParams(stream, &params, &mHideParamsRefused);
  if (mHideParamsMissing) return;
  mItemCode = params.code;
  mLaunchSpeed = params.launchSpeed;
  mUpSpeed = params.upSpeed;
  mItemTime = params.frames;
}

void HideObjBase::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  // A record the base has already refused is not reported a second time.
  if (mHideParamsMissing && !mRecordRefused) {
    OSPrintReport("[mapobj] %s (%s): the scene record %s; the object stays dead\n", mMapObjName, mName,
                  mHideParamsRefused);
    mRecordRefused = true;
    makeObjDead();
  }
  // Once per stage: the bank goes with the stage.
  if (gParticleBank != nullptr && gParticleBank->mResources.find(kReleaseEffect) == nullptr)
    gParticleBank->registerResource(kReleaseEffectFile, kReleaseEffect);
}

void HideObjBase::placeAfterLoad() {
  MapObjBase::placeAfterLoad();
  registerOnManhole(*this);
}

void HideObjBase::afterLoad() {
  MapObjBase::afterLoad();
  if (mRecordRefused) return;
  mItem = makeItemByCode(mItemCode, mName);
  if (mItem == nullptr) return;
  // Codes 0 to 49 are the blue coins. A collected one keeps its item but is disarmed, so releaseAt
  // returns at once.
  if (mItemCode <= kLastBlueCoinCode && isBlueCoinTaken(mItemCode)) mArmed = false;
  if (mItem->mActorKind == kShineKind) {
    // The first call only measures; n leaves out the terminator, hence n + 1 below.
    const int n = std::snprintf(nullptr, 0, kShineCameraFormat, mName);
    delete[] mShineCamera;
    mShineCamera = new (std::nothrow) char[n + 1];
    if (mShineCamera != nullptr) std::snprintf(mShineCamera, n + 1, kShineCameraFormat, mName);
  }
}

bool HideObjBase::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message == kMsgArm && sender != nullptr && isCoinKind(*sender)) mArmed = true;
  return MapObjBase::receiveMessage(sender, message);
}

void HideObjBase::releaseWithOffset(float dy) { releaseAt({mPosition.x, mPosition.y + dy, mPosition.z}); }

MapObjBase* HideObjBase::itemToRelease() const {
  if (mItem == nullptr) return nullptr;
  // A plain coin in mItem only stands for its kind: each release asks the item manager for another
  // one to launch.
  if (mItem->mActorKind != kCoinKind) return mItem;
  return gpItemManager != nullptr ? gpItemManager->appearItemOfKind(kCoinKind) : nullptr;
}

void HideObjBase::adoptReleased(MapObjBase& item) {
  // A fruit stays where it lands, for its own life.
  if (auto* fruit = dynamic_cast<ResetFruit*>(&item)) fruit->release();
  if (!isCoinKind(item)) return;
  // The coin tells its owner when its life runs out (message 5), which arms the object again.
  if (auto* coin = dynamic_cast<Item*>(&item)) coin->mOwner = this;
}

void HideObjBase::releaseAt(const Vec& point) {
  if (!mArmed || mItem == nullptr) return;
  if (mItem->mActorKind == kShineKind) {
    // A shine appears at the object's own position, so `point` and the launch speeds play no part.
    mItem->mLiveFlag |= LIVE_NO_GROUND_CHECK;
    mItem->mPosition = mPosition;
    if (gpItemManager != nullptr && mShineCamera != nullptr)
      gpItemManager->makeShineAppearWithDemo(mItem->mName, mShineCamera, mPosition.x, mPosition.y, mPosition.z);
    emitReleaseEffect();
    mArmed = false;
    return;
  }
  MapObjBase* item = itemToRelease();
  // Returning before mArmed is cleared lets a later trigger try again.
  if (item == nullptr) return;
  launchItemAt(*this, *item, point, mLaunchSpeed, mUpSpeed);
  adoptReleased(*item);
  emitReleaseEffect();
  mArmed = false;
}

void HideObjBase::emitReleaseEffect() {
  if (gParticleManager != nullptr) gParticleManager->emit(kReleaseEffect, &mPosition, 0, this);
}
