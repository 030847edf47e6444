// Expanded heap: block placement edge cases, release and joining, resize, tail and group frees,
// state records, check and dump texts, and the fatal paths.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "Zcore/ZCOExpHeap.h"
#include "heap_test_support.h"

namespace {

using heap_test::addressOf;
using heap_test::consoleAddress;
using heap_test::expectTiling;

// Builds small heaps at fixed console addresses and compares exact sizes, addresses and printed
// text after a few calls. make() replaces the current heap and makes it the root, so table-driven
// tests can start each row afresh, and TearDown ends the last heap through drop(). Many expected
// numbers rest on one sum: a block costs a 32-byte header plus its data in steps of 16.
// expectTiling() follows the changes to the heap, and tests that free everything look for the
// single free block of heap size less 32.
constexpr std::uint32_t kBase = 0x81000000u;

class ExpHeapTest : public ::testing::Test {
protected:
  void TearDown() override { drop(); }

  // A heap over [address, address + size) of console memory; its record lives in the fixture.
  ZCOExpHeap* make(std::uint32_t address, std::uint32_t size, bool reportErrors = false) {
    // The new heap is built in the same record, so the former one has to be ended first.
    drop();
    heap = ::new (record) ZCOExpHeap(consoleAddress(address), size, nullptr, reportErrors);
    ZCOHeap::makeRootHeap(heap);
    return heap;
  }
  void drop() {
    // Makes a second call harmless: make() calls this before the first heap exists, and TearDown
    // calls it after tests that built none in this process.
    if (heap == nullptr) return;
    heap->~ZCOExpHeap();
    heap = nullptr;
    ZCOHeap::makeRootHeap(nullptr);
    ZCOHeap::makeCurrentHeap(nullptr);
    ZCOHeap::makeSystemHeap(nullptr);
  }
  std::string dumpText(bool sorted) {
    ::testing::internal::CaptureStdout();
    const bool ok = sorted ? heap->dumpSorted() : heap->dump();
    // EXPECT rather than ASSERT, so that a failed dump still reaches the line that ends the
    // capture.
    EXPECT_TRUE(ok);
    return ::testing::internal::GetCapturedStdout();
  }

