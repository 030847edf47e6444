// Music areas: music that follows where the player is. Near a pursuer a second music fades in over
// the stage music, inside marked boxes of the map another music takes over, and in one stage the
// music follows the map's zones. Each works on music slot 0 (stage music) and slot 1 (the music it
// blends in) through a ladder of 18 thresholds and volumes that keeps a constant-power feel, and
// steers slot 1's pan and surround toward where it comes from. Game thread only.
#pragma once

#include <cstdint>

struct Vec;

// The cross-fade ladder.
inline constexpr std::uint32_t kLadderSteps = 18;
extern const float kAreaThresholds[kLadderSteps];
extern const float kAreaVolumes[kLadderSteps];

class RSMusicArea {
public:
  virtual ~RSMusicArea() = default;
  void perform() { update(); }
  virtual void update() {}
};

class RSMusicAreaDistance : public RSMusicArea {
public:
  // Zero distances give far 2000 and near 500.
  RSMusicAreaDistance(float far, float near, std::uint32_t rampFrames, std::uint8_t direction);
  void update() override;

  std::uint32_t mCount = 0;
  float mFar;
  float mNear;
  std::uint32_t mRampFrames;
  std::uint8_t mDirection;
};

class RSMusicAreaDistanceZoned : public RSMusicAreaDistance {
public:
  RSMusicAreaDistanceZoned(std::uint8_t direction);
  void update() override;

  std::int32_t mZone = 3;
  std::int32_t mPreviousZone = 3;
};

class RSMusicAreaCube : public RSMusicArea {
public:
  explicit RSMusicAreaCube(float threshold);
  void update() override;
  // The boss of stage 59: the blend from the player's place in the boxes, at once.
  void setFromCube();

  std::int32_t mIndex = -1;
  std::int32_t mPreviousIndex = -1;
  float mThreshold;
};

class RSMusicAreaBossCubes : public RSMusicAreaCube {
public:
  using RSMusicAreaCube::RSMusicAreaCube;
  void update() override;

  std::uint8_t mEnable[2] = {};
};

class RSMusicAreaZoned : public RSMusicAreaCube {
public:
  using RSMusicAreaCube::RSMusicAreaCube;
  void update() override;

  std::int32_t mZone = 3;
  std::int32_t mPreviousZone = 3;
};

class RSMusicAreaSwitch : public RSMusicAreaCube {
public:
  using RSMusicAreaCube::RSMusicAreaCube;
  void update() override;

  std::uint8_t mLatch = 0;
  std::uint8_t mSwitched = 0;
};

class RSMusicAreaLoop : public RSMusicArea {
public:
  void update() override;

  std::uint32_t mId = 20498;
};

namespace RSMainProc {
// Once per stage after the music choice; the stage's area object or null.
RSMusicArea* createMusicAreas(std::uint8_t stage, std::uint8_t scenario);
}  // namespace RSMainProc

RSMusicArea* currentMusicArea();
RSMusicAreaCube* cubeMusicArea();

// Band b with T[b] <= x < T[b + 1]; 255 below T[0] or from T[17] on.
std::uint32_t areaBandIndex(float x);
// The first i with T[i] >= *blend and T[i] != x; 255 when none.
std::uint32_t areaStepIndex(const float* blend, float x);
// At once to the band of x (nothing, not even *blend, outside the ladder).
void setAreaCrossFade(float* blend, float x);
// Over 2 frames to the step of the previous value; *blend = x always.
void stepAreaCrossFade(float* blend, float x);
// Slot 1's pan and surround from a point; with a ramp, faded in over N frames.
void setSecondTrackDirection(const Vec* point, float d, bool ramp, std::uint32_t n, std::uint32_t N);
// The switch area's two actions, when event music is allowed.
void enterAreaMusic();
void leaveAreaMusic();
