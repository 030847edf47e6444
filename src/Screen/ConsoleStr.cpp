/*
 * Drives a stage's big letter texts and its name intro as timed animations over two layouts. load
 * creates both screens, and bind looks up their panes and fills in the names; after that the start
 * methods choose a state and reset the clock. The control pass of perform runs step, which moves
 * the panes by comparing the clock mTime with fixed times, and the draw pass shows the screen that
 * fits the state. The intro also has mIntroPhase, which step handles apart from mState, so a close
 * asked for early is remembered until the names are fully shown.
 */
#include "Screen/ConsoleStr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "System/Application.h"
#include "System/AreaHelpers.h"
#include "System/GameArchive.h"
#include "System/RenderMode.h"
#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "nimbus/gx/gx.h"

namespace {

// The intro's names: 128 bytes with the terminator.
constexpr std::uint32_t kIntroNameBytes = 128;

std::uint32_t consoleLetterId(char a, char b, std::int32_t i) {
  return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(b) << 16 |
         static_cast<std::uint32_t>('0' + i / 10) << 8 | static_cast<std::uint32_t>('0' + i % 10);
}

void consoleBindLetter(TCurvePane& letter, Z2DScreen* screen, std::uint32_t id) {
  letter.pane = findPane(screen, id);
  if (letter.pane != nullptr) letter.baseRect = letter.pane->mRect;
}

void consoleCentre(const Z2DPaneNode* p, float* x, float* y) {
  *x = static_cast<float>(p->mWorldRect.x1 + p->mWorldRect.x2) * 0.5f;
  *y = static_cast<float>(p->mWorldRect.y1 + p->mWorldRect.y2) * 0.5f;
}

void consoleEffectAt(const Z2DPaneNode* p, std::int32_t effect) {
  if (p == nullptr) return;
  float x = 0.0f, y = 0.0f;
  consoleCentre(p, &x, &y);
  startScreenEffect(effect, x, y);
}

void consoleShow(Z2DPaneNode* p, bool on) {
  if (p != nullptr) p->mVisible = on ? 1 : 0;
}

void consoleAddAlpha(Z2DPaneNode* p, std::int32_t d) {
  if (p != nullptr) p->mAlpha = static_cast<std::uint8_t>(std::clamp(p->mAlpha + d, 0, 255));
}

// A tween of the mask's alpha from `from` to 255 in steps of `step`.
void consoleRampAlpha(TAnimPane& m, float from, float step, std::int16_t target) {
  m.alpha = from;
  m.alphaStep = step;
  m.alphaTarget = target;
  m.alphaActive = 1;
}

}  // namespace

const TBigTextLetters* bigTextLetters(bool us, bool japan, std::int32_t language) {
  static constexpr TBigTextLetters kUS = {3, 6, 7}, kJapan = {3, 9, 5};
  // These counts bound the loops over mReadyGo, mClear and mMissLetters, so no entry may exceed
  // 11, 11 or 12. The largest here just fill the arrays.
  static constexpr TBigTextLetters kEurope[5] = {{3, 6, 7}, {4, 11, 12}, {11, 11, 8}, {10, 11, 10}, {4, 10, 7}};
  if (japan) return &kJapan;
  if (us) return &kUS;
  return language >= 0 && language < 5 ? &kEurope[language] : nullptr;
}

ConsoleStr::ConsoleStr(const char* name) : TViewObj(name), mWorld(&stageScreenWorld()) {}

void ConsoleStr::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  ZCOArchive* archive = screenArchive("guide");
  bind(new (std::nothrow) Z2DScreen("big_tx_1.blo", archive), new (std::nothrow) Z2DScreen("scenario_demo_1.blo", archive),
       gApplication.mGameFont);
}

