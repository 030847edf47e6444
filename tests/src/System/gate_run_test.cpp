// The real kvr_port on the synthetic game disc, on lavapipe: on the gates' stage
// (tools/fixtures/game_disc/stage_gates.h) the gate stays closed and unseen until its flag is set
// and the stage entered again; then the one-up mushroom walks to the real player, who takes it (a
// life more), and the player, placed by a debug call and falling into the gate's box, is taken into
// its warp, which asks for the next stage. The director's trace shows the lives and the next stage;
// window shots show the gate's quad where the scene places it only once it is open.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/game_disc/stage_gates.h"

namespace {

using namespace game_process;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

std::string gate_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::gate_stage_file());
  // The stage the gate's warp asks for.
  options.extraFiles.push_back({"data/scene/area2_0.arc", fx::stage_scene_archive(fx::stage_scene())});
  return write_disc(dir, options);
}

std::string hex(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}
// Frames from the stage's first control: the gate's flag set, the stage entered again (its code
// holds the area plus one), then the player set down over the gate's box.
constexpr int kFlagAt = 30, kReloadAt = 60, kIntoGateAt = 700;
// In the gate's box more than 200 from its centre (no push), low enough to be inside it.
constexpr float kIntoGateZ = fx::kGateAt.z - 250.0f, kIntoGateY = 100.0f;
std::string debug_calls() {
  return "KVR_PORT_DEBUG_CALL=flag" + hex(fx::kGateOpenFlag) + "@+" + std::to_string(kFlagAt) + "|stage" +
         hex(static_cast<unsigned>(fx::kGateArea + 1) << 8) + "@+" + std::to_string(kReloadAt) + "|tp0;" +
         std::to_string(static_cast<int>(kIntoGateY)) + ";" + std::to_string(static_cast<int>(kIntoGateZ)) + "@+" +
         std::to_string(kIntoGateAt);
}

// In the stage entered again the player jumps where he stands, every half second: at the start,
// where the mushroom comes to him, and in the gate's box once he is set down there.
std::string pad_script() { return "+1@0-20000/30;6:A"; }

// Window shots every 25 program frames; those the test looks at are picked by the trace. He jumps
// every other press, once in 60 frames, and the frame of his jumps the shots fall on differs from run
// to run: shots 30 frames apart fell only on two frames of his jumps, in some runs both with him high
// over the floor; 25 apart, they fall on every fifth frame of his jumps in turn.
constexpr int kShotStep = 25, kLastShot = 1500;
std::string shot_list() {
  std::string shots;
  for (int f = kShotStep; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

// The director's trace: the lives and the next stage at each change, with the line's offset.
struct Dir {
  unsigned frame = 0, state = 0, act = 0, lives = 0, nextArea = 0, nextScenario = 0;
  std::size_t at = 0;
};
std::vector<Dir> dir_lines(const std::string& out) {
  std::vector<Dir> ds;
  std::istringstream lines(out);
  std::size_t at = 0;
  for (std::string line; std::getline(lines, line); at += line.size() + 1) {
    Dir d;
    unsigned mode = 0, flags = 0, hp = 0, shines = 0;
    if (std::sscanf(line.c_str(), "[trace] f%u dir state %u mode %u flags %x | ruvio act %x hp %u | lives %u shines %u next %u/%u",
                    &d.frame, &d.state, &mode, &flags, &d.act, &hp, &d.lives, &shines, &d.nextArea, &d.nextScenario) == 10) {
      d.at = at;
      ds.push_back(d);
    }
  }
  return ds;
}

// A family's lines ("[family] f<frame> text").
struct Family {
  unsigned frame = 0;
  std::string text;
};
std::vector<Family> family_lines(const std::string& out, const std::string& family) {
  std::vector<Family> fs;
  const std::string head = "[" + family + "] f";
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(head, 0) != 0) continue;
    Family f;
    int used = 0;
    if (std::sscanf(line.c_str() + head.size(), "%u %n", &f.frame, &used) != 1) continue;
    f.text = line.substr(head.size() + static_cast<std::size_t>(used));
    fs.push_back(f);
  }
  return fs;
}
unsigned control_frame(const std::string& out, int stage) {
  const std::string head = "[port] PADSCRIPT: stage " + std::to_string(stage) + " control at frame ";
  const std::size_t at = out.find(head);
  unsigned frame = 0;
  return at != std::string::npos && std::sscanf(out.c_str() + at + head.size(), "%u", &frame) == 1 ? frame : 0;
}

