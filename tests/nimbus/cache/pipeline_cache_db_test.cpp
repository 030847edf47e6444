// The pipeline cache database without a GPU: its schema and statements, damaged and unreadable
// files, what is loaded and what is dropped, the seed merge, the writer, and a second start that
// finds every pipeline made before its frames need it.
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "nimbus/gfx/core.h"
#include "nimbus/gfx/pipeline_cache.h"
#include "nimbus/gfx/pipeline_cache_db.h"
#include "nimbus/gpu_cache.h"
#include "nimbus/gx/pipeline_config_check.h"
#include "nimbus/gx/shader_gen.h"
#include "tests/nimbus/cache/cache_test_support.h"
#include "tests/nimbus/gx/shader_keys.h"
#include "tools/fixtures/pipeline_cache/pipeline_cache_fixtures.h"

namespace {

namespace gfx = nimbus::gfx;
namespace pc = nimbus::gfx::pipeline_cache;
namespace fx = fixtures::pcache;
namespace fs = std::filesystem;
using cache_test::count_logged;
using cache_test::query_int;
using cache_test::query_text;
using nimbus::gx::PipelineConfig;
using Bytes = fx::Bytes;

// The same seed draws the same shader key on each call, so a test can rebuild a configuration
// later and expect the same hash. Tests give each record its own seed because rows are keyed by
// type and hash.
PipelineConfig gx_config(uint32_t seed) {
  std::mt19937 rng(seed);
  PipelineConfig c;
  c.shader = gxtest::random_shader_key(rng);
  c.colorWrite = 1;
  return c;
}

// Copies the object as raw memory, so the blob, its size and its hash cover the record exactly as
// it lies in memory. PipelineConfig must stay trivially copyable for this.
Bytes bytes_of(const PipelineConfig& c) {
  Bytes b(sizeof(c));
  std::memcpy(b.data(), &c, sizeof(c));
  return b;
}

// Type 1 is the GX type. The result is signed because SQLite integers are; it must name the same
// 64 bits that gfx::config_hash yields, since the warm-up test casts it and compares the two.
int64_t gx_hash(const PipelineConfig& c) { return fx::record_hash(1, bytes_of(c)); }

// The pipelines made, in order: the hash of each record. Creators run on the worker.
struct Made {
  // Guards hashes, which the worker appends to while the test thread reads the count.
  std::mutex lock;
  std::condition_variable cv;
  std::vector<uint64_t> hashes;
};
// One instance serves the whole process, so hashes from one test would leak into the next if SetUp
// did not clear them.
Made& made() {
  static Made m;
  return m;
}

// Builds the shader text as the real creator does (stopping the process on a key the generator
// cannot draw), then reports a failed pipeline, which is as final as a made one.
gfx::CompiledPipeline make_gx(const void* config, const gfx::RenderTargetLayout&) {
  // The creator gets an untyped pointer, so the bytes are copied into a real object before any
  // field is read.
  PipelineConfig c;
  std::memcpy(&c, config, sizeof(c));
  EXPECT_FALSE(nimbus::gx::build_shader(c.shader, 0, -1).empty());
  {
    // The inner block ends the lock before the notification, so a woken thread does not run
    // straight into a held mutex.
    std::lock_guard lock(made().lock);
    made().hashes.push_back(gfx::config_hash(gfx::ShaderType::Gx, config, sizeof(PipelineConfig)));
  }
  made().cv.notify_all();
  return {};
}

// Records nothing, so made_count() counts GX pipelines only.
gfx::CompiledPipeline make_clear(const void* config, const gfx::RenderTargetLayout& layout) { return {}; }

size_t made_count() {
  std::lock_guard lock(made().lock);
  return made().hashes.size();
}

class PipelineCacheDbTest : public cache_test::CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    pc::set_record_check(gfx::ShaderType::Gx, nimbus::gx::check_pipeline_config_record);
    pc::set_creator(gfx::ShaderType::Gx, make_gx);
    pc::set_creator(gfx::ShaderType::Clear, make_clear);
    std::lock_guard lock(made().lock);
    made().hashes.clear();
  }
  void TearDown() override {
    // Several tests have already called shutdown by this point, so a second call has to be
    // harmless. Both layers stop before the base fixture tears down what it set up.
    pc::shutdown();
    nimbus::gpu::cache::shutdown();
    CacheTest::TearDown();
  }

  // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
  // on.
  void write(const fs::path& file, const fx::Database& d) {
    std::string error;
    ASSERT_TRUE(fx::write_database(file.string(), d, error)) << error;
  }
  int64_t rows() const { return query_int(cache_file(), "SELECT COUNT(*) FROM pipeline_cache"); }
  // Looks a row up by its full primary key. Tests rely on a negative result when there is no such
  // row, which is how they tell a deleted row from one with frame 0.
  int64_t frame_of(int64_t type, int64_t hash) const {
    return query_int(cache_file(), "SELECT first_frame_used FROM pipeline_cache WHERE type = " + std::to_string(type) +
                                       " AND hash = " + std::to_string(hash));
  }
  // Turns a fixture row into the layer's own row type. The signed hash becomes unsigned with its
  // bits unchanged, and the fixture's separate size field is not carried over. The casts do no
  // range checks, so pass only rows whose values fit.
  static pc::PipelineCacheRow row(const fx::Row& r) {
    pc::PipelineCacheRow out;
    out.type = static_cast<gfx::ShaderType>(r.type);
    out.hash = static_cast<uint64_t>(r.hash);
    out.configVersion = static_cast<uint32_t>(r.version);
    out.config = r.config;
    out.firstFrameUsed = static_cast<uint32_t>(r.frame);
    return out;
  }
};

