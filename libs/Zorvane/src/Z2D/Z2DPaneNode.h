// The pane: a rectangle in its parent's coordinates with rotation, alpha and children, drawn as a
// tree in pre-order. Every kind of a layout (screen, picture, text box, window) derives from it.
#pragma once

#include <cstdint>

#include "Zcontainer/ZSPPtrList.h"
#include "Zutil/ZTLRect.h"

class Z2DDrawContext;
class Z2DPaneNode;
class ZSPRandomInputStream;

// A pane's child list, which knows its pane: a child finds its parent as the owner of the list
// that holds its link.
class Z2DChildList : public ZSPPtrList {
public:
  explicit Z2DChildList(Z2DPaneNode* owner) : mOwner(owner) {}
  Z2DPaneNode* mOwner;
};

// Four characters packed big-endian, the way layouts store pane ids and block tags.
constexpr std::uint32_t Z2DFourCC(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

// a x b into out (which may be a or b), bit for bit what MTXMultiplyMatrix gives. When neither
// turns nor scales (their 3 x 3 parts are exactly the identity, as for every pane without rotation)
// only the translation column is worked out, by the same sums with the products by 1 left out.
void Z2DConcatMatrix(const float a[3][4], const float b[3][4], float out[3][4]);

// Panes are used by one thread at a time (made in a screen's load step, drawn in the frame passes
// of the game thread): no locking.
class Z2DPaneNode {
public:
  enum : std::uint16_t { kKindScreen = 8, kKindPane = 16, kKindWindow = 17, kKindPicture = 18, kKindTextBox = 19 };

  Z2DPaneNode();
  // Appended as the parent's last child when a parent is given.
  Z2DPaneNode(Z2DPaneNode* parent, std::uint16_t kind, bool visible, std::uint32_t id, const ZTLRect& rect);
  Z2DPaneNode(std::uint16_t kind, std::uint32_t id, const ZTLRect& rect);
  // Reads the pane part of a layout block or record at the stream's position; appended to the
  // parent when one is given.
  Z2DPaneNode(Z2DPaneNode* parent, ZSPRandomInputStream& stream, bool blockFormat);
  // Destroys every child first, then leaves the parent.
  virtual ~Z2DPaneNode();
  Z2DPaneNode(const Z2DPaneNode&) = delete;
  Z2DPaneNode& operator=(const Z2DPaneNode&) = delete;

  virtual void move(std::int32_t x, std::int32_t y);
  virtual void add(std::int32_t dx, std::int32_t dy);
  virtual void resize(std::int32_t width, std::int32_t height);
  // A plain pane refuses: only a text box connects to its window.
  virtual bool setConnectParent(bool connect);
  // `matrix` is the draw context's position matrix; kinds that draw concatenate their world matrix.
  virtual void drawSelf(std::int32_t x, std::int32_t y, const float matrix[3][4]);
  virtual void drawSelf(std::int32_t x, std::int32_t y);
  // This pane or the first match of its subtree in pre-order; null when none.
  virtual Z2DPaneNode* search(std::uint32_t id);
  virtual void makeMatrix(std::int32_t x, std::int32_t y);

  // Computes the world state and draws this pane and its subtree; (x, y) is added to a root's
  // position only. Clipping applies only with an orthographic context.
  void drawTree(std::int32_t x, std::int32_t y, const Z2DDrawContext& context, bool clip);
  void setAnchor(std::uint32_t anchor);
  void setCullModeAll(std::uint32_t mode);
  // Narrows `mClipRect` to `rect` given in this pane's coordinates.
  void clipTo(const ZTLRect& rect);

  Z2DPaneNode* parent() const;
  // Children in drawing order: firstChild, then nextSibling until null.
  Z2DPaneNode* firstChild() const;
  Z2DPaneNode* nextSibling() const;
  std::int32_t width() const { return mRect.width(); }
  std::int32_t height() const { return mRect.height(); }

  std::uint16_t mKind = kKindPane;
  std::uint32_t mTypeTag;
  std::uint8_t mVisible = 1;
  std::uint32_t mId = 0;
  ZTLRect mRect;
  ZTLRect mWorldRect;
  ZTLRect mClipRect;
  ZTLRect mScissorRect;
  float mLocalMatrix[3][4];
  float mWorldMatrix[3][4];
  std::int32_t mPivotX = 0;
  std::int32_t mPivotY = 0;
  std::uint8_t mRotationAxis = 'z';
  float mAngle = 0.0f;
  std::uint32_t mAnchor = 0;
  std::uint32_t mCullMode = 0;
  std::uint8_t mAlpha = 255;
  std::uint8_t mWorldAlpha = 255;
  std::uint8_t mInheritAlpha = 1;
  std::uint8_t mConnected = 0;
  Z2DChildList mChildren;
  ZSPPtrLink mParentLink;

private:
  void readBlockPane(ZSPRandomInputStream& stream);
  void readRecordPane(ZSPRandomInputStream& stream);
};
