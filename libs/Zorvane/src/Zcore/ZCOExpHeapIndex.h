// The expanded heap's search index over its free blocks: finds the block that the heap's
// placement rules choose (best fit, first fit, first fit from the top) and a block's free
// neighbours without walking the free list. It never changes the placement, only how it is found.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>

#include <emmintrin.h>

#include "Zcore/ZCOExpHeap.h"

// Free blocks sit on the 16-byte grid of the managed range; a block's slot is its header offset
// / 16. Two structures cover them:
// - size bins: one bin per size below kExactBins * 16, then kSubBins per power of two. A bin is an
//   array of keys (size << 32 | slot) in descending order, so that the best fit, the smallest
//   (size, address), is the last one and leaves without a shift; a bitmap over the bins finds the
//   next non-empty one. Blocks below 16 bytes fit no request and stay out.
// - a bitmap of free-block starts, one bit per slot, with summary levels (a bit per non-zero word
//   below) and, for every word, an upper bound of the sizes of the blocks under it. Bounds only
//   rise on updates; a search that finds less under a word than its bound says lowers it. Only
//   the address-ordered searches read the bounds: they are built by the first such search and
//   kept from then on, so that a heap that only ever allocates best fit from the head never pays
//   for them.
// - per bin, the highest slot in it (plus one, 0 for an empty bin), and the same per group of 16
//   bins: the first fit from the top, the highest block of at least a size, is the highest of
//   these over the bins that size admits, found without reading a header. An exact bin's top is
//   its first key, rewritten on every change; the tops of range bins and of groups are upper
//   bounds that only rise on updates, so that no removal rescans a bin or a group, and the search
//   lowers those it finds too high. Like the bounds, they are built by the first such search and
//   kept from then on.
// All of it lives in the process heap and is touched only by the heap's operations, which hold the
// heap's lock or find it free (see ZCOHeap::enterBlocks). Callers pass sizes along: the index reads
// a header only to learn the size of a block it found itself.
namespace zco_exp_bins {

// Bit positions of a word known not to be zero.
[[gnu::always_inline]] inline std::uint64_t highestBit(std::uint64_t word) {
  return static_cast<std::uint64_t>(63 ^ __builtin_clzll(word));
}
[[gnu::always_inline]] inline std::uint32_t lowestBit(std::uint64_t word) {
  return static_cast<std::uint32_t>(__builtin_ctzll(word));
}

// Sizes below kExactBins * 16 have a bin each; above, each power of two has kSubBins bins, and the
// largest sizes (from 120 MiB) share the last one. Exact bins up to 2 KiB, where most blocks are,
// spare both searches the reading of range bins.
inline constexpr std::uint32_t kExactBins = 128;
inline constexpr int kExactBits = 7;  // bit width of kExactBins - 1
inline constexpr int kSubBinBits = 3;
inline constexpr std::uint32_t kSubBins = 1u << kSubBinBits;
inline constexpr std::uint32_t kBins = 256;

// The bin of a size of k * 16 bytes, k at least kExactBins.
constexpr std::uint32_t rangeBinOf(std::uint32_t k) {
  // k >> (top - kSubBinBits) lies in [kSubBins, 2 * kSubBins).
  const int top = std::max(static_cast<int>(std::bit_width(k)) - 1, kExactBits);
  return std::min<std::uint32_t>((k >> (top - kSubBinBits)) + static_cast<std::uint32_t>(top) * kSubBins +
         (kExactBins - (kExactBits + 1) * kSubBins), kBins - 1);
}

// Sizes below 4 KiB, nearly all of them, read their bin from a table: whether a size is below
// 2 KiB follows no pattern a branch could learn, whether it is below 4 KiB mostly does.
inline constexpr std::uint32_t kTabled = 256;
inline constexpr auto kTable = [] {
  std::array<std::uint8_t, kTabled> bins{};
  for (std::uint32_t k = 0; k < kTabled; ++k) bins[k] = static_cast<std::uint8_t>(k < kExactBins ? k : rangeBinOf(k));
  return bins;
}();

}  // namespace zco_exp_bins

// A block found by a search of the index, with its place in the size bins, so that taking or
// replacing it needs no second lookup. Valid until the index changes.
struct ZCOExpFound {
  std::uint64_t key;  // size << 32 | slot
  std::uint32_t bin;
  std::uint32_t position;

  std::uint32_t size() const { return static_cast<std::uint32_t>(key >> 32); }
};

