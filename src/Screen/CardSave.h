// The save screen: stays loaded through play and does nothing until a caller starts it in one of
// ten modes; then runs its card flow of message windows, questions and choice lists, posting
// requests to the memory-card agent and polling it once a frame, and reports 0 or 1 when done.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Screen/CardSaveText.h"
#include "Screen/PaneAnim.h"
#include "System/CardSaveAgent.h"
#include "Zscene/ZSGViewObj.h"

class TFlagStore;
class TPauseMenu;
class TPlayerPad;
class Z2DPaneNode;
class Z2DPicturePane;
class Z2DScreen;
class Z2DTextBoxPane;
class ZSPMemoryOutputStream;
class ZTLFontBase;

// The card as the save screen sees it; the game's goes to the application's agent, tests script
// their own answers.
class TCardSaveCard {
public:
  virtual ~TCardSaveCard() = default;
  virtual std::int32_t pollResult() = 0;
  virtual std::int32_t probe() = 0;
  virtual void requestScan(CardSaveSummary* summaries) = 0;
  virtual void requestFormat() = 0;
  virtual void requestCreateFile() = 0;
  virtual void requestWriteSave(std::int32_t file) = 0;
  virtual void requestWriteHeader() = 0;
  virtual std::int32_t unmount() = 0;
  virtual void openDataWriter(ZSPMemoryOutputStream& stream) = 0;
  virtual void openOptionWriter(ZSPMemoryOutputStream& stream) = 0;
};

// What else the screen asks of the game: sounds, the chosen save file, the cursor effect.
class TCardSaveHost {
public:
  virtual ~TCardSaveHost() = default;
  virtual void sound(std::uint32_t id) = 0;
  // The process-wide index of the save file the title screen chose.
  virtual std::int32_t saveFileIndex() = 0;
  // The yes/no cursor effect (particle 506) at (x, y), turned and scaled; the host holds it through
  // a checked handle, so one that has ended by itself is never destroyed twice.
  virtual void startCursor(float x, float y) = 0;
  virtual void destroyCursor() = 0;
  virtual TNameRef* findObject(const char* name) = 0;
};

TCardSaveCard& gameCardSaveCard();
TCardSaveHost& gameCardSaveHost();

class TCardSave : public TViewObj {
public:
  enum : std::int32_t { kSaved = 1, kGoOn = 0, kRunning = 3 };
  enum : std::uint8_t { kInGame = 0, kEndOfGame = 1 };
  enum Window : std::int32_t { kW0, kW1, kW2, kW3, kW4, kW5, kW6, kWindows };
  enum Dialog : std::int32_t {
    kPlain,
    kYesNo,
    kYesNoFile,
    kProgress,
    kSaving,
    kTimed,
    kTimedFile,
    kTwoChoice,
    kThreeChoice,
    kGameOver,
  };
  static constexpr std::int32_t kStates = 54;
  static constexpr std::int32_t kOpenFrames = 20;
  static constexpr std::int32_t kSaveFrames = 301;
  static constexpr std::int32_t kDoneSoundFrame = 200;

  TCardSave(const char* name, std::int32_t kind);

  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // Builds the screen of the kind from its archive and binds it.
  void setup(TPlayerPad* pad);
  // The panes looked up, wrapped and given their buffers; the fixed labels written.
  void bind(Z2DScreen* screen, ZTLFontBase* font);
  void start(std::int32_t mode);
  std::int32_t getResult() const;
  void setPad(TPlayerPad* pad) { mPad = pad; }

  // One step of the card flow, then the end-of-step rules.
  void step();
  void flowStep();
  // The state a card result leads to.
  static std::int32_t errorState(std::int32_t code);
  static std::int32_t stateMessage(std::int32_t state, bool japan = false);

  // Runs the dialog one frame; 255 while it runs, the answer when it has ended (and set mState to
  // the target of that answer, or to the state a forced close named).
  std::int32_t runDialog(Dialog dialog, std::int32_t target0, std::int32_t target1 = -1, std::int32_t target2 = -1,
                         std::uint8_t defaultAnswer = 0);
  // Closes the running dialog at once; it ends into `next`.
  void closeDialog(std::int32_t next);
  // The positive answer of a save question: refused files, or the write started and state 22.
  void beginSave();
  void writeSave();
  void saveStep();
  void showFileInfo(bool threeChoice, std::int32_t shineOverride);

  // Each window in its animator with its full rectangle.
  struct WindowAnim {
    TAnimPane anim;
    std::uint8_t opening = 0, closing = 0, shown = 0;
  };

