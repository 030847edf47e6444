// Solid heap operations; messages go through the engine's report print.
#include "Zcore/ZCOSolidHeap.h"

#include <new>

#include "Zcore/ZCOAddress.h"

namespace {

// Hands out memory by moving the two ends of one range towards each other: requests with alignment
// 0 or more advance the head, negative ones lower the tail. Blocks carry no header, so space comes
// back only in bulk, through releaseAll, freeTail or restoreState, which destroy the objects in
// the given-up range before they move the ends. create puts the heap's own record at the front of
// a block from the parent, and adjustSize can later shrink that block to the head part. alloc and
// the bulk releases hold the heap lock while they move the ends.
std::uint64_t alignmentOf(std::int64_t magnitude) {
  if (magnitude < 17) return 16;
  // The masks in alloc need a power of two, so other values go up to the next one: 17 gives 32, 33
  // gives 64.
  std::uint64_t p = 32;
  while (p < static_cast<std::uint64_t>(magnitude)) p <<= 1;
  return p;
}

}  // namespace

ZCOSolidHeap::ZCOSolidHeap(void* start, std::uint32_t size, ZCOHeap* parent, bool reportErrors)
    : ZCOHeap(start, size, parent, reportErrors),
      mFreeSize(size),
      mHead(static_cast<std::uint8_t*>(start)),
      mTail(static_cast<std::uint8_t*>(start) + size) {}

ZCOSolidHeap::~ZCOSolidHeap() {
  drainDeferredReleases();
  destroyDisposers();
}

ZCOSolidHeap* ZCOSolidHeap::create(std::uint32_t size, ZCOHeap* parent, bool reportErrors) {
  size &= ~15u;
  ZCOHeap* from;
  void* memory = allocForChild(size, 16, parent, kZCOSolidHeapRecordSpace, 1, &from);
  if (memory == nullptr) return nullptr;
  auto* record = static_cast<std::uint8_t*>(memory);
  // The record takes the front of the block and the managed range follows it; adjustSize relies on
  // this layout when it measures from the object itself.
  return ::new (record) ZCOSolidHeap(record + kZCOSolidHeapRecordSpace, size - kZCOSolidHeapRecordSpace, from, reportErrors);
}

void* ZCOSolidHeap::alloc(std::uint32_t size, std::int32_t alignment) {
  ZCOHeapLock lock(this);
  // Size 0 still takes space: it becomes 4 and the rounding below makes that at least 16, so two
  // such blocks never share an address.
  if (size < 5) size = 4;
  const bool fromHead = alignment >= 0;
  const std::uint64_t a = alignmentOf(fromHead ? std::int64_t{alignment} : -std::int64_t{alignment});
  const std::uint64_t rounded = (std::uint64_t{size} + a - 1) & ~(a - 1);
  if (fromHead) {
    // With the head at 0x1010, size 20 and alignment 32, the result is 0x1020 and 0x30 bytes are
    // used: 0x10 of padding and 0x20 for the block. The padding is charged to the free size too,
    // or check would find a wrong total.
    const std::uintptr_t result = (ZCOAddressOf(mHead) + a - 1) & ~(a - 1);
    const std::uint64_t used = (result - ZCOAddressOf(mHead)) + rounded;
    if (used <= mFreeSize) {
      mHead += used;
      mFreeSize -= static_cast<std::uint32_t>(used);
      return reinterpret_cast<void*>(result);
    }
    ZCOReportf("allocFromHead: cannot alloc memory (0x%x byte).\n", static_cast<unsigned int>(used));
  } else {
    // A request larger than everything below the tail cannot fit; keep the subtraction above 0.
    const std::uint64_t room = ZCOAddressOf(mTail) - ZCOAddressOf(mStart);
    if (rounded <= room) {
      // Rounding down keeps the block clear of the old tail: a tail at 0x2010, size 20 and
      // alignment 32 give 0x1FF0, then 0x1FE0, so 0x30 bytes are used.
      const std::uintptr_t result = (ZCOAddressOf(mTail) - rounded) & ~(a - 1);
      const std::uint64_t used = ZCOAddressOf(mTail) - result;
      if (used <= mFreeSize) {
        mTail = reinterpret_cast<std::uint8_t*>(result);
        mFreeSize -= static_cast<std::uint32_t>(used);
        return mTail;
      }
      ZCOReportf("allocFromTail: cannot alloc memory (0x%x byte).\n", static_cast<unsigned int>(used));
    } else {
      ZCOReportf("allocFromTail: cannot alloc memory (0x%x byte).\n", static_cast<unsigned int>(rounded));
    }
  }
  // Runs with the heap lock still held, and the request is not tried again afterwards.
  callAllocFailure(static_cast<std::uint32_t>(rounded), static_cast<std::int32_t>(a));
  return nullptr;
}

void ZCOSolidHeap::free(void* pointer) {
  ZCOReportf("free: cannot free memory block (%08x)\n", ZCOAddress32(pointer));
}

void ZCOSolidHeap::releaseAll() {
  drainDeferredReleases();
  ZCOHeapLock lock(this);
  // Objects must die before the ends are reset, because the next alloc may hand out their memory.
  destroyDisposers();
  mFreeSize = mSize;
  mHead = static_cast<std::uint8_t*>(mStart);
  mTail = static_cast<std::uint8_t*>(mEnd);
  // Saved states hold positions from before the reset; restoring one would bring back allocations
  // whose objects are gone.
  mStates = nullptr;
}

