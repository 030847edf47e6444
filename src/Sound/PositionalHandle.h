// The game's sound handles: the interface's handle with the game's own positional rules. Fade
// frames come from the sound's category; the distance volume follows a per-id curve or one of
// eight range modes over the category's maximum distance; pan and surround come from the angle of
// the sound around listener 0 through an arc-cosine table and fixed shaping constants. The same
// pan and surround steer the music areas' second track. Game thread only.
#pragma once

#include <cstdint>

#include "Zsound/ZSISoundHandle.h"

struct Vec;

class RSPositionalHandle : public ZSISoundHandle {
public:
  void applyPosition() override;
  void applyDistanceVolume(std::uint8_t frames) override;
  void applyPan(std::uint8_t frames) override;
  void applyPitch(std::uint8_t frames) override;
  void applySurround(std::uint8_t frames) override;
  float calcDistanceVolume(float maxDistance, std::uint8_t mode) override;

  // 0-15 the sound-effect category, 16 music, 17 streams.
  std::uint32_t categoryIndex() const;
};
// The pools index their handle arrays as the interface's handles.
static_assert(sizeof(RSPositionalHandle) == sizeof(ZSISoundHandle));

// From the view-space point and its distance d: pan 0 (left) to 1 (right), 0.499 at the centre.
float panFromViewPosition(const Vec& view, float d, float maxDistance);
// 0 ahead, 0.5 beside, 1 behind.
float surroundFromViewPosition(const Vec& view, float d);
// 1 within the near distance n, falling to 0 at n + the mode's range.
float distanceVolumeByMode(float d, float maxDistance, float nearDistance, std::uint32_t mode, std::uint32_t category);
// acos(i / 50 - 1) for i = trunc((x + 1) * 50); below 0 the first value, above 100 zero.
float acosLookup(float x);
