// Read-backs for device tests on the layer's device: textures copied into mappable buffers,
// command submission and buffer mapping.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/ref.h"

namespace nimbus::test {

// Finishes `encoder`, submits its commands on the layer's queue and releases both.
void submit(WGPUCommandEncoder encoder);
// The layer's presentation in small, for the frame end of device tests and benchmarks: submits the
// frame's commands, then runs the callbacks that wait for the submission. The encoder stays the
// layer's.
void submit_frame(WGPUCommandEncoder encoder, std::vector<std::function<void()>> callbacks);
// Maps a read-back buffer on the layer's instance; empty when the mapping failed.
std::vector<uint8_t> map_read(WGPUBuffer buffer, uint64_t size);
gfx::Ref<WGPUBuffer> readback_buffer(uint64_t size);
// Rows of width * 4 bytes at a 256-byte pitch.
void copy_to_buffer(WGPUCommandEncoder encoder, WGPUTexture texture, WGPUBuffer buffer, uint32_t width,
                    uint32_t height);
// Submits its own copy on the layer's queue; rows at a 256-byte pitch.
std::vector<uint8_t> read_texture(WGPUTexture texture, uint32_t width, uint32_t height);

}  // namespace nimbus::test
