// The interrupt lock, the timer thread with its periodic, alarm and one-shot firings, deferred
// completions, and the host waits and blocking host operations of the current thread.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#if defined(__linux__)
#include <dirent.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "port/console/os/os.h"
#include "port/console/os/os_local.h"
#include "port/console/os/os_time.h"

namespace {

constexpr std::int64_t kMaxTimerSleep = 4'050'000;  // 100 ms
// The timed wait ends at least this much before a periodic firing, and the rest is spun. With the
// timer thread's slack at 1 ns (see SetSlack) an idle host's timed wait overshoots by a few
// microseconds, and the spinning costs a small part of what 0.5 ms of yielding did. The margin
// follows the overshoots seen (see OSNextWakeEarly).
constexpr std::int64_t kWakeEarly = kOSWakeEarlyMin;
constexpr std::int64_t kLegacySpinBelow = 81'000;   // 2 ms
// The sweep for inherited slices runs once a second (a few dozen system calls), only before a
// wait longer than it takes (2 ms), so it delays no firing.
constexpr std::int64_t kSweepEvery = 40'500'000;
constexpr std::int64_t kSweepRoom = 81'000;

// The interrupt lock: outermost of the OS's locks (before the scheduler lock and the timer lock).
// Held by an emulated thread between OSBlockInterrupts and OSUnblockInterrupts (never while it
// sleeps) and by every handler while it runs.
std::mutex gInterruptLock;

// Deferred completions. Guarded by the interrupt lock except the two atomics, which the scheduler
// reads without it to decide whether an idle processor should drain the ring.
struct Deferred {
  struct Entry {
    OSInterruptFunction function;
    void* argument;
  };
  // Starts at 1024 entries and doubles when full: a completion is never dropped, whoever posts it
  // (an emulated thread or a handler cannot wait for room).
  Entry* ring = static_cast<Entry*>(std::malloc(sizeof(Entry) * 1024));
  std::size_t capacity = 1024;
  std::size_t head = 0;
  std::size_t count = 0;
  std::atomic<std::size_t> queued{0};
  std::atomic<bool> mode{false};
  std::atomic<bool> drainPosted{false};
};
Deferred& DeferredState() {
  static Deferred* state = OSNewForever<Deferred>();
  return *state;
}

// Interrupt lock and interrupt flag held.
void Queue(OSInterruptFunction function, void* argument) {
  Deferred& d = DeferredState();
  if (d.count == d.capacity) {
    auto* grown = static_cast<Deferred::Entry*>(std::malloc(sizeof(Deferred::Entry) * d.capacity * 2));
    if (grown == nullptr) {
      std::fputs("[port] deferred completion queue full\n", stderr);
      OSPanic(__FILE__, __LINE__, "a deferred completion was lost: no memory to grow the queue "
              "beyond %zu entries", d.capacity);
    }
    for (std::size_t i = 0; i < d.count; ++i) grown[i] = d.ring[(d.head + i) % d.capacity];
    std::free(d.ring);
    d.ring = grown;
    d.capacity *= 2;
    d.head = 0;
  }
  d.ring[(d.head + d.count) % d.capacity] = {function, argument};
  ++d.count;
  d.queued.store(d.count, std::memory_order_relaxed);
}

// Interrupt lock held, in interrupt context.
void RunQueued() {
  Deferred& d = DeferredState();
  std::size_t n = d.count;
  while (n-- > 0) {
    const Deferred::Entry entry = d.ring[d.head];
    d.head = (d.head + 1) % d.capacity;
    --d.count;
    d.queued.store(d.count, std::memory_order_relaxed);
    entry.function(entry.argument);
  }
}

// The three ways of running code in interrupt context: already there; on an emulated thread that
// holds the interrupt lock; or taking the lock for the call (then a preemption point follows).
template <typename F>
void InInterruptContext(F&& call) {
  if (tOSHost.interrupt != 0) {
    call();
    return;
  }
  OSHostThreadLink* own = OSOwnLink();
  if (own != nullptr && own->holdsInterruptLock) {
    tOSHost.interrupt = 1;
    call();
    tOSHost.interrupt = 0;
    return;
  }
  OSLockInterruptsProfiled();
  tOSHost.interrupt = 1;
  call();
  tOSHost.interrupt = 0;
  gInterruptLock.unlock();
  OSPreemptionPoint();
}

void DrainInterrupt(void*) {
  DeferredState().drainPosted.store(false, std::memory_order_relaxed);
  RunQueued();
}

void ChargedTimeInterrupt(void*) { RunQueued(); }

void OneShotTrampoline(OSAlarmRecord*, void*) {}

// Timer lock held. False when all 256 slots are armed.
bool PostOneShotLocked(OSTimerState& timer, OSInterruptFunction function, void* argument,
                       std::int64_t delayNs) {
  for (int i = 0; i < kOSOneShotSlots; ++i) {
    const int index = (timer.oneShotNext + i) % kOSOneShotSlots;
    OSOneShotSlot& slot = timer.oneShots[index];
    if (slot.alarm.handler != nullptr) continue;
    timer.oneShotNext = (index + 1) % kOSOneShotSlots;
    slot.alarm = {};
    slot.alarm.handler = OneShotTrampoline;
    slot.function = function;
    slot.argument = argument;
    slot.alarm.fireTime = OSSchedulerClock() + OSNanosecondsToTicks(delayNs);
    OSInsertAlarm(timer, &slot.alarm);
    OSWakeTimerFor(timer, slot.alarm.fireTime);
    return true;
  }
  return false;
}

bool PostOneShot(OSInterruptFunction function, void* argument, std::int64_t delayNs) {
  OSSchedulerStart();
  OSTimerState& timer = OSTimer();
  bool posted;
  {
    std::lock_guard<std::mutex> guard(timer.lock);
    posted = PostOneShotLocked(timer, function, argument, delayNs);
  }
  if (!posted) std::fputs("[port] one-shot interrupt pool exhausted\n", stderr);
  return posted;
}

bool IsOneShot(const OSTimerState& timer, const OSAlarmRecord* alarm) {
  const auto* first = reinterpret_cast<const std::uint8_t*>(&timer.oneShots[0]);
  const auto* end = reinterpret_cast<const std::uint8_t*>(&timer.oneShots[kOSOneShotSlots]);
  const auto* at = reinterpret_cast<const std::uint8_t*>(alarm);
  return at >= first && at < end;
}

OSPeriodicInterruptSlot& Slot(OSTimerState& timer, int index, const char* caller) {
  if (index < 0 || index >= timer.periodicCount) {
    OSPanic(__FILE__, __LINE__, "%s: periodic interrupt slot %d does not exist (%d registered)",
            caller, index, timer.periodicCount);
  }
  return timer.periodic[index];
}

// The kernel lets a timed wait of an ordinary thread end up to 50 us late by default, the whole
// of the early wake; the timer thread's deadlines need it to end when asked.
void SetSlack(long wanted, long& applied) {
  if (wanted == applied) return;
  applied = wanted;
#if defined(__linux__)
  prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(wanted < 1 ? 1 : wanted), 0UL, 0UL, 0UL);
#endif
}

