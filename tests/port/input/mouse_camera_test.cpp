// The mouse as a camera control: capture, the turn it gives the polar camera, the free camera's
// motion and the wheel stepping its zoom, and the eased zoom factor.
#include "port/input_mouse.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "nimbus/input/pad_types.h"
#include "port/qol.h"
#include "port/settings.h"
#include "tests/platform/test_support.h"

namespace {

using port::input::mouse::Frame;

// Each test starts from the default settings with nothing captured or gathered.
class MouseCamera : public ::testing::Test {
protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    port::settings::reset_for_test();
    port::settings_record = port::settings::defaults();
    port::qol::reset();
    port::input::mouse::reset();
  }
};

TEST_F(MouseCamera, CaptureWaitsForAHeldButtonAndEndsAtOnceWhenNotAllowed) {
  using port::input::mouse::capture_step;
  using port::input::mouse::captured;
  struct Step {
    Frame frame;
    bool captured;
  } steps[] = {
      {{true, 5, 5, 0, 0x1}, false},  // clicked into the window: the left button is still held
      {{true, 5, 5, 0, 0x1}, false},
      {{true, 7, 0, 0, 0}, true},     // released: captured, this frame's motion not yet counted
      {{true, 10, 0, 1, 0x4}, true},  // held buttons do not end a capture
      {{false, 3, 3, -1, 0}, false},  // a menu opens (or focus is lost): released, totals cleared
      {{true, 0, 0, 0, 0}, true},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(capture_step(s.frame), s.captured);
    EXPECT_EQ(captured(), s.captured);
  }
  float yaw = 1, pitch = 1;
  EXPECT_TRUE(port::menu::mouse_camera_delta(&yaw, &pitch));
  EXPECT_EQ(yaw, 0.0f) << "the motion before the release was dropped";
  EXPECT_EQ(pitch, 0.0f) << "and so was the wheel";
  port::input::mouse::capture_step({false, 0, 0, 0, 0});
  EXPECT_FALSE(port::menu::mouse_camera_delta(&yaw, &pitch));
  // Without a window (it is closing, or not made yet) nothing stays captured.
  port::input::mouse::capture_step({true, 0, 0, 0, 0});
  port::input::mouse::capture_step({true, 4, 4, 1, 0});
  ASSERT_TRUE(captured());
  port::menu::update_mouse_capture();
  EXPECT_FALSE(captured());
  EXPECT_FALSE(port::menu::mouse_camera_delta(&yaw, &pitch));
  port::input::mouse::capture_step({true, 0, 0, 0, 0});
  EXPECT_TRUE(port::menu::mouse_camera_delta(&yaw, &pitch));
  EXPECT_EQ(yaw, 0.0f) << "the motion gathered before the window went was dropped";
  EXPECT_EQ(pitch, 0.0f);
}

// Motion gathered on one thread while another takes it: every pixel is used exactly once.
TEST_F(MouseCamera, MotionGatheredWhileTakenIsUsedOnce) {
  using port::input::mouse::capture_step;
  capture_step({true, 0, 0, 0, 0});
  constexpr int kFrames = 20000;
  std::atomic<bool> done{false};
  std::thread window([&] {
    for (int i = 0; i < kFrames; ++i) capture_step({true, 1.0f, -0.5f, 0, 0});
    done = true;
  });
  double x = 0.0, y = 0.0;
  auto take = [&] {
    float dx = 0.0f, dy = 0.0f;
    ASSERT_TRUE(port::menu::free_camera_stick(&dx, &dy));
    x += dx;
    y += dy;
  };
  while (!done) take();
  window.join();
  take();
  EXPECT_EQ(x, kFrames);
  EXPECT_EQ(y, -0.5 * kFrames);
}

TEST_F(MouseCamera, ThePolarCameraTurnsBySensitivityAndTheWheelTilts) {
  struct Case {
    bool invertX, invertY;
    float dx, dy, wheel;
    float yaw, pitch;
  } cases[] = {
      // Sensitivity 40: 10 pixels are 10 × 40 × 0.7 = 280 yaw units, against the motion.
      {false, false, 10, 0, 0, -280.0f, 0.0f},
      {true, false, 10, 0, 0, 280.0f, 0.0f},
      // 10 pixels down: 10 × 40 × 0.00012 = 0.048; a wheel step up: -0.06.
      {false, false, 0, 10, 0, 0.0f, 0.048f},
      {false, false, 0, 10, 1, 0.0f, 0.048f - 0.06f},
      {false, true, 0, 10, -1, 0.0f, -(0.048f + 0.06f)},
  };
  for (const Case& c : cases) {
    clear();
    port::settings_record.camera_invert_x = c.invertX;
    port::settings_record.mouse_invert_y = c.invertY;
    port::input::mouse::capture_step({true, 0, 0, 0, 0});
    port::input::mouse::capture_step({true, c.dx, c.dy, c.wheel, 0});
    float yaw, pitch;
    ASSERT_TRUE(port::menu::mouse_camera_delta(&yaw, &pitch));
    EXPECT_NEAR(yaw, c.yaw, 1e-3f) << c.dx << " " << c.invertX;
    EXPECT_NEAR(pitch, c.pitch, 1e-5f) << c.dy << " " << c.wheel << " " << c.invertY;
    // Taken once: the next call finds nothing.
    ASSERT_TRUE(port::menu::mouse_camera_delta(&yaw, &pitch));
    EXPECT_EQ(yaw, 0.0f);
    EXPECT_EQ(pitch, 0.0f);
  }
}