TEST_F(PipelineCacheDbTest, ANewCacheHasTheExactSchema) {
  ASSERT_TRUE(pc::open()) << cache_test::all_lines();
  // SQLite keeps the text of the CREATE statement, so even a change of spacing or line breaks in
  // the schema fails here.
  EXPECT_EQ(query_text(cache_file(), "SELECT sql FROM sqlite_master WHERE name = 'pipeline_cache'"),
            "CREATE TABLE pipeline_cache (\n"
            "  type INTEGER NOT NULL,\n"
            "  hash INTEGER NOT NULL,\n"
            "  config_version INTEGER NOT NULL,\n"
            "  config_size INTEGER NOT NULL,\n"
            "  config BLOB NOT NULL,\n"
            "  first_frame_used INTEGER NOT NULL,\n"
            "  PRIMARY KEY (type, hash)\n"
            ")");
  EXPECT_EQ(query_text(cache_file(), "SELECT sql FROM sqlite_master WHERE name = 'pipeline_cache_load_order_idx'"),
            "CREATE INDEX pipeline_cache_load_order_idx\n  ON pipeline_cache(type, config_version, first_frame_used)");
  EXPECT_EQ(query_text(cache_file(), "SELECT sql FROM sqlite_master WHERE name = 'nimbus_schema'"),
            "CREATE TABLE nimbus_schema(value INTEGER)");
  EXPECT_EQ(query_int(cache_file(), "SELECT COUNT(*) FROM nimbus_schema"), 1);
  EXPECT_EQ(query_int(cache_file(), "SELECT value FROM nimbus_schema"), 1);
  // WAL mode is stored in the database file, so this separate connection reports what the layer
  // chose.
  EXPECT_EQ(query_text(cache_file(), "PRAGMA journal_mode"), "wal");

  // The load filters and orders through the index, without sorting.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(cache_file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* plan = nullptr;
  // The parameters can stay unbound because the statement is only explained, never run. Column 3
  // of each result row holds the readable plan step.
  ASSERT_EQ(sqlite3_prepare_v2(db, (std::string("EXPLAIN QUERY PLAN ") + pc::kLoadSql).c_str(), -1, &plan, nullptr),
            SQLITE_OK);
  std::string steps;
  while (sqlite3_step(plan) == SQLITE_ROW) steps += reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)) + std::string("\n");
  // The statement must be finalized first: sqlite3_close refuses to close a connection that still
  // has one.
  sqlite3_finalize(plan);
  sqlite3_close(db);
  // With type and config_version fixed by equality, the index already yields rows by
  // first_frame_used, the third column. Reordering the index columns would lose this.
  EXPECT_NE(steps.find("USING INDEX pipeline_cache_load_order_idx (type=? AND config_version=?)"), std::string::npos)
      << steps;
  // SQLite names a temporary B-tree in the plan when it has to sort, so its absence shows that the
  // index supplies the order.
  EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << steps;
}

