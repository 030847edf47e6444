// The TEV block of a material: textures, TEV orders and stages with their combiners, TEV and konst
// colours, konst selectors, swap tables and indirect TEV stages. Four kinds hold 1, 2, 4 or 16
// stages; texture number i (an index into the model's texture table, 0xFFFF none) goes to map i.
#pragma once

#include <cstdint>

#include "Z3D/Z3DBlockTag.h"
#include "Z3D/Z3DMatValues.h"

// Defines one interface over the TEV state of a material and the four storage kinds behind it.
// Code works through Z3DTevBlock and need not know the kind: an index beyond the capacity is
// ignored by setters and answered with null or 0 by getters, and state that the one-stage kind
// lacks falls back to empty defaults in the base class. The virtual setters take values, while the
// non-virtual overloads unpack pointers or packed words and forward to them. The setters change
// only stored data, so writeCommands has to run again before a change reaches a display list.
class Z3DTevBlock {
public:
  virtual void copyFrom(const Z3DTevBlock& other) = 0;
  virtual std::uint32_t kind() const = 0;
  virtual std::uint32_t commandSize() const = 0;
  virtual void setTexNo(std::uint32_t index, std::uint16_t texNo) = 0;
  // The pointer is read at once and not kept; like the other pointer overloads, it must not be
  // null.
  void setTexNo(std::uint32_t index, const std::uint16_t* texNo) { setTexNo(index, *texNo); }
  virtual std::uint16_t getTexNo(std::uint32_t index) const = 0;
  virtual void setTevOrder(std::uint32_t index, const Z3DTevOrder& order) = 0;
  // Packed: coordinate | map << 8 | channel << 16.
  void setTevOrder(std::uint32_t index, std::uint32_t packed) {
    // The casts cut out one byte each: 0x040100 gives coordinate 0, map 1 and channel 4.
    setTevOrder(index, Z3DTevOrder{static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
                                   static_cast<std::uint8_t>(packed >> 16), 0});
  }
  virtual const Z3DTevOrder* getTevOrder(std::uint32_t index) const = 0;
  // Empty rather than pure, because the one-stage kind has no TEV colours; setting one there does
  // nothing.
  virtual void setTevColor(std::uint32_t, const GXColorS10&) {}
  void setTevColor(std::uint32_t index, const GXColorS10* color) { setTevColor(index, *color); }
  // Null tells copyFrom that this kind has no such colour, so the target keeps its own.
  virtual const GXColorS10* getTevColor(std::uint32_t) const { return nullptr; }
  virtual void setKonstColor(std::uint32_t, const GXColor&) {}
  void setKonstColor(std::uint32_t index, const GXColor* color) { setKonstColor(index, *color); }
  virtual const GXColor* getKonstColor(std::uint32_t) const { return nullptr; }
  virtual void setKonstColorSel(std::uint32_t, std::uint8_t) {}
  void setKonstColorSel(std::uint32_t index, const std::uint8_t* sel) { setKonstColorSel(index, *sel); }
  // Selectors are returned by value, so 0 can be a stored selector as well as the answer for a
  // stage that does not exist.
  virtual std::uint8_t getKonstColorSel(std::uint32_t) const { return 0; }
  virtual void setKonstAlphaSel(std::uint32_t, std::uint8_t) {}
  void setKonstAlphaSel(std::uint32_t index, const std::uint8_t* sel) { setKonstAlphaSel(index, *sel); }
  virtual std::uint8_t getKonstAlphaSel(std::uint32_t) const { return 0; }
  // Counts outside 1 to the kind's capacity are stored clamped into it.
  virtual void setTevStageNum(std::uint8_t) {}
  void setTevStageNum(const std::uint8_t* count) { setTevStageNum(*count); }
  // A kind that stores no count always has exactly one stage.
  virtual std::uint8_t getTevStageNum() const { return 1; }
  // Bytes 1-3 and 5-7 of the stage; its register ids stay.
  virtual void setTevStage(std::uint32_t index, const Z3DTevStage& stage) = 0;
  // Byte i of the stage comes from bits 8 * i and up. The temporary's own defaults never get
  // through, since all six value bytes are replaced and its register ids are not copied on.
  void setTevStage(std::uint32_t index, std::uint64_t packed) {
    Z3DTevStage stage;
    stage.setValues(packed);
    setTevStage(index, stage);
  }
  virtual const Z3DTevStage* getTevStage(std::uint32_t index) const = 0;
  virtual void setTevSwapMode(std::uint32_t, const Z3DTevSwapMode&) {}
  // Packed: raster table | texture table << 8.
  void setTevSwapMode(std::uint32_t index, std::uint32_t packed) {
    // 0x0201 selects raster table 1 and texture table 2.
    setTevSwapMode(index, Z3DTevSwapMode{static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8)});
  }
  virtual void setSwapTable(std::uint32_t, std::uint8_t) {}
  void setSwapTable(std::uint32_t index, const std::uint8_t* id) { setSwapTable(index, *id); }
  // Returned by pointer so that a missing table (null) differs from a table whose id is 0.
  virtual const std::uint8_t* getSwapTable(std::uint32_t) const { return nullptr; }
  virtual void setIndTevStage(std::uint32_t index, const Z3DTevIndirectStage& stage) = 0;
  void setIndTevStage(std::uint32_t index, const Z3DTevIndirectStage* stage) { setIndTevStage(index, *stage); }
  virtual const Z3DTevIndirectStage* getIndTevStage(std::uint32_t index) const = 0;
  virtual ~Z3DTevBlock() = default;
  // Emits the stored state and changes nothing in the block, so it can be called repeatedly.
  virtual void writeCommands() const = 0;
};

