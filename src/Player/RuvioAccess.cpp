// The free functions on the current player.
#include "Player/RuvioAccess.h"

#include "Camera/CameraHero.h"
#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Strategic/MathHelpers.h"

// Gives the rest of the game access to the current player through two sets of globals and a layer
// of free functions. refreshPlayerGlobals copies gPlayerCurrent to gPlayer and aims the field
// pointers into that object, so it has to run again whenever gPlayerCurrent changes;
// clearPlayerGlobals undoes this and resets the camera record. Most functions read gPlayerCurrent
// directly and test it for null first, so they work without a refresh, while getPlayerActor
// returns the cached gPlayer.
Vec* gPlayerPosition = nullptr;
std::int16_t* gPlayerAngleX = nullptr;
std::int16_t* gPlayerFacing = nullptr;
std::int16_t* gPlayerAngleZ = nullptr;
float* gPlayerVelocityX = nullptr;
float* gPlayerVelocityY = nullptr;
float* gPlayerVelocityZ = nullptr;
std::int16_t* gPlayerAreaCode = nullptr;
std::uint32_t* gPlayerStateFlags = nullptr;
const float* gPlayerThrowPower = nullptr;
const TCollisionTriangle** gPlayerGroundTriangle = nullptr;

namespace {

// Each pointer is the address of a member inside the player, so later changes to the fields show
// through without another call. A null player nulls the whole set, which keeps no address into a
// player that has gone.
void pointFieldsAt(TRuvio* p) {
  gPlayerPosition = p != nullptr ? &p->mPosition : nullptr;
  gPlayerAngleX = p != nullptr ? &p->mAngleX : nullptr;
  gPlayerFacing = p != nullptr ? &p->mFacing : nullptr;
  gPlayerAngleZ = p != nullptr ? &p->mAngleZ : nullptr;
  gPlayerVelocityX = p != nullptr ? &p->mVelocity.x : nullptr;
  gPlayerVelocityY = p != nullptr ? &p->mVelocity.y : nullptr;
  gPlayerVelocityZ = p != nullptr ? &p->mVelocity.z : nullptr;
  gPlayerAreaCode = p != nullptr ? &p->mAreaCode : nullptr;
  gPlayerStateFlags = p != nullptr ? &p->mFlags : nullptr;
  gPlayerThrowPower = p != nullptr ? &p->mParams.mRuvio.mThrowPower.mValue : nullptr;
  // This is the address of the link, not the triangle, so a reader follows the player from one
  // ground triangle to the next.
  gPlayerGroundTriangle = p != nullptr ? &p->mGroundPoly : nullptr;
}

std::uint32_t status() { return gPlayerCurrent != nullptr ? gPlayerCurrent->mStatus : 0; }

}  // namespace

// A null holder fails both casts and gives null. The result is the address of the link itself, so
// a caller can both read and replace what is held.
TLiveActor** heldLinkOf(HitActor* holder) {
  if (auto* live = dynamic_cast<TLiveActor*>(holder)) return &live->mHeldObj;
  if (auto* player = dynamic_cast<TRuvio*>(holder)) return &player->mHeldObj;
  return nullptr;
}

// The player's yaw is already a 16-bit angle, while other actors keep degrees that must be
// converted. Pitch and roll are zero, so a tilted holder still gives an upright matrix.
void placementMatrixOf(const HitActor& holder, Mtx out) {
  const auto* player = dynamic_cast<const TRuvio*>(&holder);
  const std::int16_t yaw = player != nullptr ? player->mFacing : degToAngle16(holder.mRotation.y);
  makeRotTransMtx(out, holder.mPosition.x, holder.mPosition.y, holder.mPosition.z, 0, yaw, 0);
}

const float (*playerCarryMatrix(const HitActor& holder))[4] {
  const auto* player = dynamic_cast<const TRuvio*>(&holder);
  return player != nullptr ? player->getRootMtx() : nullptr;
}

void refreshPlayerGlobals() {
  gPlayer = gPlayerCurrent;
  pointFieldsAt(gPlayerCurrent);
}

void clearPlayerGlobals() {
  gPlayerCurrent = gPlayer = nullptr;
  pointFieldsAt(nullptr);
  // The camera pointer is dropped only when it names this record; a pointer to another record
  // stays as it is.
  if (gpCameraHero == &playerCameraHero()) gpCameraHero = nullptr;
  playerCameraHero() = {};
}

// The record is built on the first call and lives until the program ends, so its address is stable
// and clearPlayerGlobals can compare against it.
TCameraHero& playerCameraHero() {
  static TCameraHero hero;
  return hero;
}

