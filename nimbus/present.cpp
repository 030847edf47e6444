// Frame presentation, present callbacks and the one-shot present capture.
#include "nimbus/present.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "nimbus/events.h"
#include "nimbus/gfx/core.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/render_worker.h"
#include "nimbus/gfx/ref.h"
#include "nimbus/gfx/texture.h"
#include "nimbus/gfx/wgpu_helpers.h"
#include "nimbus/gpu.h"
#include "nimbus/gui.h"
#include "nimbus/log.h"
#include "nimbus/services.h"
#include "nimbus/window.h"

namespace nimbus {
namespace {

constexpr Logger kPresentLog{"nimbus"};

struct CaptureRequest {
  NimbusCaptureCallback callback = nullptr;
  void* user = nullptr;
  // The picture sampled down to this size on the GPU; 0 x 0 for the window's own size.
  uint32_t width = 0;
  uint32_t height = 0;
  // Converted to NV12 at that size on the GPU as well; where it cannot be, the picture comes with
  // its alpha as the window holds it (only the colour is wanted: no pass over it to make it opaque).
  bool nv12 = false;
};

std::mutex g_capture_lock;
CaptureRequest g_capture;  // guarded by g_capture_lock
std::atomic<uint64_t> g_frame_tag{0};
std::atomic<NimbusPrePresentCallback> g_pre_present{nullptr};
std::atomic<NimbusPostPresentCallback> g_post_present{nullptr};
std::atomic<uint32_t> g_injected_view_failures{0};

bool take_injected_view_failure() {
  uint32_t left = g_injected_view_failures.load();
  while (left != 0 && !g_injected_view_failures.compare_exchange_weak(left, left - 1)) {
  }
  return left != 0;
}

// Read-back buffers of the present capture, kept for the next capture of the same size and
// format: a new buffer for every captured frame costs its zero fill and fresh pages each time. At
// most kKeptCaptureBuffers wait idle; the buffers in flight are bounded by the frames in flight, so
// a capture never waits for (or goes without) a buffer. A change of size or format, or the release
// at shutdown, starts a new generation: buffers of an older one are dropped when they come back.
// Taken in record_capture and given back after delivery, both on the render worker (or, with the
// worker stopped, on the thread that runs its items); the lock keeps every field consistent anyway.
class CaptureBufferPool {
 public:
  struct Key {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    uint64_t size = 0;
    // A scaled capture's window size; 0 x 0 for a full one.
    uint32_t sourceWidth = 0;
    uint32_t sourceHeight = 0;
    // An NV12 capture: the conversion writes `converted`, copied into the read-back buffer.
    bool nv12 = false;
    bool operator==(const Key&) const = default;
  };
  struct Lease {
    gfx::Ref<WGPUBuffer> buffer;
    // A scaled capture's picture, drawn by the sampling pass, and that pass's parameters.
    gfx::Ref<WGPUTexture> samples;
    gfx::Ref<WGPUTextureView> samplesView;
    gfx::Ref<WGPUBuffer> params;
    // The window column of each output column, then the window row of each output row.
    gfx::Ref<WGPUBuffer> positions;
    // An NV12 capture's bytes as the conversion writes them.
    gfx::Ref<WGPUBuffer> converted;
    // Host copy of a picture whose alpha is made opaque before delivery; kept with the buffer.
    std::vector<uint8_t> opaque;
    uint64_t generation = 0;
  };

  Lease take(const Key& key) {
    std::vector<Lease> stale;
    uint64_t generation = 0;
    {
      std::lock_guard lock(mLock);
      if (!(key == mKey)) {
        stale = std::move(mIdle);
        mIdle.clear();
        mKey = key;
        ++mGeneration;
      }
      generation = mGeneration;
      if (!mIdle.empty()) {
        Lease lease = std::move(mIdle.back());
        mIdle.pop_back();
        return lease;
      }
    }
    Lease lease;
    lease.generation = generation;
    lease.buffer = make_buffer("Present capture readback", WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, key.size);
    if (key.nv12) {
      lease.converted =
          make_buffer("Present capture NV12", WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc, key.size);
      lease.params = make_buffer("Present capture NV12 parameters", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                 kSampleParamsBytes);
      lease.positions = sample_positions(key);
    } else if (key.sourceWidth != 0) {
      WGPUTextureDescriptor texture{};
      texture.label = gfx::wgpu_label("Present capture samples");
      texture.usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc;
      texture.dimension = WGPUTextureDimension_2D;
      texture.size = {key.width, key.height, 1};
      texture.format = static_cast<WGPUTextureFormat>(key.format);
      texture.mipLevelCount = 1;
      texture.sampleCount = 1;
      lease.samples = gfx::Ref<WGPUTexture>::adopt(wgpuDeviceCreateTexture(gpu::device(), &texture));
      lease.samplesView = gfx::Ref<WGPUTextureView>::adopt(wgpuTextureCreateView(lease.samples.get(), nullptr));
      lease.params = make_buffer("Present capture sampling", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                 kSampleParamsBytes);
      lease.positions = sample_positions(key);
    }
    return lease;
  }

