/*
 * Gives the game depth reads, a count of non-black pixels and texture copies from a frame buffer
 * that lives on the GPU, normally without waiting for it. A request on the game thread resolves
 * the pass into a snapshot, wraps it in a Record and pushes an encoder task; the task copies or
 * computes into a mappable buffer, and the map callback files the result. Peeks and counts answer
 * from gTables, while copies gather in gCompleted until resolve_copies hands them to gBook. During
 * a replay results wait in gDeferred and come out a fixed number of copy frames later.
 * resolve_copies drives all this: it delivers, stores, then advances the frame number the other
 * steps compare against.
 */
#include "port/efb_readback.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>
#include <thread>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/core.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/ref.h"
#include "nimbus/gfx/registry.h"
#include "nimbus/gfx/wgpu_helpers.h"
#include "nimbus/gpu.h"
#include "nimbus/vi.h"
#include "port/console/os/os_interrupt.h"
#include "port/efb_capture.h"
#include "port/efb_copies.h"
#include "nimbus/gx/gx.h"
#include "port/gfx_hooks.h"
#include "platform/malloc_scope.h"
#include "port/replay.h"

namespace port::efb {
namespace {

using nimbus::gfx::Ref;

// Entries, not bytes: when 64 buffer sets are already pooled, a finished record's buffers are
// released instead of kept.
constexpr std::uint32_t kPoolLimit = 64;
constexpr std::uint32_t kParamsSize = 64;
constexpr std::uint32_t kDeferredLatency = 3;
// Each round sleeps up to 500 microseconds, so 2000 rounds bound a wait at roughly one second or a
// little more.
constexpr int kLateWaitRounds = 2000;

// One readback from request to answer. Only its pointer travels through the task payload and the
// map callback, so exactly one place may free it: the requester if scheduling fails,
// deliver_readback for an immediate peek or count, the gDeferred queue during a replay, and
// whoever empties gCompleted for a finished copy.
struct Record {
  Kind kind = Kind::DepthPeek;
  Ref<WGPUTexture> snapshot;
  std::uint32_t format = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Ref<WGPUBuffer> readback;
  Ref<WGPUBuffer> output;
  Ref<WGPUBuffer> params;
  std::uint32_t poolReadback = 0;
  std::uint32_t poolOutput = 0;
  std::uint64_t poolStart = 0;  // the graphics core's start its buffers were made for
  std::uint64_t throttleKey = 0;
  // Filled in by count_in and handed back to count_out, so the tables can pair a finished readback
  // with its request.
  std::uint64_t ticket = 0;
  // The default of 256 holds one padded row, enough for the single depth texel or the metric's
  // counter; copies set their own size.
  std::uint32_t readbackSize = 256;
  std::uint32_t texelX = 0;
  std::uint32_t texelY = 0;
  std::uint32_t key = 0;
  float scale = 1.0f;
  // The grid the compute shader walks: the logical frame buffer for a pixel count, the texture
  // size the game asked for in a copy. Depth peeks leave it at zero.
  std::uint32_t targetWidth = 0;
  std::uint32_t targetHeight = 0;
  std::uint32_t requestFrame = 0;
  // Zero means immediate delivery. That works as a marker because gCopyFrame starts at 1.
  std::uint32_t deferredFrame = 0;
  std::uint32_t answer = 0;
  bool answerReady = false;
  // Stored with release after the answer and pixels are written, and loaded with acquire by the
  // game thread, so a true value guarantees that those fields are visible.
  std::atomic<bool> done{false};
  // The value of gEpoch when the readback was scheduled. A result whose epoch no longer matches
  // was asked for before a reset and must not reach the tables or the book.
  std::uint64_t epoch = 0;
  // Copy readbacks.
  CopySampling sampling;
  bool srgb = false;
  std::uintptr_t destination = 0;
  std::uint64_t requestId = 0;
  bool held = false;  // delivered at the replay latency
  std::vector<std::uint8_t> pixels;
};

// Buffers travel as a set. A depth peek uses no compute pass, so its set holds only the readback
// buffer and the other two stay empty.
struct PooledBuffers {
  Ref<WGPUBuffer> readback;
  Ref<WGPUBuffer> output;
  Ref<WGPUBuffer> params;
};

// Read from the environment once, when switches() is first called; later changes to the variables
// have no effect.
struct Switches {
  bool nullGfx = std::getenv("KVR_PORT_NULLGFX") != nullptr;
  bool hold = std::getenv("KVR_PORT_EFB_HOLD") != nullptr;
  bool trace = std::getenv("KVR_PORT_EFB_TRACE") != nullptr;
  bool copyLog = std::getenv("KVR_PORT_COPY_LOG") != nullptr;
  // From this graphics frame on, each metric token's colour snapshot is dumped once; -1 never.
  std::int64_t debugFrame = std::getenv("KVR_PORT_EFB_DEBUG") != nullptr
                                ? std::strtoll(std::getenv("KVR_PORT_EFB_DEBUG"), nullptr, 10)
                                : -1;
};
const Switches& switches() {
  static const Switches s;
  return s;
}

// Engine lock: the tables, the log counters of delivery and the epoch.
std::mutex gLock;
Tables gTables;
std::uint32_t gDepthLogCount = 0;
std::uint32_t gMetricLogCount = 0;
std::atomic<std::uint64_t> gEpoch{1};
// Finished copies on their way from the map callback to the game thread. The vector owns its
// records, and a record may be freed as soon as the lock is released after it is pushed.
std::vector<Record*> gCompleted;

// Pool lock.
std::mutex gPoolLock;
// Keyed by readback size in the high 32 bits and compute output size in the low ones, so a hit
// always fits exactly. A depth peek looks under 256 and 0, a pixel count under 256 and 16, an 8 by
// 8 copy under 256 and 256.
std::multimap<std::uint64_t, PooledBuffers> gPool;
std::uint64_t gPoolStart = 0;  // buffers of an earlier start of the core belong to its device

// Game thread only.
std::atomic<std::uint32_t> gCopyFrame{1};
// Counts whatever may make an earlier snapshot stale: resolves, copies, clears, pushed readbacks
// and a new peek sequence. The cached snapshot is usable only while this number stands still.
std::uint32_t gEvents = 0;
struct SnapshotCache {
  Ref<WGPUTexture> color;
  Ref<WGPUTexture> depth;
  std::uint32_t colorFormat = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frame = 0;
  std::uint32_t events = 0;
  bool valid = false;
};
SnapshotCache gCache;
// Replay results in request order. Records are appended by schedule_readback and leave from the
// front, so a late one holds back those behind it.
std::deque<Record*> gDeferred;
std::map<std::uint16_t, std::uint32_t> gMetricLastRequest;
std::set<std::uint16_t> gDumped;
// Numbers the peeks made under one draw sync token in one graphics frame; a change of either
// starts again at zero.
struct PeekContext {
  std::uint16_t token = 0;
  std::uint32_t frame = 0;
  bool valid = false;
  std::uint32_t next = 0;
} gPeek;

// Render worker only: made on first use, kept while the graphics core that made them runs.
WGPUComputePipeline gMetricPipeline = nullptr;
WGPUComputePipeline gCopyPipeline = nullptr;
WGPUComputePipeline gDepthPipeline = nullptr;
std::uint64_t gPipelinesStart = 0;

// Pipelines of an earlier start of the core belong to its device: let them go.
void drop_stale_pipelines() {
  const std::uint64_t start = nimbus::gfx::start_count();
  // The handles can be compared by start number alone, because every pipeline getter calls this
  // before it looks at its own handle.
  if (gPipelinesStart == start) return;
  for (WGPUComputePipeline* p : {&gMetricPipeline, &gCopyPipeline, &gDepthPipeline}) {
    if (*p != nullptr) wgpuComputePipelineRelease(*p);
    *p = nullptr;
  }
  gPipelinesStart = start;
}

// Copies: game thread only.
std::atomic<std::uint64_t> gRequestIds{0};
CopyBook gBook;
// A copy of what the game last set through the hooks. copy_tex reads it to describe the readback,
// and clear_through_dummy_copy uses it to put the graphics state back, so game settings must go
// through the hooks to be kept.
struct CopySettings {
  CopyRect source{0, 0, 640, 480};
  std::uint32_t destWidth = 640;
  std::uint32_t destHeight = 480;
  std::uint32_t format = 6;
  bool mipmap = false;
  GXColor clearColour{0, 0, 0, 0};
  std::uint32_t clearDepth = 0xFFFFFF;
} gSettings;
// Negative means not read yet: copy_tex takes the mode from the environment at the first
// game-frame copy, and reset_for_tests makes it read again.
int gCopyMode = -1;
std::set<std::pair<std::uintptr_t, std::uint32_t>> gLoggedCopies;
std::set<std::uintptr_t> gTracedDisplayCopies;
std::uint32_t gStoredCount = 0;
alignas(32) std::uint8_t gDummyDestination[256];

struct Snapshot {
  Ref<WGPUTexture> color;
  Ref<WGPUTexture> depth;
  std::uint32_t colorFormat = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Falls back to 640 by 528 while the video layer reports an empty size, so the divisions by the
// logical size in the peek code never divide by zero.
nimbus::vi::Size logical_size() {
  const nimbus::vi::Size size = nimbus::vi::efb_size();
  if (size.width == 0 || size.height == 0) return {640, 528};
  return size;
}

// Resolves the current pass into textures that outlive it. Returns false, with nothing to read,
// when graphics are off, an offscreen pass is active or the resolve lacks a texture that was asked
// for. The colour flag asks for multisampled colour to be resolved and also rules out reuse, so
// only peeks share snapshots.
bool take_snapshot(bool wantDepth, bool mayReuse, bool colorFlag, Snapshot& out) {
  if (switches().nullGfx || nimbus::gfx::offscreen_active()) return false;
  const bool reuse = mayReuse && !colorFlag;
  const std::uint32_t frame = nimbus::gfx::frame_counter();
  // A cached snapshot counts only within the same frame and with no event since. A cache without
  // depth does not serve a request that wants depth.
  if (reuse && gCache.valid && gCache.frame == frame && gCache.events == gEvents && gCache.color &&
      (!wantDepth || gCache.depth)) {
    out = {gCache.color, gCache.depth, gCache.colorFormat, gCache.width, gCache.height};
    return true;
  }
  nimbus::gfx::ResolveOptions options;
  options.color = true;
  options.depth = wantDepth;
  options.resolveMultisampled = colorFlag;
  nimbus::gfx::ResolvedPass pass;
  if (!nimbus::gfx::resolve_pass(options, pass) || !pass.colorTexture || (wantDepth && !pass.depthTexture)) {
    return false;
  }
  // Counted before the cache is filled, so the cache carries the new number and matches on the
  // next call if nothing else happens.
  ++gEvents;
  out = {pass.colorTexture, pass.depthTexture, pass.colorFormat, pass.width, pass.height};
  if (reuse) {
    gCache = {out.color, out.depth, out.colorFormat, out.width, out.height, frame, gEvents, true};
  }
  return true;
}

std::atomic<std::uint64_t> gBuffersMade{0};

// Each buffer made is counted, which lets buffers_made show whether the pool is being reused. The
// count is a plain statistic, so relaxed order is enough.
Ref<WGPUBuffer> make_buffer(WGPUDevice device, const char* label, WGPUBufferUsage usage, std::uint64_t size) {
  gBuffersMade.fetch_add(1, std::memory_order_relaxed);
  WGPUBufferDescriptor d{};
  d.label = nimbus::gfx::wgpu_view(label);
  d.usage = usage;
  d.size = size;
  return Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(device, &d));
}

// One invocation a logical row, counting in a register: a software device runs a workgroup's
// barriers and shared atomics as separate passes over its invocations, which cost several times
// the loads themselves (the goop asks for this count every frame).
constexpr const char* kMetricShader = R"(struct Params {
  size: vec2u,
  src: vec2u,
};
@group(0) @binding(0) var snapshot: texture_2d<f32>;
@group(0) @binding(1) var<storage, read_write> total: array<atomic<u32>>;
@group(0) @binding(2) var<uniform> params: Params;
@compute @workgroup_size(64, 1, 1)
fn cs_main(@builtin(global_invocation_id) id: vec3u) {
  let y = id.x;
  if (y >= params.size.y) {
    return;
  }
  let row = min(u32((f32(y) + 0.5) * f32(params.src.y) / f32(params.size.y)), params.src.y - 1u);
  var counted = 0u;
  for (var x = 0u; x < params.size.x; x++) {
    let column = min(u32((f32(x) + 0.5) * f32(params.src.x) / f32(params.size.x)), params.src.x - 1u);
    let c = textureLoad(snapshot, vec2i(vec2u(column, row)), 0);
    if (c.r > 0.5 / 255.0 || c.g > 0.5 / 255.0 || c.b > 0.5 / 255.0) {
      counted += 1u;
    }
  }
  if (counted != 0u) {
    atomicAdd(&total[0], counted);
  }
}
)";

