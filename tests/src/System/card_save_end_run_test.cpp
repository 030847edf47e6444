// The end-of-game save screen in the real kvr_port and kvr_port_eu, on the synthetic disc under Xvfb
// on lavapipe. The test stage-and-movie select (KVR_PORT_TEST_SELECT) picks ending movie 16, which
// plays to its end; the movie director then starts the save screen in mode 0. On the empty card it
// asks to create the save file, then whether to save; keys answer yes to both and the card holds
// the saved game. The screen asks for a window shot once each question has waited
// (KVR_PORT_CARDSAVE_SHOTS); the save question's shot is read at chosen points: the window's edges
// in the colour of the archive that the build and language pick, the highlighted answer green, the
// other white. With a 16:9 display the screen draws inside the viewport widened about its middle
// by f = 4/3, so every x of the layout lies f times as far from the middle, x = 320.
//
// One run a CTest entry (the program's argument names it): each takes most of a minute.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/card/card_fixtures.h"
#include "tools/fixtures/game_disc/endsave_archive.h"
#include "tools/fixtures/layout/save_screen_layout.h"
#include "tools/fixtures/save_file.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace endsave = kvr::fixtures::endsave;
namespace layout = kvr::fixtures::save_screen;
namespace cs = kvr::fixtures::card_save;

struct Case {
  const char* name;
  bool europe;
  int language;  // KVR_PORT_PAL_LANGUAGE, -1: none
  bool wide;     // KVR_PORT_WIDESCREEN=16:9
};

constexpr Case kCases[] = {
    {"us", false, -1, false},
    {"us_wide", false, -1, true},
    {"eu_fr", true, 2, false},
    {"eu_ge_wide", true, 1, true},
};

const Case*& chosen() {
  static const Case* c = nullptr;
  return c;
}

// Keys over port 0 (K the d-pad's down, Space A), each held 10 frames and at most 5 controller
// reads, one step of the select's lists however loaded the machine. In the select (state
// 9): stage row 17 (the movie rows), then scenario row 16 (movie 16). In the movie state (6), in
// game frames: A every 30 frames from 150 to 270, which the create question takes (it opens about
// 100 frames in); the save question cannot open before 230 frames later (the create and the
// message after it show 301 movement steps each, three a frame, and four windows open or close in
// 20), and has surely been shot by 1000, when A comes again every 60 frames.
std::string keys() {
  std::string k;
  for (int i = 0; i < 17; ++i) k += "s9+" + std::to_string(200 + 20 * i) + ":K,";
  k += "s9+580:Space,";
  for (int i = 0; i < 16; ++i) k += "s9+" + std::to_string(720 + 20 * i) + ":K,";
  k += "s9+1080:Space,";
  for (int f = 150; f <= 270; f += 30) k += "s6+" + std::to_string(f) + ":Space,";
  for (int f = 1000; f <= 1600; f += 60) k += "s6+" + std::to_string(f) + ":Space,";
  k.pop_back();
  return k;
}

// A window pixel of a point of the screen's layout: the movie's 2D pass draws the layout's lines
// onto the 448-line frame one to one, which the 480-line window shows 480 / 448 larger; x is as
// the screen puts it, widened about the middle on a 16:9 display.
struct Mapping {
  float f = 1.0f;
  int x(float layoutX) const { return static_cast<int>(320.0f + (layoutX - 320.0f) * f + 0.5f); }
  int y(float layoutY) const { return hud_window_y(layoutY); }
};

std::string rgb(const std::uint8_t* at) {
  return std::to_string(at[0]) + "," + std::to_string(at[1]) + "," + std::to_string(at[2]);
}

void check_question(const Picture& p, const Mapping& m, const std::uint8_t (&window)[3]) {
  constexpr std::uint8_t kBlack[3] = {0, 0, 0};
  const float x1 = layout::kWindowX, x2 = layout::kWindowX + layout::kWindowW;
  const float y1 = layout::kWindowY + 10, y2 = y1 + layout::kWindowH;  // w_1
  // Beside each edge, 4 window pixels in and out: the window's colour inside, black outside (the
  // movie has stopped; the mask is hidden in mode 0). A line clear of the texts and answers.
  const int band = m.y(y1 + 20.0f), middle = m.x(320.0f);
  struct Point {
    const char* what;
    int x, y;
    const std::uint8_t* colour;
  };
  const Point points[] = {
      {"left edge, inside", m.x(x1) + 4, band, window},   {"left edge, outside", m.x(x1) - 4, band, kBlack},
      {"right edge, inside", m.x(x2) - 4, band, window},  {"right edge, outside", m.x(x2) + 4, band, kBlack},
      {"top edge, inside", middle, m.y(y1) + 4, window},  {"top edge, outside", middle, m.y(y1) - 4, kBlack},
      {"foot, inside", middle, m.y(y2) - 4, window},      {"foot, outside", middle, m.y(y2) + 4, kBlack},
  };
  for (const Point& pt : points) {
    const std::uint8_t* at = p.at(pt.x, pt.y);
    EXPECT_TRUE(near(at, pt.colour[0], pt.colour[1], pt.colour[2], 2)) << pt.what << " at " << pt.x << "," << pt.y << ": " << rgb(at);
  }
  // The answers' white picture at their centres: yes (s_6) highlighted, its tint green with the
  // pulse's red; no (s_7) white.
  const float answerY = y1 + layout::kAnswerY + layout::kAnswerH / 2.0f;
  const std::uint8_t* yes = p.at(m.x(x1 + layout::kAnswerX[0] + layout::kAnswerW / 2.0f), m.y(answerY));
  EXPECT_NEAR(yes[1], 255, 2) << "yes: " << rgb(yes);
  EXPECT_NEAR(yes[2], 0, 2) << "yes: " << rgb(yes);
  const std::uint8_t* no = p.at(m.x(x1 + layout::kAnswerX[1] + layout::kAnswerW / 2.0f), m.y(answerY));
  EXPECT_TRUE(near(no, 255, 255, 255, 2)) << "no: " << rgb(no);
}

