/*
 * Runs the in-stage pause menu as a small state machine stepped by `perform`: opening, menu,
 * saving, closing, closed. `bind` finds the panes and writes the names, then `takeHomes` records
 * their rectangles, angles and colour; it must run before any animation, since each later pose is
 * computed from those homes. `reset` starts an opening, and the animation functions advance their
 * clocks by 0.5 per control pass and change the state when they end. Whoever opened the menu polls
 * `getResult`, which stays undecided until the closing animation is over.
 */
#include "Screen/PauseMenu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "System/Application.h"
#include "System/AreaHelpers.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "nimbus/gx/gx.h"

namespace {

// Menu words of the pad, newly pressed.
constexpr std::uint32_t kMenuStart = 0x01, kMenuUp = 0x02, kMenuDown = 0x04, kMenuConfirm = 0x20, kMenuCancel = 0x40;
// The literal is split after \x83 because a hex escape takes in every hex digit that follows, and
// the next character, f, is one.
constexpr char kPauseSaveScreenName[] = "\x83" "f\x81[\x83^\x83Z\x81[\x83u";  // データセーブ

// The kind is tested before the static_cast, so a pane of another kind gives null like a missing
// one, and callers need only one null check.
Z2DTextBoxPane* pauseTextBox(Z2DPaneNode* pane) {
  return pane != nullptr && pane->mKind == Z2DPaneNode::kKindTextBox ? static_cast<Z2DTextBoxPane*>(pane) : nullptr;
}

Z2DPicturePane* pausePicture(Z2DPaneNode* pane) {
  return pane != nullptr && pane->mKind == Z2DPaneNode::kKindPicture ? static_cast<Z2DPicturePane*>(pane) : nullptr;
}

// a, b, c and d are added to the home's left, top, right and bottom edges. The result depends on
// the home alone, so calls do not accumulate. Home (100, 50)-(200, 80) with -4, -2, 4, 2 moves to
// (96, 48) and resizes to 108 x 34.
void pauseSetRect(Z2DPaneNode* pane, const ZTLRect& home, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  if (pane == nullptr) return;
  pane->move(home.x1 + a, home.y1 + b);
  pane->resize(home.x2 + c - (home.x1 + a), home.y2 + d - (home.y1 + b));
}

// Used both as the capacity reserved for the two name boxes and as the limit of each write to
// them, so the two must stay equal.
constexpr std::uint32_t kPauseNameBytes = 128;

}  // namespace

// The state starts as closed, so nothing is stepped or drawn until `reset` is called.
TPauseMenu::TPauseMenu(const char* name) : TViewObj(name), mWorld(&stageScreenWorld()) {}

void TPauseMenu::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  // With nothrow a failed allocation arrives in `bind` as a null screen; `perform` tests mScreen
  // again before drawing.
  bind(new (std::nothrow) Z2DScreen("pause_1.blo", screenArchive("game_6")), gApplication.mGameFont);
}

void TPauseMenu::bind(Z2DScreen* screen, ZTLFontBase* font) {
  mScreen = screen;
  if (screen != nullptr) screen->setCullModeAll(2);
  const std::uint8_t area = mWorld->area();
  // Must be known before the item loop below, which places the items by it. With two items the
  // leave choice cannot be selected.
  mItemCount = area < 2 || mWorld->singleLevelMatch() ? 2 : 3;
  // The Japanese build reads the US build's message files and lowers two items by less.
  const bool japan = mWorld->japanBuild();
  const bool us = mWorld->usBuild() || japan;
  mMask = findPane(screen, Z2DFourCC("mask"));
  mTitle = findPane(screen, 0x745F30);  // 't_0'
  // The index is added to the last character of the id, giving 'pa00' to 'pa04'; the items below
  // run from 'tx_1' to 'tx_3' in the same way.
  for (std::int32_t k = 0; k < kPlates; ++k) mPlates[k] = findPane(screen, Z2DFourCC("pa00") + static_cast<std::uint32_t>(k));
  for (std::int32_t i = 0; i < kItems; ++i) {
    mItemPanes[i] = pausePicture(findPane(screen, Z2DFourCC("tx_1") + static_cast<std::uint32_t>(i)));
    if (mItemPanes[i] == nullptr) continue;
    // Shifts the pane itself, so it has to happen before `takeHomes` copies the rectangle as the
    // item's home.
    if (mItemCount == 2) mItemPanes[i]->add(0, japan ? 14 : 20);
    mItemPanes[i]->mVisible = 0;
  }
  mBreak = findPane(screen, Z2DFourCC("brek"));
  mStageName = pauseTextBox(findPane(screen, 0x6D6170));  // 'map'
  ensureTextCapacity(mStageName, kPauseNameBytes);
  if (mStageName != nullptr) mStageName->useFont(font);
  mScenarioName = pauseTextBox(findPane(screen, Z2DFourCC("task")));
  ensureTextCapacity(mScenarioName, kPauseNameBytes);
  if (mScenarioName != nullptr) mScenarioName->useFont(font);
  const std::int32_t group = area == 20 && !us ? 0 : getAreaGroup(area);
  writeText(mStageName, commonMessage("stagename.bmg", static_cast<std::uint32_t>(area == 20 && !us ? 0 : group), us), kPauseNameBytes);
  // Area 15 gets a stage name only: the scenario box and the title keep what the layout gave them.
  if (area == 15) return;
  const std::int32_t scenario = mWorld->flag(0x40003);
  const std::int32_t n = scenarioMessage(group, scenario);
  const char* name = n >= 0 ? commonMessage("scenarioname.bmg", static_cast<std::uint32_t>(n), us) : nullptr;
  // Without a scenario name the box is emptied and the stage name and title move down, by 15 and
  // 30.
  if (name != nullptr) {
    writeText(mScenarioName, name, kPauseNameBytes);
  } else {
    if (mStageName != nullptr) mStageName->add(0, 15);
    if (mTitle != nullptr) mTitle->add(0, 30);
    writeText(mScenarioName, "", kPauseNameBytes);
  }
}

