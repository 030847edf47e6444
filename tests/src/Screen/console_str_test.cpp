// The console strings: the intro's phases in its slow and quick forms, the big texts' starts and
// ends, and which requests a running text ignores.
#include <gtest/gtest.h>

#include "Screen/ConsoleStr.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "tests/src/Screen/screen_rigs.h"

namespace {

using Console = screen_rig::Console;

TEST(ConsoleStr, TheIntroSlidesInWaitsClosesHoldsAndWipes) {
  Console c;
  c.text.startIntro();
  EXPECT_EQ(c.text.mState, ConsoleStr::kIntro);
  EXPECT_EQ(c.text.mMasks[0].pane->mRect.y1, -101) << "the top mask starts above the screen";
  EXPECT_EQ(c.text.mMasks[1].pane->mRect.y1, 465);
  // The texts fade in once the counter, from -200 in steps of 2, passes 100; the phase moves on
  // once it passes 355 with both masks home.
  EXPECT_EQ(c.until(1), 278);
  EXPECT_EQ(c.text.mIntroTexts[0]->mAlpha, 255);
  EXPECT_EQ(c.text.mMasks[0].pane->mRect.y1, 0);
  for (int i = 0; i < 50; ++i) c.frame();
  EXPECT_EQ(c.text.mIntroPhase, 1) << "shown until the closing is asked for";
  c.text.closeIntro(false);
  EXPECT_EQ(c.text.mIntroPhase, 2);
  ASSERT_GT(c.until(3), 40);
  EXPECT_EQ(c.text.mMasks[0].pane->height(), 224);
  EXPECT_EQ(c.text.mMasks[1].pane->mRect.y1, 224);
  // Phase 3 holds while T, +1.5 a frame from 0, is at most 60.
  EXPECT_EQ(c.until(4), 41);
  c.text.startIntroWipes();
  EXPECT_EQ(c.until(6), 31);
  EXPECT_EQ(c.text.mState, ConsoleStr::kIdle);
  EXPECT_EQ(c.text.mWipes[0].pane->mVisible, 0);
}

TEST(ConsoleStr, TheQuickIntroGoesFromEightToThreeToFour) {
  Console c;
  c.text.closeIntro(true);
  EXPECT_EQ(c.text.mState, ConsoleStr::kIntro);
  EXPECT_EQ(c.text.mIntroPhase, 8);
  const int closing = c.until(3);
  EXPECT_GE(closing, 45);
  EXPECT_EQ(c.text.mMasks[0].pane->height(), 224);
  EXPECT_EQ(c.text.mIntroTexts[1]->mVisible, 0);
  EXPECT_EQ(c.until(4), 41);
}

TEST(ConsoleStr, ReadyGoRunsItsLettersAndEnds) {
  Console english(0);
  EXPECT_EQ(english.text.mReadyGoCount, 3);
  EXPECT_EQ(english.text.mClearCount, 6);
  english.text.appearReadyGo();
  EXPECT_EQ(english.text.mState, ConsoleStr::kReadyGo);
  int frames = 0;
  while (english.text.mState == ConsoleStr::kReadyGo && frames < 1000) {
    english.frame();
    ++frames;
  }
  // t = 0, 0.5, ... : done on the first call past 175.
  EXPECT_EQ(frames, 352);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(english.text.mReadyGo[k].pane->mVisible, 0);
}

TEST(ConsoleStr, RunningTextsRefuseOrYieldToRequests) {
  Console c;
  c.text.launchClearDemo();
  EXPECT_EQ(c.text.mState, ConsoleStr::kClear);
  c.text.launchClearDemo();
  c.text.startIntro();
  EXPECT_EQ(c.text.mState, ConsoleStr::kClear) << "a running text ignores the clear text and the intro";
  c.text.appearReadyGo();
  EXPECT_EQ(c.text.mState, ConsoleStr::kReadyGo) << "ready-go takes over from the clear text";
  c.text.showMissText();
  EXPECT_EQ(c.text.mState, ConsoleStr::kMiss);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(c.text.mReadyGo[k].pane->mVisible, 0);
  EXPECT_EQ(c.text.mMissLetters[0].pane->mVisible, 1);
  c.world.state = 5;
  const float t = c.text.mTime;
  for (int i = 0; i < 10; ++i) c.frame();
  EXPECT_EQ(c.text.mTime, t) << "nothing advances in the pause";
}

TEST(ConsoleStr, TheClearTextWaitsItsDelayThenEndsOnceEveryLetterHasGone) {
  Console c;
  c.text.launchClearDemo();
  int frames = 0;
  while (c.text.mState == ConsoleStr::kClear && frames < 3000) {
    c.frame();
    ++frames;
  }
  EXPECT_GT(frames, 360 + 2 * (5 * 6 + 280) / 2);
  EXPECT_LT(frames, 3000);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(c.text.mClear[k].pane->mVisible, 0);
}

// The moments the trace names (the run tests pick their shots by them) are where the letters are:
// from "at rest" through "leave" every letter stands at its layout place; the last one arrives
// a few frames before "at rest" (its curve rounds to its place before the move ends), and the
// first one moves off a few frames after "leave".
TEST(ConsoleStr, TheMissTextsNotedMomentsAreThoseOfItsLetters) {
  for (const std::int32_t language : {0, 2, -1}) {
    SCOPED_TRACE(::testing::Message() << "language " << language);
    Console c(language);
    const int n = c.text.mMissCount;
    auto allHome = [&] {
      for (int k = 0; k < n; ++k) {
        const TCurvePane& l = c.text.mMissLetters[k];
        if (l.pane->mRect.x1 != l.baseRect.x1 || l.pane->mRect.y1 != l.baseRect.y1 || l.pane->mVisible != 1) return false;
      }
      return true;
    };
    c.text.showMissText();
    int home = -1, rest = -1, leave = -1, away = -1;
    for (int frame = 0; frame < 1000 && c.text.mState == ConsoleStr::kMiss; ++frame) {
      const std::size_t before = c.world.notes.size();
      c.frame();
      for (std::size_t i = before; i < c.world.notes.size(); ++i) {
        if (c.world.notes[i] == "miss letters at rest") rest = frame;
        if (c.world.notes[i] == "miss letters leave") leave = frame;
      }
      const bool all = allHome();
      if (all && home < 0) home = frame;
      if (rest >= 0 && leave < 0) { EXPECT_TRUE(all) << "frame " << frame << " after the rest"; }
      if (leave >= 0 && !all && away < 0) away = frame;
    }
    ASSERT_GE(home, 0);
    EXPECT_GE(rest, home);
    EXPECT_LE(rest, home + 4);
    EXPECT_TRUE(leave > rest && away > leave) << rest << " " << leave << " " << away;
    EXPECT_LE(away, leave + 8);
    ASSERT_FALSE(c.world.notes.empty());
    EXPECT_EQ(c.world.notes.front(), "miss letters start");
  }
}

}  // namespace
