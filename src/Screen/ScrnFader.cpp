/*
 * Covers and uncovers the screen with fades, border bands or shaped wipes. A request waits in
 * mRequest until update has counted down its delay, then startWipe picks the kind and moves the
 * state to opening or closing. Fades advance in update, whereas wipes advance in draw, so a wipe
 * needs draw passes to finish. The closed state draws a full cover and the open state draws
 * nothing. ShineFader reuses the drawing but steps its own fade out, with a hold before it.
 */
#include "Screen/ScrnFader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Screen/Wipe.h"
#include "Screen/WipeDraw.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os.h"
#include "port/retrace.h"

namespace {

constexpr std::uint8_t kMaxChannel = 210;

std::uint8_t limitChannel(std::uint32_t value) {
  // Keeps the low byte and then caps it, so 255 becomes 210 and 100 stays 100.
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(value & 0xFF, kMaxChannel));
}

ScrnFader::TColor colorFromWord(std::uint32_t rgba) {
  return {static_cast<std::uint8_t>(rgba >> 24), static_cast<std::uint8_t>(rgba >> 16),
          static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba)};
}

std::uint32_t wordOf(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return static_cast<std::uint32_t>(r) << 24 | static_cast<std::uint32_t>(g) << 16 |
         static_cast<std::uint32_t>(b) << 8 | a;
}

// The count a reversed fade restarts from: the level it has reached, on the new length. A fade
// whose old length is 0 (a scene fader loaded with 0 frames and reversed before its first update)
// counts as one step long.
std::uint16_t reversedCount(std::int32_t frames, std::uint16_t oldFrames, std::uint16_t oldCount) {
  const std::int32_t length = oldFrames == 0 ? 1 : oldFrames;
  // Closing at count 10 of 30 is a third covered; reversed over 20 frames it gives 20 * (30 - 10)
  // / 30 = 13, about two thirds through opening and so near the same level.
  return static_cast<std::uint16_t>(frames * (static_cast<std::int32_t>(oldFrames) - oldCount) / length);
}

// KVR_PORT_TRACE containing "talk": a requested wipe's start with the program frame (as
// KVR_PORT_SHOT counts), so that the screens' run tests know from when it covers their texts.
void traceWipeStart(std::int32_t kind) {
  static const bool trace = [] {
    const char* t = std::getenv("KVR_PORT_TRACE");
    return t != nullptr && std::strstr(t, "talk") != nullptr;
  }();
  if (trace) OSPrintReport("[screen] fader: wipe %d starts at frame %u\n", kind, port::frame_count());
}

}  // namespace

ScrnFader::ScrnFader(std::uint32_t rgba, float frameRate, const char* name)
    : TViewObj(name), mFrameRate(frameRate), mColor(colorFromWord(rgba)) {
  wipeInit(640, 480);
}

void ScrnFader::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  // The reads follow the stream's order: name, frame count, then four colour bytes. The fade
  // starts only if the state is closed or closing; alpha is stored without the cap.
  startFadeIn(static_cast<std::int32_t>(ZSGReadU32(stream)));
  const std::uint8_t r = ZSGReadU8(stream);
  const std::uint8_t g = ZSGReadU8(stream);
  const std::uint8_t b = ZSGReadU8(stream);
  const std::uint8_t a = ZSGReadU8(stream);
  mColor = {limitChannel(r), limitChannel(g), limitChannel(b), a};
}

void ScrnFader::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassControl) != 0) update();
  if ((passFlags & kZSGPassDraw) != 0) draw(0, 0, 640, 480);
}

void ScrnFader::update() {
  if (mRequest.kind != kNone) {
    // The delay is in seconds and each update takes off one frame's worth. A delay of 0 starts in
    // this same update, and a fade then also takes its first step below.
    mRequest.delay = std::max(0.0f, mRequest.delay - 1.0f / mFrameRate);
    if (mRequest.delay <= 0.0f) {
      // Traced before the start, because startWipe clears the kind through its reference.
      traceWipeStart(mRequest.kind);
      startWipe(mRequest);
      mRequest.kind = kNone;
    }
  }
  // Done before the kind test so that a closed wipe gets full alpha too.
  if (mState == kClosed) mColor.a = 255;
  if (mKind < kFadeIn || mKind > kBorderFadeOut) return;
  // One more than the frame count, so a fade of 0 frames does not divide by zero.
  const std::int32_t steps = mFadeFrames + 1;
  switch (mState) {
    case kClosing:
      ++mFadeCount;
      // With 3 frames the alpha runs 63, 127, 191, 255, and the state becomes closed on the fourth
      // update.
      mColor.a = static_cast<std::uint8_t>(mFadeCount * 255 / steps);
      if (mFadeCount > mFadeFrames) mState = kClosed;
      break;
    case kOpening:
      // Alpha is taken before counting, so opening begins at 255. With 3 frames it runs 255, 192,
      // 128, 64; the remaining 64 is not seen, because draw skips the open state.
      mColor.a = static_cast<std::uint8_t>(255 - mFadeCount * 255 / steps);
      ++mFadeCount;
      if (mFadeCount > mFadeFrames) mState = kOpen;
      break;
    case kClosed:
      mColor.a = 255;
      break;
    default:
      break;
  }
}

