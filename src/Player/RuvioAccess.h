// What the rest of the game asks of the current player. Without a current player every query
// answers its default (no position, status 0, not airborne, no triangles) and every command does
// nothing.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

class HitActor;
class TLiveActor;
class TRuvio;
class TTarbo;
class TWaterGun;
class TCollisionTriangle;
struct TCameraHero;

// Pointers into the current player, set when it is loaded; null before.
extern Vec* gPlayerPosition;
extern std::int16_t* gPlayerAngleX;
extern std::int16_t* gPlayerFacing;
extern std::int16_t* gPlayerAngleZ;
extern float* gPlayerVelocityX;
extern float* gPlayerVelocityY;
extern float* gPlayerVelocityZ;
extern std::int16_t* gPlayerAreaCode;
extern std::uint32_t* gPlayerStateFlags;
extern const float* gPlayerThrowPower;
extern const TCollisionTriangle** gPlayerGroundTriangle;

// Points the cached player and the field pointers at the current one.
void refreshPlayerGlobals();
// The stage's end: no current player, no field pointers, and the camera's record released.
void clearPlayerGlobals();

TRuvio* getPlayerActor();
// The current player's ride creature (null without a player).
TTarbo* getPlayerTarbo();
TWaterGun* getPlayerWaterGun();
const Vec* currentPlayerPosition();
std::uint32_t getPlayerStatus();
std::int32_t getPlayerHealth();
float getPlayerDamageRadius();
float getPlayerGravity();
float getPlayerGroundHeight();
const TCollisionTriangle* getPlayerGroundPolygon();
const TCollisionTriangle* getPlayerWallPolygon();
const TCollisionTriangle* getPlayerRoofPolygon();
bool isPlayerAirborne();
bool isPlayerInWater();
// True up to 4 units above the ground height, and below it.
bool isPlayerOnGround();
bool isPlayerOnWire();
bool isPlayerRidingTarbo();
bool isPlayerDashReady();
// The water-entry splashes belong to the player's effects, which land later: never.
bool isPlayerSplashPlaying();
bool isPlayerStatus8008A9();
bool isPlayerStatus208B8();
bool isPlayerStatus20338();
bool isPlayerStatus80088AOr800456();
bool isPlayerInStatus1320();
bool isPlayerStatusLow168To16C();
bool isPlayerStatusLow147To14A();
// True when the player took the message.
bool sendPlayerMessage(HitActor* sender, std::uint32_t message);
// The new facing; 0 without a player.
std::int16_t launchPlayer(const Vec& direction, float factor);
bool setPlayerPosition(const Vec& point);
void warpPlayer(const Vec& point, float yawDegrees);
void pushPlayerIfInWater(const Vec& delta);
void movePlayerBy(const Vec& delta);

// Holding, for any holder: the player is no live actor, so the live actor's holder link cannot
// name him; objects he carries keep him as a plain actor and ask these.
// The holder's held link (the player's or a live actor's); null for other actors.
TLiveActor** heldLinkOf(HitActor* holder);
// The holder's placement as a carry matrix: its position, turned by its yaw (the player's facing).
void placementMatrixOf(const HitActor& holder, Mtx out);
// The matrix the player carries at (his right hand); null without a body.
const float (*playerCarryMatrix(const HitActor& holder))[4];

// The record the player fills for the camera.
TCameraHero& playerCameraHero();
