// Router ordering: priorities, claims, cancels, replays, press records and deferred changes, as
// scenarios that log what each layer receives.
#include "nimbus/input/router.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using namespace nimbus::input;

// One recording layer of a scenario. The callbacks below read these fields afresh on each call, so
// a test changes what a layer answers by editing its probe: consume is the return value of
// on_event, claims decides on_capture, cursor is the answer of on_cursor. onEvent is an optional
// hook that runs inside the delivery.
struct Probe {
  std::string name;
  int32_t consume = 0;
  std::set<SourceKind> claims;
  int32_t cursor = 0;
  std::function<void(const Event&)> onEvent;
};

// A layer's user number is its index here, so entries are appended and not erased while the router
// still holds the layers.
std::vector<Probe> g_probes;
std::vector<std::string> g_log;
std::vector<std::string> g_cursorAsked;

// Keyboard, mouse and touch are named by kind alone; the virtual flag is looked at only for the
// remaining kinds, where it tells V from G.
std::string source_text(const SourceInfo& s) {
  switch (s.kind) {
    case SourceKind::Keyboard: return "K";
    case SourceKind::Mouse: return "M";
    case SourceKind::Touch: return "T";
    default: return s.isVirtual != 0 ? "V" : "G";
  }
}

// The case numbers are the positions of the alternatives in the Payload variant. If that order
// changes, std::get throws for the cases that read a payload, and the numbers 0, 7 and 8 used in
// this code must change with it.
std::string describe(const Event& e) {
  const std::string src = source_text(e.source);
  switch (e.payload.index()) {
    case 0: {
      const auto& k = std::get<KeyEvent>(e.payload);
      return fmt::format("{} key {} {}{}", src, k.scancode, k.down ? "down" : "up", k.repeat ? " repeat" : "");
    }
    case 1: {
      const auto& b = std::get<GamepadButtonEvent>(e.payload);
      return fmt::format("{} button {} {}", src, b.button, b.down ? "down" : "up");
    }
    case 2: {
      const auto& a = std::get<GamepadAxisEvent>(e.payload);
      return fmt::format("{} axis {} {:.2f}", src, a.axis, a.value);
    }
    case 3: {
      const auto& p = std::get<PointerEvent>(e.payload);
      static constexpr const char* kActions[] = {"move", "down", "up", "cancel"};
      // The mask keeps the index inside the four names; their order has to match the values of
      // PointerAction.
      return fmt::format("{} pointer {} {} b{}", src, p.pointerId, kActions[p.action & 3], p.button);
    }
    case 4: return src + " wheel";
    case 5: return src + " text";
    case 6: return src + " edit";
    case 7: return src + " cancel";
    default: {
      static constexpr const char* kChanges[] = {"added", "removed", "remapped"};
      return src + " " + kChanges[std::get<SourceChangeEvent>(e.payload).change];
    }
  }
}

// Logs before running the hook, so that whatever the hook causes shows up after this line. The
// reference p stays in use while the hook runs, and a hook may call layer(), which appends to
// g_probes; the capacity reserved in reset_all is what keeps p valid then.
int32_t on_event(const Event& e, uint64_t user) {
  Probe& p = g_probes[user];
  g_log.push_back(p.name + ": " + describe(e));
  if (p.onEvent) {
    p.onEvent(e);
  }
  return p.consume;
}

// A claim is by kind, so it covers every source of that kind, not one device.
bool on_capture(const SourceInfo& s, uint64_t user) { return g_probes[user].claims.count(s.kind) != 0; }

// Notes who was asked, so a test can check where the router stops asking as well as the mode it
// settles on.
int32_t on_cursor(uint64_t user) {
  g_cursorAsked.push_back(g_probes[user].name);
  return g_probes[user].cursor;
}

