// The jump start (take-off speeds, voices, goop, sinking, riding, springy ground), the common input
// exits of the standing and running statuses, slipping off, the bounce ground's sounds and the
// players' side of actors going away, on small synthetic maps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "Player/Ruvio.h"
#include "StandIn/PlayerStandIn.h"
#include "System/Application.h"
#include "Zmath/ZMath.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/collision_map.h"
#include "tests/src/Player/player_sounds.h"
#include "tools/fixtures/map/col_writer.h"
#include "tools/fixtures/map/goop_writer.h"

namespace {

// Calls the player's status methods directly, without running a frame loop, and compares the
// speeds, status, voices, sounds and messages they leave with tables of worked cases. A JumpStage
// builds a one-floor map, sets the floor's value and probes it so that the player holds a real
// ground triangle before the method under test runs. JumpPlayer answers the lock and riding
// questions from plain fields, and MessageActor can stand as the floor's owner to show who was
// told what. The sound and call recorders are global, so the JumpStage constructor clears them,
// and the cases build fresh objects so that no count carries over.
KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;

// A player whose stage lock and riding a test chooses, recording its voices.
struct JumpPlayer : TRuvio {
  JumpPlayer() {
    // The sine table is global, so the first player made fills it and later ones find it there.
    // This lets a test run alone or in any order.
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
  }
  bool locked = false;
  bool riding = false;
  std::vector<std::uint32_t> voices;
  bool isLockedArea() const override { return locked; }
  bool isRidingTarbo() const override { return riding; }
  // Does not pass the request on to TRuvio, so the list holds the ids in the order they were asked
  // for, repeats included.
  void startVoice(std::uint32_t id) override { voices.push_back(id); }
};

// An actor that keeps the messages it gets.
struct MessageActor : TLiveActor {
  MessageActor() : TLiveActor("platform") {}
  std::vector<std::pair<const HitActor*, std::uint32_t>> messages;
  // Accepts whatever message comes. The sender is kept as a bare pointer, to be compared and not
  // followed.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override {
    messages.emplace_back(sender, message);
    return true;
  }
};

// A floor of the kind and value over the test area at height 0 (owned by `owner`), the player
// standing on it at the origin facing +z, or 500 beside it (over no ground).
struct JumpStage : CollisionMap {
  JumpPlayer p;
  // The map is built by the base class before this body runs. The value must be set and the
  // recorders cleared before place(), which probes the finished map. A null owner gives a floor
  // that nobody answers for.
  JumpStage(std::uint16_t kind, std::int16_t value, void* owner = nullptr)
      : CollisionMap([&](fx::ColFile& f) { fx::col_add_floor(f, kind, -300, -300, 300, 300, 0.0f); }, "jump.col",
                     owner) {
    body.setTriangleAttribute(value);
    standin::clearPlayerCalls();
    player_sounds::Reset();
    place({0.0f, 0.0f, 0.0f});
  }
  // Puts the player down as if it had been standing there: both positions are equal, so no
  // movement is seen, and the ground fields come from a real probe.
  void place(Vec at) {
    p.mPosition = p.mPrevPosition = at;
    p.mStatus = TRuvio::kStatusWait;
    float h;
    const TCollisionTriangle* t = nullptr;
    // The probe starts 25 above the feet, so a floor exactly at foot height is still below it.
    p.checkGroundAt(at.x, at.y + 25.0f, at.z, &h, &t);
    p.mGroundHeight = h;
    // Where the probe finds nothing, as at x = 500 beyond the floor's edge at 300, the shared
    // no-ground triangle stands in, so mGroundPoly is not left null.
    p.mGroundPoly = t != nullptr ? t : getNoGroundTriangle();
  }
};

// Goop of kind 1 over (0, 0) to (256, 256), its stamps counted per stamp kind.
struct GoopLayerStage {
  // Declared before goop, so it is destroyed after it and the table's bytes last as long as the
  // pollution object that was loaded from them.
  std::vector<std::uint8_t> table;
  std::unique_ptr<TPollution> goop;
  GoopLayerStage() {
    fx::GoopLayer layer;
    layer.kind = 1;
    table = fx::goop_table({layer});
    gApplication.mCurArea = 2;
    ::testing::internal::CaptureStdout();
    goop = std::make_unique<TPollution>("goop");
    // The result is kept and checked after the capture ends. A failure reported during the capture
    // would be swallowed with the loader's own output.
    const bool loaded = goop->loadTable(table.data(), static_cast<std::uint32_t>(table.size()));
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(loaded);
  }
  std::int32_t stamps(std::uint16_t kind) const { return goop->mRenderer.mKinds[kind].mCount; }
};

