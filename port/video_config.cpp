// The game's video configuration: the frame-buffer geometry for screenshots and colour peeks,
// the TV mode for the regional settings, the record for the graphics layer.
#include "nimbus/vi.h"
#include "port/gfx_hooks.h"
#include "port/region.h"

extern "C" void VIConfigureMode(const GXRenderModeRecord* mode) {
  if (mode != nullptr) {
    port::keep_frame_geometry(mode->fbWidth, mode->efbHeight);
    port::set_video_mode(static_cast<std::int32_t>(mode->tvMode));
  }
  nimbus::vi::configure(mode);
}
