// The expanded heap: block lists, the four allocation paths, joining on release, check and dump.
#include "Zcore/ZCOExpHeap.h"

#include <new>

#include "Zcore/ZCOAddress.h"
#include "Zcore/ZCOExpHeapIndex.h"

#include "port/console/os/os.h"

namespace {

using Block = ZCOExpBlock;
constexpr std::uint32_t kHeader = sizeof(ZCOExpBlock);

constexpr const char* kExpHeapUnit = "libs/Zorvane/src/Zcore/ZCOExpHeap";

Block* blockAt(void* p) { return static_cast<Block*>(p); }

// Computed in 64 bits so that a size near 4 GiB never wraps to a small request.
std::uint64_t roundUp16(std::uint32_t size) { return (std::uint64_t{size} + 15) & ~std::uint64_t{15}; }

// Non-powers of two are taken as the next power of two.
std::uint64_t powerOfTwoAtLeast(std::uint64_t value) {
  std::uint64_t p = 1;
  while (p < value) p <<= 1;
  return p;
}

void clearHeader(Block* block, std::int32_t size) {
  block->mSignature = 0;
  block->mFlags = 0;
  block->mGroupId = 0;
  block->mSize = size;
  block->mPrev = nullptr;
  block->mNext = nullptr;
}

bool isTailBlock(const Block* block, std::uint8_t) { return block->isTail(); }

// First fit from the bottom or the top of the free list. The end block itself (the big block the
// heap started as, as often as not) usually fits: it is tried before the index is searched.
template <bool kFromTop, typename Fits>
Block* firstFit(Block* end, ZCOExpHeapIndex* index, std::uint64_t need, Fits&& fits) {
  if (end != nullptr && static_cast<std::uint32_t>(end->mSize) >= need && fits(end)) return end;
  return kFromTop ? index->highestWhere(need, fits) : index->lowestWhere(need, fits);
}
// A lambda rather than a function, so that the searches inline it.
constexpr auto anyBlock = [](Block*) { return true; };
bool isGroupBlock(const Block* block, std::uint8_t id) { return block->mGroupId == id; }

}  // namespace

ZCOExpHeap::ZCOExpHeap(void* start, std::uint32_t size, ZCOHeap* parent, bool reportErrors)
    : ZCOHeap(start, size, parent, reportErrors) {
  // Every heap this system makes is on the grid; the index and the free-block lookups rely on it.
  if ((ZCOAddressOf(start) & 15) != 0 || (size & 15) != 0) {
    OSPanic(kExpHeapUnit, __LINE__, "ZCOExpHeap: managed range %p + 0x%x is not on the 16-byte grid", start, size);
  }
  mIndex = ZCOExpHeapIndex::create(static_cast<std::uint8_t*>(start), size);
  if (mIndex == nullptr) {
    OSPanic(kExpHeapUnit, __LINE__, "ZCOExpHeap: no process memory for the free-block index of a heap of 0x%x bytes", size);
  }
  resetToOneFreeBlock();
}

ZCOExpHeap::~ZCOExpHeap() {
  drainDeferredReleases();
  destroyDisposers();
  ZCOExpHeapIndex::destroy(mIndex);
  mIndex = nullptr;
}

void ZCOExpHeap::resetToOneFreeBlock() {
  mUsedHead = mUsedTail = nullptr;
  mIndex->clear();
  if (mSize < kHeader) {
    mFreeHead = mFreeTail = nullptr;
    return;
  }
  Block* block = blockAt(mStart);
  clearHeader(block, static_cast<std::int32_t>(mSize - kHeader));
  mFreeHead = mFreeTail = block;
  mIndex->add(block, static_cast<std::uint32_t>(block->mSize));
}

