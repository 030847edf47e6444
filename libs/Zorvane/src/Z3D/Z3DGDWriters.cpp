// The display-list command writers: one room check per writer, then the bytes.
#include "Z3D/Z3DGDWriters.h"

#include <cstring>

#include "Z3D/Z3DMatValues.h"
#include "nimbus/gx/encode.h"
#include "nimbus/gx/stream.h"
#include "port/console/gd/gd.h"
#include "port/console/os/os.h"
#include "platform/float_int.h"

namespace encode = nimbus::gx::encode;

namespace {

// The ids jump between maps 3 and 4 (0x8B to 0xA8), so a table is used in place of base plus map.
constexpr std::uint8_t kImage0Ids[8] = {0x88, 0x89, 0x8A, 0x8B, 0xA8, 0xA9, 0xAA, 0xAB};
constexpr std::uint8_t kImage1Ids[8] = {0x8C, 0x8D, 0x8E, 0x8F, 0xAC, 0xAD, 0xAE, 0xAF};
constexpr std::uint8_t kImage2Ids[8] = {0x90, 0x91, 0x92, 0x93, 0xB0, 0xB1, 0xB2, 0xB3};
constexpr std::uint8_t kImage3Ids[8] = {0x94, 0x95, 0x96, 0x97, 0xB4, 0xB5, 0xB6, 0xB7};
constexpr std::uint8_t kTlutIds[8] = {0x98, 0x99, 0x9A, 0x9B, 0xB8, 0xB9, 0xBA, 0xBB};

// The cursor is compared with the end before subtracting, because a negative difference would turn
// into a huge unsigned one and pass as room.
bool HasRoom(const GDListObject* list, std::uint32_t bytes) {
  return list != nullptr && list->cursor <= list->end && static_cast<std::uintptr_t>(list->end - list->cursor) >= bytes;
}

// One XF register write of one word.
void WriteXFWord(std::uint32_t address, std::uint32_t value) {
  // Five header bytes plus one four-byte word.
  std::uint8_t* p = Z3DReserveRoom(9);
  Z3DPutU32(Z3DPutXFHeader(p, address, 1), value);
}

std::uint32_t ColorWord(GXColor c) { return nimbus::gx::rgba_word(c.r, c.g, c.b, c.a); }

void WriteBP(std::uint32_t reg, std::uint32_t value) { Z3DPutBP(Z3DReserveRoom(5), reg, value); }

// Register words as the shared encoders give them (register byte included).
std::uint8_t* PutBPWord(std::uint8_t* p, std::uint32_t word) { return Z3DPutBP(p, word >> 24, word); }

}  // namespace

// Panics without an open list, then lets the overflow handler act before trying once more. The
// cursor moves before the bytes exist, so the caller must fill all the bytes it asked for.
std::uint8_t* Z3DReserveRoomSlow(std::uint32_t bytes) {
  if (GDCurrentList == nullptr) OSPanic(__FILE__, __LINE__, "Z3D: a display-list writer ran with no list open");
  GDReportOverflow();
  // The handler may have switched lists; whatever list is current must now hold the whole item.
  if (!HasRoom(GDCurrentList, bytes)) OSPanic(__FILE__, __LINE__, "GDWrite: display list overflowed");
  std::uint8_t* p = GDCurrentList->cursor;
  GDCurrentList->cursor += bytes;
  return p;
}

// The mask keeps the lookup inside the table; map 8 wraps to map 0. The other id lookups do the
// same.
std::uint32_t Z3DTexImage0Id(std::uint32_t map) { return kImage0Ids[map & 7]; }
std::uint32_t Z3DTexImage1Id(std::uint32_t map) { return kImage1Ids[map & 7]; }
std::uint32_t Z3DTexImage2Id(std::uint32_t map) { return kImage2Ids[map & 7]; }
std::uint32_t Z3DTexImage3Id(std::uint32_t map) { return kImage3Ids[map & 7]; }
std::uint32_t Z3DTexTlutId(std::uint32_t map) { return kTlutIds[map & 7]; }

