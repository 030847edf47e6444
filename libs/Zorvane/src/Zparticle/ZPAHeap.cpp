// The particle library's allocations go to the engine heaps.
#include "Zparticle/ZPAHeap.h"

#include "Zcore/ZCOHeap.h"

void* ZPAAlloc(ZCOHeap* heap, std::uint32_t size, std::int32_t alignment) { return ZCOHeap::alloc(size, alignment, heap); }

ZCOHeap* ZPACurrentHeap() { return ZCOHeap::currentHeap(); }