TEST(PlayerJump, StartsByCodeGroundSinkFootprintAndRiding) {
  // With the defaults: a jump at forward f takes off at f / 4 + 42 up and 0.8 f forward. Sinking
  // with s = 120 of 240: rest 0.5, factor 0.1 + 0.2 x 0.5 = 0.2, s - 240 x 0.05 x 0.5 = s - 6.
  // The rope jump: s = 1000 x 0.09 = 90 along 0x6000 (135 degrees) or 0xE000 (315 degrees).
  const float r2 = 0.70710677f;
  // The sink factor scales both speeds: halfway sunk, 47 x 0.2 = 9.4 up and 16 x 0.2 = 3.2
  // forward. The creature multiplier scales the upward speed alone: 47 x 1.5 = 70.5, with forward
  // still 16. On kinds 0x108 and 8 the upward speed is the ground value / 100, so 5000 gives 50.
  struct Case {
    const char* what;
    std::uint16_t kind;
    std::int16_t value;
    bool overNoGround;
    float drop;  // the drop ahead
    std::uint32_t code, argument;
    float forward, sink, tarboMult;
    std::int16_t footprints;
    bool riding;
    // The status the jump start returns. It can differ from the code asked for: springy ground
    // turns 0x02000880 into 0x884.
    std::uint32_t result;
    float vy, vf, sinkAfter;
    std::vector<std::uint32_t> voices;
    std::int32_t stamps;
  } cases[] = {
      {"jump at 20", 0, 0, false, 0.0f, 0x02000880, 0, 20.0f, 0.0f, 1.0f, 0, false, 0x02000880, 47.0f, 16.0f, 0.0f,
       {0x78AB}, 0},
      {"jump sunk halfway", 0, 0, false, 0.0f, 0x02000880, 0, 20.0f, 120.0f, 1.0f, 0, false, 0x02000880, 9.4f, 3.2f,
       114.0f, {0x78AB}, 0},
      // A quarter sunk, s = 60: rest 0.75, factor 0.25, s - 240 x 0.05 x 0.75 = s - 9.
      {"jump sunk a quarter", 0, 0, false, 0.0f, 0x02000880, 0, 20.0f, 60.0f, 1.0f, 0, false, 0x02000880, 11.75f,
       4.0f, 51.0f, {0x78AB}, 0},
      {"jump on kind 0x108 of value 5000", 0x108, 5000, false, 0.0f, 0x02000880, 0, 20.0f, 0.0f, 1.0f, 0, false, 0x884,
       50.0f, 16.0f, 0.0f, {}, 0},
      {"jump on kind 8 of value 4000", 8, 4000, false, 0.0f, 0x89C, 0, 20.0f, 0.0f, 1.0f, 0, false, 0x884, 40.0f, 16.0f,
       0.0f, {}, 0},
      // 30 - (-10) + 47.
      {"jump on kind 0x8009 of value 3000", 0x8009, 3000, false, 0.0f, 0x02000880, 0, 20.0f, 0.0f, 1.0f, 0, false, 0x884,
       87.0f, 16.0f, 0.0f, {0x78B9}, 0},
      {"jump over no ground, 600 deep", 0, 0, true, 600.0f, 0x02000880, 0, 20.0f, 0.0f, 1.0f, 0, false, 0x02000880, 47.0f,
       16.0f, 0.0f, {0x78A3}, 0},
      {"jump on ground, 600 deep ahead", 0, 0, false, 600.0f, 0x02000880, 0, 20.0f, 0.0f, 1.0f, 0, false, 0x02000880,
       47.0f, 16.0f, 0.0f, {0x78A3}, 0},
      {"jump over no ground, 500 deep", 0, 0, true, 500.0f, 0x02000880, 0, 20.0f, 0.0f, 1.0f, 0, false, 0x02000880, 47.0f,
       16.0f, 0.0f, {0x78AB}, 0},
      {"footprint counter 261 stamps", 0, 0, false, 0.0f, 0x02000880, 0, 0.0f, 0.0f, 1.0f, 261, false, 0x02000880, 42.0f,
       0.0f, 0.0f, {0x78AB}, 1},
      {"footprint counter 260 does not", 0, 0, false, 0.0f, 0x02000880, 0, 0.0f, 0.0f, 1.0f, 260, false, 0x02000880,
       42.0f, 0.0f, 0.0f, {0x78AB}, 0},
      {"rope jump, argument 1", 0, 0, false, 0.0f, 0x893, 1, 0.0f, 0.0f, 1.0f, 0, false, 0x893, 90.0f * r2, 90.0f * r2,
       0.0f, {0x78B9}, 0},
      {"rope jump, argument 0", 0, 0, false, 0.0f, 0x893, 0, 0.0f, 0.0f, 1.0f, 0, false, 0x893, -90.0f * r2, -90.0f * r2,
       0.0f, {0x78B9}, 0},
      {"riding, creature multiplier 1 (default)", 0, 0, false, 0.0f, 0x02000880, 0, 20.0f, 0.0f, 1.0f, 0, true,
       0x02000880, 47.0f, 16.0f, 0.0f, {0x78AB}, 0},
      {"riding, creature multiplier 1.5", 0, 0, false, 0.0f, 0x02000880, 0, 20.0f, 0.0f, 1.5f, 0, true, 0x02000880,
       70.5f, 16.0f, 0.0f, {0x78AB}, 0},
      {"back jump", 0, 0, false, 0.0f, 0x883, 0, 20.0f, 0.0f, 1.0f, 0, false, 0x883, 62.0f, -16.0f, 0.0f, {0x78B6}, 0},
      {"dash jump caps at 48", 0, 0, false, 0.0f, 0x80088A, 0, 40.0f, 0.0f, 1.0f, 0, false, 0x80088A, 0.0f, 48.0f, 0.0f,
       {0x7884}, 0},
  };
  for (const Case& c : cases) {
    // Made anew for each case so that its stamp count starts at zero, and before the stage so that
    // it outlives the player.
    GoopLayerStage goop;
    JumpStage s(c.kind, c.value);
    JumpPlayer& p = s.p;
    // x = 500 is off the floor. The other spot, (128, 128), is the middle of the goop square,
    // where a footprint stamp can land.
    if (c.overNoGround) s.place({500.0f, 0.0f, 128.0f});
    else s.place({128.0f, 0.0f, 128.0f});
    // Written directly, so a case can have a deep drop ahead while the floor under the player is
    // flat.
    p.mDropAhead = c.drop;
    // Enters the result on springy kind 0x8009 alone, where the landing speed is given back: 30 +
    // 10 + 47 = 87.
    p.mLandingSpeed = -10.0f;
    p.mForwardSpeed = c.forward;
    p.mVelocity = {0.0f, 0.0f, 0.0f};
    p.mSinkAmount = c.sink;
    p.mFootprintCounter = c.footprints;
    // The same swing is set for all cases, which also shows that codes other than 0x893 ignore it.
    p.mRopeSwing = 1000;
    p.riding = c.riding;
    p.mParams.mTarbo.mJumpTarboMult.set(c.tarboMult);
    // Lifts the player off the floor height of 0 after the probe. The two start heights checked
    // below must then come from the position, since taking them from the ground height would give
    // 0 instead of 3.
    p.mPosition.y = 3.0f;
    const float startY = p.mPosition.y;
    EXPECT_EQ(p.startJump(c.code, c.argument), c.result) << c.what;
    EXPECT_NEAR(p.mVelocity.y, c.vy, 0.05f) << c.what;
    EXPECT_NEAR(p.mForwardSpeed, c.vf, 0.05f) << c.what;
    EXPECT_NEAR(p.mSinkAmount, c.sinkAfter, 0.001f) << c.what;
    EXPECT_EQ(p.voices, c.voices) << c.what;
    EXPECT_EQ(goop.stamps(1), c.stamps) << c.what;
    EXPECT_EQ(p.mJumpStartY, startY) << c.what;
    EXPECT_EQ(p.mLastGroundY, startY) << c.what;
    EXPECT_EQ(p.mStatus, TRuvio::kStatusWait) << c.what << ": the jump start stores nothing";
    // The flag follows the returned status and not the requested code, so a 0x02000880 that
    // springy ground turned into 0x884 leaves it clear.
    EXPECT_EQ((p.mJumpFlags & 0x100) != 0, (c.result & 0x02000000) != 0) << c.what;
    // The player faces +z, so the whole horizontal speed must be in z and none in x. The sign goes
    // with it: argument 0 gives about -63.6 in both z and y.
    if (c.code == 0x893) {
      EXPECT_NEAR(p.mVelocity.x, 0.0f, 0.001f) << c.what;
      EXPECT_NEAR(p.mVelocity.z, c.vf, 0.05f) << c.what;
    }
  }
}

