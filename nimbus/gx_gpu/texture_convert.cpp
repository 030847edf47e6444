// CPU decoding of GX texel and palette data, the GX-to-GPU format table and the mip analysis.
#include "nimbus/gx_gpu/texture_convert.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <webgpu/webgpu.h>

#include "nimbus/log.h"

namespace nimbus::gfx {
namespace {

constexpr Logger kLog{"nimbus::gfx"};

std::atomic<bool> g_swizzle{false};
std::atomic<bool> g_bc{false};

struct Tile {
  uint32_t width;   // texels
  uint32_t height;
  uint32_t bytes;   // per tile
};

// The source layout of a format's levels: 0 bytes for a format without one.
Tile tile_of(uint32_t format) {
  switch (format) {
    case kGxI4:
    case kGxPal4:
    case kGxCMPR: return {8, 8, 32};
    case kGxI8:
    case kGxIA4:
    case kGxPal8:
    case kGxZ8: return {8, 4, 32};
    case kGxIA8:
    case kGxRGB565:
    case kGxRGB5A3:
    case kGxPal14X2:
    case kGxZ16: return {4, 4, 32};
    case kGxRGBA8:
    case kGxZ24X8: return {4, 4, 64};
    case kGxR8Pc: return {1, 1, 1};
    case kGxRG8Pc: return {1, 1, 2};
    case kGxRGBA8Pc: return {1, 1, 4};
    case kGxBC1Pc: return {4, 4, 8};
    default: return {1, 1, 0};
  }
}

uint32_t level_dim(uint32_t size, uint32_t level) { return std::max(1u, level >= 32 ? 0u : size >> level); }

uint64_t texel_count(uint32_t width, uint32_t height, uint32_t mipCount) {
  uint64_t n = 0;
  for (uint32_t i = 0; i < mipCount; ++i) n += uint64_t{level_dim(width, i)} * level_dim(height, i);
  return n;
}

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }
inline uint8_t w5(uint32_t v) { return static_cast<uint8_t>(v << 3 | v >> 2); }
inline uint8_t w6(uint32_t v) { return static_cast<uint8_t>(v << 2 | v >> 4); }
inline uint8_t w4(uint32_t v) { return static_cast<uint8_t>(v * 17); }
inline uint8_t w3(uint32_t v) { return static_cast<uint8_t>(v << 5 | v << 2 | v >> 1); }

inline void put(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

inline void rgb565(uint16_t v, uint8_t* out) { put(out, w5(v >> 11), w6((v >> 5) & 0x3F), w5(v & 0x1F), 255); }

inline void rgb5a3(uint16_t v, uint8_t* out) {
  if ((v & 0x8000) != 0) {
    put(out, w5((v >> 10) & 0x1F), w5((v >> 5) & 0x1F), w5(v & 0x1F), 255);
  } else {
    put(out, w4((v >> 8) & 0xF), w4((v >> 4) & 0xF), w4(v & 0xF), w3((v >> 12) & 7));
  }
}

inline void ia8(const uint8_t* p, uint8_t* out) { put(out, p[1], p[1], p[1], p[0]); }

// Texel i (row-major in its tile) of a tile, to RGBA8 or a 16-bit index. Per format so that each
// loop is compiled with its rule inlined.
template <uint32_t Format>
inline void texel(const uint8_t* tile, uint32_t i, uint8_t* out) {
  if constexpr (Format == kGxI4) {
    const uint8_t b = tile[i >> 1];
    const uint8_t v = w4((i & 1) != 0 ? b & 0xF : b >> 4);
    put(out, v, v, v, v);
  } else if constexpr (Format == kGxI8 || Format == kGxZ8) {
    const uint8_t v = tile[i];
    put(out, v, v, v, v);
  } else if constexpr (Format == kGxIA4) {
    const uint8_t b = tile[i];
    const uint8_t v = w4(b & 0xF);
    put(out, v, v, v, w4(b >> 4));
  } else if constexpr (Format == kGxIA8 || Format == kGxZ16) {
    ia8(tile + 2 * i, out);
  } else if constexpr (Format == kGxRGB565) {
    rgb565(be16(tile + 2 * i), out);
  } else if constexpr (Format == kGxRGB5A3) {
    rgb5a3(be16(tile + 2 * i), out);
  } else if constexpr (Format == kGxRGBA8 || Format == kGxZ24X8) {
    put(out, tile[2 * i + 1], tile[32 + 2 * i], tile[33 + 2 * i], tile[2 * i]);
  } else if constexpr (Format == kGxPal4) {
    const uint8_t b = tile[i >> 1];
    const uint16_t v = (i & 1) != 0 ? b & 0xF : b >> 4;
    std::memcpy(out, &v, 2);
  } else if constexpr (Format == kGxPal8) {
    const uint16_t v = tile[i];
    std::memcpy(out, &v, 2);
  } else if constexpr (Format == kGxPal14X2) {
    const uint16_t v = be16(tile + 2 * i) & 0x3FFF;
    std::memcpy(out, &v, 2);
  }
}

// One level of a tiled format; returns the source bytes it consumed.
template <uint32_t Format, uint32_t TW, uint32_t TH, uint32_t TileBytes, uint32_t OutBytes>
uint64_t decode_level(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  const uint32_t tilesX = (w + TW - 1) / TW;
  const uint32_t tilesY = (h + TH - 1) / TH;
  const size_t rowBytes = size_t{w} * OutBytes;
  for (uint32_t ty = 0; ty < tilesY; ++ty) {
    for (uint32_t tx = 0; tx < tilesX; ++tx) {
      const uint8_t* tile = src + (size_t{ty} * tilesX + tx) * TileBytes;
      const uint32_t x0 = tx * TW;
      const uint32_t y0 = ty * TH;
      const uint32_t cw = std::min(TW, w - x0);
      const uint32_t ch = std::min(TH, h - y0);
      for (uint32_t y = 0; y < ch; ++y) {
        uint8_t* row = dst + (y0 + y) * rowBytes + size_t{x0} * OutBytes;
        for (uint32_t x = 0; x < cw; ++x) texel<Format>(tile, y * TW + x, row + x * OutBytes);
      }
    }
  }
  return uint64_t{tilesX} * tilesY * TileBytes;
}

// The four colours of a CMPR or BC1 block; eighths, not thirds, for the two mixed colours.
void block_palette(uint16_t c0, uint16_t c1, bool bc1, uint8_t pal[4][4]) {
  rgb565(c0, pal[0]);
  rgb565(c1, pal[1]);
  if (c0 > c1) {
    for (int c = 0; c < 3; ++c) {
      pal[2][c] = static_cast<uint8_t>((5 * pal[0][c] + 3 * pal[1][c]) >> 3);
      pal[3][c] = static_cast<uint8_t>((3 * pal[0][c] + 5 * pal[1][c]) >> 3);
    }
    pal[2][3] = pal[3][3] = 255;
  } else {
    for (int c = 0; c < 3; ++c) pal[2][c] = static_cast<uint8_t>((pal[0][c] + pal[1][c]) >> 1);
    pal[2][3] = 255;
    if (bc1) {
      put(pal[3], 0, 0, 0, 0);
    } else {
      put(pal[3], pal[2][0], pal[2][1], pal[2][2], 0);
    }
  }
}

uint64_t decode_cmpr_level(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  const uint32_t tilesX = (w + 7) / 8;
  const uint32_t tilesY = (h + 7) / 8;
  for (uint32_t ty = 0; ty < tilesY; ++ty) {
    for (uint32_t tx = 0; tx < tilesX; ++tx) {
      const uint8_t* tile = src + (size_t{ty} * tilesX + tx) * 32;
      for (uint32_t sub = 0; sub < 4; ++sub) {
        const uint8_t* block = tile + sub * 8;
        uint8_t pal[4][4];
        block_palette(be16(block), be16(block + 2), false, pal);
        const uint32_t x0 = tx * 8 + (sub & 1) * 4;
        const uint32_t y0 = ty * 8 + (sub >> 1) * 4;
        for (uint32_t y = 0; y < 4; ++y) {
          if (y0 + y >= h) break;
          const uint8_t bits = block[4 + y];
          for (uint32_t x = 0; x < 4; ++x) {
            if (x0 + x >= w) break;
            std::memcpy(dst + (size_t{y0 + y} * w + x0 + x) * 4, pal[(bits >> (6 - 2 * x)) & 3], 4);
          }
        }
      }
    }
  }
  return uint64_t{tilesX} * tilesY * 32;
}

uint64_t decode_bc1_level(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  const uint32_t blocksX = (w + 3) / 4;
  const uint32_t blocksY = (h + 3) / 4;
  for (uint32_t by = 0; by < blocksY; ++by) {
    for (uint32_t bx = 0; bx < blocksX; ++bx) {
      const uint8_t* block = src + (size_t{by} * blocksX + bx) * 8;
      uint8_t pal[4][4];
      block_palette(le16(block), le16(block + 2), true, pal);
      const uint32_t bits = uint32_t{block[4]} | uint32_t{block[5]} << 8 | uint32_t{block[6]} << 16 |
                            uint32_t{block[7]} << 24;
      for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t x = bx * 4 + (k & 3);
        const uint32_t y = by * 4 + (k >> 2);
        if (x < w && y < h) std::memcpy(dst + (size_t{y} * w + x) * 4, pal[(bits >> (2 * k)) & 3], 4);
      }
    }
  }
  return uint64_t{blocksX} * blocksY * 8;
}

using LevelDecoder = uint64_t (*)(const uint8_t*, uint32_t, uint32_t, uint8_t*);

// Decoder and output bytes per texel of a CPU-decoded format; null for the others.
LevelDecoder decoder_of(uint32_t format, uint32_t& outBytes) {
  outBytes = 4;
  switch (format) {
    case kGxI4: return decode_level<kGxI4, 8, 8, 32, 4>;
    case kGxI8: return decode_level<kGxI8, 8, 4, 32, 4>;
    case kGxZ8: return decode_level<kGxZ8, 8, 4, 32, 4>;
    case kGxIA4: return decode_level<kGxIA4, 8, 4, 32, 4>;
    case kGxIA8: return decode_level<kGxIA8, 4, 4, 32, 4>;
    case kGxZ16: return decode_level<kGxZ16, 4, 4, 32, 4>;
    case kGxRGB565: return decode_level<kGxRGB565, 4, 4, 32, 4>;
    case kGxRGB5A3: return decode_level<kGxRGB5A3, 4, 4, 32, 4>;
    case kGxRGBA8: return decode_level<kGxRGBA8, 4, 4, 64, 4>;
    case kGxZ24X8: return decode_level<kGxZ24X8, 4, 4, 64, 4>;
    case kGxCMPR: return decode_cmpr_level;
    case kGxBC1Pc: return decode_bc1_level;
    case kGxPal4: outBytes = 2; return decode_level<kGxPal4, 8, 8, 32, 2>;
    case kGxPal8: outBytes = 2; return decode_level<kGxPal8, 8, 4, 32, 2>;
    case kGxPal14X2: outBytes = 2; return decode_level<kGxPal14X2, 4, 4, 32, 2>;
    default: return nullptr;
  }
}

// The source, or a zero-padded copy of it when it is shorter than `needed`.
std::span<const uint8_t> bounded_source(std::span<const uint8_t> source, uint64_t needed, const char* who,
                                        uint32_t format, uint32_t width, uint32_t height, uint32_t mipCount,
                                        std::vector<uint8_t>& padded) {
  if (source.size() >= needed) return source;
  log(kLog, LogLevel::Warning,
      "{}: format {} texture {}x{} with {} levels needs {} bytes, but {} were given; the rest reads as zero", who,
      format, width, height, mipCount, needed, source.size());
  padded.assign(needed, 0);
  if (!source.empty()) std::memcpy(padded.data(), source.data(), source.size());
  return padded;
}

void box_reduce(const std::vector<uint8_t>& src, uint32_t sw, uint32_t sh, std::vector<uint8_t>& dst, uint32_t dw,
                uint32_t dh) {
  dst.assign(size_t{dw} * dh * 4, 0);
  for (uint32_t y = 0; y < dh; ++y) {
    const uint32_t y0 = std::min(2 * y, sh - 1);
    const uint32_t y1 = std::min(2 * y + 1, sh - 1);
    for (uint32_t x = 0; x < dw; ++x) {
      const uint32_t x0 = std::min(2 * x, sw - 1);
      const uint32_t x1 = std::min(2 * x + 1, sw - 1);
      for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t sum = src[(size_t{y0} * sw + x0) * 4 + c] + src[(size_t{y0} * sw + x1) * 4 + c] +
                             src[(size_t{y1} * sw + x0) * 4 + c] + src[(size_t{y1} * sw + x1) * 4 + c];
        dst[(size_t{y} * dw + x) * 4 + c] = static_cast<uint8_t>((sum + 2) >> 2);
      }
    }
  }
}

}  // namespace

