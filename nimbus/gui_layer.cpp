// The GUI over the window image: drawn straight onto it, or kept in a layer texture that is drawn
// only when the GUI changes and composited over each frame's picture.
//
// On a software device the GUI's cost is fill: its window backgrounds cover most of the window,
// every pixel blended and sampled from the font atlas, several layers deep, each frame. A GUI that
// stays the same from frame to frame is drawn once into the layer with the GUI's own blending
// (colour s * a + d * (1 - a), alpha a + d * (1 - a), over transparent black), which leaves the
// stack's colour premultiplied and its coverage in alpha; each frame then costs one pass that loads
// the layer and blends it with L.rgb + d * (1 - L.a), L.a + d * (1 - L.a): the same equations as
// drawing the stack onto d; that pass covers only the box the GUI's triangles lie in. In the
// window's own format a pixel under one draw, or over an opaque one, comes out exactly as drawn
// directly; only translucent draws stacked over the picture round once more (a step of the 8-bit
// value at most).
//
// A GUI that changes every frame would pay for the layer and the composite on top of the draw, so
// a snapshot is drawn straight onto the image unless the previous frame's had the same content.
// A hardware device fills the GUI in a fraction of the layer's composite and its memory: it keeps
// drawing directly.
#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>

#include "nimbus/gfx/ref.h"
#include "nimbus/gfx/texture.h"
#include "nimbus/gfx/wgpu_helpers.h"
#include "nimbus/gpu.h"
#include "nimbus/gui.h"
#include "nimbus/log.h"

namespace nimbus::imgui {
namespace {

constexpr Logger kLayerLog{"nimbus"};

constexpr std::string_view kCompositeShader = R"(
@group(0) @binding(0) var layer: texture_2d<f32>;
@group(0) @binding(1) var nearest: sampler;
@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4f {
  return textureSample(layer, nearest, in.uv);
}
)";

std::atomic<uint64_t> g_direct{0};
std::atomic<uint64_t> g_drawn{0};
std::atomic<uint64_t> g_composited{0};

// Render worker only; released by the main thread at shutdown, with the worker idle. Made at the
// first steady GUI; a pipeline that failed is not retried for that format (the GUI is then drawn
// directly).
struct Layer {
  gfx::Ref<WGPUTexture> texture;
  gfx::Ref<WGPUTextureView> view;
  gfx::Ref<WGPUBindGroup> bindGroup;
  uint32_t width = 0;
  uint32_t height = 0;
  // The snapshot content the texture holds; 0 for none.
  uint64_t content = 0;
  gfx::Ref<WGPUBindGroupLayout> layout;
  gfx::Ref<WGPURenderPipeline> pipeline;
  gfx::Ref<WGPUSampler> sampler;
  WGPUTextureFormat format = WGPUTextureFormat_Undefined;
  bool tried = false;

  bool ready(WGPUTextureFormat wanted) {
    if (tried && format == wanted) return bool(pipeline);
    release_texture();
    pipeline.reset();
    tried = true;
    format = wanted;
    if (!layout) {
      WGPUBindGroupLayoutEntry entries[2]{};
      entries[0].binding = 0;
      entries[0].visibility = WGPUShaderStage_Fragment;
      entries[0].texture.sampleType = WGPUTextureSampleType_Float;
      entries[0].texture.viewDimension = WGPUTextureViewDimension_2D;
      entries[1].binding = 1;
      entries[1].visibility = WGPUShaderStage_Fragment;
      entries[1].sampler.type = WGPUSamplerBindingType_Filtering;
      layout = gfx::create_bind_group_layout("GUI layer composite", entries, 2);
      if (!layout) return false;
      WGPUSamplerDescriptor nearestSampler{};
      nearestSampler.label = gfx::wgpu_label("GUI layer composite");
      nearestSampler.addressModeU = WGPUAddressMode_ClampToEdge;
      nearestSampler.addressModeV = WGPUAddressMode_ClampToEdge;
      nearestSampler.addressModeW = WGPUAddressMode_ClampToEdge;
      nearestSampler.magFilter = WGPUFilterMode_Nearest;
      nearestSampler.minFilter = WGPUFilterMode_Nearest;
      nearestSampler.mipmapFilter = WGPUMipmapFilterMode_Nearest;
      nearestSampler.lodMaxClamp = 32.0f;
      nearestSampler.maxAnisotropy = 1;
      sampler = gfx::Ref<WGPUSampler>::adopt(wgpuDeviceCreateSampler(gpu::device(), &nearestSampler));
    }
    WGPUBlendState over{};
    over.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
    over.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
    const std::string code = gfx::full_screen_vertex_stage("uvs[vi]") + std::string(kCompositeShader);
    pipeline = gfx::create_full_screen_pipeline(kLayerLog, code, "GUI layer composite", layout.get(), wanted, &over);
    if (!pipeline) {
      log(kLayerLog, LogLevel::Warning, "GUI layer: no composite pipeline; the GUI is drawn directly");
    }
    return bool(pipeline);
  }

