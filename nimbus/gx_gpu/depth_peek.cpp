// Depth peeks: the conversion pass, the three readback slots and the newest depth image.
#include "nimbus/gx_gpu/depth_peek.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>

#include "nimbus/gfx/ref.h"
#include "nimbus/gfx/render_worker.h"
#include "nimbus/gfx/wgpu_helpers.h"
#include "nimbus/gpu.h"
#include "nimbus/gx/viewport.h"
#include "nimbus/log.h"
#include "nimbus/vi.h"

namespace nimbus::gfx::depth_peek {
namespace {

constexpr Logger kLog{"nimbus::gfx::depth_peek"};
constexpr uint64_t kPeekInterval = 33333333;  // at most one peek every 1/30 s

struct PeekSlot {
  Ref<WGPUBuffer> storage;
  Ref<WGPUBuffer> readback;
  Ref<WGPUBuffer> params;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t byteSize = 0;
  uint8_t state = 0;  // 0 free, 1 encoded, 2 mapping
};

struct State {
  PeekSlot slots[3];
  uint32_t nextSlot = 0;
  bool pending = false;
  uint64_t earliestNext = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> words;
};
std::mutex g_lock;
State g_state;  // guarded by g_lock
// Written by initialize and shutdown only.
Ref<WGPUBindGroupLayout> g_layout;
Ref<WGPUComputePipeline> g_pipeline;
// Read by request, which any thread may call.
std::atomic<bool> g_initialized{false};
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

// Under g_lock.
bool ensure_buffers(PeekSlot& slot, uint32_t width, uint32_t height) {
  const uint64_t bytes = uint64_t{width} * height * 4;
  if (!(slot.storage && slot.width == width && slot.height == height && slot.byteSize == bytes)) {
    slot.storage.reset();
    slot.readback.reset();
    slot.params.reset();
    slot.width = width;
    slot.height = height;
    slot.byteSize = bytes;
    if (bytes == 0 || bytes >= 0xFFFFFFFF) return false;
    slot.storage = make_buffer("Depth Peek Storage Buffer", WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc, bytes);
    slot.readback = make_buffer("Depth Peek Readback Buffer", WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, bytes);
    slot.params = make_buffer("Depth Peek Params Buffer", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, 32);
  }
  return slot.storage && slot.readback && slot.params;
}

// Under g_lock: the index of a free slot whose buffers fit, or -1.
int acquire_slot(uint32_t width, uint32_t height) {
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t n = (g_state.nextSlot + i) % 3;
    PeekSlot& slot = g_state.slots[n];
    if (slot.state == 0 && ensure_buffers(slot, width, height)) {
      g_state.nextSlot = (n + 1) % 3;
      slot.state = 1;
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

void on_readback_mapped(WGPUMapAsyncStatus status, WGPUStringView message, void* user, void*) {
  const auto index = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user));
  std::lock_guard lock(g_lock);
  PeekSlot& slot = g_state.slots[index];
  if (status == WGPUMapAsyncStatus_Success) {
    const auto* data = static_cast<const uint32_t*>(wgpuBufferGetConstMappedRange(slot.readback.get(), 0, slot.byteSize));
    if (data != nullptr) {
      g_state.width = slot.width;
      g_state.height = slot.height;
      g_state.words.assign(data, data + slot.byteSize / 4);
    }
    wgpuBufferUnmap(slot.readback.get());
  } else if (status != WGPUMapAsyncStatus_CallbackCancelled && status != WGPUMapAsyncStatus_Aborted &&
             log_enabled(LogLevel::Warning)) {
    const std::string text = message.data == nullptr ? std::string()
                             : message.length == WGPU_STRLEN ? std::string(message.data)
                                                             : std::string(message.data, message.length);
    log(kLog, LogLevel::Warning, "Depth Peek readback mapping failed {}: {}", status_name(status), text);
  }
  slot.state = 0;
}

}  // namespace

std::string build_shader(bool multisampled) {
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
    constexpr std::string_view kPlain = "texture_depth_2d;";
    text.replace(text.find(kPlain), kPlain.size(), "texture_depth_multisampled_2d;");
  }
  return text;
}

