// Pad actions: binding generation per port, the "nimbus.pad" router layer and status reads.
#include "nimbus/input/pad_actions.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "nimbus/input/gamepad.h"
#include "nimbus/input/router.h"

namespace nimbus::pad {

// Order matters here: pad_action_ids registers ext[i] from entry i, and reads, overrides and
// default bindings all pair the two by index. Each entry holds the action name, the native button
// index and the bit it sets in extButtons.
const std::array<ExtButton, 15> kExtButtons = {{
    {"nimbus.pad.ext.back", 4, 0x2000},
    {"nimbus.pad.ext.guide", 5, 0x4000},
    {"nimbus.pad.ext.misc1", 15, 0x8000},
    {"nimbus.pad.ext.misc2", 21, 0x10000},
    {"nimbus.pad.ext.misc3", 22, 0x20000},
    {"nimbus.pad.ext.misc4", 23, 0x40000},
    {"nimbus.pad.ext.misc5", 24, 0x80000},
    {"nimbus.pad.ext.misc6", 25, 0x100000},
    {"nimbus.pad.ext.right_paddle1", 16, 0x200000},
    {"nimbus.pad.ext.left_paddle1", 17, 0x400000},
    {"nimbus.pad.ext.right_paddle2", 18, 0x800000},
    {"nimbus.pad.ext.left_paddle2", 19, 0x1000000},
    {"nimbus.pad.ext.right_stick", 8, 0x2000000},
    {"nimbus.pad.ext.left_stick", 7, 0x4000000},
    {"nimbus.pad.ext.touchpad", 20, 0x8000000},
}};

namespace {

using binding::AxisDirection;
using binding::Binding;
using binding::BindingSet;
using binding::InputRef;

// Must stay in step with the actions array in action_for_mask, which pairs the two lists by
// position.
constexpr std::array<uint16_t, 12> kMaskOrder = {PAD_BUTTON_A,  PAD_BUTTON_B,  PAD_BUTTON_X,    PAD_BUTTON_Y,
                                                 PAD_TRIGGER_Z, PAD_BUTTON_START, PAD_TRIGGER_L, PAD_TRIGGER_R,
                                                 PAD_BUTTON_UP, PAD_BUTTON_DOWN, PAD_BUTTON_LEFT, PAD_BUTTON_RIGHT};

// Says which of the port's two stick dead zones applies to an axis; the triggers take none.
enum class DeadZoneKind { None, Stick, Substick };

struct PadAxisInfo {
  ActionId action;
  float sign;
  DeadZoneKind deadZone;
};

// Turns a pad axis number into an action and a sign. Stick axes come in pairs, one number for each
// half of a single action: 0 is leftX with +1 and 1 is leftX with -1, so a native half bound to
// axis 1 pushes leftX negative. The sign ends up as the binding's scale. Triggers have one
// direction only, and a number outside 0..9 gives nothing.
std::optional<PadAxisInfo> pad_axis_info(int32_t padAxis) {
  const PadActionIds& ids = pad_action_ids();
  switch (padAxis) {
    case 0: return PadAxisInfo{ids.leftX, 1.0f, DeadZoneKind::Stick};
    case 1: return PadAxisInfo{ids.leftX, -1.0f, DeadZoneKind::Stick};
    case 2: return PadAxisInfo{ids.leftY, 1.0f, DeadZoneKind::Stick};
    case 3: return PadAxisInfo{ids.leftY, -1.0f, DeadZoneKind::Stick};
    case 4: return PadAxisInfo{ids.rightX, 1.0f, DeadZoneKind::Substick};
    case 5: return PadAxisInfo{ids.rightX, -1.0f, DeadZoneKind::Substick};
    case 6: return PadAxisInfo{ids.rightY, 1.0f, DeadZoneKind::Substick};
    case 7: return PadAxisInfo{ids.rightY, -1.0f, DeadZoneKind::Substick};
    case 8: return PadAxisInfo{ids.triggerL, 1.0f, DeadZoneKind::None};
    case 9: return PadAxisInfo{ids.triggerR, 1.0f, DeadZoneKind::None};
    default: return std::nullopt;
  }
}

// One instance serves the whole process. A layer of 0 means the router layer has not been added
// yet.
struct Ports {
  std::array<PortInputState, PAD_PORT_COUNT> ports;
  uint64_t layer = 0;
  bool suspended = false;
};

// Never destroyed: the layer's handler and exit-time readers may use the ports at any time.
Ports& ports() {
  static Ports* p = new Ports();
  return *p;
}

Binding make(InputRef input, ActionId action, float deadZone, float scale, float threshold) {
  Binding b;
  b.input = std::move(input);
  b.action = action;
  b.deadZone = deadZone;
  b.scale = scale;
  b.threshold = threshold;
  return b;
}

// The input of an axis-map entry: its native axis half, else its native button, else none.
std::optional<InputRef> axis_entry_input(const PADAxisMapping& m, uint64_t source) {
  // The axis wins when both fields are valid. Only a sign of exactly -1 picks the negative half;
  // any other value, 0 included, means positive.
  if (m.nativeAxis >= 0 && m.nativeAxis < PAD_NATIVE_AXIS_COUNT) {
    return InputRef{source, binding::GamepadAxisControl{static_cast<uint32_t>(m.nativeAxis),
                                                        m.sign == -1 ? AxisDirection::Negative : AxisDirection::Positive}};
  }
  if (m.nativeButton >= 0 && m.nativeButton < PAD_NATIVE_BUTTON_COUNT) {
    return InputRef{source, binding::GamepadButtonControl{static_cast<uint32_t>(m.nativeButton)}};
  }
  return std::nullopt;
}

// Binds the input already mapped to an analog trigger a second time, to the digital L or R action,
// so that pulling far enough also counts as a press. Only the first record for the axis is used,
// and without a usable one nothing is added.
void add_trigger_emulation(BindingSet& set, const PortBindingProfile& p, int32_t padAxis, ActionId action,
                           uint16_t zone) {
  const auto it = std::find_if(p.controllerAxes.begin(), p.controllerAxes.end(),
                               [&](const PADAxisMapping& m) { return m.padAxis == padAxis; });
  if (it == p.controllerAxes.end()) {
    return;
  }
  const auto input = axis_entry_input(*it, p.controllerSource);
  if (!input) {
    return;
  }
  // The zone is in raw axis units. Adding 1 keeps a value equal to the zone below the threshold:
  // zone 16383 gives 16384/32767, just over 0.5. Zones of 32766 and up clamp to 1, a full pull, so
  // the threshold can't pass what an axis can reach.
  const float threshold = std::clamp((static_cast<float>(zone) + 1.0f) / 32767.0f, 1.0f / 32767.0f, 1.0f);
  set.push_back(make(*input, action, 0.0f, 1.0f, threshold));
}

// Builds the controller part of the set in order: mapped buttons, mapped axes, emulated L and R,
// then the extended buttons. The button pass has to come first because it finds out whether L and
// R already have a real button.
void add_controller_bindings(BindingSet& set, const PortBindingProfile& p) {
  const uint64_t source = p.controllerSource;
  bool lMapped = false;
  bool rMapped = false;
  for (const PADButtonMapping& m : p.controllerButtons) {
    const ActionId action = action_for_mask(m.padButton);
    if (action == 0 || m.nativeButton < 0 || m.nativeButton >= PAD_NATIVE_BUTTON_COUNT) {
      continue;
    }
    set.push_back(make({source, binding::GamepadButtonControl{static_cast<uint32_t>(m.nativeButton)}}, action, 0.0f,
                       1.0f, 0.5f));
    // Reached only for records with a valid native button, so an L record left unbound still
    // allows trigger emulation below.
    lMapped = lMapped || m.padButton == PAD_TRIGGER_L;
    rMapped = rMapped || m.padButton == PAD_TRIGGER_R;
  }
  // Dead zones are stored in raw axis units and bindings take fractions of full travel: 8000
  // becomes about 0.244.
  const bool useDeadZones = p.deadZones.useDeadzones != 0;
  const float stick = useDeadZones ? static_cast<float>(p.deadZones.stickDeadZone) / 32767.0f : 0.0f;
  const float substick = useDeadZones ? static_cast<float>(p.deadZones.substickDeadZone) / 32767.0f : 0.0f;
  for (const PADAxisMapping& m : p.controllerAxes) {
    const auto info = pad_axis_info(m.padAxis);
    const auto input = axis_entry_input(m, source);
    if (!info || !input) {
      continue;
    }
    float deadZone = 0.0f;
    // A pad axis may be driven by a native button instead. That input has no drift to filter, so
    // its dead zone stays 0.
    if (std::holds_alternative<binding::GamepadAxisControl>(input->control)) {
      deadZone = info->deadZone == DeadZoneKind::Stick ? stick : info->deadZone == DeadZoneKind::Substick ? substick : 0.0f;
    }
    set.push_back(make(*input, info->action, deadZone, info->sign, 0.5f));
  }
  if (p.deadZones.emulateTriggers != 0) {
    const PadActionIds& ids = pad_action_ids();
    if (!lMapped) {
      add_trigger_emulation(set, p, PAD_AXIS_TRIGGER_L, ids.l, p.deadZones.leftTriggerActivationZone);
    }
    if (!rMapped) {
      add_trigger_emulation(set, p, PAD_AXIS_TRIGGER_R, ids.r, p.deadZones.rightTriggerActivationZone);
    }
  }
  // These are bound whatever the button map says, so one native button can drive two actions: if
  // native button 4 is mapped to START, pressing it also sets ext bit 0x2000.
  for (size_t i = 0; i < kExtButtons.size(); ++i) {
    set.push_back(make({source, binding::GamepadButtonControl{static_cast<uint32_t>(kExtButtons[i].nativeButton)}},
                       pad_action_ids().ext[i], 0.0f, 1.0f, 0.5f));
  }
}

// A keyboard record's code: 0..511 a key, -2..-6 mouse buttons 1..5; anything else unbound.
std::optional<InputRef> keyboard_input(int32_t code) {
  if (code >= 0 && code <= 511) {
    return InputRef{input::keyboard_source().id, binding::KeyControl{static_cast<uint32_t>(code)}};
  }
  // The mouse button number is -code - 1, so -2 gives button 1 and -6 gives button 5. Code -1
  // falls between the two ranges and stays unbound.
  if (code <= -2 && code >= -6) {
    return InputRef{input::mouse_source().id, binding::MouseButtonControl{static_cast<uint8_t>(-code - 1)}};
  }
  return std::nullopt;
}

void add_keyboard_bindings(BindingSet& set, const PortBindingProfile& p) {
  for (const PADKeyBinding& k : p.keyboardButtons) {
    const ActionId action = action_for_mask(k.padId);
    const auto input = keyboard_input(k.scancode);
    if (action != 0 && input) {
      set.push_back(make(*input, action, 0.0f, 1.0f, 0.5f));
    }
  }
  // A key has no travel, so it pushes its axis by the sign alone: fully one way, with a second
  // record for the opposite direction.
  for (const PADKeyBinding& k : p.keyboardAxes) {
    const auto info = pad_axis_info(k.padId);
    const auto input = keyboard_input(k.scancode);
    if (info && input) {
      set.push_back(make(*input, info->action, 0.0f, info->sign, 0.5f));
    }
  }
}

// The source a custom binding's control resolves to on this port; 0 when it has none.
uint64_t resolve_source(const InputRef& input, const PortBindingProfile& p) {
  // The case numbers are positions in the control variant and must follow its alternatives if they
  // are reordered. Keys and mouse buttons both depend on the port's keyboard switch; the rest go
  // to the port's controller.
  switch (input.control.index()) {
    case 0: return p.keyboardEnabled != 0 ? input::keyboard_source().id : 0;
    case 1: return p.keyboardEnabled != 0 ? input::mouse_source().id : 0;
    default: return p.controllerSource;
  }
}

// The mark is sticky: events without a reset leave it set, and take_port_reset is what clears it.
void mark_reset(PortInputState& port, const std::vector<binding::ActionEvent>& events) {
  if (std::any_of(events.begin(), events.end(), [](const binding::ActionEvent& e) { return e.reset != 0; })) {
    port.reset = true;
  }
}

// Rounds to the nearest step and clamps symmetrically, so -128 is never produced. 0.5 gives 63.5,
// which rounds to 64, and -0.5 gives -64.
int8_t stick_value(float v) {
  return static_cast<int8_t>(std::clamp(std::round(v * 127.0f), -127.0f, 127.0f));
}
uint8_t trigger_value(float v) { return static_cast<uint8_t>(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f)); }

// Brings the port's overlay in line with its override before a status read. The overlay is created
// on first use and kept. Without an override it is emptied; while input is suspended it is emptied
// too, and the port is marked reset if that changed anything. Otherwise the whole override record
// is written.
void overlay_step(PortInputState& port) {
  binding::ActionContext& ctx = *port.context;
  if (port.overlay == 0) {
    port.overlay = binding::create_overlay(ctx);
  }
  if (!port.overrideActive) {
    binding::clear_overlay(ctx, port.overlay);
    return;
  }
  if (ports().suspended) {
    if (!binding::clear_overlay(ctx, port.overlay).empty()) {
      port.reset = true;
    }
    return;
  }
  const PadActionIds& ids = pad_action_ids();
  const PADStatusRecord& s = port.override;
  // Released buttons are written as 0 too; skipping them would leave the 1 from an earlier
  // override record in place.
  for (uint16_t mask : kMaskOrder) {
    binding::set_overlay_value(ctx, port.overlay, action_for_mask(mask), (s.button & mask) != 0 ? 1.0f : 0.0f);
  }
  for (size_t i = 0; i < kExtButtons.size(); ++i) {
    binding::set_overlay_value(ctx, port.overlay, ids.ext[i], (s.extButtons & kExtButtons[i].bit) != 0 ? 1.0f : 0.0f);
  }
  // Undoes the scaling of stick_value and trigger_value, so an override value survives the trip:
  // 64 becomes about 0.504 and rounds back to 64.
  binding::set_overlay_value(ctx, port.overlay, ids.leftX, static_cast<float>(s.stickX) / 127.0f);
  binding::set_overlay_value(ctx, port.overlay, ids.leftY, static_cast<float>(s.stickY) / 127.0f);
  binding::set_overlay_value(ctx, port.overlay, ids.rightX, static_cast<float>(s.substickX) / 127.0f);
  binding::set_overlay_value(ctx, port.overlay, ids.rightY, static_cast<float>(s.substickY) / 127.0f);
  binding::set_overlay_value(ctx, port.overlay, ids.triggerL, static_cast<float>(s.triggerL) / 255.0f);
  binding::set_overlay_value(ctx, port.overlay, ids.triggerR, static_cast<float>(s.triggerR) / 255.0f);
}

// Fills only the controller half; refresh_port adds the keyboard and the custom generation.
PortBindingProfile controller_profile(const GamepadRecord& record, uint64_t source) {
  PortBindingProfile p;
  p.controllerSource = source;
  p.controllerButtons = record.buttons;
  p.controllerAxes = record.axes;
  p.deadZones = record.deadZones;
  return p;
}

}  // namespace

