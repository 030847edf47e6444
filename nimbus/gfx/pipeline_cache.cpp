// Pipeline handles, the tables of ready and pending pipelines, the creation worker, the warm-up and
// the frame hooks.
#include "nimbus/gfx/pipeline_cache.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <xxhash.h>

#include "nimbus/gfx/core.h"
#include "nimbus/gfx/pipeline_cache_db.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gpu.h"
#include "nimbus/gpu_cache.h"
#include "nimbus/thread_options.h"

namespace nimbus::gfx {
namespace {

// Makes pipelines on demand and keeps them by handle. A use records its configuration, computes
// the handle and, unless the handle is ready, puts a request in the high or low queue;
// pipeline_worker takes requests out, runs their creators and moves the handles from pending to
// ready. Lookups read ready and may wait on g_readyCv. Without a worker thread the same loop runs
// from end_frame within a per-frame budget. initialize loads stored configurations before the
// warm-up requests them, and shutdown joins the threads before it empties the tables.
struct PipelineRequest {
  uint64_t handle = 0;
  PipelineCreator create;
};

// A configuration without its layout, so that warm_up can build it again for whatever layout is
// current.
struct CachedConfig {
  ShaderType type = ShaderType::Gx;
  std::vector<uint8_t> config;
  uint32_t firstFrameUsed = 0;
};

// Counted in pipelines, not requests. A GX request that yields a main and a prepass pipeline costs
// 2, so the count goes 2, 4, 6 and the third such request is the last of the frame.
constexpr uint64_t kSyncBudget = 5;

// Guarded by g_cache_lock.
struct Tables {
  // Holds failed creations too, as entries with an empty pipeline. That ends the waits for them
  // and keeps them from being requested again.
  absl::flat_hash_map<uint64_t, CompiledPipeline> ready;
  // Covers requests in either queue and the one being made, which is in neither queue.
  absl::flat_hash_set<uint64_t> pending;
  std::deque<PipelineRequest> high;
  std::deque<PipelineRequest> low;
  absl::flat_hash_map<uint64_t, CachedConfig> known;
  uint64_t syncBudget = 0;
  // Hash of the layout last warmed up for; empty until the first warm_up, which makes begin_frame
  // start one.
  std::optional<uint64_t> warmLayout;
  uint32_t waits = 0;
};

std::mutex g_cache_lock;
// g_work wakes the worker when there are requests; g_readyCv wakes threads that wait for a result.
// Both are also notified on stop.
std::condition_variable g_work;
std::condition_variable g_readyCv;
Tables g_tables;
// Written by initialize and shutdown on the thread that drives the layer, while no resolution runs.
bool g_workerPresent = false;
std::thread g_worker;
std::atomic<bool> g_stop{false};
std::atomic<bool> g_warmUpPending{false};
std::atomic<pipeline_cache::CreateFunction> g_creators[2] = {nullptr, nullptr};

uint32_t pipeline_count(const CompiledPipeline& p) { return (p.pipeline ? 1u : 0u) + (p.prepass ? 1u : 0u); }

// g_cache_lock held. Stores the result unless the handle already has one (the extra result is released).
void store_ready(uint64_t handle, CompiledPipeline&& result) { g_tables.ready.try_emplace(handle, std::move(result)); }

void note_pipeline_created(bool queued, uint32_t count) {
  SharedResources& stats = shared_resources();
  stats.pipelinesCreated.fetch_add(count);
  // fetch_sub returns the value before the subtraction, so 1 means that this was the last queued
  // request. The exchange lets the prune run once per warm-up.
  if (queued && stats.pipelinesPending.fetch_sub(1) == 1 && g_warmUpPending.exchange(false)) {
    // The warm-up has made what the stored configurations need: Dawn's entries unused by now are
    // stale.
    gpu::cache::prune();
  }
  // The result was stored under g_cache_lock before this call, so a waiter either sees it in its
  // predicate or is woken here.
  g_readyCv.notify_all();
}

// g_cache_lock held.
void promote_request(uint64_t handle, PipelinePriority priority) {
  if (priority == PipelinePriority::Background) return;
  const auto it = std::find_if(g_tables.low.begin(), g_tables.low.end(),
                               [handle](const PipelineRequest& r) { return r.handle == handle; });
  // Not in the low queue: the request is already in the high queue, where it keeps its place, or
  // it is being made.
  if (it == g_tables.low.end()) return;
  PipelineRequest request = std::move(*it);
  g_tables.low.erase(it);
  if (priority == PipelinePriority::Blocking) {
    g_tables.high.push_front(std::move(request));
  } else {
    g_tables.high.push_back(std::move(request));
  }
}

// g_cache_lock held.
std::optional<PipelineRequest> take_request(uint64_t handle) {
  for (std::deque<PipelineRequest>* queue : {&g_tables.high, &g_tables.low}) {
    const auto it = std::find_if(queue->begin(), queue->end(),
                                 [handle](const PipelineRequest& r) { return r.handle == handle; });
    if (it != queue->end()) {
      PipelineRequest request = std::move(*it);
      queue->erase(it);
      // The caller still holds the lock and stores the result before releasing it, so no other
      // thread sees the handle as neither pending nor ready.
      g_tables.pending.erase(handle);
      return request;
    }
  }
  return std::nullopt;
}

// The worker's loop, and without a worker the pump of end_frame.
void pipeline_worker() {
  if (g_workerPresent) ThreadOptions{"Nimbus pipelines", 1, 0}.apply();
  bool moreQueued = false;
  for (;;) {
    std::unique_lock lock(g_cache_lock);
    // Checked before each request, so the last one may overshoot the budget; what remains queued
    // waits for a later frame.
    if (!g_workerPresent && g_tables.syncBudget >= kSyncBudget) return;
    if (g_workerPresent && !moreQueued) {
      g_work.wait(lock, [] { return !g_tables.high.empty() || !g_tables.low.empty() || g_stop.load(); });
    }
    if (!g_workerPresent && g_tables.high.empty() && g_tables.low.empty()) return;
    // Requests still queued at a stop are abandoned, not drained.
    if (g_stop.load()) return;
    // Low-priority requests are taken only while the high queue is empty.
    std::deque<PipelineRequest>& queue = !g_tables.high.empty() ? g_tables.high : g_tables.low;
    if (queue.empty()) {
      moreQueued = false;
      continue;
    }
    PipelineRequest request = std::move(queue.front());
    queue.pop_front();
    // The creator runs without the lock, so that other threads can resolve and look up pipelines
    // during a slow creation.
    lock.unlock();
    CompiledPipeline result = request.create ? request.create() : CompiledPipeline{};
    const uint32_t count = pipeline_count(result);
    lock.lock();
    store_ready(request.handle, std::move(result));
    // Removed under the same lock as the result is stored; a gap between the two would let
    // request_pipeline queue the handle a second time.
    g_tables.pending.erase(request.handle);
    moreQueued = !g_tables.high.empty() || !g_tables.low.empty();
    // A failed creation counts as 1, so a run of failures also uses up the budget and ends the
    // loop.
    if (!g_workerPresent) g_tables.syncBudget += std::max(count, 1u);
    lock.unlock();
    note_pipeline_created(true, count);
  }
}

PipelineCreator creator_for(ShaderType type, const void* config, size_t size, const RenderTargetLayout& layout) {
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(config), static_cast<const uint8_t*>(config) + size);
  // The creator is fixed when the request is made; a later set_creator does not change requests
  // already queued.
  const pipeline_cache::CreateFunction create = g_creators[static_cast<uint32_t>(type) & 1].load();
  return [create, bytes = std::move(bytes), layout]() -> CompiledPipeline {
    return create != nullptr ? create(bytes.data(), layout) : CompiledPipeline{};
  };
}

}  // namespace

