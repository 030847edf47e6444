// Filling the pipeline key from the decoded GX state, with the folds that make state which cannot
// change the output give the same bytes.
#include "nimbus/gx/pipeline_config.h"

#include <string>

#include <fmt/format.h>

#include "nimbus/gx/decode.h"
#include "nimbus/gx/state.h"
#include "nimbus/gx/stream.h"
#include "nimbus/log.h"

namespace nimbus::gx {
namespace {

// Builds a pipeline key by copying decoded GX state into a default-filled record, which is
// assigned to the caller's at the end. The vertex layout comes first, walking the attributes in
// order with a running offset; the shader fields follow, then the fixed-function ones, some of
// which depend on values settled just before, such as the cull mode and alpha writes. State found
// to be unused stays at its default, so leftovers from earlier draws do not create further keys.
constexpr Logger kPipelineConfigLog{"nimbus::gx"};

std::string attr_type_text(uint32_t type) {
  static constexpr const char* kNames[] = {"GX_NONE", "GX_DIRECT", "GX_INDEX8", "GX_INDEX16"};
  return type < 4 ? kNames[type] : fmt::format("GXAttrType({})", type);
}

TevStageKey stage_key(const TevStage& t) {
  TevStageKey k;
  k.colorA = t.colorA;
  k.colorB = t.colorB;
  k.colorC = t.colorC;
  k.colorD = t.colorD;
  k.alphaA = t.alphaA;
  k.alphaB = t.alphaB;
  k.alphaC = t.alphaC;
  k.alphaD = t.alphaD;
  k.colorOp = t.colorOp;
  k.colorBias = t.colorBias;
  k.colorScale = t.colorScale;
  k.colorReg = t.colorOut;
  k.colorClamp = t.colorClamp;
  k.alphaOp = t.alphaOp;
  k.alphaBias = t.alphaBias;
  k.alphaScale = t.alphaScale;
  k.alphaReg = t.alphaOut;
  k.alphaClamp = t.alphaClamp;
  k.konstColorSel = t.konstColorSel;
  k.konstAlphaSel = t.konstAlphaSel;
  k.texCoord = t.texCoord;
  k.texMap = t.texMap;
  k.channel = t.channel;
  k.rasSwap = t.rasSwap;
  k.texSwap = t.texSwap;
  k.indStage = t.indStage;
  k.indFormat = t.indFormat;
  k.indBias = t.indBias;
  k.indAlphaSel = t.indAlphaSel;
  k.indMatrix = t.indMatrix;
  k.indWrapS = t.indWrapS;
  k.indWrapT = t.indWrapT;
  k.indUtcLod = t.indLodPlain;
  k.indAddPrev = t.indAddPrevious;
  return k;
}

ColorChannelKey channel_key(const ColorChannel& c) {
  ColorChannelKey k;
  k.matSrc = c.materialSource;
  // With lighting off the other selections stay at their defaults, so unlit channels that differ
  // only in those yield one key.
  if (c.lightingEnabled != 0) {
    k.ambSrc = c.ambientSource;
    k.diffuseFn = c.diffuseFunction;
    k.attnFn = c.attenuationFunction;
    k.lightingEnabled = 1;
  }
  return k;
}

uint32_t fold_blend_factor(uint32_t factor, bool hasAlpha) {
  if (hasAlpha) return factor;
  // Without stored alpha, destination alpha (6) becomes the factor one (1) and its inverse (7)
  // becomes zero (0).
  if (factor == 6) return 1;  // destination alpha reads as one
  if (factor == 7) return 0;
  return factor;
}

uint32_t expansion_of(uint32_t primitive) {
  switch (primitive) {
    case 0xA8: return 1;
    case 0xB0: return 2;
    case 0xB8: return 3;
    default: return 0;
  }
}

}  // namespace
}  // namespace nimbus::gx

