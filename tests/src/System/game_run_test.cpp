// The real kvr_port on the synthetic game disc under Xvfb, on the software Vulkan device and on
// the Null back end: boot, the logos, the opening movie and the title area, then the window is
// closed; a reset held on port 0 during the logos ends the game instead, one in the title area
// goes back to the opening; a stage that cannot be loaded stops at the disc error message. On
// Vulkan, window shots are checked against the logo texture and the movie's frames, and the title
// area's against its floor and its texture animation; its goop layer's count comes back.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/close_window.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/thp/thp_fixtures.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace fx = kvr::fixtures;

constexpr const char* kWindowTitle = "Super Ruvio Solvane";
// The window the settings ask for, and the frames shot: every 8th up to 560 (the opening movie
// plays once the mark wipe before it has written its emblem).
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kShotStep = 8;
constexpr int kLastShot = 560;

// Each line must appear after the one before it.
void expect_in_order(const std::string& text, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = text.find(line, at);
    ASSERT_NE(std::string::npos, found) << "missing, or out of order: \"" << line << "\"\n" << text;
    at = found + line.size();
  }
}

std::string shot_list() {
  std::string list;
  for (int frame = kShotStep; frame <= kLastShot; frame += kShotStep) {
    list += (list.empty() ? "" : ",") + std::to_string(frame);
  }
  return list;
}

const std::uint8_t* at_layout(const Picture& p, float x, float y) { return at_logo_layout(p, x, y); }


// The maker logo whole: the rectangle (133, 170)-(509, 274) with its texture modulated by
// (220, 0, 0), checked at the middle of each band of each half.
bool shows_maker_logo(const Picture& p) {
  for (int band = 0; band < 4; ++band) {
    for (int half = 0; half < 2; ++half) {
      const std::uint32_t tx = fx::kLogoWidth * (2 * band + 1) / 8;
      const std::uint32_t ty = fx::kLogoHeight * (2 * half + 1) / 4;
      const int red = (fx::logo_texel(tx, ty) * 220 + 127) / 255;
      const float x = 133.0f + (509.0f - 133.0f) * tx / fx::kLogoWidth;
      const float y = 170.0f + (274.0f - 170.0f) * ty / fx::kLogoHeight;
      if (!near(at_layout(p, x, y), red, 0, 0, 3)) return false;
    }
  }
  // Black around it.
  return near(at_layout(p, 120.0f, 160.0f), 0, 0, 0, 2) && near(at_layout(p, 520.0f, 290.0f), 0, 0, 0, 2);
}

// The maker logo under the root fader's fade in of 0.4 s at 30 fps: 12 steps over 13 updates, the
// cover's alpha 255 - k x 255 / 13, so a texel shows at red x (k x 255 / 13) / 255 for one k of 0
// to 13 at every checked point.
bool shows_maker_logo_at_a_fade_level(const Picture& p) {
  for (int k = 0; k <= 13; ++k) {
    const int shown = k * 255 / 13;
    bool all = true;
    for (int band = 0; band < 4 && all; ++band) {
      const std::uint32_t tx = fx::kLogoWidth * (2 * band + 1) / 8;
      const std::uint32_t ty = fx::kLogoHeight / 4;
      const int red = (fx::logo_texel(tx, ty) * 220 + 127) / 255;
      const float x = 133.0f + (509.0f - 133.0f) * tx / fx::kLogoWidth;
      const float y = 170.0f + (274.0f - 170.0f) * ty / fx::kLogoHeight;
      all = near(at_layout(p, x, y), red * shown / 255, 0, 0, 2);
    }
    if (all) return true;
  }
  return false;
}

// The sound mark: the rectangle (254, 201)-(404, 271) in white over its texture, left half 200,
// right half 100.
bool shows_sound_mark(const Picture& p) {
  return near(at_layout(p, 254.0f + 150.0f / 4, 236.0f), 200, 200, 200, 3) &&
         near(at_layout(p, 404.0f - 150.0f / 4, 236.0f), 100, 100, 100, 3);
}

