// The crash deadline's last line with standard error captured by the recorder's pipe: it goes to
// the console itself, since the pipe's reader may never copy it.
#include <signal.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "port/crash.h"
#include "tests/port/platform/test_support.h"

namespace {

void HangingCrashHook(int, std::uint64_t) {
  for (;;) pause();
}

TEST(BugReportCrashDeadline, TheLastLineReachesTheConsoleWhenStandardErrorIsAPipeNobodyReads) {
  port::platform::test::ScratchDir dir;
  const std::string log = dir.path() + "/crash.log";
  EXPECT_EXIT(
      {
        alarm(30);
        port::platform::test::ScopedEnv where("KVR_PORT_CRASH_LOG", log);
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

}  // namespace
