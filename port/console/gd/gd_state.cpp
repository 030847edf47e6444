// The display-list writer's state writers: TEV, pixel engine, geometry, lights and transforms, all
// through the command writers of gd.cpp and the register encoders the GX API shares.
#include <cstring>

#include "nimbus/gx/encode.h"
#include "nimbus/gx/stream.h"
#include "nimbus/log.h"
#include "port/console/gd/gd.h"

namespace encode = nimbus::gx::encode;
using nimbus::gx::rgba_word;

namespace {

void WriteBP(std::uint32_t reg, std::uint32_t value) { GDWriteBPCommand(reg << 24 | value); }
void WriteMask(std::uint32_t mask) { WriteBP(nimbus::gx::bp::kWriteMask, mask); }

void WriteFloats(std::uint16_t address, std::initializer_list<float> values) {
  GDWriteXFHeader(address, static_cast<std::uint8_t>(values.size()));
  for (float v : values) GDWriteF32(v);
}

std::uint32_t ColorWord(GXColor c) { return rgba_word(c.r, c.g, c.b, c.a); }

std::uint16_t LightBase(std::uint32_t lightMask) {
  return static_cast<std::uint16_t>(nimbus::gx::xf::kLights + GDLightOffset(lightMask));
}

// Both calculations of a TEV stage share the combine fields.
std::uint32_t CombineBits(std::uint32_t op, std::uint32_t bias, std::uint32_t scale, std::uint32_t clamp,
                          std::uint32_t destination) {
  return encode::tev_combine_bits(op, bias, scale, clamp, destination);
}

void WriteColorWords(const encode::ColorRegisterWords& w, int blueGreenCopies) {
  GDWriteBPCommand(w.redAlpha);
  for (int i = 0; i < blueGreenCopies; ++i) GDWriteBPCommand(w.blueGreen);
}

[[noreturn]] void Unsupported(const char* message) {
  nimbus::log_fatal(nimbus::Logger{"nimbus::gd"}, "{}", message);
}

std::uint32_t TexMatrixWords(std::uint32_t id, std::uint32_t type) { return type == 1 && id < 64 ? 8 : 12; }

}  // namespace

// ---- TEV ------------------------------------------------------------------------------------------

void GDWriteTevColorCalc(std::uint32_t stage, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                         std::uint32_t op, std::uint32_t bias, std::uint32_t scale, std::uint32_t clamp,
                         std::uint32_t destination) {
  WriteBP(nimbus::gx::bp::kTevColorEnv0 + 2 * stage,
          d | c << 4 | b << 8 | a << 12 | CombineBits(op, bias, scale, clamp, destination));
}

void GDWriteTevAlphaCalc(std::uint32_t stage, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                         std::uint32_t op, std::uint32_t bias, std::uint32_t scale, std::uint32_t clamp,
                         std::uint32_t destination, std::uint32_t rasSwap, std::uint32_t texSwap) {
  WriteBP(nimbus::gx::bp::kTevColorEnv0 + 1 + 2 * stage, rasSwap | texSwap << 2 | d << 4 | c << 7 | b << 10 |
                                                             a << 13 | CombineBits(op, bias, scale, clamp, destination));
}

void GDWriteTevPreset(std::uint32_t stage, std::uint32_t mode) {
  encode::TevPresetInputs in;
  if (!encode::tev_preset_inputs(stage, mode, in)) return;
  GDWriteTevColorCalc(stage, in.color[0], in.color[1], in.color[2], in.color[3], 0, 0, 0, 1, 0);
  GDWriteTevAlphaCalc(stage, in.alpha[0], in.alpha[1], in.alpha[2], in.alpha[3], 0, 0, 0, 1, 0, 0, 0);
}

void GDWriteTevColorRegister(std::uint32_t id, GXColor color) {
  WriteColorWords(encode::tev_color_words(id, color.r, color.g, color.b, color.a), 3);
}

void GDWriteTevColorRegisterS10(std::uint32_t id, GXColorS10 color) {
  WriteColorWords(encode::tev_color_words(id, color.r, color.g, color.b, color.a), 3);
}

void GDWriteTevKonstColor(std::uint32_t id, GXColor color) {
  WriteColorWords(encode::tev_konst_words(id, color.r, color.g, color.b, color.a), 1);
}

