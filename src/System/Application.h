// The game's main and the one application object: the machine-wide game services and the state
// machine that runs one director at a time.
#pragma once

#include <cstdint>

#include "port/console/os/os_thread.h"

class ProgSelect;
class RSound;
class ScrnFader;
class TCardSaveAgent;
class TDirector;
class TFrameDisplay;
class TNameRef;
class TPlayerPad;
class TRumbleManager;
class ZCOHeap;
class ZCOMemArchive;
class ZTLFontBase;

// Does not return: the process ends in TApplication::finalize.
int gameMain();

class TApplication {
public:
  enum : std::uint8_t {
    kStateBoot = 2,
    kStateLogo = 3,
    kStateOpening = 4,
    kStateStage = 5,
    kStateMovie = 6,
    kStateEnd = 7,
    kStateScenarioSelect = 8,
    kStateTestSelect = 9,
  };
  // mFlags.
  enum : std::uint8_t { kFieldRendering = 0x1, kResetWithoutDisc = 0x2 };
  // A disc error message code: 'e', 'm', '_', then the digit.
  static constexpr std::uint32_t discMessageCode(int digit) {
    return 0x656D5F30u + static_cast<std::uint32_t>(digit);
  }

  TApplication();

  void initialize();
  // Runs states until 7; at once when the state is 7 on entry.
  void proc();
  // The frame loop of one state: the first result of 2 or more.
  std::int32_t runDirectorFrames();
  // One frame of it; `result` is the previous frame's, kept while a disc error is shown.
  std::int32_t runOneFrame(std::int32_t result);
  void loadSystemData();
  void loadCommonData();
  bool isIntroMovieDue();
  // 0, or the message code of the disc error drawn this frame.
  std::uint32_t checkDiscError();
  [[noreturn]] void finalize();
  bool drawInterpolatedFrame();
  ZCOMemArchive* mountStageSceneArchive();
  void reloadLanguageArchives();

  // The bodies of the boot loader thread.
  static void* loadBootArchive(void* application);
  static void* loadGameArchives(void* application);

  // Whether the port of player 1 (pad 1) has a reset request.
  bool player1ResetRequested() const;
  // The reset-request mask: bit n for port n.
  std::uint16_t resetRequests() const { return mResetRequests; }
  TCardSaveAgent* cardAgent() const { return mCardAgent; }
  // Starts a loader body on the one loader thread record and its stack (priority 17, not
  // detached), with the application as its argument unless another is given.
  void startLoader(void* (*body)(void*), void* argument = nullptr);
  bool loaderHasEnded();
  // The frame loop's test tooling; true when the multiplayer step is due.
  bool runFrameTooling();
  // The tooling's move log after each game frame (logic step) of a stage, numbered by the stage.
  void traceMoveStep(std::uint32_t gameFrame);
  // The loader's result.
  void* joinLoader();

  TDirector* mDirector;
  std::uint8_t mState;
  std::uint8_t mPrevArea, mPrevScenario;
  std::uint16_t mPrevAux;
  std::uint8_t mCurArea, mCurScenario;
  std::uint16_t mCurAux;
  std::uint8_t mNextArea, mNextScenario;
  std::uint16_t mNextAux;
  std::uint32_t mMovieNo;
  TFrameDisplay* mDisplay;
  TPlayerPad* mPads[4];
  TNameRef* mStageArchiveNames;
  ScrnFader* mFader;
  std::uint8_t mSaveFileIndex;
  ZCOHeap* mHeap;
  std::uint8_t mFlags;

  // Module state of the application.
  OSThreadRecord mLoaderThread;
  void* mLoaderStack;
  void* mBootMemory;
  std::uint16_t mResetRequests;
  // The card agent's result of the header read at start, kept across the unmount that follows it.
  std::int32_t mCardHeaderResult = -3;
  std::uint8_t mLogoDone;  // bit 0: the logo director returned 4; bit 1: the second loader joined
  void* mBootImage;
  void* mHeroImage;
  void* mCommonImage;
  void* mStageListImage;
  ZTLFontBase* mGameFont;
  ZTLFontBase* mRomFont;
  RSound* mSound;
  TCardSaveAgent* mCardAgent;
  TRumbleManager* mRumble;
  ZCOMemArchive* mBootArchive;
  ZCOMemArchive* mCommonArchive;
  ZCOMemArchive* mHeroArchive;
  void* mLanguageBuffer;
  ZCOMemArchive* mLanguageArchive;
  std::int32_t mLoadedLanguage;
  // A stage's data could not be loaded: from the next state on, the frame loop shows the fatal
  // disc message (as a drive that cannot read reports it) instead of running directors, since the
  // opening would only lead back to the same stage.
  bool mDataError;

private:
  void destroyDirector();
  std::int32_t runDirectorState();
  void frame2D(bool stepFader);
};

// The one application; its constructor runs before the game's main.
extern TApplication gApplication;
