// State and helpers shared by the console OS's own files; nothing outside port/console/os uses it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "port/console/os/os_alarm.h"
#include "port/console/os/os_host_state.h"
#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_thread.h"
#include "platform/thread.h"

// Lock order, outermost first: interrupt lock -> scheduler lock -> timer lock. A link's wake lock
// is a leaf taken under none of them (see OSSchedulerLock::unlock). The ARAM queue lock is taken
// before the timer lock; every other lock of the console layer is taken alone.

// The host side of one emulated thread. Allocated once from the process heap (never console
// memory) and never freed: the record's first word points at it for the rest of the process.
struct OSHostThreadLink {
  OSThreadRecord* thread = nullptr;

  // Hand-off: the host thread sleeps on `wake` while its thread is not current. `wakePosted` is
  // guarded by `wakeLock`; whether the thread is current is decided under the scheduler lock.
  std::mutex wakeLock;
  std::condition_variable wake;
  bool wakePosted = false;

  // Touched only by the thread's own host thread.
  std::uint8_t holdsInterruptLock = 0;

  // Guarded by the scheduler lock.
  std::uint8_t cancelled = 0;
  std::uint64_t readySequence = 0;
  std::uint8_t mainThread = 0;
  std::uint8_t inHostWait = 0;
  std::int64_t switchedAt = 0;  // profiler counter values, 0 when unset
  std::int64_t readyAt = 0;
  std::int64_t runningSince = 0;
  std::uint32_t hostThreadId = 0;

  OSThreadEntry entry = nullptr;
  void* argument = nullptr;
  std::atomic<std::uint32_t> schedulingPoints{0};
  platform::HostThread host;
  OSHostThreadLink* reapNext = nullptr;  // guarded by the reaper's lock
};


inline OSHostThreadLink* OSLinkOf(const OSThreadRecord* thread) {
  OSHostThreadLink* link;
  std::memcpy(&link, thread->context, sizeof link);
  return link;
}
inline void OSSetLink(OSThreadRecord* thread, OSHostThreadLink* link) {
  std::memcpy(thread->context, &link, sizeof link);
}
inline OSHostThreadLink* OSOwnLink() {
  return tOSHost.current != nullptr ? OSLinkOf(tOSHost.current) : nullptr;
}
// True on an emulated thread outside interrupt context: the only callers that may sleep.
inline bool OSCallerCanSleep() { return tOSHost.current != nullptr && tOSHost.interrupt == 0; }

// The OS's own records come from the process heap, never from the global operator new, which the
// engine may route into console memory; they are never freed.
template <typename T, typename... Args>
T* OSNewForever(Args&&... args) {
  void* memory = std::malloc(sizeof(T));
  if (memory == nullptr) throw std::bad_alloc();
  return ::new (memory) T(std::forward<Args>(args)...);
}

// Thrown to end an emulated thread's host thread (finish or cancellation); caught by the thread
// body only, so every lock held on the way is released by its guard.
struct OSThreadExit {};
// Ends the calling host thread's emulated thread. The processor is another thread's from here on:
// the destructors run on the way out (engine releases among them) pass no preemption point, which
// would count for the ended thread and take the running thread's preemption request.
[[noreturn]] inline void OSThrowThreadExit() {
  tOSHost.schedulingPoints = nullptr;
  throw OSThreadExit{};
}

// ---- Scheduler (os_thread.cpp) -------------------------------------------------------------
struct OSScheduler {
  // Taken after the interrupt lock and before the timer lock and any wake lock.
  std::mutex lock;
  // Guarded by `lock`. The rule "one emulated thread at a time" rests on `current`: only the host
  // thread of the current thread executes emulated code.
  OSThreadRecord* table[kOSMaxThreads] = {};
  int count = 0;
  OSThreadRecord* current = nullptr;
  std::int32_t pauseCount = 0;
  std::uint64_t readyCounter = 0;

  OSThreadRecord defaultThread{};
  OSHostThreadLink defaultLink;
};
OSScheduler& OSSched();

