// The real kvr_port_jp on the synthetic Japanese disc, on lavapipe under Xvfb, in area 1 (whose
// first information message the ticker shows 5 x 120 waiting frames into the stage): the line
// starts right of the area's inset edge, at the place of "tet2", scrolls left into view inside the
// widened clip and, once past the clip's left edge by its measured width, starts once more from the
// right; read from window shots at chosen pixels.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/sjis_font.h"
#include "tools/fixtures/layout/hud_layout.h"
#include "tools/fixtures/thp/thp_fixtures.h"

namespace {

using platform::test::ScratchDir;
namespace hud = kvr::fixtures::hud;
using namespace game_process;

// The layout's ticker: "te_0" at kTickerGroup, its window "te_w" 400 x 32 at the group's corner,
// "tet2" at (8, 8) 16 high. The area: the window inset by 8, 3 higher, raised 16, its width of 384
// then times 1.0666667 (409.6, cut to 409): x 128 to 537, y 429 to 445. The line starts at the
// inset right edge plus the pane's place: (512 + 8, 429 + 8).
constexpr int kClipX1 = hud::kTickerGroup.x1 + 8, kClipY1 = hud::kTickerGroup.y1 - 3 + 8 - 16;
constexpr int kClipX2 = kClipX1 + 409, kClipY2 = kClipY1 + 16;
constexpr float kStartX = static_cast<float>(hud::kTickerGroup.x1 + 400 - 8 + 8);
constexpr int kTop = kClipY1 + 8;

// Area 1's first information message, "NEWS 0", in 16 x 16 cells (the panes' characters are as wide
// as the font is high, 12 + 4, and as high as the pane): the font's 12-texel cells scaled by 16/12,
// so each one-byte character advances 14 x 16 / 12.
constexpr char kLine[] = "NEWS 0";
// The stage moves four steps for each drawn frame (30 drawn frames a second).
constexpr int kStepsPerDraw = 4;
constexpr float kCell = 16.0f, kAdvance = kvr::fixtures::kSjisAsciiAdvance * 16.0f / kvr::fixtures::kSjisCellWidth;
// The line's width as the game's font measures it, unscaled: its last glyph is still inside the clip
// when the line has passed the left edge by that width and starts again from the right.
constexpr int kWidth = (sizeof kLine - 1) * kvr::fixtures::kSjisAsciiAdvance;
// An information message scrolls twice, then the ticker slides away.
constexpr int kPasses = 2;

// The line's x after `steps` movement steps from `drawn`, each moving it `speed` left and, past the
// clip's left edge by the width, back to the start for the next pass; the pass it is in, or -1 once
// the last one has ended.
int lineAfter(float drawn, float start, float speed, int clipX1, int steps, float* x) {
  int pass = 0;
  *x = drawn;
  for (int s = 0; s < steps; ++s) {
    *x -= speed;
    if (*x + static_cast<float>(kWidth) < static_cast<float>(clipX1)) {
      if (++pass == kPasses) return -1;
      *x = start;
    }
  }
  return pass;
}

// The program's output without the HUD trace's per-frame gauge lines.
std::string withoutGauge(const std::string& out) {
  std::string kept;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    if (line.find(" water ") == std::string::npos || line.find("[trace] hud frame") == std::string::npos) kept += line + "\n";
    at = end + 1;
  }
  return kept;
}

