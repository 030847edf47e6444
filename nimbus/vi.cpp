// Video-interface glue and window setters.
#include "nimbus/vi.h"

#include <algorithm>
#include <atomic>

#include "nimbus/events.h"
#include "nimbus/window.h"

namespace nimbus::vi {
namespace {

// The render mode's size, width in the high half (0: no mode): set on the main thread, read by the
// render worker as well.
std::atomic<uint64_t> g_mode_size{0};
// Main thread only.
float g_internal_scale = 0.0f;
// Width divided by height; 0 means no aspect is forced.
float g_forced_aspect = 0.0f;

std::atomic<float> g_gamma{1.0f};
std::atomic<float> g_brightness{1.0f};
std::atomic<bool> g_fxaa{false};

// Settings may arrive before the window exists. They are stored all the same, and only the resize
// request is skipped.
void request_resize_if_window() {
  if (window::get_sdl_window() != nullptr) {
    window::request_resize();
  }
}

}  // namespace

void init() {}

void configure(const GXRenderModeRecord* mode) {
  // Sizes are compared after the fallback, so going from no mode to a 640 by 480 mode requests no
  // resize.
  const Size before = render_mode_size();
  // One 64-bit store keeps width and height together, so the render worker cannot read the width
  // of one mode with the height of another. The width is widened first, or the shift by 32 would
  // lose it.
  g_mode_size.store(mode != nullptr ? uint64_t{mode->fbWidth} << 32 | mode->efbHeight : 0);
  if (render_mode_size() != before) {
    request_resize_if_window();
  }
}

void flush() {}

uint32_t tv_format() { return 0; }

Size render_mode_size() {
  const uint64_t size = g_mode_size.load();
  // Zero stands for no mode and reads as 640 by 480.
  if (size == 0) {
    return {640, 480};
  }
  // The second cast keeps just the low half, the height.
  return {static_cast<uint32_t>(size >> 32), static_cast<uint32_t>(size)};
}

Size efb_size() {
  const Size mode = render_mode_size();
  // Each side is raised on its own: a 640 by 480 mode gives 640 by 528, while a wider mode keeps
  // its width.
  return {std::max<uint32_t>(mode.width, 640), std::max<uint32_t>(mode.height, 528)};
}

float internal_scale() { return g_internal_scale; }
float forced_aspect() { return g_forced_aspect; }

void set_present_options(float gamma, float brightness, bool fxaa) {
  // Written as "greater than 0", the test sends NaN to 1 as well as zero and negative values.
  g_gamma.store(gamma > 0.0f ? gamma : 1.0f);
  g_brightness.store(brightness > 0.0f ? brightness : 1.0f);
  g_fxaa.store(fxaa);
}

PresentOptions present_options() { return {g_gamma.load(), g_brightness.load(), g_fxaa.load()}; }

namespace {

// NaN compares unequal to everything, so a NaN always counts as a change.
void store_internal_scale(float scale) {
  // Clamped before the comparison, so passing -1 while the scale is 0 requests no resize.
  if (scale < 0.0f) {
    scale = 0.0f;
  }
  if (scale != g_internal_scale) {
    g_internal_scale = scale;
    request_resize_if_window();
  }
}

void store_forced_aspect(float aspect) {
  // Setting the same ratio again costs no resize.
  if (aspect != g_forced_aspect) {
    g_forced_aspect = aspect;
    request_resize_if_window();
  }
}

}  // namespace
}  // namespace nimbus::vi

extern "C" {

void nimbus_api_set_window_title(const char* title) { nimbus::window::set_title(title); }
void nimbus_api_set_fullscreen(bool fullscreen) { nimbus::window::set_fullscreen(fullscreen); }
bool nimbus_api_is_fullscreen() { return nimbus::window::is_fullscreen(); }
void nimbus_api_set_window_size(int32_t width, int32_t height) { nimbus::window::set_window_size(width, height); }
void nimbus_api_set_window_position(int32_t x, int32_t y) { nimbus::window::set_window_position(x, y); }
void nimbus_api_center_window() { nimbus::window::center_window(); }

void nimbus_api_set_internal_scale(float scale) { nimbus::vi::store_internal_scale(scale); }

void nimbus_api_set_aspect_ratio(int32_t width, int32_t height) {
  // Converted before dividing, since integer division would turn 16 by 9 into 1. If either side is
  // not positive the ratio is 0, which clears the forced aspect.
  const float ratio =
      width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;
  nimbus::vi::store_forced_aspect(ratio);
}

void nimbus_api_clear_aspect_ratio() {
  if (nimbus::vi::forced_aspect() != 0.0f) {
    nimbus::vi::store_forced_aspect(0.0f);
  }
}

}  // extern "C"
