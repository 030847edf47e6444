// The frame loop's test tooling: trace lines, pad-script markers, the condition word, the
// navigation stick and the timed debug commands with the height-map dump.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "System/FrameTooling.h"
#include "port/route.h"
#include "nimbus/input/pad_types.h"
#include "port/automation.h"
#include "port/pad_script.h"
#include "tests/platform/test_support.h"

namespace {

// The sink is a free function with no object behind it, so the lines it receives are kept here at
// file scope. The fixture empties the list before a test; tests outside the fixture must not count
// on an empty one.
std::vector<std::string> gLines;
void capture(const char* line) { gLines.emplace_back(line); }

// Records what the debug commands ask of the game instead of doing it. The fixed area 2 and
// scenario 1 turn up again in the height-map file names, as in hmap_2_1_300_f6.bin.
struct Targets : TDebugTargets {
  std::vector<std::uint32_t> flags;
  std::vector<std::uint16_t> stages;
  // Null means that the stage has no map yet; a due hmap command then stays pending and prints
  // nothing.
  const THeightProbe* probe = nullptr;
  void setFlag(std::uint32_t id) override { flags.push_back(id); }
  void requestStageChange(std::uint16_t code) override { stages.push_back(code); }
  const THeightProbe* map() const override { return probe; }
  std::int32_t area() const override { return 2; }
  std::int32_t scenario() const override { return 1; }
  std::vector<std::vector<float>> moves;
  // It accepts any point, so a refused tp shows as a missing entry in moves and must come from the
  // tooling's own checks.
  bool movePlayer(float x, float y, float z) override {
    moves.push_back({x, y, z});
    return true;
  }
  int overturns = 0;
  void* tub = nullptr;
  void* overturnBathtub() override {
    ++overturns;
    return tub;
  }
};

// Ground at half of x east of 0 (kind 7), none west of it; walls north of z = 50.
struct SlopeProbe : THeightProbe {
  // The height -30000 together with kind 0xFFFF marks a point with no ground. z plays no part, so
  // one x gives the same height in all rows.
  float ground(float x, float y, float z, std::uint16_t* kind) const override {
    if (x < 0.0f) {
      *kind = 0xFFFF;
      return -30000.0f;
    }
    *kind = 7;
    return x * 0.5f;
  }
  // x is ignored here on purpose of the dump test: there is a wall at z = 100 even west of 0, so a
  // wall byte of 0 in that cell shows that the dump skips the wall test where there is no ground.
  bool touchingWall(float x, float y, float z, float radius) const override { return z > 50.0f; }
};

// These are bare addresses with no object behind them. They may be printed and compared, which is
// how a new stage director is noticed, but never dereferenced.
const void* const kDirector = reinterpret_cast<const void*>(0x1234);
const void* const kOtherDirector = reinterpret_cast<const void*>(0x5678);

// Builds a frame that counts as in-stage: both director fields hold the same pointer and inStage
// is set. Tests then change just the fields they are about.
ToolingFrame stageFrame(std::uint32_t number, const void* director = kDirector) {
  ToolingFrame f;
  f.frame = number;
  f.appState = 5;
  f.director = director;
  f.ruvDirector = director;
  f.inStage = true;
  f.padMode = 0x40;
  return f;
}

class FrameToolingTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture object for each test, so the tooling, the shared state and the
  // targets start fresh by themselves; the file-scope line list does not.
  void SetUp() override {
    gLines.clear();
    tooling.setSink(&capture);
  }
  TFrameTooling tooling;
  port::automation::State shared;
  Targets targets;
};

