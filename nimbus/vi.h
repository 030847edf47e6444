// Video-interface glue (the game's render mode, EFB size, present options) and the public window
// setters.
#pragma once

#include <cstdint>

// The console's render-mode record as the game fills it. The layer reads only fbWidth and
// efbHeight.
struct GXRenderModeRecord {
  uint32_t tvMode;
  uint16_t fbWidth;
  uint16_t efbHeight;
  uint16_t xfbHeight;
  uint16_t viXOrigin;
  uint16_t viYOrigin;
  uint16_t viWidth;
  uint16_t viHeight;
  uint32_t xfbMode;
  uint8_t fieldRendering;
  uint8_t antialiasing;
  uint8_t samplePattern[12][2];
  uint8_t vfilter[7];
};

namespace nimbus::vi {

struct Size {
  uint32_t width;
  uint32_t height;
  bool operator==(const Size&) const = default;
};

void init();
// Keeps a copy of the record (null forgets it); a change of the render-mode size asks the window
// for a deferred resize.
void configure(const GXRenderModeRecord* mode);
void flush();
uint32_t tv_format();
// The frame-buffer width and EFB height of the render mode; 640 x 480 without one.
Size render_mode_size();
// render_mode_size raised to at least 640 x 528, the console's EFB.
Size efb_size();

// Read by the window's size query. Main thread.
float internal_scale();
float forced_aspect();

// Set from any thread, read by the present pass on the render worker. A gamma or brightness of 0
// or less becomes 1.
void set_present_options(float gamma, float brightness, bool fxaa);
struct PresentOptions {
  float gamma;
  float brightness;
  bool fxaa;
};
PresentOptions present_options();

}  // namespace nimbus::vi

// Public window setters; main thread.
extern "C" {
void nimbus_api_set_window_title(const char* title);
void nimbus_api_set_fullscreen(bool fullscreen);
bool nimbus_api_is_fullscreen();
void nimbus_api_set_window_size(int32_t width, int32_t height);
void nimbus_api_set_window_position(int32_t x, int32_t y);
void nimbus_api_center_window();
void nimbus_api_set_internal_scale(float scale);
void nimbus_api_set_aspect_ratio(int32_t width, int32_t height);
void nimbus_api_clear_aspect_ratio();
}
