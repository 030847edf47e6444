// 2D draw contexts and the one-colour fills.
#include "Z2D/Z2DDrawContext.h"

#include "Z2D/Z2DLayoutRead.h"

#include "nimbus/gx/gx.h"
#include "port/console/mtx/mtx.h"
#include "port/widescreen.h"

namespace {

// GX codes of the 2D state.
enum : std::uint32_t { kBlendNone = 0, kBlendOn = 1, kOne = 1, kZero = 0, kSrcAlpha = 4, kInvSrcAlpha = 5 };
enum : std::uint32_t { kLogicSet = 15, kColor0A0 = 4, kNone = 255, kPassColour = 4, kIdentityTex = 60 };
enum : std::uint32_t { kTexMtx2x4 = 1, kFromTex0 = 4, kPostIdentity = 125, kAttnNone = 2 };

// The scissor never leaves what the frame-buffer copy can read.
constexpr ZTLRect kScissorLimit = {0, 0, 1024, 1000};

constexpr Z2DDrawContext::Blend kNoBlend = {kBlendNone, kOne, kZero};
// The drawn colour times its alpha, plus the colour already there times one minus that alpha.
constexpr Z2DDrawContext::Blend kAlphaBlend = {kBlendOn, kSrcAlpha, kInvSrcAlpha};

}  // namespace

// Sends only the line width to GX; the viewport, scissor and drawing state wait for applyPort.
Z2DDrawContext::Z2DDrawContext(const ZTLRect& rect) : mBounds(rect), mScissor(rect) {
  for (GXColor& c : mColors) c = kZ2DWhite;
  for (Blend& b : mBlend) b = kNoBlend;
  MTXMakeIdentity(mPosMatrix);
  GXSetLineThickness(static_cast<std::uint8_t>(mLineWidth), 0);
}

// Turns a size into a far corner: (10, 20, 100, 50) becomes the rectangle {10, 20, 110, 70}.
Z2DDrawContext::Z2DDrawContext(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
    : Z2DDrawContext(ZTLRect{x, y, x + width, y + height}) {}

void Z2DDrawContext::setPort(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  setBounds(ZTLRect{x, y, x + width, y + height});
}

// Also resets the scissor to the whole bounds, so a narrower setScissor has to come after this
// call.
void Z2DDrawContext::setBounds(const ZTLRect& rect) {
  mBounds = rect;
  mScissor = rect;
}

void Z2DDrawContext::applyPort() {
  float x = static_cast<float>(mBounds.x1);
  float width = static_cast<float>(mBounds.x2 - mBounds.x1);
  // Only the horizontal span is squeezed; the vertical one goes to GX as it stands.
  port::squeeze_2d_span(&x, &width);
  GXSetViewportRect(x, static_cast<float>(mBounds.y1), width, static_cast<float>(mBounds.y2 - mBounds.y1), 0.0f,
                    1.0f);
  applyScissor();
  prepareGX();
}

void Z2DDrawContext::applyScissor() {
  // The move up by a pixel is made on this copy. mScissor is only clipped to the limit, so
  // repeated calls do not creep upward.
  ZTLRect r = mScissor;
  mScissor.intersect(kScissorLimit);
  r.normalize();
  r.translate(0, -1);
  // The limit cuts off what the move pushed above the top: {0, 0, 640, 480} becomes {0, -1, 640,
  // 479}, then {0, 0, 640, 479}. With nothing left inside the limit, an empty scissor keeps every
  // pixel from being drawn.
  if (!r.intersect(kScissorLimit)) {
    GXSetScissorRect(0, 0, 0, 0);
    return;
  }
  std::int32_t x = r.x1;
  std::int32_t width = r.width();
  port::squeeze_2d_span_int(&x, &width);
  // A squeeze keeps the span inside the limit; negative values cannot reach GX.
  GXSetScissorRect(static_cast<std::uint32_t>(x < 0 ? 0 : x), static_cast<std::uint32_t>(r.y1),
                   static_cast<std::uint32_t>(width < 0 ? 0 : width), static_cast<std::uint32_t>(r.height()));
}

// Leaves GX ready for fillBox: direct position and colour per vertex, no texture, and one TEV
// stage that passes the vertex colour. The texture matrix, coordinate generation and formats are
// filled in too, although their counts and descriptors leave them switched off here.
void Z2DDrawContext::prepareGX() {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_NONE);
  GXUploadPosMatrix(mPosMatrix, 0);
  GXSetColorChannelCount(1);
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStagePreset(0, kPassColour);
  GXSetTevStageSources(0, kNone, kNone, kColor0A0);
  GXConfigureColorChannel(kColor0A0, false, 0, 1, 0, 0, kAttnNone);
  GXSetAlphaTest(4, 0, 1, 4, 0);
  Mtx identity;
  MTXMakeIdentity(identity);
  GXUploadTexMatrix(identity, kIdentityTex, 0);
  GXSelectPosMatrix(0);
  // With depth neither tested nor written, later draws simply cover earlier ones.
  GXSetDepthTest(false, 3, false);
  GXConfigureTexCoordGen(0, kTexMtx2x4, kFromTex0, kIdentityTex, false, kPostIdentity);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  // Texture coordinates have 15 fraction bits, so 32768 stands for 1.0.
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_U16, 15);
  GXDefineVtxAttrFormat(0, GX_VA_TEX1, GX_TEX_ST, GX_U16, 15);
  GXSetLineThickness(static_cast<std::uint8_t>(mLineWidth), 0);
  GXSetFaceCulling(0);
  GXSetIndStageCount(0);
  for (std::uint32_t stage = 0; stage < 8; ++stage) GXClearTevIndirect(stage);
}

