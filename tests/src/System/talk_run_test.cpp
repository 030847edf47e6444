// The real kvr_port and kvr_port_eu on their synthetic discs, on lavapipe under Xvfb, in a stage of
// play (area 2, the title's scene): the stage intro's mask bars, the ready-go letters and, after a
// Start press, the pause menu's darkening mask, read from window shots at chosen pixels.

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
#include "tools/fixtures/layout/talk_layouts.h"

namespace {

using platform::test::ScratchDir;
namespace screens = kvr::fixtures::screens;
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

constexpr int kFirstShot = 120, kLastShot = 1300, kShotStep = 4;

struct Build {
  const char* name;
  const char* exe;
  bool europe;
  int readyGoLetters;  // English in the European build: 3; the US build keeps 11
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

INSTANTIATE_TEST_SUITE_P(Builds, TalkRun,
                         ::testing::Values(Build{"us", KVR_PORT_EXE, false, 11}, Build{"eu", KVR_PORT_EU_EXE, true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
