// Saving a bug report: the reports folder, unique report folders, one save at a time, requests
// never replaced, what log.txt says about the video, and a report that completes or leaves nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "port/bugreport_game.h"
#include "port/bugreport_save.h"
#include "platform/file.h"
#include "tests/platform/test_support.h"

namespace {

using namespace port::bugreport;
using platform::test::ScratchDir;
using testing::HasSubstr;
using testing::Not;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(BugReportFolder, BesideTheProgramWhenUsableElseTheUserDataFolder) {
  ScratchDir dir;
  const std::string exe = dir.path() + "/bin", data = dir.path() + "/data";
  std::string error;
  ASSERT_TRUE(platform::make_dirs(exe, error));
  std::string why;
  EXPECT_EQ(exe + "/bug_reports", reports_folder(exe, data, why));
  EXPECT_EQ("", why);

  // A file in the way of bug_reports: the reports go to the data folder, and the reason says why.
  const std::string blocked = dir.path() + "/blocked";
  ASSERT_TRUE(platform::make_dirs(blocked, error));
  std::ofstream(blocked + "/bug_reports") << "x";
  EXPECT_EQ(data + "/bug_reports", reports_folder(blocked, data, why));
  EXPECT_THAT(why, HasSubstr(blocked + "/bug_reports"));
  EXPECT_TRUE(platform::is_dir(data + "/bug_reports"));
}

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BugReportFolder, TwoReportsWithinOneSecondGetTwoFolders) {
  ScratchDir dir;
  std::string hidden[2], named[2], error;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(create_hidden_folder(dir.path(), "2026-01-02_03-04-05", "f9", hidden[i], error)) << error;
  }
  EXPECT_NE(hidden[0], hidden[1]);
  for (int i = 0; i < 2; ++i) {
    std::ofstream(hidden[i] + "/log.txt") << i;
    ASSERT_TRUE(publish_folder(hidden[i], dir.path(), "2026-01-02_03-04-05", "f9", named[i], error)) << error;
  }
  EXPECT_EQ(dir.path() + "/2026-01-02_03-04-05_f9", named[0]);
  EXPECT_EQ(dir.path() + "/2026-01-02_03-04-05_f9-2", named[1]);
  EXPECT_EQ("0", slurp(named[0] + "/log.txt")) << "the first report is never replaced";
  EXPECT_EQ((std::vector<std::string>{"2026-01-02_03-04-05_f9", "2026-01-02_03-04-05_f9-2"}), entries(dir.path()));
}

// What a process that ended during a save left is removed at the next start, and nothing else.
TEST(BugReportFolder, HiddenFoldersLeftByAnEndedSaveAreRemoved) {
  ScratchDir dir;
  const struct {
    const char* name;
    bool folder, old, stays;
  } cases[] = {
      {".2026-01-02_03-04-05_f9.a1B2c3", true, true, false},
      {".2026-01-02_03-04-05_f9.d4E5f6", true, false, true},   // a save may still be writing it
      {"2026-01-02_03-04-05_f9", true, true, true},            // a report
      {".2026-01-02_03-04-05_f9.g7H8i9", false, true, true},  // not a folder
      {".config", true, true, true},
  };
  for (const auto& c : cases) {
    const std::string path = dir / c.name;
    if (c.folder) {
      ASSERT_TRUE(std::filesystem::create_directory(path));
      std::ofstream(path + "/log.txt") << "x";
    } else {
      std::ofstream(path) << "x";
    }
    if (c.old) {
      const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
      ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW));
    }
  }
  EXPECT_EQ(1, remove_stale_hidden_folders(dir.path(), 600));
  for (const auto& c : cases) EXPECT_EQ(c.stays, std::filesystem::exists(dir / c.name)) << c.name;
}

TEST(BugReportRate, PresentedFramesPerSecondOverAWindow) {
  // Frequency 1,000; one present every 100 ticks from 7,000 to 9,900; now 10,000.
  std::vector<std::int64_t> times(512, 0);
  for (int i = 0; i < 30; ++i) times[static_cast<std::size_t>(i)] = 7000 + 100 * i;
  struct Case {
    std::int64_t window;
    double rate;
  } cases[] = {
      {5000, 30 / 3.0},  // all 30, oldest 7,000: 3 s
      {2000, 20 / 2.0},  // 8,000 on: 20 over 2 s
      {400, 0.0},        // 9,600 on: a span of 0.4 s counts as none
      {500, 0.0},        // 9,500 on: so does one of exactly 0.5 s
      {600, 6 / 0.6},    // 9,400 on: 6 over 0.6 s
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.rate, presented_rate(times.data(), times.size(), 10000, c.window, 1000)) << c.window;
}

