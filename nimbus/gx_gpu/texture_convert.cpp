// CPU decoding of GX texel and palette data, the GX-to-GPU format table and the mip analysis.
#include "nimbus/gx_gpu/texture_convert.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include <webgpu/webgpu.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "nimbus/log.h"

namespace nimbus::gfx {
namespace {

constexpr Logger kTextureConvertLog{"nimbus::gfx"};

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

inline void put(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

// Texels are packed RGBA8 as they lie in memory: red in the low byte on this little-endian host.
static_assert(std::endian::native == std::endian::little);

// Texel i (row-major in its tile) of a tile as its raw field: a nibble, a byte, a big-endian
// 16-bit value, or for RGBA8 alpha, red, green, blue from the two halves of the tile.
template <uint32_t Format>
inline uint32_t raw_texel(const uint8_t* tile, uint32_t i) {
  if constexpr (Format == kGxI4 || Format == kGxPal4) {
    const uint8_t b = tile[i >> 1];
    return (i & 1) != 0 ? b & 0xFu : uint32_t{b} >> 4;
  } else if constexpr (Format == kGxI8 || Format == kGxZ8 || Format == kGxIA4 || Format == kGxPal8) {
    return tile[i];
  } else if constexpr (Format == kGxRGBA8 || Format == kGxZ24X8) {
    return uint32_t{be16(tile + 2 * i)} << 16 | be16(tile + 32 + 2 * i);
  } else {
    return be16(tile + 2 * i);
  }
}

// The raw field to packed RGBA8 or to an index, for the texels of edge tiles and palettes;
// RGB5A3 computes both of its forms and picks one by mask, since its flag bit is random in real data.
template <uint32_t Format, typename T>
inline T expand(T v) {
  const auto x4 = [](T n) { return n << 4 | n; };
  const auto x5 = [](T n) { return n << 3 | n >> 2; };
  const auto x6 = [](T n) { return n << 2 | n >> 4; };
  const auto x3 = [](T n) { return n << 5 | n << 2 | n >> 1; };
  const auto splat3 = [](T n) { return n | n << 8 | n << 16; };
  if constexpr (Format == kGxI4) {
    const T i = x4(v);
    return splat3(i) | i << 24;
  } else if constexpr (Format == kGxI8 || Format == kGxZ8) {
    return splat3(v) | v << 24;
  } else if constexpr (Format == kGxIA4) {
    return splat3(x4(v & 0xF)) | x4(v >> 4) << 24;
  } else if constexpr (Format == kGxIA8 || Format == kGxZ16) {
    return splat3(v & 0xFF) | (v >> 8) << 24;
  } else if constexpr (Format == kGxRGB565) {
    return x5(v >> 11) | x6((v >> 5) & 0x3F) << 8 | x5(v & 0x1F) << 16 | 0xFF000000u;
  } else if constexpr (Format == kGxRGB5A3) {
    const T opaque = x5((v >> 10) & 0x1F) | x5((v >> 5) & 0x1F) << 8 | x5(v & 0x1F) << 16 | 0xFF000000u;
    const T translucent = x4((v >> 8) & 0xF) | x4((v >> 4) & 0xF) << 8 | x4(v & 0xF) << 16 | x3((v >> 12) & 7) << 24;
    const T mask = 0u - (v >> 15);
    return (opaque & mask) | (translucent & ~mask);
  } else if constexpr (Format == kGxRGBA8 || Format == kGxZ24X8) {
    return ((v >> 16) & 0xFF) | (v & 0xFF00) | (v & 0xFF) << 16 | (v >> 24) << 24;
  } else if constexpr (Format == kGxPal14X2) {
    return v & 0x3FFFu;
  } else {
    return v;  // C4, C8: the index itself
  }
}

inline uint32_t rgb565_packed(uint32_t v) { return expand<kGxRGB565>(v); }
inline uint32_t rgb5a3_packed(uint32_t v) { return expand<kGxRGB5A3>(v); }

using U16x4 = uint16_t __attribute__((vector_size(8)));

template <uint32_t OutBytes>
inline void store(uint8_t* out, uint32_t v) {
  if constexpr (OutBytes == 4) {
    std::memcpy(out, &v, 4);
  } else {
    const auto v16 = static_cast<uint16_t>(v);
    std::memcpy(out, &v16, 2);
  }
}

using U8x4 = uint8_t __attribute__((vector_size(4)));

using U16x8 = uint16_t __attribute__((vector_size(16)));
using U8x8 = uint8_t __attribute__((vector_size(8)));

// Red-green and blue-alpha halves of eight texels to two rows of four packed texels.
inline void store_interleaved(U16x8 rg, U16x8 ba, uint8_t* out0, uint8_t* out1) {
  const U16x8 lo = __builtin_shufflevector(rg, ba, 0, 8, 1, 9, 2, 10, 3, 11);
  const U16x8 hi = __builtin_shufflevector(rg, ba, 4, 12, 5, 13, 6, 14, 7, 15);
  std::memcpy(out0, &lo, 16);
  std::memcpy(out1, &hi, 16);
}

using S16x8 = int16_t __attribute__((vector_size(16)));

// The high halves of the 32-bit products of eight lanes.
inline U16x8 mul_high(U16x8 a, U16x8 b) {
#if defined(__SSE2__)
  return reinterpret_cast<U16x8>(_mm_mulhi_epu16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
#else
  using U32x8 = uint32_t __attribute__((vector_size(32)));
  return __builtin_convertvector(__builtin_convertvector(a, U32x8) * __builtin_convertvector(b, U32x8) >> 16, U16x8);
#endif
}

// Two rows of a 4 x 4 tile of RGB565 or RGB5A3 (eight texels, 16 source bytes) in 16-bit lanes:
// each channel pair is worked out for eight texels per operation, then red-green and blue-alpha
// are interleaved into texels.
template <uint32_t Format>
inline void store_rgb16_rows(const uint8_t* src, uint8_t* out0, uint8_t* out1) {
  U16x8 v;
  std::memcpy(&v, src, 16);
  v = (v << 8) | (v >> 8);
  U16x8 rg, ba;
  if constexpr (Format == kGxRGB565) {
    const auto x5 = [](U16x8 n) { return n << 3 | n >> 2; };
    const auto x6 = [](U16x8 n) { return n << 2 | n >> 4; };
    rg = x5(v >> 11) | x6((v >> 5) & 0x3F) << 8;
    ba = x5(v & 0x1F) | 0xFF00;
  } else {
    // Each field widened by one multiplication where it lies: a 5-bit field n at bit 10 times
    // 33 * 16 gives n << 3 | n >> 2 in the high half (n * 8.25), a 4-bit one at bit 8 times
    // 17 * 256 gives n * 17, a 3-bit one at bit 12 times 73 * 8 gives n << 5 | n << 2 | n >> 1
    // (n * 36.5); in the low half, a product shifted to bit 8 and masked floors the same way.
    const U16x8 rgOpaque = mul_high(v & 0x7C00, U16x8{} + 528) | (((v & 0x03E0) * 66) & 0xFF00);
    const U16x8 baOpaque = mul_high(v << 11, U16x8{} + 264) | 0xFF00;
    const U16x8 rgTranslucent = mul_high(v & 0x0F00, U16x8{} + 4352) | (v & 0x00F0) * 272;
    const U16x8 baTranslucent = (v & 0x000F) * 17 | mul_high(v & 0x7000, U16x8{} + 584) << 8;
    const U16x8 opaque = reinterpret_cast<U16x8>(reinterpret_cast<S16x8>(v) >> 15);
    rg = rgTranslucent ^ ((rgTranslucent ^ rgOpaque) & opaque);
    ba = baTranslucent ^ ((baTranslucent ^ baOpaque) & opaque);
  }
  store_interleaved(rg, ba, out0, out1);
}

// Two rows of a 4 x 4 RGBA8 tile: alpha-red pairs from its first half, green-blue from its second.
inline void store_rgba8_rows(const uint8_t* tile, uint32_t y, uint8_t* out0, uint8_t* out1) {
  U16x8 ar, gb;  // little-endian loads: alpha | red << 8, green | blue << 8
  std::memcpy(&ar, tile + y * 8, 16);
  std::memcpy(&gb, tile + 32 + y * 8, 16);
  store_interleaved((ar >> 8) | (gb << 8), (gb >> 8) | (ar << 8), out0, out1);
}

// Eight 8-bit or big-endian 14-bit indices to 16-bit lanes.
template <uint32_t Format>
inline void store_indices8(const uint8_t* src, uint8_t* out0, uint8_t* out1) {
  if constexpr (Format == kGxPal8) {
    U8x8 v;
    std::memcpy(&v, src, 8);
    const U16x8 wide = __builtin_convertvector(v, U16x8);
    std::memcpy(out0, &wide, 16);
  } else {
    U16x8 v;
    std::memcpy(&v, src, 16);
    v = ((v << 8) | (v >> 8)) & 0x3FFF;
    std::memcpy(out0, &v, 8);
    std::memcpy(out1, reinterpret_cast<const uint8_t*>(&v) + 8, 8);
  }
}

using U8x16 = uint8_t __attribute__((vector_size(16)));

// Eight or four bytes in the low lanes of a vector, the rest zero: a vector zeroed in memory and
// then partly overwritten would be read back before the store could forward to the load.
inline U8x16 load_low8(const uint8_t* p) {
  using U64x2 = uint64_t __attribute__((vector_size(16)));
  uint64_t x;
  std::memcpy(&x, p, 8);
  return reinterpret_cast<U8x16>(U64x2{x, 0});
}
inline U8x16 load_low4(const uint8_t* p) {
  using U32x4 = uint32_t __attribute__((vector_size(16)));
  uint32_t x;
  std::memcpy(&x, p, 4);
  return reinterpret_cast<U8x16>(U32x4{x, 0, 0, 0});
}

// The SSE2 unpack of the low bytes.
inline U8x16 unpack_lo8(U8x16 a, U8x16 b) {
  return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
// Intensities i and alphas a in the low eight bytes to eight texels i, i, i, a.
inline void store_grey8(U8x16 i, U8x16 a, uint8_t* out) {
  store_interleaved(reinterpret_cast<U16x8>(unpack_lo8(i, i)), reinterpret_cast<U16x8>(unpack_lo8(i, a)), out,
                    out + 16);
}

// A row of an 8 x 8 I4 or C4 tile: four bytes, eight nibbles, the high nibble first.
template <uint32_t Format>
inline void store_nibble_row(const uint8_t* src, uint8_t* out) {
  const U8x16 b = load_low4(src);
  const U8x16 n = unpack_lo8(b >> 4, b & 0xF);
  if constexpr (Format == kGxPal4) {
    const U16x8 wide = reinterpret_cast<U16x8>(unpack_lo8(n, U8x16{}));
    std::memcpy(out, &wide, 16);
  } else {
    const U8x16 i = n << 4 | n;
    store_grey8(i, i, out);
  }
}

// A row of an 8 x 4 I8, Z8 or IA4 tile: eight bytes, one texel each.
template <uint32_t Format>
inline void store_byte_row(const uint8_t* src, uint8_t* out) {
  const U8x16 v = load_low8(src);
  if constexpr (Format == kGxIA4) {
    const U8x16 lo = v & 0xF;
    const U8x16 hi = v >> 4;
    store_grey8(lo << 4 | lo, hi << 4 | hi, out);
  } else {
    store_grey8(v, v, out);
  }
}

// Two rows of a 4 x 4 IA8 or Z16 tile: eight alpha-intensity byte pairs.
inline void store_ia8_rows(const uint8_t* src, uint8_t* out0, uint8_t* out1) {
  U16x8 v;  // little-endian loads: alpha | intensity << 8
  std::memcpy(&v, src, 16);
  const U16x8 i = v >> 8;
  store_interleaved(i | i << 8, i | v << 8, out0, out1);
}

// One level of a tiled format; returns the source bytes it consumed. Whole tiles go a row or two
// at a time in loops of fixed bounds; only those on the right and bottom edges are clipped.
template <uint32_t Format, uint32_t TW, uint32_t TH, uint32_t TileBytes, uint32_t OutBytes>
uint64_t decode_level(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  static_assert(TW % 4 == 0);
  const uint32_t tilesX = (w + TW - 1) / TW;
  const uint32_t tilesY = (h + TH - 1) / TH;
  const uint32_t fullX = w / TW;
  const size_t rowBytes = size_t{w} * OutBytes;
  for (uint32_t ty = 0; ty < tilesY; ++ty) {
    const uint32_t y0 = ty * TH;
    const uint8_t* tile = src + size_t{ty} * tilesX * TileBytes;
    uint8_t* rows = dst + size_t{y0} * rowBytes;
    uint32_t tx = 0;
    if (y0 + TH <= h) {
      for (; tx < fullX; ++tx, tile += TileBytes) {
        uint8_t* out = rows + size_t{tx} * TW * OutBytes;
        if constexpr (Format == kGxRGB565 || Format == kGxRGB5A3) {
          for (uint32_t y = 0; y < TH; y += 2, out += 2 * rowBytes) {
            store_rgb16_rows<Format>(tile + y * 8, out, out + rowBytes);
          }
        } else if constexpr (Format == kGxRGBA8 || Format == kGxZ24X8) {
          for (uint32_t y = 0; y < TH; y += 2, out += 2 * rowBytes) store_rgba8_rows(tile, y, out, out + rowBytes);
        } else if constexpr (Format == kGxI4 || Format == kGxPal4) {
          for (uint32_t y = 0; y < TH; ++y, out += rowBytes) store_nibble_row<Format>(tile + y * 4, out);
        } else if constexpr (Format == kGxI8 || Format == kGxZ8 || Format == kGxIA4) {
          for (uint32_t y = 0; y < TH; ++y, out += rowBytes) store_byte_row<Format>(tile + y * 8, out);
        } else if constexpr (Format == kGxIA8 || Format == kGxZ16) {
          for (uint32_t y = 0; y < TH; y += 2, out += 2 * rowBytes) store_ia8_rows(tile + y * 8, out, out + rowBytes);
        } else if constexpr (Format == kGxPal8) {
          for (uint32_t y = 0; y < TH; ++y, out += rowBytes) store_indices8<Format>(tile + y * 8, out, nullptr);
        } else if constexpr (Format == kGxPal14X2) {
          for (uint32_t y = 0; y < TH; y += 2, out += 2 * rowBytes) {
            store_indices8<Format>(tile + y * 8, out, out + rowBytes);
          }
        } else {
          static_assert(Format == ~0u, "every tiled format has its whole-tile loop");
        }
      }
    }
    for (; tx < tilesX; ++tx, tile += TileBytes) {
      const uint32_t x0 = tx * TW;
      const uint32_t cw = std::min(TW, w - x0);
      const uint32_t ch = std::min(TH, h - y0);
      for (uint32_t y = 0; y < ch; ++y) {
        uint8_t* out = rows + y * rowBytes + size_t{x0} * OutBytes;
        for (uint32_t x = 0; x < cw; ++x) {
          store<OutBytes>(out + x * OutBytes, expand<Format>(raw_texel<Format>(tile, y * TW + x)));
        }
      }
    }
  }
  return uint64_t{tilesX} * tilesY * TileBytes;
}

// The four colours of a CMPR or BC1 block, packed; eighths, not thirds, for the two mixed colours.
// The channels of both end colours go through in one vector, alpha along with them (255 stays 255).
// Both forms of the mixed colours are made and one is picked by mask: which form a block takes
// follows no pattern in real data.
inline void block_palette(uint16_t c0, uint16_t c1, bool bc1, uint32_t pal[4]) {
  pal[0] = rgb565_packed(c0);
  pal[1] = rgb565_packed(c1);
  U8x4 b0, b1;
  std::memcpy(&b0, &pal[0], 4);
  std::memcpy(&b1, &pal[1], 4);
  const U16x4 a = __builtin_convertvector(b0, U16x4);
  const U16x4 b = __builtin_convertvector(b1, U16x4);
  const auto pack = [](U16x4 v) {
    const U8x4 narrow = __builtin_convertvector(v, U8x4);
    uint32_t out;
    std::memcpy(&out, &narrow, 4);
    return out;
  };
  const uint32_t four = 0u - static_cast<uint32_t>(c0 > c1);
  const uint32_t half = pack((a + b) >> 1);
  const uint32_t third = (bc1 ? 0u : half & 0x00FFFFFFu);
  pal[2] = (pack((5 * a + 3 * b) >> 3) & four) | (half & ~four);
  pal[3] = (pack((3 * a + 5 * b) >> 3) & four) | (third & ~four);
}

// One 4 x 4 CMPR block at x0, y0 of a level, clipped to its w x h texels.
inline void cmpr_block(const uint8_t* block, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint8_t* dst) {
  if (x0 >= w || y0 >= h) return;
  uint32_t pal[4];
  block_palette(be16(block), be16(block + 2), false, pal);
  const uint32_t cw = std::min(4u, w - x0);
  const uint32_t ch = std::min(4u, h - y0);
  for (uint32_t y = 0; y < ch; ++y) {
    const uint8_t bits = block[4 + y];
    uint32_t row[4];
    for (uint32_t x = 0; x < 4; ++x) row[x] = pal[(bits >> (6 - 2 * x)) & 3];
    std::memcpy(dst + (size_t{y0 + y} * w + x0) * 4, row, size_t{cw} * 4);
  }
}

uint64_t decode_cmpr_level(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  const uint32_t tilesX = (w + 7) / 8;
  const uint32_t tilesY = (h + 7) / 8;
  for (uint32_t ty = 0; ty < tilesY; ++ty) {
    for (uint32_t tx = 0; tx < tilesX; ++tx) {
      const uint8_t* tile = src + (size_t{ty} * tilesX + tx) * 32;
      for (uint32_t sub = 0; sub < 4; ++sub) {
        cmpr_block(tile + sub * 8, tx * 8 + (sub & 1) * 4, ty * 8 + (sub >> 1) * 4, w, h, dst);
      }
    }
  }
  return uint64_t{tilesX} * tilesY * 32;
}

#if defined(__x86_64__) || defined(__i386__)
// For each selector byte of a CMPR row, the byte shuffle that takes its four texels from a block's
// four colours: texel x is colour (bits >> (6 - 2x)) & 3, at bytes 4 colour .. 4 colour + 3.
alignas(16) constexpr auto kCmprRowShuffle = [] {
  std::array<std::array<uint8_t, 16>, 256> masks{};
  for (uint32_t bits = 0; bits < 256; ++bits) {
    for (uint32_t x = 0; x < 4; ++x) {
      for (uint32_t c = 0; c < 4; ++c) masks[bits][x * 4 + c] = static_cast<uint8_t>((bits >> (6 - 2 * x) & 3) * 4 + c);
    }
  }
  return masks;
}();

// The four colours of a CMPR block as block_palette makes them, packed into one vector, both end
// colours together in 16-bit lanes. Each 5- or 6-bit field is widened by one multiplication where
// it lies (blue first moved up to red's place): n at bit 11 times 33 * 8 gives n << 3 | n >> 2 in
// the high half, n at bit 5 times 65 * 128 gives n << 2 | n >> 4.
__attribute__((target("ssse3"))) inline __m128i cmpr_colours(const uint8_t* block) {
  uint32_t ends;
  std::memcpy(&ends, block, 4);
  // c0 in lanes 0 .. 3, c1 in lanes 4 .. 7, byte-swapped from big-endian.
  const __m128i raw = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(ends)),
                                       _mm_setr_epi8(1, 0, 1, 0, 1, 0, 1, 0, 3, 2, 3, 2, 3, 2, 3, 2));
  const __m128i rawSwapped = _mm_shuffle_epi32(raw, _MM_SHUFFLE(1, 0, 3, 2));
  const __m128i fieldMasks = _mm_setr_epi16(-2048, 0x07E0, 0x001F, 0, -2048, 0x07E0, 0x001F, 0);
  const __m128i fields = _mm_mullo_epi16(_mm_and_si128(raw, fieldMasks), _mm_setr_epi16(1, 1, 2048, 0, 1, 1, 2048, 0));
  const __m128i colours = _mm_or_si128(_mm_mulhi_epu16(fields, _mm_setr_epi16(264, 8320, 264, 0, 264, 8320, 264, 0)),
                                       _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255));
  // Lanes 0 .. 3 of the other end's colour below each end's: 5 a + 3 b and 5 b + 3 a.
  const __m128i other = _mm_shuffle_epi32(colours, _MM_SHUFFLE(1, 0, 3, 2));
  const __m128i eighths = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(colours, _mm_set1_epi16(5)), _mm_mullo_epi16(other, _mm_set1_epi16(3))), 3);
  const __m128i halves = _mm_and_si128(_mm_srli_epi16(_mm_add_epi16(colours, other), 1),
                                       _mm_setr_epi16(-1, -1, -1, -1, -1, -1, -1, 0));
  // All ones where c0 <= c1 (the saturated difference is 0), taken from lanes 0 .. 3 for all.
  const __m128i three = _mm_shuffle_epi32(_mm_cmpeq_epi16(_mm_subs_epu16(raw, rawSwapped), _mm_setzero_si128()),
                                          _MM_SHUFFLE(1, 0, 1, 0));
  const __m128i mixed = _mm_or_si128(_mm_and_si128(three, halves), _mm_andnot_si128(three, eighths));
  return _mm_packus_epi16(colours, mixed);
}

