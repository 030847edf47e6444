// The title and file-select screen of area 15: the logo and start prompt over the title scene, then
// the file-select overlay with its memory-card states and dialogs. The hero picks a file by walking
// into one of three file-load blocks, which report the hit through the process-wide instance.
//
// What the screen asks of the stage (flags, sounds, the director, the title camera's guide, the
// blocks and the option wall, the option menu) and of the memory card goes through two small
// interfaces, so tests run both machines frame by frame with their own stage and a scripted card.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Screen/CardLoadText.h"
#include "Screen/PaneAnim.h"
#include "Screen/ScreenCommon.h"
#include "System/CardSaveAgent.h"
#include "Zscene/ZSGViewObj.h"
#include "Zutil/ZTLRect.h"

class TOptionMenu;
class TPlayerPad;
class Z2DPaneNode;
class Z2DPicturePane;
class Z2DScreen;
class Z2DTextBoxPane;
class ZTLFontBase;

// The card requests and results the screen uses. Poll and probe never block: -1 means busy.
class TCardLoadAgent {
public:
  virtual ~TCardLoadAgent() = default;
  virtual void requestScan(CardSaveSummary* files) = 0;
  virtual void requestReadSave(std::int32_t file) = 0;
  virtual void requestWriteSave(std::int32_t file) = 0;
  virtual void requestFormat() = 0;
  virtual void requestCreateFile() = 0;
  virtual void requestReadHeader() = 0;
  virtual void requestWriteHeader() = 0;
  virtual void unmount() = 0;
  virtual std::int32_t pollResult() = 0;
  virtual std::int32_t probe() = 0;
  // Between a result and the next request: the block buffer read into the game flags, the header's
  // options read or written, and the block buffer cleared (an empty save).
  virtual void loadGame() = 0;
  virtual void readOptions() = 0;
  virtual void writeOptions() = 0;
  virtual void clearSave() = 0;
};

// What the screen asks of its stage.
class TCardLoadWorld {
public:
  enum : std::int32_t { kBlockReady = 0, kBlockCopySource = 1 };
  virtual ~TCardLoadWorld() = default;
  virtual bool usBuild() = 0;
  // The Japanese build: one language, its own card messages and a few card states of its own.
  virtual bool japanBuild() { return false; }
  virtual std::int32_t flag(std::uint32_t id) = 0;
  virtual bool bit(std::uint32_t id) = 0;
  virtual bool shine(std::int32_t n) = 0;
  virtual void setBit(bool value, std::uint32_t id) = 0;
  virtual void resetFlags() = 0;
  virtual void sound(std::uint32_t id) = 0;
  virtual void music(std::uint32_t id) = 0;
  virtual void finishStage(std::uint8_t outcome) = 0;
  virtual void requestStageChange(std::uint16_t area) = 0;
  virtual void setSaveFile(std::int8_t file) = 0;
  // The hero: back to its start position; the 0x8000 bit of its flag word cleared.
  virtual void playerToStart() = 0;
  virtual void clearPlayerFlag() = 0;
  // The title camera's guide.
  virtual std::int32_t introFramesLeft() = 0;
  virtual void cameraToFileSelect() = 0;
  virtual void cameraToScore() = 0;
  virtual void cameraFromScore() = 0;
  // Frames left of the guide's running move (to the file select, to or from the score).
  virtual std::int32_t cameraMoveFramesLeft() = 0;
  // 1 while the hero stands in the file area, 0 in the option area.
  virtual std::int32_t regionFlag() = 0;
  virtual void block(std::int32_t index, std::int32_t call) = 0;
  virtual void optionWall(bool solid) = 0;
  // The option menu of the area.
  virtual bool optionMenuOpen() = 0;
  virtual bool optionMenuClose() = 0;
  // True when the hero has left the option area.
  virtual bool optionMenuUpdate() = 0;
  virtual std::int32_t optionMenuChanged() = 0;
  virtual void optionMenuSnapshot() = 0;
  virtual TCardLoadAgent* card() = 0;
  // Once per movement pass, before the screen's step.
  virtual void tick() {}
};

// The stage's world: the flag store, the sound gate, the in-stage director and the application's
// card agent.
TCardLoadWorld& stageCardLoadWorld();

// The area's title camera as the title screens read it. Without one (a stage made without its
// camera) there is no intro and no move, and the hero counts as in the file-select region.
namespace title_guide {
std::int32_t introFramesLeft();
// The target's moves to the file select and to or from the score.
std::int32_t moveFramesLeft();
// The glide after the hero entered another camera region.
std::int32_t regionMoveFramesLeft();
// Bit 0 of the camera's flags: 1 in the file-select region, 0 in the option region.
std::int32_t regionFlag();
void toFileSelect();
void toScore();
void fromScore();
}  // namespace title_guide

