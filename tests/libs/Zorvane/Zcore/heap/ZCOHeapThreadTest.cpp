// Engine heaps between threads: releases from host threads that run no emulated thread, and
// emulated threads that meet at a heap whose holder sleeps inside it.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Zcore/ZCOExpHeap.h"
#include "heap_test_support.h"
#include "port/console/os/os_sync.h"

namespace {

using heap_test::addressOf;
using heap_test::consoleAddress;
using heap_test::expectTiling;

constexpr std::uint32_t kHeapSize = 0x100000;

class HeapThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    heap = ::new (record) ZCOExpHeap(consoleAddress(0x81800000u), kHeapSize, nullptr, false);
    ZCOHeap::makeRootHeap(heap);
  }
  void TearDown() override {
    heap->~ZCOExpHeap();
    heap_test::forgetProcessHeaps();
  }

  alignas(16) unsigned char record[sizeof(ZCOExpHeap)];
  ZCOExpHeap* heap = nullptr;
};

// Memory the game thread hands to a host worker, which releases it in every form while the game
// thread keeps allocating and releasing in the same heap. Nothing may be lost or damaged.
TEST_F(HeapThreadTest, HostThreadReleasesWhileTheGameThreadWorks) {
  std::vector<void*> handed;
  for (int i = 0; i < 1500; ++i) {
    void* p = heap->alloc(16 + (i % 37) * 24, i % 5 == 0 ? -16 : 0);
    ASSERT_NE(p, nullptr);
    handed.push_back(p);
  }
  std::atomic<bool> done{false};
  std::thread worker([&] {
    ZCOExpHeap* named = heap;
    for (std::size_t i = 0; i < handed.size(); ++i) {
      switch (i % 3) {
        case 0: ZCOHeap::free(handed[i], nullptr); break;
        case 1: ZCOHeap::free(handed[i], named); break;
        default: named->free(handed[i]); break;
      }
    }
    done.store(true);
  });
  std::vector<void*> own;
  for (unsigned round = 0; !done.load(); ++round) {
    void* p = heap->alloc(32 + round % 300, 0);
    ASSERT_NE(p, nullptr);
    own.push_back(p);
    if (own.size() > 40) {
      heap->free(own.front());
      own.erase(own.begin());
    }
  }
  worker.join();
  for (void* p : own) heap->free(p);
  EXPECT_TRUE(heap->check());
  EXPECT_TRUE(heap->isEmpty()) << "every queued release was carried out";
  expectTiling(heap);
  EXPECT_EQ(heap->mFreeHead, heap->mFreeTail);
  EXPECT_EQ(heap->totalFreeSize(), static_cast<std::int32_t>(kHeapSize - 32));
}

// A release queued for a child heap is carried out before the child gives its memory back;
// later it would find the child's old block header and damage the parent.
TEST_F(HeapThreadTest, QueuedReleaseLandsBeforeItsHeapIsDestroyed) {
  struct Case {
    const char* how;
    void (*release)(void* p, ZCOHeap* child);
  } cases[] = {
      {"owner lookup", [](void* p, ZCOHeap*) { ZCOHeap::free(p, nullptr); }},
      {"named heap", [](void* p, ZCOHeap* child) { ZCOHeap::free(p, child); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ZCOExpHeap* child = ZCOExpHeap::create(0x4000, heap, false);
    ASSERT_NE(child, nullptr);
    void* p = child->alloc(64, 0);
    ASSERT_NE(p, nullptr);
    std::thread([&] { c.release(p, child); }).join();
    child->destroy();
    EXPECT_TRUE(heap->check());
    EXPECT_TRUE(heap->isEmpty());
    expectTiling(heap);
  }
}

// Blocks inside the heap's lock: its destructor runs inside releaseAll or freeTail and waits for
// a message.
struct SleepingProbe : ZCODisposable {
  explicit SleepingProbe(OSMessageRing* ring) : mRing(ring) {}
  ~SleepingProbe() override { OSTakeMessage(mRing, nullptr, kOSMessageBlock); }
  OSMessageRing* mRing;
};

struct Meeting {
  ZCOExpHeap* heap;
  OSMessageRing* ring;
  bool tailOnly;                     // the holder runs freeTail rather than releaseAll
  std::vector<std::string>* events;  // touched only by the current emulated thread
};

void* ReleaseInHolder(void* argument) {
  auto* m = static_cast<Meeting*>(argument);
  if (m->tailOnly) {
    m->heap->freeTail();
  } else {
    m->heap->releaseAll();
  }
  m->events->push_back("released");
  return nullptr;
}

void* WakeTheHolder(void* argument) {
  auto* m = static_cast<Meeting*>(argument);
  m->events->push_back("waking");
  OSPostMessage(m->ring, nullptr, 0);
  return nullptr;
}

// The holder (priority 12) sleeps inside the heap; the main thread (16) then uses the same heap
// and must wait, letting the priority-20 thread run and wake the holder. Had the main thread not
// waited, it would have returned before the waker ever ran.
TEST_F(HeapThreadTest, EmulatedThreadWaitsForAHolderThatSleepsInsideTheHeap) {
  struct Case {
    const char* what;
    bool tailOnly;
    // Runs on the main thread while the holder sleeps; `kept` is a head block from before.
    void (*use)(ZCOExpHeap* heap, void* kept, void** allocated);
  } cases[] = {
      {"allocation while the holder releases everything", false,
       [](ZCOExpHeap* heap, void*, void** allocated) { *allocated = heap->alloc(64, 0); }},
      {"release while the holder frees the tail", true,
       [](ZCOExpHeap* heap, void* kept, void**) { heap->free(kept); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OSMessage slots[1];
    OSMessageRing ring;
    OSSetupMessageRing(&ring, slots, 1);
    void* kept = c.tailOnly ? heap->alloc(64, 0) : nullptr;
    void* memory = heap->alloc(sizeof(SleepingProbe), c.tailOnly ? -16 : 0);
    ASSERT_NE(memory, nullptr);
    ::new (memory) SleepingProbe(&ring);

    std::vector<std::string> events;
    Meeting meeting{heap, &ring, c.tailOnly, &events};
    OSThreadRecord holder{}, waker{};
    ASSERT_EQ(OSSpawnThread(&holder, ReleaseInHolder, &meeting, nullptr, 0, 12, 0), 1);
    ASSERT_EQ(OSSpawnThread(&waker, WakeTheHolder, &meeting, nullptr, 0, 20, 0), 1);
    OSUnsuspendThread(&holder);  // runs at once and sleeps inside the heap
    OSUnsuspendThread(&waker);
    EXPECT_TRUE(events.empty());

    void* allocated = nullptr;
    c.use(heap, kept, &allocated);
    EXPECT_EQ(events, (std::vector<std::string>{"waking", "released"}));
    if (allocated != nullptr) {
      EXPECT_EQ(addressOf(allocated), addressOf(heap->start()) + 32) << "allocated after the release completed";
      heap->free(allocated);
    }
    EXPECT_EQ(OSWaitForThread(&holder, nullptr), 1);
    EXPECT_EQ(OSWaitForThread(&waker, nullptr), 1);
    EXPECT_TRUE(heap->check());
    EXPECT_TRUE(heap->isEmpty());
    expectTiling(heap);
  }
}

}  // namespace
