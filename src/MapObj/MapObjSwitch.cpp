/*
 * Implements two switches that are pressed by message and the points that release items for one of
 * them. Each appearance point registers, as it loads, with the object switch constructed last, so
 * the load order decides which switch owns it. A press of the object switch makes its registered
 * points release their items and starts its timer. The red-coin switch instead steps through
 * pressed, waiting and done in executeState and sets its flag on the way.
 */
#include "MapObj/MapObjSwitch.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "MapObj/AnimsByName.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjUtil.h"
#include "Sound/RSound.h"
#include "Strategic/AnmModel.h"
#include "System/Application.h"
#include "System/AreaHelpers.h"
#include "System/FlagStore.h"
#include "System/NameRefGen.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DAnimation.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os.h"
#include "port/route.h"

MapObjSwitch* gpLastObjSwitch = nullptr;

// Named, not anonymous: a unity batch puts other map objects' file-local helpers beside these.
namespace switchobj {

constexpr char kSwitchEffectFile[] = "/scene/mapObj/ms_watcoin_hit.zpa";
constexpr char kSwitchAnim[] = "objswitch";
constexpr char kRedCoinSwitchAnim[] = "redcoinswitch";
// オブジェスイッチ用カメラ
constexpr char kSwitchCamera[] =
    "\x83\x49\x83\x75\x83\x57\x83\x46\x83\x58\x83\x43\x83\x62\x83\x60\x97\x70\x83\x4A\x83\x81\x83\x89";
// 赤コイン %d
constexpr char kRedCoinFormat[] = "\x90\xD4\x83\x52\x83\x43\x83\x93 %d";
// Added to twice the press animation's last frame to get the length of the pad lock.
constexpr std::int32_t kPadWaitExtra = 60;

}  // namespace switchobj

// ---- Object switch -------------------------------------------------------------------------------

MapObjSwitch::MapObjSwitch(const char* name) : MapObjBase(name) { gpLastObjSwitch = this; }

MapObjSwitch::~MapObjSwitch() {
  // Frees only the list; the points themselves are not owned by the switch.
  delete[] mPoints;
  if (gpLastObjSwitch == this) gpLastObjSwitch = nullptr;
}

void MapObjSwitch::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  delete[] mPoints;
  // The empty parentheses set the 100 slots to null. If the allocation fails the capacity becomes
  // 0, and registerPoint then refuses every point.
  mPoints = new (std::nothrow) HideObjInfo*[kPointCapacity]();
  mCapacity = mPoints != nullptr ? kPointCapacity : 0;
  mCount = 0;
  registerParticleOnce(switchobj::kSwitchEffectFile, kHitEffect);
  if (mRecordRefused) return;
  // The true asks for the colours as well as the time; the red-coin switch passes false.
  if (!readSwitchFields(stream, true, &mTime)) refuseMapObjRecord(*this, "ends before the switch's time and colour");
}

bool MapObjSwitch::registerPoint(HideObjInfo* point) {
  // Null points are refused here, so the press can call through each registered entry without a
  // test.
  if (point == nullptr || mPoints == nullptr || mCount >= mCapacity) return false;
  mPoints[mCount++] = point;
  return true;
}

bool MapObjSwitch::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message != kMsgPress) return false;
  // TODO: port::mp::events::report_event(switch, sender, 1): the multiplayer layer's event reports
  // do not exist in the PC layer yet.
  (void)sender;
  // The animation, sound, collision and items do not need a director; only the camera request
  // does.
  startAnimsByName(mAnmModel, switchobj::kSwitchAnim);
  startMapObjSoundAt(kPressSound, mPosition);
  removeCollision();
  for (std::int32_t i = 0; i < mCount; ++i) mPoints[i]->appearItem(mTime);
  if (TRuvDirector* director = TRuvDirector::current())
    director->requestDemoCamera(switchobj::kSwitchCamera, nullptr, -1, 0.0f, true, nullptr, nullptr, nullptr, nullptr);
  // Starts the countdown that executeState reads for the alarm; the released coins got the same
  // time just above.
  mTimer = mTime;
  // Pressed once.
  mHitFlags |= kHitNoCheck;
  return true;
}

void MapObjSwitch::executeState() {
  MapObjBase::executeState();
  // Before a press, and once the time is over, no alarm is requested.
  if (mTimer <= 0) return;
  if (RSound* sound = RSound::instance()) sound->startTimerAlarm(mTimer);
}

// ---- Appearance point ----------------------------------------------------------------------------

HideObjInfo::HideObjInfo(const char* name) : TSceneActor(name) {}

void HideObjInfo::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  HideObjParams params;
  if (!readHideObjParams(stream, &params)) {
    // Never registered: the point releases nothing.
    OSPrintReport("[mapobj] %s: the appearance point's record ends before its item and speeds; the point "
                  "releases nothing\n",
                  mName != nullptr ? mName : "");
    return;
  }
  mItemKind = getKindOfItemCode(params.code);
  mSpeed = params.launchSpeed;
  mSpeedUp = params.upSpeed;
  // Comes last, so only a fully read point is ever registered. The point must load after its own
  // switch and before the next one is constructed; with no switch, or a full list, it stays
  // unregistered.
  if (gpLastObjSwitch != nullptr) gpLastObjSwitch->registerPoint(this);
}

