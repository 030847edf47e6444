// The audio-memory block heap.
#include "Zsound/ZSIAramBlock.h"

#include "port/console/os/os.h"

namespace {

// Hands out ranges of audio memory by bookkeeping alone; the memory itself is not touched here and
// the records belong to the caller. A heap is set up first, then blocks become its children
// through alloc or place, both of which link them with InsertChild, and free undoes that. The
// child list must stay in address order, because gaps, overlaps and the high-water mark are worked
// out from neighbours in it.
std::uint32_t sSerial = 0;

std::uint32_t Round32(std::uint32_t v) { return (v + 31u) & ~31u; }

// Walks a pointer to the link, so the first position needs no special case. `before` must be null,
// which appends, or a child of this heap, since the walk stops only there.
void InsertChild(AramBlock* heap, AramBlock* block, AramBlock* before) {
  AramBlock** link = &heap->mFirstChild;
  while (*link != before) link = &(*link)->mNextSibling;
  block->mNextSibling = before;
  *link = block;
  ++heap->mChildCount;
  block->mParent = heap;
  block->mTag = heap->mTag;
}

// Does nothing for a block without an owner, so callers need not check first.
void RemoveDependent(AramBlock* block) {
  AramBlock* owner = block->mOwner;
  if (owner == nullptr) return;
  for (AramBlock** link = &owner->mDependents; *link != nullptr; link = &(*link)->mNextDependent) {
    if (*link == block) {
      *link = block->mNextDependent;
      break;
    }
  }
  block->mOwner = nullptr;
  block->mNextDependent = nullptr;
}

}  // namespace

void AramBlock::reset(AramBlock* block) {
  *block = AramBlock{};
  block->mKind = 0;
  block->mTag = 1;
  block->mSerial = ++sSerial;
}

void AramBlock::initHeap(AramBlock* block, std::uint32_t address, std::uint32_t size, std::uint8_t tag) {
  const std::uint32_t rounded = Round32(address);
  // The bytes skipped by rounding come off the size: address 0x1005 with 0x100 bytes becomes
  // 0x1020 with 0xE5.
  const std::uint32_t lost = rounded - address;
  block->mAddress = rounded;
  block->mSize = size > lost ? size - lost : 0;
  block->mUsed = 0;
  block->mKind = 1;
  block->mTag = tag;
  block->mSerial = ++sSerial;
  block->mFirstChild = nullptr;
  block->mChildCount = 0;
}

int AramBlock::alloc(AramBlock* block, AramBlock* heap, std::uint32_t size) {
  if (!heap->isPlaced() || block->isPlaced()) return 0;
  const std::uint32_t need = Round32(size);
  // Rounding a size above 0xFFFFFFE0 wraps to 0, which would pass as a tiny request.
  if (need < size) return 0;
  if (heap->mSize >= heap->mUsed && heap->mSize - heap->mUsed >= need) {
    block->mAddress = heap->mAddress + heap->mUsed;
    block->mSize = need;
    heap->mUsed += need;
    InsertChild(heap, block, nullptr);
    return 1;
  }
  AramBlock* best = nullptr;
  std::uint32_t bestStart = 0;
  std::uint32_t bestRest = 0;
  std::uint32_t gapStart = heap->mAddress;
  for (AramBlock* child = heap->mFirstChild; child != nullptr; child = child->mNextSibling) {
    const std::uint32_t gap = child->mAddress > gapStart ? child->mAddress - gapStart : 0;
    // Best fit: with gaps of 0x60 and 0x40 and a need of 0x40, the rests are 0x20 and 0, so the
    // second wins. On a tie the lower address stays.
    if (gap >= need && (best == nullptr || gap - need < bestRest)) {
      best = child;
      bestStart = gapStart;
      bestRest = gap - need;
    }
    gapStart = child->mAddress + child->mSize;
  }
  if (best == nullptr) return 0;
  block->mAddress = bestStart;
  block->mSize = need;
  // The gap lies below an existing child, so mUsed keeps its value.
  InsertChild(heap, block, best);
  return 1;
}

std::uint32_t AramBlock::allocAddress(AramBlock* block, AramBlock* heap, std::uint32_t size) {
  return alloc(block, heap, size) != 0 ? block->mAddress : 0;
}

int AramBlock::place(AramBlock* block, AramBlock* heap, std::uint32_t size, std::uint32_t address) {
  if (block->isPlaced()) return 0;
  // Summed in 64 bits, so a range running past 0xFFFFFFFF cannot wrap and look small.
  const std::uint64_t end = std::uint64_t{address} + size;
  if (address < heap->mAddress || end > std::uint64_t{heap->mAddress} + heap->mSize) {
    OSPrintReport("AramBlock::place: 0x%x + 0x%x lies outside the heap 0x%x + 0x%x\n", address, size,
                  heap->mAddress, heap->mSize);
    return 0;
  }
  AramBlock* before = heap->mFirstChild;
  AramBlock* previous = nullptr;
  while (before != nullptr && before->mAddress < address) {
    previous = before;
    before = before->mNextSibling;
  }
  // Children are ordered and do not overlap, so checking the two neighbours is enough.
  if ((previous != nullptr && previous->mAddress + previous->mSize > address) ||
      (before != nullptr && before->mAddress < end)) {
    OSPrintReport("AramBlock::place: 0x%x + 0x%x overlaps a block already placed\n", address, size);
    return 0;
  }
  block->mAddress = address;
  block->mSize = size;
  InsertChild(heap, block, before);
  if (before == nullptr) heap->mUsed = static_cast<std::uint32_t>(end - heap->mAddress);
  return 1;
}

int AramBlock::free(AramBlock* block) {
  if (!block->isPlaced()) return 0;
  // Freeing a child normally unlinks it and so moves mFirstChild on; when it reports 0 the head is
  // advanced by hand, or the loop would not end.
  while (block->mFirstChild != nullptr) {
    AramBlock* child = block->mFirstChild;
    if (free(child) == 0) block->mFirstChild = child->mNextSibling;  // a child that cannot unlink itself
  }
  while (block->mDependents != nullptr) {
    AramBlock* dependent = block->mDependents;
    // Unlinked before the free, so the list shrinks even when the dependent is not placed and free
    // returns at once.
    RemoveDependent(dependent);
    free(dependent);
  }
  AramBlock* heap = block->mParent;
  int result = 1;
  if (heap != nullptr) {
    AramBlock* previous = nullptr;
    AramBlock** link = &heap->mFirstChild;
    while (*link != nullptr && *link != block) {
      previous = *link;
      link = &(*link)->mNextSibling;
    }
    if (*link == nullptr) {
      result = 0;
    } else {
      *link = block->mNextSibling;
      --heap->mChildCount;
      if (heap->mFirstChild == nullptr) {
        heap->mUsed = 0;
      } else if (block->mNextSibling == nullptr) {
        // Freeing the last child pulls the mark back to the end of the one before, which gives any
        // gap between them back to the tail.
        heap->mUsed = previous->mAddress + previous->mSize - heap->mAddress;
      }
    }
  }
  RemoveDependent(block);
  block->mAddress = 0;
  block->mParent = nullptr;
  block->mNextSibling = nullptr;
  return result;
}

void AramBlock::addDependent(AramBlock* owner, AramBlock* block) {
  // A block has one owner at a time; a new owner replaces the old.
  RemoveDependent(block);
  block->mOwner = owner;
  block->mNextDependent = owner->mDependents;
  owner->mDependents = block;
}
