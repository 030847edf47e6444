// The controller speaker: tagging, the mixer's tap, the 32 kHz ring and report 0x36.
#include "port/speaker.h"

#include <opus/opus.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_gamepad.h>

#include "port/disc/endian.h"
#include "port/haptics.h"
#include "port/haptics_report.h"
#include "port/audio/audio.h"
#include "port/padfx.h"
#include "port/qol_volumes.h"
#include "port/retrace.h"
#include "port/settings.h"
#include "platform/malloc_scope.h"

namespace port::speaker {
namespace {

// Ties one channel block to the sound it plays. The look-up compares `owner` by address only and
// never dereferences it, so a tag that outlives its block is merely a pointer that may match
// nothing.
struct Tag {
  const void* owner;
  std::uint32_t id;
};

// Never destroyed: the audio thread and the report thread may use it during exit.
struct Speaker {
  bool log = false;
  const SoundTree* tree = nullptr;  // game thread
  std::atomic<VoiceOwnerSource> voiceOwner{nullptr};

  std::mutex tagMutex;
  std::vector<Tag> tags;  // guarded by tagMutex

  // Counted by track_enabled and, like `peak`, read and zeroed in one exchange by tag_tracks' log
  // line, so each logged figure covers the frames since the line before.
  std::atomic<std::uint32_t> taggedSubframes{0};
  std::atomic<float> peak{0.0f};
  std::atomic<bool> streamActive{false};
  // The settings the mixer's audio thread and the consumer thread go by: copied from the settings
  // record on the game thread (start-up and every frame), which alone writes that record.
  std::atomic<std::int32_t> mode{0}, mainMix{0}, volume{80};
  std::uint32_t loggedFrames = 0;  // game thread

  // Collects the contributions of one sub-frame. mix_into_ring adds to it and update_level empties
  // it.
  std::array<float, 256> accumulator{};  // the mixer's audio thread

  std::mutex ringMutex;
  std::array<float, kRingSize> ring{};  // guarded by ringMutex, with the three below
  // `write` is the next slot to fill and `read` the oldest sample. Equal indices mean empty, so
  // the ring holds at most kRingSize - 1 samples. `fraction` is how far read_ring stands between
  // `read` and the sample after it.
  std::int32_t write = 0, read = 0;
  double fraction = 0.0;

