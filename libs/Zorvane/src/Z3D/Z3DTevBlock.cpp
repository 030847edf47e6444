// TEV blocks: copies between kinds and their display-list commands.
#include "Z3D/Z3DTevBlock.h"

#include <algorithm>

#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTexture.h"
#include "nimbus/gx/stream.h"

namespace {

// Keeps the TEV state of a material in blocks of 1, 2, 4 or 16 stages and turns it into
// display-list commands. Setters or copyFrom fill a block, and writeCommands later emits what is
// stored, textures first, then orders, then stages, with colours and konst selectors where the
// kind has them. Coordinate scales are not part of a block: they are read from gZ3DTexSizes by
// texture map while the commands are written, so the sizes must be in place by then.
void WriteCoordScale(std::uint32_t texCoord, std::uint32_t texMap) {
  const Z3DTexSize& size = gZ3DTexSizes[texMap & 7];
  Z3DWriteTexCoordScale(texCoord, size.mWidth, size.mFlagS == 1, 0, size.mHeight, size.mFlagT == 1, 0);
}

void WriteIndStage(std::uint32_t stage, const Z3DTevIndirectStage& s) {
  Z3DWriteIndTevStage(stage, s.mIndStage, s.mFormat, s.mBias, s.mMatrix, s.mWrapS, s.mWrapT, s.mAddPrevious,
                      s.mUnmodifiedLod, s.mAlphaSelect);
}

}  // namespace

// The block loops take their bounds from here, so an unknown tag giving 0 makes copyFrom skip the
// per-stage and per-texture data.
std::uint32_t Z3DTevStageCapacity(std::uint32_t kind) {
  switch (kind) {
    case Z3DTevBlockS1::kKind: return 1;
    case Z3DTevBlockS2::kKind: return 2;
    case Z3DTevBlockS4::kKind: return 4;
    case Z3DTevBlockS16::kKind: return 16;
    default: return 0;
  }
}

std::uint32_t Z3DTevTextureCapacity(std::uint32_t kind) {
  const std::uint32_t stages = Z3DTevStageCapacity(kind);
  // Sixteen stages still have only eight texture maps, so kind TV16 gives 8 while TVB4 gives 4.
  return stages < 8 ? stages : 8;
}

// ---- One stage --------------------------------------------------------------------------------------

void Z3DTevBlockS1::copyFrom(const Z3DTevBlock& other) {
  mTexNo = other.getTexNo(0);
  if (const Z3DTevOrder* o = other.getTevOrder(0)) mOrder = *o;
  // setValues leaves the register ids alone, so the stage still addresses stage 0 after the copy.
  if (const Z3DTevStage* s = other.getTevStage(0)) mStage.setValues(*s);
  if (const Z3DTevIndirectStage* s = other.getIndTevStage(0)) mIndStage = *s;
}

void Z3DTevBlockS1::setTexNo(std::uint32_t index, std::uint16_t texNo) {
  if (index == 0) mTexNo = texNo;
}

void Z3DTevBlockS1::setTevOrder(std::uint32_t index, const Z3DTevOrder& order) {
  if (index == 0) mOrder = order;
}

void Z3DTevBlockS1::setTevStage(std::uint32_t index, const Z3DTevStage& stage) {
  if (index == 0) mStage.setValues(stage);
}

void Z3DTevBlockS1::setIndTevStage(std::uint32_t index, const Z3DTevIndirectStage& stage) {
  if (index == 0) mIndStage = stage;
}

void Z3DTevBlockS1::writeCommands() const {
  // 0xFFFF means no texture; map 0 then gets no load command.
  if (mTexNo != 0xFFFF) Z3DLoadTexture(0, &mTexNo);
  // An order command covers a pair of stages; the three 0xFF values fill the half of the missing
  // second stage.
  Z3DWriteTevOrder(0, mOrder.mTexCoord, mOrder.mTexMap, mOrder.mChannel, 0xFF, 0xFF, 0xFF);
  WriteCoordScale(mOrder.mTexCoord, mOrder.mTexMap);
  mStage.write();
  WriteIndStage(0, mIndStage);
}

// ---- 2, 4 and 16 stages ----------------------------------------------------------------------------

template <std::uint32_t Stages, std::uint32_t Textures, std::uint32_t Tag, std::uint32_t Size>
Z3DTevBlockN<Stages, Textures, Tag, Size>::Z3DTevBlockN() {
  for (std::uint16_t& t : mTexNo) t = 0xFFFF;
  for (std::uint32_t i = 0; i < Stages; ++i) {
    mOrder[i] = {0xFF, 0xFF, 0xFF, 0};
    // Passing i gives each stage its own pair of register ids, which later copies and setters do
    // not touch.
    mStage[i] = Z3DTevStage(i);
    mKColorSel[i] = 0x0C;
    mKAlphaSel[i] = 0x1C;
  }
}

