// The HUD console: its panes bound from the layout, the counters, the life meter, the timer and
// event counters, the ticker, the balloon window and the drawing with the HUD placement.
#include "Screen/KXConsole.h"

#include "Screen/HudSjis.h"
#include "Zutil/ZTLFontBase.h"

#include <cstdio>
#include <cstring>

#include "Strategic/HitActor.h"
#include "System/FlagStore.h"
#include "System/SceneNames.h"
#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DLayoutRead.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Z2D/Z2DTextWriter.h"
#include "Z2D/Z2DWindowPane.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"
#include "port/retrace.h"
#include "port/widescreen.h"

// Points to the console constructed last. The destructor clears it only if it still points to the
// object being destroyed, so an older console going away leaves a newer one reachable.
TKXConsole2* TKXConsole2::sInstance = nullptr;

namespace {

constexpr std::int32_t kSlideFrames = 20;
// Characters a text buffer holds. takeTextBuffer and balloonType may write the terminator at index
// 1024, so a buffer needs one cell more than this.
constexpr std::int32_t kTextCells = 1024;

// Pane tags: four characters big-endian; three-character tags keep a zero top byte.
constexpr std::uint32_t tag(const char* s) {
  // Each character pushes the earlier ones up a byte: "c_0" becomes 0x00635F30. The same value
  // comes from tag("c_") << 8 | '0', which is how bindElement builds its tags.
  std::uint32_t v = 0;
  for (; *s != '\0'; ++s) v = v << 8 | static_cast<std::uint8_t>(*s);
  return v;
}

void show(Z2DPaneNode* p) {
  if (p != nullptr) p->mVisible = 1;
}
void hide(Z2DPaneNode* p) {
  if (p != nullptr) p->mVisible = 0;
}
bool visible(const Z2DPaneNode* p) { return p != nullptr && p->mVisible != 0; }

}  // namespace

// A pane's rectangle is relative to its parent, so the left and top edges of the whole parent
// chain are added to the centre. The halving is in integers: edges at 10 and 25 give 17. A null
// pane gives (0, 0).
void hudPaneCentre(const Z2DPaneNode* pane, float& x, float& y) {
  std::int32_t cx = 0, cy = 0;
  if (pane != nullptr) {
    cx = (pane->mRect.x1 + pane->mRect.x2) / 2;
    cy = (pane->mRect.y1 + pane->mRect.y2) / 2;
    for (const Z2DPaneNode* p = pane->parent(); p != nullptr; p = p->parent()) {
      cx += p->mRect.x1;
      cy += p->mRect.y1;
    }
  }
  x = static_cast<float>(cx);
  y = static_cast<float>(cy);
}

namespace {

// Curve motions of the counters' parts (offsets from the layout position).
void dropIn(TCurvePane& c) { c.startMove(50, {0, -100}, {0, 30}, {0, 30}); }
void riseIn(TCurvePane& c, std::int32_t from = 50) { c.startMove(50, {0, from}, {0, -30}, {0, -30}); }
void sinkIn(TCurvePane& c, std::int32_t d) { c.startMove(50, {0, d}, {0, 45}, {0, 45}); }
// The second stage of a motion once the first has ended away from home.
bool settle(TCurvePane& c) {
  // dropIn ends 30 pixels below the layout place. The update that ends it finds that offset,
  // starts a 30-frame return to {0, 0} and reports false; once the return has ended the offset is
  // zero and the result is true. Callers can therefore take true to mean that the pane is at rest
  // in its place.
  const bool ended = c.update();
  if (ended && (c.offset.x != 0 || c.offset.y != 0)) {
    c.startMove(30, c.offset, c.offset, {0, 0});
    return false;
  }
  return ended;
}

// Every pane steps this frame, whether or not one before it has ended; true when all have.
template <class... Panes>
bool settleAll(Panes&... panes) {
  // The step stands to the left of && in the fold below. The other way round, the first unfinished
  // pane would make && skip the steps of the panes after it, and they would stand still until it
  // was done.
  bool all = true;
  ((all = settle(panes) && all), ...);
  return all;
}
// The same with the panes' own curves alone (no settling back).
template <class... Panes>
bool updateAll(Panes&... panes) {
  bool all = true;
  ((all = panes.update() && all), ...);
  return all;
}
// A digit's motion and its blend, both stepped.
bool settleAndFade(TCrossFadePane& d) {
  // Both results are taken before they are joined, because a single && expression would hold the
  // blend back for as long as the digit is moving.
  const bool settled = settle(d);
  const bool faded = d.stepFade();
  return settled && faded;
}

void popIn(TCurvePane& c, void (*motion)(TCurvePane&)) {
  show(c.pane);
  motion(c);
}

// True when no slide is under way and the last one ended at the layout place. A group parked above
// the screen has a nonzero tween value and is not at home, which is how maniCoinFallDown and
// stepIdle tell whether the full counters are out.
bool atHome(const TAnimPane& a) { return a.moveActive == 0 && a.moveTween.x == 0.0f && a.moveTween.y == 0.0f; }

// Offsets that put a group's layout top at y = 465 or 525, or above the top of the screen.
float below(const TAnimPane& a, float y) { return y - static_cast<float>(a.baseRect.y1); }
// A group whose layout bottom is y = 60 gets -61, which puts that bottom at -1, just past the top
// edge.
float offTop(const TAnimPane& a) { return -static_cast<float>(a.baseRect.y2 + 1); }

constexpr std::uint32_t kDigitTags[4] = {tag("n1"), tag("n2"), tag("n3"), tag("n4")};

}  // namespace

// ---- Cross-fading digits ----

void TCrossFadePane::startFade(float rate) {
  // The blend starts at 0, where the image in texture 1 shows alone, and climbs by the rate at
  // each stepFade. A rate of 0.1 takes about ten steps and 1/12 about twelve.
  mFade = 0.0f;
  mFadeRate = rate;
}

bool TCrossFadePane::update() {
  const bool moved = TCurvePane::update();
  const bool faded = stepFade();
  return moved && faded;
}

bool TCrossFadePane::stepFade() {
  // A finished fade returns true without touching the pane. The clamp to 1 keeps the weight of
  // texture 1, which is 1 - mFade, from going below zero on the last step.
  if (mFade < 1.0f) {
    mFade += mFadeRate;
    if (mFade > 1.0f) mFade = 1.0f;
    applyFade();
  }
  return mFade >= 1.0f;
}

// Jumps to the end state, with texture 0 alone showing. startJetBalloonCounter needs this because
// a fade left over from an earlier count would mix an old digit into the new one.
void TCrossFadePane::endFade() {
  if (mFade >= 1.0f) return;
  mFade = 1.0f;
  applyFade();
}

void TCrossFadePane::applyFade() {
  // Texture 0 holds the new digit and texture 1 the one it replaces: at mFade 0.25 the new one has
  // a weight of 0.25 and the old one 0.75. A pane with a single texture has nothing to blend from
  // and is left alone.
  if (auto* p = dynamic_cast<Z2DPicturePane*>(pane); p != nullptr && p->mTextureCount >= 2) {
    p->mColorWeights[0] = p->mAlphaWeights[0] = mFade;
    p->mColorWeights[1] = p->mAlphaWeights[1] = 1.0f - mFade;
    p->updateColorBlend();
    p->updateAlphaBlend();
  }
}

// ---- Construction and loading ----

TKXConsole2::TKXConsole2(const char* name) : TViewObj(name), mRegion(port::build_region()) {
  // The allocation may yield null instead of throwing; registerHelpActor tests for that and then
  // takes no actors.
  mHelpActors = new (std::nothrow) HitActor*[kMaxHelpActors];
  sInstance = this;
}

TKXConsole2::~TKXConsole2() {
  // The screen goes first, while the text buffers its boxes point into still exist. Only the array
  // of help actors is deleted afterwards, not the actors, which this class does not own.
  releaseScreen();
  delete[] mHelpActors;
  if (sInstance == this) sInstance = nullptr;
}

void TKXConsole2::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  loadScreen();
}

namespace {

// Panes by tag under the root, each missing one reported once per screen.
struct Binder {
  Z2DScreen* screen;
  Z2DPaneNode* any(std::uint32_t id) {
    Z2DPaneNode* p = screen != nullptr ? screen->search(id) : nullptr;
    if (p == nullptr) report(id, "is missing");
    return p;
  }
  template <class T>
  T* as(std::uint32_t id, std::uint16_t kind) {
    Z2DPaneNode* p = any(id);
    if (p == nullptr) return nullptr;
    // The kind is compared before the static_cast, so a layout that uses the tag for another type
    // of pane is reported and treated as if the pane were missing, and the cast is never made on
    // the wrong type.
    if (p->mKind != kind) {
      report(id, "is of another kind");
      return nullptr;
    }
    return static_cast<T*>(p);
  }
  Z2DPicturePane* picture(std::uint32_t id) { return as<Z2DPicturePane>(id, Z2DPaneNode::kKindPicture); }
  Z2DTextBoxPane* textBox(std::uint32_t id) { return as<Z2DTextBoxPane>(id, Z2DPaneNode::kKindTextBox); }
  void curve(TCurvePane& c, std::uint32_t id) {
    // The whole motion state is reset, so nothing carries over from an earlier screen. baseRect
    // then keeps the layout's own rectangle, the place from which later offsets are measured.
    c = TCurvePane{};
    c.pane = any(id);
    if (c.pane != nullptr) c.baseRect = c.pane->mRect;
  }
  void group(TAnimPane& a, std::uint32_t id) {
    a = TAnimPane{};
    a.pane = any(id);
    if (a.pane != nullptr) a.baseRect = a.pane->mRect;
  }
  void report(std::uint32_t id, const char* what) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (reported[i] == id) return;
    }
    // The list remembers 256 tags. A tag beyond that is still printed, but since it is not
    // remembered it is printed each time it is asked for.
    if (count < 256) reported[count++] = id;
    OSPrintReport("[screen] HUD layout: pane '%c%c%c%c' (0x%08X) %s; its element is left out\n",
                  static_cast<char>(id >> 24 ? id >> 24 : ' '), static_cast<char>(id >> 16), static_cast<char>(id >> 8),
                  static_cast<char>(id), id, what);
  }
  std::uint32_t reported[256] = {};
  std::uint32_t count = 0;
};

// An element of background, icon, sign and digits named by a two-letter prefix ("c_").
void bindElement(Binder& b, TKXConsole2::Element& e, const char* prefix, std::int32_t digits, bool sign = true) {
  // The two-letter prefix is shifted to make room for the rest of the tag: by 8 bits for one more
  // character ("c_" to "c_0"), by 16 for two more ("c_" to "c_ba").
  const std::uint32_t p = tag(prefix);
  b.group(e.group, p << 8 | '0');
  b.curve(e.back, p << 16 | tag("ba"));
  b.curve(e.icon, p << 16 | tag("ic"));
  // The balloon counter passes false here because its sign has another tag, "b_sl", which
  // bindScreen binds itself.
  if (sign) b.curve(e.sign, p << 8 | 'x');
  for (std::int32_t i = 0; i < digits; ++i) {
    // Assigning through the base reference resets the motion of the digit and leaves the members
    // TCrossFadePane adds as they are.
    static_cast<TCurvePane&>(e.digits[i]) = TCurvePane{};
    e.digits[i].pane = b.picture(p << 16 | kDigitTags[i]);
    if (e.digits[i].pane != nullptr) e.digits[i].baseRect = e.digits[i].pane->mRect;
  }
}

}  // namespace

// The text boxes the HUD writes into run over buffers of its own (1024 cells, blank at first), so
// that no text is allocated after loading; the layout's own texts go back before the screen goes.
void TKXConsole2::takeTextBuffer(Z2DTextBoxPane* box, std::int32_t slot) {
  // The buffer is blanked and terminated before the null test, so the slot holds valid text even
  // when the layout lacks the box.
  char* buffer = mTextBuffers[slot];
  std::memset(buffer, ' ', kTextCells);
  buffer[kTextCells] = '\0';
  if (box == nullptr) return;
  // The box and its own text pointer are remembered together, because releaseScreen has to put
  // exactly that pointer back into exactly that box.
  mTextOwners[slot] = box;
  mTextOriginals[slot] = box->mText;
  box->mText = buffer;
}

// Each box gets its own text pointer back while the box still exists; after the delete it could no
// longer be reached, and during it the box would still point into this object's buffers. Clearing
// the owners makes a second call harmless: it finds no boxes and deletes a null pointer.
void TKXConsole2::releaseScreen() {
  for (std::int32_t i = 0; i < 4; ++i) {
    if (mTextOwners[i] != nullptr) mTextOwners[i]->mText = mTextOriginals[i];
    mTextOwners[i] = nullptr;
  }
  delete mScreen;
  mScreen = nullptr;
}

// Takes over the screen, which releaseScreen deletes later. The previous screen is released before
// anything is bound, since the text slots are about to be filled again and would lose the old
// boxes' own texts.
void TKXConsole2::bindScreen(Z2DScreen* screen) {
  releaseScreen();
  mScreen = screen;
  if (mScreen == nullptr) return;
  mScreen->setCullModeAll(2);
  static Binder b;
  // The assignment empties the list of reported tags kept in the static object, so a newly bound
  // screen reports its missing panes afresh.
  b = Binder{mScreen};
  bindElement(b, mCoin, "c_", 3);
  bindElement(b, mShine, "s_", 3);
  bindElement(b, mBlue, "d_", 3);
  b.curve(mMeterBack, tag("l_ba"));
  b.curve(mMeterLabel, tag("l_tx"));
  b.curve(mMeter, tag("l_0"));
  b.curve(mMeterCentre, tag("lm_0"));
  for (std::int32_t k = 0; k < 9; ++k) {
    // Adding 256 raises the third character of the tag: k = 0 gives "lm01", k = 3 "lm31" and k = 8
    // "lm81". Row 0 is the centre piece of the meter and rows 1 to 8 are its segments.
    mSegments[k][0] = b.picture(tag("lm01") + 256u * static_cast<std::uint32_t>(k));
    mSegments[k][1] = b.picture(tag("lm02") + 256u * static_cast<std::uint32_t>(k));
    // The rest rectangle is kept because stepPulse enlarges the pane's own one. Both panes of a
    // pair share the rectangle of the first.
    mSegmentRest[k] = mSegments[k][0] != nullptr ? mSegments[k][0]->mRect : ZTLRect{};
  }
  b.group(mWater.group, tag("w_0"));
  b.curve(mWater.back, tag("w_ba"));
  b.curve(mWater.sign, tag("w_tx"));
  // This is the same pane as mNozzle[0] below. useNozzleSlot later points the curve at the icon of
  // another nozzle, so that the gauge's motions move whichever icon is in use.
  b.curve(mWater.icon, tag("nz01"));
  for (std::int32_t n = 0; n < 4; ++n) {
    // Here the last character counts up, from "nz01" to "nz04" and from "xb01" to "xb04".
    mNozzle[n] = b.picture(tag("nz01") + static_cast<std::uint32_t>(n));
    mBadge[n] = b.picture(tag("xb01") + static_cast<std::uint32_t>(n));
  }
  if (mNozzle[0] != nullptr) mNozzle[0]->setAnchor(5);
  show(mBadge[0]);
  for (const char* t : {"w_t1", "w_t2", "w_t3"}) {
    if (Z2DPicturePane* p = b.picture(tag(t))) {
      p->mColorWeights[0] = 1.0f, p->mColorWeights[1] = 0.0f;
      p->mAlphaWeights[0] = 0.0f, p->mAlphaWeights[1] = 0.0f;
      p->updateColorBlend();
      p->updateAlphaBlend();
      // These panes stay hidden in the tree because drawWaterFill looks them up by tag and draws
      // quads of its own from their textures and rectangles; shown here, they would be drawn a
      // second time at their layout places.
      hide(p);
    }
  }
  for (const char* t : {"w_m2", "w_m3"}) {
    if (Z2DPicturePane* p = b.picture(tag(t))) {
      p->mColorWeights[0] = 0.0f, p->mColorWeights[1] = 0.0f;
      p->mAlphaWeights[0] = 1.0f, p->mAlphaWeights[1] = 0.0f;
      p->updateColorBlend();
      p->updateAlphaBlend();
      // The masks are hidden for the same reason: gaugeQuad uses their alpha as a second texture
      // and they are not pictures to be seen.
      hide(p);
    }
  }
  // The results are dropped on purpose. The lookups only make a missing juice pane show up in the
  // report at load time; stepJuice and drawJuiceFill search for these panes again when they need
  // them.
  for (const char* t : {"j_t0", "j_t1", "j_ic", "j_rq", "j_ms"}) b.any(tag(t));
  for (const char c : std::string_view("123456789abcdefghijklm")) b.any(tag("j_0") << 8 | static_cast<std::uint8_t>(c));
  bindElement(b, mLives, "m_", 3);
  b.curve(mLivesText, tag("m_tx"));
  // The balloon window and its two text boxes, each over a buffer of 1024 blanks.
  mBalloonWindow = b.as<Z2DPaneNode>(tag("he_w"), Z2DPaneNode::kKindWindow);
  for (std::int32_t i = 0; i < 2; ++i) {
    mBalloonText[i] = b.textBox(i == 0 ? tag("he_1") : tag("he_2"));
    // Slots 0 and 1 of the text buffers belong to the balloon, 2 and 3 to the ticker.
    takeTextBuffer(mBalloonText[i], i);
    if (mBalloonText[i] != nullptr && mFont != nullptr) mBalloonText[i]->useFont(mFont);
  }
  show(mBalloonText[0]);
  bindElement(b, mBalloonCounter, "b_", 4, false);
  // The two kinds of balloon counter differ in their icon. Both are remembered here, and
  // startJetBalloonCounter moves the icon curve to the one it needs.
  mJetIcons[0] = mBalloonCounter.icon.pane;
  mJetIcons[1] = b.any(tag("moic"));
  b.curve(mBalloonCounter.sign, tag("b_sl"));
  setDigit(mBalloonCounter.digits[2].pane, 8);
  bindElement(b, mRed, "r_", 2);
  b.any(tag("r_sl"));
  b.group(mTimer.group, tag("t_0"));
  b.curve(mTimer.back, tag("t_ba"));
  b.curve(mTimer.icon, tag("t_tx"));
  const char* timerDigits[] = {"t_n1", "t_n2", "t_n3", "t_n4", "t_n5", "t_n6", "t_n7", "t_n8", "t_n9", "t_n0"};
  for (std::int32_t i = 0; i < 10; ++i) mTimerDigits[i] = b.picture(tag(timerDigits[i]));
  for (std::int32_t i = 0; i < 3; ++i) mTimerSeparators[i] = b.any(tag("t_c1") + static_cast<std::uint32_t>(i));
  // The warning and normal colours of the timer come from the layout itself, from the white
  // colours of "t_n7" and "t_n8". They have to be read before appearTimer and stepTimer write to
  // those same panes.
  if (mTimerDigits[6] != nullptr) mTimerWarning = mTimerDigits[6]->mWhiteColor;
  if (mTimerDigits[7] != nullptr) mTimerNormal = mTimerDigits[7]->mWhiteColor;
  mTimerLayouts[0] = b.any(tag("t_1"));
  mTimerLayouts[1] = b.any(tag("t_2"));
  b.group(mTicker.group, tag("te_0"));
  TAnimPane tickerWindow;
  b.group(tickerWindow, tag("te_w"));
  mTicker.back.pane = tickerWindow.pane;
  mTicker.back.baseRect = tickerWindow.baseRect;
  // Index 0 is the text and index 1 its shadow. draw() goes through them in reverse order so that
  // the text lands on top.
  mTickerText[0] = b.textBox(tag("tet2"));
  mTickerText[1] = b.textBox(tag("tet1"));
  takeTextBuffer(mTickerText[0], 2);
  takeTextBuffer(mTickerText[1], 3);
  mInfoFrames = 0;
}