ZCOExpHeap* ZCOExpHeap::buildRootHeap(int osHeapCount, bool reportErrors) {
  if (ZCOHeap* root = rootHeap()) return static_cast<ZCOExpHeap*>(root);
  void* start;
  std::uint32_t size;
  if (!setupArena(&start, &size, osHeapCount)) return nullptr;
  if (size < kZCOExpHeapRecordSpace + kHeader) return nullptr;
  auto* record = static_cast<std::uint8_t*>(start);
  auto* heap = ::new (record) ZCOExpHeap(record + kZCOExpHeapRecordSpace, size - kZCOExpHeapRecordSpace, nullptr,
                                         reportErrors);
  heap->mCallerMemory = 1;
  makeRootHeap(heap);
  return heap;
}

ZCOExpHeap* ZCOExpHeap::create(std::uint32_t size, ZCOHeap* parent, bool reportErrors) {
  size &= ~15u;
  ZCOHeap* from;
  // The managed range must hold at least one block header.
  void* memory = allocForChild(size, 16, parent, kZCOExpHeapRecordSpace, kHeader, &from);
  if (memory == nullptr) return nullptr;
  auto* record = static_cast<std::uint8_t*>(memory);
  return ::new (record) ZCOExpHeap(record + kZCOExpHeapRecordSpace, size - kZCOExpHeapRecordSpace, from, reportErrors);
}

ZCOExpHeap* ZCOExpHeap::createOver(void* memory, std::uint32_t size, ZCOHeap* parent, bool reportErrors) {
  if (memory == nullptr) return nullptr;
  if (parent == nullptr) {
    parent = rootHeap() != nullptr ? rootHeap()->findContaining(memory) : nullptr;
    if (parent == nullptr) return nullptr;
  }
  // Headers must be 16-byte aligned for the data addresses to be.
  const std::uintptr_t skew = (16 - (ZCOAddressOf(memory) & 15)) & 15;
  if (size < skew) return nullptr;
  auto* record = static_cast<std::uint8_t*>(memory) + skew;
  const auto usable = static_cast<std::int64_t>((size - skew) & ~std::uintptr_t{15});
  const std::int64_t length = usable - 2 * std::int64_t{kZCOExpHeapRecordSpace};
  if (length < kHeader) {
    OSPrintReport("bad size %d\n", static_cast<int>(length));
    return nullptr;
  }
  auto* heap = ::new (record)
      ZCOExpHeap(record + kZCOExpHeapRecordSpace, static_cast<std::uint32_t>(length), parent, reportErrors);
  heap->mCallerMemory = 1;
  heap->mOrigin = memory;
  heap->mOriginSize = size;
  return heap;
}

void ZCOExpHeap::destroy() {
  if (mCallerMemory) {
    this->~ZCOExpHeap();
    return;
  }
  ZCOHeap* parent = parentHeap();
  if (parent == nullptr) return;
  this->~ZCOExpHeap();
  ZCOHeap::free(this, parent);
}

// ---- List primitives ---------------------------------------------------------------------------

namespace {

// Both lists are doubly linked through the headers; these serve either one.
void unlinkFrom(Block*& head, Block*& tail, Block* block) {
  if (block->mPrev != nullptr) block->mPrev->mNext = block->mNext;
  else head = block->mNext;
  if (block->mNext != nullptr) block->mNext->mPrev = block->mPrev;
  else tail = block->mPrev;
  block->mPrev = block->mNext = nullptr;
}

void linkBetween(Block*& head, Block*& tail, Block* prev, Block* next, Block* block) {
  block->mPrev = prev;
  block->mNext = next;
  if (prev != nullptr) prev->mNext = block;
  else head = block;
  if (next != nullptr) next->mPrev = block;
  else tail = block;
}

}  // namespace

// Sizes are passed along rather than read back from headers just written.
void ZCOExpHeap::takeFree(Block* block, std::uint32_t size) {
  mIndex->remove(block, size);
  unlinkFrom(mFreeHead, mFreeTail, block);
}

void ZCOExpHeap::takeFree(const ZCOExpFound& found, Block* block) {
  mIndex->take(found);
  unlinkFrom(mFreeHead, mFreeTail, block);
}

void ZCOExpHeap::replaceFree(Block* old, std::uint32_t oldSize, Block* block, std::uint32_t size) {
  mIndex->replace(old, oldSize, block, size);
  linkBetween(mFreeHead, mFreeTail, old->mPrev, old->mNext, block);
}

