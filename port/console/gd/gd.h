// The display-list writer: encodes GX commands, big-endian, into a caller's buffer. The list
// management, byte writers and command writers, and the state writers built on them. Field values
// are not limited to their fields: a value wider than its field spills into the next one.
#pragma once

#include <cstdint>

#include "nimbus/gx/objects.h"

struct GDListObject {
  std::uint8_t* start;
  std::uint32_t length;
  std::uint8_t* cursor;
  std::uint8_t* end;
};

using GDOverflowHandler = void (*)();

// The list every writer appends to. Callers set and read it directly; lists are recorded from one
// emulated thread at a time and a recorder that switches lists restores the previous one.
extern GDListObject* GDCurrentList;

void GDInitListObject(GDListObject* list, void* start, std::uint32_t length);
void GDFlushToMemory();
void GDPadTo32Bytes();
// With a handler installed, runs it; without one the overflow is fatal ("nimbus::gd").
void GDReportOverflow();
void GDInstallOverflowHandler(GDOverflowHandler handler);
GDOverflowHandler GDGetOverflowHandler();

// Each byte writer checks room for its own item first; when the overflow handler leaves no room
// either, the item is dropped (never written past the end).
void GDCheckRoom(std::uint32_t bytes);
void GDWriteRawByte(std::uint8_t value);
void GDWriteU8(std::uint8_t value);
void GDWriteU16(std::uint16_t value);
void GDWriteU32(std::uint32_t value);
void GDWriteU64(std::uint64_t value);
void GDWriteF32(float value);

void GDWriteBPCommand(std::uint32_t value);
void GDWriteCPRegister(std::uint8_t reg, std::uint32_t value);
void GDWriteXFRegister(std::uint16_t address, std::uint32_t value);
void GDWriteXFHeader(std::uint16_t address, std::uint8_t count);
void GDWriteXFIndexedA(std::uint16_t address, std::uint8_t count, std::uint16_t index);
void GDWriteXFIndexedB(std::uint16_t address, std::uint8_t count, std::uint16_t index);
void GDWriteXFIndexedC(std::uint16_t address, std::uint8_t count, std::uint16_t index);
void GDWriteXFIndexedD(std::uint16_t address, std::uint8_t count, std::uint16_t index);
void GDWriteSubcommandHeader(std::uint16_t id);
void GDWritePhysicalAddress(const void* pointer);

// ---- TEV ------------------------------------------------------------------------------------------

void GDWriteTevColorCalc(std::uint32_t stage, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                         std::uint32_t op, std::uint32_t bias, std::uint32_t scale, std::uint32_t clamp,
                         std::uint32_t destination);
void GDWriteTevAlphaCalc(std::uint32_t stage, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                         std::uint32_t op, std::uint32_t bias, std::uint32_t scale, std::uint32_t clamp,
                         std::uint32_t destination, std::uint32_t rasSwap, std::uint32_t texSwap);
// Modes 0 modulate, 1 decal, 2 blend, 3 replace, 4 pass colour; others write nothing.
void GDWriteTevPreset(std::uint32_t stage, std::uint32_t mode);
void GDWriteTevColorRegister(std::uint32_t id, GXColor color);
void GDWriteTevColorRegisterS10(std::uint32_t id, GXColorS10 color);
void GDWriteTevKonstColor(std::uint32_t id, GXColor color);
void GDWriteTevKonstSelect(std::uint32_t evenStage, std::uint32_t color0, std::uint32_t alpha0, std::uint32_t color1,
                           std::uint32_t alpha1);
void GDWriteTevSwapTable(std::uint32_t table, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                         std::uint32_t alpha);
void GDWriteTevOrder(std::uint32_t evenStage, std::uint32_t coord0, std::uint32_t map0, std::uint32_t channel0,
                     std::uint32_t coord1, std::uint32_t map1, std::uint32_t channel1);
void GDWriteAlphaCompare(std::uint32_t comp0, std::uint8_t ref0, std::uint32_t op, std::uint32_t comp1,
                         std::uint8_t ref1);
void GDWriteZTexture(std::uint32_t op, std::uint32_t format, std::uint32_t bias);

// ---- Pixel engine ---------------------------------------------------------------------------------

void GDWriteBlendMode(std::uint32_t type, std::uint32_t srcFactor, std::uint32_t dstFactor, std::uint32_t logicOp);
void GDWriteBlendModeFull(std::uint32_t type, std::uint32_t srcFactor, std::uint32_t dstFactor,
                          std::uint32_t logicOp, bool colorUpdate, bool alphaUpdate, bool dither);
