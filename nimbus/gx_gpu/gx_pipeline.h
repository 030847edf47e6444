// GX pipelines on WebGPU: the objects every GX pipeline shares (texture bind-group layout, empty
// texture and sampler, pipeline layout), the texture bind group of a draw, the mapping of the GX
// fixed-function state onto a render pipeline, the choice of pipeline variants for the constant
// destination alpha, compilation under an error scope, and the encoding of a recorded GX draw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/layout.h"
#include "nimbus/gfx/pipeline.h"
#include "nimbus/gx_gpu/draw_command.h"
#include "nimbus/gx/pipeline_config.h"
#include "nimbus/gx/shader_info.h"

namespace nimbus::gx {

struct PipelineVariant {
  uint8_t mode = 0;  // output mode of the shader (kOutputNormal, kOutputOpaqueAlpha, kOutputDualSource)
  uint8_t colorWrite = 0;
  uint8_t alphaWrite = 0;
  uint8_t depthWrite = 0;
};
static_assert(sizeof(PipelineVariant) == 4);

// The colour attachment that receives normals: the last one of kind 1, or -1.
int32_t normal_location(const gfx::RenderTargetLayout& layout);
// The compiled module of a key on the layer's device; errors go to the caller's error scope.
WGPUShaderModule create_shader(const ShaderKey& key, const gfx::RenderTargetLayout& layout, uint8_t outputMode);
// The same on a given device with an explicit normal location.
WGPUShaderModule create_shader_on(WGPUDevice device, const ShaderKey& key, int32_t normalLocation,
                                  uint8_t outputMode);

// Graphics start-up, after the graphics core's group 0 and 1 layouts exist; and shutdown.
void initialize_pipelines();
void shutdown_pipelines();
// Bound as group 2 at the start of every pass; null before start-up.
WGPUBindGroup empty_texture_bind_group();
// The key of the draw's texture bind group, 0 when it samples no map directly or indirectly.
uint64_t texture_bind_group(const ShaderInfo& info);

// The fixed-function state a configuration maps to, as plain values (what create_render_pipeline
// puts into the descriptor). `valid` is false for states WebGPU cannot draw (cull all).
struct PipelineState {
  bool valid = true;
  bool hasDepth = false;
  WGPUCompareFunction depthCompare = WGPUCompareFunction_Always;
  bool depthWrite = false;
  int32_t depthBias = 0;
  float depthBiasSlopeScale = 0.0f;
  float depthBiasClamp = 0.0f;
  WGPUBlendComponent color{};
  WGPUBlendComponent alpha{};
  uint32_t targetCount = 0;
  WGPUColorWriteMask writeMasks[gfx::kMaxColorSlots] = {};
  WGPUCullMode cullMode = WGPUCullMode_None;
};
PipelineState describe_pipeline(const PipelineConfig& config, const gfx::RenderTargetLayout& layout,
                                const PipelineVariant& variant, bool coreFeatures);

// The main variant and, when the constant destination alpha needs a pass of its own, the alpha
// variant drawn before it.
struct VariantChoice {
  PipelineVariant main;
  std::optional<PipelineVariant> alpha;
};
VariantChoice choose_variants(const PipelineConfig& config, uint32_t colorTargets, bool dualSource);

// Takes over the module's reference. Out-of-memory and internal errors are retried 5 times; null
// when creation gave up.
WGPURenderPipeline create_render_pipeline(const PipelineConfig& config, const gfx::RenderTargetLayout& layout,
                                          const PipelineVariant& variant, WGPUShaderModule module,
                                          const std::string& label);
// One or two pipelines for the configuration under the layout; both null when compilation failed.
gfx::CompiledPipeline build_pipeline(const PipelineConfig& config, const gfx::RenderTargetLayout& layout);

// Render worker: the draw with its pipeline (waiting for a pending creation), immediates, uniform
// offset, texture bind group, index buffer and blend constant. Skipped when the pipeline cannot be
// had or its bind group is no longer cached.
void encode_draw(const GXDrawCommand& command, WGPURenderPassEncoder encoder);

}  // namespace nimbus::gx
