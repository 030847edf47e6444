#include "Map/PollutionDraw.h"

#include "Map/JointModel.h"
#include "Strategic/gxstate/GXDefaults.h"
#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/gx_enums.h"

namespace {

// TEV inputs: colour 0 prev, 1 prev alpha, 2/4 registers 0/1, 8 texture, 9 texture alpha, 10 channel,
// 12 one, 15 zero; alpha 0 prev, 1/2 registers 0/1, 4 texture, 5 channel, 6 konst, 7 zero.
enum : std::uint32_t { kCPrev = 0, kC0 = 2, kC1 = 4, kTexC = 8, kRasC = 10, kOne = 12, kCZero = 15 };
enum : std::uint32_t { kAPrev = 0, kA0 = 1, kA1 = 2, kTexA = 4, kRasA = 5, kKonst = 6, kAZero = 7 };
enum : std::uint32_t { kAdd = 0, kSub = 1, kRedGreater = 8, kAlphaGreater = 14 };
constexpr std::uint32_t kColour0 = 4;    // colour and alpha channel 0
constexpr std::uint32_t kNoTexture = 0xFF;
constexpr std::uint32_t kKonstOne = 0;   // konst alpha selection 1.0

GXTextureObject gLayerTexture;
GXTextureObject gHeightTexture;

void bindI8(GXTextureObject& object, std::uint8_t* image, std::uint16_t width, std::uint16_t height,
            std::uint32_t map) {
  GXSetupTexObj(&object, image, width, height, GX_TF_I8, 0, 0, false);
  GXSetupTexObjLOD(&object, 0, 0, 0.0f, 0.0f, 0.0f, false, false, 0);
  GXUploadTexObj(&object, map);
}

void stage(std::uint32_t n, std::uint32_t texCoord, std::uint32_t texMap, std::uint32_t op, const std::uint32_t c[4],
           std::uint32_t alphaOp, const std::uint32_t a[4]) {
  GXSetTevStageSources(n, texCoord, texMap, kColour0);
  GXSetTevColorInputs(n, c[0], c[1], c[2], c[3]);
  GXSetTevAlphaInputs(n, a[0], a[1], a[2], a[3]);
  GXSetTevColorCombine(n, op, 0, 0, true, GX_TEVPREV);
  GXSetTevAlphaCombine(n, alphaOp, 0, 0, true, GX_TEVPREV);
}

// Positions in texels and `coords` texture coordinates from 0 to 1 over the quad.
void describeQuad(std::uint32_t coords) {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  for (std::uint32_t i = 0; i < coords; ++i) {
    GXDescribeVtxAttr(GX_VA_TEX0 + i, GX_DIRECT);
    GXDefineVtxAttrFormat(0, GX_VA_TEX0 + i, GX_TEX_ST, GX_F32, 0);
  }
  GXSetTexGenCount(coords);
  for (std::uint32_t i = 0; i < coords; ++i) GXConfigureTexCoordGen(i, GX_TG_MTX2x4, GX_TG_TEX0 + i, GX_IDENTITY, false, 125);
}

// A rectangle; the second coordinate set, when drawn, maps the rectangle into an area of
// `areaWidth` x `areaHeight` (the height map under a stamp).
void quad(float x0, float y0, float x1, float y1, std::uint32_t coords, float areaWidth = 1.0f,
          float areaHeight = 1.0f) {
  GXBegin(GX_QUADS, 0, 4);
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  const float unit[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    GXVtxPos3f32(corners[i][0], corners[i][1], 0.0f);
    if (coords >= 1) GXVtxTex2f32(unit[i][0], unit[i][1]);
    if (coords >= 2) GXVtxTex2f32(corners[i][0] / areaWidth, corners[i][1] / areaHeight);
  }
  GXEnd();
}

// Untextured, in the channel's material colour.
void flatColour(GXColor colour) {
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(kColour0, false, 0, 0, 0, 0, 2);
  GXSetChannelMaterial(kColour0, colour);
}

void common() {
  GXSetDepthTest(false, GX_ALWAYS, false);
  GXSetFaceCulling(0);
  GXSetZCompareBeforeTex(false);
  GXEnableColorWrite(true);
}

// A joint's shapes with their own vertex set-up and the model's arrays, under the position matrix
// in slot 0: the matrix groups' own loads are left out, so the caller's matrix places them.
void drawJointShapes(const TJointModelNode& joint) {
  static constexpr std::uint8_t kIdentityTexMatrices[8] = {60, 60, 60, 60, 60, 60, 60, 60};
  for (std::int32_t i = 0; i < joint.mShapeCount; ++i) {
    const Z3DShape* shape = joint.mShapes[i];
    if (shape == nullptr || shape->mVtxCmd == nullptr || shape->mVertexData == nullptr) continue;
    const Z3DVertexData& data = *shape->mVertexData;
    Z3DPort().callDisplayList(shape->mVtxCmd, Z3DShape::kVtxCmdSize);
    gZ3DSys.mPositionArray = data.mArrays[Z3DVertexData::kPositions];
    gZ3DSys.mNormalArray = data.mArrays[Z3DVertexData::kNormals];
    gZ3DSys.mColorArray = data.mArrays[Z3DVertexData::kColor0];
    shape->bindVertexArrays();
    Z3DWriteMatrixIndices(0, kIdentityTexMatrices);
    for (std::uint32_t g = 0; g < shape->mGroupCount; ++g) {
      if (shape->mLists != nullptr) shape->mLists[g].call();
    }
  }
}

}  // namespace

