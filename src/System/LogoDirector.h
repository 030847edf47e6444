// The boot logos: the maker logo with the build's two-choice video screen, then the sound-mark
// logo; each faded in, shown and faded out.
#pragma once

#include <cstdint>

#include "System/Director.h"
#include "Zscene/ZSGViewObj.h"

class ProgSelect;
class TFrameDisplay;
class TPlayerPad;
class ZTLTexture;

// "Halvorn2D": a textured quad over a rectangle of the 2D layout, in one colour.
class TLogoPicture : public TViewObj {
public:
  TLogoPicture(ZTLTexture* texture, const ZTLRect& rect, std::uint32_t rgba)
      : TViewObj("Halvorn2D"), mTexture(texture), mRect(rect), mColor(rgba) {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  ZTLTexture* mTexture;
  ZTLRect mRect;
  std::uint32_t mColor;  // RGBA, red in the high byte
};

class TLogoDirector : public TDirector {
public:
  TLogoDirector();
  ~TLogoDirector() override;

  void setup(TFrameDisplay* display, TPlayerPad* pad);
  std::int32_t runFrame() override;
  // One step of the maker logo; true when it is over.
  bool stepMakerLogo();

  std::int32_t mPhase = 0;
  std::int32_t mStep = 0;
  TLogoPicture* mLogoPicture = nullptr;
  std::int32_t mCounter = 0;
  float mFrameRate;
  TPlayerPad* mPad = nullptr;
  ZTLTexture* mAudioLogoTexture = nullptr;
  ZTLTexture* mMakerLogoTexture = nullptr;
  ProgSelect* mChoiceScreen = nullptr;
  std::int16_t mHoldFrames = 0;

private:
  bool stepMakerLogoEurope();
  bool stepMakerLogoOther();
  // Steps 2 to 4 of either region: the fade-out (true once it covers the screen), the choice
  // screen until decided, and two seconds on the decision before the fade-out.
  bool stepFadeOrChoice(std::int32_t& step);
  // The hold count of B (held-button bit 0x200), counted up while held and cleared when not.
  void countHold();
  // The common tail of a maker-logo step: a reset forces the fade-out; a change runs its entry.
  void enterStep(std::int32_t step);
};

// The logo's resource paths.
inline constexpr const char* kMakerLogoPath = "/halvorn/timg/halvorn_376x104.bti";
inline constexpr const char* kAudioLogoPath = "/halvorn/timg/title_dolby_mark.bti";
