// The real kvr_port on the synthetic game disc, on lavapipe: the real player, driven by a pad
// script and placed by debug calls, jumps onto the lifts' stage's halted lift, which carries him
// along its rail, then walks into its pool, under the water the pool manager gives
// (tools/fixtures/game_disc/stage_lifts.h).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/stage_lifts.h"

namespace {

using namespace game_process;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

std::string lift_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  // The pool draws its water square itself, after the map objects' buffers.
  options.drawEntries.push_back({fx::kPoolName, 8});
  options.extraFiles.push_back(fx::lift_stage_file());
  return write_disc(dir, options);
}

std::string num(float v) { return std::to_string(static_cast<int>(v)); }
std::string tp(float x, float y, float z, int at) {
  return "tp" + num(x) + ";" + num(y) + ";" + num(z) + "@+" + std::to_string(at);
}
std::string window(int from, int to) { return "+" + std::to_string(from) + "-" + std::to_string(to); }

// Reads from the stage's first control. The lift: placed kJumpFrom short of its centre (along -z),
// the player runs at it and jumps, then lets go of the stick on its top. The pool: placed beside
// it (along -x), he walks to its middle and stays; a window shot shows the pool's water around him.
constexpr float kJumpFrom = 780.0f;
constexpr int kLiftAt = 40, kRunFor = 30, kJumpAfter = 12;
constexpr int kPoolAt = 650, kPoolWalk = 250;
constexpr float kPoolFrom = 500.0f;

std::string debug_calls() {
  return "KVR_PORT_DEBUG_CALL=" + tp(fx::kLiftStart.x, 50.0f, fx::kLiftStart.z - kJumpFrom, kLiftAt) + "|" +
         tp(fx::kPool.x - kPoolFrom, 50.0f, fx::kPool.z, kPoolAt);
}
std::string pad_script() {
  std::string pad;
  pad += window(kLiftAt + 10, kLiftAt + 10 + kRunFor) + ":G" + num(fx::kLiftStart.x) + ";" + num(fx::kLiftStart.z) + ",";
  pad += window(kLiftAt + 10 + kJumpAfter, kLiftAt + 16 + kJumpAfter) + ":A,";
  pad += window(kPoolAt + 10, kPoolAt + 10 + kPoolWalk) + ":G" + num(fx::kPool.x) + ";" + num(fx::kPool.z);
  return pad;
}

std::string hex(const char* text) {
  std::string h;
  char b[3];
  for (const char* c = text; *c != '\0'; ++c) std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(*c)), h += b;
  return h;
}

// The move trace's player, by calculation step.
struct Move {
  unsigned status = 0;
  double x = 0, y = 0, z = 0;
  bool known = false;
};
std::vector<Move> read_moves(const std::string& out) {
  std::vector<Move> moves;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    unsigned step = 0;
    Move m;
    if (std::sscanf(line.c_str(), "[trace] f%u move st %x pos %lf %lf %lf", &step, &m.status, &m.x, &m.y, &m.z) != 5)
      continue;
    if (step >= moves.size()) moves.resize(step + 1);
    m.known = true;
    moves[step] = m;
  }
  return moves;
}

// The lift's lines while ridden: where it stood as the step began.
struct Ride {
  unsigned step = 0, ridden = 0, halted = 0;
  double x = 0, y = 0, z = 0;
};
std::vector<Ride> read_rides(const std::string& out) {
  std::vector<Ride> rides;
  const std::string format = "[mapobj6] f%*u step %u rail " + hex(fx::kLiftName) + " ridden %u halted %u at %lf %lf %lf";
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    Ride r;
    if (std::sscanf(line.c_str(), format.c_str(), &r.step, &r.ridden, &r.halted, &r.x, &r.y, &r.z) == 6) rides.push_back(r);
  }
  return rides;
}

