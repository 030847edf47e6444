// Crash log: standard error, the log file and the ring of the newest text.
#include "platform/crash_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fatal_signals.h"
#include "platform/process.h"
#include "platform/thread.h"

namespace port::crash {
namespace {

constexpr std::size_t kRing = kCaptureChars;

// The ring and the file descriptor are plain static storage that is never destroyed, so a print
// from an exit handler or from another thread at exit still finds them. Initialised at compile
// time: the crash handlers are installed (and the log's path worked out) by a constructor that
// runs before the ordinary initialisers, which must not reset it.
struct LogState {
  std::atomic<int> fd{-1};
  std::atomic<bool> path_known{false};
  std::atomic<bool> open_tried{false};
  std::atomic<std::uint64_t> owner{0};  // thread holding the ring, 0 when free
  char ring[kRing] = {};
  std::size_t head = 0;   // next write position; guarded by `owner`
  std::size_t filled = 0;  // characters held, at most kRing
  char path[4096] = {};
};
constinit LogState g_log;

void write_all(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

std::atomic<bool> g_console_stuck{false};

// Standard error during a crash report: pieces no larger than a pipe's atomic write, each only once
// poll says there is room, so a reader that never reads cannot hold the report.
void write_console_bounded(const char* text, std::size_t length) {
  while (length > 0 && !g_console_stuck.load(std::memory_order_relaxed)) {
    pollfd ready{STDERR_FILENO, POLLOUT, 0};
    const int r = ::poll(&ready, 1, 500);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      g_console_stuck.store(true, std::memory_order_relaxed);
      return;
    }
    const std::size_t piece = length < PIPE_BUF ? length : PIPE_BUF;
    const ssize_t n = ::write(STDERR_FILENO, text, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

// A spin lock that knows its holder: a crash inside a print (the handler printing on the same
// thread) must not wait for itself, it leaves the ring out instead. During a crash report the wait
// for another thread is bounded too: a holder that never comes back (stopped inside its copy)
// costs the ring, not the report.
bool lock_ring() {
  const std::uint64_t self = platform::current_thread_id();
  std::uint64_t expected = 0;
  std::uint64_t spins = 0;
  while (!g_log.owner.compare_exchange_weak(expected, self, std::memory_order_acquire)) {
    if (expected == self) return false;
    if (++spins > (1u << 26) && platform::in_crash_report()) return false;
    expected = 0;
  }
  return true;
}

void unlock_ring() { g_log.owner.store(0, std::memory_order_release); }

void append_ring(const char* text, std::size_t length) {
  if (!lock_ring()) return;
  if (length >= kRing) {
    text += length - kRing;
    length = kRing;
  }
  const std::size_t first = length < kRing - g_log.head ? length : kRing - g_log.head;
  std::memcpy(g_log.ring + g_log.head, text, first);
  std::memcpy(g_log.ring, text + first, length - first);
  g_log.head = (g_log.head + length) % kRing;
  g_log.filled = g_log.filled + length < kRing ? g_log.filled + length : kRing;
  unlock_ring();
}

}  // namespace

void prepare_log_file() {
  if (g_log.path_known.exchange(true)) return;
  std::string path;
  const char* chosen = std::getenv("KVR_PORT_CRASH_LOG");
  if (chosen != nullptr && chosen[0] != '\0') {
    path = chosen;
  } else {
    const std::string folder = platform::executable_dir();
    if (!folder.empty()) path = folder + "/kvr_port_crash.log";
  }
  if (path.empty() || path.size() >= sizeof g_log.path) return;
  std::memcpy(g_log.path, path.c_str(), path.size() + 1);
}

namespace {
// The first print opens the file (open(2) and fstat(2) only, so a crash handler may be the
// first); a failure is final. Without O_NONBLOCK a FIFO there would hold the report until someone
// reads it; anything but a regular file is left out.
void open_log_file() {
  if (g_log.open_tried.exchange(true)) return;
  prepare_log_file();
  if (g_log.path[0] == '\0') return;
  const int fd = ::open(g_log.path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  g_log.fd.store(fd, std::memory_order_release);
}
}  // namespace

void log_write(const char* text, std::size_t length) {
  open_log_file();
  if (platform::in_crash_report()) {
    write_console_bounded(text, length);
  } else {
    write_all(STDERR_FILENO, text, length);
  }
  const int fd = g_log.fd.load(std::memory_order_acquire);
  if (fd >= 0) write_all(fd, text, length);
  append_ring(text, length);
}

void console_replaced() { g_console_stuck.store(false, std::memory_order_relaxed); }

namespace {
void log_vprintf(std::size_t limit, const char* format, va_list args) {
  char local[4096];
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(local, sizeof local, format, args);
  if (n < 0) {
    va_end(again);
    return;
  }
  std::size_t length = static_cast<std::size_t>(n);
  // A crash report takes no heap: its longer texts are cut to the buffer.
  if (length < sizeof local || platform::in_crash_report()) {
    va_end(again);
    if (length >= sizeof local) length = sizeof local - 1;
    log_write(local, length < limit ? length : limit);
    return;
  }
  char* heap = static_cast<char*>(std::malloc(length + 1));
  if (heap == nullptr) {
    va_end(again);
    log_write(local, sizeof local - 1);
    return;
  }
  std::vsnprintf(heap, length + 1, format, again);
  va_end(again);
  log_write(heap, length < limit ? length : limit);
  std::free(heap);
}
}  // namespace

void log_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  log_vprintf(static_cast<std::size_t>(-1), format, args);
  va_end(args);
}

void log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  log_vprintf(1023, format, args);
  va_end(args);
}

std::size_t capture_copy(char* out, std::size_t size) {
  if (size == 0) return 0;
  const bool locked = lock_ring();
  const std::size_t start = (g_log.head + kRing - g_log.filled) % kRing;
  const std::size_t count = g_log.filled < size - 1 ? g_log.filled : size - 1;
  // The newest `count` characters: skip the oldest ones that do not fit.
  const std::size_t from = (start + (g_log.filled - count)) % kRing;
  const std::size_t first = count < kRing - from ? count : kRing - from;
  std::memcpy(out, g_log.ring + from, first);
  std::memcpy(out + first, g_log.ring, count - first);
  out[count] = '\0';
  if (locked) unlock_ring();
  return count;
}

std::string capture_text() {
  std::string text(kCaptureChars + 1, '\0');
  text.resize(capture_copy(text.data(), text.size()));
  return text;
}

std::string log_file_path() {
  return g_log.fd.load(std::memory_order_acquire) >= 0 ? std::string(g_log.path) : std::string();
}

}  // namespace port::crash
