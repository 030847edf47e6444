// The drop manager's look: its textures and models, the interpolation state it asks the PC layer
// for, and the drawing of the drops. Flying drops refract the screen texture, take the juice tint
// and a specular glint; wet floors and walls are marked in the frame's alpha by the sticker
// volumes and then tinted through the mask model; area 1 has its layered sheets. Kept apart from
// the movement and view passes, which the fuzz build runs without graphics.
#include <algorithm>
#include <cmath>
#include <new>

#include "Map/MapCollision.h"
#include "Map/objects/Mirror.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/gxstate/GXConstants.h"
#include "Strategic/gxstate/TevStage.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "Strategic/screenfx/Silhouette.h"
#include "Strategic/shadow/BindShadow.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/SceneNames.h"
#include "Z3D/Z3DModel.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"
#include "port/later_subsystems.h"

namespace wgx {

constexpr const char* kTextureFiles[4] = {"/ruvio/timg/waterref.bti", "/ruvio/timg/waterMask.bti",
                                          "/ruvio/timg/waterSpec.bti", "/ruvio/timg/waterJumping.bti"};
enum { kWaterRef, kWaterMask, kWaterSpec, kWaterJumping };
constexpr const char* kModelFiles[5] = {"/ruvio/bmd/water_shadow_yuka.bmd", "/ruvio/bmd/water_shadow_kabe.bmd",
                                        "/ruvio/bmd/watermask.bmd", "/ruvio/bmd/water_hide_yuka_s.bmd",
                                        "/ruvio/bmd/water_hide_kabe_s.bmd"};
enum { kFloorSticker, kWallSticker, kMask, kFloorHide, kWallHide };
constexpr std::uint32_t kModelLoaderFlags = 0x10210000;

// Drop body colours by juice index (red, green, blue, alpha).
constexpr std::uint8_t kJuiceColours[4][4] = {{60, 70, 120, 20}, {254, 168, 2, 110}, {155, 1, 253, 110}, {253, 98, 167, 110}};

// GX enumeration values the shared table lacks.
constexpr std::uint32_t kCC1 = 4, kCCPrev = 0;
constexpr std::uint32_t kTevReg1 = 2;
constexpr std::uint32_t kBlendNone = 0, kBlendSubtract = 3, kBlendDstAlpha = 6, kBlendInvDstAlpha = 7;
constexpr std::uint32_t kCullNone = 0, kCullFront = 1;
constexpr std::uint32_t kTexMtx3x4 = 0;
constexpr std::uint32_t kIndStage0 = 0, kIndMatrix0 = 1, kIndScale1 = 0;
constexpr std::uint32_t kNoChannel = 0xFF;
constexpr std::uint32_t kFormatRGB565 = 4;

constexpr float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

// What every pass shares: no lighting, alpha test off, no indirect stage, colour writes only.
// Direct positions and RGBA8 colours, for the disc and the sheets.
void positionAndColour() {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
}

void commonState() {
  GXSetColorChannelCount(0);
  GXSetIndStageCount(0);
  for (std::uint32_t s = 0; s < 3; ++s) GXClearTevIndirect(s);
  GXSetAlphaTest(gxc::kCompareAlways, 0, gxc::kAlphaOpOr, gxc::kCompareAlways, 0);
  GXSetZCompareBeforeTex(true);
  GXSetFaceCulling(kCullNone);
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(false);
  GXSetDestAlphaConst(false, 0);
}

// Texture coordinate 0 straight from the vertices' own.
void quadCoordinates(std::uint32_t count) {
  GXSetTexGenCount(count);
  GXConfigureTexCoordGenDefault(0, gxc::kTexGen2x4, gxc::kSourceTex0, gxc::kTexMatrixIdentity);
}

// The colour register 0 alone, no texture: a model's shapes in one colour.
void registerColour(GXColor colour) {
  commonState();
  GXSetTexGenCount(0);
  GXSetTevRegColor(gxc::kTevReg0, colour);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, gxc::kNone, gxc::kNone, kNoChannel);
  setPlainTevStage(0, {gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCC0}, {gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCA0});
}

