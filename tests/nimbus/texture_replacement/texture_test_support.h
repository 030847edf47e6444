// Helpers of the texture replacement tests: the log lines of one test, and a buffer's bytes.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/config.h"
#include "nimbus/gfx/raw_buffer.h"

namespace texture_replacement_test {

inline std::vector<uint8_t> bytes_of(const nimbus::RawBuffer& b) { return {b.data, b.data + b.size}; }

// Waits in these tests are bounded only against a hang.
inline constexpr uint32_t kHangGuardMs = 120000;

// Captures the layer's log lines: installs a handler and threshold 0, restores both.

struct LogLine {
  uint32_t level;
  std::string module;
  std::string text;
};

class LogCapture {
 public:
  LogCapture() {
    std::lock_guard lock(mutex());
    lines().clear();
    mOldHandler = nimbus::config().logHandler;
    mOldLevel = nimbus::log_threshold();
    nimbus::config().logHandler = &capture;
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
    lines().push_back({level, module, std::string(message, length)});
  }

  nimbus::LogHandler mOldHandler = nullptr;
  int32_t mOldLevel = 0;
};

// The texts of the lines under the texture replacement's own tag.
inline std::vector<std::string> texture_texts(const std::vector<LogLine>& lines) {
  std::vector<std::string> out;
  for (const LogLine& l : lines) {
    if (l.module == "nimbus::texture") out.push_back(l.text);
  }
  return out;
}

}  // namespace texture_replacement_test
