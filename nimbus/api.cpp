// Start-up, frames and shutdown of the layer in the order its services depend on each other.
#include "nimbus/api.h"

#include <cmath>
#include <iterator>

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_hints.h>

#include "nimbus/clock.h"
#include "nimbus/gfx/core.h"
#include "nimbus/gfx/render_worker.h"
#include "nimbus/gpu.h"
#include "nimbus/gpu_cache.h"
#include "nimbus/gx_gpu/layer.h"
#include "nimbus/input/install.h"
#include "nimbus/log.h"
#include "nimbus/present.h"
#include "nimbus/services.h"
#include "nimbus/system_info.h"
#include "nimbus/texture_replacement/wiring.h"
#include "nimbus/thread_options.h"
#include "nimbus/window.h"

namespace nimbus {
namespace {

// Starts the layer, runs its frames and takes it down again. nimbus_api_initialize stores the
// config, fills the service table, finds a back end whose window and device both come up, and
// starts the graphics and GUI parts on top. After that nimbus_api_update pumps events and
// nimbus_api_begin_frame decides whether a frame opens. The back end that won is written back into
// the config, where the getter finds it.
constexpr Logger kApiLog{"nimbus"};

// Set at the end of start-up and cleared by the first update, which starts the gamepads; that puts
// their start after the caller's initCallback.
bool g_first_update = false;  // main thread
Backend g_backend = Backend::Default;

// The window for a back end, then the device; a device that fails takes its window with it.
bool try_backend(Backend backend) {
  if (!window::create_window(backend)) {
    return false;
  }
  if (gpu::initialize(backend, config().allowSoftwareAdapter)) {
    return true;
  }
  // The window was made for this back end, so it goes too and the next candidate starts with none.
  window::destroy_window();
  return false;
}

}  // namespace
}  // namespace nimbus

using namespace nimbus;

InitResult nimbus_api_initialize(const InitConfig* caller) {
  set_config(*caller);
  LayerServices& svc = services();
  svc.blob_cache_load = &gpu::cache::load;
  svc.blob_cache_store = &gpu::cache::store;
  svc.blob_cache_shutdown = &gpu::cache::shutdown;
  gx::install_layer_services();
  input::install_services();
  if (log_enabled(LogLevel::Info)) {
    log(kApiLog, LogLevel::Info, "Nimbus initializing");
  }
  system_info::log();
  if (!window::initialize()) {
    log_fatal(kApiLog, "Error initializing window");
  }
  if (!window::reserve_user_events()) {
    log_fatal(kApiLog, "Failed to allocate user events: {}", SDL_GetError());
  }
  if (!window::install_event_watch()) {
    log_fatal(kApiLog, "Error initializing SDL event watch");
  }
  bool up = false;
  const auto desired = static_cast<Backend>(config().desiredBackend);
  // The requested back end comes first. If it fails, the loop walks kPlatformBackends in order to
  // the first that works, and may meet the requested one a second time.
  if (desired != Backend::Default && try_backend(desired)) {
    up = true;
    g_backend = desired;
  }
  for (size_t i = 0; !up && i < std::size(kPlatformBackends); ++i) {
    if (try_backend(kPlatformBackends[i])) {
      up = true;
      g_backend = kPlatformBackends[i];
    }
  }
  if (!up) {
    log_fatal(kApiLog, "Error creating window: {}", SDL_GetError());
  }
  window::show_window();
  ThreadOptions{"Main thread", 1, 1}.apply();
  // The FIFO once the device exists; the graphics core's start ends with the pipeline cache, whose
  // warm-up needs the pipeline layouts and the render targets.
  texture_replacement::install_texture_replacement();
  call_hook(svc.fifo_init);
  gfx::initialize();
  imgui::create_context();
  const WindowSize size = window::query_size();
  if (log_enabled(LogLevel::Info)) {
    log(kApiLog, LogLevel::Info, "Using framebuffer size {}x{} scale {}", size.fbWidth, size.fbHeight, size.scale);
  }
  // Runs between the creation of the GUI context and its initialization, so the context already
  // exists for the callback. size is a local, so its pointer holds only during the call.
  if (config().initCallback != nullptr) {
    config().initCallback(&size);
  }
  imgui::initialize();
  g_first_update = true;
  config().desiredBackend = static_cast<uint32_t>(g_backend);
  return InitResult{static_cast<uint32_t>(g_backend), config_path().c_str(), cache_path().c_str(),
                    window::get_sdl_window(), size};
}

