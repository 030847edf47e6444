// Graphics core lifecycle: shared buffers and bind groups, staging buffers, the two frame slots,
// frame begin and end with their render-worker tasks.
#include "nimbus/gfx/core.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "nimbus/gfx/pipeline.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/registry.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gfx/wgpu_helpers.h"
#include "nimbus/gpu.h"
#include "nimbus/log.h"
#include "nimbus/services.h"

namespace nimbus::gfx {

using detail::FramePacket;

namespace {

// Owns the graphics objects that outlive a frame and passes each frame through them. begin_frame
// takes a frame slot and a mapped staging buffer, points a FramePacket at the mapped memory and
// starts recording. end_frame hands the packet to the render worker, which unmaps the memory, runs
// the caller's callback, frees the slot and maps the staging buffer again. The mapping callback
// returns that buffer to its pool, where a later frame finds it. initialize comes before any
// frame, and shutdown drains and stops the worker before it releases resources.
constexpr Logger kCoreLog{"nimbus::gfx"};

SharedResources g_shared;
// Indexed by staging buffer, then by window.
std::array<std::array<Ref<WGPUBuffer>, kStagingWindowCount>, kStagingBufferCount> g_staging;
// A buffer goes from Idle to Mapping in map_staging_buffer, to Mapped in the callback of its last
// window, and back to Idle when it is unmapped.
std::array<std::atomic<uint32_t>, kStagingBufferCount> g_staging_state{};
std::array<FramePacket, kFrameSlotCount> g_packets;
// A slot is held from begin_frame until the worker has finished the frame, which limits how many
// packets are in use at once.
SlotPool g_frame_slots(kFrameSlotCount);
SlotPool g_staging_pool(kStagingBufferCount);
// Written by the thread that drives the layer; read elsewhere as a plain 32-bit value.
std::atomic<uint32_t> g_frame_counter{0};
std::atomic<uint64_t> g_start_count{0};
uint64_t g_next_frame_id = 0;
// True while a task that processes instance events is queued or running, so requests do not pile
// up.
std::atomic<bool> g_pump_requested{false};
std::atomic<uint32_t> g_injected_map_failures{0};
// The futures of each staging buffer's latest window mappings (0: none yet), for a thread that
// waits for one to come back.
std::array<std::array<std::atomic<uint64_t>, kStagingWindowCount>, kStagingBufferCount> g_map_futures{};
// A bound on one wait for a mapping; the caller checks again after it, so nothing hangs on it.
constexpr uint64_t kMapWaitNs = 10'000'000;
// A bound on one wait for a slot, while no mapping is under way that could free one.
constexpr std::chrono::milliseconds kSlotWait{2};
// Current and wanted window sizes; the current ones change only at frame begin on the thread that
// drives the layer, with the render worker idle.
// Until initialize sets them from the device, every window has the layout's size.
std::array<std::atomic<uint64_t>, kStagingWindowCount> g_window_size{
    kVertexWindow.size, kUniformWindow.size, kIndexWindow.size, kStorageWindow.size, kUploadWindow.size};
// Other threads may raise these at any time; grow_windows later copies them into g_window_size.
std::array<std::atomic<uint64_t>, kStagingWindowCount> g_window_wanted{
    kVertexWindow.size, kUniformWindow.size, kIndexWindow.size, kStorageWindow.size, kUploadWindow.size};
std::array<uint64_t, kStagingWindowCount> g_window_limit{  // written by initialize only
    kVertexWindow.size, kUniformWindow.size, kIndexWindow.size, kStorageWindow.size, kUploadWindow.size};

// One request maps the five window buffers of a staging buffer; the last callback decides.
struct MapRequest {
  uint64_t index;
  bool releaseToPool;
  // Counts the windows whose callback is still to come; whoever takes it to zero finishes and
  // frees the request.
  std::atomic<uint32_t> remaining{kStagingWindowCount};
  std::atomic<uint32_t> worst{WGPUMapAsyncStatus_Success};  // the first failure's status
  std::mutex lock;
  std::string message;  // of that failure, under lock
};

Ref<WGPUBuffer> create_buffer(const char* name, WGPUBufferUsage usage, uint64_t size) {
  WGPUBufferDescriptor descriptor{};
  descriptor.label = wgpu_label(name);
  descriptor.usage = usage;
  descriptor.size = size;
  return Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(gpu::device(), &descriptor));
}

void create_bind_group_layouts(WGPUDevice device) {
  WGPUBindGroupLayoutEntry staticEntries[2]{};
  staticEntries[0].binding = 0;
  staticEntries[0].visibility = WGPUShaderStage_Vertex;
  // Vertex data is bound as read-only storage, so the vertex stage can index it itself.
  staticEntries[0].buffer.type = WGPUBufferBindingType_ReadOnlyStorage;
  staticEntries[1].binding = 1;
  staticEntries[1].visibility = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;
  staticEntries[1].buffer.type = WGPUBufferBindingType_ReadOnlyStorage;
  WGPUBindGroupLayoutDescriptor staticLayout{};
  staticLayout.label = wgpu_label("Static bind group layout");
  staticLayout.entryCount = 2;
  staticLayout.entries = staticEntries;
  g_shared.staticBindGroupLayout = Ref<WGPUBindGroupLayout>::adopt(wgpuDeviceCreateBindGroupLayout(device, &staticLayout));

  WGPUBindGroupLayoutEntry uniformEntry{};
  uniformEntry.binding = 0;
  uniformEntry.visibility = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;
  uniformEntry.buffer.type = WGPUBufferBindingType_Uniform;
  // One bind group serves all draws, each choosing its uniforms by an offset given when the group
  // is set.
  uniformEntry.buffer.hasDynamicOffset = 1;
  WGPUBindGroupLayoutDescriptor uniformLayout{};
  uniformLayout.label = wgpu_label("Uniform bind group layout");
  uniformLayout.entryCount = 1;
  uniformLayout.entries = &uniformEntry;
  g_shared.uniformBindGroupLayout =
      Ref<WGPUBindGroupLayout>::adopt(wgpuDeviceCreateBindGroupLayout(device, &uniformLayout));
}

// The layouts are made once; the groups again whenever the shared buffers are.
void create_bind_groups(bool withLayouts) {
  WGPUDevice device = gpu::device();
  // Growth passes false, so pipelines built against the existing layouts stay compatible with the
  // new groups.
  if (withLayouts) {
    create_bind_group_layouts(device);
  }
  WGPUBindGroupEntry staticGroup[2]{};
  staticGroup[0].binding = 0;
  staticGroup[0].buffer = g_shared.vertexBuffer.get();
  staticGroup[0].size = WGPU_WHOLE_SIZE;
  staticGroup[1].binding = 1;
  staticGroup[1].buffer = g_shared.storageBuffer.get();
  staticGroup[1].size = WGPU_WHOLE_SIZE;
  WGPUBindGroupDescriptor staticDescriptor{};
  staticDescriptor.label = wgpu_label("Static bind group");
  staticDescriptor.layout = g_shared.staticBindGroupLayout.get();
  staticDescriptor.entryCount = 2;
  staticDescriptor.entries = staticGroup;
  g_shared.staticBindGroup = Ref<WGPUBindGroup>::adopt(wgpuDeviceCreateBindGroup(device, &staticDescriptor));

  WGPUBindGroupEntry uniformGroup{};
  uniformGroup.binding = 0;
  uniformGroup.buffer = g_shared.uniformBuffer.get();
  // A fixed size leaves room for the dynamic offset; a binding of the whole buffer would run past
  // its end at any offset above 0.
  uniformGroup.size = kUniformBindingSize;
  WGPUBindGroupDescriptor uniformDescriptor{};
  uniformDescriptor.label = wgpu_label("Uniform bind group");
  uniformDescriptor.layout = g_shared.uniformBindGroupLayout.get();
  uniformDescriptor.entryCount = 1;
  uniformDescriptor.entries = &uniformGroup;
  g_shared.uniformBindGroup = Ref<WGPUBindGroup>::adopt(wgpuDeviceCreateBindGroup(device, &uniformDescriptor));
}

void create_shared_buffers() {
  // CopyDst is needed because the frame's data reaches these buffers by copies from the staging
  // windows.
  g_shared.uniformBuffer = create_buffer("Shared Uniform Buffer", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                         window_size(kUniforms));
  g_shared.vertexBuffer = create_buffer(
      "Shared Vertex Buffer", WGPUBufferUsage_Storage | WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst,
      window_size(kVertices));
  g_shared.indexBuffer =
      create_buffer("Shared Index Buffer", WGPUBufferUsage_Index | WGPUBufferUsage_CopyDst, window_size(kIndices));
  g_shared.storageBuffer =
      create_buffer("Shared Storage Buffer", WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst,
                    window_size(kStorage));
}

// Staging buffer n's windows at the current sizes; it must be unmapped and out of every frame.
void create_staging_windows(uint64_t n) {
  // The order follows the window indices, as does the member list in begin_frame.
  static constexpr const char* kWindowNames[] = {"vertices", "uniforms", "indices", "storage", "upload data"};
  for (uint32_t w = 0; w < kStagingWindowCount; ++w) {
    const std::string name = fmt::format("Staging Buffer {} {}", n, kWindowNames[w]);
    // WebGPU lets MapWrite be combined with CopySrc alone, so the GPU cannot bind these buffers
    // directly and the shared ones exist beside them.
    g_staging[n][w] = create_buffer(name.c_str(), WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc,
                                    window_size(w));
  }
}

// Tells acquire_staging_buffer whether growth has passed this buffer by. A window larger than
// needed still counts as current.
bool staging_windows_current(uint64_t n) {
  for (uint32_t w = 0; w < kStagingWindowCount; ++w) {
    if (wgpuBufferGetSize(g_staging[n][w].get()) < window_size(w)) {
      return false;
    }
  }
  return true;
}

// Frame begin, before a slot is taken: applies the growth asked for since the last frame.
void grow_windows() {
  bool grow = false;
  for (uint32_t w = 0; w < kStagingWindowCount; ++w) {
    // Checked first, so a frame without growth does not wait for the worker.
    grow = grow || g_window_wanted[w].load() > window_size(w);
  }
  if (!grow) {
    return;
  }
  // Nothing queued may still encode with the old shared buffers or bind groups; work already
  // submitted keeps its buffers alive by itself.
  render_worker::wait_until_idle();
  for (uint32_t w = 0; w < kStagingWindowCount; ++w) {
    // Read again after the wait, so growth requested in the meantime is included.
    const uint64_t wanted = g_window_wanted[w].load();
    if (wanted > window_size(w)) {
      log(kCoreLog, LogLevel::Info, "Frame data window {} grows from {} to {} bytes", w, window_size(w), wanted);
      g_window_size[w].store(wanted, std::memory_order_release);
    }
  }
  // The sizes must be stored before this, since the buffers are made from window_size, and the
  // groups must follow, since they name the buffers. Staging buffers are replaced later, when each
  // is next acquired.
  create_shared_buffers();
  create_bind_groups(false);
  // Bind groups that the GX path cached may name the old buffers.
  call_hook(services().bind_group_cache_clear);
}

std::string_view map_status_name(WGPUMapAsyncStatus status) {
  static constexpr std::string_view kNames[] = {"", "Success", "CallbackCancelled", "Error", "Aborted"};
  const auto value = static_cast<uint32_t>(status);
  // A status outside the table gives an empty name instead of reading past its end.
  return value < 5 ? kNames[value] : std::string_view{};
}

}  // namespace