  static constexpr uint64_t kSampleParamsBytes = 32;

  // The buffer must be unmapped. Dropped (released outside the lock) when its generation is over or
  // enough are idle.
  void give_back(Lease lease) {
    std::lock_guard lock(mLock);
    if (lease.buffer && lease.generation == mGeneration && mIdle.size() < kKeptCaptureBuffers) {
      mIdle.push_back(std::move(lease));
    }
  }

  // Graphics shutdown, before the device goes.
  void release() {
    std::vector<Lease> idle;
    std::lock_guard lock(mLock);
    idle = std::move(mIdle);
    mIdle.clear();
    mKey = Key{};
    ++mGeneration;
  }

 private:
  // Integer division per pixel costs a software device more than the whole read-back it saves: the
  // positions come from a table, made once per size.
  static gfx::Ref<WGPUBuffer> sample_positions(const Key& key) {
    WGPUBufferDescriptor descriptor{};
    descriptor.label = gfx::wgpu_label("Present capture sample positions");
    descriptor.usage = WGPUBufferUsage_Storage;
    descriptor.size = uint64_t(key.width + key.height) * 4;
    descriptor.mappedAtCreation = true;
    auto buffer = gfx::Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(gpu::device(), &descriptor));
    auto* table = static_cast<uint32_t*>(wgpuBufferGetMappedRange(buffer.get(), 0, descriptor.size));
    if (table != nullptr) {
      for (uint32_t x = 0; x < key.width; ++x) table[x] = uint32_t(uint64_t(x) * key.sourceWidth / key.width);
      for (uint32_t y = 0; y < key.height; ++y) {
        table[key.width + y] = uint32_t(uint64_t(y) * key.sourceHeight / key.height);
      }
    }
    wgpuBufferUnmap(buffer.get());
    return buffer;
  }

  static gfx::Ref<WGPUBuffer> make_buffer(const char* label, WGPUBufferUsage usage, uint64_t size) {
    WGPUBufferDescriptor descriptor{};
    descriptor.label = gfx::wgpu_label(label);
    descriptor.usage = usage;
    descriptor.size = size;
    return gfx::Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(gpu::device(), &descriptor));
  }

  static constexpr size_t kKeptCaptureBuffers = 3;
  std::mutex mLock;
  Key mKey;                                // guarded by mLock
  uint64_t mGeneration = 0;                // guarded by mLock
  std::vector<Lease> mIdle;                // guarded by mLock; unmapped, all of mKey
};

// Never destroyed: an exit without the graphics shutdown must not release buffers after the device.
CaptureBufferPool& g_capture_buffers = *new CaptureBufferPool;

// The picture sampled down on the GPU before the read-back: output pixel (x, y) is the window's
// pixel (x * W / w, y * H / h) (nearest neighbour, integer division), the picture a caller would
// have taken from a full read-back, without reading back the pixels it would not use. A sampled
// pixel inside the copied box gets an opaque alpha, as a full capture's does. Drawn into a target
// of the window's format: 8-bit unorm values pass through unchanged.
constexpr std::string_view kSampleShader = R"(
struct Params {
  opaqueFrom: vec2u,
  opaqueTo: vec2u,
  width: u32,
};
@group(0) @binding(0) var picture: texture_2d<f32>;
@group(0) @binding(1) var<uniform> params: Params;
@group(0) @binding(2) var<storage, read> sourceAt: array<u32>;
@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4f {
  let p = vec2u(in.position.xy);
  let at = vec2u(sourceAt[p.x], sourceAt[params.width + p.y]);
  var c = textureLoad(picture, at, 0);
  if (all(at >= params.opaqueFrom) && all(at < params.opaqueTo)) {
    c.a = 1.0;
  }
  return c;
}
)";

// Render worker only (released after it stopped). Made at the first scaled capture of a format; a
// failure is not retried: captures of that format then take the full path.
struct CaptureSampler {
  gfx::Ref<WGPUBindGroupLayout> layout;
  gfx::Ref<WGPURenderPipeline> pipeline;
  WGPUTextureFormat format = WGPUTextureFormat_Undefined;
  bool tried = false;

