// Repeat-limited sound objects.
#include "Sound/RepeatSound.h"

#include "Sound/RSound.h"
#include "Sound/SoundCurve.h"
#include "Sound/SoundEffect.h"
#include "port/console/mtx/mtx.h"

namespace {

// The per-id objects and the shared group hang in this one list through their own mLink. Nothing
// here unlinks or deletes them, so a found pointer stays good.
ZSPPtrList& Objects() {
  static ZSPPtrList list;
  return list;
}

// Ring sizes must stay within the five slots of mRing and mCopies. A close age of 0, as for 26624,
// keeps the close mode off, since no age is below 0.
constexpr RSRepeatParams kObjects[] = {
    {26624, 2, 7, 6, 4, 184, 22.12f, 150, 0.85f, 0.937f, 0, 937.3f, 175, 0.95f, 0.97f, 0},
    {26633, 2, 4, 7, 5, 100, 11, 17000, 0.52f, 0.9f, 22, 8000, 250, 0.81f, 1.35f, 1},
    {26631, 2, 9, 15, 18, 100, 44, 3, 1, 1, 15, 200, 180, 1, 1, 0},
    {14339, 2, 9, 15, 18, 100, 44, 3, 1, 1, 15, 200, 180, 1, 1, 0},
    {14341, 2, 9, 15, 18, 100, 44, 3, 1, 1, 15, 200, 180, 1, 1, 0},
    {2052, 2, 4, 1, 10, 320, 44, 3, 1, 1, 15, 200, 180, 1, 1, 0},
    {26626, 2, 3, 10, 2, 300, 22.12f, 150, 0.85f, 0.937f, 0, 937.3f, 175, 0.95f, 0.97f, 1},
    {26625, 2, 7, 6, 4, 184, 22.12f, 150, 0.85f, 0.937f, 0, 937.3f, 175, 0.95f, 0.97f, 0},
    {35227, 3, 4, 63, 4, 184, 22.12f, 150, 0.94f, 0.815f, 0, 937.3f, 175, 0.95f, 0.97f, 0},
};
// Id 0 marks the group: startRepeatSoundShared casts objects with this id to RSRepeatSoundGroup,
// so no plain object may carry it.
constexpr RSRepeatParams kShared = {0, 3, 2, 19, 2, 3, 44, 3, 1, 1, 15, 200, 180, 1, 1, 0};

float Distance(const float a[3], const Vec* p) {
  const Vec q{a[0], a[1], a[2]};
  return distanceBetween(&q, p);
}

}  // namespace

RSRepeatSound::RSRepeatSound(const RSRepeatParams& params) : mLink(this), mParams(params) {}

