// The virtual test controller of KVR_PORT_VPAD ("xbox", "ps4", anything else a DualSense) attached
// to SDL, driven frame by frame by KVR_PORT_VPADSCRIPT, with everything sent back to it logged.
#pragma once

#include <array>
#include <cstdint>

namespace port::padfx {

struct VirtualPadState {
  std::array<float, 6> axes{};  // LX, LY, RX, RY (+1 up for the y axes), LT, RT
  std::array<bool, 15> buttons{};
};

// The script's values at a game frame; entries from the first malformed one on are ignored.
VirtualPadState virtual_pad_script(const char* script, std::uint32_t frame);
// The joystick value sent for an axis value: sticks -32767..32767 (y negated), triggers
// -32768..32767.
std::int16_t virtual_axis_value(int axis, float value);

void update_virtual_pad();

bool vpad_rumble(void* user, std::uint16_t low, std::uint16_t high);
bool vpad_rumble_triggers(void* user, std::uint16_t left, std::uint16_t right);
bool vpad_set_led(void* user, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
bool vpad_send_effect(void* user, const void* data, int size);

}  // namespace port::padfx
