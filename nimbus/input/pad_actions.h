// The pad layer: the "nimbus.pad" actions, each port's binding set generated from its controller,
// keyboard record and custom bindings, the router layer that feeds the ports' action contexts, and
// the status record built from action values. Thread that pumps the window's events; no locks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "nimbus/input/binding.h"
#include "nimbus/input/pad_types.h"

struct GamepadRecord;

namespace nimbus::pad {

using binding::ActionId;

struct PadActionIds {
  ActionId a, b, x, y, z, start, l, r, up, down, left, right;
  ActionId leftX, leftY, rightX, rightY, triggerL, triggerR;
  std::array<ActionId, 15> ext;
};

// The extra buttons in registration order: SDL gamepad button and extension bit.
struct ExtButton {
  const char* name;
  int32_t nativeButton;
  uint32_t bit;
};
extern const std::array<ExtButton, 15> kExtButtons;

const PadActionIds& pad_action_ids();
ActionId action_for_mask(uint16_t mask);
ActionId ext_action_for_mask(uint32_t bit);

struct PortBindingProfile {
  uint64_t controllerSource = 0;
  uint8_t keyboardEnabled = 0;
  PADButtonTable controllerButtons{};
  PADAxisTable controllerAxes{};
  PADDeadZones deadZones{};
  std::array<PADKeyBinding, PAD_BUTTON_COUNT> keyboardButtons{};
  std::array<PADKeyBinding, PAD_AXIS_COUNT> keyboardAxes{};
  uint64_t customGeneration = 0;
  bool operator==(const PortBindingProfile&) const = default;
};

struct PortInputState {
  PortBindingProfile profile;
  bool profileValid = false;
  binding::SharedBindingSet bindings;
  std::unique_ptr<binding::ActionContext> context = binding::create_context(nullptr);
  std::vector<binding::Binding> custom;
  uint64_t customGeneration = 0;
  uint64_t overlay = 0;
  PADStatusRecord override{};
  bool overrideActive = false;
  bool reset = false;
};

void register_input_layer();
uint64_t input_layer_id();
// Never consumes: feeds the event to every port whose bindings use its source.
int32_t on_input_event(const input::Event& event, uint64_t user);
PortInputState& refresh_port(int port);
// False when the port has no input source at all (no controller, keyboard off, no override).
bool read_port_status(int port, PADStatusRecord& status);
binding::SharedBindingSet build_binding_set(const PortBindingProfile& profile,
                                            const std::vector<binding::Binding>& custom);

void set_port_override(int port, const PADStatusRecord* status);
bool take_port_reset(int port);
uint64_t port_controller_source(int port);
void set_input_suspended(bool suspended);
bool input_suspended();
bool port_input_captured(int port);
binding::SharedBindingSet port_binding_set(int port);
void set_port_custom_bindings(int port, std::vector<binding::Binding> bindings);
binding::SharedBindingSet default_gamepad_bindings(uint64_t source);

// Fresh port records (bindings, contexts, overrides, reset flags), the layer forgotten. For tests.
void reset_ports_for_test();

// Binding files of the PAD layer (keyboard_bindings.dat and the controller mapping files).
void load_keyboard_bindings();
void save_keyboard_bindings();
void ensure_mapping_loaded(GamepadRecord& record);
// "{name}_{VVVV}_{PPPP}.controller" with the name's path separators and characters a file name
// cannot hold turned into underscores.
std::string controller_file_name(const char* name, uint16_t vendor, uint16_t product);

}  // namespace nimbus::pad

void __PADLoadMapping(GamepadRecord& record);
