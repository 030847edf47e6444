// File helpers and the atomic writer: initial-content modes, exact error texts, no leftovers.
#include "nimbus/io.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_iostream.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "nimbus/config.h"

namespace fs = std::filesystem;
using nimbus::io::AtomicFileWriter;
using nimbus::io::InitialContent;

namespace {

// Exercises the file layer on real files and checks the contents on disk, the SDL error texts and
// the temporaries left behind. The fixture builds a fresh folder before a test and deletes it
// afterwards. A writer is opened on a destination, filled through its stream and put in place by a
// commit that renames its temporary; without that commit the destination must stay as it was. Some
// tests fork real writer processes, because the removal of old temporaries depends on whether the
// process named in them still runs. The later tests cover exact reads and writes, whole-file
// helpers, FIFOs and the C-style file hooks.
class IoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("KVR_PORT_TEST_TMP");
    // The process id keeps parallel runs apart and the test name keeps the tests of one run apart.
    dir_ = fs::path(root != nullptr ? root : "/tmp") /
           ("nimbus_io_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a run that was killed may have left a folder of this very name.
    // Stale files in it would upset the checks for leftovers.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void put(const fs::path& path, const std::string& text) {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file, so the caller can read the text back at once.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string get(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // The `{}` is the end-of-stream iterator. A file that cannot be opened also gives an empty
    // string, so tests that must tell a missing file from an empty one ask fs::exists.
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  // Every ".tmp-" file left anywhere below the test folder.
  std::vector<std::string> leftovers() const {
    // The order of a directory walk is unspecified, so callers compare the result with an empty
    // list, take the only entry or exclude a known path.
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
        found.push_back(entry.path().string());
      }
    }
    return found;
  }
  static std::string read_all(SDL_IOStream* stream) {
    std::string text;
    char buffer[64];
    size_t got;
    // SDL_ReadIO returns 0 at the end of the file and on failure alike, so a read error shows up
    // as text that is too short.
    while ((got = SDL_ReadIO(stream, buffer, sizeof(buffer))) > 0) {
      text.append(buffer, got);
    }
    return text;
  }

  fs::path dir_;
};

