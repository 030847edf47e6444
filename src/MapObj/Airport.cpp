// The airport switch and the airport's sink event.
#include "MapObj/Airport.h"

#include <new>

#include "Camera/CameraQuake.h"
#include "Map/Pollution.h"
#include "Map/events/MapEventSupport.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "Sound/SoundEffect.h"
#include "System/NameRefGen.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os.h"
#include "port/region.h"

// The switch looks up its pool after loading, fills it when its breaking animation ends, and then
// rests. The sink runs one scripted event: checkTrigger waits for the gatekeeper's death and
// starts the camera and the goop change, update adds the stamp clearing and the quake to the
// sink's own step, and finish hands over the goop joint and the shine. Either look-up may come
// back null, and the later methods test for that.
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
  // mDone[0] keeps a finished event from starting again, and the null test has to come before the
  // gatekeeper's flag is read.
  if (mStepCount <= 0 || mDone[0] != 0 || mGatekeeper == nullptr) return false;
  if ((mGatekeeper->mLiveFlag & TLiveActor::LIVE_DEAD) == 0) return false;
  mCurrentStep = 0;
  mapevent::requestDemoCamera(kDemoCamera, &mGatekeeper->mPosition.x);
  mapevent::setGoopLayerFlag(0, 2, true);
  if (port::game_behaviour() != port::kBehaviourJapan) startSoundNoPosGated(kStartSound);
  return true;
}

bool AirportEventSink::update() {
  // mTimer counts the step's frames down from mDuration.
  if (mDuration == mTimer + kStampClearAt) {
    // With 720 frames in the step this is reached at mTimer 420, 300 frames in.
    if (TPollution* goop = TPollution::current()) goop->clearImageStamp(kStamp);
  }
  // The quake is renewed for the first 660 of the 720 frames and left alone for the last 60.
  if (mTimer > kQuakeAbove && gpQuakeSet != nullptr) gpQuakeSet->startOrKeep(kQuake, kQuakeStrength);
  return TMapEventSink::update();
}

void AirportEventSink::finish() {
  // Before the sink's finish forgets the current step.
  TPollution* goop = TPollution::current();
  // The step index picks a goop joint, so both ends are checked. Without a valid step or any
  // pollution the joint is skipped, but the shine still appears.
  if (goop != nullptr && mCurrentStep >= 0 && mCurrentStep < mStepCount) {
    if (TPollutionJoint* joint = stepGoopJoint(mCurrentStep))
      goop->addExtraModel(kExtraModelColour, static_cast<std::uint8_t>(mGoopJoints[mCurrentStep][0]), joint);
  }
  if (gpItemManager != nullptr) gpItemManager->makeShineAppearWithDemoOffset(kShineName, kShineCamera, 0.0f, 0.0f, 0.0f);
  if (goop != nullptr) goop->clearImageStamp(kStamp);
  TMapEventSink::finish();
}

TNameRef* makeAirportSwitch(const char* defaultName) { return new (std::nothrow) AirportSwitch(defaultName); }
TNameRef* makeAirportEventSink(const char* defaultName) { return new (std::nothrow) AirportEventSink(defaultName); }
