// Fuzz target: the DDS header checks and the whole and limited loads over any bytes. The input is
// copied into a buffer of its exact size, so the sanitizer sees any read past it. A load must hold
// exactly its chain's bytes, copied from where the file keeps them; a limited load must be the tail
// of the whole load; a one-level RGBA8 image must survive a dump and a reload.
#include <webgpu/webgpu.h>

#include <cstring>
#include <vector>

#include "nimbus/gx_gpu/texture_convert.h"
#include "nimbus/texture_replacement/dds.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace dds = nimbus::dds;
  const std::vector<uint8_t> file(data, data + size);
  const std::optional<dds::HeaderInfo> header = dds::parse_header(file);
  const std::optional<nimbus::gfx::TextureImage> image = dds::load(file);
  check(!image || header);
  if (image) {
    const std::optional<uint64_t> chain =
        nimbus::gfx::checked_texture_data_size(image->format, image->width, image->height, image->mipCount);
    check(chain && *chain == image->data.size && image->data.size == image->data.capacity);
    check(header->dataOffset + image->data.size <= file.size());
    check(std::memcmp(image->data.data, file.data() + header->dataOffset, image->data.size) == 0);
    check(image->mipCount >= 1 && image->mipCount <= dds::full_mip_count(image->width, image->height));
  }
  // The limit comes from the last byte, so that every level gets a turn.
  const uint32_t limit = size == 0 ? 64 : (data[size - 1] == 0xFF ? 0xFFFFFFFFu : data[size - 1]);
  const std::optional<dds::LimitedImage> limited = dds::load_limited(file, limit);
  if (limited) {
    check(header.has_value());
    check(limited->image.width <= limit && limited->image.height <= limit);
    check(limited->full_size == (limited->image.width == header->width && limited->image.height == header->height &&
                                 limited->image.mipCount == header->mipCount));
    if (image) {
      check(limited->image.data.size <= image->data.size);
      const uint64_t skipped = image->data.size - limited->image.data.size;
      check(std::memcmp(limited->image.data.data, image->data.data + skipped, limited->image.data.size) == 0);
    }
  }
  if (image && image->format == WGPUTextureFormat_RGBA8Unorm && image->mipCount == 1 && image->data.size <= 65536) {
    const nimbus::RawBuffer dump =
        dds::write(image->width, image->height, std::span<const uint8_t>(image->data.data, image->data.size));
    const std::optional<nimbus::gfx::TextureImage> back = dds::load(std::span<const uint8_t>(dump.data, dump.size));
    check(back && back->width == image->width && back->height == image->height && back->mipCount == 1);
    check(back->data.size == image->data.size &&
          std::memcmp(back->data.data, image->data.data, image->data.size) == 0);
  }
  return 0;
}
