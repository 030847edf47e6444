// OS heaps over an ordinary host buffer: cell arithmetic, first fit, coalescing, the check
// function's reports, the dump and the refusal of bad releases.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/console/osheap/os_heap.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// The number matters beyond its size: four 24-byte table entries fill 96 bytes exactly, a multiple
// of 32, so heap memory begins right behind the table with no padding.
constexpr int kHeaps = 4;
constexpr std::size_t kArena = 64 * 1024;

// Each test gets its own arena: SetUp lets OSSetupHeaps put the heap table at the arena's start
// and keeps the address it returns as start_, where heap memory begins. Tests make heaps from
// offsets to start_, then judge them by OSCheckHeap's result and by reading the table and cell
// headers directly through Table, Cell and FreeSizes.
class OSHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 32-byte alignment carries over to start_, so an offset from start_ that is a multiple of
    // 32 is a valid cell address. The tests' exact sizes depend on this.
    arena_ = static_cast<char*>(std::aligned_alloc(32, kArena));
    // A non-zero fill keeps a field that the heap forgot to set from passing as null or zero.
    std::memset(arena_, 0xCD, kArena);
    start_ = static_cast<char*>(OSSetupHeaps(arena_, arena_ + kArena, kHeaps));
  }
  void TearDown() override {
    // The heap code has to let go of the table before its memory is freed. A null arena leaves it
    // with no table, the state in which OSMakeHeap returns -1.
    OSSetupHeaps(nullptr, nullptr, 0);
    std::free(arena_);
  }

  // A heap of exactly `span` bytes at the start of the heap memory.
  int MakeHeap(std::size_t span) {
    // The heap is exactly `span` bytes only when `span` is a multiple of 32, because the end is
    // rounded down. A span of 1000 would give 992.
    int heap = OSMakeHeap(start_, start_ + span);
    EXPECT_GE(heap, 0);
    return heap;
  }

  // The header lies directly before the block, so one step back from the block's address reaches
  // it. The pointer must be one that OSHeapAllocate returned.
  static OSHeapCell* Cell(void* p) { return static_cast<OSHeapCell*>(p) - 1; }

  // Sizes come in list order, which for the free list is address order, so a comparison checks
  // both the split or merge and the place of each cell. They include the 32-byte headers.
  static std::vector<std::int32_t> FreeSizes(int heap, const OSHeapRecord* table) {
    std::vector<std::int32_t> sizes;
    for (OSHeapCell* c = table[heap].free; c != nullptr; c = c->next) sizes.push_back(c->size);
    return sizes;
  }

  // Valid only while the table is at the arena's start; the setup test that moves it to arena_ +
  // 64 reads its entry through a pointer of its own.
  const OSHeapRecord* Table() const { return reinterpret_cast<const OSHeapRecord*>(arena_); }
  OSHeapRecord* Table() { return reinterpret_cast<OSHeapRecord*>(arena_); }

  char* arena_ = nullptr;
  char* start_ = nullptr;
};

TEST_F(OSHeapTest, SetupPlacesTheTableAndReturnsItsEndRoundedUp) {
  EXPECT_EQ(start_, arena_ + 96);  // 4 x 24 bytes
  EXPECT_EQ(static_cast<char*>(OSSetupHeaps(arena_, arena_ + kArena, 3)), arena_ + 96);  // 72 -> 96
  // The entry is overwritten first, so that the values checked below can only come from the setup
  // call. The table then ends at 64 + 24 = 88, which rounds up to 96.
  std::memset(arena_ + 64, 0x11, 24);
  EXPECT_EQ(static_cast<char*>(OSSetupHeaps(arena_ + 64, arena_ + kArena, 1)), arena_ + 96);
  const auto* entry = reinterpret_cast<const OSHeapRecord*>(arena_ + 64);
  EXPECT_EQ(entry->size, -1);
  EXPECT_EQ(entry->free, nullptr);
  EXPECT_EQ(entry->allocated, nullptr);
}

