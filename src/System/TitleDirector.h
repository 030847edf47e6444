// The test stage-and-movie select of application state 9: a list of the stages by name, then the
// chosen stage's scenarios and extra stages (or its movies), and the start of the chosen one. No
// path of the game leads to the state; it serves for testing.
#pragma once

#include <cstdint>

#include "System/Director.h"
#include "System/TitleSelect.h"

class TFlashPane;
class TFrameDisplay;
class TMenuPlane;
class TPlayerPad;
class Z2DPaneNode;
class Z2DScreen;
class Z2DTextBoxPane;
class ZCOMemArchive;

class TTitleDirector : public TDirector {
public:
  enum : std::uint8_t { kPhaseStages = 0, kPhaseScenarios = 1, kPhaseLeaving = 2 };
  static constexpr const char* kArchivePath = "/data/title.arc";
  // Bytes of the texts of a stage row and of the chosen stage's name pane.
  static constexpr std::uint32_t kStageTextBytes = 64;

  // `archivePath` is the screen's archive on the disc (its root folder "title").
  explicit TTitleDirector(const char* archivePath = kArchivePath);
  ~TTitleDirector() override;

  // Takes the pad into menu mode and starts the loader on the application's loader thread.
  void setup(TFrameDisplay* display, TPlayerPad* pad);
  // 0 while the loader runs, 1 to go on, 5 to start the chosen stage, 6 to play the chosen movie;
  // 4 (back to the opening) when the loader could not build the screen.
  std::int32_t runFrame() override;
  // The loader thread's body: 0 with the screen built, 1 when it cannot be (the reason, naming the
  // file, is kept for runFrame's report line).
  std::int32_t loadTitle();
  // The two lists' selected rows as the area and scenario to start (and the movie, for the movie
  // rows).
  void decideStage();

  std::uint8_t mPhase = kPhaseStages;
  const void* mStageNames = nullptr;  // the stage-name message file, or null
  Z2DPaneNode* mHiddenList = nullptr;
  TFlashPane* mFlash = nullptr;
  float mFrameRate;
  TPlayerPad* mPad = nullptr;
  Z2DTextBoxPane* mStageName = nullptr;
  Z2DScreen* mScreen = nullptr;
  TMenuPlane* mStageList = nullptr;
  TMenuPlane* mScenarioList = nullptr;
  std::uint32_t mArea = 0;
  std::uint32_t mScenario = 0;
  std::uint8_t mLoaderJoined = 0;

  TFrameDisplay* mDisplay = nullptr;
  const char* mArchivePath;
  ZCOMemArchive* mArchive = nullptr;
  bool mLoaderRunning = false;
  char mFailure[160] = {};
  // The scenario rows' text panes ("st_1" to "st_9", "st_a" to "st_k"); null where missing.
  Z2DTextBoxPane* mScenarioRows[kTitleScenarioRows] = {};
  // Frames the current list has been open; -1 once its resting shot was asked for.
  std::int32_t mOpenFrames = 0;

private:
  static void* loaderMain(void* director);
  // KVR_PORT_SELECT_SHOTS: a window shot once a list has rested 30 frames after it opened.
  void restingShot();
  // Records why the screen cannot be built; returns 1.
  std::int32_t fail(const char* format, ...);
};