void ZCOExpHeap::insertFreeAfter(Block* prev, Block* block, std::uint32_t size) {
  linkBetween(mFreeHead, mFreeTail, prev, prev != nullptr ? prev->mNext : mFreeHead, block);
  mIndex->add(block, size);
}

void ZCOExpHeap::setFreeSize(Block* block, std::uint32_t size) {
  mIndex->resize(block, static_cast<std::uint32_t>(block->mSize), size);
  block->mSize = static_cast<std::int32_t>(size);
}

void ZCOExpHeap::appendUsed(Block* block) { linkBetween(mUsedHead, mUsedTail, mUsedTail, nullptr, block); }

void ZCOExpHeap::unlinkUsed(Block* block) { unlinkFrom(mUsedHead, mUsedTail, block); }

// ---- Allocation --------------------------------------------------------------------------------

// Uses the front of a free block for `request` bytes; the rest stays free in the block's list
// position when it can hold a header. The block comes from an address-ordered search, or from a
// best-fit search that knows its place in the index.
Block* ZCOExpHeap::carveFront(const ZCOExpFound& found, std::uint64_t request) {
  Block* block = mIndex->blockOf(found);
  block->mFlags = 0;
  const std::uint32_t size = found.size();
  if (size < request + kHeader) {
    takeFree(found, block);
    return block;
  }
  Block* rest = blockAt(block->data() + request);
  const auto restSize = static_cast<std::uint32_t>(size - request - kHeader);
  clearHeader(rest, static_cast<std::int32_t>(restSize));
  mIndex->replace(found, rest, restSize);
  linkBetween(mFreeHead, mFreeTail, block->mPrev, block->mNext, rest);
  block->mSize = static_cast<std::int32_t>(request);
  block->mPrev = block->mNext = nullptr;
  return block;
}

Block* ZCOExpHeap::carveFront(Block* block, std::uint64_t request) {
  block->mFlags = 0;
  const auto size = static_cast<std::uint32_t>(block->mSize);
  if (size < request + kHeader) {
    takeFree(block, size);
    return block;
  }
  Block* rest = blockAt(block->data() + request);
  const auto restSize = static_cast<std::uint32_t>(size - request - kHeader);
  clearHeader(rest, static_cast<std::int32_t>(restSize));
  replaceFree(block, size, rest, restSize);
  block->mSize = static_cast<std::int32_t>(request);
  block->mPrev = block->mNext = nullptr;
  return block;
}

[[gnu::flatten]] void* ZCOExpHeap::alloc(std::uint32_t size, std::int32_t alignment) {
  // A game thread is known from a thread-local read; only other callers pay for the full check.
  enterBlocks(zco_os::callerIsGameThread());
  if (size < 5) size = 4;
  Block* block;
  if (alignment >= 0 && alignment <= 16) {
    block = allocFromHead(size);
  } else if (alignment > 16) {
    block = allocFromHeadAligned(size, static_cast<std::uint32_t>(powerOfTwoAtLeast(static_cast<std::uint64_t>(alignment))));
  } else if (alignment >= -16) {
    block = allocFromTail(size);
  } else {
    block = allocFromTailAligned(size, static_cast<std::uint32_t>(powerOfTwoAtLeast(static_cast<std::uint64_t>(-std::int64_t{alignment}))));
  }
  if (block == nullptr) {
    // The callback may sleep: from here on the lock is held.
    ZCOHeapLock lock(this, true);
    ZCOReportf(":::cannot alloc memory (0x%x byte).\n", size);
    callAllocFailure(size, alignment);
    return nullptr;
  }
  block->mGroupId = mGroupId;
  block->mSignature = Block::kSignature;
  appendUsed(block);
  return block->data();
}

