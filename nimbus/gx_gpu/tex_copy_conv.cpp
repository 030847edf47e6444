// Copy conversion pipelines, the conversion pass, and the colour sample-0 and depth snapshots.
#include "nimbus/gx_gpu/tex_copy_conv.h"

#include <cstring>
#include <string_view>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "nimbus/gfx/ref.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gfx/static_state.h"
#include "nimbus/gx_gpu/texture_convert.h"
#include "nimbus/gfx/wgpu_helpers.h"
#include "nimbus/gpu.h"
#include "nimbus/log.h"

namespace nimbus::gfx::tex_copy_conv {
namespace {

// Records GPU passes that turn a copied source image into the layout a GX copy format asks for,
// and takes plain snapshots of multisampled colour and of depth. initialize builds one pipeline
// for each converted format plus a blit, and the depth pipelines only where the device has core
// features. convert and blit choose a pipeline and share encode_pass, which binds the source view
// and a slice of the shared uniform buffer and draws over the whole target. The colour snapshot
// instead uses a compute pass and a buffer, made on first use. shutdown releases both sets of
// objects, so initialize must run again before further conversions.
constexpr Logger kTexCopyConvLog{"nimbus::gfx::tex_copy_conv"};

constexpr const char* kColourPrefix = R"(struct Uniforms {
  offset: vec2f,
  scale: vec2f,
  opaqueAlpha: u32,
  vfilter: u32,
  vfilterStep: f32,
  pad: u32,
};
@group(0) @binding(0) var src_samp: sampler;
@group(0) @binding(1) var src: texture_2d<f32>;
@group(0) @binding(2) var<uniform> ubuf: Uniforms;
fn sample_efb(uv: vec2f) -> vec4f {
  var c = textureSampleLevel(src, src_samp, uv, 0.0);
  if (ubuf.vfilter != 0u) {
    let wa = f32(ubuf.vfilter & 0xffu) / 64.0;
    let wc = f32((ubuf.vfilter >> 8u) & 0xffu) / 64.0;
    let wb = f32((ubuf.vfilter >> 16u) & 0xffu) / 64.0;
    let above = textureSampleLevel(src, src_samp, uv - vec2f(0.0, ubuf.vfilterStep), 0.0);
    let below = textureSampleLevel(src, src_samp, uv + vec2f(0.0, ubuf.vfilterStep), 0.0);
    c = clamp(above * wa + c * wc + below * wb, vec4f(0.0), vec4f(1.0));
  }
  if (ubuf.opaqueAlpha != 0u) {
    c.a = 1.0;
  }
  return c;
}
fn intensity(rgb: vec3f) -> f32 {
  return 0.257 * rgb.r + 0.504 * rgb.g + 0.098 * rgb.b + 16.0 / 255.0;
}
fn quantize4(v: f32) -> f32 {
  return floor(v * 16.0) / 15.0;
}
)";

// One colour conversion. colour_shader pastes output into the return statement of fs_main, so it
// must be a vec4f expression; name serves only for the pipeline label.
struct ColourEntry {
  uint32_t format;
  const char* name;
  const char* output;  // WGSL expression over c (the filtered colour)
};

// The fourteen converted colour formats in ascending order.
constexpr ColourEntry kColourEntries[] = {
    {0x00, "I4", "vec4f(quantize4(intensity(c.rgb)))"},
    {0x01, "I8", "vec4f(intensity(c.rgb))"},
    {0x02, "IA4", "vec4f(vec3f(quantize4(intensity(c.rgb))), quantize4(c.a))"},
    {0x03, "IA8", "vec4f(vec3f(intensity(c.rgb)), c.a)"},
    {0x04, "RGB565", "vec4f(c.rgb, 1.0)"},
    {0x20, "R4", "vec4f(quantize4(c.r))"},
    {0x22, "RA4", "vec4f(vec3f(quantize4(c.r)), quantize4(c.a))"},
    {0x23, "RA8", "vec4f(vec3f(c.r), c.a)"},
    {0x27, "A8", "vec4f(c.a)"},
    {0x28, "R8", "vec4f(c.r)"},
    {0x29, "G8", "vec4f(c.g)"},
    {0x2A, "B8", "vec4f(c.b)"},
    {0x2B, "RG8", "vec4f(vec3f(c.r), c.g)"},
    {0x2C, "GB8", "vec4f(vec3f(c.g), c.b)"},
};

