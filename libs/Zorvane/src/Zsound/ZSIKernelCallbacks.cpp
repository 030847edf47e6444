// Update callbacks and the one-shot queue; both run on the audio thread only, the queue is
// appended to with interrupts blocked.
#include "Zsound/ZSIKernelCallbacks.h"

#include "Zsound/ZSIAudioHeap.h"
#include "port/console/os/os_interrupt.h"

namespace {

constexpr int kEntries = 16;

// A null function marks a free slot, which is what Add looks for and what Run leaves behind when
// it empties an entry.
struct Entry {
  KernelCallback function;
  void* argument;
  std::uint8_t kind;  // 1 first, 0 after the DSP work
};
Entry* sTable = nullptr;

// The queue head doubles as the queue's identity in each item's mQueue.
KernelQueueItem sQueueHead{};
KernelQueueItem* sQueueTail = nullptr;

// The duplicate check ignores the kind, so one function and argument pair cannot be registered
// both before and after the DSP work.
std::int32_t Add(KernelCallback function, void* argument, std::uint8_t kind) {
  if (sTable == nullptr || kernelFindCallback(function, argument) >= 0) return -1;
  for (int i = 0; i < kEntries; ++i) {
    if (sTable[i].function == nullptr) {
      sTable[i] = {function, argument, kind};
      return i;
    }
  }
  return -1;
}

void Run(std::uint8_t kind) {
  if (sTable == nullptr) return;
  for (int i = 0; i < kEntries; ++i) {
    Entry& e = sTable[i];
    // Removal empties the slot in place and moves no other entry, so indexes handed out earlier
    // stay valid during and after the pass.
    if (e.function != nullptr && e.kind == kind && e.function(e.argument) == -1) e = {};
  }
}

// Drains the queue until it is empty. Each item is unlinked with interrupts blocked but called
// with them restored, and its links are cleared first, so its function may queue the same item
// again; that call then runs in this same drain. Returning 0 keeps the runner registered.
std::int32_t RunQueue(void*) {
  for (;;) {
    const int enabled = OSBlockInterrupts();
    KernelQueueItem* item = sQueueHead.mNext;
    if (item != nullptr) {
      sQueueHead.mNext = item->mNext;
      // A tail left on the removed item would make queueOnce link behind it, and the head would
      // never reach the new item.
      if (sQueueHead.mNext == nullptr) sQueueTail = nullptr;
      item->mNext = nullptr;
      item->mQueue = nullptr;
    }
    OSSetInterruptState(enabled);
    if (item == nullptr) return 0;
    item->mFunction(item->mArgument);
  }
}

}  // namespace

void kernelCallbacksInit() {
  if (sTable != nullptr) return;
  sTable = static_cast<Entry*>(audioAlloc(sizeof(Entry) * kEntries));
  if (sTable == nullptr) return;
  for (int i = 0; i < kEntries; ++i) sTable[i] = {};
  sQueueHead = {};
  sQueueTail = nullptr;
  kernelAddCallback(RunQueue, nullptr);
}

std::int32_t kernelAddCallback(KernelCallback function, void* argument) { return Add(function, argument, 0); }
std::int32_t kernelAddFirstCallback(KernelCallback function, void* argument) { return Add(function, argument, 1); }

std::int32_t kernelFindCallback(KernelCallback function, void* argument) {
  if (sTable == nullptr) return -1;
  for (int i = 0; i < kEntries; ++i) {
    if (sTable[i].function == function && sTable[i].argument == argument) return i;
  }
  return -1;
}

void kernelRunFirstCallbacks() { Run(1); }
void kernelRunCallbacks() { Run(0); }

// Must not be used on a queued item: clearing mNext would cut off the items behind it.
int queueItemInit(KernelQueueItem* item, void (*function)(void*), void* argument) {
  *item = {nullptr, nullptr, function, argument};
  return 1;
}

// The item is linked, not copied, so it has to stay alive until its function has been called.
int queueOnce(KernelQueueItem* item) {
  const int enabled = OSBlockInterrupts();
  if (item->mQueue != nullptr) {
    OSSetInterruptState(enabled);
    return 0;
  }
  item->mQueue = &sQueueHead;
  item->mNext = nullptr;
  if (sQueueTail != nullptr) sQueueTail->mNext = item;
  else sQueueHead.mNext = item;
  sQueueTail = item;
  OSSetInterruptState(enabled);
  return 1;
}
