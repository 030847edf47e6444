// The swimming statuses.
#include "Player/Ruvio.h"

std::int32_t TRuvio::runSwimGroup() { return 0; }
