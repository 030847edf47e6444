// The root fader's stand-in: a plain cover of one colour whose opacity runs linearly over the
// wipe's time; every wipe kind fades in or out.
#include <algorithm>
#include <cmath>

#include "StandIn/StandIns.h"
#include "nimbus/gx/gx.h"
#include "port/console/mtx/mtx.h"

namespace {

enum : std::uint32_t { kBlend = 1, kFactorZero = 0, kFactorOne = 1, kFactorSrcAlpha = 4, kFactorInvSrcAlpha = 5 };
enum : std::uint32_t { kNoCull = 0, kColor0A0 = 4, kPassColor = 4, kNone = 255, kCompareAlways = 7 };

// The wipes that open a picture: the stage entries (1, 7), the mark wipe and the fade-ins.
bool fadesIn(std::int32_t kind) {
  return kind == 1 || kind == 7 || kind == ScrnFader::kWipeMark || kind == ScrnFader::kWipeFadeIn || kind == 16;
}

}  // namespace

ScrnFader::ScrnFader(std::uint32_t rgba, float speed, const char* name) : TViewObj(name), mColor(rgba), mSpeed(speed) {}

// Starts a wipe from its beginning and drops one still running. Both times are turned into numbers
// of update calls through mSpeed, with the fraction cut off: at a speed of 60, a time of 0.5 gives
// 30 updates.
void ScrnFader::requestWipe(std::int32_t kind, float time, float delay) {
  mDelay = static_cast<std::int32_t>(delay * mSpeed);
  // At least one update, because draw divides by the duration.
  mDuration = std::max(1, static_cast<std::int32_t>(time * mSpeed));
  mElapsed = 0;
  mState = fadesIn(kind) ? kFadingIn : kFadingOut;
}

// Sets the state at once, without a fade. With the counters cleared, a covered or shown screen
// stays so until the next requestWipe, as update leaves those states alone.
void ScrnFader::setState(std::uint8_t state) {
  mState = state;
  mDelay = mDuration = mElapsed = 0;
}

void ScrnFader::update() {
  if (mState != kFadingIn && mState != kFadingOut) return;
  // While the delay runs mElapsed stays 0, so a pending fade in keeps the screen fully covered and
  // a pending fade out draws nothing yet.
  if (mDelay > 0) {
    --mDelay;
    return;
  }
  // With a duration of 30 and no delay, the 30th update ends the fade: a fade in rests at kShown,
  // a fade out at kCovered.
  if (++mElapsed >= mDuration) mState = mState == kFadingIn ? kShown : kCovered;
}

void ScrnFader::draw(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  float cover = 0.0f;
  switch (mState) {
    case kCovered: cover = 1.0f; break;
    case kShown: return;
    // The cover thins as time passes: 10 of 30 updates leave 0.667, which becomes alpha 170 below.
    case kFadingIn: cover = 1.0f - static_cast<float>(mElapsed) / static_cast<float>(mDuration); break;
    case kFadingOut: cover = static_cast<float>(mElapsed) / static_cast<float>(mDuration); break;
    default: return;
  }
  // The clamp keeps the result within 0 to 255, so that it fits the colour's low byte.
  const auto alpha = static_cast<std::uint32_t>(std::lround(std::clamp(cover, 0.0f, 1.0f) * 255.0f));
  if (alpha == 0) return;
  Mtx identity;
  MTXMakeIdentity(identity);
  GXUploadPosMatrix(identity, 0);
  GXSelectPosMatrix(0);
  GXSetFaceCulling(kNoCull);
  // Depth is neither tested nor written, so the quad covers what was drawn before it, whatever its
  // depth.
  GXSetDepthTest(false, kCompareAlways, false);
  GXSetBlendState(kBlend, kFactorSrcAlpha, kFactorInvSrcAlpha, 0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetColorChannelCount(1);
  // Vertex colour as the material, no lighting.
  GXConfigureColorChannel(kColor0A0, false, 0, 1, 0, 0, 2);
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, kNone, kNone, kColor0A0);
  GXSetTevStagePreset(0, kPassColor);
  // The fade's opacity replaces the low byte of mColor, so an alpha given to the constructor has
  // no effect: 0x102030FF at alpha 170 is drawn as 0x102030AA.
  const std::uint32_t color = (mColor & 0xFFFFFF00u) | alpha;
  const auto x1 = static_cast<std::int16_t>(x);
  const auto y1 = static_cast<std::int16_t>(y);
  const auto x2 = static_cast<std::int16_t>(x + width);
  const auto y2 = static_cast<std::int16_t>(y + height);
  GXBegin(GX_QUADS, 0, 4);
  GXVtxPos3s16(x1, y1, 0);
  GXVtxClr1u32(color);
  GXVtxPos3s16(x2, y1, 0);
  GXVtxClr1u32(color);
  GXVtxPos3s16(x2, y2, 0);
  GXVtxClr1u32(color);
  GXVtxPos3s16(x1, y2, 0);
  GXVtxClr1u32(color);
  GXEnd();
  // What draws next expects no blending.
  GXSetBlendState(0, kFactorOne, kFactorZero, 0);
}

void setWipeScreenSize(std::int32_t, std::int32_t) {}

std::int32_t wipeCheckMarkPause() { return 2; }
