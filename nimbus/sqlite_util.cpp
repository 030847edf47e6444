// The layer's SQLite transaction guard and query helpers.
#include "nimbus/sqlite_util.h"

#include <filesystem>
#include <system_error>

#include <sqlite3.h>

#include "nimbus/io.h"

namespace nimbus {

// BEGIN IMMEDIATE takes the write lock at once, while plain BEGIN waits until a statement needs a
// lock. If starting fails, for example because a transaction is already open on this connection,
// the guard stays inactive, so commit() and the destructor leave that outer transaction alone.
SqliteTransaction::SqliteTransaction(sqlite3* db, const Logger& logger, bool immediate) : m_db(db), m_logger(logger) {
  if (sqlite3_exec(m_db, immediate ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
    m_active = true;
  } else {
    log(m_logger, LogLevel::Error, "Failed to start transaction: {}", sqlite3_errmsg(m_db));
  }
}

SqliteTransaction::~SqliteTransaction() {
  if (m_active && sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
    log(m_logger, LogLevel::Error, "Failed to roll back transaction (uh oh?): {}", sqlite3_errmsg(m_db));
  }
}

void SqliteTransaction::commit() {
  if (!m_active) return;
  if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
    // Cleared only on success, so after a failed COMMIT the destructor still rolls back.
    m_active = false;
  } else {
    log(m_logger, LogLevel::Error, "Failed to commit transaction: {}", sqlite3_errmsg(m_db));
  }
}

int sqlite_check(sqlite3* db, const Logger& logger, int rc) {
  if (rc != SQLITE_OK) log(logger, LogLevel::Error, "SQLite operation failed: {}", sqlite3_errmsg(db));
  return rc;
}

// Gives the first column of the first row. Both an empty result and an error return nullopt, but
// only the error is logged; an SQL NULL reads as 0.
std::optional<int64_t> sqlite_query_int(sqlite3* db, const Logger& logger, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    log(logger, LogLevel::Error, "Failed to prepare statement '{}': {}", sql, sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return std::nullopt;
  }
  std::optional<int64_t> result;
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    result = sqlite3_column_int64(stmt, 0);
  } else if (rc != SQLITE_DONE) {
    log(logger, LogLevel::Error, "Failed to execute statement '{}': {}", sql, sqlite3_errmsg(db));
  }
  sqlite3_finalize(stmt);
  return result;
}

// hasRows is only ever set to true, so the caller must pass it in as false.
int sqlite_exec_has_rows(sqlite3* db, const char* sql, bool& hasRows) {
  const auto noteRow = [](void* flag, int, char**, char**) -> int {
    *static_cast<bool*>(flag) = true;
    // A nonzero return would make sqlite3_exec stop with SQLITE_ABORT.
    return 0;
  };
  return sqlite3_exec(db, sql, noteRow, &hasRows, nullptr);
}

int sqlite_open_shared(const std::string& path, sqlite3** db) {
  // Even on failure SQLite may set *db, and the caller must then close that handle.
  const int rc = sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) sqlite3_busy_timeout(*db, kSqliteBusyTimeoutMs);
  return rc;
}

bool sqlite_damage_code(int rc) {
  // Extended codes keep the primary code in the low byte: 267 (SQLITE_CORRUPT_VTAB) & 0xFF is 11,
  // SQLITE_CORRUPT.
  const int primary = rc & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool sqlite_move_aside(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path target = io::path_from_utf8(path + ".corrupt");
  // Only the latest damaged copy is kept. The rename overwrites ec, so its outcome alone decides
  // the result.
  std::filesystem::remove(target, ec);
  std::filesystem::rename(io::path_from_utf8(path), target, ec);
  if (ec) return false;
  // A journal left beside the fresh file would be replayed into it.
  std::filesystem::remove(io::path_from_utf8(path + "-wal"), ec);
  std::filesystem::remove(io::path_from_utf8(path + "-shm"), ec);
  return true;
}

}  // namespace nimbus