// Best fit (the walk from the list head keeping the first of the smallest fitting blocks, stopping
// early only at an exact fit) is the smallest (size, address); first fit is the lowest address.
Block* ZCOExpHeap::allocFromHead(std::uint32_t size) {
  const std::uint64_t request = roundUp16(size);
  if (mAllocMode == 0) {
    ZCOExpFound best;
    return mIndex->smallest(request, &best) ? carveFront(best, request) : nullptr;
  }
  Block* first = firstFit<false>(mFreeHead, mIndex, request, anyBlock);
  return first != nullptr ? carveFront(first, request) : nullptr;
}

Block* ZCOExpHeap::allocFromHeadAligned(std::uint32_t size, std::uint32_t alignment) {
  const std::uint64_t request = roundUp16(size);
  const std::uintptr_t mask = alignment - 1;
  auto gapOf = [&](Block* b) -> std::uint64_t { return (alignment - (ZCOAddressOf(b->data()) & mask)) & mask; };
  auto fits = [&](Block* b) { return static_cast<std::uint32_t>(b->mSize) >= request + gapOf(b); };
  Block* best = mAllocMode == 0 ? mIndex->smallestWhere(request, fits) : firstFit<false>(mFreeHead, mIndex, request, fits);
  if (best == nullptr) return nullptr;
  const std::uint64_t bestGap = gapOf(best);
  if (bestGap == 0) return carveFront(best, request);

  Block* h = best;
  const std::uint64_t s = static_cast<std::uint32_t>(h->mSize);
  Block* n = blockAt(reinterpret_cast<std::uint8_t*>(h) + bestGap);
  Block* restAfter;
  std::uint8_t flags;
  if (bestGap >= kHeader) {
    // The leading part stays free in place; a split-off rest goes right behind it.
    setFreeSize(h, static_cast<std::uint32_t>(bestGap - kHeader));
    h->mFlags = 0;
    h->mGroupId = 0;
    h->mSignature = 0;
    restAfter = h;
    flags = 0;
  } else {
    // Too small for a header: the gap travels with the used block. Its header overlaps h's.
    restAfter = h->mPrev;
    takeFree(h, static_cast<std::uint32_t>(s));
    flags = static_cast<std::uint8_t>(bestGap);
  }
  clearHeader(n, static_cast<std::int32_t>(s - bestGap));
  n->mFlags = flags;
  if (static_cast<std::uint64_t>(n->mSize) >= request + kHeader) {
    Block* rest = blockAt(n->data() + request);
    const auto restSize = static_cast<std::uint32_t>(n->mSize - request - kHeader);
    clearHeader(rest, static_cast<std::int32_t>(restSize));
    insertFreeAfter(restAfter, rest, restSize);
    n->mSize = static_cast<std::int32_t>(request);
  }
  return n;
}

// Both tail paths take the first fitting block walking down from the list's tail: the highest.
Block* ZCOExpHeap::allocFromTail(std::uint32_t size) {
  const std::uint64_t request = roundUp16(size);
  ZCOExpFound found;
  if (!mIndex->highest(request, &found)) return nullptr;
  Block* b = mIndex->blockOf(found);
  const std::uint32_t have = found.size();
  if (have < request + kHeader) {
    takeFree(found, b);
    b->mFlags = Block::kTailFlag;
    return b;
  }
  // The free block keeps its header and place; its size is written, not read.
  const auto rest = static_cast<std::uint32_t>(have - request - kHeader);
  Block* used = blockAt(b->data() + rest);
  mIndex->replace(found, b, rest);
  b->mSize = static_cast<std::int32_t>(rest);
  clearHeader(used, static_cast<std::int32_t>(request));
  used->mFlags = Block::kTailFlag;
  return used;
}