// Stages and textures a TEV block kind holds (by its tag); 0 for another tag.
std::uint32_t Z3DTevStageCapacity(std::uint32_t kind);
// Never more than the stage capacity and never more than eight.
std::uint32_t Z3DTevTextureCapacity(std::uint32_t kind);

class Z3DTevBlockS1 final : public Z3DTevBlock {
public:
  // The capacity functions compare kind() with this tag. The using lines below keep the pointer
  // and packed overloads callable, because overriding one overload would otherwise hide the others
  // of that name.
  static constexpr std::uint32_t kKind = Z3DTag("TVB1");
  using Z3DTevBlock::setIndTevStage;
  using Z3DTevBlock::setTevOrder;
  using Z3DTevBlock::setTevStage;
  using Z3DTevBlock::setTexNo;

  void copyFrom(const Z3DTevBlock& other) override;
  std::uint32_t kind() const override { return kKind; }
  // Fixed for the kind; it does not depend on what is stored.
  std::uint32_t commandSize() const override { return 128; }
  void setTexNo(std::uint32_t index, std::uint16_t texNo) override;
  // Other indices give 0, not 0xFFFF, and 0 is also a usable texture number, so check the index
  // against Z3DTevTextureCapacity first.
  std::uint16_t getTexNo(std::uint32_t index) const override { return index == 0 ? mTexNo : 0; }
  void setTevOrder(std::uint32_t index, const Z3DTevOrder& order) override;
  const Z3DTevOrder* getTevOrder(std::uint32_t index) const override { return index == 0 ? &mOrder : nullptr; }
  void setTevStage(std::uint32_t index, const Z3DTevStage& stage) override;
  const Z3DTevStage* getTevStage(std::uint32_t index) const override { return index == 0 ? &mStage : nullptr; }
  void setIndTevStage(std::uint32_t index, const Z3DTevIndirectStage& stage) override;
  const Z3DTevIndirectStage* getIndTevStage(std::uint32_t index) const override {
    return index == 0 ? &mIndStage : nullptr;
  }
  void writeCommands() const override;

private:
  // No texture until one is set, so writeCommands emits no load.
  std::uint16_t mTexNo = 0xFFFF;
  Z3DTevOrder mOrder = {0xFF, 0xFF, 0xFF, 0};
  Z3DTevStage mStage{0};
  Z3DTevIndirectStage mIndStage = {};
};

// The kinds of 2, 4 and 16 stages.
template <std::uint32_t Stages, std::uint32_t Textures, std::uint32_t Tag, std::uint32_t Size>
class Z3DTevBlockN : public Z3DTevBlock {
public:
  static constexpr std::uint32_t kKind = Tag;
  using Z3DTevBlock::setIndTevStage;
  using Z3DTevBlock::setKonstAlphaSel;
  using Z3DTevBlock::setKonstColor;
  using Z3DTevBlock::setKonstColorSel;
  using Z3DTevBlock::setSwapTable;
  using Z3DTevBlock::setTevColor;
  using Z3DTevBlock::setTevOrder;
  using Z3DTevBlock::setTevStage;
  using Z3DTevBlock::setTevStageNum;
  using Z3DTevBlock::setTevSwapMode;
  using Z3DTevBlock::setTexNo;