void TPauseMenu::afterLoad() {
  // The cast gives null when the object is absent or of another type, and `cardSave` then falls
  // back to the menu's own save screen.
  mSaveScreen = dynamic_cast<TCardSave*>(mWorld->findObject(kPauseSaveScreenName));
  takeHomes();
}

void TPauseMenu::takeHomes() {
  // Read before `reset` recolours the items; the first item's layout colour becomes the highlight
  // of whichever item is selected.
  if (mItemPanes[0] != nullptr) mHighlight = mItemPanes[0]->mWhiteColor;
  for (std::int32_t i = 0; i < mItemCount; ++i) {
    if (mItemPanes[i] != nullptr) mItemHomes[i] = mItemPanes[i]->mRect;
  }
  for (std::int32_t k = 0; k < kPlates; ++k) {
    if (mPlates[k] == nullptr) continue;
    mPlateHomes[k] = mPlates[k]->mRect;
    mPlateAngles[k] = mPlates[k]->mAngle;
  }
  mMaskAlpha = mMask != nullptr ? mMask->mAlpha : 255;
  // Alpha per unit of animation time. `animateOpen` multiplies it by 1.5, so the mask is full at
  // time 30: alpha 180 gives a rate of 4, thus 60 at time 10 and 180 at time 30.
  mMaskRate = static_cast<float>(mMaskAlpha) / 45.0f;
  // A layout's angle is any 16-bit value: taken as a turn in (-180, 180], the same for 0 to 360.
  float angle = mItemPanes[0] != nullptr ? std::fmod(mItemPanes[0]->mAngle, 360.0f) : 0.0f;
  // Brings the angle to the shorter way round, so the first item never turns more than half a
  // circle while opening: 350 becomes -10, and -190 becomes 170.
  if (angle < 0.0f) angle += 360.0f;
  if (angle > 180.0f) angle -= 360.0f;
  mFirstItemAngle = static_cast<std::int16_t>(angle);
}

// Restarts the menu from its opening state. Rectangles are not restored here: `animateOpen` sets
// them again from the homes.
void TPauseMenu::reset() {
  mCancelled = 0;
  mSelected = 0;
  mState = kOpening;
  mPulseTime = 0.0f;
  mAnimTime = 0.0f;
  // Covers all three items, not just mItemCount, so in a two-item menu the third stays hidden;
  // `animateOpen` shows only the counted ones.
  for (std::int32_t i = 0; i < kItems; ++i) {
    if (mItemPanes[i] == nullptr) continue;
    mItemPanes[i]->mWhiteColor = i == 0 ? mHighlight : GXColor{255, 255, 255, 255};
    mItemPanes[i]->mVisible = 0;
  }
  for (std::int32_t k = 0; k < kPlates; ++k) {
    if (mPlates[k] != nullptr) {
      // Half a turn from home, where `popPlate` starts its spin; the casts drop the fraction of a
      // degree.
      mPlates[k]->mAngle = static_cast<float>(static_cast<std::uint16_t>(static_cast<std::int32_t>(mPlateAngles[k] + 180.0f)));
    }
  }
  if (mTitle != nullptr) {
    mTitle->mAlpha = 255;
    mTitle->mAngle = 0.0f;
  }
  mWorld->hud(TScreenWorld::kHudPrepareForPause);
  mWorld->rumble(false);
  mWorld->pauseSound(TScreenWorld::kPauseSoundReset);
}