// The pool's lines: the player's water state over it at each change.
struct PoolState {
  unsigned step = 0;
  int inside = 0, inPool = 0, swimming = 0;
  double surface = 0, water = 0, x = 0, y = 0, z = 0;
  std::size_t at = 0;  // offset in the output
};
std::vector<PoolState> read_pool(const std::string& out) {
  std::vector<PoolState> states;
  std::istringstream lines(out);
  std::size_t at = 0;
  for (std::string line; std::getline(lines, line); at += line.size() + 1) {
    PoolState p;
    unsigned status = 0;
    if (std::sscanf(line.c_str(),
                    "[mapobj6] f%*u step %u pool surface %lf player inside %d in-pool %d swimming %d water %lf at %lf %lf "
                    "%lf status %x",
                    &p.step, &p.surface, &p.inside, &p.inPool, &p.swimming, &p.water, &p.x, &p.y, &p.z, &status) == 10) {
      p.at = at;
      states.push_back(p);
    }
  }
  return states;
}

// The player's position lines ("ruvio pos", every frame with "pos" traced).
struct Pos {
  unsigned frame = 0;
  double x = 0, y = 0, z = 0;
};
std::vector<Pos> positions(const std::string& out) {
  std::vector<Pos> ps;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    Pos p;
    if (std::sscanf(line.c_str(), "[trace] f%u ruvio pos %lf %lf %lf", &p.frame, &p.x, &p.y, &p.z) == 4) ps.push_back(p);
  }
  return ps;
}