TEST_F(MouseCamera, TheWheelStepsTheFreeCameraZoomThroughItsPresets) {
  struct Case {
    std::int32_t zoom, steps, result;
  } cases[] = {
      {110, -1, 125}, {110, 1, 75}, {150, -1, 150}, {75, 1, 75}, {100, 0, 100}, {87, -1, 100}, {88, 1, 75},
      {140, 1, 125},  {0, -1, 100}, {1000, 1, 125},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(port::input::mouse::zoom_step(c.zoom, c.steps), c.result) << c.zoom << " " << c.steps;
  }
  // With the free camera on, the wheel moves the setting and the motion goes to the free camera.
  port::settings_record.free_camera = true;
  port::settings_record.free_camera_zoom = 100;
  port::input::mouse::capture_step({true, 0, 0, 0, 0});
  port::input::mouse::capture_step({true, 3, -2, -1, 0});
  float dx, dy;
  ASSERT_TRUE(port::menu::free_camera_stick(&dx, &dy));
  EXPECT_EQ(dx, 3.0f);
  EXPECT_EQ(dy, -2.0f);
  EXPECT_EQ(port::settings_record.free_camera_zoom, 125);
  // The polar camera's tilt does not take the wheel while the free camera is on.
  port::input::mouse::capture_step({true, 0, 0, 1, 0});
  float yaw, pitch;
  ASSERT_TRUE(port::menu::mouse_camera_delta(&yaw, &pitch));
  EXPECT_EQ(pitch, 0.0f);
  EXPECT_EQ(port::settings_record.free_camera_zoom, 100);
}

TEST_F(MouseCamera, TheZoomFactorEasesTowardsTheSettingAndBackWhenOff) {
  port::settings_record.free_camera = true;
  port::settings_record.free_camera_zoom = 150;
  EXPECT_TRUE(port::menu::free_camera_enabled());
  EXPECT_NEAR(port::menu::free_camera_zoom(), 1.0f + 0.5f * 0.18f, 1e-6f);
  float f = 0.0f;
  for (int i = 0; i < 100; ++i) f = port::menu::free_camera_zoom();
  EXPECT_EQ(f, 1.5f) << "snapped once within 0.002";
  port::settings_record.free_camera = false;
  port::qol::reset();
  EXPECT_FALSE(port::menu::free_camera_enabled());
  EXPECT_NEAR(port::menu::free_camera_zoom(), 1.5f - 0.5f * 0.18f, 1e-6f);
  for (int i = 0; i < 100; ++i) f = port::menu::free_camera_zoom();
  EXPECT_EQ(f, 1.0f);
}

// A wheel step with the free camera on marks the settings changed: the window's deferred save
// takes it once installed, the file at once before; 110 is nearest 100.
int g_changes_noted = 0;
void note_change() { ++g_changes_noted; }

TEST_F(MouseCamera, AZoomStepIsSaved) {
  const platform::test::ScratchDir dir;
  const std::string file = dir / "port_settings.ini";
  ASSERT_STREQ(port::settings::load_file_only(file), "created");
  {
    // With the deferred save: noted once, the file untouched until it runs.
    g_changes_noted = 0;
    port::settings::set_change_hook(&note_change);
    port::settings_record.free_camera = true;
    port::settings_record.free_camera_zoom = 100;
    port::input::mouse::capture_step({true, 0, 0, 0, 0});
    port::input::mouse::capture_step({true, 0, 0, -1.0f, 0});
    float dx, dy;
    ASSERT_TRUE(port::menu::free_camera_stick(&dx, &dy));
    port::settings::set_change_hook(nullptr);
    EXPECT_EQ(port::settings_record.free_camera_zoom, 125);
    EXPECT_EQ(g_changes_noted, 1);
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\nfree_camera_zoom = 100\n"), std::string::npos) << text;
  }
  struct Case {
    float wheel;
    std::int32_t zoom;
  } cases[] = {{-1.0f, 125}, {1.0f, 75}};
  for (const Case& c : cases) {
    port::settings_record.free_camera = true;
    port::settings_record.free_camera_zoom = 110;
    port::qol::reset();
    port::input::mouse::reset();
    port::input::mouse::capture_step({true, 0, 0, 0, 0});
    port::input::mouse::capture_step({true, 0, 0, c.wheel, 0});
    float dx, dy;
    ASSERT_TRUE(port::menu::free_camera_stick(&dx, &dy));
    EXPECT_EQ(port::settings_record.free_camera_zoom, c.zoom);
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\nfree_camera_zoom = " + std::to_string(c.zoom) + "\n"), std::string::npos)
        << c.wheel << ":\n" << text;
  }
}

