// The per-thread malloc scope: while it is open, allocations without a named heap on this thread
// come from the process heap, and releases of engine memory are queued until the thread is outside
// every scope (another emulated thread may be running meanwhile). Kept apart from the heaps so the
// console layer can use it alone.
#pragma once

#include <cstdint>

namespace zco_malloc_scope {
// The calling thread's nesting depth; 0 on every new thread.
extern constinit thread_local std::int32_t tDepth;

inline void begin() { ++tDepth; }
inline void end() { --tDepth; }
// 0 outside every scope.
inline std::int32_t depth() { return tDepth; }
}  // namespace zco_malloc_scope

// Wraps PC-layer and graphics-layer calls made from a game thread that keep memory beyond the
// call (their containers, caches and host records), so that memory never lands in an engine heap
// that a stage change may release.
class ZCOMallocScope {
public:
  ZCOMallocScope() { zco_malloc_scope::begin(); }
  ~ZCOMallocScope() { zco_malloc_scope::end(); }
  ZCOMallocScope(const ZCOMallocScope&) = delete;
  ZCOMallocScope& operator=(const ZCOMallocScope&) = delete;
};
