// Passes inside a frame: the scene targets of an EFB pass, the copy split, pass snapshots,
// resolve_pass, create_pass, begin_pass, and offscreen passes with EFB suspend and restore.
#include <algorithm>
#include <cstring>

#include "nimbus/gfx/core.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gpu.h"
#include "nimbus/log.h"
#include "nimbus/services.h"

namespace nimbus::gfx {

using detail::FramePacket;
using detail::RenderPass;

namespace {

// Moves recording from one render pass to the next inside the current packet. A switch gives the
// current pass its outputs, seals it, appends a successor, advances currentPass and records
// viewport and scissor again. Copies and resolve_pass split a pass this way, while offscreen
// rendering sets the EFB pass aside and brings it back afterwards. The paths share
// recording_state, where offscreenActive, suspendedPass and the saved viewport and scissor tell
// restore_efb how to resume. Outputs must be set before seal_pass, since a handed-over pass may no
// longer change.
constexpr Logger kPassesLog{"nimbus::gfx"};

// A WebGPU pass encoder starts with default viewport and scissor and inherits nothing from the
// pass before it, so a new pass needs both recorded again. Callers advance currentPass first, so
// that the commands belong to the new pass.
void record_viewport_and_scissor() {
  const RecordingState& s = recording_state();
  detail::Command viewport{};
  viewport.type = detail::CommandType::SetViewport;
  viewport.viewport = s.viewport;
  push_command(viewport);
  detail::Command scissor{};
  scissor.type = detail::CommandType::SetScissor;
  scissor.scissor = s.scissor;
  push_command(scissor);
}

void wait_for_fifo() { call_hook(services().fifo_flush_and_wait); }

}  // namespace

// ---- Scene targets and the copy split ----------------------------------------------------------

void attach_scene_targets(RenderPass& pass) {
  const RenderTargetLayout layout = default_render_target_layout();
  pass.colorCount = layout.colorCount;
  const gpu::TextureHandle& color = gpu::scene_color();
  detail::ColorAttachment& slot0 = pass.colors[0];
  slot0.kind = AttachmentKind::Color;
  slot0.format = layout.slots[0].format;
  slot0.width = color.size.width;
  slot0.height = color.size.height;
  slot0.layers = color.size.depthOrArrayLayers;
  slot0.view = Ref<WGPUTextureView>::retain(color.view);
  slot0.resolveView = layout.sampleCount >= 2 ? Ref<WGPUTextureView>::retain(gpu::scene_resolve().view)
                                              : Ref<WGPUTextureView>();
  const gpu::TextureHandle& normals = gpu::scene_normals();
  for (uint32_t i = 1; i < layout.colorCount; ++i) {
    // Slots after the first can only be backed by the scene normals texture; a layout with any
    // other kind there is fatal.
    if (layout.slots[i].kind != AttachmentKind::Normal) {
      log_fatal(kPassesLog, "Scene render-target attachment {} has no backing texture", i);
    }
    detail::ColorAttachment& slot = pass.colors[i];
    slot.kind = layout.slots[i].kind;
    slot.format = layout.slots[i].format;
    slot.width = normals.size.width;
    slot.height = normals.size.height;
    slot.layers = normals.size.depthOrArrayLayers;
    slot.view = Ref<WGPUTextureView>::retain(normals.view);
  }
  pass.depthView = Ref<WGPUTextureView>::retain(gpu::scene_depth().view);
  pass.depthSampleView = pass.depthView;
  pass.depthFormat = layout.depthFormat;
  // With 4 samples, copies read scene_resolve, which slot 0 resolves into; with 1 sample there is
  // no resolve view and they read the scene colour itself.
  const gpu::TextureHandle& single = layout.sampleCount > 1 ? gpu::scene_resolve() : color;
  pass.colorTexture = Ref<WGPUTexture>::retain(single.texture);
  pass.colorSampleView = Ref<WGPUTextureView>::retain(single.view);
  if (normals.texture != nullptr) {
    pass.normalTexture = Ref<WGPUTexture>::retain(normals.texture);
  }
  pass.sampleCount = layout.sampleCount;
  pass.hasDepthOps = true;
  pass.hasStencilOps = false;
}

// Ends the current pass with a copy and opens its continuation. The requested clears must take
// effect after the copy has read the old contents, so they go to the new pass: as load-time clears
// when the rectangle covers the whole target, otherwise as a clear draw limited to the rectangle.
void split_pass_for_copy(const CopyParams& p) {
  RecordingState& s = recording_state();
  RenderPass* source = current_pass();
  if (source == nullptr) {
    return;
  }
  RenderPass& S = *source;
  S.copyTarget = p.destination;
  // Reads x, y, width and height in one go: CopyParams must keep them adjacent, in this order and
  // 32 bits wide.
  std::memcpy(S.copyRect, &p.x, sizeof(S.copyRect));
  S.copyFormat = p.copyFormat;
  S.copyPixelFormat = p.pixelFormat;
  S.copyFilter = p.filter;
  S.copyPointSample = p.pointSample;
  const auto W = static_cast<int32_t>(S.colors[0].width);
  const auto H = static_cast<int32_t>(S.colors[0].height);
  const float read[4] = {p.pointSample ? p.sample[0] : static_cast<float>(p.x),
                         p.pointSample ? p.sample[1] : static_cast<float>(p.y),
                         p.pointSample ? p.sample[2] : static_cast<float>(p.width),
                         p.pointSample ? p.sample[3] : static_cast<float>(p.height)};
  // The rectangle becomes fractions of the target. On a 640 by 480 target, x 160 and width 320
  // give 0.25 and 0.5. A point-sampled copy uses its own sample rectangle here, while copyRect
  // keeps the integer one.
  const CopyParameterBlock block{{read[0] / W, read[1] / H},
                                 {read[2] / W, read[3] / H},
                                 p.pixelFormat != 1 ? 1u : 0u,
                                 p.filter,
                                 p.filterStep / H,
                                 0};
  const Range range = push_uniform(&block, sizeof(block));
  // The cast comes before the shift, as shifting a 32-bit value by 32 is undefined. Offset 512
  // with size 48 packs to 0x0000003000000200. The uniform is pushed before the pass is sealed, so
  // its bytes lie below the fill level that goes with the pass.
  S.copyUniformOffset = range.offset | static_cast<uint64_t>(range.size) << 32;
  seal_pass(s.currentPass);

  // Signed clamping: a rectangle partly or wholly outside the target clears only what is inside.
  const int32_t x0 = std::min(std::max(p.x, 0), W);
  const int32_t y0 = std::min(std::max(p.y, 0), H);
  // Taking the maximum with x0 keeps the width from going negative. On a target 640 wide, x -20
  // with width 100 gives 0 to 80, and x 700 with width 50 gives 640 to 640, which is empty.
  const int32_t x1 = std::min(std::max(p.x + p.width, x0), W);
  const int32_t y1 = std::min(std::max(p.y + p.height, y0), H);
  const bool full = x0 == 0 && y0 == 0 && x1 == W && y1 == H;

  RenderPass next = continuation_of(S, s.offscreenActive ? "Offscreen" : "EFB");
  next.depthClearValue = p.clearDepthValue;
  for (uint32_t i = 0; i < next.colorCount; ++i) {
    // A load-time clear affects the whole attachment, so it needs a full rectangle. Normals are
    // cleared along with depth; the colour slot starts with its flag off and may be switched on
    // below.
    next.colors[i].clear = next.colors[i].kind == AttachmentKind::Normal && p.clearDepth && full;
  }
  next.depthClear = p.clearDepth && full;
  // A load-time clear writes all four channels, so it serves only when colour and alpha are both
  // to be cleared.
  const bool bothByLoad = p.clearColor && p.clearAlpha && full;
  if (bothByLoad) {
    next.colors[0].clear = true;
    std::memcpy(next.colors[0].clearColor, p.clearColorValue, sizeof(p.clearColorValue));
  }
  push_pass(std::move(next));
  ++s.currentPass;

  // Despite the names, both flags are true when colour and alpha are requested for a partial
  // rectangle; one draw then clears both.
  const bool colourOnly = p.clearColor && !bothByLoad;
  const bool alphaOnly = p.clearAlpha && !bothByLoad;
  const bool depthPartial = p.clearDepth && !full;
  if (x1 - x0 > 0 && y1 - y0 > 0 && (colourOnly || alphaOnly || depthPartial)) {
    clear::PipelineConfig config;
    config.color = colourOnly;
    config.alpha = alphaOnly;
    config.depth = depthPartial;
    ClearDrawData data{};
    data.pipeline = resolve_clear_pipeline(config);
    for (int i = 0; i < 4; ++i) {
      data.color[i] = p.clearColorValue[i];
    }
    data.depth = p.clearDepthValue;
    data.x = x0;
    data.y = y0;
    data.width = x1 - x0;
    data.height = y1 - y0;
    record_clear_draw(data);
  }
  // Recorded after the clear draw, so that the current scissor does not cut the clear and the
  // draws that follow get the right state.
  record_viewport_and_scissor();
}

// Puts a copy ahead of the first pass's own clears. The first pass is made to load, so the copy
// reads what the targets already held, and the saved clears move to the continuation. Draws
// already recorded in the first pass would be wiped by those moved clears.
void split_first_pass_for_held_copy(const CopyParams& p) {
  RenderPass* first = current_pass();
  if (first == nullptr) {
    return;
  }
  struct ColorClear {
    bool clear;
    float value[4];
  };
  ColorClear colors[kMaxColorSlots]{};
  for (uint32_t i = 0; i < first->colorCount; ++i) {
    colors[i].clear = first->colors[i].clear;
    std::memcpy(colors[i].value, first->colors[i].clearColor, sizeof(colors[i].value));
    first->colors[i].clear = false;
  }
  const bool depthClear = first->depthClear;
  const float depthValue = first->depthClearValue;
  first->depthClear = false;

  CopyParams copy = p;
  // The copy's own clears are dropped, because the continuation takes over the first pass's clears
  // and values instead.
  copy.clearColor = copy.clearAlpha = copy.clearDepth = false;
  split_pass_for_copy(copy);

  RenderPass* next = current_pass();
  for (uint32_t i = 0; i < next->colorCount; ++i) {
    next->colors[i].clear = colors[i].clear;
    std::memcpy(next->colors[i].clearColor, colors[i].value, sizeof(colors[i].value));
  }
  next->depthClear = depthClear;
  next->depthClearValue = depthValue;
}

// ---- Snapshots, resolve and sized passes -------------------------------------------------------

SnapshotSet& acquire_pass_snapshot(uint32_t width, uint32_t height, bool color, bool depth, bool normals) {
  RecordingState& s = recording_state();
  RecordingState::SnapshotPool& pool = s.snapshotPools[s.currentSlot % 2];
  if (pool.inUse == pool.sets.size()) {
    pool.sets.emplace_back();
  }
  SnapshotSet& set = pool.sets[pool.inUse++];
  const auto stale = [&](const TextureHandle& h) {
    return !h.texture || h.size.width != width || h.size.height != height;
  };
  const uint32_t sceneFormat = gpu::scene_color().format;
  if (color && (stale(set.color) || set.color.format != sceneFormat)) {
    set.color = create_texture_2d("Pass Snapshot Color", width, height, sceneFormat,
                                  WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst |
                                      WGPUTextureUsage_TextureBinding);
  }
  if (depth && stale(set.depth)) {
    // The depth copy renders into this texture, hence a colour format and RenderAttachment usage
    // where the other two have CopyDst.
    set.depth = create_texture_2d("Pass Snapshot Depth", width, height, WGPUTextureFormat_R32Float,
                                  WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding |
                                      WGPUTextureUsage_RenderAttachment);
  }
  if (normals && stale(set.normal)) {
    set.normal = create_texture_2d("Pass Snapshot Normal", width, height, WGPUTextureFormat_RGB10A2Unorm,
                                   WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst |
                                       WGPUTextureUsage_TextureBinding);
  }
  return set;
}

// Takes snapshots of the current pass and ends it. True means the pass was ended, not that each
// requested snapshot exists: depth is dropped when unsupported and normals when the pass has none.
// On false the result is empty.
bool resolve_pass(const ResolveOptions& options, ResolvedPass& result) {
  result = ResolvedPass{};
  // Comes before current_pass is read, since work still queued in the FIFO may record into the
  // pass or replace it.
  wait_for_fifo();
  RecordingState& s = recording_state();
  RenderPass* current = current_pass();
  if (current == nullptr) {
    log(kPassesLog, LogLevel::Warning, "resolve_pass: called outside an active render pass");
    return false;
  }
  bool depth = options.depth;
  const auto hasDepthSnapshot = services().tex_copy_conv_has_depth_snapshot;
  if (depth && (hasDepthSnapshot == nullptr || !hasDepthSnapshot())) {
    log(kPassesLog, LogLevel::Warning, "resolve_pass: depth snapshots are unsupported on this device");
    depth = false;
  }
  RenderPass& P = *current;
  const uint32_t W = P.colors[0].width;
  const uint32_t H = P.colors[0].height;
  const bool normals = options.normals && P.normalTexture;
  // The scene has no normals target yet, so this call returns no normals and only sets the request
  // flag.
  if (options.normals && !P.normalTexture && !s.offscreenActive && gpu::scene_normals().texture == nullptr &&
      gpu::has_core_features() && gpu::render_settings().sampleCount == 1) {
    s.normalTargetRequested = true;
  }
  if (options.color || depth || normals) {
    SnapshotSet& set = acquire_pass_snapshot(W, H, options.color, depth, normals);
    if (options.color) {
      P.colorSnapshot = set.color.texture;
      P.snapshotResolve = options.resolveMultisampled && P.sampleCount > 1;
      result.colorTexture = set.color.texture;
      result.colorView = set.color.view;
      result.colorFormat = set.color.format;
    }
    if (depth) {
      P.depthSnapshot = set.depth.view;
      result.depthTexture = set.depth.texture;
      result.depthView = set.depth.view;
    }
    if (normals) {
      P.normalSnapshot = set.normal.texture;
      result.normalTexture = set.normal.texture;
      result.normalView = set.normal.view;
    }
  }
  result.width = W;
  result.height = H;
  // An offscreen pass ends for good here and recording returns to the EFB, which makes this the
  // counterpart of create_pass. An EFB pass is continued instead.
  if (s.offscreenActive) {
    finish_current_offscreen();
    restore_efb();
  } else {
    if (!has_outputs(P) && !has_work(P)) {
      P.skipExecution = true;
    }
    seal_pass(s.currentPass);
    open_continuation_pass(P);
  }
  return true;
}

// Turns conditions that are fatal in begin_offscreen, a zero size or no current pass, into a
// warning and false. It also refuses nesting, which begin_offscreen accepts by replacing the
// active offscreen pass.
bool create_pass(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) {
    log(kPassesLog, LogLevel::Warning, "create_pass: invalid size {}x{}", width, height);
    return false;
  }
  wait_for_fifo();
  if (current_pass() == nullptr) {
    log(kPassesLog, LogLevel::Warning, "create_pass: called outside an active render pass");
    return false;
  }
  if (recording_state().offscreenActive) {
    log(kPassesLog, LogLevel::Warning, "create_pass: an offscreen pass is already active (nesting is unsupported)");
    return false;
  }
  begin_offscreen(width, height);
  return true;
}

