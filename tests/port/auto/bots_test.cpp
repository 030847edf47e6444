// The boss bots and boss trace, and the movement test tool, against a fake game.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/port/auto/fake_game.h"
#include "tools/fixtures/automation/automation_fixtures.h"

namespace {

using kvr_test::count_lines;
using kvr_test::FakeGame;
namespace boss = port::boss;
namespace A = port::automation;

// A game with a boss already sighted. FakeGame's constructor has reset every tool by the time this
// one runs, so the target written here survives. Frame 1000 is a multiple of both 20 and 40, so
// tests of the bots' frame cycles start at step 0.
struct Arena : FakeGame {
  explicit Arena(float bx = 0, float bz = 1000, float facing = 0) {
    now = 1000;
    boss::target() = {bx, 0, bz, facing, now, true};
  }
  // Stamps the hint with the current frame so that it counts as fresh. The points that go with the
  // state are left to the test.
  void hint(int state) {
    boss::hints().state = state;
    boss::hints().frame = now;
  }
  // Moves on one frame and renews the sighting and the hint, so neither ages during a loop. A hint
  // frame of 0 means that no hint was given and stays 0. The rocket and eel stamps are not renewed
  // here.
  void tick() {
    ++now;
    boss::target().seen = now;
    if (boss::hints().frame != 0) boss::hints().frame = now;
  }
};

// The expected codes are 1 to walk, 2 to turn, 3 to spray and 0 to hold. The distance and angle
// place the goal around the boss at (0, 1000): 500 at angle 0 gives (0, 1500), and 500 at 90
// degrees gives (500, 1000).
TEST(AimBot, Scenarios) {
  struct Case {
    const char* name;
    float boss_x, boss_z;
    // Angles of this type divide a full turn into 65536 units, so -32768 is half a turn.
    std::int16_t facing;
    int distance;
    float angle;
    int hint;  // -1 none
    int code, x, z;
  } cases[] = {
      {"in place, facing the boss: spray", 0, 1000, 0, 0, 0, -1, 3, 0, 1000},
      {"in place, facing away: turn", 0, 1000, -32768, 0, 0, -1, 2, 0, 1000},
      {"in place, boss beyond 1500: walk to it", 0, 2000, 0, 0, 0, -1, 1, 0, 2000},
      {"500 behind the boss", 0, 1000, 0, 500, 0, -1, 1, 0, 1500},
      {"500 at 90 degrees from the boss's facing", 0, 1000, 0, 500, 90, -1, 1, 500, 1000},
      {"hint 6 while facing: hold", 0, 1000, 0, 0, 0, 6, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A new Arena for each case resets the tools, so no hint or bot state carries over from the
    // case before.
    Arena arena(c.boss_x, c.boss_z);
    arena.p.facing = c.facing;
    if (c.hint >= 0) {
      arena.hint(c.hint);
      // Hint 6 aims at point 1 with point 2 giving the line; the player stands at its start.
      boss::hints().p1x = 0;
      boss::hints().p1z = 0;
      boss::hints().p2x = 0;
      boss::hints().p2z = 10;
    }
    boss::Answer a;
    ASSERT_TRUE(boss::aim_bot(arena.now, c.distance, c.angle, 5120, &a)) << c.name;
    EXPECT_EQ(a.code, c.code) << c.name;
    EXPECT_EQ(a.x, c.x) << c.name;
    EXPECT_EQ(a.z, c.z) << c.name;
  }
}

// The trigger works in cycles of 20 frames: offsets 0 to 15 spray (code 3), 16 to 19 release (code
// 4), and 20 sprays again. The pitch correction is checked against the 5120 passed in: 4820 is 300
// short and gets none, 4819 is 301 short and gets 100, and 6000 is 880 over and gets -60.
TEST(AimBot, SprayRhythmAndPitchCorrection) {
  Arena arena;
  arena.p.has_backpack = true;
  arena.p.status = 0xC008220;
  struct Step {
    int offset;
    float pitch;
    int code, correction;
  } steps[] = {{0, 4000, 3, 100}, {15, 6000, 3, -60}, {16, 5000, 4, 0}, {19, 5000, 4, 0}, {20, 4819, 3, 100}, {21, 4820, 3, 0}};
  const std::uint32_t start = arena.now;
  for (const Step& s : steps) {
    arena.now = start + s.offset;
    // The test moves the clock by hand instead of through tick, so it has to renew the sighting
    // itself.
    boss::target().seen = arena.now;
    arena.p.nozzle_pitch = s.pitch;
    boss::Answer a;
    ASSERT_TRUE(boss::aim_bot(arena.now, 0, 0, 5120, &a));
    EXPECT_EQ(a.code, s.code) << s.offset;
    EXPECT_EQ(a.pitch, s.correction) << s.offset;
  }
}

TEST(AimBot, WithoutABossFollowsTheShineAndStomps) {
  FakeGame game;
  game.now = 40;
  boss::Answer a;
  // With neither a boss nor a goal the bot has nothing to do and declines, which lets other input
  // through.
  EXPECT_FALSE(boss::aim_bot(game.now, 0, 0, 5120, &a));
  boss::Hints& h = boss::hints();
  h.goal_x = 100;
  h.goal_y = 300;
  h.goal_z = 0;
  h.goal_frame = game.now;
  ASSERT_TRUE(boss::aim_bot(game.now, 0, 0, 5120, &a));
  EXPECT_EQ(a.code, 5);  // close below it, frame mod 40 = 0
  // 48 mod 40 is 8, past the jump part of the cycle, so the same goal now gives a walk. The goal's
  // stamp moves along with the clock to keep it fresh.
  game.now = 48;
  h.goal_frame = 48;
  ASSERT_TRUE(boss::aim_bot(game.now, 0, 0, 5120, &a));
  EXPECT_EQ(a.code, 1);

  // This second game takes over from the one above and resets the tools, so the goal set earlier
  // no longer plays a part.
  Arena arena;
  arena.hint(2);
  boss::hints().p1x = 0;
  boss::hints().p1z = 50;
  std::vector<int> codes;
  // The answer is taken before the tick, so codes[0] belongs to the frame on which the hint was
  // given.
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(boss::aim_bot(arena.now, 0, 0, 5120, &a));
    codes.push_back(a.code);
    arena.tick();
  }
  // Jump (A) for 6 frames, then the stomp (L) for 8, then nothing.
  const std::vector<int> want = {5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 0, 0};
  EXPECT_EQ(codes, want);
}

// Follows the throw bot from turning to pressing, then checks that it gives up on an object it
// cannot get closer to and comes back to it later.
TEST(ThrowBot, FacingPressesAndTheBlacklist) {
  Arena arena;
  arena.hint(4);
  boss::Hints& h = boss::hints();
  h.point_count = 2;
  h.points[0] = {100, 0, 0};
  h.points[1] = {100, 201, 40};  // out of reach in height
  boss::Answer a;
  ASSERT_TRUE(boss::throw_bot(arena.now, &a));
  EXPECT_EQ(a.code, 2);  // facing +z, the object lies at +x
  EXPECT_EQ(a.x, 100);

  // A quarter turn, 0x4000 of 0x10000, swings the view from +z to +x, where the object lies. The
  // bot can now press instead of turning.
  arena.p.facing = 0x4000;
  std::vector<int> codes;
  for (int i = 0; i <= 31; ++i) {
    ASSERT_TRUE(boss::throw_bot(arena.now, &a));
    codes.push_back(a.code);
    arena.tick();
  }
  // The press (code 7) covers frames 0 to 3, is released by frame 4 and returns on frame 31. The
  // loop runs to 31 inclusive to catch that second press.
  EXPECT_EQ(codes[0], 7);
  EXPECT_EQ(codes[3], 7);
  EXPECT_EQ(codes[4], 0);
  EXPECT_EQ(codes[30], 0);
  EXPECT_EQ(codes[31], 7);  // once every 31 frames

  // A new Arena clears the press cycle and the hints of the first half.
  Arena far;
  far.hint(4);
  boss::hints().point_count = 2;
  boss::hints().points[0] = {1000, 0, 0};
  boss::hints().points[1] = {1500, 0, 0};
  // The player never moves, so the distance to the point at x 1000 never shrinks. All 121 answers,
  // 0 to 120, still name it, and the call after the loop is the first to switch to x 1500.
  for (int i = 0; i <= 120; ++i) {
    ASSERT_TRUE(boss::throw_bot(far.now, &a));
    EXPECT_EQ(a.x, 1000) << i;
    far.tick();
  }
  // 120 frames without progress: the point is blacklisted for 900 frames.
  ASSERT_TRUE(boss::throw_bot(far.now, &a));
  EXPECT_EQ(a.x, 1500);
  far.now += 900;
  // The jump of 900 frames bypasses tick, so both stamps are renewed by hand; otherwise the
  // sighting and the hint would be 900 frames old.
  boss::target().seen = boss::hints().frame = far.now;
  ASSERT_TRUE(boss::throw_bot(far.now, &a));
  EXPECT_EQ(a.x, 1000);
}

// While an object is held, p2 is the place to throw at. With p2 at z 2000 the bot walks to z 1500,
// which is 500 short of it; with p2 at z 500 the player at the origin is already at that distance,
// so the answer is the press, code 7.
TEST(ThrowBot, HoldingWalksToTheThrowingDistance) {
  Arena arena;
  arena.hint(4);
  arena.p.holding = true;
  boss::hints().p2x = 0;
  boss::hints().p2z = 2000;
  boss::Answer a;
  ASSERT_TRUE(boss::throw_bot(arena.now, &a));
  EXPECT_EQ(a.code, 1);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.z, 1500);
  boss::hints().p2z = 500;
  ASSERT_TRUE(boss::throw_bot(arena.now, &a));
  EXPECT_EQ(a.code, 7);
}