  // The consumer thread.
  OpusEncoder* encoder = nullptr;
  std::uint32_t reportsBuilt = 0;
  std::vector<float> usbSamples;
  // Appended by the report thread while a dump runs, written after it has been joined.
  std::vector<float> dump;
};

Speaker& speaker_state() {
  static Speaker* s = platform::host_new<Speaker>();
  return *s;
}

constexpr std::uint16_t kQuirlExtra[] = {16390, 16418, 18439, 18440, 18441};
constexpr std::uint16_t kPickups[] = {18449, 18452, 18497, 18501, 18502, 18510, 18511, 18512, 30997};

// Only the low 16 bits of the id count. The mask drops bit 11, so 0 to 37 and 2048 to 2085 both
// pass: 37 >> 1 is 18 and matches, 38 >> 1 is 19 and does not. Mode 2 adds the pickups; any other
// non-zero mode leaves them out.
bool speaker_sound_for_mode(std::uint32_t id, std::int32_t mode) {
  if (mode == 0) return false;
  const std::uint32_t b = id & 0xFFFF;
  if (b <= 4095 && ((b >> 1) & 0x3FF) <= 18) return true;
  if (std::find(std::begin(kQuirlExtra), std::end(kQuirlExtra), b) != std::end(kQuirlExtra)) return true;
  return mode == 2 && std::find(std::begin(kPickups), std::end(kPickups), b) != std::end(kPickups);
}

// Game thread.
void publish_settings(Speaker& s) {
  const Settings& r = settings_record;
  s.mode = r.controller_speaker;
  s.mainMix = r.main_mix;
  s.volume = r.speaker_volume;
  qol::publish_volumes();
}

bool volumes_on() { return qol::volumes_adjusted(qol::published_volumes()); }

bool on(const Speaker& s) { return s.mode.load(std::memory_order_relaxed) != 0; }

// The caller holds ringMutex. Adding kRingSize keeps the result from going negative once `write`
// has wrapped below `read`.
std::int32_t fill_of(const Speaker& s) { return (s.write - s.read + kRingSize) % kRingSize; }

struct TagWalk {
  const SoundTree* tree;
  std::vector<Tag>* list;
  bool volumes;
  std::int32_t mode;
};

// Tags the track and its descendants down to three levels below it, all with the id of the top
// sound, so a voice owned by a nested track still leads back to that sound.
void tag_track(const SoundTree& tree, std::vector<Tag>& list, const void* track, std::uint32_t id, int depth) {
  list.push_back(Tag{tree.channelBlock(track), id});
  if (depth == 3) return;
  for (int i = 0; i < 16; ++i) {
    if (const void* child = tree.child(track, i)) tag_track(tree, list, child, id, depth + 1);
  }
}

// With adjusted volumes every sound is tagged, because voice_volume needs the id of each. A tag
// therefore does not prove a speaker sound; is_speaker_sound decides that.
void visit_sound(void* context, std::uint32_t id, const void* track) {
  auto& walk = *static_cast<TagWalk*>(context);
  if (track == nullptr) return;
  if (walk.volumes || speaker_sound_for_mode(id, walk.mode)) tag_track(*walk.tree, *walk.list, track, id, 0);
}

}  // namespace

void init() { init_with(std::getenv("KVR_PORT_SPEAKER_LOG") != nullptr); }

// Returns the counters, tags, ring and dump to their starting state. The sound tree, the voice
// owner source and an encoder already created are kept, so this may run again without setting them
// anew.
void init_with(bool log) {
  Speaker& s = speaker_state();
  s.log = log;
  publish_settings(s);
  audio::set_voice_volume_hook(&voice_volume);
  {
    std::lock_guard lock(s.tagMutex);
    s.tags.clear();
  }
  {
    std::lock_guard lock(s.ringMutex);
    s.ring.fill(0.0f);
    s.write = s.read = 0;
    s.fraction = 0.0;
  }
  s.accumulator.fill(0.0f);
  s.taggedSubframes = 0;
  s.peak = 0.0f;
  s.streamActive = false;
  s.loggedFrames = 0;
  s.reportsBuilt = 0;
  s.dump.clear();
}

void set_sound_tree(const SoundTree* tree) { speaker_state().tree = tree; }
void set_voice_owner_source(VoiceOwnerSource source) {
  speaker_state().voiceOwner.store(source, std::memory_order_release);
}

// Runs on the game thread once a frame. It publishes the settings first, so the walk and the other
// threads go by this frame's values. With the speaker off and volumes unadjusted the list stays
// empty, and the swap then clears the old tags.
void tag_tracks() {
  Speaker& s = speaker_state();
  publish_settings(s);
  const std::int32_t mode = s.mode;
  const bool volumes = volumes_on();
  std::vector<Tag> list;
  if (s.tree != nullptr && (mode != 0 || volumes)) {
    TagWalk walk{s.tree, &list, volumes, mode};
    s.tree->forEachSound(&visit_sound, &walk);
  }
  std::size_t tagged = 0;
  {
    std::lock_guard lock(s.tagMutex);
    // The tree was walked without the lock and the old list is freed after it is released. The
    // lock is held just for the swap, which matters because find_sound gives up when it finds the
    // mutex busy.
    s.tags.swap(list);
    tagged = s.tags.size();
  }
  if (mode != 0 && s.log && ++s.loggedFrames % 60 == 0) {
    std::fprintf(stderr, "[speaker] frame %u: %u tracks tagged, %u tagged voice sub-frames, peak %.3f\n",
                 frame_count(), static_cast<unsigned>(tagged), s.taggedSubframes.exchange(0),
                 static_cast<double>(s.peak.exchange(0.0f)));
  }
  s.streamActive = mode != 0 && haptics::stream_active();
}

namespace {

// The mixer's look-up never waits: a busy tag list reads as no sound for this sub-frame.
std::uint32_t find_sound(Speaker& s, std::int32_t voice, bool* hit) {
  *hit = false;
  // Pairs with the release store in set_voice_owner_source.
  const VoiceOwnerSource source = s.voiceOwner.load(std::memory_order_acquire);
  if ((!on(s) && !volumes_on()) || source == nullptr) return 0;
  const void* owner = source(voice);
  if (owner == nullptr) return 0;
  std::unique_lock lock(s.tagMutex, std::try_to_lock);
  if (!lock.owns_lock()) return 0;
  // If one owner was tagged twice, the first tag wins.
  for (const Tag& tag : s.tags) {
    if (tag.owner == owner) {
      *hit = true;
      return tag.id;
    }
  }
  return 0;
}

}  // namespace

// Returns 0 when no tag is found. The separate hit flag lets a tagged sound whose id is 0 still be
// counted.
std::int32_t track_enabled(std::int32_t voice) {
  Speaker& s = speaker_state();
  bool hit = false;
  const std::uint32_t id = find_sound(s, voice, &hit);
  if (hit) s.taggedSubframes.fetch_add(1, std::memory_order_relaxed);
  return static_cast<std::int32_t>(id);
}

// The same look-up as track_enabled without the count, so volume queries do not inflate the logged
// figure.
std::uint32_t voice_sound_id(std::int32_t voice) {
  bool hit = false;
  return find_sound(speaker_state(), voice, &hit);
}

// The hook that init_with installs in the audio mixer. Unadjusted volumes return early and skip
// the tag lock; a voice without a tag is looked up as sound 0.
float voice_volume(std::int32_t voice) {
  const qol::Volumes volumes = qol::published_volumes();
  if (!qol::volumes_adjusted(volumes)) return 1.0f;
  return qol::volume_for_sound(volumes, voice_sound_id(voice));
}

// While a test holds this lock, look-ups from another thread find the list busy and report no
// sound.
std::unique_lock<std::mutex> hold_tags_for_test() { return std::unique_lock(speaker_state().tagMutex); }

bool is_speaker_sound(std::uint32_t soundId) {
  return speaker_sound_for_mode(soundId, speaker_state().mode);
}

// The main mix is lowered only while a controller stream runs; otherwise the sound would be turned
// down with nothing playing it on the pad.
float main_mix_gain() {
  const Speaker& s = speaker_state();
  if (!s.streamActive) return 1.0f;
  switch (s.mainMix.load(std::memory_order_relaxed)) {
    case 1: return 0.35f;
    case 2: return 0.0f;
    default: return 1.0f;
  }
}

void mix_into_ring(const std::int32_t* left, const std::int32_t* right, std::int32_t count) {
  Speaker& s = speaker_state();
  if (!on(s)) return;
  const std::int32_t n = std::min(count, 256);
  // At volume 80, left and right samples of 8192 average to 8192 and become 8192 * 0.8 * 4 / 32768
  // = 0.8. Louder input can exceed 1.0 here; the consumers clamp it.
  const float g = static_cast<float>(s.volume.load(std::memory_order_relaxed)) / 100.0f * 4.0f / 32768.0f;
  for (std::int32_t i = 0; i < n; ++i) {
    // Summed in 64 bits: two loud 32-bit contributions overflow s32.
    const std::int64_t sum = static_cast<std::int64_t>(left[i]) + right[i];
    s.accumulator[static_cast<std::size_t>(i)] += static_cast<float>(sum) * 0.5f * g;
  }
}

// Closes a sub-frame: call it after the sub-frame's mix_into_ring calls, since it moves their sum
// into the ring.
void update_level(std::int32_t count) {
  Speaker& s = speaker_state();
  if (on(s) && s.streamActive) {
    const std::int32_t n = std::clamp(count, 0, 256);
    float peak = s.peak.load(std::memory_order_relaxed);
    for (std::int32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(s.accumulator[static_cast<std::size_t>(i)]));
    s.peak.store(peak, std::memory_order_relaxed);
    std::lock_guard lock(s.ringMutex);
    for (std::int32_t i = 0; i < n; ++i) {
      s.ring[static_cast<std::size_t>(s.write)] = s.accumulator[static_cast<std::size_t>(i)];
      s.write = (s.write + 1) % kRingSize;
      // A full ring drops its oldest sample. Without this step `write` would equal `read` and the
      // full ring would count as empty.
      if (s.write == s.read) s.read = (s.read + 1) % kRingSize;
    }
  }
  // Cleared even when nothing was pushed, or the old sum would leak into the next sub-frame.
  s.accumulator.fill(0.0f);
}

// Resamples the 32 kHz ring to 48 kHz by linear interpolation. The rate is picked once per call
// from the fill: a little fast above 1600 samples (50 ms), a little slow below 800, so that the
// two clocks' drift is absorbed without audible jumps.
void read_ring(float* out, std::int32_t count) {
  Speaker& s = speaker_state();
  std::lock_guard lock(s.ringMutex);
  std::int32_t fill = fill_of(s);
  double rate = 1.0;
  if (fill > 3200) {
    // Too far behind for the rate change to catch up soon, so `read` is set at a fixed offset from
    // `write`.
    s.read = (s.write + 30720) % kRingSize;
  } else if (fill > 1600) {
    rate = 1.002;
  } else if (fill < 800) {
    rate = 0.998;
  }
  const double step = rate * 2.0 / 3.0;
  for (std::int32_t i = 0; i < count; ++i) {
    fill = fill_of(s);
    // Interpolation needs two samples. Silence goes out while `read` and `fraction` stay put, so
    // playback resumes from the sample that is left.
    if (fill <= 1) {
      out[i] = 0.0f;
      continue;
    }
    const float a = s.ring[static_cast<std::size_t>(s.read)];
    const float b = s.ring[static_cast<std::size_t>((s.read + 1) % kRingSize)];
    out[i] = a + (b - a) * static_cast<float>(s.fraction);
    s.fraction += step;
    // The step is below 1, so `read` moves by one at most and, with two samples present, cannot
    // pass `write`.
    while (s.fraction >= 1.0) {
      s.fraction -= 1.0;
      s.read = (s.read + 1) % kRingSize;
    }
  }
}

std::int32_t ring_fill() {
  Speaker& s = speaker_state();
  std::lock_guard lock(s.ringMutex);
  return fill_of(s);
}

void fit_report_samples(const float (&in)[512], float (&out)[480]) {
  for (int i = 0; i < 480; ++i) {
    // The factor is 511 / 479, which maps the first and last outputs onto the first and last
    // inputs. Output 1 lies at 1.0668, between in[1] and in[2]. The test on `j` keeps the last
    // output from reading in[512].
    const double position = i * 1.0668058455114822;
    const int j = static_cast<int>(position);
    const float v = j > 510 ? in[511] : in[j] + (in[j + 1] - in[j]) * static_cast<float>(position - j);
    out[i] = std::clamp(v, -1.0f, 1.0f);
  }
}

// Consumer thread. `block` must hold 64 bytes and `report` kReport36Size. On false neither the
// report nor `length` has been written.
bool build_report(std::uint8_t* report, const std::int8_t* block, std::uint8_t sequence, std::uint8_t counter,
                  std::size_t* length) {
  Speaker& s = speaker_state();
  if (!on(s)) return false;
  // Created on the first report and kept, since Opus carries state from frame to frame. A failed
  // creation is tried again at the next call.
  if (s.encoder == nullptr) {
    int error = 0;
    s.encoder = opus_encoder_create(48000, 2, OPUS_APPLICATION_AUDIO, &error);
    if (s.encoder == nullptr) {
      std::fprintf(stderr, "[speaker] opus_encoder_create failed: %d\n", error);
      return false;
    }
    // At a constant 160000 bit/s a 10 ms frame takes 160000 * 0.01 / 8 = 200 bytes, the size of
    // `packet` and the 0xC8 stored at report[143].
    opus_encoder_ctl(s.encoder, OPUS_SET_BITRATE(160000));
    opus_encoder_ctl(s.encoder, OPUS_SET_VBR(0));
    opus_encoder_ctl(s.encoder, OPUS_SET_COMPLEXITY(3));
    opus_encoder_ctl(s.encoder, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_10_MS));
  }
  float in[512];
  read_ring(in, 512);
  float fitted[480];
  fit_report_samples(in, fitted);
  float pcm[960];
  for (int i = 0; i < 480; ++i) pcm[2 * i] = pcm[2 * i + 1] = fitted[i];
  // The dump takes the 512 samples before fitting and clamping.
  if (haptics::dump_recording()) s.dump.insert(s.dump.end(), in, in + 512);
  // The encoder gets the packet's room as its limit: a packet is never cut, and an error (negative)
  // sends none.
  std::uint8_t packet[200];
  const opus_int32 encoded = opus_encode_float(s.encoder, pcm, 480, packet, static_cast<opus_int32>(sizeof packet));
  const int packetLength = encoded > 0 ? static_cast<int>(encoded) : 0;

