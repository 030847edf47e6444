/*
 * Drives three kinds of scene event through the load, afterLoad, checkTrigger and update calls of
 * the map-event base. The hotel reuses the sink's step machinery with its own trigger and timing,
 * the statue climbs by a fixed amount per frame, and the gate stretches a terrain joint upwards
 * under a countdown. Setup records the rest pose and hides or flattens the object, the trigger
 * frees it, and the last update sets the exact final pose. An event whose object or data is
 * missing goes to kFinished, which keeps perform from calling it again.
 */
#include "Map/events/GateEvents.h"

#include <cstdio>
#include <cstring>

#include "Map/JointModel.h"
#include "Map/Pollution.h"
#include "Map/events/MapEventData.h"
#include "Map/events/MapEventSupport.h"
#include "Player/RuvioAccess.h"
#include "Sound/Bgm.h"
#include "Sound/SoundEffect.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/RuvDirector.h"
#include "System/StageTables.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DShape.h"
#include "port/console/os/os.h"

namespace {

// "ホテル上げカメラ", "bztKing", "マニ屋上げデモカメラ", "灯台上げデモカメラ"
constexpr char kHotelCamera[] = "\x83\x7A\x83\x65\x83\x8B\x8F\xE3\x82\xB0\x83\x4A\x83\x81\x83\x89";
constexpr char kStatueName[] = "bztKing";
constexpr char kRedarCamera[] = "\x83\x7D\x83\x6A\x89\xAE\x8F\xE3\x82\xB0\x83\x66\x83\x82\x83\x4A\x83\x81\x83\x89";
constexpr char kRozuvCamera[] = "\x93\x94\x91\xE4\x8F\xE3\x82\xB0\x83\x66\x83\x82\x83\x4A\x83\x81\x83\x89";

constexpr std::uint32_t kFlagHotelRisen = 0x50008;
constexpr std::uint32_t kFlagStatue = 0x10384;
constexpr std::uint16_t kGoopFades = 2;

}  // namespace

// ---- The hotel ---------------------------------------------------------------------------------

void TMapEventZezozeSink::load(ZSPInputStream& stream) {
  // A refused load leaves kFinished behind, and the return then keeps the particles of an event
  // that will not run from being registered.
  TMapEventSink::load(stream);
  if (mState == kFinished) return;
  registerParticleOnDemand("/scene/map/map/ms_objup_hotel_a.zpa", 104);
  registerParticleOnDemand("/scene/map/map/ms_objup_hotel_b.zpa", 484);
}

std::uint32_t TMapEventZezozeSink::dataForm() const { return mapevent::TSinkData::kHeroPlace; }

// The sink's load calls this with scratch data that is gone when load ends, so the values are
// copied into members. Answering false would refuse the event.
bool TMapEventZezozeSink::takeData(const mapevent::TSinkData& data) {
  mHeroPosition = data.mHeroPosition;
  mHeroAngle = data.mHeroAngle;
  return true;
}

// No goop joint is registered here, because checkTrigger waits for request() and not for a goop
// count. The nonzero rise distance makes start() use 3500 instead of the height of the building's
// box.
void TMapEventZezozeSink::afterLoad() {
  mDelay = 240;
  mSettle = 240;
  mRiseDistance = 3500.0f;
  mDemoTarget = {0.0f, 3300.0f, -2570.0f};
  // Without the camera object mDuration keeps the value it had, and the check below covers that
  // value too.
  if (auto* camera = dynamic_cast<TCameraMapTool*>(mapevent::findObject(kHotelCamera))) mDuration = camera->mBlendFrames;
  // The rise lasts the camera's length less the delay and the settle; a camera too short for them
  // would divide by zero or sink the hotel instead.
  if (mDuration <= mDelay + mSettle) {
    OSPrintReport("[map] %s: the hotel camera's %d frames leave no time to rise; it rises in one frame\n", mName,
                  static_cast<int>(mDuration));
    // 240 + 240 + 1 = 481 makes the divisor in start() 1. No timer value lies strictly between 240
    // and 241, so raiseStep is not reached and completeStep puts the hotel at its rest height in
    // one go.
    mDuration = mDelay + mSettle + 1;
  }
}

