// Confirms every enumerator and flag bit of our webgpu.h against what the pinned Dawn does with it.
//
// For each enum type an observer hands Dawn a value and reports the name Dawn associates with it:
// mostly from validation messages ("... (TextureFormat::RGBA8Unorm) ..."), otherwise from
// behaviour (a status Dawn returns in a provoked situation, a pixel read back). An enumerator of
// the header passes when its observer reports its name; one without an observer fails, so a new
// enumerator cannot be added unconfirmed. The few that this machine cannot provoke are listed in
// kUnconfirmable with the reason, and printed.
#include <SDL3/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/nimbus/webgpu/gpu_harness.h"
#include "tests/nimbus/webgpu/header_tables.h"

namespace nimbus::webgpu::test {
namespace {

// Enumerators no observer can reach here, with the reason.
const std::map<std::string, const char*> kUnconfirmable = {
    {"AdapterType_DiscreteGPU", "only a CPU adapter exists on this machine"},
    {"AdapterType_IntegratedGPU", "only a CPU adapter exists on this machine"},
    {"AdapterType_Unknown", "only a CPU adapter exists on this machine"},
    {"BackendType_D3D11", "no such back end on Linux; Dawn reports only \"No supported adapters\""},
    {"BackendType_D3D12", "no such back end on Linux; Dawn reports only \"No supported adapters\""},
    {"BackendType_Metal", "no such back end on Linux; Dawn reports only \"No supported adapters\""},
    {"BackendType_OpenGL", "under Xvfb Dawn's OpenGL discovery finds nothing and says nothing"},
    {"BackendType_OpenGLES", "under Xvfb Dawn's OpenGL discovery finds nothing and says nothing"},
    {"PowerPreference_Undefined", "Dawn neither validates nor reports the power preference"},
    {"PowerPreference_LowPower", "Dawn neither validates nor reports the power preference"},
    {"PowerPreference_HighPerformance", "Dawn neither validates nor reports the power preference"},
    {"ErrorType_Internal", "no internal error can be provoked (InjectError refuses it)"},
    {"ErrorType_Unknown", "no unknown error can be provoked"},
    {"DeviceLostReason_Unknown", "no loss of unknown cause can be provoked"},
    {"DeviceLostReason_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"RequestAdapterStatus_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"RequestAdapterStatus_Error", "Dawn accepts every option combination tried"},
    {"RequestDeviceStatus_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"MapAsyncStatus_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"PopErrorScopeStatus_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"QueueWorkDoneStatus_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"QueueWorkDoneStatus_Error", "no failing submission can be provoked"},
    {"CompilationInfoRequestStatus_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"CreatePipelineAsyncStatus_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"CreatePipelineAsyncStatus_InternalError", "no internal error can be provoked"},
    {"CompilationMessageType_Info", "the shader compiler emits no info messages"},
    {"LoggingType_Verbose", "no Dawn log line of this level can be provoked through a device"},
    {"LoggingType_Info", "no Dawn log line of this level can be provoked through a device"},
    {"LoggingType_Warning", "no Dawn log line of this level can be provoked through a device"},
    {"LoggingType_Error", "no Dawn log line of this level can be provoked through a device"},
    {"SurfaceGetCurrentTextureStatus_SuccessSuboptimal", "Xvfb surfaces are always optimal"},
    {"PresentMode_Fifo", "the X11 surface accepts all four modes; Dawn names only refused ones"},
    {"PresentMode_FifoRelaxed", "the X11 surface accepts all four modes; Dawn names only refused ones"},
    {"PresentMode_Immediate", "the X11 surface accepts all four modes; Dawn names only refused ones"},
    {"PresentMode_Mailbox", "the X11 surface accepts all four modes; Dawn names only refused ones"},
    {"CompositeAlphaMode_Auto", "accepted by the X11 surface; Dawn names only refused modes"},
    {"CompositeAlphaMode_Opaque", "accepted by the X11 surface; Dawn names only refused modes"},
    {"CompositeAlphaMode_Inherit", "accepted by the X11 surface; Dawn names only refused modes"},
    {"SurfaceGetCurrentTextureStatus_Timeout", "Xvfb surfaces never time out"},
    {"SurfaceGetCurrentTextureStatus_Outdated", "Xvfb surfaces never go out of date"},
    {"SurfaceGetCurrentTextureStatus_Lost", "Xvfb surfaces are never lost"},
};

// What an `Undefined` input stands for: Dawn substitutes the default before it reports a value.
const std::map<std::string, std::string> kUndefinedMeans = {
    {"TextureDimension", "2D"},     {"TextureAspect", "All"},    {"FilterMode", "Nearest"},
    {"MipmapFilterMode", "Nearest"}, {"StencilOperation", "Keep"}, {"BlendFactor", "One"},
    {"BlendOperation", "Add"},       {"VertexStepMode", "Vertex"}, {"FeatureLevel", "Core"},
    {"CullMode", "None"},            {"FrontFace", "CCW"},         {"AddressMode", "ClampToEdge"},
};

// Dawn prints enumerators that start with a digit with an 'e' in front ("e2D").
std::string Normalize(std::string name) {
  if (name.size() > 1 && name[0] == 'e' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    name.erase(0, 1);
  }
  return name;
}

std::string Slot(const std::string& message, const char* pattern) {
  std::smatch m;
  const std::regex re(pattern);
  return std::regex_search(message, m, re) ? Normalize(m[1].str()) : std::string();
}

// Flag sets print as "Kind::Name" or "Kind::(A|B)".
std::set<std::string> FlagSet(const std::string& message, const char* pattern) {
  std::set<std::string> names;
  std::stringstream in(Slot(message, pattern));
  std::string name;
  while (std::getline(in, name, '|')) {
    names.insert(name);
  }
  return names;
}

const char* const kComputeHead = "@compute @workgroup_size(1) fn main() { _ = x; }\n";

// The observers below are free functions that use these helpers, hence public.
class WebGpuEnums : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    std::string error;
    sGpu = TGpu::Create({}, &error).release();
    ASSERT_NE(sGpu, nullptr) << error;
  }
  // The window outlives the device: Dawn deletes a surface's swap chain only at a later device
  // tick, and the driver then still talks to the window's X connection.
  static void TearDownTestSuite() {
    delete sGpu;
    sGpu = nullptr;
    if (sWindow != nullptr) {
      SDL_DestroyWindow(sWindow);
      sWindow = nullptr;
      SDL_Quit();
    }
  }

  static TGpu& Gpu() { return *sGpu; }
  static WGPUDevice Device() { return sGpu->device(); }
  static std::string Error(const std::function<void()>& action) {
    return sGpu->Capture(action).message;
  }

  // ---- helpers that build the objects the observers vary --------------------------------------

  // Zero counts are refused; the observers vary one field of an otherwise inheriting view.
  static WGPUTextureViewDescriptor ViewDesc() {
    WGPUTextureViewDescriptor desc = {};
    desc.mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED;
    desc.arrayLayerCount = WGPU_ARRAY_LAYER_COUNT_UNDEFINED;
    return desc;
  }

  static std::string ViewError(WGPUTexture texture, WGPUTextureViewDescriptor desc) {
    return Error([&] {
      WGPUTextureView view = wgpuTextureCreateView(texture, &desc);
      if (view != nullptr) {
        wgpuTextureViewRelease(view);
      }
    });
  }

  static WGPUTexture Texture(WGPUTextureDimension dimension, WGPUExtent3D size,
                             WGPUTextureFormat format, WGPUTextureUsage usage,
                             uint32_t samples = 1) {
    WGPUTextureDescriptor desc = {};
    desc.usage = usage;
    desc.dimension = dimension;
    desc.size = size;
    desc.format = format;
    desc.mipLevelCount = 1;
    desc.sampleCount = samples;
    return wgpuDeviceCreateTexture(Device(), &desc);
  }

  struct TPipelineParts {
    WGPURenderPipelineDescriptor desc = {};
    WGPUDepthStencilState depth = {};
    WGPUColorTargetState target = {};
    WGPUBlendState blend = {};
    WGPUVertexAttribute attribute = {};
    WGPUVertexBufferLayout buffer = {};
    WGPUFragmentState fragment = {};
  };