bool OSIsRunnable(const OSThreadRecord* thread);
void OSMakeReady(OSThreadRecord* thread);
OSThreadRecord* OSPickNextThread();
void OSSwitchTo(OSThreadRecord* thread);
// Between these, the calling host thread's switches wake their host threads only at
// OSReleaseWakes, not at each release of the scheduler lock. The timer thread holds them while its
// handlers run: a thread woken meanwhile that keeps the interrupt flag would only wake to wait for
// the interrupt lock, and its waker would then wake it a second time on releasing it.
void OSHoldWakes();
void OSReleaseWakes();
// The scheduler's own steps between an OS call and a switch live in a section of their own: the
// profiler's wait keys skip their frames, so that a key starts at the OS call that ended the wait
// whether or not the compiler inlined the steps into it.
#if defined(__ELF__)
#define OS_SCHEDULER_STEP __attribute__((section("kvr_os_scheduler_steps")))
#else
#define OS_SCHEDULER_STEP
#endif
// Whether a return address lies in one of those steps.
bool OSInSchedulerStep(std::uintptr_t address);
// Switches to the pick rule's choice; when that leaves the processor idle, posts the drain of
// the deferred completions.
OS_SCHEDULER_STEP void OSSwitchToBest();
void OSHostWaitUntilCurrent(OSSchedulerLock& held, OSHostThreadLink* self);
OS_SCHEDULER_STEP void OSReschedule(OSSchedulerLock& held, OSHostThreadLink* self);
OS_SCHEDULER_STEP void OSYieldToBetter(OSSchedulerLock& held, OSHostThreadLink* self);
void OSWakeAll(OSThreadQueueRecord* queue);
void OSInsertByPriority(OSThreadQueueRecord* queue, OSThreadRecord* thread);
// Every write of a queue's head goes through here: a mutex release reads the head of its waiters
// without the scheduler lock.
void OSSetQueueHead(OSThreadQueueRecord* queue, OSThreadRecord* head);
// OSSleepOnQueueLocked, except that the caller does not sleep when over(argument) is true once it
// is in the queue: for a wait that another thread can end without the scheduler lock, provided
// that thread issues a sequentially consistent fence between ending it and reading the queue's
// head.
void OSSleepOnQueueUnless(OSThreadQueueRecord* queue, OSSchedulerLock& held, bool (*over)(const void*),
                          const void* argument);
void OSUnlinkFromQueue(OSThreadQueueRecord* queue, OSThreadRecord* thread);

// ---- Interrupt lock and timer (os_interrupt.cpp) -------------------------------------------
std::mutex& OSInterruptLock();
// Takes the interrupt lock; a contended acquisition is charged to the profiler.
void OSLockInterruptsProfiled();
// Posts the one-shot drain of the deferred completions once, if any are queued.
void OSPostDrainIfQueued();
void OSStartTimerThread();
// Set once at start-up and read at every preemption point, so readable inline.
inline bool OSLegacyTiming() { return gOSLegacyTiming.load(std::memory_order_relaxed); }

struct OSOneShotSlot {
  OSAlarmRecord alarm;  // first: the timer thread finds the slot from the alarm
  OSInterruptFunction function;
  void* argument;
};

struct OSPeriodicInterruptSlot {
  OSPeriodicHandler handler;
  std::int64_t period;
  std::int64_t nextFiring;
  std::uint8_t enabled;
};

