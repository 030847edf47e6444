// The in-stage director's area queries.
#include "StandIn/StandIns.h"
#include "System/RuvDirector.h"

// Answers questions about the current stage by comparing its area and scenario numbers; without a
// current director each query gives false, so callers need no null check.
bool TRuvDirector::isArea12Scenario0() {
  const TRuvDirector* stage = current();
  return stage != nullptr && stage->mArea == 12 && stage->mScenario == 0;
}

bool TRuvDirector::isMovementLockedArea() {
  const TRuvDirector* stage = current();
  return stage != nullptr && (stage->mArea == 16 || stage->mArea == 44 || stage->mArea == 57);
}

bool TRuvDirector::isArea15() {
  const TRuvDirector* stage = current();
  return stage != nullptr && stage->mArea == 15;
}
