// The scenario select in the real kvr_port_eu on the European synthetic disc, on lavapipe under
// Xvfb. The player is in area 7's stage (KVR_PORT_WARP); the shines of area 2's scenarios 0 and 3
// are marked collected and the stage asks for area 2 with its scenario open (KVR_PORT_DEBUG_CALL),
// which takes the game to its scenario select. A key (J, the d-pad's left) moves the cursor. The
// screen asks for a window shot whenever its menu has waited for input (KVR_PORT_SCENARIO_SHOTS);
// both are checked at the gradient's corners, the icons' rectangles and the shines' places through
// the camera, worked out from the fixture and the screen's geometry.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/select_archive.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace fx = kvr::fixtures;
namespace sel = kvr::fixtures::select;

std::string rgb(const std::uint8_t* at) {
  return std::to_string(at[0]) + "," + std::to_string(at[1]) + "," + std::to_string(at[2]);
}

// A point of the menu's 640 x 480 layout in the window shot.
const std::uint8_t* layout_at(const Picture& p, double x, double y) {
  return p.at(static_cast<int>(screen_window_x(x) + 0.5), static_cast<int>(screen_window_y(y) + 0.5));
}

// Scenario i's shine on the carousel turned to `angle` degrees: on the ellipse x = 300 + 1500 sin t,
// z = -9000 + 9000 cos t at y = 160, its quad's centre 60 above its feet (the fixture's model), seen
// from (300, 240, 1300) towards -z with a 30-degree field of view over the 640 x 448 frame. Returns
// the frame point and the quad's half side in frame pixels.
struct Projected {
  double x, y, half;
};
Projected shine_in_frame(int scenario, int angle) {
  const double t = (scenario * 40 + angle) * 3.14159265358979 / 180.0;
  const double x = 300.0 + 1500.0 * std::sin(t), z = -9000.0 + 9000.0 * std::cos(t);
  const double depth = 1300.0 - z;
  const double tanHalf = std::tan(15.0 * 3.14159265358979 / 180.0);
  const double scaleY = 224.0 / (depth * tanHalf);
  const double scaleX = 320.0 / (depth * tanHalf * 4.0 / 3.0);
  return {320.0 + (x - 300.0) * scaleX, 224.0 - (160.0 + 60.0 - 240.0) * scaleY, 60.0 * scaleY};
}

void expect_shine(const Picture& p, int scenario, int angle, const std::uint8_t* colour, const std::string& what) {
  const Projected s = shine_in_frame(scenario, angle);
  // The bob moves it at most 10 units: a quarter of its half side at most.
  for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {-0.4, 0.0}, {0.4, 0.0}}) {
    const std::uint8_t* at = at_frame(p, s.x + dx * s.half, s.y + dy * s.half);
    EXPECT_TRUE(near(at, colour[0], colour[1], colour[2], 6)) << what << " scenario " << scenario << " at frame ("
                                                               << s.x + dx * s.half << ", " << s.y << "): " << rgb(at);
  }
}

// The gradient of area 2 starts at A = (255, 255, 0), B = (0, 255, 0) with the steps 3, 1, 5. On
// its first frame B's red is already at 0: the steps become 4, 2, 0, so that A's red falls by 2 a
// frame while B's blue rises by 2 (their sum stays 255); when B's blue reaches 255 (A's red is 0
// then) they become 5, 3, 1: B's green falls by 2 while A's blue rises by 2 (their sum stays 255).
// Whichever of the two the shot shows, the two other corners are the channel-wise mean.
void expect_gradient(const Picture& p, const std::string& what) {
  const std::uint8_t* tl = p.at(3, 3);
  const std::uint8_t* tr = p.at(p.width - 4, 3);
  const std::uint8_t* bl = p.at(3, p.height - 4);
  const std::uint8_t* br = p.at(p.width - 4, p.height - 4);
  const bool first = br[2] < 250;
  const std::string where = what + (first ? " (A's red falling)" : " (B's green falling)") + ": corners " + rgb(tl) +
                            " and " + rgb(br);
  EXPECT_NEAR(tl[1], 255, 3) << where;
  EXPECT_NEAR(br[0], 0, 3) << where;
  if (first) {
    EXPECT_NEAR(tl[2], 0, 3) << where;
    EXPECT_NEAR(br[1], 255, 3) << where;
    EXPECT_NEAR(tl[0] + br[2], 255, 6) << where;
  } else {
    EXPECT_NEAR(tl[0], 0, 3) << where;
    EXPECT_NEAR(tl[2] + br[1], 255, 6) << where;
  }
  for (const std::uint8_t* mean : {tr, bl}) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(mean[c], (tl[c] + br[c]) / 2, 4) << where << ", mean " << rgb(mean);
  }
}

