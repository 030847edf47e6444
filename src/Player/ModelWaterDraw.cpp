// The drop manager's look: its textures, the interpolation state it asks the PC layer for, and a
// plain drawing of the drops (tinted quads for flying drops, additive squares for wet floors and
// walls, flat sheets in area 1). Kept apart from the movement and view passes, which the fuzz build
// runs without graphics.
#include <algorithm>
#include <cmath>
#include <new>

#include "Player/ModelWater.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "port/later_subsystems.h"

namespace wgx {

constexpr const char* kTextureFiles[4] = {"/ruvio/timg/waterref.bti", "/ruvio/timg/waterMask.bti",
                                          "/ruvio/timg/waterSpec.bti", "/ruvio/timg/waterJumping.bti"};
enum { kWaterRef, kWaterMask, kWaterSpec, kWaterJumping };

// Drop body colours by juice index (red, green, blue, alpha).
constexpr std::uint8_t kJuiceColours[4][4] = {{60, 70, 120, 20}, {254, 168, 2, 110}, {155, 1, 253, 110}, {253, 98, 167, 110}};

// GX enumeration values.
constexpr std::uint32_t kTexGenMtx2x4 = 1, kTexGenSourceTex0 = 4, kIdentityTexMtx = 60;
constexpr std::uint32_t kColor0Alpha0 = 4;
constexpr std::uint32_t kTevModulate = 0, kTevPassColor = 4;
constexpr std::uint32_t kAlways = 7, kLessEqual = 3;
constexpr std::uint32_t kBlend = 1, kOne = 1, kSrcAlpha = 4, kInvSrcAlpha = 5;
constexpr std::uint32_t kCullNone = 0;

constexpr float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

void positionOnly() {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
}

// One channel of plain colour, no texture.
void flatColour(GXColor colour) {
  GXSetTexGenCount(0);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(kColor0Alpha0, false, 0, 0, 0, 0, 2);
  GXSetChannelMaterial(kColor0Alpha0, colour);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 0xFF, 0xFF, kColor0Alpha0);
  GXSetTevStagePreset(0, kTevPassColor);
  GXSetAlphaTest(kAlways, 0, 0, kAlways, 0);
  GXSetZCompareBeforeTex(true);
  GXSetFaceCulling(kCullNone);
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(false);
}

}  // namespace wgx

struct TModelWaterAssets {
  ZTLTexture* textures[4] = {};
};

void TModelWaterManager::loadAfter() {
  const TFlagStore* flags = TFlagStore::instance();
  const std::int32_t n = std::min<std::int32_t>(flags != nullptr ? flags->getValue(0x40000) : 0, 60);
  if ((gApplication.mCurArea == 1 && gApplication.mCurScenario == 2) || n == 60)
    mSheets = false;
  else
    mSheetBase = 8000.0f + 24000.0f * static_cast<float>(n) / 60.0f;
}

TDropInterpFrame TModelWaterManager::portInterpFrame() {
  TDropInterpFrame f;
  f.displayFrame = port::interp::in_display_frame();
  f.interpolated = f.displayFrame && port::interp::uses_interpolated_positions();
  f.lag = f.interpolated ? port::interp::lag_enabled() : 0;
  f.alpha = f.interpolated ? port::interp::display_alpha() : 0.0f;
  return f;
}

void TModelWaterManager::releaseAssets() {
  if (mAssets == nullptr) return;
  for (ZTLTexture* t : mAssets->textures) delete t;
  delete mAssets;
  mAssets = nullptr;
}

void TModelWaterManager::loadAssets() {
  if (mAssets == nullptr) mAssets = new (std::nothrow) TModelWaterAssets;
  if (mAssets == nullptr) return;
  for (int t = 0; t < 4; ++t) {
    delete mAssets->textures[t];
    mAssets->textures[t] = nullptr;
    void* image = ZCOFileLoader::getResourceByPath(wgx::kTextureFiles[t]);
    if (image == nullptr) continue;
    const std::uint32_t size = ZCOFileLoader::getResourceSize(image, nullptr);
    auto* texture = new (std::nothrow) ZTLTexture();
    if (texture != nullptr && size != 0xFFFFFFFF && texture->setImage(image, size))
      mAssets->textures[t] = texture;
    else
      delete texture;
  }
}