TEST_F(OSHeapTest, CellSizeIsTheRequestPlusHeaderRoundedTo32) {
  const struct {
    std::ptrdiff_t request;
    std::int32_t cell;  // 0: refused
  } cases[] = {
      {1, 64},    {32, 64},  {33, 96},          {64, 96},           {65, 128},
      {0, 0},     {-1, 0},   {INT32_MAX, 0},    {PTRDIFF_MAX, 0},   {4000, 4032},
  };
  // The cell size is (request + 63) with the low five bits cleared: 32 gives 95 and so 64, 33
  // gives 96, and 4000 gives 4063 and so 4032. The two huge requests must be refused rather than
  // wrap round in that sum.
  for (const auto& c : cases) {
    // Setting up again empties the table, so each case starts with one untouched free cell and
    // gets the same addresses.
    OSSetupHeaps(arena_, arena_ + kArena, kHeaps);
    int heap = MakeHeap(8192);
    void* p = OSHeapAllocate(heap, c.request);
    if (c.cell == 0) {
      EXPECT_EQ(p, nullptr) << "request " << c.request;
      // A refused request must leave the heap whole. The check's result counts a free cell without
      // its 32-byte header, hence 8192 - 32.
      EXPECT_EQ(OSCheckHeap(heap), 8192 - 32) << "request " << c.request;
      continue;
    }
    ASSERT_NE(p, nullptr) << "request " << c.request;
    EXPECT_EQ(static_cast<char*>(p), start_ + 32) << "request " << c.request;
    EXPECT_EQ(Cell(p)->size, c.cell) << "request " << c.request;
    EXPECT_EQ(OSCheckHeap(heap), 8192 - c.cell - 32) << "request " << c.request;
  }
}

TEST_F(OSHeapTest, SplitOnlyWhenTheRemainderHoldsACell) {
  const struct {
    std::size_t span;
    std::int32_t cell;
    std::vector<std::int32_t> freeAfter;
  } cases[] = {
      {160, 96, {64}},  // split: a 64-byte free cell takes the rest
      {128, 128, {}},   // remainder 32 stays inside the cell
      {96, 96, {}},
      {64, 0, {64}},    // too small: nothing taken
  };
  // A request of 33 needs a 96-byte cell. A span of 160 leaves 64, just enough for a free cell;
  // 128 leaves 32, which could not hold one, so the block keeps all 128 bytes.
  for (const auto& c : cases) {
    OSSetupHeaps(arena_, arena_ + kArena, kHeaps);
    int heap = MakeHeap(c.span);
    void* p = OSHeapAllocate(heap, 33);
    if (c.cell == 0) {
      EXPECT_EQ(p, nullptr) << "span " << c.span;
    } else {
      ASSERT_NE(p, nullptr) << "span " << c.span;
      EXPECT_EQ(Cell(p)->size, c.cell) << "span " << c.span;
    }
    EXPECT_EQ(FreeSizes(heap, Table()), c.freeAfter) << "span " << c.span;
    // Zero is a good result here: with spans of 128 and 96 the free list is empty after the
    // allocation. Only -1 means a failed check.
    EXPECT_GE(OSCheckHeap(heap), 0) << "span " << c.span;
  }
}

TEST_F(OSHeapTest, ReleasingAdjacentCellsInAnyOrderLeavesOneFreeCell) {
  // The array must start sorted, since next_permutation stops after the last ordering; from here
  // it passes through all six.
  int order[3] = {0, 1, 2};
  do {
    OSSetupHeaps(arena_, arena_ + kArena, kHeaps);
    int heap = MakeHeap(3 * 64);
    void* p[3];
    for (void*& q : p) q = OSHeapAllocate(heap, 32);
    // Three 64-byte cells use up the 192-byte heap, so no free tail can take part in the merging.
    // In the order 0, 2, 1 the last release has to join a free neighbour on both sides.
    ASSERT_EQ(OSCheckHeap(heap), 0);
    for (int i : order) OSHeapRelease(heap, p[i]);
    std::string name = std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]);
    EXPECT_EQ(FreeSizes(heap, Table()), std::vector<std::int32_t>{192}) << "order " << name;
    EXPECT_EQ(Table()[heap].allocated, nullptr) << "order " << name;
    EXPECT_EQ(OSCheckHeap(heap), 192 - 32) << "order " << name;
  } while (std::next_permutation(order, order + 3));
}

