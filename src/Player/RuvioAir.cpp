// The airborne statuses: air control, the common airborne step with its landings and wall
// reactions, fall damage, the jumps, falls and the wall slide.
#include "Player/Ruvio.h"

// Placeholders until the airborne states land: the player flies along its velocity and lands.
void TRuvio::airControl() {}
void TRuvio::simpleAirControl() {}
bool TRuvio::airActions() { return false; }
bool TRuvio::fallDamageApplies() const { return false; }

std::int32_t TRuvio::airStep(std::uint32_t landing, std::int32_t animation, std::uint32_t flags) {
  airControl();
  const std::int32_t result = moveInAir(flags);
  if (result == kStepMoved) changeStatus(landing, 0, false);
  return result;
}

std::int32_t TRuvio::runAirGroup() {
  const std::int32_t special = runAirSpecial();
  return special >= 0 ? special : 0;
}