TEST(TickerJpRun, TheLineScrollsInsideTheWidenedArea) {
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  kvr::fixtures::GameDiscOptions options;
  options.gameId = "RQVJ5X";
  options.japan = true;
  // Area 1 opens its movie when it loads; no end-of-game question waits after it.
  options.endSave = false;
  options.extraFiles.push_back({"data/ex128x144_q0.thp", ::fixtures::thp::write_movie(::fixtures::thp::flat_movie(128, 144, 8, false))});
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  constexpr int kFirstShot = 1200, kLastShot = 1600, kStep = 10;
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  GameProcess game(dir,
                   {"KVR_PORT_SOFTWARE_GPU=1", "KVR_PORT_TRACE=hud", "KVR_PORT_WARP=1", "KVR_PORT_PADSCRIPT=+300-310:S0",
                    "KVR_PORT_SHOT_WINDOW=1",
                    "KVR_PORT_SHOT=" + shots, "SDL_AUDIO_DRIVER=dummy"},
                   disc, KVR_PORT_JP_EXE);
  ASSERT_TRUE(game.wait_for("screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", GameProcess::Stream::kBoth))
      << game.both().substr(0, 20000);
  const std::string out = game.both();
  ASSERT_NE(out.find("game behaviour: Japan"), std::string::npos);
  std::size_t line = out.find(" ticker scrolls from ");
  ASSERT_NE(line, std::string::npos) << "the ticker never scrolled:\n" << withoutGauge(out);
  line = out.rfind("[trace] hud frame ", line);
  unsigned from = 0;
  float x0 = 0.0f, speed = 0.0f, drawn = 0.0f;
  int y0 = 0, width = 0, cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0, shift = 0;
  ASSERT_EQ(11, std::sscanf(out.c_str() + line,
                            "[trace] hud frame %u ticker scrolls from x %f y %d at %f a step, drawn at x %f, width %d, clip %d %d %d %d, shift %d",
                            &from, &x0, &y0, &speed, &drawn, &width, &cx1, &cy1, &cx2, &cy2, &shift))
      << out.substr(line, 200);
  EXPECT_FLOAT_EQ(kStartX, x0);
  EXPECT_EQ(kTop, y0);
  EXPECT_FLOAT_EQ(0.7f, speed);
  EXPECT_EQ(kClipX1, cx1);
  EXPECT_EQ(kClipY1, cy1);
  EXPECT_EQ(kClipX2, cx2);
  EXPECT_EQ(kClipY2, cy2);
  EXPECT_EQ(kWidth, width);
  // Drawn first within one drawn frame's steps of the start.
  EXPECT_LE(drawn, kStartX);
  EXPECT_GE(drawn, kStartX - speed * kStepsPerDraw);
  ASSERT_LT(from, static_cast<unsigned>(kLastShot - 2 * kStep)) << "scrolling began too late for the shots";
  // The drawings after that line (the HUD trace's per-draw lines) by program frame.
  std::vector<unsigned> draws;
  for (std::size_t at = out.find("[trace] hud frame ", line + 1); at != std::string::npos; at = out.find("[trace] hud frame ", at + 1)) {
    unsigned f = 0;
    char what[8] = {};
    if (std::sscanf(out.c_str() + at, "[trace] hud frame %u %7s", &f, what) == 2 && std::string(what) == "water") draws.push_back(f);
  }

  // The line's top row, inside the clip's rows.
  const int wy = hud_window_y(static_cast<float>(kTop));
  int checked = 0, clippedSeen = 0, restartsSeen = 0;
  for (int f = kFirstShot; f <= kLastShot; f += kStep) {
    // The frame whose picture the shot holds.
    const int c = shot_copied_in(out, f);
    ASSERT_GT(c, 0) << f;
    const unsigned copied = static_cast<unsigned>(c);
    if (copied <= from) continue;
    int later = -1;  // drawings after the first scrolling one, up to the copied frame
    for (unsigned d : draws) later += d <= copied ? 1 : 0;
    ASSERT_GE(later, 0);
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p)) << f;
    // A loaded host draws more frames between the same program frames: the shots may fall in
    // either pass, or after the last.
    float lineX = 0.0f;
    const int pass = lineAfter(drawn, x0, speed, cx1, later * kStepsPerDraw, &lineX);
    if (pass < 0) break;
    restartsSeen += pass;
    const float x = static_cast<float>(static_cast<int>(lineX)) + shift;
    SCOPED_TRACE(::testing::Message() << "shot " << f << " (frame " << copied << "), pass " << pass << ", line at x " << x
                                      << " (scrolling drawn from frame " << from << ")");
    for (int i = 0; i < 6; ++i) {
      const float mid = x + kAdvance * i + kCell / 2.0f;
      const int px = static_cast<int>(mid);
      const bool glyph = kLine[i] != ' ';
      const bool shown = mid > kClipX1 + shift + 2 && mid < kClipX2 + shift - 2;
      if (!p.inside(px, wy)) {
        EXPECT_FALSE(shown) << "'" << kLine[i] << "' at " << px << " is outside the shot";
        continue;
      }
      const bool white = p.is(px, wy, 255, 255, 255, 40);
      if (glyph && shown) {
        EXPECT_TRUE(white) << "'" << kLine[i] << "' at " << px << ", " << wy << ": " << int(p.at(px, wy)[0]) << ","
                           << int(p.at(px, wy)[1]) << "," << int(p.at(px, wy)[2]);
        ++checked;
      } else if (mid > kClipX2 + shift + 2) {
        EXPECT_FALSE(white) << "'" << kLine[i] << "' right of the clip at " << px << " shows";
        ++clippedSeen;
      } else if (!glyph && shown) {
        EXPECT_FALSE(white) << "the space at " << px << " is white";
      }
    }
  }
  EXPECT_GE(checked, 12) << "glyphs seen inside the clip";
  EXPECT_GE(clippedSeen, 1) << "a shot with the line's end still right of the clip";
  EXPECT_GE(restartsSeen, 1) << "a shot of the second pass";
}

}  // namespace
