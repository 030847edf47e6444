// Stack capture with the compiler runtime's unwinder (glibc's backtrace); other threads are
// reached with a real-time signal whose handler copies the interrupted stack.
#include "platform/stack_capture.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sched.h>

#include "platform/thread.h"

namespace platform {
namespace {

constexpr int kWalkMax = 128;

std::uint64_t interrupted_pc(const void* ucontext) {
  const auto* uc = static_cast<const ucontext_t*>(ucontext);
  return static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
}

// One capture at a time; the slot is static storage that is never destroyed.
enum SlotState : int { kIdle, kRequested, kWriting, kDone, kAbandoned };
struct CaptureSlot {
  std::mutex serial;
  std::atomic<int> state{kIdle};
  std::atomic<std::uint64_t> target{0};
  std::uint64_t frames[kWalkMax];
  int count = 0;
  sem_t done;
};
CaptureSlot& slot() {
  static CaptureSlot* s = [] {
    auto* made = new CaptureSlot;  // never freed: a late signal may still reach it
    sem_init(&made->done, 0, 0);
    return made;
  }();
  return *s;
}

int capture_signal() { return SIGRTMIN + 4; }

void on_capture_signal(int, siginfo_t*, void* ucontext) {
  const int saved_errno = errno;
  CaptureSlot& s = slot();
  int expected = kRequested;
  if (s.target.load(std::memory_order_acquire) == current_thread_id() &&
      s.state.compare_exchange_strong(expected, kWriting, std::memory_order_acq_rel)) {
    // The request may have been given up and replaced between the two checks.
    if (s.target.load(std::memory_order_acquire) != current_thread_id()) {
      s.state.store(kRequested, std::memory_order_release);
    } else {
      s.count = capture_interrupted_stack(ucontext, s.frames, kWalkMax);
      s.state.store(kDone, std::memory_order_release);
      sem_post(&s.done);
    }
  }
  errno = saved_errno;
}

void install_capture_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The first backtrace loads the unwinder library, which allocates: done here, not in a handler.
    void* warm[4];
    (void)backtrace(warm, 4);
    (void)slot();
    struct sigaction action {};
    action.sa_sigaction = on_capture_signal;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(capture_signal(), &action, nullptr);
  });
}

}  // namespace

void prepare_stack_capture() { install_capture_handler(); }

int capture_own_stack(std::uint64_t* frames, int max, int skip) {
  void* raw[kWalkMax];
  const int n = backtrace(raw, kWalkMax);
  int taken = 0;
  for (int i = 1 + skip; i < n && taken < max; ++i) {
    frames[taken++] = reinterpret_cast<std::uintptr_t>(raw[i]);
  }
  return taken;
}

int capture_interrupted_stack(const void* ucontext, std::uint64_t* frames, int max) {
  if (max <= 0) return 0;
  const std::uint64_t pc = interrupted_pc(ucontext);
  void* raw[kWalkMax];
  const int n = backtrace(raw, kWalkMax);
  // The unwinder walks through the handler and the signal frame; the interrupted code starts at
  // the frame whose address is the interrupted instruction.
  int first = -1;
  for (int i = 0; i < n; ++i) {
    if (reinterpret_cast<std::uintptr_t>(raw[i]) == pc) {
      first = i;
      break;
    }
  }
  frames[0] = pc;
  if (first < 0) return 1;
  int taken = 1;
  for (int i = first + 1; i < n && taken < max; ++i) {
    frames[taken++] = reinterpret_cast<std::uintptr_t>(raw[i]);
  }
  return taken;
}

int capture_thread_stack(std::uint64_t thread_id, std::uint64_t* frames, int max, std::uint64_t timeout_ns) {
  if (thread_id == 0 || thread_id == current_thread_id() || max <= 0) return 0;
  install_capture_handler();
  CaptureSlot& s = slot();
  std::lock_guard<std::mutex> one_at_a_time(s.serial);
  s.count = 0;
  s.target.store(thread_id, std::memory_order_release);
  s.state.store(kRequested, std::memory_order_release);
  if (syscall(SYS_tgkill, getpid(), static_cast<pid_t>(thread_id), capture_signal()) != 0) {
    s.state.store(kIdle, std::memory_order_release);
    return 0;
  }
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeout_ns / 1'000'000'000u);
  deadline.tv_nsec += static_cast<long>(timeout_ns % 1'000'000'000u);
  if (deadline.tv_nsec >= 1'000'000'000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000;
  }
  for (;;) {
    if (s.state.load(std::memory_order_acquire) == kDone) break;
    if (sem_clockwait(&s.done, CLOCK_MONOTONIC, &deadline) == 0 || errno == EINTR) continue;
    // Timed out: give the request up unless the handler has begun writing, then let it finish.
    int expected = kRequested;
    if (s.state.compare_exchange_strong(expected, kAbandoned, std::memory_order_acq_rel)) {
      s.target.store(0, std::memory_order_release);
      s.state.store(kIdle, std::memory_order_release);
      return 0;
    }
    while (s.state.load(std::memory_order_acquire) != kDone) sched_yield();
    break;
  }
  const int taken = s.count < max ? s.count : max;
  std::memcpy(frames, s.frames, sizeof(std::uint64_t) * static_cast<std::size_t>(taken));
  s.target.store(0, std::memory_order_release);
  s.state.store(kIdle, std::memory_order_release);
  return taken;
}

std::vector<std::uint64_t> process_thread_ids() {
  std::vector<std::uint64_t> ids;
  DIR* folder = opendir("/proc/self/task");
  if (folder == nullptr) return ids;
  while (const dirent* entry = readdir(folder)) {
    char* end = nullptr;
    const unsigned long long id = std::strtoull(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && id != 0) ids.push_back(id);
  }
  closedir(folder);
  return ids;
}

std::string thread_name(std::uint64_t thread_id) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%llu/comm", static_cast<unsigned long long>(thread_id));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[32];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return {};
  std::string name(text, static_cast<std::size_t>(n));
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

}  // namespace platform
