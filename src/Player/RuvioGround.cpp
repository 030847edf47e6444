// The ground-moving statuses: running, stops, turns, landings, the roll and the knock-down slides.
#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "Strategic/MathHelpers.h"

std::int32_t TRuvio::runGroundMoveGroup() { return 0; }

// Placeholder until the ground states land.
void TRuvio::bounceOffWall(bool reverse) {
  if (mWallPoly != nullptr) {
    const std::int16_t normal = atan2S16(mWallPoly->mNormal.z, mWallPoly->mNormal.x);
    mFacing = static_cast<std::int16_t>(2 * normal - mFacing);
  }
  if (reverse) mForwardSpeed = -mForwardSpeed;
  else mFacing = static_cast<std::int16_t>(mFacing + 0x8000);
}
