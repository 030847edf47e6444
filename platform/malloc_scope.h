// The per-thread malloc scope. While one is open on a thread, the game programs' global operator
// new (routed into the engine's heaps) takes memory without a named heap from the process heap, and
// releases of engine memory wait until the thread is outside every scope. The PC layer, the console
// layer and the graphics-layer calls made from a game thread open it around work that keeps memory
// beyond the call (containers, caches, host records), so that memory never lands in an engine heap
// that a stage change may release. It lives here, below both the PC layer and the engine, so that
// each reads the same counter without including the other.
#pragma once

#include <cstdint>
#include <utility>

namespace platform {

// The calling thread's nesting depth; 0 on every new thread. Constant-initialised, so reading it
// costs no call.
inline constinit thread_local std::int32_t t_malloc_scope_depth = 0;

inline void begin_malloc_scope() { ++t_malloc_scope_depth; }
inline void end_malloc_scope() { --t_malloc_scope_depth; }
// 0 outside every scope.
inline std::int32_t malloc_scope_depth() { return t_malloc_scope_depth; }

class MallocScope {
 public:
  MallocScope() { begin_malloc_scope(); }
  ~MallocScope() { end_malloc_scope(); }
  MallocScope(const MallocScope&) = delete;
  MallocScope& operator=(const MallocScope&) = delete;
};

// A process-lifetime object made in host memory: a singleton's first use may come from a game
// thread with an engine heap current, which a stage change releases under it.
template <class T, class... Args>
T* host_new(Args&&... args) {
  const MallocScope scope;
  return new T(std::forward<Args>(args)...);
}

}  // namespace platform