uint64_t pipeline_handle(ShaderType type, const void* config, size_t size, const RenderTargetLayout& layout) {
  // The configuration's hash is the seed for hashing the layout, so one record gives a different
  // handle for each layout.
  return XXH3_64bits_withSeed(&layout.hash, sizeof(layout.hash), config_hash(type, config, size));
}

uint64_t request_pipeline(uint64_t handle, PipelineCreator create, PipelinePriority priority) {
  std::unique_lock lock(g_cache_lock);
  bool created = false;
  if (g_tables.ready.contains(handle)) return handle;
  // Creates on the calling thread, at most once per call because it gives up the lock. The creator
  // runs with g_cache_lock held here, so it must not call back into functions that take that lock.
  const auto run_here = [&](PipelineCreator& creator, bool queued) {
    CompiledPipeline result = creator ? creator() : CompiledPipeline{};
    const uint32_t count = pipeline_count(result);
    store_ready(handle, std::move(result));
    g_tables.syncBudget += std::max(count, 1u);
    lock.unlock();
    note_pipeline_created(queued, count);
    created = true;
  };
  if (g_tables.pending.contains(handle)) {
    // With a worker, or for a caller that will not wait, a pending request is at most moved
    // forward; a second one is never queued.
    if (g_workerPresent || priority != PipelinePriority::Blocking) {
      promote_request(handle, priority);
      lock.unlock();
      if (priority != PipelinePriority::Background) g_work.notify_one();
    } else if (std::optional<PipelineRequest> request = take_request(handle)) {
      run_here(request->create, true);
    } else {
      // Pending but in neither queue: pipeline_worker is making it right now. The lock is released
      // because the wait below takes it again.
      lock.unlock();
    }
  } else if (!g_workerPresent && (priority == PipelinePriority::Blocking || g_tables.syncBudget < kSyncBudget)) {
    run_here(create, false);
  } else {
    PipelineRequest request{handle, std::move(create)};
    switch (priority) {
      case PipelinePriority::Background: g_tables.low.push_back(std::move(request)); break;
      case PipelinePriority::Normal: g_tables.high.push_back(std::move(request)); break;
      case PipelinePriority::Blocking: g_tables.high.push_front(std::move(request)); break;
    }
    g_tables.pending.insert(handle);
    shared_resources().pipelinesPending.fetch_add(1);
    lock.unlock();
    g_work.notify_one();
  }
  if (priority == PipelinePriority::Blocking && !created) {
    std::unique_lock wait(g_cache_lock);
    // A failed creation ends the wait as well, since it is stored in ready. A stop ends it without
    // a result, and the handle is still returned.
    g_readyCv.wait(wait, [handle] { return g_tables.ready.contains(handle) || g_stop.load(); });
  }
  return handle;
}

