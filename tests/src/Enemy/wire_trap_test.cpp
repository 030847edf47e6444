// The wire trap on hand-made wire volumes with the real player: the three start nerves, the pause
// at a wire end, the loop's shrink-and-grow, water pushes from behind and ahead, bumps between
// traps, the shock, the roll, a trap with no wire, kills, and the factory rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Camera/CubeVolume.h"
#include "Enemy/Launcher.h"
#include "Enemy/WireTrap.h"
#include "Map/objects/MapWire.h"
#include "Map/objects/MapWirePoint.h"
#include "Player/Ruvio.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "Zstream/ZSPStream.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"

namespace {

// One wire volume as the stage's wire set: the wire runs 450 along z through the origin (ends at
// z -225 and 225, 100 up, sagging 50 at the middle); the real player stands aside, not on it.
class WireTrapScene {
public:
  WireTrapScene() : mVolumes("wire volumes", "table"), mSaved(gCubeSets[kCubeWire]), mStage(false) {
    mVolumes.mCount = 1;
    mVolumes.mCubes[0].mPosition = {0, 0, 0};
    mVolumes.mCubes[0].mRotation = {0, 0, 0};
    mVolumes.mCubes[0].mSize = {10, 100, 450};
    gCubeSets[kCubeWire] = &mVolumes;
    mWires.mWires = new TMapWire[1];
    mWires.mWireCapacity = 1;
    mWires.mWireCount = 1;
    mWireOk = mWires.mWires[0].setUp(mVolumes.mCubes[0]);
    ::testing::internal::CaptureStdout();
    player = &mStage.player({500.0f, 0.0f, 0.0f});
    player->mStatus = TRuvio::kStatusWait;
    mParams = std::make_unique<WireTrapParams>("/enemy/wiretraptest.prm");
    ::testing::internal::GetCapturedStdout();
    manager.mParams = mParams.get();
    manager.mCapacity = 4;
    manager.mActors = new TLiveActor*[4]{};
  }
  ~WireTrapScene() {
    for (auto& t : mTraps) t->mManager = nullptr;
    manager.mCount = 0;
    manager.mParams = nullptr;
    gCubeSets[kCubeWire] = mSaved;
  }
  WireTrapScene(const WireTrapScene&) = delete;
  WireTrapScene& operator=(const WireTrapScene&) = delete;

  bool ok() const { return mWireOk; }
  // The wire point at parameter t.
  static Vec at(float t) { return {0.0f, 100.0f - 50.0f * std::sin(t * 3.14159265f), -225.0f + 450.0f * t}; }

  // A trap at `where` facing `yaw` degrees, given its four scene values; the log is kept.
  WireTrap& trap(const Vec& where, float yaw, std::int32_t speedX10, std::int32_t start, std::int32_t endWait,
                 std::int32_t colour = -1) {
    mTraps.push_back(std::make_unique<WireTrap>());
    WireTrap& t = *mTraps.back();
    t.mPosition = where;
    t.mRotation = {0.0f, yaw, 0.0f};
    ::testing::internal::CaptureStdout();
    t.init(&manager);
    std::vector<std::uint8_t> bytes;
    for (std::int32_t v : {speedX10, start, endWait, colour}) {
      const auto u = static_cast<std::uint32_t>(v);
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(u >> shift));
    }
    ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    t.loadTrapRecord(stream);
    log += ::testing::internal::GetCapturedStdout();
    return t;
  }
  static void frames(WireTrap& t, int n) {
    for (int i = 0; i < n; ++i) t.control();
  }
  // The player hanging on a wire (held by a wire grip), or not.
  void hangPlayer(bool hanging) {
    if (hanging && mGrip == nullptr) mGrip = std::make_unique<TMapWireGrip>(player);
    player->mHolder = hanging ? &mGrip->mHit : nullptr;
  }

  WireTrapManager manager;
  TRuvio* player = nullptr;
  std::string log;

private:
  TCubeVolumeSet mVolumes;
  TCubeVolumeSet* mSaved;
  MapWireManager mWires{"wires"};
  bool mWireOk = false;
  mapobj_test::Stage mStage;
  std::unique_ptr<WireTrapParams> mParams;
  std::vector<std::unique_ptr<WireTrap>> mTraps;
  std::unique_ptr<TMapWireGrip> mGrip;
};

const TNerveBase* wireTrapRanLast(const WireTrap& t) { return t.mSpine->getLatestNerve(); }

