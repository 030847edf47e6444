// Packet primitives and the recording operations: commands, buffer pushes, draws, custom draws,
// encoder tasks, viewport and scissor, uploads, palette conversions and texture copies.
#include "nimbus/gfx/recording.h"

#include <cstring>
#include <mutex>
#include <variant>
#include <vector>

#include <xxhash.h>

#include "nimbus/gfx/execute.h"
#include "nimbus/gfx/registry.h"
#include "nimbus/gfx/render_worker.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gfx/static_state.h"
#include "nimbus/gpu.h"
#include "nimbus/log.h"
#include "nimbus/services.h"
#include "nimbus/window.h"

namespace nimbus::gfx {

using detail::Command;
using detail::CommandType;
using detail::CopyLocation;
using detail::FramePacket;
using detail::Op;
using detail::OpKind;
using detail::RenderPass;

namespace {

// Turns drawing requests into the current FramePacket: commands go to the open pass, and their
// vertex, index, uniform and storage bytes go to the packet's buffers. start_recording must have
// set the packet first. seal_pass closes a pass, wraps it in an op that notes how far the buffers
// are filled, and submits it to the render worker while recording goes on. After that the caller
// either opens a continuation pass or leaves no pass current. Uploads and copies made outside a
// frame wait in g_held until release_held_transfers moves them into a packet.
constexpr Logger kRecordingLog{"nimbus::gfx"};
constexpr uint32_t kContinuationReserve = 2048;

// The one state that the recording functions share. It has no lock here, unlike g_held, and
// recording_state hands it out by reference, so callers can change it directly.
RecordingState g_state;

// Uploads and copies asked for while no frame is being recorded (textures made at load time, for
// instance). They join the next frame, in the order they came, ahead of its own work.
std::mutex g_held_lock;
std::vector<std::variant<detail::TextureUpload, detail::TextureCopy>> g_held;  // guarded by g_held_lock

// Rows staged in a buffer of their own, mapped at creation; null without a device.
Ref<WGPUBuffer> stage_in_own_buffer(const char* name, const uint8_t* rows, uint32_t rowLength, uint32_t rowCount,
                                    uint64_t stride) {
  // The upload is still queued by the caller in this case, with an empty buffer reference.
  if (gpu::device() == nullptr) {
    return {};
  }
  const uint64_t total = stride * rowCount;
  WGPUBufferDescriptor descriptor{};
  descriptor.label = {name, WGPU_STRLEN};
  descriptor.usage = WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc;
  descriptor.size = total;
  // Mapped from the start, so the rows can be written at once without waiting for a map request.
  descriptor.mappedAtCreation = 1;
  auto buffer = Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(gpu::device(), &descriptor));
  auto* mapped = static_cast<uint8_t*>(wgpuBufferGetMappedRange(buffer.get(), 0, total));
  // A null range is accepted only for an empty upload, where there is nothing to copy.
  if (mapped == nullptr && total != 0) {
    log_fatal(kRecordingLog, "{}: no mapped range for {} bytes", name, total);
  }
  // Source rows lie close together, staged rows lie stride bytes apart. With rowLength 100 and a
  // stride of 256, row 2 is read at 200 and written at 512.
  for (uint32_t r = 0; r < rowCount; ++r) {
    std::memcpy(mapped + r * stride, rows + static_cast<size_t>(r) * rowLength, rowLength);
  }
  // WebGPU does not allow a mapped buffer in submitted work, so it is unmapped before anyone can
  // copy from it.
  wgpuBufferUnmap(buffer.get());
  return buffer;
}

// The address of this function also marks a command as a GX draw: last_gx_draw compares against
// it.
void execute_gx_draw_command(const void* data, WGPURenderPassEncoder encoder, const RenderPass& pass) {
  call_hook(services().gx_execute_draw, data, encoder, pass);
}

void execute_clear_draw_command(const void* data, WGPURenderPassEncoder encoder, const RenderPass& pass) {
  ClearDrawData clear;
  // Copied out rather than cast, because the command holds the record as plain bytes.
  std::memcpy(&clear, data, sizeof(clear));
  draw_clear(clear, encoder, pass.colors[0].width, pass.colors[0].height);
}

// The bytes are copied into the command, so the caller's data may go away at once. The size must
// fit the command's data block, as it is not checked here.
void record_draw(detail::DrawExecutor executor, const void* data, size_t size) {
  Command command{};
  command.type = CommandType::Draw;
  command.draw.executor = executor;
  std::memcpy(command.draw.data, data, size);
  push_command(command);
  ++g_state.drawCount;
}

// The pointer to member picks which of the packet's buffers receives the data, so the push
// functions share one check for an active frame. Outside a frame the result is {0, 0}.
Range push_to(RawBuffer FramePacket::*buffer, const char* name, const void* data, uint64_t length,
              uint32_t alignment) {
  if (g_state.currentPacket == nullptr) {
    log(kRecordingLog, LogLevel::Warning, "{}: called outside an active frame", name);
    return {};
  }
  return (g_state.currentPacket->*buffer).append_aligned(data, length, alignment);
}

// The refusal checks push_custom_draw and push_encoder_task share, in their order.
bool payload_acceptable(const char* who, const char* invalidText, uint64_t type, const void* payload,
                        uint32_t size) {
  if (type == 0) {
    log(kRecordingLog, LogLevel::Warning, "{}: {}", who, invalidText);
    return false;
  }
  // Payloads travel inside the command or task itself, so their size has a fixed limit.
  if (size > detail::kInlinePayloadSize) {
    log(kRecordingLog, LogLevel::Warning, "{}: payload size {} exceeds inline payload size {}", who, size,
        detail::kInlinePayloadSize);
    return false;
  }
  // A null payload is fine when the size is 0: both callers then skip the copy.
  if (size != 0 && payload == nullptr) {
    log(kRecordingLog, LogLevel::Warning, "{}: non-zero payload size with null payload", who);
    return false;
  }
  return true;
}

void record_viewport(const detail::Viewport& viewport) {
  Command command{};
  command.type = CommandType::SetViewport;
  command.viewport = viewport;
  push_command(command);
}

void record_scissor(const detail::Scissor& scissor) {
  Command command{};
  command.type = CommandType::SetScissor;
  command.scissor = scissor;
  push_command(command);
}

}  // namespace

