// The console's GX API as the game calls it. Every call runs on the game thread; state is kept in
// a register shadow and sent as GX command bytes to the command FIFO (or to a display list being
// recorded). Setters do not validate their arguments: values are shifted and masked into their
// register fields, except where a table lookup must stay in bounds (noted per call).
#pragma once

#include <cmath>
#include <cstdint>

#include "nimbus/gx/fifo.h"
#include "nimbus/gx/objects.h"

// Primitive kinds (OR-ed with the vertex format in the stream).
enum : uint8_t {
  GX_QUADS = 0x80,
  GX_TRIANGLES = 0x90,
  GX_TRIANGLESTRIP = 0x98,
  GX_TRIANGLEFAN = 0xA0,
  GX_LINES = 0xA8,
  GX_LINESTRIP = 0xB0,
  GX_POINTS = 0xB8,
};
// Vertex attributes and their input types.
enum : uint32_t {
  GX_VA_PNMTXIDX = 0,
  GX_VA_TEX0MTXIDX = 1,
  GX_VA_TEX1MTXIDX = 2,
  GX_VA_TEX2MTXIDX = 3,
  GX_VA_TEX3MTXIDX = 4,
  GX_VA_TEX4MTXIDX = 5,
  GX_VA_TEX5MTXIDX = 6,
  GX_VA_TEX6MTXIDX = 7,
  GX_VA_TEX7MTXIDX = 8,
  GX_VA_POS = 9,
  GX_VA_NRM = 10,
  GX_VA_CLR0 = 11,
  GX_VA_CLR1 = 12,
  GX_VA_TEX0 = 13,
  GX_VA_TEX1 = 14,
  GX_VA_TEX2 = 15,
  GX_VA_TEX3 = 16,
  GX_VA_TEX4 = 17,
  GX_VA_TEX5 = 18,
  GX_VA_TEX6 = 19,
  GX_VA_TEX7 = 20,
  GX_POS_MTX_ARRAY = 21,
  GX_NRM_MTX_ARRAY = 22,
  GX_TEX_MTX_ARRAY = 23,
  GX_LIGHT_ARRAY = 24,
  GX_VA_NBT = 25,
  GX_VA_NULL = 255,
};
enum : uint32_t { GX_NONE = 0, GX_DIRECT = 1, GX_INDEX8 = 2, GX_INDEX16 = 3 };
enum : uint32_t { GX_U8 = 0, GX_S8 = 1, GX_U16 = 2, GX_S16 = 3, GX_F32 = 4 };
enum : uint32_t { GX_RGB565 = 0, GX_RGB8 = 1, GX_RGBX8 = 2, GX_RGBA4 = 3, GX_RGBA6 = 4, GX_RGBA8 = 5 };
enum : uint32_t { GX_POS_XY = 0, GX_POS_XYZ = 1, GX_NRM_XYZ = 0, GX_NRM_NBT = 1, GX_NRM_NBT3 = 2 };
enum : uint32_t { GX_TEX_S = 0, GX_TEX_ST = 1, GX_CLR_RGB = 0, GX_CLR_RGBA = 1 };
// The vertex count that leaves the count to GXEnd.
inline constexpr uint16_t GX_AUTO = 0xFFFF;
// Texture formats this layer names.
enum : uint32_t {
  GX_TF_I4 = 0,
  GX_TF_I8 = 1,
  GX_TF_IA4 = 2,
  GX_TF_IA8 = 3,
  GX_TF_RGB565 = 4,
  GX_TF_RGB5A3 = 5,
  GX_TF_RGBA8 = 6,
  GX_TF_PAL4 = 8,
  GX_TF_PAL8 = 9,
  GX_TF_PAL14X2 = 10,
  GX_TF_CMPR = 14,
  GX_TF_Z8 = 17,
  GX_TF_Z16 = 19,
  GX_TF_Z24X8 = 22,
  GX_CTF_R8 = 40,
};
enum : uint32_t { GX_TL_IA8 = 0, GX_TL_RGB565 = 1, GX_TL_RGB5A3 = 2 };

using GXDrawDoneCallback = void (*)();
struct GXRenderModeRecord;  // nimbus/vi.h