void begin_pass(const PassDescriptor& d) {
  RecordingState& s = recording_state();
  if (current_pass() != nullptr) {
    seal_pass(s.currentPass);
  }
  RenderPass pass;
  pass.name = d.name != nullptr ? d.name : "";
  set_color_attachment(pass, d.colorFormat, d.colorSize, Ref<WGPUTextureView>::retain(d.colorView),
                       Ref<WGPUTextureView>::retain(d.resolveView));
  detail::ColorAttachment& slot = pass.colors[0];
  slot.loadOp = d.colorLoadOp;
  slot.storeOp = d.colorStoreOp;
  for (int i = 0; i < 4; ++i) {
    slot.clearColor[i] = static_cast<float>(d.clearColor[i]);
  }
  slot.clear = d.colorLoadOp == WGPULoadOp_Clear;
  pass.depthView = Ref<WGPUTextureView>::retain(d.depthView);
  pass.depthFormat = d.depthFormat;
  pass.sampleCount = d.sampleCount;
  pass.depthClearValue = d.depthClearValue;
  pass.depthLoadOp = d.depthLoadOp;
  pass.depthStoreOp = d.depthStoreOp;
  pass.stencilLoadOp = d.stencilLoadOp;
  pass.stencilStoreOp = d.stencilStoreOp;
  pass.stencilClearValue = d.stencilClearValue;
  pass.depthClear = d.depthLoadOp == WGPULoadOp_Clear;
  pass.hasDepthOps = d.hasDepthOps;
  pass.hasStencilOps = d.hasStencilOps;
  pass.commands.reserve(128);
  push_pass(std::move(pass));
  // Computed from the size rather than incremented, because currentPass may be kNoPass here. The
  // packet must already be open.
  s.currentPass = static_cast<uint32_t>(s.currentPacket->passes.size() - 1);
  s.viewport = {0, 0, static_cast<float>(d.colorSize.width), static_cast<float>(d.colorSize.height), 0, 1};
  s.scissor = {0, 0, d.colorSize.width, d.colorSize.height};
  record_viewport_and_scissor();
}

