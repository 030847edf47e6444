// The input router: sources (keyboard, mouse, touch, gamepads, virtual devices) deliver events to
// layers ordered by priority, with claims, press records, cancels and replays. One process-wide
// router, used only on the thread that pumps the window's events and reads the controllers; layer
// handlers are called synchronously, and changes they request wait until the delivery is over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "nimbus/input/device_state.h"

union SDL_Event;

namespace nimbus::input {

enum class SourceKind : uint32_t { Keyboard = 0, Mouse = 1, Gamepad = 2, Touch = 3 };

struct SourceInfo {
  uint64_t id = 0;
  SourceKind kind = SourceKind::Keyboard;
  uint32_t isVirtual = 0;
  bool operator==(const SourceInfo&) const = default;
};

enum class PointerAction : int32_t { Move = 0, Down = 1, Up = 2, Cancel = 3 };

struct KeyEvent {
  int32_t scancode = 0;
  uint32_t keycode = 0;
  uint16_t modifiers = 0;
  bool down = false;
  bool repeat = false;
};
struct GamepadButtonEvent {
  int32_t button = 0;
  bool down = false;
};
struct GamepadAxisEvent {
  int32_t axis = 0;
  float value = 0.0f;  // sticks -1..1, triggers 0..1
};
struct PointerEvent {
  uint64_t pointerId = 0;  // finger id for touch, 0 for the mouse
  int32_t action = 0;      // PointerAction
  float x = 0.0f, y = 0.0f, dx = 0.0f, dy = 0.0f;
  uint8_t button = 0;      // SDL mouse button number, 0 when none
  float pressure = 0.0f;   // touch only
  uint16_t modifiers = 0;  // mouse only
};
struct WheelEvent {
  float x = 0.0f, y = 0.0f;    // pointer position
  float dx = 0.0f, dy = 0.0f;  // positive dy: scrolled towards the user
  uint16_t modifiers = 0;
};
struct TextEvent {
  std::string text;
};
struct TextEditEvent {
  std::string text;
  int32_t start = 0;
  int32_t length = 0;
};
// Everything this source had pressed or touched for the receiving layer is released.
struct CancelEvent {};
struct SourceChangeEvent {
  int32_t change = 0;  // 0 added, 1 removed, 2 remapped
};

using Payload = std::variant<KeyEvent, GamepadButtonEvent, GamepadAxisEvent, PointerEvent, WheelEvent,
                             TextEvent, TextEditEvent, CancelEvent, SourceChangeEvent>;

struct Event {
  SourceInfo source;       // filled by the router
  uint64_t timestamp = 0;  // SDL tick clock, ns; 0 = now
  Payload payload;
};

// 0 no preference, 1 visible, 2 visible until 2 s after the last mouse activity, 4 relative mode;
// 3 and any other value hidden.
enum CursorMode : int32_t { kCursorNone = 0, kCursorVisible = 1, kCursorAutoHide = 2, kCursorHidden = 3, kCursorRelative = 4 };

// A handler's result 1 consumes the event.
using EventHandler = int32_t (*)(const Event& event, uint64_t user);
using CaptureFn = bool (*)(const SourceInfo& source, uint64_t user);
using CursorFn = int32_t (*)(uint64_t user);

struct LayerDesc {
  const char* name = nullptr;
  int32_t priority = 0;
  EventHandler onEvent = nullptr;
  CaptureFn capture = nullptr;
  CursorFn cursor = nullptr;
  uint64_t user = 0;
  bool enabled = true;
};

// 0 without a handler; otherwise the new layer's id, valid at once (it joins routing once its
// deferred insertion has run).
uint64_t add_layer(const LayerDesc& desc);
void remove_layer(uint64_t layer);
void set_layer_enabled(uint64_t layer, bool enabled);
// Runs the queued work unless a layer handler is running.
void pump();
bool is_claimed_above(uint64_t source, int32_t priority);
int32_t cursor_mode();

SourceInfo keyboard_source();
SourceInfo mouse_source();
SourceInfo touch_source();
std::vector<SourceInfo> connected_sources();
std::optional<SourceInfo> source_info(uint64_t source);
std::string source_name(uint64_t source);
uint64_t gamepad_source(uint32_t instance);
uint32_t source_instance_id(uint64_t source);
bool gamepad_button(uint64_t source, int32_t button);
float gamepad_axis(uint64_t source, int32_t axis);

SourceInfo add_virtual_source(SourceKind kind, const char* name);
void remove_virtual_source(uint64_t source);
void push_virtual_event(const Event& event);

// Drops every layer, source and queue and starts anew with fresh built-in sources; ids keep
// counting. Tests use it to begin from a clean router.
void reset_router();

namespace detail {
SourceInfo gamepad_added(uint32_t instance, const char* name, const binding::DeviceState& snapshot);
void gamepad_removed(uint32_t instance);
void gamepad_remapped(uint32_t instance);
void dispatch_event(Event event, const SDL_Event* raw);
// The raw SDL event being routed by dispatch_event; null at every other time.
const SDL_Event* current_sdl_event();
void focus_lost();
}  // namespace detail

}  // namespace nimbus::input
