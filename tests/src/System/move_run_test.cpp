// The real kvr_port on the synthetic disc's movement stage (area 10), under Xvfb on the software
// Vulkan device, read through its move log (KVR_PORT_TRACE=move: one record per game frame, every
// float exact). The player standing at the stage's start is drawn where the logged view puts its
// body; a scripted run and jump follow, frame by frame, the run, jump and gravity rules with the
// player's default parameters, worked out here in float. The stage's second scenario holds the
// player on a grating, a wire and a fence; the same floor as area 3 shows the stage arrival.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/effect_art.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/game_disc/move_stage.h"
#include "tools/fixtures/map/goop_model_writer.h"
#include "tools/fixtures/map/goop_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace fx = kvr::fixtures;

// ---- The move log ----
struct Move {
  unsigned frame = 0;
  unsigned status = 0;
  float pos[3] = {}, vel[3] = {};
  float fwd = 0.0f;
  int face = 0;
  unsigned in = 0;
};
struct View {
  unsigned frame = 0;
  float eye[3] = {}, at[3] = {}, up[3] = {};
  float fovy = 0.0f, aspect = 0.0f;
  bool hasCentre = false;
  float centre[3] = {};
  bool operator==(const View& o) const {
    for (int i = 0; i < 3; ++i) {
      if (eye[i] != o.eye[i] || at[i] != o.at[i] || up[i] != o.up[i] || centre[i] != o.centre[i]) return false;
    }
    return fovy == o.fovy && aspect == o.aspect && hasCentre == o.hasCentre;
  }
};

// %.9g values read back with strtof are the logged floats exactly.
std::vector<Move> moves_of(const std::string& out) {
  std::vector<Move> moves;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    Move m;
    if (std::sscanf(line.c_str(), "[trace] f%u move st %x pos %f %f %f vel %f %f %f fwd %f face %d in %x", &m.frame,
                    &m.status, &m.pos[0], &m.pos[1], &m.pos[2], &m.vel[0], &m.vel[1], &m.vel[2], &m.fwd, &m.face,
                    &m.in) == 11) {
      moves.push_back(m);
    }
  }
  return moves;
}

std::vector<View> views_of(const std::string& out) {
  std::vector<View> views;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    View v;
    int used = 0;
    if (std::sscanf(line.c_str(), "[trace] f%u cam eye %f %f %f at %f %f %f up %f %f %f fovy %f aspect %f%n", &v.frame,
                    &v.eye[0], &v.eye[1], &v.eye[2], &v.at[0], &v.at[1], &v.at[2], &v.up[0], &v.up[1], &v.up[2],
                    &v.fovy, &v.aspect, &used) != 12) {
      continue;
    }
    v.hasCentre = std::sscanf(line.c_str() + used, " centre %f %f %f", &v.centre[0], &v.centre[1], &v.centre[2]) == 3;
    views.push_back(v);
  }
  return views;
}

// Waits until `count` frames of play are logged (the process's budget guards against a hang).
bool wait_for_moves(GameProcess& game, std::size_t count) {
  return game.wait_until([&] { return moves_of(game.out()).size() >= count; });
}

// ---- The view's maths: a look-at view and a perspective of fovy (degrees, vertical) ----
// The point's place in the 640 x 448 frame; false behind the eye.
bool project(const View& v, const double p[3], double* x, double* y) {
  double f[3], d[3];
  for (int i = 0; i < 3; ++i) f[i] = static_cast<double>(v.at[i]) - v.eye[i], d[i] = p[i] - v.eye[i];
  const auto normalise = [](double a[3]) {
    const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (int i = 0; i < 3; ++i) a[i] /= n;
  };
  const auto cross = [](const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  };
  const auto dot = [](const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  normalise(f);
  const double up[3] = {v.up[0], v.up[1], v.up[2]};
  double side[3], top[3];
  cross(f, up, side);
  normalise(side);
  cross(side, f, top);
  const double depth = dot(f, d);
  if (depth <= 0.0) return false;
  const double t = std::tan(static_cast<double>(v.fovy) * 3.14159265358979323846 / 360.0);
  const double ndcX = dot(side, d) / depth / (t * v.aspect);
  const double ndcY = dot(top, d) / depth / t;
  *x = (1.0 + ndcX) * 320.0;
  *y = (1.0 - ndcY) * 224.0;
  return true;
}


std::string rgb(const std::uint8_t* p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

constexpr char kWarp[] = "KVR_PORT_WARP=10";
static_assert(fx::kMoveStageArea == 10);

// The player stands at the stage's start, on the floor below its block, in the standing wait; the
// window shows its body's colour at the torso's middle as the logged view places it on the centre
// joint (the torso hangs on that joint from kHeroTorsoMin to kHeroTorsoMax), and the floor's colour
// on the floor beside it, left and right.
TEST(MoveRun, TheStandingPlayerIsDrawnWhereTheViewPutsItsBody) {
  std::string shots;
  for (int f = 250; f <= 1000; f += 50) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  ScratchDir dir;
  GameProcess game(dir, {kWarp, "KVR_PORT_TRACE=move", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shots},
                   write_disc(dir));
  ASSERT_TRUE(game.wait_for("[port] PADSCRIPT: stage 0 control at frame ")) << game.both();
  const int start = play_start(game.out());
  int shot = 250;
  while (shot < start + 60) shot += 50;
  ASSERT_LE(shot, 1000) << "play began at frame " << start << ", after the last shot";
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(shot) + ".bmp: saved", true)) << game.both();
  const std::string out = game.out();

  const std::vector<Move> moves = moves_of(out);
  ASSERT_GE(moves.size(), 100u) << out;
  for (const Move& m : moves) {
    SCOPED_TRACE("game frame " + std::to_string(m.frame - moves[0].frame));
    EXPECT_EQ(m.status, 0x0C400201u);
    EXPECT_EQ(m.pos[0], fx::kMoveStartX);
    EXPECT_EQ(m.pos[1], fx::kMoveFloorHeight);
    EXPECT_EQ(m.pos[2], fx::kMoveStartZ);
    EXPECT_EQ(m.fwd, 0.0f);
    EXPECT_EQ(m.face, 0);
    if (::testing::Test::HasFailure()) break;
  }

  // The view the shot was drawn with: the camera has settled, the last 100 records agree.
  const std::vector<View> views = views_of(out);
  ASSERT_GE(views.size(), 100u) << out;
  const View& view = views.back();
  for (std::size_t i = views.size() - 100; i < views.size(); ++i) {
    ASSERT_TRUE(views[i] == view) << "the view still moves at game frame " << views[i].frame;
  }
  ASSERT_TRUE(view.hasCentre) << out;
  // The centre joint stands at the player's feet.
  EXPECT_EQ(view.centre[0], fx::kMoveStartX);
  EXPECT_EQ(view.centre[1], fx::kMoveFloorHeight);
  EXPECT_EQ(view.centre[2], fx::kMoveStartZ);

  Picture p;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), p));
  const std::uint8_t* body = fx::kHeroBodyColor;
  const std::uint8_t* floor = fx::kMoveFloorColor;
  // The torso's outline as the view draws it, in window pixels: seen from behind and above, its
  // sides and bottom are the edges of its near face (z = kHeroTorsoMin[2]), its top the far edge of
  // its top face. Three pixels inside each edge (toward where the view puts a point 10 further in)
  // lie on the body, three outside do not. The sides are taken at 110 high, above the hands, the
  // top 30 aside, clear of the head.
  struct Edge {
    double x, y, z;     // in the body's space, which facing 0 leaves unturned
    double inX, inY;    // a step toward the inside, in the body's space
  };
  const double nearZ = fx::kHeroTorsoMin[2], farZ = fx::kHeroTorsoMax[2];
  const Edge edges[] = {{fx::kHeroTorsoMin[0], 110.0, nearZ, 10.0, 0.0},
                        {fx::kHeroTorsoMax[0], 110.0, nearZ, -10.0, 0.0},
                        {0.0, fx::kHeroTorsoMin[1], nearZ, 0.0, 10.0},
                        {30.0, fx::kHeroTorsoMax[1], farZ, 0.0, -10.0}};
  const auto window = [&](const double q[3], int* wx, int* wy) {
    double x = 0.0, y = 0.0;
    const bool seen = project(view, q, &x, &y);
    *wx = static_cast<int>(x * p.width / 640.0);
    *wy = static_cast<int>(y * p.height / 448.0);
    return seen && *wx >= 3 && *wy >= 3 && *wx < p.width - 3 && *wy < p.height - 3;
  };
  for (const Edge& e : edges) {
    const double point[3] = {view.centre[0] + e.x, view.centre[1] + e.y, view.centre[2] + e.z};
    const double in[3] = {point[0] + e.inX, point[1] + e.inY, point[2]};
    int wx = 0, wy = 0, ix = 0, iy = 0;
    ASSERT_TRUE(window(point, &wx, &wy) && window(in, &ix, &iy));
    const int dx = (ix > wx) - (ix < wx), dy = (iy > wy) - (iy < wy);
    const std::uint8_t* inside = p.at(wx + 3 * dx, wy + 3 * dy);
    const std::uint8_t* outside = p.at(wx - 3 * dx, wy - 3 * dy);
    EXPECT_TRUE(near(inside, body[0], body[1], body[2], 3))
        << "inside the torso's edge at (" << e.x << ", " << e.y << ", " << e.z << "), window (" << wx << ", " << wy
        << "): " << rgb(inside);
    EXPECT_FALSE(near(outside, body[0], body[1], body[2], 40))
        << "outside the torso's edge at (" << e.x << ", " << e.y << ", " << e.z << "), window (" << wx << ", " << wy
        << "): " << rgb(outside);
  }
  // The torso's middle.
  {
    const double point[3] = {view.centre[0], view.centre[1] + (fx::kHeroTorsoMin[1] + fx::kHeroTorsoMax[1]) / 2.0,
                             view.centre[2]};
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(project(view, point, &x, &y));
    const std::uint8_t* at = at_frame(p, x, y);
    EXPECT_TRUE(near(at, body[0], body[1], body[2], 3)) << "the torso's middle, frame (" << x << ", " << y << "): " << rgb(at);
  }
  // On the floor 150 beside the feet each way (the torso is 40 wide each way).
  for (double dx : {-150.0, 150.0}) {
    const double point[3] = {view.centre[0] + dx, fx::kMoveFloorHeight, view.centre[2]};
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(project(view, point, &x, &y));
    const std::uint8_t* at = at_frame(p, x, y);
    EXPECT_TRUE(near(at, floor[0], floor[1], floor[2], 3))
        << "floor beside at x " << point[0] << ", frame (" << x << ", " << y << "): " << rgb(at);
    EXPECT_FALSE(near(at, body[0], body[1], body[2], 40)) << "the body's colour beside it: " << rgb(at);
  }
}

