// The GX command path's entries in the layer's service table and its calls into the graphics core.
#include "nimbus/gx_gpu/layer.h"

#include <cstring>

#include "nimbus/gfx/bind_group_cache.h"
#include "nimbus/gfx/clear.h"
#include "nimbus/gx_gpu/gx_pipeline.h"
#include "nimbus/gfx/pipeline_cache.h"
#include "nimbus/gfx/pipeline_cache_db.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gx_gpu/tex_copy_conv.h"
#include "nimbus/gx_gpu/tex_palette_conv.h"
#include "nimbus/gx_gpu/texture_binding.h"
#include "nimbus/gx_gpu/draw.h"
#include "nimbus/gx_gpu/efb_copy.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/pipeline_config_check.h"
#include "nimbus/gx/processor_calls.h"
#include "nimbus/gx/state.h"
#include "nimbus/gx/viewport.h"
#include "nimbus/services.h"
#include "nimbus/vi.h"
#include "nimbus/window.h"

namespace nimbus::gx {
namespace {

// Joins the GX command path to the graphics layer. install_layer_services fills two tables of
// function pointers: the calls the command processor makes into the graphics core, and the
// services the layer calls on the GX side. Functions whose signatures already fit go in directly;
// the small adapters before it cover the rest by converting sizes, unpacking structs, turning
// untyped bytes back into typed configs or joining two calls. The adapters keep no state of their
// own and read the decoded GX state and viewport state at the moment they are called.
Size efb_size() {
  const vi::Size size = vi::efb_size();
  return {size.width, size.height};
}

Size active_target_size() {
  const auto [width, height] = gfx::active_target_size();
  return {width, height};
}

void set_pass_viewport(const Viewport& v) { gfx::set_viewport(v.x, v.y, v.width, v.height, v.nearZ, v.farZ); }

// The pass takes unsigned pixels; scale_scissor clamps to the target, so only a stream's direct
// scissor can be negative.
void set_pass_scissor(const Scissor& s) {
  // Zero replaces a negative value before the cast; without that, -4 would become 4294967292.
  const auto u = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v); };
  gfx::set_scissor(u(s.x), u(s.y), u(s.width), u(s.height));
}

// Fills four colour floats and one depth word, so the caller must supply room for all four floats.
// The values are those of the decoded state at the time of the call.
void copy_clear(float color[4], uint32_t* depth24) {
  const DecodedGXState& s = decoded_state();
  for (int i = 0; i < 4; ++i) color[i] = s.clearColor[i];
  *depth24 = s.clearDepth;
}

// The stored viewport is in EFB units; scale_viewport turns it into target pixels. The output
// order is x, y, width, height, near depth, far depth.
void viewport_in_target_pixels(float out[6]) {
  const Viewport v = scale_viewport(viewport_state().efbViewport);
  const float values[6] = {v.x, v.y, v.width, v.height, v.nearZ, v.farZ};
  for (int i = 0; i < 6; ++i) out[i] = values[i];
}

void scissor_in_target_pixels(uint32_t out[4]) {
  const Scissor s = scale_scissor(viewport_state().efbScissor);
  const int32_t values[4] = {s.x, s.y, s.width, s.height};
  // The output is unsigned, so a negative value is written as 0 rather than wrapping to a huge
  // one.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint32_t>(values[i] < 0 ? 0 : values[i]);
}

// The command arrives as untyped bytes. Copying it into a local makes the alignment of data
// irrelevant, but data must hold a whole GXDrawCommand. The render pass argument is not used.
void execute_draw(const void* data, WGPURenderPassEncoder encoder, const gfx::detail::RenderPass&) {
  GXDrawCommand command;
  std::memcpy(&command, data, sizeof(command));
  encode_draw(command, encoder);
}

uint64_t resolve_pipeline(uint32_t type, const void* config, size_t size, const gfx::RenderTargetLayout& layout) {
  return gfx::use_pipeline(static_cast<gfx::ShaderType>(type), config, size, layout);
}

// Registered for ShaderType::Gx, so config must hold the bytes of this namespace's PipelineConfig.
// The clear creator reads a different struct of the same name; swapping the two registrations
// would misread the bytes.
gfx::CompiledPipeline create_gx_pipeline(const void* config, const gfx::RenderTargetLayout& layout) {
  PipelineConfig c;
  std::memcpy(&c, config, sizeof(c));
  return build_pipeline(c, layout);
}

gfx::CompiledPipeline create_clear_pipeline(const void* config, const gfx::RenderTargetLayout& layout) {
  gfx::clear::PipelineConfig c;
  std::memcpy(&c, config, sizeof(c));
  gfx::CompiledPipeline result;
  gfx::create_clear_pipeline(result, c, layout);
  return result;
}

// Held EFB copies run before streaming starts, which puts them ahead of the commands that the new
// frame streams.
void begin_frame_streaming() {
  run_held_efb_copies();
  fifo::begin_streaming();
}

// Both halves are needed: dropping the textures alone would leave held copies for
// begin_frame_streaming to run at the next frame.
void drop_copies() {
  gfx::drop_copy_textures();
  drop_held_efb_copies();
}

void window_pixel_size(uint32_t* width, uint32_t* height) {
  const WindowSize size = window::query_size();
  *width = size.nativeFbWidth;
  *height = size.nativeFbHeight;
}

}  // namespace

