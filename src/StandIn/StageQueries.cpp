// Stand-ins of what the sound glue asks of the current player and the area-8 zone: values that
// the stage (or a test) gives them.
#include <cmath>

#include "StandIn/SceneObjects.h"

namespace {

// Game thread only.
const Vec* gPlayer = nullptr;
bool gAirborne = false;
std::int32_t gArea8Zone = 4;


}  // namespace

const Vec* currentPlayerPosition() { return gPlayer; }
bool isPlayerAirborne() { return gAirborne; }
std::int32_t getArea8Zone() { return gArea8Zone; }

namespace standin {

void setCurrentPlayer(const Vec* position, bool airborne) {
  gPlayer = position;
  gAirborne = airborne;
}

void setArea8Zone(std::int32_t zone) { gArea8Zone = zone; }

}  // namespace standin
