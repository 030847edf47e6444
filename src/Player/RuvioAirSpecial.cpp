// The airborne statuses that are not plain jumps: dive, ground pound, nozzle flight, the
// underwater dive, the throw in the air, knock-back and thrown flights, the surf jump.
#include "Player/Ruvio.h"

std::int32_t TRuvio::runAirSpecial() { return -1; }
