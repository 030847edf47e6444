// Emulated threads under the strict priority scheduler: ready order, yields, preemption in and
// out of host waits, joins, aborts and the thread limit. The test's own thread is the default
// emulated thread (priority 16).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_local.h"
#include "port/console/os/os_prof.h"
#include "port/console/os/os_sync.h"
#include "port/console/os/os_thread.h"
#include "tests/port/console/os/sleeper.h"

namespace {

// Appended to only by the thread that is current, so it needs no lock of its own.
using Log = std::vector<std::string>;

struct Step {
  Log* log;
  std::string name;
};

void* YieldOnce(void* argument) {
  auto* step = static_cast<Step*>(argument);
  step->log->push_back(step->name + "a");
  OSYieldCurrent();
  step->log->push_back(step->name + "b");
  return nullptr;
}

TEST(OSThread, EqualPrioritiesRunInReadyOrderAndYieldSwapsThem) {
  Log log;
  Step first{&log, "1"}, second{&log, "2"};
  OSThreadRecord t1{}, t2{};
  ASSERT_EQ(OSSpawnThread(&t1, YieldOnce, &first, nullptr, 0, 20, 0), 1);
  ASSERT_EQ(OSSpawnThread(&t2, YieldOnce, &second, nullptr, 0, 20, 0), 1);
  EXPECT_EQ(OSUnsuspendThread(&t1), 1);
  EXPECT_EQ(OSUnsuspendThread(&t2), 1);
  EXPECT_EQ(OSUnsuspendThread(&t2), 0) << "a count already at 0 stays";
  EXPECT_TRUE(log.empty()) << "worse threads wait until the main thread sleeps";
  void* result = nullptr;
  EXPECT_EQ(OSWaitForThread(&t1, &result), 1);
  EXPECT_EQ(OSWaitForThread(&t2, nullptr), 1);
  EXPECT_EQ(log, (Log{"1a", "2a", "1b", "2b"}));
  EXPECT_EQ(OSWaitForThread(&t1, &result), 1) << "joining an ended thread returns at once";
  EXPECT_EQ(result, nullptr);
}

using os_test::Sleeper;
using os_test::SleepThenMark;

TEST(OSThread, OnlyPriorityNineOrBetterTakesOverAHostWait) {
  for (const std::uint32_t priority : {9u, 12u}) {
    SCOPED_TRACE("woken thread of priority " + std::to_string(priority));
    Sleeper s;
    OSThreadRecord t{};
    ASSERT_EQ(OSSpawnThread(&t, SleepThenMark, &s, nullptr, 0, priority, 0), 1);
    OSUnsuspendThread(&t);  // better than the main thread: runs now and sleeps on the queue
    ASSERT_NE(s.queue.head, nullptr);

    const int token = OSBeginHostWait();
    ASSERT_EQ(token, 1);
    std::thread([&] { OSWakeQueue(&s.queue); }).join();  // a host thread, like the timer's
    if (priority == 9) {
      s.ran.wait(false);  // runs during the host wait: the main thread is not current
      EXPECT_TRUE(s.ran.load());
    } else {
      EXPECT_FALSE(s.ran.load()) << "no scheduling point passed yet";
    }
    OSEndHostWait(token);
    if (priority == 12) {
      EXPECT_FALSE(s.ran.load()) << "the end of the host wait is not a preemption point";
      OSPreemptionPoint();
      EXPECT_TRUE(s.ran.load());
    }
    EXPECT_EQ(OSWaitForThread(&t, nullptr), 1);
  }
}

TEST(OSThread, BlockedInterruptsHoldOffPreemption) {
  Sleeper s;
  OSThreadRecord t{};
  ASSERT_EQ(OSSpawnThread(&t, SleepThenMark, &s, nullptr, 0, 10, 0), 1);
  OSUnsuspendThread(&t);
  EXPECT_EQ(OSBlockInterrupts(), 1);
  EXPECT_EQ(OSBlockInterrupts(), 0) << "nested";
  EXPECT_EQ(OSBeginHostWait(), 0) << "no host wait with interrupts blocked";
  std::thread([&] { OSWakeQueue(&s.queue); }).join();
  OSPreemptionPoint();
  EXPECT_FALSE(s.ran.load()) << "a thread with interrupts blocked is not displaced";
  EXPECT_EQ(OSSetInterruptState(0), 0) << "restoring the inner state changes nothing";
  EXPECT_FALSE(s.ran.load());
  EXPECT_EQ(OSSetInterruptState(1), 0) << "restoring the outer state unblocks";
  EXPECT_TRUE(s.ran.load()) << "the unblock is the preemption point";
  EXPECT_EQ(OSUnblockInterrupts(), 1);
  EXPECT_EQ(OSWaitForThread(&t, nullptr), 1);
}

void* LockAndRecord(void* argument) {
  auto* m = static_cast<OSMutexRecord*>(argument);
  OSLockMutex(m);
  OSReleaseMutex(m);
  return reinterpret_cast<void*>(7);
}

TEST(OSThread, AbortRemovesASleeperFromItsMutexAndWakesJoiners) {
  OSMutexRecord m;
  OSSetupMutex(&m);
  OSLockMutex(&m);
  OSThreadRecord t{};
  ASSERT_EQ(OSSpawnThread(&t, LockAndRecord, &m, nullptr, 0, 10, 0), 1);
  OSUnsuspendThread(&t);
  ASSERT_EQ(m.waiters.head, &t) << "the better thread ran and now waits for the mutex";
  EXPECT_EQ(t.awaitedMutex, &m);
  OSAbortThread(&t);
  EXPECT_EQ(m.waiters.head, nullptr);
  EXPECT_EQ(OSThreadHasEnded(&t), 1);
  void* result = nullptr;
  EXPECT_EQ(OSWaitForThread(&t, &result), 1);
  EXPECT_EQ(result, reinterpret_cast<void*>(-1)) << "a cancelled thread keeps its exit value";
  OSReleaseMutex(&m);
}

// A thread in blocking host I/O, cancelled before its I/O returns. Host events only: the thread is
// not current while it waits for `release`, and it signals `gone` as its host stack unwinds.
struct BlockedIo {
  std::mutex lock;
  std::condition_variable changed;
  bool inIo = false;
  bool release = false;
  bool gone = false;
};

void* CancelledDuringIo(void* argument) {
  auto* io = static_cast<BlockedIo*>(argument);
  struct SignalGone {
    BlockedIo* io;
    ~SignalGone() {
      std::lock_guard<std::mutex> guard(io->lock);
      io->gone = true;
      io->changed.notify_all();
    }
  } signal{io};
  const int token = OSBeginBlockingIo();
  {
    std::unique_lock<std::mutex> guard(io->lock);
    io->inIo = true;
    io->changed.notify_all();
    io->changed.wait(guard, [io] { return io->release; });
  }
  OSEndBlockingIo(token);
  return reinterpret_cast<void*>(1);
}

TEST(OSThread, AThreadCancelledDuringBlockingIoStaysEnded) {
  BlockedIo io;
  OSThreadRecord t{};
  ASSERT_EQ(OSSpawnThread(&t, CancelledDuringIo, &io, nullptr, 0, 10, 0), 1);
  OSUnsuspendThread(&t);  // better than the main thread: runs until its I/O hands the processor back
  {
    std::unique_lock<std::mutex> guard(io.lock);
    io.changed.wait(guard, [&] { return io.inIo; });
  }
  OSAbortThread(&t);
  {
    std::unique_lock<std::mutex> guard(io.lock);
    io.release = true;
    io.changed.notify_all();
    io.changed.wait(guard, [&] { return io.gone; });
  }
  EXPECT_EQ(t.state, kOSThreadEnded);
  ASSERT_EQ(OSThreadHasEnded(&t), 1) << "a join would wait for ever";
  void* result = nullptr;
  EXPECT_EQ(OSWaitForThread(&t, &result), 1);
  EXPECT_EQ(result, reinterpret_cast<void*>(-1)) << "the I/O's return value never became the exit value";
}

void* Idle(void*) { return nullptr; }

TEST(OSThread, JoinFromAHostThreadWithoutEmulatedThreadDoesNotWait) {
  OSThreadRecord t{};
  ASSERT_EQ(OSSpawnThread(&t, Idle, nullptr, nullptr, 0, 20, 0), 1);  // suspended: never ends
  int result = -1;
  testing::internal::CaptureStderr();
  std::thread([&] { result = OSWaitForThread(&t, nullptr); }).join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[port] blocking call from interrupt context ignored\n");
  EXPECT_EQ(result, 0);
  OSAbortThread(&t);
}

std::atomic<std::int64_t> gCategory[16];
std::int64_t ProfNow() {
  return static_cast<std::int64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}
void ProfAdd(int category, std::int64_t counts) { gCategory[category] += counts + 1; }

TEST(OSThread, ProfilerSeesHandoffsAndPreemptionWaitsOnlyWhileOn) {
  for (auto& c : gCategory) c = 0;
  Sleeper s;
  OSThreadRecord t{};
  ASSERT_EQ(OSSpawnThread(&t, SleepThenMark, &s, nullptr, 0, 10, 0), 1);
  OSUnsuspendThread(&t);
  std::thread([&] { OSWakeQueue(&s.queue); }).join();
  OSPreemptionPoint();  // off: nothing measured
  ASSERT_TRUE(s.ran.load());
  OSWaitForThread(&t, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(gCategory[i].load(), 0) << "category " << i;

  OSSetProfiler(ProfNow, ProfAdd, false);
  Sleeper s2;
  OSThreadRecord t2{};
  ASSERT_EQ(OSSpawnThread(&t2, SleepThenMark, &s2, nullptr, 0, 10, 0), 1);
  OSUnsuspendThread(&t2);
  std::thread([&] { OSWakeQueue(&s2.queue); }).join();
  OSPreemptionPoint();
  OSSetProfiler(nullptr, nullptr, false);
  ASSERT_TRUE(s2.ran.load());
  OSWaitForThread(&t2, nullptr);
  EXPECT_GT(gCategory[kOSProfHandoff].load(), 0) << "host threads woke as current";
  EXPECT_GT(gCategory[kOSProfPreempt].load(), 0) << "a better thread waited for a preemption point";
}

TEST(OSThreadDeathTest, TheSixtyFifthThreadStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static OSThreadRecord threads[kOSMaxThreads];
        for (OSThreadRecord& t : threads) OSSpawnThread(&t, Idle, nullptr, nullptr, 0, 20, 0);
      },
      testing::ExitedWithCode(134), "\\[port\\] too many threads");
}