  // A valid pipeline description (vertex buffer with one vec4f, depth32float, RGBA8 target);
  // `change` varies one field.
  static std::string PipelineError(const std::function<void(TPipelineParts&)>& change,
                                   bool unsignedInput = false,
                                   WGPURenderPipeline* keep = nullptr) {
    static WGPUShaderModule floatShader = Gpu().CreateShader(
        "@vertex fn vs(@location(0) p: vec4f) -> @builtin(position) vec4f { return p; }\n"
        "@fragment fn fs() -> @location(0) vec4f { return vec4f(1.0); }\n");
    static WGPUShaderModule uintShader = Gpu().CreateShader(
        "@vertex fn vs(@location(0) p: vec4u) -> @builtin(position) vec4f { return vec4f(p); }\n"
        "@fragment fn fs() -> @location(0) vec4f { return vec4f(1.0); }\n");
    WGPUShaderModule shader = unsignedInput ? uintShader : floatShader;
    TPipelineParts p;
    p.attribute.format = unsignedInput ? WGPUVertexFormat_Uint32x4 : WGPUVertexFormat_Float32x4;
    p.buffer.stepMode = WGPUVertexStepMode_Vertex;
    p.buffer.arrayStride = 16;
    p.buffer.attributeCount = 1;
    p.buffer.attributes = &p.attribute;
    p.desc.vertex.module = shader;
    p.desc.vertex.entryPoint = View("vs");
    p.desc.vertex.bufferCount = 1;
    p.desc.vertex.buffers = &p.buffer;
    p.desc.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    p.desc.multisample.count = 1;
    p.desc.multisample.mask = 0xFFFFFFFFu;
    p.blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero};
    p.blend.alpha = p.blend.color;
    p.target.format = WGPUTextureFormat_RGBA8Unorm;
    p.target.writeMask = WGPUColorWriteMask_All;
    p.fragment.module = shader;
    p.fragment.entryPoint = View("fs");
    p.fragment.targetCount = 1;
    p.fragment.targets = &p.target;
    p.depth.format = WGPUTextureFormat_Depth32Float;
    p.depth.depthWriteEnabled = WGPUOptionalBool_True;
    p.depth.depthCompare = WGPUCompareFunction_Less;
    p.desc.fragment = &p.fragment;
    p.desc.depthStencil = &p.depth;
    change(p);
    return Error([&] {
      WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(Device(), &p.desc);
      if (keep != nullptr) {
        *keep = pipeline;
      } else if (pipeline != nullptr) {
        wgpuRenderPipelineRelease(pipeline);
      }
    });
  }

  // A compute pipeline whose shader declares `binding` as group 0 binding 0, against a layout
  // made of `entry`.
  static std::string LayoutError(const char* binding, WGPUBindGroupLayoutEntry entry) {
    return Error([&] {
      std::string code = std::string("@group(0) @binding(0) ") + binding + "\n" + kComputeHead;
      WGPUShaderModule shader = Gpu().CreateShader(code.c_str());
      entry.binding = 0;
      entry.visibility = WGPUShaderStage_Compute;
      WGPUBindGroupLayoutDescriptor layoutDesc = {};
      layoutDesc.entryCount = 1;
      layoutDesc.entries = &entry;
      WGPUBindGroupLayout layout = wgpuDeviceCreateBindGroupLayout(Device(), &layoutDesc);
      WGPUPipelineLayoutDescriptor pipelineLayoutDesc = {};
      pipelineLayoutDesc.bindGroupLayoutCount = 1;
      pipelineLayoutDesc.bindGroupLayouts = &layout;
      WGPUPipelineLayout pipelineLayout =
          wgpuDeviceCreatePipelineLayout(Device(), &pipelineLayoutDesc);
      WGPUComputePipelineDescriptor desc = {};
      desc.layout = pipelineLayout;
      desc.compute.module = shader;
      desc.compute.entryPoint = View("main");
      WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(Device(), &desc);
      wgpuComputePipelineRelease(pipeline);
      wgpuPipelineLayoutRelease(pipelineLayout);
      wgpuBindGroupLayoutRelease(layout);
      wgpuShaderModuleRelease(shader);
    });
  }

  static std::string EntryError(WGPUBindGroupLayoutEntry entry) {
    return Error([&] {
      WGPUBindGroupLayoutDescriptor desc = {};
      desc.entryCount = 1;
      desc.entries = &entry;
      wgpuBindGroupLayoutRelease(wgpuDeviceCreateBindGroupLayout(Device(), &desc));
    });
  }

  // Renders into a 4x4 RGBA8 target cleared to `clear` and returns its pixels. The vertex stage
  // draws `vertexCount` vertices of `positions` (a WGSL array of vec2f); the fragment stage is
  // `fragment` (a WGSL function body).
  static std::vector<uint8_t> Draw(const std::function<void(TPipelineParts&)>& change,
                                   const char* positions, uint32_t vertexCount,
                                   const char* fragment, WGPUColor clear,
                                   WGPUBindGroup bindGroup = nullptr,
                                   const char* declarations = "") {
    const std::string code = fmt::format(
        "{}\n@vertex fn vs(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {{\n"
        "  var p = array<vec2f, {}>({});\n  return vec4f(p[i], 0.5, 1.0);\n}}\n"
        "@fragment fn fs(@builtin(position) pos: vec4f) -> @location(0) vec4f {{ {} }}\n",
        declarations, vertexCount, positions, fragment);
    WGPUShaderModule shader = Gpu().CreateShader(code.c_str());
    TPipelineParts p;
    p.desc.vertex.module = shader;
    p.desc.vertex.entryPoint = View("vs");
    p.desc.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    p.desc.multisample.count = 1;
    p.desc.multisample.mask = 0xFFFFFFFFu;
    p.target.format = WGPUTextureFormat_RGBA8Unorm;
    p.target.writeMask = WGPUColorWriteMask_All;
    p.fragment.module = shader;
    p.fragment.entryPoint = View("fs");
    p.fragment.targetCount = 1;
    p.fragment.targets = &p.target;
    p.desc.fragment = &p.fragment;
    change(p);
    WGPUTexture target = Texture(WGPUTextureDimension_2D, {4, 4, 1}, WGPUTextureFormat_RGBA8Unorm,
                                 WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
    WGPUTextureView view = wgpuTextureCreateView(target, nullptr);
    std::string error = Error([&] {
      WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(Device(), &p.desc);
      WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(Device(), nullptr);
      WGPURenderPassColorAttachment color = {};
      color.view = view;
      color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
      color.loadOp = WGPULoadOp_Clear;
      color.storeOp = WGPUStoreOp_Store;
      color.clearValue = clear;
      WGPURenderPassDescriptor passDesc = {};
      passDesc.colorAttachmentCount = 1;
      passDesc.colorAttachments = &color;
      WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &passDesc);
      wgpuRenderPassEncoderSetPipeline(pass, pipeline);
      if (bindGroup != nullptr) {
        wgpuRenderPassEncoderSetBindGroup(pass, 0, bindGroup, 0, nullptr);
      }
      wgpuRenderPassEncoderDraw(pass, vertexCount, 1, 0, 0);
      wgpuRenderPassEncoderEnd(pass);
      wgpuRenderPassEncoderRelease(pass);
      WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
      wgpuQueueSubmit(Gpu().queue(), 1, &commands);
      wgpuCommandBufferRelease(commands);
      wgpuCommandEncoderRelease(encoder);
      wgpuRenderPipelineRelease(pipeline);
    });
    std::vector<uint8_t> pixels;
    if (error.empty()) {
      pixels = Gpu().ReadTexture(target, 4, 4);
    }
    wgpuTextureViewRelease(view);
    wgpuTextureRelease(target);
    wgpuShaderModuleRelease(shader);
    return pixels;
  }

  static int Covered(const std::vector<uint8_t>& pixels) {
    int covered = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
      covered += pixels[i] == 255 ? 1 : 0;
    }
    return covered;
  }

  static TGpu* sGpu;
  static SDL_Window* sWindow;
};

TGpu* WebGpuEnums::sGpu = nullptr;
SDL_Window* WebGpuEnums::sWindow = nullptr;

constexpr const char* kFullTriangle = "vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0)";
constexpr const char* kFullTriangleCw = "vec2f(-1.0, -1.0), vec2f(-1.0, 3.0), vec2f(3.0, -1.0)";
constexpr const char* kQuad = "vec2f(-1.0, -1.0), vec2f(1.0, -1.0), vec2f(-1.0, 1.0), vec2f(1.0, 1.0)";
constexpr const char* kWhite = "return vec4f(1.0);";

using TObserver = std::function<std::string(uint64_t)>;

