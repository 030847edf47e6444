// The player pad's actions over scripted controller statuses, and the frame meter's pages.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "StandIn/StandIns.h"
#include "System/FrameMeter.h"
#include "System/PlayerPad.h"
#include "port/gfx_hooks.h"
#include "tests/src/System/scripted_pad.h"

namespace {

class PlayerPadTest : public ::testing::Test {
protected:
  void SetUp() override { mPad = pad_test::StartScriptedPad(); }
  void TearDown() override { pad_test::StopScriptedPad(mPad); }
  std::uint32_t frame(std::uint16_t buttons, std::int8_t stickX = 0) {
    return pad_test::ScriptedFrame(*mPad, buttons, stickX);
  }

  std::unique_ptr<TPlayerPad> mPad;
};

// An action starts with a press; holding keeps it; a button held from before a mode change does
// not start the new mode's action until it is pressed again.
TEST_F(PlayerPadTest, PressesStartActionsAcrossModeChanges) {
  mPad->mMode = TPlayerPad::kModePlay;
  EXPECT_EQ(frame(TPlayerPad::kA) & 0x80, 0x80u);
  EXPECT_EQ(mPad->mActionsStarted & 0x80, 0x80u);
  EXPECT_EQ(frame(TPlayerPad::kA) & 0x80, 0x80u) << "held";
  EXPECT_EQ(mPad->mActionsStarted & 0x80, 0u);
  mPad->mMode = TPlayerPad::kModeMenu;
  EXPECT_EQ(frame(TPlayerPad::kA) & 0x20, 0u) << "held since before the change";
  EXPECT_EQ(mPad->mActionsEnded & 0x80, 0x80u);
  EXPECT_EQ(frame(0), 0u);
  EXPECT_EQ(frame(TPlayerPad::kA) & 0x20, 0x20u) << "pressed again";

  // B by mode: 0x100 in play, 0x800 with mode bit 4, nothing with bit 0x20; paused: 0x40.
  const struct {
    std::uint16_t mode;
    std::uint32_t action;
  } b[] = {{TPlayerPad::kModePlay, 0x100},
           {TPlayerPad::kModePlay | TPlayerPad::kModeBSpecial, 0x800},
           {TPlayerPad::kModePlay | TPlayerPad::kModeBOff, 0},
           {TPlayerPad::kModePaused | TPlayerPad::kModePlay, 0x40},
           {TPlayerPad::kModePlay | TPlayerPad::kModeFirstPerson, 0x40000},
           {TPlayerPad::kModePlay | TPlayerPad::kModePlayOff, 0},
           {0, 0}};
  for (const auto& c : b) {
    mPad->mMode = c.mode;
    frame(0);
    EXPECT_EQ(frame(TPlayerPad::kB) & ~0x1u, c.action) << "mode " << c.mode;
    EXPECT_EQ(frame(TPlayerPad::kStart) & 0x1u, 0x1u) << "START in every mode";
  }
}

// Movement starts above half of the stick's travel and stays on down to a quarter; in play it
// gives action 0x200 from the frame it starts while it lasts.
TEST_F(PlayerPadTest, TheMovementStateHasHysteresis) {
  mPad->mMode = TPlayerPad::kModePlay;
  const struct {
    std::int8_t raw;  // /54
    bool active, started, ended;
  } steps[] = {
      {20, false, false, false},  // 0.37
      {30, true, true, false},    // 0.56
      {16, true, false, false},   // 0.30
      {13, false, false, true},   // 0.24
      {20, false, false, false},  // 0.37: not enough to start again
      {0, false, false, false},
  };
  for (const auto& s : steps) {
    const std::uint32_t actions = frame(0, s.raw);
    EXPECT_EQ(mPad->mMoveActive != 0, s.active) << int(s.raw);
    EXPECT_EQ(mPad->mMoveStarted != 0, s.started) << int(s.raw);
    EXPECT_EQ(mPad->mMoveEnded != 0, s.ended) << int(s.raw);
    EXPECT_EQ((actions & 0x200) != 0, s.active) << int(s.raw);
  }
  EXPECT_EQ(frame(TPlayerPad::kUp) & 0x200, 0x200u) << "a held direction moves";
}

// After a suppression the stick is dead for 39 calls, then comes back in steps of 0.05.
TEST_F(PlayerPadTest, TheStickFadesInAfterASuppression) {
  frame(0, 54);
  mPad->suppressStick();
  std::vector<float> xs;
  for (int i = 0; i < 62; ++i) {
    float stick[2];
    mPad->getStickFaded(stick);
    xs.push_back(stick[0]);
  }
  for (int i = 0; i < 39; ++i) EXPECT_EQ(xs[i], 0.0f) << i;
  for (int k = 1; k <= 20; ++k) EXPECT_NEAR(xs[38 + k], 0.05f * k, 1e-6f) << k;
  EXPECT_EQ(xs[59], 1.0f);
  EXPECT_EQ(xs[61], 1.0f);
}

// A lock of n frames holds back play actions while the counter is above 0 after its decrement.
TEST_F(PlayerPadTest, ALockOfOneFrameEndsAtTheNextUpdate) {
  mPad->mMode = TPlayerPad::kModePlay;
  const struct {
    std::int32_t lock;
    bool actions;
  } cases[] = {{0, true}, {1, true}, {2, false}};
  for (const auto& c : cases) {
    frame(0);
    mPad->mLockFrames = c.lock;
    EXPECT_EQ((frame(TPlayerPad::kA) & 0x80) != 0, c.actions) << c.lock;
    EXPECT_EQ(frame(0) & 0x1, 0u);
  }
}

// ---- Frame meter -----------------------------------------------------------------------------

std::vector<std::uint16_t> gTokens;

TEST(FrameMeter, AFullListDropsTheMarkerAndItsToken) {
  gTokens.clear();
  const auto previous = port::set_draw_sync_callback([](std::uint16_t token) { gTokens.push_back(token); });
  TFrameMeter meter(0xDFC0);
  for (int i = 0; i < 65; ++i) meter.markTime(0x100 + i);
  port::set_draw_sync_callback(previous);
  TFrameMeter::Page& page = meter.currentPage();
  EXPECT_EQ(page.counts[TFrameMeter::kMarkerList].load(), 64u);
  ASSERT_EQ(gTokens.size(), 64u) << "the 65th marker asks for no token";
  EXPECT_EQ(gTokens.front(), 0xDFC0);
  EXPECT_EQ(gTokens.back(), 0xDFFF);
  EXPECT_EQ(page.lists[TFrameMeter::kMarkerList][63].second.load(), 0x100u + 63);
  EXPECT_FALSE(meter.addSample(TFrameMeter::kMarkerList, 1, 2));
}

// Markers the GPU passed without reporting take the tick of the next one; the other page becomes
// current, empty.
TEST(FrameMeter, SwappingFillsMarkersAndEmptiesTheNextPage) {
  TFrameMeter meter(0xDFC0);
  meter.mFlags = TFrameMeter::kNoTokens;
  for (int i = 0; i < 4; ++i) meter.markTime(i);
  meter.addSample(TFrameMeter::kCpuList, 1, 0);
  TFrameMeter::Page& first = meter.currentPage();
  first.lists[TFrameMeter::kMarkerList][1].first = 500;
  first.lists[TFrameMeter::kMarkerList][3].first = 900;
  meter.swapPage();
  std::vector<std::uint32_t> ticks;
  for (int i = 0; i < 4; ++i) ticks.push_back(first.lists[TFrameMeter::kMarkerList][i].first.load());
  EXPECT_EQ(ticks, (std::vector<std::uint32_t>{500, 500, 900, 900}));
  EXPECT_NE(&meter.currentPage(), &first);
  EXPECT_EQ(meter.currentPage().counts[0].load(), 0u);
  EXPECT_EQ(meter.currentPage().counts[1].load(), 0u);
}

}  // namespace
