// Actor sound animations: the keys of an actor's ".bas" file start their sounds at the actor's
// position as its joint animation crosses their frames. The audio library's player walks the keys;
// these classes decide how one key's sound starts: plainly, at a random offset per actor (with
// period, chance and distance volume), or as the player's voices. Game thread only.
#pragma once

#include <cstdint>

#include "Strategic/AnmSoundFrameSource.h"
#include "Zsound/ZSIAnimSound.h"
#include "port/console/mtx/mtx.h"

class ZSIAudioManager;
class ZSISoundHandle;
struct ZSIEmitter;


// The sound glue a sound animation starts its keys through; game() is the game's own (the sound
// object, the common start). Tests put their own in place.
class TActorSoundPort {
public:
  virtual ~TActorSoundPort() = default;
  virtual bool passesGate(std::uint32_t id);
  // The common start of a sound effect with the emitter; the handle or null.
  virtual ZSISoundHandle* startSound(std::uint32_t id, ZSISoundHandle** slot, const ZSIEmitter* emitter,
                                     std::uint8_t listener);
  virtual bool ownerLimitAllows(std::uint32_t id, const ZSIEmitter* emitter);
  virtual std::uint32_t soundInfoBits(std::uint32_t id, std::uint32_t mask, std::uint32_t shift);
  // The distance from the point to the listener; false while there is no usable listener.
  virtual bool listenerDistance(const float* point, float* distance);
  // The volume factor at a distance beyond the near one, on distance curve `curve` (0..7).
  virtual float distanceVolume(float distance, float far, float near, std::uint8_t curve);
  // A number in [0, 1) from the audio library's generator.
  virtual float randomUnit();
  virtual void setVolume(ZSISoundHandle* handle, float factor);
  virtual std::int32_t startPlayerVoice(std::uint32_t id, std::uint8_t voiceKind);
  static TActorSoundPort& game();
};

class TActorAnmSound : public ZSIAnimSoundBase {
public:
  // `port` null: the game's sound glue.
  explicit TActorAnmSound(ZSIAudioManager* manager, TActorSoundPort* port = nullptr);
  // Stops its sounds at once: they follow the owner's position.
  ~TActorAnmSound() override;
  TActorAnmSound(const TActorAnmSound&) = delete;
  TActorAnmSound& operator=(const TActorAnmSound&) = delete;

  // Binds a .bas image of `size` bytes (null unbinds), converting it in place once; the walk
  // starts at the first key at or after `startFrame`; direction 1 forwards, -1 backwards.
  void setAnimation(void* data, std::uint32_t size, std::int32_t direction, float startFrame);
  // One frame of the walk at `position` (which must stay valid while its sounds play); `value`
  // is passed to the keys' sounds as their source word, `limit` is the listener index (4: all).
  // A frame whose frame or rate is not finite is skipped.
  void animate(const Vec* position, float frame, float rate, std::uint32_t value, std::uint8_t limit);
  // The same with the frame and rate of the model's joint animation, value 0 and limit 4.
  void animateFrom(const TAnmSoundFrameSource& model, const Vec* position);

  void startKeySound(ZSIAudioManager* manager, std::uint32_t id, ZSISoundHandle** handle, const ZSIEmitter* emitter,
                     std::uint8_t listener) override;
  void updateKeySound(ZSISoundHandle* handle, const ZSIAnimSoundKey* key, float rate) override;

  void* mData = nullptr;

protected:
  // The key a start is for, and whether it is the per-frame restart of a key already playing
  // inside its window rather than a key the walk has just crossed.
  const ZSIAnimSoundKey* keyOfStart(std::uint32_t id, ZSISoundHandle** handle, bool* restart) const;
  // The start of a key once the gate has let its id pass.
  virtual void startGated(std::uint32_t id, ZSISoundHandle** handle, const ZSIEmitter* emitter,
                          std::uint8_t listener);

  ZSIAudioManager* mManager;
  TActorSoundPort* mPort;
};

// Actors of the NPC kinds: keys by period and chance, at most one sound per owner where the id
// asks for it, and a volume that falls with the listener's distance.
class TActorAnmSoundRandomStart : public TActorAnmSound {
public:
  TActorAnmSoundRandomStart(ZSIAudioManager* manager, std::uint8_t startByte, TActorSoundPort* port = nullptr);

  std::uint8_t mStartByte;  // 0 to 254

protected:
  void startGated(std::uint32_t id, ZSISoundHandle** handle, const ZSIEmitter* emitter, std::uint8_t listener) override;
};

// The player an actor makes for itself over the game's audio manager and sound glue: the
// random-start variant (its start byte drawn from the audio library's generator) or the plain one.
TActorAnmSound* makeActorAnmSound(bool randomStart);

// The player, the ride creature and the hero copy: voice ids go to the player's voices.
class TActorAnmSoundPlayer : public TActorAnmSound {
public:
  using TActorAnmSound::TActorAnmSound;

protected:
  void startGated(std::uint32_t id, ZSISoundHandle** handle, const ZSIEmitter* emitter, std::uint8_t listener) override;
};
