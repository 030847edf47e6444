// Word waits: a waiter sleeps in the kernel, not in a spin, and a wake reaches every waiter.
#include "port/platform/word_wait.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace port::platform {
namespace {

// The kernel's one-letter state of a thread of this process (R running, S sleeping).
char thread_state(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

TEST(WordWait, ReturnsAtOnceWhenTheWordHasMovedOn) {
  std::atomic<std::uint32_t> word{7};
  wait_on_word(word, 6);  // would sleep for good if it compared against anything but the word
  wake_word_waiters(word);  // with nobody asleep: nothing to do, nothing to fail
  EXPECT_EQ(word.load(), 7u);
}

TEST(WordWait, WakesEveryWaiterAsleepInTheKernel) {
  std::atomic<std::uint32_t> word{0};
  std::array<std::atomic<long>, 3> tids{};
  std::array<std::atomic<bool>, 3> woken{};
  std::array<std::thread, 3> waiters;
  for (std::size_t i = 0; i < waiters.size(); ++i) {
    waiters[i] = std::thread([&, i] {
      tids[i].store(syscall(SYS_gettid));
      while (word.load(std::memory_order_acquire) == 0) wait_on_word(word, 0);
      woken[i].store(true);
    });
  }
  // Each must be asleep, not spinning or yielding (a spinning thread shows as running).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (std::size_t i = 0; i < waiters.size(); ++i) {
    while ((tids[i].load() == 0 || thread_state(tids[i].load()) != 'S') && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(thread_state(tids[i].load()), 'S') << "waiter " << i;
    EXPECT_FALSE(woken[i].load());
  }
  word.store(1, std::memory_order_release);
  wake_word_waiters(word);
  for (std::thread& t : waiters) t.join();
  for (const auto& w : woken) EXPECT_TRUE(w.load());
}

}  // namespace
}  // namespace port::platform
