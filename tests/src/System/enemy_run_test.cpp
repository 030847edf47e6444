// The real kvr_port on the synthetic game disc, on lavapipe, in the enemies' stage
// (tools/fixtures/game_disc/enemy_stage.h) with a fixed game seed and the boss trace on: the test
// walkers go round their rails node by node (the junction's branch taken, the dead end never),
// the conductor's generation brings the third walker out on the goop at the point its formula
// gives for the game's random numbers, the fire burns the player walking through it, and the
// walkers' first frames match the golden trace next to this file, whose key values are checked
// here as well.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tests/src/System/game_rand_steps.h"
#include "tools/fixtures/game_disc/enemy_stage.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

using namespace game_process;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

// The walkers' nerve timings (src/Enemy/TestWalker.h), repeated here as the test's own statement.
constexpr float kWalkSpeed = 5.0f;
constexpr int kWaitFrames = 20;
constexpr float kNearNode = 100.0f;
// Frames per walker in the golden trace.
constexpr int kGoldenFrames = 400;
constexpr std::uint32_t kSeed = 20261230;

std::string enemy_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::enemy_stage_file());
  return write_disc(dir, options);
}

// Reads from the stage's first control: the player is set down into the fire, where the burn throws
// it about; then it walks to the goal.
constexpr int kIntoFire = 60;
std::string debug_calls() {
  return "KVR_PORT_DEBUG_CALL=tp" + std::to_string(static_cast<int>(fx::kFire.x)) + ";50;" +
         std::to_string(static_cast<int>(fx::kFire.z)) + "@+" + std::to_string(kIntoFire);
}
std::string pad_script() {
  return "+" + std::to_string(kIntoFire + 200) + "-" + std::to_string(kIntoFire + 900) + ":G" +
         std::to_string(static_cast<int>(fx::kPlayerGoal.x)) + ";" + std::to_string(static_cast<int>(fx::kPlayerGoal.z));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct WalkerFrame {
  unsigned walker = 0;
  int t = 0, step = 0, node = 0, prev = 0;
  char nerve[16] = {};
  float x = 0, y = 0, z = 0, ry = 0;
  unsigned flags = 0;
  std::string line;
};
bool read_frame(const std::string& line, WalkerFrame& f) {
  f.line = line;
  return std::sscanf(line.c_str(), "[boss] walker %u t %d nerve %15s step %d pos %f %f %f ry %f flags %x node %d prev %d",
                     &f.walker, &f.t, f.nerve, &f.step, &f.x, &f.y, &f.z, &f.ry, &f.flags, &f.node, &f.prev) == 11;
}
// Walker w's traced frames below `frames`, in order.
std::vector<WalkerFrame> frames_of(const std::vector<std::string>& lines, unsigned w, int frames) {
  std::vector<WalkerFrame> out;
  for (const std::string& line : lines) {
    WalkerFrame f;
    if (read_frame(line, f) && f.walker == w && f.t < frames) out.push_back(f);
  }
  return out;
}

struct Arrival {
  unsigned frame = 0, walker = 0;
  int node = 0;
  std::string rail;
  float x = 0, y = 0, z = 0;
};
std::vector<Arrival> arrivals_of(const std::string& err, unsigned w) {
  std::vector<Arrival> out;
  for (const std::string& line : lines_of(err)) {
    Arrival a;
    char rail[64] = {};
    if (std::sscanf(line.c_str(), "[boss] f%u walker %u reaches node %d of %63s at %f %f %f", &a.frame, &a.walker,
                    &a.node, rail, &a.x, &a.y, &a.z) == 7 &&
        a.walker == w) {
      a.rail = rail;
      out.push_back(a);
    }
  }
  return out;
}

std::vector<int> nodes_of(const std::vector<Arrival>& arrivals) {
  std::vector<int> nodes;
  for (const Arrival& a : arrivals) nodes.push_back(a.node);
  return nodes;
}

float distance_to(const std::array<int16_t, 3>& node, float x, float z) {
  return std::hypot(x - static_cast<float>(node[0]), z - static_cast<float>(node[2]));
}

using game_rand_steps::rand_back;
using game_rand_steps::rand_step;
using game_rand_steps::rand_value;

// The boss trace's events (not the walkers' frames) and the standard output's last lines.
std::string report(const GameProcess& game) {
  std::string events;
  for (const std::string& line : lines_of(game.err()))
    if (line.rfind("[boss] f", 0) == 0) events += line + "\n";
  const std::string out = game.out();
  return events.substr(0, 20000) + "\nstandard output's end:\n" + out.substr(out.size() > 5000 ? out.size() - 5000 : 0);
}

TEST(EnemyRun, WalkersRoundTheirRailsTheGenerationSpawnsOnGoopAndTheFireBurns) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kEnemyArea), "KVR_PORT_BOSSTRACE=TestWalker",
                    "KVR_PORT_SEED=" + std::to_string(kSeed), "KVR_PORT_PADSCRIPT=" + pad_script(), debug_calls()},
                   enemy_disc(dir));
  // Enough of everything: five nodes reached by each placed walker, the golden frames, the third
  // walker out and at its first node, and the fire's first burn.
  const auto enough = [&] {
    const std::string err = game.err();
    return arrivals_of(err, 0).size() >= 5 && arrivals_of(err, 1).size() >= 5 && !arrivals_of(err, 2).empty() &&
           err.find("[boss] walker 1 t " + std::to_string(kGoldenFrames - 1) + " ") != std::string::npos &&
           err.find("[boss] walker 0 t " + std::to_string(kGoldenFrames - 1) + " ") != std::string::npos &&
           err.find(" ruvio message 10 from 10000005 taken 1 ") != std::string::npos;
  };
  ASSERT_TRUE(game.wait_until(enough)) << report(game);
  const std::string err = game.err();
  const std::vector<std::string> lines = lines_of(err);
  EXPECT_EQ(err.find("broken nerve chain"), std::string::npos);
  EXPECT_EQ(err.find("no room for"), std::string::npos);

  // ---- The walkers' rails: the nodes of the fixture in the order its links give -------------------
  {
    SCOPED_TRACE("junction rail");
    const std::vector<Arrival> a = arrivals_of(err, 0);
    // From the start the nearest node 0, then node 1 (nearest of node 0's two), the branch 3 (the
    // only branch target; node 2, tied with it and first in the links, is never taken), back to 0.
    const std::vector<int> expected = {0, 1, fx::kBranchNode, 0, 1};
    std::vector<int> nodes = nodes_of(a);
    nodes.resize(expected.size());
    EXPECT_EQ(nodes, expected);
    for (const Arrival& r : a) {
      EXPECT_EQ(r.rail, fx::kJunctionRail);
      EXPECT_NE(r.node, fx::kDeadEndNode);
      EXPECT_LT(distance_to(fx::kJunctionNodes[r.node], r.x, r.z), kNearNode + kWalkSpeed) << "node " << r.node;
      // On the floor.
      EXPECT_GE(r.y, 0.0f);
      EXPECT_LE(r.y, 1.5f);
    }
  }
  {
    SCOPED_TRACE("loop");
    const std::vector<Arrival> a = arrivals_of(err, 1);
    // Node 0, then its nearer neighbour 3, and on round the loop: 2, 1, 0.
    const std::vector<int> expected = {0, 3, 2, 1, 0};
    std::vector<int> nodes = nodes_of(a);
    nodes.resize(expected.size());
    EXPECT_EQ(nodes, expected);
    for (const Arrival& r : a) {
      EXPECT_EQ(r.rail, fx::kLoopRail);
      EXPECT_LT(distance_to(fx::kLoopNodes[r.node], r.x, r.z), kNearNode + kWalkSpeed) << "node " << r.node;
    }
  }

  // ---- The generation: one walker out, at the point of the formula ----------------------------------
  {
    unsigned frame = 0, walker = 0, after = 0;
    float x = 0, y = 0, z = 0;
    std::size_t appearances = 0;
    for (const std::string& line : lines) {
      unsigned f = 0, w = 0, state = 0;
      float px = 0, py = 0, pz = 0;
      if (std::sscanf(line.c_str(), "[boss] f%u walker %u appears at %f %f %f rand %x", &f, &w, &px, &py, &pz, &state) == 6) {
        if (appearances++ == 0) frame = f, walker = w, x = px, y = py, z = pz, after = state;
      }
    }
    ASSERT_EQ(appearances, 1u) << "the generation is due once in the run";
    EXPECT_EQ(walker, fx::kWalkerCapacity - 1) << "the one walker the manager made beyond the scene's";
    // The three draws of the generation (radius, angle, the probability test) left `after`; the
    // state before them is reached from the fixed seed.
    const std::uint32_t before = rand_back(rand_back(rand_back(after)));
    std::uint32_t s = kSeed;
    int steps = 0;
    for (; s != before && steps < 10000000; ++steps) s = rand_step(s);
    ASSERT_EQ(s, before) << "the state before the draws does not follow from the seed";
    const std::uint32_t s1 = rand_step(before), s2 = rand_step(s1), s3 = rand_step(s2);
    EXPECT_EQ(s3, after);
    const float radius = fx::kGenerateRadiusMin +
                         (fx::kGenerateRadiusMax - fx::kGenerateRadiusMin) * (static_cast<float>(rand_value(s1)) / 32768.0f);
    const float degrees = static_cast<float>(rand_value(s2)) / 32768.0f * 360.0f;
    const auto angle = static_cast<std::int16_t>(static_cast<std::int32_t>(degrees * 182.04445f));
    const double a = angle * 2.0 * 3.14159265358979 / 65536.0;
    // The player still stands at the start (the origin); the ground there is at 0, the point one above.
    // The shared sine table's steps move the point by at most a couple of units.
    EXPECT_NEAR(x, radius * std::sin(a), 3.0) << "radius " << radius << " angle " << degrees << " frame " << frame;
    EXPECT_NEAR(z, radius * std::cos(a), 3.0) << "radius " << radius << " angle " << degrees;
    EXPECT_FLOAT_EQ(y, 1.0f);
    EXPECT_LE(std::fabs(x), fx::kGoopHalf);
    EXPECT_LE(std::fabs(z), fx::kGoopHalf);
    // Out on the goop it walks to the junction rail's node nearest to it.
    int nearest = 0;
    for (int i = 1; i < static_cast<int>(fx::kJunctionNodes.size()); ++i)
      if (distance_to(fx::kJunctionNodes[i], x, z) < distance_to(fx::kJunctionNodes[nearest], x, z)) nearest = i;
    const std::vector<Arrival> a2 = arrivals_of(err, walker);
    ASSERT_FALSE(a2.empty());
    EXPECT_EQ(a2.front().node, nearest);
    EXPECT_EQ(a2.front().rail, fx::kJunctionRail);
  }

  // ---- The fire: a hot hit on every frame of contact, burning the player when it is free to take
  // it, refused (but still sent) while it is not: set down into the fire, or thrown about by the burn.
  {
    std::vector<int> answers, health;
    std::string seen;
    for (const std::string& line : lines) {
      unsigned f = 0, kind = 0;
      int t = 0, h = 0;
      if (std::sscanf(line.c_str(), "[boss] f%u ruvio message 10 from %x taken %d health %d", &f, &kind, &t, &h) != 4)
        continue;
      EXPECT_EQ(kind, 0x10000005u);
      answers.push_back(t);
      health.push_back(h);
      seen += line + "\n";
    }
    ASSERT_GE(answers.size(), 2u) << "fewer than two hot hits:\n" << seen;
    const auto burnt = std::find(answers.begin(), answers.end(), 1);
    ASSERT_NE(burnt, answers.end()) << seen;
    EXPECT_LT(health[burnt - answers.begin()], 8) << "the burn took no health\n" << seen;
    EXPECT_NE(std::find(answers.begin(), answers.end(), 0), answers.end()) << "no refused hot hit\n" << seen;
    for (std::size_t i = 1; i < health.size(); ++i) EXPECT_LE(health[i], health[i - 1]) << seen;
  }

  // ---- The golden trace -----------------------------------------------------------------------------
  std::vector<WalkerFrame> traced = frames_of(lines, 0, kGoldenFrames);
  const std::vector<WalkerFrame> second = frames_of(lines, 1, kGoldenFrames);
  traced.insert(traced.end(), second.begin(), second.end());
  std::string now;
  for (const WalkerFrame& f : traced) now += f.line + "\n";
  if (const char* write = std::getenv("KVR_ENEMY_RUN_WRITE_GOLDEN")) std::ofstream(write) << now;
  const std::string golden = read_text(KVR_ENEMY_RUN_GOLDEN);
  const std::vector<std::string> want = lines_of(golden), got = lines_of(now);
  ASSERT_EQ(want.size(), static_cast<std::size_t>(2 * kGoldenFrames)) << "golden file " << KVR_ENEMY_RUN_GOLDEN;
  for (std::size_t i = 0; i < want.size() && i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "line " << i + 1;
  ASSERT_EQ(got.size(), want.size());
}