void TKXConsole2::afterLoad() {
  findTextDisplay();
  initDisplay();
}

void TKXConsole2::initDisplay() {
  THudWorld world;
  hudReadWorld(world);
  // The copy is made before anything else so that methods reading mLastWorld have values even
  // before the first step.
  mLastWorld = world;
  TFlagStore* flags = TFlagStore::instance();
  auto value = [flags](std::uint32_t id) { return flags != nullptr ? flags->getValue(id) : 0; };
  auto bit = [flags](std::uint32_t id) { return flags != nullptr && flags->getBit(id); };
  hide(mBadge[0]);
  hide(mMeter.pane);
  show(mSegments[0][0]);
  const std::int32_t h = world.health;
  for (std::int32_t k = 1; k <= 8; ++k) {
    if (h >= k) show(mSegments[k][0]);
    else hide(mSegments[k][0]);
  }
  // Held within 0 to 8 because the value indexes the nine rows of mSegments. It starts equal to
  // what was just shown, so stepMeter has no segments to count up at the start.
  mSegmentsShown = mSegmentsBefore = static_cast<std::uint8_t>(h > 0 ? (h > 8 ? 8 : h) : 0);
  // The coin counter starts in the shine counter's place; the stage start brings it in.
  mCoinShift = mShine.group.baseRect.y1 - mCoin.group.baseRect.y1;
  for (Element* e : {&mShine, &mBlue, &mLives}) {
    // A one-frame slide whose start and target are the same parks the group above the screen. The
    // tween keeps that offset, so atHome is false and later slides can start from where the group
    // stands.
    slideAndMove(e->group, 1, 0.0f, offTop(e->group), 0.0f, offTop(e->group));
    hide(e->group.pane);
  }
  // The shift is the shine counter's layout top less the coin counter's: with tops at 20 and 60 it
  // is -40, which lifts the coin counter into the upper place.
  slideAndMove(mCoin.group, 1, 0.0f, static_cast<float>(mCoinShift), 0.0f, static_cast<float>(mCoinShift));
  hide(mCoin.group.pane);
  std::int32_t trades = 0;
  // Each bit set in these two ranges, 16 ids and 8 ids, takes ten blue coins off the number shown:
  // 34 coins with two bits set show as 14. mBlueTarget keeps the full count, mBlueShown the
  // remainder, which does not go below 0.
  for (std::uint32_t id = 0x10046; id <= 0x10055; ++id) trades += bit(id) ? 1 : 0;
  for (std::uint32_t id = 0x1006C; id <= 0x10073; ++id) trades += bit(id) ? 1 : 0;
  mBlueTarget = value(TFlagStore::kBlueCoinCount);
  mBlueShown = mBlueTarget - 10 * trades;
  if (mBlueShown < 0) mBlueShown = 0;
  showDigits(mBlue, mBlueShown, true);
  std::int32_t coins = value(TFlagStore::kAreaCoins);
  coins = coins < 0 ? 0 : coins > 999 ? 999 : coins;
  mCoinsShown = mCoinsTarget = coins;
  showDigits(mCoin, coins, true);
  std::int32_t shines = value(TFlagStore::kShineCount);
  shines = shines < 0 ? 0 : shines > 999 ? 999 : shines;
  // Three values are kept because a count goes in stages: mShinesShown is the number reached so
  // far, and mShineDigitsShown the one the digits last showed. stepCounters compares the two to
  // find the digits that changed.
  mShinesShown = mShinesTarget = mShineDigitsShown = shines;
  showDigits(mShine, shines, true);
  std::int32_t lives = value(TFlagStore::kLives);
  if (lives > 99) lives = 99;
  mLivesShown = static_cast<std::uint8_t>(lives);
  setDigit(mLives.digits[0].pane, lives / 10);
  setDigit(mLives.digits[1].pane, lives % 10);
  // Starts the opening sequence, which stepStart carries on for 161 steps. Until it ends showHud
  // does nothing.
  mStarting = 1;
  mStartFrame = 0;
  hide(mWater.group.pane);
  hide(mLives.group.pane);
  hide(mWater.sign.pane);
  for (std::int32_t n = 0; n < 4; ++n) hide(mNozzle[n]), hide(mBadge[n]);
  if (mScreen != nullptr) hide(mScreen->search(tag("w_t0")));
  hide(mTicker.group.pane);
  show(mTicker.back.pane);
  const bool tickerAtPane = hudRegionNumbers(mRegion).tickerAtPane;
  for (Z2DTextBoxPane* t : mTickerText) {
    hide(t);
    if (t == nullptr || mFont == nullptr) continue;
    t->useFont(mFont);
    if (tickerAtPane) {
      t->mFontSizeX = mFont->getAscent() + mFont->getDescent();
      t->mFontSizeY = t->mRect.y2 - t->mRect.y1;
    }
  }
  if (mTicker.back.pane != nullptr) {
    // The window's rectangle is relative to the ticker group, so the group's layout place is
    // added. Across, it is inset by 8 on each side. Down, the constants come to -11 for the top
    // and -27 for the bottom, so the clip is 16 pixels lower in height than the window and sits
    // higher than it.
    ZTLRect r = mTicker.back.pane->mRect;
    r.x1 += mTicker.group.baseRect.x1 + 8;
    r.x2 += mTicker.group.baseRect.x1 - 8;
    r.y1 += mTicker.group.baseRect.y1 - 3 + 8 - 16;
    r.y2 += mTicker.group.baseRect.y1 - 3 - 8 - 16;
    mTickerStartX = static_cast<float>(r.x2);
    mTickerY = r.y1;
    // The line starts at the inset edge; the clip then reaches further right, its width scaled
    // (truncated, as the layout's integer boxes are).
    r.x2 = r.x1 + static_cast<std::int32_t>(static_cast<float>(r.x2 - r.x1) * kTickerWidthScale);
    mTickerRect = r;
    if (tickerAtPane && mTickerText[0] != nullptr) {
      mTickerStartX += static_cast<float>(mTickerText[0]->mRect.x1);
      mTickerY += mTickerText[0]->mRect.y1;
    }
    mTickerX = mTickerStartX;
  }
  if (mBalloonWindow != nullptr) {
    // The open rectangle and the content's height are kept for the animation: their difference,
    // the height of the frame alone, is where opening starts and closing ends.
    mBalloonFull = mBalloonWindow->mRect;
    if (auto* w = dynamic_cast<Z2DWindowPane*>(mBalloonWindow)) mBalloonContentHeight = w->mContentRect.height();
  }
  mBalloonGrowth = 30;
  if (mScreen != nullptr) {
    for (std::int32_t i = 0; i < 2; ++i) {
      const Z2DPaneNode* layer = mScreen->search(tag(i == 0 ? "w_t3" : "w_t2"));
      // The layout heights of the two water layers, which drawWaterFill uses when the behaviour is
      // 0. A missing layer counts as 0 high, and gaugeQuad draws nothing for an empty rectangle.
      mLayerHeights[i] = layer != nullptr ? layer->height() : 0;
    }
  }
  sparkleStart(0, 0.01f);
  // Starting from the capacity keeps a tank that is full at the start from setting off the sound
  // stepWater plays when the tank becomes full.
  mWaterBefore = world.waterCapacity;
}

// ---- Small helpers ----

void TKXConsole2::slideAndMove(TAnimPane& a, std::int32_t frames, float targetX, float targetY, float startX, float startY) {
  // The target comes before the start in the arguments, and both are offsets from the layout
  // place. The pane is moved to the start at once; otherwise it could be drawn where its last
  // slide left it before the next update moves it.
  a.moveTween.start(frames, targetX, targetY, startX, startY);
  if (a.pane != nullptr) a.pane->move(a.baseRect.x1 + roundPaneValue(startX), a.baseRect.y1 + roundPaneValue(startY));
  a.moveActive = 1;
}

void TKXConsole2::sound(std::uint32_t id) {
  if (gHudOutputs.sound != nullptr) gHudOutputs.sound(id);
}

void TKXConsole2::burstAt(const Z2DPaneNode* pane) {
  float x, y;
  hudPaneCentre(pane, x, y);
  // Counted even when no effect output is connected.
  ++mBursts;
  if (gHudOutputs.burst != nullptr) gHudOutputs.burst(508, x, y);
}

void TKXConsole2::setDigit(Z2DPaneNode* pane, std::int32_t digit) {
  // A digit outside 0 to 9 is ignored and the pane keeps its picture. Callers rely on this bound,
  // since the value indexes the digit images.
  if (pane == nullptr || digit < 0 || digit > 9) return;
  auto* p = static_cast<Z2DPicturePane*>(pane);
  if (mDigitImages[digit] != nullptr) p->replaceImage(mDigitImages[digit], 0, mDigitSizes[digit]);
  // The record takes the slot that already belongs to the pane or else the first free one. Slots
  // fill from the front, so reaching a free one means that the pane has no entry yet. digitShown
  // reads the digit back from here.
  for (DigitShown& d : mDigitsShown) {
    if (d.pane == pane || d.pane == nullptr) {
      d.pane = pane;
      d.digit = static_cast<std::int8_t>(digit);
      return;
    }
  }
}

// Gives -1 for a pane that is absent or has had no digit set.
std::int32_t TKXConsole2::digitShown(std::uint32_t id) const {
  const Z2DPaneNode* pane = mScreen != nullptr ? mScreen->search(id) : nullptr;
  for (const DigitShown& d : mDigitsShown) {
    if (d.pane != nullptr && d.pane == pane) return d.digit;
  }
  return -1;
}

void TKXConsole2::showDigits(Element& e, std::int32_t v, bool three) {
  // Digits fill from the left: 45 goes into slots 0 and 1 as 4 and 5, while 145 takes slots 0, 1
  // and 2. The slot that holds the units therefore moves at 100, which is why the burst code
  // elsewhere asks whether the number is above 99.
  if (three && v > 99) {
    setDigit(e.digits[0].pane, v / 100 % 10);
    setDigit(e.digits[1].pane, v / 10 % 10);
    setDigit(e.digits[2].pane, v % 10);
    show(e.digits[2].pane);
  } else {
    setDigit(e.digits[0].pane, v / 10 % 10);
    setDigit(e.digits[1].pane, v % 10);
    if (three && &e == &mBlue) hide(e.digits[2].pane);
  }
}

// ---- Registration and the balloon window ----

void TKXConsole2::registerHelpActor(HitActor* actor) {
  // An actor that does not fit, or a null one, is ignored and is not added to the map group
  // either. The array holds plain pointers that this class never deletes.
  if (mHelpActors == nullptr || mHelpCount >= kMaxHelpActors || actor == nullptr) return;
  mHelpActors[mHelpCount++] = actor;
  auto* group = dynamic_cast<TViewObjPtrListT*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(kNameMapGroup), kNameMapGroup));
  if (group != nullptr) group->append(actor);
}

// The balloon's states are 0 closed, 1 opening, 2 typing, 3 waiting and 4 closing. With no balloon
// open this opens one; with one open it puts the index in the waiting slot and starts the closing,
// and stepBalloon calls back here once the window is gone. A true result can therefore mean queued
// and not yet visible.
bool TKXConsole2::startBalloonMessage(std::int32_t index, bool autoClose) {
  const TBmgEntry* entry = mBalloons.getEntry(static_cast<std::uint32_t>(index));
  if (entry == nullptr) return false;
  const std::int16_t priority = entry->mValue0;
  // A message has to outrank the one on show; an equal priority is refused. Closing sets the
  // stored priority to 0, so after that an entry needs at least 1.
  if (mBalloonPriority >= priority) return false;
  if (mBalloonState != 0) {
    // There is a single waiting slot, and the message already in it is kept.
    if (mBalloonQueued != -1) return false;
    mBalloonQueued = index;
    hide(mBalloonText[1]);
    mBalloonState = 4;
    return true;
  }
  // A new window needs the game not to be paused and the water gauge to have finished sliding in.
  if (mLastWorld.directorState == 5 || mWater.onScreen != 1) return false;
  mBalloonPriority = priority;
  if (mBalloonWindow != nullptr) {
    mBalloonWindow->mAlpha = 0;
    show(mBalloonWindow);
    // The window starts as its frame alone, moved down by the content's height. With a full window
    // from y 100 to 200 and content 60 high, it starts from 160 to 200, so the bottom edge stands
    // still while it grows.
    mBalloonWindow->resize(mBalloonFull.width(), mBalloonFull.height() - mBalloonContentHeight);
    mBalloonWindow->move(mBalloonFull.x1, mBalloonFull.y1 + mBalloonContentHeight);
  }
  mBalloonWritten = 0;
  const char* text = mBalloons.getText(static_cast<std::uint32_t>(index));
  mBalloonRead = text;
  // The length is cut to the capacity of the text boxes, and mBalloonEnd marks that cut for the
  // typewriter as well.
  std::size_t length = text != nullptr ? strnlen(text, kTextCells) : 0;
  mBalloonEnd = text != nullptr ? text + length : nullptr;
  mBalloonCurrent = index;
  mBalloonAutoClose = autoClose ? 1 : 0;
  const float frames = mBalloonPerByte * static_cast<float>(length) + static_cast<float>(mBalloonBase);
  // The waiting time grows with the byte length, in which control bytes count too, and is at least
  // one frame. It starts to run only in state 3, after the typing.
  mBalloonFrames = hudFixedBalloonTime(mRegion, index) ? 150 : (static_cast<std::int32_t>(frames) > 1 ? static_cast<std::int32_t>(frames) : 1);
  mBalloonState = 1;
  const std::uint8_t s = entry->mBytes[0];
  // A sound number above 10 leaves the balloon silent.
  if (s <= 10) sound(kSoundBalloonBase + s);
  return true;
}

bool TKXConsole2::closeBalloonMessage(std::int32_t index, bool force) {
  // Without force the balloon closes when another message is waiting, or when the index is the one
  // on show and its time has run down to 0. The closing itself is done by state 4 of stepBalloon,
  // over several calls.
  if (!force && mBalloonQueued == -1 && (mBalloonCurrent != index || mBalloonFrames != 0)) return false;
  hide(mBalloonText[1]);
  mBalloonState = 4;
  return true;
}

