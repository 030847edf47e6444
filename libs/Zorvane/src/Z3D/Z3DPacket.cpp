// The material packet's display-list recording.
#include "Z3D/Z3DPacket.h"

#include "Z3D/Z3DPort.h"
#include "port/console/os/os_interrupt.h"

namespace {

// Only one list is recorded at a time (the current display list is process-wide).
int gInterruptState = 0;

}  // namespace

bool Z3DMaterialPacket::isSame(const Z3DPacket* other) const {
  const auto* m = dynamic_cast<const Z3DMaterialPacket*>(other);
  return mSortKey >= 0 && m != nullptr && m->mSortKey == mSortKey;
}

void Z3DMaterialPacket::beginDL() {
  mDisplayListBuffer->swap();
  gInterruptState = OSBlockInterrupts();
  Z3DPort().initListWatched(&mList, mDisplayListBuffer->mFront, mDisplayListBuffer->mCapacity);
  GDCurrentList = &mList;
}

std::uint32_t Z3DMaterialPacket::endDL() {
  GDPadTo32Bytes();
  OSSetInterruptState(gInterruptState);
  const auto used = static_cast<std::uint32_t>(mList.cursor - mList.start);
  mDisplayListBuffer->mUsed = used;
  GDFlushToMemory();
  GDCurrentList = nullptr;
  return used;
}