class ZCOExpHeapIndex {
public:
  using Found = ZCOExpFound;

  // Null when the process heap has no room for it.
  static ZCOExpHeapIndex* create(std::uint8_t* start, std::uint32_t size);
  static void destroy(ZCOExpHeapIndex* index);

  void clear();
  // `block` of `size` bytes has just become free; it is not in the index yet.
  void add(ZCOExpBlock* block, std::uint32_t size);
  void remove(ZCOExpBlock* block, std::uint32_t size);
  // A free block's size changes from `from` to `to` (the header is left to the caller).
  void resize(ZCOExpBlock* block, std::uint32_t from, std::uint32_t to);
  // `to`, of `toSize` bytes, takes the place of `from`, of `fromSize` bytes.
  void replace(ZCOExpBlock* from, std::uint32_t fromSize, ZCOExpBlock* to, std::uint32_t toSize);

  bool isFreeStart(const void* position) const;
  // The nearest free block below a grid position, or null.
  ZCOExpBlock* freeBelow(const void* position) const;

  // The free block with the smallest (size, address) among those of at least `request` bytes;
  // false when there is none.
  bool smallest(std::uint64_t request, Found* found) const;
  // The same among those that `fits` accepts (it is asked in that order).
  template <typename Fits>
  ZCOExpBlock* smallestWhere(std::uint64_t request, Fits&& fits) const;
  ZCOExpBlock* blockOf(const Found& found) const { return at(found.key & 0xFFFFFFFFu); }
  // Drops a block that `smallest` found, or puts `to` of `toSize` bytes in its place.
  void take(const Found& found);
  void replace(const Found& found, ZCOExpBlock* to, std::uint32_t toSize);
  // The free block of the lowest (highest) address among those of at least `need` bytes that
  // `fits` accepts, or null.
  template <typename Fits>
  ZCOExpBlock* lowestWhere(std::uint64_t need, Fits&& fits);
  template <typename Fits>
  ZCOExpBlock* highestWhere(std::uint64_t need, Fits&& fits);
  // The free block of the highest address among those of at least `request` bytes; false when
  // there is none. Like `smallest`, it hands over the block's place in the size bins.
  bool highest(std::uint64_t request, Found* found);

  // The size of the largest free block, 0 when there is none.
  std::uint32_t largest() const;

private:
  static constexpr std::uint32_t kExactBins = zco_exp_bins::kExactBins;
  static constexpr std::uint32_t kBins = zco_exp_bins::kBins;
  static constexpr std::uint32_t kBinWords = (kBins + 63) / 64;
  static constexpr int kMaxLevels = 6;
  static constexpr std::uint32_t kGroupBits = 4;
  static constexpr std::uint32_t kGroups = kBins >> kGroupBits;
  static_assert(kBins % (1u << kGroupBits) == 0, "bins form whole groups");

  // keys[-1] holds kAboveAll, so that a search down the bin needs no bound check.
  struct Bin {
    std::uint64_t* keys;
    std::uint32_t count;
    std::uint32_t capacity;
  };
  static constexpr std::uint64_t kAboveAll = ~std::uint64_t{0};  // sizes are multiples of 16: no key is this

  [[gnu::always_inline]] static std::uint32_t binOf(std::uint32_t size) {
    const std::uint32_t k = size >> 4;
    return k < zco_exp_bins::kTabled ? zco_exp_bins::kTable[k] : zco_exp_bins::rangeBinOf(k);
  }
  [[gnu::always_inline]] static std::uint64_t keyOf(std::uint32_t size, std::uint32_t slot) {
    return std::uint64_t{size} << 32 | slot;
  }

  ZCOExpBlock* at(std::uint64_t slot) const { return reinterpret_cast<ZCOExpBlock*>(mBase + (slot << 4)); }
  std::uint32_t slotOf(const void* block) const {
    return static_cast<std::uint32_t>((reinterpret_cast<std::uintptr_t>(block) - reinterpret_cast<std::uintptr_t>(mBase)) >> 4);
  }
  static std::uint32_t sizeOf(const ZCOExpBlock* block) { return static_cast<std::uint32_t>(block->mSize); }