void Z2DDrawContext::setLineWidth(std::uint8_t width) {
  mLineWidth = width;
  GXSetLineThickness(width, 0);
}

// The three blend slots look at more and more corners: slot 0 at the top left, slot 1 at both left
// corners, slot 2 at all four. With an opaque top left and a bottom left alpha of 128, slot 0 does
// not blend but slots 1 and 2 do. fillBox uses slot 2.
void Z2DDrawContext::setColors(GXColor topLeft, GXColor topRight, GXColor bottomLeft, GXColor bottomRight) {
  mColors[0] = topLeft;
  mColors[1] = topRight;
  mColors[2] = bottomLeft;
  mColors[3] = bottomRight;
  for (Blend& b : mBlend) b = kAlphaBlend;
  if (topLeft.a != 255) return;
  mBlend[0] = kNoBlend;
  if (bottomLeft.a != 255) return;
  mBlend[1] = kNoBlend;
  if (topRight.a == 255 && bottomRight.a == 255) mBlend[2] = kNoBlend;
}

void Z2DDrawContext::fillBox(const ZTLRect& rect) {
  GXSetBlendState(mBlend[2].type, mBlend[2].source, mBlend[2].destination, kLogicSet);
  GXUploadPosMatrix(mPosMatrix, 0);
  // Positions are sent as signed 16-bit whole units, so corners must lie within -32768 to 32767.
  const auto x1 = static_cast<std::int16_t>(rect.x1), y1 = static_cast<std::int16_t>(rect.y1);
  const auto x2 = static_cast<std::int16_t>(rect.x2), y2 = static_cast<std::int16_t>(rect.y2);
  GXBegin(GX_QUADS, 0, 4);
  GXVtxPos3s16(x1, y1, 0);
  GXVtxClr1u32(Z2DColorWord(mColors[0]));
  GXVtxPos3s16(x2, y1, 0);
  GXVtxClr1u32(Z2DColorWord(mColors[1]));
  GXVtxPos3s16(x2, y2, 0);
  // The quad runs round its edge from the top left, while mColors is stored row by row, so index 3
  // comes before index 2.
  GXVtxClr1u32(Z2DColorWord(mColors[3]));
  GXVtxPos3s16(x1, y2, 0);
  GXVtxClr1u32(Z2DColorWord(mColors[2]));
  GXEnd();
}

