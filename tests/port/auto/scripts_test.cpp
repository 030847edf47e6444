// The pad script, the stick script, the route runner, the story presets and the navigation graph
// against a fake game.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/port/auto/fake_game.h"
#include "nimbus/input/pad.h"
#include "port/input.h"
#include "tools/fixtures/automation/automation_fixtures.h"

namespace {

using kvr_test::count_lines;
using kvr_test::FakeGame;
using kvr_test::log_lines;
namespace pad_script = port::pad_script;
namespace A = port::automation;

struct PadCase {
  const char* script;
  std::uint32_t control_frame, control_counter;  // 0: no control event
  std::uint32_t event_end, event_counter;
  std::uint32_t conditions;
  std::uint32_t frame;
  std::uint16_t buttons;
};

TEST(PadScript, WindowsItemsAndTheStopAtAnEntryWithoutAColon) {
  const PadCase cases[] = {
      // Plain frame windows, 10 frames by default.
      {"120:A", 0, 0, 0, 0, 0, 119, 0},
      {"120:A", 0, 0, 0, 0, 0, 120, A::kA},
      {"120:A", 0, 0, 0, 0, 0, 129, A::kA},
      {"120:A", 0, 0, 0, 0, 0, 130, 0},
      {"120-121:A", 0, 0, 0, 0, 0, 120, A::kA},
      {"120-121:A", 0, 0, 0, 0, 0, 121, 0},
      // Counted from the control event; inactive before any.
      {"+30:A", 0, 0, 0, 0, 0, 130, 0},
      {"+30:A", 0, 0, 0, 0, 0, 35, 0},  // inactive, though frame - 0 falls in the window
      {"+30:A", 100, 1, 0, 0, 0, 129, 0},
      {"+30:A", 100, 1, 0, 0, 0, 130, A::kA},
      {"+30:A", 100, 1, 0, 0, 0, 139, A::kA},
      {"+30:A", 100, 1, 0, 0, 0, 140, 0},
      // "+S@N": only while the latest control event is number S (counter S + 1).
      {"+1@5:X", 100, 2, 0, 0, 0, 105, A::kX},
      {"+1@5:X", 100, 1, 0, 0, 0, 105, 0},
      {"+1@5:X", 100, 3, 0, 0, 0, 105, 0},
      // Counted from the end of the last talk or demo.
      {"+d5:B", 0, 0, 200, 1, 0, 205, A::kB},
      {"+d5:B", 0, 0, 200, 0, 0, 205, 0},
      // Periods: the first D frames of every P (D = 5 by default).
      {"0-1000/60;4:B", 0, 0, 0, 0, 0, 60, A::kB},
      {"0-1000/60;4:B", 0, 0, 0, 0, 0, 63, A::kB},
      {"0-1000/60;4:B", 0, 0, 0, 0, 0, 64, 0},
      {"0-1000/60;4:B", 0, 0, 0, 0, 0, 119, 0},
      {"0-1000/60:B", 0, 0, 0, 0, 0, 124, A::kB},
      {"0-1000/60:B", 0, 0, 0, 0, 0, 125, 0},
      {"100-1000/60;4:B", 0, 0, 0, 0, 0, 160, A::kB},
      {"100-1000/60;4:B", 0, 0, 0, 0, 0, 164, 0},
      // Condition vetoes.
      {"0-99999:?16+A", 0, 0, 0, 0, 1u << 16, 500, A::kA},
      {"0-99999:?16+A", 0, 0, 0, 0, 0, 500, 0},
      {"0-99999:!16+A", 0, 0, 0, 0, 1u << 16, 500, 0},
      {"0-99999:!16+A", 0, 0, 0, 0, 0, 500, A::kA},
      // Overlapping entries all act; an entry without a colon ends the script.
      {"0-100:A,5-100:B", 0, 0, 0, 0, 0, 10, A::kA | A::kB},
      {"0-100:A,junk,0-100:B", 0, 0, 0, 0, 0, 10, A::kA},
      {"0-100:A,x5:B,0-100:B", 0, 0, 0, 0, 0, 10, A::kA},
      // Names, hexadecimal masks, and items that are neither.
      {"0-100:START+Z+UP", 0, 0, 0, 0, 0, 10, A::kStart | A::kZ | A::kUp},
      {"0-100:300", 0, 0, 0, 0, 0, 10, A::kA | A::kB},
      {"0-100:zz", 0, 0, 0, 0, 0, 10, 0},
  };
  for (const PadCase& c : cases) {
    FakeGame game;
    game.now = c.frame;
    A::State& st = A::state();
    st.control_frame = c.control_frame;
    st.control_counter = c.control_counter;
    st.event_end_frame = c.event_end;
    st.event_counter = c.event_counter;
    st.conditions = c.conditions;
    PADStatusRecord pad = kvr_test::neutral_pad();
    pad_script::evaluate(pad_script::parse(c.script), c.frame, pad);
    EXPECT_EQ(pad.button, c.buttons) << c.script << " at frame " << c.frame;
  }
}

TEST(PadScript, PressesCarryTheirAnalogValuesAndTriggerR) {
  struct Case {
    const char* script;
    std::uint8_t trigger_l, trigger_r, analog_a, analog_b;
  } cases[] = {
      {"0:A+B", 0, 0, 255, 255},
      {"0:L+R", 255, 255, 0, 0},
      {"0:RA", 0, 192, 0, 0},
      {"0:RA300", 0, 255, 0, 0},
      {"0:RA40,0:RA90", 0, 90, 0, 0},
      // RA sets the trigger last, over a full R press.
      {"0:R+RA10", 0, 10, 0, 0},
  };
  for (const Case& c : cases) {
    FakeGame game;
    PADStatusRecord pad{};
    pad.err = -1;
    pad_script::evaluate(pad_script::parse(c.script), 0, pad);
    EXPECT_EQ(pad.triggerL, c.trigger_l) << c.script;
    EXPECT_EQ(pad.triggerR, c.trigger_r) << c.script;
    EXPECT_EQ(pad.analogA, c.analog_a) << c.script;
    EXPECT_EQ(pad.analogB, c.analog_b) << c.script;
    if (pad.button != 0) {
      EXPECT_EQ(pad.err, 0) << c.script;
    }
  }
}

TEST(PadScript, SticksGoalsFacingAndWaypoints) {
  struct Case {
    const char* script;
    int walker_x, walker_y;
    int stick_x, stick_y;
    int walk_mode;
    int target_x, target_z;
  } cases[] = {
      {"0:S90", 0, 0, 100, 0, 0, 0, 0},
      {"0:S180;50", 0, 0, 0, -50, 0, 0, 0},
      {"0:S45", 0, 0, 70, 70, 0, 0, 0},
      // A walk goal's stick wins over an explicit one.
      {"0:G500;-7+S90", 40, -20, 40, -20, 1, 500, -7},
      {"0:G500;-7;50", 41, -21, 20, -10, 1, 500, -7},
      {"0:GN5;6", 41, -21, 41, -21, 4, 5, 6},
      {"0:G*", 1, 2, 1, 2, 1, A::kShadowTarget, 0},
      // Facing: the walker's x with the explicit stick's y.
      {"0:F10;20+S180;50", 30, 99, 30, -50, 2, 10, 20},
      {"0:F10", 30, 99, 30, 0, 2, 10, 0},
      // The later entry's goal sets the target; waypoints alone walk mode 3.
      {"0:G1;2,0:F3;4", 7, 8, 7, 8, 1, 3, 4},
      {"0:W1;2|3;4", 9, -9, 9, -9, 3, 0, 0},
  };
  for (const Case& c : cases) {
    FakeGame game;
    A::state().walker_x = c.walker_x;
    A::state().walker_y = c.walker_y;
    PADStatusRecord pad = kvr_test::neutral_pad();
    pad_script::evaluate(pad_script::parse(c.script), 0, pad);
    EXPECT_EQ(pad.stickX, c.stick_x) << c.script;
    EXPECT_EQ(pad.stickY, c.stick_y) << c.script;
    EXPECT_EQ(A::state().walk_mode, c.walk_mode) << c.script;
    EXPECT_EQ(A::state().target_x, c.target_x) << c.script;
    EXPECT_EQ(A::state().target_z, c.target_z) << c.script;
  }
  FakeGame game;
  PADStatusRecord pad = kvr_test::neutral_pad();
  pad_script::evaluate(pad_script::parse("0:W1;2|3|-5;6"), 0, pad);
  ASSERT_EQ(A::state().waypoint_count, 3);
  EXPECT_EQ(A::state().waypoints[1][0], 3);
  EXPECT_EQ(A::state().waypoints[1][1], 0);
  EXPECT_EQ(A::state().waypoints[2][0], -5);
}

// Numbers far outside what a stick or a target can hold saturate in their own direction.
TEST(PadScript, HugeMagnitudesAndPercentagesSaturate) {
  struct Case {
    const char* script;
    int stick_x, stick_y;
  } cases[] = {
      {"0:S90;99999999999", 127, 0},
      {"0:S270;99999999999", -127, 0},
      {"0:S0;99999999999", 0, 127},
      // The walker's stick (40, -20) scaled by an enormous percentage.
      {"0:G1;2;99999999999", 127, -127},
      {"0:G1;2;-99999999999", -127, 127},
      {"0:G*;99999999999", 127, -127},
  };
  for (const Case& c : cases) {
    FakeGame game;
    A::state().walker_x = 40;
    A::state().walker_y = -20;
    PADStatusRecord pad = kvr_test::neutral_pad();
    pad_script::evaluate(pad_script::parse(c.script), 0, pad);
    EXPECT_EQ(pad.stickX, c.stick_x) << c.script;
    EXPECT_EQ(pad.stickY, c.stick_y) << c.script;
  }
  // A boss-relative goal far along the boss's facing stays a far point in that direction and never
  // becomes the shadow copy's marker.
  for (const char* script : {"0:B99999999999", "0:B-99999999999"}) {
    FakeGame game;
    port::boss::target() = {0, 0, 0, 0, game.now, true};
    PADStatusRecord pad = kvr_test::neutral_pad();
    pad_script::evaluate(pad_script::parse(script), game.now, pad);
    EXPECT_EQ(A::state().walk_mode, 1) << script;
    EXPECT_EQ(A::state().target_x, 0) << script;
    EXPECT_EQ(A::state().target_z > 1000000, script[3] != '-') << script << " " << A::state().target_z;
    EXPECT_EQ(A::state().target_z < -1000000, script[3] == '-') << script << " " << A::state().target_z;
    EXPECT_NE(A::state().target_x, A::kShadowTarget);
  }
}

TEST(PadScript, LogsWalkingOnceAndNewButtonsOnce) {
  FakeGame game;
  const auto entries = pad_script::parse("0-5:G100;200,10-20:A");
  for (std::uint32_t f = 0; f < 20; ++f) {
    PADStatusRecord pad = kvr_test::neutral_pad();
    pad_script::evaluate(entries, f, pad);
  }
  EXPECT_EQ(count_lines("[port] PADSCRIPT: frame 0, walking to 100,200\n"), 1);
  EXPECT_EQ(count_lines("walking"), 1);
  EXPECT_EQ(count_lines("[port] PADSCRIPT: frame 10, buttons 0100 stick 0,0 (pad err 0)\n"), 1);
  EXPECT_EQ(count_lines("buttons"), 1);
}

// A press with a stick is one line: the stick it showed counts as logged. A later change of either
// is a line of its own.
TEST(PadScript, APressWithAStickIsLoggedOnce) {
  struct Case {
    const char* script;
    std::vector<std::string> lines;
  } cases[] = {
      {"10-20:A+S90", {"frame 10, buttons 0100 stick 100,0"}},
      {"10-20:A+S90,15-20:S0", {"frame 10, buttons 0100 stick 100,0", "frame 15, buttons 0100 stick 0,100"}},
      {"10-20:S90,15-20:B", {"frame 10, buttons 0000 stick 100,0", "frame 15, buttons 0200 stick 100,0"}},
  };
  for (const Case& c : cases) {
    FakeGame game;
    const auto entries = pad_script::parse(c.script);
    for (std::uint32_t f = 0; f < 25; ++f) {
      PADStatusRecord pad = kvr_test::neutral_pad();
      pad_script::evaluate(entries, f, pad);
    }
    std::vector<std::string> expected;
    for (const std::string& l : c.lines) expected.push_back("[port] PADSCRIPT: " + l + " (pad err 0)\n");
    EXPECT_EQ(log_lines(), expected) << c.script;
  }
}

// Scripts are refused as a whole beyond their stated size, with a line naming the variable.
TEST(PadScript, AScriptBeyondItsSizeIsRefusedByName) {
  FakeGame game;
  std::string script = "0-99999:A";
  script.resize(pad_script::kMaxScriptBytes, 'A');  // "0-99999:AAAA...": one long (hexadecimal) item
  EXPECT_EQ(pad_script::parse_variable("KVR_PORT_PADSCRIPT", script).size(), 1u);
  EXPECT_TRUE(log_lines().empty());
  script += 'A';
  EXPECT_TRUE(pad_script::parse_variable("KVR_PORT_PADSCRIPT", script).empty());
  EXPECT_EQ(log_lines(), std::vector<std::string>{"[port] PADSCRIPT: KVR_PORT_PADSCRIPT holds 65537 bytes, more "
                                                  "than the 65536 a pad script may; it is not used\n"});
}

TEST(StickScript, FirstEntryWhoseRangeHoldsTheFrame) {
  struct Case {
    const char* script;
    std::uint32_t frame;
    int x, y;
    std::uint16_t buttons;
  } cases[] = {
      {"300-400:0,127", 299, 0, 0, 0},
      {"300-400:0,127", 300, 0, 127, 0},
      {"300-400:0,127", 399, 0, 127, 0},
      {"300-400:0,127", 400, 0, 0, 0},
      {"0-10:-300,200", 5, -127, 127, 0},
      {"0-10:5", 5, 5, 0, 0},
      {"0-10:5,6,A+R", 5, 5, 6, A::kA | A::kR},
      {"0-10:1,1;0-10:2,2", 5, 1, 1, 0},
      {"junk;0-10:3,3", 5, 3, 3, 0},
      // Without an end the range is empty.
      {"5:9,9", 5, 0, 0, 0},
      {"auto:100", 100, 56, 0, 0},
      {"auto:100", 220, 17, 53, A::kR},
      {"auto:100-200", 250, 0, 0, 0},
  };
  for (const Case& c : cases) {
    PADStatusRecord pad = kvr_test::neutral_pad();
    port::stick_script::apply(pad, c.frame, c.script);
    EXPECT_EQ(pad.stickX, c.x) << c.script << " @" << c.frame;
    EXPECT_EQ(pad.stickY, c.y) << c.script << " @" << c.frame;
    EXPECT_EQ(pad.button, c.buttons) << c.script << " @" << c.frame;
  }
  // The circle's A press: t mod 240 in 200..205.
  for (std::uint32_t t : {199u, 200u, 205u, 206u, 440u}) {
    PADStatusRecord pad = kvr_test::neutral_pad();
    port::stick_script::apply(pad, 1000 + t, "auto:1000");
    EXPECT_EQ((pad.button & A::kA) != 0, t % 240 >= 200 && t % 240 <= 205) << t;
  }
}

// ----- Route runner -----

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/kvr_auto_XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST(Route, TokensOfALine) {
  const auto steps = port::route::parse(
      "# comment line\n\ngo 1 2 3 4 5 @Gate ^A/10 %B+X/7 Q50 S90 T-100;200.5 max 300 stop thru # tail\n"
      "act 0x800\nact 010\nfrAMESlongword 1\n");
  ASSERT_EQ(steps.size(), 4u);
  const port::route::Step& s = steps[0];
  EXPECT_STREQ(s.condition, "go");
  EXPECT_EQ(s.line, 3);
  EXPECT_EQ(s.arg_count, 4);
  EXPECT_FLOAT_EQ(s.args[3], 4.0f);
  EXPECT_STREQ(s.object, "Gate");
  EXPECT_EQ(s.tapped, A::kA);
  EXPECT_EQ(s.tap_period, 10);
  EXPECT_EQ(s.pulsed, A::kB | A::kX);
  EXPECT_EQ(s.pulse_period, 7);
  EXPECT_EQ(s.magnitude, 50);
  EXPECT_EQ(s.stick_angle, 90);
  EXPECT_TRUE(s.has_walk_point);
  EXPECT_FLOAT_EQ(s.walk_x, -100.0f);
  EXPECT_FLOAT_EQ(s.walk_z, 200.5f);
  EXPECT_EQ(s.timeout, 300);
  EXPECT_TRUE(s.stop);
  EXPECT_TRUE(s.thru);
  EXPECT_EQ(steps[1].first_int, 0x800);
  EXPECT_EQ(steps[2].first_int, 8);
  EXPECT_STREQ(steps[3].condition, "frAMESl");  // seven characters kept
  EXPECT_EQ(port::route::parse_buttons("A+20+START"), A::kA | A::kR | A::kStart);
}

struct RouteRun {
  FakeGame game;
  TempDir dir;
  explicit RouteRun(const std::string& text) {
    kvr::fixtures::automation::write_file(dir.file("route.txt"), text);
    setenv("KVR_PORT_ROUTE", dir.file("route.txt").c_str(), 1);
  }
  PADStatusRecord frame(PADStatusRecord live = {}) {
    PADStatusRecord pads[4] = {live, {}, {}, {}};
    port::route::run(pads);
    ++game.now;
    return pads[0];
  }
};

// A line is read through a 512-byte buffer: 511 characters are kept, the rest of a longer line is
// dropped rather than read as a line of its own.
TEST(Route, LineLengthsAndLineEnds) {
  auto padded = [](std::size_t length, const std::string& tail) {
    std::string line = "frames 1";
    line += std::string(length - line.size() - tail.size(), ' ');
    return line + tail;
  };
  struct Case {
    std::string text;
    std::size_t steps;
    std::uint16_t held;
    float arg;
  } cases[] = {
      {padded(511, "+A") + "\nframes 2\n", 2, A::kA, 1},
      {padded(512, "+A") + "\nframes 2\n", 2, 0, 1},  // the A is the 512th character
      {padded(513, "+AB") + "\nframes 2\n", 2, 0, 1},
      {padded(510, "+A") + "\r\nframes 2\r\n", 2, A::kA, 1},
      {padded(511, "+A") + "\r\nframes 2\r\n", 2, A::kA, 1},
      {"frames 1 +A", 1, A::kA, 1},            // no final newline
      {"frames 1 +A\r", 1, A::kA, 1},
      {std::string("frames 1 +A\0junk\nframes 2\n", 26), 2, A::kA, 1},  // a NUL ends the line
      {"\xff\xfe\x80 9 +B\n", 1, A::kB, 9},    // not text at all: a step with an odd word
  };
  for (const Case& c : cases) {
    const auto steps = port::route::parse(c.text);
    ASSERT_EQ(steps.size(), c.steps) << c.text.size();
    EXPECT_EQ(steps[0].held, c.held) << c.text.size();
    EXPECT_FLOAT_EQ(steps[0].args[0], c.arg) << c.text.size();
    if (c.steps == 2) {
      EXPECT_STREQ(steps[1].condition, "frames");
      EXPECT_FLOAT_EQ(steps[1].args[0], 2.0f);
      EXPECT_EQ(steps[1].line, 2);
    }
  }
}

// Anything but a regular file is refused at once: a FIFO without a writer must not block the
// game, a device that never ends must not be read.
TEST(Route, FilesThatAreNotRouteFiles) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.file("zero"));
  std::filesystem::create_symlink(dir.file("missing"), dir.file("dangling"));
  for (const char* name : {"folder", "fifo", "zero", "dangling"}) {
    FakeGame game;
    const std::string path = dir.file(name);
    setenv("KVR_PORT_ROUTE", path.c_str(), 1);
    PADStatusRecord pads[4] = {};
    port::route::run(pads);
    port::route::run(pads);
    EXPECT_EQ(count_lines("[route] cannot open " + path + "\n"), 1) << name;
    EXPECT_EQ(pads[0].button, 0) << name;
  }
}

