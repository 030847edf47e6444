// Where the particle library's memory comes from. One unit answers this, so that the resource
// reader can run over another allocator (its fuzz target's) without the engine's heaps.
#pragma once

#include <cstdint>

class ZCOHeap;

// From the heap given (null: the current engine heap); null when the memory cannot be had.
void* ZPAAlloc(ZCOHeap* heap, std::uint32_t size, std::int32_t alignment);
// The engine heap current now.
ZCOHeap* ZPACurrentHeap();
