// The whole engine path from sequence byte code to samples: the render tool's demo song through
// the sequencer, banks, channels, DSP voices and the DSP mixer emulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/seq_render/seq_render.h"

namespace {

TEST(SeqRender, TheDemoSongRendersToTheSameSamplesEveryTime) {
  ::testing::internal::CaptureStdout();
  const seq_render::Song song = seq_render::demo_song();
  // Both renders run in one process, so state left behind by the first would show as a difference
  // in the second.
  const seq_render::Result first = seq_render::render(song, 10.0);
  const seq_render::Result second = seq_render::render(song, 10.0);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(first.error, "");
  EXPECT_TRUE(first.sequenceEnded);
  // Ten seconds at 32000 samples per second and 560 samples per frame would be 571 frames.
  EXPECT_LT(first.dspFrames, 10u * 32000 / 560) << "it stops once the sequence and its voices have ended";
  std::int16_t peakLeft = 0, peakRight = 0;
  std::size_t differ = 0;
  // Samples alternate left and right, so each step takes one pair.
  for (std::size_t i = 0; i + 1 < first.samples.size(); i += 2) {
    peakLeft = std::max<std::int16_t>(peakLeft, static_cast<std::int16_t>(std::abs(first.samples[i])));
    peakRight = std::max<std::int16_t>(peakRight, static_cast<std::int16_t>(std::abs(first.samples[i + 1])));
    differ += first.samples[i] != first.samples[i + 1];
  }
  EXPECT_GT(peakLeft, 1000);
  EXPECT_GT(peakRight, 1000);
  // A quarter of the sample count is half of the pairs.
  EXPECT_GT(differ, first.samples.size() / 4) << "the tracks are panned apart";
  EXPECT_EQ(first.samples, second.samples) << "a second render starts from a clean engine";
  const char* tmp = std::getenv("KVR_PORT_TEST_TMP");
  const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/seq_render_demo.wav";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::uint64_t sum = seq_render::write_wav(path, first.samples);
  // Comparing two renders proves repeatability alone; the fixed checksum also catches a change
  // that alters both in the same way.
  EXPECT_EQ(sum, 0xfe7568f33eb055f2ull) << std::hex << "WAV checksum " << sum << " (kvr_seq_render prints it too)";
  std::filesystem::remove(path);
}

}  // namespace
