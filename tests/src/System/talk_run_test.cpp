// The real kvr_port and kvr_port_eu on their synthetic discs, on lavapipe under Xvfb, in a stage of
// play (area 2, the title's scene): the stage intro's mask bars, the ready-go letters and, after a
// Start press, the pause menu's darkening mask; with an inhabitant in the stage, the cells of the
// talk its script starts and the HUD around it; and the miss text the stage's script calls for;
// read from window shots at chosen pixels.

#include <chrono>
#include <cstdio>
#include <cmath>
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
#include "tools/fixtures/layout/talk_layouts.h"

namespace {

using platform::test::ScratchDir;
namespace screens = kvr::fixtures::screens;
namespace hud = kvr::fixtures::hud;
using namespace game_process;


int windowX(double x) { return static_cast<int>(screen_window_x(x)); }
int windowY(double y) { return static_cast<int>(screen_window_y(y)); }

// The frame of the first trace line with the text, -1 when none.
int traceFrame(const std::string& out, const std::string& text) {
  const std::size_t at = out.find(text);
  if (at == std::string::npos) return -1;
  const std::size_t f = out.rfind("[trace] f", at);
  return f == std::string::npos ? -1 : std::atoi(out.c_str() + f + 9);
}

// The number after the first line that starts with the text, -1 when none.
int loggedFrame(const std::string& out, const std::string& text) {
  const std::size_t at = out.find(text);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + text.size());
}

constexpr int kFirstShot = 120, kLastShot = 1300, kShotStep = 4;
// The talk's shots: every other frame of its part of the run, so that the clear letters' short
// rest holds a few. A game frame takes one program frame or two as the host keeps up, so the talk,
// 150 game frames into play, starts at a program frame that depends on the host's speed: the shots
// begin early enough for the fastest run, and the checks follow the traced frames.
constexpr int kTalkFirstShot = 400, kTalkLastShot = 1400;
// The shots before the talk that are looked at: those of its last 60 program frames (the lives
// panel is shown by then, at least 90 game frames into play).
constexpr int kBeforeTalk = 60;
// The miss text's shots: every frame of its part of the run.
constexpr int kMissFirstShot = 450, kMissLastShot = 900;

struct Build {
  const char* name;
  const char* exe;
  bool europe;
  int readyGoLetters;  // the US build's fixed 3, as the European build's English
  int clearLetters;    // 6
  int missLetters;     // 7
};

class TalkRun : public ::testing::TestWithParam<Build> {};

