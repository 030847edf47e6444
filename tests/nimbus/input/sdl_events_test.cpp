// SDL3 events turned into router events (offscreen video): axis normalisation, wheel direction,
// finger coordinates, dropped touch-made mouse events, and the cursor policy at given ticks.
#include "nimbus/input/sdl_events.h"

#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "nimbus/config.h"
#include "nimbus/window.h"

namespace {

using namespace nimbus::input;

// Whole events in the order received, so that payload, source and timestamp can be checked after
// the translation.
std::vector<Event> g_events;

// Returns 0 and so consumes nothing.
int32_t record(const Event& e, uint64_t) {
  g_events.push_back(e);
  return 0;
}

// The window is made once for the suite and its 1280 x 960 size is what the finger test calculates
// with. Before each test the router is reset and the recorder is added as the sole layer; it has
// no capture and no cursor callback, so it claims nothing and wishes no cursor.
class SdlEventsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    nimbus::InitConfig config{};
    config.windowWidth = 1280;
    config.windowHeight = 960;
    nimbus::set_config(config);
    ASSERT_TRUE(nimbus::window::initialize()) << SDL_GetError();
    ASSERT_TRUE(nimbus::window::create_window(nimbus::Backend::Null)) << SDL_GetError();
  }
  static void TearDownTestSuite() { nimbus::window::shutdown(); }
  void SetUp() override {
    reset_router();
    LayerDesc desc;
    desc.name = "recorder";
    desc.onEvent = &record;
    add_layer(desc);
    g_events.clear();
  }
};

// Needs no window, so it stands outside the fixture. Dividing by 32767 would take -32768 slightly
// past -1, so the expected -1 requires a clamp. A trigger ends at 0 on the low side, so -5 becomes
// 0, while a stick keeps its sign.
TEST(NormalizeAxis, SticksAndTriggers) {
  struct Case {
    int32_t axis;
    int16_t raw;
    float expected;
  };
  const Case cases[] = {
      {SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767, 1.0f}, {SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0, 0.0f},
      {SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -5, 0.0f},   {SDL_GAMEPAD_AXIS_LEFTX, -32768, -1.0f},
      {SDL_GAMEPAD_AXIS_RIGHTY, 16384, 16384.0f / 32767.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(detail::normalize_axis(c.axis, c.raw), c.expected) << c.axis << " " << c.raw;
  }
}

// SDL reports scrolling up as positive y and the router's dy has the opposite sign, so y = 1 gives
// -1; x keeps its sign. The flipped direction negates both: y = 1 gives 1 and x = 1 gives -1.
TEST_F(SdlEventsTest, WheelFollowsTheDirection) {
  struct Case {
    float x, y;
    SDL_MouseWheelDirection direction;
    float dx, dy;
  };
  const Case cases[] = {
      {0, 1, SDL_MOUSEWHEEL_NORMAL, 0, -1}, {0, 1, SDL_MOUSEWHEEL_FLIPPED, 0, 1},
      {1, 0, SDL_MOUSEWHEEL_NORMAL, 1, 0},  {1, 0, SDL_MOUSEWHEEL_FLIPPED, -1, 0},
  };
  for (const Case& c : cases) {
    g_events.clear();
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_WHEEL;
    // Any id other than SDL_TOUCH_MOUSEID will do, since mouse events carrying that one are
    // dropped.
    e.wheel.which = 1;
    e.wheel.x = c.x;
    e.wheel.y = c.y;
    e.wheel.direction = c.direction;
    ASSERT_TRUE(detail::is_input_event(e));
    detail::translate_event(e);
    ASSERT_EQ(g_events.size(), 1u);
    const auto& w = std::get<WheelEvent>(g_events[0].payload);
    EXPECT_EQ(w.dx, c.dx);
    EXPECT_EQ(w.dy, c.dy);
  }
}

TEST_F(SdlEventsTest, FingersAreScaledToTheWindow) {
  struct Case {
    SDL_EventType type;
    PointerAction action;
  };
  // Down has to come first: the router drops a move or cancel of a finger that is not down, and
  // the count of 3 below would fail.
  const Case cases[] = {{SDL_EVENT_FINGER_DOWN, PointerAction::Down},
                        {SDL_EVENT_FINGER_MOTION, PointerAction::Move},
                        {SDL_EVENT_FINGER_CANCELED, PointerAction::Cancel}};
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = c.type;
    e.tfinger.fingerID = 5;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    detail::translate_event(e);
  }
  ASSERT_EQ(g_events.size(), 3u);
  const auto& down = std::get<PointerEvent>(g_events[0].payload);
  // SDL gives finger positions as fractions of the window: 0.5 of 1280 is 640 and 0.25 of 960 is
  // 240. These values are exact in float, so plain equality is enough.
  EXPECT_EQ(down.x, 640.0f);
  EXPECT_EQ(down.y, 240.0f);
  EXPECT_EQ(down.pointerId, 5u);
  EXPECT_EQ(std::get<PointerEvent>(g_events[1].payload).action, static_cast<int32_t>(PointerAction::Move));
  EXPECT_EQ(std::get<PointerEvent>(g_events[2].payload).action, static_cast<int32_t>(PointerAction::Cancel));
  EXPECT_EQ(g_events[0].source, touch_source());
}

