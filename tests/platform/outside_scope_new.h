// The global operator new of a test program that counts what it takes outside every malloc scope
// while watching: code called from a game thread must take its lasting memory inside a scope, as
// outside one it would come from the engine heap current then. Include in one file of a program.
#pragma once

#include <cstdlib>
#include <new>

#include "platform/malloc_scope.h"

namespace outside_scope {
inline bool g_watching = false;
// Watches the setting thread only: threads that the watched call starts take memory on their own
// account, and are no game threads.
inline thread_local bool t_watching = false;
inline int g_outside = 0;
}  // namespace outside_scope

void* operator new(std::size_t size) {
  if ((outside_scope::g_watching || outside_scope::t_watching) && platform::malloc_scope_depth() == 0) {
    ++outside_scope::g_outside;
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
