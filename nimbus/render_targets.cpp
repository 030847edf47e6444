// Scene render targets, the XFB copy pipelines and the present resample pass (area filter, FXAA,
// brightness, gamma), and the present rectangle.
#include <algorithm>
#include <atomic>
#include <cmath>

#include <string>

#include "nimbus/gpu.h"
#include "nimbus/log.h"
#include "nimbus/services.h"
#include "nimbus/vi.h"

namespace nimbus::gpu {
namespace {

// Owns the GPU textures the scene is drawn into and turns the finished picture into something the
// window can show. Settings are filled first, because target creation and both pipeline builders
// read the colour format and sample count from them; targets and pipelines then live in
// namespace-level state until they are replaced or released. Each frame, copy_source picks the
// single-sample picture, present_rect fits it into the available area, and the picture then goes
// through the resample texture, straight into an open render pass, or as a plain texel copy. The
// two shader paths share one uniform buffer and bind group builder, which insists on the render
// worker.
constexpr Logger kRenderTargetsLog{"nimbus::gpu"};

// The full-screen triangle, with texture coordinates, that the copy and present passes draw.
constexpr const char* kFullscreenTriangle = R"(
struct VertexOutput {
  @builtin(position) position: vec4f,
  @location(0) uv: vec2f,
};

@vertex
fn vs_main(@builtin(vertex_index) index: u32) -> VertexOutput {
  var positions = array<vec2f, 3>(vec2f(-1.0, 1.0), vec2f(-1.0, -3.0), vec2f(3.0, 1.0));
  var uvs = array<vec2f, 3>(vec2f(0.0, 0.0), vec2f(0.0, 2.0), vec2f(2.0, 0.0));
  var out: VertexOutput;
  out.position = vec4f(positions[index], 0.0, 1.0);
  out.uv = uvs[index];
  return out;
}
)";

// Two fragment entries for one layout: fs_opaque forces alpha to 1 whatever the source holds,
// while fs_premultiplied_alpha passes alpha through for the blend state set in
// create_copy_pipelines. The binding numbers must match make_copy_bind_group.
constexpr const char* kCopyFragments = R"(
@group(0) @binding(0) var efb_sampler: sampler;
@group(0) @binding(1) var efb_texture: texture_2d<f32>;

@fragment
fn fs_opaque(in: VertexOutput) -> @location(0) vec4f {
  return vec4f(textureSample(efb_texture, efb_sampler, in.uv).rgb, 1.0);
}

@fragment
fn fs_premultiplied_alpha(in: VertexOutput) -> @location(0) vec4f {
  return textureSample(efb_texture, efb_sampler, in.uv);
}
)";

// With sampler_mode 1, area_average weights each source texel by how much of it the output pixel
// covers. Going from 960 to 640 columns, the pixel centred at 1.5 covers 1.5 to 3.0, so texel 1
// weighs 0.5 and texel 2 weighs 1. The loops stop at 16 texels per axis, and dividing by the
// summed weight keeps the result normalised. FXAA, when on, replaces that colour with its own
// bilinear reads, so the filter choice then has no effect. Brightness comes before gamma, and
// alpha is forced to 1.
constexpr const char* kResampleFragments = R"(
struct Uniforms {
  sampler_mode: u32,
  frame_width: f32,
  frame_height: f32,
  pad0: u32,
  content_scale: vec2f,
  gamma: f32,
  brightness: f32,
  fxaa: u32,
  pad1: u32,
};

@group(0) @binding(0) var<uniform> uniforms: Uniforms;
@group(0) @binding(1) var s: sampler;
@group(0) @binding(2) var t: texture_2d<f32>;

// Bilinear sample kept half a texel inside the presented part of the target, so that rows and
// columns beyond it never bleed in.
fn fetch(q: vec2f) -> vec3f {
  let half_texel = 0.5 / vec2f(textureDimensions(t, 0));
  return textureSampleLevel(t, s, clamp(q, half_texel, uniforms.content_scale - half_texel), 0.0).rgb;
}

fn luma(c: vec3f) -> f32 {
  return dot(c, vec3f(0.299, 0.587, 0.114));
}

