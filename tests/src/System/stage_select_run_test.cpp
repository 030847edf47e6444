// The test stage-and-movie select in the real kvr_port, on the synthetic disc under Xvfb on
// lavapipe. No path of the game leads to it: KVR_PORT_TEST_SELECT puts it in place of the opening.
// Keys (the keyboard over port 0, counted from the state's first frame) pick stage row 7 and
// scenario row 1, which the select turns into area 8, scenario 1 (rows from 7 on skip area 7); the
// program then enters that area and play begins there. The screen asks for a window shot once each
// list has rested (KVR_PORT_SELECT_SHOTS); both are checked at the letter cells of the title
// archive's layout, worked out from its rectangles and the disc font.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/title_archive.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace title = kvr::fixtures::title;

// K is the d-pad's down, Space A. Each entry holds its key for 10 frames (one edge; the menu's
// repeat waits 20). The lists' shots come 30 game frames (60 program frames) after each opens,
// before the next key.
std::string keys() {
  std::string k;
  for (int i = 0; i < 7; ++i) k += "s9+" + std::to_string(200 + 30 * i) + ":K,";
  return k + "s9+420:Space,s9+560:K,s9+620:Space";
}

// The glyphs: the disc font's 12 x 16 cells drawn 16 x 16 with an advance of 14 x 16 / 12; a
// line's glyphs from 4 to 20 below its text box's top (ascent 12 below a baseline one font height
// down, descent 4).
constexpr float kAdvance = 14.0f * 16.0f / 12.0f;

struct Colour {
  int r, g, b;
};
constexpr Colour kBlack{0, 0, 0};

const std::uint8_t* window_at(const Picture& p, float x, float y) {
  return p.at(static_cast<int>(screen_window_x(x) + 0.5), static_cast<int>(screen_window_y(y) + 0.5));
}
std::string rgb(const std::uint8_t* at) {
  return std::to_string(at[0]) + "," + std::to_string(at[1]) + "," + std::to_string(at[2]);
}

// A line of text at the box (x, y): every glyph cell of a character but the space in `ink`, the
// spaces and the gaps between glyphs showing the black clear colour (the dimmed list draws its
// white at alpha 160 over that black: 160).
void expect_line(const Picture& p, float x, float y, const std::string& text, Colour ink, const std::string& what) {
  const float top = y + 4.0f;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const float left = x + kAdvance * static_cast<float>(i);
    const Colour want = text[i] == ' ' ? kBlack : ink;
    for (const auto& [dx, dy] : {std::pair{3.0f, 3.0f}, {8.0f, 8.0f}, {13.0f, 13.0f}}) {
      const std::uint8_t* at = window_at(p, left + dx, top + dy);
      EXPECT_TRUE(near(at, want.r, want.g, want.b, 2))
          << what << " \"" << text << "\" glyph " << i << " at +" << dx << "," << dy << ": " << rgb(at);
    }
    if (i + 1 < text.size()) {
      const std::uint8_t* gap = window_at(p, left + 17.3f, top + 8.0f);
      EXPECT_TRUE(near(gap, 0, 0, 0, 2)) << what << " between glyphs " << i << " and " << i + 1 << ": " << rgb(gap);
    }
  }
}

// The highlighted line: the menu's gradient from (255, 60, 0) at the glyphs' top to (255, 255, 0)
// at their foot, scaled by `level`: red full, blue 0, green rising down every glyph.
void expect_highlight(const Picture& p, float x, float y, int glyphs, int level, const std::string& what) {
  const float top = y + 4.0f;
  for (int i = 0; i < glyphs; ++i) {
    const float left = x + kAdvance * static_cast<float>(i);
    const std::uint8_t* high = window_at(p, left + 8.0f, top + 2.0f);
    const std::uint8_t* low = window_at(p, left + 8.0f, top + 14.0f);
    for (const std::uint8_t* at : {high, low}) {
      EXPECT_NEAR(at[0], level, 2) << what << " glyph " << i << ": " << rgb(at);
      EXPECT_NEAR(at[2], 0, 2) << what << " glyph " << i << ": " << rgb(at);
      EXPECT_GE(at[1], 60 * level / 255 - 2) << what << " glyph " << i << ": " << rgb(at);
      EXPECT_LE(at[1], level + 2) << what << " glyph " << i << ": " << rgb(at);
    }
    EXPECT_GT(low[1], high[1] + 40 * level / 255) << what << " glyph " << i << ": the gradient " << rgb(high) << " to " << rgb(low);
  }
}

// Stage row n's text as the select writes it: "%02d %s" with the stage-name message; the archive's
// message 3 has no text and rows from 16 on have no message: "No Data", or the two movie rows.
std::string stage_row(int n) {
  char text[32];
  if (n == 17 || n == 18) std::snprintf(text, sizeof text, "show movie %d", n - 16);
  else if (n == title::kUnnamedMessage || n >= title::kStageMessages) std::snprintf(text, sizeof text, "%02d No Data", n);
  else std::snprintf(text, sizeof text, "%02d %s", n, title::stage_name(n).c_str());
  return text;
}
float row_y(int n) { return static_cast<float>(title::kRowY0 + title::kRowStep * n); }

