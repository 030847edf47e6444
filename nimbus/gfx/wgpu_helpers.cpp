// Small WebGPU pieces the graphics passes share.
#include "nimbus/gfx/wgpu_helpers.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "nimbus/gpu.h"

namespace nimbus::gfx {

// Wraps WebGPU object creation, error reporting and single-target passes on the current device.
// Pipeline creation runs inside two error scopes, whose results are waited for on the spot to
// decide between returning, retrying and giving up. The full-screen helpers build on each other: a
// shader module feeds a pipeline made with those retries, and the draw helper records it in a
// colour pass. Scope pushes and pops must stay paired.
std::string message_text(WGPUStringView message) {
  if (message.data == nullptr) return {};
  return message.length == WGPU_STRLEN ? std::string(message.data) : std::string(message.data, message.length);
}

void pop_error_scope(ErrorScopeResult& result) {
  WGPUPopErrorScopeCallbackInfo callback{};
  // In this mode the callback runs only inside the wgpuInstanceWaitAny below. The unlimited wait
  // therefore keeps `result`, passed by address, alive until it has been written.
  callback.mode = WGPUCallbackMode_WaitAnyOnly;
  callback.callback = [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message, void* user,
                         void*) {
    auto* r = static_cast<ErrorScopeResult*>(user);
    // A result that already failed is kept, so the first scope popped supplies the message.
    if (status != WGPUPopErrorScopeStatus_Success || type == WGPUErrorType_NoError || r->failed) return;
    r->failed = true;
    r->message = message_text(message);
  };
  callback.userdata1 = &result;
  WGPUFutureWaitInfo wait{};
  wait.future = wgpuDevicePopErrorScope(gpu::device(), callback);
  wgpuInstanceWaitAny(gpu::instance(), 1, &wait, UINT64_MAX);
}

WGPURenderPipeline create_render_pipeline_with_retry(const Logger& logger, const WGPURenderPipelineDescriptor& descriptor,
                                                     std::string_view label, std::string_view consequence) {
  constexpr uint32_t kAttempts = 5;
  for (uint32_t attempt = 1;; ++attempt) {
    // Scopes form a stack, so the first pop reads the internal filter and the second the
    // out-of-memory one. A validation error matches neither: it is not retried, and the pipeline
    // is returned as created.
    wgpuDevicePushErrorScope(gpu::device(), WGPUErrorFilter_OutOfMemory);
    wgpuDevicePushErrorScope(gpu::device(), WGPUErrorFilter_Internal);
    WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(gpu::device(), &descriptor);
    // Made anew for each attempt, because `failed` is never set back to false.
    ErrorScopeResult result;
    pop_error_scope(result);
    pop_error_scope(result);
    if (!result.failed) return pipeline;
    // WebGPU can return an object even when creation failed, and its reference has to be given
    // back before the next try.
    if (pipeline != nullptr) wgpuRenderPipelineRelease(pipeline);
    if (attempt == kAttempts) {
      log(logger, LogLevel::Error, "Pipeline '{}' failed after {} attempts{}: {}", label, kAttempts, consequence,
          result.message);
      return nullptr;
    }
    log(logger, LogLevel::Warning,
        "Pipeline '{}' creation failed with an internal/out-of-memory error (attempt {}), retrying: {}", label, attempt,
        result.message);
    // The pause doubles: 20, 40, 80, then 160 ms, so five failures block the calling thread for at
    // least 300 ms in pauses. The fifth returns before reaching this line.
    std::this_thread::sleep_for(std::chrono::milliseconds(20u << (attempt - 1)));
  }
}

Ref<WGPUBindGroupLayout> create_bind_group_layout(std::string_view label, const WGPUBindGroupLayoutEntry* entries,
                                                 size_t count) {
  WGPUBindGroupLayoutDescriptor descriptor{};
  descriptor.label = wgpu_view(label);
  descriptor.entryCount = count;
  descriptor.entries = entries;
  return Ref<WGPUBindGroupLayout>::adopt(wgpuDeviceCreateBindGroupLayout(gpu::device(), &descriptor));
}

Ref<WGPUShaderModule> create_wgsl_module(std::string_view code, std::string_view label) {
  WGPUShaderSourceWGSL source{};
  // The chained struct is recognised by this tag alone, so it must match the WGSL source type.
  source.chain.sType = WGPUSType_ShaderSourceWGSL;
  source.code = wgpu_view(code);
  WGPUShaderModuleDescriptor descriptor{};
  descriptor.nextInChain = &source.chain;
  descriptor.label = wgpu_view(label);
  return Ref<WGPUShaderModule>::adopt(wgpuDeviceCreateShaderModule(gpu::device(), &descriptor));
}

Ref<WGPURenderPipeline> create_full_screen_pipeline(const Logger& logger, std::string_view code,
                                                    std::string_view label, WGPUBindGroupLayout layout,
                                                    WGPUTextureFormat format, const WGPUBlendState* blend) {
  // The module and the pipeline layout are needed only for creation; these local references go on
  // return, and the pipeline keeps what it uses.
  const Ref<WGPUShaderModule> module = create_wgsl_module(code, label);
  WGPUPipelineLayoutDescriptor pipelineLayout{};
  pipelineLayout.bindGroupLayoutCount = 1;
  pipelineLayout.bindGroupLayouts = &layout;
  const auto pl = Ref<WGPUPipelineLayout>::adopt(wgpuDeviceCreatePipelineLayout(gpu::device(), &pipelineLayout));
  WGPUColorTargetState target{};
  target.format = format;
  target.blend = blend;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = wgpu_view("fs_main");
  fragment.targetCount = 1;
  fragment.targets = &target;
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = wgpu_view(label);
  descriptor.layout = pl.get();
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = wgpu_view("vs_main");
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.multisample.count = 1;
  // The zeroed descriptor would leave the mask at 0, which discards every sample.
  descriptor.multisample.mask = 0xFFFFFFFF;
  descriptor.fragment = &fragment;
  return Ref<WGPURenderPipeline>::adopt(create_render_pipeline_with_retry(logger, descriptor, label, ""));
}

// The caller must end and release the returned pass. The clear value matters only when `load` is
// WGPULoadOp_Clear.
WGPURenderPassEncoder begin_color_pass(WGPUCommandEncoder encoder, WGPUTextureView target, WGPULoadOp load,
                                       std::string_view label) {
  WGPURenderPassColorAttachment attachment{};
  attachment.view = target;
  // Zero would name slice 0, which WebGPU accepts only for 3D views; a 2D target needs the
  // undefined value.
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  attachment.loadOp = load;
  attachment.storeOp = WGPUStoreOp_Store;
  attachment.clearValue = {0, 0, 0, 0};
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = wgpu_view(label);
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &attachment;
  return wgpuCommandEncoderBeginRenderPass(encoder, &descriptor);
}

void draw_full_screen(WGPUCommandEncoder encoder, WGPUTextureView target, WGPURenderPipeline pipeline,
                      WGPUBindGroup bindGroup, std::string_view label) {
  WGPURenderPassEncoder pass = begin_color_pass(encoder, target, WGPULoadOp_Clear, label);
  wgpuRenderPassEncoderSetPipeline(pass, pipeline);
  wgpuRenderPassEncoderSetBindGroup(pass, 0, bindGroup, 0, nullptr);
  // No vertex buffer is bound: the shader picks corners by vertex index. The corners (-1,1),
  // (-1,-3) and (3,1) cover the whole clip square, and what lies outside is clipped.
  wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
}

}  // namespace nimbus::gfx