// ---- The run and the jump ----
// The player's defaults (Run, Jump and Controller parameter blocks) as the rules read them.
constexpr float kMaxSpeed = 32.0f;           // mMaxSpeed
constexpr float kVelMinusBrake = 1.1f;       // mVelMinusBrake
constexpr float kAddBase = 1.1f;             // mAddBase
constexpr float kAddVelDiv = 0.023255814f;   // mAddVelDiv
constexpr float kDecStartNrmY = 0.95f;       // mDecStartNrmY
constexpr float kDecBrake = 1.0f;            // mDecBrake of the run and of the ride creature
constexpr float kRunningMax = 45.0f;         // mRunningMax
constexpr float kGravity = 0.8f;             // mGravity (jump)
constexpr float kJumpSpeedBrake = 0.999f;    // mJumpSpeedBrake
constexpr float kLengthMult = 0.935f;        // mLengthMult, applied mLengthMultTimes = 10 times
constexpr int kLandingFrames = 16;           // the landing row of 0x4000470

// The script: the stick straight up for kStickReads controller reads, then the jump button for
// kJumpReads reads, then nothing. Every read serves four game frames; a press counts in the first.
constexpr int kStickFrom = 80, kStickReads = 15, kJumpReads = 3;
constexpr int kFramesPerRead = 4;

// The stick fully up (128): 122 past the dead zone of 6, shortened ten times by mLengthMult, and
// (length / 64)^2 x 32 the magnitude.
float full_stick_magnitude() {
  float length = 128.0f - 6.0f;
  for (int i = 0; i < 10; ++i) length *= kLengthMult;
  const float r = length / 64.0f;
  return r * r * 32.0f;
}

class Checker {
 public:
  explicit Checker(unsigned first) : mFirst(first) {}
  void field(const Move& m, const char* name, double expected, double got) {
    if (expected == got || mMessages.size() >= 12) return;
    std::ostringstream s;
    s.precision(9);
    s << "game frame +" << (m.frame - mFirst) << " (status " << std::hex << m.status << std::dec << "): " << name
      << " expected " << expected << ", got " << got;
    mMessages.push_back(s.str());
  }
  void status(const Move& m, unsigned expected) {
    if (m.status == expected || mMessages.size() >= 12) return;
    std::ostringstream text;
    text << "game frame +" << (m.frame - mFirst) << ": status expected " << std::hex << expected << ", got " << m.status;
    mMessages.push_back(text.str());
  }
  // Equal within `tolerance` (sines of a facing other than 0 are the game's own table's).
  void near(const Move& m, const char* name, double expected, double got, double tolerance) {
    if (std::fabs(expected - got) <= tolerance) return;
    field(m, name, expected, got);
  }
  void note(const Move& m, const std::string& text) {
    if (mMessages.size() < 12) mMessages.push_back("game frame +" + std::to_string(m.frame - mFirst) + ": " + text);
  }
  bool ok() const { return mMessages.empty(); }
  std::string report() const {
    std::string r;
    for (const std::string& line : mMessages) r += line + "\n";
    return r;
  }

 private:
  unsigned mFirst;
  std::vector<std::string> mMessages;
};

