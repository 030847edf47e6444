// Layer clock driven by a fake time source: factor cap, ignored values, pauses without jumps.
#include "nimbus/clock.h"

#include <atomic>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace lclock = nimbus::window::clock;

namespace {

// Steps a fake nanosecond counter by hand and checks that the layer clock follows it, scaled by a
// factor and held while a pause reason is set. The fixture installs the counter as time source
// before each test and puts the default back afterwards, so the expected readings are exact. The
// last test does without the fixture and reads the default source.
std::atomic<int64_t> g_fake_ns{0};
int64_t fake_now() { return g_fake_ns.load(); }
void advance(int64_t ns) { g_fake_ns += ns; }

constexpr int64_t kSecond = 1000000000;

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A start other than zero shows that now() counts from the moment the source was set, not from
    // the source's own value.
    g_fake_ns = 5 * kSecond;
    lclock::set_time_source(&fake_now);
  }
  void TearDown() override { lclock::set_time_source(nullptr); }
};

TEST_F(ClockTest, StartsAtZeroAndFollowsRealTime) {
  EXPECT_EQ(lclock::now(), 0);
  advance(kSecond / 2);
  EXPECT_EQ(lclock::now(), kSecond / 2);
  EXPECT_EQ(lclock::factor(), 1.0f);
}

TEST_F(ClockTest, FactorValues) {
  struct Case {
    float set;
    float stored;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each case starts from factor 2.
  const Case cases[] = {{20.0f, 16.0f}, {16.0f, 16.0f}, {0.5f, 0.5f}, {0.0f, 0.0f},
                        {-1.0f, 2.0f},  {nan, 2.0f},    {inf, 2.0f},  {-inf, 2.0f}};
  for (const Case& c : cases) {
    lclock::set_factor(2.0f);
    const int64_t before = lclock::now();
    lclock::set_factor(c.set);
    EXPECT_EQ(lclock::factor(), c.stored) << "set " << c.set;
    EXPECT_EQ(lclock::now(), before) << "a factor change must not move the clock";
    advance(kSecond);
    // At factor 16 one second must read as 16000000000 ns and at 0 the clock stands still; a
    // refused -1 leaves the 2 set before, so 2000000000.
    EXPECT_EQ(lclock::now() - before, static_cast<int64_t>(kSecond * static_cast<double>(c.stored)))
        << "set " << c.set;
  }
}

TEST_F(ClockTest, ConstantWhilePausedAndNoJumpOnResume) {
  advance(kSecond);
  lclock::set_factor(4.0f);
  advance(kSecond);
  // One second at factor 1 plus one at factor 4 gives 5 s.
  ASSERT_EQ(lclock::now(), 5 * kSecond);
  lclock::set_paused(lclock::kWindowPaused, true);
  advance(3 * kSecond);
  EXPECT_EQ(lclock::now(), 5 * kSecond);
  // A second reason while paused changes nothing; clearing only one keeps it stopped.
  lclock::set_paused(lclock::kWindowInactive, true);
  lclock::set_paused(lclock::kWindowPaused, false);
  advance(kSecond);
  EXPECT_EQ(lclock::now(), 5 * kSecond);
  lclock::set_paused(lclock::kWindowInactive, false);
  EXPECT_EQ(lclock::now(), 5 * kSecond);
  advance(kSecond);
  // 5 s plus one second at factor 4: the factor outlives the pause, and the 4 s spent paused are
  // lost.
  EXPECT_EQ(lclock::now(), 9 * kSecond);
}

TEST_F(ClockTest, ResetRestartsAtZero) {
  lclock::set_factor(3.0f);
  lclock::set_paused(lclock::kWindowPaused, true);
  advance(kSecond);
  lclock::reset();
  EXPECT_EQ(lclock::now(), 0);
  EXPECT_EQ(lclock::factor(), 1.0f);
  // The pause was not cleared by hand, so the clock runs on here only if reset drops the pause
  // reasons too.
  advance(kSecond);
  EXPECT_EQ(lclock::now(), kSecond);
}

TEST(ClockDefaultSourceTest, SteadyClockAdvances) {
  lclock::set_time_source(nullptr);
  const int64_t first = lclock::now();
  int64_t later = first;
  for (int i = 0; i < 1000000 && later == first; ++i) {
    later = lclock::now();
  }
  EXPECT_GT(later, first);
}

}  // namespace
