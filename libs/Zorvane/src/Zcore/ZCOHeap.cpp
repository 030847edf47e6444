// The heap tree, disposables, the static wrappers, arena set-up and the global allocation body.
#include "Zcore/ZCOHeap.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Zcore/ZCOAddress.h"
#include "Zcore/ZCOHeapOS.h"
#include "port/console/os/os.h"
#include "port/console/osheap/os_heap.h"
#include "platform/exit_codes.h"

// Arranges heaps in a tree of address ranges, so that a block's owner can be found from its
// address; the static wrappers and the bodies of global new and delete build on that lookup.
// Disposable objects register with the heap they lie in, which can then run their destructors when
// its memory is released. A release that cannot enter a heap at once is queued and freed later by
// drainDeferredReleases. setupArena records the address bounds by which deleteImpl tells engine
// blocks from process-heap blocks.
ZCOHeap* ZCOHeap::sRootHeap = nullptr;
ZCOHeap* ZCOHeap::sSystemHeap = nullptr;
ZCOHeap* ZCOHeap::sCurrentHeap = nullptr;
ZCOAllocFailureCallback ZCOHeap::sAllocFailureCallback = nullptr;
std::atomic<std::uintptr_t> ZCOHeap::sMemoryBase{0};
std::uintptr_t ZCOHeap::sArenaStart = 0;
std::atomic<std::uintptr_t> ZCOHeap::sArenaEnd{0};
std::uint32_t ZCOHeap::sMemorySize = 0;
// Head of a stack of waiting releases, newest first: any thread may push one node, and the drain
// takes the whole chain in a single exchange.
std::atomic<ZCOHeap::DeferredRelease*> ZCOHeap::sDeferredReleases{nullptr};
constinit thread_local std::int32_t ZCOHeap::sHeldLocks = 0;
constinit thread_local bool ZCOHeap::sDraining = false;

namespace {

constexpr const char* kHeapUnit = "libs/Zorvane/src/Zcore/ZCOHeap";

// The heap that owned the last block looked up: releases come in runs from one heap, and a leaf
// heap that holds an address strictly inside its bounds is the heap the walk from the root would
// find. Cleared when the heap dies or the tree gets another root.
std::atomic<ZCOHeap*> gLastOwner{nullptr};

}  // namespace

int ZCOReportf(const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  const int length = std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return zco_os::reportPrint(text, length);
}

// Registration goes by where the object lies: one placed in a heap's block joins that heap's list,
// while one on the host stack or in process memory normally finds no owner and stays unregistered.
ZCODisposable::ZCODisposable() : mOwnerHeap(nullptr), mDisposerLink(this) {
  mOwnerHeap = ZCOHeap::findOwnerHeap(this);
  if (mOwnerHeap != nullptr) mOwnerHeap->mDisposerList.append(&mDisposerLink);
}

ZCODisposable::~ZCODisposable() {
  // The owner is null here when the heap died first, as its destructor clears the field; the dead
  // heap's list is then left alone.
  if (mOwnerHeap != nullptr) mOwnerHeap->mDisposerList.remove(&mDisposerLink);
  mDisposerLink.unlink();
}

ZCOHeapState::ZCOHeapState(ZCOHeap* heap, bool compareOnDestroy)
    : ZCOHeapState(heap, kWholeHeap, compareOnDestroy) {}

ZCOHeapState::ZCOHeapState(ZCOHeap* heap, std::uint32_t id, bool compareOnDestroy)
    : mId(id), mHeap(heap), mCompareOnDestroy(compareOnDestroy ? 1 : 0) {
  heap->recordState(this, id);
}