fn area_average(p: vec2f) -> vec4f {
  let texture_size = vec2f(textureDimensions(t, 0));
  let source_size = texture_size * uniforms.content_scale;
  let target_size = max(vec2f(uniforms.frame_width, uniforms.frame_height), vec2f(1.0, 1.0));
  let smin = clamp((p - 0.5) / target_size, vec2f(0.0), vec2f(1.0)) * source_size;
  let smax = clamp((p + 0.5) / target_size, vec2f(0.0), vec2f(1.0)) * source_size;
  let first = vec2i(floor(smin));
  let last = vec2i(ceil(smax));
  let max_texel = vec2i(textureDimensions(t, 0)) - vec2i(1, 1);
  var sum = vec4f(0.0);
  var total = 0.0;
  for (var j = 0; j < 16; j++) {
    let y = first.y + j;
    if (y >= last.y) {
      break;
    }
    let wy = max(min(smax.y, f32(y + 1)) - max(smin.y, f32(y)), 0.0);
    for (var i = 0; i < 16; i++) {
      let x = first.x + i;
      if (x >= last.x) {
        break;
      }
      let wx = max(min(smax.x, f32(x + 1)) - max(smin.x, f32(x)), 0.0);
      let w = wx * wy;
      sum += w * textureLoad(t, clamp(vec2i(x, y), vec2i(0, 0), max_texel), 0);
      total += w;
    }
  }
  return sum / max(total, 0.000001);
}

fn fxaa(uv: vec2f) -> vec3f {
  let r = 1.0 / vec2f(textureDimensions(t, 0));
  let nw = fetch(uv + vec2f(-1.0, -1.0) * r);
  let ne = fetch(uv + vec2f(1.0, -1.0) * r);
  let sw = fetch(uv + vec2f(-1.0, 1.0) * r);
  let se = fetch(uv + vec2f(1.0, 1.0) * r);
  let m = fetch(uv);
  let l_nw = luma(nw);
  let l_ne = luma(ne);
  let l_sw = luma(sw);
  let l_se = luma(se);
  let l_m = luma(m);
  let l_min = min(l_m, min(min(l_nw, l_ne), min(l_sw, l_se)));
  let l_max = max(l_m, max(max(l_nw, l_ne), max(l_sw, l_se)));
  if (l_max - l_min < max(0.0312, l_max * 0.125)) {
    return m;
  }
  var dir = vec2f(-((l_nw + l_ne) - (l_sw + l_se)), (l_nw + l_sw) - (l_ne + l_se));
  let reduce = max((l_nw + l_ne + l_sw + l_se) * (0.25 / 8.0), 1.0 / 128.0);
  dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), vec2f(-8.0), vec2f(8.0)) * r;
  let a = 0.5 * (fetch(uv + dir * (1.0 / 3.0 - 0.5)) + fetch(uv + dir * (2.0 / 3.0 - 0.5)));
  let b = a * 0.5 + 0.25 * (fetch(uv - dir * 0.5) + fetch(uv + dir * 0.5));
  let l_b = luma(b);
  if (l_b < l_min || l_b > l_max) {
    return a;
  }
  return b;
}

@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4f {
  let half_texel = 0.5 / vec2f(textureDimensions(t, 0));
  var color = textureSampleLevel(t, s, clamp(in.uv * uniforms.content_scale, half_texel,
                                             uniforms.content_scale - half_texel), 0.0);
  if (uniforms.sampler_mode == 1u) {
    color = area_average(in.position.xy);
  }
  var rgb = color.rgb;
  if (uniforms.fxaa != 0u) {
    rgb = fxaa(in.uv * uniforms.content_scale);
  }
  if (uniforms.brightness != 1.0) {
    rgb = clamp(rgb * uniforms.brightness, vec3f(0.0), vec3f(1.0));
  }
  if (uniforms.gamma != 1.0) {
    rgb = pow(rgb, vec3f(1.0 / uniforms.gamma));
  }
  return vec4f(rgb, 1.0);
}
)";

// Holds no usable colour format until fill_render_settings has run.
RenderSettings g_settings;
// Once set by ensure_scene_normals, it makes every later recreate_scene_targets rebuild the
// normals target too; release_render_resources clears it.
bool g_scene_normals = false;
// Replaced on the main thread while the render worker is idle.
TextureHandle g_color;
// Created at one sample even when g_color is multisampled; copy_source returns it only in the
// multisampled case.
TextureHandle g_resolve;
// Shares g_color's size and sample count, which WebGPU requires of attachments used in the same
// pass.
TextureHandle g_depth;
// Empty until ensure_scene_normals succeeds, and without a sampler even then.
TextureHandle g_normals;
// Render worker only.
TextureHandle g_present;

// Holds 0 for bilinear or 1 for the area filter. It is atomic so that it can be set on another
// thread than the one encoding the present pass.
std::atomic<uint32_t> g_present_filter{0};