// Tests the request against the copy in the previous slot, starts into the current slot, then
// scales the new copy by the age read before the start. With an empty previous slot the waiting
// rules are skipped.
bool RSRepeatSound::start(std::uint32_t id, const Vec* p, std::int32_t, float x, std::uint32_t value, std::uint32_t a,
                          std::uint8_t b, const Entry* list, std::uint32_t listCount) {
  // One start per object until endFrame clears the mark.
  if (mStartedThisFrame != 0 || p == nullptr) return true;
  const float m = Distance(mLastPoint, p);
  ZSISoundHandle* prev = mRing[mPrevious];
  const bool hadPrevious = prev != nullptr;
  std::uint32_t prevAge = 0;
  std::uint32_t prevId = 0;
  if (hadPrevious) {
    prevAge = prev->mAge;
    prevId = prev->mId;
    // For 26624 this is 7 plus 0 to 5, so 7 to 12. It is drawn anew on each request, which makes
    // the intervals of a steady source uneven.
    const auto wait = static_cast<std::uint32_t>(mParams.mMinimumAge) +
                      static_cast<std::uint32_t>(static_cast<float>(mParams.mRandomAge) * random01());
    if (prevAge < wait) return true;
    // Has an effect only where the near age exceeds the minimum age: 26631 refuses below 18 within
    // 100 units, but 26624 (4 against 7) was already stopped above.
    if (mNearRule == 1 && prevAge < mParams.mNearAge && m < mParams.mNearDistance) return true;
    if (list != nullptr) {
      const Entry* found = nullptr;
      for (std::uint32_t i = 0; i < listCount && found == nullptr; ++i) {
        if (static_cast<std::uint32_t>(list[i].mId) == prevId) found = &list[i];
      }
      // The wait belongs to the previous copy, not to the new id: at age 100 a previous 14361
      // (180) still refuses, a previous 14355 (60) does not.
      if (found == nullptr || found->mMinimumAge > static_cast<float>(prevAge)) return true;
    }
  }
  // The caller's x is dropped here, so this id's curves run on the distance to the listener.
  if (id == 26624) {
    if (const RSound* sound = RSound::instance()) x = sound->distanceToListener(p);
  }
  // Swapped before the start, so applyCurves, which reads the id from the handle, looks up 26634.
  if (id == 26633 && hadPrevious && prevAge < static_cast<std::uint32_t>(mParams.mCloseAge) && m < mParams.mCloseDistance) {
    id = 26634;
  }
  const Vec* point = p;
  if (mParams.mCopyPoints != 0) {
    // A copy per ring slot keeps the emitter's point fixed when the caller's vector moves, and
    // gives successive copies different addresses.
    float* copy = mCopies[mCurrent];
    copy[0] = p->x;
    copy[1] = p->y;
    copy[2] = p->z;
    point = reinterpret_cast<const Vec*>(copy);
  }
  const ZSIEmitter emitter{point, &point->x, reinterpret_cast<std::uintptr_t>(point), value};
  ZSISoundHandle* h = startSoundCore(id, &mRing[mCurrent], &emitter, a, b);
  applyCurves(mRing[mCurrent], x, 0, 3);
  mLastPoint[0] = p->x;
  mLastPoint[1] = p->y;
  mLastPoint[2] = p->z;
  mStartedThisFrame = 1;
  if (hadPrevious && h != nullptr) {
    // Checked again because the start may have emptied this slot; with no copy left to blend with,
    // the close run begins anew.
    if (mRing[mPrevious] == nullptr) {
      h->setPortValue(13, 1);
      mCloseMode = 0;
      mCloseCounter = 0;
    } else {
      const auto t = static_cast<float>(prevAge);
      float g = 1.0f, f = 1.0f, hv = 1.0f, l = 1.0f;
      if (t < mParams.mFadeAge && m < mParams.mFadeDistance) {
        // For 26633 at age 5, one seventh of the way from 4 to 11, volume is about 0.589 and pitch
        // about 0.986.
        g = linearMap(t, mParams.mMinimumAge, mParams.mFadeAge, mParams.mFadeVolume, 1.0f, false);
        f = linearMap(t, mParams.mMinimumAge, mParams.mFadeAge, 1.0f, mParams.mFadePitch, false);
      }
      if (t < static_cast<float>(mParams.mCloseAge) && m < mParams.mCloseDistance) {
        mCloseMode = 1;
        // For 26633 a counter of 125 out of 250 gives volume 0.905 and pitch 1.175; past 250 both
        // stay at their end values.
        const auto n = static_cast<float>(mCloseCounter);
        hv = linearMap(n, 0.0f, static_cast<float>(mParams.mCloseFrames), 1.0f, mParams.mCloseVolume, false);
        l = linearMap(n, 0.0f, static_cast<float>(mParams.mCloseFrames), 1.0f, mParams.mClosePitch, false);
      } else {
        mCloseMode = 0;
        mCloseCounter = 0;
      }
      // Slot 0, reached over 3 frames, leaves the curve values in slot 3 untouched.
      h->setVolume(g * hv, 3, 0);
      h->setPitch(f * l, 3, 0);
    }
  }
  // Previous stays one slot behind current: with three slots the pairs run 1 and 0, 2 and 1, 0 and
  // 2.
  mCurrent = static_cast<std::uint8_t>((mCurrent + 1) % mParams.mRingSize);
  mPrevious = static_cast<std::uint8_t>((mPrevious + 1) % mParams.mRingSize);
  return true;
}

