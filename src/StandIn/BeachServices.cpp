// The recorder lives as long as the process: the stage's objects may call it until the heap goes.
#include "StandIn/BeachServices.h"

void TBeachServicesStandIn::wakeSleepingBoss(const char* name, const Vec& point) {
  // A stage wakes its boss once; a runaway caller must not grow the list without end.
  if (mWakes.size() >= 16) return;
  mWakes.push_back({name != nullptr ? name : "", point});
}

void TBeachServicesStandIn::clear() {
  mWakes.clear();
}

TBeachServicesStandIn& beachServicesStandIn() {
  static auto* services = new TBeachServicesStandIn;
  return *services;
}
