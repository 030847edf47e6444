// The real kvr_port on the synthetic game disc, on lavapipe: the real player, driven by a pad
// script and placed by debug calls, works the machines' stage
// (tools/fixtures/game_disc/stage_machines.h).

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/stage_machines.h"

namespace {

using namespace game_process;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

std::string machine_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::machine_stage_file());
  return write_disc(dir, options);
}

std::string num(float v) { return std::to_string(static_cast<int>(v)); }
std::string tp(float x, float z, int at) { return "tp" + num(x) + ";50;" + num(z) + "@+" + std::to_string(at); }
std::string window(int from, int to) { return "+" + std::to_string(from) + "-" + std::to_string(to); }

// Reads from the stage's first control. The slot machine: three passes along -x through its hit
// cylinder, kSlotOffsets from its z (drums 0, 1 and 2 with its y rotation of 0).
constexpr float kSlotOffsets[3] = {80.0f, 0.0f, -80.0f};
constexpr int kSlotPass = 100, kSlotPassStep = 150;
constexpr int kWindmillAt = 600, kSprayReads = 1200;
constexpr float kSprayFrom = 200.0f;  // how far short of the blades (along -z) the player stands
constexpr int kMillAt = 1900, kMillReads = 1300;

std::string debug_calls() {
  std::string calls = "KVR_PORT_DEBUG_CALL=";
  for (int i = 0; i < 3; ++i)
    calls += tp(fx::kSlot.x + 350.0f, fx::kSlot.z + kSlotOffsets[i], kSlotPass + kSlotPassStep * i) + "|";
  calls += tp(fx::kWindmillBlades.x + 200.0f, fx::kWindmillBlades.z - kSprayFrom, kWindmillAt) + "|";
  calls += tp(fx::kMill.x + 400.0f, fx::kMill.z, kMillAt);
  return calls;
}
std::string pad_script() {
  std::string pad;
  for (int i = 0; i < 3; ++i) {
    const int at = kSlotPass + kSlotPassStep * i;
    pad += window(at + 30, at + 90) + ":G" + num(fx::kSlot.x - 500.0f) + ";" + num(fx::kSlot.z + kSlotOffsets[i]) + ",";
  }
  const std::string blades = num(fx::kWindmillBlades.x) + ";" + num(fx::kWindmillBlades.z);
  // A short walk along -x turns the player so that its nozzle's drops fly along +z, at the blades'
  // front; then it sprays, standing.
  pad += window(kWindmillAt + 10, kWindmillAt + 20) + ":G" + num(fx::kWindmillBlades.x - 400.0f) + ";" +
         num(fx::kWindmillBlades.z - kSprayFrom) + ",";
  pad += window(kWindmillAt + 50, kWindmillAt + 50 + kSprayReads) + ":R,";
  pad += window(kMillAt + 30, kMillAt + kMillReads) + ":G" + num(fx::kMill.x) + ";" + num(fx::kMill.z) + ",";
  pad += window(kMillAt + kMillReads, kMillAt + kMillReads + 100) + ":G" + num(fx::kMill.x + 900.0f) + ";" +
         num(fx::kMill.z);
  return pad;
}

// The "[machine]" lines of the output, in order, without their prefix and frame: "drum 0 kick ...".
struct Line {
  unsigned frame = 0;
  std::string text;
  std::size_t at = 0;  // offset in the output
};
std::vector<Line> machine_lines(const std::string& out) {
  std::vector<Line> lines;
  std::istringstream in(out);
  std::size_t at = 0;
  for (std::string line; std::getline(in, line); at += line.size() + 1) {
    unsigned frame = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "[machine] f%u %n", &frame, &used) == 1 && used > 0)
      lines.push_back({frame, line.substr(static_cast<std::size_t>(used)), at});
  }
  return lines;
}

