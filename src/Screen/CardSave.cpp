/*
 * Runs the windows, texts and input of the save dialogs over a loaded screen layout. Setting up
 * finds the panes, digit images and messages, and start then arms a run that perform advances and
 * draws until mFinished is set. Each step calls flowStep and compares state and phase before and
 * after, so that a new state begins with fresh dialog fields. Within a state, runDialog moves
 * mPhase through opening, waiting for input, closing and the answer, sharing mChoice, mOpenWindow
 * and mForcedNext with the helpers. The card and the game are reached through two interfaces,
 * mCard and mHost.
 */
#include "Screen/CardSave.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "Screen/BmgMessage.h"
#include "Screen/CardStates.h"
#include "Screen/PauseMenu.h"
#include "Screen/ScreenCommon.h"
#include "Sound/SoundEffect.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zparticle/ZPAMath.h"
#include "Zstream/ZSPStream.h"
#include "platform/malloc_scope.h"
#include "port/console/os/os.h"
#include "port/window_shot.h"

namespace {

// These sizes are used twice, to reserve a text box's buffer in bind and to limit each later write
// to it, so both uses must keep the same constant for a given box.
constexpr std::uint32_t kTextBytes = 512, kLabelBytes = 128, kFileLabelBytes = 32;
constexpr char kPauseMenuName[] = "\x83|\x81[\x83Y\x83\x81\x83j\x83\x85\x81[";  // ポーズメニュー

// Packs the characters big-endian, so "w_0" gives 0x775F30. Four characters fill the 32 bits; a
// fifth would push the first one out.
std::uint32_t paneId(const char* s) {
  std::uint32_t v = 0;
  for (; *s != '\0'; ++s) v = v << 8 | static_cast<std::uint8_t>(*s);
  return v;
}

Z2DTextBoxPane* textBox(Z2DScreen* screen, const char* id) {
  Z2DPaneNode* p = findPane(screen, paneId(id));
  // The kind is checked before the static_cast, because an id may be absent or belong to another
  // sort of pane. Both cases give null, which the callers have to accept.
  return p != nullptr && p->mKind == Z2DPaneNode::kKindTextBox ? static_cast<Z2DTextBoxPane*>(p) : nullptr;
}

Z2DPicturePane* picture(Z2DScreen* screen, const char* id) {
  Z2DPaneNode* p = findPane(screen, paneId(id));
  return p != nullptr && p->mKind == Z2DPaneNode::kKindPicture ? static_cast<Z2DPicturePane*>(p) : nullptr;
}

void setVisible(Z2DPaneNode* p, bool visible) {
  if (p != nullptr) p->mVisible = visible ? 1 : 0;
}

// The agent of the application; before it exists (or when the card layer failed) the card reads
// as missing.
class TAgentCard : public TCardSaveCard {
public:
  std::int32_t pollResult() override { return agent() != nullptr ? agent()->pollResult() : TCardSaveAgent::kNoCard; }
  std::int32_t probe() override { return agent() != nullptr ? agent()->probe() : TCardSaveAgent::kNoCard; }
  void requestScan(CardSaveSummary* summaries) override {
    if (agent() != nullptr) agent()->requestScan(summaries);
  }
  void requestFormat() override {
    if (agent() != nullptr) agent()->requestFormat();
  }
  void requestCreateFile() override {
    if (agent() != nullptr) agent()->requestCreateFile();
  }
  void requestWriteSave(std::int32_t file) override {
    if (agent() != nullptr) agent()->requestWriteSave(file);
  }
  void requestWriteHeader() override {
    if (agent() != nullptr) agent()->requestWriteHeader();
  }
  // Without an agent this reports 0, unlike pollResult and probe, which report kNoCard.
  std::int32_t unmount() override { return agent() != nullptr ? agent()->unmount() : 0; }
  void openDataWriter(ZSPMemoryOutputStream& stream) override {
    if (agent() != nullptr) agent()->openDataWriter(stream);
  }
  void openOptionWriter(ZSPMemoryOutputStream& stream) override {
    if (agent() != nullptr) agent()->openOptionWriter(stream);
  }

private:
  // Fetched at every call rather than kept, so an agent that appears after this object was made is
  // picked up.
  static TCardSaveAgent* agent() { return gApplication.cardAgent(); }
};

class TGameHost : public TCardSaveHost {
public:
  void sound(std::uint32_t id) override { startSoundNoPosGated(id); }
  std::int32_t saveFileIndex() override { return gApplication.mSaveFileIndex; }
  void startCursor(float x, float y) override {
    // A failed start leaves no emitter to adjust, and get() is checked as well before the angles
    // and scale are written.
    if (!mCursor.start(506, x, y)) return;
    ZPAParticleEmitter* e = mCursor.get();
    if (e == nullptr) return;
    e->mGlobalAngles[0] = 0;
    e->mGlobalAngles[1] = 0;
    e->mGlobalAngles[2] = 2184;
    // The rotation matrix is written along with the angles so that the two agree.
    ZPAEulerToMatrix(0, 0, 2184, e->mGlobalRotation);
    e->mEmitterScale = {0.9f, 1.0f, 0.1f};
  }
  void destroyCursor() override { mCursor.destroy(); }
  TNameRef* findObject(const char* name) override { return stageScreenWorld().findObject(name); }

private:
  TScreenSparkle mCursor;
};

// KVR_PORT_CARDSAVE_SHOTS: a window shot once a state's dialog has waited 30 steps for an answer
// or the card, "save_<1000 x the state's visit + the state>.bmp".
class TCardSaveShots {
public:
  void tick(std::int32_t state, std::int32_t phase) {
    if (!mOn) return;
    // The count runs only while the same state stays in phase 2, and any other step sets it back
    // to 0. Because the test below is for exactly 30, a longer wait asks for no second shot.
    mWaited = state == mState && phase == 2 ? mWaited + 1 : 0;
    mState = state;
    if (mWaited != 30 || state < 0 || state >= TCardSave::kStates) return;
    // The second visit to state 23 gives 2023. The range check above keeps the state inside
    // mVisits.
    const std::int32_t shot = 1000 * ++mVisits[state] + state;
    // The file name is the host's memory, never a stage's heap.
    const platform::MallocScope hostMemory;
    port::request_window_screenshot("save_" + std::to_string(shot) + ".bmp");
    OSPrintReport("[screen] save screen shot %d asked for\n", static_cast<int>(shot));
  }

private:
  bool mOn = std::getenv("KVR_PORT_CARDSAVE_SHOTS") != nullptr;
  std::int32_t mState = -1, mWaited = 0;
  std::int32_t mVisits[TCardSave::kStates] = {};
};

TCardSaveShots& cardSaveShots() {
  // One object serves every save screen, so the visit counts run on across screens and the
  // environment variable is read once, at first use.
  static TCardSaveShots shots;
  return shots;
}

}  // namespace

