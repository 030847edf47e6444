// Status changes with their refusal rules, and the status loop's hand-overs.
#include <gtest/gtest.h>

#include <string>
#include <memory>
#include <vector>

#include "Camera/CubeVolume.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"

namespace {

// A player whose stage queries and handlers a test chooses.
struct TestRuvio : TRuvio {
  // The frame's probes turn with the facing: the start-up's sine table.
  TestRuvio() {
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
  }
  bool locked = false;
  std::int32_t mode = 0;
  std::vector<std::uint32_t> voices;
  std::vector<std::uint32_t> trace;  // the status of each handler call
  // Each call hands over to the next code in the list; 0 ends the loop.
  std::vector<std::uint32_t> handOver;
  bool pingPong = false;
  bool isLockedArea() const override { return locked; }
  std::int32_t eventMode() const override { return mode; }
  void startVoice(std::uint32_t id) override { voices.push_back(id); }
  std::int32_t runGroup(std::uint32_t group) override {
    trace.push_back(mStatus);
    if (pingPong) {
      mStatus = mStatus == kStatusWait ? kStatusWalk : kStatusWait;
      return 1;
    }
    if (trace.size() <= handOver.size()) {
      mStatus = handOver[trace.size() - 1];
      return 1;
    }
    return 0;
  }
};

TEST(PlayerStatus, ChangeRefusalRules) {
  struct Case {
    const char* what;
    std::uint32_t from;
    bool locked;
    std::uint32_t code;
    bool force;
    bool made;
  } cases[] = {
      {"same status, not forced", TRuvio::kStatusWait, false, TRuvio::kStatusWait, false, false},
      {"same status, forced", TRuvio::kStatusWait, false, TRuvio::kStatusWait, true, true},
      {"not interruptible, not forced", 0x10001308, false, TRuvio::kStatusWait, false, false},
      {"not interruptible, forced", 0x10001308, false, TRuvio::kStatusWait, true, true},
      {"dying, forced", TRuvio::kStatusDying, false, TRuvio::kStatusWait, true, false},
      {"dying to dive in a locked area", TRuvio::kStatusDying, true, TRuvio::kStatusDive, true, false},
      {"locked area: dive", TRuvio::kStatusWait, true, TRuvio::kStatusDive, false, true},
      {"locked area: shine demo", TRuvio::kStatusWait, true, TRuvio::kStatusShine, false, true},
      {"locked area: carried", TRuvio::kStatusWait, true, TRuvio::kStatusCarried, false, true},
      {"locked area: jump, forced", TRuvio::kStatusWait, true, 0x02000880, true, false},
      {"locked area: walk", TRuvio::kStatusWait, true, TRuvio::kStatusWalk, false, false},
      {"open area: jump", TRuvio::kStatusWait, false, 0x02000880, false, true},
  };
  for (const Case& c : cases) {
    TestRuvio p;
    p.mStatus = c.from;
    p.locked = c.locked;
    p.mStatusPhase = 3;
    p.mStatusTimer = 4;
    p.mStatusArg = 5;
    EXPECT_EQ(p.changeStatus(c.code, 9, c.force), c.made) << c.what;
    if (c.made) {
      EXPECT_EQ(p.mStatus, c.code) << c.what;
      EXPECT_EQ(p.mPrevStatus, c.from) << c.what;
      EXPECT_EQ(p.mStatusArg, 9u) << c.what;
      EXPECT_EQ(p.mStatusPhase, 0) << c.what;
      EXPECT_EQ(p.mStatusTimer, 0) << c.what;
    } else {
      EXPECT_EQ(p.mStatus, c.from) << c.what;
      EXPECT_EQ(p.mStatusPhase, 3) << c.what;
    }
  }
}

TEST(PlayerStatus, SlipRequestBecomesThePairBySlopeWithItsVoice) {
  // diff = slope - facing - 0x4000 as u16; below 0x8001 gives 0x840453.
  struct Case {
    std::int16_t slope, facing;
    std::uint32_t code;
  } cases[] = {
      {0x4000, 0, 0x840453},                       // diff 0
      {static_cast<std::int16_t>(0xC000), 0, 0x840453},  // diff 0x8000
      {static_cast<std::int16_t>(0xC001), 0, 0x840452},  // diff 0x8001
      {0x3FFF, 0, 0x840452},                       // diff 0xFFFF
  };
  for (const Case& c : cases) {
    TestRuvio p;
    p.mStatus = TRuvio::kStatusWait;
    p.mSlopeDirection = c.slope;
    p.mFacing = c.facing;
    ASSERT_TRUE(p.changeStatus(TRuvio::kStatusSlipRequest, 0, false));
    EXPECT_EQ(p.mStatus, c.code) << c.slope;
    EXPECT_EQ(p.voices, std::vector<std::uint32_t>{0x78CF});
  }
}

TEST(PlayerStatus, WalkingRaisesTheForwardSpeedToTheStickCappedAtEight) {
  struct Case {
    float speed, magnitude, expect;
  } cases[] = {{0.0f, 5.0f, 5.0f}, {0.0f, 20.0f, 8.0f}, {9.0f, 20.0f, 9.0f}, {-1.0f, 20.0f, -1.0f}};
  for (const Case& c : cases) {
    TestRuvio p;
    p.mStatus = TRuvio::kStatusWait;
    p.mForwardSpeed = c.speed;
    p.mStickMagnitude = c.magnitude;
    ASSERT_TRUE(p.changeStatus(TRuvio::kStatusWalk, 0, false));
    EXPECT_EQ(p.mForwardSpeed, c.expect) << c.speed << " " << c.magnitude;
  }
}

TEST(PlayerStatus, LoopFollowsHandOversAndStopsAtTheEleventhCall) {
  {
    // Two handlers that keep handing over to each other: eleven calls, then the frame goes on.
    TestRuvio p;
    p.mStatus = TRuvio::kStatusWait;
    p.pingPong = true;
    p.runStatusLoop();
    EXPECT_EQ(p.trace.size(), 11u);
    EXPECT_EQ(p.mLoopPasses, 11);
  }
  {
    // A chain: each handler runs for the status the previous one left.
    TestRuvio p;
    p.mStatus = TRuvio::kStatusWait;
    p.handOver = {TRuvio::kStatusWalk, 0x02000880};
    p.runStatusLoop();
    EXPECT_EQ(p.trace, (std::vector<std::uint32_t>{TRuvio::kStatusWait, TRuvio::kStatusWalk, 0x02000880}));
  }
  {
    // Group 7 has no handler: the loop ends without a call.
    TestRuvio p;
    p.mStatus = 0x1C0;
    p.runStatusLoop();
    EXPECT_TRUE(p.trace.empty());
  }
}

TEST(PlayerStatus, ControlForcesTheTalkWaitInAnEventAndRunsTheLoopAfterInput) {
  TestRuvio p;
  p.mStatus = TRuvio::kStatusWalk;
  p.mode = 1;
  p.control();
  EXPECT_EQ(p.mPrevStatus, TRuvio::kStatusWalk);
  ASSERT_EQ(p.trace.size(), 1u);
  EXPECT_EQ(p.trace[0], TRuvio::kStatusTalk);
  // Input ran before the loop: a neutral pad leaves the player idle.
  EXPECT_EQ(p.mInputFlags, TRuvio::kInIdle);

  TestRuvio dying;
  dying.mStatus = TRuvio::kStatusDying;
  dying.mode = 1;
  dying.control();
  EXPECT_EQ(dying.mStatus, TRuvio::kStatusDying);
}

TEST(PlayerStatus, ControlRunsInputThenTheStatusLoopInOrder) {
  // The steps control overrides, each noting itself; the handler notes the input flags it sees.
  struct Tracing : TestRuvio {
    std::vector<std::string> calls;
    void readController() override {
      calls.push_back("readController");
      TestRuvio::readController();
    }
    std::int32_t runGroup(std::uint32_t group) override {
      calls.push_back("handler " + std::to_string(group) + (mInputFlags == kInIdle ? " idle" : " busy"));
      return 0;
    }
  } p;
  p.mStatus = TRuvio::kStatusWait;
  p.mFacing = 0x100;
  p.mPosition = {1, 2, 3};
  p.mDisplayFlags |= 0x8;
  p.mInputFlags = 0xFFFF;  // cleared before the pad is read
  p.control();
  EXPECT_EQ(p.calls, (std::vector<std::string>{"readController", "handler 0 idle"}));
  EXPECT_EQ(p.mPrevFacing, 0x100);
  EXPECT_EQ(p.mPrevPosition.y, 2.0f);
  EXPECT_EQ(p.mDisplayFlags & 0x8, 0u);
}

TEST(PlayerStatus, CannotBeInterrupted) {
  TestRuvio p;
  p.mStatus = TRuvio::kStatusWait;
  EXPECT_FALSE(p.cannotBeInterrupted());
  p.mode = 3;
  EXPECT_TRUE(p.cannotBeInterrupted());
  p.mode = 5;
  EXPECT_FALSE(p.cannotBeInterrupted());
  p.mStatus = 0x89C;
  EXPECT_TRUE(p.cannotBeInterrupted());
  p.mStatus = TRuvio::kStatusWait;
  p.mDamageFlash = 1;
  EXPECT_TRUE(p.cannotBeInterrupted());
}

TEST(PlayerStatus, FreezeHoldsControlAndThenGuardsAgainstANewFreeze) {
  struct Counting : TestRuvio {
    int controls = 0;
    void control() override { ++controls; }
  } p;
  TGfxContext context;
  p.mFreezeTimer = 2;
  p.perform(0x1, context);
  EXPECT_EQ(p.controls, 0);
  EXPECT_EQ(p.mNoFreezeTimer, 0);
  p.perform(0x1, context);  // the freeze ends in this pass: control runs again at once
  EXPECT_EQ(p.controls, 1);
  // Set as the freeze ends, and counted down in the same pass.
  EXPECT_EQ(p.mNoFreezeTimer, p.mParams.mRuvio.mNoFreezeTime.get() - 1);
  p.perform(0x1, context);
  EXPECT_EQ(p.controls, 2);
  EXPECT_EQ(p.mNoFreezeTimer, p.mParams.mRuvio.mNoFreezeTime.get() - 2);
  // Other passes run no control; a held player performs nothing.
  p.perform(0x4, context);
  EXPECT_EQ(p.controls, 2);
  p.mFlags |= 0x200000;
  p.perform(0x1, context);
  EXPECT_EQ(p.controls, 2);
}

TEST(PlayerStatus, TheCubeSetsFollowThePointAboveTheFeetEvenWhileFrozen) {
  // One box with its floor at 0 and its top at 100: the point 75 above the feet is inside for
  // feet from -75 to 25.
  std::unique_ptr<TCubeIndexedSet> sets[4];
  const std::uint32_t kinds[4] = {kCubeArea, kCubeFastA, kCubeFastB, kCubeFastC};
  for (int i = 0; i < 4; ++i) {
    sets[i] = std::make_unique<TCubeIndexedSet>("cubes", "table");
    sets[i]->mCount = 1;
    sets[i]->mCubes[0] = {{0, 0, 0}, {0, 0, 0}, {400, 100, 400}, 0x80, 0};
    gCubeSets[kinds[i]] = sets[i].get();
  }
  struct Case {
    float y;
    std::int16_t freeze;
    std::int32_t cube;
  } cases[] = {{-50, 0, 0}, {20, 0, 0}, {30, 0, -1}, {-80, 0, -1}, {-50, 5, 0}, {30, 5, -1}};
  TGfxContext context;
  for (const Case& c : cases) {
    TestRuvio p;
    gPlayerCurrent = gPlayer = &p;
    p.mPosition = {0, c.y, 0};
    p.mFreezeTimer = c.freeze;
    p.perform(0x1, context);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sets[i]->mCurrent, c.cube) << c.y << " set " << i;
    TestRuvio other;  // not the current player: the sets keep what they hold
    other.mPosition = {0, 5000, 0};
    other.perform(0x1, context);
    EXPECT_EQ(sets[0]->mCurrent, c.cube) << c.y;
    clearPlayerGlobals();
  }
  for (std::uint32_t kind : kinds) gCubeSets[kind] = nullptr;
}

}  // namespace
