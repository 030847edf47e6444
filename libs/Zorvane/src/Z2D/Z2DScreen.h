// The screen: the root pane of a layout resource ('SCRN', block or record encoding), its parser and
// the drawing of the whole tree in the 640 x 480 virtual screen.
#pragma once

#include <cstdint>

#include "Z2D/Z2DPaneNode.h"
#include "nimbus/gx/objects.h"

class Z2DDrawContext;
class ZCOArchive;

class Z2DScreen : public Z2DPaneNode {
public:
  // What `build` returns: 0 when its level ended (END1, code 2), kLayoutEnd when the layout's end
  // mark ended the whole layout, else the source line of the stop for a broken layout.
  enum : std::int32_t { kLevelEnd = 0, kLayoutEnd = -1 };
  enum : std::int32_t { kBrokenTag = 145, kBrokenSize = 150, kBrokenCode = 199, kUnknownPane = 311 };
  // Levels of children a layout may nest; deeper is a broken layout.
  static constexpr std::int32_t kMaxDepth = 128;

  // An empty 640 x 480 screen: a layout is read into it with readLayout.
  Z2DScreen();
  // The layout resource of that name in the archive, or in every mounted volume without one. A
  // name that finds nothing gives an empty 640 x 480 screen; a broken layout stops the program.
  Z2DScreen(const char* layoutName, ZCOArchive* archive);

  // Fills (0, 0)-(width, height) with `mColor`, blended by its alpha, in the matrix's coordinates.
  void drawSelf(std::int32_t x, std::int32_t y, const float matrix[3][4]) override;
  using Z2DPaneNode::drawSelf;
  // Id 0 finds nothing, even where panes without an id exist.
  Z2DPaneNode* search(std::uint32_t id) override;
  // Hooks for blocks and record codes the library does not know, reached only with user panes
  // allowed; a derived screen returns the pane it made (it becomes the parser's last pane).
  virtual Z2DPaneNode* createUserBlock(std::uint32_t tag, Z2DPaneNode* parent, ZSPRandomInputStream& stream);
  virtual Z2DPaneNode* createUserPane(std::uint16_t code, Z2DPaneNode* parent, ZSPRandomInputStream& stream);

  // The layout parser; see the kinds of result above. `blockEnd` is the end of the current block,
  // shared with the nested levels (null for the record format and for the top level).
  std::int32_t build(Z2DPaneNode* parent, ZSPRandomInputStream& stream, bool allowUserPanes, bool topLevel,
                     bool blockFormat, std::int32_t* blockEnd);
  // Reads a whole layout into this screen: 0, or the line of the stop a broken layout makes (the
  // panes read before it stay).
  std::int32_t readLayout(ZSPRandomInputStream& stream, bool allowUserPanes);
  // The stop for a result of readLayout other than 0; returns for 0.
  static void stopIfBroken(std::int32_t result);

  // Draws the tree; without a context, through an orthographic one over the 640 x 480 screen that
  // it applies first. Leaves GX in the library's default 2D state.
  void drawScreen(std::int32_t x, std::int32_t y, const Z2DDrawContext* context);

  std::uint8_t mClipEnabled = 0;
  GXColor mColor = {255, 255, 255, 255};

private:
  std::int32_t buildBlocks(Z2DPaneNode* parent, ZSPRandomInputStream& stream, bool allowUserPanes,
                           std::int32_t* blockEnd);
  std::int32_t buildRecords(Z2DPaneNode* parent, ZSPRandomInputStream& stream, bool allowUserPanes, bool topLevel);

  std::int32_t mDepth = 0;
};
