// Depth peeks: the conversion pass, the three readback slots and the newest depth image.
#include "nimbus/gx_gpu/depth_peek.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "nimbus/gfx/ref.h"
#include "nimbus/gfx/render_worker.h"
#include "nimbus/gfx/wgpu_helpers.h"
#include "nimbus/gpu.h"
#include "nimbus/gx/viewport.h"
#include "nimbus/log.h"
#include "nimbus/vi.h"

namespace nimbus::gfx::depth_peek {
namespace {

// Brings depth values from the GPU to the CPU without waiting for the GPU. request() raises a
// flag; encode() consumes it and records a compute pass that writes 24-bit depths to a slot's
// storage buffer, then a copy to its readback buffer. start_readbacks() maps the encoded slots and
// has to follow the submission of those commands, since a buffer being mapped cannot be used by a
// submit. on_readback_mapped() moves the words into g_state, where read_z() finds them until a
// newer image or a reset replaces them.
constexpr Logger kDepthPeekLog{"nimbus::gfx::depth_peek"};
constexpr uint64_t kPeekInterval = 33333333;  // at most one peek every 1/30 s

// One readback in flight. The state goes 0 to 3 in take_free_slot, 3 to 1 in encode, 1 to 2 in
// start_readbacks and 2 to 0 in the map callback. The buffers outlive that cycle and are used
// again while the size stays the same.
struct PeekSlot {
  Ref<WGPUBuffer> storage;
  Ref<WGPUBuffer> readback;
  Ref<WGPUBuffer> params;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t byteSize = 0;
  uint8_t state = 0;  // 0 free, 1 encoded, 2 mapping, 3 being prepared
};

struct State {
  PeekSlot slots[3];
  uint32_t nextSlot = 0;
  bool pending = false;
  uint64_t earliestNext = 0;
  // width, height and words belong to one image and change together under the lock.
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> words;
  // Raised by reset: a readback mapped before it lands without answering.
  uint32_t generation = 0;
};
std::mutex g_lock;
State g_state;  // guarded by g_lock
// Written by initialize and shutdown only.
Ref<WGPUBindGroupLayout> g_layout;
Ref<WGPUComputePipeline> g_pipeline;
// Read by request, which any thread may call.
std::atomic<bool> g_initialized{false};
// Null selects steady_clock in now_ns().
std::atomic<uint64_t (*)()> g_clock{nullptr};

uint64_t now_ns() {
  if (auto clock = g_clock.load()) return clock();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

Ref<WGPUBuffer> make_buffer(const char* label, WGPUBufferUsage usage, uint64_t size) {
  WGPUBufferDescriptor d{};
  d.label = wgpu_view(label);
  d.usage = usage;
  d.size = size;
  return Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(gpu::device(), &d));
}

// Buffers for a slot of width x height. Made outside g_lock: WebGPU may run a map callback, which
// takes it, inside any of its calls.
bool make_buffers(PeekSlot& slot, uint32_t width, uint32_t height) {
  // Widened before multiplying so that large sizes do not wrap. One 32-bit word per pixel: 640x480
  // takes 1,228,800 bytes.
  const uint64_t bytes = uint64_t{width} * height * 4;
  slot.width = width;
  slot.height = height;
  slot.byteSize = bytes;
  if (bytes == 0 || bytes >= 0xFFFFFFFF) return false;
  slot.storage = make_buffer("Depth Peek Storage Buffer", WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc, bytes);
  // A separate buffer because WebGPU lets MapRead be combined with CopyDst only, so the shader
  // cannot write to a mappable buffer.
  slot.readback = make_buffer("Depth Peek Readback Buffer", WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, bytes);
  // 32 bytes hold the four two-component vectors of Params, laid out as in the shader's struct.
  slot.params = make_buffer("Depth Peek Params Buffer", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, 32);
  return slot.storage && slot.readback && slot.params;
}

// Under g_lock: the index of a free slot, now taken for preparing, or -1.
int take_free_slot() {
  // The search starts at nextSlot and wraps: from 2 it tries 2, 0, 1. Taking 0 moves nextSlot to
  // 1, so the slots are used in turn.
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t n = (g_state.nextSlot + i) % 3;
    if (g_state.slots[n].state == 0) {
      g_state.nextSlot = (n + 1) % 3;
      // State 3 reserves the slot while encode works without the lock: start_readbacks looks for 1
      // and reset frees 1, so both pass it by.
      g_state.slots[n].state = 3;
      return static_cast<int>(n);
    }
  }
  return -1;
}

std::string_view status_name(WGPUMapAsyncStatus status) {
  switch (status) {
    case WGPUMapAsyncStatus_Success: return "Success";
    case WGPUMapAsyncStatus_CallbackCancelled: return "CallbackCancelled";
    case WGPUMapAsyncStatus_Error: return "Error";
    case WGPUMapAsyncStatus_Aborted: return "Aborted";
    default: return "";
  }
}

// Runs wherever the device completes the mapping, also inside a WebGPU call of another thread
// or of this one (a buffer let go while mapping ends its mapping there and then): WebGPU is called
// only outside g_lock.
void on_readback_mapped(WGPUMapAsyncStatus status, WGPUStringView message, void* user, void* generation) {
  // The user pointers carry plain numbers, not addresses, so there is nothing to keep alive or
  // free.
  const auto index = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user));
  const auto mappedIn = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(generation));
  Ref<WGPUBuffer> readback;
  uint64_t bytes = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  {
    std::lock_guard lock(g_lock);
    PeekSlot& slot = g_state.slots[index];
    // A slot let go by shutdown has nothing mapping any more.
    if (slot.state != 2) return;
    // A reference of its own keeps the buffer alive while it is read outside the lock, even if
    // shutdown empties the slot meanwhile.
    readback = slot.readback;
    bytes = slot.byteSize;
    width = slot.width;
    height = slot.height;
  }
  std::vector<uint32_t> words;
  // Cancelled and aborted mappings pass without a warning, as they are the normal result of
  // letting go of a buffer or device during a mapping.
  if (status == WGPUMapAsyncStatus_Success) {
    const auto* data = static_cast<const uint32_t*>(wgpuBufferGetConstMappedRange(readback.get(), 0, bytes));
    if (data != nullptr) words.assign(data, data + bytes / 4);
    // Unmapped even when no data came back, because a mapped buffer cannot be the target of the
    // next copy.
    wgpuBufferUnmap(readback.get());
  } else if (status != WGPUMapAsyncStatus_CallbackCancelled && status != WGPUMapAsyncStatus_Aborted &&
             log_enabled(LogLevel::Warning)) {
    // WGPU_STRLEN marks a null-terminated message; otherwise the length counts and there may be no
    // terminator.
    const std::string text = message.data == nullptr ? std::string()
                             : message.length == WGPU_STRLEN ? std::string(message.data)
                                                             : std::string(message.data, message.length);
    log(kDepthPeekLog, LogLevel::Warning, "Depth Peek readback mapping failed {}: {}", status_name(status), text);
  }
  std::lock_guard lock(g_lock);
  // A failed mapping leaves words empty, and then the previous image stays readable.
  if (!words.empty() && mappedIn == g_state.generation) {
    g_state.width = width;
    g_state.height = height;
    g_state.words = std::move(words);
  }
  PeekSlot& slot = g_state.slots[index];
  // The lock was open during the copy, so shutdown may have emptied the slot and a later encode
  // may have refilled it. Comparing the buffer keeps this callback from freeing a slot that now
  // serves another readback.
  if (slot.state == 2 && slot.readback.get() == readback.get()) slot.state = 0;
}

}  // namespace

