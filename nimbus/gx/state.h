// The decoded GX state: the processor side's picture of the graphics registers, in GX API terms,
// with the raw register files, the register handlers that fill it, and the dirty bits that tell
// the draw path what to rebuild. Handlers run only when a register's value changes.
//
// Threads: written and read only on the FIFO processor thread (and by the graphics core's frame
// begin and end, which run while the processor is idle after a flush); no lock.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>

#include "nimbus/gx/objects.h"
#include "nimbus/gx/stream.h"

namespace nimbus::gx {

// Bits of DecodedGXState::dirty.
inline constexpr uint8_t kDirtyPipeline = 1;
inline constexpr uint8_t kDirtyTextures = 2;
inline constexpr uint8_t kDirtyUniforms = 4;
inline constexpr uint8_t kDirtyDraw = 8;  // matrix index or arrays: stops draws from merging

struct MatrixSlot {
  float pos[3][4];
  float nrm[3][4];  // the fourth column stays 0
};

struct ColorChannel {
  uint32_t materialSource = 0;
  uint32_t ambientSource = 0;
  uint32_t diffuseFunction = 0;
  uint32_t attenuationFunction = 2;
  uint8_t lightingEnabled = 0;
};

struct ChannelColors {
  float material[4] = {};
  float ambient[4] = {};
  uint32_t lightMask = 0;
};

// The shader's Light structure, copied verbatim into the uniform block.
struct Light {
  float position[3] = {};
  float pad0 = 0;
  float direction[3] = {};
  float pad1 = 0;
  float color[4] = {};
  float angleAtt[3] = {};
  float pad2 = 0;
  float distAtt[3] = {};
  float pad3 = 0;
};
static_assert(sizeof(Light) == 80);

struct TevStage {
  uint32_t colorA = 15, colorB = 15, colorC = 15, colorD = 15;
  uint32_t alphaA = 7, alphaB = 7, alphaC = 7, alphaD = 7;
  uint32_t colorOp = 0, colorBias = 0, colorScale = 0, colorOut = 0;
  uint8_t colorClamp = 1;
  uint32_t alphaOp = 0, alphaBias = 0, alphaScale = 0, alphaOut = 0;
  uint8_t alphaClamp = 1;
  uint32_t konstColorSel = 0;
  uint32_t konstAlphaSel = 0;
  uint32_t texCoord = 255;
  uint32_t texMap = 255;
  uint32_t channel = 255;
  uint32_t rasSwap = 0;
  uint32_t texSwap = 0;
  uint32_t indStage = 0;
  uint32_t indFormat = 0;
  uint32_t indBias = 0;
  uint32_t indAlphaSel = 0;
  uint32_t indMatrix = 0;
  uint32_t indWrapS = 0;
  uint32_t indWrapT = 0;
  uint8_t indLodPlain = 0;
  uint8_t indAddPrevious = 0;
};

// A TLUT name's binding: GXTlutObject's fields and the released flag.
struct TlutBinding {
  uint32_t tlutWord = 0;
  uint32_t loadWord = 0;
  uint16_t entryCount = 0;
  void* data = nullptr;
  uint32_t format = 0;
  uint32_t id = 0;
  uint32_t dataGeneration = 0;
  uint8_t flags = 0;  // bit 7: released
};

struct TexGen {
  uint32_t type = 1;     // GX_TG_MTX2x4
  uint32_t source = 21;  // names no source
  uint32_t matrix = 60;  // GX_IDENTITY
  uint32_t postMatrix = 125;  // GX_PTIDENTITY
  uint8_t normalize = 0;
  uint8_t embossSource = 0;
};

struct TexCoordScale {
  uint16_t scaleS = 0;
  uint16_t scaleT = 0;
  uint8_t rangeBiasS = 0, rangeBiasT = 0;
  uint8_t cylWrapS = 0, cylWrapT = 0;
  uint8_t lineOffset = 0, pointOffset = 0;
};

struct AttrFormat {
  uint32_t count = 0;
  uint32_t type = 0;
  uint8_t fraction = 0;
};

struct IndStage {
  uint32_t texCoord = 0, texMap = 0, scaleS = 0, scaleT = 0;
};

struct IndMatrix {
  float m[6] = {};  // pairs of the three register parts: (m[2k], m[2k+1]) is column k
  int8_t scaleExponent = 0;
  uint8_t scaleBits = 0;
};

struct VertexArray {
  uint64_t base = 0;  // host address named by the stream
  uint32_t size = 0;
  uint8_t stride = 0;
  uint8_t littleEndian = 1;
  uint64_t uploaded = 0;  // this frame's storage range (offset | size << 32); 0 = not uploaded
};

struct DepthBias {
  float constantA = 0, slopeA = 0, constantB = 0, slopeB = 0;
  uint32_t clamp = 0;  // float bits
};

struct CopyParameters {
  uint32_t source[4] = {};  // left, top, width, height
  uint32_t format = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t targetSet = 0;
  uint32_t filter = 0;
  uint64_t destination = 0;
};

constexpr std::array<uint32_t, 256> initial_bp_registers() {
  std::array<uint32_t, 256> regs{};
  regs[0xFE] = 0xFFFFFF;
  return regs;
}

inline GXTextureObject empty_texture_binding() {
  GXTextureObject t{};
  t.image0 = 0xFFFFFFFF;
  t.format = 0xFFFFFFFF;
  return t;
}

// On cache lines of its own (the processor writes it at every command; the game thread's globals
// that the linker may place beside it are written at every draw).
struct alignas(64) DecodedGXState {
  MatrixSlot matrices[10]{};
  uint32_t currentMatrix = 0;
  float projection[4][4]{};
  uint32_t projectionType = 0;

