// Motion-JPEG frame decoder: baseline frames of three components sampled 2x2, 1x1, 1x1 whose
// entropy-coded data carries no byte stuffing, into tiled 8-bit Y, U and V planes.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "port/console/thp/thp_decode.h"

namespace {

constexpr std::uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

constexpr std::int32_t kFastEnd = 1 << 12;     // a symbol below 0xF0 of size 0: end of block
constexpr std::int32_t kFastSkip16 = 1 << 13;  // 0xF0: sixteen zeros

struct HuffmanTable {
  bool defined;
  std::uint8_t fastLength[512];
  std::uint8_t fastSymbol[512];
  // AC tables: a code and its value bits that fit in the 9 looked-up bits, resolved at once:
  // value << 16 | kFastEnd or kFastSkip16 | run << 8 | code length + value size; 0 when they do
  // not fit.
  std::int32_t fastAc[512];
  std::int32_t maxcode[18];
  std::int32_t valoffset[17];
  std::uint8_t symbols[256];
};

// The bit reader keeps the next bits of the scan at the top of a 64-bit word; bytes past the end
// read as zero. Holding more bits than a 32-bit reader would changes no result: bits are taken from
// the stream in the same order, and restart alignment drops count % 8 bits either way.
struct BitReader {
  const std::uint8_t* cursor;
  const std::uint8_t* end;
  std::uint64_t bits;
  std::int32_t count;

  void refill() {
    if (end - cursor >= 8) {
      std::uint64_t word = 0;
      for (int i = 0; i < 8; ++i) word = (word << 8) | cursor[i];
      const std::int32_t bytes = (64 - count) >> 3;
      if (bytes < 8) word &= ~0ull << (64 - 8 * bytes);
      bits |= word >> count;
      cursor += bytes;
      count += 8 * bytes;
      return;
    }
    while (count <= 56) {
      const std::uint64_t byte = cursor < end ? *cursor++ : 0;
      bits |= byte << (56 - count);
      count += 8;
    }
  }
  // A symbol and its value take at most 32 bits; a refill leaves at least 57.
  void ensure() {
    if (count < 32) refill();
  }
  std::uint32_t peek(std::int32_t n) const { return static_cast<std::uint32_t>(bits >> (64 - n)); }
  void consume(std::int32_t n) {
    bits <<= n;
    count -= n;
  }
  void align_to_byte() { consume(count & 7); }
};

struct Component {
  std::uint8_t quant;
  std::uint8_t dcTable;
  std::uint8_t acTable;
  std::int32_t predictor;
};

struct Context {
  BitReader reader;
  std::uint16_t width;
  std::uint16_t height;
  std::uint16_t restartInterval;
  bool frameHeader;
  bool quantDefined[4];
  float quant[4][64];
  HuffmanTable huffman[2][4];  // [class][id]
  Component components[3];
};

// Trivially constructible, so no per-thread initialiser runs on first use.
thread_local Context tContext;

std::uint32_t load16(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }

// Decodes one Huffman symbol; -1 when no code matches. The caller has refilled the reader.
std::int32_t decode_symbol(BitReader& r, const HuffmanTable& t) {
  const std::uint32_t look = r.peek(9);
  if (const std::int32_t length = t.fastLength[look]; length != 0) {
    r.consume(length);
    return t.fastSymbol[look];
  }
  for (std::int32_t length = 10; length <= 16; ++length) {
    const std::int32_t code = static_cast<std::int32_t>(r.peek(length));
    if (t.maxcode[length] >= code) {
      const std::int32_t index = code + t.valoffset[length];
      if (index < 0 || index >= 256) return -1;
      r.consume(length);
      return t.symbols[index];
    }
  }
  return -1;
}

std::int32_t extend(std::int32_t v, std::int32_t size) { return (v >> (size - 1)) == 0 ? v - ((1 << size) - 1) : v; }

// Reads `size` (1..16) bits and sign-extends them the JPEG way. The caller has refilled the reader.
std::int32_t receive_extend(BitReader& r, std::int32_t size) {
  const std::int32_t v = static_cast<std::int32_t>(r.peek(size));
  r.consume(size);
  return extend(v, size);
}

// The coefficients of one block in natural order, which rows and columns hold them, and where they
// are, so that the block is cleared again by undoing just those.
struct Block {
  float f[64];
  std::uint8_t rowMask[8];  // bit u of row v: coefficient (v, u) was written
  std::uint8_t written[64];
  std::int32_t count;