SharedResources& shared_resources() { return g_shared; }
uint64_t window_size(uint32_t window) { return g_window_size[window].load(std::memory_order_acquire); }
uint64_t window_limit(uint32_t window) { return g_window_limit[window]; }

// Doubles the current size until it fits: from 1024 bytes, a request for 3000 gives 4096. A
// request above the limit ends at the limit, so callers cannot count on getting all they asked
// for. Nothing changes until the next frame begin.
void request_window_growth(uint32_t window, uint64_t bytes) {
  uint64_t size = window_size(window);
  while (size < bytes && size < g_window_limit[window]) {
    size *= 2;
  }
  size = std::min(size, g_window_limit[window]);
  uint64_t wanted = g_window_wanted[window].load();
  // A failed exchange reloads wanted, and the loop ends once another thread has asked for at least
  // as much, so a request never lowers the wanted size.
  while (wanted < size && !g_window_wanted[window].compare_exchange_weak(wanted, size)) {
  }
}

void set_window_shifts(uint32_t startShift, uint32_t limitShift) {
  for (uint32_t w = 0; w < kStagingWindowCount; ++w) {
    // A shift of 4 divides by 16, so a window laid out at 16 MiB starts at 1 MiB; a limit shift of
    // 0 lets it grow back to the full 16.
    g_window_limit[w] = kStagingWindows[w].size >> limitShift;
    g_window_size[w].store(kStagingWindows[w].size >> startShift);
    g_window_wanted[w].store(kStagingWindows[w].size >> startShift);
  }
}
WGPUBuffer staging_buffer(uint64_t n, uint32_t window) {
  // The pointer is borrowed: no reference is added, and replacing the window on growth drops the
  // one held here.
  return n < kStagingBufferCount && window < kStagingWindowCount ? g_staging[n][window].get() : nullptr;
}
FramePacket& frame_packet(uint64_t slot) { return g_packets[slot % kFrameSlotCount]; }
SlotPool& frame_slot_pool() { return g_frame_slots; }
SlotPool& staging_pool() { return g_staging_pool; }
uint32_t frame_counter() { return g_frame_counter.load(std::memory_order_relaxed); }
uint64_t start_count() { return g_start_count.load(std::memory_order_acquire); }
void set_frame_counter(uint32_t value) { g_frame_counter.store(value, std::memory_order_relaxed); }

