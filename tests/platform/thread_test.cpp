// Host threads: names as the kernel shows them, ids, priorities, affinity and interrupted sleeps.
#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace platform {
namespace {

// Starts HostThreads and compares what the wrapper claims with what the kernel reports about
// names, nice values, stacks and processors, then checks that the clock functions keep their time.
// Many checks run inside the thread's own body, because these settings belong to the calling
// thread; other results come back through variables read after a join. kernel_name() reads a
// thread's name from /proc and returns an empty string once the thread is gone, so the thread must
// still run when it is called.
std::string kernel_name(std::uint64_t tid) {
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Linux keeps 16 bytes for a thread name, the closing zero included. "ab" and five three-byte
// characters make 17 bytes; a cut at 15 would split the fifth, so four remain and the name has 14
// bytes. Likewise "worker: " is 8 bytes, one four-byte character makes 12 and a second would make
// 16, so it is dropped whole.
TEST(HostThread, NamesAreCutTo15BytesOnACharacterBoundary) {
  struct Case {
    const char* name;
    const char* shown;
  };
  // "\xE3\x82\xB9" is a three-byte character, "\xF0\x9F\x98\x80" a four-byte one.
  const Case cases[] = {
      {"timer", "timer"},
      {"exactly 15 byte", "exactly 15 byte"},
      {"a name longer than fifteen bytes", "a name longer t"},
      {"ab\xE3\x82\xB9\xE3\x82\xB9\xE3\x82\xB9\xE3\x82\xB9\xE3\x82\xB9",  // cut inside the 5th
       "ab\xE3\x82\xB9\xE3\x82\xB9\xE3\x82\xB9\xE3\x82\xB9"},
      {"abc\xE3\x82\xB9\xE3\x82\xB9\xE3\x82\xB9\xE3\x82\xB9xyz",  // ends exactly at 15 bytes
       "abc\xE3\x82\xB9\xE3\x82\xB9\xE3\x82\xB9\xE3\x82\xB9"},
      {"worker: \xF0\x9F\x98\x80\xF0\x9F\x98\x80", "worker: \xF0\x9F\x98\x80"},  // 16 bytes
  };
  for (const Case& c : cases) {
    // The cut is checked first on the plain function and then on a real thread, so a failure shows
    // which of the two is off.
    EXPECT_EQ(host_thread_name(c.name), c.shown) << c.name;
    std::atomic<std::uint64_t> inside{0};
    HostThread thread;
    std::string error;
    ASSERT_TRUE(thread.start(c.name, ThreadPriority::Normal,
                             [&] {
                               inside = current_thread_id();
                               // Still running while the name is read from outside.
                               EXPECT_EQ(kernel_name(current_thread_id()), c.shown);
                             },
                             error))
        << error;
    // Read before the join, because a joined handle reports id 0.
    const std::uint64_t id = thread.id();
    thread.join();
    EXPECT_EQ(id, inside.load()) << "id() must be the kernel id the thread sees for itself";
  }
}

TEST(HostThread, RenamesTheCallingThread) {
  HostThread thread;
  std::string error;
  // The body captures nothing and there is no explicit join, so the end of the thread is left to
  // the handle's destructor. The new name is cut after 15 bytes, in the middle of "rename".
  ASSERT_TRUE(thread.start("before", ThreadPriority::Normal,
                           [] {
                             set_current_thread_name("after the rename of the thread");
                             EXPECT_EQ(kernel_name(current_thread_id()), "after the renam");
                           },
                           error))
      << error;
}

TEST(HostThread, IdIsKnownAtStartAndHandlesMoveAndJoin) {
  // Keeps the thread alive through the second start and the move, so both act on a running thread.
  std::atomic<bool> release{false};
  HostThread a;
  EXPECT_FALSE(a.joinable());
  EXPECT_EQ(a.id(), 0u);
  std::string error;
  ASSERT_TRUE(a.start("mover", ThreadPriority::Normal,
                      [&] {
                        while (!release) sleep_ns(100'000);
                      },
                      error))
      << error;
  const std::uint64_t id = a.id();
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, current_thread_id());
  EXPECT_EQ(kernel_name(id), "mover") << "the thread must be named before start() returns";

  // The refused start must leave the running thread alone: the same id is expected again after the
  // move.
  EXPECT_FALSE(a.start("again", ThreadPriority::Normal, [] {}, error));
  EXPECT_NE(error.find("already runs"), std::string::npos) << error;

  HostThread b(std::move(a));
  EXPECT_FALSE(a.joinable());
  EXPECT_TRUE(b.joinable());
  EXPECT_EQ(b.id(), id);
  // Without this the join on the next line would never return.
  release = true;
  b.join();
  EXPECT_FALSE(b.joinable());
  EXPECT_EQ(b.id(), 0u);
  // A joined handle can start again.
  ASSERT_TRUE(b.start("second run", ThreadPriority::Normal, [] {}, error)) << error;
}

TEST(HostThread, MoveAssignmentJoinsTheThreadItReplaces) {
  std::atomic<int> finished{0};
  std::string error;
  HostThread a, b;
  // The 20 ms sleep makes it likely that this thread still runs when its handle is assigned to, so
  // the assignment has to wait for it.
  ASSERT_TRUE(a.start("first", ThreadPriority::Normal,
                      [&] {
                        sleep_ns(20'000'000);
                        ++finished;
                      },
                      error));
  ASSERT_TRUE(b.start("second", ThreadPriority::Normal, [&] { ++finished; }, error));
  a = std::move(b);
  // The second thread may or may not have counted yet, so the exact number is known only after the
  // last join.
  EXPECT_GE(finished.load(), 1) << "the replaced thread must have been joined";
  a.join();
  EXPECT_EQ(finished.load(), 2);
}

TEST(HostThread, StackSizeIsHonoured) {
  HostThread thread;
  // Has to come before start(), since a thread's stack is fixed when it is created.
  thread.set_stack_size(256 * 1024);
  std::size_t seen = 0;
  std::string error;
  ASSERT_TRUE(thread.start("stack", ThreadPriority::Normal,
                           [&] {
                             pthread_attr_t attr;
                             // Reads the attributes of the running thread, not the ones that were
                             // asked for. The filled object may own memory, hence the destroy
                             // call.
                             pthread_getattr_np(pthread_self(), &attr);
                             pthread_attr_getstacksize(&attr, &seen);
                             pthread_attr_destroy(&attr);
                           },
                           error))
      << error;
  // The join also makes the thread's write to the plain variable visible here.
  thread.join();
  // The system may round the size up, so a range is accepted. Its upper end of 1 MiB lies well
  // below the usual 8 MiB default, so an ignored request is caught.
  EXPECT_GE(seen, 256u * 1024u);
  EXPECT_LT(seen, 1024u * 1024u) << "asked for 256 KiB, got " << seen;
}

TEST(HostThread, PriorityIsANiceValueAndReportsWhetherItApplied) {
  struct Case {
    ThreadPriority priority;
    int nice;
  };
  // Nice values run from -20, the most urgent, to 19.
  const Case cases[] = {
      {ThreadPriority::TimeCritical, -20}, {ThreadPriority::Highest, -10},
      {ThreadPriority::AboveNormal, -5},   {ThreadPriority::Normal, 0},
      {ThreadPriority::BelowNormal, 5},    {ThreadPriority::Lowest, 10},
      {ThreadPriority::Idle, 19},
  };
  // Threads start with their creator's nice value (tests may run under `nice`).
  const int base = getpriority(PRIO_PROCESS, current_thread_id());
  for (const Case& c : cases) {
    HostThread thread;
    std::string error;
    ASSERT_TRUE(thread.start("prio", c.priority,
                             [&] {
                               // On Linux the nice value belongs to the single thread, and
                               // PRIO_PROCESS accepts a thread id.
                               const int now = getpriority(PRIO_PROCESS, current_thread_id());
                               // Lowering urgency is always allowed; raising it needs privilege,
                               // and without it the thread keeps what it inherited.
                               EXPECT_TRUE(now == c.nice || (c.nice < base && now == base))
                                   << "asked for nice " << c.nice << ", got " << now;
                               // The setter must tell the truth about the outcome. Without
                               // privilege and with a base of 0, asking for Highest leaves the
                               // value at 0, not -10, so it must return false; for Normal the
                               // value is 0 as asked, so it must return true.
                               EXPECT_EQ(set_current_thread_priority(c.priority), now == c.nice)
                                   << "nice " << c.nice << ", now " << now;
                             },
                             error))
        << error;
  }
  EXPECT_EQ(getpriority(PRIO_PROCESS, current_thread_id()), base)
      << "a thread's priority must not leak into its creator";
}

TEST(HostThread, AffinityAcceptsAllowedProcessorsAndRefusesNonsense) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  // Processor 0 may be outside the allowed set, as in a container, so the first allowed one is
  // looked up.
  int first = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) first = cpu;
  }
  ASSERT_GE(first, 0);
  HostThread thread;
  std::string error;
  ASSERT_TRUE(thread.start("affinity", ThreadPriority::Normal,
                           [&] {
                             EXPECT_FALSE(set_current_thread_affinity({}));
                             // One bad entry must refuse the whole list, even beside a valid one.
                             EXPECT_FALSE(set_current_thread_affinity({first, -1}));
                             // 1 << 20 is 1048576, far beyond the 1024 processors that a cpu_set_t
                             // holds.
                             EXPECT_FALSE(set_current_thread_affinity({1 << 20}));
                             ASSERT_TRUE(set_current_thread_affinity({first}));
                             cpu_set_t now;
                             // Process id 0 means the calling thread, so this reads the new
                             // thread's mask and not the creator's.
                             sched_getaffinity(0, sizeof now, &now);
                             EXPECT_EQ(CPU_COUNT(&now), 1);
                             EXPECT_TRUE(CPU_ISSET(first, &now));
                             // With a single processor in the mask the thread cannot be moved
                             // elsewhere, so the answer is stable.
                             EXPECT_EQ(sched_getcpu(), first);
                           },
                           error))
      << error;
}