  bool ready(WGPUTextureFormat wanted) {
    if (tried && format == wanted) return bool(pipeline);
    tried = true;
    format = wanted;
    pipeline.reset();
    if (!layout) {
      WGPUBindGroupLayoutEntry entries[3]{};
      entries[0].binding = 0;
      entries[0].visibility = WGPUShaderStage_Fragment;
      entries[0].texture.sampleType = WGPUTextureSampleType_Float;
      entries[0].texture.viewDimension = WGPUTextureViewDimension_2D;
      entries[1] = gfx::buffer_entry(1, WGPUShaderStage_Fragment, WGPUBufferBindingType_Uniform);
      entries[2] = gfx::buffer_entry(2, WGPUShaderStage_Fragment, WGPUBufferBindingType_ReadOnlyStorage);
      layout = gfx::create_bind_group_layout("Present capture sampling", entries, 3);
      if (!layout) return false;
    }
    const std::string code = gfx::full_screen_vertex_stage("uvs[vi]") + std::string(kSampleShader);
    pipeline = gfx::create_full_screen_pipeline(kPresentLog, code, "Present capture sampling", layout.get(), wanted);
    if (!pipeline) {
      log(kPresentLog, LogLevel::Warning, "Present capture: no sampling pipeline; captures are read back whole");
    }
    return bool(pipeline);
  }

  void release() {
    pipeline.reset();
    layout.reset();
    format = WGPUTextureFormat_Undefined;
    tried = false;
  }
};
CaptureSampler& g_capture_sampler = *new CaptureSampler;

