// The score of a file in the real kvr_port, on the synthetic disc under Xvfb on lavapipe: a card
// with one game (a few shines in known rows), START twice, the file list, block A, the file menu's
// last item (UP from the first), and a window shot once the score has been shown 30 frames
// (KVR_PORT_CARDLOAD_SHOTS), checked at chosen pixels against the fixture's layout and images. The
// US build shows its layout's own (English) labels, the European one the labels of its language.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/card_game.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/option_archive.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace opt = kvr::fixtures::option;

using card_game::Game;
using card_game::write_card;

// Row 0 (group 2): story, shines 0-2 and the first extra, coin record 57. Row 1 (group 3): no
// story. Row 2 (group 4): shines 20-24 and the coin shine, record 123. Row 5 (group 7): shine 60.
// The town's shine 107, the airport's first (flag 0x10056, shine 86), and shines 115 and 116:
// 15 shines, of which the rows, the town and the airport count 13.
const Game kGame = {{0, 1, 2, 8, 20, 21, 22, 23, 24, 102, 60, 107, 86, 115, 116},
                    {0x03A7, 0x03A9, 0x03AA, 0x03AB, 0x03AC, 0x03AD, 0x03A6},
                    {{7, 57}, {9, 123}}};

// Layout points in the window.
float row_y(int r) { return static_cast<float>(opt::kScoreRowY0 + opt::kScoreRowStep * r); }
float digit_x(int c) { return static_cast<float>(opt::kScoreDigitX + opt::kScoreDigitStep * c); }
float shine_x(int k) { return static_cast<float>(opt::kScoreShineX + opt::kScoreShineStep * k); }

bool colour_at(const Picture& p, float x, float y, int r, int g, int b) { return near(p.at(screen_column(x), screen_row(y)), r, g, b, 2); }
bool grey_at(const Picture& p, float x, float y, int level) { return colour_at(p, x, y, level, level, level); }
// The digit images: digit d is grey 20 + 20 d, 8 high in the middle of its 24-unit pane.
bool digit_at(const Picture& p, float x, float y, int d) {
  return grey_at(p, x + opt::kScoreDigitW / 2.0f, y + opt::kScoreRowH / 2.0f, 20 + 20 * d);
}
bool any_digit_at(const Picture& p, float x, float y) {
  for (int d = 0; d < 10; ++d) {
    if (digit_at(p, x, y, d)) return true;
  }
  return grey_at(p, x + opt::kScoreDigitW / 2.0f, y + opt::kScoreRowH / 2.0f, 128);
}
bool shine_at(const Picture& p, int k, int r) {
  const opt::Colour c = opt::kScoreShineColour;
  const float half = opt::kScoreShineSide / 2.0f;
  return colour_at(p, shine_x(k) + half, row_y(r) + opt::kScoreShineDy + half, c.r, c.g, c.b);
}
// A label's colour at its corners and middle; false if any of them differs.
bool label_at(const Picture& p, int row, int label, int language) {
  const opt::Colour c = opt::score_label_colour(label, language);
  const float x = opt::kScoreLabelX, y = row_y(row), w = opt::kScoreLabelW, h = opt::kScoreRowH;
  for (const auto& [px, py] : {std::pair{x + 3, y + 3}, {x + w - 3, y + 3}, {x + w / 2, y + h / 2}, {x + 3, y + h - 3}}) {
    if (!colour_at(p, px, py, c.r, c.g, c.b)) return false;
  }
  return true;
}

struct Case {
  const char* name;
  bool europe;
  const char* palLanguage;  // the console's language, which an empty header leaves in place
  int language;             // the language whose label images show
};

class ScoreRun : public ::testing::TestWithParam<Case> {};

