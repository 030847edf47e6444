// Storage of the per-thread malloc-scope counter.
#include "Zcore/ZCOMallocScope.h"

namespace {
// Zero on every new thread.
thread_local std::int32_t tMallocScopeDepth = 0;
}  // namespace

namespace zco_malloc_scope {
void begin() { ++tMallocScopeDepth; }
void end() { --tMallocScopeDepth; }
std::int32_t depth() { return tMallocScopeDepth; }
}  // namespace zco_malloc_scope
