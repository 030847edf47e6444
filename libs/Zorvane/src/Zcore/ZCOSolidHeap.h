// The solid heap: a bump allocator from both ends for data that lives and dies together.
#pragma once

#include <cstdint>

#include "Zcore/ZCOHeap.h"

// A saved position of both ends; restoreState goes back to it.
struct ZCOSolidHeapState {
  std::uint32_t mId;
  std::uint32_t mFreeSize;
  std::uint8_t* mHead;
  std::uint8_t* mTail;
  ZCOSolidHeapState* mNext;  // the next older state
};

// Invariant: (head - start) + free size + (end - tail) = size. Single blocks are never freed.
class ZCOSolidHeap : public ZCOHeap {
public:
  ZCOSolidHeap(void* start, std::uint32_t size, ZCOHeap* parent, bool reportErrors);
  ~ZCOSolidHeap() override;

  // A child heap of (size rounded down to 16) bytes of the parent (null: the root heap).
  static ZCOSolidHeap* create(std::uint32_t size, ZCOHeap* parent, bool reportErrors);

  void* alloc(std::uint32_t size, std::int32_t alignment) override;
  void free(void* pointer) override;
  void releaseAll() override;
  void freeTail() override;
  std::int32_t resize(void* pointer, std::uint32_t newSize) override;
  std::int32_t getSize(void* pointer) override;
  std::int32_t getFreeSize() override { return static_cast<std::int32_t>(mFreeSize); }
  std::int32_t totalFreeSize() override { return static_cast<std::int32_t>(mFreeSize); }
  std::uint32_t heapTag() const override { return kTagSolid; }
  bool check() override;
  bool dump() override;
  void recordState(ZCOHeapState* state, std::uint32_t id) override;
  bool compareState(const ZCOHeapState& a, const ZCOHeapState& b) const override;

  // Shrinks the parent's block holding this heap to what the head allocations use, giving up the
  // tail allocations. Returns the new block size, or -1 without a parent.
  std::int32_t adjustSize();
  // Goes back to the saved state with that id (0: the most recent) and drops it and newer ones.
  void restoreState(std::uint32_t id);

  std::uint32_t mFreeSize;
  std::uint8_t* mHead;
  std::uint8_t* mTail;
  ZCOSolidHeapState* mStates = nullptr;
};

inline constexpr std::uint32_t kZCOSolidHeapRecordSpace = (sizeof(ZCOSolidHeap) + 15) & ~15u;
