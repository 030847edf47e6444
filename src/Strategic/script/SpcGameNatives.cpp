/*
 * Lets scripts read and change game flags and scene objects, naming an object by its scene name or
 * by an integer handle. SpcFindObject and SpcTakeObject turn script values into objects, and
 * SpcHandleOf goes the other way. Handles must not outlive their objects: a destroy hook forgets
 * objects destroyed singly, and a HandleSweeper placed in an engine heap forgets all those inside
 * when the heap is released whole. The builtins pop their arguments last one first and push one
 * result, also when no object is found.
 */
#include "Strategic/script/SpcGameNatives.h"

#include <cmath>
#include <new>

#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/script/SpcActorNatives.h"
#include "Strategic/script/SpineBase.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/FlagStore.h"
#include "Zcore/ZCOHeap.h"
#include "Zscene/ZSGNameRef.h"
#include "port/build_info.h"

namespace {

constexpr std::int32_t kNpcKindBase = 0x4000001;
// A search of the scene, in instructions: a scene of a few hundred objects takes about as long.
constexpr std::uint32_t kSearchCost = 64;

std::int32_t handleValue(const TSpcValue& v) { return v.asInt(); }

// Heaps whose release forgets the handles of the objects inside.
constexpr int kMaxGuardedHeaps = 32;
// A null entry is a free slot; a heap is listed here for as long as its sweeper lives.
ZCOHeap* sGuardedHeaps[kMaxGuardedHeaps];

// Lives in the heap it guards, among the disposables the heap destroys as it is released whole.
class HandleSweeper : public ZCODisposable {
public:
  // Forgets every handle into the heap's address range. Clearing the slot as well lets a later
  // heap at the same address be guarded afresh.
  ~HandleSweeper() override {
    if (mHeap == nullptr) return;
    for (ZCOHeap*& guarded : sGuardedHeaps) {
      if (guarded != mHeap) continue;
      guarded = nullptr;
      SpcPortForgetRange(mHeap->start(), mHeap->end());
    }
  }
  // Stays null until guardHeap has confirmed the placement, so destroying a misplaced sweeper
  // forgets nothing.
  ZCOHeap* mHeap = nullptr;
};

// True when the release of this heap will be noticed, either because it is already listed or
// because a sweeper now lives in it. Fails when all 32 slots are taken or the heap has no room.
bool guardHeap(ZCOHeap* heap) {
  ZCOHeap** freeSlot = nullptr;
  for (ZCOHeap*& guarded : sGuardedHeaps) {
    if (guarded == heap) return true;
    if (guarded == nullptr && freeSlot == nullptr) freeSlot = &guarded;
  }
  void* memory = nullptr;
  // Asks for 64 bytes beyond the object itself before trying the allocation.
  if (freeSlot != nullptr && heap->getFreeSize() >= static_cast<std::int32_t>(sizeof(HandleSweeper) + 64))
    memory = heap->alloc(sizeof(HandleSweeper), alignof(HandleSweeper));
  if (memory == nullptr) {
    // Once per heap: a script may ask every frame.
    static ZCOHeap* sReported = nullptr;
    if (sReported != heap)
      ZCOReportf("script handles: heap %p cannot be watched for its release; its objects get no handles\n",
                 static_cast<void*>(heap));
    sReported = heap;
    return false;
  }
  auto* sweeper = new (memory) HandleSweeper;
  // A heap nested inside another registers the sweeper with the deepest heap holding it.
  if (sweeper->mOwnerHeap != heap) {
    // Placement new has no matching delete, so the destructor is called by hand and the memory
    // then goes back to the heap it came from.
    sweeper->~HandleSweeper();
    heap->free(memory);
    return false;
  }
  // Arms the sweeper; from here its destructor clears the slot filled on the next line.
  sweeper->mHeap = heap;
  *freeSlot = heap;
  return true;
}

// Handle 0 stands for no object and gives null without a script error.
TNameRef* objectOfHandle(TSpcInterpreter* interp, std::int32_t handle) {
  if (handle == 0) return nullptr;
  // A handle that was given out reads as its object or, once the object has gone, as null; only a
  // number never given out is refused.
  void* object = SpcPortIntToPtr(handle);
  if (object == nullptr && !SpcPortHandleIssued(handle))
    interp->scriptError("handle %d was never given out", handle);
  // The void pointer is read back as a TNameRef, which is right because SpcHandleOf stores a
  // TNameRef pointer. A handle made from another base of the object would break the dynamic casts
  // in the builtins.
  return static_cast<TNameRef*>(object);
}

// Reads 0 when there is no flag store, the same as a flag whose value is 0.
void nativeGetSystemFlag(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const std::int32_t id = interp->pop().asInt();
  TFlagStore* flags = TFlagStore::instance();
  interp->pushInt(flags != nullptr ? flags->getValue(static_cast<std::uint32_t>(id)) : 0);
}

void nativeSetSystemFlag(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const std::int32_t value = interp->pop().asInt();
  const std::int32_t id = interp->pop().asInt();
  if (TFlagStore* flags = TFlagStore::instance()) flags->setValue(static_cast<std::uint32_t>(id), value);
  interp->pushInt(0);
}

// Gives 0 when no object has the name, and also when the object's heap cannot be guarded.
void nativeGetNameRefHandle(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const TSpcValue name = interp->pop();
  interp->pushInt(static_cast<std::int32_t>(SpcHandleOf(SpcFindObject(interp, name.asString()))));
}

// Takes a handle only: its argument is read as an integer, with no search by name as in
// SpcTakeObject.
void nativeGetNameRefName(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  TNameRef* object = SpcTakeHandle(interp, interp->pop());
  interp->push(TSpcValue::makeString(SpcPortKeepString(object != nullptr ? object->mName : nullptr)));
}

void nativeGetNPCType(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  auto* actor = dynamic_cast<HitActor*>(SpcTakeObject(interp, interp->pop()));
  // Numbers the kinds from the base, so 0x4000001 gives 0 and 0x4000005 gives 4. Anything that is
  // not a HitActor gives -1.
  interp->pushInt(actor != nullptr ? static_cast<std::int32_t>(actor->mActorKind - kNpcKindBase) : -1);
}

// Shared body of the NPC flag builtins that accept a name or a handle. The on/off value is the
// last argument, so it comes off the stack before the object.
void setLiveBit(TSpcInterpreter* interp, std::uint32_t argCount, std::uint32_t bit) {
  interp->fixArgCount(2, argCount);
  const bool on = interp->pop().truth();
  if (auto* actor = dynamic_cast<TLiveActor*>(SpcTakeObject(interp, interp->pop()))) {
    if (on) actor->mLiveFlag |= bit;
    else actor->mLiveFlag &= ~bit;
  }
  interp->pushInt(0);
}

void nativeSetFlagNPCDontTalk(TSpcInterpreter* i, std::uint32_t n) { setLiveBit(i, n, SpcNpcDontTalkBit()); }
void nativeSetFlagNPCDontThrow(TSpcInterpreter* i, std::uint32_t n) { setLiveBit(i, n, SpcNpcDontThrowBit()); }
void nativeSetFlagNPCDead(TSpcInterpreter* i, std::uint32_t n) { setLiveBit(i, n, TLiveActor::LIVE_DEAD); }

void nativeSetFlagNPCCanTaken(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const bool on = interp->pop().truth();
  // This builtin looks its object up by name alone, so a handle does not work here.
  if (auto* actor = dynamic_cast<TLiveActor*>(SpcFindObject(interp, interp->pop().asString()))) {
    const std::uint32_t bit = SpcNpcCanTakeBit();
    actor->mLiveFlag = on ? actor->mLiveFlag | bit : actor->mLiveFlag & ~bit;
  }
  interp->pushInt(0);
}

// Unlike pushNerve, which acts on the script's owner, this finds its actor by name; an unknown
// name is ignored.
void nativePushNerve4LiveActor(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const std::int32_t id = interp->pop().asInt();
  if (auto* actor = dynamic_cast<TLiveActor*>(SpcFindObject(interp, interp->pop().asString())))
    SpcPushScriptNerve(*actor, id);
  interp->pushInt(0);
}

void nativeIsOnLiveActorFlag(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const std::uint32_t mask = static_cast<std::uint32_t>(interp->pop().asInt());
  auto* actor = dynamic_cast<TLiveActor*>(SpcTakeObject(interp, interp->pop()));
  // Returns the matching bits themselves and not 0 or 1: flags 0x5 with mask 0x6 give 4. Scripts
  // can test for nonzero but not for equality with 1.
  interp->pushInt(actor != nullptr ? static_cast<std::int32_t>(actor->mLiveFlag & mask) : 0);
}

// A live-actor bit and hit-flag bit 0x1 (no hit check) set or cleared together.
void setLiveAndHitBits(TSpcInterpreter* interp, std::uint32_t argCount, std::uint32_t liveBit) {
  interp->fixArgCount(2, argCount);
  const bool on = interp->pop().truth();
  if (auto* actor = dynamic_cast<TLiveActor*>(SpcFindObject(interp, interp->pop().asString()))) {
    actor->mLiveFlag = on ? actor->mLiveFlag | liveBit : actor->mLiveFlag & ~liveBit;
    actor->mHitFlags = on ? actor->mHitFlags | HitActor::kHitNoCheck : actor->mHitFlags & ~HitActor::kHitNoCheck;
  }
  interp->pushInt(0);
}

void nativeSetHide4LiveActor(TSpcInterpreter* i, std::uint32_t n) { setLiveAndHitBits(i, n, TLiveActor::LIVE_HIDDEN); }
void nativeSetDead4LiveActor(TSpcInterpreter* i, std::uint32_t n) { setLiveAndHitBits(i, n, TLiveActor::LIVE_DEAD); }

// The object takes part in hit checks only while on.
void nativeSetCollision(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const bool on = interp->pop().truth();
  if (auto* actor = dynamic_cast<HitActor*>(SpcTakeObject(interp, interp->pop()))) {
    // The sense is reversed, since the bit means no hit check: on clears it and off sets it.
    actor->mHitFlags = on ? actor->mHitFlags & ~HitActor::kHitNoCheck : actor->mHitFlags | HitActor::kHitNoCheck;
  }
  interp->pushInt(0);
}

// "killShine" and "killMushroom1up".
void nativeKillObject(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  // Calls kill on the actor, where setFlagNPCDead merely sets the dead bit.
  if (auto* actor = dynamic_cast<TLiveActor*>(SpcTakeObject(interp, interp->pop()))) actor->kill();
  interp->pushInt(0);
}

// Builtins that only take their arguments in this game.
void nativeDropArgs(TSpcInterpreter* interp, std::uint32_t argCount) {
  // Drops however many arguments the script passed, with no fixed count to enforce.
  interp->popArgs(argCount);
  interp->pushInt(0);
}

// Reads its arguments where they lie, then drops them all.
void nativeIsNearActors(TSpcInterpreter* interp, std::uint32_t argCount) {
  const std::int32_t count = interp->mValues.count();
  // Arguments the script did not push read as integer 0 (no object).
  auto arg = [&](std::uint32_t i) {
    // Argument 0 lies deepest: with 5 values on the stack and 4 arguments it is at index 1. The
    // 64-bit arithmetic lets a missing argument come out negative instead of wrapping round.
    const std::int64_t at = std::int64_t{count} - argCount + i;
    return at >= 0 ? interp->mValues.at(static_cast<std::int32_t>(at)) : TSpcValue();
  };
  std::int32_t result = 0;
  if (argCount >= 3) {
    if (auto* centre = dynamic_cast<TLiveActor*>(SpcTakeObject(interp, arg(0)))) {
      const float radius = arg(1).asFloat();
      result = 1;
      // Only arguments that lie on the stack can name objects.
      const std::uint32_t first = argCount > static_cast<std::uint32_t>(count) ? argCount - count : 2;
      // Naming an actor by string costs a scene search, so the loop also ends when the script's
      // budget is used up; the result then covers the actors tested so far.
      for (std::uint32_t i = first < 2 ? 2 : first; i < argCount && interp->mBudget != 0; ++i) {
        auto* other = dynamic_cast<TLiveActor*>(SpcTakeObject(interp, arg(i)));
        if (other != nullptr && SpcIsWithin(*centre, *other, radius)) ++result;
      }
    }
  }
  interp->popArgs(argCount);
  interp->pushInt(result);
}

}  // namespace