// The picture sampled as kSampleShader does and converted to NV12 in the same pass, so that only
// the 1.5 bytes a pixel of the video are read back: the luma rows, then the chroma rows (U and V
// of the sampled pixels at even columns of even rows), each rowWords words long. One invocation
// writes eight words of a row, four bytes each. BT.601 studio range in integers, as the recorder's own
// conversion does it: 8-bit unorm values come back exactly from x 255.
constexpr std::string_view kNV12Shader = R"(
struct Params {
  width: u32,
  height: u32,
  rowWords: u32,
};
@group(0) @binding(0) var picture: texture_2d<f32>;
@group(0) @binding(1) var<uniform> params: Params;
@group(0) @binding(2) var<storage, read> sourceAt: array<u32>;
@group(0) @binding(3) var<storage, read_write> nv12: array<u32>;
const kWords = 8u;
fn rgb(x: u32, sy: u32) -> vec3i {
  let c = textureLoad(picture, vec2u(sourceAt[x], sy), 0);
  return vec3i(round(c.rgb * 255.0));
}
@compute @workgroup_size(4, 64)
fn cs_main(@builtin(global_invocation_id) id: vec3u) {
  let row = id.y;
  if (row >= params.height + params.height / 2u) {
    return;
  }
  let luma = row < params.height;
  let sy = sourceAt[params.width + select((row - params.height) * 2u, row, luma)];
  let out = row * params.rowWords;
  let last = min(id.x * kWords + kWords, params.rowWords);
  for (var w = id.x * kWords; w < last; w++) {
    let x0 = w * 4u;
    var word = 0u;
    if (luma) {
      for (var k = 0u; k < 4u; k++) {
        if (x0 + k < params.width) {
          let c = rgb(x0 + k, sy);
          word |= u32(((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8u) + 16) << (8u * k);
        }
      }
    } else {
      for (var k = 0u; k < 4u; k += 2u) {
        if (x0 + k < params.width) {
          let c = rgb(x0 + k, sy);
          let u = ((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8u) + 128;
          let v = ((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8u) + 128;
          word |= (u32(u) | (u32(v) << 8u)) << (8u * k);
        }
      }
    }
    nv12[out + w] = word;
  }
}
)";

// Words of a row each invocation of kNV12Shader writes (its kWords); its workgroups are 4 x 64.
constexpr uint32_t kNV12Words = 8;

// Render worker only (released after it stopped). Made at the first NV12 capture; a failure is not
// retried: those captures then come as scaled ones.
struct CaptureConverter {
  gfx::Ref<WGPUBindGroupLayout> layout;
  gfx::Ref<WGPUComputePipeline> pipeline;
  bool tried = false;

  bool ready() {
    if (tried) return bool(pipeline);
    tried = true;
    WGPUBindGroupLayoutEntry entries[4]{};
    entries[0].binding = 0;
    entries[0].visibility = WGPUShaderStage_Compute;
    entries[0].texture.sampleType = WGPUTextureSampleType_Float;
    entries[0].texture.viewDimension = WGPUTextureViewDimension_2D;
    entries[1] = gfx::buffer_entry(1, WGPUShaderStage_Compute, WGPUBufferBindingType_Uniform);
    entries[2] = gfx::buffer_entry(2, WGPUShaderStage_Compute, WGPUBufferBindingType_ReadOnlyStorage);
    entries[3] = gfx::buffer_entry(3, WGPUShaderStage_Compute, WGPUBufferBindingType_Storage);
    layout = gfx::create_bind_group_layout("Present capture NV12", entries, 4);
    if (!layout) return false;
    // A shader the device refuses is a warning and the capture of the old kind, never a fatal error.
    wgpuDevicePushErrorScope(gpu::device(), WGPUErrorFilter_Validation);
    const gfx::Ref<WGPUShaderModule> module = gfx::create_wgsl_module(kNV12Shader, "Present capture NV12");
    WGPUBindGroupLayout layouts = layout.get();
    WGPUPipelineLayoutDescriptor pipelineLayout{};
    pipelineLayout.bindGroupLayoutCount = 1;
    pipelineLayout.bindGroupLayouts = &layouts;
    const auto pl = gfx::Ref<WGPUPipelineLayout>::adopt(wgpuDeviceCreatePipelineLayout(gpu::device(), &pipelineLayout));
    WGPUComputePipelineDescriptor descriptor{};
    descriptor.label = gfx::wgpu_label("Present capture NV12");
    descriptor.layout = pl.get();
    descriptor.compute.module = module.get();
    descriptor.compute.entryPoint = gfx::wgpu_label("cs_main");
    pipeline = gfx::Ref<WGPUComputePipeline>::adopt(wgpuDeviceCreateComputePipeline(gpu::device(), &descriptor));
    gfx::ErrorScopeResult result;
    gfx::pop_error_scope(result);
    if (result.failed || !pipeline) {
      log(kPresentLog, LogLevel::Warning, "Present capture: no NV12 pipeline ({}); captures come as RGB",
          result.message);
      pipeline.reset();
    }
    return bool(pipeline);
  }

  void release() {
    pipeline.reset();
    layout.reset();
    tried = false;
  }
};
CaptureConverter& g_capture_converter = *new CaptureConverter;

// Where the window image holds the scene's own pixels, copied without the resample: their alpha is
// the scene's, which the resample would have made opaque. Empty when the resample drew the image.
struct CopiedBox {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct PresentCaptureReadback {
  NimbusCaptureCallback callback;
  void* user;
  CaptureBufferPool::Lease lease;
  uint32_t width;
  uint32_t height;
  uint32_t bytesPerRow;
  uint32_t format;
  // Rows read back: height, or height x 3 / 2 for NV12.
  uint32_t rows;
  CopiedBox copied;

  void fail() const { callback(user, nullptr, 0, 0, 0, format); }
};

struct PresentPayload {
  std::array<float, 6> rect;
  CaptureRequest capture;
  uint64_t tag;
  imgui::DrawData gui;
};

std::string_view status_name(uint32_t status) {
  static constexpr std::string_view kNames[] = {"",         "SuccessOptimal", "SuccessSuboptimal", "Timeout",
                                                "Outdated", "Lost",           "Error"};
  return status < 7 ? kNames[status] : std::string_view{};
}

// The fourth byte of a pixel in memory, as a 32-bit word of this little-endian machine.
constexpr uint32_t kOpaqueAlpha = 0xFF000000u;
static_assert(std::endian::native == std::endian::little);

bool alpha_in_fourth_byte(uint32_t format) {
  switch (format) {
    case WGPUTextureFormat_RGBA8Unorm:
    case WGPUTextureFormat_RGBA8UnormSrgb:
    case WGPUTextureFormat_BGRA8Unorm:
    case WGPUTextureFormat_BGRA8UnormSrgb:
      return true;
    default:
      return false;
  }
}

// The read-back as the resampled image would have been: the copied part opaque, in one pass over
// the picture. Null when the host copy cannot be had.
const uint8_t* opaque_copy(PresentCaptureReadback& r, const uint8_t* pixels) {
  const size_t size = size_t(r.bytesPerRow) * r.height;
  try {
    r.lease.opaque.resize(size);
  } catch (const std::bad_alloc&) {
    log(kPresentLog, LogLevel::Warning, "Present capture: no memory for a {}x{} picture", r.width, r.height);
    return nullptr;
  }
  uint8_t* out = r.lease.opaque.data();
  const uint32_t x0 = std::min(r.copied.x0, r.width);
  const uint32_t x1 = std::clamp(r.copied.x1, x0, r.width);
  for (uint32_t y = 0; y < r.height; ++y) {
    const uint8_t* from = pixels + size_t(y) * r.bytesPerRow;
    uint8_t* to = out + size_t(y) * r.bytesPerRow;
    if (y < r.copied.y0 || y >= r.copied.y1) {
      std::memcpy(to, from, r.bytesPerRow);
      continue;
    }
    std::memcpy(to, from, size_t(x0) * 4);
    for (uint32_t x = x0; x < x1; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, from + size_t(x) * 4, 4);
      pixel |= kOpaqueAlpha;
      std::memcpy(to + size_t(x) * 4, &pixel, 4);
    }
    std::memcpy(to + size_t(x1) * 4, from + size_t(x1) * 4, r.bytesPerRow - size_t(x1) * 4);
  }
  return out;
}

void deliver_capture(PresentCaptureReadback& r, WGPUMapAsyncStatus status) {
  if (status == WGPUMapAsyncStatus_Success) {
    WGPUBuffer buffer = r.lease.buffer.get();
    const auto* pixels =
        static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer, 0, uint64_t(r.bytesPerRow) * r.rows));
    if (pixels != nullptr && !r.copied.empty() && alpha_in_fourth_byte(r.format)) {
      pixels = opaque_copy(r, pixels);
    }
    if (pixels != nullptr) {
      r.callback(r.user, pixels, r.width, r.height, r.bytesPerRow, r.format);
    } else {
      r.fail();
    }
    wgpuBufferUnmap(buffer);
    g_capture_buffers.give_back(std::move(r.lease));
    return;
  }
  log(kPresentLog, LogLevel::Warning, "Present capture: buffer map failed");
  r.fail();
}

