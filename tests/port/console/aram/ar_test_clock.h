// Test time for the ARAM queue: the OS counter that the test sets drives both the timer thread's
// one-shot interrupts and the queue's own clock, and the posters' cycle counts are the test's too.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "port/console/aram/ar.h"
#include "port/console/os/os_local.h"
#include "port/console/os/os_time.h"

namespace ar_test {

inline std::atomic<std::uint64_t> gCycles{0};

inline std::int64_t CounterNs() { return OSReadCounter(); }
inline std::uint64_t TestCycles() { return gCycles.load(); }

// A fresh whole second of the counter, later than everything before, with the test clocks in use.
inline std::int64_t FreshBase() {
  static std::int64_t last = 0;
  ARQTestSetClock(CounterNs, TestCycles);
  std::int64_t base = (OSReadCounter() / 1'000'000'000 + 1) * 1'000'000'000;
  if (base <= last) base = last + 1'000'000'000;
  last = base + 100'000'000'000;
  OSTestSetCounter(base);
  return base;
}

// Records the order in which completions arrive (interrupt context, on the timer thread).
struct Arrivals {
  static constexpr int kMost = 512;
  std::atomic<int> count{0};
  ARQTransferRecord* order[kMost] = {};

  static Arrivals& instance() {
    static Arrivals arrivals;
    return arrivals;
  }
  static void record(ARQTransferRecord* record) {
    Arrivals& a = instance();
    const int at = a.count.load();
    if (at < kMost) a.order[at] = record;
    a.count.store(at + 1);
  }
  void clear() { count.store(0); }
};

// Every case of the queue starts on a fresh base with the test clocks in use, and delivers what it
// posted before it ends, so no completion or busy time is left for the next case in any order.
class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCycles = 0;
    base = FreshBase();
    Arrivals::instance().clear();
  }
  void TearDown() override {
    OSTimeNow();  // a scheduling point: the main thread's own transfers are no longer held
    OSTestSetCounter(base + 50'000'000'000);
  }
  std::int64_t base = 0;
};

}  // namespace ar_test
