// The widescreen factor and its hooks.
#include <cmath>

#include <gtest/gtest.h>

#include "nimbus/gx/gx.h"
#include "port/settings.h"
#include "port/widescreen.h"
#include "port/window_options.h"

namespace {

// The functions under test read process-wide state: the settings record, the display aspect and
// the override. Each test therefore starts from the same 4:3 state, in which the factor is 1.
class WidescreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port::settings_record = port::settings::defaults();
    port::window::set_display_aspect(4.0f / 3.0f);
    // A negative aspect means no override, so the factor follows the display aspect set above. The
    // call also forgets the camera fields widened so far.
    port::set_widescreen_override_for_test(-1.0f, -1);
  }
  // Resets once more, so that tests after this fixture in the same process do not inherit a
  // widened display.
  void TearDown() override { SetUp(); }
};

TEST_F(WidescreenTest, FactorFromTheOverride) {
  struct Case {
    const char* text;
    float factor;
  };
  // The factor is the aspect divided by 4/3 and does not drop below 1: 16:9 gives 1.7778 / 1.3333
  // = 1.3333, while 1.2 would give 0.9 and yields 1. "12" and "0:9" must not widen anything
  // either.
  const Case cases[] = {{"21:9", 1.7778f}, {"16:9", 1.3333f}, {"4:3", 1.0f}, {"1.2", 1.0f},
                        {"12", 1.0f},      {"2.3704", 1.7778f}, {"0:9", 1.0f}};
  for (const Case& c : cases) {
    port::set_widescreen_override_for_test(port::parse_widescreen_aspect(c.text), -1);
    EXPECT_NEAR(c.factor, port::widescreen_factor(), 1e-4) << c.text;
  }
  // "21:9" stands for 64/27 = 2.3704, not for the quotient 2.3333; that is why it shares the
  // factor 1.7778 with "2.3704" above.
  EXPECT_FLOAT_EQ(64.0f / 27.0f, port::parse_widescreen_aspect("21:9"));
  EXPECT_FLOAT_EQ(0.0f, port::parse_widescreen_aspect("wide"));
  // No aspect in the text: the window's widening decides.
  port::set_widescreen_override_for_test(port::parse_widescreen_aspect("wide"), -1);
  port::window::set_display_aspect(16.0f / 9.0f);
  EXPECT_NEAR(1.3333f, port::widescreen_factor(), 1e-4);
}

TEST_F(WidescreenTest, SpansAndOrthoSpan) {
  // With f = 4/3 the span shrinks about the middle of the 640 units: the width becomes 640 / f =
  // 480 and the left edge 320 - 240 = 80.
  port::set_widescreen_override_for_test(16.0f / 9.0f, -1);
  float x = 0, width = 640;
  port::squeeze_2d_span(&x, &width);
  EXPECT_FLOAT_EQ(80.0f, x);
  EXPECT_FLOAT_EQ(480.0f, width);
  std::int32_t ix = 0, iwidth = 640;
  port::squeeze_2d_span_int(&ix, &iwidth);
  EXPECT_EQ(80, ix);
  EXPECT_EQ(480, iwidth);
  // An orthographic span goes the opposite way and grows by f, so -320..320 becomes -640..640.
  port::set_widescreen_override_for_test(32.0f / 12.0f, -1);  // f = 2
  float left = -320, right = 320;
  port::widen_ortho_span(&left, &right);
  EXPECT_FLOAT_EQ(-640.0f, left);
  EXPECT_FLOAT_EQ(640.0f, right);
}

TEST_F(WidescreenTest, CameraAspectRing) {
  port::set_widescreen_override_for_test(16.0f / 9.0f, -1);
  float aspect = 4.0f / 3.0f;
  port::widen_camera_aspect(&aspect);
  // The second call must recognise the value that the first one wrote; multiplying again would
  // give 64/27 instead of 16/9.
  port::widen_camera_aspect(&aspect);
  EXPECT_FLOAT_EQ(16.0f / 9.0f, aspect) << "widened twice must stay base x f";
  // The game writes a new value: it becomes the base.
  aspect = 1.0f;
  port::widen_camera_aspect(&aspect);
  EXPECT_NEAR(4.0f / 3.0f, aspect, 1e-6);
  // Sixteen other fields push this one out of the ring; it is then widened from its current value.
  float others[16];
  // The entries go by the field's address, so sixteen separate array elements are needed to
  // displace `aspect`; one variable reused would take a single entry.
  for (float& other : others) {
    other = 1.0f;
    port::widen_camera_aspect(&other);
  }
  // `aspect` still holds 4/3 from its last widening. With its entry gone that value passes for a
  // new base, and 4/3 x 4/3 gives 16/9.
  port::widen_camera_aspect(&aspect);
  EXPECT_NEAR(16.0f / 9.0f, aspect, 1e-5);
  // f back at 1 restores the base value of a field still in the ring.
  port::set_widescreen_override_for_test(-1.0f, -1);
  float field = 1.5f;
  port::set_widescreen_override_for_test(2.0f * 4.0f / 3.0f, -1);
  port::widen_camera_aspect(&field);
  EXPECT_FLOAT_EQ(3.0f, field);
  port::window::set_display_aspect(4.0f / 3.0f);
  // set_widescreen_override_for_test empties the ring, so go through the window's widening.
}

