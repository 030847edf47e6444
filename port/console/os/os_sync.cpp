// Recursive mutexes, conditions and message rings; every operation runs under the scheduler lock,
// except that an emulated thread takes a free mutex, takes its own again and releases one without
// it (the engine's heaps lock one around every allocation).
#include "port/console/os/os_sync.h"

#include <atomic>
#include <cstdio>

#include "port/console/os/os.h"
#include "port/console/os/os_local.h"

namespace {

// A mutex's owner and count are written with atomic operations: the fast paths below change them
// without the scheduler lock. The count changes only while the mutex is owned, by its owner.
std::atomic_ref<OSThreadRecord*> Owner(OSMutexRecord* mutex) {
  return std::atomic_ref<OSThreadRecord*>(mutex->owner);
}
std::atomic_ref<std::int32_t> Count(OSMutexRecord* mutex) { return std::atomic_ref<std::int32_t>(mutex->lockCount); }

// Free: the caller takes it. Acquire ordering: what the last owner wrote is visible.
bool TakeIfFree(OSMutexRecord* mutex, OSThreadRecord* caller, OSThreadRecord** owner) {
  *owner = nullptr;
  return Owner(mutex).compare_exchange_strong(*owner, caller, std::memory_order_acquire,
                                              std::memory_order_relaxed);
}

bool MutexFree(const void* mutex) {
  return std::atomic_ref<OSThreadRecord*>(static_cast<OSMutexRecord*>(const_cast<void*>(mutex))->owner)
             .load(std::memory_order_relaxed) == nullptr;
}

// One release by `caller`: nothing unless it owns the mutex. True when that was the last hold and
// the mutex is free now. The freeing store also releases: the next owner sees what this one wrote.
bool DropOne(OSMutexRecord* mutex, OSThreadRecord* caller) {
  if (caller == nullptr || Owner(mutex).load(std::memory_order_relaxed) != caller ||
      Count(mutex).load(std::memory_order_relaxed) <= 0) {
    return false;
  }
  if (Count(mutex).fetch_sub(1, std::memory_order_relaxed) != 1) return false;
  Owner(mutex).exchange(nullptr, std::memory_order_seq_cst);
  return true;
}

// The caller's thread: its own emulated thread, or on a host thread that runs none the current
// thread (possibly null). Scheduler lock held.
OSThreadRecord* CallerThread() {
  return tOSHost.current != nullptr ? tOSHost.current : OSSched().current;
}

// A caller that cannot sleep found the mutex owned by another thread (or has no thread to own
// it). Going on without the mutex would run its guarded code unguarded, so this is a fatal stop.
[[noreturn]] void CannotLock(OSMutexRecord* mutex, OSSchedulerLock& held) {
  held.unlock();
  std::fputs("[port] OSLockMutex contention in interrupt context\n", stderr);
  OSPanic(__FILE__, __LINE__,
          "OSLockMutex: mutex %p is owned by thread %p and the caller cannot wait for it",
          static_cast<void*>(mutex), static_cast<void*>(Owner(mutex).load(std::memory_order_relaxed)));
}

// Takes `mutex` for the caller with recursion depth `depth` (added to an own hold), sleeping while
// another thread owns it. Scheduler lock held.
void Acquire(OSMutexRecord* mutex, OSSchedulerLock& held, std::int32_t depth) {
  for (;;) {
    OSThreadRecord* caller = CallerThread();
    const bool canSleep = OSCallerCanSleep();
    if (caller == nullptr) CannotLock(mutex, held);  // no thread to own it
    OSThreadRecord* owner;
    if (TakeIfFree(mutex, caller, &owner)) {
      Count(mutex).fetch_add(depth, std::memory_order_relaxed);
      return;
    }
    // A host thread that runs no emulated thread is never the owner, even when the mutex is
    // attributed to the thread that happens to be current.
    if (owner == caller && tOSHost.current != nullptr) {
      Count(mutex).fetch_add(depth, std::memory_order_relaxed);
      return;
    }
    if (!canSleep) CannotLock(mutex, held);
    caller->awaitedMutex = mutex;
    // The owner releases without the scheduler lock: sleep only if it still holds the mutex once
    // this thread is among the waiters it will wake.
    OSSleepOnQueueUnless(&mutex->waiters, held, MutexFree, mutex);
    caller->awaitedMutex = nullptr;
  }
}

}  // namespace

void OSSetupMutex(OSMutexRecord* mutex) { *mutex = {}; }

