// Test helpers for WebGPU on the pinned Dawn: device set-up, error capture, shaders and read-back.
#pragma once

#include <webgpu/webgpu.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nimbus::webgpu::test {

std::string ToString(WGPUStringView view);
WGPUStringView View(const char* text);

struct TCapturedError {
  WGPUErrorType type = WGPUErrorType_NoError;
  std::string message;  // first line only: the rest is Dawn's call stack
};

struct TGpuOptions {
  WGPUBackendType backend = WGPUBackendType_Vulkan;
  WGPUFeatureLevel featureLevel = WGPUFeatureLevel_Core;
  std::vector<WGPUFeatureName> features;
  std::vector<const char*> deviceToggles;
};

// One instance, adapter, device and queue. The adapter is refused when it is a CPU adapter and
// KVR_PORT_SOFTWARE_GPU does not allow it (nimbus::webgpu::adapter_acceptable).
class TGpu {
 public:
  static std::unique_ptr<TGpu> Create(const TGpuOptions& options, std::string* error);
  ~TGpu();

  WGPUInstance instance() const { return mInstance; }
  WGPUAdapter adapter() const { return mAdapter; }
  WGPUDevice device() const { return mDevice; }
  WGPUQueue queue() const { return mQueue; }
  const WGPUAdapterInfo& info() const { return mInfo; }
  std::string AdapterText() const;

  // Waits (up to 2 minutes) for a WaitAnyOnly future; false on time-out or error.
  bool Wait(WGPUFuture future);
  // Runs `action` inside a validation (or other) error scope and returns what it caught.
  TCapturedError Capture(const std::function<void()>& action,
                         WGPUErrorFilter filter = WGPUErrorFilter_Validation);
  WGPUShaderModule CreateShader(const char* wgsl);
  WGPUTexture CreateTexture(WGPUTextureFormat format, uint32_t width, uint32_t height,
                            WGPUTextureUsage usage, uint32_t sampleCount = 1);
  // Copies a single-sample 2D texture (4 bytes per texel) into a buffer and maps it; rows are
  // returned packed (width * 4 bytes). Empty on failure.
  std::vector<uint8_t> ReadTexture(WGPUTexture texture, uint32_t width, uint32_t height);

  // Errors that reached the uncaptured-error callback, and the device-lost reports.
  std::vector<std::string> UncapturedErrors();
  int LostCount();

 private:
  TGpu() = default;
  WGPUInstance mInstance = nullptr;
  WGPUAdapter mAdapter = nullptr;
  WGPUDevice mDevice = nullptr;
  WGPUQueue mQueue = nullptr;
  WGPUAdapterInfo mInfo = {};
  std::mutex mLock;  // guards the two reports below; Dawn may call back from its own threads
  std::vector<std::string> mUncaptured;
  int mLost = 0;
};

// Pixel at (x, y) of a packed RGBA8 read-back as "r,g,b,a".
std::string PixelText(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y);

}  // namespace nimbus::webgpu::test
