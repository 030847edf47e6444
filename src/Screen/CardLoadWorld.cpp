// The title screen's stage: the flag store, the sound gate, the in-stage director, the title camera's
// guide, the file-load blocks and the option wall, and the application's card agent.
#include <cstdlib>
#include <string>

#include "Camera/TitleCamera.h"
#include "MapObj/FileLoadBlock.h"
#include "Player/Ruvio.h"
#include "Screen/CardLoad.h"
#include "Screen/OptionMenu.h"
#include "Sound/Bgm.h"
#include "Sound/SoundEffect.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Zstream/ZSPStream.h"
#include "port/build_info.h"
#include "port/console/os/os.h"
#include "port/window_shot.h"
#include "platform/malloc_scope.h"

namespace {

// The application's card agent as the screen sees it.
class TStageCardAgent : public TCardLoadAgent {
public:
  TCardSaveAgent* agent() { return gApplication.cardAgent(); }
  void requestScan(CardSaveSummary* files) override {
    if (agent() != nullptr) agent()->requestScan(files);
  }
  void requestReadSave(std::int32_t file) override {
    if (agent() != nullptr) agent()->requestReadSave(file);
  }
  void requestWriteSave(std::int32_t file) override {
    if (agent() != nullptr) agent()->requestWriteSave(file);
  }
  void requestFormat() override {
    if (agent() != nullptr) agent()->requestFormat();
  }
  void requestCreateFile() override {
    if (agent() != nullptr) agent()->requestCreateFile();
  }
  void requestReadHeader() override {
    if (agent() != nullptr) agent()->requestReadHeader();
  }
  void requestWriteHeader() override {
    if (agent() != nullptr) agent()->requestWriteHeader();
  }
  void unmount() override {
    if (agent() != nullptr) agent()->unmount();
  }
  std::int32_t pollResult() override { return agent() != nullptr ? agent()->pollResult() : TCardSaveAgent::kNoCard; }
  std::int32_t probe() override { return agent() != nullptr ? agent()->probe() : TCardSaveAgent::kNoCard; }
  void loadGame() override {
    TFlagStore* flags = TFlagStore::instance();
    if (agent() == nullptr || flags == nullptr) return;
    ZSPMemoryInputStream stream(nullptr, 0);
    agent()->openDataReader(stream);
    flags->readGameData(stream);
  }
  void readOptions() override {
    TFlagStore* flags = TFlagStore::instance();
    if (agent() == nullptr || flags == nullptr) return;
    ZSPMemoryInputStream stream(nullptr, 0);
    agent()->openOptionReader(stream);
    flags->readOptionData(stream);
  }
  void writeOptions() override {
    TFlagStore* flags = TFlagStore::instance();
    if (agent() == nullptr || flags == nullptr) return;
    ZSPMemoryOutputStream stream(nullptr, 0);
    agent()->openOptionWriter(stream);
    flags->writeOptionData(stream);
  }
  void clearSave() override {
    if (agent() == nullptr) return;
    ZSPMemoryOutputStream stream(nullptr, 0);
    agent()->openDataWriter(stream);
  }
};

// KVR_PORT_CARDLOAD_SHOTS: a window shot at each of the screen's resting moments, numbered
// 1000 x its visit + the moment: 901 every logo piece faded in to 180, 902 every prompt letter
// shown, 903 the score shown for 30 frames, a card state (0 to 53) whose dialog has waited 30
// frames for an answer or a block. The file list's moment also logs the three files' summaries.
class TCardLoadShots {
public:
  void tick(const TCardLoad& screen) {
    if (!mOn) return;
    std::int32_t moment = -1;
    if (screen.mMode == TCardLoad::kModeStart) mPieces = mLetters = false;
    if (screen.mMode == TCardLoad::kModeTitle || screen.mMode == TCardLoad::kModePrompt) {
      bool lettersShown = screen.mTitleStep == 4;
      for (std::int32_t i = 0; i < screen.mPromptCount; ++i) lettersShown = lettersShown && screen.mLetterSteps[i] == 1;
      if (screen.mTitleStep == 3 && !mPieces) {
        mPieces = true;
        moment = 901;
      } else if (lettersShown && !mLetters) {
        mLetters = true;
        moment = 902;
      }
    } else if (screen.mMode == TCardLoad::kModeScore) {
      if (++mScoreFrames == 30) moment = 903;
    } else if (screen.mMode == TCardLoad::kModeFileSelect) {
      mWaited = screen.mState == mState && screen.mPhase == 2 ? mWaited + 1 : 0;
      mState = screen.mState;
      if (mWaited == 30) moment = mState;
    }
    if (screen.mMode != TCardLoad::kModeScore) mScoreFrames = 0;
    if (moment < 0) return;
    if (moment == 19) {
      for (std::int32_t f = 0; f < 3; ++f) {
        const CardSaveSummary& file = screen.mFiles[f];
        OSPrintReport("[screen] file list: file %d state %d, %u saves, %u shines\n", f, file.state, file.saveCount,
                      static_cast<unsigned>(file.shineCount));
      }
    }
    const std::int32_t visit = ++mVisits[moment > 900 ? 54 + moment - 901 : moment];
    // The file name is the host's memory, never the stage heap's.
    const platform::MallocScope hostMemory;
    port::request_window_screenshot("shot_" + std::to_string(1000 * visit + moment) + ".bmp");
    OSPrintReport("[screen] shot %d asked for\n", 1000 * visit + moment);
  }

private:
  bool mOn = std::getenv("KVR_PORT_CARDLOAD_SHOTS") != nullptr;
  bool mPieces = false, mLetters = false;
  std::int32_t mState = -1, mWaited = 0, mScoreFrames = 0;
  std::int32_t mVisits[57] = {};
};

class TStageCardLoadWorld : public TCardLoadWorld {
public:
  bool usBuild() override { return port::build_region() == port::Region::US; }
  bool japanBuild() override { return port::build_region() == port::Region::Japan; }
  std::int32_t flag(std::uint32_t id) override {
    return TFlagStore::instance() != nullptr ? TFlagStore::instance()->getValue(id) : 0;
  }
  bool bit(std::uint32_t id) override { return TFlagStore::instance() != nullptr && TFlagStore::instance()->getBit(id); }
  bool shine(std::int32_t n) override { return TFlagStore::instance() != nullptr && TFlagStore::instance()->hasShine(n); }
  void setBit(bool value, std::uint32_t id) override {
    if (TFlagStore::instance() != nullptr) TFlagStore::instance()->setBit(value ? 1 : 0, id);
  }
  void resetFlags() override {
    if (TFlagStore::instance() != nullptr) TFlagStore::instance()->resetAll();
  }
  void sound(std::uint32_t id) override { startSoundNoPosGated(id); }
  void music(std::uint32_t id) override { RSBgm::startBGM(id); }
  void finishStage(std::uint8_t outcome) override {
    if (TRuvDirector* d = TRuvDirector::current()) d->finishStage(outcome);
  }
  void requestStageChange(std::uint16_t area) override {
    if (TRuvDirector* d = TRuvDirector::current()) d->requestStageChange(area, nullptr);
  }
  void setSaveFile(std::int8_t file) override { gApplication.mSaveFileIndex = static_cast<std::uint8_t>(file); }
  // At the stage's start point and angle, standing: the hero walks the file select from here.
  void playerToStart() override {
    if (gPlayerCurrent != nullptr) gPlayerCurrent->setStartPosition(nullptr, 0.0f);
  }
  void clearPlayerFlag() override {
    if (gPlayerCurrent != nullptr) gPlayerCurrent->mFlags &= ~0x8000u;
  }
  std::int32_t introFramesLeft() override { return title_guide::introFramesLeft(); }
  void cameraToFileSelect() override { title_guide::toFileSelect(); }
  void cameraToScore() override { title_guide::toScore(); }
  void cameraFromScore() override { title_guide::fromScore(); }
  std::int32_t cameraMoveFramesLeft() override { return title_guide::moveFramesLeft(); }
  std::int32_t regionFlag() override { return title_guide::regionFlag(); }
  // The scene's blocks and wall are looked up at each call: nothing is kept past their stage.
  void block(std::int32_t index, std::int32_t call) override {
    FileLoadBlock* block = findFileLoadBlock(index);
    if (block == nullptr) return;
    if (call == kBlockReady) block->setReady();
    if (call == kBlockCopySource) block->setLocked();
  }
  void optionWall(bool solid) override {
    // The screen asks for a passable wall every frame of a free state: only changes are reported.
    if (solid == mWallSolid) return;
    mWallSolid = solid;
    OptionWall* wall = findOptionWall();
    if (wall != nullptr) solid ? wall->enable() : wall->disable();
    OSPrintReport("[screen] option wall %s\n", solid ? "solid" : "passable");
  }
  // The screen's menu; a stage whose archive gave none has nothing to show and nothing changed.
  static TOptionMenu* menu() { return TCardLoad::instance() != nullptr ? TCardLoad::instance()->mOptionMenu : nullptr; }
  bool optionMenuOpen() override { return menu() == nullptr || !menu()->built() || menu()->open(); }
  bool optionMenuClose() override { return menu() == nullptr || !menu()->built() || menu()->close(); }
  bool optionMenuUpdate() override { return menu() == nullptr || !menu()->built() || menu()->update(); }
  std::int32_t optionMenuChanged() override { return menu() != nullptr ? menu()->hasChanged() : 0; }
  void optionMenuSnapshot() override {
    if (menu() != nullptr) menu()->snapshot();
  }
  TCardLoadAgent* card() override { return &mAgent; }
  void tick() override {
    TCardLoad* screen = TCardLoad::instance();
    if (screen == nullptr) return;
    // A title starting afresh has the map's new wall, solid.
    if (screen->mMode == TCardLoad::kModeStart) mWallSolid = true;
    // The camera reports its region from the first box the hero stands in after the move to the
    // file select (until then its region bit is that of no box); each title starts afresh.
    const TTitleCamera* camera = gpTitleCamera;
    if (camera == nullptr || (camera->mFlags & TTitleCamera::kFlagHoldBoxes) != 0) {
      mRegion = -1;
    } else if ((mRegion >= 0 || camera->mBoxLeft > 0) && title_guide::regionFlag() != mRegion) {
      mRegion = title_guide::regionFlag();
      OSPrintReport("[screen] title camera region: %s\n", mRegion == 1 ? "file select" : "option");
    }
    mShots.tick(*screen);
  }