  void set(std::int32_t at, float value) {
    f[at] = value;
    rowMask[at >> 3] = static_cast<std::uint8_t>(rowMask[at >> 3] | (1u << (at & 7)));
    written[count++] = static_cast<std::uint8_t>(at);
  }
  void clear() {
    for (std::int32_t i = 0; i < count; ++i) f[written[i]] = 0.0f;
    std::memset(rowMask, 0, sizeof(rowMask));
    count = 0;
  }
};

// Decodes one block into `block`, which is clear on entry. The reader is the caller's local copy,
// so that it stays in registers.
inline __attribute__((always_inline)) bool decode_block(const Context& c, BitReader& r, Component& component,
                                                        Block& block) {
  const float* q = c.quant[component.quant];
  r.ensure();
  const std::int32_t dc = decode_symbol(r, c.huffman[0][component.dcTable]);
  if (dc < 0 || dc > 16) return false;
  if (dc > 0) {
    // Wrapping arithmetic: a crafted scan can push the predictor past 32 bits.
    component.predictor = static_cast<std::int32_t>(static_cast<std::uint32_t>(component.predictor) +
                                                    static_cast<std::uint32_t>(receive_extend(r, dc)));
  }
  block.set(0, static_cast<float>(component.predictor) * q[0]);
  const HuffmanTable& ac = c.huffman[1][component.acTable];
  for (std::int32_t k = 1;;) {
    r.ensure();
    if (const std::int32_t fast = ac.fastAc[r.peek(9)]; fast != 0) {
      r.consume(fast & 255);
      if ((fast & (kFastEnd | kFastSkip16)) != 0) {
        if ((fast & kFastEnd) != 0) return true;
        k += 16;
        if (k > 63) return true;
        continue;
      }
      k += (fast >> 8) & 15;
      if (k > 63) return false;
      const std::int32_t at = kZigzag[k];
      block.set(at, static_cast<float>(fast >> 16) * q[at]);
      if (k >= 63) return true;
      ++k;
      continue;
    }
    const std::int32_t symbol = decode_symbol(r, ac);
    if (symbol < 0) return false;
    const std::int32_t size = symbol & 15;
    if (size > 0) {
      k += symbol >> 4;
      if (k > 63) return false;
      const std::int32_t at = kZigzag[k];
      block.set(at, static_cast<float>(receive_extend(r, size)) * q[at]);
      if (k >= 63) return true;
      ++k;
    } else {
      if (symbol < 0xF0) return true;
      k += 16;
      if (k > 63) return true;
    }
  }
}

std::uint32_t read_huffman_tables(Context& c, const std::uint8_t* p, std::uint32_t length) {
  while (length > 0) {
    if (length < 17) return kTHPDecodeBadData;
    const std::uint32_t classAndId = p[0];
    if (classAndId >= 32 || (classAndId & 15) > 3) return kTHPDecodeBadData;
    std::uint32_t total = 0;
    for (int i = 1; i <= 16; ++i) total += p[i];
    if (total > length - 17 || total > 256) return kTHPDecodeBadData;
    HuffmanTable& t = c.huffman[classAndId >> 4][classAndId & 15];
    std::memset(&t, 0, sizeof(t));
    std::memcpy(t.symbols, p + 17, total);
    std::int32_t code = 0;
    std::int32_t index = 0;
    for (std::int32_t bits = 1; bits <= 16; ++bits) {
      const std::int32_t n = p[bits];
      if (n > 0) {
        t.valoffset[bits] = index - code;
        if (bits <= 9) {
          for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t first = (code + i) << (9 - bits);
            const std::int32_t last = (code + i + 1) << (9 - bits);
            // A code past 2^bits is refused below, before the table is used; stop filling at the edge.
            for (std::int32_t e = first; e < last && e < 512; ++e) {
              t.fastLength[e] = static_cast<std::uint8_t>(bits);
              t.fastSymbol[e] = t.symbols[index + i];
            }
          }
        }
        code += n;
        t.maxcode[bits] = code - 1;
        if (code > (1 << bits)) return kTHPDecodeBadData;
        index += n;
      } else {
        t.maxcode[bits] = -1;
        t.valoffset[bits] = 0;
      }
      code <<= 1;
    }
    t.maxcode[17] = 0x7FFFFFFF;
    if ((classAndId >> 4) == 1) {
      for (std::int32_t look = 0; look < 512; ++look) {
        const std::int32_t length = t.fastLength[look];
        const std::int32_t size = t.fastSymbol[look] & 15;
        if (length == 0) continue;
        if (size == 0) {
          t.fastAc[look] = length | (t.fastSymbol[look] < 0xF0 ? kFastEnd : kFastSkip16);
          continue;
        }
        if (length + size > 9) continue;
        const std::int32_t bits = (look >> (9 - length - size)) & ((1 << size) - 1);
        t.fastAc[look] = static_cast<std::int32_t>(static_cast<std::uint32_t>(extend(bits, size)) << 16) |
                         ((t.fastSymbol[look] >> 4) << 8) | (length + size);
      }
    }
    t.defined = true;
    p += 17 + total;
    length -= 17 + total;
  }
  return kTHPDecodeOk;
}