// A movie frame: the 64 x 48 picture in the middle of the 640 x 448 screen, one grey (its luma)
// inside, black outside.
bool shows_movie(const Picture& p) {
  const std::uint8_t* middle = at_frame(p, 320.0f, 224.0f);
  const bool grey = middle[0] > 10 && std::abs(middle[0] - middle[1]) <= 2 && std::abs(middle[0] - middle[2]) <= 2;
  return grey && near(at_frame(p, 320.0f - 40.0f, 224.0f), 0, 0, 0, 2) && near(at_frame(p, 320.0f, 224.0f + 30.0f), 0, 0, 0, 2);
}

struct Backend {
  const char* name;
  std::vector<std::string> env;
  bool pictures;
};

std::vector<Backend> backends() {
  return {{"Vulkan (lavapipe)", {"KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list()}, true},
          {"Null", {"KVR_PORT_NULLGFX=1"}, false}};
}


TEST(GameRun, BootLogosOpeningAndTitleThenTheWindowCloses) {
  for (const Backend& backend : backends()) {
    SCOPED_TRACE(backend.name);
    ScratchDir dir;
    const std::string disc = write_disc(dir);
    GameProcess game(dir, backend.env, disc);
    ASSERT_TRUE(game.wait_for("[port] TApplication state 5 (area 15/0)")) << game.both();
    // The in-stage director loads the title area's stage, builds its scene graph and plays.
    ASSERT_TRUE(game.wait_for("[port] TRuvDirector state 0 -> 4 (tick 1)")) << game.both();
    if (backend.pictures) {
      ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", true))
          << game.both();
    }
    ASSERT_TRUE(close_window(kWindowTitle)) << "no window titled " << kWindowTitle;
    EXPECT_EQ(0, game.wait_exit()) << game.both();
    expect_in_order(game.out(), {"[port] TApplication state 2 (area 0/0)\n", "[port] TApplication state 3 (area 0/0)\n",
                                 "[port] TApplication state 4 (area 0/0)\n", "[port] THP open Entrance.thp: 64x48, 45 frames",
                                 "[port] TApplication state 5 (area 15/0)\n", "[port] TRuvDirector state 0 -> 4"});
    EXPECT_EQ(std::string::npos, game.out().find("[port] TRuvDirector: ")) << "the stage was refused\n" << game.both();
    EXPECT_EQ(std::string::npos, game.out().find("[port] TApplication state 4 (area 15/0)")) << game.both();
    // Loading the stage frees nothing into the stage's solid heap, which would refuse it aloud.
    EXPECT_EQ(std::string::npos, game.out().find("cannot free memory block")) << game.both();
    EXPECT_NE(std::string::npos, game.err().find("[port] window closed, exiting\n")) << game.both();
    if (!backend.pictures) continue;

    // In frame order: black, the maker logo fading in and shown whole, the sound mark, the movie.
    // A picture counts as shown when two shots in a row show it: a fade changes between them.
    int logo = 0, mark = 0, movie = 0;
    bool dark_before_logo = false, previous_logo = false, previous_mark = false;
    for (int frame = kShotStep; frame <= kLastShot; frame += kShotStep) {
      Picture p;
      ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(frame) + ".bmp"), p)) << frame;
      ASSERT_EQ(kWindowWidth, p.width);
      ASSERT_EQ(kWindowHeight, p.height);
      const bool maker = shows_maker_logo(p);
      if (logo == 0 && !maker) {
        EXPECT_TRUE(shows_maker_logo_at_a_fade_level(p)) << "shot " << frame;
      }
      if (logo == 0 && maker && previous_logo) logo = frame;
      previous_logo = maker;
      if (logo == 0 && !maker && at_layout(p, 133.0f + 376.0f / 8, 170.0f + 104.0f / 4)[0] < 200) {
        dark_before_logo = true;
      }
      const bool sound = logo != 0 && shows_sound_mark(p);
      if (mark == 0 && sound && previous_mark) mark = frame;
      previous_mark = sound;
      if (mark != 0 && movie == 0 && shows_movie(p)) movie = frame;
    }
    EXPECT_NE(0, logo) << "no shot shows the maker logo whole";
    EXPECT_TRUE(dark_before_logo) << "the logo fades in from black";
    EXPECT_NE(0, mark) << "no shot after the logo shows the sound mark";
    EXPECT_NE(0, movie) << "no shot after the sound mark shows the opening movie";
  }
}

// ---- The title area's floor ----

