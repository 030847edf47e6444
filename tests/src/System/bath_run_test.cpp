// The real kvr_port on the synthetic game disc, on lavapipe: the tub's stage
// (tools/fixtures/game_disc/stage_bath.h), the player standing at the start with the tub's sphere
// ahead. The water binds to the tub, its balls settle in the sphere's bottom, and a window shot
// shows them composited over the frame: where the balls overlap along a pixel's ray the water's
// colour lies over the picture at 5/8; beside the sphere the picture is as it was.
// In the tub's low form the player, driven by a pad script, walks to the tub's rim and hip-drops
// there: the tub tips toward him, which a window shot of its model shows; then a super hip drop
// on the grip before him cracks it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
// grip 36 degrees round (grip 0: the grips stand at 36 + 72 i) he falls in a super hip drop onto it.
constexpr int kOnTub = 20, kWalk = 50, kJump = 150, kOverGrip = 420;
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
         tp(kGripX, kGripTop + kDropHeight, kGripZ, kOverGrip);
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

TEST(BathRun, ThePlayerTipsTheTubAndCracksAGripWithASuperHipDrop) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kBathArea) + "," + std::to_string(fx::kBathScenario),
                    "KVR_PORT_TRACE=move,pos,mapobj6", "KVR_PORT_BOSSTRACE=1", "KVR_PORT_SHOT_WINDOW=1",
                    "KVR_PORT_SHOT=" + tip_shots(), tip_calls(), tip_pad()},
                   tip_disc(dir));
  ASSERT_TRUE(game.wait_for("bathtub-grip-break")) << game.both().substr(0, 30000);
  const std::string out = game.out();
  EXPECT_EQ(out.find("unknown map object"), std::string::npos);
  for (const char* model :
       {"/scene/mapObj/bath.bmd", "/scene/mapObj/stand_break.bmd", "/scene/map/map/stand_effect/stand_effect.bmd"})
    EXPECT_EQ(game.err().find(std::string("missing model resource ") + model), std::string::npos) << model;
  const std::vector<Tilt> tilts = read_tilts(out);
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
}

}  // namespace
