// What the disc prompt shows: lines short enough for the message box, and the reason a disc the
// user named was not taken.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/disc/disc_search.h"
#include "port/settings.h"
#include "tests/port/platform/test_support.h"
#include "tests/port/startup/small_disc.h"

namespace {

using port::platform::test::ScratchDir;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(DiscPromptText, LinesFitTheBoxAndPathsStandAlone) {
  const struct {
    const char* text;
    const char* wrapped;
  } cases[] = {
      {"short line", "short line"},
      {"one two three four five six", "one two\nthree four\nfive six"},
      {"/disc/folder/that/is/long.iso\nis bad.", "/disc/\nfolder/that/\nis/long.iso\nis bad."},
      {"/averyveryverylongname\nx", "/averyveryverylongname\nx"},
      {"a /averyveryverylongname b", "a\n/averyveryverylongname\nb"},
      {"\n\nkept\n\nblank lines", "\n\nkept\n\nblank lines"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.wrapped, port::disc::wrap_prompt_text(c.text, 12)) << c.text;
  }
  // The whole prompt, with a refusal that names a long path: every line fits the box.
  const std::string path = "/home/player/" + std::string(40, 'g') + "/" + std::string(50, 'd') + "/disc.iso";
  const std::string text = port::disc::prompt_text(path + "\nis not a Korvabox disc image.");
  for (const std::string& line : lines_of(text)) {
    EXPECT_LE(line.size(), port::disc::kPromptLineWidth) << line;
  }
  EXPECT_NE(std::string::npos, text.find("\nis not a Korvabox disc image.\n")) << text;
  EXPECT_EQ(std::string::npos, text.find(".exe")) << text;
}

std::vector<std::string> g_shown;
std::string g_answer;
std::string answer(const std::string& message) {
  g_shown.push_back(message);
  return g_answer;
}

// A disc named on the command line, in KVR_PORT_DISC or in the settings that is not taken is
// named in the prompt with the reason.
TEST(DiscPromptText, ADiscTheUserNamedIsNamedWithTheReason) {
  ScratchDir dir;
  const std::string empty_folder = dir / "empty";
  std::filesystem::create_directory(empty_folder);
  const std::string fifo = dir / "pipe.iso";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {dir / "missing.iso", "does not exist."},
      {empty_folder, "is not Super Ruvio Solvane game data."},
      {fifo, "is not a disc image or folder."},
  };
  port::disc::ProcessPlaces places;
  places.exe_folder = empty_folder;
  places.working_dir = empty_folder;
  port::disc::set_disc_prompt(answer);
  g_answer = startup_test::write_small_disc(dir / "good.iso", "RQVE5X");
  for (const auto& c : cases) {
    port::settings::reset_for_test();  // the prompt's answer is remembered as the disc setting
    g_shown.clear();
    places.args = {c.path};
    std::string files;
    std::vector<port::disc::FstEntry> fst;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(port::disc::find_game_data_in(places, files, fst));
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(1u, g_shown.size()) << c.path << "\n" << log;
    EXPECT_EQ("The disc given on the command line,\n" + c.path + "\n" + c.reason, g_shown[0]);
  }
  port::disc::set_disc_prompt(nullptr);
  port::settings::reset_for_test();
}

}  // namespace
