// The real kvr_port on the synthetic game disc, on lavapipe: the real player, driven by a pad
// script and placed by debug calls, works the mirrors' stage (tools/fixtures/game_disc/stage_mirrors.h):
// he rides the cloud, leans the tilting mirror over with his weight and steers the mud boat with
// his spray. On the devices' stage of the same file, window shots show the rock plane under him and
// the balance's ropes ahead, checked at points worked out from the view the move trace logs.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/MapObj/device_draw_rules.h"
#include "tests/src/System/game_process.h"
#include "tests/src/System/run_trace.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/stage_mirrors.h"

namespace {

using namespace game_process;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

std::string mirror_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::mirror_stage_file());
  return write_disc(dir, options);
}

std::string num(float v) { return std::to_string(static_cast<int>(v)); }
std::string tp(float x, float y, float z, int at) { return "tp" + num(x) + ";" + num(y) + ";" + num(z) + "@+" + std::to_string(at); }
std::string window(int from, int to) { return "+" + std::to_string(from) + "-" + std::to_string(to); }

// In pad reads from the stage's first control (a read every other program frame or more): onto the
// cloud, then onto the mirror kLean off its middle along +x, then onto the boat's back, each put 50
// over the object's top. Put down facing +z, his spray pushes along -x: along the boat's heading;
// then he turns towards +x (a short walk along the boat) and sprays more across it than along.
constexpr int kCloudAt = 60, kMirrorAt = 500, kBoatAt = 1000;
constexpr int kThrustFrom = 1030, kThrustTo = 1130, kTurnFrom = 1170, kTurnTo = 1220, kEnd = 1400;
constexpr float kLean = 300.0f;
constexpr float kTop = fx::kBlockTop;

std::string debug_calls() {
  return "KVR_PORT_DEBUG_CALL=" + tp(fx::kCloudStart.x, fx::kCloudStart.y + kTop + 50.0f, fx::kCloudStart.z, kCloudAt) +
         "|" + tp(fx::kMirror.x + kLean, fx::kMirror.y + kTop + 50.0f, fx::kMirror.z, kMirrorAt) + "|" +
         tp(fx::kBoat.x - 200.0f, fx::kBoat.y + kTop + 50.0f, fx::kBoat.z, kBoatAt);
}
std::string pad_script() {
  return window(kThrustFrom, kThrustTo) + ":R," + window(kThrustTo + 10, kThrustTo + 25) + ":G90000;" +
         num(fx::kBoat.z) + "," + window(kTurnFrom, kTurnTo) + ":R";
}

// The "[mapobj5]" lines of the output, without their prefix and frame.
struct Line {
  unsigned frame = 0;
  std::string text;
};
std::vector<Line> object_lines(const std::string& out) {
  std::vector<Line> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    unsigned frame = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "[mapobj5] f%u %n", &frame, &used) == 1 && used > 0)
      lines.push_back({frame, line.substr(static_cast<std::size_t>(used))});
  }
  return lines;
}

// The text after an object's name in its lines ("cloud stage cloud blend ..." gives "blend ...").
bool after(const std::string& text, const std::string& head, std::string* rest) {
  if (text.rfind(head + " ", 0) != 0) return false;
  *rest = text.substr(head.size() + 1);
  return true;
}

// The cloud by hand: ridden, its blend grows by 0.015 a frame to 1 and it sinks along the smooth
// step, -80 (3 b^2 - 2 b^3): 80 down in 67 frames, and stays down while ridden.
void expect_cloud(const std::vector<Line>& lines) {
  float blend = 0.0f;
  int riddenFrames = 0;
  bool down = false;
  for (const Line& l : lines) {
    std::string rest;
    if (!after(l.text, std::string("cloud ") + fx::kCloudName, &rest)) continue;
    SCOPED_TRACE("f" + std::to_string(l.frame) + " " + l.text);
    float b = 0, sink = 0, y = 0;
    int ridden = 0;
    ASSERT_EQ(std::sscanf(rest.c_str(), "blend %f sink %f y %f ridden %d", &b, &sink, &y, &ridden), 4);
    if (!ridden) break;  // off again: the sink is over
    blend = std::fmin(blend + 0.015f, 1.0f);
    ++riddenFrames;
    EXPECT_EQ(b, blend);
    EXPECT_NEAR(sink, -80.0f * (3.0f * b * b - 2.0f * b * b * b), 1e-3f);
    EXPECT_EQ(y, fx::kCloudStart.y);
    if (blend == 1.0f) {
      EXPECT_EQ(riddenFrames, 67);
      EXPECT_NEAR(sink, -80.0f, 1e-4f);
      down = true;
      break;
    }
  }
  EXPECT_TRUE(down) << "the cloud never sank all the way (" << riddenFrames << " frames ridden)";
}

