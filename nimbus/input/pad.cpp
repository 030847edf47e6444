// The PAD API on the controller registry, the pad actions and SDL3.
#include "nimbus/input/pad.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_power.h>

#include "nimbus/input/gamepad.h"
#include "nimbus/input/host_sensors.h"
#include "nimbus/input/pad_actions.h"
#include "nimbus/input/router.h"
#include "nimbus/log.h"
#include "platform/malloc_scope.h"

namespace nimbus::pad {
namespace {

// Implements the PAD calls on top of the controller registry, the keyboard bindings and the
// router. Default tables are set before PADInit, which copies the keyboard defaults into the live
// bindings, loads saved ones and registers the input layer. From then on each PADRead pumps input
// and fills one status per port, and the clamp functions shape those statuses afterwards. Most
// other calls look up the controller on a port and return a neutral value when there is none.
constexpr Logger kPadLog{"nimbus::pad"};

bool g_initialized = false;
bool g_keyboard_loaded = false;

// Counts through the registry in its iteration order, the same order PADGetControllerIndex uses.
// An index holds only until a controller is added or removed, since either can change that order.
GamepadRecord* record_at(uint32_t index) {
  auto& registry = gamepad::registry();
  if (index >= registry.size()) {
    return nullptr;
  }
  auto it = registry.begin();
  std::advance(it, index);
  return &it->second;
}

GamepadRecord* record_on(uint32_t port) {
  // Testing the unsigned value before the cast keeps huge port numbers from turning into negative
  // ones.
  return port < PAD_PORT_COUNT ? gamepad::controller_for_port(static_cast<int>(port)) : nullptr;
}

PADKeyboardPort* live_port(uint32_t port) {
  return port < PAD_PORT_COUNT ? &live_keyboard_bindings()[port] : nullptr;
}

PADButtonTable type_defaults(const GamepadRecord& record) {
  return default_button_table(button_table_number(gamepad::type_of(record), record.productId));
}

// One of the mapping tables of the controller on `port`, loaded from its saved mapping first; null
// and a count of 0 without a controller.
template <class Table>
typename Table::value_type* mapping_table(uint32_t port, uint32_t* count, Table GamepadRecord::*table) {
  GamepadRecord* record = record_on(port);
  if (record == nullptr) {
    if (count != nullptr) {
      *count = 0;
    }
    return nullptr;
  }
  // Must come before the pointer is handed out, so the caller sees the loaded entries and not the
  // table's initial ones. The returned pointer leads into the registry and ends with the next
  // insertion or removal.
  ensure_mapping_loaded(*record);
  if (count != nullptr) {
    *count = static_cast<uint32_t>((record->*table).size());
  }
  return (record->*table).data();
}

// Removes the dead zone, rescales the rest to max, then pulls the point inside an octagon that
// reaches max on an axis and diag on both axes at a diagonal. Signs are set aside at the start and
// put back at the end, so all quadrants behave alike.
void clamp_stick(int8_t& px, int8_t& py, int32_t max, int32_t diag, int32_t dead) {
  int32_t x = px;
  int32_t y = py;
  int32_t a = std::abs(x);
  int32_t b = std::abs(y);
  a = a > dead ? a - dead : 0;
  b = b > dead ? b - dead : 0;
  if (a == 0 && b == 0) {
    px = py = 0;
    return;
  }
  // Full deflection of 127 with dead 15 leaves 112, which scales to exactly 72 when max is 72.
  a = max * a / (127 - dead);
  b = max * b / (127 - dead);
  // Whichever axis is larger picks the octagon edge to test. For (100, 100) with 72, 40 and 15,
  // both axes become 72 * 85 / 112 = 54, d is 72 * 54 = 3888, and that exceeds 40 * 72 = 2880.
  // Scaling by 2880 / 3888 gives (40, 40).
  const int32_t d = diag * b <= diag * a ? diag * a + (max - diag) * b : diag * b + (max - diag) * a;
  if (diag * max < d) {
    a = diag * max * a / d;
    b = diag * max * b / d;
  }
  px = static_cast<int8_t>(x < 0 ? -a : a);
  py = static_cast<int8_t>(y < 0 ? -b : b);
}

// Unlike clamp_stick this does not rescale after the dead zone: 40 with dead 15 becomes 25. Only
// points beyond the radius are shortened, keeping their direction.
void clamp_circle(int8_t& px, int8_t& py, int32_t radius, int32_t dead) {
  int32_t x = px;
  int32_t y = py;
  x = -dead < x && x < dead ? 0 : (x > 0 ? x - dead : x + dead);
  y = -dead < y && y < dead ? 0 : (y > 0 ? y - dead : y + dead);
  const int32_t squared = x * x + y * y;
  if (radius * radius < squared) {
    // For (100, 100) with radius 56 and dead 15, x and y are 85, the squared length is 14450 and
    // the length 120, so each becomes 56 * 85 / 120 = 39. The length cannot be 0 here, since the
    // squared value exceeds the squared radius.
    const auto length = static_cast<int32_t>(std::sqrt(static_cast<double>(squared)));
    x = radius * x / length;
    y = radius * y / length;
  }
  px = static_cast<int8_t>(x);
  py = static_cast<int8_t>(y);
}

// Maps the trigger to 0 to 150: 30 and below give 0, 31 gives 1, and 180 or more gives 150.
uint8_t clamp_trigger(uint8_t value) {
  if (value <= 30) {
    return 0;
  }
  return static_cast<uint8_t>(std::min<int32_t>(value, 180) - 30);
}

// Finds the entry by padId and changes only its scancode, so the table keeps its order and its set
// of pad ids. An unknown padId returns 0.
int32_t set_key_binding(uint32_t port, PADKeyBinding binding, bool axis) {
  PADKeyboardPort* keys = live_port(port);
  if (keys == nullptr) {
    return 0;
  }
  PADKeyBinding* begin = axis ? keys->axes.data() : keys->buttons.data();
  PADKeyBinding* end = begin + (axis ? keys->axes.size() : keys->buttons.size());
  PADKeyBinding* it = std::find_if(begin, end, [&](const PADKeyBinding& k) { return k.padId == binding.padId; });
  if (it == end) {
    return 0;
  }
  it->scancode = binding.scancode;
  return 1;
}

// Stops at the first entry that fails; bindings set before it stay in place.
int32_t set_key_bindings(uint32_t port, const PADKeyBinding* bindings, size_t count, bool axis) {
  if (bindings == nullptr) {
    return 0;
  }
  for (size_t i = 0; i < count; ++i) {
    if (set_key_binding(port, bindings[i], axis) == 0) {
      return 0;
    }
  }
  return 1;
}

// A disabled keyboard port counts as having no bindings. When null is returned, count is not
// written.
PADKeyBinding* get_key_bindings(uint32_t port, uint32_t* count, bool axis) {
  PADKeyboardPort* keys = live_port(port);
  if (keys == nullptr || keys->enabled == 0) {
    return nullptr;
  }
  if (count != nullptr) {
    *count = axis ? PAD_AXIS_COUNT : PAD_BUTTON_COUNT;
  }
  return axis ? keys->axes.data() : keys->buttons.data();
}

// Null covers an empty port, a type other than accelerometer or gyroscope, and a gamepad without
// that sensor. Callers take null as the cue to try the host's sensors.
SDL_Gamepad* sensor_gamepad(uint32_t port, int32_t type) {
  const GamepadRecord* record = record_on(port);
  if (record == nullptr || (type != SDL_SENSOR_ACCEL && type != SDL_SENSOR_GYRO)) {
    return nullptr;
  }
  return SDL_GamepadHasSensor(record->gamepad, static_cast<SDL_SensorType>(type)) ? record->gamepad : nullptr;
}

// Only the first port may use the host's own sensors, since there is one host device for all
// players.
bool host_fallback(uint32_t port, int32_t type) {
  return port == 0 && (type == SDL_SENSOR_ACCEL || type == SDL_SENSOR_GYRO) && host_sensor_available(type);
}

}  // namespace

bool initialized() { return g_initialized; }

void reset_for_test() {
  if (input_layer_id() != 0) {
    input::remove_layer(input_layer_id());
  }
  reset_ports_for_test();
  g_initialized = false;
  g_keyboard_loaded = false;
  // The defaults are reset first because the live bindings are copied from them.
  for (PADKeyboardPort& port : default_keyboard_bindings()) {
    port = unbound_keyboard_port();
  }
  live_keyboard_bindings() = default_keyboard_bindings();
  // Table numbers start at 1, so the loop runs from 1 to 12 inclusive.
  for (int i = 1; i <= 12; ++i) {
    default_button_table(i) = builtin_button_table(i);
  }
  default_axis_table() = builtin_axis_table();
}

}  // namespace nimbus::pad

