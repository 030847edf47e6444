// The texture-coordinate block of a material: generators, texture matrices and the NBT scale. Its
// commands come last in a material's display list, so that it can rewrite its texture matrices in
// place later.
#pragma once

#include <cstdint>

#include "Z3D/Z3DBlockTag.h"
#include "Z3D/Z3DMatValues.h"
#include "Z3D/Z3DTexMatrix.h"

class Z3DTexCoordBlock {
public:
  virtual void copyFrom(const Z3DTexCoordBlock& other) = 0;
  // Computes every texture matrix from the model matrix (and the view matrix of the draw state).
  virtual void calcTexMatrices(const Mtx model) = 0;
  virtual std::uint32_t commandSize() const = 0;
  virtual std::uint32_t kind() const = 0;
  // More than eight generators are stored as eight.
  virtual void setTexGenNum(std::uint32_t count) = 0;
  void setTexGenNum(const std::uint32_t* count) { setTexGenNum(*count); }
  virtual std::uint32_t getTexGenNum() const = 0;
  virtual void setTexCoord(std::uint32_t index, const Z3DTexCoordGen* gen) = 0;
  virtual const Z3DTexCoordGen* getTexCoord(std::uint32_t index) const = 0;
  virtual void setTexMatrix(std::uint32_t index, Z3DTexMatrix* matrix) = 0;
  virtual Z3DTexMatrix* exchangeTexMatrix(std::uint32_t index, Z3DTexMatrix* matrix) = 0;
  virtual Z3DTexMatrix* getTexMatrix(std::uint32_t index) const = 0;
  virtual void setNBTScale(const Z3DNBTScaleInfo& scale) = 0;
  void setNBTScale(const Z3DNBTScaleInfo* scale) { setNBTScale(*scale); }
  virtual const Z3DNBTScaleInfo* getNBTScale() const = 0;
  virtual ~Z3DTexCoordBlock() = default;
  virtual void writeCommands() = 0;
  // Writes the texture matrices again over those of the list recorded last (the current list).
  virtual void rewriteTexMatrices() = 0;
};

class Z3DTexCoordBlockStd final : public Z3DTexCoordBlock {
public:
  static constexpr std::uint32_t kKind = Z3DTag("TGBC");
  using Z3DTexCoordBlock::setNBTScale;
  using Z3DTexCoordBlock::setTexGenNum;

  void copyFrom(const Z3DTexCoordBlock& other) override;
  void calcTexMatrices(const Mtx model) override;
  std::uint32_t commandSize() const override { return 608; }
  std::uint32_t kind() const override { return kKind; }
  void setTexGenNum(std::uint32_t count) override { mTexGenNum = count <= 8 ? count : 8; }
  std::uint32_t getTexGenNum() const override { return mTexGenNum; }
  void setTexCoord(std::uint32_t index, const Z3DTexCoordGen* gen) override;
  const Z3DTexCoordGen* getTexCoord(std::uint32_t index) const override;
  void setTexMatrix(std::uint32_t index, Z3DTexMatrix* matrix) override;
  Z3DTexMatrix* exchangeTexMatrix(std::uint32_t index, Z3DTexMatrix* matrix) override;
  Z3DTexMatrix* getTexMatrix(std::uint32_t index) const override { return index < 8 ? mTexMatrix[index] : nullptr; }
  void setNBTScale(const Z3DNBTScaleInfo& scale) override { mNBTScale = scale; }
  const Z3DNBTScaleInfo* getNBTScale() const override { return &mNBTScale; }
  void writeCommands() override;
  void rewriteTexMatrices() override;

  // Where the texture-matrix loads begin, from the start of the list recorded last.
  std::uint32_t texMatrixOffset() const { return mTexMtxOffset; }

private:
  void loadTexMatrices() const;

  std::uint32_t mTexGenNum = 0;
  Z3DTexCoordGen mTexCoord[8] = {{1, 4, 60, 0}, {1, 4, 60, 0}, {1, 4, 60, 0}, {1, 4, 60, 0},
                                 {1, 4, 60, 0}, {1, 4, 60, 0}, {1, 4, 60, 0}, {1, 4, 60, 0}};
  Z3DTexMatrix* mTexMatrix[8] = {};
  Z3DNBTScaleInfo mNBTScale = {0, {}, {1.0f, 1.0f, 1.0f}};
  std::uint32_t mTexMtxOffset = 0;
};
