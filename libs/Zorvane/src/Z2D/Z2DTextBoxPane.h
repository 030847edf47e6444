// The text box pane: a string in a font inside the pane's rectangle, aligned, spaced, sized and
// coloured with a two-colour gradient; a connected box grows its window with it.
#pragma once

#include <cstdint>

#include "Z2D/Z2DPaneNode.h"
#include "Z2D/Z2DTextWriter.h"
#include "nimbus/gx/objects.h"

class ZTLFontBase;

class Z2DTextBoxPane : public Z2DPaneNode {
public:
  enum : std::uint32_t { kAlignCentre = 0, kAlignRight = 1, kAlignLeft = 2 };
  enum : std::uint32_t { kAlignMiddle = 0, kAlignBottom = 1, kAlignTop = 2 };

  // White colours and the pane defaults, nothing else set.
  Z2DTextBoxPane();
  // A box without id or rectangle over a font resource (null: no font), aligned left and top.
  Z2DTextBoxPane(const void* fontResource, const char* text);
  Z2DTextBoxPane(std::uint32_t id, const ZTLRect& rect, const void* fontResource, const char* text,
                 std::uint32_t hAlign, std::uint32_t vAlign);
  Z2DTextBoxPane(Z2DPaneNode* parent, ZSPRandomInputStream& stream, bool blockFormat);
  // Deletes the text, and the font when the box made it.
  ~Z2DTextBoxPane() override;

  // The font resource is one of the mounted volumes (its size comes from them).
  void init(const void* fontResource, const char* text, std::uint32_t hAlign, std::uint32_t vAlign);
  // The caller keeps the font; null keeps the current one.
  void useFont(ZTLFontBase* font);
  const char* text() const { return mText; }
  // Stores a copy of the string, literally; returns its length.
  std::int32_t setText(const char* text);

  // Connected under a window, the window is resized instead (and resizes this box in turn).
  void resize(std::int32_t width, std::int32_t height) override;
  // Only under a window; false (nothing changed) elsewhere.
  bool setConnectParent(bool connect) override;
  void drawSelf(std::int32_t x, std::int32_t y, const float matrix[3][4]) override;
  void drawSelf(std::int32_t x, std::int32_t y) override;
  // The text by itself at (x, y), outside the tree: no wrapping, no alignment.
  void drawAt(std::int32_t x, std::int32_t y);

  ZTLFontBase* mFont = nullptr;
  GXColor mCharColor = {255, 255, 255, 255};
  GXColor mGradColor = {255, 255, 255, 255};
  std::uint32_t mHAlign = kAlignLeft;
  std::uint32_t mVAlign = kAlignTop;
  char* mText = nullptr;
  std::int32_t mTextOffsetX = 0;
  std::int32_t mTextOffsetY = 0;
  std::int32_t mCharSpacing = 0;
  std::int32_t mLineSpacing = 0;
  std::int32_t mFontSizeX = 0;
  std::int32_t mFontSizeY = 0;
  GXColor mWhiteColor = {255, 255, 255, 255};
  GXColor mBlackColor = {0, 0, 0, 0};
  std::uint8_t mOwnsFont = 0;

private:
  // The text's measure from the last draw, taken while nothing it depends on changes.
  Z2DTextWriter::BoxLayout mLayout;

  void readBlockFields(ZSPRandomInputStream& stream);
  void readRecordFields(ZSPRandomInputStream& stream);
  // The text field: s16 length (a negative length reads as no text) and the bytes.
  void readText(ZSPRandomInputStream& stream);
  void takeFontResource(const void* resource, std::uint32_t size);
  void takeFontMetrics();
  // The box's sizes (negative ones as 0) and colour mapping, and the font's GX state bound.
  void setUpWriter(Z2DTextWriter& writer) const;
};