TEST_F(PipelineCacheDbTest, AnotherSchemaVersionRebuildsTheTable) {
  for (int64_t version : {-1, 2}) {
    SCOPED_TRACE(version);
    fx::Database d;
    d.schemaVersion = version;
    // A row that is valid in itself, so that the count of 0 below can only come from the table
    // being rebuilt.
    d.rows.push_back(fx::row_of(0, fx::clear_record(1, 1, 1), 4));
    write(cache_file(), d);
    ASSERT_TRUE(pc::open());
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(query_int(cache_file(), "SELECT COUNT(*) FROM nimbus_schema"), 1);
    EXPECT_EQ(query_int(cache_file(), "SELECT value FROM nimbus_schema"), 1);
    EXPECT_NE(query_text(cache_file(), "SELECT sql FROM sqlite_master WHERE name = 'pipeline_cache_load_order_idx'"), "");
    // Closing and then enabling puts the layer back in a state where the next pass can open it, as
    // a new start would.
    pc::close();
    pc::enable();
  }
}

TEST_F(PipelineCacheDbTest, ADamagedFileIsMovedAsideAndANewOneMade) {
  // Two pages' worth of text without the SQLite header, so the file cannot be taken for a
  // database.
  const std::string junk(8192, 'j');
  std::ofstream(cache_file(), std::ios::binary) << junk;
  std::ofstream(cache_file().string() + ".corrupt", std::ios::binary) << "an older damaged file";
  // A leftover journal next to the damaged file. The new database has to start clean in spite of
  // it, which the row count and schema version below confirm.
  std::ofstream(cache_file().string() + "-wal", std::ios::binary) << std::string(4096, 'w');
  ASSERT_TRUE(pc::open()) << cache_test::all_lines();
  EXPECT_EQ(count_logged("Pipeline cache " + cache_file().string() +
                             " is damaged; moving it to .corrupt and starting a new one",
                         2),
            1)
      << cache_test::all_lines();
  std::ifstream moved(cache_file().string() + ".corrupt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), junk) << "the older .corrupt file is replaced";
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(query_int(cache_file(), "SELECT value FROM nimbus_schema"), 1);
  // Damage found while opening is repaired within the same run, unlike damage found while loading,
  // which turns the cache off until the next start.
  EXPECT_FALSE(pc::disabled());
}

// A file another program holds locked is busy, not damaged: it stays where it is, with its rows
// and its journal, and this run goes without the cache.
TEST_F(PipelineCacheDbTest, ALockedCacheIsLeftInPlace) {
  ASSERT_TRUE(pc::open());
  // The row is stored with frame 1. The other connection changes it to 2, so the final value tells
  // whose write survived.
  const fx::Row kept = fx::row_of(1, bytes_of(gx_config(7)), 1);
  ASSERT_TRUE(pc::upsert_row(row(kept)));
  pc::close();
  pc::enable();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(cache_file().c_str(), &other), SQLITE_OK);
  // In WAL mode BEGIN EXCLUSIVE alone still lets readers in; the exclusive locking mode is what
  // shuts the layer out entirely. The UPDATE stays uncommitted while the layer tries to open, so
  // moving the file or its journal would lose it.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE pipeline_cache SET "
                                "first_frame_used = 2;", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
  EXPECT_EQ(pc::open_and_load(), 0u);
  EXPECT_TRUE(pc::disabled());
  EXPECT_FALSE(fs::exists(cache_file().string() + ".corrupt")) << cache_test::all_lines();
  EXPECT_EQ(count_logged("Failed to check pipeline cache " + cache_file().string() +
                             ": database is locked; the cache is off for this run", 3),
            1) << cache_test::all_lines();
  // The commit succeeds only if the file and its journal were left alone during the failed open.
  EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
  sqlite3_close(other);
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(frame_of(1, kept.hash), 2) << "the other program's write is kept";
}

// A pipe in place of the bundled seed would block the start-up forever on its first read: it is
// passed over with a message and the cache opens without it.
TEST_F(PipelineCacheDbTest, APipeInPlaceOfTheSeedIsPassedOver) {
  ASSERT_EQ(::mkfifo(seed_file().c_str(), 0600), 0);
  EXPECT_TRUE(pc::open()) << cache_test::all_lines();
  EXPECT_EQ(count_logged("Bundled pipeline cache '" + seed_file().string() + "' is not a regular file; it is not read", 2),
            1)
      << cache_test::all_lines();
  // The pipe is neither removed nor replaced; it is only skipped.
  EXPECT_EQ(fs::status(seed_file()).type(), fs::file_type::fifo);
}

