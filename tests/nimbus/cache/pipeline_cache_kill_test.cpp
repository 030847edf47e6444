// Runs of the pipeline cache killed with SIGKILL at points spread over their own file events: the
// database always passes SQLite's integrity check, keeps every batch committed before the kill,
// and holds only rows that load.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "nimbus/gfx/pipeline_cache.h"
#include "nimbus/gx/pipeline_config_check.h"
#include "platform/process.h"
#include "tests/platform/kill_on_file_events.h"
#include "tests/nimbus/cache/cache_test_support.h"

namespace {

namespace fs = std::filesystem;
using cache_test::query_int;
using cache_test::query_text;

constexpr int kRounds = 30;
constexpr int kRows = 200;

using ChildRun = platform::test::KilledRun;

class PipelineCacheKillTest : public cache_test::CacheTest {
 protected:
  // One run of round `round`; SIGKILL once `killAfter` file events were seen in the cache folder
  // (never when negative). Events, not time, decide the moment.
  ChildRun run(int round, int killAfter) {
    return platform::test::run_killed_after_file_events(
        {.exe = PIPELINE_CACHE_WRITER_CHILD,
         .args = {(dir_ / "cache").string(), std::to_string(round), std::to_string(kRows)}},
        (dir_ / "cache").string(), IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE, killAfter);
  }

  // Every row holds a record that hashes to its key and passes the load's check.
  void expect_rows_load() {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(cache_file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT type, hash, config FROM pipeline_cache", -1, &s, nullptr), SQLITE_OK);
    int bad = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      const void* blob = sqlite3_column_blob(s, 2);
      const size_t size = static_cast<size_t>(sqlite3_column_bytes(s, 2));
      std::string why;
      const bool ok = sqlite3_column_int(s, 0) == 1 && size == sizeof(nimbus::gx::PipelineConfig) &&
                      nimbus::gfx::config_hash(nimbus::gfx::ShaderType::Gx, blob, size) ==
                          static_cast<uint64_t>(sqlite3_column_int64(s, 1)) &&
                      nimbus::gx::check_pipeline_config_record(blob, why);
      bad += ok ? 0 : 1;
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_EQ(bad, 0);
  }
};

TEST_F(PipelineCacheKillTest, KilledWritersLeaveAnIntactCache) {
  // Two whole runs: the first makes the file, the second measures a run like the killed ones.
  ASSERT_EQ(run(0, -1).status, 0);
  const ChildRun calibration = run(1, -1);
  ASSERT_EQ(calibration.status, 0);
  ASSERT_GT(calibration.events, 0);
  ASSERT_EQ(query_int(cache_file(), "SELECT COUNT(*) FROM pipeline_cache"), 2 * kRows);
  int64_t stored = 2 * kRows;
  int killed = 0;
  int grew = 0;
  for (int round = 2; round < 2 + kRounds; ++round) {
    // Kill points spread from the first event of a run to its last: a loaded machine merges unread
    // events of one file, so a run may report far fewer than the calibration did (and the late
    // points then let it end), while an idle one is killed after its batches were committed.
    const int killAfter = 1 + (round - 2) * calibration.events / kRounds;
    const ChildRun r = run(round, killAfter);
    ASSERT_TRUE(r.status == 0 || r.status == 128 + SIGKILL) << r.status;
    killed += r.status != 0 ? 1 : 0;
    // What the next start would see: SQLite recovers the WAL on opening.
    EXPECT_EQ(query_text(cache_file(), "PRAGMA integrity_check"), "ok") << "round " << round << ", kill after "
                                                                         << killAfter;
    const int64_t now = query_int(cache_file(), "SELECT COUNT(*) FROM pipeline_cache");
    EXPECT_GE(now, stored) << "round " << round << ": a committed batch was lost";
    EXPECT_LE(now, stored + kRows);
    grew += now > stored ? 1 : 0;
    stored = now;
    expect_rows_load();
    EXPECT_FALSE(fs::exists(cache_file().string() + ".corrupt")) << "round " << round;
  }
  RecordProperty("killed_runs", killed);
  RecordProperty("runs_that_stored_rows", grew);
  EXPECT_GT(killed, 0) << "the first event of a run always comes before its end";
  EXPECT_GT(grew, 0) << "some runs must commit a batch before their kill or end";
  // Whether the earliest kills land before the first batch depends on how soon this process runs
  // after the child's first file event: recorded above, not asserted.
}

}  // namespace
