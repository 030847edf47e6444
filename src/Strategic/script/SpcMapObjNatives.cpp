/*
 * Lets scripts make map objects appear, die, move or start their own action, and answers two
 * queries about them. Each builtin fixes its argument count, pops the arguments last to first,
 * resolves them to scene objects, acts only when the cast to the needed class succeeds, and pushes
 * exactly one result. That push happens on failure too, since the calling script expects a value
 * on the stack. The binding function at the end ties the script-visible names to these otherwise
 * file-local functions.
 */
#include "Strategic/script/SpcMapObjNatives.h"

#include <cstdint>

#include "MapObj/EggTarbo.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjGeneral.h"
#include "MapObj/MapObjManager.h"
#include "MapObj/ModelGate.h"
#include "MapObj/Shine.h"
#include "MapObj/WaterMelon.h"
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
// The flight of a shine the scripts make appear without a demo camera.
constexpr std::int32_t kScriptFlightFrames = 1200;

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
    // Played only when an object was found, so a wrong name stays silent.
    startSoundNoPosGated(kMushroomAppearSound);
  }
  interp->pushInt(0);
}

// The gate by name or handle; anything else is reported and left alone.
void nativeStartOpenModelGate(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  TNameRef* object = SpcTakeObject(interp, interp->pop());
  if (auto* gate = dynamic_cast<TModelGate*>(object)) {
    gate->startOpen();
  } else {
    // Both the object and its name may be null here, and a null pointer must not reach %s.
    ZCOReportf("\"startOpenModelGate\": %s is no model gate, left unchanged\n",
               object != nullptr && object->mName != nullptr ? object->mName : "(none)");
  }
  interp->pushInt(0);
}

// The shine named by a builtin's argument; a stand-in or an object of another class is reported
// and left alone.
Shine* shineOf(TSpcInterpreter* interp, const TSpcValue& name, const char* builtin) {
  // The argument is read as a name only. An integer handle turns into the empty string here,
  // whereas SpcTakeObject would follow it.
  TNameRef* object = SpcFindObject(interp, name.asString());
  if (auto* shine = dynamic_cast<Shine*>(object)) return shine;
  if (const auto* mark = dynamic_cast<const TStandInMark*>(object)) {
    ZCOReportf("\"%s\": %s is a stand-in, left unchanged\n", builtin, mark->standInClass());
  } else if (object != nullptr) {
    // A name that finds nothing ends in null without a report from here.
    ZCOReportf("\"%s\": %s is no shine, left unchanged\n", builtin, name.asString());
  }
  return nullptr;
}

// A camera name as the director keeps it until its demo starts: in the kept texts, not in the
// script; null for the empty name (no demo).
const char* cameraNameOf(const TSpcValue& value) {
  const char* name = value.asString();
  // The copy matters because the pointer outlives this call; callers also use null as the sign to
  // take the path without a demo.
  return name[0] != '\0' ? SpcPortKeepString(name) : nullptr;
}

ItemManager* itemManager(const char* builtin) {
  // Reports a missing manager but still returns null, so callers have to test the result.
  if (gpItemManager == nullptr) ZCOReportf("\"%s\": the stage has no item manager\n", builtin);
  return gpItemManager;
}

// With a camera, the item manager's demo appearance at the source; without, the shine flies home
// to the source from the source itself.
void nativeAppearShineFromNPC(TSpcInterpreter* interp, std::uint32_t argCount) {
  // Called as (shine, source, camera). When the camera is left out, the 0 filled in reads as the
  // empty name, which selects the path without a demo.
  interp->fixArgCount(3, argCount);
  const TSpcValue camera = interp->pop();
  const TSpcValue sourceValue = interp->pop();
  const TSpcValue shineName = interp->pop();
  const auto* source = dynamic_cast<const TSceneActor*>(SpcTakeObject(interp, sourceValue));
  // Both objects are needed: without a source the shine does not appear at all. The shine is
  // looked up first, so a wrong shine is reported even when the source is missing as well.
  if (Shine* shine = shineOf(interp, shineName, "appearShineFromNPC"); shine != nullptr && source != nullptr) {
    if (const char* cameraName = cameraNameOf(camera)) {
      if (ItemManager* items = itemManager("appearShineFromNPC"))
        items->makeShineAppearWithDemo(shine->mName, cameraName, source->mPosition.x, source->mPosition.y,
                                       source->mPosition.z);
    } else {
      // The initial position is overwritten along with the current one, as it is the home the
      // shine flies to; setting only the current one would send it back to its old place.
      shine->mInitialPos = source->mPosition;
      shine->mPosition = source->mPosition;
      shine->startAppearing(kScriptFlightFrames, -1, -1, -1);
    }
  }
  interp->pushInt(0);
}

