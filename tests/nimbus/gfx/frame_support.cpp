// Read-backs and the triangle draw of the whole-frame tests.
#include "tests/nimbus/gfx/frame_support.h"

#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "nimbus/gfx/core.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/texture.h"
#include "nimbus/gpu.h"
#include "tests/nimbus/gfx/triangle_pipeline.h"

namespace nimbus::gfx::test {

std::vector<uint8_t> map_read(WGPUBuffer buffer, uint64_t size) {
  bool ok = false;
  WGPUBufferMapCallbackInfo callback{};
  callback.mode = WGPUCallbackMode_WaitAnyOnly;
  callback.callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* done, void*) {
    *static_cast<bool*>(done) = status == WGPUMapAsyncStatus_Success;
  };
  callback.userdata1 = &ok;
  WGPUFutureWaitInfo wait{};
  wait.future = wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, size, callback);
  wgpuInstanceWaitAny(gpu::instance(), 1, &wait, 60000000000ull);
  std::vector<uint8_t> bytes;
  if (ok) {
    const auto* data = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer, 0, size));
    bytes.assign(data, data + size);
    wgpuBufferUnmap(buffer);
  }
  return bytes;
}

Ref<WGPUBuffer> readback_buffer(uint64_t size) {
  WGPUBufferDescriptor descriptor{};
  descriptor.usage = WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead;
  descriptor.size = size;
  return Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(gpu::device(), &descriptor));
}

void copy_to_buffer(WGPUCommandEncoder encoder, WGPUTexture texture, WGPUBuffer buffer, uint32_t width,
                    uint32_t height) {
  WGPUTexelCopyTextureInfo source{};
  source.texture = texture;
  WGPUTexelCopyBufferInfo destination{};
  destination.buffer = buffer;
  destination.layout.bytesPerRow = copy_row_pitch(width * 4);
  destination.layout.rowsPerImage = height;
  const WGPUExtent3D extent{width, height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &extent);
}

std::vector<uint8_t> read_texture(WGPUTexture texture, uint32_t width, uint32_t height) {
  const uint32_t row = copy_row_pitch(width * 4);
  Ref<WGPUBuffer> buffer = readback_buffer(uint64_t(row) * height);
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(gpu::device(), nullptr);
  copy_to_buffer(encoder, texture, buffer.get(), width, height);
  WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
  wgpuQueueSubmit(gpu::queue(), 1, &commands);
  wgpuCommandBufferRelease(commands);
  wgpuCommandEncoderRelease(encoder);
  return map_read(buffer.get(), uint64_t(row) * height);
}

std::string pixel(const std::vector<uint8_t>& bytes, uint32_t rowBytes, uint32_t x, uint32_t y, bool bgra) {
  const uint8_t* p = &bytes[size_t(y) * rowBytes + size_t(x) * 4];
  return bgra ? fmt::format("{},{},{},{}", p[2], p[1], p[0], p[3]) : fmt::format("{},{},{},{}", p[0], p[1], p[2], p[3]);
}

void draw_triangle(const DrawContext& context, WGPURenderPassEncoder pass, const void* payload, uint32_t,
                   void* user) {
  auto* state = static_cast<TriangleDraw*>(user);
  if (!state->pipeline) {
    state->pipeline = make_triangle_pipeline(context.device, context.layout);
  }
  uint32_t offset;
  std::memcpy(&offset, payload, 4);
  wgpuRenderPassEncoderSetPipeline(pass, state->pipeline.get());
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, context.vertexBuffer, offset, 24);
  wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
}

void triangle_frame(uint64_t drawType, const std::function<void(WGPUCommandEncoder)>& encode) {
  if (!begin_frame()) {
    return;
  }
  const Range range = push_verts(kTriangle, sizeof(kTriangle), 8);
  push_custom_draw(drawType, &range.offset, 4);
  finish();
  end_frame([&encode](WGPUCommandEncoder encoder, std::vector<std::function<void()>> callbacks) {
    encode(encoder);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(gpu::queue(), 1, &commands);
    wgpuCommandBufferRelease(commands);
    for (auto& callback : callbacks) {
      callback();
    }
  });
  wait_for_render_worker();
}

int blended_on_left_edge(const std::vector<uint8_t>& bytes, uint32_t rowBytes, bool bgra, const std::string& clear) {
  int blended = 0;
  for (uint32_t y = 130; y <= 350; ++y) {
    const auto edge = static_cast<int>(std::lround(160.0 + (360.0 - (y + 0.5)) * 160.0 / 240.0));
    for (int x = edge - 3; x <= edge + 3; ++x) {
      const std::string p = pixel(bytes, rowBytes, static_cast<uint32_t>(x), y, bgra);
      if (p != clear && p != "0,255,0,255") {
        ++blended;
      }
    }
  }
  return blended;
}

}  // namespace nimbus::gfx::test
