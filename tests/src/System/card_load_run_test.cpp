// The real kvr_port on the synthetic game disc, on the Null back end: the title stage's scene
// makes the title and file-select screen, which binds the "option" archive's layouts and shows
// the title on its first movement pass.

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
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1"}, disc);
  // The European build's English title: 11 prompt letters.
  ASSERT_TRUE(game.wait_for("[screen] title and file select: \"load.blo\" and \"title_1.blo\" bound, 11 prompt letters\n"))
      << game.out();
  ASSERT_TRUE(game.wait_for("[screen] title shown\n")) << game.out();
  EXPECT_EQ(game.out().find("is missing from the \"option\" archive"), std::string::npos);
  EXPECT_EQ(game.out().find("no pane 'w_"), std::string::npos) << "every window of load.blo is bound";
}

}  // namespace
