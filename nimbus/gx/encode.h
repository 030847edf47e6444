// Register words and coefficients that both the GX API and the display-list writer encode: one
// helper per encoding, so the two writers of the same command cannot drift apart. Pure functions;
// values wider than their field spill into the next one unless a helper says it masks.
#pragma once

#include <cstdint>

#include "nimbus/gx/stream.h"

namespace nimbus::gx::encode {

// The GX API and the display-list writer compute a few values differently (light coefficients and
// slots, texture-generation words), each as its own callers have always seen them; where they
// differ the encoder takes the rule of its caller.
enum class Rule : uint8_t { Api, DisplayList };

// Bits 16-23 of a TEV colour or alpha combiner word: bias, subtract bit, clamp, scale, output
// register. Operations 0 (add) and 1 (subtract) keep bias and scale; every other operation is a
// comparison, whose bias field is 3 and whose scale field holds (op >> 1) & 3.
constexpr uint32_t tev_combine_bits(uint32_t op, uint32_t bias, uint32_t scale, uint32_t clamp, uint32_t out) {
  const uint32_t common = (op & 1) << 18 | (clamp & 1) << 19 | (out & 3) << 22;
  return op <= 1 ? common | (bias & 3) << 16 | (scale & 3) << 20 : common | 3u << 16 | ((op >> 1) & 3) << 20;
}

// The TEV order's colour channel code for a GXChannelID; GX_COLOR_NULL (255) gives 7.
uint32_t tev_channel_code(uint32_t channel);

// Inputs a, b, c, d of a TEV preset (0 modulate, 1 decal, 2 blend, 3 replace, 4 pass colour); stage 0
// takes the rasterised colour and alpha where later stages take the previous result.
struct TevPresetInputs {
  uint32_t color[4];
  uint32_t alpha[4];
};
bool tev_preset_inputs(uint32_t stage, uint32_t mode, TevPresetInputs& out);

// Blend-mode fields of BP 0x41 (blend type 0 none, 1 blend, 2 logic, 3 subtract).
constexpr uint32_t blend_bits(uint32_t type, uint32_t srcFactor, uint32_t dstFactor, uint32_t logicOp) {
  return uint32_t{type == 1 || type == 3} | uint32_t{type == 2} << 1 | (dstFactor & 7) << 5 | (srcFactor & 7) << 8 |
         uint32_t{type == 3} << 11 | (logicOp & 15) << 12;
}
constexpr uint32_t zmode_bits(uint32_t enable, uint32_t func, uint32_t update) {
  return (enable & 1) | (func & 7) << 1 | (update & 1) << 4;
}
constexpr uint32_t alpha_compare_bits(uint32_t comp0, uint32_t ref0, uint32_t op, uint32_t comp1, uint32_t ref1) {
  return (ref0 & 0xFF) | (ref1 & 0xFF) << 8 | (comp0 & 7) << 16 | (comp1 & 7) << 19 | (op & 3) << 22;
}

// The hardware cull field of a GXCullMode: front and back trade places (the table 0, 2, 1, 3);
// the mapping is its own inverse.
constexpr uint32_t cull_field(uint32_t mode) { return mode == 1 ? 2 : mode == 2 ? 1 : mode; }
// BP 0x00 with every count and the cull mode (the fields under write mask 0x07FC3F).
constexpr uint32_t gen_mode_bits(uint32_t texGens, uint32_t channels, uint32_t tevStages, uint32_t indStages,
                                 uint32_t cullMode) {
  return texGens | channels << 4 | (tevStages - 1) << 10 | cull_field(cullMode) << 14 | indStages << 16;
}

// The two words of a TEV colour register (0xE0 + 2 reg, 0xE1 + 2 reg): red and alpha, then blue and
// green, each value in an 11-bit field (signed colours) or an 8-bit one (konstant, bit 23 set).
struct ColorRegisterWords {
  uint32_t redAlpha;
  uint32_t blueGreen;
};
ColorRegisterWords tev_color_words(uint32_t reg, int32_t r, int32_t g, int32_t b, int32_t a);
ColorRegisterWords tev_konst_words(uint32_t reg, uint32_t r, uint32_t g, uint32_t b, uint32_t a);

// Fog parameters as the four BP words carry them: A and C as the top 20 bits of their floats, the
// B mantissa (B normalised into [0.5, 1] times 8388638) and its shift.
struct FogWords {
  uint32_t a;
  uint32_t bMantissa;
  uint32_t bShift;
  uint32_t c;
};
// type bit 3 selects an orthographic fog; equal planes or equal start and end give A = 0, C = 0
// (and B = 0.5 for a perspective fog).
FogWords fog_words(uint32_t type, float startZ, float endZ, float nearZ, float farZ);
// BP 0xF1's value: C, the orthographic bit and the fog function.
uint32_t fog_type_bits(uint32_t type, uint32_t cBits);

// Light coefficients.
struct Coefficients {
  float c0, c1, c2;
};
// Angle attenuation a0, a1, a2 of a spot light; a cut-off outside (0, 90] degrees or a function
// outside 1-6 gives (1, 0, 0). With c the cosine of the cut-off, the sharp (4) and ring (5)
// functions differ: the display list divides every coefficient by (1 - c)^2 and negates the ring's
// a0; the API leaves the sharp a0 undivided and the ring's a0 positive.
Coefficients light_spot(float cutoffDegrees, uint32_t function, Rule rule);
// Distance attenuation k0, k1, k2; a negative distance or a brightness outside (0, 1) gives
// (1, 0, 0), as does a function outside 1-3.
Coefficients light_distance(float refDistance, float refBrightness, uint32_t function);
// The half-angle direction of a specular light for a normal: (-x, -y, 1 - z) normalised, the
// zero vector when that has length 0. The API divides by the length; the display list multiplies
// by the reciprocal square root of y^2 + x^2 + (1 - z)^2.
Coefficients specular_half_angle(float x, float y, float z, Rule rule);

// The XF word of a colour channel's control register (0x100E-0x1011).
uint32_t channel_control_word(uint32_t enable, uint32_t ambientSource, uint32_t materialSource, uint32_t lightMask,
                              uint32_t diffuseFunction, uint32_t attenuationFunction);

// The generator word of XF 0x1040 + n for a GXTexGenType and GXTexGenSrc: projection bit 1, input
// form bit 2, kind bits 4-6, source row bits 7-11, emboss source bits 12-14, emboss light 15-17.
// Display list: every field from the source and kind, the emboss source 5 for a source that is no
// generated coordinate. API: the emboss fields only for bump kinds, with the emboss source
// (source - 12) kept to its three bits; the colour strip reads the colour row for any source; any
// other kind writes 0.
uint32_t texgen_word(uint32_t kind, uint32_t source, Rule rule);

// Where an attribute's fields sit in the three vertex-format words.
struct VatField {
  uint8_t word;  // 0 A, 1 B, 2 C
  uint8_t countBit;
  uint8_t typeShift;  // three bits
  uint8_t fracWord;
  int8_t fracShift;  // five bits; -1: no fraction field
};
// Position, normal, colours 0 and 1, texture coordinates 0-7 (attributes 9-20).
inline constexpr VatField kVatFields[] = {
    {0, 0, 1, 0, 4},    {0, 9, 10, 0, -1},  {0, 13, 14, 0, -1}, {0, 17, 18, 0, -1},
    {0, 21, 22, 0, 25}, {1, 0, 1, 1, 4},    {1, 9, 10, 1, 13},  {1, 18, 19, 1, 22},
    {1, 27, 28, 2, 0},  {2, 5, 6, 2, 9},    {2, 14, 15, 2, 18}, {2, 23, 24, 2, 27},
};
// The fields of an attribute, the normal's for the normal-binormal-tangent; null for attributes
// without format fields (0-8, 21-24, above 25).
constexpr const VatField* vat_field(uint32_t attr) {
  if (attr == kAttrNbt) attr = kAttrNrm;
  if (attr < kAttrPos || attr > kAttrTex7) return nullptr;
  return &kVatFields[attr - kAttrPos];
}

// Attribute fields of a vertex format's three words A, B and C: count, component type and
// fraction. Attributes without format fields change nothing; the normal's count 2 (three indices
// per normal) sets the count bit and A bit 31. Inline, each word masked and set in place: the fonts
// define a format twice per glyph.
inline void vat_set_attr(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t attr, uint32_t count, uint32_t type,
                         uint32_t fraction) {
  const VatField* f = vat_field(attr);
  if (f == nullptr) return;
  uint32_t fields = 1u << f->countBit | 7u << f->typeShift;
  uint32_t bits = (count & 1) << f->countBit | (type & 7) << f->typeShift;
  if (attr == kAttrNrm || attr == kAttrNbt) {  // count 2: one index per normal, binormal and tangent
    fields |= 1u << 31;
    bits |= uint32_t{count == 2} << 9 | uint32_t{count == 2} << 31;
  }
  // The fields never overlap, so the fraction may go in after the count and type.
  uint32_t& w = f->word == 0 ? a : f->word == 1 ? b : c;
  w = (w & ~fields) | bits;
  if (f->fracShift >= 0) {
    uint32_t& fw = f->fracWord == 0 ? a : f->fracWord == 1 ? b : c;
    fw = (fw & ~(31u << f->fracShift)) | (fraction & 31) << f->fracShift;
  }
}
inline void vat_set_attr(uint32_t vat[3], uint32_t attr, uint32_t count, uint32_t type, uint32_t fraction) {
  vat_set_attr(vat[0], vat[1], vat[2], attr, count, type, fraction);
}
// The count bit, type and fraction fields of an attribute (the normal's fraction reads 0 and its
// three-index bit is A bit 31); attributes without fields read count 1, type 0, fraction 0.
inline void vat_get_attr(const uint32_t vat[3], uint32_t attr, uint32_t& count, uint32_t& type, uint32_t& fraction) {
  const VatField* f = vat_field(attr);
  if (f == nullptr) {
    count = 1;
    type = 0;
    fraction = 0;
    return;
  }
  count = (vat[f->word] >> f->countBit) & 1;
  type = (vat[f->word] >> f->typeShift) & 7;
  fraction = f->fracShift >= 0 ? (vat[f->fracWord] >> f->fracShift) & 31 : 0;
}
// The two-bit (one bit for matrix indices) descriptor field of attributes 0-20 in vcdLo (CP 0x50)
// or vcdHi (CP 0x60); other attributes change nothing.
void vcd_set_attr(uint32_t& lo, uint32_t& hi, uint32_t attr, uint32_t type);
// XF 0x1008: colours present, the normal kind (0 none, 1 normal, 2 normal-binormal-tangent),
// texture coordinates present.
uint32_t vertex_spec(uint32_t vcdLo, uint32_t vcdHi, uint32_t normalKind);

// XF addresses of matrix slots for GX matrix ids (row numbers in steps of 3 for position and normal
// matrices); ids of 64 and above are post-transform matrices.
constexpr uint32_t pos_matrix_address(uint32_t id) { return id * 4; }
constexpr uint32_t nrm_matrix_address(uint32_t id) { return 0x400 + id * 3; }
constexpr uint32_t tex_matrix_address(uint32_t id) { return id < 64 ? id * 4 : (id + 256) * 4; }

// The light slot named by a one-bit mask. The display list takes the highest set bit when it is
// 0-7, else slot 0; the API takes the highest set bit whatever it is (slots past 7 address
// transform memory beyond the lights), and slot 0 for a mask of 0.
uint32_t light_slot(uint32_t mask, Rule rule);

}  // namespace nimbus::gx::encode
