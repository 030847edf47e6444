// The real kvr_port on the synthetic game disc, on lavapipe, in the garden stage
// (tools/fixtures/game_disc/garden_stage.h) with a fixed game seed: the real player, driven by a
// pad script, sprays the orange seal ahead of him with plain water and then stands. The seed
// flower sees him and spits a seed every 7 steps, each at 55 a step tilted 36 degrees above its aim
// (100 to 300 above him), which flies under gravity and friction for 80 steps or until it meets
// him; the seal only splashes; the walking flame walks into him, burns him once and goes out; the
// haunted leg, put on a node of its rail "main", hurts him when within 100; the crawling spider
// turns, runs and waits on the floor, each turn ending on the frame its single-precision progress
// reaches 1. The enemies' trace
// ("enemy8") and the move trace show it, each turning step checked against those rules for the
// logged steps and positions, and a window shot shows the flower's flat colour where the logged
// view puts it.
//
// In the garden's second scenario, the pond (tools/fixtures/game_disc/pond_stage.h), he stands
// by the egg machine, which restarts in every step he is within 500, under the dropping bird's
// rail, whose droppings come every 62 of its steps with him in range and fall straight down for
// the passes their drag and gravity count; he walks onto the waiting cargo ship, which rocks
// within 8 degrees and sails him along its rail to the node that stops it; the water strider
// turns at random, rows and glides the pool for the steps its friction counts.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tests/src/System/run_trace.h"
#include "tests/src/System/shot_check.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/garden_stage.h"
#include "tools/fixtures/game_disc/pond_stage.h"

