// The real kvr_port on the synthetic game disc, on lavapipe: the tub's stage
// (tools/fixtures/game_disc/stage_bath.h), the player standing at the start with the tub's sphere
// ahead. The water binds to the tub, its balls settle in the sphere's bottom, and a window shot
// shows them composited over the frame: where the balls overlap along a pixel's ray the water's
// colour lies over the picture at 5/8; beside the sphere the picture is as it was.
// In the tub's low form the player, driven by a pad script, walks to the tub's rim and hip-drops
// there: the tub tips toward him, which a window shot of its model shows; then a super hip drop
// on the grip before him cracks it; at last the tub overturns and the stage finishes.
// With its parameter file asking for the height field instead, the water draws its depth pass once
// a frame and reads its copies back: each height the water gives matches the highest ball top over
// the point among the balls traced for the pass whose read-back reached memory before that frame.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/fixtures/model/model_writer.h"

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/stage_bath.h"

namespace {

using namespace game_process;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

std::string bath_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  fx::add_bath_perform_entries(options);
  options.extraFiles.push_back(fx::bath_stage_file());
  return write_disc(dir, options);
}

TEST(BathRun, TheBallsSettledInTheTubShowTheWaterColourInAWindowShot) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kBathArea) + "," + std::to_string(fx::kBathScenario), "KVR_PORT_TRACE=move,pos,mapobj6",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + play_shot_list(), "KVR_PORT_PADSCRIPT=+5000-5001:A"},
                   bath_disc(dir));
  ASSERT_TRUE(game.wait_for("bathwater-bound")) << game.both().substr(0, 20000);
  const int shot = shot_after_play(game);
  ASSERT_GT(shot, 0) << game.both().substr(0, 20000);
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(shot) + ".bmp: saved", true)) << game.err();
  const int shown = camera::wait_shot_state(game, shot);
  const std::string out = game.out();
  EXPECT_EQ(out.find("unknown map object"), std::string::npos);
  ASSERT_GE(shown, 0) << "no frame logged for shot " << shot;
  camera::View view{};
  ASSERT_TRUE(camera::view_at_shot(out, shown, view));
  Picture picture;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), picture));

  // Points seen through the water, each with the picture it lies over shown where no water is:
  // the middle of the sphere's lower part, where the settled balls lie many deep along the ray,
  // over the sky, whose colour the frame's left edge shows on the same row (the balls reach at
  // most 3000 + 900 aside, well inside it); and the far floor behind the tub, on the floor's left
  // (+x) half, seen under the lowest balls, over the same half's floor near the start, in front of
  // every ball.
  struct Probe {
    double x, y, z;
    bool leftEdge;
    double refX, refY, refZ;
    const char* what;
  };
  const Probe probes[] = {
      {0.0, 500.0, fx::kBathTubZ, true, 0, 0, 0, "low in the tub, over the sky"},
      {0.0, 800.0, fx::kBathTubZ, true, 0, 0, 0, "halfway to the water level, over the sky"},
      {1000.0, 0.0, fx::kBathTubZ + 2000.0, false, 300.0, 0.0, 800.0, "the far floor under the lowest balls"},
  };
  for (const Probe& p : probes) {
    const camera::FramePoint water = camera::project(view, p.x, p.y, p.z);
    const camera::FramePoint ref =
        p.leftEdge ? camera::FramePoint{2.0, water.row} : camera::project(view, p.refX, p.refY, p.refZ);
    ASSERT_TRUE(water.row > 4.0 && water.row < 444.0 && water.column > 4.0 && water.column < 636.0)
        << p.what << ": outside the frame at (" << water.column << ", " << water.row << ")";
    ASSERT_TRUE(ref.row > 0.0 && ref.row < 448.0 && ref.column > 0.0 && ref.column < 640.0) << p.what;
    const std::uint8_t* w = at_frame(picture, water.column, water.row);
    const std::uint8_t* b = at_frame(picture, ref.column, ref.row);
    int want[3];
    for (int c = 0; c < 3; ++c) want[c] = static_cast<int>(std::lround(0.625 * fx::kBathWaterColour[c] + 0.375 * b[c]));
    EXPECT_TRUE(near(w, want[0], want[1], want[2], 3))
        << p.what << " at frame (" << water.column << ", " << water.row << "): " << int{w[0]} << "," << int{w[1]} << ","
        << int{w[2]} << ", expected " << want[0] << "," << want[1] << "," << want[2] << " over " << int{b[0]} << ","
        << int{b[1]} << "," << int{b[2]} << " at (" << ref.column << ", " << ref.row << ")";
    EXPECT_FALSE(near(b, want[0], want[1], want[2], 3)) << p.what << ": the picture without water shows water";
  }
}