TCardSaveCard& gameCardSaveCard() {
  static TAgentCard card;
  return card;
}

TCardSaveHost& gameCardSaveHost() {
  static TGameHost host;
  return host;
}

TCardSave::TCardSave(const char* name, std::int32_t kind)
    : TViewObj(name), mCard(&gameCardSaveCard()), mHost(&gameCardSaveHost()), mKind(static_cast<std::uint8_t>(kind)),
      mJapan(stageScreenWorld().japanBuild()) {}

void TCardSave::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  TRuvDirector* d = TRuvDirector::current();
  // Without a director or its pads the screen is still set up, with a null pad: its dialogs then
  // see no buttons.
  setup(d != nullptr && d->mPads != nullptr ? d->mPads[0] : nullptr);
}

void TCardSave::setup(TPlayerPad* pad) {
  mPad = pad;
  mFlags = TFlagStore::instance();
  const bool end = mKind == kEndOfGame;
  const char* volume = end ? "endsave" : "game_6";
  ZCOArchive* archive = screenArchive(volume);
  // A missing archive or a failed allocation leaves the screen null. bind then returns early, and
  // start ends each run at once.
  Z2DScreen* screen = archive != nullptr ? new (std::nothrow) Z2DScreen(end ? "save_end.blo" : "save.blo", archive) : nullptr;
  for (std::int32_t d = 0; d < 10; ++d) {
    char path[48];
    std::snprintf(path, sizeof path, "/%s/timg/coin_number_%d.bti", volume, static_cast<int>(d));
    // Indexed by the digit's value, which showFileInfo relies on. An image that was not found
    // stays null and is skipped there.
    mDigits[d] = ZCOFileLoader::getResourceByPath(path);
  }
  bind(screen, gApplication.mGameFont);
  // Where the build keeps the 2D common messages (the US build's common archive has them in "2d").
  const char* messages = stageScreenWorld().usBuild() || mJapan ? "/common/2d/savemessage.bmg" : "/cmn2d/savemessage.bmg";
  mMessages = ZCOFileLoader::getResourceByPath(messages);
  if (mMessages == nullptr) OSPrintReport("[screen] save screen: no %s; its windows stay empty\n", messages);
  // dynamic_cast gives null both for a missing object and for one of another type; start repeats
  // the search in that case.
  if (mKind == kInGame) mPauseMenu = dynamic_cast<TPauseMenu*>(mHost->findObject(kPauseMenuName));
  OSPrintReport("[screen] save screen of kind %d set up from %s (%s, %s)\n", static_cast<int>(mKind),
                end ? "save_end.blo" : "save.blo", mScreen != nullptr ? "laid out" : "no layout",
                mMessages != nullptr ? "messages" : "no messages");
}

