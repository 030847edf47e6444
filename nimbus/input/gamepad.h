// The registry of connected controllers, their console ports (the gamepad library's player
// indices, steered by the saved port preferences in controller_ports.dat), rumble, and the frame's
// mouse-wheel movement. Thread that pumps the window's events; no locks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <absl/container/flat_hash_map.h>

#include "nimbus/input/binding_files.h"
#include "nimbus/input/pad_types.h"

struct SDL_Gamepad;

struct GamepadRecord {
  SDL_Gamepad* gamepad = nullptr;
  uint8_t adapter = 0;
  int32_t instance = -1;
  uint8_t canRumble = 1;
  PADDeadZones deadZones{1, 1, 8000, 8000, 31150, 31150};
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  PADButtonTable buttons{};
  PADAxisTable axes{};
  uint16_t rumbleLow = 0x7fff;
  uint16_t rumbleHigh = 0x7fff;
  uint8_t useHostVibration = 0;
  uint8_t mappingLoaded = 0;
  uint8_t lightBarRed = 255;
  uint8_t lightBarGreen = 255;
  uint8_t lightBarBlue = 255;
  uint8_t lightBarChanged = 1;
  uint8_t hasRgbLed = 0;
};

namespace nimbus::gamepad {

using Registry = absl::flat_hash_map<int32_t, GamepadRecord>;
// The registry in its iteration order, which is what "the controller at an index" counts.
Registry& registry();

// Starts the joystick, haptic, gamepad and sensor subsystems; false with SDL's error set.
bool init_subsystems();
// The instance id, or -1 when the device cannot be opened or is ignored.
int32_t on_controller_added(uint32_t joystick);
void on_controller_removed(int32_t instance);

GamepadRecord* controller_for_port(int port);
int32_t port_controller_instance(int port);
int32_t port_of_instance(int32_t instance);
void set_instance_port(int32_t instance, int port);
std::string instance_name(int32_t instance);
uint8_t instance_is_adapter(int32_t instance);
uint8_t instance_can_rumble(int32_t instance);
size_t controller_count();
void rumble(int32_t instance, uint16_t low, uint16_t high, uint16_t durationMs);
// The record's player index, -1 when none.
int port_of(const GamepadRecord& record);
// The library's name of the record's gamepad, null when it has none.
const char* name_of(const GamepadRecord& record);
int32_t type_of(const GamepadRecord& record);

void default_rumble_intensity(uint16_t& low, uint16_t& high);
void set_default_rumble_intensity(uint16_t low, uint16_t high);
// A port above 3 does nothing. With a record the port's preference becomes that controller,
// without one an explicit empty port; the file is saved at once.
void assign_port(int port, const GamepadRecord* record);
void apply_port_preferences();

void set_frame_wheel(float x, float y);
void frame_wheel(float& x, float& y);

void shutdown();

std::filesystem::path preferences_path();
bool load_port_preferences(pad::files::PortPreferences& out);
void save_port_preferences();
const pad::files::PortPreferences& port_preferences();

// Identity used by the preferences: the GUID as 32 hex digits, the serial without "-" and ":" in
// lower case.
std::string guid_text(const GamepadRecord& record);
std::string normalized_serial(const char* serial);

// Closes every controller and forgets the preferences, as at process start. For tests.
void reset_for_test();

}  // namespace nimbus::gamepad
