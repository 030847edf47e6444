// The stand-in game main without game data: it asks for the disc before its first frame, ends
// when the question cannot be shown, and runs on with the disc the prompt hands back.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/disc/disc_search.h"
#include "port/main.h"
#include "tests/platform/test_support.h"
#include "tests/port/startup/small_disc.h"

namespace {

using platform::test::ScratchDir;

// Nothing to find: no arguments that are paths, no KVR_PORT_DISC, no settings, an empty working
// directory; no display, and video up (as the graphics layer leaves it) on a driver without
// message boxes.
void leave_no_disc_and_no_display(const ScratchDir& dir) {
  unsetenv("KVR_PORT_DISC");
  unsetenv("KVR_PORT_HANDOFF");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
  setenv("KVR_PORT_STANDIN_MAIN", "0:5", 1);
  if (chdir(dir.path().c_str()) != 0) std::perror(dir.path().c_str());
  if (!SDL_Init(SDL_INIT_VIDEO)) std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
}

// Ends with the game main's result, or 90 when the game main returned something else.
[[noreturn]] void run_stand_in_main() {
  const int result = port::stand_in_game_main();
  std::fflush(stderr);
  std::_Exit(result == 5 ? 5 : 90);
}

TEST(StandInMainDeathTest, WithoutADiscAndWithoutADisplayItAsksAndEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchDir dir;
  // The message box cannot be shown: nobody could be asked for the missing game data, a failure.
  EXPECT_EXIT(
      {
        leave_no_disc_and_no_display(dir);
        run_stand_in_main();
      },
      ::testing::ExitedWithCode(1),
      "^\\[port\\] disc: The game data was not found. \\(asking for the disc\\)\n"
      "\\[port\\] disc: the disc prompt cannot be shown: [^\n]*\n"
      "\\[port\\] disc: give the disc image or disc folder as the program's argument\n$");
}

std::string g_prompt_disc;
int g_prompts = 0;
std::string answer_with_disc(const std::string& message) {
  ++g_prompts;
  std::fprintf(stderr, "prompt %d: [%s]\n", g_prompts, message.c_str());
  return g_prompts == 1 ? g_prompt_disc : std::string();
}

TEST(StandInMainDeathTest, TheDiscGivenAtThePromptIsUsed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchDir dir;
  g_prompt_disc = startup_test::write_small_disc(dir / "chosen.iso", "RQVE5X");
  EXPECT_EXIT(
      {
        leave_no_disc_and_no_display(dir);
        port::disc::set_disc_prompt(answer_with_disc);
        run_stand_in_main();
      },
      ::testing::ExitedWithCode(5),
      // Nothing was refused on the way: the prompt opens with its own "not found" text.
      "^prompt 1: \\[\\]\n\\[port\\] disc: image [^\n]*/chosen.iso \\(chosen\\)\n"
      "\\[port\\] stand-in game main: waiting 0 retraces, then returning 5\n$");
}

}  // namespace
