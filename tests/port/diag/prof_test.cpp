// Frame and load profiler and hitch watchdog, on a settable clock: the switches, the "[prof]"
// summary and load report to the character, and the hitch reports of injected stalls.
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "port/hitch_watchdog.h"
#include "platform/crash_log.h"
#include "platform/thread.h"
#include "port/prof.h"
#include "tests/port/diag/death_test_log.h"
#include "tests/port/diag/parked_thread.h"
#include "tests/platform/test_support.h"

namespace {

using platform::test::ScopedEnv;
using port::prof::FrameProfiler;
using testing::ElementsAre;
using diag_test::printed_since;
using testing::HasSubstr;
using testing::MatchesRegex;

// One clock for the process's tests; each test sets it where it needs it.
std::atomic<std::int64_t> g_ms{0};
std::int64_t ClockNow() { return g_ms.load(); }
// At 1000 ticks a second, the durations the tests hand to add_time are milliseconds too.
constexpr port::prof::Clock kMsClock{&ClockNow, 1000};  // one tick per millisecond

// A profiler whose clock, load counters, processor time and output are in the test's hands. The
// callbacks capture this, so a Harness has to stay where it was built: a copy or a move would
// leave them pointing at the old object.
struct Harness {
  explicit Harness(int frames) {
    port::prof::Options options;
    options.mode = 1;
    options.summary_frames = frames;
    port::prof::Sources sources;
    sources.clock = kMsClock;
    sources.print = [this](const char* line) { lines.push_back(line); };
    sources.load_counters = [this] { return counters; };
    sources.cpu_time_ns = [this] { return cpu_ns; };
    profiler.emplace(options, sources);
  }
  std::vector<std::string> lines;
  port::prof::LoadCounters counters{};
  std::int64_t cpu_ns = 0;
  // Declared last, so it is destroyed first, while the members its callbacks reach still exist.
  std::optional<FrameProfiler> profiler;
};

TEST(ProfSwitches, ReadFromTheEnvironment) {
  struct Case {
    const char* profile;
    const char* frames;
    const char* hitch;
    int mode;
    int summary_frames;
    double hitch_ms;
  };
  // An empty text, "0" and "0x3" leave the profiler off, and then the frame count is not taken
  // either: "50" still gives 300. A text that is no number, such as "abc", means mode 1. Values
  // that are too small are raised, not refused: 5 frames become 10, and a 5 ms hitch threshold
  // becomes 20.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 0, 300, 150},  {"", "50", nullptr, 0, 300, 150},
      {"0", "50", nullptr, 0, 300, 150},         {"0x3", "50", nullptr, 0, 300, 150},
      {"abc", nullptr, nullptr, 1, 300, 150},    {"2", "5", "5", 2, 10, 20},
      {"3", "120", "37.5", 3, 120, 37.5},        {"7", nullptr, nullptr, 7, 300, 150},
  };
  for (const Case& c : cases) {
    ScopedEnv profile("KVR_PORT_PROFILE", c.profile);
    ScopedEnv frames("KVR_PORT_PROFILE_N", c.frames);
    ScopedEnv hitch("KVR_PORT_PROFILE_HITCH_MS", c.hitch);
    const port::prof::Options o = port::prof::options_from_environment();
    EXPECT_EQ(o.mode, c.mode) << (c.profile ? c.profile : "(unset)");
    EXPECT_EQ(o.summary_frames, c.summary_frames) << (c.frames ? c.frames : "(unset)");
    EXPECT_EQ(o.hitch_ms, c.hitch_ms) << (c.hitch ? c.hitch : "(unset)");
  }
}

