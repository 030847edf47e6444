// The real kvr_port on the synthetic game disc, on lavapipe, in the walkers' stage
// (tools/fixtures/game_disc/walker_stage.h) with a fixed game seed: the real player, driven by a pad
// script, walks up to the test marcher wandering its rail, which sees him, hops and chases him; he
// walks into the pool and it gives up and wanders again; he comes out, it sees him again, and he
// jumps on it as it comes: it dies and drops its coins. The small enemies' trace ("enemy4": nerve
// starts and drops), the marcher's own frame lines, the move trace and a window shot show it, each
// checked against what the walker's rules give for the logged positions.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tests/src/System/game_rand_steps.h"
#include "tests/src/System/run_trace.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/walker_stage.h"

namespace {

using namespace game_process;
using namespace game_process::camera;
using namespace run_trace;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

constexpr std::uint32_t kSeed = 20261230;

// The walker's rules as the test states them: the small enemy's sight (search length, angle and
// aware radius, height), the walk speeds of the wander (factor 1) and the chase (factor
// 3) at the march speed, the chase's give-up length, the die nerve's linger, the coin ring.
constexpr double kSearchLength = 800.0, kSearchHalfAngle = 45.0, kSearchAware = 400.0, kSearchHeight = 600.0;
constexpr double kWanderStep = fx::kMarcherSpeed, kChaseStep = 3.0 * fx::kMarcherSpeed;
constexpr double kGiveUpLength = 2000.0;
constexpr int kLinger = 60;
constexpr double kRingRadius = 100.0, kRingOut = 4.0, kCarriedRise = 20.0;
// The ring's directions come from the game's sine table of 4096 steps a turn: each sine may be off
// by up to one step's change, 2 pi / 4096; the trace prints three decimals.
constexpr double kSineStep = 2.0 * 3.14159265358979 / 4096.0, kPrinted = 1e-3;
constexpr unsigned kCoinKind = 0x2000000E;
constexpr unsigned kStompJump = 0x02000890;

std::string walker_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::walker_stage_file());
  return write_disc(dir, options);
}

