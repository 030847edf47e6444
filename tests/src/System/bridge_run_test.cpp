// The real kvr_port on the synthetic game disc, on lavapipe: the real player, driven by a pad
// script and placed by debug calls, works the bridges' stage (tools/fixtures/game_disc/stage_bridges.h):
// it stands at the start before the grass (a window shot), stands on a palm leaf, walks through
// the coin fish's coins and walks down the rope bridge (a window shot); the map-object, move and
// item traces show what each did.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/stage_bridges.h"

namespace {

using namespace game_process;
using namespace game_process::camera;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

std::string bridge_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.performBridges = true;
  options.extraFiles.push_back(fx::bridge_stage_file());
  return write_disc(dir, options);
}

std::string num(float v) { return std::to_string(static_cast<int>(v)); }
std::string tp(float x, float y, float z, int at) {
  return "tp" + num(x) + ";" + num(y) + ";" + num(z) + "@+" + std::to_string(at);
}
std::string window(int from, int to) { return "+" + std::to_string(from) + "-" + std::to_string(to); }

// The game's first bridge board at rest (its height and z) and the last board's z.
constexpr float kFirstBoardY = -130.0f, kFirstBoardZ = 11965.0f, kLastBoardZ = 17175.0f;
constexpr int kBoards = 19;
// The boards' rest heights and places along z, as the game lays them out in this area.
constexpr float kBoardRestY[kBoards] = {-130, -275, -415, -540, -660, -770, -875, -960, -1020, -1060,
                                        -1090, -1090, -1080, -1040, -995, -945, -900, -855, -800};
constexpr float kBoardZ[kBoards] = {11965, 12225, 12490, 12760, 13035, 13315, 13595, 13895, 14190, 14490,
                                    14790, 15090, 15395, 15695, 15990, 16285, 16580, 16880, 17175};

// Reads from the stage's first control: standing still before the grass, then placed over leaf 0
// of the palm (kOnLeafAt out from the trunk) and standing there; placed short of the coin fish and
// walking along its coins; placed over the first bridge board and walking down the bridge.
constexpr int kStill = 300, kOnLeaf = kStill, kAtFish = kOnLeaf + 360, kOnBridge = kAtFish + 300;
constexpr int kBridgeWalk = 400;
constexpr float kOnLeafAt = 400.0f;
constexpr unsigned kSeed = 8088;  // the game's random numbers (the blades' scatter among them)
std::string debug_calls() {
  return "KVR_PORT_DEBUG_CALL=" + tp(fx::kPalm.x, fx::kLeafHeight + 60.0f, fx::kPalm.z + kOnLeafAt, kOnLeaf) + "|" +
         tp(fx::kFish.x, 60.0f, fx::kFish.z - 200.0f, kAtFish) + "|" +
         tp(0.0f, kFirstBoardY + 60.0f, kFirstBoardZ, kOnBridge);
}
// On the bridge it walks to its lowest board, stands there a while, and walks on to the far end.
constexpr float kStopZ = 15090.0f;  // the twelfth board's place
constexpr int kStopFor = 120;
std::string pad_script() {
  return window(kAtFish + 30, kAtFish + 200) + ":G" + num(fx::kFish.x) + ";" + num(fx::kFish.z + 1200.0f) + "," +
         window(kOnBridge + 40, kOnBridge + 40 + kBridgeWalk) + ":G0;" + num(kStopZ) + "," +
         window(kOnBridge + 40 + kBridgeWalk + kStopFor, kOnBridge + 40 + 2 * kBridgeWalk + kStopFor) + ":G0;" +
         num(kLastBoardZ + 400.0f);
}