// Registration happens once, on the first call, and later calls return the same ids.
const PadActionIds& pad_action_ids() {
  static const PadActionIds ids = [] {
    using binding::ActionKind;
    const auto button = [](const char* name) { return binding::register_action(name, ActionKind::Button); };
    const auto axis = [](const char* name) { return binding::register_action(name, ActionKind::Axis); };
    PadActionIds out{};
    out.a = button("nimbus.pad.a");
    out.b = button("nimbus.pad.b");
    out.x = button("nimbus.pad.x");
    out.y = button("nimbus.pad.y");
    out.z = button("nimbus.pad.z");
    out.start = button("nimbus.pad.start");
    out.l = button("nimbus.pad.l");
    out.r = button("nimbus.pad.r");
    out.up = button("nimbus.pad.up");
    out.down = button("nimbus.pad.down");
    out.left = button("nimbus.pad.left");
    out.right = button("nimbus.pad.right");
    out.leftX = axis("nimbus.pad.left_x");
    out.leftY = axis("nimbus.pad.left_y");
    out.rightX = axis("nimbus.pad.right_x");
    out.rightY = axis("nimbus.pad.right_y");
    out.triggerL = axis("nimbus.pad.trigger_l");
    out.triggerR = axis("nimbus.pad.trigger_r");
    for (size_t i = 0; i < kExtButtons.size(); ++i) {
      out.ext[i] = button(kExtButtons[i].name);
    }
    return out;
  }();
  return ids;
}

