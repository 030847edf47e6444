// A host thread parked in a known, never inlined function until released: the stack dumpers'
// tests look for that function by name in the other threads' stacks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/thread.h"

namespace diag_test {

class ParkedThread {
 public:
  ParkedThread() {
    m_thread = std::thread([this] { ParkHere(); });
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return m_id != 0; });
  }
  ~ParkedThread() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_release = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
  ParkedThread(const ParkedThread&) = delete;
  ParkedThread& operator=(const ParkedThread&) = delete;

  std::uint64_t id() const { return m_id; }

 private:
  __attribute__((noinline)) void ParkHere() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_id = platform::current_thread_id();
    m_changed.notify_all();
    m_changed.wait(hold, [this] { return m_release; });
    asm volatile("");
  }
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::uint64_t m_id = 0;  // written before the constructor returns, then only read
  bool m_release = false;
  std::thread m_thread;
};

}  // namespace diag_test
