// The OS heap's placement rule in its most straightforward form, on addresses only: free cells by
// address, the lowest that is large enough, split when 64 bytes or more remain, merged with both
// free neighbours on release. The tests and the fuzz target compare the heap with it.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>

struct OSHeapReference {
  std::map<std::uintptr_t, std::int32_t> free;       // free cells by address
  std::map<std::uintptr_t, std::int32_t> allocated;  // allocated cells by address

  // A free cell at `at`, merged with the free cells it touches.
  void insertFree(std::uintptr_t at, std::int32_t size) {
    auto next = free.lower_bound(at);
    if (next != free.end() && at + static_cast<std::uintptr_t>(size) == next->first) {
      size += next->second;
      next = free.erase(next);
    }
    if (next != free.begin()) {
      auto prev = std::prev(next);
      if (prev->first + static_cast<std::uintptr_t>(prev->second) == at) {
        prev->second += size;
        return;
      }
    }
    free[at] = size;
  }

  // The block's address, or 0 when nothing fits or `n` is no valid size.
  std::uintptr_t allocate(std::ptrdiff_t n) {
    if (n <= 0 || n > INT32_MAX - 63) return 0;
    const auto need = static_cast<std::int32_t>((n + 63) & ~std::ptrdiff_t{31});
    for (auto it = free.begin(); it != free.end(); ++it) {
      if (it->second < need) continue;
      const auto [at, cell] = *it;
      free.erase(it);
      std::int32_t taken = cell;
      if (cell - need >= 64) {
        free[at + static_cast<std::uintptr_t>(need)] = cell - need;
        taken = need;
      }
      allocated[at] = taken;
      return at + 32;
    }
    return 0;
  }

  // False when `pointer` is no allocated block.
  bool release(std::uintptr_t pointer) {
    const auto cell = allocated.find(pointer - 32);
    if (cell == allocated.end()) return false;
    const auto [at, size] = *cell;
    allocated.erase(cell);
    insertFree(at, size);
    return true;
  }

  std::int32_t freeBytes() const {
    std::int64_t bytes = 0;
    for (const auto& [at, size] : free) bytes += size - 32;
    return static_cast<std::int32_t>(bytes);
  }
};