  void binInsert(std::uint32_t bin, std::uint64_t key);
  void binRemove(std::uint32_t bin, std::uint64_t key);
  void binRemoveAt(std::uint32_t bin, std::uint32_t position);
  // Replaces the key at `position` of `bin` with one of the same bin, keeping the order.
  void binMoveAt(std::uint32_t bin, std::uint32_t position, std::uint64_t key);
  void moveBit(std::uint32_t fromSlot, std::uint32_t toSlot);
  // The position of a key that is in its bin.
  std::uint32_t positionOf(const Bin& bin, std::uint64_t key) const;
  void growBin(Bin& bin);
  [[noreturn]] static void missingFromBin(std::uint64_t key);
  // The highest slot + 1 in a bin (0 when empty) and its position there.
  std::uint32_t exactTop(std::uint32_t bin, std::uint32_t* position) const;
  void raiseTop(std::uint32_t bin, std::uint32_t top);
  void buildTops();
  // The first non-empty bin at or after `bin`, or kBins.
  std::uint32_t nonEmptyFrom(std::uint32_t bin) const;
  void setBit(std::uint32_t slot);
  void clearBit(std::uint32_t slot);
  void raiseBound(std::uint32_t slot, std::uint32_t size);
  void buildBounds();
  // Of the 64 bounds from `bounds` on: a bit for each of at least `need`, and their largest.
  static std::uint64_t boundsAtLeast(const std::uint32_t* bounds, std::uint64_t need);
  static std::uint32_t largestBound(const std::uint32_t* bounds);
  // The largest of the sixteen tops from `tops` on whose position is above `after` (-1: all of them).
  static std::uint32_t largestTopAfter(const std::uint32_t* tops, std::int32_t after);
  // A bit for each position above `after` among the sixteen tops from `tops` on that holds `top`.
  static std::uint32_t topsEqual(const std::uint32_t* tops, std::uint32_t top, std::int32_t after);
  // The first of them, where `top` is one of them there and not 0.
  static std::uint32_t positionOfTop(const std::uint32_t* tops, std::uint32_t top, std::int32_t after);

  // Searches below a word of `level` whose allowed bits are `mask`, from the highest address down
  // or from the lowest up; `whole` when the mask covers the word, so that its bound may be lowered
  // to what the search saw.
  template <bool kDownward, typename Fits>
  std::int64_t searchUnder(int level, std::uint64_t word, std::uint64_t mask, std::uint64_t need, Fits& fits,
                           bool whole);
  template <bool kDownward, typename Fits>
  ZCOExpBlock* search(std::uint64_t need, Fits& fits);

  std::uint8_t* mBase;
  std::uint32_t mSlots;
  int mLevels;  // at least 2
  bool mBoundsKept;
  bool mTopsKept;
  // Per level: a word covers 64 slots (level 0) or 64 words of the level below; its bound covers
  // the sizes of the blocks under it.
  std::uint64_t* mBits[kMaxLevels];
  // Padded to whole 64s with zeros, so that a word's 64 children read as one run.
  std::uint32_t* mBounds[kMaxLevels];
  std::uint32_t mWordCount[kMaxLevels];
  std::uint64_t mBinBits[kBinWords];
  // Highest slot + 1 per bin and per group of bins; 0 when empty.
  std::uint32_t mBinTop[kBins];
  std::uint32_t mGroupTop[kGroups];
  Bin mBins[kBins];
};

inline void ZCOExpHeapIndex::add(ZCOExpBlock* block, std::uint32_t size) {
  const std::uint32_t slot = slotOf(block);
  setBit(slot);
  if (size >= 16) binInsert(binOf(size), keyOf(size, slot));
  if (mBoundsKept) raiseBound(slot, size);
}

inline void ZCOExpHeapIndex::remove(ZCOExpBlock* block, std::uint32_t size) {
  const std::uint32_t slot = slotOf(block);
  clearBit(slot);
  if (size >= 16) binRemove(binOf(size), keyOf(size, slot));
}

// The block stays where it is: its bit does not change.
inline void ZCOExpHeapIndex::resize(ZCOExpBlock* block, std::uint32_t from, std::uint32_t to) {
  const std::uint32_t slot = slotOf(block);
  const std::uint32_t fromBin = binOf(from);
  const std::uint32_t toBin = binOf(to);
  if (fromBin == toBin && from >= 16 && to >= 16) {
    binMoveAt(fromBin, positionOf(mBins[fromBin], keyOf(from, slot)), keyOf(to, slot));
  } else {
    if (from >= 16) binRemove(fromBin, keyOf(from, slot));
    if (to >= 16) binInsert(toBin, keyOf(to, slot));
  }
  if (mBoundsKept) raiseBound(slot, to);
}