TEST_F(PipelineCacheDbTest, OnlyCurrentValidRecordsAreLoaded) {
  const Bytes clear = fx::clear_record(1, 0, 1);
  const PipelineConfig gx = gx_config(1);
  PipelineConfig v13 = gx_config(2);
  v13.version = 13;
  PipelineConfig v15 = gx_config(3);
  v15.version = 15;
  PipelineConfig badFog = gx_config(4);
  badFog.shader.fogType = 3;
  Bytes clear4 = fx::clear_record(1, 1, 1);
  // The first byte of a record belongs to its version. The current clear version is 5, so 4 makes
  // an older record and 6, below, a newer one.
  clear4[0] = 4;
  Bytes clear6 = fx::clear_record(0, 0, 1);
  clear6[0] = 6;
  fx::Row shortBlob = fx::row_of(1, Bytes(100, 0), 9);
  // The version column is forced to the current 14, so the row passes the load's version filter
  // and is refused for its 100-byte blob instead.
  shortBlob.version = 14;
  PipelineConfig v13b = gx_config(5);
  v13b.version = 13;
  fx::Row otherVersion = fx::row_of(1, bytes_of(v13b), 9);
  // The blob still says 13 while the column says 14, so only a comparison of the two can reject
  // this row.
  otherVersion.version = 14;

  struct Case {
    const char* name;
    fx::Row row;
    // Whether the record reaches the warm-up; kept, below, is whether its row is still in the file
    // afterwards. The two differ for newer versions and mismatched blobs, which are passed over
    // but not deleted.
    bool loaded;
    bool kept;
  };
  const Case cases[] = {
      {"clear record", fx::row_of(0, clear, 3), true, true},
      {"GX record", fx::row_of(1, bytes_of(gx), 1), true, true},
      {"older clear record", fx::row_of(0, clear4, 2), false, false},
      {"older GX record", fx::row_of(1, bytes_of(v13), 2), false, false},
      {"newer clear record", fx::row_of(0, clear6, 2), false, true},
      {"newer GX record", fx::row_of(1, bytes_of(v15), 2), false, true},
      {"blob of another size", shortBlob, false, true},
      {"blob of another version than its row", otherVersion, false, true},
      {"GX record the generator would stop on", fx::row_of(1, bytes_of(badFog), 5), false, false},
      {"clear record with a flag of 2", fx::row_of(0, fx::clear_record(2, 0, 0), 5), false, false},
  };
  fx::Database d;
  for (const Case& c : cases) d.rows.push_back(c.row);
  write(cache_file(), d);

  // Without a worker the warm-up makes what was loaded at once, through the shader generator.
  pc::initialize(false);
  // The clear and GX records at the top of the table are the two known ones. Only the GX one shows
  // in made_count(), because make_clear keeps no record.
  EXPECT_EQ(pc::counts().known, 2u) << cache_test::all_lines();
  EXPECT_EQ(made_count(), 1u) << "the GX record";
  for (const Case& c : cases) {
    EXPECT_EQ(frame_of(c.row.type, c.row.hash) >= 0, c.kept) << c.name;
  }
  // Only the record with the bad fog type gives this message; the older GX row is deleted without
  // it.
  EXPECT_EQ(count_logged("Dropping a stored pipeline configuration of type 1", 2), 1) << cache_test::all_lines();
  EXPECT_EQ(count_logged("fog type 3 is not one the generator draws", 2), 1);
  EXPECT_EQ(count_logged("Dropping a stored pipeline configuration of type 0", 2), 1);
  EXPECT_EQ(count_logged("flag byte 4 is 2, not 0 or 1", 2), 1);
}

TEST_F(PipelineCacheDbTest, TheWarmUpFollowsFirstUse) {
  // The rows go in out of order. Dividing the frame by 10 gives the place in the expected list:
  // seed 10 with frame 30 goes to slot 3 and seed 13 with frame 0 to slot 0, so the order is seeds
  // 13, 11, 12, 10.
  const uint32_t frames[] = {30, 10, 20, 0};
  fx::Database d;
  std::vector<uint64_t> expected(4);
  for (uint32_t i = 0; i < 4; ++i) {
    const PipelineConfig c = gx_config(10 + i);
    d.rows.push_back(fx::row_of(1, bytes_of(c), frames[i]));
    expected[frames[i] / 10] = static_cast<uint64_t>(gx_hash(c));
  }
  write(cache_file(), d);
  pc::initialize(false);  // without a worker the first five are made inside the warm-up, in its order
  std::lock_guard lock(made().lock);
  EXPECT_EQ(made().hashes, expected);
}