// Objects that do not depend on the picture's size and so survive a resize. The pipelines do bake
// in the surface's colour format, so a new format needs both create functions run again.
struct FixedObjects {
  WGPUBindGroupLayout copyLayout = nullptr;
  WGPUPipelineLayout copyPipelineLayout = nullptr;
  WGPUShaderModule copyModule = nullptr;
  WGPURenderPipeline copyPipeline = nullptr;
  WGPURenderPipeline premultipliedPipeline = nullptr;
  WGPUBindGroupLayout presentLayout = nullptr;
  WGPUPipelineLayout presentPipelineLayout = nullptr;
  WGPUShaderModule presentModule = nullptr;
  WGPURenderPipeline presentPipeline = nullptr;
  // One buffer rewritten for each present. Queue writes land before the commands submitted after
  // them, so two writes ahead of one submission would leave both draws with the second set of
  // values.
  WGPUBuffer presentUniforms = nullptr;
};
FixedObjects g_fixed;

// WGPU_STRLEN tells WebGPU to read up to the terminating zero. The view only points at the text,
// which must stay alive until the call that uses it returns.
WGPUStringView label(const char* text) { return {text, WGPU_STRLEN}; }

// Clearing the handle after its release makes a second call do nothing, so the release functions
// can run on empty or partly built state.
template <typename T, void (*Release)(T)>
void drop(T& handle) {
  if (handle != nullptr) {
    Release(handle);
    handle = nullptr;
  }
}

void release_copy_objects() {
  drop<WGPURenderPipeline, wgpuRenderPipelineRelease>(g_fixed.copyPipeline);
  drop<WGPURenderPipeline, wgpuRenderPipelineRelease>(g_fixed.premultipliedPipeline);
  drop<WGPUShaderModule, wgpuShaderModuleRelease>(g_fixed.copyModule);
  drop<WGPUPipelineLayout, wgpuPipelineLayoutRelease>(g_fixed.copyPipelineLayout);
  drop<WGPUBindGroupLayout, wgpuBindGroupLayoutRelease>(g_fixed.copyLayout);
}

void release_present_objects() {
  drop<WGPURenderPipeline, wgpuRenderPipelineRelease>(g_fixed.presentPipeline);
  drop<WGPUShaderModule, wgpuShaderModuleRelease>(g_fixed.presentModule);
  drop<WGPUPipelineLayout, wgpuPipelineLayoutRelease>(g_fixed.presentPipelineLayout);
  drop<WGPUBindGroupLayout, wgpuBindGroupLayoutRelease>(g_fixed.presentLayout);
  drop<WGPUBuffer, wgpuBufferRelease>(g_fixed.presentUniforms);
}

// The WGSL source is chained from this stack frame, so the descriptor is good only for the create
// call below.
WGPUShaderModule create_module(const char* name, const char* code) {
  WGPUShaderSourceWGSL source{};
  source.chain.sType = WGPUSType_ShaderSourceWGSL;
  source.code = label(code);
  WGPUShaderModuleDescriptor descriptor{};
  descriptor.nextInChain = &source.chain;
  descriptor.label = label(name);
  return wgpuDeviceCreateShaderModule(device(), &descriptor);
}

// Both shaders keep their bindings in group 0, hence a single group layout. The address of the
// parameter is needed only during the call.
WGPUPipelineLayout create_pipeline_layout(WGPUBindGroupLayout group) {
  WGPUPipelineLayoutDescriptor descriptor{};
  descriptor.bindGroupLayoutCount = 1;
  descriptor.bindGroupLayouts = &group;
  return wgpuDeviceCreatePipelineLayout(device(), &descriptor);
}

// Full-viewport triangle, one sample, one target in the surface format.
WGPURenderPipeline create_fullscreen_pipeline(const char* name, WGPUPipelineLayout layout, WGPUShaderModule module,
                                              const char* fragmentEntry, const WGPUBlendState* blend) {
  WGPUColorTargetState target{};
  target.format = g_settings.colorFormat;
  // A null blend overwrites the target; the pointed-to state must live until the pipeline has been
  // created.
  target.blend = blend;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module;
  fragment.entryPoint = label(fragmentEntry);
  fragment.targetCount = 1;
  fragment.targets = &target;
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = label(name);
  descriptor.layout = layout;
  descriptor.vertex.module = module;
  descriptor.vertex.entryPoint = label("vs_main");
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  // Fixed at one sample whatever the scene's MSAA setting, and with no depth state. A pass using
  // these pipelines therefore needs a single-sample colour attachment and no depth attachment.
  descriptor.multisample.count = 1;
  descriptor.multisample.mask = 0xFFFFFFFF;
  descriptor.fragment = &fragment;
  return wgpuDeviceCreateRenderPipeline(device(), &descriptor);
}