// No layout is given, so WebGPU derives one from the shader. That suits the colour snapshot,
// whereas the depth one needs depth_pipeline's explicit layout.
WGPUComputePipeline metric_pipeline(WGPUDevice device) {
  drop_stale_pipelines();
  if (gMetricPipeline != nullptr) return gMetricPipeline;
  const Ref<WGPUShaderModule> shader = nimbus::gfx::create_wgsl_module(kMetricShader, "port pixel metric");
  WGPUComputePipelineDescriptor descriptor{};
  descriptor.label = nimbus::gfx::wgpu_view("port pixel metric");
  descriptor.compute.module = shader.get();
  descriptor.compute.entryPoint = nimbus::gfx::wgpu_view("cs_main");
  gMetricPipeline = wgpuDeviceCreateComputePipeline(device, &descriptor);
  return gMetricPipeline;
}

// Averages a grid of point loads for each target texel. With origin 0, step 2 and 2 taps, texel 0
// loads source columns 0 and 1, at positions 0.5 and 1.5. Loads from an sRGB texture arrive
// linear, so each is encoded again before the sum and the average is taken over the stored values.
// Red goes in the lowest byte, which gives R, G, B, A in memory order.
constexpr const char* kCopyShader = R"(struct Params {
  origin: vec2f,
  step: vec2f,
  dst: vec2u,
  src: vec2u,
  taps: vec2u,
  pad: u32,
  srgb: u32,
};
@group(0) @binding(0) var snapshot: texture_2d<f32>;
@group(0) @binding(1) var<storage, read_write> texels: array<u32>;
@group(0) @binding(2) var<uniform> params: Params;
fn encode(c: f32) -> f32 {
  if (c <= 0.0031308) {
    return 12.92 * c;
  }
  return 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}
