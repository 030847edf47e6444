#include "MapObj/Coin.h"

#include <new>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/objects/Mirror.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/screenfx/Mirror.h"
#include "Strategic/shadow/Markers.h"
#include "System/Application.h"
#include "System/AreaHelpers.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "StandIn/StandIns.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zparticle/ZPAResource.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"

namespace {

constexpr std::uint32_t kYellowCollectSound = 18449;
constexpr std::uint32_t kRedCollectSound = 18502;
constexpr std::uint32_t kCoinAppearSound = 18451;
constexpr std::uint32_t kBlueAppearSound = 18499;
constexpr const char* kSparklePath = "/scene/mapObj/ms_watcoin_kira.zpa";
// The mirror copy draws only on the player's side of the mirror.
constexpr std::uint16_t kMirrorCopyFlags = 24;
// In this area only coins over water are mirrored.
constexpr std::uint8_t kWaterMirrorArea = 2;
// シャイン（１００枚コイン用）, and its camera.
constexpr char kCoinShineName[] =
    "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x82\x50\x82\x4F\x82\x4F\x96\x87\x83\x52\x83\x43\x83\x93\x97\x70\x81\x6A";
constexpr char kCoinShineCamera[] =
    "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x82\x50\x82\x4F\x82\x4F\x96\x87\x83\x52\x83\x43\x83\x93\x97\x70\x81\x6A"
    "\x83\x4A\x83\x81\x83\x89";
constexpr char kMirrorCopyName[] = "\x83\x52\x83\x43\x83\x93\x69\x6E\x8B\xBE";  // コインin鏡

}  // namespace

Coin::Coin(const char* name) : Item(name) {}

void Coin::initMapObj() {
  Item::initMapObj();
  // Once per stage: the bank is the stage's.
  ZPAResourceBank* bank = gParticleBank;
  if (bank != nullptr && bank->mResources.find(kSparkleEffect) == nullptr)
    bank->registerResource(kSparklePath, kSparkleEffect);
}

void Coin::afterLoad() {
  Item::afterLoad();
  if (mMirrorCopy != nullptr || mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  if (!isPointInMirrorCube(mPosition)) return;
  if (currentArea() == kWaterMirrorArea) {
    const TMap* map = TMap::current();
    const TCollisionTriangle* ground = nullptr;
    if (map == nullptr) return;
    map->checkGroundAt({mPosition.x, mPosition.y, mPosition.z}, &ground);
    if (ground == nullptr || !TCollisionTriangle::isWaterKind(ground->mKind)) return;
  }
  mMirrorCopy = new (std::nothrow) TMirrorModel(kMirrorCopyName);
  if (mMirrorCopy != nullptr) mMirrorCopy->init(mAnmModel->mModel, kMirrorCopyFlags);
}

void Coin::showMirrorCopy(bool shown) {
  if (mMirrorCopy == nullptr) return;
  if (shown) {
    mMirrorCopy->mFlags &= static_cast<std::uint16_t>(~TMirrorModel::kNeverShown);
  } else {
    mMirrorCopy->mFlags |= TMirrorModel::kNeverShown;
  }
}

void Coin::makeObjAppeared() {
  MapObjBase::makeObjAppeared();
  showMirrorCopy(true);
}

void Coin::makeObjDead() {
  // The general object's: a holder still linked is let go first.
  MapObjGeneral::makeObjDead();
  showMirrorCopy(false);
}

std::uint32_t Coin::appearSound() const {
  if (mActorKind == kBlueKind) return isBlueCoinTaken(mObjIndex) ? 0 : kBlueAppearSound;
  return kCoinAppearSound;
}

void Coin::appear() {
  // A taken blue coin never shows again, nor sparkles where it stood.
  if (mActorKind == kBlueKind && isBlueCoinTaken(mObjIndex)) return;
  startSoundNoPosGated(appearSound());
  appearSilently();
}

void Coin::appearSilently() {
  MapObjGeneral::appear();
  mHitFlags |= kHitOff;
  mTimer = mAppearDelay;
  mMapObjFlags &= ~kFlagLimitedLife;
  if (gParticleManager != nullptr && mAnmModel != nullptr && mAnmModel->mModel != nullptr &&
      mAnmModel->mModel->mJointMatrices != nullptr)
    gParticleManager->emitAndBindToMtxPos(kSparkleEffect, mAnmModel->mModel->mJointMatrices[0], 0, this);
  if (mActorKind == kYellowKind) mMapObjFlags &= ~kFlagNeverExpires;
}

void Coin::performResting() {
  if (isWorldHeldForTalk()) return;
  if (mTimer > 0) {
    --mTimer;
  } else if ((mHitFlags & kHitOff) != 0) {
    mHitFlags &= ~kHitOff;
    if ((mMapObjFlags & kFlagNeverExpires) == 0) {
      mMapObjFlags |= kFlagLimitedLife;
      mTimer = mLifeTime;
    }
  } else if ((mMapObjFlags & kFlagNeverExpires) == 0) {
    // A run-time coin whose life ran out.
    if (mOwner != nullptr) mOwner->receiveMessage(this, kMsgExpired);
    makeObjDead();
    return;
  }
  // A touched actor may change the list (a collection kills): the count is read each time.
  for (std::uint16_t i = 0; i < mHitCount; ++i) touchActor(mHitList[i]);
}

void Coin::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  std::uint32_t passes = passFlags;
  if ((passes & kZSGPassControl) != 0 && (mLiveFlag & LIVE_NO_GROUND_CHECK) != 0) {
    // Resting: no ground probing and no physics, only the timers and the touches.
    performResting();
    passes &= ~kZSGPassControl;
    if (passes == 0 || (mLiveFlag & LIVE_DEAD) != 0) return;
  }
  if ((passes & kZSGPassViewCalc) != 0 && mAnmModel == nullptr && gQuestionManager != nullptr)
    gQuestionManager->request(mPosition, kQuestionSize);
  Item::perform(passes, context);
}

