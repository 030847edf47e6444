// Double-buffered display lists.
#include "Z3D/Z3DDisplayList.h"

#include <new>

#include "Z3D/Z3DPort.h"

// Manages a pair of equally sized, 32-byte aligned buffers. The members change only once both
// allocations have succeeded, and a size of 33 gives a capacity of 64. swap leaves mUsed alone, so
// whoever records must set it to match the new front buffer before call.
bool Z3DDisplayListBuffer::newDoubleBuffer(std::uint32_t size) {
  const std::uint32_t capacity = (size + 31) & ~31u;
  auto* front = new (std::align_val_t{32}, std::nothrow) std::uint8_t[capacity];
  auto* back = front != nullptr ? new (std::align_val_t{32}, std::nothrow) std::uint8_t[capacity] : nullptr;
  if (back == nullptr) {
    ::operator delete[](front, std::align_val_t{32});
    return false;
  }
  mFront = front;
  mBack = back;
  mCapacity = capacity;
  mUsed = 0;
  return true;
}

void Z3DDisplayListBuffer::swap() {
  std::uint8_t* front = mFront;
  mFront = mBack;
  mBack = front;
}

void Z3DDisplayListBuffer::call() const {
  if (mFront != nullptr && mUsed != 0) Z3DPort().callDisplayList(mFront, mUsed);
}

void Z3DDisplayListBuffer::release() {
  ::operator delete[](mFront, std::align_val_t{32});
  ::operator delete[](mBack, std::align_val_t{32});
  // Cleared members make a later call do nothing.
  mFront = mBack = nullptr;
  mUsed = mCapacity = 0;
}