std::int32_t Z3DTruncate(float value) {
  return kvr::trunc_saturate<std::int32_t>(value);
}

void Z3DWriteMatColor(std::uint32_t channel, GXColor color) {
  // Only the low bit counts, so the colour, alpha and colour-alpha numbers of one channel (0, 2
  // and 4) reach the same register.
  WriteXFWord(nimbus::gx::xf::kMaterial0 + (channel & 1), ColorWord(color));
}

void Z3DWriteAmbColor(std::uint32_t channel, GXColor color) {
  WriteXFWord(nimbus::gx::xf::kAmbient0 + (channel & 1), ColorWord(color));
}

// Channel 3 writes control register 3 alone, while channel 5 writes registers 1 and 3 with the
// same value.
void Z3DWriteChanCtrl(std::uint32_t channel, std::uint32_t enable, std::uint32_t ambientSource,
                      std::uint32_t materialSource, std::uint32_t lightMask, std::uint32_t diffuseFunction,
                      std::uint32_t attenuationFunction) {
  const std::uint32_t value = encode::channel_control_word(enable, ambientSource, materialSource, lightMask,
                                                           diffuseFunction, attenuationFunction);
  WriteXFWord(nimbus::gx::xf::kChannelControl0 + (channel & 3), value);
  // Colour-alpha channels (4, 5) set the alpha control two registers on as well.
  if (channel == 4 || channel == 5) WriteXFWord(nimbus::gx::xf::kChannelControl0 + (channel & 3) + 2, value);
}

void Z3DWriteTexCoordGen(std::uint32_t texGen, std::uint32_t type, std::uint32_t source, std::uint32_t normalize,
                         std::uint32_t postMatrix) {
  // Two register writes of nine bytes each.
  std::uint8_t* p = Z3DReserveRoom(18);
  p = Z3DPutU32(Z3DPutXFHeader(p, nimbus::gx::xf::kTexGen0 + texGen, 1), encode::texgen_word(type, source, encode::Rule::DisplayList));
  // Post matrices are numbered from 64, and a smaller number would wrap. 125, for example, is
  // stored as 61, with the normalize flag in bit 8.
  Z3DPutU32(Z3DPutXFHeader(p, nimbus::gx::xf::kPostTexGen0 + texGen, 1), (postMatrix - 64) | normalize << 8);
}

void Z3DWriteTexMatrix(const float matrix[3][4], std::uint32_t id, std::uint32_t projection) {
  // Only a matrix with an id below 64 and projection 1 goes out as two rows; the others need all
  // three.
  const std::uint32_t words = id < 64 && projection == 1 ? 8 : 12;
  std::uint8_t* p = Z3DReserveRoom(37);
  p = Z3DPutXFHeader(p, encode::tex_matrix_address(id), words);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 4; ++c) p = Z3DPutF32(p, matrix[r][c]);
  }
  if (words == 12) {
    // The header has already announced twelve words, so this last row must follow the first two
    // directly. The 37 bytes above cover just the header and those two rows.
    p = Z3DReserveRoom(16);
    for (int c = 0; c < 4; ++c) p = Z3DPutF32(p, matrix[2][c]);
  }
}

void Z3DWriteFog(std::uint32_t type, float startZ, float endZ, float nearZ, float farZ, GXColor color) {
  namespace bp = nimbus::gx::bp;
  // Always the perspective form: the type's fourth bit does not choose the orthographic one here.
  const encode::FogWords f = encode::fog_words(type & 7, startZ, endZ, nearZ, farZ);
  std::uint8_t* p = Z3DReserveRoom(25);
  p = Z3DPutBP(p, bp::kFogA, f.a);
  p = Z3DPutBP(p, bp::kFogBMantissa, f.bMantissa);
  p = Z3DPutBP(p, bp::kFogBExponent, f.bShift);
  p = Z3DPutBP(p, bp::kFogType, encode::fog_type_bits(type & 7, f.c));
  Z3DPutBP(p, bp::kFogColor, std::uint32_t{color.r} << 16 | std::uint32_t{color.g} << 8 | color.b);
}