void TCardSave::bind(Z2DScreen* screen, ZTLFontBase* font) {
  // Stored before the null test, so that binding null also makes start and draw take their path
  // without a layout.
  mScreen = screen;
  if (screen == nullptr) return;
  screen->setCullModeAll(2);
  static constexpr const char* kWindowIds[kWindows] = {"w_0", "w_1", "w_2", "w_3", "w_4", "w_5", "w_6"};
  for (std::int32_t w = 0; w < kWindows; ++w) {
    mWindows[w].anim = TAnimPane(screen, paneId(kWindowIds[w]));
    setVisible(mWindows[w].anim.pane, false);
    // Emptied before the boxes are added below, so binding a second time does not list them twice.
    mWindowTexts[w].count = 0;
  }
  // Finds a pair of boxes, gives both room and a font, and lists them under their window. That
  // list is what openWindow, startClosing and showTexts go through to hide and show a window's
  // texts together.
  auto texts = [&](std::int32_t w, Z2DTextBoxPane* (&pair)[2], const char* a, const char* b, std::uint32_t bytes) {
    pair[0] = textBox(screen, a);
    pair[1] = textBox(screen, b);
    for (Z2DTextBoxPane* t : pair) {
      if (t == nullptr) continue;
      ensureTextCapacity(t, bytes);
      t->useFont(font);
      if (w >= 0) mWindowTexts[w].add(t);
    }
  };
  texts(kW0, mPlainText, "m_5a", "m_5b", kTextBytes);
  texts(kW3, mSecondText, "m_7a", "m_7b", kTextBytes);
  texts(kW1, mQuestionText, "m_2a", "m_2b", kTextBytes);
  texts(kW1, mFileText, "m_4a", "m_4b", kTextBytes);
  texts(kW1, mFileLabel[0], "m_3a", "m_3b", kFileLabelBytes);
  texts(kW5, mFileLabel[1], "m_8a", "m_8b", kFileLabelBytes);
  texts(kW2, mProgressText, "m_6a", "m_6b", kTextBytes);
  texts(kW4, mListQuestion, "sm0a", "sm0b", kTextBytes);
  texts(kW5, mFiveQuestion, "sm6a", "sm6b", kTextBytes);
  // These four tables run in parallel, one column per list entry: 0 and 1 belong to the two-choice
  // window, 2 to 4 to the three-choice one, 5 and 6 to the last. highlightList counts on this
  // order, so an entry added or moved here has to be matched there.
  static constexpr std::int32_t kLabelWindow[7] = {kW4, kW4, kW5, kW5, kW5, kW6, kW6};
  static constexpr std::int32_t kLabelMessage[7] = {28, 29, 28, 30, 29, 31, 32};
  static constexpr const char* kLabelIds[7] = {"sm1", "sm2", "sm3", "sm4", "sm5", "sm7", "sm8"};
  static constexpr const char* kHighlightIds[7] = {"sc1", "sc2", "sc3", "sc4", "sc5", "sc6", "sc7"};
  for (std::int32_t i = 0; i < 7; ++i) {
    char a[8], b[8], ha[8], hb[8];
    std::snprintf(a, sizeof a, "%sa", kLabelIds[i]);
    std::snprintf(b, sizeof b, "%sb", kLabelIds[i]);
    std::snprintf(ha, sizeof ha, "%sa", kHighlightIds[i]);
    std::snprintf(hb, sizeof hb, "%sb", kHighlightIds[i]);
    texts(kLabelWindow[i], mLabels[i], a, b, kLabelBytes);
    // The Japanese layout holds its labels' texts itself.
    if (!mJapan) writePair(mLabels[i], message(kLabelMessage[i]), kLabelBytes);
    mHighlights[i][0] = findPane(screen, paneId(ha));
    mHighlights[i][1] = findPane(screen, paneId(hb));
  }
  mAnswers[0] = picture(screen, "s_6");
  mAnswers[1] = picture(screen, "s_7");
  for (std::int32_t i = 0; i < 2; ++i) {
    // The laid-out rectangles are kept because the pulse moves and resizes the pictures, and both
    // highlightAnswer and pulseStep work from the unchanged sizes.
    if (mAnswers[i] != nullptr) mAnswerRects[i] = mAnswers[i]->mRect;
  }
  // In the tables below, side 0 is the file line in window kW1 and side 1 the one in kW5. The
  // first row of kFrames names the info frames and the second the two-digit groups.
  static constexpr const char* kFrames[2][2] = {{"t_0", "t_4"}, {"f_sh", "f_sj"}};
  static constexpr const char* kThreeFrames[2] = {"f_si", "f_sk"};
  static constexpr const char* kNames[2][3] = {{"t_1", "t_2", "t_3"}, {"t_5", "t_6", "t_7"}};
  static constexpr const char* kTwo[2][2] = {{"n_3a", "n_3b"}, {"n_5a", "n_5b"}};
  static constexpr const char* kThree[2][3] = {{"n_4a", "n_4b", "n_4c"}, {"n_6a", "n_6b", "n_6c"}};
  for (std::int32_t s = 0; s < 2; ++s) {
    mInfoFrame[s] = findPane(screen, paneId(kFrames[0][s]));
    mTwoDigits[s] = findPane(screen, paneId(kFrames[1][s]));
    mThreeDigits[s] = findPane(screen, paneId(kThreeFrames[s]));
    for (std::int32_t f = 0; f < 3; ++f) mFileNames[s][f] = findPane(screen, paneId(kNames[s][f]));
    for (std::int32_t k = 0; k < 2; ++k) mTwoDigit[s][k] = picture(screen, kTwo[s][k]);
    for (std::int32_t k = 0; k < 3; ++k) mThreeDigit[s][k] = picture(screen, kThree[s][k]);
  }
  mMask = findPane(screen, paneId("mask"));
  setVisible(mMask, false);
  // The messages may come after the panes (set-up order): the labels are written again then.
}

