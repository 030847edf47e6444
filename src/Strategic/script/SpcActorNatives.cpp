/*
 * Gives scripts control over the live actor that owns them, and loads a manager's group script
 * with these builtins bound. A builtin fixes its argument count, pops its arguments last one
 * first, looks up the owner and pushes one result, so the value stack stays balanced even when the
 * owner is refused. Animation calls go through the replaceable functions in gSpcActorParts. Nerve
 * calls go through a table of numbered nerves, which has to be filled by SpcRegisterScriptNerve
 * before a script can push one.
 */
#include "Strategic/script/SpcActorNatives.h"

#include <cstdio>
#include <new>

#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "Strategic/script/SpineBase.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOHeap.h"

// Starts with the two model functions below; an entry set to null turns its builtins into calls
// that change nothing.
SpcActorParts gSpcActorParts;

// Passes the name to the model's setter for that kind. An actor without a model and an unknown
// kind are both ignored.
void SpcSetModelAnimation(TLiveActor& actor, int kind, const char* name) {
  TAnmModel* model = actor.mAnmModel;
  if (model == nullptr) return;
  switch (kind) {
    case SpcActorParts::kAnmBck: model->setBck(name); break;
    case SpcActorParts::kAnmBpk: model->setBpk(name); break;
    case SpcActorParts::kAnmBtp: model->setBtp(name); break;
    case SpcActorParts::kAnmBtk: model->setBtk(name); break;
    case SpcActorParts::kAnmBlk: model->setBlk(name); break;
    default: break;
  }
}

void SpcSetModelAnimationRate(TLiveActor& actor, int kind, float rate) {
  TAnmModel* model = actor.mAnmModel;
  if (model == nullptr) return;
  // The unscoped constants are not the enumerators of SpcActorParts, so the kind is translated
  // here and must not be passed through as a number. Kinds other than these two have no rate to
  // set.
  if (kind == SpcActorParts::kAnmBck) model->setAnmRate(rate, kAnmBck);
  else if (kind == SpcActorParts::kAnmBtp) model->setAnmRate(rate, kAnmBtp);
}

namespace {

// Static storage starts out null, so an id nobody registered reads as having no nerve.
const TNerveBase* sScriptNerves[kScriptNerveCount];

// The owner must be a live actor: any other owner is an error of the script, never a blind cast.
TLiveActor* ownerActor(TSpcInterpreter* interp, const char* builtin) {
  // A null owner fails the cast too and is reported in the same way.
  auto* actor = dynamic_cast<TLiveActor*>(interp->mOwner);
  if (actor == nullptr) interp->scriptError("\"%s\" runs for an owner that is not a live actor", builtin);
  return actor;
}

// Shared body of the five animation builtins. The name is popped before the owner is checked, so a
// refused owner leaves no argument behind.
void setAnimation(TSpcInterpreter* interp, std::uint32_t argCount, int kind, const char* builtin) {
  interp->fixArgCount(1, argCount);
  const TSpcValue name = interp->pop();
  TLiveActor* actor = ownerActor(interp, builtin);
  if (actor != nullptr && gSpcActorParts.setAnimation != nullptr) gSpcActorParts.setAnimation(*actor, kind, name.asString());
  interp->pushInt(0);
}

void nativePushNerve(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const std::int32_t id = interp->pop().asInt();
  if (TLiveActor* actor = ownerActor(interp, "pushNerve")) SpcPushScriptNerve(*actor, id);
  interp->pushInt(0);
}

void nativeSetBck(TSpcInterpreter* i, std::uint32_t n) { setAnimation(i, n, SpcActorParts::kAnmBck, "setBck"); }
void nativeSetBpk(TSpcInterpreter* i, std::uint32_t n) { setAnimation(i, n, SpcActorParts::kAnmBpk, "setBpk"); }
void nativeSetBtp(TSpcInterpreter* i, std::uint32_t n) { setAnimation(i, n, SpcActorParts::kAnmBtp, "setBtp"); }
void nativeSetBtk(TSpcInterpreter* i, std::uint32_t n) { setAnimation(i, n, SpcActorParts::kAnmBtk, "setBtk"); }
void nativeSetBlk(TSpcInterpreter* i, std::uint32_t n) { setAnimation(i, n, SpcActorParts::kAnmBlk, "setBlk"); }

// Accepts the call and drops the name, so scripts that use it keep running with no change to the
// actor.
void nativeSetBls(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  interp->pop();
  interp->pushInt(0);
}

// Kind 0 position, 1 rotation, 2 scale; axes 0 to 2. Null for anything else.
float* srtComponent(TLiveActor& actor, std::int32_t kind, std::int32_t axis) {
  if (axis < 0 || axis > 2) return nullptr;
  Vec* v = kind == 0 ? &actor.mPosition : kind == 1 ? &actor.mRotation : kind == 2 ? &actor.mScale : nullptr;
  if (v == nullptr) return nullptr;
  return axis == 0 ? &v->x : axis == 1 ? &v->y : &v->z;
}

// A string in the axis position counts as axis 0, which is x.
std::int32_t axisOf(const TSpcValue& v) { return v.mType == TSpcValue::kString ? 0 : v.asInt(); }

// Scripts pass kind, axis, value. Only rotation is wrapped, by whole turns: 725 becomes 5 and -90
// becomes 270. A bad kind or axis stores nothing.
void nativeSetSRT(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(3, argCount);
  float value = interp->pop().asFloat();
  const std::int32_t axis = axisOf(interp->pop());
  const std::int32_t kind = interp->pop().asInt();
  if (TLiveActor* actor = ownerActor(interp, "setSRT")) {
    if (float* c = srtComponent(*actor, kind, axis)) {
      if (kind == 1) {
        // A huge or non-finite angle would keep the loops below from ending.
        if (!(value > -1.0e7f && value < 1.0e7f)) value = 0.0f;
        while (value >= 360.0f) value -= 360.0f;
        while (value < 0.0f) value += 360.0f;
      }
      *c = value;
    }
  }
  interp->pushInt(0);
}

// The result is a float when the component exists and the integer 0 otherwise, so the type differs
// between the two cases.
void nativeGetSRT(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const std::int32_t axis = axisOf(interp->pop());
  const std::int32_t kind = interp->pop().asInt();
  TLiveActor* actor = ownerActor(interp, "getSRT");
  const float* c = actor != nullptr ? srtComponent(*actor, kind, axis) : nullptr;
  if (c != nullptr) interp->pushFloat(*c);
  else interp->pushInt(0);
}

void nativeSetAnmRate(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const float rate = interp->pop().asFloat();
  const TSpcValue kindValue = interp->pop();
  // The script's numbering is its own: 0, or any string, means the joint animation, and 1 means
  // the texture pattern, whose kind in SpcActorParts is 2. Other numbers change nothing.
  const std::int32_t kind = kindValue.mType == TSpcValue::kString ? 0 : kindValue.asInt();
  TLiveActor* actor = ownerActor(interp, "setAnmRate");
  if (actor != nullptr && (kind == 0 || kind == 1) && gSpcActorParts.setAnimationRate != nullptr)
    gSpcActorParts.setAnimationRate(*actor, kind == 0 ? SpcActorParts::kAnmBck : SpcActorParts::kAnmBtp, rate);
  interp->pushInt(0);
}

}  // namespace

