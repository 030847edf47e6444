// The most a zstd frame can decompress to, from its block headers. The content size in a frame's
// header is only a claim (and zstd's own bound repeats it), so a reader that sizes a buffer by it
// first checks it against this.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef ZSTD_STATIC_LINKING_ONLY
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#endif
#include <zstd.h>

namespace nimbus {

// False unless the bytes are exactly one complete zstd frame. Stored and repeated blocks count with
// their own size, compressed ones with the frame's largest block; a block larger than that is
// refused, as the decoder refuses it.
inline bool zstd_frame_output_bound(const void* data, size_t size, uint64_t& bound) {
  const auto* src = static_cast<const uint8_t*>(data);
  ZSTD_frameHeader header;
  if (src == nullptr || ZSTD_getFrameHeader(&header, src, size) != 0 || header.frameType != ZSTD_frame) {
    return false;
  }
  size_t at = header.headerSize;
  uint64_t total = 0;
  for (bool last = false; !last;) {
    if (size - at < 3) {
      return false;
    }
    const uint32_t block = uint32_t{src[at]} | uint32_t{src[at + 1]} << 8 | uint32_t{src[at + 2]} << 16;
    at += 3;
    last = (block & 1) != 0;
    const uint32_t type = (block >> 1) & 3;  // 0 stored, 1 one byte repeated, 2 compressed, 3 reserved
    const uint32_t length = block >> 3;
    if (type == 3 || length > header.blockSizeMax) {
      return false;
    }
    const size_t stored = type == 1 ? 1 : length;
    if (stored > size - at) {
      return false;
    }
    at += stored;
    total += type == 2 ? header.blockSizeMax : length;
  }
  if (header.checksumFlag != 0) {
    if (size - at < 4) {
      return false;
    }
    at += 4;
  }
  if (at != size) {
    return false;
  }
  bound = total;
  return true;
}

}  // namespace nimbus