void TKXConsole2::balloonType() {
  static constexpr struct {
    std::uint8_t byte, r, g, b;
  } kColoured[] = {{'#', 255, 160, 100}, {'$', 110, 230, 255}, {'%', 255, 255, 0},   {0x40, 100, 255, 100},
                   {'*', 220, 220, 220}, {'+', 220, 220, 220}, {'<', 220, 220, 220}, {'>', 220, 220, 220},
                   {0xA5, 220, 220, 220}};
  auto append = [this](const char* bytes, std::uint32_t n) {
    // A piece that does not fit is refused whole. The sum may reach exactly 1024, in which case
    // the terminator goes into the extra cell at the end of the buffer.
    if (mBalloonWritten + n > kTextCells) return false;
    // Both boxes get the same bytes at the same position, so one count, mBalloonWritten, serves
    // for the two.
    for (Z2DTextBoxPane* t : mBalloonText) {
      if (t != nullptr && t->mText != nullptr) std::memcpy(t->mText + mBalloonWritten, bytes, n), t->mText[mBalloonWritten + n] = '\0';
    }
    mBalloonWritten += n;
    return true;
  };
  if (hudRegionNumbers(mRegion).twoByteText) {
    // Up to two characters are typed per call. A control sequence uses up one of the two turns,
    // although it types nothing.
    for (std::int32_t taken = 0; taken < 2; ++taken) {
      const TSjisTyped typed = sjisTypeStep(mBalloonRead, mBalloonEnd);
      if (typed.ended || !append(typed.bytes, typed.size)) {
        mBalloonState = 3;
        return;
      }
    }
    return;
  }
  for (std::int32_t taken = 0; taken < 2; ++taken) {
    if (mBalloonRead == nullptr || mBalloonRead >= mBalloonEnd || *mBalloonRead == '\0') {
      mBalloonState = 3;
      return;
    }
    const std::uint8_t c = static_cast<std::uint8_t>(*mBalloonRead++);
    if (c == 0x1A) {
      // An escape: its next byte is its whole length. Below 2 it cannot hold itself: the text ends.
      if (mBalloonRead >= mBalloonEnd) {
        mBalloonState = 3;
        return;
      }
      const std::uint8_t length = static_cast<std::uint8_t>(*mBalloonRead++);
      // The length counts the 0x1A and itself, both already read: a length of 6 leaves 4 bytes to
      // skip. A sequence that claims more bytes than remain ends the text, so the read pointer
      // does not pass mBalloonEnd.
      if (length < 2 || mBalloonEnd - mBalloonRead < length - 2) {
        mBalloonState = 3;
        return;
      }
      mBalloonRead += length - 2;
      continue;
    }
    bool done = false;
    for (const auto& k : kColoured) {
      if (k.byte != c) continue;
      char head[kHudBalloonHeadMax];
      const std::uint32_t n = hudBalloonHead(head, k.r, k.g, k.b, 30, 26);
      const char ch = static_cast<char>(c);
      // A coloured symbol is three appends, the escape, the character and the reset. The first
      // that does not fit ends the typing.
      if (!append(head, n) || !append(&ch, 1) || !append(kHudBalloonTail, sizeof kHudBalloonTail - 1)) {
        mBalloonState = 3;
        return;
      }
      done = true;
      break;
    }
    if (done) continue;
    const char ch = static_cast<char>(c);
    if (!append(&ch, 1)) {
      mBalloonState = 3;
      return;
    }
  }
}

void TKXConsole2::stepBalloon() {
  Z2DPaneNode* w = mBalloonWindow;
  // Opening fades the window in and then grows it; closing runs the same stages backwards,
  // shrinking first and fading after. A call does one stage's step, so the speeds below are per
  // call.
  switch (mBalloonState) {
    case 1:
      if (w == nullptr) {
        mBalloonState = 2;
        break;
      }
      if (w->mAlpha < 255) {
        // From 0 the alpha reaches 255 on the sixth call: 48, 96, 144, 192, 240, then the capped
        // 255. The window does not grow until then.
        w->mAlpha = static_cast<std::uint8_t>(w->mAlpha + 48 > 255 ? 255 : w->mAlpha + 48);
        break;
      }
      // The step that would pass the full height sets it exactly. With 100 pixels of content the
      // window grows by 30 three times, and the fourth call completes it, empties the text boxes
      // of what the last balloon left and starts the typing.
      if (w->height() + mBalloonGrowth > mBalloonFull.height()) {
        w->resize(mBalloonFull.width(), mBalloonFull.height());
        w->move(mBalloonFull.x1, mBalloonFull.y1);
        for (Z2DTextBoxPane* t : mBalloonText) {
          if (t != nullptr && t->mText != nullptr) t->mText[0] = '\0';
        }
        mBalloonWritten = 0;
        show(mBalloonText[1]);
        mBalloonState = 2;
      } else {
        const std::int32_t h = w->height() + mBalloonGrowth;
        w->resize(mBalloonFull.width(), h);
        // The top moves up by as much as the height grows, which keeps the bottom edge in place.
        w->move(mBalloonFull.x1, mBalloonFull.y2 - h);
      }
      break;
    case 2:
      balloonType();
      break;
    case 3:
      if (mBalloonFrames > 0) --mBalloonFrames;
      // A balloon without automatic closing stays in this state after its time has run out, until
      // closeBalloonMessage is called or another message is queued.
      if (mBalloonQueued != -1 || (mBalloonAutoClose != 0 && mBalloonFrames == 0)) {
        hide(mBalloonText[1]);
        mBalloonState = 4;
      }
      break;
    case 4: {
      // What is left of the content is the present height less that of the frame. It shrinks by at
      // most 30 a call, so 100 goes as 30, 30, 30 and 10.
      const std::int32_t content = w != nullptr ? w->height() - (mBalloonFull.height() - mBalloonContentHeight) : 0;
      if (w != nullptr && content >= 1) {
        const std::int32_t by = content < 30 ? content : 30;
        w->resize(w->width(), w->height() - by);
        w->move(w->mRect.x1, mBalloonFull.y2 - w->height());
        break;
      }
      if (w != nullptr && w->mAlpha > 0) {
        w->mAlpha = static_cast<std::uint8_t>(w->mAlpha < 48 ? 0 : w->mAlpha - 48);
        // The call that brings the alpha to 0 falls through to the reset below, so no extra call
        // is spent on an invisible window.
        if (w->mAlpha > 0) break;
      }
      hide(w);
      if (w != nullptr) {
        // The window gets its full size back even though it is hidden, so its layout rectangle is
        // whole again between balloons.
        w->resize(mBalloonFull.width(), mBalloonFull.height());
        w->move(mBalloonFull.x1, mBalloonFull.y1);
      }
      // Priority and state have to be cleared before the queued message is started. With the old
      // priority it could be refused, and with a nonzero state startBalloonMessage would merely
      // queue it again.
      mBalloonPriority = 0;
      mBalloonState = 0;
      mBalloonCurrent = -1;
      if (mBalloonQueued != -1) {
        const std::int32_t next = mBalloonQueued;
        // Emptied before the call, so that the slot is free for a further message as soon as the
        // new balloon is open.
        mBalloonQueued = -1;
        startBalloonMessage(next, true);
      }
      break;
    }
    default:
      break;
  }
}

// ---- Counters ----

void TKXConsole2::showCoinPanel() {
  // A panel already on the screen keeps its present motion; restarting it would hide its digits
  // again.
  if (visible(mCoin.group.pane)) return;
  show(mCoin.group.pane);
  // The target is the shine counter's place, since the coin counter stands there while the other
  // two are away. The parts hidden below are brought in one after another by stepSequences.
  slideAndMove(mCoin.group, kSlideFrames, 0.0f, static_cast<float>(mCoinShift), 0.0f, offTop(mCoin.group));
  popIn(mCoin.back, dropIn);
  hide(mCoin.icon.pane);
  hide(mCoin.sign.pane);
  for (auto& d : mCoin.digits) hide(d.pane);
  mCoin.running = 1;
  mCoin.frame = 0;
}

void TKXConsole2::showLivesPanel(bool plusOne) {
  // A panel that is in, or on its way in, is left alone. One that is leaving has a target above
  // the screen, passes this test and is brought back.
  if (visible(mLives.group.pane) && mLives.group.moveTween.targetY == 0.0f) return;
  show(mLives.group.pane);
  slideAndMove(mLives.group, 50, 0.0f, 0.0f, 0.0f, offTop(mLives.group));
  popIn(mLives.back, dropIn);
  hide(mLivesText.pane);
  hide(mLives.icon.pane);
  hide(mLives.sign.pane);
  for (auto& d : mLives.digits) hide(d.pane);
  // With plusOne the panel shows one life more than the stored number, at most 99. stepLives later
  // replaces it with the value of the flag and ends this mode.
  mLivesPlusOne = plusOne ? 1 : 0;
  if (plusOne) {
    const std::int32_t v = mLivesShown + 1 > 99 ? 99 : mLivesShown + 1;
    setDigit(mLives.digits[0].pane, v / 10);
    setDigit(mLives.digits[1].pane, v % 10);
  }
  mLives.running = 1;
  mLives.frame = 0;
}

void TKXConsole2::hideLivesPanel() {
  if (!visible(mLives.group.pane)) return;
  // The slide starts from the present offset, so a panel caught halfway in turns back from there
  // without a jump.
  slideAndMove(mLives.group, 50, 0.0f, offTop(mLives.group), mLives.group.moveTween.x, mLives.group.moveTween.y);
  mLives.onScreen = 2;  // leaving
}

void TKXConsole2::compactCounters() {
  // Leaves the coin counter alone on the screen, lifted into the upper place, while the other two
  // go past the top edge. Their panes are not hidden here: stepSequences does that once the three
  // slides have ended, as mCompacting tells it.
  slideAndMove(mShine.group, 40, 0.0f, static_cast<float>(mCoinShift) - static_cast<float>(mShine.group.baseRect.y2 + 1),
               mShine.group.moveTween.x, mShine.group.moveTween.y);
  slideAndMove(mBlue.group, 40, 0.0f, offTop(mBlue.group), mBlue.group.moveTween.x, mBlue.group.moveTween.y);
  slideAndMove(mCoin.group, 40, 0.0f, static_cast<float>(mCoinShift), mCoin.group.moveTween.x, mCoin.group.moveTween.y);
  sparkleStop(1);
  sparkleStop(2);
  mSoundOut = 1;
  mCompacting = 1;
}

void TKXConsole2::stowCounters() {
  const float shineBack = mShine.back.pane != nullptr ? static_cast<float>(mShine.back.pane->height()) : 0.0f;
  const float coinBack = mCoin.back.pane != nullptr ? static_cast<float>(mCoin.back.pane->height()) : 0.0f;
  // The height of the background is added to the distance, so that the group goes further than its
  // own rectangle would need.
  slideAndMove(mShine.group, 40, 0.0f, -(shineBack + static_cast<float>(mShine.group.baseRect.y2 + 1)),
               mShine.group.moveTween.x, mShine.group.moveTween.y);
  slideAndMove(mCoin.group, 40, 0.0f, -(coinBack + static_cast<float>(mCoin.group.baseRect.y2 + 1)),
               mCoin.group.moveTween.x, mCoin.group.moveTween.y);
  sparkleStop(0);
  mStowing = 1;
}

void TKXConsole2::maniCoinFallDown() {
  // Does nothing when the counters are already out or on their way.
  if (atHome(mShine.group) || mDropping != 0) return;
  if (mCompacting != 0) {
    // A compaction under way has to be cancelled. With mCompacting still set, stepSequences would
    // hide the shine and blue groups as soon as the new slides had ended.
    hide(mShine.group.pane);
    hide(mBlue.group.pane);
    sparkleStop(1);
    sparkleStop(2);
    mCompacting = 0;
  }
  for (Element* e : {&mShine, &mBlue}) {
    // These two start again from above the screen, while the coin counter below slides to its own
    // place from wherever it is.
    slideAndMove(e->group, 40, 0.0f, 0.0f, 0.0f, offTop(e->group));
    show(e->group.pane);
    popIn(e->back, dropIn);
    hide(e->icon.pane);
    hide(e->sign.pane);
    for (auto& d : e->digits) hide(d.pane);
  }
  show(mCoin.group.pane);
  slideAndMove(mCoin.group, 40, 0.0f, 0.0f, mCoin.group.moveTween.x, mCoin.group.moveTween.y);
  show(mCoin.back.pane);
  sinkIn(mCoin.back, 0);
  // Cancelled for the same reason as the compaction: the end of a stowing hides the coin group.
  mStowing = 0;
  sparkleStart(1, 0.012f);
  sparkleStart(2, 0.012f);
  mSoundIn = 1;
  mDropping = 1;
  mDropFrame = 0;
}

void TKXConsole2::stepCoins() {
  if (mCoinsShown == mCoinsTarget) return;
  const bool up = mCoinsTarget > mCoinsShown;
  // The number moves one coin a call, so a larger gain runs up over several drawn frames.
  mCoinsShown += up ? 1 : -1;
  mCoinsShown = mCoinsShown < 0 ? 0 : mCoinsShown > 999 ? 999 : mCoinsShown;
  showDigits(mCoin, mCoinsShown, true);
  if (!up) return;
  const bool three = mCoinsShown > 99;
  // Counting up sets off a burst at each digit that changed. At 19 to 20 those are slots 1 and 0;
  // at 109 to 110, with three digits, slots 2 and 1; at 99 to 100 all three.
  burstAt(mCoin.digits[three ? 2 : 1].pane);
  if (mCoinsShown % 10 == 0) burstAt(mCoin.digits[three ? 1 : 0].pane);
  if (mCoinsShown % 100 == 0) burstAt(mCoin.digits[0].pane);
}

void TKXConsole2::stepCounters() {
  TFlagStore* flags = TFlagStore::instance();
  if (flags == nullptr) return;
  std::int32_t trades = 0;
  for (std::uint32_t id = 0x10046; id <= 0x10055; ++id) trades += flags->getBit(id) ? 1 : 0;
  for (std::uint32_t id = 0x1006C; id <= 0x10073; ++id) trades += flags->getBit(id) ? 1 : 0;
  const std::int32_t blue = flags->getValue(TFlagStore::kBlueCoinCount);
  // The target climbs by one a step, so several coins gained at once are shown one after another.
  // The coins traded are taken off afterwards, from the number shown.
  if (blue > mBlueTarget) {
    ++mBlueTarget;
    std::int32_t shown = mBlueTarget - 10 * trades;
    if (shown < 0) shown = 0;
    if (shown != mBlueShown) {
      const std::int32_t before = mBlueShown;
      mBlueShown = shown;
      showDigits(mBlue, shown, true);
      // Compares the two numbers from the units up and maps each place to its slot. With two
      // digits the units are in slot 1 and the tens in slot 0; with three, units, tens and
      // hundreds are in slots 2, 1 and 0.
      for (std::int32_t i = 0, d = 1; i < 3; ++i, d *= 10) {
        if (before / d % 10 != shown / d % 10) burstAt(mBlue.digits[shown > 99 ? 2 - i : (i < 2 ? 1 - i : 2)].pane);
      }
    }
    if (!visible(mBlue.group.pane)) maniCoinFallDown();
    // Keeps stepIdle from compacting the counters for the next 400 steps, so that the new number
    // can be read.
    mBlueChange = 400;
  } else if (mBlueChange > 0) {
    --mBlueChange;
  }
  // A shine count: 251 frames of the digits' fades, then from frame 252 the blue coins traded for
  // it count down; each further shine shows 11 frames after the one before. The count ends only
  // when its 16-bit frame counter wraps.
  const std::int32_t shines = flags->getValue(TFlagStore::kShineCount);
  if (mShineCounting == 0 && shines > mShinesShown) {
    mShineCounting = 1;
    mShineFrame = 0;
  }
  if (mShineCounting != 0) {
    // The shine digits' curves and fades step with the drop-in's, once a step.
    if (++mShineFrame == 0) mShineCounting = 0;
    if (mShineFrame >= 252) {
      std::int32_t target = blue - 10 * trades;
      if (target < 0) target = 0;
      // One coin a step, each with its sound, until the number shown has caught up with the
      // trades.
      if (mBlueShown > target) {
        --mBlueShown;
        sound(hudRegionNumbers(mRegion).blueCountDownSound);
        showDigits(mBlue, mBlueShown, true);
      }
    }
    // The first time here the digits still match, since mShinesShown has not moved. Going from 5
    // to 6, frame 252 redraws 5; frame 262 makes the number 6 and sets the counter to 251, so that
    // the next step is 252 again and fades the 6 in.
    if (mShineFrame == 252) {
      const std::int32_t before = mShineDigitsShown;
      showDigits(mShine, mShinesShown, true);
      for (std::int32_t i = 0, d = 100; i < 3; ++i, d /= 10) {
        if (before / d % 10 == mShinesShown / d % 10) continue;
        // Here the loop goes from the hundreds down. Below 100 there is no hundreds slot, so tens
        // and units move to slots 0 and 1 and the hundreds are skipped.
        const std::int32_t slot = mShinesShown > 99 ? i : i - 1;
        if (slot < 0) continue;
        mShine.digits[slot].startFade(0.1f);
        burstAt(mShine.digits[slot].pane);
      }
      mShineDigitsShown = mShinesShown;
    }
    if (mShineFrame == 262 && mShinesShown < shines) {
      ++mShinesShown;
      if (mShinesShown > 999) mShinesShown = 999;
      mShineFrame = 251;
    }
  }
  std::int32_t lives = flags->getValue(TFlagStore::kLives);
  if (lives > mLivesShown) {
    mLivesShown = static_cast<std::uint8_t>(lives > 99 ? 99 : lives);
    setDigit(mLives.digits[0].pane, mLivesShown / 10);
    setDigit(mLives.digits[1].pane, mLivesShown % 10);
    showLivesPanel(false);
  }
}