TEST_P(TalkRun, TheIntroReadyGoAndThePauseMenuAreDrawn) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  kvr::fixtures::GameDiscOptions options;
  if (build.europe) {
    options.gameId = "RQVP5X";
    options.languageArchives = true;
  }
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  GameProcess game(dir,
                   {"KVR_PORT_SOFTWARE_GPU=1", "KVR_PORT_TRACE=1", "KVR_PORT_WARP=2", "KVR_PORT_PADSCRIPT=+300:START",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shots, "SDL_AUDIO_DRIVER=dummy"},
                   disc, build.exe);
  ASSERT_TRUE(game.wait_for("screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", GameProcess::Stream::kBoth)) << game.both();
  const std::string out = game.out();
  const int play = traceFrame(out, "dir state 4 ");
  const int pause = traceFrame(out, "dir state 5 ");
  // The intro's masks come with the start camera (director state 1) and leave when the screen is
  // covered (state 3).
  const int intro = traceFrame(out, "dir state 1 ");
  const int covered = traceFrame(out, "dir state 3 ");
  ASSERT_GT(intro, 0) << out;
  ASSERT_GT(covered, intro) << out;
  ASSERT_GT(play, 0) << out;
  ASSERT_GT(pause, play) << out;

  // The floor's two colours, and under the mask: each channel times (255 - 160) / 255.
  const int floor[2][3] = {{200, 120, 40}, {40, 168, 96}};
  const int keep = 255 - screens::kMaskAlpha;
  auto dimmed = [&](int c) { return (c * keep + 127) / 255; };
  // A point on the floor under the bottom mask bar (clear of the HUD's water gauge in the corner),
  // and the letters' middle row.
  const int barX = 200, barY = windowY((screens::kBottomMaskTop + 480) / 2.0);
  const int letterRow = windowY(screens::kLetterY + screens::kLetterSize / 2.0);
  // The director's game frame runs four logic steps and takes one program frame or two as the host
  // keeps up, so the bar is checked in the shots of the frames the trace puts inside the intro: from
  // 40 program frames in (the stage's fade-in and the masks' sliding in take some 12 game frames,
  // at most 24 program frames), to two frames before they leave. The intro lasts some 90 game
  // frames, so that span holds 10 shots at least.
  const int barFirst = intro + 40, barLast = covered - 2;
  int barShots = 0, letterShots = 0, maskShots = 0, floorShots = 0;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) {
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p)) << f;
    ASSERT_EQ(p.width, 640);
    if (f >= barFirst && f <= barLast) {
      EXPECT_TRUE(p.is(barX, barY, 0, 0, 0, 0)) << "the intro's bottom bar at shot " << f << " (intro frames " << intro << " to "
                                                << covered << ")";
      ++barShots;
    }
    if (p.is(barX, barY, floor[0][0], floor[0][1], floor[0][2]) || p.is(barX, barY, floor[1][0], floor[1][1], floor[1][2])) {
      ++floorShots;
    }
    // Letters: every centre grey at the texture's level, and halfway between two letters no grey.
    bool letters = true;
    const int g = screens::kLetterLevel;
    for (int k = 0; k < 11; ++k) {
      const double centre = screens::kLetterX + screens::kLetterStep * k + screens::kLetterSize / 2.0;
      const bool grey = p.is(windowX(centre), letterRow, g, g, g, 0);
      if (grey != (k < build.readyGoLetters)) letters = false;
      if (p.is(windowX(centre + screens::kLetterStep / 2.0), letterRow, g, g, g, 0)) letters = false;
    }
    if (letters) ++letterShots;
    // Well inside the open pause menu: both halves of the floor under the mask.
    if (f > pause + 120 && f < pause + 200) {
      SCOPED_TRACE(::testing::Message() << "shot " << f);
      const int* left = p.at(100, 300)[0] == dimmed(floor[0][0]) ? floor[0] : floor[1];
      const int* right = left == floor[0] ? floor[1] : floor[0];
      EXPECT_TRUE(p.is(100, 300, dimmed(left[0]), dimmed(left[1]), dimmed(left[2])));
      EXPECT_TRUE(p.is(500, 300, dimmed(right[0]), dimmed(right[1]), dimmed(right[2])));
      // The stage and episode names ("STAGE <n>", "EPISODE <n>") in the disc font's white boxes: the
      // title pane at (180, 60), its text boxes at 0 and 50 with 16 x 16 glyphs, so each 12 x 16
      // cell is drawn 16 wide with an advance of 14 x 16 / 12, the baseline one font height below
      // the box top. The middle of each letter is white, the gap after it is not.
      const double advance = 14.0 * 16.0 / 12.0;
      for (const auto& [top, letters] : {std::pair{60.0, 5}, std::pair{110.0, 7}}) {
        for (int i = 0; i < letters; ++i) {
          const double left = 180.0 + advance * i, middle = top + 16.0 - 4.0;
          EXPECT_TRUE(p.is(windowX(left + 8.0), windowY(middle), 255, 255, 255, 2))
              << "name letter " << i << " of the line at " << top;
          EXPECT_FALSE(p.is(windowX(left + 17.3), windowY(middle), 255, 255, 255, 40))
              << "after name letter " << i << " of the line at " << top;
        }
      }
      ++maskShots;
    }
  }
  EXPECT_GE(barShots, 10) << "shots of the intro's bottom bar, from frame " << barFirst << " to " << barLast;
  EXPECT_GT(floorShots, 10);
  EXPECT_GT(letterShots, 0) << "no shot shows the " << build.readyGoLetters << " ready-go letters at rest";
  EXPECT_GT(maskShots, 10);
}