@compute @workgroup_size(8, 8, 1)
fn cs_main(@builtin(global_invocation_id) id: vec3u) {
  if (id.x >= params.dst.x || id.y >= params.dst.y) {
    return;
  }
  var sum = vec4f(0.0);
  for (var j = 0u; j < params.taps.y; j++) {
    for (var i = 0u; i < params.taps.x; i++) {
      let offset = vec2f((f32(i) + 0.5) / f32(params.taps.x), (f32(j) + 0.5) / f32(params.taps.y));
      let at = params.origin + (vec2f(id.xy) + offset) * params.step;
      let texel = min(vec2u(max(at, vec2f(0.0))), params.src - vec2u(1u));
      var c = textureLoad(snapshot, vec2i(texel), 0);
      if (params.srgb != 0u) {
        c = vec4f(encode(c.r), encode(c.g), encode(c.b), c.a);
      }
      sum += c;
    }
  }
  let v = clamp(sum / f32(params.taps.x * params.taps.y), vec4f(0.0), vec4f(1.0));
  let b = vec4u(round(v * 255.0));
  texels[id.y * params.dst.x + id.x] = b.r | (b.g << 8u) | (b.b << 16u) | (b.a << 24u);
}
)";

// Takes one load at the centre of each target texel, because an average of two depths would belong
// to neither surface. The result is a whole 24-bit number in each word, not four colour bytes: a
// stored 0.25 with rev set becomes 0.75 and comes out as 0xBFFFFF. The first 32 bytes of the
// parameters match the copy shader's, and rev sits where that one has its first tap count.
constexpr const char* kDepthShader = R"(struct Params {
  origin: vec2f,
  step: vec2f,
  dst: vec2u,
  src: vec2u,
  rev: u32,
  pad: u32,
  pad2: vec2u,
};
@group(0) @binding(0) var snapshot: texture_2d<f32>;
@group(0) @binding(1) var<storage, read_write> texels: array<u32>;
@group(0) @binding(2) var<uniform> params: Params;
@compute @workgroup_size(8, 8, 1)
fn cs_main(@builtin(global_invocation_id) id: vec3u) {
  if (id.x >= params.dst.x || id.y >= params.dst.y) {
    return;
  }
  let at = params.origin + (vec2f(id.xy) + vec2f(0.5)) * params.step;
  let texel = min(vec2u(max(at, vec2f(0.0))), params.src - vec2u(1u));
  var d = textureLoad(snapshot, vec2i(texel), 0).r;
  if (params.rev != 0u) {
    d = 1.0 - d;
  }
  texels[id.y * params.dst.x + id.x] = u32(round(clamp(d, 0.0, 1.0) * 16777215.0));
}
)";

// The shader module is released on return, since the finished pipeline no longer needs it. A null
// layout leaves WebGPU to derive one.
WGPUComputePipeline make_pipeline(WGPUDevice device, const char* source, const char* label, WGPUPipelineLayout layout) {
  const Ref<WGPUShaderModule> shader = nimbus::gfx::create_wgsl_module(source, label);
  WGPUComputePipelineDescriptor descriptor{};
  descriptor.label = nimbus::gfx::wgpu_view(label);
  descriptor.layout = layout;
  descriptor.compute.module = shader.get();
  descriptor.compute.entryPoint = nimbus::gfx::wgpu_view("cs_main");
  return wgpuDeviceCreateComputePipeline(device, &descriptor);
}

WGPUComputePipeline copy_pipeline(WGPUDevice device) {
  drop_stale_pipelines();
  if (gCopyPipeline == nullptr) gCopyPipeline = make_pipeline(device, kCopyShader, "port EFB copy readback", nullptr);
  return gCopyPipeline;
}

// The depth snapshot is a one-channel 32-bit float texture, which a layout taken from the shader
// would require to be filterable.
WGPUComputePipeline depth_pipeline(WGPUDevice device) {
  drop_stale_pipelines();
  if (gDepthPipeline != nullptr) return gDepthPipeline;
  WGPUBindGroupLayoutEntry entries[3]{};
  // The array index doubles as the binding number, so the types set below must follow the order in
  // the shader: snapshot, output, parameters.
  for (std::uint32_t i = 0; i < 3; ++i) {
    entries[i].binding = i;
    entries[i].visibility = WGPUShaderStage_Compute;
  }
  entries[0].texture.sampleType = WGPUTextureSampleType_UnfilterableFloat;
  entries[0].texture.viewDimension = WGPUTextureViewDimension_2D;
  entries[1].buffer.type = WGPUBufferBindingType_Storage;
  entries[2].buffer.type = WGPUBufferBindingType_Uniform;
  WGPUBindGroupLayoutDescriptor groupDesc{};
  groupDesc.entryCount = 3;
  groupDesc.entries = entries;
  const auto group = Ref<WGPUBindGroupLayout>::adopt(wgpuDeviceCreateBindGroupLayout(device, &groupDesc));
  WGPUBindGroupLayout groups[1] = {group.get()};
  WGPUPipelineLayoutDescriptor layoutDesc{};
  layoutDesc.bindGroupLayoutCount = 1;
  layoutDesc.bindGroupLayouts = groups;
  const auto layout = Ref<WGPUPipelineLayout>::adopt(wgpuDeviceCreatePipelineLayout(device, &layoutDesc));
  gDepthPipeline = make_pipeline(device, kDepthShader, "port EFB depth readback", layout.get());
  return gDepthPipeline;
}