// ---- Life meter ----

void TKXConsole2::setMeterColours(bool air) {
  mMeterAir = air;
  const GXColor segment = air ? GXColor{0, 255, 255, 255} : GXColor{255, 255, 255, 255};
  const GXColor segment2 = air ? GXColor{0, 60, 255, 0} : GXColor{0, 0, 0, 0};
  for (auto& pair : mSegments) {
    for (Z2DPicturePane* p : pair) {
      if (p != nullptr) p->mWhiteColor = segment, p->mBlackColor = segment2;
    }
  }
  if (auto* back = static_cast<Z2DPicturePane*>(mMeterBack.pane)) {
    back->mWhiteColor = air ? GXColor{0, 0, 255, 120} : GXColor{255, 76, 0, 200};
    back->mBlackColor = air ? GXColor{0, 0, 255, 0} : GXColor{255, 76, 0, 0};
  }
  // With fewer than four segments the label and the centre piece take a darker colour. The same
  // limit is used in stepMeter when the count changes.
  const bool few = mSegmentsShown < 4;
  const GXColor label = air ? (few ? GXColor{0, 16, 255, 255} : GXColor{0, 255, 255, 255})
                            : (few ? GXColor{127, 127, 127, 255} : GXColor{255, 255, 255, 255});
  for (Z2DPaneNode* p : {mMeterLabel.pane, static_cast<Z2DPaneNode*>(mSegments[0][0])}) {
    if (p != nullptr && p->mKind == Z2DPaneNode::kKindPicture) static_cast<Z2DPicturePane*>(p)->mWhiteColor = label;
  }
  show(mMeter.pane);
  const std::int32_t up = -(mMeter.baseRect.y2 + 1);
  mMeter.startMove(kSlideFrames, {0, up}, {0, up / 2}, {0, 0});
  // For a nonzero behaviour the meter is opaque at once instead of fading up by 16 a step.
  if (mLastWorld.behaviour != 0 && mMeter.pane != nullptr) mMeter.pane->mAlpha = mMeterAlpha = 255;
  popIn(mMeterBack, dropIn);
  hide(mMeterLabel.pane);
  hide(mMeterCentre.pane);
}

void TKXConsole2::setMeterSegments(std::int32_t v) {
  if (mMeter.moveActive != 0 || mHidden != 0 || mLastWorld.health == 0) return;
  for (std::int32_t k = 1; k <= 8; ++k) {
    if (v >= k) show(mSegments[k][0]);
    else hide(mSegments[k][0]);
  }
  if (v >= 0) show(mSegments[0][0]);
  mMeterFrame = 0;
  mMeter.startMove(40, {-150, 180}, {-10, 10}, {0, 0});
}

void TKXConsole2::meterLeave() {
  const std::int32_t back = mMeterBack.pane != nullptr ? mMeterBack.pane->height() : 0;
  // The distance includes the background's height, because the background may hang below the
  // meter's own rectangle.
  const std::int32_t up = -(mMeter.baseRect.y2 + 1 + back);
  mMeter.startMove(40, mMeter.offset, {0, up / 2}, {0, up});
  // The leaving states 3 and 6 wait for this counter to pass 121, so it has to start again here.
  mMeterFrame = 0;
}

// State 0 has no meter out. 1 and 4 bring in the health and the air meter, 2 and 5 hold them and 3
// and 6 take them away. 7 and 8 bring one back by its parts, 9 holds the air meter in a locked
// area, and 10 means hidden with the HUD. After the state has been stepped, one segment is added
// or removed toward the present value.
void TKXConsole2::stepMeter() {
  const THudWorld& w = mLastWorld;
  const bool airState = mMeterState == 4 || mMeterState == 5 || mMeterState == 6 || mMeterState == 8 || mMeterState == 9;
  // The air is cut to a whole number, so 7.9 shows seven segments.
  const std::int32_t a = static_cast<std::int32_t>(w.air);
  const std::int32_t target = airState ? (a < 8 ? a : 8) : (w.health < 8 ? w.health : 8);
  // Counts the steps under water up to 240 and starts again from 0 at the surface. The air meter
  // therefore replaces the health meter only after 240 steps without a break.
  mUnderWater = w.submerged ? static_cast<std::uint16_t>(mUnderWater < 240 ? mUnderWater + 1 : 240) : 0;
  const bool longUnder = mUnderWater > 239;
  const bool moved = mMeter.update();
  ++mMeterFrame;
  switch (mMeterState) {
    case 0:
      hide(mMeter.pane);
      if (w.lockedArea) {
        setMeterColours(true);
        mMeterFrame = 0;
        mMeterState = 8;
      } else if (longUnder) {
        setMeterColours(true);
        if (w.directorState == 5) mMeterAlpha = 0;
        // The segment count is set to the air value directly, so the change of meter is not
        // counted out segment by segment.
        mSegmentsShown = static_cast<std::uint8_t>(target < 0 ? 0 : target);
        mMeterFrame = 0;
        mMeterState = 4;
      } else if (mSegmentsShown <= 7 && target > 0) {
        setMeterColours(false);
        mMeterFrame = 0;
        mMeter.startMove(40, {-150, 180}, {-10, 10}, {0, 0});
        mMeterState = 1;
      }
      break;
    case 1:
    case 4:
      if (w.health == 0) mMeterState = 2;
      else if (mMeterFrame > 99 && moved) mMeterState = mMeterState == 1 ? 2 : 5;
      // Tested again because the lines above may already have changed the state; state 4 is the
      // air meter itself and stays.
      if (mMeterState == 1 && longUnder) meterLeave(), mMeterState = 3;
      break;
    case 2:
      if (mSegmentsShown >= 8 || longUnder) meterLeave(), mMeterState = 3;
      break;
    case 3:
    case 6:
      if (mMeterFrame > 121 && moved) {
        // After the air meter has left, health below 8 calls for the health meter, which comes in
        // through state 7. Otherwise nothing is shown.
        if (mMeterState == 3 || w.health >= 8) {
          mMeterState = 0;
          hide(mMeter.pane);
        } else {
          setMeterColours(false);
          mSegmentsShown = static_cast<std::uint8_t>(w.health);
          setMeterSegments(w.health);
          mMeterState = 7;
        }
      }
      break;
    case 5:
      if (!w.submerged) {
        // At the surface the air meter stays until its segments are full again, and leaves after
        // that.
        if (mSegmentsShown >= 8) meterLeave(), mMeterState = 6;
      }
      break;
    case 7:
    case 8:
      if (settleAll(mMeterLabel, mMeterBack)) mMeterState = mMeterState == 7 ? 2 : w.lockedArea ? 9 : 5;
      break;
    // hideHud puts the meter into this state. Once the HUD is back, the meter to show is chosen
    // from the present health and water, whatever it was before.
    case 10:
      if (mHidden == 0) {
        if (w.health >= 8 && (w.submerged || w.lockedArea)) {
          setMeterColours(true);
          mMeterFrame = 0;
          mMeterState = 8;
        } else if (w.health >= 8) {
          mSegmentsShown = 8;
          mMeterState = 0;
        } else {
          setMeterColours(false);
          mMeterState = 7;
        }
      }
      break;
    default:
      break;
  }
  // Worked out again because the switch may have changed the state; airState above belongs to the
  // state before it.
  const bool inAir = mMeterState == 4 || mMeterState == 5 || mMeterState == 6 || mMeterState == 8 || mMeterState == 9;
  // Paused, the air meter fades out by 16 a frame; otherwise the meter comes back by 16 a frame.
  if (w.directorState == 5 && inAir) mMeterAlpha = static_cast<std::uint8_t>(mMeterAlpha > 16 ? mMeterAlpha - 16 : 0);
  else mMeterAlpha = static_cast<std::uint8_t>(mMeterAlpha < 239 ? mMeterAlpha + 16 : 255);
  if (mMeter.pane != nullptr && visible(mMeter.pane)) mMeter.pane->mAlpha = mMeterAlpha;
  // While hidden the segments stay as they are, so no change is counted and no sound plays until
  // the meter is back.
  if (mMeterState == 10) return;
  const std::int32_t c = inAir ? (a < 8 ? a : 8) : (w.health < 8 ? w.health : 8);
  const bool loud = w.directorState == 4 && w.eventMode == 0;
  bool changed = false;
  if (c > mSegmentsShown) {
    // c is at most 8, so the index stays within the nine rows.
    ++mSegmentsShown;
    show(mSegments[mSegmentsShown][0]);
    if (loud) sound(kSoundSegmentUp);
    changed = true;
  } else if (c < mSegmentsShown && mSegmentsShown > 0) {
    if (loud) sound(inAir ? kSoundAirDown : kSoundHealthDown);
    for (Z2DPicturePane* p : mSegments[mSegmentsShown]) {
      // A segment may be enlarged by the blink at this moment. stepPulse passes over hidden panes
      // and would leave it that size, so the rest rectangle is put back before it is hidden.
      if (p != nullptr) p->mRect = mSegmentRest[mSegmentsShown], hide(p);
    }
    --mSegmentsShown;
    // The centre piece goes together with the last segment.
    if (mSegmentsShown == 0) hide(mSegments[0][0]);
    changed = true;
  }
  mSegmentsBefore = mSegmentsShown;
  if (!changed) return;
  const bool few = mSegmentsShown < 4;
  GXColor label, centre;
  if (inAir) {
    label = few ? GXColor{0, 160, 255, 255} : GXColor{0, 255, 255, 255};
    centre = few ? GXColor{0, 128, 128, 255} : GXColor{0, 255, 255, 255};
  } else {
    label = centre = few ? GXColor{128, 128, 128, 255} : GXColor{255, 255, 255, 255};
  }
  if (mMeterLabel.pane != nullptr && mMeterLabel.pane->mKind == Z2DPaneNode::kKindPicture)
    static_cast<Z2DPicturePane*>(mMeterLabel.pane)->mWhiteColor = label;
  if (mSegments[0][0] != nullptr) mSegments[0][0]->mWhiteColor = centre;
}

// The meter's blink: every shown segment pair grows by s pixels on each side for half of each
// period of 2u frames; with one to three segments a warning sound marks each period.
void TKXConsole2::stepPulse() {
  if (!visible(mMeter.pane)) return;
  const std::int32_t n = mSegmentsShown;
  // The half period in frames: the fewer segments are left, the faster the blink. One segment
  // gives a period of 70 frames, four or more give 200.
  const std::int32_t u = n == 1 ? 35 : n == 2 ? 60 : n == 3 ? 80 : 100;
  if (mPulse >= 2 * u) mPulse = 0;
  const std::int32_t p = mPulse;
  const std::int32_t d = p > u ? p - u : u - p;
  const std::int32_t s = n < 4 ? 5 : 3;
  // The sum is cut to 0 or 1, so the size switches and does not glide. With two segments u is 60:
  // d = 45 gives 1.25, cut to 1, and k = 5; d = 20 gives 0.83, cut to 0, and k = 0.
  const std::int32_t k = static_cast<std::int32_t>(static_cast<float>(static_cast<std::int32_t>(
                             static_cast<float>(d) / static_cast<float>(u) + 0.5f)) * static_cast<float>(s));
  for (std::int32_t i = 0; i < 9; ++i) {
    if (!visible(mSegments[i][0])) continue;
    const ZTLRect& r = mSegmentRest[i];
    for (Z2DPicturePane* pane : mSegments[i]) {
      // Built from the rest rectangle each time, so the growth does not add up from frame to
      // frame.
      if (pane != nullptr) pane->mRect = ZTLRect{r.x1 - k, r.y1 - k, r.x2 + k, r.y2 + k};
    }
  }
  // At 1.5 u the distance d is u / 2 and the segments grow again: frame 90 of 120 with two
  // segments. The sound is left out while paused or during an event.
  if (n >= 1 && n <= 3 && p == static_cast<std::int32_t>(1.5f * static_cast<float>(u)) &&
      mLastWorld.directorState == 4 && mLastWorld.eventMode == 0) {
    sound(0x4800);
  }
  ++mPulse;
}

// ---- Hiding and showing ----

void TKXConsole2::stowEventPanels() {
  // Remembers which panels this call sends away, so that restoreEventPanels brings back those and
  // no others.
  mTimerAway = mRedAway = mJetAway = false;
  if (visible(mTimer.group.pane) && atHome(mTimer.group)) {
    slideAndMove(mTimer.group, 20, 0.0f, below(mTimer.group, 525.0f), 0.0f, 0.0f);
    mTimerAway = true;
  }
  for (auto [e, away] : {std::pair{&mRed, &mRedAway}, std::pair{&mBalloonCounter, &mJetAway}}) {
    if (!visible(e->group.pane)) continue;
    // Starts from the present offset, since these two may stand raised by 73 pixels or still be
    // sliding.
    slideAndMove(e->group, 20, 0.0f, below(e->group, 525.0f), e->group.moveTween.x, e->group.moveTween.y);
    *away = true;
  }
  mSoundOut = 1;
}

void TKXConsole2::hideHud() {
  const THudWorld& w = mLastWorld;
  // With no health left the panels vanish without a slide, and pending slide sounds are dropped.
  // mHidden is not set on this path.
  if (w.health == 0) {
    hide(mMeter.pane);
    hide(mWater.group.pane);
    hide(mLives.group.pane);
    hide(mTimer.group.pane);
    hide(mBalloonCounter.group.pane);
    hide(mRed.group.pane);
    mWater.onScreen = 0;
    mSoundIn = mSoundOut = 0;
    return;
  }
  TFlagStore* flags = TFlagStore::instance();
  const bool story = flags != nullptr && flags->getBit(0x30002);
  // The opening sequence is not interrupted, except when bit 0x30002 is set.
  if (mHidden != 0 || (mStarting != 0 && !story)) return;
  mHidden = 1;
  if (mTickerState == 1 || mTickerState == 2) {
    slideAndMove(mTicker.group, 80, 0.0f, below(mTicker.group, 465.0f), mTicker.group.moveTween.x, mTicker.group.moveTween.y);
    mTickerState = 3;
    mSoundOut = 1;
  }
  if (mMeterState != 1 && mMeterState != 3 && visible(mMeter.pane)) {
    const std::int32_t back = mMeterBack.pane != nullptr ? mMeterBack.pane->height() : 0;
    const std::int32_t up = -(mMeter.baseRect.y2 + 1 + back);
    mMeter.startMove(40, mMeter.offset, {0, up / 2}, {0, up});
  }
  mMeterState = 10;
  // The wobble stops; the icon, the background and the label are back in their places at once.
  mWobbleOn = false;
  // hideWaterGauge starts the motions of these parts from offset {0, 0}. A part still in the
  // middle of a bob would jump, so they are put back first.
  for (TCurvePane* c : {&mWater.icon, &mWater.back, &mWater.sign}) {
    c->moveActive = 0;
    c->offset = {};
    if (c->pane != nullptr) c->pane->move(c->baseRect.x1, c->baseRect.y1);
  }
  if (visible(mWater.group.pane) && mWater.onScreen != 2) hideWaterGauge();
  if (visible(mLives.group.pane) && mLives.onScreen != 2) hideLivesPanel();
  stowEventPanels();
  if (story) {
    // This bit replaces the usual counters with the lives panel showing one life more. stepLives
    // clears the bit again when that panel has had its time.
    hide(mCoin.group.pane);
    showLivesPanel(true);
  } else if ((w.directorFlags & 0x8000) != 0) {
    maniCoinFallDown();
  } else {
    // The order matters: compactCounters starts the slides of the three counters, and stowCounters
    // then gives the shine and coin counters targets further out. The blue counter keeps the slide
    // of the first call.
    compactCounters();
    stowCounters();
  }
  mShowCalls = 0;
}

void TKXConsole2::showHud() {
  if (mStarting != 0) return;
  // Nothing comes back before the fourth call since hideHud. stepMovement makes one such call a
  // step, so a cause for hiding that goes away briefly does not make the HUD flicker.
  if (++mShowCalls < 4) return;
  mHidden = 0;
  TFlagStore* flags = TFlagStore::instance();
  if (!atHome(mWater.group) && mWater.running == 0 && (flags == nullptr || !flags->getBit(0x30002))) showWaterGauge(false);
  restoreEventPanels();
  if ((mLastWorld.directorFlags & 0x8000) == 0 && !visible(mCoin.group.pane)) showCoinPanel();
}

