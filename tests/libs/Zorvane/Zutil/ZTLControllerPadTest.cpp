// The game-pad wrapper over scripted controller statuses and a settable clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Zutil/ZTLControllerPad.h"

namespace {

// Runs the game-pad wrapper on scripted input: the fixture installs hooks that hand out the
// script's port statuses and time and record motor commands and channel resets. A pad test edits
// the script, calls readAll once per simulated update and then looks at buttons, sticks, rumble or
// recordings. Button edges, repeat counts and hold times build up from one update to the next, so
// the sequence of calls is part of each case. Stick conversion is also tested alone, without the
// script.
struct Script {
  PADStatusRecord status[4];
  std::int64_t now = 0;
  std::vector<std::string> motor;
  std::uint32_t resetMask = 0;
};
Script& script() {
  static Script s;
  return s;
}

// Port 0 connected with the scripted status, the others without a controller.
class PadTest : public ::testing::Test {
protected:
  void SetUp() override {
    ZTLResetPads();
    // The script is one static object shared by the tests, so it goes back to its defaults before
    // the ports are set up.
    script() = {};
    for (PADStatusRecord& s : script().status) s.err = PAD_ERR_NO_CONTROLLER;
    script().status[0].err = PAD_ERR_NONE;
    ZTLPadHooks& hooks = ZTLPadPort();
    hooks.readPads = [](PADStatusRecord status[4]) {
      for (int p = 0; p < 4; ++p) status[p] = script().status[p];
    };
    hooks.timeNow = [] { return script().now; };
    hooks.controlMotor = [](std::int32_t port, std::uint32_t command) {
      script().motor.push_back(std::to_string(port) + ":" + std::to_string(command));
    };
    // Masks are collected over all reads of a test, so a check sees each port that was reset at
    // least once.
    hooks.resetChannels = [](std::uint32_t mask) { script().resetMask |= mask; };
  }
  void TearDown() override { ZTLResetPads(); }

