// The reset of the GX state that model drawing relies on, the texture-cache layout and the default
// textures, through the GX API.
#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "nimbus/gx/gx.h"

namespace {

// Static because the texture object made in loadDefaultTextures refers to these bytes for as long
// as the program runs.
alignas(32) std::uint8_t gDefaultTexture[32] = {};

}  // namespace

// Sets fixed values without looking at the current state, so it can run after any other drawing.
// It ends by choosing texture-cache mode 0; a caller that wants another layout has to call
// setupTextureCache afterwards.
void Z3DSys::resetDrawState() {
  Z3DPort().ignoredGxSetting(2, 0);
  GXDiscardVtxCache();
  GXSelectPosMatrix(0);

  GXSetFaceCulling(2);
  GXSetCoplanarMode(false);
  GXSetClipping(0);
  GXEnableColorWrite(true);
  GXEnableDither(false);
  GXSetBlendState(1, 4, 5, 5);
  GXSetAlphaTest(7, 0, 0, 7, 0);
  GXSetDepthTest(true, 3, true);

  GXDefineVtxAttrFormat(0, 9, 1, 4, 0);
  GXDefineVtxAttrFormat(0, 10, 0, 4, 0);
  GXDefineVtxAttrFormat(0, 11, 1, 5, 0);
  GXDefineVtxAttrFormat(0, 12, 1, 5, 0);
  for (std::uint32_t n = 0; n < 8; ++n) GXDefineVtxAttrFormat(0, 13 + n, 1, 3, 7);

  GXSetIndStageCount(0);
  loadDefaultTextures();
  for (std::uint32_t s = 0; s < 16; ++s) GXSetTevStageSources(s, 0xFF, 0xFF, 0xFF);

  Mtx identity;
  MTXMakeIdentity(identity);
  // Matrix ids advance in steps of three, so 30 to 57 covers ten texture matrices.
  for (std::uint32_t id = 30; id <= 57; id += 3) GXUploadTexMatrix(identity, id, 0);
  const float indirect[2][3] = {{0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}};
  for (std::uint32_t id = 1; id <= 3; ++id) GXSetIndirectMatrix(id, indirect, 1);

  const GXColor white = {0xFF, 0xFF, 0xFF, 0xFF};
  GXSetChannelMaterial(4, white);
  GXSetChannelMaterial(5, white);
  GXSetColorChannelCount(1);
  GXSetTexGenCount(1);
  GXSetTevStageCount(1);
  for (std::uint32_t channel : {0u, 2u, 1u, 3u}) GXConfigureColorChannel(channel, false, 0, 0, 0, 2, 2);
  // Coordinate n takes source 4 + n, so the eight generators read eight different sources.
  for (std::uint32_t n = 0; n < 8; ++n) GXConfigureTexCoordGen(n, 1, 4 + n, 60, false, 125);
  for (std::uint32_t i = 0; i < 4; ++i) GXSetIndCoordScale(i, 0, 0);
  for (std::uint32_t i = 0; i < 4; ++i) {
    GXSetTevKonstColor(i, white);
    GXSetTevRegColorS10(i, {255, 255, 255, 255});
  }
  for (std::uint32_t s = 0; s < 16; ++s) {
    GXSetTevColorInputs(s, 10, 15, 15, 15);
    GXSetTevColorCombine(s, 0, 0, 0, true, 0);
    GXSetTevAlphaInputs(s, 5, 7, 7, 7);
    GXSetTevAlphaCombine(s, 0, 0, 0, true, 0);
  }
  for (std::uint32_t s = 0; s < 16; ++s) GXSelectTevSwap(s, 0, 0);
  // Table 0 keeps the component order. Tables 1 to 3 repeat component 0, 1 or 2 in the first three
  // places and keep component 3 in the last.
  GXSetTevSwapTableEntry(0, 0, 1, 2, 3);
  GXSetTevSwapTableEntry(1, 0, 0, 0, 3);
  GXSetTevSwapTableEntry(2, 1, 1, 1, 3);
  GXSetTevSwapTableEntry(3, 2, 2, 2, 3);
  for (std::uint32_t s = 0; s < 16; ++s) GXSetTevIndirectStage(s, 0, 0, 0, 0, 0, 0, false, false, 0);
  setupTextureCache(0);
}

void Z3DSys::setupTextureCache(std::uint32_t mode) {
  static constexpr std::uint32_t kCounts[4] = {8, 4, 1, 0};
  static constexpr std::uint32_t kSizes[4] = {0x8000, 0x20000, 0x80000, 0};
  // Modes from 3 up share the last table entry, which has no regions, so the loop writes nothing.
  const std::uint32_t m = mode < 3 ? mode : 3;
  mTexCacheRegionCount = kCounts[m];
  for (std::uint32_t i = 0; i < kCounts[m]; ++i) {
    Z3DTexCacheRegion& region = mTexCacheRegions[i];
    region.mEvenAddress = i * kSizes[m];
    // The odd half lies 0x80000 above the even one: in mode 1, region 2 gets 0x40000 and 0xC0000.
    region.mOddAddress = region.mEvenAddress + 0x80000;
    region.mSizeCode = m;
    // With this flag, every second region trades its halves, so neighbouring regions have their
    // even halves on opposite sides of 0x80000. In mode 0, region 1 becomes even 0x88000 and odd
    // 0x8000.
    if ((mFlags & 0x80000000u) != 0 && (i & 1) != 0) {
      const std::uint32_t even = region.mEvenAddress;
      region.mEvenAddress = region.mOddAddress;
      region.mOddAddress = even;
    }
    Z3DPort().initTexCacheRegion(&region);
    // Runs after the exchange so that the registers and the stored region agree.
    Z3DWriteTexCacheRegions(i, region.mEvenAddress, m, region.mOddAddress, m);
  }
}

void Z3DSys::loadDefaultTextures() {
  // Set up once: a texture object made per call would take a new id from the layer each time.
  static GXTextureObject object = [] {
    GXTextureObject o;
    GXSetupTexObj(&o, gDefaultTexture, 4, 4, 3, 0, 0, false);
    return o;
  }();
  for (std::uint32_t map = 0; map < 8; ++map) GXUploadTexObj(&object, map);
}