TGoopFrameBufferHooks gGoopFrameBufferHooks;

void installGoopPixelMetric(bool (*read)(std::int32_t* pixels)) { gGoopFrameBufferHooks.readPixelMetric = read; }

void goopDrawFade(std::uint8_t* texels, std::uint16_t width, std::uint16_t height, std::uint8_t step,
                  std::uint8_t level, TGoopFade mode) {
  // From the game's defaults: the frame's 3D drawing leaves its view in the position matrix, and
  // the area's quads would land beside the area from the second frame on.
  resetGXDefaults();
  common();
  const float w = width, h = height;
  // Opaque black under the faded texels.
  describeQuad(0);
  flatColour({0, 0, 0, 255});
  GXSetTevStageCount(1);
  const std::uint32_t ras[4] = {kCZero, kCZero, kCZero, kRasC}, rasA[4] = {kAZero, kAZero, kAZero, kRasA};
  stage(0, GX_TEXCOORD_NULL, kNoTexture, kAdd, ras, kAdd, rasA);
  GXSetAlphaTest(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetBlendState(0, 1, 0, 0);
  GXEnableAlphaWrite(true);
  quad(0, 0, w, h, 0);

  describeQuad(1);
  bindI8(gLayerTexture, texels, width, height, GX_TEXMAP0);
  GXSetTevRegColor(GX_TEVREG0, {step, step, step, step});
  GXSetTevRegColor(GX_TEVREG1, {level, level, level, level});
  if (mode == TGoopFade::kThinAll) {
    GXSetTevStageCount(1);
    const std::uint32_t c[4] = {kC0, kCZero, kCZero, kTexC}, a[4] = {kA0, kAZero, kAZero, kTexA};
    stage(0, GX_TEXCOORD0, GX_TEXMAP0, kSub, c, kSub, a);
  } else {
    GXSetTevStageCount(2);
    // Stage 0: the step where the texel is above the level (growing) or below it (thinning).
    const bool grow = mode == TGoopFade::kGrowAboveLevel;
    const std::uint32_t c0[4] = {grow ? kTexC : kC1, grow ? kC1 : kTexC, kC0, kCZero};
    const std::uint32_t a0[4] = {grow ? kTexA : kA1, grow ? kA1 : kTexA, kA0, kAZero};
    stage(0, GX_TEXCOORD0, GX_TEXMAP0, kRedGreater, c0, kAlphaGreater, a0);
    // Stage 1: texel plus or minus that, clamped.
    const std::uint32_t c1[4] = {kCPrev, kCZero, kCZero, kTexC}, a1[4] = {kAPrev, kAZero, kAZero, kTexA};
    stage(1, GX_TEXCOORD0, GX_TEXMAP0, grow ? kAdd : kSub, c1, grow ? kAdd : kSub, a1);
  }
  GXSetAlphaTest(GX_GREATER, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetBlendState(0, 1, 0, 0);
  GXEnableAlphaWrite(false);
  if (gGoopFrameBufferHooks.redrawCopyRegion != nullptr) gGoopFrameBufferHooks.redrawCopyRegion();
  quad(0, 0, w, h, 1);
  GXEnableAlphaWrite(true);
}

void goopBindHeightMap(std::uint8_t* levels, std::uint16_t width, std::uint16_t height) {
  bindI8(gHeightTexture, levels, width, height, GX_TEXMAP1);
}

void goopBindBrush(ZTLTexture* brush) {
  if (brush != nullptr) brush->loadToUnit(GX_TEXMAP0);
}

void goopDrawStamp(bool cleaning, std::int32_t column, std::int32_t row, std::uint16_t size, std::int32_t level,
                   std::int32_t tolerance, std::uint16_t width, std::uint16_t height) {
  const std::int32_t half = size / 2;
  if (half == 0) return;  // a quad of no width
  common();
  describeQuad(2);
  flatColour({255, 255, 255, 255});
  // The band's bounds held on 8 bits: a level far above or below every cell stamps none of them.
  auto clamp8 = [](std::int32_t v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  const std::uint8_t low = clamp8(level - tolerance), high = clamp8(level + tolerance);
  GXSetTevRegColor(GX_TEVREG0, {low, low, low, low});
  GXSetTevRegColor(GX_TEVREG1, {high, high, high, high});
  GXSetTevStageCount(3);
  GXSelectTevKonstAlpha(0, kKonstOne);
  // Stage 0: 255 where the height is above the low bound.
  const std::uint32_t c0[4] = {kTexC, kC0, kOne, kCZero}, a0[4] = {kTexA, kA0, kKonst, kAZero};
  stage(0, GX_TEXCOORD1, GX_TEXMAP1, kRedGreater, c0, kAlphaGreater, a0);
  // Stage 1: kept where the high bound is above the height.
  const std::uint32_t c1[4] = {kC1, kTexC, kCPrev, kCZero}, a1[4] = {kA1, kTexA, kAPrev, kAZero};
  stage(1, GX_TEXCOORD1, GX_TEXMAP1, kRedGreater, c1, kAlphaGreater, a1);
  // Stage 2: white or the brush colour, at the brush alpha where the height passed.
  const std::uint32_t c2[4] = {kCZero, kCZero, kCZero, cleaning ? kTexC : kOne};
  const std::uint32_t a2[4] = {kAZero, kTexA, kAPrev, kAZero};
  stage(2, GX_TEXCOORD0, GX_TEXMAP0, kAdd, c2, kAdd, a2);
  GXSetAlphaTest(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetBlendState(1, 4, 5, 0);
  quad(static_cast<float>(column - half), static_cast<float>(row - half), static_cast<float>(column + half),
       static_cast<float>(row + half), 2, width, height);
}

void goopDrawDecal(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height) {
  common();
  describeQuad(0);
  flatColour({255, 255, 255, 20});
  GXSetTevStageCount(1);
  const std::uint32_t c[4] = {kCZero, kCZero, kCZero, kRasC}, a[4] = {kAZero, kAZero, kAZero, kRasA};
  stage(0, GX_TEXCOORD_NULL, kNoTexture, kAdd, c, kAdd, a);
  GXSetAlphaTest(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetBlendState(1, 4, 5, 0);
  quad(x, y, static_cast<float>(x + width), static_cast<float>(y + height), 0);
}

void goopDrawHeightMask(std::uint8_t* levels, std::uint16_t width, std::uint16_t height) {
  common();
  describeQuad(1);
  flatColour({0, 0, 0, 255});
  bindI8(gHeightTexture, levels, width, height, GX_TEXMAP1);
  GXSetTevRegColor(GX_TEVREG0, {200, 200, 200, 200});
  GXSetTevStageCount(1);
  GXSelectTevKonstAlpha(0, kKonstOne);
  const std::uint32_t c[4] = {kCZero, kCZero, kCZero, kCZero}, a[4] = {kTexA, kA0, kKonst, kAZero};
  stage(0, GX_TEXCOORD0, GX_TEXMAP1, kAdd, c, kAlphaGreater, a);
  GXSetAlphaTest(GX_GREATER, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetBlendState(1, 4, 0, 0);
  quad(0, 0, width, height, 1);
}

void goopLayerView(float minX, float minZ, float cellSize, float view[3][4]) {
  const float k = 1.0f / cellSize;
  const float rows[3][4] = {{k, 0.0f, 0.0f, -minX * k}, {0.0f, 0.0f, k, -minZ * k}, {0.0f, 0.0f, 0.0f, 0.0f}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) view[r][c] = rows[r][c];
}

void goopDrawShape(const TJointModelNode& joint, bool white, float minX, float minZ, float cellSize) {
  resetGXDefaults();
  common();
  flatColour(white ? GXColor{255, 255, 255, 255} : GXColor{0, 0, 0, 255});
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  const std::uint32_t c[4] = {kCZero, kCZero, kCZero, kRasC}, a[4] = {kAZero, kAZero, kAZero, kRasA};
  stage(0, GX_TEXCOORD_NULL, kNoTexture, kAdd, c, kAdd, a);
  GXSetAlphaTest(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetBlendState(0, 1, 0, 0);
  float view[3][4];
  goopLayerView(minX, minZ, cellSize, view);
  GXUploadPosMatrix(view, 0);
  GXSelectPosMatrix(0);
  drawJointShapes(joint);
}

void goopResetState() {
  resetGXDefaults();
  common();
}

void goopDrawJointCount(const TJointModelNode& joint, float minX, float minZ, std::uint8_t* texels,
                        std::uint16_t width, std::uint16_t height) {
  resetGXDefaults();
  common();
  // Texel colour and alpha through one stage; the texture coordinates are the shapes' own.
  flatColour({255, 255, 255, 255});
  GXSetTexGenCount(1);
  GXConfigureTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, 125);
  bindI8(gLayerTexture, texels, width, height, GX_TEXMAP0);
  GXSetTevStageCount(1);
  const std::uint32_t c[4] = {kCZero, kCZero, kCZero, kTexC}, a[4] = {kAZero, kAZero, kAZero, kTexA};
  stage(0, GX_TEXCOORD0, GX_TEXMAP0, kAdd, c, kAdd, a);
  GXSetAlphaTest(GX_GREATER, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetBlendState(0, 1, 0, 0);
  // Top-down: 270 degrees about X takes world Z down the area and height into depth; then 1/32
  // and the box's corner at the origin.
  constexpr float k = 1.0f / 32.0f;
  const float view[3][4] = {{k, 0.0f, 0.0f, -minX / 32.0f}, {0.0f, 0.0f, k, -minZ / 32.0f}, {0.0f, -k, 0.0f, 0.0f}};
  GXUploadPosMatrix(view, 0);
  GXSelectPosMatrix(0);
  if (gGoopFrameBufferHooks.redrawCopyRegion != nullptr) gGoopFrameBufferHooks.redrawCopyRegion();
  drawJointShapes(joint);
}
