/*
 * Keeps an array of actors whose size comes from the scene stream and runs each pass over it in
 * array order. The load step sets the capacity that later additions fill, and an actor's stored
 * index is its slot, so a removal renumbers the actors it moves. The live manager adds a step
 * ahead of calculation passes: it writes the clipped and frozen bits into the actors' live flags,
 * then hands over to the base pass. Passes can be timed by a scoped pair of frame meter samples.
 */
#include "Strategic/ActorManager.h"

#include <new>

#include "Camera/CubeVolume.h"
#include "Camera/PolarSubCamera.h"
#include "Enemy/Conductor.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/ViewClip.h"
#include "Strategic/gxstate/LightManager.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/script/SpcScript.h"
#include "System/FrameMeter.h"
#include "Zcore/ZCOHeap.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os_time.h"

namespace {

// A stretch of a timed manager's pass between a start sample (tick, -1) and an end sample (tick, 0)
// of the frame meter; untimed without the flag or without a meter.
class TMeterSpan {
public:
  // The meter is looked up once and kept, so both samples go to the same one and a flag changed
  // during the pass cannot leave a start without its end.
  explicit TMeterSpan(const TActorManagerBase& manager)
      : mMeter((manager.mFlags & TActorManagerBase::kFlagFrameMeter) != 0 ? TFrameMeter::instance() : nullptr) {
    if (mMeter != nullptr) mMeter->addSample(TFrameMeter::kCpuList, OSTickNow(), 0xFFFFFFFFu);
  }
  ~TMeterSpan() {
    if (mMeter != nullptr) mMeter->addSample(TFrameMeter::kCpuList, OSTickNow(), 0);
  }
  TMeterSpan(const TMeterSpan&) = delete;
  TMeterSpan& operator=(const TMeterSpan&) = delete;

private:
  TFrameMeter* const mMeter;
};

}  // namespace

TActorManagerBase::TActorManagerBase(const char* name) : TViewObj(name) {}

// Deletes the array but not the actors. One whose mManager names a different manager keeps that
// link.
TActorManagerBase::~TActorManagerBase() {
  for (std::uint32_t i = 0; mActors != nullptr && i < mCount; ++i) {
    if (mActors[i] != nullptr && mActors[i]->mManager == this) mActors[i]->mManager = nullptr;
  }
  delete[] mActors;
}

void TActorManagerBase::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  char character[256];
  mCharacter = stream.readStringInto(character, sizeof character) != nullptr
                   ? TNameRefFactory::searchRoot(TNameRef::hashName(character), character)
                   : nullptr;
  const std::uint32_t capacity = ZSGReadU32(stream);
  // Tested before the number is used: a failed read leaves the current array and counts as they
  // were.
  if (stream.hasError()) return;
  if (capacity > kMaxCapacity) {
    ZCOReportf("TActorManagerBase %s: capacity %u is above %u; the manager takes no actors\n", mName,
               static_cast<unsigned>(capacity), static_cast<unsigned>(kMaxCapacity));
    return;
  }
  delete[] mActors;
  mActors = new (std::nothrow) TLiveActor*[capacity]();
  // After a failed allocation the capacity is 0, so addActor refuses every actor and does not
  // write through the null array.
  mCapacity = mActors != nullptr ? capacity : 0;
  mCount = 0;
}

bool TActorManagerBase::addActor(TLiveActor* actor) {
  if (mCount >= mCapacity) {
    ZCOReportf("TActorManagerBase %s: no room for %s (capacity %u)\n", mName, actor->mName,
               static_cast<unsigned>(mCapacity));
    return false;
  }
  // The cast loses nothing: mCount is below a capacity of at most 0x10000, so the highest index is
  // 0xFFFF. The actor's mManager is not set here.
  actor->mManagerIndex = static_cast<std::uint16_t>(mCount);
  mActors[mCount++] = actor;
  return true;
}

// The manager link is cleared even when the actor is not in the array, as after a refused
// addActor.
void TActorManagerBase::removeActor(TLiveActor* actor) {
  if (actor->mManager == this) actor->mManager = nullptr;
  for (std::uint32_t i = 0; mActors != nullptr && i < mCount; ++i) {
    if (mActors[i] != actor) continue;
    // Shifting keeps the order of the rest. Removing slot 1 of 4 moves slots 2 and 3 to 1 and 2,
    // rewrites their indices and clears slot 3.
    for (std::uint32_t j = i + 1; j < mCount; ++j) {
      mActors[j - 1] = mActors[j];
      mActors[j - 1]->mManagerIndex = static_cast<std::uint16_t>(j - 1);
    }
    mActors[--mCount] = nullptr;
    return;
  }
}

