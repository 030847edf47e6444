// The real kvr_port on the synthetic game disc, on the Null back end: a stage's scene makes the
// save screen from its layout and messages, and the pause menu's save item starts it, which shows
// its first window and ends when confirmed.

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;

TEST(CardSaveRun, ThePauseMenusSaveItemRunsTheSaveScreen) {
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout()).bytes);
  // Area 2: pause, down to the save item, take it; then A every 60 frames takes each question's
  // default: create the save file on the empty card, save to it, go on playing.
  GameProcess game(dir,
                   {"KVR_PORT_NULLGFX=1", "KVR_PORT_TRACE=1", "KVR_PORT_WARP=2",
                    "KVR_PORT_PADSCRIPT=+300:START,+420-425:DOWN,+440-445:A,+600-4000/60:A",
                    "SDL_AUDIO_DRIVER=dummy"},
                   disc);
  ASSERT_TRUE(game.wait_for("[screen] save screen of kind 0 set up from save.blo (laid out, messages)")) << game.out();
  ASSERT_TRUE(game.wait_for("[screen] save screen of kind 0 started in mode 0")) << game.out();
  ASSERT_TRUE(game.wait_for("[screen] save screen finished in state 1\n")) << game.out();
  const std::string out = game.out();
  EXPECT_EQ(out.find("save screen without a layout"), std::string::npos) << out;
  // The windows of the flow in order: no save file, creating, created, the save question,
  // saving, saved.
  std::size_t at = out.find("started in mode 0");
  for (const char* line : {"state 14: window w_1 open", "state 15: window w_2 open", "state 17: window w_2 open",
                           "state 21: window w_1 open", "state 22: window w_1 open", "state 23: window w_1 open",
                           "finished in state 1"}) {
    const std::size_t next = out.find(std::string("[screen] save screen ") + line, at);
    ASSERT_NE(next, std::string::npos) << line << "\n" << out;
    at = next;
  }
  // The save screen closes the pause menu and play goes on.
  // (A guard of two minutes against a hang.)
  bool playing = false;
  for (int i = 0; i < 1200 && !playing; ++i) {
    playing = game.out().find("dir state 4 ", at) != std::string::npos;
    if (!playing) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(playing) << game.out();
}

}  // namespace
