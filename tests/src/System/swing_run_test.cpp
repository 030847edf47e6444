// The real kvr_port with the water gun worn on a plain stage (area 7), the player running in a
// circle: the move log's swing line shows the matrix effects as the player's calc pass switches
// them. During the director's first 1200 frames the chest swing and the cap's are off and the
// chest joint stays where its animation puts it; from frame 1200 on, while the player runs (spray
// state 5 on the run row, whose flags allow both), the chest lags behind its joint, never farther
// than the disc's limit of 6 on any axis, and the cap swings. The backpack's pendulum follows the
// row and the spray state alone, so it swings while running before frame 1200 too.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/scene/scene_writer.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace fx = kvr::fixtures;

struct Swing {
  unsigned frame = 0, tick = 0;
  int chest = 0;
  float off[3] = {};
  int gun = 0, cap = 0;
  unsigned status = 0;
};

// The swing lines, each with the status of the move line before it.
std::vector<Swing> swings_of(const std::string& out) {
  std::vector<Swing> swings;
  std::istringstream lines(out);
  unsigned status = 0;
  for (std::string line; std::getline(lines, line);) {
    unsigned frame = 0;
    if (std::sscanf(line.c_str(), "[trace] f%u move st %x", &frame, &status) == 2) continue;
    Swing s;
    if (std::sscanf(line.c_str(), "[trace] f%u swing tick %u chest %d %f %f %f gun %d cap %d", &s.frame, &s.tick,
                    &s.chest, &s.off[0], &s.off[1], &s.off[2], &s.gun, &s.cap) == 8) {
      s.status = status;
      swings.push_back(s);
    }
  }
  return swings;
}

// The player at the stage's centre with the gun worn (flag bit 0 clear) and a full tank.
std::string write_gun_disc(const ScratchDir& dir) {
  fx::StageOptions stage;
  stage.player = fx::gun_player_block();
  fx::GameDiscOptions options;
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene(stage))});
  return write_disc(dir, options);
}

constexpr unsigned kStatusRun = 0x4000440;
constexpr unsigned kLastTick = 1500;

TEST(SwingRun, TheChestAndCapSwingOnlyFromTheDirectorsFrame1200) {
  ScratchDir dir;
  // The stick turns a quarter every 10 reads: the player runs in a circle.
  const std::string script = "KVR_PORT_PADSCRIPT=+20-2000/40;10:S0,+30-2000/40;10:S90,+40-2000/40;10:S180,"
                             "+50-2000/40;10:S270";
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_WARP=7", "KVR_PORT_TRACE=move", script}, write_gun_disc(dir));
  std::vector<Swing> swings;
  game.wait_until([&] {
    swings = swings_of(game.out());
    return !swings.empty() && swings.back().tick >= kLastTick;
  });
  ASSERT_FALSE(swings.empty()) << game.both();
  ASSERT_GE(swings.back().tick, kLastTick) << game.both();

  int runningBefore = 0, gunBefore = 0, chestAfter = 0, movedAfter = 0, capAfter = 0;
  for (const Swing& s : swings) {
    SCOPED_TRACE("frame " + std::to_string(s.frame) + " tick " + std::to_string(s.tick));
    const bool running = s.status == kStatusRun;
    if (s.tick < 1200) {
      EXPECT_EQ(s.chest, 0);
      EXPECT_EQ(s.cap, 0);
      for (float o : s.off) EXPECT_EQ(o, 0.0f);
      runningBefore += running ? 1 : 0;
      gunBefore += running && s.gun == 1 ? 1 : 0;
    } else {
      for (float o : s.off) EXPECT_LE(std::fabs(o), fx::kHeroBodySwing.posLimit + 1e-3f);
      if (running) {
        chestAfter += s.chest;
        capAfter += s.cap;
        movedAfter += std::fabs(s.off[0]) + std::fabs(s.off[2]) > 0.5f ? 1 : 0;
      }
      if (s.chest == 0) {
        for (float o : s.off) EXPECT_EQ(o, 0.0f);
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
  ASSERT_GT(runningBefore, 100) << "the player did not run before frame 1200";
  EXPECT_EQ(gunBefore, runningBefore) << "the backpack's pendulum swings on the run row";
  EXPECT_GT(chestAfter, 100) << "no chest swing while running after frame 1200";
  EXPECT_EQ(capAfter, chestAfter) << "the cap swings with the chest";
  EXPECT_GT(movedAfter, chestAfter / 2) << "the chest joint did not lag behind the running body";
}

}  // namespace
