// The audio task's layer with a stand-in for the audio library's request handler: start-up,
// the set-up command and its reply, the ring of 16 commands, frame and reset commands.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "port/console/dsp/dsp.h"
#include "port/console/os/os_time.h"
#include "tests/port/console/dsp/fake_mixer.h"

namespace {

using Calls = std::vector<std::string>;

// What the library's handler saw, in interrupt context on the timer thread.
struct Library {
  std::mutex lock;
  std::vector<std::uint32_t> replies;
  std::vector<std::uint32_t> unmatched;  // results of DSPHandleReply that returned the mail
  int frames = 0;
};
Library gLibrary;

// The audio library's request handler, as the audio subsystem will provide it.
void LibraryRequest(DSPTaskRecord*) {
  if (DSPHasMailForCpu() == 0) return;
  const std::uint32_t mail = DSPReadMailFromDsp();
  std::lock_guard<std::mutex> guard(gLibrary.lock);
  gLibrary.replies.push_back(mail);
  if (mail >> 16 != kDSPAudioTaskTag) return;
  if ((mail & 0xFF00) == 0xFF00) {
    ++gLibrary.frames;
    return;
  }
  const std::uint32_t result = DSPHandleReply(mail);
  if (result == mail) gLibrary.unmatched.push_back(mail);
}

std::vector<std::uint32_t> TakeReplies() {
  std::lock_guard<std::mutex> guard(gLibrary.lock);
  std::vector<std::uint32_t> out;
  out.swap(gLibrary.replies);
  return out;
}

std::vector<int> gCompleted;
std::uint32_t Complete(std::uint32_t reply) {
  gCompleted.push_back(static_cast<int>(reply & 0xFF));
  return 0x1000 + (reply & 0xFF);
}

class DspTask : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { port::audio::set_dsp_mixer(&sMixer); }
  static dsp_test::FakeMixer sMixer;
};
dsp_test::FakeMixer DspTask::sMixer;

// Runs first (the task is registered once per process).
TEST_F(DspTask, A_CommandsWaitForTheStartInterruptAbout1msAfterRegistration) {
  const std::int64_t base = ar_test::FreshBase();
  DSPTaskYield(1, 2, 3);
  DSPSetupCommandQueue(LibraryRequest);
  DSPTaskYield(1, 2, 3);
  EXPECT_EQ(DSPAudioTaskRunning(), 0);
  OSTestSetCounter(base + 999'000);
  EXPECT_EQ(DSPAudioTaskRunning(), 0);
  {
    dsp_test::Ticker ticker(base + 999'000, 50'000);
    const std::uint32_t words[3] = {0x83000000, 1, 2};
    EXPECT_EQ(DSPSendCommand(words, 3, nullptr), -1) << "no callback";
  }
  EXPECT_EQ(DSPAudioTaskRunning(), 1);
  EXPECT_GE(OSReadCounter(), base + 1'000'000) << "the command went out after the start interrupt";
  EXPECT_TRUE(sMixer.take().empty()) << "a yield before the start sent no reset";
  ::testing::internal::CaptureStdout();
  DSPSetupCommandQueue(LibraryRequest);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Already inited prior DSP task\n");
  OSTestSetCounter(OSReadCounter() + 1'000'000);
  TakeReplies();
}

TEST_F(DspTask, B_TheSetUpCommandIsAnsweredWithF3558100) {
  const std::int64_t base = ar_test::FreshBase();
  {
    dsp_test::Ticker ticker(base, 50'000);
    EXPECT_EQ(DSPSendMixCommand(0x40, 0x80001000, 0, 0, 0x80002000), 0);
  }
  EXPECT_EQ(sMixer.take(), (Calls{"setup 64 80001000 0 0 80002000"}));
  EXPECT_EQ(TakeReplies(), (std::vector<std::uint32_t>{0xF3558100}));
}

TEST_F(DspTask, C_FifteenCommandsWaitAtMostAndRepliesMatchInOrder) {
  const std::int64_t base = ar_test::FreshBase();
  gCompleted.clear();
  {
    std::lock_guard<std::mutex> guard(gLibrary.lock);
    gLibrary.unmatched.clear();  // the earlier commands without a callback
  }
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
  std::lock_guard<std::mutex> guard(gLibrary.lock);
  EXPECT_EQ(gLibrary.unmatched, (std::vector<std::uint32_t>{0xF355830F}))
      << "the 16th went out unregistered; its reply matches nothing";
  gLibrary.unmatched.clear();
  gLibrary.replies.clear();
}

TEST_F(DspTask, D_AReplyForAnotherTagLeavesTheRingUnchanged) {
  const std::int64_t base = ar_test::FreshBase();
  gCompleted.clear();
  const std::uint32_t words[3] = {0x84AA0000, 1, 2};
  ASSERT_GT(DSPSendCommand(words, 3, Complete), 0);
  EXPECT_EQ(DSPHandleReply(0xF3559999), 0xF3559999u);
  EXPECT_TRUE(gCompleted.empty());
  OSTestSetCounter(base + 100'100);
  EXPECT_EQ(gCompleted, (std::vector<int>{0xAA}));
  EXPECT_EQ(TakeReplies(), (std::vector<std::uint32_t>{0xF35584AA}));
}

TEST_F(DspTask, E_FrameAndResetCommands) {
  const std::int64_t base = ar_test::FreshBase();
  sMixer.mask = 0x8000000000000001ull;
  EXPECT_EQ(DSPSendActivityMask(), -1);
  DSPTaskYield(5, 0x80001000, 0x80002000);
  EXPECT_EQ(sMixer.take(), (Calls{"mix 8000000000000001", "reset 5 80001000 80002000 4000"}));
  OSTestSetCounter(base + 199'000);
  EXPECT_TRUE(TakeReplies().empty()) << "a frame is answered after 200 us";
  OSTestSetCounter(base + 200'100);
  EXPECT_EQ(TakeReplies(), (std::vector<std::uint32_t>{0xF355FF00}));
  std::lock_guard<std::mutex> guard(gLibrary.lock);
  EXPECT_EQ(gLibrary.frames, 1);
}

TEST(DspTaskDeathTest, AnUnknownMailFromTheDspStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        DSPPostTaskMail(0x1234, 50'000'000);
        DSPReadMailFromDsp();  // leaves the payload first in the queue
        std::this_thread::sleep_for(std::chrono::seconds(2));
      },
      ::testing::ExitedWithCode(3), "__DSPHandler\\(\\): Unknown msg from DSP 0xF3551234 - task sync failed!");
}

}  // namespace
