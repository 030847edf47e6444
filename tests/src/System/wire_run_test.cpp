// The real kvr_port on lavapipe under Xvfb: the player hangs on a map wire and lets go. The
// movement stage's second scenario (KVR_PORT_WARP=10,1) has one wire volume to the start's -x: the
// wire runs along z at height kWireY from z -600 to +600. The pad script walks the player to
// z -300, runs and jumps it into the volume (the grip takes the player by the hands), holds still,
// then lets go with B. The wire trace gives each hold (the grip's place along the wire and the bends
// the wire is pulled into), each release (the bounce's gain and decay) and each bounce step; the
// move trace gives the player step by step. Worked out by hand from the wire's rules:
// - A hold presses the wire at the player's place of the step before (its model's root), the grip's
//   parameter that place's share of the wire's length; the wire runs straight from 26 units before
//   it to 26 after, at its height.
// - A release (the player let go, or swung out of the volume's bottom) sets the gain to 1.3 x the
//   player's speed when it moves up, else 100, and the decay to |t - 0.5| x 2 x 0.003: held a
//   quarter of the way along, 0.0015 a step.
// - Each bounce step lowers the amplitude by the decay, moves the phase 0.03 on (mod 2) and lifts
//   the wire by amplitude x cos(phase x pi) x gain; the middle point of the point list slides a
//   thousandth of its way home each step and lies on the sag (100 x sin(pi t), weighted by
//   1 - amplitude) plus the lift, shaped by its distance from the grip. Once the amplitude falls
//   below 0.001 the wire rests.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tests/src/System/run_trace.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/move_stage.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace fx = kvr::fixtures;

constexpr float kWireY = fx::kSpecialWireHeight;
constexpr float kWireZ0 = -fx::kSpecialWireLength / 2.0f;
constexpr float kSag = fx::kSpecialWireRise / 2.0f;
constexpr float kPi = 3.14159265358979f;
// Points every 50 units less one: 23 on a wire of 1200; the traced point is the twelfth.
constexpr unsigned kPoints = static_cast<unsigned>(fx::kSpecialWireLength / 50.0f - 1.0f);
constexpr unsigned kTraced = kPoints / 2;
constexpr std::uint32_t kLetGo = 0x208BA;

struct Line {
  enum Kind { kMove, kHeld, kRelease, kBounce, kRest } kind;
  unsigned wire = 0, step = 0, status = 0, points = 0, point = 0;
  double t = 0, a[3] = {}, left[3] = {}, right[3] = {}, vel[3] = {}, gain = 0, decay = 0;
  double amplitude = 0, phase = 0, lift = 0, y = 0;
};

std::vector<Line> wire_trace(const std::string& out) {
  std::vector<Line> lines;
  std::istringstream in(out);
  for (std::string s; std::getline(in, s);) {
    Line l{};
    const char* c = s.c_str();
    run_trace::Move m;
    if (run_trace::read_move(s, &l.step, &m)) {
      l.kind = Line::kMove;
      l.status = m.status;
      l.a[0] = m.x, l.a[1] = m.y, l.a[2] = m.z;
      l.vel[0] = m.vx, l.vel[1] = m.vy, l.vel[2] = m.vz;
    } else if (std::sscanf(c, "[trace] wire %u held t %lf at %lf %lf %lf left %lf %lf %lf right %lf %lf %lf", &l.wire,
                           &l.t, &l.a[0], &l.a[1], &l.a[2], &l.left[0], &l.left[1], &l.left[2], &l.right[0],
                           &l.right[1], &l.right[2]) == 11) {
      l.kind = Line::kHeld;
    } else if (std::sscanf(c, "[trace] wire %u release t %lf vel %lf %lf %lf gain %lf decay %lf points %u", &l.wire,
                           &l.t, &l.vel[0], &l.vel[1], &l.vel[2], &l.gain, &l.decay, &l.points) == 8) {
      l.kind = Line::kRelease;
    } else if (std::sscanf(c, "[trace] wire %u bounce amplitude %lf phase %lf lift %lf point %u t %lf y %lf", &l.wire,
                           &l.amplitude, &l.phase, &l.lift, &l.point, &l.t, &l.y) == 7) {
      l.kind = Line::kBounce;
    } else if (std::sscanf(c, "[trace] wire %u rest", &l.wire) == 1) {
      l.kind = Line::kRest;
    } else {
      continue;
    }
    lines.push_back(l);
  }
  return lines;
}