ZCOHeap::ZCOHeap(void* start, std::uint32_t size, ZCOHeap* parent, bool reportErrors)
    : mStart(start),
      mEnd(static_cast<std::uint8_t*>(start) + size),
      mSize(size),
      mTreeLink(this),
      mReportErrors(reportErrors ? 1 : 0) {
  mMutex = {};
  if (parent != nullptr) {
    parent->mChildList.append(&mTreeLink);
    // The first child takes over both roles from the root: with heaps A and then B created under
    // it, A becomes system and current heap and B changes nothing.
    if (sSystemHeap == sRootHeap) sSystemHeap = this;
    if (sCurrentHeap == sRootHeap) sCurrentHeap = this;
  } else {
    // A heap without a parent takes both roles but does not become the root; that needs
    // makeRootHeap.
    sSystemHeap = this;
    sCurrentHeap = this;
  }
  // Installs the default only when no callback is set, so one chosen earlier survives the creation
  // of further heaps.
  if (mReportErrors && sAllocFailureCallback == nullptr) sAllocFailureCallback = reportAllocFailure;
}

ZCOHeap::~ZCOHeap() {
  // Also when another heap is remembered: a dying root leaves its children outside the tree.
  gLastOwner.store(nullptr, std::memory_order_relaxed);
  // Unlinking and clearing the root must come before the successor is chosen, or the dying heap
  // could be picked again as first child or as root.
  mTreeLink.unlink();
  // A destroyed root leaves no tree behind; the roles below then fall to nobody.
  if (sRootHeap == this) sRootHeap = nullptr;
  auto successor = []() -> ZCOHeap* {
    if (sRootHeap == nullptr) return nullptr;
    ZSPPtrLink* first = sRootHeap->mChildList.first();
    return first != nullptr ? first->objectAs<ZCOHeap>() : sRootHeap;
  };
  if (sCurrentHeap == this) sCurrentHeap = successor();
  if (sSystemHeap == this) sSystemHeap = successor();
  // The objects are not destroyed here, only cut loose, so that their own destructors later do not
  // reach into this list. Running them is the work of destroyDisposers.
  while (ZSPPtrLink* link = mDisposerList.first()) {
    link->objectAs<ZCODisposable>()->mOwnerHeap = nullptr;
    mDisposerList.remove(link);
  }
  while (ZSPPtrLink* link = mChildList.first()) mChildList.remove(link);
}

ZCOHeap* ZCOHeap::makeRootHeap(ZCOHeap* heap) {
  ZCOHeap* previous = sRootHeap;
  sRootHeap = heap;
  // The remembered heap may lie outside the new tree, and a hit on it would bypass the walk from
  // the new root.
  gLastOwner.store(nullptr, std::memory_order_relaxed);
  return previous;
}

ZCOHeap* ZCOHeap::makeSystemHeap(ZCOHeap* heap) {
  ZCOHeap* previous = sSystemHeap;
  sSystemHeap = heap;
  return previous;
}

ZCOHeap* ZCOHeap::makeCurrentHeap(ZCOHeap* heap) {
  ZCOHeap* previous = sCurrentHeap;
  sCurrentHeap = heap;
  return previous;
}

// Children are asked first, so the deepest heap wins: with a root at 0x1000 to 0x9000 and a child
// at 0x2000 to 0x4000, 0x3000 gives the child and 0x5000 the root. The end address itself counts
// as inside, so where two siblings touch, the earlier one in the list gets the boundary.
ZCOHeap* ZCOHeap::findContaining(const void* address) {
  const std::uintptr_t a = ZCOAddressOf(address);
  if (a < ZCOAddressOf(mStart) || a > ZCOAddressOf(mEnd)) return nullptr;
  for (ZSPPtrLink* link = mChildList.first(); link != nullptr; link = link->next()) {
    if (ZCOHeap* found = link->objectAs<ZCOHeap>()->findContaining(address)) return found;
  }
  return this;
}

// Only a remembered heap without children can answer directly, since otherwise a child might be
// the true owner. A failed walk leaves the remembered heap in place.
ZCOHeap* ZCOHeap::findOwnerHeap(const void* address) {
  const std::uintptr_t a = ZCOAddressOf(address);
  ZCOHeap* last = gLastOwner.load(std::memory_order_relaxed);
  // Strictly inside: an address on a boundary may belong to a neighbour the walk meets first.
  if (last != nullptr && ZCOAddressOf(last->mStart) < a && a < ZCOAddressOf(last->mEnd) &&
      last->mChildList.first() == nullptr) {
    return last;
  }
  ZCOHeap* owner = sRootHeap != nullptr ? sRootHeap->findContaining(address) : nullptr;
  if (owner != nullptr) gLastOwner.store(owner, std::memory_order_relaxed);
  return owner;
}