// May run inside another WebGPU call, under the device lock: reading and unmapping wait for the
// render worker.
void on_capture_mapped(WGPUMapAsyncStatus status, WGPUStringView, void* user, void*) {
  std::shared_ptr<PresentCaptureReadback> readback =
      std::move(*std::unique_ptr<std::shared_ptr<PresentCaptureReadback>>(
          static_cast<std::shared_ptr<PresentCaptureReadback>*>(user)));
  gfx::render_worker::defer([readback = std::move(readback), status] { deliver_capture(*readback, status); });
}

// A capture of the picture sampled down to the request's size: not for a size larger than the
// window in either direction (the full read-back then, the caller's sampler handling it), nor for
// a window that cannot be read by a shader or in another format than 8-bit RGBA or BGRA.
bool can_sample_capture(WGPUTexture texture, const CaptureRequest& request) {
  const WGPUTextureFormat format = wgpuTextureGetFormat(texture);
  return request.width != 0 && request.height != 0 && request.width <= wgpuTextureGetWidth(texture) &&
         request.height <= wgpuTextureGetHeight(texture) &&
         (format == WGPUTextureFormat_RGBA8Unorm || format == WGPUTextureFormat_BGRA8Unorm) &&
         (wgpuTextureGetUsage(texture) & WGPUTextureUsage_TextureBinding) != 0 && g_capture_sampler.ready(format);
}

// The bind group both capture shaders share the first three bindings of: the picture, the
// parameters and the sampled positions; a fourth entry, when given, is the conversion's output.
gfx::Ref<WGPUBindGroup> capture_bind_group(WGPUBindGroupLayout layout, const char* label, WGPUTextureView view,
                                           const PresentCaptureReadback& r, uint64_t paramsSize,
                                           const WGPUBindGroupEntry* fourth) {
  WGPUBindGroupEntry entries[4]{};
  entries[0].binding = 0;
  entries[0].textureView = view;
  entries[1].binding = 1;
  entries[1].buffer = r.lease.params.get();
  entries[1].size = paramsSize;
  entries[2].binding = 2;
  entries[2].buffer = r.lease.positions.get();
  entries[2].size = uint64_t(r.width + r.height) * 4;
  if (fourth != nullptr) entries[3] = *fourth;
  WGPUBindGroupDescriptor descriptor{};
  descriptor.label = gfx::wgpu_label(label);
  descriptor.layout = layout;
  descriptor.entryCount = fourth != nullptr ? 4 : 3;
  descriptor.entries = entries;
  return gfx::Ref<WGPUBindGroup>::adopt(wgpuDeviceCreateBindGroup(gpu::device(), &descriptor));
}

void record_sampling(WGPUCommandEncoder encoder, WGPUTextureView view, PresentCaptureReadback& r) {
  const CopiedBox& box = r.copied;
  const bool opaque = !box.empty();
  const std::array<uint32_t, CaptureBufferPool::kSampleParamsBytes / 4> params{
      opaque ? box.x0 : 0u, opaque ? box.y0 : 0u, opaque ? box.x1 : 0u, opaque ? box.y1 : 0u, r.width};
  wgpuQueueWriteBuffer(gpu::queue(), r.lease.params.get(), 0, params.data(), sizeof params);
  const auto bindGroup = capture_bind_group(g_capture_sampler.layout.get(), "Present capture sampling", view, r,
                                            sizeof params, nullptr);
  gfx::draw_full_screen(encoder, r.lease.samplesView.get(), g_capture_sampler.pipeline.get(), bindGroup.get(),
                        "Present capture sampling");
  WGPUTexelCopyTextureInfo source{};
  source.texture = r.lease.samples.get();
  WGPUTexelCopyBufferInfo destination{};
  destination.buffer = r.lease.buffer.get();
  destination.layout.bytesPerRow = r.bytesPerRow;
  destination.layout.rowsPerImage = r.height;
  const WGPUExtent3D extent{r.width, r.height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &extent);
  // The pass made the copied part opaque: nothing is left for the delivery to do.
  r.copied = CopiedBox{};
}

