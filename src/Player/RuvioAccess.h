// What the rest of the game asks of the current player. Without a current player every query
// answers its default (no position, not airborne, status 0).
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

class TRuvio;
struct TCameraHero;

// Points the cached player at the current one.
void refreshPlayerGlobals();
// The stage's end: no current player, and the camera's record released.
void clearPlayerGlobals();

TRuvio* getPlayerActor();
const Vec* currentPlayerPosition();
std::uint32_t getPlayerStatus();
std::int32_t getPlayerHealth();
bool isPlayerAirborne();
bool isPlayerInWater();
// True up to 4 units above the ground height, and below it.
bool isPlayerOnGround();
void warpPlayer(const Vec& point, float yawDegrees);
void movePlayerBy(const Vec& delta);

// The record the player fills for the camera.
TCameraHero& playerCameraHero();
