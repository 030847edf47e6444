// The talk window: messages of the island's people shown three lines a page, every character a
// small text box laid along a curved line and faded in one by one; a two-answer choice the script
// reads back; and the message board, a second layout with plain text sliding in from the top.
#pragma once

#include <cstdint>

#include "Screen/BmgTable.h"
#include "Screen/PaneAnim.h"
#include "port/console/mtx/mtx.h"
#include "Zscene/ZSGViewObj.h"
#include "Zutil/ZTLTexture.h"
#include "port/build_info.h"

class TLiveActor;
class TPlayerPad;
class Z2DPaneNode;
class Z2DScreen;
class Z2DTextBoxPane;
class ZTLFontBase;

// What the window asks of the world it runs in. The stage gives the real one; tests give their own.
class TTalkWorld {
public:
  virtual ~TTalkWorld() = default;
  // The in-stage director's talk mode is 2 (a talk is on).
  virtual bool talking() = 0;
  virtual TLiveActor* partner() = 0;
  virtual std::uint32_t partnerKind(TLiveActor* partner) = 0;
  virtual bool partnerHappy(TLiveActor* partner) = 0;
  virtual Vec partnerScale(TLiveActor* partner) = 0;
  virtual std::int32_t flag(std::uint32_t id) = 0;
  // The object of that (Shift-JIS) name in the loaded scene, or null.
  virtual TNameRef* findObject(const char* name) = 0;
  // Fruit of type `type` in a basket found by findObject.
  virtual std::int32_t fruitCount(TNameRef* basket, std::int32_t type) = 0;
  virtual void sound(std::uint32_t id) = 0;
  virtual void music(std::uint32_t id) = 0;
  virtual void ducking(bool start, bool withSound) = 0;
  virtual std::int32_t cameraKind() = 0;
  // The camera shows a talk kind and no kind blend runs.
  virtual bool cameraSettled() = 0;
  virtual void startTalkCamera(TLiveActor* partner) = 0;
  virtual void endTalkCamera() = 0;
  virtual void rumble(bool resume) = 0;
  // HUD: 0 hide the ticker, 1 close the balloon, 2 hide the lives, 3 show the ticker.
  virtual void hud(std::int32_t call) = 0;
  virtual std::int32_t textSpeed() = 0;
  virtual std::int32_t behaviour() = 0;
  // After a pass that changed the window's state.
  virtual void stateChanged(std::int32_t state) {}
};

// The stage's world: director, camera, sound, flags and HUD of the running game.
TTalkWorld& stageTalkWorld();

// A message-board partner (kind 0x400001D) gets the board layout.
constexpr std::uint32_t kTalkBoardKind = 0x400001D;
// The voice numbers the voice table covers; a larger one plays nothing.
constexpr std::uint32_t kTalkVoiceCount = 135;
// Sound (or music, for voice 130) of a message's voice number; 0 for none.
std::uint32_t talkVoiceSound(std::uint32_t voice);
// The text colour of a colour code's index; past the table's six entries: white.
std::uint32_t talkColour(std::uint32_t index);
// Message id that a happy partner of that kind gets (-1: keep the previous id).
std::int32_t happyMessageId(std::uint32_t kind, bool small);
// The entry of the build's system-message file for a fixed system message numbered as the European
// file numbers it (the Japanese file numbers 40 to 50 five lower).
std::int32_t talkSystemEntry(port::Region region, std::int32_t entry);
// The system message that opens with sound 18504 and closes with 18513.
std::int32_t talkOwnSoundsEntry(port::Region region);

class TTalk2D2 : public TViewObj {
public:
  static constexpr std::int32_t kLines = 3;
  static constexpr std::int32_t kColumns = 30;
  static constexpr std::int32_t kCells = kLines * kColumns;
  static constexpr std::uint32_t kMaxPageBytes = 1024;
  static constexpr std::uint32_t kBoardTextBytes = 512;
  static constexpr std::uint32_t kChoiceTextBytes = 94;
  // A cell holds a two-byte character and its terminator.
  static constexpr std::uint32_t kCellTextBytes = 3;
  static constexpr std::int32_t kPartnerRecords = 10;

  explicit TTalk2D2(const char* name);
  ~TTalk2D2() override;

  // The last window made: the script built-ins reach it here.
  static TTalk2D2* instance() { return sInstance; }

  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // The screens' panes are looked up and set up; `font` gives the glyph widths.
  void bind(Z2DScreen* window, Z2DScreen* board, ZTLFontBase* font);
  // The cells and curves once the panes are bound; the first message is laid out.
  void complete();

  void startTalk(TLiveActor* partner);
  void setTalkMsgID(std::int32_t id, std::uint32_t flags);
  void forceCloseTalk();
  void setPad(TPlayerPad* pad) { mPad = pad; }