// Reads from the stage's first control (four logic steps each). The player stands while the
// marcher wanders; walks towards the rail (it sees him on the way) and, as its hop ends, on into
// the pool while it chases him; stands in the water; comes out to kComeBack, near the rail, where
// it sees him again, and jumps as it comes at him, landing on it. The game's steps follow from the
// fixed seed and the reads, the same in every run; the reads were chosen for them: the pool walk
// starts as the hop ends, and the jump puts him high over the marcher as it reaches him (it then
// walks under him, and he comes down on it). Other timings make other runs, which the checks
// below refuse.
constexpr fx::EnemyPoint kTowards = {0.0f, 700.0f};
constexpr fx::EnemyPoint kInPool = {500.0f, 400.0f};
constexpr fx::EnemyPoint kComeBack = {0.0f, 800.0f};
constexpr int kWalkAt = 45, kPoolAt = 87, kStandInPool = 135, kComeBackAt = 165, kStandAt = 200, kJumpAt = 210;
std::string pad_script() {
  const auto goal = [](int from, int to, fx::EnemyPoint p) {
    return "+" + std::to_string(from) + "-" + std::to_string(to) + ":G" + std::to_string(static_cast<int>(p.x)) + ";" +
           std::to_string(static_cast<int>(p.z));
  };
  return goal(kWalkAt, kPoolAt, kTowards) + "," + goal(kPoolAt, kStandInPool, kInPool) + "," +
         goal(kComeBackAt, kStandAt, kComeBack) + ",+" + std::to_string(kJumpAt) + "-" + std::to_string(kJumpAt + 2) + ":A";
}
// Window shots while the marcher first wanders, the player still at the start; the trace picks the
// first once the game camera has come to rest over him. A game frame runs four logic steps over
// two program frames on an idle machine and over one on a loaded one, and play begins some 100
// (loaded) to 220 program frames in, so that rest (steps 140 to 185 or so, until he walks) comes
// at frames 135 to 310: every other frame of that span is shot, and the view's rest is judged over
// logic steps, not program frames.
constexpr int kFirstShot = 130, kLastShot = 330, kShotStep = 2;
constexpr double kSteadyView = 1.5;
constexpr unsigned kSteadySteps = 20;
std::string shot_list() {
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

// ---- The trace ----------------------------------------------------------------------------------

struct MarcherFrame {
  unsigned f = 0;
  double x = 0, y = 0, z = 0, ry = 0;
  std::string nerve;
  int step = 0;
  unsigned flags = 0;
  std::size_t line = 0;
};
struct NerveStart {
  unsigned f = 0;
  std::string nerve;
  double x = 0, y = 0, z = 0;
};
struct Drop {
  unsigned f = 0;
  std::string what;
  unsigned kind = 0;
  double x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0;
};
// Lines of the marcher and of the small enemies' trace carry the program frame; each belongs to the
// logic step whose move line follows it (a step runs the enemies, then the move trace prints), and
// that step is what `f` holds below. The move trace's `f` is the step.
struct Trace {
  std::vector<std::string> lines;
  std::vector<MarcherFrame> frames;
  std::vector<NerveStart> nerves;
  std::vector<Drop> drops;
  std::vector<Move> moves;  // by game frame
  unsigned rewardsRand = 0, rewardsFrame = 0;
  bool rewards = false;
  // The first item line after the first drop: the live coins.
  int liveCoinsAfterDrop = -1;
};

Trace read_trace(const std::string& out) {
  Trace t;
  const std::string nerveFormat = "[enemy4] f%*u nerve " + hex(fx::kMarcherName) + " %31s at %lf %lf %lf";
  // Indices of the lines waiting for their step, by kind.
  std::vector<std::size_t> frames, nerves, drops;
  bool rewardsPending = false;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const std::size_t n = t.lines.size();
    t.lines.push_back(line);
    MarcherFrame m;
    char nerve[32] = {};
    unsigned index = 0, state = 0;
    if (std::sscanf(line.c_str(), "[marcher] f%*u %u at %lf %lf %lf ry %lf nerve %31s step %d flags %x", &index, &m.x, &m.y,
                    &m.z, &m.ry, nerve, &m.step, &m.flags) == 8) {
      m.nerve = nerve;
      m.line = n;
      frames.push_back(t.frames.size());
      t.frames.push_back(m);
      continue;
    }
    if (std::sscanf(line.c_str(), "[marcher] f%*u %u rewards rand %x", &index, &state) == 2) {
      t.rewards = rewardsPending = true, t.rewardsRand = state;
      continue;
    }
    NerveStart s;
    if (std::sscanf(line.c_str(), nerveFormat.c_str(), nerve, &s.x, &s.y, &s.z) == 4) {
      s.nerve = nerve;
      nerves.push_back(t.nerves.size());
      t.nerves.push_back(s);
      continue;
    }
    Drop d;
    char what[16] = {};
    if (std::sscanf(line.c_str(), "[enemy4] f%*u drop %15s kind %x at %lf %lf %lf vel %lf %lf %lf", what, &d.kind, &d.x, &d.y,
                    &d.z, &d.vx, &d.vy, &d.vz) == 8) {
      d.what = what;
      drops.push_back(t.drops.size());
      t.drops.push_back(d);
      continue;
    }
    Move mv;
    unsigned f = 0;
    if (read_move(line, &f, &mv)) {
      if (f >= t.moves.size()) t.moves.resize(f + 1);
      t.moves[f] = mv;
      for (std::size_t i : frames) t.frames[i].f = f;
      for (std::size_t i : nerves) t.nerves[i].f = f;
      for (std::size_t i : drops) t.drops[i].f = f;
      if (rewardsPending) t.rewardsFrame = f, rewardsPending = false;
      frames.clear(), nerves.clear(), drops.clear();
      continue;
    }
    int live = 0;
    if (t.liveCoinsAfterDrop < 0 && !t.drops.empty() &&
        std::sscanf(line.c_str(), "[trace] f%*u item coins %*d red %*d blue %*d | live coin %d", &live) == 1)
      t.liveCoinsAfterDrop = live;
  }
  return t;
}

const Move* move_at(const Trace& t, unsigned f) { return f < t.moves.size() && t.moves[f].known ? &t.moves[f] : nullptr; }
const MarcherFrame* frame_at(const Trace& t, unsigned f) {
  for (const MarcherFrame& m : t.frames)
    if (m.f == f) return &m;
  return nullptr;
}