// The frame row of a point on the floor (height 0) straight ahead at depth z: the angle below the
// view axis over the tangent of half the field of view gives its height in the frame.
double floor_row(double z) {
  const double eyeHeight = kCameraDistance * std::sin(kCameraPitch);
  const double eyeZ = -kCameraDistance * std::cos(kCameraPitch);
  const double above = kCameraPitch - std::atan(eyeHeight / (z - eyeZ));
  return (1.0 - std::tan(above) / std::tan(kHalfFovy)) * 448.0 / 2.0;
}

// Clusters of four frames shot every 100 frames; the test reads the first cluster after the
// title area's play begins.
constexpr int kFloorShotFirst = 600;
constexpr int kFloorShotLast = 2400;
constexpr int kFloorShotRun = 4;

// The floor seen from the title area's camera, and the count of the title area's goop layer: black beyond its far edge, below it the floor's
// two halves, the camera looking along +z so that the east half (x > 0) is on the left of the
// frame. The texture animation slides the texture by half its width each logic frame (two
// animation frames of a quarter), so the halves change places between logic frames: every shot
// shows one of the two arrangements, and the run of shots shows both.
// The ground probed at the middle of the title area's building every 50 frames (a one-cell height
// map: the cell at (x0, z0) of 100 x 100).
constexpr int kProbeStep = 50;
std::string building_probes() {
  const int x = static_cast<int>(fx::kTitleBuildingX), z = static_cast<int>(fx::kTitleBuildingZ);
  std::string commands;
  for (int frame = kFloorShotFirst - 200; frame <= kFloorShotLast; frame += kProbeStep) {
    commands += (commands.empty() ? "" : "|") + std::string("hmap100;1000;") + std::to_string(x) + ";" +
                std::to_string(z) + ";" + std::to_string(x + 100) + ";" + std::to_string(z + 100) + "@" +
                std::to_string(frame);
  }
  return commands;
}

// The height-map probes the program has written, by frame, from `from` on.
std::vector<std::pair<long, std::string>> probes_after(const ScratchDir& dir, long from) {
  std::vector<std::pair<long, std::string>> probes;
  const std::string prefix = "hmap_15_0_1000_f";
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const long frame = std::atol(name.c_str() + prefix.size());
    if (frame >= from) probes.emplace_back(frame, entry.path());
  }
  std::sort(probes.begin(), probes.end());
  return probes;
}

// The height of a one-cell height map file; NaN when it cannot be read.
float probed_height(const std::string& path) {
  const std::string data = read_text(path);
  if (data.size() < 31 || data.compare(0, 4, "HMP2") != 0) return NAN;
  float height;
  std::memcpy(&height, data.data() + 24, 4);
  return height;
}

// The lines of `text` that start with `prefix`, in order.
std::vector<std::string> lines_of(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    lines.push_back(text.substr(at, text.find('\n', at) - at));
  }
  return lines;
}