// An NV12 capture: an even size no larger than the window, read by a shader.
bool can_convert_capture(WGPUTexture texture, const CaptureRequest& request) {
  const WGPUTextureFormat format = wgpuTextureGetFormat(texture);
  return request.nv12 && request.width != 0 && request.height != 0 && request.width % 2 == 0 &&
         request.height % 2 == 0 && request.width <= wgpuTextureGetWidth(texture) &&
         request.height <= wgpuTextureGetHeight(texture) &&
         (format == WGPUTextureFormat_RGBA8Unorm || format == WGPUTextureFormat_BGRA8Unorm) &&
         (wgpuTextureGetUsage(texture) & WGPUTextureUsage_TextureBinding) != 0 && g_capture_converter.ready();
}

void record_conversion(WGPUCommandEncoder encoder, WGPUTextureView view, PresentCaptureReadback& r) {
  const uint64_t size = uint64_t(r.bytesPerRow) * r.rows;
  const std::array<uint32_t, CaptureBufferPool::kSampleParamsBytes / 4> params{r.width, r.height, r.bytesPerRow / 4};
  wgpuQueueWriteBuffer(gpu::queue(), r.lease.params.get(), 0, params.data(), sizeof params);
  WGPUBindGroupEntry converted{};
  converted.binding = 3;
  converted.buffer = r.lease.converted.get();
  converted.size = size;
  const auto bindGroup = capture_bind_group(g_capture_converter.layout.get(), "Present capture NV12", view, r,
                                            sizeof params, &converted);
  WGPUComputePassDescriptor passDescriptor{};
  passDescriptor.label = gfx::wgpu_label("Present capture NV12");
  WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, &passDescriptor);
  wgpuComputePassEncoderSetPipeline(pass, g_capture_converter.pipeline.get());
  wgpuComputePassEncoderSetBindGroup(pass, 0, bindGroup.get(), 0, nullptr);
  // Few large workgroups: a software device hands them out to its threads one by one, under a lock.
  const uint32_t chunks = (r.bytesPerRow / 4 + kNV12Words - 1) / kNV12Words;
  wgpuComputePassEncoderDispatchWorkgroups(pass, (chunks + 3) / 4, (r.rows + 63) / 64, 1);
  wgpuComputePassEncoderEnd(pass);
  wgpuComputePassEncoderRelease(pass);
  wgpuCommandEncoderCopyBufferToBuffer(encoder, r.lease.converted.get(), 0, r.lease.buffer.get(), 0, size);
  // Alpha plays no part in NV12.
  r.copied = CopiedBox{};
}

std::shared_ptr<PresentCaptureReadback> record_capture(WGPUCommandEncoder encoder, WGPUTexture texture,
                                                       WGPUTextureView view, const CaptureRequest& request,
                                                       CopiedBox copied) {
  auto r = std::make_shared<PresentCaptureReadback>();
  r->copied = request.nv12 ? CopiedBox{} : copied;
  r->callback = request.callback;
  r->user = request.user;
  r->format = static_cast<uint32_t>(wgpuTextureGetFormat(texture));
  const uint32_t sourceWidth = wgpuTextureGetWidth(texture);
  const uint32_t sourceHeight = wgpuTextureGetHeight(texture);
  if (can_convert_capture(texture, request)) {
    r->width = request.width;
    r->height = request.height;
    r->rows = r->height + r->height / 2;
    r->bytesPerRow = (r->width + 3) & ~3u;
    r->format = kNimbusCaptureNV12;
    CaptureBufferPool::Key key{r->width, r->height, r->format, uint64_t(r->bytesPerRow) * r->rows, sourceWidth,
                               sourceHeight};
    key.nv12 = true;
    r->lease = g_capture_buffers.take(key);
    record_conversion(encoder, view, *r);
    return r;
  }
  if (can_sample_capture(texture, request)) {
    r->width = request.width;
    r->height = request.height;
    r->rows = r->height;
    r->bytesPerRow = gfx::copy_row_pitch(r->width * 4);
    r->lease = g_capture_buffers.take(
        {r->width, r->height, r->format, uint64_t(r->bytesPerRow) * r->height, sourceWidth, sourceHeight});
    record_sampling(encoder, view, *r);
    return r;
  }
  r->width = sourceWidth;
  r->height = sourceHeight;
  r->rows = r->height;
  r->bytesPerRow = gfx::copy_row_pitch(r->width * 4);
  r->lease = g_capture_buffers.take({r->width, r->height, r->format, uint64_t(r->bytesPerRow) * r->height});
  WGPUTexelCopyTextureInfo source{};
  source.texture = texture;
  WGPUTexelCopyBufferInfo destination{};
  destination.buffer = r->lease.buffer.get();
  destination.layout.bytesPerRow = r->bytesPerRow;
  destination.layout.rowsPerImage = r->height;
  const WGPUExtent3D extent{r->width, r->height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &extent);
  return r;
}

