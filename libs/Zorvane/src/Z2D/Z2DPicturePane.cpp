// Picture panes: layout fields, texture slots and blend ratios, image fitting and the TEV set-up.
#include "Z2D/Z2DPicturePane.h"

#include <algorithm>

#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DLayoutRead.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "port/console/mtx/mtx.h"

namespace {

// Konstant selections of stages 1 to 3: the alpha, blue and green bytes of konstant 0 (colour
// ratios) and of konstant 2 (alpha ratios).
constexpr std::uint32_t kColorSelect[4] = {0, 0x1C, 0x18, 0x14};
// Indexed by TEV stage. The loop in setupTev that reads both tables starts at stage 1, so entry 0
// is only a filler.
constexpr std::uint32_t kAlphaSelect[4] = {0, 0x1E, 0x1A, 0x16};

bool imageHasAlpha(const ZTLTexture* texture) { return texture->mTransparency != 0; }

// (int)(v) & 0xFF for a ratio; values outside the integers give 0.
std::uint8_t ratioByte(float v) {
  // The test is written so that NaN, which fails both comparisons, also returns 0. It must come
  // before the cast, because converting a float outside the int range is undefined.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(v));
}

}  // namespace

Z2DPicturePane::Z2DPicturePane() {
  mKind = kKindPicture;
  // The black colour starts white here, while a pane read from a stream without that field keeps
  // {0, 0, 0, 0} from its initialiser.
  mWhiteColor = mBlackColor = kZ2DWhite;
  for (GXColor& c : mCornerColors) c = kZ2DWhite;
  mColorBlendRatios = mAlphaBlendRatios = kZ2DWhite;
}

Z2DPicturePane::Z2DPicturePane(Z2DPaneNode* parent, ZSPRandomInputStream& stream, bool blockFormat)
    : Z2DPaneNode(parent, stream, blockFormat) {
  // The base constructor has already read the pane part and left the stream at the picture fields.
  // A record also stored its own kind there, which this overwrites.
  mKind = kKindPicture;
  // The corners have no initialiser in the class, and a block may carry fewer than four of them or
  // none, so they are filled before the fields are read.
  for (GXColor& c : mCornerColors) c = kZ2DWhite;
  if (blockFormat) readBlockFields(stream);
  else readRecordFields(stream);
}

// The count m decides which fields follow the binding: 5 reads flags and wrap but no colours, 7
// adds black and white, and 0 to 2 read everything. Skipping a present field would shift all later
// reads.
void Z2DPicturePane::readBlockFields(ZSPRandomInputStream& stream) {
  const std::uint8_t m = Z2DReadU8(stream);
  const Z2DResource image = Z2DReadResource(stream, kZ2DTypeTimg);
  const Z2DResource tlut = Z2DReadResource(stream, kZ2DTypeTlut);
  mBinding = Z2DReadU8(stream);
  if (Z2DFieldPresent(m, 3, 3)) {
    const std::uint8_t flags = Z2DReadU8(stream);
    mMirror = flags & 3;
    mRotate90 = (flags >> 2) & 1;
  }
  if (Z2DFieldPresent(m, 3, 4)) {
    const std::uint8_t wrap = Z2DReadU8(stream);
    // S sits in bits 2 and 3, T in bits 0 and 1: 0x06 gives S = 1 and T = 2.
    mWrapS = (wrap >> 2) & 3;
    mWrapT = wrap & 3;
  }
  if (Z2DFieldPresent(m, 3, 5)) mBlackColor = Z2DReadColor(stream);
  if (Z2DFieldPresent(m, 3, 6)) mWhiteColor = Z2DReadColor(stream);
  if (Z2DFieldPresent(m, 3, 7)) {
    // Counts 8, 9 and 10 carry one, two or three corners; other counts that get here carry four.
    // Corners not read stay white.
    const int corners = m == 8 ? 1 : m == 9 ? 2 : m == 10 ? 3 : 4;
    for (int i = 0; i < corners; ++i) mCornerColors[i] = Z2DReadColor(stream);
  }
  stream.alignTo(4);
  mTextures[0] = Z2DNewTexture(image);
  mTextureCount = mTextures[0] != nullptr ? 1 : 0;
  mPalette = Z2DNewPalette(tlut);
  // A palette without an image has nothing to bind to: it is kept and freed, never used.
  if (mPalette != nullptr && mTextures[0] != nullptr) mTextures[0]->bindPalette(mPalette);
}

