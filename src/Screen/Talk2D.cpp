// The talk window's states: opening, revealing, waiting for the player, choices, page turns,
// closing, and the message board's slide.
#include "Screen/Talk2D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "Screen/ScreenCommon.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zscene/ZSGPort.h"

// Runs a talk as a state machine in mState, for the talk window or the message board as mBoardMode
// says. bind() and complete() prepare the panes, setTalkMsgID() picks and lays out the message,
// and startTalk() opens it. perform() then goes from waiting for the camera (2) and a short delay
// (3) to revealing (4) and input (5), which leads to a page turn (7) or closing (6); a board fades
// its new page in at 8. Closing ends in 0, or in 1 when another message may follow.
TTalk2D2* TTalk2D2::sInstance = nullptr;

namespace {

// Pad words of the talk mode.
constexpr std::uint32_t kTalkPressA = 0x20000, kTalkPressB = 0x40000, kTalkPressUp = 0x80000, kTalkPressDown = 0x100000;

// Curve length of the middle line (guides 'f_4' to 'f_6'), sampled every 0.01 up to 1.
float talkCurveLength(const TTalk2D2& talk) {
  float length = 0.0f;
  float px = 0.0f, py = 0.0f;
  talk.curvePoint(1, 0.0f, &px, &py);
  for (float t = 0.01f; t <= 1.0f; t += 0.01f) {
    float x = 0.0f, y = 0.0f;
    talk.curvePoint(1, t, &x, &y);
    length += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
    px = x;
    py = y;
  }
  return length;
}

void talkSetAlpha(Z2DPaneNode* pane, std::int32_t alpha) {
  if (pane != nullptr) pane->mAlpha = static_cast<std::uint8_t>(std::clamp(alpha, 0, 255));
}

void talkShow(Z2DPaneNode* pane, bool on) {
  if (pane != nullptr) pane->mVisible = on ? 1 : 0;
}

bool talkVisible(const Z2DPaneNode* pane) { return pane != nullptr && pane->mVisible != 0; }

// Rising by `up` until `top` or more, then the top and falling by `down` while at `bottom` or more.
void talkBlink(Z2DPaneNode* pane, std::uint8_t& rising, std::int32_t up, std::int32_t top, std::int32_t down,
           std::int32_t bottom, std::int32_t floor) {
  if (pane == nullptr) return;
  // The alpha is worked on as an int so that a step may pass 0 or 255 without wrapping. With the
  // prompt's numbers (2, 254, 4, 64, 60) a mark rises from 60 and is set to 255 on the 97th call,
  // then falls and is set to 60 on the 48th.
  std::int32_t a = pane->mAlpha;
  if (rising != 0) {
    a += up;
    if (a >= top) {
      a = 255;
      rising = 0;
    }
  } else {
    a -= down;
    if (a < bottom) {
      a = floor;
      rising = 1;
    }
  }
  pane->mAlpha = static_cast<std::uint8_t>(std::clamp(a, 0, 255));
}

}  // namespace

// Voice numbers map to sound ids in runs, each with its own base: 25 gives 0x8866 + 5 = 0x886B. A
// result of 0 means no sound, which setTalkMsgID() tests for.
std::uint32_t talkVoiceSound(std::uint32_t v) {
  if (v >= kTalkVoiceCount || v == 69) return 0;
  if (v < 20) return 0x8850 + v;
  if (v < 69) return 0x8866 + (v - 20);
  if (v <= 80) return 0x8899 + (v - 70);
  if (v <= 96) return 0x88C0 + (v - 81);
  if (v <= 103) return 0x88E5 + (v - 97);
  static constexpr std::uint32_t kRest[] = {0x88D0, 0x88EC, 0x88ED, 0x88D1, 0x88EE, 0x88D2, 0x88EF};
  if (v <= 110) return kRest[v - 104];
  if (v <= 128) return 0x88D3 + (v - 111);
  static constexpr std::uint32_t kTail[] = {0x4849, 0x80010025, 0x483D, 0x88A6, 0x8864, 0x8865};
  // Six entries cover 129 to 134, so kTalkVoiceCount may not exceed 135 unless this table grows.
  return kTail[v - 129];
}

