// The two full-screen overlays the scene files make: the sunglasses tint, which fades between the
// hub's resting level and a dark level, and the sun's glare, whose alpha follows the sun.
#pragma once

#include <cstdint>

#include "Zscene/ZSGViewObj.h"

class TScreenWorld;

// The layout both overlays share.
class TScreenOverlay : public TViewObj {
public:
  TScreenOverlay(const char* name, const std::uint8_t (&rgba)[4]);

  // One quad over the rectangle in the colour, source-alpha blended; nothing at alpha 0.
  static void draw(const ZTLRect& rect, const std::uint8_t (&rgba)[4]);

  void* mLoaded = nullptr;
  std::uint8_t mColor[4];  // the alpha is the current one
  std::uint8_t mDrawModes[4] = {0, 3, 0, 0};
  std::uint8_t mFadeTarget = 0;  // written when a change starts
  std::uint8_t mFadeStart = 0;
  std::uint8_t mSunAlphaUpper = 60;  // the hub's tint with no shines
  std::uint8_t mSunAlphaLower = 0;   // and with all of them
  std::uint16_t mValue = 100;
  std::int16_t mFadeLength = 100;
  std::uint16_t mFadeCounter = 0;
  std::uint8_t mFadeRunning = 0;  // the in-stage director waits while it is set
  // The area and the flags it reads; tests give their own.
  TScreenWorld* mWorld;
};

class SunGlass : public TScreenOverlay {
public:
  // The alpha the change fades to from the hub's level.
  static constexpr std::uint8_t kDarkAlpha = 100;

  SunGlass(const char* name, const std::uint8_t (&rgba)[4]) : TScreenOverlay(name, rgba) {}
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // The resting tint: in the hub area it falls from the upper bound at no shines to the lower at
  // all 120; 0 elsewhere.
  std::uint8_t hubLevel() const;
  // Mode 2 fades from the hub's level to the dark level, any other mode back; `changing` starts
  // the change (0 only sets its ends).
  void changeSunglass(std::int32_t mode, std::int32_t changing);
  // One movement pass of a running change: the last pass shows the target and ends it.
  void stepChange();
};

class Solvane : public TScreenOverlay {
public:
  // The burst started when the player starts looking into the sun, and where.
  static constexpr std::int32_t kLookEffect = 0x200;
  static constexpr float kLookEffectX = 300.0f, kLookEffectY = 224.0f;

  explicit Solvane(const char* name);
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // The movement pass with the sun's glare and whether the player looks into the sun now.
  void follow(std::int32_t glare, bool looking);

  std::uint8_t mShown = 0;  // the looking status was seen
};