void OSLockMutex(OSMutexRecord* mutex) {
  if (OSCallerCanSleep()) {
    OSThreadRecord* me = tOSHost.current;
    OSThreadRecord* owner;
    if (TakeIfFree(mutex, me, &owner) || owner == me) {
      Count(mutex).fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
  OSSchedulerLock lock;
  Acquire(mutex, lock, 1);
}

void OSReleaseMutex(OSMutexRecord* mutex) {
  if (OSCallerCanSleep()) {
    if (!DropOne(mutex, tOSHost.current)) return;
    // The freeing store was sequentially consistent: with the fence of a thread that joins the
    // waiters (OSSleepOnQueueUnless), either it sees the mutex free, or this sees it waiting.
    if (std::atomic_ref<OSThreadRecord*>(mutex->waiters.head).load(std::memory_order_seq_cst) == nullptr) return;
    OSSchedulerLock lock;
    OSWakeAll(&mutex->waiters);
    OSRescheduleIfNeeded(lock);
    return;
  }
  OSSchedulerLock lock;
  if (!DropOne(mutex, CallerThread())) return;
  OSWakeAll(&mutex->waiters);
  OSRescheduleIfNeeded(lock);
}

int OSTryAcquireMutex(OSMutexRecord* mutex) {
  OSSchedulerLock lock;
  OSThreadRecord* caller = CallerThread();
  if (caller == nullptr) return 0;
  OSThreadRecord* owner;
  if (TakeIfFree(mutex, caller, &owner)) {
    Count(mutex).store(1, std::memory_order_relaxed);
    return 1;
  }
  if (owner == caller && tOSHost.current != nullptr) {
    Count(mutex).fetch_add(1, std::memory_order_relaxed);
    return 1;
  }
  return 0;
}

void OSClearCondition(OSConditionRecord* condition) { OSClearThreadQueue(condition); }

void OSAwaitCondition(OSConditionRecord* condition, OSMutexRecord* mutex) {
  OSSchedulerLock lock;
  OSThreadRecord* caller = CallerThread();
  if (caller == nullptr || Owner(mutex).load(std::memory_order_relaxed) != caller) return;
  const std::int32_t depth = Count(mutex).exchange(0, std::memory_order_relaxed);
  Owner(mutex).store(nullptr, std::memory_order_release);
  OSWakeAll(&mutex->waiters);
  OSSleepOnQueueLocked(condition, lock);
  Acquire(mutex, lock, depth);
}

void OSNotifyCondition(OSConditionRecord* condition) {
  OSSchedulerLock lock;
  OSWakeAll(condition);
  OSRescheduleIfNeeded(lock);
}

void OSSetupMessageRing(OSMessageRing* ring, OSMessage* slots, std::int32_t capacity) {
  OSClearThreadQueue(&ring->senders);
  OSClearThreadQueue(&ring->receivers);
  ring->slots = slots;
  ring->capacity = capacity;
  ring->first = 0;
  ring->count = 0;
}

namespace {

// Step 1 of post and push: waits for room. False when the caller may not or cannot wait.
bool WaitForRoom(OSMessageRing* ring, std::int32_t flags, OSSchedulerLock& held) {
  while (ring->count >= ring->capacity) {
    if ((flags & kOSMessageBlock) == 0 || !OSCallerCanSleep()) return false;
    OSSleepOnQueueLocked(&ring->senders, held);
  }
  return true;
}

}  // namespace

int OSPostMessage(OSMessageRing* ring, OSMessage message, std::int32_t flags) {
  OSSchedulerLock lock;
  if (!WaitForRoom(ring, flags, lock)) return 0;
  ring->slots[(ring->first + ring->count) % ring->capacity] = message;
  ++ring->count;
  OSWakeAll(&ring->receivers);
  OSRescheduleIfNeeded(lock);
  return 1;
}

int OSTakeMessage(OSMessageRing* ring, OSMessage* message, std::int32_t flags) {
  OSSchedulerLock lock;
  while (ring->count == 0) {
    if ((flags & kOSMessageBlock) == 0 || !OSCallerCanSleep()) return 0;
    OSSleepOnQueueLocked(&ring->receivers, lock);
  }
  if (message != nullptr) *message = ring->slots[ring->first];
  ring->first = (ring->first + 1) % ring->capacity;
  --ring->count;
  OSWakeAll(&ring->senders);
  OSRescheduleIfNeeded(lock);
  return 1;
}

int OSPushMessageFront(OSMessageRing* ring, OSMessage message, std::int32_t flags) {
  OSSchedulerLock lock;
  if (!WaitForRoom(ring, flags, lock)) return 0;
  ring->first = (ring->first + ring->capacity - 1) % ring->capacity;
  ring->slots[ring->first] = message;
  ++ring->count;
  OSWakeAll(&ring->receivers);
  OSRescheduleIfNeeded(lock);
  return 1;
}