// ---- Offscreen passes --------------------------------------------------------------------------

void begin_offscreen(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) {
    log_fatal(kPassesLog, "begin_offscreen requires nonzero dimensions ({}x{})", width, height);
  }
  if (current_pass() == nullptr) {
    log_fatal(kPassesLog, "begin_offscreen called outside of an active recording frame");
  }
  // When one offscreen pass follows another, the EFB stays suspended and the viewport and scissor
  // saved the first time are kept.
  if (recording_state().offscreenActive) {
    finish_current_offscreen();
  } else {
    suspend_efb();
  }
  start_offscreen(width, height);
}

// The order matters: finish_current_offscreen requires offscreenActive and leaves it set, and
// restore_efb requires it too before clearing it.
void end_offscreen() {
  finish_current_offscreen();
  restore_efb();
}

void suspend_efb() {
  RecordingState& s = recording_state();
  RenderPass* current = current_pass();
  if (current == nullptr) {
    log_fatal(kPassesLog, "suspend_efb called outside of an active recording frame");
  }
  if (s.offscreenActive) {
    log_fatal(kPassesLog, "suspend_efb called while offscreen rendering is active");
  }
  if (s.suspendedPass) {
    log_fatal(kPassesLog, "suspend_efb called with an EFB pass already suspended");
  }
  // A pass with outputs must be sealed so that they happen at this point. One without is lifted
  // out of the packet with its commands and later continued as the same pass, which saves a split.
  if (has_outputs(*current)) {
    seal_pass(s.currentPass);
  } else {
    s.suspendedPass.emplace(std::move(*current));
    s.currentPacket->passes.pop_back();
    // If the lifted pass was number 0, the unsigned index wraps to its maximum, and the increment
    // in start_offscreen brings it back to 0.
    --s.currentPass;
  }
  s.savedViewport = s.viewport;
  s.savedScissor = s.scissor;
}

