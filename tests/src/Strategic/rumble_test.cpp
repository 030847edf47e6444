// The rumble manager through the controller path: names, the pulse-density motor commands, the
// strength of a rumble at a distance, passes and loops, the 32 channels, protection muting, the
// boost after a resume, and types from data outside the curve table.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "tests/src/Player/TestPlayer.h"
#include "StandIn/StandIns.h"
#include "Strategic/Rumble.h"
#include "port/haptics.h"
#include "port/settings.h"

namespace {

std::vector<std::pair<std::int32_t, std::uint32_t>> g_motor;
void RecordMotor(std::int32_t port, std::uint32_t command) { g_motor.push_back({port, command}); }
std::int32_t NoAdapter(std::uint32_t) { return 0; }
const port::haptics::PadCalls kRecorder{&RecordMotor, &NoAdapter};

constexpr std::int32_t kHipDrop = 0;
constexpr std::int32_t kLanding = 2;
constexpr std::int32_t kFull = 3;        // 1.0 from 0 to 0.1 s, and 1.0 past it
constexpr std::int32_t kSilent10 = 10;
constexpr std::int32_t kWeak = 20;       // 0.5, last point at 1/60 s
constexpr std::int32_t kElectric = 22;

class RumbleTest : public ::testing::Test {
protected:
  void SetUp() override {
    port::settings_record = port::settings::defaults();
    port::settings_record.rumble_mode = 1;  // commands pass to the pad unchanged
    port::haptics::set_pad_calls_for_test(&kRecorder);
    g_motor.clear();
  }
  void TearDown() override {
    port::haptics::set_pad_calls_for_test(nullptr);
    port::settings_record = port::settings::defaults();
    placeTestPlayer(nullptr, false);
  }
  // Port 0's commands of the next n frames.
  static std::vector<std::uint32_t> Frames(TRumbleManager& m, int n) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < n; ++i) {
      g_motor.clear();
      m.update();
      std::uint32_t command = 99;
      for (const auto& [port, c] : g_motor) {
        if (port == 0) command = c;
      }
      out.push_back(command);
    }
    return out;
  }
  static int Busy(const TRumbleManager& m) {
    int n = 0;
    for (const TRumbleChannel& c : m.mChannelSets[0]->mChannels) n += c.mCurve != nullptr;
    return n;
  }
  static const bool kPort0[4];
};
const bool RumbleTest::kPort0[4] = {true, false, false, false};

TEST_F(RumbleTest, NamesOfTypes) {
  struct Case {
    const char* name;
    std::int32_t type;
  } cases[] = {{"MAPOBJ_APPEAR", 19}, {"RUVIO_HIPDROP", 0}, {"RUVIO_ELECTRIC_DAMAGE", 22}, {"RUVIO_RUMBLE_18", 18},
               {"ruvio_hipdrop", -1}, {"", -1},                  {"RUVIO_RUMBLE_19", -1}};
  for (const Case& c : cases) EXPECT_EQ(getRumbleTypeFromName(c.name), c.type) << c.name;
  EXPECT_EQ(getRumbleTypeFromName(nullptr), -1);
  EXPECT_STREQ(getRumbleTypeName(19), "MAPOBJ_APPEAR");
  for (std::int32_t t : {-1, 23, 24, 1000}) EXPECT_STREQ(getRumbleTypeName(t), "Invalid RumbleType") << t;
}

TEST_F(RumbleTest, StrengthBecomesPulseDensity) {
  struct Case {
    float strength;
    std::uint8_t hardStop;
    std::vector<std::uint32_t> commands;  // 8 frames
  } cases[] = {
      {0.25f, 1, {2, 2, 2, 1, 2, 2, 2, 1}},
      {0.25f, 0, {0, 0, 0, 1, 0, 0, 0, 1}},
      {0.5f, 1, {2, 1, 2, 1, 2, 1, 2, 1}},
      {0.75f, 1, {2, 1, 1, 1, 2, 1, 1, 1}},
      {1.0f, 1, {1, 1, 1, 1, 1, 1, 1, 1}},
      {1.7f, 1, {1, 1, 1, 1, 1, 1, 1, 1}},   // clamped to 1
      {0.0f, 0, {2, 2, 2, 2, 2, 2, 2, 2}},   // nothing to send is always the hard stop
      {-0.5f, 0, {2, 2, 2, 2, 2, 2, 2, 2}},
      {std::numeric_limits<float>::infinity(), 1, {1, 1, 1, 1, 1, 1, 1, 1}},
      {-std::numeric_limits<float>::infinity(), 1, {2, 2, 2, 2, 2, 2, 2, 2}},
      {std::numeric_limits<float>::quiet_NaN(), 1, {2, 2, 2, 2, 2, 2, 2, 2}},  // no level to take
  };
  for (const Case& c : cases) {
    TRumbleManager m(kPort0);
    m.init();
    m.mHardStop = c.hardStop;
    float strength = c.strength;
    m.startLoop(kFull, -1, &strength);
    EXPECT_EQ(Frames(m, 8), c.commands) << "strength " << c.strength << " hard stop " << int(c.hardStop);
    // Whatever came before, the motor's count is sound: a quarter strength pulses one frame in four.
    strength = 0.25f;
    m.mHardStop = 1;
    const std::vector<std::uint32_t> after = Frames(m, 8);
    EXPECT_EQ(std::count(after.begin(), after.end(), 1u), 2) << "after strength " << c.strength;
  }
}

