// The presenting thread's look at the display rate: it runs beside the game thread, so it must
// read what the game thread worked out, never the clock, its settings or the window system.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "port/interp.h"
#include "port/presentation.h"

namespace {

std::atomic<int> g_off_thread_calls{0};
std::atomic<std::uint64_t> g_tick{0};
std::thread::id g_game_thread;

void note_thread() {
  if (std::this_thread::get_id() != g_game_thread) ++g_off_thread_calls;
}

TEST(InterpThreads, ThePresentingThreadReadsThePeriodTheGameThreadWorkedOut) {
  g_game_thread = std::this_thread::get_id();
  g_off_thread_calls = 0;
  port::interp::Environment env = port::interp::still_environment();
  // Each read of the monitor cache finds it stale, so every period asks the window system again.
  env.tick_ms = [] { return g_tick += 5000; };
  env.query_monitor_hz = [] { return note_thread(), 144.0; };
  env.rate_override = [] { return note_thread(), port::interp::kRateFromSetting; };
  env.setting_rate = [] { return note_thread(), std::int32_t{144}; };
  env.setting_vsync = [] { return note_thread(), false; };
  port::interp::replace_clock(std::move(env));

  const double period = port::interp::display_period_ms();
  ASSERT_NEAR(period, 1000.0 / 144.0, 1e-9);
  double seen = -1.0;
  std::thread presenting([&seen] {
    port::present_pacing_callback(0);  // no tag: returns at once, after reading the period
    seen = port::interp::published_display_period_ms();
  });
  presenting.join();
  EXPECT_EQ(g_off_thread_calls.load(), 0);
  EXPECT_DOUBLE_EQ(seen, period);

  // The program clock goes back to one that reads nothing of this test.
  port::interp::replace_clock(port::interp::still_environment());
}

}  // namespace