  uint32_t fogType = 0;
  float fogParamA = 0.0f, fogParamB = 0.5f, fogParamC = 0.0f;
  float fogRgba[4]{};
  uint16_t fogRangeTable[10]{};
  int16_t fogRangeCenter = 0;
  uint8_t fogRangeEnabled = 0;
  uint32_t fogParamARaw = 0, fogParamBMantissa = 0, fogParamBExponent = 0;

  uint32_t cullMode = 2;
  uint8_t lineWidth = 0, pointSize = 0;
  uint32_t lineTexOffset = 0, pointTexOffset = 0;
  uint8_t fieldFlag = 0;

  uint32_t blendMode = 0, blendSrcFactor = 4, blendDstFactor = 5, logicOp = 0;
  uint32_t depthFunc = 3;
  float clearColor[4] = {0, 0, 0, 1.0f};
  uint32_t clearDepth = 0xFFFFFF;
  uint32_t pixelFormat = 0, depthFormat = 0;
  uint8_t depthBeforeTex = 0;
  int32_t dstAlpha = 0;
  uint32_t alphaComp0 = 7, alphaRef0 = 0, alphaOp = 0, alphaComp1 = 7, alphaRef1 = 0;

  float tevRegs[4][4]{};
  float konstColors[4][4]{};
  ColorChannel channels[4]{};  // colour 0, colour 1, alpha 0, alpha 1
  ChannelColors channelColors[4]{};
  Light lights[8]{};
  TevStage tevStages[16]{};
  GXTextureObject textureMaps[8] = {empty_texture_binding(), empty_texture_binding(), empty_texture_binding(),
                                    empty_texture_binding(), empty_texture_binding(), empty_texture_binding(),
                                    empty_texture_binding(), empty_texture_binding()};
  TlutBinding tluts[20]{};
  float texMatrices[10][3][4]{};
  float postMatrices[20][3][4]{};
  TexGen texGens[8]{};
  TexCoordScale texCoordScales[8]{};
  uint32_t vertexDesc[26]{};
  AttrFormat vertexFormats[8][26]{};
  uint32_t swapTables[4][4] = {{0, 1, 2, 3}, {0, 0, 0, 3}, {1, 1, 1, 3}, {2, 2, 2, 3}};
  IndStage indStages[4]{};
  IndMatrix indMatrices[3]{};
  VertexArray arrays[26]{};
  uint8_t depthTestEnabled = 1, depthUpdateEnabled = 1, colorUpdateEnabled = 1, alphaUpdateEnabled = 1;
  uint8_t colorChannelCount = 0, indStageCount = 0, tevStageCount = 0, texGenCount = 0;
  DepthBias depthBias{};
  CopyParameters copy{};
  uint32_t cachedVertexSize = 0;
  uint32_t cachedVertexFormat = 8;  // 8: nothing cached
  uint8_t dirty = 15;

