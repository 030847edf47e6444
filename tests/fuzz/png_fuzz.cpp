// Fuzz target: PNG reading over any bytes. The input is copied into a buffer of its exact size, so
// the sanitizer sees any read past it (the read callback must stop at the end); a decoded image is
// always whole RGBA8 rows of its header's size, never a partial one.
#include <webgpu/webgpu.h>

#include <vector>

#include "nimbus/texture_replacement/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  const std::optional<nimbus::gfx::TextureImage> image = nimbus::png::read(file);
  if (image) {
    const uint64_t bytes = uint64_t{image->width} * image->height * 4;
    if (image->format != WGPUTextureFormat_RGBA8Unorm || image->mipCount != 1 || image->data.size != bytes ||
        image->data.capacity != bytes || bytes == 0) {
      __builtin_trap();
    }
    // Every byte is addressable: the sanitizer checks the whole buffer.
    volatile uint8_t sum = 0;
    for (uint64_t i = 0; i < bytes; ++i) sum = static_cast<uint8_t>(sum + image->data.data[i]);
  }
  return 0;
}