TEST(WireTrap, TheSceneValuesChooseTheStartNerve) {
  const struct {
    std::int32_t start;
    const TNerveBase* nerve;
    std::int16_t kept;
  } cases[] = {{-1, WireTrapNerveSlide::get(), 0},
               {0, WireTrapNerveSlide::get(), 0},
               {1, WireTrapNerveLoop::get(), 1},
               {2, WireTrapNerveFollow::get(), 2},
               {3, TLauncherNerveEmpty::get(), 3},
               {-2, TLauncherNerveEmpty::get(), -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    WireTrapScene scene;
    ASSERT_TRUE(scene.ok());
    WireTrap& t = scene.trap(WireTrapScene::at(0.5f), 0.0f, 25, c.start, 7, c.start == 2 ? 5 : -1);
    EXPECT_EQ(t.mSpine->getCurrentNerve(), c.nerve);
    EXPECT_EQ(t.mSpine->getStackCount(), 0);
    EXPECT_EQ(t.mStartNerve, c.kept);
    EXPECT_FLOAT_EQ(t.mSpeed, 2.5f);
    EXPECT_EQ(t.mEndWait, 7);
    EXPECT_FLOAT_EQ(t.mGrowScale, 1.0f);
    EXPECT_EQ(t.mGroundCheckHook, t.getWirePoint());
    EXPECT_EQ(t.mActorKind, 0x10000026u);
    EXPECT_EQ(t.mHitFlags & HitActor::kHitNoCheck, 0u);
    const std::int16_t red = c.start == 2 ? 15 : 210, blue = c.start == 2 ? 210 : 15;
    EXPECT_EQ(t.mColour.r, red);
    EXPECT_EQ(t.mColour.b, blue);
    if (c.nerve == TLauncherNerveEmpty::get()) {
      // A value outside the three names no nerve: the trap idles where it is, without a broken
      // chain reported on every frame.
      ::testing::internal::CaptureStdout();
      WireTrapScene::frames(t, 3);
      const std::string report = ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(report.find("broken nerve chain"), std::string::npos);
      EXPECT_NE(scene.log.find("names no nerve"), std::string::npos) << "said once, at load";
      EXPECT_NEAR(t.mPosition.z, 0.0f, 1e-3f);
    }
  }
  // The facing decides the sense of travel against the wire's direction (+z).
  const struct {
    float yaw;
    float direction;
  } facings[] = {{0.0f, 1.0f}, {80.0f, 1.0f}, {100.0f, -1.0f}, {180.0f, -1.0f}, {-120.0f, -1.0f}, {-60.0f, 1.0f}};
  for (const auto& f : facings) {
    WireTrapScene scene;
    WireTrap& t = scene.trap(WireTrapScene::at(0.5f), f.yaw, 10, 0, 0);
    EXPECT_EQ(t.mDirection, f.direction) << f.yaw;
  }
}

// Moving ahead it reaches the end, turns there, and the end-wait nerve runs endWait + 2 updates
// before it runs back: endWait 0 still pauses two.
TEST(WireTrap, ASlideEndWaitsEndWaitPlusTwo) {
  const std::int32_t waits[] = {0, 1, 5, 12};
  for (std::int32_t wait : waits) {
    SCOPED_TRACE(wait);
    WireTrapScene scene;
    ASSERT_TRUE(scene.ok());
    WireTrap& t = scene.trap(WireTrapScene::at(0.9f), 0.0f, 50, 0, wait);  // 5 a frame toward z = 225
    std::vector<float> zs;
    std::vector<const TNerveBase*> ran;
    for (int i = 0; i < 40; ++i) {
      const float before = t.mPosition.z;
      t.control();
      zs.push_back(t.mPosition.z - before);
      ran.push_back(wireTrapRanLast(t));
    }
    int waited = 0, still = 0, firstBack = -1;
    for (std::size_t i = 0; i < zs.size(); ++i) {
      if (ran[i] == WireTrapNerveEndWait::get()) ++waited;
      if (zs[i] == 0.0f && firstBack < 0) ++still;
      if (zs[i] < 0.0f && firstBack < 0) firstBack = static_cast<int>(i);
    }
    EXPECT_EQ(waited, wait + 2);
    EXPECT_EQ(still, wait + 3) << "the turning frame and the wait";
    ASSERT_GE(firstBack, 0);
    EXPECT_NEAR(zs[firstBack], -5.0f, 1e-3f);
    EXPECT_EQ(t.mDirection, -1.0f);
    EXPECT_NEAR(zs[0], 5.0f, 1e-3f);
  }
}

// Water while the trap runs: from behind it speeds up to 2 x (1 + 0.9 w / 30), from ahead it slows
// to 2 x (1 - 0.9 w / 30), w the frames left of the push; back to 2 when w runs out.
TEST(WireTrap, WaterPushesItAlongTheWire) {
  const struct {
    const char* what;
    float yaw;
    float playerZ;
    float sign;
  } cases[] = {
      {"from behind, going +z", 0.0f, -400.0f, 1.0f},
      {"from ahead, going +z", 0.0f, 400.0f, -1.0f},
      {"from behind, going -z", 180.0f, 400.0f, 1.0f},
      {"from ahead, going -z", 180.0f, -400.0f, -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WireTrapScene scene;
    ASSERT_TRUE(scene.ok());
    WireTrap& t = scene.trap(WireTrapScene::at(0.5f), c.yaw, 20, 0, 0);
    scene.player->mPosition = {0.0f, 0.0f, c.playerZ};
    WireTrapScene::frames(t, 2);
    EXPECT_TRUE(t.receiveMessage(nullptr, 15));
    EXPECT_EQ(t.mWaterTimer, 30);
    for (int w = 29; w >= -3; --w) {
      const float before = t.mPosition.z;
      t.control();
      const float left = static_cast<float>(w > 0 ? w : 0);
      const float expected = 2.0f * (1.0f + c.sign * 0.9f * left / 30.0f);
      EXPECT_NEAR(std::fabs(t.mPosition.z - before), expected, 1e-3f) << "w " << w;
    }
    EXPECT_EQ(t.mWaterPush, 0.0f);
  }
}

// Two sliding traps that touch: head-on both turn back and pause; going the same way both pause;
// for 30 frames neither reacts again; loop and follow traps never react.
TEST(WireTrap, TwoTrapsTurnBackOnABump) {
  const struct {
    const char* what;
    float yawA, yawB;
    std::int32_t startA, startB;
    bool pauseA, pauseB;
    float dirA, dirB;
  } cases[] = {
      {"head-on", 0.0f, 180.0f, 0, 0, true, true, -1.0f, 1.0f},
      {"the same way", 0.0f, 0.0f, 0, 0, true, true, 1.0f, 1.0f},
      {"a loop trap meets a slide trap", 0.0f, 180.0f, 1, 0, false, true, 1.0f, 1.0f},
      {"two follow traps", 0.0f, 180.0f, 2, 2, false, false, 1.0f, -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WireTrapScene scene;
    ASSERT_TRUE(scene.ok());
    WireTrap& a = scene.trap(WireTrapScene::at(0.45f), c.yawA, 20, c.startA, 10);
    WireTrap& b = scene.trap(WireTrapScene::at(0.55f), c.yawB, 20, c.startB, 10);
    a.addHit(&b);
    a.control();
    a.mHitCount = 0;
    EXPECT_EQ(a.mSpine->getCurrentNerve() == WireTrapNerveEndWait::get(), c.pauseA);
    EXPECT_EQ(b.mSpine->getCurrentNerve() == WireTrapNerveEndWait::get(), c.pauseB);
    EXPECT_EQ(a.mDirection, c.dirA);
    EXPECT_EQ(b.mDirection, c.dirB);
    EXPECT_EQ(a.mBumpCooldown, c.pauseA ? 30 : 0);
    if (!c.pauseA || !c.pauseB) continue;
    // The interrupted slide resumes after the pause, in the new direction.
    EXPECT_EQ(a.mSpine->getStackCount(), 1);
    WireTrapScene::frames(a, 10);
    const float before = a.mPosition.z;
    WireTrapScene::frames(a, 2);
    EXPECT_EQ(wireTrapRanLast(a), WireTrapNerveSlide::get());
    EXPECT_NEAR(a.mPosition.z - before, 2.0f * c.dirA * (1.0f), 1e-3f);
    // Within the cooldown another contact changes nothing.
    const float dir = a.mDirection;
    b.addHit(&a);
    b.control();
    b.mHitCount = 0;
    EXPECT_EQ(a.mDirection, dir);
    EXPECT_NE(a.mSpine->getCurrentNerve(), WireTrapNerveEndWait::get());
  }
}

// A loop trap at the far end shrinks over 60 frames, goes back to 0.01 (or 0.99 going -z), waits,
// grows over 60 frames out of the hit checks, waits 90 more and runs the same way again.
TEST(WireTrap, ALoopTrapShrinksGoesBackAndGrows) {
  const struct {
    float yaw;
    float startT, restartT;
  } cases[] = {{0.0f, 0.95f, 0.01f}, {180.0f, 0.05f, 0.99f}};
  // Frames to go from 1 to 0 (and back) by 1/60 in single precision.
  int shrinkFrames = 0;
  for (float s = 1.0f; s > 0.0f; s -= 1.0f / 60.0f) ++shrinkFrames;
  int growFrames = 0;
  for (float s = 0.0f; s < 1.0f; s += 1.0f / 60.0f) ++growFrames;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaw);
    WireTrapScene scene;
    ASSERT_TRUE(scene.ok());
    WireTrap& t = scene.trap(WireTrapScene::at(c.startT), c.yaw, 50, 1, 4);
    std::vector<std::pair<const TNerveBase*, int>> runs;
    bool hitOffWhileGrowing = true;
    for (int i = 0; i < 300; ++i) {
      t.control();
      const TNerveBase* n = wireTrapRanLast(t);
      if (n == WireTrapNerveGrow::get() && t.mGrowScale < 1.0f) hitOffWhileGrowing &= (t.mHitFlags & 1u) != 0;
      if (runs.empty() || runs.back().first != n) {
        runs.emplace_back(n, 1);
      } else {
        ++runs.back().second;
      }
      if (n == WireTrapNerveShrink::get() && t.mGrowScale == 0.0f) {
        EXPECT_NEAR(t.getWirePoint()->getParamOf(t.mPosition), c.restartT, 1e-4f);
      }
    }
    ASSERT_GE(runs.size(), 7u);
    EXPECT_EQ(runs[1].first, WireTrapNerveShrink::get());
    EXPECT_EQ(runs[1].second, shrinkFrames);
    EXPECT_EQ(runs[2].first, WireTrapNerveEndWait::get());
    EXPECT_EQ(runs[2].second, 4 + 2);
    EXPECT_EQ(runs[3].first, WireTrapNerveLoop::get());
    EXPECT_EQ(runs[3].second, 1) << "it finds itself small and grows first";
    EXPECT_EQ(runs[4].first, WireTrapNerveGrow::get());
    EXPECT_EQ(runs[4].second, growFrames);
    EXPECT_EQ(runs[5].first, WireTrapNerveGoWait::get());
    EXPECT_EQ(runs[5].second, 90 + 2);
    EXPECT_EQ(runs[6].first, WireTrapNerveLoop::get());
    EXPECT_TRUE(hitOffWhileGrowing);
    EXPECT_EQ(t.mHitFlags & 1u, 0u);
    EXPECT_EQ(t.mDirection, c.yaw == 0.0f ? 1.0f : -1.0f) << "the direction stays";
  }
}

// A follow trap moves only while the player hangs on a wire, toward him.
TEST(WireTrap, AFollowTrapRunsTowardTheHangingPlayer) {
  const struct {
    const char* what;
    bool hanging;
    float playerZ;
    float step;
  } cases[] = {{"not hanging", false, 200.0f, 0.0f},
               {"hanging ahead", true, 200.0f, 3.0f},
               {"hanging behind", true, -200.0f, -3.0f},
               {"hanging level with it", true, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WireTrapScene scene;
    ASSERT_TRUE(scene.ok());
    WireTrap& t = scene.trap(WireTrapScene::at(0.5f), 0.0f, 30, 2, 0);
    scene.player->mPosition = {0.0f, 80.0f, c.playerZ};
    scene.hangPlayer(c.hanging);
    const float before = t.mPosition.z;
    WireTrapScene::frames(t, 5);
    EXPECT_NEAR(t.mPosition.z - before, 5.0f * c.step, 1e-3f);
    EXPECT_EQ(wireTrapRanLast(t), WireTrapNerveFollow::get());
    scene.hangPlayer(false);
  }
}

// Touching the trap burns the real player; the ball rolls 17.75 degrees a frame within [0, 360).
TEST(WireTrap, ShocksThePlayerAndRollsAboutTheWire) {
  WireTrapScene scene;
  ASSERT_TRUE(scene.ok());
  WireTrap& t = scene.trap(WireTrapScene::at(0.5f), 0.0f, 10, 0, 0);
  scene.player->mPosition = t.mPosition;
  const std::int32_t health = scene.player->mHealth;
  t.addHit(scene.player);
  t.control();
  t.mHitCount = 0;
  EXPECT_EQ(scene.player->mStatus, 0x208B7u);
  EXPECT_LT(scene.player->mHealth, health);

  const float starts[] = {0.0f, 10.0f, 359.0f};
  for (float start : starts) {
    t.mRotation.z = start;
    float expected = start;
    for (int i = 0; i < 45; ++i) {
      t.setModelBaseMtx();
      expected -= 17.75f;
      if (expected < 0.0f) expected += 360.0f;
      ASSERT_NEAR(t.mRotation.z, expected, 1e-3f) << "start " << start << " frame " << i;
      ASSERT_GE(t.mRotation.z, 0.0f);
      ASSERT_LT(t.mRotation.z, 360.0f);
    }
  }
}

// Placed where no wire serves: idle, hidden and out of the hit checks, without the hook, so that
// it neither falls nor moves; one log line names it.
TEST(WireTrap, WithoutAWireItStaysIdleAndHidden) {
  const std::int32_t starts[] = {0, 1, 2};
  for (std::int32_t start : starts) {
    SCOPED_TRACE(start);
    WireTrapScene scene;
    ASSERT_TRUE(scene.ok());
    const Vec away = {900.0f, 300.0f, 0.0f};
    WireTrap& t = scene.trap(away, 0.0f, 50, start, 0);
    EXPECT_TRUE(t.mWithoutWire);
    EXPECT_EQ(t.mGroundCheckHook, nullptr);
    EXPECT_NE(t.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
    EXPECT_NE(t.mHitFlags & HitActor::kHitNoCheck, 0u);
    EXPECT_EQ(t.mSpine->getCurrentNerve(), TLauncherNerveEmpty::get());
    EXPECT_NE(scene.log.find("no wire serves the wire trap"), std::string::npos) << scene.log;
    scene.hangPlayer(true);
    WireTrapScene::frames(t, 20);
    scene.hangPlayer(false);
    EXPECT_EQ(t.mPosition.x, away.x);
    EXPECT_EQ(t.mPosition.y, away.y);
    EXPECT_EQ(t.mPosition.z, away.z);
    t.setModelBaseMtx();  // no wire to roll along: harmless
  }
}

TEST(WireTrap, KillsAndTakes) {
  const struct {
    std::uint32_t message;
    bool dies;
  } cases[] = {{11, true}, {0, true}, {1, true}, {2, true}, {15, false}, {3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    WireTrapScene scene;
    ASSERT_TRUE(scene.ok());
    WireTrap& t = scene.trap(WireTrapScene::at(0.3f), 0.0f, 30, 0, 0);
    t.receiveMessage(nullptr, c.message);
    EXPECT_EQ((t.mLiveFlag & TLiveActor::LIVE_DEAD) != 0, c.dies);
    if (!c.dies) continue;
    EXPECT_EQ(t.mSpine->getCurrentNerve(), TLauncherNerveEmpty::get());
    EXPECT_NE(t.mHitFlags & HitActor::kHitNoCheck, 0u);
    const float z = t.mPosition.z;
    WireTrapScene::frames(t, 5);
    EXPECT_NEAR(t.mPosition.z, z, 1e-3f) << "it stays dead";
  }
  WireTrapScene scene;
  WireTrap& t = scene.trap(WireTrapScene::at(0.3f), 0.0f, 30, 0, 0);
  TLiveActor holder("holder");
  EXPECT_FALSE(t.receiveMessage(&holder, 7)) << "nothing to let go";
  EXPECT_TRUE(t.receiveMessage(&holder, 4));
  EXPECT_EQ(t.mTaker, &holder);
  EXPECT_NE(t.mHitFlags & HitActor::kHitNoCheck, 0u);
  EXPECT_FALSE(t.receiveMessage(scene.player, 4)) << "already taken";
  EXPECT_TRUE(t.receiveMessage(&holder, 8));
  EXPECT_EQ(t.mTaker, nullptr);
}

int wireTrapCount(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The trace names each nerve on its first frame and the turn, bump and water events, in order.
TEST(WireTrap, TraceLogsNervesAndEventsInOrder) {
  WireTrapScene scene;
  ASSERT_TRUE(scene.ok());
  WireTrap& a = scene.trap(WireTrapScene::at(0.9f), 0.0f, 50, 0, 3);
  WireTrap& b = scene.trap(WireTrapScene::at(0.2f), 0.0f, 50, 0, 3);  // going +z, toward a on its way back
  scene.player->mPosition = {0.0f, 0.0f, -400.0f};
  ::setenv("KVR_PORT_TRACE", "enemy7", 1);
  ::testing::internal::CaptureStdout();
  WireTrapScene::frames(a, 20);
  a.receiveMessage(nullptr, 15);
  a.addHit(&b);
  a.control();
  a.mHitCount = 0;
  a.receiveMessage(nullptr, 11);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  // 電線トラップ in hex.
  const std::string hex = "936490fc8367838983628376";
  const std::string order[] = {"[enemy7] f", "nerve " + hex + " slide at", "turn " + hex + " at",
                               "nerve " + hex + " end-wait", "nerve " + hex + " slide at",
                               "water-front " + hex + " at", "bump-turn " + hex + " at", "nerve " + hex + " end-wait",
                               "killed " + hex + " at"};
  std::size_t at = 0;
  for (const std::string& line : order) {
    at = out.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << out;
  }
  EXPECT_EQ(wireTrapCount(out, " turn "), 1) << out;
  EXPECT_EQ(wireTrapCount(out, " bump-turn "), 2) << "head-on: both traps turn";
  EXPECT_EQ(wireTrapCount(out, "nerve " + hex + " end-wait"), 2) << "one line a nerve, on its first frame";
  // Without the switch nothing is logged.
  ::testing::internal::CaptureStdout();
  WireTrapScene::frames(b, 5);
  EXPECT_EQ(::testing::internal::GetCapturedStdout().find("[enemy7]"), std::string::npos);
}

// The scene record: the generic enemy's, then speed x 10, start nerve, end wait and colour switch;
// a record cut inside the four values is refused with a line naming the trap, which stays dead.
TEST(WireTrap, ReadsItsSceneRecordAndRefusesAShortOne) {
  const struct {
    const char* what;
    std::uint32_t cut;
    bool refused;
  } cases[] = {{"whole", 0, false}, {"cut inside the colour switch", 2, true}, {"no values at all", 16, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WireTrapScene scene;
    ASSERT_TRUE(scene.ok());
    kvr::fixtures::EnemyBlockSpec spec;
    spec.type = "WireTrap";
    spec.name = "placed trap";
    spec.position = {0.0f, 80.0f, 100.0f};
    spec.rotation = {0.0f, 180.0f, 0.0f};
    spec.manager = "nobody";
    spec.rail = "none";
    std::vector<std::uint8_t> block = kvr::fixtures::enemy_block(spec).s32(35).s32(1).s32(9).s32(0).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
    sub.setMemory(sub.mBuffer + sub.mPosition, sub.mLength - sub.mPosition - static_cast<std::int32_t>(c.cut));
    WireTrap t("unnamed");
    ::testing::internal::CaptureStdout();
    t.load(sub);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(t.mRecordRefused, c.refused);
    EXPECT_EQ((t.mLiveFlag & TLiveActor::LIVE_DEAD) != 0, c.refused);
    if (c.refused) {
      EXPECT_NE(out.find("four values"), std::string::npos) << out;
      continue;
    }
    EXPECT_FLOAT_EQ(t.mSpeed, 3.5f);
    EXPECT_EQ(t.mStartNerve, 1);
    EXPECT_EQ(t.mEndWait, 9);
    EXPECT_EQ(t.mColour.b, 210);
    EXPECT_EQ(t.mDirection, -1.0f) << "facing -z against the wire's +z";
    EXPECT_EQ(t.mSpine->getCurrentNerve(), WireTrapNerveLoop::get());
    EXPECT_EQ(t.mGroundCheckHook, t.getWirePoint());
    const float z = t.mPosition.z;
    WireTrapScene::frames(t, 3);
    EXPECT_NEAR(t.mPosition.z - z, -3.0f * 3.5f, 1e-3f);
    EXPECT_NEAR(t.mPosition.y, WireTrapScene::at(t.getWirePoint()->getParamOf(t.mPosition)).y, 1e-3f) << "on the wire";
  }
}

TEST(WireTrap, FactoryMakesTheRealClassesNotStandIns) {
  TNameRef* manager = makeEnemyObject("WireTrapManager");
  TNameRef* trap = makeEnemyObject("WireTrap");
  EXPECT_NE(dynamic_cast<WireTrapManager*>(manager), nullptr);
  EXPECT_NE(dynamic_cast<WireTrap*>(trap), nullptr);
  EXPECT_EQ(findStandIn("WireTrap"), nullptr);
  EXPECT_EQ(findStandIn("WireTrapManager"), nullptr);
  delete trap;
  delete manager;
}

}  // namespace
