// The settings menu's pages in the real kvr_port on the synthetic game disc, under Xvfb on the
// software Vulkan device: every page reached, and a row changed, by real key events alone (xdotool)
// and by the virtual controller alone; rows changed by real clicks and keys, saved and applied.
//
// The program's menu trace (KVR_PORT_TRACE=menu) names each page when it is shown; each key waits
// for its line, so the keys go out one at a time. Waits are counted in window shots taken every 30
// program frames, not in seconds.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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

std::string ini_value(const std::string& text, const std::string& key) {
  const std::string head = "\n" + key + " = ";
  const std::size_t at = text.find(head);
  if (at == std::string::npos) return "";
  const std::size_t start = at + head.size();
  return text.substr(start, text.find('\n', start) - start);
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

  std::string ini() const { return read_text(mDir / "port_settings.ini"); }

  // The first shot saved after `from`, read; false when none comes.
  bool shot_after(std::size_t from, Picture& picture) {
    std::string name;
    if (!within(6, [&] { return !(name = shot_name_after(from)).empty(); })) return false;
    return read_bmp(mDir / name, picture);
  }

  // Lets `shots` window shots go by.
  void pause(int shots) { within(shots, [] { return false; }); }

  bool window_ready() {
    if (!mGame.wait_for("[port] screenshot shot_300.bmp: saved", GameProcess::Stream::kErr)) return false;
    return xdo("search --sync --onlyvisible --name '" + std::string(kWindowTitle) + "' windowfocus --sync");
  }
  // Without a window manager the window opens far off the screen: moved to its top-left corner,
  // the pointer can reach it.
  bool window_to_corner() {
    return xdo("search --onlyvisible --name '" + std::string(kWindowTitle) + "' windowmove --sync 0 0");
  }
  // A real click of the left button at a point of the window.
  bool click(double x, double y) {
    return xdo("search --onlyvisible --name '" + std::string(kWindowTitle) + "' mousemove --window %1 " +
               std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y))) &&
           xdo("click 1");
  }
  // The place of a page's control the trace last gave (left, top, right, bottom); false before any.
  bool place(const std::string& id, double (&at)[4]) const {
    const std::string text = err();
    const std::string head = "[trace] menu item " + id + " at ";
    const std::size_t found = text.rfind(head);
    return found != std::string::npos &&
           std::sscanf(text.c_str() + found + head.size(), "%lf %lf %lf %lf", &at[0], &at[1], &at[2], &at[3]) == 4;
  }
  // Clicks a control at a fraction of its width, once the trace has placed it inside the page
  // area (the wheel scrolls it there first).
  bool click_control(const std::string& id, double fraction = 0.5) {
    double x = 0, y = 0, w = 0, h = 0;
    if (!menu_window(x, y, w, h)) return false;
    const double s = std::clamp(h / 1080.0, 0.62, 2.2);
    const double top = y + 78.0 * s + 10.0, bottom = y + 0.84 * h - 62.0 * s - 10.0;
    for (int tries = 0; tries < 20; ++tries) {
      // A page settles in a few frames (its cards size themselves): the place must stay put.
      double at[4], again[4];
      if (!within(10, [&] { return place(id, at); })) return false;
      pause(1);
      if (!place(id, again) || !std::equal(at, at + 4, again)) continue;
      const double mid = (at[1] + at[3]) * 0.5;
      if (mid > top && mid < bottom) return click(at[0] + (at[2] - at[0]) * fraction, mid);
      // The wheel over the page's empty left margin.
      xdo("search --onlyvisible --name '" + std::string(kWindowTitle) + "' mousemove --window %1 " +
          std::to_string(static_cast<int>(x + 0.5 * w)) + " " + std::to_string(static_cast<int>((top + bottom) * 0.5)));
      xdo(std::string("click ") + (mid >= bottom ? "5" : "4"));
      pause(2);
    }
    return false;
  }
  // Clicks the navigation entry of page `index`: the entries are 44 s tall, 6 s apart, below the
  // 78 s header and the column's 18 s padding; s = display height / 1080.
  bool click_page(int index) {
    double x = 0, y = 0, w = 0, h = 0;
    if (!menu_window(x, y, w, h)) return false;
    const double s = std::clamp(h / 1080.0, 0.62, 2.2);
    return click(x + 14.0 * s + 60.0, y + 78.0 * s + 18.0 * s + index * 50.0 * s + 22.0 * s);
  }
  // The menu window's corner and the display's size, as the program logs them.
  bool menu_window(double& x, double& y, double& w, double& h) const {
    const std::string text = err();
    const std::size_t found = text.rfind("[port] menu window at ");
    return found != std::string::npos &&
           std::sscanf(text.c_str() + found, "[port] menu window at %lf,%lf (display %lfx%lf)", &x, &y, &w, &h) == 4;
  }
  // Waits until the settings file holds a number other than `value` for `key`; that number.
  int changed_from(const std::string& key, int value) {
    int now = value;
    within(40, [&] {
      const std::string text = ini_value(ini(), key);
      if (text.empty()) return false;
      now = std::atoi(text.c_str());
      return now != value;
    });
    return now;
  }
  // Waits until the settings file holds `value` for `key` (saved about a second after the change).
  bool saved(const std::string& key, const std::string& value) {
    return within(40, [&] { return ini_value(ini(), key) == value; });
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
  std::string shot_name_after(std::size_t from) const {
    const std::string text = err();
    const std::string head = "[port] screenshot ";
    const std::size_t at = text.find(head, from);
    if (at == std::string::npos) return "";
    const std::size_t start = at + head.size();
    const std::size_t end = text.find(':', start);
    if (end == std::string::npos || text.compare(end, 7, ": saved") != 0) return "";
    return text.substr(start, end - start);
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

  // Into the Graphics page and down a row: Space switches trilinear filtering on, and the file
  // holds it about a second later.
  from = run.err().size();
  ASSERT_TRUE(run.key("Down"));
  ASSERT_TRUE(run.wait_line("[trace] menu page Graphics", from)) << run.game().both();
  from = run.err().size();
  ASSERT_TRUE(run.key("Right"));
  ASSERT_TRUE(run.wait_line("[trace] menu focus ##aniso\n", from)) << run.game().both();
  from = run.err().size();
  ASSERT_TRUE(run.key("Down"));
  ASSERT_TRUE(run.wait_line("[trace] menu focus ##tri\n", from)) << run.game().both();
  ASSERT_TRUE(run.key("space"));
  EXPECT_TRUE(run.saved("trilinear", "1")) << run.ini();

  from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  EXPECT_TRUE(run.wait_line("[port] menu closed", from)) << run.game().both();
}

// The virtual controller's script: the menu button opens the menu at frame 700, the d-pad moves
// down a page every 60 frames (the Gameplay page between Audio and Game included) and back up,
// then into the Graphics page, where A opens the anisotropy list and takes its second entry; the
// menu button closes the menu.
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
  // Graphics, into its page, the anisotropy list opened and its second entry ("1x (off)") taken.
  for (const char* button : {"DOWN", "RIGHT", "SOUTH", "DOWN", "SOUTH"}) press(button);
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
  order.push_back("[trace] menu page Graphics\n");
  order.push_back("[trace] menu focus ##aniso\n");
  order.push_back("[port] menu closed");
  ASSERT_TRUE(run.game().wait_for("[port] menu closed", GameProcess::Stream::kErr)) << run.game().both();
  in_order(run.err(), 0, order);
  EXPECT_TRUE(run.saved("anisotropy", "1")) << run.ini();
}

