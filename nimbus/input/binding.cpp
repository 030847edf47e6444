// The action registry, control keys and the action contexts' value rules.
#include "nimbus/input/binding.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

namespace nimbus::binding {
namespace {

// Turns input events into changes of action values. process_event updates the state of the event's
// source, recomputes the bindings that read the touched control and caches each result in
// bindingValues; evaluate_action then combines those results with the overlays, and update_action
// stores the total and reports a difference as an ActionEvent. bindingValues runs parallel to the
// binding set by index, so a set is swapped through set_bindings, which resizes both together. The
// action registry is shared by all contexts, and an id is the record's position plus one, which
// leaves 0 for "no action".
struct Registry {
  std::deque<ActionInfo> records;  // never moved, never removed
  absl::flat_hash_map<std::string, ActionId> byName;
};

Registry& registry() {
  static Registry* instance = new Registry();  // lives until exit; actions stay valid
  return *instance;
}

// A key of kind 0 is a wildcard that matches every control of the source; resets, removals and
// bindings_use_source rely on it.
bool matches(const InputRef& input, uint64_t source, ControlKey key) {
  return input.source == source && (key.kind == 0 || control_key(input) == key);
}

// Modifiers count as well: releasing a modifier changes the binding's value although its main
// input did not move.
bool binding_matches(const Binding& binding, uint64_t source, ControlKey key) {
  if (matches(binding.input, source, key)) {
    return true;
  }
  return std::any_of(binding.modifiers.begin(), binding.modifiers.end(),
                     [&](const Modifier& m) { return matches(m.input, source, key); });
}

// Stores the action's new value and reports the change (step 2.6 of processing).
void update_action(ActionContext& context, ActionId action, int32_t reset, std::vector<ActionEvent>& out) {
  const float value = evaluate_action(context, action);
  const auto it = context.actionValues.find(action);
  const float previous = it != context.actionValues.end() ? it->second : 0.0f;
  if (value == previous) {
    return;
  }
  // Zero is stored as absence, so actionValues holds just the actions away from rest and
  // reset_context reports no others.
  if (value == 0.0f) {
    context.actionValues.erase(action);
  } else {
    context.actionValues[action] = value;
  }
  out.push_back(ActionEvent{action, previous, value, reset});
}

// Keeps first-seen order, so an action fed by several changed bindings is updated once.
void note_once(std::vector<ActionId>& list, ActionId action) {
  if (std::find(list.begin(), list.end(), action) == list.end()) {
    list.push_back(action);
  }
}

}  // namespace

ActionId register_action(const std::string& name, ActionKind kind) {
  if (name.empty()) {
    return 0;
  }
  Registry& r = registry();
  if (const auto it = r.byName.find(name); it != r.byName.end()) {
    // Registering a known name again gives the same id if the kind agrees, and 0 if it conflicts.
    return r.records[it->second - 1].kind == kind ? it->second : 0;
  }
  r.records.push_back(ActionInfo{name, kind});
  // Taken after the push: the first action gets id 1 and sits at records[0].
  const ActionId id = r.records.size();
  r.byName.emplace(name, id);
  return id;
}

ActionId find_action(const std::string& name) {
  const Registry& r = registry();
  const auto it = r.byName.find(name);
  return it != r.byName.end() ? it->second : 0;
}

std::optional<ActionInfo> action_info(ActionId id) {
  const Registry& r = registry();
  if (id == 0 || id > r.records.size()) {
    return std::nullopt;
  }
  return r.records[id - 1];
}

ActionKind action_kind(ActionId id) {
  const auto info = action_info(id);
  return info ? info->kind : ActionKind::Axis;
}

// Folds a control into a kind and a code. The axis direction is left out, so bindings to either
// half of an axis match the same axis event.
ControlKey control_key(const InputRef& input) {
  switch (input.control.index()) {
    case 0: return {1, std::get<KeyControl>(input.control).scancode};
    case 1: return {2, std::get<MouseButtonControl>(input.control).button};
    case 2: return {3, std::get<GamepadButtonControl>(input.control).button};
    default: return {4, std::get<GamepadAxisControl>(input.control).axis};
  }
}

// Must use the same kind numbers as the overload for InputRef, although the payload order differs:
// a gamepad button is payload 1 but control 2, and both give kind 3.
ControlKey control_key(const input::Event& event) {
  using namespace input;
  switch (event.payload.index()) {
    case 0: return {1, static_cast<uint32_t>(std::get<KeyEvent>(event.payload).scancode)};
    case 1: return {3, static_cast<uint32_t>(std::get<GamepadButtonEvent>(event.payload).button)};
    case 2: return {4, static_cast<uint32_t>(std::get<GamepadAxisEvent>(event.payload).axis)};
    case 3: {
      const auto& pointer = std::get<PointerEvent>(event.payload);
      const bool press = pointer.action == static_cast<int32_t>(PointerAction::Down) ||
                         pointer.action == static_cast<int32_t>(PointerAction::Up);
      if (event.source.kind == SourceKind::Mouse && press && pointer.button != 0) {
        return {2, pointer.button};
      }
      // Pointer motion, button 0 and pointers other than a mouse yield kind 0, which process_event
      // drops before touching any state.
      return {};
    }
    default: return {};
  }
}

bool bindings_use_source(const BindingSet& bindings, uint64_t source) {
  return std::any_of(bindings.begin(), bindings.end(), [&](const Binding& b) { return binding_matches(b, source, {}); });
}

std::unique_ptr<ActionContext> create_context(SharedBindingSet bindings) {
  auto context = std::make_unique<ActionContext>();
  // The size is read before the move below empties the pointer.
  context->bindingValues.assign(bindings ? bindings->size() : 0, 0.0f);
  context->bindings = std::move(bindings);
  return context;
}

// Overlays lose their values but keep their ids, so their owners can go on using them.
std::vector<ActionEvent> reset_context(ActionContext& context) {
  std::vector<ActionEvent> events;
  context.devices.clear();
  std::fill(context.bindingValues.begin(), context.bindingValues.end(), 0.0f);
  for (auto& [id, values] : context.overlays) {
    values.clear();
  }
  // The events need the old values, so they are built before the map is cleared.
  for (const auto& [action, value] : context.actionValues) {
    events.push_back(ActionEvent{action, value, 0.0f, 1});
  }
  context.actionValues.clear();
  return events;
}

// The returned events end the actions of the old set. Device state is forgotten too, so a key held
// across the swap counts again only after a new event reports it.
std::vector<ActionEvent> set_bindings(ActionContext& context, SharedBindingSet bindings) {
  std::vector<ActionEvent> events = reset_context(context);
  context.bindingValues.assign(bindings ? bindings->size() : 0, 0.0f);
  context.bindings = std::move(bindings);
  return events;
}

EventResult process_event(ActionContext& context, const input::Event& event) {
  EventResult result;
  const size_t kind = event.payload.index();
  const bool removal = kind == 8 && std::get<input::SourceChangeEvent>(event.payload).change == 1;
  const bool reset = kind == 7;
  const bool ordinary = !removal && !reset;
  // A reset or removal concerns the whole source, so its key stays blank and matches all of that
  // source's controls.
  const ControlKey key = ordinary ? control_key(event) : ControlKey{};
  if (ordinary && key.kind == 0) {
    return result;
  }
  const uint64_t source = event.source.id;
  const BindingSet* set = context.bindings.get();
  if (ordinary && set != nullptr) {
    for (const Binding& b : *set) {
      if (b.action != 0 && binding_matches(b, source, key)) {
        // Lists the actions bound to this control even when their values turn out unchanged.
        note_once(result.affected, b.action);
      }
    }
  }
  // Comes before the binding loop, because binding_value reads this state; a removed source then
  // reads as 0.
  if (removal) {
    context.devices.erase(source);
  } else {
    apply_event(context.devices[source], event);
  }
  if (set == nullptr) {
    return result;
  }
  // Actions are updated only after all bindings are refreshed. If one axis moves from 0.5 to -0.5
  // and its two halves feed one action with scales 1 and -1, the result is a single event from 0.5
  // to -0.5, with no stop at 0.
  std::vector<ActionId> noted;
  for (size_t i = 0; i < set->size(); ++i) {
    const Binding& b = (*set)[i];
    if (!binding_matches(b, source, key)) {
      continue;
    }
    const float value = binding_value(context, b);
    const float stored = context.bindingValues[i];
    if (value != stored || std::isnan(value) || std::isnan(stored)) {
      context.bindingValues[i] = value;
      note_once(noted, b.action);
    }
  }
  for (ActionId action : noted) {
    if (action != 0) {
      update_action(context, action, ordinary ? 0 : 1, result.events);
    }
  }
  return result;
}

float action_value(const ActionContext& context, ActionId action) {
  const auto it = context.actionValues.find(action);
  return it != context.actionValues.end() ? it->second : 0.0f;
}

float input_value(const ActionContext& context, const InputRef& input) {
  const auto it = context.devices.find(input.source);
  if (it == context.devices.end()) {
    return 0.0f;
  }
  const DeviceState& state = it->second;
  switch (input.control.index()) {
    case 0:
      return state.key(std::get<KeyControl>(input.control).scancode) ? 1.0f : 0.0f;
    case 1: {
      const uint8_t button = std::get<MouseButtonControl>(input.control).button;
      // Mouse buttons count from 1, so button 1 is bit 0; the range check keeps the shift within 0
      // to 31. Gamepad buttons below count from 0.
      return button >= 1 && button <= 32 && ((state.mouseButtons >> (button - 1)) & 1u) != 0 ? 1.0f : 0.0f;
    }
    case 2: {
      const uint32_t button = std::get<GamepadButtonControl>(input.control).button;
      return button <= 25 && ((state.gamepadButtons >> button) & 1u) != 0 ? 1.0f : 0.0f;
    }
    default: {
      const auto& axis = std::get<GamepadAxisControl>(input.control);
      if (axis.axis > 5) {
        return 0.0f;
      }
      const float v = state.axes[axis.axis];
      // For v = -0.6, Positive gives 0, Negative gives 0.6 and the full axis gives -0.6.
      switch (axis.direction) {
        case AxisDirection::Positive: return std::max(v, 0.0f);
        case AxisDirection::Negative: return v < 0.0f ? -v : 0.0f;
        default: return v;
      }
    }
  }
}

float binding_value(const ActionContext& context, const Binding& binding) {
  if (binding.action == 0) {
    return 0.0f;
  }
  // Every modifier must reach its minimum, otherwise the binding rests at 0.
  for (const Modifier& m : binding.modifiers) {
    if (input_value(context, m.input) < m.minimum) {
      return 0.0f;
    }
  }
  float v = input_value(context, binding.input);
  // The dead zone cuts without rescaling: with 0.2, an input of 0.2 becomes 0 while 0.21 stays
  // 0.21.
  if (std::fabs(v) <= binding.deadZone) {
    v = 0.0f;
  }
  if (action_kind(binding.action) == ActionKind::Axis) {
    return std::clamp(v * binding.scale, -1.0f, 1.0f);
  }
  // The test against zero keeps a threshold of 0 from pressing the action at rest.
  return v >= binding.threshold && v != 0.0f ? 1.0f : 0.0f;
}

// Works from the cached bindingValues, not from device state, so these must be current before the
// call.
float evaluate_action(const ActionContext& context, ActionId action) {
  const BindingSet* set = context.bindings.get();
  if (action_kind(action) == ActionKind::Axis) {
    float sum = 0.0f;
    if (set != nullptr) {
      for (size_t i = 0; i < set->size(); ++i) {
        if ((*set)[i].action == action) {
          sum += context.bindingValues[i];
        }
      }
    }
    for (const auto& [id, values] : context.overlays) {
      if (const auto it = values.find(action); it != values.end()) {
        sum += it->second;
      }
    }
    // Clamped once, after summing: 1 + 1 - 1 gives 1, whereas clamping at each step would give 0.
    return std::clamp(sum, -1.0f, 1.0f);
  }
  if (set != nullptr) {
    for (size_t i = 0; i < set->size(); ++i) {
      if ((*set)[i].action == action && context.bindingValues[i] != 0.0f) {
        return 1.0f;
      }
    }
  }
  for (const auto& [id, values] : context.overlays) {
    // An overlay value presses a button action from 0.5 up, whatever thresholds the bindings have.
    if (const auto it = values.find(action); it != values.end() && it->second >= 0.5f) {
      return 1.0f;
    }
  }
  return 0.0f;
}

// Ids come from a rising counter, so a removed overlay's id is not handed out again.
uint64_t create_overlay(ActionContext& context) {
  const uint64_t id = context.nextOverlay++;
  context.overlays.emplace(id, absl::flat_hash_map<ActionId, float>{});
  return id;
}

std::vector<ActionEvent> set_overlay_value(ActionContext& context, uint64_t overlay, ActionId action, float value) {
  std::vector<ActionEvent> events;
  const auto it = context.overlays.find(overlay);
  if (it == context.overlays.end() || action == 0) {
    return events;
  }
  // Zero withdraws the overlay's contribution; bindings and other overlays may still hold the
  // action, in which case no event results.
  if (value == 0.0f) {
    it->second.erase(action);
  } else {
    it->second[action] = value;
  }
  update_action(context, action, 0, events);
  return events;
}

std::vector<ActionEvent> clear_overlay(ActionContext& context, uint64_t overlay, bool remove) {
  std::vector<ActionEvent> events;
  const auto it = context.overlays.find(overlay);
  if (it == context.overlays.end()) {
    return events;
  }
  // The actions are copied out first, since the values must be gone before update_action evaluates
  // the rest.
  std::vector<ActionId> actions;
  for (const auto& [action, value] : it->second) {
    actions.push_back(action);
  }
  if (remove) {
    context.overlays.erase(it);
  } else {
    it->second.clear();
  }
  for (ActionId action : actions) {
    // Removing an overlay marks its events as resets; merely clearing it reports ordinary changes.
    update_action(context, action, remove ? 1 : 0, events);
  }
  return events;
}

}  // namespace nimbus::binding
