// Frame-buffer copies converted on the GPU into the texel values of their GX copy format (one
// pipeline per format, a blit for copies that keep the frame buffer's colour format), and the two
// pass snapshots that cannot be plain texture copies: sample 0 of a multisampled colour target, and
// the depth target as R32Float.
//
// Threads: initialize and shutdown run while neither the FIFO processor nor the render worker uses
// these objects; convert, blit and the snapshots run on the render worker; is_converted_format is
// read from both threads (the map does not change between initialize and shutdown).
#pragma once

#include <cstdint>
#include <string>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/execute.h"

namespace nimbus::gfx::tex_copy_conv {

void initialize();
void shutdown();
bool is_converted_format(uint32_t format);
// Fatal for a format without a pipeline entry.
void convert(WGPUCommandEncoder encoder, const CopyRequest& request);
void blit(WGPUCommandEncoder encoder, const CopyRequest& request);
// "GX_TF_I8" and the like; "GXTexFmt(7)" for a value without a name.
std::string format_name(uint32_t format);

void snapshot_colour_sample0(WGPUCommandEncoder encoder, WGPUTextureView source, WGPUTexture destination,
                             uint32_t format, uint32_t width, uint32_t height);
bool has_depth_snapshot();
void snapshot_depth(WGPUCommandEncoder encoder, WGPUTextureView depth, uint32_t sampleCount, WGPUTextureView destination);

// The colour and depth shader texts, for tests that compile them alone.
std::string colour_shader(uint32_t format);
std::string depth_shader(uint32_t format, bool multisampled);

}  // namespace nimbus::gfx::tex_copy_conv
