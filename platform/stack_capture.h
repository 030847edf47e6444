// Call stacks of the calling thread, of interrupted code inside a signal handler, and of other
// threads of this process, as code addresses innermost first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Code addresses of the calling thread, innermost first: frame 0 lies in the caller, unless `skip`
// frames are left out. Safe inside a signal handler once prepare_stack_capture() has run.
int capture_own_stack(std::uint64_t* frames, int max, int skip);

// Inside a signal handler given its ucontext: the stack of the interrupted code, frame 0 the
// interrupted instruction itself, the others return addresses.
int capture_interrupted_stack(const void* ucontext, std::uint64_t* frames, int max);

// The stack of another thread of this process, frame 0 the instruction it was at. The thread is
// interrupted by a signal only while its frames are copied and runs on at once, so the caller may
// print and allocate freely afterwards. 0 frames when the thread is the caller, has ended, or did
// not answer within `timeout_ns` (a thread that blocks the signal never does).
int capture_thread_stack(std::uint64_t thread_id, std::uint64_t* frames, int max,
                         std::uint64_t timeout_ns = 250'000'000);

// Loads what the unwinder needs and installs the capture signal's handler, so that later
// captures do not allocate. Called by the crash handlers' installation; harmless to repeat.
void prepare_stack_capture();

// Kernel ids of this process's threads (from /proc/self/task), in the kernel's order.
std::vector<std::uint64_t> process_thread_ids();
// The kernel's name of a thread of this process (at most 15 bytes); empty when it has ended.
std::string thread_name(std::uint64_t thread_id);

}  // namespace platform
