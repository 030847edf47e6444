// The console OS heaps. No lock: the engine's OS-backed heap serialises its calls with its own
// mutex, and nothing else calls these after start-up.
//
// The free list in the cells is what the heap is; beside it each heap keeps a map of where its free
// cells start, in process memory, so that first fit and a release's search for its free neighbours
// do not walk the list. Every change to a free list goes through the functions here that keep
// both in step.
#include "port/console/osheap/os_heap.h"

#include <array>
#include <bit>
#include <climits>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "port/console/os/os.h"

namespace {

// The calls that every allocation and release makes, compiled into those two functions.
#define KVR_HOT [[gnu::always_inline]] inline

// Where the free cells of one heap start and how large they are, in process memory beside the
// cells, so that first fit and a release's search for its free neighbours neither walk the list
// nor read cell headers, and take few data-dependent branches.
//
// The heap is cut into granules of 32 bytes, words of 64 granules (2 KiB) and groups of 64 words
// (128 KiB). Bit g of `bits` is set while a free cell starts at base + 32 g. A free cell's size is
// kept as a one-byte class at its granule (SizeClass), and each word keeps the largest class of
// its cells, so a word holds a free cell exactly while its class is not 0. Each group keeps a class
// that none of its words exceeds and `usedGroups` a bit that is set while it may hold a free cell:
// both are only raised as cells come, and the searches lower those they find too high. First fit
// thus compares the 64 word classes of the first group at once (16 at a time in the others) and
// then the 64 classes of the chosen word's granules. Each group also keeps `filledWords`, a bit
// for each of its words that is set exactly while the word holds a free cell, so that a release
// finds the free cell below it in its group with plain loads, or through the groups.
//
// The word and group classes have kPad zeros before and after them, so that the scans read 16
// classes at a time without bound checks of their own. Spans too far apart for a map of
// kMaxMapBytes leave it off; the free list is then walked instead.
struct FreeMap {
  bool on = false;
  std::uintptr_t base = 0;
  std::size_t groups = 0;
  std::uint64_t* bits = nullptr;        // one per word
  std::uint64_t* usedGroups = nullptr;  // one per 64 groups
  std::uint64_t* filledWords = nullptr;  // one per group: bit i set while its word i holds a free cell
  std::uint8_t* cellClass = nullptr;    // one per granule; 0 where no free cell starts
  std::uint8_t* wordClass = nullptr;    // one per word
  std::uint8_t* groupClass = nullptr;   // one per group
  void* block = nullptr;                // holds all of the above
};

constexpr std::uintptr_t kMaxMapBytes = std::uintptr_t{1} << 30;
constexpr int kGranuleShift = 5;  // 32-byte cells
constexpr int kGroupShift = 6 + 6 + kGranuleShift;
constexpr std::size_t kPad = 16;
// Classes below this are exact granule counts.
constexpr unsigned kExactClasses = 128;

// Process-wide: the table and the range in which OSCheckHeap accepts cells, and one map per table
// entry (from the process heap: the global operator new may serve an engine heap).
OSHeapRecord* HeapArray = nullptr;
int NumHeaps = 0;  // 0 while there is no table
char* ArenaStart = nullptr;
char* ArenaEnd = nullptr;
FreeMap* Maps = nullptr;
// The owner tag of each entry's current heap: a heap made in a dropped heap's entry gets a new one,
// so that the dropped heap's blocks, headers and links intact, never pass for its own.
std::uint32_t* Tags = nullptr;
std::uint32_t TagsMade = 0;  // never reset, so that tags stay unique across tables too

constexpr std::uint32_t kAllocatedTag = 0xA1100000u;

std::uintptr_t RoundUp(std::uintptr_t value) {
  return (value + kOSHeapCellAlign - 1) & ~std::uintptr_t(kOSHeapCellAlign - 1);
}
std::uintptr_t RoundDown(std::uintptr_t value) {
  return value & ~std::uintptr_t(kOSHeapCellAlign - 1);
}

char* Bytes(OSHeapCell* cell) { return reinterpret_cast<char*>(cell); }
char* End(OSHeapCell* cell) { return Bytes(cell) + cell->size; }
std::uint32_t OwnerTag(int heap) { return Tags[heap]; }

// Distinct for 2^32 heaps (an odd factor permutes the 32-bit values) and never 0, a free cell's.
std::uint32_t NewOwnerTag() {
  std::uint32_t tag;
  do {
    tag = kAllocatedTag ^ (++TagsMade * 0x9E3779B1u);
  } while (tag == 0);
  return tag;
}

// The class of a cell of `size` bytes (a positive multiple of 32): its granule count below
// kExactClasses granules, above that four classes per power of two, the largest 2 GiB cell in
// class 207. A larger cell never has a smaller class, so a cell whose class exceeds the class of
// a request serves it, and only a cell of the same class at or above kExactClasses may not.
KVR_HOT unsigned SizeClass(std::int32_t size) {
  const unsigned granules = static_cast<unsigned>(size) >> kGranuleShift;
  // The exponent and the two leading fraction bits of the granule count as a double (exact for
  // every count) are the power of two and the quarter within it, in a few instructions.
  const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(granules));
  const unsigned coarse = static_cast<unsigned>(bits >> 50) - ((1023u + 7u) << 2) + kExactClasses;
  // Left to the compiler to select or branch: both measured the same on the benchmark's trace.
  return granules < kExactClasses ? granules : coarse;
}
static_assert(kExactClasses + ((26u - 7u) << 2) + 3u <= 255u, "the largest class fits a byte");

