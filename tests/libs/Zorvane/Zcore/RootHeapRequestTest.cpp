// A file that asks for the root heap finds it built; which runs build it (RootHeapNotRequestedTest.cpp,
// in the same program in CI's trees, must not get it).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Zcore/ZCOHeap.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace {

KVR_TEST_ROOT_HEAP();
// A second request (another file of a unity batch) registers no second environment.
KVR_TEST_ROOT_HEAP();

TEST(RootHeapRequest, FindsTheRootHeap) {
  ASSERT_NE(ZCOHeap::rootHeap(), nullptr);
  const auto& askers = kvr_test::RequestedRootHeapEnvironment::askers();
  EXPECT_EQ(std::count(askers.begin(), askers.end(), std::string(__FILE__)), 2);
}

// A request from a header would name the header, which no run selects.
TEST(RootHeapRequest, RefusesARequestFromAHeader) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(kvr_test::RequestRootHeap("/clone/tests/a/stage.h"), "stage.h asks for the root heap");
}

TEST(RootHeapRequest, WantedOnlyWhenTheRunSelectsAFileThatAsked) {
  const std::vector<std::string> askers = {"/clone/tests/a/asks_test.cpp", "/clone/tests/b/too_test.cpp"};
  const struct {
    const char* sources;
    std::vector<std::string> askers;
    bool wanted;
  } cases[] = {
      {nullptr, askers, true},  // no selection: every file
      {nullptr, {}, false},
      {"tests/a/asks_test.cpp", askers, true},
      {"tests/a/other_test.cpp:tests/b/too_test.cpp", askers, true},
      {"tests/a/other_test.cpp", askers, false},
      {"a/asks_test.cpp", {"/clone/tests/a/my_asks_test.cpp"}, false},  // whole names only
      {"", askers, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kvr_test::RootHeapWanted(c.askers, c.sources), c.wanted) << (c.sources ? c.sources : "(none)");
  }
}

}  // namespace
