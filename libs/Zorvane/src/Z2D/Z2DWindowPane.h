// The window pane: a frame of four corner textures (their edge texels stretched along the sides)
// around a coloured content area, which clips the window's children when clipping is on.
#pragma once

#include <cstdint>

#include "Z2D/Z2DPaneNode.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/objects.h"

// A texture over an image resource with the window's draw helpers.
class Z2DFrameTexture : public ZTLTexture {
public:
  Z2DFrameTexture() = default;
  virtual ~Z2DFrameTexture() {}

  // One white quad over texture map 0: (s1, t1) at its top-left corner, (s0, t0) at its
  // bottom-right; texture coordinates 0 or 1.
  void drawPiece(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, bool s0, bool t0, bool s1,
                 bool t1, std::uint8_t alpha, GXColor black, GXColor white);
  // At the texture's own size, mirrored on the axes asked for.
  void drawMirrored(std::int32_t x, std::int32_t y, bool mirrorX, bool mirrorY, std::uint8_t alpha, GXColor black,
                    GXColor white);
  // Over the rectangle at one texel a pixel, centred; the texture's wrap mode fills beyond it.
  void drawCentered(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::uint8_t alpha);
  void setupTev(std::uint8_t alpha, GXColor black, GXColor white);
};

class Z2DWindowPane : public Z2DPaneNode {
public:
  enum : std::uint32_t { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3 };

  // White colours, an empty content area, nothing else set.
  Z2DWindowPane();
  Z2DWindowPane(Z2DPaneNode* parent, ZSPRandomInputStream& stream, bool blockFormat);
  // Deletes the frame textures, the palette and the content texture.
  ~Z2DWindowPane() override;

  // Resizes the content area by the same change, and each connected text box with it.
  void resize(std::int32_t width, std::int32_t height) override;
  void drawSelf(std::int32_t x, std::int32_t y, const float matrix[3][4]) override;
  void drawSelf(std::int32_t x, std::int32_t y) override;

  ZTLRect mContentRect;
  ZTLPalette* mPalette = nullptr;
  Z2DFrameTexture* mFrameTextures[4] = {};
  Z2DFrameTexture* mContentTexture = nullptr;
  std::uint32_t mFrameMirror = 0;
  GXColor mContentColors[4];  // top-left, top-right, bottom-left, bottom-right
  GXColor mWhiteColor = {255, 255, 255, 255};
  GXColor mBlackColor = {0, 0, 0, 0};
  std::int32_t mMinWidth = 1;
  std::int32_t mMinHeight = 1;

private:
  void readFields(ZSPRandomInputStream& stream, bool blockFormat);
  void drawFrame(std::int32_t width, std::int32_t height, const float matrix[3][4]);
  void drawContents(const ZTLRect& rect);
};