// SizeClass for a request, which is seldom large.
KVR_HOT unsigned RequestClass(std::int32_t need) {
  const unsigned granules = static_cast<unsigned>(need) >> kGranuleShift;
  if (__builtin_expect(granules < kExactClasses, 1)) return granules;
  return SizeClass(need);
}

void MapOff(FreeMap& map) {
  std::free(map.block);
  map = FreeMap{};
}

void FreeMaps() {
  for (int i = 0; i < NumHeaps && Maps != nullptr; ++i) MapOff(Maps[i]);
  std::free(Maps);
  Maps = nullptr;
  std::free(Tags);
  Tags = nullptr;
}

// Empty map over first .. end; off when the range is too large or there is no memory for it.
void MapCover(FreeMap& map, std::uintptr_t first, std::uintptr_t end) {
  MapOff(map);
  if (end - first > kMaxMapBytes) return;
  const std::size_t groups = ((end - first) >> kGroupShift) + 1;
  const std::size_t words = groups << 6;
  const std::size_t tops = (groups + 63) / 64;
  // Every class array starts on a 16-byte boundary, so that the 64-class scans read aligned
  // chunks, which SSE instructions take as memory operands. The block comes from calloc (large
  // ones are zeroed lazily) with 8 bytes to spare, and starts at its first 16-byte boundary
  // whatever alignment above 8 the allocator gives.
  const std::size_t count64 = (words + tops + groups + 1) & ~std::size_t{1};
  const std::size_t count8 = kPad + words + kPad + ((groups + 15) & ~std::size_t{15}) + kPad + (words << 6);
  void* memory = std::calloc(count64 * 8 + count8 + 8, 1);
  if (memory == nullptr) return;
  auto* block = reinterpret_cast<std::uint64_t*>((reinterpret_cast<std::uintptr_t>(memory) + 15) & ~std::uintptr_t{15});
  map.block = memory;
  map.bits = block;
  map.usedGroups = map.bits + words;
  map.filledWords = map.usedGroups + tops;
  map.wordClass = reinterpret_cast<std::uint8_t*>(block + count64) + kPad;
  map.groupClass = map.wordClass + words + kPad;
  map.cellClass = map.groupClass + ((groups + 15) & ~std::size_t{15}) + kPad;
  map.groups = groups;
  map.base = first;
  map.on = true;
}

bool MapCovers(const FreeMap& map, std::uintptr_t first, std::uintptr_t end) {
  return map.on && first >= map.base && end <= map.base + (map.groups << kGroupShift);
}

KVR_HOT std::size_t Granule(const FreeMap& map, const OSHeapCell* cell) {
  return (reinterpret_cast<std::uintptr_t>(cell) - map.base) >> kGranuleShift;
}

KVR_HOT OSHeapCell* CellAt(const FreeMap& map, std::size_t granule) {
  return reinterpret_cast<OSHeapCell*>(map.base + (granule << kGranuleShift));
}