using namespace nimbus;
using namespace nimbus::pad;

int32_t PADInit() {
  if (g_initialized) {
    return 1;
  }
  // The ports' records and the input layer live for the process; the game may have an engine heap
  // current here and at every read.
  const platform::MallocScope hostMemory;
  // This replaces the whole live table, so it has to run before the saved bindings are loaded.
  live_keyboard_bindings() = default_keyboard_bindings();
  g_initialized = true;
  if (!g_keyboard_loaded) {
    load_keyboard_bindings();
    g_keyboard_loaded = true;
  }
  register_input_layer();
  return 1;
}

// The caller passes an array with PAD_PORT_COUNT entries, and all of them are written. The result
// has a bit for each port that was read and whose controller can rumble; port 2, for example, sets
// PAD_CHAN0_BIT >> 2.
uint32_t PADRead(PADStatusRecord* status) {
  if (!g_initialized) {
    log_fatal(kPadLog, "PADRead called before PADInit()!");
  }
  // A read rebuilds a port's bindings whenever its profile changed.
  const platform::MallocScope hostMemory;
  // Pumped once before the loop, so all ports are read from the same input state.
  input::pump();
  uint32_t mask = 0;
  for (int port = 0; port < PAD_PORT_COUNT; ++port) {
    PADStatusRecord& record = status[port];
    // Clears what the previous read left, so a port that fails carries no old buttons or sticks
    // beside its error.
    record = PADStatusRecord{};
    if (!read_port_status(port, record)) {
      record.err = PAD_ERR_NO_CONTROLLER;
      continue;
    }
    // A port can be read without having a controller. It then stays free of errors but adds no
    // rumble bit.
    if (GamepadRecord* controller = gamepad::controller_for_port(port)) {
      if (controller->canRumble != 0) {
        mask |= PAD_CHAN0_BIT >> port;
      }
      // The color goes out only after a change, not on each read. The flag starts at 1, so a new
      // controller gets its stored color on its first successful read.
      if (controller->hasRgbLed != 0 && controller->lightBarChanged != 0) {
        SDL_SetGamepadLED(controller->gamepad, controller->lightBarRed, controller->lightBarGreen,
                          controller->lightBarBlue);
        controller->lightBarChanged = 0;
      }
    }
  }
  return mask;
}