void Z3DWriteAlphaCompare(std::uint32_t comp0, std::uint8_t ref0, std::uint32_t op, std::uint32_t comp1,
                          std::uint8_t ref1) {
  WriteBP(nimbus::gx::bp::kAlphaCompare, encode::alpha_compare_bits(comp0, ref0, op, comp1, ref1));
}

void Z3DWriteBlendMode(std::uint32_t type, std::uint32_t srcFactor, std::uint32_t dstFactor, std::uint32_t logicOp) {
  // The mask applies to the next BP write only, so the two must stay together. 0x00FFE3 leaves out
  // bits 2 to 4, so those bits of the blend register keep their values.
  std::uint8_t* p = Z3DReserveRoom(10);
  Z3DPutBP(Z3DPutBP(p, nimbus::gx::bp::kWriteMask, 0x00FFE3), nimbus::gx::bp::kBlendMode,
           encode::blend_bits(type, srcFactor, dstFactor, logicOp));
}

void Z3DWriteDepthMode(bool enable, std::uint32_t func, bool update) {
  WriteBP(nimbus::gx::bp::kZMode, encode::zmode_bits(enable, func, update));
}

void Z3DWriteGenerationMode(std::uint32_t texGens, std::uint32_t channels, std::uint32_t tevStages,
                            std::uint32_t indStages, std::uint32_t cullMode) {
  namespace bp = nimbus::gx::bp;
  namespace xf = nimbus::gx::xf;
  // Room for two BP writes of 5 bytes and two XF writes of 9. The mask lets through bits 0 to 5
  // and 10 to 18 of the next word.
  std::uint8_t* p = Z3DPutBP(Z3DReserveRoom(28), bp::kWriteMask, 0x07FC3F);
  // The whole word as the GD writer sends it: counts out of range spill into the register byte.
  p = PutBPWord(p, bp::kGenMode << 24 | encode::gen_mode_bits(texGens, channels, tevStages, indStages, cullMode));
  // The channel and texture-coordinate counts are held by the XF unit as well as in the BP word,
  // and both must agree.
  p = Z3DPutU32(Z3DPutXFHeader(p, xf::kChannelCount, 1), channels);
  Z3DPutU32(Z3DPutXFHeader(p, xf::kTexGenCount, 1), texGens);
}

void Z3DPadTo32Bytes() {
  GDListObject* list = GDCurrentList;
  if (list->cursor >= list->end) return;
  const auto room = static_cast<std::uintptr_t>(list->end - list->cursor);
  // A cursor 5 bytes past a boundary needs 27 more. The outer mask turns 32 into 0 for a cursor
  // that is already aligned.
  const std::uintptr_t missing = (32 - (reinterpret_cast<std::uintptr_t>(list->cursor) & 31)) & 31;
  // Padding stops at the end of the list, even if that is short of the boundary. Zero bytes are
  // no-operation commands to the graphics processor.
  const std::uintptr_t pad = missing < room ? missing : room;
  std::memset(list->cursor, 0, pad);
  list->cursor += pad;
}

void Z3DWriteFogRange(std::uint32_t enable, std::uint16_t center, const std::uint16_t adjust[10]) {
  // When the range is off, adjust is not read at all, but the centre is still written below, with
  // bit 10 clear.
  if (enable != 0) {
    for (std::uint32_t k = 0; k < 5; ++k) {
      WriteBP(nimbus::gx::bp::kFogRangeTable0 + k, adjust[2 * k] | std::uint32_t{adjust[2 * k + 1]} << 12);
    }
  }
  WriteBP(nimbus::gx::bp::kFogRange,
          (std::uint32_t{center} + static_cast<std::uint32_t>(nimbus::gx::bp::kScissorOffset)) |
              std::uint32_t{enable != 0} << 10);
}

