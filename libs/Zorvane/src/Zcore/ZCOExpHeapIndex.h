// The expanded heap's search index over its free blocks: finds the block that the heap's
// placement rules choose (best fit, first fit, first fit from the top) and a block's free
// neighbours without walking the free list. It never changes the placement, only how it is found.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>

#include "Zcore/ZCOExpHeap.h"

// Free blocks sit on the 16-byte grid of the managed range; a block's slot is its header offset
// / 16. Two structures cover them:
// - size bins: one bin per size below kExactBins * 16, then one per power of two. A bin is an
//   array of keys (size << 32 | slot) in descending order, so that the best fit, the smallest
//   (size, address), is the last one and leaves without a shift; a bitmap over the bins finds the
//   next non-empty one. Blocks below 16 bytes fit no request and stay out.
// - a bitmap of free-block starts, one bit per slot, with summary levels (a bit per non-zero word
//   below) and, for every word, an upper bound of the sizes of the blocks under it. Bounds only
//   rise on updates; a search that finds less under a word than its bound says lowers it.
// All of it lives in the process heap and is touched only under the heap's lock; the block
// headers are only read.
class ZCOExpHeapIndex {
public:
  // Null when the process heap has no room for it.
  static ZCOExpHeapIndex* create(std::uint8_t* start, std::uint32_t size);
  static void destroy(ZCOExpHeapIndex* index);

  void clear();
  // `block` has just become free with its header written; it is not in the index yet. The size
  // is passed along: a header written a moment ago may not be readable at once without a stall.
  void add(ZCOExpBlock* block, std::uint32_t size);
  void remove(ZCOExpBlock* block);
  // Changes a free block's size (header and index).
  void setSize(ZCOExpBlock* block, std::uint32_t size);
  // `to`, of `toSize` bytes, takes the place of `from` (whose header is still intact).
  void replace(ZCOExpBlock* from, ZCOExpBlock* to, std::uint32_t toSize);

  bool isFreeStart(const void* position) const;
  // The nearest free block below a grid position, or null.
  ZCOExpBlock* freeBelow(const void* position) const;

  // The free block with the smallest (size, address) among those of at least `request` bytes, or
  // null.
  ZCOExpBlock* smallest(std::uint64_t request) const;
  // The same among those that `fits` accepts (it is asked in that order).
  template <typename Fits>
  ZCOExpBlock* smallestWhere(std::uint64_t request, Fits&& fits) const;
  // The free block of the lowest (highest) address among those of at least `need` bytes that
  // `fits` accepts, or null.
  template <typename Fits>
  ZCOExpBlock* lowestWhere(std::uint64_t need, Fits&& fits);
  template <typename Fits>
  ZCOExpBlock* highestWhere(std::uint64_t need, Fits&& fits);

  // The size of the largest free block, 0 when there is none.
  std::uint32_t largest() const;

private:
  // Sizes below kExactBins * 16 have a bin each; above, each power of two has kSubBins bins.
  static constexpr std::uint32_t kExactBins = 64;
  static constexpr int kSubBinBits = 3;
  static constexpr std::uint32_t kSubBins = 1u << kSubBinBits;
  static constexpr std::uint32_t kBins = kExactBins + 24 * kSubBins;
  static constexpr std::uint32_t kBinWords = (kBins + 63) / 64;
  static constexpr int kMaxLevels = 6;

  struct Bin {
    std::uint64_t* keys;
    std::uint32_t count;
    std::uint32_t capacity;
  };

  // Both forms are computed and one is selected: sizes come in no order a branch could learn.
  static std::uint32_t binOf(std::uint32_t size) {
    const std::uint32_t k = size >> 4;
    const int top = std::max(std::bit_width(k) - 1, std::bit_width(kExactBins) - 1);
    const std::uint32_t sub = (k >> (top - kSubBinBits)) & (kSubBins - 1);
    const std::uint32_t range =
        kExactBins + static_cast<std::uint32_t>(top - std::bit_width(kExactBins) + 1) * kSubBins + sub;
    return k < kExactBins ? k : range;
  }
  static std::uint64_t keyOf(std::uint32_t size, std::uint32_t slot) { return std::uint64_t{size} << 32 | slot; }

  ZCOExpBlock* at(std::uint64_t slot) const { return reinterpret_cast<ZCOExpBlock*>(mBase + (slot << 4)); }
  std::uint32_t slotOf(const void* block) const {
    return static_cast<std::uint32_t>((reinterpret_cast<std::uintptr_t>(block) - reinterpret_cast<std::uintptr_t>(mBase)) >> 4);
  }
  static std::uint32_t sizeOf(const ZCOExpBlock* block) { return static_cast<std::uint32_t>(block->mSize); }

