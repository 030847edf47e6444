// Sound-animation files and their player.
#include "Zsound/ZSIAnimSound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSISoundHandle.h"
#include "port/disc/endian.h"

namespace {

// Starts, updates and stops sounds as an animation's frame moves. setAnimation converts the file
// in place and resets the key cursor; animate then deals with a loop, refreshes the active slots
// and plays the keys the frame has reached through playKey. mKeys and the slots point into the
// caller's buffer, which has to outlive their use. Ids with bit 10 or 11 set are held sounds,
// started once by their key; animate requests the others again on each call while in range.
bool HeldClass(std::uint32_t id) { return ((id >> 10) & 3) != 0; }

}  // namespace

std::uint32_t convertAnimSoundFile(std::uint8_t* data, std::uint32_t size) {
  if (data == nullptr || size < kAnimSoundHeaderSize) {
    std::printf("sound animation: %u bytes, less than its %u-byte header\n", size, kAnimSoundHeaderSize);
    return 0;
  }
  if (reinterpret_cast<std::uintptr_t>(data) % 4 != 0) {
    std::printf("sound animation: the file at %p is not 4-byte aligned\n", static_cast<void*>(data));
    return 0;
  }
  // Whole keys that fit after the header; the size test above keeps the subtraction from wrapping.
  const std::uint32_t room = (size - kAnimSoundHeaderSize) / kAnimSoundKeySize;
  // Byte 7 marks a converted file. Without it a second call on the same buffer would swap the
  // numbers back.
  if (data[7] != kAnimSoundConverted) {
    const std::uint16_t count = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    std::memcpy(data, &count, 2);
    const std::uint32_t keys = std::min<std::uint32_t>(count, room);
    for (std::uint32_t k = 0; k < keys; ++k) {
      std::uint8_t* key = data + kAnimSoundHeaderSize + k * kAnimSoundKeySize;
      // Five 32-bit words at the start of the key are swapped; anything after them is left alone.
      for (std::uint32_t w = 0; w < 20; w += 4) port::disc::swap_be32_in_place(key + w);
    }
    data[7] = kAnimSoundConverted;
  }
  std::uint16_t count = 0;
  std::memcpy(&count, data, 2);
  if (count > room) {
    std::printf("sound animation: %u keys named, room for %u in %u bytes; %u kept\n", count, room, size, room);
    // The header keeps its larger count, so callers have to use the returned one.
    return room;
  }
  return count;
}

ZSIAnimSoundBase::ZSIAnimSoundBase() = default;

void ZSIAnimSoundBase::startKeySound(ZSIAudioManager* manager, std::uint32_t id, ZSISoundHandle** handle,
                                     const ZSIEmitter* emitter, std::uint8_t listener) {
  if (manager != nullptr) manager->startSound(id, handle, emitter, 0, listener);
}

void ZSIAnimSoundBase::updateKeySound(ZSISoundHandle* handle, const ZSIAnimSoundKey* key, float speed) {
  float pitch = key->mPitch;
  std::int32_t volume = key->mVolume;
  // With mPitch 1, mPitchRate 16 and speed 1.5 the pitch is 1 + 0.5 * 16 / 32 = 1.25; a
  // mVolumeRate of 20 adds 0.5 * 2 * 20 = 20 to the volume. At a mPitchRate of 0 both stay as the
  // key has them.
  if (key->mPitchRate != 0) {
    pitch = key->mPitch + (speed - 1.0f) * static_cast<float>(key->mPitchRate) / 32.0f;
    // Any change beyond 256 either way saturates the byte volume; bounding it first keeps the
    // conversion to an integer defined for every speed.
    const float change = (speed - 1.0f) * 2.0f * static_cast<float>(key->mVolumeRate);
    // The self-comparison catches NaN, which clamp would let through to the integer conversion.
    const float bounded = change != change ? 0.0f : std::clamp(change, -256.0f, 256.0f);
    volume = std::clamp(key->mVolume + static_cast<std::int32_t>(bounded), 0, 127);
  }
  handle->setVolume(static_cast<float>(volume) / 127.0f, 0, 5);
  handle->setPitch(pitch, 0, 5);
}

void ZSIAnimSoundBase::setAnimation(std::uint8_t* file, std::uint32_t size, std::int32_t direction,
                                    float loopStartFrame) {
  mKeyCount = file != nullptr ? convertAnimSoundFile(file, size) : 0;
  // Null when there are no keys, which makes animate return at once.
  mKeys = file != nullptr && mKeyCount != 0 ? reinterpret_cast<const ZSIAnimSoundKey*>(file + kAnimSoundHeaderSize) : nullptr;
  if (file != nullptr) {
    mNextKey = 0;
    mDirection = direction;
    // Finds the first key at or after the loop start: starts 0, 10, 20 with loop frame 10 give 1.
    // Forwards, play begins at key 0 and later returns to key 1.
    std::uint32_t i = 0;
    while (i < mKeyCount && mKeys[i].mStart < loopStartFrame) ++i;
    if (direction == 1) {
      mLoopStartKey = i;
      mLoopPass = 0;
    } else {
      mNextKey = i;
      mLoopStartKey = 0;
      // The first backward animate with a frame above 0 counts as a loop and raises this to 0.
      mLoopPass = -1;
    }
    mLastFrame = 0.0f;
  }
  for (Slot& s : mSlots) {
    // Flag 0x4 ends a sound with its animation. Other held sounds play on, and their slots still
    // point at the earlier file's key.
    if (s.mHandle != nullptr && s.mKey != nullptr && (s.mKey->mFlags & 0x4) != 0) {
      stopSoundHandle(s.mHandle, 1);
      s.mActive = 0;
    } else if (s.mHandle == nullptr || !HeldClass(s.mHandle->mId)) {
      s.mActive = 0;
    }
  }
}

