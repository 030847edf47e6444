// The airport switch and the airport's sink event.
#include "MapObj/Airport.h"

#include <new>

#include "Camera/CameraQuake.h"
#include "Map/events/MapEventSupport.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "Sound/SoundEffect.h"
#include "System/NameRefGen.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os.h"
#include "port/region.h"

void AirportSwitch::placeAfterLoad() {
  MapObjGeneral::placeAfterLoad();
  mPool = dynamic_cast<MapObjBase*>(TNameRefFactory::searchRoot(TNameRef::hashName(kPoolName), kPoolName));
  if (mPool == nullptr)
    OSPrintReport("[mapobj] %s: no pool \"%s\" in the scene; the switch fills nothing\n", mName != nullptr ? mName : "",
                  kPoolName);
}

void AirportSwitch::stepBreaking() {
  if (!isAnimEnd()) return;
  // Appearing refills the pool: done once, not every frame the ended animation stands, or the
  // pool could never drain while the switch waits.
  if (mPool != nullptr) mPool->appear();
  traceMapObj("mapobj9", "airport-pool-filled", *this);
  mState = kStateResting;
}

void AirportEventSink::afterLoad() {
  TMapEventSink::afterLoad();
  mGatekeeper = dynamic_cast<TLiveActor*>(mapevent::findObject(kGatekeeperName));
  if (mGatekeeper == nullptr)
    OSPrintReport("[map] %s: the scene has no gatekeeper \"%s\"; the event never starts\n", mName != nullptr ? mName : "",
                  kGatekeeperName);
  mDuration = kStepFrames;
  mDelay = kSecondFrames;
  mSettle = kMoveFrom;
  mRiseDistance = kDistance;
}

bool AirportEventSink::checkTrigger() {
  if (mStepCount <= 0 || mDone[0] != 0 || mGatekeeper == nullptr) return false;
  if ((mGatekeeper->mLiveFlag & TLiveActor::LIVE_DEAD) == 0) return false;
  mCurrentStep = 0;
  mapevent::requestDemoCamera(kDemoCamera, &mGatekeeper->mPosition.x);
  mapevent::setGoopLayerFlag(0, 2, true);
  if (port::game_behaviour() != port::kBehaviourJapan) startSoundNoPosGated(kStartSound);
  return true;
}

bool AirportEventSink::update() {
  // TODO: TPollution::clearImageStamp(0) when mDuration == mTimer + kStampClearBeforeEnd: the goop's
  // image stamps cannot be cleared yet.
  if (mTimer > kQuakeAbove && gpQuakeSet != nullptr) gpQuakeSet->startOrKeep(kQuake, kQuakeStrength);
  return TMapEventSink::update();
}

void AirportEventSink::finish() {
  // TODO: TPollution::addExtraModel for the step's goop model and clearImageStamp(0): neither has
  // landed in the goop.
  if (gpItemManager != nullptr) gpItemManager->makeShineAppearWithDemoOffset(kShineName, kShineCamera, 0.0f, 0.0f, 0.0f);
  TMapEventSink::finish();
}

TNameRef* makeAirportSwitch(const char* defaultName) { return new (std::nothrow) AirportSwitch(defaultName); }
TNameRef* makeAirportEventSink(const char* defaultName) { return new (std::nothrow) AirportEventSink(defaultName); }