void ZCOSolidHeap::freeTail() {
  drainDeferredReleases();
  ZCOHeapLock lock(this);
  auto* end = static_cast<std::uint8_t*>(mEnd);
  if (mTail == end) return;
  destroyDisposersIn(mTail, end);
  mFreeSize += static_cast<std::uint32_t>(end - mTail);
  mTail = end;
  for (ZCOSolidHeapState* state = mStates; state != nullptr; state = state->mNext) state->mTail = end;
}

std::int32_t ZCOSolidHeap::resize(void* pointer, std::uint32_t newSize) {
  ZCOReportf("resize: cannot resize memory block (%08x: %d)\n", ZCOAddress32(pointer), static_cast<int>(newSize));
  return -1;
}

std::int32_t ZCOSolidHeap::getSize(void* pointer) {
  ZCOReportf("getSize: cannot get memory block size (%08x)\n", ZCOAddress32(pointer));
  return -1;
}

bool ZCOSolidHeap::check() {
  ZCOHeapLock lock(this);
  const std::uint32_t total = static_cast<std::uint32_t>(mHead - static_cast<std::uint8_t*>(mStart)) + mFreeSize +
                              static_cast<std::uint32_t>(static_cast<std::uint8_t*>(mEnd) - mTail);
  if (total != mSize) {
    ZCOReportf("check: bad total memory block size (%08X, %08X)\n", mSize, total);
    return false;
  }
  return true;
}

bool ZCOSolidHeap::dump() {
  ZCOReportf("\nZCOSolidHeap dump\n");
  const bool result = check();
  ZCOHeapLock lock(this);
  const auto headUsed = static_cast<std::uint32_t>(mHead - static_cast<std::uint8_t*>(mStart));
  const auto tailUsed = static_cast<std::uint32_t>(static_cast<std::uint8_t*>(mEnd) - mTail);
  ZCOReportf("attr  address:   size\n");
  ZCOReportf("head %08x: %08x\n", ZCOAddress32(mStart), headUsed);
  ZCOReportf("tail %08x: %08x\n", ZCOAddress32(mTail), tailUsed);
  const std::uint32_t used = headUsed + tailUsed;
  // The size can be 0, for example after adjustSize on a heap without head allocations.
  const float percent = mSize != 0 ? static_cast<float>(used) / static_cast<float>(mSize) * 100.0f : 0.0f;
  ZCOReportf("%d / %d bytes (%6.2f%%) used\n", static_cast<int>(used), static_cast<int>(mSize),
             static_cast<double>(percent));
  return result;
}

void ZCOSolidHeap::recordState(ZCOHeapState* state, std::uint32_t id) {
  state->mId = id;
  state->mUsedSize = mSize - mFreeSize;
  // The used size alone misses a shift of both ends: with head and tail both 0x20 higher it stays
  // equal, while this code grows by 0x80.
  state->mCheckCode = 3u * ZCOAddress32(mTail) + ZCOAddress32(mHead);
}

bool ZCOSolidHeap::compareState(const ZCOHeapState& a, const ZCOHeapState& b) const {
  return a.mUsedSize == b.mUsedSize && a.mCheckCode == b.mCheckCode;
}

std::int32_t ZCOSolidHeap::adjustSize() {
  ZCOHeap* parent = parentHeap();
  if (parent == nullptr) return -1;
  ZCOHeapLock lock(this);
  // The head part grows to a multiple of 32: 100 used bytes keep 128.
  const std::uint32_t headPart = (static_cast<std::uint32_t>(mHead - static_cast<std::uint8_t*>(mStart)) + 31) & ~31u;
  const auto blockSize = static_cast<std::int32_t>(static_cast<std::uint8_t*>(mStart) -
                                                   reinterpret_cast<std::uint8_t*>(this) + headPart);
  // An expanded parent that holds the record in a block of its own always agrees, and writes the
  // header of its new free block right behind the head part, over the lowest tail allocation: the
  // objects of the given-up tail allocations die before that. Other parents refuse, and then
  // nothing is lost.
  if (parent->heapTag() == kTagExp && parent->getSize(this) >= 0) destroyDisposersIn(mTail, mEnd);
  if (parent->resize(this, static_cast<std::uint32_t>(blockSize)) != -1) {
    // The shrunk heap counts as full: both ends meet at the new end, so alloc fails until a
    // release moves them.
    mFreeSize = 0;
    mSize = headPart;
    mEnd = static_cast<std::uint8_t*>(mStart) + headPart;
    mHead = mTail = static_cast<std::uint8_t*>(mEnd);
  }
  return blockSize;
}

void ZCOSolidHeap::restoreState(std::uint32_t id) {
  ZCOHeapLock lock(this);
  ZCOSolidHeapState* state = mStates;
  if (id != 0) {
    while (state != nullptr && state->mId != id) state = state->mNext;
  }
  // An unknown id, or an empty list, leaves the heap as it is.
  if (state == nullptr) return;
  // Both ranges are bounded by the current ends, so the objects must be destroyed before the ends
  // are set back.
  destroyDisposersIn(state->mHead, mHead);
  destroyDisposersIn(mTail, state->mTail);
  mFreeSize = state->mFreeSize;
  mHead = state->mHead;
  mTail = state->mTail;
  mStates = state->mNext;
}