// -1 tells the caller that the kind has no such message; setTalkMsgID() then falls back to the id
// it last used. Kind 0x400000B gives 49 when small and 44 otherwise.
std::int32_t happyMessageId(std::uint32_t kind, bool small) {
  if (kind >= 0x4000001 && kind <= 0x4000009) return small ? 46 : 40;
  if (kind >= 0x400000A && kind <= 0x400000D) return small ? 49 : 44;
  if (kind >= 0x400000E && kind <= 0x4000012) return small ? 47 : 41;
  if (kind >= 0x4000013 && kind <= 0x4000015) return small ? 50 : 45;
  if (kind == 0x4000016) return 42;
  return -1;
}

std::int32_t talkSystemEntry(port::Region region, std::int32_t entry) {
  // For Japan the entries 40 to 50 sit five lower, 46 becoming 41, except 43, which is left as it
  // is.
  if (region != port::Region::Japan || entry < 40 || entry > 50 || entry == 43) return entry;
  return entry - 5;
}

std::int32_t talkOwnSoundsEntry(port::Region region) { return region == port::Region::Japan ? 25 : 30; }

TTalk2D2::TTalk2D2(const char* name) : TViewObj(name), mWorld(&stageTalkWorld()) { sInstance = this; }

TTalk2D2::~TTalk2D2() {
  // Another window may have been constructed since, and its pointer must outlive this one.
  if (sInstance == this) sInstance = nullptr;
}

void TTalk2D2::bind(Z2DScreen* window, Z2DScreen* board, ZTLFontBase* font) {
  mScreen = window;
  mBoardScreen = board;
  mFont = font;
  for (std::int32_t n = 0; n < kLines; ++n) {
    const std::uint32_t digit = static_cast<std::uint32_t>('1' + n);
    // Only the last letter of the id changes: 'me_0' less '0' plus '1' is 'me_1'.
    mLinePanes[n] = findPane(window, Z2DFourCC("me_0") - '0' + digit);
    mBackgrounds[n] = findPane(window, Z2DFourCC("bac0") - '0' + digit);
    for (std::int32_t g = 0; g < 3; ++g) {
      // Three-letter ids are packed to the right: 'f_1' is 0x00665F31.
      mGuides[n * 3 + g] = findPane(window, 0x665F00u | static_cast<std::uint32_t>('1' + n * 3 + g));
    }
    mCursors[n] = findPane(window, Z2DFourCC("cu_0") - '0' + digit);
    mContinueMarks[n] = findPane(window, Z2DFourCC("cc_0") - '0' + digit);
    mEndMarks[n] = findPane(window, Z2DFourCC("cs_0") - '0' + digit);
  }
  mWindow = findPane(window, Z2DFourCC("me_0"));
  mChoiceBox = findPane(window, Z2DFourCC("me_4"));
  Z2DPaneNode* choice = findPane(window, Z2DFourCC("slct"));
  mChoiceText = choice != nullptr && choice->mKind == Z2DPaneNode::kKindTextBox ? static_cast<Z2DTextBoxPane*>(choice) : nullptr;
  if (mChoiceText != nullptr) mChoiceText->useFont(font);
  mChoiceMarks[0] = findPane(window, Z2DFourCC("sc_1"));
  mChoiceMarks[1] = findPane(window, Z2DFourCC("sc_2"));
  mBoardCurve.pane = findPane(board, Z2DFourCC("mb_0"));
  if (mBoardCurve.pane != nullptr) mBoardCurve.baseRect = mBoardCurve.pane->mRect;
  Z2DPaneNode* text = findPane(board, Z2DFourCC("text"));
  mBoardText = text != nullptr && text->mKind == Z2DPaneNode::kKindTextBox ? static_cast<Z2DTextBoxPane*>(text) : nullptr;
  ensureTextCapacity(mBoardText, kBoardTextBytes);
  if (mBoardText != nullptr) mBoardText->useFont(font);
  mBoardCursor = findPane(board, Z2DFourCC("cu_1"));
  mBoardContinue = findPane(board, Z2DFourCC("cc_1"));
  mBoardEnd = findPane(board, Z2DFourCC("cs_1"));
}

