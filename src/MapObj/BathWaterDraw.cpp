// The bath water's drawings through GX and the frame-buffer copies the PC layer emulates.
#include "MapObj/BathWaterDraw.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "MapObj/BathWater.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/gxstate/GXConstants.h"
#include "Strategic/gxstate/TevStage.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Strategic/shadow/BindShadow.h"
#include "Zscene/ZSGPort.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "port/efb_readback.h"
#include "port/gx_arrays.h"
#include "port/route.h"
#include "port/main.h"

namespace {

constexpr float kScreenW = 640.0f, kScreenH = 448.0f;
constexpr std::uint32_t kCompareLess = 1;
constexpr std::uint32_t kCopyFormatA8 = 0x27;
constexpr std::uint32_t kCopyFormatZ24X8 = 0x16;
// Of these two frame-buffer layouts, the RGBA6 one has an alpha plane. The depth pass switches to
// RGB8 and must switch back, because the drop alpha is gathered in the frame's alpha.
constexpr std::uint32_t kPixelRgb8Z24 = 0, kPixelRgba6Z24 = 1;
constexpr std::uint32_t kTevCompareA8Greater = 14;
constexpr std::uint32_t kKonstAlphaFiveEighths = 3;
constexpr std::uint32_t kClamp = 0;
constexpr std::uint32_t kSourceNormal = 1;
constexpr std::uint32_t kTexMtx3x4 = 0, kTexMtx2x4 = 1;
// Texture matrix slots are counted in rows and each matrix takes up to three, so these two sit
// three apart and overlap neither each other nor kTexMatrix0.
constexpr std::uint32_t kTexMatrixEnv = 33, kTexMatrixWarp = 36;
constexpr std::uint32_t kIndStage0 = 0, kIndMatrix0 = 1, kIndScale1 = 0;
constexpr std::uint32_t kKonst0 = 0, kKonstColor0 = 12;
constexpr std::uint32_t kCCPrev = 0, kCCKonst = 14, kCCHalf = 13, kCAPrev = 0;
constexpr std::uint32_t kTevDivide2 = 3;
constexpr std::uint32_t kBlendSubtract = 3;
constexpr std::uint32_t kCopyFormatRGB565 = 4;
constexpr std::uint32_t kLinear = 1;
constexpr std::uint32_t kAlphaCopyBytes = 640 * 448;
// The cap's 30-point polygon: its edges' midpoints lie on the circle of the water's rim.
constexpr std::int32_t kCapPoints = 30;
// One corner's share of a full turn in radians, 2 pi / 30; it has to change together with
// kCapPoints.
constexpr float kCapStep = 0.20943952f;
// The cosine of half a step (6 degrees), the ratio of a 30-sided polygon's inner radius to its
// corner radius. Callers divide the rim by it: a rim of 1000 puts the corners at about 1005.5, so
// the flat edges don't cut inside the circle.
constexpr float kCapInscribed = 0.9945219f;

// The size must be a multiple of 32 for aligned_alloc, which is why callers round theirs up. The
// bytes start at zero, so a buffer read before its first copy holds no garbage. The result is null
// when memory runs out, and it is released with std::free.
std::uint8_t* alignedBuffer(std::uint32_t bytes) {
  auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(32, bytes));
  if (p != nullptr) std::memset(p, 0, bytes);
  return p;
}

// What the drawings change of the camera's set-up, put back when they are done.
struct SavedView {
  float projection[7];
  float viewport[6];
  std::uint32_t scissor[4];
  SavedView() {
    GXQueryProjection(projection);
    GXQueryViewport(viewport);
    GXQueryScissor(&scissor[0], &scissor[1], &scissor[2], &scissor[3]);
  }
  // This may be called more than once on the same object: the draw methods call it after clearing
  // the alpha and again at their end. It covers the projection, viewport and scissor; the position
  // matrix, blending, culling and depth state stay as the drawing left them.
  void restore() const {
    GXRestoreProjection(projection);
    GXSetViewportRect(viewport[0], viewport[1], viewport[2], viewport[3], viewport[4], viewport[5]);
    GXSetScissorRect(scissor[0], scissor[1], scissor[2], scissor[3]);
  }
};

// Orthographic over the 640 x 448 screen, one unit a pixel, identity position matrix.
void screenSpace() {
  Mtx44 projection;
  // Top is 0 and bottom is 448, so y grows downward and the corner (0, 0) is the screen's upper
  // left, matching the rows of the frame copies.
  MTXMakeOrthoProjection(projection, 0.0f, kScreenH, 0.0f, kScreenW, -1.0f, 1.0f);
  GXSetProjectionMatrix(projection, 1);
  GXSetViewportRect(0.0f, 0.0f, kScreenW, kScreenH, 0.0f, 1.0f);
  GXSetScissorRect(0, 0, 640, 448);
  Mtx identity;
  MTXMakeIdentity(identity);
  GXUploadPosMatrix(identity, 0);
  GXSelectPosMatrix(0);
}

// Both channels take the plain register colour. The channel count is not touched here, so callers
// set that themselves.
void unlitChannels() {
  GXConfigureColorChannel(gxc::kChannelColor0Alpha0, false, gxc::kSourceRegister, gxc::kSourceRegister, 0,
                          gxc::kDiffuseNone, gxc::kAttenuationNone);
  GXConfigureColorChannel(gxc::kChannelColor1Alpha1, false, gxc::kSourceRegister, gxc::kSourceRegister, 0,
                          gxc::kDiffuseNone, gxc::kAttenuationNone);
}

// Vertex format 0 of the balls and the cap: position xyz f32, texture st in bytes of 7 fraction bits.
void ballFormat() {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  // Callers of ballQuads and capFan need this format in force, as both send a float position and
  // two texture bytes per vertex. With 7 fraction bits, byte 128 is 1.0 and 64 is 0.5.
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_U8, 7);
}