// The frame so far into the screen texture, halved each way, without clearing.
void copyFrame(ZTLTexture* screen) {
  const ZSGPortHooks& port = ZSGPort();
  port.copySource(0, 0, ScreenTexture::kWidth * 2u, ScreenTexture::kHeight * 2u);
  port.copyDestination(ScreenTexture::kWidth, ScreenTexture::kHeight, kFormatRGB565, true);
  port.copyTex(screen->mImage, false);
}

}  // namespace wgx

struct TModelWaterAssets {
  ZTLTexture* textures[4] = {};
  Z3DModelResource* models[5] = {};
  ZTLTexture* screen = nullptr;
};

void TModelWaterManager::loadAfter() {
  if (mAssets != nullptr) {
    auto* screen = dynamic_cast<ScreenTexture*>(
        TNameRefFactory::searchRoot(TNameRef::hashName(kNameScreenTexture), kNameScreenTexture));
    mAssets->screen = screen != nullptr ? screen->mTexture : nullptr;
    if (mAssets->screen == nullptr)
      OSPrintReport("[water] the stage has no screen texture: flying drops are drawn without refraction\n");
  }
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
  // The models live on the stage's heap and go with it.
  delete mAssets;
  mAssets = nullptr;
}

void TModelWaterManager::loadAssets() {
  releaseAssets();
  mAssets = new (std::nothrow) TModelWaterAssets;
  if (mAssets == nullptr) return;
  // The pass each file serves, for the one report of a file the disc lacks.
  static constexpr const char* kTextureUse[4] = {"refraction of flying drops", "refraction of flying drops",
                                                 "specular glint of flying drops", "body of flying drops"};
  static constexpr const char* kModelUse[5] = {"wet floors", "wet walls", "wet floors and walls and silhouette mask",
                                               "silhouette mask", "silhouette mask"};
  for (int t = 0; t < 4; ++t) {
    void* image = ZCOFileLoader::getResourceByPath(wgx::kTextureFiles[t]);
    const std::uint32_t size = image != nullptr ? ZCOFileLoader::getResourceSize(image, nullptr) : 0xFFFFFFFF;
    auto* texture = image != nullptr && size != 0xFFFFFFFF ? new (std::nothrow) ZTLTexture() : nullptr;
    if (texture != nullptr && texture->setImage(image, size)) {
      mAssets->textures[t] = texture;
      continue;
    }
    delete texture;
    OSPrintReport("[water] %s is not on the disc or not a texture: the %s is not drawn\n", wgx::kTextureFiles[t],
                  kTextureUse[t]);
  }
  for (int m = 0; m < 5; ++m) {
    mAssets->models[m] = loadModelResource(wgx::kModelFiles[m], wgx::kModelLoaderFlags);
    if (mAssets->models[m] == nullptr)
      OSPrintReport("[water] %s is not on the disc or not a model: the %s is not drawn\n", wgx::kModelFiles[m],
                    kModelUse[m]);
  }
}

void TModelWaterManager::boxMatrix(float out[3][4]) const {
  const float half[3] = {(mBoxMax.x - mBoxMin.x) * 0.5f, (mBoxMax.y - mBoxMin.y) * 0.5f, (mBoxMax.z - mBoxMin.z) * 0.5f};
  const float m[3][4] = {{half[0], 0, 0, (mBoxMax.x + mBoxMin.x) * 0.5f},
                         {0, half[1], 0, (mBoxMax.y + mBoxMin.y) * 0.5f},
                         {0, 0, half[2], (mBoxMax.z + mBoxMin.z) * 0.5f}};
  MTXMultiplyMatrix(mView, m, out);
}

