// The crash path around the bug-report save: the deadline's last line with standard error captured
// by the recorder's pipe goes to the console itself, since the pipe's reader may never copy it; a
// second thread crashing during the save waits instead of ending the process under it.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>

#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include "port/crash.h"
#include "tests/platform/test_support.h"

namespace {

// Only guards against a hang: the longest wait these children may legitimately make is the save
// deadline (10 s by default) and the second crash's wait past it (2 s), after the crash report
// itself, which a loaded two-processor machine under a sanitizer may take seconds to print.
constexpr unsigned kHangGuardSeconds = 120;

void HangingCrashHook(int, std::uint64_t) {
  for (;;) pause();
}

TEST(BugReportCrashDeadline, TheLastLineReachesTheConsoleWhenStandardErrorIsAPipeNobodyReads) {
  platform::test::ScratchDir dir;
  const std::string log = dir.path() + "/crash.log";
  EXPECT_EXIT(
      {
        alarm(kHangGuardSeconds);
        platform::test::ScopedEnv where("KVR_PORT_CRASH_LOG", log);
        const int console = ::dup(STDERR_FILENO);
        int unread[2];
        if (console < 0 || ::pipe(unread) != 0 || ::dup2(unread[1], STDERR_FILENO) < 0) _exit(2);
        port::crash::set_console_descriptor(console);
        port::crash::install_handlers();
        port::crash::set_crash_hooks(HangingCrashHook, nullptr);
        port::crash::set_optional_save_deadline(200);
        ::raise(SIGSEGV);
        for (;;) pause();
      },
      testing::KilledBySignal(SIGSEGV),
      "^\\[port\\] crash: the replay and bug-report saves did not finish; ending without them\n$");
}

std::atomic<bool> g_saving{false};

// The report's save as the crashed thread runs it: a while, then its mark on standard error.
void SlowSaver(const char*) {
  g_saving.store(true);
  const timespec pause_for{0, 300'000'000};
  nanosleep(&pause_for, nullptr);
  static constexpr char kSaved[] = "test saver: report written\n";
  (void)!::write(STDERR_FILENO, kSaved, sizeof kSaved - 1);
}

// The child starts a thread: it must not be forked from a process whose other threads (left by
// earlier cases, or a sanitizer's) may hold locks, so it runs in a fresh process of its own.
TEST(BugReportCrashDeadline, ASecondThreadCrashingDuringTheSaveLetsTheFirstReportFinish) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The fresh process runs this body again: a scratch folder made here would be left behind by
  // the child, so the crash log goes where the test's environment puts it.
  EXPECT_EXIT(
      {
        alarm(kHangGuardSeconds);
        port::crash::install_handlers();
        port::crash::set_bug_report_saver(SlowSaver);
        std::thread other([] {
          while (!g_saving.load()) std::this_thread::yield();
          ::raise(SIGSEGV);
        });
        other.detach();
        ::raise(SIGSEGV);
        for (;;) pause();
      },
      testing::KilledBySignal(SIGSEGV), testing::HasSubstr("test saver: report written\n"));
}

}  // namespace
