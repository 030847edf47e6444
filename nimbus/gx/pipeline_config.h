// The key of one GX render pipeline: everything of the decoded GX state that changes the generated
// shader or the fixed-function state, with the vertex layout of the draw. Hashed, compared and
// stored as raw bytes, so every byte is defined: no implicit padding, unused fields at their
// defaults, and two states that draw alike give identical bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace nimbus::gx {

inline constexpr uint32_t kPipelineConfigVersion = 14;

struct VertexAttrKey {
  uint8_t type = 0;  // GX_NONE, GX_DIRECT, GX_INDEX8, GX_INDEX16
  uint8_t count = 0xFF;
  uint8_t compType = 0xFF;
  uint8_t offset = 0;
  uint8_t stride = 0;
  uint8_t frac = 0;
  uint8_t littleEndian = 1;
  uint8_t nbt3 = 0;
};

struct TevSwapTable {
  uint32_t red = 0, green = 1, blue = 2, alpha = 3;
};

struct TevStageKey {
  uint32_t colorA = 15, colorB = 15, colorC = 15, colorD = 15;
  uint32_t alphaA = 7, alphaB = 7, alphaC = 7, alphaD = 7;
  uint32_t colorOp = 0, colorBias = 0, colorScale = 0, colorReg = 0;
  uint8_t colorClamp = 1;
  uint8_t pad0[3] = {};
  uint32_t alphaOp = 0, alphaBias = 0, alphaScale = 0, alphaReg = 0;
  uint8_t alphaClamp = 1;
  uint8_t pad1[3] = {};
  uint32_t konstColorSel = 0;
  uint32_t konstAlphaSel = 0;
  uint32_t texCoord = 0xFF;
  uint32_t texMap = 0xFF;
  uint32_t channel = 0xFF;
  uint32_t rasSwap = 0;
  uint32_t texSwap = 0;
  uint32_t indStage = 0;
  uint32_t indFormat = 0;
  uint32_t indBias = 0;
  uint32_t indAlphaSel = 0;
  uint32_t indMatrix = 0;
  uint32_t indWrapS = 0;
  uint32_t indWrapT = 0;
  uint8_t indUtcLod = 0;
  uint8_t indAddPrev = 0;
  uint8_t pad2[2] = {};
};

struct ColorChannelKey {
  uint32_t matSrc = 0;
  uint32_t ambSrc = 0;
  uint32_t diffuseFn = 0;
  uint32_t attnFn = 2;
  uint8_t lightingEnabled = 0;
  uint8_t pad[3] = {};
};

struct TexGenKey {
  uint32_t type = 1;         // GX_TG_MTX2x4
  uint32_t source = 21;      // no source
  uint32_t matrix = 60;      // GX_IDENTITY
  uint32_t postMatrix = 125; // GX_PTIDENTITY
  uint8_t normalize = 0;
  uint8_t embossSource = 0;
  uint8_t pad[2] = {};
};

struct AlphaCompareKey {
  uint32_t comp0 = 7;  // GX_ALWAYS
  uint32_t ref0 = 0;
  uint32_t op = 0;
  uint32_t comp1 = 7;
  uint32_t ref1 = 0;
};

struct IndirectStageKey {
  uint32_t texCoord = 0, texMap = 0, scaleS = 0, scaleT = 0;
};

// Bits of ShaderKey::drawFlags.
inline constexpr uint8_t kDrawExpansionMask = 3;  // 1 lines, 2 line strip, 3 points
inline constexpr uint8_t kDrawFogRange = 4;

struct ShaderKey {
  uint8_t fogType = 0;
  uint8_t vertexStride = 0;
  uint8_t drawFlags = 0;
  uint8_t pad0 = 0;
  VertexAttrKey attributes[26]{};
  TevSwapTable tevSwapTables[4]{};
  TevStageKey tevStages[16]{};
  uint32_t tevStageCount = 0;
  ColorChannelKey colorChannels[4]{};  // colour 0, colour 1, alpha 0, alpha 1
  TexGenKey texGens[8]{};
  AlphaCompareKey alphaCompare{};
  IndirectStageKey indirectStages[4]{};
  uint32_t indirectStageCount = 0;

  uint32_t expansion_mode() const { return drawFlags & kDrawExpansionMask; }
};

struct PipelineConfig {
  uint32_t version = kPipelineConfigVersion;
  uint32_t tag = 1;
  ShaderKey shader{};
  uint32_t depthFunc = 0;
  uint32_t cullMode = 0;  // 0 none, 1 front, 2 back, 3 all
  uint32_t blendMode = 0;
  uint32_t blendSrcFactor = 0;
  uint32_t blendDstFactor = 0;
  uint32_t logicOp = 0;
  uint32_t dstAlpha = 0xFFFFFFFF;
  float depthBiasConstant = 0.0f;
  float depthBiasSlope = 0.0f;
  float depthBiasClamp = 0.0f;
  uint8_t depthTest = 0;
  uint8_t depthWrite = 0;
  uint8_t alphaWrite = 0;
  uint8_t colorWrite = 0;
};

static_assert(sizeof(VertexAttrKey) == 8);
static_assert(sizeof(TevSwapTable) == 16);
static_assert(sizeof(TevStageKey) == 132);
static_assert(sizeof(ColorChannelKey) == 20);
static_assert(sizeof(TexGenKey) == 20);
static_assert(sizeof(AlphaCompareKey) == 20);
static_assert(sizeof(IndirectStageKey) == 16);
static_assert(sizeof(ShaderKey) == 2720);
static_assert(sizeof(PipelineConfig) == 2772);
static_assert(offsetof(ShaderKey, attributes) == 4 && offsetof(ShaderKey, tevSwapTables) == 212 &&
              offsetof(ShaderKey, tevStages) == 276 && offsetof(ShaderKey, tevStageCount) == 2388 &&
              offsetof(ShaderKey, colorChannels) == 2392 && offsetof(ShaderKey, texGens) == 2472 &&
              offsetof(ShaderKey, alphaCompare) == 2632 && offsetof(ShaderKey, indirectStages) == 2652 &&
              offsetof(ShaderKey, indirectStageCount) == 2716);
static_assert(offsetof(PipelineConfig, shader) == 8 && offsetof(PipelineConfig, depthFunc) == 2728 &&
              offsetof(PipelineConfig, dstAlpha) == 2752 && offsetof(PipelineConfig, depthTest) == 2768 &&
              offsetof(PipelineConfig, colorWrite) == 2771);
// Every byte belongs to a field: equal states give equal bytes.
static_assert(std::has_unique_object_representations_v<ShaderKey>);
static_assert(std::is_trivially_copyable_v<PipelineConfig>);

}  // namespace nimbus::gx

namespace nimbus::gfx {

// Overwrites the whole record from the decoded GX state for a draw of this primitive opcode
// (0x80 .. 0xB8) in this vertex format (0-7). FIFO processor thread.
void populate_pipeline_config(gx::PipelineConfig& config, uint32_t primitive, uint32_t vertexFormat);

}  // namespace nimbus::gfx