bool ZCOHeap::inSolidHeap(const void* address) {
  const ZCOHeap* owner = findOwnerHeap(address);
  return owner != nullptr && owner->heapTag() == kTagSolid;
}

ZCOHeap* ZCOHeap::parentHeap() const {
  ZSPPtrList* list = mTreeLink.list();
  if (list == nullptr) return nullptr;
  // The tree link only ever sits in a parent's child list.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  constexpr std::size_t offset = offsetof(ZCOHeap, mChildList);
#pragma GCC diagnostic pop
  // The list is a member of the parent, so stepping back by its offset gives the parent: a list at
  // 0x1040 with an offset of 0x40 belongs to the heap at 0x1000. A root sits in no list and has
  // already returned null.
  return reinterpret_cast<ZCOHeap*>(reinterpret_cast<std::uint8_t*>(list) - offset);
}

bool ZCOHeap::setReportErrors(bool flag) {
  const bool previous = mReportErrors != 0;
  mReportErrors = flag ? 1 : 0;
  return previous;
}

// Null restores the default reporter rather than switching reporting off; setReportErrors does
// that for a single heap.
ZCOAllocFailureCallback ZCOHeap::setAllocFailureCallback(ZCOAllocFailureCallback callback) {
  ZCOAllocFailureCallback previous = sAllocFailureCallback;
  sAllocFailureCallback = callback != nullptr ? callback : reportAllocFailure;
  return previous;
}

void ZCOHeap::reportAllocFailure(ZCOHeap* heap, std::uint32_t size, std::int32_t alignment) {
  OSPrintReport("[port] ZCOHeap alloc failure: heap %p size 0x%x align %d (free 0x%x, max block 0x%x)\n",
                static_cast<void*>(heap), size, alignment, static_cast<unsigned int>(heap->totalFreeSize()),
                static_cast<unsigned int>(heap->getFreeSize()));
  OSPanic("libs/Zorvane/src/Zcore/ZCOHeap", 694, "abort\n");
}

void ZCOHeap::callAllocFailure(std::uint32_t size, std::int32_t alignment) {
  if (mReportErrors && sAllocFailureCallback != nullptr) sAllocFailureCallback(this, size, alignment);
}

void* ZCOHeap::alloc(std::uint32_t size, std::int32_t alignment, ZCOHeap* heap) {
  OSPreemptionCheck();
  if (heap == nullptr) heap = sCurrentHeap;
  if (heap == nullptr) return nullptr;
  return heap->alloc(size, alignment);
}

// The chosen heap is stored in *from before anything can fail, and it must be the one used when
// the memory is given back. The order is the given parent, the root, then the current heap.
void* ZCOHeap::allocForChild(std::uint32_t size, std::int32_t alignment, ZCOHeap* parent, std::uint32_t recordSpace,
                             std::uint32_t minimumRange, ZCOHeap** from) {
  ZCOHeap* heap = parent != nullptr ? parent : sRootHeap;
  if (heap == nullptr) heap = sCurrentHeap;
  *from = heap;
  if (heap == nullptr) return nullptr;
  void* memory = alloc(size, alignment, heap);
  if (memory == nullptr) return nullptr;
  // Computed in 64 bits so that a size below the record space turns negative: 0x20 less 0x90 is
  // -0x70, which fails the test, where unsigned 32-bit arithmetic would give a huge range.
  const std::int64_t range = std::int64_t{size} - recordSpace;
  if (range < minimumRange) {
    OSPrintReport("bad size %d\n", static_cast<int>(range));
    free(memory, heap);
    return nullptr;
  }
  return memory;
}

void ZCOHeap::free(void* pointer, ZCOHeap* heap) {
  if (pointer == nullptr) return;
  // A null heap is queued as null, and the owner is then looked up at the time of the drain. A
  // pointer that no heap contains is ignored.
  if (releaseMustWait()) {
    deferRelease(pointer, heap);
    return;
  }
  if (heap == nullptr) heap = findOwnerHeap(pointer);
  if (heap != nullptr) heap->free(pointer);
}