float capRim(const TubFrame& tub) {
  // The water plane lies waterDepth below the sphere's centre, so Pythagoras gives the circle
  // where it cuts the sphere: radius 5 and depth 3 give a rim of 4. A depth beyond the radius
  // would make the square negative, and the clamp turns that into a rim of 0 instead of a NaN.
  const float w2 = tub.radius * tub.radius - tub.waterDepth * tub.waterDepth;
  return std::sqrt(w2 > 0.0f ? w2 : 0.0f);
}

// The fan starts from a corner and has no centre vertex, which still fills the polygon because it
// is convex. Points are in world space, so the caller must have loaded the view as the position
// matrix.
void capFan(const TubFrame& tub, float y, float radius) {
  GXBegin(GX_TRIANGLEFAN, 0, kCapPoints);
  for (std::int32_t i = 0; i < kCapPoints; ++i) {
    const float a = kCapStep * static_cast<float>(i);
    GXVtxPos3f32(tub.position.x + radius * std::cos(a), y, tub.position.z + radius * std::sin(a));
    // Every corner takes the middle of the ball texture (0.5, 0.5), so the whole cap has one
    // uniform alpha without the soft edge the balls have.
    GXVtxTex2u8(64, 64);
  }
  GXEnd();
}

// Every visible set's drops as camera-facing squares of half-diagonal texScale x dropRadius.
void ballQuads(const BathWater& water, const Mtx view) {
  // The first two rows of the view matrix are the camera's right and up axes in world space.
  // Offsetting a drop's centre along them makes its square face the camera.
  const Vec u = {view[0][0], view[0][1], view[0][2]};
  const Vec v = {view[1][0], view[1][1], view[1][2]};
  for (const BathDropSet* set : {&water.mWave, &water.mOverflow}) {
    const BathDropParams& P = *set->mParams;
    // An empty set is skipped before GXBegin, which has to be followed by exactly the number of
    // vertices it announces.
    if (P.isVisible.get() == 0 || set->mCount <= 0) continue;
    const float s = P.texScale.get() * P.dropRadius.get();
    GXBegin(GX_QUADS, 0, static_cast<std::uint16_t>(4 * set->mCount));
    for (std::int32_t i = 0; i < set->mCount; ++i) {
      const Vec& p = set->mDrops[i].position;
      // The corners lie on the axes themselves, so the square stands on its tip. With the default
      // texScale 3 and dropRadius 300 each corner is 900 units from the centre.
      GXVtxPos3f32(p.x + s * u.x, p.y + s * u.y, p.z + s * u.z);
      GXVtxTex2u8(0, 0);
      GXVtxPos3f32(p.x + s * v.x, p.y + s * v.y, p.z + s * v.z);
      GXVtxTex2u8(0, 128);
      GXVtxPos3f32(p.x - s * u.x, p.y - s * u.y, p.z - s * u.z);
      GXVtxTex2u8(128, 128);
      GXVtxPos3f32(p.x - s * v.x, p.y - s * v.y, p.z - s * v.z);
      GXVtxTex2u8(128, 0);
    }
    GXEnd();
  }
}

// Draws of the surface traced after the bind: enough for read-backs that come a few frames late.
constexpr std::int32_t kTracedDraws = 24;
// The heights traced: a 10 x 10 lattice of grid cells, one line a row.
constexpr std::int32_t kTracedSamples = 10;

// Only the surface's draw advances mTracedDraws, after the heights are traced. The depth pass
// tests the same counter without changing it, so both sides stop together.
bool tracesDraw(const BathSurfaceRenderer& surface) {
  return surface.mTracedDraws < kTracedDraws && port::trace_family_on("mapobj6");
}

// What the depth pass drew, tagged with the copy frame of its copy (a read-back's request frame
// names it): the pass, then every drawn drop's centre and radius.
void traceDepthPass(const BathWater& water, const void* image, float eyeY, float range, bool cap) {
  const TubFrame& tub = water.mTub->mTubFrame;
  const std::uint32_t copy = port::efb::copy_frame();
  port::trace_family("mapobj6", "bathwater depth pass copy %u image %p eye %.9g range %.9g cap %d level %.9g rim %.9g",
                     copy, image, eyeY, range, cap ? 1 : 0, tub.position.y - tub.waterDepth, capRim(tub));
  for (const BathDropSet* set : {&water.mWave, &water.mOverflow}) {
    const BathDropParams& D = *set->mParams;
    if (D.isVisible.get() == 0) continue;
    for (std::int32_t i = 0; i < set->mCount; ++i) {
      const Vec& p = set->mDrops[i].position;
      port::trace_family("mapobj6", "bathwater depth copy %u drop %.9g %.9g %.9g radius %.9g scale %.9g", copy, p.x, p.y,
                         p.z, D.dropRadius.get(),
                         D.modelScale2.get() + set->mDrops[i].phase * (D.modelScale.get() - D.modelScale2.get()));
    }
  }
}

// The heights getHeightAt gives at the centres of a lattice of grid cells, read in the draw of the
// current copy frame from whatever read-back last reached the depth image.
void traceHeights(const BathWater& water, const BathSurfaceRenderer& surface, const void* image) {
  const std::int32_t n = surface.mSize;
  if (n <= 0) return;
  const std::uint32_t copy = port::efb::copy_frame();
  const auto centre = [&](std::int32_t k, float origin) {
    // This picks the middle cell of each tenth of the grid: with n = 80, k = 0, 1 and 9 give cells
    // 4, 12 and 76. The half cell added below keeps heightAt's truncation from slipping into a
    // neighbour.
    const std::int32_t cell = (2 * k + 1) * n / (2 * kTracedSamples);
    return origin + (static_cast<float>(cell) + 0.5f) * surface.mStep;
  };
  for (std::int32_t row = 0; row < kTracedSamples; ++row) {
    const float z = centre(row, surface.mOrigin[2]);
    char heights[kTracedSamples * 16] = {};
    std::size_t at = 0;
    for (std::int32_t k = 0; k < kTracedSamples; ++k)
      at += std::snprintf(heights + at, sizeof heights - at, " %.9g", water.getHeightAt(centre(k, surface.mOrigin[0]), z));
    port::trace_family("mapobj6", "bathwater heights copy %u image %p z %.9g x %.9g step %.9g:%s", copy, image, z,
                       centre(0, surface.mOrigin[0]), centre(1, surface.mOrigin[0]) - centre(0, surface.mOrigin[0]),
                       heights);
  }
}

