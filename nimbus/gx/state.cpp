// Register handlers of the decoded GX state: BP, CP and XF writes with change detection, the
// transform memory, and the state updates of the private subcommands.
#include "nimbus/gx/state.h"

#include "nimbus/gx/copy_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "nimbus/gx/encode.h"
#include "nimbus/gx/processor_calls.h"
#include "nimbus/gx/stream.h"
#include "nimbus/gx/viewport.h"
#include "nimbus/log.h"

namespace nimbus::gx {
namespace {

// Decodes BP, CP and XF register writes into the fields of one global state object. A write that
// repeats the stored word is normally dropped; otherwise the word is stored first, then the
// register's table entry raises its dirty flags and runs its handler. Storing comes first because
// several handlers combine their own word with other stored registers. Some fields can be set from
// two register banks, so the handler for one bank clears the written mark of the other, which
// makes the next write there count even when its word is equal. The load functions at the end set
// bindings that arrive outside the registers and do their own comparison.
constexpr Logger kStateLog{"nimbus::gx"};
constexpr Logger kFifoLog{"nimbus::gx::fifo"};

DecodedGXState g_state;

using Handler = void (*)(DecodedGXState& s, uint32_t reg, uint32_t value);

// One register's row in a dispatch table. The default entry has no handler and no flags, so such a
// register is only stored. alwaysRun is for registers where an equal word still means something.
struct HandlerEntry {
  Handler fn = nullptr;
  uint8_t dirty = 0;
  bool alwaysRun = false;
};

// Moves bit 10 up to the sign bit and shifts back, so 0x7FF gives -1 and 0x400 gives -1024. Bits
// above the field fall out, so callers need not mask.
float sext11(uint32_t v) { return static_cast<float>(static_cast<int32_t>(v << 21) >> 21); }
float unorm8(uint32_t v) { return static_cast<float>(v & 0xFF) / 255.0f; }

// Red is in the top byte and alpha in the lowest: 0xFF000080 gives 1, 0, 0 and 128/255.
void rgba_to_floats(uint32_t word, float out[4]) {
  out[0] = unorm8(word >> 24);
  out[1] = unorm8(word >> 16);
  out[2] = unorm8(word >> 8);
  out[3] = unorm8(word);
}

// ---- BP handlers ---------------------------------------------------------------------------------

void bp_gen_mode(DecodedGXState& s, uint32_t, uint32_t w) {
  s.texGenCount = w & 0xF;
  s.colorChannelCount = (w >> 4) & 7;
  // The field holds the count minus one, so zero means one stage and the range is 1 to 16.
  s.tevStageCount = static_cast<uint8_t>(((w >> 10) & 0xF) + 1);
  s.indStageCount = (w >> 16) & 7;
  s.cullMode = encode::cull_field((w >> 14) & 3);
  // The XF copies of the counts take the next write even when it is equal.
  s.xfWritten.reset(xf::kChannelCount - xf::kRegisters);
  s.xfWritten.reset(xf::kTexGenCount - xf::kRegisters);
}

// Three registers make one 2x3 matrix, each with one column and a piece of the scale. Register
// 0x0A is m = 1, k = 1 and writes m[2] and m[3] of the second matrix. Elements are signed with ten
// fraction bits, so 0x200 is 0.5.
void bp_ind_matrix(DecodedGXState& s, uint32_t r, uint32_t w) {
  const uint32_t m = (r - 0x06) / 3;
  const uint32_t k = (r - 0x06) % 3;
  IndMatrix& im = s.indMatrices[m];
  im.m[2 * k] = sext11(w & 0x7FF) / 1024.0f;
  im.m[2 * k + 1] = sext11((w >> 11) & 0x7FF) / 1024.0f;
  // The five scale bits are spread over the three registers as two, two and one. Only this
  // register's share is replaced, so the exponent is right once all three have been written, in
  // whatever order. Combined bits of 17 mean an exponent of 0.
  const uint32_t bits = k < 2 ? (w >> 22) & 3 : (w >> 22) & 1;
  const uint32_t placeMask = k < 2 ? 3u << (2 * k) : 1u << 4;
  im.scaleBits = static_cast<uint8_t>((im.scaleBits & ~placeMask) | bits << (2 * k));
  im.scaleExponent = static_cast<int8_t>(im.scaleBits - 17);
}

void bp_ind_cmd(DecodedGXState& s, uint32_t r, uint32_t w) {
  TevStage& t = s.tevStages[r - bp::kIndCmd0];
  t.indStage = w & 3;
  t.indFormat = (w >> 2) & 3;
  t.indBias = (w >> 4) & 7;
  t.indAlphaSel = (w >> 7) & 3;
  t.indMatrix = (w >> 9) & 0xF;
  t.indWrapS = (w >> 13) & 7;
  t.indWrapT = (w >> 16) & 7;
  t.indLodPlain = (w >> 19) & 1;
  t.indAddPrevious = (w >> 20) & 1;
}

// Ignores the word passed in and reads both stored corners, so a write to either register yields a
// whole rectangle. Between the two writes the rectangle mixes old and new corners, and std::max
// keeps its size from going negative.
void bp_scissor(DecodedGXState& s, uint32_t, uint32_t) {
  const uint32_t tl = s.bpRegs[bp::kScissorTL];
  const uint32_t br = s.bpRegs[bp::kScissorBR];
  const int32_t left = static_cast<int32_t>((tl >> 12) & 0x7FF) - bp::kScissorOffset;
  const int32_t top = static_cast<int32_t>(tl & 0x7FF) - bp::kScissorOffset;
  const int32_t x1 = static_cast<int32_t>((br >> 12) & 0x7FF);
  const int32_t y1 = static_cast<int32_t>(br & 0x7FF);
  set_scissor({left, top, std::max(0, x1 - left - 341), std::max(0, y1 - top - 341)});
}

void bp_line_point(DecodedGXState& s, uint32_t, uint32_t w) {
  s.lineWidth = w & 0xFF;
  s.pointSize = (w >> 8) & 0xFF;
  s.lineTexOffset = (w >> 16) & 7;
  s.pointTexOffset = (w >> 19) & 7;
  s.fieldFlag = (w >> 22) & 1;
}

// Each register serves two indirect stages: the first covers stages 0 and 1, the second 2 and 3.
void bp_ind_scale(DecodedGXState& s, uint32_t r, uint32_t w) {
  const uint32_t first = (r - bp::kIndScale0) * 2;
  s.indStages[first].scaleS = w & 0xF;
  s.indStages[first].scaleT = (w >> 4) & 0xF;
  s.indStages[first + 1].scaleS = (w >> 8) & 0xF;
  s.indStages[first + 1].scaleT = (w >> 12) & 0xF;
}

// Each stage takes six bits, the map in the lower three and the coordinate in the upper three.
// Stage 2 therefore has its map in bits 12-14 and its coordinate in bits 15-17.
void bp_ind_refs(DecodedGXState& s, uint32_t, uint32_t w) {
  for (uint32_t i = 0; i < 4; ++i) {
    s.indStages[i].texMap = (w >> (6 * i)) & 7;
    s.indStages[i].texCoord = (w >> (6 * i + 3)) & 7;
  }
}

void bp_tev_order(DecodedGXState& s, uint32_t r, uint32_t w) {
  // Channel codes to GXChannelID: colour 0, colour 1 (twice more), bump alphas, zero.
  static constexpr uint32_t kChannels[8] = {4, 5, 4, 5, 4, 7, 8, 6};
  // One register describes two stages in fields 12 bits apart, so the second register sets stages
  // 2 and 3.
  for (uint32_t half = 0; half < 2; ++half) {
    const uint32_t f = w >> (12 * half);
    TevStage& t = s.tevStages[2 * (r - bp::kTevOrder0) + half];
    t.texCoord = (f >> 3) & 7;
    // Bit 6 enables the texture. Without it the map number is ignored and 255 stands for no
    // texture.
    t.texMap = (f >> 6) & 1 ? f & 7 : 255;
    t.channel = kChannels[(f >> 7) & 7];
  }
}

void bp_su_scale(DecodedGXState& s, uint32_t r, uint32_t w) {
  TexCoordScale& c = s.texCoordScales[(r - bp::kSuScale0) / 2];
  // The even register of a pair holds the S half along with the line and point offset bits, the
  // odd one holds the T half. Each leaves the other half untouched.
  if ((r & 1) == 0) {
    c.scaleS = w & 0xFFFF;
    c.rangeBiasS = (w >> 16) & 1;
    c.cylWrapS = (w >> 17) & 1;
    c.lineOffset = (w >> 18) & 1;
    c.pointOffset = (w >> 19) & 1;
  } else {
    c.scaleT = w & 0xFFFF;
    c.rangeBiasT = (w >> 16) & 1;
    c.cylWrapT = (w >> 17) & 1;
  }
}

void bp_zmode(DecodedGXState& s, uint32_t, uint32_t w) {
  s.depthTestEnabled = w & 1;
  s.depthFunc = (w >> 1) & 7;
  s.depthUpdateEnabled = (w >> 4) & 1;
}

void bp_blend(DecodedGXState& s, uint32_t, uint32_t w) {
  s.colorUpdateEnabled = (w >> 3) & 1;
  s.alphaUpdateEnabled = (w >> 4) & 1;
  s.blendDstFactor = (w >> 5) & 7;
  s.blendSrcFactor = (w >> 8) & 7;
  s.logicOp = (w >> 12) & 0xF;
  // Several mode bits may be set at once, so the order of the tests decides: subtract (bit 11)
  // wins over blend (bit 0), which wins over logic (bit 1). A word with bits 0 and 1 both set
  // gives mode 1.
  s.blendMode = (w >> 11) & 1 ? 3 : (w & 1) ? 1 : (w >> 1) & 1 ? 2 : 0;
}

// The format depends on two registers, so the handlers of both call this and it reads the stored
// words. Codes 0 to 3 map to themselves, 5 becomes 7, and 4 splits by the subtype into 4, 5 or 6.
// Unsupported codes log a warning and fall back: subtype 3 to format 4, codes 6 and 7 to format 0.
void recompute_pixel_format(DecodedGXState& s) {
  const uint32_t f = s.bpRegs[bp::kPixelControl] & 7;
  const uint32_t subtype = (s.bpRegs[bp::kDstAlpha] >> 9) & 3;
  if (f <= 3) {
    s.pixelFormat = f;
  } else if (f == 4) {
    if (subtype == 3 && log_enabled(LogLevel::Warning)) {
      log(kFifoLog, LogLevel::Warning, "command_processor: unsupported cmode1 pixel subtype {}", subtype);
    }
    s.pixelFormat = subtype == 1 ? 5 : subtype == 2 ? 6 : 4;
  } else if (f == 5) {
    s.pixelFormat = 7;
  } else {
    log(kFifoLog, LogLevel::Warning, "command_processor: unsupported PE pixel format {}", f);
    s.pixelFormat = 0;
  }
}

void bp_dst_alpha(DecodedGXState& s, uint32_t, uint32_t w) {
  // -1 means the constant alpha is off, which keeps it apart from an enabled value of 0.
  s.dstAlpha = (w >> 8) & 1 ? static_cast<int32_t>(w & 0xFF) : -1;
  recompute_pixel_format(s);
}

void bp_pixel_control(DecodedGXState& s, uint32_t, uint32_t w) {
  recompute_pixel_format(s);
  s.depthFormat = (w >> 3) & 7;
  s.depthBeforeTex = (w >> 6) & 1;
}

// The four clear components are split over two registers. Here the low byte is red and the next
// one alpha; the companion register has blue and green.
void bp_clear_ar(DecodedGXState& s, uint32_t, uint32_t w) {
  s.clearColor[0] = unorm8(w);
  s.clearColor[3] = unorm8(w >> 8);
}

void bp_clear_gb(DecodedGXState& s, uint32_t, uint32_t w) {
  s.clearColor[2] = unorm8(w);
  s.clearColor[1] = unorm8(w >> 8);
}

void bp_clear_z(DecodedGXState& s, uint32_t, uint32_t w) { s.clearDepth = w & 0xFFFFFF; }

// Bit 14 selects a display copy, which is logged and skipped. Otherwise the copy goes out with the
// destination held in the state at this moment, so that must be set before this register is
// written.
void bp_copy_execute(DecodedGXState& s, uint32_t, uint32_t w) {
  if ((w >> 14) & 1) {
    log(kFifoLog, LogLevel::Warning, "STUB: display copy is not implemented");
    return;
  }
  call_out(processor_calls().execute_efb_copy, s.copy.destination, ((w >> 11) & 1) != 0);
}

// The source address comes from the stored load-source register, which must be written first. The
// count field holds the number minus one, so 0x00F gives 16 entries. Names beyond the table are
// ignored.
void bp_tlut_load(DecodedGXState& s, uint32_t, uint32_t w) {
  const uint32_t name = w & 0x3FF;
  if (name < std::size(s.tluts)) {
    s.tluts[name].loadWord = s.bpRegs[bp::kTlutLoadSource];
    s.tluts[name].entryCount = static_cast<uint16_t>(((w >> 10) & 0x3FF) + 1);
  }
}

// Maps 0-3 sit at 0x80 and maps 4-7 at 0xA0, with four consecutive registers per kind of word.
// Register 0x89 is the image0 word of map 1, and 0xB5 is the image3 word of map 5.
void bp_texture_word(DecodedGXState& s, uint32_t r, uint32_t w) {
  const uint32_t base = r >= 0xA0 ? 0xA0 : 0x80;
  GXTextureObject& t = s.textureMaps[(r & 3) + (base == 0xA0 ? 4 : 0)];
  switch ((r - base) >> 2) {
    case 0: t.mode0 = w; break;
    case 1: t.mode1 = w; break;
    case 2:
      t.image0 = w;
      // The size and format set by load_texture_binding no longer describe the map once its image
      // word changes. Resetting them also makes a later load with the earlier values differ, so it
      // is taken and not dropped as a repeat.
      t.width = 0;
      t.height = 0;
      t.format = 0xFFFFFFFF;
      break;
    default: t.image3 = w; break;  // 0x94-0x97, 0xB4-0xB7
  }
}

// Even registers hold a stage's colour combiner, odd ones its alpha combiner. The upper bits have
// the same layout in both, so they are decoded once before the split.
void bp_tev_combiner(DecodedGXState& s, uint32_t r, uint32_t w) {
  TevStage& t = s.tevStages[(r - bp::kTevColorEnv0) / 2];
  uint32_t bias = (w >> 16) & 3;
  const uint32_t sub = (w >> 18) & 1;
  const uint32_t clamp = (w >> 19) & 1;
  uint32_t scale = (w >> 20) & 3;
  const uint32_t out = (w >> 22) & 3;
  uint32_t op = sub;
  // A bias field of 3 marks a comparison, and the scale bits then choose what is compared.
  // Operations 8 to 15 result: scale 1 with the subtract bit set gives 8 + 2 + 1 = 11. Bias and
  // scale are zeroed because they have no meaning of their own in this case.
  if (bias == 3) {  // comparison
    op = 8 + scale * 2 + sub;
    bias = 0;
    scale = 0;
  }
  if ((r & 1) == 0) {
    t.colorD = w & 0xF;
    t.colorC = (w >> 4) & 0xF;
    t.colorB = (w >> 8) & 0xF;
    t.colorA = (w >> 12) & 0xF;
    t.colorOp = op;
    t.colorBias = bias;
    t.colorScale = scale;
    t.colorClamp = static_cast<uint8_t>(clamp);
    t.colorOut = out;
  } else {
    // The low four bits are swap-table numbers, so the alpha arguments start at bit 4 and are
    // three bits wide, not four.
    t.rasSwap = w & 3;
    t.texSwap = (w >> 2) & 3;
    t.alphaD = (w >> 4) & 7;
    t.alphaC = (w >> 7) & 7;
    t.alphaB = (w >> 10) & 7;
    t.alphaA = (w >> 13) & 7;
    t.alphaOp = op;
    t.alphaBias = bias;
    t.alphaScale = scale;
    t.alphaClamp = static_cast<uint8_t>(clamp);
    t.alphaOut = out;
  }
}

void bp_tev_register(DecodedGXState& s, uint32_t r, uint32_t w) {
  // Bit 23 tells the two banks behind the same register numbers apart. Konst colours are unsigned
  // bytes from 0 to 1, while TEV registers are signed 11-bit values over 255, about -4 to 4. The
  // bit is part of the compared word, so equal colours sent to different banks are not taken for
  // repeats.
  const bool konst = (w >> 23) & 1;
  float* c = konst ? s.konstColors[(r - bp::kTevReg0) / 2] : s.tevRegs[(r - bp::kTevReg0) / 2];
  const float lo = konst ? unorm8(w) : sext11(w & 0x7FF) / 255.0f;
  const float hi = konst ? unorm8(w >> 12) : sext11((w >> 12) & 0x7FF) / 255.0f;
  if ((r & 1) == 0) {
    c[0] = lo;  // red
    c[3] = hi;  // alpha
  } else {
    c[2] = lo;  // blue
    c[1] = hi;  // green
  }
}

void bp_fog_range(DecodedGXState& s, uint32_t, uint32_t w) {
  s.fogRangeCenter = static_cast<int16_t>(static_cast<int32_t>(w & 0x3FF) - bp::kScissorOffset);
  const uint8_t enabled = (w >> 10) & 1;
  // The table entry raises only the uniform flag. The pipeline flag is added here just when the
  // enable bit flips, so moving the centre does not touch the pipeline.
  if (enabled != s.fogRangeEnabled) s.dirty |= kDirtyPipeline;
  s.fogRangeEnabled = enabled;
}

void bp_fog_range_table(DecodedGXState& s, uint32_t r, uint32_t w) {
  const uint32_t k = r - bp::kFogRangeTable0;
  s.fogRangeTable[2 * k] = w & 0xFFF;
  s.fogRangeTable[2 * k + 1] = (w >> 12) & 0xFFF;
}

void recompute_fog_a(DecodedGXState& s) {
  // The low 20 bits are the upper part of an IEEE float: 0x3F800 shifted by 12 is 0x3F800000,
  // which is 1.0. Type bit 3 uses this value as it is; otherwise it is scaled by two to the power
  // of B's exponent, so this must run again whenever the type, A or that exponent changes.
  const float x = bits_to_float(s.fogParamARaw << 12);
  s.fogParamA = (s.fogType & 8) ? x : std::ldexp(x, static_cast<int>(s.fogParamBExponent & 31));
}

void recompute_fog_b(DecodedGXState& s) {
  // With a mantissa of 4194319 and an exponent of 1 the quotient is 0.5 and the power is 0, so B
  // is 0.5. The division is done in double and narrowed only at the end.
  s.fogParamB = static_cast<float>(std::ldexp((s.fogParamBMantissa & 0xFFFFFF) / 8388638.0,
                                              static_cast<int>(s.fogParamBExponent & 31) - 1));
}

void bp_fog_a(DecodedGXState& s, uint32_t, uint32_t w) {
  s.fogParamARaw = w & 0xFFFFFF;
  recompute_fog_a(s);
}

void bp_fog_b_mantissa(DecodedGXState& s, uint32_t, uint32_t w) {
  s.fogParamBMantissa = w & 0xFFFFFF;
  recompute_fog_b(s);
}

void bp_fog_b_exponent(DecodedGXState& s, uint32_t, uint32_t w) {
  s.fogParamBExponent = w & 0xFFFFFF;
  // The exponent scales both parameters, so both are derived again.
  recompute_fog_a(s);
  recompute_fog_b(s);
}

void bp_fog_type(DecodedGXState& s, uint32_t, uint32_t w) {
  // The three type bits go to bits 0-2 and register bit 20 to bit 3. recompute_fog_a tests that
  // bit, so the type has to be stored before the call.
  s.fogType = ((w >> 21) & 7) | ((w >> 20) & 1) << 3;
  recompute_fog_a(s);
  s.fogParamC = bits_to_float(w << 12);
}

void bp_fog_color(DecodedGXState& s, uint32_t, uint32_t w) {
  s.fogRgba[0] = unorm8(w >> 16);
  s.fogRgba[1] = unorm8(w >> 8);
  s.fogRgba[2] = unorm8(w);
  s.fogRgba[3] = 1.0f;
}

void bp_alpha_compare(DecodedGXState& s, uint32_t, uint32_t w) {
  s.alphaRef0 = w & 0xFF;
  s.alphaRef1 = (w >> 8) & 0xFF;
  s.alphaComp0 = (w >> 16) & 7;
  s.alphaComp1 = (w >> 19) & 7;
  s.alphaOp = (w >> 22) & 3;
}

void bp_konst_select(DecodedGXState& s, uint32_t r, uint32_t w) {
  // Each register carries half of a swap table and the constant selectors of two stages. Register
  // 0xF9 has d = 3: blue and alpha of table 1, and the selectors of stages 6 and 7.
  const uint32_t d = r - bp::kTevKSel0;
  uint32_t* table = s.swapTables[d / 2];
  const uint32_t first = (d & 1) ? 2 : 0;  // red and green, or blue and alpha
  table[first] = w & 3;
  table[first + 1] = (w >> 2) & 3;
  s.tevStages[2 * d].konstColorSel = (w >> 4) & 0x1F;
  s.tevStages[2 * d].konstAlphaSel = (w >> 9) & 0x1F;
  s.tevStages[2 * d + 1].konstColorSel = (w >> 14) & 0x1F;
  s.tevStages[2 * d + 1].konstAlphaSel = (w >> 19) & 0x1F;
}

// Both ends are included. Each entry is replaced whole, so a later overlapping range would win.
void set_range(HandlerEntry* table, uint32_t first, uint32_t last, Handler fn, uint8_t dirty, bool always = false) {
  for (uint32_t r = first; r <= last; ++r) table[r] = {fn, dirty, always};
}

struct BpTable {
  HandlerEntry entries[256];
  BpTable() {
    // Registers not named here are stored only.
    set_range(entries, 0x00, 0x00, bp_gen_mode, kDirtyPipeline);
    set_range(entries, 0x06, 0x0E, bp_ind_matrix, kDirtyUniforms);
    set_range(entries, 0x10, 0x1F, bp_ind_cmd, kDirtyPipeline);
    set_range(entries, 0x20, 0x21, bp_scissor, 0);
    set_range(entries, 0x22, 0x22, bp_line_point, kDirtyUniforms);
    set_range(entries, 0x25, 0x26, bp_ind_scale, kDirtyPipeline);
    set_range(entries, 0x27, 0x27, bp_ind_refs, kDirtyPipeline);
    set_range(entries, 0x28, 0x2F, bp_tev_order, kDirtyPipeline);
    set_range(entries, 0x30, 0x3F, bp_su_scale, kDirtyUniforms);
    set_range(entries, 0x40, 0x40, bp_zmode, kDirtyPipeline);
    set_range(entries, 0x41, 0x41, bp_blend, kDirtyPipeline);
    set_range(entries, 0x42, 0x42, bp_dst_alpha, kDirtyPipeline);
    set_range(entries, 0x43, 0x43, bp_pixel_control, kDirtyPipeline);
    set_range(entries, 0x4F, 0x4F, bp_clear_ar, 0);
    set_range(entries, 0x50, 0x50, bp_clear_gb, 0);
    set_range(entries, 0x51, 0x51, bp_clear_z, 0);
    // Writing this register triggers a copy, so the same word sent twice must copy twice.
    set_range(entries, 0x52, 0x52, bp_copy_execute, 0, true);
    // The load word may repeat while the source register has changed, so an equal word must still
    // run the handler.
    set_range(entries, 0x65, 0x65, bp_tlut_load, kDirtyTextures, true);
    set_range(entries, 0x80, 0x8B, bp_texture_word, kDirtyTextures);
    set_range(entries, 0x94, 0x97, bp_texture_word, kDirtyTextures);
    set_range(entries, 0xA0, 0xAB, bp_texture_word, kDirtyTextures);
    set_range(entries, 0xB4, 0xB7, bp_texture_word, kDirtyTextures);
    set_range(entries, 0xC0, 0xDF, bp_tev_combiner, kDirtyPipeline);
    set_range(entries, 0xE0, 0xE7, bp_tev_register, kDirtyUniforms);
    set_range(entries, 0xE8, 0xE8, bp_fog_range, kDirtyUniforms);
    set_range(entries, 0xE9, 0xED, bp_fog_range_table, kDirtyUniforms);
    set_range(entries, 0xEE, 0xEE, bp_fog_a, kDirtyUniforms);
    set_range(entries, 0xEF, 0xEF, bp_fog_b_mantissa, kDirtyUniforms);
    set_range(entries, 0xF0, 0xF0, bp_fog_b_exponent, kDirtyUniforms);
    set_range(entries, 0xF1, 0xF1, bp_fog_type, kDirtyPipeline | kDirtyUniforms);
    set_range(entries, 0xF2, 0xF2, bp_fog_color, kDirtyUniforms);
    set_range(entries, 0xF3, 0xF3, bp_alpha_compare, kDirtyPipeline);
    set_range(entries, 0xF6, 0xFD, bp_konst_select, kDirtyPipeline);
  }
};
const BpTable kBp;

// ---- CP handlers ---------------------------------------------------------------------------------

void reset_vertex_size_cache(DecodedGXState& s) { s.cachedVertexFormat = 8; }

void cp_mat_index_a(DecodedGXState& s, uint32_t, uint32_t v) {
  // The field counts rows of three per matrix, so index 3 is matrix 1.
  s.currentMatrix = (v & 0x3F) / 3;
  // The XF register sets the same field. Without this reset, an XF write equal to the last one
  // there would be dropped and leave the CP value in force.
  s.xfWritten.reset(xf::kMatIndexA - xf::kRegisters);
}

void cp_vcd_lo(DecodedGXState& s, uint32_t, uint32_t v) {
  // The first nine attributes have one bit each, present or absent. From bit 9 on each attribute
  // takes two bits: position in 9-10, normal in 11-12, then the two colours.
  for (uint32_t a = 0; a <= 8; ++a) s.vertexDesc[a] = (v >> a) & 1;
  for (uint32_t a = kAttrPos; a <= kAttrClr1; ++a) s.vertexDesc[a] = (v >> (9 + 2 * (a - kAttrPos))) & 3;
  // The cache is reset to format 8, which none of the eight formats can match, so the vertex size
  // is worked out again. The other handlers that change the descriptor or a format do the same.
  reset_vertex_size_cache(s);
}

void cp_vcd_hi(DecodedGXState& s, uint32_t, uint32_t v) {
  for (uint32_t n = 0; n < 8; ++n) s.vertexDesc[kAttrTex0 + n] = (v >> (2 * n)) & 3;
  reset_vertex_size_cache(s);
}

// Any of a format's three words leads here, and all its attributes are decoded again from the
// stored words. Until the last of the three has been written, the result may mix old and new
// words.
void cp_vertex_format(DecodedGXState& s, uint32_t r, uint32_t) {
  const uint32_t n = r & 7;
  const uint32_t vat[3] = {s.cpRegs[cp::kVatA + n], s.cpRegs[cp::kVatB + n], s.cpRegs[cp::kVatC + n]};
  for (uint32_t a = kAttrPos; a <= kAttrTex7; ++a) {
    uint32_t count, type, fraction;
    encode::vat_get_attr(vat, a, count, type, fraction);
    if (a == kAttrNrm) {
      if (vat[0] >> 31) count = 2;  // three indices per normal
      // Normals ignore the fraction in the format and use a fixed one by type: 6 bits for bytes,
      // 14 for 16-bit values, none for floats. A signed byte of 64 and a 16-bit 16384 both read as
      // 1.0.
      fraction = type <= 1 ? 6 : type <= 3 ? 14 : 0;
    }
    s.vertexFormats[n][a] = {count, type, static_cast<uint8_t>(fraction)};
  }
  reset_vertex_size_cache(s);
}

void cp_array_base(DecodedGXState&, uint32_t, uint32_t) {
  if (log_enabled(LogLevel::Error)) {
    log(kFifoLog, LogLevel::Error, "CP_REG_ARRAYBASE_ID is not supported. Use GX_NIMBUS_LOAD_ARRAYBASE instead.");
  }
}

void cp_array_stride(DecodedGXState& s, uint32_t r, uint32_t v) {
  s.arrays[r - cp::kArrayStride + kAttrPos].stride = v & 0xFF;
}

struct CpTable {
  HandlerEntry entries[256];
  CpTable() {
    set_range(entries, 0x30, 0x30, cp_mat_index_a, kDirtyDraw);
    set_range(entries, 0x50, 0x50, cp_vcd_lo, kDirtyPipeline);
    set_range(entries, 0x60, 0x60, cp_vcd_hi, kDirtyPipeline);
    set_range(entries, 0x70, 0x77, cp_vertex_format, kDirtyPipeline);
    set_range(entries, 0x80, 0x87, cp_vertex_format, kDirtyPipeline);
    set_range(entries, 0x90, 0x97, cp_vertex_format, kDirtyPipeline);
    // With the always flag write_cp neither compares nor stores these words, so each write reaches
    // the error log.
    set_range(entries, 0xA0, 0xAF, cp_array_base, 0, true);
    set_range(entries, 0xB0, 0xBF, cp_array_stride, kDirtyPipeline);
  }
};
const CpTable kCp;

// ---- XF register handlers (register = address - 0x1000) --------------------------------------------

void xf_channel_count(DecodedGXState& s, uint32_t, uint32_t v) {
  s.colorChannelCount = v & 0xFF;
  // The general mode register also holds this count. Clearing its mark lets an equal word written
  // there later restore its own count.
  s.bpWritten.reset(bp::kGenMode);
}

void xf_ambient(DecodedGXState& s, uint32_t r, uint32_t v) {
  const uint32_t c = r - (xf::kAmbient0 - xf::kRegisters);
  rgba_to_floats(v, s.channelColors[c].ambient);
  // One register serves both halves of a channel: entries 0 and 1 are the colour channels, 2 and 3
  // the alpha channels. A write to ambient 1 therefore fills entries 1 and 3.
  rgba_to_floats(v, s.channelColors[c + 2].ambient);
}

void xf_material(DecodedGXState& s, uint32_t r, uint32_t v) {
  const uint32_t c = r - (xf::kMaterial0 - xf::kRegisters);
  rgba_to_floats(v, s.channelColors[c].material);
  rgba_to_floats(v, s.channelColors[c + 2].material);
}

void xf_channel_control(DecodedGXState& s, uint32_t r, uint32_t v) {
  const uint32_t c = r - (xf::kChannelControl0 - xf::kRegisters);
  ColorChannel& ch = s.channels[c];
  ch.materialSource = v & 1;
  ch.lightingEnabled = (v >> 1) & 1;
  ch.ambientSource = (v >> 6) & 1;
  ch.diffuseFunction = (v >> 7) & 3;
  // Bit 10 clear means no attenuation, whatever bit 9 says. With bit 10 set, bit 9 chooses between
  // 1 (set) and 2 (clear).
  ch.attenuationFunction = !((v >> 10) & 1) ? 0 : (v >> 9) & 1 ? 1 : 2;
  // The mask of eight lights is split, lights 0-3 in bits 2-5 and lights 4-7 in bits 11-14. The
  // word 0x0804 gives the mask 0x11, lights 0 and 4.
  s.channelColors[c].lightMask = ((v >> 2) & 0xF) | ((v >> 11) & 0xF) << 4;
}

void xf_mat_index_a(DecodedGXState& s, uint32_t, uint32_t v) {
  s.currentMatrix = (v & 0x3F) / 3;
  for (uint32_t g = 0; g < 4; ++g) {
    const uint32_t m = (v >> (6 + 6 * g)) & 0x3F;
    // A CP matrix write clears this register's mark, so the handler can run with an unchanged
    // word. Comparing each texgen matrix keeps the pipeline flag down when only the position
    // matrix moves.
    if (s.texGens[g].matrix != m) {
      s.dirty |= kDirtyPipeline;
      s.texGens[g].matrix = m;
    }
  }
  s.cpWritten.reset(cp::kMatIndexA);
}

void xf_mat_index_b(DecodedGXState& s, uint32_t, uint32_t v) {
  for (uint32_t g = 0; g < 4; ++g) s.texGens[4 + g].matrix = (v >> (6 * g)) & 0x3F;
}

void xf_texgen_count(DecodedGXState& s, uint32_t, uint32_t v) {
  s.texGenCount = v & 0xFF;
  s.bpWritten.reset(bp::kGenMode);
}

void xf_texgen(DecodedGXState& s, uint32_t r, uint32_t v) {
  // Source rows to GXTexGenSrc: position, normal, colour 0, binormal, tangent, texcoords 0-7.
  static constexpr uint32_t kSources[13] = {0, 1, 19, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  TexGen& g = s.texGens[r - (xf::kTexGen0 - xf::kRegisters)];
  const uint32_t kind = (v >> 4) & 7;
  const uint32_t row = (v >> 7) & 0x1F;
  // Kind 0 is an ordinary matrix transform, kind 1 an emboss with the light number added to the
  // type, and kinds 2 and 3 take colour channel 0 or 1 as the source. Light 3, for example, gives
  // type 5.
  if (kind == 0) {
    g.type = (v >> 1) & 1 ? 0 : 1;  // GX_TG_MTX3x4 : GX_TG_MTX2x4
  } else if (kind == 1) {
    g.type = 2 + ((v >> 15) & 7);  // GX_TG_BUMP0 + light
  } else if (kind == 2 || kind == 3) {
    g.type = 10;  // GX_TG_SRTG
    g.source = kind == 2 ? 19 : 20;
  }
  g.embossSource = (v >> 12) & 7;
  // The colour kinds have already set their source, so the row must not overwrite it. A row past
  // the end of the table leaves the earlier source in place.
  if (kind != 2 && kind != 3 && row < std::size(kSources)) g.source = kSources[row];
}

void xf_post_texgen(DecodedGXState& s, uint32_t r, uint32_t v) {
  TexGen& g = s.texGens[r - (xf::kPostTexGen0 - xf::kRegisters)];
  // The register holds a plain row number; the state keeps it offset by 64, so the values run from
  // 64 to 127.
  g.postMatrix = (v & 0x3F) + 64;
  g.normalize = (v >> 8) & 1;
}

struct XfTable {
  HandlerEntry entries[xf::kRegisterCount];
  XfTable() {
    set_range(entries, 0x09, 0x09, xf_channel_count, 0);
    set_range(entries, 0x0A, 0x0B, xf_ambient, kDirtyUniforms);
    set_range(entries, 0x0C, 0x0D, xf_material, kDirtyUniforms);
    set_range(entries, 0x0E, 0x11, xf_channel_control, kDirtyPipeline | kDirtyUniforms);
    set_range(entries, 0x18, 0x18, xf_mat_index_a, kDirtyDraw);
    set_range(entries, 0x19, 0x19, xf_mat_index_b, kDirtyPipeline);
    set_range(entries, 0x3F, 0x3F, xf_texgen_count, kDirtyPipeline);
    set_range(entries, 0x40, 0x47, xf_texgen, kDirtyPipeline);
    set_range(entries, 0x50, 0x57, xf_post_texgen, kDirtyPipeline);
  }
};
const XfTable kXf;

// The entry's flags are raised before the handler runs, and a handler may add more. handlerRuns
// counts only registers that have a handler.
void run(const HandlerEntry& e, DecodedGXState& s, uint32_t reg, uint32_t value) {
  s.dirty |= e.dirty;
  if (e.fn != nullptr) {
    ++s.handlerRuns;
    e.fn(s, reg, value);
  }
}

// Undoes the hardware form of the viewport, a scale and a centre per axis, to get a corner, size
// and depth range. A scale of 320 and -240 gives 640 by 480, with the negative Y scale turned into
// a positive height. For depth, the offset is the far value and the scale is far minus near. The
// words are not kept in xfRegs; set_viewport gets them each time.
void apply_viewport_group(const uint8_t* w) {
  const float sx = bits_to_float(load_be32(w));
  const float sy = bits_to_float(load_be32(w + 4));
  const float sz = bits_to_float(load_be32(w + 8));
  const float ox = bits_to_float(load_be32(w + 12));
  const float oy = bits_to_float(load_be32(w + 16));
  const float oz = bits_to_float(load_be32(w + 20));
  const float width = 2.0f * sx;
  const float height = -2.0f * sy;
  set_viewport({ox - bp::kViewportOffset - width / 2.0f, oy - bp::kViewportOffset - height / 2.0f, width, height,
                (oz - sz) / xf::kDepthRange, oz / xf::kDepthRange});
}

void set_projection(DecodedGXState& s, const float p[6], uint32_t type) {
  s.dirty |= kDirtyUniforms;
  float(&m)[4][4] = s.projection;
  m[0][0] = m[0][1] = m[0][2] = m[0][3] = m[1][0] = m[1][1] = m[1][2] = m[1][3] = 0.0f;
  m[2][0] = m[2][1] = m[3][0] = m[3][1] = m[3][2] = m[3][3] = 0.0f;
  m[0][0] = p[0];
  m[1][1] = p[2];
  m[2][2] = p[4];
  m[2][3] = p[5];
  // The six parameters mean different things by type. For type 1 (orthographic) the second and
  // fourth are translations and w stays 1. Otherwise they multiply z, and the -1 in the last row
  // makes w equal to -z for the perspective divide.
  if (type == 1) {
    m[0][3] = p[1];
    m[1][3] = p[3];
    m[3][3] = 1.0f;
  } else {
    m[0][2] = p[1];
    m[1][2] = p[3];
    m[3][2] = -1.0f;
  }
  s.projectionType = type;
}

void apply_projection_group(DecodedGXState& s, const uint8_t* w) {
  constexpr uint32_t first = xf::kProjection - xf::kRegisters;
  bool changed = false;
  for (uint32_t k = 0; k < 7; ++k) {
    const uint32_t word = load_be32(w + 4 * k);
    // The seven words are compared as a group and stored even when nothing differs. One changed
    // word rebuilds the whole matrix, so a half-updated projection is never produced.
    changed |= !s.xfWritten[first + k] || s.xfRegs[first + k] != word;
    s.xfRegs[first + k] = word;
    s.xfWritten.set(first + k);
  }
  if (!changed) return;
  float p[6];
  for (uint32_t k = 0; k < 6; ++k) p[k] = bits_to_float(load_be32(w + 4 * k));
  set_projection(s, p, load_be32(w + 24));
}

// Stores one word into a float field when its bit pattern differs; true when it did.
bool store_word(float& field, uint32_t word) {
  // Compares bits and not values: a NaN sent again counts as unchanged, while 0.0 replaced by -0.0
  // counts as a change.
  if (float_to_bits(field) == word) return false;
  field = bits_to_float(word);
  return true;
}

bool store_light_word(Light& light, uint32_t j, uint32_t word) {
  if (j == 3) {
    float c[4];
    rgba_to_floats(word, c);
    bool changed = false;
    // The |= operator does not short-circuit, so all four components are stored even after the
    // first difference.
    for (int i = 0; i < 4; ++i) changed |= store_word(light.color[i], float_to_bits(c[i]));
    return changed;
  }
  if (j >= 4 && j <= 6) return store_word(light.angleAtt[j - 4], word);
  if (j >= 7 && j <= 9) return store_word(light.distAtt[j - 7], word);
  if (j >= 10 && j <= 12) return store_word(light.position[j - 10], word);
  if (j >= 13 && j <= 15) return store_word(light.direction[j - 13], word);
  return false;  // words 0-2 are not used
}

}  // namespace

DecodedGXState& decoded_state() { return g_state; }

// Takes one BP word, register number in the top byte and 24 bits of data, and applies the pending
// write mask before comparing and storing it.
void write_bp(uint32_t word) {
  DecodedGXState& s = g_state;
  const uint32_t r = word >> 24;
  if (r == bp::kWriteMask) {
    s.bpRegs[bp::kWriteMask] = word & 0xFFFFFF;
    return;
  }
  const uint32_t mask = s.bpRegs[bp::kWriteMask];
  // A mask holds for one write only. It is spent here, before the comparison, so a write dropped
  // as a repeat uses it up too.
  s.bpRegs[bp::kWriteMask] = 0xFFFFFF;
  // Bits outside the mask keep their stored value: mask 0x0000FF, stored 0x123456 and new 0xABCDEF
  // give 0x1234EF. The handler gets this merged word, not the one that was sent.
  const uint32_t merged = r << 24 | (word & mask) | (s.bpRegs[r] & ~mask & 0xFFFFFF);
  const HandlerEntry& e = kBp.entries[r];
  if (s.bpWritten[r] && merged == s.bpRegs[r] && !e.alwaysRun) return;
  s.bpWritten.set(r);
  s.bpRegs[r] = merged;
  run(e, s, r, merged);
}

void write_cp(uint8_t reg, uint32_t value) {
  DecodedGXState& s = g_state;
  const HandlerEntry& e = kCp.entries[reg];
  // Registers marked alwaysRun skip both the comparison and the storing, so cpRegs does not show
  // their words.
  if (!e.alwaysRun) {
    if (s.cpWritten[reg] && s.cpRegs[reg] == value) return;
    s.cpWritten.set(reg);
    s.cpRegs[reg] = value;
  }
  run(e, s, reg, value);
}

void write_xf(uint32_t header, std::span<const uint8_t> words) {
  DecodedGXState& s = g_state;
  const uint32_t a = header & 0xFFFF;
  const auto count = static_cast<uint32_t>(words.size() / 4);
  // A block that starts in transform memory is handled there to its end. Its words do not carry on
  // into the registers.
  if (a < xf::kRegisters) {
    write_xf_memory(a, words.data(), count, true);
    return;
  }
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t address = a + k;
    const uint8_t* w = words.data() + 4 * k;
    // The viewport and projection are applied as groups only when all their words are in this
    // block. Skipping 5 or 6 here plus the loop's own step moves past the group. A shorter block
    // falls through to the single-register path, where xf_single_register decides.
    if (address == xf::kViewport && count - k >= 6) {
      apply_viewport_group(w);
      k += 5;
      continue;
    }
    if (address == xf::kProjection && count - k >= 7) {
      apply_projection_group(s, w);
      k += 6;
      continue;
    }
    if (xf_single_register(address)) write_xf_register(address, load_be32(w));
  }
}

// The address must lie in the XF register range, because the offset indexes the arrays directly.
void write_xf_register(uint32_t address, uint32_t value) {
  DecodedGXState& s = g_state;
  const uint32_t i = address - xf::kRegisters;
  if (s.xfWritten[i] && s.xfRegs[i] == value) return;
  s.xfWritten.set(i);
  s.xfRegs[i] = value;
  run(kXf.entries[i], s, i, value);
}

// Stores words into the matrices and lights by address and returns whether at least one landed in
// a modelled region, changed or not. swap is set when the words are big-endian, as in the command
// stream.
bool write_xf_memory(uint32_t address, const uint8_t* words, uint32_t count, bool swap) {
  DecodedGXState& s = g_state;
  bool modelled = false;
  bool changed = false;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t a = address + k;
    uint32_t word;
    // Copied by memcpy because the source bytes need not be aligned to four.
    std::memcpy(&word, words + 4 * k, 4);
    if (swap) word = __builtin_bswap32(word);
    if (a < xf::kTexMatrices) {
      // Position matrices have three rows of four words, so address 17 is matrix 1, row 1, column
      // 1. Normal matrices below use nine words in rows of three, and each light takes sixteen
      // words.
      changed |= store_word(s.matrices[a / 12].pos[(a % 12) / 4][a % 4], word);
    } else if (a < 0x0F0) {
      const uint32_t o = a - xf::kTexMatrices;
      changed |= store_word(s.texMatrices[o / 12][(o % 12) / 4][o % 4], word);
    } else if (a >= xf::kNrmMatrices && a < 0x45A) {
      const uint32_t o = a - xf::kNrmMatrices;
      changed |= store_word(s.matrices[o / 9].nrm[(o % 9) / 3][o % 3], word);
    } else if (a >= xf::kPostMatrices && a < 0x5F0) {
      const uint32_t o = a - xf::kPostMatrices;
      changed |= store_word(s.postMatrices[o / 12][(o % 12) / 4][o % 4], word);
    } else if (a >= xf::kLights && a < 0x680) {
      const uint32_t o = a - xf::kLights;
      changed |= store_light_word(s.lights[o / 16], o % 16, word);
    } else {
      continue;  // not modelled
    }
    modelled = true;
  }
  // Matrices sent again with the same bits leave the uniforms clean, though the return value still
  // says they were modelled.
  if (changed) s.dirty |= kDirtyUniforms;
  return modelled;
}