TEST_F(FrameToolingTest, TraceLinesAreExactAndPrintOnlyChanges) {
  // The first argument selects the trace and the second holds the timed commands; null turns the
  // matching part off.
  tooling.configure("1", nullptr);
  // The second byte is the boss's hit points, 0xA1 = 161, and the two low bits give the two names
  // in the brackets. The later value 0x0100 has hit points 1 and no names.
  shared.conditions = 0xA103;
  ToolingFrame f = stageFrame(5);
  f.dirState = 3;
  // The trace masks this value before printing and comparing: 0xFFFF comes out as 9fff, so the
  // bits 0x6000 are dropped.
  f.dirFlags = 0xFFFF;
  f.lives = 3;
  f.shines = 7;
  f.nextArea = 2;
  f.nextScenario = 1;
  f.demoQueued = true;
  ASSERT_TRUE(tooling.run(f, shared, targets));
  const std::vector<std::string> first = {
      "[trace] f5 cond a103 (boss hp 161, head vulnerable, asleep)\n",
      "[trace] f5 heartbeat: app state 5, director 0x1234, ruv director 0x1234, goto 0 (0,0) stick 0,0 camera (nil) "
      "pad flags 00000040\n",
      "[trace] f5 dir state 3 mode 0 flags 9fff | ruvio act 00000000 hp 0 | lives 3 shines 7 next 2/1 demoq 1\n",
  };
  EXPECT_EQ(gLines, first);

  gLines.clear();
  // Only the frame number differs from the run before, and that alone does not count as a change.
  f.frame = 6;
  tooling.run(f, shared, targets);
  // The message is evaluated only when the check fails, that is when there is a line, so front()
  // is not called on an empty list.
  EXPECT_TRUE(gLines.empty()) << gLines.front();

  shared.conditions = 0x0100;
  // None of the heartbeat's values has changed since frame 5, so its line here is due to the frame
  // number, while the cond and dir lines print because conditions and lives changed.
  f.frame = 600;
  f.lives = 2;
  tooling.run(f, shared, targets);
  ASSERT_EQ(gLines.size(), 3u);
  EXPECT_EQ(gLines[0], "[trace] f600 cond 0100 (boss hp 1)\n");
  // rfind with position 0 can match only at the start of the string, which makes this a prefix
  // check.
  EXPECT_EQ(gLines[1].rfind("[trace] f600 heartbeat: app state 5,", 0), 0u);
  EXPECT_EQ(gLines[2],
            "[trace] f600 dir state 3 mode 0 flags 9fff | ruvio act 00000000 hp 0 | lives 2 shines 7 next 2/1 demoq 1\n");
}

TEST_F(FrameToolingTest, WithoutTraceOnlyMarkersAndOutsideTheStageNothing) {
  tooling.configure(nullptr, "flag1@0");
  ToolingFrame outside = stageFrame(3);
  // With inStage false, run returns false and leaves flag1@0 waiting although frame 3 is past its
  // time; the command still runs in the later in-stage frame.
  outside.inStage = false;
  EXPECT_FALSE(tooling.run(outside, shared, targets));
  EXPECT_TRUE(targets.flags.empty()) << "no commands outside the current in-stage director";

  ToolingFrame f = stageFrame(0);
  // Director state 4 is what the tooling takes as the player getting control. The marker is
  // written before the commands of the same frame run, as the order of the two expected lines
  // shows.
  f.dirState = 4;
  EXPECT_TRUE(tooling.run(f, shared, targets));
  EXPECT_EQ(targets.flags, (std::vector<std::uint32_t>{1}));
  const std::vector<std::string> expected = {"[port] PADSCRIPT: stage 0 control at frame 1 (+0@0)\n",
                                             "[port] KVR_PORT_DEBUG_CALL: flag 1 set\n"};
  EXPECT_EQ(gLines, expected);
  EXPECT_EQ(shared.control_frame, 1u) << "frame 0 counts as 1";
  EXPECT_EQ(shared.control_counter, 1u);
}

TEST_F(FrameToolingTest, StageControlOncePerStateAndDemoEnds) {
  tooling.configure(nullptr, nullptr);
  // The states fall on frames 10 to 14. The first 4, on frame 11, writes the marker; going to 3
  // and back to 4 writes no second one.
  const std::uint32_t states[] = {1, 4, 3, 4, 4};
  std::uint32_t frame = 10;
  for (std::uint32_t state : states) {
    ToolingFrame f = stageFrame(frame++);
    f.dirState = state;
    tooling.run(f, shared, targets);
  }
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_EQ(gLines[0], "[port] PADSCRIPT: stage 0 control at frame 11 (+0@0)\n");
  // Starting a new application state allows the marker again and moves the stage number on, so the
  // next one reads stage 1 and +1@0.
  tooling.beginState();
  ToolingFrame f = stageFrame(40);
  f.dirState = 4;
  // Any non-zero demo state is expected to raise the demo condition; here it is 2, elsewhere in
  // these tests 1.
  f.demoState = 2;
  tooling.run(f, shared, targets);
  EXPECT_EQ(gLines.back(), "[port] PADSCRIPT: stage 1 control at frame 40 (+1@0)\n");
  EXPECT_EQ(shared.conditions & TFrameTooling::kCondDemo, TFrameTooling::kCondDemo);
  f.frame = 41;
  // The end is marked on the first frame whose demo state is back at 0, hence 41 and not 40. The
  // line prints the index 0, and the counter then stands at 1.
  f.demoState = 0;
  tooling.run(f, shared, targets);
  EXPECT_EQ(gLines.back(), "[port] PADSCRIPT: demo/talk 0 ended at frame 41 (+d0)\n");
  EXPECT_EQ(shared.event_end_frame, 41u);
  EXPECT_EQ(shared.event_counter, 1u);
  EXPECT_EQ(shared.conditions & TFrameTooling::kCondDemo, 0u);
}

