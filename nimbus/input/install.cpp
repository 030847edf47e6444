// The input parts' entries in the graphics core's service table, and the GUI's router layer.
#include "nimbus/input/install.h"

#include <vector>

#include "nimbus/input/gamepad.h"
#include "nimbus/input/router.h"
#include "nimbus/input/sdl_events.h"
#include "nimbus/services.h"

namespace nimbus::input {
namespace {

using GuiHandler = bool (*)(uint32_t deviceClass, uint8_t kind, const SDL_Event* event);
using GuiCaptures = bool (*)(uint32_t deviceClass);

// Connects the input code to the graphics core by filling its service table, and lets the GUI join
// the input router through two plain callbacks. Each GUI layer is kept in a process-long list, and
// the router carries the layer's position in that list as its user value. When the router calls
// gui_event or gui_capture, that position leads back to the callbacks to run.
struct GuiLayer {
  GuiHandler handler;
  GuiCaptures captures;
};

// Event thread only; a handful of entries for the whole run.
std::vector<GuiLayer>& gui_layers() {
  static std::vector<GuiLayer>* layers = new std::vector<GuiLayer>();
  return *layers;
}

// The GUI speaks of device classes: 0 keyboard, 1 mouse; other sources are not its business.
uint32_t device_class(SourceKind kind) {
  switch (kind) {
    case SourceKind::Keyboard: return 0;
    case SourceKind::Mouse: return 1;
    default: return 2;
  }
}

int32_t gui_event(const Event& event, uint64_t user) {
  const GuiLayer& layer = gui_layers()[user];
  // The GUI receives the payload's index as the event kind, so reordering the payload's
  // alternatives changes what it sees.
  const auto kind = static_cast<uint8_t>(event.payload.index());
  return layer.handler(device_class(event.source.kind), kind, detail::current_sdl_event()) ? 1 : 0;
}

bool gui_capture(const SourceInfo& source, uint64_t user) {
  const GuiLayer& layer = gui_layers()[user];
  // The capture callback is optional; without one the layer never claims a device.
  return layer.captures != nullptr && layer.captures(device_class(source.kind));
}

uint64_t add_gui_layer(const char* name, int32_t priority, GuiHandler handler, GuiCaptures captures) {
  // gui_event calls the handler without a check, so a layer without one is refused here.
  if (handler == nullptr) {
    return 0;
  }
  gui_layers().push_back(GuiLayer{handler, captures});
  LayerDesc desc;
  desc.name = name;
  desc.priority = priority;
  desc.onEvent = &gui_event;
  desc.capture = &gui_capture;
  // An index rather than a pointer, because the vector may move its elements as it grows. Entries
  // are never erased, so removing a layer from the router does not shift the positions of the
  // others.
  desc.user = gui_layers().size() - 1;
  return add_layer(desc);
}

}  // namespace

void install_services() {
  LayerServices& svc = services();
  svc.is_input_event = &detail::is_input_event;
  svc.handle_sdl_event = &detail::translate_event;
  svc.set_mouse_wheel = &gamepad::set_frame_wheel;
  svc.focus_lost = &detail::focus_lost;
  svc.frame_update = &pump;
  svc.update_mouse_mode = &detail::update_cursor;
  svc.on_controller_added = [](SDL_JoystickID joystick) {
    // A controller that was refused returns -1, which arrives here as the largest unsigned value.
    return static_cast<uint32_t>(gamepad::on_controller_added(joystick));
  };
  svc.on_controller_removed = [](SDL_JoystickID instance) {
    gamepad::on_controller_removed(static_cast<int32_t>(instance));
  };
  svc.on_gamepad_added = [](uint32_t instance) { detail::handle_gamepad_added(instance); };
  svc.on_gamepad_removed = [](SDL_JoystickID instance) { detail::handle_gamepad_removed(instance); };
  svc.on_gamepad_remapped = [](SDL_JoystickID instance) { detail::handle_gamepad_remapped(instance); };
  svc.gamepad_initialize = &gamepad::init_subsystems;
  svc.gamepad_shutdown = &gamepad::shutdown;
  svc.add_input_layer = &add_gui_layer;
  svc.remove_input_layer = &remove_layer;
}

}  // namespace nimbus::input
