// The real kvr_port on the synthetic game disc under Xvfb on lavapipe, warped into a stage with the
// scene's player: window shots after the stage start show the HUD's coin and lives counters at
// their layout rectangles in the digit pictures' colours, a balloon window with its text in the
// game font's boxes once one is asked for, and at 16:9 with HUD edges the side groups moved out by
// the edge shift; with the water gun worn, the gauge's fill falls while R sprays the tank empty
// and the icon follows the nozzle the X button swaps in; a hurt player's life meter in its health
// colours, and the hover nozzle's full charge pulsing in the gauge's background.

#include <array>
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
#include "tools/fixtures/scene/scene_writer.h"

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
  static int y(float ly) { return hud_window_y(ly); }
};

struct Check {
  const char* what;
  float x, y;
  const std::uint8_t* colour;
};

void expect_pixels(const Picture& p, const Mapping& m, const std::vector<Check>& checks) {
  for (const Check& c : checks) {
    if (!p.inside(m.x(c.x), Mapping::y(c.y))) {
      ADD_FAILURE() << c.what << " at layout (" << c.x << ", " << c.y << ") lies outside the shot";
      continue;
    }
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

// The program frame logged after `text`, -1 when it is not logged.
int logged_frame(const std::string& out, const std::string& text) {
  const std::size_t at = out.find(text);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + text.size());
}

// The HUD's trace line of each drawn frame: its balloon window's state, the bytes typed, the
// frames left to show, and the coin counter's shown value and target.
struct HudFrame {
  int frame = -1, balloon = 0, left = 0, coins = 0, target = 0;
  unsigned typed = 0;
};

std::vector<HudFrame> hud_frames(const std::string& out) {
  std::vector<HudFrame> frames;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    HudFrame h;
    const std::size_t at = line.find(" balloon ");
    if (line.rfind("[trace] hud frame ", 0) == 0 && at != std::string::npos &&
        std::sscanf(line.c_str(), "[trace] hud frame %d", &h.frame) == 1 &&
        std::sscanf(line.c_str() + at, " balloon %d typed %u left %d coins %d of %d", &h.balloon, &h.typed, &h.left, &h.coins,
                    &h.target) == 5) {
      frames.push_back(h);
    }
  }
  return frames;
}

// A coin count switch that is not COUNT@+N (here a count past 32 bits) is refused once with a
// message, and the stage plays on with the disc's coins.
TEST(HudRun, AGarbledCoinCountSwitchIsRefusedAndTheStagePlaysOn) {
  ScratchDir dir;
  const std::string disc = write_stage_disc(dir);
  std::vector<std::string> env = lavapipe_env();
  env.push_back("KVR_PORT_SHOT=240");
  env.push_back("KVR_PORT_HUD_COINS=99999999999@+1");
  GameProcess game(dir, env, disc);
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_240.bmp: saved", GameProcess::Stream::kBoth)) << game.both();
  const std::string both = game.both();
  const std::string refused = "[screen] HUD: KVR_PORT_HUD_COINS \"99999999999@+1\" is not COUNT@+N (COUNT 0 to 999): not used\n";
  const std::size_t at = both.find(refused);
  EXPECT_NE(std::string::npos, at) << both;
  EXPECT_EQ(std::string::npos, both.find(refused, at + 1)) << "refused more than once";
  EXPECT_EQ(std::string::npos, both.find("HUD: coins set to")) << both;
  EXPECT_GT(play_start(both), 0) << both;
}

