// The disc search in the US build: refusal texts of each kind of candidate, acceptance with the
// identity text, the full search's order with an injected prompt, the saved choice, and the
// hand-off to a stub sibling that asks for a restart and then exits with a code of its own.
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "port/disc/disc_search.h"
#include "port/disc/endian.h"
#include "port/disc/tvd_tck_reader.h"
#include "port/settings.h"
#include "tests/port/disc/disc_test_util.h"

namespace {

namespace fx = fixtures::disc;
using disc_test::scratch_dir;
using disc_test::scratch_file;
using port::disc::SearchState;

// Starts with the full stop that ends the sentence before it, so it is appended directly to "is
// another Korvabox game".
constexpr const char* kNeeds = ".\n\nThis PC port needs Super Ruvio Solvane (RQVE5X, RQVJ5X or RQVP5X).";

fx::Disc small_disc(const std::string& id) {
  fx::DiscLayout layout = fx::sample_disc_layout(id, 0x100000);
  return fx::make_plain_disc(layout);
}

std::string image(const std::string& name, const std::string& id) { return scratch_file(name, small_disc(id).bytes); }

// Returns the root folder, with the game files below it in "files". Passing false for boot removes
// sys/boot.bin, which leaves the folder without the disc id that the region check reads.
std::string extracted(const std::string& name, const std::string& id, bool boot = true) {
  const std::string root = scratch_dir() + "/" + name;
  fx::DiscLayout layout = fx::sample_disc_layout(id, 0x100000);
  fx::write_extracted_folder(root, layout, fx::make_plain_disc(layout));
  if (!boot) std::filesystem::remove(root + "/sys/boot.bin");
  return root;
}

// The destructor removes the variable and does not bring back an earlier value. Only the pointer
// to the name is kept, so the name must outlive the object, as a string literal does.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedEnv() { unsetenv(name_); }

 private:
  const char* name_;
};

TEST(DiscCandidate, RefusalTexts) {
  fx::Bytes damaged_fst = small_disc("RQVE5X").bytes;
  // Only this one big-endian word differs from a good image, so the refusal below comes from the
  // file system table alone.
  port::disc::store_be32(damaged_fst.data() + 0x428, 0x1000001);
  fx::Bytes bad_chunk = fx::make_tvd(small_disc("RQVE5X"), fx::TvdOptions{false, port::disc::kTvdNone, 0x10000});
  // The container is built correctly with chunks of 0x10000 and then has that field overwritten
  // with 0x9000, which is not a power of two.
  port::disc::store_be32(bad_chunk.data() + port::disc::kTvdHeader1Bytes + 0x0C, 0x9000);
  // The bytes are those of a good US image, so it is the file name that gets this candidate
  // refused, and the upper-case ending must be recognised too.
  const std::string tdxl = scratch_file("game.TDXL", small_disc("RQVE5X").bytes);
  const std::string other = image("other.iso", "RQVX5X");
  const std::string text = scratch_file("notes.iso", fx::Bytes(100, 'a'));
  const std::string chunk = scratch_file("chunk.iso", bad_chunk);
  const std::string fst = scratch_file("fst.iso", damaged_fst);
  const std::string gzz = extracted("gzz", "GZZE01");
  // The last two rows expect no text: a path that does not exist and an empty path fail silently,
  // which leaves the message free for a later candidate that has something to report.
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {tdxl, tdxl + "\ncannot be used: a Tavi disc image (TDXL)."},
      {other, other + "\nis another Korvabox game" + kNeeds},
      {text, text + "\nis not a Korvabox disc image."},
      {chunk, chunk + "\ncannot be used: damaged TVD file (chunk size)."},
      {fst, fst + "\nhas a damaged file system table."},
      {gzz, "The extracted game in\n" + gzz + "\nis another Korvabox game" + kNeeds},
      {scratch_dir() + "/nothing_here", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh state, because a message once set is not replaced by later refusals.
    SearchState state;
    EXPECT_FALSE(port::disc::check_candidate(state, c.path, port::disc::kFromCommandLine)) << c.path;
    EXPECT_EQ(state.message, c.text) << c.path;
  }
  SearchState kept;
  kept.message = "first";
  EXPECT_FALSE(port::disc::check_candidate(kept, other, port::disc::kFromCommandLine));
  EXPECT_EQ(kept.message, "first") << "the first refusal of a search is the one shown";
}