TEST_F(OSHeapTest, FirstFitTakesTheLowestFreeCellThatIsLargeEnough) {
  int heap = MakeHeap(4096);
  void* a = OSHeapAllocate(heap, 100);  // 160
  // This block and d stay allocated to keep the freed cells of a and c from merging with each
  // other or with the tail.
  void* b = OSHeapAllocate(heap, 32);
  void* c = OSHeapAllocate(heap, 300);  // 352
  void* d = OSHeapAllocate(heap, 32);
  OSHeapRelease(heap, a);
  OSHeapRelease(heap, c);
  // 200 bytes need a 256-byte cell. The free cells are 160, 352 and the tail, so the second is
  // taken and split, leaving 96 bytes.
  EXPECT_EQ(OSHeapAllocate(heap, 200), c) << "a's cell is too small";
  EXPECT_EQ(OSHeapAllocate(heap, 32), a) << "the lowest cell fits";
  EXPECT_GE(OSCheckHeap(heap), 0);
  (void)b;
  (void)d;
}

TEST_F(OSHeapTest, TableEntries) {
  EXPECT_EQ(OSHeapAllocate(0, 16), nullptr) << "inactive before OSMakeHeap";
  // Heaps take the lowest unused entry, so four in a row get the indices 0 to 3 and fill the
  // table.
  for (int i = 0; i < kHeaps; ++i) EXPECT_EQ(OSMakeHeap(start_ + i * 1024, start_ + (i + 1) * 1024), i);
  EXPECT_EQ(OSMakeHeap(start_ + 8192, start_ + 9216), -1) << "every entry in use";
  OSDropHeap(2);
  // Indices outside the table must change nothing. The next heap getting entry 2, the one really
  // dropped, bears this out.
  OSDropHeap(-1);
  OSDropHeap(kHeaps);
  EXPECT_EQ(OSHeapAllocate(2, 16), nullptr) << "dropped heap";
  EXPECT_EQ(OSMakeHeap(start_ + 8192, start_ + 9216), 2) << "the dropped entry is reused";
  // The span is rounded inwards to 32.
  OSDropHeap(3);
  // The start moves up to offset 32 and the end down to 992, which leaves 960 bytes.
  EXPECT_EQ(OSMakeHeap(start_ + 1, start_ + 1000), 3);
  EXPECT_EQ(Table()[3].size, 992 - 32);
  EXPECT_EQ(reinterpret_cast<char*>(Table()[3].free), start_ + 32);

  OSSetupHeaps(nullptr, nullptr, kHeaps);
  EXPECT_EQ(OSMakeHeap(start_, start_ + 1024), -1) << "no table";
  EXPECT_EQ(OSHeapAllocate(0, 16), nullptr) << "no table";
}

TEST_F(OSHeapTest, SpansThatCannotHoldACellAreRefused) {
  CaptureStdout();
  // 63 bytes round down to 32, less than the smallest cell of 64. The second span ends before it
  // starts, so its length must not be taken as a large unsigned number.
  EXPECT_EQ(OSMakeHeap(start_, start_ + 63), -1);
  EXPECT_EQ(OSMakeHeap(start_ + 64, start_), -1);
  std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("OSMakeHeap: the span"), std::string::npos) << out;
  EXPECT_EQ(Table()[0].size, -1) << "no entry was taken";
}