// A row of shots every 4 program frames from 180. The director runs four movement passes per game
// frame and the HUD's counting, typing and display time once, in the frame's last; a game frame
// takes one program frame or two as the host keeps up, so the HUD's states are found in program
// frames from the log, never assumed. The balloon is asked for on the 160th pass in play (40 game
// frames in, after the pop-ins' 30), the coin count set to 12 on the 200th; the stick is pushed
// for two game frames 60 in, so that the player, standing again, brings the full counters back
// some 50 frames later (their drop-in takes some 30 more) and falls asleep some 180 later; the
// balloon stands its 150 game frames and is gone some 230 in. The stage start is the last shot before the
// ask, the open balloon a shot between its typed text and its closing, the full counters (the
// coin counter at 12) the last shot before the player falls asleep, and the closed balloon a shot
// after it has gone. The trace of each drawn frame shows the rates: the coins one a frame, two
// bytes typed a frame, and 150 frames of display. Each shot is read as the picture of the frame the
// program says it was copied in: the HUD drawn in that frame, whenever the host presented it.
TEST(HudRun, StageStartCountersAndABalloonInTheWindow) {
  ScratchDir dir;
  const std::string disc = write_stage_disc(dir);
  std::vector<std::string> env = lavapipe_env();
  constexpr int kFirstShot = 180, kLastShot = 720, kShotStep = 4, kCoins = 12;
  std::string shots = "KVR_PORT_SHOT=";
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (f == kFirstShot ? "" : ",") + std::to_string(f);
  env.push_back(shots);
  env.push_back("KVR_PORT_HUD_BALLOON=44@+160");
  env.push_back("KVR_PORT_HUD_COINS=" + std::to_string(kCoins) + "@+200");
  env.push_back("KVR_PORT_TRACE=1,hud");  // the director record's changes, the player's status among them
  env.push_back("KVR_PORT_PADSCRIPT=+60-62:S0");
  GameProcess game(dir, env, disc);
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved",
                            GameProcess::Stream::kBoth))
      << game.both();
  const std::string both = game.both();
  const int start = play_start(both);
  ASSERT_GT(start, 0) << both;
  const int asked = logged_frame(both, "[screen] HUD: balloon 44 asked for at frame ");
  ASSERT_GT(asked, start) << both;
  EXPECT_NE(std::string::npos, both.find("[screen] HUD: balloon 44 asked for at frame " + std::to_string(asked) + ": shown"))
      << both;
  const int typed = logged_frame(both, "[screen] HUD: balloon typed at frame ");
  const int closing = logged_frame(both, "[screen] HUD: balloon closing at frame ");
  const int closed = logged_frame(both, "[screen] HUD: balloon closed at frame ");
  ASSERT_TRUE(typed > asked && closing > typed && closed >= closing) << both;
  ASSERT_GT(logged_frame(both, "[screen] HUD: coins set to " + std::to_string(kCoins) + " at frame "), asked) << both;
  EXPECT_EQ(std::string::npos, both.find("HUD layout: pane")) << both;

  // The rates, drawn frame by drawn frame: message 44 ("THE SIGN SAYS WAIT HERE", 23 bytes) typed
  // two bytes a frame, then shown 150 frames, one off its time each; the coins from 0 to 12 one a
  // frame from the first frame that has the new target.
  const std::vector<HudFrame> frames = hud_frames(both);
  ASSERT_FALSE(frames.empty()) << both;
  int typing = 0, showing = 0, counting = 0;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const HudFrame& a = frames[i - 1];
    const HudFrame& b = frames[i];
    if (a.balloon == 2 && b.balloon == 2) {
      ++typing;
      EXPECT_EQ(a.typed + 2, b.typed) << "typing, drawn at frame " << b.frame;
    }
    if (b.balloon == 3) {
      ++showing;
      if (a.balloon == 3) {
        EXPECT_EQ(a.left - 1, b.left) << "showing, drawn at frame " << b.frame;
      }
    }
    if (b.target == kCoins && b.coins != a.coins) {
      ++counting;
      EXPECT_EQ(a.coins + 1, b.coins) << "counting, drawn at frame " << b.frame;
      EXPECT_EQ(a.target == kCoins ? a.coins + 1 : 1, b.coins) << "the first count comes with the new target, drawn at frame " << b.frame;
    }
  }
  EXPECT_EQ(11, typing) << "bytes 1 to 22 on eleven frames; the 23rd ends the typing";
  EXPECT_EQ(150, showing);
  EXPECT_EQ(kCoins, counting);
  EXPECT_EQ(kCoins, frames.back().coins);

  // Each shot by the HUD drawing its picture holds: the one the trace logs in the frame the program
  // says the picture was copied in. A state logged in a frame may come after that frame's drawing,
  // so the drawings' own lines say what a shot shows.
  std::vector<std::pair<int, HudFrame>> shown;  // shot, its drawing
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) {
    const int copied = shot_copied_in(both, f);
    for (const HudFrame& h : frames)
      if (h.frame == copied) shown.push_back({f, h});
  }
  // The first shot from `from` on, or the last before `to`, whose drawing `holds`; -1 when none.
  const auto firstFrom = [&](int from, auto holds) {
    for (const auto& [shot, h] : shown)
      if (shot >= from && holds(h)) return shot;
    return -1;
  };
  const auto lastBefore = [&](int to, auto holds) {
    int found = -1;
    for (const auto& [shot, h] : shown) found = h.frame < to && holds(h) ? shot : found;
    return found;
  };
  const auto copiedIn = [&](int shot) { return shot_copied_in(both, shot); };
  int opening = -1;  // the first drawing of the balloon
  for (const HudFrame& h : frames) opening = opening < 0 && h.balloon != 0 ? h.frame : opening;
  ASSERT_GT(opening, 0) << both;

  const Mapping m;
  Picture p;
  const int before = lastBefore(opening, [](const HudFrame&) { return true; });
  ASSERT_GT(before, 0) << "the balloon was first drawn at frame " << opening << ", before the shots";
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(before) + ".bmp"), p));
  ASSERT_EQ(640, p.width);
  ASSERT_EQ(480, p.height);
  {
    SCOPED_TRACE("stage start (shot " + std::to_string(before) + ", frame " + std::to_string(copiedIn(before)) + ")");
    expect_stage_start(p, m, 0);
    expect_no_balloon(p, m);
  }
  // Typed whole and not yet closing (the closing's first pass already hides the text).
  const int open = firstFrom(kFirstShot, [](const HudFrame& h) { return h.balloon == 3; });
  ASSERT_GT(open, 0) << "no shot while the balloon's text stood, from frame " << typed << " to " << closing;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(open) + ".bmp"), p));
  {
    SCOPED_TRACE("balloon open (shot " + std::to_string(open) + ", frame " + std::to_string(copiedIn(open)) + ")");
    // The counters are not checked here: a loaded slow build's idle frames may already have begun to
    // stow them by this shot (the idle rows below follow that).
    std::vector<Check> checks;
    const hud::Rect w = hud::kBalloonWindow;
    // A window without frame pictures draws its content rectangle in its content colour: below the
    // text, at its left and right edges halfway down and above its bottom edge.
    const float cx1 = static_cast<float>(w.x1 + hud::kBalloonContent.x1), cx2 = static_cast<float>(w.x1 + hud::kBalloonContent.x2);
    const float cy1 = static_cast<float>(w.y1 + hud::kBalloonContent.y1), cy2 = static_cast<float>(w.y1 + hud::kBalloonContent.y2);
    checks.push_back({"balloon window, left", cx1 + 1.5f, (cy1 + cy2) / 2.0f, kBalloonBlue});
    checks.push_back({"balloon window, right", cx2 - 1.5f, (cy1 + cy2) / 2.0f, kBalloonBlue});
    checks.push_back({"balloon window, bottom", (cx1 + cx2) / 2.0f, cy2 - 2.5f, kBalloonBlue});
    // Message 44, "THE SIGN SAYS WAIT HERE", typed in the game font's boxes from the content's
    // top-left corner: glyph k of a line at x + 14 k, 12 wide, then 2 of the window's colour; the
    // box is 224 wide, so the first line holds the 16 glyphs whose advance ends by 224 ("THE SIGN
    // SAYS WA") and the second the rest, 18 lines lower; each line's boxes cover its top 16 lines
    // at least from 4 below the line's top to 12 below it. A space shows the window.
    const std::string text = "THE SIGN SAYS WAIT HERE";
    constexpr std::uint8_t kWhite[3] = {255, 255, 255};
    for (std::size_t i = 0; i < text.size(); ++i) {
      const float x = cx1 + 14.0f * static_cast<float>(i % 16), y = cy1 + 18.0f * static_cast<float>(i / 16) + 9.0f;
      const std::string what = std::string("glyph ") + std::to_string(i) + " '" + text[i] + "'";
      checks.push_back({text[i] == ' ' ? "space" : "glyph", x + 6.0f, y, text[i] == ' ' ? kBalloonBlue : kWhite});
      checks.push_back({"after a glyph", x + 13.0f, y, kBalloonBlue});
    }
    // After the last glyph of the second line, the window.
    checks.push_back({"after the text", cx1 + 14.0f * 7.0f + 6.0f, cy1 + 18.0f + 9.0f, kBalloonBlue});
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
  int asleep = kLastShot + 1;
  const std::size_t sleep = both.find(" ruvio act 0c400202 ");
  if (sleep != std::string::npos) {
    const std::size_t line = both.rfind("[trace] f", sleep);
    ASSERT_NE(std::string::npos, line);
    asleep = std::atoi(both.c_str() + line + 9);
  }
  const int idleShot = lastBefore(asleep, [](const HudFrame& h) { return h.coins == kCoins; });
  ASSERT_GT(idleShot, 0) << "no shot of the full count before the player fell asleep at frame " << asleep;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(idleShot) + ".bmp"), p));
  {
    SCOPED_TRACE("full counters back, 12 coins (shot " + std::to_string(idleShot) + ", frame " +
                 std::to_string(copiedIn(idleShot)) + ")");
    std::vector<Check> checks;
    const std::uint8_t* back = hud::kBackColour;
    const hud::Rect* d = hud::kCounterDigits;
    const hud::Rect coin = hud::kCoinGroup, shine = hud::kShineGroup, blue = hud::kBlueGroup;
    edge_checks(checks, "c_n2 at home", d[1], coin.x1, coin.y1, hud::kDigitColours[kCoins % 10], nullptr, back);
    edge_checks(checks, "c_n1 at home", d[0], coin.x1, coin.y1, hud::kDigitColours[kCoins / 10], back, nullptr);
    edge_checks(checks, "s_n1", d[0], shine.x1, shine.y1, hud::kDigitColours[0], back, nullptr);
    edge_checks(checks, "s_n2", d[1], shine.x1, shine.y1, hud::kDigitColours[0], nullptr, back);
    edge_checks(checks, "d_n1", d[0], blue.x1, blue.y1, hud::kDigitColours[0], back, nullptr);
    edge_checks(checks, "d_n3 hidden", d[2], blue.x1, blue.y1, back, nullptr, back);
    expect_pixels(p, m, checks);
  }
  const int gone = firstFrom(open, [](const HudFrame& h) { return h.balloon == 0; });
  ASSERT_GT(gone, 0) << "no shot after the balloon was gone at frame " << closed;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(gone) + ".bmp"), p));
  {
    SCOPED_TRACE("balloon closed (shot " + std::to_string(gone) + ", frame " + std::to_string(copiedIn(gone)) + ")");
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

// The stage with the player wearing the gun with a full tank (2100 units, given in hundredths) and
// the spray nozzle, whose parameter file makes each drop cost 10 units; `params` adds files.
std::string write_gun_stage_disc(const ScratchDir& dir,
                                 std::vector<std::pair<std::string, std::vector<std::uint8_t>>> params = {}) {
  namespace fx = kvr::fixtures;
  fx::StageOptions stage;
  stage.player = fx::gun_player_block();
  fx::StageGround ground;
  ground.params = {{"ruvio/watergun/nozzledeform.prm",
                    fx::param_file({{fx::param_name_hash("mDecRate"), "mDecRate", 2, fx::be16(10)}})}};
  for (auto& file : params) ground.params.push_back(std::move(file));
  fx::GameDiscOptions options;
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene(stage), ground)});
  return write_disc(dir, options);
}

