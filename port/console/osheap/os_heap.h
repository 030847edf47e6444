// The console OS heaps: first-fit heaps of 32-byte cells in the arena, under a table that the
// engine places at the bottom of the arena when it takes the arena for its root heap.
#pragma once

#include <cstddef>
#include <cstdint>

// Header of every free or allocated block; the caller's memory begins right after it. Cells lie
// on 32-byte boundaries and their sizes (header included) are multiples of 32, at least 64.
struct OSHeapCell {
  OSHeapCell* prev;
  OSHeapCell* next;
  std::int32_t size;
  // Set while the cell is allocated (the owning heap's tag), 0 while free: lets a release refuse
  // a pointer that is not a live block of that heap instead of corrupting both lists.
  std::uint32_t owner;
  std::uint8_t reserved[8];
};
static_assert(sizeof(OSHeapCell) == 32);

// One entry of the heap table.
struct OSHeapRecord {
  std::int32_t size;        // bytes of the heap's cells; -1 while the entry is inactive
  OSHeapCell* free;         // ascending address order
  OSHeapCell* allocated;    // most recent first
};
static_assert(sizeof(OSHeapRecord) == 24);

inline constexpr std::int32_t kOSHeapCellAlign = 32;
inline constexpr std::int32_t kOSHeapMinCell = 64;

// Places `heapCount` inactive entries at `table` and fixes the heap-memory bounds (end of the
// table rounded up to 32 .. arenaEnd rounded down to 32). Returns the new arena start.
void* OSSetupHeaps(void* table, void* arenaEnd, int heapCount);
// A heap over start↑32 .. end↓32 in the first inactive entry; -1 when none is left, there is no
// table, or the span cannot hold one cell.
int OSMakeHeap(void* start, void* end);
// Deactivates the entry; its cells are abandoned.
void OSDropHeap(int heap);
// Adds start↑32 .. end↓32 to the heap's free cells, merged with adjacent ones.
void OSGrowHeap(int heap, void* start, void* end);
// First fit; null on failure (no message: the engine's heap reports it).
void* OSHeapAllocate(int heap, std::ptrdiff_t size);
void OSHeapRelease(int heap, void* pointer);
// Verifies both lists; the free bytes, or -1 after reporting the first violated test.
std::int32_t OSCheckHeap(int heap);
void OSDumpHeap(int heap);
// Calls visitor(pointer, cell size) for every allocated cell of every active heap; returns the
// heap count.
using OSHeapVisitor = void (*)(void* pointer, std::int32_t size);
int OSVisitHeapBlocks(OSHeapVisitor visitor);
