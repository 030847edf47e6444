/*
 * Keeps a colour and fade for the player's hidden parts and sets the GX state with which a caller
 * draws them, or lays a spot over the goop. afterLoad prepares the colour, light constants and
 * textures, and perform then acts on the pass flags it is given. The control pass moves mFade and
 * copies it into mColor's alpha; the drawing passes read both, so they show the new fade only when
 * control has run before them. The player is read through gSilhouetteSources, the sun and goop
 * through their current managers.
 */
#include "Strategic/screenfx/Silhouette.h"

#include <new>

#include "Map/Pollution.h"
#include "Map/sky/Sun.h"
#include "Strategic/gxstate/GXConstants.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "port/console/mtx/mtx.h"

TSilhouetteSources gSilhouetteSources;
TSilhouette* gSilhouette = nullptr;

namespace {

constexpr float kHalfPi = 1.5707964f;

// Drops the fraction, and goes through int32 because converting a float outside 0 to 255 straight
// to a byte is undefined: 127.9 gives 127, 300 gives 44.
uint8_t truncated(float value) { return static_cast<uint8_t>(static_cast<int32_t>(value)); }

Vec playerPosition() {
  const float* p = gSilhouetteSources.playerPosition != nullptr ? gSilhouetteSources.playerPosition() : nullptr;
  return p != nullptr ? Vec{p[0], p[1], p[2]} : Vec{0.0f, 0.0f, 0.0f};
}

// The sun manager's colour (r, g, b, a); null on a stage without a sun.
const uint8_t* sunColor() {
  const TSunMgr* sun = TSunMgr::current();
  return sun != nullptr ? sun->mColourA : nullptr;
}

TPollutionLayer* firstGoopLayer() {
  TPollution* goop = TPollution::current();
  if (goop == nullptr || goop->mModelCount < 1) return nullptr;
  return goop->layer(0);
}

}  // namespace

TSilhouette::~TSilhouette() {
  // A silhouette loaded later may have taken the global over, so it is cleared only while it still
  // points here.
  if (gSilhouette == this) gSilhouette = nullptr;
  delete mSpotTexture;
}

void TSilhouette::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  for (int i = 0; i < 4; ++i) mColor[i] = kLoadColor[i];
  gSilhouette = this;
}

void TSilhouette::afterLoad() {
  mActive = 1;
  if (const uint8_t* sun = sunColor()) {
    for (int i = 0; i < 4; ++i) mColor[i] = sun[i];
  }
  // From here on this alpha belongs to the fade, which starts at zero, so the sun's own alpha is
  // not kept.
  mColor[3] = 0;
  // Divisor terms of the light's distance falloff, 1 / (k0 + k1*d + k2*d*d). At d = 100 the
  // divisor is 1.1189 - 0.7699 + 0.1343 = 0.4833, which roughly doubles the light.
  mAttenuation[0] = 1.1188832f;
  mAttenuation[1] = -0.007699022f;
  mAttenuation[2] = 0.000013430462f;
  mProjectionScale = 0.00008f;
  mHasGoopTexture = false;
  if (TPollutionLayer* layer = firstGoopLayer(); layer != nullptr && layer->mTexels != nullptr) {
    // The texture object refers to the layer's texels without copying them, so they must stay in
    // place while the spot pass is in use.
    GXSetupTexObj(&mGoopTexture, layer->mTexels, layer->mMask.mWidth, layer->mMask.mHeight, gxc::kTexFormatI8, 0, 0, false);
    mHasGoopTexture = true;
  }
  // The spot texture is owned here; freeing the old one first lets afterLoad run again without a
  // leak.
  delete mSpotTexture;
  mSpotTexture = nullptr;
  if (void* image = ZCOFileLoader::getResourceByPath(kSpotPath)) {
    const uint32_t size = ZCOFileLoader::getResourceSize(image, nullptr);
    mSpotTexture = new (std::nothrow) ZTLTexture();
    // An unknown size or a refused image leaves no spot texture, and spotOverGoop then skips its
    // upload.
    if (mSpotTexture != nullptr && (size == 0xFFFFFFFF || !mSpotTexture->setImage(image, size))) {
      delete mSpotTexture;
      mSpotTexture = nullptr;
    }
  }
  mFade = 0.0f;
  mFadeRate = 0.01f;
  mFadeTarget = 128.0f;
}