void TCardSave::writePair(Z2DTextBoxPane* const (&pair)[2], const char* text, std::uint32_t capacity) {
  // A null text is written as an empty one, so a missing message clears what the box held before.
  for (Z2DTextBoxPane* t : pair) writeText(t, text != nullptr ? text : "", capacity);
}

const char* TCardSave::message(std::int32_t n) const {
  // A negative number means no message, and like a missing message file it gives null, which
  // writePair turns into an empty text.
  if (mMessages == nullptr || n < 0) return nullptr;
  return getBmgMessage(mMessages, static_cast<std::uint32_t>(n));
}

void TCardSave::start(std::int32_t mode) {
  // The pause menu may load after the screen: looked up again until found.
  if (mKind == kInGame && mPauseMenu == nullptr && mScreen != nullptr) {
    mPauseMenu = dynamic_cast<TPauseMenu*>(mHost->findObject(kPauseMenuName));
  }
  mMode = mode;
  if (mScreen == nullptr) {
    // Nothing to show the player: the run ends at once as if they went on playing.
    OSPrintReport("[screen] save screen without a layout: mode %d ends at once\n", static_cast<int>(mode));
    // State 1 together with mFinished is what getResult reports as kGoOn, so both must be set for
    // the caller to see an end.
    mState = 1;
    mFinished = 1;
    return;
  }
  mState = 0;
  mFinished = 0;
  OSPrintReport("[screen] save screen of kind %d started in mode %d\n", static_cast<int>(mKind), static_cast<int>(mode));
  if (mMask != nullptr) {
    mMask->mVisible = mode >= 7 && mode <= 9 ? 1 : 0;
    mMask->mAlpha = 255;
  }
  // The labels again: the message file may have been given after the panes were bound.
  static constexpr std::int32_t kLabelMessage[7] = {28, 29, 28, 30, 29, 31, 32};
  // The build test sits in the loop's condition, so the Japanese build writes none of the labels.
  for (std::int32_t i = 0; i < 7 && !mJapan; ++i) writePair(mLabels[i], message(kLabelMessage[i]), kLabelBytes);
  writePair(mSecondText, message(mJapan ? 0 : 1), kTextBytes);
}

std::int32_t TCardSave::getResult() const {
  if (mFinished == 0) return kRunning;
  // Only two end states have a result of their own. A run finished in another state still reads as
  // kRunning.
  if (mState == 25) return kSaved;
  if (mState == 1) return kGoOn;
  return kRunning;
}

void TCardSave::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (mFinished == 1) return;
  if ((passFlags & 0x1) != 0) step();
  // mFinished is tested again because the step just above may have ended the run within this same
  // call.
  if ((passFlags & 0x8) != 0 && mFinished == 0) draw(context);
}

void TCardSave::step() {
  const std::int32_t state = mState, phase = mPhase;
  if (mPad != nullptr) mPad->mMode = static_cast<std::uint16_t>(mPad->mMode | 1u);
  flowStep();
  // A new state starts its dialog from phase 0 with no window, counter or forced target carried
  // over. The return skips the two phase sounds, since a phase set back to 0 is neither an opening
  // nor a closing.
  if (mState != state) {
    mCounter = 0;
    mPhase = 0;
    mPulse = 0;
    mStampPending = 1;
    mOptionsWritten = 0;
    mCursorHeld = false;
    mForcedNext = -1;
    mOpenWindow = -1;
    mAnswerTweening = 0;
    mNoticeRedone = 0;
    cardSaveShots().tick(mState, mPhase);
    return;
  }
  // Each sound is tied to the step in which the phase is entered: 1 when a window starts to open,
  // 3 when it starts to close, whether input or closeDialog caused it.
  if (phase == 1 && mPhase != 1) mHost->sound(18457);
  if (phase != 3 && mPhase == 3) mHost->sound(18458);
  cardSaveShots().tick(mState, mPhase);
}

// ---- windows ----------------------------------------------------------------------------------------

void TCardSave::openWindow(std::int32_t w) {
  WindowAnim& win = mWindows[w];
  Z2DPaneNode* p = win.anim.pane;
  const ZTLRect& r = win.anim.baseRect;
  const float hw = static_cast<float>(r.width()) / 2.0f, hh = static_cast<float>(r.height()) / 2.0f;
  if (p != nullptr) {
    p->mVisible = 1;
    p->move(r.x1 + static_cast<std::int32_t>(hw), r.y1 + static_cast<std::int32_t>(hh));
    p->resize(0, 0);
  }
  win.anim.moveTween.start(kOpenFrames, 0.0f, 0.0f, hw, hh);
  win.anim.sizeTween.start(kOpenFrames, static_cast<float>(r.width()), static_cast<float>(r.height()), 0.0f, 0.0f);
  win.anim.moveActive = win.anim.sizeActive = 1;
  win.opening = 1;
  win.closing = 0;
  win.shown = 1;
  // The texts stay hidden while the window grows; runDialog shows them once it is fully open.
  for (Z2DTextBoxPane* t : mWindowTexts[w]) setVisible(t, false);
}