// The record form has no parameter count and no colours. One byte holds mirror (bits 0 and 1),
// quarter turn (bit 2) and a wrap mode for both axes (bits 3 and 4): 0x0E means kMirrorX, turned,
// wrap 1.
void Z2DPicturePane::readRecordFields(ZSPRandomInputStream& stream) {
  const Z2DResource image = Z2DReadResource(stream, kZ2DTypeTimg);
  const Z2DResource tlut = Z2DReadResource(stream, kZ2DTypeTlut);
  mBinding = Z2DReadU8(stream);
  const std::uint8_t flags = Z2DReadU8(stream);
  mMirror = flags & 3;
  mRotate90 = (flags >> 2) & 1;
  mWrapS = mWrapT = (flags >> 3) & 3;
  stream.alignTo(4);
  mTextures[0] = Z2DNewTexture(image);
  mTextureCount = mTextures[0] != nullptr ? 1 : 0;
  mPalette = Z2DNewPalette(tlut);
  if (mPalette != nullptr && mTextures[0] != nullptr) mTextures[0]->bindPalette(mPalette);
}

// Textures added by insertTexture are skipped because their owner flag is 0. The palette goes
// last, after the image it was bound to on loading.
Z2DPicturePane::~Z2DPicturePane() {
  for (std::uint8_t i = 0; i < mTextureCount; ++i) {
    if (mOwnsTexture[i] != 0) delete mTextures[i];
  }
  delete mPalette;
}

// Stage i mixes texture i into the result so far, so its ratio is its weight over the sum up to
// and including it. Weights 1, 1, 1 give 127 and 85: half of the second, then a third of the
// third, which leaves all three about equal. A running total of 0 leaves the ratio at 0 instead of
// dividing by it.
GXColor Z2DPicturePane::blendRatios(const float weights[kMaxTextures], std::uint8_t count) {
  std::uint8_t ratio[kMaxTextures] = {};
  if (count >= 2) {
    float before = 0.0f;
    for (std::uint8_t i = 0; i < count && i < kMaxTextures; ++i) {
      const float total = before + weights[i];
      // Texture i's share of the running total, 1 - before / total, taken as weight / total: in
      // single precision that keeps equal thirds at 85 rather than 84.
      if (i > 0 && total != 0.0f) ratio[i] = ratioByte(weights[i] / total * 255.0f);
      before = total;
    }
  }
  // The byte order has to match kColorSelect and kAlphaSelect: stage 1 takes alpha, stage 2 blue,
  // stage 3 green.
  return GXColor{0, ratio[3], ratio[2], ratio[1]};
}

// setupTev uploads only the stored ratios, so code that writes the weights directly must call
// this, or updateAlphaBlend for alpha, before the change shows.
void Z2DPicturePane::updateColorBlend() { mColorBlendRatios = blendRatios(mColorWeights, mTextureCount); }

void Z2DPicturePane::updateAlphaBlend() { mAlphaBlendRatios = blendRatios(mAlphaWeights, mTextureCount); }

