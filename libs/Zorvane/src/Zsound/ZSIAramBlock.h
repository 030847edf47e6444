// The block heap of audio memory: blocks placed inside heap blocks, kept in address order, with
// dependent blocks that are freed together with their owner.
#pragma once

#include <cstdint>

struct AramBlock {
  std::uint8_t mKind;  // 1: a heap with room to hand out; 0: a block placed inside one
  std::uint8_t mTag;
  std::uint16_t mChildCount;
  std::uint32_t mSerial;
  std::uint32_t mAddress;  // 0 (or 0xFFFFFFFF): not placed
  std::uint32_t mUsed;     // a heap's high-water mark: offset of the end of its last child
  std::uint32_t mSize;
  AramBlock* mFirstChild;
  AramBlock* mParent;
  AramBlock* mNextSibling;
  AramBlock* mOwner;
  AramBlock* mDependents;
  AramBlock* mNextDependent;

  static void reset(AramBlock* block);
  static void initHeap(AramBlock* block, std::uint32_t address, std::uint32_t size, std::uint8_t tag);
  // Into the tail of the heap when it fits, else into the gap between children that leaves the
  // least room over; 1, or 0 when nothing fits or the block is already placed.
  static int alloc(AramBlock* block, AramBlock* heap, std::uint32_t size);
  static std::uint32_t allocAddress(AramBlock* block, AramBlock* heap, std::uint32_t size);
  // At a given address inside the heap; 0 when already placed or when the range leaves the heap
  // or overlaps a child.
  static int place(AramBlock* block, AramBlock* heap, std::uint32_t size, std::uint32_t address);
  static int free(AramBlock* block);
  // `block` is freed whenever `owner` is.
  static void addDependent(AramBlock* owner, AramBlock* block);

  bool isPlaced() const { return mAddress != 0 && mAddress != 0xFFFFFFFFu; }
};