WGPUSampler create_target_sampler(const char* name) {
  WGPUSamplerDescriptor descriptor{};
  descriptor.label = label(name);
  // Clamping keeps linear filtering at the border from blending in texels of the opposite edge.
  descriptor.addressModeU = descriptor.addressModeV = descriptor.addressModeW = WGPUAddressMode_ClampToEdge;
  descriptor.magFilter = WGPUFilterMode_Linear;
  descriptor.minFilter = WGPUFilterMode_Linear;
  descriptor.mipmapFilter = WGPUMipmapFilterMode_Linear;
  descriptor.lodMinClamp = 0.0f;
  descriptor.lodMaxClamp = 1000.0f;
  descriptor.maxAnisotropy = 1;
  return wgpuDeviceCreateSampler(device(), &descriptor);
}

// Makes texture, view and sampler as one handle whose references the caller must give up through
// TextureHandle::release.
TextureHandle create_target(const char* texName, const char* viewName, const char* samplerName,
                            WGPUTextureUsage usage, WGPUTextureFormat format, uint32_t width, uint32_t height,
                            uint32_t samples) {
  TextureHandle handle;
  WGPUTextureDescriptor descriptor{};
  descriptor.label = label(texName);
  descriptor.usage = usage;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {width, height, 1};
  descriptor.format = format;
  descriptor.mipLevelCount = 1;
  descriptor.sampleCount = samples;
  handle.texture = wgpuDeviceCreateTexture(device(), &descriptor);
  WGPUTextureViewDescriptor viewDescriptor{};
  viewDescriptor.label = label(viewName);
  // An undefined format makes the view take the texture's own, so the same code serves colour and
  // depth.
  viewDescriptor.format = WGPUTextureFormat_Undefined;
  viewDescriptor.dimension = WGPUTextureViewDimension_2D;
  viewDescriptor.baseMipLevel = 0;
  viewDescriptor.mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED;
  viewDescriptor.baseArrayLayer = 0;
  viewDescriptor.arrayLayerCount = WGPU_ARRAY_LAYER_COUNT_UNDEFINED;
  viewDescriptor.aspect = WGPUTextureAspect_Undefined;
  handle.view = wgpuTextureCreateView(handle.texture, &viewDescriptor);
  handle.size = descriptor.size;
  handle.format = format;
  handle.sampler = create_target_sampler(samplerName);
  return handle;
}

// The new texture is already made when the old one is released, so both exist for a moment. The
// slot takes over the references held by `fresh`, which must not be released separately.
void replace(TextureHandle& slot, TextureHandle fresh) {
  slot.release();
  slot = fresh;
}

// A filtering sampler at `first` and a float 2D texture after it, both for the fragment stage.
void add_sampled_texture(WGPUBindGroupLayoutEntry* entries, uint32_t first) {
  entries[first].binding = first;
  entries[first].visibility = WGPUShaderStage_Fragment;
  entries[first].sampler.type = WGPUSamplerBindingType_Filtering;
  entries[first + 1].binding = first + 1;
  entries[first + 1].visibility = WGPUShaderStage_Fragment;
  entries[first + 1].texture.sampleType = WGPUTextureSampleType_Float;
  entries[first + 1].texture.viewDimension = WGPUTextureViewDimension_2D;
}

// N is deduced from the array, so the entry count cannot drift from the entries declared by the
// caller.
template <size_t N>
WGPUBindGroupLayout create_fragment_layout(const WGPUBindGroupLayoutEntry (&entries)[N]) {
  WGPUBindGroupLayoutDescriptor layout{};
  layout.entryCount = N;
  layout.entries = entries;
  return wgpuDeviceCreateBindGroupLayout(device(), &layout);
}

// Without a thread check installed in the services, any thread counts as the render worker.
bool on_render_worker() {
  const auto check = services().is_render_worker_thread;
  return check == nullptr || check();
}

}  // namespace

void TextureHandle::release() {
  drop<WGPUSampler, wgpuSamplerRelease>(sampler);
  drop<WGPUTextureView, wgpuTextureViewRelease>(view);
  drop<WGPUTexture, wgpuTextureRelease>(texture);
  // Zeroing the size matters beyond tidiness: ensure_scene_normals reads a zero-sized g_color as
  // having no scene targets.
  size = {};
  format = WGPUTextureFormat_Undefined;
}

const RenderSettings& render_settings() { return g_settings; }

