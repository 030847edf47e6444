// TEV stages, the pixel engine (pixel format, fog, blending, depth, scissor, culling, fields) and
// indirect texturing.
#include <cmath>

#include "nimbus/gx/encode.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/shadow.h"
#include "nimbus/log.h"

using namespace nimbus::gx;
using namespace nimbus::gx::api;

namespace {

// Packs render-state arguments into the bit fields of BP register words and sends them to the
// command stream; the clipping mode goes to an XF register instead. Many registers mix fields
// owned by different setters, so their words live in shadow(), where a setter replaces its own
// bits and resends the whole word. Registers that one call fills completely are built straight
// from the arguments. Changes to genMode are stored and flagged in the dirty bits, apart from the
// coplanar bit, which is written at once under a mask. The indirect helpers for warp, repeat, bump
// and tile end in GXSetTevIndirectStage.
constexpr nimbus::Logger kGxTevLog{"nimbus::gx"};

// Replaces bits 16 to 23 and nothing else, so the input selectors below them, the alpha word's
// swap fields and the register number in the top byte survive.
void set_combine(uint32_t& env, uint32_t op, uint32_t bias, uint32_t scale, bool clamp, uint32_t out) {
  env = (env & ~0xFF0000u) | encode::tev_combine_bits(op, bias, scale, clamp, out);
  write_bp(env);
}

void write_color_words(const encode::ColorRegisterWords& w) {
  write_bp(w.redAlpha);
  write_bp(w.blueGreen);
}

// The wrap of an indirect tile size: 16 -> 5 ... 256 -> 1, anything else GX_ITW_0 (6).
uint32_t tile_wrap(uint16_t size) {
  switch (size) {
    case 16: return 5;
    case 32: return 4;
    case 64: return 3;
    case 128: return 2;
    case 256: return 1;
    default: return 6;
  }
}

}  // namespace

void GXSetTevColorInputs(uint32_t stage, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (stage >= 16) return;
  uint32_t& env = shadow().tevColorEnv[stage];
  // The selectors are nibbles with a highest: a=15, b=8, c=10, d=15 gives 0xF8AF in the low 16
  // bits.
  env = set_field(set_field(set_field(set_field(env, 12, 4, a), 8, 4, b), 4, 4, c), 0, 4, d);
  write_bp(env);
}

void GXSetTevAlphaInputs(uint32_t stage, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (stage >= 16) return;
  uint32_t& env = shadow().tevAlphaEnv[stage];
  // Alpha selectors are three bits wide and start at bit 4, because bits 0 to 3 of this word hold
  // the swap selections of GXSelectTevSwap.
  env = set_field(set_field(set_field(set_field(env, 13, 3, a), 10, 3, b), 7, 3, c), 4, 3, d);
  write_bp(env);
}

void GXSetTevColorCombine(uint32_t stage, uint32_t op, uint32_t bias, uint32_t scale, bool clamp, uint32_t out) {
  if (stage < 16) set_combine(shadow().tevColorEnv[stage], op, bias, scale, clamp, out);
}

void GXSetTevAlphaCombine(uint32_t stage, uint32_t op, uint32_t bias, uint32_t scale, bool clamp, uint32_t out) {
  if (stage < 16) set_combine(shadow().tevAlphaEnv[stage], op, bias, scale, clamp, out);
}

void GXSetTevStagePreset(uint32_t stage, uint32_t mode) {
  encode::TevPresetInputs in;
  if (encode::tev_preset_inputs(stage, mode, in)) {
    GXSetTevColorInputs(stage, in.color[0], in.color[1], in.color[2], in.color[3]);
    GXSetTevAlphaInputs(stage, in.alpha[0], in.alpha[1], in.alpha[2], in.alpha[3]);
  }
  // The combine settings go out even when the preset lookup fails, in which case the stage keeps
  // its earlier inputs.
  GXSetTevColorCombine(stage, 0, 0, 0, true, 0);
  GXSetTevAlphaCombine(stage, 0, 0, 0, true, 0);
}

void GXSetTevRegColor(uint32_t reg, GXColor color) {
  write_color_words(encode::tev_color_words(reg, color.r, color.g, color.b, color.a));
}

void GXSetTevRegColorS10(uint32_t reg, GXColorS10 color) {
  write_color_words(encode::tev_color_words(reg, color.r, color.g, color.b, color.a));
}

