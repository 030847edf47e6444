// Register words and coefficients shared by the GX API and the display-list writer.
#include "nimbus/gx/encode.h"

#include <bit>
#include <cmath>

#include "nimbus/gx/stream.h"

namespace nimbus::gx::encode {
// The index is masked to four bits, so it cannot run past the 16 entries; 255 becomes 15 and reads
// the last one, 7.
uint32_t tev_channel_code(uint32_t channel) {
  static constexpr uint8_t kCodes[16] = {0, 1, 0, 1, 0, 1, 7, 5, 6, 0, 0, 0, 0, 0, 0, 7};
  return kCodes[channel & 15];
}

// A mode above 4 returns false and leaves out untouched, so the caller must check the result
// before using the inputs. Mode 0 gives colour inputs {15, 8, 10, 15} at stage 0 and {15, 8, 0,
// 15} at later stages.
bool tev_preset_inputs(uint32_t stage, uint32_t mode, TevPresetInputs& out) {
  const uint32_t pc = stage == 0 ? 10 : 0;  // rasterised colour, else the previous colour
  const uint32_t pa = stage == 0 ? 5 : 0;
  switch (mode) {
    case 0: out = {{15, 8, pc, 15}, {7, 4, pa, 7}}; return true;
    case 1: out = {{pc, 8, 9, 15}, {7, 7, 7, pa}}; return true;
    case 2: out = {{pc, 12, 8, 15}, {7, 4, pa, 7}}; return true;
    case 3: out = {{15, 15, 15, 8}, {7, 7, 7, 4}}; return true;
    case 4: out = {{15, 15, 15, pc}, {7, 7, 7, pa}}; return true;
    default: return false;
  }
}

// The register number lands in the top byte, and adding 1 << 24 moves on to the second register of
// the pair. Negative values keep their low 11 bits in two's complement: register 1 with r = -1, a
// = 255 gives 0xE20FF7FF.
ColorRegisterWords tev_color_words(uint32_t reg, int32_t r, int32_t g, int32_t b, int32_t a) {
  const uint32_t ra = (bp::kTevReg0 + 2 * reg) << 24;
  const uint32_t bg = ra + (1u << 24);
  return {ra | (static_cast<uint32_t>(a) & 0x7FF) << 12 | (static_cast<uint32_t>(r) & 0x7FF),
          bg | (static_cast<uint32_t>(g) & 0x7FF) << 12 | (static_cast<uint32_t>(b) & 0x7FF)};
}

ColorRegisterWords tev_konst_words(uint32_t reg, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  // Bit 23 marks the konstant form; the second word is derived from this one, so it carries the
  // mark as well.
  const uint32_t ra = (bp::kTevReg0 + 2 * reg) << 24 | 1u << 23;
  const uint32_t bg = ra + (1u << 24);
  return {ra | (a & 0xFF) << 12 | (r & 0xFF), bg | (g & 0xFF) << 12 | (b & 0xFF)};
}

// A perspective B is normalised into a mantissa and a power of two, and A is scaled down by that
// same power so the two stay consistent. For start 1, end 2, near 1, far 2: B = 2 is halved once
// to 1, the shift becomes 2, and A goes from 2 to 0.5. An orthographic fog leaves mantissa and
// shift at 0.
FogWords fog_words(uint32_t type, float startZ, float endZ, float nearZ, float farZ) {
  const bool ortho = (type & 8) != 0;
  const bool degenerate = farZ == nearZ || endZ == startZ;
  float a = 0.0f;
  float c = 0.0f;
  uint32_t mantissa = 0;
  int shift = 0;
  if (ortho) {
    if (!degenerate) {
      a = (farZ - nearZ) / (endZ - startZ);
      c = (startZ - nearZ) / (endZ - startZ);
    }
  } else {
    float b = 0.5f;
    if (!degenerate) {
      a = nearZ * farZ / ((endZ - startZ) * (farZ - nearZ));
      b = farZ / (farZ - nearZ);
      c = startZ / (endZ - startZ);
    }
    int e = 0;
    // Bounded: a finite float halves below 1 within 128 steps; NaN and infinity leave at once.
    while (b > 1.0f && e < 256) {
      b *= 0.5f;
      ++e;
    }
    while (b > 0.0f && b < 0.5f) {
      b += b;
      --e;
    }
    // Converting NaN, infinity or a negative float to an unsigned integer is undefined, so those
    // leave the mantissa at 0. The largest b, 1, gives 8388638, which still fits in 24 bits.
    if (std::isfinite(b) && b > 0.0f) mantissa = static_cast<uint32_t>(static_cast<double>(b) * 8388638.0);
    shift = e + 1;
    a = std::ldexp(a, -shift);
  }
  // Dropping 12 bits of a float keeps its sign, exponent and top 11 fraction bits. The shift can
  // be negative when b had to be doubled: -2 is stored as 0xFFFFFE.
  return {float_to_bits(a) >> 12, mantissa & 0xFFFFFF, static_cast<uint32_t>(shift) & 0xFFFFFF,
          float_to_bits(c) >> 12};
}

uint32_t fog_type_bits(uint32_t type, uint32_t cBits) {
  return (type & 7) << 21 | ((type >> 3) & 1) << 20 | (cBits & 0xFFFFF);
}

namespace {

Coefficients light_spot_formula(float cutoffDegrees, uint32_t function, Rule rule) {
  // Written as a negated range test so that a NaN cut-off is rejected too; past it, the default
  // case below stands for function 6 alone.
  if (!(cutoffDegrees > 0.0f && cutoffDegrees <= 90.0f) || function == 0 || function > 6) {
    return {1.0f, 0.0f, 0.0f};
  }
  const float c = std::cos(cutoffDegrees * 3.1415927f / 180.0f);
  const float d = 1.0f - c;
  const float d2 = d * d;
  switch (function) {
    case 1: return {-1000.0f * c, 1000.0f, 0.0f};
    // Linear from 0 at the cut-off to 1 on the axis: at 60 degrees c = 0.5, giving (-1, 2, 0).
    case 2: return {-c / d, 1.0f / d, 0.0f};
    case 3: return {0.0f, -c / d, 1.0f / d};
    case 4:
      if (rule == Rule::Api) return {(c - 2.0f) * c, 2.0f / d2, -1.0f / d2};
      return {(c - 2.0f) * c / d2, 2.0f / d2, -1.0f / d2};
    case 5:
      if (rule == Rule::Api) return {4.0f * c / d2, 4.0f * (1.0f + c) / d2, -4.0f / d2};
      return {-4.0f * c / d2, 4.0f * (1.0f + c) / d2, -4.0f / d2};
    default: return {1.0f - 2.0f * c * c / d2, 4.0f * c / d2, -2.0f / d2};
  }
}

// The coefficients are chosen so that 1 / (k0 + k1 d + k2 d^2) equals the reference brightness at
// the reference distance: r = 100, b = 0.5, function 1 gives k1 = 0.01 and a divisor of 2 there. A
// distance of 0 passes the range test and divides by zero; finite_or_off then replaces the result.
Coefficients light_distance_formula(float refDistance, float refBrightness, uint32_t function) {
  const float r = refDistance;
  const float b = refBrightness;
  if (!(r >= 0.0f) || !(b > 0.0f && b < 1.0f)) return {1.0f, 0.0f, 0.0f};
  switch (function) {
    case 1: return {1.0f, (1.0f - b) / (b * r), 0.0f};
    case 2: return {1.0f, 0.5f * (1.0f - b) / (b * r), 0.5f * (1.0f - b) / (b * r * r)};
    case 3: return {1.0f, 0.0f, (1.0f - b) / (b * r * r)};
    default: return {1.0f, 0.0f, 0.0f};
  }
}

// A coefficient that overflowed (a cutoff whose cosine rounds to 1, a reference distance of 0)
// would poison every lit vertex with infinity or NaN: such a light is left unattenuated instead,
// as for arguments out of range.
Coefficients finite_or_off(Coefficients k) {
  if (std::isfinite(k.c0) && std::isfinite(k.c1) && std::isfinite(k.c2)) return k;
  return {1.0f, 0.0f, 0.0f};
}

}  // namespace

Coefficients light_spot(float cutoffDegrees, uint32_t function, Rule rule) {
  return finite_or_off(light_spot_formula(cutoffDegrees, function, rule));
}

Coefficients light_distance(float refDistance, float refBrightness, uint32_t function) {
  return finite_or_off(light_distance_formula(refDistance, refBrightness, function));
}

Coefficients specular_half_angle(float x, float y, float z, Rule rule) {
  const float hx = -x;
  const float hy = -y;
  const float hz = 1.0f - z;
  if (rule == Rule::DisplayList) {
    const float q = y * y + x * x + hz * hz;
    // A zero scale for a zero vector avoids multiplying 0 by infinity, which would give NaN.
    const float s = q != 0.0f ? 1.0f / std::sqrt(q) : 0.0f;
    return {hx * s, hy * s, hz * s};
  }
  const float q = hx * hx + hy * hy + hz * hz;
  if (q == 0.0f) return {0.0f, 0.0f, 0.0f};
  const float length = std::sqrt(q);
  return {hx / length, hy / length, hz / length};
}

uint32_t channel_control_word(uint32_t enable, uint32_t ambientSource, uint32_t materialSource, uint32_t lightMask,
                              uint32_t diffuseFunction, uint32_t attenuationFunction) {
  // Without attenuation function 0 the diffuse function is passed through; with it, the field is
  // forced to 0. The eight-bit light mask is split, lights 0-3 at bits 2-5 and 4-7 at bits 11-14.
  // Enable 1, vertex material, mask 0x11, diffuse 2, attenuation 1 gives 0xF07.
  const uint32_t diffuse = attenuationFunction == 0 ? 0 : diffuseFunction & 3;
  return (materialSource & 1) | (enable & 1) << 1 | (lightMask & 0xF) << 2 | (ambientSource & 1) << 6 | diffuse << 7 |
         uint32_t{attenuationFunction != 2} << 9 | uint32_t{attenuationFunction != 0} << 10 |
         ((lightMask >> 4) & 0xF) << 11;
}

uint32_t texgen_word(uint32_t kind, uint32_t source, Rule rule) {
  // Row 5 is also the fallback for sources 12-18 and those above 20, and the same row that source
  // 4 selects.
  uint32_t row = 5;
  uint32_t inputForm = 0;
  if (source <= 3) {
    static constexpr uint8_t kRows[4] = {0, 1, 3, 4};  // position, normal, binormal, tangent
    row = kRows[source];
    inputForm = 1;
  } else if (source >= 4 && source <= 11) {
    row = source + 1;  // texture coordinates 0-7
  } else if (source == 19 || source == 20) {
    row = 2;  // colours
  }
  const bool bump = kind >= 2 && kind <= 9;
  if (rule == Rule::Api) {
    const uint32_t base = inputForm << 2;
    switch (kind) {
      case 0: return row << 7 | base | 2;
      case 1: return row << 7 | base;
      case 10: return (source == 19 ? 0x120u : 0x130u) | base;
      // Kind 3 with source 13 gives row 5, the bump bit, emboss source 1 and emboss light 1:
      // 0x9290.
      default:
        // (source - 12) wider than its three bits would run into the emboss light and above.
        if (bump) return row << 7 | base | 1u << 4 | ((source - 12) & 7) << 12 | (kind - 2) << 15;
        return 0;
    }
  }
  // This field is written even for kinds that are not bump, so kind 1 with source 4 gives 0x5280
  // here but 0x280 under the API rule.
  const uint32_t embossSource = source >= 12 && source <= 18 ? source - 12 : 5;
  uint32_t word = row << 7 | inputForm << 2 | embossSource << 12;
  if (kind == 0) {
    word |= 2;  // three-row projection
  } else if (bump) {
    word |= 1u << 4 | (kind - 2) << 15;
  } else if (kind == 10) {
    word |= (source == 19 ? 2u : 3u) << 4;
  }
  return word;
}

void vcd_set_attr(uint32_t& lo, uint32_t& hi, uint32_t attr, uint32_t type) {
  if (attr <= 8) {
    lo = (lo & ~(1u << attr)) | (type & 1) << attr;
  } else if (attr <= kAttrClr1) {
    // Position starts at bit 9, just above the nine one-bit matrix indices; colour 0 lands at bit
    // 13 and colour 1 at bit 15, where vertex_spec reads them.
    const uint32_t shift = 9 + 2 * (attr - kAttrPos);
    lo = (lo & ~(3u << shift)) | (type & 3) << shift;
  } else if (attr <= kAttrTex7) {
    const uint32_t shift = 2 * (attr - kAttrTex0);
    hi = (hi & ~(3u << shift)) | (type & 3) << shift;
  }
}

// The colour and texture fields hold counts, not masks. One colour, normal kind 1 and vcdHi =
// 0b1001 (coordinates 0 and 1 present) give 0x25.
uint32_t vertex_spec(uint32_t vcdLo, uint32_t vcdHi, uint32_t normalKind) {
  uint32_t colors = uint32_t{((vcdLo >> 13) & 3) != 0} + uint32_t{((vcdLo >> 15) & 3) != 0};
  // Texture coordinate n is present when either bit of its two-bit field is set.
  const auto texcoords = static_cast<uint32_t>(std::popcount((vcdHi | vcdHi >> 1) & 0x5555u));
  return colors | (normalKind & 3) << 2 | texcoords << 4;
}

uint32_t light_slot(uint32_t mask, Rule rule) {
  // bit_width(0) is 0, so an empty mask yields -1 and must be caught before the cast to unsigned.
  const int highest = std::bit_width(mask) - 1;
  if (highest < 0) return 0;
  return rule == Rule::Api || highest <= 7 ? static_cast<uint32_t>(highest) : 0;
}

}  // namespace nimbus::gx::encode
