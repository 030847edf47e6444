// Render pass execution on the render worker.
#include "nimbus/gfx/execute.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/registry.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gpu.h"
#include "nimbus/log.h"
#include "nimbus/services.h"

namespace nimbus::gfx {

using detail::FramePacket;
using detail::RenderPass;

namespace {

constexpr Logger kExecuteLog{"nimbus::gfx"};

// Render worker only.
WGPURenderPipeline g_bound_pipeline = nullptr;

// WebGPU takes buffer copies only at offsets and sizes that are multiples of 4, so copy_staging
// widens each range with this pair. Bytes 10 to 21 become 8 to 24.
uint32_t align4_down(uint32_t v) { return v & ~3u; }
uint32_t align4_up(uint32_t v) { return (v + 3) & ~3u; }

// The result borrows the texture handle without adding a reference, so the location must outlive
// the copy call that uses it.
WGPUTexelCopyTextureInfo copy_info(const detail::CopyLocation& location) {
  WGPUTexelCopyTextureInfo info{};
  info.texture = location.texture.get();
  info.mipLevel = location.mipLevel;
  info.origin = {location.origin[0], location.origin[1], location.origin[2]};
  info.aspect = static_cast<WGPUTextureAspect>(location.aspect);
  return info;
}

void copy_texture(WGPUCommandEncoder encoder, WGPUTexture source, const uint32_t srcOrigin[2], WGPUTexture target,
                  const uint32_t dstOrigin[2], uint32_t width, uint32_t height) {
  WGPUTexelCopyTextureInfo src{};
  src.texture = source;
  src.origin = {srcOrigin[0], srcOrigin[1], 0};
  WGPUTexelCopyTextureInfo dst{};
  dst.texture = target;
  dst.origin = {dstOrigin[0], dstOrigin[1], 0};
  const WGPUExtent3D extent{width, height, 1};
  wgpuCommandEncoderCopyTextureToTexture(encoder, &src, &dst, &extent);
}

// The copy of a rectangle of the source into the target's origin, cut to what both hold.
void clamped_copy(WGPUCommandEncoder encoder, WGPUTexture source, const int32_t rect[4], const TextureRef& target) {
  if (source == nullptr || !target.texture) {
    return;
  }
  uint32_t srcOrigin[2];
  uint32_t dstOrigin[2];
  uint32_t extent[2];
  if (clamp_copy(rect, wgpuTextureGetWidth(source), wgpuTextureGetHeight(source), target.width, target.height,
                 srcOrigin, dstOrigin, extent)) {
    copy_texture(encoder, source, srcOrigin, target.texture.get(), dstOrigin, extent[0], extent[1]);
  }
}

// Picks one of three routes for the finished pass's copy: a converted format goes to the
// conversion hook whatever its size, anything a plain copy cannot express goes to the resolve
// hook, and the rest is a direct texture copy. It dereferences copyTarget unchecked, so the caller
// tests it first.
void frame_buffer_copy(WGPUCommandEncoder encoder, const RenderPass& p) {
  const LayerServices& svc = services();
  const bool depth = is_depth_copy_format(p.copyFormat);
  const bool converted =
      svc.tex_copy_conv_is_converted_format != nullptr && svc.tex_copy_conv_is_converted_format(p.copyFormat);
  const TextureRef& target = *p.copyTarget;
  const bool sizeMismatch = static_cast<uint32_t>(p.copyRect[2]) != target.width ||
                            static_cast<uint32_t>(p.copyRect[3]) != target.height;
  CopyRequest request{p.copyFormat,
                      p.copyPixelFormat,
                      depth ? p.depthSampleView : p.colorSampleView,
                      p.copyUniformOffset,
                      p.copyTarget,
                      sizeMismatch && !p.copyPointSample,
                      depth ? p.sampleCount : 1u,
                      p.colorTexture,
                      {p.copyRect[0], p.copyRect[1], p.copyRect[2], p.copyRect[3]}};
  if (converted) {
    call_hook(svc.tex_copy_conv_encode_conversion, encoder, request);
    return;
  }
  // Without a color texture both extents are 0, which puts every non-empty rectangle outside and
  // keeps it off the direct copy.
  const uint32_t srcWidth = p.colorTexture ? wgpuTextureGetWidth(p.colorTexture.get()) : 0;
  const uint32_t srcHeight = p.colorTexture ? wgpuTextureGetHeight(p.colorTexture.get()) : 0;
  // A rectangle reaching outside the source cannot be a direct copy: WebGPU would refuse it.
  const bool inside = p.copyRect[0] >= 0 && p.copyRect[1] >= 0 &&
                      static_cast<uint64_t>(p.copyRect[0]) + static_cast<uint32_t>(p.copyRect[2]) <= srcWidth &&
                      static_cast<uint64_t>(p.copyRect[1]) + static_cast<uint32_t>(p.copyRect[3]) <= srcHeight;
  // A direct copy neither scales nor changes format, so a rectangle of 320 by 240 into a target of
  // 160 by 120 has to take this branch.
  const bool resolve = sizeMismatch || (!depth && p.copyPixelFormat != 1) ||
                       target.format != p.colors[0].format || p.copyFilter != 0 || !inside;
  if (resolve) {
    // Without the hook, only a target of the same format is still served, texel for texel and
    // unscaled; with a different format nothing is encoded and the target keeps its contents.
    if (svc.tex_copy_conv_encode_resolve != nullptr) {
      svc.tex_copy_conv_encode_resolve(encoder, request);
    } else if (target.format == p.colors[0].format) {
      clamped_copy(encoder, p.colorTexture.get(), p.copyRect, target);
    }
    return;
  }
  // The casts lose nothing here: the rectangle has passed the inside test, so its origin is not
  // negative, and its size equals the target's, so the copy fills the target from its origin.
  const uint32_t srcOrigin[2] = {static_cast<uint32_t>(p.copyRect[0]), static_cast<uint32_t>(p.copyRect[1])};
  const uint32_t dstOrigin[2] = {0, 0};
  copy_texture(encoder, p.colorTexture.get(), srcOrigin, target.texture.get(), dstOrigin,
               static_cast<uint32_t>(p.copyRect[2]), static_cast<uint32_t>(p.copyRect[3]));
}

// Puts the pass into the state that recorded draws start from. It runs when a pass opens and again
// after each custom draw, because both leave the remembered pipeline unreliable: a new pass
// encoder has none set, and a custom draw can set its own. Clearing it forces the next
// set_pipeline_cached to set one.
void set_pass_bind_groups(WGPURenderPassEncoder encoder) {
  g_bound_pipeline = nullptr;
  wgpuRenderPassEncoderSetBindGroup(encoder, 0, shared_resources().staticBindGroup.get(), 0, nullptr);
  if (const auto empty = services().gx_empty_texture_bind_group) {
    wgpuRenderPassEncoderSetBindGroup(encoder, 2, empty(), 0, nullptr);
  }
}

void set_viewport(WGPURenderPassEncoder encoder, const detail::Viewport& recorded) {
  const detail::Viewport v = device_viewport(recorded, shared_resources().limits.maxTextureDimension2D);
  // Recorded depth runs from near to far, the device's is reversed, so the bounds swap as they are
  // flipped: znear 0 and zfar 0.5 become a minimum of 0.5 and a maximum of 1. device_viewport has
  // already ensured znear <= zfar, which keeps the minimum from exceeding the maximum.
  wgpuRenderPassEncoderSetViewport(encoder, v.x, v.y, v.width, v.height, 1.0f - v.zfar, 1.0f - v.znear);
}

// WebGPU refuses a scissor that leaves the attachment, so it is cut to color slot 0. With a width
// of 640, x 600 and width 100 leave 40; x 700 becomes 640 with width 0, which draws nothing.
// Clamping x first keeps W - x from wrapping below zero.
void set_scissor(WGPURenderPassEncoder encoder, const detail::Scissor& s, const RenderPass& pass) {
  const uint32_t W = pass.colors[0].width;
  const uint32_t H = pass.colors[0].height;
  const uint32_t x = std::min(s.x, W);
  const uint32_t y = std::min(s.y, H);
  wgpuRenderPassEncoderSetScissorRect(encoder, x, y, std::min(s.width, W - x), std::min(s.height, H - y));
}

TaskContext task_context() {
  const SharedResources& shared = shared_resources();
  return {gpu::device(),
          gpu::queue(),
          shared.vertexBuffer.get(),
          shared.indexBuffer.get(),
          shared.uniformBuffer.get(),
          shared.storageBuffer.get()};
}

}  // namespace

// Moves a recorded viewport into the range WebGPU accepts. Extents are clamped before offsets,
// because the upper offset bound depends on them: with a limit of 8192 and a width of 640, an x of
// 20000 becomes 16384 - 1 - 640 = 15743. The viewport is shifted there, not narrowed.
detail::Viewport device_viewport(const detail::Viewport& v, uint32_t maxDimension) {
  // WebGPU's bounds: extents up to the largest texture, offsets from -2 to 2 of its size less one.
  const float limit = static_cast<float>(maxDimension != 0 ? maxDimension : 8192);
  // std::clamp hands a NaN straight back, since every comparison with it is false, so NaN must be
  // replaced before clamping. Infinities need no such care.
  const auto known = [](float value, float fallback) { return std::isnan(value) ? fallback : value; };
  detail::Viewport d;
  d.width = std::clamp(known(v.width, 0.0f), 0.0f, limit);
  d.height = std::clamp(known(v.height, 0.0f), 0.0f, limit);
  d.x = std::clamp(known(v.x, 0.0f), -2.0f * limit, 2.0f * limit - 1.0f - d.width);
  d.y = std::clamp(known(v.y, 0.0f), -2.0f * limit, 2.0f * limit - 1.0f - d.height);
  d.znear = std::clamp(known(v.znear, 0.0f), 0.0f, 1.0f);
  d.zfar = std::clamp(known(v.zfar, 1.0f), 0.0f, 1.0f);
  d.znear = std::min(d.znear, d.zfar);  // the device's depth range cannot run backwards
  return d;
}

// Cuts a rectangle, given as x, y, width and height, to the source and the destination, one axis
// at a time. An x of -10 with width 100, from a source 640 wide into a target 100 wide, reads from
// 0, writes at 10 and copies 90 texels. On false the outputs may be partly written and must not be
// used.
bool clamp_copy(const int32_t rect[4], uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight,
                uint32_t srcOrigin[2], uint32_t dstOrigin[2], uint32_t extent[2]) {
  const int64_t size[2] = {srcWidth, srcHeight};
  const int64_t dstSize[2] = {dstWidth, dstHeight};
  for (int axis = 0; axis < 2; ++axis) {
    // The 64-bit sums keep a start near the int32 limit plus its extent from overflowing. A
    // negative extent counts as 0.
    const int64_t start = rect[axis];
    const int64_t end = start + std::max<int32_t>(rect[axis + 2], 0);
    const int64_t from = std::clamp<int64_t>(start, 0, size[axis]);
    const int64_t to = std::clamp<int64_t>(end, from, size[axis]);
    // The destination keeps the rectangle's own placement: what was clipped on the left or top
    // shifts the destination origin.
    const int64_t dstFrom = from - start;
    const int64_t length = std::min(to - from, dstSize[axis] - dstFrom);
    // This also catches a rectangle that starts beyond the source: from and to then both equal the
    // size, so the length is at most 0 and the negative dstFrom never reaches the unsigned cast.
    if (length <= 0) {
      return false;
    }
    srcOrigin[axis] = static_cast<uint32_t>(from);
    dstOrigin[axis] = static_cast<uint32_t>(dstFrom);
    extent[axis] = static_cast<uint32_t>(length);
  }
  return true;
}

// Runs one recorded op on the frame's encoder. The staged data goes first, since the op may read
// it and WebGPU allows no buffer copies on the encoder while a render pass is open. An op whose
// payload pointer is null still gets its staging copies.
void execute_op(WGPUCommandEncoder encoder, FramePacket& packet, const detail::Op& op) {
  if (encoder == nullptr) {
    return;
  }
  copy_staging(encoder, packet, op);
  if (op.kind == detail::OpKind::Pass && op.pass != nullptr) {
    execute_pass(encoder, packet, *op.pass, op.index);
  } else if (op.kind == detail::OpKind::TextureCopy && op.copy != nullptr) {
    const WGPUTexelCopyTextureInfo src = copy_info(op.copy->source);
    const WGPUTexelCopyTextureInfo dst = copy_info(op.copy->destination);
    wgpuCommandEncoderCopyTextureToTexture(encoder, &src, &dst, &op.copy->size);
  } else if (op.kind == detail::OpKind::EncoderTask && op.task != nullptr) {
    execute_encoder_task(encoder, packet, *op.task);
  }
}

// Copies only what was staged since the previous op. The op's marks are end positions in the
// frame's staging buffers, and the packet's copied counters remember how far earlier ops got, so
// ops must run in recorded order. With 256 vertex bytes copied and a mark of 400, bytes 256 to 400
// go over.
void copy_staging(WGPUCommandEncoder encoder, FramePacket& packet, const detail::Op& op) {
  const detail::BufferMarks& m = op.marks;
  const bool work = m.vertices > packet.copiedVertices || m.uniforms > packet.copiedUniforms ||
                    m.indices > packet.copiedIndices || m.storage > packet.copiedStorage ||
                    op.uploads.size() > packet.uploadsDone;
  if (!work) {
    return;
  }
  const uint64_t slot = packet.stagingSlot;
  const SharedResources& shared = shared_resources();
  struct Copy {
    uint32_t mark;
    uint32_t* copied;
    WGPUBuffer source;
    WGPUBuffer destination;
  };
  const Copy copies[] = {
      {m.vertices, &packet.copiedVertices, staging_buffer(slot, kVertices), shared.vertexBuffer.get()},
      {m.uniforms, &packet.copiedUniforms, staging_buffer(slot, kUniforms), shared.uniformBuffer.get()},
      {m.indices, &packet.copiedIndices, staging_buffer(slot, kIndices), shared.indexBuffer.get()},
      {m.storage, &packet.copiedStorage, staging_buffer(slot, kStorage), shared.storageBuffer.get()},
  };
  for (const Copy& c : copies) {
    if (c.mark > *c.copied) {
      // Source and destination share the same offset, so positions recorded against the staging
      // buffer hold in the GPU buffer too. Rounding down can copy up to three bytes a second time,
      // from the same place.
      const uint32_t start = align4_down(*c.copied);
      const uint32_t end = align4_up(c.mark);
      wgpuCommandEncoderCopyBufferToBuffer(encoder, c.source, start, c.destination, start, end - start);
      *c.copied = c.mark;
    }
  }
  // The upload list is indexed from the frame's progress, not from 0: with two done and five
  // listed, entries 2, 3 and 4 are copied.
  for (uint64_t i = packet.uploadsDone; i < op.uploads.size(); ++i) {
    const detail::TextureUpload& upload = *op.uploads[i];
    WGPUTexelCopyBufferInfo source{};
    // An upload with a buffer of its own reads from that, the others from the slot's shared upload
    // data; the offset is relative to whichever is chosen.
    source.buffer = upload.ownBuffer ? upload.ownBuffer.get() : staging_buffer(slot, kUploadData);
    source.layout.offset = upload.offset;
    // The rows in the buffer must be laid out at this same pitch, or the texture comes out skewed.
    source.layout.bytesPerRow = copy_row_pitch(upload.rowLength);
    source.layout.rowsPerImage = upload.rowCount;
    const WGPUTexelCopyTextureInfo destination = copy_info(upload.destination);
    wgpuCommandEncoderCopyBufferToTexture(encoder, &source, &destination, &upload.size);
  }
  // Only bookkeeping: the texture copies above go by each upload's own offset, not by this mark.
  packet.copiedUploadData = m.uploadData;
  packet.uploadsDone = op.uploads.size();
}

// Encodes a sealed pass in a fixed order: palette conversions, the render pass itself, the frame
// buffer copy, then the snapshots. The later steps read what the pass has just drawn, so they
// cannot move ahead of it. An unsealed pass encodes nothing, not even its conversions.
void execute_pass(WGPUCommandEncoder encoder, FramePacket& packet, const RenderPass& p, uint32_t index) {
  if (!p.sealed) {
    return;
  }
  // The conversions use the frame's encoder, which is locked once the render pass begins, so they
  // come first. They also run for a pass marked skipExecution, which drops just the drawing,
  // copies and snapshots.
  for (const detail::PaletteConversion& conversion : p.paletteConversions) {
    call_hook(services().palette_conv_encode_pass, encoder, conversion);
  }
  if (p.skipExecution) {
    return;
  }
  WGPURenderPassColorAttachment colors[kMaxColorSlots]{};
  for (uint32_t i = 0; i < p.colorCount; ++i) {
    const detail::ColorAttachment& slot = p.colors[i];
    WGPURenderPassColorAttachment& a = colors[i];
    a.view = slot.view.get();
    // A zeroed field would name slice 0, which WebGPU accepts only for 3D views.
    a.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    a.resolveTarget = slot.resolveView.get();
    // An explicit load op wins over the clear flag; 0 means none was recorded, and the flag then
    // chooses between clear and load.
    a.loadOp = slot.loadOp != 0 ? static_cast<WGPULoadOp>(slot.loadOp)
                                : (slot.clear ? WGPULoadOp_Clear : WGPULoadOp_Load);
    a.storeOp = static_cast<WGPUStoreOp>(slot.storeOp);
    a.clearValue = {slot.clearColor[0], slot.clearColor[1], slot.clearColor[2], slot.clearColor[3]};
  }
  WGPURenderPassDepthStencilAttachment depth{};
  if (p.depthView) {
    depth.view = p.depthView.get();
    // Without recorded ops the fields stay zero, which is how WebGPU wants an aspect that the
    // format lacks or that is read-only. The stencil ops below follow the same rule.
    if (p.hasDepthOps) {
      depth.depthLoadOp = p.depthLoadOp != 0 ? static_cast<WGPULoadOp>(p.depthLoadOp)
                                             : (p.depthClear ? WGPULoadOp_Clear : WGPULoadOp_Load);
      depth.depthStoreOp = static_cast<WGPUStoreOp>(p.depthStoreOp);
    }
    depth.depthClearValue = p.depthClearValue;
    if (p.hasStencilOps) {
      depth.stencilLoadOp = static_cast<WGPULoadOp>(p.stencilLoadOp);
      depth.stencilStoreOp = static_cast<WGPUStoreOp>(p.stencilStoreOp);
    }
    depth.stencilClearValue = p.stencilClearValue;
  }
  // The descriptor's label only points into this string, so it has to live until the pass has
  // begun. A pass named Shadow at index 3 is labelled "Shadow 3".
  const std::string name = p.name.empty() ? fmt::format("Render pass {}", index) : fmt::format("{} {}", p.name, index);
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = {name.data(), name.size()};
  descriptor.colorAttachmentCount = p.colorCount;
  descriptor.colorAttachments = colors;
  descriptor.depthStencilAttachment = p.depthView ? &depth : nullptr;
  WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &descriptor);
  execute_commands(pass, packet, p);
  // Ending the pass unlocks the frame's encoder for the copies below; the release only drops this
  // function's handle.
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);

  const LayerServices& svc = services();
  if (p.copyTarget != nullptr) {
    frame_buffer_copy(encoder, p);
  }
  const uint32_t origin[2] = {0, 0};
  if (p.colorSnapshot) {
    // WebGPU copies textures only between equal sample counts, so a snapshot that needs resolving
    // goes through the hook, which is given the color view instead.
    if (p.snapshotResolve) {
      call_hook(svc.tex_copy_conv_snapshot_color_sample0, encoder, p.colors[0].view.get(), p.colorSnapshot.get(),
                p.colors[0].format, p.colors[0].width, p.colors[0].height);
    } else {
      copy_texture(encoder, p.colorTexture.get(), origin, p.colorSnapshot.get(), origin, p.colors[0].width,
                   p.colors[0].height);
    }
  }
  if (p.depthSnapshot) {
    call_hook(svc.tex_copy_conv_encode_depth_snapshot, encoder, p.depthSampleView.get(), p.sampleCount,
              p.depthSnapshot.get());
  }
  if (p.normalSnapshot) {
    copy_texture(encoder, p.normalTexture.get(), origin, p.normalSnapshot.get(), origin, p.colors[0].width,
                 p.colors[0].height);
  }
}

