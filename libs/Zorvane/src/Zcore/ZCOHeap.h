// The engine heap base: the heap tree, the root, system and current heaps, owner lookup, the
// static allocation wrappers, disposables that die with their heap, and the global allocation body.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Zcontainer/ZSPPtrList.h"
#include "Zcore/ZCOHeapOS.h"
#include "Zcore/ZCOMallocScope.h"
#include "port/console/os/os_sync.h"

class ZCOHeap;

// An engine object that must be destroyed when the heap holding its memory is released whole.
// It registers itself with the deepest heap containing its own address.
class ZCODisposable {
public:
  ZCODisposable();
  virtual ~ZCODisposable();
  ZCODisposable(const ZCODisposable&) = delete;
  ZCODisposable& operator=(const ZCODisposable&) = delete;

  ZCOHeap* mOwnerHeap;
  ZSPPtrLink mDisposerLink;
};

// A snapshot of a heap's use, compared over time to find leaks.
struct ZCOHeapState {
  static constexpr std::uint32_t kWholeHeap = 0xFFFFFFFFu;

  ZCOHeapState(ZCOHeap* heap, bool compareOnDestroy);
  ZCOHeapState(ZCOHeap* heap, std::uint32_t id, bool compareOnDestroy);

  std::uint32_t mUsedSize = 0;
  std::uint32_t mCheckCode = 0;
  std::uint32_t mId = kWholeHeap;  // kWholeHeap, or 0 to 255 for one allocation group
  ZCOHeap* mHeap = nullptr;
  std::uint8_t mCompareOnDestroy = 0;
};

using ZCOAllocFailureCallback = void (*)(ZCOHeap* heap, std::uint32_t size, std::int32_t alignment);

// The lock of a heap's blocks, recursive. Only threads that run an emulated thread take it, and
// those run one at a time and switch only inside the OS, so its fields are plain and taking it
// free costs no atomic operation. A thread that finds it held by another emulated thread (asleep
// inside a heap operation, in a destructor or a callback) sleeps on the queue, letting others run.
struct ZCOHeapMutex {
  const void* mOwner;  // the holder's host thread, null when free
  std::int32_t mDepth;
  std::int32_t mWaiters;
  OSThreadQueueRecord mQueue;
};

// Alignment arguments are signed: negative allocates from the tail, the magnitude is the alignment.
//
// Lock rules: the tree links, the disposer lists and the process-wide pointers are changed only
// by emulated threads, one at a time under the emulated scheduler, and take no lock. Each heap's
// blocks are guarded by mMutex inside the kinds' operations (ZCOHeapLock); operations that cannot
// give up the processor midway only wait for it to be free (enterBlocks). A thread that runs no
// emulated thread never touches either: its releases wait in a queue that game threads drain
// (deferRelease), and any other heap call from it is a fatal stop.
class ZCOHeap : public ZCODisposable {
public:
  static constexpr std::uint32_t kTagExp = 0x45585048;    // 'EXPH'
  static constexpr std::uint32_t kTagSolid = 0x534C4944;  // 'SLID'
  static constexpr std::uint32_t kTagStd = 0x53544448;    // 'STDH'

  // A heap without a parent becomes the system and the current heap; a child of the root takes
  // over either role while the root holds it.
  ZCOHeap(void* start, std::uint32_t size, ZCOHeap* parent, bool reportErrors);
  ~ZCOHeap() override;

  virtual void* alloc(std::uint32_t size, std::int32_t alignment) = 0;
  virtual void free(void* pointer) = 0;
  // Destroys every registered disposable.
  virtual void releaseAll();
  virtual void freeTail() = 0;
  // The new block size, or -1.
  virtual std::int32_t resize(void* pointer, std::uint32_t newSize) = 0;
  virtual std::int32_t getSize(void* pointer) = 0;
  // The largest block that could be allocated.
  virtual std::int32_t getFreeSize() = 0;
  virtual std::int32_t totalFreeSize() = 0;
  // Four-character kind tag, first character in the high byte.
  virtual std::uint32_t heapTag() const = 0;
  virtual bool check() = 0;
  virtual bool dumpSorted() { return true; }
  virtual bool dump() = 0;
  virtual std::uint8_t setGroupId(std::uint8_t id) { return 0; }
  virtual std::uint8_t groupId() const { return 0; }
  virtual void recordState(ZCOHeapState* state, std::uint32_t id) {}
  virtual bool compareState(const ZCOHeapState& a, const ZCOHeapState& b) const {
    return a.mCheckCode == b.mCheckCode;
  }
  virtual void dumpState(const ZCOHeapState& state) {}

