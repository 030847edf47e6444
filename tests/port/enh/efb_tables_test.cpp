// The readback engine's bookkeeping: in-flight limits per key, stale entries, the metric's
// zero-run rules and resets, and the 24-bit depth of a stored reversed depth.
#include <gtest/gtest.h>

#include "port/efb_tables.h"

namespace {

using port::efb::Tables;

constexpr std::uint64_t kKey = port::efb::kDepthThrottleBit | 0x2A00;

TEST(EfbThrottle, FifthRequestWaitsAndAStaleEntryLeavesTheTotalOnce) {
  Tables t;
  std::uint64_t tickets[4] = {};
  for (std::uint64_t& ticket : tickets) {
    ASSERT_FALSE(t.throttled(kKey, 10));
    ASSERT_TRUE(t.count_in(kKey, 10, ticket));
  }
  EXPECT_TRUE(t.throttled(kKey, 10)) << "four in flight for the key";
  EXPECT_TRUE(t.throttled(kKey, 70)) << "60 frames later the entry still holds";
  std::uint64_t other = 0;
  ASSERT_TRUE(t.count_in(port::efb::kMetricThrottleBit | 1, 70, other));
  EXPECT_EQ(t.in_flight(), 5u);

  EXPECT_FALSE(t.throttled(kKey, 71)) << "61 frames without a request: dropped as stale";
  EXPECT_EQ(t.in_flight(), 1u);
  std::uint64_t fresh = 0;
  ASSERT_TRUE(t.count_in(kKey, 71, fresh));
  // The lost readbacks arrive after all: they were already taken off and must not be again.
  for (const std::uint64_t ticket : tickets) t.count_out(kKey, ticket);
  EXPECT_EQ(t.in_flight(), 2u);
  EXPECT_EQ(t.in_flight(kKey), 1u);
  t.count_out(kKey, fresh);
  t.count_out(port::efb::kMetricThrottleBit | 1, other);
  EXPECT_EQ(t.in_flight(), 0u);
  EXPECT_EQ(t.in_flight(kKey), 0u);
}

TEST(EfbThrottle, TotalIsCappedAt256) {
  Tables t;
  std::uint64_t tickets[256] = {};
  for (std::uint64_t key = 0; key < 256; ++key) ASSERT_TRUE(t.count_in(key, 1, tickets[key]));
  EXPECT_TRUE(t.throttled(999, 1));
  std::uint64_t refused = 0;
  EXPECT_FALSE(t.count_in(999, 1, refused));
  t.count_out(5, tickets[5]);
  EXPECT_FALSE(t.throttled(999, 1));
}

// Zero results after a count keep it until the second in a row; a token never seen covered reads
// 0xFFFFFF until the 30th.
TEST(EfbMetric, ZeroRunsClearTheAnswerAfter2Or30) {
  Tables t;
  EXPECT_EQ(t.metric_answer(1), 0xFFFFFFu);
  t.enter_metric(1, 500, 1.0f, 1);
  EXPECT_EQ(t.metric_answer(1), 500u);
  t.enter_metric(1, 0, 1.0f, 2);
  EXPECT_EQ(t.metric_answer(1), 500u) << "one zero is taken as noise";
  t.enter_metric(1, 0, 1.0f, 3);
  EXPECT_EQ(t.metric_answer(1), 0u);
  t.enter_metric(1, 7, 2.0f, 4);
  EXPECT_EQ(t.metric_answer(1), 14u) << "scaled";
  EXPECT_EQ(t.zero_run(1), 0u);

  for (std::uint32_t i = 1; i < 30; ++i) {
    t.enter_metric(2, 0, 1.0f, i);
    ASSERT_EQ(t.metric_answer(2), 0xFFFFFFu) << "zero result " << i;
  }
  t.enter_metric(2, 0, 1.0f, 30);
  EXPECT_EQ(t.metric_answer(2), 0u);
}

TEST(EfbMetric, ResultsRequestedBeforeAResetAreIgnored) {
  Tables t;
  t.enter_metric(3, 40, 1.0f, 5);
  t.reset_token(3, 20);
  EXPECT_EQ(t.metric_answer(3), 0xFFFFFFu);
  EXPECT_FALSE(t.enter_metric(3, 99, 1.0f, 19));
  EXPECT_EQ(t.metric_answer(3), 0xFFFFFFu);
  EXPECT_TRUE(t.enter_metric(3, 0, 1.0f, 20)) << "requested in the frame of the reset";
  EXPECT_EQ(t.metric_answer(3), 0xFFFFFFu) << "the zero run starts again, as for a new token";
  EXPECT_EQ(t.zero_run(3), 1u);
}

TEST(EfbDepth, StoredReversedDepthTo24Bits) {
  const struct {
    float stored;
    std::uint32_t want;
  } cases[] = {{1.0f, 0x000000}, {0.0f, 0xFFFFFF}, {0.5f, 0x800000}, {0.75f, 0x400000},
               {1.5f, 0x000000}, {-0.25f, 0xFFFFFF}};
  for (const auto& c : cases) EXPECT_EQ(port::efb::depth_to_z24(c.stored), c.want) << c.stored;
  Tables t;
  EXPECT_EQ(t.depth_answer(0x2A01), 0u);
  t.enter_depth(0x2A01, 0x123456);
  EXPECT_EQ(t.depth_answer(0x2A01), 0x123456u);
}

}  // namespace
