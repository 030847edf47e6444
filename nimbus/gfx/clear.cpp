// EFB clear pipelines, their WGSL, and the clear executor's draw.
#include "nimbus/gfx/clear.h"

#include <fmt/format.h>

#include "nimbus/gfx/execute.h"
#include "nimbus/gfx/wgpu_helpers.h"
#include "nimbus/gpu.h"

namespace nimbus::gfx {
namespace {

// Generates the WGSL and the render pipeline for an EFB clear and records its draw. The shaders
// read no buffers or textures: the colour comes from the blend constant and the depth from the
// viewport, so one pipeline serves every clear value. generate_clear_wgsl and
// create_clear_pipeline must agree on which slots are written, and both derive that from the same
// config and layout. draw_clear then supplies the values and the rectangle.
constexpr const char* kClearVertexStage = R"(struct VertexOutput {
    @builtin(position) position: vec4<f32>,
};

var<private> pos: array<vec2<f32>, 3> = array<vec2<f32>, 3>(
    vec2<f32>(-1.0, 1.0),
    vec2<f32>(-1.0, -3.0),
    vec2<f32>(3.0, 1.0),
);

@vertex
fn vs_main(@builtin(vertex_index) index: u32) -> VertexOutput {
    var out: VertexOutput;
    out.position = vec4<f32>(pos[index], 0.0, 1.0);
    return out;
}
)";

}  // namespace

std::string generate_clear_wgsl(const clear::PipelineConfig& c, const RenderTargetLayout& layout) {
  std::string source = kClearVertexStage;
  std::string members;
  std::string statements;
  if (c.color || c.alpha) {
    members += fmt::format("    @location({}) color: vec4f,\n", 0);
    statements += "    out.color = vec4f(1.0);\n";
  }
  // Normals are cleared together with depth. With colour and depth set and a normals attachment in
  // slot 1, the struct holds color at location 0 and normal1 at location 1.
  for (uint32_t i = 0; i < layout.colorCount && i < kMaxColorSlots; ++i) {
    if (c.depth && layout.slots[i].kind == AttachmentKind::Normal) {
      members += fmt::format("    @location({0}) normal{0}: vec4f,\n", i);
      statements += fmt::format("    out.normal{} = vec4f(0.0);\n", i);
    }
  }
  if (!members.empty()) {
    source += fmt::format(
        "\nstruct FragmentOutput {{\n{0}}};\n@fragment\nfn fs_main() -> FragmentOutput {{\n    var out: "
        "FragmentOutput;\n{1}    return out;\n}}\n",
        members, statements);
  } else {
    // WGSL has no empty structs, so a clear without colour outputs gets an entry point that
    // returns nothing.
    source += "\n@fragment\nfn fs_main() {\n}\n";
  }
  return source;
}

WGPUColorWriteMask clear_write_mask(bool color, bool alpha) {
  if (color && alpha) {
    return WGPUColorWriteMask_All;
  }
  // Leaves the target's alpha as it was; the alpha-only case below likewise keeps the colour.
  if (color) {
    return WGPUColorWriteMask_Red | WGPUColorWriteMask_Green | WGPUColorWriteMask_Blue;
  }
  return alpha ? WGPUColorWriteMask_Alpha : WGPUColorWriteMask_None;
}