TEST_F(FrameToolingTest, ConditionWordBits) {
  tooling.configure(nullptr, nullptr);
  struct Case {
    std::uint32_t before;
    bool player;
    std::uint32_t status;
    std::uint32_t demo;
    std::uint32_t after;
  };
  // In the first row 0x10000 also goes because no demo runs, and 0x20000 because there is no
  // player, while 0x800000 stays. The other rows show 0x20000 following the player status: 0x4045D
  // clears it, but the same value with 0x800000 added sets it.
  const Case cases[] = {
      // Boss bits stay; 0x2000000 and the six hero-copy bits clear without a hero copy.
      {0x03FFFF03, false, 0, 0, 0x0080FF03},
      {0, true, 0x4045C, 0, 0x20000},
      {0, true, 0x4045E, 1, 0x30000},
      {0, true, 0x84045D, 0, 0x20000},
      {0x20000, true, 0x4045D, 0, 0},
      {0x20000, false, 0x4045C, 0, 0},
  };
  for (const Case& c : cases) {
    // The word is loaded with old bits before the run, so a row can show bits being cleared as
    // well as set.
    shared.conditions = c.before;
    ToolingFrame f = stageFrame(1);
    f.hasPlayer = c.player;
    f.playerStatus = c.status;
    f.demoState = c.demo;
    tooling.run(f, shared, targets);
    EXPECT_EQ(shared.conditions, c.after) << std::hex << c.before << " " << c.status;
  }
}

TEST_F(FrameToolingTest, DebugCommandsRunOncePerStageDirector) {
  // A frame past 32 bits is never reached; it does not wrap to an early one.
  tooling.configure(nullptr, "flag30009@0|stage1f02@3|flag7|bogus@1|hmap10@2|flag5@4294967296");
  // All six entries are kept, even the unknown one and the one without a time; whether an entry
  // does anything is settled when its frame comes. Numbers after flag and stage are hexadecimal.
  ASSERT_EQ(tooling.commands().size(), 6u);
  // flag30009 runs on frame 0 and stage1f02 on frame 3. hmap10 is due from frame 2 but finds no
  // map, so it stays silent.
  for (std::uint32_t frame = 0; frame < 6; ++frame) tooling.run(stageFrame(frame), shared, targets);
  EXPECT_EQ(targets.flags, (std::vector<std::uint32_t>{0x30009})) << "once; a command without @ never runs";
  EXPECT_EQ(targets.stages, (std::vector<std::uint16_t>{0x1F02}));
  // The new director is first seen on frame 6, after both times have passed, and both commands
  // still run: a time means this frame or later, not exactly this frame.
  tooling.run(stageFrame(6, kOtherDirector), shared, targets);
  EXPECT_EQ(targets.flags, (std::vector<std::uint32_t>{0x30009, 0x30009})) << "the next director runs it again";
  EXPECT_EQ(targets.stages.size(), 2u);
}

// "@+N" counts the in-stage frames from the run's first control, not the frame number, and runs
// once a run: a stage reloaded by it does not reload again, even under another director.
TEST_F(FrameToolingTest, CommandsFromTheFirstControlRunOnceARun) {
  tooling.configure(nullptr, "stage800@+3|flag2@+0");
  ASSERT_EQ(tooling.commands().size(), 2u);
  EXPECT_TRUE(tooling.commands()[0].fromControl);
  EXPECT_EQ(tooling.commands()[0].frame, 3u);
  // Starting at 1000 keeps the frame number far beyond the command times, so a command timed by
  // frame number would run at once and fail the test.
  std::uint32_t frame = 1000;
  for (int i = 0; i < 5; ++i) tooling.run(stageFrame(frame++), shared, targets);
  EXPECT_TRUE(targets.stages.empty()) << "no control yet";
  EXPECT_TRUE(targets.flags.empty());
  // Plays one in-stage frame with control and moves the shared frame number on, so successive
  // calls are successive frames.
  const auto play = [&](const void* director) {
    ToolingFrame p = stageFrame(frame++, director);
    p.dirState = 4;
    tooling.run(p, shared, targets);
  };
  play(kDirector);  // the control: frame 0 of the count
  EXPECT_EQ(targets.flags, (std::vector<std::uint32_t>{2}));
  play(kDirector);
  play(kDirector);
  EXPECT_TRUE(targets.stages.empty()) << "two frames after the control";
  // The fourth frame with control is number 3 of the count, which is when stage800@+3 is due.
  play(kDirector);
  EXPECT_EQ(targets.stages, (std::vector<std::uint16_t>{0x800}));
  // A new state and another director would both make a plain @ command eligible again; ten more
  // frames show that the @+ form stays spent.
  tooling.beginState();
  for (int i = 0; i < 10; ++i) play(kOtherDirector);
  EXPECT_EQ(targets.stages.size(), 1u) << "once a run";
  EXPECT_EQ(targets.flags.size(), 1u);
}