TEST_F(OSHeapTest, GrowMergesAndRefusesOverlaps) {
  int heap = MakeHeap(1024);
  void* p = OSHeapAllocate(heap, 100);
  // The free tail is 1024 - 160 = 864 bytes and ends where the new memory starts, so the two
  // become one cell of 1888.
  OSGrowHeap(heap, start_ + 1024, start_ + 2048);  // adjoins the free tail
  EXPECT_EQ(Table()[heap].size, 2048);
  EXPECT_EQ(FreeSizes(heap, Table()), std::vector<std::int32_t>{2048 - 160});
  // The end is rounded down to offset 4992, giving 896 bytes. The gap after 2048 belongs to no
  // heap, so the cells must stay apart.
  OSGrowHeap(heap, start_ + 4096, start_ + 5000);  // a separate cell
  EXPECT_EQ(FreeSizes(heap, Table()), (std::vector<std::int32_t>{2048 - 160, 896}));
  EXPECT_EQ(OSCheckHeap(heap), 2048 - 160 - 32 + 896 - 32);

  const struct {
    int heap;
    char* start;
    char* end;
    const char* report;
  } refused[] = {
      {heap, start_ + 1500, start_ + 2500, "overlaps the cells of heap"},  // free memory
      {heap, start_, start_ + 64, "overlaps the cells of heap"},            // an allocated cell
      {heap, start_ + 6000, start_ + 6050, "the span"},                     // under one cell
      {kHeaps, start_ + 6000, start_ + 7000, "is not an active heap"},
      {1, start_ + 6000, start_ + 7000, "is not an active heap"},
  };
  for (const auto& r : refused) {
    // The copy covers the table as well as the heap memory, so a refusal that had already changed
    // a size or a link would show up.
    std::vector<char> before(arena_, arena_ + kArena);
    CaptureStdout();
    OSGrowHeap(r.heap, r.start, r.end);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find(r.report), std::string::npos) << "expected \"" << r.report << "\", got: " << out;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), arena_)) << "memory changed: " << out;
  }
  OSHeapRelease(heap, p);
  // The released cell at offset 0 joins the free memory that was grown at its other end, while the
  // cell beyond the gap is left alone.
  EXPECT_EQ(FreeSizes(heap, Table()), (std::vector<std::int32_t>{2048, 896}));
}

TEST_F(OSHeapTest, ReleasesOfForeignOrStalePointersAreRefused) {
  int heap = MakeHeap(2048);
  int other = OSMakeHeap(start_ + 4096, start_ + 8192);
  void* a = OSHeapAllocate(heap, 40);
  void* b = OSHeapAllocate(heap, 40);
  void* c = OSHeapAllocate(other, 40);
  void* d = OSHeapAllocate(heap, 40);
  void* e = OSHeapAllocate(heap, 40);
  void* f = OSHeapAllocate(heap, 100);
  OSHeapRelease(heap, a);
  OSHeapRelease(heap, d);  // free list: a, d, the rest; d's links look like a live cell's
  // Live headers, owner tag and links intact, copied into other blocks' data: only the links tell
  // them apart. f heads the allocated list, e follows it.
  char* copy = static_cast<char*>(f) + 32;
  std::memcpy(copy, Cell(e), sizeof(OSHeapCell));
  char* headCopy = static_cast<char*>(e);
  std::memcpy(headCopy, Cell(f), sizeof(OSHeapCell));
  // Taken after the releases and copies, so that each refusal below can be compared with the same
  // state. Both heaps are checked because c belongs to the other one.
  std::int32_t freeBytes = OSCheckHeap(heap);
  std::int32_t otherFree = OSCheckHeap(other);

  const struct {
    int heap;
    void* pointer;
  } refused[] = {
      {heap, a},                                    // released twice
      {heap, d},                                    // released twice, inside the free list
      {heap, c},                                    // block of another heap
      {heap, static_cast<char*>(b) + 32},           // inside a block
      {heap, static_cast<char*>(b) + 8},            // misaligned
      {heap, copy + sizeof(OSHeapCell)},            // a live block's header copied elsewhere
      {heap, headCopy + sizeof(OSHeapCell)},        // the same of the list's head
  };
  for (const auto& r : refused) {
    CaptureStdout();
    OSHeapRelease(r.heap, r.pointer);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("is not an allocated block of heap"), std::string::npos) << out;
    EXPECT_EQ(OSCheckHeap(heap), freeBytes);
    EXPECT_EQ(OSCheckHeap(other), otherFree);
  }
  // Ignored silently: null, no such heap.
  CaptureStdout();
  OSHeapRelease(heap, nullptr);
  // b is a live block here, so only the heap index is wrong. It must stay allocated, as it is
  // released properly further down.
  OSHeapRelease(-1, b);
  OSHeapRelease(kHeaps, b);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(OSCheckHeap(heap), freeBytes);
  OSHeapRelease(heap, e);
  OSHeapRelease(heap, b);
  OSHeapRelease(heap, f);
  // The full 2016 bytes come out only if all five cells and the tail have merged into one; a cell
  // lost in a refused release would lower the sum.
  EXPECT_EQ(OSCheckHeap(heap), 2048 - 32) << "the live blocks still release normally";
}

