// Animation sounds: the sound-animation file (".bas") of an animation lists keys (a sound id, a
// frame range, volume, pitch and pan and how they follow the animation's speed); the player walks
// them as the animation runs forwards or backwards and keeps up to eight of their sounds. Game
// thread only.
#pragma once

#include <cstdint>

class ZSIAudioManager;
class ZSISoundHandle;
struct ZSIEmitter;

inline constexpr std::uint32_t kAnimSoundHeaderSize = 8;
inline constexpr std::uint32_t kAnimSoundKeySize = 32;
inline constexpr std::uint8_t kAnimSoundConverted = 0xA5;
inline constexpr std::uint32_t kAnimSoundSlots = 8;

struct ZSIAnimSoundKey {
  std::uint32_t mId;
  float mStart;
  float mEnd;
  float mPitch;
  std::uint32_t mFlags;
  std::uint8_t mVolume;
  std::int8_t mPitchRate;
  std::uint8_t mLoopPass;
  std::uint8_t mPan;
  std::int8_t mVolumeRate;
  std::uint8_t mUnused[7];
};
static_assert(sizeof(ZSIAnimSoundKey) == kAnimSoundKeySize);

// Converts a file in place once (byte 7 marks it). The keys the file really holds: its count cut
// to the keys that fit in `size` bytes (0 with a report for a file that cannot hold its header or
// is not 4-byte aligned).
std::uint32_t convertAnimSoundFile(std::uint8_t* data, std::uint32_t size);

class ZSIAnimSoundBase {
 public:
  ZSIAnimSoundBase();
  virtual ~ZSIAnimSoundBase() = default;

  virtual void startKeySound(ZSIAudioManager* manager, std::uint32_t id, ZSISoundHandle** handle,
                             const ZSIEmitter* emitter, std::uint8_t listener);
  virtual void updateKeySound(ZSISoundHandle* handle, const ZSIAnimSoundKey* key, float speed);

  // Binds a file of `size` bytes (null unbinds).
  void setAnimation(std::uint8_t* file, std::uint32_t size, std::int32_t direction, float loopStartFrame);
  void animate(ZSIAudioManager* manager, const float* position, float frame, float speed, std::uint32_t sourceId,
               std::uint8_t listener);
  void stopAll();

  struct Slot {
    std::uint8_t mActive = 0;
    ZSISoundHandle* mHandle = nullptr;
    const ZSIAnimSoundKey* mKey = nullptr;
  };
  Slot mSlots[kAnimSoundSlots];
  std::int32_t mDirection = 1;
  std::uint32_t mLoopStartKey = 0;
  std::uint32_t mNextKey = 0;
  std::int32_t mLoopPass = 0;
  float mLastFrame = 0.0f;
  const ZSIAnimSoundKey* mKeys = nullptr;
  std::uint32_t mKeyCount = 0;

 private:
  void playKey(ZSIAudioManager* manager, const ZSIEmitter& emitter, float speed, std::uint8_t listener);
  bool inRange(const ZSIAnimSoundKey& key, float frame) const;
};
