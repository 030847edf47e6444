// The game's positional rules of its sound handles.
#include "Sound/PositionalHandle.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Sound/RSound.h"
#include "Sound/SoundCurve.h"
#include "Zsound/ZSIAudioParams.h"
#include "Zsound/ZSIInitData.h"

namespace {

// The constants of category-table entries 16 and 17.
constexpr float kCentre = std::bit_cast<float>(kCategoryMusicEntry.mFadeFrames);
constexpr float kNudge = kCategoryMusicEntry.mMaxDistance;
constexpr float kShape = kCategoryMusicEntry.mVolume;
constexpr float kNearRange = kCategoryMusicEntry.mFourth;
constexpr float kFarPan = std::bit_cast<float>(kCategoryStreamEntry.mFadeFrames);
constexpr float kSurroundFront = kCategoryStreamEntry.mMaxDistance;
constexpr float kSurroundSide = kCategoryStreamEntry.mVolume;
constexpr float kSurroundBack = kCategoryStreamEntry.mFourth;
constexpr float kPositionalPi = 3.14159265f;

const std::array<float, 101>& AcosTable() {
  static const std::array<float, 101> table = [] {
    std::array<float, 101> t{};
    for (int i = 0; i < 101; ++i) t[static_cast<std::size_t>(i)] = static_cast<float>(std::acos(i / 50.0 - 1.0));
    // The table's own first value.
    t[0] = 3.141592f;
    return t;
  }();
  return table;
}

float AcosAt(std::int32_t i) {
  if (i < 0) return AcosTable()[0];
  if (i > 100) return 0.0f;
  return AcosTable()[static_cast<std::size_t>(i)];
}

// The table at position v truncated, without converting a value that has no int (huge, infinite,
// no number: the last counts as before the table).
float AcosAtPosition(float v) {
  // The test is written in the negative so that a value that is no number also takes this branch;
  // v <= -1.0f would let it through to the integer conversion.
  if (!(v > -1.0f)) return AcosAt(-1);
  if (v >= 101.0f) return AcosAt(101);
  return AcosAt(static_cast<std::int32_t>(v));
}

}  // namespace

float acosLookup(float x) { return AcosAtPosition((x + 1.0f) * 50.0f); }

float panFromViewPosition(const Vec& view, float d, float maxDistance) {
  if (std::isnan(d)) d = 0.0f;  // unmeasurable: at the listener
  // The table yields the arc cosine of -x/d: pi for a point fully to the right, half of pi for one
  // straight ahead, 0 for one fully to the left. At distance 0 the angle is meaningless, but s is
  // then 0 and the pan stays at the centre.
  const float a = d <= 0.0f ? 0.0f : AcosAtPosition((1.0f - view.x / d) * 50.0f);
  const float u = ((2.0f * kCentre * a / kPositionalPi + kNudge) - kCentre) - kNudge;
  // The sign is taken out before the power, because a negative base with a fractional exponent has
  // no real result. The ends stay at plus and minus kCentre whatever the exponent.
  const float w = (u < 0.0f ? -1.0f : u > 0.0f ? 1.0f : 0.0f) * kCentre * std::pow(std::fabs(u) / kCentre, kShape);
  // The sideways swing grows from 0 at the listener to full at kNearRange, then moves linearly to
  // kFarPan at maxDistance.
  const float s = d < kNearRange ? d / kNearRange : (d - kNearRange) * (kFarPan - 1.0f) / (maxDistance - kNearRange) + 1.0f;
  const float pan = kCentre + w * s;
  // Straight ahead or behind at an infinite distance: no side at all.
  return std::isnan(pan) ? kCentre : std::clamp(pan, 0.0f, 1.0f);
}

float surroundFromViewPosition(const Vec& view, float d) {
  if (std::isnan(d)) d = 0.0f;  // unmeasurable: at the listener
  const float b = d <= 0.0f ? 0.0f : AcosAtPosition((1.0f - view.z / d) * 50.0f);
  float s;
  // The bounds are angles in radians from straight ahead. The value climbs from 0 to 0.5 between
  // the front and side bounds and from 0.5 to 1 between the side and back bounds.
  if (b < kSurroundFront) {
    s = 0.0f;
  } else if (b < kSurroundSide) {
    s = (b - kSurroundFront) * 0.5f / (kSurroundSide - kSurroundFront);
  } else if (b < kSurroundBack) {
    s = (b - kSurroundSide) * 0.5f / (kSurroundBack - kSurroundSide) + 0.5f;
  } else {
    s = 1.0f;
  }
  // Close sounds are drawn towards the neutral 0.5: one straight ahead at half of kNearRange gets
  // 0.25 instead of 0.
  if (d < kNearRange) s = (s - 0.5f) / kNearRange * d + 0.5f;
  return std::clamp(s, 0.0f, 1.0f);
}

