// Recording a frame into its packet: commands, buffer pushes, draws, encoder tasks, uploads and
// copies, the passes the frame is cut into, offscreen passes, and the frame's end.
//
// Recording takes no lock. It runs on the FIFO processor thread and on the game thread, and the
// game-thread entries (push_custom_draw, push_encoder_task, resolve_pass, create_pass) first wait
// until the FIFO has decoded everything written so far, so the two never record at once. Misuse
// by the layer's own code is fatal; refusals of calls offered to users are warnings.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <absl/container/flat_hash_map.h>

#include "nimbus/gfx/clear.h"
#include "nimbus/gfx/frame_packet.h"

namespace nimbus::gfx {

// Size of the GX draw data the GX path records in each draw command.
inline constexpr uint32_t kGxDrawDataSize = 120;

// RecordingState::currentPass when no pass is open.
inline constexpr uint32_t kNoPass = UINT32_MAX;

struct SnapshotSet {
  TextureHandle color;
  TextureHandle depth;
  TextureHandle normal;
};

struct RecordingState {
  detail::FramePacket* currentPacket = nullptr;
  uint64_t currentSlot = 0;
  uint32_t currentPass = kNoPass;
  uint32_t drawCount = 0;
  uint32_t mergedCount = 0;
  bool offscreenActive = false;
  std::optional<detail::RenderPass> suspendedPass;
  TextureHandle offscreenColor;
  TextureHandle offscreenDepth;
  detail::Viewport savedViewport{};
  detail::Scissor savedScissor{};
  detail::Viewport viewport{};
  detail::Scissor scissor{};
  bool normalTargetRequested = false;
  absl::flat_hash_map<std::pair<uint32_t, uint32_t>, std::pair<TextureHandle, TextureHandle>> offscreenTargets;
  struct SnapshotPool {
    std::deque<SnapshotSet> sets;
    uint32_t inUse = 0;
  } snapshotPools[2];
  const detail::FramePacket* budgetWarnedPacket = nullptr;
};

// For tests and the execution side's checks; the recording thread's state.
RecordingState& recording_state();

// The pass the recording thread records into; null outside a pass.
detail::RenderPass* current_pass();

// ---- Packet primitives -------------------------------------------------------------------------

void start_recording(detail::FramePacket* packet, uint64_t slot);
void push_command(const detail::Command& command);
void seal_pass(uint32_t index);
detail::Op make_op(detail::OpKind kind, uint32_t index);
void enqueue_op(detail::FramePacket& packet, uint32_t opIndex);
detail::RenderPass& emplace_pass();
detail::RenderPass& push_pass(detail::RenderPass&& pass);
void open_continuation_pass(const detail::RenderPass& previous);
// The attachments of `from` (new references) on a pass that loads them: colour slots load and
// depth is not cleared; room for 2048 commands. Not appended.
detail::RenderPass continuation_of(const detail::RenderPass& from, const char* name);
void set_color_attachment(detail::RenderPass& pass, uint32_t format, WGPUExtent3D size, Ref<WGPUTextureView> view,
                          Ref<WGPUTextureView> resolveView);
RenderTargetLayout make_render_target_layout(const detail::RenderPass& pass);
RenderTargetLayout current_render_target_layout();
bool has_outputs(const detail::RenderPass& pass);
bool has_work(const detail::RenderPass& pass);

// ---- Recording operations ----------------------------------------------------------------------

Range push_verts(const void* data, uint64_t length, uint32_t alignment);
Range push_indices(const void* data, uint64_t length, uint32_t alignment);
Range push_uniform(const void* data, uint64_t length);
Range push_storage(const void* data, uint64_t length);
bool push_custom_draw(uint64_t type, const void* payload, uint32_t size);
bool push_encoder_task(uint64_t type, const void* payload, uint32_t size);
void record_gx_draw(const void* data);  // kGxDrawDataSize bytes
void record_clear_draw(const ClearDrawData& data);
// The GX draw data of the current pass's last command when it is a GX draw, for merging.
void* last_gx_draw();
void note_merged_draw();
void set_viewport(float x, float y, float width, float height, float znear, float zfar);
void set_scissor(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
uint64_t resolve_gx_pipeline(const void* config, size_t configSize);
uint64_t resolve_clear_pipeline(const clear::PipelineConfig& config);
std::pair<uint32_t, uint32_t> active_target_size();
uint32_t align_uniform_size(uint32_t size);
// Takes over the destination's texture reference. Rows of rowLength bytes are staged at a
// stride of rowLength rounded up to 256.
void queue_texture_upload(const void* data, uint32_t rowLength, uint32_t rowCount, detail::CopyLocation destination,
                          WGPUExtent3D size);
void append_palette_conversion(detail::PaletteConversion conversion);
void queue_texture_copy(detail::CopyLocation source, detail::CopyLocation destination, WGPUExtent3D size);
// Uploads and copies queued while no frame is recorded are held (upload rows in a buffer of their
// own) and join the next frame ahead of its work: begin_frame calls this once the frame's begin
// task is queued. Any thread; the held list has its own lock.
void release_held_transfers();
// Shutdown: held transfers are released unrun.
void drop_held_transfers();
void push_debug_group(const char* name);
void pop_debug_group();
void insert_debug_marker(const char* name);

// ---- Passes inside a frame ---------------------------------------------------------------------

struct CopyParams {
  TextureRefPtr destination;
  int32_t x, y, width, height;  // in target pixels
  bool clearColor, clearAlpha, clearDepth;
  float clearColorValue[4];
  float clearDepthValue;
  uint32_t copyFormat;
  uint32_t pixelFormat;
  uint32_t filter;
  float filterStep;
  // Nearest texel at each destination texel's centre within `sample` (target pixels, unrounded)
  // instead of a filtered resample of the rectangle.
  bool pointSample = false;
  float sample[4] = {};
};

// The 32-byte block the copy shaders read.
struct CopyParameterBlock {
  float offset[2];
  float scale[2];
  uint32_t opaqueAlpha;
  uint32_t vfilter;
  float vfilterStep;
  uint32_t zero;
};
static_assert(sizeof(CopyParameterBlock) == 32);

struct ResolveOptions {
  bool color = false;
  bool depth = false;
  bool normals = false;
  bool resolveMultisampled = false;
};

struct ResolvedPass {
  Ref<WGPUTexture> colorTexture;
  Ref<WGPUTextureView> colorView;
  Ref<WGPUTexture> depthTexture;
  Ref<WGPUTextureView> depthView;
  Ref<WGPUTexture> normalTexture;
  Ref<WGPUTextureView> normalView;
  uint32_t colorFormat = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct PassDescriptor {
  const char* name;
  uint32_t colorFormat;
  WGPUExtent3D colorSize;
  WGPUTextureView colorView;
  WGPUTextureView resolveView;
  uint32_t colorLoadOp;
  uint32_t colorStoreOp;
  double clearColor[4];
  WGPUTextureView depthView;
  uint32_t depthFormat;
  uint32_t sampleCount;
  float depthClearValue;
  uint32_t depthLoadOp;
  uint32_t depthStoreOp;
  uint32_t stencilLoadOp;
  uint32_t stencilStoreOp;
  uint32_t stencilClearValue;
  bool hasDepthOps;
  bool hasStencilOps;
};

void attach_scene_targets(detail::RenderPass& pass);
void split_pass_for_copy(const CopyParams& params);
// The same for a copy made between frames, at the start of a frame while its first pass holds
// nothing yet: that pass loads the targets as the last frame left them and ends in the copy, and
// the frame's clears move to the pass that follows. The copy's own clears are not made (the frame's
// clear of the whole target comes after them).
void split_first_pass_for_held_copy(const CopyParams& params);
bool resolve_pass(const ResolveOptions& options, ResolvedPass& result);
bool create_pass(uint32_t width, uint32_t height);
SnapshotSet& acquire_pass_snapshot(uint32_t width, uint32_t height, bool color, bool depth, bool normals);
void begin_pass(const PassDescriptor& descriptor);

// ---- Offscreen passes --------------------------------------------------------------------------

void begin_offscreen(uint32_t width, uint32_t height);
void end_offscreen();
void suspend_efb();
void start_offscreen(uint32_t width, uint32_t height);
void finish_current_offscreen();
void restore_efb();
bool offscreen_active();
std::pair<TextureHandle, TextureHandle> offscreen_targets(uint32_t width, uint32_t height);
void clear_offscreen_targets();

// ---- Frame end ---------------------------------------------------------------------------------

void finish();
std::pair<detail::FramePacket*, uint64_t> close_frame_packet();
// Whether the frame's windows have room for a draw of these vertex bytes, the index bytes it may
// push beyond a small reserve and the storage bytes it uploads besides its small tables; when not,
// the windows grow for the next frame and the draw is dropped.
bool frame_draw_budget(uint64_t vertexBytes, uint64_t indexBytes = 0, uint64_t storageBytes = 0);
void reset_recording_state();

}  // namespace nimbus::gfx
