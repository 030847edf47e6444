/*
 * Copies pixels of the current pass into a GPU buffer and picks them up later, for colour peeks
 * and for screenshots. Each request is a heap Record whose pointer is the encoder task's payload:
 * start_readback fills it, encode_readback creates the buffer and records the copy,
 * on_readback_submitted maps it, and finish_readback delivers the result and deletes the record.
 * Outside a replay a peek returns an answer already at hand. In a replay it goes through a queue
 * of cells with a fixed lag, so results follow call order rather than GPU timing.
 */
#include "port/efb_capture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/ref.h"
#include "nimbus/gfx/core.h"
#include "nimbus/gfx/registry.h"
#include "nimbus/gfx/texture.h"
#include "nimbus/gpu.h"
#include "port/console/os/os_interrupt.h"
#include "port/efb_readback.h"
#include "port/gfx_hooks.h"
#include "port/later_subsystems.h"
#include "platform/malloc_scope.h"
#include "port/replay.h"
#include "port/screenshots.h"

namespace port::capture {
namespace {

using nimbus::gfx::Ref;

// Each round sleeps at most once for 500 microseconds, so 2000 rounds give a late result about a
// second.
constexpr int kLateWaitRounds = 2000;
constexpr std::size_t kMaxAnswers = 4096;

// A replay peek's result. Whoever comes second frees it: the finishing side when the game thread
// has given up waiting, else the game thread.
struct Cell {
  // Both sides leave their mark with an exchange; the one that finds the other's mark there came
  // second and deletes the cell.
  static constexpr std::uint8_t kPending = 0, kDone = 1, kAbandoned = 2;
  std::atomic<std::uint8_t> state{kPending};
  // Needs no lock: it is written before the exchange to kDone and read only after kDone was seen.
  std::uint32_t value = 0;
};

struct Record {
  Ref<WGPUTexture> texture;
  std::uint32_t format = 0;
  Ref<WGPUBuffer> readback;
  std::uint32_t originX = 0, originY = 0, width = 0, rows = 0, pitch = 0;
  bool screenshot = false;
  bool full = false;
  std::uint16_t peekX = 0, peekY = 0;
  Cell* cell = nullptr;
  char file[kMaxScreenshotName + 1] = {};
};

std::mutex gPeekLock;
std::uint32_t gInFlight = 0;
// Keyed by x in the high and y in the low 16 bits, so pixel (2, 3) is 0x00020003.
std::map<std::uint32_t, std::uint32_t> gAnswers;
std::uint32_t gLastDelivered = 0;

// Game thread only.
std::deque<Cell*> gReplayQueue;
// Repeated for peeks made in a display frame, which leave the queue untouched.
std::uint32_t gLastReplayAnswer = 0;

std::atomic<int> gReplayForTests{-1};

bool null_gfx() {
  // Read from the environment once, on the first call; a later change has no effect.
  static const bool set = std::getenv("KVR_PORT_NULLGFX") != nullptr;
  return set;
}

// The payload holds the bytes of a Record pointer, not a Record; any other size gives null.
Record* record_of(const void* payload, std::uint32_t size) {
  Record* r = nullptr;
  if (size == sizeof(r)) std::memcpy(&r, payload, sizeof(r));
  return r;
}

void encode_readback(const nimbus::gfx::TaskContext& context, WGPUCommandEncoder encoder, const void* payload,
                     std::uint32_t size, void*) {
  Record* r = record_of(payload, size);
  // A record left without a buffer is ended as failed by on_readback_submitted, so it is not freed
  // here.
  if (r == nullptr || !r->texture) return;
  WGPUBufferDescriptor d{};
  d.label = {"port EFB readback", WGPU_STRLEN};
  d.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
  d.size = std::uint64_t{r->rows} * r->pitch;
  r->readback = Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(context.device, &d));
  WGPUTexelCopyTextureInfo source{};
  source.texture = r->texture.get();
  source.origin = {r->originX, r->originY, 0};
  source.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferInfo target{};
  target.buffer = r->readback.get();
  target.layout.bytesPerRow = r->pitch;
  target.layout.rowsPerImage = r->rows;
  const WGPUExtent3D extent{r->width, r->rows, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &target, &extent);
}

// Gives alpha in the top byte, then red, green, blue. Hex bytes 11 22 33 44 become 0x44112233 as
// RGBA; as BGRA a little-endian load already yields 0x44332211. Other formats give 0.
std::uint32_t argb_of(const std::uint8_t* p, std::uint32_t format) {
  switch (format) {
    case WGPUTextureFormat_RGBA8Unorm:
    case WGPUTextureFormat_RGBA8UnormSrgb:
      return std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    case WGPUTextureFormat_BGRA8Unorm:
    case WGPUTextureFormat_BGRA8UnormSrgb: {
      std::uint32_t word = 0;
      std::memcpy(&word, p, sizeof(word));
      return word;
    }
    default: return 0;
  }
}

void finish_readback(Record* r, WGPUMapAsyncStatus status) {
  const platform::MallocScope scope;
  const bool ok = status == WGPUMapAsyncStatus_Success && r->readback;
  if (ok) {
    const auto* data = static_cast<const std::uint8_t*>(
        wgpuBufferGetConstMappedRange(r->readback.get(), 0, std::size_t{r->rows} * r->pitch));
    if (data != nullptr && r->screenshot) {
      write_screenshot(r->file, data, r->width, r->rows, r->pitch, r->format, "EFB readback");
    } else if (data != nullptr) {
      const std::uint32_t value = argb_of(data, r->format);
      // Must come before the state exchange below, after which the game thread may read and free
      // the cell.
      if (r->cell != nullptr) r->cell->value = value;
      std::lock_guard lock(gPeekLock);
      gLastDelivered = value;
      // Drops the whole map once it is over the limit, so it peaks at 4097 entries; forgotten
      // pixels fall back to gLastDelivered.
      if (gAnswers.size() > kMaxAnswers) gAnswers.clear();
      gAnswers[std::uint32_t{r->peekX} << 16 | r->peekY] = value;
    }
    wgpuBufferUnmap(r->readback.get());
  } else if (r->screenshot) {
    std::fprintf(stderr, "[port] screenshot %s: readback failed (%d)\n", r->file, static_cast<int>(status));
  }
  // Screenshots are not counted. A failed peek gives its slot back too, or eight failures would
  // stop all later peeks outside replays.
  if (!r->screenshot) {
    std::lock_guard lock(gPeekLock);
    if (gInFlight > 0) --gInFlight;
  }
  // Marks the cell done on failure as well, with its value still 0, so a waiting peek need not use
  // up its rounds. If the game thread had already given up, the cell is freed here.
  if (Cell* cell = r->cell; cell != nullptr && cell->state.exchange(Cell::kDone) == Cell::kAbandoned) delete cell;
  delete r;
}

void on_buffer_mapped(WGPUMapAsyncStatus status, WGPUStringView, void* user, void*) {
  finish_readback(static_cast<Record*>(user), status);
}

void on_readback_submitted(const nimbus::gfx::CompletionContext&, const void* payload, std::uint32_t size, void*) {
  Record* r = record_of(payload, size);
  if (r == nullptr) return;
  // The copy is submitted, so the snapshot reference can go. Mapping waits until now because
  // WebGPU rejects a submit that uses a mapped buffer.
  r->texture.reset();
  if (!r->readback) {
    finish_readback(r, WGPUMapAsyncStatus_Error);
    return;
  }
  // The callback may run on another thread and delete the record before this returns, so r must
  // not be touched afterwards.
  map_for_read(r->readback.get(), std::size_t{r->rows} * r->pitch, on_buffer_mapped, r);
}

// On true the engine owns the record.
bool start_readback(Record* r, std::uint16_t x, std::uint16_t y) {
  // Screenshots are allowed in a display frame; peeks are not.
  if (null_gfx() || nimbus::gfx::offscreen_active() || (!r->screenshot && efb::in_display_frame())) return false;
  nimbus::gfx::ResolveOptions options;
  options.color = true;
  options.resolveMultisampled = !r->screenshot;
  nimbus::gfx::ResolvedPass pass;
  if (!nimbus::gfx::resolve_pass(options, pass) || !pass.colorTexture || pass.width == 0 || pass.height == 0) {
    return false;
  }
  r->texture = pass.colorTexture;
  r->format = pass.colorFormat;
  const std::uint32_t w = pass.width;
  const std::uint32_t h = pass.height;
  const FrameGeometry g = frame_geometry();
  if (!r->screenshot) {
    // Maps the centre of the logical pixel to a snapshot texel: x = 100 at logical width 640 and
    // snapshot width 1280 gives 100.5 * 1280 / 640 = 201. The clamp keeps out-of-range peeks on
    // the last column.
    r->originX = std::min<std::uint32_t>((x + 0.5) * w / g.logical_width, w - 1);
    r->originY = std::min<std::uint32_t>((y + 0.5) * h / g.logical_height, h - 1);
    r->width = 1;
    r->rows = 1;
    r->peekX = x;
    r->peekY = y;
  } else {
    r->width = w;
    r->rows = h;
    if (!r->full) {
      // Scales the visible area to the snapshot: width 1280, fb_width 608 and logical_width 640
      // give 1216. The result stays between 1 and the snapshot width, since an empty copy would
      // yield no image.
      r->width = std::max<std::uint32_t>(1, std::min<std::uint32_t>(w, w * g.fb_width / g.logical_width));
      r->rows = std::max<std::uint32_t>(1, std::min<std::uint32_t>(h, h * g.fb_height / g.logical_height));
    }
  }
  // Four bytes per texel. WebGPU wants bytesPerRow in multiples of 256 here, so the pitch can
  // exceed the row's own bytes and readers must step by it.
  r->pitch = nimbus::gfx::copy_row_pitch(r->width * 4);
  static CoreTaskType taskType(nimbus::gfx::EncoderTaskTypeDesc{"port EFB readback", encode_readback, nullptr,
                                                                 on_readback_submitted});
  // On false the caller still owns the record and has to delete it.
  return nimbus::gfx::push_encoder_task(taskType.handle(), &r, sizeof(r));
}

// Never waits: it starts a readback if a slot is free and returns what earlier ones delivered, so
// the value may be some frames old.
std::uint32_t peek_outside_replay(std::uint16_t x, std::uint16_t y) {
  bool start = false;
  {
    std::lock_guard lock(gPeekLock);
    // The slot is taken before the start, as the readback may finish on another thread and give it
    // back before start_readback returns.
    if (gInFlight < kMaxPeeksInFlight) {
      ++gInFlight;
      start = true;
    }
  }
  if (start) {
    auto* r = new Record;
    if (!start_readback(r, x, y)) {
      delete r;
      std::lock_guard lock(gPeekLock);
      --gInFlight;
    }
  }
  std::lock_guard lock(gPeekLock);
  const auto it = gAnswers.find(std::uint32_t{x} << 16 | y);
  // A pixel without an answer gets the last value delivered for any pixel, or 0 before the first.
  return it != gAnswers.end() ? it->second : gLastDelivered;
}

// Each peek is answered by the one made three calls earlier, waited for when it is late.
std::uint32_t peek_in_replay(std::uint16_t x, std::uint16_t y) {
  if (efb::in_display_frame()) return gLastReplayAnswer;
  auto* cell = new Cell;
  auto* r = new Record;
  r->cell = cell;
  {
    std::lock_guard lock(gPeekLock);
    // kMaxPeeksInFlight is not applied here: skipping a readback because of GPU load would make
    // the answers depend on timing.
    ++gInFlight;
  }
  if (!start_readback(r, x, y)) {
    delete r;
    std::lock_guard lock(gPeekLock);
    --gInFlight;
    // The failed peek still takes its place in the queue, answered with 0, so the lag stays the
    // same for later peeks.
    cell->state.store(Cell::kDone);
  }
  gReplayQueue.push_back(cell);
  std::uint32_t value = 0;
  // The first three peeks return 0; the fourth pushes the size to 4 and gets the first one's
  // answer.
  if (gReplayQueue.size() >= 4) {
    Cell* oldest = gReplayQueue.front();
    gReplayQueue.pop_front();
    for (int i = 0; i < kLateWaitRounds && oldest->state.load() != Cell::kDone; ++i) {
      // Gives WebGPU a chance to run the map callback, which may not happen while this thread only
      // sleeps.
      wgpuInstanceProcessEvents(nimbus::gpu::instance());
      if (oldest->state.load() != Cell::kDone) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // An exchange, not a load, so a result arriving just after the last check is still used and
    // exactly one side frees the cell.
    if (oldest->state.exchange(Cell::kAbandoned) == Cell::kDone) {
      value = oldest->value;
      delete oldest;
    } else {
      std::fprintf(stderr, "[port] GXPeekARGB result late: replays may drift (w9)\n");
    }
  }
  gLastReplayAnswer = value;
  return value;
}

}  // namespace

bool replay_active() {
  const int forced = gReplayForTests.load();
  return forced >= 0 ? forced != 0 : replay::is_active();
}

// True means only that the copy was queued. The file is written in finish_readback, and a failed
// mapping is reported on stderr, not to the caller.
bool request_screenshot(const char* file, bool full) {
  if (!screenshot_name_fits(file)) return false;
  const platform::MallocScope scope;
  auto* r = new Record;
  r->screenshot = true;
  r->full = full;
  std::memcpy(r->file, file, std::strlen(file) + 1);
  if (!start_readback(r, 0, 0)) {
    delete r;
    return false;
  }
  return true;
}

bool take_screenshot(const char* file) { return request_screenshot(file, false); }

std::uint32_t peeks_in_flight() {
  std::lock_guard lock(gPeekLock);
  return gInFlight;
}

void reset_for_tests() {
  const platform::MallocScope scope;
  while (!gReplayQueue.empty()) {
    Cell* cell = gReplayQueue.front();
    gReplayQueue.pop_front();
    // A readback still under way finds kAbandoned and frees its cell itself. gInFlight is left
    // alone for the same reason: those readbacks will still count it down.
    if (cell->state.exchange(Cell::kAbandoned) == Cell::kDone) delete cell;
  }
  gLastReplayAnswer = 0;
  std::lock_guard lock(gPeekLock);
  gAnswers.clear();
  gLastDelivered = 0;
}

void set_replay_for_tests(int active) { gReplayForTests.store(active); }

}  // namespace port::capture

