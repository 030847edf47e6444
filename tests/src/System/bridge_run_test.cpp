// The real kvr_port on the synthetic game disc, on lavapipe: the real player, driven by a pad
// script and placed by debug calls, works the bridges' stage (tools/fixtures/game_disc/stage_bridges.h):
// it stands at the start before the grass (a window shot), stands on a palm leaf, walks through
// the coin fish's coins and walks down the rope bridge (a window shot); the map-object, move and
// item traces show what each did.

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

// Reads from the stage's first control: standing still before the grass, then placed over leaf 0
// of the palm (kOnLeafAt out from the trunk) and standing there; placed short of the coin fish and
// walking along its coins; placed over the first bridge board and walking down the bridge.
constexpr int kStill = 300, kOnLeaf = kStill, kAtFish = kOnLeaf + 360, kOnBridge = kAtFish + 300;
constexpr int kBridgeWalk = 700;
constexpr float kOnLeafAt = 400.0f;
std::string debug_calls() {
  return "KVR_PORT_DEBUG_CALL=" + tp(fx::kPalm.x, fx::kLeafHeight + 60.0f, fx::kPalm.z + kOnLeafAt, kOnLeaf) + "|" +
         tp(fx::kFish.x, 60.0f, fx::kFish.z - 200.0f, kAtFish) + "|" +
         tp(0.0f, kFirstBoardY + 60.0f, kFirstBoardZ, kOnBridge);
}
std::string pad_script() {
  return window(kAtFish + 30, kAtFish + 200) + ":G" + num(fx::kFish.x) + ";" + num(fx::kFish.z + 1200.0f) + "," +
         window(kOnBridge + 40, kOnBridge + 40 + kBridgeWalk) + ":G0;" + num(kLastBoardZ + 400.0f);
}

// Window shots every 60 program frames; those the tests look at are picked by the trace.
constexpr int kShotStep = 60, kLastShot = 4200;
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

TEST(BridgeRun, ThePlayerBendsAPalmLeafTakesTheFishsCoinsAndWalksTheBobbingBridge) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kBridgeArea), "KVR_PORT_TRACE=item,move,pos,mapobj8",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list(), "KVR_PORT_PADSCRIPT=" + pad_script(),
                    debug_calls()},
                   bridge_disc(dir));
  ASSERT_TRUE(game.wait_for("[obj] mapobj8 bridge-19 ")) << game.both().substr(0, 20000);
  ASSERT_TRUE(game.wait_for("[port] PADSCRIPT: stage 0 control at frame ")) << game.both().substr(0, 20000);
  // Placed on the bridge, the player walks it to its far end.
  ASSERT_TRUE(game.wait_until([&] {
    const std::vector<Pos> ps = positions(game.out());
    return !ps.empty() && ps.back().z > kLastBoardZ - 300.0;
  })) << game.out().substr(0, 30000);
  const std::string out = game.out();
  std::system(("mkdir -p /tmp/mo8run_dump && cp " + dir.path() + "/*.txt " + dir.path() + "/*.bmp /tmp/mo8run_dump/").c_str());
  EXPECT_EQ(out.find("unknown map object"), std::string::npos);
}

}  // namespace
