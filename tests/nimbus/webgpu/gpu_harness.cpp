// Test helpers for WebGPU on the pinned Dawn: device set-up, error capture, shaders and read-back.
#include "tests/nimbus/webgpu/gpu_harness.h"

#include <cstring>

#include <fmt/format.h>

#include "nimbus/webgpu/software_adapter.h"

namespace nimbus::webgpu::test {

namespace {

// Only a guard against a device that never answers: lavapipe under a sanitizer on a loaded machine
// takes well over 5 s for one MSAA read-back.
constexpr uint64_t kWaitNs = 120'000'000'000ull;

}  // namespace

// Null data is tested first, because it may come with any length, WGPU_STRLEN included, and
// std::string cannot be built from a null pointer. WGPU_STRLEN marks zero-terminated text; with
// any other length the text need not be terminated, so exactly that many bytes are copied.
std::string ToString(WGPUStringView view) {
  if (view.data == nullptr) {
    return {};
  }
  return view.length == WGPU_STRLEN ? std::string(view.data) : std::string(view.data, view.length);
}

// The view borrows `text` without copying it, so the characters must stay alive until the call
// that takes the view has read them.
WGPUStringView View(const char* text) { return {text, WGPU_STRLEN}; }

// Builds instance, adapter, device and queue in that order, each from the one before. A failing
// step writes `*error`, which must not be null, and returns nullptr; the half-filled object is
// then destroyed, which works because the destructor tests each handle. On success `*error` is
// left as it was.
std::unique_ptr<TGpu> TGpu::Create(const TGpuOptions& options, std::string* error) {
  std::unique_ptr<TGpu> gpu(new TGpu());
  WGPUInstanceDescriptor instanceDesc = {};
  // Wait passes a non-zero time-out to wgpuInstanceWaitAny, which an instance accepts only with
  // this capability.
  instanceDesc.capabilities.timedWaitAnyEnable = 1;
  gpu->mInstance = wgpuCreateInstance(&instanceDesc);
  if (gpu->mInstance == nullptr) {
    *error = "wgpuCreateInstance returned no instance";
    return nullptr;
  }

  WGPURequestAdapterOptions adapterOptions = {};
  adapterOptions.featureLevel = options.featureLevel;
  adapterOptions.powerPreference = WGPUPowerPreference_HighPerformance;
  adapterOptions.backendType = options.backend;
  struct TAdapterResult {
    WGPUAdapter adapter = nullptr;
    std::string message;
  } adapterResult;
  WGPURequestAdapterCallbackInfo adapterCallback = {};
  // With WaitAnyOnly the callback runs inside Wait, on this thread, so it can fill the local
  // result without a lock.
  adapterCallback.mode = WGPUCallbackMode_WaitAnyOnly;
  adapterCallback.callback = [](WGPURequestAdapterStatus status, WGPUAdapter adapter,
                                WGPUStringView message, void* userdata1, void*) {
    auto* result = static_cast<TAdapterResult*>(userdata1);
    result->adapter = status == WGPURequestAdapterStatus_Success ? adapter : nullptr;
    result->message = fmt::format("status {}: {}", static_cast<int>(status), ToString(message));
  };
  adapterCallback.userdata1 = &adapterResult;
  // Wait has to come first: it runs the callback that fills adapterResult. After a time-out the
  // message is still empty and the error reads just "no adapter: ".
  if (!gpu->Wait(wgpuInstanceRequestAdapter(gpu->mInstance, &adapterOptions, adapterCallback)) ||
      adapterResult.adapter == nullptr) {
    *error = "no adapter: " + adapterResult.message;
    return nullptr;
  }
  // Stored before the checks below, so that their early returns release the adapter through the
  // destructor.
  gpu->mAdapter = adapterResult.adapter;
  if (wgpuAdapterGetInfo(gpu->mAdapter, &gpu->mInfo) != WGPUStatus_Success) {
    *error = "wgpuAdapterGetInfo failed";
    return nullptr;
  }
  // Needs the types just read into mInfo, and comes before the device request so that a refused
  // adapter never gets a device.
  if (!adapter_acceptable(gpu->mInfo.adapterType, gpu->mInfo.backendType,
                          software_adapter_allowed())) {
    *error = fmt::format("adapter {} is a CPU adapter and KVR_PORT_SOFTWARE_GPU does not allow it",
                         gpu->AdapterText());
    return nullptr;
  }

  WGPUDawnTogglesDescriptor toggles = {};
  toggles.chain.sType = WGPUSType_DawnTogglesDescriptor;
  toggles.enabledToggleCount = options.deviceToggles.size();
  toggles.enabledToggles = options.deviceToggles.data();
  WGPUDeviceDescriptor deviceDesc = {};
  // The toggles are chained only if there are some. The descriptor points into `options`, which
  // outlives the wait for the device.
  deviceDesc.nextInChain = options.deviceToggles.empty() ? nullptr : &toggles.chain;
  deviceDesc.requiredFeatureCount = options.features.size();
  deviceDesc.requiredFeatures = options.features.data();
  // Spontaneous callbacks may arrive on another thread at any moment, hence the lock around the
  // counter.
  deviceDesc.deviceLostCallbackInfo.mode = WGPUCallbackMode_AllowSpontaneous;
  deviceDesc.deviceLostCallbackInfo.callback = [](WGPUDevice const*, WGPUDeviceLostReason,
                                                  WGPUStringView, void* userdata1, void*) {
    auto* self = static_cast<TGpu*>(userdata1);
    std::lock_guard<std::mutex> lock(self->mLock);
    ++self->mLost;
  };
  // A raw pointer is enough here: the object lives on the heap and keeps its address when the
  // unique_ptr is moved to the caller.
  deviceDesc.deviceLostCallbackInfo.userdata1 = gpu.get();
  // Receives the errors that no open error scope takes, for example one of a type other than the
  // filter given to Capture.
  deviceDesc.uncapturedErrorCallbackInfo.callback = [](WGPUDevice const*, WGPUErrorType type,
                                                       WGPUStringView message, void* userdata1,
                                                       void*) {
    auto* self = static_cast<TGpu*>(userdata1);
    std::lock_guard<std::mutex> lock(self->mLock);
    self->mUncaptured.push_back(fmt::format("type {}: {}", static_cast<int>(type), ToString(message)));
  };
  deviceDesc.uncapturedErrorCallbackInfo.userdata1 = gpu.get();
  struct TDeviceResult {
    WGPUDevice device = nullptr;
    std::string message;
  } deviceResult;
  WGPURequestDeviceCallbackInfo deviceCallback = {};
  deviceCallback.mode = WGPUCallbackMode_WaitAnyOnly;
  deviceCallback.callback = [](WGPURequestDeviceStatus status, WGPUDevice device,
                               WGPUStringView message, void* userdata1, void*) {
    auto* result = static_cast<TDeviceResult*>(userdata1);
    result->device = status == WGPURequestDeviceStatus_Success ? device : nullptr;
    result->message = fmt::format("status {}: {}", static_cast<int>(status), ToString(message));
  };
  deviceCallback.userdata1 = &deviceResult;
  if (!gpu->Wait(wgpuAdapterRequestDevice(gpu->mAdapter, &deviceDesc, deviceCallback)) ||
      deviceResult.device == nullptr) {
    *error = "no device: " + deviceResult.message;
    return nullptr;
  }
  gpu->mDevice = deviceResult.device;
  gpu->mQueue = wgpuDeviceGetQueue(gpu->mDevice);
  return gpu;
}

// Releases in reverse order of creation and skips what Create never reached. The members outlive
// this body, so a loss report that arrives during the event processing below still finds mLock and
// mLost.
TGpu::~TGpu() {
  if (mQueue != nullptr) {
    wgpuQueueRelease(mQueue);
  }
  if (mDevice != nullptr) {
    wgpuDeviceDestroy(mDevice);
    wgpuDeviceRelease(mDevice);
  }
  // The strings in mInfo were allocated by wgpuAdapterGetInfo; a non-null device or vendor string
  // shows that it filled them.
  if (mInfo.device.data != nullptr || mInfo.vendor.data != nullptr) {
    wgpuAdapterInfoFreeMembers(mInfo);
  }
  if (mAdapter != nullptr) {
    wgpuAdapterRelease(mAdapter);
  }
  if (mInstance != nullptr) {
    // Device loss after destruction is reported through the instance; let it finish first.
    wgpuInstanceProcessEvents(mInstance);
    wgpuInstanceRelease(mInstance);
  }
}

std::string TGpu::AdapterText() const {
  return fmt::format("\"{}\" ({}; back end {}, adapter type {})", ToString(mInfo.device),
                     ToString(mInfo.description), static_cast<int>(mInfo.backendType),
                     static_cast<int>(mInfo.adapterType));
}

// True means that the future completed and its callback has run, so what the callback wrote can be
// read. It does not mean that the operation succeeded: callers check the status they stored.
bool TGpu::Wait(WGPUFuture future) {
  WGPUFutureWaitInfo info = {future, 0};
  return wgpuInstanceWaitAny(mInstance, 1, &info, kWaitNs) == WGPUWaitStatus_Success &&
         info.completed != 0;
}

// The scope is popped after `action` returns, so only errors raised by calls made in between are
// caught. When nothing went wrong the message is empty, which is what callers test.
TCapturedError TGpu::Capture(const std::function<void()>& action, WGPUErrorFilter filter) {
  wgpuDevicePushErrorScope(mDevice, filter);
  action();
  TCapturedError result;
  WGPUPopErrorScopeCallbackInfo callback = {};
  callback.mode = WGPUCallbackMode_WaitAnyOnly;
  callback.callback = [](WGPUPopErrorScopeStatus, WGPUErrorType type, WGPUStringView message,
                         void* userdata1, void*) {
    auto* out = static_cast<TCapturedError*>(userdata1);
    out->type = type;
    out->message = ToString(message);
    // Without a newline find gives npos, and substr then keeps the whole message.
    out->message = out->message.substr(0, out->message.find('\n'));
  };
  callback.userdata1 = &result;
  if (!Wait(wgpuDevicePopErrorScope(mDevice, callback))) {
    // A non-empty message keeps a time-out from passing for "no error".
    result.type = WGPUErrorType_Unknown;
    result.message = "error scope did not complete";
  }
  return result;
}

// Faulty WGSL still gives a module handle; the error goes to the open error scope, so call this
// inside Capture to see it. The caller releases the module.
WGPUShaderModule TGpu::CreateShader(const char* wgsl) {
  WGPUShaderSourceWGSL source = {};
  source.chain.sType = WGPUSType_ShaderSourceWGSL;
  source.code = View(wgsl);
  WGPUShaderModuleDescriptor desc = {};
  desc.nextInChain = &source.chain;
  return wgpuDeviceCreateShaderModule(mDevice, &desc);
}

WGPUTexture TGpu::CreateTexture(WGPUTextureFormat format, uint32_t width, uint32_t height,
                                WGPUTextureUsage usage, uint32_t sampleCount) {
  WGPUTextureDescriptor desc = {};
  desc.usage = usage;
  desc.dimension = WGPUTextureDimension_2D;
  desc.size = {width, height, 1};
  desc.format = format;
  desc.mipLevelCount = 1;
  desc.sampleCount = sampleCount;
  return wgpuDeviceCreateTexture(mDevice, &desc);
}

// The texture needs the CopySrc usage. Blocks until the copy is done, since mapping the buffer
// waits for submitted work that uses it.
std::vector<uint8_t> TGpu::ReadTexture(WGPUTexture texture, uint32_t width, uint32_t height) {
  // Rounds up to the multiple of 256 that a texture-to-buffer copy demands: width 4 gives 16 + 255
  // = 271, so 256; width 65 gives 260 + 255 = 515, so 512.
  const uint32_t rowPitch = (width * 4 + 255) / 256 * 256;
  WGPUBufferDescriptor bufferDesc = {};
  bufferDesc.usage = WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead;
  bufferDesc.size = uint64_t{rowPitch} * height;
  WGPUBuffer buffer = wgpuDeviceCreateBuffer(mDevice, &bufferDesc);

  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(mDevice, nullptr);
  WGPUTexelCopyTextureInfo source = {};
  source.texture = texture;
  source.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferInfo destination = {};
  destination.buffer = buffer;
  destination.layout.bytesPerRow = rowPitch;
  destination.layout.rowsPerImage = height;
  WGPUExtent3D size = {width, height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &size);
  WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
  wgpuQueueSubmit(mQueue, 1, &commands);
  // Submitted work keeps what it needs alive, so both handles can go before the copy has run.
  wgpuCommandBufferRelease(commands);
  wgpuCommandEncoderRelease(encoder);

  WGPUMapAsyncStatus mapStatus = WGPUMapAsyncStatus_Error;
  WGPUBufferMapCallbackInfo mapCallback = {};
  mapCallback.mode = WGPUCallbackMode_WaitAnyOnly;
  mapCallback.callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* userdata1, void*) {
    *static_cast<WGPUMapAsyncStatus*>(userdata1) = status;
  };
  mapCallback.userdata1 = &mapStatus;
  std::vector<uint8_t> pixels;
  if (Wait(wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, bufferDesc.size, mapCallback)) &&
      mapStatus == WGPUMapAsyncStatus_Success) {
    const auto* mapped =
        static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer, 0, bufferDesc.size));
    if (mapped != nullptr) {
      pixels.resize(size_t{width} * 4 * height);
      for (uint32_t y = 0; y < height; ++y) {
        // Drops the padding of each row: at width 4, row 1 is read from byte 256 and written to
        // byte 16.
        std::memcpy(&pixels[size_t{y} * width * 4], mapped + size_t{y} * rowPitch, width * 4);
      }
    }
    // Ends the life of `mapped`, so it must follow the copy into `pixels`.
    wgpuBufferUnmap(buffer);
  }
  wgpuBufferRelease(buffer);
  return pixels;
}

// Returns a copy, as Dawn may add to the list once the lock is released. Reports pile up over the
// object's life, so a test compares with an earlier state or expects none at all.
std::vector<std::string> TGpu::UncapturedErrors() {
  std::lock_guard<std::mutex> lock(mLock);
  return mUncaptured;
}

int TGpu::LostCount() {
  std::lock_guard<std::mutex> lock(mLock);
  return mLost;
}

// At width 4, pixel (1, 2) starts at (2 * 4 + 1) * 4 = 36 and needs 40 bytes. An empty vector, as
// a failed ReadTexture returns, gives "<outside>" for every pixel.
std::string PixelText(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y) {
  const size_t at = (size_t{y} * width + x) * 4;
  if (at + 4 > pixels.size()) {
    return "<outside>";
  }
  return fmt::format("{},{},{},{}", pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]);
}

}  // namespace nimbus::webgpu::test
