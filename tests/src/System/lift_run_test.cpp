// The real kvr_port on the synthetic game disc, on lavapipe: the real player, driven by a pad
// script and placed by debug calls, jumps onto the lifts' stage's halted lift, which carries him
// along its rail, then walks into its pool, under the water the pool manager gives
// (tools/fixtures/game_disc/stage_lifts.h).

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
// it (along -x), he walks to its middle and stays.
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

// The calculation steps the move trace has reached.
std::size_t moves_at(const std::string& out) { return read_moves(out).size(); }
constexpr std::size_t kStandSteps = 300;

TEST(LiftRun, ThePlayerRidesTheLiftAndWadesIntoThePool) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kLiftArea), "KVR_PORT_TRACE=move,mapobj6",
                    "KVR_PORT_PADSCRIPT=" + pad_script(),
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
}

}  // namespace
