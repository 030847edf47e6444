// The tools' shared command line: the check on its own, then every tool run for real.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/common/cli.h"

namespace {

namespace fs = std::filesystem;
using kvr::tools::cliCheck;
using kvr::tools::kCliRefused;

// Rewinds first because a stream that was just written stands at its end, and C requires a
// repositioning call between writing and reading the same stream. Bytes are appended by count, so
// a zero byte does not cut the text short.
std::string readAll(std::FILE* f) {
  std::rewind(f);
  std::string text;
  char buffer[256];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  return text;
}

TEST(ToolsCli, AnswersHelpRefusesUnknownOptionsAndSkipsOptionValues) {
  const struct {
    std::vector<const char*> args;
    // An expected code of -1 means the check lets the tool go on; 0 or more is the exit code the
    // tool should end with.
    int code;
    const char* out;
    const char* err;
  } cases[] = {
      {{"OUT"}, -1, "", ""},
      {{"--help"}, 0, "usage: t X\n", ""},
      {{"OUT", "-h"}, 0, "usage: t X\n", ""},
      {{"--helps"}, kCliRefused, "", "t: unknown option --helps (see t --help)\n"},
      {{"OUT", "-x"}, kCliRefused, "", "t: unknown option -x (see t --help)\n"},
      {{"--file"}, kCliRefused, "", "t: unknown option --file (see t --help)\n"},  // only --file=V is known
      {{"--file=a:b", "--flag", "OUT"}, -1, "", ""},
      // Values of an option are never options themselves, however they look.
      {{"--pair", "--help", "-x", "OUT"}, -1, "", ""},
      {{"--pair", "1"}, -1, "", ""},
      // Not options: stdin, negative numbers and coordinates.
      {{"-", "-5", "-0.5,2,3", "-.5"}, -1, "", ""},
      // After "--" nothing is an option: a file may be named like one.
      {{"--", "--help", "-x"}, -1, "", ""},
      {{"OUT", "--", "--", "-x"}, -1, "", ""},
      // The first word decides: an unknown option before --help is refused.
      {{"--nope", "--help"}, kCliRefused, "", "t: unknown option --nope (see t --help)\n"},
  };
  for (const auto& c : cases) {
    // argv[0] holds the program's name as in main, so the words of the row start at index 1.
    std::vector<char*> argv = {const_cast<char*>("t")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    // The array ends in a null pointer as main's does, and argc leaves it out: {"OUT", "-h"} makes
    // four entries and an argc of 3.
    argv.push_back(nullptr);
    int argc = int(argv.size()) - 1;
    // Three kinds of option are known: --file= carries its value in the same word, --flag stands
    // alone, and --pair takes the two words after it. That is why "--help" and "-x" behind --pair
    // are values, while "OUT" is an ordinary word again.
    const int code = cliCheck(argc, argv.data(), "t", "usage: t X\n",
                              {{"--file="}, {"--flag"}, {"--pair", 2}}, out, err);
    const std::string what = c.args.empty() ? "" : std::string(c.args[0]) + " ...";
    EXPECT_EQ(code, c.code) << what;
    // The first "--" leaves argv; every other word stays, in order.
    std::vector<std::string> left(argv.begin() + 1, argv.begin() + argc);
    std::vector<std::string> expected(c.args.begin(), c.args.end());
    // Just the first "--" is dropped from the expectation: "OUT", "--", "--", "-x" must leave
    // "OUT", "--", "-x".
    if (const auto dashes = std::find(expected.begin(), expected.end(), std::string("--")); dashes != expected.end()) {
      expected.erase(dashes);
    }
    // The remaining words matter only when the tool goes on to use them.
    if (code < 0) {
      EXPECT_EQ(left, expected) << what;
    }
    // The null pointer has to move down with the words: after "--" is taken out of "--", "--help",
    // "-x", argc falls from 4 to 3 and argv[3] must be null.
    EXPECT_EQ(argv[argc], nullptr) << what;
    EXPECT_EQ(readAll(out), c.out) << what;
    EXPECT_EQ(readAll(err), c.err) << what;
    std::fclose(out);
    std::fclose(err);
  }
}

// The status stays -1 when the fork fails or a signal ends the tool, so a crash cannot pass for an
// exit code of 0 or 1.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Runs `tool` with `arg` as its only word inside `folder`, where a tool that took it for a file name
// would leave that file.
ToolRun runIn(const fs::path& folder, const std::string& tool, const char* arg) {
  // The captured output goes beside the folder, not into it (root/0 gives root/0.out), because the
  // caller checks that the folder itself is still empty.
  const fs::path outPath = folder.parent_path() / (folder.filename().string() + ".out");
  const fs::path errPath = folder.parent_path() / (folder.filename().string() + ".err");
  const pid_t pid = fork();
  if (pid == 0) {
    // Standard input comes from /dev/null so that a tool reading it meets the end of the file at
    // once instead of waiting.
    if (chdir(folder.c_str()) != 0 || !std::freopen(outPath.c_str(), "w", stdout) ||
        !std::freopen(errPath.c_str(), "w", stderr) || !std::freopen("/dev/null", "r", stdin))
      _exit(126);
    execl(tool.c_str(), tool.c_str(), arg, static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit ends the child without running the exit handlers it
    // inherited from the test program.
    _exit(127);
  }
  ToolRun run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  auto slurp = [](const fs::path& p) {
    std::string text;
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
      text = readAll(f);
      std::fclose(f);
    }
    return text;
  };
  run.out = slurp(outPath);
  run.err = slurp(errPath);
  return run;
}

TEST(ToolsCli, EveryToolAnswersHelpAndRefusesAnUnknownOptionWithoutWritingAFile) {
  std::vector<std::string> tools;
  const std::string joined = KVR_CLI_TOOLS;
  // Walks the '|'-separated list. A search that finds nothing is capped to the list's size, so the
  // last name is taken too and the next start, size + 1, ends the loop. Empty parts are skipped.
  for (size_t at = 0; at <= joined.size();) {
    const size_t bar = std::min(joined.find('|', at), joined.size());
    if (bar > at) tools.push_back(joined.substr(at, bar - at));
    at = bar + 1;
  }
  // A short or empty list would let the loop below pass while testing little or nothing.
  ASSERT_GE(tools.size(), 30u);
  const char* scratch = std::getenv("KVR_PORT_TEST_TMP");
  if (scratch != nullptr) fs::create_directories(scratch);
  std::string base = (scratch != nullptr ? std::string(scratch) + "/" : testing::TempDir()) + "kvr_cli_XXXXXX";
  // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer, and
  // base then holds the name of a new folder.
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  const fs::path root = base;
  int n = 0;
  for (const std::string& tool : tools) {
    const std::string name = fs::path(tool).filename().string();
    for (const char* arg : {"--help", "--no-such-option", "--"}) {
      // The number runs on across tools and words, giving each run a fresh folder: the second
      // tool's --help gets folder 3. A file found there can only come from that run.
      const fs::path folder = root / std::to_string(n++);
      fs::create_directory(folder);
      const ToolRun run = runIn(folder, tool, arg);
      // The message is built only on failure, when the folder holds at least one entry for the
      // iterator to point at.
      EXPECT_TRUE(fs::is_empty(folder)) << name << " " << arg << " wrote " << fs::directory_iterator(folder)->path();
      if (arg[2] == '\0') continue;  // "--" alone: only that it names no file
      // The third character tells the words apart: 'h' for --help, 'n' for --no-such-option.
      if (arg[2] == 'h') {
        EXPECT_EQ(run.status, 0) << name;
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(run.out.rfind("usage: " + name + " ", 0), 0u) << name << ": " << run.out;
        EXPECT_EQ(run.err, "") << name;
      } else {
        EXPECT_EQ(run.status, kCliRefused) << name;
        EXPECT_EQ(run.out, "") << name;
        EXPECT_EQ(run.err, name + ": unknown option --no-such-option (see " + name + " --help)\n") << name;
      }
    }
  }
  fs::remove_all(root);
}

// A folder named where a tool reads a file is refused with a line, never a signal.
TEST(ToolsCli, AFolderGivenAsTheFileIsRefused) {
  const std::string joined = KVR_CLI_TOOLS;
  const char* scratch = std::getenv("KVR_PORT_TEST_TMP");
  if (scratch != nullptr) fs::create_directories(scratch);
  std::string base = (scratch != nullptr ? std::string(scratch) + "/" : testing::TempDir()) + "kvr_cli_XXXXXX";
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  const fs::path root = base;
  int found = 0;
  for (const char* name : {"kvr_zpa_dump", "kvr_z2d_dump", "kvr_camsim"}) {
    const std::string suffix = std::string("/") + name;
    std::string tool;
    for (size_t at = 0; at <= joined.size();) {
      const size_t bar = std::min(joined.find('|', at), joined.size());
      const std::string path = joined.substr(at, bar - at);
      // The suffix begins with '/', so the whole file name must match, not just its ending. Empty
      // parts fail the length test.
      if (path.size() > suffix.size() && path.ends_with(suffix)) tool = path;
      at = bar + 1;
    }
    ASSERT_FALSE(tool.empty()) << name;
    ++found;
    const fs::path folder = root / name;
    fs::create_directory(folder);
    // The tool runs inside the new folder, so "." names a folder that surely exists.
    const ToolRun run = runIn(folder, tool, ".");
    // Status 1 is the tool's own refusal; a signal would leave -1, and a failed start 126 or 127.
    EXPECT_EQ(run.status, 1) << name << ": " << run.err;
    EXPECT_NE(run.err.find("folder"), std::string::npos) << name << ": " << run.err;
  }
  EXPECT_EQ(found, 3);
  fs::remove_all(root);
}

}  // namespace