void TModelWaterManager::drawSilhouetteMask() {
  if (gSilhouette == nullptr || !(gSilhouette->mFade > 0.0f)) return;
  const TSilhouette& silhouette = *gSilhouette;
  const auto fade = static_cast<std::int32_t>(silhouette.mFade);
  const auto alpha = static_cast<std::uint8_t>(std::min<std::int32_t>(255, mDropAlpha * fade / 256));
  ZTLTexture* const body = mAssets != nullptr ? mAssets->textures[wgx::kWaterJumping] : nullptr;
  Z3DModelResource* const mask = mAssets != nullptr ? mAssets->models[wgx::kMask] : nullptr;
  // The tint goes over the drops' box through the mask model: without either the drops stay out
  // of the silhouette's mask, which would otherwise keep their alpha.
  const bool drops = mCount > 0 && mask != nullptr && (mDrawFlags & kDrawBoxPasses) != 0;
  float box[3][4] = {};
  if (drops) boxMatrix(box);

  // Every mask write: alpha only, replacing, where the drop lies behind what the frame holds
  // (the silhouette shows what is hidden).
  const auto maskWrites = [] {
    GXEnableColorWrite(false);
    GXEnableAlphaWrite(true);
    GXSetBlendState(wgx::kBlendNone, gxc::kBlendOne, gxc::kBlendZero, gxc::kLogicCopy);
    GXSetDepthTest(true, gxc::kCompareGreaterEqual, false);
  };
  const auto hideModels = [&](std::uint16_t state, Z3DModelResource* model) {
    if (!drops || model == nullptr) return;
    wgx::registerColour(GXColor{0, 0, 0, alpha});
    maskWrites();
    for (std::int32_t i = 0; i < mCount; ++i)
      if ((mFlags[i] & kStateMask) == state && allFinite(&mDrawMtx[i][0][0], 12)) drawModelShapes(model, mDrawMtx[i]);
  };

  if (drops) {
    // The mask starts empty over the box.
    wgx::registerColour(GXColor{0, 0, 0, 0});
    GXEnableColorWrite(false);
    GXEnableAlphaWrite(true);
    GXSetBlendState(wgx::kBlendNone, gxc::kBlendOne, gxc::kBlendZero, gxc::kLogicCopy);
    GXSetDepthTest(false, gxc::kCompareAlways, false);
    drawModelShapes(mask, box);
    // The flying drops' shapes: the body texture's alpha scaled by the mask alpha.
    if (mQuads.quadCount() > 0 && body != nullptr) {
      wgx::commonState();
      wgx::quadCoordinates(1);
      body->loadToUnit(0);
      GXSetTevRegColor(gxc::kTevReg0, GXColor{0, 0, 0, alpha});
      GXSetTevStageCount(1);
      GXSetTevStageSources(0, 0, 0, wgx::kNoChannel);
      setPlainTevStage(0, {gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCCZero},
                    {gxc::kCAZero, gxc::kCATex, gxc::kCA0, gxc::kCAZero});
      maskWrites();
      GXUploadPosMatrix(wgx::kIdentity, 0);
      GXSelectPosMatrix(0);
      mQuads.draw();
    }
  }
  hideModels(kSliding, mAssets != nullptr ? mAssets->models[wgx::kFloorHide] : nullptr);
  drawDisc();
  hideModels(kSticking, mAssets != nullptr ? mAssets->models[wgx::kWallHide] : nullptr);
  if (!drops) return;
  // The silhouette's colour over the box by the mask's alpha, which goes back to 0.
  wgx::registerColour(GXColor{silhouette.mColor[0], silhouette.mColor[1], silhouette.mColor[2], 255});
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(true);
  GXSetDestAlphaConst(true, 0);
  GXSetBlendState(gxc::kBlendBlend, wgx::kBlendDstAlpha, wgx::kBlendInvDstAlpha, gxc::kLogicCopy);
  GXSetDepthTest(false, gxc::kCompareAlways, false);
  drawModelShapes(mask, box);
  GXSetDestAlphaConst(false, 0);
  GXEnableAlphaWrite(false);
}