// Must run before any target or pipeline is created. A configured 0 means the default: one sample
// for MSAA, 16 for anisotropy.
void fill_render_settings(WGPUTextureFormat surfaceFormat) {
  g_settings.depthFormat = WGPUTextureFormat_Depth32Float;
  g_settings.sampleCount = config().msaa != 0 ? config().msaa : 1;
  g_settings.maxAnisotropy = config().maxTextureAnisotropy != 0 ? config().maxTextureAnisotropy : 16;
  g_settings.colorFormat = surfaceFormat;
}

// `multisampled` asks for the configured sample count, which may itself be 1; the result is then
// an ordinary texture that can be sampled and copied directly.
TextureHandle create_render_texture(uint32_t width, uint32_t height, bool multisampled) {
  if (width == 0 || height == 0) {
    log_fatal(kRenderTargetsLog, "Invalid render texture size! {}x{}, multisampled {}, format {}", width, height,
              multisampled ? "true" : "false", static_cast<uint32_t>(g_settings.colorFormat));
  }
  // The usages cover every role such a texture plays here: drawn into as an attachment, sampled by
  // the copy and resample shaders, and read as the source of a direct copy.
  return create_target("Render texture", "Render texture view", "Render sampler",
                       WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding |
                           WGPUTextureUsage_RenderAttachment,
                       g_settings.colorFormat, width, height, multisampled ? g_settings.sampleCount : 1);
}

// Always uses the configured sample count so that it can be paired with the multisampled scene
// colour target.
TextureHandle create_depth_texture(uint32_t width, uint32_t height) {
  return create_target("Depth texture", "Depth texture view", "Depth sampler",
                       WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment, g_settings.depthFormat,
                       width, height, g_settings.sampleCount);
}

// Has no TextureBinding usage and no sampler: the result can be drawn into and copied from, but
// not bound to a shader.
TextureHandle create_normals_texture(uint32_t width, uint32_t height) {
  TextureHandle handle;
  WGPUTextureDescriptor descriptor{};
  descriptor.label = label("Scene normals");
  descriptor.usage = WGPUTextureUsage_CopySrc | WGPUTextureUsage_RenderAttachment;
  descriptor.size = {width, height, 1};
  descriptor.format = WGPUTextureFormat_RGB10A2Unorm;
  descriptor.mipLevelCount = 1;
  descriptor.sampleCount = 1;
  handle.texture = wgpuDeviceCreateTexture(device(), &descriptor);
  handle.view = wgpuTextureCreateView(handle.texture, nullptr);
  handle.size = descriptor.size;
  handle.format = descriptor.format;
  return handle;
}

// Creates the normals target on first demand at the current scene size. False changes nothing, so
// a later call can succeed once scene targets exist. MSAA rules it out because the normals texture
// has one sample and could not share a pass with multisampled colour.
bool ensure_scene_normals() {
  if (g_scene_normals) {
    return true;
  }
  if (!has_core_features() || g_settings.sampleCount != 1 || device() == nullptr || g_color.size.width == 0 ||
      g_color.size.height == 0) {
    return false;
  }
  replace(g_normals, create_normals_texture(g_color.size.width, g_color.size.height));
  g_scene_normals = true;
  return true;
}

// Replaces the slots in place: references from the scene_* getters see the new targets, but a view
// or bind group taken earlier still belongs to the old texture and has to be fetched or built
// again.
void recreate_scene_targets(uint32_t width, uint32_t height) {
  replace(g_color, create_render_texture(width, height, true));
  replace(g_resolve, create_render_texture(width, height, false));
  replace(g_depth, create_depth_texture(width, height));
  if (g_scene_normals) {
    replace(g_normals, create_normals_texture(width, height));
  }
}

const TextureHandle& scene_color() { return g_color; }
const TextureHandle& scene_resolve() { return g_resolve; }
const TextureHandle& scene_depth() { return g_depth; }
const TextureHandle& scene_normals() { return g_normals; }
// The shaders bind a texture_2d<f32>, which cannot be a multisampled texture, so with MSAA the
// resolved copy is read. The scene must have been resolved into it by then.
const TextureHandle& copy_source() { return g_settings.sampleCount > 1 ? g_resolve : g_color; }

// Needs create_copy_pipelines to have run, since it uses that layout. The caller owns the returned
// group and releases it.
WGPUBindGroup make_copy_bind_group(const TextureHandle& handle) {
  WGPUBindGroupEntry entries[2]{};
  entries[0].binding = 0;
  entries[0].sampler = handle.sampler;
  entries[1].binding = 1;
  entries[1].textureView = handle.view;
  WGPUBindGroupDescriptor descriptor{};
  descriptor.layout = g_fixed.copyLayout;
  descriptor.entryCount = 2;
  descriptor.entries = entries;
  return wgpuDeviceCreateBindGroup(device(), &descriptor);
}