void TSilhouette::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassControl) != 0) {
    const bool covered = gSilhouetteSources.playerCovered != nullptr && gSilhouetteSources.playerCovered();
    const float target = covered ? mFadeTarget : 0.0f;
    // Closes a hundredth of the remaining gap per control pass, so the fade eases in and out: from
    // 0 towards 128 it goes to 1.28, then 2.5472, and is about halfway after 69 passes.
    mFade += (target - mFade) * mFadeRate;
    mColor[3] = truncated(mFade);
  }
  if ((passFlags & kZSGPassDraw) != 0) {
    GXSetColorChannelCount(1);
    GXConfigureColorChannel(gxc::kChannelColor0Alpha0, false, gxc::kSourceRegister, gxc::kSourceRegister, 0, gxc::kDiffuseNone,
                            gxc::kAttenuationNone);
    GXConfigureColorChannel(gxc::kChannelColor1Alpha1, false, gxc::kSourceRegister, gxc::kSourceRegister, 0, gxc::kDiffuseNone,
                            gxc::kAttenuationNone);
    GXSetChannelMaterial(gxc::kChannelColor0Alpha0, GXColor{mColor[0], mColor[1], mColor[2], mColor[3]});
    hiddenParts(context);
  }
  if ((passFlags & kZSGPassSetup) != 0) {
    // This pass takes the material's alpha from the sun instead of the fade, and 0 without a sun.
    // The fade still counts, through the light colour set in hiddenParts.
    const uint8_t* sun = sunColor();
    const uint8_t alpha = sun != nullptr ? sun[3] : 0;
    GXSetChannelMaterial(gxc::kChannelColor0Alpha0, GXColor{mColor[0], mColor[1], mColor[2], alpha});
    hiddenParts(context);
  }
  if ((passFlags & kZSGPassProjection) != 0 && firstGoopLayer() != nullptr) spotOverGoop();
}

// Lights channel 0 from a light at the player, so opacity varies with distance from them. The
// ambient alpha is 0, which leaves the light's alpha, the fade, as the sole source of opacity; the
// material set by perform scales it.
void TSilhouette::hiddenParts(const TGfxContext& context) {
  GXSetChannelAmbient(gxc::kChannelColor0Alpha0, GXColor{mColor[0], mColor[1], mColor[2], 0});

  mLightColor[0] = mColor[0], mLightColor[1] = mColor[1], mLightColor[2] = mColor[2];
  mLightColor[3] = truncated(mFade);
  const Vec player = playerPosition();
  Vec viewPoint;
  // GX lights are placed in view space, so the world position has to go through the view matrix
  // first.
  MTXTransformPoint(context.view, &player, &viewPoint);
  GXLightObject light{};
  GXSetupLightPos(&light, viewPoint.x, viewPoint.y, viewPoint.z);
  // The angle terms 1, 0, 0 make the spot factor constant, leaving only the distance terms at
  // work.
  GXSetupLightAttn(&light, 1.0f, 0.0f, 0.0f, mAttenuation[0], mAttenuation[1], mAttenuation[2]);
  GXSetupLightColor(&light, GXColor{mLightColor[0], mLightColor[1], mLightColor[2], mLightColor[3]});
  GXUploadLightObj(&light, gxc::kLight0);

  GXSetColorChannelCount(1);
  GXConfigureColorChannel(gxc::kChannelColor0Alpha0, true, gxc::kSourceRegister, gxc::kSourceRegister, gxc::kLight0, gxc::kDiffuseNone,
                          gxc::kAttenuationSpot);
  GXConfigureColorChannel(gxc::kChannelColor1Alpha1, false, gxc::kSourceRegister, gxc::kSourceRegister, 0, gxc::kDiffuseNone,
                          gxc::kAttenuationNone);
  GXSetTevStageSources(0, gxc::kNone, gxc::kNone, gxc::kChannelColor0Alpha0);
  GXSetTevStagePreset(0, gxc::kTevPresetPassColor);
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendSrcAlpha, gxc::kBlendInvSrcAlpha, gxc::kLogicCopy);
  // The reversed comparison passes where something nearer is already in the depth buffer, so walls
  // must be drawn before the player's hidden parts. Depth writes stay off to keep the walls'
  // depth.
  GXSetDepthTest(true, gxc::kCompareGreaterEqual, false);
}

