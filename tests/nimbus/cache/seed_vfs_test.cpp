// The read-only VFS over SDL file streams that the bundled seed is read through.
#include <cstring>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "nimbus/gfx/pipeline_cache_db.h"
#include "tests/nimbus/cache/cache_test_support.h"
#include "tools/fixtures/pipeline_cache/pipeline_cache_fixtures.h"

namespace {

namespace pc = nimbus::gfx::pipeline_cache;
namespace fx = fixtures::pcache;
namespace fs = std::filesystem;

// Calls the VFS and file method tables directly, without SQLite in between, so that return codes
// and edge cases SQLite would hide can be seen. The file object lives in file_, which open() sizes
// anew, and f() views those bytes as SQLite's type.
class SeedVfsTest : public cache_test::CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    ASSERT_TRUE(pc::register_seed_vfs());
    vfs_ = sqlite3_vfs_find(pc::kSeedVfsName);
    ASSERT_NE(vfs_, nullptr);
    path_ = (dir_ / "ten_bytes").string();
    // The stream is a temporary, so the ten bytes are flushed and the file is closed at the end of
    // this statement, before a test opens it.
    std::ofstream(path_, std::ios::binary) << "0123456789";
  }
  // Opens a file of the VFS directly; the file object is SQLite's to size.
  int open(const std::string& name, int flags) {
    // The bytes are filled with a pattern instead of zeros, so a refused open has to clear
    // pMethods itself. If it did not, close() would call through a garbage pointer. Assigning may
    // also move the storage, so pointers taken from f() earlier must not be kept.
    file_.assign(static_cast<size_t>(vfs_->szOsFile), 0xAA);
    int out = 0;
    const int rc = vfs_->xOpen(vfs_, name.c_str(), f(), flags, &out);
    if (rc == SQLITE_OK) {
      EXPECT_EQ(out, SQLITE_OPEN_READONLY);
    }
    return rc;
  }
  sqlite3_file* f() { return reinterpret_cast<sqlite3_file*>(file_.data()); }
  void close() {
    // SQLite's rule for xOpen: a file object is closed exactly when its methods were set, even if
    // the open reported an error.
    if (f()->pMethods != nullptr) f()->pMethods->xClose(f());
  }

  sqlite3_vfs* vfs_ = nullptr;
  std::string path_;
  std::vector<uint8_t> file_;
};

TEST_F(SeedVfsTest, RegistrationAndRecord) {
  EXPECT_TRUE(pc::register_seed_vfs()) << "a second call gives the first result";
  EXPECT_EQ(vfs_->iVersion, 1);
  // This holds for 8-byte pointers: SQLite's base file object is one pointer, which leaves eight
  // bytes for the VFS's own data.
  EXPECT_EQ(vfs_->szOsFile, 16);
  EXPECT_EQ(vfs_->mxPathname, 4096);
  // Were it the default, opens that name no VFS would land on this read-only one.
  EXPECT_NE(sqlite3_vfs_find(nullptr), vfs_) << "not the default";
  EXPECT_EQ(vfs_->pAppData, sqlite3_vfs_find(nullptr));
}

TEST_F(SeedVfsTest, OnlyReadOnlyOpensSucceed) {
  struct Case {
    int flags;
    const char* name;
    int rc;
  };
  const std::string missing = (dir_ / "missing").string();
  // The fourth row sets both access bits: the read-only bit does not win over the write bit. The
  // last row has good flags and fails for its missing file only.
  const Case cases[] = {
      {SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, path_.c_str(), SQLITE_OK},
      {SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB, path_.c_str(), SQLITE_CANTOPEN},
      {SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_DB, path_.c_str(), SQLITE_CANTOPEN},
      {SQLITE_OPEN_READONLY | SQLITE_OPEN_READWRITE, path_.c_str(), SQLITE_CANTOPEN},
      {SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, missing.c_str(), SQLITE_CANTOPEN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(open(c.name, c.flags), c.rc) << c.name << " flags 0x" << std::hex << c.flags;
    if (c.rc != SQLITE_OK) {
      EXPECT_EQ(f()->pMethods, nullptr) << "a refused open leaves no methods to close";
    }
    close();
  }
  file_.assign(static_cast<size_t>(vfs_->szOsFile), 0);
  // SQLite passes a null name when it wants a temporary file, which a read-only VFS cannot
  // provide. The null flags pointer is allowed by SQLite as well.
  EXPECT_EQ(vfs_->xOpen(vfs_, nullptr, f(), SQLITE_OPEN_READONLY, nullptr), SQLITE_CANTOPEN);

  std::string error;
  const std::string db = (dir_ / "seed.db").string();
  ASSERT_TRUE(fx::write_database(db, {}, error)) << error;
  sqlite3* handle = nullptr;
  EXPECT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, pc::kSeedVfsName), SQLITE_CANTOPEN);
  // SQLite usually hands out a handle even when the open fails, and it has to be closed all the
  // same.
  sqlite3_close(handle);
}