// A copy of the frame's corner to `image` in a copy format, without clearing, the filter off.
void copyFrame(void* image, std::uint32_t width, std::uint32_t height, std::uint32_t format) {
  const ZSGPortHooks& port = ZSGPort();
  GXSetCopyFilter(false, nullptr, false, nullptr);
  // Each hook is tested before use, so without a port the image simply keeps its old bytes. The
  // copy leaves the frame uncleared, since later drawing still needs its colour and depth.
  if (port.copySource != nullptr) port.copySource(0, 0, width, height);
  if (port.copyDestination != nullptr) port.copyDestination(width, height, format, false);
  if (port.copyTex != nullptr) port.copyTex(image, false);
  GXSyncPixelMode();
}

// The balls and the cap add their texture's alpha into the frame's alpha where they are in front.
void addBallAlpha(const BathWater& water, const Mtx view, ZTLTexture* ball) {
  const TubFrame& tub = water.mTub->mTubFrame;
  ballFormat();
  GXSetColorChannelCount(0);
  unlitChannels();
  GXSetTexGenCount(1);
  GXConfigureTexCoordGenDefault(0, gxc::kTexGen2x4, gxc::kSourceTex0, gxc::kTexMatrixIdentity);
  if (ball != nullptr) ball->loadToUnit(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 0, ball != nullptr ? 0 : gxc::kNone, gxc::kNone);
  setPlainTevStage(0, {gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCCTex}, {gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCATex});
  GXSetAlphaTest(gxc::kCompareAlways, 0, gxc::kAlphaOpAnd, gxc::kCompareAlways, 0);
  // Drops are tested against the depth already in the frame, so parts hidden behind nearer scenery
  // add nothing. They don't write depth, otherwise a near drop would stop those behind it from
  // adding their share.
  GXSetDepthTest(true, kCompareLess, false);
  // One plus one makes overlapping soft edges add up, which melts neighbouring balls into one
  // body. With a threshold of 200, an edge of alpha 110 fails alone, but two of them reach 220 and
  // count as water.
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendOne, gxc::kBlendOne, gxc::kLogicCopy);
  GXEnableColorWrite(false);
  GXEnableAlphaWrite(true);
  GXSetFaceCulling(gxc::kCullNone);
  GXUploadPosMatrix(view, 0);
  GXSelectPosMatrix(0);
  ballQuads(water, view);
  // The cap stands for the level water between the drops, and an overturned tub has no such
  // surface. Its corner radius matches the upper cap of the depth pass, so mask and heights agree.
  if (water.mParams.showsCap.get() != 0 && tub.overturned == 0)
    capFan(tub, tub.position.y - tub.waterDepth, capRim(tub) / kCapInscribed);
}

// The alpha copy of the 640 x 448 frame as an 8-bit texture in a map.
void loadAlphaCopy(void* image, std::uint32_t map) {
  GXTextureObject copy;
  // The copy was made as A8 and is read as I8: both hold one byte a pixel in the same tile layout,
  // and an intensity texture also returns its value as alpha, which is the input the mask stages
  // read.
  GXSetupTexObj(&copy, image, 640, 448, gxc::kTexFormatI8, kClamp, kClamp, false);
  // Nearest filtering keeps one texel to one screen pixel.
  GXSetTexObjFilters(&copy, 0, 0);
  GXUploadTexObj(&copy, map);
}

}  // namespace

// Alpha left by earlier drawing would otherwise be summed with the drops' and show as water. This
// replaces the camera's projection, viewport and position matrix, so callers restore their
// SavedView before drawing in the world, and addBallAlpha reloads the position matrix.
void bathClearAlpha() {
  screenSpace();
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XY, GX_S16, 0);
  GXSetColorChannelCount(0);
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, gxc::kNone, gxc::kNone, gxc::kNone);
  setPlainTevStage(0, {gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCCZero}, {gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCAZero});
  GXSetAlphaTest(gxc::kCompareAlways, 0, gxc::kAlphaOpAnd, gxc::kCompareAlways, 0);
  GXSetBlendState(gxc::kBlendZero, gxc::kBlendOne, gxc::kBlendZero, gxc::kLogicCopy);
  GXSetDepthTest(false, gxc::kCompareAlways, false);
  GXEnableColorWrite(false);
  GXEnableAlphaWrite(true);
  // The constant destination alpha is what writes the zero, whatever the stage puts out. Colour
  // and depth are left alone by the write masks around it.
  GXSetDestAlphaConst(true, 0);
  GXSetFaceCulling(gxc::kCullNone);
  GXBegin(GX_QUADS, 0, 4);
  GXVtxPos2s16(0, 0);
  GXVtxPos2s16(640, 0);
  GXVtxPos2s16(640, 448);
  GXVtxPos2s16(0, 448);
  GXEnd();
  // The constant alpha would also stand for whatever the next drawing adds into the alpha.
  GXSetDestAlphaConst(false, 0);
}