std::uint32_t read_quant_tables(Context& c, const std::uint8_t* p, std::uint32_t length) {
  while (length > 0) {
    const std::uint32_t precisionAndId = p[0];
    if (precisionAndId > 15 || (precisionAndId & 15) > 3 || length - 1 < 64) return kTHPDecodeBadData;
    float* table = c.quant[precisionAndId & 15];
    for (int k = 0; k < 64; ++k) table[kZigzag[k]] = static_cast<float>(p[1 + k]);
    c.quantDefined[precisionAndId & 15] = true;
    p += 65;
    length -= 65;
  }
  return kTHPDecodeOk;
}

std::uint32_t read_frame_header(Context& c, const std::uint8_t* p, std::uint32_t length) {
  if (length + 2 <= 16) return kTHPDecodeBadData;
  if (p[0] != 8) return kTHPDecodeBadPrecision;
  c.height = static_cast<std::uint16_t>(load16(p + 1));
  c.width = static_cast<std::uint16_t>(load16(p + 3));
  if (p[5] != 3) return kTHPDecodeBadComponents;
  for (int i = 0; i < 3; ++i) {
    const std::uint8_t* spec = p + 6 + 3 * i;
    if (spec[1] != (i == 0 ? 0x22 : 0x11)) return kTHPDecodeBadSampling;
    if (spec[2] > 3) return kTHPDecodeBadData;
    c.components[i].quant = spec[2];
  }
  c.frameHeader = true;
  return kTHPDecodeOk;
}

// k(u, x) = cos((2x + 1) u pi / 16) / 2 for u > 0 and 1/(2 sqrt 2) for u = 0, from the seven float
// constants with the signs of the cosines.
struct IdctBasis {
  float k[8][8];  // [u][x]
  constexpr IdctBasis() : k{} {
    constexpr float magnitude[9] = {0.35355338f, 0.49039263f, 0.46193975f, 0.41573480f, 0.35355338f,
                                    0.27778512f, 0.19134171f, 0.09754516f, 0.0f};
    for (int x = 0; x < 8; ++x) {
      k[0][x] = 0.35355338f;
      for (int u = 1; u < 8; ++u) {
        int m = ((2 * x + 1) * u) % 32;  // angle in steps of pi/16
        float sign = 1.0f;
        if (m > 16) m = 32 - m;
        if (m > 8) {
          m = 16 - m;
          sign = -1.0f;
        }
        k[u][x] = sign * magnitude[m];
      }
    }
  }
};
constexpr IdctBasis kBasis;

