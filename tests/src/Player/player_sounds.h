// The real sound object for the player's tests: a synthetic audio data set in which every sound
// effect of categories 0 to 8 has a plain record and every category has channels, so each start the
// player makes passes the gate, the sound glue and the audio interface. The interface's effect
// hook records what starts (with the emitter's point where a channel took it); the sound object's
// voice hook records the voice requests before the voice rules pick a variant. One sound object
// serves a program; Reset() opens the gate and forgets what was recorded. A voice's own start is
// told from the player's sound effects by its place right after the request.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Sound/RSound.h"
#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSISoundHandle.h"
#include "tests/src/Sound/sound_env.h"

namespace player_sounds {

struct Voice {
  std::uint32_t id;
  std::uint8_t kind;
  std::size_t at;  // the number of effect starts before it: its own start, if any, is the next
};

inline std::vector<std::uint32_t> gEffects;
inline std::vector<Voice> gVoices;

// What a voice request starts: an id of the voices' category 7, or the copy's stand-in voice 35212.
inline bool isVoiceOutput(std::uint32_t id) { return ((id >> 12) & 0xF) == 7 || id == 35212; }

// The effect start at `index` that a voice request made.
inline bool startedByVoice(std::size_t index) {
  if (!isVoiceOutput(gEffects[index])) return false;
  return std::any_of(gVoices.begin(), gVoices.end(), [index](const Voice& v) { return v.at == index; });
}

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
  RSound::sVoiceRequestHook = [](std::uint32_t id, std::uint8_t kind) { gVoices.push_back({id, kind, gEffects.size()}); };
  gEffects.clear();
  gVoices.clear();
  return sound;
}

// Sound effects the player started itself (not a voice's own start) with the id; kAny: all.
inline constexpr std::uint32_t kAny = 0xFFFFFFFFu;
inline std::size_t Sounds(std::uint32_t id = kAny) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < gEffects.size(); ++i) n += (id == kAny || gEffects[i] == id) && !startedByVoice(i) ? 1 : 0;
  return n;
}
// The points of the sound effects with the id that hold a channel now (the emitters' positions).
inline std::vector<const float*> PlayingAt(std::uint32_t id) {
  std::vector<const float*> points;
  const RSound* sound = RSound::instance();
  if (sound == nullptr || sound->mState == nullptr) return points;
  for (const auto& pool : sound->mState->mCategoryHandles) {
    for (const ZSISoundHandle* h = pool.mUsed; h != nullptr; h = h->mNext) {
      if (h->mId == id) points.push_back(h->mPosition);
    }
  }
  return points;
}
// Voice requests with the id; kAny: all.
inline std::size_t Voices(std::uint32_t id = kAny) {
  return static_cast<std::size_t>(
      std::count_if(gVoices.begin(), gVoices.end(), [id](const Voice& v) { return id == kAny || v.id == id; }));
}

}  // namespace player_sounds