void GXSetTevKonstColor(uint32_t reg, GXColor color) {
  write_color_words(encode::tev_konst_words(reg, color.r, color.g, color.b, color.a));
}

void GXSelectTevKonstColor(uint32_t stage, uint32_t selection) {
  if (stage >= 16) return;
  // One word serves two stages and also holds half of a swap table in bits 0 to 3. Stage 5 uses
  // word 2, with its colour selection in bits 14 to 18 and its alpha selection in bits 19 to 23.
  uint32_t& word = shadow().tevKSel[stage / 2];
  word = set_field(word, (stage & 1) ? 14 : 4, 5, selection);
  write_bp(word);
}

void GXSelectTevKonstAlpha(uint32_t stage, uint32_t selection) {
  if (stage >= 16) return;
  uint32_t& word = shadow().tevKSel[stage / 2];
  word = set_field(word, (stage & 1) ? 19 : 9, 5, selection);
  write_bp(word);
}

void GXSelectTevSwap(uint32_t stage, uint32_t rasSwap, uint32_t texSwap) {
  if (stage >= 16) return;
  uint32_t& env = shadow().tevAlphaEnv[stage];
  env = set_field(set_field(env, 0, 2, rasSwap), 2, 2, texSwap);
  write_bp(env);
}

void GXSetTevSwapTableEntry(uint32_t table, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  if (table >= 4) return;
  GXShadowState& s = shadow();
  // A table spans two neighbouring words. Table 2 uses words 4 and 5, which also carry the konst
  // selections of stages 8 to 11, so those bits have to be kept.
  uint32_t& rg = s.tevKSel[2 * table];
  rg = set_field(set_field(rg, 0, 2, red), 2, 2, green);
  write_bp(rg);
  uint32_t& ba = s.tevKSel[2 * table + 1];
  ba = set_field(set_field(ba, 0, 2, blue), 2, 2, alpha);
  write_bp(ba);
}

void GXSetAlphaTest(uint32_t comp0, uint8_t ref0, uint32_t op, uint32_t comp1, uint8_t ref1) {
  write_bp(bp::kAlphaCompare << 24 | encode::alpha_compare_bits(comp0, ref0, op, comp1, ref1));
}

void GXSetTevStageSources(uint32_t stage, uint32_t texCoord, uint32_t texMap, uint32_t channel) {
  if (stage >= 16) return;
  GXShadowState& s = shadow();
  s.tevStageTexMap[stage] = texMap;
  // Bit 8 of texMap turns sampling off but keeps the map number: 0x103 gives map 3 with enable 0.
  // The value 0xFF gives map 0, also with enable 0.
  const uint32_t mapField = (texMap & ~0x107u) == 0 ? texMap & 7 : 0;
  const uint32_t coordField = texCoord < 8 ? texCoord : 0;
  const uint32_t enable = texMap != 0xFF && (texMap & 0x100) == 0;
  const uint32_t code = channel == 0xFF ? 7 : encode::tev_channel_code(channel);
  // Two stages share an order word. Stage 3 with map 2 and coordinate 1 puts 2 in bits 12 to 14, 1
  // in bits 15 to 17 and the enable in bit 18 of word 1.
  const uint32_t shift = (stage & 1) ? 12 : 0;
  uint32_t& order = s.tevOrder[stage / 2];
  order = set_field(order, shift, 3, mapField);
  order = set_field(order, shift + 3, 3, coordField);
  order = set_field(order, shift + 6, 1, enable);
  order = set_field(order, shift + 7, 3, code);
  write_bp(order);
  // The coordinate may now be paired with a texture of another size, so its scale has to be worked
  // out again.
  s.dirty |= kDirtyTexCoordScale;
}

void GXSetTevStageCount(uint32_t count) {
  GXShadowState& s = shadow();
  // The field holds the count less one, so four bits cover 1 to 16 stages.
  s.genMode = set_field(s.genMode, 10, 4, count - 1);
  s.dirty |= kDirtyGenMode;
}

void GXSetZTextureMode(uint32_t, uint32_t, uint32_t) {}

