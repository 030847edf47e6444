// The island archive as the stage's archive: mounted when it is one, and when it is read but
// damaged, let go (its memory with it) so the stage falls back to the disc's archive.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Isle/Isle.h"
#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "tests/src/Map/isle_test_support.h"
#include "tools/fixtures/archive/archive_builder.h"

namespace {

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

}  // namespace
