// The picture pane: one to four textures blended by weights, a palette, corner colours, a
// black-and-white mapping, mirroring, a quarter turn, and the binding that fits the image.
#pragma once

#include <cstdint>

#include "Z2D/Z2DPaneNode.h"
#include "nimbus/gx/objects.h"

class ZTLPalette;
class ZTLTexture;

class Z2DPicturePane : public Z2DPaneNode {
public:
  enum : std::uint32_t { kBindLeft = 8, kBindRight = 4, kBindTop = 2, kBindBottom = 1 };
  enum : std::uint32_t { kMirrorX = 2, kMirrorY = 1 };
  static constexpr std::uint8_t kMaxTextures = 4;

  // Every colour white, nothing else set.
  Z2DPicturePane();
  Z2DPicturePane(Z2DPaneNode* parent, ZSPRandomInputStream& stream, bool blockFormat);
  // Deletes the owned textures and the palette.
  ~Z2DPicturePane() override;

  void drawSelf(std::int32_t x, std::int32_t y, const float matrix[3][4]) override;
  void drawSelf(std::int32_t x, std::int32_t y) override;

  // The caller keeps owning the texture. False (nothing changed) for no texture, a slot past the
  // textures held, or a full picture.
  bool insertTexture(ZTLTexture* texture, std::uint8_t slot, float weight);
  // False for a slot past the textures held and for the last texture.
  bool removeTexture(std::uint8_t slot);
  // The slot's texture shows another image resource of the mounted volumes; returns the image it
  // showed, or null (nothing changed) for a slot without a texture, no image, or an image refused.
  const void* replaceImage(const void* image, std::uint8_t slot);
  // The same for an image of `size` bytes that no volume holds.
  const void* replaceImage(const void* image, std::uint8_t slot, std::uint32_t size);
  void updateColorBlend();
  void updateAlphaBlend();
  // The whole image at (x, y), outside the tree and with the pane's own alpha.
  void drawFull(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, bool mirrorX, bool mirrorY,
                bool rotate);

  ZTLTexture* mTextures[kMaxTextures] = {};
  std::uint8_t mTextureCount = 0;
  std::uint8_t mOwnsTexture[kMaxTextures] = {1, 0, 0, 0};
  float mColorWeights[kMaxTextures] = {1.0f, 1.0f, 1.0f, 1.0f};
  float mAlphaWeights[kMaxTextures] = {1.0f, 1.0f, 1.0f, 1.0f};
  ZTLPalette* mPalette = nullptr;
  std::uint32_t mBinding = 0;
  std::uint32_t mMirror = 0;
  std::uint8_t mRotate90 = 0;
  std::uint32_t mWrapS = 0;
  std::uint32_t mWrapT = 0;
  GXColor mWhiteColor = {255, 255, 255, 255};
  GXColor mBlackColor = {0, 0, 0, 0};
  GXColor mCornerColors[4];  // top-left, top-right, bottom-left, bottom-right
  GXColor mColorBlendRatios = {0, 0, 0, 0};
  GXColor mAlphaBlendRatios = {0, 0, 0, 0};

private:
  void readBlockFields(ZSPRandomInputStream& stream);
  void readRecordFields(ZSPRandomInputStream& stream);
  void drawImage(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const float matrix[3][4]);
  // Texture coordinates of the corners top-left, top-right, bottom-right, bottom-left.
  void drawQuad(std::int32_t dx, std::int32_t dy, std::int32_t width, std::int32_t height, const float st[4][2],
                const float matrix[3][4]);
  void loadTextures();
  void setupTev();
  static GXColor blendRatios(const float weights[kMaxTextures], std::uint8_t count);
};
