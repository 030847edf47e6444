// The real kvr_port on the synthetic game disc under Xvfb on lavapipe, warped into a stage with the
// scene's player: window shots after the stage start show the HUD's coin and lives counters at
// their layout rectangles in the digit pictures' colours, the water gauge, a balloon window once
// one is asked for, and at 16:9 with HUD edges the side groups moved out by the edge shift.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/layout/hud_layout.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace hud = kvr::fixtures::hud;


// A 2D point of the HUD's layout in the window. The HUD draws into the scene's 640 x 448
// viewport, one layout unit a frame pixel, and the frame fills the 480 lines of the window.
// At 16:9 the 2D span is the middle 4:3 of a wider window: `left` and `scale` map it.
struct Mapping {
  float left = 0.0f, scale = 1.0f;
  int x(float lx) const { return static_cast<int>(left + lx * scale); }
  static int y(float ly) { return static_cast<int>(ly * 480.0f / 448.0f); }
};

struct Check {
  const char* what;
  float x, y;
  const std::uint8_t* colour;
};

void expect_pixels(const Picture& p, const Mapping& m, const std::vector<Check>& checks) {
  for (const Check& c : checks) {
    const std::uint8_t* got = p.at(m.x(c.x), Mapping::y(c.y));
    EXPECT_TRUE(std::abs(got[0] - c.colour[0]) <= 6 && std::abs(got[1] - c.colour[1]) <= 6 &&
                std::abs(got[2] - c.colour[2]) <= 6)
        << c.what << " at layout (" << c.x << ", " << c.y << ") window (" << m.x(c.x) << ", " << Mapping::y(c.y)
        << "): expected " << int(c.colour[0]) << "," << int(c.colour[1]) << "," << int(c.colour[2]) << " got "
        << int(got[0]) << "," << int(got[1]) << "," << int(got[2]);
  }
}

constexpr std::uint8_t kBlack[3] = {0, 0, 0};
// The empty stage's floor below the horizon: the east half on the left of the window.
const std::uint8_t* const kFloorEast = kvr::fixtures::kTitleFloorEast;
const std::uint8_t* const kFloorWest = kvr::fixtures::kTitleFloorWest;
constexpr std::uint8_t kBalloonBlue[3] = {0x20, 0x3C, 0x78};

// Pixels just inside and just outside the rectangle's left and right edges, halfway down, and
// inside its top and bottom edges.
void edge_checks(std::vector<Check>& out, const char* what, hud::Rect r, int dx, int dy, const std::uint8_t* inside,
                 const std::uint8_t* left, const std::uint8_t* right) {
  const float x1 = static_cast<float>(r.x1 + dx), x2 = static_cast<float>(r.x2 + dx);
  const float y1 = static_cast<float>(r.y1 + dy), y2 = static_cast<float>(r.y2 + dy);
  const float my = (y1 + y2) / 2.0f;
  out.push_back({what, x1 + 1.5f, my, inside});
  out.push_back({what, x2 - 1.5f, my, inside});
  out.push_back({what, (x1 + x2) / 2.0f, y1 + 2.5f, inside});
  out.push_back({what, (x1 + x2) / 2.0f, y2 - 2.5f, inside});
  if (left != nullptr) out.push_back({what, x1 - 1.5f, my, left});
  if (right != nullptr) out.push_back({what, x2 + 1.5f, my, right});
}

// The stage-start HUD once its pop-ins have ended (play began at frame P; the coin group's
// sequence ends after 40 frames plus 80 of the last digit's motion, the lives group's after 110):
// the coin counter in the shine counter's place showing "00" (c_n3 hidden, the background there),
// and the lives counter "03" (three lives of a new game).
void expect_stage_start(const Picture& p, const Mapping& m, int edge) {
  const hud::Rect coin = hud::kCoinGroup, lives = hud::kLivesGroup;
  const int shift = hud::kShineGroup.y1 - hud::kCoinGroup.y1;
  const std::uint8_t* back = hud::kBackColour;
  std::vector<Check> checks;
  const hud::Rect* d = hud::kCounterDigits;
  edge_checks(checks, "c_n1", d[0], coin.x1 + edge, coin.y1 + shift, hud::kDigitColours[0], back, nullptr);
  edge_checks(checks, "c_n2", d[1], coin.x1 + edge, coin.y1 + shift, hud::kDigitColours[0], nullptr, back);
  edge_checks(checks, "c_n3 hidden", d[2], coin.x1 + edge, coin.y1 + shift, back, nullptr, back);
  edge_checks(checks, "c_ic", hud::kCounterIcon, coin.x1 + edge, coin.y1 + shift, hud::kIconColour, back, back);
  // Above the moved coin group: the shine group is off the screen, nothing is drawn.
  checks.push_back({"above the coin group", static_cast<float>(coin.x1 + edge + 60), static_cast<float>(coin.y1 + shift - 3), kBlack});
  edge_checks(checks, "m_n1", d[0], lives.x1 - edge, lives.y1, hud::kDigitColours[0], back, nullptr);
  edge_checks(checks, "m_n2", d[1], lives.x1 - edge, lives.y1, hud::kDigitColours[3], nullptr, back);
  edge_checks(checks, "m_ic", hud::kCounterIcon, lives.x1 - edge, lives.y1, hud::kIconColour, back, back);
  // Full health: the life meter stays hidden, its rectangle shows the sky of the empty scene.
  checks.push_back({"meter hidden", (hud::kMeter.x1 + hud::kMeter.x2) / 2.0f, 60.0f, kBlack});
  expect_pixels(p, m, checks);
}

