// The volume options in the DSP mixer: each voice is scaled by the factor of the sound that started
// it (music for a voice with no sound on record), truncated toward zero, and the mixer never waits
// for the speaker's tag list.
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "tests/port/audio/mixer_rig.h"
#include "tests/port/fx/fx_test_env.h"

namespace {

namespace speaker = port::speaker;

// Voice 1 plays a voice line, voice 2 an effect; voice 0 has no sound on record.
int gVolumeBlocks[2];
struct VolumeTrack {
  int block;
};
const VolumeTrack kVoiceLine{0}, kEffect{1};

void volume_sounds(void (*visit)(void*, std::uint32_t, const void*), void* context) {
  visit(context, 0x7801, &kVoiceLine);
  visit(context, 0x9000, &kEffect);
}
const void* volume_block(const void* track) { return &gVolumeBlocks[static_cast<const VolumeTrack*>(track)->block]; }
const void* no_child(const void*, int) { return nullptr; }
const void* volume_owner(int voice) { return voice == 1 || voice == 2 ? &gVolumeBlocks[voice - 1] : nullptr; }
const speaker::SoundTree kVolumeTree{&volume_sounds, &volume_block, &no_child};

class VoiceVolumeTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    speaker::set_sound_tree(&kVolumeTree);
    speaker::set_voice_owner_source(&volume_owner);
  }
  static void volumes(std::int32_t music, std::int32_t sfx, std::int32_t voices) {
    port::settings_record.volume_music = music;
    port::settings_record.volume_sfx = sfx;
    port::settings_record.volume_voices = voices;
    speaker::tag_tracks();  // the frame that takes the settings over
  }
  // One sub-frame of voice `voice` playing a loud sine (odd and even, negative and positive
  // samples): the voice's 80 samples after the volume step, and front left bus.
  struct Mixed {
    std::vector<std::int16_t> x;
    std::vector<std::int32_t> bus;
  };
  static Mixed mix(int voice, bool hook) {
    mixer_test::Rig rig;
    std::vector<std::int16_t> sine(400);
    for (std::size_t k = 0; k < sine.size(); ++k) {
      sine[k] = static_cast<std::int16_t>(std::lround(30001.0 * std::sin(static_cast<double>(k) * 0.21)));
    }
    rig.pcm16(voice, 0x100, sine, 0x1000);
    if (hook) rig.core.set_volume_hook(&speaker::voice_volume);
    rig.mix(1 << voice);
    const std::int16_t* history = rig.core.voice_history(voice);
    Mixed m;
    m.x.assign(history + 255 - 80, history + 255);
    m.bus.assign(rig.core.bus(0), rig.core.bus(0) + 80);
    return m;
  }
};

TEST_F(VoiceVolumeTest, EachVoiceTakesTheFactorOfItsSound) {
  struct Case {
    const char* what;
    std::int32_t music, sfx, voices;
    int voice;
    float factor;
  };
  const Case cases[] = {
      {"all at 100: untouched", 100, 100, 100, 1, 1.0f},
      {"factor 1 of its own sound while others are set", 100, 30, 40, 0, 1.0f},
      {"no sound on record: the music's", 50, 100, 100, 0, 0.5f},
      {"0x7801: the voices'", 100, 100, 50, 1, 0.5f},
      {"0x7801 ignores the music", 50, 100, 100, 1, 1.0f},
      {"0x9000: the effects'", 100, 0, 100, 2, 0.0f},
      {"0x9000 at 25", 70, 25, 60, 2, 0.25f},
  };
  for (const Case& c : cases) {
    const Mixed ref = mix(c.voice, false);
    volumes(c.music, c.sfx, c.voices);
    const Mixed got = mix(c.voice, true);
    if (c.factor == 1.0f) {
      EXPECT_EQ(got.x, ref.x) << c.what;
      EXPECT_EQ(got.bus, ref.bus) << c.what;
      continue;
    }
    bool oddNegative = false, oddPositive = false;
    for (int k = 0; k < 80; ++k) {
      const std::int32_t r = ref.x[static_cast<std::size_t>(k)];
      oddNegative = oddNegative || (r < 0 && r % 2 != 0);
      oddPositive = oddPositive || (r > 0 && r % 2 != 0);
      // The float product truncated toward zero: -15000.5 gives -15000, 15000.5 gives 15000.
      const auto want = static_cast<std::int32_t>(std::trunc(static_cast<double>(r) * c.factor));
      ASSERT_EQ(got.x[static_cast<std::size_t>(k)], want) << c.what << ", sample " << k << " of " << r;
    }
    EXPECT_TRUE(oddNegative && oddPositive) << "the sine must give halves to truncate";
    if (c.factor == 0.0f) { EXPECT_EQ(got.bus, std::vector<std::int32_t>(80, 0)) << c.what; }
  }
}

// While the game thread swaps the tag list in, the mixer's look-up finds nothing and the voice
// takes the music's factor for that sub-frame; it never waits.
TEST_F(VoiceVolumeTest, BusyTagListGivesTheMusicFactor) {
  volumes(50, 100, 100);
  EXPECT_EQ(speaker::voice_sound_id(0), 0u);
  EXPECT_EQ(speaker::voice_sound_id(1), 0x7801u);
  EXPECT_EQ(speaker::voice_volume(1), 1.0f);
  Mixed got;
  std::uint32_t id = 1;
  {
    auto hold = speaker::hold_tags_for_test();
    std::thread audio([&] {
      id = speaker::voice_sound_id(1);
      got = mix(1, true);
    });
    audio.join();
  }
  EXPECT_EQ(id, 0u);
  const Mixed ref = mix(1, false);
  for (int k = 0; k < 80; ++k) {
    const std::int32_t r = ref.x[static_cast<std::size_t>(k)];
    EXPECT_EQ(got.x[static_cast<std::size_t>(k)], static_cast<std::int32_t>(std::trunc(r * 0.5))) << k;
  }
  EXPECT_EQ(speaker::voice_sound_id(1), 0x7801u);
}

// The game thread takes new settings and tags every frame while the audio thread asks for the
// factors: each answer is one the settings gave.
TEST_F(VoiceVolumeTest, TheMixerAsksWhileTheGameThreadRetags) {
  std::atomic<bool> stop{false};
  std::atomic<int> odd{0};
  std::thread audio([&] {
    while (!stop.load()) {
      for (int voice = 0; voice < 3; ++voice) {
        const float f = speaker::voice_volume(voice);
        if (f != 1.0f && f != 0.5f && f != 0.25f) odd.fetch_add(1);
      }
    }
  });
  for (int frame = 0; frame < 2000; ++frame) volumes(frame % 2 != 0 ? 50 : 100, frame % 3 != 0 ? 100 : 25, 100);
  stop = true;
  audio.join();
  EXPECT_EQ(odd.load(), 0);
}

}  // namespace
