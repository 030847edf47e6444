// The graphics core's lifecycle and the hand-off of each recorded frame to the render worker,
// with the staging-buffer ring and the two frame slots. Main thread unless said otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/frame_packet.h"
#include "nimbus/gfx/layout.h"
#include "nimbus/gfx/render_worker.h"

namespace nimbus::gfx {

// Called on the render worker after the frame's ops with the frame's encoder and the callbacks
// to run after submission. Empty: the frame is dropped unsubmitted.
using EndFrameCallback = std::function<void(WGPUCommandEncoder encoder, std::vector<std::function<void()>> callbacks)>;

// After the device and the render targets exist; before the command FIFO.
void initialize();
// Counts initialize calls: what a caller made for one start of the core (its device, its registered
// types) is stale once this has moved on. Read from any thread.
uint64_t start_count();
// After the command FIFO stopped; before the device is released.
void shutdown();
// False only when the staging buffer it took could not be mapped.
bool begin_frame();
// After finish sealed the last pass.
void end_frame(EndFrameCallback callback);

// Frames ended since initialize; 0xFFFFFFFF after shutdown. Read from any thread.
uint32_t frame_counter();
// Tests of what ages by frames set the counter as a clock; nothing else may.
void set_frame_counter(uint32_t value);
void wait_for_render_worker();
RenderTargetLayout default_render_target_layout();
// Depth is reversed throughout the layer: 1 at the near plane.
constexpr bool reversed_depth() { return true; }

// The packet of a frame slot; the recording tests record into these without a GPU.
detail::FramePacket& frame_packet(uint64_t slot);
SlotPool& frame_slot_pool();
SlotPool& staging_pool();

// ---- Staging ring --------------------------------------------------------------------------------

enum class StagingState : uint32_t { Idle = 0, Mapping = 1, Mapped = 2 };

StagingState staging_state(uint64_t index);
void map_staging_buffer(uint64_t index, bool releaseToPool);
// The map callback; `request` is the request record, which it frees.
void on_staging_buffer_mapped(WGPUMapAsyncStatus status, WGPUStringView message, void* request, void* unused);
bool wait_staging_mapped(uint64_t index);
std::optional<uint64_t> acquire_staging_buffer();
// Fault injection for tests: the next `count` acquisitions find their staging buffer unmappable,
// as after a cancelled mapping, so begin_frame refuses those frames.
void inject_staging_map_failures(uint32_t count);
uint64_t acquire_frame_slot();
void wait_briefly(uint64_t nanoseconds);
void enqueue_process_events();
void process_instance_events();

}  // namespace nimbus::gfx
