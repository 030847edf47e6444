// The enums Dawn hands back: statuses and kinds observed in provoked situations.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "tests/nimbus/webgpu/webgpu_enums.h"

namespace nimbus::webgpu::test {
namespace {

// Because emplace keeps the first name stored for a value, a later situation cannot rename it. If
// Dawn answered both the timeout and the refused wait below with one value, it would stay
// "TimedOut" and the header's Error would find no entry under its own number.
void Record(TSeen& seen, const char* type, uint64_t value, const char* situation) {
  seen[type].emplace(value, situation);
}

}  // namespace

// The blocks run one after another on the shared test device and write into one map, which the
// test then searches by the header's numeric value. A situation that does not arise leaves its
// value absent instead of failing here. A null surface skips the last block.
TSeen ObserveStatuses(TGpu& gpu, WGPUSurface surface) {
  TSeen seen;
  WGPUDevice device = gpu.device();

  // WaitStatus and Status.
  {
    // A timeout of 0 polls without blocking. The device is still alive, so its lost future is
    // unresolved and the poll ends as a timeout.
    WGPUFutureWaitInfo lost = {wgpuDeviceGetLostFuture(device), 0};
    Record(seen, "WaitStatus", wgpuInstanceWaitAny(gpu.instance(), 1, &lost, 0), "TimedOut");
    // This instance is created without timedWaitAnyEnable, so a wait with a nonzero timeout (1000
    // ns) is refused instead of being carried out.
    WGPUInstanceDescriptor plainDesc = {};
    WGPUInstance plain = wgpuCreateInstance(&plainDesc);
    Record(seen, "WaitStatus", wgpuInstanceWaitAny(plain, 1, &lost, 1000), "Error");
    wgpuInstanceRelease(plain);
    WGPULimits limits = {};
    Record(seen, "Status", wgpuDeviceGetLimits(device, &limits), "Success");
    // The struct type belongs to shader modules and is not a valid extension of WGPULimits, which
    // makes the query fail. It is chained after the successful query because both calls share
    // `limits`.
    WGPUChainedStruct foreign = {nullptr, WGPUSType_ShaderSourceWGSL};
    limits.nextInChain = &foreign;
    Record(seen, "Status", wgpuDeviceGetLimits(device, &limits), "Error");
  }

  // Error scopes: types, filters, pop statuses.
  {
    // Static, so a repeated run in the same process reuses the texture. That requires the same
    // device to be still in use.
    static WGPUTexture texture =
        gpu.CreateTexture(WGPUTextureFormat_RGBA8Unorm, 4, 4, WGPUTextureUsage_TextureBinding);
    // Viewing an RGBA8Unorm texture as R8Unorm is a format mismatch, which gives a validation
    // error on demand. The call still returns a handle, so it is released.
    auto validationError = [&] {
      WGPUTextureViewDescriptor desc = TEnumHelpers::ViewDesc();
      desc.format = WGPUTextureFormat_R8Unorm;
      wgpuTextureViewRelease(wgpuTextureCreateView(texture, &desc));
    };
    auto outOfMemory = [&] {
      wgpuDeviceInjectError(device, WGPUErrorType_OutOfMemory, View("injected"));
    };
    // The Force32 defaults make a callback that never ran distinguishable from a real status or
    // type.
    struct TPop {
      WGPUPopErrorScopeStatus status = WGPUPopErrorScopeStatus_Force32;
      WGPUErrorType type = WGPUErrorType_Force32;
    };
    // The callback writes through a pointer to the local `result`, so it has to run before the
    // return. WaitAnyOnly together with gpu.Wait ties it to this call.
    auto pop = [&] {
      TPop result;
      WGPUPopErrorScopeCallbackInfo callback = {};
      callback.mode = WGPUCallbackMode_WaitAnyOnly;
      callback.callback = [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView,
                             void* userdata1, void* userdata2) {
        if (userdata2 == userdata1) {  // both userdata pointers arrive unchanged
          *static_cast<TPop*>(userdata1) = {status, type};
        }
      };
      callback.userdata1 = &result;
      callback.userdata2 = &result;
      gpu.Wait(wgpuDevicePopErrorScope(device, callback));
      return result;
    };
    // This needs an empty scope stack. The pushes below are each paired with a pop, so the block
    // leaves no scope of its own open.
    Record(seen, "PopErrorScopeStatus", pop().status, "Error");  // nothing to pop
    wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
    TPop none = pop();
    Record(seen, "PopErrorScopeStatus", none.status, "Success");
    Record(seen, "ErrorType", none.type, "NoError");
    // Filters are identified by what they catch, not by their number. A scope that catches the bad
    // view is Validation, one that misses it but catches the injected error is OutOfMemory, and
    // one that misses both is Internal. The range may include numbers Dawn refuses.
    for (uint64_t filter = 0; filter < 6; ++filter) {
      wgpuDevicePushErrorScope(device, static_cast<WGPUErrorFilter>(filter));
      validationError();
      TPop first = pop();
      if (first.status != WGPUPopErrorScopeStatus_Success) {
        continue;  // Dawn refused the filter, so nothing was pushed
      }
      if (first.type != WGPUErrorType_NoError) {
        Record(seen, "ErrorFilter", filter, "Validation");
        Record(seen, "ErrorType", first.type, "Validation");
        continue;
      }
      // The first pop removed the scope, so the same filter is pushed again for the second kind of
      // error.
      wgpuDevicePushErrorScope(device, static_cast<WGPUErrorFilter>(filter));
      outOfMemory();
      TPop second = pop();
      if (second.type != WGPUErrorType_NoError) {
        Record(seen, "ErrorFilter", filter, "OutOfMemory");
        Record(seen, "ErrorType", second.type, "OutOfMemory");
      } else {
        Record(seen, "ErrorFilter", filter, "Internal");  // the only remaining kind of scope
      }
    }
    // The scopes above let the uncaught errors through to the device callback.
  }

  // Buffer mapping.
  {
    WGPUBufferDescriptor desc = {};
    // MapRead permits the read mappings below and rules out the write mapping, which is what later
    // provokes the Error status.
    desc.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
    desc.size = 16;
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(device, &desc);
    Record(seen, "BufferMapState", wgpuBufferGetMapState(buffer), "Unmapped");
    std::vector<WGPUMapAsyncStatus> statuses;
    WGPUBufferMapCallbackInfo callback = {};
    // With this mode the unmap itself does not deliver the callback; it arrives in ProcessEvents,
    // so the statuses are collected at known points.
    callback.mode = WGPUCallbackMode_AllowProcessEvents;
    callback.callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* userdata1,
                           void* userdata2) {
      if (userdata2 == userdata1) {
        static_cast<std::vector<WGPUMapAsyncStatus>*>(userdata1)->push_back(status);
      }
    };
    callback.userdata1 = &statuses;
    callback.userdata2 = &statuses;
    wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, 16, callback);
    Record(seen, "BufferMapState", wgpuBufferGetMapState(buffer), "Pending");
    // Unmapping while the request is pending cancels it, and the ProcessEvents call that follows
    // delivers the first status, Aborted.
    wgpuBufferUnmap(buffer);  // before the map resolved
    wgpuInstanceProcessEvents(gpu.instance());
    // The copy differs only in its mode and appends to the same vector, so the successful mapping
    // becomes the second status.
    WGPUBufferMapCallbackInfo waited = callback;
    waited.mode = WGPUCallbackMode_WaitAnyOnly;
    gpu.Wait(wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, 16, waited));
    Record(seen, "BufferMapState", wgpuBufferGetMapState(buffer), "Mapped");
    wgpuBufferUnmap(buffer);
    // Asking for a write mapping of a MapRead buffer is a validation error, which Capture
    // collects. The map callback still reports its own status, the third one.
    gpu.Capture([&] { wgpuBufferMapAsync(buffer, WGPUMapMode_Write, 0, 16, callback); });
    wgpuInstanceProcessEvents(gpu.instance());
    // Names are matched by position, so they must follow the order of the three map requests
    // above. If the first callback were missing, the successful mapping would be stored at index 0
    // as "Aborted" and the test would see a mismatch.
    const char* const order[] = {"Aborted", "Success", "Error"};
    for (size_t i = 0; i < statuses.size() && i < 3; ++i) {
      Record(seen, "MapAsyncStatus", statuses[i], order[i]);
    }
    wgpuBufferRelease(buffer);
  }

  // Queue, shader compilation, asynchronous pipelines.
  {
    WGPUQueueWorkDoneCallbackInfo done = {};
    done.mode = WGPUCallbackMode_WaitAnyOnly;
    done.callback = [](WGPUQueueWorkDoneStatus status, WGPUStringView, void* userdata1,
                       void* userdata2) {
      if (userdata2 == userdata1) {
        Record(*static_cast<TSeen*>(userdata1), "QueueWorkDoneStatus", status, "Success");
      }
    };
    // The callback records straight into the local `seen`, so it has to finish before this
    // function returns, hence the wait below.
    done.userdata1 = &seen;
    done.userdata2 = &seen;
    gpu.Wait(wgpuQueueOnSubmittedWorkDone(gpu.queue(), done));

    WGPUCompilationInfoCallbackInfo info = {};
    info.mode = WGPUCallbackMode_WaitAnyOnly;
    // userdata2 carries the name expected for the first message. The messages belong to Dawn and
    // are read inside the callback, where they are valid.
    info.callback = [](WGPUCompilationInfoRequestStatus status, WGPUCompilationInfo const* result,
                       void* userdata1, void* userdata2) {
      auto& s = *static_cast<TSeen*>(userdata1);
      Record(s, "CompilationInfoRequestStatus", status, "Success");
      if (result != nullptr && result->messageCount > 0) {
        Record(s, "CompilationMessageType", result->messages[0].type,
               static_cast<const char*>(userdata2));
      }
    };
    info.userdata1 = &seen;
    // The first source does not parse. The second is valid but has a statement after `return`,
    // which the compiler reports as unreachable code.
    const std::pair<const char*, const char*> shaders[] = {
        {"fn broken( -> {}", "Error"},
        {"@compute @workgroup_size(1) fn main() { return; let x = 1; }", "Warning"},
    };
    for (const auto& [code, kind] : shaders) {
      WGPUShaderModule module = nullptr;
      // Creating the broken module raises a device error, so creation is wrapped in Capture; the
      // module can still be asked for its messages. The explicit `code = code` is there because
      // C++17 lambdas cannot capture a structured binding directly.
      gpu.Capture([&, code = code] { module = gpu.CreateShader(code); });
      info.userdata2 = const_cast<char*>(kind);
      gpu.Wait(wgpuShaderModuleGetCompilationInfo(module, info));
      wgpuShaderModuleRelease(module);
    }

    WGPUShaderModule compute = gpu.CreateShader("@compute @workgroup_size(1) fn main() {}");
    WGPUCreateComputePipelineAsyncCallbackInfo async = {};
    async.mode = WGPUCallbackMode_WaitAnyOnly;
    async.callback = [](WGPUCreatePipelineAsyncStatus status, WGPUComputePipeline pipeline,
                        WGPUStringView, void* userdata1, void* userdata2) {
      Record(*static_cast<TSeen*>(userdata1), "CreatePipelineAsyncStatus", status,
             static_cast<const char*>(userdata2));
      // A successful callback hands over a reference to the pipeline, which is dropped here. On
      // failure the handle is null.
      if (pipeline != nullptr) {
        wgpuComputePipelineRelease(pipeline);
      }
    };
    async.userdata1 = &seen;
    for (const char* entry : {"main", "missing"}) {
      WGPUComputePipelineDescriptor desc = {};
      desc.compute.module = compute;
      desc.compute.entryPoint = View(entry);
      // Both entry names start with 'm', so the second character decides: "main" has 'a' and
      // expects Success, "missing" has 'i' and expects ValidationError because the module has no
      // such entry point.
      async.userdata2 = const_cast<char*>(entry[0] == 'm' && entry[1] == 'a' ? "Success"
                                                                             : "ValidationError");
      gpu.Wait(wgpuDeviceCreateComputePipelineAsync(device, &desc, async));
    }
    wgpuShaderModuleRelease(compute);
  }

  // Adapters and devices: statuses, types, back ends, feature levels, loss.
  {
    struct TAdapterSeen {
      WGPURequestAdapterStatus status = WGPURequestAdapterStatus_Force32;
      WGPUAdapter adapter = nullptr;
      std::string message;
    };
    // The future belongs to the instance passed in, so the wait must go to that same instance,
    // which needs timed waits enabled for the 60 second limit. The message is copied to a string
    // inside the callback because the view does not outlive it. The caller owns the returned
    // adapter.
    auto requestAdapter = [&](WGPURequestAdapterOptions options, WGPUInstance instance) {
      TAdapterSeen result;
      WGPURequestAdapterCallbackInfo callback = {};
      callback.mode = WGPUCallbackMode_WaitAnyOnly;
      callback.callback = [](WGPURequestAdapterStatus status, WGPUAdapter adapter,
                             WGPUStringView message, void* userdata1, void*) {
        auto* out = static_cast<TAdapterSeen*>(userdata1);
        out->status = status;
        out->adapter = adapter;
        out->message = ToString(message);
      };
      callback.userdata1 = &result;
      WGPUFutureWaitInfo wait = {wgpuInstanceRequestAdapter(instance, &options, callback), 0};
      wgpuInstanceWaitAny(instance, 1, &wait, 60000000000ull);
      return result;
    };
    // Dawn reports back-end discovery problems on stderr, once per instance: catch them on a
    // fresh instance for the back-end names.
    WGPUInstanceDescriptor timedDesc = {};
    timedDesc.capabilities.timedWaitAnyEnable = 1;
    // The test precedes the decrement, so the body sees OpenGLES down to 0 and the unsigned
    // counter never wraps inside the loop.
    for (uint64_t backend = WGPUBackendType_OpenGLES + 1; backend-- > 0;) {
      WGPUInstance fresh = wgpuCreateInstance(&timedDesc);
      WGPURequestAdapterOptions options = {};
      options.backendType = static_cast<WGPUBackendType>(backend);
      // Flushing first sends text already buffered to the real stderr. Redirecting descriptor 2
      // itself, rather than the stream, also catches output written directly to the descriptor.
      std::fflush(stderr);
      char path[] = "/tmp/kvr_webgpu_stderr_XXXXXX";
      const int capture = mkstemp(path);
      const int saved = dup(2);
      dup2(capture, 2);
      TAdapterSeen result = requestAdapter(options, fresh);
      // Buffered text must reach the temporary file before descriptor 2 is restored; otherwise it
      // would land on the real stderr and be missing from `logged`.
      std::fflush(stderr);
      dup2(saved, 2);
      close(saved);
      // Opening the path again gives a separate read position at the start of the file, whereas
      // `capture` stands at the end of what was written.
      std::ifstream in(path);
      const std::string logged((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
      close(capture);
      std::remove(path);
      if (result.adapter != nullptr) {
        WGPUAdapterInfo info = {};
        wgpuAdapterGetInfo(result.adapter, &info);
        const std::string name = ToString(info.device);
        Record(seen, "RequestAdapterStatus", result.status, "Success");
        Record(seen, "AdapterType", info.adapterType, "CPU");
        // If the adapter's back end differs from the requested number, the request did not act as
        // a filter. Otherwise the device name identifies the back end: llvmpipe is Mesa's software
        // renderer, reached here through Vulkan. Another device name leaves the number unrecorded.
        if (info.backendType != backend) {
          Record(seen, "BackendType", backend, "Undefined");  // no filter: any back end
        } else if (name == "Null backend") {
          Record(seen, "BackendType", backend, "Null");
        } else if (name.rfind("llvmpipe", 0) == 0) {
          Record(seen, "BackendType", backend, "Vulkan");
        }
        wgpuAdapterInfoFreeMembers(info);
        wgpuAdapterRelease(result.adapter);
        wgpuInstanceRelease(fresh);
        continue;
      }
      wgpuInstanceRelease(fresh);
      if (result.message == "No supported adapters") {
        Record(seen, "RequestAdapterStatus", result.status, "Unavailable");
      }
      // Without an adapter, the name comes from the captured log: text containing "discover a
      // BackendType::X adapter" yields X. The WebGPU back end logs a different sentence, so its
      // name is filled in by hand. If neither appears, the number stays absent.
      std::string name = Slot(logged, R"(discover a BackendType::(\w+) adapter)");
      if (name.empty() && logged.find("Select WebGPU backend") != std::string::npos) {
        name = "WebGPU";
      }
      if (!name.empty()) {
        seen["BackendType"].emplace(backend, name);
      }
    }

    // `lost` and `lostWhen` grow together, so index 0 of both describes the first loss. The caller
    // updates `phase` before each step, and the callback stores the phase current when it runs.
    struct TDeviceSeen {
      WGPURequestDeviceStatus status = WGPURequestDeviceStatus_Force32;
      WGPUDevice device = nullptr;
      std::vector<WGPUDeviceLostReason> lost;
      std::vector<std::string> lostWhen;
      const char* phase = "";
    };
    // The result is passed by reference because the loss callback keeps its address after this
    // lambda returns. It must therefore stay alive until the loss has been delivered. The feature
    // vector lives until the wait is over, so the descriptor's pointer into it stays valid.
    auto requestDevice = [&](WGPUAdapter adapter, std::vector<WGPUFeatureName> features,
                             WGPUCallbackMode lostMode, TDeviceSeen& result) {
      WGPUDeviceDescriptor desc = {};
      desc.requiredFeatureCount = features.size();
      desc.requiredFeatures = features.data();
      desc.deviceLostCallbackInfo.mode = lostMode;
      desc.deviceLostCallbackInfo.callback = [](WGPUDevice const*, WGPUDeviceLostReason reason,
                                                WGPUStringView, void* userdata1, void*) {
        auto* out = static_cast<TDeviceSeen*>(userdata1);
        out->lost.push_back(reason);
        out->lostWhen.push_back(out->phase);
      };
      desc.deviceLostCallbackInfo.userdata1 = &result;
      WGPURequestDeviceCallbackInfo callback = {};
      callback.mode = WGPUCallbackMode_WaitAnyOnly;
      callback.callback = [](WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView,
                             void* userdata1, void*) {
        auto* out = static_cast<TDeviceSeen*>(userdata1);
        out->status = status;
        out->device = device;
      };
      callback.userdata1 = &result;
      result.phase = "request";
      gpu.Wait(wgpuAdapterRequestDevice(adapter, &desc, callback));
    };

    // A failed request: status Error, and the loss callback reports FailedCreation.
    {
      TDeviceSeen failed;
      // This relies on the adapter not offering ASTC compression, since requesting an unsupported
      // feature makes device creation fail.
      requestDevice(gpu.adapter(), {WGPUFeatureName_TextureCompressionASTC},
                    WGPUCallbackMode_AllowSpontaneous, failed);
      Record(seen, "RequestDeviceStatus", failed.status, "Error");
      wgpuInstanceProcessEvents(gpu.instance());
      if (!failed.lost.empty()) {
        Record(seen, "DeviceLostReason", failed.lost[0], "FailedCreation");
      }
    }
    // Callback modes, through the loss callback of a destroyed device: spontaneous ones run
    // inside Destroy, process-events ones in ProcessEvents, wait-any ones only in WaitAny.
    for (uint64_t mode = 1; mode <= 3; ++mode) {
      TDeviceSeen made;
      requestDevice(gpu.adapter(), {}, static_cast<WGPUCallbackMode>(mode), made);
      if (made.device == nullptr) {
        continue;
      }
      Record(seen, "RequestDeviceStatus", made.status, "Success");
      WGPUFuture lostFuture = wgpuDeviceGetLostFuture(made.device);
      // The steps go from the most permissive mode to the strictest. If WaitAny came before
      // ProcessEvents, a process-events callback would already run there and be taken for
      // WaitAnyOnly.
      made.phase = "destroy";
      wgpuDeviceDestroy(made.device);
      made.phase = "process events";
      wgpuInstanceProcessEvents(gpu.instance());
      made.phase = "wait any";
      WGPUFutureWaitInfo wait = {lostFuture, 0};
      const WGPUWaitStatus waited = wgpuInstanceWaitAny(gpu.instance(), 1, &wait, 1000000000ull);
      // The future may have completed in an earlier step, and waiting on it then still counts as
      // success. A timeout says nothing about Success, so it is not recorded under that name.
      if (waited != WGPUWaitStatus_TimedOut) {
        Record(seen, "WaitStatus", waited, "Success");
      }
      if (!made.lost.empty()) {
        Record(seen, "DeviceLostReason", made.lost[0], "Destroyed");
        const std::string& when = made.lostWhen[0];
        Record(seen, "CallbackMode", mode,
               when == "destroy"          ? "AllowSpontaneous"
               : when == "process events" ? "AllowProcessEvents"
                                          : "WaitAnyOnly");
      }
      wgpuDeviceRelease(made.device);
    }

    // Feature levels: a Core device has exactly one feature more than a Compatibility one when
    // neither requests any, CoreFeaturesAndLimits.
    std::map<std::string, std::set<uint32_t>> levelFeatures;
    // Fixing the back end to Vulkan keeps the devices comparable across levels. The level is named
    // by the device obtained, so an undefined level is recorded under whichever kind Dawn
    // substitutes.
    for (uint64_t level = 0; level <= 2; ++level) {
      WGPURequestAdapterOptions options = {};
      options.featureLevel = static_cast<WGPUFeatureLevel>(level);
      options.backendType = WGPUBackendType_Vulkan;
      TAdapterSeen adapter = requestAdapter(options, gpu.instance());
      if (adapter.adapter == nullptr) {
        continue;
      }
      TDeviceSeen made;
      requestDevice(adapter.adapter, {}, WGPUCallbackMode_AllowSpontaneous, made);
      if (made.device != nullptr) {
        WGPUSupportedFeatures features = {};
        wgpuDeviceGetFeatures(made.device, &features);
        const char* kind = wgpuDeviceHasFeature(made.device, WGPUFeatureName_CoreFeaturesAndLimits)
                               ? "Core"
                               : "Compatibility";
        Record(seen, "FeatureLevel", level, kind);
        for (size_t i = 0; i < features.featureCount; ++i) {
          levelFeatures[kind].insert(features.features[i]);
        }
        wgpuSupportedFeaturesFreeMembers(features);
        // The device is destroyed and events are processed while `made` still exists, because the
        // loss callback writes into it.
        made.phase = "release";
        wgpuDeviceDestroy(made.device);
        wgpuInstanceProcessEvents(gpu.instance());
        wgpuDeviceRelease(made.device);
      }
      wgpuAdapterRelease(adapter.adapter);
    }
    std::vector<uint32_t> coreOnly;
    // The difference of the two sets confirms the feature's number: Core {a, b} against
    // Compatibility {a} leaves b. If no Compatibility device was made, its set is empty and the
    // whole Core set remains, so a result is accepted only when exactly one feature is left.
    for (uint32_t feature : levelFeatures["Core"]) {
      if (!levelFeatures["Compatibility"].count(feature)) {
        coreOnly.push_back(feature);
      }
    }
    if (coreOnly.size() == 1) {
      Record(seen, "FeatureName", coreOnly[0], "CoreFeaturesAndLimits");
    }
  }

  // Surface: alpha modes, present modes and the texture status, from the surface's own answers.
  if (surface != nullptr) {
    WGPUSurfaceCapabilities caps = {};
    wgpuSurfaceGetCapabilities(surface, gpu.adapter(), &caps);
    WGPUSurfaceTexture unconfigured = {};
    // This must precede the first configure call, since the Error status comes from asking an
    // unconfigured surface for a texture.
    gpu.Capture([&] { wgpuSurfaceGetCurrentTexture(surface, &unconfigured); });
    Record(seen, "SurfaceGetCurrentTextureStatus", unconfigured.status, "Error");
    // Returns the message Dawn raised for this combination. The two loops vary one mode and hold
    // the other at a fixed value, so a named refusal can be tied to the number being tried.
    auto configure = [&](WGPUPresentMode present, WGPUCompositeAlphaMode alpha) {
      WGPUSurfaceConfiguration config = {};
      config.device = device;
      config.format = caps.formats[0];
      config.usage = WGPUTextureUsage_RenderAttachment;
      config.width = 64;
      config.height = 64;
      config.alphaMode = alpha;
      config.presentMode = present;
      return gpu.Capture([&] { wgpuSurfaceConfigure(surface, &config); }).message;
    };
    for (uint64_t present = 0; present <= 5; ++present) {
      const std::string error =
          configure(static_cast<WGPUPresentMode>(present), WGPUCompositeAlphaMode_Auto);
      std::string name = Slot(error, R"(PresentMode::(\w+))");
      // Numbers whose message names no mode, such as accepted ones, stay out of the map, so the
      // test sees them as unobserved rather than wrongly named.
      if (!name.empty()) {
        seen["PresentMode"].emplace(present, name);
      }
    }
    for (uint64_t alpha = 0; alpha <= 5; ++alpha) {
      const std::string error =
          configure(WGPUPresentMode_Fifo, static_cast<WGPUCompositeAlphaMode>(alpha));
      std::string name = Slot(error, R"(CompositeAlphaMode::(\w+))");
      if (!name.empty()) {
        seen["CompositeAlphaMode"].emplace(alpha, name);
      }
    }
    // The last probe may have been refused, so a plain configuration is applied again before a
    // texture is requested.
    configure(WGPUPresentMode_Fifo, WGPUCompositeAlphaMode_Auto);
    WGPUSurfaceTexture current = {};
    wgpuSurfaceGetCurrentTexture(surface, &current);
    Record(seen, "SurfaceGetCurrentTextureStatus", current.status, "SuccessOptimal");
    // The caller owns a reference to the returned texture and gives it back before the surface is
    // unconfigured.
    if (current.texture != nullptr) {
      wgpuTextureRelease(current.texture);
    }
    wgpuSurfaceUnconfigure(surface);
    // Freed last because `configure` reads caps.formats[0] on every call. The surface itself
    // remains the caller's to release.
    wgpuSurfaceCapabilitiesFreeMembers(caps);
  }
  return seen;
}

}  // namespace nimbus::webgpu::test