void set_texture_device_features(bool componentSwizzle, bool bcCompression) {
  g_swizzle.store(componentSwizzle);
  g_bc.store(bcCompression);
}

uint32_t gpu_format_of(uint32_t gxFormat) {
  switch (gxFormat) {
    case kGxPal4:
    case kGxPal8:
    case kGxPal14X2: return WGPUTextureFormat_R16Sint;
    case kGxR8Pc: return g_swizzle.load() ? WGPUTextureFormat_R8Unorm : WGPUTextureFormat_RGBA8Unorm;
    case kGxRG8Pc: return g_swizzle.load() ? WGPUTextureFormat_RG8Unorm : WGPUTextureFormat_RGBA8Unorm;
    case kGxBC1Pc: return g_bc.load() ? WGPUTextureFormat_BC1RGBAUnorm : WGPUTextureFormat_RGBA8Unorm;
    default: return WGPUTextureFormat_RGBA8Unorm;
  }
}

uint32_t gpu_format_of(uint32_t gxFormat, uint32_t width, uint32_t height) {
  if (gxFormat == kGxBC1Pc && !host_format_is_native(gxFormat, width, height)) return WGPUTextureFormat_RGBA8Unorm;
  return gpu_format_of(gxFormat);
}

bool host_format_is_native(uint32_t gxFormat, uint32_t width, uint32_t height) {
  switch (gxFormat) {
    case kGxRGBA8Pc: return true;
    case kGxR8Pc:
    case kGxRG8Pc: return g_swizzle.load();
    case kGxBC1Pc: return g_bc.load() && width % 4 == 0 && height % 4 == 0;
    default: return false;
  }
}