// Both getters lend the handle without adding a reference; it is replaced when
// create_copy_pipelines runs again.
WGPURenderPipeline copy_pipeline() { return g_fixed.copyPipeline; }
WGPURenderPipeline premultiplied_copy_pipeline() { return g_fixed.premultipliedPipeline; }

// Drops the previous set first, so it can be called again after the colour format changes. Bind
// groups made with the old layout should be rebuilt as well.
void create_copy_pipelines() {
  release_copy_objects();
  WGPUBindGroupLayoutEntry entries[2]{};
  add_sampled_texture(entries, 0);
  g_fixed.copyLayout = create_fragment_layout(entries);
  g_fixed.copyPipelineLayout = create_pipeline_layout(g_fixed.copyLayout);
  // The joined string is a temporary that lives until the end of this statement, long enough for
  // the module to be created from its pointer.
  g_fixed.copyModule = create_module("XFB Copy Module", (std::string(kFullscreenTriangle) + kCopyFragments).c_str());
  g_fixed.copyPipeline = create_fullscreen_pipeline("XFB Copy Pipeline", g_fixed.copyPipelineLayout,
                                                    g_fixed.copyModule, "fs_opaque", nullptr);
  // Computes source + destination * (1 - source alpha), with no multiplication by source alpha
  // because the colour already contains it. Half-covered red (0.5, 0, 0, 0.5) over opaque white
  // gives (1, 0.5, 0.5, 1).
  WGPUBlendState premultiplied{};
  premultiplied.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
  premultiplied.alpha = premultiplied.color;
  g_fixed.premultipliedPipeline =
      create_fullscreen_pipeline("XFB Premultiplied Alpha Copy Pipeline", g_fixed.copyPipelineLayout,
                                 g_fixed.copyModule, "fs_premultiplied_alpha", &premultiplied);
}

void create_present_resample() {
  release_present_objects();
  WGPUBindGroupLayoutEntry entries[3]{};
  entries[0].binding = 0;
  entries[0].visibility = WGPUShaderStage_Fragment;
  entries[0].buffer.type = WGPUBufferBindingType_Uniform;
  // Puts the sampler at binding 1 and the texture at 2, after the uniforms at 0, as the shader
  // declares them.
  add_sampled_texture(entries, 1);
  g_fixed.presentLayout = create_fragment_layout(entries);
  g_fixed.presentPipelineLayout = create_pipeline_layout(g_fixed.presentLayout);
  g_fixed.presentModule = create_module("Present Resample Module", (std::string(kFullscreenTriangle) + kResampleFragments).c_str());
  g_fixed.presentPipeline = create_fullscreen_pipeline("Present Resample Pipeline", g_fixed.presentPipelineLayout,
                                                       g_fixed.presentModule, "fs_main", nullptr);
  WGPUBufferDescriptor buffer{};
  buffer.label = label("Present Resample Uniform Buffer");
  buffer.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
  // The shader's Uniforms take 40 bytes, ten 4-byte values, and fit in these 48.
  // present_bind_group binds the same 48, so the two numbers must change together.
  buffer.size = 48;
  g_fixed.presentUniforms = wgpuDeviceCreateBuffer(device(), &buffer);
}

void release_render_resources() {
  release_copy_objects();
  release_present_objects();
  g_color.release();
  g_resolve.release();
  g_depth.release();
  g_normals.release();
  g_present.release();
  // Targets recreated after this come back without normals until ensure_scene_normals is called
  // again.
  g_scene_normals = false;
}

// Any value other than 1 falls back to 0, bilinear.
void set_present_filter(uint32_t filter) { g_present_filter.store(filter == 1 ? 1 : 0); }
uint32_t present_filter() { return g_present_filter.load(); }

