// The file select's memory-card states and its dialogs on "load.blo".
#include <algorithm>
#include <cstdio>

#include "Screen/BmgMessage.h"
#include "Screen/CardStates.h"
#include "Screen/CardLoad.h"
#include "System/AreaHelpers.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Z2D/Z2DTextWriter.h"
#include "Z2D/Z2DWindowPane.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zparticle/ZPAMath.h"
#include "port/console/os/os.h"

namespace {

// Bits of mPad->mActionsStarted, the actions that began on this step. kCardRawB below belongs to
// another word, mPad->mButtons.pressed, so the two sets must not be mixed in one test.
constexpr std::uint32_t kCardUp = 0x02, kCardDown = 0x04, kCardLeft = 0x08, kCardRight = 0x10, kCardConfirm = 0x20,
                        kCardBack = 0x40;
constexpr std::uint32_t kCardRawB = 0x200;
// Returned by the dialog, list and menu steps while they still run. Finished dialogs return 0 or 1
// and the file menu 0 to 3, so 255 can't be mistaken for one of those answers.
constexpr std::int32_t kCardRunning = 255;
constexpr std::int8_t kCardNoFile = -1;

// Text buffer sizes of the pairs m_0 .. m_7.
constexpr std::uint32_t kCardPairBytes[8] = {256, 128, 1024, 20, 1024, 1024, 1024, 1024};

// Builds a pane name from a pattern and looks up its id. The buffer holds seven characters and the
// terminator; snprintf cuts a longer name short instead of writing past the end, so new patterns
// must fit in seven.
std::uint32_t cardPaneId(const char* pattern, std::int32_t n) {
  char id[8];
  std::snprintf(id, sizeof id, pattern, n);
  return cardLoadPaneId(id);
}

std::uint32_t cardPaneId(const char* pattern, char c) {
  char id[8];
  std::snprintf(id, sizeof id, pattern, c);
  return cardLoadPaneId(id);
}

// Checks the pane's kind before the static_cast, because search returns the base node type. A
// missing screen, a missing pane and a pane of another kind all give null, which callers test for.
Z2DTextBoxPane* cardTextBox(Z2DScreen* screen, std::uint32_t id) {
  Z2DPaneNode* p = screen != nullptr ? screen->search(id) : nullptr;
  return p != nullptr && p->mKind == Z2DPaneNode::kKindTextBox ? static_cast<Z2DTextBoxPane*>(p) : nullptr;
}

Z2DPicturePane* cardPicture(Z2DPaneNode* p) {
  return p != nullptr && p->mKind == Z2DPaneNode::kKindPicture ? static_cast<Z2DPicturePane*>(p) : nullptr;
}

void cardShow(Z2DPaneNode* p, bool shown) {
  if (p != nullptr) p->mVisible = shown ? 1 : 0;
}

// Message of each card state; the US build's differs in seven.
struct CardStateMessage {
  std::int8_t state;
  std::int8_t message;
  std::int8_t us;
};
constexpr CardStateMessage kCardStateMessages[] = {
    {3, 16, 16},  {4, 20, 20},  {5, 21, 21},  {6, 5, 5},    {7, 6, 6},    {8, 7, 7},    {9, 26, 26},
    {10, 35, 34}, {11, 25, 25}, {12, 19, 19}, {13, 17, 17}, {14, 2, 2},   {15, 11, 11}, {16, 18, 18},
    {17, 33, 32}, {18, 23, 23}, {19, 30, 29}, {21, 9, 9},   {26, 8, 8},   {28, 31, 30}, {29, 4, 4},
    {30, 3, 3},   {31, 12, 12}, {32, 34, 33}, {33, 24, 24}, {34, 1, 1},   {36, 10, 10}, {37, 10, 10},
    {38, 22, 22}, {39, 32, 31}, {45, 15, 15}, {47, 29, 28}, {53, 14, 14},
};

// The Japanese build's message of each card state 0 to 47 (-1: none), after its own message file.
constexpr std::int8_t kJapanStateMessages[48] = {
    -1, -1, -1, 14, 18, 19, 4,  5,  6,  24, 31, 23, 17, 15, 1,  10, 16, 29, 21, 26, -1, 8,  -1, -1,
    -1, -1, 7,  -1, 27, 3,  2,  11, 30, 22, 0,  -1, 9,  9,  20, 28, -1, -1, -1, -1, -1, 13, -1, 25,
};

}  // namespace

// Gives the message number of a state, or -1 if it has none. The Japanese table is indexed by
// state and therefore needs the range check; the other builds search the pair table. State 10, for
// example, gives 35, 34 with us set, and 31 with japan set, which takes precedence over us.
std::int32_t TCardLoad::stateMessage(std::int32_t state, bool us, bool japan) {
  if (japan) return state >= 0 && state < 48 ? kJapanStateMessages[state] : -1;
  for (const CardStateMessage& m : kCardStateMessages) {
    if (m.state == state) return us ? m.us : m.message;
  }
  return -1;
}

std::int32_t TCardLoad::cardErrorStateOf(std::int32_t code) { return cardStateForError(code); }

// Does the same mapping as cardErrorStateOf but first issues a probe whose own result is dropped.
// Use cardErrorStateOf where the step already probes or must not.
std::int32_t TCardLoad::cardErrorState(std::int32_t code) {
  card()->probe();
  return cardErrorStateOf(code);
}

// States in which endOfCardStep clears the pad's menu bit and sets mArrowShown. On leaving one of
// them the bit is set again.
bool TCardLoad::freeState(std::int32_t state) const {
  switch (state) {
    case 3: case 4: case 5: case 12: case 13: case 16: case 19: case 45: case 53: return true;
    default: return false;
  }
}

// ---- Windows ---------------------------------------------------------------------------------------

void TCardLoad::Window::start(bool opening, bool unroll) {
  const float w = static_cast<float>(anim.baseRect.width()), h = static_cast<float>(anim.baseRect.height());
  if (unroll) {
    anim.sizeTween.start(frames, w, opening ? h : 0.0f, w, opening ? 0.0f : h);
    anim.moveTween.start(frames, 0.0f, opening ? 0.0f : h, 0.0f, opening ? h : 0.0f);
  } else {
    anim.sizeTween.start(frames, opening ? w : 0.0f, opening ? h : 0.0f, opening ? 0.0f : w, opening ? 0.0f : h);
    anim.moveTween.start(frames, opening ? 0.0f : w * 0.5f, opening ? 0.0f : h * 0.5f, opening ? w * 0.5f : 0.0f,
                         opening ? h * 0.5f : 0.0f);
  }
  anim.sizeActive = 1;
  anim.moveActive = 1;
  closing = !opening;
  // Puts the pane at the tween's first values right away. Otherwise it would become visible with
  // the rectangle it was left with until the next step().
  if (anim.pane != nullptr) {
    anim.pane->mVisible = 1;
    anim.pane->move(roundPaneValue(anim.moveTween.x) + anim.baseRect.x1,
                    roundPaneValue(anim.moveTween.y) + anim.baseRect.y1);
    anim.pane->resize(roundPaneValue(anim.sizeTween.x), roundPaneValue(anim.sizeTween.y));
  }
}

// Advances the tween by one frame and reports whether it is done. The pane is hidden here, at the
// end of a closing, which is what shown() later relies on to tell a panel left open from a closed
// one.
bool TCardLoad::Window::step() {
  const bool done = anim.update();
  if (done && closing && anim.pane != nullptr) anim.pane->mVisible = 0;
  return done;
}

bool TCardLoad::Window::shown() const { return anim.pane != nullptr && anim.pane->mVisible != 0; }

// ---- Binding --------------------------------------------------------------------------------------

