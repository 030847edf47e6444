#include "Strategic/script/SpcMapObjNatives.h"

#include <cstdint>

#include "MapObj/EggTarbo.h"
#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjGeneral.h"
#include "MapObj/MapObjManager.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Sound/SoundEffect.h"
#include "StandIn/StandInRegistry.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "Strategic/script/SpcStageNatives.h"
#include "Zcore/ZCOHeap.h"
#include "Zscene/ZSGActor.h"

namespace {

constexpr std::uint32_t kMushroomAppearSound = 18516;

// The map object behind an argument. An object whose class has not landed yet is a stand-in with
// nothing to appear or die: it is named in a report and left as it is.
MapObjBase* mapObjOf(TNameRef* object, const char* builtin) {
  if (auto* mapObj = dynamic_cast<MapObjBase*>(object)) return mapObj;
  if (const auto* mark = dynamic_cast<const TStandInMark*>(object))
    ZCOReportf("\"%s\": %s is a stand-in, left unchanged\n", builtin, mark->standInClass());
  return nullptr;
}

void nativeAppearMushroom1up(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  if (MapObjBase* mushroom = mapObjOf(SpcTakeObject(interp, interp->pop()), "appearMushroom1up")) {
    mushroom->appear();
    startSoundNoPosGated(kMushroomAppearSound);
  }
  interp->pushInt(0);
}

void nativeAppearShineFromNPCWithoutDemo(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const TSpcValue sourceValue = interp->pop();
  const TSpcValue shineName = interp->pop();
  const auto* source = dynamic_cast<const TSceneActor*>(SpcTakeObject(interp, sourceValue));
  MapObjBase* shine = mapObjOf(SpcFindObject(interp, shineName.asString()), "appearShineFromNPCWithoutDemo");
  if (shine != nullptr) {
    if (source != nullptr) shine->mPosition = source->mPosition;
    shine->makeObjAppeared();
  }
  interp->pushInt(0);
}

void appearBox(TNameRef* box, void*) {
  if (MapObjBase* b = mapObjOf(box, "refreshWoodBox")) b->appear();
}

void killBox(TNameRef* box, void*) {
  if (MapObjBase* b = mapObjOf(box, "killWoodBox")) b->makeObjDead();
}

void nativeRefreshWoodBox(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const std::int32_t last = interp->pop().asInt();
  const std::int32_t first = interp->pop().asInt();
  SpcForEachWoodBox(interp, first, last, appearBox, nullptr);
  interp->pushInt(0);
}

void nativeKillWoodBox(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const std::int32_t last = interp->pop().asInt();
  const std::int32_t first = interp->pop().asInt();
  SpcForEachWoodBox(interp, first, last, killBox, nullptr);
  interp->pushInt(0);
}

void nativeEggTarboStartFruit(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  TNameRef* object = SpcTakeObject(interp, interp->pop());
  if (auto* egg = dynamic_cast<EggTarbo*>(mapObjOf(object, "eggTarboStartFruit"));
      egg != nullptr && (egg->mLiveFlag & TLiveActor::LIVE_DEAD) == 0)
    egg->startFruit();
  interp->pushInt(0);
}

void nativePutNozzle(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  if (auto* item = dynamic_cast<MapObjGeneral*>(mapObjOf(SpcTakeObject(interp, interp->pop()), "putNozzle")))
    item->putDown();
  interp->pushInt(0);
}

// The map objects of the current manager of the sample's kind within the radius of the centre.
void nativeIsNearSameActors(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(3, argCount);
  const TSpcValue sampleValue = interp->pop();
  const float radius = interp->pop().asFloat();
  const auto* centre = dynamic_cast<const TLiveActor*>(SpcTakeObject(interp, interp->pop()));
  const auto* sample = dynamic_cast<const HitActor*>(SpcTakeObject(interp, sampleValue));
  std::int32_t n = 0;
  const MapObjManager* manager = MapObjManager::current();
  if (centre != nullptr && sample != nullptr && manager != nullptr) {
    for (std::uint32_t i = 0; i < manager->mCount; ++i) {
      const TLiveActor* actor = manager->mActors[i];
      if (actor->mActorKind == sample->mActorKind && SpcIsWithin(*centre, *actor, radius)) ++n;
    }
  }
  interp->pushInt(n);
}

void nativeSetTransScale(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(7, argCount);
  float v[6];
  for (int i = 5; i >= 0; --i) v[i] = interp->pop().asFloat();
  if (MapObjBase* obj = mapObjOf(SpcTakeObject(interp, interp->pop()), "setTransScale")) {
    obj->makeObjAppeared();
    obj->setPlacement({v[0], v[1], v[2]}, {0.0f, 0.0f, 0.0f}, {v[3], v[4], v[5]});
  }
  interp->pushInt(0);
}

// "ＥＸビン": the bottle of the cliff's bottle demo.
constexpr char kBottleName[] = "\x82\x64\x82\x77\x83\x72\x83\x93";
constexpr std::uint32_t kStatusBottleDemo = 0x1310;

TLiveActor* bottle(TSpcInterpreter* interp) {
  return dynamic_cast<TLiveActor*>(SpcFindObject(interp, kBottleName));
}

void nativeStartMareBottleDemo(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  if (TLiveActor* b = bottle(interp)) {
    if (b->mAnmModel != nullptr) b->mAnmModel->setBck("exbottle_bottle_in");
    if (TRuvio* player = getPlayerActor()) {
      player->mPosition = b->mPosition;
      player->changeStatus(kStatusBottleDemo, 0, true);
    }
  }
  interp->pushInt(0);
}

void nativeIsFinishMareBottleDemo(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  const TLiveActor* b = bottle(interp);
  const bool done = b != nullptr && b->mAnmModel != nullptr && b->mAnmModel->willAnmEnd(kAnmBck, nullptr);
  interp->pushInt(done ? 1 : 0);
}

}  // namespace

void bindMapObjNatives(TSpcScript& script) {
  script.bindNative("isNearSameActors", nativeIsNearSameActors);
  script.bindNative("setTransScale", nativeSetTransScale);
  script.bindNative("startMareBottleDemo", nativeStartMareBottleDemo);
  script.bindNative("isFinishMareBottleDemo", nativeIsFinishMareBottleDemo);
  script.bindNative("appearMushroom1up", nativeAppearMushroom1up);
  script.bindNative("appearShineFromNPCWithoutDemo", nativeAppearShineFromNPCWithoutDemo);
  script.bindNative("refreshWoodBox", nativeRefreshWoodBox);
  script.bindNative("killWoodBox", nativeKillWoodBox);
  script.bindNative("eggTarboStartFruit", nativeEggTarboStartFruit);
  script.bindNative("putNozzle", nativePutNozzle);
}