// Needs bind() first, as it measures the guides and sets up the panes found there. Cells made by
// an earlier call are kept and only styled again.
void TTalk2D2::complete() {
  const bool guides = std::all_of(std::begin(mGuides), std::end(mGuides), [](Z2DPaneNode* g) { return g != nullptr; });
  if (guides) {
    const float length = talkCurveLength(*this);
    mCurveScale = length > 0.0f ? 1.0f / length : 1.0f;
  }
  mCellsReady = true;
  for (Z2DTextBoxPane*& c : mCells) {
    if (c == nullptr) {
      c = new (std::nothrow) Z2DTextBoxPane(0, ZTLRect{0, 0, 20, 20}, nullptr, "\x82\xA0", Z2DTextBoxPane::kAlignLeft,
                                            Z2DTextBoxPane::kAlignMiddle);
    }
    // Without its cells the window lays nothing out and shows no text.
    if (c == nullptr) {
      mCellsReady = false;
      continue;
    }
    c->useFont(mFont);
    c->mFontSizeX = 20;
    c->mFontSizeY = 24;
    c->mWhiteColor = {255, 255, 255, 255};
    c->mBlackColor = {255, 255, 255, 0};
    c->mVisible = 0;
  }
  for (Z2DPaneNode* g : mGuides) talkShow(g, false);
  mSweep[0] = 1.0f;
  mSweep[1] = 2.0f;
  mSweep[2] = 3.0f;
  for (Z2DPaneNode* c : mCursors) talkShow(c, false);
  if (mWindow != nullptr) {
    mWindow->move(393, 115);
    mWindow->mAngle = -18.0f;
  }
  mWindowX = 393;
  mWindowY = 115;
  mWindowAngle = -18;
  talkShow(mChoiceBox, false);
  ensureTextCapacity(mChoiceText, kChoiceTextBytes);
  mTable = mSystemMessages;
  mEntry = mSystemMessages != nullptr ? mSystemMessages->getEntry(3) : nullptr;
  layoutPage(mSystemMessages, mEntry);
}

std::int16_t TTalk2D2::pageAlphaStep() const {
  return mWorld->behaviour() == 0 && mWorld->flag(0xA0001) == 256 ? 32 : 64;
}

void TTalk2D2::layoutCurrentPage() {
  // The low 16 bits are the entry's index: 0x10005 is entry 5 of the table held in mTable.
  layoutPage(mTable, mTable != nullptr ? mTable->getEntry(static_cast<std::uint32_t>(mMessageId) & 0xFFFF) : nullptr);
}