std::int32_t ZCOHeap::resize(void* pointer, std::uint32_t newSize, ZCOHeap* heap) {
  if (heap == nullptr) heap = findOwnerHeap(pointer);
  return heap != nullptr ? heap->resize(pointer, newSize) : -1;
}

std::int32_t ZCOHeap::getSize(void* pointer, ZCOHeap* heap) {
  if (heap == nullptr) heap = findOwnerHeap(pointer);
  return heap != nullptr ? heap->getSize(pointer) : -1;
}

// The base version only runs the destructors of registered objects; it does not itself give back
// any blocks.
void ZCOHeap::releaseAll() { destroyDisposers(); }

void ZCOHeap::deferRelease(void* pointer, ZCOHeap* heap) {
  // Uses malloc rather than new, because the replaced global new could lead into an engine heap,
  // which the caller must not enter now.
  auto* node = static_cast<DeferredRelease*>(std::malloc(sizeof(DeferredRelease)));
  if (node == nullptr) {
    std::fprintf(stderr, "[port] engine heap: no memory to queue the release of %p; the block stays allocated\n",
                 pointer);
    return;
  }
  node->pointer = pointer;
  node->heap = heap;
  node->next = sDeferredReleases.load(std::memory_order_relaxed);
  // A failed exchange writes the current head into node->next, so the empty loop simply tries
  // again. The release order makes the node's fields visible to the acquiring exchange in the
  // drain.
  while (!sDeferredReleases.compare_exchange_weak(node->next, node, std::memory_order_release,
                                                  std::memory_order_relaxed)) {
  }
}

void ZCOHeap::drainDeferredReleases() {
  // sDraining stops a free made inside the loop from starting a second drain on the same thread.
  if (sDeferredReleases.load(std::memory_order_relaxed) == nullptr || sDraining || releaseMustWait()) return;
  struct Guard {
    Guard() { sDraining = true; }
    ~Guard() { sDraining = false; }
  } guard;
  // Each round takes what was queued so far; releases queued meanwhile wait for the next round.
  while (DeferredRelease* newest = sDeferredReleases.exchange(nullptr, std::memory_order_acquire)) {
    // The chain arrives newest first, so it is reversed: C, B, A becomes A, B, C, and the blocks
    // are freed in the order they were queued.
    DeferredRelease* oldest = nullptr;
    while (newest != nullptr) {
      DeferredRelease* next = newest->next;
      newest->next = oldest;
      oldest = newest;
      newest = next;
    }
    while (oldest != nullptr) {
      DeferredRelease* node = oldest;
      // Stepped on before the node is freed below, since its next pointer is gone after that.
      oldest = node->next;
      ZCOHeap* heap = node->heap != nullptr ? node->heap : findOwnerHeap(node->pointer);
      if (heap != nullptr) heap->free(node->pointer);
      std::free(node);
    }
  }
}

void ZCOHeap::usedFromHostThread() {
  OSPanic(kHeapUnit, __LINE__,
          "ZCOHeap %p: used from a host thread that runs no emulated thread; such threads allocate from the "
          "process heap and may only release engine memory",
          static_cast<void*>(this));
}

// Waking up does not prove the mutex is free, as another thread may have taken it first, so the
// owner is tested again each time. On return the mutex has no owner, but it has not been taken for
// the caller.
void ZCOHeap::waitForBlocks() {
  while (mMutex.mOwner != nullptr) {
    if (!zco_os::callerIsGameThread()) {
      OSPanic(kHeapUnit, __LINE__, "ZCOHeap %p: held by another thread, and the caller cannot wait for it",
              static_cast<void*>(this));
    }
    // Tying the count to a scope keeps it right however the sleep is left.
    struct Waiting {
      explicit Waiting(ZCOHeapMutex& m) : mutex(m) { ++mutex.mWaiters; }
      ~Waiting() { --mutex.mWaiters; }
      ZCOHeapMutex& mutex;
    } waiting(mMutex);
    OSSleepOnQueue(&mMutex.mQueue);
  }
}

