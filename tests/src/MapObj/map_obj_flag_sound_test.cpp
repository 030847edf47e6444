// The flapping of big flags through the real sound object: every calculation pass of a flag taller
// and longer than 3 starts sound 12335 while the gate lets it; area 3 stays silent outside the
// Japanese behaviour. Built once per behaviour.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "MapObj/MapObjFlag.h"
#include "System/RuvDirector.h"
#include "Zmath/ZMath.h"
#include "port/region.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/player_sounds.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace flag_sound_test {

KVR_TEST_ROOT_HEAP();
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

TEST(MapObjFlagSound, BigFlagsFlapWhereTheBehaviourLetsThem) {
  ASSERT_TRUE(kSineTable);
  const bool japan = port::game_behaviour() == port::kBehaviourJapan;
  struct Case {
    Vec scale;
    std::uint8_t area;
    bool gateOpen;
    bool flaps;
  };
  const Case cases[] = {
      {{1.0f, 4.0f, 4.0f}, 1, true, true},
      {{1.0f, 4.0f, 4.0f}, 0, true, true},
      {{1.0f, 4.0f, 4.0f}, 3, true, japan},
      {{1.0f, 4.0f, 4.0f}, 1, false, false},
      {{1.0f, 3.0f, 4.0f}, 1, true, false},  // exactly 3 is not above 3
      {{1.0f, 4.0f, 3.0f}, 1, true, false},
      {{1.0f, 1.0f, 1.0f}, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("scale y " + std::to_string(c.scale.y) + " z " + std::to_string(c.scale.z) + " area " +
                 std::to_string(c.area) + (c.gateOpen ? "" : " gate shut"));
    RSound* sound = player_sounds::Reset();
    ASSERT_NE(sound, nullptr);
    if (!c.gateOpen) sound->mSoundFlags = 0;
    ::testing::internal::CaptureStdout();
    auto director = std::make_unique<TRuvDirector>();
    director->mArea = c.area;
    MapObjFlagManager manager("flags");
    MapObjFlag flag("flag");
    flag.mScale = c.scale;
    flag.mPosition = {100.0f, 200.0f, 300.0f};
    ASSERT_TRUE(flag.setup("flagSun"));
    ::testing::internal::GetCapturedStdout();
    TGfxContext context{};
    for (int n = 0; n < 4; ++n) manager.perform(kZSGPassCalc, context);
    EXPECT_EQ(player_sounds::Sounds(MapObjFlag::kFlapSound), c.flaps ? 4u : 0u);
    EXPECT_EQ(player_sounds::Sounds(), player_sounds::Sounds(MapObjFlag::kFlapSound)) << "no other sound";
  }
}

}  // namespace flag_sound_test