KVR_HOT std::uint64_t Bit(std::size_t index) { return std::uint64_t{1} << (index & 63); }
// The bits below position `index` of a word.
KVR_HOT std::uint64_t Below(std::size_t index) { return Bit(index) - 1; }
KVR_HOT int HighestBit(std::uint64_t bits) { return 63 - __builtin_clzll(bits); }
KVR_HOT int LowestBit(std::uint64_t bits) { return __builtin_ctzll(bits); }
// All ones when `set`, else zero.
KVR_HOT std::uint64_t Ones(bool set) { return std::uint64_t{0} - static_cast<std::uint64_t>(set); }

#if defined(__SSE2__)
// Bit i set where the byte i of x is at least c (in all 16 lanes of `threshold`).
KVR_HOT unsigned AtLeast16(__m128i x, __m128i threshold) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(x, threshold), x)));
}
KVR_HOT __m128i Load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// p on a 16-byte boundary.
KVR_HOT __m128i Load16Aligned(const std::uint8_t* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// Bit i set where classes[i] >= c (> 0), for 64 classes from a 16-byte boundary.
KVR_HOT std::uint64_t AtLeast(const std::uint8_t* classes, unsigned c) {
#if defined(__SSE2__)
  const __m128i t = _mm_set1_epi8(static_cast<char>(c));
  return std::uint64_t{AtLeast16(Load16Aligned(classes), t)} | std::uint64_t{AtLeast16(Load16Aligned(classes + 16), t)} << 16 |
         std::uint64_t{AtLeast16(Load16Aligned(classes + 32), t)} << 32 |
         std::uint64_t{AtLeast16(Load16Aligned(classes + 48), t)} << 48;
#else
  std::uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) mask |= static_cast<std::uint64_t>(classes[i] >= c) << i;
  return mask;
#endif
}

