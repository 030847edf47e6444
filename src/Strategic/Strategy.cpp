/*
 * Loads the stage's groups from a stream into slots by their own index, then performs them through
 * those slots. Whatever a slot cannot take goes to a list that afterLoad and search also visit but
 * perform does not. The global pointer is set only once load has finished its loop, and the
 * destructor clears it.
 */
#include "Strategic/Strategy.h"

#include <initializer_list>
#include <new>

#include "Strategic/HitCheckGrid.h"
#include "System/SmallObjects.h"
#include "Zcore/ZCOHeap.h"
#include "Zstream/ZSPStream.h"

TStrategy* gpStrategy = nullptr;

TStrategy::TStrategy(const char* name) : TViewObj(name) {}

TStrategy::~TStrategy() {
  delete mHitCheckGrid;
  // Only the current strategy clears the pointer, so destroying an older one leaves its successor
  // in place.
  if (gpStrategy == this) gpStrategy = nullptr;
}

void TStrategy::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  if (mHitCheckGrid == nullptr) mHitCheckGrid = new (std::nothrow) THitCheckGrid();
  const std::uint32_t count = ZSGReadU32(stream);
  // Every block takes at least its size field, so a count past the bytes left ends at the first
  // short read.
  for (std::uint32_t i = 0; i < count && !stream.hasError(); ++i) {
    ZSPMemoryInputStream sub;
    TNameRef* object = TNameRef::createFromStream(stream, sub);
    if (object == nullptr) continue;
    auto* group = dynamic_cast<IdxGroupObj*>(object);
    if (group == nullptr) {
      ZCOReportf("TStrategy: %s is not a group; it is kept out of the slots\n", object->mName);
      object->load(sub);
      mUnslotted.pushBack(object);
      continue;
    }
    // The group is reachable through search while its own load runs. Slot 15 is emptied again
    // before the index test, or a group of index 15 would find itself there and count as already
    // taken.
    mGroups[kLoadingSlot] = group;
    group->load(sub);
    mGroups[kLoadingSlot] = nullptr;
    if (group->mIndex >= kGroupSlots || mGroups[group->mIndex] != nullptr) {
      ZCOReportf("TStrategy: group %s has index %u, %s; it is kept out of the slots\n", group->mName,
                 static_cast<unsigned>(group->mIndex), group->mIndex >= kGroupSlots ? "past the 16 slots" : "already taken");
      mUnslotted.pushBack(group);
      continue;
    }
    mGroups[group->mIndex] = group;
  }
  gpStrategy = this;
}

void TStrategy::afterLoad() {
  TNameRef::afterLoad();
  for (IdxGroupObj* group : mGroups)
    if (group != nullptr) group->afterLoad();
  for (auto* n = mUnslotted.begin(); n != mUnslotted.end(); n = n->mNext) static_cast<TNameRef*>(n->mValue)->afterLoad();
}

TNameRef* TStrategy::search(std::uint32_t key, const char* name) {
  if (TNameRef* found = TNameRef::search(key, name)) return found;
  for (IdxGroupObj* group : mGroups)
    if (group != nullptr)
      if (TNameRef* found = group->search(key, name)) return found;
  for (auto* n = mUnslotted.begin(); n != mUnslotted.end(); n = n->mNext)
    if (TNameRef* found = static_cast<TNameRef*>(n->mValue)->search(key, name)) return found;
  return nullptr;
}

void TStrategy::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & 0x3) != 0)
    for (std::uint32_t index : {0u, 3u, 4u, 11u, 6u, 9u})
      if (mGroups[index] != nullptr) runMasked(mGroups[index], passFlags, context);
  // This order adds group 5 between 4 and 11. Flags holding both 0x8 and a bit of 0x3, such as
  // 0x9, run both loops, so group 0 is handed to runMasked twice.
  if ((passFlags & 0x8) != 0)
    for (std::uint32_t index : {0u, 3u, 4u, 5u, 11u, 6u, 9u})
      if (mGroups[index] != nullptr) runMasked(mGroups[index], passFlags, context);
}
