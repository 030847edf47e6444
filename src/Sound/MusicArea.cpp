// Music areas and the cross-fade ladder.
#include "Sound/MusicArea.h"

#include "Player/RuvioAccess.h"

#include <algorithm>
#include <cmath>

#include "Sound/Bgm.h"
#include "Sound/PositionalHandle.h"
#include "Sound/RSound.h"
#include "Sound/SoundCurve.h"
#include "Sound/SoundEffect.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/ActorHelpers.h"
#include "port/console/mtx/mtx.h"

// Turns the player's distance from a second sound source, or the place inside a map box, into a
// blend value and from that the volumes of music slots 0 and 1. createMusicAreas picks one static
// object per stage from the choice in state(), and that object's update does the work on each
// call. Blend 0 stands for slot 0 alone and 1 for slot 1 alone; it is kept in RSound, so a step
// can start from the previous value. The switch area changes the music outright and the loop area
// repeats a sound, both without reading the blend.
const float kAreaThresholds[kLadderSteps] = {
    1.0f / 19, 2.0f / 19, 3.0f / 19, 4.0f / 19, 5.0f / 19, 6.0f / 19, 7.0f / 19, 8.0f / 19, 9.0f / 19,
    10.0f / 19, 11.0f / 19, 12.0f / 19, 13.0f / 19, 14.0f / 19, 15.0f / 19, 16.0f / 19, 17.0f / 19, 18.0f / 19,
};
// Slot 1 reads entry b and slot 0 entry 17 - b, so one table serves both directions. The doubled 0
// and 1 at the ends let steps 1 and 16 reach full silence and full volume.
const float kAreaVolumes[kLadderSteps] = {
    0.0f,     0.0f,     0.030207f, 0.063591f, 0.100485f, 0.14126f, 0.186324f, 0.236126f, 0.291167f,
    0.351996f, 0.419223f, 0.49352f, 0.57563f,  0.666377f, 0.766667f, 0.877505f, 1.0f,     1.0f,
};

namespace {

constexpr std::uint32_t kZoneSound = 20515;
constexpr float kRaise = 75.0f;

// These three do not own anything and may point to the same static object. gCube and gBoss stay
// null unless the current area is of that kind.
RSMusicArea* gCurrent = nullptr;
RSMusicAreaCube* gCube = nullptr;
RSMusicAreaBossCubes* gBoss = nullptr;

float* Blend() {
  RSound* sound = RSound::instance();
  return sound != nullptr ? sound->mAreaBlend : nullptr;
}

bool SlotPlays(std::uint32_t n) { return RSBgm::getSlotHandle(n) != nullptr; }

void Volumes(float slot0, float slot1, std::uint32_t frames) {
  RSBgm::setSlotVolume(0, slot0, frames, 0);
  RSBgm::setSlotVolume(1, slot1, frames, 0);
}

const TCubeVolumeSet* SoundChangeSet() { return gCubeSets[kCubeSoundChange]; }

// The player's box in the sound-change set (-1 none) and the closeness to its middle.
struct CubePlace {
  std::int32_t index = -1;
  float closeness = 0.0f;
};

// The player's height does not count here: the search uses box 0's height and the measurement the
// found box's own. A box at or above onlyBelow is treated as none, without a second search.
CubePlace PlayerPlace(float threshold, std::int32_t onlyBelow = -1) {
  CubePlace place;
  const TCubeVolumeSet* set = SoundChangeSet();
  const Vec* player = currentPlayerPosition();
  if (set == nullptr || player == nullptr || set->cube(0) == nullptr) return place;
  Vec p{player->x, set->cube(0)->mPosition.y + kRaise, player->z};
  std::int32_t c = set->findCube(p);
  if (onlyBelow >= 0 && c >= onlyBelow) c = -1;
  if (c < 0) return place;
  p.y = set->cube(c)->mPosition.y + kRaise;
  float rx = 0.5f, rz = 0.5f;
  set->locateInCube(p, c, &rx, nullptr, &rz);
  const float m = std::max(std::fabs(rx - 0.5f), std::fabs(rz - 0.5f));
  place.index = c;
  // m is 0 in the middle and 0.5 at an edge. With threshold 0.15 and rx 0.85, m is 0.35 and the
  // closeness 0.15 / 0.35, about 0.43. The threshold must stay below 0.5 to keep the divisor
  // positive.
  place.closeness = threshold > m ? 1.0f : (0.5f - m) / (0.5f - threshold);
  return place;
}

// Slot 1 from box c's position at the player's height, without ramp.
void DirectionFromCube(std::int32_t c) {
  const TCubeVolumeSet* set = SoundChangeSet();
  const Vec* player = currentPlayerPosition();
  if (set == nullptr || player == nullptr || set->cube(c) == nullptr) return;
  const Vec& box = set->cube(c)->mPosition;
  // Taking the player's height leaves only the horizontal offset to the box to set the direction,
  // matching the distance computed below.
  const Vec point{box.x, player->y, box.z};
  const float dx = box.x - player->x, dz = box.z - player->z;
  setSecondTrackDirection(&point, std::sqrt(dx * dx + dz * dz), false, 0, 0);
}

bool PanFollow() { return RSMainProc::state().mPanFollow != 0; }

}  // namespace