TEST(Route, FramesHoldsItsButtonsThenLogsDone) {
  RouteRun run("frames 120 +A\n");
  run.game.now = 1000;
  for (int t = 0; t < 120; ++t) EXPECT_EQ(run.frame().button, A::kA) << t;
  EXPECT_EQ(run.frame().button, 0);
  EXPECT_EQ(count_lines("[route] f1120 step 0 (line 1) frames done after 120 frames"), 1);
  EXPECT_EQ(count_lines("[route] f1120 route finished\n"), 1);
  EXPECT_EQ(run.frame().button, 0);
  EXPECT_EQ(count_lines("finished"), 1);
}

TEST(Route, HeldTriggersRiseOnlyFromALightPress) {
  const struct {
    std::uint8_t live, want;
  } cases[] = {{0, 255}, {199, 255}, {200, 200}, {230, 230}};
  for (const auto& c : cases) {
    RouteRun run("frames 5 +R+L\n");
    PADStatusRecord live{};
    live.triggerL = live.triggerR = c.live;
    live.err = -1;
    const PADStatusRecord pad = run.frame(live);
    EXPECT_EQ(pad.triggerR, c.want) << int(c.live);
    EXPECT_EQ(pad.triggerL, c.want) << int(c.live);
    EXPECT_EQ(pad.err, 0);
    EXPECT_EQ(pad.button, A::kR | A::kL);
  }
}

