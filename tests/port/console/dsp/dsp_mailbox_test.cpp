// The emulated DSP behind the mailbox, with no task registered: which word sequences run which
// mixer routine and which replies they mail back. Each case drains its mails, so the interrupts
// it raised find none later (and say so).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/console/dsp/dsp.h"
#include "port/console/os/os_interrupt.h"
#include "tests/port/console/dsp/fake_mixer.h"

namespace {

using Calls = std::vector<std::string>;
using Mails = std::vector<std::uint32_t>;

// Reads until the queue is empty. SetUp drops the result so that mails left by an earlier case
// don't show up in the next one's replies.
Mails DrainMails() {
  Mails mails;
  while (DSPHasMailForCpu() != 0) mails.push_back(DSPReadMailFromDsp());
  return mails;
}

class DspMailbox : public ::testing::Test {
 protected:
  // On the test's counter the raised interrupts wait until a later case moves it on.
  void SetUp() override {
    // Each fresh base lies at least 101 s after the previous one, so interrupts that earlier cases
    // left pending, such as those 1 s ahead, fall due here and not inside a case.
    ar_test::FreshBase();
    port::audio::set_dsp_mixer(&mixer);
    DrainMails();
  }
  // The mixer is a member of the fixture, so the global pointer to it must be cleared before the
  // fixture is destroyed.
  void TearDown() override { port::audio::set_dsp_mixer(nullptr); }
  dsp_test::FakeMixer mixer;
};

TEST_F(DspMailbox, CommandsRunTheirMixerRoutinesAndMailTheirReplies) {
  // The first word counts the words that follow, except that 0 announces a frame command with a
  // 64-bit mask, high half first. A reply carries the command's upper half: 0x81000040 sets up
  // 0x40 = 64 voices and is answered with 0xF3558100.
  const struct {
    const char* name;
    std::vector<std::uint32_t> words;
    Calls calls;
    Mails mails;
  } cases[] = {
      {"frame command", {0, 0x12345678, 0x9ABCDEF0}, {"mix 123456789abcdef0"}, {0xDCD10004, 0xF355FF00}},
      {"set-up", {5, 0x81000040, 0x80001000, 2, 3, 0x80002000}, {"setup 64 80001000 2 3 80002000"},
       {0xDCD10004, 0xF3558100}},
      {"set-up with 4 words: answered, not mixed", {4, 0x81000040, 1, 2, 3}, {}, {0xDCD10004, 0xF3558100}},
      {"reset: no reply", {3, 0x82054000, 0x80001000, 0x80002000}, {"reset 5 80001000 80002000 4000"}, {}},
      {"reset with 2 words: nothing", {2, 0x82054000, 1}, {}, {}},
      {"other command", {3, 0x83AB0000, 1, 2}, {}, {0xDCD10004, 0xF35583AB}},
      {"acknowledgement between commands is ignored", {0xCDD10001, 3, 0x83000000, 1, 2}, {},
       {0xDCD10004, 0xF3558300}},
      {"acknowledgement inside a command is a word", {3, 0x83000000, 0xCDD10001, 2}, {}, {0xDCD10004, 0xF3558300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::uint32_t word : c.words) DSPSendMailToDsp(word);
    EXPECT_EQ(mixer.take(), c.calls);
    EXPECT_EQ(DrainMails(), c.mails);
  }
  EXPECT_EQ(DSPReadMailFromDsp(), 0u) << "an empty queue reads 0";
}

TEST_F(DspMailbox, ALongCommandKeepsSixteenWordsAndWaitsForAll) {
  DSPSendMailToDsp(20);
  // Sends 0x81000010 and then 1 to 18, which is 19 of the 20 announced words.
  for (std::uint32_t i = 0; i < 19; ++i) DSPSendMailToDsp(i == 0 ? 0x81000010 : i);
  EXPECT_TRUE(mixer.take().empty());
  EXPECT_TRUE(DrainMails().empty()) << "still waiting for the 20th word";
  DSPSendMailToDsp(19);
  EXPECT_EQ(mixer.take(), (Calls{"setup 16 1 2 3 4"}));
  EXPECT_EQ(DrainMails(), (Mails{0xDCD10004, 0xF3558100}));
}

TEST_F(DspMailbox, AFullMailQueueGrowsInsteadOfDroppingMails) {
  // The counter stands still, so no interrupt falls due during the loop, yet the mails can be read
  // at once. Each post queues two: for i = 199, 0xDCD10004 and 0xF35500C7.
  for (std::uint16_t i = 0; i < 200; ++i) DSPPostTaskMail(i, 1'000'000'000);
  const Mails mails = DrainMails();
  ASSERT_EQ(mails.size(), 400u);
  for (std::uint32_t i = 0; i < 200; ++i) {
    ASSERT_EQ(mails[2 * i], 0xDCD10004u) << "mail " << 2 * i;
    ASSERT_EQ(mails[2 * i + 1], 0xF3550000u | i) << "mail " << 2 * i + 1;
  }
}

void RunHandler(void*) { __DSPHandler(); }

TEST_F(DspMailbox, AnInterruptWithoutAMailReturnsInsteadOfWaiting) {
  const std::int64_t base = ar_test::FreshBase();
  ::testing::internal::CaptureStderr();
  OSPostOneShotInterrupt(RunHandler, nullptr, 0);
  // Setting the counter returns once the timer thread has settled, so the handler's message is
  // complete before the capture is read.
  OSTestSetCounter(base + 1'000);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[port] __DSPHandler: no mail from the DSP is waiting; the interrupt is ignored\n");
}

}  // namespace
