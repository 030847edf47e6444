// Rumble curves and the manager's frame: evaluate every running curve, take the strongest per
// port, shape it and drive the motor by pulse density.
#include "Strategic/Rumble.h"

#include "Player/RuvioAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "StandIn/StandIns.h"
#include "System/RenderMode.h"
#include "port/haptics.h"

namespace {

// The index is the rumble type. Types 23 and 24 have curves but no name, so they can be started
// only by number.
constexpr const char* kNames[kRumbleNamedTypes] = {
    "RUVIO_HIPDROP",     "RUVIO_DAMAGE",      "RUVIO_LANDING",   "RUVIO_0_1SEC_FULL",  "RUVIO_HIP_ATTACK2",
    "RUVIO_DAMAGE2",     "RUVIO_RUMBLE_06",   "RUVIO_RUMBLE_07", "RUVIO_1SEC_SIN",     "RUVIO_1SEC_SIN_HALF",
    "RUVIO_RUMBLE_10",   "RUVIO_RUMBLE_11",   "RUVIO_RUMBLE_12", "RUVIO_RUMBLE_13",    "RUVIO_RUMBLE_14",
    "RUVIO_RUMBLE_15",   "RUVIO_RUMBLE_16",   "RUVIO_RUMBLE_17", "RUVIO_RUMBLE_18",    "MAPOBJ_APPEAR",
    "RUVIO_WEAK",        "RUVIO_HARD",        "RUVIO_ELECTRIC_DAMAGE",
};

// Distances of a positional rumble: full strength up to the near one, none from the far one.
constexpr float kNearDistance = 300.0f;
// Strength falls in a straight line between the two distances: at 1800 it is 1 - 1500 / 3000 =
// 0.5.
constexpr float kFarDistance = 3300.0f;
// A port whose strongest level exceeds this keeps its cool-down running; frames with a running
// cool-down count as strong, and more than kStrongFrameLimit of them mute the port.
constexpr float kStrongLevel = 0.5f;
// One strong frame therefore counts as 80 strong frames, and strong pulses less than 80 frames
// apart form one unbroken run.
constexpr std::uint16_t kCoolDownFrames = 80;
constexpr std::uint32_t kStrongFrameLimit = 900;
constexpr float kResumeBoost = 0.5f;

// Curves with fixed points.
constexpr float kHipDropT[] = {0.0f, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.25f, 0.33f, 0.4f, 0.5f, 0.6f};
// Each value belongs to the time at the same index. The time 0.25 appears twice, with 0.0 and then
// 0.6, which makes the level jump instead of ramping.
constexpr float kHipDropV[] = {1.0f, 1.0f, 1.0f, 0.9f, 0.0f, 0.0f, 0.6f, 0.6f, 0.5f, 0.2f, 0.0f};
constexpr float kLandingT[] = {0.0f, 0.1f};
constexpr float kLandingV[] = {0.8f, 0.6f};
constexpr float kFullT[] = {0.0f, 0.1f};
constexpr float kFullV[] = {1.0f, 1.0f};
constexpr float kHipAttack2T[] = {0.0f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.5f};
constexpr float kHipAttack2V[] = {1.0f, 1.0f, 0.0f, 0.8f, 0.8f, 0.0f, 0.0f};
constexpr float kRumble06T[] = {0.0f, 0.02f, 0.15f, 0.17f, 0.3f, 0.32f, 0.45f, 0.47f, 0.49f, 0.5f};
constexpr float kRumble06V[] = {0.0f, 0.85f, 0.85f, 0.45f, 0.45f, 0.25f, 0.25f, 0.1f, 0.0f, 0.0f};
constexpr float kSinT[] = {0.0f, 0.3f, 0.5f, 0.7f};
constexpr float kSinV[] = {1.0f, 0.5f, 0.35f, 0.5f};
constexpr float kSinHalfV[] = {0.5f, 0.24f, 0.18f, 0.23f};
// A single point at time 0: the level is 0 and the curve is already past its end on its first
// frame.
constexpr float kSilentT[] = {0.0f};
constexpr float kSilentV[] = {0.0f};
constexpr float kAppearT[] = {0.0f, 0.11f, 0.2f, 0.32f, 0.4f};
constexpr float kAppearV[] = {0.6f, 0.4f, 0.6f, 0.4f, 0.6f};
// The end lies a little above 1/60. At 60 frames a second the first step falls just short of it
// and the second passes it.
constexpr float kOneFrameT[] = {0.0f, 0.0166667f};
constexpr float kWeakV[] = {0.5f, 0.5f};
constexpr float kHardV[] = {0.75f, 0.75f};
constexpr float kElectricT[] = {0.0f, 2.0f};
constexpr float kElectricV[] = {0.75f, 0.75f};

// Pulse trains: each pulse rises at its start, holds, drops to 0 and rests until the next one.
struct PulseTrain {
  // add does not check this capacity. The longest train built below has 77 points, so more pulses
  // or points per pulse may need larger arrays.
  float times[80];
  float values[80];
  std::int32_t count = 0;
  void add(float t, float v) {
    times[count] = t;
    values[count] = v;
    ++count;
  }
};

// n pulses of period `length / n`, each (start, a) (start + on, a) (start + on, 0) (end, 0).
PulseTrain Pulses(std::int32_t n, float length, float on, const float* amplitudes, bool leadingPoint) {
  // Six pulses over 1.4 with `on` 0.1 have a period of about 0.233: the second rises at 0.233,
  // holds until 0.333, drops to 0 there and rests until 0.467.
  PulseTrain p;
  if (leadingPoint) p.add(0.0f, 0.0f);
  const float period = length / static_cast<float>(n);
  for (std::int32_t k = 0; k < n; ++k) {
    const float s = period * static_cast<float>(k);
    const float a = amplitudes[k];
    // With a leading point the pulse ramps up over 0.02 instead of jumping. `on` still counts from
    // the start of the period, so the hold is 0.02 shorter.
    p.add(s + (leadingPoint ? 0.02f : 0.0f), a);
    p.add(s + on, a);
    p.add(s + on, 0.0f);
    // The last point takes `length` itself, so rounding in the period can't shift the end of the
    // curve.
    p.add(k + 1 == n ? length : s + period, 0.0f);
  }
  return p;
}

// The rows point into the trains of the same object, so it must stay where it was built; a copy's
// rows would still point into the original. The trains have to be complete before the rows are
// filled, because each row takes its point count at that moment.
struct Curves {
  PulseTrain damage, damage2, rumble07, long23, long24;
  TRumbleCurve rows[kRumbleTypeCount];

