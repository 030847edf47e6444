// Window panes: layout fields, resizing with connected text boxes, the content area and the
// nine-piece frame.
#include "Z2D/Z2DWindowPane.h"

#include <new>

#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DLayoutRead.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/gx.h"
#include "port/console/mtx/mtx.h"

namespace {

// Reads a window pane from a stream, keeps its content area in step with resizes, and draws it as
// a coloured content quad under a frame of four corners and four stretched edges. drawSelf passes
// the size to drawFrame, which loads the position matrix, draws the contents and then lays the
// frame over them. Both textured paths go through whiteQuad and setupTev, and share vertex format
// 0, whose texture coordinates must be unsigned 16-bit with 15 fraction bits whenever a frame
// piece is drawn. Coordinates are local to the pane, with its top-left corner at (0, 0).
std::uint16_t unit(bool one) { return one ? 0x8000 : 0; }

// A white quad over x, y, width, height; tex(v) writes the texture coordinate of corner v (top
// left, top right, bottom right, bottom left).
template <typename Tex>
void whiteQuad(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, Tex tex) {
  // Corners are narrowed to 16 bits because the vertices are sent as s16, so x + width and y +
  // height must fit in that range.
  const auto left = static_cast<std::int16_t>(x), top = static_cast<std::int16_t>(y);
  const auto right = static_cast<std::int16_t>(x + width), bottom = static_cast<std::int16_t>(y + height);
  const std::int16_t xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
  const std::uint32_t colour = Z2DColorWord(kZ2DWhite);
  GXBegin(GX_QUADS, 0, 4);
  for (int v = 0; v < 4; ++v) {
    GXVtxPos3s16(xs[v], ys[v], 0);
    GXVtxClr1u32(colour);
    // The callback has to write exactly one texture coordinate in the format then set; position,
    // colour, coordinate is the order the vertex descriptor promises the GPU.
    tex(v);
  }
  GXEnd();
}

// Returns null for an absent image, a failed allocation or an image setImage refuses, so users of
// the result must test it. The caller owns the texture.
Z2DFrameTexture* newFrameTexture(const Z2DResource& image) {
  if (!image) return nullptr;
  auto* texture = new (std::nothrow) Z2DFrameTexture();
  if (texture != nullptr && !texture->setImage(image.data, image.size)) {
    delete texture;
    return nullptr;
  }
  return texture;
}

}  // namespace

void Z2DFrameTexture::setupTev(std::uint8_t alpha, GXColor black, GXColor white) {
  GXConfigureTexCoordGen(0, kZ2DTexMtx2x4, kZ2DFromTex0, kZ2DIdentityTex, false, kZ2DPostIdentity);
  GXSetColorChannelCount(1);
  // The raster colour comes from the material register set next, not from the vertices, which is
  // how the pane's alpha reaches the last stage as kZ2DRasA.
  GXConfigureColorChannel(kZ2DColor0A0, false, 0, 0, 0, 0, kZ2DAttnNone);
  GXSetChannelMaterial(kZ2DColor0A0, GXColor{255, 255, 255, alpha});
  GXSetTevStageSources(0, 0, 0, kZ2DColor0A0);
  // A texture with a palette has alpha when its palette has.
  const bool hasAlpha = (mPalette != nullptr ? mPalette->mTransparency : mTransparency) != 0;
  // Clear black with opaque white would map every texel to itself, so that pair needs no mapping
  // stage.
  const bool mapped = !Z2DSameColor(black, kZ2DClear) || !Z2DSameColor(white, kZ2DWhite);
  if (mapped || alpha != 255) {
    GXSetTevRegColor(3, kZ2DWhite);
    GXSetTevColorInputs(0, kZ2DCZero, kZ2DCZero, kZ2DCZero, kZ2DTexC);
    // A texture without alpha takes it from register 3, set to white just above, and so starts out
    // fully opaque.
    GXSetTevAlphaInputs(0, kZ2DAZero, kZ2DAZero, kZ2DAZero, hasAlpha ? kZ2DTexA : kZ2DA2);
    Z2DCombineToPrev(0);
    std::uint32_t stage = 1;
    if (mapped) {
      GXSetTevRegColor(1, black);
      GXSetTevRegColor(2, white);
      GXSetTevStageSources(stage, kZ2DNone, kZ2DNone, kZ2DNone);
      // Blends from black to white by the previous stage's value, per channel: black 50, white 200
      // and a texel of 128 give about 125. The alpha inputs do the same with the two colours'
      // alphas.
      GXSetTevColorInputs(stage, kZ2DC0, kZ2DC1, kZ2DCPrev, kZ2DCZero);
      GXSetTevAlphaInputs(stage, kZ2DA0, kZ2DA1, kZ2DAPrev, kZ2DAZero);
      Z2DCombineToPrev(stage);
      ++stage;
    }
    if (alpha != 255) {
      GXSetTevStageSources(stage, kZ2DNone, kZ2DNone, kZ2DColor0A0);
      GXSetTevColorInputs(stage, kZ2DCPrev, kZ2DCZero, kZ2DCZero, kZ2DCZero);
      // Multiplies the alpha so far by the pane's: 128 with a pane alpha of 128 gives about 64.
      // Colour passes through unchanged.
      GXSetTevAlphaInputs(stage, kZ2DAZero, kZ2DAPrev, kZ2DRasA, kZ2DAZero);
      Z2DCombineToPrev(stage);
      ++stage;
    }
    // stage has counted those set up, so this is 2 or 3.
    GXSetTevStageCount(stage);
    Z2DBlendAlpha();
    return;
  }
  GXSetTevStageCount(1);
  if (!hasAlpha) {
    GXSetTevRegColor(3, kZ2DWhite);
    GXSetTevColorInputs(0, kZ2DCZero, kZ2DCZero, kZ2DCZero, kZ2DTexC);
    GXSetTevAlphaInputs(0, kZ2DAZero, kZ2DAZero, kZ2DAZero, kZ2DA2);
    Z2DCombineToPrev(0);
    Z2DBlendNone();
  } else {
    GXSetTevStagePreset(0, kZ2DPresetReplace);
    Z2DBlendAlpha();
  }
}

