// The first full menu path in the real kvr_port, on the synthetic disc under Xvfb on lavapipe, with
// pad-script keys on an empty card: the logos, the title's logo pieces and start prompt, START, the
// question whether to create the save file, yes, the file list, block A (a jump into it from
// below), start, area 0; a reset (START, B and X held) back to the
// title; START twice and the list again, with the save file on the card.
//
// The screen asks for a frame-buffer shot at each resting moment (KVR_PORT_CARDLOAD_SHOTS); the
// shots are checked at chosen pixels against the fixture's rectangles and grey levels.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/menu_path_images.h"
#include "tools/fixtures/game_disc/option_archive.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace opt = kvr::fixtures::option;

// With the file blocks, block A above the hero's start; the option area's runs go without them,
// their jumps on the spot meant for the menu's items only.
std::string menu_disc(const ScratchDir& dir, bool fileBlocks = true) {
  kvr::fixtures::GameDiscOptions options;
  options.titleScreen = true;
  options.fileBlocks = fileBlocks;
  options.performCamera = true;
  return write_disc(dir, options);
}

// The keys, counted in pad reads from the title's first control (+N) or from the N-th control
// event (+S@N): let the logo pieces fade in, skip the rest of the intro, wait for the prompt, START;
// A every 40 reads answers each question with its default (create the save file: yes) and ends
// each message; A jumps into block A right above the hero's start and takes the menu's first item
// (start). In area
// 0 START, B and X held for 60 reads reset; on the title again START twice.
const char* const kKeys =
    "+480-484:START,+1000-1004:START,+1300-1800/40:A,+2000-2400/40:A,"
    "+1@100-160:START+B+X,+2@20-24:START,+2@500-504:START";

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// What lies behind the screens: the floor in either of its colours once the camera looks down on
// the file select; during the title the camera's intro has turned it to look up (its first point
// lies 1000 ahead at a pitch of 9830, 54 degrees above the eye), so the frame's black clear colour
// shows behind every title shot.
const std::uint8_t kSky[3] = {0, 0, 0};
const std::vector<const std::uint8_t*> kFloors = {kvr::fixtures::kTitleFloorWest, kvr::fixtures::kTitleFloorEast};
const std::vector<const std::uint8_t*> kTitleSky = {kSky};

