// The start helpers every sound effect of the game goes through (a position turned into an emitter,
// sounds refused where the player cannot hear them, ground sounds swapped for the kind of ground,
// random variants, per-id curves) and the effect table built once at start: the random-volume
// table, the sound-source groups, the curve rows and the sound objects by id. Also the ambient point
// sets of rails. Game thread only.
#pragma once

#include <cstdint>

#include "Zcontainer/ZSPPtrList.h"
#include "Zsound/ZSIAudioManager.h"

// The source argument of a sound without a source (null means the same).
extern const ZSIEmitter kNoPositionMarker;

// a: fade-in frames; b: listener index (4: all listeners).
ZSISoundHandle* startSoundCore(std::uint32_t id, ZSISoundHandle** slot, const ZSIEmitter* source, std::uint32_t a,
                               std::uint8_t b);
// The emitter {position, position, position, value}; the point must stay valid while the sound plays.
ZSISoundHandle* startSoundAtPos(std::uint32_t id, const Vec* position, std::uint32_t value, ZSISoundHandle** slot,
                                std::uint32_t a, std::uint8_t b);
// Menus, the HUD, the talk window, stage events; for the speaker test sound 18462 `index` picks a
// loudspeaker.
ZSISoundHandle* startSoundNoPos(std::uint32_t id, std::int32_t index, ZSISoundHandle** slot, std::uint32_t a);
// startSoundNoPos for a sound the gate lets through (nothing without the sound system).
void startSoundNoPosGated(std::uint32_t id);
// A start whose curves take a value: x, or for some ids the height of p or the length of vec.
void startSoundWithParam(std::uint32_t id, const Vec* position, const Vec* vec, float x, std::int32_t level,
                         std::uint32_t value, ZSISoundHandle** slot, std::uint32_t a, std::uint8_t b);
ZSISoundHandle* startSoundOncePerOwner(std::uint32_t id, const Vec* position, std::uint32_t value,
                                       ZSISoundHandle** slot, std::uint32_t a, std::uint8_t b);
// For ids with info bit 14: stops the owner's other such sound. Always true.
bool checkSoundOwnerLimit(std::uint32_t id, const void* source);
std::uint32_t pickSoundVariant(std::uint32_t id);
// The zone and cube tests of startSoundCore as a predicate (true outside stages 7 and 8); the core
// applies it to sound effects of categories 2-15 and to music and streams.
bool isSoundAudibleInStage(std::uint8_t stage, const Vec* point);
// The ground-sound rules for a special ground (source bits 8-11 not 0; 0xFFFFFFFF refused) and for
// a ground kind (source bits 0-7).
std::uint32_t remapGroundSound(std::uint32_t id, std::uint32_t source);
std::uint32_t offsetGroundSound(std::uint32_t id, std::uint32_t source);

// The stored pair of sound 8199's pitch: base * factor^age.
struct SoundPitchPair {
  float mFactor;
  float mBase;
};
extern SoundPitchPair gRisingPitch;

class RandomVolumeTable {
public:
  explicit RandomVolumeTable(std::int32_t id);
  // clamp(1 + randomSpread(depth, power, bias), 0, 2) with the selectors in info bits 22-27.
  float factor(std::uint32_t info) const;

  ZSPPtrLink mLink;
  std::int32_t mId;
  float mBase = 0.5f;
  float mBias[4] = {0.0f, 0.25f, 0.5f, 0.75f};
  float mPower[4] = {1.0f, 1.5f, 2.0f, 4.0f};
  float mDepth[4] = {0.25f, 0.5f, 0.75f, 1.0f};
};
RandomVolumeTable* createRandomVolumeTable(std::int32_t id);
// The first table, or null.
const RandomVolumeTable* firstRandomVolumeTable();

// Ambient sounds repeated at random intervals at many points.
class SoundSourceGroup {
public:
  struct Slot {
    const Vec* mPoint = nullptr;
    std::uint8_t mState = 0;
    std::int32_t mDelay = 0;
    std::int32_t mCounter = 0;
    ZSISoundHandle* mHandle = nullptr;
  };
  SoundSourceGroup(std::uint32_t id, std::int32_t minimum, std::int32_t maximum, float power, float bias);
  virtual ~SoundSourceGroup() = default;
  virtual void step(std::int32_t k);

  ZSPPtrLink mLink;
  Slot* mSlots = nullptr;
  std::uint16_t mCapacity = 0;
  std::uint16_t mCount = 0;
  std::uint32_t mId;
  std::int32_t mMinimum;
  std::int32_t mMaximum;
  float mPower;
  float mBias;
};
SoundSourceGroup* createSoundSourceGroup(std::uint32_t id, std::int32_t minimum, std::int32_t maximum, float power,
                                         float bias);
// The first group with the id, or null.
SoundSourceGroup* findSoundSourceGroup(std::uint32_t id);
// A fresh array of n empty slots for the first group with the id (the earlier array is dropped).
void reserveSoundSources(std::uint32_t id, std::uint32_t n);
// The slot index the point went into; -1 when no group has the id or its slots are all taken.
std::int32_t addSoundSource(std::uint32_t id, const Vec* point);
// Owners call it once per frame for their slot.
void notifySoundSourceGroup(std::uint32_t id, std::int32_t k);

// Up to 256 points of a rail grouped into three sectors around listener 0 (angle atan2(x, z) of
// the point in the listener's view: below -60 degrees, below +60 degrees, the rest); each sector
// sounds once from the average of its three nearest points.
class RSSoundPointSet {
public:
  RSSoundPointSet();
  void setPoints(std::uint32_t id, const Vec* const* points, std::uint32_t n);
  void insertNearest(const Vec* point, std::uint32_t sector, std::uint32_t from);

  std::uint8_t mFlag;
  const Vec* mPoints[256];
  Vec mSectors[3];
  const Vec* mNearest[3][3];
};

// Once, from the sound object's construction: random-volume table, source groups, curve rows and
// the sound objects by id.
void buildEffectTable();
