// The free functions on the current player.
#include "Player/RuvioAccess.h"

#include "Camera/CameraHero.h"
#include "Player/Ruvio.h"

void refreshPlayerGlobals() { gPlayer = gPlayerCurrent; }

void clearPlayerGlobals() {
  gPlayerCurrent = gPlayer = nullptr;
  if (gpCameraHero == &playerCameraHero()) gpCameraHero = nullptr;
  playerCameraHero() = {};
}

TCameraHero& playerCameraHero() {
  static TCameraHero hero;
  return hero;
}

TRuvio* getPlayerActor() { return gPlayer; }
const Vec* currentPlayerPosition() { return gPlayerCurrent != nullptr ? &gPlayerCurrent->mPosition : nullptr; }
std::uint32_t getPlayerStatus() { return gPlayerCurrent != nullptr ? gPlayerCurrent->mStatus : 0; }
std::int32_t getPlayerHealth() { return gPlayerCurrent != nullptr ? gPlayerCurrent->mHealth : 0; }
bool isPlayerAirborne() {
  return gPlayerCurrent != nullptr && (gPlayerCurrent->mStatus & TRuvio::kStatusAirborne) != 0;
}
bool isPlayerInWater() { return gPlayerCurrent != nullptr && (gPlayerCurrent->mStatus & TRuvio::kStatusInWater) != 0; }
bool isPlayerOnGround() {
  return gPlayerCurrent != nullptr && gPlayerCurrent->mPosition.y <= gPlayerCurrent->mGroundHeight + 4.0f;
}
void warpPlayer(const Vec& point, float yawDegrees) {
  if (gPlayerCurrent != nullptr) gPlayerCurrent->warpTo(point, yawDegrees);
}
void movePlayerBy(const Vec& delta) {
  if (gPlayerCurrent == nullptr) return;
  Vec& p = gPlayerCurrent->mPosition;
  p = {p.x + delta.x, p.y + delta.y, p.z + delta.z};
}