// The empty body is enough. The default action of SIGUSR1 would end the process, and an ignored
// signal would not interrupt a sleep.
extern "C" void count_signal(int) {}

TEST(Clock, SleepsLastTheirTimeThoughSignalsArrive) {
  struct sigaction action {};
  action.sa_handler = count_signal;
  sigemptyset(&action.sa_mask);
  struct sigaction old {};
  sigaction(SIGUSR1, &action, &old);

  constexpr std::uint64_t kSleep = 60'000'000;  // 60 ms
  std::atomic<std::uint64_t> slept_relative{0}, slept_absolute{0};
  std::atomic<pthread_t> sleeper_handle{};
  std::atomic<bool> sleeping{false};
  HostThread sleeper;
  std::string error;
  ASSERT_TRUE(sleeper.start("sleeper", ThreadPriority::Normal,
                            [&] {
                              // Stored before the flag is raised, because the test sends signals
                              // to this handle as soon as it sees the flag.
                              sleeper_handle = pthread_self();
                              sleeping = true;
                              std::uint64_t t0 = monotonic_ns();
                              sleep_ns(kSleep);
                              slept_relative = monotonic_ns() - t0;
                              t0 = monotonic_ns();
                              sleep_until_ns(t0 + kSleep);
                              slept_absolute = monotonic_ns() - t0;
                              sleeping = false;
                            },
                            error))
      << error;
  while (!sleeping) sleep_ns(100'000);
  // A signal every 5 ms interrupts each 60 ms sleep about a dozen times. The join waits until
  // after this loop, so the handle stays valid for pthread_kill.
  while (sleeping) {
    pthread_kill(sleeper_handle.load(), SIGUSR1);
    sleep_ns(5'000'000);
  }
  sleeper.join();
  // Put back after the join, when no late signal can still reach the sleeper and meet the default
  // action.
  sigaction(SIGUSR1, &old, nullptr);
  // A sleep that gave up at its first signal would last a few milliseconds instead of 60.
  EXPECT_GE(slept_relative.load(), kSleep);
  EXPECT_GE(slept_absolute.load(), kSleep);
}

TEST(Clock, CounterAndMonotonicClockAgree) {
  EXPECT_EQ(perf_frequency(), 1'000'000'000u);
  const std::uint64_t a = monotonic_ns();
  const std::uint64_t b = perf_counter();
  const std::uint64_t c = monotonic_ns();
  // The counter is read between two clock readings and must lie between them, which needs the same
  // origin and the same unit for both.
  EXPECT_LE(a, b);
  EXPECT_LE(b, c);
  sleep_until_ns(0);  // a past deadline returns
  sleep_ns(0);
}

}  // namespace
}  // namespace platform
