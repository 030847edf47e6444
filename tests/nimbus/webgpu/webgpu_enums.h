// Shared by the translation units of the enumerator confirmation test: the helpers that build the
// objects an observer varies, the message parsers, and the observers of each group of enums. Kept
// free of the test framework, so that the observer units compile quickly and side by side.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <SDL3/SDL_video.h>

#include "tests/nimbus/webgpu/gpu_harness.h"

namespace nimbus::webgpu::test {

// Dawn prints enumerators that start with a digit with an 'e' in front ("e2D").
std::string Normalize(std::string name);
// The last group that matched of `pattern` (a POSIX extended regular expression, with glibc's \w
// outside brackets) in the message, normalised; empty if none.
std::string Slot(const std::string& message, const char* pattern);
// Flag sets print as "Kind::Name" or "Kind::(A|B)".
std::set<std::string> FlagSet(const std::string& message, const char* pattern);

inline constexpr const char* kComputeHead = "@compute @workgroup_size(1) fn main() { _ = x; }\n";

// The device the observers use (made by the test's fixture) and the objects they vary.
struct TEnumHelpers {
  static TGpu& Gpu() { return *sGpu; }
  static WGPUDevice Device() { return sGpu->device(); }
  static std::string Error(const std::function<void()>& action);

  // ---- helpers that build the objects the observers vary --------------------------------------

  // Zero counts are refused; the observers vary one field of an otherwise inheriting view.
  static WGPUTextureViewDescriptor ViewDesc();
  static std::string ViewError(WGPUTexture texture, WGPUTextureViewDescriptor desc);
  static WGPUTexture Texture(WGPUTextureDimension dimension, WGPUExtent3D size, WGPUTextureFormat format,
                             WGPUTextureUsage usage, uint32_t samples = 1);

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
  static std::string PipelineError(const std::function<void(TPipelineParts&)>& change, bool unsignedInput = false,
                                   WGPURenderPipeline* keep = nullptr);

  // A compute pipeline whose shader declares `binding` as group 0 binding 0, against a layout
  // made of `entry`.
  static std::string LayoutError(const char* binding, WGPUBindGroupLayoutEntry entry);
  static std::string EntryError(WGPUBindGroupLayoutEntry entry);

  // Renders into a 4x4 RGBA8 target cleared to `clear` and returns its pixels. The vertex stage
  // draws `vertexCount` vertices of `positions` (a WGSL array of vec2f); the fragment stage is
  // `fragment` (a WGSL function body).
  static std::vector<uint8_t> Draw(const std::function<void(TPipelineParts&)>& change, const char* positions,
                                   uint32_t vertexCount, const char* fragment, WGPUColor clear,
                                   WGPUBindGroup bindGroup = nullptr, const char* declarations = "");
  static int Covered(const std::vector<uint8_t>& pixels);

  static TGpu* sGpu;
  static SDL_Window* sWindow;
};

inline constexpr const char* kFullTriangle = "vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0)";
inline constexpr const char* kFullTriangleCw = "vec2f(-1.0, -1.0), vec2f(-1.0, 3.0), vec2f(3.0, -1.0)";
inline constexpr const char* kQuad = "vec2f(-1.0, -1.0), vec2f(1.0, -1.0), vec2f(-1.0, 1.0), vec2f(1.0, 1.0)";
inline constexpr const char* kWhite = "return vec4f(1.0);";

// The name an observer reports for a value of its enum type; empty when Dawn named none.
using TObserver = std::function<std::string(uint64_t)>;

// Observers of the enums Dawn validates on input: the name Dawn prints for the value.
std::map<std::string, TObserver> InputObservers();
// Observers of the flag types and of the enums recognised by behaviour (a pixel read back).
std::map<std::string, TObserver> FlagAndBehaviourObservers();

// Enums Dawn hands back (statuses and kinds), per type: value -> name seen in a provoked situation.
using TSeen = std::map<std::string, std::map<uint64_t, std::string>>;
TSeen ObserveStatuses(TGpu& gpu, WGPUSurface surface);

// FeatureName.
std::map<std::string, TObserver> FeatureObservers(TGpu& gpu);

}  // namespace nimbus::webgpu::test