RenderPass* current_pass() {
  // Null outside a frame, and also inside one when currentPass is not an index into the pass list,
  // as between a texture copy and the next pass.
  if (g_state.currentPacket == nullptr || g_state.currentPass >= g_state.currentPacket->passes.size()) {
    return nullptr;
  }
  return &g_state.currentPacket->passes[g_state.currentPass];
}

RecordingState& recording_state() { return g_state; }

const char* detail::command_name(uint32_t type) {
  // Indexed by the numeric value of CommandType, so the names must keep the order of that enum.
  static constexpr const char* kNames[] = {"SetViewport", "SetScissor", "Draw", "CustomDraw", "DebugMarker"};
  return type < 5 ? kNames[type] : "";
}

// Readies a packet for another frame. Submitted ops hold a pointer to the packet and to elements
// of its lists, so the worker must be done with them before this runs.
void detail::FramePacket::reset() {
  passes.clear();
  textureCopies.clear();
  encoderTasks.clear();
  ops.clear();
  textureUploads.clear();
  // Assigning an empty buffer frees owned memory and merely lets go of a fixed view; either way
  // the packet is left with growable buffers.
  vertices = RawBuffer();
  uniforms = RawBuffer();
  indices = RawBuffer();
  storage = RawBuffer();
  uploadData = RawBuffer();
  encoder.reset();
  callbacks.clear();
  frameId = 0;
  frameCounter = 0;
  stagingSlot = 0;
  // These progress counts belong to the buffers and uploads emptied above and must return to zero
  // with them.
  copiedVertices = copiedUniforms = copiedIndices = copiedStorage = copiedUploadData = 0;
  uploadsDone = 0;
  statistics = {};
}