  alignas(16) unsigned char record[sizeof(ZCOExpHeap)];
  ZCOExpHeap* heap = nullptr;
};

TEST_F(ExpHeapTest, ZeroSizeTakesSixteenBytes) {
  make(kBase, 0x400);
  void* p = heap->alloc(0, 0);
  ASSERT_NE(p, nullptr);
  // The size is rounded up to one 16-byte unit, so the pointer is a real block that can be freed.
  EXPECT_EQ(heap->getSize(p), 16);
  EXPECT_EQ(addressOf(p) % 16, 0u);
  expectTiling(heap);
}

// One free block of 0x400 - 32 = 992 bytes; what a head allocation of each size leaves behind.
TEST_F(ExpHeapTest, HeadAllocationTakesWholeBlockWhenTheRestCannotHoldAHeader) {
  struct Case {
    std::uint32_t request;
    std::int32_t blockSize;   // getSize afterwards
    int freeBlocks;           // count of free blocks left
    std::int32_t freeSize;    // size of the free block left, when there is one
  } cases[] = {
      {992, 992, 0, 0},   // exactly the free size
      {976, 992, 0, 0},   // 16 less: the rest cannot hold a header
      {961, 992, 0, 0},   // rounds up to 976
      {960, 960, 1, 0},   // 32 less: a free block of size 0 remains
      {944, 944, 1, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "request " << c.request);
    make(kBase, 0x400);
    void* p = heap->alloc(c.request, 0);
    ASSERT_NE(p, nullptr);
    // getSize() gives the size of the block, not of the request. 961 rounds to 976, and the 16
    // bytes over cannot hold a 32-byte header, so the caller sees 992.
    EXPECT_EQ(heap->getSize(p), c.blockSize);
    int count = 0;
    // In the rows with freeBlocks 0 the body never runs, so their freeSize plays no part. For 944
    // the rest is 992 - 944 - 32 = 16.
    for (ZCOExpBlock* b = heap->mFreeHead; b != nullptr; b = b->mNext, ++count) EXPECT_EQ(b->mSize, c.freeSize);
    EXPECT_EQ(count, c.freeBlocks);
    expectTiling(heap);
    EXPECT_TRUE(heap->check());
    heap->free(p);
    expectTiling(heap);
    ASSERT_NE(heap->mFreeHead, nullptr);
    EXPECT_EQ(heap->mFreeHead->mSize, 992);
  }
}

// A gap of 32 or more has room for a header and becomes a free block of gap - 32 bytes; a smaller
// one is noted in the used block's flags. Start 0x30 puts the data at 0x50, the next multiple of
// 64 is 0x80, and the gap of 48 leaves 16 free bytes.
TEST_F(ExpHeapTest, AlignedHeadAllocationKeepsOrCarriesTheGap) {
  struct Case {
    const char* name;
    std::uint32_t start;          // the free block's data lies 32 bytes behind
    std::int32_t leadingFree;     // size of the free block left in front, -1 for none
    std::uint8_t gapInFlags;
  } cases[] = {
      {"data 16 past a multiple of 64: gap 48 stays free in front", kBase + 0x30, 16, 0},
      {"data 48 past a multiple of 64: gap 16 travels with the block", kBase + 0x10, -1, 16},
      {"data 32 past: gap 32 leaves a free block of size 0", kBase + 0x40, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.start, 0x400);
    void* p = heap->alloc(0x40, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(addressOf(p) % 64, 0u);
    ZCOExpBlock* block = ZCOExpBlock::of(p);
    EXPECT_EQ(block->gap(), c.gapInFlags);
    if (c.leadingFree >= 0) {
      // The free block in front keeps the header at the heap's start, and the used header follows
      // directly behind its data.
      ASSERT_EQ(addressOf(heap->mFreeHead), c.start);
      EXPECT_EQ(heap->mFreeHead->mSize, c.leadingFree);
      EXPECT_EQ(addressOf(heap->mFreeHead->dataEnd()), addressOf(block)) << "used header right behind it";
    } else {
      // With start 0x10 the data moves from 0x30 to 0x40 and the header to 0x20. Taking off the
      // gap of 16 gives the start again, which is how the skipped bytes stay accounted for.
      EXPECT_EQ(addressOf(block) - block->gap(), c.start);
    }
    expectTiling(heap);
    heap->free(p);
    ASSERT_NE(heap->mFreeHead, nullptr);
    EXPECT_EQ(heap->mFreeHead, heap->mFreeTail) << "one free block again";
    // Had the carried gap been lost, the size here would be 16 short.
    EXPECT_EQ(heap->mFreeHead->mSize, 0x400 - 32) << "the gap came back with the block";
    EXPECT_TRUE(heap->check());
  }
}

// Free blocks of 0x100 bytes at the start, 0x40 behind a small used block, then the rest: best fit
// takes the smallest block that fits, first fit the lowest, alignment gap included.
TEST_F(ExpHeapTest, BestFitTakesTheSmallestFittingBlockFirstFitTheLowest) {
  struct Case {
    std::uint32_t size;
    std::int32_t alignment;
    std::uint32_t bestFit;   // data offset from the heap start
    std::uint32_t firstFit;
  } cases[] = {
      {0x40, 0, 0x170, 0x20},     // the 0x40 block fits exactly
      {0x30, 64, 0x180, 0x40},    // both fit once their gaps (16 and 32) are counted
      {0x40, 64, 0x40, 0x40},     // with its gap of 16 the 0x40 block is too small
      {0x200, 0, 0x200, 0x200},   // only the rest fits
      {0x100, 256, 0x200, 0x200},
  };
  for (const Case& c : cases) {
    for (const std::uint8_t mode : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "size " << c.size << " align " << c.alignment << " mode " << int{mode});
      make(kBase, 0x1000);
      // Offsets from the heap start: the first block's data is at 0x20, the middle one's at 0x170
      // and the rest's at 0x200. For 0x30 bytes at alignment 64 the middle block needs 0x30 + 0x10
      // = 0x40, which is just what it has.
      void* front = heap->alloc(0x100, 0);
      // The two 0x10 blocks stay allocated, so the blocks freed around them cannot join.
      heap->alloc(0x10, 0);
      void* middle = heap->alloc(0x40, 0);
      heap->alloc(0x10, 0);
      heap->free(front);
      heap->free(middle);
      // Set only after the layout is in place, so that both modes search the same free list.
      heap->mAllocMode = mode;
      void* p = heap->alloc(c.size, c.alignment);
      EXPECT_EQ(addressOf(p), kBase + (mode == 0 ? c.bestFit : c.firstFit));
      expectTiling(heap);
    }
  }
}

TEST_F(ExpHeapTest, TailAllocationsComeFromTheTopAligned) {
  make(kBase, 0x400);
  struct Case {
    std::uint32_t size;
    std::int32_t alignment;
    std::uint32_t dataAlignment;
  } cases[] = {{0x10, -4, 16}, {100, -64, 64}, {1, -32, 32}, {0x30, -256, 256}, {4, -16, 16}};
  // Upper limit for the next allocation, at first the end of the heap.
  std::uintptr_t below = addressOf(heap->end());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "size " << c.size << " align " << c.alignment);
    void* p = heap->alloc(c.size, c.alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(addressOf(p) % c.dataAlignment, 0u);
    EXPECT_TRUE(ZCOExpBlock::of(p)->isTail());
    // Compares the end of the data asked for, since the block may reach further up after its
    // address was rounded down.
    EXPECT_LE(addressOf(p) + c.size, below) << "each tail block lies below the previous one";
    // The next block has to end where this one begins, header and any gap included. After the
    // first allocation the data is at 0x3F0 and the limit drops to 0x3D0.
    below = addressOf(ZCOExpBlock::of(p)) - ZCOExpBlock::of(p)->gap();
    expectTiling(heap);
  }
}