// The present pass's brightness and gamma on a channel (0..255): clamp(c x b), raised to 1 / g.
int adjusted(int c, double brightness, double gamma) {
  const double v = std::pow(std::clamp(c / 255.0 * brightness, 0.0, 1.0), 1.0 / gamma);
  return static_cast<int>(std::lround(v * 255.0));
}

// The title area moves while the menu is used, so the check is by colours, not places: every
// pixel of a row low in the picture (the floors) and of one high up (the sky) after the change is
// one of the row's colours before it, adjusted; a few edge pixels between two colours may be
// neither.
void expect_adjusted(const Picture& before, const Picture& after, double brightness, double gamma) {
  ASSERT_EQ(before.width, after.width);
  ASSERT_EQ(before.height, after.height);
  for (const double fy : {0.9, 0.05}) {
    const int y = static_cast<int>(fy * before.height);
    std::vector<std::array<int, 3>> palette;
    for (int x = 0; x < before.width; x += 4) {
      std::array<int, 3> c{};
      for (int i = 0; i < 3; ++i) c[i] = adjusted(before.at(x, y)[i], brightness, gamma);
      if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
    }
    int misses = 0, total = 0;
    for (int x = 0; x < after.width; x += 4, ++total) {
      const std::uint8_t* p = after.at(x, y);
      const bool known = std::any_of(palette.begin(), palette.end(), [&](const std::array<int, 3>& c) {
        return std::abs(c[0] - p[0]) <= 3 && std::abs(c[1] - p[1]) <= 3 && std::abs(c[2] - p[2]) <= 3;
      });
      if (!known) ++misses;
    }
    EXPECT_LE(misses, total / 20) << "row " << y << ": " << misses << " of " << total
                                  << " pixels are none of the row's colours at brightness " << brightness
                                  << ", gamma " << gamma;
  }
}

// The display frames drawn between logic frames that the interpolation log counts after `from`.
std::size_t display_frames(const std::string& err, std::size_t from) {
  std::size_t n = 0;
  for (std::size_t at = err.find(" display frame alpha ", from); at != std::string::npos;
       at = err.find(" display frame alpha ", at + 1)) {
    ++n;
  }
  return n;
}

