// The real kvr_port on the synthetic disc's title stage with its three file blocks
// (tools/fixtures/game_disc/file_block_stage.h), under Xvfb on lavapipe: past the title and the
// empty card's questions, the real player, driven by pad-script keys, jumps on the spot into block
// A above him; the block is hit from below while he rises, the file select hears of block A and
// opens the file's menu (card state 27), and its first item starts the game. And the option wall
// (tools/fixtures/game_disc/option_wall.h) across the way east to the option area: with a game on
// the card the menu's copy item makes it solid while the hero chooses the copy's target, and he
// walks into it and stops at its face; B gives up the copy, the list is free again, the wall is
// passable and he walks through. With the blocks laid out for a shot, window shots show block B's
// hit: it bumps up while A and C stand.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// The blocks laid out for a shot (B above the hero's start, A east and C west of it, the
// file-select camera looking at the row): the same jump hits B, which bumps up kFileBlockBump and
// stays up, while A and C, locked out with it, stand still. Checked in window shots before and
// after the hit at the squares' places, projected through the traced camera; each square is
// unlit in its own colour, and past the row lie the floor below the camera's eye level and the
// black sky above it, neither of the squares' colours.
// As kKeys up to the list, then the jump a while later, and no press after it: the menu it opens
// then waits, and the stage stays.
const char* const kShotKeys = "+480-484:START,+1000-1004:START,+1300-1390/40:A,+1500-1504:A";
constexpr int kFirstShot = 1500, kLastShot = 9000, kShotStep = 50;

std::string shot_list() {
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

// The program frame of the last position line before `at` in the output.
int frame_before(const std::string& out, std::size_t at) {
  const std::size_t line = out.rfind(" ruvio pos ", at);
  const std::size_t f = line == std::string::npos ? line : out.rfind("[trace] f", line);
  return f == std::string::npos ? -1 : std::atoi(out.c_str() + f + 9);
}

std::string rgb(const std::uint8_t* p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

TEST(FileBlockRun, BlockBsHitBumpsItInAShotWhileAAndCStandStill) {
  ScratchDir dir;
  fx::GameDiscOptions options;
  options.titleScreen = true;
  options.fileBlocks = true;
  options.fileBlockShot = true;
  options.performCamera = true;
  GameProcess game(dir, {"KVR_PORT_TRACE=move,pos,obj", std::string("KVR_PORT_PADSCRIPT=") + kShotKeys,
                         "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list(), "SDL_AUDIO_DRIVER=dummy"},
                   write_disc(dir, options));
  const std::string hitLine = "[screen] file select: block B hit\n";
  ASSERT_TRUE(game.wait_for(hitLine)) << game.both().substr(0, 30000);
  std::string out = game.out();
  const std::size_t listed = out.find("[screen] file select: card state 19\n");
  ASSERT_NE(listed, std::string::npos) << out.substr(0, 30000);
  const int ready = frame_before(out, listed), hit = frame_before(out, out.find(hitLine));
  ASSERT_GT(hit, ready) << ready << " " << hit;
  // After: the hero has jumped and landed again below the row (his jump lasts under 60 frames).
  const int after = hit + 60;
  // Two shots later than that: one of them shows a frame past it.
  const int last = kFirstShot + ((after - kFirstShot) / kShotStep + 2) * kShotStep;
  ASSERT_LE(last, kLastShot) << "the hit came too late for the shots: frame " << hit;
  // Saved, not only copied: the shots up to it are read from their files.
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(last) + ".bmp: saved", GameProcess::Stream::kErr))
      << game.err().substr(0, 20000);
  out = game.out();
  const camera::ShotStates states(out, game.err());
  // Before: the list waits for a block and the hero stands (his jump starts under 20 frames before
  // the hit), the last such shot.
  int before = -1;
  for (int shot = kFirstShot; shot <= kLastShot; shot += kShotStep) {
    const int state = states.state(shot);
    if (state > ready && state < hit - 20) before = shot;
  }
  int shotAfter = -1;
  for (int shot = kFirstShot; shot <= kLastShot && shotAfter < 0; shot += kShotStep)
    if (states.state(shot) >= after) shotAfter = shot;
  ASSERT_GT(before, 0) << "no shot between the list (frame " << ready << ") and the jump (hit " << hit << ")";
  ASSERT_GT(shotAfter, 0) << "no shot after frame " << after;

  // The squares' places: centre kFileBlockHalf above each base, B's kFileBlockBump higher once
  // bumped; points 40 in from the edges, off the hero standing below B.
  struct Shot {
    int number;
    bool bumped;
  };
  for (const Shot shot : {Shot{before, false}, Shot{shotAfter, true}}) {
    SCOPED_TRACE("shot " + std::to_string(shot.number));
    camera::View view;
    ASSERT_TRUE(camera::view_at_shot(out, states.state(shot.number) + 1, view));
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot.number) + ".bmp"), p));
    ASSERT_EQ(p.width, 640);
    const auto pixel = [&](const fx::FileBlockPlace& at, float dx, float dy) {
      const camera::FramePoint f = camera::project(view, at.x + dx, at.y + dy, at.z);
      return at_frame(p, f.column, f.row);
    };
    const auto colour = [](int i) { return fx::kFileBlockColours[i]; };
    const auto is_block = [&](const std::uint8_t* px, int i) { return near(px, colour(i)[0], colour(i)[1], colour(i)[2], 2); };
    const float centre = fx::kFileBlockHalf, low = 10.0f, high = 2.0f * fx::kFileBlockHalf - 10.0f;
    for (int i = 0; i < 3; ++i) {
      const fx::FileBlockPlace& at = fx::kFileBlocksShot[i];
      const float lift = (i == 1 && shot.bumped) ? fx::kFileBlockBump : 0.0f;
      for (const float dx : {-40.0f, 40.0f}) {
        const std::uint8_t* inside = pixel(at, dx, lift + centre);
        EXPECT_TRUE(is_block(inside, i)) << "block " << i << " at " << dx << ": " << rgb(inside);
      }
      // Above the resting square: only the bumped B.
      const std::uint8_t* above = pixel(at, 40.0f, fx::kFileBlockBump + high);
      EXPECT_EQ(is_block(above, i), i == 1 && shot.bumped) << "block " << i << " above its place: " << rgb(above);
      // The resting square's lower part: left bare by the bumped B alone.
      const std::uint8_t* below = pixel(at, 40.0f, low);
      EXPECT_EQ(is_block(below, i), !(i == 1 && shot.bumped)) << "block " << i << " low: " << rgb(below);
    }
  }
}

}  // namespace