// Takes the first link afresh each round instead of walking, because a destructor may destroy
// other registered objects as well.
void ZCOHeap::destroyDisposers() {
  // Each destructor removes its own link.
  while (ZSPPtrLink* link = mDisposerList.first()) {
    ZCODisposable* object = link->objectAs<ZCODisposable>();
    // The destructor is virtual, so the whole derived object is torn down, while its storage stays
    // with the heap.
    object->~ZCODisposable();
    // A destructor that failed to unregister would loop forever.
    if (mDisposerList.first() == link) mDisposerList.remove(link);
  }
}

// The range is half open: with 0x1000 to 0x1100, an object at 0x1000 is destroyed and one at
// 0x1100 is kept.
void ZCOHeap::destroyDisposersIn(const void* from, const void* to) {
  const std::uintptr_t lo = ZCOAddressOf(from);
  const std::uintptr_t hi = ZCOAddressOf(to);
  ZSPPtrLink* link = mDisposerList.first();
  while (link != nullptr) {
    const std::uintptr_t at = ZCOAddressOf(link->object());
    if (at < lo || at >= hi) {
      link = link->next();
      continue;
    }
    // Saved first, because the link is part of the object about to be destroyed.
    ZSPPtrLink* before = link->prev();
    link->objectAs<ZCODisposable>()->~ZCODisposable();
    if (link->list() == &mDisposerList) mDisposerList.remove(link);
    // The destructor may have unlinked neighbours too; resume from a link still in the list.
    if (before != nullptr && before->list() != &mDisposerList) before = nullptr;
    link = before != nullptr ? before->next() : mDisposerList.first();
  }
}

// False, with both outputs untouched, when the arena is empty. A successful call leaves it empty,
// so a second call fails this way instead of handing out the same memory twice.
bool ZCOHeap::setupArena(void** start, std::uint32_t* size, int osHeapCount) {
  const std::uint32_t arenaStart = OSArenaStart();
  const std::uint32_t arenaEnd = OSArenaEnd();
  if (arenaStart == arenaEnd) return false;
  // Arena addresses become host pointers unchanged, so the emulated memory has to be mapped at
  // those same 32-bit addresses.
  void* table = reinterpret_cast<void*>(static_cast<std::uintptr_t>(arenaStart));
  void* tableEnd = OSSetupHeaps(table, reinterpret_cast<void*>(static_cast<std::uintptr_t>(arenaEnd)), osHeapCount);
  // The start is rounded up and the end down to 32 bytes, which keeps the range inside the arena:
  // 0x80001234 becomes 0x80001240, and an end of 0x817FFFF5 becomes 0x817FFFE0.
  const std::uintptr_t lo = (ZCOAddressOf(tableEnd) + 31) & ~std::uintptr_t{31};
  const std::uintptr_t hi = arenaEnd & ~std::uint32_t{31};
  const std::uintptr_t base = zco_os::memoryAddress(0);
  sArenaStart = lo;
  sMemoryBase.store(base, std::memory_order_release);
  sArenaEnd.store(hi, std::memory_order_release);
  std::uint32_t memorySize;
  std::memcpy(&memorySize, reinterpret_cast<const void*>(zco_os::memoryAddress(0x28)), sizeof memorySize);
  sMemorySize = memorySize;
  OSPrintReport("%x %x %x %x %x\n", static_cast<unsigned int>(base), static_cast<unsigned int>(lo),
                static_cast<unsigned int>(lo), static_cast<unsigned int>(hi), sMemorySize);
  // Both ends move to the top, so that later users of the OS arena find nothing left of the range
  // returned here.
  OSSetArenaStart(static_cast<std::uint32_t>(hi));
  OSSetArenaEnd(static_cast<std::uint32_t>(hi));
  *start = reinterpret_cast<void*>(lo);
  *size = static_cast<std::uint32_t>(hi - lo);
  OSPrintReport("arenaLo=%x arenaHi=%x \n", static_cast<unsigned int>(lo), static_cast<unsigned int>(hi));
  return true;
}

void ZCOHeap::copyMemory(void* destination, const void* source, std::uint32_t count) {
  // Exactly the count: callers size their destination by it.
  std::memmove(destination, source, count);
}