void ScrnFader::draw(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  if (mState == kOpen) return;
  if (mState == kClosed) {
    faderFlatSetup();
    faderQuad(x1, y1, x2, y2, wordOf(mColor.r, mColor.g, mColor.b, 255));
    return;
  }
  if (mKind == kFadeIn || mKind == kFadeOut) {
    if (mColor.a == 0) return;
    faderFlatSetup();
    faderQuad(x1, y1, x2, y2, wordOf(mColor.r, mColor.g, mColor.b, mColor.a));
    return;
  }
  if (mKind == kBorderFadeIn || mKind == kBorderFadeOut) {
    if (mColor.a == 0) return;
    faderFlatSetup();
    // The bands are given the alpha alone; mColor's red, green and blue play no part.
    faderBands(x1, y1, x2, y2, mColor.a);
    return;
  }
  // The state changes here, so update sees a finished wipe on its next call.
  if (wipeUpdate(mFrameRate) == kWipeDone) mState = wipeKindType(mKind) != 0 ? kOpen : kClosed;
}

void ScrnFader::requestWipe(std::int32_t kind, float time, float delay) { mRequest = {kind, time, delay}; }

// Border style 0 asks for the plain fade, and each step of the style moves the kind by two. The
// kind is fixed now, before startWipe resets the style.
void ScrnFader::requestFadeIn(float time) { mRequest = {kFadeIn + 2 * mBorderStyle, time, 0.0f}; }

void ScrnFader::requestFadeOut(float time) { mRequest = {kFadeOut + 2 * mBorderStyle, time, 0.0f}; }

void ScrnFader::setColor(std::uint32_t rgba) {
  const TColor c = colorFromWord(rgba);
  mColor = {limitChannel(c.r), limitChannel(c.g), limitChannel(c.b), c.a};
}

void ScrnFader::setFadeState(std::int32_t state) {
  // The two moving states are refused, since they need a count and a length to go with them.
  if (state != kClosed && state != kOpen) return;
  mColor.a = state == kOpen ? 0 : 255;
  mState = state;
  // Drops a waiting request, which would otherwise start later and undo the state set here.
  mRequest.kind = kNone;
}

void ScrnFader::setWipeScreenSize(std::int32_t width, std::int32_t height) {
  wipeInit(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
}

void ScrnFader::startFadeIn(std::int32_t frames) {
  if (mState == kClosing) {
    mFadeCount = reversedCount(frames, mFadeFrames, mFadeCount);
  } else if (mState == kClosed) {
    mFadeCount = 0;
  } else {
    // Already open or opening: a repeated request neither restarts the fade nor changes its
    // length.
    return;
  }
  mState = kOpening;
  mFadeFrames = static_cast<std::uint16_t>(frames);
}

void ScrnFader::startFadeOut(std::int32_t frames) {
  if (mState == kOpening) {
    mFadeCount = reversedCount(frames, mFadeFrames, mFadeCount);
  } else if (mState == kOpen) {
    mFadeCount = 0;
  } else {
    return;
  }
  mState = kClosing;
  mFadeFrames = static_cast<std::uint16_t>(frames);
}

void ScrnFader::startWipe(TRequest& request) {
  mBorderStyle = 0;
  mKind = request.kind;
  if (request.kind == kWipeMark) {
    // The old textures are cleared first, so a wipe with one texture does not keep the second of
    // an earlier one.
    wipeClearTextures();
    wipeSetTexture(wipeResource("/subtitle/timg/wipe_m_mark.bti"));
    wipeSetSubTexture(wipeResource("/subtitle/timg/title_mini.bti"));
  } else if (request.kind == kWipeGameOver) {
    wipeClearTextures();
    wipeSetTexture(wipeResource("/cmn2d/wipe_gameover.bti"));
  }
  const auto frames = static_cast<std::int32_t>(request.time * mFrameRate);
  if (request.kind == kFadeIn || request.kind == kBorderFadeIn) {
    startFadeIn(frames);
  } else if (request.kind == kFadeOut || request.kind == kBorderFadeOut) {
    startFadeOut(frames);
  } else if (request.kind >= 0 && request.kind < kFadeIn) {
    wipeStart(request.kind, frames);
    mState = wipeKindType(request.kind) == 1 ? kOpening : kClosing;
    // A wipe has no fade level: a fade that reverses it runs whole.
    mFadeCount = mFadeFrames;
  }
  request.kind = kNone;
}

// Reads the name alone: no frame count or colour follows it, and no fade is started.
void ShineFader::load(ZSPInputStream& stream) { TNameRef::load(stream); }

void ShineFader::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassControl) != 0) update();
  if ((passFlags & kZSGPassDraw) != 0) {
    const ZTLRect& r = context.viewportRect;
    ScrnFader::draw(r.x1, r.y1, r.x2, r.y2);
  }
}

void ShineFader::update() {
  switch (mState) {
    case kClosed:
      mColor.a = 255;
      break;
    case kOpen:
      mColor.a = 0;
      break;
    case kClosing:
      ++mFadeCount;
      if (mFadeCount > mFadeFrames + mHoldFrames) {
        mState = kClosed;
        mBorderStyle = 0;
      } else if (mFadeCount > mHoldFrames) {
        // With a hold of 10 and 4 frames, counts 11 to 14 give 0, 63, 127 and 191, and count 15
        // closes. During the hold the alpha is left alone.
        mColor.a = static_cast<std::uint8_t>((mFadeCount - 1 - mHoldFrames) * 255 / mFadeFrames);
      }
      break;
    default:
      break;
  }
}

bool ShineFader::startDelayedFadeOut(std::int32_t frames, std::int32_t holdFrames) {
  if (mState != kOpen) return false;
  mState = kClosing;
  mFadeCount = 0;
  // At least one frame, because update divides by this value.
  mFadeFrames = static_cast<std::uint16_t>(frames <= 1 ? 1 : frames);
  mHoldFrames = static_cast<std::uint16_t>(holdFrames);
  return true;
}