TEST(Route, TappedAndPulsedButtons) {
  RouteRun run("frames 130 ^A/10 %B/60\n");
  for (int t = 0; t < 130; ++t) {
    const PADStatusRecord pad = run.frame();
    EXPECT_EQ((pad.button & A::kA) != 0, t % 10 < 4) << t;
    EXPECT_EQ((pad.button & A::kB) != 0, t % 60 >= 4) << t;
  }
}

TEST(Route, StopTimeoutEndsTheWholeRoute) {
  RouteRun run("go 100 200 max 300 stop\nframes 5 +B\n");
  run.game.p.pos = {5000, 0, 5000};
  for (int t = 0; t < 300; ++t) run.frame();
  EXPECT_EQ(count_lines("TIMEOUT"), 0);
  run.frame();
  EXPECT_EQ(count_lines("go TIMEOUT after 300 frames, pos 5000 0 5000"), 1);
  EXPECT_EQ(count_lines("route finished"), 1);
  for (int t = 0; t < 10; ++t) EXPECT_EQ(run.frame().button, 0);
}

TEST(Route, GoWalksWithTheCameraAndEndsWithinTheRadius) {
  RouteRun run("go 0 1000\n");
  // Toward +z with the camera at yaw 0: the stick points down the screen's y (y = -cos 0).
  PADStatusRecord pad = run.frame();
  EXPECT_EQ(pad.stickX, 0);
  EXPECT_EQ(pad.stickY, -100);
  run.game.yaw = 0x4000;
  pad = run.frame();
  EXPECT_EQ(pad.stickX, -100);
  EXPECT_EQ(pad.stickY, 0);
  run.game.p.pos = {0, 0, 921};  // 79 from the target: inside the default 80
  run.frame();
  EXPECT_EQ(count_lines("go done"), 1);
}

