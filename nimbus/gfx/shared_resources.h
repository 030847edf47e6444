// The GPU buffers every GX draw of a frame reads (vertex, uniform, index, storage), their two
// bind groups, the device limits, and the layout of a staging buffer, whose windows feed them.
#pragma once

#include <atomic>
#include <cstdint>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/ref.h"

namespace nimbus::gfx {

// Written by initialize and shutdown, which run while no frame is in flight; read elsewhere.
struct SharedResources {
  Ref<WGPUBuffer> vertexBuffer;
  Ref<WGPUBuffer> uniformBuffer;
  Ref<WGPUBuffer> indexBuffer;
  Ref<WGPUBuffer> storageBuffer;
  Ref<WGPUBindGroupLayout> staticBindGroupLayout;
  Ref<WGPUBindGroup> staticBindGroup;
  Ref<WGPUBindGroupLayout> uniformBindGroupLayout;
  Ref<WGPUBindGroup> uniformBindGroup;
  WGPULimits limits{};
  std::atomic<uint32_t> pipelinesPending{0};
  std::atomic<uint32_t> pipelinesCreated{0};
};

SharedResources& shared_resources();

// Each window has the size of the shared buffer it feeds, so offsets need no translation. A
// staging buffer is one WebGPU buffer per window: together they exceed the 256 MiB that a device
// allows per buffer unless more was asked for when it was made. `offset` is the window's place in
// the staging layout; within its own buffer every window starts at 0.
struct StagingWindow {
  uint64_t offset;
  uint64_t size;
};
enum StagingWindowIndex : uint32_t { kVertices = 0, kUniforms = 1, kIndices = 2, kStorage = 3, kUploadData = 4 };
inline constexpr uint32_t kStagingWindowCount = 5;
inline constexpr StagingWindow kVertexWindow{0, 0x4000000};
inline constexpr StagingWindow kUniformWindow{0x4000000, 0x8000000};
inline constexpr StagingWindow kIndexWindow{0xC000000, 0x2000000};
inline constexpr StagingWindow kStorageWindow{0xE000000, 0x2000000};
inline constexpr StagingWindow kUploadWindow{0x10000000, 0x1800000};
inline constexpr uint32_t kStagingBufferCount = 5;
inline constexpr uint32_t kFrameSlotCount = 2;
// The uniform binding's window at each dynamic offset.
inline constexpr uint32_t kUniformBindingSize = 3840;

inline constexpr StagingWindow kStagingWindows[kStagingWindowCount] = {kVertexWindow, kUniformWindow, kIndexWindow,
                                                                       kStorageWindow, kUploadWindow};

// Window sizes grow with use. A window, and the shared buffer it feeds, starts at a sixteenth of
// its size in the layout above and doubles (up to that size) when a frame fills more than half of
// it, when the draw budget had to drop draws, or when an upload did not fit. Growth takes effect at
// the next frame begin, once the render worker has run dry: the shared buffers and their bind
// groups are made anew then, and each staging buffer is made anew when it is next taken. WebGPU's
// Null back end holds at most 512 MiB and never draws anything, so there windows stay a sixteenth.
//
// The current size of window w, which the shared buffer has; any thread.
uint64_t window_size(uint32_t window);
// The largest size window w may grow to on this device.
uint64_t window_limit(uint32_t window);
// Asks that window w hold at least `bytes` from the next frame begin on; any thread.
void request_window_growth(uint32_t window, uint64_t bytes);
// Set by initialize from the adapter: the first size is the layout's size >> startShift, the
// limit the layout's size >> limitShift.
void set_window_shifts(uint32_t startShift, uint32_t limitShift);

// Window w of staging buffer n (0 to 4); null before initialize and after shutdown.
WGPUBuffer staging_buffer(uint64_t n, uint32_t window);

}  // namespace nimbus::gfx
