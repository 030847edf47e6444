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

  // Each step reads words 32 back, so it runs as runs of 32 independent XORs.
  void advance() {
    xor_run(w, w + 489, 32);
    std::size_t i = 32;
    for (; i + 32 <= kWords; i += 32) xor_run(w + i, w + i - 32, 32);
    xor_run(w + i, w + i - 32, kWords - i);
  }
  static void xor_run(std::uint32_t* __restrict dst, const std::uint32_t* __restrict src, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) dst[k] ^= src[k];
  }
  // Big-endian words; shifts and masks rather than a byte swap so the loop vectorises with SSE2.
  void serialise(std::uint8_t* out) const {
    std::uint32_t be[kWords];
    for (std::size_t i = 0; i < kWords; ++i) {
      const std::uint32_t v = w[i];
      be[i] = (v << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
    }
    std::memcpy(out, be, sizeof be);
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
