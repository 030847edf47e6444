// Console address conversion on the console OS layer's main memory base.
#include "nimbus/input/address.h"

#include "port/console/os/os.h"

void* physical_to_host(std::uint32_t physical) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(OSMemoryBase()) + physical);
}

void* physical_to_host(std::int32_t physical) { return physical_to_host(static_cast<std::uint32_t>(physical)); }

std::uint32_t host_to_physical(std::uint32_t hostLow) { return hostLow - OSMemoryBase(); }

std::uint32_t host_to_physical(std::int32_t hostLow) { return host_to_physical(static_cast<std::uint32_t>(hostLow)); }