// The item trace: a line when the record changes, again at the start of each application state,
// none without an item manager or without "item" in the trace.
TEST_F(FrameToolingTest, TheItemTracePrintsItsRecordOnChange) {
  // All item values except the coins are fixed, so between two of these frames only a new coin
  // count can change the record.
  const auto items = [](std::uint32_t number, std::int32_t coins) {
    ToolingFrame f = stageFrame(number);
    f.dirState = 4;
    f.hasItems = true;
    f.coins = coins;
    f.redCoins = 1;
    f.blueCoinsTaken = 2;
    f.liveCoins = 101;
    f.liveRedCoins = 0;
    f.liveBlueCoins = 1;
    f.liveBoxes = 1;
    f.liveNozzles = 0;
    f.liveShines = 1;
    f.shineState = 0x11;
    return f;
  };
  // State 4 also produces the stage control marker, so the item lines have to be picked out before
  // they are compared.
  const auto itemLines = [] {
    std::vector<std::string> out;
    for (const std::string& l : gLines)
      if (l.find(" item ") != std::string::npos) out.push_back(l);
    return out;
  };
  tooling.configure("item", nullptr);
  tooling.run(items(7, 99), shared, targets);
  tooling.run(items(8, 99), shared, targets);
  tooling.run(items(9, 100), shared, targets);
  const std::vector<std::string> expected = {
      "[trace] f7 item coins 99 red 1 blue 2 | live coin 101 red 0 blue 1 box 1 nozzle 0 shine 1 state 11\n",
      "[trace] f9 item coins 100 red 1 blue 2 | live coin 101 red 0 blue 1 box 1 nozzle 0 shine 1 state 11\n"};
  EXPECT_EQ(itemLines(), expected);
  tooling.beginState();
  tooling.run(items(10, 100), shared, targets);
  EXPECT_EQ(itemLines().size(), 3u) << "a new state prints its first record";
  ToolingFrame none = items(11, 5);
  // The coin count does change here, to 5, so the silence comes from the missing item manager and
  // not from an unchanged record.
  none.hasItems = false;
  tooling.run(none, shared, targets);
  EXPECT_EQ(itemLines().size(), 3u);
  gLines.clear();
  tooling.configure("move", nullptr);
  tooling.run(items(12, 6), shared, targets);
  EXPECT_TRUE(itemLines().empty());
}

TEST_F(FrameToolingTest, CommandListLimits) {
  std::string text;
  // 600 commands and the long tail make 601 entries, of which the list keeps the first 512.
  for (int i = 0; i < 600; ++i) text += "flag1@0|";
  text += std::string(300, 'x');
  tooling.configure(nullptr, text.c_str());
  EXPECT_EQ(tooling.commands().size(), 512u);
  // The second entry is 202 characters long and is cut to 127, which removes its time. It stays in
  // the list as an untimed command, and those never run.
  tooling.configure(nullptr, ("flag2@0|" + std::string(200, 'y') + "@0").c_str());
  ASSERT_EQ(tooling.commands().size(), 2u);
  EXPECT_EQ(tooling.commands()[1].text.size(), 127u);
  EXPECT_FALSE(tooling.commands()[1].timed) << "the @ fell past the 127 characters";
}