// ---- The surface's heights from the read-back depth copy -------------------------------------

// The ball model: a cube of side 2 about its origin, its faces wound clockwise seen from outside
// (the depth pass culls the other side). Scaled by s and raised as the water places it, its top
// lies at the drop's height plus dropRadius (modelScaleY 1) over the square |dx|, |dz| < s, so the
// depth seen from above is exact there: a faceted sphere would miss its own curve by more than
// the depth format resolves.
std::vector<std::uint8_t> cube_ball() {
  namespace model = kvr::fixtures::model;
  model::ModelSpec spec = model::textured_lit_cube();
  model::Bytes& list = spec.shapes.at(0).groups.at(0).displayList;
  // Each face a strip of four vertices: a 3-byte header, then 6 bytes a vertex; the middle two swapped.
  for (std::size_t face = 0; face + 27 <= list.size() && list[face] == 0x98; face += 27)
    std::swap_ranges(list.begin() + face + 9, list.begin() + face + 15, list.begin() + face + 15);
  return model::model_file(spec);
}

fx::ParamFileEntry byte_param(const std::string& name, std::uint8_t value) {
  return {fx::param_name_hash(name), name, 1, {value}};
}

// The bath stage with the water drawn as its surface (displaysMesh 1 in the water's parameter
// file), without the cap, and the cube ball model.
std::string surface_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  fx::add_bath_perform_entries(options);
  fx::StageGround ground = fx::bath_ground();
  ground.terrainFiles.push_back({"ball.bmd", cube_ball()});
  ground.params.push_back(
      {fx::kBathWaterParamPath, fx::param_file({byte_param("displaysMesh", 1), byte_param("showsCap", 0)})});
  options.extraFiles.push_back(fx::bath_stage_file(ground));
  return write_disc(dir, options);
}

// The water's own lines and the program's reports, for a failure's message.
std::string water_lines(const std::string& text) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line) && kept.size() < 20000;)
    if (line.find("bathwater") != std::string::npos || line.rfind("[port]", 0) == 0) kept += line + "\n";
  return kept;
}

struct DepthPass {
  double eye = 0.0, range = 0.0, level = 0.0, rim = 0.0;
  bool cap = false;
  struct Ball {
    double x, y, z, top, half;
  };
  std::vector<Ball> balls;
};
struct HeightRow {
  unsigned copy = 0;
  std::string image;
  double z = 0.0, x = 0.0, step = 0.0;
  std::vector<double> heights;
};
struct SurfaceTrace {
  std::map<unsigned, DepthPass> passes;  // by copy frame
  std::map<unsigned, int> passCounts;
  std::vector<HeightRow> rows;
  // The read-backs stored into each image: the copy frame of the store and of the request.
  std::map<std::string, std::vector<std::pair<unsigned, unsigned>>> stores;
};

