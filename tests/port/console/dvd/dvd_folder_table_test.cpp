// The file table of an extracted disc folder: symbolic links that lead back into the tree, files
// larger than a disc file can be, and entries that are no regular files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "port/console/dvd/dvd_local.h"
#include "tests/port/disc/disc_test_util.h"

namespace {

namespace fs = std::filesystem;

// A fresh files folder with "data" and "AudioRes" under the scratch folder.
std::string files_folder(const std::string& name) {
  const fs::path files = fs::path(disc_test::scratch_dir()) / name / "files";
  fs::remove_all(files.parent_path());
  fs::create_directories(files / "data");
  fs::create_directories(files / "AudioRes");
  return files.string();
}

// Each entry as "<depth spaces><name>" with "/" after folders, in table order.
std::vector<std::string> outline(const std::vector<DVDEntry>& entries) {
  std::vector<std::string> lines;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    int depth = 0;
    for (std::int32_t p = entries[i].parent; p != 0; p = entries[static_cast<std::size_t>(p)].parent) ++depth;
    lines.push_back(std::string(static_cast<std::size_t>(depth), ' ') + entries[i].name +
                    (entries[i].isDirectory ? "/" : ""));
  }
  return lines;
}

std::vector<DVDEntry> build(const std::string& files, std::string& log) {
  std::vector<DVDEntry> entries;
  ::testing::internal::CaptureStderr();
  DVDBuildFolderTable(files, entries);
  log = ::testing::internal::GetCapturedStderr();
  return entries;
}

TEST(DVDFolderTable, LinkedFoldersAreFollowedOnce) {
  const std::string files = files_folder("links");
  const std::string outside = disc_test::scratch_dir() + "/links/outside";
  fs::create_directories(outside);
  disc_test::scratch_file("links/outside/c.bin", {3});
  disc_test::scratch_file("links/files/data/b.bin", {2});
  const struct {
    const char* link;
    std::string target;
  } links[] = {
      {"AudioRes/self", "."},          // a loop onto itself
      {"data/up", ".."},               // back to the root
      {"data/audio", "../AudioRes"},   // a folder already in the table
      {"data/outside", outside},       // a folder outside the tree: followed, once
      {"data/zz_again", outside},
  };
  for (const auto& l : links) ASSERT_EQ(symlink(l.target.c_str(), (files + "/" + l.link).c_str()), 0) << l.link;

  std::string log;
  const std::vector<DVDEntry> entries = build(files, log);
  const std::vector<std::string> expected = {"AudioRes/", "data/", " b.bin", " outside/", "  c.bin"};
  EXPECT_EQ(outline(entries), expected);
  EXPECT_EQ(entries[0].end, static_cast<std::int32_t>(entries.size()));
  for (const char* skipped : {"AudioRes/self", "data/up", "data/audio", "data/zz_again"}) {
    EXPECT_NE(log.find("[port] DVD: " + files + "/" + skipped + " is left out: it leads to a folder that is already in "
                       "the file table"),
              std::string::npos)
        << skipped << " in:\n" << log;
  }
}

TEST(DVDFolderTable, FilesLargerThanADiscFileCanBeAreLeftOut) {
  const std::string files = files_folder("sizes");
  // Sparse: nothing is written.
  const struct {
    const char* name;
    std::uint64_t size;
  } sizes[] = {{"data/largest.bin", 0xFFFFFFFFull}, {"data/too_large.bin", 0x100000000ull}, {"data/far.bin", 0x100000010ull}};
  for (const auto& s : sizes) {
    disc_test::scratch_file(std::string("sizes/files/") + s.name, {});
    ASSERT_EQ(truncate((files + "/" + s.name).c_str(), static_cast<off_t>(s.size)), 0) << s.name;
  }
  std::string log;
  const std::vector<DVDEntry> entries = build(files, log);
  const std::vector<std::string> expected = {"AudioRes/", "data/", " largest.bin"};
  ASSERT_EQ(outline(entries), expected);
  EXPECT_EQ(entries[3].length, 0xFFFFFFFFu);
  EXPECT_NE(log.find("[port] DVD: " + files + "/data/too_large.bin is left out: its 4294967296 bytes are more than the "
                     "4294967295 a disc file can hold"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("far.bin is left out"), std::string::npos) << log;
}

TEST(DVDFolderTable, AFifoIsListedButNotOpenedForReading) {
  const std::string files = files_folder("fifo");
  ASSERT_EQ(mkfifo((files + "/data/pipe").c_str(), 0600), 0);
  std::string log;
  std::vector<DVDEntry> entries = build(files, log);
  ASSERT_EQ(outline(entries), (std::vector<std::string>{"AudioRes/", "data/", " pipe"}));
  std::lock_guard<std::mutex> held(DVDReadLock());
  // With no writer, a blocking open of a FIFO would never return.
  EXPECT_EQ(DVDHostFileLocked(entries[3]), nullptr);
}

}  // namespace