// Replays the recorded commands in order, remembering the latest viewport and scissor so they can
// be restored after a custom draw. The two pointers refer into the pass's command list, which must
// not change during the loop.
void execute_commands(WGPURenderPassEncoder encoder, FramePacket&, const RenderPass& p) {
  set_pass_bind_groups(encoder);
  const detail::Viewport* lastViewport = nullptr;
  const detail::Scissor* lastScissor = nullptr;
  for (const detail::Command& command : p.commands) {
    switch (command.type) {
      case detail::CommandType::SetViewport:
        set_viewport(encoder, command.viewport);
        lastViewport = &command.viewport;
        break;
      case detail::CommandType::SetScissor:
        set_scissor(encoder, command.scissor, p);
        lastScissor = &command.scissor;
        break;
      case detail::CommandType::Draw:
        if (command.draw.executor != nullptr) {
          command.draw.executor(command.draw.data, encoder, p);
        }
        break;
      case detail::CommandType::CustomDraw:
        execute_custom_draw(command.custom, encoder, p);
        // The custom draw had the raw pass encoder and may have changed any of its state, so bind
        // groups, viewport and scissor are put back for the draws that follow. The recorded values
        // pass through the same clamping again.
        set_pass_bind_groups(encoder);
        if (lastViewport != nullptr) {
          set_viewport(encoder, *lastViewport);
        }
        if (lastScissor != nullptr) {
          set_scissor(encoder, *lastScissor, p);
        }
        break;
      default:
        break;
    }
  }
}

