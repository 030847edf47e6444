// Particle resource files (".zpa", 'ZEFF' 'zpa1'): their blocks parsed into memory, the resource
// list a bank finds them in by id, and the texture bank shared by every resource of a bank.
//
// Every block of a file is checked against the file's size, and every table or offset inside a
// block against the block's size, before anything is copied or converted: a file that fails a
// check is refused whole with a report line saying why. The file image itself is never written.
#pragma once

#include <cstdint>

#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/objects.h"

class ZCOHeap;

// Four characters as the big-endian word of a file: 'BEM1' reads "BEM1".
constexpr std::uint32_t ZPATag(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

// A block kept as a copy of its bytes (tag, size and body) in a 32-byte aligned heap buffer.
class ZPADataBlock {
public:
  virtual ~ZPADataBlock() {}
  std::uint32_t tag() const;
  const std::uint8_t* mData = nullptr;
  std::uint32_t mSize = 0;
};

// "KFA1": a curve over the emitter's frames; the keys are converted to host order in the copy.
class ZPAKeyFrameBlock : public ZPADataBlock {
public:
  struct Key {
    float time, value, inSlope, outSlope;
  };
  // The curve's value at frame x (Hermite between the keys around x, held outside them).
  float evaluate(float x) const;
  std::uint8_t mKeyCount = 0;  // at least 1 once loaded
  std::uint8_t mLoop = 0;
  const Key* mKeys = nullptr;
};

// "BSP1", decoded.
class ZPAShapeBlock {
public:
  virtual ~ZPAShapeBlock() {}
  std::uint8_t* mTexAnimTable = nullptr;  // mTexAnimLength resource texture slots, when mTexAnimOn
  GXColor* mPrmColourTable = nullptr;     // mColourAnimFrames + 1 colours, when animated
  GXColor* mEnvColourTable = nullptr;
  float mBaseSizeX = 0, mBaseSizeY = 0;
  std::uint16_t mAnimRandomRange = 0;
  bool mColourAnimRandom = false, mTexAnimRandom = false;
  std::uint8_t mShapeMode = 0;  // bit 1 globalColour, bit 0 globalTexture
  std::uint8_t mShapeType = 0, mDirectionType = 0, mRotationType = 0;
  bool mColourInputsSet = false;
  std::uint8_t mColourInputs[4] = {};
  std::uint8_t mWriteFlags = 0;
  std::uint8_t mBlendMode = 0, mBlendSrcFactor = 0, mBlendDstFactor = 0, mLogicOp = 0;
  std::uint8_t mAlphaCompare0 = 0, mAlphaRef0 = 0, mAlphaOp = 0, mAlphaCompare1 = 0, mAlphaRef1 = 0;
  bool mZCompareEarly = false;
  std::uint8_t mZTest = 0, mZCompare = 0, mZWrite = 0, mDepthPrepass = 0, mProjectTexture = 0, mDrawFlags = 0;
  bool mTexAnimOn = false, mUntextured = false;
  std::uint8_t mTexAnimMode = 0, mTexAnimLength = 0, mTextureIndex = 0;
  std::uint16_t mColourAnimFrames = 0;
  std::uint8_t mColourAnimMode = 0;
  std::uint8_t mPrmColourFlags = 0, mEnvColourFlags = 0, mPrmKeyCount = 0, mEnvKeyCount = 0;
  GXColor mPrmColour = {}, mEnvColour = {};
  float mTexInitTransS = 0, mTexInitTransT = 0, mTexInitScaleS = 0, mTexInitScaleT = 0;
  float mTexRepeatS = 0, mTexRepeatT = 0, mTexScrollS = 0, mTexScrollT = 0;
  float mTexScaleSpeedS = 0, mTexScaleSpeedT = 0, mTexRotateSpeed = 0;
  std::uint8_t mTexSrtAnim = 0;

  bool globalColour() const { return (mShapeMode & 2) != 0; }
  bool globalTexture() const { return (mShapeMode & 1) != 0; }
};

// "ESP1", decoded, with the rates derived at load.
class ZPAShapeAnimBlock {
public:
  virtual ~ZPAShapeAnimBlock() {}
  float mAlphaInTiming = 0, mAlphaOutTiming = 0, mAlphaInValue = 0, mAlphaBaseValue = 0, mAlphaOutValue = 0;
  std::uint8_t mAlphaFlags = 0, mAlphaWaveType = 0;
  float mAlphaWaveFreq0 = 0, mAlphaWaveFreq1 = 0, mAlphaWaveAmplitude = 0, mAlphaWaveRandom = 0;
  float mScaleRandom = 0, mScaleInTiming = 0, mScaleOutTiming = 0;
  float mScaleInValueY = 0, mScaleOutValueY = 0;
  std::uint8_t mPivotY = 0, mScaleCycleReverseY = 0;
  std::uint16_t mScaleCycleY = 0;
  float mScaleInValueX = 0, mScaleOutValueX = 0;
  std::uint8_t mPivotX = 0, mScaleCycleReverseX = 0;
  std::uint16_t mScaleCycleX = 0;
  std::uint8_t mScaleFlags = 0;
  float mRotateAngle = 0, mRotateSpeed = 0, mRotateSpeedRandom = 0, mRotateAngleRandom = 0, mRotateDirection = 0;
  std::uint8_t mRotateOn = 0;
  float mAlphaIncreaseRate = 1, mAlphaDecreaseRate = 1;
  float mScaleIncreaseRateX = 1, mScaleIncreaseRateY = 1, mScaleDecreaseRateX = 1, mScaleDecreaseRateY = 1;
};

// "SSP1", decoded.
class ZPAChildBlock {
public:
  virtual ~ZPAChildBlock() {}
  std::uint8_t mChildShapeType = 0, mChildDirectionType = 0, mChildRotationType = 0;
  std::uint16_t mChildLifetime = 0, mChildCount = 0;
  float mChildSpawnStart = 0;
  std::uint8_t mChildStep = 0;
  float mChildPositionRandom = 0, mChildVelocityRandom = 0;
  float mChildVelocityInherit = 0, mChildVelocityRandomRange = 0, mChildAcceleration = 0;
  std::uint8_t mChildInheritDrag = 0;
  std::uint8_t mChildDrawFlags = 0, mChildScaleDown = 0, mChildAlphaFade = 0, mChildTextureIndex = 0;
  float mChildScaleInherit = 0, mChildAlphaInherit = 0;
  float mChildBaseSizeY = 0, mChildBaseSizeX = 0;
  float mChildRotateSpeed = 0;
  std::uint8_t mChildRotate = 0, mChildInheritFlags = 0;
  GXColor mChildPrmColour = {}, mChildEnvColour = {};
  float mChildColourInherit = 0;
};

// "ETX1", decoded.
class ZPAIndTexBlock {
public:
  virtual ~ZPAIndTexBlock() {}
  std::uint8_t mIndTexMode = 0;
  std::uint8_t mMatrixMode = 0;
  bool mMatrixIdSet = false;
  std::uint8_t mMatrixId = 0;  // the GX indirect matrix id: 1, 5 or 9
  float mMatrix[2][3] = {};
  std::int8_t mIndTexScale = 0;
  std::uint8_t mIndTexIndex = 0, mIndTexSecondIndex = 0, mSubTexFlags = 0, mSubTexIndex = 0;
};

// "TEX1": a named texture image over its copied block.
class ZPATexture : public ZPADataBlock {
public:
  char mName[20] = {};
  ZTLTexture mTexture;
};

struct ZPAEmitterData {
  ZPADataBlock* mEmitterBlock;  // "BEM1", never null once loaded
  ZPAShapeBlock* mShape;        // never null once loaded
  ZPAShapeAnimBlock* mShapeAnim;
  ZPAChildBlock* mChild;
  ZPAIndTexBlock* mIndTex;
  ZPAKeyFrameBlock** mKeyFrames;
  std::uint8_t mKeyFrameCount;
  ZPADataBlock** mFields;
  std::uint8_t mFieldCount;
  std::uint16_t* mTextureMap;  // bank texture index of each "TEX1" block, in file order
  std::uint8_t mTextureCount;
};

struct ZPAResource {
  ZPAEmitterData** mData;
  std::uint8_t mCount;  // always 1
  std::int16_t mId;
};

// Calls refused for want of room return this in place of an index or count.
inline constexpr std::uint32_t kZPANoRoom = 0xFFFFFFFFu;
// A texture index that names no texture of the bank.
inline constexpr std::uint16_t kZPANoTexture = 0xFFFF;

class ZPATextureBank {
public:
  // The textures are destroyed (their palettes released); their memory stays with the heap.
  ~ZPATextureBank();
  // The 8 x 8 IA8 pattern that untextured shapes draw with.
  bool makeDefaultTexture(ZCOHeap* heap);
  // The index of the texture with the block's name, else a new texture made from the block. The
  // block must already have passed the loader's checks. kZPANoTexture, with a report line, when the
  // bank is full or the image does not fit its block.
  std::uint16_t registerTexture(const std::uint8_t* block, std::uint32_t size, ZCOHeap* heap);
  // Null for an index the bank does not hold.
  ZPATexture* texture(std::uint32_t index) const { return index < mCount ? mTextures[index] : nullptr; }
  // Every texture drawing the image (an emitter swapped it in) gets its own block's image back, so
  // that none reads the image once its owner frees it. The number of textures put back.
  std::uint32_t restoreOwnImages(const void* image);

  std::uint8_t* mDefaultImage = nullptr;
  GXTextureObject mDefaultTexObj = {};
  std::uint32_t mCount = 0;
  std::uint32_t mCapacity = 0;
  ZPATexture** mTextures = nullptr;
};

class ZPAResourceList {
public:
  // Stores the resource under the id at index count and returns that index; kZPANoRoom (nothing
  // stored, the count unchanged) when the list is full.
  std::uint32_t add(ZPAResource* resource, std::int32_t id);
  // The first stored resource whose id equals the id's low 16 bits, or null.
  ZPAResource* find(std::int32_t id) const;

  std::uint32_t mCount = 0;
  std::uint32_t mCapacity = 0;
  ZPAResource** mResources = nullptr;
};

namespace ZPAResourceLoader {
// Parses a file image of `size` bytes; null (with a report line) for a file that is not a particle
// resource, fails a check, or cannot get its memory. Textures are registered in the bank.
ZPAResource* load(const void* image, std::uint32_t size, ZCOHeap* heap, ZPATextureBank* textureBank);
}  // namespace ZPAResourceLoader

// Expands colour keys (u16 frame, r, g, b, a; big-endian, six bytes each) into lastFrame + 1
// colours: frames before the first key repeat it, frames between keys step linearly, and frames
// after the last key hold it. At least one key is read. Null when the memory cannot be had.
GXColor* ZPAExpandColourKeys(const std::uint8_t* keys, std::uint8_t keyCount, std::uint16_t lastFrame, ZCOHeap* heap);

class ZPAResourceBank {
public:
  // Null heap: the heap current now. Check valid() before use: false when the lists or the default
  // texture could not be allocated.
  ZPAResourceBank(std::uint32_t resourceCapacity, std::uint32_t textureCapacity, ZCOHeap* heap);
  ~ZPAResourceBank() = default;
  ZPAResourceBank(const ZPAResourceBank&) = delete;
  ZPAResourceBank& operator=(const ZPAResourceBank&) = delete;

  bool valid() const { return mValid; }
  // Loads the file of the mounted archives and stores it under the id. Returns the index it was
  // stored at, or kZPANoRoom when the file is missing, is refused, or the list is full.
  std::uint32_t registerResource(const char* path, std::int32_t id);
  // The same for a file image of `size` bytes already in memory (read, never written).
  std::uint32_t registerResourceImage(const void* image, std::uint32_t size, std::int32_t id);

  ZCOHeap* mHeap;
  ZPAResourceList mResources;
  ZPATextureBank mTextureBank;
  bool mValid = false;
};
