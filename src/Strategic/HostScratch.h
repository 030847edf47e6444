// Scratch storage for loading code that runs while a stage's solid heap is current: such a heap
// cannot take a block back, so temporary vectors live in host memory instead.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "port/console/os/os.h"

template <class T>
struct HostScratch {
  using value_type = T;
  HostScratch() = default;
  template <class U>
  HostScratch(const HostScratch<U>&) {}
  T* allocate(std::size_t n) {
    if (void* p = std::malloc(n * sizeof(T))) return static_cast<T*>(p);
    OSPanic(__FILE__, __LINE__, "loading scratch: out of host memory");
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <class U>
  bool operator==(const HostScratch<U>&) const {
    return true;
  }
};

template <class T>
using HostVector = std::vector<T, HostScratch<T>>;
