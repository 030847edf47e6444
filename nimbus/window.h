// The layer's SDL3 window: start of SDL, creation, the size query and the window setters.
#pragma once

#include <cstdint>

#include "nimbus/config.h"

struct SDL_Window;

namespace nimbus::window {

// Main thread, in the order the layer's start-up calls them.
bool initialize();
// Creates the window hidden, at least 640 x 480 (1280 x 960 when either configured side is 0).
bool create_window(Backend backend);
void show_window();
void destroy_window();
// Removes the event watch, destroys the window, enables the screen saver, quits SDL.
void shutdown();

// Sizes of the window now. Must only be called while the window exists; a failed SDL query ends
// the process. Also called by the recording threads, so it only reads SDL's window state.
WindowSize query_size();

SDL_Window* get_sdl_window();

void set_title(const char* title);
void set_fullscreen(bool fullscreen);
bool is_fullscreen();
void set_window_size(int32_t width, int32_t height);
void set_window_position(int32_t x, int32_t y);
void center_window();
// A change asks for a deferred resize.
void set_aspect_lock(bool locked);
bool aspect_lock();
// Inactive windows are not presented, and the layer clock stops.
void set_active(bool active);
// The window exists and is active. Also read by the render worker before it presents; a stale
// read there only skips or allows one present.
bool is_presentable();

struct RenderSize {
  int32_t width;
  int32_t height;
  bool operator==(const RenderSize&) const = default;
};

// The render mode scaled by s and widened to the window aspect a in one direction.
RenderSize scale_fit(int32_t modeWidth, int32_t modeHeight, float scale, float aspect);
// The largest area of aspect t inside w x h.
RenderSize fit_aspect(int32_t width, int32_t height, float aspect);

// Inputs of the render-size rules of the size query.
struct RenderSizeInputs {
  int32_t pixelWidth;
  int32_t pixelHeight;
  float internalScale;   // 0 or less: off
  float forcedAspect;    // 0 or less: the render mode's aspect
  bool aspectLock;
  int32_t modeWidth;
  int32_t modeHeight;
};
// Internal scale, aspect lock and the minimum size of the render mode, in that order.
RenderSize render_size(const RenderSizeInputs& in);

}  // namespace nimbus::window
