// SDL3 window of the layer.
#include "nimbus/window.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_properties.h>
#include <SDL3/SDL_surface.h>
#include <SDL3/SDL_video.h>

#include "nimbus/clock.h"
#include "nimbus/events.h"
#include "nimbus/log.h"
#include "nimbus/vi.h"

namespace nimbus::window {
namespace {

// Starts SDL, keeps the one window in g_window, and works out how large a picture to render for
// it. initialize() must succeed before create_window(), which leaves the window hidden until
// show_window(); shutdown() undoes both. query_size() reads the window's size from SDL and passes
// it with the render mode and the aspect lock through render_size(), which is pure arithmetic
// built on scale_fit() and fit_aspect(). The active flag feeds both the layer clock and
// is_presentable(). Failed window setters only log a warning, while a failed size query is fatal.
constexpr Logger kWindowLog{"nimbus::window"};

// Main thread only, except g_active which the render worker may read (see is_presentable).
SDL_Window* g_window = nullptr;
// Relaxed access is enough because no other data is published through this flag. It starts true,
// so the clock is not paused for inactivity before the first set_active().
std::atomic<bool> g_active{true};
bool g_aspect_lock = false;

bool set_hint(const char* name, const char* value) {
  if (!SDL_SetHint(name, value)) {
    log(kWindowLog, LogLevel::Error, "Error setting {}: {}", name, SDL_GetError());
    return false;
  }
  return true;
}

// The pause flag is the inverse of g_active, so g_active must be stored before this is called.
void apply_active_to_clock() { clock::set_paused(clock::kWindowInactive, !g_active.load(std::memory_order_relaxed)); }

void set_icon() {
  const InitConfig& cfg = config();
  if (cfg.iconRGBA8 == nullptr) {
    return;
  }
  // SDL_PIXELFORMAT_ABGR8888 has the masks R 0xFF, G 0xFF00, B 0xFF0000, A 0xFF000000: bytes R, G,
  // B, A in memory on a little-endian host. The surface wraps the caller's pixels without a copy.
  SDL_Surface* surface = SDL_CreateSurfaceFrom(cfg.iconWidth, static_cast<int>(cfg.iconHeight),
                                               SDL_PIXELFORMAT_ABGR8888, const_cast<uint8_t*>(cfg.iconRGBA8),
                                               cfg.iconWidth * 4);
  if (surface == nullptr) {
    // log_fatal ends the process, so the calls below never see a null surface.
    log_fatal(kWindowLog, "Failed to create icon surface: {}", SDL_GetError());
  }
  if (!SDL_SetWindowIcon(g_window, surface)) {
    log(kWindowLog, LogLevel::Warning, "Failed to set window icon: {}", SDL_GetError());
  }
  // Frees only the wrapper; the pixels still belong to whoever filled the config.
  SDL_DestroySurface(surface);
}

}  // namespace

// Stops at the first step that fails and returns false without undoing the earlier ones. The
// orientation hint comes first so that it is in place when the video subsystem starts.
bool initialize() {
  if (!set_hint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight")) {
    return false;
  }
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) {
    log(kWindowLog, LogLevel::Error, "Error initializing SDL: {}", SDL_GetError());
    return false;
  }
  // Brings the clock in line with the current flag, which set_active() may have changed already.
  apply_active_to_clock();
  // The two "0" hints stop SDL from making mouse events out of touches and touch events out of the
  // mouse, so one input does not arrive twice.
  if (!set_hint(SDL_HINT_SCREENSAVER_INHIBIT_ACTIVITY_NAME, app_name().c_str()) ||
      !set_hint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0") || !set_hint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0")) {
    return false;
  }
  if (!SDL_DisableScreenSaver()) {
    log(kWindowLog, LogLevel::Error, "Error disabling screensaver: {}", SDL_GetError());
    return false;
  }
  if (config().allowJoystickBackgroundEvents && !set_hint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1")) {
    return false;
  }
  return true;
}