double horizontal(double dx, double dz) { return std::sqrt(dx * dx + dz * dz); }

// The small enemy's sight of the player (factor 1): within the height, and near, or in range and
// inside the fan about its heading (sin yaw, cos yaw).
bool sees(const MarcherFrame& m, const Move& p) {
  const double dx = p.x - m.x, dy = p.y - m.y, dz = p.z - m.z;
  if (std::fabs(dy) >= kSearchHeight) return false;
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d < kSearchAware) return true;
  if (d >= kSearchLength) return false;
  const double a = m.ry * kPi / 180.0;
  const double cosine = (dx * std::sin(a) + dz * std::cos(a)) / horizontal(dx, dz);
  return cosine > std::cos(kSearchHalfAngle * kPi / 180.0);
}

bool in_pool(const Move& p) {
  return p.x > fx::kWalkerPoolMin.x && p.x < fx::kWalkerPoolMax.x && p.z > fx::kWalkerPoolMin.z && p.z < fx::kWalkerPoolMax.z;
}

std::string nerve_list(const Trace& t) {
  std::string s;
  for (const NerveStart& n : t.nerves) s += n.nerve + "@" + std::to_string(n.f) + " ";
  return s;
}

// The marcher's frames from frame `from` (inclusive) to `to` (exclusive).
std::vector<const MarcherFrame*> frames_between(const Trace& t, unsigned from, unsigned to) {
  std::vector<const MarcherFrame*> out;
  for (const MarcherFrame& m : t.frames)
    if (m.f >= from && m.f < to) out.push_back(&m);
  return out;
}

// Each frame of the run moves the marcher `step` along the ground (the first frame of the span
// from where it stood the frame before).
void expect_steps(const Trace& t, unsigned from, unsigned to, double step, const char* what) {
  const std::vector<const MarcherFrame*> span = frames_between(t, from, to);
  ASSERT_FALSE(span.empty()) << what;
  for (const MarcherFrame* m : span) {
    const MarcherFrame* before = frame_at(t, m->f - 1);
    ASSERT_NE(before, nullptr) << what << " at f" << m->f;
    EXPECT_NEAR(horizontal(m->x - before->x, m->z - before->z), step, 1e-3) << what << " at f" << m->f;
  }
}

// The view the move trace logs for logic step `step`.
bool view_at_step(const Trace& t, unsigned step, View& view) {
  for (const std::string& line : t.lines) {
    unsigned f = 0;
    if (std::sscanf(line.c_str(), "[trace] f%u cam ", &f) == 1 && f == step && read_view(line, view)) return true;
  }
  return false;
}

// The marcher in the frame a shot shows: the last marcher line before the move trace's position
// line of that frame (those lines count program frames), with the view before it; both are of the
// frame's last logic step, `f` of the marcher's line.
bool marcher_at_shot(const Trace& t, int shown, const MarcherFrame** marcher) {
  const MarcherFrame* last = nullptr;
  std::size_t next = 0;
  for (std::size_t i = 0; i < t.lines.size(); ++i) {
    while (next < t.frames.size() && t.frames[next].line < i) last = &t.frames[next++];
    unsigned frame = 0;
    int used = 0;
    if (std::sscanf(t.lines[i].c_str(), "[trace] f%u ruvio pos%n", &frame, &used) == 1 && used > 0 &&
        static_cast<int>(frame) >= shown) {
      *marcher = last;
      return last != nullptr;
    }
  }
  return false;
}