// Adds a probe and a router layer tied to it, and returns the layer's id. The id and the probe's
// index are different numbers: set_layer_enabled and remove_layer take the id, while tests reach
// the probe by name.
uint64_t layer(const std::string& name, int32_t priority, int32_t consume = 0) {
  g_probes.push_back(Probe{name, consume, {}, 0, {}});
  LayerDesc desc;
  desc.name = name.c_str();
  desc.priority = priority;
  desc.onEvent = &on_event;
  desc.capture = &on_capture;
  desc.cursor = &on_cursor;
  // Taken after the push, so this is the index of the probe just added.
  desc.user = g_probes.size() - 1;
  return add_layer(desc);
}

// Returns the first probe of that name, so names should be unique within a scenario. A mistyped
// name throws and fails the test.
Probe& probe(const std::string& name) {
  for (Probe& p : g_probes) {
    if (p.name == name) return p;
  }
  throw std::runtime_error("no probe " + name);
}

// Sets nothing of the source but its id. The letters expected in the logs therefore also check
// that the router fills in the kind and the virtual flag from the id.
void send(uint64_t source, Payload payload) {
  Event e;
  e.source.id = source;
  e.payload = std::move(payload);
  detail::dispatch_event(std::move(e), nullptr);
}

void key(int32_t scancode, bool down, bool repeat = false) {
  send(keyboard_source().id, KeyEvent{scancode, 0, 0, down, repeat});
}
void mouse(PointerAction action, uint8_t button) {
  send(mouse_source().id, PointerEvent{0, static_cast<int32_t>(action), 0, 0, 0, 0, button, 0, 0});
}
// All fingers share the one touch source and are told apart by the pointer id.
void finger(uint64_t id, PointerAction action) {
  send(touch_source().id, PointerEvent{id, static_cast<int32_t>(action), 0, 0, 0, 0, 0, 0, 0});
}
void axis(uint64_t source, int32_t a, float v) { send(source, GamepadAxisEvent{a, v}); }
// Takes the instance number and returns the router's source id, which is what send and axis need.
uint64_t gamepad(uint32_t instance) { return detail::gamepad_added(instance, "pad", {}).id; }

struct Case {
  const char* name;
  std::function<void()> run;
  std::vector<std::string> expected;
};

// GoogleTest finds this by argument lookup and prints the case's name; without it a failure would
// show the raw bytes of the Case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// No layers and no probes, log or questions left by an earlier test.
void reset_all() {
  // The layers go before the probes, so no layer is left with a user number past the end of
  // g_probes.
  reset_router();
  g_probes.clear();
  // Room for 16 layers per test. Within it push_back does not move the elements, which on_event
  // relies on when a hook adds a layer; a scenario that needs more must raise the number.
  g_probes.reserve(16);
  g_log.clear();
  g_cursorAsked.clear();
}

class RouterTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { reset_all(); }
};

// Compares the whole log, so a missing, extra or misplaced delivery fails the case.
TEST_P(RouterTest, DeliversInOrder) {
  GetParam().run();
  EXPECT_EQ(g_log, GetParam().expected);
}

