// Storage of the per-thread malloc-scope counter.
#include "Zcore/ZCOMallocScope.h"

namespace zco_malloc_scope {
constinit thread_local std::int32_t tDepth = 0;
}  // namespace zco_malloc_scope