void TKXConsole2::restoreEventPanels() {
  if (mTimerAway) showTimerPanel();
  if (mRedAway) showRedCoinPanel();
  if (mJetAway) {
    // At kind 1 the balloon counter's place is 73 pixels above its layout place, the same as in
    // startJetBalloonCounter.
    slideAndMove(mBalloonCounter.group, 80, 0.0f, mJetKind == 1 ? -73.0f : 0.0f, mBalloonCounter.group.moveTween.x,
                 mBalloonCounter.group.moveTween.y);
  }
  mTimerAway = mRedAway = mJetAway = false;
}

void TKXConsole2::hideTicker() {
  if (!visible(mTicker.group.pane) || (mTickerState != 1 && mTickerState != 2)) return;
  // Remembers whether a line was scrolling. showTicker(false) brings such a line back without
  // touching mTickerX, so it goes on from where it stopped.
  mTickerResumes = mTickerState == 2;
  slideAndMove(mTicker.group, 80, 0.0f, below(mTicker.group, 465.0f), mTicker.group.moveTween.x, mTicker.group.moveTween.y);
  mTickerState = 3;
}

void TKXConsole2::showTicker(bool next) {
  if (next) {
    // The next information message starts at the ticker's next step.
    if (mTickerState == 0 && mInfoFrames >= 0) mInfoFrames = mInfoIntervals[mInfoFirst != 0 ? 1 : 0] * 120;
    return;
  }
  if (!mTickerResumes) return;
  mTickerResumes = false;
  show(mTicker.group.pane);
  slideAndMove(mTicker.group, 80, 0.0f, 0.0f, 0.0f, below(mTicker.group, 465.0f));
  mTickerState = 1;
}

void TKXConsole2::prepareForPause() {
  closeBalloonMessage(true);
  showLivesPanel(false);
  maniCoinFallDown();
  hideTicker();
  stowEventPanels();
}

void TKXConsole2::restorePanels() {
  showTicker(false);
  restoreEventPanels();
  if (visible(mLives.group.pane)) hideLivesPanel();
  compactCounters();
  // compactCounters asks for the slide-out sound; clearing the request here makes the return
  // silent.
  mSoundOut = 0;
}

// ---- Sequences ----

void TKXConsole2::stepStart() {
  if (mStarting == 0) return;
  if (mStartFrame == 0) {
    if (mScreen != nullptr) {
      // The layout is made transparent for this first step, while the panels take up their
      // starting places, and opaque again from the next.
      if (Z2DPaneNode* root = mScreen->search(tag("ROOT"))) root->mAlpha = 0;
    }
    showCoinPanel();
    showLivesPanel(false);
    // The regional behaviour 1 starts with the icon of the nozzle worn.
    if (mLastWorld.behaviour == 1) {
      // Recorded as already shown, so that stepNozzle does not take it for a change and swap the
      // icon again.
      mNozzleShown = static_cast<std::uint32_t>(mLastWorld.nozzleKind);
      useNozzleSlot(nozzleSlot(mLastWorld.nozzleKind, mNozzleSlot));
    }
  } else if (mScreen != nullptr) {
    if (Z2DPaneNode* root = mScreen->search(tag("ROOT"))) root->mAlpha = 255;
  }
  if (mStartFrame == 1 && mCoinsShown <= 99) hide(mCoin.digits[2].pane);
  // The count includes the step at frame 0, so the sequence lasts 161 steps.
  if (++mStartFrame > 160) mStarting = 0;
}

void TKXConsole2::stepSequences() {
  // Coin pop-in.
  if (mCoin.running != 0) {
    // The parts follow one another at frames 14, 24, 28, 34 and 40, the last only for a third
    // digit. stepSequences does not hold the frame back, so a part whose frame is missed would not
    // appear.
    const std::uint16_t f = mCoin.frame++;
    if (f == 14) popIn(mCoin.icon, dropIn);
    if (f == 24) popIn(mCoin.sign, dropIn);
    if (f == 28) popIn(mCoin.digits[0], dropIn);
    if (f == 34) popIn(mCoin.digits[1], dropIn);
    if (f == 40 && mCoinsShown > 99) popIn(mCoin.digits[2], dropIn);
    sparkleFollow(0, mCoin.icon.pane);
  }
  // The slide is stepped even when no pop-in runs, because compacting, stowing and dropping move
  // this same group.
  const bool coinDone = mCoin.group.update();
  bool parts = settleAll(mCoin.back, mCoin.icon, mCoin.sign);
  // &= evaluates its right side each time, so a digit still moving does not stop the ones after
  // it.
  for (auto& d : mCoin.digits) parts &= settleAndFade(d);
  // The frame has to pass 40 as well. Between two pop-ins the parts can be at rest for a moment,
  // and ending there would leave the later digits hidden.
  if (mCoin.running != 0 && coinDone && parts && mCoin.frame > 40) mCoin.running = 0, mCoin.onScreen = 1;
  // Drop-in of the full counters.
  if (mDropping != 0) {
    const std::uint16_t f = mDropFrame++;
    for (Element* e : {&mShine, &mBlue}) {
      if (f == 14) popIn(e->icon, dropIn);
      if (f == 24) popIn(e->sign, dropIn);
      if (f == 28) popIn(e->digits[0], dropIn);
      if (f == 34) popIn(e->digits[1], dropIn);
    }
    if (f == 40 && mShinesShown >= (mHidden != 0 ? 101 : 100)) popIn(mShine.digits[2], dropIn);
    if (f == 40 && mBlueShown > 99) popIn(mBlue.digits[2], dropIn);
    // The coin counter is already on the screen, so its parts do not fall in from above. They dip
    // to 45 pixels below and settle back, the last digits starting 6 and 12 pixels lower than the
    // rest.
    if (f == 14) popIn(mCoin.icon, [](TCurvePane& c) { sinkIn(c, 0); });
    if (f == 24) popIn(mCoin.sign, [](TCurvePane& c) { sinkIn(c, 0); });
    if (f == 28) popIn(mCoin.digits[0], [](TCurvePane& c) { sinkIn(c, 0); });
    if (f == 34) popIn(mCoin.digits[1], [](TCurvePane& c) { sinkIn(c, 6); });
    if (f == 40 && mCoinsShown > 99) popIn(mCoin.digits[2], [](TCurvePane& c) { sinkIn(c, 12); });
    sparkleFollow(1, mBlue.icon.pane);
    sparkleFollow(2, mShine.icon.pane);
  }
  bool dropDone = true;
  for (Element* e : {&mShine, &mBlue}) {
    dropDone &= e->group.update();
    dropDone &= settleAll(e->back, e->icon, e->sign);
    for (auto& d : e->digits) dropDone &= settleAndFade(d);
  }
  if (mDropping != 0 && dropDone && mDropFrame > 40) mDropping = 0;
  // Compaction and stowing end when the slides have.
  if (mCompacting != 0) {
    sparkleFollow(0, mCoin.icon.pane);
    // The three groups have to stand still first; hiding them earlier would cut the slide off in
    // view.
    if (!mShine.group.moveActive && !mBlue.group.moveActive && !mCoin.group.moveActive) {
      hide(mShine.group.pane);
      hide(mBlue.group.pane);
      sparkleStop(1);
      sparkleStop(2);
      mCompacting = 0;
    }
  }
  if (mStowing != 0 && !mCoin.group.moveActive && !mShine.group.moveActive) {
    hide(mCoin.group.pane);
    mStowing = 0;
  }
}

void TKXConsole2::stepIdle() {
  const THudWorld& w = mLastWorld;
  if (w.playerStatus != kWaitStatus || w.directorState == 5 || mHidden != 0) {
    mIdle = 0;
    // Once the player moves, the full counters go back to the coin counter alone, but not while a
    // drop-in, a fresh blue coin or a shine count is still being shown.
    if (mDropping == 0 && atHome(mShine.group) && w.directorState != 5 && w.directorState != 11 && mHidden == 0 &&
        mBlueChange == 0 && mShineCounting == 0 && w.eventMode != 2) {
      compactCounters();
      hideLivesPanel();
      // Silences the slide-out that compactCounters has just asked for.
      mSoundOut = 0;
    }
    return;
  }
  if (atHome(mShine.group)) return;
  // After more than 200 steps of waiting the counters and the lives come out. Any step that is not
  // a waiting one sets the count back to 0 above.
  if (++mIdle > 200) {
    maniCoinFallDown();
    showLivesPanel(false);
    // The counter is 16 bits wide, so the next increment in stepLives takes it to 0 and the panel
    // gets its full 400 steps.
    mLivesTimer = 65535;
    mSoundIn = 0;
    mIdle = 0;
  }
}

void TKXConsole2::stepLives() {
  Element& e = mLives;
  if (e.running != 0) {
    const std::uint16_t f = e.frame;
    if (f == 14) popIn(e.icon, dropIn);
    if (f == 24) popIn(mLivesText, dropIn), popIn(e.sign, dropIn), popIn(e.digits[0], dropIn);
    if (f == 30) popIn(e.digits[1], dropIn);
  }
  const bool slid = e.group.update();
  bool parts = settleAll(e.back, e.icon, e.sign, mLivesText);
  for (auto& d : e.digits) parts &= settle(d);
  if (e.running != 0) {
    ++e.frame;
    if (slid && parts && e.frame > 30) {
      e.onScreen = 1;
      if (mLivesPlusOne != 0) {
        // The extra life stays in view until frame 200. Then the digits take the flag's value, the
        // bit that asked for this panel is cleared and the HUD is told to come back.
        if (e.frame >= 200) {
          TFlagStore* flags = TFlagStore::instance();
          const std::int32_t v = flags != nullptr ? flags->getValue(TFlagStore::kLives) : mLivesShown;
          setDigit(e.digits[0].pane, (v > 99 ? 99 : v) / 10);
          setDigit(e.digits[1].pane, (v > 99 ? 99 : v) % 10);
          if (flags != nullptr) flags->setBit(0, 0x30002);
          mLivesPlusOne = 0;
          e.running = 0;
          showHud();
        }
      } else {
        e.running = 0;
      }
    }
  }
  // hideLivesPanel marks the panel as leaving with 2; it is hidden here when its slide has ended.
  if (e.onScreen == 2 && slid) {
    hide(e.group.pane);
    e.onScreen = 0;
  }
  if (visible(e.group.pane) && mLastWorld.playerStatus != kWaitStatus && mLastWorld.directorState != 5) {
    // Behaviour 0 goes on counting the sequence's own frame, while the others use a separate
    // timer. In both cases the panel leaves after 400 counted steps, and waiting or paused steps
    // do not count.
    std::uint16_t& counter = mLastWorld.behaviour == 0 ? e.frame : mLivesTimer;
    if (++counter > 400 && e.onScreen != 2) hideLivesPanel();
  }
}

// ---- Timer, red coins, balloon counter, ticker ----

void TKXConsole2::appearTimer(bool countDown, std::int32_t s) {
  if (mTickerState == 1 || mTickerState == 2) {
    // The ticker gives way to the timer, and stepTicker starts no new message while the timer
    // panel is visible.
    slideAndMove(mTicker.group, 80, 0.0f, below(mTicker.group, 465.0f), mTicker.group.moveTween.x, mTicker.group.moveTween.y);
    mTickerState = 3;
  }
  mTimerUp = countDown ? 0 : 1;
  // Times are kept in hundredths of a second: 90 seconds become 9000.
  mTimerStart = countDown ? static_cast<std::uint32_t>(s) * 100u : 0u;
  // The layout with minutes, digits 0 to 5, serves for counting up and for 60 seconds or more. A
  // shorter countdown uses digits 6 to 9 for seconds and hundredths.
  mTimerMinutes = (!countDown || s >= 60) ? 1 : 0;
  mTimerShown = mTimerStart;
  for (std::int32_t i = 6; i < 10; ++i) {
    // An earlier countdown may have left these digits in the warning colour.
    if (mTimerDigits[i] != nullptr) mTimerDigits[i]->mWhiteColor = mTimerNormal;
  }
  if (mTimerSeparators[2] != nullptr && mTimerSeparators[2]->mKind == Z2DPaneNode::kKindPicture)
    static_cast<Z2DPicturePane*>(mTimerSeparators[2])->mWhiteColor = mTimerNormal;
  showTimerPanel();
  // Sets the digits to the starting value at once. The clock does not advance here, because mWorld
  // is null outside step().
  if (s > 0) stepTimer();
}

void TKXConsole2::showTimerPanel() {
  for (Z2DPaneNode* p : mTimerDigits) hide(p);
  for (Z2DPaneNode* p : mTimerSeparators) hide(p);
  if (mTimerMinutes != 0) show(mTimerLayouts[0]), hide(mTimerLayouts[1]);
  else hide(mTimerLayouts[0]), show(mTimerLayouts[1]);
  show(mTimer.group.pane);
  slideAndMove(mTimer.group, 40, 0.0f, 0.0f, 0.0f, below(mTimer.group, 465.0f));
  popIn(mTimer.back, [](TCurvePane& c) { riseIn(c); });
  // With a threshold of 0 no alarm can sound, as no unsigned time is below it. startTimer has to
  // come after this, or its threshold is lost.
  mTimerAlarm = 0;
  mTimer.running = 1;
  mTimer.frame = 0;
}

void TKXConsole2::startTimer(std::int32_t seconds) {
  mTimerRunning = 1;
  // The argument is not the length of the countdown, which appearTimer sets, but the time left
  // below which the alarm sounds: 10 gives a threshold of 1000 hundredths. The caller sets
  // mTimerStartTick before this.
  mTimerAlarm = static_cast<std::uint32_t>(seconds) * 100u;
}

void TKXConsole2::removeTimer() {
  slideAndMove(mTimer.group, 40, 0.0f, below(mTimer.group, 525.0f), mTimer.group.moveTween.x, mTimer.group.moveTween.y);
  mSoundOut = 1;
}

void TKXConsole2::stepTimer() {
  Element& e = mTimer;
  if (e.running != 0) {
    const std::uint16_t f = e.frame++;
    // Digits appear six frames apart from frame 24, the separators between them at 32 and 44. The
    // two layouts take the same rhythm, the short one with four digits.
    if (f == 24) show(e.icon.pane), show(mTimerDigits[mTimerMinutes != 0 ? 0 : 6]);
    if (f == 30) show(mTimerDigits[mTimerMinutes != 0 ? 1 : 7]);
    if (mTimerMinutes != 0) {
      for (std::int32_t i = 0; i < 4; ++i) {
        if (f == 36 + 6 * i) show(mTimerDigits[2 + i]);
      }
      if (f == 32) show(mTimerSeparators[0]);
      if (f == 44) show(mTimerSeparators[1]);
    } else {
      if (f == 36) show(mTimerDigits[8]);
      if (f == 42) show(mTimerDigits[9]);
      if (f == 32) show(mTimerSeparators[2]);
    }
    if (f > 54) e.running = 0;
  }
  e.group.update();
  settle(e.back);
  if (mTimerRunning != 0 && mWorld != nullptr) {
    const std::int64_t ticks = mLastWorld.nowTicks - mTimerStartTick;
    // 40500 ticks make a millisecond, and the factor 0.1 turns milliseconds into hundredths:
    // 405000000 ticks are 10000 milliseconds, or 1000 hundredths. A start tick that lies in the
    // future counts as no time elapsed.
    const std::uint32_t elapsed = ticks <= 0 ? 0u : static_cast<std::uint32_t>(static_cast<float>(ticks / 40500) * 0.1f);
    // A countdown stops at 0, since the subtraction would wrap around in unsigned arithmetic.
    mTimerShown = mTimerUp != 0 ? elapsed : (elapsed > mTimerStart ? 0 : mTimerStart - elapsed);
  }
  // The largest time the six digits can show, 99 minutes 59.99 seconds.
  if (mTimerShown > 599999) mTimerShown = 599999;
  const std::uint32_t v = mTimerShown;
  // The alarm is called at each step below the threshold with the time left in milliseconds, and
  // falls silent at 0 and during a pause.
  if (mTimerRunning != 0 && v != 0 && v < mTimerAlarm && mLastWorld.directorState != 5 && gHudOutputs.alarm != nullptr)
    gHudOutputs.alarm(static_cast<std::int32_t>(v * 10));
  if (mTimerMinutes != 0) {
    // 12345 hundredths give 2 minutes, 3 seconds and 45 hundredths, shown as 02, 03 and 45.
    const std::uint32_t minutes = v / 6000, seconds = v / 100 % 60, hundredths = v % 100;
    const std::uint32_t d[6] = {minutes / 10, minutes % 10, seconds / 10, seconds % 10, hundredths / 10, hundredths % 10};
    for (std::int32_t i = 0; i < 6; ++i) setDigit(mTimerDigits[i], static_cast<std::int32_t>(d[i]));
  } else {
    const std::uint32_t seconds = v / 100 % 60, hundredths = v % 100;
    const std::uint32_t d[4] = {seconds / 10, seconds % 10, hundredths / 10, hundredths % 10};
    for (std::int32_t i = 0; i < 4; ++i) setDigit(mTimerDigits[6 + i], static_cast<std::int32_t>(d[i]));
    // Below ten seconds the short layout changes to the warning colour; appearTimer is what sets
    // it back.
    if (v <= 999) {
      for (std::int32_t i = 6; i < 10; ++i) {
        if (mTimerDigits[i] != nullptr) mTimerDigits[i]->mWhiteColor = mTimerWarning;
      }
      if (mTimerSeparators[2] != nullptr && mTimerSeparators[2]->mKind == Z2DPaneNode::kKindPicture)
        static_cast<Z2DPicturePane*>(mTimerSeparators[2])->mWhiteColor = mTimerWarning;
    }
  }
}

