// Fuzz target: the ADPCM audio decoder. Input: a layout byte, a 16-bit big-endian capacity in
// samples per channel, then the audio frame.
#include <cstdint>
#include <vector>

#include "port/console/thp/thp_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::int32_t layout = data[0] & 1;
  const std::uint32_t capacity = (std::uint32_t(data[1]) << 8) | data[2];
  // Exactly 2 * capacity samples, so a write past the buffer is a sanitizer report.
  std::vector<std::int16_t> out(2 * std::size_t(capacity));
  const std::uint32_t n = THPAudioDecode(out.data(), capacity, data + 3, std::uint32_t(size - 3), layout);
  if (n > capacity) __builtin_trap();
  return 0;
}