// The mirror by hand: each line is a frame of its tilt; it bounces when its normal has fallen
// below the limit and only while moving outwards (its velocity along the normal's horizontal part).
void expect_mirror(const std::vector<Line>& lines) {
  int bounces = 0, belowFrames = 0;
  float lowest = 1.0f;
  for (const Line& l : lines) {
    std::string rest;
    if (!after(l.text, std::string("mirror ") + fx::kMirrorName, &rest)) continue;
    SCOPED_TRACE("f" + std::to_string(l.frame) + " " + l.text);
    float n[3], v[3], limit = 0;
    int bounce = 0;
    ASSERT_EQ(std::sscanf(rest.c_str(), "tilt normal %f %f %f vel %f %f %f limit %f bounce %d", &n[0], &n[1], &n[2], &v[0],
                          &v[1], &v[2], &limit, &bounce),
              8);
    EXPECT_EQ(limit, 0.865f) << "a mirror of another name keeps the default limit";
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-3f);
    const bool below = n[1] < limit, outwards = v[0] * n[0] + v[2] * n[2] > 0.0f;
    EXPECT_EQ(bounce != 0, below && outwards);
    belowFrames += below;
    bounces += bounce;
    lowest = std::fmin(lowest, n[1]);
  }
  EXPECT_GT(bounces, 0) << "the mirror never reached its limit";
  EXPECT_GE(belowFrames, bounces);
  // A bounce puts the mirror back where it was, so it never leans far past the limit.
  EXPECT_GT(lowest, 0.8f);
}

// The boat by hand: each frame of spray pushes it along its heading by 0.04 for each unit of the
// spray's back-pointing share (0.01 forwards), and turns it by 0.002 for each unit of its sideways
// share; afloat it keeps 0.998 of its speed a frame and moves by it along its heading.
void expect_boat(const std::vector<Line>& lines) {
  int steers = 0, backwards = 0, sideways = 0;
  constexpr float kRadians = 3.14159265f / 180.0f;
  float lastSpeed = 0.0f, lastMove = 0.0f, lastYaw = 0.0f, fastest = 0.0f;
  bool known = false;
  float x0 = 0, z0 = 0, x = 0, z = 0;
  for (const Line& l : lines) {
    std::string rest;
    if (!after(l.text, std::string("boat ") + fx::kBoatName, &rest)) continue;
    SCOPED_TRACE("f" + std::to_string(l.frame) + " " + l.text);
    float dx, dz, fx_, fz, f, s0, s1, y0, y1;
    float px, pz, speed, yaw, yawSpeed;
    if (std::sscanf(rest.c_str(), "steer spray %f %f heading %f %f along %f speed %f to %f yaw-speed %f to %f", &dx, &dz,
                    &fx_, &fz, &f, &s0, &s1, &y0, &y1) == 9) {
      ++steers;
      EXPECT_NEAR(dx * dx + dz * dz, 1.0f, 1e-4f);
      EXPECT_NEAR(fx_ * fx_ + fz * fz, 1.0f, 1e-4f);
      EXPECT_NEAR(f, dx * fx_ + dz * fz, 1e-5f);
      if (known) { EXPECT_EQ(s0, lastSpeed); }
      EXPECT_NEAR(s1 - s0, f * (f > 0.0f ? 0.04f : 0.01f), 1e-6f);
      EXPECT_NEAR(std::fabs(y1 - y0), 0.002f * (1.0f - std::fabs(f)), 1e-6f);
      if (f > 0.99f) ++backwards;
      if (std::fabs(f) < 0.35f) ++sideways;
      lastSpeed = s1;
    } else if (std::sscanf(rest.c_str(), "afloat at %f %f speed %f yaw %f yaw-speed %f", &px, &pz, &speed, &yaw,
                           &yawSpeed) == 5) {
      if (steers > 0) { EXPECT_FLOAT_EQ(speed, lastSpeed * 0.998f); }
      // Since the last frame it moved by that frame's speed along its heading (the heading its
      // model's matrix was built with, within a degree of its yaw: the matrix lags the turn).
      if (known && std::fabs(lastMove) > 0.05f) {
        const float dx = px - x, dz = pz - z;
        EXPECT_NEAR(std::hypot(dx, dz), std::fabs(lastMove), 0.01f);
        const float along = (dx * std::sin(lastYaw * kRadians) + dz * std::cos(lastYaw * kRadians)) *
                            (lastMove > 0.0f ? 1.0f : -1.0f) / std::hypot(dx, dz);
        EXPECT_GT(along, std::cos(kRadians)) << "off its heading";
      }
      lastSpeed = lastMove = speed;
      lastYaw = yaw;
      if (!known) x0 = px, z0 = pz;
      known = true;
      x = px, z = pz;
      fastest = std::fmax(fastest, speed);
    }
  }
  EXPECT_GT(steers, 100) << "the spray never steered the boat";
  EXPECT_GT(backwards, 50) << "never sprayed along the heading";
  EXPECT_GT(sideways, 20) << "never sprayed across the heading";
  EXPECT_GT(fastest, 1.0f);
  EXPECT_GT(std::hypot(x - x0, z - z0), 100.0f) << "the boat did not move";
}

