// The free functions on the current player, warps and the start placement.
#include <gtest/gtest.h>

#include "Camera/CameraHero.h"
#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "StandIn/AutomationGame.h"
#include "Strategic/liveactor/LiveActor.h"
#include "port/automation.h"

namespace {

// Makes its own player the current one by setting both globals that the free functions work
// through. The destructor body runs before the member is destroyed, so the globals are cleared
// while the player still exists and no pointer to this stack object reaches the next test. A test
// that never names the fixture's player again still needs the object in scope.
struct CurrentPlayer {
  TRuvio player;
  CurrentPlayer() { gPlayerCurrent = gPlayer = &player; }
  ~CurrentPlayer() { clearPlayerGlobals(); }
};

TEST(PlayerAccess, NoCurrentPlayerAnswersDefaults) {
  clearPlayerGlobals();
  EXPECT_EQ(currentPlayerPosition(), nullptr);
  EXPECT_EQ(getPlayerStatus(), 0u);
  EXPECT_EQ(getPlayerHealth(), 0);
  EXPECT_FALSE(isPlayerAirborne());
  EXPECT_FALSE(isPlayerInWater());
  EXPECT_FALSE(isPlayerOnGround());
  // The two polygon queries answer differently without a player: the ground query gives the shared
  // no-ground triangle, the wall query gives null. A caller has to test each in its own way.
  EXPECT_EQ(getPlayerGroundHeight(), -32767.0f);
  EXPECT_EQ(getPlayerGroundPolygon(), getNoGroundTriangle());
  EXPECT_EQ(getPlayerWallPolygon(), nullptr);
  EXPECT_EQ(getPlayerWaterGun(), nullptr);
  EXPECT_FALSE(isPlayerOnWire());
  EXPECT_FALSE(isPlayerDashReady());
  EXPECT_FALSE(isPlayerInStatus1320());
  EXPECT_FALSE(sendPlayerMessage(nullptr, 4));
  EXPECT_EQ(launchPlayer(Vec{1, 0, 0}, 10.0f), 0);
  EXPECT_FALSE(setPlayerPosition(Vec{1, 2, 3}));
  warpPlayer(Vec{1, 2, 3}, 90.0f);  // nothing to warp
  movePlayerBy(Vec{1, 2, 3});
  pushPlayerIfInWater(Vec{1, 2, 3});
  // Checked after the warp and the moves above, so these calls must not have set up a camera
  // record or the field pointers either.
  EXPECT_EQ(gpCameraHero, nullptr);
  EXPECT_EQ(gPlayerPosition, nullptr);
  EXPECT_EQ(gPlayerGroundTriangle, nullptr);
}

TEST(PlayerAccess, WarpSetsFacingAndTheStandingWait) {
  // Degrees become a 16-bit angle, 65536 to the full turn: 90 x 65536 / 360 = 0x4000, and 1 degree
  // is 182.04, cut to 182. A half turn either way lands on the same value, 0x8000, which is
  // negative as a signed 16-bit number.
  struct Case {
    float yaw;
    std::int16_t facing;
  } cases[] = {{90.0f, 0x4000}, {180.0f, static_cast<std::int16_t>(0x8000)}, {1.0f, 182}, {-180.0f, static_cast<std::int16_t>(0x8000)}};
  for (const Case& c : cases) {
    CurrentPlayer s;
    s.player.mStatus = 0x10001308;  // not interruptible: the warp changes it all the same
    // Set to a nonzero phase so that the reset to 0 by the status change shows.
    s.player.mStatusPhase = 2;
    warpPlayer(Vec{100, 50, -20}, c.yaw);
    EXPECT_EQ(s.player.mFacing, c.facing) << c.yaw;
    EXPECT_EQ(s.player.mModelYaw, c.facing) << c.yaw;
    EXPECT_EQ(s.player.mStatus, TRuvio::kStatusWait);
    EXPECT_EQ(s.player.mPrevStatus, 0x10001308u);
    EXPECT_EQ(s.player.mStatusPhase, 0);
    EXPECT_EQ(s.player.mPosition.x, 100.0f);
    EXPECT_EQ(currentPlayerPosition(), &s.player.mPosition);
  }
  // The dying status is the exception: a warp does not bring the player back to the standing wait.
  CurrentPlayer dying;
  dying.player.mStatus = TRuvio::kStatusDying;
  warpPlayer(Vec{0, 0, 0}, 90.0f);
  EXPECT_EQ(dying.player.mStatus, TRuvio::kStatusDying);
}

TEST(PlayerAccess, WarpShiftsTheRememberedPoints) {
  CurrentPlayer s;
  // The shift is the target less the position held before the warp, 110 - 10 = 100 on x. The
  // remembered points therefore become 0 + 100 and 5 + 100, keeping their offsets from the player.
  s.player.mPosition = {10, 20, 30};
  s.player.mSafePosition = {0, 0, 0};
  s.player.mPrevPosition = {5, 5, 5};
  s.player.warpTo(Vec{110, 20, 30}, 0.0f);
  EXPECT_EQ(s.player.mSafePosition.x, 100.0f);
  EXPECT_EQ(s.player.mPrevPosition.x, 105.0f);
}

TEST(PlayerAccess, StartPlacesThePlayerAndFillsTheCameraRecord) {
  CurrentPlayer s;
  EXPECT_EQ(s.player.mStatus, TRuvio::kStatusPlaced);
  const float point[3] = {300, 40, -700};
  s.player.setStartPosition(point, 90.0f);
  EXPECT_EQ(getPlayerStatus(), TRuvio::kStatusWait);
  // Placing the player has to create the camera record; the assert stops the test before the reads
  // below would go through null.
  ASSERT_NE(gpCameraHero, nullptr);
  EXPECT_EQ(gpCameraHero->mPosition.x, 300.0f);
  EXPECT_EQ(gpCameraHero->mPosition.z, -700.0f);
  EXPECT_EQ(gpCameraHero->mFacing, 0x4000);
  EXPECT_EQ(gpCameraHero->mStatus, TRuvio::kStatusWait);
  // The stage's end lets go of both.
  clearPlayerGlobals();
  EXPECT_EQ(gpCameraHero, nullptr);
  EXPECT_EQ(gPlayerCurrent, nullptr);
}

TEST(PlayerAccess, FieldPointersFollowTheLoadedPlayer) {
  CurrentPlayer s;
  s.player.initValues();
  refreshPlayerGlobals();
  // Written after the refresh on purpose: the globals point at the player's fields, so later
  // changes must show through them without another refresh.
  s.player.mPosition = {7, 8, 9};
  s.player.mFacing = 0x1234;
  s.player.mVelocity.y = -3.0f;
  s.player.mFlags = 0x40;
  ASSERT_NE(gPlayerPosition, nullptr);
  EXPECT_EQ(gPlayerPosition->z, 9.0f);
  EXPECT_EQ(*gPlayerFacing, 0x1234);
  EXPECT_EQ(*gPlayerVelocityY, -3.0f);
  EXPECT_EQ(*gPlayerStateFlags, 0x40u);
  EXPECT_EQ(*gPlayerThrowPower, 2.0f);
  // The field itself holds a triangle pointer, so one dereference of the global gives the
  // triangle's address.
  EXPECT_EQ(*gPlayerGroundTriangle, getNoGroundTriangle());
  EXPECT_EQ(getPlayerGravity(), s.player.mParams.mJump.mGravity.get());
  EXPECT_EQ(getPlayerDamageRadius(), 42.0f) << "set up by the hit data after loading";
}

TEST(PlayerAccess, LaunchFacesAwayFromTheDirection) {
  // The direction is normalised before the factor is applied: {0, 0, 2} with 10 gives 10, not 20,
  // and {0, 3, 4} with 5 gives 4 across and 3 up. The facing is the direction's heading plus a
  // half turn, 0x4000 + 0x8000 = 0xC000 for +x. The forward speed is negative because the player
  // flies backwards, along the direction. A zero direction puts the whole factor into the vertical
  // speed.
  struct Case {
    Vec d;
    float factor;
    std::int16_t facing;
    float forward, vertical;
  } cases[] = {
      {{0, 0, 0}, 10, static_cast<std::int16_t>(0x8000), 0, 10},  // straight up
      {{1, 0, 0}, 10, static_cast<std::int16_t>(0xC000), -10, 0},  // along +x: facing -x
      {{0, 0, 2}, 10, static_cast<std::int16_t>(0x8000), -10, 0},
      {{0, 3, 4}, 5, static_cast<std::int16_t>(0x8000), -4, 3},   // 0.8 across, 0.6 up
  };
  for (const Case& c : cases) {
    CurrentPlayer s;
    s.player.initValues();
    EXPECT_EQ(launchPlayer(c.d, c.factor), c.facing) << c.d.x << " " << c.d.y << " " << c.d.z;
    EXPECT_EQ(s.player.mFacing, c.facing);
    EXPECT_EQ(s.player.mModelYaw, c.facing);
    EXPECT_NEAR(s.player.mForwardSpeed, c.forward, 1e-5f);
    EXPECT_NEAR(s.player.mVelocity.y, c.vertical, 1e-5f);
  }
}

TEST(PlayerAccess, PushesMoveThePositionAlone) {
  // 0x24D5 counts as in water and the standing wait does not, so only the second pass is moved by
  // the water push.
  for (std::uint32_t status : {static_cast<std::uint32_t>(TRuvio::kStatusWait), 0x24D5u}) {
    CurrentPlayer s;
    s.player.mStatus = status;
    s.player.mPosition = s.player.mPrevPosition = {0, 0, 0};
    pushPlayerIfInWater(Vec{10, 0, 0});
    EXPECT_EQ(s.player.mPosition.x, status == 0x24D5u ? 10.0f : 0.0f) << std::hex << status;
    movePlayerBy(Vec{0, 5, 0});
    EXPECT_EQ(s.player.mPosition.y, 5.0f);
    EXPECT_EQ(s.player.mPrevPosition.y, 0.0f);
    // From y 5 to 100 is a shift of 95, which the previous position takes on as well: 0 + 95.
    EXPECT_TRUE(setPlayerPosition(Vec{0, 100, 0}));
    EXPECT_EQ(s.player.mPrevPosition.y, 95.0f) << "a move request shifts the remembered points";
  }
}

TEST(PlayerAccess, StatusQueries) {
  CurrentPlayer s;
  s.player.mGroundHeight = 100.0f;
  // Air and water come from the status, the ground answer from the height alone: 4 above the
  // ground still counts, 4.5 does not, and below it does too. The answers are independent, so the
  // second row is in water and on the ground at once, and the third is neither airborne nor on the
  // ground.
  struct Case {
    std::uint32_t status;
    float y;
    bool air, water, ground;
  } cases[] = {{0x02000880, 200.0f, true, false, false},
               {0x24D5, 104.0f, false, true, true},
               {TRuvio::kStatusWait, 104.5f, false, false, false},
               {TRuvio::kStatusWait, 50.0f, false, false, true}};
  for (const Case& c : cases) {
    s.player.mStatus = c.status;
    s.player.mPosition.y = c.y;
    EXPECT_EQ(isPlayerAirborne(), c.air) << std::hex << c.status;
    EXPECT_EQ(isPlayerInWater(), c.water) << std::hex << c.status;
    EXPECT_EQ(isPlayerOnGround(), c.ground) << c.y;
  }
}

// The tools' view is the real current player's: every field read from it, its air filled from
// its own maximum, and nothing seen or changed without a player.
TEST(PlayerAccess, AutomationSeesTheCurrentPlayer) {
  port::automation::GameState& game = automationGameState();
  port::automation::Player seen;
  clearPlayerGlobals();
  EXPECT_FALSE(game.player(&seen));
  game.fill_air();
  game.set_water(10.0f);
  game.change_nozzle(4);  // nothing to change: no crash
  CurrentPlayer s;
  s.player.mPosition = {1, 2, 3};
  s.player.mFacing = 0x1234;
  s.player.mFlags = TRuvio::kFlagBackpack;
  s.player.mStatus = TRuvio::kStatusWalk;
  s.player.mVelocity = {0.0f, -7.5f, 0.0f};
  s.player.mForwardSpeed = 12.25f;
  s.player.mWaterGun.getCurrentNozzle()->mElevation = -450;
  TLiveActor held("held");
  s.player.mHeldObj = &held;
  // Well below the maximum, so that filling the air makes a visible change.
  s.player.mAir = 10.0f;
  s.player.mAirMax = 600.0f;
  ASSERT_TRUE(game.player(&seen));
  EXPECT_EQ(seen.pos.x, 1.0f);
  EXPECT_EQ(seen.pos.y, 2.0f);
  EXPECT_EQ(seen.pos.z, 3.0f);
  EXPECT_EQ(seen.facing, 0x1234);
  EXPECT_EQ(seen.status, TRuvio::kStatusWalk);
  EXPECT_EQ(seen.vertical_speed, -7.5f);
  EXPECT_EQ(seen.forward_speed, 12.25f);
  EXPECT_TRUE(seen.has_backpack);
  EXPECT_TRUE(seen.holding);
  EXPECT_EQ(seen.nozzle_pitch, -450.0f);
  EXPECT_FALSE(seen.on_turret) << "no turret is ridden yet";
  game.fill_air();
  EXPECT_EQ(s.player.mAir, 600.0f);
  // The held actor is declared after the fixture and destroyed before it, so the player lets go of
  // it here.
  s.player.mHeldObj = nullptr;
  s.player.mFlags = 0;
  // Asked again because the view is filled by each call and does not follow the player in between.
  ASSERT_TRUE(game.player(&seen));
  EXPECT_FALSE(seen.holding);
  EXPECT_FALSE(seen.has_backpack);
}

// Headings measured from +z toward +x; a wall's normal points away from the wall.
TEST(PlayerAccess, WallHeadingIsTheWallNormalsHeadingElseTheFacing) {
  struct Case {
    float nx, nz;
    std::int16_t heading;
  } cases[] = {{0.0f, 1.0f, 0}, {1.0f, 0.0f, 0x4000}, {0.0f, -1.0f, static_cast<std::int16_t>(0x8000)},
               {-1.0f, 0.0f, -0x4000}, {0.70710678f, 0.70710678f, 0x2000}};
  for (const Case& c : cases) {
    TRuvio player;
    // A facing that no case expects, so an answer taken from the facing instead of the wall would
    // fail.
    player.mFacing = 0x1234;
    TCollisionTriangle wall;
    wall.mNormal = {c.nx, 0.0f, c.nz};
    player.mWallPoly = &wall;
    EXPECT_EQ(player.getWallHeading(), c.heading) << c.nx << "," << c.nz;
    EXPECT_EQ(TRuvio::getWallHeading(wall), c.heading) << c.nx << "," << c.nz;
  }
  // This player was given no wall polygon, so the heading falls back to its facing.
  TRuvio player;
  player.mFacing = 0x1234;
  EXPECT_EQ(player.getWallHeading(), 0x1234);
}

}  // namespace