TEST_F(PipelineCacheDbTest, AnUpsertKeepsTheSmallestFirstFrame) {
  ASSERT_TRUE(pc::open());
  fx::Row r = fx::row_of(1, bytes_of(gx_config(7)), 50);
  ASSERT_TRUE(pc::upsert_row(row(r)));
  fx::Row later = r;
  later.frame = 80;
  // The hash is left as it was, so this row collides with the stored one on (type, hash) and takes
  // the update path. The frames sent are 50, 80 and 20, and the stored value goes 50, 50, 20.
  later.config[8] ^= 1;  // another blob under the same key
  ASSERT_TRUE(pc::upsert_row(row(later)));
  EXPECT_EQ(frame_of(1, r.hash), 50);
  // Two hex digits and the terminating zero.
  char hex[3];
  std::snprintf(hex, sizeof(hex), "%02X", later.config[8]);
  // SQLite's substr counts from 1, so position 9 is config[8], the byte flipped above.
  EXPECT_EQ(query_text(cache_file(), "SELECT hex(substr(config, 9, 1)) FROM pipeline_cache"), hex)
      << "the blob is replaced";
  fx::Row earlier = r;
  earlier.frame = 20;
  ASSERT_TRUE(pc::upsert_row(row(earlier)));
  EXPECT_EQ(frame_of(1, r.hash), 20);
  EXPECT_EQ(rows(), 1);
}

TEST_F(PipelineCacheDbTest, TheSeedIsMergedRowByRow) {
  const PipelineConfig gx = gx_config(20);
  PipelineConfig badCount = gx_config(21);
  badCount.shader.tevStageCount = 40;
  struct Case {
    const char* name;
    fx::Row row;
    bool merged;
  };
  fx::Row seedGx = fx::row_of(1, bytes_of(gx), 3);
  int64_t distinct = 0;
  // Works on a copy and moves the hash by 1, 2, 3 and so on, so that the variants of the clear
  // record do not collide on the primary key. The shifted hash is also the whole defect of the
  // "stored hash not the record's" case, whose change does nothing.
  const auto changed = [&distinct](fx::Row r, auto change) {
    r.hash += ++distinct;  // every row its own key
    change(r);
    return r;
  };
  const fx::Row clear = fx::row_of(0, fx::clear_record(0, 1, 0), 7);
  const Case cases[] = {
      {"clear record", clear, true},
      {"GX record", seedGx, true},
      {"kind the program does not draw", fx::row_of(9, Bytes{1, 2, 3}, 0), true},
      {"type 256", changed(clear, [](fx::Row& r) { r.type = 256; }), false},
      {"negative version", changed(clear, [](fx::Row& r) { r.version = -1; }), false},
      {"negative size", changed(clear, [](fx::Row& r) { r.size = -1; }), false},
      {"size other than the blob's", changed(clear, [](fx::Row& r) { r.size = 9; }), false},
      {"frame of 2^32", changed(clear, [](fx::Row& r) { r.frame = int64_t{1} << 32; }), false},
      {"stored hash not the record's", changed(clear, [](fx::Row&) {}), false},
      {"record the generator would stop on", fx::row_of(1, bytes_of(badCount), 1), false},
  };
  fx::Database seed;
  for (const Case& c : cases) seed.rows.push_back(c.row);
  write(seed_file(), seed);
  // The cache already knows the GX record from an earlier frame: the seed never raises it.
  fx::Database cache;
  cache.rows.push_back(seedGx);
  // The cache has frame 1 and the seed frame 3 for the same key, so the smaller, local value must
  // win.
  cache.rows.back().frame = 1;
  write(cache_file(), cache);

  // The seed is merged again on each open. The log is not cleared in between, so the message count
  // is 1 after the first pass and 2 after the second, and rows already present still count as
  // merged.
  for (int start = 0; start < 2; ++start) {
    ASSERT_TRUE(pc::open()) << cache_test::all_lines();
    EXPECT_EQ(count_logged("Seeded pipeline cache from '" + seed_file().string() + "' (3 rows merged, 7 rows skipped)", 1),
              start + 1)
        << cache_test::all_lines();
    pc::close();
    pc::enable();
  }
  // The GX row that was there already, the clear record and the row of type 9.
  EXPECT_EQ(rows(), 3) << "merging again changes nothing";
  EXPECT_EQ(frame_of(1, seedGx.hash), 1);
  EXPECT_EQ(frame_of(0, clear.hash), 7);
  // The two are the row with the wrong hash and the one with 40 TEV stages. The five with
  // out-of-range or inconsistent columns are skipped without this message.
  EXPECT_EQ(count_logged("Skipping a bundled pipeline configuration", 2), 4) << "two rows, two starts";
  EXPECT_EQ(count_logged("TEV stage count 40 is above 16", 2), 2);
}