// A size field overwritten by the block below it (here: negative, and past the heap's end) must
// not send a release looking for the next free cell outside the heap; the check then reports it.
TEST_F(OSHeapTest, ReleaseOfACellWithAnOverwrittenSizeStaysInsideTheHeap) {
  int heap = MakeHeap(2048);
  void* a = OSHeapAllocate(heap, 40);
  void* b = OSHeapAllocate(heap, 40);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Both damaged sizes remain multiples of 32, so only their range is wrong: the first puts the
  // cell's end before its start, the second about 2 GiB past a 2048-byte heap.
  Cell(a)->size = -32;
  Cell(b)->size = INT32_MAX & ~31;
  OSHeapRelease(heap, a);
  OSHeapRelease(heap, b);
  CaptureStdout();
  EXPECT_EQ(OSCheckHeap(heap), -1);
  EXPECT_NE(GetCapturedStdout().find("OSCheckHeap: Failed"), std::string::npos);
}

// A heap made in a dropped heap's table entry: the dropped heap's blocks still carry their headers
// and links, and must not pass for its own.
TEST_F(OSHeapTest, BlocksOfADroppedHeapAreRefusedByTheHeapInItsEntry) {
  // This heap lies away from the range used for the new one, so the old headers are not
  // overwritten and a and b keep plausible contents.
  const int old = OSMakeHeap(start_ + 4096, start_ + 8192);
  void* a = OSHeapAllocate(old, 40);
  void* b = OSHeapAllocate(old, 40);  // a's links look like those of a live cell below b
  OSDropHeap(old);
  const int heap = MakeHeap(2048);
  // The case means something only if the new heap really took over the same table entry.
  ASSERT_EQ(heap, old);
  // Gives the new heap an allocated list of its own, so that a and b are refused against a list
  // with a live block in it.
  void* c = OSHeapAllocate(heap, 40);
  const std::int32_t freeBytes = OSCheckHeap(heap);
  for (void* p : {a, b}) {
    CaptureStdout();
    OSHeapRelease(heap, p);
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("is not an allocated block of heap"), std::string::npos) << out;
    EXPECT_EQ(OSCheckHeap(heap), freeBytes);
  }
  OSHeapRelease(heap, c);
  EXPECT_EQ(OSCheckHeap(heap), 2048 - 32);
}

// Allocated: cells 3 and 1 (most recent first). Free: cell 2 and the tail after cell 4's
// release merged it with the rest.
class OSCheckHeapTest : public OSHeapTest {
 public:  // the corruption table's functions reach in through a reference
  // Four 64-byte cells are cut from 1024 bytes. Releasing cells_[1] leaves a lone free cell at
  // offset 64, and releasing cells_[3] merges it with the tail into 832 bytes at offset 192. The
  // allocated list is then cells_[2], cells_[0].
  void SetUp() override {
    OSHeapTest::SetUp();
    heap_ = MakeHeap(1024);
    for (void*& p : cells_) p = OSHeapAllocate(heap_, 32);
    OSHeapRelease(heap_, cells_[1]);
    OSHeapRelease(heap_, cells_[3]);
  }
  // Returns a reference so that the corruption functions can write to the live table entry.
  OSHeapRecord& Hd() { return Table()[heap_]; }
  int heap_ = -1;
  void* cells_[4] = {};
};

