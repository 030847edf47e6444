// The island archive as the stage's archive: mounted when it is one, and when it is read but
// damaged, let go (its memory with it) so the stage falls back to the disc's archive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Isle/Isle.h"
#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Map/isle_test_support.h"
#include "tools/fixtures/archive/archive_builder.h"

namespace {

KVR_TEST_ROOT_HEAP();

using isletest::EnvScope;
using isletest::IsleMode;

std::vector<std::uint8_t> islandArchive() {
  kvr::fixtures::ArchiveBuilder builder("scene");
  const size_t map = builder.addDirectory(0, "map");
  builder.addFile(map, "map.col", std::vector<std::uint8_t>(64, 0x5A));
  return builder.build().bytes;
}

TEST_F(IsleMode, AnIslandThatCannotBeMountedLeavesTheStageToTheDisc) {
  const std::vector<std::uint8_t> good = islandArchive();
  ASSERT_GT(good.size(), 64u);
  std::vector<std::uint8_t> badMagic = good;
  badMagic[0] = 'X';
  // The header promises more than the file holds.
  const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  const std::vector<std::uint8_t> junk = {'R', 'A', 'R', 'C', 1, 2, 3, 4, 5, 6, 7};
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>* bytes;
    bool mounts;
  };
  const Case cases[] = {
      {"a whole archive", &good, true},
      {"a wrong magic", &badMagic, false},
      {"an archive cut in half", &cut, false},
      {"eleven bytes", &junk, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = writeArchive(*c.bytes);
    EnvScope env("KVR_PORT_ISLE", path.c_str());
    port::isle::enable_if_present();
    ZCOHeap* heap = ZCOHeap::currentHeap();
    const std::int32_t freeBefore = heap->getFreeSize();
    ::testing::internal::CaptureStderr();
    ZCOMemArchive* archive = port::isle::mount_stage_archive(2, 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    const std::string read = "[isle] stage archive: " + path + " (" + std::to_string(c.bytes->size()) + " bytes)\n";
    if (c.mounts) {
      ASSERT_NE(archive, nullptr);
      EXPECT_EQ(log, read);
      archive->unmountImage();
      archive->~ZCOMemArchive();
      ZCOHeap::free(archive, nullptr);
    } else {
      EXPECT_EQ(archive, nullptr);
      EXPECT_EQ(log.substr(0, read.size()), read);
      EXPECT_NE(log.find("[isle] " + path + " is not an archive that can be mounted; the disc's stage archive is used\n"),
                std::string::npos)
          << log;
      EXPECT_EQ(heap->getFreeSize(), freeBefore) << "the image is let go";
    }
    port::isle::reset_for_test();
  }
}

TEST_F(IsleMode, OtherStagesAndAModeOffMountNothing) {
  const std::string path = writeArchive(islandArchive());
  EnvScope env("KVR_PORT_ISLE", path.c_str());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(port::isle::mount_stage_archive(2, 0), nullptr) << "mode off";
  port::isle::enable_if_present();
  EXPECT_EQ(port::isle::mount_stage_archive(2, 1), nullptr);
  EXPECT_EQ(port::isle::mount_stage_archive(3, 0), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

bool fileOfSize(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const bool made = fd >= 0 && ::ftruncate(fd, size) == 0;
  if (fd >= 0) ::close(fd);
  return made;
}

// The archive replaced after the mode went on by something that is not an island archive: a pipe
// with no writer (opening or reading it must not wait), a folder, an empty file, and a file larger
// than any island (sparse, so it costs no disk). Nothing is mounted and no memory is kept.
TEST_F(IsleMode, AnArchiveReplacedByAPipeAFolderOrAnOddSizeMountsNothing) {
  const std::string path = writeArchive(islandArchive());
  EnvScope env("KVR_PORT_ISLE", path.c_str());
  port::isle::enable_if_present();
  ASSERT_TRUE(port::isle::is_enabled());
  struct Case {
    const char* what;
    bool (*make)(const std::string& path);
    const char* size;  // as the log line gives it
  };
  const Case cases[] = {
      {"a pipe", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, "0"},
      {"a folder", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }, "0"},
      {"an empty file", [](const std::string& p) { return fileOfSize(p, 0); }, "0"},
      {"a file of 1 GiB and a byte", [](const std::string& p) { return fileOfSize(p, (1ll << 30) + 1); }, "1073741825"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path.c_str());
    ASSERT_TRUE(c.make(path));
    ZCOHeap* heap = ZCOHeap::currentHeap();
    // The test's own strings and the capture may come from the same heap: both sizes are read
    // with none of them made in between.
    ::testing::internal::CaptureStderr();
    const std::int32_t freeBefore = heap->getFreeSize();
    EXPECT_EQ(port::isle::mount_stage_archive(2, 0), nullptr);
    const std::int32_t freeAfter = heap->getFreeSize();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[isle] stage archive: " + path + " (" + c.size + " bytes) FAILED\n");
    EXPECT_EQ(freeAfter, freeBefore);
  }
  std::remove(path.c_str());
}

}  // namespace
