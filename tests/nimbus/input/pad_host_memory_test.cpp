// The pad layer's port records, binding sets and input layer outlive every stage, but the game
// initialises and reads its pads with a stage's heap current. This program's own operator new
// counts what each call takes outside a malloc scope.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "nimbus/input/pad.h"
#include "nimbus/input/pad_actions.h"
#include "nimbus/input/router.h"
#include "tests/platform/outside_scope_new.h"

namespace {

using namespace nimbus;
using outside_scope::g_outside;
using outside_scope::g_watching;

void read() {
  std::array<PADStatusRecord, 4> s{};
  PADRead(s.data());
}

TEST(PadHostMemory, InitAndReadsKeepNothingFromTheHeapCurrentAtTheCall) {
  input::reset_router();
  pad::reset_for_test();
  // In order: each step's bindings are rebuilt by the read that follows a change.
  const struct {
    const char* what;
    std::function<void()> call;
  } steps[] = {
      {"init", [] { PADInit(); }},
      {"first read", read},
      {"keyboard port enabled, read", [] { PADSetKeyboardEnabled(1, true); read(); }},
      {"key rebound, read", [] { PADSetKeyButtonBinding(1, {32, PAD_TRIGGER_L, 0}); read(); }},
      {"override, read", [] {
         PADStatusRecord o{};
         o.button = PAD_BUTTON_X;
         PADSetOverrideStatus(2, &o);
         read();
       }},
      {"override cleared, read", [] { PADClearAllOverrideStatus(); read(); }},
  };
  for (const auto& step : steps) {
    g_outside = 0;
    g_watching = true;
    step.call();
    g_watching = false;
    EXPECT_EQ(g_outside, 0) << step.what;
  }
}

}  // namespace
