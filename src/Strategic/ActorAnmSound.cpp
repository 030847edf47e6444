// Actor sound animations and the game's sound glue behind them.
#include "Strategic/ActorAnmSound.h"

#include <cmath>
#include <new>

#include "Sound/PositionalHandle.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSISoundHandle.h"

namespace {

// Ids with either bit restart their own slot when fired again; other ids are held while playing.
bool RestartsOwnSlot(std::uint32_t id) { return (id & 0xC00u) != 0; }

constexpr float kFullVolumeDistance = 600.0f;
constexpr float kSilentDistance = 2000.0f;
constexpr std::uint32_t kFollowRateInfoBit = 0x100000;
constexpr std::uint32_t kNoDistanceVolume = 0x8000;
constexpr std::uint32_t kDistanceCategory = 8;
// The voice variants for low health are chosen by the player's own voice calls; keys start the
// plain ones.
constexpr std::int32_t kKeyVoiceHealth = 8;

}  // namespace

// ---- the game's sound glue ----

bool TActorSoundPort::passesGate(std::uint32_t id) {
  RSound* sound = RSound::instance();
  return sound != nullptr && sound->passesGate(id);
}

ZSISoundHandle* TActorSoundPort::startSound(std::uint32_t id, ZSISoundHandle** slot, const ZSIEmitter* emitter,
                                            std::uint8_t listener) {
  return startSoundCore(id, slot, emitter, 0, listener);
}

bool TActorSoundPort::ownerLimitAllows(std::uint32_t id, const ZSIEmitter* emitter) {
  return checkSoundOwnerLimit(id, emitter);
}

std::uint32_t TActorSoundPort::soundInfoBits(std::uint32_t id, std::uint32_t mask, std::uint32_t shift) {
  RSound* sound = RSound::instance();
  return sound != nullptr ? sound->getSoundInfoBits(id, mask, shift) : 0;
}

bool TActorSoundPort::listenerDistance(const float* point, float* distance) {
  RSound* sound = RSound::instance();
  if (sound == nullptr || !sound->hasCameraListener()) return false;
  *distance = sound->distanceToListener(reinterpret_cast<const Vec*>(point));
  return true;
}

float TActorSoundPort::distanceVolume(float distance, float far, float near, std::uint8_t curve) {
  // The game's range modes over the range of category 8 (the fourth value is that category's
  // short range for mode 7).
  return distanceVolumeByMode(distance, far, near, curve, kDistanceCategory);
}

float TActorSoundPort::randomUnit() { return zsiRandomUnit(); }

void TActorSoundPort::setVolume(ZSISoundHandle* handle, float factor) { handle->setVolumeWithRandom(0, factor, 0, 0); }

std::int32_t TActorSoundPort::startPlayerVoice(std::uint32_t id, std::uint8_t voiceKind) {
  RSound* sound = RSound::instance();
  return sound != nullptr ? sound->startPlayerVoice(id, kKeyVoiceHealth, voiceKind) : 0;
}

TActorSoundPort& TActorSoundPort::game() {
  static TActorSoundPort port;
  return port;
}

// ---- the plain player ----

TActorAnmSound::TActorAnmSound(ZSIAudioManager* manager, TActorSoundPort* port)
    : mManager(manager), mPort(port != nullptr ? port : &TActorSoundPort::game()) {}

TActorAnmSound::~TActorAnmSound() {
  // The sounds play at the owner's position and the manager writes into these slots when they
  // end: neither may outlive the owner.
  for (Slot& s : mSlots) {
    if (s.mHandle == nullptr) continue;
    stopSoundHandle(s.mHandle, 0);
    if (s.mHandle != nullptr) s.mHandle->detachOwner();
  }
}

void TActorAnmSound::setAnimation(void* data, std::uint32_t size, std::int32_t direction, float startFrame) {
  mData = data;
  ZSIAnimSoundBase::setAnimation(static_cast<std::uint8_t*>(data), size, direction, startFrame);
  if (mKeyCount == 0) mData = nullptr;
}

void TActorAnmSound::animate(const Vec* position, float frame, float rate, std::uint32_t value, std::uint8_t limit) {
  // A frame or rate that is not a finite number would hide the next loop from the walk and give
  // the playing sounds no usable pitch or volume: the frame is skipped.
  if (mData == nullptr || !std::isfinite(frame) || !std::isfinite(rate)) return;
  ZSIAnimSoundBase::animate(mManager, reinterpret_cast<const float*>(position), frame, rate, value, limit);
}

void TActorAnmSound::animateFrom(const TAnmSoundFrameSource& model, const Vec* position) {
  float frame = 0.0f, rate = 0.0f;
  if (model.anmSoundFrame(&frame, &rate)) animate(position, frame, rate, 0, 4);
}

