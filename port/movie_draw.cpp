// The movie frame's quad and its colour-conversion TEV program.
#include "port/movie_draw.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "nimbus/gx/gx.h"
#include "nimbus/vi.h"
#include "port/console/mtx/mtx.h"

namespace port {
namespace {

// TEV inputs, combiner settings and selections by the GX values.
enum : std::uint32_t {
  kCPrev = 0,
  kAPrevAsColour = 1,
  kCReg0 = 2,
  kCTex = 8,
  kCOne = 12,
  kCKonst = 14,
  kCZero = 15,
};
enum : std::uint32_t { kAPrev = 0, kAReg0 = 1, kATex = 4, kAKonst = 6, kAZero = 7 };
enum : std::uint32_t { kAdd = 0, kSubtract = 1, kScale1 = 0, kScale2 = 1, kOutPrev = 0 };
enum : std::uint32_t { kKonst0 = 12, kKonst1 = 13, kKonst2 = 14, kKonst0Alpha = 28, kKonst1Alpha = 29 };
enum : std::uint32_t { kNone = 255, kReplace = 3 };
enum : std::uint32_t { kTexCoordY = 0, kTexCoordUV = 1, kMapY = 0, kMapU = 1, kMapV = 2 };
enum : std::uint32_t { kMtx2x4 = 1, kFromTex0 = 4, kIdentityTexMtx = 60, kIdentityPostMtx = 125 };
enum : std::uint32_t { kCompareAlways = 7, kBlendNone = 0, kFactorZero = 0, kFactorOne = 1 };

// One row per stage. GX combines inputs a, b, c, d as d plus or minus ((1 - c) * a + c * b), then
// scales, so {zero, tex, konst, reg0} with kAdd yields reg0 + konst * tex.
struct TevStage {
  std::uint32_t texCoord, texMap;
  std::uint32_t color[4];
  std::uint32_t colorOp, colorScale;
  // False in the two chroma stages, so that their signed intermediate sums survive; clamping there
  // would cut negative chroma to 0 before Y is added.
  bool colorClamp;
  std::uint32_t alpha[4];
  std::uint32_t alphaOp;
  bool alphaClamp;
  std::uint32_t konstColor, konstAlpha;  // kNone: left as it is
};

// Register 0 holds the offsets and the konst colours the factors of the chroma terms: stage 0 puts
// U's blue term in colour and its green term in alpha, stage 1 adds V's red term and doubles both
// colour terms while alpha takes V's green term, stage 2 adds Y to colour and alpha, and stage 3
// takes red and blue from colour and green from alpha.
constexpr TevStage kStages[4] = {
    {kTexCoordUV, kMapU, {kCZero, kCTex, kCKonst, kCReg0}, kAdd, kScale1, false,
     {kAZero, kATex, kAKonst, kAReg0}, kSubtract, false, kKonst0, kKonst0Alpha},
    {kTexCoordUV, kMapV, {kCZero, kCTex, kCKonst, kCPrev}, kAdd, kScale2, false,
     {kAZero, kATex, kAKonst, kAPrev}, kSubtract, false, kKonst1, kKonst1Alpha},
    {kTexCoordY, kMapY, {kCZero, kCTex, kCOne, kCPrev}, kAdd, kScale1, true,
     {kATex, kAZero, kAZero, kAPrev}, kAdd, true, kNone, kNone},
    {kNone, kNone, {kAPrevAsColour, kCPrev, kCKonst, kCZero}, kAdd, kScale1, true,
     {kAZero, kAZero, kAZero, kAZero}, kAdd, true, kKonst2, kNone},
};

// Sets an 8-bit intensity texture with clamped edges, nearest filtering and no mipmaps. Width and
// height are cut to 16 bits by the casts.
void load_plane(std::uint32_t map, const std::uint8_t* plane, std::uint32_t width, std::uint32_t height) {
  GXTextureObject object;
  // The texture cache reads the plane; the object only carries its address.
  GXSetupTexObj(&object, const_cast<std::uint8_t*>(plane), static_cast<std::uint16_t>(width),
                static_cast<std::uint16_t>(height), GX_TF_I8, 0, 0, false);
  GXSetupTexObjLOD(&object, 0, 0, 0.0f, 0.0f, 0.0f, false, false, 0);
  GXUploadTexObj(&object, map);
}

// Saturates instead of wrapping: 32000 + 2000 = 34000 becomes 32767, where a plain cast would give
// -31536 and throw the edge to the other side.
std::int16_t s16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int16_t>::min(),
                                                            std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

void draw_movie_frame(const GXRenderModeRecord* mode, const thp::FramePlanes& planes, const thp::FrameQuad& quad) {
  if (mode != nullptr) {
    const float w = mode->fbWidth;
    const float h = mode->efbHeight;
    GXSetPixelFmt(0, 0);
    Mtx44 projection;
    // Top is 0 and bottom is h, so vertex units are frame buffer pixels with y growing downwards,
    // the units the quad is given in.
    MTXMakeOrthoProjection(projection, 0.0f, h, 0.0f, w, 0.0f, -1.0f);
    GXSetProjectionMatrix(projection, 1);
    GXSetViewportRect(0.0f, 0.0f, w, h, 0.0f, 1.0f);
    GXSetScissorRect(0, 0, mode->fbWidth, mode->efbHeight);
    static constexpr float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXUploadPosMatrix(kIdentity, 0);
    GXSelectPosMatrix(0);
  }
  // The quad passes whatever depth is stored and leaves the depth buffer unchanged.
  GXSetDepthTest(true, kCompareAlways, false);
  GXSetBlendState(kBlendNone, kFactorOne, kFactorZero, 0);
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(false);

  GXSetColorChannelCount(0);
  // Both coordinates come from the same TEX0 values. They are normalised, so one set fits the
  // full-size Y plane and the half-size U and V planes alike.
  GXSetTexGenCount(2);
  for (std::uint32_t gen = 0; gen < 2; ++gen) {
    GXConfigureTexCoordGen(gen, kMtx2x4, kFromTex0, kIdentityTexMtx, false, kIdentityPostMtx);
  }
  // The texture cache may hold texels of an earlier frame decoded into the same memory, which
  // would otherwise be drawn again.
  GXDiscardTexCache();
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  // Zero fraction bits in both formats: positions are whole pixels, and a texture coordinate of 1
  // is the far edge of the plane.
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_U16, 0);

