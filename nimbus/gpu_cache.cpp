// Dawn's blob cache in SQLite, with zstd compression and pruning of entries a run did not use.
#include "nimbus/gpu_cache.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <xxhash.h>
#include <zstd.h>

#include "nimbus/config.h"
#include "nimbus/io.h"
#include "nimbus/log.h"
#include "nimbus/sqlite_util.h"
#include "nimbus/zstd_frame.h"

namespace nimbus::gpu::cache {
namespace {

// Keeps GPU blobs as rows of one SQLite table, keyed by a hash of the caller's key. load, store,
// prune and shutdown hold g_lock throughout, and the first three go through ensure_open, which
// opens the database on first use, replaces a damaged file or reports that the cache is off. A
// failing statement only raises a flag, acted on by the next ensure_open or by shutdown. Loads
// that copy data and successful stores record their key, and prune keeps just the recorded rows,
// so it belongs after the run's loads and stores.
constexpr Logger kGpuCacheLog{"nimbus::gpu::cache"};
// Changing this number empties the cache at the next open, because check_schema then finds no
// matching row. It has to change with the columns, the key hash or the meaning of `compressed`;
// otherwise old rows would be read by new rules.
constexpr int kSchemaVersion = 2;
constexpr const char* kFileName = "dawn_cache.db";

using Key = std::array<uint8_t, 16>;

// All guarded by g_lock.
struct State {
  // Null until ensure_open succeeds. The two statements below belong to this connection and must
  // be finalized before it is closed.
  sqlite3* db = nullptr;
  sqlite3_stmt* load = nullptr;
  sqlite3_stmt* store = nullptr;
  // Stops every later call at the top of ensure_open, so a failed opening is not repeated for each
  // blob. Only shutdown clears it.
  bool disabled = false;
  bool damaged = false;  // a statement found the file damaged: it is replaced at the next call
  std::vector<Key> usedKeys;  // in order, duplicates allowed
  // Scratch space for store that grows to the largest bound needed and is reused between calls.
  std::vector<uint8_t> compressBuffer;
};

std::mutex g_lock;
State g_state;

// Writes each half lowest byte first, so the stored key does not depend on the machine's byte
// order: a low64 of 0x0102030405060708 gives out[0] = 0x08 and out[7] = 0x01, and high64 fills
// out[8] to out[15]. Only this hash reaches the table, not the caller's key.
Key hash_key(const void* key, size_t size) {
  const XXH128_hash_t h = XXH3_128bits(key, size);
  Key out;
  for (int i = 0; i < 8; ++i) {
    out[i] = static_cast<uint8_t>(h.low64 >> (8 * i));
    out[8 + i] = static_cast<uint8_t>(h.high64 >> (8 * i));
  }
  return out;
}

// Describes the latest call on the connection, so it has to be read before another SQLite call
// replaces the message.
const char* errmsg() { return sqlite3_errmsg(g_state.db); }

// The result of the opening step that failed, kept past the rollback that may follow it.
int g_openFailure = SQLITE_OK;  // g_lock

// Returns false so that an opening step can record its code and fail in one statement; ensure_open
// later tests the code for damage.
bool failed_step(int rc) {
  g_openFailure = rc;
  return false;
}

bool check_schema() {
  // The last argument is true here, in store and in prune, which write, and false in load, which
  // only reads.
  SqliteTransaction transaction(g_state.db, kGpuCacheLog, true);
  if (!transaction.active()) {
    g_openFailure = sqlite3_extended_errcode(g_state.db);
    log(kGpuCacheLog, LogLevel::Error, "Failed to open schema check transaction");
    return false;
  }
  // On a new file this makes the query below valid; it finds no row, and the script then builds
  // the cache table.
  int rc = sqlite3_exec(g_state.db, "CREATE TABLE IF NOT EXISTS nimbus_schema(value INTEGER);", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    log(kGpuCacheLog, LogLevel::Error, "Failed to create schema table: {}", errmsg());
    return failed_step(rc);
  }
  bool current = false;
  const std::string query = fmt::format("SELECT * FROM nimbus_schema WHERE value = {}", kSchemaVersion);
  rc = sqlite_exec_has_rows(g_state.db, query.c_str(), current);
  if (rc != SQLITE_OK) {
    log(kGpuCacheLog, LogLevel::Error, "Failed to check schema table: {}", errmsg());
    return failed_step(rc);
  }
  if (current) return true;  // the transaction rolls back: nothing was changed
  // Old entries are dropped rather than converted. Clearing nimbus_schema first leaves one version
  // row, so a file marked 1 ends up with just 2. The shared transaction keeps table and version in
  // step: a failure part way restores both.
  const std::string script = fmt::format(
      "DROP TABLE IF EXISTS cache;\nCREATE TABLE cache (\n  key BLOB PRIMARY KEY NOT NULL,\n  value BLOB NOT NULL,\n  "
      "size INTEGER NOT NULL,\n  compressed INTEGER NOT NULL\n);\nDELETE FROM nimbus_schema;\nINSERT INTO nimbus_schema "
      "VALUES ({});",
      kSchemaVersion);
  rc = sqlite3_exec(g_state.db, script.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    log(kGpuCacheLog, LogLevel::Error, "Failed to update schema: {}", errmsg());
    return failed_step(rc);
  }
  transaction.commit();
  return true;
}

std::string database_path() {
  return io::path_to_utf8(io::path_from_utf8(cache_path()) / kFileName);
}

// May return false with the connection or a statement already set; ensure_open then cleans up
// through replace_damaged or close_database.
bool open_database(const std::string& path) {
  g_openFailure = SQLITE_OK;
  if (log_enabled(LogLevel::Debug)) {
    log(kGpuCacheLog, LogLevel::Debug, "SQLite version {}", sqlite3_libversion());
    log(kGpuCacheLog, LogLevel::Debug, "Using dawn cache at {}", path);
  }
  int rc = sqlite_open_shared(path, &g_state.db);
  if (rc != SQLITE_OK) {
    log(kGpuCacheLog, LogLevel::Error, "Failed to open database: {}", errmsg());
    return failed_step(rc);
  }
  // Has to run before check_schema opens its transaction, since SQLite cannot switch to WAL inside
  // one. With NORMAL in WAL mode a power cut may lose the latest commits but does not corrupt the
  // file.
  rc = sqlite3_exec(g_state.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    log(kGpuCacheLog, LogLevel::Error, "Failed to set pragmas: {}", errmsg());
    return failed_step(rc);
  }
  if (!check_schema()) {
    log(kGpuCacheLog, LogLevel::Error, "Failed to validate schema");
    return false;
  }
  const auto prepare = [](const char* sql, sqlite3_stmt*& stmt) {
    const int result = sqlite3_prepare_v3(g_state.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (result == SQLITE_OK) return true;
    log(kGpuCacheLog, LogLevel::Error, "Failed to prepare statement: {}", errmsg());
    return failed_step(result);
  };
  // Runs after check_schema because preparing needs the cache table to exist. The column order
  // value, size, compressed is what read_entry relies on as 0, 1, 2.
  return prepare("SELECT value, size, compressed FROM cache WHERE key = ?", g_state.load) &&
         prepare("REPLACE INTO cache (key, value, size, compressed) VALUES (?, ?, ?, ?)", g_state.store);
}

// Copes with a half-opened state. Statements go first, as sqlite3_close refuses a connection that
// still has some, and the nulls let ensure_open open again. No transaction object may still be
// using the connection.
void close_database() {
  if (g_state.load != nullptr) sqlite_check(g_state.db, kGpuCacheLog, sqlite3_finalize(g_state.load));
  if (g_state.store != nullptr) sqlite_check(g_state.db, kGpuCacheLog, sqlite3_finalize(g_state.store));
  if (g_state.db != nullptr) sqlite_check(g_state.db, kGpuCacheLog, sqlite3_close(g_state.db));
  g_state.load = nullptr;
  g_state.store = nullptr;
  g_state.db = nullptr;
}

// g_lock held. A damaged file found by a statement is dealt with here rather than where it was found,
// whose transaction still has the connection.
void note_damage(int rc) {
  // Only raises the flag; a later statement that succeeds does not take it back.
  if (sqlite_damage_code(rc)) g_state.damaged = true;
}

// g_lock held; false when the cache is off.
bool replace_damaged() {
  // Cleared first, or the next ensure_open would move the fresh file aside as well.
  g_state.damaged = false;
  // The file must be closed before it is moved. This also leaves db null, so ensure_open carries
  // on to open a new file.
  close_database();
  const std::string path = database_path();
  if (!sqlite_move_aside(path)) {
    log(kGpuCacheLog, LogLevel::Error, "Dawn cache {} is damaged and cannot be moved aside; the cache is off for this run", path);
    g_state.disabled = true;
    return false;
  }
  log(kGpuCacheLog, LogLevel::Warning, "Dawn cache {} is damaged; moved it to .corrupt and starting a new one", path);
  return true;
}

// g_lock held.
bool ensure_open() {
  if (g_state.disabled) return false;
  // Tested before the null check below, because after a statement finds damage the connection is
  // still open and would otherwise be used again.
  if (g_state.damaged && !replace_damaged()) return false;
  if (g_state.db != nullptr) return true;
  // Without a cache folder there is nowhere to keep entries; a relative file would land in the
  // working folder.
  if (cache_path().empty()) {
    log(kGpuCacheLog, LogLevel::Info, "No cache folder is configured; the WebGPU blob cache is off");
    g_state.disabled = true;
    return false;
  }
  const std::string path = database_path();
  bool opened = open_database(path);
  // One retry only: if the new file cannot be opened either, the cache goes off.
  if (!opened && sqlite_damage_code(g_openFailure)) {
    // Left in place, a damaged file would keep the cache off on every start.
    opened = replace_damaged() && open_database(path);
  }
  if (!opened) {
    log(kGpuCacheLog, LogLevel::Error, "SQLite DB init failed");
    g_state.disabled = true;
    close_database();
    return false;
  }
  log(kGpuCacheLog, LogLevel::Debug, "SQLite cache init succeeded");
  return true;
}

// g_lock held; a row of the load statement. The stored size, 0 when the entry is unusable.
size_t read_entry(const Key& key, void* value, size_t valueSize) {
  // The load statement must be on a row, and the blob pointer holds only until that statement is
  // stepped or reset. Typically a first call without a buffer returns, say, 4096, and a second
  // with 4096 bytes of room gets the data.
  sqlite3_stmt* s = g_state.load;
  const int64_t size = sqlite3_column_int64(s, 1);
  const int64_t compressed = sqlite3_column_int64(s, 2);
  const void* blob = sqlite3_column_blob(s, 0);
  const size_t blobSize = static_cast<size_t>(sqlite3_column_bytes(s, 0));
  // Tested before the cast to unsigned, which would turn -1 into 2^64 - 1.
  if (size < 0) {
    log(kGpuCacheLog, LogLevel::Error, "Cache entry has a negative size {}", size);
    return 0;
  }
  const auto stored = static_cast<uint64_t>(size);
  // The size is checked against the stored data before it is given: Dawn allocates the size it is
  // told, so a damaged size column must not make it reserve memory for data that is not there.
  if (compressed == 1) {
    // Reads the frame header only and decompresses nothing. With a size column of 1000, a header
    // stating 900 makes the entry unusable.
    const unsigned long long frameSize = ZSTD_getFrameContentSize(blob, blobSize);
    if (frameSize == ZSTD_CONTENTSIZE_ERROR || frameSize == ZSTD_CONTENTSIZE_UNKNOWN) {
      log(kGpuCacheLog, LogLevel::Error, "zstd decompression error: the value is not a zstd frame of known size");
      return 0;
    }
    if (frameSize != stored) {
      log(kGpuCacheLog, LogLevel::Error, "zstd decompression size mismatch: expected {}, got {}", stored, frameSize);
      return 0;
    }
    // The header and the size column may agree on a size the frame's blocks cannot produce.
    uint64_t bound = 0;
    if (!zstd_frame_output_bound(blob, blobSize, bound) || stored > bound) {
      log(kGpuCacheLog, LogLevel::Error, "zstd decompression error: the frame of {} bytes cannot hold the {} its header states",
          blobSize, stored);
      return 0;
    }
  } else if (stored != 0) {
    // SQLite returns a null pointer for an empty blob too, so this catches a row that states a
    // size but holds no data.
    if (blob == nullptr) {
      log(kGpuCacheLog, LogLevel::Error, "Cache entry is missing raw value data");
      return 0;
    }
    if (blobSize != stored) {
      log(kGpuCacheLog, LogLevel::Error, "Cache entry holds {} bytes of raw value data, its size says {}", blobSize, stored);
      return 0;
    }
  }
  if (stored > kMaxEntryBytes) {
    log(kGpuCacheLog, LogLevel::Error, "Cache entry of {} bytes is larger than the {} an entry may hold", stored,
        kMaxEntryBytes);
    return 0;
  }
  // A size query, or a buffer of another size, ends here without recording the key; an entry
  // counts as used only once its data was copied.
  if (value == nullptr || valueSize != stored) return static_cast<size_t>(stored);
  if (compressed == 1) {
    // Writes straight into the caller's buffer, which may be partly filled when this fails; the 0
    // returned tells the caller to disregard it.
    const size_t got = ZSTD_decompress(value, valueSize, blob, blobSize);
    if (ZSTD_isError(got)) {
      log(kGpuCacheLog, LogLevel::Error, "zstd decompression error: {}", ZSTD_getErrorName(got));
      return 0;
    }
    if (got != stored) {
      log(kGpuCacheLog, LogLevel::Error, "zstd decompression size mismatch: expected {}, got {}", stored, got);
      return 0;
    }
  } else if (stored != 0) {
    std::memcpy(value, blob, blobSize);
  }
  g_state.usedKeys.push_back(key);
  return static_cast<size_t>(stored);
}

}  // namespace

// The transaction is declared after the lock, so it ends first and the connection is idle when
// another thread gets in. It is never committed, as nothing was written.
size_t load(const void* key, size_t keySize, void* value, size_t valueSize) {
  std::lock_guard lock(g_lock);
  if (!ensure_open()) return 0;
  SqliteTransaction transaction(g_state.db, kGpuCacheLog, false);
  if (!transaction.active()) {
    log(kGpuCacheLog, LogLevel::Error, "Failed to open load transaction");
    return 0;
  }
  const Key k = hash_key(key, keySize);
  sqlite3_stmt* s = g_state.load;
  // The binding survives the reset below while `k` does not, hence the copy made by
  // SQLITE_TRANSIENT.
  sqlite_check(g_state.db, kGpuCacheLog, sqlite3_bind_blob(s, 1, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT));
  size_t result = 0;
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    result = read_entry(k, value, valueSize);
  } else if (rc != SQLITE_DONE) {
    log(kGpuCacheLog, LogLevel::Error, "Looking up cache key failed: {}", errmsg());
    note_damage(rc);
  }
  // Comes after read_entry, whose blob pointer the reset invalidates, and before the transaction
  // ends. A missing key reaches this point with a result of 0 and no log line.
  sqlite_check(g_state.db, kGpuCacheLog, sqlite3_reset(s));
  return result;
}

void store(const void* key, size_t keySize, const void* value, size_t valueSize) {
  std::lock_guard lock(g_lock);
  if (!ensure_open()) return;
  SqliteTransaction transaction(g_state.db, kGpuCacheLog, true);
  if (!transaction.active()) {
    log(kGpuCacheLog, LogLevel::Error, "Failed to open store transaction");
    return;
  }
  const size_t bound = ZSTD_compressBound(valueSize);
  if (ZSTD_isError(bound)) {
    log(kGpuCacheLog, LogLevel::Error, "Failed to calculate ZSTD_compressBound: {}", ZSTD_getErrorName(bound));
    return;
  }
  std::vector<uint8_t>& buffer = g_state.compressBuffer;
  if (buffer.size() < bound) buffer.resize(bound);
  // Level 0 selects zstd's default level.
  const size_t packed = ZSTD_compress(buffer.data(), buffer.size(), value, valueSize, 0);
  if (ZSTD_isError(packed)) {
    log(kGpuCacheLog, LogLevel::Error, "ZSTD compression error: {}", ZSTD_getErrorName(packed));
    return;
  }
  const Key k = hash_key(key, keySize);
  sqlite3_stmt* s = g_state.store;
  // The packed form must be strictly smaller: 1000 bytes that pack to 999 are stored compressed,
  // but 1000 that pack to 1000 are stored raw.
  const bool compressed = packed < valueSize;
  sqlite_check(g_state.db, kGpuCacheLog, sqlite3_bind_blob(s, 1, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT));
  if (compressed) {
    // The buffer outlives the step; the binding is cleared below, before the lock goes.
    sqlite_check(g_state.db, kGpuCacheLog, sqlite3_bind_blob64(s, 2, buffer.data(), packed, SQLITE_STATIC));
  } else {
    sqlite_check(g_state.db, kGpuCacheLog, sqlite3_bind_blob64(s, 2, value, valueSize, SQLITE_TRANSIENT));
  }
  // The size before compression, which read_entry compares with the frame header and reports to
  // the caller.
  sqlite_check(g_state.db, kGpuCacheLog, sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(valueSize)));
  sqlite_check(g_state.db, kGpuCacheLog, sqlite3_bind_int(s, 4, compressed ? 1 : 0));
  const int rc = sqlite3_step(s);
  const bool written = rc == SQLITE_DONE;
  if (!written) {
    log(kGpuCacheLog, LogLevel::Error, "Failed to insert row: {}", errmsg());
    note_damage(rc);
  }
  // Needed before the bindings can change, as SQLite rejects a bind on a statement that was
  // stepped and not reset. Clearing parameter 2 drops the pointer into the buffer, which a later
  // store may reallocate.
  sqlite_check(g_state.db, kGpuCacheLog, sqlite3_reset(s));
  sqlite_check(g_state.db, kGpuCacheLog, sqlite3_bind_null(s, 2));
  sqlite_check(g_state.db, kGpuCacheLog, sqlite3_bind_null(s, 4));
  // Without the commit the transaction rolls back on leaving, so a failed replacement leaves any
  // earlier row for the key in place.
  if (written) {
    transaction.commit();
    g_state.usedKeys.push_back(k);
  }
}