// Fields are hashed one by one, so padding bytes cannot make equal layouts differ. Width and
// height are left out: a 640x480 and a 1280x720 target with the same formats and sample count get
// the same hash, and so can share pipelines.
uint64_t layout_hash(const RenderTargetLayout& layout) {
  XXH3_state_t* state = XXH3_createState();
  XXH3_64bits_reset_withSeed(state, 0);
  XXH3_64bits_update(state, &layout.colorCount, 4);
  for (uint32_t i = 0; i < layout.colorCount && i < kMaxColorSlots; ++i) {
    XXH3_64bits_update(state, &layout.slots[i].kind, 1);
    XXH3_64bits_update(state, &layout.slots[i].format, 4);
  }
  XXH3_64bits_update(state, &layout.depthFormat, 4);
  XXH3_64bits_update(state, &layout.sampleCount, 4);
  const uint64_t hash = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  return hash;
}

// ---- Packet primitives -------------------------------------------------------------------------

void start_recording(FramePacket* packet, uint64_t slot) {
  // The request is cleared only once the normals exist, so a failed attempt is repeated at the
  // next frame. It comes before the scene targets are attached below.
  if (g_state.normalTargetRequested && gpu::ensure_scene_normals()) {
    g_state.normalTargetRequested = false;
  }
  g_state.currentSlot = slot;
  g_state.currentPacket = packet;
  g_state.drawCount = 0;
  g_state.mergedCount = 0;
  // Two pools take turns: slots 0 and 2 both use pool 0, slot 1 uses pool 1. Setting the count to
  // 0 makes the entries of this slot's pool available again.
  g_state.snapshotPools[slot % 2].inUse = 0;
  g_state.suspendedPass.reset();

  RenderPass& pass = emplace_pass();
  pass.name = "EFB";
  attach_scene_targets(pass);
  // The GX viewport is scaled to the active target: the pass must be current when it is read.
  g_state.currentPass = static_cast<uint32_t>(packet->passes.size() - 1);
  const GxFrameState gx = gx_frame_state();
  std::memcpy(pass.colors[0].clearColor, gx.clearColor, sizeof(gx.clearColor));
  // Maps the 24-bit clear depth to a reversed range: 0 becomes 1.0 and 16777215 becomes 0.0.
  pass.depthClearValue = 1.0f - static_cast<float>(gx.clearDepth) / 16777215.0f;

  // Recorded without comparing to the old values: the new pass has no viewport or scissor yet, and
  // set_viewport would skip a value equal to last frame's.
  g_state.viewport = gx.viewport;
  g_state.scissor = gx.scissor;
  record_viewport(g_state.viewport);
  record_scissor(g_state.scissor);
}

void push_command(const Command& command) {
  const uint32_t type = static_cast<uint32_t>(command.type);
  RenderPass* pass = current_pass();
  if (pass == nullptr) {
    log(kRecordingLog, LogLevel::Warning, "Dropping command {}", detail::command_name(type));
    return;
  }
  // A sealed pass has been submitted and the worker may be reading its commands, so appending now
  // is a fatal error rather than a dropped command.
  if (pass->sealed) {
    log_fatal(kRecordingLog, "Attempted to append command {} to sealed render pass {}", detail::command_name(type),
              g_state.currentPass);
  }
  // has_work reads this flag; viewport and scissor commands alone do not make a pass worth
  // running.
  if (command.type == CommandType::Draw || command.type == CommandType::CustomDraw) {
    pass->hasDraws = true;
  }
  pass->commands.push_back(command);
}

