// The program ended while a stage's solid heap is current (the window closed with no picture for a
// while, mid-stage): what the exit handlers give back of the engine's heaps is not handed to that
// heap, which would refuse each block aloud. The game's operator new (ALONE: it replaces the
// process's).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "Zcore/ZCOHeap.h"
#include "platform/exit_codes.h"
#include "port/main.h"
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"
#include "tests/platform/test_support.h"

namespace {

std::string g_said_path;
int* g_stage_block = nullptr;

// Runs last: the refusals the heaps printed while the handlers ran, on stderr for the parent.
void count_refusals() {
  std::fflush(stdout);
  std::ifstream in(g_said_path);
  std::stringstream text;
  text << in.rdbuf();
  int refused = 0;
  for (std::size_t at = text.str().find("cannot free"); at != std::string::npos;
       at = text.str().find("cannot free", at + 1)) {
    ++refused;
  }
  std::fprintf(stderr, "refused frees: %d\n", refused);
}

// An exit handler that gives back a block the game made on the stage's heap.
void give_back_stage_block() { delete g_stage_block; }

[[noreturn]] void end_mid_stage() {
  std::fflush(stdout);
  if (std::freopen(g_said_path.c_str(), "w", stdout) == nullptr) std::abort();
  std::atexit(count_refusals);
  ZCOSolidHeap* const solid = makeSolidTestHeap(0x10000);
  if (solid == nullptr) std::abort();
  ZCOHeap::makeCurrentHeap(solid);
  g_stage_block = new int(7);
  std::atexit(give_back_stage_block);
  port::exit_in_order(0);
}

TEST(ExitOnAStageHeap, TheExitHandlersFreeNothingIntoTheStageHeap) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  platform::test::ScratchDir dir;
  g_said_path = dir / "said.txt";
  EXPECT_EXIT(end_mid_stage(), ::testing::ExitedWithCode(platform::host_exit_code(0)), "refused frees: 0\n");
}

}  // namespace