// The manager's own match wins over its actors; among those, the first in array order that finds
// the key does.
TNameRef* TActorManagerBase::search(std::uint32_t key, const char* name) {
  if (TNameRef* found = TNameRef::search(key, name)) return found;
  for (std::uint32_t i = 0; i < mCount; ++i)
    if (TNameRef* found = mActors[i]->search(key, name)) return found;
  return nullptr;
}

void TActorManagerBase::perform(std::uint32_t passFlags, TGfxContext& context) {
  const TMeterSpan span(*this);
  // An actor that goes in its pass closes the gap behind it: the one moved into its place is next.
  for (std::uint32_t i = 0; i < mCount;) {
    TLiveActor* actor = mActors[i];
    runMasked(actor, passFlags, context);
    // The old pointer is only compared, not followed, since the actor may be gone. With A, B, C
    // and B leaving at i = 1, C now sits in slot 1, so i stays and C runs next.
    if (i < mCount && mActors[i] == actor) ++i;
  }
}

// One shared bit is enough to match; a mask of several flags does not ask for all of them.
TLiveActor* TActorManagerBase::findActorWithFlag(std::uint32_t mask) const {
  for (std::uint32_t i = 0; i < mCount; ++i)
    if ((mActors[i]->mLiveFlag & mask) != 0) return mActors[i];
  return nullptr;
}

namespace {

// The room and area tests take a point at about the height of an actor's middle.
Vec RaisedPoint(const Vec& position) { return {position.x, position.y + 75.0f, position.z}; }

}  // namespace

void TActorManagerBase::clipActors(const TGfxContext& context, float far, float radius) {
  // Without a game camera there is no view to clip against: everything stays drawn.
  const CPolarSubCamera* camera = gpCamera;
  // The planes depend on the camera and on far, not on an actor, so one calculation serves the
  // whole loop.
  if (camera != nullptr) calcViewFrustumPlanes(camera->mFovy, camera->mAspect, context.nearZ, far);
  for (std::uint32_t i = 0; i < mCount; ++i) {
    TLiveActor* actor = mActors[i];
    bool clipped = false;
    if ((actor->mLiveFlag & TLiveActor::LIVE_CLIP_TEST) != 0 && camera != nullptr) {
      if ((actor->mLiveFlag & TLiveActor::LIVE_CUBE_CULL) != 0 && isInOtherFastCube(RaisedPoint(actor->mPosition))) {
        clipped = true;
      } else {
        clipped = !isSphereInViewFrustum(context, actor->mPosition, radius);
      }
    }
    // The bit is rewritten on each call, so an actor that does not take part in the clip test
    // loses a clipped mark left from before.
    if (clipped) {
      actor->mLiveFlag |= TLiveActor::LIVE_CLIPPED;
    } else {
      actor->mLiveFlag &= ~static_cast<std::uint32_t>(TLiveActor::LIVE_CLIPPED);
    }
  }
}

// The script binary belongs to the resource loader; only the wrapper is the manager's.
LiveManager::LiveManager(const char* name) : TActorManagerBase(name) {
  if (gConductor != nullptr) gConductor->registerManager(this);
  markLightSetUsed(1);
}

LiveManager::~LiveManager() {
  // Done before the base destructor frees the array, while the manager is still whole.
  if (gConductor != nullptr) gConductor->forget(this);
  delete mScript;
}

void LiveManager::load(ZSPInputStream& stream) {
  TActorManagerBase::load(stream);
  // Must follow the base load, which finds the character whose folder the script comes from.
  loadScript();
}

void LiveManager::freezeActorsOutsideArea() {
  const TCubeVolumeSet* area = gCubeSets[kCubeArea];
  for (std::uint32_t i = 0; i < mCount; ++i) {
    TLiveActor* actor = mActors[i];
    if (isVisibleFromCurrent(area, RaisedPoint(actor->mPosition))) {
      actor->mLiveFlag &= ~static_cast<std::uint32_t>(TLiveActor::LIVE_FROZEN);
    } else {
      actor->mLiveFlag |= TLiveActor::LIVE_FROZEN;
    }
  }
}

bool LiveManager::firstActorHasBinder() const { return mCount != 0 && mActors[0]->hasBinder(); }

void LiveManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassCalc) != 0) {
    // This span closes with the block, before the base pass opens its own: a timed calculation
    // pass gives two spans in a row, not nested ones.
    const TMeterSpan span(*this);
    clipActorsDefault(context);
    freezeActorsOutsideArea();
  }
  TActorManagerBase::perform(passFlags, context);
}
