/*
 * Finds the scene's light and ambient arrays by name and turns their entries into GX lights on the
 * light pass. afterLoad fills pointers shared by all light objects and copies a few entries; the
 * getters then choose between copy and live entry. The perform methods hand setLight an index, and
 * it resets the GX state before uploading a diffuse and a specular light.
 */
#include "Strategic/gxstate/Light.h"

#include <cmath>

#include "StandIn/StandIns.h"
#include "Strategic/gxstate/GXDefaults.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Strategic/gxstate/LightManager.h"
#include "Zcore/ZCOHeap.h"
#include "Zscene/ZSGCamera.h"
#include "nimbus/gx/gx.h"
#include "platform/float_int.h"

std::int16_t gPlayerLightIndex = 0;

namespace {

constexpr char kLightGroup[] = "Light Group";
constexpr char kAmbientGroup[] = "Ambient Group";

// Borrowed pointers into the scene's arrays; nothing here frees them, so they must be cleared or
// refilled before use once those arrays are destroyed.
const TLightAry* sLightAry = nullptr;
const TAmbAry* sAmbAry = nullptr;
const Vec* sSunPosition = nullptr;

template <class T>
const T* findArray(const char* name) {
  return dynamic_cast<const T*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
}

// An index outside the copies falls back to copy 0: with two ambient copies, index 2 returns the
// first.
GXColor copyAt(const GXColor* copies, std::int32_t count, std::int32_t i) {
  return copies[i >= 0 && i < count ? i : 0];
}

}  // namespace

std::uint8_t scaleLightAlpha(std::uint8_t alpha, float scale) {
  const float v = static_cast<float>(alpha) * scale;
  // The fraction is dropped: 255 at scale 0.5 is 127.5 and becomes 127.
  return static_cast<std::uint8_t>(kvr::trunc_saturate<std::int32_t>(v));
}

const TLightAry* findSceneLightArray() { return findArray<TLightAry>(kLightGroup); }
const TAmbAry* findSceneAmbientArray() { return findArray<TAmbAry>(kAmbientGroup); }

const TLightAry* currentLightArray() { return sLightAry; }
const TAmbAry* currentAmbientArray() { return sAmbAry; }
const Vec* getSunPosition() { return sSunPosition; }

void forgetLightArrays() {
  sLightAry = nullptr;
  sAmbAry = nullptr;
  sSunPosition = nullptr;
}

TLightCommon::TLightCommon(const char* name) : TViewObj(name) {
  // Constructing a light object drops the shared arrays for all of them, so an afterLoad has to
  // follow the last construction before live entries can be read again.
  sLightAry = nullptr;
  sAmbAry = nullptr;
  sSunPosition = nullptr;
}

GXColor TLightCommon::lightEntryColor(std::int32_t k) {
  GXColor c{0, 0, 0, 0};
  if (sLightAry != nullptr && sLightAry->mLights != nullptr && k >= 0 && k < sLightAry->mCount) {
    GXQueryLightColor(&sLightAry->mLights[k].mLightObj, &c);
  }
  return c;
}

GXColor TLightCommon::ambientEntryColor(std::int32_t k) {
  if (sAmbAry != nullptr && sAmbAry->mColors != nullptr && k >= 0 && k < sAmbAry->mCount) {
    return sAmbAry->mColors[k].mColor;
  }
  return GXColor{0, 0, 0, 0};
}

Vec TLightCommon::lightEntryPosition(std::int32_t k) {
  if (sLightAry != nullptr && sLightAry->mLights != nullptr && k >= 0 && k < sLightAry->mCount) {
    return sLightAry->mLights[k].mPosition;
  }
  return Vec{0.0f, 0.0f, 0.0f};
}

void TLightCommon::afterLoad() {
  sAmbAry = findSceneAmbientArray();
  sLightAry = findSceneLightArray();
  const bool hasLights = sLightAry != nullptr && sLightAry->mLights != nullptr && sLightAry->mCount > 0;
  sSunPosition = hasLights ? &sLightAry->mLights[0].mPosition : nullptr;
  if (sLightAry == nullptr || sAmbAry == nullptr) {
    ZCOReportf("%s: the scene has no \"%s\"; its lights draw black\n", mName,
               sLightAry == nullptr ? kLightGroup : kAmbientGroup);
  }
  mShininess = 50.0f;
  for (std::int32_t i = 0; i < 4; ++i) {
    // The copies are taken with their alpha unscaled and need the arrays found above. With a light
    // base of 2 they hold entries 2 to 5.
    mColorCopies[i] = lightEntryColor(mLightBase + i);
    mPositionCopies[i] = lightEntryPosition(mLightBase + i);
  }
  for (std::int32_t i = 0; i < 2; ++i) mAmbientCopies[i] = ambientEntryColor(mAmbientBase + i);
}