// Runs one compute pass over the record's snapshot and queues the copy of its output into the
// readback buffer. The parameters must fit in kParamsSize; the rest of the block is written as
// zeros.
void dispatch_compute(const nimbus::gfx::TaskContext& context, WGPUCommandEncoder encoder, Record& r,
                      WGPUComputePipeline pipeline, const void* params, std::uint32_t paramsSize,
                      std::uint32_t groupsX, std::uint32_t groupsY) {
  std::uint8_t block[kParamsSize] = {};
  std::memcpy(block, params, paramsSize);
  // A queue write takes effect before the command buffer being recorded is submitted. Two records
  // sharing a parameter buffer in one submission would both see the last write, which is why each
  // record holds its own set until its mapping has finished.
  wgpuQueueWriteBuffer(context.queue, r.params.get(), 0, block, sizeof(block));
  // A pooled output still holds an earlier result, and the metric shader adds to its counter, so
  // without the clear old counts would be carried into the new one.
  wgpuCommandEncoderClearBuffer(encoder, r.output.get(), 0, r.poolOutput);
  const auto view = Ref<WGPUTextureView>::adopt(wgpuTextureCreateView(r.snapshot.get(), nullptr));
  const auto layout = Ref<WGPUBindGroupLayout>::adopt(wgpuComputePipelineGetBindGroupLayout(pipeline, 0));
  WGPUBindGroupEntry entries[3]{};
  entries[0].binding = 0;
  entries[0].textureView = view.get();
  entries[1].binding = 1;
  entries[1].buffer = r.output.get();
  entries[1].size = r.poolOutput;
  entries[2].binding = 2;
  entries[2].buffer = r.params.get();
  entries[2].size = kParamsSize;
  WGPUBindGroupDescriptor group{};
  group.layout = layout.get();
  group.entryCount = 3;
  group.entries = entries;
  const auto bindGroup = Ref<WGPUBindGroup>::adopt(wgpuDeviceCreateBindGroup(context.device, &group));
  WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
  wgpuComputePassEncoderSetPipeline(pass, pipeline);
  wgpuComputePassEncoderSetBindGroup(pass, 0, bindGroup.get(), 0, nullptr);
  wgpuComputePassEncoderDispatchWorkgroups(pass, groupsX, groupsY, 1);
  wgpuComputePassEncoderEnd(pass);
  wgpuComputePassEncoderRelease(pass);
  // WebGPU does not let a buffer be both shader storage and mappable for reading, so the result
  // takes this extra step.
  wgpuCommandEncoderCopyBufferToBuffer(encoder, r.output.get(), 0, r.readback.get(), 0, r.poolOutput);
}

// The payload is the pointer itself, copied out bytewise so its alignment does not matter. Any
// other payload size gives null.
Record* record_of(const void* payload, std::uint32_t size) {
  Record* r = nullptr;
  if (size == sizeof(r)) std::memcpy(&r, payload, sizeof(r));
  return r;
}

// Gives the record its buffers, from the pool if a set of the right sizes is there, then records
// the work for its kind. A record without a snapshot leaves here without a readback buffer, which
// on_readback_submitted turns into a failed delivery.
void encode_readback(const nimbus::gfx::TaskContext& context, WGPUCommandEncoder encoder, const void* payload,
                     std::uint32_t size, void*) {
  Record* r = record_of(payload, size);
  if (r == nullptr || !r->snapshot) return;
  const std::uint32_t t = r->readbackSize;
  const std::uint32_t o = r->kind == Kind::DepthPeek ? 0 : r->kind == Kind::PixelMetric ? 16 : t;
  const std::uint64_t poolKey = std::uint64_t{t} << 32 | o;
  r->poolStart = nimbus::gfx::start_count();
  {
    std::lock_guard lock(gPoolLock);
    // After a restart of the graphics core the pooled buffers belong to a device that is gone, so
    // the whole pool is emptied before the lookup.
    if (gPoolStart != r->poolStart) {
      gPool.clear();
      gPoolStart = r->poolStart;
    }
    if (const auto it = gPool.find(poolKey); it != gPool.end()) {
      r->readback = std::move(it->second.readback);
      r->output = std::move(it->second.output);
      r->params = std::move(it->second.params);
      gPool.erase(it);
    }
  }
  // A pooled set was made complete for its key, so testing the readback buffer alone tells whether
  // the others are there too.
  if (!r->readback) {
    r->readback = make_buffer(context.device, "port EFB readback", WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, t);
    if (o != 0) {
      r->output = make_buffer(context.device, "port EFB compute output",
                              WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc, o);
      r->params = make_buffer(context.device, "port EFB params", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                              kParamsSize);
    }
  }
  r->poolReadback = t;
  r->poolOutput = o;
  if (r->kind == Kind::DepthPeek) {
    WGPUTexelCopyTextureInfo source{};
    source.texture = r->snapshot.get();
    source.origin = {r->texelX, r->texelY, 0};
    source.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferInfo target{};
    target.buffer = r->readback.get();
    // WebGPU wants rows at multiples of 256 bytes in such a copy, even though a single texel fills
    // only 4 of them.
    target.layout.bytesPerRow = 256;
    target.layout.rowsPerImage = 1;
    const WGPUExtent3D one{1, 1, 1};
    wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &target, &one);
    return;
  }
  if (r->kind == Kind::CopyReadback) {
    struct {
      float origin[2];
      float step[2];
      std::uint32_t dst[2];
      std::uint32_t src[2];
      std::uint32_t taps[2];  // depth: rev, pad
      std::uint32_t pad;
      std::uint32_t srgb;
    } block{};
    const bool depth = is_depth_copy_format(r->format);
    block.origin[0] = r->sampling.originX;
    block.origin[1] = r->sampling.originY;
    block.step[0] = r->sampling.stepX;
    block.step[1] = r->sampling.stepY;
    block.dst[0] = r->targetWidth;
    block.dst[1] = r->targetHeight;
    block.src[0] = r->width;
    block.src[1] = r->height;
    if (depth) {
      block.taps[0] = 1;  // rev: the depth target is always reversed
    } else {
      block.taps[0] = block.taps[1] = r->sampling.taps;
      block.srgb = r->srgb ? 1 : 0;
    }
    // Rounds up to whole groups of 8: a 20 texel wide target gets (20 + 7) / 8 = 3 groups, or 24
    // invocations, and the shader returns early for the 4 past the edge.
    dispatch_compute(context, encoder, *r, depth ? depth_pipeline(context.device) : copy_pipeline(context.device),
                     &block, sizeof(block), (r->targetWidth + 7) / 8, (r->targetHeight + 7) / 8);
    return;
  }
  if (r->kind == Kind::PixelMetric) {
    // Target size first, then snapshot size, as in the shader's Params. One invocation handles one
    // row, so 528 rows need (528 + 63) / 64 = 9 groups.
    const std::uint32_t block[4] = {r->targetWidth, r->targetHeight, r->width, r->height};
    dispatch_compute(context, encoder, *r, metric_pipeline(context.device), block, sizeof(block),
                     (r->targetHeight + 63) / 64, 1);
  }
}

void deliver_readback(Record* r, WGPUMapAsyncStatus status);

void on_buffer_mapped(WGPUMapAsyncStatus status, WGPUStringView, void* user, void*) {
  deliver_readback(static_cast<Record*>(user), status);
}

