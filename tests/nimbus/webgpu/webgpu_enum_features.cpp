// FeatureName: Dawn names unsupported features; supported ones are recognised by what they unlock.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/nimbus/webgpu/webgpu_enums.h"

namespace nimbus::webgpu::test {
namespace {

// Whether a device call from a second thread waits while the first thread is inside a call: the
// map callback that an unmap of a pending map makes runs inside wgpuBufferUnmap, and there lets
// another thread read the device's limits, giving it 2 s. The limits never change, so the read is
// safe on a device without the lock and ends at once there; with the lock it cannot start before
// the unmap has returned.
bool DeviceCallsWaitForEachOther(TGpu& g) {
  struct TProbe {
    TGpu* gpu;
    bool ran = false;
    bool finishedInside = false;
    std::thread other;
    std::mutex lock;
    std::condition_variable changed;
    bool read = false;
  } probe{&g};
  WGPUBufferDescriptor desc = {};
  desc.size = 16;
  desc.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
  WGPUBuffer buffer = wgpuDeviceCreateBuffer(g.device(), &desc);
  WGPUBufferMapCallbackInfo callback = {};
  callback.mode = WGPUCallbackMode_AllowSpontaneous;
  callback.callback = [](WGPUMapAsyncStatus, WGPUStringView, void* userdata1, void*) {
    auto* p = static_cast<TProbe*>(userdata1);
    p->ran = true;
    p->other = std::thread([p] {
      WGPULimits limits = {};
      wgpuDeviceGetLimits(p->gpu->device(), &limits);
      std::lock_guard<std::mutex> guard(p->lock);
      p->read = true;
      p->changed.notify_all();
    });
    std::unique_lock<std::mutex> guard(p->lock);
    p->finishedInside =
        p->changed.wait_for(guard, std::chrono::seconds(2), [p] { return p->read; });
  };
  callback.userdata1 = &probe;
  wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, desc.size, callback);
  wgpuBufferUnmap(buffer);
  // A callback left for later runs outside any call and so tells nothing, but must not outlive
  // the probe.
  for (int i = 0; i < 100 && !probe.ran; ++i) {
    wgpuInstanceProcessEvents(g.instance());
  }
  if (probe.other.joinable()) {
    probe.other.join();
  }
  wgpuBufferRelease(buffer);
  return probe.ran && !probe.finishedInside;
}

// Whether the device makes the pipeline without an error; the shader is released either way.
bool PipelineAccepted(TGpu& g, const WGPURenderPipelineDescriptor& desc, WGPUShaderModule shader) {
  const bool ok =
      g.Capture([&] { wgpuRenderPipelineRelease(wgpuDeviceCreateRenderPipeline(g.device(), &desc)); }).message.empty();
  wgpuShaderModuleRelease(shader);
  return ok;
}

}  // namespace