// tp places the player only at a point the stage's arithmetic can hold; anything else is refused
// with a line naming the command, never a silent no-op or a player at NaN.
TEST_F(FrameToolingTest, TeleportTakesOnlyThreeFiniteCoordinates) {
  // The rows bracket the range: 1e9 is taken and 2e9 is not. 1e39 is above the largest float,
  // about 3.4e38, so it cannot be held as a finite value. An empty field counts as missing, not as
  // 0.
  struct Case {
    const char* command;
    bool moves;
  } cases[] = {
      {"tp500;0;-300", true},      {"tp-1e9;1e9;0", true},  {"tpnan;0;0", false}, {"tp0;-inf;0", false},
      {"tp1e39;0;0", false},       {"tp2e9;0;0", false},    {"tp500;0", false},   {"tp500;;0", false},
      {"tp", false},               {"tpx;y;z", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    gLines.clear();
    targets.moves.clear();
    // Configuring again makes the new command eligible at frame 0, even though the director is the
    // same as in the case before.
    tooling.configure(nullptr, (std::string(c.command) + "@0").c_str());
    ToolingFrame frame = stageFrame(0);
    // A player is present in all cases, so a refusal can only be due to the coordinates.
    frame.hasPlayer = true;
    tooling.run(frame, shared, targets);
    std::string said;
    for (const std::string& line : gLines) said += line;
    if (c.moves) {
      ASSERT_EQ(1u, targets.moves.size());
      EXPECT_NE(std::string::npos, said.find("[port] KVR_PORT_DEBUG_CALL: tp ")) << said;
    } else {
      EXPECT_TRUE(targets.moves.empty());
      EXPECT_NE(std::string::npos, said.find(std::string("[port] KVR_PORT_DEBUG_CALL: ") + c.command + "@0 refused")) << said;
    }
  }
}

// bathdemo overturns the stage's tub through the game's hold and names the tub it found.
TEST_F(FrameToolingTest, BathDemoOverturnsTheTubItFinds) {
  static int somewhere = 0;
  // Both outcomes are tried: with no tub found the call is still made once and the line still
  // printed, with a null pointer in it.
  for (void* tub : {static_cast<void*>(nullptr), static_cast<void*>(&somewhere)}) {
    gLines.clear();
    targets.overturns = 0;
    targets.tub = tub;
    tooling.configure(nullptr, "bathdemo@0");
    tooling.run(stageFrame(0), shared, targets);
    std::string said;
    for (const std::string& line : gLines) said += line;
    char expected[96];
    // The expected text is formatted with the same %p as the tooling's line, because the printed
    // form of a pointer, null above all, depends on the C library.
    std::snprintf(expected, sizeof expected, "[port] KVR_PORT_DEBUG_CALL: bathdemo, bathtub %p\n", tub);
    EXPECT_EQ(targets.overturns, 1);
    EXPECT_NE(said.find(expected), std::string::npos) << said;
  }
}

TEST(HeightMap, CommandArguments) {
  struct Case {
    const char* text;
    HeightMapArea expected;
  };
  // The fields are step, y, x0, z0, x1, z1, and those left out take the defaults seen in the
  // second row. A step of 10 becomes 100 while 25 is kept, and text from the @ on is not part of
  // the numbers.
  const Case cases[] = {
      {"10", {100, 30000, -26000, -26000, 26000, 26000}},
      {"", {100, 30000, -26000, -26000, 26000, 26000}},
      {"25", {25, 30000, -26000, -26000, 26000, 26000}},
      {"200;5000", {200, 5000, -26000, -26000, 26000, 26000}},
      {"50;1;-100;-200;100;200@7", {50, 1, -100, -200, 100, 200}},
      // Numbers past 32 bits stop at the limits.
      {"30;99999999999;-99999999999;0;99999999999;1", {30, 2147483647, -2147483647 - 1, 0, 2147483647, 1}},
  };
  for (const Case& c : cases) {
    const HeightMapArea a = parseHeightMapCommand(c.text);
    EXPECT_EQ(a.step, c.expected.step) << c.text;
    EXPECT_EQ(a.y, c.expected.y) << c.text;
    EXPECT_EQ(a.x0, c.expected.x0) << c.text;
    EXPECT_EQ(a.z0, c.expected.z0) << c.text;
    EXPECT_EQ(a.x1, c.expected.x1) << c.text;
    EXPECT_EQ(a.z1, c.expected.z1) << c.text;
  }
  // The far edge is not sampled: 52000 units at a step of 200 give 260 columns, not 261.
  EXPECT_EQ(parseHeightMapCommand("200;5000").columns(), 260);
  // The widest area's span does not fit 32 bits.
  const HeightMapArea widest = parseHeightMapCommand("25;0;-2147483648;-2147483648;2147483647;2147483647");
  // The span is 4294967295 units; divided by 25 and rounded down that is 171798691. In 32-bit
  // signed arithmetic it would wrap to -1.
  EXPECT_EQ(widest.columns(), 171798691);
  EXPECT_EQ(widest.rows(), 171798691);
  // Corners given in reverse order yield no columns instead of a negative number.
  EXPECT_EQ(parseHeightMapCommand("25;0;100;100;-100;-100").columns(), 0);
}

// Reads four bytes, lowest first; the caller must make sure they exist. The top byte is widened to
// unsigned first, since shifting a byte of 0x80 or more by 24 would not fit an int.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

TEST(HeightMap, DumpLayout) {
  HeightMapArea area{100, 30000, -100, 0, 100, 200};
  const std::vector<std::uint8_t> bytes = buildHeightMap(area, SlopeProbe{});
  // The header takes 24 bytes and each cell 7: a 4-byte height, a 2-byte kind and one wall byte.
  // Four cells make 52 bytes in all.
  ASSERT_EQ(bytes.size(), 24u + 2 * 2 * 7);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "HMP2");
  EXPECT_EQ(static_cast<std::int32_t>(le32(bytes, 4)), -100);
  EXPECT_EQ(le32(bytes, 8), 0u);
  EXPECT_EQ(le32(bytes, 12), 100u);
  EXPECT_EQ(le32(bytes, 16), 2u);
  EXPECT_EQ(le32(bytes, 20), 2u);
  struct Cell {
    float height;
    std::uint16_t kind;
    std::uint8_t wall;
  };
  // Rows z = 0, 100; cells x = -100, 0. West of 0 no ground and no wall test.
  const Cell cells[] = {{-30000.0f, 0xFFFF, 0}, {0.0f, 7, 0}, {-30000.0f, 0xFFFF, 0}, {0.0f, 7, 1}};
  // Cells lie row by row with x running fastest, so index 2 is x = -100, z = 100: beyond the wall
  // line but without ground, hence wall 0.
  for (int i = 0; i < 4; ++i) {
    const std::size_t at = 24 + 7 * std::size_t(i);
    const std::uint32_t bits = le32(bytes, at);
    float height;
    // The height is stored as the bits of a float, so they are copied over; a cast would convert
    // the number instead.
    std::memcpy(&height, &bits, 4);
    EXPECT_EQ(height, cells[i].height) << i;
    EXPECT_EQ(bytes[at + 4] | bytes[at + 5] << 8, cells[i].kind) << i;
    EXPECT_EQ(bytes[at + 6], cells[i].wall) << i;
  }
}

