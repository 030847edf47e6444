// The test triangle pipeline.
#include "tests/nimbus/gfx/triangle_pipeline.h"

namespace nimbus::gfx::test {

// Returns an owned pipeline with one colour target, taken from the layout's slot 0. WebGPU accepts
// it only in a pass whose colour format, depth format and sample count match, so all three come
// from the layout.
Ref<WGPURenderPipeline> make_triangle_pipeline(WGPUDevice device, const RenderTargetLayout& layout) {
  const char* code = R"(
@vertex fn vs(@location(0) p: vec2f) -> @builtin(position) vec4f { return vec4f(p, 0.5, 1.0); }
@fragment fn fs() -> @location(0) vec4f { return vec4f(0.0, 1.0, 0.0, 1.0); })";
  WGPUShaderSourceWGSL source{};
  source.chain.sType = WGPUSType_ShaderSourceWGSL;
  source.code = {code, WGPU_STRLEN};
  WGPUShaderModuleDescriptor moduleDescriptor{};
  // The descriptors link to one another through pointers to locals. They only need to live until
  // the create call that reads them has returned.
  moduleDescriptor.nextInChain = &source.chain;
  const auto module = Ref<WGPUShaderModule>::adopt(wgpuDeviceCreateShaderModule(device, &moduleDescriptor));
  WGPUPipelineLayoutDescriptor layoutDescriptor{};
  const auto pipelineLayout =
      Ref<WGPUPipelineLayout>::adopt(wgpuDeviceCreatePipelineLayout(device, &layoutDescriptor));
  WGPUVertexAttribute attribute{};
  attribute.format = WGPUVertexFormat_Float32x2;
  WGPUVertexBufferLayout buffer{};
  buffer.stepMode = WGPUVertexStepMode_Vertex;
  // One vertex is two 4-byte floats, so the stride is 8. Offset and shader location keep their
  // zero values, which matches location 0 in the vertex shader.
  buffer.arrayStride = 8;
  buffer.attributeCount = 1;
  buffer.attributes = &attribute;
  WGPUColorTargetState target{};
  target.format = static_cast<WGPUTextureFormat>(layout.slots[0].format);
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = {"fs", WGPU_STRLEN};
  fragment.targetCount = 1;
  fragment.targets = &target;
  // The depth state is needed even though depth plays no part in the result: a pipeline used in a
  // pass with a depth attachment must name its format.
  WGPUDepthStencilState depth{};
  depth.format = static_cast<WGPUTextureFormat>(layout.depthFormat);
  depth.depthWriteEnabled = WGPUOptionalBool_False;
  depth.depthCompare = WGPUCompareFunction_Always;
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.layout = pipelineLayout.get();
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = {"vs", WGPU_STRLEN};
  descriptor.vertex.bufferCount = 1;
  descriptor.vertex.buffers = &buffer;
  // The cull mode is left at zero, which means no culling, so triangles of either winding are
  // drawn.
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.depthStencil = &depth;
  descriptor.multisample.count = layout.sampleCount;
  descriptor.multisample.mask = 0xFFFFFFFF;
  descriptor.fragment = &fragment;
  return Ref<WGPURenderPipeline>::adopt(wgpuDeviceCreateRenderPipeline(device, &descriptor));
}

}  // namespace nimbus::gfx::test