TEST(BugReportGameState, LinesFollowWhatRunsAndAreLeftOutWholeWhenTheyDoNotFit) {
  GameStateFacts menu;
  menu.area = 15;
  menu.app_state = 4;
  GameStateFacts stage;
  stage.area = 2;
  stage.scenario = 3;
  stage.app_state = 5;
  stage.in_stage = true;
  stage.director_state = 4;
  stage.director_map = 2;
  stage.director_scenario = 3;
  GameStateFacts player = stage;
  player.has_player = true;
  player.x = 1.25f;
  player.y = -2.0f;
  player.z = 300.04f;
  player.action = 0x0C400201;
  player.health = 8;
  std::snprintf(player.mp_status, sizeof player.mp_status, "hosting, 2 players");
  player.mp_state = 3;
  const struct {
    const GameStateFacts& facts;
    std::size_t size;
    const char* text;
  } cases[] = {
      {menu, 1024,
       "stage: 15 (File select), scenario 0, app state 4\nruvio: not in a stage\nmultiplayer: state 0, none\n"},
      {stage, 1024,
       "stage: 2 (Rozere Hills), scenario 3, app state 5\ndirector: state 4, map 2, scenario 3\nruvio: none\n"
       "multiplayer: state 0, none\n"},
      {player, 1024,
       "stage: 2 (Rozere Hills), scenario 3, app state 5\ndirector: state 4, map 2, scenario 3\n"
       "ruvio: pos 1.2 -2.0 300.0, action 0x0c400201, health 8\nmultiplayer: state 3, hosting, 2 players\n"},
      // Room for the first two lines and a part of the third: the third and fourth are left out.
      {stage, 95, "stage: 2 (Rozere Hills), scenario 3, app state 5\ndirector: state 4, map 2, scenario 3\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, game_state_text(c.facts, c.size)) << c.size;
  // Numbers without a name of their own, and the ends of the ranges.
  const std::pair<int, const char*> names[] = {
      {0, "Calvetta Airstrip"}, {9, "Shellu Bay"},          {10, "?"},           {13, "Redaz Park (inside)"},
      {16, "Shellu Bay (undersea)"}, {19, "?"},            {20, "secret course"}, {51, "secret course"},
      {52, "Vavido Mountain"}, {53, "?"},                  {60, "Grimmok (vavidoBoss)"}, {61, "?"},
      {-1, "?"},
  };
  for (const auto& [area, name] : names) EXPECT_STREQ(name, area_name(area)) << area;
}

// A saver whose hooks record what it prints and whose stamp never changes.
struct Rig {
  ScratchDir dir;
  SaveQueue queue;
  LogRing log{1000};
  std::string no_video;  // empty: the recorder can write video
  std::vector<std::string> printed;
  std::mutex printed_lock;
  // Writes this into the replay file and gives this result; null: no replay is recorded.
  const char* replay_bytes = nullptr;
  bool replay_whole = true;
  Saver saver{Saver::Hooks{
      [] { return std::string("2026-01-02_03-04-05"); },
      [this](const std::string& folder, const char*) {
        if (replay_bytes == nullptr) return false;
        std::ofstream(folder + "/kvr_replay_20260102_030405.bin") << replay_bytes;
        return replay_whole;
      },
      [] {
        ReportFacts f;
        f.seconds = 20;
        return f;
      },
      [this](const std::string& line) {
        std::lock_guard<std::mutex> hold(printed_lock);
        printed.push_back(line);
      },
      &log,
      &queue,
      [this] { return no_video; },
      nullptr,
  }};
  std::string all_printed() {
    std::lock_guard<std::mutex> hold(printed_lock);
    std::string out;
    for (const auto& l : printed) out += l;
    return out;
  }
};

TEST(BugReportSave, ASecondSaveWhileOneRunsIsRefusedWithAMessage) {
  Rig rig;
  std::string first_folder;
  bool first_ok = false;
  std::thread first([&] { first_ok = rig.saver.save(rig.dir.path(), "", "crash", "boom", 20000, first_folder); });
  while (rig.queue.size() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::string second_folder;
  EXPECT_FALSE(rig.saver.save(rig.dir.path(), "", "f9", nullptr, 0, second_folder));
  EXPECT_THAT(rig.all_printed(), HasSubstr("a save is still running; this one (f9) is not saved"));
  rig.queue.take()->finish("video.mp4 written: 3 frames, 0.1 s, no audio", true);
  first.join();
  EXPECT_TRUE(first_ok);
  const std::string text = slurp(first_folder + "/log.txt");
  EXPECT_THAT(text, HasSubstr("; video.mp4 written: 3 frames, 0.1 s, no audio\n"));
  EXPECT_THAT(text, HasSubstr("\n---- crash ----\nboom\n"));
}

TEST(BugReportSave, RequestsWaitInOrderAndAreNeverReplaced) {
  Rig rig;
  std::string a, b;
  ASSERT_TRUE(rig.saver.save(rig.dir.path(), "", "f9", nullptr, 0, a));
  ASSERT_TRUE(rig.saver.save(rig.dir.path(), "", "menu", nullptr, 0, b));
  auto first = rig.queue.take(), second = rig.queue.take();
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(a + "/video.mp4", first->video_path());
  EXPECT_EQ(b + "/video.mp4", second->video_path());
}

TEST(BugReportSave, LogTxtNamesTheVideoStateAndTheReportsFolder) {
  struct Case {
    const char* what;
    std::string no_video;
    std::uint32_t wait_ms;
    const char* status;
  } cases[] = {
      {"no encoder", "no video (encoder unavailable, 0 samples)", 0, "no video (encoder unavailable, 0 samples)"},
      {"background", "", 0, "video.mp4 being written in the background"},
      {"late", "", 20, "video.mp4 not finished within 20 ms"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.no_video = c.no_video;
    rig.log.add(1, "[00:00:01.000 f3] hello");
    std::string folder;
    ASSERT_TRUE(rig.saver.save(rig.dir.path(), "reports go to the data folder", "f9", nullptr, c.wait_ms, folder));
    const std::string text = slurp(folder + "/log.txt");
    EXPECT_THAT(text, HasSubstr(std::string("; ") + c.status + "\n")) << c.what;
    EXPECT_THAT(text, HasSubstr("\nreports go to the data folder\n")) << c.what;
    EXPECT_THAT(text, HasSubstr("---- last 20 s of log (time, presented frame) ----\n[00:00:01.000 f3] hello\n"));
    EXPECT_EQ(c.no_video.empty() ? 1u : 0u, rig.queue.size()) << c.what;
    EXPECT_THAT(text, Not(HasSubstr("---- crash ----")));
  }
}

// A save without a wait names its report once the recorder is done; a video that failed is removed
// (never an unplayable file) and log.txt says why.
TEST(BugReportSave, AReportIsNamedWhenItsVideoIsDoneAndAFailedVideoIsRemoved) {
  struct Case {
    const char* status;
    bool ok;
    bool noted;
  } cases[] = {
      {"video.mp4 FAILED: 3 frames, 0.1 s, no audio (write/finalize error: No space left on device)", false, true},
      {"video.mp4 being written in the background", true, false},  // nothing new to say
  };
  for (const Case& c : cases) {
    Rig rig;
    std::string folder;
    ASSERT_TRUE(rig.saver.save(rig.dir.path(), "", "f9", nullptr, 0, folder));
    auto request = rig.queue.take();
    ASSERT_NE(nullptr, request);
    EXPECT_EQ("", request->published()) << "named before its video was done";
    std::ofstream(request->video_path()) << "partial";
    request->finish(c.status, c.ok);
    const std::string named = request->published();
    ASSERT_EQ(rig.dir.path() + "/2026-01-02_03-04-05_f9", named) << c.status;
    EXPECT_EQ((std::vector<std::string>{"2026-01-02_03-04-05_f9"}), entries(rig.dir.path())) << c.status;
    EXPECT_EQ(c.ok, std::filesystem::exists(named + "/video.mp4")) << c.status;
    const std::string text = slurp(named + "/log.txt");
    EXPECT_THAT(text, HasSubstr("; video.mp4 being written in the background\n"));
    const std::string note = std::string("\nvideo.mp4 result: ") + c.status + "\n";
    EXPECT_EQ(c.noted, text.size() >= note.size() && text.compare(text.size() - note.size(), note.size(), note) == 0)
        << text;
    EXPECT_THAT(rig.all_printed(), HasSubstr("[port] bugreport: saved " + named + "/log.txt\n"));
  }
}

// A crash report that stops waiting is named at once; the video the recorder finishes later moves
// with the folder and its result still reaches log.txt.
TEST(BugReportSave, AVideoFinishedAfterTheWaitReachesTheNamedReport) {
  Rig rig;
  std::string folder;
  ASSERT_TRUE(rig.saver.save(rig.dir.path(), "", "crash", "boom", 20, folder));
  EXPECT_EQ(rig.dir.path() + "/2026-01-02_03-04-05_crash", folder);
  auto request = rig.queue.take();
  ASSERT_NE(nullptr, request);
  EXPECT_TRUE(request->abandoned());
  std::ofstream(folder + "/video.mp4") << "broken";
  request->finish("video.mp4 FAILED: 1 frames, 0.0 s, no audio (write/finalize error: File too large)", false);
  EXPECT_FALSE(std::filesystem::exists(folder + "/video.mp4"));
  EXPECT_THAT(slurp(folder + "/log.txt"), HasSubstr("; video.mp4 not finished within 20 ms\n"));
  EXPECT_THAT(slurp(folder + "/log.txt"), HasSubstr("\nvideo.mp4 result: video.mp4 FAILED"));
}

// The program ends while a report waits for its video: it is named without it, and a file the
// recorder had begun is removed.
TEST(BugReportSave, AtExitAReportStillWaitingForItsVideoIsNamedWithoutIt) {
  Rig rig;
  std::string folder;
  ASSERT_TRUE(rig.saver.save(rig.dir.path(), "", "f9", nullptr, 0, folder));
  auto request = rig.queue.take();
  std::ofstream(request->video_path()) << "begun";
  rig.saver.settle_pending(0);
  const std::string named = request->published();
  ASSERT_EQ(rig.dir.path() + "/2026-01-02_03-04-05_f9", named);
  EXPECT_EQ((std::vector<std::string>{"log.txt"}), entries(named));
  EXPECT_THAT(slurp(named + "/log.txt"),
              HasSubstr("\nvideo.mp4 result: no video.mp4 (the program ended before it was written)\n"));
  // The recorder finishing afterwards changes nothing.
  std::ofstream(named + "/video.mp4") << "finished late";
  request->finish("video.mp4 written: 3 frames, 0.1 s, no audio", true);
  EXPECT_EQ((std::vector<std::string>{"log.txt"}), entries(named));
  EXPECT_THAT(slurp(named + "/log.txt"), Not(HasSubstr("video.mp4 written")));
}

TEST(BugReportSave, AReplayFileCutShortIsNotKept) {
  for (const bool whole : {true, false}) {
    Rig rig;
    rig.no_video = "no video (encoder unavailable, 0 samples)";
    rig.replay_bytes = "KVRR";
    rig.replay_whole = whole;
    std::string folder;
    ASSERT_TRUE(rig.saver.save(rig.dir.path(), "", "menu", nullptr, 0, folder));
    EXPECT_EQ(whole, std::filesystem::exists(folder + "/kvr_replay_20260102_030405.bin")) << whole;
    EXPECT_TRUE(std::filesystem::exists(folder + "/log.txt"));
  }
}

TEST(BugReportSave, AnUnusableReportsFolderSavesNothing) {
  Rig rig;
  std::string folder;
  EXPECT_FALSE(rig.saver.save("", "", "f9", nullptr, 0, folder));
  EXPECT_FALSE(rig.saver.save(rig.dir.path() + "/missing/deeper", "", "f9", nullptr, 0, folder));
  EXPECT_THAT(rig.all_printed(), HasSubstr("[port] bugreport: cannot create "));
  EXPECT_EQ(0u, rig.queue.size());
}

// The disk fills while log.txt is written (a file-size limit stands in for it, in a child): the save
// says so with the system's reason, does not report success, and leaves nothing behind, also when
// the recorder finishes its video afterwards.
void SaveOntoAFullDisk(bool video_pending) {
  Rig rig;
  if (!video_pending) rig.no_video = "no video (encoder unavailable, 0 samples)";
  rig.log.add(1, std::string(4000, 'x'));
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = 512;
  signal(SIGXFSZ, SIG_IGN);
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
  std::string folder;
  const bool saved = rig.saver.save(rig.dir.path(), "", "crash", "boom", 0, folder);
  if (auto request = rig.queue.take()) {
    std::ofstream(request->video_path()) << "partial";
    request->finish("video.mp4 written: 1 frames, 0.0 s, no audio", true);
  }
  std::fputs(rig.all_printed().c_str(), stderr);
  std::fflush(stderr);
  _exit(saved ? 1 : !entries(rig.dir.path()).empty() ? 2 : 0);
}

TEST(BugReportSave, ADiskThatFillsDuringTheSaveLeavesNothingAndSaysWhy) {
  for (const bool video_pending : {false, true}) {
    EXPECT_EXIT(SaveOntoAFullDisk(video_pending), testing::ExitedWithCode(0),
                testing::AllOf(HasSubstr("/log.txt: File too large\n"), Not(HasSubstr("saved "))))
        << "1: reported as saved; 2: something was left behind; video pending " << video_pending;
  }
}

}  // namespace
