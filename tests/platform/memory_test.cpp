// Console memory at its fixed addresses: the two views, the reserved window, refusals.
#include "platform/memory.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/thread.h"

namespace platform {
namespace {

constexpr std::uintptr_t kMain = 0x80000000;
constexpr std::uintptr_t kMirror = 0xC0000000;
// 176 MiB: the main view ends at 0x8B000000 and the mirror at 0xCB000000, below the register
// window at 0xCC000000.
constexpr std::size_t kSize = 0xB000000;
constexpr std::uintptr_t kRegisters = 0xCC000000;
constexpr std::size_t kRegistersSize = 0x10000;
// Free in any process that has not mapped it: between the mirror's end and the register window.
constexpr std::uintptr_t kSpare = 0xCD000000;

// Volatile makes the compiler carry out each access. Without it, a value written through one view
// could be assumed unchanged although the same bytes were written through the other.
template <typename T>
volatile T& at(std::uintptr_t address) {
  return *reinterpret_cast<volatile T*>(address);
}

// The protection string of the /proc/self/maps line that covers `address`, or "" if unmapped.
std::string protection_at(std::uintptr_t address) {
  // Read afresh on each call, as the tests map and unmap between calls.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream in(line);
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::string prot;
    in >> std::hex >> begin >> dash >> end >> prot;
    // The end address in a maps line is the first one past the mapping, hence the strict
    // comparison.
    if (address >= begin && address < end) return prot;
  }
  return "";
}

class ConsoleMemory : public ::testing::Test {
 protected:
  // Runs after a failed assertion too. The addresses are fixed, so a mapping left behind would
  // make the next test fail with "already in use". All four ranges are unmapped, whichever of them
  // the test used.
  void TearDown() override {
    unmap_at(kMain, kSize);
    unmap_at(kMirror, kSize);
    unmap_at(kRegisters, kRegistersSize);
    unmap_at(kSpare, kRegistersSize);
  }
};

TEST_F(ConsoleMemory, BothViewsShowTheSameBytesAcrossThreads) {
  std::string error;
  ASSERT_TRUE(map_shared_at(kSize, {kMain, kMirror}, error)) << error;
  // The final 's' marks a shared mapping, 'p' a private one. The mirror is checked at its last
  // byte to show that it covers the full size.
  EXPECT_EQ(protection_at(kMain), "rw-s");
  EXPECT_EQ(protection_at(kMirror + kSize - 1), "rw-s");
  EXPECT_EQ(at<std::uint32_t>(kMain + 0x1234), 0u) << "fresh memory must start as zero";

  // One host thread writes through the main view; after the join the other reads the mirror.
  HostThread writer;
  ASSERT_TRUE(writer.start("mem writer", ThreadPriority::Normal,
                           [] {
                             at<std::uint32_t>(kMain + 0x1234) = 0x0D15EA5E;
                             at<std::uint8_t>(kMirror + kSize - 1) = 0xA5;
                           },
                           error))
      << error;
  // The join orders the thread's writes before the reads below.
  writer.join();
  // One value goes from the main view to the mirror, the other, in the last byte, from the mirror
  // to the main view.
  EXPECT_EQ(at<std::uint32_t>(kMirror + 0x1234), 0x0D15EA5Eu);
  EXPECT_EQ(at<std::uint8_t>(kMain + kSize - 1), 0xA5u);
}

// Whether both views map and share their bytes, as a process's exit status (0 for yes).
void mapBothViewsUnderAOneMiBFileLimit() {
  const rlimit files{1u << 20, 1u << 20};
  std::string error;
  // Status 1 stands for a limit or mapping that failed, 2 below for views that map but do not
  // share their bytes.
  if (setrlimit(RLIMIT_FSIZE, &files) != 0 || !map_shared_at(kSize, {kMain, kMirror}, error)) std::_Exit(1);
  // The last four bytes lie about 175 MiB past the limit, so memory that is subject to it would
  // fail here at the latest.
  at<std::uint32_t>(kMain + kSize - 4) = 0x5EED;
  std::_Exit(at<std::uint32_t>(kMirror + kSize - 4) == 0x5EED ? 0 : 2);
}

// The console memory is no file: a file-size limit far below it neither refuses it nor ends the
// process with the limit's signal.
TEST_F(ConsoleMemory, MapsUnderAFileSizeLimitBelowItsSize) {
  // The threadsafe style starts the test program anew for the child instead of continuing from a
  // bare fork, so the child maps the fixed addresses in a process of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(mapBothViewsUnderAOneMiBFileLimit(), testing::ExitedWithCode(0), "");
}

TEST_F(ConsoleMemory, ReservedWindowIsInaccessibleAndWritableWindowIsZeroed) {
  std::string error;
  ASSERT_TRUE(reserve_at(kRegisters, kRegistersSize, error)) << error;
  // No read, write or execute permission: the range is taken, but touching it faults.
  EXPECT_EQ(protection_at(kRegisters), "---p");
  EXPECT_EQ(protection_at(kRegisters + kRegistersSize - 1), "---p");
  EXPECT_EQ(protection_at(kRegisters + kRegistersSize), "") << "the reservation must end at 64 KiB";

  ASSERT_TRUE(map_anonymous_at(kSpare, kRegistersSize, error)) << error;
  EXPECT_EQ(protection_at(kSpare), "rw-p");
  EXPECT_EQ(at<std::uint32_t>(kSpare + 0x5000), 0u);
  at<std::uint32_t>(kSpare + 0x5000) = 1;
  EXPECT_EQ(at<std::uint32_t>(kSpare + 0x5000), 1u);
}

TEST_F(ConsoleMemory, SecondMapOfTheSameRangeFailsAndLeavesTheFirstIntact) {
  std::string error;
  ASSERT_TRUE(map_shared_at(kSize, {kMain, kMirror}, error)) << error;
  // Written through the main view and read through the mirror after each refused call, so damage
  // to either mapping shows.
  at<std::uint32_t>(kMain + 0x100) = 0x12345678;

  struct Case {
    const char* what;
    bool (*call)(std::string&);
    const char* address_text;
  };
  // Overlaps of different shapes: the whole range, a part of one view, and a start inside or at
  // the edge of a view. The error must name the address that was asked for, such as 0xC0010000,
  // not the start of the mapping already there.
  const Case cases[] = {
      {"shared map again", [](std::string& e) { return map_shared_at(kSize, {kMain, kMirror}, e); },
       "0x80000000"},
      {"shared map over the mirror only",
       [](std::string& e) { return map_shared_at(0x10000, {kMirror + 0x10000}, e); }, "0xC0010000"},
      {"reserve inside", [](std::string& e) { return reserve_at(kMain + 0x4000, 0x1000, e); },
       "0x80004000"},
      {"anonymous inside", [](std::string& e) { return map_anonymous_at(kMirror, 0x1000, e); },
       "0xC0000000"},
  };
  for (const Case& c : cases) {
    std::string message;
    // Cleared so that EEXIST can only come from the call under test.
    errno = 0;
    EXPECT_FALSE(c.call(message)) << c.what;
    EXPECT_EQ(errno, EEXIST) << c.what << ": callers print errno as the system's code";
    EXPECT_NE(message.find(c.address_text), std::string::npos)
        << c.what << ": expected the address " << c.address_text << " in: " << message;
    EXPECT_NE(message.find("already in use"), std::string::npos) << c.what << ": " << message;
    EXPECT_EQ(at<std::uint32_t>(kMirror + 0x100), 0x12345678u) << c.what;
    EXPECT_EQ(protection_at(kMain + 0x4000), "rw-s") << c.what;
  }
}

TEST_F(ConsoleMemory, FailedSecondViewUnmapsTheFirst) {
  std::string error;
  // Occupies the second address in advance, so that the shared map below gets its first view at
  // kSpare and then fails.
  ASSERT_TRUE(reserve_at(kRegisters, kRegistersSize, error)) << error;
  EXPECT_FALSE(map_shared_at(kRegistersSize, {kSpare, kRegisters}, error));
  EXPECT_NE(error.find("0xCC000000"), std::string::npos) << error;
  EXPECT_EQ(protection_at(kSpare), "") << "the view made before the failure must be gone";
  EXPECT_EQ(protection_at(kRegisters), "---p") << "the existing reservation must stay";
}

TEST_F(ConsoleMemory, RefusesSizesAndAddressesOffPageBoundaries) {
  // In turn a size of zero, a size that is no multiple of the page size, and an address one byte
  // past a page boundary.
  const std::pair<std::uintptr_t, std::size_t> cases[] = {
      {kSpare, 0}, {kSpare, 100}, {kSpare + 1, 0x1000}};
  for (const auto& [address, size] : cases) {
    std::string error;
    errno = 0;
    const bool mapped = map_shared_at(size, {address}, error);
    // Saved at once, because the checks and their messages may make calls that change errno.
    const int err = errno;
    EXPECT_FALSE(mapped) << address << " " << size;
    EXPECT_EQ(err, EINVAL) << address << " " << size;
    EXPECT_NE(error.find("page size"), std::string::npos) << error;
    EXPECT_FALSE(reserve_at(address, size, error)) << address << " " << size;
    // Neither refused call may have left a mapping behind.
    EXPECT_EQ(protection_at(kSpare), "");
  }
}

}  // namespace
}  // namespace platform
