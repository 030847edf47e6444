// The player's read of the head marker: the frame's alpha at the projected head point gives state
// flag 0x1 (covered unless it is the marker's 16), outside the 640 x 448 frame the flag clears, with
// display flag 0x400 clear nothing changes, and the read made on another thread reaches the game
// thread only when the player takes it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

#include "Player/Ruvio.h"
#include "System/FrameMeter.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_test_support.h"

namespace {

// The frame the fake peek answers from: one alpha everywhere, and where it was last asked.
std::atomic<std::uint32_t> gAlpha{0};
std::atomic<std::uint32_t> gPeeks{0};
std::atomic<std::uint32_t> gPeekedAt{0};

void fakePeek(std::uint16_t x, std::uint16_t y, std::uint32_t* argb) {
  gPeeks.fetch_add(1);
  gPeekedAt.store(std::uint32_t{x} << 16 | y);
  *argb = gAlpha.load() << 24 | 0x123456;
}

class PlayerScreenVisibilityTest : public ::testing::Test {
protected:
  void SetUp() override {
    GXStartup(nullptr, 0);
    // Screen = clip x 320 + 320, 224 - clip y x 224 over a 640 x 448 viewport; the head point is
    // 80 above the position, so a player at (x, y - 80) puts it at screen (320 + 320 x, 224 - 224 y).
    float ortho[4][4] = {{1.0f, 0, 0, 0}, {0, 1.0f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    GXSetProjectionMatrix(ortho, 1);
    GXSetViewportRect(0, 0, 640, 448, 0, 1);
    MTXMakeIdentity(mView);
    previous = TRuvio::sColorPeek.exchange(&fakePeek);
    gPeeks = 0;
  }
  void TearDown() override {
    TRuvio::sColorPeek.store(previous);
    gxtest::take_written();
  }
  // Projects the head point of a player placed so that it lands on screen (sx, sy).
  void placeHead(float sx, float sy) {
    player.mPosition = {(sx - 320.0f) / 320.0f, (224.0f - sy) / 224.0f - 80.0f, 0.0f};
    player.setupHeadPointDraw(mView);
  }
  // One token on the drawing side, then the game thread's take.
  void readWith(std::uint32_t alpha) {
    gAlpha = alpha;
    player.onToken(124);
    player.takeScreenVisibility();
  }
  bool covered() const { return (player.mFlags & TRuvio::kFlagHeadCovered) != 0; }

  TRuvio player;
  Mtx mView;
  TRuvio::TColorPeek previous = nullptr;
};

// The marker leaves 16 where the head point is seen; any other alpha there means something nearer
// covered it. Each answer replaces the flag whatever it was, and leaves the other flags alone.
TEST_F(PlayerScreenVisibilityTest, TheAlphaAtTheHeadPointSetsTheCoveredFlag) {
  placeHead(100.5f, 200.75f);
  ASSERT_NEAR(player.mScreenPoint.x, 100.5f, 1e-3f);
  ASSERT_NEAR(player.mScreenPoint.y, 200.75f, 1e-3f);
  player.mFlags = TRuvio::kFlagBackpack;
  const struct {
    std::uint32_t alpha;
    bool covered;
  } cases[] = {{16, false}, {0, true}, {16, false}, {255, true}, {17, true}, {15, true}, {16, false}, {16, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("alpha " + std::to_string(c.alpha));
    readWith(c.alpha);
    EXPECT_EQ(covered(), c.covered);
    EXPECT_EQ(player.mFlags & ~TRuvio::kFlagHeadCovered, TRuvio::kFlagBackpack);
  }
  // Read at the truncated point.
  EXPECT_EQ(gPeekedAt.load(), (100u << 16) | 200u);
  EXPECT_EQ(gPeeks.load(), 8u);
}

// Inside means 0 <= x < 640 and 0 <= y < 448: the edges' last pixels are read, a point just past
// either edge (or no point at all) is not read and clears the flag.
TEST_F(PlayerScreenVisibilityTest, OutsideTheFrameTheFlagClearsWithoutARead) {
  const struct {
    float x, y;
    bool inside;
    std::uint32_t pixel;
  } cases[] = {{0.0f, 0.0f, true, 0},
               {639.75f, 447.75f, true, (639u << 16) | 447u},
               {-0.25f, 10.0f, false, 0},
               {640.0f, 10.0f, false, 0},
               {10.0f, -0.25f, false, 0},
               {10.0f, 448.0f, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    placeHead(c.x, c.y);
    player.mFlags |= TRuvio::kFlagHeadCovered;
    gPeeks = 0;
    readWith(0);
    EXPECT_EQ(gPeeks.load(), c.inside ? 1u : 0u);
    EXPECT_EQ(covered(), c.inside) << "alpha 0 inside is covered; outside clears";
    if (c.inside) {
      EXPECT_EQ(gPeekedAt.load(), c.pixel);
    }
  }
  // A head point that projects to no number at all is outside too.
  player.mPosition = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
  player.setupHeadPointDraw(mView);
  player.mFlags |= TRuvio::kFlagHeadCovered;
  gPeeks = 0;
  readWith(0);
  EXPECT_EQ(gPeeks.load(), 0u);
  EXPECT_FALSE(covered());
}

// With display flag 0x400 clear (the stage is left) an answer changes nothing, and it is not kept
// for later; without an answer since the last take nothing changes either.
TEST_F(PlayerScreenVisibilityTest, NoAnswerOrTheTestSwitchedOffChangesNothing) {
  placeHead(320.0f, 224.0f);
  readWith(0);
  ASSERT_TRUE(covered());
  player.mDisplayFlags &= ~0x400u;
  readWith(16);
  EXPECT_TRUE(covered());
  player.mDisplayFlags |= 0x400u;
  player.takeScreenVisibility();
  EXPECT_TRUE(covered()) << "the answer given while switched off was kept";
  readWith(16);
  ASSERT_FALSE(covered());
  player.mFlags |= TRuvio::kFlagHeadCovered;
  player.takeScreenVisibility();
  EXPECT_TRUE(covered()) << "a take without a new answer changed the flag";
}

// The tokens arrive on another thread while the game thread moves the head point and works on the
// state flags: only the atomics cross, so the flag the game thread takes is one a token gave.
TEST_F(PlayerScreenVisibilityTest, TokensOnAnotherThreadHandTheirAnswerOver) {
  placeHead(320.0f, 224.0f);
  gAlpha = 0;
  std::atomic<bool> stop{false};
  std::atomic<std::uint32_t> tokens{0};
  std::thread drawing([&] {
    while (!stop.load()) {
      player.onToken(124);
      tokens.fetch_add(1);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    placeHead(320.0f + static_cast<float>(i % 7), 224.0f);
    player.mFlags ^= TRuvio::kFlagBackpack;
    player.takeScreenVisibility();
  }
  while (tokens.load() == 0) std::this_thread::yield();
  stop = true;
  drawing.join();
  player.takeScreenVisibility();
  player.onToken(124);
  player.takeScreenVisibility();
  EXPECT_TRUE(covered());
}

// The player is the handler of its token: delivered through the draw-sync manager's table, token
// 124 reaches its read; once the player is gone no token reaches it.
TEST_F(PlayerScreenVisibilityTest, TheDrawSyncManagerDeliversToken124ToThePlayer) {
  TDrawSyncManager* sync = TDrawSyncManager::instance();
  if (sync == nullptr) sync = TDrawSyncManager::create(8, 16, 20);
  ASSERT_NE(sync, nullptr);
  sync->mFlags |= TDrawSyncManager::kNoPosting;
  {
    TRuvio other;
    other.mPosition = {0.0f, -80.0f, 0.0f};
    other.setupHeadPointDraw(mView);
    ASSERT_TRUE(sync->setHandler(4, 124, 124, &other));
    gAlpha = 0;
    gPeeks = 0;
    TDrawSyncManager::tokenCallback(123);
    TDrawSyncManager::tokenCallback(125);
    EXPECT_EQ(gPeeks.load(), 0u);
    TDrawSyncManager::tokenCallback(124);
    EXPECT_EQ(gPeeks.load(), 1u);
    other.takeScreenVisibility();
    EXPECT_NE(other.mFlags & TRuvio::kFlagHeadCovered, 0u);
  }
  EXPECT_EQ(sync->mHandlers[4].handler, nullptr) << "the gone player is still the token's handler";
  TDrawSyncManager::tokenCallback(124);
  EXPECT_EQ(gPeeks.load(), 1u);
}

}  // namespace