// Looks the type up at execution time; one that is not registered draws nothing and the pass goes
// on. The context carries the pass's target layout, so the callback can choose a pipeline that
// matches the attachments.
void execute_custom_draw(const detail::CustomDrawCommand& command, WGPURenderPassEncoder encoder,
                         const RenderPass& pass) {
  const std::optional<DrawType> type = find_draw_type(command.type);
  if (!type) {
    return;
  }
  const DrawContext context{task_context(), make_render_target_layout(pass)};
  type->draw(context, encoder, command.payload, command.size, type->user);
}

// Lets a registered task record into the frame's encoder, outside any render pass. Its completion,
// if it has one, is only queued here on the packet, to run after the submission.
void execute_encoder_task(WGPUCommandEncoder encoder, FramePacket& packet, const detail::EncoderTask& task) {
  const std::optional<EncoderTaskType> type = find_encoder_task_type(task.type);
  if (!type) {
    return;
  }
  const TaskContext context = task_context();
  type->execute(context, encoder, task.payload, task.size, type->user);
  if (type->completion != nullptr) {
    // The queued callback outlives this call, so it captures the task and the completion pointer
    // by value, not the references it was given. Device and queue are fetched when it runs.
    detail::EncoderTask copy = task;
    packet.callbacks.emplace_back([copy, completion = type->completion, user = type->user] {
      const CompletionContext done{gpu::device(), gpu::queue()};
      completion(done, copy.payload, copy.size, user);
    });
  }
}

// Skips redundant pipeline changes within a pass by comparing handles. The remembered handle holds
// no reference and is valid for one encoder only, so code that sets a pipeline directly must be
// followed by set_pass_bind_groups.
void set_pipeline_cached(WGPURenderPipeline pipeline, WGPURenderPassEncoder encoder) {
  if (pipeline != g_bound_pipeline) {
    wgpuRenderPassEncoderSetPipeline(encoder, pipeline);
    g_bound_pipeline = pipeline;
  }
}

// Returns false when the lookup yields no compiled pipeline. Nothing is bound then and an earlier
// pipeline may still be set, so the caller must skip its draw.
bool bind_pipeline(uint64_t handle, WGPURenderPassEncoder encoder) {
  CompiledPipeline compiled;
  if (!find_compiled_pipeline(handle, compiled)) {
    return false;
  }
  // A prepass entry cannot go through this single-pipeline path, so reaching it is reported as
  // fatal.
  if (compiled.prepass) {
    log_fatal(kExecuteLog, "Prepass pipelines require individual binding");
  }
  set_pipeline_cached(compiled.pipeline.get(), encoder);
  return true;
}

}  // namespace nimbus::gfx