void PADClamp(PADStatusRecord* status) {
  for (int port = 0; port < PAD_PORT_COUNT; ++port) {
    PADStatusRecord& s = status[port];
    // A port with an error holds no input to shape, so it is left as it is.
    if (s.err != PAD_ERR_NONE) {
      continue;
    }
    // The main stick reaches 72 along an axis and 40 on both at a diagonal; the second stick
    // reaches 59 and 31.
    clamp_stick(s.stickX, s.stickY, 72, 40, 15);
    clamp_stick(s.substickX, s.substickY, 59, 31, 15);
    s.triggerL = clamp_trigger(s.triggerL);
    s.triggerR = clamp_trigger(s.triggerR);
  }
}

void PADClampCircle(PADStatusRecord* status) {
  for (int port = 0; port < PAD_PORT_COUNT; ++port) {
    PADStatusRecord& s = status[port];
    if (s.err != PAD_ERR_NONE) {
      continue;
    }
    clamp_circle(s.stickX, s.stickY, 56, 15);
    clamp_circle(s.substickX, s.substickY, 44, 15);
    s.triggerL = clamp_trigger(s.triggerL);
    s.triggerR = clamp_trigger(s.triggerR);
  }
}

int32_t PADProbeChannels(uint32_t) { return 1; }
int32_t PADResetChannels(uint32_t) { return 1; }

