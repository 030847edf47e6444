// The expanded heap: the general-purpose engine heap (root, system and stage heaps), with best-fit
// head and first-fit tail allocation, alignment gaps, allocation groups and joined free blocks.
#pragma once

#include <cstdint>

#include "Zcore/ZCOHeap.h"

class ZCOExpHeapIndex;
struct ZCOExpFound;

// Every block, used or free, starts with this header; the data follows it. The ARAM loads write a
// fresh block's group id through the byte at data - 29, so the layout is fixed.
struct ZCOExpBlock {
  static constexpr std::uint16_t kSignature = 0x484D;  // 'HM', in used blocks only
  static constexpr std::uint8_t kTailFlag = 0x80;      // allocated from the tail ("temp")
  static constexpr std::uint8_t kGapMask = 0x7F;       // bytes before the header owned by the block

  std::uint16_t mSignature;
  std::uint8_t mFlags;
  std::uint8_t mGroupId;
  std::int32_t mSize;  // data bytes after the header
  ZCOExpBlock* mPrev;  // in its list: free (address order) or used (allocation order)
  ZCOExpBlock* mNext;
  std::uint8_t mReserved[8];

  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(this) + sizeof(ZCOExpBlock); }
  std::uint8_t* dataEnd() { return data() + mSize; }
  std::uint8_t gap() const { return mFlags & kGapMask; }
  bool isTail() const { return (mFlags & kTailFlag) != 0; }
  static ZCOExpBlock* of(void* data) {
    return reinterpret_cast<ZCOExpBlock*>(static_cast<std::uint8_t*>(data) - sizeof(ZCOExpBlock));
  }
};
static_assert(sizeof(ZCOExpBlock) == 32, "the block header is 32 bytes");

// Invariant: the used blocks (size + 32 + gap) and the free blocks (size + 32) cover the managed
// range exactly, and no two free blocks touch. Free blocks carry no signature, so a pointer into
// free memory is never taken for a live block. The free list and mIndex always hold the same
// blocks; the index only speeds up finding the block the list walk of each rule would find.
class ZCOExpHeap : public ZCOHeap {
public:
  // The managed range must lie on the 16-byte grid (start and size multiples of 16).
  ZCOExpHeap(void* start, std::uint32_t size, ZCOHeap* parent, bool reportErrors);
  ~ZCOExpHeap() override;

  // Builds the root heap over the whole OS arena; later calls return the existing root.
  static ZCOExpHeap* buildRootHeap(int osHeapCount, bool reportErrors);
  // A child heap of (size rounded down to 16) bytes of the parent (null: the root heap).
  static ZCOExpHeap* create(std::uint32_t size, ZCOHeap* parent, bool reportErrors);
  // A heap in caller memory; without a parent, the heap of the tree that holds the memory.
  static ZCOExpHeap* createOver(void* memory, std::uint32_t size, ZCOHeap* parent, bool reportErrors);
  // Runs the destructor and, unless the memory is the caller's, returns it to the parent.
  void destroy();

  void* alloc(std::uint32_t size, std::int32_t alignment) override;
  void free(void* pointer) override;
  void releaseAll() override;
  void freeTail() override;
  std::int32_t resize(void* pointer, std::uint32_t newSize) override;
  std::int32_t getSize(void* pointer) override;
  std::int32_t getFreeSize() override;
  std::int32_t totalFreeSize() override;
  std::uint32_t heapTag() const override { return kTagExp; }
  bool check() override;
  bool dumpSorted() override;
  bool dump() override;
  std::uint8_t setGroupId(std::uint8_t id) override;
  std::uint8_t groupId() const override { return mGroupId; }
  void recordState(ZCOHeapState* state, std::uint32_t id) override;
  bool compareState(const ZCOHeapState& a, const ZCOHeapState& b) const override;

  // Frees every used block of the group; returns how many.
  std::int32_t freeGroup(std::uint8_t id);
  std::uint32_t usedSizeOfGroup(std::uint8_t id);
  std::uint32_t totalUsedSize();
  bool isEmpty();

  ZCOExpBlock* freeHead() const { return mFreeHead; }
  ZCOExpBlock* usedHead() const { return mUsedHead; }

  std::uint8_t mAllocMode = 0;  // 0: best fit for head allocations, else first fit
  std::uint8_t mGroupId = 255;
  std::uint8_t mCallerMemory = 0;
  void* mOrigin = nullptr;
  std::uint32_t mOriginSize = 0;
  ZCOExpBlock* mFreeHead = nullptr;
  ZCOExpBlock* mFreeTail = nullptr;
  ZCOExpBlock* mUsedHead = nullptr;
  ZCOExpBlock* mUsedTail = nullptr;
  // Process-heap memory: an engine heap's own bookkeeping must not take room from it or from the
  // heap it was carved from, and the record stays small.
  ZCOExpHeapIndex* mIndex = nullptr;

private:
  ZCOExpBlock* allocFromHead(std::uint32_t size);
  ZCOExpBlock* allocFromHeadAligned(std::uint32_t size, std::uint32_t alignment);
  ZCOExpBlock* allocFromTail(std::uint32_t size);
  ZCOExpBlock* allocFromTailAligned(std::uint32_t size, std::uint32_t alignment);
  ZCOExpBlock* carveFront(ZCOExpBlock* block, std::uint64_t request);
  ZCOExpBlock* carveFront(const ZCOExpFound& found, std::uint64_t request);
  // The used block of a data pointer, or null when the pointer names none.
  ZCOExpBlock* usedBlockOf(void* pointer) const;
  void resetToOneFreeBlock();
  // Gives a used block back to the free list, joining it with free neighbours; `prev` is the free
  // block below it, when the caller has looked it up already.
  void recycle(ZCOExpBlock* block);
  void recycle(ZCOExpBlock* block, ZCOExpBlock* prev);
  // Whether the block starting at `upperStart` starts where `lower` ends (at `lowerEnd`); stops the
  // program when they overlap.
  bool touches(ZCOExpBlock* lower, std::uint8_t* lowerEnd, std::uint8_t* upperStart);
  void freeUsedWhere(bool (*match)(const ZCOExpBlock*, std::uint8_t), std::uint8_t id, std::int32_t* count);
  bool dumpWith(bool sorted);

  // Free-list changes, the index kept in step.
  void takeFree(ZCOExpBlock* block, std::uint32_t size);
  // A block that a search of the index found, which hands over its place in the size bins.
  void takeFree(const ZCOExpFound& found, ZCOExpBlock* block);
  void replaceFree(ZCOExpBlock* old, std::uint32_t oldSize, ZCOExpBlock* block, std::uint32_t size);
  void insertFreeAfter(ZCOExpBlock* prev, ZCOExpBlock* block, std::uint32_t size);
  // Writes the header's size too.
  void setFreeSize(ZCOExpBlock* block, std::uint32_t size);
  void appendUsed(ZCOExpBlock* block);
  void unlinkUsed(ZCOExpBlock* block);
};

// Space of a heap record at the start of the memory the heap is built in; the managed range follows.
inline constexpr std::uint32_t kZCOExpHeapRecordSpace = (sizeof(ZCOExpHeap) + 15) & ~15u;
