// The test stage-and-movie select director.
#include "System/TitleDirector.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <new>

#include "Screen/BmgMessage.h"
#include "Screen/MenuPlane.h"
#include "Screen/ScreenCommon.h"
#include "Screen/ScrnFader.h"
#include "Sound/RSound.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/GameArchive.h"
#include "System/PlayerPad.h"
#include "System/RenderMode.h"
#include "System/TitleSelect.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zstream/ZSPStream.h"
#include "platform/malloc_scope.h"
#include "port/console/os/os.h"
#include "port/region.h"
#include "port/window_shot.h"

namespace {

constexpr const char* kLayout = "title.blo";
constexpr const char* kStageNamesPath = "/title/ruvisol_stage.bmg";
constexpr std::uint32_t kDecideMask = 33;  // start or A
constexpr std::uint32_t kCancelMask = 64;  // B
constexpr std::uint32_t kHeldX = 0x400;    // keeps the game flags when the stage is decided
constexpr std::uint8_t kListPageStep = 10;
constexpr std::uint8_t kDimmedAlpha = 160;
constexpr float kFadeTime = 0.25f;
constexpr std::uint32_t kSceneWaveFlag = 0x30007;
constexpr std::int32_t kSceneWave = 256;
// Every shine collected (30 under the Japanese behaviour) and the 78 bit flags from 0x10366.
constexpr std::int32_t kShines = 120;
constexpr std::int32_t kShinesJapan = 30;
constexpr std::uint32_t kUnlockFirst = 0x10366;
constexpr std::uint32_t kUnlockLast = 0x103B3;

// The scenario rows' panes: "st_1" to "st_9", then "st_a" to "st_k".
std::uint32_t scenarioRowTag(int row) {
  // Rows 0 to 8 take the digits '1' to '9' and later rows count on from 'a': row 19 gives 'a' + 10
  // = 'k'.
  const char name[5] = {'s', 't', '_', static_cast<char>(row < 9 ? '1' + row : 'a' + row - 9), '\0'};
  return Z2DFourCC(name);
}

// The stage rows' panes: "tx01" to "tx19".
std::uint32_t stageRowTag(int row) {
  const int n = row + 1;
  // The number starts at 1, so row 0 gives "tx01" and row 9, with n = 10, gives "tx10".
  const char name[5] = {'t', 'x', static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), '\0'};
  return Z2DFourCC(name);
}

// Looks a pane up by id and casts it only once its kind is known to be a text box. The result is
// null both for a missing pane and for one of another kind, so callers need a single test.
Z2DTextBoxPane* textBox(Z2DPaneNode* root, std::uint32_t id) {
  Z2DPaneNode* pane = findPane(root, id);
  return pane != nullptr && pane->mKind == Z2DPaneNode::kKindTextBox ? static_cast<Z2DTextBoxPane*>(pane) : nullptr;
}

// Inactive: hidden, its movement pass masked, its flags cleared; active the other way round.
void setListActive(TMenuPlane* list, bool active) {
  list->mColumnStep = kListPageStep;
  list->mPane->mVisible = active ? 1 : 0;
  if (active) {
    list->mPassMask = static_cast<std::uint16_t>(list->mPassMask & ~kZSGPassControl);
  } else {
    list->mPassMask = static_cast<std::uint16_t>(list->mPassMask | kZSGPassControl);
  }
  // Decided and cancelled flags left from the last visit must go, or runFrame would act on the old
  // choice as soon as the list opens again.
  list->mState = 0;
}

}  // namespace

// Keeps the path pointer without copying the text, so the string must live until the loader has
// finished with it.
TTitleDirector::TTitleDirector(const char* archivePath)
    : TDirector("<TDirector>"), mFrameRate(getGameFrameRate()), mArchivePath(archivePath) {}

// Works at whatever point the state is left: before setup the pad and archive are still null, and
// once runFrame has joined the loader the join is skipped.
TTitleDirector::~TTitleDirector() {
  // The loader works on this director's fields: a state left mid-load waits for it.
  if (mLoaderRunning) gApplication.joinLoader();
  if (mPad != nullptr) mPad->mMode = static_cast<std::uint16_t>(mPad->mMode & ~TPlayerPad::kModeMenu);
  // Must come after the join, because the loader may still be mounting the archive or reading the
  // layout from it.
  if (mArchive != nullptr && mArchive->mImage != nullptr) mArchive->unmountImage();
}

void TTitleDirector::setup(TFrameDisplay* display, TPlayerPad* pad) {
  mDisplay = display;
  mDrawRoot = new TDStageGroup(display);
  mPad = pad;
  pad->mMode = TPlayerPad::kModeMenu;
  // Started only after the fields above are set, because loadTitle uses mPad and mDrawRoot from
  // the other thread.
  gApplication.startLoader(&loaderMain, this);
  mLoaderRunning = true;
}