std::string build_shader(bool multisampled) {
  // Depth is inverted: 1.0 gives 0 and 0.0 gives 0xFFFFFF. The final min is needed because
  // 16777215.5 is not representable in f32 and rounds to 16777216, one past 24 bits. Invocations
  // beyond dstSize return early, since the last workgroups can overhang the image. The binding
  // numbers must match the entries in initialize and encode.
  std::string text = R"(struct Params {
  dstSize: vec2u,
  srcSize: vec2u,
  offset: vec2f,
  scale: vec2f,
};
@group(0) @binding(1) var<storage, read_write> out_z: array<u32>;
@group(0) @binding(2) var<uniform> params: Params;
fn gx_z24(depth: f32) -> u32 {
  return min(u32(clamp(1.0 - depth, 0.0, 1.0) * 16777215.0 + 0.5), 0x00ffffffu);
}
@group(0) @binding(0) var src: texture_depth_2d;
fn load_depth(coord: vec2i) -> f32 {
  return textureLoad(src, coord, 0);
}
@compute @workgroup_size(8, 8, 1)
fn cs_main(@builtin(global_invocation_id) id: vec3u) {
  if (id.x >= params.dstSize.x || id.y >= params.dstSize.y) {
    return;
  }
  let dstCenter = vec2f(f32(id.x) + 0.5, f32(id.y) + 0.5);
  let srcPixel = clamp(vec2i(floor(params.offset + dstCenter * params.scale)), vec2i(0, 0),
                       vec2i(params.srcSize) - vec2i(1, 1));
  out_z[id.y * params.dstSize.x + id.x] = gx_z24(load_depth(srcPixel));
}
)";
  if (multisampled) {
    // Only the declaration changes. The last argument of textureLoad is a mip level for a plain
    // texture and a sample index for a multisampled one, so the same 0 reads level 0 or sample 0.
    constexpr std::string_view kPlain = "texture_depth_2d;";
    text.replace(text.find(kPlain), kPlain.size(), "texture_depth_multisampled_2d;");
  }
  return text;
}

