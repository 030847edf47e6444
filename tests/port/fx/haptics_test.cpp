// The haptics engine on a fixed clock: motor commands by rumble mode, the events that sounds and
// the player's state start, their envelopes in the rendered actuator signal, and the motor
// equivalents.
#include <cmath>
#include <string>
#include <vector>

#include "tests/port/fx/fx_test_env.h"

namespace {

using fixtures::fx::GameView;
using fxtest::FxTest;
using fxtest::g_now;
using fxtest::kStart;
namespace haptics = port::haptics;

struct MotorCall {
  std::int32_t port;
  std::uint32_t command;
  bool operator==(const MotorCall&) const = default;
};
std::vector<MotorCall> g_calls;
// What is_adapter answers for every port; a test sets it before it sends commands.
std::int32_t g_adapter = 0;
void record_motor(std::int32_t port, std::uint32_t command) { g_calls.push_back({port, command}); }
std::int32_t is_adapter(std::uint32_t) { return g_adapter; }
// The engine is handed a pointer to this table, so it lives at file scope; the base TearDown takes
// the pointer back out.
const haptics::PadCalls kRecorder{&record_motor, &is_adapter};

class HapticsTest : public FxTest {
 protected:
  void SetUp() override {
    // The base brings the engine up first. Clearing the calls and installing the recorder
    // afterwards means that a test sees only the commands it causes itself.
    FxTest::SetUp();
    g_calls.clear();
    g_adapter = 0;
    haptics::set_pad_calls_for_test(&kRecorder);
  }
  // Names in the order of the engine's list, oldest first, so a comparison checks the order of the
  // events as well as which ones there are.
  static std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& e : haptics::live_events()) names.push_back(e.name);
    return names;
  }
};

TEST_F(HapticsTest, MotorCommandsFollowTheModeAndPort) {
  struct Case {
    const char* what;
    std::int32_t mode;
    std::int32_t adapter;
    std::int32_t port;
    std::int32_t command;
    std::vector<MotorCall> calls;
    // Only port 0 rumbling in mode 1 gives a level: 50 x 2.55 = 127.5 becomes 128. The other rows
    // expect 0, including hd mode, where the command passes through to an adapter.
    std::int32_t pulse;  // pulse_level() afterwards; rumble 50 %
  };
  const Case cases[] = {
      {"off: port 0 becomes a hard stop", 0, 0, 0, 1, {{0, 2}}, 0},
      {"off: port 2 becomes a hard stop", 0, 0, 2, 1, {{2, 2}}, 0},
      {"original: port 0 rumbles, pulse 50 % x 2.55", 1, 0, 0, 1, {{0, 1}}, 128},
      {"original: port 0 stops", 1, 0, 0, 0, {{0, 0}}, 0},
      {"original: port 3 unchanged", 1, 0, 3, 2, {{3, 2}}, 0},
      {"hd: port 0 dropped", 2, 0, 0, 1, {}, 0},
      {"hd: port 1 keeps its pulses", 2, 0, 1, 1, {{1, 1}}, 0},
      {"hd: port 0 on the console adapter passes", 2, 1, 0, 1, {{0, 1}}, 0},
  };
  for (const Case& c : cases) {
    port::settings_record.rumble_mode = c.mode;
    g_adapter = c.adapter;
    g_calls.clear();
    // This stop can be recorded as well, so the list is cleared again before the command under
    // test.
    haptics::control_motor(0, 0);  // pulse back to 0
    g_calls.clear();
    haptics::control_motor(c.port, c.command);
    EXPECT_EQ(g_calls, c.calls) << c.what;
    EXPECT_EQ(haptics::pulse_level(), c.pulse) << c.what;
  }
  port::settings_record.rumble_mode = 1;
  port::settings_record.rumble = 100;
  haptics::control_motor(0, 1);
  EXPECT_EQ(haptics::pulse_level(), 255);
}

