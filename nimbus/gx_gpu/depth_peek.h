// Console-sized 24-bit depth read back from the depth target without waiting: on request a
// compute pass converts the whole target after the frame's last pass, a readback buffer is mapped
// after present, and the newest image answers lookups by pixel. Only on devices with the core
// feature level; elsewhere nothing is made and every call does nothing.
//
// Threads: one mutex guards the slots, the pending flag, the timing and the image; request runs
// on the command-stream thread, encode and start_readbacks on the render worker, the map callback
// wherever the device completes it (also inside a WebGPU call), read_z anywhere. WebGPU is never
// called with the mutex held. reset drops the image and any result still in flight; a slot still
// mapping stays taken until its callback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <webgpu/webgpu.h>

namespace nimbus::gfx::depth_peek {

struct Params {
  uint32_t dstSize[2];
  uint32_t srcSize[2];
  float offset[2];
  float scale[2];
};
static_assert(sizeof(Params) == 32);

void initialize();
void shutdown();
void request();
bool is_pending();
void encode(WGPUCommandEncoder encoder, WGPUTextureView depth, uint32_t width, uint32_t height, uint32_t sampleCount);
void start_readbacks();
bool read_z(uint16_t x, uint16_t y, uint32_t& z);
void set_result(uint32_t width, uint32_t height, std::vector<uint32_t> words);
void reset();

// How the console frame buffer of dstSize lies in a target of srcSize that holds the whole EFB of
// efbSize: at its top-left, scaled per axis as the viewport and the frame-buffer copies scale the
// EFB into the target (scaling mode 2: unscaled).
Params compute_params(uint32_t dstWidth, uint32_t dstHeight, uint32_t efbWidth, uint32_t efbHeight, uint32_t srcWidth,
                      uint32_t srcHeight, uint32_t scaleMode);
std::string build_shader(bool multisampled);
// Tests: the steady clock that limits peeks to one per 1/30 s (nanoseconds); null for the real one.
void set_clock(uint64_t (*now)());

}  // namespace nimbus::gfx::depth_peek