SurfaceTrace read_surface_trace(const std::string& out, const std::string& err) {
  SurfaceTrace t;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    unsigned frame = 0, copy = 0;
    int cap = 0, used = 0;
    char image[40] = {};
    DepthPass pass;
    DepthPass::Ball b{};
    double radius = 0.0, scale = 0.0;
    HeightRow row;
    if (std::sscanf(line.c_str(),
                    "[mapobj6] f%u bathwater depth pass copy %u image %39s eye %lf range %lf cap %d level %lf rim %lf",
                    &frame, &copy, image, &pass.eye, &pass.range, &cap, &pass.level, &pass.rim) == 8) {
      pass.cap = cap != 0;
      t.passes[copy] = pass;
      ++t.passCounts[copy];
    } else if (std::sscanf(line.c_str(), "[mapobj6] f%u bathwater depth copy %u drop %lf %lf %lf radius %lf scale %lf",
                           &frame, &copy, &b.x, &b.y, &b.z, &radius, &scale) == 7) {
      // Raised by dropRadius and lowered by its own size, the cube's top stands dropRadius over the drop.
      b.top = b.y + radius;
      b.half = scale * radius;
      t.passes[copy].balls.push_back(b);
    } else if (std::sscanf(line.c_str(), "[mapobj6] f%u bathwater heights copy %u image %39s z %lf x %lf step %lf:%n",
                           &frame, &row.copy, image, &row.z, &row.x, &row.step, &used) == 6 &&
               used > 0) {
      row.image = image;
      std::istringstream values(line.substr(static_cast<std::size_t>(used)));
      for (double h; values >> h;) row.heights.push_back(h);
      t.rows.push_back(row);
    }
  }
  std::istringstream errLines(err);
  for (std::string line; std::getline(errLines, line);) {
    unsigned now = 0, req = 0, w = 0, h = 0, format = 0;
    char image[40] = {};
    const std::size_t at = line.find(" req=");
    if (at != std::string::npos &&
        std::sscanf(line.c_str(), "[efbtrace] f=%u store %39s %ux%u fmt 0x%x", &now, image, &w, &h, &format) == 5 &&
        format == 0x16 && std::sscanf(line.c_str() + at, " req=%u", &req) == 1)
      t.stores[image].push_back({now, req});
  }
  return t;
}

// The surface over (x, z) worked out from a pass's traced balls: the highest top over the point,
// the cap's level inside its rim; nothing (false) where a ball's edge or the cap's rim comes
// within `margin` of the point, or nothing is drawn there.
bool expected_surface(const DepthPass& pass, double x, double z, double margin, double& height) {
  bool covered = false;
  height = -1e30;
  for (const DepthPass::Ball& b : pass.balls) {
    const double dx = std::abs(x - b.x), dz = std::abs(z - b.z);
    if (dx >= b.half + margin || dz >= b.half + margin) continue;
    if (dx > b.half - margin || dz > b.half - margin) return false;
    covered = true;
    height = std::max(height, b.top);
  }
  if (pass.cap) {
    // The cap's 30-gon lies between the rim and rim / cos(6 degrees); the lower fan a pixel beyond.
    const double r = std::hypot(x - 0.0, z - fx::kBathTubZ);
    if (r > pass.rim - margin && r < pass.rim / 0.9945219 + 2.0 * margin) return false;
    if (r <= pass.rim - margin) {
      covered = true;
      height = std::max(height, pass.level);
    }
  }
  return covered;
}

