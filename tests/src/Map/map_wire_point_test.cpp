// The wire hook: finding the wire of a wire volume, its direction, stepping along the sagging
// wire (full steps at the ends), the end test and the ground check that pins an actor onto it.
#include <gtest/gtest.h>

#include <cmath>

#include "Camera/CubeVolume.h"
#include "Map/objects/MapWire.h"
#include "Map/objects/MapWirePoint.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Zmath/ZMath.h"

namespace {

// Runs before any test starts, and builds the table only if another initializer hasn't already
// done so.
const bool kWirePointSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);
constexpr float kWirePointPi = 3.14159265358979f;

// Two wire volumes as the stage's wire set, for one scope: wire 0 runs 450 along z through the
// origin, 100 up (its ends at z -225 and 225); wire 1, 300 long, runs along x at z = 1000.
struct WirePointStage {
  // The initializer list saves the global wire set before the body replaces it. The body sets
  // mWireCount by hand and calls setUp on each wire itself instead of going through buildWires, so
  // wire i belongs to volume i.
  WirePointStage() : volumes("wire volumes", "table"), saved(gCubeSets[kCubeWire]) {
    volumes.mCount = 2;
    volumes.mCubes[0].mPosition = {0, 0, 0};
    volumes.mCubes[0].mRotation = {0, 0, 0};
    volumes.mCubes[0].mSize = {10, 100, 450};
    volumes.mCubes[1].mPosition = {0, 0, 1000};
    volumes.mCubes[1].mRotation = {0, 90, 0};
    volumes.mCubes[1].mSize = {10, 100, 300};
    gCubeSets[kCubeWire] = &volumes;
    manager.mWires = new TMapWire[2];
    manager.mWireCapacity = 2;
    manager.mWireCount = 2;
    // The && stops at the first wire that fails, so `ok` is true only when both are set up; the
    // tests assert it before using a hook.
    ok = manager.mWires[0].setUp(volumes.mCubes[0]) && manager.mWires[1].setUp(volumes.mCubes[1]);
  }
  // The destructor body runs before the members are destroyed, so the global stops pointing at
  // `volumes` while it still exists.
  ~WirePointStage() { gCubeSets[kCubeWire] = saved; }
  // The rest shape of wire 0 at parameter t.
  static Vec restPoint(float t) { return {0.0f, 100.0f - 50.0f * std::sin(t * kWirePointPi), -225.0f + 450.0f * t}; }
  TCubeVolumeSet volumes;
  TCubeVolumeSet* saved;
  MapWireManager manager{"wires"};
  bool ok = false;
};

// Compares component by component. A tolerance of 0 demands exact values, and a NaN component
// fails at any tolerance.
void wirePointExpectNear(const Vec& v, const Vec& w, float tolerance = 2e-3f) {
  EXPECT_NEAR(v.x, w.x, tolerance);
  EXPECT_NEAR(v.y, w.y, tolerance);
  EXPECT_NEAR(v.z, w.z, tolerance);
}

