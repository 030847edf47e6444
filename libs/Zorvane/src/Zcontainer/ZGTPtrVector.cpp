// Pointer array growth and element moves.
#include "Zcontainer/ZGTPtrVector.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Stores pointers in one contiguous block, with mEnd at most mCapacity elements past mBegin.
// Insertion and growth by resize go through makeRoom, which opens an uninitialised gap that insert
// then fills. Growing moves the block and ends all iterators held by callers, while shrinking and
// erasing keep the storage.
void** allocateElements(std::size_t n) {
  if (n > SIZE_MAX / sizeof(void*)) return nullptr;
  return static_cast<void**>(::operator new[](n * sizeof(void*), std::nothrow));
}

}  // namespace

ZGTPtrVector::ZGTPtrVector(std::size_t count, void* value) { insert(end(), count, value); }

ZGTPtrVector::~ZGTPtrVector() { ::operator delete[](mBegin); }

void ZGTPtrVector::fill(iterator first, std::size_t count, void* value) {
  if (count == 0) return;
  if (value == nullptr) {
    std::memset(first, 0, count * sizeof(void*));
    return;
  }
  std::fill(first, first + count, value);
}

ZGTPtrVector::iterator ZGTPtrVector::makeRoom(iterator position, std::size_t n) {
  if (n == 0) return position;
  const std::size_t count = size();
  // Taken before any reallocation, because `position` dies with the old block.
  const std::size_t index = static_cast<std::size_t>(position - mBegin);
  if (mCapacity - count >= n) {
    std::memmove(position + n, position, (count - index) * sizeof(void*));
    mEnd += n;
    return position;
  }
  // A full array of 10 with factor 2 and increment 0 grows to 20. An empty one computes 0, so the
  // max below falls back to the n elements asked for.
  const std::size_t grown =
      static_cast<std::size_t>(static_cast<float>(count) * mGrowthFactor) + mGrowthIncrement;
  const std::size_t capacity = std::max(count + n, grown);
  void** storage = allocateElements(capacity);
  // Nothing has been changed yet, so the old block and its contents stay valid.
  if (storage == nullptr) return mEnd;
  if (mBegin != nullptr) {
    std::memcpy(storage, mBegin, index * sizeof(void*));
    // Elements from `position` on land n places later, which leaves the gap between the two
    // copies.
    std::memcpy(storage + index + n, position, (count - index) * sizeof(void*));
  }
  ::operator delete[](mBegin);
  mBegin = storage;
  mEnd = storage + count + n;
  mCapacity = capacity;
  return storage + index;
}

ZGTPtrVector::iterator ZGTPtrVector::insert(iterator position, void* value) {
  return insert(position, 1, value);
}

ZGTPtrVector::iterator ZGTPtrVector::insert(iterator position, std::size_t count, void* value) {
  const std::size_t index = static_cast<std::size_t>(position - mBegin);
  const std::size_t before = size();
  iterator gap = makeRoom(position, count);
  // makeRoom reports failure with the end, which an append at the end also returns: tell them
  // apart by whether the array grew.
  if (count != 0 && size() == before) return mEnd;
  fill(gap, count, value);
  return mBegin + index;
}

void ZGTPtrVector::resize(std::size_t n) {
  if (n <= size()) {
    mEnd = mBegin + n;
    return;
  }
  // The result is dropped: if storage cannot grow, size() keeps its old value, and that is how a
  // caller can tell.
  makeRoom(mEnd, n - size());
}

void ZGTPtrVector::resize(std::size_t n, void* value) {
  if (n <= size()) {
    mEnd = mBegin + n;
    return;
  }
  insert(mEnd, n - size(), value);
}

void ZGTPtrVector::reserve(std::size_t n) {
  if (mCapacity >= n) return;
  // Allocates exactly n elements; the growth factor plays no part here.
  void** storage = allocateElements(n);
  if (storage == nullptr) return;
  const std::size_t count = size();
  if (count != 0) std::memcpy(storage, mBegin, count * sizeof(void*));
  ::operator delete[](mBegin);
  mBegin = storage;
  mEnd = storage + count;
  mCapacity = n;
}

ZGTPtrVector::iterator ZGTPtrVector::erase(iterator position) { return erase(position, position + 1); }

ZGTPtrVector::iterator ZGTPtrVector::erase(iterator first, iterator last) {
  if (first == last) return first;
  // The tail slides down over the erased range, so `first` then names the element that followed
  // it, or the end.
  std::memmove(first, last, static_cast<std::size_t>(mEnd - last) * sizeof(void*));
  mEnd -= last - first;
  return first;
}