TEST(BathRun, TheSurfaceHeightsReadBackMatchTheBallsOfTheirDepthPass) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kBathArea) + "," + std::to_string(fx::kBathScenario),
                    "KVR_PORT_TRACE=mapobj6", "KVR_PORT_EFB_TRACE=1"},
                   surface_disc(dir));
  ASSERT_TRUE(game.wait_for("bathwater drawing ")) << game.both().substr(0, 20000);
  ASSERT_NE(game.out().find("bathwater drawing surface (/MapObj/bathwaterglobal.prm)"), std::string::npos)
      << water_lines(game.out());
  // The traced draws are the first 24 after the bind; their heights' last row ends them.
  const auto traced = [&] {
    const std::string out = game.out();
    std::size_t count = 0;
    for (std::size_t at = out.find(" bathwater heights "); at != std::string::npos; at = out.find(" bathwater heights ", at + 1))
      ++count;
    return count >= 24 * 10;
  };
  ASSERT_TRUE(game.wait_until(traced)) << water_lines(game.out()) << water_lines(game.err());
  // The last read-back stored before the end of the traced draws has reached the error stream.
  const SurfaceTrace t = read_surface_trace(game.out(), game.err());
  EXPECT_EQ(game.err().find("missing model resource /scene/map/map/ball.bmd"), std::string::npos);
  ASSERT_FALSE(t.passes.empty()) << game.out().substr(0, 20000);
  ASSERT_FALSE(t.rows.empty());
  // One depth pass a frame, from the frame's first list: not again with the scene.
  for (const auto& [copy, count] : t.passCounts) EXPECT_EQ(count, 1) << "depth passes at copy frame " << copy;

  // The depth pass spans range = 4 radii below its eye in 24 bits: a step of 12000 / 2^24, about
  // 0.0007. The GPU's single-precision depth near 1 resolves as finely, and the view transform and
  // the height's sum in single precision at the eye's height (about 11200, whose float step is
  // 0.001) add a few such steps: 0.01 holds with room, and a ball of the wrong frame or place is
  // off by far more.
  const double range = t.passes.begin()->second.range;
  const double tolerance = 14.0 * range / 16777216.0;
  ASSERT_LT(tolerance, 0.011);
  // Where a point lies by a ball's edge, the height may come from either side: the frame is drawn
  // at the window's size and the copy takes the nearest window pixel for each of its own, which
  // may lie up to half a copy pixel (meshWidth 7000 over the grid's 80, the defaults) off the
  // point.
  constexpr double kEdgeMargin = 0.5 * 7000.0 / 80.0 + 1.0;
  int checked = 0, rowsPaired = 0;
  for (const HeightRow& row : t.rows) {
    // The heights read at copy frame `row.copy` come from the last read-back stored before it (a
    // store at copy frame N is in memory from copy frame N + 1), which names its pass by the copy
    // frame of its request.
    const auto stores = t.stores.find(row.image);
    if (stores == t.stores.end()) continue;
    const std::pair<unsigned, unsigned>* last = nullptr;
    for (const auto& s : stores->second)
      if (s.first < row.copy) last = &s;
    if (last == nullptr) continue;
    const auto pass = t.passes.find(last->second);
    if (pass == t.passes.end()) continue;
    ++rowsPaired;
    for (std::size_t k = 0; k < row.heights.size(); ++k) {
      const double x = row.x + static_cast<double>(k) * row.step;
      double want = 0.0;
      if (!expected_surface(pass->second, x, row.z, kEdgeMargin, want)) continue;
      ++checked;
      EXPECT_NEAR(row.heights[k], want, tolerance) << "copy frame " << row.copy << " (read back from " << last->second
                                                   << ") at (" << x << ", " << row.z << ")";
    }
  }
  EXPECT_GT(rowsPaired, 10) << "too few height rows with a read-back before them";
  EXPECT_GT(checked, 30) << "too few lattice points under a ball";
}

// ---- Tipping the tub ---------------------------------------------------------------------------

std::string tip_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::bath_stage_file(true));
  return write_disc(dir, options);
}

std::string num(float v) { return std::to_string(static_cast<int>(v)); }
std::string window(int from, int to) { return "+" + std::to_string(from) + "-" + std::to_string(to); }

// From the stage's first control: placed on the tub's top, the player walks on to its far rim
// (+z, the camera following behind him), jumps and hip-drops there; later placed high over the
// grip 36 degrees round (grip 0: the grips stand at 36 + 72 i) he falls in a super hip drop onto it;
// at last the automation's "bathdemo" overturns the tub.
constexpr int kOnTub = 20, kWalk = 50, kJump = 150, kOverGrip = 420, kOverturn = 700;
constexpr float kTubTop = fx::kBathTipTubY;
constexpr float kRimX = 600.0f, kRimZ = fx::kBathTubZ + 2400.0f;
constexpr float kGripAngle = 36.0f * 3.14159265f / 180.0f;
const float kGripX = fx::kBathGripReach * std::sin(kGripAngle), kGripZ = fx::kBathTubZ + fx::kBathGripReach * std::cos(kGripAngle);
constexpr float kGripTop = kTubTop + fx::kBathGripHeight + fx::kBathWeakRise;
// High enough for the fall to turn into a super hip drop (over 50 frames at 50 a frame).
constexpr float kDropHeight = 3600.0f;

