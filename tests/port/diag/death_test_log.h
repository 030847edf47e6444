// A scratch folder and crash log shared by a death test and its child: the child runs the test
// body again, finds the parent's folder in the environment it inherited, and logs there.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/crash_log.h"
#include "platform/folders.h"

namespace diag_test {

// The thread sanitizer delivers an asynchronous signal inside its own runtime, at the thread's next
// call into it, not where the thread was: the stacks captured there are the runtime's. Tests run
// the capture all the same (for its races) and leave its content unchecked.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kSignalStacksUnreliable = true;
#else
inline constexpr bool kSignalStacksUnreliable = false;
#endif
inline constexpr const char* kSignalStacksReason =
    "under the thread sanitizer an interrupted thread's stack is the sanitizer runtime's";

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the crash log's capture printed since the last `marker`; empty when the marker is missing.
inline std::string printed_since(const std::string& marker) {
  const std::string text = port::crash::capture_text();
  const auto at = text.rfind(marker);
  return at == std::string::npos ? std::string() : text.substr(at + marker.size());
}

class DeathTestLog : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (const char* inherited = std::getenv("DIAG_TEST_DIR")) {
      m_dir = inherited;
    } else {
      const char* base = std::getenv("KVR_PORT_TEST_TMP");
      setenv("TMPDIR", base != nullptr ? base : "/tmp", 1);
      std::string error;
      ASSERT_TRUE(platform::make_private_temp_dir("diag_test_", m_dir, error)) << error;
      setenv("DIAG_TEST_DIR", m_dir.c_str(), 1);
      m_owner = true;
    }
    if (const char* before = std::getenv("KVR_PORT_CRASH_LOG")) m_logBefore = before;
    setenv("KVR_PORT_CRASH_LOG", path("crash.log").c_str(), 1);
  }
  void TearDown() override {
    // The log that the test's environment names, if any, for the cases that follow.
    if (m_logBefore) {
      setenv("KVR_PORT_CRASH_LOG", m_logBefore->c_str(), 1);
    } else {
      unsetenv("KVR_PORT_CRASH_LOG");
    }
    if (!m_owner) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
    unsetenv("DIAG_TEST_DIR");
  }
  std::string log_text() const { return read_file(path("crash.log")); }
  std::string path(const char* name) const { return m_dir + "/" + name; }

 private:
  std::string m_dir;
  std::optional<std::string> m_logBefore;
  bool m_owner = false;
};

}  // namespace diag_test
