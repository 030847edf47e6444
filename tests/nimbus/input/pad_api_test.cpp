// PAD API and pad layer without devices: clamps, generated bindings, keyboard ports through the
// router, overrides, suspension and the default tables.
#include "nimbus/input/pad.h"

#include <gtest/gtest.h>

#include "nimbus/input/pad_actions.h"
#include "nimbus/input/router.h"

namespace {

using namespace nimbus;

// Checks the PAD calls, the binding sets built from port profiles and the default tables, with
// made-up input in place of devices. Fixture tests begin with an empty router and pad layer; key
// events go straight into the router, and the next PADRead turns the bound state into four port
// records to compare. The plain tests call the clamps, table lookups and binding builder directly.
// Where PADInit comes matters: defaults can be set only before it, and PADRead needs it.
class PadApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input::reset_router();
    pad::reset_for_test();
  }
  // Takes the event past SDL's queue and dispatches it at once, under the source id that the
  // generated key bindings listen to.
  static void key(int32_t scancode, bool down) {
    input::Event e;
    e.source.id = input::keyboard_source().id;
    e.payload = input::KeyEvent{scancode, 0, 0, down, false};
    input::detail::dispatch_event(std::move(e), nullptr);
  }
  static std::array<PADStatusRecord, 4> read() {
    std::array<PADStatusRecord, 4> s{};
    PADRead(s.data());
    return s;
  }
};

TEST(PadClamp, OctagonAndTriggers) {
  struct Case {
    int8_t x, y;
    int8_t mainX, mainY;
    int8_t subX, subY;
  };
  // The rows fit a dead zone of 15 with the remaining 112 steps scaled to the stick's maximum. For
  // 100 on the main stick, 85 x 72 / 112 is 54.6, cut to 54; for 16, 1 x 72 / 112 is cut to 0.
  const Case cases[] = {
      {127, 0, 72, 0, 59, 0},     {127, 127, 40, 40, 31, 31}, {-128, 0, -72, 0, -59, 0},
      {16, 0, 0, 0, 0, 0},        {100, 20, 54, 3, 44, 2},    {0, -128, 0, -72, 0, -59},
  };
  for (const Case& c : cases) {
    PADStatusRecord s[4]{};
    // Both sticks get the same pair, so one row covers their two different limits.
    s[0] = {0, c.x, c.y, c.x, c.y, 0, 0, 0, 0, 0, 0};
    PADClamp(s);
    EXPECT_EQ(s[0].stickX, c.mainX) << int(c.x) << "," << int(c.y);
    EXPECT_EQ(s[0].stickY, c.mainY) << int(c.x) << "," << int(c.y);
    EXPECT_EQ(s[0].substickX, c.subX) << int(c.x) << "," << int(c.y);
    EXPECT_EQ(s[0].substickY, c.subY) << int(c.x) << "," << int(c.y);
  }
  // The input is held to 30..180 and then lowered by 30, so 180 and 255 both give 150, and 0 gives
  // 0 without wrapping round.
  const std::pair<uint8_t, uint8_t> triggers[] = {{30, 0}, {31, 1}, {180, 150}, {255, 150}, {0, 0}};
  for (const auto& [in, out] : triggers) {
    PADStatusRecord s[4]{};
    s[0].triggerL = in;
    s[0].triggerR = in;
    PADClamp(s);
    EXPECT_EQ(s[0].triggerL, out) << int(in);
    EXPECT_EQ(s[0].triggerR, out) << int(in);
  }
}

TEST(PadClamp, CircleAndPortsWithErrorsUntouched) {
  PADStatusRecord s[4]{};
  s[0].stickX = 127;
  s[0].stickY = 127;
  s[1].stickX = 16;
  s[2] = {0, 127, 127, 127, 127, 200, 200, 0, 0, PAD_ERR_NO_CONTROLLER, 0};
  PADClampCircle(s);
  EXPECT_EQ(s[0].stickX, 39);
  EXPECT_EQ(s[0].stickY, 39);
  // 16 less the dead zone of 15 is 1. The circular clamp leaves that unscaled, where PADClamp
  // gives 0 for the same input.
  EXPECT_EQ(s[1].stickX, 1);
  PADClamp(s + 0);
  EXPECT_EQ(s[2].stickX, 127);
  EXPECT_EQ(s[2].triggerL, 200);
}

// Gives the first match in set order, or a default-made binding when there is none. It cannot show
// duplicates, so the test below counts L's bindings itself.
binding::Binding find(const binding::BindingSet& set, binding::ActionId action) {
  for (const auto& b : set) {
    if (b.action == action) return b;
  }
  return {};
}