// Index 0 is for Z8, index 1 for Z16; both follow the text from depth_prefix, which must supply
// gx_z24 and VertexOutput. For a 24-bit depth of 0x123456, Z8 writes 0x12 to all four channels,
// while Z16 drops the low byte and writes 0x12 to red, green and blue and 0x34 to alpha.
constexpr const char* kDepthFragments[2] = {
    R"(@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4f {
  let z = gx_z24(in.uv);
  return vec4f(f32((z >> 16u) & 0xffu) / 255.0);
}
)",
    R"(@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4f {
  let z16 = gx_z24(in.uv) >> 8u;
  let hi = f32((z16 >> 8u) & 0xffu) / 255.0;
  return vec4f(hi, hi, hi, f32(z16 & 0xffu) / 255.0);
}
)"};

// The three vertices form one triangle that covers the whole target, and each pixel loads the
// source texel at its own position without scaling, so source and destination should have the same
// size. The last textureLoad argument is a mip level here; once initialize swaps in the
// multisampled type it is the sample index, so the same text then reads sample 0.
constexpr const char* kDepthSnapshotShader = R"(@group(0) @binding(0) var src: texture_depth_2d;
var<private> positions: array<vec2f, 3> = array<vec2f, 3>(vec2f(-1.0, 1.0), vec2f(-1.0, -3.0), vec2f(3.0, 1.0));
@vertex
fn vs_main(@builtin(vertex_index) vi: u32) -> @builtin(position) vec4f {
  return vec4f(positions[vi], 0.0, 1.0);
}
@fragment
fn fs_main(@builtin(position) position: vec4f) -> @location(0) vec4f {
  let depth = textureLoad(src, vec2i(position.xy), 0);
  return vec4f(depth, 0.0, 0.0, 1.0);
}
)";

// Reads sample 0 of each pixel and packs it as four bytes, first channel lowest. Loads give
// channels in RGBA order whatever the texture format, so for a BGRA destination red and blue are
// swapped before packing. The size test drops invocations past the edge, because whole groups of 8
// x 8 are dispatched. rowWords is the padded row length in 32-bit words, not the width.
constexpr const char* kSample0Shader = R"(struct P {
  size: vec2u,
  bgra: u32,
  rowWords: u32,
};
@group(0) @binding(0) var src: texture_multisampled_2d<f32>;
@group(0) @binding(1) var<storage, read_write> outp: array<u32>;
@group(0) @binding(2) var<uniform> p: P;
@compute @workgroup_size(8, 8, 1)
fn cs_main(@builtin(global_invocation_id) id: vec3u) {
  if (id.x >= p.size.x || id.y >= p.size.y) {
    return;
  }
  var c = textureLoad(src, vec2i(id.xy), 0);
  if (p.bgra != 0u) {
    c = c.bgra;
  }
  let b = vec4u(round(clamp(c, vec4f(0.0), vec4f(1.0)) * 255.0));
  outp[id.y * p.rowWords + id.x] = b.x | (b.y << 8u) | (b.z << 16u) | (b.w << 24u);
}
)";

// Written by initialize and shutdown only (see the header).
struct Objects {
  Ref<WGPUBindGroupLayout> colourLayout;
  Ref<WGPUBindGroupLayout> depthLayout;
  Ref<WGPUBindGroupLayout> depthMsLayout;
  Ref<WGPUSampler> nearest;
  Ref<WGPUSampler> linear;
  Ref<WGPURenderPipeline> blit;
  // Single-sample conversions by GX copy format: the colour formats, and with core features Z8 and
  // Z16 as well. is_converted_format answers from the keys of this map.
  absl::flat_hash_map<uint32_t, Ref<WGPURenderPipeline>> conversions;
  // Depth conversions from a multisampled source; stays empty unless multisampling was on when
  // initialize ran.
  absl::flat_hash_map<uint32_t, Ref<WGPURenderPipeline>> msDepth;
  Ref<WGPUBindGroupLayout> snapshotLayout;
  Ref<WGPUBindGroupLayout> snapshotMsLayout;
  Ref<WGPURenderPipeline> snapshot;
  Ref<WGPURenderPipeline> snapshotMs;
};
// Passes read this without a lock, so it must not be rebuilt or cleared while one is being
// recorded.
Objects g_objects;

