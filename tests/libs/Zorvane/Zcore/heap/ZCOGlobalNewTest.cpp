// Routing of the global operator new and delete between the process heap and the engine heaps.
// One test, in a process of its own: the routing depends on process-wide state that only grows (no
// heap, then the root).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Zcore/ZCOExpHeap.h"
#include "port/console/os/os.h"
#include "platform/malloc_scope.h"

namespace {

std::uintptr_t addressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

bool inConsoleMemory(const void* p) {
  return addressOf(p) >= kOSMemoryBase && addressOf(p) < std::uintptr_t{kOSMemoryBase} + kOSMemorySize;
}

// Called through a pointer so the compiler cannot assume the replaceable form never yields null.
void* (*volatile plainNew)(std::size_t) = static_cast<void* (*)(std::size_t)>(&::operator new);

void RoutingFromNoHeapToTheRoot() {
  // Before any engine heap: the process heap, even for 0 bytes.
  void* zero = ::operator new(0);
  ASSERT_NE(zero, nullptr);
  EXPECT_FALSE(inConsoleMemory(zero));
  ::operator delete(zero);
  char* early = new char[64];
  EXPECT_FALSE(inConsoleMemory(early));

  const std::uint32_t arenaEnd = OSArenaEnd() & ~31u;
  ::testing::internal::CaptureStdout();
  ZCOExpHeap* root = ZCOExpHeap::buildRootHeap(1, false);
  const std::string lines = ::testing::internal::GetCapturedStdout();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ZCOHeap::rootHeap(), root);
  EXPECT_EQ(ZCOHeap::currentHeap(), root);
  EXPECT_EQ(ZCOExpHeap::buildRootHeap(1, false), root) << "a second call finds it made";
  const auto lo = static_cast<unsigned int>(addressOf(root));
  char expected[160];
  std::snprintf(expected, sizeof expected, "80000000 %x %x %x 1800000\narenaLo=%x arenaHi=%x \n", lo, lo, arenaEnd,
                lo, arenaEnd);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(OSArenaStart(), OSArenaEnd()) << "the OS arena is empty now";
  EXPECT_EQ(addressOf(root->end()), arenaEnd);

  // The game thread (this one) now allocates from the current heap.
  const std::int32_t freeBefore = root->totalFreeSize();
  int* engine = new int(5);
  EXPECT_EQ(ZCOHeap::findOwnerHeap(engine), root);
  void* aligned = ::operator new(100, std::int32_t{64});
  EXPECT_EQ(addressOf(aligned) % 64, 0u);
  ::operator delete(aligned);
  delete engine;
  EXPECT_EQ(root->totalFreeSize(), freeBefore);

  // A process-heap pointer released after the root exists still goes to the process heap.
  delete[] early;
  EXPECT_EQ(root->totalFreeSize(), freeBefore);
  EXPECT_TRUE(root->check());

  // A failed engine allocation: one line on standard error, null, and the program goes on.
  ZCOExpHeap* small = ZCOExpHeap::create(0x1000, root, false);
  ASSERT_NE(small, nullptr);
  ZCOHeap::makeCurrentHeap(root);
  char line[200];
  std::snprintf(line, sizeof line, "[port] new: 8192 bytes (align 4) failed in heap %p (free %u, max block %u)\n",
                static_cast<void*>(small), static_cast<unsigned int>(small->totalFreeSize()),
                static_cast<unsigned int>(small->getFreeSize()));
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  ZCOHeap* previous = ZCOHeap::makeCurrentHeap(small);
  void* failed = plainNew(0x2000);
  void* failedNothrow = ::operator new(0x2000, std::nothrow);
  ZCOHeap::makeCurrentHeap(previous);
  ::testing::internal::GetCapturedStdout();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(failedNothrow, nullptr);
  EXPECT_EQ(errors, std::string(line) + line);
  // A new-expression given null constructs nothing and yields null, which the caller tests.
  struct Constructed {
    std::uint32_t words[0x800];
    Constructed() { words[0] = 0x5A5A5A5Au; }
  };
  ::testing::internal::CaptureStderr();
  previous = ZCOHeap::makeCurrentHeap(small);
  Constructed* const object = new Constructed;
  const bool tested = object == nullptr;
  ZCOHeap::makeCurrentHeap(previous);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(tested);

  // Inside a malloc scope (the host layer's, which the PC and console layers open) only a named
  // heap reaches the engine.
  {
    platform::MallocScope scope;
    void* host = ::operator new(32);
    void* named = ::operator new(32, small, std::int32_t{4});
    EXPECT_FALSE(inConsoleMemory(host));
    EXPECT_EQ(ZCOHeap::findOwnerHeap(named), small);
    ::operator delete(host);
    ::operator delete(named);
  }
  EXPECT_TRUE(small->isEmpty());
  small->destroy();

  // A host thread that runs no emulated thread never receives engine memory. (The thread's own
  // start record is allocated here, on the game thread, and released by the worker.)
  std::vector<std::uintptr_t> seen;
  seen.reserve(201);
  const std::int32_t freeBeforeWorker = root->totalFreeSize();
  std::thread worker([&seen] {
    std::vector<void*> blocks;
    for (int i = 0; i < 200; ++i) blocks.push_back(::operator new(16 + i * 8));
    for (void* b : blocks) {
      seen.push_back(addressOf(b));
      ::operator delete(b);
    }
    std::string text(500, 'x');  // library containers too
    seen.push_back(addressOf(text.data()));
  });
  worker.join();
  ASSERT_EQ(seen.size(), 201u);
  for (std::uintptr_t at : seen) EXPECT_FALSE(inConsoleMemory(reinterpret_cast<void*>(at))) << std::hex << at;
  EXPECT_EQ(root->totalFreeSize(), freeBeforeWorker);
  EXPECT_TRUE(root->check());

  // Engine memory deleted on such a thread while the game thread keeps using the heap: the
  // releases wait for the game thread, nothing is lost.
  std::vector<std::string*> handed;
  handed.reserve(800);
  const std::int32_t freeBeforeHanding = root->totalFreeSize();
  for (int i = 0; i < 800; ++i) handed.push_back(new std::string(40 + i % 90, 'h'));
  ASSERT_TRUE(inConsoleMemory(handed.front()));
  std::atomic<bool> done{false};
  std::thread releaser([&handed, &done] {
    for (std::string* text : handed) delete text;
    done.store(true);
  });
  for (int round = 0; !done.load(); ++round) delete[] new char[16 + round % 500];
  releaser.join();
  EXPECT_TRUE(root->check());
  EXPECT_EQ(root->totalFreeSize(), freeBeforeHanding);
}

// Ends a death test's child with 0, or with 1 after printing its failures to standard error
// (GoogleTest's child prints nothing of its own; the parent shows what the child printed).
[[noreturn]] void ExitWithTheChildsFailures() {
  const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  bool failed = false;
  for (int i = 0; i < result->total_part_count(); ++i) {
    const ::testing::TestPartResult& part = result->GetTestPartResult(i);
    if (!part.failed()) continue;
    failed = true;
    std::fprintf(stderr, "%s:%d: Failure\n%s\n", part.file_name() != nullptr ? part.file_name() : "?",
                 part.line_number(), part.message());
  }
  std::exit(failed ? 1 : 0);
}

// Each run starts again before any engine heap, however often the case runs in this process.
TEST(GlobalNewRoutingTest, ProcessHeapUntilTheRootThenEngineHeapsOnGameThreadsOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RoutingFromNoHeapToTheRoot();
        ExitWithTheChildsFailures();
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