TEST(PadBindings, ControllerDefaultsWithTriggerEmulation) {
  pad::PortBindingProfile p;
  p.controllerSource = 50;
  p.controllerButtons = pad::builtin_button_table(1);
  p.controllerAxes = pad::builtin_axis_table();
  // The last two values are the left and right trigger activation points. The emulated button
  // needs one step more, so 31150 becomes 31151 / 32767, and 0 becomes 1 / 32767, which a trigger
  // at rest does not reach.
  p.deadZones = {1, 1, 8000, 8000, 31150, 0};
  const auto set = pad::build_binding_set(p, {});
  const pad::PadActionIds& ids = pad::pad_action_ids();
  const binding::Binding l = find(*set, ids.l);
  // The control is a variant: alternative 3 is a gamepad axis, and alternative 2, expected after
  // the remapping below, a gamepad button.
  EXPECT_EQ(l.input.control.index(), 3u) << "L comes from the left trigger axis";
  EXPECT_FLOAT_EQ(l.threshold, 31151.0f / 32767.0f);
  EXPECT_FLOAT_EQ(find(*set, ids.r).threshold, 1.0f / 32767.0f) << "an activation of 0 gives the smallest threshold";
  const binding::Binding stick = find(*set, ids.leftX);
  EXPECT_FLOAT_EQ(stick.deadZone, 8000.0f / 32767.0f);
  EXPECT_EQ(find(*set, ids.ext[0]).input.control, (decltype(stick.input.control){binding::GamepadButtonControl{4}}));

  // L mapped to a button: no emulation for L; R still emulated.
  p.controllerButtons = pad::builtin_button_table(12);
  const auto mapped = pad::build_binding_set(p, {});
  int lBindings = 0;
  for (const auto& b : *mapped) lBindings += b.action == ids.l;
  EXPECT_EQ(lBindings, 1);
  EXPECT_EQ(find(*mapped, ids.l).input.control.index(), 2u);
  // Table 12 binds all twelve buttons, so neither trigger is emulated: 12 + 10 axes + 15 extras.
  EXPECT_EQ(mapped->size(), 12u + 10u + 15u);
}

TEST(PadBindings, KeyboardCodes) {
  pad::PortBindingProfile p;
  p.keyboardEnabled = 1;
  p.keyboardButtons = pad::unbound_keyboard_port().buttons;
  p.keyboardAxes = pad::unbound_keyboard_port().axes;
  p.keyboardButtons[0].scancode = 0;   // a binding that never reads pressed
  p.keyboardButtons[1].scancode = -4;  // right mouse button
  p.keyboardButtons[2].scancode = -7;  // unbound
  p.keyboardAxes[3].scancode = 22;
  const auto set = pad::build_binding_set(p, {});
  // Codes 0 and -4 and the one axis each make a binding, buttons first; -7 and the unbound slots
  // make none.
  ASSERT_EQ(set->size(), 3u);
  EXPECT_EQ((*set)[0].input.source, input::keyboard_source().id);
  EXPECT_EQ((*set)[1].input.source, input::mouse_source().id);
  // Mouse button n is written as -(n + 1), so -4 is button 3, and -1 stays free for unbound.
  EXPECT_EQ((*set)[1].input.control, (decltype((*set)[1].input.control){binding::MouseButtonControl{3}}));
  EXPECT_EQ((*set)[2].scale, -1.0f);
  EXPECT_EQ((*set)[2].action, pad::pad_action_ids().leftY);
}

TEST_F(PadApiTest, PortsWithoutInputReadNoController) {
  PADInit();
  const auto s = read();
  for (const auto& r : s) EXPECT_EQ(r.err, PAD_ERR_NO_CONTROLLER);
}

TEST_F(PadApiTest, KeyboardPortThroughTheRouter) {
  PADInit();
  PADSetKeyboardEnabled(1, true);
  PADSetKeyButtonBinding(1, {30, PAD_TRIGGER_L, 0});
  PADSetKeyAxisBinding(1, {31, PAD_AXIS_RIGHT_X_NEG, 0});
  // This read rebuilds the bindings after the three changes above, so the keys pressed next meet
  // the new set.
  auto s = read();
  EXPECT_EQ(s[1].err, PAD_ERR_NONE);
  EXPECT_EQ(s[0].err, PAD_ERR_NO_CONTROLLER);
  key(30, true);
  key(31, true);
  s = read();
  EXPECT_EQ(s[1].button, PAD_TRIGGER_L);
  // A key has no travel, so a pressed trigger key reads as a fixed 180, and an axis key as the
  // full 127 either way.
  EXPECT_EQ(s[1].triggerL, 180);
  EXPECT_EQ(s[1].substickX, -127);
  EXPECT_FALSE(PADTakeResetFlag(1));

  // Rebinding while the key is held releases it and marks the port.
  PADSetKeyButtonBinding(1, {32, PAD_TRIGGER_L, 0});
  s = read();
  EXPECT_EQ(s[1].button, 0);
  EXPECT_TRUE(PADTakeResetFlag(1));
  EXPECT_FALSE(PADTakeResetFlag(1));

  // Suspended input: the layer is off and the port reports captured.
  PADBlockInput(true);
  EXPECT_EQ(PADIsInputCaptured(1), 1);
  key(32, true);
  s = read();
  EXPECT_EQ(s[1].button, 0);
  PADBlockInput(false);
  EXPECT_EQ(PADIsInputCaptured(1), 0);
}

