// SDL3's input events turned into router events, gamepad sources following SDL's gamepad events,
// and the layers' cursor wish applied to the window. Thread that pumps the window's events.
#pragma once

#include <cstdint>

#include <SDL3/SDL_events.h>

#include "nimbus/input/router.h"

namespace nimbus::input::detail {

bool is_input_event(const SDL_Event& event);
void translate_event(const SDL_Event& event);

SourceInfo handle_gamepad_added(uint32_t instance);
void handle_gamepad_removed(uint32_t instance);
void handle_gamepad_remapped(uint32_t instance);
// All zero unless SDL has the gamepad open: then its buttons 0..25 and normalised axes 0..5.
binding::DeviceState gamepad_snapshot(uint32_t instance);
// raw / 32767, clamped to 0..1 for the triggers (axes 4 and 5) and -1..1 for the sticks.
float normalize_axis(int32_t axis, int16_t raw);

void update_cursor();
void note_mouse_activity(uint64_t timestamp);
void set_cursor_mode(int32_t mode, uint64_t tick);

// The cursor state that update_cursor applies, for tests.
struct CursorState {
  int32_t mode = kCursorVisible;
  uint64_t lastMouseActivity = 0;
  bool relative = false;
  bool shown = true;
};
const CursorState& cursor_state();

}  // namespace nimbus::input::detail