namespace nimbus::gfx {

using namespace nimbus::gx;

void populate_pipeline_config(PipelineConfig& out, uint32_t primitive, uint32_t vertexFormat) {
  const DecodedGXState& s = decoded_state();
  PipelineConfig c;
  ShaderKey& k = c.shader;
  k.fogType = static_cast<uint8_t>(s.fogType);
  if (s.fogRangeEnabled != 0) k.drawFlags |= kDrawFogRange;

  uint32_t offset = 0;
  for (uint32_t a = 0; a <= kAttrTex7; ++a) {
    const uint32_t t = s.vertexDesc[a];
    if (t == kNone) continue;
    if (t > kIndex16) log_fatal(kPipelineConfigLog, "populate_pipeline_config: Invalid vertex type {}", attr_type_text(t));
    const AttrFormat& f = s.vertexFormats[vertexFormat & 7][a];
    VertexAttrKey& e = k.attributes[a];
    e.type = static_cast<uint8_t>(t);
    e.count = static_cast<uint8_t>(comp_cnt_count(a, f.count));
    e.compType = static_cast<uint8_t>(f.type);
    // Offsets follow attribute order: a direct position of three floats takes bytes 0-11, a 16-bit
    // normal index then sits at 12 and the next attribute at 14.
    e.offset = static_cast<uint8_t>(offset);
    e.stride = 0;
    e.frac = f.fraction;
    // The key's default is 1, so a direct attribute needs this explicit 0; an indexed one takes
    // its array's flag below.
    e.littleEndian = 0;
    e.nbt3 = a == kAttrNrm && f.count == 2 ? 1 : 0;
    if (t == kDirect) {
      offset += e.count * comp_type_size(a, f.type);
    } else {
      // NBT3 normals carry three separate indices, so the 16-bit form takes 6 bytes and the 8-bit
      // form 3.
      offset += (t == kIndex8 ? 1u : 2u) * (e.nbt3 != 0 ? 3u : 1u);
      e.stride = s.arrays[a].stride;
      e.littleEndian = s.arrays[a].littleEndian;
    }
  }
  k.vertexStride = static_cast<uint8_t>(offset);
  k.drawFlags |= static_cast<uint8_t>(expansion_of(primitive));

  for (uint32_t t = 0; t < 4; ++t) {
    k.tevSwapTables[t] = {s.swapTables[t][0], s.swapTables[t][1], s.swapTables[t][2], s.swapTables[t][3]};
  }
  // Bounded by the key's 16 slots; slots past the count keep their defaults, so old settings of
  // idle stages do not reach the key.
  const uint32_t stages = s.tevStageCount <= 16 ? s.tevStageCount : 16;
  for (uint32_t i = 0; i < stages; ++i) k.tevStages[i] = stage_key(s.tevStages[i]);
  k.tevStageCount = stages;
  const uint32_t indStages = s.indStageCount <= 4 ? s.indStageCount : 4;
  for (uint32_t i = 0; i < indStages; ++i) {
    const IndStage& st = s.indStages[i];
    k.indirectStages[i] = {st.texCoord, st.texMap, st.scaleS, st.scaleT};
  }
  k.indirectStageCount = indStages;
  for (uint32_t i = 0; i < 4; ++i) k.colorChannels[i] = channel_key(s.channels[i]);
  const uint32_t gens = s.texGenCount <= 8 ? s.texGenCount : 8;
  for (uint32_t i = 0; i < gens; ++i) {
    const TexGen& g = s.texGens[i];
    TexGenKey& e = k.texGens[i];
    e.type = g.type;
    e.source = g.source;
    e.matrix = g.matrix;
    e.postMatrix = g.postMatrix;
    e.normalize = g.normalize;
    e.embossSource = g.embossSource;
  }
  if (s.alphaComp0 != 7 || s.alphaComp1 != 7) {
    k.alphaCompare = {s.alphaComp0, s.alphaRef0, s.alphaOp, s.alphaComp1, s.alphaRef1};
  }

  // Lines and points lose the cull setting, which also sends them to the A set of depth bias
  // values below.
  c.cullMode = k.expansion_mode() != 0 ? 0 : s.cullMode;
  // Culling the front leaves back faces to draw, which take the B bias; the other modes use A.
  const bool front = c.cullMode == 1;
  c.depthBiasConstant = front ? s.depthBias.constantB : s.depthBias.constantA;
  c.depthBiasSlope = front ? s.depthBias.slopeB : s.depthBias.slopeA;
  c.depthBiasClamp = bits_to_float(s.depthBias.clamp);
  const bool hasAlpha = s.pixelFormat == 1;
  c.alphaWrite = hasAlpha && s.alphaUpdateEnabled != 0 ? 1 : 0;
  c.blendSrcFactor = fold_blend_factor(s.blendSrcFactor, hasAlpha);
  c.blendDstFactor = fold_blend_factor(s.blendDstFactor, hasAlpha);
  // A constant left set while alpha is not written is replaced by the none value, so it cannot
  // split otherwise equal keys.
  c.dstAlpha = c.alphaWrite != 0 && s.dstAlpha != -1 ? (s.dstAlpha != 0 ? 255u : 0u) : 0xFFFFFFFFu;
  c.depthFunc = s.depthFunc;
  c.blendMode = s.blendMode;
  c.logicOp = s.logicOp;
  c.depthTest = s.depthTestEnabled;
  c.depthWrite = s.depthUpdateEnabled;
  c.colorWrite = s.colorUpdateEnabled;
  out = c;
}

}  // namespace nimbus::gfx