// Ten intervals of 20 ms, one of them 50 ms; 5 ms of retrace wait per frame; disc reads that took
// no measurable time. Then a second window with half a core of processor time.
TEST(ProfSummary, PrintsIntervalStatisticsAndCategoryTable) {
  Harness h(10);
  g_ms = 1000;
  h.profiler->present();  // starts the clock
  // Nine intervals of 20 and one of 50 add up to 230 ms: 23 on average, 43.48 fps, and a deviation
  // of sqrt((9*9 + 27*27)/10) = 9. The p99 falls on a 20, so the long frame shows in max and in
  // the late count. Main busy is the interval less the retrace wait: 23 - 5 = 18 on average, 50 -
  // 5 = 45 at most.
  for (int frame = 1; frame <= 10; ++frame) {
    h.profiler->add_time(port::prof::kViWait, 5);
    // No time, but one call: the dvd row is printed because of its call count.
    h.profiler->add_time(port::prof::kDvd, 0, 2048);
    g_ms += frame == 7 ? 50 : 20;
    // True at the present that closes the first interval, and false at the others of this window.
    EXPECT_EQ(h.profiler->present(), frame == 1);
  }
  EXPECT_THAT(h.lines,
              ElementsAre("[prof] frames 1-10: 43.48 fps | present interval avg 23.00 sd 9.00 min 20.00 p1 20.00 p99 "
                          "20.00 max 50.00 ms | off by >2 ms: 1 late, 0 early | process CPU 0% of a core\n",
                          "[prof]   ms/frame         avg      p99      max  calls/fr\n",
                          "[prof]   viwait         5.000    5.000    5.000       1.0\n",
                          "[prof]   dvd            0.000    0.000    0.000       1.0\n",
                          "[prof]   main busy     18.000   15.000   45.000\n"));
  // The second window must carry nothing over from the first: its frames are numbered from 11, and
  // the viwait and dvd rows are gone because nothing was added to them.
  h.lines.clear();
  h.cpu_ns = 125'000'000;  // 125 ms over a 250 ms window
  for (int frame = 1; frame <= 10; ++frame) {
    g_ms += 25;
    h.profiler->present();
  }
  EXPECT_THAT(h.lines, ElementsAre("[prof] frames 11-20: 40.00 fps | present interval avg 25.00 sd 0.00 min 25.00 p1 "
                                   "25.00 p99 25.00 max 25.00 ms | off by >2 ms: 0 late, 0 early | process CPU 50% "
                                   "of a core\n",
                                   "[prof]   ms/frame         avg      p99      max  calls/fr\n",
                                   "[prof]   main busy     25.000   25.000   25.000\n"));
}

// Near 29.97 fps the reference is the console's frame time, not the median.
TEST(ProfSummary, CountsLateAndEarlyFramesAgainstTheConsoleFrameTime) {
  Harness h(10);
  g_ms = 0;
  h.profiler->present();
  // 36 is 2.633 ms above 33.367 and 31 is 2.367 below it, so two frames are late and six early; 33
  // is within the 2 ms. Measured against the median of 31 there would be no early frame at all.
  const int intervals[10] = {31, 31, 31, 31, 31, 31, 36, 36, 33, 33};  // median 31: within 4 ms of 33.367
  for (int v : intervals) {
    g_ms += v;
    h.profiler->present();
  }
  ASSERT_FALSE(h.lines.empty());
  EXPECT_THAT(h.lines[0], HasSubstr("| off by >2 ms: 2 late, 6 early |"));
}

TEST(ProfLoad, ReportsTheLoadOnceTheStageFrameIsPresented) {
  // A window of 300 frames never fills here, so no summary mixes with the load report.
  Harness h(300);
  g_ms = 5000;
  h.profiler->present();
  // The counters run for the whole process, so begin_load has to find the starting values in
  // place: the report prints differences, such as 25 - 10 = 15 hits and 160 - 100 = 60
  // completions.
  h.counters = {{10, 4, 1, 20, 3, 100, 7}};
  h.profiler->begin_load(4, 2, 1);
  // The two reads add up to 60 ms, and 1.5 MB + 0.5 MB gives the 2.0 MB of the report.
  h.profiler->add_time(port::prof::kDvd, 40, 3 * 1048576 / 2);
  h.profiler->add_time(port::prof::kDvd, 20, 1048576 / 2);
  h.profiler->add_time(port::prof::kYaz0, 70);
  h.profiler->add_time(port::prof::kHeap, 3);
  h.profiler->add_time(port::prof::kSetupObjects, 25);
  h.profiler->add_time(port::prof::kViWait, 12);
  h.counters = {{25, 6, 2, 40, 3, 160, 9}};
  g_ms += 100;
  h.profiler->present();
  EXPECT_TRUE(h.lines.empty()) << "no stage-ready mark yet";
  g_ms += 20;
  // Marks the stage ready at 100 + 20 = 120 ms; the report waits for the next present, 30 ms
  // later, hence the 150.0.
  h.profiler->mark_first_frame();
  g_ms += 30;
  h.profiler->present();
  EXPECT_THAT(h.lines,
              ElementsAre("[prof] load: state 4 area 2/1: first stage frame presented 150.0 ms after the state change "
                          "(stage ready at 120.0 ms)\n",
                          "[prof]   dvd 60.0 ms (2 reads, 2.0 MB) | yaz0 70.0 ms (1 files, incl. their reads) | swap "
                          "0.0 ms (0) | heap 3.0 ms (1 calls) | setupObjects 25.0 ms | audio 0.0 ms | main asleep "
                          "12.0 ms\n",
                          "[prof]   read-ahead: 15 hits, 2 misses, 1 waited for a prefetch, 20 chunks prefetched, 0 "
                          "direct reads\n",
                          "[prof]   ARQ: 60 completions, held for their poster 2 times (50 us re-checks)\n"));
  h.lines.clear();
  g_ms += 30;
  h.profiler->present();
  EXPECT_TRUE(h.lines.empty()) << "a load is reported once";
}

