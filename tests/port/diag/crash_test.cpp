// Crash handling: the reports of a crash, an abort, a second crash and the stack dumper, the crash
// log across runs, the ring of newest text, and the stacks of other threads.
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "port/crash.h"
#include "platform/sanitizers.h"
#include "platform/stack_capture.h"
#include "platform/symbols.h"
#include "platform/thread.h"
#include "platform/watchpoint.h"
#include "tests/port/diag/death_test_log.h"
#include "tests/port/diag/parked_thread.h"
#include "tests/platform/test_support.h"

namespace {

using platform::test::ScopedEnv;
using testing::HasSubstr;
using testing::MatchesRegex;

using diag_test::ParkedThread;
using diag_test::printed_since;
using diag_test::read_file;

// Distinct, never inlined functions that must show up by name in the reports.
// The pointer is opaque to the optimiser, so the write stays a real store to address 0; the
// sanitizers let it through to the crash handler.
volatile int* volatile g_null = nullptr;
__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteThroughNull() {
  *g_null = 1;
  asm volatile("");
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int RecurseForever(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  return RecurseForever(depth + 1) + pad[0];
}
#pragma GCC diagnostic pop

class CrashTest : public diag_test::DeathTestLog {};

TEST_F(CrashTest, NullWriteReportsAddressRegistersAndBacktraceAndDiesBySegv) {
  EXPECT_EXIT(
      {
        port::crash::install_handlers();
        WriteThroughNull();
      },
      testing::KilledBySignal(SIGSEGV), "CRASH: signal 11");
  const std::string log = log_text();
  EXPECT_THAT(log, MatchesRegex(".*\\[port\\] CRASH: signal 11 \\(SIGSEGV\\) at 0x[0-9a-f]+ \\(thread [0-9]+\\), "
                                "writing address \\(nil\\)\n.*"));
  EXPECT_THAT(log, MatchesRegex(".*  image base 0x[0-9a-f]+, rip = base\\+0x[0-9a-f]+\n.*"));
  EXPECT_THAT(log, MatchesRegex(".*  rax [0-9a-f]{16}  rbx [0-9a-f]{16}  rcx [0-9a-f]{16}  rdx [0-9a-f]{16}\n.*"));
  EXPECT_THAT(log, MatchesRegex(".*  r12 [0-9a-f]{16}  r13 [0-9a-f]{16}  r14 [0-9a-f]{16}  r15 [0-9a-f]{16}\n.*"));
  // Frame 0 is the faulting function, with its source line; its caller follows.
  EXPECT_THAT(log, MatchesRegex(".*\n  #00 [0-9a-f]+ [^\n]*WriteThroughNull[^\n]*\\+0x[0-9a-f]+  [^\n]*crash_test.cpp:[0-9]+\n.*"));
  EXPECT_THAT(log, MatchesRegex(".*\n  #01 [0-9a-f]+ [^\n]*CrashTest_NullWrite[^\n]*\n.*"));
  EXPECT_THAT(log, HasSubstr("  stack scan:\n"));
}

TEST_F(CrashTest, StackOverflowOnAHostThreadIsReportedFromItsAlternateStack) {
  EXPECT_EXIT(
      {
        port::crash::install_handlers();
        platform::HostThread thread;
        std::string error;
        thread.start("overflow", platform::ThreadPriority::Normal, [] { RecurseForever(0); }, error);
        thread.join();
      },
      testing::KilledBySignal(SIGSEGV), "CRASH: signal 11");
  EXPECT_THAT(log_text(), MatchesRegex(".*CRASH: signal 11 \\(SIGSEGV\\)[^\n]*writing address[^\n]*\n.*RecurseForever.*"));
}

// A library starts its threads without the program's own thread start: the stack they get comes
// from pthread_create alone.
TEST_F(CrashTest, StackOverflowOnALibraryThreadIsReportedFromItsAlternateStack) {
  EXPECT_EXIT(
      {
        port::crash::install_handlers();
        pthread_t thread;
        const auto body = [](void*) -> void* {
          RecurseForever(0);
          return nullptr;
        };
        if (pthread_create(&thread, nullptr, body, nullptr) == 0) pthread_join(thread, nullptr);
      },
      testing::KilledBySignal(SIGSEGV), "CRASH: signal 11");
  EXPECT_THAT(log_text(), MatchesRegex(".*CRASH: signal 11 \\(SIGSEGV\\)[^\n]*writing address[^\n]*\n.*RecurseForever.*"));
}

TEST_F(CrashTest, AbortIsReportedWithBacktraceAndAbortStatus) {
  EXPECT_EXIT(
      {
        port::crash::install_handlers();
        std::abort();
      },
      testing::ExitedWithCode(134), "CRASH: abort");
  EXPECT_THAT(log_text(), MatchesRegex(".*\n\\[port\\] CRASH: abort\\(\\) / SIGABRT \\(thread [0-9]+\\)\n"
                                       "\\[port\\] backtrace:\n  #00 .*"));
}

TEST_F(CrashTest, UncaughtExceptionNamesItsText) {
  EXPECT_EXIT(
      {
        port::crash::install_handlers();
        std::thread([] { throw std::runtime_error("disc gone"); }).join();
      },
      testing::ExitedWithCode(134), "uncaught exception");
  EXPECT_THAT(log_text(), HasSubstr("runtime_error: disc gone (thread "));
}

// Memory that ran out is said as such, with its own code, instead of a crash report; any other
// system error still is one.
TEST_F(CrashTest, UncaughtOutOfMemoryEndsWithTheOutOfMemoryLineAndCode) {
  struct Case {
    void (*thrower)();
    int status;
    const char* line;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, 6, "\\[port\\] out of memory: std::bad_alloc; exiting"},
      {[] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread"); },
       6, "\\[port\\] out of memory: thread: .*; exiting"},
      {[] { throw std::system_error(std::make_error_code(std::errc::permission_denied), "thread"); }, 134,
       "uncaught exception"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          port::crash::install_handlers();
          std::thread(c.thrower).join();
        },
        testing::ExitedWithCode(c.status), c.line);
  }
}

