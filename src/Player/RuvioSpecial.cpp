// The special statuses: wires, poles, gratings, ledges, fences and being carried.
#include "Player/Ruvio.h"

std::int32_t TRuvio::runSpecialGroup() { return 0; }