bool Z2DPicturePane::insertTexture(ZTLTexture* texture, std::uint8_t slot, float weight) {
  // A slot equal to the count appends; anything beyond would leave a null gap that loadTextures
  // would run into.
  if (texture == nullptr || slot >= kMaxTextures || mTextureCount >= kMaxTextures || slot > mTextureCount) return false;
  // Runs from the top down so that each entry is copied before it is overwritten. Nothing is lost
  // off the end, as the picture is not full.
  for (std::uint8_t i = kMaxTextures - 1; i > slot; --i) {
    mTextures[i] = mTextures[i - 1];
    mColorWeights[i] = mColorWeights[i - 1];
    mAlphaWeights[i] = mAlphaWeights[i - 1];
    mOwnsTexture[i] = mOwnsTexture[i - 1];
  }
  mTextures[slot] = texture;
  mOwnsTexture[slot] = 0;
  mColorWeights[slot] = mAlphaWeights[slot] = weight;
  // Only the first texture sets the rectangle, and it also moves the pane to (0, 0).
  if (mTextureCount == 0) mRect = {0, 0, texture->mWidth, texture->mHeight};
  ++mTextureCount;
  updateColorBlend();
  updateAlphaBlend();
  return true;
}

bool Z2DPicturePane::removeTexture(std::uint8_t slot) {
  if (slot >= mTextureCount || mTextureCount <= 1) return false;
  // Must happen before the shift below overwrites the pointer. The palette stays with the pane
  // even if the texture bound to it goes.
  if (mOwnsTexture[slot] != 0) delete mTextures[slot];
  for (std::uint8_t i = slot; i + 1 < kMaxTextures; ++i) {
    mTextures[i] = mTextures[i + 1];
    mColorWeights[i] = mColorWeights[i + 1];
    mAlphaWeights[i] = mAlphaWeights[i + 1];
    mOwnsTexture[i] = mOwnsTexture[i + 1];
  }
  mTextures[kMaxTextures - 1] = nullptr;
  mOwnsTexture[kMaxTextures - 1] = 0;
  --mTextureCount;
  // The ratios depend on the count as well as the weights, so they are worked out after both have
  // changed.
  updateColorBlend();
  updateAlphaBlend();
  return true;
}

const void* Z2DPicturePane::replaceImage(const void* image, std::uint8_t slot) {
  // An image outside the mounted volumes gets size 0 here; the overload with a size is meant for
  // those.
  return replaceImage(image, slot, Z2DResourceSize(image));
}

const void* Z2DPicturePane::replaceImage(const void* image, std::uint8_t slot, std::uint32_t size) {
  if (slot >= mTextureCount || image == nullptr || mTextures[slot] == nullptr) return nullptr;
  ZTLTexture* texture = mTextures[slot];
  // Taken before setImage switches the image. The pane's rectangle is left alone, so a new image
  // size only affects the fitting at the next draw.
  const void* previous = texture->mHeader;
  // The texture converts the header in place the first time; the resource stays the caller's.
  if (!texture->setImage(const_cast<void*>(image), size)) return nullptr;
  return previous;
}

void Z2DPicturePane::drawSelf(std::int32_t x, std::int32_t y, const float matrix[3][4]) {
  if (mTextures[0] == nullptr || mTextureCount == 0) return;
  // An image without texels has no texture coordinates to fit.
  if (mTextures[0]->mWidth == 0 || mTextures[0]->mHeight == 0) return;
  // x and y cancel out in drawImage, which passes on only offsets from them; the place on screen
  // comes from mWorldMatrix, which drawTree sets before this call.
  drawImage(x, y, width(), height(), matrix);
}

void Z2DPicturePane::drawSelf(std::int32_t x, std::int32_t y) {
  Mtx identity;
  MTXMakeIdentity(identity);
  drawSelf(x, y, identity);
}