// Returns where the image took the scene's pixels by a plain copy.
CopiedBox encode_present(WGPUCommandEncoder encoder, WGPUTexture texture, WGPUTextureView view,
                         const PresentPayload& p) {
  const WGPUSurfaceConfiguration& surface = gpu::surface_configuration();
  // A resample that changes nothing draws straight into the window. A capture reads the window's
  // image afterwards, which both paths fill alike but for the alpha of a copied picture (made opaque
  // when the capture is delivered): it must not cost the two full-window passes of the resample (on
  // a software device they cost more than the rest of the frame).
  const bool direct = gpu::present_needs_no_resample(p.rect);
  const bool copied = direct && gpu::can_copy_direct_present(texture, p.rect);
  // A copy that fills the whole image leaves nothing of the clear: the pass that would clear it is
  // not opened (on a software device it costs as much as the plain clear-and-present frame).
  const bool whole = copied && p.rect[0] == 0 && p.rect[1] == 0 &&
                     p.rect[2] == static_cast<float>(wgpuTextureGetWidth(texture)) &&
                     p.rect[3] == static_cast<float>(wgpuTextureGetHeight(texture));
  WGPUBindGroup bindGroup = direct ? nullptr : gpu::make_copy_bind_group(gpu::resample_for_present(encoder, p.rect));
  WGPURenderPassColorAttachment attachment{};
  attachment.view = view;
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  attachment.loadOp = WGPULoadOp_Clear;
  attachment.storeOp = WGPUStoreOp_Store;
  attachment.clearValue = {0, 0, 0, 0};
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = gfx::wgpu_label("EFB copy render pass");
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &attachment;
  const ScissorBox box = present_scissor(p.rect.data(), surface.width, surface.height);
  const bool shown = p.rect[2] > 0 && p.rect[3] > 0 && box.x1 > box.x0 && box.y1 > box.y0;
  if (!whole) {
    WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &descriptor);
    if (shown && !copied) {
      wgpuRenderPassEncoderSetViewport(pass, p.rect[0], p.rect[1], p.rect[2], p.rect[3], p.rect[4], p.rect[5]);
      wgpuRenderPassEncoderSetScissorRect(pass, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
      if (direct) {
        gpu::draw_direct_present(pass, p.rect);
      } else {
        wgpuRenderPassEncoderSetPipeline(pass, gpu::copy_pipeline());
        wgpuRenderPassEncoderSetBindGroup(pass, 0, bindGroup, 0, nullptr);
        wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
      }
    }
    wgpuRenderPassEncoderEnd(pass);
    wgpuRenderPassEncoderRelease(pass);
  }
  if (bindGroup != nullptr) wgpuBindGroupRelease(bindGroup);
  CopiedBox copiedBox;
  if (shown && copied && gpu::copy_direct_present(encoder, texture, p.rect)) {
    copiedBox = {box.x0, box.y0, box.x1, box.y1};
  }

  imgui::draw_over(encoder, texture, view, p.gui);
  // The GUI blends alpha as a + d(1 - a), drawn or composited: over the resampled image's opaque
  // pixels that stays 1, so the copied part counts as opaque under the GUI too.
  return copiedBox;
}

void on_no_image(uint32_t status) {
  switch (status) {
    case WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal:
    case WGPUSurfaceGetCurrentTextureStatus_Outdated:
      log(kPresentLog, LogLevel::Info, "Surface texture is {}, reconfiguring swapchain", status_name(status));
      window::post_user_event(1);
      break;
    case WGPUSurfaceGetCurrentTextureStatus_Timeout:
      log(kPresentLog, LogLevel::Warning, "Surface texture acquisition timed out");
      break;
    case WGPUSurfaceGetCurrentTextureStatus_Lost:
      log(kPresentLog, LogLevel::Warning, "Surface texture is {}, releasing surface", status_name(status));
      gpu::release_surface_when_idle();
      break;
    case WGPUSurfaceGetCurrentTextureStatus_Error:
      log(kPresentLog, LogLevel::Warning, "Surface texture is {}, dropping surface", status_name(status));
      gpu::release_surface();
      break;
    default:
      if (window::is_presentable()) {
        log(kPresentLog, LogLevel::Error, "Failed to get surface texture: {}", status_name(status));
      } else {
        gpu::release_surface_when_idle();
      }
      break;
  }
}

