// The pause menu: the results the director reads frame by frame, the items of small areas, the
// selection's moves and wraps, and the selected item's pulse.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Screen/PauseMenu.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "tests/src/Screen/screen_rigs.h"

namespace {

using screen_rig::kA;
using screen_rig::kB;
using screen_rig::kDown;
using screen_rig::kStart;
using screen_rig::kUp;
using Menu = screen_rig::Menu;

// Each case runs a full opening, a list of presses and a full closing. getResult() must stay
// undecided through both animations, so the choice becomes readable only once mState is kClosed.
TEST(PauseMenu, ResultsFrameByFrameUntilTheMenuHasClosed) {
  const struct {
    const char* name;
    std::vector<std::uint32_t> presses;  // in the menu, one a frame
    std::int32_t result;
  } cases[] = {
      {"cancel", {kB}, TPauseMenu::kBack},
      {"continue", {kA}, TPauseMenu::kBack},
      {"continue by start", {kStart}, TPauseMenu::kBack},
      {"leave", {kDown, 0, kDown, 0, kA}, TPauseMenu::kLeaveArea},
      {"leave after a wrap upward", {kUp, kA}, TPauseMenu::kLeaveArea},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Menu m(2);
    m.menu.reset();
    int opening = 0;
    while (m.menu.mState == TPauseMenu::kOpening) {
      EXPECT_EQ(m.menu.getResult(), TPauseMenu::kUndecided);
      m.frame();
      ++opening;
    }
    // 46 / 0.5 is 92 steps, and the count is one frame more than that.
    EXPECT_EQ(opening, 93) << "the clock reaches 46 in steps of 0.5";
    // The menu has three items here and starts on item 0, so two downs reach item 2, and a single
    // up wraps to the same item.
    for (std::uint32_t p : c.presses) m.frame(p);
    ASSERT_EQ(m.menu.mState, TPauseMenu::kClosing);
    int closing = 0;
    // The cap of 100 turns a menu that never closes into a failed count instead of an endless
    // loop.
    while (m.menu.mState != TPauseMenu::kClosed && closing < 100) {
      EXPECT_EQ(m.menu.getResult(), TPauseMenu::kUndecided);
      m.frame();
      ++closing;
    }
    EXPECT_EQ(closing, 22);
    EXPECT_EQ(m.menu.getResult(), c.result);
    // Both counters cover the whole run, so resuming rumble and restoring the panels must happen
    // exactly once per pause.
    EXPECT_EQ(m.world.rumbleResume, 1);
    EXPECT_EQ(m.world.hudCalls[TScreenWorld::kHudRestorePanels], 1);
  }
}

// The save screen is not played through: the test writes its mFinished and mState by hand and
// checks how the menu reacts.
TEST(PauseMenu, TheSaveItemRunsTheSaveScreenAndReportsItsResult) {
  Menu m(3);
  m.open();
  m.frame(kDown);
  m.frame(kA);
  EXPECT_EQ(m.menu.mState, TPauseMenu::kSaving);
  EXPECT_EQ(m.menu.cardSave().mMode, 0);
  // While mFinished is 0 a frame must leave the menu in kSaving with no result.
  m.menu.cardSave().mFinished = 0;  // a run in progress
  m.frame();
  EXPECT_EQ(m.menu.mState, TPauseMenu::kSaving);
  EXPECT_EQ(m.menu.getResult(), TPauseMenu::kUndecided);
  m.menu.cardSave().mFinished = 1;  // saved, then quit
  m.menu.cardSave().mState = 25;
  m.menu.closeMenu();
  // Thirty frames outlast the 22 that closing takes in the test above. The result then comes from
  // the save screen's own codes, not from the menu's.
  for (int i = 0; i < 30; ++i) m.frame();
  EXPECT_EQ(m.menu.getResult(), TCardSave::kSaved);
  EXPECT_TRUE(std::find(m.world.sounds.begin(), m.world.sounds.end(), 18434u) != m.world.sounds.end());
}

TEST(PauseMenu, SmallAreasShowTwoItemsLowerAndMoveWithoutWrapping) {
  for (std::uint8_t area : {0, 1, 2}) {
    SCOPED_TRACE(::testing::Message() << "area " << int(area));
    Menu m(area);
    const bool two = area < 2;
    EXPECT_EQ(m.menu.mItemCount, two ? 2 : 3);
    // All three panes drop, even the one beyond mItemCount: y1 is 220, 260 and 300 with two items,
    // 200, 240 and 280 with three.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.menu.mItemPanes[i]->mRect.y1, 200 + 40 * i + (two ? 20 : 0));
    m.open();
    const struct {
      std::uint32_t press;
      int two, three;
    } moves[] = {{kDown, 1, 1}, {kDown, 1, 2}, {kDown, 1, 0}, {kUp, 0, 2}, {kUp, 0, 1}};
    // The selection carries over from row to row. With two items the second down stays on 1, while
    // with three the third down wraps from 2 to 0 and the next up wraps back to 2.
    for (const auto& mv : moves) {
      m.frame(mv.press);
      EXPECT_EQ(m.menu.mSelected, two ? mv.two : mv.three);
    }
  }
}

TEST(PauseMenu, TheSelectedItemsRedWrapsDuringItsPulse) {
  Menu m(2);
  m.open();
  // The pulse clock P runs 0, 0.5, 1, ...: red = 0xF0 + trunc(10 P), modulo 256.
  std::vector<int> reds;
  for (int i = 0; i < 8; ++i) {
    m.frame();
    reds.push_back(m.menu.mItemPanes[0]->mWhiteColor.r);
  }
  // At P = 2 the sum is 240 + 20 = 260, which a byte holds as 4.
  const std::vector<int> expected = {0xF0, 0xF5, 0xFA, 0xFF, 0x04, 0x09, 0x0E, 0x13};
  EXPECT_EQ(reds, expected);
  EXPECT_EQ(m.menu.mItemPanes[1]->mWhiteColor.r, 255) << "the others are white";
}

TEST(PauseMenu, TheFirstItemTurnsToItsLaidOutAngleAsATurnOfAtMostHalfACircle) {
  // The layout holds any 16-bit angle; the item ends its opening turned by it, in (-180, 180].
  const struct {
    float laidOut;
    float opened;
  } cases[] = {{30, 30}, {180, 180}, {200, -160}, {360, 0}, {390, 30}, {65000, -160}, {65535, 15}};
  // Whole turns drop out first: 65000 - 180 x 360 = 200, and 200 - 360 = -160. Exactly 180 stays
  // positive.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "laid out " << c.laidOut);
    Menu m(2);
    m.menu.mItemPanes[0]->mAngle = c.laidOut;
    // The angle has to be in the pane before this call, which takes it as the laid-out one.
    m.menu.takeHomes();
    m.open();
    EXPECT_EQ(m.menu.mItemPanes[0]->mAngle, c.opened);
  }
}

TEST(PauseMenu, NothingRunsOutsideThePause) {
  Menu m(2);
  m.menu.reset();
  m.world.state = 4;
  // 200 frames are more than the 93 an opening takes, so a clock that ran here would show as a
  // change of state.
  for (int i = 0; i < 200; ++i) m.frame(kB);
  EXPECT_EQ(m.menu.mState, TPauseMenu::kOpening);
  EXPECT_EQ(m.menu.getResult(), TPauseMenu::kUndecided);
}

}  // namespace
