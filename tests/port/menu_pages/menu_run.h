// The settings menu driven in the real kvr_port under Xvfb: the program with the menu trace and
// window shots every few frames (the waits' clock and the pixels' source), real key and pointer
// events (xdotool) to its window, and the control places the trace gives.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"

namespace menu_run {

using platform::test::ScratchDir;
using namespace game_process;

constexpr const char* kWindowTitle = "Super Ruvio Solvane";

// Window shots every `step` program frames from 300 on: the waits' clock and the pixels' source.
inline std::string shot_list(int step) {
  std::string list;
  for (int f = 300; f <= 60000; f += step) list += (list.empty() ? "" : ",") + std::to_string(f);
  return list;
}

// `key`, or "section/key" for a key that more than one section has.
inline std::string ini_value(const std::string& text, const std::string& key) {
  const std::size_t slash = key.find('/');
  const std::size_t section = slash == std::string::npos ? 0 : text.find("[" + key.substr(0, slash) + "]");
  if (section == std::string::npos) return "";
  const std::string head = "\n" + key.substr(slash == std::string::npos ? 0 : slash + 1) + " = ";
  const std::size_t at = text.find(head, section);
  if (at == std::string::npos) return "";
  const std::size_t start = at + head.size();
  return text.substr(start, text.find('\n', start) - start);
}

class MenuRun {
 public:
  // `shot_step`: program frames between window shots; `exe`: the program (a regional build). The
  // window is the smallest the program opens, 640 x 480 (the software device's time goes with its
  // pixels): the menu then takes 0.96 of its width, every control placed by the trace.
  MenuRun(const ScratchDir& dir, std::vector<std::string> env, const std::string& disc, int shot_step = 30,
          const std::string& exe = KVR_PORT_EXE)
      : mDir(dir), mEnv(with_defaults(std::move(env), shot_step)), mGame(dir, mEnv, disc, exe) {}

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
  // A real click of the left button at a point of the window, with the key `held` (or none) down.
  bool click(double x, double y, const std::string& held = "") {
    if (!xdo("search --onlyvisible --name '" + std::string(kWindowTitle) + "' mousemove --window %1 " +
             std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)))) {
      return false;
    }
    if (held.empty()) return xdo("click 1");
    return xdo("keydown " + held) && xdo("click 1") && xdo("keyup " + held);
  }
  // The place of a page's control the trace last gave (left, top, right, bottom); false before any.
  bool place(const std::string& id, double (&at)[4]) const {
    const std::string text = err();
    const std::string head = "[trace] menu item " + id + " at ";
    const std::size_t found = text.rfind(head);
    return found != std::string::npos &&
           std::sscanf(text.c_str() + found + head.size(), "%lf %lf %lf %lf", &at[0], &at[1], &at[2], &at[3]) == 4;
  }
  // The control's last place was traced before the last two window shots: it has settled.
  bool placed_before_last_shots(const std::string& id) const {
    const std::string text = err();
    const std::size_t found = text.rfind("[trace] menu item " + id + " at ");
    if (found == std::string::npos) return false;
    const std::size_t last = text.rfind("[port] screenshot ");
    const std::size_t before = last == std::string::npos || last == 0 ? std::string::npos
                                                                      : text.rfind("[port] screenshot ", last - 1);
    return before != std::string::npos && found < before;
  }
  // Clicks a control at a fraction of its width, once the trace has placed it inside the page
  // area (the wheel scrolls it there first).
  bool click_control(const std::string& id, double fraction = 0.5, const std::string& held = "") {
    double x = 0, y = 0, w = 0, h = 0;
    if (!menu_window(x, y, w, h)) return false;
    const double s = std::clamp(h / 1080.0, 0.62, 2.2);
    const double top = y + 78.0 * s + 10.0, bottom = y + 0.84 * h - 62.0 * s - 10.0;
    for (int tries = 0; tries < 20; ++tries) {
      // A page settles in a few frames (its cards size themselves): the place must stay put.
      double at[4], again[4];
      if (!within(10, [&] { return place(id, at); })) return false;
      if (!placed_before_last_shots(id)) {
        pause(1);
        if (!place(id, again) || !std::equal(at, at + 4, again)) continue;
      }
      const double mid = (at[1] + at[3]) * 0.5;
      if (mid > top && mid < bottom) return click(at[0] + (at[2] - at[0]) * fraction, mid, held);
      // The wheel over the page's empty left margin (the page begins 10 s right of the 250 s
      // navigation column and keeps 30 s of padding), where the page itself takes it: over a
      // section, a child that never scrolls, it would rely on the GUI passing it on.
      xdo("search --onlyvisible --name '" + std::string(kWindowTitle) + "' mousemove --window %1 " +
          std::to_string(static_cast<int>(x + 275.0 * s)) + " " + std::to_string(static_cast<int>((top + bottom) * 0.5)));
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
  static std::vector<std::string> with_defaults(std::vector<std::string> env, int shot_step) {
    // On the screen where the program puts it, not off-screen: the GUI reads the pointer against
    // the window's place as SDL knows it, which a move by another client (no window manager here)
    // leaves stale, and a click whose motion came a frame earlier then lands nowhere.
    for (const char* e : {"KVR_PORT_TRACE=menu", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_VISIBLE=1", "SDL_AUDIO_DRIVER=dummy"}) {
      env.push_back(e);
    }
    env.push_back("KVR_PORT_SHOT=" + shot_list(shot_step));
    return env;
  }

 public:
  // An xdotool command line; true when it succeeded.
  bool xdo(const std::string& args) const { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }
 private:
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
  // Shots are about 1 MB each: only the newest few stay.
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

}  // namespace menu_run
