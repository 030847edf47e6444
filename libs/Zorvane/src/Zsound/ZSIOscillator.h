// Modulation oscillators of a channel or a track: a definition (bank or sequence data) and the
// state that walks its attack and release tables once per audio update.
#pragma once

#include <cstdint>

// One table point, host order. Modes: 0..3 move to value / 32768 with curve 0 (linear) .. 3,
// 13 jumps to point `value`, 14 holds, 15 ends; a table ends with its first point of mode 11 or more.
struct ZSIOscPoint {
  std::int16_t mMode;
  std::int16_t mTime;
  std::int16_t mValue;
};
inline constexpr std::int16_t kOscTableEnd = 11;
inline constexpr std::uint32_t kOscTableMaxPoints = 32;

struct ZSIOscillatorDef {
  std::uint8_t mTarget = 0;  // 0 volume, 1 pitch, 2 pan, 3 effect send, 4 surround
  float mRate = 1.0f;
  const ZSIOscPoint* mAttack = nullptr;
  const ZSIOscPoint* mRelease = nullptr;
  float mScale = 1.0f;
  float mOffset = 0.0f;
  // Points of each table, its end point included; a jump or a read never leaves them.
  std::uint16_t mAttackCount = 0;
  std::uint16_t mReleaseCount = 0;
};

enum : std::uint8_t {
  kOscOff = 0,
  kOscReset = 1,
  kOscRunning = 2,
  kOscHolding = 3,
  kOscReleaseTable = 4,
  kOscStopping = 5,
  kOscFading = 6,
};

struct ChannelOscillator {
  const ZSIOscillatorDef* mDef = nullptr;
  std::uint8_t mState = kOscReset;
  std::uint8_t mCurve = 0;
  std::uint16_t mIndex = 0;
  float mTimeLeft = 0.0f;
  float mValue = 0.0f;
  float mTarget = 0.0f;
  float mStep = 0.0f;
  std::uint16_t mReleaseTime = 0;  // bits 0-13 time, bits 14-15 curve
  float mLength = 0.0f;
};

// Number of points of a table up to and including its first point of mode 11 or more, at most
// `limit`; 0 when no end point lies within the limit.
std::uint16_t oscTableLength(const ZSIOscPoint* points, std::uint32_t limit);

void oscillatorReset(ChannelOscillator* osc);
void oscillatorStart(ChannelOscillator* osc);
float oscillatorValue(ChannelOscillator* osc);
float oscillatorCurrent(ChannelOscillator* osc);
void oscillatorRelease(ChannelOscillator* osc);
void oscillatorStop(ChannelOscillator* osc);

// Updates of the segment whose table time is `time` units (1/600 s) at the current update rate.
float oscTimeToUpdates(float time);
// Curve k (1..3) at entry i (0..16).
float oscCurveEntry(int curve, int i);