void GDWriteDepthMode(bool enable, std::uint32_t func, bool update);
void GDWriteDestinationAlpha(bool enable, std::uint8_t alpha);
void GDWriteDrawSyncToken(std::uint16_t token);
void GDWriteFog(std::uint32_t type, float startZ, float endZ, float nearZ, float farZ, GXColor color);

// ---- Geometry -------------------------------------------------------------------------------------

void GDWriteVertexDescriptorList(const GXVtxDescList* list);
void GDWriteVertexFormatList(std::uint32_t format, const GXVtxAttrFmtList* list);
// littleEndian 1: the array is in host order; any other value: big-endian data the layer swaps.
void GDWriteArrayPointer(std::uint32_t attr, const void* base, std::uint32_t size, std::uint8_t stride,
                         std::uint8_t littleEndian);
// A 32-bit console address cannot name an array here: both are fatal.
void GDSetArray(std::uint32_t attr, std::uint32_t base, std::uint8_t stride);
void GDSetArrayRaw(std::uint32_t attr, std::uint32_t base, std::uint8_t stride);
void GDWriteTexCoordGen(std::uint32_t destination, std::uint32_t function, std::uint32_t source, bool normalize,
                        std::uint32_t postMatrix);
void GDWriteGenerationCounts(std::uint32_t texGens, std::uint32_t channels, std::uint32_t tevStages);
void GDWriteGenerationMode(std::uint32_t texGens, std::uint32_t channels, std::uint32_t tevStages,
                           std::uint32_t indStages, std::uint32_t cullMode);
void GDWriteCullMode(std::uint32_t cullMode);
void GDWriteLinePointSize(std::uint8_t lineWidth, std::uint8_t pointSize, std::uint32_t lineTexOffset,
                          std::uint32_t pointTexOffset, bool lineAspect);
void GDWriteCoplanar(bool enable);

// ---- Lights and channels (a light is named by a one-bit mask) -------------------------------------

std::uint32_t GDLightIndex(std::uint32_t lightMask);
std::uint32_t GDLightOffset(std::uint32_t lightMask);
void GDWriteLightColor(std::uint32_t lightMask, GXColor color);
void GDWriteLightAttenuation(std::uint32_t lightMask, float a0, float a1, float a2, float k0, float k1, float k2);
void GDWriteLightSpot(std::uint32_t lightMask, float cutoffDegrees, std::uint32_t function);
void GDWriteLightDistanceAttenuation(std::uint32_t lightMask, float refDistance, float refBrightness,
                                     std::uint32_t function);
void GDWriteLightPosition(std::uint32_t lightMask, float x, float y, float z);
void GDWriteLightDirection(std::uint32_t lightMask, float x, float y, float z);
void GDWriteSpecularDirectionHalf(std::uint32_t lightMask, float nx, float ny, float nz, float hx, float hy,
                                  float hz);
void GDWriteSpecularDirection(std::uint32_t lightMask, float nx, float ny, float nz);
void GDLoadLightIndexed(std::uint16_t index, std::uint32_t lightMask);
void GDWriteAmbientColor(std::uint32_t channel, GXColor color);
void GDWriteMaterialColor(std::uint32_t channel, GXColor color);
void GDWriteChannelControl(std::uint32_t channel, bool enable, std::uint32_t ambientSource,
                           std::uint32_t materialSource, std::uint32_t lightMask, std::uint32_t diffuseFunction,
                           std::uint32_t attenuationFunction);

// ---- Transforms -----------------------------------------------------------------------------------

void GDLoadPositionMatrix(const float m[3][4], std::uint32_t id);
void GDLoadPositionMatrixIndexed(std::uint16_t index, std::uint32_t id);
void GDLoadNormalMatrix(const float m[3][4], std::uint32_t id);
void GDLoadNormalMatrix3x3(const float m[3][3], std::uint32_t id);
void GDLoadNormalMatrixIndexed(std::uint16_t index, std::uint32_t id);
// type 1: a 2x4 matrix (8 words) below id 64; post-transform matrices (id 64 and up) always take 12.
void GDLoadTextureMatrix(const float m[3][4], std::uint32_t id, std::uint32_t type);
void GDLoadTextureMatrixIndexed(std::uint16_t index, std::uint32_t id, std::uint32_t type);
void GDWriteMatrixIndices(std::uint32_t posNrm, std::uint32_t tex0, std::uint32_t tex1, std::uint32_t tex2,
                          std::uint32_t tex3, std::uint32_t tex4, std::uint32_t tex5, std::uint32_t tex6,
                          std::uint32_t tex7);
void GDWriteProjection(const float p[4][4], std::uint32_t type);