void PADSetMotor(int32_t port, uint32_t command) {
  // Checked while still signed, because the cast below would turn a negative port into a large
  // one.
  if (port < 0) {
    return;
  }
  const GamepadRecord* record = record_on(static_cast<uint32_t>(port));
  if (record == nullptr || command > PAD_MOTOR_STOP_HARD) {
    return;
  }
  uint16_t low = 0, high = 0, duration = 0;
  // For an adapter the two strengths carry the command instead of a force: rumble sends (1, 1),
  // stop (0, 1) and hard stop (0, 0).
  if (record->adapter != 0) {
    low = command == PAD_MOTOR_RUMBLE ? 1 : 0;
    high = command == PAD_MOTOR_STOP_HARD ? 0 : 1;
  } else if (command == PAD_MOTOR_STOP) {
    // Both stops send zero strength to an ordinary controller; a plain stop differs from a hard
    // stop only in its duration of 1.
    duration = 1;
  } else if (command == PAD_MOTOR_RUMBLE) {
    low = record->rumbleLow;
    high = record->rumbleHigh;
  }
  gamepad::rumble(record->instance, low, high, duration);
}

void PADControlAllMotors(const uint32_t* commands) {
  for (int32_t port = 0; port < PAD_PORT_COUNT; ++port) {
    PADSetMotor(port, commands[port]);
  }
}

void PADSetControllerSpec(uint32_t) {}
void PADSetStickMode(uint32_t) {}

void PADSetDefaultMapping(const PADDefaultMapping* mapping, int32_t type) {
  if (g_initialized) {
    log_fatal(kPadLog, "PADSetDefaultMapping called after PADInit()!");
  }
  // Button tables exist for types 1 to 12, and another type changes none of them. The axis table
  // is shared by all types, so every call replaces it, whatever the type.
  if (type >= 1 && type <= 12) {
    std::copy(std::begin(mapping->buttons), std::end(mapping->buttons), default_button_table(type).begin());
  }
  std::copy(std::begin(mapping->axes), std::end(mapping->axes), default_axis_table().begin());
}

uint32_t PADGetControllerCount() { return static_cast<uint32_t>(gamepad::controller_count()); }

const char* PADGetControllerNameByIndex(uint32_t index) {
  const GamepadRecord* record = record_at(index);
  return record != nullptr ? gamepad::name_of(*record) : nullptr;
}

SDL_Gamepad* PADGetGamepadByIndex(uint32_t index) {
  const GamepadRecord* record = record_at(index);
  return record != nullptr ? record->gamepad : nullptr;
}

int32_t PADGetControllerTypeByIndex(uint32_t index) {
  const GamepadRecord* record = record_at(index);
  if (record == nullptr) {
    return 0;
  }
  const int32_t type = gamepad::type_of(*record);
  // The console-style controller is recognised by type and product id together and reported as 12,
  // beyond SDL's plain type.
  return type == kConsoleStyleType && record->productId == kConsoleStyleProductId ? 12 : type;
}

// Leaves one controller on the port and saves the change. A controller already there loses its
// player index, and the port the newcomer leaves is saved as empty on purpose.
void PADAssignControllerToPort(uint32_t index, int32_t port) {
  GamepadRecord* record = record_at(index);
  if (record == nullptr || port < 0 || port >= PAD_PORT_COUNT) {
    return;
  }
  // Read before the player index is changed, since afterwards the old port is no longer known.
  const int old = gamepad::port_of(*record);
  if (GamepadRecord* other = gamepad::controller_for_port(port); other != nullptr && other != record) {
    SDL_SetGamepadPlayerIndex(other->gamepad, -1);
  }
  // Without this the old port's preference would still name this controller and could claim it at
  // the next apply.
  if (old >= 0 && old != port) {
    gamepad::assign_port(old, nullptr);
  }
  SDL_SetGamepadPlayerIndex(record->gamepad, port);
  gamepad::assign_port(port, record);
}

void PADClearPort(int32_t port) {
  if (port < 0 || port >= PAD_PORT_COUNT) {
    return;
  }
  // Saved as empty on purpose, so the controller that was here does not return to the port when
  // preferences are next applied.
  gamepad::assign_port(port, nullptr);
  if (GamepadRecord* record = gamepad::controller_for_port(port)) {
    SDL_SetGamepadPlayerIndex(record->gamepad, -1);
  }
}

int32_t PADGetControllerIndex(uint32_t port) {
  const GamepadRecord* target = record_on(port);
  if (target == nullptr) {
    return -1;
  }
  int32_t index = 0;
  for (const auto& [id, record] : gamepad::registry()) {
    // Compares addresses, which works because target points into this same registry.
    if (&record == target) {
      return index;
    }
    ++index;
  }
  return -1;
}