  // A texture of the target's size; a new one (holding nothing yet) when the size changed.
  void fit(uint32_t w, uint32_t h) {
    if (texture && w == width && h == height) return;
    release_texture();
    gfx::TextureHandle made = gfx::create_texture_2d(
        "GUI layer", w, h, format,
        static_cast<WGPUTextureUsage>(WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding));
    texture = std::move(made.texture);
    view = std::move(made.view);
    WGPUBindGroupEntry entries[2]{};
    entries[0].binding = 0;
    entries[0].textureView = view.get();
    entries[1].binding = 1;
    entries[1].sampler = sampler.get();
    WGPUBindGroupDescriptor group{};
    group.label = gfx::wgpu_label("GUI layer composite");
    group.layout = layout.get();
    group.entryCount = 2;
    group.entries = entries;
    bindGroup = gfx::Ref<WGPUBindGroup>::adopt(wgpuDeviceCreateBindGroup(gpu::device(), &group));
    width = w;
    height = h;
  }

  void release_texture() {
    bindGroup.reset();
    view.reset();
    texture.reset();
    width = 0;
    height = 0;
    content = 0;
  }

  void release() {
    release_texture();
    pipeline.reset();
    sampler.reset();
    layout.reset();
    format = WGPUTextureFormat_Undefined;
    tried = false;
  }
};
// Never destroyed: an exit without the graphics shutdown must not release it after the device.
Layer& g_layer = *new Layer;

void end_pass(WGPURenderPassEncoder pass) {
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
}

}  // namespace

void draw_over(WGPUCommandEncoder encoder, WGPUTexture target, WGPUTextureView view, const DrawData& data) {
  if (is_empty(data)) {
    // Nothing shows: the layer's memory goes until the GUI does again.
    g_layer.release_texture();
    return;
  }
  const uint32_t width = wgpuTextureGetWidth(target);
  const uint32_t height = wgpuTextureGetHeight(target);
  const WGPUTextureFormat format = wgpuTextureGetFormat(target);
  const bool kept = g_layer.texture && g_layer.format == format && g_layer.width == width &&
                    g_layer.height == height && g_layer.content == data.content();
  const bool layered = kept || (data.steady() && gpu::adapter_info().adapterType == WGPUAdapterType_CPU &&
                                g_layer.ready(format));
  if (!layered) {
    WGPURenderPassEncoder pass = gfx::begin_color_pass(encoder, view, WGPULoadOp_Load, "ImGui render pass");
    draw(data, pass);
    end_pass(pass);
    ++g_direct;
    return;
  }
  if (!kept) {
    g_layer.fit(width, height);
    WGPURenderPassEncoder pass =
        gfx::begin_color_pass(encoder, g_layer.view.get(), WGPULoadOp_Clear, "ImGui layer pass");
    draw(data, pass);
    end_pass(pass);
    g_layer.content = data.content();
    ++g_drawn;
  }
  // Only where the GUI drew: a small one must not cost a pass over the whole window.
  const DrawData::Bounds b = data.bounds();
  const uint32_t x0 = std::min(b.x0, width), y0 = std::min(b.y0, height);
  const uint32_t x1 = std::min(b.x1, width), y1 = std::min(b.y1, height);
  if (x1 <= x0 || y1 <= y0) return;
  WGPURenderPassEncoder pass = gfx::begin_color_pass(encoder, view, WGPULoadOp_Load, "ImGui layer composite pass");
  wgpuRenderPassEncoderSetScissorRect(pass, x0, y0, x1 - x0, y1 - y0);
  wgpuRenderPassEncoderSetPipeline(pass, g_layer.pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 0, g_layer.bindGroup.get(), 0, nullptr);
  wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
  end_pass(pass);
  ++g_composited;
}

void release_layer() { g_layer.release(); }

LayerCounts layer_counts() { return {g_direct.load(), g_drawn.load(), g_composited.load()}; }

}  // namespace nimbus::imgui