TEST(MapWirePoint, FindsTheWireOfTheVolumeHoldingThePoint) {
  WirePointStage stage;
  ASSERT_TRUE(stage.ok);
  const struct {
    const char* what;
    Vec at;
    bool found;
    std::int32_t index;
    Vec dir;
  } cases[] = {
      {"inside the first volume", {0, 50, 100}, true, 0, {0, 0, 1}},
      {"inside the second volume", {100, 50, 1000}, true, 1, {1, 0, 0}},
      {"beside both: the last direction stays", {500, 50, 0}, false, -1, {0.6f, 0, 0.8f}},
      {"above the first volume", {0, 150, 0}, false, -1, {0.6f, 0, 0.8f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMapWirePoint hook;
    // A unit direction that matches neither wire, so a miss that overwrote it, or a hit that
    // failed to set it, would show.
    hook.mWireDir = {0.6f, 0.0f, 0.8f};
    EXPECT_EQ(hook.setToWireAt(c.at), c.found);
    EXPECT_EQ(hook.mWireIndex, c.index);
    EXPECT_EQ(TMapWirePoint::hasWireAt(c.at), c.found);
    wirePointExpectNear(hook.mWireDir, c.dir, 1e-3f);
    // The conditional keeps a miss, whose index is -1, from indexing mWires.
    EXPECT_EQ(hook.getWire(), c.found ? &stage.manager.mWires[c.index] : nullptr);
  }
  // A volume whose wire the manager had no room for serves nothing.
  stage.manager.mWireCount = 1;
  // The same point found wire 1 above; only the manager's count has changed, so the index must now
  // be refused.
  TMapWirePoint unbuilt;
  EXPECT_FALSE(unbuilt.setToWireAt({100, 50, 1000}));
  EXPECT_EQ(unbuilt.mWireIndex, -1);
  stage.manager.mWireCount = 2;
  // A wire whose ends meet has no direction.
  stage.manager.mWires[0].mEnd = stage.manager.mWires[0].mStart;
  TMapWirePoint hook;
  hook.mWireDir = {0.6f, 0.0f, 0.8f};
  // The volume still holds the point, so the wire is found even though its direction comes out as
  // exactly zero rather than the seeded one.
  EXPECT_TRUE(hook.setToWireAt({0, 50, 0}));
  wirePointExpectNear(hook.mWireDir, {0, 0, 0}, 0.0f);
  // Only a positive direction leads to parameter 1; zero falls on the start's side with the
  // negatives.
  EXPECT_FLOAT_EQ(TMapWirePoint::endParamFor(0.5f), 1.0f);
  EXPECT_FLOAT_EQ(TMapWirePoint::endParamFor(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(TMapWirePoint::endParamFor(-2.0f), 0.0f);
}

TEST(MapWirePoint, StepsAlongTheSaggingWireWithFullStepsAtTheEnds) {
  WirePointStage stage;
  ASSERT_TRUE(stage.ok);
  TMapWirePoint hook;
  ASSERT_TRUE(hook.setToWireAt({0, 50, 0}));
  // A step counts hundredths of the wire's parameter: 3 from t 0.5 ends at 0.53, which is 13.5
  // along z on this 450 long wire. Where the step would pass an end, as 0.995 + 0.01 does, the
  // piece of the same length behind the point is used instead, here 0.985 to 0.995.
  const struct {
    const char* what;
    float t;
    float step;
    float from, to;  // the parameters the displacement runs between
  } cases[] = {
      {"middle, forward", 0.5f, 3.0f, 0.5f, 0.53f},
      {"middle, back", 0.5f, -2.0f, 0.5f, 0.48f},
      {"at the end, forward: the piece behind", 1.0f, 2.0f, 0.98f, 1.0f},
      {"inside the end band", 0.995f, 1.0f, 0.985f, 0.995f},
      {"at the start, back: the piece behind", 0.0f, -3.0f, 0.03f, 0.0f},
      {"at the end, back: an ordinary step", 1.0f, -1.0f, 1.0f, 0.99f},
      {"at the start, forward: an ordinary step", 0.0f, 1.0f, 0.0f, 0.01f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Vec out;
    hook.stepAlongWire(&out, WirePointStage::restPoint(c.t), c.step);
    const Vec a = WirePointStage::restPoint(c.from), b = WirePointStage::restPoint(c.to);
    wirePointExpectNear(out, {b.x - a.x, b.y - a.y, b.z - a.z});
    // The wire runs towards +z, so z and the step must share a sign; an empty displacement would
    // give 0 and fail.
    EXPECT_GT(out.z * c.step, 0.0f) << "never reversed nor empty";
  }
  Vec out;
  hook.stepAlongWire(&out, WirePointStage::restPoint(0.5f), 0.0f);
  wirePointExpectNear(out, {0, 0, 0}, 0.0f);
  // Positions and parameters back and forth.
  const float params[] = {0.0f, 0.25f, 0.75f, 1.0f};
  // For example t 0.25 is z -112.5 and about 64.6 high, since the sag there is 50 x sin(45
  // degrees).
  for (float t : params) {
    Vec p;
    hook.getPositionAt(&p, t);
    wirePointExpectNear(p, WirePointStage::restPoint(t));
    EXPECT_NEAR(hook.getParamOf(p), t, 1e-5f);
    Vec nearest;
    // The query point is off the wire in x and y on purpose: on this wire along z, only z decides
    // the answer.
    hook.getPointOnWire(&nearest, {7.0f, 3.0f, p.z});
    wirePointExpectNear(nearest, p);
  }
  Vec clamped;
  // Without the clamp, 1.7 would lie at z 540, far beyond the end at 225.
  hook.getPositionAt(&clamped, 1.7f);
  wirePointExpectNear(clamped, WirePointStage::restPoint(1.0f));
}

TEST(MapWirePoint, TellsTheEndTheDirectionLeadsTo) {
  WirePointStage stage;
  ASSERT_TRUE(stage.ok);
  TMapWirePoint hook;
  ASSERT_TRUE(hook.setToWireAt({0, 50, 0}));
  // The end bands start between 0.984 and 0.986 and between 0.014 and 0.016. The direction chooses
  // which end is tested, so 0.986 heading back is not at an end, while direction 0 tests the
  // start.
  const struct {
    float t;
    float direction;
    bool atEnd;
  } cases[] = {{0.986f, 1.0f, true},  {0.984f, 1.0f, false}, {1.0f, 1.0f, true},    {0.986f, -1.0f, false},
               {0.014f, -1.0f, true}, {0.016f, -1.0f, false}, {0.0f, -1.0f, true},  {0.0f, 1.0f, false},
               {0.0f, 0.0f, true},    {0.5f, 1.0f, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(hook.isAtWireEnd(WirePointStage::restPoint(c.t), c.direction), c.atEnd)
        << "t " << c.t << " direction " << c.direction;
  }
}

TEST(MapWirePoint, PinsTheActorOntoTheWire) {
  WirePointStage stage;
  ASSERT_TRUE(stage.ok);
  TMapWirePoint hook;
  ASSERT_TRUE(hook.setToWireAt({0, 50, 0}));
  const Vec onWire = WirePointStage::restPoint(0.5f);  // (0, 50, 0)
  // Displacement and velocity are added before the point is sought: 45 + 45 is 90 of 450, so t
  // goes from 0.5 to 0.7. Airborne tells how high that moved point was, not where the actor ends:
  // 80 - 5 = 75 is above the wire at 50, so the flag is set although the actor is still put on the
  // wire.
  const struct {
    const char* what;
    Vec position, move, velocity;
    float expectT;
    bool airborne;
  } cases[] = {
      {"resting on the wire", onWire, {0, 0, 0}, {0, 0, 0}, 0.5f, false},
      {"moving along: displacement and velocity both count", onWire, {0, 0, 45}, {0, 0, 45}, 0.7f, false},
      {"0.05 above the wire: still on it", {0, 50.04f, 0}, {0, 0, 0}, {0, 0, 0}, 0.5f, false},
      {"0.06 above the wire: airborne", {0, 50.0f, 0}, {0, 0.06f, 0}, {0, 0, 0}, 0.5f, true},
      {"falling from above onto it", {30, 80, 0}, {0, 0, 0}, {0, -5, 0}, 0.5f, true},
      {"below the wire", {0, 10, 0}, {0, 0, 0}, {0, 0, 0}, 0.5f, false},
      {"past the end: held at the end", WirePointStage::restPoint(1.0f), {0, 0, 40}, {0, 0, 0}, 1.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TLiveActor actor("rider");
    actor.mPosition = c.position;
    actor.mFrameMove = c.move;
    actor.mVelocity = c.velocity;
    actor.mLiveFlag = c.airborne ? 0u : TLiveActor::LIVE_AIRBORNE;  // the check sets the flag either way
    actor.mGroundCheckHook = &hook;
    actor.checkGroundCollision();
    actor.mGroundCheckHook = nullptr;
    EXPECT_EQ((actor.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0, c.airborne);
    const Vec w = WirePointStage::restPoint(c.expectT);
    // The correction arrives in mFrameMove, so it is added to the starting position: the actor at
    // height 10 gets a move of 40 up to reach 50.
    wirePointExpectNear({c.position.x + actor.mFrameMove.x, c.position.y + actor.mFrameMove.y, c.position.z + actor.mFrameMove.z},
               w);
    // Velocity feeds the search but must come out unchanged, even for the falling actor.
    wirePointExpectNear(actor.mVelocity, c.velocity, 0.0f);
  }
  // A wire that is no number at the point keeps the actor where it is.
  stage.manager.mWires[0].mSag = std::nanf("");
  TLiveActor actor("rider");
  actor.mPosition = {3, 60, 10};
  actor.mFrameMove = {0, 0, 5};
  hook.check(&actor);
  // The move of 5 is dropped to zero, so no NaN reaches the actor's position.
  wirePointExpectNear(actor.mFrameMove, {0, 0, 0}, 0.0f);
  EXPECT_EQ(actor.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u) << "measured against the actor's own height";
}

TEST(MapWirePoint, WithoutAWireEveryQueryIsHarmless) {
  TCubeVolumeSet* saved = gCubeSets[kCubeWire];
  gCubeSets[kCubeWire] = nullptr;
  TMapWirePoint hook;
  EXPECT_FALSE(hook.setToWireAt({0, 0, 0}));
  EXPECT_FALSE(TMapWirePoint::hasWireAt({0, 0, 0}));
  EXPECT_EQ(hook.getWire(), nullptr);
  // Starts non-zero, so the zero result proves that stepAlongWire writes its output even without a
  // wire.
  Vec out = {1, 2, 3};
  hook.stepAlongWire(&out, {0, 0, 0}, 1.0f);
  wirePointExpectNear(out, {0, 0, 0}, 0.0f);
  EXPECT_FALSE(hook.isAtWireEnd({0, 0, 0}, 1.0f));
  EXPECT_FLOAT_EQ(hook.getParamOf({0, 0, 5}), 0.0f);
  TLiveActor actor("rider");
  actor.mFrameMove = {1, 2, 3};
  hook.check(&actor);
  // With no wire at all the move is left untouched, unlike the NaN case above, which clears it.
  wirePointExpectNear(actor.mFrameMove, {1, 2, 3}, 0.0f);
  // The checks above are all EXPECT, which carry on after a failure, so this restore is reached
  // either way.
  gCubeSets[kCubeWire] = saved;
}

}  // namespace
