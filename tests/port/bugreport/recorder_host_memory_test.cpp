// The bug-report recorder's per-frame tick runs on the game thread with a stage's heap current, and
// keeps the graphics device's name for the reports. This program's own operator new counts what
// the ticks take outside a malloc scope.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/process.h"
#include "port/later_subsystems.h"
#include "tests/platform/outside_scope_new.h"

namespace {

using outside_scope::g_outside;
using outside_scope::t_watching;

TEST(RecorderHostMemory, FrameTicksKeepNothingFromTheHeapCurrentAtTheCall) {
  setenv("KVR_PORT_BUGREPORT", "1", 1);
  port::bugreport::start();
  ASSERT_TRUE(port::bugreport::enabled());
  // Longer than any in-place string, as device names are.
  port::bugreport::set_program_hooks(nullptr, nullptr, nullptr,
                                     [] { return std::string("Synthetic Raster Device, driver 1.2.3 (test)"); },
                                     nullptr);
  for (int frame = 0; frame < 3; ++frame) {
    g_outside = 0;
    t_watching = true;
    port::bugreport::frame_tick();
    t_watching = false;
    EXPECT_EQ(g_outside, 0) << "tick " << frame;
  }
  // The recorder makes its reports folder beside the program; no report was saved into it.
  rmdir((platform::executable_dir() + "/bug_reports").c_str());
}

}  // namespace