TextureHandle create_texture_2d(const char* name, uint32_t width, uint32_t height, uint32_t format,
                                WGPUTextureUsage usage) {
  TextureHandle handle;
  handle.size = {width, height, 1};
  handle.format = format;
  // Without a device the handle still carries its size and format, but its texture and view stay
  // null.
  if (gpu::device() == nullptr) {
    return handle;
  }
  WGPUTextureDescriptor descriptor{};
  descriptor.label = wgpu_label(name);
  descriptor.usage = usage;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = handle.size;
  descriptor.format = static_cast<WGPUTextureFormat>(format);
  descriptor.mipLevelCount = 1;
  descriptor.sampleCount = 1;
  handle.texture = Ref<WGPUTexture>::adopt(wgpuDeviceCreateTexture(gpu::device(), &descriptor));
  handle.view = Ref<WGPUTextureView>::adopt(wgpuTextureCreateView(handle.texture.get(), nullptr));
  return handle;
}

RenderTargetLayout default_render_target_layout() {
  RenderTargetLayout layout;
  const gpu::TextureHandle& color = gpu::scene_color();
  layout.colorCount = 1;
  layout.slots[0] = {AttachmentKind::Color, static_cast<uint32_t>(color.format), color.size.width, color.size.height};
  const gpu::TextureHandle& normals = gpu::scene_normals();
  // Normals are optional; without them the layout has one colour slot, and pipelines made for it
  // write no normals.
  if (normals.texture != nullptr) {
    layout.slots[1] = {AttachmentKind::Normal, static_cast<uint32_t>(normals.format), normals.size.width,
                       normals.size.height};
    layout.colorCount = 2;
  }
  layout.depthFormat = gpu::render_settings().depthFormat;
  layout.sampleCount = gpu::render_settings().sampleCount;
  // Computed last, once the fields above are filled in.
  layout.hash = layout_hash(layout);
  return layout;
}