// ---- the ladder ----

std::uint32_t areaBandIndex(float x) {
  for (std::uint32_t b = 0; b + 1 < kLadderSteps; ++b) {
    if (kAreaThresholds[b] <= x && x < kAreaThresholds[b + 1]) return b;
  }
  return 255;
}

std::uint32_t areaStepIndex(const float* blend, float x) {
  for (std::uint32_t i = 0; i < kLadderSteps; ++i) {
    // *blend still holds the previous value here, so the volumes trail x by one call. With *blend
    // 0.5 and x 0.6 the first threshold reached is 10/19, which gives i = 9.
    if (kAreaThresholds[i] >= *blend && kAreaThresholds[i] != x) return i;
  }
  return 255;
}

void setAreaCrossFade(float* blend, float x) {
  const std::uint32_t b = areaBandIndex(x);
  if (b == 255 || blend == nullptr) return;
  // For x = 0.5 the band is 8, from 9/19 to 10/19: slot 0 gets 0.351996 and slot 1 gets 0.291167.
  Volumes(kAreaVolumes[17 - b], kAreaVolumes[b], 0);
  *blend = x;
}

void stepAreaCrossFade(float* blend, float x) {
  if (blend == nullptr) return;
  const std::uint32_t i = areaStepIndex(blend, x);
  // Steps 0, 17 and 255 send no volume, so the slots keep what they were last given while *blend
  // still moves on.
  if (i >= 1 && i <= 16) Volumes(kAreaVolumes[17 - i], kAreaVolumes[i], 2);
  *blend = x;
}

void setSecondTrackDirection(const Vec* point, float d, bool ramp, std::uint32_t n, std::uint32_t N) {
  RSound* sound = RSound::instance();
  if (sound == nullptr || point == nullptr || sound->mListeners == nullptr || sound->mListeners[0].mMatrix == nullptr) {
    return;
  }
  Vec view;
  MTXTransformPoint(sound->mListeners[0].mMatrix, point, &view);
  float pan = panFromViewPosition(view, d, 10000.0f);
  float surround = surroundFromViewPosition(view, d);
  // Pan grows out from the centre 0.5 and surround up from 0. At n = 130 of N = 260 a pan of 0.9
  // becomes 0.7. The test n < N also keeps N = 0 away from the division.
  if (ramp && n < N) {
    const float k = static_cast<float>(n) / static_cast<float>(N);
    pan = (pan - 0.5f) * k + 0.5f;
    surround *= k;
  }
  RSBgm::setSlotPan(1, pan, 1, 0);
  RSBgm::setSlotSurround(1, surround, 1, 0);
}

// ---- distance areas ----

RSMusicAreaDistance::RSMusicAreaDistance(float far, float near, std::uint32_t rampFrames, std::uint8_t direction)
    : mFar(far == 0.0f ? 2000.0f : far), mNear(near == 0.0f ? 500.0f : near), mRampFrames(rampFrames),
      mDirection(direction) {}

