// The real kvr_port on the synthetic game disc, on lavapipe: the real player, driven by a pad
// script and placed by debug calls, works the mirrors' stage (tools/fixtures/game_disc/stage_mirrors.h):
// he rides the cloud, leans the tilting mirror over with his weight and steers the mud boat with
// his spray.

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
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
      if (known) EXPECT_EQ(s0, lastSpeed);
      EXPECT_NEAR(s1 - s0, f * (f > 0.0f ? 0.04f : 0.01f), 1e-6f);
      EXPECT_NEAR(std::fabs(y1 - y0), 0.002f * (1.0f - std::fabs(f)), 1e-6f);
      if (f > 0.99f) ++backwards;
      if (std::fabs(f) < 0.35f) ++sideways;
      lastSpeed = s1;
    } else if (std::sscanf(rest.c_str(), "afloat at %f %f speed %f yaw %f yaw-speed %f", &px, &pz, &speed, &yaw,
                           &yawSpeed) == 5) {
      if (steers > 0) EXPECT_FLOAT_EQ(speed, lastSpeed * 0.998f);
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

}  // namespace
