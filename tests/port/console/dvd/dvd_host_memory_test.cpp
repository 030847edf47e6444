// A file of an extracted folder is opened on the host at its first read, and its handle is kept in
// the process-lifetime file table; the game reads with a stage's heap current, which a stage change
// releases under the handle. This program's own operator new counts what a read takes outside a
// malloc scope.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/outside_scope_new.h"
#include "tests/port/console/dvd/dvd_test_disc.h"

namespace {

using outside_scope::g_outside;
using outside_scope::g_watching;

TEST(DVDHostMemory, AFolderFileReadKeepsNothingFromTheHeapCurrentAtTheCall) {
  dvd_test::image_kind() = "folder";
  dvd_test::test_disc();
  DVDPrepareEntryTable();
  for (const char* path : {"/d/f.arc", "/d/sub/g.bin", "/d/Z_last.bin"}) {
    DVDFileRecord record{};
    ASSERT_EQ(DVDOpen(path, &record), 1) << path;
    std::vector<std::uint8_t> got(record.length);
    const auto length = static_cast<std::int32_t>(record.length);
    // The first read opens the host file, the second finds it open.
    for (int read = 0; read < 2; ++read) {
      g_outside = 0;
      g_watching = true;
      const std::int32_t result = DVDReadBlocking(&record, got.data(), length, 0);
      g_watching = false;
      ASSERT_EQ(result, length) << path;
      EXPECT_EQ(g_outside, 0) << path << ", read " << read;
    }
    DVDReleaseFile(&record);
  }
}

}  // namespace