void ConsoleStr::bind(Z2DScreen* bigText, Z2DScreen* intro, ZTLFontBase* font) {
  // The US and Japanese builds never read the language flag.
  const bool us = mWorld->usBuild(), japan = mWorld->japanBuild();
  // The two fixed builds pass -1, which is not looked at because their tables are chosen first. A
  // European language outside 0 to 4 gives null, and the counts then keep the values they had.
  if (const TBigTextLetters* letters = bigTextLetters(us, japan, us || japan ? -1 : mWorld->flag(0xA0001))) {
    mReadyGoCount = letters->readyGo;
    mClearCount = letters->clear;
    mMissCount = letters->miss;
  }
  mBigText = bigText;
  mIntroScreen = intro;
  if (bigText != nullptr) bigText->setCullModeAll(2);
  if (intro != nullptr) intro->setCullModeAll(2);
  for (std::int32_t i = 0; i < mReadyGoCount; ++i) {
    consoleBindLetter(mReadyGo[i], bigText, consoleLetterId('g', 'o', i));
    consoleShow(mReadyGo[i].pane, false);
  }
  for (std::int32_t i = 0; i < mClearCount; ++i) consoleBindLetter(mClear[i], bigText, consoleLetterId('s', 'g', i));
  for (std::int32_t i = 0; i < mMissCount; ++i) {
    consoleBindLetter(mMissLetters[i], bigText, consoleLetterId('m', 's', i));
    mMissAngles[i] = mMissLetters[i].pane != nullptr ? static_cast<std::int32_t>(mMissLetters[i].pane->mAngle) : 0;
  }
  const std::uint32_t textIds[2] = {0x6D6170, Z2DFourCC("stry")};  // 'map', 'stry'
  for (std::int32_t k = 0; k < 2; ++k) {
    Z2DPaneNode* p = findPane(intro, textIds[k]);
    mIntroTexts[k] = p != nullptr && p->mKind == Z2DPaneNode::kKindTextBox ? static_cast<Z2DTextBoxPane*>(p) : nullptr;
    if (mIntroTexts[k] == nullptr) continue;
    ensureTextCapacity(mIntroTexts[k], kIntroNameBytes);
    mIntroTexts[k]->useFont(font);
  }
  mMasks[0] = TAnimPane(intro, Z2DFourCC("msk1"));
  mMasks[1] = TAnimPane(intro, Z2DFourCC("msk2"));
  mWipes[0] = TAnimPane(intro, Z2DFourCC("wp_l"));
  mWipes[1] = TAnimPane(intro, Z2DFourCC("wp_r"));
  const std::uint8_t area = mWorld->area();
  // Both builds read their names from "/common/2d/".
  const bool common = us || japan;
  const std::int32_t group = getAreaGroup(area);
  if (mIntroTexts[0] != nullptr) {
    if (const char* name = commonMessage("stagename.bmg", static_cast<std::uint32_t>(group), common)) writeText(mIntroTexts[0], name, kIntroNameBytes);
  }
  if (area == 15) return;
  const std::int32_t s = mWorld->flag(0x40003);
  std::int32_t n = -1;
  // Picks the scenario message: in group 0 the flag values 0 and 1 both give message 0, and 2
  // gives 1. Groups 1 and 9 (both leave 1 under the mask) and groups from 10 on have no scenario,
  // so n stays -1 and the box is emptied below.
  if (group < 10 && (group & 7) != 1) n = group == 0 ? (s == 0 ? 0 : s - 1) : scenarioMessage(group, s);
  const char* story = n >= 0 ? commonMessage("scenarioname.bmg", static_cast<std::uint32_t>(n), common) : nullptr;
  writeText(mIntroTexts[1], story != nullptr ? story : "", kIntroNameBytes);
}

void ConsoleStr::afterLoad() {
  for (TScreenSparkle& s : mSparkles) s = TScreenSparkle();
}

float ConsoleStr::frameScale() const { return 30.0f / getGameFrameRate(); }

void ConsoleStr::appearReadyGo() {
  if (mState == kReadyGo) return;
  mState = kReadyGo;
  mTime = 0.0f;
  mSparklesPaused = 0;
  for (std::int32_t k = 0; k < mReadyGoCount; ++k) {
    if (Z2DPaneNode* p = mReadyGo[k].pane) {
      p->mVisible = 0;
      p->mAlpha = 255;
    }
  }
}