// Mapping is asked for only here, after submission, because a submission that uses a mapped or
// mapping buffer is invalid. The snapshot reference can go now, since the submitted work no longer
// depends on it.
void on_readback_submitted(const nimbus::gfx::CompletionContext&, const void* payload, std::uint32_t size, void*) {
  Record* r = record_of(payload, size);
  if (r == nullptr) return;
  r->snapshot.reset();
  if (!r->readback) {
    deliver_readback(r, WGPUMapAsyncStatus_Error);
    return;
  }
  capture::map_for_read(r->readback.get(), r->readbackSize, on_buffer_mapped, r);
}

// The answer rules of both ways of delivery; engine lock held.
void enter_answer(const Record& r, std::uint32_t answer, bool immediate) {
  if (r.kind == Kind::DepthPeek) {
    gTables.enter_depth(r.key, answer);
    if (immediate && switches().copyLog && gDepthLogCount++ % 500 == 0) {
      std::fprintf(stderr, "[port] GXPeekZ key 0x%x at %u,%u (target px): 0x%06x\n", r.key, r.texelX, r.texelY,
                   answer);
    }
    return;
  }
  const auto token = static_cast<std::uint16_t>(r.key);
  if (!gTables.enter_metric(token, answer, r.scale, r.requestFrame)) return;
  if (immediate && switches().copyLog && gMetricLogCount++ % 300 == 0) {
    std::fprintf(stderr, "[port] pixel metric token 0x%x: %u logical pixels (%u zero results in a row)\n", token,
                 static_cast<std::uint32_t>(std::lround(r.scale * static_cast<float>(answer))),
                 gTables.zero_run(token));
  }
}

// Ends every readback, successful or not: takes the bytes out, returns the buffers, then passes
// the record on or frees it. Failures must come through here as well, or the request would stay
// counted as in flight. The pool lock is released before the engine lock is taken, so the two are
// never nested.
void deliver_readback(Record* r, WGPUMapAsyncStatus status) {
  const platform::MallocScope scope;
  bool answered = false;
  std::uint32_t answer = 0;
  if (status == WGPUMapAsyncStatus_Success && r->readback) {
    const void* data = wgpuBufferGetConstMappedRange(r->readback.get(), 0, r->readbackSize);
    if (data != nullptr) {
      if (r->kind == Kind::DepthPeek) {
        float stored = 0.0f;
        std::memcpy(&stored, data, sizeof(stored));
        answer = depth_to_z24(stored);
        answered = true;
      } else if (r->kind == Kind::PixelMetric) {
        std::memcpy(&answer, data, sizeof(answer));
        answered = true;
      } else {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // Takes only width * height * 4 bytes; the mapped range may be longer because its size is
        // rounded up to 256.
        r->pixels.assign(bytes, bytes + std::size_t{r->targetWidth} * r->targetHeight * 4);
        answered = true;
      }
    }
    wgpuBufferUnmap(r->readback.get());
    std::lock_guard lock(gPoolLock);
    // Only buffers that were mapped successfully and belong to the current start of the core go
    // back. The others are released by the resets below.
    if (gPool.size() < kPoolLimit && r->poolStart == gPoolStart) {
      gPool.emplace(std::uint64_t{r->poolReadback} << 32 | r->poolOutput,
                    PooledBuffers{std::move(r->readback), std::move(r->output), std::move(r->params)});
    }
  }
  r->readback.reset();
  r->output.reset();
  r->params.reset();
  // Kept in a local, like the listed flag, because the record may already be freed by the game
  // thread once it has been handed over.
  const bool deferred = r->deferredFrame != 0;
  if (deferred && answered) {
    r->answer = answer;
    r->answerReady = true;
  }
  const bool copy = r->kind == Kind::CopyReadback;
  bool listed = false;
  {
    std::lock_guard lock(gLock);
    // After a reset the tables have been cleared, so an old result must neither enter an answer
    // nor be counted out.
    if (r->epoch == gEpoch.load()) {
      if (!deferred && answered && !copy) enter_answer(*r, answer, true);
      if (!deferred && answered && copy) {
        gCompleted.push_back(r);
        listed = true;
      }
      gTables.count_out(r->throttleKey, r->ticket);
    }
  }
  if (listed) return;
  // A deferred record stays with the queue, which frees it.
  if (deferred) {
    // The last access to the record on this path: from here the game thread may free it.
    r->done.store(true, std::memory_order_release);
    return;
  }
  delete r;
}

// During a replay this check is passed over, so whether a snapshot is taken does not hang on how
// quickly earlier results came back. The count_in call in schedule_readback still has its say.
bool readback_throttled(std::uint64_t key) {
  if (capture::replay_active()) return false;
  std::lock_guard lock(gLock);
  return gTables.throttled(key, gCopyFrame.load());
}

// On true the record belongs to the delivery path and must not be touched again except through it.
// On false nothing was queued and the caller still has to free it.
bool schedule_readback(Record* r) {
  if (switches().nullGfx) return false;
  static capture::CoreTaskType taskType(nimbus::gfx::EncoderTaskTypeDesc{"port EFB readback (w8)", encode_readback,
                                                                          nullptr, on_readback_submitted});
  r->epoch = gEpoch.load();
  {
    std::lock_guard lock(gLock);
    if (!gTables.count_in(r->throttleKey, gCopyFrame.load(), r->ticket)) return false;
  }
  if (capture::replay_active()) r->deferredFrame = gCopyFrame.load();
  // Queued before the push: a deferred record may be delivered before the push returns.
  const bool deferred = r->deferredFrame != 0;
  if (deferred) gDeferred.push_back(r);
  if (!nimbus::gfx::push_encoder_task(taskType.handle(), &r, sizeof(r))) {
    // Only the game thread changes this queue, so the last entry is still the record pushed just
    // above.
    if (deferred) gDeferred.pop_back();
    std::lock_guard lock(gLock);
    gTables.count_out(r->throttleKey, r->ticket);
    return false;
  }
  ++gEvents;
  return true;
}