bool is_palette_format(uint32_t gxFormat) {
  return gxFormat == kGxPal4 || gxFormat == kGxPal8 || gxFormat == kGxPal14X2;
}

uint64_t gx_texture_data_size(uint32_t gxFormat, uint32_t width, uint32_t height, uint32_t levels) {
  const Tile t = tile_of(gxFormat);
  if (width == 0 || height == 0 || levels == 0 || t.bytes == 0) return 0;
  uint64_t total = 0;
  for (uint32_t i = 0; i < levels; ++i) {
    const uint64_t w = level_dim(width, i);
    const uint64_t h = level_dim(height, i);
    total += (w + t.width - 1) / t.width * ((h + t.height - 1) / t.height) * t.bytes;
  }
  return total;
}

ConvertedTexture convert_texture(uint32_t gxFormat, uint32_t width, uint32_t height, uint32_t mipCount,
                                 std::span<const uint8_t> source) {
  ConvertedTexture result;
  result.format = gpu_format_of(gxFormat, width, height);
  result.width = width;
  result.height = height;
  result.mipCount = mipCount;
  const bool host = gxFormat == kGxR8Pc || gxFormat == kGxRG8Pc || gxFormat == kGxRGBA8Pc || gxFormat == kGxBC1Pc;
  uint32_t outBytes = 4;
  const LevelDecoder decoder = decoder_of(gxFormat, outBytes);
  if (!host && decoder == nullptr) log_fatal(kLog, "convert_texture: unknown texture format {}", gxFormat);
  if (host_format_is_native(gxFormat, width, height)) return result;

  std::vector<uint8_t> padded;
  const uint64_t needed = gx_texture_data_size(gxFormat, width, height, mipCount);
  const std::span<const uint8_t> src =
      bounded_source(source, needed, "convert_texture", gxFormat, width, height, mipCount, padded);
  result.data.assign(texel_count(width, height, mipCount) * outBytes, 0);
  uint8_t* out = result.data.data();
  if (gxFormat == kGxR8Pc || gxFormat == kGxRG8Pc) {
    const uint64_t texels = texel_count(width, height, mipCount);
    for (uint64_t i = 0; i < texels; ++i, out += 4) {
      if (gxFormat == kGxR8Pc) {
        const uint8_t v = src[i];
        put(out, v, v, v, v);
      } else {
        put(out, src[2 * i], src[2 * i], src[2 * i], src[2 * i + 1]);
      }
    }
  } else {
    uint64_t offset = 0;
    for (uint32_t level = 0; level < mipCount; ++level) {
      const uint32_t w = level_dim(width, level);
      const uint32_t h = level_dim(height, level);
      offset += decoder(src.data() + offset, w, h, out);
      out += size_t{w} * h * outBytes;
    }
  }
  if (result.format == WGPUTextureFormat_RGBA8Unorm && (gxFormat & 0x40) == 0 && mipCount >= 2) {
    result.mipsDiffer = mips_differ(result.data.data(), width, height, mipCount);
  }
  return result;
}