Block* ZCOExpHeap::allocFromTailAligned(std::uint32_t size, std::uint32_t alignment) {
  const std::uintptr_t mask = alignment - 1;
  // The data address of an allocation from the top of b, and the bytes it uses up to b's end.
  auto dataIn = [&](Block* b) { return (ZCOAddressOf(b->dataEnd()) - size) & ~mask; };
  auto fits = [&](Block* b) {
    const std::uintptr_t end = ZCOAddressOf(b->dataEnd());
    if (end - ZCOAddressOf(b->data()) < size) return false;
    return static_cast<std::uint32_t>(b->mSize) >= end - dataIn(b);
  };
  Block* b = firstFit<true>(mFreeTail, mIndex, size, fits);
  if (b == nullptr) return nullptr;
  const std::uintptr_t data = dataIn(b);
  const std::uint64_t used = ZCOAddressOf(b->dataEnd()) - data;
  const std::uint64_t slack = static_cast<std::uint32_t>(b->mSize) - used;
  if (slack >= kHeader) {
    setFreeSize(b, static_cast<std::uint32_t>(slack - kHeader));
  } else {
    // The slack before the header travels with the used block. Its header overlaps b's.
    takeFree(b, static_cast<std::uint32_t>(b->mSize));
  }
  Block* block = blockAt(reinterpret_cast<void*>(data - kHeader));
  clearHeader(block, static_cast<std::int32_t>(used));
  block->mFlags = static_cast<std::uint8_t>(Block::kTailFlag | (slack >= kHeader ? 0 : slack));
  return block;
}

// ---- Release -----------------------------------------------------------------------------------

Block* ZCOExpHeap::usedBlockOf(void* pointer) const {
  if (pointer == nullptr) return nullptr;
  const std::uintptr_t at = ZCOAddressOf(pointer);
  // The header must lie inside the managed range, on the 16-byte grid of its blocks.
  if (at < ZCOAddressOf(mStart) + kHeader || at > ZCOAddressOf(mEnd)) return nullptr;
  if (((at - ZCOAddressOf(mStart)) & 15) != 0) return nullptr;
  Block* block = Block::of(pointer);
  return block->mSignature == Block::kSignature ? block : nullptr;
}

bool ZCOExpHeap::touches(Block* lower, std::uint8_t* lowerEnd, std::uint8_t* upperStart) {
  if (lowerEnd == upperStart) return true;
  if (lowerEnd > upperStart) {
    ZCOReportf(":::Heap may be broken. (block = %x)", ZCOAddress32(lower));
    if (ZCOHeap* current = currentHeap()) current->dump();
    OSPanic("libs/Zorvane/src/Zcore/ZCOExpHeap", 1808, ":::: Bad Block\n");
  }
  return false;
}

// The bytes of a block's gap are its own: no free block starts among them, so the free block
// below the header is the one below the gap. Looked up from the header's address, it does not wait
// for the header to be read.
void ZCOExpHeap::recycle(Block* block) { recycle(block, mIndex->freeBelow(block)); }

// Between its free neighbours in address order; joined with the upper one, then the lower one
// joined with it. Only the block that remains is written and indexed.
void ZCOExpHeap::recycle(Block* block, Block* prev) {
  block->mSignature = 0;
  const std::uint8_t gap = block->gap();
  std::uint32_t size = static_cast<std::uint32_t>(block->mSize) + gap;
  block = blockAt(reinterpret_cast<std::uint8_t*>(block) - gap);
  std::uint8_t* end = block->data() + size;
  Block* next = prev != nullptr ? prev->mNext : mFreeHead;
  // Free blocks never carry a gap (every path that makes one clears its flags): a free block starts
  // at its header, and the neighbours' headers are read only when they are joined.
  const bool joinNext = next != nullptr && touches(block, end, reinterpret_cast<std::uint8_t*>(next));
  const bool joinPrev = prev != nullptr && touches(prev, prev->dataEnd(), reinterpret_cast<std::uint8_t*>(block));
  if (joinPrev) {
    const auto prevSize = static_cast<std::uint32_t>(prev->mSize);
    std::uint32_t joined = prevSize + kHeader + size;
    if (joinNext) {
      const auto nextSize = static_cast<std::uint32_t>(next->mSize);
      joined += kHeader + nextSize;
      mIndex->remove(next, nextSize);
      unlinkFrom(mFreeHead, mFreeTail, next);
    }
    mIndex->resize(prev, prevSize, joined);
    prev->mSize = static_cast<std::int32_t>(joined);
    return;
  }
  if (joinNext) {
    const auto nextSize = static_cast<std::uint32_t>(next->mSize);
    const std::uint32_t joined = size + kHeader + nextSize;
    clearHeader(block, static_cast<std::int32_t>(joined));
    replaceFree(next, nextSize, block, joined);
    return;
  }
  clearHeader(block, static_cast<std::int32_t>(size));
  linkBetween(mFreeHead, mFreeTail, prev, next, block);
  mIndex->add(block, size);
}