const char* PADGetControllerName(uint32_t port) {
  const GamepadRecord* record = record_on(port);
  return record != nullptr ? gamepad::name_of(*record) : nullptr;
}

// Either output may be null, and an empty port writes 0 to those that are given.
void PADGetVendorProduct(uint32_t port, uint16_t* vendor, uint16_t* product) {
  const GamepadRecord* record = record_on(port);
  if (vendor != nullptr) {
    *vendor = record != nullptr ? record->vendorId : 0;
  }
  if (product != nullptr) {
    *product = record != nullptr ? record->productId : 0;
  }
}

int32_t PADGetControllerType(uint32_t port) {
  const GamepadRecord* record = record_on(port);
  return record != nullptr ? gamepad::type_of(*record) : 0;
}

int32_t PADIsAdapter(uint32_t port) {
  const GamepadRecord* record = record_on(port);
  return record != nullptr ? record->adapter : 0;
}

void PADSetButtonMapping(uint32_t port, PADButtonMapping mapping) {
  if (GamepadRecord* record = record_on(port)) {
    // A pad button the table does not hold is ignored; entries are replaced, never added.
    if (PADButtonMapping* entry = find_button(record->buttons, mapping.padButton)) {
      *entry = mapping;
    }
  }
}

PADButtonMapping* PADGetButtonMappings(uint32_t port, uint32_t* count) {
  return mapping_table(port, count, &GamepadRecord::buttons);
}

void PADSetAxisMapping(uint32_t port, PADAxisMapping mapping) {
  if (GamepadRecord* record = record_on(port)) {
    if (PADAxisMapping* entry = find_axis(record->axes, mapping.padAxis)) {
      *entry = mapping;
    }
  }
}

PADAxisMapping* PADGetAxisMappings(uint32_t port, uint32_t* count) {
  return mapping_table(port, count, &GamepadRecord::axes);
}

// Takes the button defaults for the controller's type and product, and the axis defaults that all
// types share.
void PADRestoreDefaultMapping(uint32_t port) {
  if (GamepadRecord* record = record_on(port)) {
    record->buttons = type_defaults(*record);
    record->axes = default_axis_table();
  }
}

// The caller gets the live record's dead zones and changes them in place. The pointer lasts only
// until the registry next changes.
PADDeadZones* PADGetDeadZones(uint32_t port) {
  GamepadRecord* record = record_on(port);
  if (record == nullptr) {
    return nullptr;
  }
  ensure_mapping_loaded(*record);
  return &record->deadZones;
}

void PADSaveMappings() { save_all_mappings(); }

const char* PADGetButtonName(uint16_t button) { return button_name(button); }
const char* PADGetAxisName(int32_t axis) { return axis_name(axis); }
const char* PADGetAxisDirectionName(int32_t axis) { return axis_direction_name(axis); }
const char* PADGetNativeButtonName(int32_t button) {
  return SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(button));
}
const char* PADGetNativeAxisName(int32_t axis) { return SDL_GetGamepadStringForAxis(static_cast<SDL_GamepadAxis>(axis)); }

// When several buttons are held, the one with the lowest number wins; -1 means none is pressed.
int32_t PADGetPressedNativeButton(uint32_t port) {
  if (port >= PAD_PORT_COUNT) {
    return -1;
  }
  const uint64_t source = port_controller_source(static_cast<int>(port));
  for (int32_t button = 0; button < PAD_NATIVE_BUTTON_COUNT; ++button) {
    if (input::gamepad_button(source, button)) {
      return button;
    }
  }
  return -1;
}

PADSignedNativeAxis PADGetMovedNativeAxis(uint32_t port) {
  if (port >= PAD_PORT_COUNT) {
    return {-1, 1};
  }
  const uint64_t source = port_controller_source(static_cast<int>(port));
  for (int32_t axis = 0; axis < PAD_NATIVE_AXIS_COUNT; ++axis) {
    const float value = input::gamepad_axis(source, axis);
    if (value >= 0.5f) {
      return {axis, 1};
    }
    // Axes 4 and 5 are SDL's triggers, which rest at zero and move only upward, so they have no
    // negative direction to bind.
    if (value <= -0.5f && axis != 4 && axis != 5) {
      return {axis, -1};
    }
  }
  return {-1, 1};
}

