// Small WebGPU pieces the graphics passes share: string views, error scopes, pipeline creation
// with retries and the full-screen triangle pass.
#pragma once

#include <string>
#include <string_view>

#include <webgpu/webgpu.h>

#include "nimbus/log.h"

namespace nimbus::gfx {

// A view of `text`, which must outlive the call it is passed to.
inline WGPUStringView wgpu_view(std::string_view text) { return {text.data(), text.size()}; }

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

// Records one pass that clears `target` to transparent black and draws a full-screen triangle.
void draw_full_screen(WGPUCommandEncoder encoder, WGPUTextureView target, WGPURenderPipeline pipeline,
                      WGPUBindGroup bindGroup, std::string_view label);

}  // namespace nimbus::gfx