uint64_t resolve_pipeline(ShaderType type, const void* config, size_t size, const RenderTargetLayout& layout,
                          PipelinePriority priority) {
  const uint64_t handle = pipeline_handle(type, config, size, layout);
  {
    // The creator copies the record; skip that when the handle needs no creation.
    std::lock_guard lock(g_cache_lock);
    if (g_tables.ready.contains(handle)) return handle;
  }
  return request_pipeline(handle, creator_for(type, config, size, layout), priority);
}

uint64_t use_pipeline(ShaderType type, const void* config, size_t size, const RenderTargetLayout& layout) {
  // Recorded on each use, even when the pipeline is ready, so that the earliest frame is kept.
  pipeline_cache::record_config(type, config, size, frame_counter(), true);
  return resolve_pipeline(type, config, size, layout,
                          type == ShaderType::Clear ? PipelinePriority::Blocking : PipelinePriority::Normal);
}

bool find_pipeline(uint64_t handle, CompiledPipeline& out) {
  std::lock_guard lock(g_cache_lock);
  const auto it = g_tables.ready.find(handle);
  // A failed creation is in the table but has no pipeline, and counts as not found.
  if (it == g_tables.ready.end() || !it->second.pipeline) return false;
  out = it->second;
  return true;
}

bool wait_for_pipeline(uint64_t handle, CompiledPipeline& out) {
  std::unique_lock lock(g_cache_lock);
  if (!g_tables.ready.contains(handle)) {
    // Without a worker the request would be made by end_frame, so waiting here could block the
    // very thread that has to make it.
    if (!g_workerPresent || !g_tables.pending.contains(handle)) return false;
    // promote_request searches the low queue alone, so a request already in the high queue is
    // moved to the front here.
    const auto it = std::find_if(g_tables.high.begin(), g_tables.high.end(),
                                 [handle](const PipelineRequest& r) { return r.handle == handle; });
    if (it != g_tables.high.end()) {
      PipelineRequest request = std::move(*it);
      g_tables.high.erase(it);
      g_tables.high.push_front(std::move(request));
    } else {
      promote_request(handle, PipelinePriority::Blocking);
    }
    g_work.notify_one();
    ++g_tables.waits;
    g_readyCv.wait(lock, [handle] { return g_tables.ready.contains(handle) || g_stop.load(); });
  }
  // Looked up again because the wait releases the lock, and after a stop the handle may still be
  // missing.
  const auto it = g_tables.ready.find(handle);
  if (it == g_tables.ready.end() || !it->second.pipeline) return false;
  out = it->second;
  return true;
}