// Fits a picture of aspect c:d centred into an a x b area. For 1920x1080 and 640:480, the full
// width would need 1440 rows, so the height is capped at 1080, the width becomes 1440, and the
// result starts at x 240. A zero argument gives an all-zero rectangle, which also avoids dividing
// by zero.
std::array<float, 6> present_rect(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (a == 0 || b == 0 || c == 0 || d == 0) {
    return {0, 0, 0, 0, 0, 0};
  }
  // At least 1, so an extremely wide aspect cannot round the height down to nothing.
  const int64_t g = std::max<int64_t>(std::llround(static_cast<double>(a) * d / c), 1);
  int64_t h = std::min<int64_t>(g, b);
  int64_t w = 0;
  if (h == b) {
    w = std::min<int64_t>(std::max<int64_t>(std::llround(static_cast<double>(h) * c / d), 1), a);
    // Closes bars that come only from rounding the aspect. A 1366x768 area with 1920:1080 gives a
    // width of 1365; the gap of 1 is within ceil(0.36) + 1 = 2, so the picture takes the full
    // 1366.
    if (w < a && a - w <= static_cast<int64_t>(std::ceil(a * 0.5 / c)) + 1) {
      w = a;
    }
  } else {
    w = a;
    // The same tolerance for rows: 1920x1080 with 854:480 gives 1079 rows, one short and within
    // the allowed 3, so the height becomes 1080.
    if (b - h <= static_cast<int64_t>(std::ceil(b * 0.5 / d)) + 1) {
      h = b;
    }
  }
  // Integer halving keeps the origin on whole pixels, which can_copy_direct_present requires. With
  // an odd gap, the extra pixel falls on the right or bottom.
  return {static_cast<float>((a - w) / 2), static_cast<float>((b - h) / 2), static_cast<float>(w),
          static_cast<float>(h), 0.0f, 1.0f};
}

namespace {

// Rounds to the nearest whole pixel and never returns 0, so even present_rect's empty rectangle
// yields a valid texture size.
uint32_t present_extent(float size) {
  return std::max<uint32_t>(static_cast<uint32_t>(std::lround(std::max(size, 1.0f))), 1);
}

// Writes the resample's uniforms for a `w` x `h` picture and makes its bind group (released by the
// caller after the pass). One write per frame: the frame uses one of the two present paths.
WGPUBindGroup present_bind_group(uint32_t w, uint32_t h, uint32_t samplerMode) {
  const TextureHandle& source = copy_source();
  const vi::PresentOptions options = vi::present_options();
  PresentUniforms uniforms{};
  uniforms.samplerMode = samplerMode;
  uniforms.frameWidth = static_cast<float>(w);
  uniforms.frameHeight = static_cast<float>(h);
  // The share of the target that holds the picture: 640 rendered columns in a 1280-wide texture
  // give 0.5. The shader scales its coordinates by this and clamps to it, so the unused part stays
  // out of the image.
  uniforms.contentScale[0] = static_cast<float>(render_width()) / static_cast<float>(source.size.width);
  uniforms.contentScale[1] = static_cast<float>(render_height()) / static_cast<float>(source.size.height);
  uniforms.gamma = options.gamma;
  uniforms.brightness = options.brightness;
  uniforms.fxaa = options.fxaa ? 1 : 0;
  // Checked ahead of the queue write, which belongs on the same thread as the frame's submission.
  if (!on_render_worker()) {
    log_fatal(kRenderTargetsLog, "Present resample queue write must run on the render worker");
  }
  wgpuQueueWriteBuffer(queue(), g_fixed.presentUniforms, 0, &uniforms, sizeof(uniforms));

  WGPUBindGroupEntry entries[3]{};
  entries[0].binding = 0;
  entries[0].buffer = g_fixed.presentUniforms;
  entries[0].offset = 0;
  entries[0].size = 48;
  entries[1].binding = 1;
  entries[1].sampler = source.sampler;
  entries[2].binding = 2;
  entries[2].textureView = source.view;
  WGPUBindGroupDescriptor bindDescriptor{};
  bindDescriptor.layout = g_fixed.presentLayout;
  bindDescriptor.entryCount = 3;
  bindDescriptor.entries = entries;
  return wgpuDeviceCreateBindGroup(device(), &bindDescriptor);
}

}  // namespace

// Only the rectangle's size matters here; the result is filled from corner to corner, and placing
// it in the window is left to the caller. The returned reference is to the shared g_present, whose
// contents the next call overwrites.
const TextureHandle& resample_for_present(WGPUCommandEncoder encoder, const std::array<float, 6>& rect) {
  const uint32_t w = present_extent(rect[2]);
  const uint32_t h = present_extent(rect[3]);
  const TextureHandle& source = copy_source();
  // The texture is kept across frames and remade only when size or format changes, so a steady
  // window allocates nothing.
  if (g_present.texture == nullptr || g_present.size.width != w || g_present.size.height != h ||
      g_present.format != source.format) {
    replace(g_present, create_render_texture(w, h, false));
  }
  WGPUBindGroup bindGroup = present_bind_group(w, h, present_filter() == 1 ? 1 : 0);

  WGPURenderPassColorAttachment attachment{};
  attachment.view = g_present.view;
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  attachment.loadOp = WGPULoadOp_Clear;
  attachment.storeOp = WGPUStoreOp_Store;
  attachment.clearValue = {0.0, 0.0, 0.0, 0.0};
  WGPURenderPassDescriptor pass{};
  pass.label = label("Present resample render pass");
  pass.colorAttachmentCount = 1;
  pass.colorAttachments = &attachment;
  WGPURenderPassEncoder encoderPass = wgpuCommandEncoderBeginRenderPass(encoder, &pass);
  wgpuRenderPassEncoderSetPipeline(encoderPass, g_fixed.presentPipeline);
  wgpuRenderPassEncoderSetBindGroup(encoderPass, 0, bindGroup, 0, nullptr);
  // Covers the whole texture from its corner, which the area filter relies on because it derives
  // its source range from the pixel position.
  wgpuRenderPassEncoderSetViewport(encoderPass, 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f,
                                   1.0f);
  // No vertex buffer is bound: the vertex shader picks the triangle's three corners by index.
  wgpuRenderPassEncoderDraw(encoderPass, 3, 1, 0, 0);
  wgpuRenderPassEncoderEnd(encoderPass);
  wgpuRenderPassEncoderRelease(encoderPass);
  // The recorded commands keep their own reference, so the group can be released before
  // submission.
  wgpuBindGroupRelease(bindGroup);
  return g_present;
}

