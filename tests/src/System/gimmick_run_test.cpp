// The real kvr_port on the synthetic game disc, on lavapipe: the real player, driven by a pad script
// and placed by debug calls, works the gimmicks' stage (tools/fixtures/game_disc/stage_gimmicks.h):
// it breaks the block with a hip drop, presses the red-coin switch the same way and walks into the
// stage exit; the object, move, item and director traces show what each did.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/stage_gimmicks.h"

namespace {

using namespace game_process;

using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

// The gimmicks' stage, the player wearing the water gun.
std::string gimmick_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  fx::StageOptions stage;
  stage.gimmicks = true;
  stage.player = fx::gun_player_block();
  const std::string path = "data/scene/area" + std::to_string(fx::kGimmickArea) + "_0.arc";
  options.extraFiles.push_back({path, fx::stage_scene_archive(fx::stage_scene(stage))});
  return write_disc(dir, options);
}

std::string num(float v) { return std::to_string(static_cast<int>(v)); }

// Reads from the stage's first control: placed on the block, the player jumps and hip-drops onto
// it; placed on the switch, the same; then (the switch's press has locked the pad for a while) it
// walks to the exit.
constexpr int kOnBlock = 30, kOnSwitch = 330;
std::string debug_calls() {
  return "KVR_PORT_DEBUG_CALL=tp" + num(fx::kBlock.x) + ";" + num(fx::kBlockTop + 50.0f) + ";" + num(fx::kBlock.z) +
         "@+" + std::to_string(kOnBlock) + "|tp" + num(fx::kSwitch.x) + ";" + num(fx::kSwitchTop + 50.0f) + ";" +
         num(fx::kSwitch.z) + "@+" + std::to_string(kOnSwitch);
}
std::string pad_script() {
  const auto jumpAndDrop = [](int at) {
    return "+" + std::to_string(at) + "-" + std::to_string(at + 3) + ":A,+" + std::to_string(at + 12) + "-" +
           std::to_string(at + 15) + ":L";
  };
  return jumpAndDrop(kOnBlock + 60) + "," + jumpAndDrop(kOnSwitch + 60) + ",+700-2000:G" + num(fx::kExit.x) + ";" +
         num(fx::kExit.z);
}

// The hexadecimal bytes of a name, as the object trace prints it.
std::string hex(const char* name) {
  std::string out;
  char byte[3];
  for (const char* c = name; *c != 0; ++c) {
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(*c));
    out += byte;
  }
  return out;
}

struct Move {
  unsigned frame = 0, status = 0;
  double x = 0, y = 0, z = 0;
  std::size_t at = 0;  // offset of the line in the output
};
std::vector<Move> read_moves(const std::string& out) {
  std::vector<Move> moves;
  std::istringstream lines(out);
  std::size_t at = 0;
  for (std::string line; std::getline(lines, line); at += line.size() + 1) {
    Move m;
    if (std::sscanf(line.c_str(), "[trace] f%u move st %x pos %lf %lf %lf", &m.frame, &m.status, &m.x, &m.y, &m.z) == 5) {
      m.at = at;
      moves.push_back(m);
    }
  }
  return moves;
}

bool near_point(const Move& m, fx::GimmickPoint p, double reach) {
  return std::fabs(m.x - p.x) < reach && std::fabs(m.z - p.z) < reach;
}

// The live red coins of each item line.
std::vector<unsigned> live_red(const std::string& out) {
  std::vector<unsigned> counts;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    unsigned frame = 0, coins = 0, red = 0;
    int c = 0, r = 0, b = 0;
    if (std::sscanf(line.c_str(), "[trace] f%u item coins %d red %d blue %d | live coin %u red %u", &frame, &c, &r, &b,
                    &coins, &red) == 6)
      counts.push_back(red);
  }
  return counts;
}

constexpr unsigned kHipDrop = 0x8008A9;

