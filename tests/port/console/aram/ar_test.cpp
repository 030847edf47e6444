// ARAM and its DMA queue: the block stack, addressing, the copy check, ordered completions at
// the modelled times, the hold rule and a queue that never drops a completion.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "port/console/aram/ar.h"
#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_time.h"
#include "platform/exit_codes.h"
#include "tests/port/console/aram/ar_test_clock.h"
#include "tests/port/diag/death_test_log.h"

namespace {

using ar_test::Arrivals;
using ar_test::QueueTest;

// Limits the address space to what is in use now and 4 MiB more; false when that cannot be done.
bool leaveFourMiBOfAddressSpace() {
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (4u << 20);
  const rlimit space{limit, limit};
  return pages != 0 && setrlimit(RLIMIT_AS, &space) == 0;
}

// ARAM that the host cannot give is an out-of-memory end (its line and exit code), not a panic.
TEST(ARHostMemory, NoHostMemoryForItEndsAsOutOfMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!leaveFourMiBOfAddressSpace()) std::_Exit(99);
        AREnsureMemory();
        std::_Exit(0);
      },
      testing::ExitedWithCode(platform::host_exit_code(platform::kExitOutOfMemory)),
      "out of memory: no memory for the 16 MiB of ARAM");
}

TEST(ARBlockStack, PushAndPopKeepTheTopAndTheSizes) {
  std::uint32_t sizes[3] = {};
  EXPECT_EQ(ARSetupMemory(sizes, 3), 0x4000u);
  EXPECT_EQ(ARUserBase(), 0x4000u);
  EXPECT_EQ(ARMemorySize(), 0x1000000u);
  const struct {
    bool push;
    std::uint32_t size;    // pushed, or expected popped
    std::uint32_t result;  // address returned
  } steps[] = {{true, 0x100, 0x4000}, {true, 0x200, 0x4100}, {false, 0x200, 0x4100},
               {false, 0x100, 0x4000}, {false, 0, 0x4000}};
  for (const auto& s : steps) {
    if (s.push) {
      EXPECT_EQ(ARPushBlock(s.size), s.result) << "push 0x" << std::hex << s.size;
    } else {
      std::uint32_t popped = 0xDEAD;
      EXPECT_EQ(ARPopBlock(&popped), s.result);
      EXPECT_EQ(popped, s.size);
    }
  }
  ARSetupMemory(nullptr, 0);  // the array is about to go
}

// The stops' reports go to a crash log in a scratch folder of the case's own, not beside the
// program.
using ARBlockStackDeathTest = diag_test::DeathTestLog;

TEST_F(ARBlockStackDeathTest, APushBeyondTheCallersArrayStops) {
  EXPECT_EXIT(
      {
        std::uint32_t sizes[1];
        ARSetupMemory(sizes, 1);
        ARPushBlock(0x100);
        ARPushBlock(0x200);
      },
      ::testing::ExitedWithCode(3), "block 2 of size 0x200 does not fit the block-size array of 1 entries");
  EXPECT_NE(log_text().find("block 2 of size 0x200 does not fit the block-size array of 1 entries"), std::string::npos)
      << log_text();
}

using ARMemory = QueueTest;

TEST_F(ARMemory, OnlyTheLow24BitsOfAnAddressCount) {
  EXPECT_EQ(ARHostAddress(0x1004000), ARHostAddress(0x4000));
  alignas(32) std::uint8_t out[64];
  alignas(32) std::uint8_t back[64] = {};
  for (int i = 0; i < 64; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 1);
  ARQTransferRecord toAram{};
  ARQTransferRecord fromAram{};
  ARQSubmitTransfer(&toAram, 0, 0, 0, reinterpret_cast<std::uintptr_t>(out), 0x1004000, 64, nullptr);
  EXPECT_EQ(std::memcmp(ARHostAddress(0x4000), out, 64), 0) << "written at ARAM offset 0x4000";
  ARQSubmitTransfer(&fromAram, 0, 1, 0, 0x5004000, reinterpret_cast<std::uintptr_t>(back), 64, nullptr);
  EXPECT_EQ(std::memcmp(back, out, 64), 0) << "read back through another alias";
  EXPECT_EQ(toAram.destination, 0x1004000u) << "the record keeps the caller's address";
  EXPECT_EQ(toAram.next, nullptr);
}

using ARMemoryDeathTest = diag_test::DeathTestLog;

TEST_F(ARMemoryDeathTest, ACopyPastTheEndOfAramStopsNamingAddressAndLength) {
  alignas(32) static std::uint8_t buffer[64];
  EXPECT_EXIT(
      {
        ARQTransferRecord record{};
        ARQSubmitTransfer(&record, 0, 0, 0, reinterpret_cast<std::uintptr_t>(buffer), 0x2FFFFE0, 0x40, nullptr);
      },
      ::testing::ExitedWithCode(3),
      "ARAM destination 0xFFFFE0 \\(address 0x2FFFFE0\\) \\+ length 0x40 runs past the end of ARAM \\(0x1000000\\)");
  EXPECT_NE(log_text().find("ARAM destination 0xFFFFE0 (address 0x2FFFFE0) + length 0x40 runs past the end of ARAM"),
            std::string::npos)
      << log_text();
}