void Z3DWriteTexCoordScale(std::uint32_t texCoord, std::uint16_t sSize, std::uint32_t sBias, std::uint32_t sCylinder,
                           std::uint16_t tSize, std::uint32_t tBias, std::uint32_t tCylinder) {
  // The mask covers the S register only; the T register after it is written whole. Sizes are
  // stored less one and must be at least 1, since 0 would wrap into the bits above.
  std::uint8_t* p = Z3DReserveRoom(15);
  p = Z3DPutBP(p, nimbus::gx::bp::kWriteMask, 0x03FFFF);
  p = Z3DPutBP(p, (nimbus::gx::bp::kSuScale0 + 2 * texCoord) & 0xFF,
               (sSize - 1u) | sBias << 16 | sCylinder << 17);
  Z3DPutBP(p, (nimbus::gx::bp::kSuScale0 + 1 + 2 * texCoord) & 0xFF, (tSize - 1u) | tBias << 16 | tCylinder << 17);
}

void Z3DWriteTexImage0(std::uint32_t map, std::uint32_t width, std::uint32_t height, std::uint32_t format) {
  // 64 by 32 texels become 63 and 31 << 10, together 0x7C3F, with the format above them. A size of
  // zero would wrap into the other fields.
  WriteBP(Z3DTexImage0Id(map), (width - 1) | (height - 1) << 10 | format << 20);
}

void Z3DWriteTexImage3(std::uint32_t map, std::uint32_t imageAddress) {
  // The address is stored in units of 32 bytes, so its low five bits are lost. Bits 29 and up go
  // into the register id, which stays as it was for addresses below 0x20000000.
  WriteBP(Z3DTexImage3Id(map) | imageAddress >> 29, imageAddress >> 5);
}

void Z3DWriteTexTlut(std::uint32_t map, std::uint32_t tmemAddress, std::uint32_t format) {
  // The address counts from 0x80000 in units of 512 bytes: 0xC0000 is stored as 0x200.
  WriteBP(Z3DTexTlutId(map), (tmemAddress - 0x80000) >> 9 | format << 10);
}

void Z3DWriteLoadTlut(std::uint32_t paletteAddress, std::uint32_t tmemAddress, std::uint32_t sizeCode) {
  namespace bp = nimbus::gx::bp;
  // With mask 0xFFFF00, the write of 0 that follows leaves the low eight bits of kIndMask alone,
  // where Z3DWriteIndOrder puts its map bits. The pair stands both before and after the load.
  WriteBP(bp::kWriteMask, 0xFFFF00);
  WriteBP(bp::kIndMask, 0);
  // The source has to be set first, because writing kTlutLoad starts the copy.
  WriteBP(bp::kTlutLoadSource | paletteAddress >> 29, paletteAddress >> 5);
  WriteBP(bp::kTlutLoad, (tmemAddress - 0x80000) >> 9 | sizeCode << 10);
  WriteBP(bp::kWriteMask, 0xFFFF00);
  WriteBP(bp::kIndMask, 0);
}

void Z3DWriteKonstColor(std::uint32_t index, GXColor color) {
  const encode::ColorRegisterWords w = encode::tev_konst_words(index, color.r, color.g, color.b, color.a);
  PutBPWord(PutBPWord(Z3DReserveRoom(10), w.redAlpha), w.blueGreen);
}

void Z3DWriteTevColor(std::uint32_t reg, GXColorS10 color) {
  const encode::ColorRegisterWords w = encode::tev_color_words(reg, color.r, color.g, color.b, color.a);
  // One red-alpha word and three copies of the blue-green word fill the 20 bytes.
  std::uint8_t* p = PutBPWord(Z3DReserveRoom(20), w.redAlpha);
  for (int i = 0; i < 3; ++i) p = PutBPWord(p, w.blueGreen);
}

namespace {
// One stage's half of a TEV order register. A map with bit 8 set, or none (0xFF), is no texture.
std::uint32_t OrderHalf(std::uint32_t texCoord, std::uint32_t texMap, std::uint32_t channel) {
  const std::uint32_t enable = texMap != 0xFF && (texMap & 0x100) == 0;
  // Coordinate 2 with map 3 gives 3 | 2 << 3 | 1 << 6 = 0x53, before the channel code. A
  // coordinate above 7 is stored as 0.
  return (texMap & 7) | (texCoord <= 7 ? texCoord : 0) << 3 | enable << 6 | encode::tev_channel_code(channel) << 7;
}
}  // namespace

