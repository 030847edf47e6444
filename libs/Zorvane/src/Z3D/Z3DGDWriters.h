// The 3D library's writers of raw GX commands: BP, XF and CP register writes that the material
// blocks, the texture, light and texture-matrix loads and the shape draw record into the current
// display list (two of them go to the command FIFO instead). Each writer checks the room for its
// whole output once and then stores its bytes directly.
#pragma once

#include <cstdint>
#include <cstring>

#include "nimbus/gx/objects.h"
#include "port/console/gd/gd.h"

struct Z3DIndirectMatrix;

// The overflow path of Z3DReserveRoom: reports the overflow and, when the handler leaves no room
// either, stops the program ("GDWrite: display list overflowed") rather than run past the end.
std::uint8_t* Z3DReserveRoomSlow(std::uint32_t bytes);

// Reserves `bytes` at the write position of the current display list and advances past them; the
// caller fills them.
inline std::uint8_t* Z3DReserveRoom(std::uint32_t bytes) {
  GDListObject* list = GDCurrentList;
  if (list == nullptr || list->cursor > list->end || static_cast<std::uintptr_t>(list->end - list->cursor) < bytes) {
    return Z3DReserveRoomSlow(bytes);
  }
  std::uint8_t* p = list->cursor;
  list->cursor = p + bytes;
  return p;
}

inline std::uint8_t* Z3DPutU32(std::uint8_t* p, std::uint32_t value) {
  const std::uint32_t big = __builtin_bswap32(value);
  std::memcpy(p, &big, 4);
  return p + 4;
}

inline std::uint8_t* Z3DPutF32(std::uint8_t* p, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return Z3DPutU32(p, bits);
}

// Stores a BP command (opcode 0x61, register byte, 24-bit value) at p; returns the byte after it.
// The value is cut to its 24 bits, so that no value can change the register it is written to.
inline std::uint8_t* Z3DPutBP(std::uint8_t* p, std::uint32_t reg, std::uint32_t value) {
  p[0] = 0x61;
  return Z3DPutU32(p + 1, (reg & 0xFF) << 24 | (value & 0xFFFFFF));
}

// An XF command header (opcode 0x10) for `count` words at `address`; returns the byte after it.
inline std::uint8_t* Z3DPutXFHeader(std::uint8_t* p, std::uint32_t address, std::uint32_t count) {
  p[0] = 0x10;
  return Z3DPutU32(p + 1, (count - 1) << 16 | (address & 0xFFFF));
}

// Texture-map register ids by map 0-7 (image 0, 1, 2, 3 and palette).
std::uint32_t Z3DTexImage0Id(std::uint32_t map);
std::uint32_t Z3DTexImage1Id(std::uint32_t map);
std::uint32_t Z3DTexImage2Id(std::uint32_t map);
std::uint32_t Z3DTexImage3Id(std::uint32_t map);
std::uint32_t Z3DTexTlutId(std::uint32_t map);

void Z3DWriteMatColor(std::uint32_t channel, GXColor color);
void Z3DWriteAmbColor(std::uint32_t channel, GXColor color);
void Z3DWriteChanCtrl(std::uint32_t channel, std::uint32_t enable, std::uint32_t ambientSource,
                      std::uint32_t materialSource, std::uint32_t lightMask, std::uint32_t diffuseFunction,
                      std::uint32_t attenuationFunction);
void Z3DWriteTexCoordGen(std::uint32_t texGen, std::uint32_t type, std::uint32_t source, std::uint32_t normalize,
                         std::uint32_t postMatrix);