void GXSetPixelFmt(uint32_t pixelFormat, uint32_t zFormat) {
  if (pixelFormat > 7) nimbus::log_fatal(kGxTevLog, "GXSetPixelFmt: unsupported pixel format {}", pixelFormat);
  GXShadowState& s = shadow();
  // Formats 0 to 3 keep their number, 7 becomes 5, and 4 to 6 share code 4, told apart by the
  // cmode1 field below.
  const uint32_t code = pixelFormat <= 3 ? pixelFormat : pixelFormat == 7 ? 5 : 4;
  const uint32_t word = set_field(set_field(s.peControl, 0, 3, code), 3, 3, zFormat);
  if (word != s.peControl) {
    s.peControl = word;
    write_bp(s.peControl);
    s.genMode = set_field(s.genMode, 9, 1, pixelFormat == 2);
    s.dirty |= kDirtyGenMode;
  }
  // Kept outside the comparison above because formats 4, 5 and 6 give the same peControl word.
  // Going from 4 to 5 changes just this field, from 0 to 1.
  if (code == 4) {
    s.cmode1 = set_field(s.cmode1, 9, 2, pixelFormat & 3);
    write_bp(s.cmode1);
  }
}

void GXSetFogParams(uint32_t type, float startZ, float endZ, float nearZ, float farZ, GXColor color) {
  const encode::FogWords f = encode::fog_words(type, startZ, endZ, nearZ, farZ);
  write_bp(bp::kFogA << 24 | f.a);
  write_bp(bp::kFogBMantissa << 24 | f.bMantissa);
  write_bp(bp::kFogBExponent << 24 | f.bShift);
  write_bp(bp::kFogType << 24 | encode::fog_type_bits(type, f.c));
  GXSetFogColor(color);
}

void GXSetFogColor(GXColor color) {
  write_bp(bp::kFogColor << 24 | uint32_t{color.r} << 16 | uint32_t{color.g} << 8 | color.b);
}

void GXSetFogRangeAdjust(bool enable, uint16_t center, const uint16_t table[10]) {
  if (enable && table != nullptr) {
    // Ten 12-bit entries go two to a register, the even index in the low half. With enable false
    // the table is not read and may be null.
    for (uint32_t k = 0; k < 5; ++k) {
      write_bp((bp::kFogRangeTable0 + k) << 24 | (table[2 * k] & 0xFFFu) | (table[2 * k + 1] & 0xFFFu) << 12);
    }
  }
  // The centre is biased by 342, like the scissor edges: 320 becomes 662. The mask has bit 10
  // clear, so the sum can't disturb the enable flag there.
  write_bp(bp::kFogRange << 24 | uint32_t{enable} << 10 | ((center + 342u) & 0x1FBFFu));
}

void GXSetBlendState(uint32_t type, uint32_t srcFactor, uint32_t dstFactor, uint32_t logicOp) {
  GXShadowState& s = shadow();
  // Bits 2, 3 and 4 are left out because dither, colour write and alpha write have their own
  // setters on the same word.
  constexpr uint32_t kFields = 0x1 | 0x2 | 0x7u << 5 | 0x7u << 8 | 1u << 11 | 0xFu << 12;
  s.cmode0 = (s.cmode0 & ~kFields) | encode::blend_bits(type, srcFactor, dstFactor, logicOp);
  write_bp(s.cmode0);
}

void GXEnableColorWrite(bool enable) {
  shadow().cmode0 = set_field(shadow().cmode0, 3, 1, enable);
  write_bp(shadow().cmode0);
}

void GXEnableAlphaWrite(bool enable) {
  shadow().cmode0 = set_field(shadow().cmode0, 4, 1, enable);
  write_bp(shadow().cmode0);
}

void GXEnableDither(bool enable) {
  shadow().cmode0 = set_field(shadow().cmode0, 2, 1, enable);
  write_bp(shadow().cmode0);
}

void GXSetDestAlphaConst(bool enable, uint8_t alpha) {
  GXShadowState& s = shadow();
  s.cmode1 = set_field(set_field(s.cmode1, 0, 8, alpha), 8, 1, enable);
  write_bp(s.cmode1);
}

void GXSetDepthTest(bool enable, uint32_t func, bool update) {
  GXShadowState& s = shadow();
  s.zmode = (s.zmode & ~0x1Fu) | encode::zmode_bits(enable, func, update);
  write_bp(s.zmode);
}

void GXSetZCompareBeforeTex(bool before) {
  shadow().peControl = set_field(shadow().peControl, 6, 1, before);
  write_bp(shadow().peControl);
}

