// The real kvr_port on the synthetic game disc, on lavapipe, in the enemies' stage with HinoKuri2
// placed on its rail (tools/fixtures/game_disc/hinokuri2_stage.h) and the "enemy3" trace on: the
// scene's records make the real HinoKuri2 and its manager, which performs it: it appears, walks at
// level 0 (its manager is the stage's first; one hit point), and its nerve chain never breaks.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tests/src/System/run_trace.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/hinokuri2_stage.h"

namespace {

using namespace game_process;
using run_trace::hex;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

TEST(HinoKuri2Run, TheScenesHinoKuri2AppearsAndWalksAtLevelZero) {
  ScratchDir dir;
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::hinokuri2_stage_file());
  GameProcess game(dir, {"KVR_PORT_WARP=" + std::to_string(fx::kEnemyArea), "KVR_PORT_TRACE=enemy3", "KVR_PORT_SEED=7"},
                   write_disc(dir, options));
  const std::string walk = "nerve " + hex(fx::kHinoKuri2StageName) + " walk at ";
  ASSERT_TRUE(game.wait_until([&] { return game.both().find(walk) != std::string::npos; })) << game.both();
  const std::string all = game.both();
  const std::size_t appear = all.find("nerve " + hex(fx::kHinoKuri2StageName) + " appear at ");
  ASSERT_NE(appear, std::string::npos) << all;
  EXPECT_LT(appear, all.find(walk));
  // Placed on the rail's first node, level 0 with its one hit point; then it walks the rail.
  const std::string line = all.substr(appear, all.find('\n', appear) - appear);
  EXPECT_NE(line.find(" at -600.000 "), std::string::npos) << line;
  EXPECT_NE(line.find(" level 0 hp 1"), std::string::npos) << line;
  EXPECT_EQ(all.find("broken nerve chain"), std::string::npos) << all.substr(0, 20000);
}

}  // namespace