// Render worker only: the colour sample-0 objects, made on first use.
struct Sample0 {
  Ref<WGPUBindGroupLayout> layout;
  Ref<WGPUComputePipeline> pipeline;
  // Holds the packed pixels between the compute pass and the copy. It is replaced only when a
  // larger image comes, and bufferSize is its real size in bytes.
  Ref<WGPUBuffer> buffer;
  uint64_t bufferSize = 0;
};
Sample0 g_sample0;

// Binding 0 is the depth texture and binding 1 the uniforms, which only the vertex stage sees.
// Without the uniform, the second entry is left out by passing a count of 1.
Ref<WGPUBindGroupLayout> depth_layout(const char* label, bool multisampled, bool withUniform,
                                      WGPUShaderStage textureStage) {
  const WGPUBindGroupLayoutEntry entries[2] = {
      depth_texture_entry(0, textureStage, multisampled),
      buffer_entry(1, WGPUShaderStage_Vertex, WGPUBufferBindingType_Uniform),
  };
  return create_bind_group_layout(label, entries, withUniform ? 2 : 1);
}

// The result can be an empty reference; encode_pass and snapshot_depth test for a null pipeline
// before they draw.
Ref<WGPURenderPipeline> make_pipeline(const std::string& code, const std::string& label, WGPUBindGroupLayout layout,
                                      uint32_t targetFormat) {
  return create_full_screen_pipeline(kTexCopyConvLog, code, label, layout, static_cast<WGPUTextureFormat>(targetFormat));
}

Ref<WGPUSampler> make_sampler(const char* label, WGPUFilterMode filter) {
  WGPUSamplerDescriptor d{};
  d.label = wgpu_view(label);
  // Clamping makes the vertical filter's samples beyond the top or bottom of the source repeat the
  // edge row instead of wrapping to the other side.
  d.addressModeU = d.addressModeV = d.addressModeW = WGPUAddressMode_ClampToEdge;
  d.magFilter = d.minFilter = filter;
  d.mipmapFilter = WGPUMipmapFilterMode_Nearest;
  d.lodMinClamp = 0.0f;
  d.lodMaxClamp = 32.0f;
  d.maxAnisotropy = 1;
  return Ref<WGPUSampler>::adopt(wgpuDeviceCreateSampler(gpu::device(), &d));
}

std::string depth_prefix(bool multisampled) {
  std::string text = tex_copy_conv::depth_shader_head();
  if (multisampled) {
    constexpr std::string_view kPlain = "texture_depth_2d;";
    // Only the declared type of the texture is exchanged. The semicolon is part of the match, so
    // that the declaration is found and not another mention of the name; if it is absent the text
    // comes back unchanged.
    if (const size_t at = text.find(kPlain); at != std::string::npos) {
      text.replace(at, kPlain.size(), "texture_depth_multisampled_2d;");
    }
  }
  return text;
}

void encode_pass(WGPUCommandEncoder encoder, const CopyRequest& request, WGPURenderPipeline pipeline) {
  // Nothing is recorded when the pipeline is missing or the target has no texture, so the target
  // then keeps its earlier contents.
  if (pipeline == nullptr || request.target == nullptr || !request.target->texture) return;
  const bool depth = is_depth_copy_format(request.copyFormat);
  // The low 32 bits are the offset into the shared uniform buffer and the high 32 bits the size of
  // the slice: 0x0000002000000100 means 32 bytes at offset 256.
  const uint32_t offset = static_cast<uint32_t>(request.uniformOffset);
  const uint32_t size = static_cast<uint32_t>(request.uniformOffset >> 32);
  WGPUBindGroupEntry entries[3]{};
  WGPUBindGroupDescriptor group{};
  if (depth) {
    if (!gpu::has_core_features()) return;
    entries[0].binding = 0;
    entries[0].textureView = request.sourceView.get();
    entries[1].binding = 1;
    entries[1].buffer = shared_resources().uniformBuffer.get();
    entries[1].offset = offset;
    entries[1].size = size;
    // The layout has to agree with the pipeline that convert chose by the same sample count; a
    // bind group made for the other layout would fail validation.
    group.layout = request.sampleCount < 2 ? g_objects.depthLayout.get() : g_objects.depthMsLayout.get();
    group.entryCount = 2;
  } else {
    entries[0].binding = 0;
    // Nearest sampling keeps texels exact when source and target sizes agree; linear is used when
    // the copy scales.
    entries[0].sampler = request.sizeMismatch ? g_objects.linear.get() : g_objects.nearest.get();
    entries[1].binding = 1;
    entries[1].textureView = request.sourceView.get();
    entries[2].binding = 2;
    entries[2].buffer = shared_resources().uniformBuffer.get();
    entries[2].offset = offset;
    entries[2].size = size;
    group.layout = g_objects.colourLayout.get();
    group.entryCount = 3;
  }
  group.entries = entries;
  const auto bindGroup = Ref<WGPUBindGroup>::adopt(wgpuDeviceCreateBindGroup(gpu::device(), &group));
  // Prefers the view made for rendering and falls back to the sampling view for textures that have
  // none.
  WGPUTextureView target = request.target->attachmentView ? request.target->attachmentView.get()
                                                         : request.target->sampleView.get();
  draw_full_screen(encoder, target, pipeline, bindGroup.get(), "TexCopyConv Pass");
}

}  // namespace