const TNerveBase* getNerveByScriptId(std::int32_t id) {
  if (id < 0 || id >= kScriptNerveCount) return nullptr;
  return sScriptNerves[id];
}

// Registering an id again replaces its nerve, and an id out of range is dropped silently. The
// table keeps the bare pointer, so the nerve must outlive its use by scripts.
void SpcRegisterScriptNerve(std::int32_t id, const TNerveBase* nerve) {
  if (id >= 0 && id < kScriptNerveCount) sScriptNerves[id] = nerve;
}

void SpcPushScriptNerve(TLiveActor& actor, std::int32_t id) {
  const TNerveBase* nerve = getNerveByScriptId(id);
  if (nerve != nullptr && actor.mSpine != nullptr) actor.mSpine->pushNerve(nerve);
}

// The strings are the names scripts call, so changing one cuts off the scripts that use it.
void bindActorNatives(TSpcScript& script) {
  script.bindNative("pushNerve", nativePushNerve);
  script.bindNative("setBck", nativeSetBck);
  script.bindNative("setBpk", nativeSetBpk);
  script.bindNative("setBtp", nativeSetBtp);
  script.bindNative("setBtk", nativeSetBtk);
  script.bindNative("setBlk", nativeSetBlk);
  script.bindNative("setBls", nativeSetBls);
  script.bindNative("setSRT", nativeSetSRT);
  script.bindNative("getSRT", nativeGetSRT);
  script.bindNative("setAnmRate", nativeSetAnmRate);
}

// The caller owns the returned script and must delete it, as loadScript does.
TSpcScript* SpcLoadGroupScript(const char* folder) {
  char path[256];
  const int length = std::snprintf(path, sizeof path, "%s/default.sb", folder);
  // snprintf returns the length it wanted to write, so a cut path shows up as 256 or more.
  // "/default.sb" takes 11 characters, which lets a folder of 244 through (255 in all) and refuses
  // one of 245.
  if (length < 0 || length >= static_cast<int>(sizeof path)) {
    ZCOReportf("group script: the folder name %.64s... is too long\n", folder);
    return nullptr;
  }
  void* image = ZCOFileLoader::getResourceByPath(path);
  if (image == nullptr) return nullptr;
  std::uint32_t size = ZCOFileLoader::getResourceSize(image, nullptr);
  // The loader's marker for an unknown size must not reach the script as a length of four
  // gigabytes, so it becomes 0.
  if (size == 0xFFFFFFFF) size = 0;
  auto* script = new (std::nothrow) TSpcActorScript(image, size, path);
  if (script == nullptr) return nullptr;
  script->init();
  return script;
}

// The old script is deleted before the new one is loaded, so pointers to it end here, and a folder
// without a script leaves the manager with none.
TSpcScript* LiveManager::loadScript() {
  delete mScript;
  mScript = SpcLoadGroupScript(characterFolder());
  return mScript;
}
