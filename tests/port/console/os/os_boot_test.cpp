// Console memory map, boot block, arena and the system calls without scheduling content.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/console/os/os.h"

namespace {

// Checks the console memory map through its fixed addresses, then the OS calls for arena, cache,
// environment overrides and shutdown. The map must be in place before a test runs, since addresses
// such as 0x80000000 are turned straight into pointers. Arena bounds and environment variables
// belong to the whole process, so tests put them back or unset them. Calls that end the process,
// or fix a value once per process, run in a death-test child.
template <typename T>
T At(std::uint32_t address) {
  T value;
  std::memcpy(&value, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), sizeof value);
  return value;
}

TEST(OSBoot, MirrorShowsTheSameBytes) {
  // Volatile forces each access to reach memory, so a write through one address is really read
  // back through the other.
  auto* main = reinterpret_cast<volatile std::uint32_t*>(std::uintptr_t{0x80001234});
  auto* mirror = reinterpret_cast<volatile std::uint32_t*>(std::uintptr_t{0xC0001234});
  *main = 0xA5C3F00Du;
  EXPECT_EQ(*mirror, 0xA5C3F00Du);
  *mirror = 0x12345678u;
  EXPECT_EQ(*main, 0x12345678u);
  EXPECT_EQ(OSMemoryBase(), 0x80000000u);
}

TEST(OSBoot, BootBlockWords) {
  EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(std::uintptr_t{0x80000000}), "RQVE5X", 6), 0)
      << "game ID of the US build";
  const struct {
    std::uint32_t offset;
    std::uint32_t value;
  } words[] = {{0x20, 0x0D15EA5Eu}, {0x24, 1},           {0x28, 0x01800000u},
               {0x2C, 3},           {0x30, 0x80004000u}, {0x34, 0x8B000000u},
               {0xCC, 0},           {0xF0, 0x01800000u}, {0xF8, 162'000'000u},
               {0xFC, 486'000'000u}};
  for (const auto& w : words) {
    EXPECT_EQ(At<std::uint32_t>(0x80000000u + w.offset), w.value)
        << "boot block word at 0x" << std::hex << w.offset;
  }
  // The register window takes writes.
  *reinterpret_cast<volatile std::uint16_t*>(std::uintptr_t{0xCC005000}) = 0x1234;
}

TEST(OSBoot, ArenaTakesAlignedBlocksFromBothEnds) {
  const std::uint32_t start = OSArenaStart();
  const std::uint32_t end = OSArenaEnd();
  OSSetArenaStart(0x80004010u);
  // The start is rounded up to the alignment before the block is taken: 0x80004010 becomes
  // 0x80004020, and the arena then starts 0x100 later.
  EXPECT_EQ(OSTakeArenaStart(0x100, 32), 0x80004020u);
  EXPECT_EQ(OSArenaStart(), 0x80004120u);
  OSSetArenaEnd(0x8B000000u);
  // The end moves down by the size, and the block begins at the new end.
  EXPECT_EQ(OSTakeArenaEnd(0x100, 32), 0x8AFFFF00u);
  EXPECT_EQ(OSArenaEnd(), 0x8AFFFF00u);
  OSSetArenaStart(start);
  OSSetArenaEnd(end);
}

TEST(OSBoot, ClearDataRangeZeroesWholeLines) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(std::uintptr_t{0x80000FE0});
  std::memset(bytes, 0xEE, 0x60);  // 0x80000FE0 .. 0x80001040
  // The 16 bytes at 0x80001010 lie inside one 32-byte line, so the whole line from 0x80001000 to
  // 0x8000101F is cleared, including bytes before the requested start.
  DCClearDataRange(reinterpret_cast<void*>(std::uintptr_t{0x80001010}), 0x10);
  EXPECT_EQ(bytes[0x1F], 0xEE) << "byte before 0x80001000";
  EXPECT_EQ(bytes[0x20], 0) << "byte at 0x80001000";
  EXPECT_EQ(bytes[0x3F], 0) << "byte at 0x8000101F";
  EXPECT_EQ(bytes[0x40], 0xEE) << "byte at 0x80001020";
}