std::string tip_calls() {
  const auto tp = [](float x, float y, float z, int at) {
    return "tp" + num(x) + ";" + num(y) + ";" + num(z) + "@+" + std::to_string(at);
  };
  return "KVR_PORT_DEBUG_CALL=" + tp(kRimX, kTubTop + 50.0f, fx::kBathTubZ + 1000.0f, kOnTub) + "|" +
         tp(kGripX, kGripTop + kDropHeight, kGripZ, kOverGrip) + "|bathdemo@+" + std::to_string(kOverturn);
}
std::string tip_pad() {
  return "KVR_PORT_PADSCRIPT=" + window(kWalk, kJump - 20) + ":G" + num(kRimX) + ";" + num(kRimZ) + "," +
         window(kJump, kJump + 3) + ":A," + window(kJump + 12, kJump + 15) + ":L," +
         window(kOverGrip + 5, kOverGrip + 8) + ":L";
}
// Shots every kTipShotStep program frames over the tip.
constexpr int kFirstTipShot = 200, kLastTipShot = 900, kTipShotStep = 5;
std::string tip_shots() {
  std::string shots;
  for (int f = kFirstTipShot; f <= kLastTipShot; f += kTipShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

struct Tilt {
  unsigned frame = 0;
  double degrees = 0.0, up[3] = {0.0, 1.0, 0.0};
  int broken = 0;
  std::size_t at = 0;
};
std::vector<Tilt> read_tilts(const std::string& out) {
  std::vector<Tilt> tilts;
  std::istringstream lines(out);
  std::size_t at = 0;
  for (std::string line; std::getline(lines, line); at += line.size() + 1) {
    Tilt t;
    int overturned = 0;
    if (std::sscanf(line.c_str(), "[mapobj6] f%u bathtub tilt %lf up %lf %lf %lf broken %d overturned %d", &t.frame,
                    &t.degrees, &t.up[0], &t.up[1], &t.up[2], &t.broken, &overturned) == 7) {
      // The printed degrees are single precision near 1; the up axis tells the angle better.
      t.degrees = std::acos(std::min(1.0, t.up[1])) * 180.0 / 3.14159265358979;
      t.at = at;
      tilts.push_back(t);
    }
  }
  return tilts;
}
// The offset of the move trace's position line that ends the frame a shot shows (as view_at_shot
// reads).
std::size_t shot_line(const std::string& out, int shown) {
  std::istringstream lines(out);
  std::size_t at = 0;
  for (std::string line; std::getline(lines, line); at += line.size() + 1) {
    unsigned frame = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "[trace] f%u ruvio pos%n", &frame, &used) == 1 && used > 0 &&
        static_cast<int>(frame) >= shown)
      return at;
  }
  return std::string::npos;
}

// v turned by the least rotation taking +y to `up` (the tub is round about its axis, so its yaw
// does not change its shape).
std::array<double, 3> tilted(const double up[3], const std::array<double, 3>& v) {
  const double ax = up[2], az = -up[0];  // (0, 1, 0) x up
  const double s = std::sqrt(ax * ax + az * az), c = up[1];
  if (s < 1e-9) return v;
  const double kx = ax / s, kz = az / s;
  // Rodrigues about k = (kx, 0, kz) by the angle of cosine c and sine s.
  const double kv = kx * v[0] + kz * v[2];
  const std::array<double, 3> kxv = {-kz * v[1], kz * v[0] - kx * v[2], kx * v[1]};
  return {v[0] * c + kxv[0] * s + kx * kv * (1 - c), v[1] * c + kxv[1] * s, v[2] * c + kxv[2] * s + kz * kv * (1 - c)};
}

