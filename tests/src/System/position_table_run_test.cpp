// The real kvr_port on the synthetic game disc, on the Null back end: the title stage's scene holds
// a position table, which the game's factory makes as the real class and loads (the object trace
// shows its entry count and first position); the stage plays on, its start not moved by the table
// (the stage start looks for the start markers' table by its own name).
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;

TEST(PositionTableRun, TheStageSceneLoadsItsPositionTable) {
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout()).bytes);
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_TRACE=obj"}, disc);
  // Three entries, the first at (125, 250, -375); the name "<RuvioPositionObj>" in hexadecimal.
  ASSERT_TRUE(game.wait_for("[obj] positions 3 at 125 250 -375 name 3c527576696f506f736974696f6e4f626a3e\n"))
      << game.out();
  // In play, the player waiting at the title scene's origin as before.
  ASSERT_TRUE(game.wait_for("dir state 4 mode 0 flags 0000 | ruvio act 0000133f hp 8")) << game.out();
  ASSERT_TRUE(game.wait_for("ruvio pos 846 0 -1000 act 0000133f")) << game.out();
}

}  // namespace