// An image of level `level` under the tint (black, white = 255) at `alpha` over one of `behind`.
bool shows(const Picture& p, float x, float y, const int black[3], int level, int alpha,
           const std::vector<const std::uint8_t*>& behind = kFloors) {
  const std::uint8_t* at = p.at(screen_column(x), screen_row(y));
  for (const std::uint8_t* back : behind) {
    bool all = true;
    for (int c = 0; c < 3; ++c) {
      const int colour = black[c] + (255 - black[c]) * level / 255;
      const int want = (colour * alpha + back[c] * (255 - alpha)) / 255;
      all = all && std::abs(at[c] - want) <= 2;
    }
    if (all) return true;
  }
  return false;
}
bool floor_at(const Picture& p, float x, float y) {
  static const int none[3] = {0, 0, 0};
  return shows(p, x, y, none, 0, 0);
}
bool sky_at(const Picture& p, float x, float y) {
  static const int none[3] = {0, 0, 0};
  return shows(p, x, y, none, 0, 0, kTitleSky);
}
// The screens' shots after the run: logo pieces, prompt letters and logo, the question window.
void check_shots(const ScratchDir& dir) {
  static const int plain[3] = {0, 0, 0};
  // The pieces' black colour (red 0, green and blue 255) lifts a dark image to cyan.
  static const int cyan[3] = {0, 255, 255};
  Picture pieces, letters, question;
  ASSERT_TRUE(read_bmp(dir / "shot_1901.bmp", pieces));
  ASSERT_TRUE(read_bmp(dir / "shot_1902.bmp", letters));
  ASSERT_TRUE(read_bmp(dir / "shot_1014.bmp", question));
  ASSERT_EQ(pieces.width, 640);
  ASSERT_EQ(pieces.height, 480);
  // All 18 pieces at alpha 180 in their 20 x 20 squares at (100 + 24 i, 240); the 4 units between
  // two pieces and the line below them show the sky.
  for (int i = 0; i < 18; ++i) {
    const float x = 100.0f + 24.0f * static_cast<float>(i);
    for (const auto& [dx, dy] : {std::pair{3.0f, 3.0f}, {10.0f, 10.0f}, {16.0f, 16.0f}}) {
      EXPECT_TRUE(shows(pieces, x + dx, 240.0f + dy, cyan, opt::kPieceLevel, 180, kTitleSky))
          << "piece " << i + 1 << " at +" << dx << ": " << screen_pixel(pieces, x + dx, 240.0f + dy);
    }
    EXPECT_TRUE(sky_at(pieces, x + 22.0f, 250.0f)) << "after piece " << i + 1 << ": " << screen_pixel(pieces, x + 22.0f, 250.0f);
    EXPECT_TRUE(sky_at(pieces, x + 10.0f, 264.0f)) << "below piece " << i + 1;
  }
  EXPECT_TRUE(sky_at(pieces, 97.0f, 250.0f)) << "before the first piece";
  // Every one of the US build's 11 letters whole at (140 + 24 i, 400), 20 x 24; the logo whole at
  // (120, 60)-(520, 220); the pieces gone.
  for (int i = 0; i < 11; ++i) {
    const float x = opt::kLetterX0 + opt::kLetterStep * static_cast<float>(i);
    for (const auto& [dx, dy] : {std::pair{2.0f, 2.0f}, {10.0f, 12.0f}, {18.0f, 21.0f}}) {
      EXPECT_TRUE(shows(letters, x + dx, opt::kLetterY + dy, plain, opt::kLetterLevel, 255, kTitleSky))
          << "letter " << i + 1 << ": " << screen_pixel(letters, x + dx, opt::kLetterY + dy);
    }
    EXPECT_TRUE(sky_at(letters, x + 22.0f, opt::kLetterY + 12.0f)) << "after letter " << i + 1;
  }
  EXPECT_TRUE(sky_at(letters, opt::kLetterX0 + opt::kLetterStep * 11.0f + 2.0f, opt::kLetterY + 12.0f))
      << "no twelfth letter";
  for (const auto& [x, y] : {std::pair{124.0f, 64.0f}, {320.0f, 140.0f}, {516.0f, 216.0f}}) {
    EXPECT_TRUE(shows(letters, x, y, plain, opt::kLogoLevel, 255, kTitleSky)) << "logo at " << x << "," << y << ": " << screen_pixel(letters, x, y);
  }
  EXPECT_TRUE(sky_at(letters, 110.0f, 250.0f)) << "the first piece has faded out";
  // The question window at its layout size, in its content colour, the floor just outside.
  const int colour[3] = {opt::kQuestionColour >> 24 & 0xFF, opt::kQuestionColour >> 16 & 0xFF,
                         opt::kQuestionColour >> 8 & 0xFF};
  const float x1 = opt::kQuestionX, y1 = opt::kQuestionY, x2 = x1 + opt::kQuestionW, y2 = y1 + opt::kQuestionH;
  for (const auto& [x, y] : {std::pair{x1 + 2, y1 + 2}, {x2 - 2, y1 + 2}, {x1 + 2, y2 - 2}, {x2 - 2, y2 - 2},
                             {(x1 + x2) / 2, (y1 + y2) / 2}}) {
    EXPECT_TRUE(near(question.at(screen_column(x), screen_row(y)), colour[0], colour[1], colour[2], 1))
        << "question window at " << x << "," << y << ": " << screen_pixel(question, x, y);
  }
  for (const auto& [x, y] : {std::pair{x1 - 3, y1 + 80}, {x2 + 3, y1 + 80}, {x1 + 150, y1 - 3}, {x1 + 150, y2 + 3}}) {
    EXPECT_TRUE(floor_at(question, x, y)) << "beside the question window at " << x << "," << y << ": " << screen_pixel(question, x, y);
  }
  // Its message, "US MESSAGE <n>", in the disc font's white boxes: the text box at (10, 10) in the
  // window with 16 x 16 glyphs, so a glyph's 12 x 16 cell is drawn 16 wide and its advance of 14
  // becomes 14 x 16 / 12; the first baseline one font height below the box top, the glyph from 12
  // above it to 4 below. The two spaces show the window.
  const float textX = x1 + 10.0f, baseline = y1 + 10.0f + 16.0f, advance = 14.0f * 16.0f / 12.0f;
  for (int i = 0; i < 12; ++i) {
    const float left = textX + advance * static_cast<float>(i);
    const bool space = i == 2 || i == 10;
    for (const auto& [dx, dy] : {std::pair{2.0f, -10.0f}, {8.0f, -4.0f}, {14.0f, 2.0f}}) {
      const std::uint8_t* at = question.at(screen_column(left + dx), screen_row(baseline + dy));
      EXPECT_TRUE(space ? near(at, colour[0], colour[1], colour[2], 1) : near(at, 255, 255, 255, 2))
          << "glyph " << i << " at +" << dx << "," << dy << ": " << screen_pixel(question, left + dx, baseline + dy);
    }
    if (i < 11 && !space) {
      EXPECT_TRUE(near(question.at(screen_column(left + 17.3f), screen_row(baseline - 4.0f)), colour[0], colour[1], colour[2], 1))
          << "between glyphs " << i << " and " << i + 1 << ": " << screen_pixel(question, left + 17.3f, baseline - 4.0f);
    }
  }
  for (const float dy : {-14.0f, 6.0f}) {
    EXPECT_TRUE(near(question.at(screen_column(textX + 8.0f), screen_row(baseline + dy)), colour[0], colour[1], colour[2], 1))
        << "above or below the line at " << dy << ": " << screen_pixel(question, textX + 8.0f, baseline + dy);
  }
}

