// The talk window's pane trees made in memory: the window layout's panes with three guide curves,
// the board's panes, and a font of fixed advances.
#pragma once

#include <cstdint>
#include <string>

#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zutil/ZTLFontBase.h"

namespace talk_rig {

// Every glyph advances 10, but 'W' 20 and 'i' 2.
class FixedFont : public ZTLFontBase {
public:
  void setGX() override {}
  float drawChar(float, float, float, float, int, bool) override { return 0.0f; }
  int getLeading() const override { return 24; }
  int getAscent() const override { return 20; }
  int getDescent() const override { return 4; }
  int getHeight() const override { return 24; }
  int getWidth() const override { return 10; }
  // The 0 is the entry's first field and the width its second. With the 0.7 factor and 4 extra the
  // tests expect, 'W' advances 20 x 0.7 + 4 = 18 along a curve.
  void getWidthEntry(int code, ZTLWidthEntry* out) const override { *out = {0, std::uint8_t(code == 'W' ? 20 : code == 'i' ? 2 : 10)}; }
  int getFontType() const override { return 0; }
  bool isLeadByte(int) const override { return false; }
};

// Guides of line n: start (20, 40 + 40n), middle top 30 + 40n, end right edge 290 at 40 + 40n.
constexpr std::int32_t kStartX = 20, kLineTop = 40, kLineStep = 40, kMiddleTop = 30, kEndRight = 290;

// The id is packed with its first character in the highest byte used: "me_0" becomes 0x6D655F30
// and the three-character "f_1" becomes 0x665F31. An id longer than four characters would lose its
// leading ones to the shift.
inline Z2DPaneNode* pane(Z2DPaneNode* parent, const char* id, ZTLRect rect, bool visible = true) {
  std::uint32_t v = 0;
  for (const char* c = id; *c != '\0'; ++c) v = v << 8 | static_cast<std::uint8_t>(*c);
  return new Z2DPaneNode(parent, Z2DPaneNode::kKindPane, visible, v, rect);
}

// This constructor takes no parent, so the box is linked into the parent's child list by hand;
// without the append it would stay outside the tree.
inline Z2DTextBoxPane* box(Z2DPaneNode* parent, const char* id) {
  std::uint32_t v = 0;
  for (const char* c = id; *c != '\0'; ++c) v = v << 8 | static_cast<std::uint8_t>(*c);
  auto* b = new Z2DTextBoxPane(v, ZTLRect{0, 0, 200, 60}, nullptr, "", Z2DTextBoxPane::kAlignLeft, Z2DTextBoxPane::kAlignTop);
  parent->mChildren.append(&b->mParentLink);
  return b;
}

inline void buildWindow(Z2DScreen& window) {
  Z2DPaneNode* root = pane(&window, "ROOT", {0, 0, 640, 480});
  Z2DPaneNode* me0 = pane(root, "me_0", {0, 0, 320, 160});
  // Line n owns the guides f_(3n+1) to f_(3n+3), so the second line has f_4, f_5 and f_6. The
  // digit is a single character, which holds for three lines, as the last guide is f_9.
  for (int n = 0; n < 3; ++n) {
    const std::string d(1, char('1' + n));
    pane(me0, ("bac" + d).c_str(), {10, 30 + 40 * n, 300, 60 + 40 * n}, false);
    pane(me0, ("me_" + d).c_str(), {0, 0, 320, 160});
    const std::int32_t y = kLineTop + kLineStep * n;
    pane(me0, ("f_" + std::string(1, char('1' + 3 * n))).c_str(), {kStartX, y, kStartX + 4, y + 4});
    pane(me0, ("f_" + std::string(1, char('2' + 3 * n))).c_str(), {150, kMiddleTop + kLineStep * n, 154, kMiddleTop + kLineStep * n + 4});
    pane(me0, ("f_" + std::string(1, char('3' + 3 * n))).c_str(), {kEndRight - 4, y, kEndRight, y + 4});
    pane(me0, ("cu_" + d).c_str(), {300, y, 310, y + 10}, false);
    pane(me0, ("cc_" + d).c_str(), {300, y, 310, y + 10}, false);
    pane(me0, ("cs_" + d).c_str(), {300, y, 310, y + 10}, false);
  }
  Z2DPaneNode* me4 = pane(root, "me_4", {300, 150, 400, 200}, false);
  box(me4, "slct");
  pane(me4, "sc_1", {0, 0, 10, 10});
  pane(me4, "sc_2", {0, 20, 10, 30});
}

// The cu_1, cc_1 and cs_1 ids repeat those of the window's first line, so the board needs a screen
// of its own. Here only cu_1 starts hidden, while the window hides all three.
inline void buildBoard(Z2DScreen& board) {
  Z2DPaneNode* mb = pane(&board, "mb_0", {100, 20, 540, 220});
  box(mb, "text");
  pane(mb, "cu_1", {400, 180, 410, 190}, false);
  pane(mb, "cc_1", {400, 180, 410, 190});
  pane(mb, "cs_1", {400, 180, 410, 190});
}

}  // namespace talk_rig