void Z3DWriteTevOrder(std::uint32_t stage, std::uint32_t texCoord0, std::uint32_t texMap0, std::uint32_t channel0,
                      std::uint32_t texCoord1, std::uint32_t texMap1, std::uint32_t channel1) {
  // Two stages share a register, so both halves must be given each time. Stage 4 selects the third
  // register, with stage 4 in the low 12 bits and stage 5 above.
  WriteBP(nimbus::gx::bp::kTevOrder0 + stage / 2,
          OrderHalf(texCoord0, texMap0, channel0) | OrderHalf(texCoord1, texMap1, channel1) << 12);
}

void Z3DWriteIndTevStage(std::uint32_t stage, std::uint32_t indStage, std::uint32_t format, std::uint32_t bias,
                         std::uint32_t matrix, std::uint32_t wrapS, std::uint32_t wrapT, std::uint32_t addPrevious,
                         std::uint32_t unmodifiedLod, std::uint32_t alphaSelect) {
  // The fields are not masked, so a value too wide for its place would change the one above it:
  // indStage has two bits, for example, and bias three.
  WriteBP(nimbus::gx::bp::kIndCmd0 + stage, indStage | format << 2 | bias << 4 | alphaSelect << 7 | matrix << 9 |
                                                wrapS << 13 | wrapT << 16 | unmodifiedLod << 19 | addPrevious << 20);
}

void Z3DWriteIndMatrix(std::uint32_t matrixId, const Z3DIndirectMatrix& matrix, std::int32_t scaleExponent) {
  static constexpr std::uint8_t kSlots[11] = {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2};
  // Ids 1 to 3, 5 to 7 and 9 to 11 each name slots 0 to 2 in turn; any other id falls to slot 0.
  const std::uint32_t h = matrixId >= 1 && matrixId <= 11 ? kSlots[matrixId - 1] : 0;
  // The biased exponent is split two bits per column. An exponent of 1 becomes 18, sent as 2, 0
  // and 1 in columns 0, 1 and 2.
  const std::uint32_t e = static_cast<std::uint32_t>(scaleExponent + 17) & 0xFF;
  const auto element = [&](int r, int c) {
    // Elements become 11-bit signed values with ten fraction bits: 0.5 gives 0x200, -0.5 gives
    // 0x600. Values outside -1 up to just below 1 do not fit, and the mask would change them.
    return static_cast<std::uint32_t>(Z3DTruncate(matrix.mMatrix[r][c] * 1024.0f)) & 0x7FF;
  };
  std::uint8_t* p = Z3DReserveRoom(15);
  for (int c = 0; c < 3; ++c) {
    p = Z3DPutBP(p, 0x06 + 3 * h + c, element(0, c) | element(1, c) << 11 | ((e >> (2 * c)) & 3) << 22);
  }
}

void Z3DWriteIndScale(std::uint32_t pair, std::uint32_t scaleS0, std::uint32_t scaleT0, std::uint32_t scaleS1,
                      std::uint32_t scaleT1) {
  // pair is the number of the first stage of the two, so 0 selects the first register and 2 the
  // second.
  WriteBP(nimbus::gx::bp::kIndScale0 + pair / 2, scaleS0 | scaleT0 << 4 | scaleS1 << 8 | scaleT1 << 12);
}

void Z3DWriteIndOrder(std::uint32_t count, const std::uint8_t texCoords[4], const std::uint8_t texMaps[4]) {
  std::uint32_t refs = 0;
  std::uint32_t mask = 0;
  for (std::uint32_t k = 0; k < 4; ++k) {
    refs |= (texMaps[k] & 7u) << (6 * k) | (texCoords[k] & 7u) << (6 * k + 3);
    // All four stages enter refs, but only those below count mark their map as used. Count 2 with
    // maps 3 and 5 gives mask 0x28.
    if (k < count) mask |= 1u << (texMaps[k] & 7);
  }
  WriteBP(nimbus::gx::bp::kIndRefs, refs);
  WriteBP(nimbus::gx::bp::kIndMask, mask);
}