namespace pipeline_cache {

void set_creator(ShaderType type, CreateFunction create) { g_creators[static_cast<uint32_t>(type) & 1].store(create); }

void record_config(ShaderType type, const void* config, size_t size, uint32_t frame, bool persist) {
  // The layout is not part of this key: one entry serves the warm-up of every layout.
  const uint64_t hash = config_hash(type, config, size);
  bool changed = false;
  {
    std::lock_guard lock(g_cache_lock);
    auto [it, inserted] = g_tables.known.try_emplace(hash);
    if (inserted) {
      it->second.type = type;
      it->second.config.assign(static_cast<const uint8_t*>(config), static_cast<const uint8_t*>(config) + size);
      it->second.firstFrameUsed = frame;
    }
    // Compared before the minimum is stored, or an earlier frame would never show as a change.
    // With 120 remembered, a call with frame 40 stores 40 and queues a row; a call with frame 200
    // changes nothing.
    changed = inserted || frame < it->second.firstFrameUsed;
    it->second.firstFrameUsed = std::min(it->second.firstFrameUsed, frame);
  }
  if (persist && changed) {
    // The row carries this call's frame; the database keeps the smaller one itself.
    PipelineCacheRow row;
    row.type = type;
    row.hash = hash;
    if (size >= sizeof(row.configVersion)) std::memcpy(&row.configVersion, config, sizeof(row.configVersion));
    row.config.assign(static_cast<const uint8_t*>(config), static_cast<const uint8_t*>(config) + size);
    row.firstFrameUsed = frame;
    enqueue_write(std::move(row));
  }
}

void warm_up() {
  RenderTargetLayout a = default_render_target_layout();
  RenderTargetLayout b = a;
  // The second variant has one color target and one sample. Its hash must be computed anew, since
  // handles and the comparison below use only the hash.
  b.colorCount = 1;
  b.sampleCount = 1;
  b.hash = layout_hash(b);
  std::vector<CachedConfig> list;
  {
    std::lock_guard lock(g_cache_lock);
    g_tables.warmLayout = a.hash;
    list.reserve(g_tables.known.size());
    // Copied out because resolve_pipeline takes g_cache_lock itself.
    for (const auto& [hash, entry] : g_tables.known) list.push_back(entry);
  }
  // The low queue is served in order, so configurations needed earliest are made first.
  std::sort(list.begin(), list.end(),
            [](const CachedConfig& x, const CachedConfig& y) { return x.firstFrameUsed < y.firstFrameUsed; });
  for (const CachedConfig& c : list) {
    resolve_pipeline(c.type, c.config.data(), c.config.size(), a, PipelinePriority::Background);
    if (b.hash != a.hash) resolve_pipeline(c.type, c.config.data(), c.config.size(), b, PipelinePriority::Background);
  }
}

// Stops and joins the worker. At exit it is the worker itself when a creation ended the process;
// it then ends with the process.
void stop_worker() {
  if (!g_workerPresent) return;
  g_stop.store(true);
  {
    std::lock_guard lock(g_cache_lock);  // the worker is either waiting or sees the flag
  }
  g_work.notify_all();
  g_readyCv.notify_all();
  if (!g_worker.joinable()) return;
  // A thread cannot join itself, and a thread object that is still joinable aborts the program
  // when destroyed.
  if (g_worker.get_id() == std::this_thread::get_id()) {
    g_worker.detach();
  } else {
    g_worker.join();
  }
}

// At exit: the worker first, since what it creates may queue rows for the writer.
void stop_at_exit() {
  stop_worker();
  stop_writer();
}

void initialize(bool worker) {
  // close() leaves the database disabled, so each start has to enable it again.
  enable();
  g_stop.store(false);
  g_warmUpPending.store(false);
  // Set before the thread starts, because pipeline_worker reads it to choose between waiting and
  // pumping.
  g_workerPresent = worker;
  if (worker) g_worker = std::thread(pipeline_worker);
  // The program may exit while the layer runs (the disc prompt's Cancel): the worker and the
  // writer stop before the threads and the tables they use are destroyed, or the joinable thread's
  // destruction aborts.
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(stop_at_exit); });
  const uint32_t loaded = open_and_load();
  // Set before the warm-up queues anything: a worker that drains the queue at once must see it.
  if (loaded != 0 && !disabled()) g_warmUpPending.store(true);
  warm_up();
  // Started last: from here on the database connection belongs to the writer thread.
  if (!disabled()) start_writer();
}