TEST(TurretBot, AimSignAndFire) {
  struct Case {
    const char* sign;  // null: unset
    float bx, bz;
    bool nozzle_rocket;
    A::Vec3 rocket;  // x = 9999: none
    std::uint32_t frame;
    int stick;
    bool fire;
  } cases[] = {
      {nullptr, 100, 1000, false, {9999, 0, 0}, 1001, 17, false},
      {"-", 100, 1000, false, {9999, 0, 0}, 1001, -17, false},
      {"+", 100, 1000, false, {9999, 0, 0}, 1001, 17, false},
      {nullptr, 1000, 1000, false, {9999, 0, 0}, 1001, 100, false},
      {nullptr, -1000, 1000, false, {9999, 0, 0}, 1001, -100, false},
      // Rocket on the nozzle: fire at the boss in the first 4 of every 20 frames.
      {nullptr, 0, 1000, true, {9999, 0, 0}, 1000, 0, true},
      {nullptr, 0, 1000, true, {9999, 0, 0}, 1004, 0, false},
      // A rocket ahead within 1500 becomes the target; one behind does not.
      {nullptr, 0, 1000, false, {50, 0, 500}, 1001, 17, true},
      {nullptr, 0, 1000, false, {300, 0, 300}, 1001, 100, false},
      {nullptr, 800, 1000, false, {0, 0, -500}, 1001, 100, false},
  };
  for (const Case& c : cases) {
    Arena arena(c.bx, c.bz);
    // Firing depends on the frame number, so the clock and the sighting are both set to the frame
    // of the case.
    arena.now = c.frame;
    boss::target().seen = c.frame;
    // Set after the Arena is built and removed by its destructor, so a case with a null sign runs
    // without the variable.
    if (c.sign != nullptr) setenv("KVR_PORT_TURRET_SIGN", c.sign, 1);
    arena.p.on_turret = true;
    // The turret aims along +z, so a target's x and z alone give the angle to turn.
    arena.p.turret_aim_z = 1;
    port::BossRocketTrace& h = port::boss_rocket_trace;
    h.sampleFrame = c.frame;
    h.rocketOnNozzle = c.nozzle_rocket;
    if (c.rocket.x != 9999) {
      h.count = 1;
      h.positions[0][0] = c.rocket.x;
      h.positions[0][1] = c.rocket.y;
      h.positions[0][2] = c.rocket.z;
    }
    boss::Answer a;
    ASSERT_TRUE(boss::turret_bot(c.frame, &a));
    EXPECT_EQ(a.stick_x, c.stick) << c.bx << " " << (c.sign ? c.sign : "");
    EXPECT_EQ(a.fire, c.fire) << c.bx << " " << c.rocket.x;
  }
  Arena idle;
  boss::Answer a;
  EXPECT_FALSE(boss::turret_bot(idle.now, &a));  // not on a turret
}