// ---- Lifecycle ---------------------------------------------------------------------------------

void initialize() {
  g_start_count.fetch_add(1, std::memory_order_acq_rel);
  g_frame_counter.store(0);
  g_pump_requested.store(false);
  LayerServices& svc = services();
  svc.wait_for_render_worker = &wait_for_render_worker;
  svc.is_render_worker_thread = &render_worker::is_worker_thread;
  svc.clear_offscreen_targets = &clear_offscreen_targets;
  // The worker must run before the first mapping is requested, because a cancelled mapping defers
  // its cleanup to it.
  render_worker::start();
  call_hook(svc.tex_copy_conv_initialize);
  call_hook(svc.palette_conv_initialize);

  WGPUDevice device = gpu::device();
  g_shared.limits = WGPULimits{};
  wgpuDeviceGetLimits(device, &g_shared.limits);
  // Must precede the buffers, which take their sizes from it. Windows start at a sixteenth of the
  // layout's size and may grow to all of it; on the Null backend the limit equals the start, so
  // they never grow.
  set_window_shifts(4, gpu::adapter_backend() == WGPUBackendType_Null ? 4 : 0);
  create_shared_buffers();
  for (uint32_t i = 0; i < kStagingBufferCount; ++i) {
    create_staging_windows(i);
  }
  for (auto& state : g_staging_state) {
    // map_staging_buffer acts on Idle buffers alone, so states left by an earlier run must be
    // reset first.
    state.store(static_cast<uint32_t>(StagingState::Idle));
  }
  for (uint32_t i = 0; i < kStagingBufferCount; ++i) {
    // These buffers were not taken from the pool, so their callbacks must not release them into
    // it.
    map_staging_buffer(i, false);
  }
  // Needs the shared buffers, which the groups name.
  create_bind_groups(true);
  call_hook(svc.gx_create_bind_group_layouts);
  call_hook(svc.pipeline_cache_start);
}