uint32_t tlut_texture_format(uint32_t tlutFormat) {
  switch (tlutFormat) {
    case kTlutIA8: return kGxIA8;
    case kTlutRGB565: return kGxRGB565;
    case kTlutRGB5A3: return kGxRGB5A3;
    default: log_fatal(kLog, "tlut_texture_format: unsupported tlut format {}", tlutFormat);
  }
}

ConvertedTexture convert_tlut(uint32_t textureFormat, uint16_t entryCount, std::span<const uint8_t> palette) {
  if (textureFormat != kGxIA8 && textureFormat != kGxRGB565 && textureFormat != kGxRGB5A3) {
    log_fatal(kLog, "convert_tlut: unsupported tlut format {}", textureFormat);
  }
  ConvertedTexture result;
  result.format = WGPUTextureFormat_RGBA8Unorm;
  result.width = entryCount;
  result.height = 1;
  std::vector<uint8_t> padded;
  const std::span<const uint8_t> src = bounded_source(palette, tlut_data_size(entryCount), "convert_tlut",
                                                      textureFormat, entryCount, 1, 1, padded);
  result.data.assign(size_t{entryCount} * 4, 0);
  for (uint32_t i = 0; i < entryCount; ++i) {
    uint8_t* out = &result.data[size_t{i} * 4];
    const uint8_t* in = src.data() + 2 * i;
    switch (textureFormat) {
      case kGxIA8: ia8(in, out); break;
      case kGxRGB565: rgb565(be16(in), out); break;
      default: rgb5a3(be16(in), out); break;
    }
  }
  return result;
}

