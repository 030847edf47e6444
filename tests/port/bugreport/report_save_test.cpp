// Saving a bug report: the reports folder, unique report folders, one save at a time, requests
// never replaced, and what log.txt says about the video.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "port/bugreport_save.h"
#include "port/platform/file.h"
#include "tests/port/platform/test_support.h"

namespace {

using namespace port::bugreport;
using port::platform::test::ScratchDir;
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
  ASSERT_TRUE(port::platform::make_dirs(exe, error));
  std::string why;
  EXPECT_EQ(exe + "/bug_reports", reports_folder(exe, data, why));
  EXPECT_EQ("", why);

  // A file in the way of bug_reports: the reports go to the data folder, and the reason says why.
  const std::string blocked = dir.path() + "/blocked";
  ASSERT_TRUE(port::platform::make_dirs(blocked, error));
  std::ofstream(blocked + "/bug_reports") << "x";
  EXPECT_EQ(data + "/bug_reports", reports_folder(blocked, data, why));
  EXPECT_THAT(why, HasSubstr(blocked + "/bug_reports"));
  EXPECT_TRUE(port::platform::is_dir(data + "/bug_reports"));
}

TEST(BugReportFolder, TwoReportsWithinOneSecondGetTwoFolders) {
  ScratchDir dir;
  std::string first, second, error;
  ASSERT_TRUE(create_report_folder(dir.path(), "2026-01-02_03-04-05", "f9", first, error)) << error;
  ASSERT_TRUE(create_report_folder(dir.path(), "2026-01-02_03-04-05", "f9", second, error)) << error;
  EXPECT_EQ(dir.path() + "/2026-01-02_03-04-05_f9", first);
  EXPECT_EQ(dir.path() + "/2026-01-02_03-04-05_f9-2", second);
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

// A saver whose hooks record what it prints and whose stamp never changes.
struct Rig {
  ScratchDir dir;
  SaveQueue queue;
  LogRing log{1000};
  std::string no_video;  // empty: the recorder can write video
  std::vector<std::string> printed;
  std::mutex printed_lock;
  Saver saver{Saver::Hooks{
      [] { return std::string("2026-01-02_03-04-05"); },
      nullptr,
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

TEST(BugReportSave, AVideoThatFailsAfterLogTxtWasWrittenIsNotedThere) {
  struct Case {
    const char* status;
    bool ok;
    bool noted;
  } cases[] = {
      {"video.mp4 FAILED: 3 frames, 0.1 s, no audio (write/finalize error)", false, true},
      {"video.mp4 being written in the background", true, false},  // nothing new to say
  };
  for (const Case& c : cases) {
    Rig rig;
    std::string folder;
    ASSERT_TRUE(rig.saver.save(rig.dir.path(), "", "f9", nullptr, 0, folder));
    rig.queue.take()->finish(c.status, c.ok);
    const std::string text = slurp(folder + "/log.txt");
    EXPECT_THAT(text, HasSubstr("; video.mp4 being written in the background\n"));
    const std::string note = std::string("\nvideo.mp4 result: ") + c.status + "\n";
    EXPECT_EQ(c.noted, text.size() >= note.size() && text.compare(text.size() - note.size(), note.size(), note) == 0)
        << text;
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
// says so and does not report success.
void SaveOntoAFullDisk() {
  Rig rig;
  rig.log.add(1, std::string(4000, 'x'));
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = 512;
  signal(SIGXFSZ, SIG_IGN);
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
  std::string folder;
  const bool saved = rig.saver.save(rig.dir.path(), "", "crash", "boom", 0, folder);
  std::fputs(rig.all_printed().c_str(), stderr);
  std::fflush(stderr);
  _exit(saved ? 1 : 0);
}

TEST(BugReportSave, ADiskThatFillsDuringTheSaveIsReportedAsAFailure) {
  EXPECT_EXIT(SaveOntoAFullDisk(), testing::ExitedWithCode(0),
              testing::AllOf(HasSubstr("/log.txt: File too large\n"), Not(HasSubstr("saved "))));
}

}  // namespace