// Builds a projection that drops the spot texture around the player along the vertical, then a
// two-stage blend of goop and spot.
void TSilhouette::spotOverGoop() {
  const Vec player = playerPosition();
  Mtx frustum, rotation, scale, toPlayer, centre, m;
  MTXMakeTextureFrustum(frustum, -1.0f, 1.0f, -1.0f, 1.0f, 10.0f, 0.5f, 0.5f, 0.5f, 0.5f);
  MTXMakeRotation(rotation, 'x', kHalfPi);
  MTXMakeScale(scale, mProjectionScale, mProjectionScale, mProjectionScale);
  MTXMakeTranslation(toPlayer, -player.x, 0.0f, -player.z);
  MTXMakeTranslation(centre, 0.5f, 0.5f, 0.0f);
  // Later steps are multiplied on the left, so a position is first moved relative to the player in
  // x and z, then scaled (1000 units become 0.08), turned so that height becomes the projection
  // axis, projected and shifted.
  MTXMultiplyMatrix(scale, toPlayer, m);
  MTXMultiplyMatrix(rotation, m, m);
  MTXMultiplyMatrix(frustum, m, m);
  MTXMultiplyMatrix(centre, m, m);
  GXUploadTexMatrix(m, gxc::kTexMatrix0, 0);

  GXSetTexGenCount(2);
  GXConfigureTexCoordGen(0, gxc::kTexGen2x4, gxc::kSourceTex0, gxc::kTexMatrixIdentity, false, gxc::kPostMatrixIdentity);
  GXConfigureTexCoordGen(1, gxc::kTexGen3x4, gxc::kSourcePosition, gxc::kTexMatrix0, false, gxc::kPostMatrixIdentity);
  if (mHasGoopTexture) GXUploadTexObj(&mGoopTexture, 0);
  if (mSpotTexture != nullptr) mSpotTexture->loadToUnit(1);

  GXSetColorChannelCount(1);
  GXConfigureColorChannel(gxc::kChannelColor0Alpha0, false, gxc::kSourceRegister, gxc::kSourceRegister, gxc::kLight0, gxc::kDiffuseNone,
                          gxc::kAttenuationSpot);
  GXConfigureColorChannel(gxc::kChannelColor1Alpha1, false, gxc::kSourceRegister, gxc::kSourceRegister, 0, gxc::kDiffuseNone,
                          gxc::kAttenuationNone);
  GXSetChannelMaterial(gxc::kChannelColor0Alpha0, GXColor{mColor[0], mColor[1], mColor[2], mColor[3]});
  GXSetTevRegColor(gxc::kTevReg0, GXColor{mColor[0], mColor[1], mColor[2], 64});

  GXSetTevStageCount(2);
  GXSetTevStageSources(0, 0, 0, gxc::kChannelColor0Alpha0);
  // Stage 0 computes register + texture * raster, for colour and alpha alike. With a fade alpha of
  // 100 and a full goop texel the alpha is 64 + 100 = 164; without goop it stays 64.
  GXSetTevColorInputs(0, gxc::kCCZero, gxc::kCCTex, gxc::kCCRas, gxc::kCC0);
  GXSetTevColorCombine(0, 0, 0, 0, true, 0);
  GXSetTevAlphaInputs(0, gxc::kCAZero, gxc::kCATex, gxc::kCARas, gxc::kCA0);
  GXSetTevAlphaCombine(0, 0, 0, 0, true, 0);
  GXSetTevStageSources(1, 1, 1, gxc::kChannelColor0Alpha0);
  // Multiplies the result of stage 0 by the spot texture, so the layer vanishes where the spot is
  // empty.
  GXSetTevStagePreset(1, gxc::kTevPresetModulate);

  GXSetAlphaTest(gxc::kCompareAlways, 0, gxc::kAlphaOpOr, gxc::kCompareAlways, 0);
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendSrcAlpha, gxc::kBlendInvSrcAlpha, gxc::kLogicCopy);
  GXSetZCompareBeforeTex(true);
  GXSetDepthTest(true, gxc::kCompareGreaterEqual, false);
}