  GXSetTevStageCount(4);
  for (std::uint32_t i = 0; i < 4; ++i) {
    const TevStage& s = kStages[i];
    GXSetTevStageSources(i, s.texCoord, s.texMap, kNone);
    GXSetTevColorInputs(i, s.color[0], s.color[1], s.color[2], s.color[3]);
    GXSetTevColorCombine(i, s.colorOp, 0, s.colorScale, s.colorClamp, kOutPrev);
    GXSetTevAlphaInputs(i, s.alpha[0], s.alpha[1], s.alpha[2], s.alpha[3]);
    GXSetTevAlphaCombine(i, s.alphaOp, 0, kScale1, s.alphaClamp, kOutPrev);
    // Stage 2 uses the constant one and no konst at all, and stage 3 has only zeros in alpha, so
    // those selections are skipped.
    if (s.konstColor != kNone) GXSelectTevKonstColor(i, s.konstColor);
    if (s.konstAlpha != kNone) GXSelectTevKonstAlpha(i, s.konstAlpha);
    GXSelectTevSwap(i, 0, 0);
  }
  // Register 1 is what the stages read as kCReg0 and kAReg0. The offsets cancel neutral chroma:
  // with U = V = 128, red is 2 * (-90 + 128 * 179 / 255), about 0, and the green term is 135 - 128
  // * 88 / 255 - 128 * 182 / 255, about -0.5.
  GXSetTevRegColorS10(1, GXColorS10{-90, 0, -114, 135});
  // An 8-bit konst reaches 1.0 at most, so red and blue hold half their factor and stage 1 doubles
  // them: 2 * 179 / 255 is about 1.40 for red, 2 * 226 / 255 about 1.77 for blue.
  GXSetTevKonstColor(0, GXColor{0x00, 0x00, 0xE2, 0x58});
  GXSetTevKonstColor(1, GXColor{0xB3, 0x00, 0x00, 0xB6});
  // Works as a per-channel switch in stage 3: 0xFF picks the previous colour for red and blue,
  // 0x00 picks the previous alpha for green.
  GXSetTevKonstColor(2, GXColor{0xFF, 0x00, 0xFF, 0x80});
  GXSetTevSwapTableEntry(0, 0, 1, 2, 3);

  load_plane(kMapY, planes.y, planes.width, planes.height);
  // Chroma is halved in both directions, so a 640x480 frame has 320x240 U and V planes.
  load_plane(kMapU, planes.u, planes.width / 2, planes.height / 2);
  load_plane(kMapV, planes.v, planes.width / 2, planes.height / 2);

  const std::int16_t x0 = s16(quad.x);
  const std::int16_t y0 = s16(quad.y);
  // The sum is made in 64 bits so that it cannot overflow before s16 limits it.
  const std::int16_t x1 = s16(std::int64_t{quad.x} + quad.width);
  const std::int16_t y1 = s16(std::int64_t{quad.y} + quad.height);
  // Four vertices are announced, so exactly four must follow, each with its position before its
  // texture coordinate as the descriptor has it. They run clockwise from the top left.
  GXBegin(GX_QUADS, 0, 4);
  GXVtxPos3s16(x0, y0, 0);
  GXVtxTex2u16(0, 0);
  GXVtxPos3s16(x1, y0, 0);
  GXVtxTex2u16(1, 0);
  GXVtxPos3s16(x1, y1, 0);
  GXVtxTex2u16(1, 1);
  GXVtxPos3s16(x0, y1, 0);
  GXVtxTex2u16(0, 1);
  GXEnd();

  // What the game's 2D drawing takes for granted afterwards.
  GXSetDepthTest(true, kCompareAlways, false);
  GXSetBlendState(kBlendNone, kFactorOne, kFactorZero, 15);
  GXSetTexGenCount(1);
  GXSetColorChannelCount(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, kTexCoordY, kMapY, kNone);
  // Puts stage 0 back to plain texture output; the conversion's combiner inputs would otherwise
  // stay in the one stage still enabled.
  GXSetTevStagePreset(0, kReplace);
  for (std::uint32_t i = 0; i < 4; ++i) GXSelectTevSwap(i, 0, 0);
  GXSetTevSwapTableEntry(0, 0, 1, 2, 3);
  // Entries 1 to 3 each spread one channel, red, green or blue, over all three colour outputs and
  // keep alpha.
  GXSetTevSwapTableEntry(1, 0, 0, 0, 3);
  GXSetTevSwapTableEntry(2, 1, 1, 1, 3);
  GXSetTevSwapTableEntry(3, 2, 2, 2, 3);
}

}  // namespace port
