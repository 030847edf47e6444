// The console OS heaps. No lock: the engine's OS-backed heap serialises its calls with its own
// mutex, and nothing else calls these after start-up.
//
// The free list in the cells is what the heap is; beside it each heap keeps an index of its free
// cells (addresses ascending, sizes in a parallel array) in process memory. First fit scans the
// packed sizes instead of following cell links, and a release finds its free neighbours by a
// binary search instead of a walk. Every change to a free list goes through the functions here
// that keep both in step.
#include "port/console/osheap/os_heap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "port/console/os/os.h"

namespace {

// The free cells of one heap in address order: the free list's cells, nothing else. The entries
// fill the end of their buffers, so an insertion or removal moves the entries below it: first fit
// works at the low end, where there are few.
struct FreeIndex {
  std::uintptr_t* at = nullptr;  // the lowest entry
  std::int32_t* size = nullptr;
  int count = 0;
  int capacity = 0;
  std::uintptr_t* atBuffer = nullptr;
  std::int32_t* sizeBuffer = nullptr;
};

// Process-wide: the table and the range in which OSCheckHeap accepts cells, and one index per
// table entry (from the process heap: the global operator new may serve an engine heap).
OSHeapRecord* HeapArray = nullptr;
int NumHeaps = 0;
char* ArenaStart = nullptr;
char* ArenaEnd = nullptr;
FreeIndex* Indexes = nullptr;

constexpr std::uint32_t kAllocatedTag = 0xA1100000u;

std::uintptr_t RoundUp(std::uintptr_t value) {
  return (value + kOSHeapCellAlign - 1) & ~std::uintptr_t(kOSHeapCellAlign - 1);
}
std::uintptr_t RoundDown(std::uintptr_t value) {
  return value & ~std::uintptr_t(kOSHeapCellAlign - 1);
}

char* Bytes(OSHeapCell* cell) { return reinterpret_cast<char*>(cell); }
char* End(OSHeapCell* cell) { return Bytes(cell) + cell->size; }
std::uint32_t OwnerTag(int heap) { return kAllocatedTag ^ static_cast<std::uint32_t>(heap); }
OSHeapCell* CellAt(std::uintptr_t at) { return reinterpret_cast<OSHeapCell*>(at); }

void FreeIndexes() {
  for (int i = 0; i < NumHeaps && Indexes != nullptr; ++i) {
    std::free(Indexes[i].atBuffer);
    std::free(Indexes[i].sizeBuffer);
  }
  std::free(Indexes);
  Indexes = nullptr;
}

void ClearIndex(FreeIndex& index) {
  index.count = 0;
  index.at = index.atBuffer + index.capacity;
  index.size = index.sizeBuffer + index.capacity;
}

// Room for one more entry. The index only grows; running out of process memory here is fatal,
// since the cells have no other record of their order that a later call could use.
void Reserve(FreeIndex& index, int heap) {
  if (index.count < index.capacity) return;
  const int capacity = index.capacity == 0 ? 64 : index.capacity * 2;
  auto* at = static_cast<std::uintptr_t*>(std::malloc(sizeof(std::uintptr_t) * capacity));
  auto* size = static_cast<std::int32_t*>(std::malloc(sizeof(std::int32_t) * capacity));
  if (at == nullptr || size == nullptr) {
    OSPanic(__FILE__, __LINE__, "no memory for the free-cell index of heap %d (%d cells)", heap, capacity);
  }
  const int count = index.count;
  if (count > 0) {
    std::memcpy(at + capacity - count, index.at, sizeof(std::uintptr_t) * count);
    std::memcpy(size + capacity - count, index.size, sizeof(std::int32_t) * count);
  }
  std::free(index.atBuffer);
  std::free(index.sizeBuffer);
  index.atBuffer = at;
  index.sizeBuffer = size;
  index.capacity = capacity;
  index.at = at + capacity - count;
  index.size = size + capacity - count;
}

// Inserts `cell` as entry i (the entries from i on keep their places).
void IndexInsert(FreeIndex& index, int heap, int i, OSHeapCell* cell) {
  Reserve(index, heap);
  std::memmove(index.at - 1, index.at, sizeof(std::uintptr_t) * i);
  std::memmove(index.size - 1, index.size, sizeof(std::int32_t) * i);
  --index.at;
  --index.size;
  ++index.count;
  index.at[i] = reinterpret_cast<std::uintptr_t>(cell);
  index.size[i] = cell->size;
}

void IndexErase(FreeIndex& index, int i) {
  std::memmove(index.at + 1, index.at, sizeof(std::uintptr_t) * i);
  std::memmove(index.size + 1, index.size, sizeof(std::int32_t) * i);
  ++index.at;
  ++index.size;
  --index.count;
}

// The first entry whose size is at least `need`, or -1.
int FirstFit(const FreeIndex& index, std::int32_t need) {
  const std::int32_t* sizes = index.size;
  const int count = index.count;
  int i = 0;
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi32(need - 1);
  for (; i + 8 <= count; i += 8) {
    const __m128i a = _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sizes + i)), below);
    const __m128i b = _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sizes + i + 4)), below);
    const int mask = _mm_movemask_ps(_mm_castsi128_ps(a)) | (_mm_movemask_ps(_mm_castsi128_ps(b)) << 4);
    if (mask != 0) return i + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; i < count; ++i) {
    if (sizes[i] >= need) return i;
  }
  return -1;
}

