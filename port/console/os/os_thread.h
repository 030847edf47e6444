// Emulated threads: the records the game embeds, the strict priority scheduler and its queues.
#pragma once

#include <cstdint>

#include "port/console/os/os_host_state.h"

struct OSThreadRecord;
struct OSMutexRecord;

// Threads sleeping on something, best priority first, first-in-first-out among equals.
struct OSThreadQueueRecord {
  OSThreadRecord* head;
  OSThreadRecord* tail;
};

enum : std::uint16_t {
  kOSThreadNeverStarted = 0,
  kOSThreadReady = 1,
  kOSThreadRunning = 2,
  kOSThreadWaiting = 4,
  kOSThreadEnded = 8,
};
enum : std::uint16_t { kOSThreadDetached = 1 };

inline constexpr int kOSThreadContextSize = 712;
inline constexpr int kOSMaxThreads = 64;
inline constexpr std::uint32_t kOSStackMagic = 0xDEADBABEu;

using OSThreadEntry = void* (*)(void* argument);

// Laid out as the game embeds it in its own objects. The first pointer-sized word of `context`
// holds the thread's host link (see os_local.h); the rest of the context area is unused.
struct OSThreadRecord {
  std::uint8_t context[kOSThreadContextSize];
  std::uint16_t state;
  std::uint16_t attributes;
  std::int32_t suspendCount;  // runnable only while <= 0
  std::int32_t priority;      // 0 .. 31, 0 is the best
  std::int32_t basePriority;
  void* exitValue;
  OSThreadQueueRecord* queue;  // the queue the thread sleeps on
  OSThreadRecord* next;
  OSThreadRecord* previous;
  OSThreadQueueRecord joinQueue;
  OSMutexRecord* awaitedMutex;
  void* ownedMutexes[2];  // zeroed, not maintained
  void* activeLink[2];    // zeroed, not maintained
  void* stackBase;
  void* stackEnd;
};

// The scheduler lock, for callers of the *Locked operations (the retrace wait, the disc reader).
// Hold it only for short updates; it is taken after the interrupt lock and before the timer lock.
class OSSchedulerLock {
 public:
  OSSchedulerLock();
  ~OSSchedulerLock();
  OSSchedulerLock(const OSSchedulerLock&) = delete;
  OSSchedulerLock& operator=(const OSSchedulerLock&) = delete;
  void lock();
  // Releases the lock, then wakes the host threads of the threads that were switched to meanwhile,
  // so a woken thread never finds the lock still taken by its waker.
  void unlock();
  bool owns_lock() const { return mOwned; }

 private:
  bool mOwned = false;
};

void OSSchedulerStart();
int OSSpawnThread(OSThreadRecord* thread, OSThreadEntry entry, void* argument, void* stackTop,
                  std::uint32_t stackSize, std::uint32_t priority, std::uint32_t attributes);
std::int32_t OSUnsuspendThread(OSThreadRecord* thread);
std::int32_t OSHoldThread(OSThreadRecord* thread);
[[noreturn]] void OSFinishCurrentThread(void* exitValue);
void OSAbortThread(OSThreadRecord* thread);
int OSWaitForThread(OSThreadRecord* thread, void** exitValue);
void OSMarkDetached(OSThreadRecord* thread);
int OSThreadHasEnded(OSThreadRecord* thread);
void OSYieldCurrent();
void OSChangeThreadPriority(OSThreadRecord* thread, std::uint32_t priority);
std::int32_t OSThreadBasePriority(OSThreadRecord* thread);
OSThreadRecord* OSCurrentThread();
int OSIsCurrentThread(OSThreadRecord* thread);
std::uint32_t OSRunningHostThreadId();
// 1 when the calling host thread runs an emulated thread (also while it runs a handler), else 0:
// the timer thread, host workers and library threads answer 0.
int OSHostThreadRunsEmulatedThread();
std::uint32_t OSThreadSchedulingPoints(OSThreadRecord* thread);

// What a thread waits on, for a watchdog that polls it (interrupt context too: it takes only the
// scheduler lock). `waiting`: asleep in an emulated wait (a queue, a join, a mutex, blocking host
// I/O), not while it is ready, running, held, or running host code (a host wait). `queue`: the
// queue it sleeps on (null for host I/O). `wait`: stays the same for one wait and changes each time
// the thread becomes ready, so two polls that see the same value saw it blocked all the while.
struct OSThreadWait {
  bool waiting;
  const OSThreadQueueRecord* queue;
  std::uint64_t wait;
};
OSThreadWait OSThreadWaitOf(const OSThreadRecord* thread);

void OSClearThreadQueue(OSThreadQueueRecord* queue);
void OSSleepOnQueue(OSThreadQueueRecord* queue);
// `held` is the caller's hold on the scheduler lock; it is released while the thread sleeps and
// held again when this returns.
void OSSleepOnQueueLocked(OSThreadQueueRecord* queue, OSSchedulerLock& held);
void OSWakeQueue(OSThreadQueueRecord* queue);
// Wakes every thread of the queue without rescheduling; the caller holds the scheduler lock and
// runs OSRescheduleIfNeeded when its update is complete.
void OSWakeQueueLocked(OSThreadQueueRecord* queue, OSSchedulerLock& held);

std::int32_t OSPauseScheduling();
std::int32_t OSResumeScheduling();
void OSPreemptionPoint();
// The rest of a counted preemption point (see OSCountPreemptionPoint).
void OSPreemptionPointRest();
// The preemption point of the engine's allocations, inline up to the rare rest.
inline void OSPreemptionCheck() {
  if (!gOSLegacyTiming.load(std::memory_order_relaxed) && OSCountPreemptionPoint()) OSPreemptionPointRest();
}
void OSRescheduleIfNeeded(OSSchedulerLock& held);