// A cancel outranks a decision and reads as kBack. Both are held back until the state is closed,
// so the caller does not act while the menu is still on screen.
std::int32_t TPauseMenu::getResult() {
  const bool closed = mState == kClosed;
  if (mCancelled != 0) return closed ? kBack : kUndecided;
  if (mDecided == 0) return kUndecided;
  if (!closed) return kUndecided;
  switch (mSelected) {
    case 0: return kBack;
    case 1: return cardSave().getResult();
    default: return kLeaveArea;
  }
}

// Undoes what `reset` did to rumble and HUD. Zeroing the clock matters: `animateClose` recognises
// its first pass by time 0.
void TPauseMenu::closeMenu() {
  mWorld->rumble(true);
  mWorld->pauseSound(TScreenWorld::kPauseSoundClose);
  mWorld->hud(TScreenWorld::kHudRestorePanels);
  mAnimTime = 0.0f;
  mState = kClosing;
}

// Poses one plate at its own time x: hidden below 0, animated up to 20, then left in its last
// pose. At x = 10, i is 6 and j is 40, so the plate is 12 smaller each way and 40 higher than
// home, with alpha 128.
void TPauseMenu::popPlate(std::int32_t plate, float x, float angle) {
  Z2DPaneNode* p = mPlates[plate];
  if (p == nullptr) return;
  if (x < 0.0f) {
    p->mVisible = 0;
    return;
  }
  if (x >= 20.0f) return;
  if (p->mVisible == 0) {
    p->mVisible = 1;
    p->mAlpha = 0;
  }
  // The exact comparison works because x moves in steps of 0.5, which floats hold exactly; the
  // effect starts once per opening. Another step size could skip the value 2.
  if (x == 2.0f) {
    const ZTLRect& w = p->mWorldRect;
    startScreenEffect(505, static_cast<float>(w.x1 + w.x2) * 0.5f, static_cast<float>(w.y1 + w.y2) * 0.5f);
  }
  p->mAngle = angle;
  const std::int32_t i = static_cast<std::int32_t>((19.0f - x) * 0.75f);
  const float u = 0.05f * x;
  const std::int32_t j = static_cast<std::int32_t>(2.0f * u * (1.0f - u) * 80.0f);
  const ZTLRect& h = mPlateHomes[plate];
  pauseSetRect(p, h, i, i - j, -i, -j - i);
  p->mAlpha = static_cast<std::uint8_t>(std::min<std::int32_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(x * 12.8f)), 255));
}

void TPauseMenu::animateOpen() {
  const float t = mAnimTime;
  if (t <= 45.0f) {
    for (std::int32_t k = 0; k < kPlates; ++k) {
      // Each plate starts 5 time units, or ten passes, after the one before. The angle falls 9
      // degrees per unit, which makes the half turn in 20 units.
      const float local = t - 5.0f * static_cast<float>(k);
      popPlate(k, local, -9.0f * local + mPlateAngles[k] + 180.0f);
    }
    if (mMask != nullptr) {
      mMask->mAlpha = static_cast<std::uint8_t>(std::min<std::int32_t>(static_cast<std::int32_t>(mMaskRate * t * 1.5f), mMaskAlpha));
    }
  }
  if (mBreak != nullptr) {
    const std::int32_t v = static_cast<std::int32_t>(t * mMaskRate * 1.5f);
    // Follows the mask's ramp, but jumps to 255 once the value passes the mask's own alpha.
    mBreak->mAlpha = static_cast<std::uint8_t>(v <= mMaskAlpha ? v : 255);
  }
  if (t >= 30.0f) {
    for (std::int32_t i = 0; i < mItemCount; ++i) {
      Z2DPicturePane* item = mItemPanes[i];
      if (item == nullptr) continue;
      if (item->mVisible == 0) {
        item->mVisible = 1;
        item->mAlpha = 0;
      }
      const ZTLRect& h = mItemHomes[i];
      // The item grows from 15 inside its home on the left and right at time 30 to 15 outside at
      // time 40, while it fades in. The next branch brings it back to home at time 45.
      if (t <= 40.0f) {
        const float d = t - 35.0f;
        const std::int32_t a = static_cast<std::int32_t>(3.0f * d), b = static_cast<std::int32_t>(1.5f * d);
        pauseSetRect(item, h, -a, -b, a, b);
        item->mAlpha = static_cast<std::uint8_t>(std::min(static_cast<std::int32_t>((t - 30.0f) * 26.0f), 255));
        if (i == 0) item->mAngle = static_cast<float>(static_cast<std::int32_t>((t - 30.0f) * mFirstItemAngle * 0.1f));
      } else if (t <= 45.0f) {
        const float d = t - 45.0f;
        const std::int32_t a = static_cast<std::int32_t>(3.0f * d), b = static_cast<std::int32_t>(1.5f * d);
        pauseSetRect(item, h, a, b, -a, -b);
      }
    }
    // One unit after the last pose, so the items rest at home before the pulse of `menuStep` takes
    // over their rectangles.
    if (t >= 46.0f) mState = kMenu;
  }
  mAnimTime = t + 0.5f;
}

