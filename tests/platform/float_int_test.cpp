/*
 * Checks the conversion from floating point to integer that drops the fraction, clamps values
 * beyond the target type to its nearest limit and turns NaN into a value the caller may choose, 0
 * by default. A plain C++ cast is undefined for out-of-range and NaN inputs, so the cases lie
 * close to the limits.
 */
#include "platform/float_int.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(TruncSaturate, SignedThirtyTwoBits) {
  struct Case {
    float in;
    std::int32_t out;
  };
  // 2147483520 is the largest float below 2^31: it fits and is kept exactly.
  const Case cases[] = {{0.0f, 0},          {-0.0f, 0},          {1.9f, 1},
                        {-1.9f, -1},        {2147483520.0f, 2147483520},
                        {2147483648.0f, INT32_MAX},              {-2147483648.0f, INT32_MIN},
                        {-2147483904.0f, INT32_MIN},             {kInf, INT32_MAX},
                        {-kInf, INT32_MIN}, {1e30f, INT32_MAX},  {-1e30f, INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(kvr::trunc_saturate<std::int32_t>(c.in), c.out) << c.in;
}

TEST(TruncSaturate, NaNGivesTheCallersValue) {
  EXPECT_EQ(kvr::trunc_saturate<std::int32_t>(kNaN), 0);
  // The second argument replaces the default result for NaN.
  EXPECT_EQ(kvr::trunc_saturate<std::int32_t>(kNaN, INT32_MIN), INT32_MIN);
  EXPECT_EQ(kvr::trunc_saturate<std::uint32_t>(-kNaN), 0u);
}

TEST(TruncSaturate, UnsignedAndNarrowTypes) {
  EXPECT_EQ(kvr::trunc_saturate<std::uint32_t>(-0.5f), 0u);
  EXPECT_EQ(kvr::trunc_saturate<std::uint32_t>(-1e9f), 0u);
  // 4294967040 is 2^32 - 256, the largest float below 2^32, and is kept; the next float, 2^32
  // itself, clamps.
  EXPECT_EQ(kvr::trunc_saturate<std::uint32_t>(4294967040.0f), 4294967040u);
  EXPECT_EQ(kvr::trunc_saturate<std::uint32_t>(4294967296.0f), UINT32_MAX);
  EXPECT_EQ(kvr::trunc_saturate<std::int16_t>(32767.9f), 32767);
  EXPECT_EQ(kvr::trunc_saturate<std::int16_t>(40000.0f), 32767);
  EXPECT_EQ(kvr::trunc_saturate<std::int16_t>(-40000.0f), -32768);
  // Double inputs: 9.3e18 lies above 2^63, about 9.22e18, so it clamps.
  EXPECT_EQ(kvr::trunc_saturate<std::int64_t>(9.3e18), INT64_MAX);
  EXPECT_EQ(kvr::trunc_saturate<std::int64_t>(-2.5), -2);
}

}  // namespace