void shutdown() {
  // Queued tasks use the packets, staging buffers and shared objects released below, so they have
  // to finish first.
  render_worker::wait_until_idle();
  render_worker::stop();
  g_pump_requested.store(false);
  const LayerServices& svc = services();
  call_hook(svc.pipeline_cache_stop);
  call_hook(svc.tex_copy_conv_shutdown);
  call_hook(svc.palette_conv_shutdown);
  call_hook(svc.texture_replacement_shutdown);
  call_hook(svc.gx_release_bind_group_layouts);
  call_hook(svc.bind_group_cache_clear);
  clear_inline_pipelines();
  clear_registries();
  g_shared.vertexBuffer.reset();
  g_shared.uniformBuffer.reset();
  g_shared.indexBuffer.reset();
  g_shared.storageBuffer.reset();
  for (auto& windows : g_staging) {
    for (Ref<WGPUBuffer>& buffer : windows) {
      buffer.reset();
    }
  }
  for (FramePacket& packet : g_packets) {
    packet.reset();
  }
  reset_recording_state();
  g_shared.staticBindGroup.reset();
  g_shared.staticBindGroupLayout.reset();
  g_shared.uniformBindGroup.reset();
  g_shared.uniformBindGroupLayout.reset();
  // sweep_bind_groups treats this value as no frame and does nothing.
  g_frame_counter.store(0xFFFFFFFF);
  // Frees slots that a frame without an end may still hold, so a later initialize starts with full
  // pools.
  g_frame_slots.release_all();
  g_staging_pool.release_all();
  for (auto& state : g_staging_state) {
    state.store(static_cast<uint32_t>(StagingState::Idle));
  }
}

