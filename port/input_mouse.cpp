// The mouse camera: capture, gathered motion and the free camera's zoom.
#include "port/input_mouse.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_mouse.h>

#include "nimbus/input/gamepad.h"
#include "nimbus/input/pad_types.h"
#include "nimbus/window.h"
#include "port/automation.h"
#include "port/later_subsystems.h"
#include "port/menu.h"
#include "port/qol.h"
#include "port/replay.h"
#include "port/settings.h"

namespace port::input::mouse {
namespace {

// Written by the window hook, taken by the camera: each total is read and cleared in one
// exchange, so every increment is used once.
std::atomic<bool> g_captured{false};
std::atomic<std::int32_t> g_x_total{0};  // pixels x 100
std::atomic<std::int32_t> g_y_total{0};
std::atomic<std::int32_t> g_wheel_steps{0};
std::atomic<std::uint32_t> g_buttons{0};
float g_zoom = 1.0f;  // game thread only

constexpr std::int32_t kPresets[] = {75, 100, 125, 150};

// Motion beyond what a frame can bring is clipped before it reaches the totals.
std::int32_t hundredths(float pixels) {
  const float v = pixels * 100.0f;
  if (!(v > -1.0e8f)) return v != v ? 0 : -100000000;
  if (v > 1.0e8f) return 100000000;
  return static_cast<std::int32_t>(v);
}

void add_clipped(std::atomic<std::int32_t>& total, std::int32_t amount) {
  std::int32_t old = total.load();
  std::int64_t next;
  do {
    next = static_cast<std::int64_t>(old) + amount;
    if (next > 1000000000) next = 1000000000;
    if (next < -1000000000) next = -1000000000;
  } while (!total.compare_exchange_weak(old, static_cast<std::int32_t>(next)));
}

void step_zoom(std::int32_t steps) {
  Settings& s = settings_record;
  const std::int32_t zoom = zoom_step(s.free_camera_zoom, steps);
  if (zoom == s.free_camera_zoom) return;
  s.free_camera_zoom = zoom;
  settings::mark_changed();
}

}  // namespace

bool capture_allowed(const Settings& settings, const Scene& scene) {
  return settings.mouse && settings.keyboard && !scene.replay_playing && scene.focused && !scene.menu_open &&
         !scene.text_input && scene.director && scene.area != 15 && !scene.escape_held;
}

bool capture_step(const Frame& frame) {
  if (!frame.allowed) {
    g_captured = false;
    g_buttons = 0;
    g_x_total = 0;
    g_y_total = 0;
    g_wheel_steps = 0;
    return false;
  }
  if (g_captured) {
    add_clipped(g_x_total, hundredths(frame.motion_x));
    add_clipped(g_y_total, hundredths(frame.motion_y));
    if (frame.wheel != 0.0f) add_clipped(g_wheel_steps, frame.wheel > 0.0f ? 1 : -1);
    g_buttons = frame.buttons;
    return true;
  }
  // A click into the window waits for its button to be released.
  if (frame.buttons == 0) g_captured = true;
  return g_captured;
}

bool captured() { return g_captured; }

std::int32_t zoom_step(std::int32_t zoom, std::int32_t steps) {
  std::int32_t best = 0;
  for (std::int32_t i = 1; i < 4; ++i) {
    if (std::abs(kPresets[i] - zoom) < std::abs(kPresets[best] - zoom)) best = i;
  }
  if (steps > 0 && best > 0) --best;
  if (steps < 0 && best < 3) ++best;
  return kPresets[best];
}

void reset() {
  g_captured = false;
  g_x_total = g_y_total = g_wheel_steps = 0;
  g_buttons = 0;
  g_zoom = 1.0f;
}

}  // namespace port::input::mouse