void ConsoleStr::launchClearDemo() {
  if (mState != kIdle) return;
  mState = kClear;
  mTime = 0.0f;
}

void ConsoleStr::showMissText() {
  if (mState == kMiss) return;
  if (mState == kReadyGo) {
    for (std::int32_t k = 0; k < mReadyGoCount; ++k) consoleShow(mReadyGo[k].pane, false);
  }
  mState = kMiss;
  mTime = 0.0f;
  for (std::int32_t k = 0; k < mMissCount; ++k) {
    if (Z2DPaneNode* p = mMissLetters[k].pane) {
      p->mVisible = 0;
      p->mAlpha = 0;
    }
  }
  consoleShow(mMissLetters[0].pane, true);
}

// Begins the intro from the idle state, with the two bars away from their resting places and the
// names transparent. The counter starts at -200 and gains 2 a step, so the names stay invisible
// for 150 steps and reach full alpha after 278.
void ConsoleStr::startIntro() {
  if (mState != kIdle) return;
  mState = kIntro;
  mIntroPhase = 0;
  mTime = 0.0f;
  mIntroCounter = -200;
  for (Z2DTextBoxPane* t : mIntroTexts) {
    if (t != nullptr) t->mAlpha = 0;
  }
  for (TAnimPane& m : mMasks) consoleShow(m.pane, true);
  TAnimPane& top = mMasks[0];
  TAnimPane& bottom = mMasks[1];
  // A tween takes its end point first and its start point second, both as offsets from the base
  // rectangle. With y2 at 100 the top bar starts 101 higher, its lower edge at -1, and slides to
  // offset 0.
  top.moveTween.start(30, 0.0f, 0.0f, 0.0f, static_cast<float>(-(top.baseRect.y2 + 1)));
  top.moveActive = 1;
  bottom.moveTween.start(30, 0.0f, 0.0f, 0.0f, static_cast<float>(465 - bottom.baseRect.y1));
  bottom.moveActive = 1;
  for (TAnimPane& m : mMasks) {
    if (m.pane != nullptr) m.pane->move(roundPaneValue(m.moveTween.x) + m.baseRect.x1, roundPaneValue(m.moveTween.y) + m.baseRect.y1);
  }
}

// Closes the two bars over the screen until they meet at y 224. The quick form works from
// whichever state is set and starts from bars of no height. The other form needs phase 1; in
// another phase it just records a request, which step carries out on reaching phase 1.
void ConsoleStr::closeIntro(bool quick) {
  TAnimPane& top = mMasks[0];
  TAnimPane& bottom = mMasks[1];
  const float w0 = static_cast<float>(top.baseRect.width()), w1 = static_cast<float>(bottom.baseRect.width());
  const float y1 = static_cast<float>(bottom.baseRect.y1);
  if (quick) {
    for (TAnimPane& m : mMasks) consoleShow(m.pane, true);
    for (Z2DTextBoxPane* t : mIntroTexts) consoleShow(t, false);
    top.sizeTween.start(45, w0, 224.0f, w0, 0.0f);
    top.sizeActive = 1;
    consoleRampAlpha(top, 0.0f, 5.6666665f, 255);
    // The bottom bar rises while it grows: with y1 at 300 its offset runs from 165 to -76, so its
    // top edge goes from 465 to 224 while its height goes from 0 to 389.
    bottom.moveTween.start(45, 0.0f, 224.0f - y1, 0.0f, 465.0f - y1);
    bottom.moveActive = 1;
    bottom.sizeTween.start(45, w1, 689.0f - y1, w1, 0.0f);
    bottom.sizeActive = 1;
    consoleRampAlpha(bottom, 0.0f, 5.6666665f, 255);
    mState = kIntro;
    mIntroPhase = 8;
    mCloseRequested = 1;
    return;
  }
  if (mIntroPhase != 1) {
    mCloseRequested = 1;
    return;
  }
  mIntroPhase = 2;
  top.sizeTween.start(45, w0, 224.0f, w0, static_cast<float>(top.baseRect.height()));
  top.sizeActive = 1;
  bottom.moveTween.start(45, 0.0f, 224.0f - y1, 0.0f, 0.0f);
  bottom.moveActive = 1;
  bottom.sizeTween.start(45, w1, 240.0f, w1, static_cast<float>(bottom.baseRect.height()));
  bottom.sizeActive = 1;
  for (TAnimPane& m : mMasks) {
    const float a = m.pane != nullptr ? static_cast<float>(m.pane->mAlpha) : 255.0f;
    consoleRampAlpha(m, a, (255.0f - a) / 45.0f, 255);
  }
}