// The buffer must hold 320 x 224 pixels of two bytes each. The frame is captured as it stands, so
// this has to run after the water is drawn. It leaves screen space set up, and both callers
// restore the camera right after it.
void bathDrawMist(void* buffer) {
  const ZSGPortHooks& port = ZSGPort();
  if (port.copySource != nullptr) port.copySource(0, 0, 640, 448);
  // The last argument asks for the half-size copy, so 640 x 448 pixels are averaged down to 320 x
  // 224 and the blur starts from already softened texels.
  if (port.copyDestination != nullptr) port.copyDestination(320, 224, kCopyFormatRGB565, true);
  if (port.copyTex != nullptr) port.copyTex(buffer, false);
  GXSyncPixelMode();
  GXTextureObject copy;
  GXSetupTexObj(&copy, buffer, 320, 224, kCopyFormatRGB565, kClamp, kClamp, false);
  GXSetTexObjFilters(&copy, kLinear, kLinear);
  GXUploadTexObj(&copy, 0);
  screenSpace();
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XY, GX_S16, 0);
  GXSetColorChannelCount(0);
  GXSetTexGenCount(4);
  GXSetTevStageCount(4);
  GXSetTevRegColor(gxc::kTevReg0, GXColor{3, 3, 3, 0});
  for (std::uint32_t i = 0; i < 4; ++i) {
    GXDescribeVtxAttr(GX_VA_TEX0 + i, GX_DIRECT);
    GXDefineVtxAttrFormat(0, GX_VA_TEX0 + i, GX_TEX_ST, GX_F32, 0);
    GXConfigureTexCoordGenDefault(i, gxc::kTexGen2x4, gxc::kSourceTex0 + i, gxc::kTexMatrixIdentity);
    // All four stages read the same texture in unit 0; they differ only in their coordinate, which
    // carries that stage's offset.
    GXSetTevStageSources(i, i, 0, gxc::kNone);
    // Half of each sample onto register 0, the sum halved at the last stage.
    GXSetTevColorInputs(i, gxc::kCCZero, gxc::kCCTex, kCCHalf, i == 0 ? gxc::kCC0 : kCCPrev);
    GXSetTevColorCombine(i, 0, 0, i == 3 ? kTevDivide2 : 0, true, 0);
    GXSetTevAlphaInputs(i, gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCAZero);
    GXSetTevAlphaCombine(i, 0, 0, 0, true, 0);
  }
  GXSetAlphaTest(gxc::kCompareAlways, 0, gxc::kAlphaOpAnd, gxc::kCompareAlways, 0);
  GXSetDepthTest(false, gxc::kCompareAlways, false);
  GXSetFaceCulling(gxc::kCullNone);
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(false);
  // Less the blur (down to 0), then plus it: the larger of the two.
  const float dx = 4.0f / kScreenW, dy = 2.0f / kScreenH;
  // For a frame value of 100 and a blur of 130 the passes give 0, then 130; for 150 they give 20,
  // then 150. The order matters, because it is the clamp at 0 in the first pass that makes the
  // result a maximum.
  for (const std::uint32_t blend : {kBlendSubtract, gxc::kBlendBlend}) {
    GXSetBlendState(blend, gxc::kBlendOne, gxc::kBlendOne, gxc::kLogicCopy);
    GXBegin(GX_QUADS, 0, 4);
    for (const auto& c : {std::pair{0, 0}, {640, 0}, {640, 448}, {0, 448}}) {
      const float u = static_cast<float>(c.first) / kScreenW, v = static_cast<float>(c.second) / kScreenH;
      GXVtxPos2s16(static_cast<std::int16_t>(c.first), static_cast<std::int16_t>(c.second));
      // The samples lie four screen pixels to the left and right and two above and below, which is
      // two texels and one texel of the half-size copy.
      GXVtxTex2f32(u - dx, v);
      GXVtxTex2f32(u + dx, v);
      GXVtxTex2f32(u, v - dy);
      GXVtxTex2f32(u, v + dy);
    }
    GXEnd();
  }
}

BathBallRenderer::BathBallRenderer() : mCopy(alignedBuffer(kCopyBytes)) {}

BathBallRenderer::~BathBallRenderer() {
  std::free(mCopy);
  delete mBall;
}

// The frame must already hold the scene's colour and depth. The drops are summed into its alpha,
// that alpha is copied out, and a full-screen square then tints the frame wherever the copy shows
// enough water. A missing tub or buffer draws nothing.
void BathBallRenderer::draw(const BathWater& water, const Mtx view) {
  if (water.mTub == nullptr || mCopy == nullptr) return;
  const BathWaterParams& P = water.mParams;
  const SavedView camera;
  if (P.clearsAlpha.get() != 0) {
    bathClearAlpha();
    // The clear leaves a screen projection behind, and the balls are placed in the world, so the
    // camera has to come back first.
    camera.restore();
  }
  addBallAlpha(water, view, mBall);
  copyFrame(mCopy, 640, 448, kCopyFormatA8);

  // The water's colour at 5/8 wherever the copied alpha passes the threshold.
  loadAlphaCopy(mCopy, 0);
  screenSpace();
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XY, GX_S16, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetTexGenCount(1);
  GXConfigureTexCoordGenDefault(0, gxc::kTexGen2x4, gxc::kSourceTex0, gxc::kTexMatrixIdentity);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 0, 0, gxc::kNone);
  // The parameter named alpha is the threshold here, not the opacity: it goes in the register's
  // alpha and is compared with the copied value.
  GXSetTevRegColor(gxc::kTevReg0, GXColor{120, 250, 20, P.alpha.get()});
  GXSelectTevKonstAlpha(0, kKonstAlphaFiveEighths);
  // The compare puts out the constant where the texture's alpha is greater than the register's and
  // zero elsewhere. With the default 200, a copied 220 gives alpha 5/8 and a copied 200 gives 0,
  // so the water has a hard outline and an even tint.
  setPlainTevStage(0, {gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCC0}, {gxc::kCATex, gxc::kCA0, gxc::kCAKonst, gxc::kCAZero}, kTevCompareA8Greater);
  GXSetAlphaTest(gxc::kCompareAlways, 0, gxc::kAlphaOpAnd, gxc::kCompareAlways, 0);
  GXSetFaceCulling(gxc::kCullBack);
  GXSetDepthTest(false, gxc::kCompareAlways, false);
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendSrcAlpha, gxc::kBlendInvSrcAlpha, gxc::kLogicCopy);
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(false);
  GXBegin(GX_QUADS, 0, 4);
  GXVtxPos2s16(0, 0);
  GXVtxTex2f32(0.0f, 0.0f);
  GXVtxPos2s16(640, 0);
  GXVtxTex2f32(1.0f, 0.0f);
  GXVtxPos2s16(640, 448);
  GXVtxTex2f32(1.0f, 1.0f);
  GXVtxPos2s16(0, 448);
  GXVtxTex2f32(0.0f, 1.0f);
  GXEnd();
  // The one buffer serves both copies: 640 x 448 bytes of alpha come first and the mist's
  // half-size image follows, so the mist never overwrites the alpha.
  if (P.showsMist.get() != 0) bathDrawMist(mCopy + kAlphaCopyBytes);
  camera.restore();
}