namespace port::menu {

using namespace port::input::mouse;

void update_mouse_capture() {
  SDL_Window* window = nimbus::window::get_sdl_window();
  if (window == nullptr) {
    // A closing window holds nothing: the next one starts uncaptured and sets its own mode.
    capture_step({false, 0.0f, 0.0f, 0.0f, 0u});
    return;
  }
  float mx = 0.0f, my = 0.0f;
  const SDL_MouseButtonFlags held = SDL_GetRelativeMouseState(&mx, &my);
  int count = 0;
  const bool* keys = SDL_GetKeyboardState(&count);
  int state = 0;
  const automation::GameState& game = automation::game();
  const bool director = game.stage_director(&state);
  const Scene scene{replay::is_playing(),
                    SDL_GetKeyboardFocus() == window,
                    is_open() || mp::ui_is_open(),
                    // The GUI starts the window's text input while one of its text fields takes keys.
                    SDL_TextInputActive(window),
                    director,
                    director ? game.area() : -1,
                    keys != nullptr && SDL_SCANCODE_ESCAPE < count && keys[SDL_SCANCODE_ESCAPE]};
  const bool allowed = capture_allowed(settings_record, scene);
  float wx = 0.0f, wy = 0.0f;
  nimbus::gamepad::frame_wheel(wx, wy);
  const bool was = captured();
  // SDL's buttons: left, middle, right, then the two side buttons, as bits 0 to 4.
  const bool relative = capture_step({allowed, mx, my, wy, held & kMouseButtons});
  if (relative != was) {
    SDL_SetWindowRelativeMouseMode(window, relative);
    std::fprintf(stderr, "[port] mouse %s\n", relative ? "captured" : "released");
  }
}

bool mouse_camera_delta(float* yaw, float* pitch) {
  *yaw = *pitch = 0.0f;
  if (!captured()) return false;
  const float x = static_cast<float>(g_x_total.exchange(0)) / 100.0f;
  const float y = static_cast<float>(g_y_total.exchange(0)) / 100.0f;
  const std::int32_t wheel = g_wheel_steps.exchange(0);
  const Settings& s = settings_record;
  const float sensitivity = static_cast<float>(s.mouse_sensitivity);
  *yaw = -x * sensitivity * 0.7f * (s.camera_invert_x ? -1.0f : 1.0f);
  float p = y * sensitivity * 0.00012f;
  if (wheel != 0 && free_camera_enabled()) {
    step_zoom(wheel);
  } else {
    p += static_cast<float>(wheel) * -0.06f;
  }
  *pitch = s.mouse_invert_y ? -p : p;
  return true;
}

bool free_camera_stick(float* dx, float* dy) {
  *dx = *dy = 0.0f;
  if (!captured()) return false;
  *dx = static_cast<float>(g_x_total.exchange(0)) / 100.0f;
  *dy = static_cast<float>(g_y_total.exchange(0)) / 100.0f;
  const std::int32_t wheel = g_wheel_steps.exchange(0);
  if (wheel != 0 && free_camera_enabled()) step_zoom(wheel);
  return true;
}

std::uint32_t apply_mouse_buttons(PADStatusRecord* status) {
  if (status == nullptr || !captured()) return 0;
  const std::uint32_t buttons = g_buttons.load();
  PADStatusRecord& pad = status[0];
  if ((buttons & kMouseMiddle) != 0) {
    pad.button |= PAD_TRIGGER_R;
    pad.triggerR = std::max<std::uint8_t>(pad.triggerR, 180);
  } else if ((buttons & kMouseLeft) != 0 && pad.triggerR <= 104) {
    // Short of the click: the hero sprays lightly and keeps walking.
    pad.triggerR = 105;
  }
  if ((buttons & kMouseRight) != 0) {
    pad.button |= PAD_TRIGGER_L;
    pad.triggerL = std::max<std::uint8_t>(pad.triggerL, 180);
  }
  if ((buttons & (kMouseSide1 | kMouseSide2)) != 0) pad.button |= PAD_BUTTON_Y;
  return buttons;
}

bool free_camera_enabled() { return qol::free_camera_zoom() != 0; }

float free_camera_zoom() {
  const std::int32_t zoom = qol::free_camera_zoom();
  const float target = zoom != 0 ? static_cast<float>(zoom) / 100.0f : 1.0f;
  g_zoom += (target - g_zoom) * 0.18f;
  if (std::fabs(target - g_zoom) <= 0.002f) g_zoom = target;
  return g_zoom;
}

}  // namespace port::menu