TEST(MirrorRun, ThePlayerRidesTheCloudLeansTheMirrorAndSteersTheBoat) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kMirrorArea) + "," + std::to_string(fx::kMirrorScenario),
                    "KVR_PORT_TRACE=obj,mapobj5,move", "KVR_PORT_INFWATER=1", "KVR_PORT_PADSCRIPT=" + pad_script(),
                    debug_calls()},
                   mirror_disc(dir));
  ASSERT_TRUE(game.wait_for("[port] PADSCRIPT: stage 0 control at frame ")) << game.both().substr(0, 20000);
  ASSERT_TRUE(game.wait_for("mapobj5 cloud-ridden ")) << game.out().substr(0, 30000);
  // Past the spray's last read: the boat has had all of it (the program logs its frame count every
  // 600 frames, and reads the pad at most every other frame).
  const int start = play_start(game.out());
  const int last = (start + 2 * kEnd + 600) / 600 * 600;
  ASSERT_TRUE(game.wait_for("[port] frame " + std::to_string(last) + " ", GameProcess::Stream::kErr))
      << game.both().substr(0, 30000);
  const std::string out = game.out();
  EXPECT_EQ(out.find("unknown map object"), std::string::npos);
  const std::vector<Line> lines = object_lines(out);
  {
    SCOPED_TRACE("cloud");
    expect_cloud(lines);
  }
  {
    SCOPED_TRACE("mirror");
    expect_mirror(lines);
  }
  {
    SCOPED_TRACE("boat");
    expect_boat(lines);
  }
  EXPECT_EQ(out.find("boat-break"), std::string::npos) << "the boat broke";
}

// ---- The devices' stage ---------------------------------------------------------------------------

namespace rules = device_draw_rules;
using camera::FramePoint;
using camera::View;

std::string devices_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.drawEntries = fx::devices_draw_entries();
  options.extraFiles.push_back(fx::devices_stage_file());
  return write_disc(dir, options);
}