// 1020 is 17 x 60 and logs a line; 1021 is not a multiple of 60 and must add none, so the count
// stays at 1. The 5.7 degrees are the arctangent of 100 / 1000.
TEST(TurretBot, LogsEverySixtyFrames) {
  Arena arena(100, 1000);
  arena.now = 1020;
  boss::target().seen = 1020;
  arena.p.on_turret = true;
  arena.p.turret_aim_z = 1;
  boss::Answer a;
  ASSERT_TRUE(boss::turret_bot(arena.now, &a));
  EXPECT_EQ(count_lines("[boss] f1020 turret: no rocket near, target 100 1000, diff 5.7 deg, stick 17, 0 rockets waiting\n"),
            1);
  arena.now = 1021;
  boss::target().seen = 1021;
  ASSERT_TRUE(boss::turret_bot(arena.now, &a));
  EXPECT_EQ(count_lines("turret"), 1);
}

// Plays one whole attack by setting the position and speeds that the game would report after each
// answer. The order matters, because the bot moves from one phase to the next on what it sees: at
// the spot, standing still, rising, then falling near the grip.
TEST(RocketBot, WalksLaunchesStompsAndFlees) {
  Arena arena;
  boss::Hints& h = boss::hints();
  h.point_count = 1;
  h.points[0] = {0, 100, 3000};
  // One call is one frame: it stamps the rocket hint as fresh, asks the bot, then advances the
  // clock. Callers therefore must not advance the clock themselves.
  auto run = [&](int* code, int* x = nullptr, int* z = nullptr) {
    h.rocket_frame = arena.now;
    boss::Answer a;
    const bool answered = boss::rocket_bot(arena.now, &a);
    *code = a.code;
    if (x != nullptr) *x = a.x;
    if (z != nullptr) *z = a.z;
    ++arena.now;
    return answered;
  };
  int code = 0, x = 0, z = 0;
  arena.p.pos = {0, 0, 2000};
  ASSERT_TRUE(run(&code, &x, &z));
  EXPECT_EQ(code, 1);  // to the grip moved 150 toward the centre
  EXPECT_EQ(z, 2850);
  arena.p.pos = {0, 0, 2850};
  arena.p.forward_speed = 3;
  run(&code);
  EXPECT_EQ(code, 0);  // still moving
  arena.p.forward_speed = 0;
  run(&code);
  EXPECT_EQ(code, 9);  // the nozzle
  // The upward speed tells the bot that the launch happened. It is also the moment at which it
  // logs its position and the grip it picked.
  arena.p.vertical_speed = 40;
  run(&code);
  EXPECT_EQ(count_lines("rocket bot: launched at 0 0 2850 toward grip 0\n"), 1);
  arena.p.pos = {0, 500, 2900};
  // While the player still rises, the goal is the grip itself at z 3000 and no longer the spot 150
  // before it.
  for (int e = 1; e < 10; ++e) {
    run(&code, &x, &z);
    EXPECT_EQ(code, 1) << e;
    EXPECT_EQ(z, 3000) << e;
  }
  // Falling, and within reach at 3000 - 2900 = 100 from the grip, the bot starts its stomp.
  arena.p.vertical_speed = -30;
  run(&code);
  EXPECT_EQ(code, 6);
  EXPECT_EQ(count_lines("rocket bot: ground pound at 0 500 2900, 100 from grip 0\n"), 1);
  // Together with the call above, these five make six frames of code 6; the seventh call gives 0.
  for (int i = 1; i < 6; ++i) {
    run(&code);
    EXPECT_EQ(code, 6);
  }
  run(&code);
  EXPECT_EQ(code, 0);

  Arena flee;
  h.point_count = 2;
  h.points[0] = {0, 100, 3000};
  h.points[1] = {0, 100, -3000};
  flee.p.pos = {0, 0, 2000};
  h.rocket_frame = flee.now;
  boss::Answer a;
  // This first call lets the bot see two grips. The drop to one before the next call is what makes
  // it flee.
  ASSERT_TRUE(boss::rocket_bot(flee.now, &a));
  h.point_count = 1;
  std::vector<int> codes;
  for (int i = 0; i < 4; ++i) {
    ++flee.now;
    h.rocket_frame = flee.now;
    ASSERT_TRUE(boss::rocket_bot(flee.now, &a));
    codes.push_back(a.code);
    // The approach above aimed at z 2850 from the same position; the goal of 3000 here shows a
    // different phase, two frames of walking followed by the jump.
    EXPECT_EQ(a.z, 3000);
  }
  EXPECT_EQ(codes, (std::vector<int>{1, 1, 5, 5}));
}