using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

Float4 load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

// k(v, y) in all four lanes, so the column pass multiplies by a table entry.
struct ColumnBasis {
  Float4 k[8][8];  // [v][y]
  constexpr ColumnBasis() : k{} {
    for (int v = 0; v < 8; ++v) {
      for (int y = 0; y < 8; ++y) k[v][y] = Float4{kBasis.k[v][y], kBasis.k[v][y], kBasis.k[v][y], kBasis.k[v][y]};
    }
  }
};
constexpr ColumnBasis kColumnBasis;

// Eight samples of 0..255 to bytes.
void store_samples(std::uint8_t* out, Int4 lo, Int4 hi) {
#if defined(__SSE2__)
  __m128i a, b;
  std::memcpy(&a, &lo, sizeof(a));
  std::memcpy(&b, &hi, sizeof(b));
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
#else
  for (int x = 0; x < 4; ++x) {
    out[x] = static_cast<std::uint8_t>(lo[x]);
    out[4 + x] = static_cast<std::uint8_t>(hi[x]);
  }
#endif
}

// Adds 128.5 to eight column-pass results and stores them as samples: v >= 255 gives 255 and
// v <= 0 gives 0, anything between is truncated (which agrees with both ends after clamping).
inline void finish_row(std::uint8_t* out, Float4 lo, Float4 hi) {
  const Float4 bias = {128.5f, 128.5f, 128.5f, 128.5f};
  const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
  const Float4 top = {255.0f, 255.0f, 255.0f, 255.0f};
  lo += bias;
  hi += bias;
  lo = lo < zero ? zero : lo;
  lo = lo > top ? top : lo;
  hi = hi < zero ? zero : hi;
  hi = hi > top ? top : hi;
  store_samples(out, __builtin_convertvector(lo, Int4), __builtin_convertvector(hi, Int4));
}

// Each output is the sum of its eight terms taken in order u = 0..7, four outputs at a time. A
// coefficient outside `rowMask` is 0 and its term, +-0, is skipped, which changes no sum; a row with
// only its first coefficient gives F(0) * k(0) at every position.
void inverse_dct(const float* in, const std::uint8_t* rowMask, std::uint8_t* out) {
  alignas(16) float rows[8][8];
  std::uint32_t nonzeroRows = 0;
  for (int r = 0; r < 8; ++r) {
    std::uint32_t mask = rowMask[r];
    if (mask == 0) continue;
    nonzeroRows |= 1u << r;
    const float* f = in + 8 * r;
    if (mask == 1) {
      const float v = f[0] * 0.35355338f;
      for (int x = 0; x < 8; ++x) rows[r][x] = v;
      continue;
    }
    int u = __builtin_ctz(mask);
    Float4 lo = f[u] * load4(kBasis.k[u]);
    Float4 hi = f[u] * load4(kBasis.k[u] + 4);
    for (mask &= mask - 1; mask != 0; mask &= mask - 1) {
      u = __builtin_ctz(mask);
      lo += f[u] * load4(kBasis.k[u]);
      hi += f[u] * load4(kBasis.k[u] + 4);
    }
    std::memcpy(rows[r], &lo, sizeof(lo));
    std::memcpy(rows[r] + 4, &hi, sizeof(hi));
  }
  const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
  // Four output rows at a time, rows of the first pass outermost: each output still sums its
  // terms in order v = 0..7.
  for (int y0 = 0; y0 < 8; y0 += 4) {
    // Named accumulators, so that they stay in registers.
    Float4 l0 = zero, l1 = zero, l2 = zero, l3 = zero;
    Float4 h0 = zero, h1 = zero, h2 = zero, h3 = zero;
    for (std::uint32_t m = nonzeroRows; m != 0; m &= m - 1) {
      const int v = __builtin_ctz(m);
      const Float4 a = load4(rows[v]);
      const Float4 b = load4(rows[v] + 4);
      const Float4* k = kColumnBasis.k[v] + y0;
      l0 += a * k[0];
      h0 += b * k[0];
      l1 += a * k[1];
      h1 += b * k[1];
      l2 += a * k[2];
      h2 += b * k[2];
      l3 += a * k[3];
      h3 += b * k[3];
    }
    finish_row(out + 8 * (y0 + 0), l0, h0);
    finish_row(out + 8 * (y0 + 1), l1, h1);
    finish_row(out + 8 * (y0 + 2), l2, h2);
    finish_row(out + 8 * (y0 + 3), l3, h3);
  }
}