void TCardLoad::bindCard(Z2DScreen* screen, ZTLFontBase* font) {
  for (std::int32_t i = 0; i < 12; ++i) {
    mWindows[i].anim = TAnimPane(screen, cardPaneId("w_%d", i));
    mWindows[i].frames = i <= 6 ? 30 : 20;
    cardShow(mWindows[i].anim.pane, false);
  }
  // The buffer is enlarged to the same size that later writes pass as their capacity, so the
  // entries of kCardPairBytes must be used both here and when text is copied.
  auto bindText = [&](Z2DTextBoxPane*& box, std::uint32_t id, std::uint32_t size) {
    box = cardTextBox(screen, id);
    ensureTextCapacity(box, size);
    if (box != nullptr && font != nullptr) box->useFont(font);
  };
  for (std::int32_t p = 0; p < 8; ++p) {
    // Pair 1 exists once per file panel and is kept in mLabels instead, so mTexts[1] is not bound
    // here.
    if (p == 1) continue;
    bindText(mTexts[p][0], cardPaneId("m_%da", p), kCardPairBytes[p]);
    bindText(mTexts[p][1], cardPaneId("m_%db", p), kCardPairBytes[p]);
  }
  for (std::int32_t f = 0; f < 3; ++f) {
    // The six panes m_1a to m_1f are taken in twos: file 0 gets a and b, file 1 gets c and d, file
    // 2 gets e and f.
    bindText(mLabels[f][0], cardPaneId("m_1%c", static_cast<char>('a' + 2 * f)), kCardPairBytes[1]);
    bindText(mLabels[f][1], cardPaneId("m_1%c", static_cast<char>('b' + 2 * f)), kCardPairBytes[1]);
    for (std::int32_t k = 0; k < 4; ++k) {
      mMenuItems[f][k] = TAnimPane(screen, cardPaneId(k == 0 ? "s_2%c" : k == 1 ? "s_3%c" : k == 2 ? "s_4%c" : "s_5%c",
                                                  static_cast<char>('a' + f)));
    }
    mSuns[f] = cardPicture(screen != nullptr ? screen->search(cardPaneId("cr%c1", static_cast<char>('a' + f))) : nullptr);
    // The second picture is hidden for good and no pointer to it is kept; the blink in
    // showFileList mixes the two textures of the first picture instead.
    if (Z2DPaneNode* second = screen != nullptr ? screen->search(cardPaneId("cr%c2", static_cast<char>('a' + f))) : nullptr)
      second->mVisible = 0;
  }
  for (std::int32_t w = 0; w < 2; ++w) {
    for (std::int32_t a = 0; a < 2; ++a) {
      // The first index selects the dialog, 0 without file details and 1 with them; the second is
      // the answer, 0 for yes and 1 for no. runDialog uses the same order for mChoice.
      mAnswerAnims[w][a] = TAnimPane(screen, cardPaneId(a == 0 ? "s_6%c" : "s_7%c", static_cast<char>('a' + w)));
    }
  }
}

void TCardLoad::showPair(std::int32_t pair, bool shown) {
  if (pair == 1) {
    for (auto& label : mLabels) cardShow(label[1], shown);
    return;
  }
  cardShow(mTexts[pair][0], shown);
  cardShow(mTexts[pair][1], shown);
}

// Copies a message into a box's own buffer, or does nothing if the box or its buffer is missing. A
// negative message, which stateMessage gives for a state without one, is not looked up and reaches
// copyMessageText as a null text.
void TCardLoad::setTextFromMessage(Z2DTextBoxPane* box, std::uint32_t length, std::int32_t message,
                                   std::uint32_t capacity) {
  if (box == nullptr || box->mText == nullptr) return;
  const char* text = message >= 0 ? getBmgMessage(mMessages, static_cast<std::uint32_t>(message)) : nullptr;
  copyMessageText(box->mText, capacity, text, length);
}

void TCardLoad::dialogTexts(std::int32_t pair, std::int32_t message) {
  for (Z2DTextBoxPane* box : mTexts[pair]) setTextFromMessage(box, kCardPairBytes[pair], message, kCardPairBytes[pair]);
}

// Resizes a dialog window around the text already in the pair's second box, so dialogTexts has to
// run first. The US build keeps the size of its layout. The new size goes into baseRect, from
// which start() takes the size for both opening and closing.
void TCardLoad::fitWindowToText(Window& win, std::int32_t pair) {
  Z2DTextBoxPane* second = mTexts[pair][1];
  if (mWorld->usBuild() || win.anim.pane == nullptr || second == nullptr || second->mFont == nullptr ||
      second->mText == nullptr) {
    return;
  }
  Z2DTextWriter writer(second->mFont, 0);
  float size[2];
  // Through "%s": a message's text is never a format.
  writer.measure(size, "%s", second->mText);
  const std::int32_t w = static_cast<std::int32_t>(size[0]) + 10, h = static_cast<std::int32_t>(size[1]) + 10;
  Z2DPaneNode* pane = win.anim.pane;
  std::int32_t marginW = 0, marginH = 0;
  if (pane->mKind == Z2DPaneNode::kKindWindow) {
    // The pane as it stands, not the stored rectangle: a window's resize keeps its frame margins,
    // and after a closing the content is as small as the pane while the stored rectangle is not.
    const ZTLRect& content = static_cast<Z2DWindowPane*>(pane)->mContentRect;
    marginW = pane->width() - content.width();
    marginH = pane->height() - content.height();
  }
  ZTLRect& r = win.anim.baseRect;
  // Half of the growth goes to each side, so the centre stays. With a 200 by 40 text, w and h are
  // 210 and 50; margins of 20 make the window 230 by 70. A rectangle from (10, 10) to (110, 60)
  // gives dx 65 and dy 10 and becomes (-55, 0) to (175, 70), still centred on (60, 35).
  const std::int32_t dx = (marginW + w - r.width()) / 2, dy = (marginH + h - r.height()) / 2;
  r = {r.x1 - dx, r.y1 - dy, r.x1 - dx + marginW + w, r.y1 - dy + marginH + h};
  pane->move(r.x1, r.y1);
  pane->resize(r.width(), r.height());
  for (Z2DTextBoxPane* box : mTexts[pair]) {
    if (box != nullptr) box->resize(w, h);
  }
}

// ---- Dialogs --------------------------------------------------------------------------------------

void TCardLoad::forceTo(std::int32_t next, bool rescan, bool progress) {
  if (mForcedNext < 0) {
    mForcedNext = next;
    mRescan = rescan ? 1 : 0;
  }
  forceClose(progress);
}

void TCardLoad::forceClose(bool progress) {
  // Phase 3 starts the closing. A progress window may be sent there only from phase 2, once fully
  // open; the other dialogs from any earlier phase. A dialog already closing, in phase 4 or 5, is
  // left alone, so calling this on each step does not restart the tween.
  if (progress ? mPhase == 2 : mPhase < 3) mPhase = 3;
}

// Sets the state that follows a dialog. A forced state overrides the caller's, and a rescan asked
// for through forceTo is requested here, after the window has closed, so that the next state finds
// it under way.
void TCardLoad::finishDialog(std::int32_t next) {
  if (mForcedNext >= 0) next = mForcedNext;
  if (mRescan != 0) card()->requestScan(mFiles);
  mState = next;
}

