// The ground-moving statuses: running, stops, turns, landings, the roll and the knock-down slides.
#include "Player/Ruvio.h"

std::int32_t TRuvio::runGroundMoveGroup() { return 0; }