// The overturn from its first line on: the tub's flag word gains 0x8 and loses 0x100; its three
// animations follow each other; the camera runs the overturn's demo;
// the player held by the tub faces 0x7fff; the stage finishes with outcome 14, which the
// application plays as movie 14 on leaving the stage for area 15.
void expect_overturn(const std::string& from) {
  unsigned frame = 0, before = 0, after = 0;
  ASSERT_EQ(std::sscanf(from.c_str(), "[mapobj6] f%u bathtub overturn flags %x -> %x", &frame, &before, &after), 3)
      << from.substr(0, 200);
  EXPECT_EQ(after, (before | 0x8u) & ~0x100u) << std::hex << before << " -> " << after;
  EXPECT_NE(after & 0x8u, 0u);
  EXPECT_EQ(after & 0x100u, 0u);

  std::vector<unsigned> starts;
  unsigned finished = 0;
  bool demo = false, faced = false;
  int faceAfter = 0;
  std::size_t appAt = std::string::npos;
  std::istringstream lines(from);
  std::size_t at = 0;
  for (std::string line; std::getline(lines, line); at += line.size() + 1) {
    unsigned f = 0, n = 0;
    int face = 0, used = 0;
    char demoName[40] = {};
    if (std::sscanf(line.c_str(), "[mapobj6] f%u bathtub overturn animation %u", &f, &n) == 2) {
      EXPECT_EQ(n, starts.size() + 1) << line;
      starts.push_back(f);
    } else if (std::sscanf(line.c_str(), "[mapobj6] f%u bathtub overturn: the director finishes the stage with %u", &f,
                           &n) == 2) {
      finished = n;
    } else if (std::sscanf(line.c_str(), "[mapobj6] f%u bathtub overturn camera demo %39s", &f, demoName) == 2) {
      demo = demo || std::string(demoName) == "grask_last2";
    } else if (!faced && std::sscanf(line.c_str(), "[trace] f%u move st %*x pos %*f %*f %*f vel %*f %*f %*f fwd %*f face %d%n",
                                     &f, &face, &used) == 2 && used > 0) {
      // The first whole frame of the player after the overturn.
      faced = true;
      faceAfter = face;
    } else if (appAt == std::string::npos && line.rfind("[port] TApplication state ", 0) == 0) {
      appAt = at;
    }
  }
  // The scene's first two animations are short enough for all three to start before the stage ends.
  ASSERT_EQ(starts.size(), 3u) << "bath_overturn1, 2 and 3 each once before the stage ends";
  EXPECT_LT(starts[0], starts[1]);
  EXPECT_LT(starts[1], starts[2]);
  EXPECT_TRUE(demo) << "the camera never ran the demo \"grask_last2\"";
  EXPECT_TRUE(faced);
  EXPECT_EQ(faceAfter, 0x7fff);
  EXPECT_EQ(finished, 14u);
  ASSERT_NE(appAt, std::string::npos);
  const std::string next = from.substr(appAt, from.find('\n', appAt) - appAt);
  EXPECT_NE(next.find("(area 15/"), std::string::npos) << next;
  EXPECT_NE(from.find("[port] movie 14 ", appAt), std::string::npos) << from.substr(appAt, 300);
}