void Z2DFrameTexture::drawPiece(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, bool s0,
                                bool t0, bool s1, bool t1, std::uint8_t alpha, GXColor black, GXColor white) {
  loadToUnit(0);
  setupTev(alpha, black, white);
  // The left corners take s1 and the right ones s0, the top t1 and the bottom t0. Passing equal
  // values for s0 and s1 (or t0 and t1) holds that coordinate still and smears one texel column
  // (or row) across the piece.
  const bool ss[4] = {s1, s0, s0, s1}, ts[4] = {t1, t1, t0, t0};
  whiteQuad(x, y, width, height, [&](int v) { GXVtxTex2u16(unit(ss[v]), unit(ts[v])); });
}

void Z2DFrameTexture::drawMirrored(std::int32_t x, std::int32_t y, bool mirrorX, bool mirrorY, std::uint8_t alpha,
                                   GXColor black, GXColor white) {
  drawPiece(x, y, mWidth, mHeight, !mirrorX, !mirrorY, mirrorX, mirrorY, alpha, black, white);
}

void Z2DFrameTexture::drawCentered(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                   std::uint8_t alpha) {
  // Guards the divisions below; an empty texture draws nothing.
  if (mWidth == 0 || mHeight == 0) return;
  const float fs = static_cast<float>(width) / static_cast<float>(mWidth);
  const float ft = static_cast<float>(height) / static_cast<float>(mHeight);
  // Centres the texture at its own size instead of stretching it. A width of 96 over a 32-texel
  // image gives fs = 3 and s from -1 to 2, with one whole copy in the middle; a width of 16 gives
  // 0.25 to 0.75, the middle half.
  const float s0 = (1.0f - fs) / 2.0f, s1 = s0 + fs;
  const float t0 = (1.0f - ft) / 2.0f, t1 = t0 + ft;
  loadToUnit(0);
  // These coordinates can be negative or well above 1, which the 16-bit format cannot hold, so
  // floats are used for this one quad.
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  setupTev(alpha, kZ2DClear, kZ2DWhite);
  const float ss[4] = {s0, s1, s1, s0}, ts[4] = {t0, t0, t1, t1};
  whiteQuad(x, y, width, height, [&](int v) { GXVtxTex2f32(ss[v], ts[v]); });
  // Puts back the format drawPiece relies on; drawFrame does not set it, so leaving floats here
  // would garble the frame drawn next.
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_U16, 15);
}

Z2DWindowPane::Z2DWindowPane() {
  mKind = kKindWindow;
  for (GXColor& c : mContentColors) c = kZ2DWhite;
  mBlackColor = kZ2DWhite;
}

Z2DWindowPane::Z2DWindowPane(Z2DPaneNode* parent, ZSPRandomInputStream& stream, bool blockFormat)
    : Z2DPaneNode(parent, stream, blockFormat) {
  mKind = kKindWindow;
  readFields(stream, blockFormat);
}