TEST(GameRun, TheTitleAreaShowsItsFloorTheFloorsTextureSlidesAndItsBuildingRises) {
  std::string shots;
  for (int first = kFloorShotFirst; first <= kFloorShotLast; first += 100) {
    for (int f = first; f < first + kFloorShotRun; ++f) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  }
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shots, "KVR_PORT_GOOP_LOG=1",
                    "KVR_PORT_DEBUG_CALL=" + building_probes()},
                   write_disc(dir));
  const std::string control = "[port] PADSCRIPT: stage 0 control at frame ";
  ASSERT_TRUE(game.wait_for(control)) << game.both();
  const std::string out = game.out();
  const int start = std::atoi(out.c_str() + out.find(control) + control.size());
  int first = kFloorShotFirst;
  while (first < start + 10) first += 100;
  ASSERT_LE(first, kFloorShotLast) << "play began at frame " << start << ", after the last shot";
  const int last = first + kFloorShotRun - 1;
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(last) + ".bmp: saved", true)) << game.both();
  // The building rises over 600 movement steps (two a frame) once its goop has faded, a few
  // frames into play: probes up to 500 frames in cover it. (Their lines wait in the program's
  // buffered output; their files are written at once.)
  game.wait_until([&] { return !probes_after(dir, start + 500).empty(); });
  ASSERT_FALSE(probes_after(dir, start + 500).empty()) << game.both();
  ASSERT_TRUE(close_window(kWindowTitle)) << "no window titled " << kWindowTitle;
  EXPECT_EQ(0, game.wait_exit()) << game.both();

  const std::uint8_t* west = fx::kTitleFloorWest;
  const std::uint8_t* east = fx::kTitleFloorEast;
  // The far edge at z = 60000 lies 0.18 degrees below the horizon.
  const double edge = floor_row(fx::kTitleFloorHalfSize);
  const double nearRow = floor_row(2000.0);
  ASSERT_GT(edge, 90.0);
  ASSERT_LT(edge, 110.0);
  int arrangement[2] = {0, 0};
  for (int frame = first; frame <= last; ++frame) {
    SCOPED_TRACE("shot " + std::to_string(frame));
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(frame) + ".bmp"), p));
    ASSERT_EQ(kWindowWidth, p.width);
    ASSERT_EQ(kWindowHeight, p.height);
    // Black three rows beyond the edge, across the frame; the floor three rows inside it.
    for (float x : {40.0f, 320.0f, 600.0f}) {
      const std::uint8_t* beyond = at_frame(p, x, static_cast<float>(edge - 3.0));
      EXPECT_TRUE(near(beyond, 0, 0, 0, 2)) << "beyond the floor's edge at x " << x << ": " << int(beyond[0]) << ","
                                            << int(beyond[1]) << "," << int(beyond[2]);
    }
    // Left and right of the middle, at the far edge and near the eye: one half each side.
    bool shift0 = true, shift1 = true;
    for (float y : {static_cast<float>(edge + 3.0), static_cast<float>(nearRow), 440.0f}) {
      const std::uint8_t* left = at_frame(p, 160.0f, y);
      const std::uint8_t* right = at_frame(p, 480.0f, y);
      shift0 = shift0 && near(left, east[0], east[1], east[2], 2) && near(right, west[0], west[1], west[2], 2);
      shift1 = shift1 && near(left, west[0], west[1], west[2], 2) && near(right, east[0], east[1], east[2], 2);
    }
    EXPECT_TRUE(shift0 || shift1) << "the floor's halves are not where its texture puts them: left "
                                  << int(at_frame(p, 160.0f, 300.0f)[0]) << ", right " << int(at_frame(p, 480.0f, 300.0f)[0]);
    ++arrangement[shift0 ? 0 : 1];
  }
  EXPECT_GT(arrangement[0], 0) << "no shot shows the texture unmoved (or moved by a whole width)";
  EXPECT_GT(arrangement[1], 0) << "no shot shows the texture moved by half its width";

  // The title area's goop layer: its counting pass is read back through the frame-buffer reads.
  // The fading cells go within five updates and the block of full cells never fades; nothing
  // stamps there, so the layer's count falls to the block's cells and holds through the hundreds
  // of frames up to the last shot (the layer logs a count only when it changes).
  const std::string err = game.err();
  const auto count = [](const std::string& line) { return std::atoi(line.c_str() + line.find(": ") + 2); };
  const std::vector<std::string> counts = lines_of(err, "[map] goop layer 0: ");
  ASSERT_FALSE(counts.empty()) << "no count reached the goop layer\n" << game.both();
  EXPECT_LE(count(counts.front()), static_cast<int>(fx::kTitleGoopCells + fx::kTitleFadeCells)) << counts.front();
  for (std::size_t i = 1; i < counts.size(); ++i) {
    EXPECT_LT(count(counts[i]), count(counts[i - 1])) << "count " << i + 1 << ": " << counts[i];
  }
  EXPECT_EQ(count(counts.back()), static_cast<int>(fx::kTitleGoopCells)) << counts.back();

  // The building's gate, the layer model's joint over the fading cells: its counts come back
  // through its own counting pass, all of its cells at first, none once they have faded.
  const std::vector<std::string> gate = lines_of(err, "[map] goop joint 0: ");
  ASSERT_FALSE(gate.empty()) << "no count reached the building's goop joint\n" << game.both();
  EXPECT_EQ(count(gate.front()), static_cast<int>(fx::kTitleFadeCells)) << gate.front();
  EXPECT_EQ(count(gate.back()), 0) << gate.back();

  // Under 10 counted texels the event starts: the building, lowered by its height, rises with
  // its moving collision by 500 / 600 each movement step until it stands on its static
  // collision at its full height. The probes follow it: the floor or a rise of whole steps,
  // never falling, and the full height to the end.
  const float step = fx::kTitleBuildingHeight / 600.0f;
  // Each probe runs at the first frame of the stage's tooling at or after its own.
  std::vector<float> heights;
  for (const auto& [frame, file] : probes_after(dir, 0)) heights.push_back(probed_height(file));
  ASSERT_GE(heights.size(), 10u) << game.out();
  int rising = 0;
  for (std::size_t i = 0; i < heights.size(); ++i) {
    SCOPED_TRACE("probe " + std::to_string(i));
    const float steps = heights[i] / step;
    EXPECT_NEAR(steps, std::round(steps), 0.05f) << heights[i];
    EXPECT_GE(heights[i], 0.0f);
    EXPECT_LE(heights[i], fx::kTitleBuildingHeight);
    if (i > 0) {
      EXPECT_GE(heights[i], heights[i - 1]);
    }
    if (heights[i] > 0.0f && heights[i] < fx::kTitleBuildingHeight) ++rising;
  }
  EXPECT_GT(rising, 0) << "no probe saw the building rising";
  EXPECT_EQ(heights.back(), fx::kTitleBuildingHeight);
}