// A replay save or bug report that never finishes (here: waits for a signal that never comes).
void HangingCrashHook(int, std::uint64_t) {
  for (;;) pause();
}

TEST_F(CrashTest, SavesThatHangAfterTheReportEndTheProcessAtTheDeadline) {
  EXPECT_EXIT(
      {
        alarm(30);  // a deadline that never comes fails the test instead of the run
        port::crash::install_handlers();
        port::crash::set_crash_hooks(HangingCrashHook, nullptr);
        port::crash::set_optional_save_deadline(200);
        WriteThroughNull();
      },
      testing::KilledBySignal(SIGSEGV), "saves did not finish");
  EXPECT_THAT(log_text(), MatchesRegex(".*CRASH: signal 11 .*WriteThroughNull.*  stack scan:\n.*\n\\[port\\] crash: "
                                       "the replay and bug-report saves did not finish; ending without them\n"));
}

// Standard error is a full pipe nobody reads: the report still reaches the log file and the
// process still ends by its signal instead of waiting in a write for ever.
TEST_F(CrashTest, AStuckStandardErrorNeitherHoldsNorLosesTheReport) {
  EXPECT_EXIT(
      {
        alarm(30);  // a report that waits for ever fails the test instead of the run
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(90);
        fcntl(ends[1], F_SETFL, O_NONBLOCK);
        static char fill[4096];
        while (write(ends[1], fill, sizeof fill) > 0) {
        }
        fcntl(ends[1], F_SETFL, 0);
        dup2(ends[1], STDERR_FILENO);
        port::crash::install_handlers();
        WriteThroughNull();
      },
      testing::KilledBySignal(SIGSEGV), "");
  EXPECT_THAT(log_text(), MatchesRegex(".*CRASH: signal 11 .*WriteThroughNull.*  stack scan:\n.*"));
}

// The sanitizers' allocators catch a double free themselves and end the process their own way.
#if !KVR_ADDRESS_SANITIZER && !KVR_THREAD_SANITIZER
constexpr std::size_t kFreedTwice = 4096;

// Whether `next` starts where `block` ends: the C library's usable size of a block runs to the
// next block's size field, one word before that block.
bool SideBySide(void* block, void* next) {
  return static_cast<char*>(block) + malloc_usable_size(block) + sizeof(std::size_t) == next;
}

