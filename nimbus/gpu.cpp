// WebGPU instance, adapter and device bring-up on Dawn, with toggles, limits, features, the blob
// cache hooks and the error, loss and logging callbacks.
#include "nimbus/gpu.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "nimbus/log.h"
#include "nimbus/services.h"
#include "nimbus/webgpu/software_adapter.h"
#include "nimbus/window.h"

namespace nimbus::gpu {
namespace {

// Brings WebGPU up in a fixed order (instance, surface or headless mode, adapter, device, queue,
// then surface configuration and pipelines) and tears it down again. Handles live in file-level
// globals that the small accessors return. Adapter and device requests are asynchronous but are
// waited for here: a PendingRequest record carries the result from the callback to the waiter and
// settles who owns a handle that arrives late. A failed attempt keeps the instance, so the next
// back end can be tried on it. g_initialized decides whether device errors and loss are fatal or
// only warnings.
constexpr Logger kGpuLog{"nimbus::gpu"};
// Five seconds in nanoseconds. The adapter and device requests each get the full time, so one back
// end can take up to about ten seconds of waiting before it fails.
constexpr uint64_t kRequestTimeoutNs = 5000000000ull;
constexpr uint32_t kUndefined32 = WGPU_LIMIT_U32_UNDEFINED;
constexpr uint64_t kUndefined64 = WGPU_LIMIT_U64_UNDEFINED;

// Written on the main thread before g_initialized is set, read afterwards.
WGPUInstance g_instance = nullptr;
// Holds one owned reference. It is released when a newer adapter replaces it, when a software
// adapter is turned down, and in shutdown.
WGPUAdapter g_adapter = nullptr;
// Its strings belong to Dawn and must go back through wgpuAdapterInfoFreeMembers;
// g_have_adapter_info records whether there are any to give back.
WGPUAdapterInfo g_adapter_info{};
bool g_have_adapter_info = false;
WGPUDevice g_device = nullptr;
WGPUQueue g_queue = nullptr;
// Atomic because Dawn may run the error and loss callbacks on another thread. Set as the last step
// of initialize and cleared as the first of shutdown, so errors during bring-up and teardown stay
// warnings.
std::atomic<bool> g_initialized{false};
// The back end the adapter reports, not the one that was asked for.
WGPUBackendType g_adapter_backend = WGPUBackendType_Undefined;
// This flag and the ones below follow the feature list put into the device request, not everything
// the adapter offers. request_device resets them first, so nothing carries over from an earlier
// back end.
bool g_core_features = false;
bool g_bc = false;
bool g_astc = false;
bool g_dual_source = false;
bool g_swizzle = false;
bool g_implicit_sync = false;

// What a device gets per buffer when nothing more is asked for.
constexpr uint64_t kDefaultMaxBufferSize = 256ull << 20;

// Null with length 0 is the API's empty string. Null with WGPU_STRLEN would mean "no value"
// instead, which is the difference text_or_unknown tests for.
WGPUStringView empty_view() { return {nullptr, 0}; }

// Borrows the characters, so the result lives only as long as the WebGPU string. A length of
// WGPU_STRLEN marks null-terminated text that has to be measured; otherwise the length is exact
// and no terminator may be assumed.
std::string_view text_of(WGPUStringView s) {
  if (s.data == nullptr) {
    return {};
  }
  return s.length == WGPU_STRLEN ? std::string_view(s.data) : std::string_view(s.data, s.length);
}

// Only the "no value" form becomes "Unknown"; a present but empty string stays empty.
std::string_view text_or_unknown(WGPUStringView s) {
  if (s.data == nullptr && s.length == WGPU_STRLEN) {
    return "Unknown";
  }
  return text_of(s);
}

// A type outside the four known ones is logged at the most severe level rather than dropped.
LogLevel level_for(WGPULoggingType type) {
  switch (type) {
    case WGPULoggingType_Verbose: return LogLevel::Debug;
    case WGPULoggingType_Info: return LogLevel::Info;
    case WGPULoggingType_Warning: return LogLevel::Warning;
    case WGPULoggingType_Error: return LogLevel::Error;
    default: return LogLevel::Fatal;
  }
}

// Installed once the device exists, so it carries nothing from the instance or adapter steps.
void log_message(WGPULoggingType type, WGPUStringView message, void*, void*) {
  log(kGpuLog, level_for(type), "WebGPU message: {}", text_of(message));
}

// Dawn may call the error and loss callbacks inside another WebGPU call, holding the device lock
// when implicit device synchronisation is on: they only log, and must neither call WebGPU nor wait
// for a thread that does.
void on_uncaptured_error(WGPUDevice const*, WGPUErrorType type, WGPUStringView message, void*, void*) {
  if (g_initialized.load()) {
    log_fatal(kGpuLog, "WebGPU error {}: {}", static_cast<uint32_t>(type), text_of(message));
  }
  log(kGpuLog, LogLevel::Warning, "WebGPU error {}: {}", static_cast<uint32_t>(type), text_of(message));
}

void on_device_lost(WGPUDevice const*, WGPUDeviceLostReason, WGPUStringView message, void*, void*) {
  if (g_initialized.load()) {
    log_fatal(kGpuLog, "Device lost: {}", text_of(message));
  }
  log(kGpuLog, LogLevel::Warning, "Device lost: {}", text_of(message));
}

// Looks the hook up on each call, so the cache service may be absent. A return of 0 tells Dawn
// that nothing was found, and it builds the blob itself.
size_t cache_load(const void* key, size_t keySize, void* value, size_t valueSize, void*) {
  const auto load = services().blob_cache_load;
  return load != nullptr ? load(key, keySize, value, valueSize) : 0;
}

void cache_store(const void* key, size_t keySize, const void* value, size_t valueSize, void*) {
  if (const auto store = services().blob_cache_store) {
    store(key, keySize, value, valueSize);
  }
}

// These two adapt the typed release calls to PendingRequest::Release, which knows handles only as
// void*. Each must be paired with the request of its own kind, as the cast is unchecked.
void release_adapter(void* handle) { wgpuAdapterRelease(static_cast<WGPUAdapter>(handle)); }
void release_device(void* handle) { wgpuDeviceRelease(static_cast<WGPUDevice>(handle)); }

// Runs inside wgpuInstanceWaitAny, or later if that wait ran out of time. It touches no globals:
// the result goes into the record behind `user`, and request_adapter decides whether to install
// it.
void on_adapter(WGPURequestAdapterStatus status, WGPUAdapter adapter, WGPUStringView message, void* user, void*) {
  if (status != WGPURequestAdapterStatus_Success) {
    log(kGpuLog, LogLevel::Warning, "Adapter request failed: {}: {}", request_adapter_status_name(status),
        text_of(message));
  }
  PendingRequest::complete(user, status, status == WGPURequestAdapterStatus_Success, adapter, text_of(message));
}

void on_device(WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message, void* user, void*) {
  if (status != WGPURequestDeviceStatus_Success) {
    log(kGpuLog, LogLevel::Warning, "Device request failed: {}", text_of(message));
  }
  PendingRequest::complete(user, status, status == WGPURequestDeviceStatus_Success, device, text_of(message));
}

// Can be called repeatedly: the flag prevents a second free, and clearing the struct leaves no
// pointers to freed strings for readers of adapter_info().
void free_adapter_info() {
  if (g_have_adapter_info) {
    wgpuAdapterInfoFreeMembers(g_adapter_info);
    g_have_adapter_info = false;
  }
  g_adapter_info = WGPUAdapterInfo{};
}

// Marks each limit as "not specified", which makes the device use the default. A plain zeroed
// struct would instead ask for limits of 0, so a limit added to WGPULimits has to be added here
// too.
WGPULimits undefined_limits() {
  WGPULimits l{};
  l.maxTextureDimension1D = l.maxTextureDimension2D = l.maxTextureDimension3D = l.maxTextureArrayLayers =
      kUndefined32;
  l.maxBindGroups = l.maxBindGroupsPlusVertexBuffers = l.maxBindingsPerBindGroup = kUndefined32;
  l.maxDynamicUniformBuffersPerPipelineLayout = l.maxDynamicStorageBuffersPerPipelineLayout = kUndefined32;
  l.maxSampledTexturesPerShaderStage = l.maxSamplersPerShaderStage = l.maxStorageBuffersPerShaderStage =
      kUndefined32;
  l.maxStorageTexturesPerShaderStage = l.maxUniformBuffersPerShaderStage = kUndefined32;
  l.maxUniformBufferBindingSize = l.maxStorageBufferBindingSize = kUndefined64;
  l.minUniformBufferOffsetAlignment = l.minStorageBufferOffsetAlignment = kUndefined32;
  l.maxVertexBuffers = kUndefined32;
  l.maxBufferSize = kUndefined64;
  l.maxVertexAttributes = l.maxVertexBufferArrayStride = l.maxInterStageShaderVariables = kUndefined32;
  l.maxColorAttachments = l.maxColorAttachmentBytesPerSample = kUndefined32;
  l.maxComputeWorkgroupStorageSize = l.maxComputeInvocationsPerWorkgroup = kUndefined32;
  l.maxComputeWorkgroupSizeX = l.maxComputeWorkgroupSizeY = l.maxComputeWorkgroupSizeZ = kUndefined32;
  l.maxComputeWorkgroupsPerDimension = l.maxImmediateSize = kUndefined32;
  return l;
}

// Validation stays on in debug and test builds, where WebGPU misuse must surface as the layer's
// fatal error; only a release build without tests skips it.
#if defined(NDEBUG) && defined(KVR_NIMBUS_RELEASE_WITHOUT_TESTS)
constexpr bool kSkipValidation = true;
#else
constexpr bool kSkipValidation = false;
#endif

bool create_instance() {
  log(kGpuLog, LogLevel::Info, "Creating WebGPU instance");
  // The descriptors hold plain pointers to this array and to each other, so all of them must stay
  // in scope until wgpuCreateInstance returns.
  const char* enabled[] = {"allow_unsafe_apis"};
  WGPUDawnTogglesDescriptor toggles{};
  toggles.chain.sType = WGPUSType_DawnTogglesDescriptor;
  toggles.enabledToggleCount = 1;
  toggles.enabledToggles = enabled;
  WGPUInstanceDescriptor descriptor{};
  descriptor.nextInChain = &toggles.chain;
  // wgpuInstanceWaitAny accepts a non-zero timeout only when the instance was created with this
  // capability. Both requests depend on it, and a count of 1 is enough because each waits on a
  // single future.
  descriptor.capabilities.timedWaitAnyEnable = 1;
  descriptor.capabilities.timedWaitAnyMaxCount = 1;
  g_instance = wgpuCreateInstance(&descriptor);
  if (g_instance == nullptr) {
    log(kGpuLog, LogLevel::Error, "Failed to create WebGPU instance");
    return false;
  }
  return true;
}

bool request_adapter(WGPUBackendType backend) {
  // Read on the first request and kept for the life of the process; a later change of the variable
  // has no effect.
  static const WGPUPowerPreference power = power_preference_for(std::getenv("NIMBUS_LOW_POWER"));
  WGPUSurface compatible = surface();
  if (compatible != nullptr) {
    // An extra reference keeps the surface alive for the whole request; it is dropped right after
    // the wait, before any of the early returns.
    wgpuSurfaceAddRef(compatible);
  }
  WGPURequestAdapterOptions options{};
  // Compatibility is the lower level, so more adapters qualify. Full core support is then picked
  // up as the CoreFeaturesAndLimits feature in wanted_features.
  options.featureLevel = WGPUFeatureLevel_Compatibility;
  options.powerPreference = power;
  options.forceFallbackAdapter = 0;
  options.backendType = backend;
  // Null when running headless, which leaves the choice of adapter free of any surface.
  options.compatibleSurface = compatible;
  log(kGpuLog, LogLevel::Info,
      "Requesting adapter\n  Feature level: {}\n  Power preference: {}\n  Backend: {}\n  Compatible surface: {}",
      feature_level_name(options.featureLevel), power_preference_name(power), backend_name(backend),
      compatible != nullptr ? "true" : "false");

  WGPURequestAdapterCallbackInfo callback{};
  // With this mode the callback does not run on its own between calls; the wait below is what
  // delivers it.
  callback.mode = WGPUCallbackMode_WaitAnyOnly;
  callback.callback = &on_adapter;
  // Fills userdata1 as a side effect, so it must come before `callback` is passed by value to the
  // request.
  const std::shared_ptr<PendingRequest> pending = PendingRequest::start(&release_adapter, callback.userdata1);
  WGPUFutureWaitInfo wait{};
  wait.future = wgpuInstanceRequestAdapter(g_instance, &options, callback);
  const WGPUWaitStatus status = wgpuInstanceWaitAny(g_instance, 1, &wait, kRequestTimeoutNs);
  if (compatible != nullptr) {
    wgpuSurfaceRelease(compatible);
  }
  // Closes the record. From here on a late callback releases its adapter itself, so the result has
  // to be taken exactly once, whatever the wait returned.
  PendingRequest::Outcome request = pending->finish_wait();
  // Without a callback the status would still be 0, which has no name in the table; Error gives it
  // a meaningful one.
  request.status = request.ran ? request.status : static_cast<uint32_t>(WGPURequestAdapterStatus_Error);
  const bool kept = request.handle != nullptr;
  // A delivered adapter is installed even if the wait reported a failure and the function returns
  // false. That gives the handle an owner, so a later request or shutdown releases it.
  if (kept) {
    if (g_adapter != nullptr) {
      wgpuAdapterRelease(g_adapter);
    }
    g_adapter = static_cast<WGPUAdapter>(request.handle);
  }
  const auto requestStatus = static_cast<WGPURequestAdapterStatus>(request.status);
  if (status != WGPUWaitStatus_Success) {
    if (request.ran) {
      log(kGpuLog, LogLevel::Error, "Failed to create adapter: wait status {}, request status {}, message: {}",
          wait_status_name(status), request_adapter_status_name(requestStatus), request.message);
    } else {
      log(kGpuLog, LogLevel::Error, "Failed to create adapter: wait status {}, request callback did not complete",
          wait_status_name(status));
    }
    return false;
  }
  // The wait can only be trusted together with `ran`: status and message mean nothing until the
  // callback has filled the record.
  if (!request.ran) {
    log(kGpuLog, LogLevel::Error, "Failed to create adapter: request callback did not complete");
    return false;
  }
  if (!kept) {
    log(kGpuLog, LogLevel::Error, "Failed to create adapter: request status {}, message: {}",
        request_adapter_status_name(requestStatus), request.message);
    return false;
  }
  return true;
}

bool request_device() {
  // Limits.
  WGPULimits supported = undefined_limits();
  // `supported` starts out undefined, so a limit that the call leaves untouched reads as "not
  // specified" rather than 0.
  wgpuAdapterGetLimits(g_adapter, &supported);
  WGPULimits limits = required_limits(supported);
  WGPUCompatibilityModeLimits compat{};
  compat.chain.sType = WGPUSType_CompatibilityModeLimits;
  // Compatibility mode counts storage buffers separately for the vertex and fragment stages. Both
  // get the same 2 that required_limits asks for per stage.
  compat.maxStorageBuffersInVertexStage = 2;
  compat.maxStorageTexturesInVertexStage = kUndefined32;
  compat.maxStorageBuffersInFragmentStage = 2;
  compat.maxStorageTexturesInFragmentStage = kUndefined32;
  // `limits` now points at the local `compat`, so neither may go out of scope before the device
  // request has been made.
  limits.nextInChain = &compat.chain;
  log(kGpuLog, LogLevel::Info,
      "Using limits:\n  maxTextureDimension1D: {}\n  maxTextureDimension2D: {}\n  maxTextureDimension3D: {}\n"
      "  maxTextureArrayLayers: {}\n  maxStorageBuffersPerShaderStage: {}\n  minUniformBufferOffsetAlignment: {}\n"
      "  minStorageBufferOffsetAlignment: {}\n  maxImmediateSize: {}",
      limits.maxTextureDimension1D, limits.maxTextureDimension2D, limits.maxTextureDimension3D,
      limits.maxTextureArrayLayers, limits.maxStorageBuffersPerShaderStage, limits.minUniformBufferOffsetAlignment,
      limits.minStorageBufferOffsetAlignment, limits.maxImmediateSize);

  // Features.
  g_core_features = g_bc = g_astc = g_dual_source = g_swizzle = g_implicit_sync = false;
  WGPUSupportedFeatures features{};
  wgpuAdapterGetFeatures(g_adapter, &features);
  // Copies the chosen names into a vector, since the list Dawn returned is freed on the next
  // statement.
  const std::vector<WGPUFeatureName> required =
      wanted_features(std::span<const WGPUFeatureName>(features.features, features.featureCount));
  wgpuSupportedFeaturesFreeMembers(features);
  std::string names;
  for (const WGPUFeatureName feature : required) {
    // The flags are set before the device exists, so they mean something only once request_device
    // has succeeded.
    g_core_features |= feature == WGPUFeatureName_CoreFeaturesAndLimits;
    g_bc |= feature == WGPUFeatureName_TextureCompressionBC;
    g_astc |= feature == WGPUFeatureName_TextureCompressionASTC;
    g_dual_source |= feature == WGPUFeatureName_DualSourceBlending;
    g_implicit_sync |= feature == WGPUFeatureName_ImplicitDeviceSynchronization;
    // The pinned Dawn has no texture component swizzle feature: g_swizzle stays false and
    // texture formats that need a swizzle are converted on upload instead.
    names += "\n  ";
    names += feature_name(feature);
  }
  log(kGpuLog, LogLevel::Info, "Enabling features: {}", names);

  // Toggles and the blob cache.
  std::vector<const char*> enabled = {"use_dxc"};
  if (kSkipValidation) {
    enabled.push_back("skip_validation");
  }
  for (const char* name : {"disable_robustness", "use_user_defined_labels_in_backend", "disable_symbol_renaming",
                           "enable_immediate_error_handling", "gl_allow_context_on_multi_threads"}) {
    enabled.push_back(name);
  }
  const char* disabled[] = {"timestamp_quantization", "use_spirv_reconvergence_mode"};
  WGPUDawnTogglesDescriptor toggles{};
  toggles.chain.sType = WGPUSType_DawnTogglesDescriptor;
  toggles.enabledToggleCount = enabled.size();
  toggles.enabledToggles = enabled.data();
  // Must match the number of entries in `disabled`.
  toggles.disabledToggleCount = 2;
  toggles.disabledToggles = disabled;
  WGPUDawnCacheDeviceDescriptor cache{};
  cache.chain.sType = WGPUSType_DawnCacheDeviceDescriptor;
  cache.isolationKey = empty_view();
  cache.loadDataFunction = &cache_load;
  cache.storeDataFunction = &cache_store;
  // Builds the chain device descriptor, toggles, cache. Without this link Dawn would not see the
  // cache hooks.
  toggles.chain.next = &cache.chain;

  WGPUDeviceDescriptor descriptor{};
  descriptor.nextInChain = &toggles.chain;
  descriptor.label = empty_view();
  descriptor.requiredFeatureCount = required.size();
  descriptor.requiredFeatures = required.data();
  descriptor.requiredLimits = &limits;
  descriptor.defaultQueue.label = empty_view();
  // Loss may be reported at any moment and from any thread, not just while this code waits. The
  // callback therefore reads only the atomic flag and logs.
  descriptor.deviceLostCallbackInfo.mode = WGPUCallbackMode_AllowSpontaneous;
  descriptor.deviceLostCallbackInfo.callback = &on_device_lost;
  descriptor.uncapturedErrorCallbackInfo.callback = &on_uncaptured_error;

  WGPURequestDeviceCallbackInfo callback{};
  callback.mode = WGPUCallbackMode_WaitAnyOnly;
  callback.callback = &on_device;
  const std::shared_ptr<PendingRequest> pending = PendingRequest::start(&release_device, callback.userdata1);
  WGPUFutureWaitInfo wait{};
  wait.future = wgpuAdapterRequestDevice(g_adapter, &descriptor, callback);
  const WGPUWaitStatus status = wgpuInstanceWaitAny(g_instance, 1, &wait, kRequestTimeoutNs);
  const PendingRequest::Outcome request = pending->finish_wait();
  // Same ownership rule as for the adapter: a device that arrived is installed and replaces one
  // left by an earlier attempt, even when the wait itself failed.
  if (request.handle != nullptr) {
    if (g_device != nullptr) {
      wgpuDeviceRelease(g_device);
    }
    g_device = static_cast<WGPUDevice>(request.handle);
  }
  if (status != WGPUWaitStatus_Success) {
    log(kGpuLog, LogLevel::Error, "Failed to create device: {}", wait_status_name(status));
    return false;
  }
  // A refused request needs no log line here, because on_device has already written its message.
  return request.handle != nullptr;
}

}  // namespace

std::shared_ptr<PendingRequest> PendingRequest::start(Release release, void*& userdata) {
  auto request = std::make_shared<PendingRequest>();
  request->mRelease = release;
  // The callback gets a heap-allocated shared_ptr of its own, so the record outlives a waiter that
  // has given up. `complete` deletes it; if the callback never ran, this reference would stay
  // allocated.
  userdata = new std::shared_ptr<PendingRequest>(request);
  return request;
}

void PendingRequest::complete(void* userdata, uint32_t status, bool success, void* handle,
                              std::string_view message) {
  // Takes back the reference made in `start` and frees it on every path. It is declared before the
  // lock on purpose: locals are destroyed in reverse order, so the mutex is unlocked before the
  // record that contains it can go away.
  const std::unique_ptr<std::shared_ptr<PendingRequest>> owned(static_cast<std::shared_ptr<PendingRequest>*>(userdata));
  PendingRequest& request = **owned;
  std::lock_guard lock(request.mLock);
  // Nobody will collect the result any more, so a delivered handle is released here instead of
  // leaking.
  if (request.mAbandoned || request.mOutcome.ran) {
    if (success && handle != nullptr) {
      request.mRelease(handle);
    }
    return;
  }
  request.mOutcome.ran = true;
  request.mOutcome.status = status;
  // Copies the text, because the view passed to a WebGPU callback is valid only while the callback
  // runs.
  request.mOutcome.message = message;
  request.mOutcome.handle = success ? handle : nullptr;
}

PendingRequest::Outcome PendingRequest::finish_wait() {
  std::lock_guard lock(mLock);
  mAbandoned = true;
  // Moves the result out and leaves an empty one behind, so the record no longer refers to a
  // handle that now belongs to the caller.
  return std::exchange(mOutcome, Outcome{});
}

WGPULimits required_limits(const WGPULimits& adapter) {
  WGPULimits limits = undefined_limits();
  // A 0 from the adapter counts as "not reported" and falls back to the default, while a real
  // value such as 16384 is requested in full.
  auto or_undefined = [](uint32_t value) { return value == 0 ? kUndefined32 : value; };
  limits.maxTextureDimension1D = or_undefined(adapter.maxTextureDimension1D);
  limits.maxTextureDimension2D = or_undefined(adapter.maxTextureDimension2D);
  limits.maxTextureDimension3D = or_undefined(adapter.maxTextureDimension3D);
  limits.maxTextureArrayLayers = or_undefined(adapter.maxTextureArrayLayers);
  limits.maxStorageBuffersPerShaderStage = 2;
  // Alignments work the other way round: a smaller value is the stronger demand, and asking for
  // less than the adapter's fails the request. So 256 stays 256, while 16 is raised to 64.
  limits.minUniformBufferOffsetAlignment = std::max<uint32_t>(adapter.minUniformBufferOffsetAlignment, 64);
  limits.minStorageBufferOffsetAlignment = std::max<uint32_t>(adapter.minStorageBufferOffsetAlignment, 16);
  // 64 bytes are what the GX pipelines want; asking for more than the adapter has would fail the
  // device request outright (lavapipe offers 16), so the request is capped at the adapter's value.
  limits.maxImmediateSize = std::min<uint32_t>(adapter.maxImmediateSize, 64);
  // A frame's staging layout (280 MiB) is more than a device allows per buffer by default; the
  // adapter's larger limit lets it be one buffer. The storage bindings (the 64 MiB vertex and
  // 32 MiB storage buffers) fit the default binding size, so that limit is left alone.
  if (adapter.maxBufferSize != kUndefined64 && adapter.maxBufferSize > kDefaultMaxBufferSize) {
    // Raised only above 256 MiB (268435456 bytes): an adapter with 1 GiB gives 1073741824, one
    // with exactly 256 MiB keeps the default. The undefined marker is excluded first because, as
    // the largest 64-bit value, it would pass the size comparison.
    limits.maxBufferSize = adapter.maxBufferSize;
  }
  return limits;
}

std::vector<WGPUFeatureName> wanted_features(std::span<const WGPUFeatureName> supported) {
  std::vector<WGPUFeatureName> wanted;
  for (const WGPUFeatureName feature : supported) {
    // The main thread creates textures and buffers and maps ranges while the render worker (and
    // the pipeline workers) encode and submit: Dawn must lock the device around each call.
    if (feature == WGPUFeatureName_CoreFeaturesAndLimits || feature == WGPUFeatureName_TextureCompressionBC ||
        feature == WGPUFeatureName_TextureCompressionASTC || feature == WGPUFeatureName_DualSourceBlending ||
        feature == WGPUFeatureName_ImplicitDeviceSynchronization) {
      // Only features the adapter listed can get in, since requiring an unsupported one makes the
      // device request fail.
      wanted.push_back(feature);
    }
  }
  return wanted;
}

WGPUPowerPreference power_preference_for(const char* value) {
  // Only the first character counts: "1" and "10" select low power, while "0", "true", an empty
  // value and an unset variable select high performance.
  return value != nullptr && value[0] == '1' ? WGPUPowerPreference_LowPower : WGPUPowerPreference_HighPerformance;
}

WGPUBackendType to_wgpu_backend(Backend backend) {
  switch (backend) {
    case Backend::D3D11: return WGPUBackendType_D3D11;
    case Backend::D3D12: return WGPUBackendType_D3D12;
    case Backend::Metal: return WGPUBackendType_Metal;
    case Backend::Vulkan: return WGPUBackendType_Vulkan;
    case Backend::OpenGL: return WGPUBackendType_OpenGL;
    case Backend::OpenGLES: return WGPUBackendType_OpenGLES;
    case Backend::WebGPU: return WGPUBackendType_WebGPU;
    // Any back end not listed above ends up as Null, which also allows headless running in
    // initialize.
    default: return WGPUBackendType_Null;
  }
}

// On failure it leaves what was already created in the globals. The next call replaces those
// handles and shutdown releases them, so a caller may go from one back end to the next without
// cleaning up GPU state in between.
bool initialize(Backend backend, bool allowSoftwareAdapter) {
  // The instance does not depend on the back end, so later attempts reuse the first one.
  if (g_instance == nullptr && !create_instance()) {
    return false;
  }
  const WGPUBackendType wanted = to_wgpu_backend(backend);
  log(kGpuLog, LogLevel::Info, "Attempting to initialize {}", backend_name(wanted));
  // The Null back end needs no surface: where the window has none to give, it runs headless.
  set_headless(wanted == WGPUBackendType_Null && !window_has_native_handles());
  if (headless()) {
    log(kGpuLog, LogLevel::Info, "The window has no native handles: running headless, nothing is presented");
  } else if (!create_surface()) {
    // The surface has to exist before the adapter request, which passes it on as the compatible
    // surface.
    return false;
  }
  if (!request_adapter(wanted)) {
    return false;
  }

  // wgpuAdapterGetInfo overwrites the struct, so strings from an earlier attempt must be freed
  // first.
  free_adapter_info();
  wgpuAdapterGetInfo(g_adapter, &g_adapter_info);
  g_have_adapter_info = true;
  // Owned copies, so the log text does not depend on when the adapter's strings are freed.
  const std::string deviceText(text_or_unknown(g_adapter_info.device));
  const std::string descriptionText(text_or_unknown(g_adapter_info.description));
  // On Linux a software adapter is what a machine without a GPU has; KVR_PORT_SOFTWARE_GPU=1 lets
  // it through in addition to the configuration's own switch.
  const bool allowSoftware = allowSoftwareAdapter || webgpu::software_adapter_allowed();
  if (!webgpu::adapter_acceptable(g_adapter_info.adapterType, wanted, allowSoftware)) {
    log(kGpuLog, LogLevel::Warning, "Ignoring CPU adapter: {}", deviceText);
    free_adapter_info();
    // Clearing the global along with the release keeps shutdown or the next request from releasing
    // the same reference twice.
    wgpuAdapterRelease(g_adapter);
    g_adapter = nullptr;
    return false;
  }
  g_adapter_backend = g_adapter_info.backendType;
  log(kGpuLog, LogLevel::Info, "Graphics adapter information\n  API: {}\n  Device: {} ({})\n  Driver: {}",
      backend_name(g_adapter_backend), deviceText, adapter_type_name(g_adapter_info.adapterType), descriptionText);

  if (!request_device()) {
    return false;
  }
  WGPULoggingCallbackInfo logging{};
  logging.callback = &log_message;
  wgpuDeviceSetLoggingCallback(g_device, logging);
  // The queue may still be that of an earlier attempt's device; wgpuDeviceGetQueue returns a new
  // reference that would otherwise overwrite it.
  if (g_queue != nullptr) {
    wgpuQueueRelease(g_queue);
  }
  g_queue = wgpuDeviceGetQueue(g_device);

  if (!configure_initial_surface()) {
    return false;
  }
  create_copy_pipelines();
  create_present_resample();
  const WindowSize size = window::query_size();
  // The framebuffer size becomes the render size and the native size the surface size. `true`
  // forces the resize.
  resize_swap_chain_when_idle(size.fbWidth, size.fbHeight, size.nativeFbWidth, size.nativeFbHeight, true);
  // Last on purpose: from here an uncaptured error or a lost device takes the fatal path, while a
  // failure in any step above could still be answered by trying another back end.
  g_initialized.exchange(true);
  return true;
}

// Works from users to providers: the worker first, then what was made from the device, then queue,
// surface, device, adapter and instance. The handles released here are null-checked and cleared,
// so an attempt that stopped halfway can be torn down too.
void shutdown() {
  // Comes before the releases because destroying the device may report it as lost, which must only
  // be a warning here.
  g_initialized.exchange(false);
  // The worker may still be encoding or submitting, so its work must end before the resources it
  // uses are released.
  if (const auto wait = services().wait_for_render_worker) {
    wait();
  }
  release_render_resources();
  if (g_queue != nullptr) {
    wgpuQueueRelease(g_queue);
    g_queue = nullptr;
  }
  release_surface();
  release_surface_state();
  if (g_device != nullptr) {
    wgpuDeviceRelease(g_device);
    g_device = nullptr;
  }
  free_adapter_info();
  if (g_adapter != nullptr) {
    wgpuAdapterRelease(g_adapter);
    g_adapter = nullptr;
  }
  if (g_instance != nullptr) {
    wgpuInstanceRelease(g_instance);
    g_instance = nullptr;
  }
  g_adapter_backend = WGPUBackendType_Undefined;
  // Comes after the device release, since cache_load and cache_store are installed on that device
  // and must not reach a closed cache.
  if (const auto cacheShutdown = services().blob_cache_shutdown) {
    cacheShutdown();
  }
}

WGPUInstance instance() { return g_instance; }
WGPUAdapter adapter() { return g_adapter; }
// The reference stays valid, but the strings inside are freed by shutdown and by the next
// initialize; copy any text that has to last longer.
const WGPUAdapterInfo& adapter_info() { return g_adapter_info; }
WGPUDevice device() { return g_device; }
WGPUQueue queue() { return g_queue; }
bool initialized() { return g_initialized.load(); }
WGPUBackendType adapter_backend() { return g_adapter_backend; }
bool has_core_features() { return g_core_features; }
bool has_bc_compression() { return g_bc; }
bool has_astc_compression() { return g_astc; }
bool has_dual_source_blending() { return g_dual_source; }
bool has_component_swizzle() { return g_swizzle; }
bool has_implicit_device_synchronization() { return g_implicit_sync; }

namespace {

// The enumerator's number is the index, so each table must list its names in numeric order without
// gaps. For backend_name, 4 gives "D3D12", and 9 lies past the nine entries and gives empty text.
template <size_t N>
std::string_view name_in(const std::string_view (&table)[N], uint32_t value) {
  return value < N ? table[value] : std::string_view{};
}

}  // namespace

std::string_view backend_name(WGPUBackendType value) {
  static constexpr std::string_view kNames[] = {"Undefined", "Null",  "WebGPU", "D3D11",   "D3D12",
                                                "Metal",     "Vulkan", "OpenGL", "OpenGLES"};
  return name_in(kNames, value);
}

std::string_view feature_level_name(WGPUFeatureLevel value) {
  static constexpr std::string_view kNames[] = {"Undefined", "Compatibility", "Core"};
  return name_in(kNames, value);
}

std::string_view power_preference_name(WGPUPowerPreference value) {
  static constexpr std::string_view kNames[] = {"Undefined", "LowPower", "HighPerformance"};
  return name_in(kNames, value);
}

std::string_view request_adapter_status_name(WGPURequestAdapterStatus value) {
  // The leading empty entry stands for 0, which is not an enumerator here; real values start at 1.
  // The other tables that begin with empty text work the same way.
  static constexpr std::string_view kNames[] = {"", "Success", "CallbackCancelled", "Unavailable", "Error"};
  return name_in(kNames, value);
}

std::string_view wait_status_name(WGPUWaitStatus value) {
  static constexpr std::string_view kNames[] = {"", "Success", "TimedOut", "Error"};
  return name_in(kNames, value);
}

std::string_view adapter_type_name(WGPUAdapterType value) {
  static constexpr std::string_view kNames[] = {"", "DiscreteGPU", "IntegratedGPU", "CPU", "Unknown"};
  return name_in(kNames, value);
}

std::string_view feature_name(WGPUFeatureName value) {
  // In the pinned Dawn's numbering (older than the current webgpu.h's).
  static constexpr std::string_view kNames[] = {"",
                                                "DepthClipControl",
                                                "Depth32FloatStencil8",
                                                "TimestampQuery",
                                                "TextureCompressionBC",
                                                "TextureCompressionBCSliced3D",
                                                "TextureCompressionETC2",
                                                "TextureCompressionASTC",
                                                "TextureCompressionASTCSliced3D",
                                                "IndirectFirstInstance",
                                                "ShaderF16",
                                                "RG11B10UfloatRenderable",
                                                "BGRA8UnormStorage",
                                                "Float32Filterable",
                                                "Float32Blendable",
                                                "ClipDistances",
                                                "DualSourceBlending",
                                                "Subgroups",
                                                "CoreFeaturesAndLimits"};
  // This value lies far beyond the table, so it is tested before the lookup, which would return
  // empty text for it.
  if (value == WGPUFeatureName_ImplicitDeviceSynchronization) {
    return "ImplicitDeviceSynchronization";  // Dawn's own range
  }
  return name_in(kNames, value);
}

std::string_view texture_format_name(WGPUTextureFormat value) {
  // One missing or extra name would shift all the names after it. As a check, 18 must give
  // "RGBA8Unorm" and 23 "BGRA8Unorm".
  static constexpr std::string_view kNames[] = {
      "Undefined", "R8Unorm", "R8Snorm", "R8Uint", "R8Sint", "R16Uint", "R16Sint", "R16Float", "RG8Unorm",
      "RG8Snorm", "RG8Uint", "RG8Sint", "R32Float", "R32Uint", "R32Sint", "RG16Uint", "RG16Sint", "RG16Float",
      "RGBA8Unorm", "RGBA8UnormSrgb", "RGBA8Snorm", "RGBA8Uint", "RGBA8Sint", "BGRA8Unorm", "BGRA8UnormSrgb",
      "RGB10A2Uint", "RGB10A2Unorm", "RG11B10Ufloat", "RGB9E5Ufloat", "RG32Float", "RG32Uint", "RG32Sint",
      "RGBA16Uint", "RGBA16Sint", "RGBA16Float", "RGBA32Float", "RGBA32Uint", "RGBA32Sint", "Stencil8",
      "Depth16Unorm", "Depth24Plus", "Depth24PlusStencil8", "Depth32Float", "Depth32FloatStencil8", "BC1RGBAUnorm",
      "BC1RGBAUnormSrgb", "BC2RGBAUnorm", "BC2RGBAUnormSrgb", "BC3RGBAUnorm", "BC3RGBAUnormSrgb", "BC4RUnorm",
      "BC4RSnorm", "BC5RGUnorm", "BC5RGSnorm", "BC6HRGBUfloat", "BC6HRGBFloat", "BC7RGBAUnorm", "BC7RGBAUnormSrgb",
      "ETC2RGB8Unorm", "ETC2RGB8UnormSrgb", "ETC2RGB8A1Unorm", "ETC2RGB8A1UnormSrgb", "ETC2RGBA8Unorm",
      "ETC2RGBA8UnormSrgb", "EACR11Unorm", "EACR11Snorm", "EACRG11Unorm", "EACRG11Snorm", "ASTC4x4Unorm",
      "ASTC4x4UnormSrgb", "ASTC5x4Unorm", "ASTC5x4UnormSrgb", "ASTC5x5Unorm", "ASTC5x5UnormSrgb", "ASTC6x5Unorm",
      "ASTC6x5UnormSrgb", "ASTC6x6Unorm", "ASTC6x6UnormSrgb", "ASTC8x5Unorm", "ASTC8x5UnormSrgb", "ASTC8x6Unorm",
      "ASTC8x6UnormSrgb", "ASTC8x8Unorm", "ASTC8x8UnormSrgb", "ASTC10x5Unorm", "ASTC10x5UnormSrgb", "ASTC10x6Unorm",
      "ASTC10x6UnormSrgb", "ASTC10x8Unorm", "ASTC10x8UnormSrgb", "ASTC10x10Unorm", "ASTC10x10UnormSrgb",
      "ASTC12x10Unorm", "ASTC12x10UnormSrgb", "ASTC12x12Unorm", "ASTC12x12UnormSrgb"};
  return name_in(kNames, value);
}

std::string_view present_mode_name(WGPUPresentMode value) {
  static constexpr std::string_view kNames[] = {"Undefined", "Fifo", "FifoRelaxed", "Immediate", "Mailbox"};
  return name_in(kNames, value);
}

std::string_view surface_status_name(WGPUStatus value) {
  static constexpr std::string_view kNames[] = {"", "Success", "Error"};
  return name_in(kNames, value);
}

}  // namespace nimbus::gpu

#if defined(__SANITIZE_THREAD__)
// Dawn takes its device lock and its queue's task list in both orders: processing events takes the
// list, then the device (to complete a buffer map); destroying the device takes them the other way
// round. The device is destroyed only after the render worker, which processes events while frames
// run, has been joined, so the two never overlap. Every program of the layer needs this, hence here.
extern "C" const char* __tsan_default_suppressions() {
  // Matches only lock-order reports with this function in their stack; data races and other lock
  // inversions are still reported.
  return "deadlock:dawn::native::BufferBase::MapAsyncEvent::Complete\n";
}
#endif