  void binInsert(std::uint32_t slot, std::uint32_t size);
  void binRemove(std::uint32_t slot, std::uint32_t size);
  // Removes one key and inserts the other; in place when both fall in the same bin (a large block
  // that shrinks or grows a little keeps its bin).
  void binMove(std::uint32_t fromSlot, std::uint32_t fromSize, std::uint32_t toSlot, std::uint32_t toSize);
  // The position of a key that is in its bin.
  std::uint32_t positionOf(const Bin& bin, std::uint64_t key, std::uint32_t slot, std::uint32_t size) const;
  void growBin(Bin& bin);
  [[noreturn]] static void missingFromBin(std::uint32_t slot, std::uint32_t size);
  // The first non-empty bin at or after `bin`, or kBins.
  std::uint32_t nonEmptyFrom(std::uint32_t bin) const;
  void setBit(std::uint32_t slot);
  void clearBit(std::uint32_t slot);
  void raiseBound(std::uint32_t slot, std::uint32_t size);

  // Searches below a word of `level` whose allowed bits are `mask`, from the highest address down
  // or from the lowest up; `whole` when the mask covers the word, so that its bound may be lowered
  // to what the search saw.
  template <bool kDownward, typename Fits>
  std::int64_t searchUnder(int level, std::uint64_t word, std::uint64_t mask, std::uint64_t need, Fits& fits,
                           bool whole);

  std::uint8_t* mBase;
  std::uint32_t mSlots;
  int mLevels;
  // Per level: a word covers 64 slots (level 0) or 64 words of the level below; its bound covers
  // the sizes of the blocks under it.
  std::uint64_t* mBits[kMaxLevels];
  std::uint32_t* mBounds[kMaxLevels];
  std::uint32_t mWordCount[kMaxLevels];
  std::uint64_t mBinBits[kBinWords];
  std::uint64_t mBinSummary;
  Bin mBins[kBins];
};

inline void ZCOExpHeapIndex::add(ZCOExpBlock* block, std::uint32_t size) {
  const std::uint32_t slot = slotOf(block);
  setBit(slot);
  binInsert(slot, size);
  raiseBound(slot, size);
}

inline void ZCOExpHeapIndex::remove(ZCOExpBlock* block) {
  const std::uint32_t slot = slotOf(block);
  clearBit(slot);
  binRemove(slot, sizeOf(block));
}

inline void ZCOExpHeapIndex::setSize(ZCOExpBlock* block, std::uint32_t size) {
  const std::uint32_t slot = slotOf(block);
  binMove(slot, sizeOf(block), slot, size);
  block->mSize = static_cast<std::int32_t>(size);
  raiseBound(slot, size);
}

inline void ZCOExpHeapIndex::replace(ZCOExpBlock* from, ZCOExpBlock* to, std::uint32_t toSize) {
  const std::uint32_t fromSlot = slotOf(from);
  const std::uint32_t toSlot = slotOf(to);
  if (fromSlot >> 6 == toSlot >> 6) {
    std::uint64_t& bits = mBits[0][fromSlot >> 6];
    bits = (bits & ~(std::uint64_t{1} << (fromSlot & 63))) | std::uint64_t{1} << (toSlot & 63);
  } else {
    clearBit(fromSlot);
    setBit(toSlot);
  }
  binMove(fromSlot, sizeOf(from), toSlot, toSize);
  raiseBound(toSlot, toSize);
}

inline ZCOExpBlock* ZCOExpHeapIndex::smallest(std::uint64_t request) const {
  if (request > 0xFFFFFFFFu) return nullptr;
  const auto first = static_cast<std::uint32_t>(request < 16 ? 16 : request);
  std::uint32_t bin = nonEmptyFrom(binOf(first));
  if (bin >= kBins) return nullptr;
  const Bin* b = &mBins[bin];
  // An exact bin holds one size, at least the request; a power-of-two bin may hold smaller ones.
  if (bin >= kExactBins) {
    const std::uint64_t* below = std::upper_bound(b->keys, b->keys + b->count, keyOf(first, 0), std::greater<>());
    if (below != b->keys) return at(below[-1] & 0xFFFFFFFFu);
    bin = nonEmptyFrom(bin + 1);
    if (bin >= kBins) return nullptr;
    b = &mBins[bin];
  }
  return at(b->keys[b->count - 1] & 0xFFFFFFFFu);
}

inline void ZCOExpHeapIndex::setBit(std::uint32_t slot) {
  std::uint64_t position = slot;
  for (int l = 0; l < mLevels; ++l) {
    std::uint64_t& bits = mBits[l][position >> 6];
    const bool wasEmpty = bits == 0;
    bits |= std::uint64_t{1} << (position & 63);
    if (!wasEmpty) return;
    position >>= 6;
  }
}

