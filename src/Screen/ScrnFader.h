// The screen faders: the root fader and the faders of scene files cover and uncover the screen
// with a plain fade (a full-screen quad or four closing bands) or one of the wipes. Callers queue a
// request and poll the state; the transition starts in the fader's own next update.
#pragma once

#include <cstdint>

#include "Zscene/ZSGViewObj.h"

class ZSPInputStream;

class ScrnFader : public TViewObj {
public:
  // mState
  enum : std::int32_t { kClosed = 0, kOpen = 1, kOpening = 2, kClosing = 3 };
  // Transition kinds: 0 to 13 are wipes.
  enum : std::int32_t {
    kWipeIrisOpen = 1,
    kWipeIrisClose = 2,
    kWipeCornerClose = 4,
    kWipeMark = 12,
    kWipeGameOver = 13,
    kFadeIn = 14,
    kFadeOut = 15,
    kBorderFadeIn = 16,
    kBorderFadeOut = 17,
    kNone = 18,
  };

  struct TColor {
    std::uint8_t r, g, b, a;
  };
  struct TRequest {
    std::int32_t kind;
    float time;   // seconds
    float delay;  // seconds
  };

  // The colour as the word 0xRRGGBBAA; the frame rate of the owner converts seconds to frames.
  ScrnFader(std::uint32_t rgba, float frameRate, const char* name);

  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  virtual void update();
  // The rectangle's corners (x1, y1) and (x2, y2); vertices take their low 16 bits.
  virtual void draw(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

  void requestWipe(std::int32_t kind, float time, float delay);
  void requestFadeIn(float time);
  void requestFadeOut(float time);
  // Red, green and blue above 210 become 210; the alpha is the next fade step's.
  void setColor(std::uint32_t rgba);
  // Open (1) or closed (0) at once, dropping the queued request; other values are ignored.
  void setFadeState(std::int32_t state);
  static void setWipeScreenSize(std::int32_t width, std::int32_t height);
  void startWipe(TRequest& request);
  void startFadeIn(std::int32_t frames);
  void startFadeOut(std::int32_t frames);

  std::uint16_t mFadeFrames = 0;
  std::uint16_t mFadeCount = 0;
  float mFrameRate;
  TColor mColor;
  std::uint8_t mBorderStyle = 0;
  std::int32_t mState = kClosed;
  TRequest mRequest = {kNone, 0.0f, 0.0f};
  std::int32_t mKind = kFadeIn;
};

class ShineFader : public ScrnFader {
public:
  using ScrnFader::ScrnFader;

  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void update() override;
  // Only from the open state: a fade out of `frames` steps whose alpha waits `holdFrames` steps.
  bool startDelayedFadeOut(std::int32_t frames, std::int32_t holdFrames);

  std::uint16_t mHoldFrames = 0;
};
