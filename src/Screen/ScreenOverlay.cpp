// The sunglasses tint and the sun's glare overlay.
#include "Screen/ScreenOverlay.h"

#include <algorithm>

#include "Map/sky/Sun.h"
#include "Player/RuvioAccess.h"
#include "Screen/ScreenCommon.h"
#include "Screen/WipeDraw.h"

namespace {

constexpr std::uint8_t kHubArea = 1;
constexpr std::uint8_t kSunsetArea = 6;
constexpr std::uint32_t kShineTotal = 0x40000;
// Must equal the upper clamp in hubLevel: a larger count would make the factor there negative.
constexpr float kAllShines = 120.0f;
constexpr std::uint8_t kGlare[4] = {0x87, 0x87, 0x87, 0};
constexpr std::uint8_t kSunsetGlare[4] = {72, 48, 0, 255};

// Packs the bytes as red, green, blue, alpha from the high byte down, the order faderQuad is
// given.
std::uint32_t word(const std::uint8_t (&c)[4]) {
  return std::uint32_t{c[0]} << 24 | std::uint32_t{c[1]} << 16 | std::uint32_t{c[2]} << 8 | c[3];
}

}  // namespace

TScreenOverlay::TScreenOverlay(const char* name, const std::uint8_t (&rgba)[4])
    : TViewObj(name), mColor{rgba[0], rgba[1], rgba[2], rgba[3]}, mWorld(&stageScreenWorld()) {}

void TScreenOverlay::draw(const ZTLRect& rect, const std::uint8_t (&rgba)[4]) {
  if (rgba[3] == 0) return;
  faderFlatSetup();
  faderQuad(rect.x1, rect.y1, rect.x2, rect.y2, word(rgba));
}

std::uint8_t SunGlass::hubLevel() const {
  if (mWorld->area() != kHubArea) return 0;
  // A save's shine count is outside data: outside 0..120 it would wrap the byte.
  const float shines = static_cast<float>(std::clamp(mWorld->flag(kShineTotal), 0, 120));
  const float span = static_cast<float>(mSunAlphaUpper - mSunAlphaLower);
  // With the default bounds 60 and 0, 30 shines give (1 - 30/120) * 60 = 45, and 120 shines give
  // 0.
  return static_cast<std::uint8_t>(mSunAlphaLower + static_cast<std::int32_t>((1.0f - shines / kAllShines) * span));
}

void SunGlass::afterLoad() { mColor[3] = hubLevel(); }

void SunGlass::changeSunglass(std::int32_t mode, std::int32_t changing) {
  const std::uint8_t hub = hubLevel();
  // The ends come from the two fixed levels, not from the alpha now showing. Outside the hub area
  // the hub level is 0, so mode 2 fades from 0 to kDarkAlpha.
  mFadeStart = mode == 2 ? hub : kDarkAlpha;
  mFadeTarget = mode == 2 ? kDarkAlpha : hub;
  mFadeRunning = static_cast<std::uint8_t>(changing);
  mFadeCounter = 0;
}

void SunGlass::stepChange() {
  if (mFadeRunning == 0) return;
  // A length of 0 or less ends the change at once, which also keeps the division below from a zero
  // divisor.
  if (mFadeLength <= 0 || mFadeCounter >= mFadeLength) {
    mColor[3] = mFadeTarget;
    mFadeRunning = 0;
    return;
  }
  const float difference = static_cast<float>(mFadeTarget - mFadeStart);
  // From 60 to 100 over 100 passes, counter 50 gives 60 + 40 * 50 / 100 = 80. The first pass shows
  // the start level, and the target is set on the pass after the counter reaches the length.
  const float alpha = static_cast<float>(mFadeStart) +
                      difference * static_cast<float>(mFadeCounter) / static_cast<float>(mFadeLength);
  mColor[3] = static_cast<std::uint8_t>(static_cast<std::int32_t>(alpha));
  ++mFadeCounter;
}

void SunGlass::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Stepping precedes drawing, so a call with both flags shows the new alpha.
  if ((passFlags & kZSGPassControl) != 0) stepChange();
  if ((passFlags & kZSGPassDraw) != 0) draw(context.viewportRect, mColor);
}

Solvane::Solvane(const char* name) : TScreenOverlay(name, kGlare) {}

void Solvane::afterLoad() {
  // Replaces all four bytes, but follow overwrites the alpha on the next control pass; the colour
  // is what lasts.
  if (mWorld->area() == kSunsetArea) std::copy(std::begin(kSunsetGlare), std::end(kSunsetGlare), mColor);
}

void Solvane::follow(std::int32_t glare, bool looking) {
  mColor[3] = static_cast<std::uint8_t>(std::clamp(glare, 0, 255));
  // mShown stays 1 while the player keeps looking, so the burst starts once per look and is armed
  // again when the look ends.
  if (looking && mShown == 0) {
    mShown = 1;
    startScreenEffect(kLookEffect, kLookEffectX, kLookEffectY);
  } else if (!looking) {
    mShown = 0;
  }
}

void Solvane::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Drawing comes first here, so a call with both flags shows the alpha left by the previous
  // control pass.
  if ((passFlags & kZSGPassDraw) != 0) draw(context.viewportRect, mColor);
  if ((passFlags & kZSGPassControl) != 0) {
    const TSunMgr* sun = TSunMgr::current();
    follow(sun != nullptr ? sun->getDazzle() : 0, isPlayerStatus20338());
  }
}