// The first entry above `cell`. Without branches on the comparisons: the neighbours of a release
// are as good as random, and a mispredicted step costs more than the whole search.
int Above(const FreeIndex& index, const OSHeapCell* cell) {
  const auto key = reinterpret_cast<std::uintptr_t>(cell);
  if (index.count == 0) return 0;
  const std::uintptr_t* base = index.at;
  int n = index.count;
  while (n > 1) {
    const int half = n / 2;
    base = base[half] <= key ? base + half : base;
    n -= half;
  }
  return static_cast<int>(base - index.at) + (*base <= key ? 1 : 0);
}

OSHeapRecord* ValidHeap(int heap) {
  if (HeapArray == nullptr || heap < 0 || heap >= NumHeaps) return nullptr;
  return &HeapArray[heap];
}

OSHeapRecord* ActiveHeap(int heap) {
  OSHeapRecord* hd = ValidHeap(heap);
  return hd != nullptr && hd->size >= 0 ? hd : nullptr;
}

// The span start↑32 .. end↓32 as a cell position and size; false (with a report) when the span
// cannot hold one cell or its size exceeds `room`, the most the heap's 32-bit size can still take.
bool Span(const char* caller, void* start, void* end, std::int32_t room, std::uintptr_t& first,
          std::int32_t& size) {
  first = RoundUp(reinterpret_cast<std::uintptr_t>(start));
  std::uintptr_t last = RoundDown(reinterpret_cast<std::uintptr_t>(end));
  if (last < first || last - first < static_cast<std::uintptr_t>(kOSHeapMinCell) ||
      last - first > static_cast<std::uintptr_t>(room)) {
    OSPrintReport("%s: the span %p .. %p gives %ld bytes of cells, expected %d to %d\n", caller,
                  start, end, last < first ? 0L : static_cast<long>(last - first), kOSHeapMinCell,
                  room);
    return false;
  }
  size = static_cast<std::int32_t>(last - first);
  return true;
}

OSHeapCell* MakeFreeCell(std::uintptr_t at, std::int32_t size) {
  auto* cell = reinterpret_cast<OSHeapCell*>(at);
  cell->prev = nullptr;
  cell->next = nullptr;
  cell->size = size;
  cell->owner = 0;
  return cell;
}

// Puts `cell` into the heap's free cells at its address and merges it with the free cells it
// touches: before the first free cell at a higher address, then the following cell joins it, then
// it joins the preceding one.
void InsertFree(int heap, OSHeapRecord* hd, OSHeapCell* cell) {
  FreeIndex& index = Indexes[heap];
  const int i = Above(index, cell);
  OSHeapCell* prev = i > 0 ? CellAt(index.at[i - 1]) : nullptr;
  OSHeapCell* next = i < index.count ? CellAt(index.at[i]) : nullptr;
  cell->owner = 0;
  const bool joinNext = next != nullptr && End(cell) == Bytes(next);
  const bool joinPrev = prev != nullptr && End(prev) == Bytes(cell);
  if (joinNext) {
    cell->size += next->size;
    next = next->next;
  }
  if (joinPrev) {
    prev->size += cell->size;
    prev->next = next;
    if (next != nullptr) next->prev = prev;
    index.size[i - 1] = prev->size;
    if (joinNext) IndexErase(index, i);
    return;
  }
  cell->prev = prev;
  cell->next = next;
  if (next != nullptr) next->prev = cell;
  if (prev != nullptr) {
    prev->next = cell;
  } else {
    hd->free = cell;
  }
  if (joinNext) {
    index.at[i] = reinterpret_cast<std::uintptr_t>(cell);
    index.size[i] = cell->size;
  } else {
    IndexInsert(index, heap, i, cell);
  }
}