std::string colour_shader(uint32_t format) {
  std::string text = full_screen_vertex_stage("uvs[vi] * ubuf.scale + ubuf.offset") + kColourPrefix;
  // A format without a row in the table returns the filtered colour unchanged. The blit pipeline
  // relies on this by asking for kGxRGBA8.
  const char* output = "c";
  for (const ColourEntry& e : kColourEntries) {
    if (e.format == format) output = e.output;
  }
  // Doubled braces are fmt escapes for single ones; the lone pair is where the output expression
  // goes.
  text += fmt::format("@fragment\nfn fs_main(in: VertexOutput) -> @location(0) vec4f {{\n  let c = "
                      "sample_efb(in.uv);\n  return {};\n}}\n",
                      output);
  return text;
}

std::string depth_shader(uint32_t format, bool multisampled) {
  return depth_prefix(multisampled) + kDepthFragments[format == kGxZ16 ? 1 : 0];
}

std::string format_name(uint32_t format) {
  const char* name = gx_format_name(format);
  return name != nullptr ? name : fmt::format("GXTexFmt({})", format);
}

void initialize() {
  // Clears objects of an earlier device first. With no device, everything then stays empty:
  // is_converted_format and has_depth_snapshot report false.
  shutdown();
  if (gpu::device() == nullptr) return;
  WGPUBindGroupLayoutEntry colour[3]{};
  colour[0].binding = 0;
  colour[0].visibility = WGPUShaderStage_Fragment;
  // A filtering sampler slot accepts both the nearest and the linear sampler, so one layout serves
  // either choice in encode_pass.
  colour[0].sampler.type = WGPUSamplerBindingType_Filtering;
  colour[1].binding = 1;
  colour[1].visibility = WGPUShaderStage_Fragment;
  colour[1].texture.sampleType = WGPUTextureSampleType_Float;
  colour[1].texture.viewDimension = WGPUTextureViewDimension_2D;
  colour[2].binding = 2;
  // The vertex stage reads offset and scale, the fragment stage the filter and alpha fields.
  colour[2].visibility = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;
  colour[2].buffer.type = WGPUBufferBindingType_Uniform;
  g_objects.colourLayout = create_bind_group_layout("TexCopyConv Bind Group Layout", colour, 3);
  g_objects.depthLayout =
      depth_layout("TexCopyConv Depth Bind Group Layout", false, true, WGPUShaderStage_Fragment);

  const uint32_t efbFormat = gpu::scene_color().format;
  // The blit draws in the scene colour format, whereas the conversions below draw in RGBA8Unorm,
  // so a target must have the format of the pipeline used on it.
  g_objects.blit = make_pipeline(colour_shader(kGxRGBA8), "TexCopyConv Blit", g_objects.colourLayout.get(), efbFormat);
  for (const ColourEntry& e : kColourEntries) {
    g_objects.conversions[e.format] = make_pipeline(colour_shader(e.format), fmt::format("TexCopyConv {}", e.name),
                                                    g_objects.colourLayout.get(), WGPUTextureFormat_RGBA8Unorm);
    // The pipelines are fixed to RGBA8Unorm, so the format table has to give the same GPU format
    // for each converted copy format. A mismatch stops at start-up rather than failing when the
    // first pass is drawn.
    if (gpu_format_of(e.format) != WGPUTextureFormat_RGBA8Unorm) {
      log_fatal(kTexCopyConvLog, "Output format mismatch for {}", format_name(e.format));
    }
  }
  if (gpu::has_core_features()) {
    const uint32_t depthFormats[2] = {kGxZ8, kGxZ16};
    for (uint32_t f : depthFormats) {
      g_objects.conversions[f] = make_pipeline(depth_shader(f, false), f == kGxZ8 ? "TexCopyConv Z8" : "TexCopyConv Z16",
                                               g_objects.depthLayout.get(), WGPUTextureFormat_RGBA8Unorm);
    }
    // The sample count is read once here. Switching multisampling on later needs another
    // initialize, or convert finds no pipeline for a multisampled depth copy and ends fatally.
    if (gpu::render_settings().sampleCount > 1) {
      g_objects.depthMsLayout =
          depth_layout("TexCopyConv Depth MS Bind Group Layout", true, true, WGPUShaderStage_Fragment);
      for (uint32_t f : depthFormats) {
        g_objects.msDepth[f] = make_pipeline(depth_shader(f, true), f == kGxZ8 ? "TexCopyConv Z8" : "TexCopyConv Z16",
                                             g_objects.depthMsLayout.get(), WGPUTextureFormat_RGBA8Unorm);
      }
    }
    g_objects.snapshotLayout = depth_layout("Depth Snapshot Bind Group Layout", false, false, WGPUShaderStage_Fragment);
    g_objects.snapshotMsLayout =
        depth_layout("Depth Snapshot MS Bind Group Layout", true, false, WGPUShaderStage_Fragment);
    std::string msText = kDepthSnapshotShader;
    // 17 is the length of the searched text including its semicolon, so exactly the type in the
    // declaration is replaced.
    msText.replace(msText.find("texture_depth_2d;"), 17, "texture_depth_multisampled_2d;");
    // The snapshot keeps depth as a single 32-bit float in red. Both variants are built whatever
    // the current sample count.
    g_objects.snapshot = make_pipeline(kDepthSnapshotShader, "Depth Snapshot", g_objects.snapshotLayout.get(),
                                       WGPUTextureFormat_R32Float);
    g_objects.snapshotMs =
        make_pipeline(msText, "Depth Snapshot MS", g_objects.snapshotMsLayout.get(), WGPUTextureFormat_R32Float);
  }
  g_objects.nearest = make_sampler("TexCopyConv Nearest Sampler", WGPUFilterMode_Nearest);
  g_objects.linear = make_sampler("TexCopyConv Linear Sampler", WGPUFilterMode_Linear);
}

