// Present pacing on an injected clock, and the log sink's report of a fatal error.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/presentation.h"

namespace {

// A counter of 1 MHz that advances only when the pacer sleeps or spins, and by the test.
class FakeClock final : public port::PacingClock {
 public:
  std::int64_t now() override { return m_now; }
  std::int64_t frequency() override { return 1'000'000; }
  void sleep_until(std::int64_t counter) override {
    sleeps.push_back(counter);
    if (counter > m_now) m_now = counter;
  }
  void spin_pause() override { m_now += 10; }
  void advance_ms(double ms) { m_now += static_cast<std::int64_t>(ms * 1000); }
  void set_ms(double ms) { m_now = static_cast<std::int64_t>(ms * 1000); }
  std::vector<std::int64_t> sleeps;

 private:
  std::int64_t m_now = 1'000'000;
};

std::int64_t ticks(double ms) { return static_cast<std::int64_t>(ms * 1000); }

// One frame: arrives `arrive_ms` after its slot, presents `present_ms` after the pacing returned.
std::int64_t frame(port::PresentPacer& pacer, FakeClock& clock, double slot_ms, double arrive_ms,
                   double present_ms = 0.0, double period_ms = 0.0) {
  clock.set_ms(slot_ms + arrive_ms);
  const std::int64_t returned = pacer.before_present(ticks(slot_ms), period_ms);
  clock.advance_ms(present_ms);
  pacer.after_present();
  return returned;
}

TEST(PresentPacing, UntaggedFramesAreNeverHeld) {
  FakeClock clock;
  port::PresentPacer pacer(clock, {});
  const std::int64_t before = clock.now();
  EXPECT_EQ(before, pacer.before_present(0, 0.0));
  pacer.after_present();
  EXPECT_EQ(0, pacer.sample_count());
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST(PresentPacing, FirstDelayAndTheCapOfLongPeriods) {
  FakeClock clock;
  port::PresentPacer pacer(clock, {});
  // Before the first percentile: min(2.0 + 0.5, cap).
  const std::int64_t returned = frame(pacer, clock, 100.0, 0.0);
  EXPECT_DOUBLE_EQ(2.5, pacer.last_delay_ms());
  EXPECT_GE(returned, ticks(102.5));
  EXPECT_LT(returned, ticks(102.5) + 20);
  // The timer wait ends 0.4 ms before the target; the spin does the rest.
  ASSERT_EQ(1u, clock.sleeps.size());
  EXPECT_EQ(ticks(102.1), clock.sleeps[0]);
  // A display period of 200 ms caps the delay at 800 / 200 = 4 ms.
  port::PresentPacer slow(clock, {});
  for (int i = 0; i < 16; ++i) frame(slow, clock, 1000.0 + i * 200, 30.0, 0.0, 200.0);
  frame(slow, clock, 5000.0, 0.0, 0.0, 200.0);
  EXPECT_DOUBLE_EQ(4.0, slow.last_delay_ms());
  frame(slow, clock, 6000.0, 0.0, 0.0, 16.0);
  EXPECT_DOUBLE_EQ(8.0, slow.last_delay_ms());
}

TEST(PresentPacing, NinetiethPercentileEverySixteenPresents) {
  FakeClock clock;
  port::PresentPacer pacer(clock, {});
  // Frames arrive 5.1, 5.2 ... 6.6 ms after their slots, past their targets: not held, and ready
  // on arrival.
  for (int i = 1; i <= 15; ++i) frame(pacer, clock, 1000.0 * i, 0.1 * i + 5.0);
  EXPECT_DOUBLE_EQ(2.0, pacer.p90_ms()) << "no estimate before the 16th present";
  frame(pacer, clock, 16000.0, 1.6 + 5.0);
  // Sorted 5.1 .. 6.6; index floor(16 * 9 / 10) = 14: 6.5.
  EXPECT_NEAR(6.5, pacer.p90_ms(), 1e-9);
  frame(pacer, clock, 17000.0, 0.0);
  EXPECT_DOUBLE_EQ(7.0, pacer.last_delay_ms());
}

TEST(PresentPacing, SlowPresentsCountAsReadyLate) {
  FakeClock clock;
  port::PresentPacer pacer(clock, {});
  // Each frame arrives on its slot, but the present after the pacing takes 5 ms: it was ready
  // only 0.4 ms before the present returned.
  for (int i = 1; i <= 16; ++i) frame(pacer, clock, 1000.0 * i, 0.0, 5.0);
  // Ready = return (slot + 2.5 ms + spin) + 5 ms - 0.4 ms.
  EXPECT_NEAR(7.1, pacer.p90_ms(), 0.05);
}

TEST(PresentPacing, FixedDelayAndTargetsOutOfReach) {
  FakeClock clock;
  port::PresentPacer pacer(clock, {0.0, false});
  EXPECT_EQ(ticks(100.0), frame(pacer, clock, 100.0, 0.0));
  EXPECT_TRUE(clock.sleeps.empty());
  port::PresentPacer measured(clock, {-1.0, false});
  // A slot 150 ms ahead is more than 100 ms away: not waited for.
  clock.set_ms(1000.0);
  EXPECT_EQ(ticks(1000.0), measured.before_present(ticks(1150.0), 0.0));
  // A target already past is not waited for either.
  clock.set_ms(1000.0);
  EXPECT_EQ(ticks(1000.0), measured.before_present(ticks(900.0), 0.0));
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST(PresentLog, PrintsTheFrameLine) {
  FakeClock clock;
  port::PresentPacer pacer(clock, {-1.0, true});
  testing::internal::CaptureStderr();
  frame(pacer, clock, 100.0, 1.0);
  const std::string line = testing::internal::GetCapturedStderr();
  EXPECT_EQ(0u, line.find("[present] 102.500 slot 100.000 arrived +1.000 presented +2.500 (delay 2.50)\n"))
      << line;
}

TEST(LogSink, DisplayListBytes) {
  std::vector<std::uint8_t> list(40);
  for (std::size_t i = 0; i < list.size(); ++i) list[i] = static_cast<std::uint8_t>(i);
  const std::string text = port::format_display_list_bytes(list.data(), 40);
  EXPECT_EQ(0u, text.find("  0000: 00 01 02 "));
  EXPECT_NE(std::string::npos, text.find("\n  0020: 20 21 22 23 24 25 26 27 \n"));
  std::vector<std::uint8_t> big(4096);
  const std::string capped = port::format_display_list_bytes(big.data(), 4096);
  EXPECT_EQ(32, std::count(capped.begin(), capped.end(), '\n'));
}

TEST(LogSinkDeathTest, FatalReportsTheDisplayListAndAborts) {
  static const std::uint8_t list[] = {0x61, 0x00, 0x00, 0x00, 0x10};
  EXPECT_DEATH(
      {
        port::set_display_list_in_progress(list, sizeof list);
        port::nimbus_log_callback(4, "nimbus::gpu", "device lost: boom", 17);
      },
      "\\[nimbus FATAL: nimbus::gpu\\] device lost: boom(.|\n)*"
      "\\[nimbus FATAL: nimbus::gpu\\] device lost: boom(.|\n)*"
      "\\[port\\] display list being processed: 0x[0-9a-f]+, 5 bytes\n  0000: 61 00 00 00 10 \n"
      "\\[port\\] game main thread at the time:");
}

TEST(LogSink, LowerLevelsGoToTheirStreams) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  port::nimbus_log_callback(1, "nimbus::window", "hello world", 5);
  port::nimbus_log_callback(3, "nimbus::gpu", "bad", 3);
  EXPECT_EQ("[nimbus INFO: nimbus::window] hello\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ("[nimbus ERROR: nimbus::gpu] bad\n", testing::internal::GetCapturedStderr());
}

}  // namespace
