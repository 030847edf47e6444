// The display rate in force, the display period, the monitor cache, the logic-state clock and
// the pacing of display frames between 30 Hz logic frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <numeric>
#include <string>

#include "port/interp.h"
#include "port/interp_test_display.h"
#include "tests/port/interp/display_harness.h"

namespace {

using port::interp::Clock;
using port::interp::Environment;

constexpr std::int64_t kMs = 1'000'000;  // test-clock ticks are nanoseconds

// A clock on a test time with the given KVR_PORT_FPS text and frame_rate setting.
struct TestClock {
  std::int64_t now = 0;
  std::uint64_t tick = 0;
  double monitor = 60.0;
  std::int32_t setting = 30;
  bool vsync = false;
  const char* fps = nullptr;
  int redraws = 0;
  Clock make(port::interp::Switches switches = {}) {
    Environment env = port::interp::still_environment();
    env.now = [this] { return now; };
    env.tick_ms = [this] { return tick; };
    env.query_monitor_hz = [this] { return monitor; };
    env.setting_rate = [this] { return setting; };
    env.setting_vsync = [this] { return vsync; };
    env.rate_override = [this] { return port::interp::parse_rate(fps); };
    env.redraw = [this] { return ++redraws, true; };
    env.switches = switches;
    return Clock(std::move(env));
  }
};

TEST(InterpRate, TheRateInForceComesFromTheVariableOrTheSetting) {
  struct Case {
    const char* fps;
    std::int32_t setting;
    std::int32_t rate;
    bool overridden;
  } cases[] = {
      {"10", 60, 30, true},          {"5000", 60, 1000, true},   {"Display", 60, -1, true},
      {"DISPLAY", 30, -1, true},     {"unlimited", 30, 0, true}, {"144", 30, 144, true},
      {nullptr, 120, 120, false},    {"", -1, -1, false},        {"junk", 60, 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps != nullptr ? c.fps : "(unset)");
    TestClock t;
    t.fps = c.fps;
    t.setting = c.setting;
    Clock clock = t.make();
    EXPECT_EQ(clock.target_fps(), c.rate);
    EXPECT_EQ(clock.fps_overridden(), c.overridden);
  }
}

// A blending switch is off only when its value starts with '0'; unset or any other value leaves it on.
TEST(InterpSwitches, OnlyAValueStartingWithZeroTurnsABlendingOff) {
  const char* const name = "KVR_PORT_INTERP_TEST_SWITCH";
  ::unsetenv(name);
  EXPECT_FALSE(port::interp::env_switch_off(name)) << "unset";
  const struct {
    const char* value;
    bool off;
  } cases[] = {{"0", true}, {"00", true}, {"0ff", true}, {"1", false}, {"", false}, {"off", false}, {" 0", false}};
  for (const auto& c : cases) {
    ::setenv(name, c.value, 1);
    EXPECT_EQ(port::interp::env_switch_off(name), c.off) << "'" << c.value << "'";
  }
  ::unsetenv(name);
}

TEST(InterpRate, DisplayPeriods) {
  struct Case {
    std::int32_t setting;
    double monitor;
    bool vsync;
    double period_ms;
  } cases[] = {
      {60, 59.94, false, 16.683},  // 59.94 Hz panels and their multiples
      {120, 60, false, 8.342},     {144, 144, false, 6.944}, {30, 60, false, 33.333},
      {0, 60, true, 16.667},       // VSync caps unlimited at the monitor
      {0, 60, false, 0.0},         {-1, 165, false, 6.061},  {144, 60, true, 16.667},
      {1000, 240, false, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    TestClock t;
    t.setting = c.setting;
    t.monitor = c.monitor;
    t.vsync = c.vsync;
    Clock clock = t.make();
    EXPECT_NEAR(clock.display_period_ms(), c.period_ms, 0.0005);
    EXPECT_NEAR(clock.display_hz(), c.period_ms > 0 ? 1000.0 / c.period_ms : 0.0, 0.05);
  }
}

// The monitor is asked again only every two seconds, and a mode below 30 Hz is no rate to pace by.
TEST(InterpRate, TheMonitorCacheKeepsSixtyForATwentyFourHertzMode) {
  TestClock t;
  t.monitor = 24.0;
  Clock clock = t.make();
  EXPECT_EQ(clock.monitor_hz(), 60.0);
  t.monitor = 144.0;
  t.tick = 1500;
  EXPECT_EQ(clock.monitor_hz(), 60.0);  // within 2000 ms of the last read
  t.tick = 2100;
  EXPECT_EQ(clock.monitor_hz(), 144.0);
  t.monitor = 24.0;
  t.tick = 5000;
  EXPECT_EQ(clock.monitor_hz(), 144.0);
}

// Logic frames at a given spacing of retraces: the logic period follows spacings between 10 and
// 120 ms and ignores a 150 ms hitch.
TEST(InterpClock, TheLogicPeriodFollowsRetracesOnlyInsideItsRange) {
  TestClock t;
  t.setting = 60;
  Clock clock = t.make();
  clock.on_retrace(0);  // no logic frame yet: nothing
  EXPECT_FALSE(clock.armed());
  std::int64_t time = 0;
  auto logic_frame = [&](std::int64_t spacing) {
    clock.mark_logic_state();
    clock.begin_logic_draw(nullptr, nullptr);
    clock.end_logic_draw();
    time += spacing;
    clock.on_retrace(time);
  };
  logic_frame(0);
  EXPECT_TRUE(clock.armed());
  const double initial = clock.logic_period_ms();
  EXPECT_DOUBLE_EQ(initial, 33.3667);
  logic_frame(150 * kMs);
  EXPECT_DOUBLE_EQ(clock.logic_period_ms(), initial);
  logic_frame(9 * kMs);
  EXPECT_DOUBLE_EQ(clock.logic_period_ms(), initial);
  logic_frame(40 * kMs);
  EXPECT_NEAR(clock.logic_period_ms(), initial + 0.25 * (40.0 - initial), 1e-9);
  // A retrace without a new logic state changes nothing, so alpha keeps growing.
  const std::uint32_t from = clock.from_state();
  clock.on_retrace(time + 16 * kMs);
  EXPECT_EQ(clock.from_state(), from);
}

// alpha is (t - from time) / logic period, held to 0..1; at the logic rate nothing is captured
// and no display frame is allowed.
TEST(InterpClock, AlphaAndTheLogicRate) {
  for (const std::int32_t rate : {30, 60}) {
    SCOPED_TRACE(rate);
    TestClock t;
    t.setting = rate;
    Clock clock = t.make();
    const float view[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const float proj[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -1, 0}};
    for (int i = 0; i < 2; ++i) {
      clock.mark_logic_state();
      clock.begin_logic_draw(view, proj);
      EXPECT_EQ(clock.capturing(), rate != 30);
      clock.end_logic_draw();
      EXPECT_FALSE(clock.capturing());
    }
    clock.on_retrace(100 * kMs);
    EXPECT_EQ(clock.display_frames_allowed(), rate != 30);
    if (rate == 30) continue;
    struct Point {
      std::int64_t t;
      float alpha;
    } points[] = {{90 * kMs, 0.0f}, {100 * kMs, 0.0f}, {100 * kMs + 16683500, 0.5f}, {140 * kMs, 1.0f}};
    for (const Point& p : points) {
      EXPECT_TRUE(clock.draw_display_frame(p.t, false));
      EXPECT_NEAR(clock.display_alpha(), p.alpha, 1e-4f);
      EXPECT_FALSE(clock.in_display_frame());
    }
  }
}

// Display frames stop when the last logic state is 200 ms old or fast forward runs.
TEST(InterpClock, DisplayFramesWaitForFreshLogicStates) {
  TestClock t;
  t.setting = 144;
  Clock clock = t.make();
  clock.mark_logic_state();
  clock.on_retrace(0);
  EXPECT_TRUE(clock.display_frames_allowed());
  t.now = 199 * kMs;
  EXPECT_TRUE(clock.display_frames_allowed());
  t.now = 200 * kMs;
  EXPECT_FALSE(clock.display_frames_allowed());
}

// Deadlines: one period on after a present, from its end when the present ran late; the hold
// before a present and what fits before the retrace.
TEST(InterpClock, DeadlinesHoldsAndFits) {
  TestClock t;
  t.setting = 144;
  Clock clock = t.make();
  const std::int64_t period = 6'944'444;
  clock.set_deadline(100 * kMs);
  clock.after_present(100 * kMs, 101 * kMs);
  EXPECT_NEAR(static_cast<double>(clock.next_display_deadline()), 100.0 * kMs + period, 2.0);
  clock.after_present(110 * kMs, 120 * kMs);  // late: the deadline lay before the end
  EXPECT_NEAR(static_cast<double>(clock.next_display_deadline()), 120.0 * kMs + period, 2.0);
  // The peak took the 10 ms present and decays by 3 % per present: 9.7; the hold adds 1.2 ms and
  // the 2 ms margin.
  clock.after_present(0, 1 * kMs);
  const double peak = 0.97 * 10.0;
  EXPECT_NEAR(static_cast<double>(clock.present_hold_ticks()), (peak + 3.2) * kMs, 10.0);
  EXPECT_TRUE(clock.fits_before(0, static_cast<std::int64_t>((peak + 1.01) * kMs)));
  EXPECT_FALSE(clock.fits_before(0, static_cast<std::int64_t>((peak + 0.99) * kMs)));
  EXPECT_TRUE(clock.near_deadline(0, 3 * kMs));
  EXPECT_FALSE(clock.near_deadline(0, 4 * kMs));
}

// ---- Presented frames on the test clock ----

struct Steps {
  double mean_ms, spread_ms;        // presentation times
  double mean_step, spread_step;    // marker movement per display frame
};

Steps steps_of(const std::vector<interp_test::Presented>& frames, std::size_t skip) {
  std::vector<double> dt, dx;
  for (std::size_t i = skip + 1; i < frames.size(); ++i) {
    dt.push_back(static_cast<double>(frames[i].time - frames[i - 1].time) / kMs);
    dx.push_back(frames[i].eye_x - frames[i - 1].eye_x);
  }
  auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); };
  auto spread = [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
  };
  return {mean(dt), spread(dt), mean(dx), spread(dx)};
}