bool begin_frame() {
  // Comes before this frame takes a slot: the packet would otherwise point into windows of the old
  // size.
  grow_windows();
  const uint64_t slot = acquire_frame_slot();
  const std::optional<uint64_t> staging = acquire_staging_buffer();
  if (!staging) {
    // On failure nothing stays acquired and no recording has begun, so the caller can simply try
    // again later.
    g_frame_slots.release(slot);
    return false;
  }
  FramePacket& packet = g_packets[slot];
  packet.reset();
  packet.frameId = g_next_frame_id++;
  packet.frameCounter = frame_counter();
  packet.stagingSlot = *staging;
  // Listed in window order, so that index w picks the same window here and in g_staging.
  RawBuffer FramePacket::*windows[] = {&FramePacket::vertices, &FramePacket::uniforms, &FramePacket::indices,
                                       &FramePacket::storage, &FramePacket::uploadData};
  for (uint32_t w = 0; w < kStagingWindowCount; ++w) {
    WGPUBuffer buffer = g_staging[*staging][w].get();
    const uint64_t size = wgpuBufferGetSize(buffer);
    void* memory = wgpuBufferGetMappedRange(buffer, 0, size);
    if (memory == nullptr) {
      // A heap buffer in its place would never reach the GPU: the frame's data would be lost.
      log_fatal(kCoreLog, "Staging buffer {} window {} has no mapped range ({} bytes) although it is mapped", *staging, w,
                size);
    }
    // Recording writes straight into the mapped staging memory, so the packet's buffers are valid
    // until the worker unmaps it at frame end.
    packet.*windows[w] = RawBuffer::fixed(memory, size);
  }
  start_recording(&packet, slot);
  call_hook(services().pipeline_cache_on_frame_begin);
  // Capturing the packet by reference works because it lives in g_packets and its slot is held
  // until the frame-end task.
  render_worker::submit_frame_begin(packet.frameId, [&packet] {
    WGPUCommandEncoderDescriptor descriptor{};
    descriptor.label = wgpu_label("Redraw encoder");
    packet.encoder = Ref<WGPUCommandEncoder>::adopt(wgpuDeviceCreateCommandEncoder(gpu::device(), &descriptor));
  });
  release_held_transfers();
  return true;
}

void end_frame(EndFrameCallback callback) {
  const auto [packet, slot] = close_frame_packet();
  call_hook(services().pipeline_cache_on_frame_end);
  // Advances even when no packet was recorded. The frame-end hook above still sees the old number.
  g_frame_counter.fetch_add(1, std::memory_order_relaxed);
  if (packet == nullptr) {
    return;
  }
  const uint64_t staging = packet->stagingSlot;
  render_worker::submit_frame_end(packet->frameId, [packet = packet, slot = slot, staging, callback = std::move(callback)] {
    // WebGPU rejects a submit that uses mapped buffers, so unmapping comes before the callback
    // that receives the encoder.
    for (const Ref<WGPUBuffer>& buffer : g_staging[staging]) {
      wgpuBufferUnmap(buffer.get());
    }
    g_staging_state[staging].store(static_cast<uint32_t>(StagingState::Idle));
    // Encoder and callbacks are moved out first, because the reset would drop them.
    Ref<WGPUCommandEncoder> encoder = std::move(packet->encoder);
    std::vector<std::function<void()>> callbacks = std::move(packet->callbacks);
    packet->reset();
    if (callback) {
      callback(encoder.get(), std::move(callbacks));
    }
    // From here begin_frame may reuse the packet, so nothing below touches it.
    g_frame_slots.release(slot);
    call_hook(services().bind_group_cache_on_frame_end);
    // Requested after the callback, so that a mapping completes once the GPU is done with copies
    // submitted there. The buffer rejoins the pool when that happens, not now.
    map_staging_buffer(staging, true);
    process_instance_events();
  });
}

void wait_for_render_worker() { render_worker::wait_until_idle(); }


// ---- Staging ring --------------------------------------------------------------------------------

StagingState staging_state(uint64_t index) { return static_cast<StagingState>(g_staging_state[index].load()); }

void map_staging_buffer(uint64_t index, bool releaseToPool) {
  uint32_t expected = static_cast<uint32_t>(StagingState::Idle);
  // Of several callers one wins the exchange and starts the mapping. A buffer that is already
  // Mapping or Mapped is left alone, which lets wait_staging_mapped call this without checking.
  if (!g_staging_state[index].compare_exchange_strong(expected, static_cast<uint32_t>(StagingState::Mapping))) {
    return;
  }
  // Shared by the callbacks of all windows; the last one to run deletes it.
  auto* request = new MapRequest;
  request->index = index;
  request->releaseToPool = releaseToPool;
  WGPUBufferMapCallbackInfo callback{};
  // A callback may run on another thread, or even inside wgpuBufferMapAsync, so the request is
  // filled in before the loop and not touched after it.
  callback.mode = WGPUCallbackMode_AllowSpontaneous;
  callback.callback = &on_staging_buffer_mapped;
  callback.userdata1 = request;
  for (uint32_t w = 0; w < kStagingWindowCount; ++w) {
    WGPUBuffer buffer = g_staging[index][w].get();
    g_map_futures[index][w].store(wgpuBufferMapAsync(buffer, WGPUMapMode_Write, 0, wgpuBufferGetSize(buffer), callback).id);
  }
  // A thread waiting for a free staging buffer now has a mapping to wait on.
  g_staging_pool.wake_waiters();
}