TEST(MenuPathRun, EmptyCardToAreaZeroAndBackToTheListWithTheFile) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_CARDLOAD_SHOTS=1", "KVR_PORT_SHOT_WINDOW=1", std::string("KVR_PORT_PADSCRIPT=") + kKeys,
                    "SDL_AUDIO_DRIVER=dummy"},
                   menu_disc(dir));
  ASSERT_TRUE(game.wait_for("[screen] shot 2019 asked for\n")) << game.both();
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_2019.bmp: saved", true)) << game.both();
  const std::string out = game.out();
  const std::string s = "[screen] file select: card state ";
  // The empty card: no header, the question (14), creating (15), created (17), the scan, the list;
  // block A, its menu, start with a file without a game (41), area 0.
  std::size_t at = in_order(out, 0,
                            {"[screen] title shown\n", "[screen] shot 1901 asked for", "[screen] shot 1902 asked for",
                             s + "48\n", s + "49\n", s + "14\n", "[screen] shot 1014 asked for", s + "15\n", s + "17\n",
                             s + "2\n", s + "19\n", "[screen] shot 1019 asked for", "[screen] file select: block A hit\n",
                             s + "27\n", s + "41\n", "TApplication state 5 (area 0/0)"});
  ASSERT_NE(at, std::string::npos) << out;
  // The title camera's box about the hero's start puts it in the file-select region before the
  // list is shown, in both visits; the hero never stands in the option region.
  const std::string region = "[screen] title camera region: ";
  const std::size_t list = out.find(s + "19\n");
  EXPECT_LT(out.find(region + "file select\n"), list) << out;
  EXPECT_EQ(out.find(region + "option\n"), std::string::npos) << out;
  // The reset: the opening and the title again; the header is read now, the list comes with no
  // question.
  const std::size_t reset = at;
  at = in_order(out, at,
                {"TApplication state 4 (area 15/0)", "[screen] title shown\n", s + "48\n", s + "49\n", s + "0\n",
                 s + "2\n", s + "19\n", "[screen] shot 2019 asked for"});
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find(s + "14\n", reset), std::string::npos) << out;
  EXPECT_LT(out.find(region + "file select\n", reset), out.find(s + "19\n", reset)) << out;
  EXPECT_EQ(count_of(out, s + "15\n"), 1) << "the save file is made once";
  // The card's memory never comes from a stage's heap.
  EXPECT_EQ(game.both().find("cannot free memory block"), std::string::npos) << game.both();
  check_shots(dir);
}