TEST(DiscCandidate, OtherRegionsAreRefusedWithoutASiblingOrInALoop) {
  const std::string eu = image("eu.iso", "RQVP5X");
  const std::string jp = image("jp.iso", "RQVJ5X");
  SearchState state;
  {
    // The switch is looked at before any sibling is searched for, so the text speaks of the
    // variable and not of a missing program. The inner block ends the setting before the Japanese
    // disc is tried.
    ScopedEnv off("KVR_PORT_EU_DISC", "0");
    EXPECT_FALSE(port::disc::check_candidate(state, eu, port::disc::kFromChosen));
    EXPECT_EQ(state.message, eu + "\nis Super Ruvio Solvane, Europe (RQVP5X).\n\nThe European disc is turned off "
                                  "(KVR_PORT_EU_DISC=0). Please use the US (RQVE5X) or Japanese (RQVJ5X) disc, or "
                                  "remove the variable.");
  }
  // Without this the European text would stay, since the first refusal is kept.
  state.message.clear();
  // This check looks beside the running test program, so the expected text depends on there being
  // no kvr_port_jp in that folder.
  EXPECT_FALSE(port::disc::check_candidate(state, jp, port::disc::kFromChosen));
  EXPECT_EQ(state.message, jp + "\nis Super Ruvio Solvane, Japan (RQVJ5X).\n\nIt needs kvr_port_jp next to this "
                                "program, which is missing.");
  state.message.clear();
  {
    // The variable marks a program that was itself started by a hand-off. It is tested before the
    // sibling is looked for: there is still no sibling here, yet the loop text is the one
    // reported.
    ScopedEnv loop("KVR_PORT_HANDOFF", "1");
    EXPECT_FALSE(port::disc::check_candidate(state, jp, port::disc::kFromChosen));
    EXPECT_EQ(state.message,
              jp + "\nis Super Ruvio Solvane, Japan (RQVJ5X), but this program is the RQVE5X build (hand-off loop).");
  }
  // A folder with the sibling's name is no sibling.
  port::disc::ProcessPlaces places;
  places.exe_folder = scratch_dir() + "/exe_with_folder";
  std::filesystem::create_directories(places.exe_folder + "/kvr_port_eu");
  std::string refusal;
  // A hand-off that cannot take place returns and puts the reason into the last argument.
  port::disc::hand_off_with(places, eu, "RQVP5X", refusal);
  EXPECT_EQ(refusal, eu + "\nis Super Ruvio Solvane, Europe (RQVP5X).\n\nIt needs kvr_port_eu next to this program, "
                          "which is missing.");
}

TEST(DiscCandidate, AcceptedImageAndFolderSetTheIdentity) {
  const std::string us = image("us_game.iso", "RQVE5X");
  SearchState state;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(port::disc::check_candidate(state, us, port::disc::kFromCommandLine));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[port] disc: image " + us + " (command line)\n");
  EXPECT_TRUE(state.is_image);
  ASSERT_FALSE(state.fst.empty());
  const std::string identity = port::disc::identity_text();
  // "image RQVE5X " is 13 characters long, then come 16 more and a space, so the file name starts
  // at 13 + 16 + 1 = 30. Only the length of the middle part is checked, not its content.
  EXPECT_EQ(identity.substr(0, 13), "image RQVE5X ") << identity;
  EXPECT_EQ(identity.size(), 13u + 16 + 1 + std::string("us_game.iso").size()) << identity;
  EXPECT_EQ(identity.substr(30), "us_game.iso") << identity;

  // Without sys/boot.bin a folder is accepted whatever its region.
  const std::string folder = extracted("no_boot", "RQVJ5X", false);
  // The layout is Japanese and this is the US build, yet the folder passes because no id can be
  // read. For the same reason the identity is the bare word "folder", with no id after it.
  SearchState folder_state;
  ASSERT_TRUE(port::disc::check_candidate(folder_state, folder, port::disc::kFromWalkUp));
  EXPECT_FALSE(folder_state.is_image);
  EXPECT_EQ(folder_state.files_folder, folder + "/files");
  EXPECT_STREQ(port::disc::identity_text(), "folder");
}

// Arguments that start with a dash, empty ones and those of 780 characters or more are dropped;
// 779 still passes. The rest keep their order, and none of them has to exist as a file.
TEST(DiscCandidate, CommandLineArgumentsThatAreNoPaths) {
  const std::vector<std::string> args = {"-x", "a.iso", "", std::string(779, 'p'), std::string(780, 'q'), "b"};
  const std::vector<std::string> expected = {"a.iso", std::string(779, 'p'), "b"};
  EXPECT_EQ(port::disc::command_line_path(args), expected);
}

// The prompt of the tests: hands out prepared answers and keeps the messages it was shown.
std::vector<std::string> gAnswers;
std::vector<std::string> gShown;
// Running out of answers ends the whole test program with code 90. Returning an empty path instead
// could make the search ask again without end.
std::string Answer(const std::string& message) {
  gShown.push_back(message);
  if (gAnswers.empty()) std::exit(90);
  std::string next = gAnswers.front();
  gAnswers.erase(gAnswers.begin());
  return next;
}

