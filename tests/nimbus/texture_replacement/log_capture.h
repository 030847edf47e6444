// Captures the layer's log lines for one test: installs a handler and threshold 0, restores both.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/config.h"

namespace texture_replacement_test {

struct LogLine {
  uint32_t level;
  std::string module;
  std::string text;
};

// The handler is a plain function without a user pointer, so the lines and their mutex are static
// and shared by all instances. Use one capture at a time.
class LogCapture {
 public:
  LogCapture() {
    std::lock_guard lock(mutex());
    // Drops what an earlier capture left untaken.
    lines().clear();
    mOldHandler = nimbus::config().logHandler;
    mOldLevel = nimbus::log_threshold();
    nimbus::config().logHandler = &capture;
    // Zero lets lines of every level through. A test may raise it, and the destructor puts the old
    // value back.
    nimbus::set_log_threshold(0);
  }
  ~LogCapture() {
    nimbus::config().logHandler = mOldHandler;
    nimbus::set_log_threshold(mOldLevel);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> take() {
    std::lock_guard lock(mutex());
    std::vector<LogLine> out;
    // The swap also empties the store, so each call returns only the lines logged since the one
    // before.
    out.swap(lines());
    return out;
  }
  // The texts of the lines taken, one per line, for failure messages.
  static std::string joined(const std::vector<LogLine>& taken) {
    std::string s;
    for (const LogLine& l : taken) s += "[" + std::to_string(l.level) + "] [" + l.module + "] " + l.text + "\n";
    return s.empty() ? "(no lines)" : s;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<LogLine>& lines() {
    static std::vector<LogLine> l;
    return l;
  }
  static void capture(uint32_t level, const char* module, const char* message, uint32_t length) {
    std::lock_guard lock(mutex());
    // The text is taken by its length, without relying on a terminating zero.
    lines().push_back({level, module, std::string(message, length)});
  }

  nimbus::LogHandler mOldHandler = nullptr;
  int32_t mOldLevel = 0;
};

}  // namespace texture_replacement_test