// Stick up for 60 frames from standing, a jump held 12 frames, released: each frame's status, speed,
// velocity and position as the run (first frame raised to min(stick, 8), then mAddBase - mAddVelDiv
// x s up to the stick, braked by 2 above it), the jump's take-off (vertical forward x 0.25 + 42,
// forward x 0.8), air control (x mJumpSpeedBrake), gravity (-mGravity, x 0.75 instead while released
// above 20, never below -75), the landing on the floor into 0x4000470 (speed down by 4 to 16, then
// kept), its row's 16 frames and the landing recovery 0x0C000230, standing still. Positions move by
// a quarter of the velocity a frame (times the ground normal's y, 1, on the ground).
TEST(MoveRun, TheRunAndTheJumpFollowTheirFormulas) {
  const std::string script = "KVR_PORT_PADSCRIPT=+" + std::to_string(kStickFrom) + "-" +
                             std::to_string(kStickFrom + kStickReads) + ":S0,+" +
                             std::to_string(kStickFrom + kStickReads) + "-" +
                             std::to_string(kStickFrom + kStickReads + kJumpReads) + ":A";
  ScratchDir dir;
  GameProcess game(dir, {kWarp, "KVR_PORT_TRACE=move", script}, write_disc(dir));
  // Enough frames for the standing, the run, the flight, the landing and a rest after it.
  const std::size_t wanted = static_cast<std::size_t>((kStickFrom + kStickReads + kJumpReads) * kFramesPerRead + 400);
  ASSERT_TRUE(wait_for_moves(game, wanted)) << game.both();
  const std::vector<Move> moves = moves_of(game.out());
  ASSERT_FALSE(moves.empty());
  Checker check(moves[0].frame);

  // The frames of the script, found by their input flags: stick tilted 0x1, jump pressed 0x2, jump
  // held 0x80, neither stick nor jump 0x20.
  std::size_t stick = 0;
  while (stick < moves.size() && (moves[stick].in & 0x1) == 0) ++stick;
  ASSERT_LT(stick, moves.size()) << "the stick never reached the player";
  std::size_t jump = stick;
  while (jump < moves.size() && (moves[jump].in & 0x1) != 0) ++jump;
  ASSERT_LT(jump + 200, moves.size());
  EXPECT_EQ(jump - stick, static_cast<std::size_t>(kStickReads * kFramesPerRead));
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const Move& m = moves[i];
    const bool held = i >= jump && i < jump + kJumpReads * kFramesPerRead;
    const unsigned pad = m.in & 0xA3;
    const unsigned wantedPad = i >= stick && i < jump ? 0x1u : i == jump ? 0x82u : held ? 0xA0u : 0x20u;
    check.field(m, "input flags (stick, jump, idle)", wantedPad, pad);
    // 0x4: more than 100 above the ground when the frame began.
    if (i > 0) check.field(m, "input flag 0x4", moves[i - 1].pos[1] - fx::kMoveFloorHeight > 100.0f ? 1 : 0, (m.in >> 2) & 1);
  }

  // Standing until the stick.
  for (std::size_t i = 0; i < stick; ++i) {
    const Move& m = moves[i];
    check.status(m, 0x0C400201);
    check.field(m, "x", fx::kMoveStartX, m.pos[0]);
    check.field(m, "y", fx::kMoveFloorHeight, m.pos[1]);
    check.field(m, "z", fx::kMoveStartZ, m.pos[2]);
    check.field(m, "forward speed", 0.0f, m.fwd);
  }

  const float target = std::fmin(full_stick_magnitude(), kMaxSpeed);
  const double kPi = 3.14159265358979323846;
  // The velocity along the logged facing; exact at facing 0, where sine and cosine are 0 and 1.
  auto along = [&](const Move& m, float s, float* vx, float* vz) {
    if (m.face == 0) {
      *vx = s * 0.0f;
      *vz = s * 1.0f;
    } else {
      const double a = m.face * 2.0 * kPi / 65536.0;
      *vx = static_cast<float>(s * std::sin(a));
      *vz = static_cast<float>(s * std::cos(a));
    }
  };
  const auto velocity = [&](const Move& m, float vx, float vy, float vz) {
    const double tolerance = m.face == 0 ? 0.0 : 0.01;
    check.near(m, "velocity x", vx, m.vel[0], tolerance);
    check.field(m, "velocity y", vy, m.vel[1]);
    check.near(m, "velocity z", vz, m.vel[2], tolerance);
  };
  const auto position = [&](const Move& m, float x, float y, float z) {
    const double tolerance = m.face == 0 ? 0.0 : 0.01;
    check.near(m, "x", x, m.pos[0], tolerance);
    check.field(m, "y", y, m.pos[1]);
    check.near(m, "z", z, m.pos[2], tolerance);
  };

  // The run: every step from the previous frame's logged position.
  float s = 0.0f;
  for (std::size_t i = stick; i < jump && check.ok(); ++i) {
    const Move& m = moves[i];
    const Move& before = moves[i - 1];
    if (i == stick) s = std::fmin(full_stick_magnitude(), 8.0f);  // the run's first raise
    if (s <= 0.0f) {
      s += kVelMinusBrake;
    } else if (target >= s) {
      s += kAddBase - kAddVelDiv * s;
    } else if (1.0f >= kDecStartNrmY) {
      s -= kDecBrake + kDecBrake;
    }
    if (s < 0.0f) s = 0.0f;
    s = std::fmin(s, kRunningMax);  // a flat floor adds no slope speed
    float vx = 0.0f, vz = 0.0f;
    along(m, s, &vx, &vz);
    check.status(m, 0x04000440);
    check.field(m, "forward speed", s, m.fwd);
    velocity(m, vx, 0.0f, vz);
    position(m, before.pos[0] + vx * 0.25f * 1.0f, fx::kMoveFloorHeight, before.pos[2] + vz * 0.25f * 1.0f);
  }
  ASSERT_TRUE(check.ok()) << check.report();

  // The take-off and the flight, to the landing.
  float vy = s * 0.25f + 42.0f;
  s *= 0.8f;
  std::size_t i = jump;
  bool landed = false;
  float vx = 0.0f, vz = 0.0f;
  for (; i < moves.size() && check.ok(); ++i) {
    const Move& m = moves[i];
    const Move& before = moves[i - 1];
    s *= kJumpSpeedBrake;
    if (s > 32.0f) s -= 0.2f;
    if (s < -16.0f) s += 0.4f;
    along(m, s, &vx, &vz);
    const float x = before.pos[0] + vx * 0.25f, y = before.pos[1] + vy * 0.25f, z = before.pos[2] + vz * 0.25f;
    landed = y <= fx::kMoveFloorHeight;
    if (landed) {
      // Onto the floor, and in the same frame the landing row's first step: above 16 the speed
      // comes down by 4 and the velocity follows it on the floor; below, only the vertical speed
      // is cleared.
      check.status(m, 0x04000470);
      float gx = vx, gz = vz;
      if (s >= 16.0f) {
        s = std::fmax(s - 4.0f, 0.0f);
        along(m, s, &gx, &gz);
      }
      check.field(m, "forward speed", s, m.fwd);
      velocity(m, gx, 0.0f, gz);
      position(m, x + gx * 0.25f, fx::kMoveFloorHeight, z + gz * 0.25f);
      vx = gx;
      vz = gz;
      break;
    }
    if ((m.in & 0x80) == 0 && vy > 20.0f) {
      vy *= 0.75f;
    } else {
      vy -= kGravity;
    }
    vy = std::fmax(vy, -75.0f);
    check.status(m, 0x02000880);
    check.field(m, "forward speed", s, m.fwd);
    velocity(m, vx, vy, vz);
    position(m, x, y, z);
  }
  ASSERT_TRUE(check.ok()) << check.report();
  ASSERT_TRUE(landed) << "no landing logged";

  // The rest of the landing row, then the recovery, standing.
  const std::size_t landing = i;
  for (int counter = 2; counter < kLandingFrames && check.ok(); ++counter) {
    const Move& m = moves[landing + counter - 1];
    const Move& before = moves[landing + counter - 2];
    if (s >= 16.0f) {
      s = std::fmax(s - 4.0f, 0.0f);
      along(m, s, &vx, &vz);
    }
    check.status(m, 0x04000470);
    check.field(m, "forward speed", s, m.fwd);
    velocity(m, vx, 0.0f, vz);
    position(m, before.pos[0] + vx * 0.25f, fx::kMoveFloorHeight, before.pos[2] + vz * 0.25f);
  }
  ASSERT_TRUE(check.ok()) << check.report();
  const std::size_t recovery = landing + kLandingFrames - 1;
  {
    // The row ends: the recovery stands still (forward speed 0 and with it the planar velocity).
    // Whether the row's last landing move runs in that pass is left open: either place holds.
    const Move& m = moves[recovery];
    const Move& before = moves[recovery - 1];
    check.status(m, 0x0C000230);
    check.field(m, "forward speed", 0.0f, m.fwd);
    velocity(m, 0.0f, 0.0f, 0.0f);
    const float movedZ = before.pos[2] + vz * 0.25f;
    if (m.pos[2] != before.pos[2] && m.pos[2] != movedZ) {
      check.note(m, "z " + std::to_string(m.pos[2]) + " neither the row's last place " + std::to_string(before.pos[2]) +
                        " nor one more landing move on " + std::to_string(movedZ));
    }
    check.field(m, "y", fx::kMoveFloorHeight, m.pos[1]);
  }
  for (std::size_t k = recovery + 1; k < recovery + 40 && k < moves.size() && check.ok(); ++k) {
    const Move& m = moves[k];
    const Move& before = moves[k - 1];
    check.status(m, 0x0C000230);
    check.field(m, "forward speed", 0.0f, m.fwd);
    velocity(m, 0.0f, 0.0f, 0.0f);
    position(m, before.pos[0], fx::kMoveFloorHeight, before.pos[2]);
  }
  EXPECT_TRUE(check.ok()) << check.report();
}

