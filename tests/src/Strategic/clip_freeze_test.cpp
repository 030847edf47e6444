// Clipping and freezing with the game camera placed by hand: actors outside the view (with the
// sphere's radius as slack, up to the far distance) are clipped, actors in another fast-cube room
// are clipped, actors outside the camera's area are frozen.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <initializer_list>
#include <memory>

#include "Camera/PolarSubCamera.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/ActorManager.h"
#include "Strategic/ViewClip.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/SmallObjects.h"
#include "Zmath/ZMath.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "Zscene/ZSGViewObj.h"

namespace {

constexpr Vec kEye = {100.0f, 200.0f, 300.0f};

// The camera looks along +x from kEye with a 60 degree field of view and aspect 4:3: a world point
// kEye + (depth, up, right) is at view (right, up, -depth).
Vec Ahead(float depth, float up = 0.0f, float right = 0.0f) {
  return {kEye.x + depth, kEye.y + up, kEye.z + right};
}

class ClipFreezeTest : public ::testing::Test {
protected:
  void SetUp() override {
    z3dtest::resetLibraryState();  // the binary's one sine table among others
    for (TCubeVolumeSet*& set : gCubeSets) set = nullptr;
    mCamera = std::make_unique<CPolarSubCamera>("camera");
    mCamera->mFovy = 60.0f;
    mCamera->mAspect = 4.0f / 3.0f;
    mCamera->mFinalEye = kEye;
    mCamera->mFinalTarget = Ahead(1.0f);
    mCamera->mUp = {0.0f, 1.0f, 0.0f};
    mCamera->buildMatrices();
    mCamera->perform(kZSGPassViewCalc, mContext);
  }
  void TearDown() override {
    for (TCubeVolumeSet*& set : gCubeSets) set = nullptr;
    mManager.mActors = nullptr;  // the deque owns the actors; the array is ours
  }

  // A manager holding one actor per position, with the flags given.
  void place(std::initializer_list<Vec> positions, std::uint32_t flags) {
    mActorArray = std::make_unique<TLiveActor*[]>(positions.size());
    mManager.mActors = mActorArray.get();
    mManager.mCapacity = static_cast<std::uint32_t>(positions.size());
    mManager.mCount = 0;
    for (const Vec& p : positions) {
      TLiveActor& a = mActors.emplace_back("<live>");
      a.mPosition = p;
      a.mLiveFlag = flags;
      mManager.mActors[mManager.mCount++] = &a;
    }
  }
  std::uint32_t flags(std::uint32_t i) const { return mManager.mActors[i]->mLiveFlag; }

