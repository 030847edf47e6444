// Pipeline resolution: the GX path's pipeline cache when installed, else an inline cache that
// builds clear pipelines synchronously on first use (the least a frame needs to clear).
#include "nimbus/gfx/pipeline.h"

#include <cstring>
#include <mutex>

#include <absl/container/flat_hash_map.h>
#include <xxhash.h>

#include "nimbus/gfx/clear.h"
#include "nimbus/gpu.h"
#include "nimbus/services.h"

namespace nimbus::gfx {
namespace {

// Turns a pipeline configuration and a render-target layout into a 64-bit handle, and a handle
// back into pipeline references. Both directions go through the hooks in services() when those are
// set; otherwise g_inline serves them, for clear pipelines alone. A handle has to be resolved
// before it can be found, and emptying the cache makes earlier inline handles unknown.
std::mutex g_inline_lock;  // guards g_inline: recording resolves, the render worker finds
absl::flat_hash_map<uint64_t, CompiledPipeline> g_inline;

uint64_t key_of(ShaderType type, const void* config, size_t size, const RenderTargetLayout& layout) {
  XXH3_state_t* state = XXH3_createState();
  XXH3_64bits_reset_withSeed(state, 0);
  XXH3_64bits_update(state, &type, sizeof(type));
  XXH3_64bits_update(state, config, size);
  XXH3_64bits_update(state, &layout.hash, sizeof(layout.hash));
  const uint64_t key = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  // 0 tells the caller that there is no pipeline, so a digest of 0 is handed out as 1.
  return key == 0 ? 1 : key;
}

}  // namespace

uint64_t resolve_pipeline(ShaderType type, const void* config, size_t configSize, const RenderTargetLayout& layout) {
  if (const auto hook = services().resolve_pipeline) {
    return hook(static_cast<uint32_t>(type), config, configSize, layout);
  }
  if (type != ShaderType::Clear || configSize != sizeof(clear::PipelineConfig) || gpu::device() == nullptr) {
    return 0;
  }
  const uint64_t key = key_of(type, config, configSize, layout);
  std::lock_guard lock(g_inline_lock);
  if (!g_inline.contains(key)) {
    clear::PipelineConfig clearConfig;
    std::memcpy(&clearConfig, config, sizeof(clearConfig));
    // The entry stays even if its pipeline is left empty: the build is not tried again, and
    // find_compiled_pipeline answers false for the key.
    create_clear_pipeline(g_inline[key], clearConfig, layout);
  }
  return key;
}

bool find_compiled_pipeline(uint64_t handle, CompiledPipeline& out) {
  if (const auto hook = services().find_compiled_pipeline) {
    return hook(handle, out);
  }
  std::lock_guard lock(g_inline_lock);
  const auto it = g_inline.find(handle);
  if (it == g_inline.end() || !it->second.pipeline) {
    return false;
  }
  out = it->second;
  return true;
}

void clear_inline_pipelines() {
  std::lock_guard lock(g_inline_lock);
  g_inline.clear();
}

}  // namespace nimbus::gfx