void TCardSave::startClosing() {
  for (std::int32_t w = 0; w < kWindows; ++w) {
    WindowAnim& win = mWindows[w];
    // Windows already closed or closing are passed over, so calling this twice does not restart
    // the shrinking.
    if (win.shown == 0) continue;
    win.shown = 0;
    const ZTLRect& r = win.anim.baseRect;
    const float hw = static_cast<float>(r.width()) / 2.0f, hh = static_cast<float>(r.height()) / 2.0f;
    win.anim.moveTween.start(kOpenFrames, hw, hh, 0.0f, 0.0f);
    win.anim.sizeTween.start(kOpenFrames, 0.0f, 0.0f, static_cast<float>(r.width()), static_cast<float>(r.height()));
    win.anim.moveActive = win.anim.sizeActive = 1;
    win.opening = 0;
    win.closing = 1;
    for (Z2DTextBoxPane* t : mWindowTexts[w]) setVisible(t, false);
  }
  showTexts(false);
}

// Moves every window animation on by one update and tells whether all are at rest. It is a step as
// well as a question: a second call in the same frame would double the speed. The loop does not
// stop at the first moving window, so two windows opened together also advance together.
bool TCardSave::windowsIdle() {
  bool idle = true;
  for (WindowAnim& win : mWindows) {
    if (win.anim.moveActive == 0 && win.anim.sizeActive == 0) {
      if (win.closing != 0) {
        setVisible(win.anim.pane, false);
        win.closing = 0;
      }
      win.opening = 0;
      continue;
    }
    if (!win.anim.update()) {
      idle = false;
      continue;
    }
    if (win.closing != 0) {
      setVisible(win.anim.pane, false);
      if (win.anim.pane != nullptr) {
        // The shrunken pane is given back its laid-out rectangle once it is hidden, so that it
        // does not keep the size of zero.
        win.anim.pane->move(win.anim.baseRect.x1, win.anim.baseRect.y1);
        win.anim.pane->resize(win.anim.baseRect.width(), win.anim.baseRect.height());
      }
    }
    win.opening = win.closing = 0;
  }
  return idle;
}

void TCardSave::showTexts(bool shown) {
  if (mOpenWindow < 0) return;
  for (Z2DTextBoxPane* t : mWindowTexts[mOpenWindow]) setVisible(t, shown);
  // The second window has no dialog number of its own: it accompanies kW0, so its texts are
  // switched along with that window's.
  if (mOpenWindow == kW0) {
    for (Z2DTextBoxPane* t : mWindowTexts[kW3]) setVisible(t, shown);
  }
}

// ---- dialogs ----------------------------------------------------------------------------------------

namespace {

std::int32_t dialogWindow(TCardSave::Dialog d) {
  switch (d) {
    case TCardSave::kPlain: return TCardSave::kW0;
    case TCardSave::kYesNo:
    case TCardSave::kYesNoFile:
    case TCardSave::kSaving:
    case TCardSave::kTimedFile: return TCardSave::kW1;
    case TCardSave::kProgress:
    case TCardSave::kTimed: return TCardSave::kW2;
    case TCardSave::kTwoChoice: return TCardSave::kW4;
    case TCardSave::kThreeChoice: return TCardSave::kW5;
    case TCardSave::kGameOver: return TCardSave::kW6;
  }
  return TCardSave::kW0;
}

// States whose plain dialog also opens the second window, kW3. runDialog asks this for kPlain
// only.
bool secondWindowState(std::int32_t s) { return s == 3 || s == 4 || s == 5 || s == 12 || s == 13 || s == 45 || s == 53; }

// List dialogs mark the choice with highlight panes instead of the two answer pictures, and they
// take one extra step, phase 4, before closing.
bool isList(TCardSave::Dialog d) {
  return d == TCardSave::kTwoChoice || d == TCardSave::kThreeChoice || d == TCardSave::kGameOver;
}

}  // namespace