void TKXConsole2::showRedCoinPanel() {
  show(mRed.group.pane);
  // With the timer visible the panel stands 73 pixels higher to leave it room. The timer therefore
  // has to be shown first, as appear8RedCoinsAndTimer does.
  slideAndMove(mRed.group, 40, 0.0f, visible(mTimer.group.pane) ? -73.0f : 0.0f, 0.0f, below(mRed.group, 465.0f));
  popIn(mRed.back, [](TCurvePane& c) { riseIn(c); });
  hide(mRed.icon.pane);
  hide(mRed.sign.pane);
  for (auto& d : mRed.digits) hide(d.pane);
  mRed.running = 1;
  mRed.frame = 0;
}

void TKXConsole2::stepRed() {
  TFlagStore* flags = TFlagStore::instance();
  const std::int32_t red = flags != nullptr ? flags->getValue(0x60000) : 0;
  if (red != mRedShown) {
    mRedShown = red;
    // The picture is held to 0 to 8, while mRedShown keeps the raw value so that the same number
    // does not count as a change at the next step.
    setDigit(mRed.digits[0].pane, red < 0 ? 0 : red > 8 ? 8 : red);
    burstAt(mRed.digits[0].pane);
    // A changed count brings the panel in by itself, even if no script has asked for it.
    if (!visible(mRed.group.pane)) showRedCoinPanel();
  }
  if (mRed.running != 0) {
    const std::uint16_t f = mRed.frame++;
    if (f == 14) popIn(mRed.icon, [](TCurvePane& c) { riseIn(c); });
    if (f == 24) popIn(mRed.sign, [](TCurvePane& c) { riseIn(c); });
    if (f == 28) popIn(mRed.digits[0], [](TCurvePane& c) { riseIn(c); });
    if (f == 34) popIn(mRed.digits[1], [](TCurvePane& c) { riseIn(c); });
    if (f > 34) mRed.running = 0;
  }
  mRed.group.update();
  settle(mRed.back), settle(mRed.icon), settle(mRed.sign);
  for (auto& d : mRed.digits) settle(d);
}

void TKXConsole2::startJetBalloonCounter(std::int32_t kind, std::int32_t goal) {
  mJetKind = kind;
  mJetGoal = static_cast<std::uint8_t>(goal);
  mJetShown = 0;
  // Kind 0 counts with "b_ic", kind 1 with "moic"; the other icon stays hidden.
  Element& e = mBalloonCounter;
  // A fade of an earlier count would blend the new count with the digit it faded from.
  for (auto& d : e.digits) d.endFade();
  hide(mJetIcons[kind == 1 ? 0 : 1]);
  // The curve is set up anew on the chosen icon, because its base rectangle has to be that of the
  // pane it moves.
  e.icon = TCurvePane{};
  e.icon.pane = mJetIcons[kind == 1 ? 1 : 0];
  if (e.icon.pane != nullptr) e.icon.baseRect = e.icon.pane->mRect;
  showJetCount(false);
  // Slots 2 and 3 hold the goal: 8 goes into slot 2 alone, 10 is split into 1 and 0.
  setDigit(mBalloonCounter.digits[2].pane, goal >= 10 ? goal / 10 % 10 : goal % 10);
  if (goal >= 10) setDigit(mBalloonCounter.digits[3].pane, goal % 10);
  show(mBalloonCounter.group.pane);
  slideAndMove(mBalloonCounter.group, 80, 0.0f, kind == 1 ? -73.0f : 0.0f, 0.0f, below(mBalloonCounter.group, 465.0f));
  popIn(mBalloonCounter.back, [](TCurvePane& c) { riseIn(c); });
  mBalloonCounter.running = 1;
  mBalloonCounter.frame = 0;
}

void TKXConsole2::stepJet() {
  Element& e = mBalloonCounter;
  if (e.running != 0) {
    const std::uint16_t f = e.frame++;
    if (f == 7) popIn(e.icon, [](TCurvePane& c) { riseIn(c); });
    for (std::int32_t i = 0; i < 4; ++i) {
      // The tens of the count appear only if there are any, the second digit of the goal only for
      // a goal of 10 or more. The four slots have the frames 14, 17, 20 and 23.
      const bool takes = i == 0 ? (mJetShown >= 10 && mJetGoal >= 10) : i == 3 ? mJetGoal >= 10 : true;
      if (takes && f == 14 + 3 * i) popIn(e.digits[i], [](TCurvePane& c) { riseIn(c); });
    }
    if (f == 16) popIn(e.sign, [](TCurvePane& c) { riseIn(c); });
    if (f > 23) e.running = 0;
  }
  e.group.update();
  settle(e.back), settle(e.icon), settle(e.sign);
  // The digits' motions here; their fades step with the count, once a drawn frame.
  for (auto& d : e.digits) settle(d);
}

// The count in "b_n2", and its tens in "b_n1" from 10 on; with `fade` each changed digit blends in
// from the digit one lower (9 before 0), which it showed until now.
void TKXConsole2::showJetCount(bool fade) {
  Element& e = mBalloonCounter;
  const std::int32_t v = mJetShown;
  const std::int32_t before = v > 0 ? v - 1 : 0;
  for (std::int32_t i = 0; i < 2; ++i) {
    TCrossFadePane& d = e.digits[i];
    const std::int32_t digit = i == 0 ? v / 10 % 10 : v % 10;
    if (i == 0 && v < 10) {
      hide(d.pane);
      continue;
    }
    if (i == 0) show(d.pane);
    setDigit(d.pane, digit);
    // Going from 12 to 13 only the units fade; from 9 to 10 both digits do, 0 over 9 and 1 over 0.
    if (!fade || digit == (i == 0 ? before / 10 % 10 : before % 10)) continue;
    const std::int32_t lower = (digit + 9) % 10;
    if (mDigitImages[lower] != nullptr && d.pane != nullptr) {
      // The old digit goes into texture 1, whose weight falls from 1 to 0 during the fade.
      static_cast<Z2DPicturePane*>(d.pane)->replaceImage(mDigitImages[lower], 1, mDigitSizes[lower]);
    }
    d.startFade(1.0f / 12.0f);
  }
}

// The balloon counter's count: one a frame toward the flag (at most 99) once the fades of "b_n1"
// and "b_n2" have ended, so a fading kind 0 steps once a fade; kind 1 replaces its digits at once.
void TKXConsole2::stepJetCount() {
  if (mJetKind != 0 && mJetKind != 1) return;
  Element& e = mBalloonCounter;
  // Both fades are stepped before either is tested, so the units do not wait for the tens.
  const bool tens = e.digits[0].stepFade();
  const bool units = e.digits[1].stepFade();
  if (!tens || !units) return;
  TFlagStore* flags = TFlagStore::instance();
  std::int32_t target = flags != nullptr ? flags->getValue(mJetKind == 0 ? 0x60001 : 0x60002) : 0;
  if (mJetKind == 1 && target < 0) target = 0;
  if (target > 99) target = 99;
  // The count only goes up; a flag that falls leaves the number as it is until the counter is
  // started again.
  if (mJetShown >= target) return;
  ++mJetShown;
  showJetCount(mJetKind == 0);
}

namespace {

// Area 1's information lists by scenario (message indices of the information table).
constexpr std::int32_t kInfo0[] = {0x0, -1};
constexpr std::int32_t kInfo1[] = {0x1, -1};
constexpr std::int32_t kInfo2[] = {0xC, 0xD, -1};
constexpr std::int32_t kInfo5a[] = {0x9, 0x11, -1};
constexpr std::int32_t kInfo5b[] = {0x13, -1};
constexpr std::int32_t kInfo5c[] = {0x12, -1};
constexpr std::int32_t kInfo5d[] = {0x12, 0x13, -1};
constexpr std::int32_t kInfo6[] = {0x2, 0x4, -1};
constexpr std::int32_t kInfo7[] = {0x5, 0x6, -1};
constexpr std::int32_t kInfo9[] = {0xA, 0xB, -1};

}  // namespace

void TKXConsole2::chooseScenarioInfoList(std::int32_t* out, std::int32_t c, std::int32_t e, std::int32_t f, bool usTail) {
  // The caller's array needs six cells: at most one entry from e, two from f and two from c, then
  // the end mark. For c = 1, e = 0 and f = 1 the list is 7, 14, 15, 3, 16, -1.
  std::int32_t n = 0;
  if (e == 0) out[n++] = 7;
  if (e == 1) out[n++] = 8;
  if (f == 0 || f == 1) out[n++] = 14;
  if (f == 1 || f == 2) out[n++] = 15;
  if (c == 0 || c == 1) out[n++] = 3;
  if (c == 1 || c == 2 || (usTail && c == 0)) out[n++] = 16;
  out[n] = -1;
}

// Null means that there is nothing to announce. Outside area 1 this is the result for every
// scenario.
const std::int32_t* TKXConsole2::chooseInfoList() {
  if (mLastWorld.area != 1) return nullptr;
  TFlagStore* flags = TFlagStore::instance();
  auto bit = [flags](std::uint32_t id) { return flags != nullptr && flags->getBit(id); };
  auto value = [flags](std::uint32_t id) { return flags != nullptr ? flags->getValue(id) : 0; };
  auto nozzle = [flags](std::int32_t n) { return flags != nullptr && flags->hasAreaNozzleItem(1, n); };
  switch (mLastWorld.scenario) {
    case 0: return kInfo0;
    case 1: return mPrincessFlag ? kInfo1 : nullptr;
    case 2: return kInfo2;
    case 5:
      if (bit(0x50002)) return bit(0x50001) ? kInfo5a : kInfo5b;
      return bit(0x50001) ? kInfo5c : kInfo5d;
    case 6: return kInfo6;
    case 7: return kInfo7;
    case 8: {
      const bool lit = bit(0x50004) && !bit(0x103AD);
      // Two conditions are packed into c, and 3 stands for no message from this group. The same
      // goes for e = 2 and f = 3: chooseScenarioInfoList has no test for these values, so they add
      // nothing.
      const std::int32_t c = !bit(0x103AA) ? (lit ? 1 : 0) : (lit ? 2 : 3);
      const std::int32_t v = value(0x60003);
      std::int32_t e = 2;
      if (v == 1) e = value(0x1038F) != 0 ? 2 : 0;
      else if (v == 2) e = 1 + (nozzle(1) ? 1 : 0);
      else if (v == 3) e = 1 + (nozzle(0) ? 1 : 0);
      const bool n = nozzle(0) || nozzle(1);
      std::int32_t f;
      if (value(0x60003) != 0) f = 3;
      else if (value(0x1038F) != 0) f = n ? 1 : 0;
      else f = n ? 2 : 3;
      chooseScenarioInfoList(mInfoBuilt, c, e, f, (mLastWorld.usBuild || mRegion == port::Region::Japan) && mLastWorld.behaviour != 1);
      // A list that starts with the end mark is turned into null, since stepTicker reads the first
      // entry of a new list without testing it.
      return mInfoBuilt[0] == -1 ? nullptr : mInfoBuilt;
    }
    case 9: return kInfo9;
    default: return nullptr;
  }
}

// The line goes into both text boxes through "%s" (message text is data, never a format), is
// measured with the game's font and slides in; it scrolls `passes` times.
void TKXConsole2::startTickerLine(const char* text, std::uint8_t passes) {
  char line[kTextCells];
  std::snprintf(line, sizeof line, "%s", text != nullptr ? text : "");
  for (Z2DTextBoxPane* t : mTickerText) {
    if (t != nullptr && t->mText != nullptr) std::snprintf(t->mText, kTextCells, "%s", line);
  }
  mTickerWidth = 0;
  if (mFont != nullptr) {
    Z2DTextWriter writer(mFont, 0);
    // The width in pixels tells stepTicker when the end of the line has left the clip on the left.
    // Without a font it stays 0.
    mTickerWidth = static_cast<std::int32_t>(writer.measureWidth("%s", line));
  }
  show(mTicker.group.pane);
  slideAndMove(mTicker.group, 80, 0.0f, 0.0f, 0.0f, below(mTicker.group, 465.0f));
  sound(kSoundTicker);
  mTickerState = 1;
  mTickerPass = 0;
  mTickerPasses = passes;
  mTickerX = mTickerStartX;
}

void TKXConsole2::showTickerText(const char* text) { startTickerLine(text, 1); }

void TKXConsole2::stepTicker() {
  const THudWorld& w = mLastWorld;
  // The wait for the next message stands still while paused and during events, and a negative
  // count keeps it switched off.
  if (w.directorState != 5 && w.eventMode == 0 && mInfoFrames >= 0) ++mInfoFrames;
  // The result is turned round: the variable is true while the panel is still sliding.
  const bool moved = !mTicker.group.update();
  if (mTickerState == 0 && mInfo.mEntryCount > 0 && !visible(mTimer.group.pane)) {
    const std::int32_t interval = mInfoIntervals[mInfoFirst != 0 ? 1 : 0] * 120;
    // A message also waits until the player stands still; the count goes on growing meanwhile, so
    // it then starts at once.
    if (mInfoFrames >= interval && w.playerStatus == kWaitStatus) {
      const std::int32_t* list = chooseInfoList();
      // A different list starts at its first entry. The same list moves on by one and goes back to
      // the start at -1, so {12, 13, -1} alternates between two messages.
      if (list != mInfoList) mInfoIndex = 0, mInfoList = list;
      else if (list != nullptr && list[++mInfoIndex] == -1) mInfoIndex = 0;
      if (mInfoList != nullptr) {
        const char* text = mInfo.getText(static_cast<std::uint32_t>(mInfoList[mInfoIndex] & 0xFFFF));
        if (text != nullptr) {
          startTickerLine(text, 2);
          mInfoFirst = 0;
        }
      }
      // Set back even when no line was started, so the next attempt comes a full interval later
      // and not at each step.
      mInfoFrames = 0;
    }
  } else if (mTickerState == 1 && !moved) {
    mTickerState = 2;
    mTickerTraced = false;
  } else if (mTickerState == 2) {
    mTickerX -= mTickerSpeed;
    // A pass ends when the right end of the text is left of the clip. The next pass starts at the
    // right again, and after the last one the panel slides away.
    if (mTickerX + static_cast<float>(mTickerWidth) < static_cast<float>(mTickerRect.x1)) {
      if (++mTickerPass < mTickerPasses) {
        mTickerX = mTickerStartX;
      } else {
        slideAndMove(mTicker.group, 80, 0.0f, below(mTicker.group, 465.0f), 0.0f, 0.0f);
        mTickerState = 3;
      }
    }
  } else if (mTickerState == 3 && !moved) {
    mTickerState = 0;
    // The interval is counted from the moment the panel is gone, not from the start of the
    // message.
    mInfoFrames = 0;
  }
}