// The cells of line n of a page (the layout's guides, the disc font's advance of 14 for every
// character) where the build's line rule puts them: their centres in the window pane 'me_0', in
// f32 as the game works.
struct PlacedCell {
  float x, y;
  char c;
};
void curveAt(int n, float t, float* x, float* y) {
  const float p0x = screens::kGuideX, p0y = static_cast<float>(-(screens::kGuideY + screens::kLineStep * n));
  const float p1x = 0.0f, p1y = static_cast<float>(-(screens::kMiddleY + screens::kLineStep * n) - 26);
  const float p2x = static_cast<float>(screens::kEndX - 10), p2y = p0y;
  const float u = 1.0f - t;
  *x = u * u * p0x + 2.0f * t * u * p1x + t * t * p2x;
  *y = u * u * p0y + 2.0f * t * u * p1y + t * t * p2y;
}
std::vector<PlacedCell> placedCells(int n, const std::string& text, bool europe) {
  // One over the middle line's length, sampled every 0.01.
  float length = 0.0f, px = 0.0f, py = 0.0f;
  curveAt(1, 0.0f, &px, &py);
  for (float t = 0.01f; t <= 1.0f; t += 0.01f) {
    float x = 0.0f, y = 0.0f;
    curveAt(1, t, &x, &y);
    length += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
    px = x, py = y;
  }
  const float step = (14.0f * 0.7f + 4.0f) * (1.0f / length);
  const auto nearest = [](float v) { return static_cast<int>(v >= 0.0f ? v + 0.5f : v - 0.5f); };
  std::vector<PlacedCell> cells;
  float t = 0.0f, qx = 0.0f, qy = 0.0f;
  curveAt(n, 0.0f, &qx, &qy);
  for (char c : text) {
    // The European rule lifts the '#' by 2; the US build's sets all cells 40 up and keeps their
    // 20 x 20 boxes (the others are made 20 x 22).
    const float lift = europe ? (c == '#' ? -36.0f : -38.0f) : -40.0f;
    t += step;
    float bx = 0.0f, by = 0.0f;
    curveAt(n, t, &bx, &by);
    const float a = std::atan2(by - qy, bx - qx);
    const float angle = bx > 0.0f ? -std::fabs(a) : std::fabs(a);
    const float x = static_cast<float>(nearest(qx * std::cos(angle) - qy * std::sin(angle)));
    const float y = lift - static_cast<float>(nearest(qx * std::sin(angle) + qy * std::cos(angle)));
    cells.push_back({x + 10.0f, y + (europe ? 11.0f : 10.0f), c});
    if (t > 1.05f) break;
    curveAt(n, t, &qx, &qy);
  }
  return cells;
}