#if defined(__SSE2__)
// The largest of the 64 bytes in m0 .. m3.
KVR_HOT unsigned Largest64(__m128i m0, __m128i m1, __m128i m2, __m128i m3) {
  __m128i m = _mm_max_epu8(_mm_max_epu8(m0, m1), _mm_max_epu8(m2, m3));
  // Shuffles that keep their source save the register copies that byte shifts would need.
  m = _mm_max_epu8(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm_max_epu8(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  m = _mm_max_epu8(m, _mm_shufflelo_epi16(m, _MM_SHUFFLE(2, 3, 0, 1)));
  m = _mm_max_epu8(m, _mm_srli_epi16(m, 8));
  return static_cast<unsigned>(_mm_cvtsi128_si32(m)) & 0xFFu;
}
#endif

// The largest of 64 classes.
KVR_HOT unsigned Largest(const std::uint8_t* classes) {
#if defined(__SSE2__)
  return Largest64(Load16Aligned(classes), Load16Aligned(classes + 16), Load16Aligned(classes + 32),
                   Load16Aligned(classes + 48));
#else
  unsigned largest = 0;
  for (int i = 0; i < 64; ++i) largest = classes[i] > largest ? classes[i] : largest;
  return largest;
#endif
}

// 0 at byte 63, all ones elsewhere: the 64 bytes from kAllBut + 63 - i are all ones but byte i.
alignas(64) constexpr auto kAllBut = [] {
  std::array<std::uint8_t, 128> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i == 63 ? 0 : 0xFF;
  return bytes;
}();

// The largest of 64 classes but the one at `skip`. Called before that class is cleared: a wide
// read just after a byte store to the same place waits until the store has reached the cache.
KVR_HOT unsigned LargestBut(const std::uint8_t* classes, std::size_t skip) {
#if defined(__SSE2__)
  const std::uint8_t* keep = kAllBut.data() + 63 - skip;
  return Largest64(_mm_and_si128(Load16Aligned(classes), Load16(keep)),
                   _mm_and_si128(Load16Aligned(classes + 16), Load16(keep + 16)),
                   _mm_and_si128(Load16Aligned(classes + 32), Load16(keep + 32)),
                   _mm_and_si128(Load16Aligned(classes + 48), Load16(keep + 48)));
#else
  unsigned largest = 0;
  for (std::size_t i = 0; i < 64; ++i) largest = i != skip && classes[i] > largest ? classes[i] : largest;
  return largest;
#endif
}

// The first index from `i` on whose class is at least `c` (> 0), or `end` or more when there is
// none before `end`. At least kPad classes must follow `end`.
KVR_HOT std::size_t FirstAtLeast(const std::uint8_t* classes, std::size_t i, std::size_t end,
                                 unsigned c) {
#if defined(__SSE2__)
  const __m128i t = _mm_set1_epi8(static_cast<char>(c));
  for (; i < end; i += 16) {
    const unsigned ge = AtLeast16(Load16(classes + i), t);
    if (ge != 0) return i + static_cast<std::size_t>(__builtin_ctz(ge));
  }
  return end;
#else
  while (i < end && classes[i] < c) ++i;
  return i;
#endif
}

// A free cell of `size` bytes starts at granule g, or the one that starts there has grown to it.
KVR_HOT void MapSet(const FreeMap& map, std::size_t g, std::int32_t size) {
  const std::size_t w = g >> 6;
  const std::size_t group = w >> 6;
  const auto c = static_cast<std::uint8_t>(SizeClass(size));
  map.bits[w] |= Bit(g);
  map.filledWords[group] |= Bit(w);
  map.cellClass[g] = c;
  map.wordClass[w] = c > map.wordClass[w] ? c : map.wordClass[w];
  map.groupClass[group] = c > map.groupClass[group] ? c : map.groupClass[group];
  map.usedGroups[group >> 6] |= Bit(group);
}

// The free cell at granule g is gone. The group's class and bit stay as they are; the word's bit
// in `filledWords` goes with its last free cell.
KVR_HOT void MapClear(const FreeMap& map, std::size_t g) {
  const std::size_t w = g >> 6;
  const unsigned largest = LargestBut(map.cellClass + (w << 6), g & 63);
  const std::uint64_t left = map.bits[w] & ~Bit(g);
  map.bits[w] = left;
  map.filledWords[w >> 6] &= ~(Bit(w) & Ones(left == 0));
  map.cellClass[g] = 0;
  map.wordClass[w] = static_cast<std::uint8_t>(largest);
}

// The free cell at granule `from` now starts at granule `to`, smaller.
KVR_HOT void MapMove(const FreeMap& map, std::size_t from, std::size_t to, std::int32_t size) {
  if ((from >> 6) != (to >> 6)) {
    MapClear(map, from);
    MapSet(map, to, size);
    return;
  }
  // Within a word, the bounds of the group still hold.
  const std::size_t w = from >> 6;
  const unsigned others = LargestBut(map.cellClass + (w << 6), from & 63);
  const unsigned c = SizeClass(size);
  map.bits[w] ^= Bit(from) | Bit(to);
  map.cellClass[from] = 0;
  map.cellClass[to] = static_cast<std::uint8_t>(c);
  map.wordClass[w] = static_cast<std::uint8_t>(c > others ? c : others);
}

OSHeapCell* WalkToFit(const OSHeapRecord* hd, std::int32_t need) {
  OSHeapCell* cell = hd->free;
  while (cell != nullptr && cell->size < need) cell = cell->next;
  return cell;
}

// The free cell of word w at the lowest address whose size is at least `need` (of class c), or
// null.
KVR_HOT OSHeapCell* FitInWord(const FreeMap& map, std::size_t w, unsigned c, std::int32_t need) {
  // Every cell of a larger class fits; one of class c fits for sure only when c is exact.
  for (std::uint64_t cells = AtLeast(map.cellClass + (w << 6), c); cells != 0; cells &= cells - 1) {
    OSHeapCell* cell = CellAt(map, (w << 6) + LowestBit(cells));
    if (c < kExactClasses || cell->size >= need) return cell;
  }
  return nullptr;
}

// The free cell at the lowest address whose size is at least `need`, or null. Lowers the class of
// a group that it finds too high on the way.
KVR_HOT OSHeapCell* FirstFit(const FreeMap& map, std::int32_t need) {
  const unsigned c = RequestClass(need);
  // The first group's 64 words at once, without asking the groups: most requests are served there,
  // and that search is then one dependent step shorter.
  for (std::uint64_t words = AtLeast(map.wordClass, c); words != 0; words &= words - 1) {
    if (OSHeapCell* cell = FitInWord(map, LowestBit(words), c, need)) return cell;
  }
  for (std::size_t group = FirstAtLeast(map.groupClass, 1, map.groups, c); group < map.groups;
       group = FirstAtLeast(map.groupClass, group + 1, map.groups, c)) {
    const std::size_t end = (group + 1) << 6;
    for (std::size_t w = FirstAtLeast(map.wordClass, group << 6, end, c); w < end;
         w = FirstAtLeast(map.wordClass, w + 1, end, c)) {
      if (OSHeapCell* cell = FitInWord(map, w, c, need)) return cell;
    }
    map.groupClass[group] = static_cast<std::uint8_t>(Largest(map.wordClass + (group << 6)));
  }
  return nullptr;
}

// The granule of the free cell at the highest address in a word below `end`, or -1: the rare part
// of FreeBelow. It takes the map's fields one by one: the address of the caller's copy of the map
// would keep that copy out of registers.
[[gnu::noinline]] std::ptrdiff_t FreeBelowWord(const std::uint64_t* bits, const std::uint64_t* filledWords,
                                               std::uint64_t* usedGroups, std::size_t end) {
  if (end == 0) return -1;
  std::size_t group = (end - 1) >> 6;
  std::uint64_t words = filledWords[group] & (~std::uint64_t{0} >> (64 - (end - (group << 6))));
  while (words == 0) {
    std::size_t top = group >> 6;
    std::uint64_t groups = usedGroups[top] & Below(group);
    while (groups == 0) {
      if (top == 0) return -1;
      groups = usedGroups[--top];
    }
    group = (top << 6) + HighestBit(groups);
    words = filledWords[group];
    if (words == 0) usedGroups[top] &= ~Bit(group);  // emptied since its bit was set
  }
  const std::size_t word = (group << 6) + HighestBit(words);
  return static_cast<std::ptrdiff_t>((word << 6) + HighestBit(bits[word]));
}

// The free cell at the highest address below granule g, or null. A cell in g's word or in another
// word of its group is taken without a branch.
KVR_HOT OSHeapCell* FreeBelow(const FreeMap& map, std::size_t g) {
  const std::size_t w = g >> 6;
  const std::size_t group = w >> 6;
  const std::uint64_t here = map.bits[w] & Below(g);
  const std::uint64_t near = map.filledWords[group] & Below(w);
  const std::size_t lower = (group << 6) + HighestBit(near | 1u);
  const std::uint64_t there = map.bits[lower] & Ones(near != 0);
  const std::uint64_t useHere = Ones(here != 0);
  const std::uint64_t starts = here | (there & ~useHere);
  if (starts == 0) {
    const std::ptrdiff_t below = FreeBelowWord(map.bits, map.filledWords, map.usedGroups, group << 6);
    return below < 0 ? nullptr : CellAt(map, static_cast<std::size_t>(below));
  }
  const std::size_t word = (w & useHere) | (lower & ~useHere);
  return CellAt(map, (word << 6) + HighestBit(starts));
}

// Rebuilds the map over first .. end from the free list.
void MapRebuild(FreeMap& map, const OSHeapRecord* hd, std::uintptr_t first, std::uintptr_t end) {
  MapCover(map, first, end);
  if (!map.on) return;
  for (OSHeapCell* cell = hd->free; cell != nullptr; cell = cell->next) MapSet(map, Granule(map, cell), cell->size);
}

// Whether `heap` indexes the table; never while there is no table.
KVR_HOT bool InTable(int heap) { return static_cast<unsigned>(heap) < static_cast<unsigned>(NumHeaps); }

// The entry of a heap index, or null for an index outside the table (or no table).
OSHeapRecord* ValidHeap(int heap) { return InTable(heap) ? &HeapArray[heap] : nullptr; }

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

// The link to the cell that follows `prev` in the free list: prev's next, or the list's head when
// prev is null. A select, not a branch: whether a cell heads the free list follows no pattern.
KVR_HOT OSHeapCell*& LinkAfter(OSHeapCell* prev, OSHeapCell*& head) { return prev != nullptr ? prev->next : head; }

// The free cell at the highest address below `cell`, from the list.
OSHeapCell* WalkBelow(const OSHeapRecord* hd, const OSHeapCell* cell) {
  OSHeapCell* below = nullptr;
  for (OSHeapCell* c = hd->free; c != nullptr && c < cell; c = c->next) below = c;
  return below;
}

// Puts `cell` into the heap's free cells at its address and merges it with the free cells it
// touches: before the first free cell at a higher address, then the following cell joins it, then
// it joins the preceding one.
KVR_HOT void InsertFree(const FreeMap& map, OSHeapRecord* hd, OSHeapCell* cell) {
  const std::size_t g = map.on ? Granule(map, cell) : 0;
  OSHeapCell* prev = map.on ? FreeBelow(map, g) : WalkBelow(hd, cell);
  OSHeapCell* next = prev != nullptr ? prev->next : hd->free;
  cell->owner = 0;
  // Whether a free cell starts where this one ends: from the map, where there is one, without
  // waiting for the header of the free cell below. A size that ends outside the map (a header
  // overwritten by its neighbour) is not followed into the process memory beyond it.
  const std::size_t after = g + (static_cast<std::size_t>(cell->size) >> kGranuleShift);
  const bool joinNext = map.on ? after < (map.groups << (kGroupShift - kGranuleShift)) &&
                                     (map.bits[after >> 6] & Bit(after)) != 0
                               : next != nullptr && End(cell) == Bytes(next);
  if (joinNext) {
    OSHeapCell* joined = reinterpret_cast<OSHeapCell*>(End(cell));
    if (map.on) MapClear(map, after);
    cell->size += joined->size;
    next = joined->next;
  }
  if (prev != nullptr && End(prev) == Bytes(cell)) {
    prev->size += cell->size;
    prev->next = next;
    if (next != nullptr) next->prev = prev;
    if (map.on) MapSet(map, Granule(map, prev), prev->size);
    return;
  }
  cell->prev = prev;
  cell->next = next;
  if (next != nullptr) next->prev = cell;
  LinkAfter(prev, hd->free) = cell;
  if (map.on) MapSet(map, g, cell->size);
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
    Tags = static_cast<std::uint32_t*>(std::calloc(static_cast<std::size_t>(NumHeaps), sizeof(std::uint32_t)));
    if (Maps == nullptr || Tags == nullptr) {
      OSPanic(__FILE__, __LINE__, "no memory for the free-cell maps of %d heaps", NumHeaps);
    }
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
  Tags[heap] = NewOwnerTag();
  MapCover(Maps[heap], first, first + static_cast<std::uintptr_t>(size));
  if (Maps[heap].on) MapSet(Maps[heap], Granule(Maps[heap], hd.free), size);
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
    const std::uintptr_t mapEnd = map.base + (map.groups << kGroupShift);
    MapRebuild(map, hd, first < map.base ? first : map.base, last > mapEnd ? last : mapEnd);
  }
  InsertFree(map, hd, MakeFreeCell(first, size));
}

void* OSHeapAllocate(int heap, std::ptrdiff_t size) {
  if (!InTable(heap)) return nullptr;
  OSHeapRecord* hd = &HeapArray[heap];
  // One test for size <= 0 and size > INT32_MAX - 63.
  if (hd->size < 0 || static_cast<std::size_t>(size) - 1 >= INT32_MAX - 63) return nullptr;
  const std::int32_t need = static_cast<std::int32_t>((size + 63) & ~std::ptrdiff_t(31));
  // A copy: the class bytes written below could alias the fields of the original, which would then
  // be read again after each of them.
  const FreeMap map = Maps[heap];
  OSHeapCell* cell = map.on ? FirstFit(map, need) : WalkToFit(hd, need);
  if (cell == nullptr) return nullptr;

  if (cell->size - need >= kOSHeapMinCell) {
    // The rest takes the cell's place in the free list.
    auto* rest = reinterpret_cast<OSHeapCell*>(Bytes(cell) + need);
    rest->size = cell->size - need;
    rest->owner = 0;
    rest->prev = cell->prev;
    rest->next = cell->next;
    if (rest->next != nullptr) rest->next->prev = rest;
    LinkAfter(rest->prev, hd->free) = rest;
    if (map.on) {
      const std::size_t g = Granule(map, cell);
      MapMove(map, g, g + (static_cast<std::size_t>(need) >> kGranuleShift), rest->size);
    }
    cell->size = need;
  } else {
    if (cell->next != nullptr) cell->next->prev = cell->prev;
    LinkAfter(cell->prev, hd->free) = cell->next;
    if (map.on) MapClear(map, Granule(map, cell));
  }

  cell->prev = nullptr;
  cell->next = hd->allocated;
  if (cell->next != nullptr) cell->next->prev = cell;
  hd->allocated = cell;
  cell->owner = OwnerTag(heap);
  return cell + 1;
}

void OSHeapRelease(int heap, void* pointer) {
  if (!InTable(heap) || pointer == nullptr) return;
  OSHeapRecord* hd = &HeapArray[heap];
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
  const FreeMap map = Maps[heap];  // a copy, as in OSHeapAllocate
  InsertFree(map, hd, cell);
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