// SDL marks the mouse events it makes from touches with SDL_TOUCH_MOUSEID. The touch also arrives
// as a finger event, so passing both on would report one press twice. The same event with an
// ordinary mouse id goes through and keeps its timestamp.
TEST_F(SdlEventsTest, MouseEventsMadeFromTouchesAreDropped) {
  SDL_Event e{};
  e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
  e.button.which = SDL_TOUCH_MOUSEID;
  e.button.button = 1;
  e.button.down = true;
  detail::translate_event(e);
  EXPECT_TRUE(g_events.empty());
  e.button.which = 1;
  e.common.timestamp = 1234;
  detail::translate_event(e);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].timestamp, 1234u);
  EXPECT_EQ(std::get<PointerEvent>(g_events[0].payload).button, 1);
}

// Instance 77 is unknown at first, so its button is dropped. handle_gamepad_added makes a source
// even though SDL has no such device, and the identical event is then delivered.
TEST_F(SdlEventsTest, GamepadEventsNeedAConnectedSource) {
  SDL_Event e{};
  e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
  e.gbutton.which = 77;
  e.gbutton.button = 3;
  e.gbutton.down = true;
  detail::translate_event(e);
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(detail::handle_gamepad_added(77).kind, SourceKind::Gamepad);
  EXPECT_EQ(source_name(gamepad_source(77)), "Controller") << "SDL has no name for an unknown id";
  // Removes the "added" event, so the count below is of the button alone.
  g_events.clear();
  detail::translate_event(e);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_TRUE(gamepad_button(gamepad_source(77), 3));
}

// Ticks are nanoseconds passed in by the test, so nothing waits. With auto-hide the cursor is
// still shown 1.9 s after the last mouse activity and hidden at exactly 2 s.
TEST_F(SdlEventsTest, CursorPolicyAtGivenTicks) {
  constexpr uint64_t t = 10'000'000'000;
  detail::set_cursor_mode(kCursorAutoHide, t);
  detail::note_mouse_activity(t);
  EXPECT_TRUE(detail::cursor_state().shown);
  detail::set_cursor_mode(kCursorAutoHide, t + 1'900'000'000);
  EXPECT_TRUE(detail::cursor_state().shown);
  detail::set_cursor_mode(kCursorAutoHide, t + 2'000'000'000);
  EXPECT_FALSE(detail::cursor_state().shown);
  // Relative mode hides the cursor as well, and the visible mode below has to undo both.
  detail::set_cursor_mode(kCursorRelative, t);
  EXPECT_TRUE(detail::cursor_state().relative);
  EXPECT_FALSE(detail::cursor_state().shown);
  detail::set_cursor_mode(kCursorVisible, t);
  EXPECT_FALSE(detail::cursor_state().relative);
  EXPECT_TRUE(detail::cursor_state().shown);
  // Unlike the calls above, this takes the mode from the layers.
  detail::update_cursor();  // no layer wishes anything: visible
  EXPECT_EQ(detail::cursor_state().mode, kCursorVisible);
}

}  // namespace
