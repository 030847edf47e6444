#pragma once
// A solid heap, as a stage's is, kept for the whole test process: nothing made on it is ever freed,
// so what a test leaves there stays valid. Made inside the engine's root heap (built if the process
// has none yet) without changing the current or the system heap.

#include <gtest/gtest.h>

#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOSolidHeap.h"

inline ZCOSolidHeap* processSolidHeap() {
  static ZCOSolidHeap* const heap = [] {
    ZCOHeap* const current = ZCOHeap::currentHeap();
    ZCOHeap* const system = ZCOHeap::systemHeap();
    ::testing::internal::CaptureStdout();  // the root heap's start-up lines
    ZCOHeap* root = ZCOHeap::rootHeap();
    if (root == nullptr) root = ZCOExpHeap::buildRootHeap(1, false);
    ZCOSolidHeap* const made = root != nullptr ? ZCOSolidHeap::create(0x40000, root, false) : nullptr;
    ::testing::internal::GetCapturedStdout();
    ZCOHeap::makeCurrentHeap(current);
    ZCOHeap::makeSystemHeap(system);
    return made;
  }();
  return heap;
}