  // The last whole word per BP register; entry 0xFE holds the mask of the next BP write.
  std::array<uint32_t, 256> bpRegs = initial_bp_registers();
  std::bitset<256> bpWritten;
  std::array<uint32_t, 256> cpRegs{};
  std::bitset<256> cpWritten;
  std::array<uint32_t, 88> xfRegs{};  // XF 0x1000-0x1057
  std::bitset<88> xfWritten;

  // Register handlers run since start, for diagnostics of change detection.
  uint64_t handlerRuns = 0;
};

// The process-wide record, with its start-up values from static construction.
DecodedGXState& decoded_state();

// Register writes as the decoder hands them over.
void write_bp(uint32_t word);
void write_cp(uint8_t reg, uint32_t value);
// words: count big-endian words (header >> 16) + 1 of them.
void write_xf(uint32_t header, std::span<const uint8_t> words);
// Whether a one-word XF write to `address` is a register write of its own: a register, and not one
// of the viewport and projection groups, which apply only whole.
constexpr bool xf_single_register(uint32_t address) {
  return address >= xf::kRegisters && address <= xf::kLastRegister &&
         (address < xf::kViewport || address > xf::kProjection + 6);
}
// One XF register word, for an address that xf_single_register accepts: what write_xf does with it.
void write_xf_register(uint32_t address, uint32_t value);
// Transform memory: each word goes by its own address (matrix slot = offset / 12, normal matrices by
// 9, lights by 16); words outside the modelled ranges are dropped. swap: the words are big-endian.
// True when any word landed in modelled memory.
bool write_xf_memory(uint32_t address, const uint8_t* words, uint32_t count, bool swap);

// 0 for GX_COLOR0, GX_ALPHA0, GX_COLOR0A0; 1 for GX_COLOR1, GX_ALPHA1, GX_COLOR1A1; fatal above 5.
uint32_t channel_index(uint32_t channel);

// Sets bit 7 of every texture map (TLUT binding) that holds the released id, so that loading the
// same object again counts as a change.
void mark_texture_released(uint32_t id);
void mark_tlut_released(uint32_t id);

// The per-frame upload ranges of every vertex array (the storage buffer is per frame).
void clear_array_uploads();

// State updates of the private subcommands; each compares first and changes nothing (no dirty
// bit) when the values equal the stored ones.
struct TextureLoad {
  uint32_t map;
  uint64_t imageData;
  uint32_t width, height, format, tlutName;
  uint8_t mipmap;
  uint32_t id, dataGeneration;
};
void load_texture_binding(const TextureLoad& load);
struct TlutLoad {
  uint32_t name;
  uint64_t data;
  uint32_t format;
  uint16_t entryCount;
  uint32_t id, dataGeneration;
};
void load_tlut_binding(const TlutLoad& load);
void load_array_base(uint32_t slot, uint64_t base, uint32_t size, bool littleEndian);
// Sixteen words, row by row; makes the next XF projection write apply even when equal.
void load_projection(const uint32_t words[16]);
void set_depth_bias(const DepthBias& bias);

}  // namespace nimbus::gx