// True when the pass would only reproduce the picture. The filter setting is not consulted because
// both filters return the same texel at 1:1, and the comparisons with 1 match the shader's own
// tests for skipping brightness and gamma.
bool present_needs_no_resample(const std::array<float, 6>& rect) {
  const vi::PresentOptions options = vi::present_options();
  return rect[2] == static_cast<float>(render_width()) && rect[3] == static_cast<float>(render_height()) &&
         options.gamma == 1.0f && options.brightness == 1.0f && !options.fxaa;
}

bool can_copy_direct_present(WGPUTexture target, const std::array<float, 6>& rect) {
  const TextureHandle& source = copy_source();
  const uint32_t x = static_cast<uint32_t>(rect[0]);
  const uint32_t y = static_cast<uint32_t>(rect[1]);
  const uint32_t w = present_extent(rect[2]);
  const uint32_t h = present_extent(rect[3]);
  // A texel copy can neither scale nor blend, so the origin must be whole pixels, the extent must
  // lie inside both textures, and the formats must be equal. The target also needs CopyDst usage,
  // which a surface texture has only if it was configured with it.
  return float(x) == rect[0] && float(y) == rect[1] && w <= source.size.width && h <= source.size.height &&
         x + w <= wgpuTextureGetWidth(target) && y + h <= wgpuTextureGetHeight(target) &&
         (wgpuTextureGetUsage(target) & WGPUTextureUsage_CopyDst) != 0 && wgpuTextureGetFormat(target) == source.format &&
         (wgpuTextureGetUsage(source.texture) & WGPUTextureUsage_CopySrc) != 0;
}

// Applies no scaling, gamma, brightness or FXAA, so it stands in for the shader only when
// present_needs_no_resample holds. False means nothing was recorded and the caller can still take
// another path. WebGPU allows this copy only while no render pass is open on the encoder.
bool copy_direct_present(WGPUCommandEncoder encoder, WGPUTexture target, const std::array<float, 6>& rect) {
  if (!can_copy_direct_present(target, rect)) return false;
  // The zero origin reads from the source's top-left corner, where the rendered part begins.
  WGPUTexelCopyTextureInfo from{};
  from.texture = copy_source().texture;
  WGPUTexelCopyTextureInfo to{};
  to.texture = target;
  to.origin = {static_cast<uint32_t>(rect[0]), static_cast<uint32_t>(rect[1]), 0};
  const WGPUExtent3D extent{present_extent(rect[2]), present_extent(rect[3]), 1};
  wgpuCommandEncoderCopyTextureToTexture(encoder, &from, &to, &extent);
  return true;
}

// Sets no viewport: the caller must already have set it to the rectangle, or the triangle
// stretches the picture over whatever viewport is active. The pass must match the pipeline, with
// one single-sample attachment in the surface format and no depth.
void draw_direct_present(WGPURenderPassEncoder pass, const std::array<float, 6>& rect) {
  // Bilinear: at 1:1 it reads each texel at its centre, as the area filter does; the area filter
  // itself counts pixels from the target's corner, which here is the window's, not the picture's.
  WGPUBindGroup bindGroup = present_bind_group(present_extent(rect[2]), present_extent(rect[3]), 0);
  wgpuRenderPassEncoderSetPipeline(pass, g_fixed.presentPipeline);
  wgpuRenderPassEncoderSetBindGroup(pass, 0, bindGroup, 0, nullptr);
  wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
  wgpuBindGroupRelease(bindGroup);
}

}  // namespace nimbus::gpu