void shutdown() {
  // Assigning fresh structs releases the references held by the old ones. The sample-0 objects
  // belong to the render worker and no lock is taken, so the worker must not be recording a
  // snapshot at this point.
  g_objects = Objects{};
  g_sample0 = Sample0{};
}

// Depth formats count as converted only when initialize found core features; before initialize and
// after shutdown the answer is false for every format.
bool is_converted_format(uint32_t format) { return g_objects.conversions.contains(format); }

void convert(WGPUCommandEncoder encoder, const CopyRequest& request) {
  // Only depth has multisampled pipelines. A colour copy takes the ordinary path whatever its
  // sample count, and its source view must be single-sampled because the colour layout declares it
  // so.
  if (request.sampleCount > 1 && is_depth_copy_format(request.copyFormat)) {
    const auto it = g_objects.msDepth.find(request.copyFormat);
    if (it == g_objects.msDepth.end()) {
      log_fatal(kTexCopyConvLog, "No multisampled depth copy pipeline for format {}", format_name(request.copyFormat));
    }
    encode_pass(encoder, request, it->second.get());
    return;
  }
  const auto it = g_objects.conversions.find(request.copyFormat);
  // Callers should ask is_converted_format first: a format without a pipeline is fatal here, and
  // the lines after it use the iterator as valid.
  if (it == g_objects.conversions.end()) {
    log_fatal(kTexCopyConvLog, "No copy conversion pipeline for format {}", format_name(request.copyFormat));
  }
  encode_pass(encoder, request, it->second.get());
}

void blit(WGPUCommandEncoder encoder, const CopyRequest& request) {
  // The blit reads colour only: a depth copy without a conversion is left as it is.
  if (is_depth_copy_format(request.copyFormat)) return;
  encode_pass(encoder, request, g_objects.blit.get());
}

