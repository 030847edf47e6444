// Line eviction: its switch, and that it keeps every byte and stays inside the lines it is given,
// up to the edges of a mapping.
#include "platform/cache_lines.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"

namespace platform {
namespace {

// Whether the kernel lists the instruction among this processor's flags.
bool cpuinfo_lists(const std::string& flag) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string word; words >> word;) {
      if (word == flag) return true;
    }
    return false;
  }
  return false;
}

TEST(CacheLines, EvictionIsOnWhereTheProcessorHasItUnlessTheSwitchKeepsTheLines) {
  const bool present = cpuinfo_lists("clflushopt");
  struct Case {
    const char* keep;  // KVR_PORT_KEEP_LINES, nullptr: unset
    bool on;
  };
  for (const Case c : {Case{nullptr, present}, Case{"1", false}, Case{"", false}, Case{nullptr, present}}) {
    const test::ScopedEnv keep("KVR_PORT_KEEP_LINES", c.keep);
    EXPECT_EQ(can_evict_lines(), c.on) << (c.keep ? c.keep : "unset");
  }
}

// Two pages between inaccessible ones: evicting a line outside a range that touches either edge of
// the mapping would fault.
TEST(CacheLines, EvictionKeepsEveryByteAndStaysInsideTheRange) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* mapping = mmap(nullptr, 4 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  auto* bytes = static_cast<std::uint8_t*>(mapping) + page;
  ASSERT_EQ(mprotect(bytes, 2 * page, PROT_READ | PROT_WRITE), 0);
  const std::size_t size = 2 * page;
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
  struct Range {
    std::size_t begin, end;
  };
  const Range ranges[] = {
      {0, size},                // the whole mapping, both edges on lines
      {1, size - 1},            // neither edge on a line
      {0, 63},                  // less than one line: nothing
      {size - 64, size},        // the last line
      {size - 63, size},        // less than one line at the end
      {100, 100},               // empty
      {200, 100},               // reversed
      {page - 10, page + 130},  // across the page boundary
  };
  for (const Range& r : ranges) {
    evict_lines(bytes + r.begin, bytes + r.end);
    for (std::size_t i = 0; i < size; ++i) {
      ASSERT_EQ(bytes[i], static_cast<std::uint8_t>(i * 131 + 7))
          << "byte " << i << " after [" << r.begin << ", " << r.end << ")";
    }
  }
  munmap(mapping, 4 * page);
}

}  // namespace
}  // namespace platform