// Folds the colour, alpha and combined ids of a channel to its number: 0, 2 and 4 to channel 0,
// and 1, 3 and 5 to channel 1. Other ids are fatal.
uint32_t channel_index(uint32_t channel) {
  switch (channel) {
    case 0:
    case 2:
    case 4: return 0;
    case 1:
    case 3:
    case 5: return 1;
    default: log_fatal(kStateLog, "unimplemented color channel {}", channel);
  }
}

void mark_texture_released(uint32_t id) {
  for (GXTextureObject& t : g_state.textureMaps) {
    // Bit 7 marks a binding whose object is gone. load_texture_binding compares against flags
    // without that bit, so a later load is taken even if all other fields are equal. The palette
    // version below works the same way through its own test.
    if (t.id == id) t.flags |= 0x80;
  }
}

void mark_tlut_released(uint32_t id) {
  for (TlutBinding& t : g_state.tluts) {
    if (t.id == id) t.flags |= 0x80;
  }
}

std::atomic<bool>& copy_filter_disabled() {
  static std::atomic<bool> disabled{false};
  return disabled;
}

// Forgets which vertex arrays have been uploaded, without touching their addresses, sizes or
// strides.
void clear_array_uploads() {
  for (VertexArray& a : g_state.arrays) a.uploaded = 0;
}