// The sum is held to 99 from above: 95 + 10 = 105 becomes 99. A negative speed is added to as it
// is, so -5 + 3 gives -2.
TEST(PlayerJump, AddForwardSpeedCapsAt99) {
  struct Case {
    float from, add, to;
  } cases[] = {{90.0f, 5.0f, 95.0f}, {95.0f, 10.0f, 99.0f}, {99.0f, 1.0f, 99.0f}, {-5.0f, 3.0f, -2.0f}};
  for (const Case& c : cases) {
    JumpPlayer p;
    p.mForwardSpeed = c.from;
    p.addForwardSpeed(c.add);
    EXPECT_EQ(p.mForwardSpeed, c.to) << c.from << " + " << c.add;
  }
}

// The first four cases drop one input at a time from the front, which proves the order jump, high,
// stick, slip. The refusals set a single input, so that no later one can take over and hide the
// refusal.
TEST(PlayerJump, CommonTransitionsInOrderWithTheirRefusals) {
  constexpr std::uint32_t J = TRuvio::kInJump, H = TRuvio::kInHigh, S = TRuvio::kInStick, L = TRuvio::kInSlip;
  struct Case {
    const char* what;
    std::uint32_t input, from;
    bool locked, made;
    // In the refused cases this equals the starting status.
    std::uint32_t to;
    std::vector<std::uint32_t> voices;
  } cases[] = {
      {"jump before everything", J | H | S | L, TRuvio::kStatusWait, false, true, 0x02000880, {0x78AB}},
      {"high before the stick", H | S | L, TRuvio::kStatusWait, false, true, 0x88C, {}},
      {"stick before slipping", S | L, TRuvio::kStatusWait, false, true, TRuvio::kStatusWalk, {}},
      {"slipping", L, TRuvio::kStatusWait, false, true, 0x840452, {0x78CF}},
      {"nothing", 0, TRuvio::kStatusWait, false, false, TRuvio::kStatusWait, {}},
      {"jump while jumping", J, 0x02000880, false, false, 0x02000880, {}},
      {"jump, not interruptible", J, 0x10001308, false, false, 0x10001308, {}},
      {"jump while dying", J, TRuvio::kStatusDying, false, false, TRuvio::kStatusDying, {}},
      {"jump, locked", J, TRuvio::kStatusWait, true, false, TRuvio::kStatusWait, {}},
      {"high while falling", H, 0x88C, false, false, 0x88C, {}},
      {"high, locked", H, TRuvio::kStatusWait, true, false, TRuvio::kStatusWait, {}},
      {"stick while walking", S, TRuvio::kStatusWalk, false, false, TRuvio::kStatusWalk, {}},
      {"stick while dying", S, TRuvio::kStatusDying, false, false, TRuvio::kStatusDying, {}},
      {"stick, locked", S, TRuvio::kStatusWait, true, false, TRuvio::kStatusWait, {}},
      {"slipping in the slip request", L, TRuvio::kStatusSlipRequest, false, false, TRuvio::kStatusSlipRequest, {}},
      {"slipping, not interruptible", L, 0x10001308, false, false, 0x10001308, {}},
      {"slipping, locked", L, TRuvio::kStatusWait, true, false, TRuvio::kStatusWait, {}},
  };
  for (const Case& c : cases) {
    JumpPlayer p;
    p.mInputFlags = c.input;
    p.mStatus = c.from;
    // Any value but 0 would do: it makes the reset visible when a new status is taken.
    p.mStatusPhase = 3;
    p.locked = c.locked;
    p.mStickMagnitude = 20.0f;
    // slope - facing - 0x4000 = 0x8001: the second of the pair.
    p.mSlopeDirection = static_cast<std::int16_t>(0xC001);
    p.mFacing = 0;
    EXPECT_EQ(p.checkCommonTransitions(), c.made) << c.what;
    EXPECT_EQ(p.mStatus, c.to) << c.what;
    EXPECT_EQ(p.voices, c.voices) << c.what;
    if (c.made) {
      EXPECT_EQ(p.mPrevStatus, c.from) << c.what;
      EXPECT_EQ(p.mStatusPhase, 0) << c.what;
    }
    // Taking up the walk also sets a starting speed, here 8 with the stick at 20. Going through
    // the other exits must not be judged by this value.
    if (c.to == TRuvio::kStatusWalk && c.made) {
      EXPECT_EQ(p.mForwardSpeed, 8.0f) << c.what;
    }
  }
}