// One frame of the highlight on the chosen answer or menu item, over a cycle of 81 steps with
// mPulse running from 0 to 80. The item grows from step 4 and shrinks from step 44, for 40 frames
// each. mPulse is shared by the dialogs and the file menu, so it must be reset when another item
// takes over.
void TCardLoad::pulseStep(TAnimPane& item) {
  Z2DPicturePane* pic = cardPicture(item.pane);
  const std::int32_t p = mPulse;
  if (pic != nullptr) {
    // Red rises and falls while green stays full, so the item goes from green to yellow and back:
    // p = 0 gives 0, p = 20 gives 127, p = 40 gives 255, p = 60 gives 127 and p = 80 gives 0.
    pic->mWhiteColor = {static_cast<std::uint8_t>((p < 40 ? p : 80 - p) * 255 / 40), 255, 0, 255};
  }
  const std::int32_t w = item.baseRect.width(), h = item.baseRect.height();
  const std::int32_t bigW = static_cast<std::int32_t>(static_cast<float>(w) * 1.5f),
                     bigH = static_cast<std::int32_t>(static_cast<float>(h) * 1.5f);
  auto tween = [&](std::int32_t fromW, std::int32_t fromH, std::int32_t toW, std::int32_t toH) {
    item.sizeTween.start(40, static_cast<float>(toW), static_cast<float>(toH), static_cast<float>(fromW),
                         static_cast<float>(fromH));
    // The offset keeps the item centred while its size changes. An item 100 wide grows to 150, and
    // its offset goes from 0 to (100 - 150) * 0.5 = -25.
    item.moveTween.start(40, static_cast<float>(w - toW) * 0.5f, static_cast<float>(h - toH) * 0.5f,
                         static_cast<float>(w - fromW) * 0.5f, static_cast<float>(h - fromH) * 0.5f);
    item.sizeActive = item.moveActive = 1;
  };
  if (p == 44) tween(bigW, bigH, w, h);
  if (p == 4) {
    tween(w, h, bigW, bigH);
    if (item.pane != nullptr) {
      const ZTLRect& r = item.pane->mWorldRect;
      TScreenSparkle effect;
      // A refused creation leaves the one held before untouched.
      if (effect.start(506, static_cast<float>(r.x1 + r.x2) * 0.5f, static_cast<float>(r.y1 + r.y2) * 0.5f)) {
        mCursorEffect = effect;
        if (ZPAParticleEmitter* e = mCursorEffect.get()) {
          e->mGlobalAngles[0] = 0;
          e->mGlobalAngles[1] = 0;
          e->mGlobalAngles[2] = 2184;
          ZPAEulerToMatrix(0, 0, 2184, e->mGlobalRotation);
          e->mEmitterScale = {0.9f, 1.0f, 0.1f};
        }
      }
    }
  }
  item.update();
  mPulse = mPulse + 1 > 80 ? 0 : mPulse + 1;
}

// Takes the highlight from one item to the next. The old item may be in the middle of its pulse,
// so its tweens are stopped and its stored rectangle and white colour restored; without that it
// would stay enlarged. Resetting mPulse starts the new item's cycle from the beginning.
void TCardLoad::moveHighlight(TAnimPane& from, TAnimPane& to) {
  // Only the emitter this screen made and that still runs: one that ended, or whose slot another
  // effect has since taken, reads as gone through the handle.
  mCursorEffect.destroy();
  if (from.pane != nullptr) {
    from.sizeActive = from.moveActive = 0;
    from.pane->move(from.baseRect.x1, from.baseRect.y1);
    from.pane->resize(from.baseRect.width(), from.baseRect.height());
  }
  if (Z2DPicturePane* pic = cardPicture(from.pane)) pic->mWhiteColor = {255, 255, 255, 255};
  mWorld->sound(18462);
  if (Z2DPicturePane* pic = cardPicture(to.pane)) pic->mWhiteColor = {0, 255, 0, 255};
  mPulse = 0;
}

// Fills the file details of a dialog: the file's number, and either a text label or the shine
// panes. A file with state 1 or without saves gets the label. With no file chosen, none of the
// three number panes shows and the summary of file 0 is used.
void TCardLoad::showFileInfo() {
  if (mScreen == nullptr) return;
  cardShow(mScreen->search(cardLoadPaneId("t_0")), true);
  for (std::int32_t f = 0; f < 3; ++f) cardShow(mScreen->search(cardPaneId("t_%d", f + 1)), f == mFile);
  const std::int32_t file = mFile >= 0 && mFile < 3 ? mFile : 0;
  const CardSaveSummary& s = mFiles[file];
  const bool label = s.state == 1 || s.saveCount == 0;
  const std::int32_t shines = std::min<std::int32_t>(s.shineCount, 999);
  if (label && mWorld->japanBuild()) {
    for (Z2DTextBoxPane* box : mTexts[3]) writeText(box, japanFileLabel(s.state == 1), kCardPairBytes[3]);
  } else if (label) {
    dialogTexts(3, s.state == 1 ? 0 : 27);
  }
  showPair(3, label);
  cardShow(mScreen->search(cardLoadPaneId("f_si")), !label && shines < 100);
  cardShow(mScreen->search(cardLoadPaneId("f_sh")), !label && shines >= 100);
}

// Runs one step of a dialog and must be called once per frame with the same settings until it
// ends. The phases are 0 prepare and start opening, 1 opening, 2 waiting, 3 start closing, 4
// closing, 5 finished. Until phase 5 it returns kCardRunning; then it sets mState through
// finishDialog and returns the answer for a question, 0 for the others. mPhase must be 0 before a
// new dialog begins, which endOfCardStep sees to.
std::int32_t TCardLoad::runDialog(const Dialog& d) {
  Window& win = mWindows[d.window];
  Window* second = d.second >= 0 ? &mWindows[d.second] : nullptr;
  const bool progress = d.kind == kDialogProgress;
  if (progress) ++mCounter;
  const std::uint32_t pressed = mPad != nullptr ? mPad->mActionsStarted : 0;
  switch (mPhase) {
    case 0:
      dialogTexts(d.pair, stateMessage(mState, mWorld->usBuild(), mWorld->japanBuild()));
      // The Japanese windows keep their layout's size.
      if (d.fit && !mWorld->japanBuild()) fitWindowToText(win, d.pair);
      if (second != nullptr) dialogTexts(7, mWorld->japanBuild() ? 12 : 13);
      // The texts stay hidden while the window grows and are shown in phase 1 once it is fully
      // open; phase 3 hides them again before it shrinks.
      showPair(d.pair, false);
      if (second != nullptr) showPair(7, false);
      win.start(true, false);
      if (second != nullptr) second->start(true, false);
      if (d.kind == kDialogQuestion) mChoice = d.defaultAnswer;
      mPhase = 1;
      break;
    case 1: {
      // The && means that the second window is stepped only on frames where the first reports
      // done, so the two open one after the other. Phase 4 closes them in the same order.
      const bool open = win.step() && (second == nullptr || second->step());
      if (!open) break;
      showPair(d.pair, true);
      if (second != nullptr) showPair(7, true);
      if (d.file) showFileInfo();
      if (d.kind == kDialogQuestion) {
        TAnimPane (&answers)[2] = mAnswerAnims[d.file ? 1 : 0];
        for (std::int32_t a = 0; a < 2; ++a) {
          cardShow(answers[a].pane, true);
          if (Z2DPicturePane* pic = cardPicture(answers[a].pane))
            pic->mWhiteColor = a == mChoice ? GXColor{0, 255, 0, 255} : GXColor{255, 255, 255, 255};
        }
        mPulse = 0;
      }
      // Counting starts anew with the window fully open, so the 600 steps of a timed message and
      // the 180 of a progress window don't include the opening.
      mCounter = 0;
      mPhase = 2;
      break;
    }
    case 2:
      switch (d.kind) {
        case kDialogQuestion: {
          TAnimPane (&answers)[2] = mAnswerAnims[d.file ? 1 : 0];
          if ((pressed & kCardLeft) != 0 && mChoice != 0) {
            moveHighlight(answers[1], answers[0]);
            mChoice = 0;
          } else if ((pressed & kCardRight) != 0 && mChoice != 1) {
            moveHighlight(answers[0], answers[1]);
            mChoice = 1;
          }
          if ((pressed & kCardConfirm) != 0) {
            mWorld->sound(d.file || mChoice == 0 ? 18460 : 18461);
            mPhase = 3;
          } else if ((pressed & kCardBack) != 0) {
            // Back counts as answering no, whichever answer was highlighted.
            mChoice = 1;
            mWorld->sound(18461);
            mPhase = 3;
          } else {
            pulseStep(answers[mChoice]);
          }
          break;
        }
        case kDialogTimed:
          // The message closes by itself on the 601st step of waiting if neither confirm nor back
          // is pressed.
          if ((pressed & (kCardConfirm | kCardBack)) != 0 || ++mCounter > 600) {
            mWorld->sound(18460);
            mPhase = 3;
          }
          break;
        case kDialogCard:
          // Choosing a file also closes this dialog, since mFile then differs from kCardNoFile.
          // Back has no effect here.
          if ((pressed & kCardConfirm) != 0 || mFile != kCardNoFile) mPhase = 3;
          break;
        default: break;
      }
      break;
    case 3:
      // Keeps a progress window readable even if the card work ends at once. mCounter goes up at
      // the top of each progress step, so closing starts on the 181st step after the window opened
      // at the earliest.
      if (progress && mCounter <= 180) break;
      showPair(d.pair, false);
      if (second != nullptr) showPair(7, false);
      win.start(false, false);
      if (second != nullptr) second->start(false, false);
      mPhase = 4;
      break;
    case 4: {
      const bool closed = win.step() && (second == nullptr || second->step());
      if (!closed) break;
      // The pulse may have stopped halfway, so both answers go back to their stored rectangles.
      // The next question reuses the same panes.
      if (d.kind == kDialogQuestion) {
        for (TAnimPane& a : mAnswerAnims[d.file ? 1 : 0]) {
          a.sizeActive = a.moveActive = 0;
          if (a.pane != nullptr) {
            a.pane->move(a.baseRect.x1, a.baseRect.y1);
            a.pane->resize(a.baseRect.width(), a.baseRect.height());
          }
        }
        mCursorEffect.destroy();
      }
      mPhase = 5;
      break;
    }
    case 5:
      finishDialog(d.kind == kDialogQuestion ? (mChoice == 0 ? d.yes : d.no) : d.next);
      return d.kind == kDialogQuestion ? mChoice : 0;
    default: break;
  }
  return kCardRunning;
}