// START, B and X held on port 0 for 50 frames, from `frame` frames into application state `state`.
std::string reset_keys(int state, int frame) {
  std::string keys;
  for (int f = frame; f < frame + 50; f += 10) {
    keys += std::string(keys.empty() ? "" : ",") + "s" + std::to_string(state) + "+" + std::to_string(f) + ":Return+E+Q";
  }
  return keys;
}

TEST(GameRun, AResetHeldOnPort0DuringTheLogosEndsTheGame) {
  // START, B and X (Return, E and Q on the keyboard over port 0), counted from the logos' first
  // frame (state 3) however long the boot takes.
  const std::string keys = reset_keys(3, 10);
  for (const Backend& backend : backends()) {
    SCOPED_TRACE(backend.name);
    ScratchDir dir;
    const std::string disc = write_disc(dir);
    std::vector<std::string> env = backend.env;
    env.push_back("KVR_PORT_KEYSCRIPT=" + keys);
    GameProcess game(dir, env, disc);
    EXPECT_EQ(0, game.wait_exit()) << game.both();
    expect_in_order(game.out(), {"[port] TApplication state 3 (area 0/0)\n", "[port] TApplication state 7 (area 0/0)\n",
                                 "[port] OSResetSystem(0, 0x0, 0): exiting\n"});
    EXPECT_EQ(std::string::npos, game.out().find("[port] TApplication state 4")) << game.both();
  }
}

// After the logos the boot heap is gone; the pads live on: a reset in the title area goes back to
// the opening movie. A first start (no save yet) logs no error.
TEST(GameRun, AResetInTheTitleAreaReturnsToTheOpening) {
  ScratchDir dir;
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_KEYSCRIPT=" + reset_keys(5, 30)}, write_disc(dir));
  ASSERT_TRUE(game.wait_for("[port] TApplication state 4 (area 15/0)")) << game.both();
  ASSERT_TRUE(close_window(kWindowTitle)) << "no window titled " << kWindowTitle;
  EXPECT_EQ(0, game.wait_exit()) << game.both();
  expect_in_order(game.out(), {"[port] TApplication state 3 (area 0/0)\n", "[port] TApplication state 5 (area 15/0)\n",
                               "[port] TRuvDirector state 0 -> 4", "[port] TApplication state 4 (area 15/0)\n"});
  EXPECT_EQ(std::string::npos, game.err().find("ERROR")) << game.both();
}

// How often `text` occurs in `in`.
int count_of(const std::string& in, const std::string& text) {
  int n = 0;
  for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size())) ++n;
  return n;
}