// The counter also runs through frames without a start, until a later start ends the close mode.
void RSRepeatSound::endFrame() {
  if (mCloseMode == 1) ++mCloseCounter;
  mStartedThisFrame = 0;
}

RSRepeatSoundGroup::RSRepeatSoundGroup(const RSRepeatParams& params) : RSRepeatSound(params) {}

// Hides the base's non-virtual start, so the entry list applies only when called through the group
// type.
bool RSRepeatSoundGroup::start(std::uint32_t id, const Vec* point, std::int32_t ignored, float x, std::uint32_t value,
                               std::uint32_t a, std::uint8_t b) {
  return RSRepeatSound::start(id, point, ignored, x, value, a, b, mEntries, mEntryCount);
}

bool RSRepeatSoundGroup::lists(std::uint32_t id) const {
  for (std::uint32_t i = 0; i < mEntryCount; ++i) {
    if (static_cast<std::uint32_t>(mEntries[i].mId) == id) return true;
  }
  return false;
}

// Entries beyond kMostEntries are dropped silently.
void RSRepeatSoundGroup::add(std::int32_t id, float minimumAge) {
  if (mEntryCount < kMostEntries) mEntries[mEntryCount++] = {id, minimumAge};
}

void buildRepeatSounds() {
  for (const RSRepeatParams& p : kObjects) {
    if (findRepeatSound(p.mId) != nullptr) continue;  // a second sound object reuses them
    Objects().append(&(new RSRepeatSound(p))->mLink);
  }
}

void buildSharedRepeatSound() {
  if (findRepeatSound(0) != nullptr) return;
  auto* shared = new RSRepeatSoundGroup(kShared);
  for (std::int32_t id = 14355; id <= 14360; ++id) shared->add(id, 60.0f);
  for (std::int32_t id = 14361; id <= 14363; ++id) shared->add(id, 180.0f);
  Objects().append(&shared->mLink);
}

RSRepeatSound* findRepeatSound(std::int32_t id) {
  for (ZSPPtrLink* l = Objects().first(); l != nullptr; l = l->next()) {
    auto* o = l->objectAs<RSRepeatSound>();
    if (o->mParams.mId == id) return o;
  }
  return nullptr;
}

bool startRepeatSoundById(std::uint32_t id, const Vec* point, std::int32_t ignored, float x, std::uint32_t value,
                          std::uint32_t a, std::uint8_t b) {
  RSound* sound = RSound::instance();
  if (sound == nullptr || !sound->passesGate(id)) return false;
  // These are the ids of kObjects, so a new row needs a case here too. The switch also keeps id 0
  // from reaching the shared group.
  switch (id) {
    case 2052: case 14339: case 14341: case 26624: case 26625: case 26626: case 26631: case 26633: case 35227: break;
    default: return false;
  }
  RSRepeatSound* o = findRepeatSound(static_cast<std::int32_t>(id));
  return o != nullptr && o->start(id, point, ignored, x, value, a, b, nullptr, 0);
}

bool startRepeatSoundShared(std::uint32_t id, const Vec* point, std::int32_t ignored, float x, std::uint32_t value,
                            std::uint32_t a, std::uint8_t b) {
  RSound* sound = RSound::instance();
  if (sound == nullptr || !sound->passesGate(id)) return false;
  for (ZSPPtrLink* l = Objects().first(); l != nullptr; l = l->next()) {
    auto* o = l->objectAs<RSRepeatSound>();
    if (o->mParams.mId != 0) continue;
    auto* g = static_cast<RSRepeatSoundGroup*>(o);
    // A listed id returns true even when its start is refused; false means a closed gate or an
    // unlisted id.
    if (g->lists(id)) return g->start(id, point, ignored, x, value, a, b);
  }
  return false;
}

// Needed once per frame: without it mStartedThisFrame stays set and an object starts nothing after
// its first sound.
void endRepeatSoundFrame() {
  for (ZSPPtrLink* l = Objects().first(); l != nullptr; l = l->next()) l->objectAs<RSRepeatSound>()->endFrame();
}
