// Requests made before the audio disc thread exists, and stopping an audio thread never started.
#include <gtest/gtest.h>

#include "Zsound/ZSIAudioThread.h"
#include "Zsound/ZSIDiscLoader.h"
#include "tests/libs/Zorvane/Zsound/zsound_env.h"

namespace {

// Makes requests in a process where no test calls startAudioThreads, so each call must come back
// by itself with a refusal.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new zsound_test::Environment);

bool gCalled = false;

TEST(AudioDiscBeforeStart, RequestsAreRefusedAndNobodyWaitsForEver) {
  // Neither 0 nor -1, so that a write to the result word by a refused request would show.
  std::int32_t result = 42;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(requestLoadToMemory(1, "/Seq/a.bms", nullptr, 0, 0, &result, [](std::uint32_t) { gCalled = true; }));
  EXPECT_FALSE(requestMarker(2, &result, [](std::uint32_t) { gCalled = true; }));
  std::uint8_t buffer[16];
  // The buffer is a real one here, so the zero cannot come from a null address.
  EXPECT_EQ(loadFileSync("/Seq/a.bms", buffer), 0u) << "returns instead of waiting for a thread that never runs";
  const std::string report = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(report.find("audio disc: load refused: the audio disc thread is not running\n"), std::string::npos)
      << report;
  EXPECT_EQ(result, 42);
  EXPECT_FALSE(gCalled);
}

TEST(AudioThreadBeforeStart, StoppingItDoesNothing) {
  // Must return without waiting for a thread to finish.
  stopAudioThread();
  EXPECT_FALSE(audioThreadRunning());
}

}  // namespace
