// What the model library's units call outside themselves in the material fuzz target: the console
// OS's panic, interrupt lock and cache flush. A panic is a finding.
#include <cstdlib>

#include "port/console/os/os.h"
#include "port/console/os/os_interrupt.h"

void OSPanic(const char*, int, const char*, ...) { __builtin_trap(); }
int OSBlockInterrupts() { return 0; }
int OSSetInterruptState(int) { return 0; }
void DCStoreDataRange(void*, std::uint32_t) {}
