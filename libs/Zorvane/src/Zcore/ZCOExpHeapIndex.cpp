// The expanded heap's free-block index: size bins and the bitmap of free-block starts.
#include "Zcore/ZCOExpHeapIndex.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "port/console/os/os.h"

namespace {

constexpr const char* kExpHeapIndexUnit = "libs/Zorvane/src/Zcore/ZCOExpHeap";

}  // namespace

ZCOExpHeapIndex* ZCOExpHeapIndex::create(std::uint8_t* start, std::uint32_t size) {
  std::uint32_t words[kMaxLevels] = {};
  int levels = 0;
  std::uint64_t count = size >> 4;
  do {
    count = (count + 63) / 64;
    words[levels++] = static_cast<std::uint32_t>(count == 0 ? 1 : count);
  } while ((count > 1 || levels < 2) && levels < kMaxLevels);
  std::size_t bytes = sizeof(ZCOExpHeapIndex);
  // The bounds of a level are read 64 at a time: each array is padded to a whole 64.
  const auto padded = [](std::uint32_t n) { return (std::size_t{n} + 63) & ~std::size_t{63}; };
  for (int l = 0; l < levels; ++l) {
    bytes += std::size_t{words[l]} * sizeof(std::uint64_t) + padded(words[l]) * sizeof(std::uint32_t);
  }
  void* memory = std::calloc(1, bytes);
  if (memory == nullptr) return nullptr;
  auto* index = ::new (memory) ZCOExpHeapIndex();
  index->mBase = start;
  index->mSlots = size >> 4;
  index->mLevels = levels;
  auto* cursor = static_cast<std::uint8_t*>(memory) + sizeof(ZCOExpHeapIndex);
  for (int l = 0; l < levels; ++l) {
    index->mWordCount[l] = words[l];
    index->mBits[l] = reinterpret_cast<std::uint64_t*>(cursor);
    cursor += std::size_t{words[l]} * sizeof(std::uint64_t);
  }
  for (int l = 0; l < levels; ++l) {
    index->mBounds[l] = reinterpret_cast<std::uint32_t*>(cursor);
    cursor += padded(words[l]) * sizeof(std::uint32_t);
  }
  index->clear();
  return index;
}

void ZCOExpHeapIndex::destroy(ZCOExpHeapIndex* index) {
  if (index == nullptr) return;
  for (Bin& bin : index->mBins) {
    if (bin.keys != nullptr) std::free(bin.keys - 1);
  }
  index->~ZCOExpHeapIndex();
  std::free(index);
}

void ZCOExpHeapIndex::clear() {
  for (int l = 0; l < mLevels; ++l) {
    std::memset(mBits[l], 0, std::size_t{mWordCount[l]} * sizeof(std::uint64_t));
    std::memset(mBounds[l], 0, std::size_t{mWordCount[l]} * sizeof(std::uint32_t));
  }
  for (Bin& bin : mBins) bin.count = 0;
  std::memset(mBinBits, 0, sizeof mBinBits);
  std::memset(mBinTop, 0, sizeof mBinTop);
  std::memset(mGroupTop, 0, sizeof mGroupTop);
}

// ---- Size bins -----------------------------------------------------------------------------

void ZCOExpHeapIndex::growBin(Bin& bin) {
  const std::uint32_t capacity = bin.capacity == 0 ? 8 : bin.capacity * 2;
  auto* keys = static_cast<std::uint64_t*>(std::realloc(bin.keys != nullptr ? bin.keys - 1 : nullptr,
                                                      (std::size_t{capacity} + 1) * sizeof(std::uint64_t)));
  if (keys == nullptr) {
    OSPanic(kExpHeapIndexUnit, __LINE__, "ZCOExpHeap: no process memory for a size bin of %u free blocks", capacity);
  }
  keys[0] = kAboveAll;
  bin.keys = keys + 1;
  bin.capacity = capacity;
}

void ZCOExpHeapIndex::missingFromBin(std::uint64_t key) {
  OSPanic(kExpHeapIndexUnit, __LINE__, "ZCOExpHeap: free block at slot %u (size 0x%x) is missing from its size bin",
          static_cast<unsigned int>(key & 0xFFFFFFFFu), static_cast<unsigned int>(key >> 32));
}

void ZCOExpHeapIndex::buildBounds() {
  for (int l = 0; l < mLevels; ++l) std::memset(mBounds[l], 0, std::size_t{mWordCount[l]} * sizeof(std::uint32_t));
  for (std::uint32_t w = 0; w < mWordCount[0]; ++w) {
    for (std::uint64_t bits = mBits[0][w]; bits != 0; bits &= bits - 1) {
      const std::uint32_t slot = w * 64 + static_cast<std::uint32_t>(std::countr_zero(bits));
      raiseBound(slot, sizeOf(at(slot)));
    }
  }
  mBoundsKept = true;
}

void ZCOExpHeapIndex::buildTops() {
  std::memset(mGroupTop, 0, sizeof mGroupTop);
  for (std::uint32_t bin = 0; bin < kBins; ++bin) {
    std::uint32_t position;
    mBinTop[bin] = 0;
    raiseTop(bin, exactTop(bin, &position));
  }
  mTopsKept = true;
}

std::uint32_t ZCOExpHeapIndex::largest() const {
  for (std::uint32_t w = kBinWords; w-- > 0;) {
    if (mBinBits[w] != 0) return static_cast<std::uint32_t>(mBins[w * 64 + zco_exp_bins::highestBit(mBinBits[w])].keys[0] >> 32);
  }
  return 0;
}