// Uncovers the stage: the bars vanish and the two panels slide one panel width outwards in 30
// steps, thinning from 255 to 100 (30 times 5.1666665 is 155). Clearing the request keeps it from
// closing the next intro as soon as its names are shown.
void ConsoleStr::startIntroWipes() {
  mIntroPhase = 5;
  mCloseRequested = 0;
  for (TAnimPane& m : mMasks) consoleShow(m.pane, false);
  for (std::int32_t k = 0; k < 2; ++k) {
    TAnimPane& w = mWipes[k];
    consoleShow(w.pane, true);
    const float width = static_cast<float>(w.baseRect.width());
    w.moveTween.start(30, k == 0 ? -width : width, 0.0f, 0.0f, 0.0f);
    w.moveActive = 1;
    consoleRampAlpha(w, 255.0f, -5.1666665f, 100);
  }
}

// Plays the ready-go text by the clock and returns true once it is over: letters rise in one by
// one before 90, rest until 95, then fly apart, fading and growing, until 175.
bool ConsoleStr::animateReadyGo(float t) {
  const std::int32_t n = mReadyGoCount;
  if (t < 90.0f) {
    for (std::int32_t k = 0; k < n; ++k) {
      TCurvePane& l = mReadyGo[k];
      // The exact comparison holds because the clock starts at 0 and gains 0.5, which a float
      // stores without error. Starts are 5 apart, ten steps, so an 11th letter begins at 50.
      if (t == static_cast<float>(5 * k)) {
        l.startMove(40, {0, 60}, {0, -40}, {0, -40});
        consoleShow(l.pane, true);
      }
      // A finished move with an offset left is the first one, which ends at {0, -40}; it is
      // followed by the move back to rest. That one ends at zero, so no third is started.
      if (l.update() && (l.offset.x != 0 || l.offset.y != 0)) l.startMove(30, {0, -40}, {0, -40}, {0, 0});
    }
    return false;
  }
  if (t < 95.0f) return false;
  if (t == 95.0f) {
    static constexpr TCurvePoint kPaths[3][2] = {{{-170, -180}, {-340, -360}}, {{0, -220}, {0, -440}}, {{160, -180}, {320, -360}}};
    for (std::int32_t k = 0; k < n; ++k) {
      TCurvePane& l = mReadyGo[k];
      l.startMove(80, {0, 0}, kPaths[k % 3][0], kPaths[k % 3][1]);
      if (l.pane == nullptr) continue;
      for (std::int32_t i = 0; i < kTrailPoints; ++i) {
        mTrails[k][i][0] = l.pane->mWorldRect.x1;
        mTrails[k][i][1] = l.pane->mWorldRect.y1;
      }
      float x = 0.0f, y = 0.0f;
      consoleCentre(l.pane, &x, &y);
      mSparkles[k].start(509, x, y);
    }
    return false;
  }
  if (t < 175.0f) {
    for (std::int32_t k = 0; k < n; ++k) {
      TCurvePane& l = mReadyGo[k];
      if (l.pane == nullptr) continue;
      consoleAddAlpha(l.pane, -4);
      l.pane->resize(l.pane->mWorldRect.width() + 2, l.pane->mWorldRect.height() + 2);
      if (ZPAParticleEmitter* e = mSparkles[k].get()) {
        float x = 0.0f, y = 0.0f;
        consoleCentre(l.pane, &x, &y);
        e->mGlobalTranslation = {x, y, 0.0f};
      }
      if (l.update()) mSparkles[k].stop();
      if ((static_cast<std::int32_t>(t) & 1) == 0) {
        // Shifts from the end backwards, so that a point is copied before it is overwritten.
        // Because the clock moves by halves, places are recorded on two steps (96 and 96.5) and
        // held for the next two.
        for (std::int32_t i = kTrailPoints - 1; i > 0; --i) {
          mTrails[k][i][0] = mTrails[k][i - 1][0];
          mTrails[k][i][1] = mTrails[k][i - 1][1];
        }
        mTrails[k][0][0] = l.pane->mWorldRect.x1;
        mTrails[k][0][1] = l.pane->mWorldRect.y1;
      }
    }
    return false;
  }
  if (t == 175.0f) {
    for (std::int32_t k = 0; k < n; ++k) {
      if (Z2DPaneNode* p = mReadyGo[k].pane) p->resize(p->mRect.width() - 80, p->mRect.height() - 80);
    }
    return false;
  }
  for (std::int32_t k = 0; k < n; ++k) {
    consoleShow(mReadyGo[k].pane, false);
    mSparkles[k].stop();
  }
  return true;
}