TEST(GimmickRun, ThePlayerBreaksTheBlockPressesTheSwitchAndLeavesByTheExit) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kGimmickArea), "KVR_PORT_TRACE=item,move,obj",
                    "KVR_PORT_PADSCRIPT=" + pad_script(), debug_calls()},
                   gimmick_disc(dir));

  // The exit loads with its destination.
  char exitLine[160];
  std::snprintf(exitLine, sizeof exitLine, "[trace] stage exit %s at %.0f %.0f %.0f -> stage %u", fx::kExitName,
                fx::kExit.x, 0.0f, fx::kExit.z, fx::kExitDestination);
  ASSERT_TRUE(game.wait_for(exitLine)) << game.both().substr(0, 20000);

  // The block breaks under the hip drop (and only then).
  char breakLine[200];
  std::snprintf(breakLine, sizeof breakLine, "[obj] mapobj-break hipdrop at %.0f %.0f %.0f name %s", fx::kBlock.x, 0.0f,
                fx::kBlock.z, hex(fx::kBlockName).c_str());
  ASSERT_TRUE(game.wait_for(breakLine)) << game.out().substr(0, 30000);

  // The switch goes through its states, in order.
  const std::string switchName = " name " + hex(fx::kSwitchName);
  char switchAt[64];
  std::snprintf(switchAt, sizeof switchAt, " at %.0f %.0f %.0f", fx::kSwitch.x, 0.0f, fx::kSwitch.z);
  const std::string pressed = "[obj] mapobj-switch pressed" + std::string(switchAt) + switchName;
  const std::string waiting = "[obj] mapobj-switch waiting" + std::string(switchAt) + switchName;
  const std::string done = "[obj] mapobj-switch done" + std::string(switchAt) + switchName;
  ASSERT_TRUE(game.wait_for(done)) << game.out().substr(0, 30000);

  // The exit sends the director to the title stage (area 15, scenario 0).
  ASSERT_TRUE(game.wait_for(" next 15/0 ")) << game.out().substr(game.out().size() > 30000 ? game.out().size() - 30000 : 0);
  const std::string out = game.out();
  EXPECT_EQ(out.find("unknown map object"), std::string::npos);
  EXPECT_EQ(out.find("cannot free memory block"), std::string::npos);

  // One break, one press.
  const std::size_t broke = out.find(breakLine);
  EXPECT_EQ(out.find(breakLine, broke + 1), std::string::npos) << "the block broke twice";
  const std::size_t press = out.find(pressed), wait = out.find(waiting), end = out.find(done);
  ASSERT_NE(press, std::string::npos);
  ASSERT_NE(wait, std::string::npos);
  EXPECT_LT(press, wait);
  EXPECT_LT(wait, end);
  EXPECT_EQ(out.find(pressed, press + 1), std::string::npos) << "the switch was pressed twice";
  EXPECT_LT(broke, press) << "the block broke after the switch's press";

  // The player stood on the block's top, hip-dropped there, and after the break fell to the floor
  // where the block stood.
  const std::vector<Move> moves = read_moves(out);
  bool stoodOnBlock = false, droppedOnBlock = false, onFloorAfter = false;
  for (const Move& m : moves) {
    if (!near_point(m, fx::kBlock, fx::kBlockHalf * 0.5)) continue;
    if (m.at < broke) {
      if (std::fabs(m.y - fx::kBlockTop) < 0.5 && m.status != kHipDrop) stoodOnBlock = true;
      if (m.status == kHipDrop) droppedOnBlock = true;
    } else if (m.y < 0.5 && m.y > -0.5) {
      onFloorAfter = true;
    }
  }
  EXPECT_TRUE(stoodOnBlock);
  EXPECT_TRUE(droppedOnBlock);
  EXPECT_TRUE(onFloorAfter) << "the player never reached the floor under the broken block";
  // And hip-dropped onto the switch's top before its press.
  bool droppedOnSwitch = false;
  for (const Move& m : moves)
    if (m.at < press && m.status == kHipDrop && near_point(m, fx::kSwitch, fx::kSwitchHalf * 0.5)) droppedOnSwitch = true;
  EXPECT_TRUE(droppedOnSwitch);

  // The switch hides its eight red coins from the start: the one red coin of another name is the
  // only one the item manager holds alive.
  const std::vector<unsigned> red = live_red(out);
  ASSERT_FALSE(red.empty()) << "no item trace";
  for (unsigned n : red) EXPECT_EQ(n, 1u);

  // The exit fired once the player reached it, after the switch's wait.
  bool atExit = false;
  for (const Move& m : moves)
    if (m.at > end && near_point(m, fx::kExit, 200.0)) atExit = true;
  EXPECT_TRUE(atExit);
  if (std::getenv("GIMMICK_DUMP")) std::fprintf(stderr, "%s", out.c_str());
}

}  // namespace