// An explicit heap is used as given, even in a malloc scope; the process heap is considered only
// when none is named.
void* ZCOHeap::newImpl(std::size_t size, std::int32_t alignment, ZCOHeap* heap) {
  // Host threads are decided before the current heap is read: only game threads touch it.
  if (heap == nullptr &&
      (!zco_os::callerIsGameThread() || zco_malloc_scope::depth() > 0 || sCurrentHeap == nullptr)) {
    // malloc may answer a request for 0 bytes with null, which would be mistaken below for an
    // exhausted process heap.
    const std::size_t bytes = size == 0 ? 1 : size;
    // Widened before the sign is flipped, since the lowest 32-bit value has no positive
    // counterpart. Only the process heap drops the sign; engine heaps receive the alignment as it
    // came.
    const std::size_t magnitude = alignment < 0 ? static_cast<std::size_t>(-static_cast<std::int64_t>(alignment))
                                                : static_cast<std::size_t>(alignment);
    // malloc already meets alignments up to that of max_align_t. Above it the size is rounded up
    // to a multiple of the alignment, which must be a power of two: 100 bytes at 64 become 128.
    void* block = magnitude <= alignof(std::max_align_t)
                      ? std::malloc(bytes)
                      : std::aligned_alloc(magnitude, (bytes + magnitude - 1) & ~(magnitude - 1));
    // The process heap has run out: no caller can go on, and a null here would surface later as a
    // crash far from the cause.
    if (block == nullptr) hostNewFailed(bytes);
    return block;
  }
  OSPreemptionCheck();
  ZCOHeap* target = heap != nullptr ? heap : sCurrentHeap;
  // Engine heaps are 32-bit: a larger request can only fail.
  void* block = size <= 0xFFFFFFFFu ? target->alloc(static_cast<std::uint32_t>(size), alignment) : nullptr;
  if (block != nullptr) return block;
  return newFailed(size, alignment, target);
}

// The text is built in a stack buffer, as there is no process memory left to rely on.
void ZCOHeap::hostNewFailed(std::size_t size) {
  char what[96];
  std::snprintf(what, sizeof what, "%zu bytes from the process heap", size);
  platform::exit_out_of_memory(what);
}

// Unlike the process-heap case, this only logs and returns null, so the caller has to cope with a
// failed engine allocation.
void* ZCOHeap::newFailed(std::size_t size, std::int32_t alignment, ZCOHeap* heap) {
  std::fprintf(stderr, "[port] new: %zu bytes (align %d) failed in heap %p (free %u, max block %u)\n", size,
               alignment, static_cast<void*>(heap), static_cast<unsigned int>(heap->totalFreeSize()),
               static_cast<unsigned int>(heap->getFreeSize()));
  return nullptr;
}

void ZCOHeap::deleteImpl(void* pointer) {
  if (pointer == nullptr) return;
  const std::uintptr_t at = ZCOAddressOf(pointer);
  // Tested before releaseMustWait so that process-heap blocks are freed at once on whichever
  // thread holds them; only addresses within the engine's bounds need a heap.
  if (at < memoryBase() || at >= arenaEnd()) {
    std::free(pointer);
    return;
  }
  if (releaseMustWait()) {
    deferRelease(pointer, nullptr);
    return;
  }
  if (ZCOHeap* owner = findOwnerHeap(pointer)) owner->free(pointer);
}

// Being noexcept, these forms make the new expression check for null and skip the constructor when
// the allocation fails.
void* operator new(std::size_t size, std::int32_t alignment) noexcept {
  return ZCOHeap::newImpl(size, alignment, nullptr);
}
void* operator new[](std::size_t size, std::int32_t alignment) noexcept {
  return ZCOHeap::newImpl(size, alignment, nullptr);
}
// A null heap here means the same as naming none: newImpl chooses.
void* operator new(std::size_t size, ZCOHeap* heap, std::int32_t alignment) noexcept {
  return ZCOHeap::newImpl(size, alignment, heap);
}
void* operator new[](std::size_t size, ZCOHeap* heap, std::int32_t alignment) noexcept {
  return ZCOHeap::newImpl(size, alignment, heap);
}
