// Helpers of the host-layer tests: a scratch folder and scoped environment changes.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/folders.h"

namespace platform::test {

// A private folder under the test tree's scratch area ($KVR_PORT_TEST_TMP), removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    const char* base = std::getenv("KVR_PORT_TEST_TMP");
    std::string error;
    std::optional<std::string> saved;
    if (const char* tmp = std::getenv("TMPDIR")) saved = tmp;
    if (base) setenv("TMPDIR", base, 1);
    const bool ok = make_private_temp_dir("platform_test_", m_path, error);
    if (saved) {
      setenv("TMPDIR", saved->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    EXPECT_TRUE(ok) << error;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// A fresh, empty folder for the running test under the scratch area: "<prefix>_<pid>_<suite>_<test>".
inline std::filesystem::path fresh_test_folder(const std::string& prefix) {
  const char* root = std::getenv("KVR_PORT_TEST_TMP");
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::filesystem::path folder = std::filesystem::path(root != nullptr ? root : "/tmp") /
                                       (prefix + "_" + std::to_string(::getpid()) + "_" + name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// Sets (or with nullopt removes) one environment variable and restores it when destroyed.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
    if (const char* old = std::getenv(m_name.c_str())) m_old = old;
    if (value) {
      setenv(m_name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }
  ~ScopedEnv() {
    if (m_old) {
      setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }
  // A null value unsets the variable, as in a table of cases where null stands for "not set".
  ScopedEnv(std::string name, const char* value)
      : ScopedEnv(std::move(name), value != nullptr ? std::optional<std::string>(value) : std::nullopt) {}
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

}  // namespace platform::test