void TCardSave::setDialogTexts(Dialog dialog) {
  const char* m = message(stateMessage(mState, mJapan));
  switch (dialog) {
    case kPlain:
      writePair(mPlainText, m, kTextBytes);
      writePair(mSecondText, message(mJapan ? 0 : 1), kTextBytes);
      break;
    case kYesNo: writePair(mQuestionText, m, kTextBytes); break;
    case kYesNoFile:
    case kTimedFile:
      writePair(mFileText, m, kTextBytes);
      // In state 23 the count comes from the running game's flags. Otherwise -1 tells showFileInfo
      // to use the file's stored summary.
      showFileInfo(false, mState == 23 && mFlags != nullptr ? mFlags->getValue(0x40000) : -1);
      break;
    case kSaving:
      writePair(mFileText, m, kTextBytes);
      if (mMode == 0 || mMode == 6 || mMode == 8) {
        showFileInfo(false, mFlags != nullptr ? mFlags->getValue(0x40000) : -1);
      } else {
        // In the other modes just the file's name is switched here; the digits and the label are
        // left as they were.
        for (std::int32_t f = 0; f < 3; ++f) setVisible(mFileNames[0][f], f == mFile);
      }
      break;
    case kProgress:
    case kTimed: writePair(mProgressText, m, kTextBytes); break;
    case kTwoChoice: {
      // Modes 1 to 5 have a question each: mode 1 takes message 36, or 28 in the Japanese build,
      // and mode 5 takes 40 or 32. Other modes use the state's own message.
      const char* q = mMode >= 1 && mMode <= 5 ? message((mJapan ? 27 : 35) + mMode) : m;
      if (mJapan) {
        writePair(mListQuestion, q, kTextBytes);
        break;
      }
      char expanded[kTextBytes];
      expandButtonGlyphs(q != nullptr ? q : "", expanded, sizeof expanded);
      // Only the first box of the pair gets the expanded text; the second keeps the message as it
      // was read.
      writeText(mListQuestion[0], expanded, kTextBytes);
      writeText(mListQuestion[1], q != nullptr ? q : "", kTextBytes);
      break;
    }
    case kThreeChoice:
      writePair(mFiveQuestion, message(mJapan ? 33 : 41), kTextBytes);
      showFileInfo(true, -1);
      break;
    case kGameOver: break;
  }
  // A yes/no question shows only its own text box of the two.
  if (dialog == kYesNo || dialog == kYesNoFile || dialog == kSaving || dialog == kTimedFile) {
    const bool file = dialog != kYesNo;
    // Both text pairs are listed under kW1 and become visible together, so the pair not in use has
    // to be emptied or its old text would show over the new one.
    for (Z2DTextBoxPane* t : mQuestionText) {
      if (t != nullptr && file) writeText(t, "", kTextBytes);
    }
    for (Z2DTextBoxPane* t : mFileText) {
      if (t != nullptr && !file) writeText(t, "", kTextBytes);
    }
    setVisible(mInfoFrame[0], file);
    // The answer pictures appear only where a choice is asked for. The saving and timed dialogs
    // use the same window without them.
    setVisible(mAnswers[0], dialog == kYesNo || dialog == kYesNoFile);
    setVisible(mAnswers[1], dialog == kYesNo || dialog == kYesNoFile);
  }
}

// Fills one side's file line with either a label or a number. A negative override means the file's
// summary decides: state 1 or a save count of 0 gives a label, anything else the stored count. An
// override of 0 or more always shows as a number.
void TCardSave::showFileInfo(bool threeChoice, std::int32_t shineOverride) {
  const std::int32_t s = threeChoice ? 1 : 0;
  // An mFile outside 0 to 2 falls back to the first file, which keeps the index into mFiles valid.
  const std::int32_t f = mFile >= 0 && mFile < 3 ? mFile : 0;
  setVisible(mInfoFrame[s], true);
  for (std::int32_t k = 0; k < 3; ++k) setVisible(mFileNames[s][k], k == f);
  const CardSaveSummary& file = mFiles[f];
  const char* label = nullptr;
  if (shineOverride < 0) {
    if (file.state == 1) {
      label = mJapan ? japanFileLabel(true) : message(0);
    } else if (file.saveCount == 0) {
      label = mJapan ? japanFileLabel(false) : message(25);
    }
  }
  if (label != nullptr) {
    writePair(mFileLabel[s], label, kFileLabelBytes);
    setVisible(mFileLabel[s][0], true);
    setVisible(mFileLabel[s][1], true);
    // A label takes the place of the number, so both digit groups are hidden, whichever was
    // showing before.
    setVisible(mTwoDigits[s], false);
    setVisible(mThreeDigits[s], false);
    return;
  }
  writePair(mFileLabel[s], "", kFileLabelBytes);
  std::int32_t n = shineOverride >= 0 ? shineOverride : file.shineCount;
  // Three pictures can show no more than 999, and the limit also keeps n / 100 a valid index into
  // mDigits. A count of 120 shows 1, 2, 0 in the three-digit group, and 7 shows 0, 7 in the other.
  if (n > 999) n = 999;
  const bool three = n >= 100;
  setVisible(mTwoDigits[s], !three);
  setVisible(mThreeDigits[s], three);
  auto digit = [&](Z2DPicturePane* p, std::int32_t d) {
    if (p != nullptr && mDigits[d] != nullptr) p->replaceImage(mDigits[d], 0);
  };
  if (three) {
    digit(mThreeDigit[s][0], n / 100);
    digit(mThreeDigit[s][1], n / 10 % 10);
    digit(mThreeDigit[s][2], n % 10);
  } else {
    digit(mTwoDigit[s][0], n / 10);
    digit(mTwoDigit[s][1], n % 10);
  }
}

// Ends the dialog from outside its input. In phase 0 no window is open, so the state changes at
// once. In phases 1 and 2 the windows close first, and in later phases only the target is
// replaced. runDialog then goes to the forced target in its last phase, whatever the choice was.
void TCardSave::closeDialog(std::int32_t next) {
  mForcedNext = next;
  if (mPhase == 0) {
    mState = next;
    return;
  }
  if (mPhase < 3) {
    // Only the yes/no dialogs start a cursor effect, and it would otherwise outlive the question.
    if (mDialog == kYesNo || mDialog == kYesNoFile) mHost->destroyCursor();
    startClosing();
    mPhase = 3;
  }
}