inline void ZCOExpHeapIndex::replace(ZCOExpBlock* from, std::uint32_t fromSize, ZCOExpBlock* to,
                                     std::uint32_t toSize) {
  const std::uint32_t fromSlot = slotOf(from);
  const std::uint32_t toSlot = slotOf(to);
  moveBit(fromSlot, toSlot);
  const std::uint32_t fromBin = binOf(fromSize);
  const std::uint32_t toBin = binOf(toSize);
  const std::uint64_t fromKey = keyOf(fromSize, fromSlot);
  const std::uint64_t toKey = keyOf(toSize, toSlot);
  if (fromBin == toBin && fromSize >= 16 && toSize >= 16) {
    // The same bin (a large block that shrinks or grows a little): the key moves in place.
    binMoveAt(fromBin, positionOf(mBins[fromBin], fromKey), toKey);
  } else {
    if (fromSize >= 16) binRemove(fromBin, fromKey);
    if (toSize >= 16) binInsert(toBin, toKey);
  }
  if (mBoundsKept) raiseBound(toSlot, toSize);
}

inline void ZCOExpHeapIndex::take(const Found& found) {
  clearBit(static_cast<std::uint32_t>(found.key));
  binRemoveAt(found.bin, found.position);
}

inline void ZCOExpHeapIndex::replace(const Found& found, ZCOExpBlock* to, std::uint32_t toSize) {
  const std::uint32_t toSlot = slotOf(to);
  moveBit(static_cast<std::uint32_t>(found.key), toSlot);
  const std::uint32_t toBin = binOf(toSize);
  if (toBin == found.bin) {
    binMoveAt(toBin, found.position, keyOf(toSize, toSlot));
  } else {
    binRemoveAt(found.bin, found.position);
    if (toSize >= 16) binInsert(toBin, keyOf(toSize, toSlot));
  }
  if (mBoundsKept) raiseBound(toSlot, toSize);
}

inline void ZCOExpHeapIndex::moveBit(std::uint32_t fromSlot, std::uint32_t toSlot) {
  if (fromSlot >> 6 == toSlot >> 6) {
    std::uint64_t& bits = mBits[0][fromSlot >> 6];
    bits = (bits & ~(std::uint64_t{1} << (fromSlot & 63))) | std::uint64_t{1} << (toSlot & 63);
  } else {
    clearBit(fromSlot);
    setBit(toSlot);
  }
}

inline bool ZCOExpHeapIndex::smallest(std::uint64_t request, Found* found) const {
  if (request > 0xFFFFFFFFu) return false;
  const auto first = static_cast<std::uint32_t>(request < 16 ? 16 : request);
  std::uint32_t bin = nonEmptyFrom(binOf(first));
  if (bin >= kBins) return false;
  const Bin* b = &mBins[bin];
  std::uint32_t position = b->count - 1;
  std::uint64_t key = b->keys[position];
  // An exact bin holds one size, at least the request; a power-of-two bin may hold smaller ones.
  if (key >> 32 < first) {
    const std::uint64_t* below = std::upper_bound(b->keys, b->keys + b->count, keyOf(first, 0), std::greater<>());
    if (below != b->keys) {
      position = static_cast<std::uint32_t>(below - b->keys) - 1;
    } else {
      bin = nonEmptyFrom(bin + 1);
      if (bin >= kBins) return false;
      b = &mBins[bin];
      position = b->count - 1;
    }
    key = b->keys[position];
  }
  found->key = key;
  found->bin = bin;
  found->position = position;
  return true;
}

// Free blocks lie far apart on the grid: a change at level 0 often reaches level 1 (which always
// exists), rarely beyond.
// Whether a level-0 word changes between empty and not follows no pattern: its bit one level up is
// written either way.
inline void ZCOExpHeapIndex::setBit(std::uint32_t slot) {
  const std::uint32_t w0 = slot >> 6;
  mBits[0][w0] |= std::uint64_t{1} << (slot & 63);
  std::uint64_t& upper = mBits[1][w0 >> 6];
  const std::uint64_t upperWas = upper;
  upper = upperWas | std::uint64_t{1} << (w0 & 63);
  if (upperWas != 0) return;
  std::uint64_t position = w0 >> 6;
  for (int l = 2; l < mLevels; ++l) {
    std::uint64_t& word = mBits[l][position >> 6];
    const bool wasEmpty = word == 0;
    word |= std::uint64_t{1} << (position & 63);
    if (!wasEmpty) return;
    position >>= 6;
  }
}