void load_texture_binding(const TextureLoad& load) {
  if (load.map >= std::size(g_state.textureMaps)) return;
  GXTextureObject& t = g_state.textureMaps[load.map];
  // Bit 0 is the mipmap setting, bits 1-6 are kept and the released mark in bit 7 is dropped.
  // Stored flags of 0x83 with mipmaps off become 0x02.
  const uint8_t flags = static_cast<uint8_t>((t.flags & 0x7E) | (load.mipmap != 0 ? 1 : 0));
  void* image = reinterpret_cast<void*>(static_cast<uintptr_t>(load.imageData));
  // dataGeneration is compared as well, so new contents at the same address and size still count
  // as a change.
  if (t.imageData == image && t.width == load.width && t.height == load.height && t.format == load.format &&
      t.tlutName == load.tlutName && t.id == load.id && t.dataGeneration == load.dataGeneration && t.flags == flags) {
    return;
  }
  t.imageData = image;
  t.width = load.width;
  t.height = load.height;
  t.format = load.format;
  t.tlutName = load.tlutName;
  t.id = load.id;
  t.dataGeneration = load.dataGeneration;
  t.flags = flags;
  g_state.dirty |= kDirtyTextures;
}

void load_tlut_binding(const TlutLoad& load) {
  if (load.name >= std::size(g_state.tluts)) return;
  TlutBinding& t = g_state.tluts[load.name];
  void* data = reinterpret_cast<void*>(static_cast<uintptr_t>(load.data));
  if (t.data == data && t.format == load.format && t.entryCount == load.entryCount && t.id == load.id &&
      t.dataGeneration == load.dataGeneration && (t.flags & 0x80) == 0) {
    return;
  }
  // The callback is only for different palette data, not for a new format or entry count alone. It
  // runs while the binding still holds the old values.
  if (t.id != load.id || t.dataGeneration != load.dataGeneration) {
    call_out(processor_calls().note_tlut_change);
  }
  t.data = data;
  t.format = load.format;
  t.entryCount = load.entryCount;
  t.id = load.id;
  t.dataGeneration = load.dataGeneration;
  t.flags &= 0x7F;
  g_state.dirty |= kDirtyTextures;
}