TEST_F(OSCheckHeapTest, ReportsTheFirstViolatedTest) {
  // The cases below name the heap by the literal index 0.
  ASSERT_EQ(heap_, 0);
  ASSERT_EQ(OSCheckHeap(heap_), 1024 - 128 - 64);  // free: 64 - 32 and (1024 - 192) - 32
  // Memory on the stack, so its address is sure to lie outside the arena.
  char outside[64];
  // Each case breaks one thing so that the tests before the expected one still hold. An allocated
  // head of 1024 passes by itself, but with the second cell the total is 1088, more than 1024. A
  // free head of 128 ends at 64 + 128 = 192, exactly where the next cell starts. With the size
  // raised by 32, the cells still add up to 1024 against 1056.
  const struct {
    const char* name;
    void (*corrupt)(OSCheckHeapTest&, char* outside);
    int heap;
    const char* message;
  } cases[] = {
      {"no table", [](OSCheckHeapTest&, char*) { OSSetupHeaps(nullptr, nullptr, 0); }, 0,
       "OSCheckHeap: Failed HeapArray in 893"},
      {"negative index", [](OSCheckHeapTest&, char*) {}, -1,
       "OSCheckHeap: Failed 0 <= heap && heap < NumHeaps in 894"},
      {"index too large", [](OSCheckHeapTest&, char*) {}, kHeaps,
       "OSCheckHeap: Failed 0 <= heap && heap < NumHeaps in 894"},
      {"inactive", [](OSCheckHeapTest& t, char*) { OSDropHeap(t.heap_); }, 0,
       "OSCheckHeap: Failed 0 <= hd->size in 897"},
      {"allocated head with prev",
       [](OSCheckHeapTest& t, char*) { t.Hd().allocated->prev = t.Hd().free; }, 0,
       "OSCheckHeap: Failed hd->allocated == nullptr || hd->allocated->prev == nullptr in 899"},
      {"allocated cell out of range",
       [](OSCheckHeapTest& t, char* o) { t.Hd().allocated->next = reinterpret_cast<OSHeapCell*>(o); },
       0, "OSCheckHeap: Failed inRange(cell, ArenaStart, ArenaEnd) in 902"},
      {"allocated cell misaligned",
       [](OSCheckHeapTest& t, char*) {
         // Eight bytes past the free head is still inside the arena, so the range test holds. The
         // expected report is the alignment test in 903, not the back link in 904.
         t.Hd().allocated->next = reinterpret_cast<OSHeapCell*>(reinterpret_cast<char*>(t.Hd().free) + 8);
       },
       0, "OSCheckHeap: Failed ((uintptr_t)cell & 31) == 0 in 903"},
      {"allocated back link",
       [](OSCheckHeapTest& t, char*) { t.Hd().allocated->next->prev = nullptr; }, 0,
       "OSCheckHeap: Failed cell->next == nullptr || cell->next->prev == cell in 904"},
      {"allocated cell too small", [](OSCheckHeapTest& t, char*) { t.Hd().allocated->size = 32; }, 0,
       "OSCheckHeap: Failed 64 <= cell->size in 905"},
      {"allocated size not a multiple of 32",
       [](OSCheckHeapTest& t, char*) { t.Hd().allocated->size = 80; }, 0,
       "OSCheckHeap: Failed (cell->size & 31) == 0 in 906"},
      {"allocated total too large",
       [](OSCheckHeapTest& t, char*) { t.Hd().allocated->size = 1024; }, 0,
       "OSCheckHeap: Failed 0 < total && total <= hd->size in 909"},
      {"free head with prev", [](OSCheckHeapTest& t, char*) { t.Hd().free->prev = t.Hd().allocated; },
       0, "OSCheckHeap: Failed hd->free == nullptr || hd->free->prev == nullptr in 917"},
      {"free cell out of range",
       [](OSCheckHeapTest& t, char* o) { t.Hd().free->next = reinterpret_cast<OSHeapCell*>(o); }, 0,
       "OSCheckHeap: Failed inRange(cell, ArenaStart, ArenaEnd) in 920"},
      {"free cell misaligned",
       [](OSCheckHeapTest& t, char*) {
         t.Hd().free->next = reinterpret_cast<OSHeapCell*>(reinterpret_cast<char*>(t.Hd().free->next) + 4);
       },
       0, "OSCheckHeap: Failed ((uintptr_t)cell & 31) == 0 in 921"},
      {"free back link", [](OSCheckHeapTest& t, char*) { t.Hd().free->next->prev = nullptr; }, 0,
       "OSCheckHeap: Failed cell->next == nullptr || cell->next->prev == cell in 922"},
      {"free cell too small", [](OSCheckHeapTest& t, char*) { t.Hd().free->size = 0; }, 0,
       "OSCheckHeap: Failed 64 <= cell->size in 923"},
      {"free size not a multiple of 32", [](OSCheckHeapTest& t, char*) { t.Hd().free->size = 65; },
       0, "OSCheckHeap: Failed (cell->size & 31) == 0 in 924"},
      {"free cells touching",
       [](OSCheckHeapTest& t, char*) { t.Hd().free->size = 128; }, 0,
       "OSCheckHeap: Failed cell->next == nullptr || (char*)cell + cell->size < (char*)cell->next in 925"},
      {"free total too large",
       [](OSCheckHeapTest& t, char*) { t.Hd().free->next->size = 1024; }, 0,
       "OSCheckHeap: Failed 0 < total && total <= hd->size in 929"},
      {"total short of the size", [](OSCheckHeapTest& t, char*) { t.Hd().size += 32; }, 0,
       "OSCheckHeap: Failed total == hd->size in 936"},
  };
  for (const auto& c : cases) {
    // The damage is never undone, and the first case even removes the table, so each case needs a
    // fresh fixture. TearDown has to come first, or SetUp would overwrite arena_ and leak the old
    // buffer.
    TearDown();
    SetUp();
    c.corrupt(*this, outside);
    CaptureStdout();
    std::int32_t result = OSCheckHeap(c.heap);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(result, -1) << c.name;
    // Compared whole, so the check must stop at its first failure: a second report or a trailing
    // newline would fail the case.
    EXPECT_EQ(out, c.message) << c.name;
  }
}