ConvertedTexture convert_texture_with_palette(uint32_t gxFormat, uint32_t width, uint32_t height, uint32_t mipCount,
                                              std::span<const uint8_t> source, uint32_t tlutFormat,
                                              uint16_t entryCount, std::span<const uint8_t> palette) {
  const ConvertedTexture indices = convert_texture(gxFormat, width, height, mipCount, source);
  const ConvertedTexture colors = convert_tlut(tlut_texture_format(tlutFormat), entryCount, palette);
  ConvertedTexture result;
  if (indices.data.empty() || colors.data.empty() || indices.format != WGPUTextureFormat_R16Sint) {
    result.format = 0;
    return result;
  }
  result.format = WGPUTextureFormat_RGBA8Unorm;
  result.width = width;
  result.height = height;
  result.mipCount = mipCount;
  const size_t texels = indices.data.size() / 2;
  result.data.assign(texels * 4, 0);
  for (size_t i = 0; i < texels; ++i) {
    int16_t index;
    std::memcpy(&index, &indices.data[i * 2], 2);
    if (index >= 0 && index < entryCount) std::memcpy(&result.data[i * 4], &colors.data[size_t(index) * 4], 4);
  }
  result.mipsDiffer = mips_differ(result.data.data(), width, height, mipCount);
  return result;
}

bool mips_differ(const uint8_t* levels, uint32_t width, uint32_t height, uint32_t mipCount) {
  if (mipCount < 2 || width == 0 || height == 0) return false;
  std::vector<uint8_t> reference(levels, levels + size_t{width} * height * 4);
  std::vector<uint8_t> reduced;
  uint32_t rw = width;
  uint32_t rh = height;
  const uint8_t* level = levels + reference.size();
  double errorSum = 0.0;
  for (uint32_t n = 1; n < mipCount; ++n) {
    const uint32_t w = level_dim(width, n);
    const uint32_t h = level_dim(height, n);
    box_reduce(reference, rw, rh, reduced, w, h);
    reference.swap(reduced);
    rw = w;
    rh = h;
    const size_t bytes = size_t{w} * h * 4;
    double sum = 0.0;
    for (size_t i = 0; i < bytes; ++i) {
      const double d = static_cast<double>(level[i]) - static_cast<double>(reference[i]);
      sum += d * d;
    }
    errorSum += std::sqrt(sum / static_cast<double>(bytes)) / 2.56;
    level += bytes;
  }
  return errorSum / (mipCount - 1) > 15.0;
}

}  // namespace nimbus::gfx