TEST_F(WidescreenTest, FieldReturnsToItsBaseWhenTheFactorDropsToOne) {
  // The factor is changed through the window here because setting the override would drop the
  // remembered base. Without that base the last call would leave 2.0 in the field instead of 1.5.
  port::window::set_display_aspect(16.0f / 9.0f);
  float field = 1.5f;
  port::widen_camera_aspect(&field);
  EXPECT_FLOAT_EQ(2.0f, field);
  port::window::set_display_aspect(4.0f / 3.0f);
  port::widen_camera_aspect(&field);
  EXPECT_FLOAT_EQ(1.5f, field);
}

TEST_F(WidescreenTest, HudPlacement) {
  EXPECT_EQ(-1, port::hud_side(100, 640));
  EXPECT_EQ(0, port::hud_side(320, 640));
  EXPECT_EQ(1, port::hud_side(500, 640));
  // f = (32/9) / (4/3) = 2.6667, so each side gains (f - 1) / 2 = 0.8333 of the 640 units.
  // Position 2 uses all of it, position 1 stops at 0.1667, which is the gain of a 16:9 display,
  // and position 0 does not move anything.
  port::set_widescreen_override_for_test(32.0f / 9.0f, -1);
  port::settings_record.hud_position = 1;
  EXPECT_NEAR(640 * 0.1667f, port::hud_edge_offset(1, 640), 0.05f);
  EXPECT_NEAR(-640 * 0.1667f, port::hud_edge_offset(-1, 640), 0.05f);
  port::settings_record.hud_position = 2;
  EXPECT_NEAR(640 * 0.8333f, port::hud_edge_offset(1, 640), 0.05f);
  EXPECT_FLOAT_EQ(0.0f, port::hud_edge_offset(0, 640));
  port::settings_record.hud_position = 0;
  EXPECT_FLOAT_EQ(0.0f, port::hud_edge_offset(1, 640));
}

TEST_F(WidescreenTest, FieldOfViewAndProjection) {
  EXPECT_FLOAT_EQ(0.0f, port::widen_fov_delta(60.0f, 4.0f / 3.0f));
  port::set_widescreen_override_for_test(16.0f / 9.0f, -1);
  // 60 degrees vertical at 4:3 is 75.18 degrees horizontal; narrowed by f it would be 60.
  EXPECT_NEAR(75.1785f - 60.0f, port::widen_fov_delta(60.0f, 4.0f / 3.0f), 1e-3);
  float record[7] = {};
  EXPECT_FALSE(port::widen_ortho_projection(record)) << "no projection can be read yet";
}

// The viewport widened about its middle for a draw and put back as it was; an empty one and a 4:3
// display leave it alone.
TEST_F(WidescreenTest, ViewportWidenedAndPutBack) {
  struct Case {
    float aspect;
    float viewport[6];
    bool changed;
    float x, width;
  };
  // The middle stays put while the width grows by f: x 80 and width 480 have their middle at 320,
  // so the result is width 640 from x 0. The full-width row reaches past the left edge, to
  // -106.67.
  const Case cases[] = {
      {16.0f / 9.0f, {0, 0, 640, 448, 0, 1}, true, -320.0f / 3.0f, 2560.0f / 3.0f},
      {16.0f / 9.0f, {80, 16, 480, 448, 0, 1}, true, 0.0f, 640.0f},
      {4.0f / 3.0f, {0, 0, 640, 448, 0, 1}, false, 0.0f, 640.0f},
      {16.0f / 9.0f, {100, 0, 0, 448, 0, 1}, false, 100.0f, 0.0f},
  };
  for (const Case& c : cases) {
    port::set_widescreen_override_for_test(c.aspect, -1);
    const float* v = c.viewport;
    GXSetViewportRect(v[0], v[1], v[2], v[3], v[4], v[5]);
    float record[6] = {};
    EXPECT_EQ(c.changed, port::widen_viewport(record)) << v[0] << "," << v[2];
    // The record is filled even when the function returns false, so the restore below works for
    // every row without looking at the result.
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(v[i], record[i]) << "the record holds the viewport before, " << i;
    float now[6] = {};
    GXQueryViewport(now);
    EXPECT_NEAR(c.x, now[0], 1e-3);
    EXPECT_NEAR(c.width, now[2], 1e-3);
    EXPECT_FLOAT_EQ(v[1], now[1]);
    EXPECT_FLOAT_EQ(v[3], now[3]);
    port::set_viewport_plain(record);
    GXQueryViewport(now);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(v[i], now[i]) << "put back, " << i;
  }
}

TEST_F(WidescreenTest, DisplayAspectOfTheSettings) {
  float aspect = 0;
  ASSERT_TRUE(port::window::aspect_for_setting(2, 0, 0, aspect));
  EXPECT_FLOAT_EQ(0.0f, aspect) << "stretch";
  ASSERT_TRUE(port::window::aspect_for_setting(5, 0, 0, aspect));
  EXPECT_FLOAT_EQ(64.0f / 27.0f, aspect);
  // Setting 7 takes its aspect from the width and height passed in, 1000 / 500 = 2, and is refused
  // when the width is zero.
  EXPECT_FALSE(port::window::aspect_for_setting(7, 0, 600, aspect));
  ASSERT_TRUE(port::window::aspect_for_setting(7, 1000, 500, aspect));
  EXPECT_FLOAT_EQ(2.0f, aspect);
  // A display aspect of 0, the value for stretch, must count as no widening; a plain division by
  // 4/3 would give a factor of 0.
  port::window::set_display_aspect(0.0f);
  EXPECT_FLOAT_EQ(1.0f, port::window::view_widening());
}

}  // namespace