TEST_F(IoTest, WriteFileAtomicCreatesMissingFolders) {
  // Neither a nor b exists yet, so two levels of folders must be made before the temporary can be
  // created beside the destination.
  const fs::path path = dir_ / "a" / "b" / "keyboard_bindings.dat";
  const uint8_t bytes[] = {'K', 'B', 'N', 'D', 3};
  ASSERT_TRUE(nimbus::io::write_file_atomic(path, bytes)) << SDL_GetError();
  EXPECT_EQ(get(path), std::string("KBND\x03", 5));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(IoTest, InitialContentModes) {
  struct Case {
    InitialContent mode;
    bool destinationExists;
    bool opens;
    const char* initial;  // what the temporary file starts with
  };
  // Each mode meets a destination that exists and one that does not. The one pair that must not
  // open is CopyRequired without a destination; its null text is never read, because the loop goes
  // on to the next case before that comparison.
  const Case cases[] = {
      {InitialContent::Empty, true, true, ""},
      {InitialContent::Empty, false, true, ""},
      {InitialContent::CopyIfExists, true, true, "old card"},
      {InitialContent::CopyIfExists, false, true, ""},
      {InitialContent::CopyRequired, true, true, "old card"},
      {InitialContent::CopyRequired, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << " exists " << c.destinationExists);
    const fs::path dest = dir_ / "card.raw";
    // The cases share one path, and a successful one leaves its committed file there. Without the
    // removal, a row that says the destination is absent would find it present.
    fs::remove(dest);
    if (c.destinationExists) {
      put(dest, "old card");
    }
    AtomicFileWriter writer = AtomicFileWriter::open(dest, c.mode);
    ASSERT_EQ(writer.is_open(), c.opens);
    if (!c.opens) {
      // The whole text is compared, so the error has to name the destination the caller asked for
      // and not a temporary.
      EXPECT_EQ(std::string(SDL_GetError()), "Could not open \"" + dest.string() + "\" for reading: No such file or directory.");
      EXPECT_TRUE(writer.tempPath.empty());
      EXPECT_FALSE(fs::exists(dest));
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
      continue;
    }
    // A search that may start only at position 0 is a prefix test. It pins the temporary to the
    // destination's own folder, where a rename can replace the file in one step.
    EXPECT_EQ(writer.tempPath.rfind(dest.string() + ".tmp-", 0), 0u) << writer.tempPath;
    // Reading moves the stream to its end, so the write that follows gets the right place from its
    // explicit offset and not from the current position.
    EXPECT_EQ(read_all(writer.stream), c.initial);
    // Until the commit the destination keeps its old content.
    ASSERT_TRUE(nimbus::io::write_at(writer.stream, 4, "NEW", 3)) << SDL_GetError();
    EXPECT_EQ(c.destinationExists ? get(dest) : std::string("absent"),
              c.destinationExists ? "old card" : "absent");
    ASSERT_TRUE(writer.commit()) << SDL_GetError();
    // NEW at offset 4 covers bytes 4 to 6. Over the 8 bytes of "old card" this keeps "old " and
    // the last d, giving "old NEWd". In an empty temporary the skipped bytes 0 to 3 read as zeros,
    // giving 7 bytes. The length 7 must be passed, since a string built from the literal alone
    // would stop at its first NUL.
    const std::string expected = c.mode == InitialContent::Empty || !c.destinationExists
                                     ? std::string("\0\0\0\0NEW", 7)
                                     : std::string("old NEWd");
    EXPECT_EQ(get(dest), expected);
    // The rename has moved the temporary away, so a finished writer must not keep a path that it
    // could later try to delete.
    EXPECT_TRUE(writer.tempPath.empty());
    EXPECT_TRUE(writer.destinationPath.empty());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

// The handler's signature has no user pointer, so its results go into a global list, which a test
// must clear before use.
std::vector<std::string> g_warnings;
void keep_warning(uint32_t level, const char*, const char* message, uint32_t length) {
  // Level 2 is a warning. Other levels are dropped, so a debug or info line cannot disturb the
  // count of exactly one.
  if (level == 2) {
    g_warnings.emplace_back(message, length);
  }
}

// The rename has replaced the destination: the save happened even if the folder flush after it
// fails, and the caller must not be told otherwise.
TEST_F(IoTest, FailedFolderFlushAfterTheRenameIsAWarning) {
  g_warnings.clear();
  nimbus::config().logHandler = &keep_warning;
  // At threshold 0 no level from debug upwards is filtered out before it reaches the handler.
  nimbus::config().logLevel = 0;
  const fs::path dest = dir_ / "card.raw";
  put(dest, "old");
  // Arms a single failure, which the folder flush of the write below uses up, so later writes in
  // this process are unaffected.
  nimbus::io::inject_folder_sync_failures(1);
  const std::string text = "new";
  EXPECT_TRUE(nimbus::io::write_file_atomic(dest, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
  // The configuration is shared by the whole process, so the handler is taken out before the
  // checks, one of which can leave the test early.
  nimbus::config().logHandler = nullptr;
  EXPECT_EQ(get(dest), "new");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_EQ(g_warnings[0], "Saved " + dest.string() + ", but the folder could not be flushed to disk: Failed to flush folder " +
                               dir_.string() + " to disk: injected failure");
}

TEST_F(IoTest, CommitTwiceFails) {
  AtomicFileWriter writer = AtomicFileWriter::open(dir_ / "x.dat", InitialContent::Empty);
  ASSERT_TRUE(writer.is_open());
  ASSERT_TRUE(writer.commit());
  // The first commit ends the writer. Repeating it is reported as an error and is not accepted as
  // a harmless second save.
  EXPECT_FALSE(writer.commit());
  EXPECT_STREQ(SDL_GetError(), "Atomic file writer is not open");
}

TEST_F(IoTest, UncommittedWriterLeavesTheDestinationAlone) {
  const fs::path dest = dir_ / "controller_ports.dat";
  put(dest, "CPRT old");
  {
    // Both writers end with this block, in reverse order of creation: `moved` goes first and
    // deletes the temporary, then the emptied `writer` has nothing left to clean up.
    AtomicFileWriter writer = AtomicFileWriter::open(dest, InitialContent::Empty);
    ASSERT_TRUE(writer.is_open());
    ASSERT_TRUE(nimbus::io::write_exact(writer.stream, "partial", 7));
    // The move must hand over the stream and the temporary's path together. If the source kept its
    // path, two destructors would be responsible for one file.
    AtomicFileWriter moved = std::move(writer);
    EXPECT_FALSE(writer.is_open());
    EXPECT_TRUE(writer.tempPath.empty());
    EXPECT_TRUE(moved.is_open());
  }
  EXPECT_EQ(get(dest), "CPRT old");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// A child process that opens a writer to `dest` and writes into it, then waits for a byte on
// `hold` (when given) and is killed before its commit.
pid_t start_writer(const fs::path& dest, int hold) {
  const pid_t child = ::fork();
  if (child == 0) {
    AtomicFileWriter writer = AtomicFileWriter::open(dest, InitialContent::Empty);
    nimbus::io::write_exact(writer.stream, "partial", 7);
    // Pushes the bytes out of the stream's buffer, so the temporary holds part of the data, like a
    // real save that was cut short.
    SDL_FlushIO(writer.stream);
    char byte;
    // The parent's file name check runs while this process still lives.
    if (hold >= 0 && ::write(hold, "o", 1) == 1) {
      // The byte just written tells the parent that the temporary exists. The child then blocks
      // until it gets a byte back; a wait broken by a signal is started again, so it does not end
      // early.
      while (::read(hold, &byte, 1) < 0 && errno == EINTR) {
      }
    }
    ::raise(SIGKILL);
  }
  // Only the parent gets here, or gets -1 if the fork failed. The child ends by SIGKILL, which
  // runs no destructors, and that is what leaves its temporary on disk.
  return child;
}

// A failed check must not leave a held writer waiting for ever.
struct ReapAtExit {
  // Set to 0 once the test has waited for the child itself. After that the id may belong to a
  // different process, which must not be signalled.
  pid_t pid;
  ~ReapAtExit() {
    // The test for a positive id matters: kill with 0 signals the whole process group, and with -1
    // every process it can reach. A child that has ended but was not waited for still accepts the
    // signal, so it is collected here too. Closing the sockets would not be enough, because the
    // child inherited both ends and would never see an end of file.
    if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
  }
};

TEST_F(IoTest, OpeningAWriterRemovesTemporariesOfWritersThatAreGone) {
  const fs::path dest = dir_ / "card_a.raw";
  // A save killed before its commit leaves its temporary.
  const pid_t killed = start_writer(dest, -1);
  ASSERT_GT(killed, 0);
  // Waiting also reaps the child. Until then its id would still exist as a zombie and could pass
  // for a running writer.
  ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
  ASSERT_EQ(leftovers().size(), 1u);
  const std::string killed_temp = leftovers()[0];
  // A writer in another process that still runs.
  int hold[2];
  // A socket pair carries bytes both ways, where one pipe would not: the child reports on hold[1]
  // that it is ready, and the parent later releases it through hold[0].
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, hold), 0);
  const pid_t running = start_writer(dest, hold[1]);
  ReapAtExit reap{running};
  char byte;
  // Blocks until the child has opened and filled its temporary; without this the search below
  // could run too early.
  ASSERT_EQ(::read(hold[0], &byte, 1), 1);
  std::string running_temp;
  // The second child's own open may already have removed the killed writer's file, so the new path
  // is found by exclusion and not by its position or the number of files.
  for (const std::string& path : leftovers()) {
    if (path != killed_temp) running_temp = path;
  }
  ASSERT_FALSE(running_temp.empty());

  // This writer stays open to the end of the test, so its name supplies the id and start time of a
  // process that is sure to be running.
  AtomicFileWriter own = AtomicFileWriter::open(dest, InitialContent::Empty);
  ASSERT_TRUE(own.is_open());
  EXPECT_FALSE(fs::exists(killed_temp));
  EXPECT_TRUE(fs::exists(running_temp)) << "the temporary of a writer that still runs was removed";

  // "<name>.tmp-<pid>-<start>-<n>". The same process id with another start time is another
  // process that took the id of a writer that is gone.
  const std::string tag = own.tempPath.substr(own.tempPath.rfind(".tmp-") + 5);
  // The tag begins after the 5 characters of ".tmp-" and is cut at its hyphens. For 4711-98765-2
  // the id is 4711; the start time begins at position 5, the next hyphen is at 10, and 10 - 4 - 1
  // gives its 5 characters.
  const std::string pid = tag.substr(0, tag.find('-'));
  const std::string start = tag.substr(pid.size() + 1, tag.find('-', pid.size() + 1) - pid.size() - 1);
  const std::string dead = std::to_string(killed);
  // A file may be removed only if its name has this destination, the ".tmp-" marker and a readable
  // id and start time that match no running process. Each row marked true breaks one of these
  // conditions.
  const struct {
    std::string name;
    bool kept;
  } others[] = {
      {"card_a.raw.tmp-" + pid + "-" + std::to_string(std::stoull(start) + 1) + "-9", false},
      {"card_a.raw.tmp-" + dead + "-" + start + "-10", false},
      {"card_a.raw.tmp-" + pid + "-" + start + "-11", true},  // this process: a writer still open
      {"card_a.raw.tmp-12345678", true},                       // no writer named
      {"card_a.raw.tmp-" + dead + "-x-12", true},
      {"card_b.raw.tmp-" + dead + "-" + start + "-13", true},  // another destination's
      {"card_a.raw.bak-" + dead + "-" + start + "-14", true},
  };
  for (const auto& c : others) put(dir_ / c.name, "partial");
  // The names above are built from the tag of `own`, so these files did not exist when it was
  // opened. It takes a second open to judge them.
  AtomicFileWriter second = AtomicFileWriter::open(dest, InitialContent::Empty);
  ASSERT_TRUE(second.is_open());
  for (const auto& c : others) EXPECT_EQ(c.kept, fs::exists(dir_ / c.name)) << c.name;
  EXPECT_TRUE(fs::exists(own.tempPath));
  EXPECT_TRUE(fs::exists(running_temp));

  // The running writer ends without its commit: the next writer removes what it left.
  ASSERT_EQ(::write(hold[0], "x", 1), 1);
  // The child must be fully gone before the next writer opens, or its temporary would rightly be
  // kept.
  ASSERT_EQ(::waitpid(running, nullptr, 0), running);
  reap.pid = 0;
  ::close(hold[0]);
  ::close(hold[1]);
  ASSERT_TRUE(nimbus::io::write_file_atomic(dest, std::span<const uint8_t>())) << SDL_GetError();
  EXPECT_FALSE(fs::exists(running_temp));
  // Writers of this process commit as usual after all this.
  EXPECT_TRUE(nimbus::io::write_exact(own.stream, "own", 3) && own.commit()) << SDL_GetError();
  // The last rename wins. The commit before this one put "own" in place, and `second`, which was
  // given no data, replaces it with an empty file.
  EXPECT_TRUE(second.commit()) << SDL_GetError();
  EXPECT_EQ(get(dest), "");
}

TEST_F(IoTest, InspectFailureNamesTheSystemError) {
  const fs::path dest = dir_ / "loop";
  // The relative target is looked up in the link's own folder, so the link leads back to itself
  // until the kernel gives up.
  fs::create_symlink("loop", dest);
  // CopyIfExists has to tell a lookup that failed from a file that is absent. If this counted as
  // absent, the writer would open empty and its commit would replace the link.
  AtomicFileWriter writer = AtomicFileWriter::open(dest, InitialContent::CopyIfExists);
  EXPECT_FALSE(writer.is_open());
  EXPECT_STREQ(SDL_GetError(), "Failed to inspect destination: Too many levels of symbolic links");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(IoTest, FailedRenameKeepsDestinationAndDeletesTemporary) {
  const fs::path dest = dir_ / "busy";
  // A regular file cannot be renamed over a directory. Opening still succeeds, since Empty does
  // not read the destination, so the failure comes only at the commit.
  fs::create_directories(dest / "inside");
  AtomicFileWriter writer = AtomicFileWriter::open(dest, InitialContent::Empty);
  ASSERT_TRUE(writer.is_open());
  ASSERT_TRUE(nimbus::io::write_exact(writer.stream, "data", 4));
  EXPECT_FALSE(writer.commit());
  EXPECT_NE(std::string(SDL_GetError()).find("Is a directory"), std::string::npos) << SDL_GetError();
  EXPECT_TRUE(fs::is_directory(dest / "inside"));
  // The writer is still in scope here, so the failed commit itself must have deleted the
  // temporary, not the destructor.
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(IoTest, ParameterAndOffsetErrors) {
  char byte = 0;
  // This mode creates an empty file open for both reading and writing, so no case below can fail
  // for lack of access.
  SDL_IOStream* stream = nimbus::io::open_file(dir_ / "f", "wb+");
  ASSERT_NE(stream, nullptr);
  struct Case {
    std::function<bool()> call;
    const char* expected;
  };
  // A null pointer is reported by parameter name. An offset of 2^63 is one more than the signed
  // 64-bit offsets that SDL seeks with can hold; converted without a check it would turn negative.
  const Case cases[] = {
      {[&] { return nimbus::io::read_exact(nullptr, &byte, 1); }, "Parameter 'stream' is invalid"},
      {[&] { return nimbus::io::read_exact(stream, nullptr, 1); }, "Parameter 'dst' is invalid"},
      {[&] { return nimbus::io::write_exact(nullptr, &byte, 1); }, "Parameter 'stream' is invalid"},
      {[&] { return nimbus::io::write_exact(stream, nullptr, 1); }, "Parameter 'src' is invalid"},
      {[&] { return nimbus::io::read_at(stream, uint64_t{1} << 63, &byte, 1); }, "Read offset is too large"},
      {[&] { return nimbus::io::write_at(stream, uint64_t{1} << 63, &byte, 1); }, "Write offset is too large"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_FALSE(cases[i].call()) << "case " << i;
    EXPECT_STREQ(SDL_GetError(), cases[i].expected) << "case " << i;
  }
  // A zero-length read into no buffer is fine; reading past the end is not.
  EXPECT_TRUE(nimbus::io::read_exact(stream, nullptr, 0));
  // The refused writes put nothing into the file, so even offset 0 lies past its end.
  EXPECT_FALSE(nimbus::io::read_at(stream, 0, &byte, 1));
  EXPECT_TRUE(nimbus::io::close_stream(stream));
}

TEST_F(IoTest, WholeFileAndCopyStream) {
  std::string big(200000, '\0');
  // 7 and 256 share no factor, so the pattern runs through all 256 byte values, NUL included,
  // before it repeats.
  for (size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<char>(i * 7);
  }
  put(dir_ / "big", big);
  // The second argument is the largest size accepted, and it is inclusive: 200000 bytes pass with
  // a limit of 200000. With 199999 the read is refused and no shortened content is returned.
  const auto bytes = nimbus::io::read_whole_file(dir_ / "big", big.size());
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), big);
  // Lets a caller tell a file that is not there, often a normal first run, from one that is there
  // but was refused.
  bool missing = false;
  EXPECT_FALSE(nimbus::io::read_whole_file(dir_ / "big", big.size() - 1, &missing).has_value());
  EXPECT_FALSE(missing);
  EXPECT_NE(std::string(SDL_GetError()).find("holds 200000 bytes, more than the 199999"), std::string::npos)
      << SDL_GetError();
  EXPECT_FALSE(nimbus::io::read_whole_file(dir_ / "missing", 1, &missing).has_value());
  EXPECT_TRUE(missing);

  SDL_IOStream* src = nimbus::io::open_file(dir_ / "big", "rb");
  SDL_IOStream* dst = nimbus::io::open_file(dir_ / "copy", "wb");
  // The end of the file is told apart from a failure, whatever error an earlier call left behind.
  SDL_SetError("an earlier failure");
  ASSERT_TRUE(nimbus::io::copy_stream(src, dst));
  SDL_CloseIO(src);
  // The copy is compared only after this close, because until then its last bytes may still sit in
  // the stream's buffer.
  SDL_CloseIO(dst);
  EXPECT_EQ(get(dir_ / "copy"), big);

  const uint8_t dump[] = {1, 2, 3};
  ASSERT_TRUE(nimbus::io::write_file(dir_ / "dumps" / "tex.dds", dump));
  EXPECT_EQ(get(dir_ / "dumps" / "tex.dds"), "\x01\x02\x03");
  // parent_path() of a bare file name is empty, so an empty path has to count as nothing to create
  // and not as a failure.
  EXPECT_TRUE(nimbus::io::create_directory(fs::path()));
}

// A FIFO in place of a state file, with nothing at its other end: each way the layer opens a file
// refuses it at once with the reason, and leaves it in place.
TEST_F(IoTest, AFifoIsRefusedByEveryOpenWithoutWaiting) {
  const fs::path fifo = dir_ / "keyboard_bindings.dat";
  // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so a
  // helper that opens it the plain way would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string name = fifo.string();
  struct Case {
    const char* what;
    std::function<bool()> opens;
  };
  // Closes a stream that opened against expectation, so a failing case leaks nothing. A refusal
  // gives null and therefore false.
  const auto opened = [](SDL_IOStream* stream) { return stream != nullptr && SDL_CloseIO(stream); };
  // Linux opens a FIFO for reading and writing without waiting, so avoiding a blocking open is not
  // enough for the r+b row; the type of the file has to be checked.
  const Case cases[] = {
      {"open_file rb", [&] { return opened(nimbus::io::open_file(fifo, "rb")); }},
      {"open_file r+b", [&] { return opened(nimbus::io::open_file(fifo, "r+b")); }},
      {"open_file wb", [&] { return opened(nimbus::io::open_file(fifo, "wb")); }},
      {"read_whole_file", [&] { return nimbus::io::read_whole_file(fifo, 740).has_value(); }},
      {"gui_file_open rb", [&] { return opened(nimbus::io::gui_file_open(name.c_str(), "rb")); }},
      {"gui_file_open wt", [&] { return opened(nimbus::io::gui_file_open(name.c_str(), "wt")); }},
      {"write_file", [&] { return nimbus::io::write_file(fifo, std::span<const uint8_t>()); }},
      // A partial rewrite starts from the destination's bytes.
      {"writer copying", [&] { return AtomicFileWriter::open(fifo, InitialContent::CopyIfExists).is_open(); }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.opens()) << c.what;
    EXPECT_NE(std::string(SDL_GetError()).find("it is a FIFO, not a regular file"), std::string::npos)
        << c.what << ": " << SDL_GetError();
    // Tested after each case, since a mode that creates or replaces files could put a regular file
    // here and let the following cases pass through it.
    EXPECT_TRUE(fs::is_fifo(fifo)) << c.what;
  }
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(IoTest, GuiFileHooks) {
  put(dir_ / "imgui.ini", "0123456789");
  const std::string name = (dir_ / "imgui.ini").string();
  EXPECT_EQ(nimbus::io::gui_file_open(nullptr, "rb"), nullptr);
  EXPECT_EQ(nimbus::io::gui_file_open(name.c_str(), nullptr), nullptr);
  EXPECT_TRUE(nimbus::io::gui_file_close(nullptr));
  EXPECT_EQ(nimbus::io::gui_file_size(nullptr), -1);

  SDL_IOStream* file = nimbus::io::gui_file_open(name.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(nimbus::io::gui_file_size(file), 10);
  char buffer[32];
  // End of file after 10 bytes with elements of 4: two whole elements.
  EXPECT_EQ(nimbus::io::gui_file_read(buffer, 4, 5, file), 2u);
  // Elements of size 0 give a count of 0, as with fread.
  EXPECT_EQ(nimbus::io::gui_file_read(buffer, 0, 5, file), 0u);
  EXPECT_EQ(nimbus::io::gui_file_read(nullptr, 1, 5, file), 0u);
  // size x count beyond 64 bits is refused, not wrapped.
  EXPECT_EQ(nimbus::io::gui_file_read(buffer, uint64_t{1} << 62, 8, file), 0u);
  EXPECT_TRUE(nimbus::io::gui_file_close(file));

  file = nimbus::io::gui_file_open((dir_ / "imgui.log").string().c_str(), "wb");
  // The result counts elements and not bytes: 6 bytes in elements of 3 give 2.
  EXPECT_EQ(nimbus::io::gui_file_write("abcdef", 3, 2, file), 2u);
  EXPECT_TRUE(nimbus::io::gui_file_close(file));
  EXPECT_EQ(get(dir_ / "imgui.log"), "abcdef");
}

TEST(IoPathTest, Utf8RoundTrip) {
  // The text mixes an accented letter with a three-byte sequence, and both must come back byte for
  // byte. The length is passed along, so the conversion need not look for a NUL.
  const std::string text = "cards/Mémoire \xE3\x83\xA1.raw";
  const fs::path path = nimbus::io::path_from_utf8(text.data(), text.size());
  EXPECT_EQ(nimbus::io::path_to_utf8(path), text);
}

}  // namespace