TEST_F(PipelineCacheDbTest, ASeedThatCannotBeUsedLeavesTheCacheOpen) {
  struct Case {
    const char* name;
    bool present;
    int64_t schema;
    bool withTable;
    std::string message;
    // A seed that is simply absent is logged at level 1, one that is present but unusable at level
    // 2.
    int level;
  };
  const std::string path = seed_file().string();
  const Case cases[] = {
      {"no seed", false, 1, true, "No bundled initial pipeline cache found at '" + path + "'", 1},
      {"another schema", true, 2, true, "Bundled pipeline cache '" + path + "' does not use schema version 1", 2},
      {"no table", true, 1, false, "Failed to read bundled pipeline cache rows from '" + path + "': no such table", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a file that does not exist is no error, so this also works on the first pass.
    fs::remove(seed_file());
    if (c.present) {
      fx::Database d;
      d.schemaVersion = c.schema;
      d.withTable = c.withTable;
      d.rows.clear();
      write(seed_file(), d);
    }
    EXPECT_TRUE(pc::open());
    EXPECT_EQ(count_logged(c.message, c.level), 1) << cache_test::all_lines();
    EXPECT_EQ(count_logged("Seeded"), 0);
    pc::close();
    pc::enable();
    // Each case expects a count of exactly 1 and no "Seeded" line, so messages must not carry
    // over.
    cache_test::clear_log();
  }
}

TEST_F(PipelineCacheDbTest, TheSeedPathJoinsTheBaseFolder) {
  // The base folder is given with and without its trailing slash; both must give the same path,
  // with one separator.
  configure((dir_ / "cache").string(), "/opt/game/");
  EXPECT_EQ(pc::seed_path(), "/opt/game/initial_pipeline_cache.db");
  configure((dir_ / "cache").string(), "/opt/game");
  EXPECT_EQ(pc::seed_path(), "/opt/game/initial_pipeline_cache.db");
}

TEST_F(PipelineCacheDbTest, TheWriterStoresWhatIsRecordedBeforeItStops) {
  pc::initialize(false);
  const PipelineConfig a = gx_config(30);
  const PipelineConfig b = gx_config(31);
  pc::record_config(gfx::ShaderType::Gx, &a, sizeof(a), 40, true);
  pc::record_config(gfx::ShaderType::Gx, &b, sizeof(b), 41, true);
  pc::record_config(gfx::ShaderType::Gx, &a, sizeof(a), 90, true);  // later: nothing new
  pc::record_config(gfx::ShaderType::Gx, &b, sizeof(b), 12, true);  // earlier: stored
  // Stopping the layer has to empty the queue first, since the rows are counted straight
  // afterwards.
  pc::shutdown();
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(frame_of(1, gx_hash(a)), 40);
  EXPECT_EQ(frame_of(1, gx_hash(b)), 12);
  // 14 is the current GX record version and 2772 the size of PipelineConfig in bytes. A change to
  // the layout or version of that struct has to be carried into this query.
  EXPECT_EQ(query_int(cache_file(), "SELECT COUNT(*) FROM pipeline_cache WHERE config_version = 14 AND config_size = 2772"),
            2);

  // Closed: nothing is queued, nothing written.
  const PipelineConfig c = gx_config(32);
  pc::record_config(gfx::ShaderType::Gx, &c, sizeof(c), 1, true);
  // A further start and stop would write the record if it had been kept in the queue while the
  // layer was closed.
  pc::initialize(false);
  pc::shutdown();
  EXPECT_EQ(rows(), 2);
}

TEST_F(PipelineCacheDbTest, AFailedUpsertRollsBackItsBatchAndClosesTheCache) {
  ASSERT_TRUE(pc::open());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(cache_file().c_str(), &db), SQLITE_OK);
    // The trigger is part of the database's schema, so it also fires for the layer's own
    // connection. It fails just the insert with frame 999 and hands over the message looked for in
    // the log.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON pipeline_cache WHEN NEW.first_frame_used = 999 "
                           "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // Queued before the writer starts: one batch.
  for (int64_t frame : {1, 999, 3}) {
    // The flags differ per frame, (1,0,0), (1,1,0) and (1,0,1), which gives three separate keys.
    // Frame 1 precedes the failing row and would be stored on its own, so a count of 0 proves the
    // rollback.
    pc::enqueue_write(row(fx::row_of(0, fx::clear_record(1, frame == 999, frame == 3), frame)));
  }
  ASSERT_TRUE(pc::start_writer());
  pc::stop_writer();
  EXPECT_EQ(count_logged("Failed to upsert pipeline cache row: injected failure", 3), 1) << cache_test::all_lines();
  EXPECT_TRUE(pc::disabled());
  EXPECT_EQ(rows(), 0) << "the whole batch is rolled back";
  pc::enqueue_write(row(fx::row_of(0, fx::clear_record(0, 0, 0), 5)));
  // The cache is enabled and the writer run once more, so that the row queued just before would be
  // written if it had been held back.
  pc::enable();
  ASSERT_TRUE(pc::start_writer());
  pc::stop_writer();
  EXPECT_EQ(rows(), 0) << "a row queued while closed is dropped";
}

