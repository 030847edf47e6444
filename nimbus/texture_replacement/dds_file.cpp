// DDS loads and dump writes through the layer's file helpers.
#include "nimbus/texture_replacement/dds.h"

#include <SDL3/SDL_iostream.h>

#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "nimbus/io.h"

namespace nimbus::dds {

// The whole chain, read straight into the image's buffer (a pack's large textures are not copied).
std::optional<gfx::TextureImage> load_file(const std::filesystem::path& path) {
  std::optional<LimitedImage> whole = load_file_limited(path, UINT32_MAX);
  if (!whole) return std::nullopt;
  return std::move(whole->image);
}

std::optional<LimitedImage> load_file_limited(const std::filesystem::path& path, uint32_t maxDimension) {
  SDL_IOStream* stream = io::open_file(path, "rb");
  if (stream == nullptr) return std::nullopt;
  struct Closer {
    SDL_IOStream* s;
    ~Closer() { io::close_stream(s); }
  } closer{stream};
  const int64_t fileSize = SDL_GetIOSize(stream);
  if (fileSize < 1) return std::nullopt;
  const uint64_t size = static_cast<uint64_t>(fileSize);
  std::array<uint8_t, kDx10HeaderEnd> head{};
  const size_t headBytes = static_cast<size_t>(std::min<uint64_t>(size, head.size()));
  if (!io::read_at(stream, 0, head.data(), headBytes)) return std::nullopt;
  const std::optional<HeaderInfo> header = parse_header(std::span<const uint8_t>(head.data(), headBytes));
  if (!header) return std::nullopt;
  const std::optional<uint32_t> first = first_level_within(*header, maxDimension);
  if (!first) return std::nullopt;
  const std::optional<LevelSelection> s = select_levels(*header, *first);
  if (!s) return std::nullopt;
  // The file must hold the kept levels before any of their bytes are allocated; no image above the
  // files' read limit is taken.
  if (size < s->dataStart || size - s->dataStart < s->size || s->size > kMaxFileBytes) return std::nullopt;
  // Every byte is read over: no zeroing.
  void* bytes = std::malloc(static_cast<size_t>(s->size));
  if (bytes == nullptr) return std::nullopt;
  if (!io::read_at(stream, s->dataStart, bytes, static_cast<size_t>(s->size))) {
    std::free(bytes);
    return std::nullopt;
  }
  LimitedImage out;
  out.image.format = header->format;
  out.image.width = s->width;
  out.image.height = s->height;
  out.image.mipCount = s->levels;
  out.image.data.data = static_cast<uint8_t*>(bytes);
  out.image.data.size = s->size;
  out.image.data.capacity = s->size;
  out.full_size = s->firstLevel == 0;
  return out;
}

bool write_file(const std::filesystem::path& path, uint32_t width, uint32_t height, std::span<const uint8_t> pixels) {
  const RawBuffer bytes = write(width, height, pixels);
  if (bytes.data == nullptr) return false;
  if (io::write_file(path, std::span<const uint8_t>(bytes.data, static_cast<size_t>(bytes.size)))) return true;
  // A write cut short (a full disk, a size limit) would leave a truncated file under a dump's name.
  std::error_code ignored;
  if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
  return false;
}

}  // namespace nimbus::dds
