// Binding records shared by every user of bindings: the action registry, input references,
// control keys, modifiers, bindings and immutable binding sets; and the action contexts that turn
// input events into action values through a set.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "nimbus/input/device_state.h"
#include "nimbus/input/router.h"

namespace nimbus::binding {

using ActionId = uint64_t;  // 1-based; 0 = none

enum class ActionKind : uint32_t { Button = 0, Axis = 1 };

struct ActionInfo {
  std::string name;
  ActionKind kind = ActionKind::Button;
};

// 0 for an empty name or a known name of the other kind; a known name of the same kind gives its id.
ActionId register_action(const std::string& name, ActionKind kind);
ActionId find_action(const std::string& name);
std::optional<ActionInfo> action_info(ActionId id);
// Axis for an id without a record.
ActionKind action_kind(ActionId id);

enum class AxisDirection : uint8_t { Both = 0, Positive = 1, Negative = 2 };

struct KeyControl {
  uint32_t scancode = 0;
  bool operator==(const KeyControl&) const = default;
};
struct MouseButtonControl {
  uint8_t button = 0;
  bool operator==(const MouseButtonControl&) const = default;
};
struct GamepadButtonControl {
  uint32_t button = 0;
  bool operator==(const GamepadButtonControl&) const = default;
};
struct GamepadAxisControl {
  uint32_t axis = 0;
  AxisDirection direction = AxisDirection::Both;
  bool operator==(const GamepadAxisControl&) const = default;
};

struct InputRef {
  uint64_t source = 0;
  std::variant<KeyControl, MouseButtonControl, GamepadButtonControl, GamepadAxisControl> control;
  bool operator==(const InputRef&) const = default;
};

// Kind: 0 any control of the source, 1 key, 2 mouse button, 3 gamepad button, 4 gamepad axis.
struct ControlKey {
  uint32_t kind = 0;
  uint32_t code = 0;
  bool operator==(const ControlKey&) const = default;
};
ControlKey control_key(const InputRef& input);
ControlKey control_key(const input::Event& event);

struct Modifier {
  InputRef input;
  float minimum = 0.0f;
  bool operator==(const Modifier&) const = default;
};

struct Binding {
  InputRef input;
  ActionId action = 0;
  std::vector<Modifier> modifiers;
  float deadZone = 0.0f;
  float scale = 1.0f;
  float threshold = 0.5f;
  bool operator==(const Binding&) const = default;
};

using BindingSet = std::vector<Binding>;
using SharedBindingSet = std::shared_ptr<const BindingSet>;

bool bindings_use_source(const BindingSet& bindings, uint64_t source);

struct ActionEvent {
  ActionId action = 0;
  float previous = 0.0f;
  float value = 0.0f;
  int32_t reset = 0;
};

struct EventResult {
  std::vector<ActionId> affected;
  std::vector<ActionEvent> events;
};

struct ActionContext {
  SharedBindingSet bindings;
  absl::flat_hash_map<uint64_t, DeviceState> devices;
  std::vector<float> bindingValues;
  absl::flat_hash_map<ActionId, float> actionValues;  // active (non-zero) actions only
  std::map<uint64_t, absl::flat_hash_map<ActionId, float>> overlays;
  uint64_t nextOverlay = 1;
};

std::unique_ptr<ActionContext> create_context(SharedBindingSet bindings);
std::vector<ActionEvent> set_bindings(ActionContext& context, SharedBindingSet bindings);
std::vector<ActionEvent> reset_context(ActionContext& context);
EventResult process_event(ActionContext& context, const input::Event& event);
float action_value(const ActionContext& context, ActionId action);
uint64_t create_overlay(ActionContext& context);
std::vector<ActionEvent> set_overlay_value(ActionContext& context, uint64_t overlay, ActionId action, float value);
// The removing variant erases the overlay and reports its releases as resets.
std::vector<ActionEvent> clear_overlay(ActionContext& context, uint64_t overlay, bool remove = false);

float input_value(const ActionContext& context, const InputRef& input);
float binding_value(const ActionContext& context, const Binding& binding);
float evaluate_action(const ActionContext& context, ActionId action);

}  // namespace nimbus::binding