// The bounce a release starts, stepped as the wire's rules say (single precision).
struct Bounce {
  float t0, gain, decay, amplitude = 1.0f, phase = 1.0f, param, step;
  Bounce(float t, float g, float d) : t0(t), gain(g), decay(d) {
    param = t0 + 1.0f * (1.0f - t0) / static_cast<float>(kPoints - kTraced);
    step = (static_cast<float>(kTraced + 1) / static_cast<float>(kPoints) - param) / 1000.0f;
  }
  // False once the wire comes to rest.
  bool next(float* lift, float* y) {
    amplitude -= decay;
    if (amplitude < 0.001f) return false;
    phase += 0.03f;
    if (phase >= 2.0f) phase -= 2.0f;
    *lift = amplitude * std::cos(phase * kPi) * gain;
    param += step;
    const float h = (param - t0) / (1.0f - t0);
    *y = kWireY - kSag * std::sin(param * kPi) * (1.0f - amplitude) + (1.0f - h * h) * *lift;
    return true;
  }
};

TEST(WireRun, TheHeldWireFollowsTheGripAndBouncesAfterTheLetGoUntilItRests) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=10,1", "KVR_PORT_TRACE=move,wire",
                    "KVR_PORT_PADSCRIPT=+80-110:G-250;-300,+110-122:S90,+122-125:A,+170-173:B"},
                   write_disc(dir));
  // Until 20 steps after the wire rests following the let-go (or far past any bounce's end).
  game.wait_until([&] {
    const std::string out = game.out();
    const std::size_t last = run_trace::last_step(out);
    const std::size_t letGo = out.find("move st 000208ba");
    const std::size_t rest = letGo == std::string::npos ? letGo : out.find("[trace] wire 0 rest", letGo);
    const std::size_t after = rest == std::string::npos ? rest : out.find("[trace] f", rest);
    if (after == std::string::npos) return last > 4000;
    return last > std::strtoul(out.c_str() + after + 9, nullptr, 10) + 20;
  });
  const std::vector<Line> trace = wire_trace(game.out());

  const Line* lastMove = nullptr;
  const Line* held = nullptr;
  bool bouncing = false, letGo = false;
  Bounce bounce(0, 0, 0);
  int holds = 0, releases = 0, bounces = 0, finalSteps = 0, finalExpected = -1;
  bool rested = false;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const Line& l = trace[i];
    if (l.kind == Line::kMove) {
      lastMove = &l;
      letGo = letGo || l.status == kLetGo;
      continue;
    }
    SCOPED_TRACE("wire line " + std::to_string(i) + " after step " + std::to_string(lastMove ? lastMove->step : 0));
    ASSERT_EQ(l.wire, 0u);
    ASSERT_NE(lastMove, nullptr) << "the wire moved before the player";
    ASSERT_FALSE(rested) << "the wire moved again after it came to rest";
    if (l.kind == Line::kHeld) {
      ++holds;
      // At the player's place of the step before, its share of the wire's length.
      for (int k = 0; k < 3; ++k) EXPECT_EQ(l.a[k], lastMove->a[k]);
      EXPECT_NEAR(l.t, (l.a[2] - kWireZ0) / fx::kSpecialWireLength, 1e-6);
      // Pulled straight 26 units to either side of the grip.
      EXPECT_EQ(l.left[0], l.a[0]);
      EXPECT_EQ(l.right[0], l.a[0]);
      EXPECT_EQ(l.left[1], l.a[1]);
      EXPECT_EQ(l.right[1], l.a[1]);
      EXPECT_NEAR(l.left[2], l.a[2] - 26.0, 1e-3);
      EXPECT_NEAR(l.right[2], l.a[2] + 26.0, 1e-3);
      held = &l;
      bouncing = false;
    } else if (l.kind == Line::kRelease) {
      ++releases;
      ASSERT_NE(held, nullptr) << "a release with no hold before it";
      EXPECT_FALSE(bouncing) << "released twice";
      EXPECT_EQ(l.t, held->t);
      EXPECT_EQ(l.points, kPoints);
      const double speed = std::sqrt(l.vel[0] * l.vel[0] + l.vel[1] * l.vel[1] + l.vel[2] * l.vel[2]);
      EXPECT_NEAR(l.gain, l.vel[1] > 0.0 ? 1.3 * speed : 100.0, 1e-4 * l.gain);
      EXPECT_NEAR(l.decay, std::fabs(l.t - 0.5) * 2.0 * 0.003, 1e-9);
      // The player's velocity as the grip saw it: its step's, before or after the player moved.
      const Line* next = nullptr;
      for (std::size_t j = i + 1; j < trace.size() && next == nullptr; ++j)
        if (trace[j].kind == Line::kMove) next = &trace[j];
      ASSERT_NE(next, nullptr);
      EXPECT_TRUE(l.vel[1] == lastMove->vel[1] || l.vel[1] == next->vel[1]) << "vertical speed " << l.vel[1];
      bounce = Bounce(static_cast<float>(l.t), static_cast<float>(l.gain), static_cast<float>(l.decay));
      bouncing = true;
      if (letGo) {
        // The last release, the player let go: the steps to rest, counted by hand.
        Bounce count = bounce;
        float lift, y;
        finalExpected = 0;
        while (count.next(&lift, &y)) ++finalExpected;
        finalSteps = 0;
      }
    } else if (l.kind == Line::kBounce) {
      ++bounces;
      ASSERT_TRUE(bouncing) << "a bounce step with no release";
      float lift = 0, y = 0;
      ASSERT_TRUE(bounce.next(&lift, &y)) << "bounces past its end";
      EXPECT_NEAR(l.amplitude, bounce.amplitude, 1e-6);
      EXPECT_NEAR(l.phase, bounce.phase, 1e-5);
      EXPECT_NEAR(l.lift, lift, 1e-3 + 1e-5 * std::fabs(lift));
      EXPECT_EQ(l.point, kTraced);
      EXPECT_NEAR(l.t, bounce.param, 1e-5);
      EXPECT_NEAR(l.y, y, 0.02);
      if (letGo) ++finalSteps;
    } else {
      ASSERT_TRUE(bouncing);
      float lift, y;
      EXPECT_FALSE(bounce.next(&lift, &y)) << "rested early, amplitude " << bounce.amplitude;
      bouncing = false;
      rested = letGo;
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
  ASSERT_TRUE(letGo) << "the player never let go\n" << game.both();
  EXPECT_GT(holds, 10) << "the wire was hardly held";
  EXPECT_GE(releases, 1);
  EXPECT_GT(bounces, 0);
  ASSERT_TRUE(rested) << "the wire never came to rest after the let-go\n" << game.both();
  EXPECT_EQ(finalSteps, finalExpected);
  // Held a quarter of the way along (the player walked to z -300): 0.0015 a step, some 660 steps.
  EXPECT_NEAR(held->t, 0.25, 0.01);
  EXPECT_NEAR(std::fabs(held->t - 0.5) * 0.006, 0.0015, 0.00006);
  EXPECT_GT(finalExpected, 600);
  EXPECT_LT(finalExpected, 720);
}

}  // namespace