// At the logic rate every presented frame is a logic frame, and nothing is redrawn.
TEST(InterpPacing, RateThirtyPresentsLogicFramesOnly) {
  interp_test::SimulatedDisplay display(30, 60.0);
  display.run(20);
  ASSERT_EQ(display.frames.size(), 20u);
  for (const auto& f : display.frames) EXPECT_TRUE(f.logic);
}

// An eye at constant speed shows even steps in time and in position on every display grid, the
// logic frames' own pictures included: what the display sees is a straight line.
TEST(InterpPacing, ConstantSpeedGivesEvenSteps) {
  struct Case {
    std::int32_t rate;
    double monitor;
    double frames_per_logic;  // display frames per logic frame
  } cases[] = {{60, 59.94, 2.0}, {120, 119.88, 4.0}, {144, 144.0, 144.0 / 29.97}, {165, 165.0, 165.0 / 29.97}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    interp_test::SimulatedDisplay display(c.rate, c.monitor);
    display.run(120);
    const std::size_t skip = 20;  // the first frames arm the clock and settle the present peak
    ASSERT_GT(display.frames.size(), skip + 100);
    const Steps s = steps_of(display.frames, skip);
    const double period = port::interp::period_for(c.rate, c.monitor, false);
    EXPECT_NEAR(s.mean_ms, period, 0.01 * period);
    EXPECT_LE(s.spread_ms, 0.01 * s.mean_ms);
    EXPECT_NEAR(s.mean_step, interp_test::SimulatedDisplay::kSpeed / c.frames_per_logic,
                0.02 * interp_test::SimulatedDisplay::kSpeed / c.frames_per_logic);
    EXPECT_LE(s.spread_step, 0.01 * s.mean_step);
    EXPECT_EQ(display.cuts, 0u);
    // At 60 Hz the grid sits on the retraces and every other slot is a logic frame's own
    // picture; elsewhere a display frame drawn over the logic picture may take its place.
    if (c.rate == 60) {
      const auto logic = std::count_if(display.frames.begin() + skip, display.frames.end(),
                                       [](const interp_test::Presented& f) { return f.logic; });
      EXPECT_NEAR(static_cast<double>(logic), (display.frames.size() - skip) / 2.0, 1.0);
    }
  }
}

