// Stand-in bodies of the calls into subsystems that come later (later_subsystems.h). Each one is
// what the PC layer needs while its subsystem is missing: nothing happens, nothing is drawn,
// normal speed.
#include "port/later_subsystems.h"

#include <cstdlib>
#include <cstring>

#include "nimbus/gx/gx.h"
#include "port/settings.h"

namespace port {

namespace input {
void virtual_pad_setup() {}
}  // namespace input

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