namespace {

using namespace game_process;
using namespace run_trace;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

constexpr std::uint32_t kGardenSeed = 20261231;

// The flower's rules (its parameters' defaults): a shot on the shoot nerve's first step, the next
// nerve 7 steps on; a seed leaves the flower at kGardenShotSpeed, tilted kGardenShotTilt degrees
// above its aim at a point kGardenAimLow to kGardenAimHigh above him; every movement pass takes
// kGardenSeedGravity off its vertical speed, moves it and keeps kGardenSeedFriction of its speed;
// it is gone on its kGardenSeedLife-th pass (the shot's step being the first).
constexpr unsigned kGardenShotSteps = 7;
constexpr double kGardenShotSpeed = 55.0, kGardenShotTilt = 36.0, kGardenAimLow = 100.0, kGardenAimHigh = 300.0;
constexpr double kGardenSeedGravity = 0.9, kGardenSeedFriction = 0.94;
constexpr unsigned kGardenSeedLife = 80;
// The flower's body scale, which it takes at its start.
constexpr double kGardenFlowerScale = 1.5;
// The small enemies' sight height and give-up height (their defaults).
constexpr double kGardenSearchHeight = 600.0, kGardenGiveUpHeight = 650.0;
// The leg's reach, and the player's damage cylinder (his default) that the flame's attack meets.
constexpr double kGardenLegReach = 100.0, kGardenPlayerRadius = 42.0;
constexpr double kFlameAttackRadiusPlusPlayer = fx::kFlameAttackRadius + kGardenPlayerRadius;
// The spider's turn: its progress grows by its torque a frame (its default, three times that once
// it has seen him) as a single-precision sum; the turn is done on the frame the sum reaches 1. On
// the floor it stands 1 above it (where its floor probe puts it), from its placement at 0.
constexpr float kGardenSpiderTorque = 0.01f, kGardenSpiderAttackFactor = 3.0f;
constexpr double kGardenSpiderLift = 1.0;
unsigned garden_turn_frames(bool attack) {
  const float step = attack ? kGardenSpiderTorque * kGardenSpiderAttackFactor : kGardenSpiderTorque;
  float sum = 0.0f;
  unsigned frames = 0;
  do {
    sum += step;
    ++frames;
  } while (sum < 1.0f);
  return frames;
}
// The flame's actor kind, as the player's message log names its sender.
constexpr char kGardenFlameKind[] = "10000005";

// Reads from the stage's first control (four logic steps each): he stands through the flame's
// burn, then faces the seal and sprays it, and stands again.
constexpr int kGardenFaceAt = 290, kGardenSprayAt = 300, kGardenSprayEnd = 330;
std::string garden_pad_script() {
  const std::string seal = "F" + std::to_string(static_cast<int>(fx::kSealAt.x)) + ";" + std::to_string(static_cast<int>(fx::kSealAt.z));
  return "+" + std::to_string(kGardenFaceAt) + "-" + std::to_string(kGardenSprayAt) + ":" + seal + ",+" +
         std::to_string(kGardenSprayAt) + "-" + std::to_string(kGardenSprayEnd) + ":" + seal + "+R";
}

// Window shots every fiftieth program frame after the opening; the trace picks one.
constexpr int kGardenFirstShot = 600, kGardenLastShot = 800, kGardenShotStep = 50;
std::string garden_shot_list() {
  std::string shots;
  for (int f = kGardenFirstShot; f <= kGardenLastShot; f += kGardenShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

// ---- The trace ----------------------------------------------------------------------------------

// A line of the enemies' trace: its program frame, the object, a nerve's name or an event, where,
// the launch velocity of a shot, and the logic step it belongs to (the step whose move line
// follows it).
struct GardenLine {
  unsigned frame = 0;
  std::string who, what;
  bool nerve = false;
  double x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0;
  double tilt = 0;  // a ship's rocking angle
  unsigned step = 0;
};
struct GardenTrace {
  std::vector<GardenLine> enemies;
  std::vector<Move> moves;  // by step
  int burns = 0;            // message 10 from the flame's kind
};

GardenTrace garden_read_trace(const std::string& out) {
  GardenTrace t;
  std::vector<std::size_t> pending;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("[boss] f", 0) == 0 && line.find(" ruvio message 10 from ") != std::string::npos &&
        line.find(std::string(" from ") + kGardenFlameKind + " ") != std::string::npos) {
      ++t.burns;
      continue;
    }
    if (line.rfind("[enemy8] f", 0) == 0) {
      std::istringstream words(line);
      std::string word, first;
      GardenLine e;
      words >> word >> word;
      e.frame = static_cast<unsigned>(std::strtoul(word.c_str() + 1, nullptr, 10));
      if (!(words >> first)) continue;
      if (first == "nerve") {
        if (!(words >> e.who >> e.what)) continue;
        e.nerve = true;
      } else {
        e.what = first;
        if (!(words >> e.who)) continue;
      }
      if (!(words >> word) || word != "at" || !(words >> e.x >> e.y >> e.z)) continue;
      if (words >> word && word == "vel") words >> e.vx >> e.vy >> e.vz;
      if (word == "tilt") words >> e.tilt;
      pending.push_back(t.enemies.size());
      t.enemies.push_back(e);
      continue;
    }
    unsigned step = 0;
    Move m;
    if (read_move(line, &step, &m)) {
      if (step >= t.moves.size()) t.moves.resize(step + 1);
      t.moves[step] = m;
      for (std::size_t i : pending) t.enemies[i].step = step;
      pending.clear();
    }
  }
  return t;
}

std::vector<GardenLine> garden_lines_of(const GardenTrace& t, const char* name) {
  std::vector<GardenLine> out;
  for (const GardenLine& e : t.enemies)
    if (e.who == hex(name)) out.push_back(e);
  return out;
}
std::string garden_said(const std::vector<GardenLine>& lines) {
  std::string s;
  for (const GardenLine& e : lines) s += e.what + "@" + std::to_string(e.step) + " ";
  return s;
}
const Move* garden_move(const GardenTrace& t, unsigned step) {
  return step < t.moves.size() && t.moves[step].known ? &t.moves[step] : nullptr;
}

// A seed's place after `passes` movement passes from its launch at (x, y, z) with velocity v.
struct GardenPoint {
  double x, y, z;
};
GardenPoint garden_seed_after(const GardenLine& shot, unsigned passes) {
  double x = shot.x, y = shot.y, z = shot.z, vx = shot.vx, vy = shot.vy, vz = shot.vz;
  for (unsigned i = 0; i < passes; ++i) {
    vy -= kGardenSeedGravity;
    x += vx, y += vy, z += vz;
    vx *= kGardenSeedFriction, vy *= kGardenSeedFriction, vz *= kGardenSeedFriction;
  }
  return {x, y, z};
}
double garden_distance(double ax, double ay, double az, double bx, double by, double bz) {
  return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz));
}