namespace {

float DistanceBlend(float d, float near, float far) {
  if (d < near) return 1.0f;
  // With near 1600 and far 6000, a distance of 3800 gives 2200 / 4400 = 0.5. Equal distances never
  // get here, so the divisor is not zero.
  if (d < far) return (far - d) / (far - near);
  return 0.0f;
}

const Vec* SecondSource() {
  const RSound* sound = RSound::instance();
  return sound != nullptr ? sound->mPlayerSources[1].mPosition : nullptr;
}

}  // namespace

void RSMusicAreaDistance::update() {
  const Vec* source = SecondSource();
  const Vec* player = currentPlayerPosition();
  float* blend = Blend();
  // Returning before the count goes up means the ramp waits until both slots play and both
  // positions are known.
  if (!SlotPlays(0) || !SlotPlays(1) || source == nullptr || player == nullptr || blend == nullptr) return;
  const float d = distanceBetween(source, player);
  const float e = DistanceBlend(d, mNear, mFar);
  const float n = static_cast<float>(mCount), N = static_cast<float>(mRampFrames);
  if (mCount <= mRampFrames) {
    // Direction 1 rises from 0 to e, any other value falls from 1 to e. With e = 0.5 halfway
    // through, g is 0.25 or 0.75. mRampFrames must not be 0, as the first call would divide by it.
    const float g = mDirection == 1 ? e * n / N : n * (e - 1.0f) / N + 1.0f;
    Volumes(1.0f - g, g, 2);
    *blend = g;
  } else {
    stepAreaCrossFade(blend, e);
  }
  setSecondTrackDirection(source, d, true, mCount, mRampFrames);
  ++mCount;
}

RSMusicAreaDistanceZoned::RSMusicAreaDistanceZoned(std::uint8_t direction)
    : RSMusicAreaDistance(6000.0f, 1600.0f, 90, direction) {}

void RSMusicAreaDistanceZoned::update() {
  const Vec* source = SecondSource();
  const Vec* player = currentPlayerPosition();
  float* blend = Blend();
  if (!SlotPlays(0) || !SlotPlays(1) || source == nullptr || player == nullptr || blend == nullptr) return;
  const Vec raised{player->x, player->y + kRaise, player->z};
  const float d = distanceBetween(source, &raised);
  float e = DistanceBlend(d, mNear, mFar);
  if (mCount < mRampFrames) e = e * static_cast<float>(mCount) / static_cast<float>(mRampFrames);
  mZone = getArea8Zone();
  if (mZone != 0) {
    // Coming out of zone 0 the slots stand at stage music only, so the volumes are set directly
    // from e instead of stepped. The ends 0 and 1 need their own branches because setAreaCrossFade
    // ignores values outside the ladder.
    if (mPreviousZone != 0) {
      stepAreaCrossFade(blend, e);
    } else if (e == 1.0f) {
      Volumes(0.0f, 1.0f, 10);
      *blend = 1.0f;
    } else if (e == 0.0f) {
      Volumes(1.0f, 0.0f, 10);
      *blend = 0.0f;
    } else {
      setAreaCrossFade(blend, e);
    }
    setSecondTrackDirection(source, d, true, mCount, mRampFrames);
  } else {
    startSoundNoPos(kZoneSound, 0, nullptr, 0);
    // Sent once, on the change into zone 0. The blend keeps following e although slot 1 is silent.
    if (mPreviousZone != 0) Volumes(1.0f, 0.0f, 10);
    *blend = e;
  }
  mPreviousZone = mZone;
  ++mCount;
}

// ---- box areas ----

RSMusicAreaCube::RSMusicAreaCube(float threshold) : mThreshold(threshold) {}