// Call it before startTalk(), which reads the mBoardMode and mMessageId set here. The id passed in
// holds only for a partner that is not happy, or for none; a happy one brings its own message.
void TTalk2D2::setTalkMsgID(std::int32_t id, std::uint32_t flags) {
  TLiveActor* p = mWorld->partner();
  // Without a partner: not happy, and no board.
  if (p != nullptr && mWorld->partnerHappy(p)) {
    const Vec scale = mWorld->partnerScale(p);
    const bool small = scale.x < 0.7f && scale.y < 0.7f && scale.z < 0.7f;
    const std::int32_t happy = happyMessageId(mWorld->partnerKind(p), small);
    if (happy >= 0) id = talkSystemEntry(mRegion, happy);
    else id = mMessageId;
    // These records come after the message chosen by kind and win over it; with two for one
    // partner the last counts.
    for (const PartnerMessage& record : mPartnerMessages) {
      if (record.partner != nullptr && record.partner == p) id = record.id;
    }
  }
  mBoardMode = p != nullptr && mWorld->partnerKind(p) == kTalkBoardKind ? 1 : 0;
  mFlags = flags;
  mPageOffset = 0;
  mTextColour = 0xFFFFFFFF;
  mSelected = -1;
  mEnded = 0;
  mCharDelay = 0;
  mFast = 0;
  mAutoClose = 0;
  mEntry = nullptr;
  mBoardPhase = 0;
  mAlphaStep = pageAlphaStep();
  // Ids below 0x10000 belong to the system table, the rest to the stage's.
  TBmgTable* table = id < 0x10000 ? mSystemMessages : mStageMessages;
  const TBmgEntry* entry = nullptr;
  if (table == nullptr || table->mTextBase == nullptr) {
    // entry stays null on both fallbacks, so the lookup after them fetches entry 3 when the table
    // is missing, or 4 when the entry is. If there is no system table either, layoutPage() is
    // given null.
    table = mSystemMessages;
    id = 3;
  } else if ((entry = table->getEntry(static_cast<std::uint32_t>(id) & 0xFFFF)) == nullptr) {
    table = mSystemMessages;
    id = 4;
  }
  if (entry == nullptr && table != nullptr) entry = table->getEntry(static_cast<std::uint32_t>(id));
  mMessageId = id;
  layoutPage(table, entry);
  mTable = table;
  mDelayCounter = 0;
  if (mEntry != nullptr && mEntry->mBytes[0] != 69) {
    if (const std::uint32_t sound = talkVoiceSound(mEntry->mBytes[0])) {
      if (mEntry->mBytes[0] == 130) {
        mWorld->music(sound);
      } else {
        mWorld->sound(sound);
      }
    }
  }
  // State 1 is a window faded out but kept for another message, so it reopens without startTalk().
  // If mOpenDelay has already run down to -1, the next 0x2 pass goes straight on to state 4.
  if (mState == 1) {
    mState = 3;
    talkSetAlpha(mWindow, 255);
  }
}

void TTalk2D2::startTalk(TLiveActor* partner) {
  if (partner != nullptr) mWorld->startTalkCamera(partner);
  // A board goes straight to state 4, skipping the camera wait and the delay of states 2 and 3.
  // Its curve runs to 80, past the rest place, and slideBoardIn() brings it back to 0.
  if (mBoardMode != 0) {
    mBoardCurve.startMove(60, {0, -800}, {0, 80}, {0, 80});
    mBoardCurve.update();
    talkSetAlpha(mBoardCursor, 0);
    mState = 4;
  } else {
    mState = 2;
  }
  talkSetAlpha(mWindow, 255);
  if (mWorld->cameraKind() == 45) {
    mWindowX = 160;
    mWindowY = 135;
    mWindowAngle = 20;
    if (mChoiceBox != nullptr && !mUsRules) {
      mChoiceBox->move(190, 210);
      mChoiceBox->mAngle = 22.0f;
    }
  } else {
    mWindowX = 388;
    mWindowY = 115;
    mWindowAngle = -18;
    if (mChoiceBox != nullptr && !mUsRules) {
      mChoiceBox->move(366, 191);
      // 342 degrees is the same tilt as the window's -18.
      mChoiceBox->mAngle = 342.0f;
    }
  }
  if (mWindow != nullptr) {
    mWindow->move(mWindowX, mWindowY);
    mWindow->mAngle = mWindowAngle;
  }
  mWarmUpDraw = 1;
  mWorld->hud(0);
  mWorld->hud(1);
  mWorld->hud(2);
  // This message plays its own sound and leaves the ducking alone; finishTalk() makes the same
  // test, so the two must agree.
  if (mMessageId == talkOwnSoundsEntry(mRegion)) {
    mWorld->sound(18504);
  } else if (mBoardMode != 0) {
    mWorld->sound(18457);
    mWorld->ducking(true, false);
  } else {
    mWorld->ducking(true, true);
  }
  mWorld->rumble(false);
}

