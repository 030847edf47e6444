// The enumerator test's helpers: objects for the observers to vary, Dawn's messages about them, and
// the parsers of those messages, on the C library's extended regular expressions (which cost
// nothing to compile, unlike std::regex's templates).
#include <regex.h>

#include <cctype>
#include <sstream>

#include <fmt/format.h>

#include "tests/nimbus/webgpu/webgpu_enums.h"

namespace nimbus::webgpu::test {

// Wraps Dawn calls so that a test can provoke a validation error and read an enumerator's name out
// of its text. The object makers fill descriptors with working defaults, the error helpers run one
// Dawn call inside a capture and hand back its message, and Slot or FlagSet then cuts the name
// from it. Everything that touches the device goes through the shared GPU pointer, which has to be
// set before the first helper runs. An empty message stands for "Dawn accepted this", and callers
// rely on that as much as on the names.
TGpu* TEnumHelpers::sGpu = nullptr;
SDL_Window* TEnumHelpers::sWindow = nullptr;

std::string TEnumHelpers::Error(const std::function<void()>& action) {
  return sGpu->Capture(action).message;
}

// Zero is not a usable count for mips or layers, so both are set to the "undefined" constants,
// which mean all that remain. The other fields stay zero and are inherited from the texture until
// a caller sets them.
WGPUTextureViewDescriptor TEnumHelpers::ViewDesc() {
  WGPUTextureViewDescriptor desc = {};
  desc.mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED;
  desc.arrayLayerCount = WGPU_ARRAY_LAYER_COUNT_UNDEFINED;
  return desc;
}

std::string TEnumHelpers::ViewError(WGPUTexture texture, WGPUTextureViewDescriptor desc) {
  return Error([&] {
    WGPUTextureView view = wgpuTextureCreateView(texture, &desc);
    if (view != nullptr) {
      wgpuTextureViewRelease(view);
    }
  });
}

// The caller owns the result and must release it, unless it is kept in a static for reuse. The
// single mip level keeps the size free of mip-chain limits.
WGPUTexture TEnumHelpers::Texture(WGPUTextureDimension dimension, WGPUExtent3D size, WGPUTextureFormat format,
                                  WGPUTextureUsage usage, uint32_t samples) {
  WGPUTextureDescriptor desc = {};
  desc.usage = usage;
  desc.dimension = dimension;
  desc.size = size;
  desc.format = format;
  desc.mipLevelCount = 1;
  desc.sampleCount = samples;
  return wgpuDeviceCreateTexture(Device(), &desc);
}

namespace {

// What every pipeline here starts from: `shader`'s "vs" and "fs", triangles, one sample and one
// RGBA8 colour target without blending.
void ShaderStages(TEnumHelpers::TPipelineParts& p, WGPUShaderModule shader) {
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
  // These pointers lead back into `p` itself, so `p` must stay where it is until the pipeline is
  // created. That is why the callbacks change it in place through a reference.
  p.fragment.targets = &p.target;
  p.desc.fragment = &p.fragment;
}

}  // namespace

// Starts from a complete description, lets `change` spoil one part, and returns what Dawn says
// about it. A non-null `keep` receives the pipeline and with it the duty to release it; otherwise
// it is released here.
std::string TEnumHelpers::PipelineError(const std::function<void(TPipelineParts&)>& change, bool unsignedInput,
                                        WGPURenderPipeline* keep) {
  // Both shaders are compiled on the first call and reused by later ones, so the GPU must be ready
  // by then. They differ in the base type of the vertex input, which lets a caller pick the one
  // that a given vertex format contradicts.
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
  // One four-component, 32-bit attribute: 4 * 4 = 16 bytes.
  p.buffer.arrayStride = 16;
  p.buffer.attributeCount = 1;
  p.buffer.attributes = &p.attribute;
  ShaderStages(p, shader);
  p.desc.vertex.bufferCount = 1;
  p.desc.vertex.buffers = &p.buffer;
  // The blend state is filled in but not attached. A callback that tests blending must also point
  // `p.target.blend` at it, or its factors are never looked at.
  p.blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero};
  p.blend.alpha = p.blend.color;
  p.depth.format = WGPUTextureFormat_Depth32Float;
  p.depth.depthWriteEnabled = WGPUOptionalBool_True;
  p.depth.depthCompare = WGPUCompareFunction_Less;
  p.desc.depthStencil = &p.depth;
  // Runs after all the defaults, so the callback can override any of them, even detach the depth
  // state.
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

std::string TEnumHelpers::LayoutError(const char* binding, WGPUBindGroupLayoutEntry entry) {
  return Error([&] {
    // The binding's declaration goes in front of the common compute code, and the layout below
    // describes the same group 0, binding 0. A disagreement between the two surfaces when the
    // pipeline is created.
    std::string code = std::string("@group(0) @binding(0) ") + binding + "\n" + kComputeHead;
    WGPUShaderModule shader = Gpu().CreateShader(code.c_str());
    // `entry` is a copy, so the caller's entry keeps its own binding and visibility and can be
    // used again for the next shader.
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

// Checks the entry by itself, with no shader to compare it to, which is enough to learn whether it
// declares any kind of binding.
std::string TEnumHelpers::EntryError(WGPUBindGroupLayoutEntry entry) {
  return Error([&] {
    WGPUBindGroupLayoutDescriptor desc = {};
    desc.entryCount = 1;
    desc.entries = &entry;
    wgpuBindGroupLayoutRelease(wgpuDeviceCreateBindGroupLayout(Device(), &desc));
  });
}

// Draws into a 4x4 RGBA8 target and returns its 64 bytes, or an empty vector if anything inside
// the capture failed. The pipeline has no vertex buffer or depth state unless `change` adds them;
// positions come from an array in the shader, so `positions` must list exactly `vertexCount` vec2f
// values.
std::vector<uint8_t> TEnumHelpers::Draw(const std::function<void(TPipelineParts&)>& change, const char* positions,
                                        uint32_t vertexCount, const char* fragment, WGPUColor clear,
                                        WGPUBindGroup bindGroup, const char* declarations) {
  // Doubled braces are fmt's escape for literal ones. A count of 4 gives `array<vec2f, 4>(...)`.
  const std::string code = fmt::format(
      "{}\n@vertex fn vs(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {{\n"
      "  var p = array<vec2f, {}>({});\n  return vec4f(p[i], 0.5, 1.0);\n}}\n"
      "@fragment fn fs(@builtin(position) pos: vec4f) -> @location(0) vec4f {{ {} }}\n",
      declarations, vertexCount, positions, fragment);
  WGPUShaderModule shader = Gpu().CreateShader(code.c_str());
  TPipelineParts p;
  ShaderStages(p, shader);
  change(p);
  // CopySrc is there for the read-back after the draw.
  WGPUTexture target = Texture(WGPUTextureDimension_2D, {4, 4, 1}, WGPUTextureFormat_RGBA8Unorm,
                               WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
  WGPUTextureView view = wgpuTextureCreateView(target, nullptr);
  std::string error = Error([&] {
    WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(Device(), &p.desc);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(Device(), nullptr);
    WGPURenderPassColorAttachment color = {};
    color.view = view;
    // A 2D view has no depth slice, and a zero left here would count as one being given.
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

// Counts pixels whose red byte is 255, so the clear colour needs a different red for the count to
// mean anything. An empty vector, as from a failed Draw, gives 0.
int TEnumHelpers::Covered(const std::vector<uint8_t>& pixels) {
  int covered = 0;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    covered += pixels[i] == 255 ? 1 : 0;
  }
  return covered;
}

// Drops the "e" that stands before names starting with a digit: "e2D" becomes "2D", while a name
// whose second character is a letter is left alone.
std::string Normalize(std::string name) {
  if (name.size() > 1 && name[0] == 'e' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    name.erase(0, 1);
  }
  return name;
}

// Returns the text of the last group that took part in the match, or an empty string if the
// pattern does not match. Optional groups may therefore precede the name. With four slots, one of
// them for the whole match, a pattern can use up to three groups.
std::string Slot(const std::string& message, const char* pattern) {
  regex_t re;
  if (regcomp(&re, pattern, REG_EXTENDED) != 0) {
    // A malformed pattern comes back as visible text, so it can't pass for "no match".
    return "bad pattern: " + std::string(pattern);
  }
  constexpr size_t kGroups = 4;
  regmatch_t m[kGroups];
  std::string found;
  if (regexec(&re, message.c_str(), kGroups, m, 0) == 0) {
    for (size_t g = kGroups - 1; g > 0; --g) {
      // A group that took no part in the match has an offset of -1.
      if (m[g].rm_so >= 0) {
        found = Normalize(message.substr(size_t(m[g].rm_so), size_t(m[g].rm_eo - m[g].rm_so)));
        break;
      }
    }
  }
  regfree(&re);
  return found;
}

// The pattern's group must capture the whole list: "A|B" gives the set {A, B}. No match gives an
// empty set, and repeated names collapse.
std::set<std::string> FlagSet(const std::string& message, const char* pattern) {
  std::set<std::string> names;
  std::stringstream in(Slot(message, pattern));
  std::string name;
  while (std::getline(in, name, '|')) {
    names.insert(name);
  }
  return names;
}

}  // namespace nimbus::webgpu::test