namespace port::screenshot {
bool save_efb(const char* file) { return capture::take_screenshot(file); }
}  // namespace port::screenshot

// The alpha mode is applied on the way out, so stored answers stay raw. With a null color the peek
// is still made, which keeps the replay queue in step.
extern "C" void GXPeekARGB(std::uint16_t x, std::uint16_t y, std::uint32_t* color) {
  const int token = port::efb::begin_host_wait();
  const platform::MallocScope scope;
  const std::uint32_t value = port::capture::replay_active() ? port::capture::peek_in_replay(x, y)
                                                             : port::capture::peek_outside_replay(x, y);
  if (color != nullptr) *color = port::apply_peek_alpha_mode(value);
  OSEndHostWait(token);
}

namespace port::capture {

void map_for_read(WGPUBuffer buffer, std::size_t size, WGPUBufferMapCallback done, void* user) {
  WGPUBufferMapCallbackInfo callback{};
  callback.mode = WGPUCallbackMode_AllowSpontaneous;
  callback.callback = done;
  callback.userdata1 = user;
  wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, size, callback);
}

std::uint64_t CoreTaskType::handle() {
  std::lock_guard lock(mLock);
  const std::uint64_t start = nimbus::gfx::start_count();
  // Handles from before a core restart are void, so a changed start count forces a new
  // registration. The lock keeps two threads from registering twice.
  if (mHandle == 0 || mStart != start) {
    mHandle = nimbus::gfx::register_encoder_task_type(mDesc);
    mStart = start;
  }
  return mHandle;
}

}  // namespace port::capture
