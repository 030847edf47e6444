// The 3D library's process-wide state and shared tables.
#include "Z3D/Z3DSys.h"

#include "Z3D/Z3DMatValues.h"

// Holds the library's shared state and, in the constructor, fills tables that unpack a compact id
// into separate bytes. The constructor runs during static initialisation, so static objects of
// other source files cannot count on the tables being ready.
Z3DSys gZ3DSys;
Z3DTexSize gZ3DTexSizes[8] = {{1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0},
                              {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}};
const float* gZ3DNBTScale = nullptr;

Z3DSys::Z3DSys()
    : mViewMatrix{},
      mCurrentMatrixCalc(nullptr),
      mFlags(0),
      mCurrentModel(nullptr),
      mCurrentMaterialPacket(nullptr),
      mReserved0(0),
      mOpaqueBuffer(nullptr),
      mTranslucentBuffer(nullptr),
      mDrawMode(1),
      mReserved1(0),
      mTextureSet(nullptr),
      mTexCacheRegionCount(0),
      mTexCacheRegions{},
      mReserved2(0),
      mPosMatrixArray(nullptr),
      mNrmMatrixArray(nullptr),
      mPositionArray(nullptr),
      mNormalArray(nullptr),
      mColorArray(nullptr),
      mReserved3(nullptr) {
  MTXMakeIdentity(mViewMatrix);
  for (std::uint32_t a = 0; a < 11; ++a) {
    for (std::uint32_t b = 0; b < 21; ++b) {
      for (std::uint32_t c = 0; c < 11; ++c) {
        // The last index varies fastest: a = 1, b = 4, c = 10 lands at 285 and holds {1, 4, 60}.
        std::uint8_t* e = mTexGenTable[(a * 21 + b) * 11 + c];
        e[0] = static_cast<std::uint8_t>(a);
        e[1] = static_cast<std::uint8_t>(b);
        e[2] = static_cast<std::uint8_t>(30 + 3 * c);
      }
    }
  }
  for (std::uint32_t id = 0; id < 256; ++id) {
    // Takes two bits at a time from the top: id 27 (00 01 10 11) gives 0, 1, 2, 3.
    for (std::uint32_t k = 0; k < 4; ++k) mSwapModeTable[id][k] = static_cast<std::uint8_t>((id >> (6 - 2 * k)) & 3);
    // Splits the id 3-2-3 bits: 231 gives 7, 0, 7.
    mAlphaTestTable[id][0] = static_cast<std::uint8_t>(id >> 5);
    mAlphaTestTable[id][1] = static_cast<std::uint8_t>((id >> 3) & 3);
    mAlphaTestTable[id][2] = static_cast<std::uint8_t>(id & 7);
  }
  for (std::uint32_t id = 0; id < 32; ++id) {
    // Splits the id 1-3-1 bits: 23 gives 1, 3, 1.
    mDepthModeTable[id][0] = static_cast<std::uint8_t>(id >> 4);
    mDepthModeTable[id][1] = static_cast<std::uint8_t>((id >> 1) & 7);
    mDepthModeTable[id][2] = static_cast<std::uint8_t>(id & 1);
  }
}

void Z3DSetNBTScale(const Z3DNBTScaleInfo* info) {
  // Publishes a pointer, not a copy, so the floats must outlive its use. Enable values other than
  // 1 count as off.
  gZ3DNBTScale = info != nullptr && info->mEnable == 1 ? info->mScale : nullptr;
}
