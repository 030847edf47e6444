// Oscillator evaluation: walks a definition's table one audio update at a time.
#include "Zsound/ZSIOscillator.h"

#include <algorithm>
#include <cmath>

#include "Zsound/ZSIDspVoice.h"

namespace {

// The fade used by a stop: linear to 0 over 15 time units, then off. With one subframe per update
// that is 0.667 * 15, about 10 updates.
constexpr ZSIOscPoint kStopTable[2] = {{0, 15, 0}, {15, 0, 0}};
// A table of jumps between points without time is cut off after this many reads in one update.
constexpr int kMaxPointReads = 64;

// Three falling shapes from 1 to 0 in 16 steps, curve k in row k - 1. At entry 4 the first gives
// sqrt(0.75) = 0.866 and the second 0.75 * 0.75 = 0.5625.
struct Curves {
  float c[3][17];
  Curves() {
    static constexpr float kThird[17] = {1.0f,    0.97049f, 0.78127f, 0.54628f, 0.39979f, 0.28931f,
                                         0.2121f, 0.15748f, 0.11261f, 0.08179f, 0.05799f, 0.04364f,
                                         0.03082f, 0.02371f, 0.01526f, 0.00916f, 0.0f};
    for (int k = 0; k <= 16; ++k) {
      const float f = static_cast<float>(16 - k) / 16.0f;
      c[0][k] = std::sqrt(f);
      c[1][k] = f * f;
      c[2][k] = kThird[k];
    }
  }
};
const Curves& CurveTables() {
  static const Curves curves;
  return curves;
}

float Interpolated(int curve, float x) {
  const float* t = CurveTables().c[curve - 1];
  int i = static_cast<int>(x);
  // Stopping at 15 keeps t[i + 1] inside the 17 entries; x = 16 then gives a fraction of 1 and
  // yields the last entry.
  i = std::clamp(i, 0, 15);
  const float frac = x - static_cast<float>(i);
  return t[i] + (t[i + 1] - t[i]) * frac;
}

float Output(const ChannelOscillator* osc) { return osc->mValue * osc->mDef->mScale + osc->mDef->mOffset; }

}  // namespace

float oscCurveEntry(int curve, int i) { return CurveTables().c[curve - 1][i]; }

float oscTimeToUpdates(float time) {
  // At least 1, so the division holds even when no subframes are reported. 600 units take about
  // 400 updates at one subframe per update and about 80 at five.
  const float perUpdate = static_cast<float>(std::max<std::uint32_t>(1, dspSubframesPerUpdate()));
  return 32028.5f / 80.0f / 600.0f * time / perUpdate;
}

std::uint16_t oscTableLength(const ZSIOscPoint* points, std::uint32_t limit) {
  if (points == nullptr) return 0;
  for (std::uint32_t i = 0; i < limit; ++i) {
    if (points[i].mMode >= kOscTableEnd) return static_cast<std::uint16_t>(i + 1);
  }
  return 0;
}

void oscillatorReset(ChannelOscillator* osc) {
  *osc = ChannelOscillator{};
  osc->mState = kOscReset;
}

void oscillatorStart(ChannelOscillator* osc) {
  osc->mState = kOscRunning;
  osc->mReleaseTime = 0;
  if (osc->mDef != nullptr && osc->mDef->mAttack != nullptr) {
    osc->mIndex = 0;
    osc->mTarget = 0.0f;
    // With a positive rate, a negative time left makes the first oscillatorValue call read point 0
    // at once, starting from the target of 0 set above.
    osc->mTimeLeft = -osc->mDef->mRate;
  } else {
    // Without an attack table the note sounds at its full level from the start; a value of 0
    // would leave every such note (percussion, the built-in oscillator sources) silent.
    osc->mValue = 1.0f;
    osc->mTarget = 1.0f;
    osc->mTimeLeft = 0.0f;
    osc->mLength = 0.0f;
    osc->mStep = 0.0f;
  }
}

