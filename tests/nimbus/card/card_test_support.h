// Shared by the card tests: a fresh folder per test, captured log lines, small file helpers.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"

#include "nimbus/config.h"
#include "tools/fixtures/card/card_fixtures.h"

namespace card_test {

namespace fs = std::filesystem;
namespace fx = fixtures::card;

// Gives the card tests a fixture that sends the layer's log to a process-wide list and works in a
// folder of its own. The handler is a plain function without user data, so the lines live behind a
// function-local static that the free helpers and the fixture share. SetUp empties the list before
// it installs the handler, and TearDown takes the handler out before it removes the folder.
struct LogLine {
  uint32_t level;
  std::string text;
};

inline std::vector<LogLine>& log_lines() {
  static std::vector<LogLine> lines;
  return lines;
}

// The text is built from pointer and length, so it does not depend on a closing zero, and the copy
// outlives the call.
inline void capture(uint32_t level, const char*, const char* message, uint32_t length) {
  log_lines().push_back({level, std::string(message, length)});
}

// Whether a line holding `part` was logged.
inline bool logged(const std::string& part) {
  for (const LogLine& line : log_lines()) {
    if (line.text.find(part) != std::string::npos) return true;
  }
  return false;
}

inline std::string all_lines() {
  std::string text;
  for (const LogLine& line : log_lines()) text += line.text + "\n";
  return text;
}

class CardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::test::fresh_test_folder("nimbus_card");
    log_lines().clear();
    nimbus::config().logHandler = &capture;
    nimbus::config().logLevel = 0;
  }
  void TearDown() override {
    nimbus::config().logHandler = nullptr;
    fs::remove_all(dir_);
  }

  static bool logged(const std::string& part) { return card_test::logged(part); }
  static std::string all_lines() { return card_test::all_lines(); }

  fs::path dir_;
};

}  // namespace card_test
