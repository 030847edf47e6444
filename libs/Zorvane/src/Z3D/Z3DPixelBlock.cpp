// Pixel-engine blocks: copies between kinds and their display-list commands.
#include "Z3D/Z3DPixelBlock.h"

#include <new>

#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DSys.h"
#include "nimbus/gx/stream.h"
#include "port/console/gd/gd.h"

namespace {

// Writes pixel-engine state as display-list commands and turns a block of any kind into the full
// kind. The fixed kinds send constants, while the full kind sends its stored values and looks up
// alpha-test and depth ids in the tables of gZ3DSys. copyFrom repeats the constants of the fixed
// kinds in stored form, so a change to one of their writeCommands must be made there too.
void WriteDepthCompareLoc(std::uint32_t location) {
  // Two register writes of 5 bytes each. The mask 0x40 limits the second to bit 6, so the other
  // pixel-control bits keep their values.
  std::uint8_t* p = Z3DReserveRoom(10);
  Z3DPutBP(Z3DPutBP(p, nimbus::gx::bp::kWriteMask, 0x000040), nimbus::gx::bp::kPixelControl, location << 6);
}

}  // namespace

void Z3DPixelBlockOpaque::writeCommands() const {
  Z3DWriteAlphaCompare(7, 0, 0, 7, 0);
  Z3DWriteBlendMode(0, 1, 0, 3);
  Z3DWriteDepthMode(true, 3, true);
  WriteDepthCompareLoc(1);
}

void Z3DPixelBlockCutout::writeCommands() const {
  // Passes alpha from 128 to 255. Location 0 compares depth after texturing, so a rejected pixel
  // leaves no depth behind.
  Z3DWriteAlphaCompare(6, 128, 0, 3, 255);
  Z3DWriteBlendMode(0, 1, 0, 3);
  Z3DWriteDepthMode(true, 3, true);
  WriteDepthCompareLoc(0);
}

void Z3DPixelBlockTranslucent::writeCommands() const {
  Z3DWriteAlphaCompare(7, 0, 0, 7, 0);
  Z3DWriteBlendMode(1, 4, 5, 3);
  // Depth is tested but not written, so surfaces behind can still be blended later.
  Z3DWriteDepthMode(true, 3, false);
  WriteDepthCompareLoc(1);
}

void Z3DPixelBlockFull::copyFrom(const Z3DPixelBlock& other) {
  // Copies the record's contents, not the pointer. A source without fog leaves this block's fog as
  // it was.
  if (const Z3DFogParams* fog = other.getFog()) {
    if (mFog == nullptr) mFog = new (std::nothrow) Z3DFogParams{0, 0, 320, 0, 0, 0, 0, {}, {}};
    if (mFog != nullptr) *mFog = *fog;
  }
  switch (other.kind()) {
    case kKind:
      // The getters can be dereferenced here because the full kind returns the addresses of its
      // members.
      mAlphaTest = *other.getAlphaTest();
      mBlend = *other.getBlend();
      mDepthMode = *other.getDepthMode();
      mDepthCompareLoc = other.getDepthCompareLoc();
      return;
    case Z3DPixelBlockOpaque::kKind:
      mAlphaTest = {0xE7, 0, 0};
      mBlend = {0, 1, 0, 3};
      mDepthMode = 0x17;
      mDepthCompareLoc = 1;
      return;
    case Z3DPixelBlockCutout::kKind:
      // 0xC3 is 6 << 5 | 0 << 3 | 3, the cutout's two comparisons and operator; the depth id 0x17
      // is 1 << 4 | 3 << 1 | 1.
      mAlphaTest = {0xC3, 0x80, 0xFF};
      mBlend = {0, 1, 0, 3};
      mDepthMode = 0x17;
      mDepthCompareLoc = 0;
      return;
    case Z3DPixelBlockTranslucent::kKind:
      mAlphaTest = {0xE7, 0, 0};
      mBlend = {1, 4, 5, 3};
      mDepthMode = 0x16;
      mDepthCompareLoc = 1;
      return;
    default: return;
  }
}

Z3DFogParams* Z3DPixelBlockFull::exchangeFog(Z3DFogParams* fog) {
  Z3DFogParams* previous = mFog;
  mFog = fog;
  return previous;
}

void Z3DPixelBlockFull::setAlphaTest(std::uint32_t packed) {
  // 0xFF8000C3 gives id 0xC3, reference 0 0x80 and reference 1 0xFF.
  mAlphaTest = {static_cast<std::uint16_t>(packed), static_cast<std::uint8_t>(packed >> 16),
                static_cast<std::uint8_t>(packed >> 24)};
}

void Z3DPixelBlockFull::writeCommands() const {
  // Without fog nothing is written, so the fog state of whatever was drawn before stays in force.
  if (mFog != nullptr) {
    const Z3DFogParams& f = *mFog;
    Z3DWriteFog(f.mType, f.mStartZ, f.mEndZ, f.mNearZ, f.mFarZ, f.mColor);
    Z3DWriteFogRange(f.mAdjEnable != 0, f.mCenter, f.mAdjTable);
  }
  // Ids wider than their tables (0xFFFF aside) are read within them: an id has 8 and 5 bits.
  if (mAlphaTest.mId != 0xFFFF) {
    const std::uint8_t* t = gZ3DSys.mAlphaTestTable[mAlphaTest.mId & 0xFF];
    Z3DWriteAlphaCompare(t[0], mAlphaTest.mRef0, t[1], t[2], mAlphaTest.mRef1);
  }
  Z3DWriteBlendMode(mBlend.mType, mBlend.mSrcFactor, mBlend.mDstFactor, mBlend.mLogicOp);
  if (mDepthMode != 0xFFFF) {
    const std::uint8_t* t = gZ3DSys.mDepthModeTable[mDepthMode & 0x1F];
    Z3DWriteDepthMode(t[0] != 0, t[1], t[2] != 0);
  }
  if (mDepthCompareLoc != 0xFF) WriteDepthCompareLoc(mDepthCompareLoc);
}