  std::unique_ptr<CPolarSubCamera> mCamera;
  TGfxContext mContext;
  LiveManager mManager{"crowd"};
  std::deque<TLiveActor> mActors;
  std::unique_ptr<TLiveActor*[]> mActorArray;
};

// Half the view's width at depth 1000 is 1000 tan 30 x 4/3 = 769.8; the right plane leans out by
// atan(0.7698), so a centre 150 beyond the edge lies 150 cos(37.6) = 118.9 from the plane: within
// the radius 200. The far plane stands at 4000: a centre at depth 4200 touches it exactly.
TEST_F(ClipFreezeTest, ActorsOutsideTheViewAreClipped) {
  const float edge = 1000.0f * std::tan(3.14159265f / 6.0f) * (4.0f / 3.0f);
  struct Case {
    const char* name;
    Vec position;
    bool clipped;
  } cases[] = {
      {"straight ahead", Ahead(1000), false},
      {"behind the eye", Ahead(-1000), true},
      {"far to the right", Ahead(1000, 0, edge + 1000), true},
      {"just beyond the right edge, within the radius", Ahead(1000, 0, edge + 150), false},
      {"just beyond the top edge, within the radius", Ahead(1000, 1000 * 0.57735f + 150), false},
      {"well below", Ahead(1000, -(1000 * 0.57735f + 400)), true},
      {"touching the far plane from beyond", Ahead(4200), false},
      {"beyond the far plane", Ahead(4201), true},
      {"beyond the camera's own far distance is not what counts", Ahead(5000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    place({c.position}, TLiveActor::LIVE_CLIP_TEST | TLiveActor::LIVE_CLIPPED * !c.clipped);
    mManager.perform(kZSGPassCalc, mContext);
    EXPECT_EQ((flags(0) & TLiveActor::LIVE_CLIPPED) != 0, c.clipped);
  }
}

TEST_F(ClipFreezeTest, ActorsOutsideTheClipTestAreNeverClippedButCanBeFrozen) {
  auto* area = new TCubeIndexedSet("area", "table");
  std::unique_ptr<TCubeIndexedSet> owner(area);
  area->mCount = 1;
  area->mCubes[0] = {Ahead(1000, -100), {0, 0, 0}, {400, 400, 400}, 0};
  area->mCurrent = 0;
  gCubeSets[kCubeArea] = area;
  place({Ahead(-1000)}, TLiveActor::LIVE_CLIPPED);
  mManager.perform(kZSGPassCalc, mContext);
  EXPECT_EQ(flags(0) & TLiveActor::LIVE_CLIPPED, 0u);
  EXPECT_NE(flags(0) & TLiveActor::LIVE_FROZEN, 0u);
}

// Area volume 0 is current; its box spans 400 upwards from 100 below the point 1000 ahead. The
// test point lies 75 above the actor: one standing 150 below kEye is inside by it, 180 below is not.
TEST_F(ClipFreezeTest, ActorsOutsideTheCurrentAreaAreFrozen) {
  auto* area = new TCubeIndexedSet("area", "table");
  std::unique_ptr<TCubeIndexedSet> owner(area);
  area->mCount = 2;
  area->mCubes[0] = {Ahead(1000, -100), {0, 0, 0}, {400, 400, 400}, 0};
  area->mCubes[1] = {Ahead(3000, -100), {0, 0, 0}, {400, 400, 400}, 0};
  gCubeSets[kCubeArea] = area;
  struct Case {
    const char* name;
    Vec position;
    std::int32_t current;
    bool frozen;
  } cases[] = {
      {"in the current area", Ahead(1000, 0), 0, false},
      {"in the current area by its raised point only", Ahead(1000, -150), 0, false},
      {"below it, raised point outside too", Ahead(1000, -180), 0, true},
      {"in another area", Ahead(3000), 0, true},
      {"that area becomes current", Ahead(3000), 1, false},
      {"in no area while the camera is in one", Ahead(2000), 0, true},
      {"in no area while the camera is in none", Ahead(2000), -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    area->mCurrent = c.current;
    place({c.position}, TLiveActor::LIVE_CLIP_TEST | TLiveActor::LIVE_FROZEN * !c.frozen);
    mManager.perform(kZSGPassCalc, mContext);
    EXPECT_EQ((flags(0) & TLiveActor::LIVE_FROZEN) != 0, c.frozen);
  }
  // With no area volumes at all nothing is frozen.
  area->mCount = 0;
  area->mCurrent = -1;
  place({Ahead(2000)}, TLiveActor::LIVE_FROZEN);
  mManager.perform(kZSGPassCalc, mContext);
  EXPECT_EQ(flags(0) & TLiveActor::LIVE_FROZEN, 0u);
  gCubeSets[kCubeArea] = nullptr;
  place({Ahead(2000)}, TLiveActor::LIVE_FROZEN);
  mManager.perform(kZSGPassCalc, mContext);
  EXPECT_EQ(flags(0) & TLiveActor::LIVE_FROZEN, 0u);
}

// Fast set A's current room is volume 0; volume 1 is another room right in front of the camera.
TEST_F(ClipFreezeTest, ActorsInAnotherFastCubeRoomAreClippedWhenTheyAskForIt) {
  auto* fast = new TCubeIndexedSet("fast", "table");
  std::unique_ptr<TCubeIndexedSet> owner(fast);
  fast->mCount = 2;
  fast->mCubes[0] = {Ahead(3000, -100), {0, 0, 0}, {400, 400, 400}, 0};
  fast->mCubes[1] = {Ahead(1000, 50), {0, 0, 0}, {400, 400, 400}, 0};
  gCubeSets[kCubeFastA] = fast;
  const std::uint32_t cull = TLiveActor::LIVE_CLIP_TEST | TLiveActor::LIVE_CUBE_CULL;
  struct Case {
    const char* name;
    Vec position;
    std::uint32_t flags;
    std::int32_t current;
    bool clipped;
  } cases[] = {
      {"in view, in the other room by its raised point", Ahead(1000), cull, 0, true},
      {"the same without cube culling", Ahead(1000), TLiveActor::LIVE_CLIP_TEST, 0, false},
      {"that room is the current one", Ahead(1000), cull, 1, false},
      {"no current room", Ahead(1000), cull, -1, false},
      // Outside every room while the camera's room is known counts as another room (outdoors).
      {"below the room: its raised point is in no room", Ahead(1000, -30), cull, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fast->mCurrent = c.current;
    place({c.position}, c.flags);
    mManager.clipActorsDefault(mContext);
    EXPECT_EQ((flags(0) & TLiveActor::LIVE_CLIPPED) != 0, c.clipped);
  }
}

}  // namespace