void GDWriteTevKonstSelect(std::uint32_t evenStage, std::uint32_t color0, std::uint32_t alpha0, std::uint32_t color1,
                           std::uint32_t alpha1) {
  WriteMask(0xFFFFF0);
  WriteBP(nimbus::gx::bp::kTevKSel0 + evenStage / 2, color0 << 4 | alpha0 << 9 | color1 << 14 | alpha1 << 19);
}

void GDWriteTevSwapTable(std::uint32_t table, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                         std::uint32_t alpha) {
  WriteMask(0x00000F);
  WriteBP(nimbus::gx::bp::kTevKSel0 + 2 * table, red | green << 2);
  WriteMask(0x00000F);
  WriteBP(nimbus::gx::bp::kTevKSel0 + 1 + 2 * table, blue | alpha << 2);
}

void GDWriteTevOrder(std::uint32_t evenStage, std::uint32_t coord0, std::uint32_t map0, std::uint32_t channel0,
                     std::uint32_t coord1, std::uint32_t map1, std::uint32_t channel1) {
  const auto half = [](std::uint32_t coord, std::uint32_t map, std::uint32_t channel) {
    const std::uint32_t enable = map != 0xFF && (map & 0x100) == 0;
    return (map & 7) | coord << 3 | enable << 6 | encode::tev_channel_code(channel) << 7;
  };
  WriteBP(nimbus::gx::bp::kTevOrder0 + evenStage / 2, half(coord0, map0, channel0) | half(coord1, map1, channel1) << 12);
}

void GDWriteAlphaCompare(std::uint32_t comp0, std::uint8_t ref0, std::uint32_t op, std::uint32_t comp1,
                         std::uint8_t ref1) {
  WriteBP(nimbus::gx::bp::kAlphaCompare, encode::alpha_compare_bits(comp0, ref0, op, comp1, ref1));
}

void GDWriteZTexture(std::uint32_t op, std::uint32_t format, std::uint32_t bias) {
  const std::uint32_t code = format == 0x11 ? 0 : format == 19 ? 1 : 2;
  WriteBP(nimbus::gx::bp::kZTexBias, bias & 0xFFFFFF);
  WriteBP(nimbus::gx::bp::kZTexMode, code | op << 2);
}

// ---- Pixel engine ---------------------------------------------------------------------------------

void GDWriteBlendMode(std::uint32_t type, std::uint32_t srcFactor, std::uint32_t dstFactor, std::uint32_t logicOp) {
  WriteMask(0x00FFE3);
  WriteBP(nimbus::gx::bp::kBlendMode, encode::blend_bits(type, srcFactor, dstFactor, logicOp));
}

void GDWriteBlendModeFull(std::uint32_t type, std::uint32_t srcFactor, std::uint32_t dstFactor,
                          std::uint32_t logicOp, bool colorUpdate, bool alphaUpdate, bool dither) {
  WriteBP(nimbus::gx::bp::kBlendMode, encode::blend_bits(type, srcFactor, dstFactor, logicOp) |
                                          std::uint32_t{dither} << 2 | std::uint32_t{colorUpdate} << 3 |
                                          std::uint32_t{alphaUpdate} << 4);
}

void GDWriteDepthMode(bool enable, std::uint32_t func, bool update) {
  WriteBP(nimbus::gx::bp::kZMode, encode::zmode_bits(enable, func, update));
}

void GDWriteDestinationAlpha(bool enable, std::uint8_t alpha) {
  WriteBP(nimbus::gx::bp::kDstAlpha, alpha | std::uint32_t{enable} << 8);
}

void GDWriteDrawSyncToken(std::uint16_t token) {
  WriteBP(0x48, token);
  WriteBP(0x47, token);
}

void GDWriteFog(std::uint32_t type, float startZ, float endZ, float nearZ, float farZ, GXColor color) {
  namespace bp = nimbus::gx::bp;
  const encode::FogWords f = encode::fog_words(type, startZ, endZ, nearZ, farZ);
  WriteBP(bp::kFogA, f.a);
  WriteBP(bp::kFogBMantissa, f.bMantissa);
  WriteBP(bp::kFogBExponent, f.bShift);
  WriteBP(bp::kFogType, encode::fog_type_bits(type, f.c));
  WriteBP(bp::kFogColor, std::uint32_t{color.r} << 16 | std::uint32_t{color.g} << 8 | color.b);
}

// ---- Geometry -------------------------------------------------------------------------------------

