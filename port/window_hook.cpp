// The per-frame window hook: window options applied to the graphics layer, hot keys, the saved
// window state, frame statistics and the GUI overlays of other subsystems.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_timer.h>
#include <SDL3/SDL_video.h>

#include "nimbus/api.h"
#include "nimbus/gpu.h"
#include "port/bugreport_parts.h"
#include "port/gfx_backend.h"
#include "port/input.h"
#include "port/input_mouse.h"
#include "port/later_subsystems.h"
#include "port/menu.h"
#include "port/main.h"
#include "platform/clock.h"
#include "port/qol.h"
#include "port/replay.h"
#include "port/retrace.h"
#include "port/settings.h"
#include "port/window_options.h"
#include "port/window_shot.h"

namespace port {
namespace window {
namespace {

// Requests are raised by the event watch (SDL's event thread) or by scripted keys, and taken by
// the hook on the game main thread.
enum Request { kFullscreen, kOverlay, kMenu, kEscape, kSave, kWindowState, kRequestCount };
// One flag for each request, zero at start. Raising a flag twice before the hook takes it counts
// once, so two F11 presses between two presented frames toggle fullscreen once.
std::atomic<int> g_requests[kRequestCount];

// Game main thread only.
bool g_initialised = false;
// Set once by first_call from the environment. While true, the window's saved position and
// maximised state are neither restored nor updated.
bool g_offscreen = false;
// Scripted keys as they were on the last presented frame, in the order of kScriptedKeys.
bool g_previous_keys[5] = {};
// g_change_ms holds the time of the first unsaved change and means something only while this is
// true.
bool g_change_noted = false;
std::uint64_t g_change_ms = 0;
// -1 until apply_aspect_lock has run once, then 0 or 1.
int g_applied_vsync = -1;
// The fill last given to gx::set_fill; -1 matches no real value and so forces the next presented
// frame to send it again.
int g_last_fill = -1;
// Empty until the first half-second window closes, then kept between updates so the overlay can
// draw it every frame.
char g_overlay_text[192] = {};

// Frame timing gathered from one restart to the next. The overlay and the log line each have their
// own, because their windows differ in length and restarting one must not cut the other short.
struct Stats {
  double start_ms = 0;
  std::uint32_t start_retrace = 0;
  std::uint32_t start_logic = 0;
  double last_game_frame_ms = -1;
  double largest_gap_ms = 0;
  int gaps_over_25 = 0;
  double last_present_ms = -1;
  int presents = 0;
  // The two sums give mean and deviation without storing the intervals: 10 ms and 20 ms give sum
  // 30 and squares 500, so the mean is 15, the variance 500 / 2 - 225 = 25 and the deviation 5.
  double sum = 0, sum_squares = 0, largest = 0;