// Plays the clear text by whole steps u, letter k running 6 k steps behind the first: it flies in
// for 40, settles for 20, rests, leaves at 200 and is hidden after 280. Returns true when the
// letters are gone, or at once with no letters.
bool ConsoleStr::animateClear(std::int32_t u) {
  // Every letter has ended its second move from 6 k + 60 on, until the first leaves at 200.
  if (mClearCount > 0 && u == 6 * (mClearCount - 1) + 61) mWorld->note("clear letters at rest");
  if (u == 200) mWorld->note("clear letters leave");
  bool allHidden = true;
  for (std::int32_t k = 0; k < mClearCount; ++k) {
    TCurvePane& l = mClear[k];
    const std::int32_t at = 6 * k;
    if (k >= 1 && u == at) {
      consoleShow(l.pane, true);
      l.startMove(40, {150, -50}, {-21, 7}, {-21, 7});
      consoleEffectAt(l.pane, 510);
    }
    if (u == at + 40) l.startMove(20, {-21, 7}, {-21, 7}, {0, 0});
    if (u == at + 60) consoleEffectAt(l.pane, 511);
    if (u == at + 200) l.startMove(40, {0, 0}, {0, 0}, {-200, 65});
    if (u < at + 40) consoleAddAlpha(l.pane, 7);
    if (u > at + 200) consoleAddAlpha(l.pane, -7);
    const bool ended = l.update();
    if (u > at + 280 && ended) consoleShow(l.pane, false);
    if (l.pane != nullptr && l.pane->mVisible != 0) allHidden = false;
    // A letter still to come may be hidden as well, so the text does not count as over before the
    // last letter has passed 280 steps.
    if (u <= at + 280) allHidden = false;
  }
  return allHidden;
}

