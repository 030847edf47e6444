// Console address conversion on the main memory base the console OS layer hands down.
#include "nimbus/input/address.h"

#include <atomic>

namespace {
// Written once at OS start-up, read from any thread afterwards.
std::atomic<std::uint64_t> gMainMemoryBase{0};
}  // namespace

void set_main_memory_base(std::uint64_t base) { gMainMemoryBase.store(base, std::memory_order_release); }

void* physical_to_host(std::uint32_t physical) {
  return reinterpret_cast<void*>(
      static_cast<std::uintptr_t>(gMainMemoryBase.load(std::memory_order_acquire) + physical));
}

void* physical_to_host(std::int32_t physical) { return physical_to_host(static_cast<std::uint32_t>(physical)); }

std::uint32_t host_to_physical(std::uint32_t hostLow) {
  return hostLow - static_cast<std::uint32_t>(gMainMemoryBase.load(std::memory_order_acquire));
}

std::uint32_t host_to_physical(std::int32_t hostLow) { return host_to_physical(static_cast<std::uint32_t>(hostLow)); }