// Entries the embedding program (or a test) filled in before start-up are kept.
void install_layer_services() {
  // Set on each call, unlike the table entries below, which keep a value they already have.
  set_window_pixel_size_source(window_pixel_size);
  // The entry is taken by reference so that the table itself changes, and the value by copy so
  // that a function name decays to a pointer. A second call finds the entries filled and leaves
  // them.
  const auto fill = [](auto& entry, auto value) {
    if (entry == nullptr) entry = value;
  };
  ProcessorCalls& calls = processor_calls();
  fill(calls.efb_size, efb_size);
  fill(calls.active_target_size, active_target_size);
  fill(calls.offscreen_active, gfx::offscreen_active);
  fill(calls.set_pass_viewport, set_pass_viewport);
  fill(calls.set_pass_scissor, set_pass_scissor);
  fill(calls.set_aspect_lock, window::set_aspect_lock);
  fill(calls.push_debug_group, gfx::push_debug_group);
  fill(calls.pop_debug_group, gfx::pop_debug_group);
  fill(calls.insert_debug_marker, gfx::insert_debug_marker);
  fill(calls.begin_offscreen, gfx::begin_offscreen);
  fill(calls.end_offscreen, gfx::end_offscreen);
  fill(calls.draw, submit_draw);
  fill(calls.reset_frame_draw_state, reset_frame_draw_state);
  fill(calls.note_tlut_change, gfx::note_tlut_change);
  fill(calls.release_texture_object, gfx::release_texture_object);
  fill(calls.release_tlut_object, gfx::release_tlut_object);
  fill(calls.invalidate_texture_address, gfx::invalidate_texture_address);
  fill(calls.execute_efb_copy, execute_efb_copy);

  // From here on the direction is reversed: the layer calls these entries to reach the GX path,
  // the caches and the conversion passes.
  LayerServices& svc = services();
  fill(svc.fifo_init, fifo::init);
  fill(svc.fifo_shutdown, fifo::shutdown);
  fill(svc.fifo_flush_and_wait, fifo::flush_and_wait);
  // Goes to the adapter, not straight to fifo::begin_streaming, so that held copies are run first.
  fill(svc.fifo_begin_frame, begin_frame_streaming);
  fill(svc.fifo_end_frame, fifo::end_streaming);
  fill(svc.apply_pending_aspect_lock, apply_viewport_scale_mode);
  fill(svc.gx_copy_clear, copy_clear);
  fill(svc.gx_viewport_in_target_pixels, viewport_in_target_pixels);
  fill(svc.gx_scissor_in_target_pixels, scissor_in_target_pixels);
  fill(svc.gx_clear_vertex_array_caches, clear_array_uploads);
  fill(svc.gx_execute_draw, execute_draw);
  fill(svc.gx_empty_texture_bind_group, empty_texture_bind_group);
  fill(svc.gx_create_bind_group_layouts, initialize_pipelines);
  fill(svc.gx_release_bind_group_layouts, shutdown_pipelines);
  fill(svc.gx_clear_texture_bind_group_cache, gfx::clear_bind_groups);
  fill(svc.bind_group_cache_on_frame_end, gfx::sweep_bind_groups);
  fill(svc.bind_group_cache_clear, gfx::clear_binding_caches);
  fill(svc.resolve_pipeline, resolve_pipeline);
  fill(svc.find_compiled_pipeline, gfx::find_pipeline);
  // The cast picks the overload without parameters; an overloaded name alone gives the auto
  // parameter of fill nothing to deduce from.
  fill(svc.pipeline_cache_start, static_cast<void (*)()>(gfx::pipeline_cache::initialize));
  fill(svc.pipeline_cache_stop, gfx::pipeline_cache::shutdown);
  fill(svc.pipeline_cache_on_frame_begin, gfx::pipeline_cache::begin_frame);
  fill(svc.pipeline_cache_on_frame_end, gfx::pipeline_cache::end_frame);
  fill(svc.end_texture_frame, gfx::texture_cache_end_frame);
  fill(svc.clear_texture_caches, drop_copies);
  fill(svc.tex_copy_conv_initialize, gfx::tex_copy_conv::initialize);
  fill(svc.tex_copy_conv_shutdown, gfx::tex_copy_conv::shutdown);
  fill(svc.tex_copy_conv_is_converted_format, gfx::tex_copy_conv::is_converted_format);
  fill(svc.tex_copy_conv_encode_conversion, gfx::tex_copy_conv::convert);
  // A resolve is served by blit, which records nothing for depth copy formats.
  fill(svc.tex_copy_conv_encode_resolve, gfx::tex_copy_conv::blit);
  fill(svc.tex_copy_conv_snapshot_color_sample0, gfx::tex_copy_conv::snapshot_colour_sample0);
  fill(svc.tex_copy_conv_encode_depth_snapshot, gfx::tex_copy_conv::snapshot_depth);
  fill(svc.tex_copy_conv_has_depth_snapshot, gfx::tex_copy_conv::has_depth_snapshot);
  fill(svc.palette_conv_initialize, gfx::tex_palette_conv::initialize);
  fill(svc.palette_conv_shutdown, gfx::tex_palette_conv::shutdown);
  fill(svc.palette_conv_encode_pass, gfx::tex_palette_conv::convert);
  // Creators are handed over through a setter, without the empty test that fill makes. Each must
  // be paired with the shader type whose config struct it copies out.
  gfx::pipeline_cache::set_creator(gfx::ShaderType::Gx, create_gx_pipeline);
  gfx::pipeline_cache::set_creator(gfx::ShaderType::Clear, create_clear_pipeline);
  gfx::pipeline_cache::set_record_check(gfx::ShaderType::Gx, check_pipeline_config_record);
}

}  // namespace nimbus::gx