// Copies the recorded keys into a temporary table and deletes the cache rows with no match there.
// Any failure before the commit rolls the deletion back.
void prune() {
  std::lock_guard lock(g_lock);
  if (!ensure_open()) return;
  // With no keys the DELETE below would match every row and empty the cache.
  if (g_state.usedKeys.empty()) {
    log(kGpuCacheLog, LogLevel::Warning, "Skipping Dawn cache prune because no cache keys were used");
    return;
  }
  sqlite3* db = g_state.db;
  int64_t deleted = 0;
  int64_t total = 0;
  {
    // Scoped so that it has ended before the VACUUM, which SQLite refuses inside a transaction.
    SqliteTransaction transaction(db, kGpuCacheLog, true);
    if (!transaction.active()) {
      log(kGpuCacheLog, LogLevel::Error, "Failed to open dawn cache prune transaction");
      return;
    }
    // A temporary table lasts as long as its connection, so a second prune finds the earlier one
    // and has to empty it.
    if (sqlite3_exec(db,
                     "CREATE TEMP TABLE IF NOT EXISTS cache_keys_used (key BLOB PRIMARY KEY NOT NULL);DELETE FROM "
                     "cache_keys_used;",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      log(kGpuCacheLog, LogLevel::Error, "Failed to prepare dawn cache prune key table: {}", errmsg());
      return;
    }
    sqlite3_stmt* insert = nullptr;
    // OR IGNORE because usedKeys may repeat a key, for instance one stored and then loaded.
    if (sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO cache_keys_used (key) VALUES (?)", -1, &insert, nullptr) !=
        SQLITE_OK) {
      log(kGpuCacheLog, LogLevel::Error, "Failed to prepare dawn cache prune key insert: {}", errmsg());
      sqlite3_finalize(insert);
      return;
    }
    bool keysIn = true;
    for (const Key& k : g_state.usedKeys) {
      // No copy is needed: usedKeys does not change under the lock, and the binding is cleared
      // before the next key.
      if (sqlite3_bind_blob(insert, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC) != SQLITE_OK) {
        log(kGpuCacheLog, LogLevel::Error, "Failed to bind dawn cache prune key: {}", errmsg());
        keysIn = false;
      } else if (sqlite3_step(insert) != SQLITE_DONE) {
        log(kGpuCacheLog, LogLevel::Error, "Failed to insert dawn cache prune key: {}", errmsg());
        keysIn = false;
      }
      sqlite3_reset(insert);
      sqlite3_clear_bindings(insert);
      if (!keysIn) break;
    }
    sqlite3_finalize(insert);
    // A partly filled key table would make the DELETE remove entries the run did use.
    if (!keysIn) return;
    const std::optional<int64_t> count = sqlite_query_int(db, kGpuCacheLog, "SELECT COUNT(*) FROM cache");
    if (!count) {
      note_damage(sqlite3_errcode(db));
      return;
    }
    total = *count;
    if (sqlite3_exec(db,
                     "DELETE FROM cache WHERE NOT EXISTS (  SELECT 1 FROM cache_keys_used WHERE cache_keys_used.key = "
                     "cache.key)",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      log(kGpuCacheLog, LogLevel::Error, "Failed to prune dawn cache rows: {}", errmsg());
      note_damage(sqlite3_errcode(db));
      return;
    }
    // Reports the rows of the latest DELETE, so it is read before any other statement changes the
    // count.
    deleted = sqlite3_changes64(db);
    transaction.commit();
  }
  if (deleted == 0) {
    log(kGpuCacheLog, LogLevel::Debug, "Dawn cache prune completed; no stale entries found");
    return;
  }
  log(kGpuCacheLog, LogLevel::Info, "Pruned {} stale Dawn cache entries", deleted);
  // Rewriting the whole file is kept for larger losses: 25 of 100 rows gives 2500 >= 2500 and
  // vacuums, 24 gives 2400 and goes straight on to the checkpoint.
  if (total > 0 && deleted * 100 >= total * 25 && sqlite3_exec(db, "VACUUM;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    log(kGpuCacheLog, LogLevel::Warning, "Failed to vacuum dawn cache after pruning: {}", errmsg());
    note_damage(sqlite3_errcode(db));
    return;
  }
  // Copies the log into the database and cuts the WAL file to zero length. It follows the VACUUM,
  // whose rewritten pages pass through that log as well.
  if (sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr) != SQLITE_OK) {
    log(kGpuCacheLog, LogLevel::Warning, "Failed to checkpoint dawn cache WAL: {}", errmsg());
  }
}

void shutdown() {
  std::lock_guard lock(g_lock);
  g_state.compressBuffer.clear();
  g_state.usedKeys.clear();
  // Damage found by the last call is not left for the next start, whose calls may never read it.
  if (g_state.damaged) {
    // The result can be ignored: the file is closed either way, and a `disabled` set here is
    // cleared below.
    replace_damaged();
  } else {
    close_database();
  }
  // Cleared after replace_damaged, which may set it, so that the next call tries to open the cache
  // afresh.
  g_state.disabled = false;
  g_state.damaged = false;
}

}  // namespace nimbus::gpu::cache
