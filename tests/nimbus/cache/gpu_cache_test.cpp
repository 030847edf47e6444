// The WebGPU blob cache: Dawn's load and store contract, compression, replacement, pruning with
// and without VACUUM, the schema rebuild, a cache that cannot open, and damaged entries.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/gpu_cache.h"
#include "tests/nimbus/cache/cache_test_support.h"
#include "tools/fixtures/zstd_frames.h"

namespace {

namespace cache = nimbus::gpu::cache;
namespace fs = std::filesystem;
using cache_test::count_logged;
using cache_test::query_int;
using Bytes = std::vector<uint8_t>;

Bytes key(int i) {
  const std::string k = "dawn key " + std::to_string(i);
  return Bytes(k.begin(), k.end());
}

// Incompressible bytes.
Bytes noise(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

Bytes text(size_t size, uint8_t fill) { return Bytes(size, fill); }

class GpuCacheTest : public cache_test::CacheTest {
 protected:
  void TearDown() override {
    cache::shutdown();
    CacheTest::TearDown();
  }
  fs::path file() const { return dir_ / "cache" / "dawn_cache.db"; }
  int64_t rows() const { return query_int(file(), "SELECT COUNT(*) FROM cache"); }

  static void put(int i, const Bytes& value) { cache::store(key(i).data(), key(i).size(), value.data(), value.size()); }
  static size_t get(int i, Bytes* out) {
    const Bytes k = key(i);
    return cache::load(k.data(), k.size(), out != nullptr ? out->data() : nullptr, out != nullptr ? out->size() : 0);
  }
  // Junk over page `number` (from 1) of the closed database file.
  void damage_page(int64_t number) const {
    const int64_t page = query_int(file(), "PRAGMA page_size");
    std::fstream f(file(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((number - 1) * page);
    const std::string junk(static_cast<size_t>(page), '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  // A previous run that stored `count` entries.
  void previous_run(int count) {
    for (int i = 0; i < count; ++i) put(i, noise(3000, static_cast<uint32_t>(i)));
    cache::shutdown();
    cache_test::clear_log();
  }
};

TEST_F(GpuCacheTest, LoadFollowsDawnsSizeProtocol) {
  const Bytes value = text(4096, 'x');
  put(1, value);
  EXPECT_EQ(get(1, nullptr), value.size()) << "no buffer: the size";
  Bytes wrong(100, 0xEE);
  EXPECT_EQ(get(1, &wrong), value.size()) << "another size: the size";
  EXPECT_EQ(wrong, Bytes(100, 0xEE)) << "and nothing copied";
  Bytes out(value.size());
  EXPECT_EQ(get(1, &out), value.size());
  EXPECT_EQ(out, value);
  EXPECT_EQ(get(2, &out), 0u) << "a key never stored";
}

TEST_F(GpuCacheTest, CompressesOnlyWhatShrinks) {
  const Bytes plain = text(8192, 'a');
  const Bytes dense = noise(8192, 5);
  put(1, plain);
  put(2, dense);
  EXPECT_EQ(query_int(file(), "SELECT SUM(compressed) FROM cache"), 1);
  EXPECT_LT(query_int(file(), "SELECT length(value) FROM cache WHERE compressed = 1"), 8192);
  EXPECT_EQ(query_int(file(), "SELECT length(value) FROM cache WHERE compressed = 0"), 8192);
  EXPECT_EQ(query_int(file(), "SELECT MIN(size) FROM cache"), 8192);
  Bytes out(8192);
  ASSERT_EQ(get(1, &out), 8192u);
  EXPECT_EQ(out, plain);
  ASSERT_EQ(get(2, &out), 8192u);
  EXPECT_EQ(out, dense) << "stored raw, read back byte for byte";
  EXPECT_EQ(query_int(file(), "SELECT value FROM nimbus_schema"), 2);
}

TEST_F(GpuCacheTest, StoringAKeyAgainReplacesIt) {
  put(1, text(64, 'a'));
  put(1, noise(64, 9));
  EXPECT_EQ(rows(), 1);
  Bytes out(64);
  ASSERT_EQ(get(1, &out), 64u);
  EXPECT_EQ(out, noise(64, 9));
}

TEST_F(GpuCacheTest, PruneKeepsWhatTheRunUsed) {
  struct Case {
    const char* name;
    int loaded;
    bool vacuum;
  };
  for (const Case& c : {Case{"70 of 100 stale", 30, true}, Case{"10 of 100 stale", 90, false}}) {
    SCOPED_TRACE(c.name);
    previous_run(100);
    Bytes out(3000);
    for (int i = 0; i < c.loaded; ++i) ASSERT_EQ(get(i, &out), 3000u);
    // A size query is no use of the entry.
    EXPECT_EQ(get(99, nullptr), 3000u);
    cache::prune();
    EXPECT_EQ(rows(), c.loaded);
    EXPECT_EQ(count_logged("Pruned " + std::to_string(100 - c.loaded) + " stale Dawn cache entries", 1), 1)
        << cache_test::all_lines();
    EXPECT_EQ(query_int(file(), "PRAGMA freelist_count") == 0, c.vacuum) << "VACUUM leaves no free pages";
    EXPECT_EQ(fs::file_size(dir_ / "cache" / "dawn_cache.db-wal"), 0u) << "the WAL is checkpointed and truncated";
    cache::prune();
    EXPECT_EQ(count_logged("Dawn cache prune completed; no stale entries found", 0), 1) << "a second prune: nothing";
    cache::shutdown();
    fs::remove(file());
    cache_test::clear_log();
  }
}

TEST_F(GpuCacheTest, ARunThatUsedNothingDoesNotPrune) {
  previous_run(5);
  cache::prune();
  EXPECT_EQ(count_logged("Skipping Dawn cache prune because no cache keys were used", 2), 1);
  EXPECT_EQ(rows(), 5);
}

TEST_F(GpuCacheTest, AnotherSchemaVersionRebuildsTheTable) {
  previous_run(3);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE nimbus_schema SET value = 1;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(get(0, nullptr), 0u);
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(query_int(file(), "SELECT COUNT(*) FROM nimbus_schema WHERE value = 2"), 1);
  EXPECT_EQ(query_int(file(), "SELECT COUNT(*) FROM nimbus_schema"), 1);
}

TEST_F(GpuCacheTest, ACacheThatCannotOpenStaysOffForTheRun) {
  configure((dir_ / "missing" / "folder").string(), (dir_ / "base").string());
  Bytes out(16);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(get(1, &out), 0u);
  put(1, out);
  cache::prune();
  EXPECT_EQ(count_logged("SQLite DB init failed", 3), 1) << cache_test::all_lines();
  EXPECT_EQ(count_logged("Failed to open database: unable to open database file", 3), 1);
}

// A file that is no database would keep the cache off on every start: it is moved aside (replacing
// an older one) and a fresh cache serves the run. A file another program holds locked is left alone.
TEST_F(GpuCacheTest, ADamagedFileIsMovedAsideAndALockedOneLeftAlone) {
  fs::create_directories(file().parent_path());
  const std::string junk(8192, 'j');
  std::ofstream(file(), std::ios::binary) << junk;
  std::ofstream(file().string() + ".corrupt", std::ios::binary) << "an older damaged file";
  std::ofstream(file().string() + "-wal", std::ios::binary) << std::string(4096, 'w');
  const Bytes value = text(256, 'v');
  put(1, value);
  Bytes out(value.size());
  EXPECT_EQ(get(1, &out), value.size()) << cache_test::all_lines();
  EXPECT_EQ(out, value);
  EXPECT_EQ(count_logged("Dawn cache " + file().string() + " is damaged; moved it to .corrupt and starting a new one", 2),
            1)
      << cache_test::all_lines();
  EXPECT_EQ(count_logged("SQLite DB init failed"), 0);
  std::ifstream moved(file().string() + ".corrupt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), junk);
  cache::shutdown();
  cache_test::clear_log();

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM cache;", nullptr, nullptr,
                         nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(other);
  EXPECT_EQ(get(1, &out), 0u);
  EXPECT_EQ(count_logged("SQLite DB init failed", 3), 1) << cache_test::all_lines();
  EXPECT_EQ(count_logged("is damaged"), 0);
  EXPECT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  std::ifstream still(file().string() + ".corrupt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(still), {}), junk) << "the locked file was not moved";
  EXPECT_EQ(rows(), 1) << "nor changed";
}

// Damage deeper in the file shows only when a lookup reads it: that lookup is a miss, and the next
// call finds a fresh cache in its place.
TEST_F(GpuCacheTest, DamageFoundByALookupReplacesTheFile) {
  previous_run(40);
  const int64_t root = query_int(file(), "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_cache_1'");
  ASSERT_GT(root, 1);
  damage_page(root);
  Bytes out(3000);
  EXPECT_EQ(get(1, &out), 0u);
  EXPECT_EQ(count_logged("Looking up cache key failed: database disk image is malformed", 3), 1) << cache_test::all_lines();
  const Bytes value = text(512, 'n');
  put(1, value);
  Bytes back(value.size());
  EXPECT_EQ(get(1, &back), value.size()) << cache_test::all_lines();
  EXPECT_EQ(back, value);
  EXPECT_EQ(count_logged("is damaged; moved it to .corrupt and starting a new one", 2), 1);
  EXPECT_TRUE(fs::exists(file().string() + ".corrupt"));
  EXPECT_EQ(rows(), 1);
}

// An SQL blob literal of the bytes.
std::string blob_literal(const Bytes& bytes) {
  std::string out = "x'";
  for (uint8_t b : bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out + "'";
}

constexpr uint64_t kTerabyte = uint64_t{1} << 40;

// Entries changed behind the cache's back: every one is a miss with a message, and the buffer is
// never written past its end nor filled from past the stored blob.
TEST_F(GpuCacheTest, DamagedEntriesAreMisses) {
  // The size column and the frame's header agree; only the frame's blocks tell the truth.
  const std::string terabyte = "UPDATE cache SET size = " + std::to_string(kTerabyte) +
                               ", value = " + blob_literal(kvr::fixtures::repeated_byte_frame(kTerabyte, 0));
  constexpr uint64_t kPastLargest = cache::kMaxEntryBytes + 1;
  const std::string past_largest = "UPDATE cache SET size = " + std::to_string(kPastLargest) + ", value = " +
                                   blob_literal(kvr::fixtures::repeated_byte_frame(kPastLargest, kPastLargest));
  struct Case {
    const char* name;
    const char* update;
    const char* message;
    bool packed = false;  // stored compressed before the update
  };
  const Case cases[] = {
      {"raw value shorter than its size", "UPDATE cache SET size = 4096, compressed = 0",
       "Cache entry holds 64 bytes of raw value data, its size says 4096"},
      {"raw value missing", "UPDATE cache SET value = zeroblob(0), compressed = 0", "Cache entry is missing raw value data"},
      {"not a zstd frame", "UPDATE cache SET value = x'0102030405', compressed = 1", "zstd decompression error"},
      {"frame of another size", "UPDATE cache SET size = 100", "zstd decompression size mismatch: expected 100, got 64", true},
      {"negative size", "UPDATE cache SET size = -5", "Cache entry has a negative size -5"},
      {"raw size far past the blob", "UPDATE cache SET size = 1099511627776, compressed = 0",
       "Cache entry holds 64 bytes of raw value data, its size says 1099511627776"},
      {"frame claiming a huge size", "UPDATE cache SET size = 1099511627776",
       "zstd decompression size mismatch: expected 1099511627776, got 64", true},
      {"frame and size agreeing on 1 TB", terabyte.c_str(),
       "zstd decompression error: the frame of 17 bytes cannot hold the 1099511627776 its header states", true},
      {"a true frame one byte past the largest entry", past_largest.c_str(),
       "Cache entry of 268435457 bytes is larger than the 268435456 an entry may hold", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(1, c.packed ? text(64, 'q') : noise(64, 3));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.update, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Dawn allocates whatever size it is told before it asks for the data.
    EXPECT_EQ(get(1, nullptr), 0u) << "no size is promised for an entry that cannot be read";
    const auto stored = static_cast<size_t>(std::clamp<int64_t>(query_int(file(), "SELECT size FROM cache"), 0, 4096));
    Bytes out(stored);
    EXPECT_EQ(get(1, &out), 0u);
    EXPECT_EQ(count_logged(c.message, 3), 2) << cache_test::all_lines();
    cache::shutdown();
    fs::remove(file());
    cache_test::clear_log();
  }
}


// Honest frames are held to nothing less than what they decode to, up to the largest entry.
TEST_F(GpuCacheTest, FramesOfRepeatedBytesLoadUpToTheLargestEntry) {
  const uint64_t sizes[] = {0, 1, 128 * 1024, 300000, cache::kMaxEntryBytes};
  for (const uint64_t size : sizes) {
    SCOPED_TRACE(size);
    put(1, text(64, 'q'));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    const std::string update = "UPDATE cache SET size = " + std::to_string(size) +
                               ", value = " + blob_literal(kvr::fixtures::repeated_byte_frame(size, size, 0x5C));
    ASSERT_EQ(sqlite3_exec(db, update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(get(1, nullptr), size);
    if (size <= 300000) {
      Bytes out(size);
      EXPECT_EQ(get(1, &out), size);
      EXPECT_EQ(out, Bytes(size, 0x5C));
    }
    cache::shutdown();
    fs::remove(file());
  }
}

// Damage that only a prune reads, or that the last call before shutdown found, is not forgotten:
// the next start could open the file again and find it only in its prune, run after run.
TEST_F(GpuCacheTest, DamageFoundByAPruneOrByTheLastCallIsMovedAside) {
  struct Case {
    const char* name;
    bool prune;  // else the store finds it and shutdown follows
  };
  for (const Case& c : {Case{"found by the prune", true}, Case{"found by the last store", false}}) {
    SCOPED_TRACE(c.name);
    previous_run(40);
    // The newest rows' leaf: no lookup of this run reads it, a prune and an append do.
    const int64_t leaf =
        query_int(file(), "SELECT pageno FROM dbstat WHERE name = 'cache' AND pagetype = 'leaf' ORDER BY pageno DESC");
    ASSERT_GT(leaf, 1);
    damage_page(leaf);
    Bytes out(3000);
    ASSERT_EQ(get(0, &out), 3000u);
    if (c.prune) cache::prune();
    put(50, out);
    cache::shutdown();
    EXPECT_EQ(count_logged("is damaged; moved it to .corrupt", 2), 1) << cache_test::all_lines();
    EXPECT_TRUE(fs::exists(file().string() + ".corrupt"));
    EXPECT_EQ(get(0, &out), 0u) << "a fresh cache";
    EXPECT_EQ(get(50, &out), c.prune ? 3000u : 0u) << "the store after the prune went to the fresh cache";
    cache::shutdown();
    fs::remove(file());
    fs::remove(file().string() + ".corrupt");
    cache_test::clear_log();
  }
}

}  // namespace