// Whole tiles a row of four texels at a time, by one byte shuffle of the block's colours each.
__attribute__((target("ssse3"))) uint64_t decode_cmpr_level_ssse3(const uint8_t* src, uint32_t w, uint32_t h,
                                                                   uint8_t* dst) {
  const uint32_t tilesX = (w + 7) / 8;
  const uint32_t tilesY = (h + 7) / 8;
  const size_t rowBytes = size_t{w} * 4;
  for (uint32_t ty = 0; ty < tilesY; ++ty) {
    const uint8_t* tile = src + size_t{ty} * tilesX * 32;
    const bool fullRow = ty * 8 + 8 <= h;
    for (uint32_t tx = 0; tx < tilesX; ++tx, tile += 32) {
      if (!fullRow || tx * 8 + 8 > w) {
        for (uint32_t sub = 0; sub < 4; ++sub) {
          cmpr_block(tile + sub * 8, tx * 8 + (sub & 1) * 4, ty * 8 + (sub >> 1) * 4, w, h, dst);
        }
        continue;
      }
      for (uint32_t sub = 0; sub < 4; ++sub) {
        const uint8_t* block = tile + sub * 8;
        const __m128i colours = cmpr_colours(block);
        uint8_t* out = dst + (size_t{ty} * 8 + (sub >> 1) * 4) * rowBytes + (size_t{tx} * 8 + (sub & 1) * 4) * 4;
        for (uint32_t y = 0; y < 4; ++y, out += rowBytes) {
          const auto* shuffle = reinterpret_cast<const __m128i*>(kCmprRowShuffle[block[4 + y]].data());
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(colours, _mm_load_si128(shuffle)));
        }
      }
    }
  }
  return uint64_t{tilesX} * tilesY * 32;
}
#endif