TEST_F(ExpHeapTest, FreeingInAnyOrderJoinsToOneBlock) {
  // Address neighbours are met in different ways: joining forwards, backwards, and on both sides
  // at once when a block between two free ones is released.
  const int orders[][6] = {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {1, 3, 5, 0, 2, 4}, {2, 0, 4, 5, 1, 3}};
  const std::int32_t aligns[6] = {0, -4, 64, -128, 16, 32};
  for (const auto& order : orders) {
    // The odd start makes a gap travel with a block: the last allocation would have its data at
    // offset 0x1B0 and moves to 0x1C0 for alignment 32, a gap of 16.
    make(kBase + 0x10, 0x1000);
    void* p[6];
    for (int i = 0; i < 6; ++i) ASSERT_NE(p[i] = heap->alloc(40 + 24 * i, aligns[i]), nullptr);
    for (int i : order) {
      heap->free(p[i]);
      expectTiling(heap);
    }
    EXPECT_EQ(heap->mFreeHead, heap->mFreeTail);
    EXPECT_EQ(heap->mFreeHead->mSize, 0x1000 - 32);
    EXPECT_TRUE(heap->isEmpty());
    EXPECT_TRUE(heap->check());
  }
}

TEST_F(ExpHeapTest, InvalidPointersAreIgnored) {
  make(kBase, 0x400);
  void* p = heap->alloc(0x20, 0);
  heap->free(p);
  heap->free(p);  // second free finds no signature
  expectTiling(heap);
  // In order: null, an address inside the first header, the data address of the block just freed,
  // a misaligned one within it, and one beyond the 0x400-byte heap.
  void* bad[] = {nullptr, consoleAddress(kBase + 8), consoleAddress(kBase + 0x20), consoleAddress(kBase + 0x28),
                 consoleAddress(kBase + 0x800)};
  for (void* b : bad) {
    SCOPED_TRACE(::testing::Message() << "pointer " << b);
    EXPECT_EQ(heap->getSize(b), -1);
    EXPECT_EQ(heap->resize(b, 0x40), -1);
    heap->free(b);
    expectTiling(heap);
  }
  // None of the refused calls may have changed the free space.
  EXPECT_EQ(heap->totalFreeSize(), 0x400 - 32);
}