// Window shots every 60 program frames; the one the test looks at is picked by the trace.
constexpr int kShotStep = 60, kLastShot = 3000;
std::string shot_list() {
  std::string shots;
  for (int f = kShotStep * 2; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

// The pool's square in a window shot of the player standing in its middle: its colour (200, 200,
// 255) at alpha 200 over the floor, so each point on the water's surface (y = 100) between him and
// the camera is (200 x 200 + 55 x floor) / 255 per channel, with the floor as the shot shows it
// just outside the square on the same side (the floor is one flat colour there).
void expect_pool_drawn(const Picture& p, const camera::View& view, const Pos& player) {
  const auto depth = [&](double x, double y, double z) {
    const double f[3] = {view.at[0] - view.eye[0], view.at[1] - view.eye[1], view.at[2] - view.eye[2]};
    const double n = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    return ((x - view.eye[0]) * f[0] + (y - view.eye[1]) * f[1] + (z - view.eye[2]) * f[2]) / n;
  };
  const double playerDepth = depth(player.x, player.y, player.z);
  int checked = 0;
  for (int i = 0; i < 8; ++i) {
    const double a = i * kPi / 4.0;
    const double ux = std::cos(a), uz = std::sin(a);
    // Corners lie farther out than the edges' middles: both 150 from the middle along the square.
    const double reach = (i % 2 == 0 ? 150.0 : 150.0 * std::sqrt(2.0));
    const double x = fx::kPool.x + ux * reach, z = fx::kPool.z + uz * reach;
    // Only points nearer the camera than the player: he hides none of them.
    if (depth(x, fx::kPoolSurface, z) > playerDepth - 100.0) continue;
    const double fx0 = fx::kPool.x + ux * (reach + 150.0), fz0 = fx::kPool.z + uz * (reach + 150.0);
    const camera::FramePoint water = camera::project(view, x, fx::kPoolSurface, z);
    const camera::FramePoint floor = camera::project(view, fx0, 0.0, fz0);
    if (water.column < 8 || water.column > 632 || water.row < 8 || water.row > 440 || floor.column < 8 ||
        floor.column > 632 || floor.row < 8 || floor.row > 440)
      continue;
    const std::uint8_t* f = at_frame(p, floor.column, floor.row);
    const std::uint8_t* w = at_frame(p, water.column, water.row);
    const int want[3] = {(200 * 200 + 55 * f[0] + 127) / 255, (200 * 200 + 55 * f[1] + 127) / 255,
                         (255 * 200 + 55 * f[2] + 127) / 255};
    EXPECT_TRUE(near(w, want[0], want[1], want[2], 3))
        << "the pool's water at (" << x << ", " << z << ") frame (" << water.column << ", " << water.row << ") is "
        << int{w[0]} << "," << int{w[1]} << "," << int{w[2]} << ", expected " << want[0] << "," << want[1] << ","
        << want[2] << " over the floor " << int{f[0]} << "," << int{f[1]} << "," << int{f[2]};
    // The floor itself is not the water's colour.
    EXPECT_FALSE(near(f, want[0], want[1], want[2], 3)) << "the floor beside the pool looks like its water";
    ++checked;
  }
  EXPECT_GE(checked, 2) << "too few points of the pool between the player and the camera";
}

// The calculation steps the move trace has reached.
std::size_t moves_at(const std::string& out) { return read_moves(out).size(); }
constexpr std::size_t kStandSteps = 300;

TEST(LiftRun, ThePlayerRidesTheLiftAndWadesIntoThePool) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kLiftArea), "KVR_PORT_TRACE=move,pos,mapobj6",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list(), "KVR_PORT_PADSCRIPT=" + pad_script(),
                    debug_calls()},
                   lift_disc(dir));
  const std::string name = " name " + hex(fx::kLiftName);
  ASSERT_TRUE(game.wait_for("[obj] mapobj6 attach-halted at 0 0 800" + name)) << game.both().substr(0, 20000);
  // The player in the pool's water: the pool's line says so.
  ASSERT_TRUE(game.wait_for(" in-pool 1 ")) << game.out().substr(0, 30000);
  const std::string entered = game.out();
  EXPECT_EQ(entered.find("unknown map object"), std::string::npos);

  // ---- The lift ----
  {
    SCOPED_TRACE("lift");
    // Started once, by the landing, where it was placed; halted at the rail's end.
    const std::size_t start = entered.find("[obj] mapobj6 start at 0 0 800" + name);
    ASSERT_NE(start, std::string::npos) << "the landing never started the lift";
    EXPECT_EQ(entered.find("[obj] mapobj6 start at", start + 1), std::string::npos) << "started twice";
    const std::size_t halt = entered.find("[obj] mapobj6 halt at ");
    ASSERT_NE(halt, std::string::npos) << "never halted at the rail's end";
    EXPECT_LT(start, halt);
    const std::vector<Move> moves = read_moves(entered);
    const std::vector<Ride> rides = read_rides(entered);
    ASSERT_FALSE(rides.empty());
    // While ridden and running, each step takes the lift kLiftSpeed along +z, and the player on
    // its top with it: his distance from the lift along z stays the same.
    double firstOffset = 0.0, minOffset = 1e9, maxOffset = -1e9, carried = 0.0;
    bool haveOffset = false;
    const Ride* last = nullptr;
    int running = 0;
    for (const Ride& r : rides) {
      SCOPED_TRACE("step " + std::to_string(r.step));
      EXPECT_EQ(r.x, fx::kLiftStart.x);
      EXPECT_EQ(r.y, 0.0);
      EXPECT_GE(r.z, fx::kLiftStart.z);
      EXPECT_LE(r.z, fx::kLiftEnd.z);
      if (last != nullptr && r.step == last->step + 1 && last->ridden == 1 && last->halted == 0 && r.z < fx::kLiftEnd.z &&
          last->z > fx::kLiftStart.z) {
        EXPECT_NEAR(r.z - last->z, fx::kLiftSpeed, 1e-3) << "not the rail's speed";
        ++running;
      }
      if (r.ridden == 1 && r.halted == 0 && r.step < moves.size() && moves[r.step].known && r.z > fx::kLiftStart.z) {
        const Move& m = moves[r.step];
        EXPECT_NEAR(m.y, fx::kLiftTop, 1.0) << "the player is not on the lift's top";
        EXPECT_LE(std::fabs(m.x - r.x), fx::kLiftHalfX);
        const double offset = m.z - r.z;
        EXPECT_LE(std::fabs(offset), fx::kLiftHalfZ);
        if (!haveOffset) firstOffset = offset, haveOffset = true;
        minOffset = std::fmin(minOffset, offset);
        maxOffset = std::fmax(maxOffset, offset);
        carried = offset - firstOffset + r.z;
      }
      last = &r;
      if (::testing::Test::HasFailure()) return;
    }
    ASSERT_TRUE(haveOffset) << "no step of the ride with the player's move";
    // The lift's own step of the frame comes after the player's: he may lag it by one step.
    EXPECT_LE(maxOffset - minOffset, fx::kLiftSpeed + 0.01) << "the player slid on the lift";
    EXPECT_GT(running, static_cast<int>((fx::kLiftEnd.z - fx::kLiftStart.z) / fx::kLiftSpeed) * 9 / 10)
        << "the ride was not seen running along the rail";
    EXPECT_GT(carried, fx::kLiftEnd.z - 10.0) << "not carried to the rail's end";
  }

  // ---- The pool ----
  const std::vector<PoolState> pool = read_pool(entered);
  std::size_t wading = std::string::npos;
  for (const PoolState& p : pool) {
    SCOPED_TRACE("step " + std::to_string(p.step));
    EXPECT_EQ(p.surface, fx::kPoolSurface);
    // Under the pool's water only inside its square.
    if (p.inPool == 1) {
      EXPECT_EQ(p.inside, 1);
      EXPECT_LT(p.y, fx::kPoolSurface);
      if (wading == std::string::npos) wading = p.at;
    }
  }
  ASSERT_NE(wading, std::string::npos);

  // He stays in the water while he stands in the square: no later line of the pool says otherwise.
  ASSERT_TRUE(game.wait_for("[port] KVR_PORT_DEBUG_CALL: tp " + num(fx::kPool.x - kPoolFrom)));
  ASSERT_TRUE(game.wait_until([&] { return read_moves(game.out()).size() > moves_at(entered) + kStandSteps; }));
  const std::vector<PoolState> later = read_pool(game.out());
  ASSERT_FALSE(later.empty());
  EXPECT_EQ(later.back().inPool, 1) << "out of the water while standing in the pool";

  // ---- The pool drawn: a window shot of the player standing in its middle, the camera settling
  // (within 5 of its place a shot before: a fraction of a unit a frame). Shots count program
  // frames, which a loaded machine spends fewer of on each of the game's: the test waits for the
  // shot rather than for a number of steps. ----
  std::string out;
  int poolShot = -1;
  std::size_t shotsSeen = 0;
  Pos standing;
  const auto pool_shot_found = [&] {
    const std::string err = game.err();
    // Only a new shot can change the pick.
    std::size_t shots = 0;
    for (std::size_t at = err.find("[port] window shot "); at != std::string::npos; at = err.find("[port] window shot ", at + 1))
      ++shots;
    if (shots == shotsSeen) return false;
    shotsSeen = shots;
    out = game.out();
    const camera::ShotStates states(out, err);
    const std::vector<Pos> ps = positions(out);
    for (int f = kShotStep * 3; f <= kLastShot; f += kShotStep) {
      const int now = states.state(f), before = states.state(f - kShotStep);
      if (now < 0 || before < 0) continue;
      const auto p = std::find_if(ps.begin(), ps.end(), [&](const Pos& q) { return static_cast<int>(q.frame) == now; });
      camera::View a{}, b{};
      if (p != ps.end() && std::fabs(p->x - fx::kPool.x) < 60.0 && std::fabs(p->z - fx::kPool.z) < 60.0 &&
          camera::view_at_shot(out, now, a) && camera::view_at_shot(out, before, b) && std::fabs(a.eye[0] - b.eye[0]) < 5.0 &&
          std::fabs(a.eye[1] - b.eye[1]) < 5.0 && std::fabs(a.eye[2] - b.eye[2]) < 5.0) {
        poolShot = f;
        standing = *p;
        return true;
      }
    }
    // Past the last shot none is to come.
    return err.find("[port] frame " + std::to_string((kLastShot / 600 + 1) * 600) + " (") != std::string::npos;
  };
  ASSERT_TRUE(game.wait_until(pool_shot_found)) << game.err().substr(0, 5000);
  ASSERT_GT(poolShot, 0) << "no shot of the player standing in the pool (" << positions(out).size() << " position lines)";
  SCOPED_TRACE("pool shot " + std::to_string(poolShot));
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(poolShot) + ".bmp: saved", true)) << game.err();
  camera::View view{};
  ASSERT_TRUE(camera::view_at_shot(out, static_cast<int>(standing.frame), view));
  Picture picture;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(poolShot) + ".bmp"), picture));
  expect_pool_drawn(picture, view, standing);
}

}  // namespace