void TTalk2D2::forceCloseTalk() {
  mWorld->endTalkCamera();
  if (mBoardMode == 0) {
    mWorld->ducking(false, false);
  } else {
    mWorld->sound(18513);
  }
  mWorld->hud(3);
  // In state 1 the window has already faded out, so no closing state is needed.
  mState = mState == 1 ? 0 : 6;
}

void TTalk2D2::writeChoiceText(bool greyed, std::uint8_t alpha) {
  if (mChoiceText == nullptr) return;
  char text[kChoiceTextBytes];
  if (greyed) {
    if (mSelected == 0) {
      // The literals are split after \x1b because a hex escape would take the letters CC that
      // follow as more digits.
      std::snprintf(text, sizeof text, "%s\n\x1b" "CC[7f7f7f]\x1b" "GC[7f7f7f]%s", mLabels[0], mLabels[1]);
    } else {
      std::snprintf(text, sizeof text, "\x1b" "CC[7f7f7f]\x1b" "GC[7f7f7f]%s\x1b" "CC[ffffff]\x1b" "GC[ffffff]\n%s",
                    mLabels[0], mLabels[1]);
    }
  } else if (mSelected == 0) {
    std::snprintf(text, sizeof text, "\x1b" "CC[ffffff%02x]\x1b" "GC[ffffff%02x]%s\n\x1b" "CC[ffffff60]\x1b" "GC[ffffff60]%s",
                  alpha, alpha, mLabels[0], mLabels[1]);
  } else {
    std::snprintf(text, sizeof text, "\x1b" "CC[ffffff60]\x1b" "GC[ffffff60]%s\x1b" "CC[ffffff%02x]\x1b" "GC[ffffff%02x]\n%s",
                  mLabels[0], alpha, alpha, mLabels[1]);
  }
  writeText(mChoiceText, text, kChoiceTextBytes);
}

bool TTalk2D2::updatePrompt() {
  if (!revealStep()) return false;
  Z2DPaneNode* mark = nullptr;
  Z2DPaneNode* blinking = nullptr;
  const std::int32_t markLine = std::clamp(mLineCount, 0, kLines - 1);
  if (mSelected == -1) {
    mark = mCursors[markLine];
    talkShow(mContinueMarks[markLine], mEnded == 0);
    talkShow(mEndMarks[markLine], mEnded != 0);
    blinking = mEnded != 0 ? mEndMarks[markLine] : mContinueMarks[markLine];
  } else {
    mark = mChoiceBox;
    blinking = mChoiceMarks[mSelected];
  }
  if (mark == nullptr) return true;
  // The mark first appears, at alpha 0, once the reveal is done. checkInput() acts only on a
  // visible cursor or choice box, so this is also what lets the buttons through.
  if (!talkVisible(mark)) {
    mark->mVisible = 1;
    mark->mAlpha = 0;
    talkSetAlpha(blinking, 255);
    return true;
  }
  mark->mAlpha = static_cast<std::uint8_t>(std::min(mark->mAlpha + 16, 255));
  talkBlink(blinking, mBlinkUp, 2, 254, 4, 64, 60);
  if (mSelected != -1) writeChoiceText(false, blinking != nullptr ? blinking->mAlpha : 255);
  return true;
}