void GXSetScissorRect(uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
  GXShadowState& s = shadow();
  // The bias of 342 lets coordinates a little below zero fit the unsigned 11-bit fields. The
  // bottom right corner is inclusive, hence 341: a 640 by 480 rectangle at the origin gives 342,
  // 342 and 981, 821, from which GXQueryScissor gets the width back as 981 - 342 + 1.
  s.scissorTL = bp::kScissorTL << 24 | ((top + 342) & 0x7FF) | ((left + 342) & 0x7FF) << 12;
  s.scissorBR = bp::kScissorBR << 24 | ((top + height + 341) & 0x7FF) | ((left + width + 341) & 0x7FF) << 12;
  write_bp(s.scissorTL);
  write_bp(s.scissorBR);
}

void GXQueryScissor(uint32_t* left, uint32_t* top, uint32_t* width, uint32_t* height) {
  const GXShadowState& s = shadow();
  const uint32_t x0 = (s.scissorTL >> 12) & 0x7FF, y0 = s.scissorTL & 0x7FF;
  const uint32_t x1 = (s.scissorBR >> 12) & 0x7FF, y1 = s.scissorBR & 0x7FF;
  *left = x0 - 342;
  *top = y0 - 342;
  *width = x1 - x0 + 1;
  *height = y1 - y0 + 1;
}

void GXSetFaceCulling(uint32_t mode) {
  GXShadowState& s = shadow();
  s.genMode = set_field(s.genMode, 14, 2, encode::cull_field(mode));
  s.dirty |= kDirtyGenMode;
}

// Decodes with the same mapping that GXSetFaceCulling encodes with, which relies on
// encode::cull_field being its own inverse.
void GXQueryCullMode(uint32_t* mode) { *mode = encode::cull_field((shadow().genMode >> 14) & 3); }

void GXSetCoplanarMode(bool enable) {
  GXShadowState& s = shadow();
  s.genMode = set_field(s.genMode, 19, 1, enable);
  // The mask limits the next register write to bit 19, so the coplanar bit goes out without other
  // genMode changes still waiting under kDirtyGenMode. Nothing may come between these two writes.
  write_bp(bp::kWriteMask << 24 | 0x080000);
  write_bp(s.genMode);
}

void GXSetClipping(uint32_t mode) { write_xf(xf::kClipping, mode); }

void GXSetInterlaceFieldMask(bool odd, bool even) {
  write_bp(bp::kFieldMask << 24 | uint32_t{odd} << 1 | uint32_t{even});
}

void GXSetInterlaceFieldMode(uint32_t fieldMode, bool halfAspect) {
  GXShadowState& s = shadow();
  s.lpSize = set_field(s.lpSize, 22, 1, halfAspect);
  write_bp(s.lpSize);
  GXResendIndMask();
  write_bp(bp::kFieldMode << 24 | (fieldMode & 0xFFFFFF));
  GXResendIndMask();
}

void GXSetIndStageCount(uint32_t count) {
  GXShadowState& s = shadow();
  s.genMode = set_field(s.genMode, 16, 3, count);
  s.dirty |= kDirtyIndMask | kDirtyGenMode;
}

void GXSetIndirectMatrix(uint32_t id, const float m[2][3], int8_t scaleExponent) {
  // The biased exponent's six bits are spread over the three column words, two bits in each. An
  // exponent of 10 gives 27, binary 011011, so the columns carry 3, 2 and 1.
  const auto s = static_cast<uint32_t>(scaleExponent + 17);
  // Signed fixed point with ten fraction bits, truncated toward zero: 0.5 gives 512 and -0.5 gives
  // 0x600. Entries must be at least -1 and below 1, as 1.0 would wrap to -1.
  const auto fixed = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 1024.0f)) & 0x7FF; };
  for (uint32_t j = 0; j < 3; ++j) {
    write_bp((3 * id + 3 + j) << 24 | fixed(m[0][j]) | fixed(m[1][j]) << 11 | ((s >> (2 * j)) & 3) << 22);
  }
}

void GXSetIndStageSources(uint32_t indStage, uint32_t texCoord, uint32_t texMap) {
  if (indStage >= 4) return;
  GXShadowState& s = shadow();
  s.iref = set_field(set_field(s.iref, 6 * indStage, 3, texMap), 6 * indStage + 3, 3, texCoord);
  write_bp(s.iref);
  s.dirty |= kDirtyTexCoordScale | kDirtyIndMask;
}