TEST(GardenRun, FlowerShootsSealSplashesFlameBurnsOnceAndLegHurtsWithinReach) {
  ScratchDir dir;
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::garden_stage_file());
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kGardenArea) + "," + std::to_string(fx::kGardenScenario),
                    "KVR_PORT_SEED=" + std::to_string(kGardenSeed), "KVR_PORT_TRACE=move,pos,enemy8",
                    "KVR_PORT_BOSSTRACE=ruvio", "KVR_PORT_GODMODE=1", "KVR_PORT_INFWATER=1", "KVR_PORT_SHOT_WINDOW=1",
                    "KVR_PORT_SHOT=" + garden_shot_list(), "KVR_PORT_PADSCRIPT=" + garden_pad_script()},
                   write_disc(dir, options));
  // Until the last shot's frame has passed and some 1500 steps are logged.
  const auto done = [&] {
    const std::string out = game.out();
    return (last_step(out) > 1500 && game.err().find("[port] frame 1800 (") != std::string::npos) || last_step(out) > 8000 ||
           game.err().find("[port] frame 4000 (") != std::string::npos;
  };
  ASSERT_TRUE(game.wait_until(done)) << game.err().substr(0, 5000);
  const std::size_t endStep = last_step(game.out());
  ASSERT_TRUE(game.wait_until([&] { return last_step(game.out()) > endStep + 2; }));
  const GardenTrace t = garden_read_trace(game.out() + "\n" + game.err());
  EXPECT_EQ(game.err().find("broken nerve chain"), std::string::npos);
  unsigned firstStep = 0;
  while (firstStep < t.moves.size() && !t.moves[firstStep].known) ++firstStep;
  ASSERT_LT(firstStep, t.moves.size());
  const unsigned lastStep = static_cast<unsigned>(t.moves.size() - 1);
  // The player as an enemy saw him on a step: his places after the step before and after the step.
  const auto player_near = [&](unsigned step, auto&& distance) {
    double best = 1e30;
    for (unsigned s = step > 0 ? step - 1 : 0; s <= step; ++s)
      if (const Move* m = garden_move(t, s)) best = std::min(best, distance(*m));
    return best;
  };

  // ---- The flower: a shot every 7 steps, each seed's flight and end from its launch. ----
  {
    const std::vector<GardenLine> f = garden_lines_of(t, fx::kFlowerName);
    SCOPED_TRACE(garden_said(f).substr(0, 3000));
    std::vector<GardenLine> shots;
    std::vector<std::size_t> ends;
    unsigned chained = 0;
    const GardenLine* lastShootNerve = nullptr;
    for (std::size_t i = 0; i < f.size(); ++i) {
      const GardenLine& e = f[i];
      if (e.nerve && e.what == "shoot") {
        // A shoot nerve that follows a shoot nerve starts 7 steps after it.
        if (lastShootNerve != nullptr && lastShootNerve->step > firstStep) {
          EXPECT_EQ(e.step, lastShootNerve->step + kGardenShotSteps) << "at step " << e.step;
          ++chained;
        }
        lastShootNerve = &e;
        // Its shot on its first step.
        EXPECT_TRUE(i + 1 < f.size() && !f[i + 1].nerve && f[i + 1].what == "shoot" && f[i + 1].step == e.step)
            << "no shot with the shoot nerve at step " << e.step;
      } else if (e.nerve) {
        lastShootNerve = nullptr;
        const Move* m = garden_move(t, e.step);
        if (e.step > firstStep && m != nullptr && e.what == "close") {
          // It gives up on him above its reach (650 up, the default) or beyond its length.
          const double d = player_near(e.step, [&](const Move& p) {
            return p.y - e.y >= kGardenGiveUpHeight || std::hypot(p.x - e.x, p.z - e.z) > fx::kFlowerGiveUp ? 0.0 : 1.0;
          });
          EXPECT_EQ(d, 0.0) << "closed at step " << e.step << " with him at " << m->x << " " << m->y << " " << m->z;
        } else if (e.step > firstStep && m != nullptr && e.what == "open") {
          // It sees him once he is back within its height (600 either way, the default).
          const double d = player_near(e.step, [&](const Move& p) { return std::fabs(p.y - e.y) < kGardenSearchHeight ? 0.0 : 1.0; });
          EXPECT_EQ(d, 0.0) << "opened at step " << e.step << " with him at " << m->y;
        }
      } else if (e.what == "shoot") {
        shots.push_back(e);
      } else if (e.what == "seed-expired" || e.what == "seed-hit") {
        ends.push_back(i);
      }
    }
    EXPECT_GE(chained, 30u);
    ASSERT_GE(shots.size(), 30u);
    for (const GardenLine& s : shots) {
      if (s.step <= firstStep) continue;
      SCOPED_TRACE("shot at step " + std::to_string(s.step));
      // 55 a step, 36 degrees above the aim at him plus 100 to 300.
      const double speed = std::sqrt(s.vx * s.vx + s.vy * s.vy + s.vz * s.vz);
      EXPECT_NEAR(speed, kGardenShotSpeed, 0.01);
      const double up = std::atan2(s.vy, std::hypot(s.vx, s.vz)) * 180.0 / kPi - kGardenShotTilt;
      double low = 1e30, high = -1e30;
      for (unsigned st = s.step - 1; st <= s.step; ++st) {
        const Move* m = garden_move(t, st);
        if (m == nullptr) continue;
        const double flat = std::hypot(m->x - s.x, m->z - s.z), dy = m->y - s.y;
        low = std::min(low, std::atan2(dy + kGardenAimLow, flat) * 180.0 / kPi);
        high = std::max(high, std::atan2(dy + kGardenAimHigh, flat) * 180.0 / kPi);
      }
      ASSERT_LT(low, high);
      EXPECT_GE(up, low - 0.05);
      EXPECT_LE(up, high + 0.05);
    }
    // Every end is one seed's: expired on its 80th pass where its flight puts it, or met him
    // earlier; each shot ends once (those too late to end in the run aside).
    std::vector<int> ended(shots.size(), 0);
    for (std::size_t i : ends) {
      const GardenLine& e = f[i];
      SCOPED_TRACE(e.what + " at step " + std::to_string(e.step));
      int match = -1;
      for (std::size_t k = 0; k < shots.size(); ++k) {
        if (shots[k].step > e.step || e.step - shots[k].step >= kGardenSeedLife) continue;
        const unsigned passes = e.step - shots[k].step + 1;
        if (e.what == "seed-expired" && passes != kGardenSeedLife) continue;
        const GardenPoint p = garden_seed_after(shots[k], passes);
        if (garden_distance(p.x, p.y, p.z, e.x, e.y, e.z) < 2.0 && ended[k] == 0) match = static_cast<int>(k);
      }
      // The opening's shots (before the first logged step) cannot be placed.
      if (match < 0 && e.step <= firstStep + kGardenSeedLife) continue;
      ASSERT_GE(match, 0) << "no shot's seed ends at " << e.x << " " << e.y << " " << e.z;
      ++ended[match];
    }
    int expired = 0;
    for (std::size_t k = 0; k < shots.size(); ++k) {
      if (shots[k].step <= firstStep || shots[k].step + kGardenSeedLife + 2 > lastStep) continue;
      EXPECT_EQ(ended[k], 1) << "the seed shot at step " << shots[k].step;
      ++expired;
    }
    EXPECT_GE(expired, 20);
  }

  // ---- The seal: plain water only splashes it. ----
  {
    const std::vector<GardenLine> s = garden_lines_of(t, fx::kSealName);
    SCOPED_TRACE(garden_said(s));
    int splashes = 0;
    for (const GardenLine& e : s) {
      EXPECT_NE(e.what, "juice");
      EXPECT_NE(e.what, "peeled");
      EXPECT_NE(e.what, "peel");
      splashes += e.what == "splash" ? 1 : 0;
    }
    EXPECT_GE(splashes, 1);
  }

  // ---- The flame: it chases him, touches him, burns him once and goes. ----
  {
    const std::vector<GardenLine> f = garden_lines_of(t, fx::kFlameName);
    SCOPED_TRACE(garden_said(f));
    const auto touch = std::find_if(f.begin(), f.end(), [](const GardenLine& e) { return !e.nerve && e.what == "touch"; });
    ASSERT_NE(touch, f.end());
    EXPECT_EQ(touch + 1, f.end()) << "lines after the flame went out";
    EXPECT_TRUE(std::any_of(f.begin(), touch, [](const GardenLine& e) { return e.nerve && e.what == "chase"; }));
    EXPECT_EQ(t.burns, 1);
    // Its attack cylinder met his: within the two radii (and a step's walk) on the touch's step.
    const double d = player_near(touch->step, [&](const Move& m) { return std::hypot(m.x - touch->x, m.z - touch->z); });
    EXPECT_LT(d, kFlameAttackRadiusPlusPlayer + fx::kFlameSpeed) << "at step " << touch->step;
  }

  // ---- The leg: on a node of "main", then within 100 of him each time it hurts him. ----
  {
    const std::vector<GardenLine> l = garden_lines_of(t, fx::kLegName);
    SCOPED_TRACE(garden_said(l));
    ASSERT_FALSE(l.empty());
    bool onNode = false;
    for (const auto& n : fx::kLegNodes)
      onNode |= std::fabs(l.front().x - n[0]) < 0.01 && std::fabs(l.front().z - n[2]) < 0.01 &&
                std::fabs(l.front().y - (n[1] + fx::kLegRaise)) < 0.01;
    EXPECT_TRUE(onNode) << "the leg starts at " << l.front().x << " " << l.front().y << " " << l.front().z;
    int hurts = 0;
    for (const GardenLine& e : l) {
      if (e.nerve || e.what != "hurt") continue;
      ++hurts;
      const double d = player_near(e.step, [&](const Move& m) { return garden_distance(m.x, m.y, m.z, e.x, e.y, e.z); });
      EXPECT_LT(d, kGardenLegReach) << "hurt at step " << e.step;
    }
    EXPECT_GE(hurts, 1);
  }

  // ---- The spider: each turn done on its counted frame, then a run; always on the floor. ----
  {
    const std::vector<GardenLine> k = garden_lines_of(t, fx::kSpiderName);
    SCOPED_TRACE(garden_said(k).substr(0, 3000));
    ASSERT_FALSE(k.empty());
    int turns = 0, runs = 0;
    double farthest = 0.0;
    for (std::size_t i = 0; i < k.size(); ++i) {
      const GardenLine& e = k[i];
      // On the floor's plane and over it.
      EXPECT_TRUE(std::fabs(e.y) < 0.01 || std::fabs(e.y - kGardenSpiderLift) < 0.01) << e.what << " at step " << e.step << " at height " << e.y;
      EXPECT_LE(std::max(std::fabs(e.x), std::fabs(e.z)), fx::kGardenGroundHalf) << e.what << " at step " << e.step;
      farthest = std::max(farthest, std::hypot(e.x - fx::kSpiderAt.x, e.z - fx::kSpiderAt.z));
      if (!e.nerve && e.what == "turn-done") {
        // Only within a turn.
        std::size_t n = i;
        while (n > 0 && !k[n - 1].nerve) --n;
        EXPECT_TRUE(n > 0 && k[n - 1].what == "turn") << "turn-done at step " << e.step << " outside a turn";
      }
      if (!e.nerve || e.what != "turn" || e.step <= firstStep) continue;
      bool attack = false;
      std::size_t j = i + 1;
      for (; j < k.size() && !k[j].nerve && k[j].what != "turn-done"; ++j) attack |= k[j].what == "sees-player" && k[j].step == e.step;
      if (j >= k.size()) break;  // the run ended within the turn
      ASSERT_FALSE(k[j].nerve) << "turn at step " << e.step << " left (" << k[j].what << ") before it was done";
      EXPECT_EQ(k[j].step, e.step + garden_turn_frames(attack) - 1) << "turn at step " << e.step << (attack ? " toward him" : "");
      ++turns;
      // Then the next nerve is a run.
      std::size_t r = j + 1;
      while (r < k.size() && !k[r].nerve) ++r;
      if (r < k.size()) {
        EXPECT_EQ(k[r].what, "run-start") << "after the turn at step " << e.step;
        ++runs;
      }
    }
    EXPECT_GE(turns, 5);
    EXPECT_GE(runs, 5);
    // It crawled.
    EXPECT_GT(farthest, 50.0);
  }

  // ---- A window shot: the flower's flat colour where the view logged for the shot puts it. ----
  {
    const std::vector<GardenLine> f = garden_lines_of(t, fx::kFlowerName);
    // The first shot showing a frame from a line at the flower among the shots on (its nerves and
    // shots; its seeds' ends are where the seeds are); the flower where its last line by then puts it.
    const std::string shotLog = game.err();
    const camera::ShotStates states(game.out(), shotLog);
    int shot = -1;
    const GardenLine* line = nullptr;
    for (int s = kGardenFirstShot; s <= kGardenLastShot && shot < 0; s += kGardenShotStep) {
      const int shown = states.state(s);
      for (const GardenLine& e : f)
        if ((e.nerve || e.what == "shoot") && static_cast<int>(e.frame) >= kGardenFirstShot &&
            static_cast<int>(e.frame) <= shown)
          shot = s, line = &e;
    }
    ASSERT_NE(line, nullptr) << "no shot of a frame after a flower line among the shots";
    // Drawn at the flower's body scale.
    expect_quad_in_shot(game, dir, shot, line->x, line->y, line->z, fx::kFlowerHalf * kGardenFlowerScale, fx::kFlowerColour);
  }
}