TEST_F(ExpHeapTest, ResizeGrowsOnlyIntoAFollowingFreeBlock) {
  make(kBase, 0x400);
  void* a = heap->alloc(0x20, 0);
  void* b = heap->alloc(0x20, 0);
  EXPECT_EQ(heap->resize(a, 0x40), -1) << "the next block is used";
  EXPECT_EQ(heap->getSize(a), 0x20);
  heap->free(b);
  // Freeing b joined it with the rest, so a free block of 0x3A0 bytes now begins right behind a.
  EXPECT_EQ(heap->resize(a, 0x100), 0x100) << "grows in place";
  EXPECT_EQ(heap->getSize(a), 0x100);
  expectTiling(heap);
  // The 0x20 bytes given up would hold a header and no data, so the size stays 0x100.
  EXPECT_EQ(heap->resize(a, 0x100 - 0x20), 0x100) << "shrinking by 32 or less keeps the block";
  EXPECT_EQ(heap->resize(a, 0x40), 0x40) << "shrinking by more gives the tail back";
  expectTiling(heap);
  EXPECT_EQ(heap->resize(a, 0x400), -1) << "larger than the whole heap";
  // In 32 bits 0xFFFFFFFF + 15 wraps to 14 and rounds down to 0, which would pass for a tiny
  // request.
  EXPECT_EQ(heap->resize(a, 0xFFFFFFFFu), -1) << "rounding would wrap";
  EXPECT_EQ(heap->getSize(a), 0x40);
  expectTiling(heap);
}

TEST_F(ExpHeapTest, FreeTailLeavesHeadAllocationsAlone) {
  make(kBase, 0x800);
  void* h1 = heap->alloc(0x30, 0);
  void* t1 = heap->alloc(0x30, -4);
  // Alignment 32 moves the data from offset 0x70 to 0x80. The gap of 16 is not part of the size,
  // which is why getSize() must still give 0x50.
  void* h2 = heap->alloc(0x50, 32);
  void* t2 = heap->alloc(0x30, -64);
  // The patterns show that releasing the tail blocks writes nothing into the head allocations.
  std::memset(h1, 0xA1, 0x30);
  std::memset(h2, 0xA2, 0x50);
  heap->freeTail();
  EXPECT_EQ(heap->getSize(t1), -1);
  EXPECT_EQ(heap->getSize(t2), -1);
  EXPECT_EQ(heap->getSize(h1), 0x30);
  EXPECT_EQ(heap->getSize(h2), 0x50);
  for (int i = 0; i < 0x30; ++i) ASSERT_EQ(static_cast<unsigned char*>(h1)[i], 0xA1);
  for (int i = 0; i < 0x50; ++i) ASSERT_EQ(static_cast<unsigned char*>(h2)[i], 0xA2);
  expectTiling(heap);
}

TEST_F(ExpHeapTest, GroupsAreStampedCountedAndFreed) {
  make(kBase, 0x800);
  EXPECT_EQ(heap->groupId(), 255);
  // setGroupId() returns the former id. A block keeps the group that was set when it was
  // allocated, so a and b stay in 3 after the change to 5.
  EXPECT_EQ(heap->setGroupId(3), 255);
  void* a = heap->alloc(0x10, 0);
  void* b = heap->alloc(0x30, -4);
  EXPECT_EQ(heap->setGroupId(5), 3);
  void* c = heap->alloc(0x20, 0);
  // Group sizes count the header of each block: 48 + 80 = 128.
  EXPECT_EQ(heap->usedSizeOfGroup(3), (0x10 + 32) + (0x30 + 32));
  EXPECT_EQ(heap->usedSizeOfGroup(5), 0x20u + 32);
  EXPECT_EQ(heap->totalUsedSize(), (0x10 + 32) + (0x30 + 32) + (0x20 + 32u));
  EXPECT_EQ(heap->freeGroup(3), 2);
  EXPECT_EQ(heap->getSize(a), -1);
  EXPECT_EQ(heap->getSize(b), -1);
  EXPECT_EQ(heap->getSize(c), 0x20);
  // A group with nothing left gives 0, not an error.
  EXPECT_EQ(heap->freeGroup(3), 0);
  expectTiling(heap);
}

