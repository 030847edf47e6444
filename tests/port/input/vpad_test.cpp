// The virtual test controller's script and the joystick values it sends.
#include "port/vpad.h"

#include <gtest/gtest.h>

namespace {

using port::padfx::virtual_pad_script;
using port::padfx::virtual_axis_value;

// Feeds scripts to virtual_pad_script and reads back one button or axis at a chosen frame, then
// checks the joystick numbers virtual_axis_value gives for axis positions.
TEST(VirtualPadScript, EntriesHoldTheirItemsForTheirFrames) {
  struct Case {
    const char* script;
    uint32_t frame;
    int button;  // -1: none checked
    bool pressed;
    int axis;
    float value;
  };
  // A lone frame number holds for 11 frames, so 100 lasts through 110; a range includes both its
  // ends. Within an entry the later LB=0 undoes LB, and an unknown name is skipped. The malformed
  // x7 entry drops the valid 5:LB after it but keeps the RB before it.
  const Case cases[] = {
      {"100:SOUTH", 99, 0, false, -1, 0},     {"100:SOUTH", 100, 0, true, -1, 0},
      {"100:SOUTH", 110, 0, true, -1, 0},     {"100:SOUTH", 111, 0, false, -1, 0},
      {"60-90:LY=1+RT=0.5", 60, -1, false, 1, 1.0f}, {"60-90:LY=1+RT=0.5", 90, -1, false, 5, 0.5f},
      {"60-90:LY=1+RT=0.5", 91, -1, false, 5, 0.0f}, {"5:cross=0.4+Triangle", 5, 0, false, -1, 0},
      {"5:cross=0.4+Triangle", 5, 3, true, -1, 0},   {"5:LB+LB=0", 6, 9, false, -1, 0},
      {"5:RB,x7:LB,5:LB", 5, 9, false, -1, 0},       {"5:RB,x7:LB", 5, 10, true, -1, 0},
      {"5:NOPE+START", 5, 6, true, -1, 0},
  };
  for (const Case& c : cases) {
    const auto state = virtual_pad_script(c.script, c.frame);
    if (c.button >= 0) {
      EXPECT_EQ(state.buttons[static_cast<size_t>(c.button)], c.pressed) << c.script << " @" << c.frame;
    }
    if (c.axis >= 0) {
      EXPECT_FLOAT_EQ(state.axes[static_cast<size_t>(c.axis)], c.value) << c.script << " @" << c.frame;
    }
  }
}

TEST(VirtualPadScript, AxisValuesAsSent) {
  EXPECT_EQ(virtual_axis_value(1, 1.0f), -32767) << "up is negative on the joystick";
  EXPECT_EQ(virtual_axis_value(0, 2.0f), 32767);
  // Axes 4 and 5 spread 0 to 1 over the whole joystick range: 0.5 x 65535 - 32768 = -0.5.
  EXPECT_EQ(virtual_axis_value(5, 0.5f), -1) << "-0.5 rounds away from zero";
  EXPECT_EQ(virtual_axis_value(4, -0.1f), -32768);
  EXPECT_EQ(virtual_axis_value(4, 1.0f), 32767);
  EXPECT_EQ(virtual_axis_value(4, 0.0f), -32768);
}

}  // namespace