// Observers of the enums Dawn validates on input: the name Dawn prints for the value.
std::map<std::string, TObserver> InputObservers() {
  using E = WebGpuEnums;
  std::map<std::string, TObserver> o;

  o["TextureFormat"] = [](uint64_t v) {
    const auto format = static_cast<WGPUTextureFormat>(v);
    static WGPUTexture rgba = E::Texture(WGPUTextureDimension_2D, {4, 4, 1},
                                         WGPUTextureFormat_RGBA8Unorm,
                                         WGPUTextureUsage_TextureBinding);
    static WGPUTexture r8 = E::Texture(WGPUTextureDimension_2D, {4, 4, 1},
                                       WGPUTextureFormat_R8Unorm, WGPUTextureUsage_TextureBinding);
    for (WGPUTexture base : {rgba, r8}) {
      WGPUTextureViewDescriptor desc = E::ViewDesc();
      desc.format = format;
      std::string name =
          Slot(E::ViewError(base, desc), R"(texture view format \(TextureFormat::(\w+)\))");
      if (!name.empty()) {
        return name;
      }
    }
    return Slot(E::Error([&] {
                  wgpuTextureRelease(E::Texture(WGPUTextureDimension_2D, {4, 4, 1}, format,
                                                WGPUTextureUsage_TextureBinding));
                }),
                R"(texture format TextureFormat::(\w+))");
  };

  o["TextureViewDimension"] = [](uint64_t v) {
    static WGPUTexture flat = E::Texture(WGPUTextureDimension_2D, {4, 4, 1},
                                         WGPUTextureFormat_RGBA8Unorm,
                                         WGPUTextureUsage_TextureBinding);
    static WGPUTexture deep = E::Texture(WGPUTextureDimension_3D, {4, 4, 4},
                                         WGPUTextureFormat_RGBA8Unorm,
                                         WGPUTextureUsage_TextureBinding);
    bool acceptedByAll = true;
    for (WGPUTexture base : {flat, deep}) {
      WGPUTextureViewDescriptor desc = E::ViewDesc();
      desc.dimension = static_cast<WGPUTextureViewDimension>(v);
      desc.arrayLayerCount = 1;  // so that cube views fail on their dimension, not their layers
      const std::string error = E::ViewError(base, desc);
      const std::string name = Slot(error, R"(dimension \(TextureViewDimension::(\w+)\))");
      if (!name.empty()) {
        return name;
      }
      acceptedByAll = acceptedByAll && error.empty();
    }
    // Every defined dimension conflicts with a 2D or a 3D texture; only "inherit" fits both.
    return acceptedByAll ? std::string("Undefined") : std::string();
  };

  o["TextureDimension"] = [](uint64_t v) {
    const auto dimension = static_cast<WGPUTextureDimension>(v);
    WGPUTexture texture = E::Texture(dimension, {4, 1, 1}, WGPUTextureFormat_RGBA8Unorm,
                                     WGPUTextureUsage_TextureBinding);
    WGPUTextureViewDescriptor desc = E::ViewDesc();
    desc.dimension = dimension == WGPUTextureDimension_1D ? WGPUTextureViewDimension_2D
                                                          : WGPUTextureViewDimension_1D;
    std::string name =
        Slot(E::ViewError(texture, desc), R"(the dimension \(TextureDimension::(\w+)\) of)");
    wgpuTextureRelease(texture);
    return name;
  };

  o["TextureAspect"] = [](uint64_t v) {
    static WGPUTexture color = E::Texture(WGPUTextureDimension_2D, {4, 4, 1},
                                          WGPUTextureFormat_RGBA8Unorm,
                                          WGPUTextureUsage_TextureBinding);
    static WGPUTexture depthStencil = E::Texture(
        WGPUTextureDimension_2D, {4, 4, 1}, WGPUTextureFormat_Depth24PlusStencil8,
        WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding);
    WGPUTextureViewDescriptor desc = E::ViewDesc();
    desc.aspect = static_cast<WGPUTextureAspect>(v);
    std::string name = Slot(E::ViewError(color, desc), R"(selected aspect \(TextureAspect::(\w+)\))");
    if (!name.empty()) {
      return name;
    }
    return Slot(E::Error([&] {
                  WGPUBufferDescriptor bufferDesc = {};
                  bufferDesc.usage = WGPUBufferUsage_CopyDst;
                  bufferDesc.size = 4096;
                  WGPUBuffer buffer = wgpuDeviceCreateBuffer(E::Device(), &bufferDesc);
                  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(E::Device(), nullptr);
                  WGPUTexelCopyTextureInfo source = {};
                  source.texture = depthStencil;
                  source.aspect = static_cast<WGPUTextureAspect>(v);
                  WGPUTexelCopyBufferInfo destination = {};
                  destination.buffer = buffer;
                  destination.layout.bytesPerRow = 256;
                  destination.layout.rowsPerImage = 4;
                  WGPUExtent3D size = {4, 4, 1};
                  wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &size);
                  wgpuCommandBufferRelease(wgpuCommandEncoderFinish(encoder, nullptr));
                  wgpuCommandEncoderRelease(encoder);
                  wgpuBufferRelease(buffer);
                }),
                R"(aspect \(TextureAspect::(\w+)\) is selected)");
  };

  // Anisotropic sampling needs all three filters Linear; Dawn names the offending ones.
  auto samplerError = [](WGPUFilterMode filter, WGPUMipmapFilterMode mipmap) {
    return E::Error([&] {
      WGPUSamplerDescriptor desc = {};
      desc.magFilter = filter;
      desc.minFilter = filter;
      desc.mipmapFilter = mipmap;
      desc.lodMaxClamp = 32.0f;
      desc.maxAnisotropy = 2;
      wgpuSamplerRelease(wgpuDeviceCreateSampler(E::Device(), &desc));
    });
  };
  o["FilterMode"] = [samplerError](uint64_t v) {
    const std::string error = samplerError(static_cast<WGPUFilterMode>(v),
                                           WGPUMipmapFilterMode_Linear);
    return error.empty() ? std::string("Linear") : Slot(error, R"(minFilter \(FilterMode::(\w+)\))");
  };
  o["MipmapFilterMode"] = [samplerError](uint64_t v) {
    const std::string error =
        samplerError(WGPUFilterMode_Linear, static_cast<WGPUMipmapFilterMode>(v));
    return error.empty() ? std::string("Linear")
                         : Slot(error, R"(mipmapFilter \(MipmapFilterMode::(\w+)\))");
  };

  o["CompareFunction"] = [](uint64_t v) {
    const auto compare = static_cast<WGPUCompareFunction>(v);
    const std::string withDepth = E::PipelineError([&](E::TPipelineParts& p) {
      p.depth.depthCompare = compare;
    });
    std::string name = Slot(withDepth, R"(depthCompare is CompareFunction::(\w+))");
    if (!name.empty()) {
      return name;
    }
    const std::string stencilOnly = E::PipelineError([&](E::TPipelineParts& p) {
      p.depth.format = WGPUTextureFormat_Stencil8;
      p.depth.depthWriteEnabled = WGPUOptionalBool_False;
      p.depth.depthCompare = compare;
    });
    name = Slot(stencilOnly, R"(depthCompare \(CompareFunction::(\w+)\))");
    // Without a depth aspect only Always (or Undefined, named above) is accepted.
    return !name.empty() || !withDepth.empty() || !stencilOnly.empty() ? name
                                                                         : std::string("Always");
  };

  o["StencilOperation"] = [](uint64_t v) {
    const std::string error = E::PipelineError([&](E::TPipelineParts& p) {
      p.depth.stencilFront.passOp = static_cast<WGPUStencilOperation>(v);
    });
    // Depth32Float has no stencil aspect: any operation other than Keep is refused.
    return error.empty() ? std::string("Keep")
                         : Slot(error, R"(passOp \(StencilOperation::(\w+)\))");
  };

  o["OptionalBool"] = [](uint64_t v) {
    const auto value = static_cast<WGPUOptionalBool>(v);
    const std::string withDepth = E::PipelineError([&](E::TPipelineParts& p) {
      p.depth.depthWriteEnabled = value;
    });
    if (withDepth.find("depthWriteEnabled is undefined") != std::string::npos) {
      return std::string("Undefined");
    }
    const std::string stencilOnly = E::PipelineError([&](E::TPipelineParts& p) {
      p.depth.format = WGPUTextureFormat_Stencil8;
      p.depth.depthCompare = WGPUCompareFunction_Always;
      p.depth.depthWriteEnabled = value;
    });
    const std::string name = Slot(stencilOnly, R"(depthWriteEnabled \(OptionalBool::(\w+)\))");
    // A stencil-only format refuses depth writes that are True; False is accepted by both.
    return !name.empty() || !withDepth.empty() || !stencilOnly.empty() ? name
                                                                         : std::string("False");
  };

  o["BlendFactor"] = [](uint64_t v) {
    const auto factor = static_cast<WGPUBlendFactor>(v);
    // With Min/Max both factors must be One; Dawn names the source or destination one.
    const std::string asSource = E::PipelineError([&](E::TPipelineParts& p) {
      p.target.blend = &p.blend;
      p.blend.color = {WGPUBlendOperation_Min, factor, WGPUBlendFactor_One};
    });
    if (asSource.empty()) {
      return std::string("One");
    }
    std::string name = Slot(asSource, R"(Source blend factor \(?(?:is )?BlendFactor::(\w+))");
    if (!name.empty()) {
      return name;
    }
    return Slot(E::PipelineError([&](E::TPipelineParts& p) {
                  p.target.blend = &p.blend;
                  p.blend.color = {WGPUBlendOperation_Min, WGPUBlendFactor_One, factor};
                }),
                R"(Destination blend factor \(?(?:is )?BlendFactor::(\w+))");
  };

  o["VertexFormat"] = [](uint64_t v) {
    for (bool unsignedInput : {false, true}) {
      std::string name = Slot(E::PipelineError(
                                  [&](E::TPipelineParts& p) {
                                    p.attribute.format = static_cast<WGPUVertexFormat>(v);
                                  },
                                  unsignedInput),
                              R"(for VertexFormat::(\w+)\))");
      if (!name.empty()) {
        return name;
      }
    }
    return std::string();
  };

  o["VertexStepMode"] = [](uint64_t v) {
    WGPURenderPipeline pipeline = nullptr;
    E::PipelineError([&](E::TPipelineParts& p) {
      p.buffer.stepMode = static_cast<WGPUVertexStepMode>(v);
      p.desc.depthStencil = nullptr;
    }, false, &pipeline);
    if (pipeline == nullptr) {
      return std::string();
    }
    WGPUBufferDescriptor bufferDesc = {};
    bufferDesc.usage = WGPUBufferUsage_Vertex;
    bufferDesc.size = 16;
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(E::Device(), &bufferDesc);
    WGPUTexture target = E::Texture(WGPUTextureDimension_2D, {4, 4, 1},
                                    WGPUTextureFormat_RGBA8Unorm,
                                    WGPUTextureUsage_RenderAttachment);
    WGPUTextureView view = wgpuTextureCreateView(target, nullptr);
    // The buffer holds one element: drawing 8 vertices and 8 instances overruns exactly the range
    // the step mode indexes, and Dawn names it.
    const std::string error = E::Error([&] {
      WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(E::Device(), nullptr);
      WGPURenderPassColorAttachment color = {};
      color.view = view;
      color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
      color.loadOp = WGPULoadOp_Clear;
      color.storeOp = WGPUStoreOp_Store;
      WGPURenderPassDescriptor passDesc = {};
      passDesc.colorAttachmentCount = 1;
      passDesc.colorAttachments = &color;
      WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &passDesc);
      wgpuRenderPassEncoderSetPipeline(pass, pipeline);
      wgpuRenderPassEncoderSetVertexBuffer(pass, 0, buffer, 0, WGPU_WHOLE_SIZE);
      wgpuRenderPassEncoderDraw(pass, 8, 8, 0, 0);
      wgpuRenderPassEncoderEnd(pass);
      wgpuRenderPassEncoderRelease(pass);
      wgpuCommandBufferRelease(wgpuCommandEncoderFinish(encoder, nullptr));
      wgpuCommandEncoderRelease(encoder);
    });
    wgpuTextureViewRelease(view);
    wgpuTextureRelease(target);
    wgpuBufferRelease(buffer);
    wgpuRenderPipelineRelease(pipeline);
    return Slot(error, R"((Vertex|Instance) range)");
  };

  o["PrimitiveTopology"] = [](uint64_t v) {
    const auto topology = static_cast<WGPUPrimitiveTopology>(v);
    const std::string error = E::PipelineError([&](E::TPipelineParts& p) {
      p.desc.primitive.topology = topology;
      p.desc.primitive.stripIndexFormat = WGPUIndexFormat_Uint16;
    });
    if (!error.empty()) {
      return Slot(error, R"(primitive topology \(PrimitiveTopology::(\w+)\))");
    }
    // A strip: four vertices of a quad fill the target as triangles, a few pixels as lines.
    const int covered = E::Covered(E::Draw(
        [&](E::TPipelineParts& p) { p.desc.primitive.topology = topology; }, kQuad, 4, kWhite,
        {0, 0, 0, 0}));
    return covered == 16 ? std::string("TriangleStrip")
                         : covered > 0 ? std::string("LineStrip") : std::string();
  };

  o["IndexFormat"] = [](uint64_t v) {
    const std::string error = E::PipelineError([&](E::TPipelineParts& p) {
      p.desc.primitive.topology = WGPUPrimitiveTopology_PointList;
      p.desc.primitive.stripIndexFormat = static_cast<WGPUIndexFormat>(v);
    });
    // A list topology accepts no strip index format at all.
    return error.empty() ? std::string("Undefined")
                         : Slot(error, R"(StripIndexFormat \(IndexFormat::(\w+)\))");
  };

  auto depthReadOnlyPass = [](WGPULoadOp load, WGPUStoreOp store) {
    static WGPUTexture depth = E::Texture(WGPUTextureDimension_2D, {4, 4, 1},
                                          WGPUTextureFormat_Depth32Float,
                                          WGPUTextureUsage_RenderAttachment);
    return E::Error([&] {
      WGPUTextureView view = wgpuTextureCreateView(depth, nullptr);
      WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(E::Device(), nullptr);
      WGPURenderPassDepthStencilAttachment attachment = {};
      attachment.view = view;
      attachment.depthLoadOp = load;
      attachment.depthStoreOp = store;
      attachment.depthReadOnly = 1;
      WGPURenderPassDescriptor passDesc = {};
      passDesc.depthStencilAttachment = &attachment;
      WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &passDesc);
      wgpuRenderPassEncoderEnd(pass);
      wgpuRenderPassEncoderRelease(pass);
      wgpuCommandBufferRelease(wgpuCommandEncoderFinish(encoder, nullptr));
      wgpuCommandEncoderRelease(encoder);
      wgpuTextureViewRelease(view);
    });
  };
  // A read-only depth attachment must leave both operations unset; Dawn names the ones set.
  o["LoadOp"] = [depthReadOnlyPass](uint64_t v) {
    const std::string error =
        depthReadOnlyPass(static_cast<WGPULoadOp>(v), WGPUStoreOp_Undefined);
    return error.empty() ? std::string("Undefined")
                         : Slot(error, R"(depthLoadOp \(LoadOp::(\w+)\))");
  };
  o["StoreOp"] = [depthReadOnlyPass](uint64_t v) {
    const std::string error =
        depthReadOnlyPass(WGPULoadOp_Undefined, static_cast<WGPUStoreOp>(v));
    return error.empty() ? std::string("Undefined")
                         : Slot(error, R"(depthStoreOp \(StoreOp::(\w+)\))");
  };

  o["QueryType"] = [](uint64_t v) {
    const std::string error = E::Error([&] {
      WGPUQuerySetDescriptor desc = {};
      desc.type = static_cast<WGPUQueryType>(v);
      desc.count = 2;
      wgpuQuerySetRelease(wgpuDeviceCreateQuerySet(E::Device(), &desc));
    });
    // The device has no timestamp feature: only occlusion query sets are accepted.
    if (error.find("Timestamp query set created without the feature") != std::string::npos) {
      return std::string("Timestamp");
    }
    return error.empty() ? std::string("Occlusion") : std::string();
  };

  o["BufferBindingType"] = [](uint64_t v) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.buffer.type = static_cast<WGPUBufferBindingType>(v);
    if (E::EntryError(entry).find("had none of") != std::string::npos) {
      return std::string("BindingNotUsed");
    }
    for (const char* binding : {"var<uniform> x: vec4f;", "var<storage, read_write> x: vec4f;"}) {
      std::string name = Slot(E::LayoutError(binding, entry),
                              R"(type in the layout \(BufferBindingType::(\w+)\))");
      if (!name.empty()) {
        return name;
      }
    }
    return std::string();
  };

  o["TextureSampleType"] = [](uint64_t v) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.texture.sampleType = static_cast<WGPUTextureSampleType>(v);
    entry.texture.viewDimension = WGPUTextureViewDimension_2D;
    if (E::EntryError(entry).find("had none of") != std::string::npos) {
      return std::string("BindingNotUsed");
    }
    for (const char* binding : {"var x: texture_2d<f32>;", "var x: texture_2d<u32>;"}) {
      std::string name = Slot(E::LayoutError(binding, entry),
                              R"(layout's texture sample type \(TextureSampleType::(\w+)\))");
      if (!name.empty()) {
        return name;
      }
    }
    return std::string();
  };

  o["StorageTextureAccess"] = [](uint64_t v) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.storageTexture.access = static_cast<WGPUStorageTextureAccess>(v);
    entry.storageTexture.format = WGPUTextureFormat_R32Float;
    entry.storageTexture.viewDimension = WGPUTextureViewDimension_2D;
    if (E::EntryError(entry).find("had none of") != std::string::npos) {
      return std::string("BindingNotUsed");
    }
    for (const char* binding : {"var x: texture_storage_2d<r32float, write>;",
                                "var x: texture_storage_2d<r32float, read>;"}) {
      std::string name = Slot(E::LayoutError(binding, entry),
                              R"(layout's binding access \(StorageTextureAccess::(\w+)\))");
      if (!name.empty()) {
        return name;
      }
    }
    return std::string();
  };

  o["SamplerBindingType"] = [](uint64_t v) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.sampler.type = static_cast<WGPUSamplerBindingType>(v);
    if (E::EntryError(entry).find("had none of") != std::string::npos) {
      return std::string("BindingNotUsed");
    }
    if (E::LayoutError("var x: sampler;", entry).find("(comparison: 1)") != std::string::npos) {
      return std::string("Comparison");
    }
    // A non-filtering layout refuses a linear sampler in a bind group.
    const std::string error = E::Error([&] {
      entry.binding = 0;
      entry.visibility = WGPUShaderStage_Fragment;
      WGPUBindGroupLayoutDescriptor layoutDesc = {};
      layoutDesc.entryCount = 1;
      layoutDesc.entries = &entry;
      WGPUBindGroupLayout layout = wgpuDeviceCreateBindGroupLayout(E::Device(), &layoutDesc);
      WGPUSamplerDescriptor samplerDesc = {};
      samplerDesc.magFilter = WGPUFilterMode_Linear;
      samplerDesc.lodMaxClamp = 32.0f;
      samplerDesc.maxAnisotropy = 1;
      WGPUSampler sampler = wgpuDeviceCreateSampler(E::Device(), &samplerDesc);
      WGPUBindGroupEntry bindEntry = {};
      bindEntry.sampler = sampler;
      WGPUBindGroupDescriptor groupDesc = {};
      groupDesc.layout = layout;
      groupDesc.entryCount = 1;
      groupDesc.entries = &bindEntry;
      wgpuBindGroupRelease(wgpuDeviceCreateBindGroup(E::Device(), &groupDesc));
      wgpuSamplerRelease(sampler);
      wgpuBindGroupLayoutRelease(layout);
    });
    return error.empty() ? std::string("Filtering")
                         : error.find("non-filtering") != std::string::npos
                               ? std::string("NonFiltering")
                               : std::string();
  };

  o["SType"] = [](uint64_t v) {
    return Slot(E::Error([&] {
                  WGPUChainedStruct chained = {nullptr, static_cast<WGPUSType>(v)};
                  WGPUBufferDescriptor desc = {};
                  desc.nextInChain = &chained;
                  desc.usage = WGPUBufferUsage_Uniform;
                  desc.size = 16;
                  wgpuBufferRelease(wgpuDeviceCreateBuffer(E::Device(), &desc));
                }),
                R"(of type SType::(\w+) found)");
  };

  // ---- flag bits ----
  o["BufferUsage"] = [](uint64_t v) {
    auto usageSet = [](uint64_t usage) {
      return FlagSet(E::Error([&] {
                       WGPUBufferDescriptor desc = {};
                       desc.usage = usage;
                       desc.size = 16;
                       wgpuBufferRelease(wgpuDeviceCreateBuffer(E::Device(), &desc));
                     }),
                     R"(usages \(BufferUsage::\(?([\w|]+)\)?\))");
    };
    // Read and write mapping together are always refused, and the message lists every usage.
    std::set<std::string> names = usageSet(v | WGPUBufferUsage_MapRead | WGPUBufferUsage_MapWrite);
    for (const std::string& mapped : usageSet(WGPUBufferUsage_MapRead | WGPUBufferUsage_MapWrite)) {
      names.erase(mapped);
    }
    if (names.size() == 1) {
      return *names.begin();
    }
    names = usageSet(v | WGPUBufferUsage_Uniform);
    names.erase("Uniform");
    return names.size() == 1 ? *names.begin() : std::string();
  };

  o["TextureUsage"] = [](uint64_t v) {
    const std::string error = E::Error([&] {
      wgpuTextureRelease(E::Texture(WGPUTextureDimension_2D, {4, 4, 1},
                                    WGPUTextureFormat_BGRA8UnormSrgb, v, 4));
    });
    // A multisampled texture must be a render attachment; any other single usage is named.
    return error.empty() ? std::string("RenderAttachment")
                         : Slot(error, R"(usage \(TextureUsage::(\w+)\))");
  };

  o["ShaderStage"] = [](uint64_t v) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.visibility = v | WGPUShaderStage_Vertex;
    entry.storageTexture.access = WGPUStorageTextureAccess_WriteOnly;
    entry.storageTexture.format = WGPUTextureFormat_RGBA8Unorm;
    entry.storageTexture.viewDimension = WGPUTextureViewDimension_2D;
    // Writable storage textures are refused in the vertex stage; Dawn prints the whole set.
    std::set<std::string> names =
        FlagSet(E::EntryError(entry), R"(visibility \(ShaderStage::\(?([\w|]+)\)?\))");
    if (names.size() == 1) {
      return *names.begin();
    }
    names.erase("Vertex");
    return names.size() == 1 ? *names.begin() : std::string();
  };

  o["MapMode"] = [](uint64_t v) {
    auto mapError = [v](WGPUBufferUsage usage) {
      return E::Error([&] {
        WGPUBufferDescriptor desc = {};
        desc.usage = usage;
        desc.size = 16;
        WGPUBuffer buffer = wgpuDeviceCreateBuffer(E::Device(), &desc);
        WGPUBufferMapCallbackInfo callback = {};
        callback.mode = WGPUCallbackMode_AllowProcessEvents;
        callback.callback = [](WGPUMapAsyncStatus, WGPUStringView, void*, void*) {};
        wgpuBufferMapAsync(buffer, v, 0, 16, callback);
        wgpuBufferRelease(buffer);
      });
    };
    const std::string onRead = mapError(WGPUBufferUsage_MapRead);
    const std::string onWrite = mapError(WGPUBufferUsage_MapWrite);
    if (onRead.empty() != onWrite.empty()) {
      return std::string(onRead.empty() ? "Read" : "Write");
    }
    return Slot(onRead, R"(Map mode \(MapMode::(\w+)\))");
  };

  o["ColorWriteMask"] = [](uint64_t v) {
    const std::vector<uint8_t> pixels = E::Draw(
        [&](E::TPipelineParts& p) { p.target.writeMask = v; }, kFullTriangle, 3, kWhite,
        {0, 0, 0, 0});
    if (pixels.size() < 4) {
      return std::string();
    }
    const char* const channels[4] = {"Red", "Green", "Blue", "Alpha"};
    std::string name;
    for (int c = 0; c < 4; ++c) {
      if (pixels[c] == 255) {
        name += name.empty() ? channels[c] : std::string("|") + channels[c];
      }
    }
    return name;
  };

  o["BlendOperation"] = [](uint64_t v) {
    const auto operation = static_cast<WGPUBlendOperation>(v);
    const std::string error = E::PipelineError([&](E::TPipelineParts& p) {
      p.target.blend = &p.blend;
      p.blend.color = {operation, WGPUBlendFactor_Zero, WGPUBlendFactor_One};
    });
    std::string name = Slot(error, R"(blend operation is BlendOperation::(\w+))");
    if (!name.empty()) {
      return name;
    }
    // Source 0.75 over destination 0.5 with both factors One.
    WGPUBlendState blend = {};
    blend.color = {operation, WGPUBlendFactor_One, WGPUBlendFactor_One};
    blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero};
    const std::vector<uint8_t> pixels =
        E::Draw([&](E::TPipelineParts& p) { p.target.blend = &blend; }, kFullTriangle, 3,
                "return vec4f(0.75, 0.75, 0.75, 1.0);", {0.5, 0.5, 0.5, 1.0});
    if (pixels.empty()) {
      return std::string();
    }
    const int red = pixels[0];
    return red >= 253 ? std::string("Add")
                      : std::abs(red - 64) <= 2 ? std::string("Subtract")
                                                 : red <= 2 ? std::string("ReverseSubtract")
                                                            : std::string();
  };

  // A counter-clockwise and a clockwise full-target triangle, drawn with the given state.
  auto windingCoverage = [](WGPUCullMode cull, WGPUFrontFace front) {
    auto draw = [&](const char* positions) {
      return E::Covered(E::Draw(
          [&](E::TPipelineParts& p) {
            p.desc.primitive.cullMode = cull;
            p.desc.primitive.frontFace = front;
          },
          positions, 3, kWhite, {0, 0, 0, 0}));
    };
    return std::make_pair(draw(kFullTriangle) == 16, draw(kFullTriangleCw) == 16);
  };
  o["CullMode"] = [windingCoverage](uint64_t v) {
    const auto [ccw, cw] =
        windingCoverage(static_cast<WGPUCullMode>(v), WGPUFrontFace_Undefined);
    // The default front face is counter-clockwise.
    return ccw && cw ? std::string("None")
                     : !ccw && cw ? std::string("Front") : ccw && !cw ? std::string("Back")
                                                                      : std::string();
  };
  o["FrontFace"] = [windingCoverage](uint64_t v) {
    const auto [ccw, cw] = windingCoverage(WGPUCullMode_Back, static_cast<WGPUFrontFace>(v));
    return ccw && !cw ? std::string("CCW") : !ccw && cw ? std::string("CW") : std::string();
  };

  o["AddressMode"] = [](uint64_t v) {
    // A 2x1 texture, red then green, sampled (nearest) at u = 1.25 left and u = 1.75 right:
    // clamp gives green/green, repeat red/green, mirror green/red.
    static WGPUTexture texture = [] {
      WGPUTexture t = E::Texture(WGPUTextureDimension_2D, {2, 1, 1}, WGPUTextureFormat_RGBA8Unorm,
                                 WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
      const uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
      WGPUTexelCopyTextureInfo destination = {};
      destination.texture = t;
      destination.aspect = WGPUTextureAspect_All;
      WGPUTexelCopyBufferLayout layout = {0, 8, 1};
      WGPUExtent3D size = {2, 1, 1};
      wgpuQueueWriteTexture(E::Gpu().queue(), &destination, texels, sizeof(texels), &layout,
                            &size);
      return t;
    }();
    WGPUSamplerDescriptor samplerDesc = {};
    samplerDesc.addressModeU = static_cast<WGPUAddressMode>(v);
    samplerDesc.lodMaxClamp = 32.0f;
    samplerDesc.maxAnisotropy = 1;
    WGPUSampler sampler = nullptr;
    if (!E::Error([&] { sampler = wgpuDeviceCreateSampler(E::Device(), &samplerDesc); }).empty()) {
      wgpuSamplerRelease(sampler);
      return std::string();
    }
    WGPUBindGroupLayoutEntry entries[2] = {};
    entries[0].binding = 0;
    entries[0].visibility = WGPUShaderStage_Fragment;
    entries[0].texture.sampleType = WGPUTextureSampleType_Float;
    entries[0].texture.viewDimension = WGPUTextureViewDimension_2D;
    entries[1].binding = 1;
    entries[1].visibility = WGPUShaderStage_Fragment;
    entries[1].sampler.type = WGPUSamplerBindingType_Filtering;
    WGPUBindGroupLayoutDescriptor layoutDesc = {};
    layoutDesc.entryCount = 2;
    layoutDesc.entries = entries;
    WGPUBindGroupLayout layout = wgpuDeviceCreateBindGroupLayout(E::Device(), &layoutDesc);
    WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);
    WGPUBindGroupEntry bindings[2] = {};
    bindings[0].binding = 0;
    bindings[0].textureView = view;
    bindings[1].binding = 1;
    bindings[1].sampler = sampler;
    WGPUBindGroupDescriptor groupDesc = {};
    groupDesc.layout = layout;
    groupDesc.entryCount = 2;
    groupDesc.entries = bindings;
    WGPUBindGroup group = wgpuDeviceCreateBindGroup(E::Device(), &groupDesc);
    WGPUPipelineLayoutDescriptor pipelineLayoutDesc = {};
    pipelineLayoutDesc.bindGroupLayoutCount = 1;
    pipelineLayoutDesc.bindGroupLayouts = &layout;
    WGPUPipelineLayout pipelineLayout =
        wgpuDeviceCreatePipelineLayout(E::Device(), &pipelineLayoutDesc);
    const std::vector<uint8_t> pixels = E::Draw(
        [&](E::TPipelineParts& p) { p.desc.layout = pipelineLayout; }, kFullTriangle, 3,
        "let u = select(1.75, 1.25, pos.x < 2.0);\n"
        "return textureSampleLevel(t, s, vec2f(u, 0.5), 0.0);",
        {0, 0, 0, 0}, group,
        "@group(0) @binding(0) var t: texture_2d<f32>;\n@group(0) @binding(1) var s: sampler;");
    wgpuPipelineLayoutRelease(pipelineLayout);
    wgpuBindGroupRelease(group);
    wgpuTextureViewRelease(view);
    wgpuBindGroupLayoutRelease(layout);
    wgpuSamplerRelease(sampler);
    if (pixels.size() < 16) {
      return std::string();
    }
    const bool leftGreen = pixels[1] == 255;
    const bool rightGreen = pixels[3 * 4 + 1] == 255;
    return leftGreen && rightGreen ? std::string("ClampToEdge")
                                   : !leftGreen && rightGreen ? std::string("Repeat")
                                   : leftGreen && !rightGreen ? std::string("MirrorRepeat")
                                                              : std::string();
  };
  return o;
}