  TStageCardAgent mAgent;
  TCardLoadShots mShots;
  std::int32_t mRegion = -1;
  // The map makes the wall with its collision on.
  bool mWallSolid = true;
};

}  // namespace

namespace title_guide {

std::int32_t introFramesLeft() { return gpTitleCamera != nullptr ? gpTitleCamera->mFirstLeft : 0; }
std::int32_t moveFramesLeft() {
  return gpTitleCamera != nullptr ? gpTitleCamera->mSecondLeft + gpTitleCamera->mPointLeft : 0;
}
std::int32_t regionMoveFramesLeft() { return gpTitleCamera != nullptr ? gpTitleCamera->mBoxLeft : 0; }
std::int32_t regionFlag() {
  return gpTitleCamera != nullptr ? gpTitleCamera->mFlags & TTitleCamera::kFlagToggle : 1;
}
void toFileSelect() {
  if (gpTitleCamera != nullptr) gpTitleCamera->lookAtB();
}
void toScore() {
  if (gpTitleCamera != nullptr) gpTitleCamera->lookAtC();
}
void fromScore() {
  if (gpTitleCamera != nullptr) gpTitleCamera->lookAtBQuick();
}

}  // namespace title_guide

TCardLoadWorld& stageCardLoadWorld() {
  static TStageCardLoadWorld world;
  return world;
}
