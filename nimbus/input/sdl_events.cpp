// Translation of SDL3 input events into router events, gamepad sources and the cursor policy.
#include "nimbus/input/sdl_events.h"

#include <algorithm>

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_mouse.h>
#include <SDL3/SDL_timer.h>

#include "nimbus/services.h"
#include "nimbus/window.h"

namespace nimbus::input::detail {
namespace {

// Turns SDL input events into router events and keeps the window's cursor in step with the mode
// the layers ask for. translate_event picks the source, converts units and signs, and hands the
// result to dispatch_event together with the raw event. Real mouse events also pass through
// note_mouse_activity, which stamps the auto-hide clock in g_cursor, the state that the cursor
// functions share. update_cursor must be called repeatedly, because no event arrives at the moment
// an idle cursor is due to vanish.
constexpr uint64_t kAutoHideNs = 2'000'000'000;
// SDL gives this mouse id to the mouse events it synthesises from touches. translate_event drops
// them, as the same touch also arrives as a finger event and would otherwise be delivered twice.
constexpr SDL_MouseID kTouchMouse = 0xFFFFFFFFu;

CursorState g_cursor;  // event thread only

// Compares the wanted state with what was last applied and calls SDL only on a difference, so it
// is cheap to call often. The tick must come from the same clock as lastMouseActivity, SDL's
// nanosecond ticks.
void apply_cursor(uint64_t tick) {
  SDL_Window* window = window::get_sdl_window();
  // Without a window, relative and shown stay as they were, so the pending change is still seen as
  // a difference on a later call.
  if (window == nullptr) {
    return;
  }
  // With the last mouse activity at 5.0 s, auto-hide shows the cursor for ticks below 7.0 s and
  // hides it from exactly 7.0 s on. Relative mode makes this false as well, so the cursor is
  // hidden there.
  const bool visible =
      g_cursor.mode == kCursorVisible || (g_cursor.mode == kCursorAutoHide && tick < g_cursor.lastMouseActivity + kAutoHideNs);
  const bool relative = g_cursor.mode == kCursorRelative;
  if (relative != g_cursor.relative) {
    SDL_SetWindowRelativeMouseMode(window, relative);
    g_cursor.relative = relative;
  }
  if (visible != g_cursor.shown) {
    visible ? SDL_ShowCursor() : SDL_HideCursor();
    g_cursor.shown = visible;
    // The GUI is told only when visibility flips, and its flag has the opposite sense: true means
    // hidden.
    call_hook(services().gui_set_cursor_hidden, !visible);
  }
}

uint16_t modifiers() { return static_cast<uint16_t>(SDL_GetModState()); }

}  // namespace

// Accepts the same event types that translate_event has cases for. A type added to one needs
// adding to the other, or it is either never offered or silently dropped by the default case.
bool is_input_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
    case SDL_EVENT_TEXT_EDITING:
    case SDL_EVENT_TEXT_INPUT:
    case SDL_EVENT_MOUSE_MOTION:
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
    case SDL_EVENT_MOUSE_WHEEL:
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
    case SDL_EVENT_FINGER_DOWN:
    case SDL_EVENT_FINGER_UP:
    case SDL_EVENT_FINGER_MOTION:
    case SDL_EVENT_FINGER_CANCELED:
      return true;
    default:
      return false;
  }
}

// The int16 range is lopsided: -32768 / 32767 is about -1.00003, which the clamp brings back to
// -1. A trigger's negative raw value becomes 0, and 16384 gives about 0.5 on either kind of axis.
float normalize_axis(int32_t axis, int16_t raw) {
  const float value = static_cast<float>(raw) / 32767.0f;
  const float low = axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER ? 0.0f : -1.0f;
  return std::clamp(value, low, 1.0f);
}