// Needs an active packet. It leaves currentPass on the sealed pass, so the caller must move on
// before the next command is pushed, or push_command ends in a fatal error.
void seal_pass(uint32_t index) {
  FramePacket& packet = *g_state.currentPacket;
  if (index < packet.passes.size()) {
    packet.passes[index].sealed = true;
  }
  // The size before the push is the index of the new op. The pass is marked sealed before the op
  // is submitted.
  const auto n = static_cast<uint32_t>(packet.ops.size());
  packet.ops.push_back(make_op(OpKind::Pass, index));
  enqueue_op(packet, n);
}

// Resolves the index to a pointer, so the pass, copy or task must already be in its list. An index
// past the end leaves the pointer null, and the job submitted by enqueue_op then does nothing.
Op make_op(OpKind kind, uint32_t index) {
  FramePacket& packet = *g_state.currentPacket;
  Op op;
  op.kind = kind;
  op.index = index;
  switch (kind) {
    case OpKind::Pass:
      op.pass = index < packet.passes.size() ? &packet.passes[index] : nullptr;
      break;
    case OpKind::TextureCopy:
      op.copy = index < packet.textureCopies.size() ? &packet.textureCopies[index] : nullptr;
      break;
    case OpKind::EncoderTask:
      op.task = index < packet.encoderTasks.size() ? &packet.encoderTasks[index] : nullptr;
      break;
  }
  // The fill levels at this moment cover the data pushed for this op and the ones before it. What
  // is pushed later, while the worker is already busy, lies beyond these marks.
  op.marks.vertices = static_cast<uint32_t>(packet.vertices.size);
  op.marks.uniforms = static_cast<uint32_t>(packet.uniforms.size);
  op.marks.indices = static_cast<uint32_t>(packet.indices.size);
  op.marks.storage = static_cast<uint32_t>(packet.storage.size);
  op.marks.uploadData = static_cast<uint32_t>(packet.uploadData.size);
  op.marks.uploadCount = packet.textureUploads.size();
  op.uploads.reserve(packet.textureUploads.size());
  // Lists every upload of the packet so far, including those that earlier ops listed too. These
  // are pointers into the packet, so the elements must stay in place until the op has run.
  for (detail::TextureUpload& upload : packet.textureUploads) {
    op.uploads.push_back(&upload);
  }
  return op;
}

void enqueue_op(FramePacket& packet, uint32_t opIndex) {
  if (opIndex >= packet.ops.size()) {
    return;
  }
  FramePacket* target = &packet;
  // The op is captured by value, so the worker does not read packet.ops while recording appends to
  // it. The packet itself is captured by pointer and must outlive the job.
  render_worker::submit_op(packet.frameId, opIndex, [target, op = packet.ops[opIndex]] {
    if (op.pass != nullptr || op.copy != nullptr || op.task != nullptr) {
      execute_op(target->encoder.get(), *target, op);
    }
  });
}

RenderPass& emplace_pass() { return g_state.currentPacket->passes.emplace_back(); }

RenderPass& push_pass(RenderPass&& pass) {
  g_state.currentPacket->passes.push_back(std::move(pass));
  return g_state.currentPacket->passes.back();
}

// Carries over the attachments but not the commands, the sealed and draw flags, or the copy and
// snapshot requests: those belong to the pass that ended.
RenderPass continuation_of(const RenderPass& from, const char* name) {
  RenderPass next;
  next.name = name;
  for (uint32_t i = 0; i < kMaxColorSlots; ++i) {
    next.colors[i] = from.colors[i];
  }
  next.colorCount = from.colorCount;
  next.depthView = from.depthView;
  next.depthFormat = from.depthFormat;
  next.colorTexture = from.colorTexture;
  next.colorSampleView = from.colorSampleView;
  next.depthSampleView = from.depthSampleView;
  next.normalTexture = from.normalTexture;
  next.sampleCount = from.sampleCount;
  next.hasDepthOps = from.hasDepthOps;
  next.hasStencilOps = from.hasStencilOps;
  // The continuation must keep what the previous pass drew, so the clears are turned off. This
  // also means that has_work reports false for it until something is drawn.
  for (uint32_t i = 0; i < next.colorCount; ++i) {
    next.colors[i].loadOp = 0;
    next.colors[i].clear = false;
  }
  next.depthClear = false;
  // Room up front, so that the command list does not have to grow again and again during the
  // frame.
  next.commands.reserve(kContinuationReserve);
  return next;
}