// Every back end, the Null one too, brings its own drawing: SDL attaches no graphics context and no
// renderer, which on the Null back end would only load a GL driver for nothing.
bool create_window(Backend) {
  const InitConfig& cfg = config();
  int64_t width = 1280;
  int64_t height = 960;
  // Both sides must be set for either to count: 800 x 0 gives 1280 x 960, while 320 x 1000 gives
  // 640 x 1000. A value that turns negative as int32_t also ends up at the minimum.
  if (cfg.windowWidth != 0 && cfg.windowHeight != 0) {
    width = std::max<int64_t>(static_cast<int32_t>(cfg.windowWidth), 640);
    height = std::max<int64_t>(static_cast<int32_t>(cfg.windowHeight), 480);
  }
  int64_t x = cfg.windowPosX;
  int64_t y = cfg.windowPosY;
  // One negative coordinate discards both: (-1, 200) leaves the whole placement to SDL.
  if (x < 0 || y < 0) {
    x = SDL_WINDOWPOS_UNDEFINED;
    y = SDL_WINDOWPOS_UNDEFINED;
  }
  // With high pixel density the size in pixels can differ from the window size, which is why
  // query_size() asks for both.
  SDL_WindowFlags flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
  if (cfg.startFullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN;
  }

  const SDL_PropertiesID props = SDL_CreateProperties();
  bool ok = true;
  // The chain below stops at the first failure, so SDL_GetError() still describes the property
  // named here.
  auto fail = [&](const char* name) {
    log(kWindowLog, LogLevel::Error, "Failed to set {}: {}", name, SDL_GetError());
    ok = false;
  };
  if (!SDL_SetStringProperty(props, SDL_PROP_WINDOW_CREATE_TITLE_STRING, app_name().c_str())) {
    fail(SDL_PROP_WINDOW_CREATE_TITLE_STRING);
  } else if (!SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_X_NUMBER, x)) {
    fail(SDL_PROP_WINDOW_CREATE_X_NUMBER);
  } else if (!SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_Y_NUMBER, y)) {
    fail(SDL_PROP_WINDOW_CREATE_Y_NUMBER);
  } else if (!SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_WIDTH_NUMBER, width)) {
    fail(SDL_PROP_WINDOW_CREATE_WIDTH_NUMBER);
  } else if (!SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_HEIGHT_NUMBER, height)) {
    fail(SDL_PROP_WINDOW_CREATE_HEIGHT_NUMBER);
  } else if (!SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_FLAGS_NUMBER, static_cast<int64_t>(flags))) {
    fail(SDL_PROP_WINDOW_CREATE_FLAGS_NUMBER);
  } else if (!SDL_SetBooleanProperty(props, SDL_PROP_WINDOW_CREATE_EXTERNAL_GRAPHICS_CONTEXT_BOOLEAN, true)) {
    fail(SDL_PROP_WINDOW_CREATE_EXTERNAL_GRAPHICS_CONTEXT_BOOLEAN);
  }
  if (ok) {
    g_window = SDL_CreateWindowWithProperties(props);
    if (g_window == nullptr) {
      log(kWindowLog, LogLevel::Error, "Failed to create window: {}", SDL_GetError());
      ok = false;
    }
  }
  // Reached on success and failure alike, so the property set is not leaked.
  SDL_DestroyProperties(props);
  if (!ok) {
    return false;
  }
  SDL_SetWindowMinimumSize(g_window, 640, 480);
  set_icon();
  return true;
}

void show_window() {
  if (g_window != nullptr && !SDL_ShowWindow(g_window)) {
    log(kWindowLog, LogLevel::Warning, "Failed to show window: {}", SDL_GetError());
  }
}

// Clearing the pointer makes a second call harmless and turns is_presentable() false.
void destroy_window() {
  if (g_window != nullptr) {
    SDL_DestroyWindow(g_window);
    g_window = nullptr;
  }
}