// A talk in a stage: the inhabitant ahead of the start is read with B once play (and the ready-go
// text) has begun; the stage's script turns the player to it, shows stage message 0 and starts the
// clear text. Once the window waits for the player (its trace says so), every shot but those of
// the clear letters' flight in shows the message's cells at the places of the build's line rule in
// the disc font's solid glyphs: white, and the European '#' in its fixed colour; the space between
// the words shows none. While the clear letters rest (the trace again), they stand at their layout
// places in the letters' grey. The HUD's lives panel leaves as the talk begins.
TEST_P(TalkRun, ATalkFromTheStagesScriptShowsItsCells) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  kvr::fixtures::GameDiscOptions options;
  options.talkPartner = true;
  options.performCamera = true;
  if (build.europe) {
    options.gameId = "RQVP5X";
    options.languageArchives = true;
  }
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  std::string shots;
  for (int f = kTalkFirstShot; f <= kTalkLastShot; f += 2) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  GameProcess game(dir,
                   {"KVR_PORT_SOFTWARE_GPU=1", "KVR_PORT_TRACE=talk", "KVR_PORT_WARP=2", "KVR_PORT_PADSCRIPT=+150:B",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shots, "SDL_AUDIO_DRIVER=dummy"},
                   disc, build.exe);
  ASSERT_TRUE(game.wait_for("screenshot shot_" + std::to_string(kTalkLastShot) + ".bmp: saved", GameProcess::Stream::kBoth))
      << game.both();
  const std::string out = game.both();
  const int shown = loggedFrame(out, "[screen] talk: state 5 at frame ");
  ASSERT_GT(shown, 0) << out;
  EXPECT_EQ(out.find("[screen] talk: state ", out.find("[screen] talk: state 5 ") + 1), std::string::npos)
      << "the window waits for A until the end";

  // Message 0: "HELLO #ISLE#" and "SECOND LINE"; the window at (388, 115) turned -18 degrees about
  // its top-left corner (the inhabitant's talk camera is not kind 45).
  std::vector<PlacedCell> cells;
  const std::string text = screens::kTalkText;
  const std::size_t feed = text.find('\n');
  for (const auto& [n, line] : {std::pair{0, text.substr(0, feed)}, std::pair{1, text.substr(feed + 1)}}) {
    for (const PlacedCell& c : placedCells(n, line, build.europe)) cells.push_back(c);
  }
  ASSERT_EQ(cells.size(), text.size() - 1) << "no line is cut";
  const double turn = 18.0 * kPi / 180.0;
  auto windowPoint = [&](const PlacedCell& c, int* x, int* y) {
    *x = windowX(388.0 + c.x * std::cos(turn) - c.y * std::sin(turn));
    *y = windowY(115.0 + c.x * std::sin(turn) + c.y * std::cos(turn));
  };
  // The clear letters fly in from the upper right over the window's place; resting and flying out
  // they keep clear of it.
  const int rest = loggedFrame(out, "[screen] big text: clear letters at rest at frame ");
  const int leave = loggedFrame(out, "[screen] big text: clear letters leave at frame ");
  const int flying = loggedFrame(out, "[screen] big text: clear letters start at frame ");
  ASSERT_GT(flying, 0) << out;
  ASSERT_GT(rest, flying) << out;
  ASSERT_GT(leave, rest) << out;
  int checked = 0;
  for (int f = kTalkFirstShot; f <= kTalkLastShot; f += 2) {
    if (f < shown + 8 || (f >= flying && f <= rest + 6)) continue;
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p)) << f;
    SCOPED_TRACE(::testing::Message() << "shot " << f << " (the window waits from frame " << shown << ")");
    std::size_t looked = 0;
    int hashes = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // A cell whose middle a later cell's box (20 x 22 at most, turned a little) covers is not
      // looked at.
      bool covered = false;
      for (std::size_t j = i + 1; j < cells.size(); ++j) {
        covered = covered || (std::fabs(cells[j].x - cells[i].x) < 12.5f && std::fabs(cells[j].y - cells[i].y) < 13.5f);
      }
      if (covered) continue;
      ++looked;
      int x = 0, y = 0;
      windowPoint(cells[i], &x, &y);
      ASSERT_TRUE(p.inside(x, y)) << "cell " << i;
      if (cells[i].c == ' ') {
        EXPECT_FALSE(p.is(x, y, 255, 255, 255, 40)) << "the space at " << x << ", " << y;
        continue;
      }
      // The '#' cell's colours are (255, 160, 100): the font's white becomes that colour and the
      // glyph's vertex colour, the same, multiplies it: (255, 160 x 160 / 255, 100 x 100 / 255).
      const bool orange = build.europe && cells[i].c == '#';
      hashes += cells[i].c == '#' ? 1 : 0;
      EXPECT_TRUE(orange ? p.is(x, y, 255, 100, 39, 2) : p.is(x, y, 255, 255, 255, 2))
          << "cell " << i << " '" << cells[i].c << "' at " << x << ", " << y << ": " << int(p.at(x, y)[0]) << ","
          << int(p.at(x, y)[1]) << "," << int(p.at(x, y)[2]);
    }
    // Most cells are clear of the next one's box; the first line's closing '#' is.
    EXPECT_GE(looked, 12u) << "cells looked at, of " << cells.size();
    EXPECT_GE(hashes, 1) << "'#' cells looked at";
    ++checked;
  }
  EXPECT_GE(checked, 10) << "shots of the waiting window";

  // The HUD while talking: the talk's start sends the lives panel (at the top left, shown since
  // the stage began) off the top. The lives icon's middle, (4, 4) to (28, 28) in the group, shows
  // the icon colour in every shot of the last frames before the talk, and in none of the waiting
  // window's once its 50-step slide is surely over.
  const std::size_t firstState = out.find("[screen] talk: state ");
  ASSERT_NE(firstState, std::string::npos) << out;
  const int talkStart = loggedFrame(out.substr(out.find(" at frame ", firstState)), " at frame ");
  ASSERT_GE(talkStart - kBeforeTalk, kTalkFirstShot) << out;
  const int iconX = hud::kLivesGroup.x1 + (hud::kCounterIcon.x1 + hud::kCounterIcon.x2) / 2;
  const int iconY = hud_window_y(hud::kLivesGroup.y1 + (hud::kCounterIcon.y1 + hud::kCounterIcon.y2) / 2.0f);
  const std::uint8_t* icon = hud::kIconColour;
  int livesBefore = 0, shotsBefore = 0, livesGone = 0;
  for (int f = kTalkFirstShot; f <= kTalkLastShot; f += 2) {
    if (f < talkStart - kBeforeTalk || (f >= talkStart - 2 && f < shown + 30)) continue;
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p)) << f;
    const bool shownIcon = p.is(iconX, iconY, icon[0], icon[1], icon[2], 2);
    if (f < talkStart) {
      livesBefore += shownIcon ? 1 : 0;
      ++shotsBefore;
    } else {
      EXPECT_FALSE(shownIcon) << "the lives panel at shot " << f << " (the talk from frame " << talkStart << ")";
      ++livesGone;
    }
  }
  EXPECT_GE(shotsBefore, 10) << "shots before the talk (from frame " << talkStart << ")";
  EXPECT_EQ(livesBefore, shotsBefore) << "shots of the lives panel before the talk (from frame " << talkStart << ")";
  EXPECT_GE(livesGone, 10) << "shots of the talk without the lives panel";

  const int row = windowY(screens::kLetterY + screens::kLetterRowStep + screens::kLetterSize / 2.0);
  const int g = screens::kLetterLevel;
  int clearShots = 0;
  for (int f = kTalkFirstShot; f <= kTalkLastShot; f += 2) {
    // The shot of a program frame may show a game frame drawn a few frames before.
    if (f < rest + 6 || f > leave - 6) continue;
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p)) << f;
    SCOPED_TRACE(::testing::Message() << "shot " << f << " (clear letters rest from frame " << rest << " to " << leave << ")");
    for (int k = 0; k < 11; ++k) {
      const double centre = screens::kLetterX + screens::kLetterStep * k + screens::kLetterSize / 2.0;
      EXPECT_EQ(p.is(windowX(centre), row, g, g, g, 0), k < build.clearLetters) << "clear letter " << k;
      EXPECT_FALSE(p.is(windowX(centre + screens::kLetterStep / 2.0), row, g, g, g, 0)) << "after clear letter " << k;
    }
    ++clearShots;
  }
  EXPECT_GE(clearShots, 2) << "shots of the resting clear letters";
}