// Meant to be called once per step with the same dialog until it answers. It returns 255 while the
// dialog runs, then the choice from 0 to 2, or 0 when closeDialog forced the target. The phases
// run 0, 1, 2, 3, 5, with 4 between 2 and 3 for the lists.
std::int32_t TCardSave::runDialog(Dialog dialog, std::int32_t target0, std::int32_t target1, std::int32_t target2,
                                  std::uint8_t defaultAnswer) {
  switch (mPhase) {
    case 0:
      mDialog = dialog;
      mForcedNext = -1;
      mChoice = defaultAnswer;
      mOpenWindow = dialogWindow(dialog);
      // Must come before openWindow: showFileInfo makes the file label visible, and openWindow
      // hides it again with the window's other texts until the opening is over.
      setDialogTexts(dialog);
      openWindow(mOpenWindow);
      if (dialog == kPlain && secondWindowState(mState)) openWindow(kW3);
      if (isList(dialog)) highlightList(dialog);
      if (dialog == kYesNo || dialog == kYesNoFile) highlightAnswer();
      mPhase = 1;
      return 255;
    case 1:
      if (!windowsIdle()) return 255;
      showTexts(true);
      mPhase = 2;
      OSPrintReport("[screen] save screen state %d: window w_%d open\n", static_cast<int>(mState),
                    static_cast<int>(mOpenWindow));
      return 255;
    case 2: {
      const std::int32_t closes = dialogInput(dialog);
      if (closes != 0) {
        if (isList(dialog)) {
          mPhase = 4;
        } else {
          startClosing();
          mPhase = 3;
        }
      }
      return 255;
    }
    case 4:
      startClosing();
      mPhase = 3;
      return 255;
    case 3:
      if (!windowsIdle()) return 255;
      mPhase = 5;
      return 255;
    default: {
      const std::int32_t targets[3] = {target0, target1, target2};
      // The choice picks its target: an answer of 1 goes to target1. A negative target leaves the
      // state alone, so the caller can act on the returned choice. The phase then stays at 5, and
      // another call returns the same answer.
      const std::int32_t next = mForcedNext >= 0 ? mForcedNext : targets[mChoice < 3 ? mChoice : 0];
      if (next >= 0) mState = next;
      return mForcedNext >= 0 ? 0 : mChoice;
    }
  }
}

// Phase 2: 1 when the dialog closes.
std::int32_t TCardSave::dialogInput(Dialog dialog) {
  // Without a pad nothing is ever pressed, so dialogs that need an answer keep waiting while the
  // timed ones still run out.
  const std::uint32_t pressed = mPad != nullptr ? mPad->mActionsStarted : 0;
  constexpr std::uint32_t kConfirm = 0x20, kBack = 0x40, kLeft = 8, kRight = 0x10, kUp = 2, kDown = 4;
  switch (dialog) {
    case kPlain:
      if ((pressed & kConfirm) == 0) return 0;
      mHost->sound(18460);
      return 1;
    case kYesNo:
    case kYesNoFile: {
      const std::uint8_t before = mChoice;
      if ((pressed & kLeft) != 0) mChoice = 0;
      if ((pressed & kRight) != 0) mChoice = 1;
      // Compared with the choice before the step, so pressing toward the side already chosen makes
      // no sound and does not restart the pulse.
      if (mChoice != before) {
        mHost->sound(18462);
        mHost->destroyCursor();
        mCursorHeld = false;
        mPulse = 0;
        highlightAnswer();
      }
      // Tested after the direction, so pressing right and confirm in one step confirms the
      // right-hand answer.
      if ((pressed & kConfirm) != 0) {
        mHost->sound(mChoice == 1 ? 18461 : 18460);
        mHost->destroyCursor();
        mCursorHeld = false;
        return 1;
      }
      // Backing out counts as answer 1 whatever was highlighted. kYesNoFile does not react to this
      // button.
      if (dialog == kYesNo && (pressed & kBack) != 0) {
        mHost->sound(18461);
        mHost->destroyCursor();
        mCursorHeld = false;
        mChoice = 1;
        return 1;
      }
      pulseStep();
      return 0;
    }
    case kProgress:
    // Input never closes these two; closeDialog is the way to end them.
    case kSaving: return 0;
    case kTimed:
    // step sets mCounter to 0 on each change of state, so the time starts anew with each dialog's
    // state.
    case kTimedFile: return ++mCounter >= kSaveFrames ? 1 : 0;
    case kTwoChoice:
    case kThreeChoice:
    case kGameOver: {
      const std::uint8_t last = dialog == kThreeChoice ? 2 : 1;
      const std::uint8_t before = mChoice;
      // With two entries, up and down go straight to the first or the last. With three they move
      // by one and stop at the ends: up on entry 0 stays there, without a sound.
      if ((pressed & kUp) != 0) mChoice = dialog == kThreeChoice ? static_cast<std::uint8_t>(mChoice > 0 ? mChoice - 1 : 0) : 0;
      if ((pressed & kDown) != 0) mChoice = dialog == kThreeChoice ? static_cast<std::uint8_t>(mChoice < last ? mChoice + 1 : last) : 1;
      if (mChoice != before) {
        mHost->sound(18462);
        highlightList(dialog);
      }
      if ((pressed & kConfirm) != 0) {
        mHost->sound(18460);
        return 1;
      }
      return 0;
    }
  }
  return 0;
}

