// The frame profiler starts its sampler and hitch watchdog at the first presents, from the game
// thread with a stage's heap current; both live for the process. This program's own operator new
// counts what the per-frame report takes outside a malloc scope.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "port/hitch_watchdog.h"
#include "port/prof.h"
#include "port/samp.h"
#include "tests/platform/outside_scope_new.h"

namespace {

using outside_scope::g_outside;
using outside_scope::t_watching;

TEST(ProfHostMemory, TheFirstReportsKeepNothingFromTheHeapCurrentAtTheCall) {
  setenv("KVR_PORT_PROFILE", "3", 1);
  setenv("KVR_PORT_PROFILE_SAMPLE", "100", 1);
  port::prof::start();  // at program start, before any engine heap
  for (int frame = 0; frame < 4; ++frame) {
    g_outside = 0;
    t_watching = true;
    port::prof::report_and_watchdog();
    t_watching = false;
    EXPECT_EQ(g_outside, 0) << "report " << frame;
  }
  port::samp::stop();
  port::watchdog::stop();
}

}  // namespace
