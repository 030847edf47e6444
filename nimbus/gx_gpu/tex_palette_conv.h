// Palette lookup on the GPU for paletted textures whose indices exist only in a GPU texture (a
// frame-buffer copy): one full-target pass reads the index texture and the palette texture and
// writes RGBA8. Requests are queued on a render pass and encoded before it begins.
//
// Threads: initialize and shutdown at graphics start and stop; convert on the render worker.
#pragma once

#include <cstdint>
#include <string>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/frame_packet.h"

namespace nimbus::gfx::tex_palette_conv {

enum class PaletteConvVariant : uint8_t { Direct = 0, FromFloat8 = 1, FromFloat4 = 2 };

void initialize();
void shutdown();
// Records the conversion (the request's kind is the variant); fatal for a kind above 2.
void convert(WGPUCommandEncoder encoder, const detail::PaletteConversion& request);
std::string shader_text(PaletteConvVariant variant);

}  // namespace nimbus::gfx::tex_palette_conv
