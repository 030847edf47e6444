// The cannon's stand-in lives as long as the process: a cork may outlive its stage's heap.
#include "StandIn/MareCannon.h"

TMareCannonStandIn& mareCannonStandIn() {
  static auto* cannon = new TMareCannonStandIn;
  return *cannon;
}