BathSurfaceRenderer::BathSurfaceRenderer()
    : mDepth(alignedBuffer(kDepthBytes)),
      mColourCopy(alignedBuffer((kColourCopyBytes + 31) & ~31u)),
      mMist(alignedBuffer((kColourCopyBytes + 31) & ~31u)),
      mList(alignedBuffer((kListBytes + 31) & ~31u)) {
  // The vertex arrays are sized for the largest grid, so a change of meshTexWidth while running
  // needs no new allocation.
  mPositions = reinterpret_cast<float(*)[3]>(alignedBuffer(kMaxGrid * kMaxGrid * 12));
  mNormals = reinterpret_cast<float(*)[3]>(alignedBuffer(kMaxGrid * kMaxGrid * 12));
  mTexCoords = reinterpret_cast<float(*)[2]>(alignedBuffer(kMaxGrid * kMaxGrid * 8));
}

// The buffers came from aligned_alloc and go back through free, which accepts null. The three
// textures are owned and deleted; mBallModel and mScreen are not released here.
BathSurfaceRenderer::~BathSurfaceRenderer() {
  for (void* p : {static_cast<void*>(mDepth), static_cast<void*>(mColourCopy), static_cast<void*>(mMist),
                  static_cast<void*>(mList),
                  static_cast<void*>(mPositions), static_cast<void*>(mNormals), static_cast<void*>(mTexCoords)})
    std::free(p);
  delete mBall;
  delete mWaterBall;
  delete mWaterWarp;
}

// One failed allocation is enough to make the depth pass, the height decoding, the grid and the
// surface drawing all return early, so none of them needs to test single buffers.
bool BathSurfaceRenderer::ready() const {
  return mDepth != nullptr && mColourCopy != nullptr && mMist != nullptr && mList != nullptr && mPositions != nullptr &&
         mNormals != nullptr && mTexCoords != nullptr;
}

// This renders the drops and the cap from above into the frame's n x n corner and copies the depth
// out for readHeights to decode. Eye height, range, grid side and mesh width have to be worked out
// the same way in both, or the bytes turn into wrong heights.
void BathSurfaceRenderer::drawDepth(const BathWater& water) {
  if (water.mTub == nullptr || !ready()) return;
  const TubFrame& tub = water.mTub->mTubFrame;
  const BathWaterParams& P = water.mParams;
  const std::int32_t n = water.gridSize();
  const float width = P.meshWidth.get();
  const float R = tub.radius;
  const SavedView camera;
  // From straight above, the image's columns along +x and its rows along +z; meshWidth over n
  // pixels of the 640 x 448 viewport, depth 0 at the eye to 1 at four radii below it.
  const Vec eye = {tub.position.x, tub.position.y - tub.waterDepth + 3.0f * R, tub.position.z};
  // View x is world x, view y is minus world z and view z is world y, each relative to the eye.
  // Points below the eye therefore get a negative view z, which is in front of a GX camera.
  const Mtx look = {{1.0f, 0.0f, 0.0f, -eye.x}, {0.0f, 0.0f, -1.0f, eye.z}, {0.0f, 1.0f, 0.0f, -eye.y}};
  // The side of one grid cell in world units: the default 7000 over 80 cells gives 87.5. The
  // projection spans the full 640 x 448 at this scale, and the scissor keeps drawing to the n x n
  // part that is copied.
  const float pixel = width / static_cast<float>(n);
  Mtx44 projection;
  MTXMakeOrthoProjection(projection, 0.5f * width, 0.5f * width - kScreenH * pixel, -0.5f * width,
                         -0.5f * width + kScreenW * pixel, 0.0f, 4.0f * R);
  GXSetProjectionMatrix(projection, 1);
  GXSetViewportRect(0.0f, 0.0f, kScreenW, kScreenH, 0.0f, 1.0f);
  GXSetScissorRect(0, 0, static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n));
  GXSetColorChannelCount(0);
  unlitChannels();
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, gxc::kNone, gxc::kNone, gxc::kNone);
  setPlainTevStage(0, {gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCCZero}, {gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCAZero});
  GXSetAlphaTest(gxc::kCompareAlways, 0, gxc::kAlphaOpAnd, gxc::kCompareAlways, 0);
  // The nearest depth wins, and with the eye overhead that is the highest point over each cell.
  GXSetDepthTest(true, kCompareLess, true);
  GXSetBlendState(gxc::kBlendZero, gxc::kBlendOne, gxc::kBlendZero, gxc::kLogicCopy);
  GXEnableColorWrite(false);
  GXEnableAlphaWrite(false);
  GXSetPixelFmt(kPixelRgb8Z24, 0);
  GXSetFaceCulling(gxc::kCullBack);
  for (const BathDropSet* set : {&water.mWave, &water.mOverflow}) {
    const BathDropParams& D = *set->mParams;
    if (D.isVisible.get() == 0 || mBallModel == nullptr) continue;
    const float r = D.dropRadius.get();
    for (std::int32_t i = 0; i < set->mCount; ++i) {
      const BathDrop& d = set->mDrops[i];
      // The phase blends between the two model scales, so drops differ in size: with scales 1.0
      // and 1.5 and radius 300, a phase of 0.5 gives 1.25 x 300 = 375.
      const float scale = (D.modelScale2.get() + d.phase * (D.modelScale.get() - D.modelScale2.get())) * r;
      // The height offset keeps the tops level whatever the scale. For a model of unit radius with
      // scale 375 and r 300, the centre drops by 75 and the top stays at position.y + 300.
      const Mtx place = {{scale, 0.0f, 0.0f, d.position.x},
                         {0.0f, scale, 0.0f, d.position.y - scale + r * D.modelScaleY.get()},
                         {0.0f, 0.0f, scale, d.position.z}};
      Mtx m;
      MTXMultiplyMatrix(look, place, m);
      drawModelShapes(mBallModel, m);
    }
  }
  if (P.showsCap.get() != 0 && tub.overturned == 0) {
    ballFormat();
    GXSetFaceCulling(gxc::kCullNone);
    GXUploadPosMatrix(look, 0);
    GXSelectPosMatrix(0);
    const float rim = capRim(tub);
    const float level = tub.position.y - tub.waterDepth;
    capFan(tub, level, rim / kCapInscribed);
    // A second cap, half a tub radius lower and one cell wider, gives the cells just outside the
    // rim a defined lower height. Under the upper cap it loses the depth test.
    capFan(tub, level - 0.5f * R, (rim + pixel) / kCapInscribed);
  }
  if (tracesDraw(*this))
    traceDepthPass(water, mDepth, eye.y, 4.0f * R, P.showsCap.get() != 0 && tub.overturned == 0);
  // The grid side is a multiple of 4, so the copy is made of whole 4 x 4 tiles, as readHeights
  // assumes.
  copyFrame(mDepth, static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n), kCopyFormatZ24X8);
  // Back to the layout with alpha, which the drop accumulation and its copy depend on.
  GXSetPixelFmt(kPixelRgba6Z24, 0);
  camera.restore();
}

