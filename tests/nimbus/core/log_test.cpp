// Log sink: threshold before formatting, level names, callback delivery and fatal stops.
#include "nimbus/log.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Counts how often it is formatted, to show that suppressed messages cost no formatting.
struct Counted {};
// SetUp puts this back to 0, so a test can compare it with an exact count.
int g_formatted = 0;

// The text formatter it derives from parses the format options; only the output step is replaced,
// by one that counts.
template <>
struct fmt::formatter<Counted> : fmt::formatter<fmt::string_view> {
  template <typename Ctx>
  auto format(Counted, Ctx& ctx) const {
    ++g_formatted;
    return fmt::formatter<fmt::string_view>::format("counted", ctx);
  }
};

namespace {

struct Delivered {
  uint32_t level;
  std::string module;
  std::string message;
};
std::vector<Delivered> g_delivered;

void capture(uint32_t level, const char* module, const char* message, uint32_t length) {
  // The message is copied by its length, while the module is read up to its NUL, so this handler
  // needs a module that is not null.
  g_delivered.push_back({level, module, std::string(message, length)});
}

// Stores nothing, so the threaded test has no race on g_delivered.
void ignore(uint32_t, const char*, const char*, uint32_t) {}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_formatted = 0;
    g_delivered.clear();
    // Handler and threshold are global and outlive a test. Without a handler the lines go to
    // standard error, which StandardErrorLines relies on.
    nimbus::config().logHandler = nullptr;
    nimbus::config().logLevel = 0;
  }
};

constexpr nimbus::Logger kTest{"nimbus"};


// Run in the TSan tree: the threshold is changed at run time while other threads log.
TEST_F(LogTest, ThresholdChangesWhileOtherThreadsLog) {
  nimbus::config().logHandler = &ignore;
  std::atomic<bool> stop{false};
  std::thread logger([&stop] {
    while (!stop.load()) {
      // Debug is level 0, so it passes only while the threshold is 0. As the other thread cycles
      // the threshold, both the delivered and the suppressed path run.
      nimbus::log(kTest, nimbus::LogLevel::Debug, "{}", 1);
    }
  });
  for (int level = 0; level < 1000; ++level) {
    // Cycles through 0 to 4. The last pass has level 999, and 999 % 5 is 4, the value expected at
    // the end.
    nimbus::set_log_threshold(level % 5);
  }
  stop = true;
  logger.join();
  EXPECT_EQ(nimbus::log_threshold(), 4);
}

TEST_F(LogTest, ThresholdIsTestedBeforeFormatting) {
  nimbus::config().logHandler = &capture;
  // With threshold 2, info (1) is dropped unformatted and warning (2) is delivered, so the limit
  // is inclusive.
  nimbus::config().logLevel = 2;
  nimbus::log(kTest, nimbus::LogLevel::Info, "{}", Counted{});
  EXPECT_EQ(g_formatted, 0);
  EXPECT_TRUE(g_delivered.empty());
  nimbus::log(kTest, nimbus::LogLevel::Warning, "w {}", Counted{});
  EXPECT_EQ(g_formatted, 1);
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].level, 2u);
  EXPECT_EQ(g_delivered[0].module, "nimbus");
  EXPECT_EQ(g_delivered[0].message, "w counted");
}

TEST_F(LogTest, StandardErrorLines) {
  struct Case {
    int32_t level;
    const char* module;
    const char* expected;
  };
  const Case cases[] = {
      {0, "nimbus::gpu", "[debug] [nimbus::gpu] text"},
      {1, "nimbus", "[info] [nimbus] text"},
      {2, "nimbus", "[warning] [nimbus] text"},
      {3, "nimbus", "[error] [nimbus] text"},
      {4, "nimbus", "[fatal] [nimbus] text"},
      {7, "nimbus", "[unknown] [nimbus] text"},
      {-1, "nimbus", "[unknown] [nimbus] text"},
      {1, nullptr, "[info] [] text"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    // The cast also lets in 7 and -1, which are no levels and must print as unknown. A null module
    // must give empty brackets.
    nimbus::log_write(static_cast<nimbus::LogLevel>(c.level), c.module, "text", 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << "level " << c.level;
  }
}

TEST_F(LogTest, LevelNameTakesTextFormatOptions) {
  EXPECT_EQ(fmt::format("[{:>8}]", nimbus::LogLevel::Info), "[    info]");
  EXPECT_EQ(fmt::format("[{:<7}]", nimbus::LogLevel::Error), "[error  ]");
}

TEST_F(LogTest, CallbackGetsTheMessageWithoutAddedLineBreak) {
  nimbus::config().logHandler = &capture;
  nimbus::log(nimbus::Logger{"nimbus::window"}, nimbus::LogLevel::Error, "Failed to set {}: {}", "x", 3);
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].module, "nimbus::window");
  EXPECT_EQ(g_delivered[0].message, "Failed to set x: 3");
}

void print_fatal(uint32_t level, const char* module, const char* message, uint32_t length) {
  // A death test sees only what its child writes to standard error; entries added to g_delivered
  // there would be lost with the child.
  fprintf(stderr, "callback %u %s %.*s\n", level, module, static_cast<int>(length), message);
}

TEST_F(LogTest, FatalReachesTheCallbackThenAborts) {
  // The statement runs in a child process, so its changes to the configuration do not reach later
  // tests.
  EXPECT_DEATH(
      {
        nimbus::config().logHandler = &print_fatal;
        nimbus::log_fatal(kTest, "bad {}", 42);
      },
      "callback 4 nimbus bad 42");
}

TEST_F(LogTest, FatalAbortsEvenWhenItsTextIsSuppressed) {
  // Threshold 5 lies above fatal (4), so the handler stays silent and the output must be empty.
  // Suppressing the text must not suppress the abort.
  EXPECT_DEATH(
      {
        nimbus::config().logHandler = &print_fatal;
        nimbus::config().logLevel = 5;
        nimbus::log_fatal(kTest, "hidden");
      },
      "^$");
}

}  // namespace