// 8 words (rows 0 and 1) for a matrix below id 64 with projection 1, else all 12.
void Z3DWriteTexMatrix(const float matrix[3][4], std::uint32_t id, std::uint32_t projection);
void Z3DWriteFog(std::uint32_t type, float startZ, float endZ, float nearZ, float farZ, GXColor color);
void Z3DWriteFogRange(std::uint32_t enable, std::uint16_t center, const std::uint16_t adjust[10]);
// The pixel engine's alpha compare, blend mode (behind its write mask) and depth mode, as the GD
// writers of the same names give them, with one room check each.
void Z3DWriteAlphaCompare(std::uint32_t comp0, std::uint8_t ref0, std::uint32_t op, std::uint32_t comp1,
                          std::uint8_t ref1);
void Z3DWriteBlendMode(std::uint32_t type, std::uint32_t srcFactor, std::uint32_t dstFactor, std::uint32_t logicOp);
void Z3DWriteDepthMode(bool enable, std::uint32_t func, bool update);
// The generation mode with its counts (BP 0x00 behind write mask 0x07FC3F, XF channel and texture
// generator counts), the bytes of GDWriteGenerationMode, with one room check.
void Z3DWriteGenerationMode(std::uint32_t texGens, std::uint32_t channels, std::uint32_t tevStages,
                            std::uint32_t indStages, std::uint32_t cullMode);
// No-ops up to the next 32-byte boundary, as far as the list has room (as GDPadTo32Bytes), in
// one store.
void Z3DPadTo32Bytes();
void Z3DWriteTexCoordScale(std::uint32_t texCoord, std::uint16_t sSize, std::uint32_t sBias, std::uint32_t sCylinder,
                           std::uint16_t tSize, std::uint32_t tBias, std::uint32_t tCylinder);
void Z3DWriteTexImage0(std::uint32_t map, std::uint32_t width, std::uint32_t height, std::uint32_t format);
// Bits 5-28 of the address are the value; bits 29-31 go into the register byte.
void Z3DWriteTexImage3(std::uint32_t map, std::uint32_t imageAddress);
void Z3DWriteTexTlut(std::uint32_t map, std::uint32_t tmemAddress, std::uint32_t format);
void Z3DWriteLoadTlut(std::uint32_t paletteAddress, std::uint32_t tmemAddress, std::uint32_t sizeCode);
void Z3DWriteKonstColor(std::uint32_t index, GXColor color);
void Z3DWriteTevColor(std::uint32_t reg, GXColorS10 color);
void Z3DWriteTevOrder(std::uint32_t stage, std::uint32_t texCoord0, std::uint32_t texMap0, std::uint32_t channel0,
                      std::uint32_t texCoord1, std::uint32_t texMap1, std::uint32_t channel1);
void Z3DWriteIndTevStage(std::uint32_t stage, std::uint32_t indStage, std::uint32_t format, std::uint32_t bias,
                         std::uint32_t matrix, std::uint32_t wrapS, std::uint32_t wrapT, std::uint32_t addPrevious,
                         std::uint32_t unmodifiedLod, std::uint32_t alphaSelect);
void Z3DWriteIndMatrix(std::uint32_t matrixId, const Z3DIndirectMatrix& matrix, std::int32_t scaleExponent);
void Z3DWriteIndScale(std::uint32_t pair, std::uint32_t scaleS0, std::uint32_t scaleT0, std::uint32_t scaleS1,
                      std::uint32_t scaleT1);
// coordinates and maps: orders 0-3 as {coordinate, map}.
void Z3DWriteIndOrder(std::uint32_t count, const std::uint8_t texCoords[4], const std::uint8_t texMaps[4]);

// Through the command FIFO (or the GX display list being recorded), not the current display list.
void Z3DWriteMatrixIndices(std::uint32_t posNrm, const std::uint8_t texMatrices[8]);
void Z3DWriteTexCacheRegions(std::uint32_t map, std::uint32_t evenAddress, std::uint32_t evenSizeCode,
                             std::uint32_t oddAddress, std::uint32_t oddSizeCode);

// The integer part of a float as the hardware fields take it: values beyond the 32-bit range and
// NaN, which the conversion would leave undefined, saturate (NaN gives 0).
std::int32_t Z3DTruncate(float value);