TEST(ProfLoad, AStateChangeBeforeTheReportStartsOver) {
  Harness h(300);
  g_ms = 100;
  h.profiler->present();
  h.profiler->begin_load(1, 0, 0);
  h.profiler->add_time(port::prof::kDvd, 500);
  g_ms += 10;
  // The second state change, at 110, moves the start of the load and drops the 500 ms read booked
  // before it. The mark and the present both come at 120, so the load took 10 ms.
  h.profiler->begin_load(2, 3, 0);
  g_ms += 10;
  h.profiler->mark_first_frame();
  h.profiler->present();
  ASSERT_EQ(h.lines.size(), 4u);
  EXPECT_THAT(h.lines[0], HasSubstr("load: state 2 area 3/0: first stage frame presented 10.0 ms"));
  EXPECT_THAT(h.lines[1], HasSubstr("dvd 0.0 ms (0 reads, 0.0 MB)"));
}

// ---- Hitch watchdog ------------------------------------------------------------------------------

// The console OS stands aside: no emulated thread holds the processor.
std::uint64_t NoRunningThread() { return 0; }
void NoGameThreads() {}
constexpr port::watchdog::ThreadQueries kNoOS{&NoRunningThread, &NoGameThreads};

TEST(HitchWatchdog, ReportsEachStallOnceWithTheMainThreadsStack) {
  // Stands for the main thread, with a function on its stack whose name the report can be searched
  // for.
  diag_test::ParkedThread main;
  port::watchdog::HitchWatchdog watchdog(kMsClock, 150, false, kNoOS);
  g_ms = 10'000;
  // Without a present there is no interval to measure, however far the clock already stands from
  // zero.
  EXPECT_FALSE(watchdog.check()) << "nothing presented yet";
  watchdog.note_present(main.id(), g_ms);
  // Exactly 150 ms is not yet a hitch; the stall has to be longer than the threshold.
  g_ms += 150;
  EXPECT_FALSE(watchdog.check()) << "at the threshold";
  g_ms += 350;  // a 500 ms stall
  // Must be printed before check(), since printed_since returns what follows the marker.
  port::crash::log_printf("[test] marker stall 1\n");
  EXPECT_TRUE(watchdog.check());
  const std::string report = printed_since("[test] marker stall 1\n");
  EXPECT_THAT(report, MatchesRegex("\\[prof\\] hitch: no frame presented for 500 ms; main thread is at:\n.*"));
  if (!diag_test::kSignalStacksUnreliable) {
    EXPECT_THAT(report, MatchesRegex("\\[prof\\] hitch: no frame presented for 500 ms; main thread is at:\n"
                                     "\\[port\\] thread [0-9]+:\n  #00 .*ParkedThread::ParkHere.*"));
  }
  // 900 ms after the same present: a reported stall stays quiet until note_present starts a new
  // interval.
  g_ms += 400;
  EXPECT_FALSE(watchdog.check()) << "the same stall";
  watchdog.note_present(main.id(), g_ms);
  g_ms += 200;
  EXPECT_TRUE(watchdog.check()) << "the next stall";
  EXPECT_EQ(watchdog.reports(), 2);
}

TEST(HitchWatchdog, FallsSilentAfterFortyReports) {
  port::watchdog::HitchWatchdog watchdog(kMsClock, 20, false, kNoOS);
  g_ms = 50'000;
  // The test thread stands for the main thread: its own stack is not printed.
  const std::uint64_t self = platform::current_thread_id();
  // Every stall lasts 25 ms against a threshold of 20, and note_present arms the watchdog anew
  // each time. Stalls 0 to 39 are reported; for 40 to 44 check() returns false and the count stays
  // at 40.
  for (int stall = 0; stall < 45; ++stall) {
    watchdog.note_present(self, g_ms);
    g_ms += 25;
    EXPECT_EQ(watchdog.check(), stall < 40) << "stall " << stall;
  }
  EXPECT_EQ(watchdog.reports(), 40);
}

}  // namespace