// A colour of alpha a drawn over the floor, of either of its colours: (c a + f (255 - a)) / 255.
void expect_over_floor(const Picture& p, const Mapping& m, const char* what, float x, float y, std::array<int, 3> c, int a) {
  if (!p.inside(m.x(x), Mapping::y(y))) {
    ADD_FAILURE() << what << " at layout (" << x << ", " << y << ") lies outside the shot";
    return;
  }
  const std::uint8_t* got = p.at(m.x(x), Mapping::y(y));
  bool any = false;
  for (const std::uint8_t* floor : {kFloorEast, kFloorWest}) {
    bool near = true;
    for (int i = 0; i < 3; ++i) near = near && std::abs(got[i] - (c[i] * a + floor[i] * (255 - a) + 127) / 255) <= 6;
    any = any || near;
  }
  EXPECT_TRUE(any) << what << " at layout (" << x << ", " << y << "): got " << int(got[0]) << "," << int(got[1]) << ","
                   << int(got[2]);
}

struct Gauge {
  int frame = -1;
  unsigned water = 0, tank = 0;
  int nozzle = -1, icon = -1, iconY = 0, shown = 0, charge = 0, max = 0, pulse = 0, meter = 0, segments = 0;
  // Over the frames around a shot: the charge's range, and whether the icon held still.
  int chargeLow = 0, chargeHigh = 0;
  bool iconStill = true;
};