// The writer closes the cache on its own thread while a producer keeps queuing: the producer sees
// the cache close and drops its rows from then on.
TEST_F(PipelineCacheDbTest, ProducersSeeTheWriterCloseTheCache) {
  ASSERT_TRUE(pc::open());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(cache_file().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON pipeline_cache WHEN NEW.first_frame_used = 100 "
                           "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  ASSERT_TRUE(pc::start_writer());
  std::thread producer([] {
    // The loop ends as soon as the writer's failure turns the cache off; the bound of 2000 stops
    // it if that never shows.
    for (uint32_t frame = 0; frame < 2000 && !pc::disabled(); ++frame) {
      pc::PipelineCacheRow r;
      r.type = gfx::ShaderType::Clear;
      r.configVersion = 5;
      r.config = fx::clear_record(frame & 1, (frame >> 1) & 1, (frame >> 2) & 1);
      r.config[7] = 0;
      // The three flags repeat every 8 frames, so the frame number serves as the hash to give each
      // row its own key.
      r.hash = frame;
      r.firstFrameUsed = frame;
      pc::enqueue_write(std::move(r));
    }
  });
  producer.join();
  pc::stop_writer();
  EXPECT_TRUE(pc::disabled());
  EXPECT_EQ(count_logged("Failed to upsert pipeline cache row: injected failure", 3), 1) << cache_test::all_lines();
  // Rows 0-99 may have been committed in earlier batches; none from the failing row's batch on.
  EXPECT_LE(rows(), 100) << "nothing from the failed batch on";
}

TEST_F(PipelineCacheDbTest, AnUnreadableCacheIsMovedAsideAtLoad) {
  ASSERT_TRUE(pc::open());
  std::vector<fx::Row> stored;
  for (uint32_t i = 0; i < 3; ++i) {
    stored.push_back(fx::row_of(1, bytes_of(gx_config(40 + i)), i + 1));
    ASSERT_TRUE(pc::upsert_row(row(stored.back())));
  }
  pc::close();
  pc::enable();
  std::string error;
  // Damages the index entry of the second row, with the layer closed. The load follows the index
  // by first frame, so it reads frame 1, fails at frame 2 and does not reach frame 3, hence the
  // result of 1.
  ASSERT_TRUE(fx::orphan_index_entry(cache_file().string(), 1, stored[1].hash, error)) << error;
  EXPECT_EQ(pc::open_and_load(), 1u) << "what was read before the fault stays";
  EXPECT_EQ(count_logged("Failed to read pipeline cache rows: database disk image is malformed", 3), 1)
      << cache_test::all_lines();
  EXPECT_EQ(count_logged("Pipeline cache unreadable; moved to " + cache_file().string() +
                             ".corrupt, a new one is built next start",
                         2),
            1);
  EXPECT_TRUE(pc::disabled());
  EXPECT_TRUE(fs::exists(cache_file().string() + ".corrupt"));
  EXPECT_FALSE(fs::exists(cache_file()));
  // Plays the part of the next start: the old file has been moved away, so the open builds an
  // empty database.
  pc::enable();
  ASSERT_TRUE(pc::open());
  EXPECT_EQ(rows(), 0);
}

TEST_F(PipelineCacheDbTest, WithoutACacheFolderNothingIsWritten) {
  configure("", (dir_ / "base").string());
  pc::initialize(false);
  const PipelineConfig a = gx_config(50);
  pc::record_config(gfx::ShaderType::Gx, &a, sizeof(a), 1, true);
  pc::shutdown();
  EXPECT_EQ(count_logged("No cache folder is configured; the pipeline cache is off", 1), 1) << cache_test::all_lines();
  // An empty folder joined to the file name would give a relative path, which would land in the
  // working directory.
  EXPECT_FALSE(fs::exists(fs::current_path() / "pipeline_cache.db"));
}

// A first start makes every pipeline while its frames wait; the second start loads the cache and
// makes them all in its warm-up, so that its frames find every one ready.
TEST_F(PipelineCacheDbTest, ASecondStartWaitsForNoPipeline) {
  constexpr int kConfigs = 24;
  constexpr int kFrames = 6;
  std::vector<PipelineConfig> configs;
  for (int i = 0; i < kConfigs; ++i) configs.push_back(gx_config(100 + i));
  struct Run {
    int framesWaiting = 0;
    size_t madeInFrames = 0;
  };
  // Plays all the frames once and reports how many had to wait and how many GX pipelines were made
  // meanwhile. It runs unchanged for the cold and the warm start, so the two results can be
  // compared.
  const auto frames = [&] {
    Run run;
    const gfx::RenderTargetLayout layout = gfx::default_render_target_layout();
    const size_t before = made_count();
    for (int f = 0; f < kFrames; ++f) {
      pc::begin_frame();
      const uint32_t waits = pc::counts().waits;
      std::vector<uint64_t> handles;
      // Gives each frame its own share of 24 / 6 = 4 configurations; frame 1, for example, uses 4
      // to 7.
      for (int i = f * kConfigs / kFrames; i < (f + 1) * kConfigs / kFrames; ++i) {
        handles.push_back(gfx::use_pipeline(gfx::ShaderType::Gx, &configs[i], sizeof(PipelineConfig), layout));
      }
      // The render worker's side: find, else wait.
      for (uint64_t h : handles) {
        gfx::CompiledPipeline out;
        if (!gfx::find_pipeline(h, out)) gfx::wait_for_pipeline(h, out);
      }
      // A frame counts once however many of its pipelines it waited for.
      run.framesWaiting += pc::counts().waits != waits ? 1 : 0;
      pc::end_frame();
    }
    run.madeInFrames = made_count() - before;
    return run;
  };

  pc::initialize(true);
  const Run cold = frames();
  // The shutdown writes out the 24 configurations that the second start loads.
  pc::shutdown();
  EXPECT_EQ(cold.madeInFrames, static_cast<size_t>(kConfigs)) << "an empty cache: every pipeline is made on demand";
  EXPECT_EQ(rows(), kConfigs);
  EXPECT_EQ(count_logged("Skipping Dawn cache prune"), 0) << "a start that loaded nothing does not prune";
  // Reported but not asserted, because whether a cold frame has to wait depends on how fast the
  // worker is.
  RecordProperty("cold_frames_waiting", cold.framesWaiting);

  pc::initialize(true);
  // The game's first frame comes once the warm-up is done: a blocking request of each pipeline
  // waits for its creation to be stored (and is no frame waiting).
  const gfx::RenderTargetLayout layout = gfx::default_render_target_layout();
  for (const PipelineConfig& c : configs) {
    gfx::request_pipeline(gfx::pipeline_handle(gfx::ShaderType::Gx, &c, sizeof(c), layout), nullptr,
                          gfx::PipelinePriority::Blocking);
  }
  // The list of made pipelines runs on across both starts: 24 from the cold run and 24 from the
  // warm-up. A higher count would mean that a blocking request had made one again.
  ASSERT_EQ(made_count(), 2u * kConfigs) << "all made by the warm-up";
  const Run warm = frames();
  pc::shutdown();
  EXPECT_EQ(warm.madeInFrames, 0u);
  EXPECT_EQ(warm.framesWaiting, 0);
  EXPECT_EQ(count_logged("Skipping Dawn cache prune because no cache keys were used", 2), 1)
      << "the blob cache is pruned once, when the warm-up is done";
}

// The disc prompt's Cancel exits with the layer running: the writer stops at exit, storing what was
// queued, instead of its joinable thread aborting the exit.
TEST_F(PipelineCacheDbTest, AnExitWithTheWriterRunningKeepsTheExitCodeAndTheQueuedRows) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into this test's folder
  // The block runs in a forked child, so the parent sees only its exit code and the files it
  // leaves. std::exit does not unwind the test, so the fixture's TearDown cannot be what stops the
  // writer there.
  EXPECT_EXIT(
      {
        pc::initialize(false);
        for (uint32_t i = 0; i < 3; ++i) {
          const PipelineConfig c = gx_config(200 + i);
          pc::record_config(gfx::ShaderType::Gx, &c, sizeof(c), i, true);
        }
        std::exit(7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(rows(), 3);
}

}  // namespace