[[gnu::flatten]] void ZCOExpHeap::free(void* pointer) {
  if (releaseMustWait()) {
    if (pointer != nullptr) deferRelease(pointer, this);
    return;
  }
  enterBlocks(true);
  Block* block = usedBlockOf(pointer);
  if (block == nullptr) return;
  Block* prev = mIndex->freeBelow(block);
  unlinkUsed(block);
  recycle(block, prev);
}

void ZCOExpHeap::releaseAll() {
  drainDeferredReleases();
  ZCOHeapLock lock(this);
  destroyDisposers();
  resetToOneFreeBlock();
}

void ZCOExpHeap::freeUsedWhere(bool (*match)(const Block*, std::uint8_t), std::uint8_t id, std::int32_t* count) {
  Block* block = mUsedHead;
  while (block != nullptr) {
    if (!match(block, id)) {
      block = block->mNext;
      continue;
    }
    destroyDisposersIn(block->data(), block->dataEnd());
    // A destructor may have freed this very block; the list is consistent again from its head.
    if (block->mSignature != Block::kSignature) {
      block = mUsedHead;
      continue;
    }
    Block* next = block->mNext;
    unlinkUsed(block);
    recycle(block);
    ++*count;
    block = next;
  }
}

void ZCOExpHeap::freeTail() {
  drainDeferredReleases();
  ZCOHeapLock lock(this);
  std::int32_t count = 0;
  freeUsedWhere(isTailBlock, 0, &count);
}

std::int32_t ZCOExpHeap::freeGroup(std::uint8_t id) {
  drainDeferredReleases();
  ZCOHeapLock lock(this);
  std::int32_t count = 0;
  freeUsedWhere(isGroupBlock, id, &count);
  return count;
}

std::int32_t ZCOExpHeap::resize(void* pointer, std::uint32_t newSize) {
  ZCOHeapLock lock(this);
  Block* block = usedBlockOf(pointer);
  if (block == nullptr) return -1;
  const std::uint64_t want = roundUp16(newSize);
  const std::uint64_t current = static_cast<std::uint32_t>(block->mSize);
  if (want == current) return block->mSize;
  if (want > current) {
    if (!mIndex->isFreeStart(block->dataEnd())) return -1;
    Block* next = blockAt(block->dataEnd());
    if (current + static_cast<std::uint32_t>(next->mSize) + kHeader < want) return -1;
    takeFree(next, static_cast<std::uint32_t>(next->mSize));
    block->mSize += next->mSize + static_cast<std::int32_t>(kHeader);
  }
  // Give back what lies beyond the new size when it can hold a header and some data.
  if (static_cast<std::uint64_t>(block->mSize) > want + kHeader) {
    Block* rest = blockAt(block->data() + want);
    clearHeader(rest, static_cast<std::int32_t>(block->mSize - want - kHeader));
    block->mSize = static_cast<std::int32_t>(want);
    recycle(rest);
  }
  return block->mSize;
}

// ---- Queries -----------------------------------------------------------------------------------

std::int32_t ZCOExpHeap::getSize(void* pointer) {
  ZCOHeapLock lock(this);
  Block* block = usedBlockOf(pointer);
  return block != nullptr ? block->mSize : -1;
}

std::int32_t ZCOExpHeap::getFreeSize() {
  ZCOHeapLock lock(this);
  return static_cast<std::int32_t>(mIndex->largest());
}

std::int32_t ZCOExpHeap::totalFreeSize() {
  ZCOHeapLock lock(this);
  std::int32_t total = 0;
  for (Block* b = mFreeHead; b != nullptr; b = b->mNext) total += b->mSize;
  return total;
}