TEST_F(ExpHeapTest, StateRecordsMatchOnlyWhenTheSameBlocksAreUsed) {
  make(kBase, 0x800);
  heap->setGroupId(7);
  void* keep = heap->alloc(0x40, 0);
  ZCOHeapState before(heap, false);
  ZCOHeapState groupBefore(heap, 7, false);
  EXPECT_EQ(before.mUsedSize, 0x40u + 32 + 32) << "the whole heap counts the free block's header as used";
  // The code depends on where the used block's header lies, so a block of equal size elsewhere
  // does not pass for the same state.
  EXPECT_EQ(before.mCheckCode, 3u * static_cast<std::uint32_t>(addressOf(ZCOExpBlock::of(keep))));
  EXPECT_EQ(groupBefore.mUsedSize, 0x40u + 32);
  void* extra = heap->alloc(0x40, 0);
  ZCOHeapState during(heap, false);
  // One more used block changes the record, although keep itself has not moved.
  EXPECT_FALSE(heap->compareState(before, during));
  heap->free(extra);
  ZCOHeapState after(heap, false);
  // Releasing extra restores the same set of used blocks, and the records match again.
  EXPECT_TRUE(heap->compareState(before, after));
  ZCOHeapState otherGroup(heap, 9, false);
  EXPECT_EQ(otherGroup.mUsedSize, 0u);
}

TEST_F(ExpHeapTest, DumpTexts) {
  make(kBase, 0x400);
  void* a = heap->alloc(0x20, 0);
  ASSERT_NE(heap->alloc(0x40, -4), nullptr);
  // Alignment 64 moves the data from offset 0x60 to 0x80, and the gap of 32 leaves a free block of
  // size 0 behind a.
  ASSERT_NE(heap->alloc(0x10, 64), nullptr);
  // Joins a with that empty block: 0x20 + 32 + 0 = 0x40, the size of the first free block in the
  // text.
  heap->free(a);
  // The address column shows data addresses, while the two pointer columns show headers, 32 bytes
  // lower. The unsorted list puts the tail block first. Used bytes are 0x40 + 32 + 0x10 + 32 =
  // 144.
  EXPECT_EQ(dumpText(false),
            " attr  address:   size    gid aln   prev_ptr next_ptr\n"
            "(Used Blocks)\n"
            " temp 810003c0: 00000040  255   0  (00000000 81000060)\n"
            "alloc 81000080: 00000010  255   0  (810003a0 00000000)\n"
            "(Free Blocks)\n"
            " free 81000020: 00000040    0   0  (00000000 81000090)\n"
            " free 810000b0: 000002f0    0   0  (81000000 00000000)\n"
            "144 / 1024 bytes ( 14.06%) used (U:2 F:2)\n");
  // The same blocks by address. The links are printed as they are in the heap, so only the order
  // of the used lines differs.
  EXPECT_EQ(dumpText(true),
            " attr  address:   size    gid aln   prev_ptr next_ptr\n"
            "(Used Blocks)\n"
            "alloc 81000080: 00000010  255   0  (810003a0 00000000)\n"
            " temp 810003c0: 00000040  255   0  (00000000 81000060)\n"
            "(Free Blocks)\n"
            " free 81000020: 00000040    0   0  (00000000 81000090)\n"
            " free 810000b0: 000002f0    0   0  (81000000 00000000)\n"
            "144 / 1024 bytes ( 14.06%) used (U:2 F:2)\n");
  make(kBase, 0x400);
  // Here the free block's header is not counted, so an untouched heap shows 0 bytes used.
  EXPECT_EQ(dumpText(false),
            " attr  address:   size    gid aln   prev_ptr next_ptr\n"
            "(Used Blocks)\n"
            " NONE\n"
            "(Free Blocks)\n"
            " free 81000020: 000003e0    0   0  (00000000 00000000)\n"
            "0 / 1024 bytes (  0.00%) used (U:0 F:1)\n");
}