GXColor TLightCommon::pickColor(Source source, std::int32_t copy, std::int32_t entry) const {
  const bool light = source == Source::kLight;
  // Copies are returned as they are; the two alpha scales below apply only to live entries.
  if (mUseCopies != 0) return light ? copyAt(mColorCopies, 4, copy) : copyAt(mAmbientCopies, 2, copy);
  GXColor c = light ? lightEntryColor(entry) : ambientEntryColor(entry);
  c.a = scaleLightAlpha(c.a, light ? mLightAlphaScale : mAmbientAlphaScale);
  return c;
}

GXColor TLightCommon::getLightColor(std::int32_t i) const { return pickColor(Source::kLight, i, i + mLightBase); }

GXColor TLightCommon::getAmbientColor(std::int32_t i) const {
  return pickColor(Source::kAmbient, i, i + mAmbientBase);
}

Vec TLightCommon::getLightPosition(std::int32_t i) const {
  if (mUsePositionCopies != 0) return mPositionCopies[i >= 0 && i < 4 ? i : 0];
  return lightEntryPosition(i + mLightBase);
}

void TLightCommon::setLight(const TGfxContext& view, std::int32_t i) {
  resetGXDefaults();
  resetModelGXState();

  // Light entries go in twos per index and ambient entries in ones: index 1 takes light 2 and
  // ambient 1, before the getters add their bases.
  const std::int32_t n = 2 * i;
  const Vec local = getLightPosition(n);
  Vec position;
  MTXTransformPoint(view.view, &local, &position);
  GXLightObject light{};
  GXSetupLightPos(&light, position.x, position.y, position.z);
  GXSetupLightColor(&light, getLightColor(n));
  GXSetupLightAttn(&light, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
  GXUploadLightObj(&light, 0x1);

  // The light manager must get the light here, while it is still a point light; the same object is
  // rebuilt as the specular one below.
  if (gLightManager != nullptr) gLightManager->loadPointLight(view, light);

  Vec unit;
  VECMakeUnit(&position, &unit);
  GXSetupSpecularDir(&light, -unit.x, -unit.y, -unit.z);
  GXSetupLightColor(&light, getLightColor(n));
  // With the shininess of 50 from afterLoad the distance terms are 25, 0 and -24. A highlight
  // cosine of 1 gives 1 / (25 - 24) = 1, and smaller cosines fall off quickly.
  GXSetupLightAttn(&light, 0.0f, 0.0f, 1.0f, mShininess / 2.0f, 0.0f, 1.0f - mShininess / 2.0f);
  GXUploadLightObj(&light, 0x4);

  GXSetChannelAmbient(4, getAmbientColor(i));
}

void TLightCommon::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassSetup) != 0) {
    resetGXDefaults();
    resetModelGXState();
    const Vec p = getLightPosition(0);
    GXLightObject light{};
    GXSetupLightPos(&light, p.x, p.y, p.z);
    GXSetupLightColor(&light, getLightColor(0));
    GXSetupLightAttn(&light, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    // Lights 0, 1 and 2 all start as the same light; setLight itself later replaces the first and
    // third.
    for (const std::uint32_t mask : {0x1u, 0x2u, 0x4u}) GXUploadLightObj(&light, mask);
  }
  if ((passFlags & kZSGPassLight) != 0) setLight(context, 0);
}

void TLightShadow::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassLight) != 0) setLight(context, 1);
}

void TLightRuvio::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassLight) != 0) setLight(context, gPlayerLightIndex);
}

// The player's colours count from the light base twice over for light entries, and from both bases
// for ambient entries; the copies are picked at the once-based index.
GXColor TLightRuvio::getLightColor(std::int32_t i) const {
  // With a light base of 2, index 1 gives k = 3: copy 3, or live entry 5.
  const std::int32_t k = i + mLightBase;
  GXColor c = pickColor(Source::kLight, k, k + mLightBase);
  // This multiplier also reaches copies, and comes on top of the scale pickColor gives live
  // entries.
  c.a = scaleLightAlpha(c.a, mAlphaMultiplier);
  return c;
}

GXColor TLightRuvio::getAmbientColor(std::int32_t i) const {
  const std::int32_t k = i + mLightBase;
  GXColor c = pickColor(Source::kAmbient, k, k + mAmbientBase);
  c.a = scaleLightAlpha(c.a, mAlphaMultiplier);
  return c;
}