// Turns the copied depth bytes into mHeights and records the grid's side, step and origin for
// heightAt and buildGrid. mOrigin[1] is the height of the depth pass's eye, not of the water.
void BathSurfaceRenderer::readHeights(const BathWater& water) {
  if (water.mTub == nullptr || !ready()) return;
  const TubFrame& tub = water.mTub->mTubFrame;
  const std::int32_t n = water.gridSize();
  const float width = water.mParams.meshWidth.get();
  const float range = 4.0f * tub.radius;
  mSize = n;
  mStep = width / static_cast<float>(n);
  mOrigin[0] = tub.position.x - 0.5f * width;
  mOrigin[1] = tub.position.y - tub.waterDepth + 3.0f * tub.radius;
  mOrigin[2] = tub.position.z - 0.5f * width;
  // Z24X8 in 4 x 4 tiles of 64 bytes: the top byte after the pad byte in the first 32, the lower
  // two in the second 32.
  const std::int32_t tilesPerRow = n / 4;
  for (std::int32_t y = 0; y < n; ++y) {
    for (std::int32_t x = 0; x < n; ++x) {
      // For n = 80, cell (5, 6) is in tile 1 x 20 + 1 = 21 at place 2 x 4 + 1 = 9, so its depth is
      // made of bytes 19, 50 and 51 of that tile.
      const std::uint8_t* tile = mDepth + static_cast<std::size_t>((y / 4) * tilesPerRow + x / 4) * 64;
      const std::int32_t i = (y % 4) * 4 + x % 4;
      const std::uint32_t depth = static_cast<std::uint32_t>(tile[i * 2 + 1]) << 16 |
                                  static_cast<std::uint32_t>(tile[32 + i * 2]) << 8 | tile[32 + i * 2 + 1];
      // Heights are kept as negative distances below the eye, and readers add mOrigin[1]. A depth
      // of 0xC00000 is three quarters of the range, or three radii down, which is exactly the
      // water level. Rows are kMaxGrid apart here, whatever n is.
      mHeights[y * kMaxGrid + x] = -static_cast<float>(depth) * (1.0f / 16777216.0f) * range;
    }
  }
}

float BathSurfaceRenderer::heightAt(float x, float z) const {
  if (mSize <= 0) return mOrigin[1];
  const auto index = [this](float v, float origin) {
    const float f = (v - origin) / mStep;
    // The negated test sends NaN to cell 0 along with points before the origin. Comparing as
    // floats before the cast also keeps a far-off point from overflowing the integer.
    if (!(f >= 0.0f)) return 0;
    return f >= static_cast<float>(mSize - 1) ? mSize - 1 : static_cast<std::int32_t>(f);
  };
  // The cell is found by truncation, with no blending between cells: at a step of 87.5, a point
  // 200 past the origin falls in cell 2. Points outside the grid take the height of the nearest
  // edge cell.
  return mHeights[index(z, mOrigin[2]) * kMaxGrid + index(x, mOrigin[0])] + mOrigin[1];
}

