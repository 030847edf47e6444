// The standing statuses. Until the wait states proper land, every one of them reacts to input and
// keeps the player on the ground.
#include "Player/Ruvio.h"

std::int32_t TRuvio::runWaitGroup() {
  if (checkCommonTransitions()) return 1;
  standOnGround();
  return 0;
}
