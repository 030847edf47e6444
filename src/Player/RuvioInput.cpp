// The player's input: the pad turned into the input record, stick magnitude and direction, the
// input flags, the trigger curve, the turbo dash and the stick history of the spin jump.
#include <cmath>

#include "Camera/PolarSubCamera.h"
#include "Player/Ruvio.h"
#include "Strategic/MathHelpers.h"
#include "System/PlayerPad.h"

namespace {

// Pad action bits the player reads.
constexpr std::uint32_t kPadJump = 0x80, kPadAction = 0x100, kPadSpray = 0x400, kPadTalk = 0x1000,
                        kPadSprayAlt = 0x2000;

// Readings from -7 to 7 give 0; beyond that 6 comes off the size, so 8 gives 2 and 127 gives 121.
// The output therefore steps from 0 straight to 2.
std::int16_t shapeAxis(std::int16_t v) {
  if (v <= -8) return static_cast<std::int16_t>(v + 6);
  if (v >= 8) return static_cast<std::int16_t>(v - 6);
  return 0;
}

}  // namespace

// Two straight ramps meet at the middle level. With thresholds 20, 100 and 180 and a middle level
// of 0.5, a reading of 60 gives 0.25 and 140 gives 0.75. Equal thresholds cannot divide by zero,
// because the earlier returns then skip that ramp.
float TRuvio::triggerLevel(std::uint8_t v) const {
  const ruvio::TControllerParams& c = mParams.mController;
  const std::uint8_t z = c.mAnalogLRToZeroVal.get(), m = c.mAnalogLRToMiddleVal.get(), x = c.mAnalogLRToMaxVal.get();
  const float level = c.mAnalogLRMiddleLevel.get();
  if (v < z) return 0.0f;
  if (v < m) return level * static_cast<float>(v - z) / static_cast<float>(m - z);
  if (v < x) return level + static_cast<float>(v - m) * (1.0f - level) / static_cast<float>(x - m);
  return 1.0f;
}