// Asks a question and returns 0 for yes, 1 for no, or kCardRunning. An answer of 0 doesn't prove
// that the state became yes: a state forced by forceTo takes precedence, so callers check
// mForcedNext before they start any card work.
std::int32_t TCardLoad::askYesNo(std::int32_t yes, std::int32_t no, std::int8_t defaultAnswer, bool withFile) {
  Dialog d;
  d.kind = kDialogQuestion;
  d.window = withFile ? 8 : 7;
  d.pair = withFile ? 4 : 2;
  d.file = withFile;
  d.yes = yes;
  d.no = no;
  d.defaultAnswer = defaultAnswer;
  return runDialog(d);
}

std::int32_t TCardLoad::showTimedMessage(std::int32_t next, bool withFile) {
  Dialog d;
  d.kind = kDialogTimed;
  d.window = withFile ? 8 : 10;
  d.pair = withFile ? 4 : 6;
  d.file = withFile;
  d.fit = !withFile;
  d.next = next;
  return runDialog(d);
}

// In states 12 and 13 a second window, 11, opens along with the message and shows text pair 7. The
// message itself closes on confirm or when a file is chosen, and then leads to next.
std::int32_t TCardLoad::showCardMessage(std::int32_t next) {
  Dialog d;
  d.kind = kDialogCard;
  d.fit = true;
  d.window = 9;
  d.pair = 5;
  d.second = mState == 12 || mState == 13 ? 11 : -1;
  d.next = next;
  return runDialog(d);
}

// Shows a window without any input of its own; it stays in phase 2 until forceClose(true) is
// called. next is read in phase 5, so the caller may pass a different state on later steps, once
// the card's result is known.
std::int32_t TCardLoad::showProgress(std::int32_t next, bool withFile) {
  Dialog d;
  d.kind = kDialogProgress;
  d.window = withFile ? 8 : 10;
  d.pair = withFile ? 4 : 6;
  d.file = withFile;
  d.fit = !withFile;
  d.next = next;
  return runDialog(d);
}

// Shows a file panel's content: a label for a file with state 1 or without saves, otherwise one of
// two shine panes, for counts below 100 or from 100 up. The count is capped at 999, so 1200 is
// treated as 999. The sun picture needs at least 120 shines.
void TCardLoad::fillPanel(std::int32_t f) {
  const CardSaveSummary& s = mFiles[f];
  const bool label = s.state == 1 || s.saveCount == 0;
  if (label && mWorld->japanBuild()) {
    for (Z2DTextBoxPane* box : mLabels[f]) writeText(box, japanFileLabel(s.state == 1), kCardPairBytes[1]);
  } else if (label) {
    for (Z2DTextBoxPane* box : mLabels[f]) setTextFromMessage(box, 20, s.state == 1 ? 0 : 27, kCardPairBytes[1]);
  }
  cardShow(mLabels[f][0], label);
  cardShow(mLabels[f][1], label);
  const std::int32_t shines = std::min<std::int32_t>(s.shineCount, 999);
  if (mScreen != nullptr) {
    cardShow(mScreen->search(cardPaneId("shn%d", f)), !label && shines < 100);
    cardShow(mScreen->search(cardPaneId("shp%d", f)), !label && shines >= 100);
  }
  cardShow(mSuns[f], !label && s.shineCount > 119);
}

void TCardLoad::hidePanel(std::int32_t f) {
  cardShow(mLabels[f][0], false);
  cardShow(mLabels[f][1], false);
  if (mScreen != nullptr) {
    cardShow(mScreen->search(cardPaneId("shn%d", f)), false);
    cardShow(mScreen->search(cardPaneId("shp%d", f)), false);
  }
}

