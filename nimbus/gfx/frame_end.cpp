// The end of a frame's recording: the final pass, closing the packet with its statistics, the
// draw budget, and the reset at shutdown.
#include <cstdio>
#include <cstdlib>

#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/log.h"
#include "nimbus/services.h"

namespace nimbus::gfx {
namespace {

// Ends a frame's recording in two steps that must come in order. finish pads the uniform bytes and
// seals the open pass; close_frame_packet then fills in the statistics, asks for larger staging
// windows where needed, and hands the packet and its slot to the caller while clearing both from
// the shared recording state. During the frame, frame_draw_budget tells callers whether a draw
// still fits the staging windows. reset_recording_state returns the shared state to idle.
constexpr Logger kFrameEndLog{"nimbus::gfx"};

// NIMBUS_BIGDRAWS: read once, at the first frame close; defined (any value) prints the line.
bool big_draws_enabled() {
  static const bool enabled = std::getenv("NIMBUS_BIGDRAWS") != nullptr;
  return enabled;
}

}  // namespace

void finish() {
  RecordingState& s = recording_state();
  if (s.currentPacket == nullptr) {
    return;
  }
  if (s.offscreenActive) {
    log_fatal(kFrameEndLog, "finish called while offscreen rendering is active");
  }
  // finish leaves currentPass at kNoPass, so a second call in the same frame stops here and the
  // padding below is not added twice.
  if (s.currentPass >= s.currentPacket->passes.size()) {
    return;
  }
  // The last uniform offset needs its whole binding window inside the copied range.
  RawBuffer& uniforms = s.currentPacket->uniforms;
  uniforms.reserve(uniforms.size + kUniformBindingSize, false);
  uniforms.size += kUniformBindingSize;
  // The padding and this flag come before seal_pass, because an op carries the buffer fill levels
  // of its making and a pass is not changed once handed over.
  s.currentPacket->passes[s.currentPass].finalPass = true;
  seal_pass(s.currentPass);
  s.currentPass = kNoPass;
}

std::pair<detail::FramePacket*, uint64_t> close_frame_packet() {
  RecordingState& s = recording_state();
  if (s.offscreenActive) {
    log_fatal(kFrameEndLog, "end_frame called while offscreen rendering is active");
  }
  if (s.currentPacket != nullptr && s.currentPass < s.currentPacket->passes.size()) {
    log_fatal(kFrameEndLog, "end_frame called before finish finalized the current render pass");
  }
  detail::FramePacket* packet = s.currentPacket;
  if (packet != nullptr) {
    packet->statistics = {s.drawCount,
                          s.mergedCount,
                          static_cast<uint32_t>(packet->vertices.size),
                          static_cast<uint32_t>(packet->uniforms.size),
                          static_cast<uint32_t>(packet->indices.size),
                          static_cast<uint32_t>(packet->storage.size),
                          static_cast<uint32_t>(packet->uploadData.size)};
    // A frame that filled more than half of a window lets the next frames have twice as much.
    const RawBuffer* buffers[kStagingWindowCount] = {&packet->vertices, &packet->uniforms, &packet->indices,
                                                     &packet->storage, &packet->uploadData};
    // The loop index doubles as the window number, so the array above must keep the order of the
    // window constants. The request is twice the bytes used, not twice the window: 6 MiB used in
    // an 8 MiB window asks for 12 MiB, while 4 MiB used asks for nothing.
    for (uint32_t w = 0; w < kStagingWindowCount; ++w) {
      if (!buffers[w]->owned && buffers[w]->size * 2 > buffers[w]->capacity) {
        request_window_growth(w, buffers[w]->size * 2);
      }
    }
    if (big_draws_enabled()) {
      std::fprintf(stderr, "[nimbus] frame: %u draws (%u merged), verts %zu, uniforms %zu, indices %zu, storage %zu\n",
                   s.drawCount, s.mergedCount, static_cast<size_t>(packet->vertices.size),
                   static_cast<size_t>(packet->uniforms.size), static_cast<size_t>(packet->indices.size),
                   static_cast<size_t>(packet->storage.size));
    }
  }
  call_hook(services().gx_clear_vertex_array_caches);
  const uint64_t slot = s.currentSlot;
  s.currentPacket = nullptr;
  s.currentSlot = 0;
  return {packet, slot};
}

// Judges one draw before it is recorded and reserves nothing. A need is the current fill plus the
// draw's bytes plus fixed headroom. With 1,000,000 bytes of vertex room, 990,000 filled and 12,000
// wanted, the need is 1,003,024: growth to 2,006,048 is requested and the result is false.
bool frame_draw_budget(uint64_t vertexBytes, uint64_t indexBytes, uint64_t storageBytes) {
  RecordingState& s = recording_state();
  const detail::FramePacket* packet = s.currentPacket;
  if (packet == nullptr) {
    return true;
  }
  struct Need {
    uint32_t window;
    const RawBuffer& buffer;
    uint64_t bytes;
  };
  const Need needs[] = {{kVertices, packet->vertices, packet->vertices.size + vertexBytes + 1024},
                        {kUniforms, packet->uniforms, packet->uniforms.size + 8192},
                        {kIndices, packet->indices, packet->indices.size + indexBytes + 65536},
                        {kStorage, packet->storage, packet->storage.size + storageBytes + 65536}};
  bool over = false;
  // The loop does not stop at the first shortage, so each window that is short asks for its growth
  // in the same call.
  for (const Need& need : needs) {
    // A packet recorded without a GPU has growable heap buffers: the window's size applies there.
    const uint64_t room = need.buffer.owned ? window_size(need.window) : need.buffer.capacity;
    if (need.bytes > room) {
      over = true;
      request_window_growth(need.window, need.bytes * 2);
    }
  }
  if (!over) {
    return true;
  }
  if (s.budgetWarnedPacket != packet) {
    s.budgetWarnedPacket = packet;
    std::fprintf(stderr, "[nimbus] frame over its draw budget (verts %zu, uniforms %zu, indices %zu): dropping draws\n",
                 static_cast<size_t>(packet->vertices.size), static_cast<size_t>(packet->uniforms.size),
                 static_cast<size_t>(packet->indices.size));
  }
  return false;
}

void reset_recording_state() {
  drop_held_transfers();
  RecordingState& s = recording_state();
  for (auto& pool : s.snapshotPools) {
    pool.sets.clear();
    // The count goes back to zero together with the emptied list; a count left above the list's
    // size would make acquire_pass_snapshot index past its end.
    pool.inUse = 0;
  }
  s.currentPass = kNoPass;
  s.offscreenTargets.clear();
  s.offscreenColor = TextureHandle{};
  s.offscreenDepth = TextureHandle{};
  s.suspendedPass.reset();
  s.offscreenActive = false;
  s.currentPacket = nullptr;
  s.currentSlot = 0;
  s.normalTargetRequested = false;
  s.budgetWarnedPacket = nullptr;
}

}  // namespace nimbus::gfx
