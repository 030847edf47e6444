/*
 * Issues the GX calls behind the flat fades and the shaped transitions, in two coordinate setups:
 * one with 16-bit integer positions, the other with float positions under its own orthographic
 * projection. A setup has to run before the shapes that rely on its vertex layout, because both
 * define format 0. The fade shapes choose their blending and put it back to opaque afterwards,
 * while the wipe shapes keep the blending of their setup. Lines gather in a shared array until it
 * fills, a quad is drawn or a flush is asked for, so a caller must flush after its last line.
 */
#include "Screen/WipeDraw.h"

#include <cstdio>

#include "Zcore/ZCOFileLoader.h"
#include "nimbus/gx/gx.h"
#include "port/console/mtx/mtx.h"

namespace {

enum : std::uint32_t { kBlendNone = 0, kBlend = 1, kFactorZero = 0, kFactorOne = 1, kSrcAlpha = 4, kInvSrcAlpha = 5 };
enum : std::uint32_t { kNoCull = 0, kPassColor = 4, kCompareAlways = 7 };

void blendFor(std::uint8_t alpha) {
  if (alpha == 255) {
    GXSetBlendState(kBlendNone, kFactorOne, kFactorZero, 0);
  } else {
    GXSetBlendState(kBlend, kSrcAlpha, kInvSrcAlpha, 0);
  }
}

void vertexColourOnly() {
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(kGXColor0A0, false, 0, 1, 0, 0, 2);
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, kGXColorNull, kGXColorNull, kGXColor0A0);
  GXSetTevStagePreset(0, kPassColor);
  // Depth is neither tested nor written, so whatever is drawn later covers what came before; the
  // order of calls decides the picture.
  GXSetDepthTest(false, kCompareAlways, false);
  GXSetFaceCulling(kNoCull);
}

void s16Vertex(std::int32_t x, std::int32_t y, std::uint32_t rgba) {
  GXVtxPos3s16(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
  GXVtxClr1u32(rgba);
}

// A full batch is 4096 * 2 = 8192 vertices. Above 32767 lines the 16-bit vertex count in
// wipeFlushLines would wrap.
constexpr std::uint32_t kLineBatch = 4096;  // lines per primitive (two vertices each)
struct Line {
  float x1, y1, x2, y2;
  std::uint32_t rgba;
};
Line gLines[kLineBatch];
std::uint32_t gLineCount = 0;

}  // namespace

