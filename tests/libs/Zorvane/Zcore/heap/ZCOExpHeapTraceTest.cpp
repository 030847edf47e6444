// The expanded heap replays the benchmark's allocation trace and must return, at every step, the
// address that a plain reading of its placement rules gives: a reference that walks an ordered
// map of free blocks the way the rules are written.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <new>
#include <vector>

#include "Zcore/ZCOExpHeap.h"
#include "heap_test_support.h"
#include "tools/fixtures/heap/heap_trace.h"

namespace {

using heap_fixture::allocationTrace;
using heap_fixture::kTraceSlots;
using heap_fixture::TraceOp;
using heap_test::addressOf;
using heap_test::consoleAddress;

constexpr std::uint32_t kHeader = 32;

// Head allocations up to 16-byte alignment (best or first fit), tail allocations from the top,
// releases with joining. Blocks are keyed by header address.
class ReferenceHeap {
public:
  ReferenceHeap(std::uint64_t start, std::uint64_t size, bool firstFit) : mFirstFit(firstFit) {
    mFree[start] = size - kHeader;
  }

  void setFirstFit(bool firstFit) { mFirstFit = firstFit; }

  // The data address, or 0 when nothing fits.
  std::uint64_t alloc(std::uint32_t size, bool fromTail) {
    const std::uint64_t request = (std::uint64_t{size < 5 ? 4 : size} + 15) & ~std::uint64_t{15};
    if (fromTail) {
      for (auto it = mFree.rbegin(); it != mFree.rend(); ++it) {
        const auto [header, free] = *it;
        if (free < request) continue;
        if (free < request + kHeader) {
          mFree.erase(header);
          mUsed[header + kHeader] = {header, free};
          return header + kHeader;
        }
        const std::uint64_t used = header + free - request;  // its data ends where the free block's did
        mFree[header] = free - request - kHeader;
        mUsed[used + kHeader] = {used, request};
        return used + kHeader;
      }
      return 0;
    }
    auto best = mFree.end();
    for (auto it = mFree.begin(); it != mFree.end(); ++it) {
      if (it->second < request) continue;
      if (best == mFree.end() || it->second < best->second) best = it;
      if (it->second == request || mFirstFit) break;
    }
    if (best == mFree.end()) return 0;
    const auto [header, free] = *best;
    mFree.erase(best);
    if (free < request + kHeader) {
      mUsed[header + kHeader] = {header, free};
    } else {
      mFree[header + kHeader + request] = free - request - kHeader;
      mUsed[header + kHeader] = {header, request};
    }
    return header + kHeader;
  }

  void release(std::uint64_t data) {
    auto used = mUsed.find(data);
    if (used == mUsed.end()) return;
    auto [at, size] = used->second;
    mUsed.erase(used);
    auto next = mFree.lower_bound(at);
    if (next != mFree.end() && at + kHeader + size == next->first) {
      size += kHeader + next->second;
      next = mFree.erase(next);
    }
    if (next != mFree.begin()) {
      auto prev = std::prev(next);
      if (prev->first + kHeader + prev->second == at) {
        prev->second += kHeader + size;
        return;
      }
    }
    mFree[at] = size;
  }

private:
  struct Used {
    std::uint64_t header;
    std::uint64_t size;
  };
  bool mFirstFit;
  std::map<std::uint64_t, std::uint64_t> mFree;
  std::map<std::uint64_t, Used> mUsed;
};

class ExpHeapTraceTest : public ::testing::Test {
protected:
  void TearDown() override {
    if (heap != nullptr) heap->~ZCOExpHeap();
    heap_test::forgetProcessHeaps();
  }

  alignas(16) unsigned char record[sizeof(ZCOExpHeap)];
  ZCOExpHeap* heap = nullptr;
};

TEST_F(ExpHeapTraceTest, EveryStepPlacesWhereTheRulesSay) {
  // Address-ordered searches (first fit, from the tail) may start late, after the heap has been
  // shaped by a long best-fit history.
  struct Case {
    const char* name;
    bool firstFit;
    int tailEvery;     // slots divisible by this allocate from the tail; 0: none
    std::size_t from;  // the step from which first fit and tail allocations apply
  } cases[] = {
      {"best fit, the benchmark's trace", false, 0, 0},
      {"first fit", true, 0, 0},
      {"best fit with every fourth slot from the tail", false, 4, 0},
      {"first fit with every third slot from the tail", true, 3, 0},
      {"best fit, then every fourth slot from the tail", false, 4, 100000},
      {"best fit, then first fit", true, 0, 100000},
  };
  constexpr std::uint32_t kStart = 0x84000000u;
  constexpr std::uint32_t kSize = 32u << 20;
  const std::vector<TraceOp>& ops = allocationTrace();
  ASSERT_EQ(ops.size(), 202044u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (heap != nullptr) heap->~ZCOExpHeap();
    heap = ::new (record) ZCOExpHeap(consoleAddress(kStart), kSize, nullptr, false);
    ReferenceHeap reference(kStart, kSize, false);
    std::vector<void*> slots(kTraceSlots, nullptr);
    for (std::size_t step = 0; step < ops.size(); ++step) {
      const TraceOp& op = ops[step];
      if (step == c.from) {
        heap->mAllocMode = c.firstFit ? 1 : 0;
        reference.setFirstFit(c.firstFit);
      }
      if (op.size == 0) {
        heap->free(slots[op.slot]);
        reference.release(addressOf(slots[op.slot]));
        continue;
      }
      const bool tail = step >= c.from && c.tailEvery != 0 && op.slot % c.tailEvery == 0;
      slots[op.slot] = heap->alloc(op.size, tail ? -16 : 0);
      const std::uint64_t expected = reference.alloc(op.size, tail);
      ASSERT_EQ(addressOf(slots[op.slot]), expected)
          << "step " << step << ": alloc(" << op.size << (tail ? ", tail)" : ")");
    }
    EXPECT_TRUE(heap->check());
    EXPECT_TRUE(heap->isEmpty());
    EXPECT_EQ(heap->getFreeSize(), static_cast<std::int32_t>(kSize - kHeader));
  }
}

}  // namespace
