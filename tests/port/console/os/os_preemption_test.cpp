// Preemption points: each one counts for the emulated thread that passes it and nowhere else; the
// engine's check honours a requested preemption like the plain point does, and under legacy
// timing does nothing at all. The test's own thread is the default emulated thread (priority 16).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_thread.h"
#include "tests/port/console/os/sleeper.h"

namespace {

// Restores legacy timing as it was when the test began.
class LegacyTiming {
 public:
  explicit LegacyTiming(bool on) : before_(gOSLegacyTiming.load()) { gOSLegacyTiming.store(on); }
  ~LegacyTiming() { gOSLegacyTiming.store(before_); }
  LegacyTiming(const LegacyTiming&) = delete;
  LegacyTiming& operator=(const LegacyTiming&) = delete;

 private:
  bool before_;
};

void Check(void*) { OSPreemptionCheck(); }
void Point(void*) { OSPreemptionPoint(); }

void* PassThreePoints(void*) {
  OSPreemptionCheck();
  OSPreemptionPoint();
  OSPreemptionCheck();
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(OSThreadSchedulingPoints(OSCurrentThread())));
}

TEST(OSPreemption, APointCountsOnlyForTheEmulatedThreadThatPassesIt) {
  OSThreadRecord* self = OSCurrentThread();
  ASSERT_NE(self, nullptr);
  const struct {
    const char* where;
    bool legacy;
    void (*pass)();
    std::uint32_t counted;
  } cases[] = {
      {"the engine's check", false, [] { OSPreemptionCheck(); }, 1},
      {"the plain point", false, [] { OSPreemptionPoint(); }, 1},
      {"the engine's check under legacy timing", true, [] { OSPreemptionCheck(); }, 0},
      {"the plain point under legacy timing", true, [] { OSPreemptionPoint(); }, 1},
      // The call in interrupt context passes no point; the point after it, outside, counts.
      {"the check in interrupt context", false, [] { OSRunWithInterruptsBlocked(Check, nullptr); }, 1},
      {"the point in interrupt context", false, [] { OSRunWithInterruptsBlocked(Point, nullptr); }, 1},
      {"a host thread that runs no emulated thread", false,
       [] { std::thread([] { OSPreemptionCheck(), OSPreemptionPoint(); }).join(); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    LegacyTiming legacy(c.legacy);
    const std::uint32_t before = OSThreadSchedulingPoints(self);
    c.pass();
    EXPECT_EQ(OSThreadSchedulingPoints(self) - before, c.counted);
  }

  OSThreadRecord t{};
  const std::uint32_t before = OSThreadSchedulingPoints(self);
  ASSERT_EQ(OSSpawnThread(&t, PassThreePoints, nullptr, nullptr, 0, 10, 0), 1);
  OSUnsuspendThread(&t);  // better than this thread: runs to its end now
  void* counted = nullptr;
  ASSERT_EQ(OSWaitForThread(&t, &counted), 1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(counted), 3u) << "a new thread counts from 0";
  EXPECT_EQ(OSThreadSchedulingPoints(self), before) << "another thread's points are not this one's";
}

TEST(OSPreemption, TheEngineCheckYieldsToAWokenBetterThreadUnlessTimingIsLegacy) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy timing" : "normal timing");
    LegacyTiming timing(legacy);
    os_test::Sleeper s;
    OSThreadRecord t{};
    ASSERT_EQ(OSSpawnThread(&t, os_test::SleepThenMark, &s, nullptr, 0, 10, 0), 1);
    OSUnsuspendThread(&t);  // runs now and sleeps on its queue
    std::thread([&] { OSWakeQueue(&s.queue); }).join();  // from a host thread: only a request
    EXPECT_FALSE(s.ran.load()) << "no preemption point passed yet";
    OSPreemptionCheck();
    EXPECT_EQ(s.ran.load(), !legacy);
    OSPreemptionPoint();
    EXPECT_TRUE(s.ran.load()) << "the plain point yields under either timing";
    EXPECT_EQ(OSWaitForThread(&t, nullptr), 1);
  }
}

// A thread whose end unwinds through engine code: the destructors on its stack release memory, so
// they pass preemption points after the thread has given up the processor for good.
struct Unwinding {
  os_test::Sleeper* better;         // asleep, better than the test's thread
  OSThreadQueueRecord own{};        // where the aborted thread sleeps
  std::uint32_t pointsAtEnd = 0;    // the thread's count when it stopped running
  std::atomic<bool> done{false};    // set when the destructor has passed its points
};

struct PointsOnUnwind {
  Unwinding* u;
  ~PointsOnUnwind() {
    // Wakes the better thread from a host thread: only a request, for the thread now running.
    std::thread([this] { OSWakeQueue(&u->better->queue); }).join();
    OSPreemptionCheck();
    OSPreemptionPoint();
    u->done = true;
  }
};

void* EndsItself(void* argument) {
  auto* u = static_cast<Unwinding*>(argument);
  PointsOnUnwind guard{u};
  u->pointsAtEnd = OSThreadSchedulingPoints(OSCurrentThread());
  OSFinishCurrentThread(nullptr);
}

void* SleepsUntilAborted(void* argument) {
  auto* u = static_cast<Unwinding*>(argument);
  PointsOnUnwind guard{u};
  u->pointsAtEnd = OSThreadSchedulingPoints(OSCurrentThread());
  OSSleepOnQueue(&u->own);
  return nullptr;
}

TEST(OSPreemption, PointsPassedWhileAnEndedThreadUnwindsNeitherCountNorTakeTheRunningThreadsRequest) {
  const struct {
    const char* how;
    OSThreadEntry entry;
    bool abort;
  } cases[] = {
      {"the thread finishes itself", EndsItself, false},
      {"another thread aborts it while it sleeps", SleepsUntilAborted, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    LegacyTiming timing(false);
    os_test::Sleeper better;
    OSThreadRecord b{};
    ASSERT_EQ(OSSpawnThread(&b, os_test::SleepThenMark, &better, nullptr, 0, 5, 0), 1);
    OSUnsuspendThread(&b);  // runs now and sleeps on its queue
    Unwinding u{&better};
    OSThreadRecord t{};
    ASSERT_EQ(OSSpawnThread(&t, c.entry, &u, nullptr, 0, 10, 0), 1);
    OSUnsuspendThread(&t);
    if (c.abort) {
      OSAbortThread(&t);
    } else {
      ASSERT_EQ(OSWaitForThread(&t, nullptr), 1);
    }
    // The ended thread's host thread unwinds beside this one; give it ample time.
    for (int i = 0; i < 1000 && !u.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(u.done.load()) << "the ended thread's points returned";
    EXPECT_FALSE(better.ran.load()) << "the request is this thread's, to honour at its own next point";
    EXPECT_EQ(OSThreadSchedulingPoints(&t), u.pointsAtEnd);
    OSPreemptionPoint();
    EXPECT_TRUE(better.ran.load());
    EXPECT_EQ(OSWaitForThread(&b, nullptr), 1);
  }
}

}  // namespace
