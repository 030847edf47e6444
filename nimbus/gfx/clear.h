// EFB clear pipelines: a full-target triangle that writes the blend constant as colour and a
// constant depth, limited by a scissor and per-channel write masks. Used for GX copies that
// clear only part of the target, or only some of its channels.
#pragma once

#include <cstdint>
#include <string>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/layout.h"
#include "nimbus/gfx/pipeline.h"

namespace nimbus::gfx {

namespace clear {
inline constexpr uint32_t kConfigVersion = 5;
// The pipeline cache hashes and stores all 8 bytes.
struct PipelineConfig {
  uint32_t version = kConfigVersion;
  bool color = false;
  bool alpha = false;
  bool depth = false;  // also clears the normals attachments
  uint8_t fill = 0;
};
static_assert(sizeof(PipelineConfig) == 8);
}  // namespace clear

// Inline data of a Draw command run by the EFB clear executor.
struct ClearDrawData {
  uint64_t pipeline;
  double color[4];  // the blend constant
  float depth;
  int32_t x, y, width, height;  // clamped to the target by the recording side
  uint32_t unused;
};
static_assert(sizeof(ClearDrawData) == 64);

std::string generate_clear_wgsl(const clear::PipelineConfig& config, const RenderTargetLayout& layout);
WGPUColorWriteMask clear_write_mask(bool color, bool alpha);
void create_clear_pipeline(CompiledPipeline& result, const clear::PipelineConfig& config,
                           const RenderTargetLayout& layout);
// Render worker, inside the pass's commands.
void draw_clear(const ClearDrawData& data, WGPURenderPassEncoder encoder, uint32_t width, uint32_t height);

}  // namespace nimbus::gfx
