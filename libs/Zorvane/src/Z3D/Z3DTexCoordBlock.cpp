// The texture-coordinate block: copies, texture-matrix calculation and display-list commands.
#include "Z3D/Z3DTexCoordBlock.h"

#include <new>

#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DSys.h"
#include "port/console/gd/gd.h"

// Copies texture-coordinate state between blocks, computes the texture matrices and records them
// with the generators. Call calcTexMatrices before writeCommands or rewriteTexMatrices, since both
// load the results computed last. writeCommands also notes where the matrix loads begin, and
// rewriteTexMatrices depends on that offset.
void Z3DTexCoordBlockStd::copyFrom(const Z3DTexCoordBlock& other) {
  setTexGenNum(other.getTexGenNum());
  for (std::uint32_t i = 0; i < 8; ++i) {
    if (const Z3DTexCoordGen* g = other.getTexCoord(i)) setTexCoord(i, g);
  }
  for (std::uint32_t i = 0; i < 8; ++i) {
    const Z3DTexMatrix* m = other.getTexMatrix(i);
    // An empty source slot leaves the matrix of this block in place.
    if (m == nullptr) continue;
    // The heap may fail: the slot then stays empty.
    if (mTexMatrix[i] == nullptr) mTexMatrix[i] = new (std::nothrow) Z3DTexMatrix();
    // Copies the contents, not the pointer, so the blocks do not come to share a matrix.
    if (mTexMatrix[i] != nullptr) *mTexMatrix[i] = *m;
  }
  if (const Z3DNBTScaleInfo* nbt = other.getNBTScale()) {
    mNBTScale.mEnable = nbt->mEnable;
    for (int k = 0; k < 3; ++k) mNBTScale.mScale[k] = nbt->mScale[k];
  }
}

void Z3DTexCoordBlockStd::calcTexMatrices(const Mtx model) {
  // Flag bits 2 and 3 together: the matrices ignore the model matrix.
  const bool useModel = (gZ3DSys.mFlags & 0xC) != 0xC;
  for (Z3DTexMatrix* m : mTexMatrix) {
    if (m == nullptr) continue;
    // calc multiplies by the input set here, so the order matters.
    m->setInputFromMode(model, gZ3DSys.mViewMatrix, useModel);
    m->calc();
  }
}

void Z3DTexCoordBlockStd::setTexCoord(std::uint32_t index, const Z3DTexCoordGen* gen) {
  if (index < 8) mTexCoord[index] = *gen;
}

const Z3DTexCoordGen* Z3DTexCoordBlockStd::getTexCoord(std::uint32_t index) const {
  return index < 8 ? &mTexCoord[index] : nullptr;
}

void Z3DTexCoordBlockStd::setTexMatrix(std::uint32_t index, Z3DTexMatrix* matrix) {
  // The previous matrix is not deleted; exchangeTexMatrix hands it back.
  if (index < 8) mTexMatrix[index] = matrix;
}

Z3DTexMatrix* Z3DTexCoordBlockStd::exchangeTexMatrix(std::uint32_t index, Z3DTexMatrix* matrix) {
  // Null can mean a bad index or an empty slot.
  if (index >= 8) return nullptr;
  Z3DTexMatrix* previous = mTexMatrix[index];
  mTexMatrix[index] = matrix;
  return previous;
}

void Z3DTexCoordBlockStd::loadTexMatrices() const {
  for (std::uint32_t i = 0; i < 8; ++i) {
    // Empty slots take no room, so a rewrite matches the recorded layout only if the same slots
    // are filled with the same projection types.
    if (mTexMatrix[i] != nullptr) mTexMatrix[i]->load(i);
  }
}

void Z3DTexCoordBlockStd::writeCommands() {
  for (std::uint32_t i = 0; i < mTexGenNum; ++i) {
    Z3DWriteTexCoordGen(i, mTexCoord[i].mType, mTexCoord[i].mSource, 0, 125);
  }
  mTexMtxOffset = static_cast<std::uint32_t>(GDCurrentList->cursor - GDCurrentList->start);
  loadTexMatrices();
}

void Z3DTexCoordBlockStd::rewriteTexMatrices() {
  // Only the matrix loads are overwritten; the generators before them stay.
  GDCurrentList->cursor = GDCurrentList->start + mTexMtxOffset;
  loadTexMatrices();
}