// The prepared answers, the prompt and the settings are global, so they are set up anew around
// each test. Loading the settings from a scratch path also makes that file the one a saved choice
// is written to.
class DiscSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    gAnswers.clear();
    gShown.clear();
    port::disc::set_disc_prompt(Answer);
    settings_path_ = scratch_dir() + "/port_settings.ini";
    port::settings::load_file_only(settings_path_);
    // Comes after the load, because the file may already hold a disc line, and a remembered choice
    // would be one more candidate in the search.
    port::settings_record.disc[0] = '\0';
  }
  void TearDown() override {
    port::disc::set_disc_prompt(nullptr);
    port::settings::reset_for_test();
  }
  // Reads the file from disk again, so a test can tell a choice that was written out from one held
  // only in the settings record.
  std::string settings_file() {
    std::ifstream in(settings_path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string settings_path_;
};

TEST_F(DiscSearch, AFolderNextToTheExecutableIsFound) {
  port::disc::ProcessPlaces places;
  places.exe_folder = extracted("exe_dir", "RQVE5X");
  places.working_dir = scratch_dir();
  std::string files;
  std::vector<port::disc::FstEntry> fst;
  ::testing::internal::CaptureStderr();
  // False means the data was found without asking; the tests that go through the prompt expect
  // true.
  EXPECT_FALSE(port::disc::find_game_data_in(places, files, fst));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[port] disc: folder " + places.exe_folder + " (next to the exe)\n");
  EXPECT_EQ(files, places.exe_folder + "/files");
  EXPECT_STREQ(port::disc::identity_text(), "folder RQVE5X");
  EXPECT_TRUE(gShown.empty());
}

TEST_F(DiscSearch, AWrongDiscOnTheCommandLineIsShownAndTheChoiceIsSaved) {
  port::disc::ProcessPlaces places;
  // A path given on the command line that turns out wrong leads straight to the prompt. Falling
  // back to this good folder would start a different copy from the one the user named.
  places.exe_folder = extracted("exe_dir_2", "RQVE5X");  // would be accepted, but is not searched
  places.working_dir = scratch_dir();
  const std::string wrong = image("wrong.iso", "RQVX5X");
  places.args = {"--flag", wrong};
  const std::string text = scratch_file("text.iso", fx::Bytes(64, 't'));
  const std::string plain_folder = scratch_dir() + "/plain_folder";
  std::filesystem::create_directories(plain_folder);
  const std::string good = image("good.iso", "RQVE5X");
  // Each refused answer supplies the message of the next prompt, so three answers give three
  // messages: the command line's refusal, then the text file's, then the folder's. The good image
  // ends the loop and adds none.
  gAnswers = {text, plain_folder, good};
  std::string files;
  std::vector<port::disc::FstEntry> fst;
  EXPECT_TRUE(port::disc::find_game_data_in(places, files, fst));
  const std::vector<std::string> shown = {wrong + "\nis another Korvabox game" + kNeeds,
                                          text + "\nis not a Korvabox disc image.",
                                          plain_folder + "\nis not Super Ruvio Solvane game data."};
  EXPECT_EQ(gShown, shown);
  // The choice must reach both the record in memory and the settings file, where the next run can
  // read it.
  EXPECT_STREQ(port::settings_record.disc, good.c_str());
  EXPECT_NE(settings_file().find("disc = " + good + "\n"), std::string::npos) << settings_file();
}

// The length limit belongs to the setting and not to the search: the path still opens, and only
// saving it is given up, with a note on stderr.
TEST_F(DiscSearch, AChosenPathTooLongForTheSettingIsUsedButNotSaved) {
  // Each turn adds 201 characters, so a start of 40 ends at 1246 after six turns. The length is
  // built from several folders because common file systems limit a single name to 255 bytes.
  std::string deep = scratch_dir();
  while (deep.size() < 1100) deep += "/" + std::string(200, 'd');
  std::filesystem::create_directories(deep);
  const std::string good = deep + "/good.iso";
  fx::write_file(good, small_disc("RQVE5X").bytes);
  port::disc::ProcessPlaces places;
  places.exe_folder = scratch_dir() + "/empty_exe_dir";
  std::filesystem::create_directories(places.exe_folder);
  places.working_dir = places.exe_folder;
  places.args = {image("wrong2.iso", "RQVX5X")};
  gAnswers = {good};
  std::string files;
  std::vector<port::disc::FstEntry> fst;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(port::disc::find_game_data_in(places, files, fst));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("it is used for this run and not saved"), std::string::npos) << err;
  // The record stays empty instead of holding a cut-off path, which would name some other file or
  // none on the next run.
  EXPECT_STREQ(port::settings_record.disc, "");
  EXPECT_EQ(std::string(port::disc::identity_text()).substr(0, 13), "image RQVE5X ");
}