TEST(EelAndPullBots, Scenarios) {
  {
    Arena arena;
    boss::Hints& h = boss::hints();
    h.eel_frame = arena.now;
    h.eel_state = 1;
    h.point_count = 1;
    h.points[0] = {0, 0, 1000};
    boss::Answer a;
    ASSERT_TRUE(boss::eel_bot(arena.now, &a));
    EXPECT_TRUE(a.steer && a.spray && !a.near);
    EXPECT_EQ(a.z, 1000);
    // 300 from the point counts as near, while the 1000 of the first call did not.
    arena.p.pos = {0, 0, 700};
    ASSERT_TRUE(boss::eel_bot(arena.now, &a));
    EXPECT_TRUE(a.near);
    // In state 2 the bot still answers, but without steering or spraying.
    h.eel_state = 2;
    ASSERT_TRUE(boss::eel_bot(arena.now, &a));
    EXPECT_FALSE(a.steer || a.spray);
  }
  {
    // The boss is at the origin and the point to grab at z 500. From z 1000 the player is 500 away
    // and walks; from z 600 it is 100 away and starts to press.
    Arena arena(0, 0);
    arena.hint(1);
    boss::hints().p1z = 500;
    arena.p.pos = {0, 0, 1000};
    boss::Answer a;
    ASSERT_TRUE(boss::pull_bot(arena.now, &a));
    EXPECT_EQ(a.code, 1);
    arena.p.pos = {0, 0, 600};
    std::vector<int> codes;
    // The press is held from frame 0 to 5, frame 6 gives code 2, and the cycle starts over on
    // frame 30, which is why the loop includes 30.
    for (int i = 0; i <= 30; ++i) {
      ASSERT_TRUE(boss::pull_bot(arena.now, &a));
      codes.push_back(a.code);
      arena.tick();
    }
    EXPECT_EQ(codes[0], 7);
    EXPECT_EQ(codes[5], 7);
    EXPECT_EQ(codes[6], 2);
    EXPECT_EQ(codes[30], 7);
    // Once the player holds on, the goal lies on its own side of the boss, at z 4000, so that
    // walking there pulls away.
    arena.p.holding = true;
    arena.p.pos = {0, 0, 1000};
    ASSERT_TRUE(boss::pull_bot(arena.now, &a));
    EXPECT_EQ(a.code, 8);
    EXPECT_EQ(a.z, 4000);
  }
}