// Steps the list of the three files, used to pick a file in state 19 and a copy target in state
// 28. It ends in chosen or unchosen; an unchosen of 0 also disables leaving with the B button.
// Without a file the value returned is 255, the same as kCardRunning, so updateCard goes by mState
// and mFile instead.
std::int32_t TCardLoad::showFileList(std::int32_t chosen, std::int32_t unchosen) {
  const bool us = mWorld->usBuild();
  switch (mPhase) {
    case 0: {
      mBlinkFrames = 0;
      const bool copy = mState == 28;
      dialogTexts(0, (mWorld->japanBuild() ? 26 : us ? 29 : 30) + (copy ? 1 : 0));
      cardShow(mTexts[0][1], false);
      if (copy) mWorld->block(mCopySource, TCardLoadWorld::kBlockCopySource);
      mWindows[0].start(true, false);
      for (std::int32_t f = 0; f < 3; ++f) {
        // A panel may still be open from the file menu, after going back or choosing copy.
        // Starting it again would replay its opening.
        if (!mWindows[1 + f].shown()) {
          hidePanel(f);
          mWindows[1 + f].start(true, false);
        }
        cardShow(mSuns[f], false);
      }
      mPhase = 1;
      break;
    }
    case 1: {
      bool open = mWindows[0].step();
      // step() stands before && so that all the windows advance on each frame, even when one of
      // them is not done yet.
      for (std::int32_t f = 0; f < 3; ++f) open = mWindows[1 + f].step() && open;
      if (!open) break;
      cardShow(mTexts[0][1], true);
      for (std::int32_t f = 0; f < 3; ++f) fillPanel(f);
      // Cleared only when the list is open, so a choice made during the opening is discarded and
      // phase 2 waits for a new one.
      mFile = kCardNoFile;
      mPhase = 2;
      break;
    }
    case 2:
      if (mFile != kCardNoFile ||
          (unchosen != 0 && mPad != nullptr && (mPad->mButtons.pressed & kCardRawB) != 0)) {
        mPhase = 3;
      }
      break;
    case 3: {
      if (mPad != nullptr) mPad->mMode = static_cast<std::uint16_t>(mPad->mMode | TPlayerPad::kModeMenu);
      cardShow(mTexts[0][1], false);
      mWindows[0].start(false, false);
      // Normally the chosen file's panel stays open, because the file menu that follows is shown
      // with it. All three close for a copy target, when no file was chosen, and for a file with
      // state 1, which leads to a question instead of the menu.
      const bool allClose = mState == 28 || mFile == kCardNoFile || mFiles[mFile].state == 1;
      for (std::int32_t f = 0; f < 3; ++f) {
        cardShow(mSuns[f], false);
        if (allClose || f != mFile) {
          hidePanel(f);
          mWindows[1 + f].start(false, false);
        }
      }
      mPhase = 4;
      break;
    }
    case 4: {
      bool done = mWindows[0].step();
      for (std::int32_t f = 0; f < 3; ++f) done = mWindows[1 + f].step() && done;
      if (done) mPhase = 5;
      break;
    }
    case 5:
      if (mState == 28) mWorld->block(mCopySource, TCardLoadWorld::kBlockReady);
      if (mMode == kModeFileSelect && mPad != nullptr)
        mPad->mMode = static_cast<std::uint16_t>(mPad->mMode & ~TPlayerPad::kModeMenu);
      finishDialog(mFile != kCardNoFile ? chosen : unchosen);
      return static_cast<std::uint8_t>(mFile);
    default: break;
  }
  // The sun pictures of files with many shines blink every 72 frames.
  if (mBlinkFrames % 72 == 0) {
    const float sun = (mBlinkFrames / 72) % 2 == 0 ? 1.0f : 0.0f;
    for (Z2DPicturePane* s : mSuns) {
      if (s == nullptr || s->mTextureCount < 2) continue;
      s->mColorWeights[0] = s->mAlphaWeights[0] = 1.0f - sun;
      s->mColorWeights[1] = s->mAlphaWeights[1] = sun;
      s->updateColorBlend();
      s->updateAlphaBlend();
    }
  }
  mBlinkFrames = mBlinkFrames + 1 > 144 ? 0 : mBlinkFrames + 1;
  return kCardRunning;
}

// Steps the menu of the chosen file and returns the item, 0 to 3, once it has closed. Going back
// sets mMenuChoice to -1, moves to state 19 and returns kCardRunning, so the caller does nothing
// more. For an item the state is left as it is and updateCard picks the next one.
std::int32_t TCardLoad::showFileMenu() {
  const std::int32_t f = mFile >= 0 && mFile < 3 ? mFile : 0;
  Window& menu = mWindows[4 + f];
  TAnimPane (&items)[4] = mMenuItems[f];
  const bool game = mFiles[f].saveCount != 0 && mFiles[f].state != 1;
  const std::uint32_t pressed = mPad != nullptr ? mPad->mActionsStarted : 0;
  switch (mPhase) {
    case 0:
      menu.start(true, true);
      for (TAnimPane& item : items) cardShow(item.pane, false);
      if (!mWindows[1 + f].shown()) {
        hidePanel(f);
        mWindows[1 + f].start(true, false);
      }
      mPhase = 1;
      break;
    case 1: {
      bool done = menu.step();
      // All three file panels are stepped, not just the chosen one, because others may still be in
      // motion.
      for (std::int32_t k = 0; k < 3; ++k) done = mWindows[1 + k].step() && done;
      if (!done) break;
      for (std::int32_t k = 0; k < 3; ++k) fillPanel(k);
      for (std::int32_t k = 0; k < 4; ++k) {
        cardShow(items[k].pane, true);
        if (Z2DPicturePane* pic = cardPicture(items[k].pane)) {
          if (k == mMenuChoice) {
            pic->mWhiteColor = {0, 255, 0, 255};
          } else if (game || k == 0) {
            // Without a saved game just item 0 can be used. The others are drawn half transparent,
            // and phase 2 ignores up and down.
            pic->mWhiteColor = {255, 255, 255, 255};
          } else {
            pic->mWhiteColor = {255, 255, 255, 127};
          }
        }
      }
      mPulse = 0;
      mCounter = 0;
      mPhase = 2;
      break;
    }
    case 2:
      if ((pressed & kCardConfirm) != 0) {
        mWorld->sound(mMenuChoice == 0 ? 18459 : 18460);
        mPhase = 3;
      } else if ((pressed & kCardBack) != 0) {
        mMenuChoice = -1;
        mWorld->sound(18461);
        mPhase = 3;
      } else if (game && (pressed & (kCardUp | kCardDown)) != 0) {
        // Adding 3 steps back by one without a negative remainder: from item 0, up gives 3 % 4 =
        // 3, and from item 3, down gives 4 % 4 = 0.
        const std::int8_t next = static_cast<std::int8_t>((pressed & kCardDown) != 0 ? (mMenuChoice + 1) % 4
                                                                                       : (mMenuChoice + 3) % 4);
        moveHighlight(items[mMenuChoice], items[next]);
        mMenuChoice = next;
      } else {
        pulseStep(items[mMenuChoice >= 0 ? mMenuChoice : 0]);
      }
      break;
    case 3: {
      for (TAnimPane& item : items) cardShow(item.pane, false);
      mCursorEffect.destroy();
      menu.start(false, true);
      // Going back and item 1, copy, return to the file list, which finds the panel still open.
      // The other items leave the list, so the panel closes together with the menu.
      const bool panelCloses = mMenuChoice == 0 || mMenuChoice == 2 || mMenuChoice == 3;
      if (panelCloses) {
        hidePanel(f);
        mWindows[1 + f].start(false, false);
      }
      mPhase = 4;
      break;
    }
    case 4: {
      bool done = menu.step();
      done = mWindows[1 + f].step() && done;
      if (done) mPhase = 5;
      break;
    }
    case 5:
      if (mMenuChoice < 0) {
        finishDialog(19);
        return kCardRunning;
      }
      finishDialog(mState);
      return mMenuChoice;
    default: break;
  }
  return kCardRunning;
}

// ---- The state machine ----------------------------------------------------------------------------

void TCardLoad::eraseSave(std::int32_t file) {
  card()->clearSave();
  card()->requestWriteSave(file);
}

