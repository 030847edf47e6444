// The end-of-game save screen in the real kvr_port on a synthetic disc whose end-save archive or
// ending movie is missing or cut short. The test select picks ending movie 16 as the save screen's
// own run test does; whatever the disc lacks, the program goes on past the movie and the screen
// (without a layout it ends at once) and never stops on a signal. A subtitle line still showing
// when the movie stops is not drawn over the save screen.
//
// One run a CTest entry (the program's argument names it).
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/disc/disc_fixtures.h"
#include "tools/fixtures/game_disc/endsave_archive.h"
#include "tools/fixtures/bmg/bmg_writer.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/subtitle_archive.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace endsave = kvr::fixtures::endsave;

struct Case {
  const char* name;
  const char* file;  // the disc file changed
  int keep;          // bytes of it kept, -1: removed
  const char* expected;
};

constexpr Case kCases[] = {
    {"no_archive", "data/endsave.arc", -1, "[screen] save screen without a layout: mode 0 ends at once\n"},
    {"cut_archive", "data/endsave.arc", 100, "[screen] save screen without a layout: mode 0 ends at once\n"},
    {"cut_movie", endsave::kEndingMovie, 4000, "[screen] save screen "},
    {"subtitle_on", nullptr, 0, nullptr},
};

const Case*& chosen() {
  static const Case* c = nullptr;
  return c;
}

std::string keys() {
  std::string k;
  for (int i = 0; i < 17; ++i) k += "s9+" + std::to_string(200 + 20 * i) + ":K,";
  k += "s9+580:Space,";
  for (int i = 0; i < 16; ++i) k += "s9+" + std::to_string(720 + 20 * i) + ":K,";
  k += "s9+1080:Space";
  return k;
}

void run_without_file(const Case& c) {
  ScratchDir dir;
  auto layout = kvr::fixtures::game_disc_layout({});
  auto at = std::find_if(layout.files.begin(), layout.files.end(), [&](const auto& f) { return f.path == c.file; });
  ASSERT_NE(at, layout.files.end()) << c.file;
  if (c.keep < 0) {
    layout.files.erase(at);
  } else {
    at->contents.resize(static_cast<std::size_t>(c.keep));
  }
  const std::string disc = dir / "game.iso";
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(layout).bytes);
  GameProcess game(dir, {"KVR_PORT_TEST_SELECT=1", "KVR_PORT_KEYSCRIPT=" + keys(), "SDL_AUDIO_DRIVER=dummy"}, disc);
  ASSERT_TRUE(game.wait_for("[screen] stage select: scenario row 16 chosen: movie 16\n")) << game.both();
  ASSERT_TRUE(game.wait_for(c.expected)) << game.both();
  // The movie state is left for the next one.
  EXPECT_TRUE(game.wait_until([&] {
    const std::string out = game.out();
    return out.find("[port] TApplication state ", out.find(c.expected)) != std::string::npos;
  })) << game.both();
  EXPECT_TRUE(game.wait_for("[port] frame 2400 ", true)) << game.both();
  EXPECT_TRUE(game.running()) << game.both();
}

// The ending movie's subtitle line runs on past its last frame: once the movie has stopped, the
// save screen shows alone. The create question's window shot, at the line's first glyph (the
// disc font's solid box, clear of the save windows): black, not the line's white.
void run_line_past_the_end() {
  namespace sub = kvr::fixtures::subtitle;
  ScratchDir dir;
  // The European build, whose subtitles are on in a new game.
  kvr::fixtures::GameDiscOptions options;
  options.gameId = "RQVP5X";
  options.languageArchives = true;
  auto layout = kvr::fixtures::game_disc_layout(options);
  auto at = std::find_if(layout.files.begin(), layout.files.end(), [](const auto& f) { return f.path == "data/subtitle_en.arc"; });
  ASSERT_NE(at, layout.files.end());
  kvr::fixtures::bmg::File lines;
  kvr::fixtures::bmg::Message line;
  line.text = "AB";
  line.value0 = 10;
  line.value1 = 5000;
  lines.messages = {line};
  at->contents = sub::subtitle_archive({{"omakea.bmg", kvr::fixtures::bmg::write(lines).bytes}});
  const std::string disc = dir / "game.iso";
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(layout).bytes);
  GameProcess game(dir, {"KVR_PORT_TEST_SELECT=1", "KVR_PORT_KEYSCRIPT=" + keys(), "SDL_AUDIO_DRIVER=dummy",
                         "KVR_PORT_CARDSAVE_SHOTS=1", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_PAL_LANGUAGE=0"},
                   disc, KVR_PORT_EU_EXE);
  ASSERT_TRUE(game.wait_for("[port] screenshot save_1014.bmp: saved", true)) << game.both();
  ASSERT_NE(game.out().find("[screen] subtitles: line 0 shown at movie frame "), std::string::npos) << game.both();
  Picture shot;
  ASSERT_TRUE(read_bmp(dir / "save_1014.bmp", shot));
  const std::uint8_t* glyph = shot.at(sub::kTextX + sub::kGlyphWidth / 2, hud_window_y(sub::kTextY + sub::kAscent / 2.0f));
  EXPECT_TRUE(near(glyph, 0, 0, 0, 2)) << int(glyph[0]) << "," << int(glyph[1]) << "," << int(glyph[2]);
}

TEST(CardSaveEndBadRun, TheEndingsSaveScreenStandsAloneWhateverTheDiscLacks) {
  ASSERT_NE(chosen(), nullptr) << "no run named";
  if (chosen()->file != nullptr) {
    run_without_file(*chosen());
  } else {
    run_line_past_the_end();
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (const Case& c : kCases) {
    if (argc > 1 && std::string(argv[1]) == c.name) chosen() = &c;
  }
  return RUN_ALL_TESTS();
}
