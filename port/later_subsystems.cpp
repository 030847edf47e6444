// Stand-in bodies of the calls into subsystems that come later (later_subsystems.h). Each one is
// what the PC layer needs while its subsystem is missing: nothing happens, nothing is drawn,
// normal speed.
#include "port/later_subsystems.h"

#include <cstdlib>
#include <cstring>

#include "nimbus/gx/gx.h"

namespace port {

namespace input {
void virtual_pad_setup() {}
}  // namespace input

namespace gx {
// These four are the GX command path's own calls, no longer stand-ins.
bool query_projection(float* record) {
  GXQueryProjection(record);
  return true;
}
void load_projection(const float* record) { GXRestoreProjection(record); }
void run_display_list(const void* data, std::uint32_t length) { GXInvokeDisplayList(data, length); }
void flush_and_wait() { GXFlushAndWait(); }
}  // namespace gx

// TODO: becomes the disc layer's early search (port::disc::early_data_folder) once it exists.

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