// The split happens before the status change and does not depend on it, so a locked player gets
// the new facing and speed but stays in its old status.
TEST(PlayerJump, SlipOffSplitsTheVelocityAlongAndAcrossTheSlope) {
  // Facing 0, slope 0xA000: a = 0 - 0xA000 - 0x8000 = 0xE000 (-45 degrees); at forward 20, along =
  // -14.142, across = 14.142 x 0.75 = 10.607, so f = sqrt(200 + 112.5) = 17.678 along the old
  // facing, and the facing becomes 0xA000 + (the angle of (10.607, -14.142): -53.13 degrees, -9672)
  // - 0x8000 = 8192 - 9672 = -1480. The missed jump then starts at f / 4 + 42.
  struct Case {
    const char* what;
    float forward;
    bool locked;
    float f;
    std::int16_t facing;
    std::uint32_t status;
  } cases[] = {
      {"sliding down at 20", 20.0f, false, 17.678f, -1480, 0x02000885},
      {"standing: no split", 0.0f, false, 0.0f, 0, 0x02000885},
      {"at 20, locked", 20.0f, true, 17.678f, -1480, TRuvio::kStatusWait},
  };
  for (const Case& c : cases) {
    JumpPlayer p;
    p.mStatus = TRuvio::kStatusWait;
    p.locked = c.locked;
    p.mFacing = 0;
    // The yaw and the tilt start away from 0 so that their clearing shows, also in the standing
    // case where the split is skipped.
    p.mModelYaw = 0x1234;
    p.mAngleX = 0x100;
    p.mSlopeDirection = static_cast<std::int16_t>(0xA000);
    p.mForwardSpeed = c.forward;
    p.slipOff();
    EXPECT_EQ(p.mAngleX, 0) << c.what;
    EXPECT_EQ(p.mModelYaw, 0) << c.what;
    // The allowance of 12 is in angle units of 65536 to a turn, about 0.07 degrees.
    EXPECT_NEAR(p.mFacing, c.facing, 12) << c.what;
    EXPECT_EQ(p.mStatus, c.status) << c.what;
    EXPECT_NEAR(p.mForwardSpeed, c.f, 0.01f) << c.what;
    // The velocity still points along the old facing, +z, although mFacing has already turned to
    // about -1480.
    EXPECT_NEAR(p.mVelocity.x, 0.0f, 0.001f) << c.what;
    EXPECT_NEAR(p.mVelocity.z, c.f, 0.01f) << c.what;
    if (c.status == 0x02000885) {
      // The take-off uses the speed after the split: 17.678 / 4 + 42 = 46.42, where the original
      // 20 would have given 47.
      EXPECT_NEAR(p.mVelocity.y, c.f * 0.25f + 42.0f, 0.01f) << c.what;
    }
  }
}