void shutdown() {
  // The watch goes first, so it cannot run while the window is being destroyed. The screen saver
  // call needs the video subsystem and so comes before SDL_Quit().
  remove_event_watch();
  destroy_window();
  if (!SDL_EnableScreenSaver()) {
    log(kWindowLog, LogLevel::Warning, "Error enabling screensaver: {}", SDL_GetError());
  }
  SDL_Quit();
}

// One side keeps the scaled mode size and the other grows to reach the aspect. For 640 x 480 at
// scale 2, aspect 16:9 gives 1707 x 960 and aspect 1 gives 1280 x 1280.
RenderSize scale_fit(int32_t mw, int32_t mh, float s, float a) {
  // Unusable input returns the mode unscaled, each side at least 1. An aspect of 0, which
  // render_size() passes for a window of zero height, ends here.
  if (mw <= 0 || mh <= 0 || s <= 0.0f || a <= 0.0f) {
    return {std::max(mw, 1), std::max(mh, 1)};
  }
  const int32_t sw = std::max(static_cast<int32_t>(std::lround(static_cast<float>(mw) * s)), 1);
  const int32_t sh = std::max(static_cast<int32_t>(std::lround(static_cast<float>(mh) * s)), 1);
  if (a >= static_cast<float>(mw) / static_cast<float>(mh)) {
    return {std::max(static_cast<int32_t>(std::lround(static_cast<float>(sh) * a)), 1), sh};
  }
  return {sw, std::max(static_cast<int32_t>(std::lround(static_cast<float>(sw) / a)), 1)};
}

// Only ever shrinks one side of a valid size: for 4:3, 1920 x 1080 becomes 1440 x 1080 and 1000 x
// 1000 becomes 1000 x 750.
RenderSize fit_aspect(int32_t w, int32_t h, float t) {
  if (w <= 0 || h <= 0 || t <= 0.0f) {
    return {std::max(w, 1), std::max(h, 1)};
  }
  if (static_cast<float>(w) / static_cast<float>(h) > t) {
    return {std::max(static_cast<int32_t>(std::lround(static_cast<float>(h) * t)), 1), h};
  }
  return {w, std::max(static_cast<int32_t>(std::lround(static_cast<float>(w) / t)), 1)};
}

RenderSize render_size(const RenderSizeInputs& in) {
  RenderSize size{in.pixelWidth, in.pixelHeight};
  const int32_t mw = in.modeWidth;
  const int32_t mh = in.modeHeight;
  // With a scale set, the window contributes only its aspect; its pixel count no longer matters.
  if (in.internalScale > 0.0f) {
    const float aspect = in.pixelHeight != 0 ? static_cast<float>(in.pixelWidth) / static_cast<float>(in.pixelHeight)
                                             : 0.0f;
    size = scale_fit(mw, mh, in.internalScale, aspect);
  }
  if (in.aspectLock) {
    float target = in.forcedAspect;
    // Without a forced aspect the mode's own is used; if the mode has a zero side too, the lock
    // changes nothing.
    if (target <= 0.0f && mw != 0 && mh != 0) {
      target = static_cast<float>(mw) / static_cast<float>(mh);
    }
    if (target > 0.0f) {
      size = fit_aspect(size.width, size.height, target);
    }
  }
  // Runs last because the aspect lock may have shrunk a side below the mode. The checks for
  // positive sides also keep the divisions away from zero.
  if (mw != 0 && mh != 0 && size.width > 0 && size.height > 0 && (size.width < mw || size.height < mh)) {
    // The larger ratio lifts both sides to the minimum and keeps the shape: 1000 x 300 with mode
    // 640 x 480 gives 1.6, so 1600 x 480. The max() calls below guard against rounding ending
    // under the mode.
    const double g = std::max(static_cast<double>(mw) / size.width, static_cast<double>(mh) / size.height);
    size.width = std::max(mw, static_cast<int32_t>(std::lround(g * size.width)));
    size.height = std::max(mh, static_cast<int32_t>(std::lround(g * size.height)));
  }
  return size;
}

