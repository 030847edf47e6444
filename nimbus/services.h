// Services the window, device and graphics core need from the input, GUI, GX command path,
// pipeline, texture and frame-buffer-copy parts of the layer. Each owner installs its entries at
// start-up, before any other layer thread starts; an entry left empty behaves as noted, which is
// also what tests without those parts rely on.
#pragma once

#include <cstddef>
#include <cstdint>

#include <SDL3/SDL_events.h>
#include <webgpu/webgpu.h>

namespace nimbus::gfx {
struct CompiledPipeline;
struct CopyRequest;
struct RenderTargetLayout;
namespace detail {
struct PaletteConversion;
struct RenderPass;
}  // namespace detail
}  // namespace nimbus::gfx

namespace nimbus {

struct LayerServices {
  // Input router and gamepads.
  bool (*is_input_event)(const SDL_Event& event) = nullptr;  // empty: false
  void (*handle_sdl_event)(const SDL_Event& event) = nullptr;
  void (*set_mouse_wheel)(float x, float y) = nullptr;
  void (*focus_lost)() = nullptr;
  void (*frame_update)() = nullptr;
  void (*update_mouse_mode)() = nullptr;
  uint32_t (*on_controller_added)(SDL_JoystickID instance) = nullptr;  // empty: 0xFFFFFFFF
  void (*on_controller_removed)(SDL_JoystickID instance) = nullptr;
  void (*on_gamepad_added)(uint32_t controller) = nullptr;
  void (*on_gamepad_removed)(SDL_JoystickID instance) = nullptr;
  void (*on_gamepad_remapped)(SDL_JoystickID instance) = nullptr;
  // Starts SDL's joystick, haptic, gamepad and sensor subsystems; false with SDL's error set.
  bool (*gamepad_initialize)() = nullptr;  // empty: nothing to start
  void (*gamepad_shutdown)() = nullptr;
  // The GUI's layer in the input router: the handler gets the device class (0 keyboard, 1 mouse),
  // the event kind (7 focus lost) and the SDL event, and says whether it consumed it.
  uint64_t (*add_input_layer)(const char* name, int32_t priority,
                              bool (*handler)(uint32_t deviceClass, uint8_t kind, const SDL_Event* event),
                              bool (*captures)(uint32_t deviceClass)) = nullptr;  // empty: 0
  void (*remove_input_layer)(uint64_t layer) = nullptr;
  // Forbids (true) or allows again the GUI to change the mouse cursor while the input layer hides it.
  void (*gui_set_cursor_hidden)(bool hidden) = nullptr;

  // GUI.
  void (*gui_process_event)(const SDL_Event& event) = nullptr;

  // Render worker and the caches that depend on the target size.
  void (*wait_for_render_worker)() = nullptr;  // empty: no worker, nothing in flight
  bool (*is_render_worker_thread)() = nullptr;  // empty: no worker, so work runs on the caller
  void (*clear_texture_caches)() = nullptr;
  void (*clear_offscreen_targets)() = nullptr;
  void (*apply_pending_aspect_lock)() = nullptr;

  // The WebGPU blob cache behind Dawn's cache hooks.
  size_t (*blob_cache_load)(const void* key, size_t keySize, void* value, size_t valueSize) = nullptr;  // empty: 0
  void (*blob_cache_store)(const void* key, size_t keySize, const void* value, size_t valueSize) = nullptr;
  void (*blob_cache_shutdown)() = nullptr;

  // GX command FIFO. Empty: there is no FIFO, so nothing is ever pending.
  void (*fifo_init)() = nullptr;
  void (*fifo_shutdown)() = nullptr;
  void (*fifo_flush_and_wait)() = nullptr;
  void (*fifo_begin_frame)() = nullptr;
  void (*fifo_end_frame)() = nullptr;

  // GX decoder state read by the graphics core. Empty: the state's initial values.
  void (*gx_copy_clear)(float color[4], uint32_t* depth24) = nullptr;
  void (*gx_viewport_in_target_pixels)(float out[6]) = nullptr;
  void (*gx_scissor_in_target_pixels)(uint32_t out[4]) = nullptr;
  void (*gx_clear_vertex_array_caches)() = nullptr;
  // The GX draw executor; empty: GX draws draw nothing.
  void (*gx_execute_draw)(const void* data, WGPURenderPassEncoder encoder, const gfx::detail::RenderPass& pass) = nullptr;
  // Bind group 2 of every pass; empty: not set.
  WGPUBindGroup (*gx_empty_texture_bind_group)() = nullptr;
  void (*gx_create_bind_group_layouts)() = nullptr;
  void (*gx_release_bind_group_layouts)() = nullptr;
  void (*gx_clear_texture_bind_group_cache)() = nullptr;

  // Texture caches and bind groups.
  void (*end_texture_frame)() = nullptr;
  void (*bind_group_cache_on_frame_end)() = nullptr;
  void (*bind_group_cache_clear)() = nullptr;
  void (*texture_replacement_shutdown)() = nullptr;

  // Pipeline cache. Empty: clear pipelines are made inline on first use; GX configs resolve to 0.
  uint64_t (*resolve_pipeline)(uint32_t shaderType, const void* config, size_t configSize,
                               const gfx::RenderTargetLayout& layout) = nullptr;
  bool (*find_compiled_pipeline)(uint64_t handle, gfx::CompiledPipeline& out) = nullptr;
  void (*pipeline_cache_start)() = nullptr;
  void (*pipeline_cache_stop)() = nullptr;
  void (*pipeline_cache_on_frame_begin)() = nullptr;
  void (*pipeline_cache_on_frame_end)() = nullptr;

  // Frame-buffer copy conversion, snapshots and palette conversion. Empty: no converted formats,
  // no depth snapshots; resolves fall back to a copy clamped to both textures.
  void (*tex_copy_conv_initialize)() = nullptr;
  void (*tex_copy_conv_shutdown)() = nullptr;
  bool (*tex_copy_conv_is_converted_format)(uint32_t copyFormat) = nullptr;
  void (*tex_copy_conv_encode_conversion)(WGPUCommandEncoder encoder, const gfx::CopyRequest& request) = nullptr;
  void (*tex_copy_conv_encode_resolve)(WGPUCommandEncoder encoder, const gfx::CopyRequest& request) = nullptr;
  void (*tex_copy_conv_snapshot_color_sample0)(WGPUCommandEncoder encoder, WGPUTextureView color,
                                               WGPUTexture snapshot, uint32_t format, uint32_t width,
                                               uint32_t height) = nullptr;
  void (*tex_copy_conv_encode_depth_snapshot)(WGPUCommandEncoder encoder, WGPUTextureView depth,
                                              uint32_t sampleCount, WGPUTextureView snapshot) = nullptr;
  bool (*tex_copy_conv_has_depth_snapshot)() = nullptr;
  void (*palette_conv_initialize)() = nullptr;
  void (*palette_conv_shutdown)() = nullptr;
  void (*palette_conv_encode_pass)(WGPUCommandEncoder encoder, const gfx::detail::PaletteConversion& conversion) = nullptr;
};

LayerServices& services();

// Calls a hook when it is installed.
template <typename Hook, typename... Args>
void call_hook(Hook hook, Args&&... args) {
  if (hook != nullptr) {
    hook(static_cast<Args&&>(args)...);
  }
}

}  // namespace nimbus