TEST(StageSelectRun, KeysPickAStageAndScenarioAndThePlayerLandsInThatArea) {
  ScratchDir dir;
  kvr::fixtures::GameDiscOptions options;
  options.extraFiles.push_back({"data/scene/area8_1.arc", kvr::fixtures::stage_scene_archive(kvr::fixtures::stage_scene())});
  const std::string disc = write_disc(dir, options);
  GameProcess game(dir,
                   {"KVR_PORT_TEST_SELECT=1", "KVR_PORT_SELECT_SHOTS=1", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_TRACE=1",
                    "KVR_PORT_KEYSCRIPT=" + keys(), "SDL_AUDIO_DRIVER=dummy"},
                   disc);
  // The stage state first: another area (not on the disc) would never reach play.
  ASSERT_TRUE(game.wait_for("[port] TApplication state 5 (")) << game.both();
  ASSERT_NE(game.out().find("[port] TApplication state 5 (area 8/1)\n"), std::string::npos) << game.both();
  ASSERT_TRUE(game.wait_for("[port] PADSCRIPT: stage 0 control at frame ")) << game.both();
  ASSERT_TRUE(game.wait_for("[port] screenshot select_2.bmp: saved", true)) << game.both();
  const std::string out = game.out();
  const std::string s = "[screen] stage select";
  // In place of the opening; the stage list with its first row highlighted; row 7 (down seven
  // times); the scenario list, its row 1; area 8, scenario 1 and play there.
  const std::size_t at = in_order(out, 0, {"[port] KVR_PORT_TEST_SELECT: the test stage select in place of the opening\n",
                                        "[port] TApplication state 9 (area 0/0)\n", s + " shown\n",
                                        s + ": shot 1 asked for: stage list, row 0 highlighted\n",
                                        s + ": stage row 7 chosen\n",
                                        s + ": shot 2 asked for: scenario list, row 0 highlighted\n",
                                        s + ": scenario row 1 chosen: area 8 scenario 1\n",
                                        "[port] TApplication state 5 (area 8/1)\n",
                                        "[port] PADSCRIPT: stage 0 control at frame "});
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find("TApplication state 4"), std::string::npos) << "no opening movie: " << out;
  // Deciding without X held marks every shine collected (the US behaviour: 120): the director's
  // trace line in the area says so.
  EXPECT_NE(out.find("shines 120 next ", out.find("[port] TApplication state 5 (area 8/1)\n")), std::string::npos) << out;

  Picture stages, scenarios;
  ASSERT_TRUE(read_bmp(dir / "select_1.bmp", stages));
  ASSERT_TRUE(read_bmp(dir / "select_2.bmp", scenarios));
  ASSERT_EQ(stages.width, 640);
  ASSERT_EQ(stages.height, 480);
  const float x = title::kRowX, sx = title::kScenarioX;
  // The stage list: row 0 in the highlight, the others white; nothing yet where the scenario
  // list and the chosen stage's name will be.
  expect_highlight(stages, x, row_y(0), 2, 255, "highlighted stage row 0");
  for (int n = 1; n < 19; ++n) expect_line(stages, x, row_y(n), stage_row(n), Colour{255, 255, 255}, "stage row " + std::to_string(n));
  for (const auto& [px, py] : {std::pair{sx + 8.0f, row_y(0) + 12.0f}, {sx + 8.0f, row_y(10) + 12.0f},
                               {float(title::kStagX) + 8.0f, float(title::kStagY) + 12.0f}}) {
    EXPECT_TRUE(near(window_at(stages, px, py), 0, 0, 0, 2)) << "empty at " << px << "," << py;
  }
  // The scenario list: the stage list dimmed to alpha 160 over black with row 7 in a dimmed
  // highlight; "stag" names the stage; the scenario rows of a plain stage, "%02d EX %d" from row
  // 10 on (rows 0 to 9 are in two-byte characters, only their numbers are checked), row 0 in the
  // highlight.
  for (int n = 0; n < 19; ++n) {
    if (n == 7) expect_highlight(scenarios, x, row_y(7), 2, 160, "dimmed highlighted stage row 7");
    else expect_line(scenarios, x, row_y(n), stage_row(n), Colour{160, 160, 160}, "dimmed stage row " + std::to_string(n));
  }
  expect_line(scenarios, title::kStagX, title::kStagY, stage_row(7), Colour{255, 255, 255}, "the chosen stage's name");
  expect_highlight(scenarios, sx, row_y(0), 2, 255, "highlighted scenario row 0");
  for (int r = 1; r < 10; ++r) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02d ", r);
    expect_line(scenarios, sx, row_y(r), digits, Colour{255, 255, 255}, "scenario row " + std::to_string(r));
  }
  for (int r = 10; r < 20; ++r) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d EX %d", r, r - 10);
    expect_line(scenarios, sx, row_y(r), text, Colour{255, 255, 255}, "scenario row " + std::to_string(r));
  }
}

}  // namespace
