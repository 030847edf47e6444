// The particle library's allocations go to the engine heaps.
#include "Zparticle/ZPAHeap.h"

#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOSolidHeap.h"

// Forwards the library's allocations to the engine heaps; a pool is a solid heap seen through the
// opaque type ZPAPool, so the casts here are the only link between the two.
void* ZPAAlloc(ZCOHeap* heap, std::uint32_t size, std::int32_t alignment) { return ZCOHeap::alloc(size, alignment, heap); }

ZCOHeap* ZPACurrentHeap() { return ZCOHeap::currentHeap(); }

ZPAPool* ZPAPoolCreate(ZCOHeap* parent, std::uint32_t bytes) {
  return reinterpret_cast<ZPAPool*>(ZCOSolidHeap::create(bytes, parent, false));
}

void* ZPAPoolAlloc(ZPAPool* pool, std::uint32_t size, std::int32_t alignment) {
  return reinterpret_cast<ZCOSolidHeap*>(pool)->alloc(size, alignment);
}

void ZPAPoolDestroy(ZPAPool* pool) {
  auto* heap = reinterpret_cast<ZCOSolidHeap*>(pool);
  // Read before the destructor runs, because the parent is needed afterwards to take the memory
  // back.
  ZCOHeap* parent = heap->parentHeap();
  heap->~ZCOSolidHeap();
  if (parent != nullptr) ZCOHeap::free(heap, parent);
}

std::uint32_t ZPAPoolOverhead() { return kZCOSolidHeapRecordSpace; }
