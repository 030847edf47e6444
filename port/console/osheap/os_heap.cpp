// The console OS heaps. No lock: the engine's OS-backed heap serialises its calls with its own
// mutex, and nothing else calls these after start-up.
//
// The free list in the cells is what the heap is; beside it each heap keeps a map of where its free
// cells start, in process memory, so that first fit and a release's search for its free neighbours
// do not walk the list. Every change to a free list goes through the functions here that keep
// both in step.
#include "port/console/osheap/os_heap.h"

#include <climits>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "port/console/os/os.h"

namespace {

// Where the free cells of one heap start: bit g of `bits` is set while a free cell starts at
// base + 32 g. Each 64-bit word also keeps the largest free cell that starts in it, and each group
// of 64 words the largest of those, so first fit passes over words and groups that cannot serve a
// request, and a release finds the free cell below it in a few words. Spans too far apart for a
// map of kMaxMapBytes leave it off; the free list is then walked instead.
struct FreeMap {
  bool on = false;
  std::uintptr_t base = 0;
  std::size_t words = 0;
  std::size_t groups = 0;
  std::uint64_t* bits = nullptr;
  std::int32_t* wordMax = nullptr;
  std::int32_t* groupMax = nullptr;
};

constexpr std::uintptr_t kMaxMapBytes = std::uintptr_t{1} << 30;
constexpr int kGranuleShift = 5;  // 32-byte cells

// Process-wide: the table and the range in which OSCheckHeap accepts cells, and one map per table
// entry (from the process heap: the global operator new may serve an engine heap).
OSHeapRecord* HeapArray = nullptr;
int NumHeaps = 0;
char* ArenaStart = nullptr;
char* ArenaEnd = nullptr;
FreeMap* Maps = nullptr;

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

void MapOff(FreeMap& map) {
  std::free(map.bits);
  std::free(map.wordMax);
  std::free(map.groupMax);
  map = FreeMap{};
}

void FreeMaps() {
  for (int i = 0; i < NumHeaps && Maps != nullptr; ++i) MapOff(Maps[i]);
  std::free(Maps);
  Maps = nullptr;
}

// Empty map over first .. end; off when the range is too large or there is no memory for it.
void MapCover(FreeMap& map, std::uintptr_t first, std::uintptr_t end) {
  MapOff(map);
  if (end - first > kMaxMapBytes) return;
  const std::size_t granules = (end - first) >> kGranuleShift;
  map.words = (granules + 63) / 64;
  map.groups = (map.words + 63) / 64;
  map.bits = static_cast<std::uint64_t*>(std::calloc(map.words, sizeof(std::uint64_t)));
  map.wordMax = static_cast<std::int32_t*>(std::calloc(map.words, sizeof(std::int32_t)));
  map.groupMax = static_cast<std::int32_t*>(std::calloc(map.groups, sizeof(std::int32_t)));
  if (map.bits == nullptr || map.wordMax == nullptr || map.groupMax == nullptr) {
    MapOff(map);
    return;
  }
  map.base = first;
  map.on = true;
}

bool MapCovers(const FreeMap& map, std::uintptr_t first, std::uintptr_t end) {
  return map.on && first >= map.base && end <= map.base + (map.words << (6 + kGranuleShift));
}

std::size_t Granule(const FreeMap& map, const OSHeapCell* cell) {
  return (reinterpret_cast<std::uintptr_t>(cell) - map.base) >> kGranuleShift;
}

OSHeapCell* CellOf(const FreeMap& map, std::size_t word, int bit) {
  return reinterpret_cast<OSHeapCell*>(map.base + (((word << 6) + bit) << kGranuleShift));
}

// A free cell starts here; its size can only raise the maxima.
void MapAdd(FreeMap& map, const OSHeapCell* cell) {
  const std::size_t g = Granule(map, cell);
  const std::size_t w = g >> 6;
  map.bits[w] |= std::uint64_t{1} << (g & 63);
  if (cell->size > map.wordMax[w]) map.wordMax[w] = cell->size;
  if (cell->size > map.groupMax[w >> 6]) map.groupMax[w >> 6] = cell->size;
}

void MapRecount(FreeMap& map, std::size_t w);

// The free cell of `size` bytes at `cell` is gone; the maxima change only if it was the largest of
// its word.
void MapRemove(FreeMap& map, const OSHeapCell* cell, std::int32_t size) {
  const std::size_t g = Granule(map, cell);
  const std::size_t w = g >> 6;
  map.bits[w] &= ~(std::uint64_t{1} << (g & 63));
  if (size == map.wordMax[w]) MapRecount(map, w);
}

// The maxima of word w from the sizes in its free cells' headers.
void MapRecount(FreeMap& map, std::size_t w) {
  std::int32_t largest = 0;
  for (std::uint64_t b = map.bits[w]; b != 0; b &= b - 1) {
    const std::int32_t size = CellOf(map, w, __builtin_ctzll(b))->size;
    if (size > largest) largest = size;
  }
  const std::int32_t before = map.wordMax[w];
  map.wordMax[w] = largest;
  std::int32_t& group = map.groupMax[w >> 6];
  if (largest >= group) {
    group = largest;
  } else if (before == group) {
    const std::size_t first = (w >> 6) << 6;
    const std::size_t end = first + 64 < map.words ? first + 64 : map.words;
    group = 0;
    for (std::size_t i = first; i < end; ++i) {
      if (map.wordMax[i] > group) group = map.wordMax[i];
    }
  }
}

// The first of `count` values that is at least `need`, or -1.
inline long FirstAtLeast(const std::int32_t* values, std::size_t count, std::int32_t need) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi32(need - 1);
  for (; i + 8 <= count; i += 8) {
    const __m128i a = _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)), below);
    const __m128i b = _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i + 4)), below);
    const int mask = _mm_movemask_ps(_mm_castsi128_ps(a)) | (_mm_movemask_ps(_mm_castsi128_ps(b)) << 4);
    if (mask != 0) return static_cast<long>(i) + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; i < count; ++i) {
    if (values[i] >= need) return static_cast<long>(i);
  }
  return -1;
}