// Two changes of mode, two hard stops: the first update meets mode 1 after start-up, the third
// meets mode 0. The second and fourth see no change and must send nothing.
TEST_F(HapticsTest, SwitchingTheModeSendsOneHardStopToPort0) {
  port::settings_record.rumble_mode = 1;
  haptics::update();
  haptics::update();
  port::settings_record.rumble_mode = 0;
  haptics::update();
  haptics::update();
  EXPECT_EQ(g_calls, (std::vector<MotorCall>{{0, 2}, {0, 2}}));
}

// A pure 250 Hz sine rendered at 1000 Hz advances a quarter turn a frame once its envelope is
// positive: frames 1, 5, 9, ... sit on the crest and 3, 7, ... on the trough, so the soft-limited
// output there is tanh(1.2 x) x 1.1994722 (strength 50 %) of x = +-envelope x amplitude.
TEST_F(HapticsTest, RenderedEnvelopeRisesHoldsAndDecays) {
  // The engine renders silence unless it is in hd mode with a stage being played, so this comes
  // before any effect is started.
  play_hd();
  // attack 10 ms, hold 20 ms, decay 50 ms, amplitude 0.5
  haptics::start_effect("probe", haptics::kWorld, 250, 250, 0.0f, 0, 0, 0.5f, 0.01f, 0.02f, 0.05f, 0.0f, 0.0);
  // The output is interleaved, left then right: frame n is at 2n and 2n + 1.
  std::vector<float> out(2 * 120);
  haptics::render(out.data(), 120, 1000.0, kStart);
  struct Case {
    int frame;
    double envelope;
    double sign;
  };
  // At 1000 Hz a frame is 1 ms, so its number is the age. Frame 5 is halfway up the 10 ms attack:
  // x = 0.5 x 0.5 = 0.25, and tanh(0.3) x 1.1994722 = 0.349. The hold ends at 30 ms, so frame 33
  // is 3 ms into the decay, at exp(-0.06) = 0.94.
  const Case cases[] = {
      {0, 0.0, 0.0},                       // age 0: the attack starts from nothing
      {3, 0.3, -1.0},   {5, 0.5, 1.0},   {9, 0.9, 1.0},  // rising
      {13, 1.0, 1.0},   {29, 1.0, 1.0},                  // holding
      {33, std::exp(-0.003 / 0.05), 1.0}, {81, std::exp(-0.051 / 0.05), 1.0},  // decaying
      {83, std::exp(-0.053 / 0.05), -1.0},
  };
  for (const Case& c : cases) {
    const double x = c.envelope * 0.5 * c.sign;
    const double expected = std::tanh(1.2 * x) * 1.1994722;
    EXPECT_NEAR(out[2 * c.frame], expected, 2e-4) << "frame " << c.frame;
    EXPECT_NEAR(out[2 * c.frame + 1], expected, 2e-4) << "frame " << c.frame << " (right)";
  }
  // Before its start time an event gives nothing.
  haptics::start_effect("late", haptics::kWorld, 250, 250, 0.0f, 0, 0, 0.5f, 0.01f, 0.0f, 0.05f, 0.0f, 1.0);
  // Filled with 1 so that render has to write the silence itself. The "probe" event does not
  // disturb the check: at 0.5 s it is 470 ms into its 50 ms decay, exp(-9.4) or about 0.00008, far
  // below the tolerance.
  std::vector<float> early(2 * 8, 1.0f);
  haptics::render(early.data(), 8, 1000.0, kStart + 0.5);
  for (float v : early) EXPECT_NEAR(v, 0.0f, 1e-3);
}

// Pan +0.5 leaves the right actuator whole and halves the left; -0.5 the other way round.
TEST_F(HapticsTest, PanSharesAnEventBetweenTheActuators) {
  for (const float pan : {0.5f, -0.5f}) {
    // Drops the event of the previous pan, which would otherwise be mixed into this one.
    haptics::init_with({});
    play_hd();
    // Without an attack the envelope is 1 at age 0, so the sine already takes its quarter turn in
    // frame 0. In the envelope test above, the attack starts at 0 and the first crest comes in
    // frame 1.
    haptics::start_effect("panned", haptics::kWorld, 250, 250, 0.0f, 0, 0, 0.5f, 0.0f, 1.0f, 0.05f, pan, 0.0);
    std::vector<float> out(2 * 2);
    haptics::render(out.data(), 2, 1000.0, kStart);  // frame 0: the crest of the first quarter turn
    const double full = std::tanh(1.2 * 0.5) * 1.1994722;
    // The pan scales the signal before the soft limiter, so half the input gives more than half
    // the output: 0.349 against 0.644.
    const double half = std::tanh(1.2 * 0.25) * 1.1994722;
    EXPECT_NEAR(out[0], pan > 0 ? half : full, 2e-4) << pan;
    EXPECT_NEAR(out[1], pan > 0 ? full : half, 2e-4) << pan;
  }
}

