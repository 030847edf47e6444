// The bus-time model (KVR_PORT_ARQ_BUS_TIME set by the test's environment): 20 us + 12 ns a byte.
#include <gtest/gtest.h>

#include <vector>

#include "port/console/aram/ar.h"
#include "port/console/os/os_interrupt.h"
#include "tests/port/console/aram/ar_test_clock.h"

namespace {

using ar_test::Arrivals;

// Passed through the void* argument of PostWithLengths; records and lengths are the caller's
// arrays, each with at least count entries.
struct Post {
  ARQTransferRecord* records;
  const std::uint32_t* lengths;
  int count;
};
void PostWithLengths(void* argument) {
  auto* p = static_cast<Post*>(argument);
  // Larger than the longest transfer posted here, 65,536 bytes, so no copy reads past its end.
  alignas(32) static std::uint8_t source[0x20000];
  for (int i = 0; i < p->count; ++i) {
    ARQSubmitTransfer(&p->records[i], 0, 0, 0, reinterpret_cast<std::uintptr_t>(source), 0x10000, p->lengths[i],
                      Arrivals::record);
  }
}

using ARQueueBusTime = ar_test::QueueTest;

TEST_F(ARQueueBusTime, TransfersTakeTwentyMicrosecondsPlusTwelveNanosecondsAByte) {
  Arrivals& arrivals = Arrivals::instance();
  const std::uint32_t lengths[2] = {65'536, 0x20};
  ARQTransferRecord records[2] = {};
  Post post{records, lengths, 2};
  // Both are posted in one callback, so the second has to wait for the first instead of starting
  // on an idle bus.
  OSRunWithInterruptsBlocked(PostWithLengths, &post);
  const std::int64_t first = 806'432;              // 20,000 + 12 x 65,536
  // 12 x 32 bytes = 384 ns, so the second is due at 826,816 ns.
  const std::int64_t second = first + 20'000 + 384;  // queued behind the first
  const struct {
    std::int64_t atNs;
    // Each due time is bracketed, 1 ns before and 30 ns after. The last step delivers both while
    // the records are still on the stack.
    int delivered;
  } steps[] = {{first - 1, 0}, {first + 30, 1}, {second - 1, 1}, {second + 30, 2}};
  for (const auto& s : steps) {
    OSTestSetCounter(base + s.atNs);
    EXPECT_EQ(arrivals.count.load(), s.delivered) << "at " << s.atNs << " ns";
  }
}

}  // namespace