TEST_F(FrameToolingTest, HeightMapCommandWritesItsFile) {
  const std::filesystem::path dir = platform::test::fresh_test_folder("frame_tooling");
  const std::filesystem::path before = std::filesystem::current_path();
  // The dump goes to the current folder under a relative name, so the test moves into its own
  // folder. It moves back before the first ASSERT, which could leave the test early and strand
  // later tests there.
  std::filesystem::current_path(dir);
  SlopeProbe probe;
  // The step of 10 turns into 100, so the 500 by 300 area gives the 5x3 cells of the message.
  tooling.configure(nullptr, "hmap10;300;0;0;500;300@4");
  tooling.run(stageFrame(3), shared, targets);
  EXPECT_TRUE(gLines.empty()) << "not yet";
  tooling.run(stageFrame(4), shared, targets);
  EXPECT_TRUE(gLines.empty()) << "no map";
  tooling.run(stageFrame(5, kOtherDirector), shared, targets);
  targets.probe = &probe;
  // The map is there at last, two frames after the set time, and the waiting command runs. The
  // file name carries the height 300 and the frame it really ran on, 6.
  tooling.run(stageFrame(6, kDirector), shared, targets);
  std::filesystem::current_path(before);
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_EQ(gLines[0], "[port] KVR_PORT_DEBUG_CALL: hmap hmap_2_1_300_f6.bin (5x3, step 100)\n");
  std::ifstream in(dir / "hmap_2_1_300_f6.bin", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes.size(), 24u + 15 * 7);
  std::filesystem::remove_all(dir);
}

