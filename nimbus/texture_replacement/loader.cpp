// load_texture and load_preview: base image, device checks, level files, the joined chain.
#include "nimbus/texture_replacement/loader.h"

#include <webgpu/webgpu.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>
#include <vector>

#include "nimbus/gpu.h"
#include "nimbus/gx_gpu/texture_convert.h"
#include "nimbus/io.h"
#include "nimbus/log.h"
#include "nimbus/texture_replacement/texture_log.h"
#include "nimbus/texture_replacement/png.h"

namespace nimbus::texture_replacement {
namespace {


// The tests' stand-in for the device's feature flags: bit 0 set, bit 1 BC, bit 2 ASTC.
std::atomic<uint32_t> g_supportOverride{0};

using Image = gfx::TextureImage;

uint32_t level_dim(uint32_t size, uint32_t level) { return level >= 32 ? 1u : std::max(1u, size >> level); }

// One image source: a file on disk or a virtual name, decoded by its extension.
class Source {
 public:
  explicit Source(const LoadRequest& request) : mRequest(request) {}

  std::string base_name() const {
    return mRequest.kind == RegistrationKind::File ? io::path_to_utf8(mRequest.path) : mRequest.name;
  }

  // Level l >= 1 beside the base: its name for messages, and whether it exists (files only; a
  // virtual level is asked for when read).
  struct Level {
    std::string name;
    std::filesystem::path path;
  };
  Level level(uint32_t l) const {
    if (mRequest.kind == RegistrationKind::File) {
      const std::string fileName = io::path_to_utf8(mRequest.path.filename());
      std::filesystem::path path = mRequest.path.parent_path() / io::path_from_utf8(mip_file_name(fileName, l));
      return {io::path_to_utf8(path), std::move(path)};
    }
    return {mip_file_name(mRequest.name, l), {}};
  }

  std::optional<Image> read_base() { return mRequest.kind == RegistrationKind::File ? decode_file(mRequest.path) : decode_virtual(mRequest.name); }

  // Empty `found` (false) when the level is not there; else the decode's result.
  std::optional<Image> read_level(const Level& level, bool& found) {
    if (mRequest.kind == RegistrationKind::File) {
      std::error_code ec;
      found = std::filesystem::is_regular_file(level.path, ec);
      return found ? decode_file(level.path) : std::nullopt;
    }
    mBuffer.clear();
    found = read_virtual(mRequest.readGate, mRequest.reader, level.name.c_str(), mBuffer);
    if (!found) return std::nullopt;
    return decode_bytes(level.name);
  }

 private:
  static std::optional<Image> decode_file(const std::filesystem::path& path) {
    if (has_png_extension(io::path_to_utf8(path.filename()))) return png::read_file(path);
    return dds::load_file(path);
  }
  std::optional<Image> decode_virtual(const std::string& name) {
    mBuffer.clear();
    if (!read_virtual(mRequest.readGate, mRequest.reader, name.c_str(), mBuffer)) return std::nullopt;
    return decode_bytes(name);
  }
  std::optional<Image> decode_bytes(const std::string& name) const {
    if (has_png_extension(name)) return png::read(mBuffer);
    return dds::load(mBuffer);
  }

  const LoadRequest& mRequest;
  std::vector<uint8_t> mBuffer;  // the virtual reads' bytes, reused from read to read
};

// Level 0 of an image alone: the image itself, or its first level's bytes sliced into a new
// buffer. Empty when the data is shorter than that level.
std::optional<Image> first_level_of(Image image) {
  if (image.mipCount < 2) return image;
  const std::optional<uint64_t> size = gfx::checked_texture_data_size(image.format, image.width, image.height, 1);
  if (!size || image.data.size < *size) return std::nullopt;
  Image level;
  level.format = image.format;
  level.width = image.width;
  level.height = image.height;
  level.mipCount = 1;
  level.data.data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(*size), 1));
  if (level.data.data == nullptr) return std::nullopt;
  level.data.size = *size;
  level.data.capacity = *size;
  std::memcpy(level.data.data, image.data.data, static_cast<size_t>(*size));
  return level;
}

// The base and its extra levels in one buffer of exactly the chain's size; empty when the sizes
// do not add up.
std::optional<Image> join_levels(Image& base, const std::vector<Image>& levels) {
  const std::optional<uint64_t> total = gfx::checked_texture_data_size(
      base.format, base.width, base.height, 1 + static_cast<uint32_t>(levels.size()));
  if (!total || *total == 0) return std::nullopt;
  Image joined;
  joined.data.data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(*total), 1));
  if (joined.data.data == nullptr) return std::nullopt;
  joined.data.size = *total;
  joined.data.capacity = *total;
  uint64_t at = 0;
  const auto append = [&](const RawBuffer& b) {
    if (b.size > *total - at) return false;
    if (b.size != 0) std::memcpy(joined.data.data + at, b.data, static_cast<size_t>(b.size));
    at += b.size;
    return true;
  };
  if (!append(base.data)) return std::nullopt;
  for (const Image& level : levels) {
    if (!append(level.data)) return std::nullopt;
  }
  if (at != *total) return std::nullopt;
  joined.format = base.format;
  joined.width = base.width;
  joined.height = base.height;
  joined.mipCount = 1 + static_cast<uint32_t>(levels.size());
  return joined;
}