void TTalk2D2::checkInput() {
  const std::uint32_t pressed = padPressed();
  const bool confirm = (pressed & (kTalkPressA | kTalkPressB)) != 0;
  const std::int32_t markLine = std::clamp(mLineCount, 0, kLines - 1);
  if (mSelected == -1 && talkVisible(mCursors[markLine])) {
    if (mEnded != 0) {
      if (mAutoClose != 0 || confirm) {
        mWorld->sound(18460);
        finishTalk();
      }
    } else if (confirm) {
      mWorld->sound(18460);
      mState = 7;
    }
    return;
  }
  if (!talkVisible(mChoiceBox)) return;
  if ((pressed & kTalkPressUp) != 0 && mSelected == 1) {
    mWorld->sound(18462);
    mSelected = 0;
    talkSetAlpha(mChoiceMarks[1], 254);
    talkShow(mChoiceMarks[1], false);
    talkShow(mChoiceMarks[0], true);
    return;
  }
  if ((pressed & kTalkPressDown) != 0 && mSelected == 0) {
    mWorld->sound(18462);
    mSelected = 1;
    talkSetAlpha(mChoiceMarks[0], 254);
    talkShow(mChoiceMarks[0], false);
    talkShow(mChoiceMarks[1], true);
    return;
  }
  if (!confirm) return;
  if (mEnded != 0) {
    if ((mFlags & 1) != 0) mWorld->endTalkCamera();
    mWorld->sound(18460);
    mState = 6;
  } else {
    mWorld->sound(18460);
    mState = 7;
  }
}

// Flag 1 marks the end of the whole talk, which releases the camera and makes the closing sound,
// HUD and rumble calls. Without it only the window closes, and state 6 leads to state 1, where the
// next message can take over.
void TTalk2D2::finishTalk() {
  if ((mFlags & 1) != 0) {
    if (mMessageId == talkOwnSoundsEntry(mRegion)) {
      mWorld->sound(18513);
    } else {
      if (mBoardMode != 0) mWorld->sound(18458);
      mWorld->ducking(false, false);
    }
    mWorld->endTalkCamera();
    mWorld->hud(3);
    mWorld->rumble(true);
  }
  mState = 6;
}

void TTalk2D2::clearWindow(bool clearChoice) {
  mSweep[0] = 1.0f;
  mSweep[1] = 2.0f;
  mSweep[2] = 3.0f;
  for (std::int32_t n = 0; n < kLines; ++n) {
    talkShow(mBackgrounds[n], false);
    talkShow(mCursors[n], false);
    mNextCell[n] = 0;
  }
  for (Z2DTextBoxPane* c : mCells) talkShow(c, false);
  if (clearChoice) talkShow(mChoiceBox, false);
}

// From 255 the alpha falls to 15 in 15 calls; the 16th clears the window and returns true. The
// test against 16 keeps the byte from wrapping below 0.
bool TTalk2D2::fadeOutWindow() {
  if (mWindow != nullptr && mWindow->mAlpha >= 16) {
    mWindow->mAlpha = static_cast<std::uint8_t>(mWindow->mAlpha - 16);
    if (talkVisible(mChoiceBox)) mChoiceBox->mAlpha = mWindow->mAlpha;
    return false;
  }
  clearWindow(true);
  talkSetAlpha(mWindow, 0);
  return true;
}

bool TTalk2D2::turnPage() {
  if (mWindow != nullptr && mWindow->mAlpha >= 16) {
    mWindow->mAlpha = static_cast<std::uint8_t>(mWindow->mAlpha - 16);
    if (talkVisible(mChoiceBox)) mChoiceBox->mAlpha = mWindow->mAlpha;
    return false;
  }
  // Clearing has to come before the new layout, since clearWindow() hides the cells and zeroes
  // mNextCell.
  clearWindow(false);
  layoutCurrentPage();
  mFast = 0;
  mAlphaStep = pageAlphaStep();
  mTextColour = 0xFFFFFFFF;
  mDelayCounter = 0;
  mPrevCell = 0;
  talkSetAlpha(mWindow, 255);
  return true;
}

// Phase 0 is the 60-step slide to 80, phase 1 the 25-step return to 0, phase 2 rest. The result is
// true from the call that ends phase 1.
bool TTalk2D2::slideBoardIn() {
  if (mBoardPhase == 0) {
    if (mBoardCurve.update()) {
      mBoardCurve.startMove(25, {0, 80}, {0, 80}, {0, 0});
      mBoardPhase = 1;
    }
    return false;
  }
  if (mBoardPhase == 1 && mBoardCurve.update()) {
    talkSetAlpha(mBoardCursor, 0);
    talkShow(mBoardCursor, true);
    mBoardPhase = 2;
    return true;
  }
  return mBoardPhase == 2;
}