TEST_F(SeedVfsTest, ReadsPastTheEndAreShortAndZeroFilled) {
  ASSERT_EQ(open(path_, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB), SQLITE_OK);
  const sqlite3_io_methods* m = f()->pMethods;
  char buffer[8];
  // The arguments are the count and then the offset: 4 bytes from offset 3 of "0123456789" give
  // "3456".
  EXPECT_EQ(m->xRead(f(), buffer, 4, 3), SQLITE_OK);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  std::memset(buffer, 'x', sizeof(buffer));
  // From offset 6 only four bytes remain, so the other four must become zeros. SQLite relies on
  // that after a short read, and the 'x' filling beforehand proves that the read wrote them.
  EXPECT_EQ(m->xRead(f(), buffer, 8, 6), SQLITE_IOERR_SHORT_READ);
  EXPECT_EQ(std::string(buffer, 8), std::string("6789") + std::string(4, '\0'));
  EXPECT_EQ(m->xRead(f(), buffer, 8, 100), SQLITE_IOERR_SHORT_READ);
  EXPECT_EQ(std::string(buffer, 8), std::string(8, '\0'));
  // A negative offset or count is a real error, unlike running past the end, which SQLite can
  // handle.
  EXPECT_EQ(m->xRead(f(), buffer, 4, -1), SQLITE_IOERR_READ);
  EXPECT_EQ(m->xRead(f(), buffer, -1, 0), SQLITE_IOERR_READ);

  sqlite3_int64 size = 0;
  EXPECT_EQ(m->xFileSize(f(), &size), SQLITE_OK);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(m->xWrite(f(), buffer, 4, 0), SQLITE_READONLY);
  EXPECT_EQ(m->xTruncate(f(), 0), SQLITE_READONLY);
  EXPECT_EQ(m->xSync(f(), 0), SQLITE_OK);
  // SQLite takes locks even to read, so these calls must succeed on a file that cannot be written.
  EXPECT_EQ(m->xLock(f(), SQLITE_LOCK_EXCLUSIVE), SQLITE_OK);
  EXPECT_EQ(m->xUnlock(f(), SQLITE_LOCK_NONE), SQLITE_OK);
  int reserved = 1;
  EXPECT_EQ(m->xCheckReservedLock(f(), &reserved), SQLITE_OK);
  EXPECT_EQ(reserved, 0);
  // Starting from 7 shows that the handler stored the 0 itself.
  int value = 7;
  EXPECT_EQ(m->xFileControl(f(), SQLITE_FCNTL_LOCKSTATE, &value), SQLITE_OK);
  EXPECT_EQ(value, 0);
  value = 7;
  EXPECT_EQ(m->xFileControl(f(), SQLITE_FCNTL_HAS_MOVED, &value), SQLITE_OK);
  EXPECT_EQ(value, 0);
  sqlite3_int64 hint = 4096;
  EXPECT_EQ(m->xFileControl(f(), SQLITE_FCNTL_SIZE_HINT, &hint), SQLITE_OK);
  EXPECT_EQ(m->xFileControl(f(), SQLITE_FCNTL_TEMPFILENAME, nullptr), SQLITE_NOTFOUND);
  EXPECT_EQ(m->xSectorSize(f()), 4096);
  EXPECT_EQ(m->xDeviceCharacteristics(f()), 0x2800);
  // Version 1 tells SQLite that the table has no shared-memory or memory-mapping methods, which is
  // why the pointers below may be null.
  EXPECT_EQ(m->iVersion, 1);
  EXPECT_EQ(m->xShmMap, nullptr);
  EXPECT_EQ(m->xFetch, nullptr);
  close();
  // The table pointer was taken before the close, so the call can still be made without reading
  // pMethods again.
  EXPECT_EQ(m->xRead(f(), buffer, 4, 0), SQLITE_IOERR_READ) << "a closed file has no stream";
}

