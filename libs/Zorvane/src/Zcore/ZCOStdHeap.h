// The OS-backed heap: the console OS's first-fit heap behind the engine heap interface.
#pragma once

#include <cstdint>

#include "Zcore/ZCOHeap.h"

// Takes no engine mutex: the OS heap calls run inside the emulated OS, one thread at a time.
class ZCOStdHeap : public ZCOHeap {
public:
  ZCOStdHeap(void* start, std::uint32_t size, ZCOHeap* parent, bool reportErrors);
  ~ZCOStdHeap() override;

  // A child heap of (size rounded down to 32) bytes of the parent (null: the root heap). The OS
  // heap handle is -1 when the OS heap table is full; such a heap refuses every allocation.
  static ZCOStdHeap* create(std::uint32_t size, ZCOHeap* parent, bool reportErrors);

  void* alloc(std::uint32_t size, std::int32_t alignment) override;
  void free(void* pointer) override;
  void releaseAll() override;
  void freeTail() override;
  std::int32_t resize(void* pointer, std::uint32_t newSize) override;
  std::int32_t getSize(void* pointer) override;
  std::int32_t getFreeSize() override;
  std::int32_t totalFreeSize() override;
  std::uint32_t heapTag() const override { return kTagStd; }
  bool check() override;
  bool dump() override;
  void recordState(ZCOHeapState* state, std::uint32_t id) override;
  bool compareState(const ZCOHeapState& a, const ZCOHeapState& b) const override;

  std::int32_t mOSHeap;

private:
  // alloc's failure report, out of its way.
  [[gnu::cold, gnu::noinline]] void* allocFailed(std::uint32_t size, std::int32_t alignment);
};

inline constexpr std::uint32_t kZCOStdHeapRecordSpace = (sizeof(ZCOStdHeap) + 31) & ~31u;
