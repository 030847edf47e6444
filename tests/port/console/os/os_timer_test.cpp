// The timer thread on a counter the test sets: periodic cadence, catch-up and restart, one-shot
// pool, alarms, and delivery of deferred completions.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "port/console/os/os_alarm.h"
#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_local.h"
#include "port/console/os/os_time.h"
#include "port/console/os/os_thread.h"
#include "tests/port/console/os/sleeper.h"

namespace {

constexpr std::int64_t kMs = 1'000'000;  // counter counts (ns)

// Each test starts on a fresh whole second of the counter, later than everything before it, so
// tick values derived from it are exact.
std::int64_t FreshBase() {
  static std::int64_t last = 0;
  std::int64_t base = (OSReadCounter() / 1'000'000'000 + 1) * 1'000'000'000;
  if (base <= last) base = last + 1'000'000'000;
  last = base + 500'000'000'000;  // room for any test's advances
  OSTestSetCounter(base);
  return base;
}

std::atomic<int> gPeriodicFires{0};
void CountPeriodic() { ++gPeriodicFires; }

// Slots are never removed; the tests share one (disabled between uses) so they can repeat.
int TestSlot() {
  static const int slot = [] {
    const int s = OSAddPeriodicInterrupt(CountPeriodic, 20'000'000);
    OSEnablePeriodicInterrupt(s, 0);
    return s;
  }();
  return slot;
}

TEST(OSTimer, PeriodsInTicks) {
  ASSERT_EQ(OSCounterFrequency(), 1'000'000'000) << "the tests count the counter in ns";
  FreshBase();
  const struct {
    std::int64_t ns;
    std::int64_t ticks;
  } cases[] = {{20'000'000, 810'000}, {10, 1}, {24, 1}, {25, 1}, {1'000'000'000, 40'500'000}};
  OSTimerState& timer = OSTimer();
  const int slot = TestSlot();
  for (const auto& c : cases) {
    OSSetPeriodicInterruptPeriod(slot, c.ns);
    std::lock_guard<std::mutex> guard(timer.lock);
    EXPECT_EQ(timer.periodic[slot].period, c.ticks) << c.ns << " ns";
  }
  OSSetPeriodicInterruptPeriod(slot, 0);
  std::lock_guard<std::mutex> guard(timer.lock);
  EXPECT_EQ(timer.periodic[slot].period, 1) << "0 ns";
}

// The counter value a host timer is armed for at a scheduler time: the first whose ticks reach it,
// so the timer never expires while the clock still reads an earlier tick.
TEST(OSTimer, TicksToTheFirstCounterValueReachingThem) {
  ASSERT_EQ(OSCounterFrequency(), 1'000'000'000) << "the tests count the counter in ns";
  const struct {
    std::int64_t ticks;
    std::int64_t counts;
  } cases[] = {{0, 0}, {1, 25}, {2, 50}, {3, 75}, {81, 2'000}, {40'500'000, 1'000'000'000},
               {40'500'001, 1'000'000'025}, {40'500'000LL * 100'000 + 40'499'999, 100'000'999'999'976LL}};
  for (const auto& c : cases) {
    EXPECT_EQ(OSTicksToCounts(c.ticks), c.counts) << c.ticks << " ticks";
    EXPECT_EQ(OSCountsToTicks(c.counts), c.ticks) << c.ticks << " ticks";
    if (c.counts > 0) {
      EXPECT_LT(OSCountsToTicks(c.counts - 1), c.ticks) << c.ticks << " ticks";
    }
  }
}

TEST(OSTimer, LatePeriodicInterruptCatchesUpOrRestarts) {
  const struct {
    int periodsLate;
    int firings;           // at the late time, one per timer pass
    std::int64_t nextMs;   // next firing afterwards, from the base
  } cases[] = {{0, 1, 40}, {3, 4, 100}, {4, 5, 120}, {10, 1, 240}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.periodsLate) + " periods late");
    const std::int64_t base = FreshBase();
    const int slot = TestSlot();
    OSSetPeriodicInterruptPeriod(slot, 20'000'000);
    OSEnablePeriodicInterrupt(slot, 1);  // next firing: one period from the base
    gPeriodicFires = 0;
    OSTestSetCounter(base + 19 * kMs);
    EXPECT_EQ(gPeriodicFires, 0) << "before the first period";
    OSTestSetCounter(base + (20 + 20 * c.periodsLate) * kMs);
    EXPECT_EQ(gPeriodicFires, c.firings);
    OSTestSetCounter(base + (c.nextMs - 1) * kMs);
    EXPECT_EQ(gPeriodicFires, c.firings) << "next firing not before " << c.nextMs << " ms";
    OSTestSetCounter(base + c.nextMs * kMs);
    EXPECT_EQ(gPeriodicFires, c.firings + 1) << "next firing at " << c.nextMs << " ms";
    OSEnablePeriodicInterrupt(slot, 0);
  }
}

std::vector<std::intptr_t> gFired;  // appended on the timer thread, read after it settled
void Record(void* argument) { gFired.push_back(reinterpret_cast<std::intptr_t>(argument)); }

TEST(OSTimer, OneShotPoolOf256AndOrderAtEqualTimes) {
  const std::int64_t base = FreshBase();
  gFired.clear();
  for (std::intptr_t i = 0; i < kOSOneShotSlots; ++i) {
    OSPostOneShotInterrupt(Record, reinterpret_cast<void*>(i), 5 * kMs);
  }
  testing::internal::CaptureStderr();
  OSPostOneShotInterrupt(Record, reinterpret_cast<void*>(999), 1 * kMs);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[port] one-shot interrupt pool exhausted\n");
  OSTestSetCounter(base + 5 * kMs);
  ASSERT_EQ(gFired.size(), static_cast<std::size_t>(kOSOneShotSlots));
  for (std::intptr_t i = 0; i < kOSOneShotSlots; ++i) {
    EXPECT_EQ(gFired[i], i) << "equal fire times fire in posting order";
  }
  OSPostOneShotInterrupt(Record, reinterpret_cast<void*>(1000), 0);
  OSTestSetCounter(base + 5 * kMs);  // a delay of 0 fires at the next pass
  EXPECT_EQ(gFired.back(), 1000);
}

std::atomic<int> gAlarmFires{0};
void CountAlarm(OSAlarmRecord*, void*) { ++gAlarmFires; }

TEST(OSTimer, PeriodicAlarmStartingInThePastFiresOnItsCadence) {
  const std::int64_t base = FreshBase();
  constexpr std::int64_t kPeriod = 810'000;  // 20 ms
  OSAlarmRecord alarm;
  OSSetupAlarm(&alarm);
  gAlarmFires = 0;
  const std::int64_t now = OSTimeNow();
  OSArmPeriodicAlarm(&alarm, now - 2 * kPeriod - kPeriod / 2, kPeriod, CountAlarm);
  // start + 3 periods = now + half a period (10 ms).
  EXPECT_EQ(alarm.fireTime, OSSchedulerClock() + kPeriod / 2);
  OSTestSetCounter(base + 9 * kMs);
  EXPECT_EQ(gAlarmFires, 0);
  OSTestSetCounter(base + 10 * kMs);
  EXPECT_EQ(gAlarmFires, 1);
  OSTestSetCounter(base + 29 * kMs);
  EXPECT_EQ(gAlarmFires, 1);
  OSTestSetCounter(base + 30 * kMs);
  EXPECT_EQ(gAlarmFires, 2);
  OSDisarmAlarm(&alarm);
  OSTestSetCounter(base + 50 * kMs);
  EXPECT_EQ(gAlarmFires, 2) << "disarmed";
  EXPECT_EQ(alarm.handler, nullptr);
}

OSAlarmRecord gRearmed;
void Rearm(OSAlarmRecord* alarm, void*) {
  ++gAlarmFires;
  if (gAlarmFires == 1) OSArmAlarmIn(alarm, 810'000, Rearm);
}

TEST(OSTimer, OneShotAlarmsRearmAndReplace) {
  const std::int64_t base = FreshBase();
  gAlarmFires = 0;
  OSSetupAlarm(&gRearmed);
  OSDisarmAlarm(&gRearmed);
  EXPECT_EQ(gRearmed.handler, nullptr) << "disarming an idle alarm leaves it idle";
  OSArmAlarmIn(&gRearmed, 405'000, CountAlarm);
  OSArmAlarmIn(&gRearmed, 810'000, Rearm);  // replaces the first arming
  OSTestSetCounter(base + 10 * kMs);
  EXPECT_EQ(gAlarmFires, 0);
  OSTestSetCounter(base + 20 * kMs);
  EXPECT_EQ(gAlarmFires, 1);
  OSTestSetCounter(base + 40 * kMs);
  EXPECT_EQ(gAlarmFires, 2) << "the handler re-armed its own alarm";
  OSTestSetCounter(base + 80 * kMs);
  EXPECT_EQ(gAlarmFires, 2);
  OSArmAlarmAt(&gRearmed, OSTimeNow() - 1000, CountAlarm);  // in the past: the next pass
  OSTestSetCounter(base + 80 * kMs);
  EXPECT_EQ(gAlarmFires, 3);
}

// An alarm set up again while armed (an object initialised twice) leaves the list first: the
// alarms behind it still fire, and it does not.
TEST(OSTimer, SettingUpAnArmedAlarmAgainKeepsTheAlarmsBehindIt) {
  const std::int64_t base = FreshBase();
  gAlarmFires = 0;
  static OSAlarmRecord alarms[3];
  for (OSAlarmRecord& a : alarms) OSSetupAlarm(&a);
  OSArmAlarmIn(&alarms[0], 405'000, CountAlarm);    // 10 ms: the list's head
  OSArmAlarmIn(&alarms[1], 810'000, CountAlarm);    // 20 ms: in the middle
  OSArmAlarmIn(&alarms[2], 1'215'000, CountAlarm);  // 30 ms
  OSSetupAlarm(&alarms[1]);
  OSSetupAlarm(&alarms[0]);
  OSTestSetCounter(base + 40 * kMs);
  EXPECT_EQ(gAlarmFires, 1) << "only the alarm that was not set up again fires";
  for (const OSAlarmRecord& a : alarms) EXPECT_EQ(a.handler, nullptr);
}

std::vector<int> gDelivered;  // appended in interrupt context only
void Deliver(void* argument) {
  EXPECT_EQ(OSInInterruptContext(), 1);
  gDelivered.push_back(static_cast<int>(reinterpret_cast<std::intptr_t>(argument)));
}

TEST(OSTimer, DeferredCompletionsBeforeAndAfterTheFirstRetrace) {
  const std::int64_t base = FreshBase();
  gDelivered.clear();
  // Before the first retrace (deferred mode is on for good afterwards, so only on the first
  // run of this test in a process): delivered 1 ms later on the timer thread.
  static bool firstRun = true;
  if (firstRun) {
    firstRun = false;
    std::thread([] { OSPostDeferredCompletion(Deliver, reinterpret_cast<void*>(1)); }).join();
    EXPECT_TRUE(gDelivered.empty());
    OSTestSetCounter(base + 1 * kMs);
    EXPECT_EQ(gDelivered, (std::vector<int>{1}));
  }

  // After it, a host worker posting more than the 1024 entries of the queue loses none.
  OSEnableDeferredCompletions();
  gDelivered.clear();
  constexpr int kPosted = 3000;
  std::thread([] {
    for (int i = 0; i < kPosted; ++i) {
      OSPostDeferredCompletion(Deliver, reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
    }
  }).join();
  EXPECT_TRUE(gDelivered.empty()) << "waits for the next delivery point";
  OSRunDeferredCompletions();
  ASSERT_EQ(gDelivered.size(), static_cast<std::size_t>(kPosted));
  for (int i = 0; i < kPosted; ++i) ASSERT_EQ(gDelivered[i], i);

  // A charged time delivers them once it has passed.
  gDelivered.clear();
  OSTestSetCounter(base + 1 * kMs);
  OSPostDeferredCompletion(Deliver, reinterpret_cast<void*>(7));
  OSChargeTime(2 * kMs);
  OSTestSetCounter(base + 2 * kMs);
  EXPECT_TRUE(gDelivered.empty());
  OSTestSetCounter(base + 3 * kMs);
  EXPECT_EQ(gDelivered, (std::vector<int>{7}));
}

std::atomic<long> gTimerSlack{-1};
void RecordTimerSlack(void*) { gTimerSlack.store(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)); }

// The timer thread's own timer slack, as its handlers see it: 1 ns unless the wait settings ask
// for another (the kernel's default of 50 us would make each timed wait end up to that late).
TEST(OSTimerWait, TheTimerThreadRunsWithTheSlackAskedFor) {
  OSTestUseHostCounter();
  OSTimerWaitSettings& settings = OSTimerWait();
  for (const long slack : {50'000L, 1L}) {
    settings.slackNs.store(slack);
    gTimerSlack.store(-1);
    OSPostOneShotInterrupt(RecordTimerSlack, nullptr, 1'000'000);
    for (int i = 0; i < 10'000 && gTimerSlack.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(gTimerSlack.load(), slack);
  }
}

// The calling thread's slice as the kernel keeps it for a fair thread (0 where it keeps none).
std::int64_t OwnSliceNs() {
  struct {
    std::uint32_t size, policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
  } attr{};
  if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0U) != 0) return 0;
  return static_cast<std::int64_t>(attr.runtime);
}
std::atomic<std::int64_t> gTimerSlice{-1};
void RecordTimerSlice(void*) { gTimerSlice.store(OwnSliceNs()); }

// The timer thread runs with the slice a thread gets by asking for the shortest, 0.1 ms where the
// kernel keeps one per thread: with the default of milliseconds, a busy host's running thread held
// off its wakes that long.
TEST(OSTimerWait, TheTimerThreadRunsWithTheShortestHostSlice) {
  OSTestUseHostCounter();
  std::int64_t plain = -1, asked = -1;
  std::thread([&] {
    plain = OwnSliceNs();
    OSShortenHostSlice();
    asked = OwnSliceNs();
  }).join();
  if (asked != plain) {
    EXPECT_EQ(asked, static_cast<std::int64_t>(kOSHostSliceNs));
  }
  gTimerSlice.store(-1);
  OSPostOneShotInterrupt(RecordTimerSlice, nullptr, 1'000'000);
  for (int i = 0; i < 10'000 && gTimerSlice.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(gTimerSlice.load(), asked);
}

// The nice value and slice of a thread a timer handler starts, once its slice is no longer the
// timer thread's (or after 10 s), and the timer thread's nice value.
struct StartedByHandler {
  std::thread thread;
  std::atomic<bool> handed{false};  // the handler has stored `thread` (its thread may end before)
  std::atomic<bool> done{false};
  int timerNice = 0;
  int nice = 0;
  std::int64_t slice = -1;
};
StartedByHandler gStarted;
void StartThreadInHandler(void*) {
  gStarted.timerNice = getpriority(PRIO_PROCESS, 0);
  const std::int64_t timerSlice = OwnSliceNs();
  gStarted.thread = std::thread([timerSlice] {
    for (int i = 0; i < 10'000 && OwnSliceNs() == timerSlice; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gStarted.nice = getpriority(PRIO_PROCESS, 0);
    gStarted.slice = OwnSliceNs();
    gStarted.done = true;
  });
  gStarted.handed = true;
}

// A thread that a handler starts (the audio library's, when a handler opens the device) gets the
// default slice back, as a thread started anywhere else has it, and keeps the nice value it took
// from the timer thread.
TEST(OSTimerWait, AThreadAHandlerStartsGetsTheDefaultSliceBackKeepingItsNice) {
  OSTestUseHostCounter();
  std::int64_t plain = -1;
  std::thread([&] { plain = OwnSliceNs(); }).join();
  gStarted.handed = false;
  gStarted.done = false;
  OSPostOneShotInterrupt(StartThreadInHandler, nullptr, 1'000'000);
  const auto finished = [] { return gStarted.handed.load() && gStarted.done.load(); };
  for (int i = 0; i < 20'000 && !finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(finished()) << "the handler's thread never finished";
  gStarted.thread.join();
  EXPECT_EQ(gStarted.slice, plain);
  EXPECT_EQ(gStarted.nice, gStarted.timerNice);
}

std::atomic<std::int64_t> gFiredAt{0};
void RecordFiring(void*) { gFiredAt.store(OSSchedulerClock()); }

// A one-shot posted while the timer thread sleeps with nothing due for 100 ms fires at its own
// time, not when that sleep ends. A trial whose post the host delayed to near that end says
// nothing and is made again.
TEST(OSTimerWait, AOneShotPostedDuringALongSleepFiresBeforeItEnds) {
  OSTestUseHostCounter();
  constexpr std::int64_t kTicksPerMs = 40'500;
  OSTimerState& timer = OSTimer();
  for (int trial = 0; trial < 5; ++trial) {
    std::int64_t sleepEnd = 0;
    for (int i = 0; i < 10'000 && sleepEnd == 0; ++i) {
      {
        std::lock_guard<std::mutex> guard(timer.lock);
        if (timer.waitDeadline - OSSchedulerClock() > 80 * kTicksPerMs) sleepEnd = timer.waitDeadline;
      }
      if (sleepEnd == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(sleepEnd, 0) << "the timer thread never slept with nothing due";
    gFiredAt.store(0);
    const std::int64_t posted = OSSchedulerClock();
    OSPostOneShotInterrupt(RecordFiring, nullptr, 1'000'000);
    for (int i = 0; i < 10'000 && gFiredAt.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(gFiredAt.load(), 0);
    if (posted > sleepEnd - 60 * kTicksPerMs) continue;
    EXPECT_LT(gFiredAt.load(), sleepEnd);
    return;
  }
}

std::atomic<int> gChainPeriodicFires{0};
void CountChainPeriodic() { ++gChainPeriodicFires; }
std::atomic<int> gChainFired{0};
void CountChainOneShot(void*) { ++gChainFired; }

// One-shots that a host thread posts one after another while the timer thread waits for a
// periodic firing (as the DSP's replies come) end that wait early, and the periodic firings go on
// between them and after them: a one-shot's wake leaves the thread's own timer armed for the
// firing, and no wake may leave it unarmed. The thread then arms about one timer per periodic
// firing, not one per one-shot: the poster arms the one-shot's (a post that finds the thread awake,
// one in four at most, leaves that to the thread).
TEST(OSTimerWait, PeriodicFiringsGoOnBetweenAndAfterAChainOfOneShots) {
  OSTestUseHostCounter();
  static const int slot = [] {
    const int s = OSAddPeriodicInterrupt(CountChainPeriodic, 3'000'000);
    OSEnablePeriodicInterrupt(s, 0);
    return s;
  }();
  const auto waitFor = [](const std::atomic<int>& count, int atLeast) {
    for (int i = 0; i < 20'000 && count.load() < atLeast; ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
    return count.load() >= atLeast;
  };
  gChainPeriodicFires.store(0);
  OSEnablePeriodicInterrupt(slot, 1);
  ASSERT_TRUE(waitFor(gChainPeriodicFires, 1)) << "the periodic interrupt never fired";
  const OSTimerState::WaitCounts& counts = OSTimer().counts;
  constexpr int kChain = 40;
  for (int round = 0; round < 3; ++round) {
    const int periodicBefore = gChainPeriodicFires.load();
    const std::uint64_t armsBefore = counts.arms.load();
    for (int i = 0; i < kChain; ++i) {
      const int before = gChainFired.load();
      OSPostOneShotInterrupt(CountChainOneShot, nullptr, 200'000);
      ASSERT_TRUE(waitFor(gChainFired, before + 1)) << "round " << round << ": one-shot " << i << " never fired";
    }
    const std::uint64_t arms = counts.arms.load() - armsBefore;
    const int firings = gChainPeriodicFires.load() - periodicBefore;
    EXPECT_LE(arms, static_cast<std::uint64_t>(firings + 2 + kChain / 4))
        << "round " << round << ": timers the thread armed during " << kChain << " one-shots and " << firings
        << " periodic firings";
    ASSERT_TRUE(waitFor(gChainPeriodicFires, periodicBefore + 1)) << "round " << round << ": no firing during the chain";
    const int after = gChainPeriodicFires.load();
    EXPECT_TRUE(waitFor(gChainPeriodicFires, after + 3)) << "round " << round << ": the firings stopped after the chain";
  }
  OSEnablePeriodicInterrupt(slot, 0);
}

// One-shots posted by several host threads at once, and by handlers, while a periodic interrupt
// fires every millisecond and alarms are moved about in a tight loop: every one fires once, none
// before its time. Delays run from none to a few milliseconds (the latest first within a batch, so
// each post moves the timer thread's wait forward); an alarm's intermediate armings are far off,
// its last short or in the past, and one armed a minute off never fires.
struct StormShot {
  std::int64_t due = 0;  // a lower bound of its fire time, taken before the post
  std::atomic<std::int64_t> firedAt{0};
  std::atomic<int> firings{0};
  int chain = 0;  // further one-shots its handler posts, one after another
};
std::atomic<int> gStormEarly{0};
std::atomic<int> gStormPeriodic{0};
void CountStormPeriodic() { ++gStormPeriodic; }
void FireStormShot(void* argument) {
  auto* shot = static_cast<StormShot*>(argument);
  const std::int64_t now = OSSchedulerClock();
  if (now < shot->due) ++gStormEarly;
  shot->firedAt.store(now);
  if (shot->chain > 0) {
    --shot->chain;
    shot->due = OSSchedulerClock() + OSNanosecondsToTicks(100'000);
    OSPostOneShotInterrupt(FireStormShot, shot, 100'000);
    return;
  }
  ++shot->firings;
}

constexpr int kStormAlarms = 8;
OSAlarmRecord gStormAlarms[kStormAlarms];
std::atomic<std::int64_t> gStormAlarmDue[kStormAlarms];
std::atomic<int> gStormAlarmFirings[kStormAlarms];
OSAlarmRecord gFarAlarm;
std::atomic<int> gFarAlarmFirings{0};
void FireStormAlarm(OSAlarmRecord* alarm, void*) {
  const auto i = static_cast<std::size_t>(alarm - gStormAlarms);
  if (OSSchedulerClock() < gStormAlarmDue[i].load()) ++gStormEarly;
  ++gStormAlarmFirings[i];
}
void FireFarAlarm(OSAlarmRecord*, void*) { ++gFarAlarmFirings; }

TEST(OSTimerWait, OneShotsAndAlarmsFromManyThreadsFireOnceAndNeverEarly) {
  OSTestUseHostCounter();
  static const int slot = [] {
    const int s = OSAddPeriodicInterrupt(CountStormPeriodic, 1'000'000);
    OSEnablePeriodicInterrupt(s, 0);
    return s;
  }();
  const auto waitUntil = [](auto done) {
    for (int i = 0; i < 100'000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return done();
  };
  gStormEarly = 0;
  gStormPeriodic = 0;
  gFarAlarmFirings = 0;
  OSEnablePeriodicInterrupt(slot, 1);
  OSSetupAlarm(&gFarAlarm);
  OSArmAlarmIn(&gFarAlarm, 60 * kOSTicksPerSecond, FireFarAlarm);

  constexpr int kPosters = 4, kBatches = 12, kBatch = 24;  // at most 96 of the 256 slots at once
  std::atomic<int> lost{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([p, &lost, &waitUntil] {
      std::uint32_t seed = 0x9e3779b9u * static_cast<std::uint32_t>(p + 1);
      const auto next = [&seed] { return seed = seed * 1'664'525u + 1'013'904'223u; };
      for (int b = 0; b < kBatches; ++b) {
        StormShot shots[kBatch];
        for (int i = 0; i < kBatch; ++i) {
          // Latest first: each post is earlier than the wait the one before it left.
          const std::int64_t delayNs = i == kBatch - 1 ? 0 : static_cast<std::int64_t>(kBatch - i) * 120'000 + next() % 50'000;
          shots[i].chain = (next() % 4 == 0) ? 3 : 0;
          shots[i].due = OSSchedulerClock() + OSNanosecondsToTicks(delayNs);
          OSPostOneShotInterrupt(FireStormShot, &shots[i], delayNs);
        }
        const bool all = waitUntil([&shots] {
          return std::all_of(std::begin(shots), std::end(shots), [](const StormShot& s) { return s.firings.load() > 0; });
        });
        if (!all) ++lost;
        // Late duplicates would show up here.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (const StormShot& s : shots) {
          if (s.firings.load() != 1) ++lost;
        }
      }
    });
  }
  // Alarms moved about: far off and back, cancelled and armed again, the last arming short or
  // gone by.
  std::thread mover([&waitUntil, &lost] {
    for (OSAlarmRecord& a : gStormAlarms) OSSetupAlarm(&a);
    for (int round = 0; round < 20; ++round) {
      for (int i = 0; i < kStormAlarms; ++i) {
        gStormAlarmFirings[i] = 0;
        gStormAlarmDue[i] = std::numeric_limits<std::int64_t>::max();
        for (int k = 0; k < 50; ++k) {
          OSArmAlarmIn(&gStormAlarms[i], 30 * kOSTicksPerSecond + k, FireStormAlarm);
          if (k % 3 == 0) OSDisarmAlarm(&gStormAlarms[i]);
        }
        const std::int64_t ticks = (i % 4 == 0) ? -40'500 : (i % 4) * 20'250;  // 1 ms ago .. 1.5 ms on
        gStormAlarmDue[i] = OSSchedulerClock() + std::max<std::int64_t>(ticks, 0);
        OSArmAlarmIn(&gStormAlarms[i], ticks, FireStormAlarm);
      }
      const bool all = waitUntil([] {
        return std::all_of(std::begin(gStormAlarmFirings), std::end(gStormAlarmFirings),
                           [](const std::atomic<int>& n) { return n.load() > 0; });
      });
      if (!all) ++lost;
      for (const std::atomic<int>& n : gStormAlarmFirings) {
        if (n.load() != 1) ++lost;
      }
    }
  });
  for (std::thread& t : posters) t.join();
  mover.join();
  const int periodic = gStormPeriodic.load();
  EXPECT_TRUE(waitUntil([periodic] { return gStormPeriodic.load() >= periodic + 3; })) << "the periodic firings stopped";
  OSEnablePeriodicInterrupt(slot, 0);
  OSDisarmAlarm(&gFarAlarm);
  EXPECT_EQ(lost.load(), 0) << "firings lost or repeated";
  EXPECT_EQ(gStormEarly.load(), 0) << "firings before their time";
  EXPECT_EQ(gFarAlarmFirings.load(), 0) << "the alarm a minute off fired";
  EXPECT_GT(periodic, 10) << "the periodic interrupt hardly fired during the storm";
}

// The program ends (exit runs the static destructors) while host threads post one-shots and move
// an alarm and the timer thread fires them: it ends cleanly, neither hanging nor crashing.
std::atomic<int> gExitFired{0};
void CountExitFiring(void*) { ++gExitFired; }
void CountExitAlarm(OSAlarmRecord*, void*) { ++gExitFired; }
TEST(OSTimerWaitDeathTest, TheProgramExitsCleanlyWhileHostThreadsPost) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the timer thread runs in every test program
  EXPECT_EXIT(
      {
        OSTestUseHostCounter();
        static OSAlarmRecord alarms[4];
        for (int t = 0; t < 4; ++t) {
          std::thread([t] {
            OSSetupAlarm(&alarms[t]);
            for (std::uint32_t i = 0;; ++i) {
              const int before = gExitFired.load();
              OSPostOneShotInterrupt(CountExitFiring, nullptr, (i % 8) * 20'000);
              OSArmAlarmIn(&alarms[t], (i % 5) * 400, CountExitAlarm);
              while (gExitFired.load() == before) std::this_thread::yield();
            }
          }).detach();
        }
        while (gExitFired.load() < 200) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// What a one-shot that wakes a sleeping thread onto the idle processor sees during its pass.
struct WakeFromPass {
  os_test::Sleeper sleeper;
  OSThreadRecord* thread = nullptr;
  std::atomic<bool> done{false};
  bool current = false;      // the thread was the processor's once the wake returned
  bool wakePosted = false;   // its host thread had been told to run
  bool ranInPass = false;    // it ran while the pass still held the interrupt lock
};

void WakeAndWatch(void* argument) {
  auto* w = static_cast<WakeFromPass*>(argument);
  OSWakeQueue(&w->sleeper.queue);
  {
    OSSchedulerLock lock;
    w->current = OSSched().current == w->thread;
  }
  OSHostThreadLink* link = OSLinkOf(w->thread);
  {
    std::lock_guard<std::mutex> guard(link->wakeLock);
    w->wakePosted = link->wakePosted;
  }
  // Time for a host thread woken too early to show it by running; the pass holds the lock meanwhile.
  for (int i = 0; i < 200 && !w->sleeper.ran.load(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
  w->ranInPass = w->sleeper.ran.load();
  w->done = true;
}

// A thread that a handler hands the idle processor to starts once the timer thread's pass has
// released the interrupt lock: woken earlier, a thread that keeps the interrupt flag would only
// wake to wait for that lock. A trial in which the test's thread was not yet asleep (the processor
// not idle, so no hand-over) says nothing and is made again.
TEST(OSTimerWait, AThreadAHandlerWakesStartsAfterThePass) {
  OSTestUseHostCounter();
  for (int trial = 0; trial < 20; ++trial) {
    WakeFromPass w;
    OSThreadRecord t{};
    w.thread = &t;
    ASSERT_EQ(OSSpawnThread(&t, os_test::SleepThenMark, &w.sleeper, nullptr, 0, 10, 0), 1);
    OSUnsuspendThread(&t);  // better than the test's thread: runs now and sleeps on its queue
    OSPostOneShotInterrupt(WakeAndWatch, &w, 2'000'000);
    ASSERT_EQ(OSWaitForThread(&t, nullptr), 1);  // the processor is idle until the wake
    while (!w.done.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    EXPECT_TRUE(w.sleeper.ran.load());
    if (!w.current) continue;
    EXPECT_FALSE(w.wakePosted) << "the thread's host thread was woken inside the pass";
    EXPECT_FALSE(w.ranInPass) << "the thread ran while the pass held the interrupt lock";
    return;
  }
  FAIL() << "the test's thread was never asleep when the one-shot fired";
}

// The timer thread's early-wake margin after each timed wait: raised a step by a wake that came
// within 1 us of it (never past 200 us), left as it is by a stall longer than that, eased back
// by half a step after timely ones (never below 5 us).
TEST(OSTimerWakeEarly, StepsWithTheOvershootsWithinItsBounds) {
  constexpr std::int64_t kUs = 405;  // ticks per 10 us
  constexpr std::int64_t kStep = kOSWakeEarlyStep;
  constexpr std::int64_t kGuard = kOSWakeEarlyGuard;
  struct Case {
    std::int64_t current, overshoot, next;
  };
  const Case cases[] = {
      {kOSWakeEarlyMin, kUs / 5, kOSWakeEarlyMin},                          // an idle host's few microseconds
      {kOSWakeEarlyMin, kOSWakeEarlyMin - kGuard + 1, kOSWakeEarlyMin + kStep},  // within 1 us of the margin
      {kOSWakeEarlyMin, kOSWakeEarlyMin - kGuard, kOSWakeEarlyMin},         // just outside
      {kOSWakeEarlyMin, 15 * kUs, kOSWakeEarlyMin + kStep},                 // late by 145 us: one step only
      {kOSWakeEarlyMax - 10, kOSWakeEarlyMax - 20, kOSWakeEarlyMax},        // capped
      {kOSWakeEarlyMin, kOSWakeEarlyMax, kOSWakeEarlyMin},                  // a stall: no margin covers it
      {5 * kUs, 30 * kUs, 5 * kUs},                                         // nor does it ease the margin
      {kOSWakeEarlyMax, 0, kOSWakeEarlyMax - kOSWakeEarlyEase},
      {kOSWakeEarlyMin + 1, 0, kOSWakeEarlyMin},                            // eases down to the floor
      {kOSWakeEarlyMin, -kUs, kOSWakeEarlyMin},                             // woke before asked: stays at the floor
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OSNextWakeEarly(c.current, c.overshoot), c.next) << c.current << " after " << c.overshoot;
  }

  // A host whose wakes come 100 us late: within a few dozen waits no wake ends more than a
  // microsecond after the deadline, and the margin stays within a step of the least that has the
  // wake end 1 us before it.
  constexpr std::int64_t kLate = 10 * kUs;
  std::int64_t margin = kOSWakeEarlyMin;
  for (int i = 0; i < 40; ++i) margin = OSNextWakeEarly(margin, kLate);
  for (int i = 0; i < 300; ++i) {
    ASSERT_GE(margin, kLate - kUs / 10) << "wait " << i;
    ASSERT_LE(margin, kLate + kGuard + kStep) << "wait " << i;
    margin = OSNextWakeEarly(margin, kLate);
  }
  // Stalls of 2 ms, one wait in eight, on an otherwise idle host leave the margin at the floor.
  margin = kOSWakeEarlyMin;
  for (int i = 0; i < 300; ++i) margin = OSNextWakeEarly(margin, i % 8 == 0 ? 200 * kUs : kUs / 5);
  EXPECT_EQ(margin, kOSWakeEarlyMin);
  // From the cap, timely wakes bring it back to the floor within a second's worth of waits.
  margin = kOSWakeEarlyMax;
  for (int i = 0; i < 300; ++i) margin = OSNextWakeEarly(margin, 0);
  EXPECT_EQ(margin, kOSWakeEarlyMin);
}

// Hosts whose wakes overshoot by a spread of amounts, some with stalls of 300 us among them: fewer
// than two wakes in five that are not stalled end late, so a periodic firing's median lateness
// stays below a microsecond, hardly any by more than 10 us, while each firing spins only a few
// microseconds past its wake. The overshoots come from a fixed pseudo-random sequence.
TEST(OSTimerWakeEarly, KeepsTheMedianFiringOnTimeWithLittleSpinning) {
  constexpr std::int64_t kMicro = 405 / 10;  // ticks per us, rounded down
  const struct {
    const char* host;
    std::int64_t lowUs, highUs;  // overshoots spread evenly between these
    int stallEvery;              // 0: none
    double meanSpinUs;           // at most
  } cases[] = {
      {"idle, 2 to 6 us", 2, 6, 0, 3.0},
      {"idle with a stall in five", 2, 6, 5, 3.0},
      {"busy, 10 to 30 us", 10, 30, 0, 6.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    std::uint32_t random = 12345;
    std::int64_t margin = kOSWakeEarlyMin;
    int wakes = 0, late = 0, lateBy10 = 0;
    double spin = 0;
    for (int i = 0; i < 3300; ++i) {
      random = random * 1'664'525u + 1'013'904'223u;
      const std::int64_t span = (c.highUs - c.lowUs) * kMicro;
      std::int64_t overshoot = c.lowUs * kMicro + static_cast<std::int64_t>(random >> 8) % (span + 1);
      if (c.stallEvery > 0 && i % c.stallEvery == 0) overshoot = 300 * kMicro;
      if (i >= 300 && overshoot < kOSWakeEarlyMax) {
        ++wakes;
        if (overshoot >= margin) ++late;
        if (overshoot >= margin + 10 * kMicro) ++lateBy10;
        spin += static_cast<double>(std::max<std::int64_t>(0, margin - overshoot)) / kMicro;
      }
      margin = OSNextWakeEarly(margin, overshoot);
    }
    EXPECT_LT(late, wakes * 2 / 5) << "the median firing is late";
    EXPECT_LT(lateBy10, wakes / 100) << "more than one wake in a hundred is 10 us late";
    EXPECT_LT(spin / wakes, c.meanSpinUs) << "mean spin in us";
  }
}

// The rule without a step, which the timer probe compares with: a late wake raises the margin at
// once to the overshoot and 10 us; it eases back by a sixteenth of its excess.
TEST(OSTimerWakeEarly, WithoutAStepJumpsToALateWake) {
  constexpr std::int64_t kUs = 405;
  constexpr std::int64_t kMost = 50 * kUs;
  OSWakeEarlyRule rule;
  rule.most = kMost;
  rule.step = 0;
  EXPECT_EQ(OSNextWakeEarly(kOSWakeEarlyMin, 30 * kUs, rule), 30 * kUs + kUs);
  EXPECT_EQ(OSNextWakeEarly(kOSWakeEarlyMin, 200 * kUs, rule), kMost);
  EXPECT_EQ(OSNextWakeEarly(kMost, 0, rule), kMost - (kMost - kOSWakeEarlyMin) / 16 - 1);
}

}  // namespace