std::uint8_t ZCOExpHeap::setGroupId(std::uint8_t id) {
  ZCOHeapLock lock(this);
  const std::uint8_t previous = mGroupId;
  mGroupId = id;
  return previous;
}

std::uint32_t ZCOExpHeap::usedSizeOfGroup(std::uint8_t id) {
  ZCOHeapLock lock(this);
  std::uint32_t total = 0;
  for (Block* b = mUsedHead; b != nullptr; b = b->mNext) {
    if (b->mGroupId == id) total += static_cast<std::uint32_t>(b->mSize) + kHeader;
  }
  return total;
}

std::uint32_t ZCOExpHeap::totalUsedSize() {
  ZCOHeapLock lock(this);
  std::uint32_t total = 0;
  for (Block* b = mUsedHead; b != nullptr; b = b->mNext) total += static_cast<std::uint32_t>(b->mSize) + kHeader;
  return total;
}

bool ZCOExpHeap::isEmpty() {
  ZCOHeapLock lock(this);
  return mUsedHead == nullptr;
}

void ZCOExpHeap::recordState(ZCOHeapState* state, std::uint32_t id) {
  ZCOHeapLock lock(this);
  state->mId = id;
  const bool wholeHeap = id > 255;
  std::uint32_t used = 0;
  std::uint32_t code = 0;
  for (Block* b = mUsedHead; b != nullptr; b = b->mNext) {
    if (!wholeHeap && b->mGroupId != id) continue;
    used += static_cast<std::uint32_t>(b->mSize) + kHeader;
    code += 3u * ZCOAddress32(b);
  }
  state->mUsedSize = wholeHeap ? mSize - static_cast<std::uint32_t>(totalFreeSize()) : used;
  state->mCheckCode = code;
}

bool ZCOExpHeap::compareState(const ZCOHeapState& a, const ZCOHeapState& b) const {
  return a.mUsedSize == b.mUsedSize && a.mCheckCode == b.mCheckCode;
}

// ---- Check and dump ----------------------------------------------------------------------------

bool ZCOExpHeap::check() {
  ZCOHeapLock lock(this);
  bool ok = true;
  std::uint64_t total = 0;
  // A cycle in a damaged list must not hang the check: no list holds more blocks than this.
  const std::uint64_t limit = mSize / kHeader + 1;
  std::uint64_t visited = 0;
  for (Block* b = mUsedHead; b != nullptr; b = b->mNext) {
    if (++visited > limit) {
      ok = false;
      break;
    }
    total += static_cast<std::uint32_t>(b->mSize) + b->gap() + kHeader;
    if (b->mSignature != Block::kSignature) {
      ZCOReportf(":::addr %08x: bad heap signature. (%c%c)\n", ZCOAddress32(b), b->mSignature >> 8, b->mSignature & 0xFF);
      ok = false;
    }
    if (b->mNext != nullptr) {
      if (b->mNext->mSignature != Block::kSignature) {
        ZCOReportf(":::addr %08x: bad next pointer (%08x)\nabort\n", ZCOAddress32(b), ZCOAddress32(b->mNext));
        ok = false;
        break;
      }
      if (b->mNext->mPrev != b) {
        ZCOReportf(":::addr %08x: bad previous pointer (%08x)\n", ZCOAddress32(b->mNext), ZCOAddress32(b->mNext->mPrev));
        ok = false;
      }
    } else if (mUsedTail != b) {
      ZCOReportf(":::addr %08x: bad used list(REV) (%08x)\n", ZCOAddress32(b), ZCOAddress32(mUsedTail));
      ok = false;
    }
  }
  visited = 0;
  for (Block* b = mFreeHead; b != nullptr; b = b->mNext) {
    if (++visited > limit) {
      ok = false;
      break;
    }
    total += static_cast<std::uint32_t>(b->mSize) + kHeader;
    if (b->mNext != nullptr) {
      if (b->mNext->mPrev != b) {
        ZCOReportf(":::addr %08x: bad previous pointer (%08x)\n", ZCOAddress32(b->mNext), ZCOAddress32(b->mNext->mPrev));
        ok = false;
      }
      if (ZCOAddressOf(b->mNext) < ZCOAddressOf(b->dataEnd())) {
        ZCOReportf(":::addr %08x: bad block size (%08x)\n", ZCOAddress32(b), static_cast<unsigned int>(b->mSize));
        ok = false;
      }
    } else if (mFreeTail != b) {
      ZCOReportf(":::addr %08x: bad used list(REV) (%08x)\n", ZCOAddress32(b), ZCOAddress32(mFreeTail));
      ok = false;
    }
  }
  if (total != mSize) {
    ZCOReportf(":::bad total memory block size (%08X, %08X)\n", mSize, static_cast<unsigned int>(total));
    ok = false;
  }
  if (!ok) ZCOReportf(":::there is some error in this heap!\n");
  return ok;
}

