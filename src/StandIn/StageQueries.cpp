// Stand-ins of what the sound glue asks of the current player: values that the stage (or a test)
// gives them.
#include <cmath>

#include "StandIn/SceneObjects.h"

namespace {

// Game thread only.
const Vec* gPlayer = nullptr;
bool gAirborne = false;

}  // namespace

// A position given through setCurrentPlayer wins; otherwise the stage's player, where the rest of
// the stage looks for it.
const Vec* currentPlayerPosition() {
  if (gPlayer != nullptr) return gPlayer;
  return gpRuvio != nullptr ? &gpRuvio->mPosition : nullptr;
}
bool isPlayerAirborne() { return gAirborne; }

namespace standin {

void setCurrentPlayer(const Vec* position, bool airborne) {
  gPlayer = position;
  gAirborne = airborne;
}

}  // namespace standin
