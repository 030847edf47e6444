// Counted references to WebGPU objects: a copy takes a reference, destruction releases it.
#pragma once

#include <utility>

#include <webgpu/webgpu.h>

namespace nimbus::gfx {

template <typename T>
struct RefTraits;

#define NIMBUS_GFX_REF_TRAITS(Type, Prefix)                  \
  template <>                                                \
  struct RefTraits<Type> {                                   \
    static void add_ref(Type h) { Prefix##AddRef(h); }       \
    static void release(Type h) { Prefix##Release(h); }      \
  };
NIMBUS_GFX_REF_TRAITS(WGPUBuffer, wgpuBuffer)
NIMBUS_GFX_REF_TRAITS(WGPUTexture, wgpuTexture)
NIMBUS_GFX_REF_TRAITS(WGPUTextureView, wgpuTextureView)
NIMBUS_GFX_REF_TRAITS(WGPUSampler, wgpuSampler)
NIMBUS_GFX_REF_TRAITS(WGPUBindGroup, wgpuBindGroup)
NIMBUS_GFX_REF_TRAITS(WGPUBindGroupLayout, wgpuBindGroupLayout)
NIMBUS_GFX_REF_TRAITS(WGPUCommandEncoder, wgpuCommandEncoder)
NIMBUS_GFX_REF_TRAITS(WGPURenderPipeline, wgpuRenderPipeline)
NIMBUS_GFX_REF_TRAITS(WGPUComputePipeline, wgpuComputePipeline)
NIMBUS_GFX_REF_TRAITS(WGPUPipelineLayout, wgpuPipelineLayout)
NIMBUS_GFX_REF_TRAITS(WGPUShaderModule, wgpuShaderModule)
NIMBUS_GFX_REF_TRAITS(WGPUDevice, wgpuDevice)
NIMBUS_GFX_REF_TRAITS(WGPUQueue, wgpuQueue)
#undef NIMBUS_GFX_REF_TRAITS

// Null is a valid value throughout: recording without a device works on null handles.
template <typename T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller owns (the result of a create call).
  static Ref adopt(T handle) {
    Ref r;
    r.mHandle = handle;
    return r;
  }
  // Takes a new reference to a handle someone else keeps.
  static Ref retain(T handle) {
    if (handle != nullptr) {
      RefTraits<T>::add_ref(handle);
    }
    return adopt(handle);
  }
  Ref(const Ref& other) : mHandle(other.mHandle) {
    if (mHandle != nullptr) {
      RefTraits<T>::add_ref(mHandle);
    }
  }
  Ref(Ref&& other) noexcept : mHandle(std::exchange(other.mHandle, nullptr)) {}
  Ref& operator=(const Ref& other) {
    if (this != &other) {
      Ref copy(other);
      std::swap(mHandle, copy.mHandle);
    }
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      reset();
      mHandle = std::exchange(other.mHandle, nullptr);
    }
    return *this;
  }
  ~Ref() { reset(); }

  void reset() {
    if (mHandle != nullptr) {
      RefTraits<T>::release(std::exchange(mHandle, nullptr));
    }
  }
  // Hands the reference to the caller.
  T take() { return std::exchange(mHandle, nullptr); }
  T get() const { return mHandle; }
  explicit operator bool() const { return mHandle != nullptr; }

 private:
  T mHandle = nullptr;
};

}  // namespace nimbus::gfx