// Ages on each side of the phase borders. 0.0025 of a 0.01 attack is 0.25, and 0.08 is one decay
// time past the hold's end at 0.03, so exp(-1). A zero attack starts at full strength, and with
// all three times zero the envelope is simply over, with no division by the zero decay.
TEST_F(HapticsTest, EnvelopeTable) {
  struct Case {
    float attack, hold, decay;
    double age;
    float expected;
  };
  const Case cases[] = {
      {0.01f, 0.02f, 0.05f, -0.001, 0.0f},  {0.01f, 0.02f, 0.05f, 0.0025, 0.25f},
      {0.01f, 0.02f, 0.05f, 0.025, 1.0f},   {0.01f, 0.02f, 0.05f, 0.08, std::exp(-1.0f)},
      {0.0f, 0.0f, 0.05f, 0.0, 1.0f},       {0.0f, 0.0f, 0.0f, 0.001, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(haptics::envelope(c.attack, c.hold, c.decay, c.age), c.expected, 1e-5)
        << c.attack << "/" << c.hold << "/" << c.decay << " at " << c.age;
  }
}

// Each id is queued in a running stage, and the next update turns it into events. For the steps,
// bit 2 of the id picks the side: 6466 has it clear and goes left, 6445 has it set and goes right.
TEST_F(HapticsTest, SoundIdsStartTheirEvents) {
  struct Case {
    std::uint32_t id;
    std::vector<std::string> names;
    float pan;
  };
  const Case cases[] = {
      {6146, {"wall bump"}, 0.0f},
      {6501, {"wall bump hard"}, 0.0f},
      {0x00014841, {"1-up"}, 0.0f},  // 18497 in the low 16 bits
      {30997, {"coin"}, 0.0f},
      {14459, {"shine get"}, 0.0f},
      {6180, {"step stone"}, 0.6f},   // bit 2 set: right
      {6176, {"step stone"}, -0.6f},  // bit 2 clear: left
      {6466, {"tarbo step"}, -0.6f},
      {6445, {"step goop"}, 0.6f},
      {4097, {}, 0.0f},  // slide: no event
      {6148, {}, 0.0f},  // not in any table
  };
  for (const Case& c : cases) {
    play_hd();
    // Queueing alone starts nothing; the update that follows takes the queue and looks the ids up.
    haptics::queue_audio_event(c.id);
    haptics::update();
    EXPECT_EQ(event_names(), c.names) << c.id;
    if (!c.names.empty()) {
      EXPECT_FLOAT_EQ(haptics::live_events()[0].pan, c.pan) << c.id;
    }
    // A menu drops the events, so the next case starts empty.
    fixtures::fx::install(fixtures::fx::in_menu());
    haptics::update();
  }
  // Outside hd mode the ids are not even queued.
  port::settings_record.rumble_mode = 1;
  haptics::update();
  // 6146 would start a "wall bump" in play_hd's update below if it had been kept.
  haptics::queue_audio_event(6146);
  play_hd();
  EXPECT_TRUE(haptics::live_events().empty());
}

// Both events are listed at once, the second with a start time still to come, so the delay lives
// in the event and needs no later update.
TEST_F(HapticsTest, RedCoinGivesTwoEvents70msApart) {
  play_hd();
  haptics::queue_audio_event(18501);
  haptics::update();
  const auto events = haptics::live_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "red/blue coin");
  EXPECT_EQ(events[1].name, "red/blue coin 2");
  EXPECT_DOUBLE_EQ(events[0].startTime, kStart);
  EXPECT_NEAR(events[1].startTime - events[0].startTime, 0.07, 1e-9);
  EXPECT_FLOAT_EQ(events[1].startFrequency, 340.0f);
  EXPECT_FLOAT_EQ(events[1].endFrequency, 380.0f);
  // The first coin's 2 ms attack shows at once; 70 ms on, the second starts from nothing.
  std::vector<float> out(2 * 3000);
  // 30 frames a millisecond, 100 ms in all. The peaks are taken over 0 to 2 ms, 69 to 70 ms and 71
  // to 75 ms, because a single sample might fall near a zero crossing of the sine.
  haptics::render(out.data(), 3000, 30000.0, kStart);
  float before = 0.0f;
  for (int i = 1; i < 60; ++i) before = std::max(before, std::fabs(out[2 * i]));
  EXPECT_GT(before, 0.05f) << "the first event plays from its start";
  // From 69 ms to 70 ms only the first (decayed to about exp(-67/35)) sounds; from 71 ms on the
  // second adds its own.
  float tail = 0.0f, onset = 0.0f;
  for (int i = 2070; i < 2100; ++i) tail = std::max(tail, std::fabs(out[2 * i]));
  for (int i = 2130; i < 2250; ++i) onset = std::max(onset, std::fabs(out[2 * i]));
  EXPECT_LT(tail, 0.12f);
  EXPECT_GT(onset, 0.3f);
}

