// The process-wide barrier: its switch, and the store-then-load pairing it promises against a
// thread that uses only a compiler barrier.
#include "platform/process_barrier.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"

namespace platform {
namespace {

// Kernel 4.14 and later, outside a seccomp filter that forbids it: the machines this runs on.
TEST(ProcessBarrier, IsEnabledUnlessTheSwitchAsksForTheFallback) {
  struct Case {
    const char* noBarrier;  // KVR_PORT_NO_PROCESS_BARRIER, nullptr: unset
    bool enabled;
  };
  for (const Case c : {Case{nullptr, true}, Case{"1", false}, Case{"", false}, Case{nullptr, true}}) {
    const test::ScopedEnv noBarrier("KVR_PORT_NO_PROCESS_BARRIER", c.noBarrier);
    EXPECT_EQ(enable_process_barrier(), c.enabled) << (c.noBarrier ? c.noBarrier : "unset");
    if (c.enabled) {
      EXPECT_TRUE(process_barrier());
    }
  }
}

// Store buffering, the reordering that x86 shows without a fence: each round both threads store
// their own word and then load the other's, starting together. With the barrier on one side and a
// compiler barrier on the other, no round may have both loads miss the other store.
TEST(ProcessBarrier, AStoreBeforeItAndALoadAfterItPairWithACompilerBarrierOnAnotherThread) {
  ASSERT_TRUE(enable_process_barrier());
  constexpr int kRounds = 20000;
  std::atomic<int> hotWord{0};
  std::atomic<int> coldWord{0};
  std::atomic<int> start{-1};  // the round both sides may run
  std::atomic<int> hotSaw{-1};  // what the hot side loaded in the round just run, -1 until then
  std::thread hot([&] {
    for (int round = 0; round < kRounds; ++round) {
      while (start.load(std::memory_order_acquire) != round) {
      }
      hotWord.store(1, std::memory_order_relaxed);
      std::atomic_signal_fence(std::memory_order_seq_cst);
      hotSaw.store(coldWord.load(std::memory_order_relaxed), std::memory_order_release);
    }
  });
  int bothMissed = 0;
  for (int round = 0; round < kRounds; ++round) {
    hotWord.store(0, std::memory_order_relaxed);
    coldWord.store(0, std::memory_order_relaxed);
    hotSaw.store(-1, std::memory_order_relaxed);
    start.store(round, std::memory_order_release);
    coldWord.store(1, std::memory_order_relaxed);
    ASSERT_TRUE(process_barrier());
    const int coldSaw = hotWord.load(std::memory_order_relaxed);
    int saw;
    while ((saw = hotSaw.load(std::memory_order_acquire)) < 0) {
    }
    if (coldSaw == 0 && saw == 0) ++bothMissed;
  }
  hot.join();
  EXPECT_EQ(bothMissed, 0) << "of " << kRounds << " rounds";
}

}  // namespace
}  // namespace platform
