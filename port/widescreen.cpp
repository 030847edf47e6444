// The widescreen factor and its hooks; single-precision like the game code that calls them.
#include "port/widescreen.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nimbus/gx/gx.h"
#include "port/later_subsystems.h"
#include "port/settings.h"
#include "port/window_options.h"

namespace port {
namespace {

constexpr float kFourThirds = 4.0f / 3.0f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kScreenCentre = 320.0f;

// The hooks run on emulated game threads (one at a time) and the game main thread: no lock.
float g_override = -2.0f;  // -2 not read yet, -1 none
// -2 not read yet, -1 follow the setting, otherwise the mode from KVR_PORT_HUD_EDGES.
std::int32_t g_hud_mode = -2;

// One camera aspect, known by its address: the game's own value and the value last written over
// it.
struct RingEntry {
  float* field;
  float base;
  float widened;
};
// With all 16 slots in use, a new address replaces the oldest entry.
RingEntry g_ring[16] = {};
std::int32_t g_cursor = 0;

std::int32_t g_log = -1;
std::uint32_t g_calls = 0;
std::uint32_t g_changes = 0;

// Calls are counted only with the log switched on, and every 600th prints a line.
void note_hook(bool changed) {
  if (g_log < 0) {
    const char* text = std::getenv("KVR_PORT_WIDESCREEN_LOG");
    g_log = text != nullptr && text[0] != '\0' && text[0] != '0' ? 1 : 0;
  }
  if (g_log == 0) return;
  ++g_calls;
  if (changed) ++g_changes;
  if (g_calls % 600 == 0) {
    std::fprintf(stderr, "[port] widescreen: scale %.4f, %u hook calls, %u changed a value\n",
                 static_cast<double>(widescreen_factor()), g_calls, g_changes);
  }
}

// Reads a decimal int like strtol; false when no digit follows.
bool read_int(const char*& text, long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE) return false;
  text = end;
  return true;
}

// A result of 0 or less leaves the choice to the window options.
float override_aspect() {
  if (g_override > -2.0f) return g_override;
  g_override = -1.0f;
  if (const char* text = std::getenv("KVR_PORT_WIDESCREEN"); text != nullptr && text[0] != '\0') {
    g_override = parse_widescreen_aspect(text);
    std::fprintf(stderr, "[port] widescreen: KVR_PORT_WIDESCREEN=%s -> display aspect %.4f\n", text,
                 static_cast<double>(g_override));
  }
  return g_override;
}

// Scales towards the centre, x = 320, which stays put: with f = 4/3, 0 becomes 80 and 640 becomes
// 560.
float squeeze(float edge, float f) { return (edge - kScreenCentre) / f + kScreenCentre; }

}  // namespace

float parse_widescreen_aspect(const char* text) {
  const char* cursor = text;
  long w = 0, h = 0;
  if (read_int(cursor, w) && *cursor == ':' && (++cursor, read_int(cursor, h)) && w > 0 && h > 0) {
    // 64/27 is about 2.370, while plain 21/9 would give 2.333.
    if (w == 21 && h == 9) return 64.0f / 27.0f;
    return static_cast<float>(w) / static_cast<float>(h);
  }
  const float aspect = static_cast<float>(std::atof(text));
  return std::isnan(aspect) ? 0.0f : aspect;
}

float widescreen_factor() {
  const float aspect = override_aspect();
  float f = 1.0f;
  if (aspect > 0.0f) {
    // 16:9 gives 1.778 / 1.333 = 1.333. A display narrower than 4:3 gives 1, so nothing is ever
    // narrowed.
    f = aspect > kFourThirds ? aspect / kFourThirds : 1.0f;
  } else {
    f = window::view_widening();
  }
  // Also turns a NaN or a factor of 8 and more into 1.
  return f > 1.0f && f < 8.0f ? f : 1.0f;
}

// The game may call this again on a field that already holds the widened value. Remembering the
// base keeps f from being applied twice: 1.333 becomes 1.778 and stays there on the next call.
void widen_camera_aspect(float* aspect) {
  const float f = widescreen_factor();
  const float before = *aspect;
  RingEntry* entry = nullptr;
  for (RingEntry& e : g_ring) {
    if (e.field == aspect) entry = &e;
  }
  if (entry == nullptr) {
    if (f != 1.0f) {
      RingEntry& e = g_ring[g_cursor];
      g_cursor = (g_cursor + 1) % 16;
      e = {aspect, before, before * f};
      *aspect = e.widened;
    }
  } else {
    // A value other than the one written here is the game's own new base value.
    if (before != entry->widened) entry->base = before;
    // Starting from the base also follows a changed f; at f = 1 it puts the game's value back.
    entry->widened = entry->base * f;
    *aspect = entry->widened;
  }
  note_hook(*aspect != before);
}