// Points of the gate's quad in a window shot: across its middle, from below to above its centre.
struct Sample {
  double column, row;
  const std::uint8_t* pixel;
};
std::vector<Sample> gate_samples(const Picture& p, const camera::View& view) {
  std::vector<Sample> samples;
  for (double dy : {-0.4, 0.0, 0.4})
    for (double dx : {-0.5, 0.0, 0.5}) {
      const camera::FramePoint f = camera::project(view, fx::kGateAt.x + dx * fx::kGateHalfWidth,
                                                   fx::kGateHeight + dy * fx::kGateHalfHeight, fx::kGateAt.z);
      samples.push_back({f.column, f.row, at_frame(p, f.column, f.row)});
    }
  return samples;
}

// Where the player stands in a frame ("ruvio pos", traced every frame).
bool hero_at(const std::string& out, unsigned frame, double (&pos)[3]) {
  const std::string head = "[trace] f" + std::to_string(frame) + " ruvio pos ";
  const std::size_t at = out.find(head);
  return at != std::string::npos &&
         std::sscanf(out.c_str() + at + head.size(), "%lf %lf %lf", &pos[0], &pos[1], &pos[2]) == 3;
}
// The part of the frame the player may cover: a box around him, seen from the camera, whatever his
// facing. His head's top is 170 above his feet, his cap's higher, and his jump's animation lifts his
// whole body up to 40 more (on a loaded machine, shots late in his jumps showed the cap over a box
// 210 high); the backpack's nozzle hangs about 80 out at his side, beyond his hands (55). He stands
// between the camera and the gate and jumps where he stands, so in a jump he covers points of the
// quad.
struct Rect {
  double left, top, right, bottom;
  bool holds(double column, double row) const { return column >= left && column <= right && row >= top && row <= bottom; }
};
Rect hero_rect(const camera::View& view, const double (&pos)[3]) {
  constexpr double kSide = 100.0, kBelow = 10.0, kAbove = 250.0;
  Rect r{1e9, 1e9, -1e9, -1e9};
  for (int corner = 0; corner < 8; ++corner) {
    const camera::FramePoint f =
        camera::project(view, pos[0] + ((corner & 1) != 0 ? kSide : -kSide), pos[1] + ((corner & 2) != 0 ? kAbove : -kBelow),
                        pos[2] + ((corner & 4) != 0 ? kSide : -kSide));
    r = {std::min(r.left, f.column), std::min(r.top, f.row), std::max(r.right, f.column), std::max(r.bottom, f.row)};
  }
  return r;
}
// The gate quad's magenta (the floor is green and orange, the sky black): red and blue high, green
// low, with the leeway of the far quad's shading; but not the player's body's, of the same hue, which
// would pass an undrawn quad wherever he stood outside his box.
bool gate_magenta(const std::uint8_t* p) {
  return p[0] > 180 && p[2] > 160 && p[1] < 100 &&
         !near(p, fx::kHeroBodyColor[0], fx::kHeroBodyColor[1], fx::kHeroBodyColor[2], 3);
}
std::string rgb(const std::uint8_t* p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// The output's lines holding `text` (for failure messages).
std::string lines_with(const std::string& out, const std::string& text) {
  std::string found;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.find(text) != std::string::npos) found += line + "\n";
  return found.substr(0, 6000);
}

