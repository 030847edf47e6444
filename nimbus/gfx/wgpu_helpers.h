// Small WebGPU pieces the graphics passes share: string views, error scopes, pipeline creation
// with retries and the full-screen triangle pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/ref.h"
#include "nimbus/log.h"

namespace nimbus::gfx {

// A view of `text`, which must outlive the call it is passed to.
inline WGPUStringView wgpu_view(std::string_view text) { return {text.data(), text.size()}; }
// A view of a NUL-terminated `text`; null gives WebGPU's null view.
inline WGPUStringView wgpu_label(const char* text) { return {text, WGPU_STRLEN}; }

// A WebGPU message as a string; a null message is empty.
std::string message_text(WGPUStringView message);

// What the error scopes popped into it caught: the first error's text.
struct ErrorScopeResult {
  bool failed = false;
  std::string message;
};

// Pops one error scope of the current device and waits for it.
void pop_error_scope(ErrorScopeResult& result);

// Creates a render pipeline, trying five times with a growing pause while the device reports an
// internal or out-of-memory error (both fade as memory is freed); null after the last failure.
// `consequence` ends the final error ("" or ", skipping its draws").
WGPURenderPipeline create_render_pipeline_with_retry(const Logger& logger, const WGPURenderPipelineDescriptor& descriptor,
                                                     std::string_view label, std::string_view consequence);

Ref<WGPUBindGroupLayout> create_bind_group_layout(std::string_view label, const WGPUBindGroupLayoutEntry* entries,
                                                 size_t count);

// Bind group layout entries: a 2D depth texture, and a buffer of one binding type.
inline WGPUBindGroupLayoutEntry depth_texture_entry(uint32_t binding, WGPUShaderStage visibility, bool multisampled) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = visibility;
  entry.texture.sampleType = WGPUTextureSampleType_Depth;
  entry.texture.viewDimension = WGPUTextureViewDimension_2D;
  entry.texture.multisampled = multisampled ? 1 : 0;
  return entry;
}
inline WGPUBindGroupLayoutEntry buffer_entry(uint32_t binding, WGPUShaderStage visibility, WGPUBufferBindingType type) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = visibility;
  entry.buffer.type = type;
  return entry;
}

// A shader module of WGSL text.
Ref<WGPUShaderModule> create_wgsl_module(std::string_view code, std::string_view label);

// A pipeline of one module's "vs_main" and "fs_main" that draws a full-screen triangle into one
// colour target of `format`, with `blend` (none when null) and no depth; made with the retries above.
Ref<WGPURenderPipeline> create_full_screen_pipeline(const Logger& logger, std::string_view code,
                                                    std::string_view label, WGPUBindGroupLayout layout,
                                                    WGPUTextureFormat format, const WGPUBlendState* blend = nullptr);

// WGSL of a full-screen triangle's vertex stage "vs_main": a VertexOutput of the clip position and
// `uv`, the value of `uvExpression` over the corner's uvs[vi] (0..2, so 0..1 covers the target).
inline std::string full_screen_vertex_stage(std::string_view uvExpression) {
  std::string text = R"(struct VertexOutput {
  @builtin(position) position: vec4f,
  @location(0) uv: vec2f,
};
var<private> positions: array<vec2f, 3> = array<vec2f, 3>(vec2f(-1.0, 1.0), vec2f(-1.0, -3.0), vec2f(3.0, 1.0));
var<private> uvs: array<vec2f, 3> = array<vec2f, 3>(vec2f(0.0, 0.0), vec2f(0.0, 2.0), vec2f(2.0, 0.0));
@vertex
fn vs_main(@builtin(vertex_index) vi: u32) -> VertexOutput {
  var out: VertexOutput;
  out.position = vec4f(positions[vi], 0.0, 1.0);
  out.uv = )";
  text += uvExpression;
  text += R"(;
  return out;
}
)";
  return text;
}

// Begins a pass on one colour target that loads it or clears it to transparent black, and stores it.
WGPURenderPassEncoder begin_color_pass(WGPUCommandEncoder encoder, WGPUTextureView target, WGPULoadOp load,
                                       std::string_view label);

// Records one pass that clears `target` to transparent black and draws a full-screen triangle.
void draw_full_screen(WGPUCommandEncoder encoder, WGPUTextureView target, WGPURenderPipeline pipeline,
                      WGPUBindGroup bindGroup, std::string_view label);

}  // namespace nimbus::gfx
