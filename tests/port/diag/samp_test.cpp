// Sampling profiler: the switches, the counting rules, and "[samp]" tables from sampling three
// real threads through the capture signal.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/thread.h"
#include "port/samp.h"
#include "tests/port/diag/death_test_log.h"
#include "tests/platform/test_support.h"

namespace {

using platform::test::ScopedEnv;
using port::samp::Sampler;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;

// A leading zero turns sampling off even in "0100", while text that is no number gives the lowest
// rate, 50. Rates outside the range are pulled to its ends: "20" becomes 50 and "10000" becomes
// 4000. An interval of "0.5" is raised to 1 second in the same way.
TEST(SampSwitches, RateAndIntervalFromTheEnvironment) {
  struct Case {
    const char* rate;
    const char* seconds;
    int expected_rate;
    double expected_seconds;
  };
  const Case cases[] = {
      {nullptr, nullptr, 0, 10}, {"", nullptr, 0, 10},      {"0", nullptr, 0, 10},
      {"0100", nullptr, 0, 10},  {"20", nullptr, 50, 10},   {"10000", "0.5", 4000, 1},
      {"abc", "2.5", 50, 2.5},   {"1000", "1", 1000, 1},
  };
  for (const Case& c : cases) {
    ScopedEnv rate("KVR_PORT_PROFILE_SAMPLE", c.rate);
    ScopedEnv seconds("KVR_PORT_PROFILE_SAMPLE_S", c.seconds);
    const port::samp::Options o = port::samp::options_from_environment();
    EXPECT_EQ(o.rate, c.expected_rate) << (c.rate ? c.rate : "(unset)");
    // With a rate of 0 nothing is sampled, so the interval is not compared and the 10 in the first
    // four rows goes unchecked.
    if (o.rate != 0) {
      EXPECT_EQ(o.interval_seconds, c.expected_seconds) << (c.seconds ? c.seconds : "(unset)");
    }
  }
}

// Long enough that the offsets used below fall inside them.
volatile int g_sink = 0;
// Inlining would merge this body into its caller and leave no address range of its own to look up;
// the volatile sink keeps the loop from being removed.
__attribute__((noinline)) void Inner() {
  for (int i = 0; i < 4; ++i) g_sink = g_sink + i;
}
__attribute__((noinline)) void Outer() {
  for (int i = 0; i < 4; ++i) g_sink = g_sink * 3 + i;
  Inner();
}

// The result need not be the start of an instruction, because these addresses are only looked up
// and never run.
std::uint64_t at(void (*function)(), int offset) { return reinterpret_cast<std::uintptr_t>(function) + offset; }

// Every sample inside one function shares its row; a function twice on one stack counts once;
// shares below 0.5 % (self) and 1 % (inclusive) are left out; empty slots print nothing.
TEST(SampCounting, OneRowPerFunctionOneCountPerSample) {
  std::vector<std::string> lines;
  Sampler sampler(1000, [&](const char* line) { lines.push_back(line); });
  sampler.set_thread(0, 42);
  for (int i = 0; i < 300; ++i) {
    // The innermost frame comes first and decides the self count. Offsets 1, 2 and 3 must all land
    // in the one Inner row, and the three Outer frames must add only one to Outer's inclusive
    // count.
    const std::uint64_t recursive[] = {at(Inner, 1 + i % 3), at(Outer, 9), at(Outer, 9), at(Outer, 9)};
    sampler.count(0, recursive, 4);
  }
  const std::uint64_t leaf[] = {at(Outer, 2), at(Outer, 9)};
  sampler.count(0, leaf, 2);
  sampler.count(0, leaf, 2);
  const std::uint64_t unknown[] = {0x10};
  sampler.count(0, unknown, 1);
  sampler.count(0, nullptr, 0);  // a walk that took no frame
  sampler.print_summary();
  // The seven lines are one header, two column titles and two rows in each half. The total is 300
  // + 2 + 1 = 303, so the walk without frames is not a sample. Self shares are 300/303 = 99.0 and
  // 2/303 = 0.7; inclusive shares are 302/303 = 99.7 for Outer and 300/303 = 99.0 for Inner.
  ASSERT_EQ(lines.size(), 7u) << testing::PrintToString(lines);
  // The unknown address (1 of 303) falls below both limits; Outer's 2 self samples do not.
  EXPECT_EQ(lines[0], "[samp] ---- main (tid 42): 303 samples at 1000 Hz\n");
  EXPECT_EQ(lines[1], "[samp]  self%  function\n");
  EXPECT_THAT(lines[2], MatchesRegex("\\[samp\\]   99\\.0  .*Inner\\(\\)\n"));
  EXPECT_THAT(lines[3], MatchesRegex("\\[samp\\]    0\\.7  .*Outer\\(\\)\n"));
  EXPECT_EQ(lines[4], "[samp]  incl%  function\n");
  EXPECT_THAT(lines[5], MatchesRegex("\\[samp\\]   99\\.7  .*Outer\\(\\)\n"));
  EXPECT_THAT(lines[6], MatchesRegex("\\[samp\\]   99\\.0  .*Inner\\(\\)\n"));
  lines.clear();
  sampler.print_summary();
  EXPECT_TRUE(lines.empty()) << "counts start again after a summary";
}

// Threads that spin in known functions until told to stop; each names itself first.
class SpinningThread {
 public:
  // The constructor returns only once the id is stored, and the thread stores it after setting its
  // name, so a finished object can be found by name as well as by id. The lambda holds this, so
  // the object must stay where it was built.
  SpinningThread(const char* name, void (*body)(const std::atomic<bool>&)) {
    m_thread = std::thread([this, name, body] {
      if (name != nullptr) platform::set_current_thread_name(name);
      m_id.store(platform::current_thread_id());
      body(m_stop);
    });
    while (m_id.load() == 0) std::this_thread::yield();
  }
  // The body reads m_stop by reference, so the join has to finish before the members go away;
  // destroying a thread that is still joinable would end the program.
  ~SpinningThread() {
    m_stop.store(true);
    m_thread.join();
  }
  std::uint64_t id() const { return m_id.load(); }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<std::uint64_t> m_id{0};
  std::thread m_thread;
};

__attribute__((noinline)) void SpinAsMain(const std::atomic<bool>& stop) {
  while (!stop.load()) asm volatile("");
}
__attribute__((noinline)) void SpinAsFifo(const std::atomic<bool>& stop) {
  while (!stop.load()) asm volatile("");
}
__attribute__((noinline)) void SpinAsRender(const std::atomic<bool>& stop) {
  while (!stop.load()) asm volatile("");
}

// Picks one slot's lines out of the whole output: each header switches copying on or off, and the
// rows after it follow that state. The " (" after the slot name stops a longer name with the same
// beginning from matching. The result is empty if the slot printed no header.
std::vector<std::string> table_of(const std::vector<std::string>& lines, const std::string& slot) {
  std::vector<std::string> table;
  bool in = false;
  for (const std::string& line : lines) {
    if (line.rfind("[samp] ---- ", 0) == 0) in = line.rfind("[samp] ---- " + slot + " (", 0) == 0;
    if (in) table.push_back(line);
  }
  return table;
}

TEST(SampThreads, TablesOfThreeSampledThreads) {
  // This thread sets no name, so it cannot be found by one and its id is put into slot 0 by hand.
  SpinningThread main(nullptr, SpinAsMain);
  SpinningThread fifo("Nimbus FIFO processor", SpinAsFifo);
  SpinningThread render("Nimbus render worker", SpinAsRender);
  std::vector<std::string> lines;
  Sampler sampler(2000, [&](const char* line) { lines.push_back(line); });
  sampler.set_thread(0, main.id());
  ASSERT_TRUE(sampler.find_named_threads());
  EXPECT_EQ(sampler.thread(1), fifo.id());
  EXPECT_EQ(sampler.thread(2), render.id());
  for (int i = 0; i < 25; ++i) sampler.sample_once();
  sampler.print_summary();
  // The skip comes this late so that finding the threads, sampling and printing still run where
  // the stacks cannot be relied on; only the table contents go unchecked.
  if (diag_test::kSignalStacksUnreliable) GTEST_SKIP() << diag_test::kSignalStacksReason;
  const struct {
    const char* slot;
    const char* function;
  } expected[] = {{"main", "SpinAsMain"}, {"Nimbus FIFO processor", "SpinAsFifo"}, {"Nimbus render worker", "SpinAsRender"}};
  for (const auto& e : expected) {
    const std::vector<std::string> table = table_of(lines, e.slot);
    // Five lines are the least a sampled slot can give: the header, both titles and one row under
    // each.
    ASSERT_GE(table.size(), 5u) << e.slot;
    EXPECT_THAT(table[0], MatchesRegex("\\[samp\\] ---- .* \\(tid [0-9]+\\): [0-9]+ samples at 2000 Hz\n"));
    EXPECT_THAT(table, Contains("[samp]  self%  function\n"));
    EXPECT_THAT(table, Contains(MatchesRegex("\\[samp\\]  100\\.0  .*" + std::string(e.function) + ".*\n")))
        << "every sample of the thread is inside its spin function";
  }
}

}  // namespace
