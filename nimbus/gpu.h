// The WebGPU instance, adapter, device and queue of the layer, its surface and swap chain, and the
// render targets and fixed pipelines that bring a frame to the screen (nimbus::gpu).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include <webgpu/webgpu.h>

#include "nimbus/config.h"

namespace nimbus::gpu {

// ---- Instance, adapter and device ------------------------------------------------------------

// Main thread, once per back end the layer tries; false makes the caller destroy the window and
// try the next one. True when the device, queue, surface configuration, fixed pipelines and render
// targets are all ready.
bool initialize(Backend backend, bool allowSoftwareAdapter);
// Releases everything, the instance included. Device loss reported by the release is a warning.
void shutdown();

WGPUBackendType to_wgpu_backend(Backend backend);

// The limits the device asks for, from the adapter's; maxImmediateSize is 64 or the adapter's
// smaller value, maxBufferSize the adapter's when it exceeds the default 256 MiB.
WGPULimits required_limits(const WGPULimits& adapter);
// The features of ours among the adapter's, in the adapter's order.
std::vector<WGPUFeatureName> wanted_features(std::span<const WGPUFeatureName> supported);
// NIMBUS_LOW_POWER's rule: its first character is '1'.
WGPUPowerPreference power_preference_for(const char* lowPowerValue);

// The record an adapter or device request shares with its callback. The waiter gives up after its
// time limit, but the callback may still come later (at the next wait, or when the instance is
// released): it then finds the record alive, and a handle it brings is released, never installed.
class PendingRequest {
 public:
  using Release = void (*)(void* handle);
  struct Outcome {
    bool ran = false;
    uint32_t status = 0;
    std::string message;
    void* handle = nullptr;  // the caller's on success
  };

  // The record and the user pointer for the callback; the callback owns one reference through it.
  static std::shared_ptr<PendingRequest> start(Release release, void*& userdata);
  // From the callback, once: consumes the user pointer.
  static void complete(void* userdata, uint32_t status, bool success, void* handle, std::string_view message);
  // From the waiter, once, after its wait: what arrived so far; a later callback finds it given up.
  Outcome finish_wait();

 private:
  std::mutex mLock;
  Release mRelease = nullptr;
  bool mAbandoned = false;  // guarded by mLock
  Outcome mOutcome;         // guarded by mLock
};

WGPUInstance instance();
WGPUAdapter adapter();
const WGPUAdapterInfo& adapter_info();
WGPUDevice device();
WGPUQueue queue();
bool initialized();
WGPUBackendType adapter_backend();

bool has_core_features();
bool has_bc_compression();
bool has_astc_compression();
bool has_dual_source_blending();
bool has_component_swizzle();
// Dawn locks the device around every call but encoding, so threads may share it.
bool has_implicit_device_synchronization();

// Enumerator names as log lines print them; empty text outside the table.
std::string_view backend_name(WGPUBackendType value);
std::string_view feature_level_name(WGPUFeatureLevel value);
std::string_view power_preference_name(WGPUPowerPreference value);
std::string_view request_adapter_status_name(WGPURequestAdapterStatus value);
std::string_view wait_status_name(WGPUWaitStatus value);
std::string_view adapter_type_name(WGPUAdapterType value);
std::string_view feature_name(WGPUFeatureName value);
std::string_view texture_format_name(WGPUTextureFormat value);
std::string_view present_mode_name(WGPUPresentMode value);
std::string_view surface_status_name(WGPUStatus value);

// ---- Surface and swap chain ------------------------------------------------------------------

bool create_surface();
// Whether the window gives the native handles a surface is made from (X11 or Wayland); SDL's
// offscreen and dummy video drivers give none.
bool window_has_native_handles();
// The Null back end on a window without native handles: there is no surface, frames are recorded
// and submitted, and their presentation is skipped. Set by initialize, cleared by shutdown.
bool headless();
void set_headless(bool headless);
void release_surface();
void release_surface_when_idle();
WGPUSurface surface();

// From the kept capabilities; the rules are also offered over plain lists for tests.
WGPUTextureFormat choose_surface_format();
WGPUPresentMode choose_present_mode();
WGPUTextureFormat choose_surface_format(std::span<const WGPUTextureFormat> formats);
WGPUPresentMode choose_present_mode(std::span<const WGPUPresentMode> modes, bool vsync, WGPUBackendType backend);

bool set_vsync(bool vsync);
bool vsync();
bool reconfigure_surface(bool recreate);
void resize_swap_chain(uint32_t renderWidth, uint32_t renderHeight, uint32_t surfaceWidth, uint32_t surfaceHeight,
                       bool force);
void resize_swap_chain_when_idle(uint32_t renderWidth, uint32_t renderHeight, uint32_t surfaceWidth,
                                 uint32_t surfaceHeight, bool force);
uint32_t render_width();
uint32_t render_height();
const WGPUSurfaceConfiguration& surface_configuration();

// ---- Render targets, copy pipelines and the present resample pass ----------------------------

// The layer's texture record. Releasing it releases its sampler, view and texture.
struct TextureHandle {
  WGPUTexture texture = nullptr;
  WGPUTextureView view = nullptr;
  WGPUExtent3D size{};
  WGPUTextureFormat format = WGPUTextureFormat_Undefined;
  WGPUSampler sampler = nullptr;