// Plays the miss text by whole steps, letters 10 apart: a fall from -270 to 30 with a turn, a
// bounce up to -80 and a drop to 0. They leave downwards from 300 on, and the text is over when
// the last has passed 360 steps and is hidden.
bool ConsoleStr::animateMiss(std::int32_t u) {
  // Every letter has ended its third move from 10 k + 140 on, until the first leaves at 300.
  if (u == 0) mWorld->note("miss letters start");
  if (mMissCount > 0 && u == 10 * (mMissCount - 1) + 141) mWorld->note("miss letters at rest");
  if (u == 300) mWorld->note("miss letters leave");
  bool allHidden = true;
  for (std::int32_t k = 0; k < mMissCount; ++k) {
    TCurvePane& l = mMissLetters[k];
    const std::int32_t at = 10 * k;
    if (u == at) {
      consoleShow(l.pane, true);
      l.startMove(60, {0, -270}, {0, -270}, {0, 30});
    }
    if (u == at + 1) consoleEffectAt(l.pane, 505);
    if (u == at + 60) {
      if (l.pane != nullptr) l.pane->mAngle = static_cast<float>(mMissAngles[k]);
      l.startMove(40, {0, 30}, {0, -80}, {0, -80});
    }
    if (u == at + 100) l.startMove(40, {0, -80}, {0, -80}, {0, 0});
    if (u == at + 300) l.startMove(30, {0, 0}, {0, 0}, {0, 150});
    if (u < at + 60) {
      consoleAddAlpha(l.pane, 12);
      // Six degrees a step make a full turn in the 60 steps of the fall, so setting the resting
      // angle again at the end shows no jump.
      if (l.moveActive != 0 && l.pane != nullptr) l.pane->mAngle = static_cast<float>(mMissAngles[k] - 6 * (u - at));
    }
    const bool ended = l.update();
    if (u > at + 360 && ended) consoleShow(l.pane, false);
    if (u <= at + 360 || (l.pane != nullptr && l.pane->mVisible != 0)) allHidden = false;
  }
  return allHidden;
}

// Runs one control step: first the state's animation, then the intro phase, then the clock. The
// phase is handled whatever the state is, so a phase set by the first switch is already acted on
// by the second in the same step.
void ConsoleStr::step() {
  bool done = false;
  switch (mState) {
    case kReadyGo: done = animateReadyGo(mTime); break;
    case kClear:
      if (mTime == static_cast<float>(mClearDelay)) {
        mClear[0].startMove(40, {150, -50}, {-21, 7}, {-21, 7});
        consoleShow(mClear[0].pane, true);
        mWorld->note("clear letters start");
      }
      if (mTime > static_cast<float>(mClearDelay)) {
        done = animateClear(static_cast<std::int32_t>(2.0f * (mTime - static_cast<float>(mClearDelay))));
      }
      break;
    case kMiss: done = animateMiss(static_cast<std::int32_t>(2.0f * mTime)); break;
    case kIntro:
      if (mIntroPhase == 0 || mIntroPhase == 7) {
        const bool a = mMasks[0].update();
        const bool b = mMasks[1].update();
        const std::int32_t c = mIntroCounter + 2;
        mIntroCounter = std::min(c, 355);
        const std::int32_t alpha = c <= 100 ? 0 : std::min(c, 355) - 100;
        for (Z2DTextBoxPane* t : mIntroTexts) {
          if (t != nullptr) t->mAlpha = static_cast<std::uint8_t>(alpha);
        }
        if (c > 355 && a && b) mIntroPhase = 1;
      }
      break;
    default: break;
  }
  switch (mIntroPhase) {
    case 1:
      if (mCloseRequested != 0) closeIntro(false);
      break;
    case 2: {
      const bool a = mMasks[0].update();
      const bool b = mMasks[1].update();
      for (std::int32_t k = 0; k < 2; ++k) {
        if (mIntroTexts[k] != nullptr && mMasks[k].pane != nullptr) {
          mIntroTexts[k]->mAlpha = static_cast<std::uint8_t>(255 - mMasks[k].pane->mAlpha);
        }
      }
      if (a && b) {
        mIntroPhase = 3;
        mTime = 0.0f;
      }
      break;
    }
    case 3:
      // The clock gains 1.5 a step here, with the 0.5 added at the end, so it passes 60 on the
      // 41st step of this phase.
      mTime += 1.0f;
      if (mTime > 60.0f) {
        mTime = 0.0f;
        mIntroPhase = 4;
      }
      break;
    case 5: {
      const bool a = mWipes[0].update();
      const bool b = mWipes[1].update();
      if (a && b) {
        mIntroPhase = 6;
        consoleShow(mWipes[0].pane, false);
        consoleShow(mWipes[1].pane, false);
        mState = kIdle;
      }
      break;
    }
    case 8: {
      const bool a = mMasks[0].update();
      const bool b = mMasks[1].update();
      if (a && b) {
        mIntroPhase = 3;
        mTime = 0.0f;
      }
      break;
    }
    default: break;
  }
  if (done) mState = kIdle;
  mTime += 0.5f;
}