inline void ZCOExpHeapIndex::clearBit(std::uint32_t slot) {
  std::uint64_t position = slot;
  for (int l = 0; l < mLevels; ++l) {
    std::uint64_t& bits = mBits[l][position >> 6];
    bits &= ~(std::uint64_t{1} << (position & 63));
    if (bits != 0) return;
    mBounds[l][position >> 6] = 0;  // nothing below: the bound is exact
    position >>= 6;
  }
}

inline void ZCOExpHeapIndex::raiseBound(std::uint32_t slot, std::uint32_t size) {
  std::uint64_t position = slot;
  for (int l = 0; l < mLevels; ++l) {
    position >>= 6;
    std::uint32_t& bound = mBounds[l][position];
    if (bound >= size) return;
    bound = size;
  }
}

inline bool ZCOExpHeapIndex::isFreeStart(const void* position) const {
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(position) - reinterpret_cast<std::uintptr_t>(mBase);
  if ((offset & 15) != 0 || (offset >> 4) >= mSlots) return false;
  const std::uint64_t slot = offset >> 4;
  return (mBits[0][slot >> 6] >> (slot & 63) & 1) != 0;
}

inline ZCOExpBlock* ZCOExpHeapIndex::freeBelow(const void* below) const {
  const std::uint64_t slot = slotOf(below);
  if (slot == 0 || mSlots == 0) return nullptr;
  std::uint64_t position = slot - 1 < mSlots - 1 ? slot - 1 : mSlots - 1;
  for (int l = 0; l < mLevels; ++l) {
    const std::uint64_t w = position >> 6;
    const std::uint64_t m = mBits[l][w] & (~std::uint64_t{0} >> (63 - (position & 63)));
    if (m != 0) {
      std::uint64_t found = w * 64 + static_cast<std::uint64_t>(63 - std::countl_zero(m));
      for (int down = l - 1; down >= 0; --down) {
        found = found * 64 + static_cast<std::uint64_t>(63 - std::countl_zero(mBits[down][found]));
      }
      return at(found);
    }
    if (w == 0) return nullptr;
    position = w - 1;
  }
  return nullptr;
}

// Bins are short: keys shift by hand rather than through a library call. Searches start from the
// small end.
inline void ZCOExpHeapIndex::binInsert(std::uint32_t slot, std::uint32_t size) {
  if (size < 16) return;
  const std::uint32_t index = binOf(size);
  Bin& bin = mBins[index];
  if (bin.count == bin.capacity) growBin(bin);
  const std::uint64_t key = keyOf(size, slot);
  std::uint64_t* keys = bin.keys;
  std::uint32_t i = bin.count;
  while (i > 0 && keys[i - 1] < key) {
    keys[i] = keys[i - 1];
    --i;
  }
  keys[i] = key;
  if (bin.count++ == 0) {
    mBinBits[index >> 6] |= std::uint64_t{1} << (index & 63);
    mBinSummary |= std::uint64_t{1} << (index >> 6);
  }
}

inline std::uint32_t ZCOExpHeapIndex::positionOf(const Bin& bin, std::uint64_t key, std::uint32_t slot,
                                                std::uint32_t size) const {
  const std::uint64_t* keys = bin.keys;
  std::uint32_t i = bin.count;
  if (i > 16) {
    i = static_cast<std::uint32_t>(std::upper_bound(keys, keys + i, key, std::greater<>()) - keys);
  } else {
    while (i > 0 && keys[i - 1] < key) --i;
  }
  if (i == 0 || keys[i - 1] != key) missingFromBin(slot, size);
  return i - 1;
}

inline void ZCOExpHeapIndex::binMove(std::uint32_t fromSlot, std::uint32_t fromSize, std::uint32_t toSlot,
                                     std::uint32_t toSize) {
  const std::uint32_t index = binOf(fromSize);
  if (fromSize < 16 || toSize < 16 || binOf(toSize) != index) {
    binRemove(fromSlot, fromSize);
    binInsert(toSlot, toSize);
    return;
  }
  Bin& bin = mBins[index];
  std::uint64_t* keys = bin.keys;
  std::uint32_t i = positionOf(bin, keyOf(fromSize, fromSlot), fromSlot, fromSize);
  const std::uint64_t key = keyOf(toSize, toSlot);
  while (i > 0 && keys[i - 1] < key) {
    keys[i] = keys[i - 1];
    --i;
  }
  while (i + 1 < bin.count && keys[i + 1] > key) {
    keys[i] = keys[i + 1];
    ++i;
  }
  keys[i] = key;
}