struct OSTimerState {
  // Guards everything below. Innermost of the OS's locks: taken after the interrupt lock and the
  // scheduler lock, never held while a handler runs or while the interrupt lock is taken.
  std::mutex lock;
  std::condition_variable wake;
  std::int64_t waitDeadline = 0;  // 0 while the timer thread is awake
  bool kicked = false;
  // Also set by a kick: read without the lock by the timer thread's spin to its deadline.
  std::atomic<bool> spinKicked{false};
  // Linux: the timer thread waits on two timers through `pollFd` (-1: the condition variable's
  // timed wait). Its own, `timerFd`, is armed by the thread alone for its periodic firings and
  // keeps that time across the passes a one-shot's wake makes; `alarmFd` holds an earlier alarm's
  // time, set by the thread or by a poster that moves the wait forward without waking it. Both are
  // armed at absolute times and never read: a wake is an edge of either.
  int timerFd = -1;
  int alarmFd = -1;
  int pollFd = -1;
  std::int64_t armedAt = 0;  // the scheduler time the wait ends at while the thread waits; else 0
  std::int64_t alarmArmedAt = 0;  // the scheduler time `alarmFd` was last armed for
  OSPeriodicInterruptSlot periodic[kOSPeriodicSlots] = {};
  int periodicCount = 0;
  OSAlarmRecord* head = nullptr;
  OSAlarmRecord* tail = nullptr;
  OSOneShotSlot oneShots[kOSOneShotSlots] = {};
  int oneShotNext = 0;
  std::uint8_t alarmContext[kOSThreadContextSize] = {};
  // What the thread's waits cost, for the timer probe: its timed waits, the timers it armed, the
  // alarm timer's armings by posters that moved its wait forward (timer lock held), and the ticks
  // from each pass that found a deadline within its margin to that deadline (spun, or yielded
  // under a setting that yields). One writer at a time (the thread, or a poster under the lock); read
  // without the lock.
  struct WaitCounts {
    std::atomic<std::uint64_t> waits{0};
    std::atomic<std::uint64_t> arms{0};
    std::atomic<std::uint64_t> posterArms{0};
    std::atomic<std::int64_t> spunTicks{0};
  } counts;
  // Manual clock (tests): passes completed with nothing left due, for OSTestSetCounter.
  std::uint64_t settledPasses = 0;
  std::condition_variable settled;
  platform::HostThread thread;
};
OSTimerState& OSTimer();

// Timer lock held: list operations of the alarm list.
bool OSAlarmLinked(const OSTimerState& timer, const OSAlarmRecord* alarm);
void OSUnlinkAlarm(OSTimerState& timer, OSAlarmRecord* alarm);
void OSInsertAlarm(OSTimerState& timer, OSAlarmRecord* alarm);
// Timer lock held: wakes the timer thread when `fireTime` is earlier than its wait deadline. An
// alarm's time (`periodic` false) may instead become the time its wait ends; a periodic firing's
// wakes the thread, which then waits with the early margin.
void OSWakeTimerFor(OSTimerState& timer, std::int64_t fireTime, bool periodic = false);
// Timer lock held: ends the timer thread's wait or spin, so it looks at its deadlines again.
void OSKickTimer(OSTimerState& timer);

// Asks the host scheduler to give the calling thread the shortest time slice it grants a fair
// thread, kOSHostSliceNs (0.1 ms), keeping its nice value. A woken thread preempts a running one of
// a longer slice at once, where the running one would otherwise finish its slice (milliseconds) on
// a busy host: the timer thread's wakes then came milliseconds late. Kernels that keep no slice per
// thread ignore the request; a thread under a real-time policy is left as it is. The threads it
// starts inherit the short slice: about once a second the timer thread gives the default back to
// every thread holding it that did not ask for it here.
inline constexpr std::uint64_t kOSHostSliceNs = 100'000;
void OSShortenHostSlice();