// The run functions execute inside the test body, after SetUp has reset the router. Lines starting
// with two dashes are pushed by the scenario itself, to pin down between which steps a delivery
// happened.
const Case kCases[] = {
    {"PrioritiesAndTies",
     [] {
       // Equal priorities are served in the order of adding, a before b; gui is added last but its
       // 200 puts it first.
       layer("a", 0);
       layer("b", 0);
       layer("gui", 200);
       key(4, true);
     },
     {"gui: K key 4 down", "a: K key 4 down", "b: K key 4 down"}},
    {"ConsumeStopsLowerLayers",
     [] {
       layer("gui", 200, 1);
       layer("pad", 0);
       key(4, true);
       key(4, false);
     },
     {"gui: K key 4 down", "gui: K key 4 up"}},
    {"ClaimCancelsReceiversAndDropsTheRelease",
     [] {
       // Changing the probe's claims does nothing until pump() asks the layers again. Then both
       // receivers of the held key get a cancel, the claiming layer included. The cancel ends the
       // press, so the later release reaches nobody, and the end of the claim sends nothing by
       // itself.
       layer("gui", 200);
       layer("pad", 0);
       key(4, true);
       probe("gui").claims = {SourceKind::Keyboard};
       pump();
       key(4, false);
       g_log.push_back("-- claim ends");
       probe("gui").claims.clear();
       pump();
       key(5, true);
     },
     {"gui: K key 4 down", "pad: K key 4 down", "gui: K cancel", "pad: K cancel", "-- claim ends",
      "gui: K key 5 down", "pad: K key 5 down"}},
    {"KeyHeldBeforeFocusReachesNobody",
     [] {
       // A repeat with no first press before it opens no press record, so key 7 is dropped
       // together with its release. Key 8 starts with a real press and is delivered in full.
       layer("pad", 0);
       key(7, true, true);
       key(7, false);
       key(8, true);
       key(8, true, true);
       key(8, false);
     },
     {"pad: K key 8 down", "pad: K key 8 down repeat", "pad: K key 8 up"}},
    {"AxisPressRecordAndSmallMovements",
     [] {
       layer("a", 10);
       layer("b", 0);
       const uint64_t g = gamepad(7);
       // At 0.3 the stick counts as held and the record takes a and b. At 0.25 it no longer does,
       // so the threshold lies between the two.
       axis(g, 0, 0.3f);
       layer("c", 5);
       axis(g, 0, 0.25f);  // not held: released to the recorded a and b only
       axis(g, 0, 0.1f);   // in order, without record: c now sees it
     },
     {"a: G added", "b: G added", "a: G axis 0 0.30", "b: G axis 0 0.30", "a: G axis 0 0.25", "b: G axis 0 0.25",
      "a: G axis 0 0.10", "c: G axis 0 0.10", "b: G axis 0 0.10"}},
    {"MouseButtonsShareOneRecord",
     [] {
       // The first button down opens the record with a alone, and it lasts until the last button
       // is up. Layer b joins in between and misses the second press, the move and both releases;
       // the move after them is the first event it gets.
       layer("a", 10);
       mouse(PointerAction::Move, 0);
       mouse(PointerAction::Down, 1);
       layer("b", 0);
       mouse(PointerAction::Down, 3);
       mouse(PointerAction::Move, 0);
       mouse(PointerAction::Up, 1);
       mouse(PointerAction::Up, 3);
       mouse(PointerAction::Move, 0);
     },
     {"a: M pointer 0 move b0", "a: M pointer 0 down b1", "a: M pointer 0 down b3", "a: M pointer 0 move b0",
      "a: M pointer 0 up b1", "a: M pointer 0 up b3", "a: M pointer 0 move b0", "b: M pointer 0 move b0"}},
    {"TouchFingersHaveTheirOwnRecords",
     [] {
       // A move or release of a finger that is not down is dropped, which is why the first two
       // events and the last one leave no line. Cancelling finger 2 ends its own record and leaves
       // finger 1 in place.
       layer("a", 0);
       finger(1, PointerAction::Move);
       finger(1, PointerAction::Up);
       finger(1, PointerAction::Down);
       finger(2, PointerAction::Down);
       finger(2, PointerAction::Cancel);
       finger(1, PointerAction::Move);
       finger(1, PointerAction::Up);
       finger(1, PointerAction::Up);
     },
     {"a: T pointer 1 down b0", "a: T pointer 2 down b0", "a: T pointer 2 cancel b0", "a: T pointer 1 move b0",
      "a: T pointer 1 up b0"}},
    {"SwitchedOffThenOnReplaysDeflectedSticks",
     [] {
       const uint64_t pad = layer("pad", 0);
       const uint64_t g = gamepad(3);
       axis(g, 1, 0.8f);
       axis(g, 2, 0.2f);
       g_log.push_back("-- off");
       // Switching off sends one cancel per connected source, held or not.
       set_layer_enabled(pad, false);
       // No layer receives this, but the router still keeps the value: the replay shows 0.90 and
       // not 0.80. Axis 2 is replayed too, although 0.2 is too small to count as held.
       axis(g, 1, 0.9f);
       g_log.push_back("-- on");
       set_layer_enabled(pad, true);
       axis(g, 1, 0.0f);  // the replay joined the stick's record: the release reaches the layer
     },
     {"pad: G added", "pad: G axis 1 0.80", "pad: G axis 2 0.20", "-- off", "pad: K cancel", "pad: M cancel",
      "pad: T cancel", "pad: G cancel", "-- on", "pad: G axis 1 0.90", "pad: G axis 2 0.20", "pad: G axis 1 0.00"}},
    {"GamepadRemovalAndReturn",
     [] {
       layer("pad", 0);
       const uint64_t first = gamepad(9);
       // Adding a connected instance again returns the same source, sends no second "added" and
       // keeps the first name.
       EXPECT_EQ(detail::gamepad_added(9, "again", {}).id, first);
       // The layer gets the cancel before the removal, so it can let go of held input while the
       // source is still known to it.
       detail::gamepad_removed(9);
       EXPECT_EQ(gamepad_source(9), 0u);
       EXPECT_EQ(source_name(first), "pad");
       // The same instance coming back gets a new, higher id, so an old id cannot come to mean the
       // new connection.
       const uint64_t second = gamepad(9);
       EXPECT_GT(second, first);
     },
     {"pad: G added", "pad: G cancel", "pad: G removed", "pad: G added"}},
    {"FocusLossCancelsKeyboardMouseTouch",
     [] {
       layer("a", 0);
       const uint64_t g = gamepad(1);
       // The gamepad button stays down across the focus loss, and no gamepad cancel is logged.
       // Keyboard, mouse and touch are cancelled whether or not anything was held, which also
       // drops the release of key 4.
       send(g, GamepadButtonEvent{0, true});
       key(4, true);
       detail::focus_lost();
       key(4, false);
       EXPECT_TRUE(gamepad_button(g, 0));
     },
     {"a: G added", "a: G button 0 down", "a: K key 4 down", "a: K cancel", "a: M cancel", "a: T cancel"}},
    {"EventsFromHandlersAndRouterPayloadsAreDropped",
     [] {
       layer("a", 0);
       probe("a").onEvent = [](const Event& e) {
         // Sent from inside a delivery, so it is dropped; if it were delivered, the hook would run
         // again for key 9 and so on without end.
         if (e.payload.index() == 0) key(9, true);
       };
       key(4, true);
       // Source changes and cancels are made by the router itself, so neither is accepted from
       // dispatch_event.
       send(keyboard_source().id, SourceChangeEvent{0});
       send(keyboard_source().id, CancelEvent{});
     },
     {"a: K key 4 down"}},
    {"ChangesFromHandlersWaitForTheDelivery",
     [] {
       const uint64_t a = layer("a", 10);
       layer("b", 0);
       probe("a").onEvent = [a](const Event& e) {
         // The cancels that follow from switching a off also come through this hook; without the
         // test they would add another layer.
         if (e.payload.index() != 0) return;
         EXPECT_EQ(layer("late", 5), a + 2);  // id at once; joins after this delivery
         set_layer_enabled(a, false);
       };
       // Layer b still gets key 4 before the changes apply. Then a is cancelled for the three
       // connected sources, and key 5 goes to late (priority 5) before b (priority 0).
       key(4, true);
       key(5, true);
     },
     {"a: K key 4 down", "b: K key 4 down", "a: K cancel", "a: M cancel", "a: T cancel", "late: K key 5 down",
      "b: K key 5 down"}},
    {"RemovedLayerGetsNothingFromQueuedDeliveries",
     [] {
       const uint64_t a = layer("a", 0);
       probe("a").onEvent = [a](const Event& e) {
         // Index 8 is the source change sent for the new gamepad. Unlike a layer that is switched
         // off, the removed one gets no cancels, and b still receives the same event.
         if (e.payload.index() == 8) remove_layer(a);
       };
       layer("b", 0);
       gamepad(2);
       key(4, true);
     },
     {"a: G added", "b: G added", "b: K key 4 down"}},
};