// The previous pass must be the current one and the last in the list, since the index simply moves
// up by one. It may be an element of that list: continuation_of copies from it before the new pass
// is added.
void open_continuation_pass(const RenderPass& previous) {
  push_pass(continuation_of(previous, "EFB"));
  // Must come before the two records below, which would otherwise go to the sealed pass and be
  // fatal.
  ++g_state.currentPass;
  // WebGPU resets viewport and scissor at the start of each render pass, so the current values are
  // recorded again.
  record_viewport(g_state.viewport);
  record_scissor(g_state.scissor);
}

void set_color_attachment(RenderPass& pass, uint32_t format, WGPUExtent3D size, Ref<WGPUTextureView> view,
                          Ref<WGPUTextureView> resolveView) {
  detail::ColorAttachment& slot = pass.colors[0];
  slot.kind = AttachmentKind::Color;
  slot.format = format;
  slot.width = size.width;
  slot.height = size.height;
  slot.layers = size.depthOrArrayLayers;
  slot.view = std::move(view);
  slot.resolveView = std::move(resolveView);
  // Slots above 0 are not cleared, but with a count of 1 they no longer take part.
  pass.colorCount = 1;
}

RenderTargetLayout make_render_target_layout(const RenderPass& pass) {
  RenderTargetLayout layout;
  layout.colorCount = pass.colorCount;
  for (uint32_t i = 0; i < pass.colorCount && i < kMaxColorSlots; ++i) {
    layout.slots[i] = {pass.colors[i].kind, pass.colors[i].format, pass.colors[i].width, pass.colors[i].height};
  }
  // Without depth or stencil operations the format is reported as 0, so a leftover depthFormat
  // cannot make two otherwise equal layouts differ.
  layout.depthFormat = pass.hasDepthOps || pass.hasStencilOps ? pass.depthFormat : 0;
  layout.sampleCount = pass.sampleCount;
  // Computed last, since it covers the fields filled in above.
  layout.hash = layout_hash(layout);
  return layout;
}

RenderTargetLayout current_render_target_layout() {
  const RenderPass* pass = current_pass();
  // Without a current pass the result is a default layout, whose hash is not computed.
  return pass != nullptr ? make_render_target_layout(*pass) : RenderTargetLayout{};
}

// Tells whether something is taken from the pass when it ends: a copy target or a snapshot.
// Together with has_work it decides whether push_encoder_task may skip the pass.
bool has_outputs(const RenderPass& pass) {
  return pass.copyTarget != nullptr || pass.colorSnapshot || pass.depthSnapshot || pass.normalSnapshot;
}

bool has_work(const RenderPass& pass) {
  // A clear counts as work even without draws, because it changes the attachments.
  if (pass.hasDraws || pass.depthClear) {
    return true;
  }
  for (uint32_t i = 0; i < pass.colorCount; ++i) {
    if (pass.colors[i].clear) {
      return true;
    }
  }
  return false;
}

// ---- Recording operations ----------------------------------------------------------------------

Range push_verts(const void* data, uint64_t length, uint32_t alignment) {
  return push_to(&FramePacket::vertices, "push_verts", data, length, alignment);
}
Range push_indices(const void* data, uint64_t length, uint32_t alignment) {
  return push_to(&FramePacket::indices, "push_indices", data, length, alignment);
}
Range push_uniform(const void* data, uint64_t length) {
  // Binding offsets must be multiples of the device's limit, so each block starts on one; the same
  // holds for storage data below.
  return push_to(&FramePacket::uniforms, "push_uniform", data, length,
                 shared_resources().limits.minUniformBufferOffsetAlignment);
}
Range push_storage(const void* data, uint64_t length) {
  return push_to(&FramePacket::storage, "push_storage", data, length,
                 shared_resources().limits.minStorageBufferOffsetAlignment);
}

