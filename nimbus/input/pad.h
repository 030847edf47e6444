// The console's controller interface as the game calls it (ports 0..3; a port mask has bit 31 for
// port 0 down to bit 28 for port 3), with the PC extensions for controllers, mappings, keyboard
// bindings, light bars, rumble strengths and sensors. A bad port or index gives the empty result.
// Thread that pumps the window's events and runs the game's frames; no locks.
#pragma once

#include <cstdint>

#include "nimbus/input/pad_types.h"

struct SDL_Gamepad;

struct PADDefaultMapping {
  PADButtonMapping buttons[PAD_BUTTON_COUNT];
  PADAxisMapping axes[PAD_AXIS_COUNT];
};

struct PADSignedNativeAxis {
  int32_t nativeAxis;
  int32_t sign;
};

enum PADMotorCommand : uint32_t { PAD_MOTOR_STOP = 0, PAD_MOTOR_RUMBLE = 1, PAD_MOTOR_STOP_HARD = 2 };

int32_t PADInit();
uint32_t PADRead(PADStatusRecord* status);
void PADClamp(PADStatusRecord* status);
void PADClampCircle(PADStatusRecord* status);
int32_t PADProbeChannels(uint32_t mask);
int32_t PADResetChannels(uint32_t mask);
void PADSetMotor(int32_t port, uint32_t command);
void PADControlAllMotors(const uint32_t* commands);
void PADSetControllerSpec(uint32_t spec);
void PADSetStickMode(uint32_t mode);
void PADSetDefaultMapping(const PADDefaultMapping* mapping, int32_t type);

uint32_t PADGetControllerCount();
const char* PADGetControllerNameByIndex(uint32_t index);
SDL_Gamepad* PADGetGamepadByIndex(uint32_t index);
int32_t PADGetControllerTypeByIndex(uint32_t index);
void PADAssignControllerToPort(uint32_t index, int32_t port);
void PADClearPort(int32_t port);
int32_t PADGetControllerIndex(uint32_t port);
const char* PADGetControllerName(uint32_t port);
void PADGetVendorProduct(uint32_t port, uint16_t* vendor, uint16_t* product);
int32_t PADGetControllerType(uint32_t port);
int32_t PADIsAdapter(uint32_t port);
void PADSetButtonMapping(uint32_t port, PADButtonMapping mapping);
PADButtonMapping* PADGetButtonMappings(uint32_t port, uint32_t* count);
void PADSetAxisMapping(uint32_t port, PADAxisMapping mapping);
PADAxisMapping* PADGetAxisMappings(uint32_t port, uint32_t* count);
void PADRestoreDefaultMapping(uint32_t port);
PADDeadZones* PADGetDeadZones(uint32_t port);
void PADSaveMappings();
const char* PADGetButtonName(uint16_t button);
const char* PADGetAxisName(int32_t axis);
const char* PADGetAxisDirectionName(int32_t axis);
const char* PADGetNativeButtonName(int32_t button);
const char* PADGetNativeAxisName(int32_t axis);
int32_t PADGetPressedNativeButton(uint32_t port);
PADSignedNativeAxis PADGetMovedNativeAxis(uint32_t port);
int32_t PADSetKeyButtonBinding(uint32_t port, PADKeyBinding binding);
int32_t PADSetKeyButtonBindings(uint32_t port, const PADKeyBinding* bindings);
PADKeyBinding* PADGetKeyButtonBindings(uint32_t port, uint32_t* count);
int32_t PADSetKeyAxisBinding(uint32_t port, PADKeyBinding binding);
int32_t PADSetKeyAxisBindings(uint32_t port, const PADKeyBinding* bindings);
PADKeyBinding* PADGetKeyAxisBindings(uint32_t port, uint32_t* count);
int32_t PADSetDefaultKeyBindings(uint32_t port, const PADKeyBinding* bindings);
void PADRestoreDefaultKeyBindings(uint32_t port);
void PADClearKeyBindings(uint32_t port);
void PADSetKeyboardEnabled(uint32_t port, bool enabled);
void PADBlockInput(bool block);
void PADSetOverrideStatus(uint32_t port, const PADStatusRecord* status);
void PADClearOverrideStatus(uint32_t port);
void PADClearAllOverrideStatus();
int32_t PADTakeResetFlag(uint32_t port);
int32_t PADIsInputCaptured(uint32_t port);
int32_t PADSetLightBarColor(uint32_t port, uint8_t red, uint8_t green, uint8_t blue);
int32_t PADGetLightBarColor(uint32_t port, uint8_t* red, uint8_t* green, uint8_t* blue);
int32_t PADHasLightBar(uint32_t port);
int32_t PADSetRumbleIntensity(uint32_t port, uint16_t low, uint16_t high);
int32_t PADGetRumbleIntensity(uint32_t port, uint16_t* low, uint16_t* high);
int32_t PADSupportsRumble(uint32_t port);
int32_t PADSetSensorEnabled(uint32_t port, int32_t type, bool enabled);
int32_t PADHasSensor(uint32_t port, int32_t type);
int32_t PADGetSensorData(uint32_t port, int32_t type, float* values, int32_t count);
int32_t PADGetPowerInfo(uint32_t port, float* level);
// The host device never has a vibration motor of its own here: both always give 0.
int32_t PADGetUseHostVibration(uint32_t port);
int32_t PADSetUseHostVibration(uint32_t port, bool use);

namespace nimbus::pad {
bool initialized();
// Writes every connected controller's mapping file, then keyboard_bindings.dat.
void save_all_mappings();
// Forgets PADInit and the keyboard bindings (default and live), the ports and the layer, and
// restores the built-in default tables: the state of a fresh process. For tests.
void reset_for_test();
}  // namespace nimbus::pad
