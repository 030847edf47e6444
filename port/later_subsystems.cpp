// Stand-in bodies of the calls into subsystems that come later (later_subsystems.h). Each one is
// what the PC layer needs while its subsystem is missing: nothing happens, nothing is drawn,
// no interpolation, normal speed.
#include "port/later_subsystems.h"

#include "port/interp_shadows.h"

#include <cstdlib>
#include <cstring>

#include "nimbus/gx/gx.h"
#include "port/settings.h"

namespace port {

namespace input {
void virtual_pad_setup() {}
}  // namespace input

namespace interp {
bool active() { return false; }
bool in_display_frame() { return false; }
double frame_period_ms() { return 0.0; }
std::int64_t next_due() { return 0; }
std::int64_t draw_lead() { return 0; }
bool due_near(std::int64_t, std::int64_t) { return false; }
void set_due(std::int64_t) {}
bool fits_before(std::int64_t, std::int64_t) { return false; }
bool draw_display_frame(std::int64_t, bool) { return false; }
void postpone_due(std::int64_t) {}
void display_frame_presented(std::int64_t, std::int64_t) {}
void logic_frame_presented(std::int64_t) {}
void note_logic_frame(std::int64_t) {}
std::uint32_t logic_frame_count() { return 0; }
// Every frame is a logic frame: point arrays are drawn as the simulation left them.
bool capture_points(const void*, float*, std::uint32_t, std::uint32_t, std::uint32_t) { return false; }
void restore_points(const void*, float*) {}
// The display rate is the logic rate: the shadow requests are neither stored nor blended.
ShadowClock shadow_clock() { return {}; }
// Read from the same clock as the shadows, so the two kinds always agree on the frame.
float display_alpha() { return shadow_clock().alpha; }
bool uses_interpolated_positions() {
  const ShadowClock clock = shadow_clock();
  return !clock.rate_is_logic_rate && clock.in_display_frame && clock.display_view_active;
}
int lag_answer(bool option_on, std::uint32_t n, std::uint32_t m) {
  const int distance = static_cast<int>(n - m);
  if (!option_on && distance == 2) return 99;
  return distance - 1;
}
int lag_enabled() {
  static const bool option_on = [] {
    const char* v = std::getenv("KVR_PORT_INTERP_LAG");
    return v == nullptr || std::strcmp(v, "0") != 0;
  }();
  const ShadowClock clock = shadow_clock();
  return lag_answer(option_on, clock.logic_draw_count, clock.from_state);
}
}  // namespace interp

namespace qol {
// Not a stand-in: the volume settings exist already.
bool volumes_adjusted() {
  const Settings& s = settings_record;
  return s.volume_music != 100 || s.volume_sfx != 100 || s.volume_voices != 100;
}
float volume_for_sound(std::uint32_t sound_id) {
  const Settings& s = settings_record;
  std::int32_t percent = s.volume_sfx;
  if (sound_id == 0) percent = s.volume_music;
  else if ((sound_id & 0xF800) == 0x7800 || (sound_id & 0xF800) == 0x8800) percent = s.volume_voices;
  return static_cast<float>(percent) / 100.0f;
}
}  // namespace qol

namespace gx {
// These four are the GX command path's own calls, no longer stand-ins.
bool query_projection(float* record) {
  GXQueryProjection(record);
  return true;
}
void load_projection(const float* record) { GXRestoreProjection(record); }
void run_display_list(const void* data, std::uint32_t length) { GXInvokeDisplayList(data, length); }
void flush_and_wait() { GXFlushAndWait(); }
void set_copy_filter(bool) {}
void set_texture_filtering(std::uint16_t, bool) {}
void set_fill(int) {}
}  // namespace gx

// TODO: becomes the disc layer's early search (port::disc::early_data_folder) once it exists.

namespace menu {
std::uint32_t apply_mouse_buttons(PADStatusRecord*) { return 0; }
void load_fonts() {}
void draw(const char*) {}
void toggle() {}
bool is_open() { return false; }
bool is_capturing() { return false; }
bool hud_hidden() { return false; }
}  // namespace menu

namespace mp {
bool ui_is_open() { return false; }
namespace markers {
void draw() {}
}  // namespace markers
namespace menu {
void draw() {}
}  // namespace menu
}  // namespace mp

namespace discord {
void start() {}
}  // namespace discord

}  // namespace port