void nativeAppearShineFromNPCWithoutDemo(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const TSpcValue sourceValue = interp->pop();
  const TSpcValue shineName = interp->pop();
  const auto* source = dynamic_cast<const TSceneActor*>(SpcTakeObject(interp, sourceValue));
  // The row asks only what every map object has: any map object named here appears.
  MapObjBase* shine = mapObjOf(SpcFindObject(interp, shineName.asString()), "appearShineFromNPCWithoutDemo");
  if (shine != nullptr) {
    // Unlike in appearShineFromNPC, the source is optional: without it the object appears where it
    // already is.
    if (source != nullptr) shine->mPosition = source->mPosition;
    shine->makeObjAppeared();
  }
  interp->pushInt(0);
}

// The shine rises straight out of where the shadow hero stands and sinks back there.
void nativeAppearShineFromKageRuvio(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(3, argCount);
  // Called as (shine, source, frames). The source is searched by name only, so a handle does not
  // work for it, unlike in the two builtins above.
  const std::int32_t frames = interp->pop().asInt();
  const TSpcValue sourceName = interp->pop();
  const TSpcValue shineName = interp->pop();
  const auto* source = dynamic_cast<const TSceneActor*>(SpcFindObject(interp, sourceName.asString()));
  if (Shine* shine = shineOf(interp, shineName, "appearShineFromKageRuvio"); shine != nullptr && source != nullptr) {
    shine->mPosition = source->mPosition;
    shine->startRising(frames);
  }
  interp->pushInt(0);
}

// With a camera, the demo appearance where the shine is put; without, the flight home.
void nativeAppearShine(TSpcInterpreter* interp, std::uint32_t argCount) {
  // Called as (shine, camera). appearShine("a") is padded to ("a", 0), and the 0 reads as no
  // camera, so the shine flies home without a demo.
  interp->fixArgCount(2, argCount);
  const TSpcValue camera = interp->pop();
  const TSpcValue shineName = interp->pop();
  if (Shine* shine = shineOf(interp, shineName, "appearShine")) {
    if (const char* cameraName = cameraNameOf(camera)) {
      if (ItemManager* items = itemManager("appearShine"))
        items->makeShineAppearWithDemoOffset(shine->mName, cameraName, 0.0f, 0.0f, 0.0f);
    } else {
      shine->startAppearing(kScriptFlightFrames, -1, -1, -1);
    }
  }
  interp->pushInt(0);
}

// "木箱ゲーム用シャイン１", "木箱ゲーム用シャイン２" and their camera "木箱ゲーム用シャインカメラ".
constexpr char kWoodBoxShine1[] = "\x96\xD8\x94\xA0\x83\x51\x81\x5B\x83\x80\x97\x70\x83\x56\x83\x83\x83\x43\x83\x93\x82\x50";
// Differs from kWoodBoxShine1 in the last byte only, 0x51 instead of 0x50.
constexpr char kWoodBoxShine2[] = "\x96\xD8\x94\xA0\x83\x51\x81\x5B\x83\x80\x97\x70\x83\x56\x83\x83\x83\x43\x83\x93\x82\x51";
constexpr char kWoodBoxCamera[] =
    "\x96\xD8\x94\xA0\x83\x51\x81\x5B\x83\x80\x97\x70\x83\x56\x83\x83\x83\x43\x83\x93\x83\x4A\x83\x81\x83\x89";
constexpr Vec kWoodBoxShinePoint = {-4010.0f, 9850.0f, -4040.0f};

void nativeAppearShineForWoodBox(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  // 0 or a missing argument picks the first shine, 1 the second. The shine is not looked up here;
  // its name goes to the item manager as it is.
  const bool second = interp->pop().truth();
  if (ItemManager* items = itemManager("appearShineForWoodBox"))
    items->makeShineAppearWithDemo(second ? kWoodBoxShine2 : kWoodBoxShine1, kWoodBoxCamera, kWoodBoxShinePoint.x,
                                   kWoodBoxShinePoint.y, kWoodBoxShinePoint.z);
  interp->pushInt(0);
}

// The unused pointer is there because SpcForEachWoodBox hands its callback a context; both callers
// pass null.
void appearBox(TNameRef* box, void*) {
  if (MapObjBase* b = mapObjOf(box, "refreshWoodBox")) b->appear();
}

void killBox(TNameRef* box, void*) {
  if (MapObjBase* b = mapObjOf(box, "killWoodBox")) b->makeObjDead();
}