bool push_custom_draw(uint64_t type, const void* payload, uint32_t size) {
  if (!payload_acceptable("push_custom_draw", "invalid draw type", type, payload, size)) {
    return false;
  }
  if (!find_draw_type(type)) {
    log(kRecordingLog, LogLevel::Warning, "push_custom_draw: unregistered draw type {:#x}", type);
    return false;
  }
  // Whatever the hook records comes ahead of this draw. It may also change the current pass, so
  // the pass is looked up only afterwards.
  call_hook(services().fifo_flush_and_wait);
  if (current_pass() == nullptr) {
    log(kRecordingLog, LogLevel::Warning, "push_custom_draw: called outside an active render pass");
    return false;
  }
  Command command{};
  command.type = CommandType::CustomDraw;
  command.custom.type = type;
  command.custom.size = size;
  if (size != 0) {
    std::memcpy(command.custom.payload, payload, size);
  }
  push_command(command);
  ++g_state.drawCount;
  return true;
}

// An encoder task cannot run inside a render pass, so the current pass is cut in two. If pass 3 is
// open, the ops become pass 3, then the task, and recording goes on in pass 4 with the same
// attachments. Every refusal comes before the cut and leaves the pass whole.
bool push_encoder_task(uint64_t type, const void* payload, uint32_t size) {
  if (!payload_acceptable("push_encoder_task", "invalid encoder task type", type, payload, size)) {
    return false;
  }
  if (!find_encoder_task_type(type)) {
    log(kRecordingLog, LogLevel::Warning, "push_encoder_task: unregistered encoder task type {:#x}", type);
    return false;
  }
  call_hook(services().fifo_flush_and_wait);
  RenderPass* pass = current_pass();
  if (pass == nullptr) {
    log(kRecordingLog, LogLevel::Warning, "push_encoder_task: called outside an active render pass");
    return false;
  }
  if (g_state.offscreenActive) {
    log(kRecordingLog, LogLevel::Warning, "push_encoder_task: unsupported while an offscreen pass is active");
    return false;
  }
  // Set before seal_pass, because the worker may read the pass as soon as it is submitted.
  if (!has_outputs(*pass) && !has_work(*pass)) {
    pass->skipExecution = true;
  }
  seal_pass(g_state.currentPass);
  FramePacket& packet = *g_state.currentPacket;
  detail::EncoderTask& task = packet.encoderTasks.emplace_back();
  task.type = type;
  task.size = size;
  if (size != 0) {
    std::memcpy(task.payload, payload, size);
  }
  const auto n = static_cast<uint32_t>(packet.ops.size());
  // The task is filled in completely before its op is made and submitted, as the op points to it.
  packet.ops.push_back(make_op(OpKind::EncoderTask, static_cast<uint32_t>(packet.encoderTasks.size() - 1)));
  enqueue_op(packet, n);
  open_continuation_pass(*pass);
  return true;
}

void record_gx_draw(const void* data) { record_draw(&execute_gx_draw_command, data, kGxDrawDataSize); }

void record_clear_draw(const ClearDrawData& data) { record_draw(&execute_clear_draw_command, &data, sizeof(data)); }

// Gives write access to the newest command when it is a GX draw, so a caller can extend it in
// place. A viewport, scissor, clear or custom draw recorded since then gives null. The pointer
// should not be kept across another recorded command.
void* last_gx_draw() {
  RenderPass* pass = current_pass();
  if (pass == nullptr || pass->commands.empty()) {
    return nullptr;
  }
  Command& last = pass->commands.back();
  if (last.type != CommandType::Draw || last.draw.executor != &execute_gx_draw_command) {
    return nullptr;
  }
  return last.draw.data;
}