void Z2DPicturePane::drawImage(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                               const float matrix[3][4]) {
  const ZTLTexture* texture = mTextures[0];
  const std::int32_t tw = texture->mWidth, th = texture->mHeight;
  std::int32_t fx = x, fy = y, fw = width, fh = height;
  // Fits one axis: `low` is the bit that pins the image to the left or top edge, `high` the other.
  const auto fit = [](std::int32_t& pos, std::int32_t& size, std::int32_t image, std::uint32_t binding,
                      std::uint32_t low, std::uint32_t high) {
    // For a pane 100 wide and an image 60 wide: no binding centres it (60 wide, 20 in), right
    // alone moves it 40 in, left alone keeps it at 0, and both leave the full 100 to stretch over.
    // A pane smaller than the image keeps its size, and the image is cropped through its texture
    // coordinates.
    if ((binding & low) == 0) {
      if (size > image) {
        const std::int32_t spare = size - image;
        size = image;
        pos += (binding & high) != 0 ? spare : spare / 2;
      }
    } else if ((binding & high) == 0) {
      size = std::min(size, image);
    }
  };
  // Only wrap mode 0 shrinks the quad; other modes cover the whole pane. A turned image lies with
  // its height across the pane, hence the swapped sizes.
  if (mWrapS == 0) fit(fx, fw, mRotate90 != 0 ? th : tw, mBinding, kBindLeft, kBindRight);
  if (mWrapT == 0) fit(fy, fh, mRotate90 != 0 ? tw : th, mBinding, kBindTop, kBindBottom);

  // Which image part shows on an axis: f is the shown share of the image, `near` the binding bit
  // of the screen side that shows the image's low edge, `far` the opposite side's.
  const auto range = [](float f, bool near, bool far, float& lo, float& hi) {
    // With f = 0.5 an unbound axis shows 0.25 to 0.75, far alone 0.5 to 1, near alone 0 to 0.5,
    // and both 0 to 1 whatever f is. With wrapping f may exceed 1: f = 2 near gives 0 to 2.
    if (!near && !far) {
      lo = 0.5f - f / 2.0f;
      hi = 0.5f + f / 2.0f;
    } else if (!near) {
      lo = 1.0f - f;
      hi = 1.0f;
    } else {
      lo = 0.0f;
      hi = far ? 1.0f : f;
    }
  };
  const bool rotated = mRotate90 != 0;
  // Without rotation the image's left edge is on the left and its top on the top; turned a quarter
  // clockwise its left edge runs along the top and its top down the right side.
  std::uint32_t sNear = rotated ? kBindTop : kBindLeft, sFar = rotated ? kBindBottom : kBindRight;
  std::uint32_t tNear = rotated ? kBindRight : kBindTop, tFar = rotated ? kBindLeft : kBindBottom;
  // Mirroring is done in two steps: the sides are swapped here to choose the visible part, and the
  // ends below to flip it. Pinned left with f = 0.5 and kMirrorX, the part is 0.5 to 1 and runs
  // from 1 on the left to 0.5 on the right.
  if ((mMirror & kMirrorX) != 0) std::swap(sNear, sFar);
  if ((mMirror & kMirrorY) != 0) std::swap(tNear, tFar);
  float sLo, sHi, tLo, tHi;
  range(static_cast<float>(rotated ? fh : fw) / static_cast<float>(tw), (mBinding & sNear) != 0,
        (mBinding & sFar) != 0, sLo, sHi);
  range(static_cast<float>(rotated ? fw : fh) / static_cast<float>(th), (mBinding & tNear) != 0,
        (mBinding & tFar) != 0, tLo, tHi);
  if ((mMirror & kMirrorX) != 0) std::swap(sLo, sHi);
  if ((mMirror & kMirrorY) != 0) std::swap(tLo, tHi);
  float st[4][2];  // top-left, top-right, bottom-right, bottom-left
  if (!rotated) {
    const float corners[4][2] = {{sLo, tLo}, {sHi, tLo}, {sHi, tHi}, {sLo, tHi}};
    std::copy(&corners[0][0], &corners[0][0] + 8, &st[0][0]);
  } else {
    // A clockwise quarter turn: the image's top-left corner lands at the top right of the quad.
    const float corners[4][2] = {{sLo, tHi}, {sLo, tLo}, {sHi, tLo}, {sHi, tHi}};
    std::copy(&corners[0][0], &corners[0][0] + 8, &st[0][0]);
  }
  drawQuad(fx - x, fy - y, fw, fh, st, matrix);
}