TEST_F(RumbleTest, PositionalStrengthFallsWithThePlayersDistance) {
  struct Case {
    float distance;
    float strength;
  } cases[] = {{0, 1}, {300, 1}, {1050, 0.75f}, {1800, 0.5f}, {3299, 1.0f / 3000}, {3300, 0}, {9000, 0}};
  const Vec player{100, 50, -20};
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Place {
    const char* what;
    Vec source;
  } places[] = {{"NaN", {nan, 0, 0}}, {"infinite", {0, -inf, 0}}, {"huge", {3e38f, 3e38f, 0}}, {"far", {0, 0, 1e30f}}};
  for (const Place& p : places) {
    placeTestPlayer(&player, false);
    TRumbleManager m(kPort0);
    m.init();
    m.startAtPos(kFull, &p.source);
    EXPECT_EQ(Frames(m, 3), (std::vector<std::uint32_t>{2, 2, 2})) << p.what << ": no strength";
  }
  for (const Case& c : cases) {
    placeTestPlayer(&player, false);
    TRumbleManager m(kPort0);
    m.init();
    // Along a slanted line (3, 4, 0) / 5 from the player.
    const Vec source{player.x + c.distance * 0.6f, player.y + c.distance * 0.8f, player.z};
    m.startAtPos(kFull, &source);
    m.update();
    EXPECT_NEAR(m.mChannelSets[0]->mChannels[0].mLevel, c.strength, 1e-5f) << c.distance;
  }
}

TEST_F(RumbleTest, CurvesArePlayedForTheirPassesAndThenFreed) {
  TRumbleManager m(kPort0);
  m.init();
  // 0.8 at 0 s to 0.6 at 0.1 s: one frame in, 0.8 - 0.2 / 3.
  m.start(kLanding, nullptr);
  m.update();
  EXPECT_NEAR(m.mChannelSets[0]->mChannels[0].mLevel, 0.8f - 0.2f / 3.0f, 1e-5f);
  // Past the last point the last segment goes on: at 0.12 + 1/30 s, 0.8 - 0.2 x 1.5333.
  m.mChannelSets[0]->mChannels[0].mTime = 0.12f;
  m.update();
  EXPECT_NEAR(m.mChannelSets[0]->mChannels[0].mLevel, 0.8f - 0.2f * (0.12f + 1.0f / 30) / 0.1f, 1e-5f);
  EXPECT_EQ(Busy(m), 1) << "the last pass ends after its frame";
  m.update();
  EXPECT_EQ(Busy(m), 0);

  // A single silent point: one frame at 0, then free.
  m.start(kSilent10, nullptr);
  EXPECT_EQ(Frames(m, 1), std::vector<std::uint32_t>{2});
  EXPECT_EQ(Busy(m), 1);
  m.update();
  EXPECT_EQ(Busy(m), 0);

  // Each frame of the 1/60-second curve ends a pass: three passes, then free.
  m.startLoop(kWeak, 3, nullptr);
  for (int frame = 1; frame <= 3; ++frame) {
    m.update();
    EXPECT_EQ(Busy(m), 1) << frame;
    EXPECT_FLOAT_EQ(m.mChannelSets[0]->mChannels[0].mLevel, 0.5f);
  }
  m.update();
  EXPECT_EQ(Busy(m), 0);
  m.startLoop(kWeak, -1, nullptr);
  for (int frame = 0; frame < 100; ++frame) m.update();
  EXPECT_EQ(Busy(m), 1) << "a negative count repeats for ever";
  m.stop(kWeak);
  EXPECT_EQ(Busy(m), 0);
}

// The hip-drop curve: 1.0 until 0.1 s, 0.9 at 0.15 s, 0 from 0.2 to 0.25 s, 0.6 from 0.25 to
// 0.33 s, 0.5 at 0.4 s, 0.2 at 0.5 s, 0 at 0.6 s; levels between the points on the straight line.
TEST_F(RumbleTest, TheHipDropCurvePassesItsPoints) {
  const struct {
    float time, level;
  } points[] = {{0.125f, 0.95f}, {0.22f, 0.0f}, {0.29f, 0.6f}, {0.365f, 0.55f}, {0.45f, 0.35f}, {0.55f, 0.1f}};
  TRumbleManager m(kPort0);
  m.init();
  for (const auto& p : points) {
    m.reset();
    m.start(kHipDrop, nullptr);
    TRumbleChannel& c = m.mChannelSets[0]->mChannels[0];
    ASSERT_NE(c.mCurve, nullptr);
    c.mTime = p.time - 1.0f / 30;  // one frame before
    m.update();
    EXPECT_NEAR(c.mLevel, p.level, 1e-4f) << p.time;
  }
}