void nimbus_api_shutdown() {
  const LayerServices& svc = services();
  // Work stops before what it uses goes: the FIFO first, then the render worker is drained, then
  // the GUI and the graphics core close. The capture buffers are released before the device shuts
  // down, and the window goes last.
  call_hook(svc.fifo_shutdown);
  gfx::render_worker::wait_until_idle();
  imgui::shutdown();
  gfx::shutdown();
  release_capture_buffers();
  gpu::shutdown();
  call_hook(svc.gamepad_shutdown);
  window::shutdown();
}

const Event* nimbus_api_update() {
  if (g_first_update) {
    g_first_update = false;
    if (const auto start = services().gamepad_initialize; start != nullptr && !start()) {
      log_fatal(Logger{"nimbus::gamepad"}, "Failed to initialize SDL subsystems: {}", SDL_GetError());
    }
  }
  call_hook(services().apply_pending_aspect_lock);
  return window::poll_events();
}

bool nimbus_api_begin_frame() {
  // Without a presentable window the surface is given up as well, whereas the pause below keeps
  // it.
  if (!window::is_presentable()) {
    gpu::release_surface_when_idle();
    return false;
  }
  if (window::is_paused()) {
    return false;
  }
  // A missing surface is rebuilt here. It is looked up again after a successful reconfigure,
  // because success alone is not taken as proof that a surface exists; a headless run needs none.
  if (!gpu::headless() && gpu::surface() == nullptr &&
      (!gpu::reconfigure_surface(true) || gpu::surface() == nullptr)) {
    return false;
  }
  // The GUI frame starts only once the layer's frame has: a refused frame leaves it closed.
  if (!gfx::begin_frame()) {
    return false;
  }
  imgui::new_frame(window::query_size());
  call_hook(services().fifo_begin_frame);
  return true;
}

void nimbus_api_end_frame() { nimbus::end_frame(); }

void nimbus_api_set_log_level(int32_t level) { set_log_threshold(level); }
void nimbus_api_set_occluded_present(bool pause) { set_pause_when_unfocused(pause); }

void nimbus_api_set_background_input(bool allow) {
  config().allowJoystickBackgroundEvents = allow;
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, allow ? "1" : "0");
}

void nimbus_api_set_present_filter(uint32_t filter) { gpu::set_present_filter(filter); }
void nimbus_api_set_pacing_factor(float factor) { window::clock::set_factor(factor); }
float nimbus_api_get_pacing_factor() { return window::clock::factor(); }

void nimbus_api_set_present_callbacks(NimbusPrePresentCallback pre, NimbusPostPresentCallback post) {
  set_present_callbacks(pre, post);
}
void nimbus_api_set_frame_tag(uint64_t tag) { set_frame_tag(tag); }
bool nimbus_api_request_present_capture(NimbusCaptureCallback callback, void* user) {
  return request_present_capture(callback, user);
}
bool nimbus_api_request_scaled_present_capture(NimbusCaptureCallback callback, void* user, uint32_t width,
                                               uint32_t height) {
  return request_present_capture(callback, user, width, height);
}
bool nimbus_api_request_nv12_present_capture(NimbusCaptureCallback callback, void* user, uint32_t width,
                                             uint32_t height) {
  // The last argument asks for the NV12 conversion; the scaled capture leaves it at its default.
  return request_present_capture(callback, user, width, height, true);
}
void nimbus_api_widen_present_capture() { widen_present_capture(); }

SDL_Window* nimbus_api_get_window() { return window::get_sdl_window(); }

WindowSize nimbus_api_get_window_size() {
  // Before the window exists there is nothing to query, so a default WindowSize comes back.
  return window::get_sdl_window() != nullptr ? window::query_size() : WindowSize{};
}

// Names the back end in use only after start-up; until then the config still holds the requested
// one.
uint32_t nimbus_api_get_backend() { return config().desiredBackend; }

const Backend* nimbus_api_get_available_backends(uint32_t* count) {
  // count may be null. The list returned is also the fallback order of start-up, and it is not the
  // caller's to free.
  if (count != nullptr) {
    *count = static_cast<uint32_t>(std::size(kPlatformBackends));
  }
  return kPlatformBackends;
}