void TModelWaterManager::drawDisc() {
  if ((mDrawFlags & kDrawDisc) == 0 || TMirrorModelManager::hasCurrentMirror() || gPlayerCurrent == nullptr) return;
  const TCollisionTriangle* ground = gPlayerCurrent->mGroundPoly;
  if (ground == nullptr || (ground->mFlags & TCollisionTriangle::kFlagNoGround) != 0) return;
  const Vec p = gPlayerCurrent->mPosition;
  constexpr int kRim = 8;
  constexpr float kRadius = 1000.0f, kLift = 4.0f, kEighthTurn = 0.7853982f;
  float rim[kRim + 1][3];
  for (int i = 0; i <= kRim; ++i) {
    const float a = kEighthTurn * static_cast<float>(i % kRim);
    rim[i][0] = p.x + kRadius * std::cos(a);
    rim[i][2] = p.z + kRadius * std::sin(a);
    rim[i][1] = ground->heightAt(rim[i][0], rim[i][2]) + kLift;
  }
  // A steep or broken ground triangle has no height to lay the rim on.
  if (!allFinite(&rim[0][0], 3 * (kRim + 1)) || !allFinite(&p.x, 3)) return;

  wgx::commonState();
  GXSetTexGenCount(0);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(gxc::kChannelColor0Alpha0, false, gxc::kSourceRegister, gxc::kSourceVertex, 0, 0,
                          gxc::kAttenuationNone);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, gxc::kNone, gxc::kNone, gxc::kChannelColor0Alpha0);
  setPlainTevStage(0, {gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCCRas},
                {gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCARas});
  GXSetDepthTest(true, gxc::kCompareLessEqual, false);
  wgx::positionAndColour();
  GXUploadPosMatrix(mView, 0);
  GXSelectPosMatrix(0);
  // Once for the frame's colour (white over it by the fan's alpha), once for the mask's alpha.
  for (int pass = 0; pass < 2; ++pass) {
    GXEnableColorWrite(pass == 0);
    GXEnableAlphaWrite(pass == 1);
    if (pass == 0)
      GXSetBlendState(gxc::kBlendBlend, gxc::kBlendSrcAlpha, gxc::kBlendInvSrcAlpha, gxc::kLogicCopy);
    else
      GXSetBlendState(wgx::kBlendNone, gxc::kBlendOne, gxc::kBlendZero, gxc::kLogicCopy);
    GXBegin(GX_TRIANGLEFAN, 0, static_cast<std::uint16_t>(kRim + 2));
    GXVtxPos3f32(p.x, p.y + kLift, p.z);
    GXVtxClr4u8(255, 255, 255, mDiscAlpha);
    for (const auto& r : rim) {
      GXVtxPos3f32(r[0], r[1], r[2]);
      GXVtxClr4u8(255, 255, 255, 0);
    }
    GXEnd();
  }
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(false);
}

