// The value records that material blocks store and the material files hold: texture-coordinate
// generators, NBT scale, indirect orders, matrices and scales, alpha test, blend, fog, lights, TEV
// orders, stages, stage descriptions, swap modes and indirect TEV stages. Layouts are those of the
// material files, so that records copy whole.
#pragma once

#include <cstdint>

#include "nimbus/gx/objects.h"

struct Z3DTexCoordGen {
  std::uint8_t mType;
  std::uint8_t mSource;
  std::uint8_t mMatrix;
  std::uint8_t mPad;
};

struct Z3DNBTScaleInfo {
  std::uint8_t mEnable;  // 1 = on
  std::uint8_t mPad[3];
  float mScale[3];
};

struct Z3DIndirectOrder {
  std::uint8_t mTexCoord;
  std::uint8_t mTexMap;
  std::uint8_t mPad[2];
};

struct Z3DIndirectMatrix {
  float mMatrix[2][3];
  std::int8_t mScaleExponent;
  std::uint8_t mPad[3];
};
static_assert(sizeof(Z3DIndirectMatrix) == 28);

struct Z3DIndirectScale {
  std::uint8_t mScaleS;
  std::uint8_t mScaleT;
  std::uint8_t mPad[2];
};

// Id compare 0 << 5 | operation << 3 | compare 1 (0xFFFF: none), with the two references.
struct Z3DAlphaTest {
  std::uint16_t mId;
  std::uint8_t mRef0;
  std::uint8_t mRef1;
};

struct Z3DBlend {
  std::uint8_t mType;
  std::uint8_t mSrcFactor;
  std::uint8_t mDstFactor;
  std::uint8_t mLogicOp;
};

struct Z3DFogParams {
  std::uint8_t mType;
  std::uint8_t mAdjEnable;
  std::uint16_t mCenter;
  float mStartZ, mEndZ, mNearZ, mFarZ;
  GXColor mColor;
  std::uint16_t mAdjTable[10];
};
static_assert(sizeof(Z3DFogParams) == 44);

struct Z3DLightObj {
  float mPosition[3];
  float mDirection[3];
  GXColor mColor;
  float mAngleAtten[3];
  float mDistAtten[3];

  // Writes position, attenuation, colour and direction of light `index` (0-7) into the current
  // display list.
  void load(std::uint32_t index) const;
};
static_assert(sizeof(Z3DLightObj) == 52);

// 0xFF in a field: none.
struct Z3DTevOrder {
  std::uint8_t mTexCoord;
  std::uint8_t mTexMap;
  std::uint8_t mChannel;
  std::uint8_t mPad;
};

struct Z3DTevSwapMode {
  std::uint8_t mRasTable;
  std::uint8_t mTexTable;
};

// The stage description of the material files; byte 0 is unused.
struct Z3DTevStageDesc {
  std::uint8_t mUnused;
  std::uint8_t mColorA, mColorB, mColorC, mColorD, mColorOp, mColorBias, mColorScale, mColorClamp, mColorReg;
  std::uint8_t mAlphaA, mAlphaB, mAlphaC, mAlphaD, mAlphaOp, mAlphaBias, mAlphaScale, mAlphaClamp, mAlphaReg;
  std::uint8_t mPad;
};
static_assert(sizeof(Z3DTevStageDesc) == 20);

// Used where a material gives no description.
extern const Z3DTevStageDesc gZ3DDefaultTevStageDesc;

struct Z3DTevIndirectStage {
  std::uint8_t mIndStage, mFormat, mBias, mMatrix, mWrapS, mWrapT, mAddPrevious, mUnmodifiedLod, mAlphaSelect;
  std::uint8_t mPad[3];
};
static_assert(sizeof(Z3DTevIndirectStage) == 12);

// A TEV stage as its two BP commands: colour register id and 24-bit value, alpha register id and
// 24-bit value (the low four bits of the last byte are the swap mode: raster table in bits 0-1,
// texture table in bits 2-3).
struct Z3DTevStage {
  std::uint8_t mBytes[8];

  Z3DTevStage() : Z3DTevStage(0) {}
  // Register ids of stage `stage`, the default description, swap mode 0.
  explicit Z3DTevStage(std::uint32_t stage);

  // Bytes 1-3 and 5-6 and the upper half of byte 7 from the description; ids and swap bits kept.
  void setFromInfo(const Z3DTevStageDesc& desc);
  // Bytes 1-3 and 5-7 from another stage (the register ids are kept).
  void setValues(const Z3DTevStage& other);
  // The packed form: bytes 1-3 and 5-7 of the 64-bit value (its least significant byte is byte 0).
  void setValues(std::uint64_t packed);
  void setSwapMode(std::uint32_t rasTable, std::uint32_t texTable);
  std::uint32_t colorValue() const;
  std::uint32_t alphaValue() const;
  // The two BP commands into the current display list.
  void write() const;
};