std::vector<Gauge> gauges_of(const std::string& out) {
  std::vector<Gauge> gauges;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    Gauge g;
    if (std::sscanf(line.c_str(),
                    "[trace] hud frame %d water %u tank %u nozzle %d icon %d at %d shown %d charge %d of %d pulse %d meter %d of %d",
                    &g.frame, &g.water, &g.tank, &g.nozzle, &g.icon, &g.iconY, &g.shown, &g.charge, &g.max, &g.pulse, &g.meter,
                    &g.segments) == 12) {
      gauges.push_back(g);
    }
  }
  return gauges;
}

// The gauge in the window: the water group at home (24, 360), its tank "w_t0" at 8-56 x 8-72
// inside, so on the screen x 32-80, y 368-432. The HUD draws in order: the layers, each a quad of
// its white picture (rows t) under its mask whose rows are read at t + (1 - k) r, alpha 0 in the
// mask's top half, 255 in its bottom half (nearest texels): "w_t3" (0, 180, 240) from y 378,
// k = 0.13, then "w_t2" (100, 220, 255) from y 375, k = 0.161, each 48 high; then the white fill
// "w_t1" from y = 368 + int((1 - r) x 47 - 0.5) + 1 down to 432, opaque at r = 1, of alpha 80
// otherwise. So at r = 1 the tank is white from y 369; at a part r a point a few lines below the
// fill's top shows the fill over "w_t2": (255 x 80 + c x 175) / 255 per channel, and a few lines
// above it "w_t2" alone, once w_t2's mask is opaque there: y >= 375 + 48 (0.5 - 0.839 r).
// The nozzle icon "nz0<n>" (60-88 x 8-36 in the group) shows its own colour.
// The hover nozzle's charge, held R rising it 50 a frame to 4500: the background "w_ba" (the group's
// 0-96 square, "hud_clear.bti": black, alpha 0) shows register 1 of its colours, (0, 0, 255) at
// alpha 120 over the floor, above the level 360 + int(96 (1 - q / m)) and (255, 63, 63) at alpha
// 200 below it, in the strip at x 88-96 of the group that nothing else covers.
// The pad script counts game frames from the play's start and the shots program frames, of which a
// game frame takes one or two as the host keeps up; and a loaded host starts play sooner in program
// frames (fewer of them pass while the stage loads). So the first R comes 80 game frames in, some
// 50 after the gauge has popped in, which is 50 program frames at least of a full tank, and the
// shots begin at 120, before any play start.
TEST(HudRun, TheWaterGaugeFallsWhileRIsHeldAndTheWornNozzleIsShown) {
  constexpr int kFirstShot = 120, kLastShot = 880;
  ScratchDir dir;
  const std::string disc = write_gun_stage_disc(dir);
  std::vector<std::string> env = lavapipe_env();
  std::string shots = "KVR_PORT_SHOT=";
  for (int f = kFirstShot; f <= kLastShot; f += 8) shots += (f == kFirstShot ? "" : ",") + std::to_string(f);
  env.push_back(shots);
  env.push_back("KVR_PORT_TRACE=hud");
  env.push_back("KVR_PORT_PADSCRIPT=+80-140:R,+200-204:X,+300-340:R");
  GameProcess game(dir, env, disc);
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", GameProcess::Stream::kBoth))
      << game.both();
  const std::vector<Gauge> gauges = gauges_of(game.out());
  ASSERT_FALSE(gauges.empty()) << game.both();
  // The gauge drawn in the shot's frame: the trace lines of the frames around it (the program's
  // frame count runs at the display's rate, two to a game frame), taken only when they agree on the
  // water, the nozzle and the gauge being shown; the charge's range over them and whether the icon
  // held still.
  auto at = [&](int frame) {
    Gauge found;
    bool agree = true;
    for (const Gauge& g : gauges) {
      if (g.frame < frame - 2 || g.frame > frame + 2) continue;
      Gauge next = g;
      if (found.frame >= 0) {
        if (g.water != found.water || g.nozzle != found.nozzle || g.shown != found.shown) agree = false;
        next.chargeLow = std::min(found.chargeLow, g.charge);
        next.chargeHigh = std::max(found.chargeHigh, g.charge);
        next.iconStill = found.iconStill && g.iconY == found.iconY;
      } else {
        next.chargeLow = next.chargeHigh = g.charge;
      }
      found = next;
    }
    return agree ? found : Gauge{};
  };
  const Mapping m;
  const float gx = static_cast<float>(hud::kWaterGroup.x1), gy = static_cast<float>(hud::kWaterGroup.y1);
  const float tankTop = gy + hud::kTank.y1;
  constexpr std::uint8_t kWhite[3] = {255, 255, 255};
  constexpr std::uint8_t kLayer2[3] = {100, 220, 255};
  const std::uint8_t kOver[3] = {static_cast<std::uint8_t>((255 * 80 + 100 * 175 + 127) / 255),
                                 static_cast<std::uint8_t>((255 * 80 + 220 * 175 + 127) / 255), 255};
  int full = 0, part = 0, swapped = 0, charged = 0;
  unsigned lowest = 2100;
  for (int f = kFirstShot; f <= kLastShot; f += 8) {
    const Gauge g = at(f);
    SCOPED_TRACE("shot " + std::to_string(f) + " water " + std::to_string(g.water) + " tank " + std::to_string(g.tank));
    if (g.frame < 0 || g.shown == 0 || g.tank == 0) continue;
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p));
    const float r = static_cast<float>(g.water) / static_cast<float>(g.tank);
    const float top = tankTop + static_cast<float>(static_cast<int>((1.0f - r) * 47.0f - 0.5f) + 1);
    const float x = gx + 32.0f;
    std::vector<Check> checks;
    if (g.water == g.tank) {
      checks.push_back({"full tank", x, tankTop + 3.5f, kWhite});
      checks.push_back({"full tank", x, tankTop + 60.5f, kWhite});
      ++full;
    } else if (r > 0.2f && r < 0.8f) {
      const float layer = 375.0f + 48.0f * (0.5f - 0.839f * r);
      checks.push_back({"below the fill's top", x, top + 3.5f, kOver});
      if (top - 3.5f > layer + 2.0f) checks.push_back({"above the fill's top", x, top - 3.5f, kLayer2});
      ++part;
      lowest = std::min(lowest, g.water);
    }
    // The icon of the worn nozzle: kind 0 "nz01", kind 4 (the hover nozzle) "nz02".
    const int icon = g.nozzle == 0 ? 1 : g.nozzle == 4 ? 2 : 0;
    EXPECT_EQ(icon, g.icon);
    if (icon != 0 && g.iconStill) {
      const hud::Rect n = hud::kNozzleIcon;
      checks.push_back({"nozzle icon", gx + n.x1 + 6.5f, gy + static_cast<float>(n.y1 + n.y2) / 2.0f + static_cast<float>(g.iconY),
                        hud::kNozzleColours[icon - 1]});
      swapped += icon == 2 ? 1 : 0;
    }
    expect_pixels(p, m, checks);
    if (g.max > 0 && g.chargeLow > 0 && g.chargeHigh < g.max) {
      auto level = [&](int q) {
        return gy + static_cast<float>(static_cast<int>(96.0f * (1.0f - static_cast<float>(q) / static_cast<float>(g.max))));
      };
      const float sx = gx + 93.5f, above = level(g.chargeHigh) - 3.5f, under = level(g.chargeLow) + 3.5f;
      // The gauge reaches below the 448-line frame: a level that low has no pixels to check.
      constexpr float kFrameBottom = 447.0f;
      bool checked = false;
      if (above > gy + 2.0f && above < kFrameBottom) {
        expect_over_floor(p, m, "tank above the charge", sx, above, {0, 0, 255}, 120);
        checked = true;
      }
      if (under < gy + 94.0f && under < kFrameBottom) {
        expect_over_floor(p, m, "tank below the charge", sx, under, {255, 63, 63}, 200);
        checked = true;
      }
      charged += checked ? 1 : 0;
    }
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(charged, 0) << "no shot of the hover nozzle charging";
  EXPECT_GT(full, 0) << "no shot of the full tank";
  EXPECT_GT(part, 0) << "no shot of a part-filled tank";
  EXPECT_LE(lowest, 1100u) << "the water fell to " << lowest;
  EXPECT_GT(swapped, 0) << "no shot of the hover nozzle's icon";
}