uint64_t decode_bc1_level(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst) {
  const uint32_t blocksX = (w + 3) / 4;
  const uint32_t blocksY = (h + 3) / 4;
  for (uint32_t by = 0; by < blocksY; ++by) {
    for (uint32_t bx = 0; bx < blocksX; ++bx) {
      const uint8_t* block = src + (size_t{by} * blocksX + bx) * 8;
      uint32_t pal[4];
      block_palette(le16(block), le16(block + 2), true, pal);
      const uint32_t bits = uint32_t{block[4]} | uint32_t{block[5]} << 8 | uint32_t{block[6]} << 16 |
                            uint32_t{block[7]} << 24;
      for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t x = bx * 4 + (k & 3);
        const uint32_t y = by * 4 + (k >> 2);
        if (x < w && y < h) std::memcpy(dst + (size_t{y} * w + x) * 4, &pal[(bits >> (2 * k)) & 3], 4);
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
    case kGxCMPR:
#if defined(__x86_64__) || defined(__i386__)
      if (__builtin_cpu_supports("ssse3")) return decode_cmpr_level_ssse3;
#endif
      return decode_cmpr_level;
    case kGxBC1Pc: return decode_bc1_level;
    case kGxPal4: outBytes = 2; return decode_level<kGxPal4, 8, 8, 32, 2>;
    case kGxPal8: outBytes = 2; return decode_level<kGxPal8, 8, 4, 32, 2>;
    case kGxPal14X2: outBytes = 2; return decode_level<kGxPal14X2, 4, 4, 32, 2>;
    default: return nullptr;
  }
}

// The source, or a zero-padded copy of it when it is shorter than `needed`.
std::span<const uint8_t> bounded_source(std::span<const uint8_t> source, uint64_t needed, const char* who,
                                        const std::string& what, uint32_t width, uint32_t height, uint32_t mipCount,
                                        std::vector<uint8_t>& padded) {
  if (source.size() >= needed) return source;
  log(kTextureConvertLog, LogLevel::Warning,
      "{}: {} {}x{} with {} levels needs {} bytes, but {} were given; the rest reads as zero", who, what, width,
      height, mipCount, needed, source.size());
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

std::optional<TextureFormatInfo> find_texture_format_info(uint32_t format) {
  switch (format) {
    case WGPUTextureFormat_R8Unorm: return TextureFormatInfo{1, 1, 1, false};
    case WGPUTextureFormat_R16Sint:
    case WGPUTextureFormat_RG8Unorm: return TextureFormatInfo{1, 1, 2, false};
    case WGPUTextureFormat_R32Float:
    case WGPUTextureFormat_RGBA8Unorm:
    case WGPUTextureFormat_BGRA8Unorm:
    case WGPUTextureFormat_RGB10A2Unorm: return TextureFormatInfo{1, 1, 4, false};
    case WGPUTextureFormat_RGBA16Float: return TextureFormatInfo{1, 1, 8, false};
    case WGPUTextureFormat_BC1RGBAUnorm: return TextureFormatInfo{4, 4, 8, true};
    case WGPUTextureFormat_BC3RGBAUnorm:
    case WGPUTextureFormat_BC5RGUnorm:
    case WGPUTextureFormat_BC7RGBAUnorm:
    case WGPUTextureFormat_ASTC4x4Unorm:
    case WGPUTextureFormat_ASTC4x4UnormSrgb: return TextureFormatInfo{4, 4, 16, true};
    case WGPUTextureFormat_ASTC5x4Unorm:
    case WGPUTextureFormat_ASTC5x4UnormSrgb: return TextureFormatInfo{5, 4, 16, true};
    case WGPUTextureFormat_ASTC5x5Unorm:
    case WGPUTextureFormat_ASTC5x5UnormSrgb: return TextureFormatInfo{5, 5, 16, true};
    case WGPUTextureFormat_ASTC6x5Unorm:
    case WGPUTextureFormat_ASTC6x5UnormSrgb: return TextureFormatInfo{6, 5, 16, true};
    case WGPUTextureFormat_ASTC6x6Unorm:
    case WGPUTextureFormat_ASTC6x6UnormSrgb: return TextureFormatInfo{6, 6, 16, true};
    case WGPUTextureFormat_ASTC8x5Unorm:
    case WGPUTextureFormat_ASTC8x5UnormSrgb: return TextureFormatInfo{8, 5, 16, true};
    case WGPUTextureFormat_ASTC8x6Unorm:
    case WGPUTextureFormat_ASTC8x6UnormSrgb: return TextureFormatInfo{8, 6, 16, true};
    case WGPUTextureFormat_ASTC8x8Unorm:
    case WGPUTextureFormat_ASTC8x8UnormSrgb: return TextureFormatInfo{8, 8, 16, true};
    case WGPUTextureFormat_ASTC10x5Unorm:
    case WGPUTextureFormat_ASTC10x5UnormSrgb: return TextureFormatInfo{10, 5, 16, true};
    case WGPUTextureFormat_ASTC10x6Unorm:
    case WGPUTextureFormat_ASTC10x6UnormSrgb: return TextureFormatInfo{10, 6, 16, true};
    case WGPUTextureFormat_ASTC10x8Unorm:
    case WGPUTextureFormat_ASTC10x8UnormSrgb: return TextureFormatInfo{10, 8, 16, true};
    case WGPUTextureFormat_ASTC10x10Unorm:
    case WGPUTextureFormat_ASTC10x10UnormSrgb: return TextureFormatInfo{10, 10, 16, true};
    case WGPUTextureFormat_ASTC12x10Unorm:
    case WGPUTextureFormat_ASTC12x10UnormSrgb: return TextureFormatInfo{12, 10, 16, true};
    case WGPUTextureFormat_ASTC12x12Unorm:
    case WGPUTextureFormat_ASTC12x12UnormSrgb: return TextureFormatInfo{12, 12, 16, true};
    default: return std::nullopt;
  }
}

std::optional<uint64_t> checked_texture_data_size(uint32_t format, uint32_t width, uint32_t height, uint32_t levels) {
  const std::optional<TextureFormatInfo> info = find_texture_format_info(format);
  if (!info) return std::nullopt;
  uint64_t total = 0;
  for (uint32_t i = 0; i < levels; ++i) {
    const uint64_t blocksWide = (uint64_t{level_dim(width, i)} + info->blockWidth - 1) / info->blockWidth;
    const uint64_t blocksHigh = (uint64_t{level_dim(height, i)} + info->blockHeight - 1) / info->blockHeight;
    uint64_t level = 0;
    if (__builtin_mul_overflow(blocksWide, blocksHigh, &level) ||
        __builtin_mul_overflow(level, uint64_t{info->blockBytes}, &level) ||
        __builtin_add_overflow(total, level, &total)) {
      return std::nullopt;
    }
  }
  return total;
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

const char* gx_format_name(uint32_t format) {
  switch (format) {
    case 0x00: return "GX_TF_I4";
    case 0x01: return "GX_TF_I8";
    case 0x02: return "GX_TF_IA4";
    case 0x03: return "GX_TF_IA8";
    case 0x04: return "GX_TF_RGB565";
    case 0x05: return "GX_TF_RGB5A3";
    case 0x06: return "GX_TF_RGBA8";
    case 0x08: return "GX_TF_PAL4";
    case 0x09: return "GX_TF_PAL8";
    case 0x0A: return "GX_TF_PAL14X2";
    case 0x0E: return "GX_TF_CMPR";
    case 0x11: return "GX_TF_Z8";
    case 0x13: return "GX_TF_Z16";
    case 0x16: return "GX_TF_Z24X8";
    case 0x20: return "GX_CTF_R4";
    case 0x22: return "GX_CTF_RA4";
    case 0x23: return "GX_CTF_RA8";
    case 0x26: return "GX_CTF_YUVA8";
    case 0x27: return "GX_CTF_A8";
    case 0x28: return "GX_CTF_R8";
    case 0x29: return "GX_CTF_G8";
    case 0x2A: return "GX_CTF_B8";
    case 0x2B: return "GX_CTF_RG8";
    case 0x2C: return "GX_CTF_GB8";
    case 0x30: return "GX_CTF_Z4";
    case 0x39: return "GX_CTF_Z8M";
    case 0x3A: return "GX_CTF_Z8L";
    case 0x3C: return "GX_CTF_Z16L";
    case 0x41: return "GX_TF_R8_PC";
    case 0x43: return "GX_TF_RG8_PC";
    case 0x46: return "GX_TF_RGBA8_PC";
    case 0x4E: return "GX_TF_BC1_PC";
    default: return nullptr;
  }
}

std::string texture_format_label(uint32_t gxFormat) {
  constexpr std::string_view kTexture = "GX_TF_";
  const char* name = gx_format_name(gxFormat);
  if (name != nullptr && std::string_view(name).starts_with(kTexture)) return name + kTexture.size();
  return fmt::format("unknown (0x{:X})", gxFormat);
}

std::string tlut_format_label(uint32_t tlutFormat) {
  switch (tlutFormat) {
    case kTlutIA8: return "IA8";
    case kTlutRGB565: return "RGB565";
    case kTlutRGB5A3: return "RGB5A3";
    default: return fmt::format("unknown (0x{:X})", tlutFormat);
  }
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
  if (!host && decoder == nullptr) log_fatal(kTextureConvertLog, "convert_texture: texture format {} has no conversion", texture_format_label(gxFormat));
  if (host_format_is_native(gxFormat, width, height)) return result;

  std::vector<uint8_t> padded;
  const uint64_t needed = gx_texture_data_size(gxFormat, width, height, mipCount);
  const std::span<const uint8_t> src =
      bounded_source(source, needed, "convert_texture", texture_format_label(gxFormat) + " texture", width, height, mipCount, padded);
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
    default: log_fatal(kTextureConvertLog, "tlut_texture_format: palette format {} has no conversion", tlut_format_label(tlutFormat));
  }
}

ConvertedTexture convert_tlut(uint32_t textureFormat, uint16_t entryCount, std::span<const uint8_t> palette) {
  if (textureFormat != kGxIA8 && textureFormat != kGxRGB565 && textureFormat != kGxRGB5A3) {
    log_fatal(kTextureConvertLog, "convert_tlut: palette entries of texture format {} have no conversion (IA8, RGB565 or RGB5A3)",
              texture_format_label(textureFormat));
  }
  ConvertedTexture result;
  result.format = WGPUTextureFormat_RGBA8Unorm;
  result.width = entryCount;
  result.height = 1;
  std::vector<uint8_t> padded;
  const std::span<const uint8_t> src = bounded_source(palette, tlut_data_size(entryCount), "convert_tlut",
                                                      "palette of " + texture_format_label(textureFormat) + " entries",
                                                      entryCount, 1, 1, padded);
  result.data.assign(size_t{entryCount} * 4, 0);
  for (uint32_t i = 0; i < entryCount; ++i) {
    uint8_t* out = &result.data[size_t{i} * 4];
    const uint8_t* in = src.data() + 2 * i;
    switch (textureFormat) {
      case kGxIA8: store<4>(out, expand<kGxIA8>(uint32_t{be16(in)})); break;
      case kGxRGB565: store<4>(out, rgb565_packed(be16(in))); break;
      default: store<4>(out, rgb5a3_packed(be16(in))); break;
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