// The cost is charged before the search, so a name that matches nothing costs the script just as
// much.
TNameRef* SpcFindObject(TSpcInterpreter* interp, const char* name) {
  interp->charge(kSearchCost);
  return TNameRefFactory::searchRoot(TNameRef::hashName(name), name);
}

TNameRef* SpcTakeHandle(TSpcInterpreter* interp, const TSpcValue& value) {
  return objectOfHandle(interp, handleValue(value));
}

// The type of the value decides: a string is searched for by name, an integer is taken as a
// handle, and any other type names no object.
TNameRef* SpcTakeObject(TSpcInterpreter* interp, const TSpcValue& value) {
  if (value.mType == TSpcValue::kString) return SpcFindObject(interp, value.mString);
  if (value.mType == TSpcValue::kInt) return objectOfHandle(interp, value.mInt);
  return nullptr;
}

// Gives 0 for null or for an object whose end could go unnoticed. The hook and the guard come
// before the handle is made, so no handle exists without them.
std::uint32_t SpcHandleOf(TNameRef* object) {
  if (object == nullptr) return 0;
  // From the first handle on, every named object that goes is forgotten, wherever it is destroyed.
  if (TNameRef::sDestroyHook == nullptr) TNameRef::sDestroyHook = [](const TNameRef* gone) { SpcPortForgetPtr(gone); };
  // An object in an engine heap goes without its destructor when the heap is released whole (the
  // stage's end); a handle is only given where that release will be heard of.
  if (ZCOHeap* heap = ZCOHeap::findOwnerHeap(object)) {
    if (!guardHeap(heap)) return 0;
  }
  return SpcPortPtrToInt(object);
}

