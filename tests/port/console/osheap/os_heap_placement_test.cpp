// The OS heap places every block of the benchmark's trace, and of a trace of large blocks, where
// the plain first-fit rule does: free cells by address, the lowest that is large enough, split when
// 64 bytes or more remain, merged with both free neighbours on release.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "port/console/osheap/os_heap.h"
#include "tests/port/console/osheap/os_heap_reference.h"
#include "tests/port/console/osheap/os_heap_trace.h"

namespace {

struct Span {
  char* start;
  std::size_t size;
};

// Blocks from 64 bytes to 256 KiB in 256 slots: free cells of the same size class that differ in
// size, and free neighbours many words or groups apart.
const std::vector<os_heap_trace::Step>& LargeSteps() {
  static const std::vector<os_heap_trace::Step> steps = [] {
    std::mt19937 rng(7);
    std::vector<os_heap_trace::Step> s(1 << 14);
    for (os_heap_trace::Step& step : s) {
      step.slot = rng() % 256;
      const std::uint32_t kind = rng() % 10;
      step.size = kind < 5 ? 8 + rng() % 248 : kind < 8 ? 1024 + rng() % (15 << 10) : (16 << 10) + rng() % (240 << 10);
    }
    return s;
  }();
  return steps;
}

// Replays the trace twice on a heap made of `spans` (the first makes it, the others grow it) and
// compares every placement with the reference; returns the number of failed allocations, or -1
// after the first difference.
int ReplayAgainstTheReference(char* table, const std::vector<Span>& spans,
                              const std::vector<os_heap_trace::Step>& steps) {
  OSSetupHeaps(table, spans.back().start + spans.back().size, 1);
  const int heap = OSMakeHeap(spans[0].start, spans[0].start + spans[0].size);
  EXPECT_EQ(heap, 0);
  OSHeapReference reference;
  std::int32_t total = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i > 0) OSGrowHeap(heap, spans[i].start, spans[i].start + spans[i].size);
    reference.insertFree(reinterpret_cast<std::uintptr_t>(spans[i].start), static_cast<std::int32_t>(spans[i].size));
    total += static_cast<std::int32_t>(spans[i].size);
  }
  const char* base = spans[0].start;

  std::vector<void*> slots(os_heap_trace::kSlots, nullptr);
  int failures = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      void*& slot = slots[steps[i].slot];
      if (slot != nullptr) {
        OSHeapRelease(heap, slot);
        EXPECT_TRUE(reference.release(reinterpret_cast<std::uintptr_t>(slot)));
        slot = nullptr;
        continue;
      }
      slot = OSHeapAllocate(heap, steps[i].size);
      const std::uintptr_t expected = reference.allocate(steps[i].size);
      if (reinterpret_cast<std::uintptr_t>(slot) != expected) {
        ADD_FAILURE() << "pass " << pass << ", step " << i << ": " << steps[i].size << " bytes at offset "
                      << static_cast<char*>(slot) - base << ", first fit gives "
                      << reinterpret_cast<char*>(expected) - base;
        return -1;
      }
      failures += slot == nullptr ? 1 : 0;
      if (i % 4096 == 0) {
        EXPECT_EQ(OSCheckHeap(heap), reference.freeBytes()) << "pass " << pass << ", step " << i;
      }
    }
  }
  for (void*& slot : slots) {
    if (slot == nullptr) continue;
    OSHeapRelease(heap, slot);
    EXPECT_TRUE(reference.release(reinterpret_cast<std::uintptr_t>(slot)));
  }
  EXPECT_EQ(OSCheckHeap(heap), reference.freeBytes());
  EXPECT_EQ(OSCheckHeap(heap), total - 32 * static_cast<std::int32_t>(spans.size())) << "one free cell per span";
  OSSetupHeaps(nullptr, nullptr, 0);
  return failures;
}

// Address space reserved in one piece, with read-write pages only where a test asks for them.
class Reservation {
 public:
  explicit Reservation(std::size_t size) : mSize(size) {
    void* at = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    mBase = at == MAP_FAILED ? nullptr : static_cast<char*>(at);
  }
  ~Reservation() {
    if (mBase != nullptr) munmap(mBase, mSize);
  }
  char* open(std::size_t offset, std::size_t size) {
    return mprotect(mBase + offset, size, PROT_READ | PROT_WRITE) == 0 ? mBase + offset : nullptr;
  }
  bool ok() const { return mBase != nullptr; }

 private:
  char* mBase;
  std::size_t mSize;
};

struct PlacementCase {
  const char* name;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // offset and size in the reservation
  bool fills;  // the trace runs out of room now and then
};

constexpr std::size_t kTable = 4096;

// Replays `steps` on each case's heap, one case at a time in one reservation.
void ExpectFirstFitPlacement(const std::vector<PlacementCase>& cases,
                             const std::vector<os_heap_trace::Step>& steps) {
  Reservation reservation((std::size_t{2} << 30) + (1u << 20));
  ASSERT_TRUE(reservation.ok());
  char* table = reservation.open(0, kTable);
  ASSERT_NE(table, nullptr);
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Span> spans;
    for (const auto& [offset, size] : c.spans) {
      char* start = reservation.open(offset, size);
      ASSERT_NE(start, nullptr);
      spans.push_back({start, size});
    }
    const int failures = ReplayAgainstTheReference(table, spans, steps);
    ASSERT_GE(failures, 0);
    EXPECT_EQ(failures > 0, c.fills) << failures << " allocations failed";
  }
}

TEST(OSHeapPlacement, EveryBlockOfTheBenchmarkTraceLandsWhereFirstFitPutsIt) {
  ExpectFirstFitPlacement(
      {
          {"the benchmark's heap", {{kTable, 16u << 20}}, false},
          {"a heap the trace fills", {{kTable, 64u << 10}}, true},
          {"grown by a span below and one far above", {{1u << 20, 48u << 10}, {kTable, 16u << 10}, {64u << 20, 32u << 10}}, true},
          {"spans two gigabytes apart", {{kTable, 48u << 10}, {std::size_t{2} << 30, 48u << 10}}, true},
      },
      os_heap_trace::Steps());
}

// Requests of 4 KiB and more are told apart by the cell sizes, not by size classes alone.
TEST(OSHeapPlacement, LargeBlocksLandWhereFirstFitPutsThem) {
  ExpectFirstFitPlacement(
      {
          {"a heap with room", {{kTable, 48u << 20}}, false},
          {"a heap the trace fills", {{kTable, 4u << 20}}, true},
          {"grown by a span far above", {{kTable, 2u << 20}, {64u << 20, 3u << 20}}, true},
      },
      LargeSteps());
}

}  // namespace
