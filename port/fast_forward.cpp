// The game speed of fast forward: fixed once per game frame from the settings and the held key,
// read by the retrace wait.
#include <SDL3/SDL_keyboard.h>

#include "nimbus/window.h"
#include "port/input.h"
#include "port/later_subsystems.h"
#include "port/settings.h"

namespace port::qol {
namespace {

// Game main thread: fixed by freeze_options, read by the retrace wait of the same thread.
int g_speed_factor = 1;

}  // namespace

int fast_forward_factor(const Settings& settings, bool menu_open, bool key_held) {
  if (!settings.fast_forward || menu_open || !key_held) return 1;
  return settings.fast_forward_speed < 4 ? 2 : 4;
}

bool key_down(int scancode) {
  if (scancode < 1 || scancode > 511) return false;
  SDL_Window* window = nimbus::window::get_sdl_window();
  if (window != nullptr && SDL_GetKeyboardFocus() == window) {
    int count = 0;
    const bool* state = SDL_GetKeyboardState(&count);
    if (state != nullptr && scancode < count && state[scancode]) return true;
  }
  return input::scripted_key_down(scancode);
}

// Multiplayer, which plays at one speed for all, does not exist yet: no run is online.
void freeze_options() {
  const Settings& s = settings_record;
  g_speed_factor = fast_forward_factor(s, menu::is_open(), s.fast_forward && key_down(s.fast_forward_key));
}

int game_speed_factor() { return g_speed_factor; }

}  // namespace port::qol