// A word with nothing left below it gets bound 0, which is exact. Bounds that are not kept are
// not touched: they are spread thin, and most heaps never build them.
inline void ZCOExpHeapIndex::clearBit(std::uint32_t slot) {
  const std::uint32_t w0 = slot >> 6;
  std::uint64_t& bits = mBits[0][w0];
  bits &= ~(std::uint64_t{1} << (slot & 63));
  if (bits != 0) return;
  if (mBoundsKept) mBounds[0][w0] = 0;
  std::uint64_t& upper = mBits[1][w0 >> 6];
  upper &= ~(std::uint64_t{1} << (w0 & 63));
  if (upper != 0) return;
  if (mBoundsKept) mBounds[1][w0 >> 6] = 0;
  std::uint64_t position = w0 >> 6;
  for (int l = 2; l < mLevels; ++l) {
    std::uint64_t& word = mBits[l][position >> 6];
    word &= ~(std::uint64_t{1} << (position & 63));
    if (word != 0) return;
    if (mBoundsKept) mBounds[l][position >> 6] = 0;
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
  // Most often the block lies under the same word, or under the same word one level up.
  std::uint64_t m = mBits[0][position >> 6] & (~std::uint64_t{0} >> (63 - (position & 63)));
  if (m != 0) return at((position & ~std::uint64_t{63}) + zco_exp_bins::highestBit(m));
  if (position < 64) return nullptr;
  position = (position >> 6) - 1;
  m = mBits[1][position >> 6] & (~std::uint64_t{0} >> (63 - (position & 63)));
  if (m != 0) {
    const std::uint64_t w0 = (position & ~std::uint64_t{63}) + zco_exp_bins::highestBit(m);
    return at(w0 * 64 + zco_exp_bins::highestBit(mBits[0][w0]));
  }
  for (int l = 2; l < mLevels; ++l) {
    if (position < 64) return nullptr;
    position = (position >> 6) - 1;
    const std::uint64_t w = position >> 6;
    m = mBits[l][w] & (~std::uint64_t{0} >> (63 - (position & 63)));
    if (m != 0) {
      std::uint64_t found = w * 64 + static_cast<std::uint64_t>(63 - std::countl_zero(m));
      for (int down = l - 1; down >= 0; --down) {
        found = found * 64 + static_cast<std::uint64_t>(63 - std::countl_zero(mBits[down][found]));
      }
      return at(found);
    }
  }
  return nullptr;
}

// Bins are short: keys shift by hand rather than through a library call.
inline void ZCOExpHeapIndex::binInsert(std::uint32_t index, std::uint64_t key) {
  Bin& bin = mBins[index];
  if (bin.count == bin.capacity) growBin(bin);
  std::uint64_t* keys = bin.keys;
  std::uint32_t i = bin.count++;
  // Whether the bin was empty follows no pattern: its bit is set either way.
  mBinBits[index >> 6] |= std::uint64_t{1} << (index & 63);
  std::uint64_t* to = keys + i;
  while (to[-1] < key) {
    to[0] = to[-1];
    --to;
  }
  *to = key;
  if (mTopsKept) raiseTop(index, static_cast<std::uint32_t>(key) + 1);
}

// Whether a block rises above its bin's top follows no pattern: both tops are written either way.
inline void ZCOExpHeapIndex::raiseTop(std::uint32_t index, std::uint32_t top) {
  mBinTop[index] = std::max(mBinTop[index], top);
  std::uint32_t& group = mGroupTop[index >> kGroupBits];
  group = std::max(group, top);
}

// An exact bin holds one size: its keys descend by slot, so its top is the first. A range bin is
// short and read whole.
inline std::uint32_t ZCOExpHeapIndex::exactTop(std::uint32_t index, std::uint32_t* position) const {
  const Bin& bin = mBins[index];
  *position = 0;
  if (index < kExactBins) return bin.count != 0 ? static_cast<std::uint32_t>(bin.keys[0]) + 1 : 0;
  std::uint32_t top = 0;
  for (std::uint32_t i = 0; i < bin.count; ++i) {
    const std::uint32_t t = static_cast<std::uint32_t>(bin.keys[i]) + 1;
    if (t > top) {
      top = t;
      *position = i;
    }
  }
  return top;
}

// Searches start from the small end, where the best fit that most removals take sits.
inline std::uint32_t ZCOExpHeapIndex::positionOf(const Bin& bin, std::uint64_t key) const {
  const std::uint64_t* keys = bin.keys;
  std::uint32_t i = bin.count;
  if (i == 0) missingFromBin(key);
  if (keys[i - 1] == key) return i - 1;
  if (i > 16) {
    i = static_cast<std::uint32_t>(std::upper_bound(keys, keys + i, key, std::greater<>()) - keys);
  } else {
    const std::uint64_t* at = keys + i;
    while (at[-1] < key) --at;
    i = static_cast<std::uint32_t>(at - keys);
  }
  if (i == 0 || keys[i - 1] != key) missingFromBin(key);
  return i - 1;
}

inline void ZCOExpHeapIndex::binRemove(std::uint32_t index, std::uint64_t key) {
  binRemoveAt(index, positionOf(mBins[index], key));
}

inline void ZCOExpHeapIndex::binRemoveAt(std::uint32_t index, std::uint32_t position) {
  Bin& bin = mBins[index];
  std::uint64_t* keys = bin.keys;
  const std::uint32_t count = --bin.count;
  for (std::uint32_t i = position; i < count; ++i) keys[i] = keys[i + 1];
  mBinBits[index >> 6] &= ~(std::uint64_t{count == 0} << (index & 63));
  // An emptied range bin's top is known to be 0.
  if (mTopsKept) {
    const std::uint32_t kept = index < kExactBins ? static_cast<std::uint32_t>(keys[0]) + 1 : mBinTop[index];
    mBinTop[index] = count != 0 ? kept : 0;
  }
}

inline void ZCOExpHeapIndex::binMoveAt(std::uint32_t index, std::uint32_t position, std::uint64_t key) {
  Bin& bin = mBins[index];
  std::uint64_t* keys = bin.keys;
  std::uint32_t i = position;
  while (i > 0 && keys[i - 1] < key) {
    keys[i] = keys[i - 1];
    --i;
  }
  while (i + 1 < bin.count && keys[i + 1] > key) {
    keys[i] = keys[i + 1];
    ++i;
  }
  keys[i] = key;
  if (!mTopsKept) return;
  if (index < kExactBins) mBinTop[index] = static_cast<std::uint32_t>(keys[0]) + 1;
  raiseTop(index, static_cast<std::uint32_t>(key) + 1);
}

// The highest block of the request's own bin is a candidate only in an exact bin or among the
// sizes of at least the request; every block of a higher bin is one. The largest top above that
// bin is checked against the range bin it names: one found too high is lowered, and the search
// repeats. Exact bins' tops are exact: they are taken as they are.
inline bool ZCOExpHeapIndex::highest(std::uint64_t request, Found* found) {
  if (!mTopsKept) buildTops();
  if (request > 0xFFFFFFFFu) return false;
  const auto first = static_cast<std::uint32_t>(request < 16 ? 16 : request);
  std::uint32_t bin = binOf(first);
  const std::uint32_t groupStart = bin & ~((1u << kGroupBits) - 1);
  const auto inGroupAfter = static_cast<std::int32_t>(bin - groupStart);
  const auto groupsAfter = static_cast<std::int32_t>(bin >> kGroupBits);
  std::uint32_t top = 0;
  std::uint32_t position = 0;
  if (bin < kExactBins) {
    top = mBinTop[bin];
  } else {
    // Keys descend by size: those of at least the request come first.
    const Bin& b = mBins[bin];
    for (std::uint32_t i = 0; i < b.count && b.keys[i] >> 32 >= first; ++i) {
      const std::uint32_t t = static_cast<std::uint32_t>(b.keys[i]) + 1;
      if (t > top) {
        top = t;
        position = i;
      }
    }
  }
  for (;;) {
    const std::uint32_t inGroup = largestTopAfter(mBinTop + groupStart, inGroupAfter);
    const std::uint32_t above = largestTopAfter(mGroupTop, groupsAfter);
    const std::uint32_t bound = std::max(inGroup, above);
    if (bound <= top) break;
    std::uint32_t candidate;
    if (above > inGroup) {
      // A group's top is too high when none of its bins holds it.
      const std::uint32_t group = positionOfTop(mGroupTop, above, groupsAfter);
      const std::uint32_t* tops = mBinTop + (group << kGroupBits);
      const std::uint32_t holders = topsEqual(tops, above, -1);
      if (holders == 0) {
        mGroupTop[group] = largestTopAfter(tops, -1);
        continue;
      }
      candidate = (group << kGroupBits) + zco_exp_bins::lowestBit(holders);
    } else {
      candidate = groupStart + positionOfTop(mBinTop + groupStart, inGroup, inGroupAfter);
    }
    if (candidate < kExactBins) {
      top = bound;
      bin = candidate;
      position = 0;
      break;
    }
    std::uint32_t at = 0;
    const std::uint32_t exact = exactTop(candidate, &at);
    if (exact != bound) {
      mBinTop[candidate] = exact;
      const std::uint32_t start = candidate & ~((1u << kGroupBits) - 1);
      mGroupTop[candidate >> kGroupBits] = largestTopAfter(mBinTop + start, -1);
      continue;
    }
    top = exact;
    bin = candidate;
    position = at;
    break;
  }
  if (top == 0) return false;
  // An exact bin's top is its first key, known without reading the bin.
  found->key = bin < kExactBins ? keyOf(bin << 4, top - 1) : mBins[bin].keys[position];
  found->bin = bin;
  found->position = position;
  return true;
}

// Tops are below 2^29 (slots are below 2^28). Offset by 2^23 they are the bit patterns of normal,
// positive floats, which order as the integers do: one float max compares four of them, exactly, in
// place of a compare and a select.
inline std::uint32_t ZCOExpHeapIndex::largestTopAfter(const std::uint32_t* tops, std::int32_t after) {
  static_assert(kGroups == 16 && (1u << kGroupBits) == 16, "tops are read sixteen at a time");
  const __m128i limit = _mm_set1_epi32(after);
  const __m128i bias = _mm_set1_epi32(1 << 23);
  const auto* in = reinterpret_cast<const __m128i*>(tops);
  const auto kept = [&](int k) {
    const __m128i lanes = _mm_cmpgt_epi32(_mm_setr_epi32(4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3), limit);
    return _mm_castsi128_ps(_mm_add_epi32(_mm_and_si128(_mm_loadu_si128(in + k), lanes), bias));
  };
  __m128 most = _mm_max_ps(_mm_max_ps(kept(0), kept(1)), _mm_max_ps(kept(2), kept(3)));
  most = _mm_max_ps(most, _mm_shuffle_ps(most, most, _MM_SHUFFLE(1, 0, 3, 2)));
  most = _mm_max_ps(most, _mm_shuffle_ps(most, most, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(most))) - (1u << 23);
}

inline std::uint32_t ZCOExpHeapIndex::topsEqual(const std::uint32_t* tops, std::uint32_t top, std::int32_t after) {
  const __m128i wanted = _mm_set1_epi32(static_cast<int>(top));
  const auto* in = reinterpret_cast<const __m128i*>(tops);
  const auto same = [&](int k) { return _mm_cmpeq_epi32(_mm_loadu_si128(in + k), wanted); };
  const __m128i lanes = _mm_packs_epi16(_mm_packs_epi32(same(0), same(1)), _mm_packs_epi32(same(2), same(3)));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes)) & (0xFFFFFFFFu << (after + 1));
}