  void release();
};

struct RenderSettings {
  WGPUTextureFormat depthFormat = WGPUTextureFormat_Depth32Float;
  uint32_t sampleCount = 1;
  uint16_t maxAnisotropy = 16;
  WGPUTextureFormat colorFormat = WGPUTextureFormat_Undefined;  // the surface format
};
const RenderSettings& render_settings();

TextureHandle create_render_texture(uint32_t width, uint32_t height, bool multisampled);
TextureHandle create_depth_texture(uint32_t width, uint32_t height);
TextureHandle create_normals_texture(uint32_t width, uint32_t height);
bool ensure_scene_normals();

// The scene targets (recreated by every effective resize, main thread, worker idle).
const TextureHandle& scene_color();
const TextureHandle& scene_resolve();
const TextureHandle& scene_depth();
const TextureHandle& scene_normals();
// The resolve target when multisampled, else the colour target.
const TextureHandle& copy_source();

WGPUBindGroup make_copy_bind_group(const TextureHandle& handle);
WGPURenderPipeline copy_pipeline();
WGPURenderPipeline premultiplied_copy_pipeline();

// x, y, width, height, min depth, max depth of the centred picture that keeps the content aspect.
std::array<float, 6> present_rect(uint32_t surfaceWidth, uint32_t surfaceHeight, uint32_t contentWidth,
                                  uint32_t contentHeight);
// Encodes the resample of the copy source into the present target; render worker only.
const TextureHandle& resample_for_present(WGPUCommandEncoder encoder, const std::array<float, 6>& rect);
// Whether the resample would change no pixel: the picture shown at the render size, no gamma,
// brightness or FXAA. Then the resample draws straight into the window (draw_direct_present) in
// place of the resample pass and the copy pass.
bool present_needs_no_resample(const std::array<float, 6>& rect);
// Inside a pass on the window whose viewport is `rect`: draws the copy source's presented part
// there with the resample's pipeline, at the same pixels as the resample and copy; render worker.
void draw_direct_present(WGPURenderPassEncoder pass, const std::array<float, 6>& rect);
// Where no resample is needed and `target` (of an opaque window) takes copies in the copy source's
// format: copies the presented part of the copy source to `rect`'s corner of `target`, after the
// pass that cleared it, and returns true. The alpha is the scene's, which the window ignores.
bool copy_direct_present(WGPUCommandEncoder encoder, WGPUTexture target, const std::array<float, 6>& rect);
bool can_copy_direct_present(WGPUTexture target, const std::array<float, 6>& rect);

void set_present_filter(uint32_t filter);
uint32_t present_filter();

void create_copy_pipelines();
void create_present_resample();

// The 40 bytes the resample pass writes to its uniform buffer.
struct PresentUniforms {
  uint32_t samplerMode;
  float frameWidth;
  float frameHeight;
  uint32_t pad0;
  float contentScale[2];
  float gamma;
  float brightness;
  uint32_t fxaa;
  uint32_t pad1;
};
static_assert(sizeof(PresentUniforms) == 40);

// Internal to the device bring-up and shutdown.
bool configure_initial_surface();
void release_surface_state();
void fill_render_settings(WGPUTextureFormat surfaceFormat);
void recreate_scene_targets(uint32_t width, uint32_t height);
void release_render_resources();

}  // namespace nimbus::gpu
