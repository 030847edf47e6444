// A growable array of pointers with a growth factor; storage comes from the global operator new.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocation failure never throws: the operation that needed memory changes nothing and reports it
// through its result (end() from makeRoom and insert).
class ZGTPtrVector {
public:
  using iterator = void**;

  ZGTPtrVector() = default;
  // Starts with `count` copies of `value`; stays empty when the storage cannot be had.
  ZGTPtrVector(std::size_t count, void* value);
  ~ZGTPtrVector();
  ZGTPtrVector(const ZGTPtrVector&) = delete;
  ZGTPtrVector& operator=(const ZGTPtrVector&) = delete;

  // Opens a gap of n uninitialised elements at `position`; returns the gap in the possibly new
  // storage, or end() when the storage could not grow.
  iterator makeRoom(iterator position, std::size_t n);
  iterator insert(iterator position, void* value);
  iterator insert(iterator position, std::size_t count, void* value);
  iterator pushBack(void* value) { return insert(end(), value); }
  // Growing leaves the new elements as they are when no value is given.
  void resize(std::size_t n);
  void resize(std::size_t n, void* value);
  void reserve(std::size_t n);
  iterator erase(iterator position);
  iterator erase(iterator first, iterator last);
  void clear() { mEnd = mBegin; }

  iterator begin() const { return mBegin; }
  iterator end() const { return mEnd; }
  std::size_t size() const { return static_cast<std::size_t>(mEnd - mBegin); }
  bool empty() const { return mBegin == mEnd; }
  std::size_t capacity() const { return mCapacity; }
  void*& operator[](std::size_t index) const { return mBegin[index]; }

  void** mBegin = nullptr;
  void** mEnd = nullptr;
  std::uint64_t mCapacity = 0;
  float mGrowthFactor = 2.0f;
  std::uint64_t mGrowthIncrement = 0;

private:
  static void fill(iterator first, std::size_t count, void* value);
};
