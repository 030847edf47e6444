// Solid heap: both ends, exhaustion, tail release, refusals, dump text and shrinking to fit.
#include <gtest/gtest.h>

#include <new>

#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOSolidHeap.h"
#include "heap_test_support.h"

namespace {

using heap_test::addressOf;
using heap_test::consoleAddress;

// This address is spelled out in the expected messages and dump text below, for example 81600000
// for the first head block and 816003c0 for a 0x40-byte tail block. Moving the heap means changing
// those strings as well.
constexpr std::uint32_t kStart = 0x81600000u;

class SolidHeapTest : public ::testing::Test {
protected:
  // The heap object is built in the fixture's own buffer, apart from the memory it manages, so all
  // 0x400 bytes start out free and the first head block begins exactly at kStart.
  void SetUp() override { heap = ::new (record) ZCOSolidHeap(consoleAddress(kStart), 0x400, nullptr, false); }
  void TearDown() override {
    // Placement new has no matching delete, so the destructor is called by hand. The process-wide
    // heap pointers are cleared afterwards because one still naming this heap would dangle once
    // the fixture is gone.
    heap->~ZCOSolidHeap();
    ZCOHeap::makeRootHeap(nullptr);
    ZCOHeap::makeCurrentHeap(nullptr);
    ZCOHeap::makeSystemHeap(nullptr);
  }
  // Runs the action and returns what it printed. A failing EXPECT inside the action also prints to
  // stdout, so its text ends up in the returned string and the outer comparison then fails too.
  std::string captured(auto&& action) {
    ::testing::internal::CaptureStdout();
    action();
    return ::testing::internal::GetCapturedStdout();
  }

  alignas(16) unsigned char record[sizeof(ZCOSolidHeap)];
  ZCOSolidHeap* heap = nullptr;
};

TEST_F(SolidHeapTest, AllocatesFromBothEnds) {
  struct Case {
    std::uint32_t size;
    std::int32_t alignment;
    std::uint32_t expectedOffset;  // from the heap's start
    // The size is rounded up to the alignment, at least 16, and the free size is the gap between
    // the two ends. In the third row the head moves from 0x10 to 0x40 and takes 0x40 for 0x11
    // bytes, ending at 0x80; the tail stands at 0x3E0, so 0x360 is left.
    std::uint32_t freeAfter;
  } cases[] = {
      {1, 0, 0x000, 0x3F0},     // 16 bytes from the head
      {1, -32, 0x3E0, 0x3D0},   // 32 bytes from the tail, 32-aligned
      {0x11, 64, 0x040, 0x360}, // head moves up to 64, then 0x40 rounded
      {8, -4, 0x3D0, 0x350},
  };
  // The rows share one heap and build on each other, so reordering or inserting a row changes the
  // offsets and free sizes of those after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "alloc(" << c.size << ", " << c.alignment << ")");
    void* p = heap->alloc(c.size, c.alignment);
    EXPECT_EQ(addressOf(p) - kStart, c.expectedOffset);
    EXPECT_EQ(heap->getFreeSize(), static_cast<std::int32_t>(c.freeAfter));
    EXPECT_TRUE(heap->check());
  }
}

TEST_F(SolidHeapTest, EndsMeetExactlyThenRefuse) {
  ASSERT_NE(heap->alloc(0x200, 0), nullptr);
  ASSERT_NE(heap->alloc(0x200, -16), nullptr) << "used bytes equal to the free size";
  EXPECT_EQ(heap->getFreeSize(), 0);
  // The messages give the rounded size, not the requested one: 1 byte is reported as 0x10 here and
  // as 0x40 with an alignment of 64.
  EXPECT_EQ(captured([&] { EXPECT_EQ(heap->alloc(1, 0), nullptr); }),
            "allocFromHead: cannot alloc memory (0x10 byte).\n");
  EXPECT_EQ(captured([&] { EXPECT_EQ(heap->alloc(1, -64), nullptr); }),
            "allocFromTail: cannot alloc memory (0x40 byte).\n");
  // This size is already a multiple of 16, so rounding leaves it alone. Read as signed it is -16,
  // and subtracting it from a 32-bit address would land 16 bytes higher, so the refusal has to
  // come from comparing sizes without wrapping.
  EXPECT_EQ(captured([&] { EXPECT_EQ(heap->alloc(0xFFFFFFF0u, -16), nullptr); }),
            "allocFromTail: cannot alloc memory (0xfffffff0 byte).\n");
  EXPECT_TRUE(heap->check());
}