  TCardSaveCard* mCard;
  TCardSaveHost* mHost;
  TFlagStore* mFlags = nullptr;

  std::int32_t mPhase = 0;
  // State 10's notice: 1 while it slides out after a card failure, 2 once it is shown again.
  std::uint8_t mNoticeRedone = 0;
  Z2DScreen* mScreen = nullptr;
  std::uint8_t mKind;
  const void* mDigits[10] = {};
  bool mCursorHeld = false;
  WindowAnim mWindows[kWindows];
  // Texts by window: [window][k] with k the pair's index; pairs always get the same text.
  Z2DTextBoxPane* mPlainText[2] = {};      // m_5a/b
  Z2DTextBoxPane* mSecondText[2] = {};     // m_7a/b
  Z2DTextBoxPane* mQuestionText[2] = {};   // m_2a/b
  Z2DTextBoxPane* mFileText[2] = {};       // m_4a/b
  Z2DPicturePane* mAnswers[2] = {};        // s_6, s_7
  ZTLRect mAnswerRects[2];
  TLinearTween2D mAnswerTween;
  std::uint8_t mAnswerTweening = 0;
  Z2DPaneNode* mInfoFrame[2] = {};         // t_0, t_4
  Z2DPaneNode* mFileNames[2][3] = {};      // t_1..t_3, t_5..t_7
  Z2DPaneNode* mTwoDigits[2] = {};         // f_sh, f_sj
  Z2DPicturePane* mTwoDigit[2][2] = {};    // n_3a/b, n_5a/b
  Z2DPaneNode* mThreeDigits[2] = {};       // f_si, f_sk
  Z2DPicturePane* mThreeDigit[2][3] = {};  // n_4a..c, n_6a..c
  Z2DTextBoxPane* mFileLabel[2][2] = {};   // m_3a/b, m_8a/b
  Z2DTextBoxPane* mProgressText[2] = {};   // m_6a/b
  Z2DTextBoxPane* mListQuestion[2] = {};   // sm0a/b
  Z2DTextBoxPane* mFiveQuestion[2] = {};   // sm6a/b
  Z2DTextBoxPane* mLabels[7][2] = {};      // sm1..sm5, sm7, sm8
  Z2DPaneNode* mHighlights[7][2] = {};     // sc1..sc7
  Z2DPaneNode* mMask = nullptr;
  TPlayerPad* mPad = nullptr;
  CardSaveSummary mFiles[3] = {};
  TPauseMenu* mPauseMenu = nullptr;
  std::uint8_t mStampPending = 1;
  std::uint8_t mOptionsWritten = 0;
  std::uint8_t mQuitAfterSave = 0;
  std::uint8_t mFinished = 1;
  std::int32_t mCounter = 0;
  const void* mMessages = nullptr;
  std::uint8_t mChoice = 0;
  std::int8_t mFile = 0;
  std::int32_t mPulse = 0;
  std::int32_t mMode = 0;
  std::int32_t mState = 1;

  // The text boxes of each window (fixed: the stage's solid heap frees nothing).
  static constexpr std::int32_t kWindowTextMax = 16;
  struct WindowTexts {
    Z2DTextBoxPane* box[kWindowTextMax] = {};
    std::int32_t count = 0;
    Z2DTextBoxPane** begin() { return box; }
    Z2DTextBoxPane** end() { return box + count; }
    void add(Z2DTextBoxPane* t) {
      if (count < kWindowTextMax) box[count++] = t;
    }
  };
  WindowTexts mWindowTexts[kWindows];
  Dialog mDialog = kPlain;
  std::int32_t mForcedNext = -1;
  std::int32_t mOpenWindow = -1;
  // The Japanese build: its own message numbers, fixed file labels and a few transitions.
  bool mJapan = false;
  std::int32_t mLastResult = 0;  // the agent's last answer other than busy

private:
  void openWindow(std::int32_t w);
  void startClosing();
  bool windowsIdle();
  void showTexts(bool shown);
  void setDialogTexts(Dialog dialog);
  void writePair(Z2DTextBoxPane* const (&pair)[2], const char* text, std::uint32_t capacity);
  const char* message(std::int32_t n) const;
  std::int32_t dialogInput(Dialog dialog);
  void highlightAnswer();
  void highlightList(Dialog dialog);
  void pulseStep();
  std::int32_t poll();
  std::int32_t probe();
  void endRun();
  void draw(TGfxContext& context);
};
