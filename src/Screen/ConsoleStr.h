// The console strings: the big animated texts of a stage (ready-go, clear, miss), one picture per
// letter flying along curves, and the stage intro with the stage and scenario names between two
// mask bars, followed by two wipe panels that slide apart.
#pragma once

#include <cstdint>

#include "Screen/PaneAnim.h"
#include "Screen/ScreenCommon.h"
#include "Zscene/ZSGViewObj.h"

class Z2DScreen;
class Z2DTextBoxPane;
class ZTLFontBase;

// The letters a build loads of the ready-go, clear and miss words: fixed in the US and Japanese
// builds, by the language (0 to 4) in the European one; null for a European language out of range.
struct TBigTextLetters {
  std::int32_t readyGo, clear, miss;
};
const TBigTextLetters* bigTextLetters(bool us, bool japan, std::int32_t language);

class ConsoleStr : public TViewObj {
public:
  enum : std::int32_t { kIdle = 0, kReadyGo = 1, kClear = 2, kMiss = 3, kIntro = 4 };
  // Intro phases the director waits for: the screen covered, and the wipes finished.
  enum : std::int32_t { kIntroCovered = 4, kIntroDone = 6 };
  static constexpr std::int32_t kMaxReadyGo = 11, kMaxClear = 11, kMaxMiss = 12, kTrailPoints = 16;

  explicit ConsoleStr(const char* name);

  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // The letters, masks and texts of the two screens, for the world's language and area.
  void bind(Z2DScreen* bigText, Z2DScreen* intro, ZTLFontBase* font);

  void appearReadyGo();
  void launchClearDemo();
  void showMissText();
  void startIntro();
  void closeIntro(bool quick);
  void startIntroWipes();
  float frameScale() const;

  // The director's names for the same operations.
  void startTitle(std::uint16_t quick) { closeIntro(quick != 0); }
  void showTitle() { startIntro(); }
  void beginPlay() { appearReadyGo(); }
  void endStartCamera() { startIntroWipes(); }
  void startMiss() { showMissText(); }

  bool animateReadyGo(float t);
  bool animateClear(std::int32_t u);
  bool animateMiss(std::int32_t u);
  void step();

  TScreenWorld* mWorld;
  std::int32_t mReadyGoCount = kMaxReadyGo, mClearCount = kMaxClear, mMissCount = kMaxMiss;
  std::int32_t mMissAngles[kMaxMiss] = {};
  Z2DScreen* mBigText = nullptr;
  Z2DScreen* mIntroScreen = nullptr;
  float mTime = 0.0f;
  std::int32_t mIntroCounter = 0;
  std::int32_t mClearDelay = 180;
  TCurvePane mReadyGo[kMaxReadyGo];
  std::int32_t mTrails[kMaxReadyGo][22][2] = {};
  TCurvePane mClear[kMaxClear];
  TCurvePane mMissLetters[kMaxMiss];
  TAnimPane mMasks[2];
  TAnimPane mWipes[2];
  Z2DTextBoxPane* mIntroTexts[2] = {};
  std::uint8_t mCloseRequested = 0;
  std::uint8_t mSparklesPaused = 0;
  TScreenSparkle mSparkles[kMaxReadyGo];
  std::int32_t mState = kIdle;
  std::int32_t mIntroPhase = 7;

private:
  void draw(TGfxContext& context);
};
