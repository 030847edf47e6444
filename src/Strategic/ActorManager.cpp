#include "Strategic/ActorManager.h"

#include <new>

#include "Strategic/liveactor/LiveActor.h"
#include "Zcore/ZCOHeap.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"

TActorManagerBase::TActorManagerBase(const char* name) : TViewObj(name) {}

TActorManagerBase::~TActorManagerBase() { delete[] mActors; }

void TActorManagerBase::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  char character[256];
  mCharacter = stream.readStringInto(character, sizeof character) != nullptr
                   ? TNameRefFactory::searchRoot(TNameRef::hashName(character), character)
                   : nullptr;
  const std::uint32_t capacity = ZSGReadU32(stream);
  if (stream.hasError()) return;
  if (capacity > kMaxCapacity) {
    ZCOReportf("TActorManagerBase %s: capacity %u is above %u; the manager takes no actors\n", mName,
               static_cast<unsigned>(capacity), static_cast<unsigned>(kMaxCapacity));
    return;
  }
  delete[] mActors;
  mActors = new (std::nothrow) TLiveActor*[capacity]();
  mCapacity = mActors != nullptr ? capacity : 0;
  mCount = 0;
}

bool TActorManagerBase::addActor(TLiveActor* actor) {
  if (mCount >= mCapacity) {
    ZCOReportf("TActorManagerBase %s: no room for %s (capacity %u)\n", mName, actor->mName,
               static_cast<unsigned>(mCapacity));
    return false;
  }
  actor->mManagerIndex = static_cast<std::uint16_t>(mCount);
  mActors[mCount++] = actor;
  return true;
}

TNameRef* TActorManagerBase::search(std::uint32_t key, const char* name) {
  if (TNameRef* found = TNameRef::search(key, name)) return found;
  for (std::uint32_t i = 0; i < mCount; ++i)
    if (TNameRef* found = mActors[i]->search(key, name)) return found;
  return nullptr;
}

void TActorManagerBase::perform(std::uint32_t passFlags, TGfxContext& context) {
  for (std::uint32_t i = 0; i < mCount; ++i) runMasked(mActors[i], passFlags, context);
}

TLiveActor* TActorManagerBase::findActorWithFlag(std::uint32_t mask) const {
  for (std::uint32_t i = 0; i < mCount; ++i)
    if ((mActors[i]->mLiveFlag & mask) != 0) return mActors[i];
  return nullptr;
}
