// Model-based random test of the expanded heap: thousands of operations against a reference map
// of live allocations, with the placement each allocation path must choose predicted from the
// free list, and the block tiling, the data and check() verified after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <map>
#include <new>
#include <random>

#include "Zcore/ZCOExpHeap.h"
#include "heap_test_support.h"

namespace {

using heap_test::addressOf;
using heap_test::consoleAddress;
using heap_test::expectTiling;

// Plays seeded random allocations, releases, resizes and bulk frees against a heap, while a
// std::map from data address to Live holds what should still be allocated. predict() walks the
// heap's own free list, so it has to run before the alloc() it foretells; a successful result then
// enters the map with its fill pattern. Resizes, tail frees and group frees change the map as they
// change the heap, and the checks at the end of a step compare the two. The heaps are built in the
// fixture's record, one at a time.
struct Live {
  std::uint32_t size;  // bytes asked for
  std::uint8_t fill;   // pattern written over them
  bool tail;
  std::uint8_t group;
};

// Works in 64 bits so that a size close to 4 GiB rounds up instead of wrapping to 0. 16 stays 16
// and 17 becomes 32.
std::uint64_t round16(std::uint32_t n) { return (std::uint64_t{n} + 15) & ~std::uint64_t{15}; }

// The data address the heap must return for (size, alignment), or 0 when nothing fits. Head
// allocations take the best fit, or with `firstFit` the lowest block that fits.
std::uintptr_t predict(ZCOExpHeap* heap, std::uint32_t size, std::int32_t alignment, bool firstFit = false) {
  // Sizes 0 to 4 count as 4, which rounds to one 16-byte unit, so even a request for no bytes has
  // an address of its own.
  if (size < 5) size = 4;
  if (alignment >= 0) {
    const std::uint64_t a = alignment > 16 ? static_cast<std::uint64_t>(alignment) : 16;
    const std::uint64_t request = round16(size);
    ZCOExpBlock* best = nullptr;
    std::uint64_t bestData = 0;
    for (ZCOExpBlock* b = heap->mFreeHead; b != nullptr; b = b->mNext) {
      // The data address is rounded up to the alignment, and the bytes skipped are the gap. With
      // data at 0x30 and alignment 64 the address is 0x40 and the gap 16, so a 64-byte request
      // needs a block of 80.
      const std::uint64_t data = (addressOf(b->data()) + a - 1) & ~(a - 1);
      const std::uint64_t gap = data - addressOf(b->data());
      const std::uint64_t s = static_cast<std::uint32_t>(b->mSize);
      if (s < request + gap) continue;
      // Strictly smaller, so of two blocks of equal size the one nearer the list head wins.
      if (best == nullptr || s < static_cast<std::uint32_t>(best->mSize)) {
        best = b;
        bestData = data;
      }
      // A block of exactly the request size got this far only with a gap of 0, and no fitting
      // block can be smaller, so the search can end.
      if (s == request || firstFit) break;
    }
    return best != nullptr ? bestData : 0;
  }
  // Negated in 64 bits because the lowest 32-bit value has no positive counterpart in 32.
  const std::uint64_t a = -std::int64_t{alignment} > 16 ? static_cast<std::uint64_t>(-std::int64_t{alignment}) : 16;
  // Tail requests take the first block that fits on the way down from the list's tail, whatever
  // its size; firstFit has no bearing on them.
  for (ZCOExpBlock* b = heap->mFreeTail; b != nullptr; b = b->mPrev) {
    const std::uint64_t end = addressOf(b->dataEnd());
    const std::uint64_t s = static_cast<std::uint32_t>(b->mSize);
    if (a == 16) {
      const std::uint64_t request = round16(size);
      if (s < request) continue;
      // A rest below 32 bytes cannot hold a header, so the block goes whole and its data starts at
      // the block's own start. For a request of 64, a block of 80 goes whole, while one of 96 is
      // split and leaves a free block of size 0.
      return s < request + 32 ? addressOf(b->data()) : end - request;
    }
    if (end - addressOf(b->data()) < size) continue;
    // Above 16 the size is not rounded first, since moving the address down to the alignment does
    // that. With end 0x3D0, size 100 and alignment 64, 0x36C comes down to 0x340.
    const std::uint64_t data = (end - size) & ~(a - 1);
    // The move down can cross the block's start. In the example above the block must hold 0x3D0 -
    // 0x340 = 144 bytes, not just 100.
    if (s >= end - data) return data;
  }
  return 0;
}

// The heap object lives in the fixture's own storage, so it is ended by an explicit destructor
// call and never deleted. The TEST_F below uses this fixture without a parameter and therefore
// must not call GetParam().
class ExpHeapModelTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
  void TearDown() override {
    if (heap != nullptr) heap->~ZCOExpHeap();
    // The process-wide heap pointers are cleared because the record behind them goes away with the
    // fixture.
    ZCOHeap::makeRootHeap(nullptr);
    ZCOHeap::makeCurrentHeap(nullptr);
    ZCOHeap::makeSystemHeap(nullptr);
  }