// Icon k of an odd count at its rectangle's middle and near its corners.
void expect_icon(const Picture& p, int k, int r, int g, int b, const std::string& what) {
  const double x = sel::kIconOddX0 + sel::kIconStep * k, y = sel::kIconY, side = sel::kIconSide;
  for (const auto& [fx_, fy] : {std::pair{0.5, 0.5}, {0.15, 0.15}, {0.85, 0.85}}) {
    const std::uint8_t* at = layout_at(p, x + fx_ * side, y + fy * side);
    EXPECT_TRUE(near(at, r, g, b, 4)) << what << " icon i_o" << k << " at +" << fx_ << "," << fy << ": " << rgb(at);
  }
}

TEST(SelectRun, AreaTwosScenarioSelectShowsItsMenuAndCarousel) {
  ScratchDir dir;
  fx::GameDiscOptions options;
  options.gameId = "RQVP5X";
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene())});
  const std::string disc = write_disc(dir, options);
  GameProcess game(dir,
                   {"KVR_PORT_WARP=7", "KVR_PORT_DEBUG_CALL=flag10000@+10|flag10003@+10|stage2@+30",
                    "KVR_PORT_SCENARIO_SHOTS=1", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_KEYSCRIPT=s8+200:J",
                    "SDL_AUDIO_DRIVER=dummy"},
                   disc, KVR_PORT_EU_EXE);
  ASSERT_TRUE(game.wait_for("[port] screenshot scenario_2.bmp: saved", GameProcess::Stream::kErr)) << game.both();
  const std::string out = game.out();
  EXPECT_NE(out.find("[port] TApplication state 8 (area 2/255)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[screen] scenario select: area 2, 5 offered, cursor 4, at frame "), std::string::npos) << out;
  EXPECT_NE(out.find(": cursor 4, carousel angle -160\n"), std::string::npos) << out;
  EXPECT_NE(out.find(": cursor 3, carousel angle -120\n"), std::string::npos) << out;

  const int yellow[3] = {sel::kIconColour[0], sel::kIconColour[1], sel::kIconColour[2]};
  const int grey = sel::kEmptyMarkLevel;
  for (int shot : {1, 2}) {
    const std::string what = "shot " + std::to_string(shot);
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("scenario_" + std::to_string(shot) + ".bmp"), p)) << what;
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    expect_gradient(p, what);
    // Scenarios 0 to 4 on i_o1 .. i_o5: 0 and 3 collected show the icon image, 2 (never the cursor
    // here) the not-collected mark.
    expect_icon(p, 1, yellow[0], yellow[1], yellow[2], what);
    expect_icon(p, 3, grey, grey, grey, what);
    if (shot == 1) expect_icon(p, 4, yellow[0], yellow[1], yellow[2], what);
    // The cursor's shine in front of the camera (z 0: its colour animation's least frame, 30), its
    // neighbour 40 degrees round the ellipse at z = -9000 + 9000 cos 40 (frame trunc(0.05 x 2106)
    // = 105, past the frame-30 colour; the shorter animation of an uncollected one ends before).
    const int angle = shot == 1 ? -160 : -120;
    const int cursor = shot == 1 ? 4 : 3;
    expect_shine(p, cursor, angle, shot == 1 ? sel::kEmptyAt30 : sel::kShineAt30, what);
    expect_shine(p, shot == 1 ? 3 : 2, angle, shot == 1 ? sel::kShineLater : sel::kEmptyLater, what);
  }
}

}  // namespace