// ---- Into the pool, onto the slope ----
// The stick held toward `degrees` (camera-relative) from the first control for `reads` reads; the
// move log of the frames until `frames` are logged.
std::vector<Move> play(const std::string& script, std::size_t frames, std::string* out, const char* warp = kWarp) {
  ScratchDir dir;
  GameProcess game(dir, {warp, "KVR_PORT_TRACE=move", "KVR_PORT_PADSCRIPT=" + script}, write_disc(dir));
  const bool logged = wait_for_moves(game, frames);
  *out = game.both();
  return logged ? moves_of(game.out()) : std::vector<Move>{};
}

std::vector<Move> walk(double degrees, int reads, std::size_t frames, std::string* out) {
  return play("+" + std::to_string(kStickFrom) + "-" + std::to_string(kStickFrom + reads) + ":S" +
                  std::to_string(static_cast<int>(degrees)),
              frames, out);
}

// Walking backwards from the start (-z) off the floor's edge into the pool: the player drops into
// the water and swims (group 3 of the status, the in-water bit 0x2000), its feet held between the
// pool's bottom + 35 and the float line (surface - mFloatHeight 120), inside the pool, and swims on
// while the stick is held.
TEST(MoveRun, WalkingIntoThePoolSwims) {
  std::string out;
  const std::vector<Move> moves = walk(180, 60, (kStickFrom + 60) * kFramesPerRead + 200, &out);
  ASSERT_FALSE(moves.empty()) << out;
  std::size_t first = 0;
  while (first < moves.size() && (moves[first].status & 0x1C0u) != 0xC0u) ++first;
  ASSERT_LT(first, moves.size()) << "no swim status logged; last status " << std::hex << moves.back().status
                                 << " at z " << moves.back().pos[2];
  EXPECT_EQ(moves[first].status, 0x22D1u) << "the dive into water enters the swim";
  for (std::size_t i = first; i < moves.size(); ++i) {
    const Move& m = moves[i];
    SCOPED_TRACE("frame +" + std::to_string(i - first) + " of the swim, status " + std::to_string(m.status));
    ASSERT_EQ(m.status & 0x1C0u, 0xC0u);
    ASSERT_NE(m.status & 0x2000u, 0u);
    EXPECT_GE(m.pos[1], fx::kMovePool.bottom + 35.0f);
    EXPECT_LE(m.pos[1], fx::kMovePool.surface - 120.0f);
    EXPECT_LT(m.pos[2], fx::kMovePool.z1);
  }
  // The stick still held swims on, away from the edge.
  EXPECT_LT(moves.back().pos[2], moves[first].pos[2] - 50.0f) << "the swimmer did not move on with the stick";
}

// Running to the side (-x) onto the slope of always-slipping ground: a slide code of the
// ground-moving group (0x840452 facing downhill, 0x840453 facing uphill) takes over from the run,
// on the slope, does not stop by speed while on it, and the slope's pull (the stage's slip file)
// carries it down to the bottom.
TEST(MoveRun, RunningOntoTheSlopeSlides) {
  std::string out;
  const std::vector<Move> moves = walk(90, 50, (kStickFrom + 50) * kFramesPerRead + 700, &out);
  ASSERT_FALSE(moves.empty()) << out;
  std::size_t first = 0;
  while (first < moves.size() && moves[first].status != 0x840452u && moves[first].status != 0x840453u) ++first;
  ASSERT_LT(first, moves.size()) << "no slide logged; last status " << std::hex << moves.back().status << " at x "
                                 << moves.back().pos[0];
  const Move& start = moves[first];
  EXPECT_LE(start.pos[0], fx::kMoveSlope.x1);
  EXPECT_EQ(moves[first - 1].status, 0x04000440u) << "the slide follows the run";
  EXPECT_LT(start.pos[1], fx::kMoveFloorHeight) << "on the slope, below the floor's height";
  // The slope's pull carries the slide down to the trough's bottom.
  std::size_t bottom = first;
  while (bottom < moves.size() && moves[bottom].pos[1] > fx::kMoveSlope.bottom) ++bottom;
  std::ostringstream tail;
  for (std::size_t i = moves.size() > 12 ? moves.size() - 12 : 0; i < moves.size(); ++i) {
    tail << std::hex << moves[i].status << std::dec << " x " << moves[i].pos[0] << " y " << moves[i].pos[1] << " vx "
         << moves[i].vel[0] << " fwd " << moves[i].fwd << " face " << moves[i].face << "\n";
  }
  ASSERT_LT(bottom, moves.size()) << "the slide never reached the bottom; the last frames:\n" << tail.str();
  for (std::size_t i = first; i < bottom; ++i) {
    ASSERT_TRUE(moves[i].status == 0x840452u || moves[i].status == 0x840453u)
        << "frame +" << (i - first) << " of the slide, on the slope at x " << moves[i].pos[0] << ": status "
        << std::hex << moves[i].status;
  }
}

