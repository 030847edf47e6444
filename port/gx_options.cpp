// The display settings that reach the graphics layer: the copy filter, texture filtering and
// whether the picture fills the window.
#include "nimbus/gx/gx.h"
#include "nimbus/gx/viewport.h"
#include "nimbus/gx_gpu/gx_textures.h"
#include "port/later_subsystems.h"

namespace port::gx {

void set_copy_filter(bool enabled) { GXEnableCopyFilter(enabled); }

void set_texture_filtering(std::uint16_t max_anisotropy, bool trilinear) {
  nimbus::gfx::set_texture_filter_options(max_anisotropy, trilinear);
}

// Keeping the content aspect locks the render size to it, and the present letterboxes; stretching
// lets the render size follow the window. Applied at the layer's next event pump.
void set_fill(int fill) {
  GXRequestViewportScaleMode(fill == 1 ? nimbus::gx::kScaleStretch : nimbus::gx::kScaleKeepAspect);
}

}  // namespace port::gx
