// Pipeline handles for the current pass: through the pipeline cache of the GX path when it is
// installed, else through a small inline cache that builds EFB clear pipelines on first use.
#pragma once

#include <cstddef>
#include <cstdint>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/layout.h"
#include "nimbus/gfx/ref.h"

namespace nimbus::gfx {

enum class ShaderType : uint32_t { Clear = 0, Gx = 1 };

struct CompiledPipeline {
  Ref<WGPURenderPipeline> pipeline;
  Ref<WGPURenderPipeline> prepass;  // GX pipelines only
};

// 0 when no pipeline can be made (no device, or the GX path is not installed for GX configs).
uint64_t resolve_pipeline(ShaderType type, const void* config, size_t configSize, const RenderTargetLayout& layout);
// True only when the pipeline exists; both references are new.
bool find_compiled_pipeline(uint64_t handle, CompiledPipeline& out);
// Releases the inline cache (graphics core shutdown).
void clear_inline_pipelines();

}  // namespace nimbus::gfx
