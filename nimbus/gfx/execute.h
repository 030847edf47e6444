// Turning recorded ops into WebGPU commands on the render worker: staging copies, render passes
// with their commands and end-of-pass copies and snapshots, texture copies and encoder tasks.
// Nothing is submitted here.
#pragma once

#include <cstdint>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/frame_packet.h"

namespace nimbus::gfx {

// Built for the frame-buffer copy conversion of the GX path.
struct CopyRequest {
  uint32_t copyFormat;
  uint32_t pixelFormat;
  Ref<WGPUTextureView> sourceView;
  uint64_t uniformOffset;  // Range: offset low 32 bits, size high 32 bits
  TextureRefPtr target;
  bool sizeMismatch;  // a filtered resample: the rectangle's size differs and it is not point-sampled
  uint32_t sampleCount;
  // What a resolve reads: the pass's single-sample colour texture and the copy rectangle.
  Ref<WGPUTexture> sourceTexture;
  int32_t rect[4];
};

// GX depth copy formats (Z8, Z16, Z24X8, Z4, Z8M, Z8L, Z16L); all others are colour copies.
constexpr bool is_depth_copy_format(uint32_t format) {
  return format <= 60 && ((0x16010000004A0000ull >> format) & 1) != 0;
}

// A packet without an encoder (no device) encodes nothing.
void execute_op(WGPUCommandEncoder encoder, detail::FramePacket& packet, const detail::Op& op);
void copy_staging(WGPUCommandEncoder encoder, detail::FramePacket& packet, const detail::Op& op);
void execute_pass(WGPUCommandEncoder encoder, detail::FramePacket& packet, const detail::RenderPass& pass,
                  uint32_t index);
void execute_commands(WGPURenderPassEncoder encoder, detail::FramePacket& packet, const detail::RenderPass& pass);
void execute_custom_draw(const detail::CustomDrawCommand& command, WGPURenderPassEncoder encoder,
                         const detail::RenderPass& pass);
void execute_encoder_task(WGPUCommandEncoder encoder, detail::FramePacket& packet, const detail::EncoderTask& task);
// Used by the GX draw executor too; the cache lives for one pass encoder.
void set_pipeline_cached(WGPURenderPipeline pipeline, WGPURenderPassEncoder encoder);
bool bind_pipeline(uint64_t handle, WGPURenderPassEncoder encoder);
// The part of a copy rectangle that lies inside both textures; a copy clamped this way is always
// valid. False when nothing is left.
bool clamp_copy(const int32_t rect[4], uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight,
                uint32_t srcOrigin[2], uint32_t dstOrigin[2], uint32_t extent[2]);

// The viewport the device accepts nearest to a recorded one: extents within [0, maxDimension],
// offsets within the device's bounds, a depth range within [0, 1] whose near end is not past its
// far end, a NaN as the start-up value. A mirrored (negative) extent becomes empty.
detail::Viewport device_viewport(const detail::Viewport& viewport, uint32_t maxDimension);

}  // namespace nimbus::gfx