TEST(WalkerRun, TheMarcherSeesHopsChasesGivesUpInWaterAndIsStompedForItsCoins) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kEnemyArea) + "," + std::to_string(fx::kWalkerScenario),
                    "KVR_PORT_SEED=" + std::to_string(kSeed), "KVR_PORT_TRACE=move,pos,item,enemy4,marcher",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list(), "KVR_PORT_PADSCRIPT=" + pad_script()},
                   walker_disc(dir));
  const std::string removedTail = " nerve " + hex(fx::kMarcherName) + " removed ";
  // The removal and the item line after the drops; or, should they never come, logic steps well
  // past the pad script's last read (its jump comes some 840 steps in), or program frames well past
  // the run's (some 700; play may stop, the player beaten).
  constexpr std::size_t kGiveUpSteps = 3000;
  const auto done = [&] {
    const std::string out = game.out();
    if (out.find(removedTail) != std::string::npos) return read_trace(out).liveCoinsAfterDrop >= 0;
    return last_step(out) > kGiveUpSteps || game.err().find("[port] frame 4200 (") != std::string::npos;
  };
  ASSERT_TRUE(game.wait_until(done)) << nerve_list(read_trace(game.out())) << "\n" << game.err().substr(0, 5000);
  const std::string out = game.out();
  const Trace t = read_trace(out);
  EXPECT_EQ(game.err().find("broken nerve chain"), std::string::npos);

  // ---- The nerves: wander, the sighting's hop and chase, back to wander when he is in the water,
  // the second sighting's hop and chase, the stomp's death and the removal. -------------------------
  std::vector<std::string> names;
  for (const NerveStart& n : t.nerves) names.push_back(n.nerve);
  const std::vector<std::string> expected = {"walk-start", "graph-wander", "jump", "chase", "graph-wander",
                                             "jump",       "chase",        "die",  "removed"};
  ASSERT_EQ(names, expected) << nerve_list(t);
  const unsigned wander1 = t.nerves[1].f, jump1 = t.nerves[2].f, chase1 = t.nerves[3].f, wander2 = t.nerves[4].f,
                 jump2 = t.nerves[5].f, chase2 = t.nerves[6].f, die = t.nerves[7].f, gone = t.nerves[8].f;

  // ---- The wanders: the march speed, the first along the rail. Each step the marcher judges the
  // player where the step before left them both (it moves before him in a step): it sees him on the
  // first step the sight rules hold and he is not on water, and its hop runs on the next step. ------
  const auto expect_sighting = [&](unsigned wander, unsigned jump, const char* what) {
    SCOPED_TRACE(what);
    expect_steps(t, wander + 1, jump - 1, kWanderStep, what);
    for (unsigned k = wander; k < jump; ++k) {
      const MarcherFrame* m = frame_at(t, k - 1);
      const Move* p = move_at(t, k - 1);
      ASSERT_TRUE(m != nullptr && p != nullptr) << "step " << k;
      const bool seen = sees(*m, *p) && !in_pool(*p);
      EXPECT_EQ(seen, k + 1 == jump) << "step " << k << ": marcher " << m->x << " " << m->z << " ry " << m->ry << ", player "
                                     << p->x << " " << p->z;
    }
  };
  for (const MarcherFrame* m : frames_between(t, wander1, jump1))
    EXPECT_NEAR(m->z, fx::kMarchNodes[0][2], 2.0 * kWanderStep / (5.0 * kPi / 180.0)) << "off the rail at step " << m->f;
  expect_sighting(wander1, jump1, "first wander");
  expect_sighting(wander2, jump2, "second wander");

  // ---- The hops: up and down in place; the chase starts on the ground. -----------------------------
  for (const auto& [jump, chase] : {std::pair{jump1, chase1}, std::pair{jump2, chase2}}) {
    SCOPED_TRACE("hop at step " + std::to_string(jump));
    const MarcherFrame* start = frame_at(t, jump - 1);
    ASSERT_NE(start, nullptr);
    double top = start->y;
    for (const MarcherFrame* m : frames_between(t, jump, chase)) {
      EXPECT_NEAR(m->x, start->x, 1e-3) << "step " << m->f;
      EXPECT_NEAR(m->z, start->z, 1e-3) << "step " << m->f;
      top = std::max(top, m->y);
    }
    EXPECT_GT(top, start->y + 10.0) << "no hop";
    const MarcherFrame* landed = frame_at(t, chase - 1);
    ASSERT_NE(landed, nullptr);
    EXPECT_LE(landed->y, 1.0 + 1e-3) << "still in the air when the chase began";
  }

  // ---- The first chase: three times the march speed while he is dry; given up (no step) on the
  // step after his first step in the pool, he being close (inside its all-round sight radius, far
  // inside the give-up length); the wander on the next. ---------------------------------------------------------
  {
    SCOPED_TRACE("first chase");
    unsigned wet = 0;
    for (unsigned k = chase1; k < wander2 && wet == 0; ++k) {
      const Move* p = move_at(t, k);
      ASSERT_NE(p, nullptr) << "step " << k;
      if (in_pool(*p)) wet = k;
    }
    ASSERT_NE(wet, 0u) << "the chase ended at step " << wander2 << " with the player never in the pool";
    EXPECT_EQ(wander2, wet + 2);
    expect_steps(t, chase1, wet + 1, kChaseStep, "chase");
    const MarcherFrame* m = frame_at(t, wet + 1);
    const MarcherFrame* before = frame_at(t, wet);
    const Move* p = move_at(t, wet);
    ASSERT_TRUE(m != nullptr && before != nullptr && p != nullptr);
    EXPECT_NEAR(horizontal(m->x - before->x, m->z - before->z), 0.0, 1e-3) << "a step on giving up";
    const double d = std::sqrt((p->x - m->x) * (p->x - m->x) + (p->y - m->y) * (p->y - m->y) + (p->z - m->z) * (p->z - m->z));
    // Inside its all-round sight, where it would see him on dry ground.
    EXPECT_LT(d, kSearchAware) << "not close when it gave up";
    EXPECT_LT(d, kGiveUpLength);
  }

  // ---- The second chase and the stomp: he comes down on it from above, falling, and springs off in
  // the stomp's jump in that step; it dies on the next. ------------------------------------------------
  {
    SCOPED_TRACE("stomp");
    expect_steps(t, chase2, die - 1, kChaseStep, "second chase");
    const Move* stomp = move_at(t, die - 1);
    const Move* fall = move_at(t, die - 2);
    const MarcherFrame* under = frame_at(t, die - 2);
    ASSERT_TRUE(stomp != nullptr && fall != nullptr && under != nullptr);
    EXPECT_EQ(stomp->status, kStompJump) << "no stomp jump in step " << die - 1;
    EXPECT_NE(fall->status, kStompJump);
    EXPECT_GT(fall->y, under->y) << "not above it";
    EXPECT_LT(fall->vy, 0.0) << "not falling";
    EXPECT_LT(horizontal(fall->x - under->x, fall->z - under->z), 2.0 * fx::kMarcherHalf) << "not over it";
  }

  // ---- The removal: no defeat animation (it has ended at once, at frame 0), so the linger decides:
  // the first step past it, step kLinger + 1 of the die nerve; the coins drop then, where it lies. ---
  const MarcherFrame* last = frame_at(t, gone - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(gone, die + kLinger + 1);
  for (const MarcherFrame* m : frames_between(t, die, gone)) {
    EXPECT_NEAR(m->x, last->x, 1e-3) << "step " << m->f;
    EXPECT_NEAR(m->z, last->z, 1e-3) << "step " << m->f;
  }

  // ---- The drops: the carried plain coin straight up from its place (a pooled coin), then the ring of
  // the other three at radius 100 from the yaw on in 120-degree steps, each flying out at 4 and up
  // at 8 + 8 r, r the game's next numbers after the state logged as the rewards began. -----------------
  {
    SCOPED_TRACE("drops");
    ASSERT_TRUE(t.rewards);
    EXPECT_EQ(t.rewardsFrame, gone);
    ASSERT_EQ(t.drops.size(), static_cast<std::size_t>(fx::kMarcherCoins)) << "no random item: its rates are 0";
    const Drop& carried = t.drops[0];
    EXPECT_EQ(carried.what, "carried");
    EXPECT_EQ(carried.kind, kCoinKind);
    EXPECT_EQ(carried.f, gone);
    EXPECT_NEAR(carried.x, last->x, 2e-3);
    EXPECT_NEAR(carried.y, last->y, 2e-3);
    EXPECT_NEAR(carried.z, last->z, 2e-3);
    EXPECT_NEAR(carried.vx, 0.0, 1e-3);
    EXPECT_NEAR(carried.vy, kCarriedRise, 1e-3);
    EXPECT_NEAR(carried.vz, 0.0, 1e-3);
    const int ring = fx::kMarcherCoins - 1;
    std::vector<double> rises;
    for (int i = 0; i < ring; ++i) {
      const Drop& c = t.drops[1 + i];
      SCOPED_TRACE("coin " + std::to_string(i));
      EXPECT_EQ(c.what, "coin");
      EXPECT_EQ(c.kind, kCoinKind);
      EXPECT_EQ(c.f, gone);
      const double a = (i * 360.0 / ring + last->ry) * kPi / 180.0;
      EXPECT_NEAR(c.x, last->x + kRingRadius * std::sin(a), kRingRadius * kSineStep + 2 * kPrinted);
      EXPECT_NEAR(c.y, last->y, 2 * kPrinted);
      EXPECT_NEAR(c.z, last->z + kRingRadius * std::cos(a), kRingRadius * kSineStep + 2 * kPrinted);
      EXPECT_NEAR(c.vx, kRingOut * std::sin(a), kRingOut * kSineStep + 2 * kPrinted);
      EXPECT_NEAR(c.vz, kRingOut * std::cos(a), kRingOut * kSineStep + 2 * kPrinted);
      rises.push_back(c.vy);
    }
    // The game's next numbers after the logged state, one a coin.
    std::uint32_t state = t.rewardsRand;
    for (std::size_t i = 0; i < rises.size(); ++i) {
      state = game_rand_steps::rand_step(state);
      EXPECT_NEAR(rises[i], 8.0 + 8.0 * game_rand_steps::rand_value(state) / 32768.0, 2e-3) << "coin " << i;
    }
    EXPECT_EQ(t.liveCoinsAfterDrop, fx::kMarcherCoins) << "the item manager's live coins after the drop";
  }

  // ---- The shot: the marcher's flat colour at its model's middle, projected from the logged view
  // (the picture may show it a few steps behind the trace, a few pixels of its 30); the floor
  // beside it. --------------------------------------------------------------------------------------
  {
    const int start = play_start(out);
    ASSERT_GT(start, 0);
    const camera::ShotStates states(out, game.err());
    int checked = 0;
    for (int shot = kFirstShot; shot <= kLastShot && checked == 0; shot += kShotStep) {
      const int shown = states.state(shot);
      const MarcherFrame* m = nullptr;
      View view{}, before{};
      // The first wander, under a view that has not moved over the steps before the shown one.
      if (shown < start + 40 || !marcher_at_shot(t, shown, &m) || m->nerve != "graph-wander" || m->f >= jump1 ||
          m->f < kSteadySteps || !view_at_shot(out, shown, view) || !view_at_step(t, m->f - kSteadySteps, before))
        continue;
      bool steady = true;
      for (int i = 0; i < 3; ++i)
        steady = steady && std::fabs(view.eye[i] - before.eye[i]) < kSteadyView && std::fabs(view.at[i] - before.at[i]) < kSteadyView;
      if (!steady) continue;
      Picture p;
      ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), p)) << "shot " << shot;
      SCOPED_TRACE("shot " + std::to_string(shot) + " of frame " + std::to_string(shown) + ", marcher at step " +
                   std::to_string(m->f));
      const auto& c = fx::kMarcherColour;
      // Its middle and four points 0.4 of its half size from it; two and a half sizes aside, the floor.
      for (const auto& [dx, dy, on] : {std::tuple{0.0, 0.0, true}, std::tuple{0.4, 0.4, true}, std::tuple{-0.4, -0.4, true},
                                       std::tuple{0.4, -0.4, true}, std::tuple{-0.4, 0.4, true}, std::tuple{2.5, 0.0, false},
                                       std::tuple{-2.5, 0.0, false}}) {
        const FramePoint q = project(view, m->x + dx * fx::kMarcherHalf, m->y + fx::kMarcherHalf * (1.0 + dy), m->z);
        const std::uint8_t* qx = at_frame(p, q.column, q.row);
        EXPECT_EQ(near(qx, c[0], c[1], c[2], on ? 3 : 30), on) << "at " << q.column << ", " << q.row << ": " << int(qx[0])
                                                              << "," << int(qx[1]) << "," << int(qx[2]);
      }
      ++checked;
    }
    EXPECT_EQ(checked, 1) << "no shot while the marcher first wandered under a steady view (play began at frame " << start
                          << ")";
  }
}

}  // namespace
