// The copy's owner: its scene record, the hand-over of the body's place and cylinders each frame,
// its messages, its manager, and the builtins that address copies.
#include "Enemy/ERuvio.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/RailGraph.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"

namespace {

// A start value of 255 is the scene's "none": it reads as 0.
std::uint32_t eruvioStartValue(std::uint32_t v) { return v == 255 ? 0 : v; }

// Pads are numbered from 1, so number 2 reads mPads[1]. A number outside 1 to 4, or a director
// that is absent or has no pads, gives null.
TPlayerPad* eruvioDirectorPad(std::int32_t number) {
  const TRuvDirector* d = TRuvDirector::current();
  if (d == nullptr || d->mPads == nullptr || number < 1 || number > 4) return nullptr;
  return d->mPads[number - 1];
}

}  // namespace

ERuvio::ERuvio(const char* name) : TGenericEnemy(name) {}

ERuvio::~ERuvio() = default;

void ERuvio::load(ZSPInputStream& stream) {
  TGenericEnemy::load(stream);
  // A record the base class has refused is read no further, and no body is made for it.
  if (mRecordRefused) return;
  std::uint32_t values[6] = {};
  // All six values are read although only four are kept, the mode and three routes, so the stream
  // ends up past the whole block. Errors are tested once afterwards, before any value is used.
  for (std::uint32_t& v : values) v = ZSGReadU32(stream);
  if (stream.hasError()) {
    OSPrintReport("[enemy] %s: the scene record ends before its six start values (24 bytes); the copy stays dead\n",
                  mName != nullptr ? mName : "?");
    mRecordRefused = true;
    mLiveFlag |= LIVE_DEAD;
    return;
  }
  mStartMode = eruvioStartValue(values[0]);
  for (std::int32_t i = 0; i < 3; ++i) mStartRoute[i] = eruvioStartValue(values[1 + i]);

  // If this fails mCopy stays null, and the other methods test for that before they touch the
  // body.
  mCopy.reset(new (std::nothrow) TRuvioCopy(this));
  if (mCopy == nullptr) {
    OSPrintReport("[enemy] %s: no room for the copy's body; the copy stays dead\n", mName != nullptr ? mName : "?");
    mLiveFlag |= LIVE_DEAD;
    return;
  }
  // ルヴィオ２Ｐ, ３Ｐ, ４Ｐ: bound to pads 2 to 4 (set-up binds again; only area 12 keeps them).
  static const char* const kExtra[] = {"\x83\x8B\x83\x94\x83\x42\x83\x49\x82\x51\x82\x6F",
                                       "\x83\x8B\x83\x94\x83\x42\x83\x49\x82\x52\x82\x6F",
                                       "\x83\x8B\x83\x94\x83\x42\x83\x49\x82\x53\x82\x6F"};
  // The index ties name, pad and kind together: the first name gets pad 2 and kind 3, the last pad
  // 4 and kind 5. Kinds 1 and 2 belong to the shadow copy and the runner.
  for (std::int32_t i = 0; i < 3; ++i) {
    if (mName != nullptr && std::strcmp(mName, kExtra[i]) == 0) {
      mCopy->setPad(eruvioDirectorPad(2 + i));
      mCopy->mCopyKind = static_cast<std::uint8_t>(3 + i);
    }
  }
  mCopy->mPosition = mPosition;
  mCopy->mRotation = mRotation;
  mCopy->mScale = mScale;
  mCopy->initValues();
  mCopy->moveRequest(mPosition);
  // Written a second time so that the scene's rotation and scale hold whatever initValues and
  // moveRequest leave in these fields.
  mCopy->mRotation = mRotation;
  mCopy->mScale = mScale;
  // All three angles start equal, so the body does not begin with a difference between facing,
  // model and previous facing to turn through.
  mCopy->mFacing = mCopy->mModelYaw = mCopy->mPrevFacing = degToAngle16(mRotation.y);
  // Set-up chooses the role and the first state, so it runs only once the body has its pad, place
  // and angles.
  mCopy->setup();
  // A borrowed pointer: ownership stays with mCopy, and a copy loaded later replaces an earlier
  // one here.
  if (!TRuvDirector::isArea12Scenario0()) gpRuvioCopy = mCopy.get();
}