void initialize() { initialize(gpu::adapter_backend() != WGPUBackendType_WebGPU); }

void shutdown() {
  stop_worker();
  g_workerPresent = false;
  stop_writer();
  close();
  // Undoes the disabling by close(), so that a later start can open the database.
  enable();
  g_warmUpPending.store(false);
  // Takes over the old tables, so that the pipelines in them are released after the lock is
  // dropped.
  Tables old;
  {
    std::lock_guard lock(g_cache_lock);
    std::swap(old, g_tables);
  }
  shared_resources().pipelinesPending.store(0);
  shared_resources().pipelinesCreated.store(0);
}

void begin_frame() {
  std::optional<uint64_t> warm;
  {
    std::lock_guard lock(g_cache_lock);
    if (!g_workerPresent) g_tables.syncBudget = 0;
    warm = g_tables.warmLayout;
  }
  const RenderTargetLayout layout = default_render_target_layout();
  // Requests for the new layout join the background queue; pipelines of the old layout stay ready
  // under their own handles.
  if (!warm || *warm != layout.hash) warm_up();
}

void end_frame() {
  if (!g_workerPresent) pipeline_worker();
}

Counts counts() {
  std::lock_guard lock(g_cache_lock);
  return {static_cast<uint32_t>(g_tables.ready.size()), static_cast<uint32_t>(g_tables.pending.size()),
          static_cast<uint32_t>(g_tables.high.size()),  static_cast<uint32_t>(g_tables.low.size()),
          static_cast<uint32_t>(g_tables.known.size()), g_tables.syncBudget, g_tables.waits};
}

bool worker_running() { return g_workerPresent; }

}  // namespace pipeline_cache
}  // namespace nimbus::gfx