int32_t PADSetKeyButtonBinding(uint32_t port, PADKeyBinding binding) { return set_key_binding(port, binding, false); }
int32_t PADSetKeyButtonBindings(uint32_t port, const PADKeyBinding* bindings) {
  return set_key_bindings(port, bindings, PAD_BUTTON_COUNT, false);
}
PADKeyBinding* PADGetKeyButtonBindings(uint32_t port, uint32_t* count) { return get_key_bindings(port, count, false); }
int32_t PADSetKeyAxisBinding(uint32_t port, PADKeyBinding binding) { return set_key_binding(port, binding, true); }
int32_t PADSetKeyAxisBindings(uint32_t port, const PADKeyBinding* bindings) {
  return set_key_bindings(port, bindings, PAD_AXIS_COUNT, true);
}
PADKeyBinding* PADGetKeyAxisBindings(uint32_t port, uint32_t* count) { return get_key_bindings(port, count, true); }

// Accepted only before PADInit, which copies the defaults into the live bindings. The input is one
// flat array, first PAD_BUTTON_COUNT buttons and then PAD_AXIS_COUNT axes.
int32_t PADSetDefaultKeyBindings(uint32_t port, const PADKeyBinding* bindings) {
  if (g_initialized || port >= PAD_PORT_COUNT || bindings == nullptr) {
    return 0;
  }
  // Work is done on a copy, so an array that lacks any pad id returns 0 and leaves the defaults
  // unchanged.
  PADKeyboardPort updated = default_keyboard_bindings()[port];
  const auto take = [](PADKeyBinding& entry, const PADKeyBinding* begin, const PADKeyBinding* end) {
    // Matching by padId lets the caller order entries freely within each section; for a repeated
    // id the first one counts.
    const PADKeyBinding* it = std::find_if(begin, end, [&](const PADKeyBinding& k) { return k.padId == entry.padId; });
    if (it == end) {
      return false;
    }
    entry = *it;
    return true;
  };
  for (PADKeyBinding& entry : updated.buttons) {
    if (!take(entry, bindings, bindings + PAD_BUTTON_COUNT)) {
      return 0;
    }
  }
  for (PADKeyBinding& entry : updated.axes) {
    if (!take(entry, bindings + PAD_BUTTON_COUNT, bindings + PAD_BUTTON_COUNT + PAD_AXIS_COUNT)) {
      return 0;
    }
  }
  default_keyboard_bindings()[port] = updated;
  return 1;
}

// Restores buttons and axes but leaves the port's enabled flag as the player set it.
void PADRestoreDefaultKeyBindings(uint32_t port) {
  PADKeyboardPort* keys = live_port(port);
  if (!g_initialized || keys == nullptr) {
    return;
  }
  keys->buttons = default_keyboard_bindings()[port].buttons;
  keys->axes = default_keyboard_bindings()[port].axes;
}

// Replaces the whole port record, so the enabled flag is reset along with the bindings.
void PADClearKeyBindings(uint32_t port) {
  if (PADKeyboardPort* keys = live_port(port)) {
    *keys = unbound_keyboard_port();
  }
}

void PADSetKeyboardEnabled(uint32_t port, bool enabled) {
  if (PADKeyboardPort* keys = live_port(port)) {
    keys->enabled = enabled ? 1 : 0;
  }
}

void PADBlockInput(bool block) { set_input_suspended(block); }

void PADSetOverrideStatus(uint32_t port, const PADStatusRecord* status) {
  // A null status is refused because passing null on to set_port_override is how an override is
  // cleared.
  if (port < PAD_PORT_COUNT && status != nullptr) {
    set_port_override(static_cast<int>(port), status);
  }
}

void PADClearOverrideStatus(uint32_t port) {
  if (port < PAD_PORT_COUNT) {
    set_port_override(static_cast<int>(port), nullptr);
  }
}

void PADClearAllOverrideStatus() {
  for (int port = 0; port < PAD_PORT_COUNT; ++port) {
    set_port_override(port, nullptr);
  }
}

int32_t PADTakeResetFlag(uint32_t port) {
  return port < PAD_PORT_COUNT && take_port_reset(static_cast<int>(port)) ? 1 : 0;
}

int32_t PADIsInputCaptured(uint32_t port) {
  return port < PAD_PORT_COUNT && port_input_captured(static_cast<int>(port)) ? 1 : 0;
}

