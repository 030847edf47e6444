/*
 * Sets the GX pipeline to one fixed baseline in a single call, so a drawing path only has to state
 * what differs from it. It also fills in stages, coordinates and maps beyond the ones it switches
 * on, so raising a count later finds known settings there.
 */
#include "Strategic/gxstate/GXDefaults.h"

#include <cstdint>

#include "Strategic/gxstate/GXConstants.h"
#include "nimbus/gx/gx.h"

namespace {

constexpr float kDefaultIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

// The format every vertex format starts from: float positions, normals and texture coordinates,
// RGBA8 colours.
constexpr GXVtxAttrFmtList kDefaultFormat[] = {
    {GX_VA_POS, GX_POS_XYZ, GX_F32, 0, {}},      {GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0, {}},
    {GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0, {}},  {GX_VA_CLR1, GX_CLR_RGBA, GX_RGBA8, 0, {}},
    {GX_VA_TEX0, GX_TEX_ST, GX_F32, 0, {}},      {GX_VA_TEX1, GX_TEX_ST, GX_F32, 0, {}},
    {GX_VA_TEX2, GX_TEX_ST, GX_F32, 0, {}},      {GX_VA_TEX3, GX_TEX_ST, GX_F32, 0, {}},
    {GX_VA_TEX4, GX_TEX_ST, GX_F32, 0, {}},      {GX_VA_TEX5, GX_TEX_ST, GX_F32, 0, {}},
    {GX_VA_TEX6, GX_TEX_ST, GX_F32, 0, {}},      {GX_VA_TEX7, GX_TEX_ST, GX_F32, 0, {}},
    {GX_VA_NULL, 0, 0, 0, {}},
};

// The texture every map holds after a reset: 4 x 4 intensity-alpha texels, all zero.
alignas(32) uint8_t sBlankTexels[32] = {};
GXTextureObject sBlankTexture{};

}  // namespace

void resetGXDefaults() {
  GXSetColorChannelCount(0);
  GXSetTexGenCount(1);
  GXSetTevStageCount(1);
  GXSetIndStageCount(0);
  GXSetFaceCulling(gxc::kCullBack);
  GXSetCoplanarMode(false);
  GXResetVtxDescriptor();
  // Position is the one attribute left on after the descriptor is cleared, so drawing that sends
  // normals, colours or texture coordinates must describe them itself.
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  for (uint32_t format = 0; format < 8; ++format) GXDefineVtxAttrFormatList(format, kDefaultFormat);
  GXSetLineThickness(6, 0);
  GXSetPointDiameter(6, 0);
  for (uint32_t coord = 0; coord < 8; ++coord) GXSetTexCoordOffsets(coord, false, false);

  for (const uint32_t channel : {gxc::kChannelColor0Alpha0, gxc::kChannelColor1Alpha1}) {
    // With lighting off a channel passes its material through, and the material source here is the
    // vertex colour. The white material register set below counts only once a path switches the
    // source to the register.
    GXConfigureColorChannel(channel, false, gxc::kSourceRegister, gxc::kSourceVertex, 0, gxc::kDiffuseNone, gxc::kAttenuationNone);
  }
  for (const uint32_t channel : {gxc::kChannelColor0Alpha0, gxc::kChannelColor1Alpha1}) {
    GXSetChannelAmbient(channel, GXColor{0, 0, 0, 0});
  }
  for (const uint32_t channel : {gxc::kChannelColor0Alpha0, gxc::kChannelColor1Alpha1}) {
    GXSetChannelMaterial(channel, GXColor{0xFF, 0xFF, 0xFF, 0xFF});
  }

  GXUploadPosMatrix(kDefaultIdentity, 0);
  GXUploadNrmMatrix(kDefaultIdentity, 0);
  GXUploadTexMatrix(kDefaultIdentity, gxc::kTexMatrixIdentity, 0);
  GXUploadTexMatrix(kDefaultIdentity, gxc::kPostMatrixIdentity, 0);
  GXSelectPosMatrix(0);
  for (uint32_t coord = 0; coord < 8; ++coord) {
    // Coordinate n comes from the vertex's texture coordinate n: coordinate 3 reads source 4 + 3 =
    // 7. Both matrices are identities, so it passes unchanged.
    GXConfigureTexCoordGen(coord, gxc::kTexGen2x4, gxc::kSourceTex0 + coord, gxc::kTexMatrixIdentity, false, gxc::kPostMatrixIdentity);
  }
  for (uint32_t coord = 0; coord < 8; ++coord) {
    GXOverrideTexCoordScale(coord, false, 0, 0);
    GXSetTexCoordRangeBias(coord, false, false);
  }

  GXSetupTexObj(&sBlankTexture, sBlankTexels, 4, 4, GX_TF_IA8, 0, 0, false);
  for (uint32_t map = 0; map < 8; ++map) GXUploadTexObj(&sBlankTexture, map);

  // Stages 0 to 7 pair with the coordinate and map of the same number. There are only eight of
  // each, so stages 8 to 15 get none.
  for (uint32_t stage = 0; stage < 8; ++stage) GXSetTevStageSources(stage, stage, stage, gxc::kChannelColor0Alpha0);
  for (uint32_t stage = 8; stage < 16; ++stage) GXSetTevStageSources(stage, gxc::kNone, gxc::kNone, gxc::kNone);
  for (uint32_t reg = 1; reg < 4; ++reg) GXSetTevRegColor(reg, GXColor{0xFF, 0xFF, 0xFF, 0xFF});
  for (uint32_t stage = 0; stage < 16; ++stage) {
    GXSetTevStagePreset(stage, gxc::kTevPresetReplace);
    GXSelectTevKonstColor(stage, gxc::kKonstColorSelection);
    GXSelectTevKonstAlpha(stage, 0);
    GXSelectTevSwap(stage, 0, 0);
  }
  // Table 0 keeps the channels in order and is the one each stage selected above. Tables 1, 2 and
  // 3 spread red, green or blue over all three colours and keep alpha.
  GXSetTevSwapTableEntry(0, 0, 1, 2, 3);
  GXSetTevSwapTableEntry(1, 0, 0, 0, 3);
  GXSetTevSwapTableEntry(2, 1, 1, 1, 3);
  GXSetTevSwapTableEntry(3, 2, 2, 2, 3);
  GXSetAlphaTest(gxc::kCompareAlways, 0, 0, gxc::kCompareAlways, 0);
  GXSetZTextureMode(0, GX_TF_Z8, 0);
  for (uint32_t stage = 0; stage < 16; ++stage) GXClearTevIndirect(stage);
  for (uint32_t indStage = 0; indStage < 4; ++indStage) GXSetIndCoordScale(indStage, 0, 0);

  GXSetBlendState(0, 4, 5, 0);
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(true);
  GXEnableDither(true);
  GXSetFogParams(0, 0.0f, 1.0f, 0.1f, 1.0f, GXColor{0, 0, 0, 0});
  GXSetFogRangeAdjust(false, 0, nullptr);
  GXSetDepthTest(true, gxc::kCompareLessEqual, true);
  GXSetDestAlphaConst(false, 0);
  // Testing depth before texturing fits an alpha test that always passes. A path that rejects
  // pixels by alpha needs it off, or the rejected pixels still write depth.
  GXSetZCompareBeforeTex(true);
}
