// The real kvr_port on the synthetic disc's title stage with its three file blocks
// (tools/fixtures/game_disc/file_block_stage.h), under Xvfb on lavapipe: past the title and the
// empty card's questions, the real player, driven by pad-script keys, jumps on the spot into block
// A above him; the block is hit from below while he rises, the file select hears of block A and
// opens the file's menu (card state 27), and its first item starts the game. And the option wall
// (tools/fixtures/game_disc/option_wall.h) across the way east to the option area: with a game on
// the card the menu's copy item makes it solid while the hero chooses the copy's target, and he
// walks into it and stops at its face; B gives up the copy, the list is free again, the wall is
// passable and he walks through.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/card_game.h"
#include "tests/src/System/game_process.h"
#include "tests/src/System/run_trace.h"
#include "tools/fixtures/game_disc/file_block_stage.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/option_wall.h"

namespace {

using namespace game_process;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

// As the menu path's: START past the intro and the prompt, A for each question and message, then
// A (a jump on the spot into block A above the hero) once the list waits for a block, and A again
// for the menu's first item.
const char* const kKeys = "+480-484:START,+1000-1004:START,+1300-1800/40:A,+2000-2400/40:A";

struct Move {
  float x = 0, y = 0, z = 0, vy = 0;
};
// The last player move line before `before`.
bool last_move(const std::string& out, std::size_t before, Move* m) {
  const std::size_t at = out.rfind(" move st ", before);
  if (at == std::string::npos) return false;
  const std::size_t pos = out.find(" pos ", at);
  float vx = 0, vz = 0;
  return pos != std::string::npos &&
         std::sscanf(out.c_str() + pos, " pos %f %f %f vel %f %f %f", &m->x, &m->y, &m->z, &vx, &m->vy, &vz) == 6;
}

TEST(FileBlockRun, TheHerosJumpHitsBlockAAndItsMenuOpens) {
  ScratchDir dir;
  fx::GameDiscOptions options;
  options.titleScreen = true;
  options.fileBlocks = true;
  options.performCamera = true;
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_TRACE=move,obj", std::string("KVR_PORT_PADSCRIPT=") + kKeys,
                         "SDL_AUDIO_DRIVER=dummy"},
                   write_disc(dir, options));
  ASSERT_TRUE(game.wait_for("TApplication state 5 (area 0/0)")) << game.both();
  const std::string out = game.out();
  const std::string s = "[screen] file select: card state ";
  const std::string hit = "[obj] mapobj9 file-block-hit at 846 250 -1000 name " +
                          run_trace::hex("\x83\x8D\x81\x5B\x83\x68\x83\x75\x83\x8D\x83\x62\x83\x4E\x82\x60") + "\n";
  const std::size_t at = in_order(out, 0, {s + "19\n", hit, "[screen] file select: block A hit\n", s + "27\n", s + "41\n"});
  ASSERT_NE(at, std::string::npos) << out;
  // One hit, of block A alone: B and C stand away from the jump.
  EXPECT_EQ(out.find("file-block-hit", out.find(hit) + hit.size()), std::string::npos) << out;
  // The player as the hit came: under the block, within its reach (100 + 42), rising, his body
  // (110 high) into the block's base at 250.
  Move m;
  ASSERT_TRUE(last_move(out, out.find(hit), &m)) << out;
  const float dx = m.x - fx::kFileBlocks[0].x, dz = m.z - fx::kFileBlocks[0].z;
  EXPECT_LT(dx * dx + dz * dz, 142.0f * 142.0f) << m.x << " " << m.z;
  EXPECT_LT(m.y, fx::kFileBlockBase) << out.substr(out.rfind(" move st ", out.find(hit)), 200);
  // (The line may be the frame before the hit: within a frame's rise, under 30.)
  EXPECT_GT(m.y + 110.0f, fx::kFileBlockBase - 30.0f);
  EXPECT_GT(m.vy, 0.0f);
}

