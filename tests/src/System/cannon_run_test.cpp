// The real kvr_port on the synthetic game disc, on lavapipe, in the cannon stage
// (tools/fixtures/game_disc/cannon_stage.h) with a fixed game seed: the real player, driven by a
// pad script, stands 3000 from the cannon, walks to some 2600 from it, then to some 1500. Far away
// the cannon watches and fires volleys of three bullets, its follow-up throw skipped beyond about
// 2828 and made within it; nearer it watches and throws a walking bomb every hundred watching
// frames. Its short
// throws land the bombs near it, and their blasts (and the bomb its gunner then holds, set off by
// them) reach the gunner: each costs a hit point, the last one starts its destruction, the collapse
// and the broken end. The enemies' trace ("enemy6": nerve starts, throws, shots, hits) and the move
// trace show it, each turning step checked against the cannon's rules for the logged steps and
// positions, and a window shot shows the cannon's flat colour where the logged view puts it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tests/src/System/run_trace.h"
#include "tools/fixtures/game_disc/cannon_stage.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

using namespace game_process;
using namespace run_trace;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

constexpr std::uint32_t kSeed = 20261231;

// The cannon's rules as the test states them (its default parameters).
// Watching: past kInterval steps of watching (the throw's and the volley's intervals alike) it
// finishes on that step; the next nerve starts on the step after.
constexpr unsigned kInterval = 100;
constexpr double kBombDist = 2000.0;
// A firing shot fires on its step kFireStep and ends on the step after kKillerInterval.
constexpr unsigned kFireStep = 40, kKillerInterval = 50;
// The gunner's clock: one frame a step; an animation of N frames has ended on its frame N - 1. The
// lift lasts kLiftFrames (the enemy is lifted as it ends), the throw kThrowFrames (the watch
// resumes as it ends), the damage kDamageFrames; the destruction waits past kDestroyWait steps.
constexpr unsigned kLiftFrames = 20, kThrowFrames = 60, kDamageFrames = 40, kDestroyWait = 120;
// The gunner's hit cylinder and a bomb's full blast, which grows from its first step over some
// kBlastGrowth steps.
constexpr double kGunnerRadius = 100.0, kBlastRange = 300.0;
constexpr unsigned kBlastGrowth = 20;

// Window shots of every program frame about the first throws at the nearer stand; the trace picks
// the shot showing the frame of a cannon line there.
constexpr int kFirstShot = 880, kLastShot = 940;
std::string shot_list() {
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; ++f) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

// Reads from the stage's first control (four logic steps each): he stands at his start, 3000 from
// the cannon, walks towards it to kMiddleStand (between the square of the follow-up throw's limit
// and 1.5 times it: the volley's throw follows there), stands through a volley, then walks on to
// kNearStand (each walk ends a little past its point as he stops).
constexpr fx::EnemyPoint kMiddleStand = {0.0f, 400.0f}, kNearStand = {0.0f, 1500.0f};
constexpr int kMiddleAt = 100, kMiddleEnd = 115, kNearAt = 200, kNearEnd = 260;
std::string pad_script() {
  const auto walk = [](int from, int to, fx::EnemyPoint p) {
    return "+" + std::to_string(from) + "-" + std::to_string(to) + ":G" + std::to_string(static_cast<int>(p.x)) + ";" +
           std::to_string(static_cast<int>(p.z));
  };
  return walk(kMiddleAt, kMiddleEnd, kMiddleStand) + "," + walk(kNearAt, kNearEnd, kNearStand);
}

// ---- The trace ----------------------------------------------------------------------------------

// A line of the enemies' trace: the program frame, the object, what it says (a nerve's name, an
// event, or "throw KIND" / "fire KIND"), where, and the logic step it belongs to (the step whose
// move line follows it).
struct EnemyLine {
  unsigned frame = 0;
  std::string who, what;
  bool nerve = false;  // a nerve's start (else an event)
  double x = 0, y = 0, z = 0;
  unsigned step = 0;
};
struct Trace {
  std::vector<EnemyLine> enemies;
  std::vector<Move> moves;  // by step
};