// Two statuses that no input ends wait for their animation's end, then give way, and the stick
// then walks the player away from where they were: a jump with the pound button (L) in the air,
// whose landing 0x80023C ends in the stand-up 0x0C00023E, and the action button (B) while standing,
// a grab at nothing 0x384 that ends in the standing wait 0x0C400201.
TEST(MoveRun, StatusesThatWaitOutTheirAnimationEndAndTheStickWalksOn) {
  constexpr int kWalkFrom = kStickFrom + 100, kWalkReads = 25;
  const auto window = [](int from, int to, const char* item) {
    return "+" + std::to_string(kStickFrom + from) + "-" + std::to_string(kStickFrom + to) + ":" + item + ",";
  };
  struct Case {
    const char* what;
    std::string buttons;
    std::uint32_t status, next;
  };
  const Case cases[] = {{"pound", window(0, 3, "A") + window(6, 8, "L"), 0x80023Cu, 0x0C00023Eu},
                        {"grab", window(0, 2, "B"), 0x384u, 0x0C400201u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    const std::vector<Move> moves = play(c.buttons + window(100, 100 + kWalkReads, "S0"),
                                         (kWalkFrom + kWalkReads) * kFramesPerRead + 200, &out);
    ASSERT_FALSE(moves.empty()) << out;
    std::size_t start = 0;
    while (start < moves.size() && moves[start].status != c.status) ++start;
    ASSERT_LT(start, moves.size()) << "not logged; last status " << std::hex << moves.back().status;
    std::size_t end = start;
    while (end < moves.size() && moves[end].status == c.status) ++end;
    ASSERT_LT(end, moves.size()) << "the status never ended";
    EXPECT_EQ(moves[end].status, c.next);
    const float dx = moves.back().pos[0] - moves[start].pos[0], dz = moves.back().pos[2] - moves[start].pos[2];
    EXPECT_GT(std::sqrt(dx * dx + dz * dz), 100.0f) << "the stick did not walk the player on; last status "
                                                    << std::hex << moves.back().status;
  }
}

// ---- The special stage: a grating, a fence and a wire around the start ----
constexpr char kSpecialWarp[] = "KVR_PORT_WARP=10,1";
static_assert(fx::kSpecialScenario == 1);

// The first frame from `from` on whose status is `status`; moves.size() when none.
std::size_t first_of(const std::vector<Move>& moves, std::uint32_t status, std::size_t from = 0) {
  while (from < moves.size() && moves[from].status != status) ++from;
  return from;
}

std::string statuses(const std::vector<Move>& moves) {
  std::ostringstream s;
  unsigned last = ~0u;
  for (const Move& m : moves) {
    if (m.status == last) continue;
    last = m.status;
    s << std::hex << m.status << std::dec << "@" << m.frame << " (" << m.pos[0] << " " << m.pos[1] << " " << m.pos[2]
      << ") ";
  }
  return s.str();
}

std::string window(int from, int to, const std::string& item) {
  return "+" + std::to_string(kStickFrom + from) + "-" + std::to_string(kStickFrom + to) + ":" + item + ",";
}

// A run and a jump to the side (+x) under the grating (roof triangles of the hang kind): the rising
// player takes hold (0x08200348) 160 under the grating, still and with no speed, and once the catch
// row ends hangs still (0x200349) there for as long as nothing is pressed; a jump to the other side
// (-x) into the wire volume takes the wire by the hands (0x10000357): on the wire's line (x of its
// volume) and 160 under it, lowered by the swing angle, which follows the swing rule (speed -=
// mSwingRate x angle; angle := (angle + speed) x mWireSwingBrake, within +-mWireSwingMax) frame by
// frame, read back from the logged heights; the stick held ahead (+z) runs into the fence (a wall
// of the hang kind), whose catch (0x3000036B) raises the player off the floor by 5 at its end, and
// the stick still held then climbs it (0x30000569, the waiting 0x38000368 passed in the same frame)
// straight up by mFenceSpeed x shaped stick y / 64 a frame, facing the fence, until the stick lets go
// (0x38000368).
TEST(MoveRun, TheSpecialStageGratingWireAndFenceHoldThePlayer) {
  struct Case {
    const char* what;
    std::string script;
    std::uint32_t caught, next;
  };
  const Case cases[] = {{"grating", window(0, 12, "S270") + window(12, 15, "A"), 0x08200348u, 0x200349u},
                        {"wire", window(0, 12, "S90") + window(12, 15, "A"), 0x10000357u, 0x10000357u},
                        {"fence", window(0, 110, "S0"), 0x3000036Bu, 0x30000569u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    const std::vector<Move> moves = play(c.script, (kStickFrom + 160) * kFramesPerRead, &out, kSpecialWarp);
    ASSERT_FALSE(moves.empty()) << out;
    const std::size_t caught = first_of(moves, c.caught);
    ASSERT_LT(caught, moves.size()) << "never caught; statuses " << statuses(moves);
    const std::size_t next = first_of(moves, c.next, caught);
    ASSERT_LT(next + 40, moves.size()) << "no " << std::hex << c.next << " after the catch; statuses " << statuses(moves);
    const Move& at = moves[caught];
    if (std::string(c.what) == "grating") {
      const float hang = fx::kSpecialGratingHeight - 160.0f;
      for (std::size_t i = caught; i < moves.size(); ++i) {
        const Move& m = moves[i];
        SCOPED_TRACE("frame +" + std::to_string(i - caught));
        ASSERT_EQ(m.status, i < next ? c.caught : c.next);
        EXPECT_EQ(m.pos[1], hang);
        EXPECT_EQ(m.pos[0], at.pos[0]);
        EXPECT_EQ(m.pos[2], at.pos[2]);
        EXPECT_EQ(m.vel[0], 0.0f);
        EXPECT_EQ(m.vel[1], 0.0f);
        EXPECT_EQ(m.vel[2], 0.0f);
        if (::testing::Test::HasFailure()) break;
      }
      EXPECT_GT(at.pos[0], fx::kSpecialGrating.x0);
    } else if (std::string(c.what) == "wire") {
      const float rate = 0.005f, brake = 0.99f, most = 100.0f;  // the wire file's defaults
      std::vector<float> swing;
      for (std::size_t i = caught; i < moves.size(); ++i) {
        const Move& m = moves[i];
        SCOPED_TRACE("frame +" + std::to_string(i - caught));
        ASSERT_EQ(m.status, c.caught);
        EXPECT_EQ(m.pos[0], fx::kSpecialWireX);
        EXPECT_EQ(m.pos[2], at.pos[2]);
        swing.push_back(fx::kSpecialWireHeight - 160.0f - m.pos[1]);
        EXPECT_LE(std::fabs(swing.back()), most + 0.001f);
        if (::testing::Test::HasFailure()) break;
      }
      // Each unclamped triple of angles a0, a1, a2: the speed s1 = a1 / brake - a0, and
      // a2 = (a1 + s1 - rate x a1) x brake.
      int checked = 0;
      for (std::size_t k = 0; k + 2 < swing.size(); ++k) {
        const float a0 = swing[k], a1 = swing[k + 1], a2 = swing[k + 2];
        if (std::fabs(a1) > most - 0.01f || std::fabs(a2) > most - 0.01f) continue;
        const float s1 = a1 / brake - a0;
        EXPECT_NEAR(a2, (a1 + s1 - rate * a1) * brake, 0.002f) << "swing frames +" << k << " to +" << k + 2;
        ++checked;
      }
      EXPECT_GT(checked, 100) << "the swing was clamped nearly throughout";
      float low = most, high = -most;
      for (float a : swing) low = std::fmin(low, a), high = std::fmax(high, a);
      EXPECT_GT(high - low, 50.0f) << "the wire hardly swings";
    } else {
      EXPECT_EQ(at.pos[2], fx::kSpecialFenceZ - 50.0f);
      for (std::size_t i = caught; i < next; ++i) {
        ASSERT_EQ(moves[i].status, c.caught);
        ASSERT_EQ(moves[i].pos[1], fx::kMoveFloorHeight);
      }
      // The catch's end lifts the player off the floor by 5 and, the stick held, the waiting status
      // climbs in the same pass: each frame from there rises by one step, the same every frame
      // while the stick is held (input 0x1): mFenceSpeed 2 x the shaped stick y / 64, where the
      // full stick ahead (128) less the dead zone's 6 shapes to 122.
      const float step = 2.0f * 122.0f / 64.0f;
      EXPECT_EQ(moves[next + 1].pos[1] - moves[next].pos[1], step);
      EXPECT_EQ(moves[next].pos[1], fx::kMoveFloorHeight + 5.0f + step) << "lifted off the floor by 5, then a step";
      std::size_t i = next + 1;
      for (; i < moves.size() && (moves[i].in & 0x1) != 0; ++i) {
        const Move& m = moves[i];
        SCOPED_TRACE("climb frame +" + std::to_string(i - next));
        ASSERT_EQ(m.status, c.next);
        EXPECT_EQ(m.pos[1] - moves[i - 1].pos[1], step);
        EXPECT_EQ(m.pos[0], at.pos[0]);
        EXPECT_EQ(m.pos[2], at.pos[2]);
        EXPECT_EQ(m.face, 0) << "facing the fence";
        if (::testing::Test::HasFailure()) break;
      }
      ASSERT_LT(i + 10, moves.size()) << "the stick never let go";
      EXPECT_GT(i - next, 50u);
      for (std::size_t k = i + 1; k < i + 10; ++k) {
        EXPECT_EQ(moves[k].status, 0x38000368u);
        EXPECT_EQ(moves[k].pos[1], moves[i].pos[1]);
      }
    }
  }
}

// ---- The stage arrival ----
// The movement stage's first scenario as area 3, whose director enters the stage by the arrival:
// the new player waits to be placed (0x133F) at its block, 60 above the floor; the start has no
// start point, so the arrival (0x1337) keeps the player's x and z, and after its wait the player
// drops onto the floor below and the arrival of variant 0 ends in the landing recovery 0x0C000230
// (where area 10's plain start gives the standing wait). Read from the director's trace lines,
// each written when the player's status changes, and the position lines.
TEST(MoveRun, TheArrivalKeepsThePlaceAndLandsOnTheFloorBelow) {
  ScratchDir dir;
  fx::GameDiscOptions options;
  options.extraFiles.push_back({"data/scene/area3_0.arc", fx::move_stage_archive(fx::move_stage_player())});
  GameProcess game(dir, {"KVR_PORT_WARP=3", "KVR_PORT_TRACE=move"}, write_disc(dir, options));
  // Play (and the move lines) begins with the landing recovery. The checks read the trace up to
  // the 20th frame of play: a loaded host reads the output late, when the program may have played
  // on. The place lines come every 120 frames, so a slow build's recovery may have none yet.
  ASSERT_TRUE(wait_for_moves(game, 20)) << game.both();
  const std::string all = game.out();
  std::string out;
  {
    std::istringstream lines(all);
    std::size_t played = 0;
    for (std::string line; played < 20 && std::getline(lines, line);) {
      out += line + "\n";
      played += moves_of(line).size();
    }
  }
  std::vector<unsigned> changes;
  struct Place {
    unsigned status;
    float pos[3];
  };
  std::vector<Place> places;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    unsigned frame = 0, status = 0;
    int state = 0, mode = 0;
    unsigned flags = 0;
    Place p{};
    if (std::sscanf(line.c_str(), "[trace] f%u dir state %d mode %d flags %x | ruvio act %x", &frame, &state, &mode,
                    &flags, &status) == 5 &&
        status != 0 && (changes.empty() || changes.back() != status)) {
      changes.push_back(status);
    }
    if (std::sscanf(line.c_str(), "[trace] f%u ruvio pos %f %f %f act %x", &frame, &p.pos[0], &p.pos[1], &p.pos[2],
                    &p.status) == 5) {
      places.push_back(p);
    }
  }
  EXPECT_EQ(changes, (std::vector<unsigned>{0x133Fu, 0x1337u, 0x0C000230u})) << out;
  ASSERT_FALSE(places.empty()) << out;
  EXPECT_EQ(places.front().status, 0x133Fu);
  EXPECT_EQ(places.front().pos[1], fx::kMoveFloorHeight + fx::kMoveStartDrop);
  for (const Place& p : places) {
    if (p.status != 0x0C000230u) continue;
    EXPECT_EQ(p.pos[0], fx::kMoveStartX);
    EXPECT_EQ(p.pos[1], fx::kMoveFloorHeight);
    EXPECT_EQ(p.pos[2], fx::kMoveStartZ);
  }
  // The play that follows: the recovery on the floor, still.
  const std::vector<Move> played = moves_of(out);
  ASSERT_EQ(played.size(), 20u);
  for (const Move& m : played) {
    EXPECT_EQ(m.status, 0x0C000230u);
    EXPECT_EQ(m.pos[0], fx::kMoveStartX);
    EXPECT_EQ(m.pos[1], fx::kMoveFloorHeight);
    EXPECT_EQ(m.pos[2], fx::kMoveStartZ);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace

// ---- The floor's far corners ----
// The movement floor reaches kMoveFloorHalf from the origin in both scenarios; the map's collision
// grid must cover it, since past the grid there is no ground at all and an airborne step there is
// refused outright (the player hangs in the air for good). Placed 500 above the floor near a far
// corner, the player drops onto the floor there and stands on it.
TEST(MoveRun, TheFloorHoldsThePlayerOutToItsFarCorners) {
  const float x = fx::kMoveFloorHalf - 500.0f, z = -(fx::kMoveFloorHalf - 500.0f);
  static_assert(fx::kMoveFloorHalf - 500.0f > 2048.0f, "the corner lies past a four-cell grid");
  for (const char* warp : {kWarp, kSpecialWarp}) {
    SCOPED_TRACE(warp);
    ScratchDir dir;
    const std::string place = "KVR_PORT_DEBUG_CALL=tp" + std::to_string(static_cast<int>(x)) + ";" +
                              std::to_string(static_cast<int>(fx::kMoveFloorHeight + 500.0f)) + ";" +
                              std::to_string(static_cast<int>(z)) + "@400";
    GameProcess game(dir, {warp, "KVR_PORT_TRACE=move", place}, write_disc(dir));
    // The call comes at program frame 400, and a slow build runs more logic steps by then (over
    // 600 under the thread sanitizer on a loaded machine): the placement is waited for as such,
    // and the 100 steps after it from wherever it came.
    const auto placedAt = [&] {
      const std::vector<Move> seen = moves_of(game.out());
      std::size_t at = 0;
      while (at < seen.size() && seen[at].pos[0] != x) ++at;
      return at < seen.size() ? at : std::string::npos;
    };
    ASSERT_TRUE(game.wait_until([&] { return placedAt() != std::string::npos; })) << "not placed; " << game.both();
    const std::size_t placed = placedAt();
    std::vector<Move> moves;
    ASSERT_TRUE(wait_for_moves(game, placed + 101)) << game.both();
    moves = moves_of(game.out());
    const Move& last = moves.back();
    EXPECT_EQ(last.pos[0], x) << statuses(moves);
    EXPECT_EQ(last.pos[1], fx::kMoveFloorHeight) << statuses(moves);
    EXPECT_EQ(last.pos[2], z) << statuses(moves);
  }
}

namespace {

// ---- The player's draw passes and effect art ----
// The views of the log's last `count` records, all the same (the camera has settled); false while
// it still moves.
bool settled_view(const std::vector<View>& views, std::size_t count, View* view) {
  if (views.size() < count) return false;
  *view = views.back();
  for (std::size_t i = views.size() - count; i < views.size(); ++i) {
    if (!(views[i] == *view)) return false;
  }
  return true;
}

struct Marker {
  unsigned alpha = 0;
  float point[3] = {};
};

std::vector<Marker> markers_of(const std::string& out) {
  std::vector<Marker> markers;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    Marker m;
    if (std::sscanf(line.c_str(), "[trace] head marker %u at %f %f %f", &m.alpha, &m.point[0], &m.point[1],
                    &m.point[2]) == 4) {
      markers.push_back(m);
    }
  }
  return markers;
}

// The stage's perform lists ask the player for its shock-look pass and its two head-marker passes
// each drawn frame. Standing (status 0x0C400201, not the shock 0x20338) the shock look is passed
// over; the head marker is drawn twice a frame, alpha 16 then 0, each time at the screen point of
// the head point, 80 above the player's position, that the logged view and projection give for the
// 640 x 448 frame (the head marker writes alpha only, so the window's colours cannot show it).
TEST(MoveRun, TheShockLookAndHeadMarkerPassesRunEachFrame) {
  ScratchDir dir;
  GameProcess game(dir, {kWarp, "KVR_PORT_TRACE=move,look"}, write_disc(dir));
  ASSERT_TRUE(wait_for_moves(game, 400)) << game.both();
  const std::string out = game.out();
  View view;
  ASSERT_TRUE(settled_view(views_of(out), 100, &view)) << "the view still moves";
  const std::vector<Move> moves = moves_of(out);
  ASSERT_EQ(moves.back().status, 0x0C400201u);

  std::size_t looks = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    unsigned shock = 9, status = 0;
    if (std::sscanf(line.c_str(), "[trace] shock look %u status %x", &shock, &status) != 2) continue;
    ++looks;
    EXPECT_EQ(shock, 0u) << line;
    EXPECT_EQ(status, 0x0C400201u) << line;
  }
  // The markers of the last frames, drawn with the settled view.
  const std::vector<Marker> markers = markers_of(out);
  ASSERT_GE(markers.size(), 100u) << out;
  EXPECT_GE(looks * 2 + 2, markers.size()) << "fewer shock-look passes than frames with head markers";
  const double head[3] = {fx::kMoveStartX, fx::kMoveFloorHeight + 80.0, fx::kMoveStartZ};
  double x = 0.0, y = 0.0;
  ASSERT_TRUE(project(view, head, &x, &y));
  const std::size_t last = markers.size() & ~std::size_t{1};
  for (std::size_t i = last - 40; i < last; ++i) {
    const Marker& m = markers[i];
    SCOPED_TRACE("marker " + std::to_string(i) + " of " + std::to_string(markers.size()));
    EXPECT_EQ(m.alpha, (i - (last - 40)) % 2 == 0 ? 16u : 0u);
    EXPECT_NEAR(m.point[0], x, 0.05);
    EXPECT_NEAR(m.point[1], y, 0.05);
    EXPECT_GT(m.point[2], 0.0f);
    EXPECT_LT(m.point[2], 1.0f);
    if (::testing::Test::HasFailure()) break;
  }
}

// The head point's read-back, each answer with the index of the move record logged before it (the
// frame whose draw it read): covered (state flag 0x1) or not and the alpha read, or off screen.
struct HeadRead {
  std::size_t move = 0;
  bool offScreen = false;
  unsigned covered = 9, alpha = 999;
};

std::vector<HeadRead> head_reads_of(const std::string& out) {
  std::vector<HeadRead> reads;
  std::size_t moves = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (!moves_of(line).empty()) ++moves;
    HeadRead r;
    if (moves == 0) continue;
    r.move = moves - 1;
    if (line == "[trace] head covered 0 off screen") {
      r.offScreen = true;
      r.covered = 0;
    } else if (std::sscanf(line.c_str(), "[trace] head covered %u alpha %u", &r.covered, &r.alpha) != 2) {
      continue;
    }
    reads.push_back(r);
  }
  return reads;
}

// Standing still at the start, the head point (80 above the feet) is in plain view of the logged
// camera: the head marker's alpha 16 is read back there and the player is not covered (state flag
// 0x1 clear). Walking backwards into the pool, the player ends up swimming against its far end with
// the head point below the drawn floor (100) that covers the pool and behind the camera's eye, where
// no head marker is drawn: the alpha read at its projection is not 16 and the covered flag is set.
// The flag flips once, from the one to the other. A read is judged only when the player has kept
// within a unit of its place for 30 frames (the readbacks come back some frames late).
TEST(MoveRun, TheHeadPointOutOfSightUnderTheFloorSetsTheCoveredFlag) {
  ScratchDir dir;
  const int walkReads = 60;
  GameProcess game(dir,
                   {kWarp, "KVR_PORT_TRACE=move,look",
                    "KVR_PORT_PADSCRIPT=+" + std::to_string(kStickFrom) + "-" + std::to_string(kStickFrom + walkReads) +
                        ":S180"},
                   write_disc(dir));
  ASSERT_TRUE(wait_for_moves(game, (kStickFrom + walkReads) * kFramesPerRead + 300)) << game.both();
  const std::string out = game.out();
  const std::vector<Move> moves = moves_of(out);
  std::map<unsigned, View> views;
  for (const View& v : views_of(out)) views[v.frame] = v;
  const std::vector<HeadRead> reads = head_reads_of(out);
  ASSERT_GE(reads.size(), 150u) << out;
  // Where the answers change: frame, position, covered or off screen, alpha.
  std::string summary;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const HeadRead& r = reads[i];
    if (i > 0 && reads[i - 1].offScreen == r.offScreen && reads[i - 1].covered == r.covered &&
        reads[i - 1].alpha == r.alpha) {
      continue;
    }
    const Move& m = moves[r.move];
    char one[128];
    std::snprintf(one, sizeof one, " f%u at %.0f %.0f %.0f: %s", m.frame, m.pos[0], m.pos[1], m.pos[2],
                  r.offScreen ? "off" : (std::to_string(r.covered) + "/" + std::to_string(r.alpha)).c_str());
    summary += one;
  }
  SCOPED_TRACE("reads:" + summary);

  std::size_t seen = 0, hidden = 0;
  std::vector<unsigned> changes;
  for (const HeadRead& r : reads) {
    const Move& m = moves[r.move];
    if (r.move < 30) continue;
    bool still = true;
    for (std::size_t k = r.move - 30; k < r.move && still; ++k) {
      for (int c = 0; c < 3; ++c) still = still && std::fabs(moves[k].pos[c] - m.pos[c]) < 1.0f;
    }
    const auto found = views.find(m.frame);
    if (!still || found == views.end()) continue;
    const View& view = found->second;
    SCOPED_TRACE("frame " + std::to_string(m.frame));
    ASSERT_GT(view.eye[1], fx::kMoveFloorHeight);
    const double head[3] = {m.pos[0], m.pos[1] + 80.0, m.pos[2]};
    double x = 0.0, y = 0.0;
    const bool inView = project(view, head, &x, &y) && x >= 0.0 && x < 640.0 && y >= 0.0 && y < 448.0;
    if (m.pos[1] == fx::kMoveFloorHeight && m.status == 0x0C400201u) {
      // Standing on the floor at the start.
      ASSERT_TRUE(inView) << "at " << x << ", " << y;
      EXPECT_FALSE(r.offScreen);
      EXPECT_EQ(r.covered, 0u);
      EXPECT_EQ(r.alpha, 16u);
      ++seen;
    } else {
      // Swimming, the head point under the floor and behind the eye.
      ASSERT_EQ(m.status & 0x2000u, 0x2000u) << std::hex << m.status;
      ASSERT_LT(head[1], fx::kMoveFloorHeight);
      ASSERT_FALSE(inView);
      EXPECT_FALSE(r.offScreen) << "the projection of a point behind the eye lies in the frame";
      EXPECT_EQ(r.covered, 1u);
      EXPECT_NE(r.alpha, 16u);
      ++hidden;
    }
    if (changes.empty() || changes.back() != r.covered) changes.push_back(r.covered);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GE(seen, 40u) << "too few reads standing in view";
  EXPECT_GE(hidden, 40u) << "too few reads swimming out of sight";
  EXPECT_EQ(changes, (std::vector<unsigned>{0, 1}));
}

// A jump in place ends in the small landing dust (effect 17 at the player's position, all scales
// 0.7), whose art on the disc is one unmoving camera-facing square of half side 4 x 25 x 0.7 = 70
// in the dust's colour, drawn over everything. The window's shots show it there: the points 50 to
// either side of the landing place along the view's horizontal axis (inside the square) hold the
// dust's colour in some shot after the landing, and the floor's in a shot before it and in one
// after the dust has lived out its 240 particle frames; the points 100 to either side (outside)
// never hold it.
TEST(MoveRun, TheLandingDustShowsInItsColourAroundTheLandingPlace) {
  constexpr int kFirstShot = 200, kShotStep = 8, kLastShot = 840;
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  ScratchDir dir;
  GameProcess game(dir, {kWarp, "KVR_PORT_TRACE=move,effect", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shots,
                         "KVR_PORT_PADSCRIPT=+60-62:A"},
                   write_disc(dir));
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", true)) << game.both();
  const std::string out = game.out();
  // The landing place: the position of the first move record after the dust's request.
  const std::size_t dust = out.find("[trace] effect 17\n");
  ASSERT_NE(dust, std::string::npos) << "no landing dust asked for; " << game.both();
  const std::vector<Move> after = moves_of(out.substr(dust));
  ASSERT_FALSE(after.empty());
  const Move& landing = after.front();
  EXPECT_EQ(landing.pos[1], fx::kMoveFloorHeight);
  View view;
  ASSERT_TRUE(settled_view(views_of(out), 100, &view)) << "the view still moves";

  // The view's horizontal axis: forward x up.
  double side[3] = {(view.at[1] - view.eye[1]) * view.up[2] - (view.at[2] - view.eye[2]) * view.up[1],
                    (view.at[2] - view.eye[2]) * view.up[0] - (view.at[0] - view.eye[0]) * view.up[2],
                    (view.at[0] - view.eye[0]) * view.up[1] - (view.at[1] - view.eye[1]) * view.up[0]};
  const double length = std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
  for (double& c : side) c /= length;
  struct Spot {
    double along;
    double x = 0.0, y = 0.0;
  };
  std::vector<Spot> inside = {{-50.0}, {50.0}}, outside = {{-100.0}, {100.0}};
  for (auto* spots : {&inside, &outside}) {
    for (Spot& s : *spots) {
      const double p[3] = {landing.pos[0] + side[0] * s.along, landing.pos[1] + side[1] * s.along,
                           landing.pos[2] + side[2] * s.along};
      ASSERT_TRUE(project(view, p, &s.x, &s.y));
    }
  }
  const std::uint8_t* colour = fx::kDustColor;
  const std::uint8_t* floor = fx::kMoveFloorColor;
  int firstDust = -1, lastDust = -1, floorBefore = -1, floorAfter = -1;
  std::vector<Picture> pictures;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) {
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p)) << f;
    pictures.push_back(std::move(p));
  }
  const auto all = [&](const Picture& p, const std::vector<Spot>& spots, const std::uint8_t* c) {
    for (const Spot& s : spots) {
      if (!near(at_frame(p, s.x, s.y), c[0], c[1], c[2], 2)) return false;
    }
    return true;
  };
  for (int i = 0; i < static_cast<int>(pictures.size()); ++i) {
    const Picture& p = pictures[i];
    for (const Spot& s : outside) {
      const std::uint8_t* at = at_frame(p, s.x, s.y);
      EXPECT_FALSE(near(at, colour[0], colour[1], colour[2], 20))
          << "shot " << kFirstShot + i * kShotStep << ": the dust's colour " << s.along << " aside: " << rgb(at);
    }
    if (all(p, inside, colour)) {
      if (firstDust < 0) firstDust = i;
      lastDust = i;
    }
  }
  ASSERT_GE(firstDust, 0) << "no shot shows the dust around (" << inside[0].x << ", " << inside[0].y << ") and ("
                          << inside[1].x << ", " << inside[1].y << ")";
  for (int i = 0; i < firstDust; ++i) floorBefore = all(pictures[i], inside, floor) ? i : floorBefore;
  for (int i = static_cast<int>(pictures.size()) - 1; i > lastDust; --i) floorAfter = all(pictures[i], inside, floor) ? i : floorAfter;
  EXPECT_GE(floorBefore, 0) << "no shot before the dust shows the floor there";
  EXPECT_GE(floorAfter, 0) << "the dust never went";
}