// The card's save file, the entry's 64 bytes before its data, from the card folder of the user
// folder; empty when none.
fixtures::card::Bytes saved_file(const ScratchDir& dir) {
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "user", error)) {
    const std::string name = entry.path().filename().string();
    const std::string tail = "-super_ruvio_solvane.kxi";
    if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
      return fixtures::card::read_bytes(entry.path().string());
    }
  }
  return {};
}

TEST(CardSaveEndRun, TheEndingMoviesSaveQuestionSavesOntoTheCard) {
  ASSERT_NE(chosen(), nullptr) << "no run named";
  const Case& c = *chosen();
  ScratchDir dir;
  kvr::fixtures::GameDiscOptions options;
  if (c.europe) {
    options.gameId = "RQVP5X";  // a European disc, with its per-language archives
    options.languageArchives = true;
  }
  const std::string disc = write_disc(dir, options);
  std::vector<std::string> env = {"KVR_PORT_TEST_SELECT=1", "KVR_PORT_CARDSAVE_SHOTS=1", "KVR_PORT_SHOT_WINDOW=1",
                                  "KVR_PORT_KEYSCRIPT=" + keys(), "SDL_AUDIO_DRIVER=dummy"};
  if (c.language >= 0) env.push_back("KVR_PORT_PAL_LANGUAGE=" + std::to_string(c.language));
  if (c.wide) env.push_back("KVR_PORT_WIDESCREEN=16:9");
  GameProcess game(dir, env, disc, c.europe ? KVR_PORT_EU_EXE : KVR_PORT_EXE);
  ASSERT_TRUE(game.wait_for("[screen] save screen finished in state ")) << game.both();
  ASSERT_TRUE(game.wait_for("[port] screenshot save_1021.bmp: saved", true)) << game.both();
  const std::string out = game.out();
  const std::string s = "[screen] save screen ";
  // Movie 16 picked; the screen of kind 1 from the end-save archive; on the empty card the create
  // question (14), creating (15), created (17), the save question (21), saving (22), the end.
  const std::size_t at = in_order(out, 0, {"[screen] stage select: scenario row 16 chosen: movie 16\n",
                                        s + "of kind 1 set up from save_end.blo (laid out, messages)\n",
                                        s + "of kind 1 started in mode 0\n", s + "state 14: window w_1 open",
                                        s + "state 15: window w_2 open", s + "state 17: window w_2 open",
                                        s + "state 21: window w_1 open", s + "shot 1021 asked for",
                                        s + "state 22: window w_1 open", s + "finished in state 1\n"});
  ASSERT_NE(at, std::string::npos) << out;

  Picture question;
  ASSERT_TRUE(read_bmp(dir / "save_1021.bmp", question));
  ASSERT_EQ(question.width, 640);
  ASSERT_EQ(question.height, 480);
  Mapping m;
  m.f = c.wide ? 4.0f / 3.0f : 1.0f;
  check_question(question, m, c.europe ? endsave::kWindowColours[c.language] : endsave::kUsWindowColour);

  // File 0's two copies (blocks 1 and 2 after the header): the newer one sealed, holding the
  // game of one save.
  const fixtures::card::Bytes file = saved_file(dir);
  ASSERT_EQ(file.size(), 64 + cs::kBlocks * cs::kBlock) << "the save file on the card";
  const std::uint8_t* first = file.data() + 64 + cs::kBlock;
  const std::uint8_t* second = first + cs::kBlock;
  const std::uint8_t* newer = cs::get_le32(second) > cs::get_le32(first) ? second : first;
  EXPECT_TRUE(cs::sealed(newer));
  EXPECT_EQ(cs::get_le32(newer + 24), 1u) << "save count";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (const Case& c : kCases) {
    if (argc > 1 && std::string(argv[1]) == c.name) chosen() = &c;
  }
  return RUN_ALL_TESTS();
}