Params compute_params(uint32_t dstWidth, uint32_t dstHeight, uint32_t efbWidth, uint32_t efbHeight, uint32_t srcWidth,
                      uint32_t srcHeight, uint32_t mode) {
  Params p{{dstWidth, dstHeight}, {srcWidth, srcHeight}, {0.0f, 0.0f}, {1.0f, 1.0f}};
  // Mode 2 or a missing size keeps scale 1, which reads source pixels one to one.
  if (mode == 2 || efbWidth == 0 || efbHeight == 0 || srcWidth == 0 || srcHeight == 0) return p;
  // The scale is source pixels per EFB pixel. With a 1280 wide source and a 640 wide EFB it is 2:
  // output pixel 10 has its centre at 10.5 and reads source pixel 21.
  p.scale[0] = static_cast<float>(srcWidth) / static_cast<float>(efbWidth);
  p.scale[1] = static_cast<float>(srcHeight) / static_cast<float>(efbHeight);
  return p;
}

void set_clock(uint64_t (*now)()) { g_clock.store(now); }

void initialize() {
  // Returning here leaves g_initialized false, which turns request and encode into no-ops.
  if (!gpu::has_core_features() || gpu::device() == nullptr) return;
  // The layout entry and the shader's texture type both follow from this value and have to agree,
  // or pipeline creation fails validation.
  const bool multisampled = gpu::render_settings().sampleCount > 1;
  const WGPUBindGroupLayoutEntry entries[3] = {
      depth_texture_entry(0, WGPUShaderStage_Compute, multisampled),
      buffer_entry(1, WGPUShaderStage_Compute, WGPUBufferBindingType_Storage),
      buffer_entry(2, WGPUShaderStage_Compute, WGPUBufferBindingType_Uniform),
  };
  g_layout = create_bind_group_layout("Depth Peek Bind Group Layout", entries, 3);
  const Ref<WGPUShaderModule> shader = create_wgsl_module(build_shader(multisampled), "Depth Peek Pipeline");
  WGPUBindGroupLayout layouts = g_layout.get();
  WGPUPipelineLayoutDescriptor pl{};
  pl.bindGroupLayoutCount = 1;
  pl.bindGroupLayouts = &layouts;
  const auto pipelineLayout = Ref<WGPUPipelineLayout>::adopt(wgpuDeviceCreatePipelineLayout(gpu::device(), &pl));
  WGPUComputePipelineDescriptor descriptor{};
  descriptor.label = wgpu_view("Depth Peek Pipeline");
  descriptor.layout = pipelineLayout.get();
  descriptor.compute.module = shader.get();
  descriptor.compute.entryPoint = wgpu_view("cs_main");
  g_pipeline = Ref<WGPUComputePipeline>::adopt(wgpuDeviceCreateComputePipeline(gpu::device(), &descriptor));
  // Set last, so a thread that sees it true finds the pipeline already built.
  g_initialized = true;
}