Params compute_params(uint32_t dstWidth, uint32_t dstHeight, uint32_t efbWidth, uint32_t efbHeight, uint32_t srcWidth,
                      uint32_t srcHeight, uint32_t mode) {
  Params p{{dstWidth, dstHeight}, {srcWidth, srcHeight}, {0.0f, 0.0f}, {1.0f, 1.0f}};
  if (mode == 2 || efbWidth == 0 || efbHeight == 0 || srcWidth == 0 || srcHeight == 0) return p;
  p.scale[0] = static_cast<float>(srcWidth) / static_cast<float>(efbWidth);
  p.scale[1] = static_cast<float>(srcHeight) / static_cast<float>(efbHeight);
  return p;
}

void set_clock(uint64_t (*now)()) { g_clock.store(now); }

void initialize() {
  if (!gpu::has_core_features() || gpu::device() == nullptr) return;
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
  g_initialized = true;
}

void shutdown() {
  reset();
  g_pipeline.reset();
  g_layout.reset();
  g_initialized = false;
  std::lock_guard lock(g_lock);
  for (PeekSlot& slot : g_state.slots) slot = PeekSlot{};
}

void request() {
  if (!g_initialized) return;
  std::lock_guard lock(g_lock);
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
    if (!g_state.pending || now < g_state.earliestNext) return;
    g_state.pending = false;
    g_state.earliestNext = now + kPeekInterval;
  }
  const vi::Size dst = vi::render_mode_size();
  const uint32_t efbSamples = std::max(1u, gpu::render_settings().sampleCount);
  if (depth == nullptr || dst.width == 0 || dst.height == 0 || width == 0 || height == 0 ||
      std::max(1u, sampleCount) != efbSamples) {
    return;
  }
  const vi::Size efb = vi::efb_size();
  const Params params = compute_params(dst.width, dst.height, efb.width, efb.height, width, height,
                                       static_cast<uint32_t>(gx::viewport_scale_mode()));
  Ref<WGPUBuffer> storage;
  Ref<WGPUBuffer> readback;
  Ref<WGPUBuffer> uniforms;
  uint64_t bytes = 0;
  {
    std::lock_guard lock(g_lock);
    const int n = acquire_slot(dst.width, dst.height);
    if (n < 0) return;
    const PeekSlot& slot = g_state.slots[n];
    storage = slot.storage;
    readback = slot.readback;
    uniforms = slot.params;
    bytes = slot.byteSize;
  }
  if (!render_worker::is_worker_thread()) log_fatal(kLog, "Depth peek queue write must run on the render worker");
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
  wgpuComputePassEncoderDispatchWorkgroups(pass, (dst.width + 7) / 8, (dst.height + 7) / 8, 1);
  wgpuComputePassEncoderEnd(pass);
  wgpuComputePassEncoderRelease(pass);
  wgpuCommandEncoderCopyBufferToBuffer(encoder, storage.get(), 0, readback.get(), 0, bytes);
}

void start_readbacks() {
  struct Noted {
    uint32_t index;
    Ref<WGPUBuffer> buffer;
    uint64_t bytes;
  };
  std::vector<Noted> noted;
  {
    std::lock_guard lock(g_lock);
    for (uint32_t i = 0; i < 3; ++i) {
      PeekSlot& slot = g_state.slots[i];
      if (slot.state != 1) continue;
      slot.state = 2;
      noted.push_back({i, slot.readback, slot.byteSize});
    }
  }
  for (const Noted& n : noted) {
    WGPUBufferMapCallbackInfo callback{};
    callback.mode = WGPUCallbackMode_AllowSpontaneous;
    callback.callback = on_readback_mapped;
    callback.userdata1 = reinterpret_cast<void*>(static_cast<uintptr_t>(n.index));
    wgpuBufferMapAsync(n.buffer.get(), WGPUMapMode_Read, 0, n.bytes, callback);
  }
}

bool read_z(uint16_t x, uint16_t y, uint32_t& z) {
  std::lock_guard lock(g_lock);
  if (x >= g_state.width || y >= g_state.height || g_state.words.empty()) return false;
  z = g_state.words[size_t{y} * g_state.width + x] & 0xFFFFFF;
  return true;
}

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
  g_state.earliestNext = 0;
  g_state.width = g_state.height = 0;
  g_state.words = {};
  for (PeekSlot& slot : g_state.slots) slot.state = 0;
}

}  // namespace nimbus::gfx::depth_peek