void TModelWaterManager::drawStickers(TGfxContext&) {
  drawSilhouetteMask();
  if (mAssets == nullptr) return;
  Z3DModelResource* const floorSticker = mAssets->models[wgx::kFloorSticker];
  Z3DModelResource* const wallSticker = mAssets->models[wgx::kWallSticker];
  Z3DModelResource* const mask = mAssets->models[wgx::kMask];
  if (mask == nullptr || (floorSticker == nullptr && wallSticker == nullptr)) return;
  const auto drawn = [&](std::int32_t i) {
    const std::uint16_t state = mFlags[i] & kStateMask;
    if (state == kSliding && floorSticker == nullptr) return false;
    if (state == kSticking && wallSticker == nullptr) return false;
    if (state != kSliding && state != kSticking) return false;
    return !(mDrawMtx[i][2][3] < -mStickerDepthLimit) && allFinite(&mDrawMtx[i][0][0], 12);
  };
  bool any = false;
  for (std::int32_t i = 0; i < mCount && !any; ++i) any = drawn(i);
  if (!any) return;

  // The mask goes once over the drops' box while that is small, else over each drop.
  const bool overBox = (mDrawFlags & kDrawPerDropSticker) == 0 &&
                       (mBoxMax.x - mBoxMin.x) + (mBoxMax.z - mBoxMin.z) < mBoxLimit;
  float box[3][4] = {};
  if (overBox) boxMatrix(box);
  const auto drawMask = [&] {
    if (overBox) return drawModelShapes(mask, box);
    for (std::int32_t i = 0; i < mCount; ++i)
      if (drawn(i)) drawModelShapes(mask, mDrawMtx[i]);
  };

  // 1. The frame's alpha under the mask starts at 0.
  wgx::registerColour(GXColor{0, 0, 0, 0});
  GXEnableColorWrite(false);
  GXEnableAlphaWrite(true);
  GXSetBlendState(wgx::kBlendNone, gxc::kBlendOne, gxc::kBlendZero, gxc::kLogicCopy);
  GXSetDepthTest(false, gxc::kCompareAlways, false);
  drawMask();

  // 2. Each sticker volume adds its alpha where its front faces lie in front of the frame and takes
  // it off again where its back faces do: what remains marks where the floor or wall passes
  // through the volume.
  wgx::registerColour(GXColor{0, 0, 0, mStickerAlpha});
  GXEnableColorWrite(false);
  GXEnableAlphaWrite(true);
  GXSetDepthTest(true, gxc::kCompareLessEqual, false);
  for (int side = 0; side < 2; ++side) {
    GXSetFaceCulling(side == 0 ? gxc::kCullBack : wgx::kCullFront);
    if (side == 0)
      GXSetBlendState(gxc::kBlendBlend, gxc::kBlendOne, gxc::kBlendOne, gxc::kLogicCopy);
    else
      GXSetBlendState(wgx::kBlendSubtract, gxc::kBlendOne, gxc::kBlendOne, gxc::kLogicCopy);
    for (std::int32_t i = 0; i < mCount; ++i) {
      if (!drawn(i)) continue;
      const bool floor = (mFlags[i] & kStateMask) == kSliding;
      for (std::uint8_t r = 0; r < mStickerRepeat[floor ? 0 : 1]; ++r)
        drawModelShapes(floor ? floorSticker : wallSticker, mDrawMtx[i]);
    }
  }

  // 3. The mask lays the juice colour over the marked pixels by their alpha and leaves the alpha 0.
  const std::uint8_t* c = wgx::kJuiceColours[mJuice & 3];
  wgx::registerColour(GXColor{c[0], c[1], c[2], 255});
  GXEnableAlphaWrite(true);
  GXSetDestAlphaConst(true, 0);
  GXSetBlendState(gxc::kBlendBlend, wgx::kBlendDstAlpha, wgx::kBlendInvDstAlpha, gxc::kLogicCopy);
  GXSetDepthTest(false, gxc::kCompareAlways, false);
  drawMask();
  GXSetDestAlphaConst(false, 0);
  GXEnableAlphaWrite(false);
}