// How long (scheduler ticks) before a deadline the timer thread's timed wait ends: between these
// bounds (5 us, 200 us), raised in steps of kOSWakeEarlyStep (3 us) and eased back by
// kOSWakeEarlyEase (1.5 us).
inline constexpr std::int64_t kOSWakeEarlyMin = 203;
inline constexpr std::int64_t kOSWakeEarlyMax = 8'100;
inline constexpr std::int64_t kOSWakeEarlyStep = 122;
inline constexpr std::int64_t kOSWakeEarlyEase = 61;
// A wake that ends less than this (1 us) before its deadline counts as late.
inline constexpr std::int64_t kOSWakeEarlyGuard = 41;
struct OSWakeEarlyRule {
  std::int64_t least = kOSWakeEarlyMin;
  std::int64_t most = kOSWakeEarlyMax;
  std::int64_t step = kOSWakeEarlyStep;
  std::int64_t ease = kOSWakeEarlyEase;
  std::int64_t guard = kOSWakeEarlyGuard;
};
// The next margin after a timed wait that ended `overshoot` ticks after it was asked to, within
// `least` and `most`. A late wake (one that ends less than `guard` before its deadline) raises it
// by `step`; one whose overshoot reached `most` leaves it as it is: the host stalled the thread, and
// no margin would have covered that. Any other wait lets it ease back by `ease` (at least a tick).
// So the margin settles where a share ease / (step + ease) of the waits (one in three) are late:
// about the overshoot that two wakes in three stay under, plus the guard. A periodic firing needs
// no more for its median lateness to stay below a microsecond, and every firing spun to its
// deadline costs the margin less its wake's overshoot. It follows a host whose wakes are late by a
// steady amount, and rare long stalls (which cost a margin's worth of spinning at every firing
// while it stays raised) leave it where it is. With `step` 0 (the rule the probe compares with) a
// wait within 10 us raises it at once to its overshoot plus those 10 us, and it eases back by a
// sixteenth of its excess over `least` and a tick.
std::int64_t OSNextWakeEarly(std::int64_t current, std::int64_t overshoot, const OSWakeEarlyRule& rule = {});

// How the timer thread waits for a deadline, read before each wait so that a probe can compare
// settings in one process. The defaults are the program's.
struct OSTimerWaitSettings {
  // Ticks, the fields of OSWakeEarlyRule.
  std::atomic<std::int64_t> wakeEarlyLeast{kOSWakeEarlyMin};
  std::atomic<std::int64_t> wakeEarlyMost{kOSWakeEarlyMax};
  std::atomic<std::int64_t> wakeEarlyStep{kOSWakeEarlyStep};
  std::atomic<std::int64_t> wakeEarlyEase{kOSWakeEarlyEase};
  std::atomic<std::int64_t> wakeEarlyGuard{kOSWakeEarlyGuard};
  std::atomic<long> slackNs{1};  // the thread's timer slack (Linux)
  // The rest after the timed wait: yielded (gives the processor away, perhaps for a whole time
  // slice of a busy host) or spun.
  std::atomic<bool> yieldToDeadline{false};
};
OSTimerWaitSettings& OSTimerWait();

// ---- Time base (os_time.cpp) ---------------------------------------------------------------
void OSSetupTimeBase();
std::int64_t OSCounterFrequency();
std::int64_t OSReadCounter();
std::int64_t OSCountsToTicks(std::int64_t counts);
// The first counter value whose ticks reach `ticks` (OSCountsToTicks rounds down): a host timer
// armed for it never ends before the scheduler clock reads `ticks`.
std::int64_t OSTicksToCounts(std::int64_t ticks);
// The timer thread's clock: the absolute counter in ticks.
std::int64_t OSSchedulerClock();
// OS time without the preemption point.
std::int64_t OSTimeNowRaw();

// Tests only: replaces the host counter by a value the test sets, so the timer thread, the OS
// time and the alarms see exactly the times a test chooses. Setting it runs every timer pass that
// is due at the new value before returning. Never used by the program.
void OSTestSetCounter(std::int64_t counts);
void OSTestUseHostCounter();
bool OSTestManualCounter();

// ---- Profiler hooks (os_prof.cpp) ----------------------------------------------------------
bool OSProfOn();
// Read at every preemption point, so readable inline.
inline bool OSProfDetailed() { return gOSProfDetailed.load(std::memory_order_acquire); }
std::int64_t OSProfNow();
// Detailed mode: remembers the caller's backtrace at a preemption point without a request.
void OSProfRecordPoint();
// Detailed mode: the reports due after a preemption point that honoured a request.
void OSProfAfterPreemption();
void OSProfAdd(int category, std::int64_t counts);
// At a switch to `thread` from `previous` (scheduler lock held); `switchReturn` is the switch's
// return address into its caller, above which the wait table's call chain begins.
void OSProfOnSwitch(OSThreadRecord* previous, OSThreadRecord* thread, void* switchReturn);