// The golden trace's key values, worked out from the rails and the walkers' nerves: each walker
// starts at its placement with walk at step 0, heading for node 0; it walks straight at the walk
// speed while the node lies dead ahead; the junction walker waits kWaitFrames frames right after
// reaching node 1 and then heads for the branch; the loop walker never waits; every frame is
// alive (no dead bit) and the nodes follow the rails' links.
TEST(EnemyRun, TheGoldenTraceHoldsTheWorkedOutValues) {
  const std::vector<std::string> lines = lines_of(read_text(KVR_ENEMY_RUN_GOLDEN));
  for (unsigned w = 0; w < fx::kPlacedWalkers.size(); ++w) {
    SCOPED_TRACE("walker " + std::to_string(w));
    const std::vector<WalkerFrame> f = frames_of(lines, w, kGoldenFrames);
    ASSERT_EQ(f.size(), static_cast<std::size_t>(kGoldenFrames));
    const fx::PlacedWalker& placed = fx::kPlacedWalkers[w];
    EXPECT_STREQ(f[0].nerve, "walk");
    EXPECT_EQ(f[0].step, 0);
    EXPECT_FLOAT_EQ(f[0].x, placed.at.x);
    EXPECT_FLOAT_EQ(f[0].z, placed.at.z);
    EXPECT_EQ(f[0].node, 0);
    EXPECT_EQ(f[0].prev, -1);
    // Node 0 lies straight ahead (+z): kWalkSpeed a frame along z until it is near.
    for (int t = 1; t < 10; ++t) {
      EXPECT_FLOAT_EQ(f[t].x, placed.at.x) << "t " << t;
      EXPECT_NEAR(f[t].z - f[t - 1].z, kWalkSpeed, 1e-3) << "t " << t;
    }
    // Straight along +z at kWalkSpeed from z0, a node at z is reached on the first frame t with
    // z - (z0 + kWalkSpeed t) < kNearNode; the next node shows from the following frame.
    const auto reachedAt = [&](float nodeZ) {
      int t = 0;
      while (nodeZ - (placed.at.z + kWalkSpeed * static_cast<float>(t)) >= kNearNode) ++t;
      return t;
    };
    const int firstNode = reachedAt(w == 0 ? fx::kJunctionNodes[0][2] : fx::kLoopNodes[0][2]);
    const int secondNode = reachedAt(w == 0 ? fx::kJunctionNodes[1][2] : fx::kLoopNodes[3][2]);
    EXPECT_EQ(f[firstNode].node, 0);
    EXPECT_EQ(f[firstNode + 1].node, w == 0 ? 1 : 3);
    EXPECT_EQ(f[firstNode + 1].prev, 0);
    EXPECT_EQ(f[secondNode].node, w == 0 ? 1 : 3);
    EXPECT_EQ(f[secondNode + 1].node, w == 0 ? fx::kBranchNode : 2);
    if (w == 0) { EXPECT_STREQ(f[secondNode + 1].nerve, "wait"); }
    std::vector<int> nodes = {f[0].node};
    int waits = 0, firstWait = -1;
    for (int t = 0; t < kGoldenFrames; ++t) {
      EXPECT_EQ(f[t].t, t);
      EXPECT_EQ(f[t].flags & 0x1u, 0u) << "t " << t;
      if (f[t].node != nodes.back()) nodes.push_back(f[t].node);
      if (std::string(f[t].nerve) == "wait") {
        if (firstWait < 0) firstWait = t;
        ++waits;
      }
    }
    if (w == 0) {
      // 0, 1, then the branch 3 (and perhaps on to 0).
      ASSERT_GE(nodes.size(), 3u);
      EXPECT_EQ(nodes[1], 1);
      EXPECT_EQ(nodes[2], fx::kBranchNode);
      ASSERT_GT(firstWait, 0);
      EXPECT_EQ(waits, kWaitFrames);
      // The frame before the wait still walked, and chose the branch there.
      EXPECT_STREQ(f[firstWait - 1].nerve, "walk");
      EXPECT_EQ(f[firstWait].node, fx::kBranchNode);
      EXPECT_EQ(f[firstWait].prev, fx::kJunctionNode);
      EXPECT_LT(distance_to(fx::kJunctionNodes[fx::kJunctionNode], f[firstWait].x, f[firstWait].z), kNearNode + kWalkSpeed);
      // Standing: the same place through the wait, then walking again from step 0.
      for (int t = firstWait; t < firstWait + kWaitFrames; ++t) {
        EXPECT_STREQ(f[t].nerve, "wait");
        EXPECT_FLOAT_EQ(f[t].x, f[firstWait].x);
        EXPECT_FLOAT_EQ(f[t].z, f[firstWait].z);
      }
      EXPECT_STREQ(f[firstWait + kWaitFrames].nerve, "walk");
      EXPECT_EQ(f[firstWait + kWaitFrames].step, 0);
    } else {
      ASSERT_GE(nodes.size(), 3u);
      EXPECT_EQ(nodes[1], 3);
      EXPECT_EQ(nodes[2], 2);
      EXPECT_EQ(waits, 0);
    }
  }
}

}  // namespace