TEST(Route, GoToANamedObject) {
  {
    RouteRun run("go @Gate 150\n");
    run.game.objects["Gate"] = {1000, 0};
    run.game.p.pos = {0, 0, 0};
    run.frame();
    EXPECT_EQ(count_lines("[route] step 0: object Gate found at 1000 0\n"), 1);
    run.game.p.pos = {851, 0, 0};  // within 150 of the object
    run.frame();
    EXPECT_EQ(count_lines("go done"), 1);
  }
  {
    RouteRun run("go @Nothing 150\n");
    run.frame();
    // The numbers serve as the point: (150, 0).
    EXPECT_EQ(count_lines("[route] step 0: object Nothing NOT found at 150 0\n"), 1);
  }
}

TEST(Route, ShineCountIsNotedOnce) {
  RouteRun run("shine\nshine\n");
  run.game.flags[0x40000] = 3;
  run.frame();
  run.game.flags[0x40000] = 4;
  run.frame();
  EXPECT_EQ(count_lines("step 0 (line 1) shine done"), 1);
  run.frame();
  EXPECT_EQ(count_lines("step 1 (line 2) shine done"), 1);
}

TEST(Route, UnknownConditionAndUnreadableFile) {
  {
    RouteRun run("flying 3\nframes 1\n");
    run.frame();
    EXPECT_EQ(count_lines("[route] step 0 (line 1): unknown condition 'flying', skipped\n"), 1);
  }
  {
    FakeGame game;
    setenv("KVR_PORT_ROUTE", "/nonexistent/kvr/route.txt", 1);
    PADStatusRecord pads[4] = {};
    port::route::run(pads);
    EXPECT_EQ(count_lines("[route] cannot open /nonexistent/kvr/route.txt\n"), 1);
  }
}