void TModelWaterManager::drawDrops(TGfxContext&) {
  ZTLTexture* const* t = mAssets != nullptr ? mAssets->textures : nullptr;
  if (mQuads.quadCount() > 0 && t != nullptr) {
    GXUploadPosMatrix(wgx::kIdentity, 0);
    GXSelectPosMatrix(0);
    GXSetDepthTest(true, gxc::kCompareLessEqual, false);
    // Refraction: the frame behind the drops, shifted by the reference texture's offsets, times the
    // mask's colour at the mask's alpha.
    ZTLTexture* screen = mAssets->screen;
    if ((mDrawFlags & kDrawRefraction) != 0 && screen != nullptr && t[wgx::kWaterRef] != nullptr &&
        t[wgx::kWaterMask] != nullptr) {
      wgx::copyFrame(screen);
      wgx::commonState();
      wgx::quadCoordinates(2);
      float m[3][4];
      makeScreenTexMtx(m);
      GXUploadTexMatrix(m, gxc::kTexMatrix0, wgx::kTexMtx3x4);
      GXConfigureTexCoordGenDefault(1, gxc::kTexGen3x4, gxc::kSourcePosition, gxc::kTexMatrix0);
      screen->loadToUnit(0);
      t[wgx::kWaterRef]->loadToUnit(1);
      t[wgx::kWaterMask]->loadToUnit(2);
      GXSetIndStageCount(1);
      GXSetIndStageSources(wgx::kIndStage0, 0, 1);
      GXSetIndCoordScale(wgx::kIndStage0, wgx::kIndScale1, wgx::kIndScale1);
      const float offset[2][3] = {{mIndirectScale, 0.0f, 0.0f}, {0.0f, mIndirectScale, 0.0f}};
      GXSetIndirectMatrix(wgx::kIndMatrix0, offset, 0);
      GXSetTevStageCount(2);
      GXSetTevStageSources(0, 1, 0, wgx::kNoChannel);
      GXSetTevIndirectWarp(0, wgx::kIndStage0, true, false, wgx::kIndMatrix0);
      setPlainTevStage(0, {gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCCTex},
                    {gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCAZero});
      GXSetTevStageSources(1, 0, 2, wgx::kNoChannel);
      GXSetTevRegColor(gxc::kTevReg0, GXColor{0, 0, 0, mIndirectAlpha});
      setPlainTevStage(1, {gxc::kCCZero, wgx::kCCPrev, gxc::kCCTex, gxc::kCCZero},
                    {gxc::kCAZero, gxc::kCATex, gxc::kCA0, gxc::kCAZero});
      GXSetBlendState(gxc::kBlendBlend, gxc::kBlendSrcAlpha, gxc::kBlendInvSrcAlpha, gxc::kLogicCopy);
      mQuads.draw();
      GXSetIndStageCount(0);
      GXClearTevIndirect(0);
    }
    // The body: its texture in the juice colour at the juice alpha plus the drop alpha.
    if ((mDrawFlags & kDrawBody) != 0 && t[wgx::kWaterJumping] != nullptr) {
      const std::uint8_t* c = wgx::kJuiceColours[mJuice & 3];
      const std::uint8_t alpha = static_cast<std::uint8_t>(std::min(255, c[3] + mDropAlpha));
      wgx::commonState();
      wgx::quadCoordinates(1);
      t[wgx::kWaterJumping]->loadToUnit(0);
      GXSetTevRegColor(gxc::kTevReg0, GXColor{c[0], c[1], c[2], alpha});
      GXSetTevStageCount(1);
      GXSetTevStageSources(0, 0, 0, wgx::kNoChannel);
      setPlainTevStage(0, {gxc::kCCZero, gxc::kCCTex, gxc::kCC0, gxc::kCCZero},
                    {gxc::kCAZero, gxc::kCATex, gxc::kCA0, gxc::kCAZero});
      GXSetBlendState(gxc::kBlendBlend, gxc::kBlendSrcAlpha, gxc::kBlendInvSrcAlpha, gxc::kLogicCopy);
      mQuads.draw();
    }
    // The glint: the texture's colour picks between the two specular colours, added by its alpha.
    if ((mDrawFlags & kDrawSpecular) != 0 && t[wgx::kWaterSpec] != nullptr) {
      wgx::commonState();
      wgx::quadCoordinates(1);
      t[wgx::kWaterSpec]->loadToUnit(0);
      GXSetTevRegColor(gxc::kTevReg0, GXColor{mSpecular[0][0], mSpecular[0][1], mSpecular[0][2], mSpecular[0][3]});
      GXSetTevRegColor(wgx::kTevReg1, GXColor{mSpecular[1][0], mSpecular[1][1], mSpecular[1][2], mSpecular[1][3]});
      GXSetTevStageCount(1);
      GXSetTevStageSources(0, 0, 0, wgx::kNoChannel);
      setPlainTevStage(0, {wgx::kCC1, gxc::kCC0, gxc::kCCTex, gxc::kCCZero},
                    {gxc::kCAZero, gxc::kCATex, gxc::kCA0, gxc::kCAZero});
      GXSetBlendState(gxc::kBlendBlend, gxc::kBlendSrcAlpha, gxc::kBlendOne, gxc::kLogicCopy);
      mQuads.draw();
    }
  }
  drawSheets();
}

