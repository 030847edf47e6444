// The PC layer's GX calls reach the GX command path: the projection record it widens and restores,
// display lists it runs, and the flush it waits on.
#include <array>

#include <gtest/gtest.h>

#include "nimbus/gx/gx.h"
#include "nimbus/gx/state.h"
#include "port/later_subsystems.h"
#include "tests/nimbus/gx/gx_test_support.h"

namespace {

class PortGxCallsTest : public gxtest::GxFixture {
 protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
  }
};

TEST_F(PortGxCallsTest, ProjectionRecordRoundTripsThroughTheDecodedState) {
  static constexpr float kOrtho[4][4] = {{0.5f, 0, 0, -1.0f}, {0, -0.25f, 0, 1.0f}, {0, 0, -1.0f, -2.0f}, {0, 0, 0, 1}};
  GXSetProjectionMatrix(kOrtho, 1);
  std::array<float, 7> record{};
  ASSERT_TRUE(port::gx::query_projection(record.data()));
  EXPECT_EQ(record, (std::array<float, 7>{1.0f, 0.5f, -1.0f, -0.25f, 1.0f, -1.0f, -2.0f}));
  record[1] = 0.375f;
  port::gx::load_projection(record.data());
  port::gx::flush_and_wait();
  EXPECT_EQ(nimbus::gx::decoded_state().projection[0][0], 0.375f) << "decoded once flushed";
}

TEST_F(PortGxCallsTest, DisplayListRunsThroughTheFifo) {
  alignas(32) static uint8_t list[256];
  GXOpenDisplayList(list, sizeof(list));
  GXSetTevKonstColor(2, {10, 20, 30, 40});
  const uint32_t size = GXCloseDisplayList();
  ASSERT_GT(size, 0u);
  port::gx::run_display_list(list, size);
  port::gx::flush_and_wait();
  EXPECT_EQ(nimbus::gx::decoded_state().konstColors[2][1], 20 / 255.0f);
}

}  // namespace