TEST(OSThreadDeathTest, FinishingTheMainThreadEndsTheProcessWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(OSFinishCurrentThread(reinterpret_cast<void*>(5)), testing::ExitedWithCode(0), "");
}

OSMessage gTickSlots[8];
OSMessageRing gTicks;
void PostTick() { OSPostMessage(&gTicks, nullptr, 0); }  // interrupt context: never blocks
void PostTickFrom(void*) { PostTick(); }

TEST(OSThread, InterruptsWakeAnIdleProcessor) {
  OSSetupMessageRing(&gTicks, gTickSlots, 8);
  // On the host counter (a timer test before this one may have left the test's counter set): a
  // 1 ms periodic interrupt wakes the main thread, which sleeps with nothing else runnable, three
  // times.
  OSTestUseHostCounter();
  static const int slot = OSAddPeriodicInterrupt(PostTick, 1'000'000);  // slots are never freed
  OSEnablePeriodicInterrupt(slot, 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(OSTakeMessage(&gTicks, nullptr, kOSMessageBlock), 1);
  OSEnablePeriodicInterrupt(slot, 0);
  while (OSTakeMessage(&gTicks, nullptr, 0) == 1) {
  }
  // A host worker's completion (before any retrace: 1 ms later on the timer thread).
  std::thread([] { OSPostDeferredCompletion(PostTickFrom, nullptr); }).join();
  EXPECT_EQ(OSTakeMessage(&gTicks, nullptr, kOSMessageBlock), 1);
}

TEST(OSThread, AnEndedThreadFreesItsSlot) {
  // More threads over time than the table holds, never more than a few at once.
  for (int i = 0; i < kOSMaxThreads + 8; ++i) {
    OSThreadRecord t{};
    ASSERT_EQ(OSSpawnThread(&t, Idle, nullptr, nullptr, 0, 10, 0), 1) << "thread " << i;
    OSUnsuspendThread(&t);
    ASSERT_EQ(OSWaitForThread(&t, nullptr), 1);
  }
}

TEST(OSThread, SpawnRejectsBadPriorityAndMarksTheStack) {
  OSThreadRecord t{};
  EXPECT_EQ(OSSpawnThread(&t, Idle, nullptr, nullptr, 0, 32, 0), 0);
  EXPECT_EQ(t.state, kOSThreadNeverStarted);
  alignas(8) static std::uint8_t stack[256];
  ASSERT_EQ(OSSpawnThread(&t, Idle, nullptr, stack + sizeof stack, sizeof stack, 20, 1), 1);
  std::uint32_t magic = 0;
  std::memcpy(&magic, stack, sizeof magic);
  EXPECT_EQ(magic, kOSStackMagic);
  EXPECT_EQ(OSWaitForThread(&t, nullptr), 0) << "a detached thread cannot be joined";
  OSAbortThread(&t);
  EXPECT_EQ(OSThreadHasEnded(&t), 1);
}

}  // namespace