TEST_F(OSCheckHeapTest, DumpListsBothListsAndInactiveEntries) {
  // Builds one row of the dump from the cell itself, because the addresses differ from run to run.
  // The third column is the address just past the cell, and a null link prints as 0.
  auto line = [](void* p) {
    auto* c = static_cast<OSHeapCell*>(p);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%lx\t%d\t%lx\t%lx\t%lx\n", reinterpret_cast<unsigned long>(c),
                  c->size, reinterpret_cast<unsigned long>(c) + c->size,
                  reinterpret_cast<unsigned long>(c->prev), reinterpret_cast<unsigned long>(c->next));
    return std::string(buf);
  };
  std::string expected = "\nOSDumpHeap(0):\naddr\tsize\t\tend\tprev\tnext\n--------Allocated\n" +
                         line(Hd().allocated) + line(Hd().allocated->next) + "--------Free\n" +
                         line(Hd().free) + line(Hd().free->next);
  CaptureStdout();
  OSDumpHeap(heap_);
  EXPECT_EQ(GetCapturedStdout(), expected);

  CaptureStdout();
  OSDumpHeap(1);
  EXPECT_EQ(GetCapturedStdout(), "\nOSDumpHeap(1):\n--------Inactive\n");
}

TEST_F(OSCheckHeapTest, VisitCoversAllocatedCellsOfActiveHeaps) {
  int other = OSMakeHeap(start_ + 2048, start_ + 4096);
  void* big = OSHeapAllocate(other, 500);
  int dropped = OSMakeHeap(start_ + 4096, start_ + 8192);
  OSHeapAllocate(dropped, 16);
  // The dropped heap still has a block in memory, which the visit must pass over.
  OSDropHeap(dropped);

  // The visitor captures nothing, so the vector needs static storage to be reachable from it. It
  // outlives the test body, hence the clear before use.
  static std::vector<std::pair<void*, std::int32_t>> seen;
  seen.clear();
  // The result is the number of table entries, not of active heaps, of which there are two here.
  EXPECT_EQ(OSVisitHeapBlocks([](void* p, std::int32_t size) { seen.emplace_back(p, size); }), kHeaps);
  // Heaps come in table order and blocks most recent first. Each pair holds the block's address,
  // not its header's, with the full cell size: 500 + 63 = 563 rounds down to 544.
  std::vector<std::pair<void*, std::int32_t>> expected = {{cells_[2], 64}, {cells_[0], 64}, {big, 544}};
  EXPECT_EQ(seen, expected);
}

