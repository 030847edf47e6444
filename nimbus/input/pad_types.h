// The console controller vocabulary: the status record, pad buttons and axes, the native controls,
// mapping entries, dead zones, the default mapping tables and the per-port keyboard bindings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr uint16_t PAD_BUTTON_LEFT = 0x0001;
inline constexpr uint16_t PAD_BUTTON_RIGHT = 0x0002;
inline constexpr uint16_t PAD_BUTTON_DOWN = 0x0004;
inline constexpr uint16_t PAD_BUTTON_UP = 0x0008;
inline constexpr uint16_t PAD_TRIGGER_Z = 0x0010;
inline constexpr uint16_t PAD_TRIGGER_R = 0x0020;
inline constexpr uint16_t PAD_TRIGGER_L = 0x0040;
inline constexpr uint16_t PAD_BUTTON_A = 0x0100;
inline constexpr uint16_t PAD_BUTTON_B = 0x0200;
inline constexpr uint16_t PAD_BUTTON_X = 0x0400;
inline constexpr uint16_t PAD_BUTTON_Y = 0x0800;
inline constexpr uint16_t PAD_BUTTON_START = 0x1000;

inline constexpr uint32_t PAD_EXT_BACK = 0x2000;

inline constexpr int8_t PAD_ERR_NONE = 0;
inline constexpr int8_t PAD_ERR_NO_CONTROLLER = -1;

inline constexpr uint32_t PAD_CHAN0_BIT = 0x80000000u;
inline constexpr int PAD_PORT_COUNT = 4;

struct PADStatusRecord {
  uint16_t button;
  int8_t stickX;
  int8_t stickY;
  int8_t substickX;
  int8_t substickY;
  uint8_t triggerL;
  uint8_t triggerR;
  uint8_t analogA;
  uint8_t analogB;
  int8_t err;
  uint32_t extButtons;
};

// Pad axes: half axes 0..9.
enum PADAxis : int32_t {
  PAD_AXIS_LEFT_X_POS = 0,
  PAD_AXIS_LEFT_X_NEG,
  PAD_AXIS_LEFT_Y_POS,
  PAD_AXIS_LEFT_Y_NEG,
  PAD_AXIS_RIGHT_X_POS,
  PAD_AXIS_RIGHT_X_NEG,
  PAD_AXIS_RIGHT_Y_POS,
  PAD_AXIS_RIGHT_Y_NEG,
  PAD_AXIS_TRIGGER_L,
  PAD_AXIS_TRIGGER_R,
  PAD_AXIS_COUNT,
};

inline constexpr int PAD_BUTTON_COUNT = 12;
inline constexpr int PAD_NATIVE_BUTTON_COUNT = 26;
inline constexpr int PAD_NATIVE_AXIS_COUNT = 6;

// The entries below are stored byte for byte in the binding files: their layouts are fixed.
struct PADButtonMapping {
  int32_t nativeButton;  // -1 = none
  uint16_t padButton;
  uint16_t reserved;
  bool operator==(const PADButtonMapping&) const = default;
};
static_assert(sizeof(PADButtonMapping) == 8);

struct PADAxisMapping {
  int32_t nativeAxis;    // -1 = none
  int32_t sign;          // +1 or -1: the half of the native axis
  int32_t nativeButton;  // -1 = none
  int32_t padAxis;       // 0..9
  bool operator==(const PADAxisMapping&) const = default;
};
static_assert(sizeof(PADAxisMapping) == 16);

struct PADKeyBinding {
  int32_t scancode;  // -1 = none
  uint16_t padId;    // pad button bit or pad axis
  uint16_t reserved;
  bool operator==(const PADKeyBinding&) const = default;
};
static_assert(sizeof(PADKeyBinding) == 8);

struct PADDeadZones {
  uint8_t emulateTriggers;
  uint8_t useDeadzones;
  uint16_t stickDeadZone;
  uint16_t substickDeadZone;
  uint16_t leftTriggerActivationZone;
  uint16_t rightTriggerActivationZone;
  bool operator==(const PADDeadZones&) const = default;
};
static_assert(sizeof(PADDeadZones) == 10);

// One port's keyboard bindings: buttons in the order A, B, X, Y, Start, Z, L, R, Up, Down, Left,
// Right; axes 0..9.
struct PADKeyboardPort {
  std::array<PADKeyBinding, PAD_BUTTON_COUNT> buttons;
  std::array<PADKeyBinding, PAD_AXIS_COUNT> axes;
  uint8_t enabled;
  bool operator==(const PADKeyboardPort&) const = default;
};
using PADKeyboardSet = std::array<PADKeyboardPort, PAD_PORT_COUNT>;

using PADButtonTable = std::array<PADButtonMapping, PAD_BUTTON_COUNT>;
using PADAxisTable = std::array<PADAxisMapping, PAD_AXIS_COUNT>;

namespace nimbus::pad {

// The ids of the console-controller USB adapter and of the console-style controller that the
// gamepad library reports as type 7 (default button table 12), as the library's drivers know them.
inline constexpr uint16_t kAdapterVendorId = 0x057E;
inline constexpr uint16_t kAdapterProductId = 0x0337;
inline constexpr uint16_t kConsoleStyleProductId = 0x2073;
inline constexpr int32_t kConsoleStyleType = 7;

// The order of the keyboard button entries and of a KBND port block.
inline constexpr std::array<uint16_t, PAD_BUTTON_COUNT> kKeyboardButtonOrder = {
    PAD_BUTTON_A,  PAD_BUTTON_B,     PAD_BUTTON_X,      PAD_BUTTON_Y,    PAD_BUTTON_START, PAD_TRIGGER_Z,
    PAD_TRIGGER_L, PAD_TRIGGER_R,    PAD_BUTTON_UP,     PAD_BUTTON_DOWN, PAD_BUTTON_LEFT,  PAD_BUTTON_RIGHT};

// Button tables 1..12, changeable before PADInit; the built-in contents at start.
PADButtonTable& default_button_table(int number);
PADButtonTable builtin_button_table(int number);
PADAxisTable& default_axis_table();
PADAxisTable builtin_axis_table();
// The table number for the gamepad library's type: 2..9 and 11 their own, type 7 with the
// console-style product id 12, anything else 1.
int button_table_number(int32_t type, uint16_t product);

// Unbound and disabled at start.
PADKeyboardSet& default_keyboard_bindings();
PADKeyboardSet& live_keyboard_bindings();
PADKeyboardPort unbound_keyboard_port();

// The entry for a pad button or pad axis wherever it stands; null when none.
PADButtonMapping* find_button(PADButtonTable& table, uint16_t padButton);
PADAxisMapping* find_axis(PADAxisTable& table, int32_t padAxis);

const char* button_name(uint32_t padButton);
const char* axis_name(int32_t padAxis);
const char* axis_direction_name(int32_t padAxis);

}  // namespace nimbus::pad