void ERuvio::afterLoad() {
  TGenericEnemy::afterLoad();
  if (mCopy != nullptr) mCopy->afterLoad();
}

void ERuvio::init(TActorManagerBase* manager) {
  TGenericEnemy::init(manager);
  // With a manager the body the copy shows is the manager's first model; without one it shows none.
  if (mManager != nullptr) {
    if (mModelKeeper == nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(mManager, 1);
    if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->createByIndex(0, 0);
  } else if (gConductor != nullptr) {
    gConductor->registerActor(this);
  }
  // Hit checks are held off while the hit data is being filled in and are switched on afterwards,
  // whatever the bit was before. The attack and damage sizes are replaced by the body's own in
  // perform.
  mHitFlags |= kHitNoCheck;
  setupHit(kActorKind, 4, 0xE5000000, 70.0f, 45.0f, 60.0f, 40.0f);
  mHitFlags &= ~kHitNoCheck;
  // The body does its own moving and perform copies the result here, so this actor needs no ground
  // check.
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
}

void ERuvio::kill() {}

void ERuvio::checkContacts() {
  if (mCopy == nullptr) return;
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    HitActor* a = mHitList[i];
    if (a == nullptr) continue;
    if (a->mActorKind == kKnockerKind) {
      // The distance must be strictly below the sum of the radii: with 100 and 50, a knocker at
      // 149 hits and one at 150 does not. kStatusKnocked contains the bit 0x10000, so a copy
      // already knocked over is not knocked again while that status lasts.
      if ((mCopy->mStatus & 0x10000) == 0 && vec3Distance(a->mPosition, mPosition) < a->mAttackRadius + mCopy->mDamageRadius) {
        mCopy->changeStatus(TRuvioCopy::kStatusKnocked, 0, false);
        mCopy->emitHitEffect();
      }
    } else if (a->mActorKind == 0x80000001) {
      // Only the copy's touch radius counts here, not the other actor's size. At the default 120,
      // an actor whose position is 119 away gets the message and one at 120 does not.
      if (vec3Distance(mPosition, a->mPosition) < mCopy->mTouchRadius) a->receiveMessage(this, 14);
    }
  }
}

void ERuvio::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((mLiveFlag & LIVE_KILLED) != 0 || mCopy == nullptr) return;
  // Passes without bit 0x1 leave this actor's place and sizes alone; they only run the body's pass
  // and show the model.
  if ((passFlags & 0x1) == 0) {
    mCopy->perform(passFlags, context);
    // The copy shows this actor's model at its place, not the player's body.
    if ((mCopy->mCopyFlags & TRuvioCopy::kFlagShown) != 0) performView(passFlags, context);
    return;
  }
  // Contacts are handled before the body's step, using the state the last step left, so a knock is
  // already in force when the body runs. Only the three running states look for contacts.
  const std::int16_t state = mCopy->mCopyState;
  if (state == TRuvioCopy::kStateRunRoute || state == TRuvioCopy::kStateRunAway ||
      state == TRuvioCopy::kStateRunAreaRoute) {
    checkContacts();
  }
  mCopy->perform(passFlags, context);
  // Copied after the body's step so that other actors meet this one where the body now is. The
  // bound radius is worked out last because it has to follow the new sizes.
  mPosition = mCopy->mPosition;
  mRotation = mCopy->mRotation;
  mScale = mCopy->mScale;
  mAttackRadius = mCopy->mAttackRadius;
  mAttackHeight = mCopy->mAttackHeight;
  mDamageRadius = mCopy->mDamageRadius;
  mDamageHeight = mCopy->mDamageHeight;
  calcBoundRadius();
}

// The base class sees every message first, but its answer is dropped. Talk returns the body's
// answer and water returns true; the goal sender is looked at only for other messages, and
// reaching the goal still returns false.
bool ERuvio::receiveMessage(HitActor* sender, std::uint32_t message) {
  TGenericEnemy::receiveMessage(sender, message);
  if (mCopy == nullptr) return false;
  if (message == 0) return mCopy->onTalk();
  if (message == 15) {
    mCopy->onWaterHit(sender);
    return true;
  }
  if (sender != nullptr && sender->mActorKind == kGoalSenderKind) mCopy->reachGoal();
  return false;
}

ERuvioManager::ERuvioManager(const char* name) : EnemyManager(name) {}