// The pull direction of KVR_PORT_PULL_DIR; a value that is no finite number is not one.
TEST(PullBot, DirectionVariable) {
  // The angle is in degrees from +z toward +x, at a radius of 4000: -90 gives (-4000, 0) and 180
  // gives (0, -4000). Text that is not a finite number must give the same result as an unset
  // variable, the direction away from the boss.
  const struct {
    const char* value;
    int x, z;
  } cases[] = {{nullptr, 4000, 0}, {"0", 0, 4000},   {"-90", -4000, 0}, {"180", 0, -4000},
               {"nan", 4000, 0},   {"inf", 4000, 0}, {"east", 4000, 0}, {"", 4000, 0}};
  for (const auto& c : cases) {
    Arena arena(0, 0);
    if (c.value != nullptr) setenv("KVR_PORT_PULL_DIR", c.value, 1);
    arena.hint(1);
    boss::hints().pull_flag = true;
    boss::hints().pull_radius = 5000;
    arena.p.holding = true;
    arena.p.pos = {1000, 0, 0};  // pulled away from the boss: toward +x
    boss::Answer a;
    ASSERT_TRUE(boss::pull_bot(arena.now, &a)) << (c.value ? c.value : "-");
    EXPECT_EQ(a.code, 8);
    EXPECT_EQ(a.x, c.x) << (c.value ? c.value : "-");
    EXPECT_EQ(a.z, c.z) << (c.value ? c.value : "-");
  }
}

TEST(PadScriptBots, ResultsBecomeInput) {
  {
    Arena arena;
    arena.hint(4);
    // Turned to +x, toward the object, so the throw bot answers with its press at once and not
    // with a turn.
    arena.p.facing = 0x4000;
    boss::hints().point_count = 1;
    boss::hints().points[0] = {100, 0, 0};
    PADStatusRecord pad = kvr_test::neutral_pad();
    port::pad_script::evaluate(port::pad_script::parse("0-99999:THROW+AIM0"), arena.now, pad);
    EXPECT_EQ(pad.button, A::kB);  // the throw bot's press; the aim bot is cancelled
  }
  {
    Arena arena;
    PADStatusRecord pad = kvr_test::neutral_pad();
    const auto script = port::pad_script::parse("0-99999:AIM0");
    // The passes cover frames 1000 to 1015, so pad ends with the answer for 1015, the last frame
    // with pressure. The tick after it leaves the clock at 1016, the first of the four without.
    // The pad starts neutral in each pass so that nothing carries over from the one before.
    for (int i = 0; i < 16; ++i) {
      pad = kvr_test::neutral_pad();
      port::pad_script::evaluate(script, arena.now, pad);
      arena.tick();
    }
    // Spray frames 16..19 of 20 hold R without pressure.
    EXPECT_EQ(pad.button, A::kR);
    EXPECT_EQ(pad.triggerR, 255);
    pad = kvr_test::neutral_pad();
    port::pad_script::evaluate(script, arena.now, pad);
    EXPECT_EQ(pad.button, A::kR);
    EXPECT_EQ(pad.triggerR, 0);
  }
  {
    // "NB" vetoes while the boss was seen within 30 frames; "FB" turns slowly toward it.
    Arena arena(0, 1000);
    // The walker's full diagonal of 100, -100 comes out as 35, -35 for the slow turn. The veto
    // drops the A of the first span but leaves the second span working.
    A::state().walker_x = 100;
    A::state().walker_y = -100;
    PADStatusRecord pad = kvr_test::neutral_pad();
    port::pad_script::evaluate(port::pad_script::parse("0-99999:A+NB,0-99999:FB"), arena.now, pad);
    EXPECT_EQ(pad.button, 0);
    EXPECT_EQ(pad.stickX, 35);
    EXPECT_EQ(pad.stickY, -35);
    EXPECT_EQ(A::state().target_z, 1000);
  }
}

// "x" traces the boss and the eel class although neither name contains an x, while "Eel" narrows
// the trace to the eel class.
TEST(BossTrace, ClassesLinesAndTarget) {
  struct Case {
    const char* variable;
    const char* class_name;
    bool traced;
  } cases[] = {
      {"x", "TBossOfTheBay", true}, {"x", "TEelPart", true},     {"x", "TPlainActor", false},
      {"Eel", "TEelPart", true},    {"Eel", "TBossOfTheBay", false},
  };
  int key = 0;
  for (const Case& c : cases) {
    FakeGame game;
    setenv("KVR_PORT_BOSSTRACE", c.variable, 1);
    // The address of key serves as the identity of the actor being traced.
    boss::trace({&key, &key, c.class_name, "TStateA", 5, false, {1, 2, 3}, 90});
    EXPECT_EQ(count_lines("[boss]"), c.traced ? 1 : 0) << c.variable << " " << c.class_name;
  }

  FakeGame game;
  setenv("KVR_PORT_BOSSTRACE", "x", 1);
  // Three equal reports leave one line. The three calls after it each change one thing, the nerve,
  // the hp and then the nerve again, so four lines are expected in total.
  for (int i = 0; i < 3; ++i) boss::trace({&key, &key, "TBossA", "TStateA", 5, false, {1, 2, 3}, 90});
  EXPECT_EQ(count_lines("nerve TStateA hp 5 pos 1 2 3 ry 90 | ruvio 0 0 0\n"), 1);
  boss::trace({&key, &key, "TBossA", "TStateB", 5, false, {1, 2, 3}, 90});
  boss::trace({&key, &key, "TBossA", "TStateB", 4, false, {1, 2, 3}, 90});
  boss::trace({&key, &key, "TBossA", nullptr, 4, false, {1, 2, 3}, 90});
  EXPECT_EQ(count_lines("[boss] f1 TBossA"), 4);
  EXPECT_EQ(count_lines("nerve (none) hp 4"), 1);
}