TEST_F(SolidHeapTest, FreeTailKeepsTheHeadAllocations) {
  void* head = heap->alloc(0x100, 0);
  heap->alloc(0x40, -4);
  heap->alloc(0x40, -4);
  // Both tail blocks go at once: the free size rises from 0x280 to 0x300. The next head allocation
  // must then follow the first one directly, which shows that the head end did not move.
  heap->freeTail();
  EXPECT_EQ(heap->getFreeSize(), 0x300);
  EXPECT_EQ(heap->alloc(0x10, 0), static_cast<std::uint8_t*>(head) + 0x100);
  heap->releaseAll();
  EXPECT_EQ(heap->getFreeSize(), 0x400);
}

TEST_F(SolidHeapTest, SingleFreesAndResizesAreRefused) {
  void* p = heap->alloc(0x20, 0);
  EXPECT_EQ(captured([&] { heap->free(p); }), "free: cannot free memory block (81600000)\n");
  // The refused size is printed in decimal, so 0x40 appears as 64, while the address is in
  // hexadecimal.
  EXPECT_EQ(captured([&] { EXPECT_EQ(heap->resize(p, 0x40), -1); }),
            "resize: cannot resize memory block (81600000: 64)\n");
  EXPECT_EQ(captured([&] { EXPECT_EQ(heap->getSize(p), -1); }), "getSize: cannot get memory block size (81600000)\n");
  EXPECT_EQ(heap->getFreeSize(), 0x3E0);
}

TEST_F(SolidHeapTest, DumpText) {
  heap->alloc(0x100, 0);
  heap->alloc(0x40, -4);
  EXPECT_EQ(captured([&] { EXPECT_TRUE(heap->dump()); }),
            "\nZCOSolidHeap dump\n"
            "attr  address:   size\n"
            "head 81600000: 00000100\n"
            "tail 816003c0: 00000040\n"
            "320 / 1024 bytes ( 31.25%) used\n");
  // Upsets the bookkeeping on purpose. The blocks hold 0x140 bytes and the free size goes from
  // 0x2C0 to 0x2D0, so check() adds up 0x410 against a heap of 0x400.
  heap->mFreeSize += 16;
  EXPECT_EQ(captured([&] { EXPECT_FALSE(heap->check()); }),
            "check: bad total memory block size (00000400, 00000410)\n");
}

TEST_F(SolidHeapTest, StateRecords) {
  heap->alloc(0x40, 0);
  ZCOHeapState a(heap, false);
  EXPECT_EQ(a.mUsedSize, 0x40u);
  // The heap's end, where the tail also stands while nothing is taken from it, counts three times
  // and the head position once. The sum exceeds 32 bits and wraps, which is well defined for
  // unsigned values.
  EXPECT_EQ(a.mCheckCode, 3u * (kStart + 0x400) + (kStart + 0x40));
  heap->alloc(0x10, -4);
  ZCOHeapState b(heap, false);
  EXPECT_FALSE(heap->compareState(a, b));
}