OSHeapCell* WalkToFit(const OSHeapRecord* hd, std::int32_t need) {
  OSHeapCell* cell = hd->free;
  while (cell != nullptr && cell->size < need) cell = cell->next;
  return cell;
}

// The free cell at the lowest address whose size is at least `need`, or null.
OSHeapCell* FirstFit(const FreeMap& map, const OSHeapRecord* hd, std::int32_t need) {
  if (!map.on) return WalkToFit(hd, need);
  const long group = FirstAtLeast(map.groupMax, map.groups, need);
  if (group < 0) return nullptr;
  const std::size_t first = static_cast<std::size_t>(group) << 6;
  const std::size_t count = first + 64 < map.words ? 64 : map.words - first;
  const long word = FirstAtLeast(map.wordMax + first, count, need);
  if (word >= 0) {
    const std::size_t w = first + static_cast<std::size_t>(word);
    for (std::uint64_t b = map.bits[w]; b != 0; b &= b - 1) {
      OSHeapCell* cell = CellOf(map, w, __builtin_ctzll(b));
      if (cell->size >= need) return cell;
    }
  }
  // Only a header overwritten behind the heap's back gets here: the list still knows.
  return WalkToFit(hd, need);
}

int HighestBit(std::uint64_t bits) { return 63 - __builtin_clzll(bits); }

// The free cell at the highest address below `cell`, or null.
OSHeapCell* FreeBelow(const FreeMap& map, const OSHeapRecord* hd, const OSHeapCell* cell) {
  if (!map.on) {
    OSHeapCell* below = nullptr;
    for (OSHeapCell* c = hd->free; c != nullptr && c < cell; c = c->next) below = c;
    return below;
  }
  const std::size_t g = Granule(map, cell);
  std::size_t w = g >> 6;
  const std::uint64_t here = map.bits[w] & ((std::uint64_t{1} << (g & 63)) - 1);
  if (here != 0) return CellOf(map, w, HighestBit(here));
  const std::size_t groupFirst = (w >> 6) << 6;
  while (w > groupFirst) {
    --w;
    if (map.bits[w] != 0) return CellOf(map, w, HighestBit(map.bits[w]));
  }
  for (std::size_t group = w >> 6; group-- > 0;) {
    if (map.groupMax[group] == 0) continue;
    for (w = (group << 6) + 64; w-- > group << 6;) {
      if (map.bits[w] != 0) return CellOf(map, w, HighestBit(map.bits[w]));
    }
  }
  return nullptr;
}