// Stage data that cannot be loaded stops the game at the fatal disc message, said once: no loop
// through the opening and the title. The window still ends it. On Vulkan the message's band shows:
// (255, 0, 0) at alpha 200 over black across the screen, frame lines 150 to 300 (166 to 316 in
// its projection, whose top is 16).
TEST(GameRun, AStageThatCannotBeLoadedStopsAtTheDiscMessage) {
  constexpr int kShotEvery = 300;
  constexpr int kShots = 20;
  std::string shots;
  for (int i = 1; i <= kShots; ++i) shots += (i == 1 ? "" : ",") + std::to_string(i * kShotEvery);
  for (Backend backend : backends()) {
    SCOPED_TRACE(backend.name);
    if (backend.pictures) backend.env = {"KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shots};
    ScratchDir dir;
    fx::GameDiscOptions options;
    options.damaged = {"data/scene/area15_0.arc"};
    const std::string disc = dir / "game.iso";
    ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(fx::game_disc_layout(options)).bytes);
    GameProcess game(dir, backend.env, disc);
    ASSERT_TRUE(game.wait_for("could not be loaded from the disc")) << game.both();
    // 1200 frames or more after it: many rounds of the opening (45 frames) and the title.
    const std::string frameLine = "[port] frame ";
    const int seen = count_of(game.err(), frameLine);
    const int shot = count_of(game.err(), ".bmp: saved");
    game.wait_until([&] { return count_of(game.err(), frameLine) >= seen + 3; });
    ASSERT_GE(count_of(game.err(), frameLine), seen + 3) << game.both();
    ASSERT_TRUE(close_window(kWindowTitle)) << "no window titled " << kWindowTitle;
    EXPECT_EQ(0, game.wait_exit()) << game.both();
    const std::string out = game.out();
    const std::string title = "[port] TApplication state 5 (area 15/0)";
    ASSERT_NE(std::string::npos, out.find(title)) << game.both();
    EXPECT_EQ(out.find(title), out.rfind(title)) << "the title area was entered again\n" << game.both();
    EXPECT_EQ(1, count_of(out, "[port] the data of area 15 scenario 0 could not be loaded")) << game.both();
    EXPECT_EQ(std::string::npos, out.find("cannot free memory block")) << game.both();
    if (!backend.pictures) continue;
    // A shot taken a whole shot period after the message.
    ASSERT_LT(shot + 1, kShots) << game.both();
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string((shot + 2) * kShotEvery) + ".bmp"), p)) << game.both();
    for (const float x : {5.0f, 320.0f, 635.0f}) {
      SCOPED_TRACE(x);
      EXPECT_TRUE(near(at_frame(p, x, 155.0f), 200, 0, 0, 3));
      EXPECT_TRUE(near(at_frame(p, x, 140.0f), 0, 0, 0, 2));
      EXPECT_TRUE(near(at_frame(p, x, 310.0f), 0, 0, 0, 2));
    }
    EXPECT_TRUE(near(at_frame(p, 5.0f, 295.0f), 200, 0, 0, 3));
  }
}

// A bug report saved in the title stage: the save's memory, taken on the game thread, comes from
// the process heap, never from the stage's heap, which cannot give single blocks back.
TEST(GameRun, ABugReportSavedInAStageLeavesTheStagesHeapAlone) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::copy_file(KVR_PORT_EXE, dir / "bin/kvr_port");
  GameProcess game(dir, {"KVR_PORT_BUGREPORT=1", "KVR_PORT_TEST_F9=900"}, write_disc(dir), dir / "bin/kvr_port");
  EXPECT_EQ(0, game.wait_exit()) << game.both();
  const std::string out = game.out(), err = game.err();
  // The stage was loading or running by then (600 frames past the boot's).
  ASSERT_NE(std::string::npos, out.find("[port] TApplication state 5 (area 15/0)")) << game.both();
  ASSERT_NE(std::string::npos, err.find("[port] bugreport: saving (f9)")) << game.both();
  EXPECT_NE(std::string::npos, err.find("[port] bugreport: KVR_PORT_TEST_F9 done, exiting")) << game.both();
  EXPECT_EQ(std::string::npos, out.find("cannot free memory block")) << out.substr(0, 4000);
  EXPECT_EQ(std::string::npos, err.find("cannot free memory block"));
}