bool Overlaps(OSHeapCell* list, std::uintptr_t first, std::int32_t size) {
  const char* begin = reinterpret_cast<const char*>(first);
  const char* end = begin + size;
  for (OSHeapCell* cell = list; cell != nullptr; cell = cell->next) {
    if (Bytes(cell) < end && begin < End(cell)) return true;
  }
  return false;
}

bool InHeapMemory(const OSHeapCell* cell) {
  const char* at = reinterpret_cast<const char*>(cell);
  return ArenaStart <= at && at < ArenaEnd;
}

bool Aligned(const OSHeapCell* cell) {
  return (reinterpret_cast<std::uintptr_t>(cell) & (kOSHeapCellAlign - 1)) == 0;
}

std::int32_t CheckFailed(const char* test, int line) {
  OSPrintReport("OSCheckHeap: Failed %s in %d", test, line);
  return -1;
}

constexpr const char* kInRange = "inRange(cell, ArenaStart, ArenaEnd)";
constexpr const char* kAligned = "((uintptr_t)cell & 31) == 0";

// Range and alignment of a cell pointer before it is followed, so that a corrupt list is
// reported rather than read through; `line` is the line of the range test.
bool CheckPlace(const OSHeapCell* cell, int line) {
  if (!InHeapMemory(cell)) return CheckFailed(kInRange, line), false;
  if (!Aligned(cell)) return CheckFailed(kAligned, line + 1), false;
  return true;
}

// A list's head: in place and without a previous cell.
bool CheckHead(const OSHeapCell* head, int line, const char* test, int headLine) {
  if (head == nullptr) return true;
  if (!CheckPlace(head, line)) return false;
  if (head->prev != nullptr) return CheckFailed(test, headLine), false;
  return true;
}

// The per-cell tests that both lists share; `line` is the line of the range test, the others
// follow it.
bool CheckCell(OSHeapCell* cell, int line) {
  if (!CheckPlace(cell, line)) return false;
  if (cell->next != nullptr) {
    if (!CheckPlace(cell->next, line)) return false;
    if (cell->next->prev != cell) {
      return CheckFailed("cell->next == nullptr || cell->next->prev == cell", line + 2), false;
    }
  }
  if (cell->size < kOSHeapMinCell) return CheckFailed("64 <= cell->size", line + 3), false;
  if ((cell->size & 31) != 0) return CheckFailed("(cell->size & 31) == 0", line + 4), false;
  return true;
}

bool AddToTotal(std::int64_t& total, const OSHeapCell* cell, const OSHeapRecord* hd, int line) {
  total += cell->size;
  if (0 < total && total <= hd->size) return true;
  CheckFailed("0 < total && total <= hd->size", line);
  return false;
}

void DumpCells(OSHeapCell* list) {
  for (OSHeapCell* cell = list; cell != nullptr; cell = cell->next) {
    OSPrintReport("%lx\t%d\t%lx\t%lx\t%lx\n", reinterpret_cast<unsigned long>(cell), cell->size,
                  reinterpret_cast<unsigned long>(End(cell)),
                  reinterpret_cast<unsigned long>(cell->prev),
                  reinterpret_cast<unsigned long>(cell->next));
  }
}

}  // namespace