// The first boss is 1000 from the player. The limits fit a comparison of squared distances against
// half: 700 squared is 490000, under 500000, and moves the target; 708 squared is 501264 and does
// not.
TEST(BossTrace, TargetMovesOnlyToAMuchNearerBoss) {
  struct Case {
    float other_distance;
    bool moves;
  } cases[] = {{750, false}, {708, false}, {700, true}};
  for (const Case& c : cases) {
    FakeGame game;
    setenv("KVR_PORT_BOSSTRACE", "x", 1);
    int first = 0, second = 0;
    boss::trace({&first, &first, "TBossA", "S", 5, false, {0, 0, 1000}, 0});
    boss::trace({&second, &second, "TBossB", "S", 5, false, {0, 0, c.other_distance}, 0});
    EXPECT_FLOAT_EQ(boss::target().z, c.moves ? c.other_distance : 1000.0f) << c.other_distance;
  }
  FakeGame game;
  setenv("KVR_PORT_BOSSTRACE", "x", 1);
  // Neither an actor with hp 0 nor one with its flag set may become the target, however near it
  // is.
  int dead = 0;
  boss::trace({&dead, &dead, "TBossA", "S", 0, false, {0, 0, 10}, 0});
  boss::trace({&dead, &dead, "TBossA", "S", 3, true, {0, 0, 10}, 0});
  EXPECT_FALSE(boss::target().valid);
}

TEST(Cheats, WaterAndAir) {
  FakeGame game;
  game.p.tank_capacity = 123;
  boss::apply_cheats();
  EXPECT_EQ(game.water, -1);
  EXPECT_EQ(game.air_fills, 0);
  setenv("KVR_PORT_INFWATER", "1", 1);
  setenv("KVR_PORT_GODMODE", "", 1);
  boss::apply_cheats();
  EXPECT_EQ(game.water, -1);  // the variables were read once
  // Another reset is needed before apply_cheats looks at the environment again, so a test has to
  // set its variables before the first call. The water is then filled to the tank's own capacity,
  // 123.
  boss::reset();
  boss::apply_cheats();
  EXPECT_EQ(game.water, 123);
  EXPECT_EQ(game.air_fills, 1);
}

// ----- Movement test tool -----

struct MoveRun : FakeGame {
  // This status counts as standing idle for the tool; the recording test replaces it to make the
  // player move.
  MoveRun() { p.status = 0x0C400201; }
  // Runs one frame of the tool with the given input on the first pad and returns that pad as the
  // tool left it. The clock advances afterwards.
  PADStatusRecord step(PADStatusRecord live = kvr_test::neutral_pad()) {
    PADStatusRecord pads[4] = {live, {}, {}, {}};
    port::move_test::step(pads);
    ++now;
    return pads[0];
  }
};

TEST(MoveTest, SpanScript) {
  MoveRun run;
  setenv("KVR_PORT_MOVE_SCRIPT", "0-60:N+A;30 - 90:E;0-1:Q", 1);
  // The end of a span is exclusive. Where two overlap, the later one takes the stick and the
  // buttons add up: from 30 to 59 the stick is east while A stays held.
  for (int pos = 0; pos < 150; ++pos) {
    const PADStatusRecord pad = run.step();
    const bool a = pos < 60;
    EXPECT_EQ(pad.button, a ? A::kA : 0) << pos;
    EXPECT_EQ(pad.stickX, pos < 30 ? 0 : pos < 90 ? 72 : 0) << pos;
    EXPECT_EQ(pad.stickY, pos < 30 ? 72 : 0) << pos;
  }
  EXPECT_EQ(count_lines("[move] unknown input 'Q'\n"), 1);
  // The run lasts 60 frames beyond the last span, 90 + 60 = 150. The span with the unknown input
  // is still counted as one of the three.
  EXPECT_EQ(count_lines("[move] movement test: 3 script spans, , 150 frames\n"), 1);
  EXPECT_EQ(count_lines("[move] start 0 pos"), 1);
  EXPECT_EQ(count_lines("[move] end 150 pos"), 1);
  // One position line every 10 frames: 150 / 10 = 15.
  EXPECT_EQ(count_lines("[move] at "), 15);
}

int g_exit_calls = 0, g_exit_code = -1;

