// Services the window and device code need from the input, GUI and frame-recording parts of the
// layer. Each owner installs its entries at start-up, before any other layer thread starts; an
// entry left empty behaves as noted, which is also what tests without those parts rely on.
#pragma once

#include <cstddef>
#include <cstdint>

#include <SDL3/SDL_events.h>

namespace nimbus {

struct LayerServices {
  // Input router and gamepads.
  bool (*is_input_event)(const SDL_Event& event) = nullptr;  // empty: false
  void (*handle_sdl_event)(const SDL_Event& event) = nullptr;
  void (*set_mouse_wheel)(float x, float y) = nullptr;
  void (*focus_lost)() = nullptr;
  void (*frame_update)() = nullptr;
  void (*update_mouse_mode)() = nullptr;
  uint32_t (*on_controller_added)(SDL_JoystickID instance) = nullptr;  // empty: 0xFFFFFFFF
  void (*on_controller_removed)(SDL_JoystickID instance) = nullptr;
  void (*on_gamepad_added)(uint32_t controller) = nullptr;
  void (*on_gamepad_removed)(SDL_JoystickID instance) = nullptr;
  void (*on_gamepad_remapped)(SDL_JoystickID instance) = nullptr;

  // GUI.
  void (*gui_process_event)(const SDL_Event& event) = nullptr;

  // Render worker and the caches that depend on the target size.
  void (*wait_for_render_worker)() = nullptr;  // empty: no worker, nothing in flight
  bool (*is_render_worker_thread)() = nullptr;  // empty: no worker, so work runs on the caller
  void (*clear_texture_caches)() = nullptr;
  void (*clear_offscreen_targets)() = nullptr;

  // The WebGPU blob cache behind Dawn's cache hooks.
  size_t (*blob_cache_load)(const void* key, size_t keySize, void* value, size_t valueSize) = nullptr;  // empty: 0
  void (*blob_cache_store)(const void* key, size_t keySize, const void* value, size_t valueSize) = nullptr;
  void (*blob_cache_shutdown)() = nullptr;
};

LayerServices& services();

}  // namespace nimbus
