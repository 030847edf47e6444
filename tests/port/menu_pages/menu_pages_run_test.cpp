// The settings menu's pages in the real kvr_port on the synthetic game disc, under Xvfb on the
// software Vulkan device: every page reached by real key events alone (xdotool) and by the virtual
// controller alone.
//
// The program's menu trace (KVR_PORT_TRACE=menu) names each page when it is shown; each key waits
// for its line, so the keys go out one at a time. Waits are counted in window shots taken every 30
// program frames, not in seconds.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;

constexpr const char* kWindowTitle = "Super Ruvio Solvane";
constexpr int kShotStep = 30;

// Window shots every 30 program frames from 300 on: the waits' clock and the pixels' source.
std::string shot_list() {
  std::string list;
  for (int f = 300; f <= 60000; f += kShotStep) list += (list.empty() ? "" : ",") + std::to_string(f);
  return list;
}

class MenuRun {
 public:
  MenuRun(const ScratchDir& dir, std::vector<std::string> env, const std::string& disc)
      : mDir(dir), mEnv(with_defaults(std::move(env))), mGame(dir, mEnv, disc, KVR_PORT_EXE, {1280, 720}) {}

  GameProcess& game() { return mGame; }
  std::string err() const { return mGame.err(); }

  // Waits for `done` within `shots` window shots (hang guard: the program's frames, not seconds).
  bool within(int shots, const std::function<bool()>& done) {
    const std::size_t from = err().size();
    bool ok = mGame.wait_until([&] {
      if (done()) return true;
      return shots_since(from) > shots;
    });
    forget_old_shots();
    ok = ok && done();
    return ok;
  }
  bool wait_line(const std::string& line, std::size_t from, int shots = 20) {
    return within(shots, [&] { return err().find(line, from) != std::string::npos; });
  }

  // Lets `shots` window shots go by.
  void pause(int shots) { within(shots, [] { return false; }); }

  bool window_ready() {
    if (!mGame.wait_for("[port] screenshot shot_300.bmp: saved", GameProcess::Stream::kErr)) return false;
    return xdo("search --sync --onlyvisible --name '" + std::string(kWindowTitle) + "' windowfocus --sync");
  }
  // Real key events (the X test extension) to the focused window.
  bool key(const std::string& keys) { return xdo("key --delay 80 " + keys); }

 private:
  static std::vector<std::string> with_defaults(std::vector<std::string> env) {
    for (const char* e : {"KVR_PORT_TRACE=menu", "KVR_PORT_SHOT_WINDOW=1", "SDL_AUDIO_DRIVER=dummy"}) env.push_back(e);
    env.push_back("KVR_PORT_SHOT=" + shot_list());
    return env;
  }
  bool xdo(const std::string& args) const { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }
  int shots_since(std::size_t from) const {
    const std::string text = err();
    int n = 0;
    for (std::size_t at = text.find("[port] screenshot ", from); at != std::string::npos;
         at = text.find("[port] screenshot ", at + 1)) {
      ++n;
    }
    return n;
  }
  // Shots are 2-3 MB each: only the newest few stay.
  void forget_old_shots() {
    std::vector<std::filesystem::path> shots;
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(mDir.path(), ignored)) {
      if (e.path().filename().string().rfind("shot_", 0) == 0) shots.push_back(e.path());
    }
    std::sort(shots.begin(), shots.end(), [](const auto& a, const auto& b) {
      return std::stoi(a.filename().string().substr(5)) < std::stoi(b.filename().string().substr(5));
    });
    for (std::size_t i = 0; i + 8 < shots.size(); ++i) std::filesystem::remove(shots[i], ignored);
  }

  const ScratchDir& mDir;
  std::vector<std::string> mEnv;
  GameProcess mGame;
};

// The pages in navigation order as the trace names them; the Gameplay page (index 5) is drawn by
// the quality-of-life code and has no line.
constexpr const char* kTracedPages[] = {"Display", "Graphics", "Controller", "Keyboard & Mouse", "Audio", "Game", "Debug"};

// Every page in navigation order by a direction, from the page shown; the trace's line of each.
void expect_pages_in_turn(MenuRun& run, const char* down, const char* up) {
  for (int i = 1; i < 7; ++i) {
    const std::size_t from = run.err().size();
    ASSERT_TRUE(run.key(i == 5 ? std::string(down) + " " + down : down));
    ASSERT_TRUE(run.wait_line(std::string("[trace] menu page ") + kTracedPages[i] + "\n", from))
        << "page " << kTracedPages[i] << "\n" << run.game().both();
  }
  for (int i = 5; i >= 0; --i) {
    const std::size_t from = run.err().size();
    ASSERT_TRUE(run.key(i == 4 ? std::string(up) + " " + up : up));
    ASSERT_TRUE(run.wait_line(std::string("[trace] menu page ") + kTracedPages[i] + "\n", from))
        << "page " << kTracedPages[i] << "\n" << run.game().both();
  }
}

TEST(MenuPagesRun, TheKeyboardAloneReachesEveryPage) {
  ScratchDir dir;
  MenuRun run(dir, {}, write_disc(dir));
  ASSERT_TRUE(run.window_ready()) << run.game().both();
  std::size_t from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  ASSERT_TRUE(run.wait_line("[port] menu opened", from)) << run.game().both();
  ASSERT_TRUE(run.wait_line("[trace] menu page Display", from)) << run.game().both();
  // The first press puts the cursor on the selected entry; each further one moves it a page.
  ASSERT_TRUE(run.key("Down"));
  run.pause(2);
  expect_pages_in_turn(run, "Down", "Up");
  from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  EXPECT_TRUE(run.wait_line("[port] menu closed", from)) << run.game().both();
}

// The virtual controller's script: the menu button opens the menu at frame 700, the d-pad moves
// down a page every 60 frames (the Gameplay page between Audio and Game included) and back up,
// and the menu button closes it.
std::string pad_script() {
  std::string script = "700-702:BACK";
  int frame = 760;
  const auto press = [&](const char* button) {
    script += "," + std::to_string(frame) + "-" + std::to_string(frame + 2) + ":" + button;
    frame += 60;
  };
  press("DOWN");  // onto the selected entry
  for (int i = 0; i < 7; ++i) press("DOWN");
  for (int i = 0; i < 7; ++i) press("UP");
  script += "," + std::to_string(frame) + "-" + std::to_string(frame + 2) + ":BACK";
  return script;
}

TEST(MenuPagesRun, ThePadAloneReachesEveryPage) {
  ScratchDir dir;
  MenuRun run(dir, {"KVR_PORT_VPAD=xbox", "KVR_PORT_VPADSCRIPT=" + pad_script()},
              write_disc(dir));
  ASSERT_TRUE(run.game().wait_for("[port] menu opened", GameProcess::Stream::kErr)) << run.game().both();
  std::vector<std::string> order = {"[port] menu opened", "[trace] menu page Display\n"};
  for (int i = 1; i < 7; ++i) order.push_back(std::string("[trace] menu page ") + kTracedPages[i] + "\n");
  for (int i = 5; i >= 0; --i) order.push_back(std::string("[trace] menu page ") + kTracedPages[i] + "\n");
  order.push_back("[port] menu closed");
  ASSERT_TRUE(run.game().wait_for("[port] menu closed", GameProcess::Stream::kErr)) << run.game().both();
  in_order(run.err(), 0, order);
}

}  // namespace
