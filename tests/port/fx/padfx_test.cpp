// The trigger effect blocks as the controller's output report carries them.
#include <array>

#include "tests/port/fx/fx_test_env.h"

namespace {

using port::padfx::TriggerBlock;
using port::padfx::TriggerZones;

TEST(TriggerBlocks, ClickByStrength) {
  struct Case {
    float strength;
    const char* name;
    TriggerBlock block;
  };
  // Zones 0 to 8 at a = round(3 s) (at least 1), zone 9 at w = round(8 s) in 2..8 when a < w; each
  // zone's field holds strength - 1.
  const Case cases[] = {
      {0.6f, "click", {0x21, 0xFF, 0x03, 0x49, 0x92, 0x24, 0x21, 0, 0, 0, 0}},  // 2 x 9, then 5
      {1.0f, "click", {0x21, 0xFF, 0x03, 0x92, 0x24, 0x49, 0x3A, 0, 0, 0, 0}},  // 3 x 9, then 8
      {0.1f, "click", {0x21, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x08, 0, 0, 0, 0}},  // 1 x 9, then 2
      {2.0f, "click", {0x21, 0xFF, 0x03, 0x6D, 0xDB, 0xB6, 0x3D, 0, 0, 0, 0}},  // 6 x 9, then 8
      {0.0f, "off", {0x05}},
      {-1.0f, "off", {0x05}},
  };
  for (const Case& c : cases) {
    TriggerBlock block{};
    block.fill(0xEE);
    EXPECT_STREQ(port::padfx::click_effect(block, c.strength), c.name) << c.strength;
    EXPECT_EQ(block, c.block) << c.strength;
  }
}

TEST(TriggerBlocks, FeedbackAndVibrationZones) {
  struct Case {
    bool vibration;
    std::uint8_t frequency;
    TriggerZones zones;
    TriggerBlock block;
  };
  const Case cases[] = {
      // spray pulse at 60 %: zones 2..5 at 1, 6..9 at 2
      {true, 10, {0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, {0x26, 0xFC, 0x03, 0x00, 0x00, 0x24, 0x09, 0, 0, 10, 0}},
      {true, 15, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {0x26, 0xFF, 0x03, 0x49, 0x92, 0x24, 0x09, 0, 0, 15, 0}},
      {false, 0, {12, -3, 0, 0, 0, 0, 0, 0, 0, 1}, {0x21, 0x01, 0x02, 0x07, 0x00, 0x00, 0x00, 0, 0, 0, 0}},
      {false, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x05}},
      {true, 30, {0, -1, 0, 0, 0, 0, 0, 0, 0, 0}, {0x05}},
  };
  for (const Case& c : cases) {
    TriggerBlock block{};
    block.fill(0xEE);
    if (c.vibration) {
      port::padfx::encode_vibration(block, c.frequency, c.zones);
    } else {
      port::padfx::encode_feedback(block, c.zones);
    }
    EXPECT_EQ(block, c.block);
  }
}

}  // namespace