class TCardLoad : public TViewObj {
public:
  enum : std::int32_t {
    kModeFileSelect = 0, kModeScore = 1, kModeOptions = 2, kModePrompt = 3, kModeScoreIn = 4, kModeScoreOut = 5,
    kModeOptionsOpen = 6, kModeOptionsClose = 7, kModeToFileSelect = 8, kModeTitle = 9, kModeStart = 10,
    kModeInert = 11,
  };
  static constexpr std::int32_t kLogoPieces = 18;
  static constexpr std::int32_t kMaxLetters = 15;
  static constexpr std::int32_t kIdleLimit = 0x0FFFFFFF;
  static constexpr std::uint32_t kLanguageFlag = 0xA0001;
  static constexpr std::uint32_t kAttractBit = 0x3001C;
  static constexpr std::uint32_t kShinesFlag = 0x40000;

  explicit TCardLoad(const char* name);

  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  void setPad(TPlayerPad* pad) { mPad = pad; }
  static TCardLoad* instance() { return sInstance; }

  // The layouts bound and the title's timing set for the language (a test gives its own
  // layouts; the stage's load reads them from the "option" archive).
  void bind(Z2DScreen* fileSelect, Z2DScreen* title, ZTLFontBase* font);
  void setMessages(const void* messages) { mMessages = messages; }
  std::int32_t language();
  // Number of start-prompt letters for a language (US: always 11); a start delay per letter.
  static std::int32_t promptLetters(std::int32_t language, bool us);
  static std::int16_t letterDelay(std::int32_t letter, bool us);

  // The file select's and the score's pictures of every language read from the "option" archive;
  // one language's messages and pictures put in place (European builds, at set-up and whenever the
  // option menu closes). Out-of-range languages are English. A missing or unusable picture is
  // reported by its path and the pane keeps the image it has.
  enum : std::int32_t {
    kImageOptions = 0, kImageStart, kImageCopy, kImageErase, kImageScore, kImageNew, kImageYes, kImageNo,
    kImageStage0, kImageTotal = kImageStage0 + 9, kLanguageImages,
  };
  void loadLanguageTextures();
  void applyLanguage(std::int32_t language);
  // "/option/timg/" with the language's folder and the picture's name.
  static void languageImagePath(std::int32_t image, std::int32_t language, char* path, std::size_t size);

  // The score layout's panes found again (a language's own layout); the chosen game's record put
  // into them from the flags in place.
  void bindScorePanes(Z2DScreen* score);
  void fillScore();
  // A test's score layout and digit images (the stage's load reads them from the archive).
  void bindScore(Z2DScreen* score, const void* const digits[10]);

  void updateTitle();
  void skipIntro();
  void onBlockHit(std::int32_t index);

  // Card states and dialogs.
  void updateCard();
  static std::int32_t cardErrorStateOf(std::int32_t code);
  std::int32_t cardErrorState(std::int32_t code);
  static std::int32_t stateMessage(std::int32_t state, bool us, bool japan = false);
  std::int32_t askYesNo(std::int32_t yes, std::int32_t no, std::int8_t defaultAnswer, bool withFile);
  std::int32_t showTimedMessage(std::int32_t next, bool withFile);
  std::int32_t showCardMessage(std::int32_t next);
  std::int32_t showProgress(std::int32_t next, bool withFile);
  std::int32_t showFileList(std::int32_t chosen, std::int32_t unchosen);
  std::int32_t showFileMenu();
  // Message n into a box whose buffer holds `capacity` bytes, at most `length` characters.
  void setTextFromMessage(Z2DTextBoxPane* box, std::uint32_t length, std::int32_t message, std::uint32_t capacity);
  // Forces a waiting dialog to close: questions and messages below phase 3, progress at phase 2.
  void forceClose(bool progress);
  bool freeState(std::int32_t state) const;

  // A window: its pane, a copy of its layout rectangle and the tween that opens or closes it.
  struct Window {
    TAnimPane anim;
    std::int32_t frames = 20;
    bool closing = false;
    // Opening grows the window from its centre (a menu unrolls upward from its bottom edge);
    // closing is the reverse and hides it when done.
    void start(bool opening, bool unroll);
    bool step();
    bool shown() const;
  };
  enum : std::int32_t { kDialogQuestion = 0, kDialogTimed = 1, kDialogCard = 2, kDialogProgress = 3 };
  struct Dialog {
    std::int32_t kind = kDialogTimed;
    std::int32_t window = 10, second = -1, pair = 6;
    bool file = false;
    // The window fitted to its text (European builds).
    bool fit = false;
    std::int32_t next = 0, yes = 0, no = 0;
    std::int8_t defaultAnswer = 1;
  };
  std::int32_t runDialog(const Dialog& dialog);
  void eraseSave(std::int32_t file);

