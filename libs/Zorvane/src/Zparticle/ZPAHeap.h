// Where the particle library's memory comes from. One unit answers this, so that the library can
// run over another allocator (its fuzz target's) without the engine's heaps.
#pragma once

#include <cstdint>

class ZCOHeap;

// From the heap given (null: the current engine heap); null when the memory cannot be had.
void* ZPAAlloc(ZCOHeap* heap, std::uint32_t size, std::int32_t alignment);
// The engine heap current now.
ZCOHeap* ZPACurrentHeap();

// The fixed pools of an emitter system: a solid heap of `bytes` inside the parent heap, records cut
// from it one by one, and the whole given back at once.
class ZPAPool;
ZPAPool* ZPAPoolCreate(ZCOHeap* parent, std::uint32_t bytes);
void* ZPAPoolAlloc(ZPAPool* pool, std::uint32_t size, std::int32_t alignment);
void ZPAPoolDestroy(ZPAPool* pool);
// The bytes a pool needs around its records.
std::uint32_t ZPAPoolOverhead();