TEST(OSBoot, WarpAtBootFromTheEnvironment) {
  // Numbers follow C prefixes: 0x0f is 15 and 010 is octal 8. The area is kept in one byte, so 300
  // becomes 300 - 256 = 44, and a missing scenario is 0. An empty value counts as unset.
  const struct {
    const char* value;  // null: unset
    int result;
    int area;
    int scenario;
  } cases[] = {{nullptr, 0, 0, 0}, {"", 0, 0, 0}, {"12", 1, 12, 0}, {"0x0f,3", 1, 15, 3},
               {"300", 1, 44, 0},  {"010,2", 1, 8, 2}};
  for (const auto& c : cases) {
    if (c.value == nullptr) {
      unsetenv("KVR_PORT_WARP");
    } else {
      setenv("KVR_PORT_WARP", c.value, 1);
    }
    std::uint8_t area = 0, scenario = 0;
    const int result = OSWarpAtBoot(&area, &scenario);
    const char* shown = c.value != nullptr ? c.value : "(unset)";
    EXPECT_EQ(result, c.result) << "KVR_PORT_WARP=" << shown;
    if (c.result == 1) {
      EXPECT_EQ(area, c.area) << "KVR_PORT_WARP=" << shown;
      EXPECT_EQ(scenario, c.scenario) << "KVR_PORT_WARP=" << shown;
    }
  }
  unsetenv("KVR_PORT_WARP");
}

TEST(OSBoot, PalLanguageOverrideOnlyInRange) {
  OSSetPalSettings(1, 3);
  const struct {
    const char* value;
    int expected;
  } cases[] = {{"5", 5}, {"0", 0}, {"6", 3}, {"-1", 3}};
  // Values 0 and 5 are accepted, while 6 and -1 fall back to the configured 3. The variable is
  // read on each query, so changing it between calls takes effect.
  for (const auto& c : cases) {
    setenv("KVR_PORT_PAL_LANGUAGE", c.value, 1);
    EXPECT_EQ(OSQueryPalLanguage(), c.expected) << "KVR_PORT_PAL_LANGUAGE=" << c.value;
  }
  unsetenv("KVR_PORT_PAL_LANGUAGE");
  EXPECT_EQ(OSQueryPalLanguage(), 3);
}

// The flag is determined once per process: the case runs in a process of its own.
TEST(OSBootDeathTest, Pal60EnvironmentWinsOverTheSettingUntilSet) {
  // The threadsafe style starts the test binary afresh for the child, so a flag already determined
  // in this process is not inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        OSSetPalSettings(1, 0);
        setenv("KVR_PORT_PAL60", "0", 1);
        const int forced = OSQueryPal60Mode();  // KVR_PORT_PAL60=0 forces 50 Hz
        setenv("KVR_PORT_PAL60", "1", 1);
        const int again = OSQueryPal60Mode();  // determined once
        OSSetPal60Mode(1);
        setenv("KVR_PORT_PAL60", "0", 1);
        const int set = OSQueryPal60Mode();
        std::fprintf(stderr, "forced %d, again %d, set %d\n", forced, again, set);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "forced 0, again 0, set 1\n");
}

TEST(OSBootDeathTest, PanicPrintsBothLinesAndExitsWithThree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A null file name is printed as a question mark.
  EXPECT_EXIT(OSPanic(nullptr, 42, "broken %s", "archive"), testing::ExitedWithCode(3),
              "\\[OSPanic\\] \\?:42: broken archive");
  // 600 characters exceed the limit, so the newline in the pattern must follow exactly 511 of
  // them.
  const std::string longText(600, 'x');
  // The crash-log line is cut to 511 characters.
  EXPECT_EXIT(OSPanic("a.cpp", 7, "%s", longText.c_str()), testing::ExitedWithCode(3),
              "\\[OSPanic\\] a.cpp:7: " + std::string(511, 'x') + "\n");
}

TEST(OSBootDeathTest, ResetSystemExitsWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The call must not return, and the empty pattern accepts whatever it prints.
  EXPECT_EXIT(OSResetSystem(0, 0x80000000u, 0), testing::ExitedWithCode(0), "");
}

}  // namespace