void* TTitleDirector::loaderMain(void* director) {
  // The result travels as a pointer-sized integer, which runFrame casts back after the join.
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(static_cast<TTitleDirector*>(director)->loadTitle()));
}

// Text beyond 159 characters is cut and still terminated. It is written on the loader's thread and
// read by runFrame after the join, so it needs no lock.
std::int32_t TTitleDirector::fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(mFailure, sizeof mFailure, format, args);
  va_end(args);
  return 1;
}

// Runs while runFrame still returns early, so the objects built here are not used by two threads
// at once. A part the screen cannot do without ends the load through fail; an optional pane or
// text file that is missing is passed over.
std::int32_t TTitleDirector::loadTitle() {
  std::uint32_t size = 0;
  void* image = mountGameArchive(mArchivePath, nullptr, 0, nullptr, &size);
  if (image == nullptr) return fail("%s could not be read", mArchivePath);
  mArchive = new (std::nothrow) ZCOMemArchive();
  if (mArchive == nullptr || !mArchive->mountImage(image, size, 0)) {
    // Nothing was mounted, so the destructor must find no archive to unmount.
    mArchive = nullptr;
    return fail("%s is not an archive", mArchivePath);
  }

  auto* root = new TViewObjPtrListT("root View Objs");
  auto* group2D = new TViewObjPtrListT("Group 2D");
  root->append(group2D);
  mMoveRoot = root;

  // Read here rather than through the screen's own constructor, which stops the program on a
  // broken layout: a bad archive only keeps this screen from showing.
  void* layout = ZCOFileLoader::getResourceByName(kLayout, mArchive);
  if (layout == nullptr) return fail("%s has no \"%s\"", mArchivePath, kLayout);
  const std::uint32_t layoutSize = ZCOFileLoader::getResourceSize(layout, mArchive);
  mScreen = new (std::nothrow) Z2DScreen();
  // The stream takes a signed 32-bit length, so a larger size is refused before the cast below
  // could make it negative.
  if (mScreen == nullptr || layoutSize > 0x7FFFFFFFu) return fail("%s: \"%s\" cannot be read", mArchivePath, kLayout);
  ZSPMemoryInputStream stream(layout, static_cast<std::int32_t>(layoutSize));
  if (const std::int32_t stop = mScreen->readLayout(stream, false); stop != 0) {
    return fail("%s: \"%s\" is broken (stop at %d)", mArchivePath, kLayout, stop);
  }
  group2D->append(new TMenuBase(mScreen));

  mHiddenList = findPane(mScreen, Z2DFourCC("lisA"));
  // This pane is optional, unlike 'lisB' and 'lisC' below, whose absence ends the load.
  if (mHiddenList != nullptr) mHiddenList->mVisible = 0;

  Z2DPaneNode* stat = findPane(mScreen, Z2DFourCC("stat"));
  if (stat == nullptr || stat->mKind != Z2DPaneNode::kKindPicture) {
    return fail("%s: \"%s\" has no picture pane 'stat'", mArchivePath, kLayout);
  }
  mFlash = new TFlashPane(stat, 0, 4);
  group2D->append(mFlash);
  stat->mVisible = 0;
  mFlash->mPassMask = static_cast<std::uint16_t>(mFlash->mPassMask | kZSGPassControl);

  // Without their panes the lists would take no rows and could never be left.
  Z2DPaneNode* stageRows = findPane(mScreen, Z2DFourCC("lisB"));
  Z2DPaneNode* scenarioRows = findPane(mScreen, Z2DFourCC("lisC"));
  if (stageRows == nullptr || scenarioRows == nullptr) {
    return fail("%s: \"%s\" lacks the list pane '%s'", mArchivePath, kLayout, stageRows == nullptr ? "lisB" : "lisC");
  }
  // Both lists read the same pad with the same button masks, so both start inactive and are opened
  // one at a time.
  mStageList = new TMenuPlane(mPad, stageRows, kDecideMask, kCancelMask);
  mScenarioList = new TMenuPlane(mPad, scenarioRows, kDecideMask, kCancelMask);
  group2D->append(mStageList);
  group2D->append(mScenarioList);
  setListActive(mStageList, false);
  setListActive(mScenarioList, false);

  mStageName = textBox(mScreen, Z2DFourCC("stag"));
  if (mStageName == nullptr) return fail("%s: \"%s\" has no text pane 'stag'", mArchivePath, kLayout);
  mStageName->mVisible = 0;
  // Makes room for the name that runFrame writes, under the same byte limit, when a stage is
  // chosen.
  ensureTextCapacity(mStageName, kStageTextBytes);

  mStageNames = ZCOFileLoader::getResourceByPath(kStageNamesPath);
  // Without the message file the loop is skipped and the stage rows keep the text of the layout.
  if (mStageNames != nullptr) {
    char text[kStageTextBytes];
    for (int n = 0; n < kTitleStageRows; ++n) {
      Z2DTextBoxPane* row = textBox(mScreen, stageRowTag(n));
      // A missing row pane costs only its own text; the other rows are still filled.
      if (row == nullptr) continue;
      formatTitleStageRow(n, getBmgMessage(mStageNames, static_cast<std::uint32_t>(n)), text, sizeof text);
      ensureTextCapacity(row, kStageTextBytes);
      writeText(row, text, kStageTextBytes);
    }
  }
  for (int r = 0; r < kTitleScenarioRows; ++r) {
    // A missing pane leaves null here, which runFrame tests before it reads the row's text.
    mScenarioRows[r] = textBox(mScreen, scenarioRowTag(r));
    ensureTextCapacity(mScenarioRows[r], kTitleRowBytes);
  }

  const ZSGOrthoRect ortho{0.0f, 16.0f, 600.0f, 464.0f};
  // The cast holds because setup made mDrawRoot as a TDStageGroup. Attaching the group this late
  // means that a load which failed earlier has put nothing there to draw.
  static_cast<TDStageGroup*>(mDrawRoot)->append(makeScreen2DCopy(ortho, group2D));

  setListActive(mStageList, true);
  return 0;
}

