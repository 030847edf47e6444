// DDS header checks, pixel formats, mip rules, in-memory loads and the dump writer.
#include "nimbus/texture_replacement/dds.h"

#include <webgpu/webgpu.h>

#include <cstdlib>
#include <cstring>

#include "nimbus/gx_gpu/texture_convert.h"

namespace nimbus::dds {
namespace {

// Header offsets, counted from the start of the file.
constexpr size_t kFlags = 8, kHeight = 12, kWidth = 16, kMipMapCount = 28, kPfSize = 76, kPfFlags = 80,
                 kFourCC = 84, kBitCount = 88, kRedMask = 92, kGreenMask = 96, kBlueMask = 100, kAlphaMask = 104,
                 kCaps = 108, kCaps2 = 112;
// These fields belong to the DX10 extension behind the raw header, so they are read from the file
// bytes and not through field().
constexpr size_t kDxgiFormat = 128, kResourceDimension = 132, kArraySize = 140;

constexpr uint32_t kFlagMipMapCount = 0x20000;
constexpr uint32_t kPfFourCC = 0x4, kPfRgb = 0x40;
constexpr uint32_t kCapsComplex = 0x8, kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2CubeMap = 0x200, kCaps2Volume = 0x200000;

// The first character lands in the lowest byte, matching how le32 reads the file: "DXT1" becomes
// 0x31545844. The array of five counts the terminating null. Being constexpr lets pixel_format use
// the results as case labels.
constexpr uint32_t fourcc(const char (&c)[5]) {
  return uint32_t{uint8_t(c[0])} | uint32_t{uint8_t(c[1])} << 8 | uint32_t{uint8_t(c[2])} << 16 |
         uint32_t{uint8_t(c[3])} << 24;
}

// Assembling single bytes works at any alignment and on any host byte order.
uint32_t le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
void put_le32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
// A header field by its file offset (the raw header starts at file offset 4).
uint32_t field(const RawHeader& h, size_t fileOffset) { return le32(h.data() + fileOffset - 4); }

// Shifting a 32-bit value by 32 or more is undefined, hence the early 1. A size of 5 at level 3
// shifts to 0 and is raised to 1.
uint32_t level_dim(uint32_t size, uint32_t level) { return level >= 32 ? 1u : std::max(1u, size >> level); }

// An owning buffer of exactly n zeroed bytes; empty on allocation failure.
std::optional<RawBuffer> zeroed(uint64_t n) {
  // For n of 0 calloc may return null or a pointer; load and load_limited both refuse a zero size
  // before they get here.
  void* p = std::calloc(static_cast<size_t>(n), 1);
  if (p == nullptr) return std::nullopt;
  RawBuffer b;
  b.data = static_cast<uint8_t*>(p);
  b.size = n;
  b.capacity = n;
  b.owned = true;
  return b;
}

}  // namespace

bool header_is_supported(const RawHeader& h) {
  // 124 and 32 are the fixed sizes a DDS file records for its header and its pixel format block.
  // Refusing zero dimensions here spares the later size and mip steps from handling them.
  return le32(h.data()) == 124 && field(h, kPfSize) == 32 && field(h, kWidth) != 0 && field(h, kHeight) != 0 &&
         (field(h, kCaps2) & (kCaps2CubeMap | kCaps2Volume)) == 0;
}

std::optional<uint32_t> dxgi_to_texture_format(uint32_t dxgi) {
  // The sRGB counterparts of these six formats are not listed and give nothing, unlike the ASTC
  // range below, which maps both kinds.
  switch (dxgi) {
    case 28: return WGPUTextureFormat_RGBA8Unorm;
    case 71: return WGPUTextureFormat_BC1RGBAUnorm;
    case 77: return WGPUTextureFormat_BC3RGBAUnorm;
    case 83: return WGPUTextureFormat_BC5RGUnorm;
    case 87: return WGPUTextureFormat_BGRA8Unorm;
    case 98: return WGPUTextureFormat_BC7RGBAUnorm;
    default: break;
  }
  // ASTC: DXGI 134 + 4k (Unorm) and 135 + 4k (sRGB) for the 14 block sizes, whose WebGPU formats
  // follow one another in the same order, Unorm then sRGB.
  if (dxgi >= 134 && dxgi <= 187 && (dxgi - 134) % 4 < 2) {
    const uint32_t block = (dxgi - 134) / 4;
    const uint32_t srgb = (dxgi - 134) % 4;
    return WGPUTextureFormat_ASTC4x4Unorm + block * 2 + srgb;
  }
  return std::nullopt;
}

std::optional<PixelFormat> pixel_format(const RawHeader& h, std::span<const uint8_t> bytes) {
  const uint32_t flags = field(h, kPfFlags);
  // A FourCC takes precedence: when its flag is set, the bit count and colour masks are not looked
  // at.
  if ((flags & kPfFourCC) != 0) {
    switch (field(h, kFourCC)) {
      case fourcc("DX10"): {
        // parse_header has only checked the length up to kHeaderEnd, so the extension needs its
        // own check before it is read.
        if (bytes.size() < kDx10HeaderEnd) return std::nullopt;
        // Only a single 2D texture passes: resource dimension 3 is the D3D10 code for 2D, and the
        // array size must be 1.
        if (le32(bytes.data() + kResourceDimension) != 3 || le32(bytes.data() + kArraySize) != 1) return std::nullopt;
        const std::optional<uint32_t> format = dxgi_to_texture_format(le32(bytes.data() + kDxgiFormat));
        if (!format) return std::nullopt;
        return PixelFormat{*format, kDx10HeaderEnd};
      }
      case fourcc("DXT1"): return PixelFormat{WGPUTextureFormat_BC1RGBAUnorm, kHeaderEnd};
      case fourcc("DXT5"): return PixelFormat{WGPUTextureFormat_BC3RGBAUnorm, kHeaderEnd};
      case fourcc("ATI2"): return PixelFormat{WGPUTextureFormat_BC5RGUnorm, kHeaderEnd};
      default: return std::nullopt;
    }
  }
  if ((flags & kPfRgb) == 0 || field(h, kBitCount) != 32) return std::nullopt;
  if (field(h, kGreenMask) != 0x0000FF00 || field(h, kAlphaMask) != 0xFF000000) return std::nullopt;
  const uint32_t red = field(h, kRedMask);
  const uint32_t blue = field(h, kBlueMask);
  // The masks apply to a little-endian 32-bit pixel, so a red mask in the low byte means that red
  // comes first in memory.
  if (red == 0x000000FF && blue == 0x00FF0000) return PixelFormat{WGPUTextureFormat_RGBA8Unorm, kHeaderEnd};
  if (red == 0x00FF0000 && blue == 0x000000FF) return PixelFormat{WGPUTextureFormat_BGRA8Unorm, kHeaderEnd};
  return std::nullopt;
}

// Counts the levels down to 1x1, halving each side with a floor of 1. For 8x2 the levels are 8x2,
// 4x1, 2x1 and 1x1, so the result is 4.
uint32_t full_mip_count(uint32_t width, uint32_t height) {
  uint32_t count = 1;
  while (width > 1 || height > 1) {
    ++count;
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
  }
  return count;
}

std::optional<uint32_t> mip_count(const RawHeader& h, uint32_t width, uint32_t height) {
  const uint32_t count = field(h, kMipMapCount);
  // Counts of 0 and 1 both mean a single level, and the mip flags are not consulted for them.
  if (count <= 1) return 1;
  const uint32_t caps = field(h, kCaps);
  if ((field(h, kFlags) & kFlagMipMapCount) == 0 || (caps & kCapsComplex) == 0 || (caps & kCapsMipMap) == 0) {
    return std::nullopt;
  }
  // A count past the 1x1 level is refused, which also limits it to 32 for 32-bit dimensions.
  if (count > full_mip_count(width, height)) return std::nullopt;
  return count;
}

std::optional<HeaderInfo> parse_header(std::span<const uint8_t> bytes) {
  // The length is checked first because the magic comparison and the header copy below both read
  // without further checks.
  if (bytes.size() < kHeaderEnd || std::memcmp(bytes.data(), "DDS ", 4) != 0) return std::nullopt;
  RawHeader h;
  std::memcpy(h.data(), bytes.data() + 4, h.size());
  if (!header_is_supported(h)) return std::nullopt;
  const std::optional<PixelFormat> pf = pixel_format(h, bytes);
  if (!pf) return std::nullopt;
  const uint32_t width = field(h, kWidth);
  const uint32_t height = field(h, kHeight);
  const std::optional<uint32_t> levels = mip_count(h, width, height);
  if (!levels) return std::nullopt;
  return HeaderInfo{pf->format, pf->dataOffset, width, height, *levels};
}

std::optional<gfx::TextureImage> load(std::span<const uint8_t> bytes) {
  const std::optional<HeaderInfo> header = parse_header(bytes);
  if (!header) return std::nullopt;
  // A chain too large to count in 64 bits is refused here, before anything is allocated.
  const std::optional<uint64_t> size =
      gfx::checked_texture_data_size(header->format, header->width, header->height, header->mipCount);
  if (!size || *size == 0) return std::nullopt;
  // Comparing what remains after the offset avoids a sum that could wrap, and the first test keeps
  // the subtraction from going below zero. Extra bytes after the chain are accepted.
  if (bytes.size() < header->dataOffset || bytes.size() - header->dataOffset < *size) return std::nullopt;
  std::optional<RawBuffer> data = zeroed(*size);
  if (!data) return std::nullopt;
  std::memcpy(data->data, bytes.data() + header->dataOffset, static_cast<size_t>(*size));
  gfx::TextureImage image;
  image.format = header->format;
  image.width = header->width;
  image.height = header->height;
  image.mipCount = header->mipCount;
  image.data = std::move(*data);
  return image;
}

// Levels shrink with their index, so the first match is the largest that fits on both sides. For
// 4096x1024 and a limit of 1000, levels 0 to 2 are too wide and level 3 (512x128) is returned, or
// nothing if the file holds fewer than four levels.
std::optional<uint32_t> first_level_within(const HeaderInfo& header, uint32_t maxDimension) {
  if (maxDimension == 0 || header.mipCount == 0) return std::nullopt;
  for (uint32_t i = 0; i < header.mipCount; ++i) {
    if (level_dim(header.width, i) <= maxDimension && level_dim(header.height, i) <= maxDimension) return i;
  }
  return std::nullopt;
}

std::optional<LevelSelection> select_levels(const HeaderInfo& header, uint32_t firstLevel) {
  if (firstLevel >= header.mipCount) return std::nullopt;
  uint64_t skipped = 0;
  if (firstLevel != 0) {
    // Levels are stored one after another from the largest, so the bytes to skip are the size of a
    // chain of firstLevel levels. For 8x8 RGBA8 and firstLevel 1 that is 8 * 8 * 4 = 256.
    const std::optional<uint64_t> k = gfx::checked_texture_data_size(header.format, header.width, header.height, firstLevel);
    if (!k) return std::nullopt;
    skipped = *k;
  }
  LevelSelection s;
  s.firstLevel = firstLevel;
  s.width = level_dim(header.width, firstLevel);
  s.height = level_dim(header.height, firstLevel);
  s.levels = header.mipCount - firstLevel;
  const std::optional<uint64_t> size = gfx::checked_texture_data_size(header.format, s.width, s.height, s.levels);
  if (!size || *size == 0) return std::nullopt;
  s.size = *size;
  if (__builtin_add_overflow(header.dataOffset, skipped, &s.dataStart)) return std::nullopt;
  return s;
}

std::optional<LimitedImage> load_limited(std::span<const uint8_t> bytes, uint32_t maxDimension) {
  const std::optional<HeaderInfo> header = parse_header(bytes);
  if (!header) return std::nullopt;
  const std::optional<uint32_t> first = first_level_within(*header, maxDimension);
  if (!first) return std::nullopt;
  const std::optional<LevelSelection> s = select_levels(*header, *first);
  if (!s) return std::nullopt;
  // dataStart already includes the skipped levels, so the input must hold those as well as the
  // selected ones.
  if (bytes.size() < s->dataStart || bytes.size() - s->dataStart < s->size) return std::nullopt;
  std::optional<RawBuffer> data = zeroed(s->size);
  if (!data) return std::nullopt;
  std::memcpy(data->data, bytes.data() + s->dataStart, static_cast<size_t>(s->size));
  LimitedImage out;
  out.image.format = header->format;
  out.image.width = s->width;
  out.image.height = s->height;
  out.image.mipCount = s->levels;
  out.image.data = std::move(*data);
  // False tells the caller that larger levels were left out and the image is smaller than the
  // file's own size.
  out.full_size = s->firstLevel == 0;
  return out;
}

RawBuffer write(uint32_t width, uint32_t height, std::span<const uint8_t> pixels) {
  const uint64_t total = kHeaderEnd + pixels.size();
  RawBuffer b;
  // Zero filling matters: header fields not set below, such as the reserved ones and kCaps2, must
  // read as 0.
  b.data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(total), 1));
  if (b.data == nullptr) return b;  // empty: the write that follows fails
  b.size = total;
  b.capacity = total;
  uint8_t* h = b.data;
  // h points at the start of the file, so the offsets apply directly, without the 4 that field()
  // subtracts.
  std::memcpy(h, "DDS ", 4);
  put_le32(h + 4, 124);
  put_le32(h + kFlags, 0x0000100F);  // caps, height, width, pitch, pixel format
  put_le32(h + kHeight, height);
  put_le32(h + kWidth, width);
  // The pitch is the bytes in one row at 4 bytes per pixel: 64 for a width of 16.
  put_le32(h + 20, width * 4);
  // With a count of 1, mip_count accepts the file without the mip flags, which are not set here.
  put_le32(h + kMipMapCount, 1);
  put_le32(h + kPfSize, 32);
  put_le32(h + kPfFlags, 0x41);  // alpha present, RGB
  put_le32(h + kBitCount, 32);
  // These masks describe RGBA byte order, which pixel_format reads back as RGBA8Unorm; pixels must
  // already be in that order.
  put_le32(h + kRedMask, 0x000000FF);
  put_le32(h + kGreenMask, 0x0000FF00);
  put_le32(h + kBlueMask, 0x00FF0000);
  put_le32(h + kAlphaMask, 0xFF000000);
  put_le32(h + kCaps, 0x00001000);  // texture
  // The span's size is not compared with the dimensions, so the caller must pass width * height *
  // 4 bytes. An empty span may hold a null pointer, which memcpy must not be given.
  if (!pixels.empty()) std::memcpy(h + kHeaderEnd, pixels.data(), pixels.size());
  return b;
}

}  // namespace nimbus::dds
