// The movie and ending director: plays the application's movie full screen, lets a movie seen
// before be skipped, chains the story movies that belong together and opens the save screen after
// the ending and after two story movies. Its result is the application's next state.
#pragma once

#include <cstdint>

#include "System/Director.h"

#include "Zscene/ZSGViewObj.h"

class TCardSave;
class Z2DPaneNode;
class Z2DScreen;
class ZCOMemArchive;
class TFrameDisplay;
class THPRender;
class TPlayerPad;

// One frame's decision, apart from the objects it acts on.
struct MovieFrameIn {
  std::int32_t phase = 0;
  std::uint32_t movie = 0;
  bool skipAllowed = false;   // seen before, or the skip-cutscenes option
  bool skipPressed = false;   // start, A or B newly pressed
  std::uint8_t faderState = 0;
  std::int32_t playerState = 0;
  std::int32_t saveResult = 0;  // the save screen's, in phases 3 and 4
  std::int32_t shines = 0;
  bool resetRequested = false;  // on the pad's port
  bool resetPending = false;    // requested, the card agent idle, and not yet handled
};
struct MovieFrameOut {
  std::int32_t phase = 0;
  std::int32_t result = 1;
  std::uint32_t movie = 0;
  bool markSeen = false;
  bool grantLastShine = false;
  bool titleAreaNext = false;  // next area 15, scenario 0
  bool coverFader = false;
  bool handleReset = false;
};
MovieFrameOut stepMovieFrame(const MovieFrameIn& in);

// The ending texts over the last two movies: fade in, hold, fade out.
class EndingString : public TViewObj {
public:
  enum : std::uint8_t { kHidden = 0, kFadingIn = 1, kHolding = 2, kFadingOut = 3 };
  explicit EndingString(Z2DScreen* screen);
  // Movie 16 shows "tx_1", movie 17 "tx_2"; then the fade-in starts.
  void selectText(std::uint32_t movie);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  Z2DScreen* mScreen;
  Z2DPaneNode* mRoot;
  std::uint8_t mPhase = kHidden;
  std::int32_t mHold = 0;
};
// One movement step of the ending texts' fade.
void stepEndingFade(std::uint8_t& phase, std::uint8_t& alpha, std::int32_t& hold);

class TMovieDirector : public TDirector {
public:
  enum : std::uint16_t { kFlagJoined = 0x1, kFlagResetHandled = 0x2 };

  ~TMovieDirector() override;
  void setup(TFrameDisplay* display, TPlayerPad* pad);
  std::int32_t runFrame() override;

  std::uint8_t mPlayStarted = 1;
  std::int32_t mPhase = 0;
  TPlayerPad* mPad = nullptr;
  TCardSave* mCardSave = nullptr;
  std::uint16_t mFlags = 0;
  EndingString* mEnding = nullptr;
  ZCOMemArchive* mEndSave = nullptr;
  ZCOMemArchive* mSubtitles = nullptr;
  std::uint32_t mFrameCounter = 0;
  THPRender* mRender = nullptr;
  // The subtitles and the movie's rumble, hidden when the movie stops or resets.
  TViewObj* mSubtitle = nullptr;
  TViewObj* mMovieRumble = nullptr;
  TFrameDisplay* mDisplay = nullptr;
  void* mBuffer = nullptr;
  bool mOpened = false;
  bool mLoaderRunning = false;

private:
  static void* loaderMain(void* director);
  std::int32_t loadMovie();
  void enterPhase(std::int32_t phase, bool reset);
  void hideMovieSideObjects();
};