// Runs one step of the card state machine. Most cases poll the card's last request, step a dialog
// and start the next request when the dialog ends. A case changes mState directly or through
// finishDialog; endOfCardStep then compares it with the state at entry and resets the shared
// dialog fields. A new state must therefore leave this function through its last line.
void TCardLoad::updateCard() {
  const std::int32_t before = mState;
  const std::int32_t phaseBefore = mPhase;
  TCardLoadAgent& agent = *card();
  const bool us = mWorld->usBuild();
  const bool japan = mWorld->japanBuild();
  // Neither success nor still busy. A busy result must not be passed on to the error mapping.
  auto isError = [](std::int32_t r) { return r != 0 && r != TCardSaveAgent::kBusy; };
  switch (mState) {
    case 0:
      if (mPad != nullptr) mPad->mMode = static_cast<std::uint16_t>(mPad->mMode | TPlayerPad::kModeMenu);
      agent.requestScan(mFiles);
      mState = 2;
      break;
    case 2: {
      const std::int32_t r = agent.pollResult();
      if (r == 0) {
        mState = 19;
      } else if (isError(r)) {
        mState = cardErrorState(r);
      }
      break;
    }
    case 3: case 4: case 5: case 12: case 13: case 16: case 45: case 53: {
      const std::int32_t r = agent.pollResult();
      // State 3 waits for anything but a missing card, the other states for the card to be gone.
      // Either change closes the message and leads to state 2 with a new scan, which finishDialog
      // requests once the window is closed.
      const bool changed = mState == 3 ? r != TCardSaveAgent::kNoCard && r != TCardSaveAgent::kBusy
                                       : r == TCardSaveAgent::kNoCard;
      if (changed) forceTo(2, true, false);
      showCardMessage(26);
      if (!changed) agent.probe();
      break;
    }
    case 6: case 7: case 8: case 14: {
      const std::int32_t r = agent.pollResult();
      // The question does not open while the previous request is still running, since its result
      // may lead to an error state instead. Once open, the dialog goes on being stepped even when
      // busy.
      if (r == TCardSaveAgent::kBusy && mPhase == 0) break;
      if (isError(r)) forceTo(cardErrorStateOf(r), false, false);
      const bool create = mState == 14;
      const std::int32_t yes = mState == 8 ? 9 : create ? 15 : 8;
      const std::int32_t no = create ? 16 : japan ? 4 : 53;
      const std::int32_t answer = askYesNo(yes, no, create ? 0 : 1, false);
      // The card is formatted or the file created only if no error has forced another state in the
      // meantime; otherwise the answer is ignored.
      if (answer == 0 && mForcedNext < 0) {
        if (yes == 9) agent.requestFormat();
        if (yes == 15) agent.requestCreateFile();
      }
      if (!isError(r)) agent.probe();
      break;
    }
    case 9: case 15: case 31: case 47: {
      const std::int32_t r = agent.pollResult();
      const bool withFile = mState == 31;
      // The next state depends on which work is running: formatting goes 9 to 10, creating the
      // file 15 to 17, erasing 31 to 32, and 47 goes back to 2. The failures lead to 11, 18, 33
      // and, for 47, to the state of the error.
      const std::int32_t success = mState == 9 ? 10 : mState == 15 ? 17 : mState == 31 ? 32 : 2;
      const std::int32_t failure =
          mState == 9 ? 11 : mState == 15 ? 18 : mState == 31 ? 33 : isError(r) ? cardErrorStateOf(r) : 4;
      if (r != TCardSaveAgent::kBusy) {
        if (mPhase == 2 && ((r == 0 && (us || japan) && mState == 9) || (japan && mState == 15))) {
          // A finished format takes the window away at once, without its closing tween.
          Window& w = mWindows[10];
          w.anim.sizeActive = w.anim.moveActive = 0;
          // step() hides the pane only if closing is set. That is normally done by start(), which
          // this shortcut leaves out.
          w.closing = true;
          showPair(6, false);
          mPhase = 4;
        }
        forceClose(true);
      }
      const std::int32_t answer = showProgress(r == 0 ? success : failure, withFile);
      if (answer != kCardRunning && r == 0) {
        mWorld->sound(18448);
        if (success == 2) agent.requestScan(mFiles);
      }
      if (r == TCardSaveAgent::kBusy && mState == 9) agent.probe();
      break;
    }
    case 10: case 17: case 32:
      if (showTimedMessage(2, false) != kCardRunning) agent.requestScan(mFiles);
      break;
    case 11: case 18:
      // The message is given its own state as the next one, so that the error can be read after it
      // has closed and mState set from it.
      if (showTimedMessage(mState, false) != kCardRunning) mState = cardErrorState(agent.pollResult());
      break;
    case 33:
      if (showTimedMessage(mState, true) != kCardRunning) mState = cardErrorState(agent.pollResult());
      break;
    case 19: {
      // An error found while the list is up is kept in mPendingError, and the card isn't probed
      // again while the list closes. The list needs several more frames for that and must end in
      // the state of the error that was seen first.
      if (mPendingError != 0) {
        showFileList(2, cardErrorStateOf(mPendingError));
        break;
      }
      const std::int32_t p = agent.probe();
      if (p == 0) {
        mMenuChoice = 0;
        showFileList(27, 0);
        // A file with state 1 has no menu and goes straight to question 30, whose yes erases it.
        if (mState == 27 && mFiles[mFile].state == 1) mState = 30;
      } else if (isError(p)) {
        mPendingError = p;
        if (mPhase == 2) mPhase = 3;
        showFileList(2, cardErrorStateOf(p));
      }
      break;
    }
    case 21: case 29: case 30: case 34: {
      const std::int32_t r = agent.pollResult();
      if (r == TCardSaveAgent::kBusy && mPhase == 0) break;
      if (isError(r)) forceTo(cardErrorStateOf(r), false, false);
      const bool erase = mState == 29 || mState == 30;
      const std::int32_t yes = erase ? 31 : 36;
      const std::int32_t no = mState == 21 ? 19 : 2;
      const std::int32_t answer = askYesNo(yes, no, 1, true);
      // The same rule as for formatting: a forced error state cancels the card work. Yes starts
      // either the erasing or the reading of the copy source; no scans the files again, except in
      // state 21, which returns to the list.
      if (answer != kCardRunning && mForcedNext < 0) {
        if (answer == 0 && erase) eraseSave(mFile);
        if (answer == 0 && !erase) agent.requestReadSave(mCopySource);
        if (answer == 1 && no == 2) agent.requestScan(mFiles);
      }
      if (!isError(r)) agent.probe();
      break;
    }
    case 26: {
      const std::int32_t answer = askYesNo(41, 2, 0, false);
      if (answer == 0) mWorld->resetFlags();
      if (answer == 1) agent.requestScan(mFiles);
      break;
    }
    case 27: {
      const std::int32_t r = agent.pollResult();
      if (isError(r)) {
        // An error closes the menu only from phase 2; an opening or closing already under way
        // finishes first. mForcedNext is set directly, so it is not replaced by later errors, and
        // takes effect when the menu reaches phase 5.
        if (mPhase == 2) mPhase = 3;
        if (mForcedNext < 0) mForcedNext = cardErrorStateOf(r);
        showFileMenu();
        break;
      }
      const std::int32_t item = showFileMenu();
      agent.probe();
      // An item counts only if the state is still 27, since finishDialog may have moved on to a
      // forced one.
      if (item == kCardRunning || mState != 27) break;
      switch (item) {
        case 0:
          mWorld->setSaveFile(mFile);
          // A file without saves starts a new game from reset flags and needs no reading.
          // Otherwise the save is read first, and state 40 loads it when the read has succeeded.
          if (mFiles[mFile].saveCount == 0) {
            mWorld->resetFlags();
            mState = 41;
          } else {
            agent.requestReadSave(mFile);
            mState = 40;
          }
          break;
        case 1:
          mCopySource = mFile;
          mState = 28;
          break;
        case 2: mState = 29; break;
        // Item 3 opens the score view. mState stays at 27 meanwhile; scoreOutStep later sets it to
        // 2 with a new scan.
        default:
          mWorld->cameraToScore();
          agent.requestReadSave(mFile);
          mMode = kModeScoreIn;
          mScoreReady = 0;
          break;
      }
      break;
    }
    case 28: {
      const std::int32_t p = agent.probe();
      if (isError(p)) {
        if (mPhase == 2) mPhase = 3;
        showFileList(cardErrorStateOf(p), cardErrorStateOf(p));
        break;
      }
      if (p != 0) break;
      showFileList(21, 2);
      if (mState == 28) break;
      if (mFile == kCardNoFile) {
        agent.requestScan(mFiles);
        break;
      }
      mCopyTarget = mFile;
      const CardSaveSummary& target = mFiles[mCopyTarget];
      // A target with state 1 is asked about in state 34. State 21 asks before copying, for a
      // target with saves in all builds and for an empty one in the US and Japanese builds. In
      // other builds an empty target is copied to at once, which is why the source is read here
      // rather than after a yes.
      if (target.state == 1) {
        mState = 34;
      } else if (target.saveCount != 0 || us || japan) {
        mState = 21;
      } else {
        agent.requestReadSave(mCopySource);
        mState = 36;
      }
      break;
    }
    case 36: {
      const std::int32_t r = agent.pollResult();
      if (isError(r)) {
        forceClose(true);
        showProgress(38, true);
        break;
      }
      showProgress(38, true);
      if (r == 0) {
        agent.probe();
        // The write waits until the progress window is fully open. State 37 then carries on with
        // the same window, from phase 2.
        if (mPhase == 2) {
          agent.requestWriteSave(mCopyTarget);
          mState = 37;
        }
      }
      break;
    }
    case 37: {
      const std::int32_t r = agent.pollResult();
      if (r != TCardSaveAgent::kBusy) forceClose(true);
      if (showProgress(r == 0 ? 39 : 38, true) != kCardRunning && r == 0) mWorld->sound(18448);
      break;
    }
    case 38: {
      if (japan) {
        copyDoneStep();
        break;
      }
      const std::int32_t r = agent.pollResult();
      if (r == TCardSaveAgent::kBusy && mPhase == 0) break;
      if (showTimedMessage(mState, true) != kCardRunning) {
        if (r == 0) {
          agent.probe();
          mState = 4;
        } else {
          mState = cardErrorStateOf(r);
        }
      }
      break;
    }
    case 39: copyDoneStep(); break;
    case 40: {
      const std::int32_t r = agent.pollResult();
      if (isError(r)) {
        mState = cardErrorState(r);
      } else if (r == 0) {
        agent.loadGame();
        mState = 41;
      }
      break;
    }
    case 41:
      mWorld->requestStageChange(mWorld->flag(kShinesFlag) >= 1 ? 1 : 0);
      agent.unmount();
      break;
    case 48:
      agent.requestReadHeader();
      mState = 49;
      break;
    case 49: {
      const std::int32_t r = agent.pollResult();
      if (r == TCardSaveAgent::kBusy) {
        agent.probe();
      } else if (isError(r)) {
        mState = cardErrorState(r);
      } else {
        agent.readOptions();
        mState = 0;
      }
      break;
    }
    case 50: {
      const std::int32_t r = agent.pollResult();
      if (isError(r)) {
        // The options go into the header that has just been read, and state 47 shows the progress
        // of writing it back.
        mState = cardErrorState(r);
      } else if (r == 0) {
        agent.writeOptions();
        agent.requestWriteHeader();
        mState = 47;
      }
      break;
    }
    default: break;
  }
  endOfCardStep(before, phaseBefore);
}