  std::uint8_t left[11], right[11];
  std::int32_t colour[3];
  bool colourValid = false;
  padfx::current_state(left, right, colour, colourValid);
  const auto pulse = static_cast<std::uint8_t>(haptics::pulse_level());

  // Has to come before the fields: the bytes not set below, including the audio area after a
  // failed encode, rely on being zero.
  std::memset(report, 0, kReport36Size);
  report[0] = 0x36;
  // Only the low four bits of the sequence are sent, in the upper half of the byte: 0x13 gives
  // 0x30.
  report[1] = static_cast<std::uint8_t>((sequence & 15) << 4);
  report[2] = 0x91;
  report[3] = 0x07;
  report[4] = 0xFE;
  std::memset(report + 5, 0x40, 5);
  report[10] = counter;
  report[11] = 0x90;
  report[12] = 0x3F;
  std::uint8_t* state = report + 13;  // the 47-byte output state
  state[0] = 0xFD;
  state[1] = colourValid ? 0xE7 : 0xE3;
  state[2] = pulse;
  state[3] = pulse;
  state[4] = 0x7F;
  state[5] = 0x64;
  state[7] = 0x09;
  state[9] = 0x10;
  std::memcpy(state + 10, right, 11);
  std::memcpy(state + 21, left, 11);
  state[37] = 0x0A;
  state[38] = 0x04;
  state[42] = 0x01;
  if (colourValid) {
    for (int i = 0; i < 3; ++i) state[44 + i] = static_cast<std::uint8_t>(colour[i]);
  } else {
    state[46] = 0xFF;
  }
  report[76] = 0x92;
  report[77] = 0x40;
  std::memcpy(report + 78, block, 64);
  report[142] = 0x93;
  report[143] = 0xC8;
  std::memcpy(report + 144, packet, static_cast<std::size_t>(packetLength));
  // Must stay the last write, as the checksum covers the 394 bytes before it.
  port::disc::store_le32(report + 394, haptics::crc32(report, 394));
  *length = kReport36Size;