// Matches a single button exactly. A combination such as L and R together, or an unknown mask,
// gives 0, which the binding builders treat as unbound.
ActionId action_for_mask(uint16_t mask) {
  const PadActionIds& ids = pad_action_ids();
  const ActionId actions[] = {ids.a, ids.b, ids.x, ids.y, ids.z, ids.start, ids.l, ids.r, ids.up, ids.down, ids.left, ids.right};
  for (size_t i = 0; i < kMaskOrder.size(); ++i) {
    if (kMaskOrder[i] == mask) {
      return actions[i];
    }
  }
  return 0;
}

ActionId ext_action_for_mask(uint32_t bit) {
  for (size_t i = 0; i < kExtButtons.size(); ++i) {
    if (kExtButtons[i].bit == bit) {
      return pad_action_ids().ext[i];
    }
  }
  return 0;
}

// Repeated calls do nothing once the layer exists, so events aren't delivered twice.
void register_input_layer() {
  Ports& p = ports();
  if (p.layer != 0) {
    return;
  }
  input::LayerDesc desc;
  desc.name = "nimbus.pad";
  // port_input_captured asks for claims above this same priority, so the two numbers must change
  // together.
  desc.priority = 0;
  desc.onEvent = &on_input_event;
  desc.enabled = true;
  p.layer = input::add_layer(desc);
}