TEST(BathRun, ThePlayerTipsTheTubAndCracksAGripWithASuperHipDrop) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kBathArea) + "," + std::to_string(fx::kBathScenario),
                    "KVR_PORT_TRACE=move,pos,mapobj6", "KVR_PORT_BOSSTRACE=1", "KVR_PORT_SHOT_WINDOW=1",
                    "KVR_PORT_SHOT=" + tip_shots(), tip_calls(), tip_pad()},
                   tip_disc(dir));
  ASSERT_TRUE(game.wait_for("bathtub-grip-break")) << game.both().substr(0, 30000);
  // The overturn finishes the stage: the application plays the finish's movie next.
  ASSERT_TRUE(game.wait_for("[port] movie ")) << game.out().substr(game.out().rfind("bathtub-grip-break"), 20000);
  const std::string out = game.out();
  EXPECT_EQ(out.find("unknown map object"), std::string::npos);
  for (const char* model :
       {"/scene/mapObj/bath.bmd", "/scene/mapObj/stand_break.bmd", "/scene/map/map/stand_effect/stand_effect.bmd"})
    EXPECT_EQ(game.err().find(std::string("missing model resource ") + model), std::string::npos) << model;
  const std::size_t overturnLine = out.find("bathtub overturn flags");
  ASSERT_NE(overturnLine, std::string::npos) << "the debug call did not overturn the tub";
  const std::size_t overturnAt = out.rfind('\n', overturnLine) + 1;
  const std::vector<Tilt> tilts = read_tilts(out.substr(0, overturnAt));
  ASSERT_FALSE(tilts.empty()) << out.substr(0, 20000);

  // The hip drop near the far rim tips the tub toward the player there: its up axis leans to +z.
  std::size_t top = 0;
  for (std::size_t i = 0; i < tilts.size(); ++i)
    if (tilts[i].broken == 0 && tilts[i].degrees > tilts[top].degrees) top = i;
  ASSERT_GT(tilts[top].degrees, 3.0) << "the hip drop should tip the tub";
  EXPECT_LT(tilts[top].degrees, 35.0 + 1e-3);
  EXPECT_GT(tilts[top].up[2], 0.9 * std::sin(tilts[top].degrees * 3.14159265 / 180.0)) << "toward the player's side";

  // The far rim's top edge beside the player (the camera behind him looks down on it): where the
  // tilted drum's silhouette ends in the rim point's column, and where the upright drum's would.
  // The first shot from 25 game frames after the tilt's top (the camera has settled after the
  // landing; the tilt trace has a line for each of a game frame's four logic steps, and a game
  // frame takes one program frame or two as the host keeps up) that shows that edge, still tilted
  // by 3 degrees or more.
  const double c[3] = {0.0, kTubTop, fx::kBathTubZ};
  const double rx = kRimX - 300.0, rz = std::sqrt(3000.0 * 3000.0 - rx * rx);
  const camera::ShotStates states(out, game.err());
  int shot = -1;
  camera::View view{};
  camera::FramePoint edge{}, flat{};
  const Tilt* atShot = nullptr;
  for (int f = kFirstTipShot; f <= kLastTipShot && shot < 0; f += kTipShotStep) {
    const int shown = states.state(f);
    if (top + 100 >= tilts.size() || shown < static_cast<int>(tilts[top + 100].frame)) continue;
    if (!camera::view_at_shot(out, shown, view)) continue;
    const std::size_t end = shot_line(out, shown);
    atShot = nullptr;
    for (const Tilt& t : tilts)
      if (t.at < end) atShot = &t;
    if (atShot == nullptr || atShot->degrees < 3.0) break;
    const std::array<double, 3> rim = tilted(atShot->up, {rx, 0.0, rz});
    edge = camera::project(view, c[0] + rim[0], c[1] + rim[1], c[2] + rim[2]);
    flat = camera::project(view, c[0] + rx, c[1], c[2] + rz);
    if (edge.row > 8.0 && edge.row < 440.0 && flat.row > 8.0 && edge.column > 4.0 && edge.column < 636.0) shot = f;
  }
  ASSERT_GT(shot, 0) << "no shot after the tilt shows the far rim";
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(shot) + ".bmp: saved", true)) << game.err();
  Picture picture;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), picture));
  // A shot may show the frame a few steps before its trace line: the checks keep a quarter of the
  // distance between the two edges from each.
  const double margin = (edge.row - flat.row) / 4.0;
  ASSERT_GT(margin, 8.0) << "a tilt of " << atShot->degrees << " degrees should lower the far rim";
  const auto tub = [&](double column, double row) {
    const std::uint8_t* p = at_frame(picture, column, row);
    return near(p, fx::kBathTubColour[0], fx::kBathTubColour[1], fx::kBathTubColour[2], 12);
  };
  const auto show = [&](double column, double row) {
    const std::uint8_t* p = at_frame(picture, column, row);
    return "shot " + std::to_string(shot) + " (" + std::to_string(column) + ", " + std::to_string(row) +
           "): " + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  };
  // Tub colour just below the tilted edge; none just above it, nor between it and where the
  // upright tub's edge would be.
  EXPECT_TRUE(tub(edge.column, edge.row + margin)) << "below the tilted rim " << show(edge.column, edge.row + margin);
  EXPECT_FALSE(tub(edge.column, edge.row - margin)) << "above the tilted rim " << show(edge.column, edge.row - margin);
  EXPECT_FALSE(tub(flat.column, flat.row + margin))
      << "below the upright rim, above the tilted one " << show(flat.column, flat.row + margin);

  // The super hip drop on the grip: the grip takes it standing, cracks and counts as
  // broken.
  EXPECT_NE(game.both().find("(cracking 0, standing 1)"), std::string::npos) << "no super hip drop reached a grip";
  EXPECT_EQ(tilts.back().broken, 1);

  expect_overturn(out.substr(overturnAt));
}

}  // namespace