  PADStatusRecord& port0() { return script().status[0]; }
};

TEST(ZTLPadStick, NormalisesAndAngles) {
  // Values are divided by the limit of 54 and held to length 1: -27 gives -0.5, while (60, 60) is
  // too long and shrinks to 0.7071 on both axes. The angle counts a full turn as 65536 from
  // straight down, so right is 16384, up-right 24576, and up 32768, which wraps to -32768 in 16
  // bits.
  const struct {
    std::int8_t x, y;
    float nx, ny, magnitude;
    std::int16_t angle;
    std::uint32_t bits;
  } cases[] = {
      {54, 0, 1.0f, 0.0f, 1.0f, 16384, ZTLPadStick::kRight},
      {60, 60, 0.70710677f, 0.70710677f, 1.0f, 24576, ZTLPadStick::kRight | ZTLPadStick::kUp},
      {0, -54, 0.0f, -1.0f, 1.0f, 0, ZTLPadStick::kDown},
      {0, 54, 0.0f, 1.0f, 1.0f, -32768, ZTLPadStick::kUp},
      {-27, 0, -0.5f, 0.0f, 0.5f, -16384, ZTLPadStick::kLeft},
  };
  for (const auto& c : cases) {
    ZTLPadStick stick;
    const std::uint32_t bits = stick.update(c.x, c.y, 1, 54.0f);
    EXPECT_NEAR(stick.x, c.nx, 1e-6f) << int(c.x) << "," << int(c.y);
    EXPECT_NEAR(stick.y, c.ny, 1e-6f) << int(c.x) << "," << int(c.y);
    EXPECT_FLOAT_EQ(stick.magnitude, c.magnitude) << int(c.x) << "," << int(c.y);
    EXPECT_EQ(stick.angle, c.angle) << int(c.x) << "," << int(c.y);
    EXPECT_EQ(bits, c.bits) << int(c.x) << "," << int(c.y);
  }
  ZTLPadStick stick;
  stick.update(30, 30, 1, 54.0f);
  const std::int16_t angle = stick.angle;
  stick.update(0, 0, 1, 54.0f);
  EXPECT_EQ(stick.angle, angle) << "a centred stick keeps its angle";
}

TEST(ZTLPadStick, DirectionThresholds) {
  const struct {
    float x;
    std::uint32_t bits;
  } cases[] = {{-0.3f, 0}, {-0.5f, ZTLPadStick::kLeft}, {-0.49f, 0}, {0.24f, 0}, {0.5f, ZTLPadStick::kRight},
               {1.0f, ZTLPadStick::kRight}};
  // Both axes get the same value, so left comes with down and right with up. The threshold of one
  // half is inclusive: -0.5 counts and -0.49 does not. A new stick for each row keeps earlier
  // directions out of the result.
  for (const auto& c : cases) {
    ZTLPadStick stick;
    stick.x = c.x;
    stick.y = c.x;
    std::uint32_t vertical = 0;
    if (c.bits == ZTLPadStick::kLeft) vertical = ZTLPadStick::kDown;
    if (c.bits == ZTLPadStick::kRight) vertical = ZTLPadStick::kUp;
    EXPECT_EQ(stick.directionBits(), c.bits | vertical) << c.x;
  }
}

// Holding a repeat-masked button fires on the first update and then after the delay and every
// rate updates.
TEST_F(PadTest, RepeatFiresAfterTheDelayAndThenAtTheRate) {
  ZTLControllerPad pad(0);
  // A delay of 20 and a rate of 6 put the repeats at updates 20, 26, 32 and 38 after the first
  // press.
  ASSERT_TRUE(pad.setButtonRepeat(0x0F00000F, 20, 6));
  port0().button = PAD_BUTTON_UP;
  std::vector<int> fired;
  for (int update = 0; update <= 40; ++update) {
    ZTLControllerPad::readAll();
    if (pad.mButtons.repeated & PAD_BUTTON_UP) fired.push_back(update);
  }
  EXPECT_EQ(fired, (std::vector<int>{0, 20, 26, 32, 38}));

  // A second masked button fires at once and the count starts again.
  port0().button = PAD_BUTTON_UP | PAD_BUTTON_LEFT;
  // Only the new button is reported, though up is still held. Up alone would have fired next at
  // update 44; the restarted count makes both wait the full delay of 20 again.
  ZTLControllerPad::readAll();
  EXPECT_EQ(pad.mButtons.repeated, PAD_BUTTON_LEFT);
  EXPECT_EQ(pad.mButtons.repeatCount, 0u);
  int next = -1;
  for (int update = 1; update <= 20 && next < 0; ++update) {
    ZTLControllerPad::readAll();
    if (pad.mButtons.repeated != 0) next = update;
  }
  EXPECT_EQ(next, 20);
}

TEST_F(PadTest, RepeatDelayWithoutARateIsRefused) {
  ZTLControllerPad pad(0);
  ASSERT_TRUE(pad.setButtonRepeat(0x0F, 20, 6));
  EXPECT_FALSE(pad.setButtonRepeat(0xF0, 20, 0));
  EXPECT_EQ(pad.mButtons.repeatMask, 0x0Fu) << "the refused call changes nothing";
  // The rate is read through the port and not the pad, which shows that the port's own settings
  // also survive the refused call.
  EXPECT_EQ(ZTLControllerPad::portButtons(0).repeatRate, 6u);
  EXPECT_TRUE(pad.setButtonRepeat(0, 0, 0)) << "no delay: no rate needed";
}

TEST_F(PadTest, UnmaskedButtonsEdgesAndDisconnect) {
  ZTLControllerPad pad(0);
  port0().button = PAD_BUTTON_A | PAD_BUTTON_B;
  port0().triggerL = 75;
  ZTLControllerPad::readAll();
  EXPECT_EQ(pad.mButtons.pressed, std::uint32_t{PAD_BUTTON_A | PAD_BUTTON_B});
  // This test sets no repeat mask, so each new press also shows up as a repeat.
  EXPECT_EQ(pad.mButtons.repeated, pad.mButtons.pressed) << "presses outside the mask count as repeats";
  EXPECT_FLOAT_EQ(pad.mButtons.triggerLevelL, 0.5f);
  port0().button = PAD_BUTTON_A;
  ZTLControllerPad::readAll();
  EXPECT_EQ(pad.mButtons.pressed, 0u);
  EXPECT_EQ(pad.mButtons.released, std::uint32_t{PAD_BUTTON_B});

  port0().stickX = 54;
  ZTLControllerPad::readAll();
  // The stick's direction bits sit in the top byte of the button word, so directions get held and
  // released states just like buttons.
  EXPECT_EQ(pad.mButtons.held, PAD_BUTTON_A | std::uint32_t{ZTLPadStick::kRight} << 24);
  // Losing the controller releases everything that was held, so code waiting for a release is not
  // left hanging.
  port0().err = PAD_ERR_NO_CONTROLLER;
  ZTLControllerPad::readAll();
  EXPECT_EQ(pad.mButtons.released, PAD_BUTTON_A | std::uint32_t{ZTLPadStick::kRight} << 24);
  EXPECT_EQ(pad.mButtons.held, 0u);
  EXPECT_EQ(pad.mMainStick.magnitude, 0.0f);
  EXPECT_EQ(pad.mMainStick.angle, 16384) << "the angle stays";
  // Port 0 is the highest bit. Ports 1 to 3 were reset during the earlier reads, and port 0 joins
  // only with the last one.
  EXPECT_EQ(script().resetMask, 0xF0000000u) << "ports without a controller are reset";
}

TEST_F(PadTest, ResetCombinationNeedsHalfASecondOfHolding) {
  ZTLControllerPad pad(0);
  constexpr std::uint16_t kCombo = PAD_BUTTON_B | PAD_BUTTON_X | PAD_BUTTON_START;
  // Clock ticks in a tenth of a second, so the required half second is 20,250,000 ticks.
  constexpr std::int64_t kTenth = 4'050'000;
  const struct {
    std::int64_t at;
    std::uint16_t buttons;
    bool requested;
  } steps[] = {
      {0, kCombo, false},
      {4 * kTenth, kCombo, false},
      {4 * kTenth + 1, PAD_BUTTON_B | PAD_BUTTON_X, false},  // released one: the timer starts again
      {5 * kTenth, kCombo, false},
      {9 * kTenth, kCombo, false},
      {10 * kTenth - 1, kCombo, false},
      {10 * kTenth, kCombo, true},
  };
  // Without the release just after 4 tenths, the request would come at 5. The hold starts anew at
  // 5 tenths instead, so one tick before 10 is still too early and 10 itself is enough.
  for (const auto& s : steps) {
    script().now = s.at;
    port0().button = s.buttons;
    ZTLControllerPad::readAll();
    EXPECT_EQ(ZTLControllerPad::resetRequested(), s.requested) << "at " << s.at;
  }
  EXPECT_EQ(ZTLControllerPad::resetPort(), 0);
}

TEST_F(PadTest, RumblePatternRunsItsBitsThenStopsHard) {
  ZTLControllerPad pad(0);
  // Drops commands recorded before the rumble starts, so that the list below holds only the
  // pattern's own.
  script().motor.clear();
  // Each frame uses one bit, highest first: four on, then four off. The 8 bits are run twice to
  // fill 16 frames, and a command is sent only when the state changes, apart from the final stop.
  static const std::uint8_t pattern[] = {0xF0};
  pad.startRumble(pattern, 8, 16);
  for (int frame = 0; frame < 18; ++frame) ZTLControllerPad::readAll();
  EXPECT_EQ(script().motor, (std::vector<std::string>{"0:1", "0:2", "0:1", "0:2", "0:2"}))
      << "on at 0, off at 4, on at 8, off at 12, the hard stop at 16";
  EXPECT_EQ(pad.mRumble.length, 0u);
  script().motor.clear();
  // Clears the highest bit, which belongs to port 0, and leaves the other three ports enabled.
  ZTLControllerPad::setRumbleEnabled(0x70000000);
  pad.startRumble(nullptr, 0, 5);
  ZTLControllerPad::readAll();
  EXPECT_EQ(script().motor, std::vector<std::string>{}) << "port 0's rumble is off";
  EXPECT_EQ(pad.mRumble.length, 0u);
}

TEST_F(PadTest, RecordedInputPlaysBackIntoAnotherPad) {
  ZTLControllerPad live(0);
  // Room for three frames of eight bytes; the fourth read finds the record full and marks it done.
  std::uint8_t buffer[3 * 8] = {};
  ZTLPadRecord recorder;
  ASSERT_TRUE(recorder.setup(buffer, sizeof buffer, ZTLPadRecord::kButtons | ZTLPadRecord::kMainStick, 8, 0));
  live.setRecorder(&recorder);
  const std::uint16_t presses[] = {PAD_BUTTON_A, PAD_BUTTON_A | PAD_BUTTON_B, 0, PAD_BUTTON_X};
  for (std::uint16_t b : presses) {
    port0().button = b;
    // The stick stays left throughout, so the third frame, without buttons, still plays back as a
    // held direction.
    port0().stickX = -54;
    ZTLControllerPad::readAll();
  }
  EXPECT_EQ(recorder.count, 3u) << "the fourth frame does not fit";
  EXPECT_EQ(recorder.done, 1);

  ZTLControllerPad replay(-1);
  replay.setRecorder(nullptr);
  // Recorder and player use the same buffer, so recording is detached before playback begins.
  live.setRecorder(nullptr);
  ZTLPadRecord player;
  // The player takes its fields and frame count from the recorder, since the buffer is read back
  // in the layout it was written in.
  ASSERT_TRUE(player.setup(buffer, sizeof buffer, recorder.fields, 8, recorder.count));
  replay.setPlayer(&player);
  port0().button = PAD_BUTTON_Y;  // what the live port does no longer matters
  std::vector<std::uint32_t> held;
  for (int frame = 0; frame < 4; ++frame) {
    ZTLControllerPad::readAll();
    held.push_back(replay.mButtons.held);
  }
  const std::uint32_t left = std::uint32_t{ZTLPadStick::kLeft} << 24;
  EXPECT_EQ(held, (std::vector<std::uint32_t>{PAD_BUTTON_A | left, PAD_BUTTON_A | PAD_BUTTON_B | left, left, 0}))
      << "after the recording, the pad reads as disconnected";
  ZTLPadRecord refused;
  EXPECT_FALSE(refused.setup(buffer, sizeof buffer, ZTLPadRecord::kButtons | ZTLPadRecord::kAnalog, 3, 1));
}

TEST_F(PadTest, PadsWithoutAPortTakeTheFirstFreeConnectedOne) {
  script().status[2].err = PAD_ERR_NONE;
  ZTLControllerPad first(0);
  ZTLControllerPad floating(-1);
  // The pad without a port gets one during the read: port 0 is taken and port 1 has no controller,
  // which leaves port 2.
  ZTLControllerPad::readAll();
  EXPECT_EQ(floating.mPort, 2);
  EXPECT_EQ(ZTLControllerPad::findByPort(2), &floating);
  EXPECT_EQ(ZTLControllerPad::findByPort(1), nullptr);
}

}  // namespace