namespace {

// A pane's rectangle on the screen: its own, moved by its parents' places.
ZTLRect screenRect(const Z2DPaneNode* pane) {
  ZTLRect r = pane->mRect;
  for (const Z2DPaneNode* p = pane->parent(); p != nullptr; p = p->parent()) {
    r.x1 += p->mRect.x1, r.x2 += p->mRect.x1;
    r.y1 += p->mRect.y1, r.y2 += p->mRect.y1;
  }
  return r;
}

Z2DPicturePane* asPicture(Z2DPaneNode* p) {
  return p != nullptr && p->mKind == Z2DPaneNode::kKindPicture ? static_cast<Z2DPicturePane*>(p) : nullptr;
}

ZTLTexture* textureOf(const Z2DPicturePane* p) {
  // A texture with no width or height counts as none, and gaugeQuad then draws nothing.
  return p != nullptr && p->mTextureCount > 0 && p->mTextures[0] != nullptr && p->mTextures[0]->mWidth != 0 &&
                 p->mTextures[0]->mHeight != 0
             ? p->mTextures[0]
             : nullptr;
}

// One quad of the gauge over screen rectangle r showing rows t0-t1 of `image`: its colour and
// alpha (times the mask's alpha, whose rows are moved down by `maskShift`) blend from register 1
// where the texture is empty to register 2 where it is full; the result is scaled by `alpha`.
void gaugeQuad(ZTLTexture* image, ZTLTexture* mask, float maskShift, const ZTLRect& r, float t0, float t1,
               GXColor reg1, GXColor reg2, std::uint8_t alpha) {
  // An empty or inverted rectangle is normal here: a charge level at the very top or bottom leaves
  // one of the two tank quads without height.
  if (image == nullptr || r.y2 <= r.y1 || r.x2 <= r.x1) return;
  image->loadToUnit(0);
  if (mask != nullptr) mask->loadToUnit(1);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  Mtx identity;
  MTXMakeIdentity(identity);
  // The corners are already in screen coordinates, so the position matrix must not move them.
  GXUploadPosMatrix(identity, 0);
  GXSelectPosMatrix(0);
  GXSetTexGenCount(mask != nullptr ? 2 : 1);
  GXConfigureTexCoordGen(0, kZ2DTexMtx2x4, kZ2DFromTex0, kZ2DIdentityTex, false, kZ2DPostIdentity);
  if (mask != nullptr) {
    constexpr std::uint32_t kMaskMatrix = 30;  // the first texture matrix
    Mtx shift;
    MTXMakeIdentity(shift);
    // The mask uses the picture's own coordinates moved by this amount, which lets its shape slide
    // over the quad while the picture stays in place.
    shift[1][3] = maskShift;
    GXUploadTexMatrix(shift, kMaskMatrix, 1);
    GXConfigureTexCoordGen(1, kZ2DTexMtx2x4, kZ2DFromTex0, kMaskMatrix, false, kZ2DPostIdentity);
  }
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(kZ2DColor0A0, false, 0, 1, 0, 0, kZ2DAttnNone);
  std::uint32_t stage = 0;
  GXSetTevStageSources(stage, 0, 0, kZ2DNone);
  // The stages work in a chain: take the texture, multiply its alpha by the mask's, use the result
  // to blend between the two registers, and scale by the vertex colour. Without a mask the second
  // is left out, which is why the stage number is counted and not fixed.
  GXSetTevColorInputs(stage, kZ2DCZero, kZ2DCZero, kZ2DCZero, kZ2DTexC);
  GXSetTevAlphaInputs(stage, kZ2DAZero, kZ2DAZero, kZ2DAZero, kZ2DTexA);
  Z2DCombineToPrev(stage++);
  if (mask != nullptr) {
    GXSetTevStageSources(stage, 1, 1, kZ2DNone);
    GXSetTevColorInputs(stage, kZ2DCZero, kZ2DCZero, kZ2DCZero, kZ2DCPrev);
    GXSetTevAlphaInputs(stage, kZ2DAZero, kZ2DAPrev, kZ2DTexA, kZ2DAZero);
    Z2DCombineToPrev(stage++);
  }
  // Registers 1 and 2 are the ones the next stage reads as C0 and C1.
  GXSetTevRegColor(1, reg1);
  GXSetTevRegColor(2, reg2);
  GXSetTevStageSources(stage, kZ2DNone, kZ2DNone, kZ2DNone);
  GXSetTevColorInputs(stage, kZ2DC0, kZ2DC1, kZ2DCPrev, kZ2DCZero);
  GXSetTevAlphaInputs(stage, kZ2DA0, kZ2DA1, kZ2DAPrev, kZ2DAZero);
  Z2DCombineToPrev(stage++);
  GXSetTevStageSources(stage, kZ2DNone, kZ2DNone, kZ2DColor0A0);
  GXSetTevColorInputs(stage, kZ2DCZero, kZ2DCPrev, kZ2DRasC, kZ2DCZero);
  GXSetTevAlphaInputs(stage, kZ2DAZero, kZ2DAPrev, kZ2DRasA, kZ2DAZero);
  Z2DCombineToPrev(stage++);
  GXSetTevStageCount(stage);
  // White with the wanted alpha: in the last stage it leaves the colour unchanged and scales the
  // alpha alone.
  const std::uint32_t colour = 0xFFFFFF00u | alpha;
  const float xs[4] = {static_cast<float>(r.x1), static_cast<float>(r.x2), static_cast<float>(r.x2), static_cast<float>(r.x1)};
  const float ys[4] = {static_cast<float>(r.y1), static_cast<float>(r.y1), static_cast<float>(r.y2), static_cast<float>(r.y2)};
  const float ss[4] = {0.0f, 1.0f, 1.0f, 0.0f}, ts[4] = {t0, t0, t1, t1};
  GXBegin(GX_QUADS, 0, 4);
  for (int v = 0; v < 4; ++v) {
    GXVtxPos3s16(static_cast<std::int16_t>(xs[v]), static_cast<std::int16_t>(ys[v]), 0);
    GXVtxClr1u32(colour);
    GXVtxTex2f32(ss[v], ts[v]);
  }
  GXEnd();
  // The float coordinates were for this quad only; format 0 goes on with 16-bit ones that have 15
  // fraction bits.
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_U16, 15);
  Z2DPassVertexColour();
}

constexpr GXColor kTankNormal[2] = {{0, 0, 255, 120}, {0, 0, 255, 0}};
constexpr GXColor kTankCharge[2] = {{255, 63, 63, 200}, {255, 63, 63, 0}};

GXColor colourOfWord(std::uint32_t w) {
  return GXColor{static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
                 static_cast<std::uint8_t>(w)};
}

}  // namespace

// ---- Water gauge ----

std::int32_t TKXConsole2::nozzleSlot(std::int32_t kind, std::int32_t current) {
  switch (kind) {
    case 0: return 0;
    case 1: return 2;
    case 2:
    case 4: return 1;
    case 5: return 3;
    default: return current;  // the companion's mouth keeps the icon
  }
}

std::int32_t TKXConsole2::tankFillTop(std::int32_t tankTop, float r) {
  // The surface moves over 46 pixels: a full tank gives tankTop + 1, a half-full one tankTop + 24
  // and an empty one tankTop + 47.
  return tankTop + static_cast<std::int32_t>((1.0f - r) * 47.0f - 0.5f) + 1;
}

std::int32_t TKXConsole2::chargeLevel(std::int32_t top, std::int32_t bottom, float q, float m) {
  // With a maximum of 0 the charge counts as complete, which avoids the division. For a tank from
  // y 100 to 180 a quarter charge puts the level at 160, so the lowest quarter is red.
  const float share = m > 0.0f ? q / m : 1.0f;
  return top + static_cast<std::int32_t>(static_cast<float>(bottom - top) * (1.0f - share));
}

std::uint32_t TKXConsole2::chargePulse(std::int32_t n) {
  if (n >= 10 && n <= 14) return 0xFFFF0000u;
  if (n < 0 || n > 24) return 0xFF3F3F00u;
  const float t = static_cast<float>(n <= 9 ? n : 25 - n);
  // The constant is 0xFF3F3F00 as a signed number. Each step adds green and takes away blue: at n
  // = 9 green is 63 + 172 = 235 and blue 63 - 56 = 7. From 15 on the same steps run backwards. The
  // lowest byte stays 0 for the caller to add an alpha.
  const std::int32_t h = static_cast<std::int32_t>(19.2f * t) * 65536 + static_cast<std::int32_t>(-6.3f * t) * 256 - 12632320;
  return static_cast<std::uint32_t>(h);
}

// The icon and badge of the nozzle worn: a change shows the new pair once the gauge is at home.
void TKXConsole2::stepNozzle() {
  const std::uint32_t kind = static_cast<std::uint32_t>(mLastWorld.nozzleKind);
  // mNozzleShown is left alone while the gauge is moving, so a change seen now is still pending
  // and is carried out later.
  if (kind == mNozzleShown || mWater.running != 0 || !atHome(mWater.group)) return;
  mNozzleShown = kind;
  useNozzleSlot(nozzleSlot(mLastWorld.nozzleKind, mNozzleSlot));
}

// The pair of `slot` in place of the one shown; the wobble moves whichever icon is worn.
void TKXConsole2::useNozzleSlot(std::int32_t slot) {
  if (slot == mNozzleSlot) return;
  // The new icon takes over the visibility of the old one, so a swap made while the gauge is away
  // does not make an icon appear.
  const bool shown = visible(mNozzle[mNozzleSlot]);
  hide(mNozzle[mNozzleSlot]);
  hide(mBadge[mNozzleSlot]);
  mNozzleSlot = slot;
  mWater.icon = TCurvePane{};
  mWater.icon.pane = mNozzle[slot];
  if (mNozzle[slot] != nullptr) mWater.icon.baseRect = mNozzle[slot]->mRect;
  if (shown) show(mNozzle[slot]);
  if (mWater.onScreen == 1) show(mBadge[slot]);
}

// The gauge slides up from y = 465 and its parts pop in; brought back by showHud the icon stays
// hidden and the tank is left as it is.
void TKXConsole2::showWaterGauge(bool withIcon) {
  show(mWater.group.pane);
  slideAndMove(mWater.group, kSlideFrames, 0.0f, 0.0f, 0.0f, below(mWater.group, 465.0f));
  popIn(mWater.back, [](TCurvePane& c) { riseIn(c, 100); });
  if (withIcon) {
    show(mNozzle[mNozzleSlot]);
    if (mScreen != nullptr) show(mScreen->search(tag("w_t0")));
  } else {
    hide(mNozzle[mNozzleSlot]);  // until its rise-in
  }
  mSoundIn = 1;
  mWater.onScreen = 0;
  mWater.running = 1;
  mWater.frame = 0;
}

// The gauge slides to y = 525 over 40 frames, its icon, label and background moving on by the same
// offset c through c / 2; it is off the screen once all four motions have ended.
void TKXConsole2::hideWaterGauge() {
  const float c = below(mWater.group, 525.0f);
  slideAndMove(mWater.group, 40, 0.0f, c, mWater.group.moveTween.x, mWater.group.moveTween.y);
  const std::int32_t d = roundPaneValue(c);
  for (TCurvePane* p : {&mWater.icon, &mWater.sign, &mWater.back}) p->startMove(40, {0, 0}, {0, d / 2}, {0, d});
  mWobbleOn = false;
  mSoundOut = 1;
  if (mLastWorld.behaviour != 0 && mLastWorld.riding && mScreen != nullptr) {
    for (const char* id : {"j_ic", "j_t0", "j_t1"}) hide(mScreen->search(tag(id)));
  }
  // Pop-ins that have not happened yet are cancelled with this; otherwise stepWater would go on
  // bringing parts in while the gauge leaves.
  mWater.running = 0;
  mWater.onScreen = 2;  // leaving
}

void TKXConsole2::stepWater() {
  const THudWorld& w = mLastWorld;
  // The gauge comes in by itself when the player's flag is set and the HUD is not hidden, unless
  // bit 0x30002 is set.
  if (mWater.onScreen == 0 && mWater.running == 0 && (w.playerFlags & 0x8000) != 0 && mHidden == 0) {
    TFlagStore* flags = TFlagStore::instance();
    if (flags == nullptr || !flags->getBit(0x30002)) showWaterGauge(true);
  }
  if (mWater.running != 0) {
    const std::uint16_t f = mWater.frame++;
    if (f == 6) popIn(mWater.sign, [](TCurvePane& c) { riseIn(c); });
    if (f == 26) popIn(mWater.icon, [](TCurvePane& c) { riseIn(c, 100); });
  }
  const bool slid = mWater.group.update();
  if (mWater.onScreen == 2) {
    // Leaving: the parts go on to their end offsets, with no settling back.
    const bool parts = updateAll(mWater.back, mWater.sign, mWater.icon);
    if (slid && parts) mWater.onScreen = 0;
  }
  // Off the screen the parts keep their places until the next slide-in.
  const bool parts = (mWater.onScreen != 1 && mWater.running == 0) || settleAll(mWater.back, mWater.sign, mWater.icon);
  // The frame has to pass 26, where the icon gets its motion; before that the parts can already be
  // at rest.
  if (mWater.running != 0 && slid && parts && mWater.frame > 26) {
    mWater.running = 0;
    mWater.onScreen = 1;
    mBadgeBlink = 0;
    show(mBadge[mNozzleSlot]);
  }
  stepNozzle();
  // Plays once, at the step on which the tank becomes full, because mWaterBefore then equals the
  // level at the following steps.
  if (w.waterCapacity != 0 && w.water == w.waterCapacity && mWaterBefore != w.water) sound(18439);
  mWaterBefore = w.water;
  const std::uint32_t amount = w.riding ? w.juice : w.water, capacity = w.riding ? w.juiceCapacity : w.waterCapacity;
  mWaterRatio = capacity != 0 ? static_cast<float>(amount) / static_cast<float>(capacity) : 0.0f;
  if (mScreen != nullptr) {
    if (Z2DPaneNode* fill = mScreen->search(tag("w_t1"))) {
      // drawWaterFill scales the fill picture by this alpha: opaque when full, faint in between,
      // and not drawn at all when empty.
      fill->mAlpha = mWaterRatio >= 1.0f ? 255 : mWaterRatio == 0.0f ? 0 : 80;
    }
  }
  // The badge blinks: hidden for 70 frames, shown for 200; held hidden while paused.
  if (mWater.onScreen == 1) {
    if (w.directorState == 5) mBadgeBlink = 0;
    if (Z2DPaneNode* badge = mBadge[mNozzleSlot]) badge->mAlpha = w.directorState == 5 ? 0 : badgeAlpha(mBadgeBlink);
    if (w.directorState != 5 && ++mBadgeBlink > 269) mBadgeBlink = 0;
  }
}

namespace {

constexpr char kJuiceMarks[] = "123456789abcdefghijklm";  // "j_01" (the bottom) to "j_0m" (the top)
constexpr std::int32_t kJuiceMarkCount = sizeof kJuiceMarks - 1;
constexpr GXColor kJuiceColours[4] = {{0, 0, 0, 0}, {255, 207, 0, 127}, {255, 0, 255, 127}, {255, 127, 127, 127}};

}  // namespace

// Riding the companion the tank gives way to the juice panes ("j_t0" for colour 0, else "j_t1"),
// and the mark at the juice level is lit in the companion's colour: with b = int((1 - r) x 64), the
// first mark from "j_0m" down to "j_02" whose layout top is at least b; the fill's mask is moved
// by 1 - (the top of the mark above it) / 64 (the lit mark's own top for "j_0m"), or 0 when no mark
// is lit.
void TKXConsole2::stepJuice() {
  if (mScreen == nullptr) return;
  const THudWorld& w = mLastWorld;
  Z2DPaneNode* tank = mScreen->search(tag("w_t0"));
  Z2DPaneNode* icon = mScreen->search(tag("j_ic"));
  Z2DPaneNode* kinds[2] = {mScreen->search(tag("j_t0")), mScreen->search(tag("j_t1"))};
  if (!w.riding) {
    // A visible juice icon means that the ride has just ended, so this is the one step on which
    // the tank has to be brought back.
    if (visible(icon) && mWater.onScreen != 0) show(tank);
    hide(icon), hide(kinds[0]), hide(kinds[1]);
    if (mJuiceLit != nullptr) hide(mJuiceLit), mJuiceLit = nullptr;
    return;
  }
  hide(tank);
  show(icon);
  const std::int32_t colour = w.juiceColour < 0 || w.juiceColour > 3 ? 0 : w.juiceColour;
  show(kinds[colour == 0 ? 0 : 1]);
  hide(kinds[colour == 0 ? 1 : 0]);
  mJuiceColour = kJuiceColours[colour];
  // A ratio of 0.25 gives b = 48. The search goes from the top mark down, so it stops at the
  // highest mark that lies at or below that height.
  const std::int32_t b = static_cast<std::int32_t>((1.0f - mWaterRatio) * 64.0f);
  Z2DPicturePane* lit = nullptr;
  mJuiceOffset = 0.0f;
  for (std::int32_t i = kJuiceMarkCount - 1; i >= 1 && lit == nullptr; --i) {
    Z2DPicturePane* mark = asPicture(mScreen->search(tag("j_0") << 8 | static_cast<std::uint8_t>(kJuiceMarks[i])));
    if (mark == nullptr || mark->mRect.y1 < b) continue;
    lit = mark;
    Z2DPaneNode* above = i + 1 < kJuiceMarkCount ? mScreen->search(tag("j_0") << 8 | static_cast<std::uint8_t>(kJuiceMarks[i + 1])) : nullptr;
    mJuiceOffset = 1.0f - static_cast<float>((above != nullptr ? above : mark)->mRect.y1) / 64.0f;
  }
  // The mark lit before is put out only if another has taken its place, so a level that does not
  // change causes no flicker.
  if (mJuiceLit != nullptr && mJuiceLit != lit) hide(mJuiceLit);
  mJuiceLit = lit;
  if (lit != nullptr) {
    lit->mWhiteColor = mJuiceColour;
    show(lit);
  }
}

void TKXConsole2::drawJuiceFill() {
  if (mScreen == nullptr) return;
  Z2DPicturePane* area = asPicture(mScreen->search(tag("j_rq")));
  Z2DPicturePane* picture = asPicture(mScreen->search(tag("j_ms")));
  if (area == nullptr || picture == nullptr) return;
  GXColor clear = mJuiceColour;
  // Empty and full ends share the same red, green and blue, so the blend changes the opacity and
  // not the hue.
  clear.a = 0;
  gaugeQuad(textureOf(picture), textureOf(area), mJuiceOffset, screenRect(area), 0.0f, 1.0f, clear, mJuiceColour, 255);
}

