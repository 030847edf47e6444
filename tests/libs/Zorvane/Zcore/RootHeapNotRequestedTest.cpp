// A file that does not ask for the root heap runs without one, even where CI's trees merge it into
// one program with a file that asks (RootHeapRequestTest.cpp): unless the run also selects that
// file (the merged program run by hand, with no KVR_TEST_SOURCES, selects them all).
#include <gtest/gtest.h>

#include <cstdlib>

#include "Zcore/ZCOHeap.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace {

TEST(RootHeapNotRequested, RunsWithoutTheRootHeap) {
  const bool wanted = kvr_test::RootHeapWanted(kvr_test::RequestedRootHeapEnvironment::askers(),
                                               std::getenv("KVR_TEST_SOURCES"));
  EXPECT_EQ(ZCOHeap::rootHeap() != nullptr, wanted) << (wanted ? "wanted" : "not wanted");
}

}  // namespace