void note_merged_draw() {
  if (g_state.currentPacket != nullptr) {
    ++g_state.mergedCount;
  }
}

void set_viewport(float x, float y, float width, float height, float znear, float zfar) {
  const detail::Viewport viewport{x, y, width, height, znear, zfar};
  // A repeated value costs no command. The stored copy is also what open_continuation_pass records
  // again, so it must follow each change.
  if (!(viewport == g_state.viewport)) {
    record_viewport(viewport);
    g_state.viewport = viewport;
  }
}

void set_scissor(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  const detail::Scissor scissor{x, y, width, height};
  if (!(scissor == g_state.scissor)) {
    record_scissor(scissor);
    g_state.scissor = scissor;
  }
}

uint64_t resolve_gx_pipeline(const void* config, size_t configSize) {
  // The layout comes from the pass that is current now, so call this while the pass that will hold
  // the draw is open.
  return resolve_pipeline(ShaderType::Gx, config, configSize, current_render_target_layout());
}

uint64_t resolve_clear_pipeline(const clear::PipelineConfig& config) {
  return resolve_pipeline(ShaderType::Clear, &config, sizeof(config), current_render_target_layout());
}

std::pair<uint32_t, uint32_t> active_target_size() {
  // Inside a pass this is the size of its first color slot; otherwise it is the window's
  // framebuffer size, or {0, 0} without a window.
  if (const RenderPass* pass = current_pass()) {
    return {pass->colors[0].width, pass->colors[0].height};
  }
  if (window::get_sdl_window() == nullptr) {
    return {0, 0};
  }
  const WindowSize size = window::query_size();
  return {size.fbWidth, size.fbHeight};
}

uint32_t align_uniform_size(uint32_t size) {
  const uint32_t a = shared_resources().limits.minUniformBufferOffsetAlignment;
  // Rounds up with a mask, which needs a power of two, as WebGPU requires of this limit. With 256,
  // a size of 100 becomes 256 and 256 stays 256. A limit of 0 leaves the size as it is.
  return a == 0 ? size : (size + a - 1) & ~(a - 1);
}

// The rows are copied before this returns, into the packet's upload buffer or a buffer of their
// own, so the caller may free them.
void queue_texture_upload(const void* data, uint32_t rowLength, uint32_t rowCount, CopyLocation destination,
                          WGPUExtent3D size) {
  const uint64_t stride = copy_row_pitch(rowLength);
  const uint64_t total = stride * rowCount;
  const auto* rows = static_cast<const uint8_t*>(data);
  detail::TextureUpload upload;
  upload.rowLength = rowLength;
  upload.rowCount = rowCount;
  upload.destination = std::move(destination);
  upload.size = size;
  // Outside a frame there is no packet to write to. The staging buffer is made before the lock is
  // taken, which keeps the lock short.
  if (g_state.currentPacket == nullptr) {
    upload.ownBuffer = stage_in_own_buffer("Held Texture Upload Buffer", rows, rowLength, rowCount, stride);
    std::lock_guard lock(g_held_lock);
    g_held.emplace_back(std::move(upload));
    return;
  }
  FramePacket& packet = *g_state.currentPacket;
  // An owned buffer could grow past the staging window and a fixed one would end the process, so
  // the space is checked against the right limit first.
  const uint64_t room = packet.uploadData.owned ? window_size(kUploadData) : packet.uploadData.capacity;
  if (total + packet.uploadData.size > room) {
    // With 600 bytes used and 500 more wanted in a window of 1000, this upload gets its own buffer
    // and a window of 2200 is requested.
    request_window_growth(kUploadData, (total + packet.uploadData.size) * 2);
    upload.ownBuffer = stage_in_own_buffer("Overflow Texture Upload Buffer", rows, rowLength, rowCount, stride);
    upload.offset = 0;
  } else {
    // Only makes room, without padding; the loop writes the rows at their stride and leaves the
    // gaps between them as they are.
    const Range range = packet.uploadData.reserve_aligned(total, 0);
    for (uint32_t r = 0; r < rowCount; ++r) {
      std::memcpy(packet.uploadData.data + range.offset + r * stride, rows + static_cast<size_t>(r) * rowLength,
                  rowLength);
    }
    upload.offset = range.offset;
  }
  // The op of a sealed pass has already collected its list of uploads, so one added now would be
  // missed by it.
  if (const RenderPass* pass = current_pass(); pass != nullptr && pass->sealed) {
    log_fatal(kRecordingLog, "Attempted to append texture upload to sealed render pass {}", g_state.currentPass);
  }
  packet.textureUploads.push_back(std::move(upload));
}

