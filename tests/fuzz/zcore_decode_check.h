// Shared body of the decoder fuzz targets: decode under a skip and a limit taken from the input into a
// buffer of exactly the promised size, and compare with a whole decode.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "Zcore/ZCODecompService.h"

namespace zcore_fuzz {

using Decoder = bool (*)(const void*, uint32_t, void*, uint32_t, uint32_t, uint32_t*, ZCOErrorText*);

// Input: u16 skip, u32 limit (little-endian), then the stream. `skipShifts` says whether written
// bytes start at dst[0] (Yaz0) or at dst[skip] (Yay0).
inline int check(const uint8_t* data, size_t size, Decoder decoder, bool skipShifts) {
  constexpr uint32_t kMostOutput = 1u << 20;
  if (size < 6 || size > 0x100000)
    return 0;
  uint16_t skip;
  uint32_t limit;
  std::memcpy(&skip, data, 2);
  std::memcpy(&limit, data + 2, 4);
  const uint8_t* src = data + 6;
  const uint32_t length = uint32_t(size - 6);
  const uint32_t decoded = ZCODecompService::decodedLength(src, length);
  if (decoded > kMostOutput)
    return 0;

  // The whole output, then the part the skip and the limit select; each buffer is exactly as
  // large as the decoder may write, so any write beyond it is caught.
  std::vector<uint8_t> whole(decoded);
  uint32_t wholeWritten = 0;
  const bool wholeOk = decoder(src, length, whole.data(), decoded, 0, &wholeWritten, nullptr);
  if (wholeOk && wholeWritten != decoded)
    __builtin_trap();

  uint32_t count = skip <= decoded ? (decoded - skip < limit ? decoded - skip : limit) : 0;
  uint32_t at = skipShifts ? 0 : skip;
  std::vector<uint8_t> part(skip <= decoded ? at + count : 0);
  uint32_t written = 0;
  ZCOErrorText error;
  const bool ok = decoder(src, length, part.data(), limit, skip, &written, &error);
  if (skip > decoded && ok)
    __builtin_trap();
  // The part stops at or before where the whole decode stopped: a whole success implies its own.
  if (wholeOk && skip <= decoded) {
    if (!ok || written != count)
      __builtin_trap();
    if (count && std::memcmp(part.data() + at, whole.data() + skip, count) != 0)
      __builtin_trap();
  }
  return 0;
}

}  // namespace zcore_fuzz
