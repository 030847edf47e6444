// Action registry and action contexts: how bindings turn device events into action values.
#include "nimbus/input/binding.h"

#include <gtest/gtest.h>

namespace {

using namespace nimbus::binding;
using nimbus::input::Event;

// Each device has its own id because the context keeps state per source. of() also compares the id
// with kMouse to pick the source kind.
constexpr uint64_t kKeys = 1;
constexpr uint64_t kMouse = 2;
constexpr uint64_t kPad = 9;

// A name belongs to one kind: asking for it again with the other kind gives 0, so each test uses
// names of its own.
ActionId button(const char* name) { return register_action(name, ActionKind::Button); }
ActionId axis(const char* name) { return register_action(name, ActionKind::Axis); }

Event key_event(uint32_t scancode, bool down, bool repeat = false) {
  Event e;
  e.source = {kKeys, nimbus::input::SourceKind::Keyboard, 0};
  e.payload = nimbus::input::KeyEvent{static_cast<int32_t>(scancode), 0, 0, down, repeat};
  return e;
}
Event stick(int32_t a, float v) {
  Event e;
  e.source = {kPad, nimbus::input::SourceKind::Gamepad, 0};
  e.payload = nimbus::input::GamepadAxisEvent{a, v};
  return e;
}
// Any source other than kMouse is marked as a gamepad, so keyboard events must come from
// key_event() instead.
Event of(uint64_t source, nimbus::input::Payload payload) {
  Event e;
  e.source = {source, source == kMouse ? nimbus::input::SourceKind::Mouse : nimbus::input::SourceKind::Gamepad, 0};
  e.payload = std::move(payload);
  return e;
}

// The defaults pass the input through at full scale, with no dead zone and a switch point of 0.5.
// Modifiers stay empty; a test that needs them adds them to the returned binding.
Binding bind(uint64_t source, decltype(InputRef::control) control, ActionId action, float scale = 1.0f,
             float deadZone = 0.0f, float threshold = 0.5f) {
  Binding b;
  b.input = {source, control};
  b.action = action;
  b.scale = scale;
  b.deadZone = deadZone;
  b.threshold = threshold;
  return b;
}

// The set is const once shared, so a test changes bindings by handing a new set to set_bindings().
SharedBindingSet set_of(std::vector<Binding> bindings) { return std::make_shared<const BindingSet>(std::move(bindings)); }

TEST(ActionRegistry, NamesKeepTheirKind) {
  const ActionId a = button("test.registry.a");
  EXPECT_NE(a, 0u);
  EXPECT_EQ(button("test.registry.a"), a);
  // The refused registration must also leave the first one intact, which the kind and lookup
  // checks below confirm.
  EXPECT_EQ(axis("test.registry.a"), 0u);
  EXPECT_EQ(action_kind(a), ActionKind::Button);
  EXPECT_EQ(find_action("test.registry.a"), a);
  EXPECT_EQ(register_action("", ActionKind::Axis), 0u);
  EXPECT_FALSE(action_info(0).has_value());
  // Adding 1000 gives an id that no registration here has reached. Such an id has no info, yet
  // action_kind() still answers Axis, as it does for 0.
  EXPECT_FALSE(action_info(a + 1000).has_value());
  EXPECT_EQ(action_kind(a + 1000), ActionKind::Axis);
  EXPECT_EQ(action_kind(0), ActionKind::Axis);
}

TEST(ActionRegistry, AxisHalvesShareOneControlKey) {
  // The direction is not part of the key, so both halves of a stick axis meet in one entry and an
  // event for axis 2 can reach bindings on either half.
  const ControlKey both = control_key(InputRef{kPad, GamepadAxisControl{2, AxisDirection::Both}});
  EXPECT_EQ(control_key(InputRef{kPad, GamepadAxisControl{2, AxisDirection::Positive}}), both);
  EXPECT_EQ(control_key(InputRef{kPad, GamepadAxisControl{2, AxisDirection::Negative}}), both);
  EXPECT_EQ(both, (ControlKey{4, 2}));
}

TEST(ActionContext, OppositeKeysCancelAndRepeatsChangeNothing) {
  const ActionId x = axis("test.ctx.x");
  // Both keys drive one axis with opposite scales: holding 7 gives 1, holding both gives 1 - 1 =
  // 0, and holding only 4 gives -1.
  auto ctx = create_context(set_of({bind(kKeys, KeyControl{7}, x, 1.0f), bind(kKeys, KeyControl{4}, x, -1.0f)}));
  EXPECT_EQ(process_event(*ctx, key_event(7, true)).events.size(), 1u);
  EXPECT_EQ(action_value(*ctx, x), 1.0f);
  const EventResult repeat = process_event(*ctx, key_event(7, true, true));
  EXPECT_TRUE(repeat.events.empty());
  // An action counts as affected when its binding was touched, even if its value stayed the same
  // and no event was produced.
  EXPECT_EQ(repeat.affected, std::vector<ActionId>{x});
  process_event(*ctx, key_event(4, true));
  EXPECT_EQ(action_value(*ctx, x), 0.0f);
  EXPECT_TRUE(ctx->actionValues.empty()) << "an inactive action holds no entry";
  // Key 4 is still held from the earlier step, so releasing 7 uncovers its -1 without a new event
  // from key 4.
  process_event(*ctx, key_event(7, false));
  EXPECT_EQ(action_value(*ctx, x), -1.0f);
}

TEST(ActionContext, DeadZonesCutAndThresholdsSwitch) {
  const ActionId x = axis("test.ctx.dz");
  const ActionId b = button("test.ctx.threshold");
  const ActionId zero = button("test.ctx.zero");
  // The three bindings cover a dead zone of 0.1, the default threshold on the positive half, and a
  // threshold of zero.
  auto ctx = create_context(set_of({bind(kPad, GamepadAxisControl{0, AxisDirection::Both}, x, 1.0f, 0.1f),
                                    bind(kPad, GamepadAxisControl{1, AxisDirection::Positive}, b),
                                    bind(kPad, GamepadAxisControl{2, AxisDirection::Both}, zero, 1.0f, 0.0f, 0.0f)}));
  struct Case {
    int32_t axis;
    float value;
    ActionId action;
    float expected;
  };
  // The dead zone includes its edge: 0.1 is cut, while 0.11 passes unchanged and is not rescaled.
  // The threshold includes its edge too: 0.5 switches on and 0.49 does not. With a threshold of 0,
  // an input of exactly 0 still leaves the button off, and 0.01 turns it on.
  const Case cases[] = {
      {0, 0.1f, x, 0.0f}, {0, 0.11f, x, 0.11f}, {0, -0.5f, x, -0.5f}, {1, 0.5f, b, 1.0f},
      {1, 0.49f, b, 0.0f}, {1, -0.9f, b, 0.0f}, {2, 0.0f, zero, 0.0f}, {2, 0.01f, zero, 1.0f},
  };
  // The rows share one context, so each event overwrites the axis position left by the row before
  // it.
  for (const Case& c : cases) {
    process_event(*ctx, stick(c.axis, c.value));
    EXPECT_FLOAT_EQ(action_value(*ctx, c.action), c.expected) << "axis " << c.axis << " at " << c.value;
  }
}

TEST(ActionContext, ModifiersGateTheirBinding) {
  const ActionId jump = button("test.ctx.modified");
  Binding b = bind(kKeys, KeyControl{10}, jump);
  b.modifiers.push_back(Modifier{{kKeys, KeyControl{225}}, 0.5f});
  auto ctx = create_context(set_of({b}));
  // The main key goes down first on purpose: its held state must be remembered until the modifier
  // arrives, since no second event for key 10 follows.
  process_event(*ctx, key_event(10, true));
  EXPECT_EQ(action_value(*ctx, jump), 0.0f);
  process_event(*ctx, key_event(225, true));
  EXPECT_EQ(action_value(*ctx, jump), 1.0f) << "the modifier's own event updates the binding";
  process_event(*ctx, key_event(225, false));
  EXPECT_EQ(action_value(*ctx, jump), 0.0f);
}

TEST(ActionContext, RemovalResetAndNewSetsReleaseWithTheResetMark) {
  const ActionId x = axis("test.ctx.removal");
  const ActionId fire = button("test.ctx.mouse");
  auto ctx = create_context(set_of({bind(kPad, GamepadAxisControl{0, AxisDirection::Both}, x),
                                    bind(kMouse, MouseButtonControl{1}, fire)}));
  process_event(*ctx, stick(0, 0.7f));
  process_event(*ctx, of(kMouse, nimbus::input::PointerEvent{0, 1, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(action_value(*ctx, fire), 1.0f);
  // Only the pad's action is released. The mouse button is still held and its source is untouched,
  // so exactly one event comes back.
  const EventResult removed = process_event(*ctx, of(kPad, nimbus::input::SourceChangeEvent{1}));
  ASSERT_EQ(removed.events.size(), 1u);
  EXPECT_EQ(removed.events[0].reset, 1);
  EXPECT_FLOAT_EQ(removed.events[0].previous, 0.7f);
  EXPECT_FALSE(ctx->devices.contains(kPad));
  // Reading an input of a source that is no longer known gives 0.
  EXPECT_EQ(input_value(*ctx, InputRef{kPad, GamepadAxisControl{0, AxisDirection::Both}}), 0.0f);

  // The axis already went to 0 with the pad, so dropping its binding reports nothing; the one
  // event is the release of the held button.
  const auto replaced = set_bindings(*ctx, set_of({bind(kMouse, MouseButtonControl{1}, fire)}));
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0].reset, 1);
  EXPECT_EQ(action_value(*ctx, fire), 0.0f) << "a device still held counts again only from its next event";
  // The pointer events differ only in their second field, 2 for the release and 1 for the press.
  // The pair brings the action back under the new set.
  process_event(*ctx, of(kMouse, nimbus::input::PointerEvent{0, 2, 0, 0, 0, 0, 1, 0, 0}));
  process_event(*ctx, of(kMouse, nimbus::input::PointerEvent{0, 1, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(action_value(*ctx, fire), 1.0f);
  // The cancel releases the button that was just pressed, and carries the same reset mark as
  // removal and a new set.
  const auto cancel = process_event(*ctx, of(kMouse, nimbus::input::CancelEvent{}));
  ASSERT_EQ(cancel.events.size(), 1u);
  EXPECT_EQ(cancel.events[0].reset, 1);
}

TEST(ActionContext, OverlaysAddToAxesAndSwitchButtonsAtHalf) {
  const ActionId x = axis("test.ctx.overlay.x");
  const ActionId b = button("test.ctx.overlay.b");
  auto ctx = create_context(set_of({bind(kKeys, KeyControl{7}, x, 0.5f)}));
  const uint64_t overlay = create_overlay(*ctx);
  // Overlay ids start at 1, and 0 names no overlay, as the last calls of this test rely on.
  EXPECT_EQ(overlay, 1u);
  // For a button the overlay value is a switch: 0.4 stays off and yields no event, while 0.5 turns
  // it on with a value of 1, not 0.5.
  EXPECT_TRUE(set_overlay_value(*ctx, overlay, b, 0.4f).empty());
  EXPECT_EQ(action_value(*ctx, b), 0.0f);
  EXPECT_EQ(set_overlay_value(*ctx, overlay, b, 0.5f).size(), 1u);
  EXPECT_EQ(action_value(*ctx, b), 1.0f);
  // The overlay is set before the key goes down, so the later event has to add its 0.5 to the
  // stored 0.4.
  set_overlay_value(*ctx, overlay, x, 0.4f);
  process_event(*ctx, key_event(7, true));
  EXPECT_FLOAT_EQ(action_value(*ctx, x), 0.9f);
  // The parts add up to 0.5 + 0.7 = 1.2 and the result is limited to 1. They are kept apart from
  // that result, so clearing the overlay gives back 0.5 and not 1 - 0.7.
  set_overlay_value(*ctx, overlay, x, 0.7f);
  EXPECT_FLOAT_EQ(action_value(*ctx, x), 1.0f) << "the sum is clamped";
  const auto cleared = clear_overlay(*ctx, overlay);
  // One event is for the button going from 1 to 0, the other for the axis going from 1 to 0.5.
  EXPECT_EQ(cleared.size(), 2u);
  EXPECT_FLOAT_EQ(action_value(*ctx, x), 0.5f);
  EXPECT_TRUE(clear_overlay(*ctx, 77).empty());
  EXPECT_TRUE(clear_overlay(*ctx, 0).empty());
  EXPECT_TRUE(set_overlay_value(*ctx, 77, b, 1.0f).empty());
}

TEST(ActionContext, WithoutBindingsEventsOnlyMoveTheDevice) {
  // A null set is accepted. Key state is still recorded, so at() below finds the keyboard instead
  // of throwing.
  auto ctx = create_context(nullptr);
  const EventResult result = process_event(*ctx, key_event(4, true));
  EXPECT_TRUE(result.events.empty());
  EXPECT_TRUE(ctx->devices.at(kKeys).key(4));
}

}  // namespace
