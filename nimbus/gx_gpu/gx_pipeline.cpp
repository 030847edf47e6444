// GX bind groups, render-pipeline creation and compilation, and the encoding of GX draws.
#include "nimbus/gx_gpu/gx_pipeline.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "nimbus/gfx/bind_group_cache.h"
#include "nimbus/gfx/execute.h"
#include "nimbus/gx_gpu/gx_textures.h"
#include "nimbus/gfx/pipeline_cache.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gx_gpu/texture_binding.h"
#include "nimbus/gfx/wgpu_helpers.h"
#include "nimbus/gpu.h"
#include "nimbus/gx/shader_gen.h"
#include "nimbus/log.h"

namespace nimbus::gx {
namespace {

// Turns GX fixed-function state into WebGPU render pipelines and replays recorded GX draws with
// them. initialize_pipelines builds the layouts and placeholder objects in g_shared, which
// pipeline creation and texture bind groups read, so it has to run before either. build_pipeline
// picks the variants a configuration needs, compiles a shader for each under an error scope and
// returns a main pipeline, with an alpha pre-pass where one is needed. texture_bind_group gives a
// draw a cache key instead of a pointer; encode_draw looks up that key and the pipeline handle,
// and skips the draw when either lookup fails.
constexpr Logger kGxPipelineLog{"nimbus::gx"};
constexpr Logger kPipelineLog{"nimbus::gx::pipeline"};

using gfx::Ref;

// Written by initialize_pipelines and shutdown_pipelines, which run while no pipeline is created
// and no pass is encoded; read by the creating threads and the render worker in between.
struct Shared {
  Ref<WGPUBindGroupLayout> textureLayout;
  Ref<WGPUSampler> emptySampler;
  Ref<WGPUTexture> emptyTexture;
  Ref<WGPUTextureView> emptyView;
  Ref<WGPUBindGroup> emptyBindGroup;
  Ref<WGPUPipelineLayout> pipelineLayout;
  bool available = false;  // the device offers the immediate data GX shaders declare
};
Shared g_shared;

// Render worker only (and initialize_pipelines, before it encodes): a draw skipped for a bind group
// that was no longer cached is reported once per device.
bool g_missingBindGroupLogged = false;

WGPUStringView view(const char* text) { return {text, WGPU_STRLEN}; }

// Codes 2 and 3 mean the destination colour here but the source colour in destination_factor, so
// the two tables cannot be merged: code 2 gives Dst here and Src there. Codes 4 to 7 agree in
// both, which choose_variants relies on when it tests either factor for 4 or 5.
WGPUBlendFactor source_factor(uint32_t f) {
  static constexpr WGPUBlendFactor kFactors[] = {
      WGPUBlendFactor_Zero,     WGPUBlendFactor_One,      WGPUBlendFactor_Dst,      WGPUBlendFactor_OneMinusDst,
      WGPUBlendFactor_SrcAlpha, WGPUBlendFactor_OneMinusSrcAlpha, WGPUBlendFactor_DstAlpha,
      WGPUBlendFactor_OneMinusDstAlpha};
  if (f >= 8) log_fatal(kGxPipelineLog, "invalid blend factor {}", f);
  return kFactors[f];
}

WGPUBlendFactor destination_factor(uint32_t f) {
  static constexpr WGPUBlendFactor kFactors[] = {
      WGPUBlendFactor_Zero,     WGPUBlendFactor_One,      WGPUBlendFactor_Src,      WGPUBlendFactor_OneMinusSrc,
      WGPUBlendFactor_SrcAlpha, WGPUBlendFactor_OneMinusSrcAlpha, WGPUBlendFactor_DstAlpha,
      WGPUBlendFactor_OneMinusDstAlpha};
  if (f >= 8) log_fatal(kGxPipelineLog, "invalid blend factor {}", f);
  return kFactors[f];
}

// Less and greater are swapped against the GX codes: GX code 1 is "less" and becomes Greater, 3
// becomes GreaterEqual and 6 LessEqual. describe_pipeline negates the depth bias to match, so the
// depth direction can only be changed in both places together.
WGPUCompareFunction depth_function(uint32_t f) {
  static constexpr WGPUCompareFunction kFunctions[] = {
      WGPUCompareFunction_Never,   WGPUCompareFunction_Greater,  WGPUCompareFunction_Equal,
      WGPUCompareFunction_GreaterEqual, WGPUCompareFunction_Less, WGPUCompareFunction_NotEqual,
      WGPUCompareFunction_LessEqual, WGPUCompareFunction_Always};
  if (f >= 8) log_fatal(kGxPipelineLog, "invalid depth fn {}", f);
  return kFunctions[f];
}

WGPUBlendComponent blend_component(WGPUBlendOperation op, WGPUBlendFactor src, WGPUBlendFactor dst) {
  WGPUBlendComponent c{};
  c.operation = op;
  c.srcFactor = src;
  c.dstFactor = dst;
  return c;
}

// Blending cannot combine bits, so each logic op is approximated as source * factor + destination
// * factor. The result fits channels that are 0 or 1 best: op 7 (or) computes s + d * (1 - s),
// which gives 1 for s = d = 1 but 0.75 for s = d = 0.5. Codes that share a case get the same
// approximation.
WGPUBlendComponent logic_blend(uint32_t logicOp) {
  using F = WGPUBlendFactor;
  F src;
  F dst;
  switch (logicOp) {
    case 0: src = WGPUBlendFactor_Zero, dst = WGPUBlendFactor_Zero; break;
    case 1:
    case 9: src = WGPUBlendFactor_Zero, dst = WGPUBlendFactor_Src; break;
    case 2:
    case 8:
    case 10: src = WGPUBlendFactor_OneMinusDst, dst = WGPUBlendFactor_Zero; break;
    case 3:
    case 11: src = WGPUBlendFactor_One, dst = WGPUBlendFactor_Zero; break;
    case 4: src = WGPUBlendFactor_Zero, dst = WGPUBlendFactor_OneMinusSrc; break;
    case 5:
    case 13: src = WGPUBlendFactor_Zero, dst = WGPUBlendFactor_One; break;
    case 6:
    case 14: src = WGPUBlendFactor_OneMinusDst, dst = WGPUBlendFactor_OneMinusSrc; break;
    case 7: src = WGPUBlendFactor_One, dst = WGPUBlendFactor_OneMinusSrc; break;
    case 12: src = WGPUBlendFactor_OneMinusSrc, dst = WGPUBlendFactor_Zero; break;
    case 15: src = WGPUBlendFactor_One, dst = WGPUBlendFactor_One; break;
    default: log_fatal(kGxPipelineLog, "unsupported logic op {}", logicOp);
  }
  return blend_component(WGPUBlendOperation_Add, src, dst);
}

// Only the two source-alpha factors move to the shader's second output; the others stay as they
// are. Blending then takes its alpha from that output, which leaves the first output's alpha free
// for the value written to the target.
WGPUBlendFactor dual_source(WGPUBlendFactor f) {
  if (f == WGPUBlendFactor_SrcAlpha) return WGPUBlendFactor_Src1Alpha;
  if (f == WGPUBlendFactor_OneMinusSrcAlpha) return WGPUBlendFactor_OneMinusSrc1Alpha;
  return f;
}

// Closes the scope create_pipeline_variant pushed, so it has to run once for every push, even with
// a null pipeline. WebGPU can return a non-null handle for an object that failed validation; the
// scope's result therefore decides, and a failed handle is released here.
WGPURenderPipeline finish_pipeline_creation(WGPURenderPipeline pipeline, const std::string& label) {
  gfx::ErrorScopeResult result;
  gfx::pop_error_scope(result);
  if (!result.failed) return pipeline;
  if (log_enabled(LogLevel::Error)) {
    log(kPipelineLog, LogLevel::Error, "{} failed, skipping its draws: {}", label, result.message);
  }
  if (pipeline != nullptr) wgpuRenderPipelineRelease(pipeline);
  return nullptr;
}

WGPURenderPipeline create_pipeline_variant(const PipelineConfig& config, const gfx::RenderTargetLayout& layout,
                                           uint64_t handle, const PipelineVariant& variant, const char* pass) {
  // Pushed before the shader module is made, so that errors in the WGSL are caught by the same
  // scope as errors in the pipeline.
  wgpuDevicePushErrorScope(gpu::device(), WGPUErrorFilter_Validation);
  WGPUShaderModule module = create_shader(config.shader, layout, variant.mode);
  // The pass name keeps the two variants of one configuration apart, in messages and as dump file
  // names: both share the handle and differ only in "alpha" or "main".
  const std::string label = fmt::format("GX Pipeline {:x} {}", handle, pass);
  const char* dump = std::getenv("NIMBUS_SHADER_DUMP");
  if (dump != nullptr && dump[0] != '\0') {
    // create_shader returns just the module, so the text is generated a second time from the same
    // key, mode and normal location. A file that cannot be opened is passed over, and the pipeline
    // is created all the same.
    const std::string text = build_shader(config.shader, variant.mode, normal_location(layout));
    const std::string path = fmt::format("{}/{}.wgsl", dump, label);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  // The module's reference goes to create_render_pipeline, which releases it on each path;
  // releasing it here too would drop it twice.
  WGPURenderPipeline pipeline = create_render_pipeline(config, layout, variant, module, label);
  return finish_pipeline_creation(pipeline, label);
}

}  // namespace

// ---- Shared objects ------------------------------------------------------------------------------------

void initialize_pipelines() {
  g_missingBindGroupLogged = false;
  WGPUDevice device = gpu::device();
  gfx::initialize_gx_textures();
  const gfx::SharedResources& core = gfx::shared_resources();
  set_uniform_alignment(core.limits.minUniformBufferOffsetAlignment);

  // Map i takes binding 2i for its texture and 2i + 1 for its sampler, so map 3 uses 6 and 7. The
  // placeholder group below and texture_bind_group fill their entries by the same rule and have to
  // change with it.
  WGPUBindGroupLayoutEntry entries[16]{};
  for (uint32_t i = 0; i < 8; ++i) {
    WGPUBindGroupLayoutEntry& texture = entries[2 * i];
    texture.binding = 2 * i;
    texture.visibility = WGPUShaderStage_Fragment;
    texture.texture.sampleType = WGPUTextureSampleType_Float;
    texture.texture.viewDimension = WGPUTextureViewDimension_2D;
    WGPUBindGroupLayoutEntry& sampler = entries[2 * i + 1];
    sampler.binding = 2 * i + 1;
    sampler.visibility = WGPUShaderStage_Fragment;
    sampler.sampler.type = WGPUSamplerBindingType_Filtering;
  }
  WGPUBindGroupLayoutDescriptor layoutDescriptor{};
  layoutDescriptor.label = view("GX Texture Bind Group Layout");
  layoutDescriptor.entryCount = 16;
  layoutDescriptor.entries = entries;
  g_shared.textureLayout = Ref<WGPUBindGroupLayout>::adopt(wgpuDeviceCreateBindGroupLayout(device, &layoutDescriptor));

  WGPUSamplerDescriptor sampler{};
  sampler.label = view("Empty sampler");
  sampler.lodMinClamp = 0.0f;
  sampler.lodMaxClamp = 32.0f;
  sampler.maxAnisotropy = 1;
  g_shared.emptySampler = Ref<WGPUSampler>::adopt(gfx::find_or_create_sampler(sampler));

  // Nothing is uploaded to this texture and it has no copy usage; WebGPU clears textures before
  // their first use, so sampling it gives zero in all four channels.
  WGPUTextureDescriptor texture{};
  texture.label = view("Empty texture");
  texture.size = {1, 1, 1};
  texture.format = WGPUTextureFormat_RGBA8Unorm;
  texture.usage = WGPUTextureUsage_TextureBinding;
  texture.mipLevelCount = 1;
  texture.sampleCount = 1;
  g_shared.emptyTexture = Ref<WGPUTexture>::adopt(wgpuDeviceCreateTexture(device, &texture));
  g_shared.emptyView = Ref<WGPUTextureView>::adopt(wgpuTextureCreateView(g_shared.emptyTexture.get(), nullptr));

  WGPUBindGroupEntry groupEntries[16]{};
  // A WebGPU bind group has to supply every binding its layout declares, so the one view and the
  // one sampler are repeated in all eight slots.
  for (uint32_t i = 0; i < 8; ++i) {
    groupEntries[2 * i].binding = 2 * i;
    groupEntries[2 * i].textureView = g_shared.emptyView.get();
    groupEntries[2 * i].size = WGPU_WHOLE_SIZE;
    groupEntries[2 * i + 1].binding = 2 * i + 1;
    groupEntries[2 * i + 1].sampler = g_shared.emptySampler.get();
    groupEntries[2 * i + 1].size = WGPU_WHOLE_SIZE;
  }
  WGPUBindGroupDescriptor group{};
  group.label = view("GX Empty Texture Bind Group");
  group.layout = g_shared.textureLayout.get();
  group.entryCount = 16;
  group.entries = groupEntries;
  g_shared.emptyBindGroup = Ref<WGPUBindGroup>::adopt(wgpuDeviceCreateBindGroup(device, &group));

  WGPULimits limits{};
  wgpuDeviceGetLimits(device, &limits);
  // encode_draw sets kImmediateSize bytes for each draw, and a pipeline layout that asks for more
  // than the device's limit would not validate.
  g_shared.available = limits.maxImmediateSize >= kImmediateSize;
  if (!g_shared.available) {
    log(kGxPipelineLog, LogLevel::Error, "GX pipelines need {} bytes of immediate data; the device offers {}: GX draws are skipped",
        kImmediateSize, limits.maxImmediateSize);
    return;
  }
  // The position in this array is the group number. encode_draw sets the uniforms as group 1 and
  // the textures as group 2, so reordering the array would break those calls.
  const WGPUBindGroupLayout groups[3] = {core.staticBindGroupLayout.get(), core.uniformBindGroupLayout.get(),
                                         g_shared.textureLayout.get()};
  WGPUPipelineLayoutDescriptor pipelineLayout{};
  pipelineLayout.label = view("GX Pipeline Layout");
  pipelineLayout.bindGroupLayoutCount = 3;
  pipelineLayout.bindGroupLayouts = groups;
  pipelineLayout.immediateSize = kImmediateSize;
  g_shared.pipelineLayout = Ref<WGPUPipelineLayout>::adopt(wgpuDeviceCreatePipelineLayout(device, &pipelineLayout));
}

void shutdown_pipelines() {
  gfx::shutdown_texture_binding();
  // Assigning a fresh Shared releases all the references and clears `available`. From here on
  // empty_texture_bind_group returns null and create_render_pipeline refuses to create anything
  // until the next start-up.
  g_shared = Shared{};
}

// The caller gets a borrowed pointer, which g_shared keeps alive until shutdown_pipelines.
WGPUBindGroup empty_texture_bind_group() { return g_shared.emptyBindGroup.get(); }

uint64_t texture_bind_group(const ShaderInfo& info) {
  const uint32_t maps = info.texMaps | info.indTexMaps;
  // Key 0 is reserved for "no textures": encode_draw then looks nothing up and leaves group 2 as
  // it is.
  if (maps == 0) return 0;
  WGPUBindGroupEntry entries[16];
  std::memset(entries, 0, sizeof(entries));  // hashed as raw memory, gaps included
  // The entries hold bare pointers, so these references keep the samplers alive until the group
  // has been found or created.
  gfx::Ref<WGPUSampler> samplers[8];
  for (uint32_t i = 0; i < 8; ++i) {
    const gfx::BoundTexture& slot = gfx::bound_texture(i);
    // A slot the shader does not sample gets the placeholder even when a texture is bound there,
    // so draws that differ only in unused slots share one key. With maps = 0b101 only slots 0 and
    // 2 are looked at. A sampled slot without a texture or view gets the placeholder too, as the
    // layout needs an entry.
    const bool bound = (maps & (1u << i)) != 0 && slot.texture != nullptr && slot.texture->sampleView;
    entries[2 * i].binding = 2 * i;
    entries[2 * i].textureView = bound ? slot.texture->sampleView.get() : g_shared.emptyView.get();
    entries[2 * i].size = WGPU_WHOLE_SIZE;
    WGPUSampler sampler = g_shared.emptySampler.get();
    if (bound) {
      const WGPUSamplerDescriptor descriptor =
          gfx::make_sampler_descriptor({slot.texture.get(), slot.binding.mode0, slot.binding.mode1});
      samplers[i] = Ref<WGPUSampler>::adopt(gfx::find_or_create_sampler(descriptor));
      sampler = samplers[i].get();
    }
    entries[2 * i + 1].binding = 2 * i + 1;
    entries[2 * i + 1].sampler = sampler;
    entries[2 * i + 1].size = WGPU_WHOLE_SIZE;
  }
  WGPUBindGroupDescriptor group{};
  group.label = view("GX Texture Bind Group");
  group.layout = g_shared.textureLayout.get();
  group.entryCount = 16;
  group.entries = entries;
  return gfx::find_or_create_bind_group(group);
}

// ---- Pipeline state ------------------------------------------------------------------------------------

PipelineState describe_pipeline(const PipelineConfig& c, const gfx::RenderTargetLayout& layout,
                                const PipelineVariant& variant, bool coreFeatures) {
  PipelineState s;
  // With the depth test off, each fragment passes and nothing is written to depth, even when the
  // variant asks for depth writes.
  s.depthCompare = c.depthTest != 0 ? depth_function(c.depthFunc) : WGPUCompareFunction_Always;
  s.depthWrite = c.depthTest != 0 && variant.depthWrite != 0;
  s.hasDepth = layout.depthFormat != 0;
  const float bias = -c.depthBiasConstant;
  // WebGPU takes an integer bias, so the negated value is rounded away from zero. A constant of
  // 0.25 becomes -0.25 and then -1; plain truncation would turn it into 0 and lose the offset.
  s.depthBias = static_cast<int32_t>(bias < 0.0f ? std::floor(bias) : std::ceil(bias));
  s.depthBiasSlopeScale = -c.depthBiasSlope;
  // WebGPU's compatibility level accepts no bias clamp other than 0, so the value is dropped where
  // the core features are absent.
  s.depthBiasClamp = coreFeatures ? c.depthBiasClamp : 0.0f;

  switch (c.blendMode) {
    // create_render_pipeline attaches a blend state to target 0 in each case, so "no blending" is
    // written as source * 1 + destination * 0.
    case 0: s.color = blend_component(WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero); break;
    case 1:
      s.color = blend_component(WGPUBlendOperation_Add, source_factor(c.blendSrcFactor),
                                destination_factor(c.blendDstFactor));
      break;
    case 2: s.color = logic_blend(c.logicOp); break;
    case 3:
      // ReverseSubtract computes destination minus source: a source of 0.25 over a destination of
      // 0.75 leaves 0.5.
      s.color = blend_component(WGPUBlendOperation_ReverseSubtract, WGPUBlendFactor_One, WGPUBlendFactor_One);
      break;
    default: log_fatal(kGxPipelineLog, "unsupported blend mode {}", c.blendMode);
  }
  if (variant.mode == kOutputDualSource) {
    s.color.srcFactor = dual_source(s.color.srcFactor);
    s.color.dstFactor = dual_source(s.color.dstFactor);
  }
  // 0xFFFFFFFF means no constant alpha, and alpha then blends like colour. Otherwise the stored
  // alpha is the shader's alpha times the blend constant that encode_draw sets, and the old value
  // is ignored. With a shader alpha of 1 and a constant of 128 / 255, about 0.502 is stored.
  s.alpha = c.dstAlpha == 0xFFFFFFFF
                ? s.color
                : blend_component(WGPUBlendOperation_Add, WGPUBlendFactor_Constant, WGPUBlendFactor_Zero);

  s.targetCount = layout.colorCount;
  for (uint32_t i = 0; i < layout.colorCount && i < gfx::kMaxColorSlots; ++i) {
    if (i == 0) {
      uint32_t mask = variant.colorWrite != 0 ? WGPUColorWriteMask_Red | WGPUColorWriteMask_Green | WGPUColorWriteMask_Blue : 0;
      if (variant.alphaWrite != 0) mask |= WGPUColorWriteMask_Alpha;
      s.writeMasks[0] = mask;
    } else {
      // Normals are written only by draws that also write depth, so they keep describing the
      // surface that owns the depth value. The alpha pre-pass has depth writes off and so leaves
      // them alone as well. Attachments of other kinds are masked out after slot 0.
      s.writeMasks[i] =
          layout.slots[i].kind == gfx::AttachmentKind::Normal && s.depthWrite ? WGPUColorWriteMask_All : WGPUColorWriteMask_None;
    }
  }
  switch (c.cullMode) {
    case 0: s.cullMode = WGPUCullMode_None; break;
    case 1: s.cullMode = WGPUCullMode_Front; break;
    case 2: s.cullMode = WGPUCullMode_Back; break;
    case 3: s.valid = false; break;  // culls everything: the draw path records no such draws
    default: log_fatal(kGxPipelineLog, "unsupported cull mode {}", c.cullMode);
  }
  return s;
}

VariantChoice choose_variants(const PipelineConfig& c, uint32_t colorTargets, bool dualSource) {
  VariantChoice choice;
  choice.main = {kOutputNormal, c.colorWrite, c.alphaWrite, c.depthWrite};
  // The normal shader output is enough when no alpha is written or no constant is set. It is also
  // enough for a constant of 0, because the alpha blend multiplies by the constant and gives 0
  // whatever alpha the shader outputs.
  if (c.alphaWrite == 0 || c.dstAlpha == 0 || c.dstAlpha == 0xFFFFFFFF) return choice;
  const auto sourceAlpha = [](uint32_t f) { return f == 4 || f == 5; };
  // When the colour blend does not read the source alpha (codes 4 and 5 in both factor tables),
  // the shader can output an opaque alpha in its place, and a single pass writes both the colour
  // and the constant.
  if (c.colorWrite == 0 || c.blendMode != 1 || !(sourceAlpha(c.blendSrcFactor) || sourceAlpha(c.blendDstFactor))) {
    choice.main.mode = kOutputOpaqueAlpha;
  } else if (dualSource && colorTargets == 1) {
    // WebGPU allows dual-source blending with a single colour target only, hence the count in the
    // condition.
    choice.main.mode = kOutputDualSource;
  } else {
    // Last resort: two passes over the same geometry. The first writes only alpha, with colour and
    // depth off, and the main pass then blends colour with the true source alpha and leaves the
    // stored alpha untouched. If the main pass came first, its depth writes could make a strict
    // test such as Greater reject the alpha pass.
    choice.alpha = PipelineVariant{kOutputOpaqueAlpha, 0, c.alphaWrite, 0};
    choice.main.alphaWrite = 0;
  }
  return choice;
}

WGPURenderPipeline create_render_pipeline(const PipelineConfig& config, const gfx::RenderTargetLayout& layout,
                                          const PipelineVariant& variant, WGPUShaderModule module,
                                          const std::string& label) {
  const PipelineState s = describe_pipeline(config, layout, variant, gpu::has_core_features());
  // The module's reference already belongs to this function, so it is released on this early exit
  // too. A missing pipeline layout returns without a message of its own, since
  // initialize_pipelines has already logged the reason.
  if (!s.valid || !g_shared.pipelineLayout) {
    if (!s.valid) log(kGxPipelineLog, LogLevel::Error, "Pipeline '{}' culls every face; it is not created", label);
    if (module != nullptr) wgpuShaderModuleRelease(module);
    return nullptr;
  }
  WGPUDepthStencilState depth{};
  depth.format = static_cast<WGPUTextureFormat>(layout.depthFormat);
  depth.depthWriteEnabled = s.depthWrite ? WGPUOptionalBool_True : WGPUOptionalBool_False;
  depth.depthCompare = s.depthCompare;
  depth.stencilReadMask = 0xFFFFFFFF;
  depth.stencilWriteMask = 0xFFFFFFFF;
  depth.depthBias = s.depthBias;
  depth.depthBiasSlopeScale = s.depthBiasSlopeScale;
  depth.depthBiasClamp = s.depthBiasClamp;

  WGPUBlendState blend{s.color, s.alpha};
  WGPUColorTargetState targets[gfx::kMaxColorSlots]{};
  for (uint32_t i = 0; i < s.targetCount; ++i) {
    targets[i].format = static_cast<WGPUTextureFormat>(layout.slots[i].format);
    // Only target 0 blends; the further targets, such as normals, are overwritten because mixing
    // their values would be meaningless.
    targets[i].blend = i == 0 ? &blend : nullptr;
    targets[i].writeMask = s.writeMasks[i];
  }
  WGPUFragmentState fragment{};
  fragment.module = module;
  fragment.entryPoint = view("fs_main");
  fragment.targetCount = s.targetCount;
  fragment.targets = targets;

  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = {label.c_str(), label.size()};
  descriptor.layout = g_shared.pipelineLayout.get();
  descriptor.vertex.module = module;
  descriptor.vertex.entryPoint = view("vs_main");
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  // Cull codes 1 and 2 map to Front and Back relative to this winding, so changing one without the
  // other would cull the opposite faces.
  descriptor.primitive.frontFace = WGPUFrontFace_CW;
  descriptor.primitive.cullMode = s.cullMode;
  descriptor.depthStencil = s.hasDepth ? &depth : nullptr;
  descriptor.multisample.count = layout.sampleCount;
  descriptor.multisample.mask = 0xFFFFFFFF;
  descriptor.fragment = &fragment;

  WGPURenderPipeline pipeline =
      gfx::create_render_pipeline_with_retry(kGxPipelineLog, descriptor, label, ", skipping its draws");
  // The created pipeline keeps what it needs of the module, so this reference can go whether or
  // not creation worked.
  if (module != nullptr) wgpuShaderModuleRelease(module);
  return pipeline;
}

gfx::CompiledPipeline build_pipeline(const PipelineConfig& config, const gfx::RenderTargetLayout& layout) {
  const uint64_t handle = gfx::pipeline_handle(gfx::ShaderType::Gx, &config, sizeof(config), layout);
  const VariantChoice choice = choose_variants(config, layout.colorCount, gpu::has_dual_source_blending());
  gfx::CompiledPipeline result;
  if (choice.alpha) {
    result.prepass = Ref<WGPURenderPipeline>::adopt(create_pipeline_variant(config, layout, handle, *choice.alpha, "alpha"));
    // An empty result stands for the whole pair. Keeping just one of two pipelines would draw with
    // the wrong alpha, so a failed pre-pass also saves compiling the main variant, and a failed
    // main variant drops the finished pre-pass.
    if (!result.prepass) return {};
  }
  result.pipeline = Ref<WGPURenderPipeline>::adopt(create_pipeline_variant(config, layout, handle, choice.main, "main"));
  if (!result.pipeline) return {};
  return result;
}

// ---- Encoding ----------------------------------------------------------------------------------------

void encode_draw(const GXDrawCommand& c, WGPURenderPassEncoder encoder) {
  // Recorded all the same (merging and the frame's tables follow the game's draws), but the device
  // warns of a draw of nothing.
  if (c.instanceCount == 0 || (c.indexCount == 0 && c.vertexCount == 0)) return;
  gfx::CompiledPipeline compiled;
  if (!gfx::find_pipeline(c.pipeline, compiled) && !gfx::wait_for_pipeline(c.pipeline, compiled)) return;
  // Both lookups come before the first call on the encoder, so a skipped draw leaves the pass
  // state untouched for the next one.
  WGPUBindGroup textures = nullptr;
  if (c.bindGroup != 0) {
    textures = gfx::find_bind_group(c.bindGroup);
    if (textures == nullptr) {
      if (!g_missingBindGroupLogged) {
        g_missingBindGroupLogged = true;
        log(kGxPipelineLog, LogLevel::Warning, "GX draw skipped: its texture bind group {:x} is no longer cached", c.bindGroup);
      }
      return;
    }
  }
  wgpuRenderPassEncoderSetImmediateData(encoder, 0, &c.immediates, kImmediateSize);
  // The dynamic offset selects this draw's data in the shared uniform buffer. WebGPU requires it
  // to be a multiple of the alignment that initialize_pipelines hands to set_uniform_alignment.
  const uint32_t offset = c.uniformOffset;
  wgpuRenderPassEncoderSetBindGroup(encoder, 1, gfx::shared_resources().uniformBindGroup.get(), 1, &offset);
  if (textures != nullptr) {
    wgpuRenderPassEncoderSetBindGroup(encoder, 2, textures, 0, nullptr);
    // find_bind_group returned a reference of our own; the encoder holds the group itself once it
    // is set.
    wgpuBindGroupRelease(textures);
  }
  if (c.indexCount != 0) {
    // The binding starts at this draw's own indices, which is why the indexed draw below passes a
    // first index of 0.
    wgpuRenderPassEncoderSetIndexBuffer(encoder, gfx::shared_resources().indexBuffer.get(), WGPUIndexFormat_Uint16,
                                        c.indexOffset, c.indexSize);
  }
  // -1 means the draw has no constant alpha, and the pass keeps its earlier blend constant. Other
  // values are scaled from 0..255 to 0..1, so 255 becomes 1.0.
  if (c.dstAlpha != -1) {
    const WGPUColor constant{0.0, 0.0, 0.0, static_cast<double>(c.dstAlpha) / 255.0};
    wgpuRenderPassEncoderSetBlendConstant(encoder, &constant);
  }
  // Both passes use the immediates, bindings and blend constant set above; only the pipeline
  // changes between them.
  const auto draw = [&](WGPURenderPipeline pipeline) {
    gfx::set_pipeline_cached(pipeline, encoder);
    if (c.indexCount != 0) {
      wgpuRenderPassEncoderDrawIndexed(encoder, c.indexCount, c.instanceCount, 0, 0, 0);
    } else {
      wgpuRenderPassEncoderDraw(encoder, c.vertexCount, c.instanceCount, 0, 0);
    }
  };
  // The pre-pass has to come first: it writes no depth, so the main pass still tests against the
  // depth from before this draw.
  if (compiled.prepass) draw(compiled.prepass.get());
  draw(compiled.pipeline.get());
}

int32_t normal_location(const gfx::RenderTargetLayout& layout) {
  int32_t location = -1;
  for (uint32_t i = 0; i < layout.colorCount && i < gfx::kMaxColorSlots; ++i) {
    if (layout.slots[i].kind == gfx::AttachmentKind::Normal) location = static_cast<int32_t>(i);
  }
  return location;
}

WGPUShaderModule create_shader_on(WGPUDevice device, const ShaderKey& key, int32_t normalLocation,
                                  uint8_t outputMode) {
  // build_shader takes the output mode before the normal location and shader_label takes them the
  // other way round. Both are integers, so swapped arguments would compile silently.
  const std::string text = build_shader(key, outputMode, normalLocation);
  const std::string label = shader_label(key, normalLocation, outputMode);
  WGPUShaderSourceWGSL source{};
  source.chain.sType = WGPUSType_ShaderSourceWGSL;
  // The descriptor only points at these local strings, so the module has to be created before they
  // go out of scope.
  source.code = {text.c_str(), WGPU_STRLEN};
  WGPUShaderModuleDescriptor descriptor{};
  descriptor.nextInChain = &source.chain;
  descriptor.label = {label.c_str(), WGPU_STRLEN};
  return wgpuDeviceCreateShaderModule(device, &descriptor);
}

WGPUShaderModule create_shader(const ShaderKey& key, const gfx::RenderTargetLayout& layout, uint8_t outputMode) {
  return create_shader_on(gpu::device(), key, normal_location(layout), outputMode);
}

}  // namespace nimbus::gx
