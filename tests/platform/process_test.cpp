// Child processes: statuses and signals, environment and arguments, parent death, clean-up.
#include "platform/process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/thread.h"
#include "tests/platform/spawn_helper_args.h"
#include "tests/platform/test_support.h"

namespace platform {
namespace {

// Starts a small helper program through ChildProcess and judges the result mostly by the status
// that wait() returns. helper() fills the spawn options and run() spawns and waits, so many tests
// come down to comparing one number. The helper checks its environment and arguments itself and
// turns a mismatch into a nonzero status. Tests that need a living child use its sleep mode and
// end it by a signal or by dropping the handle.
SpawnOptions helper(std::vector<std::string> args) {
  SpawnOptions options;
  options.exe = KVR_SPAWN_HELPER;
  options.args = std::move(args);
  return options;
}

// Returns -1 after recording the failure when the spawn fails; no caller expects -1, so its own
// comparison fails too.
int run(const SpawnOptions& options) {
  ChildProcess child;
  std::string error;
  if (!child.spawn(options, error)) {
    ADD_FAILURE() << error;
    return -1;
  }
  return child.wait();
}

TEST(ChildProcess, PassesExitStatusesAndSignals) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Death by a signal is expected as 128 plus the signal number, as shells report it: SIGKILL is 9
  // and gives 137. 255 is the largest exit status, since the kernel passes on the low eight bits.
  const Case cases[] = {
      {{"exit", "0"}, 0},
      {{"exit", "3"}, 3},
      {{"exit", "82"}, 82},
      {{"exit", "255"}, 255},
      {{"raise", std::to_string(SIGTERM)}, 128 + SIGTERM},
      {{"raise", std::to_string(SIGKILL)}, 128 + SIGKILL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(helper(c.args)), c.status) << c.args[0] << " " << c.args[1];
  }
}

TEST(ChildProcess, SetsAndRemovesVariablesOnTopOfTheEnvironment) {
  test::ScopedEnv inherited("KVR_PLATFORM_TEST_INHERITED", "kept");
  test::ScopedEnv removed("KVR_PLATFORM_TEST_REMOVED", "present");
  test::ScopedEnv replaced("KVR_PLATFORM_TEST_REPLACED", "old");
  // Pairs of name and expected value, where "-" stands for unset. The helper exits with the number
  // of mismatches, so 0 means that all five agree.
  SpawnOptions options = helper({"env", "KVR_PLATFORM_TEST_INHERITED", "kept",
                                 "KVR_PLATFORM_TEST_REMOVED", "-", "KVR_PLATFORM_TEST_REPLACED",
                                 "new", "KVR_PLATFORM_TEST_ADDED", "a=b c", "KVR_PLATFORM_TEST_LAST",
                                 "-"});
  // Entries take effect in order: the last variable is set and then removed, so the child must not
  // see it. The inherited one is left out on purpose, to show that unlisted variables pass
  // through.
  options.env = {{"KVR_PLATFORM_TEST_REMOVED", std::nullopt},
                 {"KVR_PLATFORM_TEST_REPLACED", "new"},
                 {"KVR_PLATFORM_TEST_ADDED", "a=b c"},
                 {"KVR_PLATFORM_TEST_LAST", "set first"},
                 {"KVR_PLATFORM_TEST_LAST", std::nullopt}};
  EXPECT_EQ(run(options), 0) << "the helper prints the mismatching variables";
  EXPECT_STREQ(std::getenv("KVR_PLATFORM_TEST_REMOVED"), "present")
      << "the parent's environment must not change";
}

TEST(ChildProcess, ArgumentsArriveUnchanged) {
  // The mode comes first because the helper compares from its second argument on. It checks the
  // count before the texts, so a dropped empty argument is noticed.
  std::vector<std::string> args{"args"};
  args.insert(args.end(), test::kTrickyArgs.begin(), test::kTrickyArgs.end());
  EXPECT_EQ(run(helper(args)), 0);
}

TEST(ChildProcess, RefusesWhatCannotBeStarted) {
  test::ScratchDir scratch;
  struct Case {
    std::string exe;
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    const char* reason;
  };
  // The second path is a directory, which exec refuses with a permission error whatever its mode
  // bits are.
  const Case cases[] = {
      {scratch / "missing", {}, "No such file or directory"},
      {scratch.path(), {}, "Permission denied"},
      {KVR_SPAWN_HELPER, {{"BAD=NAME", "x"}}, "not a valid environment variable name"},
      {KVR_SPAWN_HELPER, {{"", "x"}}, "not a valid environment variable name"},
  };
  for (const Case& c : cases) {
    ChildProcess child;
    SpawnOptions options;
    options.exe = c.exe;
    options.env = c.env;
    std::string error;
    EXPECT_FALSE(child.spawn(options, error)) << c.exe;
    EXPECT_NE(error.find(c.exe), std::string::npos) << "expected the path in: " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos)
        << "expected \"" << c.reason << "\" in: " << error;
    // A failed spawn must leave the handle empty, with a wait that returns -1 instead of blocking.
    EXPECT_EQ(child.pid(), 0);
    EXPECT_EQ(child.wait(), -1);
  }
}

