#include "Strategic/script/SpcMapObjNatives.h"

#include <cstdint>

#include "MapObj/MapObjBase.h"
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

}  // namespace

void bindMapObjNatives(TSpcScript& script) {
  script.bindNative("appearMushroom1up", nativeAppearMushroom1up);
  script.bindNative("appearShineFromNPCWithoutDemo", nativeAppearShineFromNPCWithoutDemo);
  script.bindNative("refreshWoodBox", nativeRefreshWoodBox);
  script.bindNative("killWoodBox", nativeKillWoodBox);
}
