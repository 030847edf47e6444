// The GX command stream: opcodes, primitive kinds, private subcommand ids, the register numbers
// that writers and the decoder share, big-endian access, and the text forms of the enumerations
// that diagnostics print. The stream has no header or padding; every multi-byte field is
// big-endian except the indices of GX_NIMBUS_DRAW_INDEXED (host order).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace nimbus::gx {

// Opcodes as written; the decoder classifies by opcode & 0xF8.
enum Opcode : uint8_t {
  kOpNop = 0x00,
  kOpLoadCP = 0x08,
  kOpLoadXF = 0x10,
  kOpLoadIndexedPos = 0x20,    // GX_POS_MTX_ARRAY
  kOpLoadIndexedNrm = 0x28,    // GX_NRM_MTX_ARRAY
  kOpLoadIndexedTex = 0x30,    // GX_TEX_MTX_ARRAY
  kOpLoadIndexedLight = 0x38,  // GX_LIGHT_ARRAY
  kOpCallDisplayList = 0x40,
  kOpInvalidateVertexCache = 0x48,
  kOpNimbus = 0x50,
  kOpLoadBP = 0x61,
  kOpFirstPrimitive = 0x80,
};

// Primitive kinds (opcode & 0xF8); the low three bits select the vertex format.
enum Primitive : uint8_t {
  kQuads = 0x80,
  kTriangles = 0x90,
  kTriangleStrip = 0x98,
  kTriangleFan = 0xA0,
  kLines = 0xA8,
  kLineStrip = 0xB0,
  kPoints = 0xB8,
};

// Whether the GPU path draws this primitive kind (0x88 and 0xC0 and above it does not).
constexpr bool supported_primitive(uint32_t kind) { return kind >= kQuads && kind <= kPoints && kind != 0x88; }

// Private subcommands: opcode 0x50, a 16-bit id, then the payload.
enum NimbusCommand : uint16_t {
  GX_NIMBUS_SET_VIEWPORT = 0x0001,
  GX_NIMBUS_SET_SCISSOR = 0x0002,
  GX_NIMBUS_LOAD_PROJECTION = 0x0003,
  GX_NIMBUS_LOAD_ARRAYBASE = 0x0010,  // 0x0010 + (attribute - 9), up to 0x001F
  GX_NIMBUS_PUSH_DEBUG_GROUP = 0x0020,
  GX_NIMBUS_POP_DEBUG_GROUP = 0x0021,
  GX_NIMBUS_INSERT_DEBUG_MARKER = 0x0022,
  GX_NIMBUS_LOAD_TEXOBJ = 0x0030,
  GX_NIMBUS_LOAD_TLUT = 0x0031,
  GX_NIMBUS_RELEASE_TEXOBJ = 0x0032,
  GX_NIMBUS_RELEASE_TLUT = 0x0033,
  GX_NIMBUS_INVALIDATE_TEXTURE_MEMORY = 0x0034,
  GX_NIMBUS_SET_COPY_SOURCE = 0x0035,
  GX_NIMBUS_SET_COPY_TARGET = 0x0036,
  GX_NIMBUS_SET_COPY_DESTINATION = 0x0037,
  GX_NIMBUS_BEGIN_OFFSCREEN = 0x0039,
  GX_NIMBUS_END_OFFSCREEN = 0x003A,
  GX_NIMBUS_SET_COPY_FILTER = 0x003B,
  GX_NIMBUS_DRAW_SIZED = 0x0040,
  GX_NIMBUS_DRAW_INDEXED = 0x0041,
  GX_NIMBUS_SET_DEPTH_BIAS = 0x1000,
};

// Vertex attributes (GXAttr). 21-24 name array slots only.
enum Attr : uint32_t {
  kAttrPosNrmMtxIdx = 0,
  kAttrTex0MtxIdx = 1,
  kAttrPos = 9,
  kAttrNrm = 10,
  kAttrClr0 = 11,
  kAttrClr1 = 12,
  kAttrTex0 = 13,
  kAttrTex7 = 20,
  kAttrPosMtxArray = 21,
  kAttrNrmMtxArray = 22,
  kAttrTexMtxArray = 23,
  kAttrLightArray = 24,
  kAttrNbt = 25,
  kAttrNull = 255,
};
inline constexpr uint32_t kAttrCount = 26;

// Attribute input types (GXAttrType).
enum AttrType : uint32_t { kNone = 0, kDirect = 1, kIndex8 = 2, kIndex16 = 3 };