// The balloon window's middle shows the floor, of either colour.
void expect_no_balloon(const Picture& p, const Mapping& m) {
  const std::uint8_t* got = p.at(m.x(300.0f), Mapping::y(330.0f));
  const bool floor = (got[0] == kFloorEast[0] && got[1] == kFloorEast[1] && got[2] == kFloorEast[2]) ||
                     (got[0] == kFloorWest[0] && got[1] == kFloorWest[1] && got[2] == kFloorWest[2]);
  EXPECT_TRUE(floor) << "the balloon's place shows " << int(got[0]) << "," << int(got[1]) << "," << int(got[2]);
}


std::vector<std::string> lavapipe_env() {
  return {"KVR_PORT_WARP=7", "KVR_PORT_SHOT_WINDOW=1", "SDL_AUDIO_DRIVER=dummy"};
}

// Shots at program frames (play begins at frame 208 on this disc; the director runs about two
// movement passes, the HUD's frames, per program frame): 300 after the pop-ins, 340 with the
// balloon asked for at 310 open (its window opens in a few frames and stays while it types), and the
// last of a row of shots from 344 taken before the idle player falls asleep (some 200 to 360 frames after play
// began; his sleep hides the counters again): by then his idle frames have brought the full counters
// back and the balloon's 150 frames have run out.
TEST(HudRun, StageStartCountersAndABalloonInTheWindow) {
  ScratchDir dir;
  const std::string disc = write_stage_disc(dir);
  std::vector<std::string> env = lavapipe_env();
  constexpr int kIdleFirst = 344, kIdleLast = 640, kIdleStep = 4;
  std::string shots = "KVR_PORT_SHOT=300,340";
  for (int f = kIdleFirst; f <= kIdleLast; f += kIdleStep) shots += "," + std::to_string(f);
  env.push_back(shots);
  env.push_back("KVR_PORT_HUD_BALLOON=44@310");
  env.push_back("KVR_PORT_TRACE=1");  // the director record's changes, the player's status among them
  GameProcess game(dir, env, disc);
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(kIdleLast) + ".bmp: saved",
                            GameProcess::Stream::kBoth))
      << game.both();
  const int start = play_start(game.both());
  ASSERT_GT(start, 0) << game.both();
  ASSERT_LT(start, 230) << "play began at frame " << start << ", later than the shots allow";
  EXPECT_NE(std::string::npos, game.both().find("[screen] HUD: balloon 44 asked for: shown")) << game.both();
  EXPECT_EQ(std::string::npos, game.both().find("HUD layout: pane")) << game.both();

  const Mapping m;
  Picture p;
  ASSERT_TRUE(read_bmp(dir / "shot_300.bmp", p));
  ASSERT_EQ(640, p.width);
  ASSERT_EQ(480, p.height);
  {
    SCOPED_TRACE("stage start");
    expect_stage_start(p, m, 0);
    expect_no_balloon(p, m);
  }
  ASSERT_TRUE(read_bmp(dir / "shot_340.bmp", p));
  {
    SCOPED_TRACE("balloon open");
    expect_stage_start(p, m, 0);
    std::vector<Check> checks;
    const hud::Rect w = hud::kBalloonWindow;
    // A window without frame pictures draws its content rectangle in its content colour.
    edge_checks(checks, "balloon window", hud::kBalloonContent, w.x1, w.y1, kBalloonBlue, nullptr, nullptr);
    expect_pixels(p, m, checks);
    // Just outside it, the floor (whose halves swap colours from frame to frame): not the window.
    for (const auto& [x, y] : {std::pair{w.x1 + hud::kBalloonContent.x1 - 2, 330}, std::pair{w.x1 + hud::kBalloonContent.x2 + 2, 330},
                               std::pair{320, w.y1 + hud::kBalloonContent.y1 - 3}, std::pair{320, w.y1 + hud::kBalloonContent.y2 + 3}}) {
      const std::uint8_t* got = p.at(m.x(static_cast<float>(x)), Mapping::y(static_cast<float>(y)));
      EXPECT_FALSE(got[0] == kBalloonBlue[0] && got[1] == kBalloonBlue[1] && got[2] == kBalloonBlue[2])
          << "the balloon colour outside the window at layout (" << x << ", " << y << ")";
    }
  }
  // The frame the player fell asleep at, from the record line that first shows the sleep status.
  int asleep = kIdleLast + 1;
  const std::string both = game.both();
  const std::size_t sleep = both.find(" ruvio act 0c400202 ");
  if (sleep != std::string::npos) {
    const std::size_t line = both.rfind("[trace] f", sleep);
    ASSERT_NE(std::string::npos, line);
    asleep = std::atoi(both.c_str() + line + 9);
  }
  int idleShot = kIdleFirst;
  while (idleShot + kIdleStep < asleep && idleShot + kIdleStep <= kIdleLast) idleShot += kIdleStep;
  ASSERT_LT(idleShot, asleep) << "the player fell asleep before frame " << kIdleFirst;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(idleShot) + ".bmp"), p));
  {
    SCOPED_TRACE("full counters back, balloon closed (frame " + std::to_string(idleShot) + ")");
    std::vector<Check> checks;
    const std::uint8_t* back = hud::kBackColour;
    const hud::Rect* d = hud::kCounterDigits;
    const hud::Rect coin = hud::kCoinGroup, shine = hud::kShineGroup, blue = hud::kBlueGroup;
    edge_checks(checks, "c_n2 at home", d[1], coin.x1, coin.y1, hud::kDigitColours[0], nullptr, back);
    edge_checks(checks, "c_n1 at home", d[0], coin.x1, coin.y1, hud::kDigitColours[0], back, nullptr);
    edge_checks(checks, "s_n1", d[0], shine.x1, shine.y1, hud::kDigitColours[0], back, nullptr);
    edge_checks(checks, "s_n2", d[1], shine.x1, shine.y1, hud::kDigitColours[0], nullptr, back);
    edge_checks(checks, "d_n1", d[0], blue.x1, blue.y1, hud::kDigitColours[0], back, nullptr);
    edge_checks(checks, "d_n3 hidden", d[2], blue.x1, blue.y1, back, nullptr, back);
    expect_pixels(p, m, checks);
    expect_no_balloon(p, m);
  }
}

