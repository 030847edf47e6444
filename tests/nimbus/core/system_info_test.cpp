// System information: /proc parsing and the order and level of the lines.
#include "nimbus/system_info.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/log.h"

namespace {

// Checks the parsing of /proc text with fixed strings, then runs the real system report and
// collects its log lines through a handler that appends to a global list. What the report says
// depends on the machine, so those lines are checked by their beginnings, order and level.
// Handler, threshold and back end are global settings, which is why the tests clear the list, set
// what they need and take the handler out again.
struct Line {
  uint32_t level;
  std::string module;
  std::string text;
};
std::vector<Line> g_lines;

void capture_line(uint32_t level, const char* module, const char* message, uint32_t length) {
  g_lines.push_back({level, module, std::string(message, length)});
}

TEST(SystemInfoTest, ParseCpuModel) {
  const char* cpuinfo =
      "processor\t: 0\nmodel name\t: First CPU\nflags\t\t: fpu\n\n"
      "processor\t: 1\nmodel name\t: Example CPU @ 3.00GHz  \nflags\t\t: fpu\n";
  // Of two "model name" lines the last one wins, and the two spaces at its end are trimmed.
  EXPECT_EQ(nimbus::system_info::parse_cpu_model(cpuinfo), "Example CPU @ 3.00GHz");
  EXPECT_EQ(nimbus::system_info::parse_cpu_model("processor : 0\n"), "");
}

TEST(SystemInfoTest, ParseMemTotal) {
  struct Case {
    const char* text;
    std::optional<uint64_t> bytes;
  };
  // The number is in units of 1024 bytes: 16777216 x 1024 = 17179869184. The line may stand
  // anywhere and needs no line break at its end. Another unit, a word or a number beyond 64 bits
  // gives no value instead of a wrong one.
  const Case cases[] = {
      {"MemTotal:       16777216 kB\nMemFree: 1 kB\n", 17179869184ull},
      {"MemFree: 1 kB\nMemTotal: 1024 kB", 1048576ull},
      {"MemTotal: 12 MB\n", std::nullopt},
      {"MemTotal: lots kB\n", std::nullopt},
      {"MemTotal: 99999999999999999999 kB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nimbus::system_info::parse_mem_total(c.text), c.bytes) << c.text;
  }
  // 16 GiB is logged as 16384 MiB.
  EXPECT_EQ(*nimbus::system_info::parse_mem_total("MemTotal: 16777216 kB") / 1048576, 16384u);
}

TEST(SystemInfoTest, LinesInOrderAtInfoLevel) {
  g_lines.clear();
  nimbus::config().logHandler = &capture_line;
  nimbus::config().logLevel = 1;
  nimbus::system_info::log();
  // Four lines are certain; any more are GPU lines, and a machine without a GPU has none.
  ASSERT_GE(g_lines.size(), 4u);
  const char* prefixes[] = {"CPU model: ", "Memory: ", "Architecture: x86_64", "OS: Linux "};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g_lines[i].text.rfind(prefixes[i], 0), 0u) << "line " << i << ": " << g_lines[i].text;
    EXPECT_EQ(g_lines[i].level, 1u);
    EXPECT_EQ(g_lines[i].module, "nimbus::system_info");
  }
  EXPECT_TRUE(g_lines[1].text.ends_with(" MiB")) << g_lines[1].text;
  for (size_t i = 4; i < g_lines.size(); ++i) {
    EXPECT_EQ(g_lines[i].text.rfind("Detected GPU: ", 0), 0u) << g_lines[i].text;
  }

  g_lines.clear();
  // Info lines must vanish at threshold 2, but the GPU search may still warn, so the list need not
  // be empty.
  nimbus::config().logLevel = 2;
  nimbus::system_info::log();
  for (const Line& line : g_lines) {
    EXPECT_GE(line.level, 2u) << "info line with threshold warning: " << line.text;
  }
  nimbus::config().logHandler = nullptr;
}

// A run on the Null back end lists no GPU and reports no Vulkan driver it cannot find.
TEST(SystemInfoTest, NullBackEndProbesNoGpu) {
  g_lines.clear();
  nimbus::config().logHandler = &capture_line;
  nimbus::config().logLevel = 1;
  // At threshold 1 a driver warning would be captured too, so exactly four lines rules out both a
  // GPU line and a complaint.
  nimbus::config().desiredBackend = static_cast<uint32_t>(nimbus::Backend::Null);
  nimbus::system_info::log();
  // Restored before the ASSERT, which leaves the test at once when it fails.
  nimbus::config().desiredBackend = 0;
  nimbus::config().logHandler = nullptr;
  ASSERT_EQ(g_lines.size(), 4u);
  EXPECT_EQ(g_lines[3].text.rfind("OS: Linux ", 0), 0u) << g_lines[3].text;
}

}  // namespace