TEST(PlayerJump, JumpFromGroundMissesWhereTheSlipSetSaysSo) {
  // Plain ground reads SlipParamNormal's mMissJump (1 by default: the missed jump).
  struct Case {
    const char* what;
    std::uint8_t missJump;
    bool locked;
    std::uint32_t from, to;
  } cases[] = {
      {"missing by default", 1, false, TRuvio::kStatusWalk, 0x02000885},
      {"jumping", 0, false, TRuvio::kStatusWalk, 0x02000880},
      {"jumping while jumping", 0, false, 0x02000880, 0x02000880},
      {"jumping, locked", 0, true, TRuvio::kStatusWalk, TRuvio::kStatusWalk},
  };
  for (const Case& c : cases) {
    JumpStage s(0, 0);
    JumpPlayer& p = s.p;
    // Must be set on the entry that plain ground of kind 0 reads. The other slip entries keep
    // their defaults.
    p.mParams.mSlip[ruvio::TPlayerParams::kSlipNormal].mMissJump.set(c.missJump);
    p.mStatus = c.from;
    p.locked = c.locked;
    p.mForwardSpeed = 20.0f;
    // The answer is 1 even when the jump is refused, so a caller cannot tell from it whether the
    // status changed.
    EXPECT_EQ(p.jumpFromGround(), 1) << c.what;
    EXPECT_EQ(p.mStatus, c.to) << c.what;
    // A refused jump leaves the status alone, so there is no previous status to check.
    if (c.to != c.from) {
      EXPECT_EQ(p.mPrevStatus, c.from) << c.what;
    }
  }
}