TEST(Route, StageConditionsWaitWithoutAPlayer) {
  struct Case {
    const char* line;
    bool met;
  } cases[] = {
      {"land", true}, {"air", false}, {"x< 10", true}, {"x> 10", false}, {"y> -1", true}, {"z< 0", false},
      {"ctl", true},  {"talk", false}, {"stage 7", true}, {"stage 8", false}, {"near 3 0 4 5.1", true},
      {"near 3 0 4 5", false}, {"cond 25", false}, {"ncond 25", true}, {"red 2", true}, {"coins 11", false},
      // Bit numbers no condition word can hold: never set.
      {"cond 1e10", false}, {"ncond 1e10", true}, {"cond nan", false}, {"ncond nan", true},
      {"cond -inf", false}, {"ncond -1", true}, {"cond 32", false},
  };
  for (const Case& c : cases) {
    RouteRun run(std::string(c.line) + "\n");
    run.game.stage_area = 7;
    A::state().conditions = 1;  // bit 0: what a bit number read as 0 would find
    run.game.flags[0x60000] = 2;
    run.game.flags[0x40002] = 10;
    run.frame();
    EXPECT_EQ(count_lines(" done after"), c.met ? 1 : 0) << c.line;
  }
  RouteRun run("land\n");
  run.game.has_player = false;
  run.frame();
  EXPECT_EQ(count_lines("done"), 0);
}