// The first step of every resolve: results due 3 copy frames after their request, in order.
void deliver_deferred() {
  while (!gDeferred.empty()) {
    Record* r = gDeferred.front();
    // A readback asked for in copy frame 10 is due in frame 13, even if it came back sooner.
    // Records are in request order, so the first one not yet due ends the pass.
    if (gCopyFrame.load() < r->deferredFrame + kDeferredLatency) return;
    if (!r->done.load(std::memory_order_acquire)) {
      const int token = begin_host_wait();
      for (int i = 0; i < kLateWaitRounds && !r->done.load(std::memory_order_acquire); ++i) {
        // The mapping callback that sets the done flag may need WebGPU's events processed, so
        // sleeping alone could wait for nothing.
        wgpuInstanceProcessEvents(nimbus::gpu::instance());
        if (!r->done.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      OSEndHostWait(token);
      if (!r->done.load(std::memory_order_acquire)) {
        std::fprintf(stderr, "[port] EFB result %u frames late: replays may drift (w9)\n",
                     gCopyFrame.load() - r->requestFrame);
        // The record stays at the front and is tried again at the next resolve. It cannot be
        // freed, because its callback may still write to it.
        return;
      }
    }
    gDeferred.pop_front();
    if (r->answerReady) {
      std::lock_guard lock(gLock);
      // Copies change owner here and join gCompleted, to be stored later in the same resolve, so
      // they skip the delete below. Peeks and counts are entered at once and then freed; a
      // readback that failed is simply freed.
      if (r->epoch == gEpoch.load() && r->kind == Kind::CopyReadback) {
        r->deferredFrame = 0;
        r->held = true;
        gCompleted.push_back(r);
        continue;
      }
      if (r->epoch == gEpoch.load()) enter_answer(*r, r->answer, false);
    }
    delete r;
  }
}

const char* frame_suffix() { return in_display_frame() ? " (IN AN INTERPOLATED FRAME)" : ""; }

}  // namespace

// With the hold switch set no host wait is begun and the token is 0. Callers pass the token to
// OSEndHostWait in either case.
int begin_host_wait() { return switches().hold ? 0 : OSBeginHostWait(); }

// An answer belongs to the n-th peek after a draw sync token, not to a pixel: the key joins the
// token and that number, so the third peek under token 0x12 uses 0x1202. The game therefore has to
// peek in the same order each frame to get matching depths. The number wraps after 256 peeks, and
// the 257th shares the first one's key. Always returns true, with whatever the table holds for the
// key.
bool peek_z(std::uint16_t x, std::uint16_t y, std::uint32_t* depth) {
  const platform::MallocScope scope;
  const std::uint16_t token = read_draw_sync_token();
  const std::uint32_t frame = nimbus::gfx::frame_counter();
  if (!gPeek.valid || gPeek.token != token || gPeek.frame != frame) {
    gPeek = {token, frame, true, 0};
    // A new sequence must not reuse the snapshot of the previous one, since more may have been
    // drawn in between.
    ++gEvents;
  }
  const std::uint32_t number = gPeek.next++;
  const std::uint32_t key = static_cast<std::uint32_t>(token) << 8 | (number & 0xFF);
  if (!in_display_frame() && !readback_throttled(kDepthThrottleBit | key)) {
    Snapshot snap;
    if (take_snapshot(true, true, false, snap)) {
      auto* r = new Record;
      r->kind = Kind::DepthPeek;
      r->snapshot = snap.depth;
      r->format = static_cast<std::uint32_t>(WGPUTextureFormat_R32Float);
      r->width = snap.width;
      r->height = snap.height;
      const nimbus::vi::Size logical = logical_size();
      // Maps the centre of the logical pixel to the snapshot: with 1280 texels over 640 pixels, x
      // = 100 gives 100.5 * 2 = texel 201. An x past the right edge is held at the last column.
      r->texelX = std::min<std::uint32_t>((x + 0.5) * snap.width / logical.width, snap.width - 1);
      r->texelY = std::min<std::uint32_t>((y + 0.5) * snap.height / logical.height, snap.height - 1);
      r->key = key;
      r->throttleKey = kDepthThrottleBit | key;
      r->requestFrame = gCopyFrame.load();
      if (schedule_readback(r)) {
        // The following peeks of the frame share this snapshot.
        gCache.events = gEvents;
      } else {
        delete r;
      }
    }
  }
  std::uint32_t answer = 0;
  {
    std::lock_guard lock(gLock);
    answer = gTables.depth_answer(key);
  }
  if (switches().trace && (in_display_frame() || (number & 0xFF) == 0)) {
    std::fprintf(stderr, "[efbtrace] f=%u peekz 0x%x = 0x%06x%s\n", gCopyFrame.load(), key, answer, frame_suffix());
  }
  if (depth != nullptr) *depth = answer;
  return true;
}

// Returns the last known count for the current draw sync token and asks for a fresh one. In a
// display frame it only reads the table, so interpolated frames start no readbacks. The count is
// taken on the logical grid, so rendering at a higher resolution does not raise it.
std::uint32_t pixel_metric() {
  const platform::MallocScope scope;
  const std::uint16_t token = read_draw_sync_token();
  const std::uint32_t now = gCopyFrame.load();
  // The token is inserted last in the condition, so it is marked as dumped only once the chosen
  // frame has been reached.
  if (switches().debugFrame >= 0 && nimbus::gfx::frame_counter() >= switches().debugFrame &&
      gDumped.insert(token).second) {
    char name[32];
    std::snprintf(name, sizeof(name), "efb_metric_%x.bmp", token);
    capture::request_screenshot(name, true);
    ++gEvents;
  }
  if (!in_display_frame()) {
    const auto last = gMetricLastRequest.find(token);
    // A token not asked for in more than 10 copy frames starts afresh: last asked in frame 100, it
    // keeps its state in frame 110 and is reset in 111. Otherwise a count from an earlier use
    // would pass for a current one.
    if (last != gMetricLastRequest.end() && now - last->second > 10) {
      std::lock_guard lock(gLock);
      gTables.reset_token(token, now);
    }
    gMetricLastRequest[token] = now;
    if (!readback_throttled(kMetricThrottleBit | token)) {
      Snapshot snap;
      if (take_snapshot(false, false, true, snap)) {
        auto* r = new Record;
        r->kind = Kind::PixelMetric;
        r->snapshot = snap.color;
        r->format = snap.colorFormat;
        r->width = snap.width;
        r->height = snap.height;
        const nimbus::vi::Size logical = logical_size();
        r->targetWidth = logical.width;
        r->targetHeight = logical.height;
        r->key = token;
        r->throttleKey = kMetricThrottleBit | token;
        r->requestFrame = now;
        if (!schedule_readback(r)) delete r;
      }
    }
  }
  std::uint32_t answer = 0;
  {
    std::lock_guard lock(gLock);
    answer = gTables.metric_answer(token);
  }
  if (switches().trace) {
    std::fprintf(stderr, "[efbtrace] f=%u metric 0x%x = %u%s\n", now, token, answer, frame_suffix());
  }
  return answer;
}

// The first five results all receive the same count and the sixth is zero. Any pointer may be
// null.
void read_pixel_metric(std::uint32_t* a, std::uint32_t* b, std::uint32_t* c, std::uint32_t* d, std::uint32_t* e,
                       std::uint32_t* f) {
  const int token = begin_host_wait();
  const std::uint32_t answer = pixel_metric();
  OSEndHostWait(token);
  for (std::uint32_t* out : {a, b, c, d, e}) {
    if (out != nullptr) *out = answer;
  }
  if (f != nullptr) *f = 0;
}

bool goop_pixel_metric(std::int32_t* pixels) {
  std::uint32_t counts[6] = {};
  read_pixel_metric(&counts[0], &counts[1], &counts[2], &counts[3], &counts[4], &counts[5]);
  // The count 0xFFFFFF is taken as no answer: the function returns false and leaves the caller's
  // value alone.
  if (counts[0] == 0xFFFFFFu) return false;
  if (pixels != nullptr) *pixels = static_cast<std::int32_t>(counts[0]);
  return true;
}

namespace {

// The destination is the game's own pointer into console memory.
std::uint8_t* console_bytes(std::uintptr_t address, std::uint32_t) {
  return reinterpret_cast<std::uint8_t*>(address);
}

// Offers a finished copy to the book, which decides whether its texels go to memory. The pixels
// are moved out, so the record is of no further use and the caller frees it.
void store_completed(Record& r) {
  CopyResult result{r.destination, r.targetWidth,  r.targetHeight, r.format,
                    r.requestId,   r.requestFrame, r.held ? kDeferredLatency : 0, std::move(r.pixels)};
  const std::uint32_t now = gCopyFrame.load();
  StoreInfo info;
  const StoreOutcome outcome = gBook.store(result, now, console_bytes, info);
  const auto* where = reinterpret_cast<const void*>(r.destination);
  if (info.firstStore && switches().copyLog) {
    std::fprintf(stderr, "[port] copy readback %p: first store candidate, memory %u/%u non-zero, copy %s\n", where,
                 info.memoryNonZero, info.size, info.hasContent ? "has content" : "empty");
  }
  // When the book keeps what memory holds, textures at that address are invalidated. Only a real
  // store goes on to the trace and log lines.
  if (outcome == StoreOutcome::KeptMemory) GXInvalidateTextureMemory(where);
  if (outcome != StoreOutcome::Stored) return;
  if (switches().trace) {
    std::fprintf(stderr, "[efbtrace] f=%u store %p %ux%u fmt 0x%x nz=%u hash=%016llx req=%u", now, where,
                 result.width, result.height, result.format, info.redTexels,
                 static_cast<unsigned long long>(info.hash), result.requestFrame);
    if (is_depth_copy_format(result.format)) std::fprintf(stderr, " z %06x..%06x", info.depthMin, info.depthMax);
    std::fputc('\n', stderr);
  }
  if (switches().copyLog && gStoredCount++ % 300 == 0) {
    std::fprintf(stderr, "[port] copy readback %p: %ux%u fmt 0x%x, %u/%u texels with R>0, %u frames late\n", where,
                 result.width, result.height, result.format, info.redTexels, result.width * result.height,
                 now - result.requestFrame);
  }
}

// Clears the frame buffer through a copy to the dummy destination, then puts the game's copy
// settings back.
void clear_through_dummy_copy() {
  // The source spans the whole logical frame, so the clear that goes with the copy covers all of
  // it. Callers set the clear values they want first. These are direct GX calls that bypass the
  // hooks, so gSettings still holds the game's values for the restore.
  const nimbus::vi::Size logical = logical_size();
  GXSetTexCopySource(0, 0, logical.width, logical.height);
  GXSetTexCopyTarget(8, 8, 6, 0);
  GXCopyTex(gDummyDestination, 1);
  ++gEvents;
  GXSetEfbClearValues(gSettings.clearColour, gSettings.clearDepth);
  GXSetTexCopySource(gSettings.source.left, gSettings.source.top, gSettings.source.width, gSettings.source.height);
  GXSetTexCopyTarget(static_cast<std::uint16_t>(gSettings.destWidth), static_cast<std::uint16_t>(gSettings.destHeight),
                     gSettings.format, gSettings.mipmap ? 1 : 0);
}

}  // namespace

void hook_copy_source(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height) {
  // Cut to 16 bits, so the stored rectangle matches what a 16-bit register value would give.
  gSettings.source = {left & 0xFFFF, top & 0xFFFF, width & 0xFFFF, height & 0xFFFF};
  GXSetTexCopySource(left, top, width, height);
}

void hook_copy_destination(std::uint32_t width, std::uint32_t height, std::uint32_t format, bool mipmap) {
  gSettings.destWidth = width & 0xFFFF;
  gSettings.destHeight = height & 0xFFFF;
  gSettings.format = format;
  gSettings.mipmap = mipmap;
  GXSetTexCopyTarget(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), format, mipmap ? 1 : 0);
}