void present(PresentPayload& p, WGPUCommandEncoder encoder, std::vector<std::function<void()>> callbacks) {
  gfx::Ref<WGPUTexture> texture;
  gfx::Ref<WGPUTextureView> view;
  uint32_t status = WGPUSurfaceGetCurrentTextureStatus_Error;
  if (window::is_presentable() && gpu::surface() != nullptr) {
    WGPUSurfaceTexture current{};
    wgpuSurfaceGetCurrentTexture(gpu::surface(), &current);
    status = current.status;
    texture = gfx::Ref<WGPUTexture>::adopt(current.texture);
    if (status == WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal && texture && !take_injected_view_failure()) {
      view = gfx::Ref<WGPUTextureView>::adopt(wgpuTextureCreateView(texture.get(), nullptr));
    }
    if (!view) {
      // Without a view nothing was drawn into the image: it is not presented, and an optimal
      // status whose view failed is reported as an error.
      texture.reset();
    }
  }
  std::shared_ptr<PresentCaptureReadback> capture;
  if (texture && view) {
    const CopiedBox copied = encode_present(encoder, texture.get(), view.get(), p);
    if (p.capture.callback != nullptr && (gpu::surface_configuration().usage & WGPUTextureUsage_CopySrc) != 0) {
      capture = record_capture(encoder, texture.get(), view.get(), p.capture, copied);
    }
  } else if (!gpu::headless()) {
    log(kPresentLog, LogLevel::Info, "Skipping present; window not presentable");
  }
  WGPUCommandBufferDescriptor bufferDescriptor{};
  bufferDescriptor.label = gfx::wgpu_label("Redraw command buffer");
  WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, &bufferDescriptor);
  wgpuQueueSubmit(gpu::queue(), 1, &commands);
  wgpuCommandBufferRelease(commands);

  if (capture) {
    WGPUBufferMapCallbackInfo callback{};
    callback.mode = WGPUCallbackMode_AllowSpontaneous;
    callback.callback = &on_capture_mapped;
    callback.userdata1 = new std::shared_ptr<PresentCaptureReadback>(capture);
    wgpuBufferMapAsync(capture->lease.buffer.get(), WGPUMapMode_Read, 0,
                       uint64_t(capture->bytesPerRow) * capture->rows, callback);
  } else if (p.capture.callback != nullptr) {
    // Accepted, but there was nothing to read: the caller still hears about it.
    p.capture.callback(p.capture.user, nullptr, 0, 0, 0, 0);
  }

  if (texture && gpu::surface() != nullptr) {
    if (const NimbusPrePresentCallback pre = g_pre_present.load()) {
      pre(p.tag);
    }
    if (window::is_presentable()) {
      wgpuSurfacePresent(gpu::surface());
      if (const NimbusPostPresentCallback post = g_post_present.load()) {
        post();
      }
    } else {
      log(kPresentLog, LogLevel::Warning, "Surface present failed");
      gpu::release_surface_when_idle();
    }
  } else if (gpu::surface() != nullptr) {
    on_no_image(status);
  }
  for (auto& callback : callbacks) {
    callback();
  }
  imgui::retire(std::move(p.gui));
}

}  // namespace

ScissorBox present_scissor(const float rect[4], uint32_t surfaceWidth, uint32_t surfaceHeight) {
  const auto clamp = [](double v, uint32_t limit) {
    if (!std::isfinite(v)) {
      return 0u;
    }
    return static_cast<uint32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
  };
  return {clamp(std::floor(rect[0]), surfaceWidth), clamp(std::floor(rect[1]), surfaceHeight),
          clamp(std::ceil(double(rect[0]) + rect[2]), surfaceWidth),
          clamp(std::ceil(double(rect[1]) + rect[3]), surfaceHeight)};
}

void end_frame() {
  const LayerServices& svc = services();
  call_hook(svc.fifo_flush_and_wait);
  call_hook(svc.fifo_end_frame);
  call_hook(svc.end_texture_frame);
  gfx::finish();
  auto payload = std::make_shared<PresentPayload>();
  payload->gui = imgui::take_draw_data();
  const WGPUSurfaceConfiguration& surface = gpu::surface_configuration();
  payload->rect = gpu::present_rect(surface.width, surface.height, gpu::render_width(), gpu::render_height());
  {
    std::lock_guard lock(g_capture_lock);
    payload->capture = std::exchange(g_capture, CaptureRequest{});
  }
  payload->tag = g_frame_tag.exchange(0);
  gfx::end_frame([payload](WGPUCommandEncoder encoder, std::vector<std::function<void()>> callbacks) {
    present(*payload, encoder, std::move(callbacks));
  });
}

void set_present_callbacks(NimbusPrePresentCallback pre, NimbusPostPresentCallback post) {
  g_pre_present.exchange(pre);
  g_post_present.exchange(post);
}

void set_frame_tag(uint64_t tag) { g_frame_tag.exchange(tag); }

void inject_surface_view_failures(uint32_t count) { g_injected_view_failures.store(count); }

void release_capture_buffers() {
  g_capture_buffers.release();
  g_capture_sampler.release();
  g_capture_converter.release();
}

bool request_present_capture(NimbusCaptureCallback callback, void* user, uint32_t width, uint32_t height, bool nv12) {
  if (callback == nullptr || (gpu::surface_configuration().usage & WGPUTextureUsage_CopySrc) == 0) {
    return false;
  }
  std::lock_guard lock(g_capture_lock);
  if (g_capture.callback != nullptr) {
    return false;
  }
  g_capture = {callback, user, width, height, nv12};
  return true;
}

void widen_present_capture() {
  std::lock_guard lock(g_capture_lock);
  g_capture.width = 0;
  g_capture.height = 0;
  g_capture.nv12 = false;
}

}  // namespace nimbus
