// The few console-layer answers the kernel's heaps need that the console layer does not offer in
// this form; each is one small function so it can be replaced by the real call in one place.
#pragma once

#include <cstdint>

namespace zco_os {

// Whether the calling host thread runs an emulated game thread outside interrupt context. Engine
// heaps serve only those; every other host thread allocates from the process heap.
bool callerIsGameThread();
// Whether the calling host thread runs an emulated thread, interrupt context included.
bool callerRunsEmulatedThread();
// Host address of console memory at `offset`.
std::uintptr_t memoryAddress(std::uint32_t offset);
// The engine's report print, which the utility module will own.
int reportPrint(const char* text, int length);
// Usable bytes of an OS heap cell: its size field minus the 32-byte cell header.
std::int32_t osBlockSize(const void* data);

}  // namespace zco_os
