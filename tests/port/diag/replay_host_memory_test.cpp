// The replay's calls take their memory inside the malloc scope: the game calls them with a stage's
// heap current, which a stage change releases (the replay itself, made on first use, once landed
// there and was overwritten by the next stage). This program's own operator new counts what the
// calls take outside a scope.
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "platform/malloc_scope.h"
#include "port/replay.h"

namespace {

bool g_watching = false;
int g_outside = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (g_watching && platform::malloc_scope_depth() == 0) ++g_outside;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(ReplayHostMemory, TheFirstCallsFromTheGameTakeNothingOutsideTheScope) {
  g_outside = 0;
  g_watching = true;
  const bool active = port::replay::is_active();
  port::QolRecord record{};
  port::replay::current_qol_record(&record);
  port::replay::exchange_qol_record(&record);
  const char* status = port::replay::status_text();
  g_watching = false;
  EXPECT_FALSE(active);
  EXPECT_NE(status, nullptr);
  EXPECT_EQ(g_outside, 0);
}

}  // namespace
