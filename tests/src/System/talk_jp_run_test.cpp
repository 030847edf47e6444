// The real kvr_port_jp on the synthetic Japanese disc, on lavapipe under Xvfb, in a stage of play
// (area 2): the inhabitant's talk lays its Shift-JIS row out by the Japanese font's advances, and a
// balloon asked for by its Japanese id types "＃" in its colour with the two-byte characters after
// it at their advances; read from window shots at chosen pixels.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/jp_messages.h"
#include "tools/fixtures/game_disc/sjis_font.h"
#include "tools/fixtures/layout/hud_layout.h"
#include "tools/fixtures/layout/talk_layouts.h"

namespace {

using platform::test::ScratchDir;
namespace screens = kvr::fixtures::screens;
namespace hud = kvr::fixtures::hud;
using namespace game_process;

int windowX(double x) { return static_cast<int>(screen_window_x(x)); }
int windowY(double y) { return static_cast<int>(screen_window_y(y)); }

// The number after the first line that starts with the text, -1 when none.
int loggedFrame(const std::string& out, const std::string& text) {
  const std::size_t at = out.find(text);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + text.size());
}

std::string japaneseDisc(const ScratchDir& dir, bool talk) {
  const std::string disc = dir / "disc.iso";
  kvr::fixtures::GameDiscOptions options;
  options.gameId = "RQVJ5X";
  options.japan = true;
  options.talkPartner = talk;
  options.performCamera = talk;
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  return disc;
}

// The font's advance of a character as the talk row measures it: a two-byte character by its first
// byte, which the font lacks, so by its default glyph.
int talkAdvance(unsigned char first) { return first >= 0x80 ? kvr::fixtures::kSjisDefaultAdvance : kvr::fixtures::kSjisAsciiAdvance; }

// Line n's curve in the window pane 'me_0' (the layout's guides), in f32 as the game works.
void curveAt(int n, float t, float* x, float* y) {
  const float p0x = screens::kGuideX, p0y = static_cast<float>(-(screens::kGuideY + screens::kLineStep * n));
  const float p1x = 0.0f, p1y = static_cast<float>(-(screens::kMiddleY + screens::kLineStep * n) - 26);
  const float p2x = static_cast<float>(screens::kEndX - 10), p2y = p0y;
  const float u = 1.0f - t;
  *x = u * u * p0x + 2.0f * t * u * p1x + t * t * p2x;
  *y = u * u * p0y + 2.0f * t * u * p1y + t * t * p2y;
}

struct PlacedCell {
  float x, y;  // the cell box's middle in 'me_0'
  float farX, farY;  // a point inside the box, 7 along the curve past its middle
  float endX, endY;  // a point along the curve past the cell's box, before the next cell's
};

// The cells of a line under the Japanese behaviour: the parameter grows by the advance times one
// over the middle line's length, the box (20 x 20, left as the layout made it) 37 up.
std::vector<PlacedCell> placedCells(int n, const std::string& line) {
  float length = 0.0f, px = 0.0f, py = 0.0f;
  curveAt(1, 0.0f, &px, &py);
  for (float t = 0.01f; t <= 1.0f; t += 0.01f) {
    float x = 0.0f, y = 0.0f;
    curveAt(1, t, &x, &y);
    length += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
    px = x, py = y;
  }
  const float scale = 1.0f / length;
  const auto nearest = [](float v) { return static_cast<int>(v >= 0.0f ? v + 0.5f : v - 0.5f); };
  std::vector<PlacedCell> cells;
  float t = 0.0f, qx = 0.0f, qy = 0.0f;
  curveAt(n, 0.0f, &qx, &qy);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto first = static_cast<unsigned char>(line[i]);
    if (first >= 0x80) ++i;
    t += static_cast<float>(talkAdvance(first)) * scale;
    float bx = 0.0f, by = 0.0f;
    curveAt(n, t, &bx, &by);
    const float a = std::atan2(by - qy, bx - qx);
    const float angle = bx > 0.0f ? -std::fabs(a) : std::fabs(a);
    const float x = static_cast<float>(nearest(qx * std::cos(angle) - qy * std::sin(angle)));
    const float y = -37.0f - static_cast<float>(nearest(qx * std::sin(angle) + qy * std::cos(angle)));
    const float c = std::cos(angle), sn = std::sin(angle);
    cells.push_back({x + 10.0f, y + 10.0f, x + 10.0f + 7.0f * c, y + 10.0f + 7.0f * sn, x + 10.0f + 13.0f * c, y + 10.0f + 13.0f * sn});
    if (t > 1.1f) break;
    curveAt(n, t, &qx, &qy);
  }
  return cells;
}

