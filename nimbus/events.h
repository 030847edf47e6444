// The layer's event pump, its deferred window events and the pause rule.
#pragma once

#include <cstdint>

#include <SDL3/SDL_events.h>

#include "nimbus/config.h"

namespace nimbus {

enum class EventType : uint32_t {
  End = 0,
  Quit = 1,
  Sdl = 2,
  WindowMoved = 3,
  WindowResized = 4,
  ControllerAdded = 5,
  ControllerRemoved = 6,
  Paused = 7,
  Resumed = 8,
  DisplayScaleChanged = 9,
};

// One entry of the array returned by the pump; the payload is chosen by the type.
struct Event {
  EventType type;
  union {
    SDL_Event sdl;  // Sdl: drop texts point at copies valid until the next pump
    struct {
      int32_t x;
      int32_t y;
    } moved;            // WindowMoved
    WindowSize size;    // WindowResized, DisplayScaleChanged
    uint32_t controller;  // ControllerAdded: identifier; ControllerRemoved: joystick instance
  };
};

}  // namespace nimbus

namespace nimbus::window {

// Reserves the two user event types: base + 0 the deferred resize, base + 1 the swap-chain
// reconfiguration. False (SDL says why) when SDL has none left.
bool reserve_user_events();
uint32_t user_event_base();

bool install_event_watch();
void remove_event_watch();

// Pumps SDL's queue (blocking for one event first while paused) and returns the layer events,
// ending with an End entry. Valid until the next pump. Main thread.
const Event* poll_events();

// Paused while the window is not presentable or hidden; with pauseWhenUnfocused, also while it
// lacks focus or is minimised, but only once it has had focus.
bool is_paused();
// Appends Paused or Resumed when the pause state changed, and stops or restarts the clock.
void update_pause_state();

// Posts the deferred resize when the window exists. Any thread.
void request_resize();
// Posts user event base + index with all other bytes zero. Any thread.
bool post_user_event(uint32_t index);

}  // namespace nimbus::window