template <std::uint32_t Stages, std::uint32_t Textures, std::uint32_t Tag, std::uint32_t Size>
void Z3DTevBlockN<Stages, Textures, Tag, Size>::copyFrom(const Z3DTevBlock& other) {
  // Only what both kinds hold: the system copies from sixteen-stage blocks only.
  const std::uint32_t stages = std::min(Stages, Z3DTevStageCapacity(other.kind()));
  const std::uint32_t textures = std::min(Textures, Z3DTevTextureCapacity(other.kind()));
  // The setter clamps the count: ten active stages copied into a four-stage block become four.
  setTevStageNum(other.getTevStageNum());
  for (std::uint32_t i = 0; i < textures; ++i) mTexNo[i] = other.getTexNo(i);
  for (std::uint32_t i = 0; i < stages; ++i) {
    if (const Z3DTevOrder* o = other.getTevOrder(i)) mOrder[i] = *o;
    if (const Z3DTevStage* s = other.getTevStage(i)) mStage[i].setValues(*s);
    if (const Z3DTevIndirectStage* s = other.getIndTevStage(i)) mIndStage[i] = *s;
    mKColorSel[i] = other.getKonstColorSel(i);
    mKAlphaSel[i] = other.getKonstAlphaSel(i);
  }
  for (std::uint32_t i = 0; i < 4; ++i) {
    // A null pointer means the source kind lacks the item, and the value already here stays.
    if (const GXColorS10* c = other.getTevColor(i)) mTevColor[i] = *c;
    if (const GXColor* c = other.getKonstColor(i)) mKonstColor[i] = *c;
    if (const std::uint8_t* t = other.getSwapTable(i)) mSwapTable[i] = *t;
  }
}

template <std::uint32_t Stages, std::uint32_t Textures, std::uint32_t Tag, std::uint32_t Size>
void Z3DTevBlockN<Stages, Textures, Tag, Size>::writeKonstSelections() const {
  // Eight BP commands of five bytes each are reserved at once, then filled through p.
  std::uint8_t* p = Z3DReserveRoom(8 * 5);
  for (std::uint32_t m = 0; m < 8; ++m) {
    // Two registers share one swap table: m = 2 and m = 3 both read mSwapTable[1], the first for
    // red and green, the second for blue and alpha.
    const std::uint8_t* swap = gZ3DSys.mSwapModeTable[mSwapTable[m / 2]];
    const std::uint32_t first = (m & 1) * 2;  // red and green, or blue and alpha
    std::uint32_t value = swap[first] | std::uint32_t{swap[first + 1]} << 2;
    // The two-stage kind gives every register its two stages; the four-stage kind has nothing for
    // stages 4 to 15, which it never enables.
    const std::uint32_t s0 = Stages == 2 ? 0 : 2 * m;
    if (s0 + 1 < Stages) {
      // Selectors are five bits wide, colour before alpha and even stage before odd, above the
      // four swap bits. In the larger kinds m = 1 carries stages 2 and 3.
      value |= (mKColorSel[s0] & 0x1Fu) << 4 | (mKAlphaSel[s0] & 0x1Fu) << 9 | (mKColorSel[s0 + 1] & 0x1Fu) << 14 |
               (mKAlphaSel[s0 + 1] & 0x1Fu) << 19;
    }
    p = Z3DPutBP(p, nimbus::gx::bp::kTevKSel0 + m, value);
  }
}

template <std::uint32_t Stages, std::uint32_t Textures, std::uint32_t Tag, std::uint32_t Size>
void Z3DTevBlockN<Stages, Textures, Tag, Size>::writeCommands() const {
  for (std::uint32_t i = 0; i < Textures; ++i) {
    if (mTexNo[i] != 0xFFFF) Z3DLoadTexture(i, &mTexNo[i]);
  }
  if constexpr (Stages == 2) {
    Z3DWriteTevOrder(0, mOrder[0].mTexCoord, mOrder[0].mTexMap, mOrder[0].mChannel, mOrder[1].mTexCoord,
                     mOrder[1].mTexMap, mOrder[1].mChannel);
    WriteCoordScale(mOrder[0].mTexCoord, mOrder[0].mTexMap);
    WriteCoordScale(mOrder[1].mTexCoord & 7, mOrder[1].mTexMap);
  } else {
    // Orders go out in pairs, so three active stages give two commands, for stages 0-1 and 2-3.
    for (std::uint32_t i = 0; i < mTevStageNum; i += 2) {
      const Z3DTevOrder& a = mOrder[i];
      // i + 1 stays inside the array because Stages is even and the count never exceeds it.
      const Z3DTevOrder& b = mOrder[i + 1];
      Z3DWriteTevOrder(i, a.mTexCoord, a.mTexMap, a.mChannel, b.mTexCoord, b.mTexMap, b.mChannel);
      WriteCoordScale(a.mTexCoord & 7, a.mTexMap);
      WriteCoordScale(b.mTexCoord & 7, b.mTexMap);
    }
  }
  // Entry 0 goes to register 1 and entry 2 to register 3; the fourth entry is stored and copied
  // but not written here.
  for (std::uint32_t r = 1; r <= 3; ++r) Z3DWriteTevColor(r, mTevColor[r - 1]);
  for (std::uint32_t i = 0; i < 4; ++i) Z3DWriteKonstColor(i, mKonstColor[i]);
  for (std::uint32_t i = 0; i < mTevStageNum; ++i) {
    mStage[i].write();
    WriteIndStage(i, mIndStage[i]);
  }
  writeKonstSelections();
}

// The member bodies above are visible only in this file, so each kind in use needs its
// instantiation here.
template class Z3DTevBlockN<2, 2, Z3DTag("TVB2"), 384>;
template class Z3DTevBlockN<4, 4, Z3DTag("TVB4"), 608>;
template class Z3DTevBlockN<16, 8, Z3DTag("TV16"), 1408>;