// Transfers posted together from interrupt context: never held, delivered in order 20 us apart.
struct PostFromInterrupt {
  std::vector<ARQTransferRecord>* records;
  std::uint32_t length;
};
void PostAll(void* argument) {
  auto* p = static_cast<PostFromInterrupt*>(argument);
  alignas(32) static std::uint8_t source[0x10000];
  for (ARQTransferRecord& r : *p->records) {
    ARQSubmitTransfer(&r, 0, 0, 0, reinterpret_cast<std::uintptr_t>(source), 0x10000, p->length, Arrivals::record);
  }
}

using ARQueue = QueueTest;

TEST_F(ARQueue, CompletionsArriveInOrderTwentyMicrosecondsApart) {
  Arrivals& arrivals = Arrivals::instance();
  std::vector<ARQTransferRecord> records(3);
  PostFromInterrupt post{&records, 0x20};
  OSRunWithInterruptsBlocked(PostAll, &post);
  const struct {
    std::int64_t atNs;
    int delivered;
  } steps[] = {{19'999, 0}, {20'030, 1}, {39'999, 1}, {40'030, 2}, {59'999, 2}, {60'030, 3}};
  for (const auto& s : steps) {
    OSTestSetCounter(base + s.atNs);
    EXPECT_EQ(arrivals.count.load(), s.delivered) << "at " << s.atNs << " ns";
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(arrivals.order[i], &records[i]) << "completion " << i;
}

TEST_F(ARQueue, AFullQueueGrowsInsteadOfDroppingCompletions) {
  std::uint64_t before = 0;
  port::audio::dma_stats(&before, nullptr);
  Arrivals& arrivals = Arrivals::instance();
  std::vector<ARQTransferRecord> records(300);
  PostFromInterrupt post{&records, 0x20};
  ::testing::internal::CaptureStderr();
  OSRunWithInterruptsBlocked(PostAll, &post);
  OSTestSetCounter(base + 300 * 20'000 + 100);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(arrivals.count.load(), 300);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(arrivals.order[i], &records[i]) << "completion " << i;
  std::uint64_t after = 0;
  port::audio::dma_stats(&after, nullptr);
  EXPECT_EQ(after - before, 300u);
}

// A transfer posted by the running emulated thread waits until its poster passes a scheduling
// point or has used 200,000 host cycles, re-checked every 50 us.
TEST_F(ARQueue, ACompletionWaitsWhileItsPosterRunsOn) {
  const struct {
    const char* name;
    void (*moveOn)();
  } cases[] = {
      {"scheduling point", [] { OSTimeNow(); }},
      {"200,000 cycles", [] { ar_test::gCycles += 200'000; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base = ar_test::FreshBase();
    Arrivals& arrivals = Arrivals::instance();
    arrivals.clear();
    std::uint64_t holdsBefore = 0;
    port::audio::dma_stats(nullptr, &holdsBefore);
    ARQTransferRecord record{};
    alignas(32) static std::uint8_t source[32];
    ar_test::gCycles = 1000;
    ARQSubmitTransfer(&record, 0, 0, 0, reinterpret_cast<std::uintptr_t>(source), 0x10000, 32, Arrivals::record);
    ar_test::gCycles += 199'999;
    OSTestSetCounter(base + 20'100);
    OSTestSetCounter(base + 70'200);
    EXPECT_EQ(arrivals.count.load(), 0) << "held while the poster runs on";
    std::uint64_t holds = 0;
    port::audio::dma_stats(nullptr, &holds);
    EXPECT_EQ(holds - holdsBefore, 2u) << "held at the due time and at the 50 us re-check";
    c.moveOn();
    OSTestSetCounter(base + 120'300);
    EXPECT_EQ(arrivals.count.load(), 1) << "delivered at the next re-check";
  }
}

// A host worker runs no emulated thread: its transfer has no poster and is delivered at its due
// time, however long the current thread runs on without a scheduling point.
TEST_F(ARQueue, ATransferPostedByAHostWorkerIsNeverHeld) {
  std::uint64_t holdsBefore = 0;
  port::audio::dma_stats(nullptr, &holdsBefore);
  ARQTransferRecord record{};
  alignas(32) static std::uint8_t source[32];
  std::thread([&] {
    ARQSubmitTransfer(&record, 0, 0, 0, reinterpret_cast<std::uintptr_t>(source), 0x10000, 32, Arrivals::record);
  }).join();
  OSTestSetCounter(base + 20'030);
  EXPECT_EQ(Arrivals::instance().count.load(), 1);
  std::uint64_t holds = 0;
  port::audio::dma_stats(nullptr, &holds);
  EXPECT_EQ(holds, holdsBefore);
}

}  // namespace
