// Preemption points: each one counts for the emulated thread that passes it and nowhere else; the
// engine's check honours a requested preemption like the plain point does, and under legacy
// timing does nothing at all. The test's own thread is the default emulated thread (priority 16).
#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
