// A file of an extracted folder is opened on the host at its first read, and its handle is kept in
// the process-lifetime file table; a read error's text is kept for the disc prompt. The game reads
// with a stage's heap current, which a stage change releases under them. This program's own
// operator new counts what a read takes outside a malloc scope.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/platform/outside_scope_new.h"
#include "tests/port/console/dvd/dvd_test_disc.h"

namespace {

using outside_scope::g_outside;
using outside_scope::g_watching;

// The test disc as an extracted folder, its table built once per process.
const dvd_test::TestDisc& folder_disc() {
  dvd_test::image_kind() = "folder";
  const dvd_test::TestDisc& disc = dvd_test::test_disc();
  DVDPrepareEntryTable();
  return disc;
}

TEST(DVDHostMemory, AFolderFileReadKeepsNothingFromTheHeapCurrentAtTheCall) {
  folder_disc();
  // Not the file the error case shrinks.
  for (const char* path : {"/d/sub/g.bin", "/d/Z_last.bin"}) {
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

TEST(DVDHostMemory, AReadErrorKeepsNothingFromTheHeapCurrentAtTheCall) {
  const dvd_test::TestDisc& disc = folder_disc();
  DVDFileRecord record{};
  ASSERT_EQ(DVDOpen("/d/f.arc", &record), 1);
  // The file shrinks after the table was built: the read fails and its error is kept.
  const std::string host = disc.path + "/files/d/f.arc";
  ASSERT_EQ(truncate(host.c_str(), 0x10), 0) << host;
  std::vector<std::uint8_t> got(record.length);
  g_outside = 0;
  g_watching = true;
  const std::int32_t result = DVDReadBlocking(&record, got.data(), static_cast<std::int32_t>(record.length), 0);
  g_watching = false;
  EXPECT_EQ(result, -1);
  EXPECT_EQ(g_outside, 0);
  DVDReleaseFile(&record);
  const dvd_test::fx::Bytes& contents = *dvd_test::contents_of("d/f.arc");
  dvd_test::fx::write_file(host, contents);
}

}  // namespace