uint64_t input_layer_id() { return ports().layer; }

// Collects controller, keyboard and then custom bindings. Custom ones are stored without regard to
// device, so each is copied and given this port's sources here.
binding::SharedBindingSet build_binding_set(const PortBindingProfile& p, const std::vector<Binding>& custom) {
  auto set = std::make_shared<BindingSet>();
  if (p.controllerSource != 0) {
    add_controller_bindings(*set, p);
  }
  if (p.keyboardEnabled != 0) {
    add_keyboard_bindings(*set, p);
  }
  for (const Binding& c : custom) {
    Binding b = c;
    b.input.source = resolve_source(c.input, p);
    bool resolved = b.input.source != 0;
    for (binding::Modifier& m : b.modifiers) {
      m.input.source = resolve_source(m.input, p);
      // One missing source drops the whole binding. A controller button with a key as modifier
      // disappears while the port's keyboard is off, rather than firing without its modifier.
      resolved = resolved && m.input.source != 0;
    }
    if (resolved) {
      set->push_back(std::move(b));
    }
  }
  return set;
}

// Builds a fresh profile of everything that shapes the port's bindings and rebuilds the set only
// if it differs from the last one. This makes it cheap enough to call on each event and read, and
// means mapping changes need no notification. The port must be 0..3; it is not checked here.
PortInputState& refresh_port(int port) {
  PortInputState& state = ports().ports[static_cast<size_t>(port)];
  PortBindingProfile profile;
  if (GamepadRecord* record = gamepad::controller_for_port(port)) {
    // Must come before the record is copied, or the profile would hold the tables from before
    // loading.
    ensure_mapping_loaded(*record);
    profile = controller_profile(*record, input::gamepad_source(static_cast<uint32_t>(record->instance)));
  }
  const PADKeyboardPort& keys = live_keyboard_bindings()[static_cast<size_t>(port)];
  profile.keyboardEnabled = keys.enabled;
  // Records are copied only while the keyboard is on, so editing them on a disabled port causes no
  // rebuild.
  if (keys.enabled != 0) {
    profile.keyboardButtons = keys.buttons;
    profile.keyboardAxes = keys.axes;
  }
  // Stands in for comparing the custom list itself: set_port_custom_bindings raises it, which
  // makes the profiles differ.
  profile.customGeneration = state.customGeneration;
  if (state.profileValid && state.profile == profile) {
    return state;
  }
  state.profile = profile;
  state.profileValid = true;
  state.bindings = build_binding_set(profile, state.custom);
  mark_reset(state, binding::set_bindings(*state.context, state.bindings));
  return state;
}

