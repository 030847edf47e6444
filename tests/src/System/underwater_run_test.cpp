// The real kvr_port on lavapipe under Xvfb: the game camera passes under water. A plain stage
// (area 7) on a floor at height 0 holds a water surface (collision kind 256) at kWaterY over a
// rectangle behind the player's start, a little above the height the camera follows the player at;
// the pad script walks the player ahead (+z), and the following camera passes under the water
// and out again. The underwater trace gives each change of the camera's state with the eye and the
// surface the map found over it; the move trace's camera lines give the eye step by step.
// - Above water at first, under it on the first step whose eye lies inside the rectangle and below
//   the surface (by less than the 50 units the map looks up from the eye), above again on the first
//   step whose eye has left it; no other change.

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tests/src/System/run_trace.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/map/col_writer.h"
#include "tools/fixtures/map/terrain_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace fx = kvr::fixtures;

// The camera follows the walking player about 328 units up and 734 behind; the player starts at
// the origin and walks to +z, so it never passes under the water itself.
constexpr float kWaterY = 350.0f;
constexpr float kWater[4] = {-300.0f, -500.0f, 300.0f, -150.0f};  // x0, z0, x1, z1
// The camera moves about 7.5 units a logic step while the player walks.
constexpr float kStepReach = 15.0f;

std::string write_water_disc(const ScratchDir& dir) {
  fx::StageGround ground;
  const std::array<std::uint8_t, 4> grey = {100, 100, 100, 255};
  ground.model = fx::model::model_file(fx::map::terrain_model(fx::map::terrain_floor(20000.0f, 0.0f, grey, grey)));
  fx::ColFile col;
  fx::col_add_floor(col, 0, -4000.0f, -4000.0f, 4000.0f, 4000.0f, 0.0f);
  fx::col_add_floor(col, 256, kWater[0], kWater[1], kWater[2], kWater[3], kWaterY);
  ground.collision = fx::col_file(col);
  fx::StageOptions stage;
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene(stage), ground)});
  return write_disc(dir, options);
}

struct Change {
  bool above = false;
  double x = 0, y = 0, z = 0, surface = 0;
};

TEST(UnderwaterRun, TheFollowingCameraPassesUnderTheWaterAndOut) {
  ScratchDir dir;
  GameProcess game(dir, {"KVR_PORT_WARP=7", "KVR_PORT_TRACE=move,underwater", "KVR_PORT_PADSCRIPT=+60-600:G0;3000"},
                   write_water_disc(dir));
  // Until the camera is well past the water: its eye beyond z = 600.
  const auto past = [&] {
    const std::string out = game.out();
    const std::size_t at = out.rfind(" cam eye ");
    double x = 0, y = 0, z = -1e9;
    if (at != std::string::npos) std::sscanf(out.c_str() + at, " cam eye %lf %lf %lf", &x, &y, &z);
    return z > 600.0;
  };
  ASSERT_TRUE(game.wait_until(past)) << game.both();
  std::vector<Change> changes;
  std::istringstream in(game.out());
  for (std::string line; std::getline(in, line);) {
    Change c;
    char state[8] = {};
    if (std::sscanf(line.c_str(), "[trace] map camera %7s water at eye %lf %lf %lf surface %lf", state, &c.x, &c.y, &c.z,
                    &c.surface) != 5)
      continue;
    c.above = std::string(state) == "above";
    changes.push_back(c);
  }
  ASSERT_EQ(changes.size(), 3u) << game.out();
  // Above at first: the floor under the eye.
  EXPECT_TRUE(changes[0].above);
  EXPECT_EQ(changes[0].surface, changes[0].y);
  // Under as the eye crosses the water's near edge: inside the rectangle, below the surface by
  // less than 50.
  EXPECT_FALSE(changes[1].above);
  EXPECT_EQ(changes[1].surface, kWaterY);
  EXPECT_LT(changes[1].y, kWaterY);
  EXPECT_GT(changes[1].y, kWaterY - 50.0f);
  EXPECT_GE(changes[1].x, kWater[0]);
  EXPECT_LE(changes[1].x, kWater[2]);
  EXPECT_GE(changes[1].z, kWater[1]);
  EXPECT_LE(changes[1].z, kWater[1] + kStepReach);
  // Above again as it crosses the far edge: the floor under it again, the eye at the same height.
  EXPECT_TRUE(changes[2].above);
  EXPECT_EQ(changes[2].surface, changes[2].y);
  EXPECT_NEAR(changes[2].y, changes[1].y, 1.0);
  EXPECT_GE(changes[2].z, kWater[3]);
  EXPECT_LE(changes[2].z, kWater[3] + kStepReach);
}

}  // namespace