void hook_copy_clear(GXColor colour, std::uint32_t depth) {
  gSettings.clearColour = colour;
  gSettings.clearDepth = depth;
  GXSetEfbClearValues(colour, depth);
}

// Performs the game's copy on the GPU and, in game frames, may also ask for its texels to be
// brought back to memory. The GPU copy happens even when no readback is wanted or possible.
void copy_tex(void* destination, bool clear) {
  const platform::MallocScope scope;
  const CopySettings& c = gSettings;
  const auto address = reinterpret_cast<std::uintptr_t>(destination);
  if (switches().copyLog) {
    const std::uint32_t key = c.format << 24 ^ c.destWidth << 12 ^ c.destHeight;
    if (gLoggedCopies.insert({address, key}).second) {
      std::fprintf(stderr, "[port] GXCopyTex %p: src %u,%u %ux%u -> %ux%u fmt 0x%x%s%s\n", destination, c.source.left,
                   c.source.top, c.source.width, c.source.height, c.destWidth, c.destHeight, c.format,
                   c.mipmap ? " mip" : "", clear ? " clear" : "");
    }
  }
  if (in_display_frame()) {
    if (switches().trace && gTracedDisplayCopies.insert(address).second) {
      std::fprintf(stderr, "[efbtrace] interp copy %p: src %u,%u %ux%u -> %ux%u fmt 0x%x%s (GPU only)\n", destination,
                   c.source.left, c.source.top, c.source.width, c.source.height, c.destWidth, c.destHeight, c.format,
                   clear ? " clear" : "");
    }
  } else {
    if (gCopyMode < 0) gCopyMode = copy_readback_mode(std::getenv("KVR_PORT_COPY_READBACK"));
    // Noted before a new id is drawn, so the readback requested below gets an id larger than the
    // one recorded with this copy.
    gBook.note_copy(address, gCopyFrame.load(), gRequestIds.load());
    const bool depth = is_depth_copy_format(c.format);
    Snapshot snap;
    // The cheap tests come first and the snapshot last, because taking it resolves the pass. The
    // zero checks keep empty rectangles and empty targets away from the sampling and the buffers.
    if (wants_copy_readback(gCopyMode, c.format) && c.destWidth != 0 && c.destHeight != 0 && c.source.width != 0 &&
        c.source.height != 0 && !readback_throttled(address) && take_snapshot(depth, false, !depth, snap)) {
      auto* r = new Record;
      r->kind = Kind::CopyReadback;
      r->snapshot = depth ? snap.depth : snap.color;
      r->width = snap.width;
      r->height = snap.height;
      const nimbus::vi::Size logical = logical_size();
      r->sampling = copy_sampling(snap.width, snap.height, logical.width, logical.height, c.source, c.destWidth,
                                  c.destHeight, depth);
      // Tells the shader to encode its loads again; the depth shader has no such field and ignores
      // it.
      r->srgb = snap.colorFormat == WGPUTextureFormat_RGBA8UnormSrgb ||
                snap.colorFormat == WGPUTextureFormat_BGRA8UnormSrgb;
      r->targetWidth = c.destWidth;
      r->targetHeight = c.destHeight;
      r->format = c.format;
      r->destination = address;
      r->throttleKey = address;
      r->requestId = gRequestIds.fetch_add(1) + 1;
      r->requestFrame = gCopyFrame.load();
      // Rounds up to a multiple of 256: a 100 by 30 copy needs 12000 bytes and gets 12032. Copies
      // of nearly the same size can thus share pooled buffers.
      r->readbackSize = (c.destWidth * c.destHeight * 4 + 255) / 256 * 256;
      if (!schedule_readback(r)) delete r;
    }
  }
  // Must follow the snapshot, since a copy with clear set wipes the frame buffer the readback is
  // meant to see.
  GXCopyTex(destination, clear ? 1 : 0);
  ++gEvents;
}