TEST_F(FrameToolingTest, HeightMapTooLargeIsRefused) {
  const std::filesystem::path dir = platform::test::fresh_test_folder("frame_tooling_huge");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  SlopeProbe probe;
  targets.probe = &probe;
  // At 171798691 cells each way the dump would need more than 10^17 bytes. The refusal has to come
  // before the file is created, as the empty folder below shows.
  tooling.configure(nullptr, "hmap25;0;-2147483648;-2147483648;2147483647;2147483647@0");
  tooling.run(stageFrame(1), shared, targets);
  std::filesystem::current_path(before);
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_EQ(gLines[0], "[port] KVR_PORT_DEBUG_CALL: hmap hmap_2_1_0_f1.bin refused: 171798691x171798691 cells\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);
}

TEST_F(FrameToolingTest, NavigationStick) {
  tooling.configure(nullptr, nullptr);
  int camera = 0;
  struct Case {
    std::int32_t mode;
    bool player;
    std::int32_t tx, tz;
    std::uint32_t status;
    std::int16_t facing, cameraAngle;
    std::int32_t x, y;
  };
  // Angles use 65536 for a full turn, so 16384 is a quarter. In mode 2 the stick is the error
  // divided by -40, limited to 100 and raised to at least 40: an error of -1000 gives 25 and so
  // 40, while 2000 gives -50. Errors smaller than 150 give 0.
  const Case cases[] = {
      {1, true, 0, 1000, 0, 0, 0, 0, -100},       // straight ahead of the camera
      {1, true, 1000, 0, 0, 0, 0, 100, 0},        // a quarter turn right
      {1, true, 1000, 0, 0, 0, 16384, 0, -100},   // ... with the camera turned the same way
      {1, true, 40, 40, 0, 0, 0, 0, 0},           // within 60 units
      {1, false, 0, 1000, 0, 0, 0, 0, 0},         // no player
      {1, true, 0x7FFFFFFF, 0, 0, 0, 0, 0, 0},    // follow the hero copy: none
      {2, true, 1000, 0, 0x0C008220, 0, 0, -100, 0},  // aiming: error 16384 / -40, limited
      {2, true, 0, 1000, 0x0C008220, 100, 0, 0, 0},   // error -100: inside 150
      {2, true, 0, 1000, 0x0C008220, 1000, 0, 40, 0}, // error -1000
      {2, true, 0, 1000, 0x0C008220, -1000, 0, -40, 0},
      {2, true, 0, 1000, 0x0C008220, -150, 0, -40, 0}, // error 150: no longer inside
      {2, true, 0, 1000, 0x0C008220, -2000, 0, -50, 0}, // error 2000 / -40
      {2, true, 0, 1000, 0, -1000, 0, 0, 0},          // not aiming
  };
  for (const Case& c : cases) {
    shared.walk_mode = c.mode;
    shared.target_x = c.tx;
    shared.target_z = c.tz;
    // The stick starts at 55, a value no row expects, so a result of 0 proves that the run wrote
    // it and did not just leave it alone.
    shared.walker_x = shared.walker_y = 55;
    ToolingFrame f = stageFrame(1);
    f.camera = &camera;
    f.hasPlayer = c.player;
    f.playerStatus = c.status;
    f.playerFacing = c.facing;
    f.cameraAngle = c.cameraAngle;
    tooling.run(f, shared, targets);
    EXPECT_EQ(shared.walker_x, c.x) << c.mode << " " << c.tx << "," << c.tz << " facing " << c.facing;
    EXPECT_EQ(shared.walker_y, c.y) << c.mode << " " << c.tx << "," << c.tz;
  }
  // Point list: a new list starts at its second point; points within 150 units are passed; leaving
  // the mode resets the cursor.
  struct Points {
    std::int32_t count;
    std::int32_t points[3][2];
    float px, pz;
    std::int32_t cursor;
    std::int32_t x, y;
  };
  // In the third row the player at x = 150 is 50 units from both remaining points, so both are
  // passed in one run and the cursor ends at 3, the count. A list with a single point has no
  // second one and starts at index 0.
  const Points lists[] = {
      {2, {{0, 5000}, {0, 1000}}, 0, 0, 1, 0, -100},                  // second point ahead
      {3, {{0, 5000}, {100, 0}, {-1000, 0}}, 0, 0, 2, -100, 0},       // second point passed: third
      {3, {{0, 5000}, {100, 0}, {200, 0}}, 150, 0, 3, 0, 0},          // all passed: stick 0
      {1, {{0, 1000}}, 0, 0, 0, 0, -100},                             // a single point
  };
  for (const Points& c : lists) {
    // The cursor carries over from frame to frame, so each list gets its own tooling and state to
    // be seen as new.
    TFrameTooling fresh;
    fresh.setSink(&capture);
    fresh.configure(nullptr, nullptr);
    port::automation::State state;
    state.walk_mode = 3;
    state.waypoint_count = c.count;
    // All three pairs are copied, including zero-filled ones; waypoint_count tells how many are
    // valid.
    std::memcpy(state.waypoints, c.points, sizeof c.points);
    ToolingFrame f = stageFrame(2);
    f.camera = &camera;
    f.hasPlayer = true;
    f.playerX = c.px;
    f.playerZ = c.pz;
    fresh.run(f, state, targets);
    EXPECT_EQ(state.waypoint_cursor, c.cursor) << c.count << " " << c.px;
    EXPECT_EQ(state.walker_x, c.x) << c.count << " " << c.px;
    EXPECT_EQ(state.walker_y, c.y) << c.count << " " << c.px;
    state.walk_mode = 0;
    fresh.run(f, state, targets);
    EXPECT_EQ(state.waypoint_cursor, 0);
  }
}

// Mode 4 walks along the navigation graph toward its goal: the next node of the path, not the goal.
TEST_F(FrameToolingTest, NavigationGoalFollowsTheGraph) {
  tooling.configure(nullptr, nullptr);
  int camera = 0;
  ToolingFrame f = stageFrame(1);
  f.camera = &camera;
  f.hasPlayer = true;
  shared.target_x = 2000;
  shared.target_z = 2000;
  for (const bool withGraph : {false, true}) {
    // The graph is dropped before the variable changes, so that the next run works from the new
    // value and not from the previous pass.
    port::nav::reset();
    if (withGraph) {
      // Three nodes, then the links 0-1 and 1-2. The goal at 2000,2000 is node 2, which can be
      // reached from node 0 only by way of node 1.
      setenv("KVR_PORT_NAV", "0,0,0 0,0,2000 2000,0,2000;0-1 1-2", 1);
    } else {
      unsetenv("KVR_PORT_NAV");
    }
    for (const std::int32_t mode : {1, 4}) {
      shared.walk_mode = mode;
      tooling.run(f, shared, targets);
      // Through node 1 (straight ahead) with the graph in mode 4; else straight at the goal (45 degrees).
      const bool viaGraph = withGraph && mode == 4;
      // Heading straight for the goal splits the full 100 over both axes at 45 degrees: 70.7 each,
      // cut to 70.
      EXPECT_EQ(shared.walker_x, viaGraph ? 0 : 70) << mode << " " << withGraph;
      EXPECT_EQ(shared.walker_y, viaGraph ? -100 : -70) << mode << " " << withGraph;
    }
  }
  // The environment belongs to the whole process, so it is cleared here along with the graph to
  // keep later tests unaffected.
  unsetenv("KVR_PORT_NAV");
  port::nav::reset();
}

// The frame loop and the pad script share one record: what the loop marks is what a script waits on.
TEST(FrameToolingAndPadScript, ScriptsSeeTheLoopsMarkersAndConditions) {
  namespace A = port::automation;
  // The record is global and outlives a test, so it is emptied both here and at the end.
  A::state() = {};
  TFrameTooling tooling;
  tooling.setSink(&capture);
  tooling.configure(nullptr, nullptr);
  Targets targets;
  // Parses the script anew and evaluates it for one frame on an empty pad, so the result depends
  // on nothing but the script, the frame and the shared record.
  const auto buttons = [](const char* script, std::uint32_t frame) {
    PADStatusRecord pad{};
    pad.stickX = pad.stickY = pad.substickX = pad.substickY = 0;
    port::pad_script::evaluate(port::pad_script::parse(script), frame, pad);
    return pad.button;
  };
  EXPECT_EQ(buttons("0-99999:?16+A", 50), 0) << "no demo yet";
  EXPECT_EQ(buttons("+5:B", 25), 0) << "no control yet";

  ToolingFrame f = stageFrame(20);
  f.dirState = 4;
  f.demoState = 1;
  tooling.run(f, A::state(), targets);
  // The 16 is a bit number: bit 16 is 0x10000, the demo condition. The ? form needs it set and the
  // ! form needs it clear.
  EXPECT_EQ(buttons("0-99999:?16+A", 21), A::kA) << "the loop's demo bit";
  EXPECT_EQ(buttons("0-99999:!16+A", 21), 0);
  // Control came on frame 20, so +5 falls on frame 25, the same frame that gave nothing before the
  // loop had run. The +0@5 form names stage 0 outright.
  EXPECT_EQ(buttons("+5:B", 25), A::kB) << "counted from the loop's control frame";
  EXPECT_EQ(buttons("+0@5:B", 25), A::kB);

  f.frame = 30;
  f.demoState = 0;
  tooling.run(f, A::state(), targets);
  EXPECT_EQ(buttons("0-99999:?16+A", 31), 0);
  // The demo ended on frame 30, so three frames later is 33.
  EXPECT_EQ(buttons("+d3:X", 33), A::kX) << "counted from the loop's demo end";
  A::state() = {};
}

}  // namespace