TEST(DiscPrompt, TextOpensWithTheMessageOrTheDefault) {
  const std::string help = "\n\nThis PC port runs Super Ruvio Solvane from your own copy of the game";
  // An empty message is replaced by the default first sentence; any other message takes its place
  // and the same help text follows. Calling rfind with position 0 tests for a prefix.
  EXPECT_EQ(port::disc::prompt_text("").rfind("The game data was not found." + help, 0), 0u);
  EXPECT_EQ(port::disc::prompt_text("x\nis bad.").rfind("x\nis bad." + help, 0), 0u);
  const std::string text = port::disc::prompt_text("");
  const std::string end = "or set disc = <path> in port_settings.ini.";
  std::string flat = text;  // the text is broken into short lines
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  EXPECT_EQ(flat.substr(flat.size() - end.size()), end);
}

// The stub sibling asks for a restart on its first run and ends with 7 on the second, printing
// what it was given.
std::string write_stub_sibling(const std::string& folder, const std::string& name) {
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + name;
  // Exit code 82 is the request to be started again, and KVR_PORT_RESTARTED tells the second run
  // from the first. The temporary stream closes at the end of this statement, so the script is
  // complete before it is run.
  std::ofstream(path) << "#!/bin/sh\n"
                         "if [ -z \"$KVR_PORT_RESTARTED\" ]; then echo \"stub: first run\" >&2; exit 82; fi\n"
                         "echo \"stub: second run disc=$KVR_PORT_DISC handoff=$KVR_PORT_HANDOFF args=$*\" >&2\n"
                         "exit 7\n";
  // A file made by a stream has no execute permission, and the hand-off could not start it without
  // this.
  chmod(path.c_str(), 0755);
  return path;
}

TEST(DiscHandOffDeathTest, TheSiblingRestartsAndItsExitCodeIsPassedOn) {
  // In this style the child starts the test program afresh and runs this test again up to the
  // death statement, so everything set up above it is done a second time in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A leftover value would make the stub skip its first run, and a leftover KVR_PORT_HANDOFF could
  // look like a hand-off loop.
  unsetenv("KVR_PORT_RESTARTED");
  unsetenv("KVR_PORT_HANDOFF");
  const std::string jp = image("handoff_jp.iso", "RQVJ5X");
  port::disc::ProcessPlaces places;
  places.exe_folder = scratch_dir() + "/us_build";
  places.args = {"--window", jp};
  write_stub_sibling(places.exe_folder, "kvr_port_jp");
  // A successful hand-off does not return: it waits for the sibling, starts it again on 82 and
  // exits with its final code. Reaching the code after the call gives 99 and fails the test. The
  // pattern also fixes the order of the messages and shows that the disc path, the marker and
  // every argument, "--window" included, reach the second run.
  EXPECT_EXIT(
      {
        std::string text;
        port::disc::hand_off_with(places, jp, "RQVJ5X", text);
        std::fprintf(stderr, "returned: %s\n", text.c_str());
        std::exit(99);
      },
      ::testing::ExitedWithCode(7),
            // The death test's own process writes the image into a scratch folder of its own.
      "handing over to kvr_port_jp\n(.|\n)*stub: first run\n(.|\n)*kvr_port_jp restarts\n(.|\n)*stub: second run "
      "disc=[^ ]*/handoff_jp.iso handoff=1 args=--window [^ ]*/handoff_jp.iso\n");

  // The sibling build's own folder beside this one.
  port::disc::ProcessPlaces beside;
  // This folder holds no sibling itself; the search has to go up one level and into
  // build_nimbus_jp, next to build_us.
  beside.exe_folder = scratch_dir() + "/build_us";
  std::filesystem::create_directories(beside.exe_folder);
  write_stub_sibling(scratch_dir() + "/build_nimbus_jp", "kvr_port_jp");
  // Lets the stub go straight to its second run, since only the place where the sibling is found
  // matters here.
  setenv("KVR_PORT_RESTARTED", "1", 1);
  EXPECT_EXIT(
      {
        std::string text;
        port::disc::hand_off_with(beside, jp, "RQVJ5X", text);
        std::exit(99);
      },
      ::testing::ExitedWithCode(7), "stub: second run");
  // The variable belongs to the whole process and would otherwise carry over into tests that run
  // later.
  unsetenv("KVR_PORT_RESTARTED");
}

}  // namespace
