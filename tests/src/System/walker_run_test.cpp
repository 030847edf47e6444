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
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tests/src/System/game_rand_steps.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/walker_stage.h"

namespace {

using namespace game_process;
using namespace game_process::camera;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

constexpr std::uint32_t kSeed = 20261230;

// The walker's rules as the test states them: the small enemy's sight (search length, angle and
// aware radius, height), its jump, the walk speeds of the wander (factor 1) and the chase (factor
// 3) at the march speed, the chase's give-up length, the die nerve's linger, the coin ring.
constexpr double kSearchLength = 800.0, kSearchHalfAngle = 45.0, kSearchAware = 400.0, kSearchHeight = 600.0;
constexpr double kWanderStep = fx::kMarcherSpeed, kChaseStep = 3.0 * fx::kMarcherSpeed;
constexpr double kGiveUpLength = 2000.0;
constexpr int kLinger = 60;
constexpr double kRingRadius = 100.0, kRingOut = 4.0, kCarriedRise = 20.0;
constexpr unsigned kCoinKind = 0x2000000E;
constexpr unsigned kStompJump = 0x02000890;

std::string walker_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::walker_stage_file());
  return write_disc(dir, options);
}

// Reads from the stage's first control (four game frames each). The player stands while the
// marcher wanders; walks towards the rail (it sees him on the way) and on into the pool while it
// chases him; stands in the water; comes out to kComeBack, near the rail, where it sees him again,
// and jumps as it comes at him, landing on it.
constexpr fx::EnemyPoint kTowards = {0.0f, 750.0f};
constexpr fx::EnemyPoint kInPool = {500.0f, 400.0f};
constexpr fx::EnemyPoint kComeBack = {0.0f, 800.0f};
constexpr int kWalkAt = 30, kPoolAt = 62, kStandInPool = 95, kComeBackAt = 150, kStandAt = 185, kJumpAt = 200;
std::string pad_script() {
  const auto goal = [](int from, int to, fx::EnemyPoint p) {
    return "+" + std::to_string(from) + "-" + std::to_string(to) + ":G" + std::to_string(static_cast<int>(p.x)) + ";" +
           std::to_string(static_cast<int>(p.z));
  };
  return goal(kWalkAt, kPoolAt, kTowards) + "," + goal(kPoolAt, kStandInPool, kInPool) + "," +
         goal(kComeBackAt, kStandAt, kComeBack) + ",+" + std::to_string(kJumpAt) + "-" + std::to_string(kJumpAt + 200) +
         "/24;2:A";
}
// Window shots while the marcher first wanders, the player still at the start (the trace picks one).
constexpr int kFirstShot = 220, kLastShot = 320, kShotStep = 20;
std::string shot_list() {
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

std::string hex(const char* text) {
  std::string h;
  char b[3];
  for (const char* c = text; *c != '\0'; ++c) std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(*c)), h += b;
  return h;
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
struct Move {
  unsigned status = 0;
  double x = 0, y = 0, z = 0, vy = 0;
  bool known = false;
};
struct Trace {
  std::vector<std::string> lines;
  std::vector<MarcherFrame> frames;
  std::vector<NerveStart> nerves;
  std::vector<Drop> drops;
  std::vector<Move> moves;  // by game frame
  unsigned rewardsRand = 0, rewardsFrame = 0;
  bool rewards = false;
  // The first item line from the drops' frame on: the live coins.
  int liveCoinsAfterDrop = -1;
};

Trace read_trace(const std::string& out) {
  Trace t;
  const std::string nerveFormat = "[enemy4] f%u nerve " + hex(fx::kMarcherName) + " %31s at %lf %lf %lf";
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const std::size_t n = t.lines.size();
    t.lines.push_back(line);
    MarcherFrame m;
    char nerve[32] = {};
    unsigned index = 0;
    if (std::sscanf(line.c_str(), "[marcher] f%u %u at %lf %lf %lf ry %lf nerve %31s step %d flags %x", &m.f, &index, &m.x,
                    &m.y, &m.z, &m.ry, nerve, &m.step, &m.flags) == 9) {
      m.nerve = nerve;
      m.line = n;
      t.frames.push_back(m);
      continue;
    }
    unsigned f = 0, state = 0;
    if (std::sscanf(line.c_str(), "[marcher] f%u %u rewards rand %x", &f, &index, &state) == 3) {
      t.rewards = true, t.rewardsRand = state, t.rewardsFrame = f;
      continue;
    }
    NerveStart s;
    if (std::sscanf(line.c_str(), nerveFormat.c_str(), &s.f, nerve, &s.x, &s.y, &s.z) == 5) {
      s.nerve = nerve;
      t.nerves.push_back(s);
      continue;
    }
    Drop d;
    char what[16] = {};
    if (std::sscanf(line.c_str(), "[enemy4] f%u drop %15s kind %x at %lf %lf %lf vel %lf %lf %lf", &d.f, what, &d.kind, &d.x,
                    &d.y, &d.z, &d.vx, &d.vy, &d.vz) == 9) {
      d.what = what;
      t.drops.push_back(d);
      continue;
    }
    Move mv;
    double x = 0, vx = 0, vz = 0;
    if (std::sscanf(line.c_str(), "[trace] f%u move st %x pos %lf %lf %lf vel %lf %lf %lf", &f, &mv.status, &x, &mv.y, &mv.z,
                    &vx, &mv.vy, &vz) == 8) {
      mv.x = x, mv.known = true;
      if (f >= t.moves.size()) t.moves.resize(f + 1);
      t.moves[f] = mv;
      continue;
    }
    int live = 0;
    if (t.liveCoinsAfterDrop < 0 && !t.drops.empty() &&
        std::sscanf(line.c_str(), "[trace] f%u item coins %*d red %*d blue %*d | live coin %d", &f, &live) == 2 &&
        f >= t.drops.front().f)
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

// The shot's game frame: the last marcher line before the move trace's position line of the first
// program frame at or after the shot (those lines count program frames), with the view before it.
bool marcher_at_shot(const Trace& t, int shot, const MarcherFrame** marcher) {
  const MarcherFrame* last = nullptr;
  std::size_t next = 0;
  for (std::size_t i = 0; i < t.lines.size(); ++i) {
    while (next < t.frames.size() && t.frames[next].line < i) last = &t.frames[next++];
    unsigned frame = 0;
    int used = 0;
    if (std::sscanf(t.lines[i].c_str(), "[trace] f%u ruvio pos%n", &frame, &used) == 1 && used > 0 &&
        static_cast<int>(frame) >= shot) {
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
  // The removal and the item line after the drops.
  const auto done = [&] {
    const std::string out = game.out();
    return out.find(removedTail) != std::string::npos && read_trace(out).liveCoinsAfterDrop >= 0;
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

  // ---- The first wander: the march speed along the rail, the player unseen until the frame before
  // the hop (the wander sees him, its stack's hop runs on the next frame). ---------------------------
  {
    SCOPED_TRACE("first wander");
    expect_steps(t, wander1 + 1, jump1 - 1, kWanderStep, "wander");
    for (const MarcherFrame* m : frames_between(t, wander1, jump1)) {
      EXPECT_NEAR(m->z, fx::kMarchNodes[0][2], 2.0 * kWanderStep / (5.0 * kPi / 180.0)) << "off the rail at f" << m->f;
      const Move* p = move_at(t, m->f);
      const Move* pBefore = move_at(t, m->f - 1);
      ASSERT_TRUE(p != nullptr && pBefore != nullptr) << "f" << m->f;
      // The player's step of the frame may come before or after the marcher's.
      const bool seen = sees(*m, *p) && sees(*m, *pBefore);
      if (m->f + 1 < jump1) EXPECT_FALSE(seen) << "seen at f" << m->f << " and not taken";
      if (m->f + 1 == jump1) EXPECT_TRUE(sees(*m, *p) || sees(*m, *pBefore)) << "the hop at f" << jump1 << " unseen";
    }
  }

  // ---- The hops: up and down in place; the chase starts on the ground. -----------------------------
  for (const auto& [jump, chase] : {std::pair{jump1, chase1}, std::pair{jump2, chase2}}) {
    SCOPED_TRACE("hop at f" + std::to_string(jump));
    const MarcherFrame* start = frame_at(t, jump);
    ASSERT_NE(start, nullptr);
    double top = start->y;
    for (const MarcherFrame* m : frames_between(t, jump, chase)) {
      EXPECT_NEAR(m->x, start->x, 1e-3) << "f" << m->f;
      EXPECT_NEAR(m->z, start->z, 1e-3) << "f" << m->f;
      top = std::max(top, m->y);
    }
    EXPECT_GT(top, start->y + 10.0) << "no hop";
    const MarcherFrame* landed = frame_at(t, chase - 1);
    ASSERT_NE(landed, nullptr);
    EXPECT_LE(landed->y, 1.0 + 1e-3) << "still in the air when the chase began";
  }

  // ---- The first chase: three times the march speed, given up on the frame the player stands in
  // the pool, he being close (well inside the give-up length and the sight length). -------------------
  {
    SCOPED_TRACE("first chase");
    expect_steps(t, chase1, wander2 - 1, kChaseStep, "chase");
    unsigned wet = 0;
    for (unsigned f = chase1; f < wander2 && wet == 0; ++f) {
      const Move* p = move_at(t, f);
      ASSERT_NE(p, nullptr) << "f" << f;
      if (in_pool(*p)) wet = f;
    }
    ASSERT_NE(wet, 0u) << "the chase ended at f" << wander2 << " with the player never in the pool";
    // The chase's last frame gives up (no step); the wander starts on the next.
    EXPECT_GE(wander2, wet + 1);
    EXPECT_LE(wander2, wet + 2);
    const MarcherFrame* m = frame_at(t, wander2 - 1);
    const Move* p = move_at(t, wander2 - 1);
    ASSERT_TRUE(m != nullptr && p != nullptr);
    const double d = std::sqrt((p->x - m->x) * (p->x - m->x) + (p->y - m->y) * (p->y - m->y) + (p->z - m->z) * (p->z - m->z));
    EXPECT_LT(d, kSearchLength) << "not close when it gave up";
    EXPECT_LT(d, kGiveUpLength);
  }

  // ---- The second sighting and the stomp: the hop on the frame after he was seen; the chase until
  // he came down on it: dying on the frame his stomp took it. ------------------------------------------
  {
    SCOPED_TRACE("second sighting");
    const MarcherFrame* m = frame_at(t, jump2 - 1);
    const Move* p = move_at(t, jump2 - 1);
    const Move* pBefore = move_at(t, jump2 - 2);
    ASSERT_TRUE(m != nullptr && p != nullptr && pBefore != nullptr);
    EXPECT_TRUE(sees(*m, *p) || sees(*m, *pBefore));
    EXPECT_FALSE(in_pool(*p));
    expect_steps(t, chase2, die - 1, kChaseStep, "second chase");
    // The stomp: the player comes down on it and springs off in the stomp's jump.
    bool stomped = false;
    for (unsigned f = die - 1; f <= die + 1; ++f) {
      if (const Move* q = move_at(t, f)) stomped = stomped || q->status == kStompJump;
    }
    EXPECT_TRUE(stomped) << "no stomp jump about f" << die;
    const Move* fall = move_at(t, die - 2);
    const MarcherFrame* under = frame_at(t, die - 1);
    ASSERT_TRUE(fall != nullptr && under != nullptr);
    EXPECT_GT(fall->y, under->y) << "not above it";
    EXPECT_LT(fall->vy, 0.0) << "not falling";
  }

  // ---- The removal: no defeat animation (it has ended at once, at frame 0), so the linger decides:
  // the first step past it, step kLinger + 1 of the die nerve; the coins drop then, where it lies. --
  const MarcherFrame* last = frame_at(t, gone - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(gone, die + kLinger + 1);
  for (const MarcherFrame* m : frames_between(t, die, gone)) {
    EXPECT_NEAR(m->x, last->x, 1e-3) << "f" << m->f;
    EXPECT_NEAR(m->z, last->z, 1e-3) << "f" << m->f;
  }

  // ---- The drops: the carried plain coin straight up from its place (a pooled coin), then the ring of
  // the other three at radius 100 from the yaw on in 120-degree steps, each flying out at 4 and up
  // at 8 + 8 r, r the game's next numbers after the logged state. ---------------------------------------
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
      EXPECT_NEAR(c.x, last->x + kRingRadius * std::sin(a), 0.05);
      EXPECT_NEAR(c.y, last->y, 2e-3);
      EXPECT_NEAR(c.z, last->z + kRingRadius * std::cos(a), 0.05);
      EXPECT_NEAR(c.vx, kRingOut * std::sin(a), 2e-3);
      EXPECT_NEAR(c.vz, kRingOut * std::cos(a), 2e-3);
      rises.push_back(c.vy);
    }
    // Three numbers in a row from the logged state on (the defeat's effects may draw some first).
    bool found = false;
    std::uint32_t s = t.rewardsRand;
    for (int skip = 0; skip < 64 && !found; ++skip, s = game_rand_steps::rand_step(s)) {
      std::uint32_t q = s;
      bool all = true;
      for (double rise : rises) {
        q = game_rand_steps::rand_step(q);
        all = all && std::fabs(rise - (8.0 + 8.0 * game_rand_steps::rand_value(q) / 32768.0)) < 2e-3;
      }
      found = all;
    }
    EXPECT_TRUE(found) << "the rises are not 8 + 8 r of consecutive draws from " << std::hex << t.rewardsRand;
    EXPECT_EQ(t.liveCoinsAfterDrop, fx::kMarcherCoins) << "the item manager's live coins after the drop";
  }

  // ---- The shot: the marcher's flat colour at its model's middle, projected from the logged view;
  // the floor beside it. --------------------------------------------------------------------------------
  {
    const int start = play_start(out);
    ASSERT_GT(start, 0);
    int checked = 0;
    for (int shot = kFirstShot; shot <= kLastShot && checked == 0; shot += kShotStep) {
      const MarcherFrame* m = nullptr;
      View view{};
      if (shot < start + 10 || !marcher_at_shot(t, shot, &m) || m->nerve != "graph-wander" || !view_at_shot(out, shot, view))
        continue;
      Picture p;
      ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), p)) << "shot " << shot;
      SCOPED_TRACE("shot " + std::to_string(shot) + " marcher at f" + std::to_string(m->f));
      const auto& c = fx::kMarcherColour;
      const FramePoint middle = project(view, m->x, m->y + fx::kMarcherHalf, m->z);
      const std::uint8_t* px = at_frame(p, middle.column, middle.row);
      EXPECT_TRUE(near(px, c[0], c[1], c[2], 3)) << "at " << middle.column << ", " << middle.row << ": " << int(px[0]) << ","
                                                 << int(px[1]) << "," << int(px[2]);
      // Half its size away from the middle, still on it; two and a half sizes aside, the floor.
      for (const auto& [dx, dy, on] : {std::tuple{0.5, 0.5, true}, std::tuple{-0.5, -0.5, true}, std::tuple{2.5, 0.0, false},
                                       std::tuple{-2.5, 0.0, false}}) {
        const FramePoint q = project(view, m->x + dx * fx::kMarcherHalf, m->y + fx::kMarcherHalf * (1.0 + dy), m->z);
        const std::uint8_t* qx = at_frame(p, q.column, q.row);
        EXPECT_EQ(near(qx, c[0], c[1], c[2], on ? 3 : 30), on) << "at " << q.column << ", " << q.row << ": " << int(qx[0])
                                                              << "," << int(qx[1]) << "," << int(qx[2]);
      }
      ++checked;
    }
    EXPECT_EQ(checked, 1) << "no shot while the marcher wandered (play began at frame " << start << ")";
  }
}

}  // namespace
