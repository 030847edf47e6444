// Conventions shared by the layer's SQLite databases (the WebGPU blob cache and the pipeline
// cache): a scoped transaction, error reporting through the layer's log sink, and small query
// helpers. Every message is logged at ERROR under the caller's module tag with the connection's
// current error text. None of these take locks: each connection is used under its owner's lock or
// on its owner's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "nimbus/log.h"

struct sqlite3;

namespace nimbus {

// BEGIN (or BEGIN IMMEDIATE) at construction; ROLLBACK at the end of the scope unless committed.
// A failed BEGIN leaves `active` false, and the caller skips its work.
class SqliteTransaction {
 public:
  SqliteTransaction(sqlite3* db, const Logger& logger, bool immediate);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  // Does nothing when not active. A failed COMMIT stays active, so the end of the scope rolls back.
  void commit();
  bool active() const { return m_active; }

 private:
  sqlite3* m_db;
  Logger m_logger;
  bool m_active = false;
};

// Logs "SQLite operation failed: {}" when `rc` is not SQLITE_OK; returns `rc` unchanged.
int sqlite_check(sqlite3* db, const Logger& logger, int rc);
// Column 0 of the first row as a 64-bit integer; nothing (without a message) when there is no row,
// nothing with a message when preparing or stepping fails.
std::optional<int64_t> sqlite_query_int(sqlite3* db, const Logger& logger, const char* sql);
// Runs `sql` through sqlite3_exec; `hasRows` becomes true when any row came. The SQLite result.
int sqlite_exec_has_rows(sqlite3* db, const char* sql, bool& hasRows);

// How long a statement waits for a lock another program holds on the same file before it fails.
inline constexpr int kSqliteBusyTimeoutMs = 2000;
// Opens `path` for reading and writing, creating it when missing, with the busy timeout above. The
// SQLite result; `db` is set even on failure (for its error text) and must be closed.
int sqlite_open_shared(const std::string& path, sqlite3** db);
// Whether a result says the file itself is damaged. A lock held by another program or a failed read
// says nothing about the file, and moving a file in use would wreck the other program's work.
bool sqlite_damage_code(int rc);
// Moves `path` to `path`.corrupt (replacing an earlier one) and, once moved, removes its WAL
// companions; whether the move succeeded.
bool sqlite_move_aside(const std::string& path);

}  // namespace nimbus