  // Fields in the order the screen keeps them.
  std::int32_t mPhase = 5;
  std::int32_t mMode = kModeStart;
  std::int32_t mTitleStep = 0;
  std::int32_t mState = 0;
  std::int32_t mPendingError = 0;
  Z2DScreen* mScreen = nullptr;
  Z2DScreen* mScoreScreen = nullptr;
  Z2DScreen* mTitleScreen = nullptr;
  TPlayerPad* mPad = nullptr;
  CardSaveSummary mFiles[3] = {};
  const void* mMessages = nullptr;
  // Each language's message file and pictures; null where the archive has none.
  const void* mLanguageMessages[5] = {};
  const void* mLanguageImages[kLanguageImages][5] = {};
  std::int8_t mFile = -1;
  std::int8_t mCopySource = 0, mCopyTarget = 0;
  std::int16_t mCounter = 0;
  std::int8_t mMenuChoice = 0;
  std::int8_t mChoice = 0;
  std::uint8_t mScoreReady = 0;
  std::int32_t mTitleFrames = 0;
  std::int32_t mIdleFrames = 0;
  std::int32_t mPulse = 0;
  const void* mDigits[10] = {};
  Z2DPaneNode* mTitleRoot = nullptr;
  TAnimPane mLogo, mMaker;
  TAnimPane mLetters[kMaxLetters];
  ZTLRect mLetterRects[kMaxLetters];
  TAnimPane mPieces[kLogoPieces];
  std::int16_t mLetterTimers[kMaxLetters] = {};
  std::uint8_t mLetterSteps[kMaxLetters] = {};
  std::int16_t mPieceDelays[kLogoPieces] = {};
  // Title letters the layout has (the Japanese title has 13).
  std::int32_t mPieceCount = kLogoPieces;
  std::uint8_t mPieceSteps[kLogoPieces] = {};
  std::int16_t mAnimFrames = 0;
  Z2DPaneNode* mArrow = nullptr;
  ZTLRect mArrowRect;
  std::uint8_t mArrowFrames = 0, mArrowShown = 0;
  Z2DPaneNode* mRoot = nullptr;
  // Windows: w_0 the list title, w_1..w_3 the file panels, w_4..w_6 the file menus, w_7 the
  // question, w_8 the window with file information, w_9 the card message, w_10 the message and
  // progress window, w_11 the card message's second window.
  Window mWindows[12];
  Z2DTextBoxPane* mTexts[8][2] = {};  // m_0 .. m_7, each pair a and b (m_1: see mLabels)
  Z2DTextBoxPane* mLabels[3][2] = {};  // m_1a, m_1b / m_1c, m_1d / m_1e, m_1f
  Z2DPicturePane* mSuns[3] = {};       // cra1, crb1, crc1
  TAnimPane mAnswerAnims[2][2];  // [question, file window][yes, no]
  TAnimPane mMenuItems[3][4];
  std::int32_t mBlinkFrames = 0;
  // Score rows: label st_r, coin record n_ra..n_rc, eight shine icons, the two extra shines and the
  // coin shine (rows 0 to 6 are the area groups 2 to 8).
  struct ScoreRow {
    Z2DPaneNode* label = nullptr;
    Z2DPicturePane* coins[3] = {};
    Z2DPaneNode* shines[8] = {};
    Z2DPaneNode* extras[3] = {};
  };
  ScoreRow mScoreRows[7];
  Z2DPaneNode* mScoreRoot = nullptr;
  Z2DPaneNode* mScoreNames[3] = {};
  Z2DPaneNode* mScoreFrame = nullptr;
  Z2DPaneNode* mScoreTotalLabel = nullptr;
  Z2DPicturePane* mScoreTotal[3] = {};
  Z2DPaneNode* mTownLabel = nullptr;
  Z2DPaneNode* mTownShine = nullptr;
  Z2DPicturePane* mTownCoins[3] = {};
  Z2DPicturePane* mAirport = nullptr;
  Z2DPicturePane* mLoose[2] = {};
  Z2DScreen* mScoreScreens[5] = {};
  // Built at set-up; the stage's world drives it through the option menu's calls.
  TOptionMenu* mOptionMenu = nullptr;
  std::int32_t mPromptCount = 11;
  // A dialog closed by force goes to this state (-1: its own answer's), rescanning first when set.
  std::int32_t mForcedNext = -1;
  std::uint8_t mRescan = 0;
  TScreenSparkle mCursorEffect;

  TCardLoadWorld* mWorld;

private:
  void bindCard(Z2DScreen* screen, ZTLFontBase* font);
  void finishDialog(std::int32_t next);
  void forceTo(std::int32_t next, bool rescan, bool progress);
  void showFileInfo();
  void modeStep();
  void fadeOverlay();
  void scoreInStep();
  void scoreOutStep();
  void arrowStep();
  void endOfCardStep(std::int32_t stateBefore, std::int32_t phaseBefore);
  // The copy's last message: the card probed, then a new scan or the error's state.
  void copyDoneStep();
  void dialogTexts(std::int32_t pair, std::int32_t message);
  void fillPanel(std::int32_t file);
  // The window resized to its frame margins plus the second box's text measured with its font,
  // and 10 pixels each way; its centre stays.
  void fitWindowToText(Window& win, std::int32_t pair);
  void hidePanel(std::int32_t file);
  void showPair(std::int32_t pair, bool shown);
  bool promptAccepted();
  void pulseStep(TAnimPane& anim);
  void moveHighlight(TAnimPane& from, TAnimPane& to);
  TCardLoadAgent* card() { return mWorld->card(); }

  static TCardLoad* sInstance;
};
