// The ranges the shader generator, the usage summary and the pipeline mapping rely on. The first
// pass covers every field the usage summary reads, so that it can then be computed; the second
// judges what the generator reads only for the coordinates, stages and channels in use.
#include "nimbus/gx/pipeline_config_check.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include <fmt/format.h>

#include "nimbus/gx/shader_gen.h"
#include "nimbus/gx/shader_info.h"

namespace nimbus::gx {
namespace {

// Decides whether a pipeline key holds only values in the ranges accepted here, and reports the
// first bad one as text. check_pipeline_config tests the version and tag, then runs
// check_summary_inputs, and only then calls compute_shader_info, whose result tells check_used
// which coordinates and indirect stages matter. The fixed-function fields come last. A check stops
// at its first problem, so the order decides which message is given. A record held as raw bytes is
// copied into a config and takes the same path.
constexpr uint32_t kNull = 255;
constexpr uint32_t kCheckAttrNrm = 10;

template <typename... Args>
bool fail(std::string& why, fmt::format_string<Args...> format, Args&&... args) {
  // Returns false whatever the text, so a check can report and leave in one statement; a check
  // that passes leaves why untouched.
  why = fmt::format(format, std::forward<Args>(args)...);
  return false;
}

bool one_of(uint32_t v, std::initializer_list<uint32_t> values) {
  for (uint32_t x : values) {
    if (v == x) return true;
  }
  return false;
}

// Types 2-9 take no part in the source test of the first pass, yet need binormals and tangents
// when in use.
bool is_bump(const TexGenKey& g) { return g.type >= 2 && g.type <= 9; }

bool check_attributes(const ShaderKey& k, std::string& why) {
  // Every vertex stage places the vertex by its position.
  if (k.attributes[9].type == 0) return fail(why, "the vertices have no position");
  for (uint32_t a = 0; a < 26; ++a) {
    const VertexAttrKey& e = k.attributes[a];
    if (e.type > 3) return fail(why, "vertex attribute {}: type {} is not 0-3", a, e.type);
    if (e.type == 0) continue;
    // The key has 26 slots, but the accepted attributes end at 20: matrix indices 0-8, position 9,
    // normal 10, colours 11-12, texture coordinates 13-20.
    if (a > 20) return fail(why, "vertex attribute {} is present, but no vertex format has it", a);
    if (e.littleEndian > 1) return fail(why, "vertex attribute {}: byte-order flag {} is not 0 or 1", a, e.littleEndian);
    // Three separate indices make sense only for a full normal, binormal and tangent: 3 x 3 = 9
    // components on attribute 10.
    if (e.nbt3 > 1 || (e.nbt3 != 0 && (a != kCheckAttrNrm || e.count != 9))) {
      return fail(why, "vertex attribute {}: NBT3 flag {} without a normal of 9 components", a, e.nbt3);
    }
    if (e.frac > 31) return fail(why, "vertex attribute {}: fraction {} is above 31", a, e.frac);
    if (a <= 8) {
      if (e.count != 1) return fail(why, "vertex attribute {}: count {} is not 1", a, e.count);
      continue;  // matrix indices: the component type is not read
    }
    const bool color = a == 11 || a == 12;
    const uint32_t maxType = color ? 5 : 4;
    if (e.compType > maxType) {
      return fail(why, "vertex attribute {}: component type {} is above {}", a, e.compType, maxType);
    }
    // Counts here are components, not the format's selector codes. A colour counts as one item,
    // and the last case covers texture coordinates.
    const bool countOk = a == 9                  ? one_of(e.count, {2, 3})
                         : a == kCheckAttrNrm    ? one_of(e.count, {3, 9})
                         : color                 ? e.count == 1
                                                 : one_of(e.count, {1, 2});
    if (!countOk) return fail(why, "vertex attribute {}: count {} is not one the attribute has", a, e.count);
  }
  return true;
}

// Everything the usage summary reads, and the TEV fields the generator reads for every stage.
bool check_stage(const ShaderKey& k, uint32_t s, std::string& why) {
  // The caller has bounded s by 16, so this index stays inside the array.
  const TevStageKey& st = k.tevStages[s];
  for (uint32_t input : {st.colorA, st.colorB, st.colorC, st.colorD}) {
    if (input > 15) return fail(why, "TEV stage {}: colour input {} is above 15", s, input);
  }
  for (uint32_t input : {st.alphaA, st.alphaB, st.alphaC, st.alphaD}) {
    if (input > 7) return fail(why, "TEV stage {}: alpha input {} is above 7", s, input);
  }
  for (uint32_t op : {st.colorOp, st.alphaOp}) {
    if (op > 15 || (op > 1 && op < 8)) return fail(why, "TEV stage {}: operation {} is not 0, 1 or 8-15", s, op);
  }
  for (uint32_t bias : {st.colorBias, st.alphaBias}) {
    if (bias > 2) return fail(why, "TEV stage {}: bias {} is above 2", s, bias);
  }
  for (uint32_t scale : {st.colorScale, st.alphaScale}) {
    if (scale > 3) return fail(why, "TEV stage {}: scale {} is above 3", s, scale);
  }
  for (uint32_t reg : {st.colorReg, st.alphaReg}) {
    if (reg > 3) return fail(why, "TEV stage {}: output register {} is above 3", s, reg);
  }
  for (uint32_t flag : {uint32_t{st.colorClamp}, uint32_t{st.alphaClamp}, uint32_t{st.indUtcLod}, uint32_t{st.indAddPrev}}) {
    if (flag > 1) return fail(why, "TEV stage {}: flag {} is not 0 or 1", s, flag);
  }
  // Keys are hashed and compared as raw bytes, so stray padding would make two equal states look
  // different.
  for (uint8_t pad : {st.pad0[0], st.pad0[1], st.pad0[2], st.pad1[0], st.pad1[1], st.pad1[2], st.pad2[0], st.pad2[1]}) {
    if (pad != 0) return fail(why, "TEV stage {}: padding byte {} is not 0", s, pad);
  }
  if (st.konstColorSel > 31) return fail(why, "TEV stage {}: konstant colour selection {} is above 31", s, st.konstColorSel);
  if (st.konstAlphaSel > 31) return fail(why, "TEV stage {}: konstant alpha selection {} is above 31", s, st.konstAlphaSel);
  if (st.texCoord > 7 && st.texCoord != kNull) return fail(why, "TEV stage {}: texture coordinate {} is not 0-7 or 255", s, st.texCoord);
  if (st.texMap > 7 && st.texMap != kNull) return fail(why, "TEV stage {}: texture map {} is not 0-7 or 255", s, st.texMap);
  // The range tests above accept 255 as none, so this combination needs its own test.
  if (samples_texture(st) && st.texCoord == kNull) return fail(why, "TEV stage {}: samples map {} without a coordinate", s, st.texMap);
  if (st.channel > 8 && st.channel != kNull) return fail(why, "TEV stage {}: colour channel {} is not 0-8 or 255", s, st.channel);
  if (st.rasSwap > 3 || st.texSwap > 3) return fail(why, "TEV stage {}: swap table {} / {} is above 3", s, st.rasSwap, st.texSwap);
  if (st.indStage > 3) return fail(why, "TEV stage {}: indirect stage {} is above 3", s, st.indStage);
  if (st.indFormat > 3) return fail(why, "TEV stage {}: indirect format {} is above 3", s, st.indFormat);
  if (st.indBias > 7) return fail(why, "TEV stage {}: indirect bias {} is above 7", s, st.indBias);
  if (st.indAlphaSel > 3) return fail(why, "TEV stage {}: indirect alpha selection {} is above 3", s, st.indAlphaSel);
  if (st.indMatrix > 15) return fail(why, "TEV stage {}: indirect matrix {} is above 15", s, st.indMatrix);
  if (st.indWrapS > 7 || st.indWrapT > 7) return fail(why, "TEV stage {}: indirect wrap {} / {} is above 7", s, st.indWrapS, st.indWrapT);
  return true;
}

bool check_summary_inputs(const ShaderKey& k, std::string& why) {
  // Type 0 passes by the first half; values between the listed ones, such as 3 or 11, fail.
  if (k.fogType != 0 && !one_of(k.fogType, {2, 4, 5, 6, 7, 10, 12, 13, 14, 15})) {
    return fail(why, "fog type {} is not one the generator draws", k.fogType);
  }
  // The two masks fill bits 0-2, so a value above 7 must carry some other bit.
  if (k.drawFlags > (kDrawExpansionMask | kDrawFogRange)) return fail(why, "draw flags 0x{:x} have unknown bits", k.drawFlags);
  if (k.pad0 != 0) return fail(why, "padding byte {} is not 0", k.pad0);
  if (!check_attributes(k, why)) return false;
  for (uint32_t t = 0; t < 4; ++t) {
    const TevSwapTable& s = k.tevSwapTables[t];
    if (s.red > 3 || s.green > 3 || s.blue > 3 || s.alpha > 3) return fail(why, "swap table {} names a component above 3", t);
  }
  // Must come before the loop, which indexes a 16-entry array up to this count. Stages past the
  // count are not looked at.
  if (k.tevStageCount > 16) return fail(why, "TEV stage count {} is above 16", k.tevStageCount);
  for (uint32_t s = 0; s < k.tevStageCount; ++s) {
    if (!check_stage(k, s, why)) return false;
  }
  if (k.indirectStageCount > 4) return fail(why, "indirect stage count {} is above 4", k.indirectStageCount);
  for (uint32_t s = 0; s < k.indirectStageCount; ++s) {
    const IndirectStageKey& ind = k.indirectStages[s];
    if (ind.texCoord > 7 || ind.texMap > 7) {
      return fail(why, "indirect stage {}: coordinate {} / map {} is above 7", s, ind.texCoord, ind.texMap);
    }
  }
  // All four channels are checked, used or not, and all eight generators below: the key stores no
  // count for either.
  for (uint32_t n = 0; n < 4; ++n) {
    const ColorChannelKey& c = k.colorChannels[n];
    if (c.matSrc > 1 || c.ambSrc > 1 || c.lightingEnabled > 1) return fail(why, "colour channel {}: a source or enable is above 1", n);
    if (c.diffuseFn > 2 || c.attnFn > 2) return fail(why, "colour channel {}: function {} / {} is above 2", n, c.diffuseFn, c.attnFn);
    if (c.pad[0] != 0 || c.pad[1] != 0 || c.pad[2] != 0) return fail(why, "colour channel {}: padding is not 0", n);
  }
  for (uint32_t n = 0; n < 8; ++n) {
    const TexGenKey& g = k.texGens[n];
    if (g.type > 10) return fail(why, "texture coordinate generator {}: type {} is above 10", n, g.type);
    if (!is_bump(g) && !(g.source <= 11 || one_of(g.source, {19, 20, 21}))) {
      return fail(why, "texture coordinate generator {}: source {} is not one the generator reads", n, g.source);
    }
    // Three rows per matrix: 123 gives 59 / 3 = 19 and passes, 124 gives 60 / 3 = 20 and fails.
    // 125, the identity, is let through first.
    if (g.postMatrix != 125 && (g.postMatrix < 64 || (g.postMatrix - 64) / 3 > 19)) {
      return fail(why, "texture coordinate generator {}: post-transform matrix {} is not 64-123 or 125", n, g.postMatrix);
    }
    if (g.embossSource > 7) return fail(why, "texture coordinate generator {}: emboss source {} is above 7", n, g.embossSource);
    if (g.normalize > 1) return fail(why, "texture coordinate generator {}: normalize flag {} is above 1", n, g.normalize);
    if (g.pad[0] != 0 || g.pad[1] != 0) return fail(why, "texture coordinate generator {}: padding is not 0", n);
  }
  const AlphaCompareKey& ac = k.alphaCompare;
  if (ac.comp0 > 7 || ac.comp1 > 7 || ac.op > 3 || ac.ref0 > 255 || ac.ref1 > 255) {
    return fail(why, "alpha compare {} {} {} {} {} is out of range", ac.comp0, ac.ref0, ac.op, ac.comp1, ac.ref1);
  }
  return true;
}

// What the generator reads only for what the usage summary found in use.
bool check_used(const ShaderKey& k, const ShaderInfo& info, std::string& why) {
  const VertexAttrKey& nrm = k.attributes[kCheckAttrNrm];
  // Nine components are a normal with its binormal and tangent; a plain normal has 3.
  const bool hasNbt = nrm.type != 0 && nrm.count == 9;
  for (uint32_t n = 0; n < 8; ++n) {
    // A generator whose coordinate is not in use may lack its inputs without making the key
    // unusable.
    if ((info.texCoords & (1u << n)) == 0) continue;
    const TexGenKey& g = k.texGens[n];
    if ((is_bump(g) || g.source == 2 || g.source == 3) && !hasNbt) {
      return fail(why, "texture coordinate generator {} needs binormals and tangents the vertices do not carry", n);
    }
  }
  for (uint32_t s = 0; s < k.tevStageCount; ++s) {
    const TevStageKey& st = k.tevStages[s];
    // Swaps the arguments of one_of: it asks whether any of the inputs is the given value.
    const auto reads = [](std::initializer_list<uint32_t> inputs, uint32_t value) { return one_of(value, inputs); };
    // Input 14 is the one that reads the konstant colour, so selection 9 fails only in a stage
    // where an input is 14.
    if (reads({st.colorA, st.colorB, st.colorC, st.colorD}, 14) && st.konstColorSel > 7 && st.konstColorSel < 12) {
      return fail(why, "TEV stage {}: konstant colour selection {} is reserved", s, st.konstColorSel);
    }
    // The same for alpha, where input 6 reads the konstant and the reserved range is wider, 8-15.
    if (reads({st.alphaA, st.alphaB, st.alphaC, st.alphaD}, 6) && st.konstAlphaSel > 7 && st.konstAlphaSel < 16) {
      return fail(why, "TEV stage {}: konstant alpha selection {} is reserved", s, st.konstAlphaSel);
    }
    const bool indirect = st.indMatrix != 0 || st.indWrapS != 0 || st.indWrapT != 0 || st.indAddPrev != 0;
    // The 255 test must come before the shift, which is undefined for a count of 32 or more.
    const bool wrapped = st.texCoord != kNull && st.texMap != kNull && (info.texCoords & (1u << st.texCoord)) != 0;
    // The first pass lets 7 through; it is refused here only where the stage is indirect and its
    // coordinate is in use.
    if (indirect && wrapped && (st.indWrapS > 6 || st.indWrapT > 6)) {
      return fail(why, "TEV stage {}: indirect wrap {} / {} is above 6", s, st.indWrapS, st.indWrapT);
    }
  }
  for (uint32_t s = 0; s < k.indirectStageCount; ++s) {
    const IndirectStageKey& ind = k.indirectStages[s];
    // Scales have no test in the first pass, so an unused indirect stage may hold one above 8.
    if ((info.indStages & (1u << s)) != 0 && (ind.scaleS > 8 || ind.scaleT > 8)) {
      return fail(why, "indirect stage {}: scale {} / {} is above 8", s, ind.scaleS, ind.scaleT);
    }
  }
  return true;
}

// The depth bias becomes an integer: it must be finite and fit.
bool fits_bias(float v) { return v > -2147483648.0f && v < 2147483648.0f; }

}  // namespace

bool check_pipeline_config(const PipelineConfig& c, std::string& why) {
  // Another version may give the fields other meanings, so nothing else is judged before this.
  if (c.version != kPipelineConfigVersion) return fail(why, "version {} is not {}", c.version, kPipelineConfigVersion);
  if (c.tag != 1) return fail(why, "tag {} is not 1", c.tag);
  // The order matters: the usage summary is computed only from a shader key whose fields have
  // passed the first pass.
  if (!check_summary_inputs(c.shader, why)) return false;
  if (!check_used(c.shader, compute_shader_info(c.shader), why)) return false;
  if (c.depthFunc > 7) return fail(why, "depth function {} is above 7", c.depthFunc);
  if (c.cullMode > 3) return fail(why, "cull mode {} is above 3", c.cullMode);
  if (c.blendMode > 3) return fail(why, "blend mode {} is above 3", c.blendMode);
  if (c.blendSrcFactor > 7 || c.blendDstFactor > 7) {
    return fail(why, "blend factors {} / {} are above 7", c.blendSrcFactor, c.blendDstFactor);
  }
  if (c.logicOp > 15) return fail(why, "logic operation {} is above 15", c.logicOp);
  // 0xFFFFFFFF means no constant alpha and is the key's default.
  if (c.dstAlpha > 255 && c.dstAlpha != 0xFFFFFFFFu) return fail(why, "destination alpha {} is not 0-255 or none", c.dstAlpha);
  // A NaN fails both comparisons in fits_bias, and its bounds are exclusive: 2147483520, the
  // largest float below 2^31, passes and 2147483648 does not. Slope and clamp need only be finite.
  if (!fits_bias(c.depthBiasConstant) || !std::isfinite(c.depthBiasSlope) || !std::isfinite(c.depthBiasClamp)) {
    return fail(why, "depth bias {} / {} / {} is not a usable number", c.depthBiasConstant, c.depthBiasSlope,
                c.depthBiasClamp);
  }
  for (uint32_t flag : {uint32_t{c.depthTest}, uint32_t{c.depthWrite}, uint32_t{c.alphaWrite}, uint32_t{c.colorWrite}}) {
    if (flag > 1) return fail(why, "enable {} is not 0 or 1", flag);
  }
  return true;
}

bool check_pipeline_config_record(const void* bytes, std::string& why) {
  PipelineConfig config;
  // Copying lets the source have any alignment; it must still hold sizeof(PipelineConfig), 2772
  // bytes, since no length is passed.
  std::memcpy(&config, bytes, sizeof(config));
  return check_pipeline_config(config, why);
}

}  // namespace nimbus::gx
