// A file that does not ask for the root heap runs without one, even where CI's trees merge it into
// one program with a file that asks (RootHeapRequestTest.cpp).
#include <gtest/gtest.h>

#include "Zcore/ZCOHeap.h"

namespace {

TEST(RootHeapNotRequested, RunsWithoutTheRootHeap) { EXPECT_EQ(ZCOHeap::rootHeap(), nullptr); }

}  // namespace
