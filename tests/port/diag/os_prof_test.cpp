// OSPanic's report in the crash log, and the console OS's profiler hooks: the detailed mode's wait table keyed by the call chain that
// ended a preemption wait, and the thread dump with each emulated thread's stack.
#include <atomic>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "port/console/os/os.h"
#include "port/console/os/os_prof.h"
#include "port/console/os/os_thread.h"
#include "platform/crash_log.h"
#include "tests/port/console/os/sleeper.h"
#include "tests/port/diag/death_test_log.h"

namespace {

using diag_test::printed_since;
using testing::HasSubstr;
using testing::MatchesRegex;

using os_test::Sleeper;
using os_test::SleepThenMark;

// A clock that moves 1 ms at every reading, so every measured wait is positive.
std::atomic<std::int64_t> g_now{1'000'000'000};
std::int64_t StepNow() { return g_now.fetch_add(1'000'000); }
void IgnoreTime(int, std::int64_t) {}

// A thread of priority 5, woken by another host thread, takes over at the main thread's
// preemption point; the main thread then leaves no emulated thread behind.
__attribute__((noinline)) void PreemptByABetterThread() {
  Sleeper s;
  OSThreadRecord t{};
  ASSERT_EQ(OSSpawnThread(&t, SleepThenMark, &s, nullptr, 0, 5, 0), 1);
  OSUnsuspendThread(&t);
  std::thread([&] { OSWakeQueue(&s.queue); }).join();
  OSPreemptionPoint();
  ASSERT_TRUE(s.ran.load());
  OSWaitForThread(&t, nullptr);
}

TEST(OSProfHooks, WaitTableKeysOnTheChainAboveTheSwitch) {
  OSSetProfiler(StepNow, IgnoreTime, true);
  PreemptByABetterThread();  // starts the 15-second window
  g_now.fetch_add(16'000'000'000);
  port::crash::log_printf("[test] marker wait table\n");
  PreemptByABetterThread();  // its wait is in the table, and the window is over
  OSSetProfiler(nullptr, nullptr, false);
  const std::string printed = printed_since("[test] marker wait table\n");
  ASSERT_THAT(printed, MatchesRegex("\\[prof\\] preempt waits by the call chain that ended them \\(15 s, total "
                                    "[0-9]+ ms\\):\n\\[prof\\]   [0-9]+ ms in [0-9]+ waits of a priority 5 thread "
                                    "\\(the running thread switched\\):\n  #00 .*"));
  // The four frames are the callers above the switch: the preemption point's side, never the
  // switch itself or the profiler's hook.
  const std::string chain = printed.substr(0, printed.find("\n[prof]", printed.find("waits of a priority")));
  EXPECT_THAT(chain, HasSubstr("PreemptByABetterThread"));
  EXPECT_THAT(chain, Not(HasSubstr("OSSwitchTo")));
  EXPECT_THAT(chain, Not(HasSubstr("OSProfOnSwitch")));
}

TEST(OSProfHooks, ThreadDumpPrintsEveryThreadWithItsStack) {
  Sleeper s;
  OSThreadRecord t{};
  ASSERT_EQ(OSSpawnThread(&t, SleepThenMark, &s, nullptr, 0, 5, 0), 1);
  OSUnsuspendThread(&t);  // better than the main thread: runs now and sleeps on the queue
  port::crash::log_printf("[test] marker dump\n");
  OSProfDumpGameThread();
  const std::string printed = printed_since("[test] marker dump\n");
  OSWakeQueue(&s.queue);
  OSWaitForThread(&t, nullptr);
  EXPECT_THAT(printed, MatchesRegex(".*\\[prof\\] game thread prio [0-9]+ state 2 suspend 0 RUNNING \\(host [0-9]+\\):\n.*"));
  if (diag_test::kSignalStacksUnreliable) GTEST_SKIP() << diag_test::kSignalStacksReason;
  EXPECT_THAT(printed, MatchesRegex(".*\\[prof\\] game thread prio 5 state [0-9]+ suspend 0 \\(host [0-9]+\\):\n"
                                    "\\[port\\] thread [0-9]+:\n  #00 .*SleepThenMark.*"));
}

class PanicTest : public diag_test::DeathTestLog {};

TEST_F(PanicTest, PanicGoesThroughTheCrashLog) {
  EXPECT_EXIT(OSPanic("disc.cpp", 42, "read of %d bytes failed", 32), testing::ExitedWithCode(3), "OSPanic");
  EXPECT_THAT(log_text(), MatchesRegex(".*\n\\[OSPanic\\] disc.cpp:42: read of 32 bytes failed\n"
                                       "\\[port\\] backtrace:\n  #00 .*"));
}

}  // namespace
