/*
 * Turns the three volume settings into a factor for a sound, and hands them across threads. The
 * game thread works on the settings record directly, while publish_volumes copies it into atomics
 * that published_volumes reads back. A change stays invisible to readers of that copy until the
 * next publish.
 */
#include "port/qol_volumes.h"

#include <atomic>

#include "port/settings.h"

namespace port::qol {
namespace {

std::atomic<std::int32_t> g_music{100}, g_sfx{100}, g_voices{100};

}  // namespace

Volumes volumes_of(const Settings& settings) {
  return Volumes{settings.volume_music, settings.volume_sfx, settings.volume_voices};
}

bool volumes_adjusted(const Volumes& v) { return v.music != 100 || v.sfx != 100 || v.voices != 100; }

float volume_for_sound(const Volumes& v, std::uint32_t sound_id) {
  std::int32_t percent = v.sfx;
  if (sound_id == 0) percent = v.music;
  else if ((sound_id & 0xF800) == 0x7800 || (sound_id & 0xF800) == 0x8800) percent = v.voices;
  return static_cast<float>(percent) / 100.0f;
}

bool volumes_adjusted() { return volumes_adjusted(volumes_of(settings_record)); }
float volume_for_sound(std::uint32_t sound_id) { return volume_for_sound(volumes_of(settings_record), sound_id); }

void publish_volumes() {
  const Volumes v = volumes_of(settings_record);
  // Relaxed order is enough because no other data hangs on these values; a reader may briefly see
  // a new music volume beside an old voice volume.
  g_music.store(v.music, std::memory_order_relaxed);
  g_sfx.store(v.sfx, std::memory_order_relaxed);
  g_voices.store(v.voices, std::memory_order_relaxed);
}

Volumes published_volumes() {
  return Volumes{g_music.load(std::memory_order_relaxed), g_sfx.load(std::memory_order_relaxed),
                 g_voices.load(std::memory_order_relaxed)};
}

}  // namespace port::qol