TEST_F(PadApiTest, OverrideGivesAPortInputOfItsOwn) {
  PADInit();
  PADStatusRecord o{};
  o.button = PAD_BUTTON_X;
  o.stickX = -127;
  o.triggerR = 255;
  o.extButtons = PAD_EXT_BACK;
  PADSetOverrideStatus(2, &o);
  auto s = read();
  EXPECT_EQ(s[2].err, PAD_ERR_NONE);
  EXPECT_EQ(s[2].button, PAD_BUTTON_X);
  EXPECT_EQ(s[2].stickX, -127);
  EXPECT_EQ(s[2].triggerR, 255);
  EXPECT_EQ(s[2].extButtons, PAD_EXT_BACK);
  PADClearAllOverrideStatus();
  s = read();
  EXPECT_EQ(s[2].err, PAD_ERR_NO_CONTROLLER);
}

TEST_F(PadApiTest, DefaultKeyBindingsBeforeInitOnly) {
  PADKeyBinding list[22];
  // The list runs backwards against the button order, so the first button in that order gets 100 +
  // 11 = 111. A lookup by position would give 100.
  for (int i = 0; i < 12; ++i) list[i] = {100 + i, pad::kKeyboardButtonOrder[static_cast<size_t>(11 - i)], 0};
  for (int i = 0; i < 10; ++i) list[12 + i] = {200 + i, static_cast<uint16_t>(i), 0};
  EXPECT_EQ(PADSetDefaultKeyBindings(4, list), 0);
  PADKeyBinding broken[22];
  std::copy(list, list + 22, broken);
  broken[3].padId = 0x7777;
  EXPECT_EQ(PADSetDefaultKeyBindings(0, broken), 0);
  EXPECT_EQ(pad::default_keyboard_bindings()[0].buttons[0].scancode, -1) << "a missing entry changes nothing";
  EXPECT_EQ(PADSetDefaultKeyBindings(0, list), 1);
  EXPECT_EQ(pad::default_keyboard_bindings()[0].buttons[0].scancode, 111) << "found by pad id, not position";
  PADInit();
  EXPECT_EQ(pad::live_keyboard_bindings()[0].buttons[0].scancode, 111);
  EXPECT_EQ(PADSetDefaultKeyBindings(0, list), 0);
  uint32_t count = 0;
  EXPECT_EQ(PADGetKeyButtonBindings(0, &count), nullptr) << "disabled port";
  PADSetKeyboardEnabled(0, true);
  ASSERT_NE(PADGetKeyButtonBindings(0, &count), nullptr);
  EXPECT_EQ(count, 12u);
  // Clearing unbinds the keys and also disables the port, but leaves the defaults in place for the
  // restore below.
  PADClearKeyBindings(0);
  EXPECT_EQ(pad::live_keyboard_bindings()[0].buttons[0].scancode, -1);
  EXPECT_EQ(pad::live_keyboard_bindings()[0].enabled, 0);
  PADRestoreDefaultKeyBindings(0);
  EXPECT_EQ(pad::live_keyboard_bindings()[0].buttons[0].scancode, 111);
}

TEST_F(PadApiTest, DefaultMappingReplacesTablesAndAlwaysTheAxes) {
  PADDefaultMapping m{};
  for (int i = 0; i < 12; ++i) m.buttons[i] = {i, pad::kKeyboardButtonOrder[static_cast<size_t>(i)], 0};
  for (int i = 0; i < 10; ++i) m.axes[i] = {5 - i % 6, 1, -1, i};
  // 0 and 13 lie outside the tables 1 to 12: the axes are still replaced, and no button table is.
  for (int type : {0, 13}) {
    // Without a fresh start, the axes set in the first pass would let the second pass succeed by
    // itself.
    pad::reset_for_test();
    PADSetDefaultMapping(&m, type);
    EXPECT_EQ(pad::default_axis_table()[0].nativeAxis, 5) << type;
    for (int t = 1; t <= 12; ++t) EXPECT_EQ(pad::default_button_table(t), pad::builtin_button_table(t)) << type;
  }
  PADSetDefaultMapping(&m, 10);
  EXPECT_EQ(pad::default_button_table(10)[1].nativeButton, 1);
  EXPECT_EQ(pad::button_table_number(10, 0), 1) << "no lookup reads table 10";
}

