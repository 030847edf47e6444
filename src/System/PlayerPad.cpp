// The player pad's per-frame update.
#include "System/PlayerPad.h"

#include "Camera/PolarSubCamera.h"
#include "StandIn/StandIns.h"
#include "System/RenderMode.h"

namespace {

// Turns raw buttons and sticks into a word of action bits plus stick and trigger values. update()
// saves the last word, clears it, refills it in the branch that mMode selects and then compares
// both words for the start and end edges. act() needs that saved word to carry held buttons over.
constexpr std::uint32_t kDirections = TPlayerPad::kLeft | TPlayerPad::kRight | TPlayerPad::kDown | TPlayerPad::kUp;
constexpr std::uint32_t kRepeatMask = 0x0F00000F;

}  // namespace

void TPlayerPad::init() {
  const float sixtieths = getSixtiethsPerFrame();
  // The casts truncate: 2.0 sixtieths a frame give a delay of 10 and a rate of 3 frames, 2.4 give
  // 8 and 2.
  setButtonRepeat(kRepeatMask, static_cast<std::uint32_t>(20.0f / sixtieths),
                  static_cast<std::uint32_t>(6.0f / sixtieths));
  mStickFade = 0;
  mLockFrames = 0;
}

void TPlayerPad::act(std::uint32_t buttons, std::uint32_t action, std::uint32_t previous) {
  // A held button counts only if its action was already set. A held while a menu closes had 0x20,
  // not 0x80, so play ignores it until a new press.
  if ((mButtons.pressed & buttons) != 0 || ((mButtons.held & buttons) != 0 && (previous & action) != 0)) {
    mActions |= action;
  }
}

void TPlayerPad::update() {
  // The count drops before the test, so a value of 1 no longer locks this update.
  if (mLockFrames > 0) --mLockFrames;
  const bool locked = mLockFrames != 0;

  const bool wasActive = mMoveActive != 0;
  // Movement starts above 0.5 and lasts until the stick falls to 0.25 or less; 0.4 keeps it going
  // but cannot start it.
  const float threshold = wasActive ? 0.25f : 0.5f;
  const bool active = (mButtons.held & kDirections) != 0 || mMainStick.magnitude > threshold;
  mMoveActive = active ? 1 : 0;
  mMoveStarted = active && !wasActive ? 1 : 0;
  mMoveEnded = !active && wasActive ? 1 : 0;

  for (float* pair : {mStick, mTriggers, mStickRaw, mCStick, mMenuStick}) pair[0] = pair[1] = 0.0f;
  const std::uint32_t previous = mActions;
  mActions = 0;

  act(kStart, 0x1, previous);
  const std::uint32_t repeated = mButtons.repeated;
  auto triggers = [this] {
    mTriggers[0] = static_cast<float>(mButtons.triggerL);
    mTriggers[1] = static_cast<float>(mButtons.triggerR);
  };
  bool tail = false;
  if ((mMode & kModePaused) != 0) {
    act(kA, 0x20, previous);
    act(kB, 0x40, previous);
    mMenuStick[0] = mMainStick.x;
    mMenuStick[1] = mMainStick.y;
  } else if ((mMode & kModeMenu) != 0) {
    if ((repeated & (kUp | kStickUp)) != 0) mActions |= 0x2;
    if ((repeated & (kDown | kStickDown)) != 0) mActions |= 0x4;
    if ((repeated & (kLeft | kStickLeft)) != 0) mActions |= 0x8;
    if ((repeated & (kRight | kStickRight)) != 0) mActions |= 0x10;
    act(kA, 0x20, previous);
    act(kB, 0x40, previous);
  } else if ((mMode & kModePlay) == 0) {
  } else if ((mMode & kModeFirstPerson) != 0) {
    if ((repeated & (kUp | kStickUp)) != 0) mActions |= 0x80000;
    if ((repeated & (kDown | kStickDown)) != 0) mActions |= 0x100000;
    act(kA, 0x20000, previous);
    act(kB, 0x40000, previous);
    triggers();
    act(kR, 0x400, previous);
    act(kZ, 0x1000, previous);
    act(kL, 0x2000, previous);
  } else if ((mMode & kModePlayOff) != 0 || locked) {
  } else if (gpCamera != nullptr && isLNormalKind(gpCamera->mKind)) {
    triggers();
    act(kR, 0x400, previous);
    act(kZ, 0x1000, previous);
    act(kL, 0x2000, previous);
    mStickRaw[0] = mMainStick.x;
    mStickRaw[1] = mMainStick.y;
    act(kA | kB, 0x10000, previous);
    act(kY, 0x4000, previous);
    tail = true;
  } else {
    // The fade counts down only in this branch, so it stands still during menus.
    getStickFaded(mStick);
    triggers();
    act(kA, 0x80, previous);
    if ((mMode & kModeBSpecial) != 0) {
      act(kB, 0x800, previous);
    } else if ((mMode & kModeBOff) == 0) {
      act(kB, 0x100, previous);
    }
    act(kR, 0x400, previous);
    act(kZ, 0x1000, previous);
    act(kL, 0x2000, previous);
    mCStick[0] = mSubStick.x;
    mCStick[1] = mSubStick.y;
    standin::applyCameraOptions(&mCStick[0], &mCStick[1]);
    act(kY, 0x4000, previous);
    act(kL, 0x8000, previous);
    tail = true;
  }
  if (tail) {
    // Movement that began in another mode lacks 0x200 in the previous word, so it must stop and
    // start again to set the action here.
    if (mMoveStarted != 0 || ((previous & 0x200) != 0 && active)) mActions |= 0x200;
    act(kX, 0x200000, previous);
  }
  mActionsStarted = mActions & ~previous;
  mActionsEnded = previous & ~mActions;
}

void TPlayerPad::getStickFaded(float out[2]) {
  const std::uint16_t n = mStickFade;
  if (n > 0) --mStickFade;
  float scale = 1.0f;
  if (n > 21) {
    scale = 0.0f;
  } else if (n > 1) {
    // From 60, 39 calls give zero; then 21 gives 0.05 and 2 gives 1.0.
    scale = static_cast<float>(22 - n) * 0.05f;
  }
  out[0] = mMainStick.x * scale;
  out[1] = mMainStick.y * scale;
}