// mStepCount is tested before mDone[0] because a refused event has no steps and may have no array.
// mRequested stays set after the rise; mDone[0] is what stops a second one.
bool TMapEventZezozeSink::checkTrigger() {
  // One building: steps beyond it in the data never run, and the hotel rises once.
  if (mRequested != 1 || mStepCount == 0 || mDone[0] != 0) return false;
  mapevent::setGoopLayerFlag(0, kGoopFades, true);
  // perform calls start() as soon as this answers true, and start() picks the building from
  // mCurrentStep.
  mCurrentStep = 0;
  mapevent::requestDemoCamera(kHotelCamera, &mDemoTarget.x);
  mapevent::setFlagValue(kFlagHotelRisen, 1);
  warpPlayer(mHeroPosition, mHeroAngle);
  return true;
}

// ---- The statue of the Rozere gate ------------------------------------------------------------

void TBrenzoEventRozereGate::afterLoad() {
  mStatue = dynamic_cast<TLiveActor*>(mapevent::findObject(kStatueName));
  if (mStatue == nullptr) {
    OSPrintReport("[map] %s: no statue \"%s\"; the event does not run\n", mName, kStatueName);
    // With kFinished set, neither checkTrigger nor update is reached through perform, so update
    // can use mStatue without a test.
    mState = kFinished;
    return;
  }
  // The rest height has to be read before the statue is lowered, since update() rises towards it.
  // At the default speed of 3 the 1800 units take about 600 frames.
  mRestY = mStatue->mPosition.y;
  mStatue->mLiveFlag |= TLiveActor::LIVE_DEAD;
  mStatue->mPosition.y -= 1800.0f;
}

bool TBrenzoEventRozereGate::checkTrigger() {
  if (mStatue == nullptr || !mapevent::flagBit(kFlagStatue)) return false;
  mStatue->mLiveFlag &= ~static_cast<std::uint32_t>(TLiveActor::LIVE_DEAD);
  return true;
}

bool TBrenzoEventRozereGate::update() {
  Vec& position = mStatue->mPosition;
  const float before = position.y;
  position.y += mRiseSpeed;
  mapevent::quake(1.0f);
  mapevent::rumble(0);
  if (TPollution* goop = TPollution::current()) goop->clean(position.x, position.y, position.z, 10000.0f);
  // A height that the step cannot change (not finite, or so large that 3 is lost in rounding)
  // might never reach mRestY. stepped() ends the rise in that case as well.
  if (position.y < mRestY && mapevent::stepped(before, position.y)) return false;
  position.y = mRestY;
  mState = kFinished;
  return true;
}

// ---- The Redar and Rozuv gates ----------------------------------------------------------------

bool TBrenzoEventRedarGate::isRedar() const {
  // One class serves both gates and the event's name tells them apart; any name but the Redar one
  // selects the other gate's data.
  return mName != nullptr && std::strcmp(mName, mapevent::kRedarGateEventName) == 0;
}

void TBrenzoEventRedarGate::load(ZSPInputStream& stream) {
  TMapEvent::load(stream);
  if (!mapevent::readHeroPlace(stream, &mHeroPosition, &mHeroAngle)) {
    OSPrintReport("[map] %s: the scene data ends before the hero's place; the event does not run\n", mName);
    mState = kFinished;
    return;
  }
  const bool redar = isRedar();
  const std::int32_t number = redar ? 1 : 2;
  mFlag = redar ? 0x50001 : 0x50002;
  mRumblePoint = redar ? Vec{-10500.0f, 300.0f, 2003.0f} : Vec{9915.0f, 300.0f, -7565.0f};
  char path[64];
  std::snprintf(path, sizeof path, "/scene/map/map/building%02d.col", static_cast<int>(number));
  mMovingBody.initFromFile(path, 0, this);
  mStaticBody.initFromFile(path, 0, this);
  // A clear flag means the gate is already open. Loading stops before the joint is looked up or
  // flattened, so mGate stays null and afterLoad only enters the static body.
  if (!mapevent::flagBit(mFlag)) {
    mAlreadyOpen = 1;
    return;
  }
  mGate = mapevent::terrainJoint(number);
  if (mGate == nullptr) {
    OSPrintReport("[map] %s: the terrain has no gate joint %d; the event does not run\n", mName, static_cast<int>(number));
    mState = kFinished;
    return;
  }
  Z3DTransformInfo& data = mapevent::jointData(mGate);
  data.mScale[1] = 0.008f;
  data.mTranslation[1] = 295.0f;
  mapevent::recalcTerrain();
  registerParticleOnDemand(redar ? "/scene/map/map/ms_objup_maniya_a.zpa" : "/scene/map/map/ms_objup_toudai_a.zpa",
                           redar ? 102 : 103);
  registerParticleOnDemand(redar ? "/scene/map/map/ms_objup_maniya_b.zpa" : "/scene/map/map/ms_objup_toudai_b.zpa",
                           redar ? 482 : 483);
}