  alignas(16) unsigned char record[sizeof(ZCOExpHeap)];
  ZCOExpHeap* heap = nullptr;
};

TEST_P(ExpHeapModelTest, RandomOperationsKeepTheHeapConsistent) {
  const std::uint32_t seed = GetParam();
  // 24 KiB is small enough for a burst of 64 requests to use it up.
  constexpr std::uint32_t kHeapSize = 0x6000;
  // Start 16 bytes past a 256-byte boundary so that every gap size occurs.
  heap = ::new (record) ZCOExpHeap(consoleAddress(0x81200010u), kHeapSize, nullptr, false);
  ZCOHeap::makeRootHeap(heap);

  std::mt19937 rng(seed);
  std::map<std::uintptr_t, Live> live;
  const std::int32_t alignments[] = {4, 8, 16, 32, 64, 128, 256};
  // Gives a value in [0, n) in n's own type; n must not be 0.
  auto pick = [&](auto n) { return static_cast<decltype(n)>(rng() % n); };
  // Needs a non-empty map. The branches that call it are reached only after live.empty() was ruled
  // out.
  auto randomLive = [&]() {
    auto it = live.begin();
    std::advance(it, pick(live.size()));
    return it;
  };
  std::uint8_t group = 0;
  // Live must carry the same group that the heap stamps on a block, so both start from a known
  // one.
  heap->setGroupId(group);
  int allocs = 0, failures = 0, resizes = 0;
  // The heap's failure lines are expected; they reach the log only with a failure.
  struct QuietStdout {
    QuietStdout() { ::testing::internal::CaptureStdout(); }
    ~QuietStdout() {
      // A failed ASSERT returns from the test, so the capture is closed in a destructor, which
      // runs on that path too.
      const std::string text = ::testing::internal::GetCapturedStdout();
      if (::testing::Test::HasFailure()) std::fputs(text.c_str(), stdout);
    }
  } quiet;

  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " step " << step);
    const int op = pick(100);
    if (op < 45 || live.empty() || op >= 98) {
      // Now and then a burst that runs the heap out of memory.
      const int burst = op >= 98 ? 64 : 1;
      for (int n = 0; n < burst; ++n) {
        // A burst asks for 200 to 2199 bytes at a time. Otherwise one request in eight is for 0 to
        // 2 bytes, and the rest are for up to 300, or at times up to 3000.
        const std::uint32_t size =
            op >= 98 ? 200 + pick(2000u) : (pick(8) == 0 ? pick(3u) : 1 + pick(pick(4) == 0 ? 3000u : 300u));
        std::int32_t alignment = alignments[pick(7)];
        if (pick(3) == 0) alignment = -alignment;
        if (pick(10) == 0) alignment = 0;
        const std::uintptr_t expected = predict(heap, size, alignment);
        void* p = heap->alloc(size, alignment);
        // Refusals are predicted as well: 0 stands for the null pointer.
        ASSERT_EQ(addressOf(p), expected) << "alloc(" << size << ", " << alignment << ")";
        if (p == nullptr) {
          ++failures;
          break;
        }
        ++allocs;
        const std::uint32_t magnitude = static_cast<std::uint32_t>(alignment < 0 ? -alignment : alignment);
        EXPECT_EQ(addressOf(p) % (magnitude > 16 ? magnitude : 16), 0u);
        // getSize() reports the block, which is larger than the request after rounding or when the
        // block was taken whole.
        EXPECT_GE(heap->getSize(p), static_cast<std::int32_t>(size));
        const auto fill = static_cast<std::uint8_t>(rng());
        std::memset(p, fill, size);
        live[addressOf(p)] = {size, fill, alignment < 0, group};
      }
    } else if (op < 75) {
      auto it = randomLive();
      heap->free(reinterpret_cast<void*>(it->first));
      live.erase(it);
    } else if (op < 90) {
      auto it = randomLive();
      void* p = reinterpret_cast<void*>(it->first);
      const std::int32_t before = heap->getSize(p);
      const std::uint32_t want = 1 + pick(800u);
      const std::int32_t result = heap->resize(p, want);
      if (result == -1) {
        EXPECT_EQ(heap->getSize(p), before) << "a refused resize changes nothing";
      } else {
        ++resizes;
        EXPECT_EQ(heap->getSize(p), result);
        EXPECT_GE(static_cast<std::uint64_t>(result), round16(want));
        // The block may keep up to 32 spare bytes, too few for a header with data behind it. For
        // want = 100 the result lies between 112 and 144.
        EXPECT_LE(static_cast<std::uint64_t>(result), round16(want) + 32);
        // Only bytes that were filled and still belong to the block can be checked. From 100
        // bytes, growing to 300 leaves 100 to check, and shrinking to 40 leaves 40.
        it->second.size = std::min(it->second.size, want);
      }
    } else if (op < 94) {
      // Releases what was allocated with a negative alignment, so the map loses those same
      // entries.
      heap->freeTail();
      std::erase_if(live, [](const auto& kv) { return kv.second.tail; });
    } else if (op < 97) {
      const std::uint8_t g = static_cast<std::uint8_t>(pick(3));
      std::size_t expected = 0;
      for (const auto& kv : live) expected += kv.second.group == g;
      EXPECT_EQ(heap->freeGroup(g), static_cast<std::int32_t>(expected));
      std::erase_if(live, [g](const auto& kv) { return kv.second.group == g; });
    } else {
      group = static_cast<std::uint8_t>(pick(3));
      const std::uint8_t previous = heap->groupId();
      EXPECT_EQ(heap->setGroupId(group), previous);
    }

    // After every step: tiling, check(), list contents, and the data of every live allocation.
    const auto spans = expectTiling(heap);
    // expectTiling() can record failures without ending the test. Stopping here keeps later steps
    // from running on a damaged heap.
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(heap->check());
    std::size_t usedBlocks = 0;
    for (const auto& s : spans) usedBlocks += s.used;
    // Catches a used block that the map does not know, which the loop over the map would miss.
    ASSERT_EQ(usedBlocks, live.size());
    for (const auto& [at, l] : live) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(at);
      ASSERT_NE(heap->getSize(reinterpret_cast<void*>(at)), -1);
      ASSERT_EQ(ZCOExpBlock::of(reinterpret_cast<void*>(at))->isTail(), l.tail);
      const auto* wrong = std::find_if(bytes, bytes + l.size, [fill = l.fill](unsigned char c) { return c != fill; });
      ASSERT_EQ(wrong, bytes + l.size) << "allocation at 0x" << std::hex << at << " overwritten at byte "
                                       << std::dec << (wrong - bytes);
    }
  }
  // These limits guard the test itself: a changed mix of operations that hardly allocates, resizes
  // or runs out would otherwise pass unnoticed.
  EXPECT_GT(allocs, 500);
  EXPECT_GT(failures, 0) << "the trace should also exhaust the heap";
  EXPECT_GT(resizes, 50);

  for (const auto& kv : live) heap->free(reinterpret_cast<void*>(kv.first));
  // Equal ends mean at most one free block, and the total then shows that it covers all but one
  // header: 0x6000 - 32 = 24544.
  EXPECT_EQ(heap->mFreeHead, heap->mFreeTail);
  EXPECT_EQ(heap->totalFreeSize(), static_cast<std::int32_t>(kHeapSize - 32));
}