  Curves() {
    const float six[] = {1.0f, 0.85f, 0.7f, 0.55f, 0.4f, 0.25f};
    damage = Pulses(6, 1.4f, 0.1f, six, false);  // 24 points
    // 21 points: a first full point, then five pulses fading to nothing.
    const float five[] = {1.0f, 0.8f, 0.6f, 0.4f, 0.2f};
    damage2.add(0.0f, 1.0f);
    // Each pass ends one pulse and starts the next: at k = 0 the level drops at 0.1, rests until
    // 0.28 and jumps to 0.8. The last pass ends on two zero points at 1.4.
    for (std::int32_t k = 0; k < 5; ++k) {
      const float s = 0.28f * static_cast<float>(k);
      damage2.add(s + 0.1f, five[k]);
      damage2.add(s + 0.1f, 0.0f);
      damage2.add(k == 4 ? 1.4f : s + 0.28f, 0.0f);
      damage2.add(k == 4 ? 1.4f : s + 0.28f, k == 4 ? 0.0f : five[k + 1]);
    }
    const float four[] = {0.8f, 0.8f, 0.8f, 0.8f};
    rumble07 = Pulses(4, 1.0f, 0.12f, four, false);  // 16 points
    rumble07.add(1.0f, 0.0f);
    rumble07.add(1.0f, 0.0f);
    rumble07.add(1.0f, 0.0f);
    rumble07.add(1.0f, 0.0f);  // 20 points, the last four holding the rest
    float cycle19[19], cycle9[9];
    for (std::int32_t k = 0; k < 19; ++k) cycle19[k] = (k % 3 == 0) ? 0.4f : (k % 3 == 1) ? 0.7f : 1.0f;
    for (std::int32_t k = 0; k < 9; ++k) cycle9[k] = (k % 2 == 0) ? 1.0f : 0.5f;
    long23 = Pulses(19, 11.0f, 0.3f, cycle19, true);  // 77 points
    long24 = Pulses(9, 5.68f, 0.3f, cycle9, true);    // 37 points

    auto fixed = [](const float* t, const float* v, std::int32_t n) { return TRumbleCurve{n, t, v}; };
    auto train = [](const PulseTrain& p) { return TRumbleCurve{p.count, p.times, p.values}; };
    rows[0] = fixed(kHipDropT, kHipDropV, 11);
    rows[1] = train(damage);
    rows[2] = fixed(kLandingT, kLandingV, 2);
    rows[3] = fixed(kFullT, kFullV, 2);
    rows[4] = fixed(kHipAttack2T, kHipAttack2V, 7);
    rows[5] = train(damage2);
    rows[6] = fixed(kRumble06T, kRumble06V, 10);
    rows[7] = train(rumble07);
    rows[8] = fixed(kSinT, kSinV, 4);
    rows[9] = fixed(kSinT, kSinHalfV, 4);
    for (std::int32_t t = 10; t <= 18; ++t) rows[t] = fixed(kSilentT, kSilentV, 1);
    rows[19] = fixed(kAppearT, kAppearV, 5);
    rows[20] = fixed(kOneFrameT, kWeakV, 2);
    rows[21] = fixed(kOneFrameT, kHardV, 2);
    rows[22] = fixed(kElectricT, kElectricV, 2);
    rows[23] = train(long23);
    rows[24] = train(long24);
  }
};

// The value at `time`: the last segment whose start lies below it, interpolated (and extrapolated
// past the last point); a zero-length segment gives its end value.
float CurveValue(const TRumbleCurve& c, float time) {
  // A curve with one point has no segment to interpolate.
  if (c.mCount <= 1) return c.mCount == 1 ? c.mValues[0] : 0.0f;
  std::int32_t i = 0;
  // The times never decrease, so the last match is the segment wanted. Of two points at the same
  // time the later one wins once `time` has passed them, which gives the jump.
  for (std::int32_t k = 0; k + 1 < c.mCount; ++k) {
    if (c.mTimes[k] < time) i = k;
  }
  const float t0 = c.mTimes[i], t1 = c.mTimes[i + 1];
  const float v0 = c.mValues[i], v1 = c.mValues[i + 1];
  // Reached when the last two points share a time and `time` is past them, as at 1.4 in damage2.
  // Dividing would be by zero.
  if (t1 == t0) return v1;
  // On the MAPOBJ_APPEAR curve, time 0.055 is halfway from 0.6 to 0.4 and gives 0.5. Past the end
  // of a falling last segment the result can be negative; drivePort ignores such levels.
  return v0 + (v1 - v0) * (time - t0) / (t1 - t0);
}

void FreeChannel(TRumbleChannel& c) { c = TRumbleChannel{}; }

}  // namespace