// Random allocations and releases against the heap's own accounting; every block keeps its fill
// pattern until it is released, so overlapping cells show up.
TEST_F(OSHeapTest, RandomMixKeepsTheHeapConsistent) {
  constexpr std::size_t kSpan = 60000;
  int heap = MakeHeap(kSpan);
  // The fixed seed makes a failing step repeatable.
  std::mt19937 rng(11);
  struct Block {
    unsigned char* p;
    std::size_t n;
    unsigned char fill;
  };
  std::vector<Block> live;
  for (int step = 0; step < 20000; ++step) {
    // Slightly more allocations than releases let the heap fill up, so the run also reaches a full
    // and fragmented state. The test for an empty list comes first because a release would
    // otherwise take a remainder by zero.
    bool allocate = live.empty() || (rng() % 100) < 55;
    if (allocate) {
      std::size_t n = 1 + rng() % ((rng() % 8) == 0 ? 2000 : 120);
      auto* p = static_cast<unsigned char*>(OSHeapAllocate(heap, static_cast<std::ptrdiff_t>(n)));
      // A full heap is an expected outcome, not a failure.
      if (p == nullptr) continue;
      // The fill is the low byte of the step, so blocks made fewer than 256 steps apart have
      // different patterns.
      unsigned char fill = static_cast<unsigned char>(step);
      std::memset(p, fill, n);
      live.push_back({p, n, fill});
    } else {
      std::size_t i = rng() % live.size();
      Block b = live[i];
      ASSERT_TRUE(std::all_of(b.p, b.p + b.n, [&](unsigned char v) { return v == b.fill; }))
          << "block at step " << step << " was overwritten";
      OSHeapRelease(heap, b.p);
      // Order does not matter in the list, so the last block fills the gap. b is a copy, which
      // stays usable after this.
      live[i] = live.back();
      live.pop_back();
    }
    std::int32_t freeBytes = OSCheckHeap(heap);
    ASSERT_GE(freeBytes, 0) << "step " << step;
    std::int64_t used = 0;
    for (const Block& b : live) used += Cell(b.p)->size;
    // The sum falls short of the span by 32 bytes for each free cell, whose header the check's
    // result leaves out, so equality holds only when nothing is free.
    ASSERT_LE(used + freeBytes, static_cast<std::int64_t>(kSpan)) << "step " << step;
  }
  for (const Block& b : live) OSHeapRelease(heap, b.p);
  // 60000 is a multiple of 32, so no bytes are lost to rounding and one free cell must cover the
  // whole span, giving 59968.
  EXPECT_EQ(OSCheckHeap(heap), static_cast<std::int32_t>(kSpan) - 32) << "everything merged back";
}

}  // namespace
