// The test menu's objects: the list's entries and highlight moves in two columns, decide and
// cancel, and the flashing pane's turns.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Screen/MenuPlane.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DTextBoxPane.h"

namespace {

// The tests wrap this == in EXPECT_TRUE: gtest's EXPECT_EQ template would not find an operator in
// the unnamed namespace for a global type.
bool operator==(const GXColor& a, const GXColor& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// The highlighted pair, character colour then gradient colour. Both differ from kNormal, so lit()
// can tell a lit box from an unlit one.
constexpr GXColor kTop = {255, 60, 0, 255};
constexpr GXColor kBottom = {255, 255, 0, 255};
constexpr GXColor kNormal = {10, 20, 30, 255};

// A list pane whose children are `entries` text boxes, with a plain pane first and a 'rset' box
// second among them.
struct MenuList {
  // 'rset' goes in just before entry 1, so a menu that counted it would hold it in mItems[1]. It
  // stays out of `boxes`, and lists of 0 or 1 entries have none.
  explicit MenuList(int entries) {
    new Z2DPaneNode(&root, Z2DPaneNode::kKindPane, true, Z2DFourCC("back"), {});
    for (int i = 0; i < entries; ++i) {
      if (i == 1) addBox(Z2DFourCC("rset"));
      boxes.push_back(addBox(Z2DFourCC("t_00") + static_cast<std::uint32_t>(i)));
    }
  }
  Z2DTextBoxPane* addBox(std::uint32_t id) {
    auto* box = new Z2DTextBoxPane();
    box->mId = id;
    box->mCharColor = box->mGradColor = kNormal;
    root.mChildren.append(&box->mParentLink);
    return box;
  }
  // The index of the one highlighted entry, -1 when none or several are.
  int lit() const {
    int found = -1;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const bool on = boxes[i]->mCharColor == kTop && boxes[i]->mGradColor == kBottom;
      const bool off = boxes[i]->mCharColor == kNormal && boxes[i]->mGradColor == kNormal;
      // A box with only half of the highlight, or any other colours, gives -2, and a second lit
      // box gives -3, so neither can pass for an index.
      if (!on && !off) return -2;
      if (on) {
        if (found != -1) return -3;
        found = static_cast<int>(i);
      }
    }
    return found;
  }
  Z2DPaneNode root{nullptr, Z2DPaneNode::kKindPane, true, Z2DFourCC("list"), {}};
  std::vector<Z2DTextBoxPane*> boxes;  // owned by root
};

TEST(MenuPlane, MovesTheHighlightAcrossTwoColumns) {
  struct Case {
    int from;
    std::uint32_t press;
    int to;
  };
  // With a step of 10, entries 0 to 9 are one column and 10 to 14 the other. Either side bit, 0x08
  // or 0x10, changes column: 3 to 13 and back. From 7 it would reach 17, past the last entry 14,
  // so 7 stays. 0x02 and 0x04 go one entry back or on and wrap at the ends.
  const Case cases[] = {
      {3, 0x08, 13}, {3, 0x10, 13}, {13, 0x08, 3}, {13, 0x10, 3}, {7, 0x10, 7}, {7, 0x08, 7},
      {0, 0x02, 14}, {14, 0x04, 0}, {5, 0x04, 6}, {5, 0x02, 4},
      {3, 0x10 | 0x04, 14},  // the column first, then the row
      {4, 0x80, 4},          // no direction bit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " press " << c.press);
    MenuList list(15);
    TPlayerPad pad(0);
    TMenuPlane menu(&pad, &list.root, 0x21, 0x40);
    menu.mColumnStep = 10;
    ASSERT_EQ(menu.mItemCount, 15) << "'rset' and the plain pane are no entries";
    EXPECT_EQ(menu.mItems[1], list.boxes[1]);
    EXPECT_TRUE(menu.mNormalColor == kNormal);
    ASSERT_EQ(list.lit(), 0);
    // Moves the highlight by hand to the starting entry. Entry 0 is reset before c.from is lit,
    // since c.from may be 0 itself.
    menu.mItems[0]->mCharColor = menu.mItems[0]->mGradColor = kNormal;
    menu.mCurrent = c.from;
    list.boxes[c.from]->mCharColor = kTop;
    list.boxes[c.from]->mGradColor = kBottom;
    pad.mActionsStarted = c.press;
    TGfxContext gfx;
    menu.perform(kZSGPassControl, gfx);
    EXPECT_EQ(menu.mCurrent, c.to);
    EXPECT_EQ(list.lit(), c.to);
    EXPECT_EQ(menu.mState, 0u);
  }
}

TEST(MenuPlane, DecidesCancelsAndStops) {
  MenuList list(3);
  TPlayerPad pad(0);
  TMenuPlane menu(&pad, &list.root, 0x21, 0x40);
  TGfxContext gfx;
  pad.mActionsStarted = 0x04;
  menu.perform(kZSGPassDraw, gfx);
  EXPECT_EQ(menu.mCurrent, 0) << "only the movement pass takes input";
  // Cancel and a direction in one pass: the cancel counts and the highlight stays.
  pad.mActionsStarted = 0x40 | 0x04;
  menu.perform(kZSGPassControl, gfx);
  EXPECT_EQ(menu.mState, TMenuPlane::kCancelled);
  EXPECT_EQ(menu.mCurrent, 0);
  // One bit of the decide mask 0x21 is enough. kCancelled is still set from the pass before, so
  // the results add up.
  pad.mActionsStarted = 0x01 | 0x40;
  menu.perform(kZSGPassControl, gfx);
  EXPECT_EQ(menu.mState, TMenuPlane::kCancelled | TMenuPlane::kDecided) << "decide comes before cancel";
  // A plain assignment, which drops the decided and cancelled bits, so kStopped alone has to hold
  // back the direction.
  menu.mState = TMenuPlane::kStopped;
  pad.mActionsStarted = 0x04;
  menu.perform(kZSGPassControl, gfx);
  EXPECT_EQ(menu.mCurrent, 0);
  EXPECT_EQ(list.lit(), 0);
}

TEST(MenuPlane, OneEntryOrNoneIgnoresDirections) {
  for (int entries : {0, 1}) {
    MenuList list(entries);
    TPlayerPad pad(0);
    TMenuPlane menu(&pad, &list.root, 0x21, 0x40);
    EXPECT_EQ(menu.mItemCount, entries);
    TGfxContext gfx;
    pad.mActionsStarted = 0x02;
    menu.perform(kZSGPassControl, gfx);
    EXPECT_EQ(menu.mCurrent, 0);
    // 0x20 is the other bit of the decide mask; deciding works even with an empty list.
    pad.mActionsStarted = 0x20;
    menu.perform(kZSGPassControl, gfx);
    EXPECT_EQ(menu.mState, TMenuPlane::kDecided);
  }
}

TEST(MenuPlane, TakesAtMost256Entries) {
  MenuList list(300);
  TPlayerPad pad(0);
  TMenuPlane menu(&pad, &list.root, 0x21, 0x40);
  EXPECT_EQ(menu.mItemCount, 256);
  // The first 256 entries are kept in child order, and 'rset' takes up none of the places.
  EXPECT_EQ(menu.mItems[255], list.boxes[255]);
}

TEST(FlashPane, PulsesBetween0And255InStepsOf4) {
  Z2DPaneNode pane(nullptr, Z2DPaneNode::kKindPane, true, Z2DFourCC("flsh"), {});
  TFlashPane flash(&pane, 0, 4);
  TGfxContext gfx;
  std::vector<int> seen;
  // Pass i gives 4 * (i + 1) on the way up and 255 - 4 * (i - 63) on the way down, so a full cycle
  // takes 128 passes and 130 show the second rise begin.
  for (int i = 0; i < 130; ++i) {
    flash.perform(kZSGPassControl, gfx);
    seen.push_back(pane.mAlpha);
  }
  flash.perform(kZSGPassDraw, gfx);
  EXPECT_EQ(pane.mAlpha, seen.back()) << "only the movement pass";
  EXPECT_EQ(seen[0], 4);
  EXPECT_EQ(seen[62], 252);
  EXPECT_EQ(seen[63], 255);  // 256 clamps and turns
  EXPECT_EQ(seen[64], 251);
  EXPECT_EQ(seen[126], 3);
  EXPECT_EQ(seen[127], 0);  // -1 clamps and turns
  EXPECT_EQ(seen[128], 4);
}

}  // namespace