// ---- The pond (the garden's second scenario) ----------------------------------------------------

// He stands at his start until control frame kPondWalkAt, then walks toward kPondGoal (beyond the
// egg machine's 500 and the bird's 800), the middle of the waiting ship's deck, until he is within
// kPondGoalNear of it or the walk's window ends, a little after he has come aboard; then he rides.
constexpr int kPondWalkAt = 300, kPondWalkEnd = 345;
constexpr int kPondGoalX = fx::kPondShipNodes[0][0], kPondGoalZ = fx::kPondShipNodes[0][2], kPondGoalNear = 200;
std::string pond_pad_script() {
  return "+" + std::to_string(kPondWalkAt) + "-" + std::to_string(kPondWalkEnd) + ":G" + std::to_string(kPondGoalX) + ";" +
         std::to_string(kPondGoalZ) + ";" + std::to_string(kPondGoalNear);
}
// The ship sails 4 a step (its default); it rocks within 8 degrees either way; a node is reached
// within kPondNodeNear.
constexpr double kPondShipSpeed = 4.0, kPondShipTilt = 8.0, kPondNodeNear = 100.0;
constexpr unsigned kPondCarrySteps = 4;

// The egg machine restarts its animation in every step he is nearer than 500 (squared: strictly
// below 250000).
constexpr double kPondEggReachSq = 250000.0;
// The bird: it flies at 3 a step along its nose; a dropping on its flight's second step, then one
// every 62 steps it spends with him within 800 (x and z). A dropping leaves the bird rising at 1;
// every pass (the launch step's too) takes 0.9 off its vertical speed, keeps 0.94 of it and moves
// it; it ends on the pass that would take it to 1.05 above the floor or lower, logged where it was
// before that pass.
constexpr double kPondBirdSpeed = 3.0, kPondBirdRange = 800.0;
constexpr unsigned kPondBirdInterval = 62;
constexpr float kPondBallRise = 1.0f, kPondBallFall = 0.9f, kPondBallDrag = 0.94f, kPondBallContact = 1.05f;
struct PondLanding {
  unsigned passes;
  float y;
};
PondLanding pond_ball_landing(float fromY) {
  float v = kPondBallRise, y = fromY;
  for (unsigned passes = 1;; ++passes) {
    v = kPondBallDrag * (v - kPondBallFall);
    const float next = y + v;
    if (next <= 0.0f + kPondBallContact || passes > 10000) return {passes, y};
    y = next;
  }
}
// The strider: a stroke's glide leaves at 10 along its heading and keeps 0.995 of its speed a
// step (the push's step too); the glide ends on the step its speed falls below 1 and the turn
// follows on the next. Its feet ride the water: the surface, plus 1, less its head.
constexpr float kPondStrokeSpeed = 10.0f, kPondWaterFric = 0.995f;
unsigned pond_glide_steps() {
  float v = kPondStrokeSpeed;
  unsigned n = 0;
  do {
    v *= kPondWaterFric;
    ++n;
  } while (!(1.0f > v * v));
  return n;
}

