// The OS heap's benchmark trace, shared with the test that checks its placement: the engine's
// pattern of mostly small objects, now and then a buffer of a few KiB, released in an order
// unrelated to allocation. Each step toggles one of 512 slots: it releases the slot's block or
// allocates one of the step's size into it.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace os_heap_trace {

struct Step {
  std::uint32_t slot;
  std::uint32_t size;
};

inline constexpr std::uint32_t kSlots = 512;

inline const std::vector<Step>& Steps() {
  static const std::vector<Step> steps = [] {
    std::mt19937 rng(2024);
    std::vector<Step> s(1 << 16);
    for (Step& step : s) {
      step.slot = rng() % kSlots;
      step.size = (rng() % 16) == 0 ? 512 + rng() % 4096 : 8 + rng() % 248;
    }
    return s;
  }();
  return steps;
}

}  // namespace os_heap_trace