namespace nimbus::gx {
// Where GXQueryWindowPixelSize gets the window's pixel size; the layer installs it at start-up.
using WindowPixelSizeSource = void (*)(uint32_t* width, uint32_t* height);
void set_window_pixel_size_source(WindowPixelSizeSource source);
}  // namespace nimbus::gx

// ---- Start-up, synchronisation and display lists --------------------------------------------------

GXFifoObj* GXStartup(void* fifoMemory, uint32_t fifoSize);
void GXFlushPendingState();
void GXApplyDirtyState();
void GXFlushAndWait();
void GXWaitDrawComplete();
void GXSignalDrawDone();
GXDrawDoneCallback GXInstallDrawDoneCallback(GXDrawDoneCallback callback);
void GXSyncPixelMode();
void GXSyncTexMode();
void GXQueryFifoPointers(GXFifoObj* fifo, void** readPointer, void** writePointer);
void GXOpenDisplayList(void* buffer, uint32_t capacity);
// The list's size, a multiple of 32; 0 when it overflowed its buffer.
uint32_t GXCloseDisplayList();
void GXInvokeDisplayList(const void* list, uint32_t size);
void GXSetViewportDirect(float x, float y, float width, float height, float nearZ, float farZ);
void GXSetScissorDirect(uint32_t left, uint32_t top, uint32_t width, uint32_t height);
void GXLoadProjectionDirect(const float m[4][4]);
void GXSetDepthBias(float constantA, float slopeA, float constantB, float slopeB, float clamp);

// ---- Vertex submission ----------------------------------------------------------------------------

void GXBegin(uint8_t primitive, uint8_t format, uint16_t vertexCount);
void GXBeginIndexed(uint8_t format, uint16_t vertexCount, const uint16_t* indices, uint32_t indexCount);
void GXEnd();

inline void GXFifoPutU8(uint8_t v) { nimbus::gx::fifo::write_u8(v); }
inline void GXFifoPutU16(uint16_t v) { nimbus::gx::fifo::write_u16(v); }
inline void GXFifoPutU32(uint32_t v) { nimbus::gx::fifo::write_u32(v); }
inline void GXFifoPutS8(int8_t v) { nimbus::gx::fifo::write_u8(static_cast<uint8_t>(v)); }
inline void GXFifoPutS16(int16_t v) { nimbus::gx::fifo::write_u16(static_cast<uint16_t>(v)); }
inline void GXFifoPutS32(int32_t v) { nimbus::gx::fifo::write_u32(static_cast<uint32_t>(v)); }
inline void GXFifoPutF32(float v) { nimbus::gx::fifo::write_f32(v); }
inline void GXFifoPut3F32(float a, float b, float c) {
  using nimbus::gx::fifo::f32_bits;
  nimbus::gx::fifo::write_be32s(f32_bits(a), f32_bits(b), f32_bits(c));
}
inline void GXFifoPut4F32(float a, float b, float c, float d) {
  using nimbus::gx::fifo::f32_bits;
  nimbus::gx::fifo::write_be32s(f32_bits(a), f32_bits(b), f32_bits(c), f32_bits(d));
}

namespace nimbus::gx::detail {
// Components of one vertex attribute as one append: 16-bit values big-endian, bytes as they are.
template <typename... Values>
inline void put16s(Values... values) {
  fifo::append<2 * sizeof...(Values)>(
      [=](uint8_t* d) { ((fifo::store_be16(d, static_cast<uint16_t>(values)), d += 2), ...); });
}
template <typename... Values>
inline void put8s(Values... values) {
  fifo::append<sizeof...(Values)>([=](uint8_t* d) { ((*d++ = static_cast<uint8_t>(values)), ...); });
}
inline void put2f(float a, float b) { fifo::write_be32s(fifo::f32_bits(a), fifo::f32_bits(b)); }
}  // namespace nimbus::gx::detail