TEST(SolidHeapAdjustTest, ShrinksItsBlockToTheHeadAllocations) {
  alignas(16) unsigned char record[sizeof(ZCOExpHeap)];
  auto* parent = ::new (record) ZCOExpHeap(consoleAddress(0x81680000u), 0x10000, nullptr, false);
  ZCOHeap::makeRootHeap(parent);
  ZCOSolidHeap* solid = ZCOSolidHeap::create(0x2000, parent, false);
  ASSERT_NE(solid, nullptr);
  solid->alloc(0x50, 0);
  solid->alloc(0x100, -4);
  const std::int32_t block = solid->adjustSize();
  // Only the head part survives: 0x50 bytes rounded up to 32 give 0x60, plus the room for the
  // heap's own record. The 16 bytes of rounding are not offered again, hence the free size of 0
  // below.
  EXPECT_EQ(block, static_cast<std::int32_t>(kZCOSolidHeapRecordSpace + 0x60));
  EXPECT_EQ(parent->getSize(solid), block);
  EXPECT_EQ(solid->size(), 0x60u);
  EXPECT_EQ(solid->getFreeSize(), 0);
  EXPECT_TRUE(solid->check());
  EXPECT_TRUE(parent->check());
  // The heap's record lies inside the block that the parent gives out, so the destructor has to
  // run before that block is freed.
  solid->~ZCOSolidHeap();
  ZCOHeap::free(solid, parent);
  EXPECT_TRUE(parent->isEmpty());
  ZCOSolidHeap orphan(consoleAddress(0x816A0000u), 0x100, nullptr, false);
  EXPECT_EQ(orphan.adjustSize(), -1) << "no parent";
  parent->~ZCOExpHeap();
  ZCOHeap::makeRootHeap(nullptr);
  ZCOHeap::makeCurrentHeap(nullptr);
  ZCOHeap::makeSystemHeap(nullptr);
}

// Counts its destructions; lives in engine heap memory.
struct Probe : ZCODisposable {
  explicit Probe(int* deaths) : mDeaths(deaths) {}
  // No test code calls this directly. A death is counted only when a heap destroys the object,
  // either while shrinking or in its own destructor.
  ~Probe() override { ++*mDeaths; }
  int* mDeaths;
};

// Shrinking gives up the tail allocations: their objects die before an expanded parent writes its
// free block header over the lowest of them. A parent that cannot shrink keeps everything alive.
TEST(SolidHeapAdjustTest, TailObjectsDieBeforeTheParentTakesTheirMemoryBack) {
  struct Case {
    const char* parent;
    bool expandedParent;
    int deathsAtAdjust;
    std::uint32_t sizeAfter;
  } cases[] = {
      {"expanded", true, 1, 0x100},
      {"solid", false, 0, 0x200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parent);
    alignas(16) unsigned char record[sizeof(ZCOExpHeap)];
    auto* root = ::new (record) ZCOExpHeap(consoleAddress(0x816C0000u), 0x10000, nullptr, false);
    ZCOHeap::makeRootHeap(root);
    ZCOHeap* parent = c.expandedParent ? static_cast<ZCOHeap*>(root) : ZCOSolidHeap::create(0x1000, root, false);
    ASSERT_NE(parent, nullptr);
    // Adding the record space leaves exactly 0x200 bytes to manage, which is the size expected
    // when the parent cannot shrink the block.
    ZCOSolidHeap* solid = ZCOSolidHeap::create(kZCOSolidHeapRecordSpace + 0x200, parent, false);
    ASSERT_NE(solid, nullptr);
    ASSERT_NE(solid->alloc(0xF0, 0), nullptr);
    // The tail object starts where the head part (0xF0 rounded up to 32) ends.
    void* tail = solid->alloc(0x100, -16);
    ASSERT_EQ(addressOf(tail), addressOf(solid->start()) + 0x100);
    int deaths = 0;
    ::new (tail) Probe(&deaths);

    ::testing::internal::CaptureStdout();
    solid->adjustSize();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(deaths, c.deathsAtAdjust);
    EXPECT_EQ(solid->size(), c.sizeAfter);
    EXPECT_TRUE(root->check());
    solid->~ZCOSolidHeap();
    // With the expanded parent the object already died in adjustSize(), so the heap's destructor
    // must not reach it again. With the solid parent this is its first and only destruction.
    EXPECT_EQ(deaths, 1) << "destroyed exactly once";
    root->~ZCOExpHeap();
    heap_test::forgetProcessHeaps();
  }
}

}  // namespace