// One slow present (a hitch) raises the present peak to its cap, more than a retrace: the peak
// must come down on the logic frames' presents too, or no display frame ever fits again.
TEST(InterpPacing, ASlowPresentDoesNotEndDisplayFrames) {
  struct Case {
    std::int32_t rate;
    double monitor;
  } cases[] = {{60, 59.94}, {144, 144.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    interp_test::SimulatedDisplay display(c.rate, c.monitor);
    display.clock().after_present(0, 40 * kMs);
    display.run(150);
    const std::size_t tail = 100;
    ASSERT_GT(display.frames.size(), tail + 1);
    const Steps s = steps_of(display.frames, display.frames.size() - tail - 1);
    const double period = port::interp::period_for(c.rate, c.monitor, false);
    EXPECT_NEAR(s.mean_ms, period, 0.01 * period);
    EXPECT_LE(s.spread_ms, 0.01 * s.mean_ms);
  }
}

// A display frame that cannot be drawn (no stage to redraw) is tried at most once a display slot:
// the retrace wait sleeps to the next slot instead of asking again and again.
TEST(InterpPacing, ARefusedDisplayFrameWaitsForTheNextSlot) {
  struct Case {
    std::int32_t rate;
    double monitor;
  } cases[] = {{60, 59.94}, {144, 144.0}, {165, 165.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    interp_test::SimulatedDisplay display(c.rate, c.monitor);
    display.refuse = true;
    const int logic_frames = 30;
    display.run(logic_frames);
    const double period = port::interp::period_for(c.rate, c.monitor, false);
    const double slots_per_wait = std::ceil(interp_test::SimulatedDisplay::kRetrace / 1e6 / period) + 1.0;
    EXPECT_GT(display.refusals, 0u);
    EXPECT_LE(display.refusals, static_cast<std::uint32_t>(2 * logic_frames * slots_per_wait));
    for (const auto& f : display.frames) EXPECT_TRUE(f.logic);
  }
}

}  // namespace

// The test display's rate: a number text from 30 to 1000 Hz; anything else leaves it off, and a
// text that was given says that it is ignored.
TEST(InterpTestDisplay, RateTexts) {
  const struct {
    const char* text;
    double hz;
  } cases[] = {{"144", 144.0}, {"59.94", 59.94}, {"30", 30.0}, {"1000", 1000.0}, {"29", 0.0},   {"1001", 0.0},
               {"", 0.0},      {nullptr, 0.0},   {"60x", 0.0}, {"nan", 0.0},    {"-165", 0.0}, {"1e9", 0.0}};
  for (const auto& c : cases) {
    const std::string shown = c.text != nullptr ? c.text : "(unset)";
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.hz, port::test_display::parse_hz(c.text)) << shown;
    const bool refused = c.hz == 0.0 && c.text != nullptr && c.text[0] != '\0';
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              refused ? "[port] test display: KVR_PORT_TEST_DISPLAY_HZ=\"" + shown +
                            "\" ignored: not a rate from 30 to 1000 Hz\n"
                      : "")
        << shown;
  }
}
