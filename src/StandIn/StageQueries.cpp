// Stand-ins of what the sound glue asks of the current player: values that the stage (or a test)
// gives them.
#include <cmath>

#include "StandIn/SceneObjects.h"

namespace {

// Game thread only.
const Vec* gPlayer = nullptr;
bool gAirborne = false;

}  // namespace

const Vec* currentPlayerPosition() { return gPlayer; }
bool isPlayerAirborne() { return gAirborne; }

namespace standin {

void setCurrentPlayer(const Vec* position, bool airborne) {
  gPlayer = position;
  gAirborne = airborne;
}

}  // namespace standin
