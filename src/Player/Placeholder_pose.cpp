// Placeholder until the player's cleanup lands its own: the heading of the wall triangle's normal.
#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Strategic/MathHelpers.h"

std::int16_t TRuvio::getWallHeading() const { return atan2S16(mWallPoly->mNormal.z, mWallPoly->mNormal.x); }
