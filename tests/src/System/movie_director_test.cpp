// The movie director's frame decisions: skipping only a movie seen before, the chains of story
// movies, the ending's bonus movie by the shine count, the save screens, and a reset.
#include <gtest/gtest.h>

#include "System/MovieDirector.h"

namespace {

// One table row: an input frame and the decision expected from it. Rows are filled by position,
// and a trailing flag that is left out becomes false, so a short row also checks that no flag was
// raised.
struct Case {
  const char* what;
  MovieFrameIn in;
  std::int32_t phase, result;
  std::uint32_t movie;
  // A row that needs a later flag has to spell out the ones before it: "ending save done" lists
  // false, false, false, true to expect the cover alone.
  bool markSeen, grantShine, titleArea, cover, reset;
};

// Builds a frame in which nothing is due, so a row changes only what it tests. Unchanged, at(2, 4)
// stays in phase 2 with result 1.
MovieFrameIn at(std::int32_t phase, std::uint32_t movie) {
  MovieFrameIn in;
  in.phase = phase;
  in.movie = movie;
  // The rows use 1 to leave phase 0 and 0 to end phase 2; with 3 both fades keep waiting.
  in.faderState = 3;  // fading, neither shown nor covered
  in.playerState = 2;  // playing
  // 0 and 1 are answers that end a save phase, so the default must be neither.
  in.saveResult = 3;   // the save screen still runs
  return in;
}
// The frame is taken by value, so each row edits its own copy. The plain function pointer accepts
// only lambdas without captures.
MovieFrameIn with(MovieFrameIn in, void (*change)(MovieFrameIn&)) {
  change(in);
  return in;
}

// Each row is a single independent step with nothing carried over, so rows can be added or
// reordered freely. The shine rows pin the threshold: after movie 15, 119 shines lead to 16 and
// 120 to 17.
TEST(MovieDirector, FrameDecisions) {
  const Case cases[] = {
      // Skipping.
      {"first viewing, pressed in the fade-in", with(at(0, 4), [](MovieFrameIn& i) { i.skipPressed = true; }), 0, 1, 4},
      {"first viewing, pressed while playing", with(at(1, 4), [](MovieFrameIn& i) { i.skipPressed = true; }), 1, 1, 4},
      {"seen, pressed in the fade-in",
       with(at(0, 4), [](MovieFrameIn& i) { i.skipPressed = i.skipAllowed = true; }), 2, 1, 4},
      {"seen, pressed while playing",
       with(at(1, 4), [](MovieFrameIn& i) { i.skipPressed = i.skipAllowed = true; }), 2, 1, 4},
      {"seen, nothing pressed", with(at(1, 4), [](MovieFrameIn& i) { i.skipAllowed = true; }), 1, 1, 4},
      {"picture shown", with(at(0, 4), [](MovieFrameIn& i) { i.faderState = 1; }), 1, 1, 4},
      {"playback error", with(at(1, 4), [](MovieFrameIn& i) { i.playerState = 5; }), 2, 1, 4},
      // Ends of movies (played to the end, or faded out after a skip).
      {"plain movie", with(at(1, 4), [](MovieFrameIn& i) { i.playerState = 3; }), 1, 5, 4, true},
      {"faded out", with(at(2, 4), [](MovieFrameIn& i) { i.faderState = 0; }), 2, 5, 4, true},
      {"still fading out", at(2, 4), 2, 1, 4},
      {"movie 2 chains to 18", with(at(1, 2), [](MovieFrameIn& i) { i.playerState = 3; }), 1, 6, 18, true},
      {"movie 3 chains to 19", with(at(1, 3), [](MovieFrameIn& i) { i.playerState = 3; }), 1, 6, 19, true},
      {"movie 12 leads to the title area", with(at(1, 12), [](MovieFrameIn& i) { i.playerState = 3; }), 1, 5, 12,
       true, false, true},
      {"epilogue grants the last shine", with(at(1, 14), [](MovieFrameIn& i) { i.playerState = 3; }), 1, 6, 15,
       false, true},
      {"staff roll, 119 shines", with(at(1, 15), [](MovieFrameIn& i) { i.playerState = 3; i.shines = 119; }), 1, 6,
       16},
      {"staff roll, 120 shines", with(at(1, 15), [](MovieFrameIn& i) { i.playerState = 3; i.shines = 120; }), 1, 6,
       17},
      {"bonus movie 16 opens the save screen", with(at(1, 16), [](MovieFrameIn& i) { i.playerState = 3; }), 3, 1, 16},
      {"bonus movie 17 too", with(at(2, 17), [](MovieFrameIn& i) { i.faderState = 0; }), 3, 1, 17},
      {"story movie 18 opens the save screen", with(at(1, 18), [](MovieFrameIn& i) { i.playerState = 3; }), 4, 1, 18,
       true},
      {"reset at the end", with(at(1, 2), [](MovieFrameIn& i) { i.playerState = 3; i.resetRequested = true; }), 1, 4,
       2, true},
      // Save screens.
      {"ending save done", with(at(3, 16), [](MovieFrameIn& i) { i.saveResult = 1; }), 3, 4, 16, false, false, false,
       true},
      {"ending save going on", at(3, 16), 3, 1, 16},
      {"story save, go on", with(at(4, 18), [](MovieFrameIn& i) { i.saveResult = 0; }), 4, 5, 18, false, false,
       false, true},
      {"movie 19 save, go on plays 13", with(at(4, 19), [](MovieFrameIn& i) { i.saveResult = 0; }), 4, 6, 13, false,
       false, false, true},
      {"story save, result 1", with(at(4, 18), [](MovieFrameIn& i) { i.saveResult = 1; }), 4, 6, 18, false, false,
       false, true},
      // Reset during playback.
      {"reset while playing", with(at(1, 4), [](MovieFrameIn& i) { i.resetPending = i.resetRequested = true; }), 2, 1,
       4, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    const MovieFrameOut out = stepMovieFrame(c.in);
    // EXPECT rather than ASSERT, so one mismatch still lets the remaining fields and rows report.
    EXPECT_EQ(out.phase, c.phase) << c.what;
    EXPECT_EQ(out.result, c.result) << c.what;
    EXPECT_EQ(out.movie, c.movie) << c.what;
    EXPECT_EQ(out.markSeen, c.markSeen) << c.what;
    EXPECT_EQ(out.grantLastShine, c.grantShine) << c.what;
    EXPECT_EQ(out.titleAreaNext, c.titleArea) << c.what;
    EXPECT_EQ(out.coverFader, c.cover) << c.what;
    EXPECT_EQ(out.handleReset, c.reset) << c.what;
  }
}

// The epilogue movies 14 to 17 mark nothing, and a number past the 20 movies has no seen flag: its
// would be another game flag.
TEST(MovieDirector, SeenFlagsOnlyForTheTablesMoviesOutsideTheEpilogue) {
  // The values sit around the edges: 13 and 14, 17 and 18, 19 and 20. The largest value would pass
  // movie < 14 if it were compared as a signed -1.
  for (std::uint32_t movie : {0u, 1u, 13u, 14u, 15u, 17u, 18u, 19u, 20u, 21u, 255u, 0xFFFFFFFFu}) {
    MovieFrameIn in = at(2, movie);
    // Phase 2 with the fader at 0 is the end of a faded-out movie, the step in which the seen flag
    // is decided.
    in.faderState = 0;
    const MovieFrameOut out = stepMovieFrame(in);
    EXPECT_EQ(out.markSeen, movie < 14 || movie == 18 || movie == 19) << movie;
    // Result 5 is checked only past the table, because smaller numbers can end differently: 17 and
    // 18 go on to a save screen with result 1.
    if (movie >= 20) {
      EXPECT_EQ(out.result, 5) << movie;
    }
  }
}

}  // namespace

namespace {

// The ending texts: up by 8 to 255, held for 226 frames, down by 8 to 0.
TEST(MovieDirector, EndingTextFade) {
  struct Checkpoint {
    int step;
    std::uint8_t phase;
    std::uint8_t alpha;
  };
  // Thirty steps reach 240, and the 31st lands on 255, not 248. Phase 2 covers steps 31 to 256,
  // which is 226 frames. Step 257 changes only the phase; 31 further steps leave 255 - 248 = 7,
  // and the next must stop at 0 instead of wrapping the unsigned byte.
  const Checkpoint points[] = {
      {1, 1, 8}, {30, 1, 240}, {31, 2, 255}, {256, 2, 255}, {257, 3, 255}, {258, 3, 247}, {288, 3, 7}, {289, 0, 0},
      {300, 0, 0},
  };
  std::uint8_t phase = EndingString::kFadingIn;
  std::uint8_t alpha = 0;
  // An arbitrary start value: the 226 frames must come out whatever the counter held before.
  std::int32_t hold = 99;
  int step = 0;
  for (const Checkpoint& p : points) {
    // Step count and fade state carry over between checkpoints, so the points must stay in
    // ascending order.
    while (step < p.step) {
      stepEndingFade(phase, alpha, hold);
      ++step;
    }
    EXPECT_EQ(phase, p.phase) << "step " << p.step;
    EXPECT_EQ(alpha, p.alpha) << "step " << p.step;
  }
}

}  // namespace