  // Both last times become now, so the first gap and interval of the new window are measured from
  // the restart and not from zero.
  void restart(double now, std::uint32_t retrace) {
    *this = Stats{};
    start_ms = now;
    start_retrace = retrace;
    start_logic = interp::logic_frame_count();
    last_game_frame_ms = last_present_ms = now;
  }
  // One call may be a game frame, a present, both or neither. The two are timed apart, so an extra
  // display frame counts as a present without hiding a long gap between game frames.
  void add(double now, bool presented, bool game_frame) {
    if (game_frame) {
      const double gap = now - last_game_frame_ms;
      largest_gap_ms = std::max(largest_gap_ms, gap);
      if (gap > 25.0) ++gaps_over_25;
      last_game_frame_ms = now;
    }
    if (presented) {
      const double interval = now - last_present_ms;
      ++presents;
      sum += interval;
      sum_squares += interval * interval;
      largest = std::max(largest, interval);
      last_present_ms = now;
    }
  }
};
Stats g_overlay_stats;
Stats g_line_stats;

double now_ms() {
  // The counter becomes a double before it is multiplied, so the scaling cannot overflow an
  // integer.
  return static_cast<double>(platform::perf_counter()) * 1000.0 / static_cast<double>(platform::perf_frequency());
}

// Sets a flag and nothing more, which leaves all window and settings work to the game main thread.
void raise(Request request) { g_requests[request].store(1); }
// Reads and clears in one atomic step: a request raised at the same moment is either returned now
// or stays for the next call, never lost.
bool take(Request request) { return g_requests[request].exchange(0) != 0; }

bool event_watch(void*, SDL_Event* event) {
  switch (event->type) {
    // Dragging or resizing can send many of these; they collapse into one request, and
    // store_window_state then reads the window's current state rather than the event's data.
    case SDL_EVENT_WINDOW_MOVED:
    case SDL_EVENT_WINDOW_RESIZED:
    case SDL_EVENT_WINDOW_MAXIMIZED:
    case SDL_EVENT_WINDOW_RESTORED:
    case SDL_EVENT_WINDOW_ENTER_FULLSCREEN:
    case SDL_EVENT_WINDOW_LEAVE_FULLSCREEN:
      raise(kWindowState);
      break;
    case SDL_EVENT_KEY_DOWN: {
      // A held key sends repeated key-down events; without this, holding F11 would keep switching
      // fullscreen back and forth.
      if (event->key.repeat) break;
      const SDL_Scancode key = event->key.scancode;
      const bool alt = (event->key.mod & SDL_KMOD_ALT) != 0;
      // Enter counts only with Alt, since the game may use it alone; F11 works with or without
      // modifiers.
      if (((key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER) && alt) || key == SDL_SCANCODE_F11) {
        raise(kFullscreen);
      } else if (key == SDL_SCANCODE_ESCAPE) {
        raise(kEscape);
      } else if (key == SDL_SCANCODE_F1) {
        raise(kMenu);
      } else if (key == SDL_SCANCODE_F3) {
        raise(kOverlay);
      } else if (key == SDL_SCANCODE_F9) {
        raise(kSave);
      }
      break;
    }
    default:
      break;
  }
  // SDL ignores the result of an event watch, so the event reaches the normal queue either way.
  return true;
}

const char* aspect_summary(std::int32_t aspect) {
  return aspect == 0 ? "4:3" : aspect == 1 ? "fit" : aspect == 2 ? "stretch" : "widescreen";
}

// Runs on the first hook call that finds a window, while g_initialised is still false. It must run
// only once, or the event watch would be added again.
void first_call(SDL_Window* sdl_window) {
  const Settings& s = settings_record;
  g_offscreen = std::getenv("KVR_PORT_OFFSCREEN") != nullptr || std::getenv("KVR_PORT_NULLGFX") != nullptr;
  SDL_AddEventWatch(event_watch, nullptr);
  if (!g_offscreen) {
    // Only a stored position with a negative coordinate is set here, for example x = -1200 on a
    // display to the left of the primary one.
    if (s.position_set && (s.x < 0 || s.y < 0) && !s.fullscreen) SDL_SetWindowPosition(sdl_window, s.x, s.y);
    if (s.maximized && !s.fullscreen) SDL_MaximizeWindow(sdl_window);
  }
  // Hands all settings below to the graphics layer, except vsync, which this first call only
  // records.
  apply_aspect_lock(sdl_window);
  std::fprintf(stderr, "[port] window: aspect %s%s, internal scale %g, fullscreen %d (Alt+Enter/F11), overlay %d (F3)\n",
               aspect_summary(s.aspect), "", static_cast<double>(s.internal_scale), s.fullscreen ? 1 : 0,
               s.overlay ? 1 : 0);
  std::fprintf(stderr,
               "[port] graphics: msaa %d, fxaa %d, anisotropy %d%s, trilinear %d, brightness %d%%, gamma %d%%, "
               "copy filter %d, vsync %d\n",
               s.msaa, s.fxaa ? 1 : 0, s.anisotropy, s.anisotropy == 0 ? " (per texture)" : "", s.trilinear ? 1 : 0,
               s.brightness, s.gamma, s.copy_filter ? 1 : 0, s.vsync ? 1 : 0);
}

void update_statistics(bool presented, bool game_frame) {
  const double t = now_ms();
  const std::uint32_t r = VIRetraceCount();
  // The first call has no earlier frame to measure from, so it just opens both windows.
  if (!g_initialised) {
    g_overlay_stats.restart(t, r);
    g_line_stats.restart(t, r);
    return;
  }
  g_overlay_stats.add(t, presented, game_frame);
  g_line_stats.add(t, presented, game_frame);
  // Scales a count to a rate: 30 presents in 500 ms give 60.0. An empty span gives 0 instead of a
  // division by zero.
  const auto per_second = [](double count, double ms) { return ms > 0 ? count * 1000.0 / ms : 0.0; };
  // The window closes on the first call at or after 500 ms, and the rates use the real span: 30
  // presents in 512 ms show as 58.6 fps, not 60.
  if (const double span = t - g_overlay_stats.start_ms; span >= 500.0) {
    const Stats& o = g_overlay_stats;
    std::snprintf(g_overlay_text, sizeof g_overlay_text, "%.1f fps  %.1f ms (max %.1f)  logic %.1f Hz  VI %.2f Hz",
                  per_second(o.presents, span), o.presents > 0 ? o.sum / o.presents : 0.0, o.largest,
                  per_second(interp::logic_frame_count() - o.start_logic, span),
                  per_second(r - o.start_retrace, span));
    g_overlay_stats.restart(t, r);
  }
  // The environment is consulted only when the setting is on. While it is off the window keeps
  // growing, so the first line after switching it on covers all the time since the last restart.
  if (const double span = t - g_line_stats.start_ms; settings_record.frame_stats && span >= frame_stats_interval_ms()) {
    const Stats& l = g_line_stats;
    const double mean = l.presents > 0 ? l.sum / l.presents : 0.0;
    // With nearly equal intervals, rounding can make the variance slightly negative; the max keeps
    // the square root from giving NaN.
    const double sd = l.presents >= 2 ? std::sqrt(std::max(l.sum_squares / l.presents - mean * mean, 0.0)) : 0.0;
    std::fprintf(stderr,
                 "[port] frames: VI %.3f Hz (%u retraces), main-thread retrace gap max %.2f ms (%d > 25 ms), "
                 "presents %.2f/s, present interval %.2f ms (sd %.2f, max %.2f), logic frames %.2f/s\n",
                 per_second(r - l.start_retrace, span), r - l.start_retrace, l.largest_gap_ms, l.gaps_over_25,
                 per_second(l.presents, span), mean, sd, l.largest,
                 per_second(interp::logic_frame_count() - l.start_logic, span));
    g_line_stats.restart(t, r);
  }
}

void store_window_state(SDL_Window* sdl_window) {
  const SDL_WindowFlags flags = SDL_GetWindowFlags(sdl_window);
  // A minimised window tells nothing worth restoring, so the last stored state stays.
  if (g_offscreen || (flags & SDL_WINDOW_MINIMIZED) != 0) return;
  Settings& s = settings_record;
  const bool fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
  const bool maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
  bool changed = false;
  // While fullscreen, s.maximized is left alone: a maximised window that goes fullscreen is still
  // stored as maximised. On leaving fullscreen it is read from the window again.
  if (fullscreen || s.fullscreen != fullscreen) {
    changed = s.fullscreen != fullscreen;
    s.fullscreen = fullscreen;
    if (!fullscreen) s.maximized = maximized;
  } else {
    changed = s.maximized != maximized;
    s.fullscreen = fullscreen;
    s.maximized = maximized;
  }
  int x = 0, y = 0, w = 0, h = 0;
  // A maximised or fullscreen window keeps the last normal window's size and position.
  if (!fullscreen && !maximized && SDL_GetWindowPosition(sdl_window, &x, &y) &&
      SDL_GetWindowSize(sdl_window, &w, &h) && w > 0 && h > 0) {
    // Window events also arrive when nothing stored differs; only a real difference schedules a
    // save.
    if (!s.position_set || s.x != x || s.y != y || s.width != w || s.height != h) changed = true;
    s.x = x;
    s.y = y;
    s.width = w;
    s.height = h;
    s.position_set = true;
  }
  if (changed) note_settings_change();
}

}  // namespace

void widen_3d_view(SDL_Window* sdl_window) {
  int w = 0, h = 0;
  // Only setting 7 follows the window's size. If the size cannot be read, the previous aspect
  // stays in force. For 7, a 1920 x 1080 window gives 1.7778 and a widening of 1.3333.
  if (settings_record.aspect == 7 && (sdl_window == nullptr || !SDL_GetWindowSizeInPixels(sdl_window, &w, &h))) return;
  float aspect = 0;
  if (aspect_for_setting(settings_record.aspect, w, h, aspect)) set_display_aspect(aspect);
}

void apply_aspect_lock(SDL_Window* sdl_window) {
  // Read once, on the first call. It frees only the window's shape while resizing; the layer still
  // gets the ratio below.
  static const bool no_lock = std::getenv("KVR_PORT_NO_ASPECT_LOCK") != nullptr;
  const Settings& s = settings_record;
  // Indexed by the aspect setting. The zero pairs for 1 and 2 are never divided, because
  // locked_kind leaves them out, along with values beyond the table.
  static constexpr int kRatios[][2] = {{4, 3}, {0, 0}, {0, 0}, {16, 9}, {16, 10}, {64, 27}, {32, 9}};
  const bool locked_kind = s.aspect == 0 || (s.aspect >= 3 && s.aspect <= 6);
  const float ratio = locked_kind && !no_lock
                          ? static_cast<float>(kRatios[s.aspect][0]) / static_cast<float>(kRatios[s.aspect][1])
                          : 0.0f;
  // The same minimum and maximum hold the window to one shape, such as 1.7778 for setting 3; SDL
  // takes 0 for both as no limit.
  SDL_SetWindowAspectRatio(sdl_window, ratio, ratio);
  if (locked_kind) {
    nimbus_api_set_aspect_ratio(kRatios[s.aspect][0], kRatios[s.aspect][1]);
  } else {
    nimbus_api_clear_aspect_ratio();
  }
  widen_3d_view(sdl_window);
  nimbus_api_set_internal_scale(s.internal_scale);
  gx::set_texture_filtering(static_cast<std::uint16_t>(s.anisotropy), s.trilinear);
  // The settings are percentages, so 100 becomes 1.0.
  nimbus::vi::set_present_options(static_cast<float>(s.gamma) / 100.0f, static_cast<float>(s.brightness) / 100.0f,
                                  s.fxaa);
  gx::set_copy_filter(s.copy_filter);
  const int vsync = s.vsync ? 1 : 0;
  if (vsync != g_applied_vsync) {
    // The layer started with the setting; only later changes are handed over.
    if (g_applied_vsync >= 0) nimbus::gpu::set_vsync(s.vsync);
    g_applied_vsync = vsync;
  }
  // Makes frame_hook send the fill again after the ratio calls above, even if its value is the
  // same.
  g_last_fill = -1;
}

// Does nothing before the window exists; first_call applies the settings once it does.
void refresh_aspect_lock() {
  if (SDL_Window* sdl_window = nimbus_api_get_window(); sdl_window != nullptr) apply_aspect_lock(sdl_window);
}

// Leaves the settings record alone: SDL's fullscreen events raise kWindowState, and
// store_window_state then records the change.
void set_fullscreen(bool fullscreen) {
  if (SDL_Window* sdl_window = nimbus_api_get_window(); sdl_window != nullptr) SDL_SetWindowFullscreen(sdl_window, fullscreen);
}

void note_settings_change() {
  // Later changes do not push the save back: changes at 0, 400 and 900 ms are written together by
  // the first presented frame from 1000 ms on.
  if (!g_change_noted) g_change_ms = SDL_GetTicks();
  g_change_noted = true;
}

void frame_hook(bool presented, bool game_frame) {
  SDL_Window* sdl_window = nimbus_api_get_window();
  if (sdl_window == nullptr) return;
  if (!g_initialised) first_call(sdl_window);
  update_statistics(presented, game_frame);
  // Set after update_statistics, which needs to see false on the first call to open its windows.
  g_initialised = true;
  // Frames without a picture only feed the statistics; requests wait for the next presented one.
  if (!presented) return;

  gfx::count_started_frame();
  static constexpr int kScriptedKeys[5] = {68, 60, 58, 66, 41};  // F11, F3, F1, F9, Escape
  static constexpr Request kScriptedRequests[5] = {kFullscreen, kOverlay, kMenu, kSave, kEscape};
  for (int i = 0; i < 5; ++i) {
    const bool down = input::scripted_key_down(kScriptedKeys[i]);
    // Only the change from up to down raises a request, so a script holding a key acts once.
    if (down && !g_previous_keys[i]) raise(kScriptedRequests[i]);
    g_previous_keys[i] = down;
  }
  menu::update_mouse_capture();

  if (take(kFullscreen)) {
    // The new state comes from the window itself and not from the settings, so it is right even if
    // the system changed the window meanwhile.
    const bool on = (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN) == 0;
    SDL_SetWindowFullscreen(sdl_window, on);
    std::fprintf(stderr, "[port] window: fullscreen %s\n", on ? "on" : "off");
  }
  if (take(kOverlay)) {
    settings_record.overlay = !settings_record.overlay;
    note_settings_change();
  }
  if (take(kWindowState)) store_window_state(sdl_window);
  if (take(kSave)) {
    if (bugreport::enabled()) {
      bugreport::toast_saved("f9");
    } else {
      replay::save_now("F9");
    }
  }
  // The static's initialiser gives the hooks once, on the first presented frame.
  static const bool hooks_given = [] {
    // The recorder's picture is sampled down and converted to NV12 by the graphics device, except on
    // a software one: there the pass costs the device's threads several times the full read-back
    // (its colour only) and the recorder's own conversion.
    const auto request_capture = [](bugreport::CaptureCallback callback, void* user, std::uint32_t width,
                                    std::uint32_t height) {
      // The order matters: adapter_info is asked for only once the device is initialised.
      const bool software =
          !nimbus::gpu::initialized() || nimbus::gpu::adapter_info().adapterType == WGPUAdapterType_CPU;
      return request_recorder_capture(callback, user, software ? 0 : width, software ? 0 : height);
    };
    bugreport::set_program_hooks(request_capture, qol::show_message, gfx::backend_status_text, [] {
      if (!nimbus::gpu::initialized()) return std::string();
      const WGPUAdapterInfo& info = nimbus::gpu::adapter_info();
      const auto text = [](WGPUStringView s) {
        if (s.data == nullptr) return std::string_view();
        // A WebGPU string view may be null, or have the length WGPU_STRLEN, which means
        // null-terminated text.
        return s.length == WGPU_STRLEN ? std::string_view(s.data) : std::string_view(s.data, s.length);
      };
      return bugreport::gpu_text(text(info.device), text(info.description));
    }, &port::exit_in_order);
    return true;
  }();
  (void)hooks_given;
  bugreport::frame_tick();
  // Taken before Escape, so if both came in one frame, escape_toggles already sees the menu state
  // F1 left.
  if (take(kMenu)) menu::toggle();
  if (take(kEscape) &&
      menu::escape_toggles(menu::is_capturing(), menu::is_open(), mp::ui_is_open(), menu::gui_text_input())) {
    menu::toggle();
  }

  int fill = 0;
  // These settings are reapplied on each presented frame, so 7 follows a resize at once;
  // set_display_aspect returns early when nothing changed, which keeps the log quiet.
  if (settings_record.aspect == 2 || settings_record.aspect == 7) {
    widen_3d_view(sdl_window);
    fill = 1;
  }
  if (fill != g_last_fill) {
    g_last_fill = fill;
    gx::set_fill(fill);
  }

  mp::markers::draw();
  menu::draw(settings_record.overlay ? g_overlay_text : nullptr);
  mp::menu::draw();
  discord::start();

  if (g_change_noted && SDL_GetTicks() - g_change_ms >= 1000) {
    // Cleared before saving, so a change noted during the save starts a new wait.
    g_change_noted = false;
    settings::save();
  }
}

}  // namespace window

float window_aspect() {
  if (settings_record.aspect == 1) {
    const nimbus::vi::Size size = nimbus::vi::render_mode_size();
    // A 640 x 480 render mode gives 1.3333. A size with a zero side falls through to the display
    // aspect, which can itself be 0 for stretch, so callers must check before dividing by it.
    if (size.width != 0 && size.height != 0) return static_cast<float>(size.width) / static_cast<float>(size.height);
  }
  return window::display_aspect();
}

namespace gfx {
std::int32_t backend_index() { return api_of_layer_backend(nimbus_api_get_backend()); }

const char* backend_status_text() {
  // The static buffer keeps the text valid after the return, but the next call overwrites it, and
  // text over 159 characters is cut.
  static char text[160];
  std::snprintf(text, sizeof text, "%s",
                status_text_for(nimbus_api_get_backend(), chosen_api(), fallen_back_from()).c_str());
  return text;
}
}  // namespace gfx

}  // namespace port