// ---- Snapshots ----------------------------------------------------------------------------------

void snapshot_colour_sample0(WGPUCommandEncoder encoder, WGPUTextureView source, WGPUTexture destination,
                             uint32_t format, uint32_t width, uint32_t height) {
  // Settled before any object is made, so an unsupported format costs one warning and leaves the
  // destination untouched.
  uint32_t bgra;
  switch (format) {
    case WGPUTextureFormat_BGRA8Unorm:
    case WGPUTextureFormat_BGRA8UnormSrgb: bgra = 1; break;
    case WGPUTextureFormat_RGBA8Unorm:
    case WGPUTextureFormat_RGBA8UnormSrgb: bgra = 0; break;
    default: log(kTexCopyConvLog, LogLevel::Warning, "sample-0 snapshot: unsupported format {}", format); return;
  }
  WGPUDevice device = gpu::device();
  // The layout doubles as the mark that creation was tried. If the pipeline fails, the layout
  // stays, so later calls return early instead of compiling and logging again, until shutdown
  // clears both.
  if (!g_sample0.layout) {
    WGPUBindGroupLayoutEntry entries[3]{};
    entries[0].binding = 0;
    entries[0].visibility = WGPUShaderStage_Compute;
    // WebGPU does not allow the filterable float type for a multisampled binding.
    entries[0].texture.sampleType = WGPUTextureSampleType_UnfilterableFloat;
    entries[0].texture.viewDimension = WGPUTextureViewDimension_2D;
    entries[0].texture.multisampled = 1;
    entries[1].binding = 1;
    entries[1].visibility = WGPUShaderStage_Compute;
    entries[1].buffer.type = WGPUBufferBindingType_Storage;
    entries[2].binding = 2;
    entries[2].visibility = WGPUShaderStage_Compute;
    entries[2].buffer.type = WGPUBufferBindingType_Uniform;
    g_sample0.layout = create_bind_group_layout("Colour Sample0 Bind Group Layout", entries, 3);
    const Ref<WGPUShaderModule> module = create_wgsl_module(kSample0Shader, "Colour Sample0");
    WGPUBindGroupLayout layout = g_sample0.layout.get();
    WGPUPipelineLayoutDescriptor pipelineLayout{};
    pipelineLayout.bindGroupLayoutCount = 1;
    pipelineLayout.bindGroupLayouts = &layout;
    const auto pl = Ref<WGPUPipelineLayout>::adopt(wgpuDeviceCreatePipelineLayout(device, &pipelineLayout));
    WGPUComputePipelineDescriptor descriptor{};
    descriptor.label = wgpu_view("Colour Sample0");
    descriptor.layout = pl.get();
    descriptor.compute.module = module.get();
    descriptor.compute.entryPoint = wgpu_view("cs_main");
    // Error scopes form a stack: the internal scope is pushed last and must be popped first, or
    // the two results would be swapped.
    wgpuDevicePushErrorScope(device, WGPUErrorFilter_OutOfMemory);
    wgpuDevicePushErrorScope(device, WGPUErrorFilter_Internal);
    g_sample0.pipeline = Ref<WGPUComputePipeline>::adopt(wgpuDeviceCreateComputePipeline(device, &descriptor));
    ErrorScopeResult internal;
    pop_error_scope(internal);
    ErrorScopeResult memory;
    pop_error_scope(memory);
    for (const ErrorScopeResult* r : {&internal, &memory}) {
      if (r->failed) log(kTexCopyConvLog, LogLevel::Error, "sample-0 snapshot pipeline failed: {}", r->message);
    }
    // A failed creation can still give a non-null handle, so it is dropped here to make the test
    // below catch it.
    if (internal.failed || memory.failed) g_sample0.pipeline.reset();
  }
  if (!g_sample0.pipeline || width == 0 || height == 0) return;
  // Buffer-to-texture copies need rows in multiples of 256 bytes. A width of 100 takes 400 bytes
  // and is padded to 512, which makes rowWords 128.
  const uint32_t pitch = (width * 4 + 255) & ~255u;
  const uint64_t size = uint64_t{pitch} * height;
  // The buffer only grows. Replacing it is fine for commands already recorded, since they keep
  // their own reference to the old one.
  if (!g_sample0.buffer || g_sample0.bufferSize < size) {
    WGPUBufferDescriptor b{};
    b.label = wgpu_view("Colour Sample0 Buffer");
    b.usage = WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc;
    b.size = size;
    g_sample0.buffer = Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(device, &b));
    g_sample0.bufferSize = size;
  }
  WGPUBufferDescriptor pd{};
  pd.label = wgpu_view("Colour Sample0 Params");
  pd.usage = WGPUBufferUsage_Uniform;
  pd.size = 16;
  // Mapping at creation lets the CPU fill a buffer that has uniform usage only; it must be
  // unmapped before the commands are submitted. Each call gets a new buffer, so parameters of
  // snapshots recorded earlier are not overwritten.
  pd.mappedAtCreation = 1;
  const auto params = Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(device, &pd));
  // The order follows struct P in the shader: size.x, size.y, bgra, rowWords.
  const uint32_t words[4] = {width, height, bgra, pitch / 4};
  std::memcpy(wgpuBufferGetMappedRange(params.get(), 0, 16), words, 16);
  wgpuBufferUnmap(params.get());
  WGPUBindGroupEntry entries[3]{};
  entries[0].binding = 0;
  entries[0].textureView = source;
  entries[1].binding = 1;
  entries[1].buffer = g_sample0.buffer.get();
  // Binds just the part this image needs, since the buffer may be larger from an earlier snapshot.
  entries[1].size = size;
  entries[2].binding = 2;
  entries[2].buffer = params.get();
  entries[2].size = 16;
  WGPUBindGroupDescriptor group{};
  group.layout = g_sample0.layout.get();
  group.entryCount = 3;
  group.entries = entries;
  const auto bindGroup = Ref<WGPUBindGroup>::adopt(wgpuDeviceCreateBindGroup(device, &group));
  WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
  wgpuComputePassEncoderSetPipeline(pass, g_sample0.pipeline.get());
  wgpuComputePassEncoderSetBindGroup(pass, 0, bindGroup.get(), 0, nullptr);
  // Rounds up to whole groups: a width of 100 gives 13 groups, or 104 columns, and the shader
  // discards the last 4.
  wgpuComputePassEncoderDispatchWorkgroups(pass, (width + 7) / 8, (height + 7) / 8, 1);
  // The pass has to end before the copy, which is recorded on the encoder itself and cannot sit
  // inside an open pass.
  wgpuComputePassEncoderEnd(pass);
  wgpuComputePassEncoderRelease(pass);
  WGPUTexelCopyBufferInfo from{};
  from.buffer = g_sample0.buffer.get();
  from.layout.bytesPerRow = pitch;
  from.layout.rowsPerImage = height;
  WGPUTexelCopyTextureInfo to{};
  to.texture = destination;
  to.aspect = WGPUTextureAspect_All;
  const WGPUExtent3D extent{width, height, 1};
  // Copies the bytes as they stand, without format conversion, which is why the shader already put
  // them in the destination's channel order. The destination needs copy-destination usage.
  wgpuCommandEncoderCopyBufferToTexture(encoder, &from, &to, &extent);
}

