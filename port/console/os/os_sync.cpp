// Recursive mutexes, conditions and message rings; every operation runs under the scheduler lock.
#include "port/console/os/os_sync.h"

#include <cstdio>

#include "port/console/os/os.h"
#include "port/console/os/os_local.h"

namespace {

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
          static_cast<void*>(mutex), static_cast<void*>(mutex->owner));
}

// Takes `mutex` for the caller with recursion depth `depth` (added to an own hold), sleeping while
// another thread owns it. Scheduler lock held.
void Acquire(OSMutexRecord* mutex, OSSchedulerLock& held, std::int32_t depth) {
  for (;;) {
    OSThreadRecord* caller = CallerThread();
    const bool canSleep = OSCallerCanSleep();
    if (mutex->owner == nullptr) {
      if (caller == nullptr) CannotLock(mutex, held);
      mutex->owner = caller;
      mutex->lockCount += depth;
      return;
    }
    // A host thread that runs no emulated thread is never the owner, even when the mutex is
    // attributed to the thread that happens to be current.
    if (mutex->owner == caller && tOSHost.current != nullptr) {
      mutex->lockCount += depth;
      return;
    }
    if (!canSleep) CannotLock(mutex, held);
    caller->awaitedMutex = mutex;
    OSSleepOnQueueLocked(&mutex->waiters, held);
    caller->awaitedMutex = nullptr;
  }
}

}  // namespace

void OSSetupMutex(OSMutexRecord* mutex) { *mutex = {}; }

void OSLockMutex(OSMutexRecord* mutex) {
  OSSchedulerLock lock;
  Acquire(mutex, lock, 1);
}

void OSReleaseMutex(OSMutexRecord* mutex) {
  OSSchedulerLock lock;
  OSThreadRecord* caller = CallerThread();
  if (caller == nullptr || mutex->owner != caller || mutex->lockCount <= 0) return;
  if (--mutex->lockCount == 0) {
    mutex->owner = nullptr;
    OSWakeAll(&mutex->waiters);
    OSRescheduleIfNeeded(lock);
  }
}

int OSTryAcquireMutex(OSMutexRecord* mutex) {
  OSSchedulerLock lock;
  OSThreadRecord* caller = CallerThread();
  if (caller == nullptr) return 0;
  if (mutex->owner == nullptr) {
    mutex->owner = caller;
    mutex->lockCount = 1;
    return 1;
  }
  if (mutex->owner == caller && tOSHost.current != nullptr) {
    ++mutex->lockCount;
    return 1;
  }
  return 0;
}

void OSClearCondition(OSConditionRecord* condition) { OSClearThreadQueue(condition); }

void OSAwaitCondition(OSConditionRecord* condition, OSMutexRecord* mutex) {
  OSSchedulerLock lock;
  OSThreadRecord* caller = CallerThread();
  if (caller == nullptr || mutex->owner != caller) return;
  const std::int32_t depth = mutex->lockCount;
  mutex->owner = nullptr;
  mutex->lockCount = 0;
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
