// The direct-WebGPU baselines' frames: a pass over the layer's scene targets, and the frames in
// flight, at most three as the layer's frame slots and staging ring allow, with a count of
// submissions that did not complete.
#pragma once

#include <cstdint>
#include <deque>

#include <webgpu/webgpu.h>

#include "nimbus/gpu.h"
#include "tests/nimbus/gpu_readback.h"

namespace kvr::bench {

// A pass that clears the layer's scene colour and depth, with the 640 x 480 viewport.
inline WGPURenderPassEncoder begin_scene_pass(WGPUCommandEncoder encoder) {
  WGPURenderPassColorAttachment color{};
  color.view = nimbus::gpu::scene_color().view;
  color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  color.loadOp = WGPULoadOp_Clear;
  color.storeOp = WGPUStoreOp_Store;
  WGPURenderPassDepthStencilAttachment depth{};
  depth.view = nimbus::gpu::scene_depth().view;
  depth.depthLoadOp = WGPULoadOp_Clear;
  depth.depthStoreOp = WGPUStoreOp_Store;
  depth.depthClearValue = 0.0f;
  WGPURenderPassDescriptor pass{};
  pass.colorAttachmentCount = 1;
  pass.colorAttachments = &color;
  pass.depthStencilAttachment = &depth;
  WGPURenderPassEncoder encoderPass = wgpuCommandEncoderBeginRenderPass(encoder, &pass);
  wgpuRenderPassEncoderSetViewport(encoderPass, 0, 0, 640, 480, 0, 1);
  return encoderPass;
}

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
  // Submits the frame's commands on the layer's queue, releases the encoder and tracks the frame.
  void submit(WGPUCommandEncoder encoder) {
    nimbus::test::submit(encoder);
    add(nimbus::gpu::queue());
  }
  // Waits for every frame.
  void drain() {
    for (const WGPUFuture& future : m_frames) wait(future);
    m_frames.clear();
  }
  // Frames whose work failed or whose wait did not complete.
  int64_t failed() const { return m_failed; }

 private:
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