// Rewrites the vertices from mHeights on each call, so readHeights must have run first. Vertices
// are packed n to a row, unlike the heights, because the list's indices are z * n + x.
void BathSurfaceRenderer::buildGrid(const BathWater& water) {
  const std::int32_t n = mSize;
  if (n <= 0 || !ready()) return;
  // a = -meshWidth / n, doubled unless the normals bend: the central differences span two steps.
  const float a = -mStep * (water.mParams.bendsNormal.get() == 0 ? 2.0f : 1.0f);
  const float texStep = 1.0f / static_cast<float>(n);
  // Neighbours outside the grid are clamped to the edge, so the differences at the border reuse
  // the edge cell's own height instead of reading past the row.
  const auto h = [this, n](std::int32_t x, std::int32_t z) {
    x = x < 0 ? 0 : (x >= n ? n - 1 : x);
    z = z < 0 ? 0 : (z >= n ? n - 1 : z);
    return mHeights[z * kMaxGrid + x];
  };
  for (std::int32_t z = 0; z < n; ++z) {
    for (std::int32_t x = 0; x < n; ++x) {
      const std::int32_t v = z * n + x;
      mPositions[v][0] = mOrigin[0] + static_cast<float>(x) * mStep;
      mPositions[v][1] = mOrigin[1] + h(x, z);
      mPositions[v][2] = mOrigin[2] + static_cast<float>(z) * mStep;
      const float e = (h(x + 1, z) - h(x - 1, z)) * a;
      const float d = (h(x, z + 1) - h(x, z - 1)) * a;
      // This is the surface normal (-slope x, 1, -slope z) scaled by a squared, which saves
      // dividing. With a step of 10 and a rise of 20 across two steps, a is -20 and the normal
      // (-400, 400) leans 45 degrees. With bendsNormal set, a is -10 and (-200, 100) leans
      // further.
      const float normal[3] = {e, a * a, d};
      vec3Normalize(normal, mNormals[v]);
      mTexCoords[v][0] = static_cast<float>(x) * texStep;
      mTexCoords[v][1] = static_cast<float>(z) * texStep;
    }
  }
  // The display list holds only indices, which depend on n alone, so it is rebuilt just when the
  // grid's side changes while the arrays it points into are refilled.
  if (mListGrid == n) return;
  // One strip a row of cells, each vertex naming its position, normal and texture coordinate by
  // the same 16-bit index; the row below first, so the cells face up as front faces.
  std::uint32_t at = 0;
  // Display list values are big-endian, so the high byte goes first whatever the host's order.
  const auto put16 = [this, &at](std::uint32_t v) {
    mList[at++] = static_cast<std::uint8_t>(v >> 8);
    mList[at++] = static_cast<std::uint8_t>(v);
  };
  // Each of the n - 1 strips takes 3 bytes of header and 2n vertices of 6 bytes. For n = 80 that
  // is 79 x 963 = 76077 bytes, padded to 76096.
  for (std::int32_t z = 0; z + 1 < n; ++z) {
    mList[at++] = GX_TRIANGLESTRIP;
    put16(static_cast<std::uint32_t>(2 * n));
    for (std::int32_t x = 0; x < n; ++x) {
      for (const std::int32_t row : {z + 1, z}) {
        const auto v = static_cast<std::uint32_t>(row * n + x);
        put16(v);
        put16(v);
        put16(v);
      }
    }
  }
  while (at % 32 != 0) mList[at++] = 0;
  // Display lists are sized in multiples of 32 bytes, and the zero bytes of the padding are no-ops
  // to the graphics processor.
  mListSize = at;
  mListGrid = n;
}