// Once the window waits for the player, every shot shows the message's cells (white: no symbol is
// coloured in this build) where the Japanese line rule puts them by the font's advances: each
// two-byte character 22 along the curve, each one-byte one 14: each cell's middle and the far side
// of its box are white; past the first line's last cell the stage shows.
TEST(TalkJpRun, TheTalkRowFollowsTheFontsAdvances) {
  ScratchDir dir;
  const std::string disc = japaneseDisc(dir, true);
  constexpr int kFirstShot = 600, kLastShot = 1300;
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += 4) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  GameProcess game(dir,
                   {"KVR_PORT_SOFTWARE_GPU=1", "KVR_PORT_TRACE=talk", "KVR_PORT_WARP=2", "KVR_PORT_PADSCRIPT=+150:B",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shots, "SDL_AUDIO_DRIVER=dummy"},
                   disc, KVR_PORT_JP_EXE);
  ASSERT_TRUE(game.wait_for("screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", GameProcess::Stream::kBoth))
      << game.both();
  const std::string out = game.both();
  ASSERT_NE(out.find("game behaviour: Japan"), std::string::npos) << out;
  const int shown = loggedFrame(out, "[screen] talk: state 5 at frame ");
  ASSERT_GT(shown, 0) << out;
  ASSERT_LT(shown + 8, kLastShot) << out;

  const std::string text = kvr::fixtures::jp::kTalkText;
  const std::size_t feed = text.find('\n');
  const std::vector<PlacedCell> first = placedCells(0, text.substr(0, feed));
  const std::vector<PlacedCell> second = placedCells(1, text.substr(feed + 1));
  ASSERT_EQ(first.size(), 5u) << "no line is cut";
  ASSERT_EQ(second.size(), 2u);
  // The window at (388, 115) turned -18 degrees about its top-left corner.
  const double turn = 18.0 * kPi / 180.0;
  auto at = [&](float cx, float cy, int* x, int* y) {
    *x = windowX(388.0 + cx * std::cos(turn) - cy * std::sin(turn));
    *y = windowY(115.0 + cx * std::sin(turn) + cy * std::cos(turn));
  };
  int checked = 0;
  for (int f = kFirstShot; f <= kLastShot; f += 4) {
    if (f < shown + 8) continue;
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p)) << f;
    SCOPED_TRACE(::testing::Message() << "shot " << f << " (the window waits from frame " << shown << ")");
    std::vector<PlacedCell> cells = first;
    cells.insert(cells.end(), second.begin(), second.end());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      int x = 0, y = 0;
      at(cells[i].x, cells[i].y, &x, &y);
      ASSERT_TRUE(p.inside(x, y)) << "cell " << i;
      EXPECT_TRUE(p.is(x, y, 255, 255, 255, 2))
          << "cell " << i << " at " << x << ", " << y << ": " << int(p.at(x, y)[0]) << "," << int(p.at(x, y)[1]) << ","
          << int(p.at(x, y)[2]);
      // The box's far side: a cell placed by any other advance leaves it (the cells are 20 wide,
      // 22 or 14 apart).
      at(cells[i].farX, cells[i].farY, &x, &y);
      EXPECT_TRUE(p.is(x, y, 255, 255, 255, 2)) << "the far side of cell " << i << " at " << x << ", " << y;
    }
    int x = 0, y = 0;
    at(first.back().endX, first.back().endY, &x, &y);
    EXPECT_FALSE(p.is(x, y, 255, 255, 255, 40)) << "past the first line's last cell at " << x << ", " << y;
    ++checked;
  }
  EXPECT_GE(checked, 10) << "shots of the waiting window";
}

