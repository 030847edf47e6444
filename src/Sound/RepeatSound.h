// Sound objects by id: sounds their owners start every frame or in bursts (splashes, footfalls in
// water, impacts). Each object owns a small ring of handles and decides on every request whether the
// previous copy is old enough and the source has moved far enough, and how loud and high the new
// copy plays relative to the previous one's age. Game thread only.
#pragma once

#include <cstdint>

#include "Zcontainer/ZSPPtrList.h"

struct Vec;
class ZSISoundHandle;

struct RSRepeatParams {
  std::int32_t mId;
  std::uint8_t mRingSize;
  std::uint8_t mMinimumAge;
  std::uint8_t mRandomAge;
  std::uint8_t mNearAge;
  float mNearDistance;
  float mFadeAge;
  float mFadeDistance;
  float mFadeVolume;
  float mFadePitch;
  std::int32_t mCloseAge;
  float mCloseDistance;
  std::int32_t mCloseFrames;
  float mCloseVolume;
  float mClosePitch;
  std::uint8_t mCopyPoints;
};

class RSRepeatSound {
public:
  // An id and its minimum age, for the shared object.
  struct Entry {
    std::int32_t mId;
    float mMinimumAge;
  };

  explicit RSRepeatSound(const RSRepeatParams& params);
  virtual ~RSRepeatSound() = default;
  // Always true; refused requests start nothing. With `list`, the previous copy's id must be in it
  // and at least its entry's age.
  bool start(std::uint32_t id, const Vec* point, std::int32_t ignored, float x, std::uint32_t value, std::uint32_t a,
             std::uint8_t b, const Entry* list, std::uint32_t listCount);
  virtual void endFrame();

  ZSPPtrLink mLink;
  RSRepeatParams mParams;
  std::uint8_t mNearRule = 1;
  std::uint32_t mCloseCounter = 0;
  std::uint8_t mCloseMode = 0;
  std::uint8_t mCurrent = 1;
  std::uint8_t mPrevious = 0;
  ZSISoundHandle* mRing[5] = {};
  float mCopies[5][3] = {};
  float mLastPoint[3] = {};
  std::uint8_t mStartedThisFrame = 0;
};

class RSRepeatSoundGroup : public RSRepeatSound {
public:
  static constexpr std::uint32_t kMostEntries = 16;
  explicit RSRepeatSoundGroup(const RSRepeatParams& params);
  bool start(std::uint32_t id, const Vec* point, std::int32_t ignored, float x, std::uint32_t value, std::uint32_t a,
             std::uint8_t b);
  bool lists(std::uint32_t id) const;
  void add(std::int32_t id, float minimumAge);

  Entry mEntries[kMostEntries] = {};
  std::uint32_t mEntryCount = 0;
};

// From the effect table: the nine objects by id, then the shared object.
void buildRepeatSounds();
void buildSharedRepeatSound();
// Through the gate to the object of the id; false for ids without one.
bool startRepeatSoundById(std::uint32_t id, const Vec* point, std::int32_t ignored, float x, std::uint32_t value,
                          std::uint32_t a, std::uint8_t b);
bool startRepeatSoundShared(std::uint32_t id, const Vec* point, std::int32_t ignored, float x, std::uint32_t value,
                            std::uint32_t a, std::uint8_t b);
// Every object's end-of-frame step, from the sound object's update.
void endRepeatSoundFrame();
// The object of an id (0: the shared one), or null.
RSRepeatSound* findRepeatSound(std::int32_t id);