float distanceVolumeByMode(float d, float maxDistance, float nearDistance, std::uint32_t mode, std::uint32_t category) {
  if (std::isnan(d)) return 0.0f;
  if (d < nearDistance) return 1.0f;
  float r = maxDistance - nearDistance;
  // Each mode rescales the fade range beyond the near distance. With a maximum of 8000 and a near
  // distance of 1200 the plain range is 6800; mode 5 halves it to 3400, so the sound is silent
  // from 4600 on.
  switch (mode) {
    case 1: r = r * 4.0f / 3.0f; break;
    case 2: r = r * 5.0f / 3.0f; break;
    case 3: r = r * 2.0f; break;
    case 4: r = r * 3.0f * 0.25f; break;
    case 5: r = r * 0.5f; break;
    case 6: r = r * 0.25f; break;
    case 7: r = category < 18 ? kCategoryTable[category].mFourth : r; break;
    default: break;
  }
  return linearMap(d - nearDistance, 0.0f, r, 1.0f, 0.0f, false);
}

// The result is at most 17, so it can index kCategoryTable directly. An effect id carries its
// category in bits 12 to 15: 30821 is 0x7865, category 7.
std::uint32_t RSPositionalHandle::categoryIndex() const {
  switch (soundKind(mId)) {
    case kKindSequence: return kCategoryMusic;
    case kKindStream: return kCategoryStream;
    default: return (mId >> 12) & 0xF;
  }
}

void RSPositionalHandle::applyPosition() {
  const std::uint32_t k = categoryIndex();
  // In state 2 the values are set without a fade; otherwise they glide over the category's frames.
  const auto e = static_cast<std::uint8_t>(mState == 2 ? 0 : kCategoryTable[k].mFadeFrames);
  applyDistanceVolume(e);
  applyPan(e);
  applyPitch(e);
  applyDoppler();
  applyFxSend(e);
  if ((getInfoFlags() & 0x400) == 0) {
    if (ZSIAudioManager* m = ZSIAudioManager::instance()) setFxMix(m->sourceFxSend(mSourceId), 0, 2);
  }
  applySurround(e);
}

void RSPositionalHandle::applyDistanceVolume(std::uint8_t frames) {
  const std::uint32_t f = getInfoFlags();
  float v;
  // A per-id curve takes precedence over the flag for constant full volume, and only then do flag
  // bits 16 to 18 choose the range mode. Element 6 of the listener data is the distance.
  if ((f & 0x200000) != 0) v = distanceCurveValue(mId, listenerData(0)[6]);
  else if ((f & 0x2) != 0) v = 1.0f;
  else v = calcDistanceVolume(kCategoryTable[categoryIndex()].mMaxDistance, static_cast<std::uint8_t>((f >> 16) & 7));
  setVolumeWithRandom(4, v, frames, 0);
}

float RSPositionalHandle::calcDistanceVolume(float maxDistance, std::uint8_t mode) {
  return distanceVolumeByMode(listenerData(0)[6], maxDistance, zsiParams().gameDistance, mode, categoryIndex());
}

void RSPositionalHandle::applyPan(std::uint8_t frames) {
  const float* l = listenerData(0);
  const float pan = panFromViewPosition({l[0], l[1], l[2]}, l[6], kCategoryTable[categoryIndex()].mMaxDistance);
  setPanWithRandom(4, pan, frames, 0);
}

void RSPositionalHandle::applySurround(std::uint8_t frames) {
  const float* l = listenerData(0);
  setSurroundWithRandom(4, surroundFromViewPosition({l[0], l[1], l[2]}, l[6]), frames, 0);
}

void RSPositionalHandle::applyPitch(std::uint8_t frames) {
  const std::uint32_t f = getInfoFlags();
  float p = 1.0f;
  if ((f & 0x10) != 0) {
    // The mask keeps k within 0 to 15, so the pitch lies between 1 and about 0.922. This draw is
    // made anew on each call, unlike the stored mRandomPitch added below.
    const std::int32_t k = static_cast<std::int32_t>(16.0f * zsiRandomUnit()) & 15;
    p = 1.0f - static_cast<float>(k) / 192.0f;
  }
  if ((f & 0xC0) != 0) p += static_cast<float>(mRandomPitch) / 192.0f;
  setPitchWithRandom(4, p, frames, 0.0f);
}
