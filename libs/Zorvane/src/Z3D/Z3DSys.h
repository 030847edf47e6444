// The 3D library's one process-wide state: the view matrix and the current objects a model draw
// sets for the code it calls, the texture-cache layout, and the shared lookup tables that material
// blocks index instead of storing records. Beside it: the published NBT scale and the size of the
// texture last written for each texture map.
//
// Threads: the game's main thread only.
#pragma once

#include <cstdint>

#include "Z3D/Z3DTransform.h"
#include "port/console/mtx/mtx.h"

struct Z3DJointMatrixCalc;
struct Z3DModelInstance;
struct Z3DPacketBuffer;
class Z3DMaterialPacket;
class Z3DTextureTable;
struct Z3DNBTScaleInfo;

struct Z3DTexCacheRegion {
  std::uint32_t mEvenAddress;
  std::uint32_t mOddAddress;
  std::uint32_t mSizeCode;
};

class Z3DSys {
public:
  // Builds the tables; identity view, draw mode 1, everything else cleared.
  Z3DSys();

  // The whole GX state that model drawing relies on, through the GX API; idempotent, leaves
  // texture-cache mode 0 in force.
  void resetDrawState();
  // Mode 0: 8 regions of 32 KiB, 1: 4 of 128 KiB, 2: one of 512 KiB, 3 (or more): none. Flag bit 31
  // exchanges the even and odd halves of the odd-numbered regions.
  void setupTextureCache(std::uint32_t mode);
  // The 4 x 4 all-zero texture of format 3 into texture maps 0 to 7.
  void loadDefaultTextures();

  Mtx mViewMatrix;
  Z3DJointMatrixCalc* mCurrentMatrixCalc;
  // Bits 2 and 3 together: texture matrices ignore the model matrix and are not interpolated; bit
  // 31: the alternating texture-cache layout. Set by the game's objects.
  std::uint32_t mFlags;
  Z3DModelInstance* mCurrentModel;
  Z3DMaterialPacket* mCurrentMaterialPacket;
  std::uint32_t mReserved0;
  Z3DPacketBuffer* mOpaqueBuffer;
  Z3DPacketBuffer* mTranslucentBuffer;
  std::uint32_t mDrawMode;
  std::uint32_t mReserved1;
  const Z3DTextureTable* mTextureSet;
  std::uint32_t mTexCacheRegionCount;
  Z3DTexCacheRegion mTexCacheRegions[8];
  std::uint32_t mReserved2;
  Mtx* mPosMatrixArray;
  Mtx33* mNrmMatrixArray;
  void* mPositionArray;
  void* mNormalArray;
  void* mColorArray;
  void* mReserved3;

  // {type 0-10, source 0-20, matrix 30 + 3c (c 0-10; 10 gives 60)} at (a * 21 + b) * 11 + c.
  std::uint8_t mTexGenTable[11 * 21 * 11][3];
  // {red, green, blue, alpha source} at a swap-table id ((a * 4 + b) * 4 + c) * 4 + d.
  std::uint8_t mSwapModeTable[256][4];
  // {compare 0, operation, compare 1} at an alpha-test id (a * 4 + b) * 8 + c.
  std::uint8_t mAlphaTestTable[256][3];
  // {enable, function, update} at a depth-mode id a * 16 + b * 2 + c.
  std::uint8_t mDepthModeTable[32][3];
};

extern Z3DSys gZ3DSys;

// Width, height and two flags of the texture last written for each texture map; 1 x 1 at start.
struct Z3DTexSize {
  std::uint16_t mWidth;
  std::uint16_t mHeight;
  std::uint16_t mFlagS;
  std::uint16_t mFlagT;
};
extern Z3DTexSize gZ3DTexSizes[8];

// The NBT scale of the material drawn last: its three floats when enabled, else null.
extern const float* gZ3DNBTScale;
void Z3DSetNBTScale(const Z3DNBTScaleInfo* info);