void Z2DPicturePane::loadTextures() {
  // Texture i goes to unit i because setupTev has stage i sample map i.
  for (std::uint8_t i = 0; i < mTextureCount; ++i) mTextures[i]->loadToUnit(i);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
}

void Z2DPicturePane::drawQuad(std::int32_t dx, std::int32_t dy, std::int32_t width, std::int32_t height,
                              const float st[4][2], const float matrix[3][4]) {
  loadTextures();
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetTexGenCount(mTextureCount);
  Mtx position;
  Z2DConcatMatrix(matrix, mWorldMatrix, position);
  GXUploadPosMatrix(position, 0);
  setupTev();
  const std::int32_t xs[4] = {dx, dx + width, dx + width, dx};
  const std::int32_t ys[4] = {dy, dy, dy + height, dy + height};
  // The corner colours are stored row by row but the quad is sent going round it, so the last two
  // change places.
  const GXColor colours[4] = {mCornerColors[0], mCornerColors[1], mCornerColors[3], mCornerColors[2]};
  GXBegin(GX_QUADS, 0, 4);
  for (int v = 0; v < 4; ++v) {
    GXVtxPos3s16(static_cast<std::int16_t>(xs[v]), static_cast<std::int16_t>(ys[v]), 0);
    GXVtxClr1u32(Z2DColorWord(colours[v]));
    GXVtxTex2f32(st[v][0], st[v][1]);
  }
  GXEnd();
  // Back to 16-bit coordinates with 15 fraction bits; drawFull sends its coordinates in that form
  // without setting the format itself.
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_U16, 15);
}

// Builds one stage per texture, then up to two more: the black-and-white mapping and the vertex
// colour. Needs at least one texture, which the callers check, and a current mWorldAlpha.
void Z2DPicturePane::setupTev() {
  const std::uint8_t n = mTextureCount;
  for (std::uint8_t i = 0; i < n; ++i) {
    // Each generator passes the same vertex coordinate through unchanged, so all textures cover
    // the quad alike.
    GXConfigureTexCoordGen(i, kZ2DTexMtx2x4, kZ2DFromTex0, kZ2DIdentityTex, false, kZ2DPostIdentity);
  }
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(kZ2DColor0A0, true, 0, 1, 0, 0, kZ2DAttnNone);
  // With no lights on, the channel gives vertex colour times ambient, which is how the world alpha
  // gets multiplied into the corners' alpha.
  GXSetChannelAmbient(kZ2DColor0A0, GXColor{255, 255, 255, mWorldAlpha});
  for (std::uint8_t i = 0; i < n; ++i) GXSetTevStageSources(i, i, i, kZ2DNone);
  // Register 3 is what kZ2DA2 reads: an image without alpha takes its opaque 255 from here.
  GXSetTevRegColor(3, kZ2DWhite);
  GXSetTevColorInputs(0, kZ2DTexC, kZ2DCZero, kZ2DCZero, kZ2DCZero);
  GXSetTevAlphaInputs(0, imageHasAlpha(mTextures[0]) ? kZ2DTexA : kZ2DA2, kZ2DAZero, kZ2DAZero, kZ2DAZero);
  Z2DCombineToPrev(0);
  GXSetTevKonstColor(0, mColorBlendRatios);
  GXSetTevKonstColor(2, mAlphaBlendRatios);
  for (std::uint8_t i = 1; i < n; ++i) {
    // A stage computes a * (1 - c) + b * c, here the result so far and texture i mixed by the
    // ratio.
    GXSetTevColorInputs(i, kZ2DCPrev, kZ2DTexC, kZ2DKonst, kZ2DCZero);
    GXSetTevAlphaInputs(i, kZ2DAPrev, imageHasAlpha(mTextures[i]) ? kZ2DTexA : kZ2DA2, kZ2DAKonst, kZ2DAZero);
    GXSelectTevKonstColor(i, kColorSelect[i]);
    GXSelectTevKonstAlpha(i, kAlphaSelect[i]);
    Z2DCombineToPrev(i);
  }
  std::uint32_t stage = n;
  if (!Z2DSameColor(mBlackColor, kZ2DClear) || !Z2DSameColor(mWhiteColor, kZ2DWhite)) {
    GXSetTevStageSources(stage, kZ2DNone, kZ2DNone, kZ2DNone);
    GXSetTevRegColor(1, mBlackColor);
    GXSetTevRegColor(2, mWhiteColor);
    // Maps each component p to black * (1 - p) + white * p, so 0 becomes the black colour and full
    // the white one.
    GXSetTevColorInputs(stage, kZ2DC0, kZ2DC1, kZ2DCPrev, kZ2DCZero);
    GXSetTevAlphaInputs(stage, kZ2DA0, kZ2DA1, kZ2DAPrev, kZ2DAZero);
    Z2DCombineToPrev(stage);
    ++stage;
  }
  bool white = true;
  for (const GXColor& c : mCornerColors) white = white && Z2DSameColor(c, kZ2DWhite);
  // Multiplying by opaque white would change nothing, so the stage is spent only when some corner
  // or the alpha differs.
  if (mWorldAlpha != 255 || !white) {
    GXSetTevStageSources(stage, kZ2DNone, kZ2DNone, kZ2DColor0A0);
    GXSetTevColorInputs(stage, kZ2DCZero, kZ2DCPrev, kZ2DRasC, kZ2DCZero);
    GXSetTevAlphaInputs(stage, kZ2DAZero, kZ2DAPrev, kZ2DRasA, kZ2DAZero);
    Z2DCombineToPrev(stage);
    ++stage;
  }
  GXSetTevStageCount(stage);
  Z2DBlendAlpha();
}