// Registers whose numbers several parts share.
namespace bp {
inline constexpr uint32_t kGenMode = 0x00;
inline constexpr uint32_t kIndMask = 0x0F;
inline constexpr uint32_t kIndCmd0 = 0x10;
inline constexpr uint32_t kScissorTL = 0x20;
inline constexpr uint32_t kScissorBR = 0x21;
inline constexpr uint32_t kLinePointSize = 0x22;
inline constexpr uint32_t kIndScale0 = 0x25;
inline constexpr uint32_t kIndScale1 = 0x26;
inline constexpr uint32_t kIndRefs = 0x27;
inline constexpr uint32_t kTevOrder0 = 0x28;
inline constexpr uint32_t kSuScale0 = 0x30;
inline constexpr uint32_t kZMode = 0x40;
inline constexpr uint32_t kBlendMode = 0x41;
inline constexpr uint32_t kDstAlpha = 0x42;
inline constexpr uint32_t kPixelControl = 0x43;
inline constexpr uint32_t kFieldMask = 0x44;
inline constexpr uint32_t kDrawDone = 0x45;
inline constexpr uint32_t kClearAR = 0x4F;
inline constexpr uint32_t kClearGB = 0x50;
inline constexpr uint32_t kClearZ = 0x51;
inline constexpr uint32_t kCopyExecute = 0x52;
inline constexpr uint32_t kTlutLoadSource = 0x64;
inline constexpr uint32_t kTlutLoad = 0x65;
inline constexpr uint32_t kFieldMode = 0x68;
inline constexpr uint32_t kTevColorEnv0 = 0xC0;
inline constexpr uint32_t kTevReg0 = 0xE0;
inline constexpr uint32_t kFogRange = 0xE8;
inline constexpr uint32_t kFogRangeTable0 = 0xE9;
inline constexpr uint32_t kFogA = 0xEE;
inline constexpr uint32_t kFogBMantissa = 0xEF;
inline constexpr uint32_t kFogBExponent = 0xF0;
inline constexpr uint32_t kFogType = 0xF1;
inline constexpr uint32_t kFogColor = 0xF2;
inline constexpr uint32_t kAlphaCompare = 0xF3;
inline constexpr uint32_t kZTexBias = 0xF4;
inline constexpr uint32_t kZTexMode = 0xF5;
inline constexpr uint32_t kTevKSel0 = 0xF6;
inline constexpr uint32_t kWriteMask = 0xFE;
// Scissor and fog-range coordinates carry this offset; the viewport registers use 340.
inline constexpr int32_t kScissorOffset = 342;
inline constexpr float kViewportOffset = 340.0f;
}  // namespace bp

namespace cp {
inline constexpr uint32_t kMatIndexA = 0x30;
inline constexpr uint32_t kMatIndexB = 0x40;
inline constexpr uint32_t kVcdLo = 0x50;
inline constexpr uint32_t kVcdHi = 0x60;
inline constexpr uint32_t kVatA = 0x70;
inline constexpr uint32_t kVatB = 0x80;
inline constexpr uint32_t kVatC = 0x90;
inline constexpr uint32_t kArrayBase = 0xA0;
inline constexpr uint32_t kArrayStride = 0xB0;
}  // namespace cp

namespace xf {
inline constexpr uint32_t kPosMatrices = 0x000;
inline constexpr uint32_t kTexMatrices = 0x078;
inline constexpr uint32_t kNrmMatrices = 0x400;
inline constexpr uint32_t kPostMatrices = 0x500;
inline constexpr uint32_t kLights = 0x600;
inline constexpr uint32_t kRegisters = 0x1000;
inline constexpr uint32_t kClipping = 0x1005;
inline constexpr uint32_t kVertexSpec = 0x1008;
inline constexpr uint32_t kChannelCount = 0x1009;
inline constexpr uint32_t kAmbient0 = 0x100A;
inline constexpr uint32_t kMaterial0 = 0x100C;
inline constexpr uint32_t kChannelControl0 = 0x100E;
inline constexpr uint32_t kInvalidate = 0x1012;
inline constexpr uint32_t kMatIndexA = 0x1018;
inline constexpr uint32_t kMatIndexB = 0x1019;
inline constexpr uint32_t kViewport = 0x101A;
inline constexpr uint32_t kProjection = 0x1020;
inline constexpr uint32_t kTexGenCount = 0x103F;
inline constexpr uint32_t kTexGen0 = 0x1040;
inline constexpr uint32_t kPostTexGen0 = 0x1050;
inline constexpr uint32_t kLastRegister = 0x1057;
inline constexpr uint32_t kRegisterCount = kLastRegister - kRegisters + 1;  // 88
// Viewport depth and the projection's far plane are in units of the 24-bit depth range.
inline constexpr float kDepthRange = 16777215.0f;
}  // namespace xf

// ---- Big-endian access ---------------------------------------------------------------------------

inline uint16_t load_be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t load_be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
inline uint64_t load_be64(const uint8_t* p) { return uint64_t{load_be32(p)} << 32 | load_be32(p + 4); }
inline float bits_to_float(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}
inline uint32_t float_to_bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}
// An RGBA8 word (red in the top byte) as four bytes r, g, b, a.
inline uint32_t rgba_word(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t{r} << 24 | uint32_t{g} << 16 | uint32_t{b} << 8 | a;
}

// ---- Text forms ----------------------------------------------------------------------------------

// The name of a value, or the enumeration's fallback such as "GXAttr(42)".
std::string attr_text(uint32_t attr);
std::string channel_text(uint32_t channel);
std::string comp_cnt_text(uint32_t count);
std::string comp_type_text(uint32_t type);

}  // namespace nimbus::gx
