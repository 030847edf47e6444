// Kernel threads: stack rounding, the thread body and its exit, threads that die with their heap,
// and which host threads the global allocation gives engine memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOThread.h"
#include "port/console/os/os.h"
#include "port/console/os/os_interrupt.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace {

std::uintptr_t addressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
bool inConsoleMemory(const void* p) {
  return addressOf(p) >= kOSMemoryBase && addressOf(p) < std::uintptr_t{kOSMemoryBase} + kOSMemorySize;
}

KVR_TEST_ROOT_HEAP();

// Takes one message, notes where a plain new lands, and ends with the message as its result.
class TEcho : public ZCOThread {
public:
  TEcho(std::uint32_t stackSize, std::int32_t priority) : ZCOThread(stackSize, 4, priority) {}
  void* run() override {
    OSMessage message = nullptr;
    OSTakeMessage(messageQueue(), &message, kOSMessageBlock);
    int* probe = new int(1);
    mProbeHeap = ZCOHeap::findOwnerHeap(probe);
    delete probe;
    return message;
  }
  ZCOHeap* mProbeHeap = nullptr;
};

// Waits on its queue for ever.
class TIdle : public ZCOThread {
public:
  explicit TIdle(std::int32_t priority) : ZCOThread(0x1000, 2, priority) {}
  void* run() override {
    for (;;) OSTakeMessage(messageQueue(), nullptr, kOSMessageBlock);
  }
};

TEST(ZCOThreadTest, RunsItsBodyAndEndsWithItsResult) {
  ZCOHeap* root = ZCOHeap::rootHeap();
  const std::int32_t freeBefore = root->totalFreeSize();
  const std::uint32_t threadsBefore = ZCOThread::threadList().count();
  auto* thread = new TEcho(0x4010, 10);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->mStackSize, 0x4000u) << "rounded down to 32";
  EXPECT_EQ(addressOf(thread->mStack) % 32, 0u);
  EXPECT_EQ(thread->mHeap, root) << "the heap that holds the object";
  EXPECT_EQ(ZCOHeap::findOwnerHeap(thread->osThread()), root);
  EXPECT_EQ(thread->osThread()->suspendCount, 1) << "created suspended";
  EXPECT_EQ(ZCOThread::threadList().count(), threadsBefore + 1);

  OSUnsuspendThread(thread->osThread());  // priority 10 runs at once and waits for its message
  EXPECT_EQ(OSThreadHasEnded(thread->osThread()), 0);
  OSPostMessage(thread->messageQueue(), reinterpret_cast<OSMessage>(42), kOSMessageBlock);
  EXPECT_EQ(OSThreadHasEnded(thread->osThread()), 1);
  EXPECT_EQ(thread->osThread()->exitValue, reinterpret_cast<void*>(42));
  EXPECT_EQ(thread->mProbeHeap, root) << "an emulated thread allocates from the current heap";

  delete thread;  // nothing left to cancel; the memory goes back all the same
  EXPECT_EQ(ZCOThread::threadList().count(), threadsBefore);
  EXPECT_EQ(root->totalFreeSize(), freeBefore);
}

TEST(ZCOThreadTest, AThreadInAStageHeapDiesWithTheHeap) {
  ZCOExpHeap* stage = ZCOExpHeap::create(0x8000, nullptr, false);
  ASSERT_NE(stage, nullptr);
  const std::int32_t emptyStage = stage->totalFreeSize();
  const std::uint32_t threadsBefore = ZCOThread::threadList().count();
  void* memory = stage->alloc(sizeof(TIdle), 0);
  ASSERT_NE(memory, nullptr);
  auto* thread = ::new (memory) TIdle(12);
  EXPECT_EQ(thread->mOwnerHeap, stage) << "registered as a disposable of its heap";
  EXPECT_EQ(thread->mHeap, stage);
  EXPECT_EQ(ZCOHeap::findOwnerHeap(thread->mStack), stage) << "its stack too";
  OSUnsuspendThread(thread->osThread());

  stage->releaseAll();  // cancels the waiting thread, then frees its stack
  EXPECT_EQ(ZCOThread::threadList().count(), threadsBefore);
  EXPECT_EQ(stage->totalFreeSize(), emptyStage);
  EXPECT_TRUE(stage->disposers().isEmpty());
  stage->destroy();  // hands the current and system heap back
}

// Handlers run on the timer thread or on an emulated thread: either way they get process memory,
// as does a host thread that runs no emulated thread.
TEST(ZCOThreadTest, OnlyEmulatedThreadsOutsideHandlersGetEngineMemory) {
  static std::atomic<void*> seen{nullptr};
  auto allocate = [](void*) {
    int* probe = new int(2);
    seen.store(probe);
  };
  const struct {
    const char* where;
    void (*run)(OSInterruptFunction);
  } cases[] = {
      {"timer thread", [](OSInterruptFunction f) { OSPostOneShotInterrupt(f, nullptr, 0); }},
      {"handler on the game thread", [](OSInterruptFunction f) { OSRunWithInterruptsBlocked(f, nullptr); }},
      {"host thread", [](OSInterruptFunction f) { std::thread(f, nullptr).join(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    seen.store(nullptr);
    c.run(allocate);
    for (int i = 0; i < 2000 && seen.load() == nullptr; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    void* p = seen.load();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(inConsoleMemory(p)) << std::hex << addressOf(p);
    delete static_cast<int*>(p);
  }
  int* own = new int(3);
  EXPECT_TRUE(inConsoleMemory(own)) << "the game thread itself";
  delete own;
}

}  // namespace
