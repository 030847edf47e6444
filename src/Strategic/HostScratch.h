// Scratch storage for loading code that runs while a stage's solid heap is current: such a heap
// cannot take a block back, so temporary vectors live in host memory instead.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOMallocScope.h"

template <class T>
struct HostScratch {
  using value_type = T;
  HostScratch() = default;
  template <class U>
  HostScratch(const HostScratch<U>&) {}
  T* allocate(std::size_t n) {
    if (void* p = std::malloc(n * sizeof(T))) return static_cast<T*>(p);
    // As the standard allocator: the program's handler ends it with the out-of-memory line.
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <class U>
  bool operator==(const HostScratch<U>&) const {
    return true;
  }
};

template <class T>
using HostVector = std::vector<T, HostScratch<T>>;

template <class T>
struct HostScratchDelete {
  void operator()(T* p) const {
    p->~T();
    std::free(p);
  }
};
template <class T>
using HostScratchPtr = std::unique_ptr<T, HostScratchDelete<T>>;

// One value-initialised object in host memory; null when the host has none.
template <class T>
HostScratchPtr<T> makeHostScratch() {
  void* p = std::malloc(sizeof(T));
  return HostScratchPtr<T>(p != nullptr ? new (p) T() : nullptr);
}

// The folder's finder (ZCOFileLoader::openDirectoryByPath) in host memory, whichever heap is the
// system heap while a stage loads; null when the folder is not found. Deleting it frees the host
// block at once.
inline std::unique_ptr<ZCOFileFinder> openHostDirectory(const char* path) {
  const ZCOMallocScope hostMemory;
  return std::unique_ptr<ZCOFileFinder>(ZCOFileLoader::openDirectoryByPath(path));
}
