// The input state of one source as events leave it, shared by the router and the action contexts.
#pragma once

#include <array>
#include <cstdint>

namespace nimbus::input {
struct Event;
}

namespace nimbus::binding {

struct DeviceState {
  std::array<uint64_t, 8> keys{};  // bit n of word n / 64 is scancode n; only 1..511 are ever set
  uint32_t mouseButtons = 0;       // bit b - 1 is mouse button b, 1..32
  uint32_t gamepadButtons = 0;     // bit n is gamepad button n, 0..25
  std::array<float, 6> axes{};     // sticks -1..1, triggers 0..1

  bool key(uint32_t scancode) const {
    return scancode >= 1 && scancode <= 511 && ((keys[scancode / 64] >> (scancode % 64)) & 1) != 0;
  }
  bool operator==(const DeviceState&) const = default;
};

// Out-of-range codes change nothing; a key repeat changes nothing; a cancel clears everything.
void apply_event(DeviceState& state, const input::Event& event);

}  // namespace nimbus::binding
