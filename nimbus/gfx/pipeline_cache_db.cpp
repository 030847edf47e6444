// The pipeline cache database: opening with integrity check and schema, the seed merge, pruning,
// loading with validation of every stored record, and the batch writer.
#include "nimbus/gfx/pipeline_cache_db.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

#include <sqlite3.h>

#include "nimbus/config.h"
#include "nimbus/gfx/pipeline_cache.h"
#include "nimbus/io.h"
#include "nimbus/log.h"
#include "nimbus/sqlite_util.h"
#include "nimbus/thread_options.h"

namespace nimbus::gfx::pipeline_cache {
namespace {

// Keeps pipeline configurations in a SQLite file between runs. Opening checks the file, builds the
// schema if its version differs and merges the bundled seed; loading then validates each record
// and passes it to record_config. New records arrive through enqueue_write and are written in
// batches by one thread. The connection in g_conn has no lock and relies on one thread using it at
// a time. Most SQLite failures lead to close(), which turns the cache off until enable() is
// called, while pipelines go on being made without it.
constexpr Logger kPipelineCacheDbLog{"nimbus::gfx::pipeline_cache"};
// A record begins with its version in 4 bytes. Raising a number here makes prune delete the older
// rows of that kind and makes load skip them.
constexpr uint32_t kClearVersion = 5;
constexpr uint32_t kGxVersion = 14;
// 4 bytes of version, three flag bytes and one padding byte, as check_clear_record reads them.
constexpr size_t kClearSize = 8;
constexpr size_t kGxSize = 2772;

}  // namespace

// load reads the columns by position and binds the two parameters in this order. rowid settles the
// order of rows with the same first frame.
const char* const kLoadSql =
    "SELECT config, first_frame_used FROM pipeline_cache WHERE type = ? AND config_version = ? ORDER BY "
    "first_frame_used ASC, rowid ASC";
// On a conflict the bytes are replaced but the smaller frame is kept: stored 300 and new 120 give
// 120, and a later 500 leaves 120. upsert_row binds the six parameters in this order.
const char* const kUpsertSql =
    "INSERT INTO pipeline_cache (type, hash, config_version, config_size, config, first_frame_used) VALUES (?, ?, ?, "
    "?, ?, ?) ON CONFLICT(type, hash) DO UPDATE SET config_version = excluded.config_version, config_size = "
    "excluded.config_size, config = excluded.config, first_frame_used = MIN(pipeline_cache.first_frame_used, "
    "excluded.first_frame_used)";
namespace {

// Run when the stored schema version is not the current one. It drops the table with all its rows
// instead of converting them, then records the new version.
constexpr const char* kSchemaScript =
    "DROP TABLE IF EXISTS pipeline_cache;\n"
    "CREATE TABLE pipeline_cache (\n"
    "  type INTEGER NOT NULL,\n"
    "  hash INTEGER NOT NULL,\n"
    "  config_version INTEGER NOT NULL,\n"
    "  config_size INTEGER NOT NULL,\n"
    "  config BLOB NOT NULL,\n"
    "  first_frame_used INTEGER NOT NULL,\n"
    "  PRIMARY KEY (type, hash)\n"
    ");\n"
    "CREATE INDEX pipeline_cache_load_order_idx\n"
    "  ON pipeline_cache(type, config_version, first_frame_used);\n"
    "DELETE FROM nimbus_schema;\n"
    "INSERT INTO nimbus_schema VALUES ({});";

struct Kind {
  uint32_t version;
  size_t size;
};
// Every type other than Clear gets the GX values, so callers must sort out unknown types first, as
// seed_row does.
Kind kind_of(ShaderType type) { return type == ShaderType::Clear ? Kind{kClearVersion, kClearSize} : Kind{kGxVersion, kGxSize}; }

// The clear record's three flags are read as bool: any other byte value would be undefined.
bool check_clear_record(const void* config, std::string& why) {
  // Reads up to byte 7 without knowing the length; load and seed_row compare the size before a
  // check is called.
  const auto* b = static_cast<const uint8_t*>(config);
  for (int i = 4; i < 7; ++i) {
    if (b[i] > 1) {
      why = fmt::format("flag byte {} is {}, not 0 or 1", i, b[i]);
      return false;
    }
  }
  // Records are identified by a hash over all their bytes, so a stray padding value would make a
  // second identity for the same flags.
  if (b[7] != 0) {
    why = fmt::format("padding byte is {}, not 0", b[7]);
    return false;
  }
  return true;
}

// The connection: used by the thread of initialize until the writer starts, then by the writer
// alone, and by shutdown after the writer was joined.
struct Connection {
  sqlite3* db = nullptr;
  sqlite3_stmt* load = nullptr;
  sqlite3_stmt* upsert = nullptr;
};
// Owns the database handle and both statements; close() releases them and resets the pointers.
Connection g_conn;
// Read by producers on any thread.
std::atomic<bool> g_disabled{false};
// Lets enqueue_write on other threads see whether the cache is open without touching g_conn.
std::atomic<bool> g_open{false};
// GX starts without a check, and record_valid rejects records that have none. set_record_check
// must therefore run before loading if stored GX records are to be used.
std::atomic<RecordCheck> g_checks[2] = {check_clear_record, nullptr};

// The write queue.
std::mutex g_writeLock;
std::condition_variable g_writeCv;
std::deque<PipelineCacheRow> g_queue;  // g_writeLock
bool g_writerStop = false;             // g_writeLock
// Started and joined on the thread that drives the layer.
std::thread g_writer;

// Describes the latest failed call on the connection, so it has to be read before another call or
// a close.
const char* errmsg() { return sqlite3_errmsg(g_conn.db); }

bool open_file(const std::string& path) {
  if (sqlite_open_shared(path, &g_conn.db) == SQLITE_OK) return true;
  log(kPipelineCacheDbLog, LogLevel::Error, "Failed to open pipeline cache database: {}", errmsg());
  return false;
}

// Damaged lets the file be replaced. Unchecked means that the check itself could not run, for
// instance on a locked file; the file is then left as it is.
enum class Integrity { Intact, Damaged, Unchecked };

Integrity check_integrity() {
  sqlite3_stmt* stmt = nullptr;
  // quick_check(1) stops at the first problem and gives a single row, whose text is "ok" when none
  // was found.
  int rc = sqlite3_prepare_v2(g_conn.db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  // Covers a failed prepare or step; when a row came back, its text decides instead.
  Integrity result = sqlite_damage_code(rc) ? Integrity::Damaged : Integrity::Unchecked;
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    result = text != nullptr && std::strcmp(text, "ok") == 0 ? Integrity::Intact : Integrity::Damaged;
  } else if (result == Integrity::Unchecked) {
    log(kPipelineCacheDbLog, LogLevel::Error, "Failed to check pipeline cache {}: {}; the cache is off for this run",
        sqlite3_db_filename(g_conn.db, "main"), errmsg());
  }
  sqlite3_finalize(stmt);
  return result;
}

// The transaction must end before a failure closes the connection.
bool make_schema() {
  SqliteTransaction transaction(g_conn.db, kPipelineCacheDbLog, true);
  if (!transaction.active()) {
    log(kPipelineCacheDbLog, LogLevel::Error, "Failed to begin pipeline cache schema transaction");
    return false;
  }
  if (sqlite3_exec(g_conn.db, "CREATE TABLE IF NOT EXISTS nimbus_schema(value INTEGER);", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    log(kPipelineCacheDbLog, LogLevel::Error, "Failed to create pipeline cache schema table: {}", errmsg());
    return false;
  }
  bool current = false;
  const std::string query = fmt::format("SELECT 1 FROM nimbus_schema WHERE value = {}", kSchemaVersion);
  if (sqlite_exec_has_rows(g_conn.db, query.c_str(), current) != SQLITE_OK) {
    log(kPipelineCacheDbLog, LogLevel::Error, "Failed to read pipeline cache schema version: {}", errmsg());
    return false;
  }
  // Everything runs in one transaction, so a failure in the script does not leave the table
  // dropped without a new one.
  if (!current) {
    const std::string script = fmt::format(fmt::runtime(kSchemaScript), kSchemaVersion);
    if (sqlite3_exec(g_conn.db, script.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      log(kPipelineCacheDbLog, LogLevel::Error, "Failed to initialize pipeline cache schema: {}", errmsg());
      return false;
    }
  }
  transaction.commit();  // a failed commit is logged and rolled back; opening goes on
  return true;
}

bool open_connection() {
  const std::string path = cache_file_path();
  if (path.empty()) {
    // Without a cache folder a relative file would land in the working folder.
    log(kPipelineCacheDbLog, LogLevel::Info, "No cache folder is configured; the pipeline cache is off");
    return false;
  }
  if (!open_file(path)) return false;
  const Integrity integrity = check_integrity();
  if (integrity == Integrity::Unchecked) return false;
  if (integrity == Integrity::Damaged) {
    log(kPipelineCacheDbLog, LogLevel::Warning, "Pipeline cache {} is damaged; moving it to .corrupt and starting a new one", path);
    // The connection must let go of the file before it is renamed.
    sqlite3_close(g_conn.db);
    // Cleared so that a later close() does not close the same handle twice.
    g_conn.db = nullptr;
    sqlite_move_aside(path);
    if (!open_file(path)) return false;
  }
  // In WAL mode, NORMAL does not sync at every commit: a power loss may cost the latest batches
  // but does not damage the file.
  if (sqlite3_exec(g_conn.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    log(kPipelineCacheDbLog, LogLevel::Error, "Failed to set pipeline cache pragmas: {}", errmsg());
    return false;
  }
  if (!make_schema()) return false;
  // Prepared after make_schema, since both statements need the table to exist.
  if (sqlite3_prepare_v3(g_conn.db, kLoadSql, -1, SQLITE_PREPARE_PERSISTENT, &g_conn.load, nullptr) != SQLITE_OK) {
    log(kPipelineCacheDbLog, LogLevel::Error, "Failed to prepare pipeline cache load statement: {}", errmsg());
    return false;
  }
  if (sqlite3_prepare_v3(g_conn.db, kUpsertSql, -1, SQLITE_PREPARE_PERSISTENT, &g_conn.upsert, nullptr) != SQLITE_OK) {
    log(kPipelineCacheDbLog, LogLevel::Error, "Failed to prepare pipeline cache upsert statement: {}", errmsg());
    return false;
  }
  return true;
}

// The kind's own check of a stored record of the current version.
bool record_valid(ShaderType type, const void* config, std::string& why) {
  const RecordCheck check = g_checks[static_cast<uint32_t>(type) & 1].load();
  if (check == nullptr) {
    why = fmt::format("records of type {} have no check", static_cast<uint32_t>(type));
    return false;
  }
  return check(config, why);
}

// One row of the seed: whether it may be merged, and the row to merge.
bool seed_row(sqlite3_stmt* s, PipelineCacheRow& row, std::string& why) {
  // Column 4, the record itself, is left out because it is checked by its length below. A false
  // return with an empty reason is counted as skipped but not logged.
  for (int column : {0, 1, 2, 3, 5}) {
    if (sqlite3_column_type(s, column) != SQLITE_INTEGER) return false;
  }
  const int64_t type = sqlite3_column_int64(s, 0);
  const int64_t hash = sqlite3_column_int64(s, 1);
  const int64_t version = sqlite3_column_int64(s, 2);
  const int64_t size = sqlite3_column_int64(s, 3);
  const int64_t frame = sqlite3_column_int64(s, 5);
  const void* blob = sqlite3_column_blob(s, 4);
  const int64_t length = sqlite3_column_bytes(s, 4);
  constexpr int64_t kMaxInt = std::numeric_limits<int32_t>::max();
  // These ranges make the narrowing casts below exact, and the stated size must equal the blob's
  // real length. The hash has no range, as any 64-bit value can occur.
  if (type < 0 || type > 255 || version < 0 || version > kMaxInt || size < 0 || size > kMaxInt || size != length ||
      (length != 0 && blob == nullptr) || frame < 0 || frame > int64_t{0xFFFFFFFF}) {
    return false;
  }
  row.type = static_cast<ShaderType>(type);
  // SQLite integers are signed, so a hash with its top bit set is stored as a negative number; the
  // cast restores the bits.
  row.hash = static_cast<uint64_t>(hash);
  row.configVersion = static_cast<uint32_t>(version);
  row.config.assign(static_cast<const uint8_t*>(blob), static_cast<const uint8_t*>(blob) + length);
  row.firstFrameUsed = static_cast<uint32_t>(frame);
  if (type > 1) return true;  // kinds this program does not draw are kept as they are
  const Kind kind = kind_of(row.type);
  // The hash is half of the primary key. A wrong one would file the record under a key that
  // record_config never computes for those bytes.
  const uint64_t computed = config_hash(row.type, row.config.data(), row.config.size());
  if (computed != row.hash) {
    why = fmt::format("its bytes hash to {:016x}, not to the stored {:016x}", computed, row.hash);
    return false;
  }
  if (row.configVersion != kind.version) return true;  // older rows are pruned, newer ones never loaded
  uint32_t first = 0;
  // A record shorter than 4 bytes leaves first at 0 and is then refused for its size.
  if (row.config.size() >= 4) std::memcpy(&first, row.config.data(), 4);
  if (row.config.size() != kind.size || first != kind.version) {
    why = fmt::format("{} bytes of version {} are not a record of version {}", row.config.size(), first, kind.version);
    return false;
  }
  return record_valid(row.type, row.config.data(), why);
}

void write_batch() {
  ThreadOptions{"Nimbus pipeline cache", 0, 0}.apply();
  for (;;) {
    std::deque<PipelineCacheRow> batch;
    {
      std::unique_lock lock(g_writeLock);
      g_writeCv.wait(lock, [] { return !g_queue.empty() || g_writerStop; });
      // The stop flag is honored only with an empty queue, so rows queued before the stop are
      // still written.
      if (g_queue.empty()) return;  // stopped
      // The whole queue is taken at once, so producers do not wait for the lock while SQL runs.
      batch.swap(g_queue);
    }
    // IMMEDIATE takes the write lock now, so a conflict with another writer shows here and not in
    // the middle of the batch.
    if (sqlite3_exec(g_conn.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      log(kPipelineCacheDbLog, LogLevel::Error, "Failed to start transaction: {}", errmsg());
      log(kPipelineCacheDbLog, LogLevel::Error, "Failed to begin pipeline cache write transaction");
      // Closing also disables the cache, after which enqueue_write discards new rows. The ended
      // thread is still joined by stop_writer.
      close();
      return;
    }
    const auto rollback = [] {
      if (sqlite3_exec(g_conn.db, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
        log(kPipelineCacheDbLog, LogLevel::Error, "Failed to roll back transaction (uh oh?): {}", errmsg());
      }
    };
    for (const PipelineCacheRow& row : batch) {
      // One failed row gives up the whole batch and the cache. The transaction is rolled back
      // first, while the connection still exists.
      if (!upsert_row(row)) {
        rollback();
        close();
        return;
      }
    }
    if (sqlite3_exec(g_conn.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      log(kPipelineCacheDbLog, LogLevel::Error, "Failed to commit transaction: {}", errmsg());
      // Unlike the failures above, this loses only the current batch: the connection stays open
      // and the loop goes on.
      rollback();
    }
  }
}

}  // namespace

void set_record_check(ShaderType type, RecordCheck check) { g_checks[static_cast<uint32_t>(type) & 1].store(check); }

std::string cache_file_path() {
  const std::string& folder = cache_path();
  // An empty result tells open_connection that there is nowhere to put the file.
  if (folder.empty()) return {};
  return io::path_to_utf8(io::path_from_utf8(folder) / kCacheFileName);
}

std::string seed_path() {
  const std::string& base = base_path();
  if (base.empty()) return kSeedFileName;
  const char last = base.back();
  // A separator is added only if the folder lacks one, so "data" and "data/" lead to the same
  // file.
  return base + (last == '/' || last == '\\' ? "" : "/") + kSeedFileName;
}

bool disabled() { return g_disabled.load(); }
void enable() { g_disabled.store(false); }

bool open() {
  if (g_disabled.load()) return false;
  // Repeated calls are cheap and do not merge the seed again.
  if (g_open.load()) return true;
  if (!open_connection()) {
    close();
    return false;
  }
  // Set before seed(), which does nothing while the cache is not open.
  g_open.store(true);
  seed();
  // seed() may have closed the cache after a write failure, so the flag is read again.
  return !g_disabled.load();
}

void close() {
  // The flags change first, so producers stop queuing rows before the connection goes away.
  g_disabled.store(true);
  g_open.store(false);
  // Statements are finalized before the connection, because sqlite3_close refuses while any are
  // left. The reset below makes a second call harmless.
  if (g_conn.load != nullptr) sqlite3_finalize(g_conn.load);
  if (g_conn.upsert != nullptr) sqlite3_finalize(g_conn.upsert);
  if (g_conn.db != nullptr) sqlite3_close(g_conn.db);
  g_conn = {};
}

void prune() {
  if (!g_open.load()) return;
  const struct {
    ShaderType type;
    const char* message;
  } kinds[] = {{ShaderType::Clear, "Failed to prune clear pipeline cache rows: {}"},
               {ShaderType::Gx, "Failed to prune GX pipeline cache rows: {}"}};
  for (const auto& k : kinds) {
    // Only older versions go: with a GX version of 14, rows of 13 are deleted, while rows of 15
    // stay for a program that knows them.
    const std::string sql = fmt::format("DELETE FROM pipeline_cache WHERE type = {} AND config_version < {}",
                                        static_cast<uint32_t>(k.type), kind_of(k.type).version);
    if (sqlite3_exec(g_conn.db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      log(kPipelineCacheDbLog, LogLevel::Error, fmt::runtime(k.message), errmsg());
      close();
      return;
    }
  }
}

uint32_t load(ShaderType type) {
  if (!open()) return 0;
  const Kind kind = kind_of(type);
  sqlite3_stmt* s = g_conn.load;
  if (sqlite3_bind_int(s, 1, static_cast<int>(type)) != SQLITE_OK) {
    log(kPipelineCacheDbLog, LogLevel::Error, "Failed to bind pipeline cache load type: {}", errmsg());
    close();
    return 0;
  }
  if (sqlite3_bind_int64(s, 2, kind.version) != SQLITE_OK) {
    log(kPipelineCacheDbLog, LogLevel::Error, "Failed to bind pipeline cache load config version: {}", errmsg());
    close();
    return 0;
  }
  uint32_t count = 0;
  std::vector<std::vector<uint8_t>> dropped;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const void* blob = sqlite3_column_blob(s, 0);
    const size_t length = static_cast<size_t>(sqlite3_column_bytes(s, 0));
    const auto frame = static_cast<uint32_t>(sqlite3_column_int64(s, 1));
    // The size is compared first, so that reading 4 bytes here and the whole record in the check
    // stays within the blob.
    if (blob == nullptr || length != kind.size) continue;
    uint32_t first;
    std::memcpy(&first, blob, 4);
    if (first != kind.version) continue;
    // Stored bytes are outside data: a record the generator would stop on must not reach it. The
    // record is known by the hash of its bytes, never by the stored one.
    std::string why;
    if (!record_valid(type, blob, why)) {
      log(kPipelineCacheDbLog, LogLevel::Warning, "Dropping a stored pipeline configuration of type {} ({:016x}): {}",
          static_cast<uint32_t>(type), config_hash(type, blob, length), why);
      // Copied because SQLite's blob pointer is valid only until the next step.
      dropped.emplace_back(static_cast<const uint8_t*>(blob), static_cast<const uint8_t*>(blob) + length);
      continue;
    }
    // Not persisted, since the row came from this file.
    record_config(type, blob, length, frame, false);
    ++count;
  }
  // Records read before the error stay known and are counted. The file is moved only after close()
  // and only if the code means damage; other errors leave it in place.
  if (rc != SQLITE_DONE) {
    log(kPipelineCacheDbLog, LogLevel::Error, "Failed to read pipeline cache rows: {}", errmsg());
    close();
    const std::string path = cache_file_path();
    if (sqlite_damage_code(rc) && sqlite_move_aside(path)) {
      log(kPipelineCacheDbLog, LogLevel::Warning, "Pipeline cache unreadable; moved to {}.corrupt, a new one is built next start", path);
    }
    return count;
  }
  // The statement is shared by both kinds and must be reset before it can be bound for the next
  // one.
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  if (!dropped.empty()) {
    // Gone from the file too, so that the warning is given once.
    sqlite3_stmt* erase = nullptr;
    // Matched by content, since the stored hash may not belong to these bytes.
    if (sqlite3_prepare_v2(g_conn.db, "DELETE FROM pipeline_cache WHERE type = ? AND config = ?", -1, &erase, nullptr) ==
        SQLITE_OK) {
      for (const std::vector<uint8_t>& bytes : dropped) {
        sqlite3_bind_int(erase, 1, static_cast<int>(type));
        // SQLITE_STATIC makes no copy; the bytes live in dropped until after the step.
        sqlite3_bind_blob(erase, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
        sqlite3_step(erase);
        sqlite3_reset(erase);
      }
    }
    sqlite3_finalize(erase);
  }
  return count;
}

uint32_t open_and_load() {
  if (!open()) return 0;
  prune();
  // prune() closes the cache when a delete fails, and there is nothing to load from then.
  if (g_disabled.load()) return 0;
  const uint32_t clear = load(ShaderType::Clear);
  return clear + load(ShaderType::Gx);
}

sqlite3* open_seed(const std::string& path) {
  // The seed is opened through its own VFS, which has to be registered before sqlite3_open_v2 can
  // name it.
  if (!register_seed_vfs()) {
    log(kPipelineCacheDbLog, LogLevel::Warning, "Failed to register SDL pipeline cache seed VFS");
    return nullptr;
  }
  if (seed_path_not_regular(path.c_str())) {
    log(kPipelineCacheDbLog, LogLevel::Warning, "Bundled pipeline cache '{}' is not a regular file; it is not read", path);
    return nullptr;
  }
  sqlite3* s = nullptr;
  if (sqlite3_open_v2(path.c_str(), &s, SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE, kSeedVfsName) != SQLITE_OK) {
    // A failed open can still leave a handle to release, and closing a null one does nothing.
    sqlite3_close(s);
    log(kPipelineCacheDbLog, LogLevel::Info, "No bundled initial pipeline cache found at '{}'", path);
    return nullptr;
  }
  bool current = false;
  const std::string query = fmt::format("SELECT 1 FROM nimbus_schema WHERE value = {}", kSchemaVersion);
  if (sqlite_exec_has_rows(s, query.c_str(), current) != SQLITE_OK) {
    log(kPipelineCacheDbLog, LogLevel::Warning, "Failed to read bundled pipeline cache schema from '{}': {}", path, sqlite3_errmsg(s));
    sqlite3_close(s);
    return nullptr;
  }
  // A seed of another schema version is ignored as a whole, since its columns may differ from
  // those that seed() selects. On success the caller owns the connection.
  if (!current) {
    log(kPipelineCacheDbLog, LogLevel::Warning, "Bundled pipeline cache '{}' does not use schema version {}", path, kSchemaVersion);
    sqlite3_close(s);
    return nullptr;
  }
  return s;
}

void seed() {
  // Runs at every successful open. Merging the same seed again is harmless, because the upsert
  // replaces a row with the same type and hash.
  if (!g_open.load() || g_disabled.load() || g_conn.upsert == nullptr) return;
  const std::string path = seed_path();
  sqlite3* s = open_seed(path);
  if (s == nullptr) return;
  sqlite3_stmt* rows = nullptr;
  if (sqlite3_prepare_v2(s, "SELECT type, hash, config_version, config_size, config, first_frame_used FROM pipeline_cache",
                         -1, &rows, nullptr) != SQLITE_OK) {
    log(kPipelineCacheDbLog, LogLevel::Warning, "Failed to read bundled pipeline cache rows from '{}': {}", path, sqlite3_errmsg(s));
    sqlite3_finalize(rows);
    sqlite3_close(s);
    return;
  }
  // Remembered instead of closing on the spot, so that the transaction and the seed's statement
  // end before the cache connection does.
  bool closeCache = false;
  bool merged = false;
  uint32_t mergedRows = 0;
  uint32_t skippedRows = 0;
  {
    SqliteTransaction transaction(g_conn.db, kPipelineCacheDbLog, true);
    if (!transaction.active()) {
      log(kPipelineCacheDbLog, LogLevel::Error, "Failed to begin pipeline cache seed transaction");
      closeCache = true;
    } else {
      int rc;
      PipelineCacheRow row;
      while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        std::string why;
        if (!seed_row(rows, row, why)) {
          // A reason is set only after the row's type and hash were read, so the message names the
          // right record.
          if (!why.empty()) {
            log(kPipelineCacheDbLog, LogLevel::Warning, "Skipping a bundled pipeline configuration of type {} ({:016x}): {}",
                static_cast<uint32_t>(row.type), row.hash, why);
          }
          ++skippedRows;
          continue;
        }
        // A row that cannot be written points to trouble with the cache file itself, unlike a bad
        // seed row, which is just skipped.
        if (!upsert_row(row)) {
          closeCache = true;
          break;
        }
        ++mergedRows;
      }
      if (!closeCache) {
        // The merge is committed only when every seed row was read; a read error gives a warning
        // and leaves the cache open.
        if (rc == SQLITE_DONE) {
          transaction.commit();
          merged = !transaction.active();
        } else {
          log(kPipelineCacheDbLog, LogLevel::Warning, "Failed while reading bundled pipeline cache rows from '{}': {}", path,
              sqlite3_errmsg(s));
        }
      }
    }
  }
  sqlite3_finalize(rows);
  sqlite3_close(s);
  if (closeCache) {
    close();
  } else if (merged) {
    log(kPipelineCacheDbLog, LogLevel::Info, "Seeded pipeline cache from '{}' ({} rows merged, {} rows skipped)", path, mergedRows,
        skippedRows);
  }
}

bool upsert_row(const PipelineCacheRow& row) {
  sqlite3_stmt* s = g_conn.upsert;
  // A lambda, so that each early return still passes through the reset and the clearing of
  // bindings below. The statement can then be used for the next row even after a failure.
  const auto step = [&]() -> bool {
    if (sqlite3_bind_int(s, 1, static_cast<int>(row.type)) != SQLITE_OK) {
      log(kPipelineCacheDbLog, LogLevel::Error, "Failed to bind pipeline cache type: {}", errmsg());
      return false;
    }
    if (sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(row.hash)) != SQLITE_OK) {
      log(kPipelineCacheDbLog, LogLevel::Error, "Failed to bind pipeline cache hash: {}", errmsg());
      return false;
    }
    if (sqlite3_bind_int64(s, 3, row.configVersion) != SQLITE_OK) {
      log(kPipelineCacheDbLog, LogLevel::Error, "Failed to bind pipeline cache config version: {}", errmsg());
      return false;
    }
    if (sqlite3_bind_int64(s, 4, static_cast<sqlite3_int64>(row.config.size())) != SQLITE_OK) {
      log(kPipelineCacheDbLog, LogLevel::Error, "Failed to bind pipeline cache config size: {}", errmsg());
      return false;
    }
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes.
    if (sqlite3_bind_blob64(s, 5, row.config.data(), row.config.size(), SQLITE_TRANSIENT) != SQLITE_OK) {
      log(kPipelineCacheDbLog, LogLevel::Error, "Failed to bind pipeline cache config blob: {}", errmsg());
      return false;
    }
    if (sqlite3_bind_int64(s, 6, static_cast<sqlite3_int64>(row.firstFrameUsed)) != SQLITE_OK) {
      log(kPipelineCacheDbLog, LogLevel::Error, "Failed to bind pipeline cache first-frame-used: {}", errmsg());
      return false;
    }
    if (sqlite3_step(s) != SQLITE_DONE) {
      log(kPipelineCacheDbLog, LogLevel::Error, "Failed to upsert pipeline cache row: {}", errmsg());
      return false;
    }
    return true;
  };
  const bool written = step();
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return written;
}

void enqueue_write(PipelineCacheRow row) {
  // With the cache off the row is discarded. Rows queued between opening and start_writer wait in
  // g_queue, and the writer finds them on its first check.
  if (g_disabled.load() || !g_open.load()) return;
  {
    std::lock_guard lock(g_writeLock);
    g_queue.push_back(std::move(row));
  }
  g_writeCv.notify_one();
}

bool start_writer() {
  if (!open()) return false;
  {
    std::lock_guard lock(g_writeLock);
    g_writerStop = false;
  }
  // An earlier writer must have been joined by stop_writer, because assigning to a thread that is
  // still joinable ends the program.
  g_writer = std::thread(write_batch);
  return true;
}

void stop_writer() {
  // Also true for a writer that ended by itself after an error; the join then returns at once.
  if (g_writer.joinable()) {
    {
      std::lock_guard lock(g_writeLock);
      g_writerStop = true;
    }
    g_writeCv.notify_all();
    g_writer.join();
  }
  std::lock_guard lock(g_writeLock);
  g_writerStop = false;
  // After a normal stop the writer has emptied the queue. Rows are left when it gave up early or
  // never ran, and they must not reach the next start.
  g_queue.clear();
}

}  // namespace nimbus::gfx::pipeline_cache
