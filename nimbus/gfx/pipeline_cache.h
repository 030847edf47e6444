// Pipeline resolution: every pipeline is named by a 64-bit handle of its kind, its configuration
// record and the pass's render-target layout. Resolving returns the handle at once and queues the
// creation; one worker thread creates pipelines in priority order (without a worker, when the
// back end is WebGPU itself, up to 5 per frame are made synchronously). The render worker finds a
// pipeline by handle, waiting for exactly that one when it is still pending. Every configuration
// used is remembered with the frame of its first use and requested again in the background when
// the render-target layout changes (warm-up).
//
// Threads: resolution on the FIFO processor thread, lookups on the render worker, the frame hooks,
// start and stop on the thread that drives the layer, creation on the worker. One mutex guards the
// tables; creators run outside it on the worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <xxhash.h>

#include "nimbus/gfx/layout.h"
#include "nimbus/gfx/pipeline.h"

namespace nimbus::gfx {

enum class PipelinePriority : uint8_t { Background = 0, Normal = 1, Blocking = 2 };

// XXH3-64 of the record seeded with the kind; the handle is XXH3-64 of the layout's hash seeded
// with that.
inline uint64_t config_hash(ShaderType type, const void* config, size_t size) {
  return XXH3_64bits_withSeed(config, size, static_cast<uint64_t>(type));
}
uint64_t pipeline_handle(ShaderType type, const void* config, size_t size, const RenderTargetLayout& layout);

using PipelineCreator = std::function<CompiledPipeline()>;

// The handle; queues a creation with `create` unless the handle is ready, failed or pending.
uint64_t request_pipeline(uint64_t handle, PipelineCreator create, PipelinePriority priority);
// Records the configuration for the cache and resolves it at Normal priority (Blocking for EFB
// clear pipelines, which the clear draw never waits for).
uint64_t use_pipeline(ShaderType type, const void* config, size_t size, const RenderTargetLayout& layout);
uint64_t resolve_pipeline(ShaderType type, const void* config, size_t size, const RenderTargetLayout& layout,
                          PipelinePriority priority);
// True with new references when the pipeline exists; never waits.
bool find_pipeline(uint64_t handle, CompiledPipeline& out);
// Like find_pipeline, but first waits for a pending creation, moved to the front of the queue.
// Without a worker it never waits.
bool wait_for_pipeline(uint64_t handle, CompiledPipeline& out);

namespace pipeline_cache {
// The creators of each kind: GX pipelines and EFB clear pipelines. Set by the layer's wiring
// (and by tests); empty creators give failed pipelines.
using CreateFunction = CompiledPipeline (*)(const void* config, const RenderTargetLayout& layout);
void set_creator(ShaderType type, CreateFunction create);

// Remembers the configuration with the earliest frame of its use; with `persist`, a configuration
// that is new or used earlier than remembered is queued for the cache database.
void record_config(ShaderType type, const void* config, size_t size, uint32_t frame, bool persist);
// Starts the worker (none when `worker` is false), loads the stored configurations from the cache
// database, warms up for the current layout and starts the database's writer.
void initialize(bool worker);
void initialize();
void shutdown();
void begin_frame();
void end_frame();
void warm_up();

// Diagnostics and tests.
struct Counts {
  uint32_t ready = 0;
  uint32_t pending = 0;
  uint32_t highQueue = 0;
  uint32_t lowQueue = 0;
  uint32_t known = 0;
  uint64_t syncBudget = 0;
  // wait_for_pipeline calls that found their pipeline still being made and waited for it.
  uint32_t waits = 0;
};
Counts counts();
bool worker_running();
}  // namespace pipeline_cache

}  // namespace nimbus::gfx