namespace {

// The box the player is in (index -1: none) steers the blend and the pan; leaving the boxes drops
// the blend at once.
void FollowPlace(RSMusicAreaCube& area, float* blend, const CubePlace& place) {
  area.mIndex = place.index;
  if (area.mIndex >= 0) {
    // On entry the blend is 0, which selects step 0 and sends nothing; the volumes start to move
    // on the next call.
    stepAreaCrossFade(blend, place.closeness);
    if (PanFollow()) DirectionFromCube(area.mIndex);
  } else if (area.mPreviousIndex != -1) {
    *blend = 0.0f;
  }
  area.mPreviousIndex = area.mIndex;
}

}  // namespace

void RSMusicAreaCube::update() {
  float* blend = Blend();
  if (!SlotPlays(1) || blend == nullptr) return;
  FollowPlace(*this, blend, PlayerPlace(mThreshold));
}

void RSMusicAreaCube::setFromCube() {
  float* blend = Blend();
  const CubePlace place = PlayerPlace(mThreshold);
  setAreaCrossFade(blend, place.index >= 0 ? place.closeness : 0.0f);
}

void RSMusicAreaBossCubes::update() {
  float* blend = Blend();
  if (!SlotPlays(1) || blend == nullptr) return;
  // The limit 2 matches the size of mEnable and keeps the index below within it. A box switched
  // off while the player is inside acts like leaving it.
  CubePlace place = PlayerPlace(mThreshold, 2);
  if (place.index >= 0 && mEnable[place.index] == 0) place.index = -1;
  FollowPlace(*this, blend, place);
}

void RSMusicAreaZoned::update() {
  float* blend = Blend();
  if (!SlotPlays(1) || blend == nullptr) return;
  const CubePlace place = PlayerPlace(mThreshold);
  mIndex = place.index;
  const float q = mIndex >= 0 ? place.closeness : 0.0f;
  mZone = getArea8Zone();
  if (mZone != 0) {
    if (mPreviousZone == 0) {
      if (q == 1.0f) {
        Volumes(0.0f, 1.0f, 10);
        *blend = 1.0f;
      } else if (q == 0.0f) {
        Volumes(1.0f, 0.0f, 10);
        *blend = 0.0f;
      } else {
        setAreaCrossFade(blend, q);
      }
    } else if (mIndex >= 0) {
      stepAreaCrossFade(blend, q);
    } else if (mPreviousIndex != -1) {
      // Runs once on leaving the boxes, since mPreviousIndex is -1 from the next call on.
      Volumes(1.0f, 0.0f, 10);
      *blend = 0.0f;
    }
    if (mIndex >= 0 && PanFollow()) DirectionFromCube(mIndex);
  } else {
    startSoundNoPos(kZoneSound, 0, nullptr, 0);
    if (mPreviousZone != 0) Volumes(1.0f, 0.0f, 10);
    *blend = q;
  }
  mPreviousIndex = mIndex;
  mPreviousZone = mZone;
}

void enterAreaMusic() {
  const RSStageMusic& s = RSMainProc::state();
  if (s.mEventMusicAllowed != 1) return;
  // Slot 0 is only silenced, not stopped, so leaveAreaMusic can bring it back by volume alone.
  RSBgm::setSlotVolume(0, 0.0f, 15, 0);
  RSBgm::startBGM(s.mChooseA != 0 ? s.mAreaMusicA : s.mAreaMusicB);
}

void leaveAreaMusic() {
  if (RSMainProc::state().mEventMusicAllowed != 1) return;
  RSBgm::stopSlot(1, 10);
  RSBgm::setSlotVolume(0, 1.0f, 15, 0);
}

void RSMusicAreaSwitch::update() {
  const TCubeVolumeSet* set = SoundChangeSet();
  const Vec* player = currentPlayerPosition();
  if (set == nullptr || player == nullptr) return;
  // Unlike PlayerPlace, this uses the player's real height, so passing over or under the box does
  // not count as inside.
  const std::int32_t c = set->findCube(Vec{player->x, player->y + kRaise, player->z});
  const std::int32_t previous = mIndex;
  mIndex = c;
  if (c > 0) return;
  // Crossing the edge either way clears both flags; the change then waits for the ground. A player
  // who jumps in and lands 20 frames later hears the switch on landing. The first grounded update
  // outside the box also runs leaveAreaMusic.
  if ((c == 0 && previous == -1) || (c == -1 && previous == 0)) {
    mLatch = 0;
    mSwitched = 0;
  }
  if (mLatch != 1) {
    if (isPlayerAirborne()) {
      mSwitched = 0;
      return;
    }
    mLatch = 1;
  }
  if (mSwitched == 0) {
    if (c == 0) enterAreaMusic();
    else leaveAreaMusic();
  }
  mSwitched = mLatch;
}

