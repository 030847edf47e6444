// The fuzz targets' stand-in for a stage heap (scene streams, the stage list): what one input
// allocates is released after it, as the game releases a stage's objects with their heap. Every
// allocation carries a header that links it into the list of the input being run (or into none).
// A target includes this in one translation unit: it replaces the global allocation operators.
#pragma once

#include <cstdlib>
#include <new>

namespace fuzz_stage {

struct alignas(16) Header {
  Header* prev;
  Header* next;
  bool staged;
  unsigned char* data() { return reinterpret_cast<unsigned char*>(this + 1); }
};
static_assert(sizeof(Header) == 32);

inline Header gStage{&gStage, &gStage, false};
inline bool gStaging = false;

inline void* allocate(std::size_t size) {
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + (size == 0 ? 1 : size)));
  if (h == nullptr) return nullptr;
  h->staged = gStaging;
  if (h->staged) {
    h->next = gStage.next;
    h->prev = &gStage;
    gStage.next->prev = h;
    gStage.next = h;
  }
  return h->data();
}

inline void release(void* p) {
  if (p == nullptr) return;
  auto* h = reinterpret_cast<Header*>(p) - 1;
  if (h->staged) {
    h->prev->next = h->next;
    h->next->prev = h->prev;
  }
  std::free(h);
}

// Frees every allocation made while staging.
inline void releaseStage() {
  while (gStage.next != &gStage) release(gStage.next->data());
}

}  // namespace fuzz_stage

void* operator new(std::size_t size) {
  if (void* p = fuzz_stage::allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return fuzz_stage::allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return fuzz_stage::allocate(size); }
void operator delete(void* p) noexcept { fuzz_stage::release(p); }
void operator delete[](void* p) noexcept { fuzz_stage::release(p); }
void operator delete(void* p, std::size_t) noexcept { fuzz_stage::release(p); }
void operator delete[](void* p, std::size_t) noexcept { fuzz_stage::release(p); }
