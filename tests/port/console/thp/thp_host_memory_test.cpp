// The player's record outlives every stage, but the game opens a movie with a stage's heap
// current: what the open keeps (the movie's path) must come from the process heap, or the next
// stage's objects are overwritten when a later open writes its path into the released block.
// This program's own operator new counts what the player's calls take outside a malloc scope.
#include "tests/port/console/thp/thp_player_fixture.h"
#include "tests/platform/outside_scope_new.h"

namespace thp_test {
namespace {

using outside_scope::g_outside;
using outside_scope::g_watching;

TEST_F(Player, AnOpenKeepsNothingFromTheHeapCurrentAtTheCall) {
  // Longer than any in-place string, so the path needs memory of its own.
  const char* const paths[] = {"/data/movie/video.thp", "/data/movie/audio.thp", "/data/movie/notable.thp"};
  for (const char* path : paths) {
    g_outside = 0;
    g_watching = true;
    const int opened = THPMovieOpen(path, 0);
    g_watching = false;
    ASSERT_EQ(opened, 1) << path;
    EXPECT_EQ(g_outside, 0) << path;
    THPMovieClose();
  }
}

}  // namespace
}  // namespace thp_test