// Advances one update and returns the scaled value. When a segment's time is used up, the loop
// reads points until one takes time, holds or ends the table; the value is then worked out from
// the time left in the segment.
float oscillatorValue(ChannelOscillator* osc) {
  if (osc->mDef == nullptr) {
    osc->mValue = 1.0f;
    return 1.0f;
  }
  if (osc->mState == kOscOff) return 1.0f;
  if (osc->mState == kOscReset) osc->mState = kOscRunning;
  if (osc->mState == kOscHolding) return Output(osc);
  const ZSIOscillatorDef* def = osc->mDef;
  const ZSIOscPoint* table = nullptr;
  std::uint16_t count = 0;
  switch (osc->mState) {
    case kOscRunning:
    case kOscFading:
      table = def->mAttack;
      count = def->mAttackCount;
      break;
    case kOscReleaseTable:
      table = def->mRelease;
      count = def->mReleaseCount;
      break;
    case kOscStopping:
      table = kStopTable;
      count = 2;
      break;
    default:
      return Output(osc);
  }
  if (table == nullptr && osc->mState != kOscFading) return Output(osc);
  // A stop ignores the definition's rate, so a slow or zero rate cannot stretch it.
  osc->mTimeLeft -= osc->mState == kOscStopping ? 1.0f : def->mRate;
  int reads = 0;
  while (!(osc->mTimeLeft > 0.0f)) {
    // The finished segment lands exactly on its target, which is also where the next one starts.
    osc->mValue = osc->mTarget;
    if (osc->mState == kOscFading) {
      osc->mState = kOscOff;
      break;
    }
    if (osc->mIndex >= count || ++reads > kMaxPointReads) {
      // Past the table's end, or jumps that never let time pass: the value holds.
      osc->mState = kOscHolding;
      return Output(osc);
    }
    const ZSIOscPoint& p = table[osc->mIndex];
    if (p.mMode == 13) {
      // A negative target wraps to a large index (-1 becomes 65535), so the check against count
      // turns it into a hold.
      osc->mIndex = static_cast<std::uint16_t>(p.mValue);
      continue;
    }
    if (p.mMode == 14) {
      osc->mState = kOscHolding;
      return Output(osc);
    }
    if (p.mMode >= kOscTableEnd) {
      osc->mState = kOscOff;  // 15, and the modes 11, 12 and above that end a table too
      break;
    }
    osc->mCurve = static_cast<std::uint8_t>(p.mMode);
    osc->mTarget = static_cast<float>(p.mValue) / 32768.0f;
    ++osc->mIndex;
    if (p.mTime != 0) {
      osc->mLength = osc->mTimeLeft = oscTimeToUpdates(static_cast<float>(p.mTime));
      const float delta = osc->mTarget - osc->mValue;
      // mStep has two meanings: the whole change for curves 1 to 3, the change per update
      // otherwise. Going linearly from 0 to 0.5 in 10 updates gives 0.05; with 4 updates left the
      // value is 0.5 - 0.05 * 4 = 0.3.
      osc->mStep = osc->mCurve >= 1 && osc->mCurve <= 3 ? delta : delta / osc->mLength;
      // A negative time counts as none, so the loop goes on to the next point in this update.
      if (!(osc->mTimeLeft > 0.0f)) osc->mTimeLeft = 0.0f;
    }
  }
  if (osc->mState == kOscOff) return Output(osc);
  if (def->mScale == 0.0f) return def->mOffset;
  if (osc->mLength == 0.0f) {
    osc->mValue = osc->mTarget;
  } else if (osc->mCurve >= 1 && osc->mCurve <= 3 && osc->mStep != 0.0f) {
    const float ratio = osc->mTimeLeft / osc->mLength;
    // The curves only fall, so a rising segment reads them backwards. Halfway through with curve
    // 2, both directions read entry 8, 0.25: a fall from 1 to 0 and a rise from 0 to 1 are both at
    // 0.25.
    if (osc->mStep < 0.0f) {
      const float c = Interpolated(osc->mCurve, (1.0f - ratio) * 16.0f);
      osc->mValue = osc->mTarget + std::fabs(c * osc->mStep);
    } else {
      const float c = Interpolated(osc->mCurve, ratio * 16.0f);
      osc->mValue = osc->mTarget - osc->mStep + std::fabs(c * osc->mStep);
    }
  } else {
    osc->mValue = osc->mTarget - osc->mStep * osc->mTimeLeft;
  }
  return Output(osc);
}

float oscillatorCurrent(ChannelOscillator* osc) {
  if (osc->mDef == nullptr || osc->mState == kOscOff) return 1.0f;
  if (osc->mState == kOscReset) osc->mState = kOscRunning;
  return Output(osc);
}

void oscillatorRelease(ChannelOscillator* osc) {
  if (osc->mState == kOscStopping || osc->mDef == nullptr) return;
  const ZSIOscillatorDef* def = osc->mDef;
  // When both phases share one table, the walk goes on from the current index; otherwise it
  // restarts at point 0. The target is set to the current value because the next evaluation copies
  // target to value, which would otherwise jump.
  if (def->mAttack != def->mRelease) {
    osc->mIndex = 0;
    osc->mTimeLeft = 0.0f;
    osc->mTarget = osc->mValue;
  }
  if (def->mRelease != nullptr && osc->mReleaseTime == 0) {
    osc->mState = kOscReleaseTable;
    return;
  }
  // A set release time takes precedence over the release table. 0x4010, for instance, is curve 1
  // over 16 units; with neither a time nor a table, 16 units and a linear fade are used.
  std::uint16_t time = osc->mReleaseTime;
  if (def->mRelease == nullptr && time == 0) time = 16;
  osc->mState = kOscFading;
  osc->mCurve = static_cast<std::uint8_t>(time >> 14);
  // At least one update, so the division by mLength below cannot be by zero.
  osc->mLength = osc->mTimeLeft = std::max(1.0f, oscTimeToUpdates(static_cast<float>(time & 0x3FFF)));
  osc->mTarget = 0.0f;
  osc->mStep = osc->mCurve != 0 ? -osc->mValue : -osc->mValue / osc->mLength;
}

void oscillatorStop(ChannelOscillator* osc) {
  // A repeated stop must not restart the fade.
  if (osc->mState == kOscStopping) return;
  osc->mIndex = 0;
  osc->mTimeLeft = 0.0f;
  osc->mTarget = osc->mValue;
  osc->mState = kOscStopping;
}