// The case names become part of the test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, RouterTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class RouterQueries : public ::testing::Test {
 protected:
  void SetUp() override { reset_all(); }
};

TEST_F(RouterQueries, LayerIdsCountFromTheFirstAndNullHandlersAreRefused) {
  LayerDesc none;
  // Id 0 means refused; the ids that follow are compared with each other and not with a fixed
  // number.
  EXPECT_EQ(add_layer(none), 0u);
  const uint64_t first = layer("a", 0);
  EXPECT_EQ(layer("b", 0), first + 1);
  EXPECT_EQ(layer("c", 0), first + 2);
}

// Counting the gamepad as k + 3 relies on the reset in SetUp, since an earlier gamepad would have
// taken that id. Removal clears the lookup by id as well: no info, instance 0, and 4 sources
// become 3.
TEST_F(RouterQueries, BuiltInSourcesComeFirstAndGamepadsFollow) {
  const uint64_t k = keyboard_source().id;
  EXPECT_EQ(mouse_source().id, k + 1);
  EXPECT_EQ(touch_source().id, k + 2);
  const SourceInfo g = detail::gamepad_added(42, "pad", {});
  EXPECT_EQ(g.id, k + 3);
  EXPECT_EQ(source_instance_id(g.id), 42u);
  EXPECT_EQ(connected_sources().size(), 4u);
  detail::gamepad_removed(42);
  EXPECT_FALSE(source_info(g.id).has_value());
  EXPECT_EQ(source_instance_id(g.id), 0u);
  EXPECT_EQ(connected_sources().size(), 3u);
}