Z2DOrthoContext::Z2DOrthoContext() : Z2DDrawContext(ZTLRect{}) {
  mKind = kKindOrtho;
  loadMatrix();
}

// The virtual space starts at 0 wherever the rectangle lies: {10, 20, 110, 70} gives {0, 0, 100,
// 50}.
Z2DOrthoContext::Z2DOrthoContext(const ZTLRect& rect) : Z2DDrawContext(rect) {
  mKind = kKindOrtho;
  mOrthoRect = {0, 0, rect.width(), rect.height()};
  loadMatrix();
}

Z2DOrthoContext::Z2DOrthoContext(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
    : Z2DOrthoContext(ZTLRect{x, y, x + width, y + height}) {}

void Z2DOrthoContext::applyPort() {
  Z2DDrawContext::applyPort();
  // Built from mOrthoRect on each call, so a setOrtho shows only after the next applyPort. A
  // bottom edge of 480 is projected as 480.5.
  MTXMakeOrthoProjection(mProjection, static_cast<float>(mOrthoRect.y1), static_cast<float>(mOrthoRect.y2) + 0.5f,
                         static_cast<float>(mOrthoRect.x1), static_cast<float>(mOrthoRect.x2), mNearZ, mFarZ);
  GXSetProjectionMatrix(mProjection, 1);
}

// Replaces whatever transform mPosMatrix held, both in the field and in GX.
void Z2DOrthoContext::loadMatrix() {
  MTXMakeIdentity(mPosMatrix);
  GXUploadPosMatrix(mPosMatrix, 0);
}


void Z2DOrthoContext::toPixels(ZTLRect* out, const ZTLRect& in) const {
  const float spanX = static_cast<float>(mOrthoRect.x2 - mOrthoRect.x1);
  const float spanY = static_cast<float>(mOrthoRect.y2 - mOrthoRect.y1);
  // Either span is a divisor below, so a zero one has to leave here.
  if (spanX == 0.0f || spanY == 0.0f) {
    *out = {mBounds.x1, mBounds.y1, mBounds.x1, mBounds.y1};
    return;
  }
  const float w = static_cast<float>(mBounds.width());
  const float h = static_cast<float>(mBounds.height());
  // With 640 units shown on 320 pixels from 0, the value 3 maps to 1.5: as a left edge 1.6
  // truncates to 1, as a right edge 2.4 truncates to 2. A value that lands on a whole pixel, such
  // as 4, gives 2 for both.
  const auto map = [](std::int32_t v, std::int32_t origin, float size, float span, std::int32_t base, float bias) {
    return Z2DTruncToInt(static_cast<float>(v - origin) * size / span + static_cast<float>(base) + bias);
  };
  out->x1 = map(in.x1, mOrthoRect.x1, w, spanX, mBounds.x1, 0.1f);
  out->x2 = map(in.x2, mOrthoRect.x1, w, spanX, mBounds.x1, 0.9f);
  out->y1 = map(in.y1, mOrthoRect.y1, h, spanY, mBounds.y1, 0.1f);
  out->y2 = map(in.y2, mOrthoRect.y1, h, spanY, mBounds.y1, 0.9f);
}

void Z2DFillBox(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, GXColor colour) {
  Z2DFillRect(ZTLRect{x, y, x + width, y + height}, colour);
}

void Z2DFillRect(const ZTLRect& rect, GXColor colour) {
  // Constructing the temporary uploads an identity position matrix and the default line width, and
  // both stay in GX after the fill. Its applyPort is not called, so the caller's viewport and
  // projection remain.
  Z2DOrthoContext context;
  context.setColors(colour, colour, colour, colour);
  context.fillBox(rect);
}