bool ZSIAnimSoundBase::inRange(const ZSIAnimSoundKey& key, float frame) const {
  const float start = key.mStart, end = key.mEnd;
  if (start == end) return true;
  // A start above the end spans the loop point: 50 to 10 takes in frames 60 and 5 but not 30.
  if (mDirection == 1) return (start <= frame && frame < end) || (start > end && (frame < end || frame > start));
  return (start > frame && frame > end) || (end > start && (frame < start || frame > end));
}

void ZSIAnimSoundBase::playKey(ZSIAudioManager* manager, const ZSIEmitter& emitter, float speed,
                               std::uint8_t listener) {
  const ZSIAnimSoundKey& key = mKeys[mNextKey];
  // The cursor moves before any return, so a rejected key is still used up and animate's loops
  // end. Backwards from key 0 it wraps to a huge value that fails their test against count.
  mNextKey += static_cast<std::uint32_t>(mDirection);
  Slot* slot = nullptr;
  for (Slot& s : mSlots) {
    if (s.mActive == 0) {
      slot = &s;
      break;
    }
    if (s.mKey != nullptr && s.mKey->mId == key.mId) {
      // An active sound that isn't held is already requested by animate; a held one starts again
      // on its own slot.
      if (!HeldClass(key.mId)) return;
      slot = &s;
      break;
    }
  }
  // With no slot left the key is dropped.
  if (slot == nullptr) return;
  // Flag 0x8 ties a key to one loop pass; below, 0x1 mutes it backwards and 0x2 forwards.
  if ((key.mFlags & 0x8) != 0 && mLoopPass != key.mLoopPass) return;
  if (mDirection == -1 ? (key.mFlags & 0x1) != 0 : mDirection == 1 ? (key.mFlags & 0x2) != 0 : true) return;
  startKeySound(manager, key.mId, &slot->mHandle, &emitter, listener);
  // The slot is claimed only once a handle exists.
  if (slot->mHandle == nullptr) return;
  slot->mKey = &key;
  slot->mActive = 1;
  slot->mHandle->setVolume(static_cast<float>(key.mVolume) / 127.0f, 0, 5);
  slot->mHandle->setPitch(key.mPitch + (speed - 1.0f) * static_cast<float>(key.mPitchRate) / 32.0f, 0, 5);
  slot->mHandle->setPan(static_cast<float>(key.mPan) / 127.0f, 0, 5);
}

void ZSIAnimSoundBase::animate(ZSIAudioManager* manager, const float* position, float frame, float speed,
                               std::uint32_t sourceId, std::uint8_t listener) {
  if (mKeys == nullptr) return;
  const ZSIEmitter emitter{position, position, reinterpret_cast<std::uintptr_t>(position), sourceId};
  // A direction other than 1 or -1 plays no key and does not move through them, which would
  // otherwise never end.
  const std::uint32_t count = mDirection == 1 || mDirection == -1 ? mKeyCount : 0;
  const bool forwards = mDirection == 1;
  // A frame that fell means a loop. Keys left near the end play first, still under the old pass
  // number: with last frame 58 and speed 2, those starting up to 60.
  if (forwards && mLastFrame > frame) {
    while (mNextKey < count && mKeys[mNextKey].mStart <= mLastFrame + speed) playKey(manager, emitter, speed, listener);
    mNextKey = mLoopStartKey;
    mLastFrame = frame;
    if (mLoopPass <= 255) ++mLoopPass;
  } else if (!forwards && frame > mLastFrame) {
    while (mNextKey < count && mKeys[mNextKey].mStart >= mLastFrame - speed) playKey(manager, emitter, speed, listener);
    // With a count of 0 this wraps to a value not below count, so no key is read.
    mNextKey = count - 1;
    mLastFrame = frame;
    if (mLoopPass + 1 <= 256) ++mLoopPass;
  }
  // Runs before the new keys, so a sound started below gets its first refresh on the next call.
  for (Slot& s : mSlots) {
    if (s.mActive == 0) continue;
    const ZSIAnimSoundKey& key = *s.mKey;
    // Flag 0x20 skips the repeated request while speed is 0, and the slot stays active.
    if (!HeldClass(key.mId) && !(speed == 0.0f && (key.mFlags & 0x20) != 0)) {
      if (inRange(key, frame)) startKeySound(manager, key.mId, &s.mHandle, &emitter, listener);
      else s.mActive = 0;
    }
    if (s.mHandle == nullptr) continue;
    updateKeySound(s.mHandle, &key, speed);
    if ((key.mFlags & 0x10) != 0 && (forwards ? frame >= key.mEnd : frame <= key.mEnd)) stopSoundHandle(s.mHandle, 1);
  }
  if (forwards) {
    while (mNextKey < count && frame >= mKeys[mNextKey].mStart) playKey(manager, emitter, speed, listener);
  } else {
    while (mNextKey < count && mKeys[mNextKey].mStart >= frame) playKey(manager, emitter, speed, listener);
  }
  mLastFrame = frame;
}

void ZSIAnimSoundBase::stopAll() {
  // Slots stay active, so a later animate can start a sound that isn't held again while its key is
  // in range.
  for (Slot& s : mSlots) stopSoundHandle(s.mHandle, 0);
}
