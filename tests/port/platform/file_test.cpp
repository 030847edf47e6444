// Positioned reads, folder listings and folder creation.
#include "port/platform/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/port/platform/test_support.h"

namespace port::platform {
namespace {

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the caller opens it.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ReadFile, PositionedReadsStopAtTheEnd) {
  test::ScratchDir dir;
  write_file(dir / "ten", "0123456789");
  ReadFile file;
  std::string error;
  ASSERT_TRUE(file.open(dir / "ten", error)) << error;
  EXPECT_EQ(file.size(), 10u);
  struct Case {
    std::uint64_t offset;
    std::size_t n;
    std::int64_t got;
    const char* bytes;
  };
  // A read across the end is cut short: 4 bytes at offset 8 of 10 give 2, "89". At or past the end
  // the answer is 0, not an error. The huge offsets try the limits of signed arithmetic: 1u << 31
  // is one more than a signed 32-bit number holds, UINT64_MAX does not fit a signed 64-bit offset,
  // and INT64_MAX plus the length would overflow one.
  const Case cases[] = {
      {0, 4, 4, "0123"},   {6, 4, 4, "6789"},      {8, 4, 2, "89"},       {9, 1, 1, "9"},
      {10, 4, 0, ""},      {11, 4, 0, ""},         {1u << 31, 4, 0, ""},  {UINT64_MAX, 4, 0, ""},
      {INT64_MAX, 4, 0, ""}, {3, 0, 0, ""},        {0, 100, 10, "0123456789"},
  };
  for (const Case& c : cases) {
    char buffer[128];
    // The filler is a character that no case expects to read, so a byte written beyond the count
    // returned shows up.
    std::memset(buffer, '#', sizeof buffer);
    const std::int64_t got = file.read_at(c.offset, buffer, c.n);
    EXPECT_EQ(got, c.got) << "offset " << c.offset << " n " << c.n;
    // A result of -1 would turn into a huge length in the cast below and a negative index after
    // it.
    if (got >= 0) {
      EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), c.bytes) << "offset " << c.offset;
      EXPECT_EQ(buffer[got], '#') << "nothing may be written past the bytes read";
    }
  }
}

TEST(ReadFile, OpenFailuresKeepTheFileThatWasOpen) {
  test::ScratchDir dir;
  write_file(dir / "a", "abc");
  ReadFile file;
  std::string error;
  char byte = 0;
  // With no file open the answer is -1, which keeps it apart from the 0 of a read at the end.
  EXPECT_EQ(file.read_at(0, &byte, 1), -1) << "nothing open";
  ASSERT_TRUE(file.open(dir / "a", error)) << error;

  struct Case {
    std::string path;
    const char* reason;
  };
  // The folder needs a check of its own, since POSIX lets a folder be opened for reading. The last
  // path runs through "a", a regular file, so the system refuses it with a different reason from
  // that of a missing name.
  const Case cases[] = {
      {dir / "missing", "No such file or directory"},
      {dir.path(), "it is a folder"},
      {dir / "a/below", "Not a directory"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(file.open(c.path, error)) << c.path;
    EXPECT_NE(error.find("\"" + c.path + "\""), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos)
        << "expected \"" << c.reason << "\" in: " << error;
    // After each failed open the same object must still serve "abc": size 3, and 'c' at offset 2.
    // The old file may be let go only once the new one is accepted.
    EXPECT_EQ(file.size(), 3u);
    EXPECT_EQ(file.read_at(2, &byte, 1), 1);
    EXPECT_EQ(byte, 'c');
  }

  // Moving hands the open file over: the source then acts as if nothing were open, and the new
  // object reads on.
  ReadFile moved = std::move(file);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(file.read_at(0, &byte, 1), -1);
  EXPECT_EQ(moved.read_at(0, &byte, 1), 1);
  EXPECT_EQ(byte, 'a');
  moved.close();
  EXPECT_EQ(moved.read_at(0, &byte, 1), -1);
  EXPECT_EQ(moved.size(), 0u);
}

TEST(ListDir, SortedByNameWithoutDotEntries) {
  test::ScratchDir dir;
  // Each file holds its own name, so its expected size is the length of that name: 7 for
  // ".hidden", 2 for "a0".
  for (const char* name : {"b", "a", "C", "a0", ".hidden"}) write_file(dir / name, name);
  std::string error;
  ASSERT_TRUE(make_dirs(dir / "dir/inner", error)) << error;
  // A relative link target is looked up from the link's own folder, so "b" means the file beside
  // it, not one in the working folder.
  ASSERT_EQ(symlink("b", (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "zz").c_str()), 0);

  std::vector<DirEntry> entries;
  ASSERT_TRUE(list_dir(dir.path(), entries, error)) << error;
  struct Expect {
    const char* name;
    bool is_dir;
    std::uint64_t size;
  };
  // The order is by character code, not alphabetical: '.' comes before 'C', and capitals before
  // small letters. Folders report size 0. The dangling link "zz" is still listed, as a non-folder
  // of size 0.
  const Expect expected[] = {{".hidden", false, 7}, {"C", false, 1},   {"a", false, 1},
                             {"a0", false, 2},      {"b", false, 1},   {"dir", true, 0},
                             {"link", false, 1},    {"zz", false, 0}};
  // Fatal on purpose: the loop indexes the expected table by the listing's length, and a longer
  // listing would run past its end.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].name) << "entry " << i;
    EXPECT_EQ(entries[i].is_dir, expected[i].is_dir) << entries[i].name;
    EXPECT_EQ(entries[i].size, expected[i].size) << entries[i].name;
  }

  for (const std::string& bad : {dir / "a", dir / "missing"}) {
    std::vector<DirEntry> kept{{"kept", false, 1}};
    EXPECT_FALSE(list_dir(bad, kept, error)) << bad;
    EXPECT_NE(error.find("\"" + bad + "\""), std::string::npos) << error;
    ASSERT_EQ(kept.size(), 1u) << "a failed listing must leave the output alone";
    EXPECT_EQ(kept[0].name, "kept");
  }
}

