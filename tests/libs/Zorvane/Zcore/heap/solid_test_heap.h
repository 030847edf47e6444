#pragma once
// A solid heap, as a stage's is, made inside the engine's root heap (built if the process has none
// yet) without changing the current or the system heap. The caller destroys it, or keeps it for the
// process when what it leaves there must stay valid.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOSolidHeap.h"

inline ZCOSolidHeap* makeSolidTestHeap(std::uint32_t size = 0x40000) {
  ZCOHeap* const current = ZCOHeap::currentHeap();
  ZCOHeap* const system = ZCOHeap::systemHeap();
  ::testing::internal::CaptureStdout();  // the root heap's start-up lines
  ZCOHeap* root = ZCOHeap::rootHeap();
  if (root == nullptr) root = ZCOExpHeap::buildRootHeap(1, false);
  ZCOSolidHeap* const made = root != nullptr ? ZCOSolidHeap::create(size, root, false) : nullptr;
  // Back first: the capture's own text would be made, and given back, on the new heap.
  ZCOHeap::makeCurrentHeap(current);
  ZCOHeap::makeSystemHeap(system);
  ::testing::internal::GetCapturedStdout();
  return made;
}

// Gives a heap made by makeSolidTestHeap back to the root heap.
inline void destroySolidTestHeap(ZCOSolidHeap* heap) {
  heap->~ZCOSolidHeap();
  ZCOHeap::rootHeap()->free(heap);
}

// An expanded heap of `size` bytes inside the root heap (built if the process has none yet) with
// only about `room` bytes left free, for walking an allocation through every point where a stage
// heap runs out. The current heap is left as it was; the caller destroys the heap.
inline ZCOExpHeap* makeRoomTestHeap(std::uint32_t room, std::uint32_t size = 0x20000) {
  ZCOHeap* const previous = ZCOHeap::currentHeap();
  ZCOHeap* root = ZCOHeap::rootHeap();
  if (root == nullptr) {
    ::testing::internal::CaptureStdout();  // the root heap's start-up lines
    root = ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
  }
  ZCOExpHeap* const heap = root != nullptr ? ZCOExpHeap::create(size, root, false) : nullptr;
  ZCOHeap::makeCurrentHeap(previous);
  if (heap == nullptr) return nullptr;
  const std::uint32_t free = heap->getFreeSize();
  if (free > room + 64) heap->alloc(free - room - 64, 4);
  return heap;
}

// What the heaps say (stdout and stderr) while `run` works with `heap` as the current heap.
template <class Run>
std::string saidOnHeap(ZCOHeap* heap, Run run) {
  ZCOHeap* const previous = ZCOHeap::currentHeap();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  ZCOHeap::makeCurrentHeap(heap);
  run();
  ZCOHeap::makeCurrentHeap(previous);
  std::string said = ::testing::internal::GetCapturedStdout();
  said += ::testing::internal::GetCapturedStderr();
  return said;
}
