// The rumble manager: named vibration curves started by game code, with a strength the caller
// keeps updating or a world position whose strength falls with the player's distance, turned each
// frame into motor commands for the controllers by pulse-density modulation. Long strong rumbling
// mutes a controller for a while. Game thread only.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

inline constexpr std::int32_t kRumbleTypeCount = 25;
// Types 0 to 22 have names; 23 and 24 are started by number only.
inline constexpr std::int32_t kRumbleNamedTypes = 23;
inline constexpr std::uint32_t kRumbleChannels = 32;
inline constexpr std::uint32_t kRumblePorts = 4;

struct TRumbleCurve {
  std::int32_t mCount;
  const float* mTimes;   // seconds
  const float* mValues;  // 0 to 1
};
// The 25 curves, by type.
const TRumbleCurve* getRumbleCurves();

// The type with that name among the named ones, -1 when none.
std::int32_t getRumbleTypeFromName(const char* name);
// The name of a type for messages; "Invalid RumbleType" outside the named ones.
const char* getRumbleTypeName(std::int32_t type);

struct TRumbleChannel {
  float mTime = 0.0f;  // seconds since the start of the current pass
  float mLevel = 0.0f;
  std::int32_t mType = -1;
  std::int32_t mPassesLeft = 0;  // negative: for ever
  const float* mStrength = nullptr;
  const Vec* mSource = nullptr;
  const TRumbleCurve* mCurve = nullptr;  // null: free
  void* mSpare = nullptr;
};

struct TRumbleChannelSet {
  float mOutput = 0.0f;
  TRumbleChannel mChannels[kRumbleChannels];
  std::uint32_t mStrongFrames = 0;
  std::uint16_t mCoolDown = 0;
  std::uint8_t mMuted = 0;
};

struct TRumbleMotor {
  float mLevel = 0.0f;
  float mAccumulator = 0.0f;
  std::int32_t mPort = 0;
};

class TRumbleManager {
public:
  enum : std::int32_t { kMotorStop = 0, kMotorRumble = 1, kMotorHardStop = 2 };

  // A channel set and a motor for each port whose flag is set.
  explicit TRumbleManager(const bool padEnabled[4]);
  TRumbleManager(const TRumbleManager&) = delete;
  TRumbleManager& operator=(const TRumbleManager&) = delete;

  void init();
  void reset();
  void setEnabled(std::uint16_t value);

  // Starts on port 0. `strength` (clamped to 0..1 each frame) or `position` must stay valid while
  // the rumble runs. Types outside the 25 curves are refused with a message. Nothing happens while
  // paused or disabled, or when all 32 channels are busy.
  void start(std::int32_t type, const float* strength);
  void startAtPos(std::int32_t type, const Vec* position);
  // `passes` negative: repeats for ever.
  void startLoop(std::int32_t type, std::int32_t passes, const float* strength);
  void startLoopAtPos(std::int32_t type, std::int32_t passes, const Vec* position);
  void stop(std::int32_t type);
  void clearAll();

  void stopMotors();
  void resume();
  // Once per game frame (the in-stage and movie directors).
  void update();

  std::uint8_t mPaused = 0;
  float mBoost = 0.0f;
  std::uint16_t mEnabled = 0;
  std::uint8_t mHardStop = 0;
  TRumbleMotor* mMotors[kRumblePorts] = {};
  TRumbleChannelSet* mChannelSets[kRumblePorts] = {};
  const TRumbleCurve* mCurves = nullptr;

private:
  void startChannel(std::int32_t type, std::int32_t passes, const float* strength, const Vec* position);
  float evaluate(TRumbleChannel& channel, float frameRate) const;
  void drivePort(std::uint32_t port);
  static void clearChannels(TRumbleChannelSet& set);

  TRumbleMotor mMotorStore[kRumblePorts];
  TRumbleChannelSet mChannelStore[kRumblePorts];
};
