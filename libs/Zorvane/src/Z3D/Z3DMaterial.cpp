// Materials: display-list recording, the draw-time load, texture matrices, copies and change keys.
#include "Z3D/Z3DMaterial.h"

#include <new>

#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DDisplayList.h"
#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DIndirectBlock.h"
#include "Z3D/Z3DPacket.h"
#include "Z3D/Z3DPixelBlock.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTevBlock.h"
#include "Z3D/Z3DTexCoordBlock.h"

// Records a material's GX commands into the current packet's display list, replays them at draw
// time and keeps a material in step with the one it was copied from. The list size is the sum of
// the five blocks' commands plus a fixed 640 bytes. Apart from Z3DReleaseMaterialParts, the code
// uses the blocks without a null test, so they must be set first. markChanged raises a flag in the
// change key, and copyFromSource acts on that flag and clears it.
std::uint32_t Z3DMaterial::displayListSize() const {
  return mChannelBlock->commandSize() + mTexCoordBlock->commandSize() + mTevBlock->commandSize() +
         mIndirectBlock->commandSize() + mPixelBlock->commandSize() + 640;
}

Z3DDisplayListBuffer* Z3DMaterial::makeDisplayListBuffer(std::uint32_t size) {
  // An existing buffer is returned as it is, whatever `size` asks for.
  if (mDisplayListBuffer != nullptr) return mDisplayListBuffer;
  auto* buffer = new (std::nothrow) Z3DDisplayListBuffer();
  if (buffer == nullptr) return nullptr;
  if (!buffer->newDoubleBuffer(size)) {
    delete buffer;
    return nullptr;
  }
  mDisplayListBuffer = buffer;
  return buffer;
}

void Z3DMaterial::recordDisplayList() {
  Z3DMaterialPacket* packet = gZ3DSys.mCurrentMaterialPacket;
  if (packet == nullptr || packet->mDisplayListBuffer == nullptr || (packet->mFlags & 1) != 0) return;
  // The packet takes over the change key as its sort key.
  packet->mSortKey = static_cast<std::int64_t>(mChangeKey);
  packet->beginDL();
  mTevBlock->writeCommands();
  mIndirectBlock->writeCommands(mTevBlock);
  mPixelBlock->writeCommands();
  // A cull mode outside the four GX modes (0xFF: the material names none) would spill into the
  // indirect-stage field of the register: it is written as no culling.
  const std::uint32_t cull = mChannelBlock->getCullMode();
  Z3DWriteGenerationMode(mTexCoordBlock->getTexGenNum(), mChannelBlock->getColorChanNum(),
                         mTevBlock->getTevStageNum(), mIndirectBlock->getIndStageNum(), cull <= 3 ? cull : 0);
  mChannelBlock->writeCommands();
  // Recording mode is on for the texture-coordinate block alone and must be switched off again
  // before the list ends.
  Z3DPort().setTexMtxRecording(1);
  mTexCoordBlock->writeCommands();
  Z3DPort().setTexMtxRecording(0);
  packet->endDL();
}

void Z3DMaterial::apply() const {
  // Set even when bit 1 of the system flags skips the rest.
  gZ3DSys.mDrawMode = mDrawMode;
  if ((gZ3DSys.mFlags & 2) != 0) return;
  const Z3DMaterialPacket* packet = gZ3DSys.mCurrentMaterialPacket;
  if (packet != nullptr && packet->mDisplayListBuffer != nullptr) packet->mDisplayListBuffer->call();
  Z3DSetNBTScale(mTexCoordBlock->getNBTScale());
}

void Z3DMaterial::calcTexMatrices(const Mtx model) {
  Z3DPort().setTexMtxModelMatrix(model);
  mTexCoordBlock->calcTexMatrices(model);
}

void Z3DMaterial::updateShapeTexMtxIds() {
  if (mShape == nullptr) return;
  for (std::uint32_t i = 0; i < 8; ++i) {
    if (const Z3DTexCoordGen* g = mTexCoordBlock->getTexCoord(i)) mShape->mTexMtxIds[i] = g->mMatrix;
  }
}

void Z3DMaterial::copyFrom(const Z3DMaterial& other) {
  mChangeKey = other.mChangeKey & ~kZ3DKeyChanged;
  mChannelBlock->copyFrom(*other.mChannelBlock);
  mTexCoordBlock->copyFrom(*other.mTexCoordBlock);
  mTevBlock->copyFrom(*other.mTevBlock);
  mIndirectBlock->copyFrom(*other.mIndirectBlock);
  mPixelBlock->copyFrom(*other.mPixelBlock);
}

// Copies just the draw mode and auxiliary word from the source; the blocks wait for
// copyFromSource. A key with kZ3DKeyFromNothing is left alone.
void Z3DMaterial::markChanged() {
  if ((mChangeKey & kZ3DKeyFromNothing) != 0) return;
  mChangeKey |= kZ3DKeyChanged;
  if (mSource != nullptr) {
    mDrawMode = mSource->mDrawMode;
    mAuxWord = mSource->mAuxWord;
  }
  mAnimator = nullptr;
}

void Z3DMaterial::copyFromSource() {
  if ((mChangeKey & kZ3DKeyChanged) == 0) return;
  // Cleared before the source test, so the flag goes away even without a source.
  mChangeKey &= ~kZ3DKeyChanged;
  mAnimator = nullptr;
  if (mSource == nullptr) return;
  mDrawMode = mSource->mDrawMode;
  mAuxWord = mSource->mAuxWord;
  // Takes the source's key whole, without its changed bit.
  mChangeKey = mSource->mChangeKey & ~kZ3DKeyChanged;
  mChannelBlock->copyFrom(*mSource->mChannelBlock);
  mTexCoordBlock->copyFrom(*mSource->mTexCoordBlock);
  mTevBlock->copyFrom(*mSource->mTevBlock);
  mIndirectBlock->copyFrom(*mSource->mIndirectBlock);
  mPixelBlock->copyFrom(*mSource->mPixelBlock);
}

void Z3DReleaseMaterialParts(Z3DMaterial& m) {
  if (m.mTexCoordBlock != nullptr) {
    // Each matrix is taken out of the block before it is deleted, so the block does not keep a
    // pointer to freed memory.
    for (std::uint32_t i = 0; i < 8; ++i) delete m.mTexCoordBlock->exchangeTexMatrix(i, nullptr);
  }
  if (m.mPixelBlock != nullptr) delete m.mPixelBlock->exchangeFog(nullptr);
  delete m.mChannelBlock;
  delete m.mTexCoordBlock;
  delete m.mTevBlock;
  delete m.mIndirectBlock;
  delete m.mPixelBlock;
  if (Z3DDisplayListBuffer* b = m.mDisplayListBuffer) {
    b->release();
    delete b;
  }
  // With the pointers null, a second call does nothing.
  m.mChannelBlock = nullptr;
  m.mTexCoordBlock = nullptr;
  m.mTevBlock = nullptr;
  m.mIndirectBlock = nullptr;
  m.mPixelBlock = nullptr;
  m.mDisplayListBuffer = nullptr;
}
