// Host threads: start and join, names, priorities, ids and processor affinity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace detail {
struct HostThreadState;
}

// Host scheduling classes, from the least to the most urgent. On Linux these are nice values of
// the normal time-sharing policy; see set_current_thread_priority.
enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

// One host thread. start() returns once the new thread has taken its name and priority and its id
// is known, so id() is valid as soon as start() succeeds. A HostThread that is still joinable when
// destroyed or assigned over is joined first (never detached: a body must not outlive its owner).
class HostThread {
 public:
  HostThread();
  HostThread(HostThread&& other) noexcept;
  HostThread& operator=(HostThread&& other) noexcept;
  HostThread(const HostThread&) = delete;
  HostThread& operator=(const HostThread&) = delete;
  ~HostThread();

  // Stack size of threads started afterwards; 0 (the default) keeps the system's default. Values
  // below the system minimum are raised to it.
  void set_stack_size(std::size_t bytes);

  // Fails (with `error` set) when this object already runs a thread or the system refuses a new
  // one. The priority is best effort and never fails the start.
  bool start(std::string name, ThreadPriority priority, std::function<void()> body,
             std::string& error);
  void join();
  bool joinable() const;
  // Kernel thread id once started; 0 before.
  std::uint64_t id() const;

 private:
  std::shared_ptr<detail::HostThreadState> m_state;
  std::size_t m_stack_size = 0;
};

// Linux keeps at most 15 bytes of a thread name. Longer names keep their first 15 bytes, shortened
// further so that no UTF-8 sequence is split.
std::string host_thread_name(std::string_view name);
void set_current_thread_name(std::string_view name);

// Best effort: sets the calling thread's nice value (Idle 19, Lowest 10, BelowNormal 5, Normal 0,
// AboveNormal -5, Highest -10, TimeCritical -20). Raising urgency above the current value needs
// privilege (CAP_SYS_NICE or RLIMIT_NICE); without it nothing changes. Returns whether the thread
// now runs at the asked value. Never fails the program.
bool set_current_thread_priority(ThreadPriority priority);

// Kernel thread id (gettid) of the calling thread.
std::uint64_t current_thread_id();

// Restricts the calling thread to the listed processors. False (and nothing changed) for an empty
// list, a negative number or a set the kernel refuses.
bool set_current_thread_affinity(const std::vector<int>& cpus);

}  // namespace platform