namespace wgx {

// The sheet: a square of 9 x 9 points, 20000 across, whose alpha fades from the centre (255) to
// 0 at the rim; the sheet alpha scales it.
constexpr int kSheetSide = 9;
constexpr float kSheetHalf = 20000.0f;

struct SheetMesh {
  float pos[kSheetSide * kSheetSide][3];
  std::uint8_t fade[kSheetSide * kSheetSide];
};

const SheetMesh& sheetMesh() {
  static const SheetMesh mesh = [] {
    SheetMesh m{};
    for (int j = 0; j < kSheetSide; ++j)
      for (int i = 0; i < kSheetSide; ++i) {
        const float u = static_cast<float>(i) / (kSheetSide - 1) * 2.0f - 1.0f;
        const float v = static_cast<float>(j) / (kSheetSide - 1) * 2.0f - 1.0f;
        const int k = j * kSheetSide + i;
        m.pos[k][0] = u * kSheetHalf;
        m.pos[k][1] = 0.0f;
        m.pos[k][2] = v * kSheetHalf;
        const float r = std::fmin(1.0f, std::sqrt(u * u + v * v));
        m.fade[k] = static_cast<std::uint8_t>(255.0f * (1.0f - r) + 0.5f);
      }
    return m;
  }();
  return mesh;
}

}  // namespace wgx

void TModelWaterManager::drawSheets() {
  // The layered sheets of area 1: the sheet mesh at each height, both faces, in the sheet colour.
  if (!mSheets || (mDrawFlags & kDrawSheets) == 0 || gApplication.mCurArea != 1 || mSheetCount < 2) return;
  const wgx::SheetMesh& mesh = wgx::sheetMesh();
  wgx::commonState();
  GXSetTexGenCount(0);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(gxc::kChannelColor0Alpha0, false, gxc::kSourceRegister, gxc::kSourceVertex, 0, 0,
                          gxc::kAttenuationNone);
  GXSetTevRegColor(gxc::kTevReg0, GXColor{mSheetColor[0], mSheetColor[1], mSheetColor[2], mSheetAlpha});
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, gxc::kNone, gxc::kNone, gxc::kChannelColor0Alpha0);
  setPlainTevStage(0, {gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCC0},
                {gxc::kCAZero, gxc::kCARas, gxc::kCA0, gxc::kCAZero});
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendSrcAlpha, gxc::kBlendInvSrcAlpha, gxc::kLogicCopy);
  GXSetDepthTest(true, gxc::kCompareLessEqual, false);
  wgx::positionAndColour();
  GXSelectPosMatrix(0);
  for (std::int32_t s = 0; s < mSheetCount; ++s) {
    const float y = mSheetBase + mSheetStep * static_cast<float>(s) / static_cast<float>(mSheetCount - 1);
    const float m[3][4] = {{mView[0][0], mView[0][1], mView[0][2], mView[0][1] * y + mView[0][3]},
                           {mView[1][0], mView[1][1], mView[1][2], mView[1][1] * y + mView[1][3]},
                           {mView[2][0], mView[2][1], mView[2][2], mView[2][1] * y + mView[2][3]}};
    GXUploadPosMatrix(m, 0);
    for (int j = 0; j + 1 < wgx::kSheetSide; ++j) {
      GXBegin(GX_TRIANGLESTRIP, 0, static_cast<std::uint16_t>(wgx::kSheetSide * 2));
      for (int i = 0; i < wgx::kSheetSide; ++i)
        for (int row = j; row <= j + 1; ++row) {
          const int k = row * wgx::kSheetSide + i;
          GXVtxPos3f32(mesh.pos[k][0], mesh.pos[k][1], mesh.pos[k][2]);
          GXVtxClr4u8(255, 255, 255, mesh.fade[k]);
        }
      GXEnd();
    }
  }
}