TEST(GardenRun, PondEggMachineRestartsNearHimBirdDropsInRhythmStriderGlides) {
  ScratchDir dir;
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::pond_stage_file());
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kPondArea) + "," + std::to_string(fx::kPondScenario),
                    "KVR_PORT_SEED=" + std::to_string(kGardenSeed), "KVR_PORT_TRACE=move,pos,enemy8",
                    "KVR_PORT_GODMODE=1", "KVR_PORT_PADSCRIPT=" + pond_pad_script()},
                   write_disc(dir, options));
  const auto done = [&] {
    return last_step(game.out()) > 3000 || game.err().find("[port] frame 8000 (") != std::string::npos;
  };
  ASSERT_TRUE(game.wait_until(done)) << game.err().substr(0, 5000);
  const std::size_t endStep = last_step(game.out());
  ASSERT_TRUE(game.wait_until([&] { return last_step(game.out()) > endStep + 2; }));
  const GardenTrace t = garden_read_trace(game.out() + "\n" + game.err());
  EXPECT_EQ(game.err().find("broken nerve chain"), std::string::npos);
  unsigned firstStep = 0;
  while (firstStep < t.moves.size() && !t.moves[firstStep].known) ++firstStep;
  ASSERT_LT(firstStep, t.moves.size());
  const unsigned lastStep = static_cast<unsigned>(t.moves.size() - 1);
  // ---- The ship: he boards it waiting on its first node, it sails him to its second, which stops it. ----
  {
    const std::vector<GardenLine> l = garden_lines_of(t, fx::kPondShipName);
    SCOPED_TRACE(garden_said(l));
    for (const GardenLine& e : l) {
      EXPECT_LE(std::fabs(e.tilt), kPondShipTilt) << e.what << " at step " << e.step;
      EXPECT_NE(e.what, "ashore") << "at step " << e.step;
    }
    const auto board = std::find_if(l.begin(), l.end(), [](const GardenLine& e) { return e.what == "board"; });
    ASSERT_NE(board, l.end());
    EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const GardenLine& e) { return e.what == "board"; }), 1);
    EXPECT_NEAR(board->x, fx::kPondShipNodes[0][0], 0.01);
    EXPECT_NEAR(board->z, fx::kPondShipNodes[0][2], 0.01);
    // He landed on the deck, off its centre: the rocking starts in the same step.
    const Move* on = garden_move(t, board->step);
    ASSERT_NE(on, nullptr);
    EXPECT_LE(std::fabs(on->x - board->x), fx::kPondShipDeckHalf + 1.0);
    EXPECT_LE(std::fabs(on->z - board->z), fx::kPondShipDeckHalf + 1.0);
    EXPECT_NEAR(on->y, fx::kPondShipDeckY, 1.0);
    EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&](const GardenLine& e) { return e.what == "rock" && e.step == board->step; }));
    const auto stop = std::find_if(board, l.end(), [](const GardenLine& e) { return e.what == "stop"; });
    ASSERT_NE(stop, l.end());
    EXPECT_NEAR(stop->x, fx::kPondShipNodes[1][0], 0.01);
    EXPECT_LE(stop->z, fx::kPondShipNodes[1][2]);
    EXPECT_GT(stop->z, fx::kPondShipNodes[1][2] - kPondNodeNear);
    // Sailing from the first node to the stop takes the steps its speed counts.
    EXPECT_NEAR(stop->step - board->step, (stop->z - board->z) / kPondShipSpeed, 2.0);
    // His walk over, he rides: his place moves with the hull, 4 a step along +z, then holds.
    ASSERT_GT(stop->step, board->step + 150);
    const double deckReach = std::hypot(fx::kPondShipDeckHalf, fx::kPondShipDeckHalf) * std::sin(kPondShipTilt * kPi / 180.0);
    // He is carried in the steps that take the hull's new place (one in four): over any four
    // steps, four of its steps' sailing.
    for (unsigned s = stop->step - 100; s < stop->step; ++s) {
      const Move* a = garden_move(t, s - kPondCarrySteps);
      const Move* b = garden_move(t, s);
      if (a == nullptr || b == nullptr) continue;
      EXPECT_NEAR(b->z - a->z, kPondShipSpeed * kPondCarrySteps, 0.5) << "step " << s;
      EXPECT_NEAR(b->x - a->x, 0.0, 0.5) << "step " << s;
      // On the deck, however it rocks.
      EXPECT_NEAR(b->y, fx::kPondShipDeckY, deckReach) << "step " << s;
    }
    for (unsigned s = stop->step + 2 * kPondCarrySteps; s < std::min(lastStep, stop->step + 100); ++s) {
      const Move* a = garden_move(t, s - kPondCarrySteps);
      const Move* b = garden_move(t, s);
      if (a == nullptr || b == nullptr) continue;
      EXPECT_NEAR(b->z - a->z, 0.0, 0.3) << "step " << s;
    }
  }

  // ---- The egg machine: a restart in each step he is within 500, none beyond. ----
  {
    const std::vector<GardenLine> e = garden_lines_of(t, fx::kPondEggName);
    std::vector<int> restarts(t.moves.size(), 0);
    for (const GardenLine& l : e) {
      ASSERT_EQ(l.what, "restart");
      EXPECT_DOUBLE_EQ(l.x, fx::kPondEggAt.x);
      EXPECT_DOUBLE_EQ(l.z, fx::kPondEggAt.z);
      if (l.step < restarts.size()) ++restarts[l.step];
    }
    int near = 0, far = 0;
    for (unsigned s = firstStep + 1; s <= lastStep; ++s) {
      const Move* a = garden_move(t, s - 1);
      const Move* b = garden_move(t, s);
      if (a == nullptr || b == nullptr) continue;
      // He moves within the step; the machine checks him somewhere between the two places.
      const auto sq = [](const Move& m) {
        return (m.x - fx::kPondEggAt.x) * (m.x - fx::kPondEggAt.x) + (m.z - fx::kPondEggAt.z) * (m.z - fx::kPondEggAt.z) + m.y * m.y;
      };
      if (sq(*a) < kPondEggReachSq && sq(*b) < kPondEggReachSq) {
        EXPECT_EQ(restarts[s], 1) << "step " << s << " with him at " << b->x << " " << b->z;
        ++near;
      } else if (sq(*a) >= kPondEggReachSq && sq(*b) >= kPondEggReachSq) {
        EXPECT_EQ(restarts[s], 0) << "step " << s << " with him at " << b->x << " " << b->z;
        ++far;
      }
    }
    EXPECT_GT(near, 200);
    EXPECT_GT(far, 200);
  }

  // ---- The bird: the dropping rhythm, each dropping's fall and its end. ----
  {
    const std::vector<GardenLine> b = garden_lines_of(t, fx::kPondBirdName);
    SCOPED_TRACE(garden_said(b).substr(0, 3000));
    ASSERT_GE(b.size(), 2u);
    // Its flight starts on its rail's first node; the first dropping one step on.
    ASSERT_TRUE(b[0].nerve && b[0].what == "fly");
    EXPECT_NEAR(b[0].x, fx::kPondBirdNodes[0][0], 0.01);
    EXPECT_NEAR(b[0].y, fx::kPondBirdNodes[0][1], 0.01);
    EXPECT_NEAR(b[0].z, fx::kPondBirdNodes[0][2], 0.01);
    ASSERT_EQ(b[1].what, "dropping");
    EXPECT_NEAR(garden_distance(b[0].x, b[0].y, b[0].z, b[1].x, b[1].y, b[1].z), kPondBirdSpeed, 0.01);
    const auto in_range = [&](unsigned step, const GardenLine& at) {
      const Move* m = garden_move(t, step);
      return m != nullptr && std::hypot(m->x - at.x, m->z - at.z) < kPondBirdRange;
    };
    std::vector<const GardenLine*> drops;
    int rhythm = 0, ends = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
      const GardenLine& l = b[i];
      EXPECT_NE(l.what, "water-hit");
      if (l.what != "dropping") continue;
      // At its flight's height, with him in range.
      EXPECT_NEAR(l.y, fx::kPondBirdRailY, 0.01) << "dropping at step " << l.step;
      if (l.step > firstStep) {
        EXPECT_TRUE(in_range(l.step, l) || in_range(l.step - 1, l)) << "dropping at step " << l.step;
      }
      // Never sooner than 62 steps after the last; exactly 62 while it stays in his range (its
      // wide turns may take it out for a while).
      if (!drops.empty()) {
        EXPECT_GE(l.step - drops.back()->step, kPondBirdInterval) << "dropping at step " << l.step;
        rhythm += l.step - drops.back()->step == kPondBirdInterval ? 1 : 0;
      }
      drops.push_back(&l);
      // Its end: straight below, on its counted pass, or on him earlier.
      const PondLanding land = pond_ball_landing(static_cast<float>(l.y));
      std::size_t k = i + 1;
      while (k < b.size() && b[k].what != "dropping-land" && b[k].what != "dropping-hit") ++k;
      if (l.step + land.passes + 2 > lastStep) continue;
      ASSERT_LT(k, b.size()) << "the dropping at step " << l.step << " never ends";
      const GardenLine& e = b[k];
      EXPECT_NEAR(e.x, l.x, 0.01);
      EXPECT_NEAR(e.z, l.z, 0.01);
      if (e.what == "dropping-land") {
        EXPECT_EQ(e.step, l.step + land.passes - 1) << "the dropping at step " << l.step;
        EXPECT_NEAR(e.y, land.y, 0.01) << "the dropping at step " << l.step;
      } else {
        EXPECT_LT(e.step, l.step + land.passes - 1);
      }
      ++ends;
    }
    EXPECT_GE(rhythm, 8);
    EXPECT_GE(ends, 4);
    // None once he stands at his goal, out of its range.
    EXPECT_LT(drops.back()->step, lastStep - 400);
  }

  // ---- The strider: turns at random (he stays ashore), strokes and glides, on the water. ----
  {
    const std::vector<GardenLine> a = garden_lines_of(t, fx::kPondStriderName);
    SCOPED_TRACE(garden_said(a).substr(0, 3000));
    const unsigned glideSteps = pond_glide_steps();
    int glides = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const GardenLine& l = a[i];
      EXPECT_NEAR(l.y, 1.0 - fx::kPondStriderHead, 0.01) << l.what << " at step " << l.step;
      EXPECT_GE(l.x, fx::kPondShoreX);
      EXPECT_LE(l.x, fx::kPondFarX);
      EXPECT_LE(std::fabs(l.z), fx::kPondPoolHalfZ);
      EXPECT_NE(l.what, "dried-out");
      EXPECT_NE(l.what, "face-player");
      EXPECT_NE(l.what, "glide-attack");
      if (!l.nerve) continue;
      std::size_t n = i + 1;
      while (n < a.size() && !a[n].nerve) ++n;
      if (n >= a.size()) break;
      const GardenLine& next = a[n];
      if (l.what == "turn") {
        // A turn of one step: its heading at random, then the stroke.
        EXPECT_TRUE(i + 1 < a.size() && a[i + 1].what == "turn-random") << "turn at step " << l.step;
        EXPECT_EQ(next.what, "stroke");
        EXPECT_EQ(next.step, l.step + 1) << "turn at step " << l.step;
      } else if (l.what == "stroke") {
        EXPECT_EQ(next.what, "glide");
      } else if (l.what == "glide" && l.step > firstStep) {
        EXPECT_EQ(next.what, "turn");
        EXPECT_EQ(next.step, l.step + glideSteps) << "glide at step " << l.step;
        ++glides;
      }
    }
    EXPECT_GE(glides, 3);
  }
}

}  // namespace