  // Fills the arrays whose starting values depend on the stage index or that have no initialiser
  // below.
  Z3DTevBlockN();
  void copyFrom(const Z3DTevBlock& other) override;
  std::uint32_t kind() const override { return Tag; }
  // Size is a constant of the kind, whatever the number of active stages.
  std::uint32_t commandSize() const override { return Size; }
  void setTexNo(std::uint32_t index, std::uint16_t texNo) override {
    if (index < Textures) mTexNo[index] = texNo;
  }
  // As in the one-stage kind, 0 for a bad index looks like a real texture number; copyFrom limits
  // its loop for that reason.
  std::uint16_t getTexNo(std::uint32_t index) const override { return index < Textures ? mTexNo[index] : 0; }
  void setTevOrder(std::uint32_t index, const Z3DTevOrder& order) override {
    if (index < Stages) mOrder[index] = order;
  }
  const Z3DTevOrder* getTevOrder(std::uint32_t index) const override {
    return index < Stages ? &mOrder[index] : nullptr;
  }
  void setTevColor(std::uint32_t index, const GXColorS10& color) override {
    if (index < 4) mTevColor[index] = color;
  }
  const GXColorS10* getTevColor(std::uint32_t index) const override { return index < 4 ? &mTevColor[index] : nullptr; }
  void setKonstColor(std::uint32_t index, const GXColor& color) override {
    if (index < 4) mKonstColor[index] = color;
  }
  const GXColor* getKonstColor(std::uint32_t index) const override { return index < 4 ? &mKonstColor[index] : nullptr; }
  void setKonstColorSel(std::uint32_t index, std::uint8_t sel) override {
    if (index < Stages) mKColorSel[index] = sel;
  }
  std::uint8_t getKonstColorSel(std::uint32_t index) const override { return index < Stages ? mKColorSel[index] : 0; }
  void setKonstAlphaSel(std::uint32_t index, std::uint8_t sel) override {
    if (index < Stages) mKAlphaSel[index] = sel;
  }
  std::uint8_t getKonstAlphaSel(std::uint32_t index) const override { return index < Stages ? mKAlphaSel[index] : 0; }
  void setTevStageNum(std::uint8_t count) override {
    // With four stages, 0 becomes 1 and 9 becomes 4. The loops in writeCommands index the stage
    // arrays by this count and rely on the clamp.
    mTevStageNum = static_cast<std::uint8_t>(count < 1 ? 1 : count > Stages ? Stages : count);
  }
  std::uint8_t getTevStageNum() const override { return mTevStageNum; }
  void setTevStage(std::uint32_t index, const Z3DTevStage& stage) override {
    // Copies the combiner values only, so a stage taken from another index still writes to the
    // registers of this one.
    if (index < Stages) mStage[index].setValues(stage);
  }
  const Z3DTevStage* getTevStage(std::uint32_t index) const override {
    return index < Stages ? &mStage[index] : nullptr;
  }
  void setTevSwapMode(std::uint32_t index, const Z3DTevSwapMode& mode) override {
    // The swap mode lives inside the stage's value bytes, so a later setTevStage overwrites it;
    // call this one afterwards.
    if (index < Stages) mStage[index].setSwapMode(mode.mRasTable, mode.mTexTable);
  }
  void setSwapTable(std::uint32_t index, std::uint8_t id) override {
    if (index < 4) mSwapTable[index] = id;
  }
  // The pointer leads into the block, so it sees later changes and must not outlive the block.
  const std::uint8_t* getSwapTable(std::uint32_t index) const override {
    return index < 4 ? &mSwapTable[index] : nullptr;
  }
  void setIndTevStage(std::uint32_t index, const Z3DTevIndirectStage& stage) override {
    if (index < Stages) mIndStage[index] = stage;
  }
  const Z3DTevIndirectStage* getIndTevStage(std::uint32_t index) const override {
    return index < Stages ? &mIndStage[index] : nullptr;
  }
  void writeCommands() const override;

private:
  void writeKonstSelections() const;

  // One slot per texture map, not per stage: the sixteen-stage kind has eight.
  std::uint16_t mTexNo[Textures];
  Z3DTevOrder mOrder[Stages];
  // Stays between 1 and Stages, since setTevStageNum is the only writer.
  std::uint8_t mTevStageNum = 1;
  Z3DTevStage mStage[Stages];
  // Entries 0 to 2 are written to colour registers 1 to 3.
  GXColorS10 mTevColor[4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}};
  GXColor mKonstColor[4] = {{0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF},
                            {0xFF, 0xFF, 0xFF, 0xFF}};
  std::uint8_t mKColorSel[Stages];
  std::uint8_t mKAlphaSel[Stages];
  // Each entry is an index into gZ3DSys.mSwapModeTable, not the swizzle itself;
  // writeKonstSelections looks it up.
  std::uint8_t mSwapTable[4] = {0x1B, 0x1B, 0x1B, 0x1B};
  Z3DTevIndirectStage mIndStage[Stages] = {};
};

using Z3DTevBlockS2 = Z3DTevBlockN<2, 2, Z3DTag("TVB2"), 384>;
using Z3DTevBlockS4 = Z3DTevBlockN<4, 4, Z3DTag("TVB4"), 608>;
using Z3DTevBlockS16 = Z3DTevBlockN<16, 8, Z3DTag("TV16"), 1408>;

// Stops other sources from instantiating the kinds themselves. A new kind needs a line here, its
// counterpart in the source file and a case in Z3DTevStageCapacity.
extern template class Z3DTevBlockN<2, 2, Z3DTag("TVB2"), 384>;
extern template class Z3DTevBlockN<4, 4, Z3DTag("TVB4"), 608>;
extern template class Z3DTevBlockN<16, 8, Z3DTag("TV16"), 1408>;
