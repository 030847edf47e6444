// The mixer's inner loops on 16-bit samples. Each gives exactly the result of the 64-bit formula it
// replaces, under the precondition it names: 16-bit inputs, and filter taps whose magnitudes sum
// to at most 65535, so that no 32-bit sum can overflow (|sum| <= 65535 x 32768 < 2^31).
#pragma once

#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace port::audio::kernels {

inline constexpr std::int32_t Clamp16(std::int64_t v) {
  return v < -32768 ? -32768 : (v > 32767 ? 32767 : static_cast<std::int32_t>(v));
}

// True when taps `c[0..n)` keep a sum of products with 16-bit samples inside 32 bits.
inline bool TapsFit32(const std::int16_t* c, int n) {
  std::int32_t sum = 0;
  for (int t = 0; t < n; ++t) sum += std::abs(static_cast<std::int32_t>(c[t]));
  return sum <= 65535;
}

// out[k] = clamp16((sum over u < 8 of c[u] in[k + u] + 0x4000) >> 15) for k = 0..79; `in` holds 88
// samples, `out` may not overlap it. Needs TapsFit32(c, 8).
inline void Fir8(const std::int16_t* in, const std::int16_t* c, std::int16_t* out) {
#if defined(__SSE2__)
  __m128i pairs[4];
  for (int p = 0; p < 4; ++p) {
    pairs[p] = _mm_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(c[2 * p]) |
                                               (static_cast<std::uint32_t>(static_cast<std::uint16_t>(c[2 * p + 1])) << 16)));
  }
  const __m128i round = _mm_set1_epi32(0x4000);
  for (int k = 0; k < 80; k += 8) {
    __m128i lo = round, hi = round;
    for (int p = 0; p < 4; ++p) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k + 2 * p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k + 2 * p + 1));
      // (in[k + 2p + j], in[k + 2p + 1 + j]) pairs for outputs k + j: one multiply-add per tap pair.
      lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pairs[p]));
      hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pairs[p]));
    }
    const __m128i y = _mm_packs_epi32(_mm_srai_epi32(lo, 15), _mm_srai_epi32(hi, 15));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), y);
  }
#else
  for (int k = 0; k < 80; ++k) {
    std::int32_t sum = 0x4000;
    for (int u = 0; u < 8; ++u) sum += std::int32_t{c[u]} * in[k + u];
    out[k] = static_cast<std::int16_t>(Clamp16(sum >> 15));
  }
#endif
}

// bus[k] = clamp16(bus[k] + ((x[k] gain) >> 16)) for k in [from, to), both multiples of 8. Needs a
// 16-bit gain and bus values far from the 32-bit limits (the mixer's buses stay below 2^22).
inline void AddClamped16(std::int32_t* bus, const std::int16_t* x, int from, int to, std::int16_t gain) {
#if defined(__SSE2__)
  const __m128i g = _mm_set1_epi16(gain);
  for (int k = from; k < to; k += 8) {
    // The high half of the 32-bit product is the product shifted right by 16, rounded down.
    const __m128i p = _mm_mulhi_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k)), g);
    __m128i* b = reinterpret_cast<__m128i*>(bus + k);
    const __m128i lo = _mm_add_epi32(_mm_loadu_si128(b), _mm_srai_epi32(_mm_unpacklo_epi16(p, p), 16));
    const __m128i hi = _mm_add_epi32(_mm_loadu_si128(b + 1), _mm_srai_epi32(_mm_unpackhi_epi16(p, p), 16));
    const __m128i s = _mm_packs_epi32(lo, hi);
    _mm_storeu_si128(b, _mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16));
    _mm_storeu_si128(b + 1, _mm_srai_epi32(_mm_unpackhi_epi16(s, s), 16));
  }
#else
  for (int k = from; k < to; ++k) bus[k] = Clamp16(bus[k] + ((std::int32_t{x[k]} * gain) >> 16));
#endif
}

// x[k] = clamp16((sum over t < 4 of rows[r][t] stream[m + t]) >> 15) for k = 0..79, with
// r = ((phase + k step) >> 10) & 63 and m = (phase + k step) >> 16. Needs TapsFit32 of every row.
inline void Resample(const std::int16_t (*rows)[4], const std::int16_t* stream, std::uint32_t phase,
                     std::uint32_t step, std::int16_t* x) {
#if defined(__SSE2__)
  const auto load4 = [](const std::int16_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  };
  std::uint32_t p = phase;
  for (int k = 0; k < 80; k += 4) {
    __m128i c[4], h[4];
    for (int j = 0; j < 4; ++j, p += step) {
      c[j] = load4(rows[(p >> 10) & 63]);
      h[j] = load4(stream + (p >> 16));
    }
    // Pair sums (c0 h0 + c1 h1, c2 h2 + c3 h3) of outputs k, k + 1 and of k + 2, k + 3.
    const __m128i ab = _mm_madd_epi16(_mm_unpacklo_epi64(c[0], c[1]), _mm_unpacklo_epi64(h[0], h[1]));
    const __m128i cd = _mm_madd_epi16(_mm_unpacklo_epi64(c[2], c[3]), _mm_unpacklo_epi64(h[2], h[3]));
    const __m128 abf = _mm_castsi128_ps(ab), cdf = _mm_castsi128_ps(cd);
    const __m128i first = _mm_castps_si128(_mm_shuffle_ps(abf, cdf, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i second = _mm_castps_si128(_mm_shuffle_ps(abf, cdf, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i sum = _mm_srai_epi32(_mm_add_epi32(first, second), 15);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(x + k), _mm_packs_epi32(sum, sum));
  }
#else
  std::uint32_t p = phase;
  for (int k = 0; k < 80; ++k, p += step) {
    const std::int16_t* c = rows[(p >> 10) & 63];
    const std::int16_t* h = stream + (p >> 16);
    x[k] = static_cast<std::int16_t>(Clamp16((std::int32_t{c[0]} * h[0] + std::int32_t{c[1]} * h[1] +
                                              std::int32_t{c[2]} * h[2] + std::int32_t{c[3]} * h[3]) >> 15));
  }
#endif
}

}  // namespace port::audio::kernels