void GDWriteVertexDescriptorList(const GXVtxDescList* list) {
  namespace gx = nimbus::gx;
  std::uint32_t lo = 1u << 9;  // position direct
  std::uint32_t hi = 0;
  std::uint32_t normalKind = 0;
  std::uint32_t normalType = 0;
  for (; list->attr != gx::kAttrNull; ++list) {
    if (list->attr == gx::kAttrNrm || list->attr == gx::kAttrNbt) {
      if (list->type == gx::kNone) continue;
      normalType = list->type;
      normalKind = list->attr == gx::kAttrNrm ? 1 : 2;
    } else {
      encode::vcd_set_attr(lo, hi, list->attr, list->type);
    }
  }
  lo = (lo & ~(3u << 11)) | (normalType & 3) << 11;
  GDWriteCPRegister(gx::cp::kVcdLo, lo);
  GDWriteCPRegister(gx::cp::kVcdHi, hi);
  GDWriteXFRegister(gx::xf::kVertexSpec, encode::vertex_spec(lo, hi, normalKind));
}

void GDWriteVertexFormatList(std::uint32_t format, const GXVtxAttrFmtList* list) {
  namespace cp = nimbus::gx::cp;
  // Past format 7 the register numbers run into the other formats' words.
  if (format > 7) {
    nimbus::log(nimbus::Logger{"nimbus::gd"}, nimbus::LogLevel::Error,
                "GDWriteVertexFormatList: there is no vertex format {}; nothing written", format);
    return;
  }
  std::uint32_t vat[3] = {0x41377009, 0xC8241209, 0x04824120};
  for (; list->attr != nimbus::gx::kAttrNull; ++list) {
    encode::vat_set_attr(vat, list->attr, list->count, list->type, list->fraction);
  }
  GDWriteCPRegister(static_cast<std::uint8_t>(cp::kVatA + format), vat[0]);
  GDWriteCPRegister(static_cast<std::uint8_t>(cp::kVatB + format), vat[1]);
  GDWriteCPRegister(static_cast<std::uint8_t>(cp::kVatC + format), vat[2]);
}

void GDWriteArrayPointer(std::uint32_t attr, const void* base, std::uint32_t size, std::uint8_t stride,
                         std::uint8_t littleEndian) {
  const std::uint32_t slot = attr == nimbus::gx::kAttrNbt ? 1 : attr - nimbus::gx::kAttrPos;
  // Past slot 15 the id would name another subcommand (0x30 loads a texture from the pointer).
  if (slot > 15) {
    nimbus::log(nimbus::Logger{"nimbus::gd"}, nimbus::LogLevel::Error,
                "GDWriteArrayPointer: attribute {} names no vertex array; nothing written", attr);
    return;
  }
  GDWriteSubcommandHeader(static_cast<std::uint16_t>(nimbus::gx::GX_NIMBUS_LOAD_ARRAYBASE + slot));
  GDWriteU64(reinterpret_cast<std::uintptr_t>(base));
  GDWriteU32(size);
  GDWriteU8(littleEndian);
  GDWriteCPRegister(static_cast<std::uint8_t>(nimbus::gx::cp::kArrayStride + slot), stride);
}

void GDSetArray(std::uint32_t, std::uint32_t, std::uint8_t) { Unsupported("GDSetArray is not supported on Nimbus"); }
void GDSetArrayRaw(std::uint32_t, std::uint32_t, std::uint8_t) {
  Unsupported("GDSetArrayRaw is not supported on Nimbus");
}

void GDWriteTexCoordGen(std::uint32_t destination, std::uint32_t function, std::uint32_t source, bool normalize,
                        std::uint32_t postMatrix) {
  namespace xf = nimbus::gx::xf;
  GDWriteXFRegister(static_cast<std::uint16_t>(xf::kTexGen0 + destination),
                    encode::texgen_word(function, source, encode::Rule::DisplayList));
  GDWriteXFRegister(static_cast<std::uint16_t>(xf::kPostTexGen0 + destination),
                    std::uint32_t{normalize} << 8 | (postMatrix - 64));
}

namespace {
void WriteCounts(std::uint32_t mask, std::uint32_t genMode, std::uint32_t texGens, std::uint32_t channels) {
  WriteMask(mask);
  WriteBP(nimbus::gx::bp::kGenMode, genMode);
  GDWriteXFRegister(nimbus::gx::xf::kChannelCount, channels);
  GDWriteXFRegister(nimbus::gx::xf::kTexGenCount, texGens);
}
}  // namespace