TEST(PadTables, TableChoiceAndNames) {
  EXPECT_EQ(pad::button_table_number(7, pad::kConsoleStyleProductId), 12);
  EXPECT_EQ(pad::button_table_number(7, 0x1234), 7);
  for (int type : {0, 1, 10, 12, 40}) EXPECT_EQ(pad::button_table_number(type, 0), 1) << type;
  EXPECT_EQ(pad::button_table_number(11, 0), 11);
  PADButtonTable t = pad::builtin_button_table(2);
  EXPECT_EQ(pad::find_button(t, PAD_TRIGGER_L), &t[6]);
  EXPECT_EQ(pad::find_button(t, PAD_BUTTON_B), &t[2]);
  EXPECT_STREQ(PADGetButtonName(PAD_BUTTON_START), "Start");
  EXPECT_EQ(PADGetButtonName(0x80), nullptr);
  EXPECT_STREQ(PADGetAxisName(3), "Left Y-");
  EXPECT_STREQ(PADGetAxisDirectionName(9), "N/A");
  EXPECT_EQ(PADGetAxisName(10), nullptr);
}

TEST_F(PadApiTest, WithoutControllersExtensionsGiveEmptyResults) {
  PADInit();
  // A start value other than 0 shows that the call writes the count even when it returns null.
  uint32_t count = 5;
  EXPECT_EQ(PADGetButtonMappings(0, &count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(PADGetControllerIndex(0), -1);
  EXPECT_EQ(PADGetControllerNameByIndex(0), nullptr);
  EXPECT_EQ(PADGetControllerTypeByIndex(3), 0);
  EXPECT_EQ(PADGetPressedNativeButton(7), -1);
  EXPECT_EQ(PADGetMovedNativeAxis(0).nativeAxis, -1);
  EXPECT_EQ(PADGetMovedNativeAxis(0).sign, 1);
  uint16_t low = 9, high = 9;
  EXPECT_EQ(PADGetRumbleIntensity(0, &low, &high), 0);
  EXPECT_EQ(low, 0);
  float level = 0;
  EXPECT_EQ(PADGetPowerInfo(1, &level), -1);
  EXPECT_EQ(PADSetLightBarColor(0, 1, 2, 3), 0);
  EXPECT_EQ(PADGetUseHostVibration(0), 0);
  EXPECT_EQ(PADTakeResetFlag(9), 0);
}

}  // namespace

#include "nimbus/input/host_sensors.h"

namespace {

TEST(HostSensors, TurnedToTheDisplayAndAbsentHere) {
  struct Case {
    int32_t turns;
    int32_t count;
    std::array<float, 3> expected;
  };
  // One turn maps (x, y) to (-y, x), so 1, 2 becomes -2, 1. The third value is not turned, and a
  // count of 1 holds no pair to turn, so everything stays as it was.
  const Case cases[] = {
      {0, 3, {1, 2, 3}}, {1, 3, {-2, 1, 3}}, {2, 3, {-1, -2, 3}}, {3, 2, {2, -1, 3}}, {2, 1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::array<float, 3> v{1, 2, 3};
    nimbus::pad::rotate_to_display(v.data(), c.count, c.turns);
    EXPECT_EQ(v, c.expected) << c.turns << " turns, " << c.count << " values";
  }
  EXPECT_FALSE(nimbus::pad::host_sensor_available(1));
  EXPECT_FALSE(nimbus::pad::host_sensor_available(2));
  std::array<float, 3> untouched{7, 8, 9};
  EXPECT_FALSE(nimbus::pad::read_host_sensor(1, untouched.data(), 3));
  EXPECT_EQ(untouched, (std::array<float, 3>{7, 8, 9}));
  EXPECT_FALSE(nimbus::pad::device_vibration_available());
}

}  // namespace

namespace {

TEST(PadApiDeathTest, ReadBeforeInitAndDefaultsAfterInitAreFatal) {
  // The threadsafe style starts the test program afresh for each death statement instead of only
  // forking, so threads already running cannot upset the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The reset is inside the statement so that the child is before PADInit whatever ran earlier.
  // The message is a regular expression, hence the escaped brackets.
  EXPECT_DEATH(
      {
        nimbus::pad::reset_for_test();
        PADStatusRecord s[4];
        PADRead(s);
      },
      "PADRead called before PADInit\\(\\)!");
  EXPECT_DEATH(
      {
        nimbus::pad::reset_for_test();
        PADInit();
        PADDefaultMapping m{};
        PADSetDefaultMapping(&m, 1);
      },
      "PADSetDefaultMapping called after PADInit\\(\\)!");
}

}  // namespace
