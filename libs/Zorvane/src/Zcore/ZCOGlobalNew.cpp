// The program's replacement global operator new and delete, routed through the engine heaps.
// Only the game programs and the routing tests link this file (kvr_zcore_global_new): host
// libraries in other programs keep the runtime's own operators.
#include <cstddef>
#include <new>

#include "Zcore/ZCOHeap.h"

namespace {
// Sends the global allocation operators to ZCOHeap::newImpl and the release operators to
// ZCOHeap::deleteImpl. The null heap argument leaves the choice between the current engine heap
// and the process heap to newImpl. Nothing about that choice is stored here: deleteImpl works it
// out again from the block's address, so the two sides must be replaced together.
constexpr std::int32_t kDefaultAlignment = 4;

// Engine alignments are signed 32-bit values. 0x40000000 is the largest power of two that fits; a
// request of 0x80000000 would turn negative in the cast, so it is held at that limit, while 64
// passes unchanged.
std::int32_t alignmentOf(std::align_val_t alignment) {
  const auto value = static_cast<std::size_t>(alignment);
  return value > 0x40000000u ? 0x40000000 : static_cast<std::int32_t>(value);
}
}  // namespace

void* operator new(std::size_t size) { return ZCOHeap::newImpl(size, kDefaultAlignment, nullptr); }
void* operator new[](std::size_t size) { return ZCOHeap::newImpl(size, kDefaultAlignment, nullptr); }
// Shares its body with the plain form: null comes back when an engine heap cannot serve the
// request, but an exhausted process heap ends in hostNewFailed instead.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return ZCOHeap::newImpl(size, kDefaultAlignment, nullptr);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return ZCOHeap::newImpl(size, kDefaultAlignment, nullptr);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return ZCOHeap::newImpl(size, alignmentOf(alignment), nullptr);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return ZCOHeap::newImpl(size, alignmentOf(alignment), nullptr);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return ZCOHeap::newImpl(size, alignmentOf(alignment), nullptr);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return ZCOHeap::newImpl(size, alignmentOf(alignment), nullptr);
}

void operator delete(void* pointer) noexcept { ZCOHeap::deleteImpl(pointer); }
void operator delete[](void* pointer) noexcept { ZCOHeap::deleteImpl(pointer); }
// The size, and the alignment in the forms below, are dropped because the owner is found from the
// address alone.
void operator delete(void* pointer, std::size_t) noexcept { ZCOHeap::deleteImpl(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { ZCOHeap::deleteImpl(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { ZCOHeap::deleteImpl(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { ZCOHeap::deleteImpl(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { ZCOHeap::deleteImpl(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { ZCOHeap::deleteImpl(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { ZCOHeap::deleteImpl(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { ZCOHeap::deleteImpl(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  ZCOHeap::deleteImpl(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  ZCOHeap::deleteImpl(pointer);
}