TEST_F(RouterQueries, CursorWishStopsAtAClaimAbove) {
  EXPECT_EQ(cursor_mode(), kCursorVisible);
  layer("gui", 200);
  layer("pad", 0);
  // gui sits above and answers 0, which counts as no wish, so the router goes on to pad.
  probe("pad").cursor = kCursorRelative;
  EXPECT_EQ(cursor_mode(), kCursorRelative);
  probe("gui").claims = {SourceKind::Mouse};
  pump();
  // Drops the questions asked so far, so the check below sees those of one cursor_mode() call.
  g_cursorAsked.clear();
  EXPECT_EQ(cursor_mode(), kCursorVisible);
  EXPECT_EQ(g_cursorAsked, std::vector<std::string>{"gui"});
  EXPECT_TRUE(is_claimed_above(mouse_source().id, 0));
  // "Above" is strict: the claiming layer's own priority of 200 does not count as claimed.
  EXPECT_FALSE(is_claimed_above(mouse_source().id, 200));
  EXPECT_FALSE(is_claimed_above(keyboard_source().id, 0));
}

// Pushing a key for the real keyboard and removing the keyboard as if it were virtual both have no
// effect, which the log and the last check show. Removing the virtual pad gives a cancel and then
// the removal, as for a real gamepad.
TEST_F(RouterQueries, VirtualSourcesAloneTakeVirtualEvents) {
  layer("a", 0);
  const SourceInfo v = add_virtual_source(SourceKind::Gamepad, "test pad");
  Event e;
  e.source.id = v.id;
  e.payload = GamepadButtonEvent{1, true};
  push_virtual_event(e);
  e.source.id = keyboard_source().id;
  e.payload = KeyEvent{4, 0, 0, true, false};
  push_virtual_event(e);
  remove_virtual_source(keyboard_source().id);
  remove_virtual_source(v.id);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a: V added", "a: V button 1 down", "a: V cancel", "a: V removed"}));
  EXPECT_TRUE(source_info(keyboard_source().id).has_value());
}

}  // namespace