  // The deepest heap of this subtree whose range holds the address (the end counts as inside).
  ZCOHeap* findContaining(const void* address);
  // The heap whose child list holds this heap, or null.
  ZCOHeap* parentHeap() const;
  bool setReportErrors(bool flag);

  void* start() const { return mStart; }
  void* end() const { return mEnd; }
  std::uint32_t size() const { return mSize; }
  const ZSPPtrList& children() const { return mChildList; }
  const ZSPPtrList& disposers() const { return mDisposerList; }

  static ZCOHeap* rootHeap() { return sRootHeap; }
  static ZCOHeap* systemHeap() { return sSystemHeap; }
  static ZCOHeap* currentHeap() { return sCurrentHeap; }
  // Plain stores; they return the previous heap.
  static ZCOHeap* makeRootHeap(ZCOHeap* heap);
  static ZCOHeap* makeSystemHeap(ZCOHeap* heap);
  static ZCOHeap* makeCurrentHeap(ZCOHeap* heap);
  static ZCOHeap* findOwnerHeap(const void* address);
  // Whether a solid heap holds `address` (such a heap frees no single block).
  static bool inSolidHeap(const void* address);
  // Null installs reportAllocFailure; returns the previous callback.
  static ZCOAllocFailureCallback setAllocFailureCallback(ZCOAllocFailureCallback callback);
  static ZCOAllocFailureCallback allocFailureCallback() { return sAllocFailureCallback; }
  // The default callback: reports the failure and stops the program.
  [[noreturn]] static void reportAllocFailure(ZCOHeap* heap, std::uint32_t size, std::int32_t alignment);

  // The wrappers all engine code uses when it names a heap (null: the current heap for alloc, the
  // owner heap otherwise). alloc is a preemption point and never falls back to the process heap.
  static void* alloc(std::uint32_t size, std::int32_t alignment, ZCOHeap* heap);
  static void free(void* pointer, ZCOHeap* heap);
  static std::int32_t resize(void* pointer, std::uint32_t newSize, ZCOHeap* heap);
  static std::int32_t getSize(void* pointer, ZCOHeap* heap);

  // Takes the OS arena for the root heap: reserves the OS heap table at its start and empties it.
  // False (nothing changed) when the arena is empty.
  static bool setupArena(void** start, std::uint32_t* size, int osHeapCount);
  // Memory base and arena end recorded by setupArena; 0 before it.
  static std::uintptr_t memoryBase() { return sMemoryBase.load(std::memory_order_acquire); }
  static std::uintptr_t arenaEnd() { return sArenaEnd.load(std::memory_order_acquire); }

  // Copies exactly `count` bytes; archive mounts use it.
  static void copyMemory(void* destination, const void* source, std::uint32_t count);

  static void beginMallocScope() { zco_malloc_scope::begin(); }
  static void endMallocScope() { zco_malloc_scope::end(); }

  // The body of every global operator new and delete (see ZCOGlobalNew.cpp).
  static void* newImpl(std::size_t size, std::int32_t alignment, ZCOHeap* heap);
  // A request without a named heap that the process heap could not serve; ends the process.
  [[noreturn]] static void hostNewFailed(std::size_t size);
  static void deleteImpl(void* pointer);

  // Destroys (without freeing their memory) every registered disposable, or those in [from, to).
  void destroyDisposers();
  void destroyDisposersIn(const void* from, const void* to);

  // True when the caller may not release into a heap now: a host thread that runs no emulated
  // thread, interrupt context, or an open malloc scope (the game thread inside a host wait, where
  // another emulated thread may run). Such releases go through deferRelease.
  static bool releaseMustWait() { return zco_malloc_scope::depth() > 0 || !zco_os::callerIsGameThread(); }
  // Queues the release of `pointer` into `heap` (null: its owner heap, looked up at the drain).
  static void deferRelease(void* pointer, ZCOHeap* heap);
  // Carries out the queued releases, oldest first. Runs on game threads outside malloc scopes
  // only (elsewhere it does nothing): before a heap's lock is first taken, and before a heap gives
  // blocks back wholesale or dies, so that no queued release outlives the block it names.
  static void drainDeferredReleases();