void Z2DPicturePane::drawFull(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, bool mirrorX,
                              bool mirrorY, bool rotate) {
  if (mVisible != 1 || mTextureCount == 0) return;
  loadTextures();
  GXSetTexGenCount(mTextureCount);
  // Writes mLocalMatrix, so the pane's rotation about its pivot applies but no parent's matrix
  // does. The next drawTree that reaches the pane works out the matrix and mWorldAlpha anew.
  makeMatrix(x, y);
  GXUploadPosMatrix(mLocalMatrix, 0);
  GXSelectPosMatrix(0);
  mWorldAlpha = mAlpha;
  setupTev();
  const bool e = mirrorX, f = mirrorY, g = rotate;
  // 0x8000 is 1.0 with 15 fraction bits.
  const auto one = [](bool b) { return static_cast<std::uint16_t>(b ? 0x8000 : 0); };
  const std::int16_t w = static_cast<std::int16_t>(width), h = static_cast<std::int16_t>(height);
  // With no flags the corners get (0,0), (1,0), (1,1), (0,1); with rotate alone (0,1), (0,0),
  // (1,0), (1,1), the same quarter turn as in drawImage.
  const struct {
    std::int16_t x, y;
    GXColor colour;
    std::uint16_t s, t;
  } corners[4] = {
      {0, 0, mCornerColors[0], one(e), one(f != g)},
      {w, 0, mCornerColors[1], one(g == e), one(f)},
      {w, h, mCornerColors[3], one(!e), one(f == g)},
      {0, h, mCornerColors[2], one(g != e), one(!f)},
  };
  GXBegin(GX_QUADS, 0, 4);
  for (const auto& c : corners) {
    GXVtxPos3s16(c.x, c.y, 0);
    GXVtxClr1u32(Z2DColorWord(c.colour));
    GXVtxTex2u16(c.s, c.t);
  }
  GXEnd();
  // Position matrix 0 still holds this pane's placement, which would shift later drawing that
  // relies on the identity there.
  Mtx identity;
  MTXMakeIdentity(identity);
  GXUploadPosMatrix(identity, 0);
  Z2DPassVertexColour();
}
