// The replay's calls take their memory inside the malloc scope: the game calls them with a stage's
// heap current, which a stage change releases (the replay itself, made on first use, once landed
// there and was overwritten by the next stage). This program's own operator new counts what the
// calls take outside a scope.
#include <gtest/gtest.h>

#include "platform/malloc_scope.h"
#include "port/replay.h"
#include "tests/platform/outside_scope_new.h"

using outside_scope::g_outside;
using outside_scope::g_watching;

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