TEST(GateRun, ThePlayerTakesAOneUpMushroomAndJumpsIntoAnOpenGate) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kGateArea), "KVR_PORT_TRACE=move,pos,gate,mushroom",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list(), "KVR_PORT_PADSCRIPT=" + pad_script(),
                    debug_calls()},
                   gate_disc(dir));
  ASSERT_TRUE(game.wait_for("[gate] f")) << game.both().substr(0, 20000);
  // Taken into the gate: the director's next line asks for the warp's stage.
  ASSERT_TRUE(game.wait_until([&] {
    const std::string out = game.out();
    const std::size_t taken = out.find(" gate Gate takes the hero ");
    return taken != std::string::npos && out.find(" next 2/", taken) != std::string::npos;
  })) << game.out().substr(0, 30000);
  const std::string out = game.out();
  // The program's own lines and the families' may reach the output out of order: everything is
  // told by the frames the lines carry.
  const std::vector<Dir> dirs = dir_lines(out);
  const unsigned firstControl = control_frame(out, 0), secondStart = control_frame(out, 1);
  unsigned reloadFrame = 0;
  for (const Dir& d : dirs)
    if (reloadFrame == 0 && d.frame > firstControl && d.state == 9) reloadFrame = d.frame;
  ASSERT_TRUE(firstControl > 0 && reloadFrame > firstControl && secondStart > reloadFrame)
      << firstControl << " " << reloadFrame << " " << secondStart;
  const std::vector<Family> gate = family_lines(out, "gate");
  const std::vector<Family> mushroom = family_lines(out, "mushroom");

  // ---- The gate: closed in the first stay (its flag clear) and never performed there; set up
  // open once the stage is entered again with the flag set. ----
  std::vector<std::string> setUps;
  for (const Family& g : gate) {
    if (g.text.rfind("gate Gate set up ", 0) == 0) setUps.push_back(g.text);
    if (g.text.rfind("gate Gate frame ", 0) == 0) { EXPECT_GT(g.frame, reloadFrame) << "the closed gate was performed"; }
  }
  ASSERT_EQ(setUps.size(), 2u) << lines_with(out, "[gate] ").substr(0, 2000);
  EXPECT_EQ(setUps[0], "gate Gate set up fade 0 mode 1 hold 0 open 0");
  EXPECT_EQ(setUps[1], "gate Gate set up fade 0 mode 1 hold 0 open 1");

  // ---- The mushroom: in the second stay it comes to the player, who takes it: a life more. It
  // circles him for 180 frames (its counter 1 to 180, one a frame) and then goes. ----
  unsigned takenFrame = 0, goneFrame = 0;
  std::vector<int> circling;
  for (const Family& m : mushroom) {
    if (m.frame < secondStart) continue;
    if (takenFrame == 0 && m.text.rfind("mushroom taken at ", 0) == 0) takenFrame = m.frame;
    int counter = 0;
    if (takenFrame != 0 && goneFrame == 0 && std::sscanf(m.text.c_str(), "mushroom circling %d", &counter) == 1)
      circling.push_back(counter);
    if (takenFrame != 0 && goneFrame == 0 && m.text.rfind("mushroom gone at ", 0) == 0) goneFrame = m.frame;
  }
  ASSERT_GT(takenFrame, 0u) << "the player never took the mushroom\n" << lines_with(out, "mushroom taken");
  ASSERT_GT(goneFrame, takenFrame) << "the taken mushroom never went";
  ASSERT_EQ(circling.size(), 180u);
  for (int i = 0; i < 180; ++i) ASSERT_EQ(circling[static_cast<std::size_t>(i)], i + 1);
  unsigned livesBefore = 0, livesAfter = 0;
  for (const Dir& d : dirs) {
    if (d.frame > secondStart && d.frame < takenFrame) livesBefore = d.lives;
    if (d.frame >= takenFrame && livesAfter == 0) livesAfter = d.lives;
  }
  ASSERT_GT(livesBefore, 0u);
  EXPECT_EQ(livesAfter, livesBefore + 1) << "taking the mushroom did not add a life";

  // ---- The warp: set down in the box and jumping, the player is taken; his warp status (0x1336)
  // asks for area 2, whatever the scenario. ----
  unsigned intoFrame = 0;
  for (const Family& g : gate)
    if (intoFrame == 0 && g.frame > goneFrame && g.text.rfind("gate Gate takes the hero ", 0) == 0) intoFrame = g.frame;
  ASSERT_GT(intoFrame, goneFrame);
  bool warped = false;
  for (const Dir& d : dirs) {
    if (d.frame < intoFrame || d.act != 0x1336u) continue;
    EXPECT_EQ(d.nextArea, 2u);
    warped = true;
    break;
  }
  EXPECT_TRUE(warped) << "no warp status after the gate took him";

  // ---- The gate drawn only while open: window shots of each stay's play, the player at the start
  // and the gate's quad far ahead of him; its colour shows where the scene places the quad in the
  // second stay only (once the mushroom has gone). ----
  // The open gate's shots come after the mushroom has gone (it circled the player high enough to
  // pass before the gate) and well before the player is set down at the gate. Every shot of each window, in order: the first where the player leaves most of the points
  // uncovered is checked.
  std::vector<std::pair<int, unsigned>> closedShots, openShots;
  const auto shots_found = [&] {
    closedShots.clear(), openShots.clear();
    const camera::ShotStates states(game.out(), game.err());
    bool past = false;
    for (int f = kShotStep; f <= kLastShot; f += kShotStep) {
      const int shown = states.state(f);
      if (shown < 0) continue;
      const unsigned s = static_cast<unsigned>(shown);
      // Once the stage's fade-in is over (15 frames after the first control, the floor was still
      // dimmed).
      if (s > firstControl + 30 && s + 5 < reloadFrame) closedShots.push_back({f, s});
      if (s > goneFrame + 30 && s + 60 < intoFrame) openShots.push_back({f, s});
      past = past || s + 60 >= intoFrame || f == kLastShot;
    }
    // Twelve open shots fall on every fifth frame of his jumps: some catch him low enough.
    return !closedShots.empty() && !openShots.empty() && (past || openShots.size() >= 12);
  };
  ASSERT_TRUE(game.wait_until(shots_found)) << "closed shots " << closedShots.size() << " open shots " << openShots.size()
                                            << "\n" << game.err().substr(0, 5000);
  for (const bool open : {false, true}) {
    bool checked = false;
    std::string covered;
    for (const auto& [shot, frame] : open ? openShots : closedShots) {
      SCOPED_TRACE(std::string(open ? "open" : "closed") + " shot " + std::to_string(shot) + " of frame " +
                   std::to_string(frame));
      ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(shot) + ".bmp: saved", true)) << game.err();
      camera::View view{};
      ASSERT_TRUE(camera::view_at_shot(game.out(), static_cast<int>(frame), view));
      double hero[3];
      ASSERT_TRUE(hero_at(game.out(), frame, hero)) << "no position line for frame " << frame;
      const Rect player = hero_rect(view, hero);
      Picture picture;
      ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), picture));
      std::vector<Sample> samples;
      for (const Sample& s : gate_samples(picture, view)) {
        ASSERT_TRUE(s.column > 8 && s.column < 632 && s.row > 8 && s.row < 440) << s.column << ", " << s.row;
        if (!player.holds(s.column, s.row)) samples.push_back(s);
      }
      if (samples.size() < 5) {
        covered += " " + std::to_string(shot);
        continue;
      }
      checked = true;
      int magenta = 0, floor = 0;
      std::string seen = "player in columns " + std::to_string(static_cast<int>(player.left)) + "-" +
                         std::to_string(static_cast<int>(player.right)) + ", rows " +
                         std::to_string(static_cast<int>(player.top)) + "-" + std::to_string(static_cast<int>(player.bottom)) + ":";
      for (const Sample& s : samples) {
        magenta += gate_magenta(s.pixel) ? 1 : 0;
        floor += near(s.pixel, fx::kTitleFloorWest[0], fx::kTitleFloorWest[1], fx::kTitleFloorWest[2], 3) ||
                         near(s.pixel, fx::kTitleFloorEast[0], fx::kTitleFloorEast[1], fx::kTitleFloorEast[2], 3)
                     ? 1
                     : 0;
        seen += " (" + std::to_string(static_cast<int>(s.column)) + ", " + std::to_string(static_cast<int>(s.row)) +
                ") " + rgb(s.pixel);
      }
      // Open, the quad shows there in its hue (one point may fall on the player's outline where
      // the box around him is tight); how near its own colour it comes follows its fade, which the
      // player's nearness sets frame by frame (about 0.9 at most in a quiet run, less under load),
      // so only the hue is asked. Closed, the floor behind it shows.
      const int n = static_cast<int>(samples.size());
      if (open) {
        EXPECT_GE(magenta, n - 1) << seen;
      } else {
        EXPECT_EQ(magenta, 0) << seen;
        EXPECT_EQ(floor, n) << seen;
      }
      break;
    }
    EXPECT_TRUE(checked) << (open ? "open" : "closed") << ": the player covered the quad in every shot:" << covered;
  }
}

}  // namespace