// ----- Story presets -----

TEST(StoryPresets, ShineRangesAndFlags) {
  struct Case {
    const char* text;
    int shines;
    std::uint32_t flag;
    int value;
  } cases[] = {
      {"S0-77", 120, 0, 0},  {"S78", 0, 0, 0},      {"S70-FF", 8, 0, 0}, {"S5-4", 0, 0, 0},
      {"10390=5", 0, 0x10390, 5}, {"20001", 0, 0x20001, 1}, {"S3", 1, 0, 0},
  };
  for (const Case& c : cases) {
    FakeGame game;
    port::story_flag_presets(c.text);
    EXPECT_EQ(game.flag(0x40000), c.shines) << c.text;
    if (c.flag != 0) {
      EXPECT_EQ(game.flag(c.flag), c.value) << c.text;
    }
  }
}

TEST(StoryPresets, FullProgressFollowsTheWholeChainInOrder) {
  FakeGame game;
  port::story_flag_presets("story2");
  // The innermost list comes first: story1's Shine 0x56, then its flags.
  ASSERT_GE(game.writes.size(), 3u);
  EXPECT_EQ(game.writes[0], "S86");
  EXPECT_EQ(game.writes[1], "S0");
  EXPECT_EQ(game.writes[2], "F66436=1");  // 0x10384
  EXPECT_EQ(game.writes.back(), "F66423=1");  // 0x10377, the last of story2
  EXPECT_EQ(game.flag(0x10385), 1);  // story5
  EXPECT_EQ(game.flag(0x103AE), 1);
  EXPECT_TRUE(game.shines[0x1E]);    // story6
  // story9's ranges and story2's own Shine: 0..0x45, 0x56..0x77.
  EXPECT_EQ(game.flag(0x40000), 0x46 + (0x77 - 0x56 + 1));
}

