// The shine's appearance music over the game's sound object on a synthetic audio data set: the US
// and European behaviours start it with every appearance, the Japanese behaviour never does. The
// audio kernel starts once per process, so this is a program of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "MapObj/Shine.h"
#include "Sound/Bgm.h"
#include "Sound/RSound.h"
#include "port/region.h"
#include "tests/src/Sound/sound_env.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace shine_music_test {

// The appearance music in music slot 1, playing the data set's music 2.
void AddShineMusic(fixtures::audio::InfoTableSpec& t) {
  t.groups[16].resize(48, sound_test::Record(0, 0));
  t.groups[16][Shine::kAppearMusic & 0x3FF] = sound_test::Record(1, 2);
}

RSound* gSound = nullptr;

class SoundEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    gSound = sound_test::StartSound(AddShineMusic);
    ::testing::internal::GetCapturedStdout();
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SoundEnvironment);

void quiet() {
  RSBgm::stopSlots(7, 0);
  for (int i = 0; i < 2; ++i) sound_test::Frame(gSound);
}

TEST(ShineMusic, EveryAppearanceStartsTheMusicExceptUnderTheJapaneseBehaviour) {
  ASSERT_NE(gSound, nullptr);
  struct Case {
    const char* behaviour;
    std::int32_t expected;
    bool music;
  } cases[] = {{"jp", port::kBehaviourJapan, false}, {"us", port::kBehaviourUS, true},
               {"eu", port::kBehaviourEurope, true}};
  for (const Case& c : cases) {
    setenv("KVR_PORT_BEHAVIOUR", c.behaviour, 1);
    port::reset_region_for_test();
    ::testing::internal::CaptureStdout();
    const std::int32_t behaviour = port::game_behaviour();  // says where it came from
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(behaviour, c.expected) << c.behaviour;
    for (const bool rising : {false, true}) {
      quiet();
      ASSERT_EQ(RSBgm::getSlotHandle(1), nullptr);
      Shine shine("shine");
      shine.initMapObjWithName("shine");
      if (rising) {
        shine.startRising(30);
      } else {
        shine.startAppearing(600, 0, 240, 240);
      }
      const ZSISoundHandle* music = RSBgm::getSlotHandle(1);
      EXPECT_EQ(music != nullptr, c.music) << c.behaviour << (rising ? ", straight rise" : ", flight");
      // The handle names the data it plays: music 2, which only the appearance music's record picks.
      if (music != nullptr) {
        EXPECT_EQ(music->mId, 0x80010002u) << c.behaviour;
      }
    }
  }
  quiet();
  unsetenv("KVR_PORT_BEHAVIOUR");
  port::reset_region_for_test();
}

}  // namespace shine_music_test
