// Draw packets: the material packet's display-list recording and draw, the shape packet's draw.
#include "Z3D/Z3DPacket.h"

#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "port/console/os/os_interrupt.h"

namespace {

// Only one list is recorded at a time (the current display list is process-wide).
int gInterruptState = 0;

}  // namespace

void Z3DPacket::drawChildren() {
  // mNext is read after the draw, so a child's draw must not relink or delete that child.
  for (Z3DPacket* p = mFirstChild; p != nullptr; p = p->mNext) p->draw();
}

void Z3DCallPacket::draw() {
  if (mDisplayListBuffer != nullptr) mDisplayListBuffer->call();
}

bool Z3DMaterialPacket::isSame(const Z3DPacket* other) const {
  const auto* m = dynamic_cast<const Z3DMaterialPacket*>(other);
  // The cast gives null for a null packet or another packet type. Two keys of 7 match; two of -1
  // do not, so a packet without a key is not even the same as itself.
  return mSortKey >= 0 && m != nullptr && m->mSortKey == mSortKey;
}

bool Z3DMaterialPacket::entry(Z3DPacketBuffer* buffer) { return buffer->insert(this); }

void Z3DMaterialPacket::addShapePacket(Z3DShapePacket* packet) {
  // Adding A, B, C draws C, B, A. The chain runs through mNext, so a shape packet can be in one
  // chain at a time.
  packet->mNext = mFirstShape;
  mFirstShape = packet;
}

bool Z3DMaterialPacket::allShapesHidden() const {
  for (const Z3DPacket* p = mFirstShape; p != nullptr; p = p->mNext) {
    if (static_cast<const Z3DShapePacket*>(p)->mVisible == 1) return false;
  }
  return true;
}

void Z3DMaterialPacket::draw() {
  if (allShapesHidden()) return;
  gZ3DSys.mTextureSet = mTextureSet;
  gZ3DSys.mCurrentMaterialPacket = this;
  if (mMaterial != nullptr) mMaterial->apply();
  for (Z3DPacket* p = mFirstShape; p != nullptr; p = p->mNext) p->draw();
}

void Z3DMaterialPacket::beginDL() {
  // The swap comes first, so that mFront below is the buffer to record into.
  mDisplayListBuffer->swap();
  gInterruptState = OSBlockInterrupts();
  Z3DPort().initListWatched(&mList, mDisplayListBuffer->mFront, mDisplayListBuffer->mCapacity);
  GDCurrentList = &mList;
}

std::uint32_t Z3DMaterialPacket::endDL() {
  // Padding precedes the measuring, so the size includes it: 77 recorded bytes give 96. The flush
  // works on the current list, which is therefore cleared last.
  Z3DPadTo32Bytes();
  OSSetInterruptState(gInterruptState);
  const auto used = static_cast<std::uint32_t>(mList.cursor - mList.start);
  mDisplayListBuffer->mUsed = used;
  GDFlushToMemory();
  GDCurrentList = nullptr;
  return used;
}

Z3DShapePacket::Z3DShapePacket() : mCurrentBuffer(&Z3DShape::kZeroIndex) {}

void Z3DShapePacket::draw() {
  if (mShape == nullptr || mVisible != 1) return;
  // Timing 0 runs before the fields are read, so the callback can still change this packet's
  // arrays and matrices.
  if (mCallback != nullptr) mCallback(this, 0);
  gZ3DSys.mPositionArray = mPositions;
  gZ3DSys.mNormalArray = mNormals;
  gZ3DSys.mColorArray = mColors;
  // The shape may serve several instances, so its matrices are set anew before each draw.
  mShape->mPosMatrices = mPosMatrices;
  mShape->mNrmMatrices = mNrmMatrices;
  mShape->mCurrentBuffer = mCurrentBuffer;
  mShape->draw();
  if (mCallback != nullptr) mCallback(this, 1);
}