void GDWriteGenerationCounts(std::uint32_t texGens, std::uint32_t channels, std::uint32_t tevStages) {
  WriteCounts(0x003C3F, texGens | channels << 4 | (tevStages - 1) << 10, texGens, channels);
}

void GDWriteGenerationMode(std::uint32_t texGens, std::uint32_t channels, std::uint32_t tevStages,
                           std::uint32_t indStages, std::uint32_t cullMode) {
  WriteCounts(0x07FC3F, encode::gen_mode_bits(texGens, channels, tevStages, indStages, cullMode), texGens, channels);
}

void GDWriteCullMode(std::uint32_t cullMode) {
  WriteMask(0x00C000);
  WriteBP(nimbus::gx::bp::kGenMode, encode::cull_field(cullMode) << 14);
}

void GDWriteLinePointSize(std::uint8_t lineWidth, std::uint8_t pointSize, std::uint32_t lineTexOffset,
                          std::uint32_t pointTexOffset, bool lineAspect) {
  WriteBP(nimbus::gx::bp::kLinePointSize, lineWidth | std::uint32_t{pointSize} << 8 | lineTexOffset << 16 |
                                              pointTexOffset << 19 | std::uint32_t{lineAspect} << 22);
}

void GDWriteCoplanar(bool enable) {
  WriteMask(0x080000);
  WriteBP(nimbus::gx::bp::kGenMode, std::uint32_t{enable} << 19);
}

// ---- Lights and channels --------------------------------------------------------------------------

std::uint32_t GDLightIndex(std::uint32_t lightMask) {
  return encode::light_slot(lightMask, encode::Rule::DisplayList);
}
std::uint32_t GDLightOffset(std::uint32_t lightMask) { return GDLightIndex(lightMask) * 16; }

void GDWriteLightColor(std::uint32_t lightMask, GXColor color) {
  GDWriteXFRegister(static_cast<std::uint16_t>(LightBase(lightMask) + 3), ColorWord(color));
}

void GDWriteLightAttenuation(std::uint32_t lightMask, float a0, float a1, float a2, float k0, float k1, float k2) {
  WriteFloats(static_cast<std::uint16_t>(LightBase(lightMask) + 4), {a0, a1, a2, k0, k1, k2});
}

void GDWriteLightSpot(std::uint32_t lightMask, float cutoffDegrees, std::uint32_t function) {
  const encode::Coefficients a = encode::light_spot(cutoffDegrees, function, encode::Rule::DisplayList);
  WriteFloats(static_cast<std::uint16_t>(LightBase(lightMask) + 4), {a.c0, a.c1, a.c2});
}

void GDWriteLightDistanceAttenuation(std::uint32_t lightMask, float refDistance, float refBrightness,
                                     std::uint32_t function) {
  const encode::Coefficients k = encode::light_distance(refDistance, refBrightness, function);
  WriteFloats(static_cast<std::uint16_t>(LightBase(lightMask) + 7), {k.c0, k.c1, k.c2});
}

void GDWriteLightPosition(std::uint32_t lightMask, float x, float y, float z) {
  WriteFloats(static_cast<std::uint16_t>(LightBase(lightMask) + 10), {x, y, z});
}

void GDWriteLightDirection(std::uint32_t lightMask, float x, float y, float z) {
  WriteFloats(static_cast<std::uint16_t>(LightBase(lightMask) + 13), {x, y, z});
}

void GDWriteSpecularDirectionHalf(std::uint32_t lightMask, float nx, float ny, float nz, float hx, float hy,
                                  float hz) {
  // Far away along the normal: the light is directional.
  constexpr float kFar = 1e18f;
  WriteFloats(static_cast<std::uint16_t>(LightBase(lightMask) + 10), {-nx * kFar, -ny * kFar, -nz * kFar, hx, hy, hz});
}

void GDWriteSpecularDirection(std::uint32_t lightMask, float nx, float ny, float nz) {
  const encode::Coefficients h = encode::specular_half_angle(nx, ny, nz, encode::Rule::DisplayList);
  GDWriteSpecularDirectionHalf(lightMask, nx, ny, nz, h.c0, h.c1, h.c2);
}

void GDLoadLightIndexed(std::uint16_t index, std::uint32_t lightMask) { GDWriteXFIndexedD(LightBase(lightMask), 16, index); }

void GDWriteAmbientColor(std::uint32_t channel, GXColor color) {
  GDWriteXFRegister(static_cast<std::uint16_t>(nimbus::gx::xf::kAmbient0 + (channel & 1)), ColorWord(color));
}