// Thirty frames after its end line the tool ends the process through the program's exit.
TEST(MoveTest, ExitsWithCodeZeroThirtyFramesAfterTheEnd) {
  // Keeps the tool from ending the test process itself. The destructor removes the handler however
  // the test is left, so later tests do not count into these globals.
  struct Handler {
    Handler() { port::move_test::set_exit_handler([](int code) { ++g_exit_calls, g_exit_code = code; }); }
    ~Handler() { port::move_test::set_exit_handler(nullptr); }
  } handler;
  g_exit_calls = 0;
  g_exit_code = -1;
  MoveRun run;
  setenv("KVR_PORT_MOVE_SCRIPT", "0-10:N", 1);  // 70 frames
  setenv("KVR_PORT_MOVE_EXIT", "1", 1);
  int end_step = -1;
  for (int step = 0; step < 100; ++step) {
    run.step();
    if (end_step < 0 && count_lines("[move] end 70 pos") == 1) end_step = step;
    // The end line appears on step 69, so the exit is due on step 69 + 30 = 99, the last pass of
    // the loop. The count must stay at 1 and not merely reach it.
    EXPECT_EQ(g_exit_calls, step < end_step + 30 || end_step < 0 ? 0 : 1) << step;
  }
  EXPECT_EQ(end_step, 69);
  EXPECT_EQ(g_exit_code, 0);
}

TEST(MoveTest, ARecordingOf40FramesPlays40Positions) {
  MoveRun run;
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
  // characters.
  char dir[] = "/tmp/kvr_move_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/play.bin";
  std::vector<kvr::fixtures::automation::MoveFrame> frames(40);
  // Sticks 1 to 40 are never 0 and never the live 99, so each expected value shows which source
  // the frame came from.
  for (int i = 0; i < 40; ++i) frames[i].stick_x = static_cast<std::int8_t>(i + 1);
  frames[5].skip = 1;
  frames[6].buttons = A::kB;
  ASSERT_TRUE(kvr::fixtures::automation::write_file(path, kvr::fixtures::automation::move_recording(frames)));
  setenv("KVR_PORT_MOVE_PLAY", path.c_str(), 1);
  PADStatusRecord live = kvr_test::neutral_pad();
  live.stickX = 99;
  for (int pos = 0; pos < 60; ++pos) {
    const PADStatusRecord pad = run.step(live);
    // The skipped frame gives a neutral stick and not the live one; from position 40 on, the live
    // input passes through.
    const int want = pos == 5 ? 0 : pos < 40 ? pos + 1 : 99;
    EXPECT_EQ(pad.stickX, want) << pos;
    EXPECT_EQ(pad.button, pos == 6 ? A::kB : 0) << pos;
  }
  EXPECT_EQ(count_lines("[move] end 40 pos"), 1);
  unlink(path.c_str());
  rmdir(dir);
}

TEST(MoveTest, PlaybackKeepsTheRecordedCameraYaw) {
  const struct {
    const char* offset;
    std::int16_t want[3];
  } cases[] = {
      // + 10: 90 degrees, a quarter turn; -90 degrees; 10.0027 x 182.04445 = 1820.94: 1821.
      {"10", {16384, -16384, 1821}},
      // An offset that is no number counts as 0: 80 x 182.04445 = 14563.56; -18204.45; 0.49.
      {"nan", {14564, -18204, 0}},
  };
  for (const auto& c : cases) {
    MoveRun run;
    char dir[] = "/tmp/kvr_move_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/yaw.bin";
    // The yaw is in degrees, to which the offset is added before the conversion at 65536 / 360
    // units per degree. The values tell rounding from truncation: 1820.94 has to become 1821.
    std::vector<kvr::fixtures::automation::MoveFrame> frames(3);
    frames[0].camera_yaw = 80.0f;
    frames[1].camera_yaw = -100.0f;
    frames[2].camera_yaw = 0.0027f;
    ASSERT_TRUE(kvr::fixtures::automation::write_file(path, kvr::fixtures::automation::move_recording(frames)));
    setenv("KVR_PORT_MOVE_PLAY", path.c_str(), 1);
    setenv("KVR_PORT_MOVE_YAW", c.offset, 1);
    std::int16_t yaw = 0;
    // The yaw is read after the step, so it belongs to the position just played.
    for (int pos = 0; pos < 3; ++pos) {
      run.step();
      ASSERT_EQ(port::move_test::forced_camera_yaw(&yaw), 1) << pos;
      EXPECT_EQ(yaw, c.want[pos]) << c.offset << " " << pos;
    }
    run.step();
    EXPECT_EQ(port::move_test::forced_camera_yaw(&yaw), 0);  // done: the camera is free again
    unlink(path.c_str());
    rmdir(dir);
  }
}

TEST(MoveTest, RecordingMarksIdleInputAsSkipped) {
  MoveRun run;
  char dir[] = "/tmp/kvr_move_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/rec.bin";
  setenv("KVR_PORT_MOVE_REC", path.c_str(), 1);
  setenv("KVR_PORT_MOVE_SCRIPT", "0-5:N", 1);
  // Ends the run at 5 frames; by the script alone it would last 5 + 60.
  setenv("KVR_PORT_MOVE_FRAMES", "5", 1);
  for (int pos = 0; pos < 5; ++pos) {
    if (pos == 3) run.p.status = 0x0C000000;  // the player starts moving
    run.step();
  }
  // Read while the run still exists, so the tool must have written the file by its fifth step.
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 80u);
  // Each frame takes 16 bytes, which makes 80 for five, with the skip mark in byte 12. It is set
  // for positions 0 to 2 and clear from 3, where the status changes.
  const int want[] = {1, 1, 0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(bytes[16 * i + 12], want[i]) << i;
    EXPECT_EQ(bytes[16 * i + 3], 72) << i;  // stick y north
  }
  EXPECT_EQ(count_lines("[move] recorded 5 frames to "), 1);
  unlink(path.c_str());
  rmdir(dir);
}

