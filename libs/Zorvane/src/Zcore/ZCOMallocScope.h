// The engine's names for the host layer's per-thread malloc scope (platform/malloc_scope.h):
// one counter, which the engine's global operator new reads and the PC and console layers open too.
#pragma once

#include <cstdint>

#include "platform/malloc_scope.h"

namespace zco_malloc_scope {
inline void begin() { platform::begin_malloc_scope(); }
inline void end() { platform::end_malloc_scope(); }
// 0 outside every scope.
inline std::int32_t depth() { return platform::malloc_scope_depth(); }
}  // namespace zco_malloc_scope

using ZCOMallocScope = platform::MallocScope;