std::optional<Image> load(const LoadRequest& request) {
  if (request.kind != RegistrationKind::File && request.kind != RegistrationKind::VirtualFile) return std::nullopt;
  Source source(request);
  const std::string baseName = source.base_name();
  std::optional<Image> base = source.read_base();
  if (!base) {
    log(kTextureLog, LogLevel::Warning, "texture_replacement: failed to load texture {}", baseName);
    return std::nullopt;
  }
  if (format_unsupported(base->format)) {
    log(kTextureLog, LogLevel::Warning, "texture_replacement: failed to load texture {} due to unsupported format: {}",
        baseName, base->format);
    return std::nullopt;
  }
  const uint32_t w = base->width;
  const uint32_t h = base->height;
  if (!check_block_alignment(base->format, w, h, baseName)) return std::nullopt;
  if (base->mipCount >= 2) return base;

  // Level files, until one is missing or wrong, and never past the full chain of the base's size
  // (a longer chain cannot be a texture; a 1 x 1 base takes no level file at all).
  const uint32_t fullChain = dds::full_mip_count(w, h);
  std::vector<Image> levels;
  for (uint32_t l = 1; l < fullChain; ++l) {
    const Source::Level level = source.level(l);
    bool found = false;
    std::optional<Image> image = source.read_level(level, found);
    if (!found) break;
    if (!image) {
      log(kTextureLog, LogLevel::Warning, "texture_replacement: could not load mip {}", level.name);
      break;
    }
    const uint32_t ew = level_dim(w, l);
    const uint32_t eh = level_dim(h, l);
    if (image->format != base->format || image->width != ew || image->height != eh) {
      log(kTextureLog, LogLevel::Warning, "texture_replacement: expected {}x{} for mip {}, got {}x{}", ew, eh, level.name,
          image->width, image->height);
      break;
    }
    std::optional<Image> first = first_level_of(std::move(*image));
    if (!first) {
      log(kTextureLog, LogLevel::Warning, "texture_replacement: could not slice first mip {}", level.name);
      break;
    }
    levels.push_back(std::move(*first));
  }
  if (levels.empty()) return base;
  return join_levels(*base, levels);
}

}  // namespace

void set_compressed_format_support(bool bc, bool astc) {
  g_supportOverride.store(1u | (bc ? 2u : 0u) | (astc ? 4u : 0u));
}
void clear_compressed_format_support() { g_supportOverride.store(0); }

bool format_unsupported(uint32_t format) {
  const uint32_t override = g_supportOverride.load();
  const bool bc = (override & 1) != 0 ? (override & 2) != 0 : gpu::has_bc_compression();
  const bool astc = (override & 1) != 0 ? (override & 4) != 0 : gpu::has_astc_compression();
  if (format >= WGPUTextureFormat_BC1RGBAUnorm && format <= WGPUTextureFormat_BC7RGBAUnormSrgb) return !bc;
  if (format >= WGPUTextureFormat_ASTC4x4Unorm && format <= WGPUTextureFormat_ASTC12x12UnormSrgb) return !astc;
  return false;
}

bool check_block_alignment(uint32_t format, uint32_t width, uint32_t height, std::string_view name) {
  if (width == 0 || height == 0) {
    log(kTextureLog, LogLevel::Warning, "texture_replacement: {} has the empty size {}x{}", name, width, height);
    return false;
  }
  const std::optional<gfx::TextureFormatInfo> info = gfx::find_texture_format_info(format);
  if (!info) {
    log(kTextureLog, LogLevel::Warning, "texture_replacement: {} has format {}, which has no block size here", name,
        format);
    return false;
  }
  if (info->compressed && (width % info->blockWidth != 0 || height % info->blockHeight != 0)) {
    log(kTextureLog, LogLevel::Warning,
        "texture_replacement: {} is {}x{}, which is not a whole number of {}x{} blocks of format {}", name, width,
        height, info->blockWidth, info->blockHeight, format);
    return false;
  }
  return true;
}

std::optional<gfx::TextureImage> load_texture(const LoadRequest& request) {
  try {
    return load(request);
  } catch (const std::exception& e) {
    // Out of memory or a path the platform refuses: a failed load like any other.
    log(kTextureLog, LogLevel::Warning, "texture_replacement: failed to load texture {} ({})",
        request.kind == RegistrationKind::File ? io::path_to_utf8(request.path) : request.name, e.what());
    return std::nullopt;
  }
}

std::optional<dds::LimitedImage> load_preview(const LoadRequest& request) {
  try {
    if (request.kind == RegistrationKind::File) {
      if (!has_dds_extension(io::path_to_utf8(request.path.filename()))) return std::nullopt;
      return dds::load_file_limited(request.path, kPreviewMaxDimension);
    }
    if (request.kind == RegistrationKind::VirtualFile) {
      if (!has_dds_extension(request.name)) return std::nullopt;
      std::vector<uint8_t> bytes;
      if (!read_virtual(request.readGate, request.reader, request.name.c_str(), bytes)) return std::nullopt;
      return dds::load_limited(bytes, kPreviewMaxDimension);
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace nimbus::texture_replacement