void TPauseMenu::menuStep() {
  const std::uint32_t pressed = mPad != nullptr ? mPad->mActionsStarted : 0;
  // Start acts as confirm. The branch returns even when leaving is locked, so that press has no
  // effect and no move is read in the same pass.
  if ((pressed & (kMenuStart | kMenuConfirm)) != 0) {
    if (mSelected == 0) {
      mDecided = 1;
      closeMenu();
    } else if (mSelected == 1) {
      mWorld->sound(18434);
      // The result stays undecided during the save because the state is not closed; `perform`
      // clears the flag again when the save ends.
      mDecided = 1;
      cardSave().start(0);
      mState = kSaving;
    } else if (!mWorld->exitLocked()) {
      mDecided = 1;
      closeMenu();
    }
    return;
  }
  if ((pressed & kMenuCancel) != 0) {
    mCancelled = 1;
    closeMenu();
    return;
  }
  const std::uint8_t before = mSelected;
  const std::int32_t last = mItemCount - 1;
  if ((pressed & kMenuDown) != 0) {
    // Two items do not wrap: down always picks the last and up the first. Three items wrap at both
    // ends.
    mSelected = static_cast<std::uint8_t>(mItemCount < 3 ? last : (mSelected + 1 > last ? 0 : mSelected + 1));
  } else if ((pressed & kMenuUp) != 0) {
    mSelected = static_cast<std::uint8_t>(mItemCount < 3 ? 0 : (mSelected == 0 ? last : mSelected - 1));
  }
  if (mSelected != before) {
    mWorld->sound(18447);
    if (mItemPanes[mSelected] != nullptr) mItemPanes[mSelected]->mWhiteColor = mHighlight;
    if (mItemPanes[before] != nullptr) {
      mItemPanes[before]->mWhiteColor = {255, 255, 255, 255};
      // The pulse may have left the old item enlarged, so it is put back at home before the new
      // item starts its pulse from 0.
      pauseSetRect(mItemPanes[before], mItemHomes[before], 0, 0, 0, 0);
    }
    mPulseTime = 0.0f;
    mSparkle.destroy();
  }
  Z2DPicturePane* item = mItemPanes[mSelected];
  if (item == nullptr) return;
  const ZTLRect& h = mItemHomes[mSelected];
  float p = mPulseTime;
  // The pulse clock moves by 0.5 and the frame is a whole number, so equality is hit once per
  // pulse. The emitter is scaled only when `start` succeeds.
  if (p == static_cast<float>(mSparkleFrame)) {
    const ZTLRect& w = item->mWorldRect;
    if (mSparkle.start(506, static_cast<float>(w.x1 + w.x2) * 0.5f, static_cast<float>(w.y1 + w.y2) * 0.5f)) {
      mSparkle.get()->mEmitterScale = {static_cast<float>(item->mRect.x2 - item->mRect.x1) / mSparkleWidthDivisor * 4.0f,
                                       1.0f, 1.0f};
    }
  }
  // Grows the item by up to 17 on the left and right and 8 above and below, reddening it, then the
  // next branch shrinks it back to home.
  if (p < 18.0f) {
    const std::int32_t a = static_cast<std::int32_t>(p), b = static_cast<std::int32_t>(0.5f * p);
    pauseSetRect(item, h, -a, -b, a, b);
    item->mWhiteColor = mHighlight;
    item->mWhiteColor.r = static_cast<std::uint8_t>(mHighlight.r + static_cast<std::int32_t>(10.0f * p));
  } else if (p < 35.0f) {
    const std::int32_t k = static_cast<std::int32_t>(p - 35.0f), hh = static_cast<std::int32_t>((p - 35.0f) * 0.5f);
    pauseSetRect(item, h, k, hh, -k, -hh);
    item->mWhiteColor = mHighlight;
    item->mWhiteColor.r = static_cast<std::uint8_t>(mHighlight.r + static_cast<std::int32_t>(10.0f * (35.0f - p)));
  } else {
    // With the 0.5 added below, this stores exactly 0, so the next pass begins a new pulse.
    p = -0.5f;
  }
  mPulseTime = p + 0.5f;
}

