// Handing cache lines back after reading them, so that another processor's next store to them does
// not first have to take them from this one's cache.
#pragma once

namespace platform {

// Whether evict_lines() does anything: the processor has CLFLUSHOPT and KVR_PORT_KEEP_LINES is not
// set (to anything). Asks again at every call; call it where a caller chooses its mode, not on a hot
// path.
bool can_evict_lines();

// Writes back and drops, in every cache, each 64-byte line that lies wholly inside [begin, end);
// the bytes stay as they are. The lines are only read again from memory. Where the processor
// lacks CLFLUSHOPT it does nothing; the switch is its callers' to ask (can_evict_lines()), as they
// choose their mode. Unordered with this thread's later loads and stores.
void evict_lines(const void* begin, const void* end);

}  // namespace platform