void TModelWaterManager::drawStickers(TGfxContext&) {
  // Wet floors and walls: a square in each sticker's matrix, added to the frame.
  bool any = false;
  for (std::int32_t i = 0; i < mCount && !any; ++i) {
    const std::uint16_t state = mFlags[i] & kStateMask;
    any = state == kSliding || state == kSticking;
  }
  if (!any) return;
  wgx::positionOnly();
  wgx::flatColour(GXColor{mStickerAlpha, mStickerAlpha, mStickerAlpha, 255});
  GXSetBlendState(wgx::kBlend, wgx::kOne, wgx::kOne, 0);
  GXSetDepthTest(true, wgx::kLessEqual, false);
  GXSelectPosMatrix(0);
  for (std::int32_t i = 0; i < mCount; ++i) {
    const std::uint16_t state = mFlags[i] & kStateMask;
    if (state != kSliding && state != kSticking) continue;
    if (mDrawMtx[i][2][3] < -mStickerDepthLimit || !allFinite(&mDrawMtx[i][0][0], 12)) continue;
    GXUploadPosMatrix(mDrawMtx[i], 0);
    // Floors lie in the sticker's x-z plane, walls in its x-y plane.
    const bool floor = state == kSliding;
    GXBegin(GX_QUADS, 0, 4);
    const float k[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : k) GXVtxPos3f32(c[0], floor ? 0.0f : c[1], floor ? c[1] : 0.0f);
    GXEnd();
  }
}

void TModelWaterManager::drawDrops(TGfxContext&) {
  // The flying drops: the streak quads in view space tinted by the juice colour.
  if (mQuads.quadCount() > 0) {
    const std::uint8_t* c = wgx::kJuiceColours[mJuice & 3];
    GXUploadPosMatrix(wgx::kIdentity, 0);
    GXSelectPosMatrix(0);
    ZTLTexture* body = mAssets != nullptr ? mAssets->textures[wgx::kWaterJumping] : nullptr;
    wgx::flatColour(GXColor{c[0], c[1], c[2], static_cast<std::uint8_t>(c[3] + mDropAlpha > 255 ? 255 : c[3] + mDropAlpha)});
    if (body != nullptr) {
      GXSetTexGenCount(1);
      GXConfigureTexCoordGenDefault(0, wgx::kTexGenMtx2x4, wgx::kTexGenSourceTex0, wgx::kIdentityTexMtx);
      body->loadToUnit(0);
      GXSetTevStageSources(0, 0, 0, wgx::kColor0Alpha0);
      GXSetTevStagePreset(0, wgx::kTevModulate);
    }
    GXSetBlendState(wgx::kBlend, wgx::kSrcAlpha, wgx::kInvSrcAlpha, 0);
    GXSetDepthTest(true, wgx::kLessEqual, false);
    mQuads.draw();
  }
  // The layered sheets of area 1: a flat square round the player's area at each height.
  if (!mSheets || (mDrawFlags & kDrawSheets) == 0 || gApplication.mCurArea != 1) return;
  GXUploadPosMatrix(mView, 0);
  GXSelectPosMatrix(0);
  wgx::positionOnly();
  wgx::flatColour(GXColor{mSheetColor[0], mSheetColor[1], mSheetColor[2], mSheetAlpha});
  GXSetBlendState(wgx::kBlend, wgx::kSrcAlpha, wgx::kInvSrcAlpha, 0);
  GXSetDepthTest(true, wgx::kLessEqual, false);
  constexpr float kHalf = 20000.0f;
  for (std::int32_t s = 0; s < mSheetCount; ++s) {
    const float y = mSheetBase + mSheetStep * static_cast<float>(s) / static_cast<float>(mSheetCount - 1);
    GXBegin(GX_QUADS, 0, 4);
    GXVtxPos3f32(-kHalf, y, -kHalf);
    GXVtxPos3f32(kHalf, y, -kHalf);
    GXVtxPos3f32(kHalf, y, kHalf);
    GXVtxPos3f32(-kHalf, y, kHalf);
    GXEnd();
  }
}