void ConsoleStr::perform(std::uint32_t passFlags, TGfxContext& context) {
  const std::int32_t directorState = mWorld->directorState();
  if ((passFlags & 0x1) != 0) {
    if (directorState != 5) step();
    // The emitters may emit in director state 4 alone. Their stop bit is touched just on a change,
    // which mSparklesPaused remembers.
    const bool stop = directorState != 4;
    if (stop != (mSparklesPaused != 0)) {
      for (TScreenSparkle& s : mSparkles) {
        if (ZPAParticleEmitter* e = s.get()) {
          if (stop) {
            e->mStatus |= kZPAEmitterStopEmit;
          } else {
            e->mStatus &= ~kZPAEmitterStopEmit;
          }
        }
      }
      mSparklesPaused = stop ? 1 : 0;
    }
  }
  if ((passFlags & 0x8) != 0 && mState != kIdle) draw(context);
}

void ConsoleStr::draw(TGfxContext& context) {
  Z2DOrthoContext ortho(context.viewportRect);
  ortho.prepareGX();
  if (mState == kReadyGo && mTime > 60.0f) {
    for (std::int32_t k = 0; k < mReadyGoCount; ++k) {
      Z2DPaneNode* p = mReadyGo[k].pane;
      if (p == nullptr || p->mKind != Z2DPaneNode::kKindPicture || p->mVisible == 0) continue;
      auto* picture = static_cast<Z2DPicturePane*>(p);
      const std::uint8_t alpha = p->mAlpha;
      const ZTLRect rect = p->mRect;
      for (std::int32_t point : {4, 10}) {
        const std::int32_t x = mTrails[k][point][0], y = mTrails[k][point][1];
        if (x == 0) continue;
        // The loss adds up: from 255 the nearer ghost gets 178 and the farther 124, and they are
        // 12 and 30 smaller than the letter. Alpha and rectangle are put back after, because the
        // screen draws the same pane.
        p->mAlpha = static_cast<std::uint8_t>(static_cast<float>(p->mAlpha) * 0.7f);
        picture->drawFull(x, y, rect.width() - 3 * point, rect.height() - 3 * point, 0, 0, 0);
      }
      p->mAlpha = alpha;
      p->mRect = rect;
    }
  }
  ortho.prepareGX();
  ZTLRect saved[2];
  const float f = mWorld->widescreenFactor();
  for (std::int32_t k = 0; k < 2; ++k) {
    Z2DPaneNode* m = mMasks[k].pane;
    if (m == nullptr) continue;
    saved[k] = m->mRect;
    if (f != 1.0f) {
      // Widens the bar about its centre for a wide picture, with a pixel to spare at both ends:
      // 100 to 500 with a factor of 1.25 becomes 49 to 551. The saved rectangle is put back after
      // drawing, so the growth does not build up from frame to frame.
      const float c = static_cast<float>(m->mRect.x1 + m->mRect.x2) / 2.0f;
      const float hw = f * static_cast<float>(m->mRect.x2 - m->mRect.x1) / 2.0f;
      m->mRect.x1 = static_cast<std::int32_t>(c - hw - 1.0f);
      m->mRect.x2 = static_cast<std::int32_t>(c + hw + 1.0f);
    }
  }
  drawScreenInPass(mState == kIntro ? mIntroScreen : mBigText, context);
  for (std::int32_t k = 0; k < 2; ++k) {
    if (mMasks[k].pane != nullptr) mMasks[k].pane->mRect = saved[k];
  }
}