// The file list's line of file f in `out` from `at`.
std::string file_line(const std::string& out, std::size_t at, int f) {
  const std::string head = "[screen] file list: file " + std::to_string(f) + " ";
  const std::size_t found = out.find(head, at);
  return found == std::string::npos ? "" : out.substr(found, out.find('\n', found) - found);
}

// The title path on the card the scratch folder keeps: START twice, the list; the output.
std::string list_of_the_card(const ScratchDir& dir, const std::string& disc) {
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_CARDLOAD_SHOTS=1", "KVR_PORT_PADSCRIPT=+20-24:START,+500-504:START"},
                   disc);
  for (int i = 0; i < 1200; ++i) {
    const std::string out = game.out();
    if (out.find("[screen] shot 1019 asked for\n") != std::string::npos || out.find("card state 14\n") != std::string::npos) {
      return out;
    }
    if (!game.running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return game.out();
}

// Killed (SIGKILL) as the save file is being made: the next start finds the card as it was before
// (no save file: the question again) or with the whole new file (the list, every file readable),
// never a damaged card or file.
TEST(MenuPathRun, AKillDuringTheCreateLeavesTheCardWhole) {
  ScratchDir dir;
  const std::string disc = menu_disc(dir);
  {
    GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_PADSCRIPT=+20-24:START,+500-504:START,+700-704:A"}, disc);
    ASSERT_TRUE(game.wait_for("[screen] file select: card state 15\n")) << game.both();
  }  // killed here
  const std::string out = list_of_the_card(dir, disc);
  const std::string s = "[screen] file select: card state ";
  const bool asked = out.find(s + "14\n") != std::string::npos;
  const bool listed = out.find("[screen] shot 1019 asked for\n") != std::string::npos;
  ASSERT_TRUE(asked || listed) << out;
  for (const char* damaged : {"6\n", "7\n", "30\n", "45\n", "4\n"}) EXPECT_EQ(out.find(s + damaged), std::string::npos) << out;
  if (listed) {
    for (int f = 0; f < 3; ++f) EXPECT_EQ(file_line(out, 0, f), "[screen] file list: file " + std::to_string(f) + " state 0, 0 saves, 0 shines") << out;
  }
}

// Two pause-menu saves (area 2) in one run, killed while the second writes: the next start lists
// file 0 readable, with the first save or the second.
TEST(MenuPathRun, AKillDuringAPauseMenuSaveLeavesTheFileReadable) {
  ScratchDir dir;
  const std::string disc = menu_disc(dir);
  const std::string s = "[screen] save screen ";
  {
    GameProcess game(dir,
                     {"KVR_PORT_NULLGFX=1", "KVR_PORT_WARP=2", "SDL_AUDIO_DRIVER=dummy",
                      "KVR_PORT_PADSCRIPT=+300:START,+420-425:DOWN,+440-445:A,+600-1800/60:A,"
                      "+2400:START,+2520-2525:DOWN,+2540-2545:A,+2700-4000/60:A"},
                     disc);
    ASSERT_TRUE(game.wait_for(s + "finished in state 1\n")) << game.both();
    const std::size_t first = game.out().find(s + "finished in state 1\n");
    ASSERT_TRUE(game.wait_until([&] { return game.out().find(s + "state 22: window w_1 open", first) != std::string::npos; }))
        << game.both();
  }  // killed while the second save writes
  const std::string out = list_of_the_card(dir, disc);
  ASSERT_NE(out.find("[screen] shot 1019 asked for\n"), std::string::npos) << out;
  const std::string first = file_line(out, 0, 0);
  EXPECT_TRUE(first == "[screen] file list: file 0 state 0, 1 saves, 0 shines" ||
              first == "[screen] file list: file 0 state 0, 2 saves, 0 shines")
      << out;
}

// From the file list the hero walks east into the option region (the pad script's walk to a point),
// the camera's box puts it there and the option menu opens; a jump on the spot changes the first
// item (rumble, stored 1 on an empty card); walking back closes the menu, which writes the options
// (card state 50). The keys to the list as list_of_the_card's, the question and message answered.
const char* const kOptionKeys =
    "+20-24:START,+500-504:START,+700-1100/40:A,+1300-1700:G1700;0,+1800-1804:A,+2000-2400:G0;0";

TEST(MenuPathRun, TheOptionAreaOpensTheMenuAndTheChangeIsKept) {
  ScratchDir dir;
  const std::string disc = menu_disc(dir, false);
  const std::string region = "[screen] title camera region: ";
  {
    GameProcess game(dir, {"KVR_PORT_NULLGFX=1", std::string("KVR_PORT_PADSCRIPT=") + kOptionKeys}, disc);
    ASSERT_TRUE(game.wait_for("[screen] option menu closed: card state 50\n")) << game.both();
    const std::size_t closed = game.out().find("[screen] option menu closed: card state 50\n");
    ASSERT_TRUE(game.wait_until([&] { return game.out().find("[screen] file select: card state 19\n", closed) != std::string::npos; }))
        << game.both();
    // The wall opens to the option area in the file list and closes with the menu.
    const std::string passable = "[screen] option wall passable\n", solid = "[screen] option wall solid\n";
    ASSERT_TRUE(game.wait_until([&] { return game.out().find(passable, closed) != std::string::npos; })) << game.both();
    const std::string out = game.out();
    ASSERT_NE(in_order(out, 0,
                       {"[screen] file select: card state 19\n", passable, region + "option\n",
                        "[screen] option menu open\n", region + "file select\n", solid,
                        "[screen] option menu closed: card state 50\n", passable}),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find(solid), out.rfind(solid, closed)) << "solid once, as the menu closed: " << out;
    EXPECT_EQ(out.find(passable, out.find(passable) + 1), out.find(passable, closed)) << out;
  }
  const std::string out = list_of_the_card(dir, disc);
  EXPECT_NE(out.find("[screen] option menu built: \"option.blo\", rumble 0,"), std::string::npos) << out;
}

// Killed (SIGKILL) as the menu's close writes the options: the next start reads the card whole,
// with the options as they were or as changed, and the list shows the save file.
TEST(MenuPathRun, AKillDuringTheOptionsWriteLeavesTheCardWhole) {
  ScratchDir dir;
  const std::string disc = menu_disc(dir, false);
  {
    GameProcess game(dir, {"KVR_PORT_NULLGFX=1", std::string("KVR_PORT_PADSCRIPT=") + kOptionKeys}, disc);
    ASSERT_TRUE(game.wait_for("[screen] option menu closed: card state 50\n")) << game.both();
  }  // killed here
  const std::string out = list_of_the_card(dir, disc);
  const std::string s = "[screen] file select: card state ";
  ASSERT_NE(out.find("[screen] shot 1019 asked for\n"), std::string::npos) << out;
  for (const char* damaged : {"6\n", "7\n", "30\n", "45\n", "4\n", "14\n"}) EXPECT_EQ(out.find(s + damaged), std::string::npos) << out;
  EXPECT_TRUE(out.find("[screen] option menu built: \"option.blo\", rumble 0,") != std::string::npos ||
              out.find("[screen] option menu built: \"option.blo\", rumble 1,") != std::string::npos)
      << out;
  EXPECT_EQ(file_line(out, 0, 0), "[screen] file list: file 0 state 0, 0 saves, 0 shines") << out;
}

// The European build fits the message window w_10 to its text: the text measured in the disc
// font (no left bearing, advance 14, leading 20) plus 10 each way, about the layout rectangle's
// centre (the fixture's window has no frame margins). Keys as in the first path to the question,
// yes, and then none: the create's progress (state 15, "en MESSAGE 11") and the "created" message
// (state 17, "en MESSAGE 33") rest in the window, which the screen fits for each; the shot of the
// second is checked at its corners: 13 characters, 13 x 14 + 10 = 192 by 20 + 10 = 30 about
// (320, 240), so (224, 225)-(416, 255), where the layout has (120, 180)-(520, 300).
TEST(MenuPathRun, TheEuropeanMessageWindowFitsItsText) {
  ScratchDir dir;
  kvr::fixtures::GameDiscOptions options;
  options.titleScreen = true;
  options.performCamera = true;
  options.gameId = "RQVP5X";  // a European disc
  options.languageArchives = true;
  const std::string disc = write_disc(dir, options);
  GameProcess game(dir,
                   {"KVR_PORT_CARDLOAD_SHOTS=1", "KVR_PORT_SHOT_WINDOW=1", "SDL_AUDIO_DRIVER=dummy",
                    "KVR_PORT_PADSCRIPT=+480-484:START,+1000-1004:START,+1300-1420/40:A"},
                   disc, KVR_PORT_EU_EXE);
  ASSERT_TRUE(game.wait_for("[screen] shot 1017 asked for\n")) << game.both();
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_1017.bmp: saved", true)) << game.both();
  const std::string s = "[screen] file select: card state ";
  ASSERT_NE(in_order(game.out(), 0, {s + "14\n", "[screen] shot 1014 asked for", s + "15\n", s + "17\n",
                                     "[screen] shot 1017 asked for"}),
            std::string::npos)
      << game.out();
  Picture p;
  ASSERT_TRUE(read_bmp(dir / "shot_1017.bmp", p));
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);
  const int colour[3] = {opt::kMessageColour >> 24 & 0xFF, opt::kMessageColour >> 16 & 0xFF,
                         opt::kMessageColour >> 8 & 0xFF};
  const float x1 = 224.0f, y1 = 225.0f, x2 = 416.0f, y2 = 255.0f;
  // Inside each corner the content colour; the text (from 10 in, its glyphs from 14 down) leaves
  // the bottom-right corner covered by its tenth glyph, so that corner is checked above the text.
  for (const auto& [x, y] : {std::pair{x1 + 2, y1 + 2}, {x2 - 2, y1 + 2}, {x1 + 2, y2 - 2}, {x2 - 2, y1 + 11}}) {
    EXPECT_TRUE(near(p.at(screen_column(x), screen_row(y)), colour[0], colour[1], colour[2], 1))
        << "inside the fitted window at " << x << "," << y << ": " << screen_pixel(p, x, y);
  }
  // Outside each corner and each edge the floor; so too inside the layout's own rectangle.
  for (const auto& [x, y] : {std::pair{x1 - 3, y1 - 3}, {x2 + 3, y1 - 3}, {x1 - 3, y2 + 3}, {x2 + 3, y2 + 3},
                             {x1 - 3, y1 + 15}, {(x1 + x2) / 2, y1 - 3}, {(x1 + x2) / 2, y2 + 3},
                             {float(opt::kMessageX) + 3, float(opt::kMessageY) + 3},
                             {float(opt::kMessageX + opt::kMessageW) - 3, float(opt::kMessageY + opt::kMessageH) - 3}}) {
    EXPECT_TRUE(floor_at(p, x, y)) << "outside the fitted window at " << x << "," << y << ": " << screen_pixel(p, x, y);
  }
  // The first glyphs, "en", white in their 16 x 16 boxes at the text box's (10, 10), the window
  // between them.
  const float advance = 14.0f * 16.0f / 12.0f, top = y1 + 14.0f;
  for (int i = 0; i < 2; ++i) {
    const float left = x1 + 10.0f + advance * static_cast<float>(i);
    for (const auto& [dx, dy] : {std::pair{3.0f, 3.0f}, {8.0f, 8.0f}, {13.0f, 13.0f}}) {
      EXPECT_TRUE(near(p.at(screen_column(left + dx), screen_row(top + dy)), 255, 255, 255, 2))
          << "glyph " << i << " at +" << dx << "," << dy << ": " << screen_pixel(p, left + dx, top + dy);
    }
  }
  EXPECT_TRUE(near(p.at(screen_column(x1 + 10.0f + 17.3f), screen_row(top + 8.0f)), colour[0], colour[1], colour[2], 1))
      << "between the glyphs: " << screen_pixel(p, x1 + 27.3f, top + 8.0f);
}

}  // namespace
