// The music, sound-effect and voice volume options. Kept apart from the rest of the quality-of-life
// options: the controller speaker and the DSP mixer's hook use them from below the input library.
#pragma once

#include <cstdint>

namespace port {
struct Settings;
}

namespace port::qol {

// Percentages, as the settings hold them.
struct Volumes {
  std::int32_t music = 100;
  std::int32_t sfx = 100;
  std::int32_t voices = 100;
};
Volumes volumes_of(const Settings& settings);

// Any of the three differs from 100.
bool volumes_adjusted(const Volumes& volumes);
// The factor of a sound: music for id 0, voices for ids 0x78xx..0x7Fxx and 0x88xx..0x8Fxx, sound
// effects otherwise.
float volume_for_sound(const Volumes& volumes, std::uint32_t sound_id);

// The same from the settings record: game thread only.
bool volumes_adjusted();
float volume_for_sound(std::uint32_t sound_id);

// The audio thread may not read the settings record, which the game thread writes: the game thread
// publishes the volumes (start-up and every frame) and the mixer reads that copy.
void publish_volumes();
Volumes published_volumes();

}  // namespace port::qol