TEST_F(RumbleTest, ThirtyThirdStartIsIgnored) {
  TRumbleManager m(kPort0);
  m.init();
  for (int i = 0; i < 32; ++i) m.start(kElectric, nullptr);
  m.start(kWeak, nullptr);
  EXPECT_EQ(Busy(m), 32);
  for (const TRumbleChannel& c : m.mChannelSets[0]->mChannels) EXPECT_EQ(c.mType, kElectric);
  m.stop(kElectric);
  m.start(kWeak, nullptr);
  EXPECT_EQ(m.mChannelSets[0]->mChannels[0].mType, kWeak) << "the first free channel is taken";
}

TEST_F(RumbleTest, LongStrongRumbleMutesThePortForAboutAsLong) {
  TRumbleManager m(kPort0);
  m.init();
  m.startLoop(kFull, -1, nullptr);
  const std::vector<std::uint32_t> frames = Frames(m, 1804);
  // 901 strong frames are counted; the 902nd mutes after its own command; the count runs back
  // down over 901 muted frames.
  for (int f = 1; f <= 902; ++f) ASSERT_EQ(frames[f - 1], 1u) << "frame " << f;
  for (int f = 903; f <= 1803; ++f) ASSERT_EQ(frames[f - 1], 2u) << "frame " << f;
  EXPECT_EQ(frames[1803], 1u) << "rumbles again";

  // A rest longer than the cool-down starts the count again.
  TRumbleManager rest(kPort0);
  rest.init();
  rest.startLoop(kFull, -1, nullptr);
  Frames(rest, 500);
  rest.stop(kFull);
  Frames(rest, 81);
  rest.startLoop(kFull, -1, nullptr);
  const std::vector<std::uint32_t> again = Frames(rest, 800);
  EXPECT_EQ(std::count(again.begin(), again.end(), 1u), 800);
}

TEST_F(RumbleTest, PauseResumeBoostAndDisable) {
  TRumbleManager m(kPort0);
  m.init();
  float strength = 0.25f;
  m.stopMotors();
  EXPECT_EQ(g_motor.back(), (std::pair<std::int32_t, std::uint32_t>{0, 2}));
  m.start(kFull, &strength);
  EXPECT_EQ(Busy(m), 0) << "no start while paused";
  g_motor.clear();
  m.update();
  EXPECT_TRUE(g_motor.empty()) << "no frame while paused";

  m.resume();
  m.startLoop(kFull, -1, &strength);
  m.update();
  // Boost 0.5: 0.25 x (0.5 x 2 x 0.75 + 1); a frame later the boost is 0.5 - 1/30.
  EXPECT_NEAR(m.mMotors[0]->mLevel, 0.25f * 1.75f, 1e-6f);
  m.update();
  EXPECT_NEAR(m.mMotors[0]->mLevel, 0.25f * ((0.5f - 1.0f / 30) * 1.5f + 1), 1e-6f);
  for (int i = 0; i < 20; ++i) m.update();
  EXPECT_FLOAT_EQ(m.mMotors[0]->mLevel, 0.25f) << "the boost has run out";

  g_motor.clear();
  m.setEnabled(0);
  EXPECT_EQ(g_motor, (std::vector<std::pair<std::int32_t, std::uint32_t>>{{0, 2}}));
  EXPECT_EQ(Busy(m), 0);
  m.start(kFull, &strength);
  EXPECT_EQ(Busy(m), 0) << "no start while disabled";
}

TEST_F(RumbleTest, IdlePortsHoldTheirMotorsStopped) {
  const bool all[4] = {true, false, true, true};
  TRumbleManager m(all);
  m.init();
  EXPECT_EQ(m.mMotors[1], nullptr);
  m.start(kFull, nullptr);
  g_motor.clear();
  m.update();
  EXPECT_EQ(g_motor, (std::vector<std::pair<std::int32_t, std::uint32_t>>{{0, 1}, {2, 2}, {3, 2}}));
}

TEST_F(RumbleTest, TypesOutsideTheCurveTableAreRefused) {
  TRumbleManager m(kPort0);
  m.init();
  const Vec where{0, 0, 0};
  float strength = 1;
  testing::internal::CaptureStdout();
  m.start(25, &strength);
  m.startAtPos(-1, &where);
  m.startLoop(0x7FFFFFFF, 2, &strength);
  m.startLoopAtPos(-0x7FFFFFFF - 1, -1, &where);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Busy(m), 0);
  EXPECT_NE(out.find("rumble: type 25 is not one of the 25 rumble types"), std::string::npos) << out;
  m.start(24, &strength);
  EXPECT_EQ(Busy(m), 1) << "the last unnamed type is a curve";
}

}  // namespace
