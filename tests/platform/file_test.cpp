// Positioned reads, folder listings and folder creation.
#include "platform/file.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/fatal_signals.h"
#include "tests/platform/test_support.h"

namespace platform {
namespace {

// The temporary stream is closed at the end of the statement, so the bytes are in the file when
// the call returns. An existing file is replaced. A failed write is not reported here and shows
// only in the caller's later checks.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Under a 4 KiB file-size limit, with the program's signal handlers, writes 8 KiB twice into a
// memory file (the limit holds for it too, and it leaves nothing behind): exits 0 when the write past
// the limit fails with EFBIG (a full disk to the writer) rather than with a signal.
void writePastAFileSizeLimit() {
  // Has to come before the writes: past RLIMIT_FSIZE the kernel sends SIGXFSZ, whose default
  // action ends the process, and write() gets to return EFBIG only when that action is replaced.
  install_fatal_signal_handlers(nullptr, nullptr);
  const rlimit files{4096, 4096};
  const int fd = memfd_create("file_size_limit", MFD_CLOEXEC);
  // Status 1 means the setup failed, 2 below means the writes behaved differently, so a failing
  // test tells the two apart.
  if (fd < 0 || setrlimit(RLIMIT_FSIZE, &files) != 0) std::_Exit(1);
  static char bytes[8192] = {};
  // The first write starts at offset 0 and asks for 8192 bytes, of which 4096 fit, so it returns
  // the short count 4096. The second starts exactly at the limit, has no room for even one byte
  // and must fail.
  const ssize_t first = ::write(fd, bytes, sizeof bytes);
  const ssize_t second = ::write(fd, bytes, sizeof bytes);
  std::_Exit(first == 4096 && second < 0 && errno == EFBIG ? 0 : 2);
}

TEST(FileSizeLimit, AWritePastItFailsInsteadOfEndingTheProgram) {
  // EXPECT_EXIT runs the call in a child process, so the lowered limit and the installed handlers
  // do not reach the other tests.
  EXPECT_EXIT(writePastAFileSizeLimit(), testing::ExitedWithCode(0), "");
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
  // At offset 8 only two of the ten bytes remain, so asking for 4 gives 2. Offsets at or past the
  // end give 0, not -1, even where offset + n would overflow (INT64_MAX) or the offset does not
  // fit a signed 64-bit value (UINT64_MAX).
  const Case cases[] = {
      {0, 4, 4, "0123"},   {6, 4, 4, "6789"},      {8, 4, 2, "89"},       {9, 1, 1, "9"},
      {10, 4, 0, ""},      {11, 4, 0, ""},         {1u << 31, 4, 0, ""},  {UINT64_MAX, 4, 0, ""},
      {INT64_MAX, 4, 0, ""}, {3, 0, 0, ""},        {0, 100, 10, "0123456789"},
  };
  for (const Case& c : cases) {
    char buffer[128];
    // The fill makes a stray write visible: after a read of got bytes, buffer[got] must still be
    // '#'. The largest count asked for is 100, so that index stays inside the 128 bytes.
    std::memset(buffer, '#', sizeof buffer);
    const std::int64_t got = file.read_at(c.offset, buffer, c.n);
    EXPECT_EQ(got, c.got) << "offset " << c.offset << " n " << c.n;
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
  // -1 marks a read without an open file, which keeps it apart from the 0 of a read at the end.
  EXPECT_EQ(file.read_at(0, &byte, 1), -1) << "nothing open";
  ASSERT_TRUE(file.open(dir / "a", error)) << error;

  struct Case {
    std::string path;
    const char* reason;
  };
  // Three different ways to fail: no such name, a folder, which open(2) itself would accept for
  // reading, and a path that goes through the regular file "a" as if it were a folder.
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
    // Size 3 and the last byte 'c' can only come from "a", so the refused open must not have
    // closed or replaced the earlier file.
    EXPECT_EQ(file.size(), 3u);
    EXPECT_EQ(file.read_at(2, &byte, 1), 1);
    EXPECT_EQ(byte, 'c');
  }

  // The moved-from object is used on purpose: it must report itself closed and refuse reads, while
  // the new owner goes on reading the same file.
  ReadFile moved = std::move(file);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(file.read_at(0, &byte, 1), -1);
  EXPECT_EQ(moved.read_at(0, &byte, 1), 1);
  EXPECT_EQ(byte, 'a');
  moved.close();
  EXPECT_EQ(moved.read_at(0, &byte, 1), -1);
  EXPECT_EQ(moved.size(), 0u);
}

// Gives an empty string for a file that cannot be opened as well as for an empty one, so callers
// that care about absence check for the file itself.
std::string read_back(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A FIFO with no other end, a folder and a device: a blocking open would wait on the first for
// ever, so every mode must refuse each of them at once, and "w" must leave a regular file's bytes
// alone until it knows it is one.
TEST(OpenRegularFile, RefusesWhatIsNoRegularFileInEveryMode) {
  test::ScratchDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {fifo, "it is a FIFO, not a regular file"},
      {dir.path(), "it is a folder, not a regular file"},
      {"/dev/null", "it is a character device, not a regular file"},
  };
  for (const char* mode : {"r", "rb", "r+b", "w", "wb", "w+b", "a", "ab+"}) {
    for (const Case& c : cases) {
      std::string error;
      // Starts as true so that the check below proves the call wrote false: these paths exist,
      // they are only of the wrong kind.
      bool missing = true;
      EXPECT_EQ(open_regular_file(c.path, mode, error, &missing), -1) << c.path << " " << mode;
      EXPECT_FALSE(missing) << c.path << " " << mode;
      EXPECT_NE(error.find("\"" + c.path + "\""), std::string::npos) << error;
      EXPECT_NE(error.find(c.reason), std::string::npos) << "expected \"" << c.reason << "\" in: " << error;
      // A '+' makes a reading mode a writing one too: "r" and "rb" expect "for reading", "r+b"
      // expects "for writing", as do the "w" and "a" modes.
      const char* purpose = mode[0] == 'r' && std::strchr(mode, '+') == nullptr ? "for reading" : "for writing";
      EXPECT_NE(error.find(purpose), std::string::npos) << mode << ": " << error;
    }
  }
  // None of the writing modes may have replaced the FIFO with a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(OpenRegularFile, ModesOnRegularFiles) {
  test::ScratchDir dir;
  struct Case {
    const char* mode;
    bool exists;       // the file holds "old" before the open
    bool opens;
    const char* after;  // the file's bytes after writing "new" (reading modes write nothing)
  };
  // "r+" writes over the old bytes from the start, "a" adds behind them and gives "oldnew". With
  // "x" the file must not exist yet: "wb+x" creates it, "wx" on an existing file fails. "rw" and
  // "q" are refused as modes, and the refusal must come before anything is truncated.
  const Case cases[] = {
      {"r", true, true, "old"},    {"r", false, false, nullptr}, {"r+", true, true, "new"},
      {"w", true, true, "new"},    {"w", false, true, "new"},    {"a", true, true, "oldnew"},
      {"wb+x", false, true, "new"}, {"wx", true, false, "old"},  {"rw", true, false, "old"},
      {"q", true, false, "old"},
  };
  for (const Case& c : cases) {
    const std::string path = dir / "file";
    // The cases share one path, so each has to start without the file that the one before may have
    // left.
    std::filesystem::remove(path);
    if (c.exists) write_file(path, "old");
    std::string error;
    bool missing = false;
    const int fd = open_regular_file(path, c.mode, error, &missing);
    EXPECT_EQ(fd >= 0, c.opens) << c.mode << ": " << error;
    // The flag is for a failed reading open of an absent file: "r" without the file sets it, "wx"
    // refused because the file is there does not.
    EXPECT_EQ(missing, !c.exists && !c.opens && c.mode[0] == 'r') << c.mode;
    if (fd >= 0) {
      // Only a descriptor open for writing can take the three bytes; plain "r" is tested with a
      // read instead.
      if (c.mode[0] != 'r' || std::strchr(c.mode, '+') != nullptr) {
        EXPECT_EQ(::write(fd, "new", 3), 3) << c.mode;
      } else {
        char byte;
        EXPECT_EQ(::read(fd, &byte, 1), 1) << "blocking reads work after the open";
      }
      ::close(fd);
    }
    if (c.after != nullptr) {
      EXPECT_EQ(read_back(path), c.after) << c.mode;
    } else {
      // A failed "r" must not have created the file.
      EXPECT_FALSE(std::filesystem::exists(path)) << c.mode;
    }
  }
}

TEST(ReadWholeFile, RefusesLargerFilesBeforeReadingThem) {
  test::ScratchDir dir;
  write_file(dir / "ten", "0123456789");
  // Sparse: 8 GiB that take no disk space; reading them would take the memory.
  const std::string huge = dir / "huge";
  write_file(huge, "");
  // truncate() needs an existing file, hence the empty one written first, and extends it to 8 <<
  // 30 = 8589934592 bytes, the number the error must show.
  ASSERT_EQ(truncate(huge.c_str(), std::int64_t{8} << 30), 0);
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::uint64_t max;
    WholeRead result;
    const char* text;  // the bytes read, or what the error says
  };
  // The maximum is inclusive: ten bytes are read with a maximum of 10 and refused with 9. A
  // missing file has its own result, so a caller can treat it differently from one that is there
  // but unsuitable.
  const Case cases[] = {
      {dir / "ten", 10, WholeRead::kRead, "0123456789"},
      {dir / "ten", 100, WholeRead::kRead, "0123456789"},
      {dir / "ten", 9, WholeRead::kRefused, "holds 10 bytes, more than the 9 such a file can have"},
      {huge, 740, WholeRead::kRefused, "holds 8589934592 bytes, more than the 740 such a file can have"},
      {fifo, 740, WholeRead::kRefused, "it is a FIFO, not a regular file"},
      {dir / "missing", 740, WholeRead::kMissing, "No such file or directory"},
  };
  for (const Case& c : cases) {
    // Marker bytes that a successful read must replace entirely and any other result must leave in
    // place.
    std::vector<std::uint8_t> out = {'k', 'e', 'p', 't'};
    std::string error;
    EXPECT_EQ(read_whole_file(c.path, c.max, out, error), c.result) << c.path << " max " << c.max << ": " << error;
    if (c.result == WholeRead::kRead) {
      EXPECT_EQ(std::string(out.begin(), out.end()), c.text);
    } else {
      EXPECT_EQ(std::string(out.begin(), out.end()), "kept") << "a refused read leaves the output alone";
      EXPECT_NE(error.find(c.text), std::string::npos) << "expected \"" << c.text << "\" in: " << error;
    }
  }
}

TEST(ListDir, SortedByNameWithoutDotEntries) {
  test::ScratchDir dir;
  // Each file holds its own name, so its expected size is the length of that name: 7 for
  // ".hidden", 2 for "a0".
  for (const char* name : {"b", "a", "C", "a0", ".hidden"}) write_file(dir / name, name);
  std::string error;
  ASSERT_TRUE(make_dirs(dir / "dir/inner", error)) << error;
  // A relative link target is resolved from the link's own folder, so "link" leads to the file "b"
  // beside it, and "zz" leads nowhere.
  ASSERT_EQ(symlink("b", (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "zz").c_str()), 0);

  std::vector<DirEntry> entries;
  ASSERT_TRUE(list_dir(dir.path(), entries, error)) << error;
  struct Expect {
    const char* name;
    bool is_dir;
    std::uint64_t size;
  };
  // The order is by byte value: '.' (0x2E), then 'C' (0x43), then 'a' (0x61), with "a" before the
  // longer "a0". A folder has size 0, a link takes the size of its target, 1 for "b", and a
  // dangling link is still listed, with size 0.
  const Expect expected[] = {{".hidden", false, 7}, {"C", false, 1},   {"a", false, 1},
                             {"a0", false, 2},      {"b", false, 1},   {"dir", true, 0},
                             {"link", false, 1},    {"zz", false, 0}};
  // Must stop the test on a mismatch, since the loop below indexes expected by the number of
  // entries.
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
  // The order matters: the second "a/b/c" finds the folders the first one made. For "file/sub" it
  // is the parent that is in the way, and the error has to say so instead of reporting a plain
  // failure to create.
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
  // The doubled and trailing slashes of "a//d/" must lead to the ordinary folder "a/d".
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
  // A link counts as what it leads to, so "to_d" is a folder and "to_f" a file. A dangling link is
  // neither, the same answer as for a missing name.
  const Case cases[] = {{"f", false, true},     {"d", true, false},       {"to_d", true, false},
                        {"to_f", false, true},  {"dangling", false, false}, {"missing", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(is_dir(dir / c.name), c.dir) << c.name;
    EXPECT_EQ(is_file(dir / c.name), c.file) << c.name;
  }
}

}  // namespace
}  // namespace platform