// Waits (bounded) until the window mappings last requested for `index` have come back, their
// callbacks run on this thread; false when none was ever requested.
bool wait_for_mapping(uint64_t index) {
  bool waited = false;
  for (uint32_t w = 0; w < kStagingWindowCount; ++w) {
    const uint64_t id = g_map_futures[index][w].load();
    if (id == 0) continue;
    WGPUFutureWaitInfo wait{};
    wait.future.id = id;
    // Returns at once for a finished mapping and after at most 10 ms otherwise. The result is not
    // examined, since callers check the staging state again.
    wgpuInstanceWaitAny(gpu::instance(), 1, &wait, kMapWaitNs);
    waited = true;
  }
  return waited;
}

void on_staging_buffer_mapped(WGPUMapAsyncStatus status, WGPUStringView message, void* request, void*) {
  auto* r = static_cast<MapRequest*>(request);
  if (status != WGPUMapAsyncStatus_Success) {
    uint32_t expected = WGPUMapAsyncStatus_Success;
    // Later failures find the status already changed, so the message stays that of the first one.
    if (r->worst.compare_exchange_strong(expected, status)) {
      std::lock_guard lock(r->lock);
      // The view is valid during the callback only, so it is copied. Null data means no text, and
      // WGPU_STRLEN marks a null-terminated string.
      r->message = message.data == nullptr            ? std::string()
                   : message.length == WGPU_STRLEN ? std::string(message.data)
                                                   : std::string(message.data, message.length);
    }
  }
  // fetch_sub returns the value before the subtraction: five windows see 5, 4, 3, 2 and 1, and the
  // one that sees 1 goes on. Failures are recorded before the count drops, so that one sees them
  // all.
  if (r->remaining.fetch_sub(1) != 1) {
    return;
  }
  std::unique_ptr<MapRequest> owned(r);
  const auto result = static_cast<WGPUMapAsyncStatus>(owned->worst.load());
  if (result == WGPUMapAsyncStatus_Success) {
    g_staging_state[owned->index].store(static_cast<uint32_t>(StagingState::Mapped));
  } else if (result == WGPUMapAsyncStatus_CallbackCancelled || result == WGPUMapAsyncStatus_Aborted) {
    log(kCoreLog, LogLevel::Warning, "Buffer mapping {}: {}", map_status_name(result), owned->message);
    // Windows that did map are released again, so the next request starts from unmapped buffers.
    // This callback may run inside another WebGPU call under the device lock: the worker unmaps.
    render_worker::defer([index = owned->index, releaseToPool = owned->releaseToPool] {
      for (const Ref<WGPUBuffer>& buffer : g_staging[index]) {
        if (buffer && wgpuBufferGetMapState(buffer.get()) == WGPUBufferMapState_Mapped) {
          wgpuBufferUnmap(buffer.get());
        }
      }
      g_staging_state[index].store(static_cast<uint32_t>(StagingState::Idle));
      if (releaseToPool) {
        // The buffer goes back Idle, not Mapped; whoever acquires it next starts the mapping
        // again. Releasing it here, after the unmapping, keeps it from being taken too early.
        g_staging_pool.release(index);
      }
    });
    return;
  } else {
    log_fatal(kCoreLog, "Buffer mapping failed: {} {}", map_status_name(result), owned->message);
  }
  if (owned->releaseToPool) {
    // Follows the store of Mapped, so a thread that acquires the buffer finds it ready.
    g_staging_pool.release(owned->index);
  }
}

