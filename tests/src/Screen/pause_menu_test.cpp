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
#include "tests/src/Screen/screen_world_rig.h"

namespace {

constexpr std::uint32_t kStart = 0x01, kUp = 0x02, kDown = 0x04, kA = 0x20, kB = 0x40;

std::uint32_t id(const char* s) {
  std::uint32_t v = 0;
  for (; *s != '\0'; ++s) v = v << 8 | static_cast<std::uint8_t>(*s);
  return v;
}

Z2DPicturePane* picture(Z2DPaneNode* parent, const char* name, ZTLRect rect) {
  auto* p = new Z2DPicturePane();
  p->mId = id(name);
  p->mRect = rect;
  parent->mChildren.append(&p->mParentLink);
  return p;
}

// Items 'tx_1'..'tx_3' at (200, 200 + 40i)-(329, 230 + 40i), the first with highlight red 0xF0.
struct Menu {
  explicit Menu(std::uint8_t area) {
    world.areaNumber = area;
    picture(&screen, "mask", {0, 0, 640, 480})->mAlpha = 180;
    new Z2DPaneNode(&screen, Z2DPaneNode::kKindPane, true, id("t_0"), {100, 50, 300, 90});
    new Z2DPaneNode(&screen, Z2DPaneNode::kKindPane, true, id("brek"), {0, 0, 640, 480});
    for (int k = 0; k < 5; ++k) picture(&screen, ("pa0" + std::to_string(k)).c_str(), {60 * k, 300, 60 * k + 50, 350})->mAngle = 10.0f * k;
    for (int i = 0; i < 3; ++i) {
      Z2DPicturePane* item = picture(&screen, ("tx_" + std::to_string(i + 1)).c_str(), {200, 200 + 40 * i, 329, 230 + 40 * i});
      item->mWhiteColor = {0xF0, 0x40, 0x20, 0xFF};
    }
    for (const char* t : {"map", "task"}) {
      auto* b = new Z2DTextBoxPane(id(t), ZTLRect{0, 0, 200, 30}, nullptr, "", 2, 2);
      screen.mChildren.append(&b->mParentLink);
    }
    menu.mWorld = &world;
    menu.bind(&screen, nullptr);
    menu.takeHomes();
    menu.setPad(&pad);
  }
  void frame(std::uint32_t press = 0) {
    pad.mActionsStarted = press;
    TGfxContext context;
    menu.perform(0x1, context);
  }
  void open() {
    menu.reset();
    for (int i = 0; i < 200 && menu.mState != TPauseMenu::kMenu; ++i) frame();
  }
  screen_rig::World world;
  Z2DScreen screen;
  TPlayerPad pad{0};
  TPauseMenu menu{"<TPauseMenu>"};
};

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
    EXPECT_EQ(opening, 93) << "the clock reaches 46 in steps of 0.5";
    for (std::uint32_t p : c.presses) m.frame(p);
    ASSERT_EQ(m.menu.mState, TPauseMenu::kClosing);
    int closing = 0;
    while (m.menu.mState != TPauseMenu::kClosed && closing < 100) {
      EXPECT_EQ(m.menu.getResult(), TPauseMenu::kUndecided);
      m.frame();
      ++closing;
    }
    EXPECT_EQ(closing, 22);
    EXPECT_EQ(m.menu.getResult(), c.result);
    EXPECT_EQ(m.world.rumbleResume, 1);
    EXPECT_EQ(m.world.hudCalls[TScreenWorld::kHudRestorePanels], 1);
  }
}

TEST(PauseMenu, TheSaveItemRunsTheSaveScreenAndReportsItsResult) {
  Menu m(3);
  m.open();
  m.frame(kDown);
  m.frame(kA);
  EXPECT_EQ(m.menu.mState, TPauseMenu::kSaving);
  EXPECT_EQ(m.menu.cardSave().mMode, 0);
  m.menu.cardSave().mFinished = 0;  // a run in progress
  m.frame();
  EXPECT_EQ(m.menu.mState, TPauseMenu::kSaving);
  EXPECT_EQ(m.menu.getResult(), TPauseMenu::kUndecided);
  m.menu.cardSave().mFinished = 1;  // saved, then quit
  m.menu.cardSave().mState = 25;
  m.menu.closeMenu();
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
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.menu.mItemPanes[i]->mRect.y1, 200 + 40 * i + (two ? 20 : 0));
    m.open();
    const struct {
      std::uint32_t press;
      int two, three;
    } moves[] = {{kDown, 1, 1}, {kDown, 1, 2}, {kDown, 1, 0}, {kUp, 0, 2}, {kUp, 0, 1}};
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
  const std::vector<int> expected = {0xF0, 0xF5, 0xFA, 0xFF, 0x04, 0x09, 0x0E, 0x13};
  EXPECT_EQ(reds, expected);
  EXPECT_EQ(m.menu.mItemPanes[1]->mWhiteColor.r, 255) << "the others are white";
}

TEST(PauseMenu, NothingRunsOutsideThePause) {
  Menu m(2);
  m.menu.reset();
  m.world.state = 4;
  for (int i = 0; i < 200; ++i) m.frame(kB);
  EXPECT_EQ(m.menu.mState, TPauseMenu::kOpening);
  EXPECT_EQ(m.menu.getResult(), TPauseMenu::kUndecided);
}

}  // namespace
