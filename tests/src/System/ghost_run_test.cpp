// The real kvr_port on the synthetic game disc, on lavapipe, in the blob, ghost and biting fish
// stage (tools/fixtures/game_disc/ghost_stage.h) with a fixed game seed: the real player, driven by
// a pad script, walks up to the blob's rail; the blob sees him, comes, turns to him, winds up and
// leaps at him, and its leap ends on him. Once he is up again he sprays the ghost, which recoils
// from his water and fades in, stays and fades out again. Then he dives into the pool; the biting
// fish notices him swimming, waits for its search, chases, bites, dives with him, drags him off
// and lets him go before it swims back to its rail. The enemies' trace ("enemy4", "enemy5": nerve
// starts and key events) and the move trace show it, each turning frame checked against what the
// families' rules give for the logged steps and positions; window shots show the blob's quad while
// it winds up (played with its animations) and the fish's as it grabs him.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tests/src/System/run_trace.h"
#include "tests/src/System/shot_check.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/ghost_stage.h"

namespace {

using namespace game_process;
using namespace run_trace;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

constexpr std::uint32_t kSeed = 20261230;

// The families' rules as the test states them.
// The blob: its leap is taken on the animation frame 62 of the wind-up (animation 3), which starts
// on step 2 of the leap's nerve; the animation moves in the calculation pass only, by the game's
// sixtieths per frame (2), so the frame reaches 62 at the 31st pass, and the leap is taken in the
// movement step after it. Its leap lifts it 2 first. Its sight: aware radius, the approach's end.
constexpr int kLeapFrame = 62, kWindUpStep = 2, kAnimStep = 2;
constexpr double kLeapLift = 2.0;
constexpr double kBlobAware = 400.0, kJumpAttackRadius = 400.0;
// The ghost's fades (its parameter file's): fading in over kGhostFadeIn frames from the hit, shown
// kGhostAppear frames once the recoil is over, fading out over kGhostFadeOut frames.
// The fish: its dive ends kApartHeight below where it began; the carried player rides at
// (0, kCorrectY, kCorrectZ) in its frame; its drag ends at a wall, at the ground or kDragLength
// from its start.
constexpr double kApartHeight = 500.0, kCorrectY = -40.0, kCorrectZ = 150.0, kDragLength = 2500.0;
// The fish's terminal thrust speed while diving: dive thrust 0.4 over (1 - water friction 0.95).
constexpr double kDiveTerminal = 0.4 / 0.05;
constexpr unsigned kSwimming = 0x2000;

// Window shots of every program frame about the one the fish should take him in, and of every
// fifth about the blob's wind-up; the trace picks the shot of the grab's frame and the one nearest
// the middle of the wind-up, which the blob stands through. Both come earlier the more the host
// lags: a game frame runs four logic steps over two program frames on an idle machine and over one
// on a loaded one, and play begins some 250 (loaded) to 450 program frames in. The grab's step,
// some 2150 after play's, thus comes 540 to 1080 frames after it (810 at the earliest seen), the
// wind-up 60 to 200; both windows reach below that.
constexpr int kFirstShot = 760, kLastShot = 1600;
constexpr int kFirstBlobShot = 300, kLastBlobShot = 700, kBlobShotStep = 5;
std::string shot_list() {
  std::string shots;
  for (int f = kFirstBlobShot; f <= kLastBlobShot; f += kBlobShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  for (int f = kFirstShot; f <= kLastShot; ++f) shots += "," + std::to_string(f);
  return shots;
}

std::string ghost_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::ghost_stage_file());
  return write_disc(dir, options);
}