TEST_F(SeedVfsTest, FilesystemQueries) {
  int result = 7;
  EXPECT_EQ(vfs_->xAccess(vfs_, path_.c_str(), SQLITE_ACCESS_EXISTS, &result), SQLITE_OK);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(vfs_->xAccess(vfs_, path_.c_str(), SQLITE_ACCESS_READ, &result), SQLITE_OK);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(vfs_->xAccess(vfs_, path_.c_str(), SQLITE_ACCESS_READWRITE, &result), SQLITE_OK);
  EXPECT_EQ(result, 0) << "never writable";
  // A missing file is an answer and not a failure: the code is OK and the result says 0. The error
  // code is for a call that gives no place for the result.
  EXPECT_EQ(vfs_->xAccess(vfs_, (dir_ / "missing").c_str(), SQLITE_ACCESS_EXISTS, &result), SQLITE_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(vfs_->xAccess(vfs_, nullptr, SQLITE_ACCESS_EXISTS, &result), SQLITE_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(vfs_->xAccess(vfs_, path_.c_str(), SQLITE_ACCESS_EXISTS, nullptr), SQLITE_IOERR_ACCESS);
  EXPECT_EQ(vfs_->xDelete(vfs_, path_.c_str(), 0), SQLITE_READONLY);
  EXPECT_TRUE(fs::exists(path_));

  char out[8];
  EXPECT_EQ(vfs_->xFullPathname(vfs_, "abc", sizeof(out), out), SQLITE_OK);
  EXPECT_STREQ(out, "abc");
  // Eleven characters go into eight bytes: seven are kept and the last byte holds the terminator.
  // With a size of 0 not even the terminator fits, so that call fails.
  EXPECT_EQ(vfs_->xFullPathname(vfs_, "abcdefghijk", sizeof(out), out), SQLITE_OK);
  EXPECT_STREQ(out, "abcdefg") << "cut to the buffer";
  EXPECT_EQ(vfs_->xFullPathname(vfs_, "abc", 0, out), SQLITE_CANTOPEN);
  EXPECT_EQ(vfs_->xFullPathname(vfs_, nullptr, sizeof(out), out), SQLITE_CANTOPEN);

  char text[64] = {};
  EXPECT_EQ(vfs_->xDlOpen(vfs_, "libm.so.6"), nullptr);
  vfs_->xDlError(vfs_, sizeof(text), text);
  EXPECT_STREQ(text, "Dynamic loading is unsupported");
  EXPECT_EQ(vfs_->xGetLastError(vfs_, sizeof(text), text), 0);
}

TEST_F(SeedVfsTest, WithoutADefaultVfsTheServicesStandStill) {
  // The change is made on a copy, so the registered VFS keeps its link to the default one, which
  // the end of this test and other tests need.
  sqlite3_vfs alone = *vfs_;
  alone.pAppData = nullptr;
  char bytes[16];
  std::memset(bytes, 0x55, sizeof(bytes));
  EXPECT_EQ(alone.xRandomness(&alone, sizeof(bytes), bytes), 16);
  EXPECT_EQ(std::string(bytes, 16), std::string(16, '\0'));
  double now = 0;
  EXPECT_EQ(alone.xCurrentTime(&alone, &now), SQLITE_OK);
  // This is the Julian day number of midnight UTC on 1 January 1970, the clock's fixed answer when
  // there is no default VFS to ask.
  EXPECT_EQ(now, 2440587.5);
  EXPECT_EQ(alone.xSleep(&alone, 1234), 1234);

  // With it, the clock is today's: far past 1970.
  EXPECT_EQ(vfs_->xCurrentTime(vfs_, &now), SQLITE_OK);
  // 365 * 40 is 14600 days, which puts the limit late in 2009.
  EXPECT_GT(now, 2440587.5 + 365.0 * 40);
}

// Seeds are read through the VFS whichever journal mode wrote them.
TEST_F(SeedVfsTest, ReadsDatabasesOfBothJournalModes) {
  // A database in WAL mode normally needs shared memory, for which this VFS has no methods, so
  // that turn covers more than the rollback-journal one.
  for (bool wal : {false, true}) {
    fx::Database d;
    d.rows.push_back(fx::row_of(0, fx::clear_record(1, 0, 1), 12));
    d.wal = wal;
    std::string error;
    const std::string db = (dir_ / "seed.db").string();
    ASSERT_TRUE(fx::write_database(db, d, error)) << error;
    sqlite3* handle = pc::open_seed(db);
    ASSERT_NE(handle, nullptr) << "wal " << wal << "\n" << cache_test::all_lines();
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT first_frame_used FROM pipeline_cache", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 12);
    // The statement must be finalized first, as sqlite3_close refuses a connection that still has
    // one.
    sqlite3_finalize(s);
    sqlite3_close(handle);
  }
}

}  // namespace