  ++s.reportsBuilt;
  // Logs the first report and then every 470th after it. ring_fill takes ringMutex, which
  // read_ring has already released.
  if (s.log && (s.reportsBuilt - 1) % 470 == 0) {
    std::fprintf(stderr, "[speaker] 0x36 report %u: opus %d bytes, ring %d samples\n", s.reportsBuilt, packetLength,
                 ring_fill());
  }
  return true;
}

// Each frame has four floats. The mono speaker sample goes to the first two and the other two are
// left as the caller had them.
void usb_fill(float* frames, std::int32_t count) {
  Speaker& s = speaker_state();
  if (!on(s) || count <= 0) return;
  if (s.usbSamples.size() < static_cast<std::size_t>(count)) s.usbSamples.resize(static_cast<std::size_t>(count));
  read_ring(s.usbSamples.data(), count);
  for (std::int32_t i = 0; i < count; ++i) {
    const float v = std::clamp(s.usbSamples[static_cast<std::size_t>(i)], -1.0f, 1.0f);
    frames[4 * i] = v;
    frames[4 * i + 1] = v;
  }
}

void send_enable(SDL_Gamepad* gamepad) {
  if (!enabled() || gamepad == nullptr) return;
  std::uint8_t effect[47] = {};
  effect[0] = 0xA0;
  effect[1] = 0x80;
  effect[5] = 0x64;
  effect[7] = 0x30;
  effect[37] = 0x02;
  const bool ok = SDL_SendGamepadEffect(gamepad, effect, sizeof effect);
  std::fprintf(stderr, "[speaker] speaker enable state sent: %s\n", ok ? "ok" : SDL_GetError());
}

// Writes the mono samples to both channels of the file. The dump is emptied even if writing fails,
// so a later dump starts afresh.
void write_dump(const std::string& prefix) {
  Speaker& s = speaker_state();
  if (s.dump.empty()) return;
  std::vector<std::int16_t> pcm;
  pcm.reserve(2 * s.dump.size());
  for (const float v : s.dump) {
    const std::int16_t x = haptics::to_s16(v);
    pcm.push_back(x);
    pcm.push_back(x);
  }
  const std::string file = prefix + "_speaker.wav";
  if (haptics::write_wav16(file, 2, 48000, pcm)) {
    std::fprintf(stderr, "[speaker] dump: speaker stream (%u samples at 48 kHz) in %s\n",
                 static_cast<unsigned>(s.dump.size()), file.c_str());
  }
  s.dump.clear();
}

std::string status_text() {
  const char* what = !enabled() ? "off" : speaker_state().streamActive ? "playing" : "no DualSense stream";
  return std::string("Controller speaker: ") + what + ".";
}

// Lasts until the next tag_tracks, which sets the flag from the real stream.
void set_stream_active_for_test(bool active) { speaker_state().streamActive = active; }

}  // namespace port::speaker