// Frees a block twice: the C library finds the corruption with its arena's lock held and aborts.
// 4 KiB lies beyond the per-thread cache and the fast bins. The block lies between two of this
// function's own, so the first free merges it with no neighbour (nor the arena's top), and it stays
// smaller than anything the busy threads ask for: none of them can be handed the freed block
// before the second free. (One that was would make the second free a valid one, of its block, and
// the C library would find the damage later, on that thread.)
__attribute__((noinline)) void FreeTwice() {
  void* volatile before = nullptr;
  void* volatile block = nullptr;
  void* volatile after = nullptr;
  // The busy threads allocate in between now and then; a try that is not side by side stays
  // allocated, so the next one takes other memory.
  for (int tries = 0; tries < 1000; ++tries) {
    before = std::malloc(kFreedTwice);
    block = std::malloc(kFreedTwice);
    after = std::malloc(kFreedTwice);
    if (SideBySide(before, block) && SideBySide(block, after)) break;
    block = nullptr;
  }
  if (block == nullptr) {
    std::fprintf(stderr, "found no three blocks side by side\n");
    std::_Exit(90);
  }
  std::free(block);
  std::free(block);
  std::free(after);
  std::free(before);
  asm volatile("");
}

// Threads that allocate all the time, as the program's others do while one crashes; their blocks
// are larger than the one freed twice (see FreeTwice). A thread's first allocation also makes the
// C library's small per-thread record (made with the cache switched off too): the constructor
// returns once every thread has made it.
class BusyAllocators {
 public:
  BusyAllocators() {
    for (std::thread& t : m_threads) {
      t = std::thread([this] {
        bool first = true;
        while (!m_stop.load()) {
          void* volatile block = std::malloc(2 * kFreedTwice);
          std::free(block);
          if (first) m_started.fetch_add(1);
          first = false;
        }
      });
    }
    while (m_started.load() < static_cast<int>(std::size(m_threads))) std::this_thread::yield();
  }
  ~BusyAllocators() {
    m_stop.store(true);
    for (std::thread& t : m_threads) t.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_started{0};
  std::thread m_threads[3];
};

void AllocatingAbortHook() {
  void* volatile block = std::malloc(1000);
  std::free(block);
}

// One arena for every thread and no per-thread cache: every allocation, the crashed thread's own
// included, waits for the lock the double free leaves held. A report that allocates hangs, and the
// alarm ends the child with SIGALRM.
constexpr const char* kOneLockedHeap = "glibc.malloc.tcache_count=0:glibc.malloc.arena_max=1";

TEST_F(CrashTest, DoubleFreeOnAThreadWhileOthersAllocateGivesTheWholeReportAndAbortStatus) {
  ScopedEnv one_heap("GLIBC_TUNABLES", kOneLockedHeap);
  EXPECT_EXIT(
      {
        alarm(30);
        port::crash::install_handlers();
        BusyAllocators others;
        std::thread(FreeTwice).join();
      },
      testing::ExitedWithCode(134), "CRASH: abort");
  EXPECT_THAT(log_text(), MatchesRegex(".*\n\\[port\\] CRASH: abort\\(\\) / SIGABRT \\(thread [0-9]+\\)\n"
                                       "\\[port\\] backtrace:\n(  #[0-9]{2} [^\n]*\n)*"
                                       "  #[0-9]{2} [^\n]*FreeTwice[^\n]*\n  #[0-9]{2} [^\n]*\n.*"));
}

// The replay recorder's save needs the heap: it comes after the report, and the deadline ends a
// save that waits for the lock the crashed code holds.
TEST_F(CrashTest, DoubleFreeWithAnAllocatingAbortHookEndsAtTheDeadlineWithTheReportWritten) {
  ScopedEnv one_heap("GLIBC_TUNABLES", kOneLockedHeap);
  EXPECT_EXIT(
      {
        alarm(30);
        port::crash::install_handlers();
        port::crash::set_crash_hooks(nullptr, AllocatingAbortHook);
        port::crash::set_optional_save_deadline(200);
        BusyAllocators others;
        std::thread(FreeTwice).join();
      },
      testing::ExitedWithCode(134), "saves did not finish");
  EXPECT_THAT(log_text(), MatchesRegex(".*\\[port\\] backtrace:\n.*FreeTwice.*\n\\[port\\] crash: the replay and "
                                       "bug-report saves did not finish; ending without them\n"));
}
#endif

void CrashingSaver(const char*) { WriteThroughNull(); }

// 139, or death by SIGSEGV where a sanitizer runtime keeps the signal blocked in the handler: a
// shell shows 139 for both.
bool SecondCrashStatus(int status) {
  return (WIFEXITED(status) && WEXITSTATUS(status) == 139) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
}

TEST_F(CrashTest, CrashInsideTheReportEndsWithTheSecondCrashStatus) {
  EXPECT_EXIT(
      {
        port::crash::install_handlers();
        port::crash::set_bug_report_saver(CrashingSaver);
        WriteThroughNull();
      },
      SecondCrashStatus, "CRASH: signal 11");
  // The report was whole before the saver ran; the second crash adds nothing.
  const std::string log = log_text();
  EXPECT_EQ(log.find("CRASH"), log.rfind("CRASH")) << log;
  EXPECT_THAT(log, MatchesRegex(".*  stack scan:\n(  #[0-9]{2,} [^\n]*\n)*"));
}

TEST_F(CrashTest, CrashLogKeepsEveryRunOldestFirst) {
  for (const char* run : {"first run", "second run"}) {
    EXPECT_EXIT(
        {
          port::crash::install_handlers();
          port::crash::fatal(run);
        },
        testing::ExitedWithCode(134), run);
  }
  const std::string log = log_text();
  const auto first = log.find("[port] CRASH: first run");
  const auto second = log.find("[port] CRASH: second run");
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_LT(first, second);
}

// A crash log path that is not a regular file: a FIFO nobody reads would hold the report for ever;
// one somebody reads, or a folder, gets nothing. The report still reaches standard error.
TEST_F(CrashTest, CrashLogThatIsNotARegularFileIsLeftOut) {
  const std::string fifo = path("fifo.log");
  // The death tests' children run this body again in the parent's folder.
  ASSERT_TRUE(mkfifo(fifo.c_str(), 0600) == 0 || errno == EEXIST);
  ASSERT_TRUE(mkdir(path("folder.log").c_str(), 0700) == 0 || errno == EEXIST);
  struct Case {
    const char* what;
    std::string log;
    bool reader;
  } cases[] = {{"FIFO without a reader", fifo, false},
               {"FIFO with a reader", fifo, true},
               {"folder", path("folder.log"), false}};
  for (const Case& c : cases) {
    const int reader = c.reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    ScopedEnv log_env("KVR_PORT_CRASH_LOG", c.log);
    EXPECT_EXIT(
        {
          alarm(20);  // a hang fails the test instead of the run
          port::crash::install_handlers();
          port::crash::fatal("report beside a FIFO");
        },
        testing::ExitedWithCode(134), "CRASH: report beside a FIFO")
        << c.what;
    if (reader >= 0) {
      char byte;
      EXPECT_LE(read(reader, &byte, 1), 0) << c.what << ": the report went into the FIFO";
      close(reader);
    }
  }
}

void SaveCrashText(const char* text) {
  std::ofstream(std::getenv("CRASH_TEST_REPORT")) << text;
}

// The bug report gets the newest text: after far more than the capture holds, the crash itself.
TEST_F(CrashTest, BugReportTextHoldsTheCrashAfterALongLog) {
  const std::string report = path("report.txt");
  ScopedEnv report_env("CRASH_TEST_REPORT", report);
  EXPECT_EXIT(
      {
        port::crash::install_handlers();
        port::crash::set_bug_report_saver(SaveCrashText);
        for (int i = 0; i < 1000; ++i) port::crash::log_printf("[test] filler line %04d of the log ...........\n", i);
        WriteThroughNull();
      },
      testing::KilledBySignal(SIGSEGV), "");
  const std::string text = read_file(report);
  EXPECT_EQ(text.size(), port::crash::kCaptureChars);
  EXPECT_THAT(text, HasSubstr("[test] filler line 0999"));
  EXPECT_THAT(text, MatchesRegex(".*\\[port\\] CRASH: signal 11 \\(SIGSEGV\\).*WriteThroughNull.*"));
}

TEST_F(CrashTest, StackDumperPrintsEveryOtherThreadAndExitsWithThree) {
  EXPECT_EXIT(
      {
        port::crash::install_handlers();
        ParkedThread a;
        ParkedThread b;
        port::crash::dump_stacks_and_exit();
      },
      testing::ExitedWithCode(3), "KVR_PORT_STACKS");
  if (diag_test::kSignalStacksUnreliable) GTEST_SKIP() << diag_test::kSignalStacksReason;
  const std::string log = log_text();
  EXPECT_THAT(log, MatchesRegex(".*\n\\[port\\] KVR_PORT_STACKS: [0-9]+ threads\n\\[port\\] thread [0-9]+:\n.*"));
  const auto first = log.find("ParkedThread::ParkHere");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("ParkedThread::ParkHere", first + 1), std::string::npos) << "both parked threads";
}