inline std::uint32_t ZCOExpHeapIndex::positionOfTop(const std::uint32_t* tops, std::uint32_t top, std::int32_t after) {
  return zco_exp_bins::lowestBit(topsEqual(tops, top, after));
}

inline std::uint32_t ZCOExpHeapIndex::nonEmptyFrom(std::uint32_t bin) const {
  if (bin >= kBins) return kBins;
  const std::uint32_t w = bin >> 6;
  const std::uint64_t m = mBinBits[w] & (~std::uint64_t{0} << (bin & 63));
  if (m != 0) return w * 64 + zco_exp_bins::lowestBit(m);
  for (std::uint32_t next = w + 1; next < kBinWords; ++next) {
    if (mBinBits[next] != 0) return next * 64 + zco_exp_bins::lowestBit(mBinBits[next]);
  }
  return kBins;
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

// Sizes compare unsigned: both sides have their top bit flipped for the signed compare. The
// compares' all-ones or zero lanes narrow without change through the saturating packs, so that
// sixteen bounds give their bits in one mask, in order.
inline std::uint64_t ZCOExpHeapIndex::boundsAtLeast(const std::uint32_t* bounds, std::uint64_t need) {
  if (need == 0) return ~std::uint64_t{0};
  if (need > 0xFFFFFFFFu) return 0;
  const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
  const __m128i above = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(need - 1) ^ 0x80000000u));
  const auto* in = reinterpret_cast<const __m128i*>(bounds);
  const auto four = [&](int k) { return _mm_cmpgt_epi32(_mm_xor_si128(_mm_loadu_si128(in + k), flip), above); };
  std::uint64_t mask = 0;
  for (int k = 0; k < 16; k += 4) {
    const __m128i low = _mm_packs_epi32(four(k), four(k + 1));
    const __m128i high = _mm_packs_epi32(four(k + 2), four(k + 3));
    mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high))))
            << (4 * k);
  }
  return mask;
}