inline void ZCOExpHeapIndex::binRemove(std::uint32_t slot, std::uint32_t size) {
  if (size < 16) return;
  const std::uint32_t index = binOf(size);
  Bin& bin = mBins[index];
  std::uint64_t* keys = bin.keys;
  const std::uint32_t count = bin.count;
  for (std::uint32_t i = positionOf(bin, keyOf(size, slot), slot, size) + 1; i < count; ++i) keys[i - 1] = keys[i];
  if (--bin.count == 0) {
    mBinBits[index >> 6] &= ~(std::uint64_t{1} << (index & 63));
    if (mBinBits[index >> 6] == 0) mBinSummary &= ~(std::uint64_t{1} << (index >> 6));
  }
}

inline std::uint32_t ZCOExpHeapIndex::nonEmptyFrom(std::uint32_t bin) const {
  if (bin >= kBins) return kBins;
  const std::uint32_t w = bin >> 6;
  const std::uint64_t m = mBinBits[w] & (~std::uint64_t{0} << (bin & 63));
  if (m != 0) return w * 64 + static_cast<std::uint32_t>(std::countr_zero(m));
  const std::uint64_t words = w + 1 < 64 ? mBinSummary & (~std::uint64_t{0} << (w + 1)) : 0;
  if (words == 0) return kBins;
  const auto w2 = static_cast<std::uint32_t>(std::countr_zero(words));
  return w2 * 64 + static_cast<std::uint32_t>(std::countr_zero(mBinBits[w2]));
}

template <typename Fits>
ZCOExpBlock* ZCOExpHeapIndex::smallestWhere(std::uint64_t request, Fits&& fits) const {
  if (request > 0xFFFFFFFFu) return nullptr;
  const auto first = static_cast<std::uint32_t>(request < 16 ? 16 : request);
  const std::uint64_t lowest = keyOf(first, 0);
  for (std::uint32_t bin = nonEmptyFrom(binOf(first)); bin < kBins; bin = nonEmptyFrom(bin + 1)) {
    const Bin& b = mBins[bin];
    const std::uint64_t* below = std::upper_bound(b.keys, b.keys + b.count, lowest, std::greater<>());
    for (const std::uint64_t* key = below; key != b.keys;) {
      ZCOExpBlock* block = at(*--key & 0xFFFFFFFFu);
      if (fits(block)) return block;
    }
  }
  return nullptr;
}

template <bool kDownward, typename Fits>
std::int64_t ZCOExpHeapIndex::searchUnder(int level, std::uint64_t word, std::uint64_t mask, std::uint64_t need,
                                          Fits& fits, bool whole) {
  std::uint64_t bits = mBits[level][word] & mask;
  std::uint32_t seen = 0;
  while (bits != 0) {
    const int bit = kDownward ? 63 - std::countl_zero(bits) : std::countr_zero(bits);
    bits &= ~(std::uint64_t{1} << bit);
    const std::uint64_t child = word * 64 + static_cast<std::uint64_t>(bit);
    std::uint32_t bound;
    if (level == 0) {
      ZCOExpBlock* block = at(child);
      bound = sizeOf(block);
      if (bound >= need && fits(block)) return static_cast<std::int64_t>(child);
    } else {
      bound = mBounds[level - 1][child];
      if (bound >= need) {
        const std::int64_t found = searchUnder<kDownward>(level - 1, child, ~std::uint64_t{0}, need, fits, true);
        if (found >= 0) return found;
        bound = mBounds[level - 1][child];
      }
    }
    if (bound > seen) seen = bound;
  }
  if (whole) mBounds[level][word] = seen;
  return -1;
}

template <typename Fits>
ZCOExpBlock* ZCOExpHeapIndex::highestWhere(std::uint64_t need, Fits&& fits) {
  const int top = mLevels - 1;
  if (mSlots == 0 || mBounds[top][0] < need) return nullptr;
  const std::int64_t found = searchUnder<true>(top, 0, ~std::uint64_t{0}, need, fits, true);
  return found >= 0 ? at(static_cast<std::uint64_t>(found)) : nullptr;
}

template <typename Fits>
ZCOExpBlock* ZCOExpHeapIndex::lowestWhere(std::uint64_t need, Fits&& fits) {
  const int top = mLevels - 1;
  if (mSlots == 0 || mBounds[top][0] < need) return nullptr;
  const std::int64_t found = searchUnder<false>(top, 0, ~std::uint64_t{0}, need, fits, true);
  return found >= 0 ? at(static_cast<std::uint64_t>(found)) : nullptr;
}
