// The jump start of every airborne status, and the small helpers the movement states enter
// statuses through.
#include "Player/Ruvio.h"

std::uint32_t TRuvio::startJump(std::uint32_t code, std::uint32_t argument) { return code; }

bool TRuvio::checkCommonTransitions() { return false; }

// Placeholder until the jump helpers land.
bool TRuvio::releaseAndChangeStatus(std::uint32_t code, std::uint32_t argument) {
  releaseHeldActor();
  return changeStatus(code, argument, false);
}