// A player of three health points with the hover nozzle, whose charge, once full, is held for 400
// frames. The life meter ("l_0" at 264-376 x 16-128) shows three segments in the health colours:
// its background "l_ba" (the white picture) in (255, 76, 0) at alpha 200 over the black sky,
// (200, 60, 0); segments 1-3 (at x 8 + 12 (k - 1), 10 wide, y 96-106 in the meter; the blink grows
// them by 5 at most) white, the fourth's place the background. Full, the charge leaves no blue part:
// the whole of "w_ba" shows register 1 of the pulse at pulse frame n, (255, 63 + int(19.2 t),
// 64 - int(6.3 t)) at alpha 200 with t = n for n 0-9 and 25 - n for 15-24, and (255, 255, 0) for
// n 10-14, in the strip at x 88-96 of the water group; over the floor, or over the sky should the
// hovering player's camera show it there.
TEST(HudRun, TheFullChargePulsesAndTheMeterShowsThreeSegments) {
  namespace fx = kvr::fixtures;
  // Shots 10 frames apart: no multiple of the pulse's period in program frames (some 12, each
  // draw, every other frame, 4 pulse frames on), so they catch it at many of its frames.
  constexpr int kFirstShot = 240, kLastShot = 900, kShotStep = 10;
  ScratchDir dir;
  const std::string disc = write_gun_stage_disc(
      dir, {{"ruvio/ruvio.prm", fx::param_file({{fx::param_name_hash("mHPMax"), "mHPMax", 2, fx::be16(3)}})},
            {"ruvio/watergun/nozzletrghover.prm",
             fx::param_file({{fx::param_name_hash("mTriggerTime"), "mTriggerTime", 2, fx::be16(400)}})}});
  std::vector<std::string> env = lavapipe_env();
  std::string shots = "KVR_PORT_SHOT=";
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (f == kFirstShot ? "" : ",") + std::to_string(f);
  env.push_back(shots);
  env.push_back("KVR_PORT_TRACE=hud");
  env.push_back("KVR_PORT_PADSCRIPT=+30-34:X,+70-300:R");
  GameProcess game(dir, env, disc);
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", GameProcess::Stream::kBoth))
      << game.both();
  const std::vector<Gauge> gauges = gauges_of(game.out());
  ASSERT_FALSE(gauges.empty()) << game.both();
  // Pulse frame n's register 1, by hand.
  constexpr std::uint8_t kPulseG[10] = {63, 82, 101, 120, 139, 159, 178, 197, 216, 235};
  constexpr std::uint8_t kPulseB[10] = {64, 58, 52, 46, 39, 33, 27, 20, 14, 8};
  auto pulse = [&](int n) -> std::array<int, 3> {
    if (n >= 10 && n <= 14) return {255, 255, 0};
    const int t = n <= 9 ? n : 25 - n;
    if (t == 10) return {255, 255, 1};
    return {255, kPulseG[t], kPulseB[t]};
  };
  const Mapping m;
  const float gx = static_cast<float>(hud::kWaterGroup.x1), gy = static_cast<float>(hud::kWaterGroup.y1);
  int pulsed = 0, metered = 0;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) {
    // The draws a shot may show: those of its frame and the few before it.
    std::vector<const Gauge*> drawn;
    for (const Gauge& g : gauges) {
      if (g.frame >= f - 4 && g.frame <= f) drawn.push_back(&g);
    }
    if (drawn.empty()) continue;
    bool full = true, bright = true, meter = true;
    for (const Gauge* g : drawn) {
      full = full && g->shown == 1 && g->max > 0 && g->charge == g->max;
      bright = bright && g->pulse >= 3 && g->pulse <= 22;
      meter = meter && g->meter == 2 && g->segments == 3;
    }
    if (!(full && bright) && !(meter && metered == 0)) continue;
    SCOPED_TRACE("shot " + std::to_string(f));
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p));
    if (meter && metered == 0) {
      const float mx = static_cast<float>(hud::kMeter.x1), my = static_cast<float>(hud::kMeter.y1);
      constexpr std::uint8_t kMeterBack[3] = {200, 60, 0};
      constexpr std::uint8_t kWhite[3] = {255, 255, 255};
      constexpr std::uint8_t kCentreGrey[3] = {127, 127, 127};
      std::vector<Check> checks = {{"l_ba", mx + 100.0f, my + 20.0f, kMeterBack},
                                   {"l_ba, left", mx + 3.5f, my + 20.0f, kMeterBack},
                                   {"left of the meter", mx - 3.5f, my + 20.0f, kBlack},
                                   {"the centre, grey below four segments", mx + 56.0f, my + 56.0f, kCentreGrey}};
      for (int k = 1; k <= 3; ++k) {
        const hud::Rect r = hud::meter_segment(k);
        checks.push_back({"segment", mx + (r.x1 + r.x2) / 2.0f, my + (r.y1 + r.y2) / 2.0f, kWhite});
      }
      expect_pixels(p, m, checks);
      // The eighth segment's place, right of the player's head, shows the background over the floor.
      const hud::Rect r8 = hud::meter_segment(8);
      expect_over_floor(p, m, "segment 8 hidden", mx + (r8.x1 + r8.x2) / 2.0f, my + (r8.y1 + r8.y2) / 2.0f, {255, 76, 0}, 200);
      ++metered;
    }
    if (full && bright) {
      const float x = gx + 93.5f, y = gy + 50.0f;
      const std::uint8_t* got = p.at(m.x(x), Mapping::y(y));
      bool any = false;
      for (const Gauge* g : drawn) {
        const std::array<int, 3> c = pulse(g->pulse);
        for (const std::uint8_t* under : {kFloorEast, kFloorWest, kBlack}) {
          bool near = true;
          for (int i = 0; i < 3; ++i) near = near && std::abs(got[i] - (c[i] * 200 + under[i] * 55 + 127) / 255) <= 6;
          any = any || near;
        }
      }
      std::string frames;
      for (const Gauge* g : drawn) frames += " " + std::to_string(g->frame) + ":" + std::to_string(g->pulse);
      EXPECT_TRUE(any) << "the full charge's pulse at layout (" << x << ", " << y << "): got " << int(got[0]) << ","
                       << int(got[1]) << "," << int(got[2]) << "; draws (frame:pulse)" << frames;
      ++pulsed;
    }
    if (::testing::Test::HasFailure()) break;
  }
  // A slow build catching up logic steps (the thread sanitizer's, under load) may leave a single
  // shot whose draws all lie in the bright part of the pulse.
  EXPECT_GE(pulsed, 1) << "no shot of the full charge";
  EXPECT_EQ(1, metered) << "no shot of the meter shown";
}

}  // namespace