std::uint32_t decode_scan(Context& c, const THPPlanes& planes) {
  const std::uint32_t w = c.width;
  const std::uint32_t h = c.height;
  const std::uint32_t mcuRows = (h + 15) / 16;
  const std::uint32_t mcuColumns = (w + 15) / 16;
  alignas(16) Block block{};
  alignas(16) std::uint8_t samples[64];
  std::uint32_t untilRestart = c.restartInterval;
  BitReader r = c.reader;
  for (std::uint32_t row = 0; row < mcuRows; ++row) {
    for (std::uint32_t column = 0; column < mcuColumns; ++column) {
      for (int b = 0; b < 4; ++b) {
        if (!decode_block(c, r, c.components[0], block)) return kTHPDecodeBadBlock;
        inverse_dct(block.f, block.rowMask, samples);
        block.clear();
        THPStoreBlockTiled(planes.y, w, h, 16 * column + 8 * (b & 1), 16 * row + 8 * (b >> 1), samples);
      }
      for (int i = 1; i < 3; ++i) {
        if (!decode_block(c, r, c.components[i], block)) return kTHPDecodeBadBlock;
        inverse_dct(block.f, block.rowMask, samples);
        block.clear();
        THPStoreBlockTiled(i == 1 ? planes.u : planes.v, w / 2, h / 2, 8 * column, 8 * row, samples);
      }
      if (c.restartInterval != 0 && --untilRestart == 0) {
        untilRestart = c.restartInterval;
        r.align_to_byte();
        for (Component& component : c.components) component.predictor = 0;
      }
    }
  }
  return kTHPDecodeOk;
}

std::uint32_t read_scan_header(Context& c, const std::uint8_t* p, std::uint32_t length,
                               std::uint32_t expectedWidth, std::uint32_t expectedHeight) {
  if (!c.frameHeader || length + 2 < 12) return kTHPDecodeBadData;
  if (p[0] != 3) return kTHPDecodeBadComponents;
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t selector = p[2 + 2 * i];
    const std::uint32_t dc = selector >> 4;
    const std::uint32_t ac = selector & 15;
    if (selector > 63 || ac > 3 || !c.huffman[0][dc].defined || !c.huffman[1][ac].defined) {
      return kTHPDecodeBadTableSelect;
    }
    if (!c.quantDefined[c.components[i].quant]) return kTHPDecodeBadData;
    c.components[i].dcTable = static_cast<std::uint8_t>(dc);
    c.components[i].acTable = static_cast<std::uint8_t>(ac);
    c.components[i].predictor = 0;
  }
  return kTHPDecodeOk;
}

}  // namespace

std::uint64_t THPPlaneBytes(std::uint32_t width, std::uint32_t height) {
  return (std::uint64_t(width) + 7) / 8 * 8 * ((std::uint64_t(height) + 3) / 4 * 4);
}

