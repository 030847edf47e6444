// The transaction guard and the query helpers on real SQLite connections.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "nimbus/sqlite_util.h"
#include "tests/nimbus/cache/cache_test_support.h"

namespace {

using cache_test::CacheTest;
using cache_test::count_logged;
using nimbus::SqliteTransaction;

constexpr nimbus::Logger kTag{"test::sqlite"};

// Gives each test a database file with an empty table t and a connection a_ to it. Calling open()
// again yields a second connection to the same file, which the locking test uses as a rival.
class SqliteUtilTest : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    path_ = (dir_ / "t.db").string();
    a_ = open();
    ASSERT_EQ(sqlite3_exec(a_, "CREATE TABLE t(v INTEGER);", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  void TearDown() override {
    sqlite3_close(a_);
    CacheTest::TearDown();
  }
  sqlite3* open() {
    sqlite3* db = nullptr;
    // No busy timeout is set here, so a lock conflict is reported at once. An EXPECT is used
    // because ASSERT cannot return from a function that has a result.
    EXPECT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    return db;
  }
  // A failed query gives -1, which no row count can equal.
  int64_t rows() { return nimbus::sqlite_query_int(a_, kTag, "SELECT COUNT(*) FROM t").value_or(-1); }

  std::string path_;
  sqlite3* a_ = nullptr;
};

TEST_F(SqliteUtilTest, ScopesCommitOrRollBack) {
  {
    SqliteTransaction t(a_, kTag, true);
    ASSERT_TRUE(t.active());
    sqlite3_exec(a_, "INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr);
  }
  EXPECT_EQ(rows(), 0) << "leaving the scope without commit rolls back";
  {
    SqliteTransaction t(a_, kTag, false);
    sqlite3_exec(a_, "INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr);
    t.commit();
    // Once committed, the guard is inactive and the end of the scope has nothing to roll back.
    EXPECT_FALSE(t.active());
  }
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(count_logged("transaction"), 0) << cache_test::all_lines();
}

// SQLite has no nested BEGIN, and both guards share one connection. A commit or rollback sent by
// the inner guard would therefore end the outer transaction.
TEST_F(SqliteUtilTest, ANestedBeginFailsAndTouchesNothing) {
  SqliteTransaction outer(a_, kTag, true);
  sqlite3_exec(a_, "INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr);
  {
    SqliteTransaction inner(a_, kTag, true);
    EXPECT_FALSE(inner.active());
    inner.commit();  // does nothing
  }
  EXPECT_EQ(count_logged("Failed to start transaction: cannot start a transaction within a transaction", 3), 1)
      << cache_test::all_lines();
  EXPECT_EQ(count_logged("commit"), 0);
  EXPECT_EQ(count_logged("roll back"), 0);
  // Autocommit is off for as long as a transaction is open, so 0 here means that the outer one
  // survived.
  EXPECT_FALSE(sqlite3_get_autocommit(a_)) << "the inner guard neither committed nor rolled back the outer";
  outer.commit();
  EXPECT_EQ(rows(), 1);
}

TEST_F(SqliteUtilTest, ABusyCommitIsLoggedOnceAndRolledBack) {
  // A second connection is needed because SQLite's locks do not conflict within one connection.
  sqlite3* reader = open();
  // A reader holding its shared lock keeps a rollback-journal writer from committing.
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT * FROM t;", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    SqliteTransaction t(a_, kTag, true);
    ASSERT_TRUE(t.active());
    // The insert works beside the reader, since a reserved lock can coexist with a shared one.
    // Only the commit needs the exclusive lock and fails.
    sqlite3_exec(a_, "INSERT INTO t VALUES (7);", nullptr, nullptr, nullptr);
    t.commit();
    EXPECT_TRUE(t.active()) << "a failed commit leaves the rollback to the end of the scope";
  }
  EXPECT_EQ(count_logged("Failed to commit transaction: database is locked", 3), 1) << cache_test::all_lines();
  EXPECT_EQ(count_logged("roll back"), 0) << "the rollback itself succeeds";
  // The reader's lock is released before the count, which must be 0 because the guard undid the
  // insert of 7.
  sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  EXPECT_EQ(rows(), 0);
}

// Two programs sharing a cache folder: a statement waits for the other's lock instead of failing at
// once and turning the cache off for the run.
TEST_F(SqliteUtilTest, SharedOpensWaitForLocks) {
  sqlite3* db = nullptr;
  ASSERT_EQ(nimbus::sqlite_open_shared(path_, &db), SQLITE_OK);
  EXPECT_EQ(nimbus::sqlite_query_int(db, kTag, "PRAGMA busy_timeout"), nimbus::kSqliteBusyTimeoutMs);
  sqlite3_close(db);
  // Cleared so that the last close cannot get the handle closed above if the next open stores
  // none.
  db = nullptr;
  // SQLite creates a missing file but not missing folders, so this open has to fail.
  EXPECT_NE(nimbus::sqlite_open_shared((dir_ / "no" / "such" / "folder.db").string(), &db), SQLITE_OK);
  sqlite3_close(db);
}

TEST_F(SqliteUtilTest, QueryHelpers) {
  // The table is still empty, so the statement is valid and yields no row. The result is no value,
  // the same as for a statement that fails, and only the log tells the two apart.
  EXPECT_FALSE(nimbus::sqlite_query_int(a_, kTag, "SELECT v FROM t").has_value());
  EXPECT_EQ(count_logged(""), 0) << "no row is no error";
  sqlite3_exec(a_, "INSERT INTO t VALUES (42);", nullptr, nullptr, nullptr);
  EXPECT_EQ(nimbus::sqlite_query_int(a_, kTag, "SELECT v FROM t"), 42);
  EXPECT_FALSE(nimbus::sqlite_query_int(a_, kTag, "SELECT nope FROM t").has_value());
  EXPECT_EQ(count_logged("Failed to prepare statement 'SELECT nope FROM t': no such column: nope", 3), 1);

  bool has = false;
  EXPECT_EQ(nimbus::sqlite_exec_has_rows(a_, "SELECT 1 FROM t WHERE v = 5", has), SQLITE_OK);
  EXPECT_FALSE(has);
  EXPECT_EQ(nimbus::sqlite_exec_has_rows(a_, "SELECT 1 FROM t WHERE v = 42", has), SQLITE_OK);
  EXPECT_TRUE(has);

  EXPECT_EQ(nimbus::sqlite_check(a_, kTag, SQLITE_OK), SQLITE_OK);
  EXPECT_EQ(count_logged("SQLite operation failed"), 0);
  // The check is given just a code, and the text it logs is the connection's latest error. This
  // statement fails on purpose to leave that text behind, so no other call on a_ may come between
  // the two.
  sqlite3_exec(a_, "SELECT nope FROM t", nullptr, nullptr, nullptr);
  EXPECT_EQ(nimbus::sqlite_check(a_, kTag, SQLITE_ERROR), SQLITE_ERROR);
  EXPECT_EQ(count_logged("SQLite operation failed: no such column: nope", 3), 1);
}

}  // namespace
