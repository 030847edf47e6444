// The sliding statuses of the ground-moving group: slips, slides, goop slips and the surf ride.
#include "Player/Ruvio.h"

std::int32_t TRuvio::runSlideStatus() { return -1; }
