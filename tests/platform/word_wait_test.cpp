// Word waits: a waiter sleeps in the kernel on the word itself while it holds the expected value,
// not in a spin or a timed poll, returns at once while it holds anything else, and a wake reaches
// every waiter. A broken wait or wake fails here instead of leaving a thread asleep for good: each
// waiter is let go once its case has failed.
#include "platform/word_wait.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace platform {
namespace {

std::string task_file(long tid, const char* name) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/" + name);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The kernel's one-letter state of a thread of this process (R running, S sleeping).
char thread_state(long tid) {
  const std::string text = task_file(tid, "stat");
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// Whether the thread is blocked in a futex call on `word` (a timed poll or a condition variable
// elsewhere sleeps too, but not there).
bool blocked_on_futex_of(long tid, const std::atomic<std::uint32_t>& word) {
  std::istringstream call(task_file(tid, "syscall"));
  long number = -1;
  std::uintptr_t address = 0;
  call >> number >> std::hex >> address;
  return number == SYS_futex && address == reinterpret_cast<std::uintptr_t>(&word);
}

bool all_set(const auto& flags) {
  for (const auto& f : flags) {
    if (!f.load()) return false;
  }
  return true;
}

// Waits up to `patience` for every flag; true if they all came.
bool all_set_within(const auto& flags, std::chrono::steady_clock::duration patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!all_set(flags) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return all_set(flags);
}

// Lets go every waiter of a failed case: the word moves off `expected` and the wakes repeat until
// each waiter has returned, std::atomic's too (its waits sleep on another futex key than these).
void release(std::atomic<std::uint32_t>& word, std::uint32_t expected, const auto& returned) {
  word.store(expected + 1, std::memory_order_release);
  while (!all_set(returned)) {
    wake_word_waiters(word);
    word.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(WordWait, ReturnsAtOnceWhenTheWordHoldsAnythingElse) {
  struct Case {
    std::uint32_t word;
    std::uint32_t expected;
  };
  for (const Case c : {Case{7, 6}, Case{0, 1}, Case{1, 0}, Case{0xFFFFFFFFu, 0}, Case{0, 0xFFFFFFFFu}}) {
    SCOPED_TRACE(testing::Message() << "word " << c.word << ", expected " << c.expected);
    std::atomic<std::uint32_t> word{c.word};
    std::array<std::atomic<bool>, 1> returned{};
    std::thread waiter([&] {
      wait_on_word(word, c.expected);
      returned[0].store(true);
    });
    EXPECT_TRUE(all_set_within(returned, std::chrono::seconds(10))) << "slept on a word that held another value";
    release(word, c.word, returned);
    waiter.join();
    wake_word_waiters(word);  // with nobody asleep: nothing to do, nothing to fail
  }
}

TEST(WordWait, WakesEveryWaiterAsleepInTheKernelOnTheWord) {
  for (const std::uint32_t expected : {0u, 1u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(testing::Message() << "expected " << expected);
    std::atomic<std::uint32_t> word{expected};
    std::array<std::atomic<long>, 3> tids{};
    std::array<std::atomic<bool>, 3> woken{};
    std::array<std::thread, 3> waiters;
    for (std::size_t i = 0; i < waiters.size(); ++i) {
      waiters[i] = std::thread([&, i] {
        tids[i].store(syscall(SYS_gettid));
        while (word.load(std::memory_order_acquire) == expected) wait_on_word(word, expected);
        woken[i].store(true);
      });
    }
    // Each must be asleep on the word, not spinning or yielding (a spinning thread shows as running)
    // nor polling.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (std::size_t i = 0; i < waiters.size(); ++i) {
      const auto asleep = [&] {
        const long tid = tids[i].load();
        return tid != 0 && thread_state(tid) == 'S' && blocked_on_futex_of(tid, word);
      };
      while (!asleep() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_TRUE(asleep()) << "waiter " << i << " is not asleep on the word: state " << thread_state(tids[i].load())
                            << ", call " << task_file(tids[i].load(), "syscall");
      EXPECT_FALSE(woken[i].load()) << "waiter " << i;
    }
    word.store(expected + 1, std::memory_order_release);
    wake_word_waiters(word);
    EXPECT_TRUE(all_set_within(woken, std::chrono::seconds(10))) << "one wake left a waiter asleep";
    release(word, expected, woken);
    for (std::thread& t : waiters) t.join();
  }
}

}  // namespace
}  // namespace platform
