// The island's archive path asked on the game thread while a stage's heap, which frees nothing, is
// current (the game's operators route into it; the root heap lives in the console memory).
#include <gtest/gtest.h>

#include <string>

#include "Isle/Isle.h"
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"
#include "tests/src/Map/isle_test_support.h"

namespace {

TEST(IslePaths, AskedWithAStagesHeapCurrentTheyGiveNothingBackToIt) {
  // Longer than a string holds in place: the path's own storage is taken and given back.
  const char* const settings[] = {"/data/an island archive in a far folder/isle.arc", ""};
  for (const char* setting : settings) {
    SCOPED_TRACE(setting);
    isletest::EnvScope env("KVR_PORT_ISLE", setting);
    ZCOSolidHeap* const stage = makeSolidTestHeap(0x1000);
    ASSERT_NE(stage, nullptr);
    std::size_t length = 0;
    const std::string said = saidOnHeap(stage, [&] { length = port::isle::archive_path().size(); });
    EXPECT_EQ(said.find("cannot free"), std::string::npos) << said;
    EXPECT_GT(length, 16u);
    destroySolidTestHeap(stage);
  }
}

}  // namespace