TEST(Folders, MakeDirsCreatesParentsAndRefusesFilesInTheWay) {
  test::ScratchDir dir;
  write_file(dir / "file", "x");
  struct Case {
    std::string path;
    bool ok;
    const char* text;  // expected in the error
  };
  // The order matters: the second "a/b/c" finds the folders the first one made and must still
  // succeed. A file in the way gives the same message whether it is the last part of the path or a
  // parent.
  const Case cases[] = {
      {dir / "a/b/c", true, ""},
      {dir / "a/b/c", true, ""},  // already there
      {dir / "a//d/", true, ""},
      {dir.path(), true, ""},
      {dir / "file", false, "exists and is not a folder"},
      {dir / "file/sub", false, "exists and is not a folder"},
      {"", false, "empty path"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(make_dirs(c.path, error), c.ok) << c.path << ": " << error;
    if (c.ok) {
      EXPECT_TRUE(is_dir(c.path)) << c.path;
    } else {
      EXPECT_NE(error.find(c.text), std::string::npos) << "expected \"" << c.text
                                                      << "\" in: " << error;
    }
  }
  // The doubled and the trailing slash of "a//d/" add no folder of their own: the result is plain
  // "a/d".
  EXPECT_TRUE(is_dir(dir / "a/d"));
}

TEST(Folders, IsDirAndIsFileFollowLinks) {
  test::ScratchDir dir;
  write_file(dir / "f", "x");
  std::string error;
  ASSERT_TRUE(make_dirs(dir / "d", error)) << error;
  ASSERT_EQ(symlink("d", (dir / "to_d").c_str()), 0);
  ASSERT_EQ(symlink("f", (dir / "to_f").c_str()), 0);
  ASSERT_EQ(symlink("nothing", (dir / "dangling").c_str()), 0);
  struct Case {
    const char* name;
    bool dir;
    bool file;
  };
  // A link answers for its target, so "to_d" is a folder and "to_f" a file. A dangling link is
  // neither, just like a missing name.
  const Case cases[] = {{"f", false, true},     {"d", true, false},       {"to_d", true, false},
                        {"to_f", false, true},  {"dangling", false, false}, {"missing", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(is_dir(dir / c.name), c.dir) << c.name;
    EXPECT_EQ(is_file(dir / c.name), c.file) << c.name;
  }
}

}  // namespace
}  // namespace port::platform