// Joins the loader once, then on each frame runs the view objects and acts on the list of the
// current phase. The objects run before the switch, so the list flags it tests are those of this
// frame.
std::int32_t TTitleDirector::runFrame() {
  ScrnFader* fader = gApplication.mFader;
  RSound* sound = RSound::instance();
  if (mLoaderJoined == 0) {
    if (!gApplication.loaderHasEnded()) return kContinueWaiting;
    const auto loaded = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(gApplication.joinLoader()));
    // Cleared so that the destructor does not join the same loader a second time.
    mLoaderRunning = false;
    if (loaded != 0) {
      OSPrintReport("[port] TTitleDirector: %s; the stage select cannot be shown, back to the opening\n", mFailure);
      return TApplication::kStateOpening;
    }
    fader->requestFadeIn(kFadeTime);
    TFlagStore* flags = TFlagStore::instance();
    // The flag records that the wave was asked for, so entering this state again while it is set
    // does not load it again.
    if (!flags->getBit(kSceneWaveFlag)) {
      flags->setBit(1, kSceneWaveFlag);
      if (sound != nullptr) sound->loadSceneWave(kSceneWave);
    }
    mLoaderJoined = 1;
    OSPrintReport("[screen] stage select shown\n");
  }
  runViewObjs();
  restingShot();

  switch (mPhase) {
    case kPhaseStages: {
      // Only a decision leads on from the stage list; its cancel flag is not looked at in this
      // phase.
      if ((mStageList->mState & TMenuPlane::kDecided) == 0) return kContinue;
      if ((mPad->mButtons.held & kHeldX) == 0) {
        TFlagStore* flags = TFlagStore::instance();
        // The reset must come before the loops, or it would wipe what they set, and the backup
        // after them, so that it holds the unlocked state. With 120 shines the first loop sets
        // numbers 0 to 119.
        flags->resetAll();
        const std::int32_t shines = port::game_behaviour() == port::kBehaviourJapan ? kShinesJapan : kShines;
        for (std::int32_t n = 0; n < shines; ++n) flags->setShine(n);
        for (std::uint32_t id = kUnlockFirst; id <= kUnlockLast; ++id) flags->setBit(1, id);
        flags->saveBackup();
      }
      // The stage list stays visible but stopped and dimmed. Its mCurrent has to keep the chosen
      // row, which decideStage and the leaving phase read later.
      mStageList->mState |= TMenuPlane::kStopped;
      mStageList->mPane->mAlpha = kDimmedAlpha;
      const std::int32_t stageRow = mStageList->mCurrent;
      // A row at or past mItemCount has no item to read, so the name pane then keeps its old text.
      if (stageRow < mStageList->mItemCount) writeText(mStageName, mStageList->mItems[stageRow]->text(), kStageTextBytes);
      mStageName->mVisible = 1;

      // The rows this stage does not name keep their text.
      char rows[kTitleScenarioRows][kTitleRowBytes] = {};
      for (int r = 0; r < kTitleScenarioRows; ++r) {
        if (mScenarioRows[r] != nullptr && mScenarioRows[r]->text() != nullptr) {
          // Each row holds 21 bytes and the terminator; rows without a pane or text stay empty
          // from the initialiser.
          std::snprintf(rows[r], kTitleRowBytes, "%s", mScenarioRows[r]->text());
        }
      }
      fillTitleScenarioRows(static_cast<std::uint32_t>(stageRow), rows);
      for (int r = 0; r < kTitleScenarioRows; ++r) writeText(mScenarioRows[r], rows[r], kTitleRowBytes);
      setListActive(mScenarioList, true);
      mPhase = kPhaseScenarios;
      // Restarts the count, so that restingShot times the newly opened list.
      mOpenFrames = 0;
      OSPrintReport("[screen] stage select: stage row %d chosen\n", static_cast<int>(stageRow));
      return kContinue;
    }
    case kPhaseScenarios:
      if ((mScenarioList->mState & TMenuPlane::kDecided) != 0) {
        // Must run before the hand-over below, since it fills mArea and mScenario. The chosen
        // areas go no higher than 60 and the scenarios no higher than 19, so the 8-bit casts lose
        // nothing.
        decideStage();
        mPhase = kPhaseLeaving;
        fader->requestFadeOut(kFadeTime);
        gApplication.mNextArea = static_cast<std::uint8_t>(mArea);
        gApplication.mNextScenario = static_cast<std::uint8_t>(mScenario);
        gApplication.mNextAux = 0;
        // The same two movie rows are tested in decideTitleStage and in the leaving phase below;
        // the three tests must agree.
        if (mStageList->mCurrent == 17 || mStageList->mCurrent == 18) {
          OSPrintReport("[screen] stage select: scenario row %d chosen: movie %u\n",
                        static_cast<int>(mScenarioList->mCurrent), static_cast<unsigned>(gApplication.mMovieNo));
        } else {
          OSPrintReport("[screen] stage select: scenario row %d chosen: area %u scenario %u\n",
                        static_cast<int>(mScenarioList->mCurrent), static_cast<unsigned>(mArea),
                        static_cast<unsigned>(mScenario));
        }
      } else if ((mScenarioList->mState & TMenuPlane::kCancelled) != 0) {
        mPhase = kPhaseStages;
        // Drops both the decided and the stopped flag. With the decided flag left on, the next
        // frame would choose the same stage again.
        mStageList->mState = 0;
        mStageList->mPane->mAlpha = 255;
        mStageName->mVisible = 0;
        setListActive(mScenarioList, false);
        // A negative count keeps restingShot from asking for another shot of the stage list on the
        // way back.
        mOpenFrames = -1;
        OSPrintReport("[screen] stage select: back to the stage list\n");
      }
      return kContinue;
    default: {
      // Without a sound object there is no wave to wait for, so it counts as loaded and the state
      // can still end.
      const bool waveLoaded = sound == nullptr || sound->isSceneWaveLoaded(kSceneWave);
      if (fader->mState != ScrnFader::kClosed || !waveLoaded) return kContinue;
      const std::int32_t stageRow = mStageList->mCurrent;
      return stageRow == 17 || stageRow == 18 ? TApplication::kStateMovie : TApplication::kStateStage;
    }
  }
}