// Window shots every 60 program frames; the one the checks read is picked by the trace.
constexpr int kShotStep = 60, kFirstShot = 120, kLastShot = 3000;
std::string shot_list() {
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

// Reads from the stage's first control: placed over a grid point of the plane, the player jumps
// and hip-drops onto it, then is placed back at the start, where the camera settles as before.
constexpr int kPoundAt = 60, kBackAt = kPoundAt + 240;
constexpr int kPoundC = 26, kPoundR = 44;  // the grid point (column, row)
std::string devices_debug_calls() {
  const float x = static_cast<float>(rules::plane_grid(kPoundC)), z = static_cast<float>(rules::plane_grid(kPoundR));
  return "KVR_PORT_DEBUG_CALL=" + tp(x, 100.0f, z, kPoundAt) + "|" + tp(0.0f, 100.0f, 0.0f, kBackAt);
}
std::string devices_pad_script() {
  return window(kPoundAt + 60, kPoundAt + 63) + ":A," + window(kPoundAt + 72, kPoundAt + 75) + ":L";
}

// The offset of the position line at or after the frame a shot shows (the player as the shot shows
// him), as camera::view_at_shot finds it; npos before it is logged.
std::size_t position_at_shot(const std::string& out, int shown) {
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

std::string rgb(const std::uint8_t* p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// The view's axes, as camera::project takes them: forward, right (forward x up) and up.
struct Axes {
  std::array<double, 3> forward, right, up;
};
Axes axes_of(const View& v) {
  std::array<double, 3> f = {v.at[0] - v.eye[0], v.at[1] - v.eye[1], v.at[2] - v.eye[2]};
  const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (double& c : f) c /= fl;
  std::array<double, 3> r = {-f[2], 0.0, f[0]};  // forward x (0, 1, 0)
  const double rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
  r[0] /= rl, r[2] /= rl;
  const std::array<double, 3> u = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
  return {f, r, u};
}

// The plane's colour at a point of its surface with the normal `normal` (world space, up when
// flat): the lit grey of the point and the normal in the view's space (x right, y up, z behind),
// times the texture.
std::array<int, 3> plane_colour(const View& v, double x, double y, double z, const double (&normal)[3] = {0.0, 1.0, 0.0}) {
  const Axes a = axes_of(v);
  const double d[3] = {x - v.eye[0], y - v.eye[1], z - v.eye[2]};
  const auto dot = [](const std::array<double, 3>& u, const double* w) { return u[0] * w[0] + u[1] * w[1] + u[2] * w[2]; };
  const double p[3] = {dot(a.right, d), dot(a.up, d), -dot(a.forward, d)};
  const double n[3] = {dot(a.right, normal), dot(a.up, normal), -dot(a.forward, normal)};
  const double lit = rules::plane_lit(p, n);
  return {rules::plane_channel(lit, fx::kPlaneTexel[0]), rules::plane_channel(lit, fx::kPlaneTexel[1]),
          rules::plane_channel(lit, fx::kPlaneTexel[2])};
}

bool is(const std::uint8_t* p, const std::array<int, 3>& c, int tolerance) { return near(p, c[0], c[1], c[2], tolerance); }

// The plane in the shot: points of its surface ahead on either side of the player show its lit
// texture, flat at its one height; across its far edge (the last row of points) the floor shows.
void expect_plane_drawn(const Picture& pic, const View& view) {
  const double h = rules::plane_height(fx::kPlanePixel, fx::kPlaneY);
  struct Point {
    double x, z;
  };
  // Left and right of the player, clear of the ropes and of the HUD's corners.
  for (const Point& q : {Point{1000, 1200}, Point{-1000, 1200}, Point{600, 600}, Point{-600, 600}, Point{300, 300},
                         Point{-300, 300}, Point{400, 2200}, Point{-400, 2200}, Point{0, 2800}}) {
    const FramePoint f = camera::project(view, q.x, h, q.z);
    const std::array<int, 3> want = plane_colour(view, q.x, h, q.z);
    const std::uint8_t* px = at_frame(pic, f.column, f.row);
    EXPECT_TRUE(is(px, want, 3)) << "the plane at (" << q.x << ", " << q.z << "), frame " << f.column << ", " << f.row
                                 << ": " << rgb(px) << ", expected " << want[0] << "," << want[1] << "," << want[2];
  }
  const std::array<int, 3> west = {fx::kTitleFloorWest[0], fx::kTitleFloorWest[1], fx::kTitleFloorWest[2]};
  const std::array<int, 3> east = {fx::kTitleFloorEast[0], fx::kTitleFloorEast[1], fx::kTitleFloorEast[2]};
  for (double x : {-300.0, 300.0}) {
    const double inside = rules::kPlaneLast - 600.0, outside = rules::kPlaneLast + 6000.0;
    const FramePoint in = camera::project(view, x, h, inside), out = camera::project(view, x, fx::kDevicesFloorY, outside);
    const std::array<int, 3> want = plane_colour(view, x, h, inside);
    EXPECT_TRUE(is(at_frame(pic, in.column, in.row), want, 3))
        << "inside the far edge at x " << x << ", frame " << in.column << ", " << in.row << ": "
        << rgb(at_frame(pic, in.column, in.row));
    EXPECT_TRUE(is(at_frame(pic, out.column, out.row), x < 0.0 ? west : east, 3))
        << "the floor past the far edge at x " << x << ", frame " << out.column << ", " << out.row << ": "
        << rgb(at_frame(pic, out.column, out.row));
  }
}

// The pound's pit in the shot: the grid points on its rim (the pit itself hides below its near
// rim) lit by their normals over the sunk heights, within the colour's change across the few rows
// a cell spans this far off; the rim on the pit's +x and +z sides faces away from the light.
void expect_pit_drawn(const Picture& pic, const View& view) {
  const double h = rules::plane_height(fx::kPlanePixel, fx::kPlaneY);
  const auto height = [&](int dc, int dr) { return h - rules::pound_drop(dc, dr); };
  struct Rim {
    int dc, dr;
  };
  for (const Rim& q : {Rim{-1, 0}, Rim{-1, 1}, Rim{0, -1}, Rim{1, -1}, Rim{2, 0}, Rim{2, 1}, Rim{0, 2}, Rim{1, 2}}) {
    double n[3];
    rules::plane_normal(height(q.dc, q.dr), height(q.dc + 1, q.dr), height(q.dc, q.dr + 1), height(q.dc - 1, q.dr),
                        height(q.dc, q.dr - 1), n);
    const double x = rules::plane_grid(kPoundC + q.dc), z = rules::plane_grid(kPoundR + q.dr);
    const FramePoint f = camera::project(view, x, h, z);
    const std::array<int, 3> want = plane_colour(view, x, h, z, n);
    const std::uint8_t* px = at_frame(pic, f.column, f.row);
    EXPECT_TRUE(is(px, want, 12)) << "the rim point " << q.dc << ", " << q.dr << " at frame " << f.column << ", "
                                  << f.row << ": " << rgb(px) << ", expected " << want[0] << "," << want[1] << ","
                                  << want[2];
  }
  for (const Rim& q : {Rim{-1, 0}, Rim{0, -1}}) {
    const double x = rules::plane_grid(kPoundC + q.dc), z = rules::plane_grid(kPoundR + q.dr);
    const FramePoint f = camera::project(view, x, h, z);
    EXPECT_LT(at_frame(pic, f.column, f.row)[0], plane_colour(view, x, h, z)[0] - 40)
        << "the rim point " << q.dc << ", " << q.dr << " is not darker than the flat plane";
  }
}

// The balance's ropes in the shot, the beam at rest where its rule left it: each a band of the
// rope image's colour around its anchor from its start above its pan (the plate's below the
// plane, so its band reaches down to the plane; the pot's above it) up to the anchors, with no rope
// beside it, below the pot's start or above the anchors.
constexpr int kRopeReach = 2;   // frame columns either side of a rope's projected middle
constexpr int kBesideRope = 8;  // columns off its middle where it no longer shows
void expect_ropes_drawn(const Picture& pic, const View& view) {
  const rules::Beam beam = rules::resting_beam();
  const double h = rules::plane_height(fx::kPlanePixel, fx::kPlaneY);
  const double top = fx::kBalance.y;
  const double plateLow = beam.plate_base(fx::kBalance.y) + rules::kPlateRopeStart;
  const double potLow = beam.pot_base(fx::kBalance.y) + rules::kPotRopeStart;
  ASSERT_LT(plateLow, h) << "the plate's rope starts under the plane";
  ASSERT_GT(potLow, h + 100.0) << "the pot's rope starts over the plane";
  const std::array<int, 3> rope = {fx::kBalanceRope[0], fx::kBalanceRope[1], fx::kBalanceRope[2]};
  struct Rope {
    const char* what;
    double x, low;
  };
  for (const Rope& r : {Rope{"plate", fx::kBalance.x + rules::kPanApart, std::max(plateLow, h)},
                        Rope{"pot", fx::kBalance.x - rules::kPanApart, potLow}}) {
    SCOPED_TRACE(std::string(r.what) + "'s rope");
    const double z = fx::kBalance.z;
    for (double t : {0.05, 0.3, 0.6, 0.9}) {
      const double y = r.low + t * (top - r.low);
      const FramePoint f = camera::project(view, r.x, y, z);
      bool crossed = false;
      for (int dx = -kRopeReach; dx <= kRopeReach && !crossed; ++dx) crossed = is(at_frame(pic, f.column + dx, f.row), rope, 6);
      EXPECT_TRUE(crossed) << "at " << y << ", frame " << f.column << ", " << f.row << ": " << rgb(at_frame(pic, f.column, f.row));
      for (int side : {-1, 1}) {
        const std::uint8_t* px = at_frame(pic, f.column + side * kBesideRope, f.row);
        EXPECT_FALSE(is(px, rope, 30)) << "beside it at " << y << ", frame " << f.column + side * kBesideRope << ", "
                                       << f.row << ": " << rgb(px);
      }
    }
    // Past its ends, by 60 units: the pot's start and the anchors' height.
    std::vector<double> past = {top + 60.0};
    if (r.low > h) past.push_back(r.low - 60.0);
    for (double y : past) {
      const FramePoint f = camera::project(view, r.x, y, z);
      for (int dx = -kRopeReach; dx <= kRopeReach; ++dx) {
        const std::uint8_t* px = at_frame(pic, f.column + dx, f.row);
        EXPECT_FALSE(is(px, rope, 30)) << "past its end at " << y << ", frame " << f.column + dx << ", " << f.row << ": "
                                       << rgb(px);
      }
    }
  }
}

TEST(MirrorRun, TheRockPlaneAndTheBalancesRopesShowInTheWindow) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kDevicesArea) + "," + std::to_string(fx::kDevicesScenario),
                    "KVR_PORT_TRACE=obj,mapobj5,move,pos", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list(),
                    "KVR_PORT_PADSCRIPT=" + devices_pad_script(), devices_debug_calls()},
                   devices_disc(dir));
  ASSERT_TRUE(game.wait_for("[obj] mapobj5 plane-built ")) << game.both().substr(0, 30000);
  ASSERT_TRUE(game.wait_for("[port] PADSCRIPT: stage 0 control at frame ")) << game.both().substr(0, 30000);
  ASSERT_TRUE(game.wait_for("[obj] mapobj5 plane-pound ")) << "the hip drop never pounded the plane\n"
                                                            << game.out().substr(0, 30000);
  ASSERT_TRUE(game.wait_for("[port] KVR_PORT_DEBUG_CALL: tp 0 ")) << "never placed back";
  // The first shot showing a frame after the player is back whose view is the one of the shot
  // before: the camera has settled behind him standing on the plane.
  int shot = -1, shown = -1;
  View view{};
  ASSERT_TRUE(game.wait_until([&] {
    const std::string err = game.err();
    const std::string out = game.out();
    const camera::ShotStates states(out, err);
    const std::size_t back = out.find("[port] KVR_PORT_DEBUG_CALL: tp 0 ");
    for (int f = kFirstShot + kShotStep; f <= kLastShot; f += kShotStep) {
      const int nowFrame = states.state(f), beforeFrame = states.state(f - kShotStep);
      View now{}, before{};
      if (nowFrame < 0 || beforeFrame < 0) continue;
      const std::size_t at = position_at_shot(out, nowFrame);
      if (at == std::string::npos || at < back || !view_at_shot(out, nowFrame, now) ||
          !view_at_shot(out, beforeFrame, before))
        continue;
      bool settled = true;
      for (int i = 0; i < 3; ++i)
        settled = settled && std::fabs(now.eye[i] - before.eye[i]) < 0.5 && std::fabs(now.at[i] - before.at[i]) < 0.5;
      if (settled) {
        shot = f, shown = nowFrame, view = now;
        return true;
      }
    }
    return false;
  })) << "no settled view after the player was placed back"
      << game.out().substr(0, 30000);
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(shot) + ".bmp: saved", true)) << game.err();
  const std::string out = game.out();
  EXPECT_EQ(out.find("unknown map object"), std::string::npos);
  EXPECT_EQ(game.both().find("the plane is absent"), std::string::npos);
  Picture p;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), p));
  SCOPED_TRACE("shot " + std::to_string(shot) + " of frame " + std::to_string(shown));
  {
    SCOPED_TRACE("rock plane");
    expect_plane_drawn(p, view);
  }
  {
    SCOPED_TRACE("pound pit");
    // Where the player stood as it pounded: his last position line before.
    const std::size_t pound = out.find("[obj] mapobj5 plane-pound ");
    const std::size_t line = out.rfind(" ruvio pos ", pound);
    ASSERT_NE(line, std::string::npos);
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + line, " ruvio pos %lf %lf %lf", &x, &y, &z), 3);
    EXPECT_NEAR(x, rules::plane_grid(kPoundC), 1.0);
    EXPECT_NEAR(z, rules::plane_grid(kPoundR), 1.0);
    EXPECT_EQ(out.find("[obj] mapobj5 plane-pound ", pound + 1), std::string::npos) << "pounded twice";
    expect_pit_drawn(p, view);
  }
  {
    SCOPED_TRACE("balance");
    expect_ropes_drawn(p, view);
  }
  if (::testing::Test::HasFailure()) {
    std::ofstream(std::string("mirror_run_shot_") + std::to_string(shot) + ".actual.bmp", std::ios::binary)
        << read_text(dir / ("shot_" + std::to_string(shot) + ".bmp"));
  }
}

}  // namespace