// The buttons over controller 1's record, laid over what the keys and the pad already hold.
TEST_F(MouseCamera, TheButtonsPressTheirPadControls) {
  using namespace port::input::mouse;
  struct Case {
    const char* name;
    std::uint32_t buttons;
    std::uint16_t padButtons;
    std::uint8_t l, r;  // the record's triggers before
    std::uint16_t wantButtons;
    std::uint8_t wantL, wantR;
  } cases[] = {
      {"none", 0, 0, 0, 0, 0, 0, 0},
      {"left: light spray", kMouseLeft, 0, 0, 0, 0, 0, 105},
      {"left over a held R of 104", kMouseLeft, 0, 0, 104, 0, 0, 105},
      {"left over more than a light spray", kMouseLeft, 0, 0, 140, 0, 0, 140},
      {"middle: full spray", kMouseMiddle, 0, 0, 0, PAD_TRIGGER_R, 0, 180},
      {"left and middle: full spray", kMouseLeft | kMouseMiddle, 0, 0, 0, PAD_TRIGGER_R, 0, 180},
      {"middle keeps a harder press", kMouseMiddle, 0, 0, 230, PAD_TRIGGER_R, 0, 230},
      {"right: L", kMouseRight, 0, 0, 0, PAD_TRIGGER_L, 180, 0},
      {"right over a pressed A", kMouseRight, PAD_BUTTON_A, 200, 0, PAD_BUTTON_A | PAD_TRIGGER_L, 200, 0},
      {"first side button: Y", kMouseSide1, 0, 0, 0, PAD_BUTTON_Y, 0, 0},
      {"second side button: Y", kMouseSide2, 0, 0, 0, PAD_BUTTON_Y, 0, 0},
      {"all", kMouseButtons, 0, 0, 0, PAD_TRIGGER_R | PAD_TRIGGER_L | PAD_BUTTON_Y, 180, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    capture_step({true, 0, 0, 0, 0});
    capture_step({true, 0, 0, 0, c.buttons});
    PADStatusRecord status[4]{};
    status[0].button = c.padButtons;
    status[0].triggerL = c.l;
    status[0].triggerR = c.r;
    EXPECT_EQ(port::menu::apply_mouse_buttons(status), c.buttons);
    EXPECT_EQ(status[0].button, c.wantButtons);
    EXPECT_EQ(status[0].triggerL, c.wantL);
    EXPECT_EQ(status[0].triggerR, c.wantR);
    EXPECT_EQ(status[1].button, 0) << "controller 1 only";
  }
  // Not captured (the click into the window is still held): the record stays as it is.
  reset();
  capture_step({true, 0, 0, 0, kMouseRight});
  PADStatusRecord status[4]{};
  EXPECT_EQ(port::menu::apply_mouse_buttons(status), 0u);
  EXPECT_EQ(status[0].button, 0);
  EXPECT_EQ(port::menu::apply_mouse_buttons(nullptr), 0u);
}

// The mouse is held only in a level, with the mouse and keyboard on, the window focused, no menu,
// no text field, no replay played back and Escape up.
TEST_F(MouseCamera, CaptureOnlyWhereTheGameTakesTheMouse) {
  using port::input::mouse::Scene;
  const Scene level{false, true, false, false, true, 7, false};
  struct Case {
    const char* name;
    bool mouse, keyboard;
    Scene scene;
    bool allowed;
  } cases[] = {
      {"a level", true, true, level, true},
      {"mouse off", false, true, level, false},
      {"keyboard off", true, false, level, false},
      {"a replay plays", true, true, {true, true, false, false, true, 7, false}, false},
      {"no focus", true, true, {false, false, false, false, true, 7, false}, false},
      {"a menu is open", true, true, {false, true, true, false, true, 7, false}, false},
      {"a text field", true, true, {false, true, false, true, true, 7, false}, false},
      {"no director", true, true, {false, true, false, false, false, 7, false}, false},
      {"title and file select", true, true, {false, true, false, false, true, 15, false}, false},
      {"area 14", true, true, {false, true, false, false, true, 14, false}, true},
      {"Escape held", true, true, {false, true, false, false, true, 7, true}, false},
  };
  for (const Case& c : cases) {
    port::settings_record.mouse = c.mouse;
    port::settings_record.keyboard = c.keyboard;
    EXPECT_EQ(port::input::mouse::capture_allowed(port::settings_record, c.scene), c.allowed) << c.name;
  }
}

}  // namespace