TEST_F(ExpHeapTest, CheckReportsADamagedBlock) {
  make(kBase, 0x400);
  void* a = heap->alloc(0x20, 0);
  ASSERT_NE(heap->alloc(0x20, 0), nullptr);
  ZCOExpBlock::of(a)->mSignature = 0x5859;  // 'XY'
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(heap->check());
  // The message names the header address, not the data address, and prints the signature as two
  // characters.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            ":::addr 81000000: bad heap signature. (XY)\n"
            ":::there is some error in this heap!\n");
  // The signature is repaired first, so that the second check can only trip over the size.
  ZCOExpBlock::of(a)->mSignature = ZCOExpBlock::kSignature;
  ZCOExpBlock::of(a)->mSize += 16;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(heap->check());
  // The block sizes and headers now add up to 0x410, which is 16 more than the heap has.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            ":::bad total memory block size (00000400, 00000410)\n"
            ":::there is some error in this heap!\n");
}

TEST_F(ExpHeapTest, FailedAllocationReportsAndCallsTheCallback) {
  make(kBase, 0x400, true);
  // Static because a lambda without captures is needed to pass as a plain function pointer, and it
  // can still reach these.
  static ZCOHeap* seenHeap;
  static std::uint32_t seenSize;
  static std::int32_t seenAlignment;
  seenHeap = nullptr;
  // The callback is process-wide, so the former one is kept and put back at the end.
  ZCOAllocFailureCallback previous = ZCOHeap::setAllocFailureCallback(
      [](ZCOHeap* h, std::uint32_t size, std::int32_t alignment) {
        seenHeap = h;
        seenSize = size;
        seenAlignment = alignment;
      });
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(heap->alloc(0x1000, -32), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), ":::cannot alloc memory (0x1000 byte).\n");
  EXPECT_EQ(seenHeap, heap);
  EXPECT_EQ(seenSize, 0x1000u);
  EXPECT_EQ(seenAlignment, -32);
  heap->setReportErrors(false);
  // Cleared so that the pointer from the first failure cannot be taken for a second call.
  seenHeap = nullptr;
  ::testing::internal::CaptureStdout();
  // In 32 bits 0xFFFFFFF8 + 15 wraps to 7 and rounds down to 0, so a rounding done too narrowly
  // would hand out a block.
  EXPECT_EQ(heap->alloc(0xFFFFFFF8u, 0), nullptr) << "rounding must not wrap to a small block";
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(seenHeap, nullptr) << "no callback without the report flag";
  ZCOHeap::setAllocFailureCallback(previous);
  expectTiling(heap);
}

using ExpHeapDeathTest = ExpHeapTest;

// Blocks a and b have their headers at offsets 0 and 0x40. Enlarged by 0x40, the free block ends
// at 0x80 and covers b's header and data, so releasing b must stop instead of joining.
TEST_F(ExpHeapDeathTest, OverlappingBlocksStopTheProgram) {
  // In this style the child process runs the test from its beginning instead of continuing from a
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The heap is built inside the statement, so it exists only in the child. The exit code must be
  // 3, and the text is looked for in standard error.
  EXPECT_EXIT(
      {
        make(kBase, 0x400);
        void* a = heap->alloc(0x20, 0);
        void* b = heap->alloc(0x20, 0);
        heap->alloc(0x20, 0);
        heap->free(a);
        heap->mFreeHead->mSize += 0x40;  // now reaches into b
        heap->free(b);
      },
      ::testing::ExitedWithCode(3), "ExpHeap:1808: :::: Bad Block");
}

// Passing nullptr selects the default callback. The heap needs its report flag on, because a
// failure without it makes no call, and 0x800 bytes cannot fit in 0x400.
TEST_F(ExpHeapDeathTest, DefaultFailureCallbackStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        make(kBase, 0x400, true);
        ZCOHeap::setAllocFailureCallback(nullptr);
        heap->alloc(0x800, 0);
      },
      ::testing::ExitedWithCode(3), "ZCOHeap:694: abort");
}

}  // namespace