// Built on the first call and kept until the program ends, so channels can hold pointers into the
// table.
const TRumbleCurve* getRumbleCurves() {
  static const Curves curves;
  return curves.rows;
}

// The match is exact, including case. The -1 for an unknown name can be passed on: startChannel
// reports and rejects it.
std::int32_t getRumbleTypeFromName(const char* name) {
  if (name == nullptr) return -1;
  for (std::int32_t t = 0; t < kRumbleNamedTypes; ++t) {
    if (std::strcmp(kNames[t], name) == 0) return t;
  }
  return -1;
}

const char* getRumbleTypeName(std::int32_t type) {
  return type >= 0 && type < kRumbleNamedTypes ? kNames[type] : "Invalid RumbleType";
}

// A port whose pad is not enabled gets neither motor nor channels, which is why the other methods
// test these pointers. They point into the manager's own arrays.
TRumbleManager::TRumbleManager(const bool padEnabled[4]) {
  for (std::uint32_t p = 0; p < kRumblePorts; ++p) {
    if (!padEnabled[p]) continue;
    mMotorStore[p].mPort = static_cast<std::int32_t>(p);
    mMotors[p] = &mMotorStore[p];
    mChannelSets[p] = &mChannelStore[p];
  }
}

void TRumbleManager::clearChannels(TRumbleChannelSet& set) {
  for (TRumbleChannel& c : set.mChannels) FreeChannel(c);
}

// Has to run before any start: without mCurves startChannel returns without doing anything.
void TRumbleManager::init() {
  for (TRumbleChannelSet* set : mChannelSets) {
    if (set != nullptr) clearChannels(*set);
  }
  mCurves = getRumbleCurves();
  mEnabled = 1;
  mHardStop = 1;
}