// The icon's wobble and the trigger nozzle's charge: a bob of 20 while a balloon is open, of 30
// while the charge is full, one last of 25 once it is not, and a jump of 100 when a full charge
// has been fired.
void TKXConsole2::stepWobble() {
  const THudWorld& w = mLastWorld;
  const bool firing = w.triggerNozzle && w.triggerCharge > 0.0f;
  const bool full = firing && w.triggerCharge >= w.triggerMax;
  if (full) {
    // Runs from 0 to 24 and starts over, one cycle of chargePulse in 25 steps.
    if (++mChargePulse > 24) mChargePulse = 0;
  } else {
    mChargePulse = 0;
  }
  // While the gauge slides in or out the icon's curve belongs to that motion, and a bob started
  // now would replace it.
  if (mWater.running != 0 || mWater.onScreen == 2) return;
  // mChargeFull still holds the state of the last step, so this is the moment at which a full
  // charge has ended. The jump takes the place of any bob.
  if (!firing && mChargeFull) {
    mWobbleOn = false;
    mWater.icon.startMove(90, {0, 0}, {0, -100}, {0, 0});
  }
  // Once full, the mark is kept for as long as the trigger is held, even if the charge drops below
  // its maximum.
  mChargeFull = firing && (mChargeFull || full);
  if (!mWobbleOn) {
    if (firing) mWobbleOn = true, mWobbleMode = 1;
    else if (mBalloonState != 0) mWobbleOn = true, mWobbleMode = 0;
  }
  // A new bob waits for the last one to end, so the icon is back in its place between them.
  if (mWobbleOn && mWater.icon.moveActive == 0) {
    if (mWobbleMode == 0) {
      if (mBalloonState != 0) mWater.icon.startMove(50, {0, 0}, {0, -20}, {0, 0});
      else mWobbleOn = false;
    } else if (mWobbleMode == 1 && !full) {
      mWobbleMode = 2;
    } else if (mWobbleMode == 1) {
      mWater.icon.startMove(30, {0, 0}, {0, -30}, {0, 0});
    }
    // Tested after the mode may have changed above, so the last bob starts in the same step in
    // which the charge was found no longer full.
    if (mWobbleMode == 2) {
      mWater.icon.startMove(30, {0, 0}, {0, -25}, {0, 0});
      mWobbleOn = false;
    }
  }
}

// ---- The frame ----

void TKXConsole2::step(const THudWorld& world, std::uint32_t passFlags) {
  // The pointer is valid during this call only, which stepTimer uses to tell a regular step from a
  // direct call. mLastWorld is a copy and serves draw() and the public methods between steps.
  mWorld = &world;
  mLastWorld = world;
  if ((passFlags & kZSGPassControl) != 0) stepMovement(world);
  // Pass bit 2: once a drawn frame, after that step's movement.
  if ((passFlags & kZSGPassCalc) != 0) {
    stepBalloon();
    stepJetCount();
    stepCoins();
    stepJuice();
  }
  mWorld = nullptr;
}

void TKXConsole2::stepMovement(const THudWorld& world) {
  const bool hideNow = world.cameraAnimating || (world.playerFlags & 0x400) != 0;
  if (mHidden == 0) {
    TFlagStore* flags = TFlagStore::instance();
    // The bit asks for the extra-life panel. Once that panel is up, mLivesPlusOne keeps the HUD
    // from being hidden for it a second time.
    if (hideNow || (flags != nullptr && flags->getBit(0x30002) && mLivesPlusOne == 0)) hideHud();
  } else if (!hideNow) {
    showHud();
  }
  // Comes before the meter and the counters, because its first step puts the coin and lives panels
  // into the starting places that the later methods then move.
  stepStart();
  stepMeter();
  if (TFlagStore* flags = TFlagStore::instance()) {
    std::int32_t coins = flags->getValue(TFlagStore::kAreaCoins);
    coins = coins < 0 ? 0 : coins > 999 ? 999 : coins;
    if (coins != mCoinsTarget) mCoinsTarget = coins;
  }
  stepIdle();
  stepCounters();
  stepSequences();
  stepWater();
  stepPulse();
  stepWobble();
  stepLives();
  stepTicker();
  stepJet();
  stepRed();
  stepTimer();
  const bool quiet = world.eventMode != 0 || world.health == 0 || (world.area == 9 && world.scenario == 2);
  if (!quiet) {
    // The methods above only set the two marks, so several panels that slide in one step make a
    // single sound. In a quiet scene the marks are cleared as well, and the sound is dropped and
    // not played later.
    if (mSoundIn != 0) sound(kSoundSlideIn);
    if (mSoundOut != 0) sound(kSoundSlideOut);
  }
  mSoundIn = mSoundOut = 0;
}

void TKXConsole2::applyHudEdges(bool apply) {
  if (!apply) {
    // Takes back exactly the whole-pixel shifts that were recorded. The calls have to come in
    // pairs around the drawing, or the groups would wander further out with each frame.
    for (std::int32_t i = 0; i < mEdgeCount; ++i) mEdgeChild[i]->add(-mEdgeShift[i], 0);
    mEdgeCount = 0;
    return;
  }
  mEdgeCount = 0;
  mWaterShift = mTickerShift = 0;
  Z2DPaneNode* root = mScreen != nullptr ? mScreen->search(tag("ROOT")) : nullptr;
  if (root == nullptr) return;
  const float width = static_cast<float>(root->width());
  // With no offset at the edge, nothing has to be moved and the lists stay empty.
  if (port::hud_edge_offset(1, width) == 0.0f) return;
  std::int32_t n = 0;
  for (Z2DPaneNode* child = root->firstChild(); child != nullptr && n < 48; child = child->nextSibling(), ++n) {
    std::int32_t x1 = child->mRect.x1, x2 = child->mRect.x2;
    if (Z2DPaneNode* c = child->firstChild()) {
      // The side is judged by where a group's children lie, as its own rectangle may not tell. A
      // child wider than the root says nothing about the side, and then the group's own edges are
      // used.
      std::int32_t lo = 0x7FFFFFFF, hi = -0x7FFFFFFF;
      bool narrow = true;
      for (; c != nullptr; c = c->nextSibling()) {
        if (c->width() > root->width()) narrow = false;
        lo = c->mRect.x1 < lo ? c->mRect.x1 : lo;
        hi = c->mRect.x2 > hi ? c->mRect.x2 : hi;
      }
      if (narrow) x1 = child->mRect.x1 + lo, x2 = child->mRect.x1 + hi;
    }
    // The middle of the extent decides between left, right and centre: x1 = 500 and x2 = 620 give
    // 560.
    const std::int32_t side = port::hud_side(static_cast<float>(x1 + x2) * 0.5f, width);
    const std::int32_t shift = static_cast<std::int32_t>(port::hud_edge_offset(side, width));
    if (shift == 0) continue;
    child->add(shift, 0);
    mEdgeChild[mEdgeCount] = child;
    mEdgeShift[mEdgeCount++] = shift;
    if (child == mWater.group.pane) mWaterShift = shift;
    // The ticker line is drawn outside the tree, so draw() has to add this shift to the text and
    // to its clip itself.
    if (child == mTicker.group.pane) mTickerShift = shift;
  }
}

// The gauge's background, drawn only here: the tank's blue, and below a trigger nozzle's charge
// level its red, pulsing while the charge is full.
void TKXConsole2::drawWaterTank(const TGfxContext&) {
  Z2DPicturePane* back = asPicture(mWater.back.pane);
  ZTLTexture* image = textureOf(back);
  if (image == nullptr || mLastWorld.health == 0 || mLastWorld.air == 0.0f) return;
  const ZTLRect r = screenRect(back);
  const THudWorld& w = mLastWorld;
  if (!(w.triggerNozzle && w.triggerCharge > 0.0f)) {
    gaugeQuad(image, nullptr, 0.0f, r, 0.0f, 1.0f, kTankNormal[0], kTankNormal[1], 255);
    return;
  }
  const std::int32_t level = chargeLevel(r.y1, r.y2, w.triggerCharge, w.triggerMax);
  // The same share splits the picture as splits the rectangle: a level 60 pixels down in 80 gives
  // 0.75. The upper quad ends at the texture row at which the lower one begins, so the picture
  // runs on without a step.
  const float cut = static_cast<float>(level - r.y1) / static_cast<float>(r.height());
  gaugeQuad(image, nullptr, 0.0f, ZTLRect{r.x1, r.y1, r.x2, level}, 0.0f, cut, kTankNormal[0], kTankNormal[1], 255);
  GXColor low[2] = {kTankCharge[0], kTankCharge[1]};
  if (w.triggerCharge >= w.triggerMax) {
    const std::uint32_t h = chargePulse(mChargePulse);
    // The word's lowest byte is 0, so adding 200 fills in the alpha without touching the colour;
    // it is the alpha the steady red has.
    low[0] = colourOfWord(h + 200);
    low[1] = colourOfWord(h);
  }
  gaugeQuad(image, nullptr, 0.0f, ZTLRect{r.x1, level, r.x2, r.y2}, cut, 1.0f, low[0], low[1], 255);
}

// The water in the tank: two layers under their masks, moved by the ratio, then the fill picture
// from its level down, then the label, the icon and the badge over them.
void TKXConsole2::drawWaterFill(const TGfxContext&) {
  if (mScreen == nullptr) return;
  Z2DPicturePane* tank = asPicture(mScreen->search(tag("w_t0")));
  if (tank == nullptr) return;
  const ZTLRect t0 = screenRect(tank);
  const float r = mWaterRatio < 0.0f ? 0.0f : mWaterRatio;
  static constexpr struct {
    const char *layer, *mask;
    float k;
    std::int32_t below;
    GXColor colour;
  } kLayers[2] = {{"w_t3", "w_m3", 0.13f, 10, {0, 180, 240, 255}}, {"w_t2", "w_m2", 0.161f, 7, {100, 220, 255, 255}}};
  // During a ride the tank gives way to the juice, so neither the layers nor the fill below are
  // drawn.
  for (std::int32_t i = 0; i < 2 && !mLastWorld.riding; ++i) {
    Z2DPicturePane* layer = asPicture(mScreen->search(tag(kLayers[i].layer)));
    Z2DPicturePane* mask = asPicture(mScreen->search(tag(kLayers[i].mask)));
    if (layer == nullptr) continue;
    const ZTLRect lr = screenRect(layer);
    const std::int32_t height = mLastWorld.behaviour == 0 ? mLayerHeights[i] : layer->height();
    const std::int32_t top = t0.y1 + kLayers[i].below;
    GXColor clear = kLayers[i].colour;
    clear.a = 0;
    // The mask's shift grows with the ratio: for the first layer it is 0 when empty and 0.87 when
    // full.
    gaugeQuad(textureOf(layer), textureOf(mask), (1.0f - kLayers[i].k) * r, ZTLRect{lr.x1, top, lr.x2, top + height}, 0.0f,
              1.0f, clear, kLayers[i].colour, 255);
  }
  if (Z2DPicturePane* fill = mLastWorld.riding ? nullptr : asPicture(mScreen->search(tag("w_t1")))) {
    const ZTLRect fr = screenRect(fill);
    const std::int32_t y = tankFillTop(t0.y1, r);
    if (y < fr.y2 && fill->mAlpha != 0) {
      // The picture is cut at the water level and not squeezed: a level 30 pixels into a height of
      // 60 starts at row 0.5. A level above the picture starts at row 0.
      const float from = static_cast<float>(y - fr.y1) / static_cast<float>(fr.height());
      gaugeQuad(textureOf(fill), nullptr, 0.0f, ZTLRect{fr.x1, y, fr.x2, fr.y2}, from < 0.0f ? 0.0f : from, 1.0f,
                fill->mBlackColor, fill->mWhiteColor, fill->mAlpha);
    }
  }
  // Later panes cover earlier ones, so the badge ends up on top. The test on mVisible works
  // because draw() has given these three their own values back before calling this.
  for (Z2DPaneNode* p : {mWater.sign.pane, static_cast<Z2DPaneNode*>(mNozzle[mNozzleSlot]), static_cast<Z2DPaneNode*>(mBadge[mNozzleSlot])}) {
    Z2DPicturePane* picture = asPicture(p);
    if (picture == nullptr || picture->mVisible == 0) continue;
    const ZTLRect pr = screenRect(picture);
    picture->drawFull(pr.x1, pr.y1, pr.width(), pr.height(), false, false, false);
  }
}

// A layout rectangle as the scissor: moved by a HUD placement shift and scaled from the layout's
// width to the viewport's, then narrowed to the 2D span.
void TKXConsole2::scissorLayout(const TGfxContext& context, const ZTLRect& r, std::int32_t shift) {
  const float scale = static_cast<float>(context.viewportRect.width()) / 640.0f;
  // On a viewport 1280 wide the scale is 2, so a layout x of 40 becomes 80. Heights are not
  // scaled.
  std::int32_t x = context.viewportRect.x1 + static_cast<std::int32_t>(static_cast<float>(r.x1 + shift) * scale);
  std::int32_t width = static_cast<std::int32_t>(static_cast<float>(r.width()) * scale);
  port::squeeze_2d_span_int(&x, &width);
  const std::int32_t top = r.y1 < 0 ? 0 : r.y1;
  // Negative values are set to 0 first, as the conversion to unsigned would turn them into huge
  // ones.
  GXSetScissorRect(static_cast<std::uint32_t>(x < 0 ? 0 : x), static_cast<std::uint32_t>(top),
                   static_cast<std::uint32_t>(width < 0 ? 0 : width), static_cast<std::uint32_t>(r.height()));
}

void TKXConsole2::draw(TGfxContext& context) {
  if (mScreen == nullptr) return;
  Z2DOrthoContext ortho(context.viewportRect);
  ortho.applyPort();
  // Placed before the first drawing, because screenRect reads the shifted places and the tank
  // would otherwise be drawn apart from its gauge.
  applyHudEdges(true);
  if (mWater.onScreen == 1 || mWater.running != 0) drawWaterTank(context);
  // The background, the label, the icon and the badge of the gauge are drawn around the tree's
  // drawing, in the gauge's own order.
  Z2DPaneNode* own[4] = {mWater.back.pane, mWater.sign.pane, mNozzle[mNozzleSlot], mBadge[mNozzleSlot]};
  std::uint8_t was[4] = {};
  for (std::int32_t i = 0; i < 4; ++i) {
    // The old visibility is kept, so a part that was already hidden is not shown by the restoring
    // below.
    if (own[i] != nullptr) was[i] = own[i]->mVisible, own[i]->mVisible = 0;
  }
  mScreen->drawScreen(0, 0, &ortho);
  // Starts at 1: drawWaterFill needs to see the label, the icon and the badge, while the
  // background has been drawn already and gets its value back at the end.
  for (std::int32_t i = 1; i < 4; ++i) {
    if (own[i] != nullptr) own[i]->mVisible = was[i];
  }
  // The scrolling ticker line, cut to its rectangle: the shadow (tet1) 2 pixels down and right, then
  // the text. The text boxes stay hidden in the tree, which would draw them at their layout place.
  if (mTickerState == 2 && visible(mTicker.group.pane)) {
    scissorLayout(context, mTickerRect, mTickerShift);
    const std::int32_t tx = static_cast<std::int32_t>(mTickerX) + mTickerShift;
    // The first drawing of a scrolling line: where it starts, where it is drawn, its speed a step.
    if (!mTickerTraced && hudTraceOn()) {
      mTickerTraced = true;
      OSPrintReport("[trace] hud frame %u ticker scrolls from x %.2f y %d at %.2f a step, drawn at x %.2f, width %d, clip %d %d %d %d,"
                    " shift %d\n",
                    port::frame_count(), static_cast<double>(mTickerStartX), mTickerY, static_cast<double>(mTickerSpeed),
                    static_cast<double>(mTickerX), mTickerWidth, mTickerRect.x1, mTickerRect.y1, mTickerRect.x2, mTickerRect.y2,
                    mTickerShift);
    }
    for (std::int32_t i : {1, 0}) {
      Z2DTextBoxPane* t = mTickerText[i];
      if (t == nullptr) continue;
      // The box is made visible just for this call, and its former state is put back so that the
      // tree goes on leaving it out.
      const std::uint8_t shown = t->mVisible;
      t->mVisible = 1;
      t->drawAt(tx + (i == 1 ? 2 : 0), mTickerY + (i == 1 ? 2 : 0));
      t->mVisible = shown;
    }
    const ZTLRect& s = context.scissorRect;
    GXSetScissorRect(static_cast<std::uint32_t>(s.x1), static_cast<std::uint32_t>(s.y1),
                     static_cast<std::uint32_t>(s.x2 - s.x1), static_cast<std::uint32_t>(s.y2 - s.y1));
  }
  ortho.applyPort();
  if (mLastWorld.riding) drawJuiceFill();
  if (visible(mWater.group.pane)) drawWaterFill(context);
  if (own[0] != nullptr) own[0]->mVisible = was[0];
  // Steps, slides and bursts reckon with layout places, so the shifts have to be gone before the
  // next step.
  applyHudEdges(false);
  // The pass's scissor and projection back for the 2D objects drawn after the HUD.
  const ZTLRect& s = context.scissorRect;
  GXSetScissorRect(static_cast<std::uint32_t>(s.x1), static_cast<std::uint32_t>(s.y1),
                   static_cast<std::uint32_t>(s.x2 - s.x1), static_cast<std::uint32_t>(s.y2 - s.y1));
  // The last element is 1 in an orthographic matrix and 0 in a perspective one, and the type
  // passed along has to agree with it.
  GXSetProjectionMatrix(context.projection, context.projection[3][3] == 1.0f ? 1 : 0);
}
