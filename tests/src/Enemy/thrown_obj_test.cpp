// The thrown-object base over a synthetic map (a floor, a ledge of a chosen ground kind and a
// wall): growth in flight, touches of the player, the owner and others, the wall in the same
// frame, the talk hold, landing, and the ground and bounds that end it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/ThrownObjBase.h"
#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "System/RuvDirector.h"
#include "tests/src/Enemy/recording_player.h"
#include "tests/src/MapObj/mapobj_stage.h"

namespace {

using mapobj_test::Stage;

// A thrown object that counts its wall hits and its view-only performs.
class TestThrown : public TThrownObjBase {
public:
  TestThrown() : TThrownObjBase("thrown") { HitActor::setupHit(0x10000040, 5, 0x80000000u, 30.0f, 50.0f, 30.0f, 50.0f); }
  void onWallHit(const TCollisionTriangle* wall) override {
    ++mWallHits;
    TThrownObjBase::onWallHit(wall);
  }
  void performView(std::uint32_t, TGfxContext&) override { ++mViews; }
  // Held, then thrown from `at` with `velocity`.
  void throwFrom(const Vec& at, const Vec& velocity) {
    mPosition = at;
    hold();
    mState = kFirstFlight;
    mVelocity = velocity;
    mLiveFlag &= ~LIVE_DEAD;
  }
  void frame(std::uint32_t pass = 0x1) {
    TGfxContext* none = nullptr;
    perform(pass, *none);
  }
  int mWallHits = 0;
  int mViews = 0;
};

// The director whose event mode the talk hold reads; one for the program, left in normal play.
TRuvDirector& director() {
  static TRuvDirector* const d = new TRuvDirector();
  return *d;
}

struct PlayerScope {
  PlayerScope() { gPlayerCurrent = gPlayer = &player; }
  ~PlayerScope() { gPlayerCurrent = gPlayer = nullptr; }
  RecordingPlayer player;
};

// From 0.01 the scale doubles each frame of flight while below the grow-to scale: one frame shows
// 1.28, the next 1.0.
TEST(ThrownObjBase, GrowsByDoublingToItsFullScale) {
  Stage stage(true);
  ASSERT_TRUE(stage.mapReady());
  TestThrown t;
  t.throwFrom({0.0f, 1000.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  EXPECT_EQ(t.mScale.x, 0.01f);
  const float expected[] = {0.02f, 0.04f, 0.08f, 0.16f, 0.32f, 0.64f, 1.28f, 1.0f, 1.0f, 1.0f};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    t.frame();
    EXPECT_FLOAT_EQ(t.mScale.x, expected[i]) << "frame " << i + 1;
    EXPECT_EQ(t.mScale.y, t.mScale.x);
    EXPECT_EQ(t.mScale.z, t.mScale.x);
    ASSERT_EQ(t.mState, TThrownObjBase::kFirstFlight) << "still in the air";
  }
  // A grow-to scale of 3 passes it at 5.12 from 0.01, and stays there the frame after.
  t.throwFrom({0.0f, 1000.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  t.mGrowToScale = 3.0f;
  for (int i = 0; i < 9; ++i) t.frame();
  EXPECT_FLOAT_EQ(t.mScale.x, 5.12f);
  t.frame();
  EXPECT_FLOAT_EQ(t.mScale.x, 3.0f);
}

// Every entry of the hit list is visited: the player gets message 14, the owner is passed over,
// anything else ends the object.
TEST(ThrownObjBase, TouchesHurtThePlayerAndAnythingButTheOwnerEndsIt) {
  Stage stage(true);
  PlayerScope scope;
  TGenericEnemy owner("owner");
  HitActor other("other");
  other.mActorKind = 0x40000010;
  enum Who { kPlayer, kOwner, kOther };
  struct Case {
    std::vector<Who> touching;
    int messages14;
    bool ended;
  } const cases[] = {
      {{}, 0, false},
      {{kPlayer}, 1, false},
      {{kOwner}, 0, false},
      {{kOther}, 0, true},
      {{kPlayer, kOther}, 1, true},
      {{kOther, kPlayer}, 1, true},
      {{kOwner, kPlayer, kOwner}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.touching.size() << " touching, ended " << c.ended);
    TestThrown t;
    t.mOwner = &owner;
    t.throwFrom({0.0f, 1000.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    for (const Who w : c.touching)
      t.addHit(w == kPlayer ? static_cast<HitActor*>(&scope.player) : w == kOwner ? static_cast<HitActor*>(&owner) : &other);
    scope.player.clearMessages();
    t.frame();
    EXPECT_EQ(scope.player.mMessages, std::vector<std::uint32_t>(c.messages14, 14u));
    EXPECT_EQ((t.mLiveFlag & TLiveActor::LIVE_DEAD) != 0, c.ended);
    EXPECT_EQ(t.mState, c.ended ? TThrownObjBase::kIdle : TThrownObjBase::kFirstFlight);
  }
}

// Touching the player while flying into the wall: the player is hurt and the wall handler still
// runs (the flight ends as a landing, not a death).
TEST(ThrownObjBase, ThePlayerAndAWallInOneFrame) {
  Stage stage(true);
  ASSERT_TRUE(stage.mapReady());
  PlayerScope scope;
  struct Case {
    float x;
    bool player;
    int wallHits;
  } const cases[] = {{-960.0f, true, 1}, {-960.0f, false, 1}, {-500.0f, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.x << (c.player ? " with" : " without") << " the player");
    TestThrown t;
    t.throwFrom({c.x, 500.0f, 0.0f}, {-5.0f, 0.0f, 0.0f});
    if (c.player) t.addHit(&scope.player);
    scope.player.clearMessages();
    t.frame();
    EXPECT_EQ(scope.player.mMessages.size(), c.player ? 1u : 0u);
    EXPECT_EQ(t.mWallHits, c.wallHits);
    EXPECT_EQ(t.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
    EXPECT_EQ(t.mState, c.wallHits != 0 ? TThrownObjBase::kIdle : TThrownObjBase::kFirstFlight);
    EXPECT_EQ((t.mHitFlags & HitActor::kHitNoCheck) != 0, c.wallHits != 0);
  }
}

// Talks (event modes 1 and 2) hold a flying object in the air, drawn where it is; other modes
// leave it moving. An idle object is neither moved nor drawn.
TEST(ThrownObjBase, ATalkHoldsItInTheAirDrawn) {
  Stage stage(true);
  struct Case {
    std::uint8_t mode;
    bool held;
  } const cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    director().mDemoState = c.mode;
    TestThrown t;
    t.throwFrom({0.0f, 1000.0f, 0.0f}, {2.0f, 0.0f, 0.0f});
    for (int i = 0; i < 3; ++i) t.frame(0x203);
    EXPECT_EQ(t.mViews, c.held ? 3 : 0);
    EXPECT_EQ(t.mPosition.x, c.held ? 0.0f : 6.0f);
    EXPECT_EQ(t.mPosition.y < 1000.0f, !c.held);
    EXPECT_FLOAT_EQ(t.mScale.x, c.held ? 0.01f : 0.08f);
    // Idle: nothing, in a talk or not.
    t.mState = TThrownObjBase::kIdle;
    const Vec before = t.mPosition;
    t.frame(0x203);
    EXPECT_EQ(t.mViews, c.held ? 3 : 0);
    EXPECT_EQ(t.mPosition.y, before.y);
  }
  director().mDemoState = 0;
}

// Falling onto ground of kind 0x104, 0x105 or 0x4104 ends it inside the map; other ground is a
// landing. Outside the map's bounds it ends too. A hidden owner goes with it, marked to drop no
// random item.
TEST(ThrownObjBase, KillingGroundAndTheBoundsEndIt) {
  struct Case {
    const char* what;
    std::uint16_t ledgeKind;
    Vec from;
    bool ownerHidden;
    bool ended;
  } const cases[] = {
      {"plain ledge", 0, {1200.0f, 320.0f, 0.0f}, true, false},
      {"ledge 0x104", 0x104, {1200.0f, 320.0f, 0.0f}, false, true},
      {"ledge 0x104, hidden owner", 0x104, {1200.0f, 320.0f, 0.0f}, true, true},
      {"ledge 0x105", 0x105, {1200.0f, 320.0f, 0.0f}, false, true},
      {"ledge 0x4104", 0x4104, {1200.0f, 320.0f, 0.0f}, false, true},
      {"the floor beside a 0x104 ledge", 0x104, {0.0f, 20.0f, 0.0f}, true, false},
      {"outside the bounds", 0, {6000.0f, 20.0f, 0.0f}, true, true},
  };
  const std::uint32_t noRandomItem = TGenericEnemy::regionalLiveFlag(0x40000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stage stage(true, 300.0f, {}, c.ledgeKind);
    ASSERT_TRUE(stage.mapReady());
    TGenericEnemy owner("owner");
    owner.mLiveFlag = c.ownerHidden ? static_cast<std::uint32_t>(TLiveActor::LIVE_HIDDEN) : 0u;
    TestThrown t;
    t.mOwner = &owner;
    t.throwFrom(c.from, {0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 40 && t.mState != TThrownObjBase::kIdle; ++i) t.frame();
    ASSERT_EQ(t.mState, TThrownObjBase::kIdle) << "it came down";
    EXPECT_EQ((t.mLiveFlag & TLiveActor::LIVE_DEAD) != 0, c.ended);
    const bool ownerKilled = c.ended && c.ownerHidden;
    EXPECT_EQ((owner.mLiveFlag & TLiveActor::LIVE_DEAD) != 0, ownerKilled);
    EXPECT_EQ((owner.mLiveFlag & noRandomItem) != 0, ownerKilled);
    if (!c.ended) {
      // A landing: settled on the ground, the ground no longer probed, no more hits.
      EXPECT_TRUE(t.mGroundFrozen);
      EXPECT_EQ(t.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
      EXPECT_NE(t.mHitFlags & HitActor::kHitNoCheck, 0u);
      EXPECT_EQ(t.mVelocity.y, 0.0f);
    }
  }
}

}  // namespace