// Rebuilds the map over first .. end from the free list.
void MapRebuild(FreeMap& map, const OSHeapRecord* hd, std::uintptr_t first, std::uintptr_t end) {
  MapCover(map, first, end);
  if (!map.on) return;
  for (OSHeapCell* cell = hd->free; cell != nullptr; cell = cell->next) MapAdd(map, cell);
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
void InsertFree(FreeMap& map, OSHeapRecord* hd, OSHeapCell* cell) {
  OSHeapCell* prev = FreeBelow(map, hd, cell);
  OSHeapCell* next = prev != nullptr ? prev->next : hd->free;
  OSHeapCell* joined = nullptr;
  cell->owner = 0;
  if (next != nullptr && End(cell) == Bytes(next)) {
    joined = next;
    cell->size += next->size;
    next = next->next;
  }
  if (map.on && joined != nullptr) MapRemove(map, joined, joined->size);
  if (prev != nullptr && End(prev) == Bytes(cell)) {
    prev->size += cell->size;
    prev->next = next;
    if (next != nullptr) next->prev = prev;
    if (map.on) MapAdd(map, prev);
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
  if (map.on) MapAdd(map, cell);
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
  FreeMaps();
  // The records hold pointers; an odd table address would make every access misaligned.
  std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(table) + alignof(OSHeapRecord) - 1) &
                      ~std::uintptr_t(alignof(OSHeapRecord) - 1);
  HeapArray = table != nullptr ? reinterpret_cast<OSHeapRecord*>(at) : nullptr;
  NumHeaps = table != nullptr ? heapCount : 0;
  if (NumHeaps > 0) {
    Maps = static_cast<FreeMap*>(std::calloc(static_cast<std::size_t>(NumHeaps), sizeof(FreeMap)));
    if (Maps == nullptr) OSPanic(__FILE__, __LINE__, "no memory for the free-cell maps of %d heaps", NumHeaps);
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
  MapCover(Maps[heap], first, first + static_cast<std::uintptr_t>(size));
  if (Maps[heap].on) MapAdd(Maps[heap], hd.free);
  return heap;
}

void OSDropHeap(int heap) {
  if (OSHeapRecord* hd = ValidHeap(heap)) {
    hd->size = -1;
    MapOff(Maps[heap]);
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
  FreeMap& map = Maps[heap];
  const std::uintptr_t last = first + static_cast<std::uintptr_t>(size);
  if (map.on && !MapCovers(map, first, last)) {
    const std::uintptr_t mapEnd = map.base + (map.words << (6 + kGranuleShift));
    MapRebuild(map, hd, first < map.base ? first : map.base, last > mapEnd ? last : mapEnd);
  }
  InsertFree(map, hd, MakeFreeCell(first, size));
}

void* OSHeapAllocate(int heap, std::ptrdiff_t size) {
  OSHeapRecord* hd = ActiveHeap(heap);
  if (hd == nullptr || size <= 0 || size > INT32_MAX - 63) return nullptr;
  std::int32_t need = static_cast<std::int32_t>((size + 63) & ~std::ptrdiff_t(31));
  FreeMap& map = Maps[heap];
  OSHeapCell* cell = FirstFit(map, hd, need);
  if (cell == nullptr) return nullptr;

  if (cell->size - need >= kOSHeapMinCell) {
    // The rest takes the cell's place in the free list.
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
    if (map.on) {
      MapRemove(map, cell, cell->size);
      MapAdd(map, rest);
    }
    cell->size = need;
  } else {
    if (cell->next != nullptr) cell->next->prev = cell->prev;
    if (cell->prev != nullptr) {
      cell->prev->next = cell->next;
    } else {
      hd->free = cell->next;
    }
    if (map.on) MapRemove(map, cell, cell->size);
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
  InsertFree(Maps[heap], hd, cell);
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
