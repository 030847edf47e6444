// A first-in-first-out ring of plain records in process memory that doubles when full, for the
// queues of the console layer that must never drop an entry (ARQ completions, DSP mails).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "port/console/os/os.h"

// Not locked: the owner guards it with its own lock. Memory comes from std::malloc, never from the
// global operator new, which may route a game thread's allocation into an engine heap.
template <typename T>
class HostRing {
  static_assert(std::is_trivially_copyable_v<T>, "entries are moved with memcpy");

 public:
  explicit HostRing(std::size_t capacity) : mCapacity(capacity) {
    mSlots = static_cast<T*>(std::malloc(sizeof(T) * mCapacity));
    if (mSlots == nullptr) OSPanic(__FILE__, __LINE__, "no memory for a ring of %zu entries", mCapacity);
  }
  HostRing(const HostRing&) = delete;
  HostRing& operator=(const HostRing&) = delete;
  ~HostRing() { std::free(mSlots); }

  bool empty() const { return mCount == 0; }
  std::size_t size() const { return mCount; }
  std::size_t capacity() const { return mCapacity; }
  T& front() { return mSlots[mHead]; }

  void push_back(const T& entry) {
    if (mCount == mCapacity) grow();
    mSlots[(mHead + mCount) % mCapacity] = entry;
    ++mCount;
  }
  void pop_front() {
    mHead = (mHead + 1) % mCapacity;
    --mCount;
  }

 private:
  void grow() {
    T* grown = static_cast<T*>(std::malloc(sizeof(T) * mCapacity * 2));
    if (grown == nullptr) {
      OSPanic(__FILE__, __LINE__, "a full ring of %zu entries cannot grow: no memory, and no entry may be dropped",
              mCapacity);
    }
    const std::size_t firstPart = mCapacity - mHead < mCount ? mCapacity - mHead : mCount;
    std::memcpy(grown, mSlots + mHead, sizeof(T) * firstPart);
    std::memcpy(grown + firstPart, mSlots, sizeof(T) * (mCount - firstPart));
    std::free(mSlots);
    mSlots = grown;
    mHead = 0;
    mCapacity *= 2;
  }

  T* mSlots;
  std::size_t mCapacity;
  std::size_t mHead = 0;
  std::size_t mCount = 0;
};
