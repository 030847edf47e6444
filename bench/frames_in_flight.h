// The direct-WebGPU baselines' frames in flight: at most three, as the layer's frame slots and
// staging ring allow, with a count of submissions that did not complete.
#pragma once

#include <cstdint>
#include <deque>

#include <webgpu/webgpu.h>

#include "nimbus/gpu.h"

namespace kvr::bench {

class FramesInFlight {
 public:
  FramesInFlight() = default;
  FramesInFlight(const FramesInFlight&) = delete;
  FramesInFlight& operator=(const FramesInFlight&) = delete;
  ~FramesInFlight() { drain(); }

  // Waits for the oldest frame while three are in flight.
  void make_room() {
    while (m_frames.size() >= 3) {
      wait(m_frames.front());
      m_frames.pop_front();
    }
  }
  // Tracks the work submitted on `queue` so far as one frame.
  void add(WGPUQueue queue) {
    WGPUQueueWorkDoneCallbackInfo callback{};
    callback.mode = WGPUCallbackMode_WaitAnyOnly;
    callback.callback = [](WGPUQueueWorkDoneStatus status, WGPUStringView, void* failures, void*) {
      *static_cast<int64_t*>(failures) += status != WGPUQueueWorkDoneStatus_Success ? 1 : 0;
    };
    callback.userdata1 = &m_failed;
    m_frames.push_back(wgpuQueueOnSubmittedWorkDone(queue, callback));
  }
  // Waits for every frame.
  void drain() {
    for (const WGPUFuture& future : m_frames) wait(future);
    m_frames.clear();
  }
  // Frames whose work failed or whose wait did not complete.
  int64_t failed() const { return m_failed; }

 private:
  void wait(WGPUFuture future) {
    WGPUFutureWaitInfo info{future, 0};
    m_failed += wgpuInstanceWaitAny(nimbus::gpu::instance(), 1, &info, UINT64_MAX) != WGPUWaitStatus_Success ||
                        !info.completed
                    ? 1
                    : 0;
  }

  std::deque<WGPUFuture> m_frames;
  int64_t m_failed = 0;
};

}  // namespace kvr::bench
