// The audio task's start: registration is once per process, so it has a program of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/console/dsp/dsp.h"
#include "port/console/os/os_time.h"
#include "tests/port/console/dsp/fake_library.h"
#include "tests/port/console/dsp/fake_mixer.h"

namespace {

TEST(DspTaskStart, CommandsWaitForTheStartInterruptAbout1msAfterRegistration) {
  // When the tests are repeated in one process the task is already running, and the wait for its
  // start can't be observed again.
  if (DSPAudioTaskRunning() != 0) GTEST_SKIP() << "the task starts once per process";
  dsp_test::FakeMixer mixer;
  port::audio::set_dsp_mixer(&mixer);
  dsp_test::Library& library = dsp_test::Library::instance();
  const std::int64_t base = ar_test::FreshBase();
  // One yield comes before registration and one after it, both ahead of the start interrupt;
  // neither may reach the mixer.
  DSPTaskYield(1, 2, 3);
  DSPSetupCommandQueue(dsp_test::Library::request);
  DSPTaskYield(1, 2, 3);
  EXPECT_EQ(DSPAudioTaskRunning(), 0);
  OSTestSetCounter(base + 999'000);
  EXPECT_EQ(DSPAudioTaskRunning(), 0);
  {
    // DSPSendCommand spins until the task has started, so another thread must move the counter:
    // the first step reaches 1,049,000 ns, past the 1 ms mark. The block ends the ticker before
    // the counter is read or set again.
    dsp_test::Ticker ticker(base + 999'000, 50'000);
    const std::uint32_t words[3] = {0x83000000, 1, 2};
    EXPECT_EQ(DSPSendCommand(words, 3, nullptr), -1) << "no callback";
  }
  EXPECT_EQ(DSPAudioTaskRunning(), 1);
  EXPECT_GE(OSReadCounter(), base + 1'000'000) << "the command went out after the start interrupt";
  EXPECT_TRUE(mixer.take().empty()) << "a yield before the start sent no reset";
  ::testing::internal::CaptureStdout();
  DSPSetupCommandQueue(dsp_test::Library::request);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Already inited prior DSP task\n");
  // Leaves time for the reply's interrupt, in which the library's request handler records the
  // mail.
  OSTestSetCounter(OSReadCounter() + 1'000'000);
  EXPECT_EQ(library.takeReplies(), (std::vector<std::uint32_t>{0xF3558300}));
  port::audio::set_dsp_mixer(nullptr);
}

}  // namespace
