// The real kvr_port on the synthetic game disc, on lavapipe, in the copy stage
// (tools/fixtures/game_disc/copy_stage.h) with a fixed game seed: the player's dark copy waits on
// node A until the real player, driven by a pad script, comes within its search distance; then it
// replays its recordings through the player's own walk, A to B and back, choosing the next route at
// each node while he stays near; he stands by its path and sprays it, and once its water hits are
// used up the next hit fells it, and in area 1 it stays down. The copy's trace ("enemy3": its state
// changes, water hits and fall) and the move trace show it, each turning step checked against the
// copy's rules for the logged steps and positions, and a window shot shows the copy's flat colour
// where the logged view puts it while it waits.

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
#include "tools/fixtures/game_disc/copy_stage.h"
#include "tools/fixtures/game_disc/enemy_stage.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

using namespace game_process;
using namespace run_trace;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

constexpr std::uint32_t kCopySeed = 20261231;

// The copy's states as the trace numbers them.
constexpr int kRunRoute = 11, kWaitAtNode = 12, kChooseRoute = 13, kFallDown = 14, kDown = 15, kAtGoal = 22;
// Its search height: the player must be lower than the copy's height plus this.
constexpr double kCopySearchHeight = 300.0;

// Window shots while the copy waits on node A, once the stage runs and before the player walks.
constexpr int kCopyFirstShot = 600, kCopyLastShot = 720, kCopyShotStep = 20;
std::string copy_shot_list() {
  std::string shots;
  for (int f = kCopyFirstShot; f <= kCopyLastShot; f += kCopyShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

// Reads from the stage's first control (four logic steps each): he stands at his start, beyond the
// search distance of A, walks to kCopyStand by the middle of the copy's path, then sprays toward
// the path in bursts (the nozzle's pressure builds only while the trigger is pressed anew).
constexpr fx::EnemyPoint kCopyStand = {0.0f, 1320.0f};
constexpr int kCopyWalkAt = 150, kCopyWalkEnd = 230, kCopySprayAt = 240, kCopySprayEnd = 1500;
std::string copy_pad_script() {
  return "+" + std::to_string(kCopyWalkAt) + "-" + std::to_string(kCopyWalkEnd) + ":G" +
         std::to_string(static_cast<int>(kCopyStand.x)) + ";" + std::to_string(static_cast<int>(kCopyStand.z)) + ",+" +
         std::to_string(kCopySprayAt) + "-" + std::to_string(kCopySprayEnd) + "/40;30:F0;" +
         std::to_string(static_cast<int>(fx::kCopyNodeZ)) + "+R";
}

// ---- The trace ----------------------------------------------------------------------------------

// A line of the copy's trace: the program frame, what it says ("setup", "state", "water", "down"),
// the object, the copy's state, route and water hits left after it, where, and the logic step it
// belongs to (the step whose move line follows it).
struct CopyLine {
  unsigned frame = 0;
  std::string what, who;
  int state = -1, route = -1, water = -1;
  double x = 0, y = 0, z = 0;
  unsigned step = 0;
};
using CopyTrace = StepTrace<CopyLine>;

CopyTrace read_copy_trace(const std::string& out) {
  return read_step_trace<CopyLine>(out, "[enemy3] f", [](const std::string& line, CopyLine* c) {
    char what[32] = {}, who[128] = {};
    if (std::sscanf(line.c_str(), "[enemy3] f%u %31s %127s state %d route %d water %d at %lf %lf %lf", &c->frame, what,
                    who, &c->state, &c->route, &c->water, &c->x, &c->y, &c->z) != 9)
      return false;
    c->what = what;
    c->who = who;
    return true;
  });
}

std::string said(const std::vector<CopyLine>& lines) {
  std::string s;
  for (const CopyLine& c : lines) s += c.what + ":" + std::to_string(c.state) + "@" + std::to_string(c.step) + " ";
  return s;
}
double flat_distance(double ax, double az, double bx, double bz) { return std::hypot(ax - bx, az - bz); }
// The rail node nearest to (x, z): 0 (A) or 1 (B).
int copy_node_near(double x, double z) {
  return flat_distance(x, z, fx::kCopyNodeA[0], fx::kCopyNodeA[2]) <= flat_distance(x, z, fx::kCopyNodeB[0], fx::kCopyNodeB[2])
             ? 0
             : 1;
}
const std::array<float, 3>& copy_node(int n) { return n == 0 ? fx::kCopyNodeA : fx::kCopyNodeB; }

TEST(CopyRun, ReplaysItsRoutesNearThePlayerAndFallsToHisWater) {
  ScratchDir dir;
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.endSave = false;  // the intro's movies pass straight on into the stage
  for (auto& file : fx::copy_stage_files()) options.extraFiles.push_back(std::move(file));
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kCopyArea) + "," + std::to_string(fx::kCopyScenario),
                    "KVR_PORT_SEED=" + std::to_string(kCopySeed), "KVR_PORT_TRACE=move,pos,enemy3", "KVR_PORT_GODMODE=1",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + copy_shot_list(), "KVR_PORT_PADSCRIPT=" + copy_pad_script()},
                   write_disc(dir, options));
  // Down for good; or, should it never fall, logic steps well past the run's (some 5000), or
  // program frames well past them (some 1500).
  const std::string down = " " + hex(fx::kCopyName) + " state " + std::to_string(kDown) + " ";
  const auto done = [&] {
    const std::string out = game.out();
    return out.find(down) != std::string::npos || last_step(out) > 9000 ||
           game.err().find("[port] frame 4000 (") != std::string::npos;
  };
  ASSERT_TRUE(game.wait_until(done)) << game.err().substr(0, 5000);
  // Entering the stage gives no block back to its solid heap, which frees none and says so.
  EXPECT_EQ(game.text(GameProcess::Stream::kBoth).find("cannot free memory block"), std::string::npos)
      << game.out().substr(0, 5000);
  // Some steps more: a downed copy in area 1 stays down.
  const std::size_t endStep = last_step(game.out());
  ASSERT_TRUE(game.wait_until([&] { return last_step(game.out()) > endStep + 200; }));
  const CopyTrace t = read_copy_trace(game.out());
  const std::vector<CopyLine> c = t.of(fx::kCopyName);
  ASSERT_FALSE(c.empty());
  SCOPED_TRACE(said(c));

  // Set up waiting on node A (start mode 0, start route 0), with its settings' water hits; the
  // runner at its goal.
  ASSERT_EQ(c.front().what, "setup");
  EXPECT_EQ(c.front().state, kWaitAtNode);
  EXPECT_EQ(c.front().water, fx::kCopyWaterHits);
  EXPECT_NEAR(c.front().x, fx::kCopyNodeA[0], 0.01);
  EXPECT_NEAR(c.front().z, fx::kCopyNodeA[2], 0.01);
  const std::vector<CopyLine> runner = t.of(fx::kCopyRunnerName);
  ASSERT_EQ(runner.size(), 1u) << said(runner);
  EXPECT_EQ(runner.front().state, kAtGoal);

  const auto player_distance = [&](unsigned step, const CopyLine& at) {
    const Move* m = t.move_at(step);
    return m != nullptr ? std::sqrt(std::pow(m->x - at.x, 2) + std::pow(m->y - at.y, 2) + std::pow(m->z - at.z, 2)) : -1.0;
  };
  int routes = 0, hits = 0;
  bool fell = false;
  for (std::size_t i = 1; i < c.size(); ++i) {
    const CopyLine& prev = c[i - 1];
    const CopyLine& cur = c[i];
    SCOPED_TRACE(cur.what + ":" + std::to_string(cur.state) + "@" + std::to_string(cur.step));
    if (cur.what == "water") {
      // One unit a hit, only while it runs, waits or chooses.
      EXPECT_EQ(cur.water, prev.water - 1);
      EXPECT_TRUE(cur.state == kRunRoute || cur.state == kWaitAtNode || cur.state == kChooseRoute) << cur.state;
      ++hits;
      continue;
    }
    if (cur.what == "down") {
      // The hit after the last unit, while it walks a route.
      EXPECT_EQ(cur.water, 0);
      EXPECT_EQ(hits, fx::kCopyWaterHits);
      EXPECT_EQ(cur.state, kRunRoute);
      ASSERT_LT(i + 1, c.size());
      EXPECT_EQ(c[i + 1].state, kFallDown);
      EXPECT_EQ(c[i + 1].step, cur.step);
      fell = true;
      continue;
    }
    if (cur.what != "state") continue;
    if (cur.state == kChooseRoute && prev.state == kWaitAtNode) {
      // It notices him on the first step he is within the search distance of it and lower than
      // its height plus the search height (his place after the step before; a step of slack for
      // the order of the two in a step).
      const double now = player_distance(cur.step - 1, cur);
      ASSERT_GE(now, 0.0);
      EXPECT_LT(now, fx::kCopySearchDist + 15.0);
      const Move* m = t.move_at(cur.step - 1);
      EXPECT_LT(m->y, cur.y + kCopySearchHeight);
      if (prev.what == "setup") {
        const double before = player_distance(cur.step - 3, cur);
        EXPECT_GT(before, fx::kCopySearchDist - 15.0);
      } else {
        // At the end of a route he stands by the path: the next step.
        EXPECT_EQ(cur.step, prev.step + 1);
      }
    } else if (cur.state == kRunRoute) {
      // Chosen by the decision on the step after it began to choose, standing on the node it is
      // nearest to; the only route from A is AB (0), from B BA (1).
      EXPECT_EQ(prev.state, kChooseRoute);
      EXPECT_EQ(cur.step, prev.step + 1);
      const int node = copy_node_near(cur.x, cur.z);
      EXPECT_NEAR(cur.x, copy_node(node)[0], 0.01);
      EXPECT_NEAR(cur.z, copy_node(node)[2], 0.01);
      EXPECT_EQ(cur.route, node);
      ++routes;
    } else if (cur.state == kWaitAtNode) {
      // The recording's last frame played, the next step ends the route, near the node it leads
      // to (the walk stops a little short of it).
      ASSERT_EQ(prev.state, kRunRoute);
      EXPECT_EQ(cur.step, prev.step + fx::kCopyRouteFrames);
      const auto& target = copy_node(1 - prev.route);
      EXPECT_LT(flat_distance(cur.x, cur.z, target[0], target[2]), 200.0) << cur.x << " " << cur.z;
    } else if (cur.state == kDown) {
      EXPECT_EQ(prev.state, kFallDown);
      EXPECT_EQ(i + 1, c.size()) << "area 1: a downed copy stays down";
    }
  }
  EXPECT_GE(routes, 2);
  EXPECT_EQ(hits, fx::kCopyWaterHits);
  EXPECT_TRUE(fell);
  EXPECT_EQ(c.back().state, kDown);

  // A shot while it waits on A (after its set-up, before it first chooses): its flat colour at its
  // quad's middle and about it, projected from the view logged for that frame.
  const auto firstChoice = std::find_if(c.begin(), c.end(), [](const CopyLine& l) { return l.state == kChooseRoute; });
  ASSERT_NE(firstChoice, c.end());
  // The last shot of such a frame: the first frames after the set-up may still show the stage's
  // fade-in.
  const std::string shotLog = game.err();
  const std::string out = game.out();
  const camera::ShotStates states(out, shotLog);
  int shot = -1, shown = -1;
  for (int f = kCopyFirstShot; f <= kCopyLastShot; f += kCopyShotStep) {
    const int s = states.state(f);
    if (s > static_cast<int>(c.front().frame) && s < static_cast<int>(firstChoice->frame)) shot = f, shown = s;
  }
  ASSERT_GE(shot, 0) << "no shot while the copy waits";
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(shot) + ".bmp: saved", true)) << game.err();
  camera::View view{};
  ASSERT_TRUE(camera::view_at_shot(out, shown, view));
  Picture p;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), p)) << "shot " << shot;
  SCOPED_TRACE("shot " + std::to_string(shot) + " of frame " + std::to_string(shown));
  // Area 1's sunglass tint with no shines: black at alpha 60 over the whole picture.
  const double keep = 1.0 - 60.0 / 255.0;
  int colour[3];
  for (int i = 0; i < 3; ++i) colour[i] = static_cast<int>(fx::kCopyColour[i] * keep + 0.5);
  const double half = fx::kCopyHalf;
  for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, std::pair{0.4, 0.4}, std::pair{-0.4, -0.4}, std::pair{0.4, -0.4},
                               std::pair{-0.4, 0.4}}) {
    const camera::FramePoint q = camera::project(view, fx::kCopyNodeA[0] + dx * half, fx::kCopyNodeA[1] + half * (1.0 + dy),
                                                 fx::kCopyNodeA[2]);
    const std::uint8_t* px = at_frame(p, q.column, q.row);
    EXPECT_TRUE(near(px, colour[0], colour[1], colour[2], 3))
        << "at " << q.column << ", " << q.row << ": " << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
  }
}

}  // namespace