// The value picks the sound in three bands: below 6000, 6000 to 11999, and from 12000 up. Surface
// sound 23 (0x17 in the low bits of 0x117) overrides the band, while 22 does not. Kind 0x8007
// behaves as kind 7.
TEST(PlayerJump, BounceGroundSoundsByValueAndBounces) {
  struct Case {
    const char* what;
    std::uint16_t kind;
    std::int16_t value;
    // The previous status decides whether this counts as a landing: 0x88C does, the walk does not.
    std::uint32_t groundSound, previous;
    bool locked;
    std::uint32_t sound, status;
  } cases[] = {
      {"value 5999", 7, 5999, 0, 0x88C, false, 0x1810, 0x884},
      {"value 6000", 0x8007, 6000, 0, 0x88C, false, 0x1811, 0x884},
      {"value 11999", 7, 11999, 0, 0x88C, false, 0x1811, 0x884},
      {"value 12000", 7, 12000, 0, 0x88C, false, 0x1812, 0x884},
      {"surface sound 23", 7, 12000, 0x117, 0x88C, false, 0x180A, 0x884},
      {"surface sound 22", 7, 12000, 0x116, 0x88C, false, 0x1812, 0x884},
      {"locked: the sound, no bounce", 7, 5999, 0, 0x88C, true, 0x1810, TRuvio::kStatusWait},
      {"not landing", 7, 5999, 0, TRuvio::kStatusWalk, false, 0, TRuvio::kStatusWait},
      {"plain ground", 0, 5999, 0, 0x88C, false, 0, TRuvio::kStatusWait},
  };
  for (const Case& c : cases) {
    // Declared before the stage, so the owner is still alive when the map that refers to it is
    // torn down.
    MessageActor owner;
    JumpStage s(c.kind, c.value, &owner);
    JumpPlayer& p = s.p;
    p.mPrevStatus = c.previous;
    p.mGroundSoundCode = c.groundSound;
    p.locked = c.locked;
    p.checkBounceGround();
    EXPECT_EQ(p.mStatus, c.status) << c.what;
    // A sound of 0 marks the cases where the whole reaction must be absent: no sound, no voice and
    // no message.
    if (c.sound == 0) {
      EXPECT_EQ(player_sounds::Sounds(), 0u) << c.what;
      EXPECT_TRUE(p.voices.empty()) << c.what;
      EXPECT_TRUE(owner.messages.empty()) << c.what;
      continue;
    }
    // One sound in total and one of the expected id together mean that nothing else was played.
    EXPECT_EQ(player_sounds::Sounds(), 1u) << c.what;
    EXPECT_EQ(player_sounds::Sounds(c.sound), 1u) << c.what;
    ASSERT_EQ(owner.messages.size(), 1u) << c.what;
    EXPECT_EQ(owner.messages[0].first, &p) << c.what;
    EXPECT_EQ(owner.messages[0].second, 0u) << c.what;
    // The bounce takes the value / 100 as its upward speed, so 5999 gives 59.99. Its own voice
    // 0x78B1 follows the landing voice 0x78B9, and a locked player gets the landing voice without
    // the bounce.
    if (c.status == 0x884) {
      EXPECT_NEAR(p.mVelocity.y, static_cast<float>(c.value) * 0.01f, 0.001f) << c.what;
      EXPECT_EQ(p.voices, (std::vector<std::uint32_t>{0x78B9, 0x78B1})) << c.what;
    } else {
      EXPECT_EQ(p.voices, std::vector<std::uint32_t>{0x78B9}) << c.what;
    }
  }
}

TEST(PlayerJump, SpringyGroundOwnerGetsMessageZero) {
  MessageActor owner;
  // Here the jump start itself tells the owner, with no call to checkBounceGround().
  JumpStage s(9, 2000, &owner);
  s.p.mForwardSpeed = 0.0f;
  EXPECT_EQ(s.p.startJump(0x02000880, 0), 0x884u);
  ASSERT_EQ(owner.messages.size(), 1u);
  EXPECT_EQ(owner.messages[0].second, 0u);
}