// START twice; A into block A above the hero; DOWN to the menu's copy item, A to take it. While the
// list waits for the copy's target, the hero walks east along his start's line into the wall; B
// gives up the copy; back in the list he walks east again.
const char* const kWallKeys =
    "+20-24:START,+500-504:START,+1200-1204:A,+1300-1304:DOWN,+1400-1404:A,+1600-2000:G1900;-1000,"
    "+2100-2104:B,+2500-2900:G1900;-1000";
// The script's last read, and the logic steps each controller read serves (the move trace's count).
constexpr std::size_t kWallKeysEnd = 3000, kStepsPerRead = 4;

// The player's moves between two points of the output.
std::vector<run_trace::Move> moves_between(const std::string& out, std::size_t from, std::size_t to) {
  std::vector<run_trace::Move> moves;
  std::istringstream in(out.substr(from, to - from));
  unsigned step = 0;
  run_trace::Move m;
  for (std::string line; std::getline(in, line);)
    if (run_trace::read_move(line, &step, &m)) moves.push_back(m);
  return moves;
}

TEST(FileBlockRun, TheOptionWallStopsTheHeroWhileSolidAndLetsHimThroughWhenPassable) {
  ScratchDir dir;
  card_game::write_card(dir, {{0, 1, 2}, {}, {}});
  fx::GameDiscOptions options;
  options.titleScreen = true;
  options.fileBlocks = true;
  options.performCamera = true;
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_TRACE=move", std::string("KVR_PORT_PADSCRIPT=") + kWallKeys,
                         "SDL_AUDIO_DRIVER=dummy"},
                   write_disc(dir, options));
  const std::string solid = "[screen] option wall solid\n", passable = "[screen] option wall passable\n";
  const std::string s = "[screen] file select: card state ";
  // Done once he stands in the option region past the opened wall, or else after the script's end.
  ASSERT_TRUE(game.wait_until([&] {
    const std::string out = game.out();
    const std::size_t shut = out.find(solid);
    const std::size_t open = shut == std::string::npos ? shut : out.find(passable, shut);
    return (open != std::string::npos && out.find("[screen] title camera region: option\n", open) != std::string::npos) ||
           run_trace::last_step(out) > kStepsPerRead * kWallKeysEnd;
  })) << game.both();
  const std::string out = game.out();
  ASSERT_NE(in_order(out, 0, {s + "19\n", "[screen] file select: block A hit\n", s + "27\n", s + "28\n", solid}),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("option_wall.col is missing"), std::string::npos) << out;
  const std::size_t shut = out.find(solid, out.find(s + "28\n")), open = std::min(out.find(passable, shut), out.size());
  const std::string lastHeld = out.substr(open > shut + 2000 ? open - 2000 : shut, std::min<std::size_t>(open - shut, 2000));
  // While solid: his body (wall radius 50) never past the wall's plane less 50, and pressed
  // against it at the end, still.
  const float face = fx::kOptionWallX - 50.0f;
  const std::vector<run_trace::Move> held = moves_between(out, shut, open);
  ASSERT_GT(held.size(), 100u) << lastHeld;
  double most = -1e9;
  for (const run_trace::Move& m : held) most = std::max(most, m.x);
  EXPECT_LE(most, face + 0.01) << lastHeld;
  EXPECT_NEAR(held.back().x, face, 0.01) << lastHeld;
  EXPECT_NEAR(held.back().z, fx::kTitleHeroStart.z, 1.0);
  // Once passable he walks on past the plane.
  ASSERT_LT(open, out.size()) << "never passable after the copy: " << out.substr(shut, 2000);
  most = -1e9;
  for (const run_trace::Move& m : moves_between(out, open, out.size())) most = std::max(most, m.x);
  EXPECT_GT(most, fx::kOptionWallX + 50.0f) << out.substr(open, 2000);
}

}  // namespace