void HideObjInfo::appearItem(std::int32_t time) {
  // Without an item manager, or when it has no item to give, the point does nothing.
  if (gpItemManager == nullptr) return;
  Item* item = gpItemManager->makeItemAppearAt(mPosition.x, mPosition.y, mPosition.z, mItemKind, true);
  if (item == nullptr) return;
  launchSelfFrom(*item, mPosition, mRotation, mSpeed, mSpeedUp);
  // The released coins vanish when the switch's time is over.
  if (item->mActorKind == kCoinKind) item->mLifeTime = time;
}

// ---- Red-coin switch -----------------------------------------------------------------------------

RedCoinSwitch::RedCoinSwitch(const char* name) : MapObjBase(name) {}

void RedCoinSwitch::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  if (mRecordRefused) return;
  if (!readSwitchFields(stream, false, &mTime)) {
    refuseMapObjRecord(*this, "ends before the switch's time");
    return;
  }
  // An extra stage's switch shows only once that stage's shine was taken.
  const std::uint8_t shine = getExAreaShineId(gApplication.mCurArea);
  const TFlagStore* flags = TFlagStore::instance();
  // 255 means that the area has no such shine, and the switch stays. Otherwise a missing flag
  // store counts as a shine not taken, and the switch is hidden.
  if (shine != 255 && !(flags != nullptr && flags->hasShine(shine))) makeObjDead();
}

// Looks the coins up by name after loading, when objects later in the scene than the switch exist
// too.
void RedCoinSwitch::afterLoad() {
  MapObjBase::afterLoad();
  char name[32];
  for (std::int32_t i = 0; i < kRedCoins; ++i) {
    std::snprintf(name, sizeof name, switchobj::kRedCoinFormat, static_cast<int>(i));
    auto* coin = dynamic_cast<MapObjBase*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
    // A stage may lack some of the coins; the others are still hidden.
    if (coin != nullptr) coin->makeObjDead();
  }
}

bool RedCoinSwitch::receiveMessage(HitActor* sender, std::uint32_t message) {
  // Pressed once: a later press would start the wait, the pad lock and the flag over.
  if (message != kMsgPress || mState == kStatePressed || mState == kStateWaiting || mState == kStateDone) return false;
  // TODO: port::mp::events::report_event(switch, sender, 2) and port::mp::objx::report_switch(switch):
  // the multiplayer layer's reports do not exist in the PC layer yet.
  (void)sender;
  startAnimsByName(mAnmModel, switchobj::kRedCoinSwitchAnim);
  const Z3DFramePlayer* frames = mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(0) : nullptr;
  // Without a model or a frame player the length counts as 0, and the pad is locked for the extra
  // 60 alone.
  const std::int32_t lastFrame = frames != nullptr ? frames->mEnd : 0;
  TRuvDirector* director = TRuvDirector::current();
  if (director != nullptr && director->mPads != nullptr && director->mPads[0] != nullptr)
    director->mPads[0]->mInputInvalidation = static_cast<std::uint32_t>(lastFrame * 2 + switchobj::kPadWaitExtra);
  startMapObjSoundAt(MapObjSwitch::kPressSound, mPosition);
  removeCollision();
  mHitFlags |= kHitNoCheck;
  // This state is what turns later presses away and what lets executeState go on.
  mState = kStatePressed;
  traceState("pressed");
  return true;
}

void RedCoinSwitch::executeState() {
  MapObjBase::executeState();
  if (mState == kStatePressed) {
    // A missing model counts as a finished animation; otherwise the switch would stay in the
    // pressed state for good.
    if (mAnmModel == nullptr || mAnmModel->willAnmEnd(0, nullptr)) {
      mTimer = kWaitPasses;
      mState = kStateWaiting;
      // Set once, on the change to waiting, and not at the press itself.
      if (TFlagStore* flags = TFlagStore::instance()) flags->setBit(1, kPressedFlag);
      traceState("waiting");
    }
  } else if (mState == kStateWaiting && mTimer <= 0) {
    // The wait is first tested on the call after the one that set the timer, because the two
    // states are branches of one if.
    mState = kStateDone;
    traceState("done");
  }
}

void RedCoinSwitch::traceState(const char* state) const {
  // A null name is traced with length 0, so strlen never sees it.
  port::trace_object("mapobj-switch", state, reinterpret_cast<const std::uint8_t*>(mName),
                     mName != nullptr ? std::strlen(mName) : 0, {mPosition.x, mPosition.y, mPosition.z});
}

TNameRef* makeMapObjSwitch(const char* defaultName) { return new (std::nothrow) MapObjSwitch(defaultName); }
TNameRef* makeRedCoinSwitch(const char* defaultName) { return new (std::nothrow) RedCoinSwitch(defaultName); }
TNameRef* makeHideObjInfo(const char* defaultName) { return new (std::nothrow) HideObjInfo(defaultName); }
