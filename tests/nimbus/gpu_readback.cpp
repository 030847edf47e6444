// Read-backs for device tests on the layer's device.
#include "tests/nimbus/gpu_readback.h"

#include "nimbus/gfx/texture.h"
#include "nimbus/gpu.h"

namespace nimbus::test {

// Takes over the caller's reference to the encoder, which must not be used after this call.
void submit(WGPUCommandEncoder encoder) {
  WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
  wgpuQueueSubmit(gpu::queue(), 1, &commands);
  wgpuCommandBufferRelease(commands);
  wgpuCommandEncoderRelease(encoder);
}

void submit_frame(WGPUCommandEncoder encoder, std::vector<std::function<void()>> callbacks) {
  WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
  wgpuQueueSubmit(gpu::queue(), 1, &commands);
  wgpuCommandBufferRelease(commands);
  // The callbacks run once the commands are on the queue, which does not mean that the GPU has
  // finished them. A callback that needs the results still has to wait, for example by mapping a
  // buffer.
  for (auto& callback : callbacks) callback();
}

std::vector<uint8_t> map_read(WGPUBuffer buffer, uint64_t size) {
  bool ok = false;
  WGPUBufferMapCallbackInfo callback{};
  // In this mode the callback runs only inside wgpuInstanceWaitAny, so the flag is written on this
  // thread and needs no lock.
  callback.mode = WGPUCallbackMode_WaitAnyOnly;
  callback.callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* done, void*) {
    *static_cast<bool*>(done) = status == WGPUMapAsyncStatus_Success;
  };
  callback.userdata1 = &ok;
  // The timeout is in nanoseconds: 30000000000 is 30 seconds.
  WGPUFutureWaitInfo wait{};
  wait.future = wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, size, callback);
  // A generous bound: a software driver on a loaded machine can be slow, and a failed wait only
  // leaves the result empty.
  wgpuInstanceWaitAny(gpu::instance(), 1, &wait, 30000000000ull);
  std::vector<uint8_t> bytes;
  if (ok) {
    // The mapped pointer is valid only until the unmap, so the bytes are copied out first.
    const auto* data = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer, 0, size));
    bytes.assign(data, data + size);
    wgpuBufferUnmap(buffer);
  }
  return bytes;
}

gfx::Ref<WGPUBuffer> readback_buffer(uint64_t size) {
  WGPUBufferDescriptor descriptor{};
  // WebGPU lets MapRead be combined with CopyDst and nothing else, so such a buffer can only be
  // filled by a copy.
  descriptor.usage = WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead;
  descriptor.size = size;
  return gfx::Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(gpu::device(), &descriptor));
}

void copy_to_buffer(WGPUCommandEncoder encoder, WGPUTexture texture, WGPUBuffer buffer, uint32_t width,
                    uint32_t height) {
  WGPUTexelCopyTextureInfo source{};
  source.texture = texture;
  WGPUTexelCopyBufferInfo destination{};
  destination.buffer = buffer;
  // Texels are taken to be 4 bytes. WebGPU wants rows of such a copy aligned to 256 bytes: a width
  // of 100 gives 400 bytes of texels and a pitch of 512.
  destination.layout.bytesPerRow = gfx::copy_row_pitch(width * 4);
  destination.layout.rowsPerImage = height;
  const WGPUExtent3D extent{width, height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &extent);
}

std::vector<uint8_t> read_texture(WGPUTexture texture, uint32_t width, uint32_t height) {
  // Widened to 64 bits before the multiplication. The result keeps the padding of each row, so
  // callers must step by the pitch and not by width * 4.
  const uint64_t size = uint64_t{gfx::copy_row_pitch(width * 4)} * height;
  const gfx::Ref<WGPUBuffer> buffer = readback_buffer(size);
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(gpu::device(), nullptr);
  copy_to_buffer(encoder, texture, buffer.get(), width, height);
  // This releases the encoder, while the local reference keeps the buffer alive until map_read has
  // copied it.
  submit(encoder);
  return map_read(buffer.get(), size);
}

}  // namespace nimbus::test