void append_palette_conversion(detail::PaletteConversion conversion) {
  RenderPass* pass = current_pass();
  if (pass != nullptr && pass->sealed) {
    log_fatal(kRecordingLog, "Attempted to append palette conversion to sealed render pass {}", g_state.currentPass);
  }
  // Conversions are stored in the pass itself, so without a current pass this one is dropped.
  if (pass != nullptr) {
    pass->paletteConversions.push_back(std::move(conversion));
  }
}

namespace {

void append_copy(FramePacket& packet, detail::TextureCopy&& copy) {
  // Stored first, because make_op looks it up by index to set the op's pointer.
  packet.textureCopies.push_back(std::move(copy));
  const auto n = static_cast<uint32_t>(packet.ops.size());
  packet.ops.push_back(make_op(OpKind::TextureCopy, static_cast<uint32_t>(packet.textureCopies.size() - 1)));
  enqueue_op(packet, n);
}

}  // namespace

void queue_texture_copy(CopyLocation source, CopyLocation destination, WGPUExtent3D size) {
  detail::TextureCopy copy{std::move(source), std::move(destination), size};
  if (g_state.currentPacket == nullptr) {
    std::lock_guard lock(g_held_lock);
    g_held.emplace_back(std::move(copy));
    return;
  }
  // Copies cannot run inside a render pass, so the open one is submitted first and keeps its place
  // ahead of the copy. Unlike push_encoder_task, no continuation is opened: commands are dropped
  // until another pass becomes current.
  if (current_pass() != nullptr) {
    seal_pass(g_state.currentPass);
    g_state.currentPass = kNoPass;
  }
  append_copy(*g_state.currentPacket, std::move(copy));
}

void release_held_transfers() {
  std::vector<std::variant<detail::TextureUpload, detail::TextureCopy>> held;
  {
    std::lock_guard lock(g_held_lock);
    // The swap empties the shared list in one step, so the loop below runs without the lock.
    // Transfers held from now on wait for the next call.
    held.swap(g_held);
  }
  if (g_state.currentPacket == nullptr) {
    return;  // not recording: dropped, as at shutdown
  }
  FramePacket& packet = *g_state.currentPacket;
  for (auto& item : held) {
    // The order of arrival matters: the op made for a copy lists the uploads added before it, so a
    // held copy can read a texture whose held upload came earlier.
    if (auto* upload = std::get_if<detail::TextureUpload>(&item)) {
      packet.textureUploads.push_back(std::move(*upload));
    } else {
      // The frame's first pass is still open: a held copy goes ahead of it without cutting it.
      append_copy(packet, std::move(std::get<detail::TextureCopy>(item)));
    }
  }
}

void drop_held_transfers() {
  std::lock_guard lock(g_held_lock);
  g_held.clear();
}

// Groups and markers are accepted but record nothing.
void push_debug_group(const char*) {}
void pop_debug_group() {}
void insert_debug_marker(const char*) {}

}  // namespace nimbus::gfx