void TPauseMenu::animateClose() {
  const float t = mAnimTime;
  // First closing pass only: the pulse stops here, so the selected item must be at home before
  // shrinking begins.
  if (t == 0.0f && mSparkle.held()) {
    mSparkle.destroy();
    if (mItemPanes[mSelected] != nullptr) pauseSetRect(mItemPanes[mSelected], mItemHomes[mSelected], 0, 0, 0, 0);
  }
  if (t <= 10.0f) {
    // The title's falling alpha is also the ceiling for mask and break: 21 passes of 12 take it
    // from 255 to 3. With no title the ceiling is 0 and both vanish at once.
    std::int32_t b = mTitle != nullptr ? std::max(mTitle->mAlpha - 12, 0) : 0;
    if (mTitle != nullptr) mTitle->mAlpha = static_cast<std::uint8_t>(b);
    for (Z2DPaneNode* p : {mMask, mBreak}) {
      if (p != nullptr) p->mAlpha = static_cast<std::uint8_t>(std::min<std::int32_t>(p->mAlpha, b));
    }
    // Works on the current rectangle, so the passes compound. Left edge 200 and width 100 become
    // 196 and 98: 1 keeps the centre in place and -5 pulls the pane toward coordinate 0.
    auto shrink = [](Z2DPaneNode* p) {
      if (p == nullptr) return;
      const std::int32_t w = p->mRect.width(), h = p->mRect.height();
      const std::int32_t dx = static_cast<std::int32_t>(-0.025f * p->mRect.x1 + 0.01f * w);
      const std::int32_t dy = static_cast<std::int32_t>(-0.025f * p->mRect.y1 + 0.01f * h);
      p->move(p->mRect.x1 + dx, p->mRect.y1 + dy);
      p->resize(static_cast<std::int32_t>(0.98f * w), static_cast<std::int32_t>(0.98f * h));
    };
    for (Z2DPaneNode* p : mPlates) shrink(p);
    for (Z2DPicturePane* p : mItemPanes) shrink(p);
    if (mTitle != nullptr) mTitle->mAngle = -2.0f * t;
  } else {
    mState = kClosed;
  }
  mAnimTime = t + 0.5f;
}

void TPauseMenu::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (mWorld->directorState() != 5) return;
  if ((passFlags & 0x1) != 0) {
    switch (mState) {
      case kSaving:
        // Whatever the save's outcome, the menu comes back, and clearing mDecided lets the player
        // choose again.
        if (cardSave().getResult() != TCardSave::kRunning) {
          mDecided = 0;
          mState = kMenu;
        }
        if (mTitle != nullptr) mTitle->mAlpha = static_cast<std::uint8_t>(std::max(mTitle->mAlpha - 16, 0));
        break;
      case kOpening: animateOpen(); break;
      case kMenu: menuStep(); break;
      case kClosing: animateClose(); break;
      default: break;
    }
  }
  if ((passFlags & 0x8) != 0 && mState != kClosed && mScreen != nullptr) {
    const float f = mWorld->widescreenFactor();
    // The mask is widened about its centre for this draw only and restored after it; otherwise it
    // would grow with each frame. With a factor of 1.25, edges 0 and 600 become -76 and 676, one
    // extra pixel on each side.
    ZTLRect saved = mMask != nullptr ? mMask->mRect : ZTLRect();
    if (f != 1.0f && mMask != nullptr) {
      const float c = static_cast<float>(saved.x1 + saved.x2) / 2.0f;
      const float hw = f * static_cast<float>(saved.x2 - saved.x1) / 2.0f;
      mMask->mRect.x1 = static_cast<std::int32_t>(c - hw - 1.0f);
      mMask->mRect.x2 = static_cast<std::int32_t>(c + hw + 1.0f);
    }
    drawScreenInPass(mScreen, context);
    if (mMask != nullptr) mMask->mRect = saved;
  }
}