void Coin::collect(HitActor* collector) {
  // TODO: the multiplayer objective, object-sync and reaction reports of a taken coin belong
  // here; the PC layer has none of those hooks yet.
  TFlagStore* flags = TFlagStore::instance();
  if (flags != nullptr) flags->addCoins(getAreaGroup(currentArea()), 1);
  startMapObjSoundAt(kYellowCollectSound, mPosition);
  if (mOwner != nullptr) mOwner->receiveMessage(this, kMsgLost);
  // Only the addition that reaches 100 brings the shine; coins past it do not ask again.
  if (flags != nullptr && flags->getValue(TFlagStore::kAreaCoins) == kShineCoins && gpItemManager != nullptr)
    gpItemManager->makeShineAppearWithDemo(kCoinShineName, kCoinShineCamera, mPosition.x, mPosition.y, mPosition.z);
  Item::collect(collector);
}

// ---- Flower coin -----------------------------------------------------------------------------

void FlowerCoin::load(ZSPInputStream& stream) {
  Item::load(stream);
  if (mRecordRefused) return;
  if (!readRecordS32(stream, &mFlowerValue)) {
    OSPrintReport("[mapobj] %s (%s): the scene record ends before the flower value; the coin stays dead\n",
                  mMapObjName, mName);
    mFlowerValue = 0;
    mRecordRefused = true;
    makeObjDead();
  }
}

// ---- Red coin --------------------------------------------------------------------------------

void CoinRed::collect(HitActor* collector) {
  // TODO: the multiplayer reports of a taken coin, as for the yellow coin.
  if (TFlagStore* flags = TFlagStore::instance()) flags->addValue(kRedCoinFlag, 1);
  startMapObjSoundAt(kRedCollectSound, mPosition);
  if (mOwner != nullptr) mOwner->receiveMessage(this, kMsgLost);
  Item::collect(collector);
}

// ---- Blue coin -------------------------------------------------------------------------------

bool CoinBlue::isTaken() const { return isBlueCoinTaken(mObjIndex); }

void CoinBlue::loadExtra(ZSPInputStream& stream) {
  // A cut record leaves the stream's error bit set: the base's load refuses the coin by name.
  std::int32_t number = 0;
  if (!readRecordS32(stream, &number)) return;
  mObjIndex = static_cast<std::uint32_t>(number == -1 ? 0 : number);
}

void CoinBlue::load(ZSPInputStream& stream) {
  Item::load(stream);
  if (!mRecordRefused && isTaken()) makeObjDead();
}

void CoinBlue::makeObjAppeared() {
  if (isTaken()) return;
  Coin::makeObjAppeared();
}

void CoinBlue::collect(HitActor* collector) {
  // TODO: the multiplayer objective report of a taken coin, as for the yellow coin.
  if (mObjIndex >= kNumbers) {
    // The save has flags for 50 coins only: a larger number would mark another coin as taken.
    OSPrintReport("[mapobj] blue coin %u (%s) is numbered past the save's %u blue coins; collected without a flag\n",
                  static_cast<unsigned>(mObjIndex), mName, static_cast<unsigned>(kNumbers));
  } else if (TRuvDirector* director = TRuvDirector::current()) {
    mInfo.mNumber = static_cast<std::int32_t>(mObjIndex);
    mInfo.mPosition = mPosition;
    director->collectBlueCoin(&mInfo);
  }
  if (mOwner != nullptr) mOwner->receiveMessage(this, kMsgLost);
  Item::collect(collector);
}

TNameRef* makeCoin(const char* defaultName) { return new (std::nothrow) Coin(defaultName); }
TNameRef* makeFlowerCoin(const char* defaultName) { return new (std::nothrow) FlowerCoin(defaultName); }
TNameRef* makeCoinRed(const char* defaultName) { return new (std::nothrow) CoinRed(defaultName); }
TNameRef* makeCoinBlue(const char* defaultName) { return new (std::nothrow) CoinBlue(defaultName); }