// The order matters: the sink scales the stick before shaping, the dash may then replace the
// magnitude and direction, and the input flags are raised last from the result. Flags are added to
// mInputFlags and none is cleared here.
void TRuvio::readController() {
  // Without a pad the player reads a neutral one.
  struct {
    float mStick[2] = {}, mTriggers[2] = {};
    std::uint32_t mActions = 0, mActionsStarted = 0;
  } pad;
  if (mPad != nullptr) {
    pad.mStick[0] = mPad->mStick[0];
    pad.mStick[1] = mPad->mStick[1];
    pad.mTriggers[0] = mPad->mTriggers[0];
    pad.mTriggers[1] = mPad->mTriggers[1];
    pad.mActions = mPad->mActions;
    pad.mActionsStarted = mPad->mActionsStarted;
  }
  TRuvioInput& in = mInput;
  in.mStickX = static_cast<std::int16_t>(pad.mStick[0] * 128.0f);
  in.mStickY = static_cast<std::int16_t>(pad.mStick[1] * 128.0f);
  if (mSinkAmount > 0.0f) {
    const ruvio::TGraffitoParams& g = mParams.mGraffito;
    // The factor runs from the maximum at no sink to the minimum at the full sink time: with 0.2,
    // 0.8 and a sink half way, it is 0.5.
    float factor = g.mSinkMoveMin.get() + (g.mSinkMoveMax.get() - g.mSinkMoveMin.get()) *
                                              (1.0f - mSinkAmount / static_cast<float>(g.mSinkTime.get()));
    // Sinking only ever slows the stick; a sink deeper than the sink time cannot turn it round.
    if (!(factor >= 0.0f)) factor = 0.0f;
    if (factor > 1.0f) factor = 1.0f;
    in.mStickX = static_cast<std::int16_t>(static_cast<float>(in.mStickX) * factor);
    in.mStickY = static_cast<std::int16_t>(static_cast<float>(in.mStickY) * factor);
  }
  const std::uint32_t held = pad.mActions, pressed = pad.mActionsStarted;
  in.mHeld = ((held & kPadJump) != 0 ? 0x100u : 0u) | ((held & kPadAction) != 0 ? 0x200u : 0u) |
             ((held & kPadSpray) != 0 ? 0x20u : 0u);
  in.mPressed = ((pressed & kPadJump) != 0 ? 0x100u : 0u) | ((pressed & kPadAction) != 0 ? 0x200u : 0u) |
                ((pressed & kPadSpray) != 0 ? 0x20u : 0u) | ((pressed & kPadTalk) != 0 ? 0x10u : 0u);
  // Triggers are held as 0 to 255; out-of-range readings are clamped before the byte.
  auto raw = [](float v) -> std::uint8_t { return v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<std::uint8_t>(v); };
  in.mRightRaw = raw(pad.mTriggers[1]);
  in.mLeftRaw = raw(pad.mTriggers[0]);
  in.mRightLevel = triggerLevel(in.mRightRaw);
  in.mLeftLevel = triggerLevel(in.mLeftRaw);
  mTriggerLevels[0] = in.mLeftLevel;
  mTriggerLevels[1] = in.mRightLevel;

  float sx = static_cast<float>(shapeAxis(in.mStickX)), sy = static_cast<float>(shapeAxis(in.mStickY));
  float length = std::sqrt(sx * sx + sy * sy);
  // The multiplier is applied to the length alone, so sx and sy keep their size unless the cap
  // below is hit.
  for (std::int32_t i = 0; i < mParams.mController.mLengthMultTimes.get(); ++i) length *= mParams.mController.mLengthMult.get();
  // Dividing by the multiplied length shortens the vector as well. With sx at 121 and a length
  // raised to 133.1, sx becomes about 58.2 while the length reads 64.
  if (length > 64.0f) {
    sx = sx * 64.0f / length;
    sy = sy * 64.0f / length;
    length = 64.0f;
  }
  in.mShapedX = sx;
  in.mShapedY = sy;
  in.mLength = length;
  // Squaring gives finer control near the centre: half the shaped length yields 8, the full length
  // 32.
  const float ratio = length / 64.0f;
  mStickMagnitude = ratio * ratio * 32.0f;
  if (mStickMagnitude > 0.0f) {
    const std::int16_t cameraYaw = gpCamera != nullptr ? gpCamera->mSolver.mYaw : 0;
    // The stick angle is relative to the camera, so its yaw is added; the cast wraps the sum into
    // the 16-bit angle.
    mStickDirection = static_cast<std::int16_t>(atan2S16(-sy, sx) + cameraYaw);
  } else {
    // A neutral stick points where the player already faces, so code that turns toward this
    // direction has nothing to turn.
    mStickDirection = mFacing;
  }

  // The turbo dash.
  const ruvio::TRuvioParams& p = mParams.mRuvio;
  // The raw trigger is tested here, not its curved level, so a pull below the curve's zero
  // threshold still counts.
  const bool dash = mWaterGun.mNozzle == 5 && mSprayState == 0 && pad.mTriggers[1] > 0.0f && mWaterGun.hasWater();
  if (dash) {
    if (mStickMagnitude == 0.0f) mStickDirection = mFacing;
    mDashSpeed += p.mDashAcc.get();
    // The timer runs just on frames that push the speed past 32. The clamp puts it back to 32, so
    // with a positive acceleration each following dash frame passes it again. With a start time of
    // 10, ten such frames fill the timer and the eleventh may ready the dash.
    if (mDashSpeed > 32.0f) {
      mDashSpeed = 32.0f;
      // The counter holds at the start time; the frame after it got there, a firing nozzle readies
      // the dash.
      if (mDashTimer + 1 > p.mDashStartTime.get()) {
        mDashTimer = p.mDashStartTime.get();
        // Testing the flag first makes the change out of the water status happen once per
        // readying, not each frame.
        if ((mFlags & kFlagDashReady) == 0 && mWaterGun.isEmitting()) {
          mFlags |= kFlagDashReady;
          if ((mStatus & kStatusInWater) != 0) changeStatus(0x24D5, 0, false);
        }
      } else {
        ++mDashTimer;
      }
      // This comes after the change above so that it sees the status that change left. In a status
      // other than these two the dash loses its timer and ready flag but keeps its speed.
      if (mStatus != 0x24D5 && mStatus != kStatusWalk) {
        mDashTimer = 0;
        mFlags &= ~kFlagDashReady;
      }
    } else {
      mDashTimer = 0;
      mFlags &= ~kFlagDashReady;
    }
    // The dash speed stands in for the stick, so a dash with a neutral stick still raises kInStick
    // below.
    mStickMagnitude = mDashSpeed;
  } else {
    // After release the speed fades by the brake factor and keeps driving the player until it is
    // down to 0.1; a brake of 0.9 takes 32 to 28.8 in one frame.
    if (mDashSpeed > 0.1f) {
      if (mStickMagnitude == 0.0f) mStickDirection = mFacing;
      mDashSpeed *= p.mDashBrake.get();
      mStickMagnitude = mDashSpeed;
    } else {
      mDashSpeed = 0.0f;
    }
    mDashTimer = 0;
    mFlags &= ~kFlagDashReady;
  }

  if (mStickMagnitude > 0.0f) mInputFlags |= kInStick;
  if ((pressed & kPadJump) != 0) mInputFlags |= kInJump;
  if ((held & kPadJump) != 0) mInputFlags |= kInJumpHeld;
  if ((in.mHeld & 0x200) != 0) mInputFlags |= kInActionHeld;
  if (!isRidingTarbo() && (in.mPressed & 0x200) != 0) mInputFlags |= kInAction | kInActionAir;
  if ((pressed & kPadSprayAlt) != 0 && (mStatus & kStatusAirborne) != 0) mInputFlags |= kInActionAir;
  // The masked comparison needs the backpack flag set and the ready flag clear, so a readied dash
  // hides the spray input.
  if ((mFlags & (kFlagDashReady | kFlagBackpack)) == kFlagBackpack) {
    if ((held & (kPadSpray | kPadSprayAlt)) != 0) mInputFlags |= kInSprayHeld;
    if ((pressed & kPadSpray) != 0) mInputFlags |= kInSprayPressed;
  }
}

