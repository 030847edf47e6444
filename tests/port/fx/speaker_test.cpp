// The controller speaker: which sounds it plays, the tagging of their tracks, the mixer's tap into
// the 32 kHz ring, the 48 kHz read with drift correction, report 0x36, and its Opus packets
// decoded back into the tone that went in.
#include <opus/opus.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include <SDL3/SDL_audio.h>

#include "port/haptics_report.h"
#include "tests/port/fx/fx_test_env.h"
#include "tools/fixtures/audio/audio_fixtures.h"

namespace {

using fxtest::FxTest;
namespace speaker = port::speaker;

class SpeakerTest : public FxTest {
 protected:
  // Speaker on at volume 100 with the stream running: a sample of value v enters the ring as
  // v x 4 / 32768 (left and right equal).
  static void speaker_on(std::int32_t mode = 1, std::int32_t volume = 100) {
    port::settings_record.controller_speaker = mode;
    port::settings_record.speaker_volume = volume;
    speaker::tag_tracks();  // the frame that takes the settings over
    speaker::set_stream_active_for_test(true);
  }
  // Sub-frames of 80 from `samples`, as the DSP mixer hands them over.
  static void mix(const std::vector<std::int32_t>& samples) {
    for (std::size_t at = 0; at < samples.size(); at += 80) {
      const auto n = static_cast<std::int32_t>(std::min<std::size_t>(80, samples.size() - at));
      speaker::mix_into_ring(samples.data() + at, samples.data() + at, n);
      speaker::update_level(n);
    }
  }
};

TEST_F(SpeakerTest, SpeakerSoundsByMode) {
  struct Case {
    std::int32_t mode;
    std::uint32_t id;
    bool expected;
  };
  const Case cases[] = {
      {0, 18, false},      {1, 0, true},        {1, 37, true},        {1, 38, false},     {1, 2048, true},
      {1, 2085, true},     {1, 2086, false},    {1, 4095, false},     {1, 16390, true},   {1, 0x7000'0012, true},
      {1, 18449, false},   {2, 18449, true},    {2, 18450, false},    {2, 30997, true},   {2, 18512, true},
      {2, 0x0001'4811, true},  // 18449 in the low 16 bits
  };
  for (const Case& c : cases) {
    port::settings_record.controller_speaker = c.mode;
    speaker::tag_tracks();
    EXPECT_EQ(speaker::is_speaker_sound(c.id), c.expected) << "mode " << c.mode << " id " << c.id;
  }
}

TEST_F(SpeakerTest, MainMixGainOnlyWhileTheStreamRuns) {
  struct Case {
    bool stream;
    std::int32_t mainMix;
    float gain;
  };
  const Case cases[] = {{false, 1, 1.0f}, {false, 2, 1.0f}, {true, 0, 1.0f}, {true, 1, 0.35f}, {true, 2, 0.0f}};
  for (const Case& c : cases) {
    port::settings_record.controller_speaker = 1;
    port::settings_record.main_mix = c.mainMix;
    speaker::tag_tracks();
    speaker::set_stream_active_for_test(c.stream);
    EXPECT_FLOAT_EQ(speaker::main_mix_gain(), c.gain) << c.stream << "/" << c.mainMix;
    EXPECT_EQ(speaker::status_text(), c.stream ? "Controller speaker: playing." : "Controller speaker: no DualSense stream.");
  }
  port::settings_record.controller_speaker = 0;
  EXPECT_EQ(speaker::status_text(), "Controller speaker: off.");
}

TEST_F(SpeakerTest, NothingEntersTheRingWithoutAStream) {
  port::settings_record.controller_speaker = 1;
  speaker::set_stream_active_for_test(false);
  mix(std::vector<std::int32_t>(800, 1000));
  EXPECT_EQ(speaker::ring_fill(), 0);
  // Without a haptics stream the frame's tagging keeps the flag off.
  speaker::tag_tracks();
  EXPECT_FLOAT_EQ(speaker::main_mix_gain(), 1.0f);
}

// A contribution enters the ring as (left + right) x 0.5 x volume / 100 x 4 / 32768, also where
// left + right leaves the 32-bit range.
TEST_F(SpeakerTest, RingTapScalesByVolume) {
  struct Case {
    std::int32_t volume, left, right;
    float expected;
  };
  const Case cases[] = {
      {80, 8192, 8192, 0.8f},
      {100, 2147483647, 2147483647, 262143.99988f},
      {100, -2147483647 - 1, -2147483647 - 1, -262144.0f},
      {50, 2147483647, -2147483647 - 1, -0.0000305f},
  };
  for (const Case& c : cases) {
    speaker::init_with(false);
    speaker_on(1, c.volume);
    std::vector<std::int32_t> left(80, 0), right(80, 0);
    left[0] = c.left;
    right[0] = c.right;
    speaker::mix_into_ring(left.data(), right.data(), 80);
    speaker::update_level(80);
    float out[1];
    speaker::read_ring(out, 1);
    EXPECT_NEAR(out[0], c.expected, std::fabs(c.expected) * 1e-5 + 1e-6) << c.left << " + " << c.right;
  }
}

// A ramp whose sample j is j / 8192 lets the read position show in the output: output k is
// k x step x (1 / 8192) with step = rate x 2 / 3.
TEST_F(SpeakerTest, ReadRateFollowsTheFill) {
  struct Case {
    int fill;
    double rate;
  };
  const Case cases[] = {{700, 0.998}, {799, 0.998}, {800, 1.0}, {1600, 1.0}, {1601, 1.002}, {3200, 1.002}};
  for (const Case& c : cases) {
    speaker::init_with(false);
    speaker_on();
    std::vector<std::int32_t> ramp(static_cast<std::size_t>(c.fill));
    for (int j = 0; j < c.fill; ++j) ramp[static_cast<std::size_t>(j)] = j;  // (j + j) x 0.5 x 4 / 32768
    mix(ramp);
    ASSERT_EQ(speaker::ring_fill(), c.fill);
    std::vector<float> out(300);
    speaker::read_ring(out.data(), 300);
    for (int k : {1, 100, 299}) {
      EXPECT_NEAR(out[static_cast<std::size_t>(k)] * 8192.0, k * c.rate * 2.0 / 3.0, 2e-3) << "fill " << c.fill << " k " << k;
    }
  }
}

TEST_F(SpeakerTest, AFillAbove3200IsCutTo1280AndAnEmptyRingIsSilent) {
  speaker_on();
  mix(std::vector<std::int32_t>(4000, 100));
  ASSERT_EQ(speaker::ring_fill(), 4000);
  float out[1];
  speaker::read_ring(out, 1);
  EXPECT_EQ(speaker::ring_fill(), 1280);

  speaker::init_with(false);
  speaker_on();
  mix(std::vector<std::int32_t>(1, 5000));
  float silent[4] = {1, 1, 1, 1};
  speaker::read_ring(silent, 4);
  for (float v : silent) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(speaker::ring_fill(), 1) << "a fill of 1 does not advance";
}

TEST_F(SpeakerTest, FullRingDropsItsOldestSamples) {
  speaker_on();
  std::vector<std::int32_t> samples(32000 + 160);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int32_t>(i % 1000);
  mix(samples);
  EXPECT_EQ(speaker::ring_fill(), 31999);
}

TEST_F(SpeakerTest, Report36Layout) {
  speaker_on();
  std::int8_t block[64];
  for (int i = 0; i < 64; ++i) block[i] = static_cast<std::int8_t>(100 - i);
  std::uint8_t r[speaker::kReport36Size];
  std::size_t length = 0;
  ASSERT_TRUE(speaker::build_report(r, block, 15, 200, &length));
  ASSERT_EQ(length, 398u);
  const std::uint8_t head[] = {0x36, 0xF0, 0x91, 0x07, 0xFE, 0x40, 0x40, 0x40, 0x40, 0x40, 200, 0x90, 0x3F};
  EXPECT_EQ(std::memcmp(r, head, sizeof head), 0);
  // Output state: no light-bar colour and no trigger effects sent yet.
  std::map<int, std::uint8_t> state = {{13, 0xFD}, {14, 0xE3}, {15, 0}, {16, 0}, {17, 0x7F}, {18, 0x64}, {20, 0x09},
                                       {22, 0x10}, {23, 0x05}, {34, 0x05}, {50, 0x0A}, {51, 0x04}, {55, 0x01},
                                       {57, 0}, {58, 0}, {59, 0xFF}, {76, 0x92}, {77, 0x40}, {142, 0x93}, {143, 0xC8}};
  for (int i = 13; i < 78; ++i) {
    const auto it = state.find(i);
    EXPECT_EQ(r[i], it != state.end() ? it->second : 0) << "byte " << i;
  }
  EXPECT_EQ(r[142], 0x93);
  EXPECT_EQ(r[143], 0xC8);
  EXPECT_EQ(std::memcmp(r + 78, block, 64), 0);
  // Whatever the packet's length, it decodes from the 200 bytes the report gives it.
  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(48000, 2, &error);
  float pcm[960];
  EXPECT_EQ(opus_decode_float(decoder, r + 144, 200, pcm, 480, 0), 480);
  opus_decoder_destroy(decoder);
  for (int i = 344; i < 394; ++i) ASSERT_EQ(r[i], 0) << i;
  const std::uint8_t seed = 0xA2;
  uLong crc = crc32(crc32(0L, Z_NULL, 0), &seed, 1);
  crc = crc32(crc, r, 394);
  EXPECT_EQ(r[394] | r[395] << 8 | r[396] << 16 | static_cast<std::uint32_t>(r[397]) << 24, static_cast<std::uint32_t>(crc));

  port::settings_record.controller_speaker = 0;
  speaker::tag_tracks();
  EXPECT_FALSE(speaker::build_report(r, block, 0, 0, &length)) << "speaker off: report 0x32 goes out";
}

// A 1 kHz tone at 32 kHz, kept between 800 and 1600 samples in the ring (read rate 1), comes out
// of each report as 512 samples at 48 kHz squeezed into a 480-sample frame: 1000 x 511 / 479 Hz.
TEST_F(SpeakerTest, OpusPacketsDecodeBackToTheTone) {
  speaker_on(1, 80);
  const double amplitude = 0.5;
  // In the ring: value x 0.8 x 4 / 32768, so 5120 gives 0.5.
  const std::vector<std::int16_t> tone = fixtures::audio::sine(1000.0, 32000 * 2, 5120.0, 32000.0);
  std::vector<std::int32_t> wide(tone.begin(), tone.end());
  std::size_t fed = 0;
  auto feed = [&] {
    while (speaker::ring_fill() < 1200 && fed + 80 <= wide.size()) {
      speaker::mix_into_ring(wide.data() + fed, wide.data() + fed, 80);
      speaker::update_level(80);
      fed += 80;
    }
  };
  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(48000, 2, &error);
  ASSERT_NE(decoder, nullptr) << error;
  std::vector<float> decoded;
  std::int8_t block[64] = {};
  for (int report = 0; report < 80; ++report) {
    feed();
    std::uint8_t r[speaker::kReport36Size];
    std::size_t length = 0;
    ASSERT_TRUE(speaker::build_report(r, block, 0, 0, &length));
    float pcm[2 * 480];
    ASSERT_EQ(opus_decode_float(decoder, r + 144, 200, pcm, 480, 0), 480) << report;
    if (report >= 10) {
      for (int i = 0; i < 480; ++i) decoded.push_back(pcm[2 * i]);
    }
  }
  opus_decoder_destroy(decoder);
  // Frequency from the rising zero crossings (interpolated), level from the RMS.
  double first = -1, last = -1;
  int cycles = -1;
  double sumSquares = 0;
  for (std::size_t i = 1; i < decoded.size(); ++i) {
    sumSquares += static_cast<double>(decoded[i]) * decoded[i];
    if (decoded[i - 1] < 0 && decoded[i] >= 0) {
      const double at = static_cast<double>(i - 1) + decoded[i - 1] / (decoded[i - 1] - decoded[i]);
      if (first < 0) first = at;
      last = at;
      ++cycles;
    }
  }
  ASSERT_GT(cycles, 100);
  const double frequency = cycles / ((last - first) / 48000.0);
  const double expected = 1000.0 * 511.0 / 479.0;
  EXPECT_NEAR(frequency / expected, 1.0, 0.01) << frequency << " Hz";
  const double rms = std::sqrt(sumSquares / static_cast<double>(decoded.size()));
  const double db = 20.0 * std::log10(rms / (amplitude / std::sqrt(2.0)));
  EXPECT_LT(std::fabs(db), 1.0) << "level " << db << " dB";
}

// The fit of a report's 512 samples into 480: a ramp stays a ramp sampled at i x 511 / 479 (the
// straight line between neighbours is exact on it), the last sample is the last read, and values
// past -1..1 are limited.
TEST(SpeakerFit, FiveHundredTwelveSamplesBecomeFourHundredEighty) {
  float ramp[512], out[480];
  for (int k = 0; k < 512; ++k) ramp[k] = static_cast<float>(k) / 512.0f;
  speaker::fit_report_samples(ramp, out);
  for (const int i : {0, 1, 2, 240, 478, 479}) {
    EXPECT_NEAR(out[i], static_cast<float>(i * 511.0 / 479.0 / 512.0), 1e-6f) << i;
  }
  for (int k = 0; k < 512; ++k) ramp[k] = static_cast<float>(k - 256) / 64.0f;  // -4 .. 3.98
  speaker::fit_report_samples(ramp, out);
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(out[479], 1.0f);
  EXPECT_NEAR(out[240], static_cast<float>((240 * 511.0 / 479.0 - 256) / 64), 1e-6f);  // 0.0006
}

// A fake sound-effect manager: sounds with their tracks, tracks with children and channel blocks.
struct FakeTrack {
  int block = 0;
  const FakeTrack* children[16] = {};
};
struct FakeSound {
  std::uint32_t id;
  const FakeTrack* track;
};
std::vector<FakeSound> g_sounds;
std::map<int, int> g_voiceBlock;  // voice -> channel block of the track that started it
int g_blocks[16];

void for_each_sound(void (*visit)(void*, std::uint32_t, const void*), void* context) {
  for (const FakeSound& s : g_sounds) visit(context, s.id, s.track);
}
const void* channel_block(const void* track) { return &g_blocks[static_cast<const FakeTrack*>(track)->block]; }
const void* child(const void* track, int i) { return static_cast<const FakeTrack*>(track)->children[i]; }
const void* voice_owner(int voice) {
  const auto it = g_voiceBlock.find(voice);
  return it != g_voiceBlock.end() ? &g_blocks[it->second] : nullptr;
}
const speaker::SoundTree kTree{&for_each_sound, &channel_block, &child};

TEST_F(SpeakerTest, TaggingReachesThreeLevelsBelowASpeakerSoundsTrack) {
  // 18 (a backpack sound) on track 1 > 2 > 3 > 4 > 5; a coin on track 6.
  FakeTrack t5{5}, t4{4}, t3{3}, t2{2}, t1{1}, t6{6};
  t4.children[0] = &t5;
  t3.children[15] = &t4;
  t2.children[7] = &t3;
  t1.children[3] = &t2;
  g_sounds = {{18, &t1}, {18449, &t6}, {16390, nullptr}};
  g_voiceBlock = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 9}};
  speaker::set_sound_tree(&kTree);
  speaker::set_voice_owner_source(&voice_owner);
  struct Case {
    const char* what;
    std::int32_t mode;
    std::int32_t music;
    std::map<int, std::int32_t> ids;  // voice -> tagged id
  };
  const Case cases[] = {
      {"quirl: the backpack's track and three levels below", 1, 100, {{0, 18}, {1, 18}, {2, 18}, {3, 18}, {4, 0}, {5, 0}, {6, 0}}},
      {"pickups too", 2, 100, {{0, 18}, {3, 18}, {4, 0}, {5, 18449}}},
      {"speaker off", 0, 100, {{0, 0}, {5, 0}}},
      {"speaker off, volumes adjusted: every sound", 0, 50, {{0, 18}, {5, 18449}, {6, 0}}},
  };
  for (const Case& c : cases) {
    port::settings_record.controller_speaker = c.mode;
    port::settings_record.volume_music = c.music;
    speaker::tag_tracks();
    for (const auto& [voice, id] : c.ids) EXPECT_EQ(speaker::track_enabled(voice), id) << c.what << ", voice " << voice;
  }
  g_sounds.clear();
  g_voiceBlock.clear();
}

TEST_F(SpeakerTest, UsbChannelsOneAndTwoCarryTheRing) {
  speaker_on();
  mix(std::vector<std::int32_t>(1200, 16384));  // 2.0 in the ring: limited to 1
  std::vector<float> frames(4 * 8, -5.0f);
  speaker::usb_fill(frames.data(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(frames[4 * i], 1.0f);
    EXPECT_EQ(frames[4 * i + 1], 1.0f);
    EXPECT_EQ(frames[4 * i + 2], -5.0f) << "channels 3 and 4 belong to the actuators";
  }
}

// The USB audio callback builds 4-channel frames: the speaker in channels 1 and 2, the left and
// right actuator in 3 and 4.
TEST_F(SpeakerTest, UsbCallbackFramesCarrySpeakerThenActuators) {
  speaker_on();
  mix(std::vector<std::int32_t>(1200, 4096));  // 0.5 in the ring
  play_hd();
  // Panned right: the left actuator gets half of it, the right all of it.
  port::haptics::start_effect("panned", port::haptics::kWorld, 250, 250, 0.0f, 0, 0, 0.5f, 0.0f, 1.0f, 0.05f, 0.5f,
                              0.0);
  const SDL_AudioSpec spec{SDL_AUDIO_F32, 4, 48000};
  SDL_AudioStream* stream = SDL_CreateAudioStream(&spec, &spec);
  ASSERT_NE(stream, nullptr) << SDL_GetError();
  constexpr int kFrames = 12;
  port::haptics::usb_audio_callback(nullptr, stream, kFrames * 16 + 15, kFrames * 16 + 15);
  std::vector<float> frames(4 * kFrames + 4, 9.0f);
  const int got = SDL_GetAudioStreamData(stream, frames.data(), static_cast<int>(frames.size() * sizeof(float)));
  SDL_DestroyAudioStream(stream);
  ASSERT_EQ(got, kFrames * 16) << "whole frames only";
  for (int i = 1; i < kFrames; ++i) {
    EXPECT_FLOAT_EQ(frames[4 * i], 0.5f) << i;
    EXPECT_FLOAT_EQ(frames[4 * i + 1], 0.5f) << i;
    EXPECT_GT(frames[4 * i + 3], 0.0f) << i;
    EXPECT_GT(frames[4 * i + 3], frames[4 * i + 2] * 1.2f) << i;
    EXPECT_GT(frames[4 * i + 2], 0.0f) << i;
  }
}

}  // namespace