// The order here matters: the alpha mask is summed and copied before the surface writes its own
// depth, which would hide the drops under it. The heights are decoded before the grid is built
// from them. The depth image comes from drawDepth, which runs separately.
void BathSurfaceRenderer::draw(const BathWater& water, const Mtx view) {
  if (water.mTub == nullptr || !ready()) return;
  const BathWaterParams& P = water.mParams;
  const SavedView camera;
  // The balls' alpha, the depth compare ahead of texturing.
  bathClearAlpha();
  camera.restore();
  GXSetZCompareBeforeTex(true);
  addBallAlpha(water, view, mBall);
  copyFrame(mColourCopy, 640, 448, kCopyFormatA8);
  GXSetZCompareBeforeTex(false);
  readHeights(water);
  if (tracesDraw(*this)) {
    traceHeights(water, *this, mDepth);
    ++mTracedDraws;
  }
  buildGrid(water);

  // Channel 0 lit by light 0, its alpha unlit.
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(gxc::kChannelColor0, true, gxc::kSourceRegister, gxc::kSourceRegister, gxc::kLight0,
                          gxc::kDiffuseClamp, gxc::kAttenuationNone);
  GXConfigureColorChannel(gxc::kChannelAlpha0, false, gxc::kSourceRegister, gxc::kSourceRegister, 0, gxc::kDiffuseNone,
                          gxc::kAttenuationNone);
  GXSetChannelMaterial(gxc::kChannelColor0Alpha0, GXColor{P.polygonR.get(), P.polygonG.get(), P.polygonB.get(), 255});
  GXSetChannelAmbient(gxc::kChannelColor0Alpha0, GXColor{0, 0, 0, 255});
  // Texture generators: 0 and 3 the screen's place of the point, 1 the view normal's place in the
  // ball environment, 2 the scrolling warp.
  float screen[3][4];
  makeScreenTexMtx(screen);
  Mtx toScreen;
  // The grid's positions are already in world space, so the view followed by the screen matrix
  // takes each vertex straight to its place in the screen image. The 3 x 4 form keeps the divisor
  // for perspective.
  MTXMultiplyMatrix(screen, view, toScreen);
  GXUploadTexMatrix(toScreen, gxc::kTexMatrix0, kTexMtx3x4);
  const float env = 0.5f * P.envMapScale.get();
  // Maps a view-space normal's x and y from -1..1 to texture coordinates around the middle, with y
  // flipped because t grows downward. The default envMapScale of 0.6 gives the range 0.2 to 0.8.
  const Mtx envScale = {{env, 0.0f, 0.0f, 0.5f}, {0.0f, -env, 0.0f, 0.5f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  Mtx rotation, envMtx;
  MTXCopyMatrix(view, rotation);
  // Normals are directions, so the camera's translation is dropped; left in, it would slide the
  // reflection as the camera moves.
  rotation[0][3] = rotation[1][3] = rotation[2][3] = 0.0f;
  MTXMultiplyMatrix(envScale, rotation, envMtx);
  GXUploadTexMatrix(envMtx, kTexMatrixEnv, kTexMtx2x4);
  // A span of zero or less becomes 1, which avoids a modulo by zero and holds the scroll at 0.
  // With a span of 60, frame 15 shifts the warp by a quarter of the texture along both axes.
  const std::int32_t span = P.scrollSpan.get() > 0 ? P.scrollSpan.get() : 1;
  const float scroll = static_cast<float>(water.mFrame % span) / static_cast<float>(span);
  const float k = P.indTexScale.get();
  const Mtx warp = {{k, 0.0f, 0.0f, scroll}, {0.0f, k, 0.0f, scroll}, {0.0f, 0.0f, 1.0f, 0.0f}};
  GXUploadTexMatrix(warp, kTexMatrixWarp, kTexMtx2x4);
  GXSetTexGenCount(4);
  GXConfigureTexCoordGenDefault(0, gxc::kTexGen3x4, gxc::kSourcePosition, gxc::kTexMatrix0);
  GXConfigureTexCoordGenDefault(1, gxc::kTexGen2x4, kSourceNormal, kTexMatrixEnv);
  GXConfigureTexCoordGenDefault(2, gxc::kTexGen2x4, gxc::kSourceTex0, kTexMatrixWarp);
  GXConfigureTexCoordGenDefault(3, gxc::kTexGen3x4, gxc::kSourcePosition, gxc::kTexMatrix0);
  if (mScreen != nullptr) const_cast<ZTLTexture*>(mScreen)->loadToUnit(0);
  if (mWaterBall != nullptr) mWaterBall->loadToUnit(1);
  if (mWaterWarp != nullptr) mWaterWarp->loadToUnit(2);
  loadAlphaCopy(mColourCopy, 3);
  // The warp: 0.6 of its texture's offsets at 2^indirectScale.
  GXSetIndStageCount(1);
  GXSetIndStageSources(kIndStage0, 2, 2);
  GXSetIndCoordScale(kIndStage0, kIndScale1, kIndScale1);
  const float ind[2][3] = {{0.6f, 0.0f, 0.0f}, {0.0f, 0.6f, 0.0f}};
  // The exponent scales the matrix by a power of two: the default -3 makes the effective factor
  // 0.6 / 8 = 0.075.
  GXSetIndirectMatrix(kIndMatrix0, ind, static_cast<std::int8_t>(P.indirectScale.get()));
  GXSetTevRegColor(gxc::kTevReg0, GXColor{P.regR.get(), P.regG.get(), P.regB.get(), P.regA.get()});
  GXSetTevKonstColor(kKonst0, GXColor{P.kRegR.get(), P.kRegG.get(), P.kRegB.get(), P.kRegA.get()});
  const std::uint32_t mode = P.mode.get();
  GXSetTevStageCount(mode == 2 ? 1 : 3);
  GXSetTevStageSources(0, 1, mWaterBall != nullptr ? 1 : gxc::kNone, gxc::kChannelColor0Alpha0);
  GXSetTevIndirectWarp(0, kIndStage0, true, false, kIndMatrix0);
  GXSelectTevKonstColor(0, kKonstColor0);
  GXSelectTevKonstAlpha(0, gxc::kKonstAlphaOne);
  if (mode == 2) {
    // One stage: the ball environment's colour, opaque.
    setPlainTevStage(0, {gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCCTex}, {gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCAKonst});
  } else {
    if (mode == 1) {
      // In mode 1 the first stage puts out black, so the environment adds nothing and only the lit
      // screen image of the next stage is seen.
      setPlainTevStage(0, {gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCCZero}, {gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCAZero});
    } else {
      // The result is the constant colour plus the environment texture times register 0. The
      // default register colour is black, so then just the constant remains.
      setPlainTevStage(0, {gxc::kCCZero, gxc::kCCTex, gxc::kCC0, kCCKonst}, {gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCAZero});
    }
    GXSetTevStageSources(1, 0, mScreen != nullptr ? 0 : gxc::kNone, gxc::kChannelColor0Alpha0);
    GXSetTevIndirectWarp(1, kIndStage0, true, false, kIndMatrix0);
    // Adds the screen image, tinted by the lit polygon colour, to the first stage's result. The
    // same warp as in stage 0 shifts the lookup and gives the refraction.
    setPlainTevStage(1, {gxc::kCCZero, gxc::kCCTex, gxc::kCCRas, kCCPrev}, {gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, kCAPrev});
    GXSetTevStageSources(2, 3, 3, gxc::kNone);
    // The mask is looked up without the warp, so the water's outline stays where the drops were
    // drawn.
    GXClearTevIndirect(2);
    // Colour passes through unchanged, and the alpha becomes the drops' summed alpha for the test
    // below.
    setPlainTevStage(2, {gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, kCCPrev}, {gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCATex});
  }
  if (P.mask.get() != 0) {
    // Cuts the rectangular grid to the drops' outline: with the default 200, a summed alpha of 200
    // is kept and 199 is dropped. In mode 2 the stage's alpha is the constant one, so every pixel
    // passes.
    GXSetAlphaTest(gxc::kCompareGreaterEqual, P.alpha.get(), gxc::kAlphaOpAnd, gxc::kCompareAlways, 0);
  } else {
    GXSetAlphaTest(gxc::kCompareAlways, 0, gxc::kAlphaOpAnd, gxc::kCompareAlways, 0);
  }
  // Depth has to be handled after texturing here. Compared earlier, pixels that the alpha test
  // rejects would still write their depth and hide what is drawn later.
  GXSetZCompareBeforeTex(false);
  GXSetDepthTest(true, kCompareLess, true);
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(false);
  GXSetFaceCulling(gxc::kCullBack);
  GXSetBlendState(gxc::kBlendZero, gxc::kBlendOne, gxc::kBlendZero, gxc::kLogicCopy);
  GXUploadPosMatrix(view, 0);
  GXSelectPosMatrix(0);
  Mtx normalMtx;
  // A view with no inverse returns 0, and the view itself then serves for the normals. This matrix
  // affects the lighting; the environment lookup takes the raw normal through its own matrix.
  if (MTXInverseTranspose(view, normalMtx) == 0) MTXCopyMatrix(view, normalMtx);
  GXUploadNrmMatrix(normalMtx, 0);

  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_INDEX16);
  GXDescribeVtxAttr(GX_VA_NRM, GX_INDEX16);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_INDEX16);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  // The floats are in the host's byte order, unlike the list's big-endian indices, so the arrays
  // are registered as such. Sizes cover the full capacity, and the strides are the packed 12, 12
  // and 8 bytes.
  port::set_array_host_order(GX_VA_POS, mPositions, kMaxGrid * kMaxGrid * 12, 12);
  port::set_array_host_order(GX_VA_NRM, mNormals, kMaxGrid * kMaxGrid * 12, 12);
  port::set_array_host_order(GX_VA_TEX0, mTexCoords, kMaxGrid * kMaxGrid * 8, 8);
  port::call_display_list(mList, mListSize);

  // Later drawing starts without the warp.
  GXSetIndStageCount(0);
  for (std::uint32_t stage = 0; stage < 3; ++stage) GXClearTevIndirect(stage);
  if (P.showsMist.get() != 0) bathDrawMist(mMist);
  camera.restore();
}