void start_offscreen(uint32_t width, uint32_t height) {
  RecordingState& s = recording_state();
  if (width == 0 || height == 0) {
    log_fatal(kPassesLog, "start_offscreen requires nonzero dimensions ({}x{})", width, height);
  }
  if (s.currentPacket == nullptr) {
    log_fatal(kPassesLog, "start_offscreen called outside of an active recording frame");
  }
  std::tie(s.offscreenColor, s.offscreenDepth) = offscreen_targets(width, height);
  RenderPass pass;
  pass.name = "Offscreen";
  pass.depthView = s.offscreenDepth.view;
  pass.depthSampleView = s.offscreenDepth.view;
  pass.depthFormat = s.offscreenDepth.format;
  pass.colorTexture = s.offscreenColor.texture;
  pass.colorSampleView = s.offscreenColor.view;
  pass.sampleCount = 1;
  // depthClear keeps its default of true, so offscreen depth starts at 0 instead of the usual
  // default of 1.
  pass.depthClearValue = 0.0f;
  set_color_attachment(pass, s.offscreenColor.format, {width, height, 1}, s.offscreenColor.view, {});
  push_pass(std::move(pass));
  ++s.currentPass;
  s.offscreenActive = true;
  s.viewport = {0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
  s.scissor = {0, 0, width, height};
  record_viewport_and_scissor();
}

void finish_current_offscreen() {
  RecordingState& s = recording_state();
  RenderPass* current = current_pass();
  if (current == nullptr) {
    log_fatal(kPassesLog, "finish_current_offscreen called outside of an active recording frame");
  }
  if (!s.offscreenActive) {
    log_fatal(kPassesLog, "finish_current_offscreen called without an active offscreen pass");
  }
  current->skipExecution = !has_outputs(*current);
  seal_pass(s.currentPass);
  // Drops only the state's handles; the size-keyed cache and the recorded pass still hold the
  // textures.
  s.offscreenColor = TextureHandle{};
  s.offscreenDepth = TextureHandle{};
}

void restore_efb() {
  RecordingState& s = recording_state();
  if (s.currentPacket == nullptr) {
    log_fatal(kPassesLog, "restore_efb called outside of an active recording frame");
  }
  if (!s.offscreenActive) {
    log_fatal(kPassesLog, "restore_efb called without a suspended EFB pass");
  }
  s.offscreenActive = false;
  if (s.suspendedPass) {
    push_pass(std::move(*s.suspendedPass));
    s.suspendedPass.reset();
  } else {
    // The EFB pass was sealed at suspension, so a new one is opened. It loads colour and depth, as
    // a clear would erase what was drawn before the offscreen work.
    RenderPass& pass = emplace_pass();
    pass.name = "EFB";
    attach_scene_targets(pass);
    for (uint32_t i = 0; i < pass.colorCount; ++i) {
      pass.colors[i].clear = false;
      pass.colors[i].loadOp = 0;
    }
    pass.depthClear = false;
  }
  ++s.currentPass;
  // Attached again so that a pass that was set aside uses the scene textures as they are now.
  attach_scene_targets(s.currentPacket->passes[s.currentPass]);
  s.viewport = s.savedViewport;
  s.scissor = s.savedScissor;
  record_viewport_and_scissor();
}

bool offscreen_active() { return recording_state().offscreenActive; }

// Reuses one colour and depth pair per size. The formats are not part of the key, so an entry
// keeps those it was created with until the cache is cleared.
std::pair<TextureHandle, TextureHandle> offscreen_targets(uint32_t width, uint32_t height) {
  auto& targets = recording_state().offscreenTargets;
  const auto key = std::make_pair(width, height);
  if (auto it = targets.find(key); it != targets.end()) {
    return it->second;
  }
  auto pair = std::make_pair(
      create_texture_2d("Offscreen Color", width, height, gpu::scene_color().format,
                        WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding |
                            WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc),
      create_texture_2d("Offscreen Depth", width, height, gpu::render_settings().depthFormat,
                        WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding));
  targets.emplace(key, pair);
  return pair;
}

void clear_offscreen_targets() {
  recording_state().offscreenTargets.clear();
  // Bind groups keep the views they were made from alive, so cached ones are dropped along with
  // the targets.
  call_hook(services().gx_clear_texture_bind_group_cache);
}

}  // namespace nimbus::gfx