// Besides the channels this forgets the strong-frame count and the mute, which clearAll leaves
// alone. It also ends a pause.
void TRumbleManager::reset() {
  for (TRumbleChannelSet* set : mChannelSets) {
    if (set == nullptr) continue;
    clearChannels(*set);
    set->mStrongFrames = 0;
    set->mCoolDown = 0;
    set->mMuted = 0;
  }
  mBoost = 0.0f;
  // The start methods fill port 0's channels only, so its motor is the one stopped here.
  if (mMotors[0] != nullptr) {
    port::haptics::control_motor(mMotors[0]->mPort, kMotorHardStop);
    mMotors[0]->mLevel = 0.0f;
  }
  mPaused = 0;
}

// Disabling must stop the motor at once, because update returns early from then on and would leave
// it in its last state. Only the value 1 lets rumbles start and run.
void TRumbleManager::setEnabled(std::uint16_t value) {
  mEnabled = value;
  if (value == 0) reset();
}

// The strength and position pointers are stored and read every frame, so they must stay valid
// until the channel ends. When both are null the curve plays at full strength. If every channel is
// busy, the request is dropped.
void TRumbleManager::startChannel(std::int32_t type, std::int32_t passes, const float* strength, const Vec* position) {
  // Types can come from stage and movie data: only the 25 curves exist.
  if (type < 0 || type >= kRumbleTypeCount) {
    std::printf("rumble: type %d is not one of the %d rumble types; not started\n", type, kRumbleTypeCount);
    return;
  }
  if (mPaused != 0 || mEnabled != 1 || mChannelSets[0] == nullptr || mCurves == nullptr) return;
  for (TRumbleChannel& c : mChannelSets[0]->mChannels) {
    if (c.mCurve != nullptr) continue;
    c.mTime = 0.0f;
    c.mLevel = 0.0f;
    c.mType = type;
    // A positive count plays the curve that many times, 0 frees the channel at its first
    // evaluation, and a negative count repeats until stop or a clear.
    c.mPassesLeft = passes;
    c.mStrength = strength;
    c.mSource = position;
    c.mCurve = &mCurves[type];
    return;
  }
}

void TRumbleManager::start(std::int32_t type, const float* strength) { startChannel(type, 1, strength, nullptr); }
void TRumbleManager::startAtPos(std::int32_t type, const Vec* position) { startChannel(type, 1, nullptr, position); }
void TRumbleManager::startLoop(std::int32_t type, std::int32_t passes, const float* strength) {
  startChannel(type, passes, strength, nullptr);
}
void TRumbleManager::startLoopAtPos(std::int32_t type, std::int32_t passes, const Vec* position) {
  startChannel(type, passes, nullptr, position);
}

// Ends every channel playing this type, not just one. The motor follows at the next update, when
// drivePort finds the port idle or takes the level of what remains.
void TRumbleManager::stop(std::int32_t type) {
  if (mChannelSets[0] == nullptr) return;
  for (TRumbleChannel& c : mChannelSets[0]->mChannels) {
    if (c.mCurve != nullptr && c.mType == type) FreeChannel(c);
  }
}

void TRumbleManager::clearAll() {
  for (TRumbleChannelSet* set : mChannelSets) {
    if (set != nullptr) clearChannels(*set);
  }
}

// The channels keep their place, so after resume the curves go on where they were. The motors must
// be stopped here because update does nothing while paused.
void TRumbleManager::stopMotors() {
  for (TRumbleMotor* m : mMotors) {
    if (m != nullptr) port::haptics::control_motor(m->mPort, kMotorHardStop);
  }
  mPaused = 1;
}

// The boost fades by 1 per second in update, so it lasts about half a second.
void TRumbleManager::resume() {
  mBoost = kResumeBoost;
  mPaused = 0;
}

// Advances one channel by a frame and stores its level for drivePort. A strength pointer takes
// precedence over a position; with a position but no player the channel is silent yet still runs
// on.
float TRumbleManager::evaluate(TRumbleChannel& c, float frameRate) const {
  float s = 1.0f;
  if (c.mStrength != nullptr) {
    s = std::clamp(*c.mStrength, 0.0f, 1.0f);
  } else if (c.mSource != nullptr) {
    const Vec* player = currentPlayerPosition();
    if (player == nullptr) {
      s = 0.0f;
    } else {
      const float dx = c.mSource->x - player->x, dy = c.mSource->y - player->y, dz = c.mSource->z - player->z;
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      s = d <= kNearDistance ? 1.0f : d >= kFarDistance ? 0.0f : 1.0f - (d - kNearDistance) / (kFarDistance - kNearDistance);
    }
  }
  // The channel is freed one frame after its last pass, so that drivePort still sees the level of
  // the final frame.
  if (c.mPassesLeft == 0) {
    FreeChannel(c);
    return 0.0f;
  }
  // Time moves before the curve is read, so the first frame gives the value at one frame's length,
  // not at 0.
  c.mTime += 1.0f / frameRate;
  const TRumbleCurve& curve = *c.mCurve;
  const float v = CurveValue(curve, c.mTime);
  if (curve.mCount > 0 && c.mTime > curve.mTimes[curve.mCount - 1]) {
    // With 3 passes the count goes 3, 2, 1, 0, restarting the time after the first two. A negative
    // count reaches the last branch and never runs out.
    if (c.mPassesLeft > 1) {
      c.mTime = 0.0f;
      --c.mPassesLeft;
    } else if (c.mPassesLeft == 1) {
      c.mPassesLeft = 0;  // freed by the next frame
    } else {
      c.mTime = 0.0f;
    }
  }
  c.mLevel = s * v;
  return c.mLevel;
}