TEST(PlayerJump, GoneActorsLeaveNoLinkAndTheStatusFallsLoggedOnce) {
  // A held actor goes: the link is cleared, the hang jump falls instead, logged once.
  {
    JumpPlayer p;
    auto* held = new TLiveActor("held");
    // Three links to one actor, so a single deletion has to clear them all.
    p.mHeldObj = held;
    p.mHolder = held;
    p.mRiddenActor = held;
    p.mStatus = 0x560;
    delete held;
    EXPECT_EQ(p.mHeldObj, nullptr);
    EXPECT_EQ(p.mHolder, nullptr);
    EXPECT_EQ(p.mRiddenActor, nullptr);
    EXPECT_TRUE(p.mActorWent);
    ::testing::internal::CaptureStderr();
    // The hang jump needs the held actor, so the start answers with the fall 0x88C instead. Like
    // other starts it stores no status, and fallForLostActor() does that next.
    EXPECT_EQ(p.startJump(0x894, 0), 0x88Cu);
    EXPECT_TRUE(p.fallForLostActor("held actor"));
    EXPECT_EQ(p.mStatus, 0x88Cu);
    // Set back so that the second call has a status to change. It still falls and returns true,
    // but adds no second line to the log.
    p.mStatus = 0x894;
    EXPECT_TRUE(p.fallForLostActor("ground owner"));
    EXPECT_EQ(p.mStatus, 0x88Cu);
    // The capture spans the three calls above, so the exact match also proves that nothing else
    // was written.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[player] held actor is gone: falling\n");
    EXPECT_FALSE(p.mActorWent);
    EXPECT_TRUE(p.voices.empty());
  }
  // The ground's owner goes: the player stands on no ground, and the triangles it leaves in the
  // map (a fixed body stays entered) have no owner for a later probe to read.
  {
    // On the heap because it has to go while the stage and its map live on.
    auto* owner = new MessageActor();
    JumpStage s(9, 2000, owner);
    // Shows that the link was there first, without which the null after the deletion would prove
    // nothing.
    EXPECT_EQ(s.p.groundOwner(), owner);
    delete owner;
    EXPECT_EQ(s.p.mGroundPoly, getNoGroundTriangle());
    EXPECT_EQ(s.p.groundOwner(), nullptr);
    EXPECT_TRUE(s.p.mActorWent);
    // Probes the map again: the floor is still found, but its triangle no longer names an owner.
    s.place({0.0f, 0.0f, 0.0f});
    ASSERT_NE(s.p.mGroundPoly, getNoGroundTriangle());
    ASSERT_EQ(s.p.groundOwner(), nullptr);
    EXPECT_EQ(s.p.startJump(0x02000880, 0), 0x884u);  // springy still, with no one to tell
  }
  // Another player's actor going leaves this one's links alone.
  {
    JumpPlayer p;
    // Declared after the player, so it goes first at the end of the block, while the player whose
    // link it clears still exists.
    TLiveActor kept("kept");
    p.mHeldObj = &kept;
    delete new TLiveActor("other");
    EXPECT_EQ(p.mHeldObj, &kept);
    EXPECT_FALSE(p.mActorWent);
  }
  // A stage's players are forgotten with its objects (its heap goes without destructors): an actor
  // going later touches none of them, and the next stage's players are all looked after again.
  {
    JumpPlayer old;
    auto* held = new TLiveActor("held");
    old.mHeldObj = held;
    // Has to come before the deletion. From here on the old player gets no notice, although the
    // object itself still exists.
    TRuvio::forgetWatchedPlayers();
    delete held;
    // Compares the pointer's value alone. The actor is gone, so the pointer must not be followed.
    EXPECT_EQ(old.mHeldObj, held) << "a forgotten player was written to";
    EXPECT_FALSE(old.mActorWent);
    ::testing::internal::CaptureStderr();
    std::vector<std::unique_ptr<JumpPlayer>> next;
    // Fifteen players are made without a word on stderr. The last one is then tested, as it would
    // be the first to miss out if places had run short.
    for (int i = 0; i < 15; ++i) next.push_back(std::make_unique<JumpPlayer>());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    auto* carried = new TLiveActor("carried");
    next.back()->mHeldObj = carried;
    delete carried;
    EXPECT_EQ(next.back()->mHeldObj, nullptr);
  }
}

}  // namespace
