// Event pump on SDL's offscreen driver: layer-event arrays for pushed SDL events, routing to the
// input and GUI services, deferred resizes, pause transitions and the clock, and the VI setters.
#include "nimbus/events.h"

#include <atomic>
#include <string>
#include <vector>

#include <SDL3/SDL_init.h>
#include <SDL3/SDL_video.h>
#include <gtest/gtest.h>

#include "nimbus/clock.h"
#include "nimbus/services.h"
#include "nimbus/vi.h"
#include "nimbus/window.h"

namespace {

using nimbus::EventType;

// Drives the event pump with SDL events and checks both of its outputs: the array of layer events
// it returns, and the calls it makes to the service hooks, which the suite's lambdas record as
// text in one shared list. The windows and hooks are set up once for the suite. SetUp then drains
// the queue and empties the list, so a test starts without leftovers. The later tests also change
// video settings, the pause state and the clock's time source, which are global as well.
std::vector<std::string> g_calls;
// What the on_controller_added hook answers. A test that changes it has to set it back, because
// the array test expects 0xFFFFFFFF in the ControllerAdded event.
uint32_t g_controller_id = 0xFFFFFFFF;

// Walks the array up to its End entry, which must be there, and then adds End by hand, so the
// result has at least one element and the expected lists show the end too.
std::vector<EventType> types_of(const nimbus::Event* events) {
  std::vector<EventType> types;
  for (; events->type != EventType::End; ++events) {
    types.push_back(events->type);
  }
  types.push_back(EventType::End);
  return types;
}

std::string describe(const std::vector<EventType>& types) {
  std::string text;
  for (EventType t : types) {
    text += std::to_string(static_cast<uint32_t>(t)) + " ";
  }
  return text;
}

std::atomic<int64_t> g_fake_ns{0};
int64_t fake_now() { return g_fake_ns.load(); }

class EventsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    nimbus::InitConfig config{};
    config.windowWidth = 640;
    config.windowHeight = 480;
    nimbus::set_config(config);
    ASSERT_TRUE(nimbus::window::initialize()) << SDL_GetError();
    ASSERT_TRUE(nimbus::window::reserve_user_events());
    ASSERT_TRUE(nimbus::window::install_event_watch());
    ASSERT_TRUE(nimbus::window::create_window(nimbus::Backend::Null)) << SDL_GetError();
    nimbus::window::show_window();
    // A window that is not the layer's (a tool window of the program, say).
    foreign_ = SDL_CreateWindow("foreign", 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(foreign_, nullptr) << SDL_GetError();

    nimbus::LayerServices& svc = nimbus::services();
    // With this answer only mouse motion and wheel count as input. The tests show the pump handing
    // those to handle_sdl_event and a window exposure to gui_process_event.
    svc.is_input_event = [](const SDL_Event& e) {
      return e.type == SDL_EVENT_MOUSE_MOTION || e.type == SDL_EVENT_MOUSE_WHEEL;
    };
    svc.handle_sdl_event = [](const SDL_Event& e) { g_calls.push_back("input " + std::to_string(e.type)); };
    svc.gui_process_event = [](const SDL_Event& e) {
      // Numbers from SDL_EVENT_USER up belong to registered events, such as the layer reserves
      // during set-up. Leaving them out keeps the recorded list to the events a test pushes.
      if (e.type < SDL_EVENT_USER) {
        g_calls.push_back("gui " + std::to_string(e.type));
      }
    };
    svc.on_controller_added = [](SDL_JoystickID id) {
      g_calls.push_back("controller added " + std::to_string(id));
      // The pump reports this id in the ControllerAdded event and passes it on to
      // on_gamepad_added.
      return g_controller_id;
    };
    svc.on_gamepad_added = [](uint32_t id) { g_calls.push_back("gamepad source " + std::to_string(id)); };
    svc.on_gamepad_removed = [](SDL_JoystickID id) { g_calls.push_back("gamepad source gone " + std::to_string(id)); };
    svc.on_controller_removed = [](SDL_JoystickID id) { g_calls.push_back("controller gone " + std::to_string(id)); };
    svc.set_mouse_wheel = [](float x, float y) {
      g_calls.push_back("wheel " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
    };
  }
  static void TearDownTestSuite() {
    // The foreign window is destroyed while SDL still runs, and the recording hooks are gone
    // before the layer shuts down.
    SDL_DestroyWindow(foreign_);
    nimbus::services() = nimbus::LayerServices{};
    nimbus::window::shutdown();
  }
  void SetUp() override {
    nimbus::window::poll_events();  // drains what window set-up queued
    // Draining calls the hooks too, so the list is emptied after the pump and not before it.
    g_calls.clear();
  }

  static SDL_WindowID window_id() { return SDL_GetWindowID(nimbus::window::get_sdl_window()); }
  static SDL_WindowID foreign_id() { return SDL_GetWindowID(foreign_); }
  static SDL_Window* foreign_;
  // SDL copies the event into its queue, so a local copy is enough. A failed push ends only this
  // helper, not the test that called it.
  static void push(SDL_Event event) { ASSERT_TRUE(SDL_PushEvent(&event)) << SDL_GetError(); }
  // What d1 and d2 hold depends on the type: a position for a move, a width and height for a
  // change of size.
  static SDL_Event window_event(SDL_EventType type, SDL_WindowID id, int32_t d1 = 0, int32_t d2 = 0) {
    SDL_Event e{};
    e.type = type;
    e.window.windowID = id;
    e.window.data1 = d1;
    e.window.data2 = d2;
    return e;
  }
};

SDL_Window* EventsTest::foreign_ = nullptr;

// Each case pushes at most one event and pumps once. An event the layer knows gives its layer
// event first and then the SDL event it came from. The close of the foreign window gives the Sdl
// entry alone, since its window id is not the layer's and must not quit the program.
TEST_F(EventsTest, LayerEventArraysForPushedEvents) {
  struct Case {
    const char* what;
    SDL_Event event;
    std::vector<EventType> expected;
  };
  SDL_Event quit{};
  quit.type = SDL_EVENT_QUIT;
  SDL_Event added{};
  added.type = SDL_EVENT_GAMEPAD_ADDED;
  added.gdevice.which = 41;
  SDL_Event removed{};
  removed.type = SDL_EVENT_GAMEPAD_REMOVED;
  removed.gdevice.which = 41;
  const Case cases[] = {
      {"nothing pending", SDL_Event{}, {EventType::End}},
      {"close button", window_event(SDL_EVENT_WINDOW_CLOSE_REQUESTED, window_id()),
       {EventType::Quit, EventType::Sdl, EventType::End}},
      {"SDL quit", quit, {EventType::Quit, EventType::Sdl, EventType::End}},
      {"moved", window_event(SDL_EVENT_WINDOW_MOVED, window_id(), 12, 34),
       {EventType::WindowMoved, EventType::Sdl, EventType::End}},
      {"pixel size", window_event(SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED, window_id(), 640, 480),
       {EventType::WindowResized, EventType::Sdl, EventType::End}},
      {"display scale", window_event(SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED, window_id()),
       {EventType::DisplayScaleChanged, EventType::Sdl, EventType::End}},
      {"gamepad added", added, {EventType::ControllerAdded, EventType::Sdl, EventType::End}},
      {"gamepad removed", removed, {EventType::ControllerRemoved, EventType::Sdl, EventType::End}},
      {"close of a foreign window", window_event(SDL_EVENT_WINDOW_CLOSE_REQUESTED, foreign_id()),
       {EventType::Sdl, EventType::End}},
  };
  for (const Case& c : cases) {
    // Type 0 stands for no event in the table, so that case pumps without a push.
    if (c.event.type != 0) {
      push(c.event);
    }
    const nimbus::Event* events = nimbus::window::poll_events();
    const std::vector<EventType> types = types_of(events);
    EXPECT_EQ(types, c.expected) << c.what << ": got " << describe(types);
    // The layer event comes first, so its payload is read at index 0; the position is the data1
    // and data2 of the pushed event.
    if (c.event.type == SDL_EVENT_WINDOW_MOVED) {
      EXPECT_EQ(events[0].moved.x, 12);
      EXPECT_EQ(events[0].moved.y, 34);
    }
    if (c.event.type == SDL_EVENT_GAMEPAD_ADDED) {
      EXPECT_EQ(events[0].controller, 0xFFFFFFFFu) << "a controller that could not be opened is still reported";
    }
    // A removal reports the joystick id of the SDL event itself, here 41, whereas an addition
    // reports what the hook returned.
    if (c.event.type == SDL_EVENT_GAMEPAD_REMOVED) {
      EXPECT_EQ(events[0].controller, 41u);
    }
    if (c.event.type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED) {
      EXPECT_EQ(events[0].size.nativeFbWidth, 640u);
      EXPECT_EQ(events[0].size.fbHeight, 480u);
    }
    // The entry before End must carry the raw event: for Quit, Sdl, End the size is 3 and index 1
    // is looked at. The size is tested first because size - 2 would wrap round for a lone End.
    if (!types.empty() && types.size() >= 2 && types[types.size() - 2] == EventType::Sdl) {
      EXPECT_EQ(events[types.size() - 2].sdl.type, c.event.type);
    }
  }
}

// Both events go through one pump, so the list shows the order across them. On arrival the
// controller comes first, because the gamepad source is named by the id 7 that opening it
// returned. On removal the source goes before the controller, and both calls carry the joystick id
// 3.
TEST_F(EventsTest, ControllerRoutingOrder) {
  g_controller_id = 7;
  SDL_Event added{};
  added.type = SDL_EVENT_GAMEPAD_ADDED;
  added.gdevice.which = 3;
  push(added);
  SDL_Event removed{};
  removed.type = SDL_EVENT_GAMEPAD_REMOVED;
  removed.gdevice.which = 3;
  push(removed);
  const nimbus::Event* events = nimbus::window::poll_events();
  EXPECT_EQ(events[0].controller, 7u);
  // The leading "wheel 0,0" appears although no wheel event was pushed: the pump sets the wheel
  // back before it routes anything.
  const std::vector<std::string> expected = {"wheel 0,0",         "controller added 3", "gamepad source 7",
                                             "gamepad source gone 3", "controller gone 3"};
  std::vector<std::string> routed;
  for (const std::string& call : g_calls) {
    // GUI calls are left out, so the check covers the order of the other hooks whether or not the
    // GUI sees gamepad events.
    if (call.rfind("gui", 0) != 0) {
      routed.push_back(call);
    }
  }
  EXPECT_EQ(routed, expected);
  g_controller_id = 0xFFFFFFFF;
}

// Two motions are pushed, the first for the foreign window and the second for the layer's, yet
// just one may reach the input hook. The array still lists all four pushed events, so the window
// filter applies to the hooks and not to what the caller gets.
TEST_F(EventsTest, InputEventsOfForeignWindowsReachNeitherInputNorGui) {
  SDL_Event motion{};
  motion.type = SDL_EVENT_MOUSE_MOTION;
  motion.motion.windowID = foreign_id();
  push(motion);
  motion.motion.windowID = window_id();
  push(motion);
  SDL_Event wheel{};
  wheel.type = SDL_EVENT_MOUSE_WHEEL;
  wheel.wheel.windowID = window_id();
  wheel.wheel.x = 2;
  wheel.wheel.y = -3;
  push(wheel);
  SDL_Event key{};
  // The is_input_event hook answers false for a window exposure, so this event takes the GUI path.
  key.type = SDL_EVENT_WINDOW_EXPOSED;
  key.window.windowID = window_id();
  push(key);
  const std::vector<EventType> types = types_of(nimbus::window::poll_events());
  EXPECT_EQ(types, (std::vector<EventType>{EventType::Sdl, EventType::Sdl, EventType::Sdl, EventType::Sdl,
                                           EventType::End}));
  // The wheel is set to 0,0 once at the start of the pump and to 2,-3 before the wheel event
  // itself is handed to input.
  const std::vector<std::string> expected = {"wheel 0,0", "input " + std::to_string(SDL_EVENT_MOUSE_MOTION),
                                             "wheel 2,-3", "input " + std::to_string(SDL_EVENT_MOUSE_WHEEL),
                                             "gui " + std::to_string(SDL_EVENT_WINDOW_EXPOSED)};
  EXPECT_EQ(g_calls, expected);
}

TEST_F(EventsTest, DeferredResizeAndVideoInterfaceSetters) {
  // Pumps once and counts the resizes, which also uses them up; that is why a second call after
  // one request gives 0. The width stays 640 whatever the render mode, because it is that of the
  // window.
  auto resizes = [] {
    int count = 0;
    for (const nimbus::Event* e = nimbus::window::poll_events(); e->type != EventType::End; ++e) {
      if (e->type == EventType::WindowResized) {
        ++count;
        EXPECT_EQ(e->size.nativeFbWidth, 640u);
      }
    }
    return count;
  };
  nimbus::window::request_resize();
  EXPECT_EQ(resizes(), 1);
  EXPECT_EQ(resizes(), 0);

  GXRenderModeRecord mode{};
  mode.fbWidth = 640;
  mode.efbHeight = 448;
  struct Case {
    const char* what;
    void (*action)(const GXRenderModeRecord&);
    int resizes;
    nimbus::vi::Size renderMode;
    nimbus::vi::Size efb;
  };
  // The rows build on one another, so their order matters: each starts from the settings the row
  // before left. Setting the value already stored asks for no resize; 16x0 counts as such, since
  // no aspect was forced before it. The EFB size keeps a floor in these rows: 448 lines still give
  // 640x528, while 704x576 enlarges it in both directions.
  const Case cases[] = {
      {"640x448 mode", [](const GXRenderModeRecord& m) { nimbus::vi::configure(&m); }, 1, {640, 448}, {640, 528}},
      {"same mode again", [](const GXRenderModeRecord& m) { nimbus::vi::configure(&m); }, 0, {640, 448}, {640, 528}},
      {"no mode", [](const GXRenderModeRecord&) { nimbus::vi::configure(nullptr); }, 1, {640, 480}, {640, 528}},
      {"704x576 mode",
       [](const GXRenderModeRecord&) {
         GXRenderModeRecord big{};
         big.fbWidth = 704;
         big.efbHeight = 576;
         nimbus::vi::configure(&big);
       },
       1, {704, 576}, {704, 576}},
      {"scale 2", [](const GXRenderModeRecord&) { nimbus_api_set_internal_scale(2.0f); }, 1, {704, 576}, {704, 576}},
      {"scale -2 stores 0", [](const GXRenderModeRecord&) { nimbus_api_set_internal_scale(-2.0f); }, 1, {704, 576},
       {704, 576}},
      {"scale -2 again", [](const GXRenderModeRecord&) { nimbus_api_set_internal_scale(-2.0f); }, 0, {704, 576},
       {704, 576}},
      {"aspect 16x0 stores 0", [](const GXRenderModeRecord&) { nimbus_api_set_aspect_ratio(16, 0); }, 0, {704, 576},
       {704, 576}},
      {"aspect 16x9", [](const GXRenderModeRecord&) { nimbus_api_set_aspect_ratio(16, 9); }, 1, {704, 576},
       {704, 576}},
      {"clear aspect", [](const GXRenderModeRecord&) { nimbus_api_clear_aspect_ratio(); }, 1, {704, 576}, {704, 576}},
      {"clear aspect again", [](const GXRenderModeRecord&) { nimbus_api_clear_aspect_ratio(); }, 0, {704, 576},
       {704, 576}},
      {"aspect lock on", [](const GXRenderModeRecord&) { nimbus::window::set_aspect_lock(true); }, 1, {704, 576},
       {704, 576}},
      {"aspect lock on again", [](const GXRenderModeRecord&) { nimbus::window::set_aspect_lock(true); }, 0,
       {704, 576}, {704, 576}},
  };
  for (const Case& c : cases) {
    c.action(mode);
    // The action only asks for a resize; the event appears in the pump that resizes() runs.
    EXPECT_EQ(resizes(), c.resizes) << c.what;
    EXPECT_EQ(nimbus::vi::render_mode_size(), c.renderMode) << c.what;
    EXPECT_EQ(nimbus::vi::efb_size(), c.efb) << c.what;
  }
  // The last scale set was -2, which is stored as 0, and the forced aspect was cleared, so both
  // read 0 after the table.
  EXPECT_EQ(nimbus::vi::internal_scale(), 0.0f);
  EXPECT_EQ(nimbus::vi::forced_aspect(), 0.0f);
  nimbus::window::set_aspect_lock(false);
  nimbus::vi::configure(nullptr);
  // Taking back the lock and the mode can ask for another resize, so one more pump takes it out of
  // the way of later tests.
  resizes();
}

// Takes the window through inactive, active, hidden and shown, and checks the layer event,
// is_paused and the clock together after each pump. A step of 1000 ns in the fake source must add
// 0 to the clock while paused and 1000 while running.
TEST_F(EventsTest, PauseTransitionsStopTheClock) {
  g_fake_ns = 0;
  nimbus::window::clock::set_time_source(&fake_now);
  // Frames run before the window has ever had focus, even with pause-when-unfocused.
  nimbus::config().pauseWhenUnfocused = true;
  EXPECT_FALSE(nimbus::window::is_paused());

  struct Case {
    const char* what;
    void (*action)();
    std::vector<EventType> expected;
    bool paused;
  };
  const Case cases[] = {
      {"inactive", [] { nimbus::window::set_active(false); }, {EventType::Paused, EventType::Sdl, EventType::End}, true},
      {"active again", [] { nimbus::window::set_active(true); }, {EventType::Resumed, EventType::Sdl, EventType::End},
       false},
      {"hidden", [] { SDL_HideWindow(nimbus::window::get_sdl_window()); }, {}, true},
      {"shown", [] { SDL_ShowWindow(nimbus::window::get_sdl_window()); }, {}, false},
  };
  for (const Case& c : cases) {
    c.action();
    // An event of the layer's window: a paused pump blocks until one arrives.
    push(window_event(SDL_EVENT_WINDOW_EXPOSED, window_id()));
    const std::vector<EventType> types = types_of(nimbus::window::poll_events());
    const EventType transition = c.paused ? EventType::Paused : EventType::Resumed;
    // Hiding and showing go through SDL, which queues events of its own in a number the test does
    // not fix. Those rows leave the expected list empty and only look for the transition somewhere
    // in the array.
    if (!c.expected.empty()) {
      EXPECT_EQ(types, c.expected) << c.what << ": got " << describe(types);
    } else {
      EXPECT_NE(std::find(types.begin(), types.end(), transition), types.end()) << c.what << ": got "
                                                                                 << describe(types);
    }
    EXPECT_EQ(nimbus::window::is_paused(), c.paused) << c.what;
    const int64_t before = nimbus::window::clock::now();
    g_fake_ns += 1000;
    EXPECT_EQ(nimbus::window::clock::now() - before, c.paused ? 0 : 1000) << c.what;
  }
  // The configuration and the time source belong to the whole process, so they are put back for
  // the tests that follow.
  nimbus::config().pauseWhenUnfocused = false;
  nimbus::window::clock::set_time_source(nullptr);
}

// SDL hands over a drop's text as a bare pointer, so the event returned by the pump has to point
// at text that does not depend on the sender. A source that was null must stay null.
TEST_F(EventsTest, DropTextsStayValidUntilTheNextPump) {
  std::string path = "/tmp/dropped.iso";
  SDL_Event drop{};
  drop.type = SDL_EVENT_DROP_FILE;
  drop.drop.windowID = window_id();
  drop.drop.data = path.c_str();
  push(drop);
  const nimbus::Event* events = nimbus::window::poll_events();
  ASSERT_EQ(events[0].type, EventType::Sdl);
  // The new text is longer than the old one, so the string may also free the buffer that the
  // pushed event pointed at.
  path.assign("overwritten by the caller");
  ASSERT_NE(events[0].sdl.drop.data, nullptr);
  EXPECT_STREQ(events[0].sdl.drop.data, "/tmp/dropped.iso");
  EXPECT_EQ(events[0].sdl.drop.source, nullptr);
}

}  // namespace
