// The DualSense's built-in speaker: chosen game sounds (the water backpack's, optionally the
// pickups) are tapped from the DSP mixer into a ring at 32 kHz and played on the controller at
// 48 kHz, over USB in channels 1 and 2 of its audio device, over Bluetooth as Opus in report 0x36.
// Threads: the game thread tags the tracks; the DSP mixer's audio thread looks voices up and fills
// the ring (the accumulator is its own); the consumer (SDL's audio thread or the haptics report
// thread) reads the ring and builds reports. The tag mutex guards the tag list (the mixer only
// tries it), the ring mutex the ring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

struct SDL_Gamepad;

namespace port::speaker {

inline constexpr std::size_t kReport36Size = 398;
inline constexpr int kRingSize = 32000;

// `controller_speaker` is not off.
bool enabled();

// Start-up: the log switch from KVR_PORT_SPEAKER_LOG; tags, ring and dump empty.
void init();
void init_with(bool log);

// The audio system's active sound effects, as the tagging walks them. Installed by the audio
// glue; without it nothing is tagged.
struct SoundTree {
  // Calls `visit` for every active sound in every category of the sound-effect manager, with its
  // sound id and the sequence track that plays it (null for none).
  void (*forEachSound)(void (*visit)(void* context, std::uint32_t id, const void* track), void* context);
  // The track's channel block: the owner key of the DSP voices it starts.
  const void* (*channelBlock)(const void* track);
  // Child track 0..15 of a track, null where absent.
  const void* (*child)(const void* track, int index);
};
void set_sound_tree(const SoundTree* tree);
// The owner key recorded for DSP voice 0..63 (the audio layer's voice table); null for none.
using VoiceOwnerSource = const void* (*)(int voice);
void set_voice_owner_source(VoiceOwnerSource source);

// Once per game frame.
void tag_tracks();
// The sound id tagged for the voice's owner, 0 when untagged, when neither the speaker nor the
// volume options are on, or when the tag list is busy.
std::int32_t track_enabled(std::int32_t voice);
// The sound id of the sound whose track owns DSP voice 0..63, by the same look-up without the
// count: 0 when none is on record, the list is busy, or neither the speaker nor the volume options
// are on. The mixer's audio thread.
std::uint32_t voice_sound_id(std::int32_t voice);
// The volume options' factor for a DSP voice: 1 while all three volumes are 100, else the factor of
// the voice's sound (the music's for a voice without one). Installed as the mixer's volume hook by
// init.
float voice_volume(std::int32_t voice);
bool is_speaker_sound(std::uint32_t soundId);
// The gain of speaker sounds in the main mix: 1 while no stream runs, else by `main_mix`.
float main_mix_gain();
void mix_into_ring(const std::int32_t* left, const std::int32_t* right, std::int32_t count);
// Ends a mixer sub-frame: the accumulated samples go into the ring while the stream runs.
void update_level(std::int32_t count);
// `count` samples at 48 kHz with drift correction.
void read_ring(float* out, std::int32_t count);
// Samples waiting in the ring.
std::int32_t ring_fill();
// One report's 512 samples (10.667 ms at 48 kHz) fitted into one 10 ms Opus frame of 480: sample i
// is the straight line between the two read samples around i x 511 / 479 (the last one past 510),
// limited to -1..1.
void fit_report_samples(const float (&in)[512], float (&out)[480]);

// Report 0x36 with the actuator block, or false (report 0x32 goes out) while the speaker is off or
// no encoder can be made.
bool build_report(std::uint8_t* report, const std::int8_t* block, std::uint8_t sequence, std::uint8_t counter,
                  std::size_t* length);
// Channels 1 and 2 of `count` 4-channel frames.
void usb_fill(float* frames, std::int32_t count);
void send_enable(SDL_Gamepad* gamepad);
// The speaker stream of a dump, prefix + "_speaker.wav"; the dump is empty afterwards.
void write_dump(const std::string& prefix);
std::string status_text();

// The stream flag that tag_tracks sets from the haptics transport, for tests without a transport.
void set_stream_active_for_test(bool active);
// Holds the tag list's mutex, as tag_tracks does while it swaps the list in.
std::unique_lock<std::mutex> hold_tags_for_test();

}  // namespace port::speaker
