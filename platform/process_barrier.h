// A memory barrier on every thread of the process at once, for handshakes whose rare side pays for
// the ordering so that their hot side needs only a compiler barrier.
#pragma once

namespace platform {

// Registers the process for process_barrier() and tells whether it may be used: false where the
// kernel lacks it or refuses it (an old kernel, a seccomp filter), and while KVR_PORT_NO_PROCESS_BARRIER
// is set (to anything), so that callers' fallbacks can be run on purpose. Asks again at every call
// (registering twice is harmless); call it where a caller chooses its mode, not on a hot path.
bool enable_process_barrier();

// Returns once every other thread of the process that was running has passed a full memory
// barrier; one that was not running passes one when it is switched in. So a store before this call
// and a load after it pair with a store, a compiler barrier (std::atomic_signal_fence) and a load on
// another thread: at least one of the two loads sees the other thread's store. Only after
// enable_process_barrier() returned true; false if the kernel refused all the same.
[[nodiscard]] bool process_barrier();

}  // namespace platform
