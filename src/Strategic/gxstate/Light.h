// Scene lights: a light object loads one diffuse light, one specular light and the channel ambient
// colour for an index, from the stage's "Light Group" and "Ambient Group" arrays.
#pragma once

#include <cstdint>

#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/objects.h"
#include "port/console/mtx/mtx.h"

class TLightAry;
class TAmbAry;

class TLightCommon : public TViewObj {
 public:
  // Clears the process-wide array and sun pointers (a new stage's lights are about to load).
  explicit TLightCommon(const char* name = "<TLightCommon>");

  // Finds both arrays, publishes them and the sun position, and takes the copies.
  void afterLoad() override;
  // 0x80: a plain light at entry 0 into GX lights 0 to 2; 0x20: setLight (view, 0).
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  virtual GXColor getLightColor(std::int32_t i) const;
  virtual GXColor getAmbientColor(std::int32_t i) const;
  virtual Vec getLightPosition(std::int32_t i) const;
  // Loads the diffuse light of entry 2i into GX light 0, its specular light into GX light 2 and
  // ambient i into channel 0.
  virtual void setLight(const TGfxContext& view, std::int32_t i);

  float mShininess = 50.0f;
  float mAlphaMultiplier = 1.0f;
  float mAmbientAlphaScale = 1.0f;
  float mLightAlphaScale = 1.0f;
  std::int32_t mAmbientBase = 0;
  std::int32_t mLightBase = 0;
  std::uint8_t mUseCopies = 0;
  GXColor mAmbientCopies[2] = {};
  GXColor mColorCopies[4] = {};
  std::uint8_t mUsePositionCopies = 0;
  Vec mPositionCopies[4] = {};

 protected:
  enum class Source { kLight, kAmbient };
  // Copy `copy` of the source's copies while they are in use, else the scene's entry `entry` with
  // the source's alpha scale applied.
  GXColor pickColor(Source source, std::int32_t copy, std::int32_t entry) const;
  // Entry k of either array as the scene holds it; a missing array or an index outside it reads
  // as black (or the origin), never outside the array.
  static GXColor lightEntryColor(std::int32_t k);
  static GXColor ambientEntryColor(std::int32_t k);
  static Vec lightEntryPosition(std::int32_t k);
};

// The shadow light: its light pass loads index 1.
class TLightShadow : public TLightCommon {
 public:
  explicit TLightShadow(const char* name = "<TLightShadow>") : TLightCommon(name) {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
};

// The player's light: its light pass loads the index the player publishes, and its colours index
// from the light base and carry the alpha multiplier.
class TLightRuvio : public TLightCommon {
 public:
  explicit TLightRuvio(const char* name = "<TLightRuvio>") : TLightCommon(name) {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  GXColor getLightColor(std::int32_t i) const override;
  GXColor getAmbientColor(std::int32_t i) const override;
};

// The player's light index, published by the player with its other globals.
extern std::int16_t gPlayerLightIndex;

// alpha x scale kept to its low 8 bits, as the console's float-to-integer conversion would
// (saturating, NaN as 0).
std::uint8_t scaleLightAlpha(std::uint8_t alpha, float scale);

// The scene's "Light Group" and "Ambient Group" arrays, looked up now; null where the scene lacks one.
const TLightAry* findSceneLightArray();
const TAmbAry* findSceneAmbientArray();
// The arrays the last light found; null before any light has loaded or when the scene lacks them.
const TLightAry* currentLightArray();
const TAmbAry* currentAmbientArray();
// Entry 0's position of the light array, or null.
const Vec* getSunPosition();
// Forgets the arrays: the stage that held them is being freed.
void forgetLightArrays();