// Reads the direction and magnitude readController left, so it has to run after it.
void TRuvio::updateStickHistory() {
  // Letting go of the stick empties the history, so a spin has to be one unbroken movement.
  if (mStickMagnitude <= 0.0f) {
    mStickHistoryCount = 0;
    return;
  }
  const std::int32_t keep = mParams.mController.mStickRotateTime.get();
  if (mStickHistoryCount == 0) mHistoryFacing = mFacing;
  mStickHistory[mStickHistoryCount] = mStickDirection;
  ++mStickHistoryCount;
  // The oldest direction drops out when the list fills: with a rotate time of 10, the tenth entry
  // shifts the rest down and the count returns to 9.
  if (mStickHistoryCount >= keep) {
    for (std::int32_t i = 0; i < keep; ++i) mStickHistory[i] = mStickHistory[i + 1];
    mStickHistoryCount = static_cast<std::uint8_t>(keep - 1);
  }
}

void TRuvio::clearStickHistory() {
  for (std::int16_t& a : mStickHistory) a = 0;
  mStickHistoryCount = 0;
  mHistoryFacing = 0;
}

namespace {

struct SpinSteps {
  bool spin = false;
  std::int32_t forward = 0, backward = 0;
};

// A spin needs a direction in each quarter of the circle, and the last entry serves just as the
// end of a step, so five entries are the least. Steps compare signed angles, so the one crossing
// 0x8000 counts the wrong way and the majority decides. For 0x0000, 0x4000, 0x8000, 0xC000, 0x0000
// all four bits are set, with three steps forward and one backward. Equal neighbours count as
// backward.
SpinSteps scanSpin(const std::int16_t* history, std::int32_t count) {
  SpinSteps s;
  std::uint32_t quarters = 0;
  for (std::int32_t i = 0; i + 1 < count; ++i) {
    const std::int16_t a = history[i], b = history[i + 1];
    if (a >= b) ++s.backward;
    else ++s.forward;
    const std::uint16_t u = static_cast<std::uint16_t>(a);
    if (u >= 0xA000 && u <= 0xE000) quarters |= 1;
    else if (u >= 0x6001 && u <= 0x9FFF) quarters |= 2;
    else if (u >= 0x2000 && u <= 0x6000) quarters |= 4;
    else quarters |= 8;
  }
  s.spin = quarters == 0xF;
  return s;
}

}  // namespace

// True means the stick made a spin, even if the status forbids the jump; callers then skip their
// ordinary jump. A tie between the step counts picks 0x895.
bool TRuvio::trySpinJump() {
  if (mStickHistoryCount < 2) return false;
  const SpinSteps s = scanSpin(mStickHistory, mStickHistoryCount);
  if (!s.spin) return false;
  const std::uint32_t code = s.forward > s.backward ? 0x896 : 0x895;
  if ((mStatus & kStatusBusy) != 0 || mStatus == kStatusDying || mStatus == code || isLockedArea()) return true;
  const std::uint32_t result = startJump(code, 0);
  mPrevStatus = mStatus;
  mStatus = result;
  mStatusPhase = mStatusTimer = 0;
  mStatusArg = 0;
  return true;
}

// The kind is 2 for a forward spin, 3 for a backward one or a tie, and 4 for none, the same split
// trySpinJump uses. The pointer may be null.
bool TRuvio::checkSpin(std::int32_t* kind) const {
  SpinSteps s;
  if (mStickHistoryCount >= 2) s = scanSpin(mStickHistory, mStickHistoryCount);
  if (!s.spin) {
    if (kind != nullptr) *kind = 4;
    return false;
  }
  if (kind != nullptr) *kind = 2 + (s.backward >= s.forward ? 1 : 0);
  return true;
}