// Tests the single-sample pipeline only; snapshot_depth checks the one it picks for itself.
bool has_depth_snapshot() { return static_cast<bool>(g_objects.snapshot); }

void snapshot_depth(WGPUCommandEncoder encoder, WGPUTextureView depth, uint32_t sampleCount,
                    WGPUTextureView destination) {
  WGPURenderPipeline pipeline = sampleCount > 1 ? g_objects.snapshotMs.get() : g_objects.snapshot.get();
  // Without core features, or after a failed creation, nothing is recorded and the destination
  // keeps its contents.
  if (pipeline == nullptr) return;
  WGPUBindGroupEntry entry{};
  entry.binding = 0;
  entry.textureView = depth;
  WGPUBindGroupDescriptor group{};
  // The same split as for the pipeline above: counts of 0 and 1 are single-sampled, 2 and more
  // multisampled.
  group.layout = sampleCount >= 2 ? g_objects.snapshotMsLayout.get() : g_objects.snapshotLayout.get();
  group.entryCount = 1;
  group.entries = &entry;
  const auto bindGroup = Ref<WGPUBindGroup>::adopt(wgpuDeviceCreateBindGroup(gpu::device(), &group));
  draw_full_screen(encoder, destination, pipeline, bindGroup.get(), "Depth Snapshot Pass");
}

}  // namespace nimbus::gfx::tex_copy_conv