TEST(StoryPresets, LongRunsAreCutInto31CharacterTokens) {
  FakeGame game;
  // 31 characters of a flag id token that is not hex, then "20001".
  port::story_flag_presets(std::string(31, 'z') + "20001");
  EXPECT_EQ(game.flag(0x20001), 1);
}

// ----- Navigation graph -----

TEST(NavGraph, ParsesNodesAndLinks) {
  port::nav::Graph g;
  port::nav::parse("0,0,0 100,0,0 ; 0-1 1>2", &g);
  ASSERT_EQ(g.node_count, 2);
  ASSERT_EQ(g.link_counts[0], 1);
  ASSERT_EQ(g.link_counts[1], 1);
  EXPECT_EQ(g.links[0][0], 1);
  EXPECT_EQ(g.links[1][0], 0);

  port::nav::parse("0,0,0 1,0,0 2,0,0;0^1 2>0 -1-2 0-9", &g);
  EXPECT_EQ(g.links[0][0], 1 | port::nav::kJumpLink);
  EXPECT_EQ(g.links[1][0], 0 | port::nav::kJumpLink);
  EXPECT_EQ(g.links[2][0], 0);
  EXPECT_EQ(g.link_counts[2], 1);

  std::string many;
  for (int i = 0; i < 70; ++i) many += std::to_string(i) + ",0,0 ";
  port::nav::parse(many + "; 0-1", &g);
  EXPECT_EQ(g.node_count, 64);
  EXPECT_EQ(g.link_counts[0], 0);

  std::string nine = "0,0,0 1,0,0;";
  for (int i = 0; i < 9; ++i) nine += " 0>1";
  port::nav::parse(nine, &g);
  EXPECT_EQ(g.link_counts[0], 8);
}

TEST(NavGraph, NextPointAndTheJumpConditionBit) {
  struct Case {
    const char* graph;
    A::Vec3 player;
    A::Vec3 goal;
    bool written;
    float x, z;
    bool bit25;
  } cases[] = {
      {"0,0,0 0,0,1000 0,0,2000; 0-1 1-2", {0, 0, 10}, {0, 0, 2000}, true, 0, 1000, false},
      {"0,0,0 0,0,1000 0,0,2000; 0>1 1-2", {0, 0, 10}, {0, 0, 2000}, true, 0, 1000, true},
      {"0,0,0 0,0,1000 0,0,2000; 0^1 1-2", {0, 0, 10}, {0, 0, 2000}, true, 0, 1000, true},
      // Far (>400) from the start node: the bit stays clear.
      {"0,0,0 0,0,1000; 0>1", {-300, 0, 300}, {0, 0, 1000}, true, 0, 1000, false},
      // More than 250 off the start node and farther from the next than the start is: back first.
      {"0,0,0 0,0,1000; 0-1", {0, 0, -300}, {0, 0, 1000}, true, 0, 0, false},
      // Same node, or no path: nothing written.
      {"0,0,0 0,0,1000; 0-1", {0, 0, 10}, {0, 0, 20}, false, 0, 0, false},
      {"0,0,0 0,0,1000; 1>0", {0, 0, 10}, {0, 0, 1000}, false, 0, 0, false},
      // Height counts three times in the nearest-node distance.
      {"0,0,0 0,0,1000 0,300,400; 0-1 1-2 2-0", {0, 0, 10}, {0, 300, 900}, true, 0, 400, false},
  };
  for (const Case& c : cases) {
    FakeGame game;
    A::state().conditions = 1u << 25;
    port::nav::Graph g;
    port::nav::parse(c.graph, &g);
    float x = -1, z = -1;
    port::nav::next_point(g, c.player, c.goal, &x, &z);
    EXPECT_EQ(x != -1, c.written) << c.graph;
    if (c.written) {
      EXPECT_FLOAT_EQ(x, c.x) << c.graph;
      EXPECT_FLOAT_EQ(z, c.z) << c.graph;
    }
    EXPECT_EQ((A::state().conditions >> 25) & 1u, c.bit25 ? 1u : 0u) << c.graph;
  }
}

