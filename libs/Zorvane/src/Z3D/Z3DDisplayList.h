// Double-buffered display lists: a material records into one buffer while the list recorded for
// the previous frame, in the other, may still be drawn.
#pragma once

#include <cstdint>

class Z3DDisplayListBuffer {
public:
  // Rounds the size up to a multiple of 32 and allocates both buffers (32-byte aligned) from the
  // current heap; false, with no buffer, when the heap cannot give them.
  bool newDoubleBuffer(std::uint32_t size);
  // Exchanges front and back buffer.
  void swap();
  // Runs the front buffer's recorded bytes.
  void call() const;
  // Frees both buffers (in the game they die with their heap).
  void release();

  std::uint8_t* mFront = nullptr;
  std::uint8_t* mBack = nullptr;
  std::uint32_t mUsed = 0;  // bytes recorded in the front buffer
  std::uint32_t mCapacity = 0;
};
