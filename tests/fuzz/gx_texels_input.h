// The fuzz input layout of the GX texel decoders, shared by the target and its seed writer:
// an 8-byte header, then the texel bytes (the palette is read from the same bytes).
#pragma once

#include <cstdint>

namespace fuzz_texels {

// Byte 0 picks the format from this list (modulo its size).
inline constexpr uint32_t kFormats[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 14, 17, 19, 22, 65, 67, 70, 78};
inline constexpr uint32_t kFormatCount = sizeof(kFormats) / sizeof(kFormats[0]);

struct Header {
  uint8_t format;      // index into kFormats
  uint8_t mipCount;    // levels: value % 12 + 1
  uint8_t width;       // value + 1
  uint8_t height;      // value + 1
  uint8_t tlutFormat;  // value % 3
  uint8_t features;    // bit 0 swizzle, bit 1 BC
  uint16_t entries;    // palette entries, little-endian
};
static_assert(sizeof(Header) == 8);

}  // namespace fuzz_texels
