// Hardware write watchpoints through the kernel's performance events (perf_event_open).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Called on the writing thread, in a signal handler, right after a write to the watched word;
// `ucontext` is the interrupted code's (the instruction after the write).
using WriteWatchHandler = void (*)(std::uint64_t address, const void* ucontext);
void set_write_watch_handler(WriteWatchHandler handler);

// Arms a watch on writes to the 4 bytes at `address` (4-byte aligned) for one thread of this
// process. False with the kernel's reason when it refuses (perf_event_paranoid above 2, a seccomp
// policy, no breakpoint support).
bool watch_writes(std::uint64_t thread_id, std::uint64_t address, std::string& error);

// Whether a write watch fires on this machine: arms one on the calling thread over a word of its
// own, writes it and reads the event count. Some virtual machines accept the watch but never
// fire it. False with the reason.
bool write_watch_works(std::string& reason);

}  // namespace platform