void nativeRefreshWoodBox(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  // Called as (first, last), so the end of the range comes off the stack first.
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

// The script's delivery of a melon to its goal.
void nativeSetEventForWaterMelon(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  // A map object that is no melon makes the outer cast null and the call does nothing.
  if (auto* melon = dynamic_cast<WaterMelon*>(mapObjOf(SpcTakeObject(interp, interp->pop()), "setEventForWaterMelon")))
    melon->reachGoal();
  interp->pushInt(0);
}

void nativePutNozzle(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  // Accepts any MapObjGeneral, not just a particular item class; other map objects are ignored
  // without a report.
  if (auto* item = dynamic_cast<MapObjGeneral*>(mapObjOf(SpcTakeObject(interp, interp->pop()), "putNozzle")))
    item->putDown();
  interp->pushInt(0);
}

// The map objects of the current manager of the sample's kind within the radius of the centre.
void nativeIsNearSameActors(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(3, argCount);
  // Called as (centre, radius, sample), with the sample on top of the stack.
  const TSpcValue sampleValue = interp->pop();
  const float radius = interp->pop().asFloat();
  const auto* centre = dynamic_cast<const TLiveActor*>(SpcTakeObject(interp, interp->pop()));
  const auto* sample = dynamic_cast<const HitActor*>(SpcTakeObject(interp, sampleValue));
  std::int32_t n = 0;
  const MapObjManager* manager = MapObjManager::current();
  // If either object or the manager is missing, the answer is 0, the same as when nothing is near.
  if (centre != nullptr && sample != nullptr && manager != nullptr) {
    for (std::uint32_t i = 0; i < manager->mCount; ++i) {
      const TLiveActor* actor = manager->mActors[i];
      // Kinds are compared by number, not by class. The centre is not excluded: if it is of the
      // sample's kind and in the manager's list, it counts itself at distance 0. Dead actors are
      // not filtered out either.
      if (actor->mActorKind == sample->mActorKind && SpcIsWithin(*centre, *actor, radius)) ++n;
    }
  }
  interp->pushInt(n);
}

void nativeSetTransScale(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(7, argCount);
  float v[6];
  // Fills the array from the back, so that v[0] to v[2] hold the position and v[3] to v[5] the
  // scale in the order the script wrote them. Missing values are 0: a call that stops after the
  // position sets a scale of 0.
  for (int i = 5; i >= 0; --i) v[i] = interp->pop().asFloat();
  if (MapObjBase* obj = mapObjOf(SpcTakeObject(interp, interp->pop()), "setTransScale")) {
    obj->makeObjAppeared();
    // The middle triple is fixed at zero, so scripts cannot set it through this builtin.
    obj->setPlacement({v[0], v[1], v[2]}, {0.0f, 0.0f, 0.0f}, {v[3], v[4], v[5]});
  }
  interp->pushInt(0);
}

// "ＥＸビン": the bottle of the cliff's bottle demo.
constexpr char kBottleName[] = "\x82\x64\x82\x77\x83\x72\x83\x93";
constexpr std::uint32_t kStatusBottleDemo = 0x1310;

TLiveActor* bottle(TSpcInterpreter* interp) {
  // Searched anew on each call instead of being kept, so no pointer can go stale between the start
  // of the demo and the queries for its end.
  return dynamic_cast<TLiveActor*>(SpcFindObject(interp, kBottleName));
}

void nativeStartMareBottleDemo(TSpcInterpreter* interp, std::uint32_t argCount) {
  // Expecting 0 arguments still has an effect: any that were passed are dropped, leaving the
  // result alone on the stack.
  interp->fixArgCount(0, argCount);
  if (TLiveActor* b = bottle(interp)) {
    if (b->mAnmModel != nullptr) b->mAnmModel->setBck("exbottle_bottle_in");
    if (TRuvio* player = gPlayerCurrent) {
      // The player is moved onto the bottle before the status changes, so the new status begins at
      // the bottle's position. Without a bottle the player is not touched.
      player->mPosition = b->mPosition;
      player->changeStatus(kStatusBottleDemo, 0, true);
    }
  }
  interp->pushInt(0);
}

void nativeIsFinishMareBottleDemo(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  const TLiveActor* b = bottle(interp);
  // A missing bottle or model gives 0, the same answer as an animation still running. The test
  // looks at the animation slot that startMareBottleDemo fills, so that builtin has to come first.
  const bool done = b != nullptr && b->mAnmModel != nullptr && b->mAnmModel->willAnmEnd(kAnmBck, nullptr);
  interp->pushInt(done ? 1 : 0);
}

}  // namespace

// The strings must match the names the scripts call. A builtin left unbound raises no error when
// called: the interpreter drops its arguments and returns 0.
void bindMapObjNatives(TSpcScript& script) {
  script.bindNative("isNearSameActors", nativeIsNearSameActors);
  script.bindNative("setTransScale", nativeSetTransScale);
  script.bindNative("startMareBottleDemo", nativeStartMareBottleDemo);
  script.bindNative("isFinishMareBottleDemo", nativeIsFinishMareBottleDemo);
  script.bindNative("startOpenModelGate", nativeStartOpenModelGate);
  script.bindNative("appearMushroom1up", nativeAppearMushroom1up);
  script.bindNative("appearShineFromNPC", nativeAppearShineFromNPC);
  script.bindNative("appearShineFromNPCWithoutDemo", nativeAppearShineFromNPCWithoutDemo);
  script.bindNative("appearShineFromKageRuvio", nativeAppearShineFromKageRuvio);
  script.bindNative("appearShine", nativeAppearShine);
  script.bindNative("appearShineForWoodBox", nativeAppearShineForWoodBox);
  script.bindNative("refreshWoodBox", nativeRefreshWoodBox);
  script.bindNative("killWoodBox", nativeKillWoodBox);
  script.bindNative("eggTarboStartFruit", nativeEggTarboStartFruit);
  script.bindNative("putNozzle", nativePutNozzle);
  script.bindNative("setEventForWaterMelon", nativeSetEventForWaterMelon);
}