// Vertex emitters: the arguments in order, 16-bit values truncated, floats as their bits; none of
// them checks the vertex format.
inline void GXVtxPos3f32(float x, float y, float z) { GXFifoPut3F32(x, y, z); }
inline void GXVtxPos3u16(uint16_t x, uint16_t y, uint16_t z) { nimbus::gx::detail::put16s(x, y, z); }
inline void GXVtxPos3s16(int16_t x, int16_t y, int16_t z) {
  nimbus::gx::detail::put16s(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z));
}
inline void GXVtxPos3u8(uint8_t x, uint8_t y, uint8_t z) { nimbus::gx::detail::put8s(x, y, z); }
inline void GXVtxPos3s8(int8_t x, int8_t y, int8_t z) {
  nimbus::gx::detail::put8s(static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(z));
}
inline void GXVtxPos2f32(float x, float y) { nimbus::gx::detail::put2f(x, y); }
inline void GXVtxPos2u16(uint16_t x, uint16_t y) { nimbus::gx::detail::put16s(x, y); }
inline void GXVtxPos2s16(int16_t x, int16_t y) {
  nimbus::gx::detail::put16s(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}
inline void GXVtxPos2u8(uint8_t x, uint8_t y) { nimbus::gx::detail::put8s(x, y); }
inline void GXVtxPos2s8(int8_t x, int8_t y) {
  nimbus::gx::detail::put8s(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
}
inline void GXVtxPosIndex16(uint16_t i) { GXFifoPutU16(i); }
inline void GXVtxPosIndex8(uint8_t i) { GXFifoPutU8(i); }
inline void GXVtxNrm3f32(float x, float y, float z) { GXFifoPut3F32(x, y, z); }
inline void GXVtxNrm3s16(int16_t x, int16_t y, int16_t z) { GXVtxPos3s16(x, y, z); }
inline void GXVtxNrm3s8(int8_t x, int8_t y, int8_t z) { GXVtxPos3s8(x, y, z); }
inline void GXVtxNrmIndex16(uint16_t i) { GXFifoPutU16(i); }
inline void GXVtxNrmIndex8(uint8_t i) { GXFifoPutU8(i); }
inline void GXVtxClr4u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { nimbus::gx::detail::put8s(r, g, b, a); }
// Each component times 255 in double precision, truncated toward zero, low 8 bits.
inline uint8_t GXColorComponentByte(float v) {
  const double scaled = static_cast<double>(v) * 255.0;
  if (!(std::fabs(scaled) < 9.0e18)) return 0;  // NaN or out of the integer range
  return static_cast<uint8_t>(static_cast<int64_t>(scaled));
}
inline void GXVtxClr4f32(float r, float g, float b, float a) {
  GXVtxClr4u8(GXColorComponentByte(r), GXColorComponentByte(g), GXColorComponentByte(b), GXColorComponentByte(a));
}
inline void GXVtxClr3u8(uint8_t r, uint8_t g, uint8_t b) { GXVtxPos3u8(r, g, b); }
inline void GXVtxClr1u32(uint32_t rgba) { GXFifoPutU32(rgba); }
inline void GXVtxClr1u16(uint16_t packed) { GXFifoPutU16(packed); }
inline void GXVtxClrIndex16(uint16_t i) { GXFifoPutU16(i); }
inline void GXVtxClrIndex8(uint8_t i) { GXFifoPutU8(i); }
inline void GXVtxTex2f32(float s, float t) { GXVtxPos2f32(s, t); }
inline void GXVtxTex2u16(uint16_t s, uint16_t t) { GXVtxPos2u16(s, t); }
inline void GXVtxTex2s16(int16_t s, int16_t t) { GXVtxPos2s16(s, t); }
inline void GXVtxTex2u8(uint8_t s, uint8_t t) { GXVtxPos2u8(s, t); }
inline void GXVtxTex2s8(int8_t s, int8_t t) { GXVtxPos2s8(s, t); }
inline void GXVtxTex1f32(float s) { GXFifoPutF32(s); }
inline void GXVtxTex1u16(uint16_t s) { GXFifoPutU16(s); }
inline void GXVtxTex1s16(int16_t s) { GXFifoPutS16(s); }
inline void GXVtxTex1u8(uint8_t s) { GXFifoPutU8(s); }
inline void GXVtxTex1s8(int8_t s) { GXFifoPutS8(s); }
inline void GXVtxTexIndex16(uint16_t i) { GXFifoPutU16(i); }
inline void GXVtxTexIndex8(uint8_t i) { GXFifoPutU8(i); }

void GXDescribeVtxAttr(uint32_t attr, uint32_t type);
void GXDescribeVtxAttrList(const GXVtxDescList* list);
void GXResetVtxDescriptor();
void GXDefineVtxAttrFormat(uint32_t format, uint32_t attr, uint32_t count, uint32_t type, uint8_t fraction);
void GXDefineVtxAttrFormatList(uint32_t format, const GXVtxAttrFmtList* list);
// littleEndian: 1 when the array's data is in host order, 0 in the console's.
void GXSetArray(uint32_t attr, const void* base, uint32_t size, uint8_t stride, uint8_t littleEndian);
void GXDiscardVtxCache();
void GXSetTexGenCount(uint32_t count);
void GXConfigureTexCoordGen(uint32_t texGen, uint32_t kind, uint32_t source, uint32_t matrix, bool normalize,
                            uint32_t postMatrix);
void GXConfigureTexCoordGenDefault(uint32_t texGen, uint32_t kind, uint32_t source, uint32_t matrix);
void GXSetLineThickness(uint8_t width, uint32_t texOffset);
void GXSetPointDiameter(uint8_t size, uint32_t texOffset);
void GXSetTexCoordOffsets(uint32_t texCoord, bool lineOffset, bool pointOffset);

// ---- Texture, palette and light objects (maps 0-7, TLUT names 0-19; others are ignored) ----------

void GXSetupTexObj(GXTextureObject* obj, void* image, uint16_t width, uint16_t height, uint32_t format, uint32_t wrapS,
                   uint32_t wrapT, bool mipmap);
void GXSetupTexObjWithTlut(GXTextureObject* obj, void* image, uint16_t width, uint16_t height, uint32_t format,
                           uint32_t wrapS, uint32_t wrapT, bool mipmap, uint32_t tlutName);
void GXSetupTexObjLOD(GXTextureObject* obj, uint32_t minFilter, uint32_t magFilter, float minLod, float maxLod,
                      float lodBias, bool biasClamp, bool edgeLod, uint32_t maxAniso);
void GXSetTexObjFilters(GXTextureObject* obj, uint32_t minFilter, uint32_t magFilter);
void GXSetTexObjMinLOD(GXTextureObject* obj, float lod);
void GXSetTexObjMaxLOD(GXTextureObject* obj, float lod);
void GXSetTexObjLODBias(GXTextureObject* obj, float bias);
void GXSetTexObjBiasClamp(GXTextureObject* obj, bool clamp);
void GXSetTexObjEdgeLOD(GXTextureObject* obj, bool edgeLod);
void GXSetTexObjMaxAniso(GXTextureObject* obj, uint32_t maxAniso);
void GXSetTexObjWrap(GXTextureObject* obj, uint32_t wrapS, uint32_t wrapT);
void GXSetTexObjTlut(GXTextureObject* obj, uint32_t tlutName);
void GXSetTexObjImage(GXTextureObject* obj, void* image);
void GXSetTexObjUserData(GXTextureObject* obj, uint64_t userData);
uint64_t GXQueryTexObjUserData(const GXTextureObject* obj);
uint32_t GXQueryTexObjWidth(const GXTextureObject* obj);
uint32_t GXQueryTexObjHeight(const GXTextureObject* obj);
uint32_t GXQueryTexObjFmt(const GXTextureObject* obj);
uint32_t GXQueryTexObjWrapS(const GXTextureObject* obj);
uint32_t GXQueryTexObjWrapT(const GXTextureObject* obj);
bool GXQueryTexObjMipMap(const GXTextureObject* obj);
void* GXQueryTexObjData(const GXTextureObject* obj);
uint32_t GXQueryTexObjTlut(const GXTextureObject* obj);
void GXUploadTexObj(GXTextureObject* obj, uint32_t map);
uint32_t GXComputeTexDataSize(uint16_t width, uint16_t height, uint32_t format, bool mipmap, uint8_t levels);
void GXDiscardTexCache();

void GXSetupTlutObj(GXTlutObject* obj, void* data, uint32_t format, uint16_t entryCount);
void GXSetTlutObjData(GXTlutObject* obj, void* data);
void GXUploadTlut(GXTlutObject* obj, uint32_t name);
void GXResendIndMask();

void GXOverrideTexCoordScale(uint32_t texCoord, bool enable, uint16_t sSize, uint16_t tSize);
void GXSetTexCoordWrapCyl(uint32_t texCoord, bool s, bool t);
void GXSetTexCoordRangeBias(uint32_t texCoord, bool s, bool t);

void GXSetupLightColor(GXLightObject* obj, GXColor color);
void GXSetupLightPos(GXLightObject* obj, float x, float y, float z);
void GXSetupLightDir(GXLightObject* obj, float x, float y, float z);
void GXSetupLightAttn(GXLightObject* obj, float a0, float a1, float a2, float k0, float k1, float k2);
void GXSetupLightAttnA(GXLightObject* obj, float a0, float a1, float a2);
void GXSetupLightAttnK(GXLightObject* obj, float k0, float k1, float k2);
void GXSetupLightSpot(GXLightObject* obj, float cutoffDegrees, uint32_t function);
void GXSetupLightDistAttn(GXLightObject* obj, float refDistance, float refBrightness, uint32_t function);
void GXSetupSpecularDir(GXLightObject* obj, float nx, float ny, float nz);
void GXSetupSpecularDirHA(GXLightObject* obj, float nx, float ny, float nz, float hx, float hy, float hz);
void GXQueryLightColor(const GXLightObject* obj, GXColor* color);
void GXQueryLightPos(const GXLightObject* obj, float* x, float* y, float* z);
void GXQueryLightDir(const GXLightObject* obj, float* x, float* y, float* z);
void GXQueryLightAttnA(const GXLightObject* obj, float* a0, float* a1, float* a2);
void GXQueryLightAttnK(const GXLightObject* obj, float* k0, float* k1, float* k2);
void GXUploadLightObj(const GXLightObject* obj, uint32_t lightMask);

// ---- Transform, channels and lighting ---------------------------------------------------------------

void GXUploadPosMatrix(const float m[3][4], uint32_t id);
void GXUploadPosMatrixIndexed(uint16_t index, uint32_t id);
void GXUploadNrmMatrix(const float m[3][4], uint32_t id);
void GXUploadTexMatrix(const float m[3][4], uint32_t id, uint32_t type);
void GXSelectPosMatrix(uint32_t id);
void GXSetProjectionMatrix(const float m[4][4], uint32_t type);
void GXRestoreProjection(const float record[7]);
void GXStoreProjection(const float record[7], uint32_t type);
void GXQueryProjection(float record[7]);
void GXSetViewportRect(float x, float y, float width, float height, float nearZ, float farZ);
void GXSetViewportJitter(float x, float y, float width, float height, float nearZ, float farZ, uint32_t field);
void GXQueryViewport(float viewport[6]);
void GXProjectPoint(float x, float y, float z, const float m[3][4], const float projection[7],
                    const float viewport[6], float* screenX, float* screenY, float* screenZ);
void GXSetColorChannelCount(uint32_t count);
void GXConfigureColorChannel(uint32_t channel, bool enable, uint32_t ambientSource, uint32_t materialSource,
                             uint32_t lightMask, uint32_t diffuseFunction, uint32_t attenuationFunction);
void GXSetChannelAmbient(uint32_t channel, GXColor color);
void GXSetChannelMaterial(uint32_t channel, GXColor color);

// ---- TEV, pixel engine and indirect texturing (stages 0-15, indirect stages 0-3) -----------------

void GXSetTevColorInputs(uint32_t stage, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void GXSetTevAlphaInputs(uint32_t stage, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void GXSetTevColorCombine(uint32_t stage, uint32_t op, uint32_t bias, uint32_t scale, bool clamp, uint32_t out);
void GXSetTevAlphaCombine(uint32_t stage, uint32_t op, uint32_t bias, uint32_t scale, bool clamp, uint32_t out);
void GXSetTevStagePreset(uint32_t stage, uint32_t mode);
void GXSetTevRegColor(uint32_t reg, GXColor color);
void GXSetTevRegColorS10(uint32_t reg, GXColorS10 color);
void GXSetTevKonstColor(uint32_t reg, GXColor color);
void GXSelectTevKonstColor(uint32_t stage, uint32_t selection);
void GXSelectTevKonstAlpha(uint32_t stage, uint32_t selection);
void GXSelectTevSwap(uint32_t stage, uint32_t rasSwap, uint32_t texSwap);
void GXSetTevSwapTableEntry(uint32_t table, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
void GXSetAlphaTest(uint32_t comp0, uint8_t ref0, uint32_t op, uint32_t comp1, uint8_t ref1);
void GXSetTevStageSources(uint32_t stage, uint32_t texCoord, uint32_t texMap, uint32_t channel);
void GXSetTevStageCount(uint32_t count);
void GXSetZTextureMode(uint32_t op, uint32_t format, uint32_t bias);

void GXSetPixelFmt(uint32_t pixelFormat, uint32_t zFormat);
void GXSetFogParams(uint32_t type, float startZ, float endZ, float nearZ, float farZ, GXColor color);
void GXSetFogColor(GXColor color);
void GXSetFogRangeAdjust(bool enable, uint16_t center, const uint16_t table[10]);
void GXSetBlendState(uint32_t type, uint32_t srcFactor, uint32_t dstFactor, uint32_t logicOp);
void GXEnableColorWrite(bool enable);
void GXEnableAlphaWrite(bool enable);
void GXEnableDither(bool enable);
void GXSetDestAlphaConst(bool enable, uint8_t alpha);
void GXSetDepthTest(bool enable, uint32_t func, bool update);
void GXSetZCompareBeforeTex(bool before);
void GXSetScissorRect(uint32_t left, uint32_t top, uint32_t width, uint32_t height);
void GXQueryScissor(uint32_t* left, uint32_t* top, uint32_t* width, uint32_t* height);
void GXSetFaceCulling(uint32_t mode);
void GXQueryCullMode(uint32_t* mode);
void GXSetCoplanarMode(bool enable);
void GXSetClipping(uint32_t mode);
void GXSetInterlaceFieldMask(bool odd, bool even);
void GXSetInterlaceFieldMode(uint32_t fieldMode, bool halfAspect);

void GXSetIndStageCount(uint32_t count);
void GXSetIndirectMatrix(uint32_t id, const float m[2][3], int8_t scaleExponent);
void GXSetIndStageSources(uint32_t indStage, uint32_t texCoord, uint32_t texMap);
void GXSetIndCoordScale(uint32_t indStage, uint32_t scaleS, uint32_t scaleT);
void GXSetTevIndirectStage(uint32_t tevStage, uint32_t indStage, uint32_t format, uint32_t bias, uint32_t matrix,
                           uint32_t wrapS, uint32_t wrapT, bool addPrevious, bool lodPlain, uint32_t alphaSelect);
void GXClearTevIndirect(uint32_t tevStage);
void GXSetTevIndirectWarp(uint32_t tevStage, uint32_t indStage, bool signedOffsets, bool replaceTexture,
                          uint32_t matrix);
void GXSetTevIndirectRepeat(uint32_t tevStage);
void GXSetTevIndirectBumpXYZ(uint32_t tevStage, uint32_t indStage, uint32_t matrix);
void GXSetTevIndirectBumpST(uint32_t tevStage, uint32_t indStage, uint32_t matrixSelector);
void GXSetTevIndirectTile(uint32_t tevStage, uint32_t indStage, uint16_t tileSizeS, uint16_t tileSizeT,
                          uint16_t tileSpacingS, uint16_t tileSpacingT, uint32_t format, uint32_t matrix,
                          uint32_t bias, uint32_t alphaSelect);

// ---- State queries ----------------------------------------------------------------------------------

void GXQueryVtxDesc(uint32_t attr, uint32_t* type);
// At least 23 entries: attributes 0-20, 25, then the terminator.
void GXQueryVtxDescList(GXVtxDescList* list);
void GXQueryVtxAttrFmt(uint32_t format, uint32_t attr, uint32_t* count, uint32_t* type, uint8_t* fraction);
// At least 13 entries: attributes 9-20, then the terminator.
void GXQueryVtxAttrFmtList(uint32_t format, GXVtxAttrFmtList* list);
void GXQueryLineWidth(uint8_t* width, uint32_t* texOffset);
void GXQueryPointSize(uint8_t* size, uint32_t* texOffset);
GXFifoObj* GXQueryCPUFifo();
GXFifoObj* GXQueryGPFifo();
void GXQueryGPStatus(uint8_t* overflow, uint8_t* underflow, uint8_t* readIdle, uint8_t* commandIdle,
                     uint8_t* breakpoint);
uint32_t GXQueryTexModeWrapS(uint32_t mode0);
uint32_t GXQueryTexModeWrapT(uint32_t mode0);
uint32_t GXQueryNormalFraction(uint32_t type);
void GXNoOp();

// ---- Frame-buffer copies and the layer's own commands -----------------------------------------------

void GXSetEfbClearValues(GXColor color, uint32_t depth);
void GXSetCopyFilter(bool antialias, const uint8_t samplePattern[12][2], bool verticalFilter,
                     const uint8_t filter[7]);
void GXSetTexCopySource(uint32_t left, uint32_t top, uint32_t width, uint32_t height);
void GXSetTexCopyTarget(uint16_t width, uint16_t height, uint32_t format, uint8_t mipmap);
void GXCopyTex(void* destination, uint8_t clear);
// The copy-filter setting: false leaves every frame-buffer copy unfiltered.
void GXEnableCopyFilter(bool enabled);
// Copies to the display are not emulated: these do nothing, and the vertical scale copies no line.
void GXCopyDisplay(void* destination, uint8_t clear);
void GXSetDisplayCopySource(uint16_t left, uint16_t top, uint16_t width, uint16_t height);
void GXSetDisplayCopyDestination(uint16_t width, uint16_t height);
void GXSetDisplayCopyGamma(uint32_t gamma);
uint32_t GXSetDisplayCopyVerticalScale(float scale);
// out = in with h pixels taken from each side and v lines from the top and the bottom: the frame
// buffer and display narrower by 2h, the display lower by 2v, the EFB by 2v x EFB / XFB height
// (integer division; nothing when the XFB height is 0), the XFB by 2v for double fields or a
// progressive TV mode and by v otherwise, the origin moved by (h, v). in and out may be the same.
void GXAdjustRenderModeForOverscan(const GXRenderModeRecord* in, GXRenderModeRecord* out, uint16_t h, uint16_t v);
// The window's size in pixels; either output may be null. 0 x 0 before the layer has a window.
void GXQueryWindowPixelSize(uint32_t* width, uint32_t* height);
void GXStartOffscreenPass(uint32_t width, uint32_t height);
void GXEndOffscreenPass();
void GXPushDebugGroup(const char* label);
void GXInsertDebugMarker(const char* label);
void GXPopDebugGroup();
void GXReleaseTexObj(GXTextureObject* obj);
void GXReleaseTlutObj(GXTlutObject* obj);
void GXInvalidateTextureMemory(const void* address);
void GXRequestViewportScaleMode(int32_t mode);

// ---- Shapes: unit-sized geometry in vertex format 3, the caller's descriptor and format 3 kept -------

void GXShapeCylinder(uint8_t sides);
void GXShapeTorus(float ringRatio, uint8_t rings, uint8_t sides);
void GXShapeSphere(uint8_t stacks, uint8_t slices);
void GXShapeCube();
void GXShapeDodecahedron();
void GXShapeOctahedron();
void GXShapeIcosahedron();
void GXShapeSubdividedIcosahedron(uint8_t depth);
// Distinct vertices of an octahedron subdivided depth times, at most capacity of them (generation
// stops when the array is full); returns how many were written.
uint32_t GXShapeSphereVertices(uint8_t depth, float (*out)[3], uint32_t capacity);