void* OSSetupHeaps(void* table, void* arenaEnd, int heapCount) {
  if (heapCount < 0) heapCount = 0;
  FreeIndexes();
  // The records hold pointers; an odd table address would make every access misaligned.
  std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(table) + alignof(OSHeapRecord) - 1) &
                      ~std::uintptr_t(alignof(OSHeapRecord) - 1);
  HeapArray = table != nullptr ? reinterpret_cast<OSHeapRecord*>(at) : nullptr;
  NumHeaps = table != nullptr ? heapCount : 0;
  if (NumHeaps > 0) {
    Indexes = static_cast<FreeIndex*>(std::calloc(static_cast<std::size_t>(NumHeaps), sizeof(FreeIndex)));
    if (Indexes == nullptr) OSPanic(__FILE__, __LINE__, "no memory for the free-cell indexes of %d heaps", NumHeaps);
  }
  for (int i = 0; i < NumHeaps; ++i) {
    HeapArray[i].size = -1;
    HeapArray[i].free = nullptr;
    HeapArray[i].allocated = nullptr;
  }
  std::uintptr_t start = RoundUp(at + sizeof(OSHeapRecord) * static_cast<std::size_t>(NumHeaps));
  ArenaStart = reinterpret_cast<char*>(start);
  ArenaEnd = reinterpret_cast<char*>(RoundDown(reinterpret_cast<std::uintptr_t>(arenaEnd)));
  return ArenaStart;
}

int OSMakeHeap(void* start, void* end) {
  if (HeapArray == nullptr) return -1;
  int heap = 0;
  while (heap < NumHeaps && HeapArray[heap].size >= 0) ++heap;
  if (heap == NumHeaps) return -1;
  std::uintptr_t first;
  std::int32_t size;
  if (!Span("OSMakeHeap", start, end, INT32_MAX & ~31, first, size)) return -1;
  OSHeapRecord& hd = HeapArray[heap];
  hd.size = size;
  hd.free = MakeFreeCell(first, size);
  hd.allocated = nullptr;
  ClearIndex(Indexes[heap]);
  IndexInsert(Indexes[heap], heap, 0, hd.free);
  return heap;
}

void OSDropHeap(int heap) {
  if (OSHeapRecord* hd = ValidHeap(heap)) {
    hd->size = -1;
    ClearIndex(Indexes[heap]);
  }
}

void OSGrowHeap(int heap, void* start, void* end) {
  OSHeapRecord* hd = ActiveHeap(heap);
  if (hd == nullptr) {
    OSPrintReport("OSGrowHeap: heap %d is not an active heap (0 to %d)\n", heap, NumHeaps - 1);
    return;
  }
  std::uintptr_t first;
  std::int32_t size;
  if (!Span("OSGrowHeap", start, end, (INT32_MAX & ~31) - hd->size, first, size)) return;
  // Memory the heap already owns would end up in two cells at once.
  if (Overlaps(hd->free, first, size) || Overlaps(hd->allocated, first, size)) {
    OSPrintReport("OSGrowHeap: the span %p .. %p overlaps the cells of heap %d\n", start, end,
                  heap);
    return;
  }
  hd->size += size;
  InsertFree(heap, hd, MakeFreeCell(first, size));
}

void* OSHeapAllocate(int heap, std::ptrdiff_t size) {
  OSHeapRecord* hd = ActiveHeap(heap);
  if (hd == nullptr || size <= 0 || size > INT32_MAX - 63) return nullptr;
  std::int32_t need = static_cast<std::int32_t>((size + 63) & ~std::ptrdiff_t(31));
  FreeIndex& index = Indexes[heap];
  const int i = FirstFit(index, need);
  if (i < 0) return nullptr;
  OSHeapCell* cell = CellAt(index.at[i]);

  if (cell->size - need >= kOSHeapMinCell) {
    // The rest takes the cell's place in the list and in the index: nothing lies between them.
    auto* rest = reinterpret_cast<OSHeapCell*>(Bytes(cell) + need);
    rest->size = cell->size - need;
    rest->owner = 0;
    rest->prev = cell->prev;
    rest->next = cell->next;
    if (rest->next != nullptr) rest->next->prev = rest;
    if (rest->prev != nullptr) {
      rest->prev->next = rest;
    } else {
      hd->free = rest;
    }
    cell->size = need;
    index.at[i] = reinterpret_cast<std::uintptr_t>(rest);
    index.size[i] = rest->size;
  } else {
    if (cell->next != nullptr) cell->next->prev = cell->prev;
    if (cell->prev != nullptr) {
      cell->prev->next = cell->next;
    } else {
      hd->free = cell->next;
    }
    IndexErase(index, i);
  }

  cell->prev = nullptr;
  cell->next = hd->allocated;
  if (cell->next != nullptr) cell->next->prev = cell;
  hd->allocated = cell;
  cell->owner = OwnerTag(heap);
  return cell + 1;
}