// The miss text: the stage's script ends the player's life once the timed flag command sets its
// flag; the miss letters fall in one after another and rest at their layout places for some 12
// game frames (25 with the European build's 7 letters) before they leave, the miss's wipe
// closing in over them from the left meanwhile. Every shot the trace puts inside that rest (a few
// frames in) and before the wipe has come near shows the build's letters in the letters' grey,
// none between them and none above them.
TEST_P(TalkRun, TheMissTextsLettersRestAtTheirLayoutPlaces) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  kvr::fixtures::GameDiscOptions options;
  options.scriptedMiss = true;
  if (build.europe) {
    options.gameId = "RQVP5X";
    options.languageArchives = true;
  }
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  std::string shots;
  for (int f = kMissFirstShot; f <= kMissLastShot; ++f) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  char flag[32];
  std::snprintf(flag, sizeof flag, "flag%x@+60", kvr::fixtures::kMissFlag);
  GameProcess game(dir,
                   {"KVR_PORT_SOFTWARE_GPU=1", "KVR_PORT_TRACE=talk", "KVR_PORT_WARP=2", std::string("KVR_PORT_DEBUG_CALL=") + flag,
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shots, "SDL_AUDIO_DRIVER=dummy"},
                   disc, build.exe);
  ASSERT_TRUE(game.wait_for("screenshot shot_" + std::to_string(kMissLastShot) + ".bmp: saved", GameProcess::Stream::kBoth))
      << game.both();
  const std::string out = game.both();
  const int start = loggedFrame(out, "[screen] big text: miss letters start at frame ");
  const int rest = loggedFrame(out, "[screen] big text: miss letters at rest at frame ");
  const int leave = loggedFrame(out, "[screen] big text: miss letters leave at frame ");
  ASSERT_GT(start, 0) << out;
  ASSERT_GT(rest, start) << out;
  ASSERT_GT(leave, rest) << out;
  ASSERT_GE(rest, kMissFirstShot) << "the shots begin too late";
  ASSERT_LE(leave, kMissLastShot) << "the shots end too early";
  EXPECT_EQ(out.find("[screen] big text: miss letters start", out.find("miss letters start") + 1), std::string::npos)
      << "one miss";
  // The miss's wipe, asked for with the miss, starts during the rest in the lower left corner and
  // reaches the letters' row some 9 frames later: the shots from 4 frames after its start are not
  // looked at (nor, as a shot may show a game frame drawn a few frames before, the first 4 of
  // the rest).
  const std::size_t wipeLine = out.find("[screen] fader: wipe ", out.find("miss letters start"));
  ASSERT_NE(wipeLine, std::string::npos) << out;
  const std::size_t wipeAt = out.find(" starts at frame ", wipeLine);
  ASSERT_NE(wipeAt, std::string::npos) << out;
  const int wipe = std::atoi(out.c_str() + wipeAt + 17);
  ASSERT_GT(wipe, start) << out;

  // The letters' row 2: 40 x 40 at (40 + 48k, 320).
  const int row = windowY(screens::kLetterY + 2 * screens::kLetterRowStep + screens::kLetterSize / 2.0);
  const int g = screens::kLetterLevel;
  int restShots = 0;
  for (int f = rest + 4; f <= leave - 4 && f <= wipe + 4; ++f) {
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p)) << f;
    SCOPED_TRACE(::testing::Message() << "shot " << f << " (miss letters rest from frame " << rest << " to " << leave
                                      << ", the wipe from " << wipe << ")");
    for (int k = 0; k < 12; ++k) {
      const double centre = screens::kLetterX + screens::kLetterStep * k + screens::kLetterSize / 2.0;
      EXPECT_EQ(p.is(windowX(centre), row, g, g, g, 0), k < build.missLetters)
          << "miss letter " << k << " at " << windowX(centre) << ", " << row << ": " << int(p.at(windowX(centre), row)[0]) << ","
          << int(p.at(windowX(centre), row)[1]) << "," << int(p.at(windowX(centre), row)[2]);
      EXPECT_FALSE(p.is(windowX(centre + screens::kLetterStep / 2.0), row, g, g, g, 0)) << "after miss letter " << k;
      // Above and below the letter, the stage shows.
      EXPECT_FALSE(p.is(windowX(centre), windowY(screens::kLetterY + 2 * screens::kLetterRowStep - 6.0), g, g, g, 0))
          << "above miss letter " << k;
    }
    ++restShots;
  }
  EXPECT_GE(restShots, 3) << "shots of the resting miss letters, from frame " << rest << " to the wipe's start at " << wipe;
}

INSTANTIATE_TEST_SUITE_P(Builds, TalkRun,
                         ::testing::Values(Build{"us", KVR_PORT_EXE, false, 3, 6, 7}, Build{"eu", KVR_PORT_EU_EXE, true, 3, 6, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