void GXSetIndCoordScale(uint32_t indStage, uint32_t scaleS, uint32_t scaleT) {
  if (indStage >= 4) return;
  uint32_t& word = shadow().indScale[indStage / 2];
  const uint32_t shift = (indStage & 1) * 8;
  word = set_field(set_field(word, shift, 4, scaleS), shift + 4, 4, scaleT);
  write_bp(word);
}

void GXSetTevIndirectStage(uint32_t tevStage, uint32_t indStage, uint32_t format, uint32_t bias, uint32_t matrix,
                           uint32_t wrapS, uint32_t wrapT, bool addPrevious, bool lodPlain, uint32_t alphaSelect) {
  // One call supplies the whole register, so no shadow copy is involved. The stage is added to the
  // register number, so callers must keep it below 16.
  write_bp((bp::kIndCmd0 + tevStage) << 24 | (indStage & 3) | (format & 3) << 2 | (bias & 7) << 4 |
           (alphaSelect & 3) << 7 | (matrix & 0xF) << 9 | (wrapS & 7) << 13 | (wrapT & 7) << 16 |
           uint32_t{lodPlain} << 19 | uint32_t{addPrevious} << 20);
}

void GXClearTevIndirect(uint32_t tevStage) { GXSetTevIndirectStage(tevStage, 0, 0, 0, 0, 0, 0, false, false, 0); }

void GXSetTevIndirectWarp(uint32_t tevStage, uint32_t indStage, bool signedOffsets, bool replaceTexture,
                          uint32_t matrix) {
  // Wrap 6 zeroes the regular coordinate, leaving the indirect offset alone to address the
  // texture; wrap 0 adds the offset to the unwrapped coordinate.
  const uint32_t wrap = replaceTexture ? 6 : 0;
  GXSetTevIndirectStage(tevStage, indStage, 0, signedOffsets ? 7 : 0, matrix, wrap, wrap, false, false, 0);
}

// Matrix 0 adds no offset and wrap 6 removes the regular coordinate, so with addPrevious set the
// stage reuses the coordinate of the stage before.
void GXSetTevIndirectRepeat(uint32_t tevStage) { GXSetTevIndirectStage(tevStage, 0, 0, 0, 0, 6, 6, true, false, 0); }

void GXSetTevIndirectBumpXYZ(uint32_t tevStage, uint32_t indStage, uint32_t matrix) {
  GXSetTevIndirectStage(tevStage, indStage, 0, 7, matrix, 0, 0, false, false, 0);
}

void GXSetTevIndirectBumpST(uint32_t tevStage, uint32_t indStage, uint32_t matrixSelector) {
  // Takes three consecutive stages, so tevStage can be at most 13. The first computes the S
  // offset, the second adds the T offset to it, and the third adds that sum to its own regular
  // coordinate. Selector 2 picks matrices 6 and 10; an invalid selector picks 0, which gives no
  // offset.
  const bool valid = matrixSelector >= 1 && matrixSelector <= 3;
  const uint32_t sMatrix = valid ? 4 + matrixSelector : 0;
  const uint32_t tMatrix = valid ? 8 + matrixSelector : 0;
  GXSetTevIndirectStage(tevStage, indStage, 0, 7, sMatrix, 6, 6, false, false, 0);
  GXSetTevIndirectStage(tevStage + 1, indStage, 0, 7, tMatrix, 6, 6, true, false, 0);
  GXSetTevIndirectStage(tevStage + 2, 0, 0, 0, 0, 0, 0, true, false, 0);
}

void GXSetTevIndirectTile(uint32_t tevStage, uint32_t indStage, uint16_t tileSizeS, uint16_t tileSizeT,
                          uint16_t tileSpacingS, uint16_t tileSpacingT, uint32_t format, uint32_t matrix,
                          uint32_t bias, uint32_t alphaSelect) {
  // The exponent of 10 cancels the division: a spacing of 64 is stored as 64 and acts as a factor
  // of 64. Spacings must stay below 1024 to fit a matrix entry. Whatever the matrix held before is
  // overwritten.
  const float m[2][3] = {{tileSpacingS / 1024.0f, 0, 0}, {0, tileSpacingT / 1024.0f, 0}};
  GXSetIndirectMatrix(matrix, m, 10);
  // lodPlain is set so that the level of detail comes from the unmodified coordinate; the jumps
  // between tiles would otherwise upset it.
  GXSetTevIndirectStage(tevStage, indStage, format, bias, matrix, tile_wrap(tileSizeS), tile_wrap(tileSizeT), false,
                        true, alphaSelect);
}
