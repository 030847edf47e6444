// The expanded heap replays the benchmark's allocation trace and must return, at every step, the
// address that a plain reading of its placement rules gives: a reference that walks an ordered
// map of free blocks the way the rules are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <new>
#include <random>
#include <vector>

#include <sys/mman.h>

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
    const auto [at, size] = used->second;
    mUsed.erase(used);
    giveBack(at, size);
  }

  // The size after the change, or -1 when growing is impossible.
  std::int64_t resize(std::uint64_t data, std::uint32_t newSize) {
    Used& used = mUsed.at(data);
    const std::uint64_t want = (std::uint64_t{newSize} + 15) & ~std::uint64_t{15};
    if (want == used.size) return static_cast<std::int64_t>(used.size);
    if (want > used.size) {
      auto next = mFree.find(data + used.size);
      if (next == mFree.end() || used.size + next->second + kHeader < want) return -1;
      used.size += next->second + kHeader;
      mFree.erase(next);
    }
    if (used.size > want + kHeader) {
      giveBack(data + want, used.size - want - kHeader);
      used.size = want;
    }
    return static_cast<std::int64_t>(used.size);
  }

  // Header address and size of every free block, in address order.
  const std::map<std::uint64_t, std::uint64_t>& freeBlocks() const { return mFree; }

private:
  // A block of `size` data bytes behind a header at `at` becomes free, joined with its neighbours.
  void giveBack(std::uint64_t at, std::uint64_t size) {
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

  struct Used {
    std::uint64_t header;
    std::uint64_t size;
  };
  bool mFirstFit;
  std::map<std::uint64_t, std::uint64_t> mFree;
  std::map<std::uint64_t, Used> mUsed;
};

// The heap's free list, block by block, and its largest free block, against the reference's.
::testing::AssertionResult sameFreeList(ZCOExpHeap* heap, const ReferenceHeap& reference) {
  auto want = reference.freeBlocks().begin();
  std::uint64_t largest = 0;
  for (ZCOExpBlock* b = heap->mFreeHead; b != nullptr; b = b->mNext, ++want) {
    if (want == reference.freeBlocks().end()) return ::testing::AssertionFailure() << "extra free block at " << std::hex << addressOf(b);
    if (addressOf(b) != want->first || static_cast<std::uint32_t>(b->mSize) != want->second) {
      return ::testing::AssertionFailure() << "free block " << std::hex << addressOf(b) << " + " << b->mSize << ", want "
                                           << want->first << " + " << want->second;
    }
    largest = std::max(largest, want->second);
  }
  if (want != reference.freeBlocks().end()) return ::testing::AssertionFailure() << "free block missing at " << std::hex << want->first;
  if (static_cast<std::uint64_t>(heap->getFreeSize()) != largest) {
    return ::testing::AssertionFailure() << "largest free block " << heap->getFreeSize() << ", want " << largest;
  }
  return ::testing::AssertionSuccess();
}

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

// Random head and tail allocations, releases and resizes against the reference, with the whole
// free list compared after every step: the heap's indexes must never let it drift from the list
// the rules keep, even where no allocation would show it yet.
TEST_F(ExpHeapTraceTest, RandomStepsKeepTheReferenceFreeList) {
  struct Case {
    const char* name;
    std::uint32_t seed;
    bool firstFit;
    int tailPercent;  // of the allocations
    int bigPercent;   // allocations of 2 KiB and more, so that the range bins fill
  } cases[] = {
      {"best fit, head only", 1, false, 0, 5},
      {"best fit, a quarter from the tail", 2, false, 25, 5},
      {"best fit, mostly from the tail", 3, false, 75, 10},
      {"first fit, a third from the tail", 4, true, 33, 5},
      {"best fit, large blocks from both ends", 5, false, 50, 40},
  };
  constexpr std::uint32_t kStart = 0x84000000u;
  constexpr std::uint32_t kSize = 1u << 20;
  constexpr int kSlots = 512;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (heap != nullptr) heap->~ZCOExpHeap();
    heap = ::new (record) ZCOExpHeap(consoleAddress(kStart), kSize, nullptr, false);
    heap->mAllocMode = c.firstFit ? 1 : 0;
    ReferenceHeap reference(kStart, kSize, c.firstFit);
    std::mt19937 rng(c.seed);
    std::vector<void*> slots(kSlots, nullptr);
    for (int step = 0; step < 20000; ++step) {
      void*& slot = slots[rng() % kSlots];
      const std::uint32_t kind = rng() % 100;
      if (slot == nullptr) {
        const std::uint32_t size = static_cast<int>(rng() % 100) < c.bigPercent ? 2048 + rng() % 30000
                                   : kind < 70                                  ? rng() % 130
                                                                                : 128 + rng() % 1920;
        const bool tail = static_cast<int>(rng() % 100) < c.tailPercent;
        slot = heap->alloc(size, tail ? -16 : 0);
        ASSERT_EQ(addressOf(slot), reference.alloc(size, tail))
            << "step " << step << ": alloc(" << size << (tail ? ", tail)" : ")");
      } else if (kind < 30) {
        const std::uint32_t size = rng() % 3000;
        const std::int64_t expected = reference.resize(addressOf(slot), size);
        ASSERT_EQ(heap->resize(slot, size), expected) << "step " << step << ": resize(" << size << ")";
      } else {
        heap->free(slot);
        reference.release(addressOf(slot));
        slot = nullptr;
      }
      ASSERT_TRUE(sameFreeList(heap, reference)) << "step " << step;
    }
    for (void* p : slots) heap->free(p);
    EXPECT_TRUE(heap->check());
    EXPECT_EQ(heap->getFreeSize(), static_cast<std::int32_t>(kSize - kHeader));
  }
}