const ZSIAnimSoundKey* TActorAnmSound::keyOfStart(std::uint32_t id, ZSISoundHandle** handle, bool* restart) const {
  // The walk starts a crossed key after stepping past it; it starts a playing key again, each
  // frame inside its window, only for held ids and only through the key's own slot.
  for (const Slot& s : mSlots) {
    if (&s.mHandle != handle) continue;
    if (s.mActive != 0 && s.mKey != nullptr && s.mKey->mId == id && !RestartsOwnSlot(id)) {
      *restart = true;
      return s.mKey;
    }
  }
  *restart = false;
  // The walk moves its index on in unsigned steps: past the first key backwards it wraps, and so
  // must the step back to the key just crossed.
  const std::uint32_t crossed = mNextKey - static_cast<std::uint32_t>(mDirection);
  if (mKeys == nullptr || crossed >= mKeyCount) return nullptr;
  return &mKeys[crossed];
}

void TActorAnmSound::startKeySound(ZSIAudioManager*, std::uint32_t id, ZSISoundHandle** handle,
                                   const ZSIEmitter* emitter, std::uint8_t listener) {
  if (!mPort->passesGate(id)) return;
  startGated(id, handle, emitter, listener);
}

void TActorAnmSound::startGated(std::uint32_t id, ZSISoundHandle** handle, const ZSIEmitter* emitter,
                                std::uint8_t listener) {
  mPort->startSound(id, handle, emitter, listener);
}

void TActorAnmSound::updateKeySound(ZSISoundHandle* handle, const ZSIAnimSoundKey* key, float rate) {
  if (mPort->soundInfoBits(key->mId, kFollowRateInfoBit, 20) != 0) ZSIAnimSoundBase::updateKeySound(handle, key, rate);
}

// ---- the random-start variant ----

TActorAnmSoundRandomStart::TActorAnmSoundRandomStart(ZSIAudioManager* manager, std::uint8_t startByte,
                                                     TActorSoundPort* port)
    : TActorAnmSound(manager, port), mStartByte(startByte) {}

void TActorAnmSoundRandomStart::startGated(std::uint32_t id, ZSISoundHandle** handle, const ZSIEmitter* emitter,
                                           std::uint8_t listener) {
  bool restart = false;
  const ZSIAnimSoundKey* key = keyOfStart(id, handle, &restart);
  const std::uint32_t flags = key != nullptr ? key->mFlags : 0;
  if (!restart) {
    // A period p fires the key on the passes n with (n + start byte) divisible by p; a chance c
    // on one draw in c + 1.
    if (flags > 0xFFFFFFu && mLoopPass != 0) {
      const std::int32_t p = static_cast<std::int32_t>(flags >> 24) + 1;
      if ((mLoopPass + mStartByte % p) % p != 0) return;
    }
    const std::uint32_t chance = (flags >> 16) & 0xFF;
    if (chance != 0) {
      const float r = mPort->randomUnit();
      const auto whole = static_cast<std::uint32_t>(r * static_cast<float>((chance + 1) % 256));
      if (whole % 256 != 0) return;
    }
  }
  if (!mPort->ownerLimitAllows(id, emitter)) return;
  mPort->startSound(id, handle, emitter, listener);
  if (*handle == nullptr || (flags & kNoDistanceVolume) != 0) return;
  float factor = 1.0f;
  float distance = 0.0f;
  if (emitter != nullptr && emitter->mPosition != nullptr && mPort->listenerDistance(emitter->mPosition, &distance) &&
      distance > kFullVolumeDistance) {
    factor = mPort->distanceVolume(distance, kSilentDistance, kFullVolumeDistance,
                                   static_cast<std::uint8_t>((flags >> 12) & 7));
  }
  mPort->setVolume(*handle, factor);
}

TActorAnmSound* makeActorAnmSound(bool randomStart) {
  ZSIAudioManager* audio = ZSIAudioManager::instance();
  if (!randomStart) return new (std::nothrow) TActorAnmSound(audio);
  const auto start = static_cast<std::uint8_t>(static_cast<std::int32_t>(zsiRandomUnit() * 255.0f));
  return new (std::nothrow) TActorAnmSoundRandomStart(audio, start);
}

// ---- the player variant ----

void TActorAnmSoundPlayer::startGated(std::uint32_t id, ZSISoundHandle** handle, const ZSIEmitter* emitter,
                                      std::uint8_t listener) {
  const std::uint32_t value = emitter != nullptr ? emitter->mSourceId : 0;
  const std::uint32_t kind = (id >> 12) & 0xF;
  if (id <= 0x3FFFFFFFu && kind == 7) {
    mPort->startPlayerVoice(id, static_cast<std::uint8_t>(value >> 24));
    return;
  }
  if (kind == 0 && ((value >> 16) & 0x10) != 0) return;
  mPort->startSound(id, handle, emitter, listener);
}