// Refreshes the bindings, applies the override, then converts action values to a status record.
// Returns false with the record untouched when the port has no controller, no keyboard and no
// override. Button bits are ORed in, so the caller must pass them cleared; sticks and triggers are
// overwritten.
bool read_port_status(int port, PADStatusRecord& status) {
  PortInputState& state = refresh_port(port);
  overlay_step(state);
  if (state.profile.controllerSource == 0 && state.profile.keyboardEnabled == 0 && !state.overrideActive) {
    return false;
  }
  const binding::ActionContext& ctx = *state.context;
  for (uint16_t mask : kMaskOrder) {
    if (binding::action_value(ctx, action_for_mask(mask)) >= 0.5f) {
      status.button |= mask;
    }
  }
  const PadActionIds& ids = pad_action_ids();
  for (size_t i = 0; i < kExtButtons.size(); ++i) {
    if (binding::action_value(ctx, ids.ext[i]) >= 0.5f) {
      status.extButtons |= kExtButtons[i].bit;
    }
  }
  status.stickX = stick_value(binding::action_value(ctx, ids.leftX));
  status.stickY = stick_value(binding::action_value(ctx, ids.leftY));
  status.substickX = stick_value(binding::action_value(ctx, ids.rightX));
  status.substickY = stick_value(binding::action_value(ctx, ids.rightY));
  status.triggerL = trigger_value(binding::action_value(ctx, ids.triggerL));
  status.triggerR = trigger_value(binding::action_value(ctx, ids.triggerR));
  // A digital press sets the analog value to 180 whatever the axis gave, so a button or key bound
  // to L also registers as a pull.
  if ((status.button & PAD_TRIGGER_L) != 0) {
    status.triggerL = 180;
  }
  if ((status.button & PAD_TRIGGER_R) != 0) {
    status.triggerR = 180;
  }
  return true;
}