// Shows the timed message after a copy with the details of the source file, hence the change of
// mFile before the dialog starts. Afterwards the files are scanned again, or the error found by
// the probe decides the next state.
void TCardLoad::copyDoneStep() {
  if (mPhase == 0) mFile = mCopySource;
  const std::int32_t p = card()->probe();
  if (showTimedMessage(mState, true) != kCardRunning) {
    if (p == 0) {
      card()->requestScan(mFiles);
      mState = 2;
    } else {
      mState = cardErrorStateOf(p);
    }
  }
}

void TCardLoad::endOfCardStep(std::int32_t before, std::int32_t phaseBefore) {
  if (mState != before) OSPrintReport("[screen] file select: card state %d\n", static_cast<int>(mState));
  // A new state starts with a fresh dialog. The step from 36 to 37 is left out because both halves
  // of a copy share one progress window; resetting mPhase would open it a second time.
  if (mState != before && !(before == 36 && mState == 37)) {
    mPendingError = 0;
    mPhase = 0;
    mCounter = 0;
    mForcedNext = -1;
    mRescan = 0;
    auto setMenuBit = [this](bool set) {
      if (mPad == nullptr) return;
      mPad->mMode = static_cast<std::uint16_t>(set ? mPad->mMode | TPlayerPad::kModeMenu
                                                   : mPad->mMode & ~TPlayerPad::kModeMenu);
    };
    // Leaving comes before entering: a change from one free state to another first sets the menu
    // bit and then clears it, which is the result wanted for the new state. In the other order the
    // bit would stay set.
    if (freeState(before) || before == 28) {
      setMenuBit(true);
      mArrowShown = 0;
      if (before == 28) mWorld->optionWall(false);
    }
    if (freeState(mState)) {
      mArrowShown = 1;
      setMenuBit(false);
    }
    if (mState == 28) {
      mWorld->optionWall(true);
      mArrowShown = 0;
      setMenuBit(false);
    }
    if (mState == 19) {
      for (std::int32_t b = 0; b < 3; ++b) mWorld->block(b, TCardLoadWorld::kBlockReady);
    }
  }
  // phaseBefore is the phase at entry to updateCard. Leaving phase 0 plays the opening sound and
  // reaching phase 4 the closing one, whichever dialog, list or menu is running.
  if (mPhase != phaseBefore) {
    if (phaseBefore == 0) mWorld->sound(18457);
    if (mPhase == 4) mWorld->sound(18458);
  }
}

// ---- The score view ------------------------------------------------------------------------------

namespace {

// The score's rows take the area groups 2 to 8 in this order.
constexpr std::int32_t kScoreGroups[7] = {2, 3, 4, 5, 6, 7, 8};

}  // namespace

void TCardLoad::bindScorePanes(Z2DScreen* score) {
  mScoreScreen = score;
  // Patterns without a %c get 0 as the character; snprintf ignores the surplus argument. One
  // helper can thus build both "st_%d" and "sh%d%c".
  const auto find = [&](const char* pattern, std::int32_t r, char c) -> Z2DPaneNode* {
    if (score == nullptr) return nullptr;
    char id[8];
    std::snprintf(id, sizeof id, pattern, static_cast<int>(r), c);
    return score->search(cardLoadPaneId(id));
  };
  const auto single = [&](const char* name) -> Z2DPaneNode* {
    return score != nullptr ? score->search(cardLoadPaneId(name)) : nullptr;
  };
  for (std::int32_t r = 0; r < 7; ++r) {
    ScoreRow& row = mScoreRows[r];
    row.label = find("st_%d", r, 0);
    for (std::int32_t k = 0; k < 3; ++k) row.coins[k] = cardPicture(find("n_%d%c", r, static_cast<char>('a' + k)));
    for (std::int32_t k = 0; k < 8; ++k) row.shines[k] = find("sh%d%c", r, static_cast<char>('a' + k));
    for (std::int32_t k = 0; k < 3; ++k) {
      // The extras follow the eight shine pictures in the naming: shines are a to h, extras i to
      // k.
      row.extras[k] = find("sh%d%c", r, static_cast<char>('i' + k));
      cardShow(row.extras[k], false);
    }
  }
  for (std::int32_t f = 0; f < 3; ++f) {
    mScoreNames[f] = find("t_%d", f + 1, 0);
    cardShow(mScoreNames[f], false);
  }
  mScoreFrame = single("t_p");
  mScoreTotalLabel = single("s_tl");
  for (std::int32_t k = 0; k < 3; ++k) {
    const char total[4] = {'n', '_', static_cast<char>('a' + k), 0};
    mScoreTotal[k] = cardPicture(single(total));
    mTownCoins[k] = cardPicture(find("n_%d%c", 7, static_cast<char>('a' + k)));
  }
  mTownLabel = single("st_7");
  mTownShine = single("sh7a");
  mAirport = cardPicture(single("n_f"));
  mLoose[0] = cardPicture(single("n_d"));
  mLoose[1] = cardPicture(single("n_e"));
  // The score fades in from nothing each time it is opened.
  mScoreRoot = single("ROOT");
  if (mScoreRoot != nullptr) mScoreRoot->mAlpha = 0;
}

