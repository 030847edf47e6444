// The real kvr_port on the synthetic disc's plain stage, under Xvfb on the software Vulkan device,
// driven by real X pointer events (xdotool): the window takes the mouse once the level runs; its
// sideways motion turns the camera by the sensitivity's amount, and its buttons press the pad
// controls they stand for.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/src/System/close_window.h"
#include "tests/src/System/game_process.h"

namespace {

using namespace game_process;

constexpr const char* kWindowTitle = "Super Ruvio Solvane";

// The output of a shell command (the test's display is the program's).
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The camera's heading about its target from each "cam" trace line: the angle of the eye seen from
// the target, in 16-bit angle units (0x10000 a turn).
struct Heading {
  unsigned frame;
  double units;
};
std::vector<Heading> headings(const std::string& out) {
  std::vector<Heading> list;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    unsigned frame = 0;
    double eye[3], at[3];
    if (std::sscanf(line.c_str(), "[trace] f%u cam eye %lf %lf %lf at %lf %lf %lf", &frame, &eye[0], &eye[1], &eye[2],
                    &at[0], &at[1], &at[2]) == 7) {
      list.push_back({frame, std::atan2(eye[0] - at[0], eye[2] - at[2]) * 65536.0 / (2.0 * kPi)});
    }
  }
  return list;
}

// The pad log's lines for controller 1 ("[port] pad1 frame N: err E buttons B ... L l R r  -> ...").
struct PadLine {
  unsigned buttons = 0, l = 0, r = 0;
};
std::vector<PadLine> pad_lines(const std::string& err) {
  std::vector<PadLine> list;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    PadLine p;
    unsigned frame = 0;
    int e = 0;
    const std::size_t at = line.find(" L ");
    if (std::sscanf(line.c_str(), "[port] pad1 frame %u: err %d buttons %x", &frame, &e, &p.buttons) == 3 &&
        at != std::string::npos && std::sscanf(line.c_str() + at, " L %u R %u", &p.l, &p.r) == 2) {
      list.push_back(p);
    }
  }
  return list;
}

// The plain stage of area 7, whose perform lists run the game camera (it follows the player).
std::string camera_stage_disc(const ScratchDir& dir) {
  kvr::fixtures::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(
      {"data/scene/area7_0.arc", kvr::fixtures::stage_scene_archive(kvr::fixtures::stage_scene())});
  return write_disc(dir, options);
}

// The heading's change from `from` to `to`, in (-0x8000, 0x8000].
double turn(double from, double to) {
  double d = std::fmod(to - from, 65536.0);
  if (d > 32768.0) d -= 65536.0;
  if (d <= -32768.0) d += 65536.0;
  return d;
}

// The camera at rest: its last `count` headings, all after trace line `after`, the same.
bool settled(const std::vector<Heading>& list, std::size_t after, std::size_t count) {
  if (list.size() < after + count) return false;
  for (std::size_t i = list.size() - count; i < list.size(); ++i) {
    if (list[i].units != list.back().units) return false;
  }
  return true;
}

// Two sideways moves of 10 pixels at the default sensitivity of 40 turn the camera's yaw by
// 2 x -(10 x 40 x 0.7) = -560 angle units. The camera eases its eye round to it, and its follow
// then takes the yaw from where the eye stands, so the eye comes to rest a little past the turn
// (a few steps of the 16 units its sine table takes angles in), never short of it. Then the right
// button presses L (digital L and an analogue L of at least 180), the middle one R (full spray) and
// the first side button Y. Holding Escape frees the mouse.
TEST(MouseRun, TheMouseTurnsTheCameraAndItsButtonsPressPadControls) {
  ScratchDir dir;
  // On screen: the pointer's clicks reach only a window under it.
  GameProcess game(dir, {"KVR_PORT_WARP=7", "KVR_PORT_VISIBLE=1", "KVR_PORT_TRACE=move", "KVR_PORT_PADLOG=1"},
                   camera_stage_disc(dir));
  ASSERT_TRUE(game.wait_for("[port] PADSCRIPT: stage 0 control at frame ")) << game.both();
  const std::string window = run(std::string("xdotool search --name '^") + kWindowTitle + "$' | head -n 1");
  ASSERT_FALSE(window.empty()) << "no window titled " << kWindowTitle;
  run("xdotool mousemove --window " + window + " 320 240 windowfocus --sync " + window);
  ASSERT_TRUE(game.wait_for("[port] mouse captured", GameProcess::Stream::kErr)) << game.both();
  ASSERT_TRUE(game.wait_until([&] { return settled(headings(game.out()), 0, 30); })) << game.out();
  const std::vector<Heading> before = headings(game.out());
  const double start = before.back().units;
  EXPECT_NEAR(turn(-32768.0, start), 0.0, 0.5) << "the camera starts behind the player, looking along +z";

  run("xdotool mousemove_relative -- 10 0 sleep 0.1 mousemove_relative -- 10 0");
  const bool rested = game.wait_until([&] {
    const std::vector<Heading> list = headings(game.out());
    return settled(list, before.size(), 30) && list.back().units != start;
  });
  const std::vector<Heading> after = headings(game.out());
  ASSERT_TRUE(rested) << game.out();
  const double turned = turn(start, after.back().units);
  EXPECT_LE(turned, -560.0 + 0.01) << "at f" << after.back().frame;  // the trace rounds each yaw
  EXPECT_GE(turned, -560.0 - 64.0) << "at f" << after.back().frame;

  // Each button held until the pad log shows its controls, or the program's wait runs out.
  struct Button {
    int x;  // the X pointer button
    unsigned buttons, l, r;
  } buttons[] = {{3, 0x0040, 180, 0}, {2, 0x0020, 0, 180}, {8, 0x0800, 0, 0}};
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.x);
    const std::size_t logged = pad_lines(game.err()).size();
    run("xdotool mousedown " + std::to_string(b.x));
    const bool seen = game.wait_until([&] {
      const std::vector<PadLine> lines = pad_lines(game.err());
      for (std::size_t i = logged; i < lines.size(); ++i) {
        const PadLine& p = lines[i];
        if ((p.buttons & b.buttons) == b.buttons && p.l >= b.l && p.r >= b.r) return true;
      }
      return false;
    });
    run("xdotool mouseup " + std::to_string(b.x));
    EXPECT_TRUE(seen) << game.err();
    // Released: the controls come back up.
    EXPECT_TRUE(game.wait_until([&] {
      const std::vector<PadLine> lines = pad_lines(game.err());
      return !lines.empty() && (lines.back().buttons & b.buttons) == 0;
    })) << game.err();
  }
  run("xdotool keydown Escape");
  EXPECT_TRUE(game.wait_for("[port] mouse released", GameProcess::Stream::kErr)) << game.err();
  run("xdotool keyup Escape");
  ASSERT_TRUE(close_window(kWindowTitle));
  EXPECT_EQ(0, game.wait_exit()) << game.both();
}

}  // namespace