void shutdown() {
  // Drops the image and raises the generation before the buffers go.
  reset();
  g_pipeline.reset();
  g_layout.reset();
  g_initialized = false;
  // Letting go of a buffer that is still mapping runs its map callback at once, which takes
  // g_lock: the buffers are released after the lock.
  PeekSlot released[3];
  {
    std::lock_guard lock(g_lock);
    // The exchange leaves state 0 behind, so a callback started by the release returns before it
    // touches the slot.
    for (uint32_t i = 0; i < 3; ++i) released[i] = std::exchange(g_state.slots[i], PeekSlot{});
  }
}

void request() {
  // A request made before initialization is dropped, not remembered.
  if (!g_initialized) return;
  std::lock_guard lock(g_lock);
  // A flag, not a count: several requests before the next encode give one peek.
  g_state.pending = true;
}

bool is_pending() {
  std::lock_guard lock(g_lock);
  return g_state.pending;
}

void encode(WGPUCommandEncoder encoder, WGPUTextureView depth, uint32_t width, uint32_t height, uint32_t sampleCount) {
  if (!g_initialized) return;
  const uint64_t now = now_ns();
  {
    std::lock_guard lock(g_lock);
    // A request that comes too early stays pending. After a peek at 0 ms, one made at 16 ms is
    // served by the first encode from about 33.3 ms on.
    if (!g_state.pending || now < g_state.earliestNext) return;
    // The request is spent from here on; the later returns for a bad size or a lack of slots do
    // not raise it again.
    g_state.pending = false;
    g_state.earliestNext = now + kPeekInterval;
  }
  const vi::Size dst = vi::render_mode_size();
  // A count of 0 is treated as 1 on both sides. A depth view with another sample count would not
  // match the texture type of the bind group layout.
  const uint32_t efbSamples = std::max(1u, gpu::render_settings().sampleCount);
  if (depth == nullptr || dst.width == 0 || dst.height == 0 || width == 0 || height == 0 ||
      std::max(1u, sampleCount) != efbSamples) {
    return;
  }
  const vi::Size efb = vi::efb_size();
  const Params params = compute_params(dst.width, dst.height, efb.width, efb.height, width, height,
                                       static_cast<uint32_t>(gx::viewport_scale_mode()));
  int n = -1;
  PeekSlot slot;
  {
    std::lock_guard lock(g_lock);
    n = take_free_slot();
    // With the three slots busy the peek is skipped, so the frame does not wait for a readback.
    if (n < 0) return;
    slot = g_state.slots[n];
  }
  // A new size gets new buffers; the old ones are let go after the lock (in `slot`).
  const bool fits = slot.storage && slot.readback && slot.params && slot.width == dst.width &&
                    slot.height == dst.height;
  PeekSlot fresh;
  const bool ready = fits || make_buffers(fresh, dst.width, dst.height);
  Ref<WGPUBuffer> storage;
  Ref<WGPUBuffer> readback;
  Ref<WGPUBuffer> uniforms;
  uint64_t bytes = 0;
  {
    std::lock_guard lock(g_lock);
    PeekSlot& taken = g_state.slots[n];
    // The swap also moves the old buffers into `fresh`, which is destroyed when the function
    // returns, outside the lock.
    if (!fits) std::swap(taken, fresh);
    // Has to follow the swap, which brings in the fresh slot's state 0. If the buffers could not
    // be made the slot becomes free again, and the missing buffers make `fits` false on its next
    // use.
    taken.state = ready ? 1 : 0;
    storage = taken.storage;
    readback = taken.readback;
    uniforms = taken.params;
    bytes = taken.byteSize;
  }
  if (!ready) return;
  if (!render_worker::is_worker_thread()) log_fatal(kDepthPeekLog, "Depth peek queue write must run on the render worker");
  // The write takes effect ahead of command buffers submitted after it. Each slot has its own
  // params buffer, so a peek still in flight keeps its values.
  wgpuQueueWriteBuffer(gpu::queue(), uniforms.get(), 0, &params, sizeof(params));
  WGPUBindGroupEntry entries[3]{};
  entries[0].binding = 0;
  entries[0].textureView = depth;
  entries[1].binding = 1;
  entries[1].buffer = storage.get();
  entries[1].size = bytes;
  entries[2].binding = 2;
  entries[2].buffer = uniforms.get();
  entries[2].size = 32;
  WGPUBindGroupDescriptor group{};
  group.label = wgpu_view("Depth Peek Bind Group");
  group.layout = g_layout.get();
  group.entryCount = 3;
  group.entries = entries;
  const auto bindGroup = Ref<WGPUBindGroup>::adopt(wgpuDeviceCreateBindGroup(gpu::device(), &group));
  WGPUComputePassDescriptor passDescriptor{};
  passDescriptor.label = wgpu_view("Depth Peek Compute Pass");
  WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, &passDescriptor);
  wgpuComputePassEncoderSetPipeline(pass, g_pipeline.get());
  wgpuComputePassEncoderSetBindGroup(pass, 0, bindGroup.get(), 0, nullptr);
  // Rounded up to whole 8x8 groups: 486 rows need 61 groups, which cover 488, and the shader
  // discards the two extra rows.
  wgpuComputePassEncoderDispatchWorkgroups(pass, (dst.width + 7) / 8, (dst.height + 7) / 8, 1);
  wgpuComputePassEncoderEnd(pass);
  wgpuComputePassEncoderRelease(pass);
  // Recorded after the pass has ended, since a buffer copy is not allowed inside one; it then sees
  // the finished shader output.
  wgpuCommandEncoderCopyBufferToBuffer(encoder, storage.get(), 0, readback.get(), 0, bytes);
}