TEST_P(ScoreRun, TheScoreOfAFileShowsItsLabelsDigitsAndShines) {
  const Case& c = GetParam();
  ScratchDir dir;
  write_card(dir, kGame);
  kvr::fixtures::GameDiscOptions options;
  options.titleScreen = true;
  options.fileBlocks = true;
  options.performCamera = true;
  if (c.europe) {
    options.gameId = "RQVP5X";
    options.languageArchives = true;
  }
  const std::string disc = write_disc(dir, options);
  // START skips the intro and, once the prompt has shown, moves to the file select; the list of
  // the card's files waits for a block. A jumps into block A above the hero, whose menu opens on
  // its first item; UP goes round to the last (the score), A takes it.
  GameProcess game(dir,
                   {"KVR_PORT_CARDLOAD_SHOTS=1", "KVR_PORT_SHOT_WINDOW=1", "SDL_AUDIO_DRIVER=dummy",
                    std::string("KVR_PORT_PAL_LANGUAGE=") + c.palLanguage,
                    "KVR_PORT_PADSCRIPT=+20-24:START,+500-504:START,+1200-1204:A,+1300-1304:UP,+1400-1404:A"},
                   disc, c.europe ? KVR_PORT_EU_EXE : KVR_PORT_EXE);
  ASSERT_TRUE(game.wait_for("[screen] shot 1903 asked for\n")) << game.both();
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_1903.bmp: saved", true)) << game.both();
  const std::string out = game.out();
  const std::string s = "[screen] file select: card state ";
  ASSERT_NE(in_order(out, 0, {s + "48\n", s + "0\n", s + "19\n", "[screen] file list: file 0 state 0, 1 saves, 15 shines",
                              "[screen] file select: block A hit\n", s + "27\n", "[screen] shot 1903 asked for"}),
            std::string::npos)
      << out;
  for (const char* fault : {"keeps the layout's image", "is not an image the pane", "[screen] no pane"}) {
    EXPECT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;
  }

  Picture p;
  ASSERT_TRUE(read_bmp(dir / "shot_1903.bmp", p));
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);
  // Labels: every row's but row 1's (its story bit is clear), the town's and the airport's, each
  // the colour of its own image, whole (the fade has ended); the total's below.
  for (int r = 0; r <= 8; ++r) {
    const opt::Colour colour = opt::score_label_colour(r, c.language);
    if (r == 1) {
      EXPECT_FALSE(label_at(p, 1, 1, c.language)) << "row 1 has no label: " << screen_pixel(p, 40, row_y(1) + 12);
      EXPECT_FALSE(colour_at(p, opt::kScoreLabelX + 32, row_y(1) + 12, colour.r, colour.g, colour.b));
    } else {
      EXPECT_TRUE(label_at(p, r, r, c.language)) << "row " << r << ": " << screen_pixel(p, opt::kScoreLabelX + 32, row_y(r) + 12);
    }
  }
  EXPECT_TRUE(label_at(p, 9, 9, c.language)) << "total: " << screen_pixel(p, opt::kScoreLabelX + 32, row_y(9) + 12);
  // Digits: 15 shines (the third digit hidden), row 0's record 57, row 2's 123, the airport's 1,
  // two shines not counted (02).
  const struct {
    float x;
    int row;
    int digit;  // -1: hidden
  } digits[] = {{digit_x(0), 9, 1}, {digit_x(1), 9, 5}, {digit_x(2), 9, -1},
                {digit_x(0), 0, 5}, {digit_x(1), 0, 7}, {digit_x(2), 0, -1},
                {digit_x(0), 2, 1}, {digit_x(1), 2, 2}, {digit_x(2), 2, 3},
                {digit_x(0), 8, 1}, {opt::kScoreLooseX, 9, 0}, {opt::kScoreLooseX + opt::kScoreDigitStep, 9, 2}};
  for (const auto& d : digits) {
    if (d.digit < 0) {
      EXPECT_FALSE(any_digit_at(p, d.x, row_y(d.row))) << "row " << d.row << " at " << d.x << ": " << screen_pixel(p, d.x + 10, row_y(d.row) + 12);
    } else {
      EXPECT_TRUE(digit_at(p, d.x, row_y(d.row), d.digit))
          << "row " << d.row << " at " << d.x << ", digit " << d.digit << ": " << screen_pixel(p, d.x + 10, row_y(d.row) + 12);
    }
  }
  // Shines: row 0 three icons and its first extra; row 2 five and its coin shine; row 5 one; the
  // town's; none in row 1.
  const struct {
    int row;
    std::vector<int> shown;
  } rows[] = {{0, {0, 1, 2, 8}}, {1, {}}, {2, {0, 1, 2, 3, 4, 10}}, {5, {0}}};
  for (const auto& r : rows) {
    for (int k = 0; k < 11; ++k) {
      const bool want = std::find(r.shown.begin(), r.shown.end(), k) != r.shown.end();
      EXPECT_EQ(shine_at(p, k, r.row), want) << "row " << r.row << " shine " << k << ": "
                                             << screen_pixel(p, shine_x(k) + 8, row_y(r.row) + 12);
    }
  }
  EXPECT_TRUE(shine_at(p, 0, 7)) << "the town's shine";
}

INSTANTIATE_TEST_SUITE_P(Builds, ScoreRun,
                         ::testing::Values(Case{"US", false, "0", 0}, Case{"EuropeanFrench", true, "2", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