  // Taken by ZCOHeapLock; fatal on a thread that runs no emulated thread. `callerIsGameThread`:
  // the caller has just found that it runs one, outside interrupt context.
  void lockBlocks(bool callerIsGameThread) {
    enterBlocks(callerIsGameThread);
    mMutex.mOwner = &sHeldLocks;
    ++mMutex.mDepth;
    ++sHeldLocks;
  }
  // For an operation that cannot give up the processor before it ends (it runs no destructor,
  // callback or wait, and the OS switches emulated threads only inside its own calls): no other
  // emulated thread runs until it is done, so it waits until no other one holds the lock and then
  // works without taking it. The checks are those of lockBlocks.
  void enterBlocks(bool callerIsGameThread) {
    if (!callerIsGameThread && !zco_os::callerRunsEmulatedThread()) usedFromHostThread();
    // The queue is empty nearly always: it is read before the count.
    if (sDeferredReleases.load(std::memory_order_relaxed) != nullptr && sHeldLocks == 0) drainDeferredReleases();
    // Any per-thread address names the host thread, and with it the emulated thread it runs.
    const void* owner = mMutex.mOwner;
    if (owner != nullptr && owner != &sHeldLocks) waitForBlocks();
  }
  void unlockBlocks() {
    --sHeldLocks;
    if (--mMutex.mDepth != 0) return;
    mMutex.mOwner = nullptr;
    if (mMutex.mWaiters > 0) OSWakeQueue(&mMutex.mQueue);
  }

  ZCOHeapMutex mMutex;
  void* mStart;
  void* mEnd;
  std::uint32_t mSize;
  ZSPPtrList mChildList;
  ZSPPtrLink mTreeLink;
  ZSPPtrList mDisposerList;
  std::uint8_t mReportErrors;

protected:
  // Memory for a child heap, its record first: from the parent, or without one from the root heap
  // (the current heap while there is no root); `from` receives that heap. When fewer than
  // `minimumRange` bytes would remain behind the record, prints "bad size" with what remains and
  // gives the memory back: null.
  static void* allocForChild(std::uint32_t size, std::int32_t alignment, ZCOHeap* parent, std::uint32_t recordSpace,
                             std::uint32_t minimumRange, ZCOHeap** from);
  // Calls the alloc-failure callback when this heap reports errors and one is installed.
  void callAllocFailure(std::uint32_t size, std::int32_t alignment);

private:
  // A release queued by a thread that may not touch the heaps. Nodes come from the process heap.
  struct DeferredRelease {
    DeferredRelease* next;
    void* pointer;
    ZCOHeap* heap;  // null: the owner heap of the pointer
  };

  [[noreturn]] void usedFromHostThread();
  // newImpl's failure line; out of its way, so that its fast path saves no registers for it.
  [[gnu::cold, gnu::noinline]] static void* newFailed(std::size_t size, std::int32_t alignment, ZCOHeap* heap);
  // Sleeps until no other emulated thread holds the lock.
  void waitForBlocks();

  // Pushed by any thread, taken whole by the drain; newest first.
  static std::atomic<DeferredRelease*> sDeferredReleases;
  // Heap locks the calling thread holds, over all heaps; and whether it is draining the queue.
  static constinit thread_local std::int32_t sHeldLocks;
  static constinit thread_local bool sDraining;

  static ZCOHeap* sRootHeap;
  static ZCOHeap* sSystemHeap;
  static ZCOHeap* sCurrentHeap;
  static ZCOAllocFailureCallback sAllocFailureCallback;
  // Read by operator delete on every host thread; written once, by setupArena.
  static std::atomic<std::uintptr_t> sMemoryBase;
  static std::uintptr_t sArenaStart;
  static std::atomic<std::uintptr_t> sArenaEnd;
  static std::uint32_t sMemorySize;
};

// Holds a heap's mutex for a scope.
class ZCOHeapLock {
public:
  explicit ZCOHeapLock(ZCOHeap* heap, bool callerIsGameThread = false) : mHeap(heap) {
    mHeap->lockBlocks(callerIsGameThread);
  }
  ~ZCOHeapLock() { mHeap->unlockBlocks(); }
  ZCOHeapLock(const ZCOHeapLock&) = delete;
  ZCOHeapLock& operator=(const ZCOHeapLock&) = delete;

private:
  ZCOHeap* mHeap;
};

// The engine's report print for heap and kernel warnings.
int ZCOReportf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Engine code's allocation forms: an explicit alignment (negative = tail) on the current heap, or
// an explicit heap. noexcept so that a new-expression tests the result before constructing.
void* operator new(std::size_t size, std::int32_t alignment) noexcept;
void* operator new[](std::size_t size, std::int32_t alignment) noexcept;
void* operator new(std::size_t size, ZCOHeap* heap, std::int32_t alignment) noexcept;
void* operator new[](std::size_t size, ZCOHeap* heap, std::int32_t alignment) noexcept;
