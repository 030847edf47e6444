// Window options of port_settings.ini applied to the graphics layer, the display aspect behind the
// widescreen factor, and the per-frame window hook with its hot keys, statistics and overlays.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace port {

// For the aspect fit the render mode's width / height, otherwise the display aspect.
float window_aspect();

namespace window {

// Aspect of the 3D view (4/3 at start; 0 for stretch) and its widening (aspect / (4/3) above 4/3,
// else 1).
float display_aspect();
float view_widening();
// The display aspect an `aspect` setting gives for a window of w x h pixels; false for the aspect
// window when the size is not positive (nothing changes then).
bool aspect_for_setting(std::int32_t aspect, int width, int height, float& out);
// Stores the aspect and its widening; prints the display-aspect line when either changed.
void set_display_aspect(float aspect);
// KVR_PORT_FRAMESTATS as seconds when at least 1 (x 1000), else 10000.
double frame_stats_interval_ms();

void widen_3d_view(SDL_Window* window);
void apply_aspect_lock(SDL_Window* window);
void refresh_aspect_lock();
void set_fullscreen(bool fullscreen);
// The settings are saved one second after the first change noted since the last save.
void note_settings_change();
// After every game frame (presented or not) and every extra display frame.
void frame_hook(bool presented, bool game_frame);

}  // namespace window
}  // namespace port