// Rows changed by real clicks and keys: each new value is in port_settings.ini about a second
// later; brightness and gamma change the picture's pixels and the frame rate the frames drawn at
// once; the restart rows apply at the next start, which "Restart now" brings.
TEST(MenuPagesRun, RowsChangedByClicksAndKeysAreSavedAndApply) {
  ScratchDir dir;
  MenuRun run(dir, {"KVR_PORT_INTERP_LOG=1"}, write_disc(dir));
  ASSERT_TRUE(run.window_ready()) << run.game().both();
  ASSERT_TRUE(run.window_to_corner());
  // The picture before the change, once the title area shows its floors (not black low down).
  Picture plain;
  ASSERT_TRUE(run.within(100, [&] {
    return run.shot_after(run.err().size(), plain) && plain.at(plain.width / 4, plain.height * 9 / 10)[1] > 60;
  })) << run.game().both();
  EXPECT_EQ(0u, display_frames(run.err(), 0)) << "display frames drawn at 30 fps";

  std::size_t from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  ASSERT_TRUE(run.wait_line("[trace] menu page Display", from)) << run.game().both();

  // Graphics: brightness and gamma; the picture is looked at with the menu closed.
  from = run.err().size();
  ASSERT_TRUE(run.click_page(1));
  ASSERT_TRUE(run.wait_line("[trace] menu page Graphics", from)) << run.game().both();
  ASSERT_TRUE(run.click_control("##bright", 0.9));
  const int brightness = run.changed_from("brightness", 100);
  ASSERT_GT(brightness, 120) << run.ini();
  ASSERT_TRUE(run.click_control("##gamma", 0.1));
  const int gamma = run.changed_from("gamma", 100);
  ASSERT_LT(gamma, 80) << run.ini();
  ASSERT_TRUE(run.click_control("##msaa"));
  ASSERT_TRUE(run.key("Down Return"));
  ASSERT_TRUE(run.saved("msaa", "4")) << run.ini();
  from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  ASSERT_TRUE(run.wait_line("[port] menu closed", from));
  Picture adjusted_shot;
  ASSERT_TRUE(run.shot_after(run.err().size(), adjusted_shot));
  expect_adjusted(plain, adjusted_shot, brightness / 100.0, gamma / 100.0);

  // Audio: the music volume.
  from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  ASSERT_TRUE(run.wait_line("[port] menu opened", from));
  from = run.err().size();
  ASSERT_TRUE(run.click_page(4));
  ASSERT_TRUE(run.wait_line("[trace] menu page Audio", from)) << run.game().both();
  ASSERT_TRUE(run.click_control("##vmus", 0.25));
  EXPECT_LT(run.changed_from("volume_music", 100), 50) << run.ini();

  // Display: 60 frames a second, drawn at once; then the 16:9 aspect.
  from = run.err().size();
  ASSERT_TRUE(run.click_page(0));
  ASSERT_TRUE(run.wait_line("[trace] menu page Display", from)) << run.game().both();
  ASSERT_TRUE(run.click_control("##fps"));
  ASSERT_TRUE(run.key("Down Return"));
  ASSERT_TRUE(run.saved("frame_rate", "60")) << run.ini();
  from = run.err().size();
  EXPECT_TRUE(run.within(20, [&] { return display_frames(run.err(), from) >= 10; })) << "no display frames at 60";
  ASSERT_TRUE(run.click_control("##aspect"));
  from = run.err().size();
  ASSERT_TRUE(run.key("Down Down Down Return"));
  ASSERT_TRUE(run.saved("aspect", "16:9")) << run.ini();
  EXPECT_TRUE(run.wait_line("[port] window: display aspect 1.7778, 3D view widened x1.3333", from))
      << run.game().both();

  // The window changed its shape: closed and opened again, the menu logs its new place.
  from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  ASSERT_TRUE(run.wait_line("[port] menu closed", from));
  from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  ASSERT_TRUE(run.wait_line("[port] menu window at ", from));

  // Game: the Japanese behaviour waits for a restart; its row offers one.
  from = run.err().size();
  ASSERT_TRUE(run.click_page(6));
  ASSERT_TRUE(run.wait_line("[trace] menu page Game", from)) << run.game().both();
  ASSERT_TRUE(run.click_control("##beh"));
  ASSERT_TRUE(run.key("Down Down Return"));
  ASSERT_TRUE(run.saved("behaviour", "japan")) << run.ini();
  from = run.err().size();
  ASSERT_TRUE(run.click_control("Restart now"));
  ASSERT_TRUE(run.wait_line("[port] restarting (settings menu)", from)) << run.game().both();
  EXPECT_TRUE(run.wait_line("[port] graphics: msaa 4,", from, 200)) << run.game().both();
  EXPECT_TRUE(run.wait_line("[port] game behaviour: Japan", from, 200)) << run.game().both();
}

}  // namespace