void translate_event(const SDL_Event& sdl) {
  Event event;
  event.timestamp = sdl.common.timestamp;
  switch (sdl.type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
      event.source = keyboard_source();
      event.payload = KeyEvent{static_cast<int32_t>(sdl.key.scancode), sdl.key.key, sdl.key.mod, sdl.key.down,
                               sdl.key.repeat};
      break;
    case SDL_EVENT_TEXT_EDITING:
      event.source = keyboard_source();
      event.payload = TextEditEvent{sdl.edit.text != nullptr ? sdl.edit.text : "", sdl.edit.start, sdl.edit.length};
      break;
    case SDL_EVENT_TEXT_INPUT:
      event.source = keyboard_source();
      event.payload = TextEvent{sdl.text.text != nullptr ? sdl.text.text : ""};
      break;
    case SDL_EVENT_MOUSE_MOTION:
      // Tested before note_mouse_activity, so that a touch does not bring an auto-hidden cursor
      // back.
      if (sdl.motion.which == kTouchMouse) {
        return;
      }
      note_mouse_activity(sdl.common.timestamp);
      event.source = mouse_source();
      event.payload = PointerEvent{0, static_cast<int32_t>(PointerAction::Move), sdl.motion.x, sdl.motion.y,
                                   sdl.motion.xrel, sdl.motion.yrel, 0, 0.0f, modifiers()};
      break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
      if (sdl.button.which == kTouchMouse) {
        return;
      }
      note_mouse_activity(sdl.common.timestamp);
      event.source = mouse_source();
      event.payload = PointerEvent{0,
                                   static_cast<int32_t>(sdl.button.down ? PointerAction::Down : PointerAction::Up),
                                   sdl.button.x,
                                   sdl.button.y,
                                   0.0f,
                                   0.0f,
                                   sdl.button.button,
                                   0.0f,
                                   modifiers()};
      break;
    case SDL_EVENT_MOUSE_WHEEL: {
      if (sdl.wheel.which == kTouchMouse) {
        return;
      }
      note_mouse_activity(sdl.common.timestamp);
      event.source = mouse_source();
      // SDL reports positive y for scrolling away from the user, the router wants the reverse,
      // hence the minus below. A wheel y of 1 becomes dy -1; with a flipped direction s is -1 and
      // dy becomes 1. The x value gets only the flip.
      const float s = sdl.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      event.payload = WheelEvent{sdl.wheel.mouse_x, sdl.wheel.mouse_y, sdl.wheel.x * s, -sdl.wheel.y * s, modifiers()};
      break;
    }
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
      // Only the id is set here; kind keeps its default until the router fills in the source.
      event.source.id = gamepad_source(sdl.gaxis.which);
      event.payload = GamepadAxisEvent{sdl.gaxis.axis, normalize_axis(sdl.gaxis.axis, sdl.gaxis.value)};
      break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
      event.source.id = gamepad_source(sdl.gbutton.which);
      event.payload = GamepadButtonEvent{sdl.gbutton.button, sdl.gbutton.down};
      break;
    case SDL_EVENT_FINGER_DOWN:
    case SDL_EVENT_FINGER_UP:
    case SDL_EVENT_FINGER_MOTION:
    case SDL_EVENT_FINGER_CANCELED: {
      event.source = touch_source();
      // SDL's finger positions and deltas are fractions of the window, while the mouse's are in
      // window coordinates. Scaling by the current size puts both in the same units: x 0.5 in a
      // window 1280 wide becomes 640.
      const WindowSize size = window::query_size();
      const auto w = static_cast<float>(size.width);
      const auto h = static_cast<float>(size.height);
      PointerAction action = PointerAction::Move;
      if (sdl.type == SDL_EVENT_FINGER_DOWN) {
        action = PointerAction::Down;
      } else if (sdl.type == SDL_EVENT_FINGER_UP) {
        action = PointerAction::Up;
      } else if (sdl.type == SDL_EVENT_FINGER_CANCELED) {
        action = PointerAction::Cancel;
      }
      event.payload = PointerEvent{sdl.tfinger.fingerID, static_cast<int32_t>(action), sdl.tfinger.x * w,
                                   sdl.tfinger.y * h, sdl.tfinger.dx * w, sdl.tfinger.dy * h, 0,
                                   sdl.tfinger.pressure, 0};
      break;
    }
    default:
      return;
  }
  dispatch_event(std::move(event), &sdl);
}

binding::DeviceState gamepad_snapshot(uint32_t instance) {
  binding::DeviceState state;
  SDL_Gamepad* gamepad = SDL_GetGamepadFromID(instance);
  if (gamepad == nullptr) {
    return state;
  }
  for (int b = 0; b <= 25; ++b) {
    if (SDL_GetGamepadButton(gamepad, static_cast<SDL_GamepadButton>(b))) {
      // Bit b stands for SDL button b, so buttons 0 and 2 held together give 5. The highest bit
      // used is 25, well inside 32 bits.
      state.gamepadButtons |= 1u << b;
    }
  }
  for (int a = 0; a <= 5; ++a) {
    state.axes[static_cast<size_t>(a)] = normalize_axis(a, SDL_GetGamepadAxis(gamepad, static_cast<SDL_GamepadAxis>(a)));
  }
  return state;
}

// The snapshot lets the new source begin with the buttons and axes as they are now. If SDL does
// not have the gamepad open yet, it begins all zero.
SourceInfo handle_gamepad_added(uint32_t instance) {
  const char* name = SDL_GetGamepadNameForID(instance);
  return gamepad_added(instance, name != nullptr ? name : "Controller", gamepad_snapshot(instance));
}

void handle_gamepad_removed(uint32_t instance) { gamepad_removed(instance); }
void handle_gamepad_remapped(uint32_t instance) { gamepad_remapped(instance); }

// Asks the router for the mode afresh, then applies it at the current time; this is also what
// hides an idle cursor once its two seconds are over.
void update_cursor() {
  g_cursor.mode = cursor_mode();
  apply_cursor(SDL_GetTicksNS());
}

void note_mouse_activity(uint64_t timestamp) {
  g_cursor.lastMouseActivity = timestamp;
  // Only auto-hide depends on the time of the last activity. Applying it here shows the cursor
  // with the movement itself instead of at the next update_cursor.
  if (g_cursor.mode == kCursorAutoHide) {
    apply_cursor(timestamp);
  }
}

// The mode given here lasts until update_cursor next replaces it with the router's. The caller
// supplies the tick, so a moment before or after the auto-hide limit can be chosen without
// waiting.
void set_cursor_mode(int32_t mode, uint64_t tick) {
  g_cursor.mode = mode;
  apply_cursor(tick);
}

const CursorState& cursor_state() { return g_cursor; }

}  // namespace nimbus::input::detail