inline std::uint32_t ZCOExpHeapIndex::largestBound(const std::uint32_t* bounds) {
  const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
  __m128i most = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bounds)), flip);
  for (int k = 1; k < 16; ++k) {
    const __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bounds) + k), flip);
    const __m128i greater = _mm_cmpgt_epi32(b, most);
    most = _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, most));
  }
  alignas(16) std::uint32_t four[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(four), _mm_xor_si128(most, flip));
  return std::max(std::max(four[0], four[1]), std::max(four[2], four[3]));
}

// Above level 0 the children's bounds are read 64 at a time: only those that admit the request are
// searched, and a word whose children all fail gets the largest of their bounds (a child with no bit
// set has bound 0).
template <bool kDownward, typename Fits>
std::int64_t ZCOExpHeapIndex::searchUnder(int level, std::uint64_t word, std::uint64_t mask, std::uint64_t need,
                                          Fits& fits, bool whole) {
  std::uint64_t bits = mBits[level][word] & mask;
  if (level == 0) {
    std::uint32_t seen = 0;
    while (bits != 0) {
      const int bit = kDownward ? 63 - std::countl_zero(bits) : std::countr_zero(bits);
      bits &= ~(std::uint64_t{1} << bit);
      const std::uint64_t child = word * 64 + static_cast<std::uint64_t>(bit);
      ZCOExpBlock* block = at(child);
      const std::uint32_t bound = sizeOf(block);
      if (bound >= need && fits(block)) return static_cast<std::int64_t>(child);
      if (bound > seen) seen = bound;
    }
    if (whole) mBounds[0][word] = seen;
    return -1;
  }
  const std::uint32_t* children = mBounds[level - 1] + word * 64;
  // The first child in the search's order usually holds the block: it is tried before the others'
  // bounds are read.
  if (bits != 0) {
    const int bit = kDownward ? 63 - std::countl_zero(bits) : std::countr_zero(bits);
    bits &= ~(std::uint64_t{1} << bit);
    if (children[bit] >= need) {
      const std::uint64_t child = word * 64 + static_cast<std::uint64_t>(bit);
      const std::int64_t found = searchUnder<kDownward>(level - 1, child, ~std::uint64_t{0}, need, fits, true);
      if (found >= 0) return found;
    }
  }
  bits &= boundsAtLeast(children, need);
  while (bits != 0) {
    const int bit = kDownward ? 63 - std::countl_zero(bits) : std::countr_zero(bits);
    bits &= ~(std::uint64_t{1} << bit);
    const std::uint64_t child = word * 64 + static_cast<std::uint64_t>(bit);
    const std::int64_t found = searchUnder<kDownward>(level - 1, child, ~std::uint64_t{0}, need, fits, true);
    if (found >= 0) return found;
  }
  if (whole) mBounds[level][word] = largestBound(children);
  return -1;
}

template <bool kDownward, typename Fits>
ZCOExpBlock* ZCOExpHeapIndex::search(std::uint64_t need, Fits& fits) {
  if (!mBoundsKept) buildBounds();
  const int top = mLevels - 1;
  if (mSlots == 0 || mBounds[top][0] < need) return nullptr;
  const std::int64_t found = searchUnder<kDownward>(top, 0, ~std::uint64_t{0}, need, fits, true);
  return found >= 0 ? at(static_cast<std::uint64_t>(found)) : nullptr;
}

template <typename Fits>
ZCOExpBlock* ZCOExpHeapIndex::highestWhere(std::uint64_t need, Fits&& fits) {
  return search<true>(need, fits);
}

template <typename Fits>
ZCOExpBlock* ZCOExpHeapIndex::lowestWhere(std::uint64_t need, Fits&& fits) {
  return search<false>(need, fits);
}