// At 16:9 the window keeps its 640 x 480 (the aspect lock) and the 2D span is squeezed into its
// middle 480 pixels, x = 80 + 0.75 x (layout); the drawing is clipped to that span. HUD edge mode 2
// moves the groups whose span lies outside the middle quarter by 640 x (4/3 - 1) / 2 = 106.67
// units, taken as 106: the coin group right, the lives group left, so that each shows only the
// part still inside the span.
TEST(HudRun, At16By9TheSideGroupsMoveOutByTheEdgeShift) {
  ScratchDir dir;
  const std::string disc = write_stage_disc(dir);
  std::vector<std::string> env = lavapipe_env();
  env.push_back("KVR_PORT_SHOT=300");
  env.push_back("KVR_PORT_WIDESCREEN=16:9");
  env.push_back("KVR_PORT_HUD_EDGES=2");
  GameProcess game(dir, env, disc);
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_300.bmp: saved", GameProcess::Stream::kBoth)) << game.both();
  const int start = play_start(game.both());
  ASSERT_GT(start, 0) << game.both();
  ASSERT_LT(start, 230) << game.both();
  Picture p;
  ASSERT_TRUE(read_bmp(dir / "shot_300.bmp", p));
  ASSERT_EQ(640, p.width);
  Mapping m;
  m.left = 80.0f;
  m.scale = 0.75f;
  const int shift = hud::kShineGroup.y1 - hud::kCoinGroup.y1;
  const float coinY = static_cast<float>(hud::kCoinGroup.y1 + shift + 16);  // the middle of the coin row
  const float livesY = static_cast<float>(hud::kLivesGroup.y1 + 16);
  const float coin = static_cast<float>(hud::kCoinGroup.x1 + 106), lives = static_cast<float>(hud::kLivesGroup.x1 - 106);
  const std::uint8_t* back = hud::kBackColour;
  expect_pixels(p, m,
                {// The coin icon (4-28 in its group) and the first digit (56-80) moved right; the
                 // second digit (80-104) lies past the span's right edge (layout 640).
                 {"c_ic moved", coin + 16.0f, coinY, hud::kIconColour},
                 {"c_n1 moved", coin + 57.5f, coinY, hud::kDigitColours[0]},
                 {"past the span", coin + 90.0f, coinY, kBlack},
                 // Where the icon would be without the shift: nothing.
                 {"c_ic unmoved place", static_cast<float>(hud::kCoinGroup.x1) + 16.0f, coinY, kBlack},
                 // The lives group moved left: its second digit (80-104, at -2 to 22) shows from the
                 // span's left edge (layout 0), its background to 62.
                 {"m_n2 moved", lives + 92.0f, livesY, hud::kDigitColours[3]},
                 {"m_ba moved", lives + 130.0f, livesY, back},
                 {"past the lives group", lives + 170.0f, livesY, kBlack},
                 {"m_n2 unmoved place", static_cast<float>(hud::kLivesGroup.x1) + 92.0f, livesY, kBlack}});
}

}  // namespace