// Starts a mapping if the buffer is Idle, then waits until it settles. True means that the memory
// can be written.
bool wait_staging_mapped(uint64_t index) {
  map_staging_buffer(index, false);
  for (;;) {
    switch (staging_state(index)) {
      case StagingState::Mapped: return true;
      // A mapping was just requested, so Idle means it was cancelled; the caller gets false
      // instead of an endless retry.
      case StagingState::Idle: return false;
      case StagingState::Mapping:
        // When no future has been stored yet, a sleep of 1 ms takes the place of the wait.
        if (!wait_for_mapping(index)) wait_briefly(1000000);
        break;
    }
  }
}

std::optional<uint64_t> acquire_staging_buffer() {
  // Staging buffers come back when their mapping completes: wait on the GPU for one that is being
  // mapped, or until the render worker starts one (frame end) or releases one.
  std::optional<uint64_t> index;
  while (!(index = g_staging_pool.try_acquire())) {
    bool waited = false;
    // Waits on the first buffer being mapped, then tries the pool again, since its callback may
    // have released it there.
    for (uint64_t i = 0; i < kStagingBufferCount && !waited; ++i) {
      if (staging_state(i) == StagingState::Mapping) waited = wait_for_mapping(i);
    }
    if (!waited) {
      // An idle worker is processing no instance events, and without those a finished mapping
      // might go unnoticed.
      if (render_worker::is_idle()) enqueue_process_events();
      g_staging_pool.wait_for_release(kSlotWait);
    }
  }
  uint32_t injected = g_injected_map_failures.load();
  // Takes one injected failure without going below zero. With 2 set, the exchange stores 1 and
  // injected stays 2, so this call fails; with 0 it goes on normally.
  while (injected != 0 && !g_injected_map_failures.compare_exchange_weak(injected, injected - 1)) {
  }
  // The buffer may have come back Idle after a cancelled mapping, in which case this maps it anew.
  if (injected == 0 && wait_staging_mapped(*index)) {
    if (!staging_windows_current(*index)) {
      // Made before the windows grew: made anew at the current sizes, then mapped again.
      for (const Ref<WGPUBuffer>& buffer : g_staging[*index]) {
        wgpuBufferUnmap(buffer.get());
      }
      // Must be Idle again, or the second wait would take the new, unmapped windows for mapped
      // ones.
      g_staging_state[*index].store(static_cast<uint32_t>(StagingState::Idle));
      create_staging_windows(*index);
      if (!wait_staging_mapped(*index)) {
        g_staging_pool.release(*index);
        return std::nullopt;
      }
    }
    return index;
  }
  // Released unmapped or mapped as it stands, since the next acquisition checks its state again.
  g_staging_pool.release(*index);
  return std::nullopt;
}

uint64_t acquire_frame_slot() {
  // Frame slots come back at the end of the render worker's frame-end task, which wakes this wait.
  std::optional<uint64_t> slot;
  // Has no overall time limit: it returns only with a slot, so a frame begin waits here for as
  // long as the worker holds them all.
  while (!(slot = g_frame_slots.try_acquire())) {
    if (render_worker::is_idle()) enqueue_process_events();
    g_frame_slots.wait_for_release(kSlotWait);
  }
  return *slot;
}

void inject_staging_map_failures(uint32_t count) { g_injected_map_failures.store(count); }

void wait_briefly(uint64_t nanoseconds) {
  if (render_worker::is_idle()) {
    enqueue_process_events();
  }
  std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds));
}

void enqueue_process_events() {
  // The worker processes the events at once instead of queueing a task behind its current one.
  if (render_worker::is_worker_thread()) {
    process_instance_events();
    return;
  }
  // A task is already pending and will serve this request as well.
  if (g_pump_requested.exchange(true)) {
    return;
  }
  render_worker::submit_task([] {
    process_instance_events();
    g_pump_requested.store(false);
  });
}

void process_instance_events() {
  // Before the instance exists, or after it is gone, there is nothing to process.
  if (WGPUInstance instance = gpu::instance()) {
    wgpuInstanceProcessEvents(instance);
  }
}

}  // namespace nimbus::gfx