// Arms a timer of the timer thread to expire when the scheduler clock reaches `at` (at once for a
// time gone by). The caller owns the timer: the thread its own, a timer-lock holder `alarmFd`.
void ArmTimerFdAt(int fd, std::int64_t at) {
#if defined(__linux__)
  // The counter is CLOCK_MONOTONIC in nanoseconds on Linux.
  const std::int64_t ns = std::max<std::int64_t>(1, OSTicksToCounts(at));  // zero would disarm it
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  spec.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr);
#else
  (void)fd;
  (void)at;
#endif
}

// Adds to a count that has one writer at a time (no read-modify-write needed).
template <typename T>
void Count(std::atomic<T>& count, T n = 1) {
  count.store(count.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// Timer lock held: the alarm timer ends the wait at `at`. `poster`: armed by a thread other than
// the timer thread, which waits meanwhile.
void ArmAlarmFd(OSTimerState& timer, std::int64_t at, bool poster) {
  timer.alarmArmedAt = at;
  ArmTimerFdAt(timer.alarmFd, at);
  Count(poster ? timer.counts.posterArms : timer.counts.arms);
}

// Blocks until either timer of the timer thread expires (or has expired since it last waited).
void WaitForTimerFds(int pollFd) {
#if defined(__linux__)
  epoll_event events[2];
  while (epoll_wait(pollFd, events, 2, -1) < 0 && errno == EINTR) {
  }
#else
  (void)pollFd;
#endif
}

// Makes the timer thread's two timers and the set it waits on; on failure it waits on its
// condition variable instead.
void OpenTimerFds(OSTimerState& timer) {
#if defined(__linux__)
  const int own = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  const int alarm = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  const int set = epoll_create1(EPOLL_CLOEXEC);
  bool ok = own >= 0 && alarm >= 0 && set >= 0;
  // Edge-triggered: an expiry wakes the wait once, and the timers need no read to be armed again.
  for (const int fd : {own, alarm}) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLET;
    if (ok && epoll_ctl(set, EPOLL_CTL_ADD, fd, &event) != 0) ok = false;
  }
  if (!ok) {
    for (const int fd : {own, alarm, set}) {
      if (fd >= 0) close(fd);
    }
    return;
  }
  timer.timerFd = own;
  timer.alarmFd = alarm;
  timer.pollFd = set;
#else
  (void)timer;
#endif
}

#if defined(__linux__)
// The kernel's sched_attr, first version (48 bytes); a fair thread's runtime is its slice.
struct HostSchedAttr {
  std::uint32_t size, policy;
  std::uint64_t flags;
  std::int32_t nice;
  std::uint32_t priority;
  std::uint64_t runtime, deadline, period;
};

// Threads that asked for the short slice themselves (OSShortenHostSlice); 0: a free entry. A sweep
// frees the entries of threads that have ended; a full table leaves a later asker out, whose slice
// a sweep then gives back.
constexpr int kShortSliceAskers = 16;
std::atomic<pid_t> gShortSliceAskers[kShortSliceAskers];
#endif

// A thread a handler starts (the audio library's, when a handler opens the device) inherits the
// timer thread's nice value and its short slice; the slice is for the timer thread's wakes alone.
// Gives the default slice back to every fair thread of the process that holds the short one
// without having asked for it, keeping the thread's nice value (read just before: a thread that
// sets its own in between keeps the one read).
void RestoreInheritedSlices() {
#if defined(__linux__)
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return;
  pid_t askers[kShortSliceAskers];
  bool alive[kShortSliceAskers] = {};
  for (int i = 0; i < kShortSliceAskers; ++i) askers[i] = gShortSliceAskers[i].load(std::memory_order_relaxed);
  while (const dirent* entry = readdir(tasks)) {
    char* end = nullptr;
    const long tid = std::strtol(entry->d_name, &end, 10);
    if (*end != 0 || tid <= 0) continue;
    const pid_t* asker = std::find(askers, askers + kShortSliceAskers, static_cast<pid_t>(tid));
    if (asker != askers + kShortSliceAskers) {
      alive[asker - askers] = true;
      continue;
    }
    HostSchedAttr attr{};
    if (syscall(SYS_sched_getattr, tid, &attr, sizeof attr, 0U) != 0) continue;
    if (attr.policy != SCHED_OTHER || attr.runtime != kOSHostSliceNs) continue;
    attr.size = sizeof attr;
    attr.flags = 0;
    attr.runtime = 0;  // the default slice
    syscall(SYS_sched_setattr, tid, &attr, 0U);
  }
  closedir(tasks);
  // An entry taken during the sweep was free when it began, and stays.
  for (int i = 0; i < kShortSliceAskers; ++i) {
    pid_t ended = askers[i];
    if (ended != 0 && !alive[i]) gShortSliceAskers[i].compare_exchange_strong(ended, 0, std::memory_order_relaxed);
  }
#endif
}

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

void TimerLoop() {
  tOSHost.interrupt = 1;
  long slack = -1;  // none set yet
  OSTimerState& timer = OSTimer();
  std::unique_lock<std::mutex> lock(timer.lock);
  OSPeriodicHandler due[kOSPeriodicSlots];
  std::int64_t wakeEarly = kWakeEarly;
  std::int64_t ownArmedAt = 0;  // the time the thread's own timer was last armed for
  std::int64_t lastSweep = 0;   // of RestoreInheritedSlices
  OpenTimerFds(timer);
  OSShortenHostSlice();
  for (;;) {
    const std::int64_t now = OSSchedulerClock();
    // Every pass: a handler then runs with the slack set before what it handles was posted.
    SetSlack(OSTimerWait().slackNs.load(std::memory_order_relaxed), slack);
    std::int64_t deadline = now + kMaxTimerSleep;
    for (int i = 0; i < timer.periodicCount; ++i) {
      if (timer.periodic[i].enabled && timer.periodic[i].nextFiring < deadline) {
        deadline = timer.periodic[i].nextFiring;
      }
    }
    const std::int64_t periodicDeadline = deadline;
    // Only the periodic firings (retrace, audio DMA) are worth the spinning below: an alarm or a
    // one-shot (the DSP's replies come hundreds of times a second) fires when the timed wait
    // ends, a few microseconds late, instead of costing a margin's worth of spinning each; unless
    // a periodic firing follows within the margin, which that lateness could make late too.
    bool precise = true;
    if (timer.head != nullptr && timer.head->fireTime < deadline) {
      precise = deadline - timer.head->fireTime <= wakeEarly;
      deadline = timer.head->fireTime;
    }

    if (now < deadline) {
      const std::int64_t diff = deadline - now;
      if (OSTestManualCounter()) {
        // Nothing is due at the test's time: report the settled state and wait for a new time.
        timer.waitDeadline = deadline;
        ++timer.settledPasses;
        timer.settled.notify_all();
        timer.wake.wait(lock, [&] { return timer.kicked; });
        timer.kicked = false;
        timer.waitDeadline = 0;
        continue;
      }
      if (diff > kSweepRoom && now - lastSweep >= kSweepEvery) {
        lastSweep = now;
        lock.unlock();
        RestoreInheritedSlices();
        lock.lock();
        continue;
      }
      if (gOSLegacyTiming.load(std::memory_order_relaxed)) {
        if (diff >= kLegacySpinBelow) {
          timer.waitDeadline = deadline;
          timer.wake.wait_for(lock, std::chrono::milliseconds(diff / 40'500 - 1), [&] { return timer.kicked; });
          timer.kicked = false;
          timer.waitDeadline = 0;
          continue;
        }
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
        continue;
      }
      OSTimerWaitSettings& settings = OSTimerWait();
      OSWakeEarlyRule rule;
      rule.least = settings.wakeEarlyLeast.load(std::memory_order_relaxed);
      rule.most = std::max(rule.least, settings.wakeEarlyMost.load(std::memory_order_relaxed));
      rule.step = settings.wakeEarlyStep.load(std::memory_order_relaxed);
      rule.ease = settings.wakeEarlyEase.load(std::memory_order_relaxed);
      rule.guard = settings.wakeEarlyGuard.load(std::memory_order_relaxed);
      wakeEarly = std::clamp(wakeEarly, rule.least, rule.most);
      timer.waitDeadline = deadline;
      const std::int64_t margin = precise ? wakeEarly : 0;
      if (diff > margin) {
        // Wake wakeEarly before the deadline and pass the rest below: timed waits overshoot.
        const std::int64_t wakeAt = deadline - margin;
        bool kicked;
        if (timer.pollFd >= 0) {
          // A periodic firing's wake stays on the thread's own timer while alarms come and go on
          // the other: a one-shot's wake (a DSP reply chain makes hundreds a second) then finds it
          // still armed for the same firing. A timer armed for a time after this pass's start has
          // not expired since the last wait ended, so an equal time needs no arming. Only this
          // thread arms its own timer: it does so without the lock, which posters may be waiting for.
          bool armOwn = false;
          if (deadline == periodicDeadline) {
            armOwn = ownArmedAt != wakeAt;
            ownArmedAt = wakeAt;
          } else if (timer.alarmArmedAt != wakeAt) {
            ArmAlarmFd(timer, wakeAt, false);
          }
          timer.armedAt = wakeAt;
          lock.unlock();
          if (armOwn) {
            ArmTimerFdAt(timer.timerFd, wakeAt);
            Count(timer.counts.arms);
          }
          Count(timer.counts.waits);
          WaitForTimerFds(timer.pollFd);
          lock.lock();
          timer.armedAt = 0;
          kicked = timer.kicked;
        } else {
          std::int64_t waitNs = (diff - margin) * 1'000'000'000 / kOSTicksPerSecond;
          if (waitNs < 100) waitNs = 100;
          kicked = timer.wake.wait_for(lock, std::chrono::nanoseconds(waitNs), [&] { return timer.kicked; });
        }
        timer.kicked = false;
        timer.spinKicked.store(false, std::memory_order_relaxed);
        timer.waitDeadline = 0;
        // A wait that ended before its time was ended by an expiry seen late (an alarm that fired
        // while the thread was awake): it says nothing about overshoots.
        const std::int64_t woke = OSSchedulerClock();
        if (!kicked && precise && woke >= wakeAt) {
          wakeEarly = OSNextWakeEarly(wakeEarly, woke - wakeAt, rule);
        }
        continue;
      }
      // Within the margin: spin to the deadline with the lock free, unless a kick brings an earlier
      // one. A yield here may give the processor away for a whole time slice of a busy host.
      const bool yield = settings.yieldToDeadline.load(std::memory_order_relaxed);
      lock.unlock();
      std::int64_t spunTo = now;
      while ((spunTo = OSSchedulerClock()) < deadline && !timer.spinKicked.load(std::memory_order_relaxed)) {
        if (yield) {
          std::this_thread::yield();
        } else {
          SpinPause();
        }
      }
      Count(timer.counts.spunTicks, spunTo - now);
      lock.lock();
      timer.kicked = false;
      timer.spinKicked.store(false, std::memory_order_relaxed);
      timer.waitDeadline = 0;
      continue;
    }

    int dueCount = 0;
    for (int i = 0; i < timer.periodicCount; ++i) {
      OSPeriodicInterruptSlot& slot = timer.periodic[i];
      if (!slot.enabled || slot.nextFiring > now) continue;
      due[dueCount++] = slot.handler;
      if (i == 0 && OSProfOn()) {
        OSProfAdd(12, (now - slot.nextFiring) * OSCounterFrequency() / kOSTicksPerSecond);
      }
      if (slot.nextFiring + slot.period > now - 4 * slot.period) {
        slot.nextFiring += slot.period;  // late firings catch up one per pass
      } else {
        slot.nextFiring = now + slot.period;  // too far behind: restart the cadence
      }
    }
    lock.unlock();
    OSLockInterruptsProfiled();
    OSHoldWakes();
    for (int i = 0; i < dueCount; ++i) due[i]();

    lock.lock();
    while (timer.head != nullptr && timer.head->fireTime <= now) {
      OSAlarmRecord* alarm = timer.head;
      OSUnlinkAlarm(timer, alarm);
      const OSAlarmHandler handler = alarm->handler;
      OSInterruptFunction function = nullptr;
      void* argument = nullptr;
      if (IsOneShot(timer, alarm)) {
        // Copied before the slot is freed: once free, a poster may refill it at any moment.
        const auto* slot = reinterpret_cast<const OSOneShotSlot*>(alarm);
        function = slot->function;
        argument = slot->argument;
      }
      if (alarm->period <= 0) {
        alarm->handler = nullptr;
      } else {
        alarm->fireTime += alarm->period * ((now - alarm->fireTime) / alarm->period + 1);
        OSInsertAlarm(timer, alarm);
      }
      lock.unlock();
      if (function != nullptr) {
        function(argument);
      } else if (handler != nullptr) {
        handler(alarm, timer.alarmContext);
      }
      lock.lock();
    }
    lock.unlock();
    gInterruptLock.unlock();
    OSReleaseWakes();
    lock.lock();
  }
}

}  // namespace

std::int64_t OSNextWakeEarly(std::int64_t current, std::int64_t overshoot, const OSWakeEarlyRule& rule) {
  if (rule.step == 0) {
    constexpr std::int64_t kGuard = 405;  // 10 us
    if (overshoot + kGuard > current) return std::min(overshoot + kGuard, rule.most);
    return std::max(rule.least, current - (current - rule.least) / 16 - 1);
  }
  // Past `most`, the host stalled the thread: no margin would have covered that, and the wake says
  // nothing about the next ones.
  if (overshoot >= rule.most) return current;
  if (overshoot + rule.guard > current) return std::min(current + rule.step, rule.most);
  return std::max(rule.least, current - std::max<std::int64_t>(rule.ease, 1));
}

void OSShortenHostSlice() {
#if defined(__linux__)
  if (sched_getscheduler(0) != SCHED_OTHER) return;  // a real-time policy the user gave is kept
  const pid_t self = gettid();
  for (std::atomic<pid_t>& asker : gShortSliceAskers) {
    pid_t free = 0;
    if (asker.load(std::memory_order_relaxed) == self ||
        asker.compare_exchange_strong(free, self, std::memory_order_relaxed)) {
      break;
    }
  }
  HostSchedAttr attr{};
  attr.size = sizeof attr;
  attr.policy = SCHED_OTHER;
  attr.nice = getpriority(PRIO_PROCESS, 0);  // the thread's own, as its start set it
  attr.runtime = kOSHostSliceNs;
  syscall(SYS_sched_setattr, 0, &attr, 0U);  // refused or ignored: the default slice stays
#endif
}

OSTimerWaitSettings& OSTimerWait() {
  static OSTimerWaitSettings* settings = OSNewForever<OSTimerWaitSettings>();
  return *settings;
}

OSTimerState& OSTimer() {
  static OSTimerState* timer = OSNewForever<OSTimerState>();
  return *timer;
}

std::mutex& OSInterruptLock() { return gInterruptLock; }

void OSLockInterruptsProfiled() {
  if (!OSProfOn()) {
    gInterruptLock.lock();
    return;
  }
  if (gInterruptLock.try_lock()) return;
  const std::int64_t start = OSProfNow();
  gInterruptLock.lock();
  OSProfAdd(11, OSProfNow() - start);
}

std::atomic<bool> gOSLegacyTiming{false};

void OSStartTimerThread() {
  gOSLegacyTiming.store(std::getenv("KVR_PORT_W14_LEGACY") != nullptr, std::memory_order_relaxed);
  OSTimerState& timer = OSTimer();
  timer.thread.set_stack_size(1u << 20);
  std::string error;
  if (!timer.thread.start("kvr-os-timer", platform::ThreadPriority::TimeCritical, TimerLoop,
                          error)) {
    OSPanic(__FILE__, __LINE__, "could not start the OS timer thread: %s", error.c_str());
  }
}

bool OSAlarmLinked(const OSTimerState& timer, const OSAlarmRecord* alarm) {
  return alarm->previous != nullptr || timer.head == alarm;
}

void OSUnlinkAlarm(OSTimerState& timer, OSAlarmRecord* alarm) {
  if (alarm->previous != nullptr) {
    alarm->previous->next = alarm->next;
  } else {
    timer.head = alarm->next;
  }
  if (alarm->next != nullptr) {
    alarm->next->previous = alarm->previous;
  } else {
    timer.tail = alarm->previous;
  }
  alarm->previous = nullptr;
  alarm->next = nullptr;
}

void OSInsertAlarm(OSTimerState& timer, OSAlarmRecord* alarm) {
  // From the tail: new firings are mostly the latest, and equal times go after the others.
  OSAlarmRecord* after = timer.tail;
  while (after != nullptr && after->fireTime > alarm->fireTime) after = after->previous;
  alarm->previous = after;
  if (after == nullptr) {
    alarm->next = timer.head;
    timer.head = alarm;
  } else {
    alarm->next = after->next;
    after->next = alarm;
  }
  if (alarm->next != nullptr) {
    alarm->next->previous = alarm;
  } else {
    timer.tail = alarm;
  }
}

void OSWakeTimerFor(OSTimerState& timer, std::int64_t fireTime, bool periodic) {
  if (fireTime >= timer.waitDeadline) return;
  if (periodic || timer.armedAt == 0) {
    OSKickTimer(timer);
    return;
  }
  // The thread's wait ends at the alarm, which needs no margin; the wait is cut short (no
  // overshoot to learn from).
  timer.kicked = true;
  timer.waitDeadline = fireTime;
  if (fireTime < timer.armedAt) {
    timer.armedAt = fireTime;
    ArmAlarmFd(timer, fireTime, true);
  }
}

void OSKickTimer(OSTimerState& timer) {
  timer.waitDeadline = 0;
  timer.kicked = true;
  timer.spinKicked.store(true, std::memory_order_relaxed);
  if (timer.armedAt != 0) {
    timer.armedAt = 1;  // earlier than any time: no later post arms it again
    ArmAlarmFd(timer, 1, true);
  }
  timer.wake.notify_one();
}

void OSPostDrainIfQueued() {
  Deferred& d = DeferredState();
  if (d.queued.load(std::memory_order_relaxed) == 0) return;
  if (d.drainPosted.exchange(true, std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> guard(OSTimer().lock);
  if (!PostOneShotLocked(OSTimer(), DrainInterrupt, nullptr, 0)) {
    d.drainPosted.store(false, std::memory_order_relaxed);
  }
}

int OSBlockInterrupts() {
  if (!OSCallerCanSleep()) return 0;
  OSHostThreadLink* own = OSOwnLink();
  if (own->holdsInterruptLock) return 0;
  OSLockInterruptsProfiled();
  own->holdsInterruptLock = 1;
  return 1;
}

int OSUnblockInterrupts() {
  if (!OSCallerCanSleep()) return 0;
  OSHostThreadLink* own = OSOwnLink();
  if (!own->holdsInterruptLock) return 1;
  own->holdsInterruptLock = 0;
  gInterruptLock.unlock();
  OSPreemptionPoint();
  return 0;
}

int OSSetInterruptState(int state) {
  if (!OSCallerCanSleep()) return 0;
  return state != 0 ? OSUnblockInterrupts() : OSBlockInterrupts();
}

int OSInInterruptHandler() { return tOSHost.interrupt != 0 ? 1 : 0; }

void OSRunWithInterruptsBlocked(OSInterruptFunction function, void* argument) {
  InInterruptContext([&] { function(argument); });
}

int OSAddPeriodicInterrupt(OSPeriodicHandler handler, std::int64_t periodNs) {
  OSSchedulerStart();
  OSTimerState& timer = OSTimer();
  std::lock_guard<std::mutex> guard(timer.lock);
  if (timer.periodicCount >= kOSPeriodicSlots) {
    OSPanic(__FILE__, __LINE__, "OSAddPeriodicInterrupt: all %d periodic interrupt slots are in use",
            kOSPeriodicSlots);
  }
  const int index = timer.periodicCount++;
  OSPeriodicInterruptSlot& slot = timer.periodic[index];
  slot.handler = handler;
  slot.period = periodNs < 25 ? 1 : OSNanosecondsToTicks(periodNs);
  slot.nextFiring = OSSchedulerClock() + slot.period;
  slot.enabled = 1;
  OSWakeTimerFor(timer, slot.nextFiring, true);
  return index;
}

void OSSetPeriodicInterruptPeriod(int index, std::int64_t periodNs) {
  OSTimerState& timer = OSTimer();
  std::lock_guard<std::mutex> guard(timer.lock);
  OSPeriodicInterruptSlot& slot = Slot(timer, index, "OSSetPeriodicInterruptPeriod");
  std::int64_t ticks = OSNanosecondsToTicks(periodNs);
  if (ticks < 1) ticks = 1;
  if (ticks == slot.period) return;
  slot.period = ticks;
  slot.nextFiring = OSSchedulerClock() + ticks;
  OSWakeTimerFor(timer, slot.nextFiring, true);
}

void OSEnablePeriodicInterrupt(int index, int flag) {
  OSTimerState& timer = OSTimer();
  std::lock_guard<std::mutex> guard(timer.lock);
  OSPeriodicInterruptSlot& slot = Slot(timer, index, "OSEnablePeriodicInterrupt");
  if (!slot.enabled && flag != 0) slot.nextFiring = OSSchedulerClock() + slot.period;
  slot.enabled = flag != 0 ? 1 : 0;
  OSWakeTimerFor(timer, slot.nextFiring, true);
}

void OSPostOneShotInterrupt(OSInterruptFunction function, void* argument, std::int64_t delayNs) {
  PostOneShot(function, argument, delayNs);
}

void OSChargeTime(std::int64_t delayNs) { PostOneShot(ChargedTimeInterrupt, nullptr, delayNs); }

void OSPostDeferredCompletion(OSInterruptFunction function, void* argument) {
  Deferred& d = DeferredState();
  if (!d.mode.load(std::memory_order_acquire)) {
    if (PostOneShot(function, argument, 1'000'000)) return;
    // No one-shot slot: the completion waits in the ring for the next delivery point instead of
    // being lost.
  }
  InInterruptContext([&] { Queue(function, argument); });
}

void OSEnableDeferredCompletions() {
  DeferredState().mode.store(true, std::memory_order_release);
  OSRunDeferredCompletions();
}

void OSRunDeferredCompletions() { InInterruptContext([] { RunQueued(); }); }

int OSBeginHostWait() {
  if (!OSCallerCanSleep() || OSLegacyTiming()) return 0;
  OSHostThreadLink* own = OSOwnLink();
  if (own->holdsInterruptLock) return 0;
  OSSchedulerLock lock;
  OSScheduler& s = OSSched();
  OSThreadRecord* me = own->thread;
  if (s.current != me || s.pauseCount > 0) return 0;
  own->inHostWait = 1;
  OSThreadRecord* best = OSPickNextThread();
  if (best != nullptr && best != me && best->priority < 10 && best->priority < me->priority) {
    OSMakeReady(me);
    OSSwitchTo(best);
  }
  return 1;
}

void OSEndHostWait(int token) {
  if (token != 1) return;
  OSHostThreadLink* own = OSOwnLink();
  OSSchedulerLock lock;
  own->inHostWait = 0;
  OSHostWaitUntilCurrent(lock, own);
}

int OSBeginBlockingIo() {
  if (!OSCallerCanSleep() || OSLegacyTiming()) return 0;
  OSHostThreadLink* own = OSOwnLink();
  OSSchedulerLock lock;
  OSScheduler& s = OSSched();
  OSThreadRecord* me = own->thread;
  if (s.current != me || s.pauseCount > 0) return 0;
  me->state = kOSThreadWaiting;
  OSSwitchToBest();
  if (own->holdsInterruptLock) gInterruptLock.unlock();  // the flag stays: retaken at the end
  return 1;
}

void OSEndBlockingIo(int token) {
  if (token != 1) return;
  OSHostThreadLink* own = OSOwnLink();
  OSSchedulerLock lock;
  if (own->cancelled) {
    // Aborted while in host code: the record already says ended, and its joiners were woken.
    lock.unlock();
    OSThrowThreadExit();
  }
  OSScheduler& s = OSSched();
  OSMakeReady(own->thread);
  if (s.current == nullptr) {
    OSSwitchTo(OSPickNextThread());
  } else {
    OSThreadRecord* best = OSPickNextThread();
    if ((best != nullptr && best != s.current && best->priority < s.current->priority) ||
        !OSIsRunnable(s.current)) {
      gOSPreemptRequest.store(true, std::memory_order_relaxed);
    }
  }
  OSHostWaitUntilCurrent(lock, own);
  if (own->holdsInterruptLock) {
    lock.unlock();
    OSLockInterruptsProfiled();
    lock.lock();
  }
}
