// Shared by the cache tests: a fresh folder per test used as the cache and base folder, captured
// log lines (from any thread), and small SQLite helpers.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include <sqlite3.h>

#include "nimbus/config.h"

namespace cache_test {

namespace fs = std::filesystem;

struct LogLine {
  uint32_t level;
  std::string module;
  std::string text;
};

struct Captured {
  std::mutex lock;
  std::vector<LogLine> lines;
};

inline Captured& captured() {
  static Captured c;
  return c;
}

inline void capture(uint32_t level, const char* module, const char* message, uint32_t length) {
  std::lock_guard lock(captured().lock);
  captured().lines.push_back({level, module, std::string(message, length)});
}

// The captured lines holding `part` (at `level` when it is not negative).
inline int count_logged(const std::string& part, int level = -1) {
  std::lock_guard lock(captured().lock);
  int n = 0;
  for (const LogLine& line : captured().lines) {
    if (line.text.find(part) != std::string::npos && (level < 0 || static_cast<int>(line.level) == level)) ++n;
  }
  return n;
}

inline std::string all_lines() {
  std::lock_guard lock(captured().lock);
  std::string text;
  for (const LogLine& line : captured().lines) text += "[" + std::to_string(line.level) + "] " + line.text + "\n";
  return text;
}

inline void clear_log() {
  std::lock_guard lock(captured().lock);
  captured().lines.clear();
}

// A test folder of its own, used as the layer's cache folder and base folder.
class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::test::fresh_test_folder("nimbus_cache");
    fs::create_directories(dir_ / "cache");
    fs::create_directories(dir_ / "base");
    clear_log();
    configure((dir_ / "cache").string(), (dir_ / "base").string());
  }
  void TearDown() override {
    nimbus::config().logHandler = nullptr;
    fs::remove_all(dir_);
  }

  static void configure(const std::string& cacheFolder, const std::string& baseFolder) {
    nimbus::InitConfig config{};
    config.appName = "nimbus cache test";
    config.configPath = cacheFolder.c_str();
    config.cachePath = cacheFolder.c_str();
    config.basePath = baseFolder.c_str();
    config.logHandler = &capture;
    config.logLevel = 0;
    nimbus::set_config(config);
  }

  fs::path cache_file() const { return dir_ / "cache" / "pipeline_cache.db"; }
  fs::path seed_file() const { return dir_ / "base" / "initial_pipeline_cache.db"; }

  fs::path dir_;
};

// One value of a query on its own connection; -1 when there is no row.
inline int64_t query_int(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  int64_t value = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      value = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return value;
}

inline std::string query_text(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
        sqlite3_column_text(s, 0) != nullptr) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return value;
}

}  // namespace cache_test
