// The few console-layer answers the kernel's heaps need that the console layer does not offer in
// this form; each is one small function so it can be replaced by the real call in one place.
#pragma once

#include <cstdint>

#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_thread.h"

namespace zco_os {

// Whether the calling host thread runs an emulated game thread outside interrupt context. Engine
// heaps serve only those; every other host thread allocates from the process heap. Handlers run
// in interrupt context on emulated threads and on the timer thread alike; keeping them all off the
// engine heaps gives a handler the same memory whichever thread runs it. Interrupt context
// includes every host thread that runs no emulated thread.
inline bool callerIsGameThread() { return OSInInterruptContext() == 0; }
// Whether the calling host thread runs an emulated thread, interrupt context included.
inline bool callerRunsEmulatedThread() { return OSHostThreadRunsEmulatedThread() != 0; }
// Host address of console memory at `offset`.
std::uintptr_t memoryAddress(std::uint32_t offset);
// The engine's report print, which the utility module will own.
int reportPrint(const char* text, int length);
// Usable bytes of an OS heap cell: its size field minus the 32-byte cell header.
std::int32_t osBlockSize(const void* data);

}  // namespace zco_os
