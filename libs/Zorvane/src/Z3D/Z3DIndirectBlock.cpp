// The full indirect block: copies and display-list commands.
#include "Z3D/Z3DIndirectBlock.h"

#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DSys.h"

// The full block keeps stage count, orders, scales and matrices as plain copies, which
// writeCommands() turns into GX commands. Setters ignore an index out of range and getters answer
// it with null. copyFrom() relies on that null: copying from a none block sets the count to 0 and
// leaves the other values as they were.
void Z3DIndirectBlockFull::copyFrom(const Z3DIndirectBlock& other) {
  setIndStageNum(other.getIndStageNum());
  for (std::uint32_t i = 0; i < 4; ++i) {
    if (const Z3DIndirectOrder* o = other.getIndTexOrder(i)) mOrder[i] = *o;
    if (const Z3DIndirectScale* s = other.getIndTexCoordScale(i)) mScale[i] = *s;
  }
  for (std::uint32_t i = 0; i < 3; ++i) {
    if (const Z3DIndirectMatrix* m = other.getIndTexMatrix(i)) mMatrix[i] = *m;
  }
}

void Z3DIndirectBlockFull::setIndTexOrder(std::uint32_t index, const Z3DIndirectOrder& order) {
  if (index < 4) mOrder[index] = order;
}

const Z3DIndirectOrder* Z3DIndirectBlockFull::getIndTexOrder(std::uint32_t index) const {
  return index < 4 ? &mOrder[index] : nullptr;
}

void Z3DIndirectBlockFull::setIndTexMatrix(std::uint32_t index, const Z3DIndirectMatrix& matrix) {
  if (index < 3) mMatrix[index] = matrix;
}

const Z3DIndirectMatrix* Z3DIndirectBlockFull::getIndTexMatrix(std::uint32_t index) const {
  return index < 3 ? &mMatrix[index] : nullptr;
}

void Z3DIndirectBlockFull::setIndTexCoordScale(std::uint32_t index, const Z3DIndirectScale& scale) {
  if (index < 4) mScale[index] = scale;
}

const Z3DIndirectScale* Z3DIndirectBlockFull::getIndTexCoordScale(std::uint32_t index) const {
  return index < 4 ? &mScale[index] : nullptr;
}

// The texture-coordinate scales and the order command go out even with no stages; matrices and
// indirect scales need at least one.
void Z3DIndirectBlockFull::writeCommands(const Z3DTevBlock*) const {
  const std::uint32_t n = mIndStageNum;
  if (n != 0) {
    // Stages can number four but there are three matrices, hence the second bound. Matrix ids
    // start at 1.
    for (std::uint32_t i = 0; i < n && i < 3; ++i) Z3DWriteIndMatrix(i + 1, mMatrix[i], mMatrix[i].mScaleExponent);
    for (std::uint32_t i = 0; i < n; i += 2) {
      // Scales go out in pairs: a count of 3 writes pairs 0 and 2, the second with mScale[3]. The
      // count never exceeds 4, so i + 1 stays within the array.
      Z3DWriteIndScale(i, mScale[i].mScaleS, mScale[i].mScaleT, mScale[i + 1].mScaleS, mScale[i + 1].mScaleT);
    }
  }
  std::uint8_t coords[4];
  std::uint8_t maps[4];
  for (std::uint32_t k = 0; k < 4; ++k) {
    // The mask keeps the lookup in range: an unset map of 0xFF reads entry 7.
    const Z3DTexSize& size = gZ3DTexSizes[mOrder[k].mTexMap & 7];
    Z3DWriteTexCoordScale(mOrder[k].mTexCoord, size.mWidth, size.mFlagS == 1, 0, size.mHeight, size.mFlagT == 1, 0);
    coords[k] = mOrder[k].mTexCoord;
    maps[k] = mOrder[k].mTexMap;
  }
  Z3DWriteIndOrder(n, coords, maps);
}