// Many short histories over small heaps, each with its own mix of sizes, tail share and fit rule:
// tail searches meet bins and groups of every size emptied and refilled, with the tops that
// removals leave too high, and first-fit searches the bounds that do the same.
TEST_F(ExpHeapTraceTest, ShortRandomHistoriesPlaceWhereTheRulesSay) {
  constexpr std::uint32_t kStart = 0x84000000u;
  constexpr int kHistories = 800;
  constexpr int kSteps = 3000;
  constexpr int kSlots = 256;
  std::mt19937 rng(7);
  for (int history = 0; history < kHistories; ++history) {
    const std::uint32_t size = (64u << 10) << (rng() % 6);  // 64 KiB to 2 MiB
    const bool firstFit = rng() % 4 == 0;
    const std::uint32_t tailPercent = rng() % 101;
    // Requests below 64 B to 32 KiB, and a 64th of the heap: the heap is rarely full.
    const std::uint32_t largest = std::min(64u << (rng() % 10), size / 64);
    SCOPED_TRACE(::testing::Message() << "history " << history << ": heap 0x" << std::hex << size << std::dec
                                      << (firstFit ? ", first fit" : ", best fit") << ", " << tailPercent
                                      << "% from the tail, requests below " << largest);
    if (heap != nullptr) heap->~ZCOExpHeap();
    heap = ::new (record) ZCOExpHeap(consoleAddress(kStart), size, nullptr, false);
    heap->mAllocMode = firstFit ? 1 : 0;
    ReferenceHeap reference(kStart, size, firstFit);
    std::vector<void*> slots(kSlots, nullptr);
    for (int step = 0; step < kSteps; ++step) {
      void*& slot = slots[rng() % kSlots];
      const std::uint32_t kind = rng() % 100;
      if (slot == nullptr) {
        // Small requests most of the time, so that the exact bins fill while the large ones come and go.
        const std::uint32_t request = rng() % (kind < 60 ? std::min(largest, 256u) : largest);
        const bool tail = rng() % 100 < tailPercent;
        slot = heap->alloc(request, tail ? -16 : 0);
        ASSERT_EQ(addressOf(slot), reference.alloc(request, tail))
            << "step " << step << ": alloc(" << request << (tail ? ", tail)" : ")");
      } else if (kind < 15) {
        const std::uint32_t request = rng() % largest;
        const std::int64_t expected = reference.resize(addressOf(slot), request);
        ASSERT_EQ(heap->resize(slot, request), expected) << "step " << step << ": resize(" << request << ")";
      } else {
        heap->free(slot);
        reference.release(addressOf(slot));
        slot = nullptr;
      }
      if (step % 64 == 0) {
        ASSERT_TRUE(sameFreeList(heap, reference)) << "step " << step;
      }
    }
    ASSERT_TRUE(sameFreeList(heap, reference)) << "the end";
  }
}

// Free blocks of hundreds of MiB, with sizes on both sides of 120 MiB where the largest sizes start
// to share one bin: best fit, first fit and tail searches among them, and their joins, against the
// reference. The heap lies in process memory reserved, not committed: only headers are written.
TEST_F(ExpHeapTraceTest, HugeBlocksPlaceWhereTheRulesSay) {
  constexpr std::uint32_t kSize = 1u << 30;
  void* memory = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  // The heap goes before its memory, however the test ends.
  struct Unmap {
    ZCOExpHeap*& heap;
    void* memory;
    ~Unmap() {
      if (heap != nullptr) heap->~ZCOExpHeap();
      heap = nullptr;
      munmap(memory, kSize);
    }
  } unmap{heap, memory};
  const std::uint64_t start = addressOf(memory);
  constexpr int kHistories = 40;
  constexpr int kSteps = 300;
  constexpr int kSlots = 8;
  std::mt19937 rng(11);
  for (int history = 0; history < kHistories; ++history) {
    const bool firstFit = history % 3 == 0;
    const std::uint32_t tailPercent = rng() % 101;
    SCOPED_TRACE(::testing::Message() << "history " << history << (firstFit ? ", first fit" : ", best fit") << ", "
                                      << tailPercent << "% from the tail");
    if (heap != nullptr) heap->~ZCOExpHeap();
    heap = ::new (record) ZCOExpHeap(memory, kSize, nullptr, false);
    heap->mAllocMode = firstFit ? 1 : 0;
    ReferenceHeap reference(start, kSize, firstFit);
    std::vector<void*> slots(kSlots, nullptr);
    for (int step = 0; step < kSteps; ++step) {
      void*& slot = slots[rng() % kSlots];
      if (slot == nullptr) {
        // 100 to 260 MiB, or a small block between them.
        const std::uint32_t request = rng() % 4 != 0 ? (100u << 20) + rng() % (160u << 20) : rng() % 4096;
        const bool tail = rng() % 100 < tailPercent;
        slot = heap->alloc(request, tail ? -16 : 0);
        ASSERT_EQ(addressOf(slot), reference.alloc(request, tail))
            << "step " << step << ": alloc(" << request << (tail ? ", tail)" : ")");
      } else {
        heap->free(slot);
        reference.release(addressOf(slot));
        slot = nullptr;
      }
      ASSERT_TRUE(sameFreeList(heap, reference)) << "step " << step;
    }
  }
}

}  // namespace