void OSHeapRelease(int heap, void* pointer) {
  OSHeapRecord* hd = ValidHeap(heap);
  if (hd == nullptr || pointer == nullptr) return;
  OSHeapCell* cell = static_cast<OSHeapCell*>(pointer) - 1;
  // A pointer that is no live block of this heap (released twice, from another heap, or never
  // allocated) would splice foreign memory into both lists.
  bool live = hd->size >= 0 && Aligned(cell) && cell->owner == OwnerTag(heap) &&
              (cell->prev != nullptr ? cell->prev->next == cell : hd->allocated == cell);
  if (!live) {
    OSPrintReport("OSHeapRelease: %p is not an allocated block of heap %d; ignored\n", pointer,
                  heap);
    return;
  }
  if (cell->next != nullptr) cell->next->prev = cell->prev;
  if (cell->prev != nullptr) {
    cell->prev->next = cell->next;
  } else {
    hd->allocated = cell->next;
  }
  InsertFree(heap, hd, cell);
}

std::int32_t OSCheckHeap(int heap) {
  if (HeapArray == nullptr) return CheckFailed("HeapArray", 893);
  if (!(0 <= heap && heap < NumHeaps)) {
    return CheckFailed("0 <= heap && heap < NumHeaps", 894);
  }
  OSHeapRecord* hd = &HeapArray[heap];
  if (!(0 <= hd->size)) return CheckFailed("0 <= hd->size", 897);

  std::int64_t total = 0;
  if (!CheckHead(hd->allocated, 902, "hd->allocated == nullptr || hd->allocated->prev == nullptr",
                 899)) {
    return -1;
  }
  for (OSHeapCell* cell = hd->allocated; cell != nullptr; cell = cell->next) {
    if (!CheckCell(cell, 902) || !AddToTotal(total, cell, hd, 909)) return -1;
  }

  std::int64_t freeBytes = 0;
  if (!CheckHead(hd->free, 920, "hd->free == nullptr || hd->free->prev == nullptr", 917)) {
    return -1;
  }
  for (OSHeapCell* cell = hd->free; cell != nullptr; cell = cell->next) {
    if (!CheckCell(cell, 920)) return -1;
    if (!(cell->next == nullptr || End(cell) < Bytes(cell->next))) {
      return CheckFailed(
          "cell->next == nullptr || (char*)cell + cell->size < (char*)cell->next", 925);
    }
    if (!AddToTotal(total, cell, hd, 929)) return -1;
    freeBytes += cell->size - 32;
  }

  if (!(total == hd->size)) return CheckFailed("total == hd->size", 936);
  return static_cast<std::int32_t>(freeBytes);
}

void OSDumpHeap(int heap) {
  OSHeapRecord* hd = ValidHeap(heap);
  if (hd == nullptr) {
    OSPrintReport("OSDumpHeap: heap %d is not in the heap table (0 to %d)\n", heap, NumHeaps - 1);
    return;
  }
  OSPrintReport("\nOSDumpHeap(%d):\n", heap);
  if (hd->size < 0) {
    OSPrintReport("--------Inactive\n");
    return;
  }
  OSPrintReport("addr\tsize\t\tend\tprev\tnext\n--------Allocated\n");
  DumpCells(hd->allocated);
  OSPrintReport("--------Free\n");
  DumpCells(hd->free);
}

int OSVisitHeapBlocks(OSHeapVisitor visitor) {
  if (HeapArray == nullptr) return 0;
  for (int heap = 0; heap < NumHeaps; ++heap) {
    if (HeapArray[heap].size < 0 || visitor == nullptr) continue;
    for (OSHeapCell* cell = HeapArray[heap].allocated; cell != nullptr; cell = cell->next) {
      visitor(cell + 1, cell->size);
    }
  }
  return NumHeaps;
}
