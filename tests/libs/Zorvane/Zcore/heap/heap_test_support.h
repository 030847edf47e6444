// Shared helpers of the kernel heap tests: heaps at fixed console addresses (so dumps are
// reproducible) and a walk that checks the block tiling of an expanded heap.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Zcore/ZCOExpHeap.h"

namespace heap_test {

// Console memory that no test program gives to the arena's root heap.
inline void* consoleAddress(std::uint32_t address) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

inline std::uintptr_t addressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// After a test's heaps are gone: no root, current or system heap is left behind for the next test.
inline void forgetProcessHeaps() {
  ZCOHeap::makeRootHeap(nullptr);
  ZCOHeap::makeCurrentHeap(nullptr);
  ZCOHeap::makeSystemHeap(nullptr);
}

struct BlockSpan {
  std::uintptr_t begin;  // first byte owned (a used block's gap included)
  std::uintptr_t end;
  bool used;
};

// Walks both lists and checks that the blocks tile [start, end) exactly, that free blocks are in
// address order and never touch, and that used blocks carry the signature. Returns the spans.
inline std::vector<BlockSpan> expectTiling(ZCOExpHeap* heap) {
  std::vector<BlockSpan> spans;
  for (ZCOExpBlock* b = heap->mUsedHead; b != nullptr; b = b->mNext) {
    EXPECT_EQ(b->mSignature, ZCOExpBlock::kSignature) << "used block at " << std::hex << addressOf(b);
    spans.push_back({addressOf(b) - b->gap(), addressOf(b->dataEnd()), true});
  }
  std::uintptr_t lastFreeEnd = 0;
  for (ZCOExpBlock* b = heap->mFreeHead; b != nullptr; b = b->mNext) {
    EXPECT_EQ(b->mSignature, 0) << "free block at " << std::hex << addressOf(b);
    EXPECT_EQ(b->gap(), 0) << "free block at " << std::hex << addressOf(b);
    EXPECT_LT(lastFreeEnd, addressOf(b)) << "free blocks out of order or touching at " << std::hex << addressOf(b);
    lastFreeEnd = addressOf(b->dataEnd());
    spans.push_back({addressOf(b), lastFreeEnd, false});
  }
  std::sort(spans.begin(), spans.end(), [](const BlockSpan& a, const BlockSpan& b) { return a.begin < b.begin; });
  std::uintptr_t at = addressOf(heap->start());
  std::uint64_t total = 0;
  for (const BlockSpan& s : spans) {
    EXPECT_EQ(s.begin, at) << "blocks do not tile the heap at 0x" << std::hex << at;
    at = s.end;
    total += s.end - s.begin;
  }
  EXPECT_EQ(total, heap->size()) << "blocks sum to the heap size";
  EXPECT_EQ(at, addressOf(heap->end()));
  return spans;
}

}  // namespace heap_test