  // ---- the text engine ----
  // The next page of the entry's text in the table (at most 1024 bytes, never past the table's
  // texts); the board's form in board mode.
  void layoutPage(const TBmgTable* table, const TBmgEntry* entry);
  void layoutBoardPage(const TBmgTable* table, const TBmgEntry* entry);
  void layoutLine(std::int32_t line);
  bool revealText();
  // The reveal's step while waiting for the player; true once the page is complete.
  bool revealStep();
  // Point of line n's curve at t (f32 arithmetic).
  void curvePoint(std::int32_t line, float t, float* x, float* y) const;
  Z2DTextBoxPane* cell(std::int32_t line, std::int32_t column) const { return mCells[line * kColumns + column]; }

  // ---- per-state steps ----
  bool updatePrompt();
  void checkInput();
  void finishTalk();
  bool fadeOutWindow();
  bool turnPage();
  bool slideBoardIn();
  void blinkBoard();
  void checkBoardInput();
  void draw(TGfxContext& context);

  TTalkWorld* mWorld;
  Z2DScreen* mBoardScreen = nullptr;
  TCurvePane mBoardCurve;
  Z2DTextBoxPane* mBoardText = nullptr;
  Z2DPaneNode* mBoardCursor = nullptr;
  Z2DPaneNode* mBoardContinue = nullptr;
  Z2DPaneNode* mBoardEnd = nullptr;
  std::uint8_t mBoardMode = 0;
  std::uint8_t mBoardPhase = 0;
  Z2DScreen* mScreen = nullptr;
  Z2DPaneNode* mLinePanes[kLines] = {};
  Z2DPaneNode* mBackgrounds[kLines] = {};
  Z2DPaneNode* mGuides[kLines * 3] = {};
  Z2DPaneNode* mCursors[kLines] = {};
  Z2DPaneNode* mContinueMarks[kLines] = {};
  Z2DPaneNode* mEndMarks[kLines] = {};
  Z2DPaneNode* mWindow = nullptr;
  float mCurveScale = 1.0f;
  Z2DTextBoxPane* mCells[kCells] = {};
  Z2DPaneNode* mChoiceBox = nullptr;
  Z2DTextBoxPane* mChoiceText = nullptr;
  Z2DPaneNode* mChoiceMarks[2] = {};
  std::int8_t mSelected = -1;
  char mLabels[2][17] = {};
  std::int16_t mCurveRaise = 26;
  std::uint8_t mNextCell[kLines] = {};
  std::int32_t mLastColumn[kLines] = {};
  float mSweep[kLines] = {1.0f, 2.0f, 3.0f};
  ZTLTexture mBackTexture;
  std::int32_t mState = 0;
  TPlayerPad* mPad = nullptr;
  std::uint8_t mWarmUpDraw = 1;
  std::int8_t mOpenDelay = 0;
  const TBmgEntry* mEntry = nullptr;
  TBmgTable* mStageMessages = nullptr;
  TBmgTable* mSystemMessages = nullptr;
  TBmgTable* mTable = nullptr;
  std::int32_t mMessageId = 3;
  std::uint8_t mEnded = 0, mBlinkUp = 0, mFast = 0, mAutoClose = 0;
  std::uint32_t mFlags = 1;
  std::int32_t mLineCount = 0;
  std::uint32_t mPageOffset = 0;
  std::uint32_t mTextColour = 0xFFFFFFFF;
  std::uint8_t mCharDelay = 0;
  std::uint8_t mCellDelays[kCells] = {};
  std::int16_t mDelayCounter = 0;
  std::uint16_t mPrevCell = 0;
  struct PartnerMessage {
    TNameRef* partner = nullptr;
    std::int32_t id = 0;
  } mPartnerMessages[kPartnerRecords];
  std::int16_t mWindowX = 393, mWindowY = 115, mWindowAngle = -18;
  float mSweepStep = 0.04f;
  float mLineStartThreshold = 1.0f;
  std::int16_t mAlphaStep = 100;
  ZTLFontBase* mFont = nullptr;
  // The US and Japanese builds' text rules: two-byte characters, no button colours, plain advances.
  bool mUsRules = false;
  // The build's region: its system-message numbers.
  port::Region mRegion = port::Region::Europe;
  // All 90 cells exist (set once they are made).
  bool mCellsReady = false;
  // The state the world was last told of.
  std::int32_t mToldState = 0;

private:
  using PageStreamRef = void*;
  // Reads a control code after its 0x1A byte; the stream is `text` with `*at` the next byte.
  // False when the code is cut short or shorter than its header: the page ends there.
  bool readControlCode(PageStreamRef stream, std::int32_t* column, std::int32_t line);
  std::uint32_t padHeld() const;
  std::uint32_t padPressed() const;
  void writeDigit(std::int32_t line, std::int32_t* column, std::uint32_t digit, bool timeCell);
  void colourCell(Z2DTextBoxPane* cell, std::uint8_t c);
  void writeChoiceText(bool greyed, std::uint8_t alpha);
  void clearWindow(bool clearChoice);
  std::int16_t pageAlphaStep() const;
  void layoutCurrentPage();

  static TTalk2D2* sInstance;
};
