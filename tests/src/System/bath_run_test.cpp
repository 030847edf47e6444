// The real kvr_port on the synthetic game disc, on lavapipe: the tub's stage
// (tools/fixtures/game_disc/stage_bath.h), the player standing at the start with the tub's sphere
// ahead. The water binds to the tub, its balls settle in the sphere's bottom, and a window shot
// shows them composited over the frame: where the balls overlap along a pixel's ray the water's
// colour lies over the picture at 5/8; beside the sphere the picture is as it was.

#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/stage_bath.h"

namespace {

using namespace game_process;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

std::string bath_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  fx::add_bath_perform_entries(options);
  options.extraFiles.push_back(fx::bath_stage_file());
  return write_disc(dir, options);
}

TEST(BathRun, TheBallsSettledInTheTubShowTheWaterColourInAWindowShot) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kBathArea) + "," + std::to_string(fx::kBathScenario), "KVR_PORT_TRACE=move,pos,mapobj6",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + play_shot_list(), "KVR_PORT_PADSCRIPT=+5000-5001:A"},
                   bath_disc(dir));
  ASSERT_TRUE(game.wait_for("bathwater-bound")) << game.both().substr(0, 20000);
  const int shot = shot_after_play(game);
  ASSERT_GT(shot, 0) << game.both().substr(0, 20000);
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(shot) + ".bmp: saved", true)) << game.err();
  const std::string out = game.out();
  EXPECT_EQ(out.find("unknown map object"), std::string::npos);
  camera::View view{};
  ASSERT_TRUE(camera::view_at_shot(out, shot, view));
  Picture picture;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), picture));

  // Points seen through the water, each with the picture it lies over shown where no water is:
  // the middle of the sphere's lower part, where the settled balls lie many deep along the ray,
  // over the sky, whose colour the frame's left edge shows on the same row (the balls reach at
  // most 3000 + 900 aside, well inside it); and the far floor behind the tub, on the floor's left
  // (+x) half, seen under the lowest balls, over the same half's floor near the start, in front of
  // every ball.
  struct Probe {
    double x, y, z;
    bool leftEdge;
    double refX, refY, refZ;
    const char* what;
  };
  const Probe probes[] = {
      {0.0, 500.0, fx::kBathTubZ, true, 0, 0, 0, "low in the tub, over the sky"},
      {0.0, 800.0, fx::kBathTubZ, true, 0, 0, 0, "halfway to the water level, over the sky"},
      {1000.0, 0.0, fx::kBathTubZ + 2000.0, false, 300.0, 0.0, 800.0, "the far floor under the lowest balls"},
  };
  for (const Probe& p : probes) {
    const camera::FramePoint water = camera::project(view, p.x, p.y, p.z);
    const camera::FramePoint ref =
        p.leftEdge ? camera::FramePoint{2.0, water.row} : camera::project(view, p.refX, p.refY, p.refZ);
    ASSERT_TRUE(water.row > 4.0 && water.row < 444.0 && water.column > 4.0 && water.column < 636.0)
        << p.what << ": outside the frame at (" << water.column << ", " << water.row << ")";
    ASSERT_TRUE(ref.row > 0.0 && ref.row < 448.0 && ref.column > 0.0 && ref.column < 640.0) << p.what;
    const std::uint8_t* w = at_frame(picture, water.column, water.row);
    const std::uint8_t* b = at_frame(picture, ref.column, ref.row);
    int want[3];
    for (int c = 0; c < 3; ++c) want[c] = static_cast<int>(std::lround(0.625 * fx::kBathWaterColour[c] + 0.375 * b[c]));
    EXPECT_TRUE(near(w, want[0], want[1], want[2], 3))
        << p.what << " at frame (" << water.column << ", " << water.row << "): " << int{w[0]} << "," << int{w[1]} << ","
        << int{w[2]} << ", expected " << want[0] << "," << want[1] << "," << want[2] << " over " << int{b[0]} << ","
        << int{b[1]} << "," << int{b[2]} << " at (" << ref.column << ", " << ref.row << ")";
    EXPECT_FALSE(near(b, want[0], want[1], want[2], 3)) << p.what << ": the picture without water shows water";
  }
}

}  // namespace