void create_clear_pipeline(CompiledPipeline& result, const clear::PipelineConfig& c, const RenderTargetLayout& L) {
  WGPUDevice device = gpu::device();
  const std::string code = generate_clear_wgsl(c, L);
  WGPUShaderSourceWGSL source{};
  source.chain.sType = WGPUSType_ShaderSourceWGSL;
  source.code = {code.data(), code.size()};
  WGPUShaderModuleDescriptor moduleDescriptor{};
  moduleDescriptor.nextInChain = &source.chain;
  moduleDescriptor.label = wgpu_label("EFB Clear Module");
  const auto module = Ref<WGPUShaderModule>::adopt(wgpuDeviceCreateShaderModule(device, &moduleDescriptor));
  // The layout has no bind group layouts, so the draw needs no bind groups set.
  WGPUPipelineLayoutDescriptor layoutDescriptor{};
  const auto layout = Ref<WGPUPipelineLayout>::adopt(wgpuDeviceCreatePipelineLayout(device, &layoutDescriptor));

  WGPUBlendState blend{};
  // The shader outputs 1.0, so the result is 1.0 * constant + old * 0, which is the constant
  // itself. Alpha works the same way with the constant's alpha.
  blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_Constant, WGPUBlendFactor_Zero};
  blend.alpha = blend.color;
  WGPUColorTargetState targets[kMaxColorSlots]{};
  for (uint32_t i = 0; i < L.colorCount && i < kMaxColorSlots; ++i) {
    targets[i].format = static_cast<WGPUTextureFormat>(L.slots[i].format);
    // Slots that are not cleared are still declared, because a pipeline's targets must match the
    // attachments of the pass; their mask keeps them unchanged.
    targets[i].writeMask =
        c.depth && L.slots[i].kind == AttachmentKind::Normal ? WGPUColorWriteMask_All : WGPUColorWriteMask_None;
  }
  targets[0].blend = &blend;
  // Replaces the mask the loop gave slot 0. Blending is set for this slot alone, so normals
  // receive the shader's zeros directly.
  targets[0].writeMask = clear_write_mask(c.color, c.alpha);
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = wgpu_label("fs_main");
  fragment.targetCount = L.colorCount;
  fragment.targets = targets;

  WGPUDepthStencilState depth{};
  if (L.depthFormat != 0) {
    depth.format = static_cast<WGPUTextureFormat>(L.depthFormat);
    depth.depthWriteEnabled = c.depth ? WGPUOptionalBool_True : WGPUOptionalBool_False;
    // The old depth must not reject any pixel. When depth is not cleared, the state is still
    // needed to match the pass, with writing turned off.
    depth.depthCompare = WGPUCompareFunction_Always;
    depth.stencilReadMask = 0xFFFFFFFF;
    depth.stencilWriteMask = 0xFFFFFFFF;
  }

  const std::string name = fmt::format("EFB Clear Pipeline (color {}, alpha {}, depth {})", c.color, c.alpha, c.depth);
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = {name.data(), name.size()};
  descriptor.layout = layout.get();
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = wgpu_label("vs_main");
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.depthStencil = L.depthFormat != 0 ? &depth : nullptr;
  descriptor.multisample.count = L.sampleCount;
  descriptor.multisample.mask = 0xFFFFFFFF;
  descriptor.fragment = &fragment;
  result.pipeline = Ref<WGPURenderPipeline>::adopt(wgpuDeviceCreateRenderPipeline(device, &descriptor));
  result.prepass.reset();
}

void draw_clear(const ClearDrawData& d, WGPURenderPassEncoder encoder, uint32_t width, uint32_t height) {
  if (!bind_pipeline(d.pipeline, encoder)) {
    return;
  }
  const WGPUColor constant{d.color[0], d.color[1], d.color[2], d.color[3]};
  wgpuRenderPassEncoderSetBlendConstant(encoder, &constant);
  // Equal near and far depths map the triangle's z of 0 to d.depth: for 0.25, 0.25 + 0 * (0.25 -
  // 0.25) = 0.25.
  wgpuRenderPassEncoderSetViewport(encoder, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height),
                                   d.depth, d.depth);
  // The casts rely on the recorded rectangle being non-negative: an x of -1 would become
  // 4294967295.
  wgpuRenderPassEncoderSetScissorRect(encoder, static_cast<uint32_t>(d.x), static_cast<uint32_t>(d.y),
                                      static_cast<uint32_t>(d.width), static_cast<uint32_t>(d.height));
  // The corners (-1, 1), (-1, -3) and (3, 1) enclose the whole -1 to 1 square, whose corner (1,
  // -1) lies on the long edge. No vertex buffer is needed.
  wgpuRenderPassEncoderDraw(encoder, 3, 1, 0, 0);
}

}  // namespace nimbus::gfx
