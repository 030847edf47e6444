// The indirect-texturing block of a material: indirect stage count, orders, matrices and scales.
// The full kind holds them; the none kind holds nothing and writes nothing.
#pragma once

#include <cstdint>

#include "Z3D/Z3DBlockTag.h"
#include "Z3D/Z3DMatValues.h"

// Lets a material hold either kind of indirect block behind one interface. The base's setters do
// nothing and its getters return 0 or null, so a caller may use any block without asking its kind,
// but must check returned pointers. The packed and pointer overloads are not virtual: they unpack
// their argument and pass it to the virtual setter, so a kind overrides one form only.
class Z3DTevBlock;

class Z3DIndirectBlock {
public:
  virtual void copyFrom(const Z3DIndirectBlock&) {}
  virtual std::uint32_t commandSize() const = 0;
  virtual std::uint32_t kind() const = 0;
  // More than four stages are stored as four.
  virtual void setIndStageNum(std::uint8_t) {}
  virtual std::uint8_t getIndStageNum() const { return 0; }
  virtual void setIndTexOrder(std::uint32_t, const Z3DIndirectOrder&) {}
  // Packed: coordinate | map << 8.
  void setIndTexOrder(std::uint32_t index, std::uint32_t packed) {
    // The casts keep one byte each: 0x0201 gives coordinate 1 and map 2, and bits 16 and up are
    // dropped.
    setIndTexOrder(index, Z3DIndirectOrder{static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8), {}});
  }
  virtual const Z3DIndirectOrder* getIndTexOrder(std::uint32_t) const { return nullptr; }
  virtual void setIndTexMatrix(std::uint32_t, const Z3DIndirectMatrix&) {}
  // The pointer is dereferenced whatever the kind or index, so it must not be null.
  void setIndTexMatrix(std::uint32_t index, const Z3DIndirectMatrix* m) { setIndTexMatrix(index, *m); }
  virtual const Z3DIndirectMatrix* getIndTexMatrix(std::uint32_t) const { return nullptr; }
  virtual void setIndTexCoordScale(std::uint32_t, const Z3DIndirectScale&) {}
  // Packed: scale s | scale t << 8.
  void setIndTexCoordScale(std::uint32_t index, std::uint32_t packed) {
    // 0x0100 gives scale s 0 and scale t 1.
    setIndTexCoordScale(index,
                        Z3DIndirectScale{static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8), {}});
  }
  virtual const Z3DIndirectScale* getIndTexCoordScale(std::uint32_t) const { return nullptr; }
  virtual ~Z3DIndirectBlock() = default;
  // The TEV block is not used.
  virtual void writeCommands(const Z3DTevBlock* tev) const = 0;
};

// The using declarations bring back the base's packed and pointer overloads, which the overrides
// of the same names would otherwise hide from callers holding this type.
class Z3DIndirectBlockFull final : public Z3DIndirectBlock {
public:
  static constexpr std::uint32_t kKind = Z3DTag("IBLF");
  using Z3DIndirectBlock::setIndTexCoordScale;
  using Z3DIndirectBlock::setIndTexMatrix;
  using Z3DIndirectBlock::setIndTexOrder;

  void copyFrom(const Z3DIndirectBlock& other) override;
  // A fixed figure, whatever the stage count.
  std::uint32_t commandSize() const override { return 100; }
  std::uint32_t kind() const override { return kKind; }
  // The limit keeps the loops of writeCommands() inside the four scales: a count of 6 is stored as
  // 4.
  void setIndStageNum(std::uint8_t count) override { mIndStageNum = count <= 4 ? count : 4; }
  std::uint8_t getIndStageNum() const override { return mIndStageNum; }
  void setIndTexOrder(std::uint32_t index, const Z3DIndirectOrder& order) override;
  const Z3DIndirectOrder* getIndTexOrder(std::uint32_t index) const override;
  void setIndTexMatrix(std::uint32_t index, const Z3DIndirectMatrix& matrix) override;
  const Z3DIndirectMatrix* getIndTexMatrix(std::uint32_t index) const override;
  void setIndTexCoordScale(std::uint32_t index, const Z3DIndirectScale& scale) override;
  const Z3DIndirectScale* getIndTexCoordScale(std::uint32_t index) const override;
  void writeCommands(const Z3DTevBlock* tev) const override;

private:
  std::uint8_t mIndStageNum = 0;
  // 0xFF in both fields marks an order that has not been set.
  Z3DIndirectOrder mOrder[4] = {{0xFF, 0xFF, {}}, {0xFF, 0xFF, {}}, {0xFF, 0xFF, {}}, {0xFF, 0xFF, {}}};
  // Identity matrices: GX multiplies by two to the exponent, so 0.5 with exponent 1 gives 1. The
  // elements are signed fractions below 1, so 1.0 itself could not be stored.
  Z3DIndirectMatrix mMatrix[3] = {{{{0.5f, 0, 0}, {0, 0.5f, 0}}, 1, {}},
                                  {{{0.5f, 0, 0}, {0, 0.5f, 0}}, 1, {}},
                                  {{{0.5f, 0, 0}, {0, 0.5f, 0}}, 1, {}}};
  Z3DIndirectScale mScale[4] = {};
};

// The base's defaults stand here: setters and copyFrom() drop what they are given, and the stage
// count reads as 0.
class Z3DIndirectBlockNone final : public Z3DIndirectBlock {
public:
  static constexpr std::uint32_t kKind = Z3DTag("IBLN");

  std::uint32_t commandSize() const override { return 0; }
  std::uint32_t kind() const override { return kKind; }
  void writeCommands(const Z3DTevBlock*) const override {}
};