// The live blue coins of each item line, with the frame.
std::vector<std::pair<unsigned, unsigned>> live_blue(const std::string& out) {
  std::vector<std::pair<unsigned, unsigned>> counts;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    unsigned frame = 0, coin = 0, red = 0, blue = 0;
    int c = 0, r = 0, b = 0;
    if (std::sscanf(line.c_str(), "[trace] f%u item coins %d red %d blue %d | live coin %u red %u blue %u", &frame, &c,
                    &r, &b, &coin, &red, &blue) == 7)
      counts.push_back({frame, blue});
  }
  return counts;
}

// A drum's angle kept in (0, 360] as the drums wrap it.
float wrap_drum(float a) {
  if (a >= 360.0f) a -= 360.0f;
  if (a <= 0.0f) a += 360.0f;
  return a;
}

// Each drum kicked, from its start angle, by the machine's rules worked by hand: a kick adds 2.0 up
// to 10.0; each frame the angle moves by the speed, the speed falls by 0.1 while above 0.5, and a
// slow drum stops once its whole degrees are a multiple of 90, lit (255, 255, 70) on face 0.
void expect_drums(const std::vector<Line>& lines) {
  float angle[3] = {90.0f, 180.0f, 270.0f}, speed[3] = {0.0f, 0.0f, 0.0f};
  int kicks[3] = {0, 0, 0}, stops[3] = {0, 0, 0};
  const float c = 0.6f * fx::kSlotDamageRadius / 3.0f;
  for (const Line& l : lines) {
    int i = -1, face = -1, r = 0, g = 0, b = 0;
    float v = 0, a = 0, pz = 0, mz = 0;
    SCOPED_TRACE("f" + std::to_string(l.frame) + " " + l.text);
    if (std::sscanf(l.text.c_str(), "drum %d kick speed %f player z %f machine z %f", &i, &v, &pz, &mz) == 4) {
      ASSERT_TRUE(i >= 0 && i < 3);
      EXPECT_EQ(mz, fx::kSlot.z);
      EXPECT_EQ(i, pz < mz - c ? 2 : pz > mz + c ? 0 : 1) << "the drum by the player's z";
      speed[i] += 2.0f;
      if (std::fabs(speed[i]) > 10.0f) speed[i] = 10.0f;
      EXPECT_EQ(v, speed[i]);
      ++kicks[i];
    } else if (std::sscanf(l.text.c_str(), "drum %d spin angle %f speed %f", &i, &a, &v) == 3) {
      ASSERT_TRUE(i >= 0 && i < 3);
      angle[i] += speed[i];
      if (std::fabs(speed[i]) > 0.5f) speed[i] -= 0.1f;
      angle[i] = wrap_drum(angle[i]);
      EXPECT_EQ(a, angle[i]);
      EXPECT_EQ(v, speed[i]);
    } else if (std::sscanf(l.text.c_str(), "drum %d stop angle %f face %d neon %d %d %d", &i, &a, &face, &r, &g, &b) == 6) {
      ASSERT_TRUE(i >= 0 && i < 3);
      EXPECT_LE(std::fabs(speed[i]), 0.5f) << "stopped while fast";
      angle[i] = wrap_drum(angle[i] + speed[i]);
      speed[i] = 0.0f;
      EXPECT_EQ(a, angle[i]);
      EXPECT_EQ(static_cast<int>(a) % 90, 0);
      EXPECT_EQ(face, a < 89.0f ? 0 : a < 179.0f ? 1 : a < 269.0f ? 2 : 3);
      if (face == 0) {
        EXPECT_EQ(r * 1000000 + g * 1000 + b, 255255070);
      } else {
        EXPECT_EQ(r * 1000000 + g * 1000 + b, 120230255);
      }
      ++stops[i];
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(kicks[i], 0) << "drum " << i << " never kicked";
    EXPECT_GE(stops[i], 1) << "drum " << i << " never stopped";
  }
}

// The windmill by hand: each front hit adds 0.01 (held at 10.0), each pass takes 0.01 off down to
// its own minimum and turns it by its speed; it gives its item the first time a hit passes 10.0.
void expect_windmill(const std::vector<Line>& lines, std::size_t* release) {
  bool known = false;
  float speed = 0.0f, angle = 0.0f, min = 0.0f;
  bool passedTen = false;
  const Line* last = nullptr;
  *release = std::string::npos;
  for (const Line& l : lines) {
    float v = 0, a = 0, m = 0, x = 0, y = 0, z = 0;
    SCOPED_TRACE("f" + std::to_string(l.frame) + " " + l.text);
    if (std::sscanf(l.text.c_str(), "windmill pass speed %f angle %f min %f", &v, &a, &m) == 3) {
      if (known) {
        EXPECT_EQ(m, min);
        speed = speed > min ? speed - 0.01f : min;
        angle += speed;
        while (angle >= 360.0f) angle -= 360.0f;
        EXPECT_EQ(v, speed);
        EXPECT_EQ(a, angle);
      } else {
        EXPECT_GE(m, 1.0f);
        EXPECT_LT(m, 2.0f);
        known = true, speed = v, angle = a, min = m;
      }
    } else if (std::sscanf(l.text.c_str(), "windmill hit speed %f", &v) == 1) {
      ASSERT_TRUE(known) << "a hit before the first pass";
      const bool passes = speed + 0.01f > 10.0f;
      speed = passes ? 10.0f : speed + 0.01f;
      EXPECT_EQ(v, speed);
      if (passes && !passedTen) {
        passedTen = true;
        EXPECT_EQ(*release, std::string::npos) << "given before 10";
      }
    } else if (std::sscanf(l.text.c_str(), "windmill release at %f %f %f", &x, &y, &z) == 3) {
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(last->text, "windmill hit speed 10") << "not given by a hit at 10";
      EXPECT_EQ(x, fx::kWindmill.x);
      EXPECT_EQ(y, -fx::kWindmillSink + 6400.0f + 550.0f) << "550 above the blades";
      EXPECT_EQ(z, fx::kWindmill.z);
      if (*release == std::string::npos) {
        EXPECT_TRUE(passedTen);
        *release = l.at;
      }
    } else if (l.text.rfind("windmill refused", 0) == 0) {
      ADD_FAILURE() << "sprayed from the front, refused";
    }
    if (l.text.rfind("windmill", 0) == 0) last = &l;
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_TRUE(passedTen) << "the spray never drove the windmill to 10";
}

// The water mill by hand: each touch adds 1.0 up to 3.0 (none once the submarine is at the top) and
// holds the brake off for 5 passes; each pass turns the mill by its speed and lifts the submarine by
// half of it, then brakes by 0.05 down to -1.0; the submarine stops at 750 and pays the coin once;
// turning back after that it sinks to 0 and rests there for good (state 5).
void expect_mill(const std::vector<Line>& lines, std::size_t* coin) {
  float speed = 0.0f, rot = 0.0f, sub = -950.0f;
  int delay = 0;
  unsigned state = 1;
  float fastest = 0.0f;
  bool paying = false;
  *coin = std::string::npos;
  for (const Line& l : lines) {
    unsigned st = 0;
    float v = 0, r = 0, y = 0, x = 0, z = 0;
    SCOPED_TRACE("f" + std::to_string(l.frame) + " " + l.text);
    if (std::sscanf(l.text.c_str(), "watermill touch speed %f state %u", &v, &st) == 2) {
      ASSERT_NE(state, 5u) << "touched once final";
      delay = 5;
      if (sub < 750.0f) {
        speed = std::fmin(speed + 1.0f, 3.0f);
        state = 2;
      } else {
        speed = 0.0f;
      }
      EXPECT_EQ(v, speed);
      EXPECT_EQ(st, state);
    } else if (std::sscanf(l.text.c_str(), "watermill state %u speed %f rot %f submarine %f", &st, &v, &r, &y) == 4) {
      if (speed != 0.0f) {
        rot -= speed;
        sub += speed * 0.5f;
      }
      fastest = std::fmax(fastest, speed);
      if (delay > 0) --delay;
      else speed = std::fmax(speed - 0.05f, -1.0f);
      if (state == 2) {
        if (sub >= 750.0f) sub = 750.0f;
        if (speed < 0.0f) state = *coin != std::string::npos ? 3 : 4;
      } else if (state == 4 && sub <= -950.0f) {
        sub = -950.0f, speed = 0.0f, state = 1;
      } else if (state == 3 && sub <= 0.0f) {
        sub = 0.0f, speed = 0.0f, state = 5;
      }
      EXPECT_EQ(st, state);
      EXPECT_EQ(v, speed);
      EXPECT_EQ(r, rot);
      EXPECT_EQ(y, sub);
      if (paying) { EXPECT_EQ(sub, 750.0f) << "paid before the submarine rose"; }
      paying = false;
    } else if (std::sscanf(l.text.c_str(), "watermill coin at %f %f %f", &x, &y, &z) == 3) {
      EXPECT_EQ(*coin, std::string::npos) << "paid twice";
      // Paid in the pass that brings the submarine to the top (its line follows).
      paying = true;
      EXPECT_EQ(x, 2008.0f);
      EXPECT_EQ(y, 1250.0f);
      EXPECT_EQ(z, 7066.0f);
      *coin = l.at;
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(fastest, 3.0f) << "the mill never reached its full speed";
  EXPECT_EQ(state, 5u);
  EXPECT_EQ(sub, 0.0f);
  EXPECT_NE(*coin, std::string::npos) << "no coin";
}

TEST(MachineRun, ThePlayerKicksTheDrumsSpraysTheWindmillAndRunsTheMill) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kMachineArea), "KVR_PORT_TRACE=item,obj,machine",
                    "KVR_PORT_INFWATER=1", "KVR_PORT_PADSCRIPT=" + pad_script(), debug_calls()},
                   machine_disc(dir));
  ASSERT_TRUE(game.wait_for("[machine] f")) << game.both().substr(0, 20000);
  // The mill's last state: the submarine has risen, paid and sunk back to rest.
  ASSERT_TRUE(game.wait_for(" watermill state 5 ")) << game.out().substr(0, 30000);
  const std::string out = game.out();
  EXPECT_EQ(out.find("unknown map object"), std::string::npos);
  const std::vector<Line> lines = machine_lines(out);
  {
    SCOPED_TRACE("slot drums");
    expect_drums(lines);
  }
  std::size_t release = std::string::npos, coin = std::string::npos;
  {
    SCOPED_TRACE("windmill");
    expect_windmill(lines, &release);
  }
  {
    SCOPED_TRACE("water mill");
    expect_mill(lines, &coin);
  }
  // The item manager sees the windmill's blue coin come out at its release, and the mill's with its
  // payment: none is live before.
  ASSERT_NE(release, std::string::npos);
  ASSERT_NE(coin, std::string::npos);
  const unsigned releaseFrame = static_cast<unsigned>(std::atoi(out.c_str() + release + 11));
  const unsigned coinFrame = static_cast<unsigned>(std::atoi(out.c_str() + coin + 11));
  bool windmillCoin = false, millCoin = false;
  for (const auto& [frame, blue] : live_blue(out)) {
    if (frame < releaseFrame) { EXPECT_EQ(blue, 0u) << "f" << frame; }
    if (frame == releaseFrame && blue >= 1) windmillCoin = true;
    if (frame == coinFrame && blue >= 1) millCoin = true;
  }
  EXPECT_TRUE(windmillCoin) << "no blue coin came out at f" << releaseFrame;
  EXPECT_TRUE(millCoin) << "no blue coin came out at f" << coinFrame;
}

}  // namespace