void TTalk2D2::blinkBoard() {
  if (mBoardCursor == nullptr) return;
  // The cursor's own alpha tells the stages apart: from 0 it climbs by 4 and is set to 255 on the
  // 63rd call, and only then do the marks start blinking, from 0.
  if (mBoardCursor->mAlpha < 255) {
    const std::int32_t a = mBoardCursor->mAlpha + 4;
    if (a >= 252) {
      mBoardCursor->mAlpha = 255;
      talkSetAlpha(mBoardContinue, 0);
      talkSetAlpha(mBoardEnd, 0);
      mBlinkUp = 1;
    } else {
      mBoardCursor->mAlpha = static_cast<std::uint8_t>(a);
    }
    return;
  }
  talkBlink(mEnded != 0 ? mBoardEnd : mBoardContinue, mBlinkUp, 4, 252, 4, 4, 0);
}

void TTalk2D2::checkBoardInput() {
  const bool confirm = (padPressed() & (kTalkPressA | kTalkPressB)) != 0;
  if (mEnded == 0) {
    if (confirm) {
      mWorld->sound(18460);
      mState = 7;
    }
    return;
  }
  if (mAutoClose != 0 || confirm) {
    mWorld->sound(18460);
    // The move out must be set before state 6, which steps this curve until it ends.
    mBoardCurve.startMove(60, {0, 0}, {0, 0}, {0, -600});
    finishTalk();
  }
}

void TTalk2D2::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (!mWorld->talking()) return;
  const bool board = mBoardMode != 0;
  if ((passFlags & 0x1) != 0) {
    switch (mState) {
      case 2:
        if (mWorld->cameraSettled()) {
          // The 0x2 pass counts this down, and the 21st pass takes it below 0.
          mOpenDelay = 20;
          mState = 3;
        }
        break;
      case 4:
        if (board ? slideBoardIn() : revealText()) mState = 5;
        break;
      case 5:
        if (board) {
          blinkBoard();
          checkBoardInput();
        } else {
          updatePrompt();
          checkInput();
        }
        break;
      case 6:
        if (board ? mBoardCurve.update() : fadeOutWindow()) mState = (mFlags & 1) != 0 ? 0 : 1;
        break;
      case 7:
        if (!board) {
          if (turnPage()) mState = 4;
        } else if (mBoardText != nullptr && mBoardText->mAlpha > 3) {
          mBoardText->mAlpha = static_cast<std::uint8_t>(mBoardText->mAlpha - 4);
        } else {
          layoutCurrentPage();
          mTextColour = 0xFFFFFFFF;
          mDelayCounter = 0;
          mPrevCell = 0;
          talkSetAlpha(mBoardText, 0);
          mState = 8;
        }
        break;
      case 8:
        if (mBoardText != nullptr) {
          mBoardText->mAlpha = static_cast<std::uint8_t>(std::min(mBoardText->mAlpha + 4, 255));
          if (mBoardText->mAlpha == 255) mState = 5;
        } else {
          mState = 5;
        }
        break;
      default:
        break;
    }
  }
  if ((passFlags & 0x2) != 0) {
    // The 0x1 pass steps state 7 as well, so a window given both passes fades by 32 a round. If
    // that pass ended the turn, the state is already 4 and this is skipped.
    if (mState == 7 && !board) {
      if (turnPage()) {
        mTextColour = 0xFFFFFFFF;
        mState = 4;
      }
    } else if (mState == 3) {
      if (--mOpenDelay < 0) {
        mPrevCell = 0;
        mState = 4;
      }
    }
  }
  if ((passFlags & 0x8) != 0) draw(context);
  // The world is told at most once per call, so a state passed through within one call goes
  // unreported; a change made outside perform() is told at its next run during a talk.
  if (mState != mToldState) {
    mToldState = mState;
    mWorld->stateChanged(mState);
  }
}
