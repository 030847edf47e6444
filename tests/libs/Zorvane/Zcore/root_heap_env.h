#pragma once
// The engine's root heap for a test program, built before its first test (its start-up lines kept
// off the output). A program registers it once:
//   const auto* const kHeap = ::testing::AddGlobalTestEnvironment(new kvr_test::RootHeapEnvironment);
#include <gtest/gtest.h>

#include "Zcore/ZCOExpHeap.h"

namespace kvr_test {

class RootHeapEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
  }
};

}  // namespace kvr_test