void GDWriteMaterialColor(std::uint32_t channel, GXColor color) {
  GDWriteXFRegister(static_cast<std::uint16_t>(nimbus::gx::xf::kMaterial0 + (channel & 1)), ColorWord(color));
}

void GDWriteChannelControl(std::uint32_t channel, bool enable, std::uint32_t ambientSource,
                           std::uint32_t materialSource, std::uint32_t lightMask, std::uint32_t diffuseFunction,
                           std::uint32_t attenuationFunction) {
  const std::uint32_t word = encode::channel_control_word(enable, ambientSource, materialSource, lightMask,
                                                          diffuseFunction, attenuationFunction);
  const auto address = static_cast<std::uint16_t>(nimbus::gx::xf::kChannelControl0 + (channel & 3));
  GDWriteXFRegister(address, word);
  if (channel == 4 || channel == 5) GDWriteXFRegister(static_cast<std::uint16_t>(address + 2), word);  // the alpha
}

// ---- Transforms -----------------------------------------------------------------------------------

void GDLoadPositionMatrix(const float m[3][4], std::uint32_t id) {
  GDWriteXFHeader(static_cast<std::uint16_t>(encode::pos_matrix_address(id)), 12);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) GDWriteF32(m[r][c]);
  }
}

void GDLoadPositionMatrixIndexed(std::uint16_t index, std::uint32_t id) {
  GDWriteXFIndexedA(static_cast<std::uint16_t>(encode::pos_matrix_address(id)), 12, index);
}

void GDLoadNormalMatrix(const float m[3][4], std::uint32_t id) {
  GDWriteXFHeader(static_cast<std::uint16_t>(encode::nrm_matrix_address(id)), 9);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) GDWriteF32(m[r][c]);
  }
}

void GDLoadNormalMatrix3x3(const float m[3][3], std::uint32_t id) {
  GDWriteXFHeader(static_cast<std::uint16_t>(encode::nrm_matrix_address(id)), 9);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) GDWriteF32(m[r][c]);
  }
}

void GDLoadNormalMatrixIndexed(std::uint16_t index, std::uint32_t id) {
  GDWriteXFIndexedB(static_cast<std::uint16_t>(encode::nrm_matrix_address(id)), 9, index);
}

// The header always announces the words that follow: a post-transform matrix passed as 2x4 still
// sends its three rows.
void GDLoadTextureMatrix(const float m[3][4], std::uint32_t id, std::uint32_t type) {
  const std::uint32_t words = TexMatrixWords(id, type);
  GDWriteXFHeader(static_cast<std::uint16_t>(encode::tex_matrix_address(id)), static_cast<std::uint8_t>(words));
  for (std::uint32_t r = 0; r < words / 4; ++r) {
    for (int c = 0; c < 4; ++c) GDWriteF32(m[r][c]);
  }
}

void GDLoadTextureMatrixIndexed(std::uint16_t index, std::uint32_t id, std::uint32_t type) {
  GDWriteXFIndexedC(static_cast<std::uint16_t>(encode::tex_matrix_address(id)),
                    static_cast<std::uint8_t>(TexMatrixWords(id, type)), index);
}

void GDWriteMatrixIndices(std::uint32_t posNrm, std::uint32_t tex0, std::uint32_t tex1, std::uint32_t tex2,
                          std::uint32_t tex3, std::uint32_t tex4, std::uint32_t tex5, std::uint32_t tex6,
                          std::uint32_t tex7) {
  const std::uint32_t a = posNrm | tex0 << 6 | tex1 << 12 | tex2 << 18 | tex3 << 24;
  const std::uint32_t b = tex4 | tex5 << 6 | tex6 << 12 | tex7 << 18;
  GDWriteCPRegister(nimbus::gx::cp::kMatIndexA, a);
  GDWriteCPRegister(nimbus::gx::cp::kMatIndexB, b);
  GDWriteXFHeader(nimbus::gx::xf::kMatIndexA, 2);
  GDWriteU32(a);
  GDWriteU32(b);
}

void GDWriteProjection(const float p[4][4], std::uint32_t type) {
  const bool ortho = type == 1;
  GDWriteXFHeader(nimbus::gx::xf::kProjection, 7);
  for (float v : {p[0][0], ortho ? p[0][3] : p[0][2], p[1][1], ortho ? p[1][3] : p[1][2], p[2][2], p[2][3]}) {
    GDWriteF32(v);
  }
  GDWriteU32(type);
}