// Broken or odd files on the disc are each refused with a message; the game goes on without them,
// reaches the title area and ends cleanly when the window is closed. Files the stage reads while
// its solid heap is current leave nothing to be freed into it.
TEST(GameRun, BrokenDiscFilesAreLeftOutAndTheGameGoesOn) {
  enum class Damage { HeaderOnly, CutArchive, Fifo, EndlessDevice, CutInStage, CutInHero };
  struct Case {
    const char* file;
    Damage damage;
    const char* says;  // a line the refusal must print, if the case checks one
  } cases[] = {
      {"data/halvorn.arc", Damage::HeaderOnly, nullptr},
      // An archive header whose tables run past the file's end.
      {"data/common.arc", Damage::CutArchive, "[port] /data/common.arc: its image of 64 bytes is no archive"},
      {"data/common.arc", Damage::Fifo, nullptr},
      {"data/halvorn.arc", Damage::EndlessDevice, nullptr},
      // Files of the title stage's archive cut after 40 bytes: the texture animation and the collision.
      {"map/map/map.btk", Damage::CutInStage, "/scene/map/map/map.btk: TTK1 block at 0x20: the block needs"},
      {"map/map.col", Damage::CutInStage, "[map] collision file /scene/map/map.col refused: vertex table outside the file"},
      // The goop layer's model, which the rising building's event counts on.
      {"map/pollution/pollution00.bmd", Damage::CutInStage,
       "/scene/map/pollution/pollution00.bmd: INF1 block at 0x20: the block needs 0x18 bytes, it has 0x8"},
      // The stage's goop texture for the player's skin: the dummy stays.
      {"map/pollution/h_ruv_rak.bti", Damage::CutInStage,
       "[player] /scene/map/pollution/H_ruv_rak.bti: not a sound texture image; skipped"},
      // Files of the hero archive, which the stage's player reads: an animation, and one of the
      // five hands, without which the four made are dropped again.
      {"bck/ruv_wait.bck", Damage::CutInHero,
       "/ruvio/bck/ruv_wait.bck: ANK1 block at 0x20: the block needs 0x24 bytes, it has 0x8"},
      {"bmd/ruv_hnd2r.bmd", Damage::CutInHero, "[player] /ruvio/bmd/ruv_hnd2r.bmd: no hand model; skipped"},
      // The water gun's body: no gun drawn, no matrix effects on it, no skin for the nozzles.
      {"watergun2/body/wg_mdl1.bmd", Damage::CutInHero,
       "/ruvio/watergun2/body/wg_mdl1.bmd: INF1 block at 0x20: the block needs 0x18 bytes, it has 0x8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " damage " + std::to_string(static_cast<int>(c.damage)));
    ScratchDir dir;
    ::fixtures::disc::DiscLayout layout = fx::game_disc_layout();
    std::string disc;
    const bool inStage = c.damage == Damage::CutInStage || c.damage == Damage::CutInHero;
    if (c.damage == Damage::CutArchive || inStage) {
      fx::GameDiscOptions options;
      (c.damage == Damage::CutArchive ? options.damaged
       : c.damage == Damage::CutInStage ? options.damagedInStage
                                         : options.damagedInHero) = {c.file};
      disc = dir / "game.iso";
      ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(fx::game_disc_layout(options)).bytes);
    } else if (c.damage == Damage::HeaderOnly) {
      for (::fixtures::disc::DiscFile& f : layout.files) {
        if (f.path == c.file) f.contents.resize(40);
      }
      disc = dir / "game.iso";
      ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(layout).bytes);
    } else {
      // An extracted folder where the file is something a read would block on or never end.
      disc = dir / "game";
      ::fixtures::disc::write_extracted_folder(disc, layout, ::fixtures::disc::make_plain_disc(layout));
      const std::string path = disc + "/files/" + c.file;
      ASSERT_EQ(0, unlink(path.c_str()));
      const int made = c.damage == Damage::Fifo ? mkfifo(path.c_str(), 0644) : symlink("/dev/zero", path.c_str());
      ASSERT_EQ(0, made);
    }
    GameProcess game(dir, {"KVR_PORT_NULLGFX=1"}, disc);
    ASSERT_TRUE(game.wait_for("[port] TApplication state 5 (area 15/0)")) << game.both();
    // The stage's own files are read after the title area is entered.
    if (inStage) {
      ASSERT_TRUE(game.wait_for(c.says)) << game.both();
    }
    ASSERT_TRUE(close_window(kWindowTitle)) << "no window titled " << kWindowTitle;
    EXPECT_EQ(0, game.wait_exit()) << game.both();
    EXPECT_NE(std::string::npos, game.err().find("[port] window closed, exiting\n")) << game.both();
    if (c.says != nullptr) {
      EXPECT_EQ(1, count_of(game.out(), c.says)) << game.both();
    }
    EXPECT_EQ(std::string::npos, game.out().find("cannot free memory block")) << game.both();
  }
}