// Drives one port from the levels that evaluate has just stored. The port must have a channel set;
// update checks that.
void TRumbleManager::drivePort(std::uint32_t port) {
  TRumbleChannelSet& set = *mChannelSets[port];
  TRumbleMotor* motor = mMotors[port];
  bool idle = true;
  for (const TRumbleChannel& ch : set.mChannels) idle &= ch.mCurve == nullptr;
  if (idle) {
    if (motor != nullptr) {
      port::haptics::control_motor(motor->mPort, kMotorHardStop);
      motor->mLevel = 0.0f;
    }
  } else {
    float c = 0.0f;
    for (const TRumbleChannel& ch : set.mChannels) {
      if (ch.mCurve != nullptr && ch.mLevel > c) c = ch.mLevel;
    }
    c = std::clamp(c, 0.0f, 1.0f);
    set.mOutput = c;
    // Measured before the mute and the boost, so neither affects what counts as strong.
    if (c > kStrongLevel) set.mCoolDown = kCoolDownFrames;
    if (set.mMuted != 0) c = 0.0f;
    // Lifts middle levels most and leaves 0 and 1 unchanged: at boost 0.5 a level of 0.5 becomes
    // 0.5 * (1.0 * 0.5 + 1) = 0.75.
    if (mBoost > 0.0f) c = std::clamp(c * (mBoost * 2.0f * (1.0f - c) + 1.0f), 0.0f, 1.0f);
    if (motor != nullptr) {
      motor->mLevel = c;
      // The motor is only on or off, so the level becomes a share of frames: at 0.25 the sum
      // reaches 1 every fourth frame. Subtracting 1 instead of clearing keeps the remainder, so
      // the average stays right.
      motor->mAccumulator += c;
      if (c <= 0.0f) {
        port::haptics::control_motor(motor->mPort, kMotorHardStop);
      } else if (motor->mAccumulator < 1.0f) {
        port::haptics::control_motor(motor->mPort, mHardStop != 0 ? kMotorHardStop : kMotorStop);
      } else {
        motor->mAccumulator -= 1.0f;
        port::haptics::control_motor(motor->mPort, kMotorRumble);
      }
    }
  }
  // This also runs on idle ports, so silence lets the cool-down run out. The count passes the
  // limit at 901, the port is muted, and the count then falls by one a frame: 901 silent frames
  // before it may rumble again.
  if (set.mMuted != 0) {
    if (set.mStrongFrames > 0) --set.mStrongFrames;
    if (set.mStrongFrames == 0) {
      set.mMuted = 0;
      set.mCoolDown = 0;
    }
  } else if (set.mStrongFrames > kStrongFrameLimit) {
    set.mMuted = 1;
  } else if (set.mCoolDown > 0) {
    --set.mCoolDown;
    ++set.mStrongFrames;
  } else {
    set.mStrongFrames = 0;
  }
}

void TRumbleManager::update() {
  if (mPaused != 0 || mEnabled != 1) return;
  const float frameRate = getGameFrameRate();
  for (std::uint32_t p = 0; p < kRumblePorts; ++p) {
    TRumbleChannelSet* set = mChannelSets[p];
    if (set == nullptr) continue;
    // All channels are evaluated before drivePort, which compares their levels from the same
    // frame.
    for (TRumbleChannel& c : set->mChannels) {
      if (c.mCurve != nullptr) evaluate(c, frameRate);
    }
    drivePort(p);
  }
  // Lowered after the loop so that all ports get the same boost. It may end slightly below 0,
  // which the tests treat as none.
  if (mBoost > 0.0f) mBoost -= 1.0f / frameRate;
}