// The fall's lowest vertical speed sets the strength. Nothing lands down to -15, -75 gives the
// full values and -120 no more than that; -45, halfway between, gives weaker amplitude, higher
// frequencies and a shorter decay.
TEST_F(HapticsTest, LandingStrengthFollowsTheFall) {
  struct Case {
    float lowest;
    bool lands;
    float amplitude, startFrequency, endFrequency, decay;
  };
  const Case cases[] = {
      {-75.0f, true, 0.85f, 35.0f, 25.0f, 0.14f},
      {-120.0f, true, 0.85f, 35.0f, 25.0f, 0.14f},
      {-45.0f, true, 0.5f, 42.5f, 30.0f, 0.10f},
      {-15.0f, false, 0, 0, 0, 0},
      {-10.0f, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    haptics::init_with({});
    GameView ground = fixtures::fx::playing();
    GameView air = ground;
    air.status = 2u << 6;  // status group 2: jump
    play_hd(ground);
    air.verticalSpeed = 20.0f;  // take-off
    fixtures::fx::install(air);
    haptics::update();
    air.verticalSpeed = c.lowest;
    fixtures::fx::install(air);
    haptics::update();
    // The fall slows before the ground is reached. The strength must still come from the lowest
    // speed: in the first case the last speed in the air is -37.5, which would give less than the
    // 0.85 expected.
    air.verticalSpeed = c.lowest / 2;
    fixtures::fx::install(air);
    haptics::update();
    fixtures::fx::install(ground);
    haptics::update();
    const auto events = haptics::live_events();
    // A fall too short to count must leave the list empty, so there is no event to look at.
    if (!c.lands) {
      EXPECT_TRUE(events.empty()) << c.lowest;
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << c.lowest;
    EXPECT_EQ(events[0].name, "landing");
    EXPECT_NEAR(events[0].amplitude, c.amplitude, 1e-5) << c.lowest;
    EXPECT_NEAR(events[0].startFrequency, c.startFrequency, 1e-4) << c.lowest;
    EXPECT_NEAR(events[0].endFrequency, c.endFrequency, 1e-4) << c.lowest;
    EXPECT_NEAR(events[0].decay, c.decay, 1e-6) << c.lowest;
  }
}

TEST_F(HapticsTest, PlayerStatusChangesStartTheirEvents) {
  struct Case {
    std::vector<std::uint32_t> statuses;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{0, 0x891}, {"dive"}},
      {{0, 0x2000886}, {"wall kick"}},
      {{0, 0x2000, 0}, {"dive in", "surface"}},
      {{0x891, 0x891}, {}},  // first frame only stores
  };
  for (const Case& c : cases) {
    haptics::init_with({});
    // One status is one frame. The clock stands still, so earlier events do not age out and the
    // list collects the whole sequence.
    for (std::uint32_t status : c.statuses) {
      GameView v = fixtures::fx::playing();
      v.status = status;
      play_hd(v);
    }
    EXPECT_EQ(event_names(), c.names);
  }
}

// The same engine state read as motor strengths. Values are fractions of 65535 times the strength
// setting: hover at 50 % is 0.45 x 0.5 x 65535 = 14745.
TEST_F(HapticsTest, MotorEquivalentsFollowEffectsStrengthAndCategories) {
  const GameView rumbling =
      fixtures::fx::with_rumble(fixtures::fx::with_rumble(fixtures::fx::playing(), 0, 0, 1.0f), 5, 3, 0.5f);
  struct Case {
    const char* what;
    GameView view;
    std::uint32_t sound;
    // Applied after the sum has been limited: 1.4 is cut to 1 and then halved to 32768. Halving
    // first would leave 0.7 of the range.
    std::int32_t strength;
    bool categoriesOn;
    std::uint16_t low, high, trigger;
  };
  // Hip drop (low 1.0, high 0.35) at 1 and type 3 (0.8, 0.8) at 0.5: low 1.4 limited to 1, high 0.75.
  const Case cases[] = {
      {"rumble at 100 %", rumbling, 0, 100, true, 65535, 49151, 0},
      {"rumble at 50 %", rumbling, 0, 50, true, 32768, 24576, 0},
      {"rumble at 0 %", rumbling, 0, 0, true, 0, 0, 0},
      {"all categories off", rumbling, 18449, 100, false, 0, 0, 0},
      {"hover 0.45 drives the trigger", fixtures::fx::with_trigger_nozzle(4, 1, 10, 10), 0, 50, true, 10322, 4424, 14745},
      {"turbo 0.6", fixtures::fx::with_trigger_nozzle(5, 1, 10, 10), 0, 50, true, 15728, 11796, 19661},
      {"rocket charging at half", fixtures::fx::with_trigger_nozzle(1, 0, 10, 10, 0.5f, 1.0f), 0, 50, true, 7373, 4915, 12288},
      // base 0.35 + 0.65 x 50/100, trigger full: 0.675 x 0.6
      {"spray", fixtures::fx::with_plain_nozzle(0, 50, 100, 1.0f, 150), 0, 50, true, 2654, 11944, 13271},
      {"spray with an empty tank", fixtures::fx::with_plain_nozzle(0, 0, 100, 1.0f, 150), 0, 50, true, 0, 0, 0},
      {"slide sound: 0.3", fixtures::fx::playing(), 4097, 50, true, 5898, 2949, 0},
  };
  for (const Case& c : cases) {
    haptics::init_with({});
    port::settings_record.rumble = c.strength;
    // Reset for each case, since the settings record keeps what the previous case wrote.
    port::settings_record.hd_quirl = port::settings_record.hd_movement = port::settings_record.hd_world =
        port::settings_record.hd_damage = c.categoriesOn;
    play_hd(c.view);
    // play_hd has already run its update, so a sound queued now needs another one to take effect.
    if (c.sound != 0) {
      haptics::queue_audio_event(c.sound);
      haptics::update();
    }
    std::uint16_t low = 0, high = 0, trigger = 0;
    haptics::motor_values(low, high, trigger);
    EXPECT_EQ(low, c.low) << c.what;
    EXPECT_EQ(high, c.high) << c.what;
    EXPECT_EQ(trigger, c.trigger) << c.what;
    // Silence has to hold on both paths, motors and actuators. The buffer starts at 1, so a render
    // that wrote nothing would fail too.
    if (c.strength == 0 || !c.categoriesOn) {
      std::vector<float> out(2 * 64, 1.0f);
      haptics::render(out.data(), 64, 3000.0, kStart);
      for (float v : out) ASSERT_EQ(v, 0.0f) << c.what << ": the actuators are silent";
    }
  }
}

// A slide has no entry in the event list; the sound keeps a motor strength alive for 150 ms. It is
// not reported again here, so 1 ms past that time the motor is off.
TEST_F(HapticsTest, SlideEndsAfter150ms) {
  play_hd();
  haptics::queue_audio_event(4415);
  haptics::update();
  std::uint16_t low = 0, high = 0, trigger = 0;
  haptics::motor_values(low, high, trigger);
  EXPECT_GT(low, 0);
  // Only the test clock moves; the engine notices at its next update.
  g_now = kStart + 0.151;
  haptics::update();
  haptics::motor_values(low, high, trigger);
  EXPECT_EQ(low, 0);
}

// The menu view still carries a running rumble effect, so the zeros show that the menu itself
// silences the engine and not that the effect had ended.
TEST_F(HapticsTest, MenuDropsEverythingAndSilences) {
  play_hd(fixtures::fx::with_rumble(fixtures::fx::playing(), 0, 0, 1.0f));
  haptics::queue_audio_event(18497);
  haptics::update();
  ASSERT_FALSE(haptics::live_events().empty());
  fixtures::fx::install(fixtures::fx::with_rumble(fixtures::fx::in_menu(5), 0, 0, 1.0f));
  haptics::update();
  EXPECT_TRUE(haptics::live_events().empty());
  // Started at 1 so that a call which left them untouched would fail.
  std::uint16_t low = 1, high = 1, trigger = 1;
  haptics::motor_values(low, high, trigger);
  EXPECT_EQ(low + high + trigger, 0);
  std::vector<float> out(2 * 64, 1.0f);
  haptics::render(out.data(), 64, 3000.0, kStart);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  // Ids reported during the menu are thrown away, not played afterwards.
  haptics::queue_audio_event(18497);
  // This update, made while still in the menu, empties the queue. Without it the id would still be
  // waiting when play resumes.
  haptics::update();
  fixtures::fx::install(fixtures::fx::playing());
  haptics::update();
  EXPECT_TRUE(haptics::live_events().empty());
}

// The 49th event pushes out the oldest, e0, and the rest keep their order. Nothing ages out while
// the list is filled, because the clock stands still.
TEST_F(HapticsTest, EventsAgeOutAndTheListKeepsTheNewest48) {
  play_hd();
  // start_effect takes the name as a plain char pointer; static storage keeps it valid for as long
  // as an event might refer to it.
  static const char* kNames[49];
  static std::string storage[49];
  for (int i = 0; i < 49; ++i) {
    storage[i] = "e" + std::to_string(i);
    kNames[i] = storage[i].c_str();
    haptics::start_effect(kNames[i], haptics::kWorld, 100, 100, 0, 0, 0, 0.1f, 0.0f, 0.0f, 0.01f, 0.0f, 0.0);
  }
  auto events = haptics::live_events();
  ASSERT_EQ(events.size(), 48u);
  EXPECT_EQ(events.front().name, "e1");
  EXPECT_EQ(events.back().name, "e48");
  // 5 x decay + attack + hold = 50 ms.
  g_now = kStart + 0.049;
  haptics::update();
  EXPECT_EQ(haptics::live_events().size(), 48u);
  g_now = kStart + 0.051;
  haptics::update();
  EXPECT_TRUE(haptics::live_events().empty());
}

// The launch is a change between two frames: rocket nozzle with the trigger up, then the same
// nozzle with it down. Holding the trigger is no new change.
TEST_F(HapticsTest, RocketLaunchNeedsTheTriggerPressedOnARocketNozzle) {
  play_hd(fixtures::fx::with_trigger_nozzle(1, 0, 10, 10));
  fixtures::fx::install(fixtures::fx::with_trigger_nozzle(1, 1, 10, 10));
  haptics::update();
  EXPECT_EQ(event_names(), std::vector<std::string>{"rocket launch"});
  haptics::update();  // still pressed: no second launch
  EXPECT_EQ(event_names().size(), 1u);
  // Pressed on the first frame with the rocket nozzle: the kind before was not the rocket.
  haptics::init_with({});
  play_hd(fixtures::fx::with_trigger_nozzle(1, 1, 10, 10));
  // Right after start-up there is no earlier rocket frame to compare with, so a trigger that is
  // already down starts nothing.
  EXPECT_TRUE(event_names().empty());
}

}  // namespace