void load_array_base(uint32_t slot, uint64_t base, uint32_t size, bool littleEndian) {
  VertexArray& a = g_state.arrays[slot];
  if (a.base == base && a.size == size && (a.littleEndian != 0) == littleEndian) return;
  // Byte order raises the pipeline flag on top of the draw flag, while a new address or size
  // raises only the draw flag. The test has to come before the field is overwritten.
  if ((a.littleEndian != 0) != littleEndian) g_state.dirty |= kDirtyPipeline;
  a.base = base;
  a.size = size;
  a.littleEndian = littleEndian;
  // An earlier upload belongs to the old range, so the array must count as not uploaded.
  a.uploaded = 0;
  g_state.dirty |= kDirtyDraw;
}

void load_projection(const uint32_t words[16]) {
  DecodedGXState& s = g_state;
  for (uint32_t i = 0; i < 16; ++i) s.projection[i / 4][i % 4] = bits_to_float(words[i]);
  // The matrix did not come from the projection registers, so their marks are cleared. The next
  // register group is then applied even if its words equal the last ones sent.
  for (uint32_t k = 0; k < 7; ++k) s.xfWritten.reset(xf::kProjection - xf::kRegisters + k);
  s.dirty |= kDirtyUniforms;
}

void set_depth_bias(const DepthBias& bias) {
  // By bit pattern: a NaN bias re-sent unchanged is no change.
  if (std::memcmp(&bias, &g_state.depthBias, sizeof(bias)) == 0) return;
  g_state.depthBias = bias;
  g_state.dirty |= kDirtyPipeline;
}

}  // namespace nimbus::gx