// The European build has this bit one place higher, as it does the two below, so scripts and code
// should ask here and not write the number out.
std::uint32_t SpcNpcDontTalkBit() { return port::build_region() == port::Region::Europe ? 0x20000u : 0x10000u; }
std::uint32_t SpcNpcCanTakeBit() { return port::build_region() == port::Region::Europe ? 0x200000u : 0x100000u; }
std::uint32_t SpcNpcDontThrowBit() {
  return port::build_region() == port::Region::Europe ? 0x40000000u : 0x20000000u;
}

// Several names share one function: the two kill builtins, and the three that merely drop their
// arguments.
void bindGameObjectNatives(TSpcScript& script) {
  script.bindNative("getSystemFlag", nativeGetSystemFlag);
  script.bindNative("setSystemFlag", nativeSetSystemFlag);
  script.bindNative("getNameRefHandle", nativeGetNameRefHandle);
  script.bindNative("getNameRefName", nativeGetNameRefName);
  script.bindNative("getNPCType", nativeGetNPCType);
  script.bindNative("setFlagNPCDontTalk", nativeSetFlagNPCDontTalk);
  script.bindNative("setFlagNPCDontThrow", nativeSetFlagNPCDontThrow);
  script.bindNative("setFlagNPCDead", nativeSetFlagNPCDead);
  script.bindNative("isNearActors", nativeIsNearActors);
  script.bindNative("setFlagNPCCanTaken", nativeSetFlagNPCCanTaken);
  script.bindNative("setValue2TalkVariable", nativeDropArgs);
  script.bindNative("pushNerve4LiveActor", nativePushNerve4LiveActor);
  script.bindNative("isOnLiveActorFlag", nativeIsOnLiveActorFlag);
  script.bindNative("setHide4LiveActor", nativeSetHide4LiveActor);
  script.bindNative("setDead4LiveActor", nativeSetDead4LiveActor);
  script.bindNative("setAttentionTime", nativeDropArgs);
  script.bindNative("setPollutionIncreaseCount", nativeDropArgs);
  script.bindNative("killShine", nativeKillObject);
  script.bindNative("killMushroom1up", nativeKillObject);
  script.bindNative("setCollision", nativeSetCollision);
}

// Measures between the two positions, ignoring the actors' sizes, and counts the boundary as
// inside: offsets of 300, 0 and 400 give 500, which is within a radius of 500. A negative radius
// matches nothing.
bool SpcIsWithin(const TLiveActor& centre, const TLiveActor& other, float radius) {
  const float dx = other.mPosition.x - centre.mPosition.x;
  const float dy = other.mPosition.y - centre.mPosition.y;
  const float dz = other.mPosition.z - centre.mPosition.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz) <= radius;
}