// FeatureName: Dawn names unsupported features; a supported one is recognised by the capability
// it unlocks on a device that requested it (and that a device without it lacks).
std::map<std::string, TObserver> FeatureObservers(TGpu& gpu) {
  struct TUnlock {
    const char* name;
    std::function<bool(TGpu&)> works;
  };
  auto shaderCompiles = [](const char* code) {
    return [code](TGpu& g) {
      return g.Capture([&] { wgpuShaderModuleRelease(g.CreateShader(code)); }).message.empty();
    };
  };
  auto textureWorks = [](WGPUTextureFormat format, WGPUTextureUsage usage) {
    return [format, usage](TGpu& g) {
      return g.Capture([&] { wgpuTextureRelease(g.CreateTexture(format, 4, 4, usage)); })
          .message.empty();
    };
  };
  static const std::vector<TUnlock> unlocks = {
      {"Depth32FloatStencil8",
       textureWorks(WGPUTextureFormat_Depth32FloatStencil8, WGPUTextureUsage_RenderAttachment)},
      {"TextureCompressionBC",
       textureWorks(WGPUTextureFormat_BC1RGBAUnorm, WGPUTextureUsage_TextureBinding)},
      {"RG11B10UfloatRenderable",
       textureWorks(WGPUTextureFormat_RG11B10Ufloat, WGPUTextureUsage_RenderAttachment)},
      {"BGRA8UnormStorage",
       textureWorks(WGPUTextureFormat_BGRA8Unorm, WGPUTextureUsage_StorageBinding)},
      {"ShaderF16", shaderCompiles("enable f16;\n@compute @workgroup_size(1) fn main() {}")},
      {"ClipDistances",
       shaderCompiles("enable clip_distances;\n@compute @workgroup_size(1) fn main() {}")},
      {"DualSourceBlending",
       shaderCompiles("enable dual_source_blending;\n@compute @workgroup_size(1) fn main() {}")},
      {"Subgroups", shaderCompiles("enable subgroups;\n@compute @workgroup_size(1) fn main() {}")},
      {"TimestampQuery",
       [](TGpu& g) {
         return g.Capture([&] {
                   WGPUQuerySetDescriptor desc = {};
                   desc.type = WGPUQueryType_Timestamp;
                   desc.count = 2;
                   wgpuQuerySetRelease(wgpuDeviceCreateQuerySet(g.device(), &desc));
                 })
             .message.empty();
       }},
      {"Float32Blendable",
       [](TGpu& g) {
         WGPUShaderModule shader = g.CreateShader(
             "@vertex fn vs() -> @builtin(position) vec4f { return vec4f(0.0); }\n"
             "@fragment fn fs() -> @location(0) vec4f { return vec4f(1.0); }");
         WGPUBlendState blend = {};
         blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero};
         blend.alpha = blend.color;
         WGPUColorTargetState target = {};
         target.format = WGPUTextureFormat_R32Float;
         target.blend = &blend;
         target.writeMask = WGPUColorWriteMask_All;
         WGPUFragmentState fragment = {};
         fragment.module = shader;
         fragment.entryPoint = View("fs");
         fragment.targetCount = 1;
         fragment.targets = &target;
         WGPURenderPipelineDescriptor desc = {};
         desc.vertex.module = shader;
         desc.vertex.entryPoint = View("vs");
         desc.primitive.topology = WGPUPrimitiveTopology_TriangleList;
         desc.multisample.count = 1;
         desc.multisample.mask = 0xFFFFFFFFu;
         desc.fragment = &fragment;
         return PipelineAccepted(g, desc, shader);
       }},
      {"Float32Filterable",
       [](TGpu& g) {
         WGPUBindGroupLayoutEntry entry = {};
         entry.visibility = WGPUShaderStage_Fragment;
         entry.texture.sampleType = WGPUTextureSampleType_Float;
         entry.texture.viewDimension = WGPUTextureViewDimension_2D;
         WGPUBindGroupLayoutDescriptor layoutDesc = {};
         layoutDesc.entryCount = 1;
         layoutDesc.entries = &entry;
         WGPUTexture texture =
             g.CreateTexture(WGPUTextureFormat_R32Float, 4, 4, WGPUTextureUsage_TextureBinding);
         const bool ok = g.Capture([&] {
                            WGPUBindGroupLayout layout =
                                wgpuDeviceCreateBindGroupLayout(g.device(), &layoutDesc);
                            WGPUBindGroupEntry bind = {};
                            bind.textureView = wgpuTextureCreateView(texture, nullptr);
                            WGPUBindGroupDescriptor desc = {};
                            desc.layout = layout;
                            desc.entryCount = 1;
                            desc.entries = &bind;
                            wgpuBindGroupRelease(wgpuDeviceCreateBindGroup(g.device(), &desc));
                            wgpuTextureViewRelease(bind.textureView);
                            wgpuBindGroupLayoutRelease(layout);
                          }).message.empty();
         wgpuTextureRelease(texture);
         return ok;
       }},
      {"ImplicitDeviceSynchronization", DeviceCallsWaitForEachOther},
      {"DepthClipControl",
       [](TGpu& g) {
         WGPUShaderModule shader = g.CreateShader(
             "@vertex fn vs() -> @builtin(position) vec4f { return vec4f(0.0); }");
         WGPURenderPipelineDescriptor desc = {};
         desc.vertex.module = shader;
         desc.vertex.entryPoint = View("vs");
         desc.primitive.topology = WGPUPrimitiveTopology_TriangleList;
         desc.primitive.unclippedDepth = 1;
         WGPUDepthStencilState depth = {};
         depth.format = WGPUTextureFormat_Depth32Float;
         depth.depthWriteEnabled = WGPUOptionalBool_True;
         depth.depthCompare = WGPUCompareFunction_Less;
         desc.depthStencil = &depth;
         desc.multisample.count = 1;
         desc.multisample.mask = 0xFFFFFFFFu;
         return PipelineAccepted(g, desc, shader);
       }},
  };
  // What the plain test device (no features) can do already does not identify anything.
  std::set<std::string> baseline;
  for (const TUnlock& unlock : unlocks) {
    if (unlock.works(gpu)) {
      baseline.insert(unlock.name);
    }
  }
  std::map<std::string, TObserver> o;
  o["FeatureName"] = [baseline](uint64_t v) {
    TGpuOptions options;
    options.features = {static_cast<WGPUFeatureName>(v)};
    std::string error;
    auto featured = TGpu::Create(options, &error);
    if (featured == nullptr) {
      std::string name = Slot(error, R"(Requested feature FeatureName::(\w+))");
      if (name.empty()) {
        // Features behind allow_unsafe_apis are named by their WebGPU string.
        const std::string guarded = Slot(error, R"(Feature ([[:alnum:]_-]+) is guarded)");
        name = guarded == "texture-compression-bc-sliced-3d" ? "TextureCompressionBCSliced3D"
                                                             : std::string();
      }
      return name;
    }
    std::string found;
    for (const TUnlock& unlock : unlocks) {
      if (!baseline.count(unlock.name) && unlock.works(*featured)) {
        found = found.empty() ? unlock.name : found + "+" + unlock.name;
      }
    }
    return found;
  };
  return o;
}

}  // namespace nimbus::webgpu::test
