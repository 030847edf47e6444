// Console-layer glue of the kernel's heaps.
#include "Zcore/ZCOHeapOS.h"

#include "nimbus/input/address.h"
#include "port/console/os/os.h"
#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_thread.h"
#include "port/console/osheap/os_heap.h"

namespace zco_os {

// Small adapters between the engine heaps and the console layer: an address translation, a print
// and a block size read.
std::uintptr_t memoryAddress(std::uint32_t offset) {
  return reinterpret_cast<std::uintptr_t>(physical_to_host(offset));
}

int reportPrint(const char* text, int length) {
  // The length is only handed back, so the text must end in a null character.
  OSPrintReport("%s", text);
  return length;
}

std::int32_t osBlockSize(const void* data) {
  // The cell header lies directly before the data, so only a cell's own data pointer works here.
  const auto* cell = reinterpret_cast<const OSHeapCell*>(static_cast<const std::uint8_t*>(data) - sizeof(OSHeapCell));
  return cell->size - static_cast<std::int32_t>(sizeof(OSHeapCell));
}

}  // namespace zco_os