TRuvio* getPlayerActor() { return gPlayer; }
TTarbo* getPlayerTarbo() { return gPlayerCurrent != nullptr ? gPlayerCurrent->mTarbo.get() : nullptr; }
TWaterGun* getPlayerWaterGun() { return gPlayerCurrent != nullptr ? &gPlayerCurrent->mWaterGun : nullptr; }
const Vec* currentPlayerPosition() { return gPlayerCurrent != nullptr ? &gPlayerCurrent->mPosition : nullptr; }
std::uint32_t getPlayerStatus() { return status(); }
std::int32_t getPlayerHealth() { return gPlayerCurrent != nullptr ? gPlayerCurrent->mHealth : 0; }
float getPlayerDamageRadius() { return gPlayerCurrent != nullptr ? gPlayerCurrent->mDamageRadius : 0.0f; }
float getPlayerGravity() { return gPlayerCurrent != nullptr ? gPlayerCurrent->mParams.mJump.mGravity.get() : 0.0f; }
float getPlayerGroundHeight() {
  return gPlayerCurrent != nullptr ? gPlayerCurrent->mGroundHeight : TMapCollisionGrid::kNoGroundHeight;
}
const TCollisionTriangle* getPlayerGroundPolygon() {
  return gPlayerCurrent != nullptr ? gPlayerCurrent->mGroundPoly : getNoGroundTriangle();
}
const TCollisionTriangle* getPlayerWallPolygon() { return gPlayerCurrent != nullptr ? gPlayerCurrent->mWallPoly : nullptr; }
const TCollisionTriangle* getPlayerRoofPolygon() { return gPlayerCurrent != nullptr ? gPlayerCurrent->mRoofPoly : nullptr; }
bool isPlayerAirborne() { return (status() & TRuvio::kStatusAirborne) != 0; }
bool isPlayerInWater() { return (status() & TRuvio::kStatusInWater) != 0; }
// Judged by height alone, so it can be true in the first frames of a jump while isPlayerAirborne
// is true as well.
bool isPlayerOnGround() {
  return gPlayerCurrent != nullptr && gPlayerCurrent->mPosition.y <= gPlayerCurrent->mGroundHeight + 4.0f;
}
// Decided by the kind of the actor holding the player, not by his status word.
bool isPlayerOnWire() {
  return gPlayerCurrent != nullptr && gPlayerCurrent->mHolder != nullptr &&
         gPlayerCurrent->mHolder->mActorKind == 0x40000098;
}
bool isPlayerRidingTarbo() { return gPlayerCurrent != nullptr && gPlayerCurrent->isRidingTarbo(); }
bool isPlayerDashReady() { return gPlayerCurrent != nullptr && (gPlayerCurrent->mFlags & TRuvio::kFlagDashReady) != 0; }
bool isPlayerSplashPlaying() { return gPlayerCurrent != nullptr && gPlayerCurrent->isSplashPlaying(); }
bool isPlayerStatus8008A9() { return gPlayerCurrent != nullptr && status() == 0x8008A9; }
bool isPlayerStatus208B8() { return gPlayerCurrent != nullptr && status() == 0x208B8; }
bool isPlayerStatus20338() { return gPlayerCurrent != nullptr && status() == TRuvio::kStatusShock; }
bool isPlayerStatus80088AOr800456() {
  return gPlayerCurrent != nullptr && (status() == 0x80088A || status() == 0x800456);
}
bool isPlayerInStatus1320() { return gPlayerCurrent != nullptr && (status() == 0x1320 || status() == 0x1321); }
// Only the low nine status bits are compared, so the flag bits above them don't matter: 0x3000036C
// gives 0x16C, the last value accepted.
bool isPlayerStatusLow168To16C() {
  return gPlayerCurrent != nullptr && (status() & 0x1FF) >= 0x168 && (status() & 0x1FF) <= 0x16C;
}
// With the same mask, 0x8200348 gives 0x148 and passes, while 0x3800034B gives 0x14B and falls
// just outside.
bool isPlayerStatusLow147To14A() {
  return gPlayerCurrent != nullptr && (status() & 0x1FF) >= 0x147 && (status() & 0x1FF) <= 0x14A;
}
bool sendPlayerMessage(HitActor* sender, std::uint32_t message) {
  return gPlayerCurrent != nullptr && gPlayerCurrent->receiveMessage(sender, message);
}
// Zero is also a possible facing, so the result alone doesn't tell whether there was a player.
std::int16_t launchPlayer(const Vec& direction, float factor) {
  return gPlayerCurrent != nullptr ? gPlayerCurrent->setVelocityFromDirection(direction, factor) : 0;
}
bool setPlayerPosition(const Vec& point) { return gPlayerCurrent != nullptr && gPlayerCurrent->moveRequest(point); }
void warpPlayer(const Vec& point, float yawDegrees) {
  if (gPlayerCurrent != nullptr) gPlayerCurrent->warpTo(point, yawDegrees);
}
void pushPlayerIfInWater(const Vec& delta) {
  if (gPlayerCurrent != nullptr) gPlayerCurrent->pushIfInWater(delta);
}
void movePlayerBy(const Vec& delta) {
  if (gPlayerCurrent != nullptr) gPlayerCurrent->addPosition(delta);
}

std::int16_t TRuvio::getWallHeading(const TCollisionTriangle& wall) {
  return atan2S16(wall.mNormal.z, wall.mNormal.x);
}

// Without a wall the answer is the player's own facing, so a caller that needs a real wall must
// test mWallPoly itself.
std::int16_t TRuvio::getWallHeading() const {
  return mWallPoly != nullptr ? getWallHeading(*mWallPoly) : mFacing;
}
