// Point and value arrays between two logic frames: what is stored, when a display frame blends,
// which jumps are not blended, the shorter way round a wrapped phase, and the restore.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "port/interp_arrays.h"
#include "tests/port/interp/array_clocks.h"

namespace {

using port::interp::ArrayClock;
using port::interp::PointStore;
using port::interp::ValueStore;

// Drives PointStore and ValueStore through the cycle their callers follow: capture in a logic
// frame records the array, capture in a display frame overwrites the live array with a blend and
// returns true, and restore puts the live values back. The clocks from array_clocks.h choose which
// stored state is blended from, and whether the blend runs towards the live array or towards a
// second stored state. Entries are found by the address of a key. When a capture refuses to blend,
// the live array must stay as it was.
const int kKey = 0;

TEST(PointInterpolation, JumpsAreBlendedOnlyWithinTheirLimit) {
  struct Case {
    const char* name;
    float jump;           // along x
    float velocity;       // along x; 0: no velocities offered
    float scale;
    bool blended;
  };
  // The limit depends on whether velocities are offered: a fixed 300 without them, one that grows
  // with velocity and scale with them. At velocity 100 and scale 1, a move of 270 blends to 10 +
  // 0.25 x 270 = 77.5, while 271 stays at 281. A move against the velocity passes only when it is
  // small.
  const Case cases[] = {
      {"small move", 100.0f, 0.0f, 0.0f, true},
      {"just under 300", 299.0f, 0.0f, 0.0f, true},
      {"just over 300", 301.0f, 0.0f, 0.0f, false},
      {"400 units without velocities", 400.0f, 0.0f, 0.0f, false},
      {"400 units within velocity 200", 400.0f, 200.0f, 1.0f, true},
      {"270 units at velocity 100", 270.0f, 100.0f, 1.0f, true},
      {"271 units at velocity 100", 271.0f, 100.0f, 1.0f, false},
      {"against a fast velocity", -200.0f, 100.0f, 1.0f, false},
      {"against the velocity but under 20", -19.0f, 100.0f, 1.0f, true},
      {"scale widens the limit", 500.0f, 100.0f, 2.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case, so that no earlier position can serve as the blend's start.
    PointStore store;
    // Two points with a stride of 4: the fourth float is not a coordinate.
    std::vector<float> pts = {10.0f, 20.0f, 30.0f, 7.0f, 0.0f, 0.0f, 0.0f, 8.0f};
    EXPECT_FALSE(store.capture(interp_test::arrayLogicFrame(5), &kKey, pts.data(), 2, 4, nullptr, 0.0f));
    pts[0] += c.jump;
    // Velocities are packed three floats to a point, six for two points, even though the points
    // themselves are four floats apart.
    const std::vector<float> vel = {c.velocity, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // A null pointer, not a zero velocity, is what selects the rule without velocities.
    const float* v = c.velocity != 0.0f ? vel.data() : nullptr;
    ASSERT_TRUE(store.capture(interp_test::arrayDisplayFrame(5, 0.25f), &kKey, pts.data(), 2, 4, v, c.scale));
    EXPECT_FLOAT_EQ(pts[0], c.blended ? 10.0f + 0.25f * c.jump : 10.0f + c.jump);
    EXPECT_FLOAT_EQ(pts[3], 7.0f);
    EXPECT_FLOAT_EQ(pts[7], 8.0f);
    store.restore(&kKey, pts.data());
    EXPECT_FLOAT_EQ(pts[0], 10.0f + c.jump);
    EXPECT_FLOAT_EQ(pts[1], 20.0f);
  }
}

// With distance 1 the live array is already state 7 while the display shows 5 to 6, so both ends
// must come from the store. Blending towards the live values would give 75 and 25 instead of 50
// and 0.
TEST(PointInterpolation, ALiveArrayAheadBlendsTheTwoStoredFrames) {
  PointStore store;
  std::vector<float> pts = {0.0f, 0.0f, 0.0f};
  store.capture(interp_test::arrayLogicFrame(5), &kKey, pts.data(), 1, 3, nullptr, 0.0f);
  pts = {100.0f, 0.0f, 0.0f};
  store.capture(interp_test::arrayLogicFrame(6), &kKey, pts.data(), 1, 3, nullptr, 0.0f);
  pts = {150.0f, 50.0f, 0.0f};  // the live frame 7
  ASSERT_TRUE(store.capture(interp_test::arrayDisplayFrame(5, 0.5f, 1), &kKey, pts.data(), 1, 3, nullptr, 0.0f));
  EXPECT_FLOAT_EQ(pts[0], 50.0f);
  EXPECT_FLOAT_EQ(pts[1], 0.0f);
  // The restore returns the live frame 7, not the stored frame 6 that the blend ended on.
  store.restore(&kKey, pts.data());
  EXPECT_FLOAT_EQ(pts[0], 150.0f);
  EXPECT_FLOAT_EQ(pts[1], 50.0f);
}

TEST(PointInterpolation, MismatchesLeaveTheLiveArrayAlone) {
  struct Case {
    const char* name;
    ArrayClock display;
    std::int32_t stride;
    bool store_first;
  };
  // These clocks start from one that would blend and change a single field, so a refusal can be
  // put down to that field.
  ArrayClock rate30 = interp_test::arrayDisplayFrame(5, 0.5f);
  rate30.rate_is_logic_rate = true;
  ArrayClock noView = interp_test::arrayDisplayFrame(5, 0.5f);
  noView.display_view_active = false;
  ArrayClock farBehind = interp_test::arrayDisplayFrame(5, 0.5f);
  farBehind.distance = 99;
  const Case cases[] = {
      {"rate 30", rate30, 3, true},
      {"view not blended", noView, 3, true},
      {"distance outside the rule", farBehind, 3, true},
      {"no stored frame F", interp_test::arrayDisplayFrame(4, 0.5f), 3, true},
      {"ahead without a stored F + 1", interp_test::arrayDisplayFrame(5, 0.5f, 1), 3, true},
      {"stride of 2", interp_test::arrayDisplayFrame(5, 0.5f), 2, true},
      {"key never stored", interp_test::arrayDisplayFrame(5, 0.5f), 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointStore store;
    std::vector<float> pts = {0.0f, 0.0f, 0.0f, 0.0f};
    if (c.store_first) store.capture(interp_test::arrayLogicFrame(5), &kKey, pts.data(), 1, 3, nullptr, 0.0f);
    // A move of 100 is inside the 300 limit, so the jump rule cannot be what refuses the blend; a
    // wrong blend would show as 50.
    pts[0] = 100.0f;
    EXPECT_FALSE(store.capture(c.display, &kKey, pts.data(), 1, c.stride, nullptr, 0.0f));
    EXPECT_FLOAT_EQ(pts[0], 100.0f);
    store.restore(&kKey, pts.data());  // nothing saved: nothing written
    EXPECT_FLOAT_EQ(pts[0], 100.0f);
  }
}

// Frame 8 stored one point and the live array has two. The first goes halfway from 0 to 10; the
// second has no earlier position and keeps its live 20.
TEST(PointInterpolation, MorePointsThanStoredBlendOnlyTheStoredOnes) {
  PointStore store;
  std::vector<float> pts = {0.0f, 0.0f, 0.0f};
  store.capture(interp_test::arrayLogicFrame(8), &kKey, pts.data(), 1, 3, nullptr, 0.0f);
  pts = {10.0f, 0.0f, 0.0f, 20.0f, 0.0f, 0.0f};
  ASSERT_TRUE(store.capture(interp_test::arrayDisplayFrame(8, 0.5f), &kKey, pts.data(), 2, 3, nullptr, 0.0f));
  EXPECT_FLOAT_EQ(pts[0], 5.0f);
  EXPECT_FLOAT_EQ(pts[3], 20.0f);
  store.restore(&kKey, pts.data());
  EXPECT_FLOAT_EQ(pts[0], 10.0f);
  EXPECT_FLOAT_EQ(pts[3], 20.0f);
}

TEST(PointInterpolation, KeysAndRepeatedLogicCapturesAreKeptApart) {
  PointStore store;
  // Holds the same value as kKey, so only its address can tell the two entries apart.
  const int other = 0;
  std::vector<float> a = {0.0f, 0.0f, 0.0f}, b = {1000.0f, 0.0f, 0.0f};
  store.capture(interp_test::arrayLogicFrame(3), &kKey, a.data(), 1, 3, nullptr, 0.0f);
  store.capture(interp_test::arrayLogicFrame(3), &other, b.data(), 1, 3, nullptr, 0.0f);
  // A second capture in the same logic frame overwrites that frame, not the older one.
  a = {20.0f, 0.0f, 0.0f};
  store.capture(interp_test::arrayLogicFrame(3), &kKey, a.data(), 1, 3, nullptr, 0.0f);
  a = {40.0f, 0.0f, 0.0f};
  b = {1100.0f, 0.0f, 0.0f};
  ASSERT_TRUE(store.capture(interp_test::arrayDisplayFrame(3, 0.5f), &kKey, a.data(), 1, 3, nullptr, 0.0f));
  ASSERT_TRUE(store.capture(interp_test::arrayDisplayFrame(3, 0.5f), &other, b.data(), 1, 3, nullptr, 0.0f));
  // Halfway from the second capture's 20 to the live 40; a start left at the first capture's 0
  // would give 20.
  EXPECT_FLOAT_EQ(a[0], 30.0f);
  EXPECT_FLOAT_EQ(b[0], 1050.0f);
}

// A difference of more than half the period is taken through the wrap. From 6.2 to 0.1 the raw
// difference is -6.1, which becomes +0.18318 after adding the period, so the midpoint is about
// 6.2916. That lies beyond the period: the blend is not folded back into range.
TEST(ValueInterpolation, WrappedPhasesTakeTheShorterWay) {
  struct Case {
    const char* name;
    float from, to, period, alpha, expected;
  };
  const float kTwoPi = 6.28318f;
  const Case cases[] = {
      {"forwards through the wrap", 6.2f, 0.1f, kTwoPi, 0.5f, 6.2f + 0.5f * (0.1f + kTwoPi - 6.2f)},
      {"backwards through the wrap", 0.1f, 6.2f, kTwoPi, 0.5f, 0.1f + 0.5f * (6.2f - kTwoPi - 0.1f)},
      {"no wrap inside half a period", 1.0f, 3.0f, kTwoPi, 0.25f, 1.5f},
      {"no period: the long way", 6.2f, 0.1f, 0.0f, 0.5f, 3.15f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueStore store;
    float v[2] = {c.from, 10.0f};
    // Periods are given per value; the second value's 0 makes it blend in a straight line beside a
    // wrapping one.
    const float periods[2] = {c.period, 0.0f};
    EXPECT_FALSE(store.capture(interp_test::arrayLogicFrame(2), &kKey, v, 2, periods));
    v[0] = c.to;
    v[1] = 20.0f;
    ASSERT_TRUE(store.capture(interp_test::arrayDisplayFrame(2, c.alpha), &kKey, v, 2, periods));
    EXPECT_NEAR(v[0], c.expected, 1e-5f);
    EXPECT_FLOAT_EQ(v[1], 10.0f + c.alpha * 10.0f);
    store.restore(&kKey, v);
    EXPECT_FLOAT_EQ(v[0], c.to);
    EXPECT_FLOAT_EQ(v[1], 20.0f);
  }
}

TEST(ValueInterpolation, TheStoredFramesMustHoldTheSameCount) {
  ValueStore store;
  float v[3] = {1.0f, 2.0f, 3.0f};
  store.capture(interp_test::arrayLogicFrame(2), &kKey, v, 2, nullptr);
  v[0] = 9.0f;
  // Frame 2 holds two values and three are offered, so the whole array is refused, not just the
  // extra value.
  EXPECT_FALSE(store.capture(interp_test::arrayDisplayFrame(2, 0.5f), &kKey, v, 3, nullptr));
  EXPECT_FLOAT_EQ(v[0], 9.0f);
  // Ahead of the to state: both stored frames are blended, the live values ignored.
  store.capture(interp_test::arrayLogicFrame(3), &kKey, v, 2, nullptr);
  v[0] = 100.0f;
  ASSERT_TRUE(store.capture(interp_test::arrayDisplayFrame(2, 0.5f, 1), &kKey, v, 2, nullptr));
  // Halfway between the stored 1 and 9; the live 100 plays no part.
  EXPECT_FLOAT_EQ(v[0], 5.0f);
  // Only states 2 and 3 were stored, so a blend from state 1 has no start.
  EXPECT_FALSE(store.capture(interp_test::arrayDisplayFrame(1, 0.5f, 1), &kKey, v, 2, nullptr));
}

// Blending from infinity would compute infinity + 0.5 x (4 - infinity), which is NaN. The live 4
// is kept instead, yet the capture still returns true, so true does not promise that a value
// changed.
TEST(ValueInterpolation, AValueThatIsNotFiniteKeepsTheLiveOne) {
  ValueStore store;
  float v[1] = {INFINITY};
  store.capture(interp_test::arrayLogicFrame(2), &kKey, v, 1, nullptr);
  v[0] = 4.0f;
  ASSERT_TRUE(store.capture(interp_test::arrayDisplayFrame(2, 0.5f), &kKey, v, 1, nullptr));
  EXPECT_FLOAT_EQ(v[0], 4.0f);
}

}  // namespace