// Window shots every 60 program frames; those the tests look at are picked by the trace.
constexpr int kShotStep = 60, kLastShot = 6000;
std::string shot_list() {
  std::string shots;
  for (int f = kShotStep * 2; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

// A line of the output with its offset.
struct Line {
  std::string text;
  std::size_t at = 0;
};
std::vector<Line> lines_with(const std::string& out, const std::string& prefix) {
  std::vector<Line> lines;
  std::istringstream in(out);
  std::size_t at = 0;
  for (std::string line; std::getline(in, line); at += line.size() + 1)
    if (line.rfind(prefix, 0) == 0) lines.push_back({line, at});
  return lines;
}

// The player's position lines ("ruvio pos", every frame with "pos" traced).
struct Pos {
  unsigned frame = 0;
  double x = 0, y = 0, z = 0;
  std::size_t at = 0;
};
std::vector<Pos> positions(const std::string& out) {
  std::vector<Pos> ps;
  for (const Line& l : lines_with(out, "[trace] f")) {
    Pos p;
    if (std::sscanf(l.text.c_str(), "[trace] f%u ruvio pos %lf %lf %lf", &p.frame, &p.x, &p.y, &p.z) == 4) {
      p.at = l.at;
      ps.push_back(p);
    }
  }
  return ps;
}

struct Board {
  int index = -1, on = 0;
  float y = 0, rest = 0, speed = 0;
  std::size_t at = 0;
};
std::vector<Board> board_lines(const std::string& out) {
  std::vector<Board> bs;
  for (const Line& l : lines_with(out, "[mapobj8] f")) {
    Board b;
    unsigned frame = 0;
    if (std::sscanf(l.text.c_str(), "[mapobj8] f%u board %d y %f rest %f speed %f on %d", &frame, &b.index, &b.y,
                    &b.rest, &b.speed, &b.on) == 6) {
      b.at = l.at;
      bs.push_back(b);
    }
  }
  return bs;
}

// The boards the player stood on, in order, and those of them (but the last two, which the player
// at the far end may still push) that have not yet risen past their rest since it left them.
struct Walk {
  std::vector<int> stoodOn;
  std::vector<int> notBack;
};
Walk walk_of(const std::vector<Board>& boards, int lastBoards) {
  Walk w;
  std::map<int, std::size_t> lastOn;
  for (const Board& b : boards) {
    if (b.on != 1) continue;
    if (w.stoodOn.empty() || w.stoodOn.back() != b.index) w.stoodOn.push_back(b.index);
    lastOn[b.index] = b.at;
  }
  std::map<int, bool> back;
  for (const Board& b : boards)
    if (lastOn.count(b.index) && b.at > lastOn[b.index] && b.y > b.rest) back[b.index] = true;
  for (const auto& [i, at] : lastOn)
    if (i < lastBoards - 2 && !back[i]) w.notBack.push_back(i);
  return w;
}

struct Leaf {
  int index = -1;
  float angle = 0, speed = 0;
  std::size_t at = 0;
};
std::vector<Leaf> leaf_lines(const std::string& out) {
  std::vector<Leaf> ls;
  for (const Line& l : lines_with(out, "[mapobj8] f")) {
    Leaf f;
    unsigned frame = 0;
    if (std::sscanf(l.text.c_str(), "[mapobj8] f%u leaf %d angle %f speed %f", &frame, &f.index, &f.angle, &f.speed) == 4) {
      f.at = l.at;
      ls.push_back(f);
    }
  }
  return ls;
}

// The yellow coins taken, of each item line.
std::vector<std::pair<std::size_t, int>> coins_taken(const std::string& out) {
  std::vector<std::pair<std::size_t, int>> counts;
  for (const Line& l : lines_with(out, "[trace] f")) {
    unsigned frame = 0;
    int c = 0;
    if (std::sscanf(l.text.c_str(), "[trace] f%u item coins %d", &frame, &c) == 2) counts.push_back({l.at, c});
  }
  return counts;
}

// The board lines by hand: between two lines of a board (at rest, speed 0, before its first) the
// height moves by the speed the board had after the pushes of that frame, and the speed is then
// (rest - height) x 0.005 + that speed, damped by 0.98; every push takes speed away, in the
// bridge's shares of the player's 0.15 (1.0 on the next board, 0.5 on the one after).
void expect_board_spring(const std::vector<Board>& lines) {
  std::map<int, Board> last;
  int checked = 0;
  for (const Board& b : lines) {
    SCOPED_TRACE("board " + std::to_string(b.index) + " y " + std::to_string(b.y));
    ASSERT_TRUE(b.index >= 0 && b.index < kBoards);
    auto it = last.find(b.index);
    const Board before = it != last.end() ? it->second : Board{b.index, 0, b.rest, b.rest, 0.0f, 0};
    EXPECT_EQ(b.rest, before.rest);
    const float used = b.y - before.y;
    EXPECT_NEAR(b.speed, ((b.rest - b.y) * 0.005f + used) * 0.98f, 2e-4f);
    const float pushes = (before.speed - used) / 0.075f;
    EXPECT_GT(pushes, -0.02f) << "pushed up";
    EXPECT_NEAR(pushes, std::round(pushes), 0.02f) << "not in the bridge's shares of 0.15";
    if (b.on == 1) {
      EXPECT_GE(pushes, 2.0f - 0.02f) << "the player's own board takes its whole push";
    }
    last[b.index] = b;
    ++checked;
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(checked, 0);
}

// The leaf lines by hand: the angle moves by the speed after the frame's touches, each adding the
// palm's 0.001; the speed is then that speed less 0.01 x the angle, damped by 0.97.
void expect_leaf_spring(const std::vector<Leaf>& lines) {
  std::map<int, Leaf> last;
  for (const Leaf& l : lines) {
    SCOPED_TRACE("leaf " + std::to_string(l.index) + " angle " + std::to_string(l.angle));
    auto it = last.find(l.index);
    const Leaf before = it != last.end() ? it->second : Leaf{l.index, 0.0f, 0.0f, 0};
    const float used = l.angle - before.angle;
    EXPECT_NEAR(l.speed, (used - 0.01f * l.angle) * 0.97f, 1e-6f);
    const float pushes = (used - before.speed) / 0.001f;
    EXPECT_GT(pushes, -0.01f) << "pushed up";
    EXPECT_NEAR(pushes, std::round(pushes), 0.01f) << "not in pushes of 0.001";
    last[l.index] = l;
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The blades in the window shot: across the patch (kept clear of the player in the middle) every
// point shows a colour between the bases' and the tips'; low just inside its near edge, where no
// blade stands in front, the bases' colour; beside the patch the floor shows through.
constexpr int kBase[3] = {40, 100, 40}, kTip[3] = {60, 200, 60};
bool between_base_and_tip(const std::uint8_t* p, int tolerance) {
  // r and b run from 40 to 60 as g runs from 100 to 200.
  const double t = (p[1] - kBase[1]) / double(kTip[1] - kBase[1]);
  if (t < -0.1 || t > 1.1) return false;
  for (int c : {0, 2})
    if (std::abs(p[c] - (kBase[c] + t * (kTip[c] - kBase[c]))) > tolerance) return false;
  return true;
}
std::string rgb(const std::uint8_t* p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}
void expect_grass_drawn(const Picture& p, const View& view) {
  const double halfX = 100.0 * fx::kGrassScale[0], halfZ = 100.0 * fx::kGrassScale[1];
  for (double ax : {-0.8, -0.6, -0.4, 0.4, 0.6, 0.8}) {
    const double x = fx::kGrass.x + ax * halfX;
    for (double az : {-0.6, -0.3, 0.0, 0.3, 0.6}) {
      const double z = fx::kGrass.z + az * halfZ;
      const FramePoint f = project(view, x, 50.0, z);
      const std::uint8_t* px = at_frame(p, f.column, f.row);
      EXPECT_TRUE(between_base_and_tip(px, 8)) << "in the grass at (" << x << ", " << z << "), frame " << f.column << ", "
                                               << f.row << ": " << rgb(px);
    }
    // Seen from above, the ray to this point crosses the first 60 units of the patch below 15 units
    // up, over some dozen blades' feet (a colour within 15% of the way to the tips').
    const FramePoint f = project(view, x, 3.0, fx::kGrass.z - halfZ + 60.0);
    const std::uint8_t* px = at_frame(p, f.column, f.row);
    EXPECT_TRUE(near(px, kBase[0], kBase[1], kBase[2], 15)) << "at the foot of the grass at x " << x << ", frame "
                                                            << f.column << ", " << f.row << ": " << rgb(px);
  }
  // Beside the patch, on the floor left and right of it: no blade.
  for (double ax : {-1.6, 1.6}) {
    for (double az : {-0.5, 0.5}) {
      const FramePoint f = project(view, fx::kGrass.x + ax * halfX, 0.0, fx::kGrass.z + az * halfZ);
      const std::uint8_t* px = at_frame(p, f.column, f.row);
      EXPECT_FALSE(between_base_and_tip(px, 20)) << "beside the grass at frame " << f.column << ", " << f.row << ": "
                                                 << rgb(px);
    }
  }
}

// The bridge in the window shot, ahead of the player standing at (x, y, z) on it: every board's
// posts (315 either side, 1000 high above the rope's end 70 over the board) in the rope's colour,
// the boards' planks beside the middle in the board's colour; between the posts, over the deck,
// no rope.
constexpr int kPostReach = 4;  // frame columns either side of a post's projected middle
void expect_bridge_drawn(const Picture& p, const View& view, double playerZ, const std::map<int, float>& boardY) {
  int posts = 0, planks = 0;
  const std::array<std::uint8_t, 4>& rope = fx::kRopeColour;
  const std::array<std::uint8_t, 4>& plank = fx::kBoardColour;
  for (const auto& [i, y] : boardY) {
    const double z = kBoardZ[i];
    if (z < playerZ + 400.0 || z > playerZ + 2500.0) continue;
    SCOPED_TRACE("board " + std::to_string(i));
    for (double side : {-1.0, 1.0}) {
      for (double up : {250.0, 500.0, 750.0}) {
        const FramePoint f = project(view, side * 315.0, y + 70.0 + up, z);
        if (!(f.column > 4 && f.column < 636 && f.row > 4 && f.row < 444)) continue;
        // A post a few pixels wide crosses the row there (within the view's rounding).
        bool crossed = false;
        for (int dx = -kPostReach; dx <= kPostReach && !crossed; ++dx)
          crossed = near(at_frame(p, f.column + dx, f.row), rope[0], rope[1], rope[2], 6);
        ++posts;
        EXPECT_TRUE(crossed) << "post " << side << " at " << up << ", frame " << f.column << ", " << f.row << ": "
                             << rgb(at_frame(p, f.column, f.row));
      }
      const FramePoint f = project(view, side * 150.0, y + fx::kBoardThick / 2.0, z);
      const std::uint8_t* px = at_frame(p, f.column, f.row);
      ++planks;
      EXPECT_TRUE(near(px, plank[0], plank[1], plank[2], 6))
          << "plank " << side << ", frame " << f.column << ", " << f.row << ": " << int(px[0]) << "," << int(px[1])
          << "," << int(px[2]);
    }
    const FramePoint open = project(view, 0.0, y + 600.0, z);
    const std::uint8_t* px = at_frame(p, open.column, open.row);
    EXPECT_FALSE(near(px, rope[0], rope[1], rope[2], 30)) << "rope between the posts at frame " << open.column << ", "
                                                          << open.row << ": " << rgb(px);
  }
  EXPECT_GE(posts, 12);
  EXPECT_GE(planks, 6);
}

TEST(BridgeRun, ThePlayerBendsAPalmLeafTakesTheFishsCoinsAndWalksTheBobbingBridge) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kBridgeArea), "KVR_PORT_SEED=" + std::to_string(kSeed),
                    "KVR_PORT_TRACE=item,move,pos,mapobj8",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list(), "KVR_PORT_PADSCRIPT=" + pad_script(),
                    debug_calls()},
                   bridge_disc(dir));
  ASSERT_TRUE(game.wait_for("[obj] mapobj8 bridge-19 ")) << game.both().substr(0, 20000);
  ASSERT_TRUE(game.wait_for("[port] PADSCRIPT: stage 0 control at frame ")) << game.both().substr(0, 20000);
  const int start = play_start(game.out());
  // Placed on the bridge, the player walks it down to its far end, and the boards it left spring
  // back.
  ASSERT_TRUE(game.wait_until([&] {
    const std::string now = game.out();
    // The last position line first: the whole trace is read only once the player is at the end.
    const std::size_t line = now.rfind(" ruvio pos ");
    if (line == std::string::npos) return false;
    double x = 0, y = 0, z = 0;
    if (std::sscanf(now.c_str() + line, " ruvio pos %lf %lf %lf", &x, &y, &z) != 3 || z < kLastBoardZ - 300.0)
      return false;
    return walk_of(board_lines(now), kBoards).notBack.empty();
  })) << game.out().substr(0, 30000);
  const std::string out = game.out();
  EXPECT_EQ(out.find("unknown map object"), std::string::npos);
  const std::size_t toLeaf = out.find("[port] KVR_PORT_DEBUG_CALL: tp " + num(fx::kPalm.x) + " ");
  const std::size_t toFish = out.find("[port] KVR_PORT_DEBUG_CALL: tp " + num(fx::kFish.x) + " ");
  const std::size_t toBridge = out.find("[port] KVR_PORT_DEBUG_CALL: tp 0 ");
  ASSERT_NE(toLeaf, std::string::npos);
  ASSERT_NE(toFish, std::string::npos);
  ASSERT_NE(toBridge, std::string::npos);
  ASSERT_LT(toLeaf, toFish);
  ASSERT_LT(toFish, toBridge);
  const std::vector<Pos> ps = positions(out);

  // 1. The bridge: the player stands on board after board going down it; each board it stands on
  // sinks under it and, left behind, springs back past its rest; every line keeps the spring.
  const std::vector<Board> boards = board_lines(out);
  {
    SCOPED_TRACE("bridge boards");
    expect_board_spring(boards);
    std::map<int, float> lowest;
    for (const Board& b : boards) {
      EXPECT_GT(b.at, toBridge) << "a board moved before the player reached the bridge";
      lowest[b.index] = std::min(lowest.count(b.index) ? lowest[b.index] : 0.0f, b.y - b.rest);
    }
    const Walk walk = walk_of(boards, kBoards);
    ASSERT_GE(walk.stoodOn.size(), 8u) << "the player stood on too few boards";
    for (std::size_t k = 1; k < walk.stoodOn.size(); ++k)
      EXPECT_GT(walk.stoodOn[k], walk.stoodOn[k - 1]) << "went back up the bridge";
    for (int i : walk.stoodOn) EXPECT_LT(lowest[i], -1.0f) << "board " << i << " did not sink under the player";
    EXPECT_TRUE(walk.notBack.empty()) << "a board left behind did not spring back past its rest";
  }

  // 2. The palm: standing on leaf 0 the player bends it (the leaf lines), and stands lower as it
  // bends; the tree falls asleep once the player is gone.
  {
    SCOPED_TRACE("palm leaf");
    const std::vector<Leaf> leaves = leaf_lines(out);
    expect_leaf_spring(leaves);
    float most = 0.0f;
    for (const Leaf& l : leaves) {
      EXPECT_EQ(l.index, 0) << "a leaf the player did not stand on bent";
      EXPECT_GT(l.at, toLeaf);
      if (l.at < toFish) most = std::max(most, l.angle);
    }
    EXPECT_GT(most, 0.02f) << "the leaf hardly bent";
    double lowestOnLeaf = 1e9;
    bool stood = false;
    for (const Pos& p : ps) {
      if (p.at < toLeaf || p.at > toFish) continue;
      if (std::fabs(p.x - fx::kPalm.x) < 1.0 && std::fabs(p.z - (fx::kPalm.z + kOnLeafAt)) < 1.0) {
        lowestOnLeaf = std::min(lowestOnLeaf, p.y);
        if (p.y > fx::kLeafHeight - 40.0) stood = true;
      }
    }
    EXPECT_TRUE(stood) << "the player never stood on the leaf";
    EXPECT_LT(lowestOnLeaf, fx::kLeafHeight - 3.0) << "the leaf did not bend under the player";
    const std::size_t wake = out.find("[obj] mapobj8 leaves-wake ");
    const std::size_t rest = out.find("[obj] mapobj8 leaves-rest ", wake == std::string::npos ? 0 : wake);
    EXPECT_GT(wake, toLeaf);
    EXPECT_NE(rest, std::string::npos);
    EXPECT_GT(rest, toFish) << "asleep while the player stood on it";
  }

  // 3. The coin fish: it hung its three coins; walking along its joints the player takes them one
  // by one, each where its joint holds it.
  {
    SCOPED_TRACE("coin fish");
    EXPECT_NE(out.find("[obj] mapobj8 items-3 at " + num(fx::kFish.x) + " 0 " + num(fx::kFish.z) + " "),
              std::string::npos);
    const std::vector<std::pair<std::size_t, int>> coins = coins_taken(out);
    ASSERT_FALSE(coins.empty()) << "no item trace";
    int taken = 0;
    for (const auto& [at, count] : coins) {
      if (at < toFish) {
        EXPECT_EQ(count, 0);
        continue;
      }
      if (count == taken) continue;
      ASSERT_EQ(count, taken + 1) << "more than one coin at once";
      ASSERT_LT(at, toBridge);
      // Where the player was as it took it (its last position line before).
      const Pos* where = nullptr;
      for (const Pos& p : ps)
        if (p.at < at) where = &p;
      ASSERT_NE(where, nullptr);
      EXPECT_NEAR(where->x, fx::kFish.x, 60.0);
      EXPECT_NEAR(where->z, fx::kFish.z + fx::kFishCoinFirst + fx::kFishCoinStep * taken, 150.0) << "coin " << taken;
      ++taken;
    }
    EXPECT_EQ(taken, fx::kFishCoins);
  }

  // 4. The window shots: the last one of the player standing at the start, before the grass (the
  // camera settled), and the first one well down the bridge.
  // (The position line of the frame a shot shows: the player as the shot shows it.)
  const camera::ShotStates states(out, game.err());
  int grassShot = -1, bridgeShot = -1, grassShown = -1, bridgeShown = -1;
  const Pos* onBridge = nullptr;
  for (int f = kShotStep * 2; f <= kLastShot; f += kShotStep) {
    const int shown = states.state(f);
    const Pos* p = nullptr;
    for (const Pos& q : ps)
      if (shown >= 0 && static_cast<int>(q.frame) >= shown) {
        p = &q;
        break;
      }
    if (p == nullptr) continue;
    if (p->at < toLeaf && shown >= start + 120 && std::fabs(p->x) < 1.0 && std::fabs(p->z) < 1.0) grassShot = f, grassShown = shown;
    // Standing still where it stopped, the camera settled over it (the same view a shot before).
    const int shownBefore = states.state(f - kShotStep);
    View now{}, before{};
    if (bridgeShot < 0 && shownBefore >= 0 && p->at > toBridge && std::fabs(p->z - kStopZ) < 200.0 &&
        view_at_shot(out, shown, now) && view_at_shot(out, shownBefore, before) && std::fabs(now.eye[0] - before.eye[0]) < 0.5 &&
        std::fabs(now.eye[1] - before.eye[1]) < 0.5 && std::fabs(now.eye[2] - before.eye[2]) < 0.5) {
      bridgeShot = f, bridgeShown = shown;
      onBridge = p;
    }
  }
  ASSERT_GT(grassShot, 0) << "no shot of the player at the start (play began at " << start << ")";
  ASSERT_GT(bridgeShot, 0) << "no shot on the bridge";
  {
    SCOPED_TRACE("grass shot " + std::to_string(grassShot) + " of frame " + std::to_string(grassShown));
    ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(grassShot) + ".bmp: saved", true)) << game.err();
    View view{};
    ASSERT_TRUE(view_at_shot(out, grassShown, view));
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(grassShot) + ".bmp"), p));
    expect_grass_drawn(p, view);
  }
  {
    SCOPED_TRACE("bridge shot " + std::to_string(bridgeShot) + " of frame " + std::to_string(bridgeShown));
    ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(bridgeShot) + ".bmp: saved", true)) << game.err();
    View view{};
    ASSERT_TRUE(view_at_shot(out, bridgeShown, view));
    // Each board's height as its last line before the shot gives it (at rest without one).
    std::map<int, float> boardY;
    for (int i = 0; i < kBoards; ++i) boardY[i] = kBoardRestY[i];
    for (const Board& b : boards)
      if (b.at < onBridge->at) boardY[b.index] = b.y;
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(bridgeShot) + ".bmp"), p));
    expect_bridge_drawn(p, view, onBridge->z, boardY);
  }
}

}  // namespace
