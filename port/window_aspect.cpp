// The display aspect of the 3D view and its widening, read by the widescreen factor.
#include <cstdio>
#include <cstdlib>

#include "port/window_options.h"

namespace port::window {
namespace {

constexpr float kWindowFourThirds = 4.0f / 3.0f;

// Game main thread (window hook, settings menu); read by the widescreen hooks on the emulated
// thread that runs, one at a time.
float g_display_aspect = kWindowFourThirds;
float g_widening = 1.0f;

}  // namespace

float display_aspect() { return g_display_aspect; }
float view_widening() { return g_widening; }

bool aspect_for_setting(std::int32_t aspect, int width, int height, float& out) {
  static constexpr float kAspects[] = {kWindowFourThirds, kWindowFourThirds, 0.0f,          16.0f / 9.0f,
                                       16.0f / 10.0f, 64.0f / 27.0f, 32.0f / 9.0f};
  if (aspect >= 0 && aspect < 7) {
    out = kAspects[aspect];
    return true;
  }
  if (width <= 0 || height <= 0) return false;
  out = static_cast<float>(width) / static_cast<float>(height);
  return true;
}

void set_display_aspect(float aspect) {
  const float widening = aspect > kWindowFourThirds ? aspect / kWindowFourThirds : 1.0f;
  if (aspect == g_display_aspect && widening == g_widening) return;
  g_display_aspect = aspect;
  g_widening = widening;
  std::fprintf(stderr, "[port] window: display aspect %.4f, 3D view widened x%.4f\n",
               static_cast<double>(aspect), static_cast<double>(widening));
}

double frame_stats_interval_ms() {
  const char* text = std::getenv("KVR_PORT_FRAMESTATS");
  const double seconds = text != nullptr ? std::atof(text) : 0.0;
  return seconds >= 1.0 ? seconds * 1000.0 : 10000.0;
}

}  // namespace port::window
