// The controller read of the game thread runs the test aids beside it, and what they keep (a route
// file's steps) outlives every stage; the game reads with a stage's heap current. This program's own
// operator new counts what the reads take outside a malloc scope.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "nimbus/input/pad.h"
#include "port/pad_script.h"
#include "tests/platform/outside_scope_new.h"
#include "tests/port/auto/fake_game.h"
#include "tools/fixtures/automation/automation_fixtures.h"

namespace {

using outside_scope::g_outside;
using outside_scope::g_watching;

TEST(PadReadHostMemory, ReadsWithARouteKeepNothingFromTheHeapCurrentAtTheCall) {
  char folder[] = "/tmp/kvr_pad_read_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string route = std::string(folder) + "/route.txt";
  // Several steps, so that the table needs memory of its own.
  ASSERT_TRUE(kvr::fixtures::automation::write_file(route, "frames 2 +A\nframes 2 +B\nframes 2 +X\nframes 2 +Y\n"));
  setenv("KVR_PORT_ROUTE", route.c_str(), 1);
  kvr_test::FakeGame game;
  // The fixture's sink keeps the lines it is given; this one keeps nothing.
  port::automation::set_log_sink([](int, const char*) {});
  PADInit();
  for (int read = 0; read < 10; ++read) {
    PADStatusRecord pads[4] = {};
    g_outside = 0;
    g_watching = true;
    port::read_pads(pads);
    g_watching = false;
    EXPECT_EQ(g_outside, 0) << "read " << read;
    ++game.now;
  }
  unsetenv("KVR_PORT_ROUTE");
  unlink(route.c_str());
  rmdir(folder);
}

}  // namespace