// Reads from the stage's first control (four logic steps each). He walks to kBlobStand, inside the
// blob's sight; stands while it comes, turns and leaps and while he is down after its hit; faces the
// ghost and sprays it; then walks west and dives into the pool, where he swims on to its far wall,
// near the fish's rail. The game's steps follow from the fixed seed and the reads, the same in every
// run; the reads were chosen for them (the spray starts once he is up again, the walk ends as he
// dives in). Other timings make other runs, which the checks below refuse.
constexpr fx::EnemyPoint kBlobStand = {0.0f, 1000.0f};
constexpr fx::EnemyPoint kSprayTowards = {400.0f, 935.0f};
constexpr fx::EnemyPoint kPoolGoal = {-1500.0f, 800.0f};
constexpr int kWalkAt = 30, kStandAt = 80, kFaceAt = 345, kSprayAt = 355, kSprayEnd = 385, kPoolAt = 420, kDiveAt = 462;
std::string pad_script() {
  const auto point = [](fx::EnemyPoint p) {
    return std::to_string(static_cast<int>(p.x)) + ";" + std::to_string(static_cast<int>(p.z));
  };
  const auto window = [](int from, int to) { return "+" + std::to_string(from) + "-" + std::to_string(to) + ":"; };
  return window(kWalkAt, kStandAt) + "G" + point(kBlobStand) + "," + window(kFaceAt, kSprayAt) + "F" +
         point(kSprayTowards) + "," + window(kSprayAt, kSprayEnd) + "F" + point(kSprayTowards) + "+R," +
         window(kPoolAt, kDiveAt) + "G" + point(kPoolGoal);
}

// ---- The trace ----------------------------------------------------------------------------------

// A line of the enemies' trace: the object, what it says (a nerve's name or an event, the fish's
// without the word "nerve" or "event"), where, and the logic step it belongs to: the step whose
// move line follows it (a step runs the enemies, then the move trace prints).
struct EnemyLine {
  unsigned frame = 0;  // the program frame, as KVR_PORT_SHOT counts
  std::string who, what;
  double x = 0, y = 0, z = 0;
  unsigned step = 0;
};
struct Trace {
  std::vector<std::string> lines;
  std::vector<EnemyLine> enemies;
  std::vector<Move> moves;  // by step
  std::vector<unsigned> drops;  // drops emitted, by step
  // The steps that ran a calculation pass: the last step before each program frame's position line.
  std::vector<unsigned> calcSteps;
};

Trace read_trace(const std::string& out) {
  Trace t;
  const std::vector<std::string> names = {hex(fx::kBlobName), hex(fx::kGhostName), hex(fx::kBiterName)};
  std::vector<std::size_t> pending;
  unsigned lastStep = 0;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    t.lines.push_back(line);
    if (line.rfind("[enemy4] f", 0) == 0 || line.rfind("[enemy5] f", 0) == 0) {
      std::istringstream words(line);
      std::string word;
      EnemyLine e;
      words >> word >> word;  // the family and the program frame
      e.frame = static_cast<unsigned>(std::strtoul(word.c_str() + 1, nullptr, 10));
      std::vector<std::string> said;
      while (words >> word && word != "at") {
        if (std::find(names.begin(), names.end(), word) != names.end()) e.who = word;
        else if (word != "nerve" && word != "event") said.push_back(word);
      }
      if (e.who.empty() || !(words >> e.x >> e.y >> e.z)) continue;
      for (const std::string& w : said) e.what += (e.what.empty() ? "" : " ") + w;
      pending.push_back(t.enemies.size());
      t.enemies.push_back(e);
      continue;
    }
    unsigned step = 0;
    Move m;
    if (read_move(line, &step, &m)) {
      if (step >= t.moves.size()) t.moves.resize(step + 1), t.drops.resize(step + 1);
      t.moves[step] = m;
      for (std::size_t i : pending) t.enemies[i].step = step;
      pending.clear();
      lastStep = step;
      continue;
    }
    unsigned drops = 0;
    if (std::sscanf(line.c_str(), "[trace] f%u gun water %*d tank %*d kind %*d ratio %*d drops %u", &step, &drops) == 2 &&
        step < t.drops.size()) {
      t.drops[step] = drops;
      continue;
    }
    if (line.rfind("[trace] f", 0) == 0 && line.find(" ruvio pos ") != std::string::npos && lastStep != 0 &&
        (t.calcSteps.empty() || t.calcSteps.back() != lastStep))
      t.calcSteps.push_back(lastStep);
  }
  return t;
}

const Move* move_at(const Trace& t, unsigned step) {
  return step < t.moves.size() && t.moves[step].known ? &t.moves[step] : nullptr;
}