// Offers the event to each port, since several may bind the same keyboard. Refreshing first makes
// the event run against current mappings, and ports whose set doesn't use the source are skipped.
int32_t on_input_event(const input::Event& event, uint64_t) {
  for (int port = 0; port < PAD_PORT_COUNT; ++port) {
    PortInputState& state = refresh_port(port);
    if (!state.bindings || !binding::bindings_use_source(*state.bindings, event.source.id)) {
      continue;
    }
    mark_reset(state, binding::process_event(*state.context, event).events);
  }
  return 0;
}

// Copies the record, so the caller may discard it. It reaches the actions at the next
// read_port_status; null ends the override.
void set_port_override(int port, const PADStatusRecord* status) {
  PortInputState& state = ports().ports[static_cast<size_t>(port)];
  if (status != nullptr) {
    state.override = *status;
    state.overrideActive = true;
  } else {
    state.overrideActive = false;
  }
}

// Reading clears the mark, so each reset is reported once.
bool take_port_reset(int port) {
  PortInputState& state = ports().ports[static_cast<size_t>(port)];
  return std::exchange(state.reset, false);
}

uint64_t port_controller_source(int port) { return refresh_port(port).profile.controllerSource; }

// Both steps are needed: disabling the layer stops device events, while the flag holds back
// overrides, which don't pass through the router.
void set_input_suspended(bool suspended) {
  ports().suspended = suspended;
  input::set_layer_enabled(ports().layer, !suspended);
}

bool input_suspended() { return ports().suspended; }

// Suspension counts as captured on all ports. Otherwise a port is captured when a connected device
// it has bindings for is claimed by a layer above the pad's.
bool port_input_captured(int port) {
  if (ports().suspended) {
    return true;
  }
  const binding::SharedBindingSet set = refresh_port(port).bindings;
  if (!set) {
    return false;
  }
  for (const input::SourceInfo& source : input::connected_sources()) {
    if (binding::bindings_use_source(*set, source.id) && input::is_claimed_above(source.id, 0)) {
      return true;
    }
  }
  return false;
}

// Returns the set from the last refresh without refreshing, so it can trail a recent mapping
// change and is null before the port's first refresh.
binding::SharedBindingSet port_binding_set(int port) {
  if (port < 0 || port >= PAD_PORT_COUNT) {
    return nullptr;
  }
  return ports().ports[static_cast<size_t>(port)].bindings;
}

// Takes effect at the next refresh_port, when the raised generation forces a rebuild.
void set_port_custom_bindings(int port, std::vector<Binding> bindings) {
  if (port < 0 || port >= PAD_PORT_COUNT) {
    return;
  }
  PortInputState& state = ports().ports[static_cast<size_t>(port)];
  state.custom = std::move(bindings);
  ++state.customGeneration;
}

// Builds a set for one gamepad regardless of port, with no keyboard or custom bindings. Gives null
// if the source is unknown, isn't a gamepad or has no registry entry.
binding::SharedBindingSet default_gamepad_bindings(uint64_t source) {
  const uint32_t instance = input::source_instance_id(source);
  const auto info = input::source_info(source);
  if (!info || info->kind != input::SourceKind::Gamepad) {
    return nullptr;
  }
  auto& registry = gamepad::registry();
  const auto it = registry.find(static_cast<int32_t>(instance));
  if (it == registry.end()) {
    return nullptr;
  }
  const GamepadRecord& record = it->second;
  PortBindingProfile p = controller_profile(record, source);
  // Falls back to the default tables instead of loading the mapping, so the record is left
  // unchanged. Dead zones come from the record either way.
  if (record.mappingLoaded == 0) {
    p.controllerButtons = default_button_table(button_table_number(gamepad::type_of(record), record.productId));
    p.controllerAxes = default_axis_table();
  }
  return build_binding_set(p, {});
}

// Assigns over the existing object, so references from ports() stay valid. The layer id returns to
// 0, which lets register_input_layer add a layer again.
void reset_ports_for_test() {
  Ports& p = ports();
  p = Ports{};
}

}  // namespace nimbus::pad
