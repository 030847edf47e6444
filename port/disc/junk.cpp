// The lagged Fibonacci generator behind TCK junk segments.
#include "port/disc/junk.h"

#include <algorithm>
#include <cstring>

namespace port::disc {
namespace {

constexpr std::size_t kWords = 521;

struct JunkState {
  std::uint32_t w[kWords];
  std::uint8_t bytes[kJunkRoundBytes];

  void advance() {
    for (std::size_t i = 0; i < 32; ++i) w[i] ^= w[i + 489];
    for (std::size_t i = 32; i < kWords; ++i) w[i] ^= w[i - 32];
  }
  void serialise(std::uint8_t* out) const {
    for (std::size_t i = 0; i < kWords; ++i) {
      const std::uint32_t be = __builtin_bswap32(w[i]);
      std::memcpy(out + 4 * i, &be, 4);
    }
  }
};

}  // namespace

void generate_junk(const JunkSeed& seed, std::uint64_t disc_offset, std::uint8_t* dst, std::size_t count) {
  JunkState s;
  std::copy(seed.begin(), seed.end(), s.w);
  for (std::size_t n = kJunkSeedWords; n < kWords; ++n) {
    s.w[n] = ((s.w[n - 17] << 23) | (s.w[n - 16] >> 9)) ^ s.w[n - 1];
  }
  for (std::uint32_t& v : s.w) v = (v & 0xFF00FFFF) | ((v >> 2) & 0x00FF0000);
  for (int i = 0; i < 4; ++i) s.advance();

  std::size_t pos = static_cast<std::size_t>(disc_offset % kJunkBlockBytes);
  while (pos >= kJunkRoundBytes) {
    s.advance();
    pos -= kJunkRoundBytes;
  }
  // Whole rounds go straight to the output; only a partial first or last round is staged.
  while (count > 0) {
    if (pos == 0 && count >= kJunkRoundBytes) {
      s.serialise(dst);
      dst += kJunkRoundBytes;
      count -= kJunkRoundBytes;
    } else {
      s.serialise(s.bytes);
      const std::size_t piece = std::min(count, kJunkRoundBytes - pos);
      std::memcpy(dst, s.bytes + pos, piece);
      dst += piece;
      count -= piece;
      pos = (pos + piece) % kJunkRoundBytes;
    }
    if (count == 0) break;
    s.advance();
  }
}

}  // namespace port::disc