TEST(CrashStacks, AnotherThreadsStackNamesWhereItWaits) {
  ParkedThread parked;
  port::crash::log_printf("[test] marker A\n");
  port::crash::print_thread_stack(parked.id());
  const std::string printed = printed_since("[test] marker A\n");
  if (diag_test::kSignalStacksUnreliable) GTEST_SKIP() << diag_test::kSignalStacksReason;
  EXPECT_THAT(printed, MatchesRegex("\\[port\\] thread [0-9]+:\n  #00 .*ParkedThread::ParkHere.*"));
}

TEST(CrashStacks, OwnThreadAndEndedThreadPrintNothing) {
  std::uint64_t ended = 0;
  std::thread([&] { ended = platform::current_thread_id(); }).join();
  port::crash::log_printf("[test] marker B\n");
  port::crash::print_thread_stack(platform::current_thread_id());
  port::crash::print_thread_stack(ended);
  EXPECT_EQ(printed_since("[test] marker B\n"), "");
}

TEST(CrashStacks, SymbolNamesAndUnknownAddresses) {
  char name[256];
  EXPECT_TRUE(platform::symbol_name(reinterpret_cast<std::uintptr_t>(&WriteThroughNull) + 2, name, sizeof name));
  EXPECT_THAT(name, HasSubstr("WriteThroughNull"));
  EXPECT_FALSE(platform::symbol_name(0x10, name, sizeof name));
  EXPECT_STREQ(name, "0x10");
  char small[8];
  EXPECT_TRUE(platform::symbol_name(reinterpret_cast<std::uintptr_t>(&WriteThroughNull), small, sizeof small));
  EXPECT_STREQ(small, "(anonym");
}