// ---- enums Dawn hands back: statuses and kinds observed in provoked situations -----------------

using TSeen = std::map<std::string, std::map<uint64_t, std::string>>;

void Record(TSeen& seen, const char* type, uint64_t value, const char* situation) {
  seen[type].emplace(value, situation);
}

TSeen ObserveStatuses(TGpu& gpu, WGPUSurface surface) {
  TSeen seen;
  WGPUDevice device = gpu.device();

  // WaitStatus and Status.
  {
    WGPUFutureWaitInfo lost = {wgpuDeviceGetLostFuture(device), 0};
    Record(seen, "WaitStatus", wgpuInstanceWaitAny(gpu.instance(), 1, &lost, 0), "TimedOut");
    WGPUInstanceDescriptor plainDesc = {};
    WGPUInstance plain = wgpuCreateInstance(&plainDesc);
    Record(seen, "WaitStatus", wgpuInstanceWaitAny(plain, 1, &lost, 1000), "Error");
    wgpuInstanceRelease(plain);
    WGPULimits limits = {};
    Record(seen, "Status", wgpuDeviceGetLimits(device, &limits), "Success");
    WGPUChainedStruct foreign = {nullptr, WGPUSType_ShaderSourceWGSL};
    limits.nextInChain = &foreign;
    Record(seen, "Status", wgpuDeviceGetLimits(device, &limits), "Error");
  }

  // Error scopes: types, filters, pop statuses.
  {
    static WGPUTexture texture =
        gpu.CreateTexture(WGPUTextureFormat_RGBA8Unorm, 4, 4, WGPUTextureUsage_TextureBinding);
    auto validationError = [&] {
      WGPUTextureViewDescriptor desc = WebGpuEnums::ViewDesc();
      desc.format = WGPUTextureFormat_R8Unorm;
      wgpuTextureViewRelease(wgpuTextureCreateView(texture, &desc));
    };
    auto outOfMemory = [&] {
      wgpuDeviceInjectError(device, WGPUErrorType_OutOfMemory, View("injected"));
    };
    struct TPop {
      WGPUPopErrorScopeStatus status = WGPUPopErrorScopeStatus_Force32;
      WGPUErrorType type = WGPUErrorType_Force32;
    };
    auto pop = [&] {
      TPop result;
      WGPUPopErrorScopeCallbackInfo callback = {};
      callback.mode = WGPUCallbackMode_WaitAnyOnly;
      callback.callback = [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView,
                             void* userdata1, void* userdata2) {
        if (userdata2 == userdata1) {  // both userdata pointers arrive unchanged
          *static_cast<TPop*>(userdata1) = {status, type};
        }
      };
      callback.userdata1 = &result;
      callback.userdata2 = &result;
      gpu.Wait(wgpuDevicePopErrorScope(device, callback));
      return result;
    };
    Record(seen, "PopErrorScopeStatus", pop().status, "Error");  // nothing to pop
    wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
    TPop none = pop();
    Record(seen, "PopErrorScopeStatus", none.status, "Success");
    Record(seen, "ErrorType", none.type, "NoError");
    for (uint64_t filter = 0; filter < 6; ++filter) {
      wgpuDevicePushErrorScope(device, static_cast<WGPUErrorFilter>(filter));
      validationError();
      TPop first = pop();
      if (first.status != WGPUPopErrorScopeStatus_Success) {
        continue;  // Dawn refused the filter, so nothing was pushed
      }
      if (first.type != WGPUErrorType_NoError) {
        Record(seen, "ErrorFilter", filter, "Validation");
        Record(seen, "ErrorType", first.type, "Validation");
        continue;
      }
      wgpuDevicePushErrorScope(device, static_cast<WGPUErrorFilter>(filter));
      outOfMemory();
      TPop second = pop();
      if (second.type != WGPUErrorType_NoError) {
        Record(seen, "ErrorFilter", filter, "OutOfMemory");
        Record(seen, "ErrorType", second.type, "OutOfMemory");
      } else {
        Record(seen, "ErrorFilter", filter, "Internal");  // the only remaining kind of scope
      }
    }
    // The scopes above let the uncaught errors through to the device callback.
  }

  // Buffer mapping.
  {
    WGPUBufferDescriptor desc = {};
    desc.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
    desc.size = 16;
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(device, &desc);
    Record(seen, "BufferMapState", wgpuBufferGetMapState(buffer), "Unmapped");
    std::vector<WGPUMapAsyncStatus> statuses;
    WGPUBufferMapCallbackInfo callback = {};
    callback.mode = WGPUCallbackMode_AllowProcessEvents;
    callback.callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* userdata1,
                           void* userdata2) {
      if (userdata2 == userdata1) {
        static_cast<std::vector<WGPUMapAsyncStatus>*>(userdata1)->push_back(status);
      }
    };
    callback.userdata1 = &statuses;
    callback.userdata2 = &statuses;
    wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, 16, callback);
    Record(seen, "BufferMapState", wgpuBufferGetMapState(buffer), "Pending");
    wgpuBufferUnmap(buffer);  // before the map resolved
    wgpuInstanceProcessEvents(gpu.instance());
    WGPUBufferMapCallbackInfo waited = callback;
    waited.mode = WGPUCallbackMode_WaitAnyOnly;
    gpu.Wait(wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, 16, waited));
    Record(seen, "BufferMapState", wgpuBufferGetMapState(buffer), "Mapped");
    wgpuBufferUnmap(buffer);
    gpu.Capture([&] { wgpuBufferMapAsync(buffer, WGPUMapMode_Write, 0, 16, callback); });
    wgpuInstanceProcessEvents(gpu.instance());
    const char* const order[] = {"Aborted", "Success", "Error"};
    for (size_t i = 0; i < statuses.size() && i < 3; ++i) {
      Record(seen, "MapAsyncStatus", statuses[i], order[i]);
    }
    wgpuBufferRelease(buffer);
  }

  // Queue, shader compilation, asynchronous pipelines.
  {
    WGPUQueueWorkDoneCallbackInfo done = {};
    done.mode = WGPUCallbackMode_WaitAnyOnly;
    done.callback = [](WGPUQueueWorkDoneStatus status, WGPUStringView, void* userdata1,
                       void* userdata2) {
      if (userdata2 == userdata1) {
        Record(*static_cast<TSeen*>(userdata1), "QueueWorkDoneStatus", status, "Success");
      }
    };
    done.userdata1 = &seen;
    done.userdata2 = &seen;
    gpu.Wait(wgpuQueueOnSubmittedWorkDone(gpu.queue(), done));

    WGPUCompilationInfoCallbackInfo info = {};
    info.mode = WGPUCallbackMode_WaitAnyOnly;
    info.callback = [](WGPUCompilationInfoRequestStatus status, WGPUCompilationInfo const* result,
                       void* userdata1, void* userdata2) {
      auto& s = *static_cast<TSeen*>(userdata1);
      Record(s, "CompilationInfoRequestStatus", status, "Success");
      if (result != nullptr && result->messageCount > 0) {
        Record(s, "CompilationMessageType", result->messages[0].type,
               static_cast<const char*>(userdata2));
      }
    };
    info.userdata1 = &seen;
    const std::pair<const char*, const char*> shaders[] = {
        {"fn broken( -> {}", "Error"},
        {"@compute @workgroup_size(1) fn main() { return; let x = 1; }", "Warning"},
    };
    for (const auto& [code, kind] : shaders) {
      WGPUShaderModule module = nullptr;
      gpu.Capture([&] { module = gpu.CreateShader(code); });
      info.userdata2 = const_cast<char*>(kind);
      gpu.Wait(wgpuShaderModuleGetCompilationInfo(module, info));
      wgpuShaderModuleRelease(module);
    }

    WGPUShaderModule compute = gpu.CreateShader("@compute @workgroup_size(1) fn main() {}");
    WGPUCreateComputePipelineAsyncCallbackInfo async = {};
    async.mode = WGPUCallbackMode_WaitAnyOnly;
    async.callback = [](WGPUCreatePipelineAsyncStatus status, WGPUComputePipeline pipeline,
                        WGPUStringView, void* userdata1, void* userdata2) {
      Record(*static_cast<TSeen*>(userdata1), "CreatePipelineAsyncStatus", status,
             static_cast<const char*>(userdata2));
      if (pipeline != nullptr) {
        wgpuComputePipelineRelease(pipeline);
      }
    };
    async.userdata1 = &seen;
    for (const char* entry : {"main", "missing"}) {
      WGPUComputePipelineDescriptor desc = {};
      desc.compute.module = compute;
      desc.compute.entryPoint = View(entry);
      async.userdata2 = const_cast<char*>(entry[0] == 'm' && entry[1] == 'a' ? "Success"
                                                                             : "ValidationError");
      gpu.Wait(wgpuDeviceCreateComputePipelineAsync(device, &desc, async));
    }
    wgpuShaderModuleRelease(compute);
  }

  // Adapters and devices: statuses, types, back ends, feature levels, loss.
  {
    struct TAdapterSeen {
      WGPURequestAdapterStatus status = WGPURequestAdapterStatus_Force32;
      WGPUAdapter adapter = nullptr;
      std::string message;
    };
    auto requestAdapter = [&](WGPURequestAdapterOptions options, WGPUInstance instance) {
      TAdapterSeen result;
      WGPURequestAdapterCallbackInfo callback = {};
      callback.mode = WGPUCallbackMode_WaitAnyOnly;
      callback.callback = [](WGPURequestAdapterStatus status, WGPUAdapter adapter,
                             WGPUStringView message, void* userdata1, void*) {
        auto* out = static_cast<TAdapterSeen*>(userdata1);
        out->status = status;
        out->adapter = adapter;
        out->message = ToString(message);
      };
      callback.userdata1 = &result;
      WGPUFutureWaitInfo wait = {wgpuInstanceRequestAdapter(instance, &options, callback), 0};
      wgpuInstanceWaitAny(instance, 1, &wait, 5000000000ull);
      return result;
    };
    // Dawn reports back-end discovery problems on stderr, once per instance: catch them on a
    // fresh instance for the back-end names.
    WGPUInstanceDescriptor timedDesc = {};
    timedDesc.capabilities.timedWaitAnyEnable = 1;
    for (uint64_t backend = WGPUBackendType_OpenGLES + 1; backend-- > 0;) {
      WGPUInstance fresh = wgpuCreateInstance(&timedDesc);
      WGPURequestAdapterOptions options = {};
      options.backendType = static_cast<WGPUBackendType>(backend);
      std::fflush(stderr);
      char path[] = "/tmp/kvr_webgpu_stderr_XXXXXX";
      const int capture = mkstemp(path);
      const int saved = dup(2);
      dup2(capture, 2);
      TAdapterSeen result = requestAdapter(options, fresh);
      std::fflush(stderr);
      dup2(saved, 2);
      close(saved);
      std::ifstream in(path);
      const std::string logged((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
      close(capture);
      std::remove(path);
      if (result.adapter != nullptr) {
        WGPUAdapterInfo info = {};
        wgpuAdapterGetInfo(result.adapter, &info);
        const std::string name = ToString(info.device);
        Record(seen, "RequestAdapterStatus", result.status, "Success");
        Record(seen, "AdapterType", info.adapterType, "CPU");
        if (info.backendType != backend) {
          Record(seen, "BackendType", backend, "Undefined");  // no filter: any back end
        } else if (name == "Null backend") {
          Record(seen, "BackendType", backend, "Null");
        } else if (name.rfind("llvmpipe", 0) == 0) {
          Record(seen, "BackendType", backend, "Vulkan");
        }
        wgpuAdapterInfoFreeMembers(info);
        wgpuAdapterRelease(result.adapter);
        wgpuInstanceRelease(fresh);
        continue;
      }
      wgpuInstanceRelease(fresh);
      if (result.message == "No supported adapters") {
        Record(seen, "RequestAdapterStatus", result.status, "Unavailable");
      }
      std::string name = Slot(logged, R"(discover a BackendType::(\w+) adapter)");
      if (name.empty() && logged.find("Select WebGPU backend") != std::string::npos) {
        name = "WebGPU";
      }
      if (!name.empty()) {
        seen["BackendType"].emplace(backend, name);
      }
    }

    struct TDeviceSeen {
      WGPURequestDeviceStatus status = WGPURequestDeviceStatus_Force32;
      WGPUDevice device = nullptr;
      std::vector<WGPUDeviceLostReason> lost;
      std::vector<std::string> lostWhen;
      const char* phase = "";
    };
    auto requestDevice = [&](WGPUAdapter adapter, std::vector<WGPUFeatureName> features,
                             WGPUCallbackMode lostMode, TDeviceSeen& result) {
      WGPUDeviceDescriptor desc = {};
      desc.requiredFeatureCount = features.size();
      desc.requiredFeatures = features.data();
      desc.deviceLostCallbackInfo.mode = lostMode;
      desc.deviceLostCallbackInfo.callback = [](WGPUDevice const*, WGPUDeviceLostReason reason,
                                                WGPUStringView, void* userdata1, void*) {
        auto* out = static_cast<TDeviceSeen*>(userdata1);
        out->lost.push_back(reason);
        out->lostWhen.push_back(out->phase);
      };
      desc.deviceLostCallbackInfo.userdata1 = &result;
      WGPURequestDeviceCallbackInfo callback = {};
      callback.mode = WGPUCallbackMode_WaitAnyOnly;
      callback.callback = [](WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView,
                             void* userdata1, void*) {
        auto* out = static_cast<TDeviceSeen*>(userdata1);
        out->status = status;
        out->device = device;
      };
      callback.userdata1 = &result;
      result.phase = "request";
      gpu.Wait(wgpuAdapterRequestDevice(adapter, &desc, callback));
    };

    // A failed request: status Error, and the loss callback reports FailedCreation.
    {
      TDeviceSeen failed;
      requestDevice(gpu.adapter(), {WGPUFeatureName_TextureCompressionASTC},
                    WGPUCallbackMode_AllowSpontaneous, failed);
      Record(seen, "RequestDeviceStatus", failed.status, "Error");
      wgpuInstanceProcessEvents(gpu.instance());
      if (!failed.lost.empty()) {
        Record(seen, "DeviceLostReason", failed.lost[0], "FailedCreation");
      }
    }
    // Callback modes, through the loss callback of a destroyed device: spontaneous ones run
    // inside Destroy, process-events ones in ProcessEvents, wait-any ones only in WaitAny.
    for (uint64_t mode = 1; mode <= 3; ++mode) {
      TDeviceSeen made;
      requestDevice(gpu.adapter(), {}, static_cast<WGPUCallbackMode>(mode), made);
      if (made.device == nullptr) {
        continue;
      }
      Record(seen, "RequestDeviceStatus", made.status, "Success");
      WGPUFuture lostFuture = wgpuDeviceGetLostFuture(made.device);
      made.phase = "destroy";
      wgpuDeviceDestroy(made.device);
      made.phase = "process events";
      wgpuInstanceProcessEvents(gpu.instance());
      made.phase = "wait any";
      WGPUFutureWaitInfo wait = {lostFuture, 0};
      const WGPUWaitStatus waited = wgpuInstanceWaitAny(gpu.instance(), 1, &wait, 1000000000ull);
      if (waited != WGPUWaitStatus_TimedOut) {
        Record(seen, "WaitStatus", waited, "Success");
      }
      if (!made.lost.empty()) {
        Record(seen, "DeviceLostReason", made.lost[0], "Destroyed");
        const std::string& when = made.lostWhen[0];
        Record(seen, "CallbackMode", mode,
               when == "destroy"          ? "AllowSpontaneous"
               : when == "process events" ? "AllowProcessEvents"
                                          : "WaitAnyOnly");
      }
      wgpuDeviceRelease(made.device);
    }

    // Feature levels: a Core device has exactly one feature more than a Compatibility one when
    // neither requests any, CoreFeaturesAndLimits.
    std::map<std::string, std::set<uint32_t>> levelFeatures;
    for (uint64_t level = 0; level <= 2; ++level) {
      WGPURequestAdapterOptions options = {};
      options.featureLevel = static_cast<WGPUFeatureLevel>(level);
      options.backendType = WGPUBackendType_Vulkan;
      TAdapterSeen adapter = requestAdapter(options, gpu.instance());
      if (adapter.adapter == nullptr) {
        continue;
      }
      TDeviceSeen made;
      requestDevice(adapter.adapter, {}, WGPUCallbackMode_AllowSpontaneous, made);
      if (made.device != nullptr) {
        WGPUSupportedFeatures features = {};
        wgpuDeviceGetFeatures(made.device, &features);
        const char* kind = wgpuDeviceHasFeature(made.device, WGPUFeatureName_CoreFeaturesAndLimits)
                               ? "Core"
                               : "Compatibility";
        Record(seen, "FeatureLevel", level, kind);
        for (size_t i = 0; i < features.featureCount; ++i) {
          levelFeatures[kind].insert(features.features[i]);
        }
        wgpuSupportedFeaturesFreeMembers(features);
        made.phase = "release";
        wgpuDeviceDestroy(made.device);
        wgpuInstanceProcessEvents(gpu.instance());
        wgpuDeviceRelease(made.device);
      }
      wgpuAdapterRelease(adapter.adapter);
    }
    std::vector<uint32_t> coreOnly;
    for (uint32_t feature : levelFeatures["Core"]) {
      if (!levelFeatures["Compatibility"].count(feature)) {
        coreOnly.push_back(feature);
      }
    }
    if (coreOnly.size() == 1) {
      Record(seen, "FeatureName", coreOnly[0], "CoreFeaturesAndLimits");
    }
  }

  // Surface: alpha modes, present modes and the texture status, from the surface's own answers.
  if (surface != nullptr) {
    WGPUSurfaceCapabilities caps = {};
    wgpuSurfaceGetCapabilities(surface, gpu.adapter(), &caps);
    WGPUSurfaceTexture unconfigured = {};
    gpu.Capture([&] { wgpuSurfaceGetCurrentTexture(surface, &unconfigured); });
    Record(seen, "SurfaceGetCurrentTextureStatus", unconfigured.status, "Error");
    auto configure = [&](WGPUPresentMode present, WGPUCompositeAlphaMode alpha) {
      WGPUSurfaceConfiguration config = {};
      config.device = device;
      config.format = caps.formats[0];
      config.usage = WGPUTextureUsage_RenderAttachment;
      config.width = 64;
      config.height = 64;
      config.alphaMode = alpha;
      config.presentMode = present;
      return gpu.Capture([&] { wgpuSurfaceConfigure(surface, &config); }).message;
    };
    for (uint64_t present = 0; present <= 5; ++present) {
      const std::string error =
          configure(static_cast<WGPUPresentMode>(present), WGPUCompositeAlphaMode_Auto);
      std::string name = Slot(error, R"(PresentMode::(\w+))");
      if (!name.empty()) {
        seen["PresentMode"].emplace(present, name);
      }
    }
    for (uint64_t alpha = 0; alpha <= 5; ++alpha) {
      const std::string error =
          configure(WGPUPresentMode_Fifo, static_cast<WGPUCompositeAlphaMode>(alpha));
      std::string name = Slot(error, R"(CompositeAlphaMode::(\w+))");
      if (!name.empty()) {
        seen["CompositeAlphaMode"].emplace(alpha, name);
      }
    }
    configure(WGPUPresentMode_Fifo, WGPUCompositeAlphaMode_Auto);
    WGPUSurfaceTexture current = {};
    wgpuSurfaceGetCurrentTexture(surface, &current);
    Record(seen, "SurfaceGetCurrentTextureStatus", current.status, "SuccessOptimal");
    if (current.texture != nullptr) {
      wgpuTextureRelease(current.texture);
    }
    wgpuSurfaceUnconfigure(surface);
    wgpuSurfaceCapabilitiesFreeMembers(caps);
  }
  return seen;
}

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
         const bool ok = g.Capture([&] {
                            wgpuRenderPipelineRelease(
                                wgpuDeviceCreateRenderPipeline(g.device(), &desc));
                          }).message.empty();
         wgpuShaderModuleRelease(shader);
         return ok;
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
         const bool ok = g.Capture([&] {
                            wgpuRenderPipelineRelease(
                                wgpuDeviceCreateRenderPipeline(g.device(), &desc));
                          }).message.empty();
         wgpuShaderModuleRelease(shader);
         return ok;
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
        const std::string guarded = Slot(error, R"(Feature ([\w-]+) is guarded)");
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

TEST_F(WebGpuEnums, EveryEnumeratorIsConfirmedByDawn) {
  // A window for the surface enums.
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  sWindow = SDL_CreateWindow("webgpu enums", 64, 64, 0);
  ASSERT_NE(sWindow, nullptr) << SDL_GetError();
  SDL_PropertiesID props = SDL_GetWindowProperties(sWindow);
  WGPUSurfaceSourceXlibWindow source = {};
  source.chain.sType = WGPUSType_SurfaceSourceXlibWindow;
  source.display = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
  source.window =
      static_cast<uint64_t>(SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
  WGPUSurfaceDescriptor surfaceDesc = {};
  surfaceDesc.nextInChain = &source.chain;
  WGPUSurface surface = wgpuInstanceCreateSurface(Gpu().instance(), &surfaceDesc);
  ASSERT_NE(surface, nullptr);

  std::map<std::string, TObserver> observers = InputObservers();
  for (auto& [type, observer] : FeatureObservers(Gpu())) {
    observers[type] = observer;
  }
  const TSeen seen = ObserveStatuses(Gpu(), surface);
  wgpuSurfaceRelease(surface);

  // Flag bits of each type, for the structural None/All checks.
  std::map<std::string, uint64_t> namedBits;
  for (const HeaderEnumerator& e : HeaderEnumerators()) {
    if (e.flag && std::string(e.name) != "None" && std::string(e.name) != "All") {
      namedBits[e.type] |= e.value;
    }
  }

  size_t confirmed = 0;
  size_t unconfirmable = 0;
  std::set<std::string> types;
  for (const HeaderEnumerator& e : HeaderEnumerators()) {
    types.insert(e.type);
    const std::string key = std::string(e.type) + "_" + e.name;
    const std::string name = e.name;
    std::string expected = name;
    if (name == "Undefined" && kUndefinedMeans.count(e.type)) {
      expected = kUndefinedMeans.at(e.type);
    }
    std::string observed;
    if (e.flag && name == "None") {
      observed = e.value == 0 ? "None" : "";  // the empty set, by definition
    } else if (e.flag && name == "All") {
      observed = e.value == namedBits[e.type] ? "All" : "";
    } else if (auto s = seen.find(e.type); s != seen.end() && s->second.count(e.value)) {
      observed = s->second.at(e.value);
    } else if (auto o = observers.find(e.type); o != observers.end()) {
      observed = o->second(e.value);
    }
    if (observed == expected) {
      ++confirmed;
      continue;
    }
    if (auto reason = kUnconfirmable.find(key); reason != kUnconfirmable.end() && observed.empty()) {
      ++unconfirmable;
      std::printf("unconfirmed: WGPU%s = 0x%llx (%s)\n", key.c_str(),
                  static_cast<unsigned long long>(e.value), reason->second);
      continue;
    }
    ADD_FAILURE() << "WGPU" << key << " = 0x" << std::hex << e.value << ": expected Dawn to "
                  << "report \"" << expected << "\", it reported \"" << observed << "\""
                  << (observers.count(e.type) || seen.count(e.type)
                          ? ""
                          : " (no confirmation exists for this enum type)");
  }
  std::printf("%zu enumerators and flag bits of %zu types: %zu confirmed, %zu unconfirmable\n",
              HeaderEnumerators().size(), types.size(), confirmed, unconfirmable);
  EXPECT_TRUE(Gpu().LostCount() == 0) << "the test device was lost";
}

}  // namespace
}  // namespace nimbus::webgpu::test
