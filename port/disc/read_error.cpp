// Read failures of disc images: one line on standard error, and the last text kept for callers.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "port/disc/disc.h"
#include "port/disc/disc_local.h"
#include "platform/malloc_scope.h"

namespace port::disc {
namespace {

// Never destroyed: a worker thread may report a failed read while the process ends.
struct LastError {
  std::mutex lock;
  std::string text;  // guarded by lock
};
LastError& last_error() {
  static LastError* const error = platform::host_new<LastError>();
  return *error;
}
thread_local int t_quiet = 0;

std::string vformat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string text(static_cast<std::size_t>(n), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

}  // namespace

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  return text;
}

void report_read_errorf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = vformat(format, args);
  va_end(args);
  report_read_error(text);
}

void report_read_error(const std::string& text) {
  if (t_quiet > 0) return;
  std::fprintf(stderr, "[port] disc: %s\n", text.c_str());
  LastError& last = last_error();
  std::lock_guard<std::mutex> lock(last.lock);
  last.text = text;
}

std::string last_read_error() {
  LastError& last = last_error();
  std::lock_guard<std::mutex> lock(last.lock);
  return last.text;
}

QuietReadErrors::QuietReadErrors() { ++t_quiet; }
QuietReadErrors::~QuietReadErrors() { --t_quiet; }

}  // namespace port::disc
