// OS-backed heap: allocation through the OS heap, its refusals and a full OS heap table.
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>

#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOStdHeap.h"
#include "heap_test_support.h"
#include "port/console/osheap/os_heap.h"

namespace {

using heap_test::addressOf;
using heap_test::consoleAddress;

TEST(StdHeapTest, WrapsAnOSHeap) {
  // The table size of 2 is what the end of this test relies on. The parent heap, and with it each
  // OS-backed heap made below, lies inside the address range given here.
  OSSetupHeaps(consoleAddress(0x81800000u), consoleAddress(0x81900000u), 2);
  alignas(16) unsigned char record[sizeof(ZCOExpHeap)];
  auto* parent = ::new (record) ZCOExpHeap(consoleAddress(0x81810000u), 0x20000, nullptr, false);
  ZCOHeap::makeRootHeap(parent);

  ZCOStdHeap* heap = ZCOStdHeap::create(0x2010, parent, false);
  ASSERT_NE(heap, nullptr);
  ASSERT_NE(heap->mOSHeap, -1);
  EXPECT_EQ(heap->heapTag(), 0x53544448u);
  void* p = heap->alloc(100, 64);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(addressOf(p) % 32, 0u);
  EXPECT_GE(heap->getSize(p), 100);
  EXPECT_EQ(heap->getSize(consoleAddress(0x81000000u)), -1) << "not a cell of this heap";
  EXPECT_TRUE(heap->check());
  heap->free(p);
  EXPECT_TRUE(heap->check());

  ::testing::internal::CaptureStdout();
  // The request is larger than the whole 0x2010-byte heap, so it fails however empty the heap is.
  EXPECT_EQ(heap->alloc(0x4000, 0), nullptr);
  heap->freeTail();
  EXPECT_EQ(heap->getFreeSize(), -1);
  // The block was freed above, but the call is refused and only prints the address, so the memory
  // is not touched. That address is chosen by the OS heap, which is why the expected text is
  // formatted at run time.
  EXPECT_EQ(heap->resize(p, 8), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "alloc: cannot alloc memory (0x4000 byte).\n"
            "freeTail: freeTail() is not work\n"
            "getFreeSize: cannot get free size\n"
            "resize: cannot resize memory block (" +
                [&] {
                  char text[16];
                  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned int>(addressOf(p)));
                  return std::string(text);
                }() +
                ": 8)\n");

  void* q = heap->alloc(0x100, 0);
  // This ends the life of q without a free: the OS heap is rebuilt, so pointers from before the
  // call must not be used or freed.
  heap->releaseAll();
  EXPECT_NE(heap->mOSHeap, -1);
  EXPECT_NE(heap->alloc(0x1000, 0), nullptr) << "the OS heap was made again whole";
  (void)q;

  // The table has two entries: a second heap takes the last, a third gets none.
  ZCOStdHeap* second = ZCOStdHeap::create(0x1000, parent, false);
  ZCOStdHeap* third = ZCOStdHeap::create(0x1000, parent, false);
  // create() still returns an object when the OS table is full. The missing OS heap shows only in
  // mOSHeap being -1, so a null check alone does not tell whether the heap can allocate.
  ASSERT_TRUE(second && third);
  EXPECT_NE(second->mOSHeap, -1);
  EXPECT_EQ(third->mOSHeap, -1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(third->alloc(16, 0), nullptr);
  third->free(consoleAddress(0x81000000u));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "refused silently";

  for (ZCOStdHeap* h : {heap, second, third}) {
    // Each record lives in a block of the parent, so it is destroyed first and its block freed
    // second. The parent is empty only after all three.
    h->~ZCOStdHeap();
    ZCOHeap::free(h, parent);
  }
  EXPECT_TRUE(parent->isEmpty());
  parent->~ZCOExpHeap();
  ZCOHeap::makeRootHeap(nullptr);
  ZCOHeap::makeCurrentHeap(nullptr);
  ZCOHeap::makeSystemHeap(nullptr);
}

}  // namespace
