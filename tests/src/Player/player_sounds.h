// The real sound object for the player's tests: a synthetic audio data set in which every sound
// effect of categories 0 to 8 has a plain record and every category has channels, so each start the
// player makes passes the gate, the sound glue and the audio interface. The interface's effect
// hook records what starts (with the emitter's point where a channel took it); the sound object's
// voice hook records the voice requests before the voice rules pick a variant. One sound object
// serves a program; Reset() opens the gate and forgets what was recorded.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Sound/RSound.h"
#include "Zsound/ZSIAudioManager.h"
#include "tests/src/Sound/sound_env.h"

namespace player_sounds {

struct Voice {
  std::uint32_t id;
  std::uint8_t kind;
};

inline std::vector<std::uint32_t> gEffects;
inline std::vector<Voice> gVoices;

// The voices' own starts land in category 7; the player's sound effects never use it except the
// riding spray's 28969.
inline bool isVoiceCategory(std::uint32_t id) { return ((id >> 12) & 0xF) == 7 && id != 28969; }

inline void EveryEffect(fixtures::audio::InfoTableSpec& t) {
  for (int c = 0; c <= 8; ++c) t.groups[c].assign(1024, sound_test::Record(0, 0));
}
inline void EveryCategory(fixtures::audio::AllocationRow& row) {
  for (auto& category : row) category = {4, 4};
}

inline RSound* Reset() {
  RSound* sound = sound_test::StartSound(EveryEffect, EveryCategory);
  sound->mSoundFlags = kSystemSoundsAllowed | kGameSoundsAllowed;
  setSoundEffectEventHook([](std::uint32_t id) { gEffects.push_back(id); });
  RSound::sVoiceRequestHook = [](std::uint32_t id, std::uint8_t kind) { gVoices.push_back({id, kind}); };
  gEffects.clear();
  gVoices.clear();
  return sound;
}

// Sound effects started with the id; kAny: every effect outside the voices' category.
inline constexpr std::uint32_t kAny = 0xFFFFFFFFu;
inline std::size_t Sounds(std::uint32_t id = kAny) {
  return static_cast<std::size_t>(std::count_if(gEffects.begin(), gEffects.end(), [id](std::uint32_t e) {
    return id == kAny ? !isVoiceCategory(e) : e == id;
  }));
}
inline std::size_t Voices(std::uint32_t id = kAny) {
  return static_cast<std::size_t>(
      std::count_if(gVoices.begin(), gVoices.end(), [id](const Voice& v) { return id == kAny || v.id == id; }));
}

}  // namespace player_sounds