// Each seed becomes a test with its own fixture. The standard fixes the output of mt19937, so a
// seed that fails can be run again alone.
INSTANTIATE_TEST_SUITE_P(Seeds, ExpHeapModelTest, ::testing::Values(1u, 2u, 3u, 0xC0FFEEu));

// Short histories over heaps from a bare header to 4 MiB, at starts that put every gap size in
// play, with alignments up to 32 KiB from both ends, groups, tail releases, resizes, and heaps run
// exactly full (the last block taken whole, then every request refused until something is freed).
// Each placement is predicted from the free list alone, whatever the index keeps; the free-size
// query must name the largest free block.
TEST_F(ExpHeapModelTest, ShortHistoriesOverHeapsOfEverySizeWithLargeAlignments) {
  std::mt19937 rng(11);
  auto pick = [&](auto n) { return static_cast<decltype(n)>(rng() % n); };
  struct QuietStdout {
    QuietStdout() { ::testing::internal::CaptureStdout(); }
    ~QuietStdout() {
      const std::string text = ::testing::internal::GetCapturedStdout();
      if (::testing::Test::HasFailure()) std::fputs(text.c_str(), stdout);
    }
  } quiet;
  int full = 0, bigAligned = 0, refusedWhenFull = 0;
  for (int history = 0; history < 300; ++history) {
    const std::uint32_t kSizes[] = {32, 48, 64, 96, 160, 1024, 0x6000, 64u << 10, 1u << 20, 4u << 20};
    const std::uint32_t heapSize = kSizes[pick(std::size(kSizes))];
    const std::uint32_t start = 0x84000000u + 16 * pick(64u);
    // Set per history, so some histories ask for small parts of the heap and others for nearly all
    // of it. For a 32-byte heap and a divisor of 16 the limit would be 2, and the floor lifts it
    // to 16.
    const std::uint32_t largest = std::max<std::uint32_t>(16, heapSize / (1u + pick(16u)));
    SCOPED_TRACE(::testing::Message() << "history " << history << ": heap 0x" << std::hex << heapSize << " at 0x" << start);
    // All histories share one record, so the former heap is ended before the next is built over
    // it.
    if (heap != nullptr) heap->~ZCOExpHeap();
    heap = ::new (record) ZCOExpHeap(consoleAddress(start), heapSize, nullptr, false);
    ZCOHeap::makeRootHeap(heap);
    heap->mAllocMode = pick(4) == 0 ? 1 : 0;
    std::uint8_t group = 0;
    heap->setGroupId(group);
    std::map<std::uintptr_t, Live> live;
    for (int step = 0; step < 400; ++step) {
      SCOPED_TRACE(::testing::Message() << "step " << step);
      const int op = pick(100);
      if (op < 50 || live.empty()) {
        std::uint32_t size = pick(largest);
        std::int32_t alignment = std::int32_t{1} << pick(16u);  // 1 to 32 KiB
        if (pick(2) == 0) alignment = -alignment;
        // Now and then exactly the largest free block: the heap may end up exactly full.
        const bool exact = pick(8) == 0 && heap->getFreeSize() > 0;
        if (exact) {
          size = static_cast<std::uint32_t>(heap->getFreeSize());
          // At alignment 16 there is no gap, so a request for the largest free size must succeed
          // and use up its block.
          alignment = pick(2) == 0 ? 16 : -16;
        }
        const std::uintptr_t expected = predict(heap, size, alignment, heap->mAllocMode != 0);
        void* p = heap->alloc(size, alignment);
        ASSERT_EQ(addressOf(p), expected) << "alloc(" << size << ", " << alignment << ")";
        if (p == nullptr) {
          // An empty list tells a heap with nothing left from one whose free blocks are only too
          // small for this request.
          if (heap->mFreeHead == nullptr) ++refusedWhenFull;
          continue;
        }
        const std::uint32_t magnitude = static_cast<std::uint32_t>(alignment < 0 ? -alignment : alignment);
        ASSERT_EQ(addressOf(p) % std::max(magnitude, 16u), 0u);
        if (magnitude >= 4096) ++bigAligned;
        if (heap->mFreeHead == nullptr) ++full;
        const auto fill = static_cast<std::uint8_t>(rng());
        std::memset(p, fill, size);
        live[addressOf(p)] = {size, fill, alignment < 0, group};
      } else if (op < 75) {
        auto it = live.begin();
        std::advance(it, pick(live.size()));
        heap->free(reinterpret_cast<void*>(it->first));
        live.erase(it);
      } else if (op < 87) {
        auto it = live.begin();
        std::advance(it, pick(live.size()));
        const std::uint32_t want = pick(largest);
        if (heap->resize(reinterpret_cast<void*>(it->first), want) != -1) it->second.size = std::min(it->second.size, want);
      } else if (op < 92) {
        heap->freeTail();
        std::erase_if(live, [](const auto& kv) { return kv.second.tail; });
      } else if (op < 96) {
        const std::uint8_t g = static_cast<std::uint8_t>(pick(3));
        std::size_t expected = 0;
        for (const auto& kv : live) expected += kv.second.group == g;
        ASSERT_EQ(heap->freeGroup(g), static_cast<std::int32_t>(expected));
        std::erase_if(live, [g](const auto& kv) { return kv.second.group == g; });
      } else {
        group = static_cast<std::uint8_t>(pick(3));
        heap->setGroupId(group);
      }
      const auto spans = expectTiling(heap);
      ASSERT_FALSE(::testing::Test::HasFailure());
      // Stays 0 for an empty list, and getFreeSize() must then report 0 too.
      std::int32_t largestFree = 0;
      for (ZCOExpBlock* b = heap->mFreeHead; b != nullptr; b = b->mNext) largestFree = std::max(largestFree, b->mSize);
      ASSERT_EQ(heap->getFreeSize(), largestFree);
      // The scan runs at steps 31, 63 and so on, 12 times in 400 steps.
      if (step % 32 != 31) continue;  // the data, now and then: the heaps run to megabytes
      for (const auto& [at, l] : live) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(at);
        ASSERT_EQ(std::find_if(bytes, bytes + l.size, [&](unsigned char c) { return c != l.fill; }), bytes + l.size)
            << "allocation at 0x" << std::hex << at << " overwritten";
      }
    }
    ASSERT_TRUE(heap->check());
    for (const auto& kv : live) heap->free(reinterpret_cast<void*>(kv.first));
    // Also holds for the 32-byte heap, where the sum is 0.
    ASSERT_EQ(heap->totalFreeSize(), static_cast<std::int32_t>(heapSize - 32));
  }
  EXPECT_GT(full, 20) << "the histories should fill heaps exactly";
  EXPECT_GT(refusedWhenFull, 20);
  EXPECT_GT(bigAligned, 100);
}


}  // namespace