void squeeze_2d_span(float* x, float* width) {
  const float f = widescreen_factor();
  if (f == 1.0f) return note_hook(false);
  const float left = squeeze(*x, f);
  const float right = squeeze(*x + *width, f);
  const bool changed = left != *x || right - left != *width;
  *x = left;
  *width = right - left;
  note_hook(changed);
}

void squeeze_2d_span_int(std::int32_t* x, std::int32_t* width) {
  const float f = widescreen_factor();
  if (f == 1.0f) return note_hook(false);
  // Both edges are rounded and the width is their difference, so spans that share an edge still
  // meet without a gap.
  const auto left = static_cast<std::int32_t>(std::floor(squeeze(static_cast<float>(*x), f) + 0.5f));
  const auto right =
      static_cast<std::int32_t>(std::floor(squeeze(static_cast<float>(*x + *width), f) + 0.5f));
  const bool changed = left != *x || right - left != *width;
  *x = left;
  *width = right - left;
  note_hook(changed);
}

// With f = 4/3, 0..640 becomes about -106.7..746.7.
void widen_ortho_span(float* left, float* right) {
  const float f = widescreen_factor();
  if (f == 1.0f) return note_hook(false);
  const float middle = (*left + *right) / 2.0f;
  const float half = (*right - *left) / 2.0f * f;
  *left = middle - half;
  *right = middle + half;
  note_hook(true);
}

bool widen_ortho_projection(float* record) {
  const float f = widescreen_factor();
  // At f = 1 the query is skipped and `record` stays unfilled. A first value of 1 marks an
  // orthographic projection.
  if (f == 1.0f || !gx::query_projection(record) || record[0] != 1.0f) {
    note_hook(false);
    return false;
  }
  float widened[7];
  std::memcpy(widened, record, sizeof widened);
  // Dividing the horizontal scale and offset makes the projection span f times the width; `record`
  // keeps the original for the restore.
  widened[1] /= f;
  widened[2] /= f;
  gx::load_projection(widened);
  note_hook(true);
  return true;
}

void restore_projection(const float* record) { gx::load_projection(record); }

bool widen_viewport(float* record) {
  // Queried before the checks, so `record` is filled even when the result is false.
  GXQueryViewport(record);
  const float f = widescreen_factor();
  if (f == 1.0f || !(record[2] > 0.0f)) {
    note_hook(false);
    return false;
  }
  const float width = record[2] * f;
  // Keeps the middle in place: x 0 and width 640 become about -106.7 and 853.3 with f = 4/3.
  const float x = record[0] + record[2] / 2.0f - width / 2.0f;
  GXSetViewportRect(x, record[1], width, record[3], record[4], record[5]);
  note_hook(true);
  return true;
}

void set_viewport_plain(const float* record) {
  GXSetViewportRect(record[0], record[1], record[2], record[3], record[4], record[5]);
}

float widen_fov_delta(float fovy, float aspect) {
  const float f = widescreen_factor();
  if (f == 1.0f) return 0.0f;
  const float t = std::tan(fovy / 2.0f * kDegToRad);
  // `aspect` is taken as already widened, so dividing by f gives the view before. With fovy 60,
  // aspect 16/9 and f = 4/3, that is about 91.5 - 75.2 = 16.3 degrees.
  return (2.0f * std::atan(t * aspect) - 2.0f * std::atan(t * aspect / f)) / kDegToRad;
}

// With width 640, left is below 240 and right above 400; both limits count as middle.
std::int32_t hud_side(float x, float width) {
  if (x < 0.5f * width - 0.125f * width) return -1;
  if (x > 0.125f * width + 0.5f * width) return 1;
  return 0;
}

float hud_edge_offset(std::int32_t side, float width) {
  if (g_hud_mode == -2) {
    const char* text = std::getenv("KVR_PORT_HUD_EDGES");
    g_hud_mode = text != nullptr && text[0] != '\0' ? std::atoi(text) : -1;
  }
  // The setting is read on every call, so changing it takes effect at once.
  const std::int32_t mode = g_hud_mode < 0 ? settings_record.hud_position : g_hud_mode;
  const float f = widescreen_factor();
  if (mode <= 0 || side == 0 || f == 1.0f) return 0.0f;
  // With 16:9 the HUD stops at the edges of a 16:9 area.
  const float k = mode == 1 && f > 1.3333333f ? 0.33333325f : f - 1.0f;
  // For width 640 on a 64:27 display (f = 1.778), mode 1 shifts by about 106.7 and higher modes by
  // 248.9, outwards on either side.
  return side == 1 ? width * k * 0.5f : width * k * -0.5f;
}

void set_widescreen_override_for_test(float aspect, std::int32_t hud_mode) {
  g_override = aspect;
  g_hud_mode = hud_mode;
  for (RingEntry& e : g_ring) e = {};
  g_cursor = 0;
}

}  // namespace port