// Leaves the projection and the viewport alone, so the integer positions are read under whatever
// projection the caller has set.
void faderFlatSetup() {
  vertexColourOnly();
  Mtx identity;
  MTXMakeIdentity(identity);
  GXUploadPosMatrix(identity, 0);
  GXSelectPosMatrix(0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
}

void faderQuad(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint32_t rgba) {
  // The cast keeps the low byte of the colour, its alpha: 0x00000080 gives 128 and blends.
  blendFor(static_cast<std::uint8_t>(rgba));
  GXBegin(GX_QUADS, 0, 4);
  s16Vertex(x1, y1, rgba);
  s16Vertex(x2, y1, rgba);
  s16Vertex(x2, y2, rgba);
  s16Vertex(x1, y2, rgba);
  GXEnd();
  // What draws next expects no blending.
  blendFor(255);
}

TBandInset faderBandInset(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint8_t alpha) {
  // For a 640 x 480 rectangle at alpha 128, a is about 0.502 and the insets truncate to 160 and
  // 120. At 255 they are 320 and 240, and the bands meet in the middle.
  const float a = static_cast<float>(alpha) / 255.0f;
  return {static_cast<std::int32_t>(static_cast<float>((x2 - x1) >> 1) * a),
          static_cast<std::int32_t>(static_cast<float>((y2 - y1) >> 1) * a)};
}

void faderBands(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint8_t alpha) {
  const TBandInset d = faderBandInset(x1, y1, x2, y2, alpha);
  const std::int32_t ix1 = x1 + d.dx, iy1 = y1 + d.dy, ix2 = x2 - d.dx, iy2 = y2 - d.dy;
  constexpr std::uint32_t kBlack = 0x000000FF;
  // The bands are opaque; only the blend rule follows the fade level.
  blendFor(alpha);
  // The quads go round like a pinwheel, each taking one corner and stopping short of the next, so
  // no area is covered twice.
  GXBegin(GX_QUADS, 0, 16);
  s16Vertex(x1, y1, kBlack), s16Vertex(ix2, y1, kBlack), s16Vertex(ix2, iy1, kBlack), s16Vertex(x1, iy1, kBlack);
  s16Vertex(ix2, y1, kBlack), s16Vertex(x2, y1, kBlack), s16Vertex(x2, iy2, kBlack), s16Vertex(ix2, iy2, kBlack);
  s16Vertex(ix1, iy2, kBlack), s16Vertex(x2, iy2, kBlack), s16Vertex(x2, y2, kBlack), s16Vertex(ix1, y2, kBlack);
  s16Vertex(x1, iy1, kBlack), s16Vertex(ix1, iy1, kBlack), s16Vertex(ix1, y2, kBlack), s16Vertex(x1, y2, kBlack);
  GXEnd();
  blendFor(255);
}

const void* wipeResource(const char* path) {
  const void* picture = ZCOFileLoader::getResourceByPath(path);
  if (picture == nullptr) std::fprintf(stderr, "[wipe] %s is not mounted: the wipe draws without it\n", path);
  return picture;
}

void wipeSpaceSetup(std::uint32_t width, std::uint32_t height) {
  vertexColourOnly();
  // Equivalent to the camera at (cx, cy, -30) looking down +z with y down: wipe pixels straight.
  Mtx44 projection;
  // Top is 0 and bottom is height, which makes y run downwards; the range -100 to 100 takes in the
  // vertices at z = 1.
  MTXMakeOrthoProjection(projection, 0.0f, static_cast<float>(height), 0.0f, static_cast<float>(width), -100.0f,
                         100.0f);
  GXSetProjectionMatrix(projection, 1);
  Mtx identity;
  MTXMakeIdentity(identity);
  GXUploadPosMatrix(identity, 0);
  GXSelectPosMatrix(0);
  GXSetViewportRect(0.0f, 0.0f, 640.0f, 480.0f, 0.0f, 1.0f);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetLineThickness(6, 0);
  GXSetBlendState(kBlend, kSrcAlpha, kInvSrcAlpha, 0);
  // Lines still queued at this point are dropped, not drawn.
  gLineCount = 0;
}

void wipeLine(float x1, float y1, float x2, float y2, std::uint32_t rgba) {
  if (gLineCount == kLineBatch) wipeFlushLines();
  gLines[gLineCount++] = {x1, y1, x2, y2, rgba};
}

void wipeFlushLines() {
  if (gLineCount == 0) return;
  GXBegin(GX_LINES, 0, static_cast<std::uint16_t>(gLineCount * 2));
  for (std::uint32_t i = 0; i < gLineCount; ++i) {
    const Line& l = gLines[i];
    GXVtxPos3f32(l.x1, l.y1, 1.0f);
    GXVtxClr1u32(l.rgba);
    GXVtxPos3f32(l.x2, l.y2, 1.0f);
    GXVtxClr1u32(l.rgba);
  }
  GXEnd();
  gLineCount = 0;
}

void wipeQuad(const float (&xy)[8], std::uint32_t rgba) {
  // Lines queued earlier go out first, so that the quad lands on top of them.
  wipeFlushLines();
  GXBegin(GX_QUADS, 0, 4);
  for (int i = 0; i < 4; ++i) {
    GXVtxPos3f32(xy[2 * i], xy[2 * i + 1], 1.0f);
    GXVtxClr1u32(rgba);
  }
  GXEnd();
}
