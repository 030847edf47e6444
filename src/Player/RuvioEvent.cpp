// The event statuses, holding an actor, the stage start and warps.
#include "Player/Ruvio.h"

std::int32_t TRuvio::runEventGroup() { return 0; }
std::int32_t TRuvio::runHoldGroup() { return 0; }
