// The OS heap places every block of the benchmark's trace where the plain first-fit rule does:
// free cells by address, the lowest that is large enough, split when 64 bytes or more remain,
// merged with both free neighbours on release.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "port/console/osheap/os_heap.h"
#include "tests/port/console/osheap/os_heap_trace.h"

namespace {

// The rule in its most straightforward form, on addresses only.
class ReferenceHeap {
 public:
  ReferenceHeap(std::uintptr_t start, std::int32_t size) { mFree[start] = size; }

  std::uintptr_t allocate(std::ptrdiff_t n) {
    const auto need = static_cast<std::int32_t>((n + 63) & ~std::ptrdiff_t{31});
    for (auto it = mFree.begin(); it != mFree.end(); ++it) {
      if (it->second < need) continue;
      const auto [at, size] = *it;
      mFree.erase(it);
      std::int32_t taken = size;
      if (size - need >= 64) {
        mFree[at + need] = size - need;
        taken = need;
      }
      mAllocated[at] = taken;
      return at + 32;
    }
    return 0;
  }

  void release(std::uintptr_t pointer) {
    const std::uintptr_t at = pointer - 32;
    auto cell = mAllocated.find(at);
    ASSERT_NE(cell, mAllocated.end());
    std::int32_t size = cell->second;
    mAllocated.erase(cell);
    auto next = mFree.lower_bound(at);
    if (next != mFree.end() && at + size == next->first) {
      size += next->second;
      next = mFree.erase(next);
    }
    if (next != mFree.begin()) {
      auto prev = std::prev(next);
      if (prev->first + prev->second == at) {
        prev->second += size;
        return;
      }
    }
    mFree[at] = size;
  }

  std::int32_t freeBytes() const {
    std::int32_t bytes = 0;
    for (const auto& [at, size] : mFree) bytes += size - 32;
    return bytes;
  }

 private:
  std::map<std::uintptr_t, std::int32_t> mFree;
  std::map<std::uintptr_t, std::int32_t> mAllocated;
};

// Replays the trace twice on a heap over `kArena` bytes; returns the number of failed allocations.
int ReplayAgainstTheReference(std::size_t kArena) {
  char* arena = static_cast<char*>(std::aligned_alloc(32, kArena));
  char* start = static_cast<char*>(OSSetupHeaps(arena, arena + kArena, 1));
  const int heap = OSMakeHeap(start, arena + kArena);
  EXPECT_EQ(heap, 0);
  ReferenceHeap reference(reinterpret_cast<std::uintptr_t>(start), static_cast<std::int32_t>(arena + kArena - start));

  const std::vector<os_heap_trace::Step>& steps = os_heap_trace::Steps();
  std::vector<void*> slots(os_heap_trace::kSlots, nullptr);
  int failures = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      void*& slot = slots[steps[i].slot];
      if (slot != nullptr) {
        OSHeapRelease(heap, slot);
        reference.release(reinterpret_cast<std::uintptr_t>(slot));
        slot = nullptr;
      } else {
        slot = OSHeapAllocate(heap, steps[i].size);
        const std::uintptr_t expected = reference.allocate(steps[i].size);
        if (reinterpret_cast<std::uintptr_t>(slot) != expected) {
          ADD_FAILURE() << "pass " << pass << ", step " << i << ": " << steps[i].size << " bytes at offset "
                        << static_cast<char*>(slot) - start << ", first fit gives "
                        << reinterpret_cast<char*>(expected) - start;
          return -1;
        }
        failures += slot == nullptr ? 1 : 0;
      }
      if (i % 4096 == 0) EXPECT_EQ(OSCheckHeap(heap), reference.freeBytes()) << "pass " << pass << ", step " << i;
    }
  }
  for (void*& slot : slots) {
    if (slot == nullptr) continue;
    OSHeapRelease(heap, slot);
    reference.release(reinterpret_cast<std::uintptr_t>(slot));
  }
  EXPECT_EQ(OSCheckHeap(heap), reference.freeBytes());
  EXPECT_EQ(OSCheckHeap(heap), static_cast<std::int32_t>(arena + kArena - start) - 32) << "one free cell again";
  OSSetupHeaps(nullptr, nullptr, 0);
  std::free(arena);
  return failures;
}

TEST(OSHeapPlacement, EveryBlockOfTheBenchmarkTraceLandsWhereFirstFitPutsIt) {
  EXPECT_EQ(ReplayAgainstTheReference(16u << 20), 0) << "the benchmark's heap";
  EXPECT_GT(ReplayAgainstTheReference(64u << 10), 0) << "a heap the trace fills";
}

}  // namespace