// The window closed in each state before the title: during boot (the loader thread reading the
// disc), the logos and the opening movie. Each ends at once with code 0.
TEST(GameRun, TheWindowClosedInEachStateEndsTheGame) {
  for (const char* state : {"[port] TApplication state 2 (area 0/0)\n", "[port] TApplication state 3 (area 0/0)\n",
                            "[port] THP open Entrance.thp"}) {
    SCOPED_TRACE(state);
    ScratchDir dir;
    GameProcess game(dir, {"KVR_PORT_NULLGFX=1"}, write_disc(dir));
    ASSERT_TRUE(game.wait_for(state)) << game.both();
    ASSERT_TRUE(close_window(kWindowTitle)) << "no window titled " << kWindowTitle;
    EXPECT_EQ(0, game.wait_exit()) << game.both();
    EXPECT_NE(std::string::npos, game.err().find("[port] window closed, exiting\n")) << game.both();
  }
}

// ---- The player's body ----
// The player at the hero's start (the origin, facing +z) of a plain stage, whose camera keeps the
// same defaults as the title area's, is drawn in its body's flat colour: the torso's front face
// (z = -30, x within 40 of the middle, y from 10 to 130) seen from the camera, with the floor beside
// it. The body's shape 4, a box around the torso in another colour, stays hidden. (In the title
// area the player keeps to its strip behind the camera.)
// At a display rate of 60 the window shows display frames drawn between the logic frames too:
// the stage they redraw is the same.
TEST(GameRun, ThePlayerIsDrawnInItsBodysColour) {
  for (const char* rate : {"30", "60"}) {
    SCOPED_TRACE(rate);
    ScratchDir dir;
    GameProcess game(dir, {"KVR_PORT_WARP=7", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + play_shot_list(),
                           std::string("KVR_PORT_FPS=") + rate, "KVR_PORT_INTERP_LOG=1"},
                     write_stage_disc(dir));
    const int shot = shot_after_play(game);
    ASSERT_GT(shot, 0) << "no shot after play began\n" << game.both();
    ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(shot) + ".bmp: saved", true)) << game.both();
    ASSERT_TRUE(close_window(kWindowTitle)) << "no window titled " << kWindowTitle;
    EXPECT_EQ(0, game.wait_exit()) << game.both();
    const bool displayFrames = game.text(GameProcess::Stream::kErr).find(" display frame alpha ") != std::string::npos;
    EXPECT_EQ(displayFrames, std::string(rate) == "60");
    // Every texture matrix of the disc's materials is reproduced exactly, so none is refused.
    std::istringstream lines(game.text(GameProcess::Stream::kErr));
    int checked = 0;
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find(" rejected, joints");
      if (line.rfind("[interp]", 0) != 0 || at == std::string::npos) continue;
      ++checked;
      const std::size_t slash = line.rfind("/ ", at);
      ASSERT_NE(slash, std::string::npos) << line;
      EXPECT_EQ(line.substr(slash + 2, at - slash - 2), "0") << line;
    }
    EXPECT_EQ(checked > 0, displayFrames);

    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), p));
    const std::uint8_t* body = fx::kHeroBodyColor;
    const double front = fx::kHeroTorsoMin[2];
    for (double y : {30.0, 70.0, 110.0}) {
      const double row = frame_row(y, front);
      for (double x : {-20.0, 0.0, 20.0}) {
        const std::uint8_t* at = at_frame(p, static_cast<float>(320.0 + frame_column_offset(x, y, front)), static_cast<float>(row));
        EXPECT_TRUE(near(at, body[0], body[1], body[2], 3))
            << "torso at (" << x << ", " << y << "), frame row " << row << ": " << int(at[0]) << "," << int(at[1]) << ","
            << int(at[2]);
      }
      // Beside the torso (40 wide each way), the floor of either half.
      for (double x : {-120.0, 120.0}) {
        const std::uint8_t* at = at_frame(p, static_cast<float>(320.0 + frame_column_offset(x, y, front)), static_cast<float>(row));
        const bool floor = near(at, fx::kTitleFloorWest[0], fx::kTitleFloorWest[1], fx::kTitleFloorWest[2], 3) ||
                           near(at, fx::kTitleFloorEast[0], fx::kTitleFloorEast[1], fx::kTitleFloorEast[2], 3);
        EXPECT_TRUE(floor) << "beside the torso at (" << x << ", " << y << "): " << int(at[0]) << "," << int(at[1]) << ","
                           << int(at[2]);
      }
    }
  }
}

}  // namespace