TEST(ChildProcess, KillWaitAndOneChildPerHandle) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.spawn(helper({"sleep"}), error)) << error;
  EXPECT_GT(child.pid(), 0);
  // The sleeping child has not been waited for, so the handle must refuse another one; after the
  // wait below it accepts a new child.
  EXPECT_FALSE(child.spawn(helper({"exit", "0"}), error));
  EXPECT_NE(error.find("still holds"), std::string::npos) << error;
  child.kill();
  EXPECT_EQ(child.wait(), 128 + SIGKILL);
  EXPECT_EQ(child.wait(), 128 + SIGKILL) << "a second wait returns the same status";
  child.kill();  // harmless after the wait
  ASSERT_TRUE(child.spawn(helper({"exit", "9"}), error)) << error;
  EXPECT_EQ(child.wait(), 9);
}

TEST(ChildProcess, DroppedHandleKillsAndReapsItsChild) {
  int pid = 0;
  {
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.spawn(helper({"sleep"}), error)) << error;
    pid = child.pid();
    ChildProcess moved = std::move(child);
    // The pid must leave the old handle, so that just one of the two destructors deals with the
    // child.
    EXPECT_EQ(child.pid(), 0);
    EXPECT_EQ(moved.pid(), pid);
  }
  // Signal 0 sends nothing and just looks the pid up. A zombie would still be found, so ESRCH
  // shows that the child was reaped as well as killed.
  const int rc = ::kill(pid, 0);
  // Saved at once, because the checks below may make calls that change errno.
  const int err = errno;
  EXPECT_EQ(rc, -1) << "pid " << pid << " must be gone, not left running or as a zombie";
  EXPECT_EQ(err, ESRCH) << "pid " << pid;
}

// Waits for the pid file that the helper writes once its grandchild runs.
int read_pid_file(const std::string& path) {
  // Gives up after 3000 naps of 10 ms, about 30 seconds. The pid then stays 0, which the caller
  // rejects.
  for (int i = 0; i < 3000 && !is_file(path); ++i) sleep_ns(10'000'000);
  std::ifstream in(path);
  int pid = 0;
  in >> pid;
  return pid;
}

TEST(ChildProcess, GrandchildDiesWithItsParentOnlyWhenAsked) {
  // Orphans are re-parented to this process, so their end can be observed with waitpid.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  test::ScratchDir scratch;
  for (bool die : {true, false}) {
    // Each round has its own file, or the second would find the first one's pid at once.
    const std::string pid_file = scratch / (die ? "die.pid" : "live.pid");
    ChildProcess parent;
    std::string error;
    ASSERT_TRUE(parent.spawn(helper({"grandchild", pid_file, die ? "1" : "0"}), error)) << error;
    const int grandchild = read_pid_file(pid_file);
    ASSERT_GT(grandchild, 0) << "the helper did not report its child";
    // SIGKILL leaves the helper no chance to run a destructor that would end the grandchild, so
    // die_with_parent alone decides its fate.
    parent.kill();
    EXPECT_EQ(parent.wait(), 128 + SIGKILL);

    int status = 0;
    if (die) {
      ASSERT_EQ(waitpid(grandchild, &status, 0), grandchild);
    } else {
      // With WNOHANG, 0 means that the child exists and has not ended; a pid that is not our child
      // would give -1.
      EXPECT_EQ(waitpid(grandchild, &status, WNOHANG), 0) << "the grandchild must still run";
      ::kill(grandchild, SIGTERM);
      ASSERT_EQ(waitpid(grandchild, &status, 0), grandchild);
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "die_with_parent " << die << ": status " << status;
    // The two rounds end with different signals, so the status tells the parent's death from the
    // test's own SIGTERM.
    EXPECT_EQ(WTERMSIG(status), die ? SIGKILL : SIGTERM) << "die_with_parent " << die;
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(ChildProcess, SpawnsWhileOtherHostThreadsRun) {
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> work{0};
  std::vector<HostThread> threads(3);
  std::string error;
  for (HostThread& t : threads) {
    ASSERT_TRUE(t.start("busy", ThreadPriority::Normal,
                        [&] {
                          while (!stop) ++work;
                        },
                        error))
        << error;
  }
  // The statuses run from 40 to 44, so a result left over from an earlier child would not match.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(run(helper({"exit", std::to_string(40 + i)})), 40 + i);
  // The threads loop until this is set, so it has to come before the joins.
  stop = true;
  for (HostThread& t : threads) t.join();
  EXPECT_GT(work.load(), 0u);
}

TEST(ChildProcess, ExecutableLocation) {
  const std::string path = executable_path();
  const std::string dir = executable_dir();
  EXPECT_TRUE(is_file(path)) << path;
  EXPECT_TRUE(is_dir(dir)) << dir;
  // The last part is the name of this test's binary and must follow it if the target is renamed.
  EXPECT_EQ(path, dir + "/platform_process_test");
}

}  // namespace
}  // namespace platform