void start_readbacks() {
  struct Noted {
    uint32_t index;
    Ref<WGPUBuffer> buffer;
    uint64_t bytes;
    uint32_t generation;
  };
  // Slots are noted under the lock and mapped after it: the callback may run inside
  // wgpuBufferMapAsync and takes g_lock, which is not recursive.
  std::vector<Noted> noted;
  {
    std::lock_guard lock(g_lock);
    for (uint32_t i = 0; i < 3; ++i) {
      PeekSlot& slot = g_state.slots[i];
      if (slot.state != 1) continue;
      // Set before the mapping starts because the callback ignores a slot in any other state.
      slot.state = 2;
      noted.push_back({i, slot.readback, slot.byteSize, g_state.generation});
    }
  }
  for (const Noted& n : noted) {
    WGPUBufferMapCallbackInfo callback{};
    // The callback may run on any thread as soon as the mapping completes, without an event poll.
    callback.mode = WGPUCallbackMode_AllowSpontaneous;
    callback.callback = on_readback_mapped;
    callback.userdata1 = reinterpret_cast<void*>(static_cast<uintptr_t>(n.index));
    callback.userdata2 = reinterpret_cast<void*>(static_cast<uintptr_t>(n.generation));
    wgpuBufferMapAsync(n.buffer.get(), WGPUMapMode_Read, 0, n.bytes, callback);
  }
}

bool read_z(uint16_t x, uint16_t y, uint32_t& z) {
  std::lock_guard lock(g_lock);
  // Also false while no image has arrived; z is then left untouched.
  if (x >= g_state.width || y >= g_state.height || g_state.words.empty()) return false;
  // Rows are packed without padding: x 5, y 2 in a 640 wide image is word 1285. The mask matters
  // for words from set_result, which may have high bits set.
  z = g_state.words[size_t{y} * g_state.width + x] & 0xFFFFFF;
  return true;
}

// Installs an image without the GPU. The generation stays the same, so a readback already in
// flight can still replace it.
void set_result(uint32_t width, uint32_t height, std::vector<uint32_t> words) {
  std::lock_guard lock(g_lock);
  // An image whose words do not cover its size would be read past; it is taken as no image.
  if (words.size() < uint64_t{width} * height) width = height = 0;
  g_state.width = width;
  g_state.height = height;
  g_state.words = std::move(words);
}

void reset() {
  std::lock_guard lock(g_lock);
  g_state.pending = false;
  g_state.nextSlot = 0;
  // Lets the next request through at once instead of waiting out the interval.
  g_state.earliestNext = 0;
  g_state.width = g_state.height = 0;
  g_state.words = {};
  ++g_state.generation;
  // A slot still mapping stays taken until its callback frees it (its buffer must not be used
  // again while it maps); its image is dropped then.
  for (PeekSlot& slot : g_state.slots) {
    // An encoded slot has no map callback coming that would free it, so it is freed here.
    if (slot.state == 1) slot.state = 0;
  }
}

}  // namespace nimbus::gfx::depth_peek