void TCardLoad::bindScore(Z2DScreen* score, const void* const digits[10]) {
  for (std::int32_t d = 0; d < 10; ++d) mDigits[d] = digits != nullptr ? digits[d] : nullptr;
  if (score != nullptr) score->setCullModeAll(2);
  bindScorePanes(score);
}

// Fills the score from the flags of the loaded save, so loadGame has to run before it. Row labels,
// the total's label and the frame are left at alpha 0 for scoreInStep to fade in. counted gathers
// all shines shown in some place of their own, to find the remainder at the end.
void TCardLoad::fillScore() {
  const auto digit = [&](Z2DPicturePane* p, std::int32_t d) {
    // A digit without an image leaves the picture as it was.
    if (p != nullptr && mDigits[d] != nullptr) p->replaceImage(mDigits[d], 0);
  };
  // Below 100 two digits and the third picture hidden; up to 999 all three.
  const auto number = [&](Z2DPicturePane* const (&p)[3], std::int32_t value) {
    const std::int32_t n = std::clamp(value, 0, 999);
    if (n < 100) {
      digit(p[0], n / 10);
      digit(p[1], n % 10);
    } else {
      digit(p[0], n / 100);
      digit(p[1], n / 10 % 10);
      digit(p[2], n % 10);
    }
    cardShow(p[2], n >= 100);
  };
  const std::int32_t total = std::clamp(mWorld->flag(kShinesFlag), 0, 999);
  number(mScoreTotal, total);
  std::int32_t counted = 0;
  for (std::int32_t r = 0; r < 7; ++r) {
    const std::int32_t group = kScoreGroups[r];
    ScoreRow& row = mScoreRows[r];
    cardShow(row.label, mWorld->bit(0x103A5 + static_cast<std::uint32_t>(group)));
    std::int32_t won = 0;
    // The pictures show how many of the eight shines are won, not which: winning the second and
    // the fifth shows the first two pictures.
    for (std::int32_t k = 0; k < 8; ++k) won += mWorld->shine(getScenarioShine(group, k)) ? 1 : 0;
    for (std::int32_t k = 0; k < 8; ++k) cardShow(row.shines[k], won > k);
    std::int32_t extra[2];
    getGroupExtraShines(static_cast<std::uint32_t>(group), extra);
    const bool extras[3] = {mWorld->shine(extra[0]), mWorld->shine(extra[1]),
                            mWorld->shine(getGroupHundredCoinShine(static_cast<std::uint32_t>(group)))};
    for (std::int32_t k = 0; k < 3; ++k) {
      cardShow(row.extras[k], extras[k]);
      counted += extras[k] ? 1 : 0;
    }
    counted += won;
    number(row.coins, mWorld->flag(0x20005 + static_cast<std::uint32_t>(group)));
    if (row.label != nullptr) row.label->mAlpha = 0;
  }
  const std::int32_t airport = (mWorld->bit(0x10056) ? 1 : 0) + (mWorld->bit(0x10058) ? 1 : 0);
  digit(mAirport, airport);
  cardShow(mTownLabel, mWorld->bit(0x103A6));
  if (mTownLabel != nullptr) mTownLabel->mAlpha = 255;
  const bool town = mWorld->shine(107);
  cardShow(mTownShine, town);
  number(mTownCoins, mWorld->flag(0x20006));
  counted += airport + (town ? 1 : 0);
  // Shines that belong to none of the places above are shown as a two-digit rest. With a total of
  // 45 and 40 counted, the digits are 0 and 5. The clamp keeps both indexes within 0 to 9, even if
  // more were counted than the total holds.
  const std::int32_t loose = std::clamp(total - counted, 0, 99);
  digit(mLoose[0], loose / 10);
  digit(mLoose[1], loose % 10);
  for (Z2DPaneNode* p : {mScoreTotalLabel, mScoreFrame}) {
    if (p != nullptr) p->mAlpha = 0;
  }
}

// Opens the score view in one step per frame: wait for the save, load it and fill the panes, wait
// for the camera, then fade the score in and the file screen out. An error ends the view instead.
void TCardLoad::scoreInStep() {
  const std::int32_t result = card()->pollResult();
  if (result == 0) {
    if (mScoreReady == 0) {
      card()->loadGame();
      fillScore();
      mScoreReady = 1;
    }
  } else if (result != TCardSaveAgent::kBusy) {
    // Whatever the error: the no-card message, without its opening step.
    mState = 3;
    mMode = kModeFileSelect;
    mPhase = 1;
    return;
  }
  if (mWorld->cameraMoveFramesLeft() > 0) {
    // Read and filled again once the camera has arrived.
    mScoreReady = 0;
    return;
  }
  if (mScoreReady != 1) return;
  // A missing score pane counts as fully shown and a missing file screen as fully faded, so
  // neither can hold up the end of the fade.
  const std::int32_t scoreBefore = mScoreRoot != nullptr ? mScoreRoot->mAlpha : 255;
  const std::int32_t fileBefore = mRoot != nullptr ? mRoot->mAlpha : 0;
  const auto alpha = static_cast<std::uint8_t>(std::min(scoreBefore + 4, 255));
  if (mScoreRoot != nullptr) mScoreRoot->mAlpha = alpha;
  for (const ScoreRow& row : mScoreRows) {
    if (row.label != nullptr) row.label->mAlpha = alpha;
  }
  for (Z2DPaneNode* p : {mScoreTotalLabel, mScoreFrame}) {
    if (p != nullptr) p->mAlpha = alpha;
  }
  if (mRoot != nullptr) mRoot->mAlpha = static_cast<std::uint8_t>(std::max(fileBefore - 4, 0));
  // Tests the values from before this step. Starting from 0 and 255, the 64th step finds 252 and
  // 3, moves them to 255 and 0, and ends the fade.
  if (fileBefore < 4 && scoreBefore > 251) mMode = kModeScore;
}

void TCardLoad::scoreOutStep() {
  std::int32_t score = mScoreRoot != nullptr ? mScoreRoot->mAlpha : 0;
  std::int32_t file = mRoot != nullptr ? mRoot->mAlpha : 255;
  score = std::max(score - 4, 0);
  file = std::min(file + 4, 255);
  if (mScoreRoot != nullptr) mScoreRoot->mAlpha = static_cast<std::uint8_t>(score);
  if (mRoot != nullptr) mRoot->mAlpha = static_cast<std::uint8_t>(file);
  if (score != 0 || file != 255) return;
  // mScoreReady serves here as the sign that the camera still has to be sent back. It is cleared
  // with that call, so the camera is started once, and the following steps wait for it to arrive
  // before the files are scanned and the file select resumes.
  if (mScoreReady == 1) {
    mWorld->cameraFromScore();
    mScoreReady = 0;
  } else if (mWorld->cameraMoveFramesLeft() == 0) {
    mMode = kModeFileSelect;
    mState = 2;
    card()->requestScan(mFiles);
    mPhase = 0;
  }
}