bool schedule_copy_readback_for_tests(WGPUTexture texture, std::uint32_t format, std::uint32_t width,
                                      std::uint32_t height, const CopyRect& source, std::uint32_t destWidth,
                                      std::uint32_t destHeight) {
  auto* r = new Record;
  r->kind = Kind::CopyReadback;
  // Adds a reference of its own, so the caller keeps the one it holds.
  r->snapshot = Ref<WGPUTexture>::retain(texture);
  r->width = width;
  r->height = height;
  r->sampling = copy_sampling(width, height, width, height, source, destWidth, destHeight, false);
  r->srgb = format == WGPUTextureFormat_RGBA8UnormSrgb || format == WGPUTextureFormat_BGRA8UnormSrgb;
  r->targetWidth = destWidth;
  r->targetHeight = destHeight;
  r->format = 0x06;
  r->throttleKey = 1;
  r->readbackSize = (destWidth * destHeight * 4 + 255) / 256 * 256;
  if (schedule_readback(r)) return true;
  delete r;
  return false;
}

// Takes finished copies straight from gCompleted, without the book or console memory. A
// resolve_copies call in between would have consumed them.
std::vector<std::vector<std::uint8_t>> take_copy_readbacks_for_tests() {
  std::vector<Record*> completed;
  {
    std::lock_guard lock(gLock);
    completed.swap(gCompleted);
  }
  std::vector<std::vector<std::uint8_t>> texels;
  for (Record* r : completed) {
    texels.push_back(std::move(r->pixels));
    delete r;
  }
  return texels;
}

// Overrides only the colour; depth is cleared to the game's value. The game's own clear colour is
// put back by the dummy copy.
void clear_to_black() {
  GXSetEfbClearValues(GXColor{0, 0, 0, 0}, gSettings.clearDepth);
  clear_through_dummy_copy();
}

// Colour, alpha and depth writes are switched on first, because a write left off by the last draw
// would keep the clear from reaching that part. These states stay on afterwards, unlike the copy
// settings.
void clear_for_display_frame() {
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(true);
  GXSetDepthTest(true, 7, true);
  GXSetEfbClearValues(gSettings.clearColour, gSettings.clearDepth);
  clear_through_dummy_copy();
}

// The game-frame step of the readbacks. Deferred results come first, so that copies due now are
// stored in this same call. Display frames return at once, so copy frames count game frames only.
void resolve_copies() {
  if (in_display_frame()) return;
  const platform::MallocScope scope;
  deliver_deferred();
  // Has to look at console memory before the stores below write to it, or those writes could be
  // mistaken for the CPU's.
  for (const std::uintptr_t rewritten : gBook.take_overwrites(console_bytes, gRequestIds.load())) {
    if (switches().copyLog) {
      std::fprintf(stderr, "[port] copy destination %p rewritten by the CPU: GPU copy dropped\n",
                   reinterpret_cast<const void*>(rewritten));
    }
    GXInvalidateTextureMemory(reinterpret_cast<const void*>(rewritten));
  }
  std::vector<Record*> completed;
  {
    std::lock_guard lock(gLock);
    // Swapped out under the lock and stored without it, so map callbacks on other threads are not
    // held up by the writes.
    completed.swap(gCompleted);
  }
  for (Record* r : completed) {
    store_completed(*r);
    delete r;
  }
  gBook.expire(gCopyFrame.load());
  // Advanced last, so everything in this call works with the same frame number.
  gCopyFrame.fetch_add(1);
}

std::uint32_t copy_frame() { return gCopyFrame.load(); }

std::uint64_t buffers_made() { return gBuffersMade.load(std::memory_order_relaxed); }

std::uint32_t in_flight() {
  std::lock_guard lock(gLock);
  return gTables.in_flight();
}

// Gives up after the given number of rounds, about a millisecond each, so readbacks may still be
// in flight on return.
void drain_for_tests(int rounds) {
  for (int i = 0; i < rounds && in_flight() > 0; ++i) {
    wgpuInstanceProcessEvents(nimbus::gpu::instance());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Returns the readback state to its start. The epoch moves on first, so results still under way
// are dropped when they arrive. The copy frame number and the request ids keep counting, and the
// pool and pipelines are kept.
void reset_for_tests() {
  const platform::MallocScope scope;
  {
    std::lock_guard lock(gLock);
    gEpoch.fetch_add(1);
    gTables.clear();
    gDepthLogCount = 0;
    gMetricLogCount = 0;
  }
  // A deferred record belongs to the queue once delivered: wait for those still mapping.
  while (!gDeferred.empty()) {
    Record* r = gDeferred.front();
    gDeferred.pop_front();
    for (int i = 0; i < kLateWaitRounds && !r->done.load(std::memory_order_acquire); ++i) {
      wgpuInstanceProcessEvents(nimbus::gpu::instance());
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // A record whose callback has not run is left alone, since the callback would still write to
    // it.
    if (r->done.load(std::memory_order_acquire)) delete r;
  }
  {
    std::lock_guard lock(gLock);
    for (Record* r : gCompleted) delete r;
    gCompleted.clear();
  }
  gBook.clear();
  gSettings = CopySettings{};
  gCopyMode = -1;
  gLoggedCopies.clear();
  gTracedDisplayCopies.clear();
  gStoredCount = 0;
  gCache = SnapshotCache{};
  gMetricLastRequest.clear();
  gDumped.clear();
  gPeek = PeekContext{};
}

}  // namespace port::efb

// The game's entry point for depth reads. The peek runs inside a host wait, and its result flag is
// dropped because it is always true.
extern "C" void GXPeekZ(std::uint16_t x, std::uint16_t y, std::uint32_t* depth) {
  const int token = port::efb::begin_host_wait();
  port::efb::peek_z(x, y, depth);
  OSEndHostWait(token);
}