TEST(NavGraph, LoadsTheVariableOnceAndBuildsFromAStageGraph) {
  FakeGame game;
  setenv("KVR_PORT_NAV", "0,0,0 5,0,5;0-1", 1);
  port::nav::Graph g;
  ASSERT_EQ(port::nav::load(&g), 1);
  EXPECT_EQ(g.node_count, 2);
  setenv("KVR_PORT_NAV", "0,0,0", 1);
  EXPECT_EQ(port::nav::load(&g), 1);  // read once
  EXPECT_EQ(count_lines("[port] KVR_PORT_NAV: 2 nodes\n"), 1);

  const std::int32_t l0[] = {1, 2, 7};
  const std::int32_t l1[] = {0};
  const std::int32_t l2[] = {0};
  const port::nav::StageNode nodes[] = {{0, 0, 0, 3, l0}, {0, 350, 0, 1, l1}, {0, 351, 0, 1, l2}};
  ASSERT_EQ(port::nav::build_from_graph(nodes, 3, &g), 1);
  ASSERT_EQ(g.link_counts[0], 1);  // up 350 kept, up 351 and node 7 dropped
  EXPECT_EQ(g.links[0][0], 1);
  EXPECT_EQ(g.link_counts[2], 1);  // downward links are kept
  EXPECT_EQ(port::nav::build_from_graph(nodes, 1, &g), 0);
  EXPECT_EQ(port::nav::build_from_graph(nullptr, 3, &g), 0);
}

TEST(ObjectTrace, OnlyWithObjInTheVariable) {
  FakeGame game;
  const std::uint8_t name[] = {0x82, 0xA0, 0x0A};
  port::trace_object("mapobj", "Kind", name, 3, {1.4f, 2, -3});
  EXPECT_TRUE(log_lines().empty());
  setenv("KVR_PORT_TRACE", "nav,obj", 1);
  port::trace_object("live", nullptr, name, 3, {1.4f, 2, -3});
  EXPECT_EQ(count_lines("[obj] live - at 1 2 -3 name 82a00a\n"), 1);
}

}  // namespace

namespace {

bool same_pad(const PADStatusRecord& a, const PADStatusRecord& b) {
  return a.button == b.button && a.stickX == b.stickX && a.stickY == b.stickY && a.substickX == b.substickX &&
         a.substickY == b.substickY && a.triggerL == b.triggerL && a.triggerR == b.triggerR &&
         a.analogA == b.analogA && a.analogB == b.analogB && a.err == b.err;
}

// Retrace waits move 1 or 2 per controller read with the host's timing. Two runs of one script,
// with the loop's control mark after read 300 and an event end after read 350 (stamped in game
// frames, as the loop does): each window falls on exactly its reads, in both runs.
TEST(ReadPads, TheSameReadsGetTheSameButtonsWhateverTheRetraceCount) {
  const auto run = [](unsigned seed) {
    FakeGame game;
    game.now = 0;
    PADInit();
    setenv("KVR_PORT_PADSCRIPT", "401-402:Y,+5-6:A,+d3-4:B,0-1000/100;1:X", 1);
    setenv("KVR_PORT_STICKSCRIPT", "250-251:0,0,Z", 1);
    std::mt19937 steps(seed);
    std::vector<std::uint16_t> pressed;
    for (int read = 1; read <= 500; ++read) {
      game.now += 1 + steps() % 2;
      PADStatusRecord pads[4] = {};
      port::read_pads(pads);
      pressed.push_back(pads[0].button & (A::kA | A::kB | A::kX | A::kY | A::kZ));
      A::State& st = A::state();
      if (read == 300) {
        st.control_frame = game.now;
        ++st.control_counter;
      }
      if (read == 350) {
        st.event_end_frame = game.now;
        ++st.event_counter;
      }
    }
    return pressed;
  };
  for (const unsigned seed : {1u, 2u, 3u}) {
    const std::vector<std::uint16_t> pressed = run(seed);
    for (int read = 1; read <= 500; ++read) {
      const std::uint16_t expected = (read == 401 ? A::kY : 0) | (read == 305 ? A::kA : 0) |
                                     (read == 353 ? A::kB : 0) | (read % 100 == 0 ? A::kX : 0) |
                                     (read == 250 ? A::kZ : 0);
      EXPECT_EQ(pressed[static_cast<std::size_t>(read - 1)], expected) << "read " << read << ", seed " << seed;
    }
  }
}

TEST(ReadPads, ScriptedSourcesLayerOverTheControllerRead) {
  FakeGame game;
  game.now = 5;
  PADInit();
  PADStatusRecord plain[4] = {};
  port::input::map_controllers(plain);
  PADStatusRecord read[4] = {};
  port::read_pads(read);
  EXPECT_TRUE(same_pad(plain[0], read[0]));

  port::pad_script::reset();
  setenv("KVR_PORT_STICKSCRIPT", "0-100:10,20,B", 1);
  setenv("KVR_PORT_PADSCRIPT", "0-100:A+S90;30", 1);
  port::read_pads(read);
  EXPECT_EQ(read[0].button, A::kA | A::kB);
  EXPECT_EQ(read[0].stickX, 30);  // the pad script's stick overrides the stick script's
  EXPECT_EQ(read[0].stickY, 0);
  EXPECT_EQ(read[0].err, 0);
}

}  // namespace