// Only stores the color and marks it changed; PADRead is what sends it to the device.
int32_t PADSetLightBarColor(uint32_t port, uint8_t red, uint8_t green, uint8_t blue) {
  GamepadRecord* record = record_on(port);
  if (record == nullptr) {
    return 0;
  }
  record->lightBarRed = red;
  record->lightBarGreen = green;
  record->lightBarBlue = blue;
  record->lightBarChanged = 1;
  return 1;
}

int32_t PADGetLightBarColor(uint32_t port, uint8_t* red, uint8_t* green, uint8_t* blue) {
  const GamepadRecord* record = record_on(port);
  if (record == nullptr) {
    return 0;
  }
  if (red != nullptr) *red = record->lightBarRed;
  if (green != nullptr) *green = record->lightBarGreen;
  if (blue != nullptr) *blue = record->lightBarBlue;
  return 1;
}

int32_t PADHasLightBar(uint32_t port) {
  const GamepadRecord* record = record_on(port);
  return record != nullptr ? record->hasRgbLed : 0;
}

int32_t PADSetRumbleIntensity(uint32_t port, uint16_t low, uint16_t high) {
  GamepadRecord* record = record_on(port);
  // Adapters are refused because PADSetMotor never uses these strengths for them.
  if (record == nullptr || record->adapter != 0 || record->canRumble == 0) {
    return 0;
  }
  // The load runs ahead of the write, so the caller's values are the last ones stored.
  ensure_mapping_loaded(*record);
  record->rumbleLow = low;
  record->rumbleHigh = high;
  return 1;
}

int32_t PADGetRumbleIntensity(uint32_t port, uint16_t* low, uint16_t* high) {
  GamepadRecord* record = record_on(port);
  if (record != nullptr) {
    ensure_mapping_loaded(*record);
  }
  // When strengths do not apply, 0 is written to both outputs as well as returned.
  const bool ok = record != nullptr && record->adapter == 0 && record->canRumble != 0;
  if (low != nullptr) *low = ok ? record->rumbleLow : 0;
  if (high != nullptr) *high = ok ? record->rumbleHigh : 0;
  return ok ? 1 : 0;
}

int32_t PADSupportsRumble(uint32_t port) {
  const GamepadRecord* record = record_on(port);
  return record != nullptr && record->adapter == 0 && record->canRumble != 0 ? 1 : 0;
}

int32_t PADSetSensorEnabled(uint32_t port, int32_t type, bool enabled) {
  if (SDL_Gamepad* gamepad = sensor_gamepad(port, type)) {
    return SDL_SetGamepadSensorEnabled(gamepad, static_cast<SDL_SensorType>(type), enabled) ? 1 : 0;
  }
  // Host sensors have no switch here: the result only says whether one is available, whatever
  // enabled asks for.
  return host_fallback(port, type) ? 1 : 0;
}

int32_t PADHasSensor(uint32_t port, int32_t type) {
  return sensor_gamepad(port, type) != nullptr || host_fallback(port, type) ? 1 : 0;
}

int32_t PADGetSensorData(uint32_t port, int32_t type, float* values, int32_t count) {
  if (values == nullptr || count <= 0) {
    return 0;
  }
  // Once the gamepad has the sensor its answer is final; a failed read returns 0 and does not fall
  // back to the host.
  if (SDL_Gamepad* gamepad = sensor_gamepad(port, type)) {
    return SDL_GetGamepadSensorData(gamepad, static_cast<SDL_SensorType>(type), values, count) ? 1 : 0;
  }
  return port == 0 && read_host_sensor(type, values, count) ? 1 : 0;
}

// Returns SDL's power state, with -1 for an empty port. The level is a fraction, so 85 percent
// gives 0.85, and -1 means it is unknown.
int32_t PADGetPowerInfo(uint32_t port, float* level) {
  const GamepadRecord* record = record_on(port);
  if (record == nullptr) {
    if (level != nullptr) *level = -1.0f;
    return -1;
  }
  int percent = -1;
  const SDL_PowerState state = SDL_GetGamepadPowerInfo(record->gamepad, &percent);
  if (level != nullptr) {
    *level = percent < 0 ? -1.0f : static_cast<float>(percent) / 100.0f;
  }
  return state;
}

int32_t PADGetUseHostVibration(uint32_t) { return 0; }
int32_t PADSetUseHostVibration(uint32_t, bool) { return 0; }