// The reads follow the stream's field order and each moves it on, so they cannot be reordered.
// Without blockFormat the mask is 0, no optional field is read and the content texture stays null.
void Z2DWindowPane::readFields(ZSPRandomInputStream& stream, bool blockFormat) {
  const std::uint8_t m = blockFormat ? Z2DReadU8(stream) : 0;
  const std::uint16_t cx = Z2DReadU16(stream), cy = Z2DReadU16(stream);
  const std::uint16_t cw = Z2DReadU16(stream), ch = Z2DReadU16(stream);
  // Stored as corners, not as a size: 8, 8, 100, 50 becomes {8, 8, 108, 58}.
  mContentRect = {cx, cy, cx + cw, cy + ch};
  Z2DResource frames[4];
  for (Z2DResource& frame : frames) frame = Z2DReadResource(stream, kZ2DTypeTimg);
  const Z2DResource tlut = Z2DReadResource(stream, kZ2DTypeTlut);
  mFrameMirror = Z2DReadU8(stream);
  for (GXColor& c : mContentColors) c = Z2DReadColor(stream);
  Z2DResource content;
  if (blockFormat) {
    if (Z2DFieldPresent(m, 14, 14)) content = Z2DReadResource(stream, kZ2DTypeTimg);
    if (Z2DFieldPresent(m, 14, 15)) mBlackColor = Z2DReadColor(stream);
    if (Z2DFieldPresent(m, 14, 16)) mWhiteColor = Z2DReadColor(stream);
  }
  stream.alignTo(4);
  for (int i = 0; i < 4; ++i) mFrameTextures[i] = newFrameTexture(frames[i]);
  mContentTexture = newFrameTexture(content);
  // Held and freed with the window; the frame pieces take their palettes from their images.
  mPalette = Z2DNewPalette(tlut);
  if (mFrameTextures[0] != nullptr && mFrameTextures[1] != nullptr && mFrameTextures[2] != nullptr &&
      mFrameTextures[3] != nullptr) {
    // The smallest size at which the corners do not overlap: two 16-wide corners give 32, where
    // the edge between them has width 0. drawFrame draws nothing below it.
    mMinWidth = mFrameTextures[kTopLeft]->mWidth + mFrameTextures[kTopRight]->mWidth;
    mMinHeight = mFrameTextures[kTopLeft]->mHeight + mFrameTextures[kBottomLeft]->mHeight;
  }
}

Z2DWindowPane::~Z2DWindowPane() {
  for (Z2DFrameTexture* texture : mFrameTextures) delete texture;
  delete mPalette;
  delete mContentTexture;
}

void Z2DWindowPane::resize(std::int32_t width, std::int32_t height) {
  // The differences must be taken before the base class resizes, since width() and height() would
  // then give the new size.
  const std::int32_t dw = width - this->width();
  const std::int32_t dh = height - this->height();
  Z2DPaneNode::resize(width, height);
  // Only the far corner moves, so the margins around the content area stay constant. Going from
  // 100 to 120 wide adds 20 to x2; shrinking subtracts.
  mContentRect.x2 += dw;
  mContentRect.y2 += dh;
  for (Z2DPaneNode* child = firstChild(); child != nullptr; child = child->nextSibling()) {
    // Only direct children that are connected text boxes follow, growing by the same amount rather
    // than in proportion.
    if (child->mKind == kKindTextBox && child->mConnected == 1) {
      child->mRect.setSize(child->width() + dw, child->height() + dh);
    }
  }
}

void Z2DWindowPane::drawSelf(std::int32_t x, std::int32_t y, const float matrix[3][4]) {
  ZTLRect r = mWorldRect;
  r.translate(x, y);
  // Only the rectangle's size is used here; the position on screen comes from the matrices. The
  // clip is set afterwards, because the frame lies outside the content area.
  drawFrame(r.width(), r.height(), matrix);
  clipTo(mContentRect);
}

void Z2DWindowPane::drawSelf(std::int32_t x, std::int32_t y) {
  Mtx identity;
  MTXMakeIdentity(identity);
  drawSelf(x, y, identity);
}

