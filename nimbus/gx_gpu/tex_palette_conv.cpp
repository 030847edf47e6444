// Palette conversion pipelines, their sampler and the conversion pass.
#include "nimbus/gx_gpu/tex_palette_conv.h"

#include <string_view>

#include "nimbus/gfx/ref.h"
#include "nimbus/gfx/wgpu_helpers.h"
#include "nimbus/gpu.h"
#include "nimbus/log.h"

namespace nimbus::gfx::tex_palette_conv {
namespace {

// Turns textures of palette indices into RGBA8 colours on the GPU, one full-target pass per
// request. initialize builds three pipelines whose shaders differ only in the type of the index
// texture and in how its red channel becomes an index. convert picks one by the request's kind,
// binds sampler, index texture and palette at bindings 0, 1 and 2, and draws over the destination.
// initialize has to run first: with empty pipelines convert returns without drawing.
constexpr Logger kTexPaletteConvLog{"nimbus::gfx::tex_palette_conv"};

constexpr const char* kBindings = R"(@group(0) @binding(0) var src_samp: sampler;
@group(0) @binding(2) var tlut: texture_2d<f32>;
)";

struct VariantSource {
  const char* texture;  // the index texture's type
  const char* index;    // the index from the red channel r
  WGPUTextureSampleType sampleType;
  const char* label;
};
// Indexed by the numeric value of PaletteConvVariant, so the order must follow the enum. The float
// variants scale a normalised red value back to an index: 1.0 becomes 255 in the second row and 15
// in the third.
constexpr VariantSource kVariants[3] = {
    {"texture_2d<i32>", "r", WGPUTextureSampleType_Sint, "TexPaletteConv Direct"},
    {"texture_2d<f32>", "i32(r * 255.0)", WGPUTextureSampleType_UnfilterableFloat, "TexPaletteConv FromFloat8"},
    {"texture_2d<f32>", "i32(r * 15.0)", WGPUTextureSampleType_UnfilterableFloat, "TexPaletteConv FromFloat4"},
};

// The layout is kept beside its pipeline because convert builds a new bind group against it for
// each request.
struct PaletteConvPipeline {
  Ref<WGPURenderPipeline> pipeline;
  Ref<WGPUBindGroupLayout> layout;
};
// Written by initialize and shutdown only.
PaletteConvPipeline g_pipelines[3];
Ref<WGPUSampler> g_sampler;

// The three entries must agree with the bindings that shader_text declares for the same variant;
// the integer index texture of Direct needs the Sint sample type.
PaletteConvPipeline create_pipeline(PaletteConvVariant variant) {
  const VariantSource& v = kVariants[static_cast<uint8_t>(variant)];
  WGPUBindGroupLayoutEntry entries[3]{};
  entries[0].binding = 0;
  entries[0].visibility = WGPUShaderStage_Fragment;
  entries[0].sampler.type = WGPUSamplerBindingType_NonFiltering;
  entries[1].binding = 1;
  entries[1].visibility = WGPUShaderStage_Fragment;
  entries[1].texture.sampleType = v.sampleType;
  entries[1].texture.viewDimension = WGPUTextureViewDimension_2D;
  entries[2].binding = 2;
  entries[2].visibility = WGPUShaderStage_Fragment;
  // Unfilterable is enough, as the shader fetches single texels with textureLoad.
  entries[2].texture.sampleType = WGPUTextureSampleType_UnfilterableFloat;
  entries[2].texture.viewDimension = WGPUTextureViewDimension_2D;
  PaletteConvPipeline result;
  result.layout = create_bind_group_layout(std::string(v.label) + " Bind Group Layout", entries, 3);
  result.pipeline = create_full_screen_pipeline(kTexPaletteConvLog, shader_text(variant), v.label, result.layout.get(),
                                                WGPUTextureFormat_RGBA8Unorm);
  return result;
}

const PaletteConvPipeline& pipeline_for(uint8_t variant) {
  // The kind arrives as a plain byte, and a value of 3 or more would index past g_pipelines.
  if (variant > 2) log_fatal(kTexPaletteConvLog, "invalid palette conv variant {}", variant);
  return g_pipelines[variant];
}

}  // namespace

std::string shader_text(PaletteConvVariant variant) {
  const VariantSource& v = kVariants[static_cast<uint8_t>(variant)];
  std::string text = full_screen_vertex_stage("uvs[vi]") + kBindings;
  text += "@group(0) @binding(1) var src: ";
  text += v.texture;
  // The texel is found from the index texture's own size, so the target may have another one: a uv
  // of 0.5 over a width of 64 gives column 32.
  text += R"(;
@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4f {
  let texSize = vec2f(textureDimensions(src));
  let coord = vec2i(floor(in.uv * texSize));
  let r = textureLoad(src, coord, 0).r;
  let index = )";
  text += v.index;
  text += R"(;
  // An index past the loaded palette reads transparent black rather than an undefined texel.
  if (index < 0 || index >= i32(textureDimensions(tlut).x)) {
    return vec4f(0.0);
  }
  return textureLoad(tlut, vec2i(index, 0), 0);
}
)";
  return text;
}

void initialize() {
  // Starting from the empty state lets initialize run again, and leaves nothing stale behind if
  // there is no device.
  shutdown();
  if (gpu::device() == nullptr) return;
  for (uint8_t v = 0; v < 3; ++v) g_pipelines[v] = create_pipeline(static_cast<PaletteConvVariant>(v));
  WGPUSamplerDescriptor d{};
  d.label = wgpu_view("TexPaletteConv Sampler");
  d.addressModeU = d.addressModeV = d.addressModeW = WGPUAddressMode_ClampToEdge;
  d.magFilter = d.minFilter = WGPUFilterMode_Nearest;
  d.mipmapFilter = WGPUMipmapFilterMode_Nearest;
  d.lodMinClamp = 0.0f;
  d.lodMaxClamp = 32.0f;
  d.maxAnisotropy = 1;
  g_sampler = Ref<WGPUSampler>::adopt(wgpuDeviceCreateSampler(gpu::device(), &d));
}

void shutdown() {
  for (PaletteConvPipeline& p : g_pipelines) p = PaletteConvPipeline{};
  g_sampler.reset();
}

void convert(WGPUCommandEncoder encoder, const detail::PaletteConversion& request) {
  const PaletteConvPipeline& p = pipeline_for(request.kind);
  // An incomplete request is dropped without a message and its destination keeps its contents. The
  // kind was checked before this, so a bad one is fatal even then.
  if (!p.pipeline || request.source == nullptr || request.destination == nullptr || request.palette == nullptr ||
      !request.destination->attachmentView) {
    return;
  }
  WGPUBindGroupEntry entries[3]{};
  entries[0].binding = 0;
  entries[0].sampler = g_sampler.get();
  entries[1].binding = 1;
  entries[1].textureView = request.source->sampleView.get();
  entries[2].binding = 2;
  entries[2].textureView = request.palette->sampleView.get();
  WGPUBindGroupDescriptor group{};
  group.layout = p.layout.get();
  group.entryCount = 3;
  group.entries = entries;
  // This reference ends with the function; WebGPU keeps objects used by recorded commands alive.
  const auto bindGroup = Ref<WGPUBindGroup>::adopt(wgpuDeviceCreateBindGroup(gpu::device(), &group));
  draw_full_screen(encoder, request.destination->attachmentView.get(), p.pipeline.get(), bindGroup.get(),
                   "TexPaletteConv Pass");
}

}  // namespace nimbus::gfx::tex_palette_conv
