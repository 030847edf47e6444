// The audio task's layer with a stand-in for the audio library's request handler: the set-up
// command and its reply, the ring of 16 commands, frame and reset commands. Every case finds the
// task running and leaves no command waiting for its reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/console/dsp/dsp.h"
#include "port/console/os/os_time.h"
#include "tests/port/console/dsp/fake_library.h"
#include "tests/port/console/dsp/fake_mixer.h"

namespace {

using Calls = std::vector<std::string>;
using Replies = std::vector<std::uint32_t>;

std::vector<int> gCompleted;  // written by the reply callbacks, read once the counter has settled
std::uint32_t Complete(std::uint32_t reply) {
  gCompleted.push_back(static_cast<int>(reply & 0xFF));
  return 0x1000 + (reply & 0xFF);
}

class DspTask : public ::testing::Test {
 protected:
  void SetUp() override {
    port::audio::set_dsp_mixer(&mixer);
    base = ar_test::FreshBase();
    // Registered once per process, by whichever case runs first; the start interrupt follows 1 ms
    // later.
    static const bool registered = [this] {
      DSPSetupCommandQueue(dsp_test::Library::request);
      OSTestSetCounter(base + 1'000'100);
      return true;
    }();
    ASSERT_TRUE(registered);
    ASSERT_EQ(DSPAudioTaskRunning(), 1);
    base = ar_test::FreshBase();
    library.clear();
    gCompleted.clear();
  }
  void TearDown() override { port::audio::set_dsp_mixer(nullptr); }

  dsp_test::FakeMixer mixer;
  dsp_test::Library& library = dsp_test::Library::instance();
  std::int64_t base = 0;
};

TEST_F(DspTask, TheSetUpCommandIsAnsweredWithF3558100) {
  {
    dsp_test::Ticker ticker(base, 50'000);
    EXPECT_EQ(DSPSendMixCommand(0x40, 0x80001000, 0, 0, 0x80002000), 0);
  }
  EXPECT_EQ(mixer.take(), (Calls{"setup 64 80001000 0 0 80002000"}));
  EXPECT_EQ(library.takeReplies(), (Replies{0xF3558100}));
}

TEST_F(DspTask, FifteenCommandsWaitAtMostAndRepliesMatchInOrder) {
  std::vector<std::int32_t> results;
  for (std::uint32_t i = 0; i < 16; ++i) {
    const std::uint32_t words[3] = {(0x8300u + i) << 16, 1, 2};
    results.push_back(DSPSendCommand(words, 3, Complete));
  }
  // Entry numbers 1 to 16 follow the write index around the ring; the 16th finds it full.
  ASSERT_GT(results[0], 0);
  for (int i = 1; i < 15; ++i) EXPECT_EQ(results[i], (results[0] - 1 + i) % 16 + 1) << "command " << i;
  EXPECT_EQ(results[15], 0) << "with 15 commands waiting";
  OSTestSetCounter(base + 100'100);
  std::vector<int> expected;
  for (int i = 0; i < 15; ++i) expected.push_back(i);
  EXPECT_EQ(gCompleted, expected);
  std::lock_guard<std::mutex> guard(library.lock);
  EXPECT_EQ(library.unmatched, (Replies{0xF355830F})) << "the 16th went out unregistered; its reply matches nothing";
}

TEST_F(DspTask, AReplyForAnotherTagLeavesTheRingUnchanged) {
  const std::uint32_t words[3] = {0x84AA0000, 1, 2};
  ASSERT_GT(DSPSendCommand(words, 3, Complete), 0);
  EXPECT_EQ(DSPHandleReply(0xF3559999), 0xF3559999u);
  EXPECT_TRUE(gCompleted.empty());
  OSTestSetCounter(base + 100'100);
  EXPECT_EQ(gCompleted, (std::vector<int>{0xAA}));
  EXPECT_EQ(library.takeReplies(), (Replies{0xF35584AA}));
}

TEST_F(DspTask, FrameAndResetCommands) {
  mixer.mask = 0x8000000000000001ull;
  EXPECT_EQ(DSPSendActivityMask(), -1);
  DSPTaskYield(5, 0x80001000, 0x80002000);
  EXPECT_EQ(mixer.take(), (Calls{"mix 8000000000000001", "reset 5 80001000 80002000 4000"}));
  OSTestSetCounter(base + 199'000);
  EXPECT_TRUE(library.takeReplies().empty()) << "a frame is answered after 200 us";
  OSTestSetCounter(base + 200'100);
  EXPECT_EQ(library.takeReplies(), (Replies{0xF355FF00}));
  std::lock_guard<std::mutex> guard(library.lock);
  EXPECT_EQ(library.frames, 1);
}

TEST(DspTaskDeathTest, AnUnknownMailFromTheDspStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::int64_t base = ar_test::FreshBase();
        DSPPostTaskMail(0x1234, 50'000'000);
        DSPReadMailFromDsp();  // leaves the payload first in the queue
        OSTestSetCounter(base + 50'000'100);
      },
      ::testing::ExitedWithCode(3), "__DSPHandler\\(\\): Unknown msg from DSP 0xF3551234 - task sync failed!");
}

}  // namespace
