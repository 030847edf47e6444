// The real kvr_port_jp on the synthetic Japanese disc, on lavapipe under Xvfb: the title binds its
// one message file and layouts, START twice reaches the file select, and on the empty card the
// question whether to make the save file shows its Shift-JIS text "あいA" with each character at
// the Japanese font's advance; read from the screen's shot at chosen pixels.

#include <string>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/menu_path_images.h"
#include "tools/fixtures/game_disc/option_archive.h"
#include "tools/fixtures/game_disc/sjis_font.h"
#include "tools/fixtures/game_disc/title_jp.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace opt = kvr::fixtures::option;


TEST(TitleJpRun, TheCreateQuestionShowsItsTwoByteCharactersAtTheFontsAdvances) {
  ScratchDir dir;
  kvr::fixtures::GameDiscOptions options;
  options.gameId = "RQVJ5X";
  options.japan = true;
  options.titleScreen = true;
  options.performCamera = true;
  const std::string disc = write_disc(dir, options);
  GameProcess game(dir,
                   {"KVR_PORT_CARDLOAD_SHOTS=1", "KVR_PORT_SHOT_WINDOW=1",
                    "KVR_PORT_PADSCRIPT=+480-484:START,+1000-1004:START", "SDL_AUDIO_DRIVER=dummy"},
                   disc, KVR_PORT_JP_EXE);
  ASSERT_TRUE(game.wait_for("[screen] shot 1014 asked for\n")) << game.both();
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_1014.bmp: saved", true)) << game.both();
  const std::string out = game.out();
  EXPECT_NE(game.both().find("game behaviour: Japan"), std::string::npos) << game.both();
  // One message file and one title layout, every pane the screen binds on the disc.
  EXPECT_NE(out.find("[screen] title and file select: \"load.blo\" and \"title_1.blo\" bound, 11 prompt letters\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("is missing from the \"option\" archive"), std::string::npos) << out;
  EXPECT_EQ(out.find("[screen] no pane"), std::string::npos) << out;
  EXPECT_NE(out.find("[screen] file select: card state 14\n"), std::string::npos) << out;

  Picture question;
  ASSERT_TRUE(read_bmp(dir / "shot_1014.bmp", question));
  const int colour[3] = {opt::kQuestionColour >> 24 & 0xFF, opt::kQuestionColour >> 16 & 0xFF,
                         opt::kQuestionColour >> 8 & 0xFF};
  // The text box at (10, 10) in the window draws 16 x 16 glyphs: a 12-wide cell is drawn 16 wide
  // and each advance scaled by 16 / 12; the baseline one font height below the box top.
  const float scale = 16.0f / static_cast<float>(kvr::fixtures::kSjisCellWidth);
  const float textX = opt::kQuestionX + 10.0f, baseline = opt::kQuestionY + 10.0f + 16.0f, y = baseline - 4.0f;
  const float cell = static_cast<float>(kvr::fixtures::kSjisCellWidth) * scale;
  // "あ" (22), "い" (26), "A" (14): each starts where the one before it advanced to.
  const float lefts[3] = {textX, textX + 22.0f * scale, textX + (22.0f + 26.0f) * scale};
  for (int i = 0; i < 3; ++i) {
    // Both edges of the drawn cell: a character placed by any other of the font's advances (14,
    // 18, 22, 26) misses one of them or covers the gap before it.
    for (const float dx : {1.5f, cell - 1.5f}) {
      EXPECT_TRUE(near(question.at(screen_column(lefts[i] + dx), screen_row(y)), 255, 255, 255, 2))
          << "character " << i << " at +" << dx << ": " << screen_pixel(question, lefts[i] + dx, y);
    }
    const float gap = i == 0 ? lefts[0] - 3.0f : lefts[i] - 1.5f;
    EXPECT_TRUE(near(question.at(screen_column(gap), screen_row(y)), colour[0], colour[1], colour[2], 1))
        << "before character " << i << ": " << screen_pixel(question, gap, y);
  }
  EXPECT_TRUE(near(question.at(screen_column(lefts[2] + cell + 2.0f), screen_row(y)), colour[0], colour[1], colour[2], 1))
      << "after the text: " << screen_pixel(question, lefts[2] + cell + 2.0f, y);
}

}  // namespace
