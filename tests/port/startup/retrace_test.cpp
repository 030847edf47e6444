// The retrace wait of threads other than the game main thread: host threads wait on the interrupt
// without spinning, and interrupt context never waits.
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "port/console/os/os_interrupt.h"
#include "port/retrace.h"

namespace {

TEST(RetraceWait, HostThreadSleepsUntilTheNextRetrace) {
  testing::internal::CaptureStderr();
  const std::uint32_t before = VIRetraceCount();
  std::atomic<bool> returned{false};
  std::atomic<std::uint32_t> seen{0};
  std::thread waiter([&] {
    VIAwaitRetrace();
    seen = VIRetraceCount();
    returned = true;
  });
  // Retraces until the waiter is through; one that comes before it waits only makes it wait for
  // the next.
  while (!returned) {
    port::retrace_interrupt();
    std::this_thread::yield();
  }
  waiter.join();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_GT(seen.load(), before);
  EXPECT_EQ(std::string::npos, log.find("blocking call")) << "the waiter spun around a refused sleep:\n"
                                                            << log.substr(0, 400);
}

TEST(RetraceWait, InterruptContextReturnsAtOnce) {
  // With the interrupt lock held for this call no retrace can come: waiting would never end.
  const std::uint32_t before = VIRetraceCount();
  OSRunWithInterruptsBlocked([](void*) { VIAwaitRetrace(); }, nullptr);
  EXPECT_EQ(before, VIRetraceCount());
}

}  // namespace
