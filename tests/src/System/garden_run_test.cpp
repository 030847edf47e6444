// The real kvr_port on the synthetic game disc, on lavapipe, in the garden stage
// (tools/fixtures/game_disc/garden_stage.h) with a fixed game seed: the real player, driven by a
// pad script, sprays the orange seal ahead of him with plain water and then stands. The seed
// flower sees him and spits a seed every 7 steps, each at 55 a step tilted 36 degrees above its aim
// (100 to 300 above him), which flies under gravity and friction for 80 steps or until it meets
// him; the seal only splashes; the walking flame walks into him, burns him once and goes out; the
// haunted leg, put on a node of its rail "main", hurts him when within 100. The enemies' trace
// ("enemy8") and the move trace show it, each turning step checked against those rules for the
// logged steps and positions, and a window shot shows the flower's flat colour where the logged
// view puts it.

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

  // ---- A window shot: the flower's flat colour where the view logged for the shot puts it. ----
  {
    const std::vector<GardenLine> f = garden_lines_of(t, fx::kFlowerName);
    // A line at the flower (its nerves and shots; its seeds' ends are where the seeds are).
    const auto line = std::find_if(f.begin(), f.end(), [](const GardenLine& e) {
      return (e.nerve || e.what == "shoot") && static_cast<int>(e.frame) >= kGardenFirstShot &&
             static_cast<int>(e.frame) < kGardenLastShot;
    });
    ASSERT_NE(line, f.end()) << "no flower line among the shots";
    // The next listed shot from the line's frame on.
    const int shot = kGardenFirstShot + (static_cast<int>(line->frame) - kGardenFirstShot + kGardenShotStep - 1) /
                                            kGardenShotStep * kGardenShotStep;
    // Drawn at the flower's body scale.
    expect_quad_in_shot(game, dir, shot, line->x, line->y, line->z, fx::kFlowerHalf * kGardenFlowerScale, fx::kFlowerColour);
  }
}

}  // namespace