Trace read_trace(const std::string& out) {
  Trace t;
  std::vector<std::size_t> pending;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("[enemy6] f", 0) == 0) {
      std::istringstream words(line);
      std::string word, first;
      EnemyLine e;
      words >> word >> word;
      e.frame = static_cast<unsigned>(std::strtoul(word.c_str() + 1, nullptr, 10));
      if (!(words >> first)) continue;
      // "nerve NAME WHAT", "throw NAME KIND", "fire NAME KIND" or "EVENT NAME".
      if (first == "nerve" || first == "throw" || first == "fire") {
        std::string what;
        if (!(words >> e.who >> what)) continue;
        e.what = first == "nerve" ? what : first + " " + what;
        e.nerve = first == "nerve";
      } else {
        e.what = first;
        if (!(words >> e.who)) continue;
      }
      if (!(words >> word) || word != "at" || !(words >> e.x >> e.y >> e.z)) continue;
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

const Move* move_at(const Trace& t, unsigned step) {
  return step < t.moves.size() && t.moves[step].known ? &t.moves[step] : nullptr;
}
std::vector<EnemyLine> lines_of(const Trace& t, const char* name) {
  std::vector<EnemyLine> out;
  for (const EnemyLine& e : t.enemies)
    if (e.who == hex(name)) out.push_back(e);
  return out;
}
std::string said(const std::vector<EnemyLine>& lines) {
  std::string s;
  for (const EnemyLine& e : lines) s += e.what + "@" + std::to_string(e.step) + " ";
  return s;
}

double flat_distance(double ax, double az, double bx, double bz) { return std::hypot(ax - bx, az - bz); }

TEST(CannonRun, WatchesThrowsFiresAndFallsToTheBlastsAtItsGunner) {
  ScratchDir dir;
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::cannon_stage_file());
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kCannonArea) + "," + std::to_string(fx::kCannonScenario),
                    "KVR_PORT_SEED=" + std::to_string(kSeed), "KVR_PORT_TRACE=move,pos,enemy6", "KVR_PORT_GODMODE=1",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list(), "KVR_PORT_PADSCRIPT=" + pad_script()},
                   write_disc(dir, options));
  // The broken end; or, should it never come, logic steps well past the run's (some 2200), or
  // program frames well past them (some 1300).
  const std::string broken = " nerve " + hex(fx::kCannonName) + " broken at ";
  const auto done = [&] {
    const std::string out = game.out();
    return out.find(broken) != std::string::npos || last_step(out) > 6000 ||
           game.err().find("[port] frame 4000 (") != std::string::npos;
  };
  ASSERT_TRUE(game.wait_until(done)) << game.err().substr(0, 5000);
  // Entering the stage gives no block back to its solid heap, which frees none and says so.
  EXPECT_EQ(game.text(GameProcess::Stream::kBoth).find("cannot free memory block"), std::string::npos)
      << game.out().substr(0, 5000);
  const std::size_t endStep = last_step(game.out());
  ASSERT_TRUE(game.wait_until([&] { return last_step(game.out()) > endStep + 2; }));
  const Trace t = read_trace(game.out());
  EXPECT_EQ(game.err().find("broken nerve chain"), std::string::npos);
  const std::vector<EnemyLine> c = lines_of(t, fx::kCannonName);
  ASSERT_FALSE(c.empty());
  SCOPED_TRACE(said(c));
  // The stage has no gate effect: said once, at the load.
  EXPECT_EQ(c.front().what, "nogate");
  // Lines before the move trace's first step cannot be placed on a step (the stage's opening).
  unsigned firstStep = 0;
  while (firstStep < t.moves.size() && !t.moves[firstStep].known) ++firstStep;
  ASSERT_LT(firstStep, t.moves.size());
  const auto player_distance = [&](unsigned step) {
    const Move* m = move_at(t, step);
    return m != nullptr ? flat_distance(m->x, m->z, fx::kCannonAt.x, fx::kCannonAt.z) : -1.0;
  };
  // The event saying `what` between indices (from, to); -1 when there is none.
  const auto find_between = [&](const std::string& what, std::size_t from, std::size_t to) {
    for (std::size_t i = from + 1; i < to && i < c.size(); ++i)
      if (!c[i].nerve && c[i].what == what) return static_cast<int>(i);
    return -1;
  };

  std::vector<std::size_t> nerves;
  for (std::size_t i = 0; i < c.size(); ++i)
    if (c[i].nerve) nerves.push_back(i);
  ASSERT_GE(nerves.size(), 2u);
  int farVolleys = 0, skippedFollowUps = 0, followUpThrows = 0, nearThrows = 0, hitNerves = 0;
  for (std::size_t n = 0; n + 1 < nerves.size(); ++n) {
    const EnemyLine& cur = c[nerves[n]];
    const EnemyLine& next = c[nerves[n + 1]];
    if (cur.step <= firstStep) continue;
    SCOPED_TRACE(cur.what + "@" + std::to_string(cur.step));
    // A hit breaks in: its nerve starts on the step after the blast reached the gunner.
    const int hit = find_between("hit", nerves[n], nerves[n + 1]);
    if (hit >= 0) {
      EXPECT_EQ(next.what, "hit");
      EXPECT_EQ(next.step, c[hit].step + 1);
      continue;
    }
    if (cur.what == "watch") {
      // It watches past the interval, then shoots: a throw when he is within the throw distance
      // as it decides (his place after the step before), else a volley.
      ASSERT_EQ(next.what, "shot");
      EXPECT_EQ(next.step, cur.step + kInterval + 2);
      const double d = player_distance(next.step - 2);
      ASSERT_GE(d, 0.0);
      const bool throws = find_between("throw bombhei", nerves[n + 1], nerves.size() > n + 2 ? nerves[n + 2] : c.size()) >= 0;
      if (std::fabs(d - kBombDist) > 60.0) { EXPECT_EQ(throws, d < kBombDist) << "at " << d; }
      if (throws && d < kBombDist) ++nearThrows;
      if (!throws && d > kBombDist) {
        // A volley: three shots up to the next watch, unless a hit breaks in (it drops the rest).
        std::size_t until = nerves[n + 1];
        while (until < c.size() && !(c[until].nerve && (c[until].what == "watch" || c[until].what == "hit"))) ++until;
        int fires = 0;
        for (std::size_t i = nerves[n + 1]; i < until; ++i) fires += c[i].what == "fire killer" ? 1 : 0;
        if (until < c.size() && c[until].what == "watch") {
          EXPECT_EQ(fires, 3) << "a volley";
          ++farVolleys;
        } else {
          EXPECT_LE(fires, 3) << "a volley broken by a hit";
        }
      }
    } else if (cur.what == "shot") {
      const int lift = find_between("throw bombhei", nerves[n], nerves[n + 1]);
      if (lift >= 0) {
        // The lift's end lifts the bomb; the throw's end resumes the watch.
        EXPECT_EQ(c[lift].step, cur.step + kLiftFrames - 1);
        EXPECT_EQ(next.what, "watch");
        EXPECT_EQ(next.step, cur.step + kLiftFrames - 1 + kThrowFrames);
      } else {
        const int fire = find_between("fire killer", nerves[n], nerves[n + 1]);
        ASSERT_GE(fire, 0) << "a shot neither threw nor fired";
        EXPECT_EQ(c[fire].step, cur.step + kFireStep);
        EXPECT_TRUE(next.what == "shot" || next.what == "follow-up-throw") << next.what;
        EXPECT_EQ(next.step, cur.step + kKillerInterval + 2);
      }
    } else if (cur.what == "follow-up-throw") {
      // Only within sqrt(2) x the throw distance (about 2828) as it starts.
      const double d = player_distance(cur.step - 1);
      ASSERT_GE(d, 0.0);
      const double limit = std::sqrt(2.0) * kBombDist;
      const int lift = find_between("throw bombhei", nerves[n], nerves[n + 1]);
      EXPECT_EQ(next.what, "watch");
      if (d > limit + 60.0) {
        EXPECT_LT(lift, 0) << "threw at " << d;
        EXPECT_EQ(next.step, cur.step + 1);
        ++skippedFollowUps;
      } else if (d < limit - 60.0) {
        ASSERT_GE(lift, 0) << "no throw at " << d;
        EXPECT_EQ(c[lift].step, cur.step + kLiftFrames - 1);
        EXPECT_EQ(next.step, cur.step + kLiftFrames - 1 + kThrowFrames);
        ++followUpThrows;
      }
    } else if (cur.what == "hit") {
      ++hitNerves;
      // Its damage animation, then the watch again, or on the last point the destruction.
      const bool last = hitNerves == fx::kCannonHitPoints;
      EXPECT_EQ(find_between("lasthit", nerves[n], nerves[n + 1]) >= 0, last);
      EXPECT_EQ(next.what, last ? "destroyed" : "watch");
      EXPECT_EQ(next.step, cur.step + kDamageFrames);
    } else if (cur.what == "destroyed") {
      // Past its wait, once the gunner's fall has ended: the collapse, then broken on the next step.
      const int collapse = find_between("collapse", nerves[n], nerves[n + 1]);
      ASSERT_GE(collapse, 0);
      EXPECT_EQ(c[collapse].step, cur.step + kDestroyWait + 1);
      EXPECT_EQ(next.what, "broken");
      EXPECT_EQ(next.step, c[collapse].step + 1);
    }
  }
  EXPECT_GE(farVolleys, 1);
  EXPECT_GE(skippedFollowUps, 1);
  EXPECT_GE(followUpThrows, 1);
  EXPECT_GE(nearThrows, 2);
  EXPECT_EQ(hitNerves, fx::kCannonHitPoints);
  EXPECT_EQ(c[nerves.back()].what, "broken");

  // Each hit: a bomb's blast near the gunner in the steps before (the bomb lands close; its blast
  // sets off the one the gunner holds).
  const std::vector<EnemyLine> bombs = lines_of(t, "\x83\x7B\x83\x80\x95\xBA");  // the walking bombs' name
  for (const EnemyLine& h : c) {
    if (h.nerve || h.what != "hit") continue;
    bool nearBlast = false;
    for (const EnemyLine& b : bombs)
      nearBlast |= b.what == "blast" && b.step + kBlastGrowth >= h.step && b.step <= h.step &&
                   flat_distance(b.x, b.z, fx::kCannonAt.x, fx::kCannonAt.z) < kBlastRange + kGunnerRadius;
    EXPECT_TRUE(nearBlast) << "hit at step " << h.step << " with no blast near the gunner";
  }

  // The shot showing a cannon line's frame among the shots: its flat colour at its quad's middle
  // and about it, projected from the view logged for that frame.
  const std::string out = game.out();
  const camera::ShotStates states(out, game.err());
  int shot = -1;
  const EnemyLine* shotLine = nullptr;
  for (const EnemyLine& e : c) {
    for (int f = kFirstShot; f <= kLastShot && shot < 0; ++f)
      if (states.state(f) == static_cast<int>(e.frame)) shot = f, shotLine = &e;
    if (shotLine != nullptr) break;
  }
  ASSERT_NE(shotLine, nullptr) << "no shot of a cannon line's frame";
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(shot) + ".bmp: saved", true)) << game.err();
  camera::View view{};
  ASSERT_TRUE(camera::view_at_shot(out, static_cast<int>(shotLine->frame), view));
  Picture p;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), p)) << "shot " << shot;
  SCOPED_TRACE("shot " + std::to_string(shot));
  const auto& colour = fx::kCannonColour;
  const double half = fx::kCannonHalf;
  for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, std::pair{0.4, 0.4}, std::pair{-0.4, -0.4}, std::pair{0.4, -0.4},
                               std::pair{-0.4, 0.4}}) {
    const camera::FramePoint q = camera::project(view, shotLine->x + dx * half, shotLine->y + half * (1.0 + dy), shotLine->z);
    const std::uint8_t* px = at_frame(p, q.column, q.row);
    EXPECT_TRUE(near(px, colour[0], colour[1], colour[2], 3))
        << "at " << q.column << ", " << q.row << ": " << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
  }
}

}  // namespace