// Balloon 0xE0001 ("＃Aあい"): typed, its "＃" wears the colour escape (255, 160, 100) at 28 x 28
// from the content's top-left corner (4 lower), advancing 18 x 28 / 12 = 42 and the escape's
// character spacing of 3; then "A" (14), "あ" (22) and "い" in the font's 12-wide boxes, white, with
// the window's colour after each box.
TEST(TalkJpRun, ABalloonTypesTheColouredSymbolAndTheTwoByteCharacters) {
  ScratchDir dir;
  const std::string disc = japaneseDisc(dir, false);
  constexpr int kFirstShot = 180, kLastShot = 1000, kShotStep = 4, kSettle = 4;
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  GameProcess game(dir,
                   {"KVR_PORT_SOFTWARE_GPU=1", "KVR_PORT_TRACE=1", "KVR_PORT_WARP=2", "KVR_PORT_HUD_BALLOON=917505@+200",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shots, "SDL_AUDIO_DRIVER=dummy"},
                   disc, KVR_PORT_JP_EXE);
  ASSERT_TRUE(game.wait_for("screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", GameProcess::Stream::kBoth))
      << game.both();
  const std::string out = game.both();
  const int asked = loggedFrame(out, "[screen] HUD: balloon 917505 asked for at frame ");
  ASSERT_GT(asked, 0) << out;
  ASSERT_NE(out.find("[screen] HUD: balloon 917505 asked for at frame " + std::to_string(asked) + ": shown"), std::string::npos)
      << out;
  const int typed = loggedFrame(out, "[screen] HUD: balloon typed at frame ");
  ASSERT_GT(typed, asked) << out;
  // Still open at the last shot when no closing is logged (a slow run).
  int closing = loggedFrame(out, "[screen] HUD: balloon closing at frame ");
  if (closing < 0) closing = kLastShot + 3;
  ASSERT_GT(closing, typed) << out;
  int open = kFirstShot;
  while (open < typed + kSettle) open += kShotStep;
  ASSERT_LE(open, std::min(closing - 2, kLastShot)) << "no shot while the balloon's text stood, from frame " << typed << " to " << closing;
  Picture p;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(open) + ".bmp"), p));
  SCOPED_TRACE("balloon open (frame " + std::to_string(open) + ")");
  const float cx1 = static_cast<float>(hud::kBalloonWindow.x1 + hud::kBalloonContent.x1);
  const float cy1 = static_cast<float>(hud::kBalloonWindow.y1 + hud::kBalloonContent.y1);
  constexpr std::uint8_t kBlue[3] = {0x20, 0x3C, 0x78};
  constexpr std::uint8_t kWhite[3] = {255, 255, 255};
  constexpr std::uint8_t kHash[3] = {255, 160, 100};
  struct Check {
    const char* what;
    float x, y;
    const std::uint8_t* colour;
  };
  const float y = cy1 + 9.0f;
  const float a = cx1 + 42.0f + 3.0f, hira = a + 14.0f, i = hira + 22.0f;
  const Check checks[] = {
      {"'＃'", cx1 + 14.0f, y, kHash},   {"'A'", a + 6.0f, y, kWhite},      {"after 'A'", a + 13.0f, y, kBlue},
      {"'あ'", hira + 6.0f, y, kWhite},  {"after 'あ'", hira + 17.0f, y, kBlue}, {"'い'", i + 6.0f, y, kWhite},
      {"after 'い'", i + 17.0f, y, kBlue},
  };
  for (const Check& c : checks) {
    const int x = static_cast<int>(c.x), wy = hud_window_y(c.y);
    ASSERT_TRUE(p.inside(x, wy)) << c.what;
    const std::uint8_t* got = p.at(x, wy);
    EXPECT_TRUE(std::abs(got[0] - c.colour[0]) <= 6 && std::abs(got[1] - c.colour[1]) <= 6 && std::abs(got[2] - c.colour[2]) <= 6)
        << c.what << " at layout (" << c.x << ", " << c.y << "): expected " << int(c.colour[0]) << "," << int(c.colour[1]) << ","
        << int(c.colour[2]) << " got " << int(got[0]) << "," << int(got[1]) << "," << int(got[2]);
  }
}

}  // namespace