void TBrenzoEventRedarGate::afterLoad() {
  // The growth lasts 720 - 120 - 120 = 480 steps, the first of which is taken by checkTrigger,
  // hence 1/480 per step.
  mScaleStep = 1.0f / 480.0f;
  mDuration = 720, mDelay = 120, mSettle = 120;
  if (mAlreadyOpen == 0) return;
  mStaticBody.enter();
  mState = kFinished;
  mapevent::disableGoopLayer(isRedar() ? 0 : 1);
}

bool TBrenzoEventRedarGate::checkTrigger() {
  if (mGate == nullptr || mapevent::flagBit(mFlag)) return false;
  for (std::int32_t i = 0; i < mGate->mShapeCount; ++i) {
    if (mGate->mShapes[i] != nullptr) mGate->mShapes[i]->mFlags |= 1u;
  }
  mapevent::jointData(mGate).mScale[1] = mScaleStep;
  mMovingBody.enter();
  // The body takes the gate's first height now: it is entered where it stands until the growth.
  Mtx first;
  MTXMakeScale(first, 1.0f, mScaleStep, 1.0f);
  mMovingBody.setMatrix(first);
  mTimer = mDuration;
  mapevent::requestDemoCamera(isRedar() ? kRedarCamera : kRozuvCamera, &mRumblePoint.x);
  mapevent::emitParticle(isRedar() ? 102 : 103, &mRumblePoint, 0, this);
  mapevent::emitParticle(isRedar() ? 482 : 483, &mRumblePoint, 2, this);
  mapevent::setGoopLayerFlag(isRedar() ? 0 : 1, kGoopFades, true);
  warpPlayer(mHeroPosition, mHeroAngle);
  startSoundNoPosGated(18509);
  return true;
}

bool TBrenzoEventRedarGate::update() {
  Z3DTransformInfo& data = mapevent::jointData(mGate);
  // The timer runs down from 720: 720 to 600 is the delay, 599 to 121 the growth, 120 to 0 the
  // settle. Those 479 growth frames and the trigger's first step add up to a scale of 480/480 = 1.
  if (mSettle < mTimer && mTimer < mDuration - mDelay) {
    const float s = data.mScale[1] + mScaleStep;
    Mtx scale;
    MTXMakeScale(scale, 1.0f, s, 1.0f);
    mMovingBody.setMatrix(scale);
    mapevent::quake(1.0f);
    mapevent::rumble(0);
    data.mScale[1] = s;
    // The offset shrinks as the gate grows: a scale of 0.25 gives 225 and a scale of 1 gives 0.
    // The finish therefore resets the scale alone.
    data.mTranslation[1] = (1.0f - s) * 300.0f;
    mapevent::recalcTerrain();
  } else if (mTimer > 0 && mTimer < mDuration) {
    // Held through the delay and the settle (the trigger placed it on its own frame; the last frame
    // enters the static body instead): the map empties its per-frame lists every frame.
    mMovingBody.enterWhereItStands();
  }
  if (mTimer > mSettle) {
    mapevent::rumble(19);
    mapevent::soundAt(0x3008, &mRumblePoint);
  }
  if (mTimer > 0) {
    --mTimer;
    return false;
  }
  // Sets the exact height, whatever rounding the repeated additions left, before the static body
  // takes over from the moving one.
  data.mScale[1] = 1.0f;
  mMovingBody.leave();
  mStaticBody.enter();
  mapevent::setDirectorStageFlag(TRuvDirector::kStageDemoEnd);
  RSBgm::setSlotVolume(0, 1.0f, 15, 0);
  mState = kFinished;
  return true;
}