WindowSize query_size() {
  int width = 0;
  int height = 0;
  int pixelWidth = 0;
  int pixelHeight = 0;
  if (!SDL_GetWindowSize(g_window, &width, &height)) {
    log_fatal(kWindowLog, "Failed to get window size: {}", SDL_GetError());
  }
  if (!SDL_GetWindowSizeInPixels(g_window, &pixelWidth, &pixelHeight)) {
    log_fatal(kWindowLog, "Failed to get window size in pixels: {}", SDL_GetError());
  }
  const vi::Size mode = vi::render_mode_size();
  const RenderSize render = render_size({pixelWidth, pixelHeight, vi::internal_scale(), vi::forced_aspect(),
                                         g_aspect_lock, static_cast<int32_t>(mode.width),
                                         static_cast<int32_t>(mode.height)});
  WindowSize size{};
  size.width = static_cast<uint32_t>(width);
  size.height = static_cast<uint32_t>(height);
  // The fb sizes are what to render; the native ones stay the window's real pixels, untouched by
  // scale or lock.
  size.fbWidth = static_cast<uint32_t>(render.width);
  size.fbHeight = static_cast<uint32_t>(render.height);
  size.nativeFbWidth = static_cast<uint32_t>(pixelWidth);
  size.nativeFbHeight = static_cast<uint32_t>(pixelHeight);
  size.scale = SDL_GetWindowDisplayScale(g_window);
  return size;
}

SDL_Window* get_sdl_window() { return g_window; }

void set_title(const char* title) {
  if (!SDL_SetWindowTitle(g_window, title)) {
    log(kWindowLog, LogLevel::Warning, "Failed to set window title: {}", SDL_GetError());
  }
}

void set_fullscreen(bool fullscreen) {
  if (!SDL_SetWindowFullscreen(g_window, fullscreen)) {
    log(kWindowLog, LogLevel::Warning, "Failed to set window fullscreen: {}", SDL_GetError());
  }
}

// Asks SDL instead of remembering the last request, so a failed set_fullscreen() is not reported
// as done.
bool is_fullscreen() { return (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) != 0; }

void set_window_size(int32_t width, int32_t height) {
  // A maximized window is restored first, since its size is otherwise held by the window system.
  // If that fails, the resize is still tried.
  if (!SDL_RestoreWindow(g_window)) {
    log(kWindowLog, LogLevel::Warning, "Failed to un-maximize window: {}", SDL_GetError());
  }
  if (!SDL_SetWindowSize(g_window, width, height)) {
    log(kWindowLog, LogLevel::Warning, "Failed to set window size: {}", SDL_GetError());
  }
}

void set_window_position(int32_t x, int32_t y) {
  if (!SDL_SetWindowPosition(g_window, x, y)) {
    log(kWindowLog, LogLevel::Warning, "Failed to set window position: {}", SDL_GetError());
  }
}

void center_window() {
  if (!SDL_SetWindowPosition(g_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED)) {
    log(kWindowLog, LogLevel::Warning, "Failed to center window: {}", SDL_GetError());
  }
}

void set_aspect_lock(bool locked) {
  // Repeating the current value asks for no resize. On a change the flag is stored before the
  // request, so the size query that follows sees it.
  if (locked == g_aspect_lock) {
    return;
  }
  g_aspect_lock = locked;
  request_resize();
}

bool aspect_lock() { return g_aspect_lock; }

void set_active(bool active) {
  g_active.store(active, std::memory_order_relaxed);
  apply_active_to_clock();
}

bool is_presentable() { return g_window != nullptr && g_active.load(std::memory_order_relaxed); }

}  // namespace nimbus::window