void RSMusicAreaLoop::update() { startSoundNoPos(mId, 0, nullptr, 0); }

// ---- per stage ----

// The objects live in static storage: a stage's heap goes away with the stage, and the next stage
// replaces the object without freeing anything.
RSMusicArea* RSMainProc::createMusicAreas(std::uint8_t stage, std::uint8_t scenario) {
  // The arguments here are placeholders: each object is assigned afresh before gCurrent points to
  // it, which also resets its counters and previous places.
  static RSMusicAreaDistance sDistance(0.0f, 0.0f, 0, 1);
  static RSMusicAreaDistanceZoned sDistanceZoned(1);
  static RSMusicAreaCube sCube(0.0f);
  static RSMusicAreaBossCubes sBoss(0.0f);
  static RSMusicAreaZoned sZoned(0.0f);
  static RSMusicAreaSwitch sSwitch(0.0f);
  static RSMusicAreaLoop sLoop;
  gCurrent = nullptr;
  gCube = nullptr;
  gBoss = nullptr;
  if (float* blend = Blend()) *blend = 0.0f;
  const RSStageMusic& s = state();
  const TCubeVolumeSet* set = SoundChangeSet();
  const std::uint32_t volumes = set != nullptr ? set->mCount : 0;
  switch (s.mAreaKind) {
    case 3:
      // The switch area tells only box 0 from outside, so it needs a set of exactly one box.
      if (volumes == 1) {
        sSwitch = RSMusicAreaSwitch(s.mAreaThreshold);
        gCurrent = gCube = &sSwitch;
      }
      break;
    case 2:
      if (volumes == 0) break;
      if (stage == 8) {
        sZoned = RSMusicAreaZoned(s.mAreaThreshold);
        gCurrent = gCube = &sZoned;
      } else if (stage == 1 && scenario == 5 && !japaneseBehaviour()) {
        sBoss = RSMusicAreaBossCubes(s.mAreaThreshold);
        gCurrent = gCube = gBoss = &sBoss;
      } else {
        sCube = RSMusicAreaCube(s.mAreaThreshold);
        gCurrent = gCube = &sCube;
      }
      break;
    case 1:
      if (stage == 8) {
        sDistanceZoned = RSMusicAreaDistanceZoned(s.mBlendDirection);
        gCurrent = &sDistanceZoned;
      } else {
        const float far = stage == 7 ? 3000.0f : 6000.0f;
        const float near = stage == 7 ? 800.0f : 1600.0f;
        sDistance = RSMusicAreaDistance(far, near, stage == 4 ? 340 : 260, s.mBlendDirection);
        gCurrent = &sDistance;
      }
      break;
    default: break;
  }
  // Comes after the switch so that the loop replaces whatever area was chosen; the box pointers
  // are cleared because the loop is not a box area.
  if (stage == 52 || stage == 60) {
    gCube = nullptr;
    gBoss = nullptr;
    sLoop = RSMusicAreaLoop();
    gCurrent = &sLoop;
  }
  return gCurrent;
}

RSMusicArea* currentMusicArea() { return gCurrent; }
RSMusicAreaCube* cubeMusicArea() { return gCube; }

void setMusicAreaFlag(std::int32_t k, std::uint8_t v) {
  // Without the boss boxes the call does nothing. Both boxes start switched off and take part only
  // once their flag, 3 or 4, is set.
  if (gBoss == nullptr) return;
  if (k == 3) gBoss->mEnable[0] = v;
  else if (k == 4) gBoss->mEnable[1] = v;
}

bool isMusicAreaFree() { return gBoss == nullptr || (gBoss->mEnable[0] == 0 && gBoss->mEnable[1] == 0); }
