// The real kvr_port on the synthetic game disc, on the Null back end: the title stage's scene
// makes the title and file-select screen, which binds the "option" archive's layouts, builds the
// option menu and shows the title on its first movement pass.

#include <string>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;

TEST(CardLoadRun, TheTitleStageBindsTheOptionArchiveAndShowsTheTitle) {
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  kvr::fixtures::GameDiscOptions options;
  options.titleScreen = true;
  options.performCamera = true;
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1"}, disc);
  // The US build's title: 11 prompt letters.
  ASSERT_TRUE(game.wait_for("[screen] title and file select: \"load.blo\" and \"title_1.blo\" bound, 11 prompt letters\n"))
      << game.out();
  ASSERT_TRUE(game.wait_for("[screen] title shown\n")) << game.out();
  EXPECT_EQ(game.out().find("is missing from the \"option\" archive"), std::string::npos);
  EXPECT_EQ(game.out().find("[screen] no pane"), std::string::npos) << "every pane the screen binds is on the disc";
  // The option menu is built in the same set-up from the same archive, with nothing missing.
  EXPECT_NE(game.out().find("[screen] option menu built: \"option.blo\""), std::string::npos) << game.out();
  EXPECT_EQ(game.out().find("the option menu"), std::string::npos) << game.out();
}

// START skips the intro; pressed again once the prompt has shown and the camera intro has ended,
// it moves to the file select, whose card states start with the header's read: on the empty card
// the header is missing, which asks whether to create the save file (state 14).
TEST(CardLoadRun, StartTwiceReachesTheFileSelect) {
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  kvr::fixtures::GameDiscOptions options;
  options.titleScreen = true;
  options.performCamera = true;
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_PADSCRIPT=+20-24:1000,+500-504:1000"}, disc);
  ASSERT_TRUE(game.wait_for("[screen] title shown\n")) << game.out();
  ASSERT_TRUE(game.wait_for("[screen] file select: card state 48\n")) << game.out();
  ASSERT_TRUE(game.wait_for("[screen] file select: card state 49\n")) << game.out();
  ASSERT_TRUE(game.wait_for("[screen] file select: card state 14\n")) << game.out();
  // The layouts' text boxes come with buffers of the sizes bound: none is replaced while the
  // screen loads, so the stage's heap is never asked to free one then.
  const std::string out = game.out();
  const std::size_t shown = out.find("[screen] title shown\n");
  EXPECT_EQ(out.substr(0, shown).find("free: cannot free memory block"), std::string::npos) << out;
}

// The European build reads each language's message file and the file select's pictures of every
// language from the same archive and puts the stored language's (English on a new card) in place:
// nothing it reads is missing.
TEST(CardLoadRun, TheEuropeanTitleStageReadsEveryLanguagesFiles) {
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  kvr::fixtures::GameDiscOptions options;
  options.titleScreen = true;
  options.performCamera = true;
  options.gameId = "RQVP5X";  // a European disc
  options.languageArchives = true;
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1"}, disc, KVR_PORT_EU_EXE);
  ASSERT_TRUE(game.wait_for("[screen] title and file select: \"load.blo\" and \"title_1.blo\" bound, 11 prompt letters\n"))
      << game.out();
  ASSERT_TRUE(game.wait_for("[screen] title shown\n")) << game.out();
  for (const char* missing : {"is missing from the \"option\" archive", "the file select keeps the layout's image",
                              "the option menu keeps the layout's image", "[screen] no pane"}) {
    EXPECT_EQ(game.out().find(missing), std::string::npos) << missing << "\n" << game.out();
  }
}

}  // namespace
