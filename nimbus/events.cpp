// Event pump: routes SDL events to the GUI and the input router, turns window, controller and user
// events into layer events, and keeps the pause state.
#include "nimbus/events.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <SDL3/SDL_video.h>

#include "nimbus/clock.h"
#include "nimbus/gpu.h"
#include "nimbus/log.h"
#include "nimbus/services.h"
#include "nimbus/window.h"

namespace nimbus::window {
namespace {

// Turns SDL's queue into one array of layer events per pump. poll_events empties the shared
// PumpState, passes the queued events through handle_event, runs the per-frame service hooks and
// closes the array. handle_event offers an event to the input router or the GUI, appends the layer
// event it stands for, rechecks the pause state and appends the raw SDL event last. is_paused also
// decides whether a pump blocks. Resize requests from other threads come back through the queue as
// user events, so reserve_user_events has to run before they are posted.
constexpr Logger kEventsLog{"nimbus::window"};
// Used as the id when no on_controller_added hook is set; the controller is still reported, but
// on_gamepad_added is skipped.
constexpr uint32_t kNoController = 0xFFFFFFFF;

// 0 means nothing is reserved. Relaxed order is enough, as no other data is published through this
// value.
std::atomic<uint32_t> g_user_event_base{0};

// Main thread only.
struct PumpState {
  std::vector<Event> events;
  std::deque<std::string> dropTexts;  // deque: growing it keeps earlier strings in place
  WindowSize lastSize{};
  bool lastPaused = false;
  // Set by is_paused the first time it sees focus and not cleared afterwards, so a window that
  // opens in the background keeps running.
  bool hadFocus = false;
};

PumpState& pump() {
  static PumpState state;
  return state;
}

bool watch_all(void*, SDL_Event*) { return true; }

void append(EventType type) {
  Event event;
  // The payload is a union, so the whole entry is zeroed to give the bytes outside the chosen
  // member a defined value.
  std::memset(&event, 0, sizeof(event));
  event.type = type;
  pump().events.push_back(event);
}

void append_size(EventType type, const WindowSize& size) {
  Event event;
  std::memset(&event, 0, sizeof(event));
  event.type = type;
  event.size = size;
  pump().events.push_back(event);
}

void size_scale_check() {
  PumpState& state = pump();
  const WindowSize size = query_size();
  if (!(size == state.lastSize)) {
    // A change from 1.0 to 1.5 is logged; from 0, where no earlier scale is known, the new one is
    // stored silently.
    if (size.scale != state.lastSize.scale && state.lastSize.scale > 0.0f) {
      log(kEventsLog, LogLevel::Info, "Display scale changed to {}", size.scale);
    }
    state.lastSize = size;
  }
  // Runs even when the size is unchanged, so a deferred resize request always gets this far.
  gpu::resize_swap_chain_when_idle(size.fbWidth, size.fbHeight, size.nativeFbWidth, size.nativeFbHeight, false);
}

// The characters of a short string may lie inside the string object itself, so the stored objects
// must not move while events point at them. Null stays null and does not become an empty text.
const char* keep_text(const char* text) {
  if (text == nullptr) {
    return nullptr;
  }
  return pump().dropTexts.emplace_back(text).c_str();
}

void handle_event(SDL_Event& event) {
  const LayerServices& svc = services();
  SDL_Window* const own = get_sdl_window();
  SDL_Window* const target = SDL_GetWindowFromEvent(&event);
  // Events tied to no window, such as gamepad events, have a null target and count as ours.
  const bool ours = target == nullptr || target == own;

  bool forInput = false;
  if (ours) {
    // The router has first claim and the GUI gets what it declines; the router's own delivery
    // waits until after the switch.
    if (svc.is_input_event != nullptr && svc.is_input_event(event)) {
      forInput = true;
    } else if (svc.gui_process_event != nullptr) {
      svc.gui_process_event(event);
    }
  }

  const uint32_t base = g_user_event_base.load(std::memory_order_relaxed);
  switch (event.type) {
    case SDL_EVENT_QUIT:
      append(EventType::Quit);
      break;
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
      if (ours) {
        append(EventType::Quit);
      }
      break;
    case SDL_EVENT_WINDOW_MOVED:
      if (ours) {
        Event moved;
        std::memset(&moved, 0, sizeof(moved));
        moved.type = EventType::WindowMoved;
        moved.moved.x = event.window.data1;
        moved.moved.y = event.window.data2;
        pump().events.push_back(moved);
      }
      break;
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
      if (ours) {
        size_scale_check();
        append_size(EventType::WindowResized, query_size());
      }
      break;
    case SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED:
      if (ours) {
        size_scale_check();
        append_size(EventType::DisplayScaleChanged, query_size());
      }
      break;
    case SDL_EVENT_WINDOW_FOCUS_LOST:
      if (ours && svc.focus_lost != nullptr) {
        svc.focus_lost();
      }
      break;
    case SDL_EVENT_MOUSE_WHEEL:
      if (ours && svc.set_mouse_wheel != nullptr) {
        svc.set_mouse_wheel(event.wheel.x, event.wheel.y);
      }
      break;
    case SDL_EVENT_GAMEPAD_ADDED: {
      const uint32_t id =
          svc.on_controller_added != nullptr ? svc.on_controller_added(event.gdevice.which) : kNoController;
      // Both 0 and kNoController mean there is no usable identifier, yet the event below is
      // appended with that value.
      if (id != 0 && id != kNoController && svc.on_gamepad_added != nullptr) {
        svc.on_gamepad_added(id);
      }
      Event added;
      std::memset(&added, 0, sizeof(added));
      added.type = EventType::ControllerAdded;
      added.controller = id;
      pump().events.push_back(added);
      break;
    }
    case SDL_EVENT_GAMEPAD_REMOVED: {
      if (svc.on_gamepad_removed != nullptr) {
        svc.on_gamepad_removed(event.gdevice.which);
      }
      if (svc.on_controller_removed != nullptr) {
        svc.on_controller_removed(event.gdevice.which);
      }
      Event removed;
      std::memset(&removed, 0, sizeof(removed));
      removed.type = EventType::ControllerRemoved;
      removed.controller = event.gdevice.which;
      pump().events.push_back(removed);
      break;
    }
    case SDL_EVENT_GAMEPAD_REMAPPED:
      if (svc.on_gamepad_remapped != nullptr) {
        svc.on_gamepad_remapped(event.gdevice.which);
      }
      break;
    default:
      // The base is known at run time, so it cannot be a case label. With a base of 0x8000, 0x8000
      // is the resize and 0x8001 the reconfiguration.
      if (base != 0 && event.type == base) {
        size_scale_check();
        append_size(EventType::WindowResized, query_size());
      } else if (base != 0 && event.type == base + 1) {
        gpu::reconfigure_surface(false);
      }
      break;
  }

  // Comes after the switch, so a gamepad's hooks have run before the router sees its event.
  if (forInput && svc.handle_sdl_event != nullptr) {
    svc.handle_sdl_event(event);
  }
  if (ours) {
    // Focus, hide and minimise changes are read from the window's flags here, not from the event,
    // so Paused or Resumed precedes the raw event.
    update_pause_state();
  }
  switch (event.type) {
    case SDL_EVENT_DROP_FILE:
    case SDL_EVENT_DROP_TEXT:
    case SDL_EVENT_DROP_BEGIN:
    case SDL_EVENT_DROP_COMPLETE:
    case SDL_EVENT_DROP_POSITION:
      // The pointers are swapped after the GUI and router have seen the event and before it is
      // copied into the array.
      event.drop.source = keep_text(event.drop.source);
      event.drop.data = keep_text(event.drop.data);
      break;
    default:
      break;
  }
  Event raw;
  std::memset(&raw, 0, sizeof(raw));
  raw.type = EventType::Sdl;
  raw.sdl = event;
  pump().events.push_back(raw);
}

}  // namespace

bool reserve_user_events() {
  const uint32_t base = SDL_RegisterEvents(2);
  g_user_event_base.store(base, std::memory_order_relaxed);
  return base != 0;
}

uint32_t user_event_base() { return g_user_event_base.load(std::memory_order_relaxed); }

bool install_event_watch() {
  if (!SDL_AddEventWatch(&watch_all, nullptr)) {
    log(kEventsLog, LogLevel::Error, "Error adding SDL event watch: {}", SDL_GetError());
    return false;
  }
  return true;
}

// SDL finds a watch by its callback and userdata, so both must match the installed pair.
void remove_event_watch() { SDL_RemoveEventWatch(&watch_all, nullptr); }

const Event* poll_events() {
  PumpState& state = pump();
  state.events.clear();
  state.dropTexts.clear();
  const LayerServices& svc = services();
  if (svc.set_mouse_wheel != nullptr) {
    // Wheel movement arrives as events, and none says that the wheel has stopped; this reset does.
    svc.set_mouse_wheel(0.0f, 0.0f);
  }
  SDL_Event event;
  if (is_paused()) {
    // Blocking for one event keeps a paused program from spinning. After a failed wait the pump
    // still drains the queue and returns.
    if (SDL_WaitEvent(&event)) {
      handle_event(event);
    } else {
      log(kEventsLog, LogLevel::Warning, "SDL_WaitEvent failed: {}", SDL_GetError());
    }
  }
  while (SDL_PollEvent(&event)) {
    handle_event(event);
  }
  if (svc.frame_update != nullptr) {
    svc.frame_update();
  }
  if (svc.update_mouse_mode != nullptr) {
    svc.update_mouse_mode();
  }
  // The pointer is taken after this last append, because growing the vector may move the array.
  append(EventType::End);
  return state.events.data();
}

bool is_paused() {
  if (!is_presentable()) {
    return true;
  }
  const SDL_WindowFlags flags = SDL_GetWindowFlags(get_sdl_window());
  if ((flags & SDL_WINDOW_HIDDEN) != 0) {
    return true;
  }
  PumpState& state = pump();
  // The call that first sees focus still answers false; later calls apply the focus rule.
  if (!state.hadFocus) {
    state.hadFocus = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    return false;
  }
  if (!pause_when_unfocused()) {
    return false;
  }
  return (flags & SDL_WINDOW_INPUT_FOCUS) == 0 || (flags & SDL_WINDOW_MINIMIZED) != 0;
}

void update_pause_state() {
  PumpState& state = pump();
  const bool paused = is_paused();
  if (paused == state.lastPaused) {
    return;
  }
  state.lastPaused = paused;
  // The clock changes before the event is appended, so whoever reads Paused finds the clock
  // already told.
  clock::set_paused(clock::kWindowPaused, paused);
  append(paused ? EventType::Paused : EventType::Resumed);
}

void request_resize() {
  if (get_sdl_window() == nullptr) {
    return;
  }
  if (!post_user_event(0)) {
    log(kEventsLog, LogLevel::Warning, "Failed to push SDL event for future resize: {}", SDL_GetError());
  }
}

bool post_user_event(uint32_t index) {
  SDL_Event event;
  // The zero window id gives the event no target window, so handle_event treats it as ours. SDL
  // copies the event on pushing.
  std::memset(&event, 0, sizeof(event));
  event.type = g_user_event_base.load(std::memory_order_relaxed) + index;
  return SDL_PushEvent(&event);
}

}  // namespace nimbus::window
