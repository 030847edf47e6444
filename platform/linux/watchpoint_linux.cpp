// Write watchpoints: one breakpoint event per thread; each hit raises a real-time signal on the
// writing thread (F_SETOWN_EX to that thread), whose handler reports it.
#include "platform/watchpoint.h"

#include <fcntl.h>
#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/linux/error_text.h"
#include "platform/thread.h"

namespace platform {
namespace {

// Overflows allowed per event before the kernel disables it; every one of them signals.
constexpr int kRefresh = 1 << 30;

// Null until set_write_watch_handler stores one; a hit that finds null is dropped.
std::atomic<WriteWatchHandler> g_handler{nullptr};
// One value for the whole process: a hit on any thread reports the address of the latest
// watch_writes call, so the watches in force have to share one address.
std::atomic<std::uint64_t> g_address{0};

int watch_signal() { return SIGRTMIN + 5; }

void on_watch_signal(int, siginfo_t*, void* ucontext) {
  // The signal may land just before the interrupted code reads errno, so whatever the handler
  // calls must leave it unchanged.
  const int saved_errno = errno;
  if (WriteWatchHandler handler = g_handler.load(std::memory_order_acquire)) {
    handler(g_address.load(std::memory_order_relaxed), ucontext);
  }
  errno = saved_errno;
}

void install_watch_signal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = on_watch_signal;
    // SA_SIGINFO selects the three-argument handler, which receives the ucontext; SA_ONSTACK runs
    // it on the thread's alternate stack where there is one.
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(watch_signal(), &action, nullptr);
  });
}

// The event, disabled; -1 with the reason.
int open_breakpoint(std::uint64_t thread_id, std::uint64_t address, std::string& error) {
  perf_event_attr attr{};
  attr.type = PERF_TYPE_BREAKPOINT;
  attr.size = sizeof attr;
  attr.bp_type = HW_BREAKPOINT_W;
  attr.bp_addr = address;
  attr.bp_len = HW_BREAKPOINT_LEN_4;
  // A period of 1 makes each counted write an overflow, and the overflow is what raises the
  // signal. Writes the kernel makes for the program, such as read() filling a buffer, are excluded
  // below.
  attr.sample_period = 1;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  attr.disabled = 1;
  const long fd = syscall(SYS_perf_event_open, &attr, static_cast<pid_t>(thread_id), -1, -1, PERF_FLAG_FD_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    error = "perf_event_open refused a write breakpoint for thread " + std::to_string(thread_id) + ": " +
            detail::errno_text(err);
    if (err == EACCES || err == EPERM) error += " (see /proc/sys/kernel/perf_event_paranoid)";
    return -1;
  }
  return static_cast<int>(fd);
}

}  // namespace

void set_write_watch_handler(WriteWatchHandler handler) { g_handler.store(handler, std::memory_order_release); }

bool watch_writes(std::uint64_t thread_id, std::uint64_t address, std::string& error) {
  // The handler goes in before the event exists: the default action of a real-time signal ends the
  // process.
  install_watch_signal();
  g_address.store(address, std::memory_order_relaxed);
  const int fd = open_breakpoint(thread_id, address, error);
  if (fd < 0) return false;
  f_owner_ex owner{F_OWNER_TID, static_cast<pid_t>(thread_id)};
  // The event was opened disabled and the refresh enables it, so that call comes last: by then a
  // hit already has its signal and its target thread.
  if (fcntl(fd, F_SETFL, O_ASYNC) != 0 || fcntl(fd, F_SETSIG, watch_signal()) != 0 ||
      fcntl(fd, F_SETOWN_EX, &owner) != 0 || ioctl(fd, PERF_EVENT_IOC_REFRESH, kRefresh) != 0) {
    error = "cannot route the breakpoint's signal to thread " + std::to_string(thread_id) + ": " +
            detail::errno_text(errno);
    close(fd);
    return false;
  }
  // The descriptor stays open for the rest of the process: closing it would end the watch.
  return true;
}

bool write_watch_works(std::string& reason) {
  // volatile keeps the compiler from dropping the test write; thread_local gives each calling
  // thread a word of its own.
  alignas(8) static thread_local volatile std::uint32_t word = 0;
  const std::uint64_t address = reinterpret_cast<std::uintptr_t>(&word);
  const int fd = open_breakpoint(current_thread_id(), address, reason);
  if (fd < 0) return false;
  // No signal is routed for this event, so the write is only counted and the watch handler does
  // not run.
  ioctl(fd, PERF_EVENT_IOC_ENABLE, 0);
  word = word + 1;
  ioctl(fd, PERF_EVENT_IOC_DISABLE, 0);
  std::uint64_t count = 0;
  const bool read_ok = read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
  close(fd);
  if (!read_ok || count == 0) {
    reason = "the kernel accepted a write breakpoint but it never fired (this machine passes no debug "
             "registers to programs, as some virtual machines do)";
    return false;
  }
  return true;
}

}  // namespace platform