std::uint32_t THPDecodeFrame(const void* data, std::uint32_t size, const THPPlanes& planes,
                             std::uint32_t expectedWidth, std::uint32_t expectedHeight) {
  if (data == nullptr || planes.y == nullptr || planes.u == nullptr || planes.v == nullptr) {
    return kTHPDecodeNullPointer;
  }
  Context& c = tContext;
  std::memset(&c, 0, sizeof(c));
  const auto* p = static_cast<const std::uint8_t*>(data);
  const std::uint8_t* const end = p + size;
  while (p < end) {
    if (*p != 0xFF) return kTHPDecodeBadData;
    while (p < end && *p == 0xFF) ++p;
    if (p == end) return kTHPDecodeBadData;
    const std::uint32_t marker = *p++;
    if (marker == 0xD8) continue;
    if (end - p < 2) return kTHPDecodeBadData;
    const std::uint32_t length = load16(p);
    if (length < 2 || length > static_cast<std::uint32_t>(end - p)) return kTHPDecodeBadData;
    const std::uint8_t* payload = p + 2;
    const std::uint32_t payloadLength = length - 2;
    p += length;
    std::uint32_t result = kTHPDecodeOk;
    if (marker == 0xC0) {
      result = read_frame_header(c, payload, payloadLength);
    } else if (marker == 0xC4) {
      result = read_huffman_tables(c, payload, payloadLength);
    } else if (marker == 0xDB) {
      result = read_quant_tables(c, payload, payloadLength);
    } else if (marker == 0xDD) {
      if (length < 4) return kTHPDecodeBadData;
      c.restartInterval = static_cast<std::uint16_t>(load16(payload));
    } else if (marker == 0xDA) {
      result = read_scan_header(c, payload, payloadLength, expectedWidth, expectedHeight);
      if (result != kTHPDecodeOk) return result;
      if ((expectedWidth != 0 && c.width != expectedWidth) || (expectedHeight != 0 && c.height != expectedHeight) ||
          THPPlaneBytes(c.width, c.height) > planes.yBytes ||
          THPPlaneBytes(c.width / 2u, c.height / 2u) > planes.uvBytes) {
        return kTHPDecodeBadSize;
      }
      if (c.height == 0) return kTHPDecodeOk;
      c.reader = BitReader{p, end, 0, 0};
      return decode_scan(c, planes);
    } else if ((marker & 0xF0) != 0xE0 && marker != 0xFE) {
      return kTHPDecodeBadMarker;
    }
    if (result != kTHPDecodeOk) return result;
  }
  return kTHPDecodeBadData;
}

void THPInverseDCT(const float* in, std::uint8_t* out) {
  std::uint8_t rowMask[8] = {};
  for (int i = 0; i < 64; ++i) {
    if (in[i] != 0.0f) rowMask[i >> 3] = static_cast<std::uint8_t>(rowMask[i >> 3] | (1u << (i & 7)));
  }
  inverse_dct(in, rowMask, out);
}

void THPStoreBlockTiled(std::uint8_t* plane, std::uint32_t planeWidth, std::uint32_t planeHeight,
                        std::uint32_t x, std::uint32_t y, const std::uint8_t* block) {
  if (y >= planeHeight || x >= planeWidth) return;
  const std::uint32_t columns = planeWidth - x < 8 ? planeWidth - x : 8;
  for (std::uint32_t row = 0; row < 8 && y + row < planeHeight; ++row) {
    const std::uint8_t* source = block + 8 * row;
    if ((x & 7) == 0) {
      // Inside one tile row: the bytes are contiguous.
      std::memcpy(plane + THPTiledOffset(planeWidth, x, y + row), source, columns);
    } else {
      for (std::uint32_t i = 0; i < columns; ++i) plane[THPTiledOffset(planeWidth, x + i, y + row)] = source[i];
    }
  }
}