namespace {

void dumpLine(const char* kind, Block* b) {
  ZCOReportf("%s %08x: %08x  %3d %3d  (%08x %08x)\n", kind, ZCOAddress32(b->data()), static_cast<unsigned int>(b->mSize),
             b->mGroupId, b->gap(), ZCOAddress32(b->mPrev), ZCOAddress32(b->mNext));
}

}  // namespace

bool ZCOExpHeap::dumpWith(bool sorted) {
  ZCOHeapLock lock(this);
  const bool result = check();
  std::uint32_t used = 0;
  int usedCount = 0;
  int freeCount = 0;
  ZCOReportf(" attr  address:   size    gid aln   prev_ptr next_ptr\n");
  ZCOReportf("(Used Blocks)\n");
  if (mUsedHead == nullptr) ZCOReportf(" NONE\n");
  auto printUsed = [&](Block* b) {
    dumpLine(b->isTail() ? " temp" : "alloc", b);
    used += static_cast<std::uint32_t>(b->mSize) + b->gap() + kHeader;
    ++usedCount;
  };
  const std::uint64_t limit = mSize / kHeader + 1;
  if (!sorted) {
    std::uint64_t visited = 0;
    for (Block* b = mUsedHead; b != nullptr && ++visited <= limit; b = b->mNext) {
      if (b->mSignature != Block::kSignature) {
        ZCOReportf("xxxxx %08x: --------  --- ---  (-------- --------)\nabort\n", ZCOAddress32(b));
        break;
      }
      printUsed(b);
    }
  } else {
    Block* last = nullptr;
    for (;;) {
      Block* lowest = nullptr;
      bool bad = false;
      std::uint64_t visited = 0;
      for (Block* b = mUsedHead; b != nullptr && ++visited <= limit; b = b->mNext) {
        if (b->mSignature != Block::kSignature) {
          bad = true;
          break;
        }
        if (ZCOAddressOf(b) > ZCOAddressOf(last) && (lowest == nullptr || ZCOAddressOf(b) < ZCOAddressOf(lowest))) lowest = b;
      }
      if (bad) {
        ZCOReportf("xxxxx %08x: --------  --- ---  (-------- --------)\nabort\n", ZCOAddress32(last));
        break;
      }
      if (lowest == nullptr) break;
      printUsed(lowest);
      last = lowest;
    }
  }
  ZCOReportf("(Free Blocks)\n");
  if (mFreeHead == nullptr) ZCOReportf(" NONE\n");
  std::uint64_t visited = 0;
  for (Block* b = mFreeHead; b != nullptr && ++visited <= limit; b = b->mNext) {
    dumpLine(" free", b);
    ++freeCount;
  }
  const float percent = mSize != 0 ? static_cast<float>(used) / static_cast<float>(mSize) * 100.0f : 0.0f;
  ZCOReportf("%d / %d bytes (%6.2f%%) used (U:%d F:%d)\n", static_cast<int>(used), static_cast<int>(mSize),
             static_cast<double>(percent), usedCount, freeCount);
  return result;
}

bool ZCOExpHeap::dump() { return dumpWith(false); }

bool ZCOExpHeap::dumpSorted() { return dumpWith(true); }