TEST(CrashStacks, CaptureKeepsTheNewestText) {
  for (int i = 0; i < 1000; ++i) port::crash::log_printf("[test] line %04d of a long log ..............\n", i);
  port::crash::log_printf("[test] the end\n");
  const std::string text = port::crash::capture_text();
  ASSERT_EQ(text.size(), port::crash::kCaptureChars);
  EXPECT_EQ(text.substr(text.size() - 16), "\n[test] the end\n");
  EXPECT_EQ(text.find("line 0000"), std::string::npos);
}

}  // namespace

namespace {

std::atomic<int> g_watch_hits{0};
std::atomic<std::uint64_t> g_watch_pc{0};
void CountWatchHit(std::uint64_t, const void* ucontext) {
  std::uint64_t frame = 0;
  platform::capture_interrupted_stack(ucontext, &frame, 1);
  g_watch_pc.store(frame);
  g_watch_hits.fetch_add(1);
}

__attribute__((noinline)) void WriteWatchedWord(volatile std::uint32_t* word, std::uint32_t value) {
  *word = value;
  asm volatile("");
}

// A watch lasts as long as the process and takes one of the thread's few debug registers: it is
// armed once, by the first run of the case, on this thread (GoogleTest runs every case on the
// main thread); each run counts its own hits.
TEST(WriteWatch, FiresOnTheWritingThreadAfterTheWrite) {
  std::string reason;
  if (!platform::write_watch_works(reason)) GTEST_SKIP() << reason;
  alignas(8) static volatile std::uint32_t word = 0;
  static const std::uint64_t armed_on = platform::current_thread_id();
  static std::string refusal;
  static const bool armed = [] {
    platform::set_write_watch_handler(CountWatchHit);
    return platform::watch_writes(armed_on, reinterpret_cast<std::uintptr_t>(&word), refusal);
  }();
  ASSERT_TRUE(armed) << refusal;
  ASSERT_EQ(platform::current_thread_id(), armed_on) << "the watch belongs to the thread of the first run";
  g_watch_hits.store(0);
  g_watch_pc.store(0);
  const std::uint32_t before = word;  // reads do not count
  WriteWatchedWord(&word, before + 1);
  EXPECT_EQ(g_watch_hits.load(), 1);
  char name[256];
  platform::symbol_name(g_watch_pc.load(), name, sizeof name);
  EXPECT_THAT(name, HasSubstr("WriteWatchedWord"));
}

}  // namespace