TEST(MoveTest, SkippingTheStageIntroOnly) {
  MoveRun run;
  setenv("KVR_PORT_SKIP_STAGE_INTRO", "1", 1);
  run.director = 1;
  int presses = 0;
  // Counted from 1 so that a press on every eighth frame falls on 8 and 16.
  for (int i = 1; i <= 16; ++i) {
    PADStatusRecord live{};
    live.err = -1;
    live.stickX = 50;
    const PADStatusRecord pad = run.step(live);
    EXPECT_EQ(pad.err, 0);
    EXPECT_EQ(pad.stickX, 0);  // cleared: it reported an error
    presses += (pad.button & A::kStart) != 0;
    EXPECT_EQ((pad.button & A::kStart) != 0, i % 8 == 0) << i;
  }
  EXPECT_EQ(presses, 2);
  // In this director state the intro is over, so live input must pass unchanged even though the
  // variable is still set.
  run.director = 4;
  PADStatusRecord live = kvr_test::neutral_pad();
  live.stickX = 33;
  EXPECT_EQ(run.step(live).stickX, 33);
  EXPECT_EQ(count_lines("[move]"), 0);
}

TEST(MoveTest, StickSearchCostRule) {
  // The PAD clamp takes 15 off each axis and scales by 72 / 112 (integer); the measure divides by
  // 54 and stops at 1.
  const std::int16_t up = -32768;
  EXPECT_EQ(port::move_test::stick_angle(0, 99).direction, up);
  EXPECT_FLOAT_EQ(port::move_test::stick_angle(0, 99).length, 1.0f);
  // (42 - 15) x 72 / 112 is 17 after truncation, and 99 gives exactly 54, the full length.
  EXPECT_FLOAT_EQ(port::move_test::stick_angle(0, 42).length, 17.0f / 54.0f);
  int x = 0, y = 0;
  // Straight up, no length wanted: x = 16 still clamps to 0, four steps from the guess.
  port::move_test::find_stick(up, 0.0f, 20, 60, &x, &y);
  // At x = 17 the clamp would give 2 x 72 / 112 = 1 and tilt the angle, so 16 is the nearest x
  // that still points straight up.
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 60);
  // Full length wanted from (0, 83) (clamped 43): cost j + 64 x (1 - clamped / 54), truncated, is
  // 14 for j = 0 and 12 for j = 1 (44) and j = 2 (45); the first of the cheapest wins.
  port::move_test::find_stick(up, 1.0f, 0, 83, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 84);
  // The direction weighs 4 per unit against one step: in each case a nearer candidate misses the
  // direction by a few units more than the one chosen, which a weight of 3 (first) or 5 (second)
  // would prefer.
  struct Case {
    std::int16_t direction;
    int guess_x, guess_y, x, y;
  } cases[] = {
      // (-50,79): 24 + 15 steps + 4 x 4 units = 55; (-39,60): 13 + 4 + 4 x 11 = 61 (3 x 11: 50 < 51).
      {-27627, -26, 64, -50, 79},
      // (-40,70): 14 + 6 + 4 x 10 = 60; (-48,87): 22 + 23 + 4 x 5 = 65 (at 5 per unit both 70, and
      // the first in the search order, i = -22, would win).
      {-28306, -26, 64, -40, 70},
  };
  for (const Case& c : cases) {
    // With a wanted length of 0, the cost is left to the steps and the direction.
    port::move_test::find_stick(c.direction, 0.0f, c.guess_x, c.guess_y, &x, &y);
    EXPECT_EQ(x, c.x) << c.direction;
    EXPECT_EQ(y, c.y) << c.direction;
  }
  // These angles back the unit counts in the table: -27631 and -27638 miss -27627 by 4 and 11, and
  // -28296 and -28301 miss -28306 by 10 and 5.
  EXPECT_EQ(port::move_test::stick_angle(-50, 79).direction, -27631);
  EXPECT_EQ(port::move_test::stick_angle(-39, 60).direction, -27638);
  EXPECT_EQ(port::move_test::stick_angle(-40, 70).direction, -28296);
  EXPECT_EQ(port::move_test::stick_angle(-48, 87).direction, -28301);
}

// There is room for one request: a newer one replaces the older, taking it clears it, and 0 means
// that none is waiting.
TEST(MoveTest, ScreenshotRequests) {
  port::request_test_screenshot(700001);
  port::request_test_screenshot(900012);
  EXPECT_EQ(port::take_test_screenshot_request(), 900012u);
  EXPECT_EQ(port::take_test_screenshot_request(), 0u);
}

}  // namespace