// A plain stage (area 7, the title stage's ground and camera) whose one goop layer, of the electric
// kind 4, lies fully covered (every cell 255) over the 256 x 256 square around the player's start.
std::string write_shock_goop_disc(const ScratchDir& dir) {
  fx::GoopLayer layer;
  layer.kind = 4;
  const float half = 128.0f;
  layer.minU = layer.minV = -half;
  layer.maxU = layer.maxV = half;
  layer.log2Width = layer.log2Height = 3;
  const std::vector<std::uint8_t> table = fx::goop_table({layer});
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> images = {
      {"pollution00.bmp", fx::goop_image(std::vector<std::uint8_t>(64, 255), 8, 8)},
      {"pollution00.bmd",
       fx::model::model_file(fx::map::goop_layer_model({{-half, -half, half, half}}, -half, -half, half, half))}};
  fx::StageOptions stage;
  stage.goopTable = table;
  fx::GameDiscOptions options;
  options.extraFiles.push_back(
      {"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene(stage), {}, table, {}, images)});
  return write_disc(dir, options);
}

// Standing in electric goop the player is shocked (status 0x20338) again and again, each shock
// held 120 logic frames and followed by a knock-back. While it lasts the shock look draws the body
// once more, depth first, then in white through the inverting logic operation, so that every pixel
// of the body's colour (230, 60, 200) turns into its inverse (25, 195, 55): a shot taken during a
// shock shows the inverse over the body and no pixel of the body's colour, a shot between two
// shocks the body's colour and no pixel of the inverse, and where a shock begins or ends between
// two shots of the same pose the inverse covers as many pixels as the body did.
TEST(MoveRun, TheShockLookInvertsTheBodysColourWhileThePlayerIsShocked) {
  constexpr int kFirstShot = 200, kShotStep = 4, kLastShot = 700;
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  ScratchDir dir;
  GameProcess game(dir, {"KVR_PORT_WARP=7", "KVR_PORT_TRACE=move", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shots},
                   write_shock_goop_disc(dir));
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", true)) << game.both();
  const std::vector<Move> moves = moves_of(game.out());
  std::size_t shocked = 0;
  for (const Move& m : moves) shocked += m.status == 0x20338u ? 1 : 0;
  ASSERT_GE(shocked, 120u) << statuses(moves);

  const std::uint8_t* body = fx::kHeroBodyColor;
  const std::uint8_t inverse[3] = {static_cast<std::uint8_t>(255 - body[0]), static_cast<std::uint8_t>(255 - body[1]),
                                   static_cast<std::uint8_t>(255 - body[2])};
  int during = 0, between = 0, exact = 0;
  int lastPlain = -1, lastInverted = -1;
  std::string counts;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) {
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p)) << f;
    int plain = 0, inverted = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        plain += near(p.at(x, y), body[0], body[1], body[2], 2) ? 1 : 0;
        inverted += near(p.at(x, y), inverse[0], inverse[1], inverse[2], 2) ? 1 : 0;
      }
    counts += " " + std::to_string(f) + ":" + std::to_string(plain) + "/" + std::to_string(inverted);
    EXPECT_TRUE(plain == 0 || inverted == 0) << "shot " << f << " shows " << plain << " pixels of the body's colour and "
                                              << inverted << " of its inverse";
    during += inverted > 300 ? 1 : 0;
    between += plain > 300 ? 1 : 0;
    // A shock starting or ending between two shots of the same pose: the look covers exactly the
    // body's pixels.
    exact += (inverted > 300 && inverted == lastPlain) || (plain > 300 && plain == lastInverted) ? 1 : 0;
    lastPlain = plain, lastInverted = inverted;
  }
  EXPECT_GT(exact, 0) << "no shock began or ended between shots showing as many pixels of the body as of its inverse "
                         "(body/inverse pixels:" << counts << ")";
  EXPECT_GT(during, 0) << "no shot shows the shock look (body/inverse pixels:" << counts << ")";
  EXPECT_GT(between, 0) << "no shot shows the body between shocks (body/inverse pixels:" << counts << ")";
}


}  // namespace