void Z2DWindowPane::drawFrame(std::int32_t width, std::int32_t height, const float matrix[3][4]) {
  // Skips the contents as well as the frame.
  if (width < mMinWidth || height < mMinHeight) return;
  Mtx position;
  Z2DConcatMatrix(matrix, mWorldMatrix, position);
  GXUploadPosMatrix(position, 0);
  // Contents go first so that the frame covers their border. That call changes the vertex
  // descriptor, or returns early without setting one, so the frame sets up its own below.
  drawContents(mContentRect);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXSetTexGenCount(1);
  Z2DFrameTexture* const* t = mFrameTextures;
  // The frame is all or nothing: one missing corner texture leaves just the contents.
  if (t[0] != nullptr && t[1] != nullptr && t[2] != nullptr && t[3] != nullptr) {
    // Each corner has two bits, horizontal flip then vertical, from the top-left's 0x80 and 0x40
    // down to the bottom-right's 0x02 and 0x01. One top-left image used for all four corners would
    // need 0x20, 0x04 and 0x03, together 0x27.
    const auto m = [this](std::uint32_t bit) { return (mFrameMirror & bit) != 0; };
    const std::uint8_t a = mWorldAlpha;
    const GXColor k = mBlackColor, w = mWhiteColor;
    const std::int32_t g = t[kTopLeft]->mWidth, h = t[kTopLeft]->mHeight;
    // c and d are where the right column and bottom row begin. With a width of 100 and 16-wide
    // corners, g is 16, c is 84 and the horizontal edges span 68.
    const std::int32_t c = width - t[kBottomRight]->mWidth, d = height - t[kBottomRight]->mHeight;
    t[kTopLeft]->drawMirrored(0, 0, m(0x80), m(0x40), a, k, w);
    t[kTopRight]->drawMirrored(c, 0, m(0x20), m(0x10), a, k, w);
    t[kBottomLeft]->drawMirrored(0, d, m(0x08), m(0x04), a, k, w);
    t[kBottomRight]->drawMirrored(c, d, m(0x02), m(0x01), a, k, w);
    // Edges stretch the neighbouring corner's first texel column or row along the side.
    t[kTopRight]->drawPiece(g, 0, c - g, t[kTopRight]->mHeight, m(0x20), !m(0x10), m(0x20), m(0x10), a, k, w);
    t[kBottomRight]->drawPiece(g, d, c - g, t[kBottomRight]->mHeight, m(0x02), !m(0x01), m(0x02), m(0x01), a, k, w);
    // The side edges hold t still and let s run across the image, the reverse of the top and
    // bottom edges.
    t[kBottomLeft]->drawPiece(0, h, t[kBottomLeft]->mWidth, d - h, !m(0x08), m(0x04), m(0x08), m(0x04), a, k, w);
    t[kBottomRight]->drawPiece(c, h, t[kBottomRight]->mWidth, d - h, !m(0x02), m(0x01), m(0x02), m(0x01), a, k, w);
  }
  Z2DPassVertexColour();
}

void Z2DWindowPane::drawContents(const ZTLRect& rect) {
  if (rect.isEmpty()) return;
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXSetColorChannelCount(1);
  Z2DPassVertexColour();
  // Blending is turned off only if the pane and all four corner colours are fully opaque.
  bool opaque = mWorldAlpha == 255;
  for (const GXColor& c : mContentColors) opaque = opaque && c.a == 255;
  if (opaque) Z2DBlendNone();
  else Z2DBlendAlpha();
  GXColor colours[4];  // top-left, top-right, bottom-right, bottom-left
  // The stored colours run top-left, top-right, bottom-left, bottom-right, while the quad goes
  // round its outline, so the last two are swapped.
  const int order[4] = {0, 1, 3, 2};
  for (int v = 0; v < 4; ++v) {
    colours[v] = mWorldAlpha != 255 ? Z2DScaleAlpha(mContentColors[order[v]], mWorldAlpha) : mContentColors[order[v]];
  }
  const auto x1 = static_cast<std::int16_t>(rect.x1), y1 = static_cast<std::int16_t>(rect.y1);
  const auto x2 = static_cast<std::int16_t>(rect.x2), y2 = static_cast<std::int16_t>(rect.y2);
  const std::int16_t xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
  GXBegin(GX_QUADS, 0, 4);
  for (int v = 0; v < 4; ++v) {
    GXVtxPos3s16(xs[v], ys[v], 0);
    GXVtxClr1u32(Z2DColorWord(colours[v]));
  }
  GXEnd();
  if (mContentTexture != nullptr) {
    // The texture coordinate is added to the descriptor only now, because the coloured quad above
    // sends none. The image is then drawn over that quad.
    GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
    GXSetTexGenCount(1);
    mContentTexture->drawCentered(rect.x1, rect.y1, rect.width(), rect.height(), mWorldAlpha);
  }
}