ERuvioManager::~ERuvioManager() { resetParams(); }

void ERuvioManager::load(ZSPInputStream& stream) {
  // Set before the base load so that it already finds this manager's block. A block that exists is
  // kept, so a repeated load does not make a second one.
  if (mParams == nullptr) mParams = new (std::nothrow) TGenericEnemyParams(kParamPath);
  EnemyManager::load(stream);
}

TGenericEnemy* ERuvioManager::createEnemy() { return makeWhole<ERuvio>(); }

// ---- Builtins ----

namespace {

// The copy of the script's actor argument; null when it names no copy.
TRuvioCopy* eruvioCopyOf(TSpcInterpreter* interp, const TSpcValue& value) {
  // An object of another class fails the cast and gives null, and so does an ERuvio whose body was
  // never made. Callers treat both alike.
  auto* owner = dynamic_cast<ERuvio*>(SpcTakeObject(interp, value));
  return owner != nullptr ? owner->mCopy.get() : nullptr;
}

// The runner is looked up by name on each call, so no pointer to it is held between calls.
TRuvioCopy* eruvioRunner(TSpcInterpreter* interp) {
  auto* owner = dynamic_cast<ERuvio*>(SpcFindObject(interp, ERuvio::kRunnerName));
  return owner != nullptr ? owner->mCopy.get() : nullptr;
}

// Like the other builtins here, it settles the argument count, pops what it needs and pushes
// exactly one integer, even when there is no copy. That keeps the script's stack balanced. A
// missing copy answers 0, the same as one that has not arrived.
void nativeIsERuvioReachedToGoal(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const TRuvioCopy* copy = eruvioCopyOf(interp, interp->pop());
  interp->pushInt(copy != nullptr && copy->mCopyState == TRuvioCopy::kStateReachedGoal ? 1 : 0);
}

void nativeIsERuvioDownWaitingToTalk(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const TRuvioCopy* copy = eruvioCopyOf(interp, interp->pop());
  interp->pushInt(copy != nullptr && copy->mCopyState == TRuvioCopy::kStateDown ? 1 : 0);
}

void nativeStartERuvioRunAway(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  if (TRuvioCopy* copy = eruvioCopyOf(interp, interp->pop())) copy->startRunAway();
  interp->pushInt(0);
}

void nativeStartERuvioGateDrawing(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  if (TRuvioCopy* copy = eruvioCopyOf(interp, interp->pop())) copy->startGateDrawing();
  interp->pushInt(0);
}

void nativeStartERuvioDisappear(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  if (TRuvioCopy* copy = eruvioCopyOf(interp, interp->pop())) copy->startDisappear(TRuvioCopy::kStateGone);
  interp->pushInt(0);
}

void nativeStartDidivuvu(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  // The argument is a run number, not an actor. It is popped before the runner is looked up, so
  // the stack ends the same with or without one.
  const std::int32_t run = interp->pop().asInt();
  if (TRuvioCopy* copy = eruvioRunner(interp)) copy->startDidivuvu(run);
  interp->pushInt(0);
}

// Without a runner in the scene there is no reach flag: 0.
void nativeDidivUvuReachFlag(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  const TRuvioCopy* copy = eruvioRunner(interp);
  // Reading does not clear the flag, so repeated calls keep answering 1 for as long as the body
  // leaves it set.
  interp->pushInt(copy != nullptr && (copy->mCopyFlags & TRuvioCopy::kFlagReached) != 0 ? 1 : 0);
}

}  // namespace

// The strings are the names scripts call: a C++ function can be renamed freely, but changing a
// string cuts off the scripts that use it.
void bindERuvioNatives(TSpcScript& script) {
  script.bindNative("isERuvioReachedToGoal", nativeIsERuvioReachedToGoal);
  script.bindNative("isERuvioDownWaitingToTalk", nativeIsERuvioDownWaitingToTalk);
  script.bindNative("startERuvioRunAway", nativeStartERuvioRunAway);
  script.bindNative("startERuvioGateDrawing", nativeStartERuvioGateDrawing);
  script.bindNative("startERuvioDisappear", nativeStartERuvioDisappear);
  script.bindNative("startDidivuvu", nativeStartDidivuvu);
  script.bindNative("didivUvuReachFlag", nativeDidivUvuReachFlag);
}
