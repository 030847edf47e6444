// The rules behind the settings pages' rows (port/menu_pages.h); no GUI here.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "port/menu_pages.h"
#include "port/settings.h"

namespace port::menu {
namespace {

// scale_entry compares these by exact equality, which works because small whole numbers are exact
// as floats; 1.5 matches none and gives the custom entry, 7.
constexpr float kScales[kScaleEntries] = {0, 1, 2, 3, 4, 6, 8};
// The order must match the switch in frame_rate_entry: -1 sits at entry 4 and 0 at entry 5 in
// both, or a chosen row would read back as another.
constexpr std::int32_t kFrameRates[] = {30, 60, 120, 144, -1, 0};
constexpr std::int32_t kAnisotropy[] = {0, 1, 2, 4, 8, 16};
}  // namespace

int entry_of(const std::int32_t* values, int count, std::int32_t value) {
  for (int i = 0; i < count; ++i) {
    if (values[i] == value) return i;
  }
  return 0;
}

bool hud_row_enabled(std::int32_t aspect) { return aspect >= 3; }

int scale_entry(float internal_scale) {
  for (int i = 0; i < kScaleEntries; ++i) {
    if (internal_scale == kScales[i]) return i;
  }
  return kScaleEntries;
}

// Clamping keeps the index inside the table, so the custom entry, 7, gives 8 like entry 6 and not
// the custom scale itself.
float scale_value(int entry) { return kScales[std::clamp(entry, 0, kScaleEntries - 1)]; }

std::string custom_scale_label(float internal_scale) {
  char text[48];
  // NaN is no scale: it shows as the floor too.
  const float shown = internal_scale >= 1.0f ? internal_scale : 1.0f;
  std::snprintf(text, sizeof text, "Custom (%gx)", static_cast<double>(shown));
  return text;
}

int frame_rate_entry(std::int32_t frame_rate) {
  switch (frame_rate) {
    case 0: return 5;
    case -1: return 4;
    case 144: return 3;
    case 120: return 2;
    case 60: return 1;
    default: return 0;
  }
}

std::int32_t frame_rate_value(int entry) { return kFrameRates[std::clamp(entry, 0, 5)]; }

bool vsync_caps_rate(std::int32_t rate_in_force, bool vsync, double monitor_hz) {
  if (rate_in_force == 30 || !vsync) return false;
  // On a 59.94 Hz monitor the bound is 60.44, so 60 counts as uncapped while 120 is capped; -1 is
  // neither 0 nor positive and gives false.
  return rate_in_force == 0 || (rate_in_force > 0 && rate_in_force > monitor_hz + 0.5);
}

int anisotropy_entry(std::int32_t anisotropy) { return entry_of(kAnisotropy, 6, anisotropy); }
std::int32_t anisotropy_value(int entry) { return kAnisotropy[std::clamp(entry, 0, 5)]; }
int msaa_entry(std::int32_t msaa) { return msaa > 1 ? 1 : 0; }

void reset_graphics(Settings& s) {
  s.msaa = 1;
  s.anisotropy = 0;
  s.trilinear = false;
  s.fxaa = false;
  s.brightness = 100;
  s.gamma = 100;
  s.copy_filter = true;
  s.vsync = false;
  s.frame_rate = 30;
}

// Unlike reset_graphics this also sets internal_scale, and it leaves brightness, gamma,
// copy_filter and vsync as the player has them.
void performance_preset(Settings& s) {
  s.internal_scale = 1.0f;
  s.frame_rate = 30;
  s.msaa = 1;
  s.anisotropy = 0;
  s.trilinear = false;
  s.fxaa = false;
}

std::string api_note(const char* status, std::int32_t chosen_runs, std::int32_t running) {
  std::string note = status != nullptr ? status : "";
  if (chosen_runs != running) note += " (the choice applies at the next start)";
  return note;
}

std::uint8_t colour_byte(float component) {
  const float c = std::clamp(component, 0.0f, 1.0f);
  // The cast drops the fraction, so adding 0.5 rounds to the nearest byte: 0.5 becomes 127.5 + 0.5
  // = 128, and 1.0 stays at 255.
  return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
}

const char* behaviour_name(std::int32_t behaviour) {
  return behaviour == 0 ? "Japan" : behaviour == 1 ? "Europe" : "US";
}

bool restart_would_change(std::int32_t behaviour_next, std::int32_t behaviour_now, bool european_build,
                          bool pal_pending) {
  return behaviour_next != behaviour_now || (european_build && pal_pending);
}

}  // namespace port::menu