void TTitleDirector::restingShot() {
  static const bool on = std::getenv("KVR_PORT_SELECT_SHOTS") != nullptr;
  // Static, so the numbers run on across directors and a later visit does not reuse a file name.
  static std::int32_t shots = 0;
  if (!on || mOpenFrames < 0 || mPhase == kPhaseLeaving) return;
  // Counting from 0, the first 29 calls return here and the 30th goes on.
  if (++mOpenFrames < 30) return;
  mOpenFrames = -1;
  const TMenuPlane* list = mPhase == kPhaseStages ? mStageList : mScenarioList;
  const std::int32_t shot = ++shots;
  // The file name is the host's memory, never a director's heap.
  const platform::MallocScope hostMemory;
  port::request_window_screenshot("select_" + std::to_string(shot) + ".bmp");
  OSPrintReport("[screen] stage select: shot %d asked for: %s list, row %d highlighted\n", static_cast<int>(shot),
                mPhase == kPhaseStages ? "stage" : "scenario", static_cast<int>(list->mCurrent));
}

void TTitleDirector::decideStage() {
  const TitleChoice choice = decideTitleStage(static_cast<std::uint32_t>(mStageList->mCurrent),
                                              static_cast<std::uint32_t>(mScenarioList->mCurrent));
  // A stage choice carries movie -1 and leaves mMovieNo as it was. Stage row 18 with scenario row
  // 3 sets movie 23.
  if (choice.movie >= 0) gApplication.mMovieNo = static_cast<std::uint32_t>(choice.movie);
  mArea = choice.area;
  mScenario = choice.scenario;
}