void TCardSave::highlightList(Dialog dialog) {
  // The first column of the dialog's entries in the tables of bind: entry 1 of the three-choice
  // list is highlight 3.
  const std::int32_t first = dialog == kTwoChoice ? 0 : dialog == kThreeChoice ? 2 : 5;
  const std::int32_t count = dialog == kThreeChoice ? 3 : 2;
  for (std::int32_t i = 0; i < count; ++i) {
    for (Z2DPaneNode* h : mHighlights[first + i]) setVisible(h, i == mChoice);
  }
}

void TCardSave::highlightAnswer() {
  for (std::int32_t i = 0; i < 2; ++i) {
    if (mAnswers[i] == nullptr) continue;
    // The chosen answer starts green and the other is white. Both go back to their laid-out
    // rectangle, since the answer just left may have been caught in mid-pulse.
    mAnswers[i]->mWhiteColor = i == mChoice ? GXColor{0, 255, 0, 255} : GXColor{255, 255, 255, 255};
    mAnswers[i]->move(mAnswerRects[i].x1, mAnswerRects[i].y1);
    mAnswers[i]->resize(mAnswerRects[i].width(), mAnswerRects[i].height());
  }
  mAnswerTweening = 0;
}

void TCardSave::pulseStep() {
  const std::int32_t p = mPulse;
  Z2DPicturePane* a = mAnswers[mChoice < 2 ? mChoice : 0];
  if (a != nullptr) {
    // Red rises from 0 at step 0 to 255 at step 40 and falls back by step 80, so the answer swings
    // between green and yellow. Step 20 gives 20 * 255 / 40 = 127, and so does step 60.
    a->mWhiteColor = {static_cast<std::uint8_t>((p < 40 ? p : 80 - p) * 255 / 40), 255, 0, 255};
  }
  const ZTLRect& r = mAnswerRects[mChoice < 2 ? mChoice : 0];
  const float w = static_cast<float>(r.width()), h = static_cast<float>(r.height());
  // The picture grows to one and a half times its size from step 4 and shrinks again from step 44.
  // With one update per step the growth is done at 43, and the shrinking runs over the wrap to 0
  // and ends before the next growth.
  if (p == 44) {
    mAnswerTween.start(40, w, h, 1.5f * w, 1.5f * h);
    mAnswerTweening = 1;
  } else if (p == 4) {
    mAnswerTween.start(40, 1.5f * w, 1.5f * h, w, h);
    mAnswerTweening = 1;
    if (mKind == kInGame) {
      // Only the last one is held: it goes before the next is made, so none is left running
      // unheld while the question waits.
      // The answer's centre on the screen: its rectangle is its parent's.
      float x = static_cast<float>(r.x1 + r.x2) / 2.0f, y = static_cast<float>(r.y1 + r.y2) / 2.0f;
      // Each ancestor's corner is added on the way up: a centre of (40, 20) in a parent at (100,
      // 200) lies at (140, 220) on the screen.
      for (Z2DPaneNode* up = a != nullptr ? a->parent() : nullptr; up != nullptr; up = up->parent()) {
        x += static_cast<float>(up->mRect.x1);
        y += static_cast<float>(up->mRect.y1);
      }
      mHost->destroyCursor();
      mHost->startCursor(x, y);
      mCursorHeld = true;
    }
  }
  if (mAnswerTweening != 0 && a != nullptr) {
    if (mAnswerTween.update()) mAnswerTweening = 0;
    const std::int32_t nw = roundPaneValue(mAnswerTween.x), nh = roundPaneValue(mAnswerTween.y);
    const std::int32_t cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2;
    // The new corner is worked out from the centre, so the picture swells evenly to all sides: at
    // centre 100 a width of 60 puts the left edge at 70.
    a->move(cx - nw / 2, cy - nh / 2);
    a->resize(nw, nh);
  }
  // Steps 0 to 80 are all used, which makes a cycle of 81.
  mPulse = p + 1 > 80 ? 0 : p + 1;
}

// ---- drawing ----------------------------------------------------------------------------------------

void TCardSave::draw(TGfxContext& context) {
  if (mScreen == nullptr) return;
  const float f = stageScreenWorld().widescreenFactor();
  // The mask is widened for this one drawing and then put back. Otherwise each frame would widen
  // the result of the last.
  const ZTLRect saved = mMask != nullptr ? mMask->mRect : ZTLRect();
  if (f != 1.0f && mMask != nullptr) {
    const float c = static_cast<float>(saved.x1 + saved.x2) / 2.0f;
    const float half = static_cast<float>(saved.x2 - saved.x1) / 2.0f;
    // Widens about the centre, with one unit more on each side to cover the fraction the cast
    // drops. A mask from 0 to 640 at a factor of 1.25 becomes -81 to 721.
    mMask->mRect.x1 = static_cast<std::int32_t>(c - half * f - 1.0f);
    mMask->mRect.x2 = static_cast<std::int32_t>(c + half * f + 1.0f);
  }
  // The end-of-game screen fills the widened display; the in-game one keeps the 2D picture's shape.
  drawScreenInPass(mScreen, context, mKind == kEndOfGame);
  if (mMask != nullptr) mMask->mRect = saved;
}