// The object's lines in order.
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
// The first line saying `what` at or after index `from`; -1 when there is none.
int find_line(const std::vector<EnemyLine>& lines, const std::string& what, int from = 0) {
  for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i)
    if (lines[i].what == what) return i;
  return -1;
}

double distance(double ax, double ay, double az, double bx, double by, double bz) {
  return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz));
}
double distance(const EnemyLine& e, const Move& p) { return distance(e.x, e.y, e.z, p.x, p.y, p.z); }

TEST(GhostRun, TheBlobLeapsTheGhostRecoilsAndFadesTheFishDragsThePlayerOffAndLetsHimGo) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kGhostArea) + "," + std::to_string(fx::kGhostScenario),
                    "KVR_PORT_SEED=" + std::to_string(kSeed), "KVR_PORT_TRACE=move,pos,enemy4,enemy5",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list(), "KVR_PORT_PADSCRIPT=" + pad_script()},
                   ghost_disc(dir));
  // The fish's return after its first release; or, should it never come, logic steps well past the
  // run's (some 2800), or program frames well past them (some 1600; play may stop).
  const std::string returned = " " + hex(fx::kBiterName) + " return at ";
  constexpr std::size_t kGiveUpSteps = 6000;
  const auto done = [&] {
    const std::string out = game.out();
    return out.find(returned) != std::string::npos || last_step(out) > kGiveUpSteps ||
           game.err().find("[port] frame 4200 (") != std::string::npos;
  };
  ASSERT_TRUE(game.wait_until(done)) << game.err().substr(0, 5000);
  // The step lines of the return's step.
  const std::size_t returnedStep = last_step(game.out());
  ASSERT_TRUE(game.wait_until([&] { return last_step(game.out()) > returnedStep + 2; }));
  const Trace t = read_trace(game.out());
  EXPECT_EQ(game.err().find("broken nerve chain"), std::string::npos);
  const std::string shotLog = game.err();
  const camera::ShotStates states(game.out(), shotLog);

  // ---- The blob ----------------------------------------------------------------------------------
  {
    SCOPED_TRACE("blob");
    const std::vector<EnemyLine> b = lines_of(t, fx::kBlobName);
    std::vector<std::string> whats;
    for (const EnemyLine& e : b) whats.push_back(e.what);
    const std::vector<std::string> expected = {"walk-start", "graph-wander", "approach", "aim", "jump-attack",
                                               "leap",       "bite",         "die",      "death", "removed"};
    ASSERT_EQ(whats, expected) << said(b);
    const EnemyLine &approach = b[2], &aim = b[3], &windUp = b[4], &leap = b[5], &bite = b[6], &die = b[7];
    // It saw him on the step before its approach, where he then stood: within its aware radius.
    const Move* seen = move_at(t, approach.step - 1);
    ASSERT_NE(seen, nullptr);
    EXPECT_LT(distance(approach, *seen), kBlobAware + 2.0) << "not in its sight";
    // The approach ends once he is within the leap's radius (its fan takes in every side).
    const Move* near = move_at(t, aim.step - 1);
    ASSERT_NE(near, nullptr);
    EXPECT_LT(distance(aim, *near), kJumpAttackRadius + 2.0);
    // It turns and winds up where it stands; the leap lifts it first.
    EXPECT_NEAR(windUp.x, aim.x, 1e-3);
    EXPECT_NEAR(windUp.z, aim.z, 1e-3);
    EXPECT_NEAR(leap.x, windUp.x, 1e-3);
    EXPECT_NEAR(leap.z, windUp.z, 1e-3);
    EXPECT_NEAR(leap.y, windUp.y + kLeapLift, 1e-3);
    // The leap's step: the movement step after the calculation pass that brings the wind-up's frame
    // to 62, the 31st pass from the step the wind-up starts on.
    const unsigned windUpStart = windUp.step + kWindUpStep;
    const auto first = std::lower_bound(t.calcSteps.begin(), t.calcSteps.end(), windUpStart);
    const std::ptrdiff_t passes = kLeapFrame / kAnimStep;
    ASSERT_GE(t.calcSteps.end() - first, passes);
    EXPECT_EQ(leap.step, first[passes - 1] + 1) << "wind-up from step " << windUpStart;
    // Its leap ends on him, and it dies in the next step.
    const Move* hit = move_at(t, bite.step);
    ASSERT_NE(hit, nullptr);
    EXPECT_LT(distance(bite.x, 0.0, bite.z, hit->x, 0.0, hit->z), 200.0) << "not on him";
    EXPECT_EQ(die.step, bite.step + 1);
    // Drawn with its animations: the shot showing the frame nearest the middle of its wind-up (it
    // stands where its aim began until its leap) shows its quad where it stands.
    const int middle = static_cast<int>((windUp.frame + leap.frame) / 2);
    int shot = -1, shown = -1;
    for (int s = kFirstBlobShot; s <= kLastBlobShot; s += kBlobShotStep) {
      const int f = states.state(s);
      if (f >= 0 && (shot < 0 || std::abs(f - middle) < std::abs(shown - middle))) shot = s, shown = f;
    }
    ASSERT_GT(shown, static_cast<int>(aim.frame)) << "the aim came after the shots";
    ASSERT_LT(shown, static_cast<int>(leap.frame)) << "the leap came before the shots";
    expect_quad_in_shot(game, dir, shot, aim.x, aim.y, aim.z, fx::kBlobHalf, fx::kBlobColour);
  }

  // ---- The ghost ---------------------------------------------------------------------------------
  {
    SCOPED_TRACE("ghost");
    const std::vector<EnemyLine> g = lines_of(t, fx::kGhostName);
    const int recoil = find_line(g, "recoil");
    ASSERT_GE(recoil, 0) << said(g);
    const EnemyLine& hit = g[recoil];
    const int fadeIn = find_line(g, "fade-in"), shown = find_line(g, "shown", recoil), end = find_line(g, "recoil-end", recoil);
    ASSERT_TRUE(fadeIn >= 0 && shown >= 0 && end >= 0) << said(g);
    const int out = find_line(g, "fade-out", end), hidden = find_line(g, "hidden", end);
    ASSERT_TRUE(out >= 0 && hidden >= 0) << said(g);
    // Sprayed: his water was flying in the steps before.
    unsigned sprayed = 0;
    for (unsigned s = hit.step >= 60 ? hit.step - 60 : 0; s <= hit.step && s < t.drops.size(); ++s) sprayed += t.drops[s];
    EXPECT_GT(sprayed, 0u) << "no drops before the recoil";
    // The hit lands after the ghost's own pass of its step: its recoil nerve and the fade's first
    // frame are the next step's; it is shown on the fade's frame kGhostFadeIn.
    EXPECT_EQ(g[fadeIn].step, hit.step);
    const int recoilNerve = find_line(g, "recoil", recoil + 1);
    ASSERT_GE(recoilNerve, 0);
    EXPECT_EQ(g[recoilNerve].step, hit.step + 1);
    EXPECT_EQ(g[shown].step, hit.step + fx::kGhostFadeIn);
    // Pushed straight away from him: its move from the hit to its rest lies along the line from
    // him to it.
    const Move* player = move_at(t, hit.step);
    ASSERT_NE(player, nullptr);
    const double ax = hit.x - player->x, az = hit.z - player->z, mx = g[end].x - hit.x, mz = g[end].z - hit.z;
    ASSERT_GT(std::hypot(mx, mz), 10.0) << "no recoil";
    EXPECT_GT((ax * mx + az * mz) / (std::hypot(ax, az) * std::hypot(mx, mz)), 0.99) << "not away from him";
    // Visible kGhostAppear frames counted from the recoil's end (its last step counts the first),
    // then kGhostFadeOut frames of fading; hidden on the frame after its alpha reached 0.
    EXPECT_EQ(g[end + 1].what, "graph-wander");
    EXPECT_EQ(g[end + 1].step, g[end].step + 1);
    EXPECT_EQ(g[out].step, g[end].step + fx::kGhostAppear);
    EXPECT_EQ(g[hidden].step, g[out].step + fx::kGhostFadeOut + 1);
  }

  // ---- The fish ----------------------------------------------------------------------------------
  {
    SCOPED_TRACE("fish");
    const std::vector<EnemyLine> f = lines_of(t, fx::kBiterName);
    const int grab = find_line(f, "grab");
    ASSERT_GE(grab, 2) << said(f);
    const std::vector<std::string> cycle = {"patrol", "notice", "search", "chase", "grab", "bite", "dive", "drag", "release",
                                            "return"};
    ASSERT_GE(f.size(), static_cast<std::size_t>(grab + 6)) << said(f);
    std::vector<std::string> whats;
    for (int i = grab - 4; i <= grab + 5; ++i) whats.push_back(f[i].what);
    ASSERT_EQ(whats, cycle) << said(f);
    const EnemyLine &notice = f[grab - 3], &search = f[grab - 2], &chase = f[grab - 1], &bite = f[grab + 1],
                    &dive = f[grab + 2], &drag = f[grab + 3], &release = f[grab + 4], &back = f[grab + 5];
    // It notices him swimming in the pool, near enough to see.
    const Move* swimmer = move_at(t, notice.step - 1);
    ASSERT_NE(swimmer, nullptr);
    EXPECT_NE(swimmer->status & kSwimming, 0u) << "not swimming";
    EXPECT_LT(swimmer->x, fx::kPoolEdge);
    EXPECT_LT(distance(notice, *swimmer), fx::kBiterSearchLength);
    // The search begins on the next step; it has no animation to wait for (the stage gives the fish
    // none), so the chase follows on the step after.
    EXPECT_EQ(search.step, notice.step + 1);
    EXPECT_EQ(chase.step, search.step + 1);
    // The grab takes him: the bite runs in the next step and ends at once, the dive follows.
    EXPECT_EQ(bite.step, f[grab].step + 1);
    EXPECT_EQ(dive.step, bite.step + 1);
    // The dive ends on its first step kApartHeight below its start (one step moves it at most about
    // its terminal speed).
    EXPECT_LT(drag.y - dive.y, -kApartHeight);
    EXPECT_GT(drag.y - dive.y, -kApartHeight - 2.0 * kDiveTerminal);
    // The drag ends at a wall of the pool, at its bed or its length from its start; he is let go
    // (message 8) in that step, before the fish turns back to its rail in the next.
    EXPECT_GE(release.step, drag.step);
    EXPECT_EQ(back.step, release.step + 1);
    const double h = fx::kGhostGroundHalf;
    const double toWall = std::min({release.x - -h, fx::kPoolEdge - release.x, release.z - -h, h - release.z});
    const bool ended = toWall < 2.0 * fx::kBiterAttackRadius || release.y - fx::kPoolBed < fx::kBiterAttackHeight ||
                       distance(release.x, release.y, release.z, drag.x, drag.y, drag.z) > kDragLength;
    EXPECT_TRUE(ended) << "let go at " << release.x << " " << release.y << " " << release.z;
    // Held from the grab to the release: taken out of his swim at the grab, dragged down with the
    // fish, near its mouth when let go (the carry point, or as near as the pool's wall lets him),
    // and swimming again once let go.
    const Move* before = move_at(t, f[grab].step - 1);
    const Move* taken = move_at(t, f[grab].step);
    const Move* carried = move_at(t, release.step);
    const Move* free = move_at(t, back.step + 1);
    ASSERT_TRUE(before != nullptr && taken != nullptr && carried != nullptr && free != nullptr);
    EXPECT_NE(taken->status, before->status) << "not taken";
    EXPECT_LT(carried->y, taken->y - kApartHeight + 100.0) << "not dragged down";
    EXPECT_LT(distance(release, *carried), 2.0 * std::hypot(kCorrectY, kCorrectZ)) << "not at its mouth";
    EXPECT_NE(free->status & kSwimming, 0u) << "not let go";

    // The shot showing the grab's frame: the fish's flat colour at its quad's middle and about it,
    // projected from the view logged for that frame. The picture shows the frame's last step, up
    // to three steps after the grab's, a few units of the fish's move (its quad is 120 across).
    const int shot = states.shot_showing(static_cast<int>(f[grab].frame), kFirstShot, kLastShot);
    ASSERT_GE(shot, 0) << "no shot of the grab's frame " << f[grab].frame;
    expect_quad_in_shot(game, dir, shot, f[grab].x, f[grab].y, f[grab].z, fx::kBiterHalf, fx::kBiterColour);
  }
}

}  // namespace
